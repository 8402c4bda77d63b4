// Procedural synthesis for the sound data kit: seeded noise, tones, simple
// filters and envelopes on mono float waves at the game's 22050 Hz, and the
// step to 16-bit samples that never clips.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace synth {

constexpr int RATE = 22050;
using Wave = std::vector<float>;

// A small generator of our own, so that the data is the same on every
// machine and library version.
struct Rng {
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {}
    uint32_t next();
    double uniform();   // 0..1
    double bipolar();   // -1..1
};

size_t frames(double seconds);
Wave silence(double seconds);
// Adds `part` x gain into `into` from frame `at`, growing `into` as needed.
void mixin(Wave& into, const Wave& part, size_t at, double gain = 1.0);

// A sine whose frequency glides exponentially from `from` to `to` Hz.
Wave sweep(double from, double to, double seconds, double phase = 0);
Wave sine(double hz, double seconds);
// Band-limited enough for our voices: a sawtooth from a few harmonics.
Wave saw(double hz, double seconds, int harmonics, double vibratohz = 0, double vibratodepth = 0);
Wave noise(Rng& rng, double seconds);
// The sawtooth's harmonics 1..n (those below half the rate), each 1/k loud,
// at a phase in radians.
double harmonicsum(double phase, double hz, int harmonics);

// Second-order filters (RBJ), applied in place.
void lowpass(Wave& w, double hz, double q = 0.707);
void highpass(Wave& w, double hz, double q = 0.707);
void bandpass(Wave& w, double hz, double q);

// Linear attack, then an exponential decay to -60 dB over `decay` seconds.
void envelope(Wave& w, double attack, double decay);
// Linear fade in and out at the ends.
void fades(Wave& w, double in, double out);
// Multiplies by 1 - depth + depth x (0.5 + 0.5 sin) at `hz`.
void tremolo(Wave& w, double hz, double depth);

// Half the rate (for 11025 Hz data): a low-pass well below 5.5 kHz, then
// every other frame.
Wave halfrate(Wave w);

// A buzz sung on a vowel ('a', 'e', 'i', 'o', 'u'; others sing 'a'): its
// two formants, with `dry` of the buzz itself kept.
Wave sungvowel(const Wave& buzz, char vowel, double dry = 0);

// Evens out a voice's loudness: above `threshold` (a share of the wave's
// peak) its level is reduced `ratio` times in dB, so quiet syllables stand
// nearer the loud ones. The result's peak is the input's.
void compress(Wave& w, double threshold, double ratio);

double peak(const Wave& w);
// Scales to `level` of full scale (0..1, below 1) and rounds to 16 bits; a
// silent wave stays silent.
std::vector<int16_t> topcm(const Wave& w, double level);
// Stereo from two waves of any length (the shorter padded), scaled together.
std::vector<int16_t> tostereo(const Wave& left, const Wave& right, double level);

}  // namespace synth
