// The music: tunes of seeded chords, bass, drums and a melody, streamed as
// ADPCM stereo ("FE*.ASF", "BE*.ASF"), by data/audio/music.txt.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "lib/sound/streamfilewrite.h"
#include "soundkit/kit.h"

namespace soundkit {

using namespace synth;

namespace {

// The fields follow the word order of a "tune" line, so writemusic can fill them in one
// initialiser.
struct Tune {
    std::string file;
    uint32_t seed;
    double tempo;
    int key;
    bool minor;
    int bars;
    std::string style;
};

double hertz(double note)
{
    // Equal temperament around note 69 at 440 Hz: 12 notes up doubles the pitch, so note 57 gives
    // 220 Hz.
    return 440.0 * std::pow(2.0, (note - 69) / 12);
}

// One note of an instrument, `seconds` long.
Wave instrument(const std::string& name, double note, double seconds, Rng& rng)
{
    // The drums use neither the pitch nor the length, and render passes 0 for both. A name that
    // matches no branch leaves the wave empty, and mixing that in adds nothing.
    const double hz = hertz(note);
    Wave w;
    if (name == "pad") {
        w = saw(hz, seconds, 8, 5, 0.003);
        lowpass(w, 1800);
        fades(w, 0.08, 0.2);
    } else if (name == "bass") {
        w = saw(hz, seconds, 6);
        lowpass(w, 600);
        // The decay is longer than the note, so the bass is still at about 6% of its level when
        // the note stops (1000 to the power -0.4). The short fade takes that to zero without a
        // click.
        envelope(w, 0.005, seconds * 2.5);
        fades(w, 0, 0.02);
    } else if (name == "lead") {
        // A hollow reed: odd harmonics only, with a slow vibrato.
        Wave tone(frames(seconds));
        double phase = 0;
        for (size_t i = 0; i < tone.size(); ++i) {
            const double t = double(i) / RATE;
            // The phase is summed step by step, so the changing pitch makes no jumps in the wave.
            // The vibrato grows from nothing to its full 0.4% over the first quarter second.
            phase += 2 * M_PI * hz * (1 + 0.004 * std::sin(2 * M_PI * 5.5 * t) * std::min(t * 4, 1.0)) / RATE;
            tone[i] = static_cast<float>(std::sin(phase) + std::sin(3 * phase) / 4 + std::sin(5 * phase) / 9);
        }
        w = tone;
        // Half the note's length caps the fade-out, so that on a short note it does not start at
        // the very beginning.
        fades(w, 0.02, std::min(0.15, seconds / 2));
    } else if (name == "kick") {
        w = sweep(130, 45, 0.3);
        envelope(w, 0.001, 0.3);
    } else if (name == "snare") {
        w = noise(rng, 0.2);
        bandpass(w, 1800, 0.7);
        Wave body = sine(190, 0.2);
        mixin(w, body, 0, 0.5);
        envelope(w, 0.001, 0.18);
    } else if (name == "hat") {
        w = noise(rng, 0.06);
        highpass(w, 7000);
        envelope(w, 0.001, 0.05);
    }
    return w;
}

// Adds a note to both sides at a pan of -1 (left) .. 1 (right).
void place(Wave& left, Wave& right, const Wave& note, double at, double gain, double pan)
{
    // The square roots keep the summed power of both sides equal at any pan: the centre gets 0.707
    // of the gain on each side, and 0.6 gets 0.447 left and 0.894 right.
    mixin(left, note, frames(at), gain * std::sqrt((1 - pan) / 2));
    mixin(right, note, frames(at), gain * std::sqrt((1 + pan) / 2));
}

std::vector<int16_t> render(const Tune& t)
{
    // Chords, melody and drum noise all draw from this one generator. A seed repeats its tune
    // exactly, but adding, dropping or reordering a draw, or changing the length of a noise hit,
    // alters everything that follows.
    Rng rng(t.seed);
    // Seconds a beat: a tempo of 120 gives 0.5, so a bar of four beats lasts 2 seconds.
    const double beat = 60.0 / t.tempo;
    const int major[] = {0, 2, 4, 5, 7, 9, 11}, minor[] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = t.minor ? minor : major;
    // Progressions as scale degrees, one chord a bar.
    static const std::array<std::array<int, 4>, 5> progressions = {
        {{0, 4, 5, 3}, {0, 5, 3, 4}, {0, 3, 4, 4}, {5, 3, 0, 4}, {0, 6, 5, 4}}};
    const std::array<int, 4> progression = progressions[rng.next() % 5];
    const std::array<int, 4> bridge = progressions[rng.next() % 5];
    // Turns a scale degree into a note number, adding 12 for each seven degrees. In major, degree
    // 9 is scale[2] + 12, or key + 16. Degrees must not be negative, since the remainder would
    // then index before the array.
    auto degree = [&](int d) { return t.key + scale[d % 7] + 12 * (d / 7); };

    Wave left, right;
    int melody = 7 + 2;   // a scale degree, an octave up
    for (int bar = 0; bar < t.bars; ++bar) {
        // Sections alternate every eight bars: 0 to 7 use the main progression, 8 to 15 the
        // bridge, and so on.
        const bool inbridge = (bar / 8) % 2 == 1;
        const int root = inbridge ? bridge[size_t(bar % 4)] : progression[size_t(bar % 4)];
        const double start = bar * 4 * beat;
        // Chord: root, third and fifth, spread across the stereo field.
        const double hold = t.style == "anthem" ? 4 * beat : 2 * beat;
        // The small margin stops rounding in the repeated sum from letting an extra chord in at
        // the bar line.
        for (double at = 0; at < 4 * beat - 1e-9; at += hold)
            for (int k = 0; k < 3; ++k)
                place(left, right, instrument("pad", degree(root + 2 * k) - 12, hold, rng), start + at, 0.10,
                      -0.6 + 0.6 * k);
        // Bass: eighths on the root, or a walk through the chord on swing.
        for (int e = 0; e < 8; ++e) {
            // An anthem keeps eighths 0 and 4, two notes a bar, each about two beats long.
            if (t.style == "anthem" && e % 4)
                continue;
            // On swing the eighths step 0,0,1,1,2,2,3,3, which the next line turns into root,
            // third, fifth and third, each played twice.
            const int step = t.style == "swing" ? (e / 2) % 4 : 0;
            const int note = degree(root + (step == 1 ? 2 : step == 2 ? 4 : step == 3 ? 2 : 0)) - 24;
            const double length = t.style == "anthem" ? 2 * beat : beat / 2;
            place(left, right, instrument("bass", note, length * 0.9, rng), start + e * beat / 2, 0.30, 0);
        }
        // Drums.
        for (int b = 0; b < 4; ++b) {
            const double at = start + b * beat;
            if (t.style != "anthem" || b % 2 == 0)
                place(left, right, instrument("kick", 0, 0, rng), at, 0.45, 0);
            if (b % 2 == 1)
                place(left, right, instrument("snare", 0, 0, rng), at, 0.25, 0.1);
            for (int h = 0; h < 2; ++h) {
                // Swing puts the second hat two thirds into the beat, a triplet feel; the other
                // styles put it halfway.
                const double offset = h == 0 ? 0 : (t.style == "swing" ? beat * 2 / 3 : beat / 2);
                place(left, right, instrument("hat", 0, 0, rng), at + offset, h ? 0.06 : 0.09, 0.4);
            }
        }
        // Melody: a walk over the scale that lands on chord tones, silent
        // in the first four bars.
        if (bar < 4)
            continue;
        for (double at = 0; at < 4 * beat - 1e-9;) {
            const double length = beat * ((rng.next() % 3 == 0) ? 1.0 : 0.5);
            // The step is -2 to 2 degrees, and the clamp after it keeps the walk within 5 to 14.
            melody += int(rng.next() % 5) - 2;
            melody = std::clamp(melody, 5, 14);
            // A bar's first note replaces the walked value with the root, third or fifth an octave
            // up. As this follows the clamp, a root of 6 may reach 17; the next step then brings
            // it back to 14.
            if (at == 0)
                melody = root + 7 + 2 * int(rng.next() % 3);
            // One draw in six is a rest. The melody has already moved and the time still advances,
            // so a rest leaves a gap without shifting later notes.
            if (rng.next() % 6)
                place(left, right, instrument("lead", degree(melody), length * 0.95, rng), start + at, 0.16, -0.2);
            at += length;
        }
    }
    // The last chord rings out.
    const double end = t.bars * 4 * beat;
    for (int k = 0; k < 3; ++k)
        place(left, right, instrument("pad", degree(progression[0] + 2 * k) - 12, 2 * beat, rng), end, 0.10,
              -0.6 + 0.6 * k);
    // Both sides are scaled together to the peak LEVEL, so the gains given to place set the
    // balance between instruments, not the final loudness.
    return tostereo(left, right, LEVEL);
}

}  // namespace

void writemusic(Kit& kit)
{
    int tunes = 0;
    for (const auto& w : table(kit.text("audio/music.txt"))) {
        // The word count is tested first, which makes the later indexes valid. A bad line is
        // reported and skipped, and the rest are still read.
        if (w.size() != 8 || w[0] != "tune" || (w[5] != "major" && w[5] != "minor") ||
            (w[7] != "drive" && w[7] != "swing" && w[7] != "anthem")) {
            kit.fault("music.txt: a line is not \"tune FILE SEED TEMPO KEY MODE BARS STYLE\": " + w[0]);
            continue;
        }
        const Tune t{w[1], uint32_t(std::atoi(w[2].c_str())), std::atof(w[3].c_str()), std::atoi(w[4].c_str()),
                     w[5] == "minor", std::atoi(w[6].c_str()), w[7]};
        // A word such as "fast" is read as 0, which lies below the lower bounds here and so is
        // caught too.
        if (t.tempo < 40 || t.tempo > 240 || t.bars < 4 || t.bars > 200 || t.key < 24 || t.key > 96) {
            kit.fault("music.txt: " + t.file + " has a tempo, key or length out of range");
            continue;
        }
        const std::vector<int16_t> samples = render(t);
        StreamFileSpec layout;
        layout.channels = 2;
        layout.compression = 7;
        // Samples are interleaved left and right, so two of them make a frame.
        const int frames = static_cast<int>(samples.size() / 2);
        char what[64];
        std::snprintf(what, sizeof what, "ADPCM stereo, %.1f s", double(frames) / RATE);
        kit.put("audio/musc/" + t.file, writestreamfile(samples.data(), frames, layout), what);
        ++tunes;
    }
    if (!tunes)
        kit.fault("music.txt: no tunes");
}

}  // namespace soundkit
