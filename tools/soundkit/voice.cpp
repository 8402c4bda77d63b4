/*
 * Turns a text into a 22050 Hz float wave through espeak-ng. The constructor binds the library's
 * functions and learns its sample rate; say then looks for the samples in the cache folder, and
 * otherwise sets the voice and speaks, while gather appends each block to the vector that gathered
 * points at. Cached or new, the samples take the same path: trimmed, resampled, scaled and faded.
 * The pointer gathered is one for the whole process, so two calls of say must not overlap, even on
 * different speakers.
 */
#include "soundkit/voice.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace soundkit {

namespace {

// The part of espeak-ng's interface the kit uses, bound by name at run time,
// so that the kit builds without it and speaks whenever it is installed.
constexpr int OUTPUT_SYNCHRONOUS = 2;
constexpr int POSITION_CHARACTER = 1;
constexpr int CHARS_AUTO = 0;
constexpr int PARAMETER_RATE = 1, PARAMETER_PITCH = 3, PARAMETER_RANGE = 4;
constexpr int ERROR_OK = 0;
using SynthCallback = int(short* samples, int count, void* events);
using InitializeFn = int (*)(int output, int buffer, const char* path, int options);
using SynthFn = int (*)(const void* text, size_t size, unsigned int position, int positiontype,
                        unsigned int endposition, unsigned int flags, unsigned int* identifier, void* user);
using CallbackFn = void (*)(SynthCallback*);
using VoiceFn = int (*)(const char* name);
using ParameterFn = int (*)(int parameter, int value, int relative);
using InfoFn = const char* (*)(const char** path);

// espeak-ng hands its samples to a callback: they gather here.
std::vector<short>* gathered = nullptr;

int gather(short* wav, int count, void*)
{
    // A null block, a zero count or a call outside say adds nothing.
    if (wav && count > 0 && gathered)
        gathered->insert(gathered->end(), wav, wav + count);
    // Zero tells espeak-ng to go on; one would stop the speech.
    return 0;
}

struct VoiceSetting {
    const char* name;
    int rate, pitch, range;
};

VoiceSetting setting(Voice v)
{
    switch (v) {
    case Voice::commentator:
        return {"en-gb+m3", 175, 45, 60};
    case Voice::frontendA:
        return {"en-gb+m3", 165, 45, 50};
    case Voice::frontendG:
        return {"en-us+m1", 160, 38, 40};
    case Voice::shout:
        // Shout leaves the switch for the last return, which also gives any unlisted value a
        // complete setting.
        break;
    }
    return {"en-gb+m7", 200, 70, 90};
}

// FNV-1a: the cache's file names.
uint64_t fingerprint(const std::string& s)
{
    uint64_t h = 1469598103934665603ull;
    // The bytes are taken unsigned: a signed 0xC3 would widen to a negative number and change the
    // hash of accented text. The product wraps at 64 bits.
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

Speaker::Speaker(const std::string& library, const std::string& cache) : cachedir(cache)
{
    versiontext = "no espeak-ng";
    module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return;
    auto initialize = reinterpret_cast<InitializeFn>(dlsym(module, "espeak_Initialize"));
    auto callback = reinterpret_cast<CallbackFn>(dlsym(module, "espeak_SetSynthCallback"));
    auto info = reinterpret_cast<InfoFn>(dlsym(module, "espeak_Info"));
    synth = dlsym(module, "espeak_Synth");
    setvoice = dlsym(module, "espeak_SetVoiceByName");
    setparameter = dlsym(module, "espeak_SetParameter");
    // available() looks at synth alone, so clearing it on a failure marks the whole speaker as
    // unable to speak.
    if (!initialize || !callback || !info || !synth || !setvoice || !setparameter) {
        synth = nullptr;
        return;
    }
    // The result is the sample rate in Hz, or negative on an error; the null path picks the
    // default data folder.
    rate = initialize(OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (rate <= 0) {
        synth = nullptr;
        return;
    }
    callback(gather);
    const char* path = nullptr;
    // Set only once all else has succeeded. As the version is part of every cache key, a speaker
    // without the library looks under other keys than those stored by a working one.
    versiontext = std::string("espeak-ng ") + info(&path);
}

Speaker::~Speaker()
{
    // espeak-ng is left loaded: its data stay in use until the process ends.
}

synth::Wave Speaker::say(const std::string& text, Voice voice, double level)
{
    const VoiceSetting s = setting(voice);
    // All that shapes the raw samples is in the key, so changing a rate from 175 to 180 makes a
    // new entry. The level is left out because it is applied afterwards.
    const std::string key = versiontext + "|" + s.name + "|" + std::to_string(s.rate) + "|" +
                            std::to_string(s.pitch) + "|" + std::to_string(s.range) + "|" + text;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.pcm", static_cast<unsigned long long>(fingerprint(key)));
    const std::filesystem::path cached = cachedir.empty() ? std::filesystem::path() : std::filesystem::path(cachedir) / name;
    std::vector<short> pcm;
    bool found = false;
    if (!cached.empty()) {
        // The cache file holds the key, a zero byte, then the samples.
        std::ifstream in(cached, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Comparing the whole key catches two keys with the same fingerprint; the later one is
        // spoken and replaces the file.
        if (bytes.size() > key.size() && bytes.compare(0, key.size(), key) == 0 && bytes[key.size()] == '\0') {
            pcm.resize((bytes.size() - key.size() - 1) / 2);
            std::copy_n(bytes.data() + key.size() + 1, pcm.size() * 2, reinterpret_cast<char*>(pcm.data()));
            found = true;
        }
    }
    if (!found) {
        if (!available())
            return {};
        reinterpret_cast<VoiceFn>(setvoice)(s.name);
        auto parameter = reinterpret_cast<ParameterFn>(setparameter);
        parameter(PARAMETER_RATE, s.rate, 0);
        parameter(PARAMETER_PITCH, s.pitch, 0);
        parameter(PARAMETER_RANGE, s.range, 0);
        // Points at a local vector, so it must be cleared as soon as the synchronous call returns.
        gathered = &pcm;
        // The size counts the closing zero byte.
        const int e = reinterpret_cast<SynthFn>(synth)(text.c_str(), text.size() + 1, 0, POSITION_CHARACTER, 0,
                                                       CHARS_AUTO, nullptr, nullptr);
        gathered = nullptr;
        if (e != ERROR_OK)
            return {};
        if (!cached.empty() && !pcm.empty()) {
            std::error_code error;
            std::filesystem::create_directories(cachedir, error);
            // Written under another name and renamed only if the closed stream is still good, so a
            // failed write does not replace the entry. The speech is returned either way.
            const std::filesystem::path temporary = cached.string() + ".new";
            std::ofstream out(temporary, std::ios::binary);
            out.write(key.data(), std::streamsize(key.size()));
            out.put('\0');
            out.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size() * 2));
            out.close();
            if (out)
                std::filesystem::rename(temporary, cached, error);
        }
    }
    // Trim what is quieter than 1 % of the peak at both ends, keeping 20 ms.
    int peakvalue = 0;
    for (short v : pcm)
        peakvalue = std::max(peakvalue, std::abs(int(v)));
    if (peakvalue == 0)
        return {};
    // At least 1: a peak of 50 would give 0, and no sample is below that, so nothing would be
    // trimmed.
    const int threshold = std::max(peakvalue / 100, 1);
    size_t first = 0, last = pcm.size();
    while (first < last && std::abs(int(pcm[first])) < threshold)
        ++first;
    while (last > first && std::abs(int(pcm[last - 1])) < threshold)
        --last;
    const size_t margin = synth::frames(0.02);
    // Compared before subtracting, since an unsigned difference would wrap below zero.
    first = first > margin ? first - margin : 0;
    last = std::min(pcm.size(), last + margin);
    synth::Wave w;
    // espeak-ng speaks at its own rate: brought to 22050 Hz by linear steps.
    const double step = double(rate) / synth::RATE;
    // The bound keeps pcm[i + 1] inside the trimmed range. At 11025 Hz the step is 0.5, and
    // position 10.5 gives the mean of samples 10 and 11.
    for (double at = double(first); at + 1 < double(last); at += step) {
        const size_t i = static_cast<size_t>(at);
        const double f = at - double(i);
        w.push_back(static_cast<float>((pcm[i] * (1 - f) + pcm[i + 1] * f) / 32768.0));
    }
    // The peak is measured again because interpolation can miss the highest sample.
    const double p = synth::peak(w);
    for (float& v : w)
        v = static_cast<float>(v * level / p);
    synth::fades(w, 0.01, 0.02);
    return w;
}

}  // namespace soundkit
