/*
 * Makes mono waves of floats at RATE and shapes them into sounds. Generators return a new wave,
 * filters and envelopes mostly change one in place, and mixin adds one to another at a frame
 * offset. Nothing is clipped along the way, so levels are relative until topcm or tostereo scales
 * the result to a chosen peak and rounds it to 16 bits. Lengths are given in seconds and pass
 * through frames, and noise advances the generator its caller hands in.
 */
#include "soundkit/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace synth {

namespace {
constexpr double TAU = 2 * std::numbers::pi;

// A second-order filter with a0 already divided out. Its history lives inside run, so each call
// starts from silence and one wave cannot leak into another.
struct Biquad {
    double b0, b1, b2, a1, a2;
    void run(Wave& w) const
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (float& s : w) {
            // The input is saved before s is overwritten, because the next two samples need the
            // unfiltered value.
            const double x = s;
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            s = static_cast<float>(y);
        }
    }
};

// Coefficients from the filter's b and a (a0 normalised away).
Biquad make(double b0, double b1, double b2, double a0, double a1, double a2)
{
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}
}  // namespace

double harmonicsum(double phase, double hz, int harmonics)
{
    // sin(k x) by the recurrence sin(k x) = 2 cos x sin((k-1) x) - sin((k-2) x):
    // one sine and one cosine a sample instead of one a harmonic.
    const double c = 2 * std::cos(phase);
    // These are sin(0) and sin(x), so the first step gives 2 cos x sin x, which is sin 2x.
    double older = 0, previous = std::sin(phase), s = 0;
    // Harmonics at or above half the sample rate would fold back as false tones, so the sum stops
    // below it. The 1/k weights give a sawtooth.
    for (int k = 1; k <= harmonics && k * hz < RATE / 2.0; ++k) {
        s += previous / k;
        const double next = c * previous - older;
        older = previous;
        previous = next;
    }
    return s;
}

// The state must not be zero: the shifts would keep it there and each draw would return 0.
uint32_t Rng::next()
{
    // xorshift32: small, fast and the same everywhere.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

double Rng::uniform()
{
    // The top 24 bits divided by 2^24 give 0 up to, but not including, 1.
    return (next() >> 8) / double(1u << 24);
}

double Rng::bipolar()
{
    return uniform() * 2 - 1;
}

size_t frames(double seconds)
{
    // Rounds to the nearest frame, and negative times give 0. At 22050 Hz, 0.25 s is 5512.5 frames
    // and becomes 5513.
    return static_cast<size_t>(std::lround(std::max(seconds, 0.0) * RATE));
}

Wave silence(double seconds)
{
    return Wave(frames(seconds), 0.0f);
}

void mixin(Wave& into, const Wave& part, size_t at, double gain)
{
    // The target grows as needed, so a part may start beyond its end; the gap is filled with
    // silence.
    if (into.size() < at + part.size())
        into.resize(at + part.size(), 0.0f);
    for (size_t i = 0; i < part.size(); ++i)
        into[at + i] += static_cast<float>(part[i] * gain);
}

Wave sweep(double from, double to, double seconds, double phase)
{
    Wave w(frames(seconds));
    const double n = std::max<double>(double(w.size()), 1);
    for (size_t i = 0; i < w.size(); ++i) {
        // The pitch moves by equal ratios, not equal steps: from 130 to 45 Hz it passes about 76
        // Hz halfway. Both ends must be above zero.
        const double hz = from * std::pow(to / from, double(i) / n);
        phase += TAU * hz / RATE;
        w[i] = static_cast<float>(std::sin(phase));
    }
    return w;
}

Wave sine(double hz, double seconds)
{
    return sweep(hz, hz, seconds);
}

Wave saw(double hz, double seconds, int harmonics, double vibratohz, double vibratodepth)
{
    Wave w(frames(seconds));
    double phase = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        const double t = double(i) / RATE;
        const double f = hz * (1 + vibratodepth * std::sin(TAU * vibratohz * t));
        phase += TAU * f / RATE;
        // The momentary pitch, vibrato included, is passed on so that the harmonic limit follows
        // it.
        w[i] = static_cast<float>(harmonicsum(phase, f, harmonics) * 0.6);
    }
    return w;
}

Wave noise(Rng& rng, double seconds)
{
    Wave w(frames(seconds));
    for (float& s : w)
        s = static_cast<float>(rng.bipolar());
    return w;
}

void lowpass(Wave& w, double hz, double q)
{
    // A larger q makes `a` smaller and the resonance at hz sharper. At zero frequency the b terms
    // and the a terms both add up to 2(1 - c), so the lowest tones pass unchanged.
    const double c = std::cos(TAU * hz / RATE), a = std::sin(TAU * hz / RATE) / (2 * q);
    make((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + a, -2 * c, 1 - a).run(w);
}

void highpass(Wave& w, double hz, double q)
{
    const double c = std::cos(TAU * hz / RATE), a = std::sin(TAU * hz / RATE) / (2 * q);
    // The b terms cancel at zero frequency, which removes any constant offset, and the gain
    // reaches 1 at half the sample rate.
    make((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + a, -2 * c, 1 - a).run(w);
}

void bandpass(Wave& w, double hz, double q)
{
    const double c = std::cos(TAU * hz / RATE), a = std::sin(TAU * hz / RATE) / (2 * q);
    // The gain is 1 at hz and falls to zero at both ends of the spectrum; q sets how narrow the
    // band is.
    make(a, 0, -a, 1 + a, -2 * c, 1 - a).run(w);
}

void envelope(Wave& w, double attack, double decay)
{
    const size_t a = frames(attack);
    // The decay is the time to fall to a thousandth (-60 dB), counted from the end of the attack.
    // A decay of 0 holds the full level.
    const double k = decay > 0 ? std::log(1000.0) / (decay * RATE) : 0;
    for (size_t i = 0; i < w.size(); ++i) {
        double g = i < a ? double(i) / double(a) : std::exp(-k * double(i - a));
        w[i] = static_cast<float>(w[i] * g);
    }
}

void fades(Wave& w, double in, double out)
{
    // Each fade is cut to the wave's length, so short waves are not overrun. If the two overlap,
    // both gains apply.
    const size_t a = std::min(frames(in), w.size()), b = std::min(frames(out), w.size());
    for (size_t i = 0; i < a; ++i)
        w[i] = static_cast<float>(w[i] * double(i) / double(a));
    for (size_t i = 0; i < b; ++i)
        w[w.size() - 1 - i] = static_cast<float>(w[w.size() - 1 - i] * double(i) / double(b));
}

void tremolo(Wave& w, double hz, double depth)
{
    // The gain swings between 1 - depth and 1, so a depth of 0.4 moves it from 0.6 to 1.
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = static_cast<float>(w[i] * (1 - depth + depth * (0.5 + 0.5 * std::sin(TAU * hz * double(i) / RATE))));
}

Wave halfrate(Wave w)
{
    // Half the new rate is about 5.5 kHz, so higher tones must go before samples are dropped or
    // they would fold back. The second pass steepens the cut.
    lowpass(w, 4500);
    lowpass(w, 4500);
    Wave out(w.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = w[2 * i];
    return out;
}

Wave sungvowel(const Wave& buzz, char vowel, double dry)
{
    struct Formants {
        char vowel;
        double f1, f2;
    };
    static const Formants table[] = {{'a', 750, 1250}, {'e', 500, 1900}, {'i', 320, 2300}, {'o', 520, 900},
                                     {'u', 350, 800}};
    // A letter not in the table is sung as 'a'.
    Formants shape = table[0];
    for (const Formants& t : table)
        if (t.vowel == vowel)
            shape = t;
    // Both bands filter their own copy of the buzz side by side; filtering one after the other
    // would leave little of either.
    Wave low = buzz, high = buzz;
    bandpass(low, shape.f1, 4);
    bandpass(high, shape.f2, 5);
    Wave out(buzz.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(low[i] + 0.6 * high[i] + dry * buzz[i]);
    return out;
}

void compress(Wave& w, double threshold, double ratio)
{
    const double top = peak(w);
    // Returning early for silence also keeps the final scaling from dividing by zero.
    if (top <= 1e-9 || ratio <= 1 || w.empty())
        return;
    // The threshold is a share of the wave's own peak, so the effect does not depend on how loud
    // the input is.
    const double knee = threshold * top;
    // The level: the wave's own peaks, each dying away over 50 ms after it
    // and rising 50 ms before it (the whole wave is at hand), so that no
    // syllable's start slips through before the level has risen.
    const double fall = std::exp(-1 / (0.050 * RATE));
    std::vector<double> level(w.size());
    double held = 0;
    for (size_t i = 0; i < w.size(); ++i)
        level[i] = held = std::max(double(std::fabs(w[i])), held * fall);
    held = 0;
    for (size_t i = w.size(); i-- > 0;)
        level[i] = std::max(level[i], held = std::max(double(std::fabs(w[i])), held * fall));
    // With a peak of 1, threshold 0.1 and ratio 4, a level of 1 becomes 0.178 and 0.4 becomes
    // 0.141. After the scaling below they stand at 1 and about 0.8.
    for (size_t i = 0; i < w.size(); ++i)
        if (level[i] > knee)
            w[i] = static_cast<float>(w[i] * std::pow(knee / level[i], 1 - 1 / ratio));
    // Brings the peak back to where it was, so the quiet parts rise and the loudest sample stays
    // the same.
    const double now = peak(w);
    for (float& s : w)
        s = static_cast<float>(s * top / now);
}

double peak(const Wave& w)
{
    double p = 0;
    for (float s : w)
        p = std::max(p, double(std::fabs(s)));
    return p;
}

namespace {
int16_t quantise(double s)
{
    // Limits are symmetric, so -32768 is never produced; 0.5 becomes 16384.
    return static_cast<int16_t>(std::clamp(std::lround(s * 32767.0), -32767L, 32767L));
}
}  // namespace

std::vector<int16_t> topcm(const Wave& w, double level)
{
    const double p = peak(w);
    // A silent wave gets gain 0 and comes out as zeros instead of dividing by its peak.
    const double g = p > 1e-9 ? level / p : 0;
    std::vector<int16_t> out(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        out[i] = quantise(w[i] * g);
    return out;
}

std::vector<int16_t> tostereo(const Wave& left, const Wave& right, double level)
{
    // One gain serves both sides, since scaling each alone would shift the stereo balance.
    const double p = std::max(peak(left), peak(right));
    const double g = p > 1e-9 ? level / p : 0;
    const size_t n = std::max(left.size(), right.size());
    std::vector<int16_t> out(2 * n);
    for (size_t i = 0; i < n; ++i) {
        // Left comes first in each pair, and the shorter side is padded with zeros.
        out[2 * i] = quantise(i < left.size() ? left[i] * g : 0);
        out[2 * i + 1] = quantise(i < right.size() ? right[i] * g : 0);
    }
    return out;
}

}  // namespace synth
