// Reading back what the sound driver wrote: a 16-bit stereo WAV file, its
// level, where sound starts, and how strong a frequency is in it.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "streamrest.h"

struct WavFile {
    bool valid = false;
    int rate = 0, channels = 0, bits = 0;
    uint32_t declared = 0;           // the data size the header gives
    std::vector<int16_t> samples;    // interleaved

    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

inline WavFile readwav(const std::string& path)
{
    WavFile w;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b = streamrest<std::vector<uint8_t>>(in);
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | b[at + size_t(i)];
        return v;
    };
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0 ||
        std::memcmp(b.data() + 36, "data", 4) != 0)
        return w;
    w.channels = int(le(22, 2));
    w.rate = int(le(24, 4));
    w.bits = int(le(34, 2));
    w.declared = le(40, 4);
    const size_t bytes = std::min<size_t>(w.declared, b.size() - 44);
    w.samples.resize(bytes / 2);
    std::memcpy(w.samples.data(), b.data() + 44, w.samples.size() * 2);
    w.valid = le(4, 4) == 36 + w.declared;
    return w;
}

// Peak absolute value of one channel over [from, to) frames.
inline int peak(const WavFile& w, int channel, size_t from, size_t to)
{
    int p = 0;
    for (size_t i = from; i < to && i < w.frames(); ++i)
        p = std::max(p, std::abs(int(w.samples[i * size_t(w.channels) + size_t(channel)])));
    return p;
}

// The first frame of a channel louder than `threshold`, or -1.
inline long onset(const WavFile& w, int channel, int threshold)
{
    for (size_t i = 0; i < w.frames(); ++i)
        if (std::abs(int(w.samples[i * size_t(w.channels) + size_t(channel)])) > threshold)
            return long(i);
    return -1;
}

// Amplitude of `hz` in one channel over [from, to) frames (Goertzel): a
// full-scale sine of that frequency gives its amplitude.
inline double strength(const WavFile& w, int channel, double hz, size_t from, size_t to)
{
    const double k = 2 * std::cos(2 * std::numbers::pi * hz / w.rate);
    double s1 = 0, s2 = 0;
    size_t n = 0;
    for (size_t i = from; i < to && i < w.frames(); ++i, ++n) {
        const double s = w.samples[i * size_t(w.channels) + size_t(channel)] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return n ? 2 * std::sqrt(std::max(power, 0.0)) / double(n) : 0.0;
}
