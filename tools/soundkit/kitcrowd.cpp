// The crowd: beds and one-shots ("CROWD.BNK", "CROWD.CRD"), the practice
// ground's ambience ("TRAFF.BNK", "TRAFF.CRD"), the patterns' bank
// ("CMIDI.BNK") and the reaction and cheer patterns ("CROWD.PBK",
// "COMOS.PBK"), by data/audio/crowd.txt.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "audio/packwrite.h"
#include "lib/sound/crowdwrite.h"
#include "lib/sound/sequencewrite.h"
#include "soundkit/kit.h"

namespace soundkit {

using namespace synth;

namespace {

// Turns the lines of audio/crowd.txt into sample banks, crowd layouts and note patterns.
// writecrowd first reads the whole table into maps of sounds and layouts and into lists of
// reaction and cheer lines, because a bed line changes how an already listed sound is made. It
// then builds the sounds through crowdsound, out of sung voices, filtered noise and sweeps.
// Patterns come last: hits parses their text and patternsequence checks them against the lengths
// and levels of the CMIDI sounds. Random choices come from a seeded Rng passed down by reference,
// so the order of the draws decides what is heard.
constexpr int REACTIONS = 16;
// Length of the volume and bend tables, one entry for a crowd level from 0 to 511.
constexpr int LEVELS = 512;

// One sound line. The level is a share of full scale, which patternsequence adds up for notes that
// overlap; bed is set later, by a bed line naming the same bank and patch.
struct Sound {
    int patch;
    std::string kind;
    double seconds, level;
    bool bed = false;
};

// A crowd voice: a buzz sung on a vowel, its pitch gliding `glide`
// semitones over its length.
Wave buzz(double hz, double seconds, char vowel, double glide)
{
    Wave raw(frames(seconds));
    double phase = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const double t = double(i) / double(std::max<size_t>(raw.size(), 1));
        // Twelve semitones double the pitch: 200 Hz with a glide of -6 ends near 141 Hz. Adding up
        // the phase step by step keeps the wave continuous while the pitch moves.
        phase += hz * std::pow(2.0, glide * t / 12) / RATE;
        phase -= std::floor(phase);
        // The phase from 0 to 1 becomes a sawtooth from -1 to 1, whose many harmonics give the
        // vowel filter something to shape.
        raw[i] = static_cast<float>(2 * phase - 1);
    }
    return sungvowel(raw, vowel);
}

// Many voices: `count` of them at pitches between low and high, each a
// syllable of about `syllable` seconds anywhere in the sound, or sustained
// through it when `syllable` is 0.
Wave voices(Rng& rng, double seconds, int count, const char* vowels, double low, double high, double syllable,
            double glide)
{
    Wave w = silence(seconds);
    const size_t nv = std::strlen(vowels);
    for (int i = 0; i < count; ++i) {
        // Sustained voices start within the first tenth of the sound, so they do not all set in on
        // the same sample, and then hold to its end.
        const double start = syllable > 0 ? rng.uniform() * seconds : rng.uniform() * 0.1 * seconds;
        const double length = syllable > 0 ? syllable * (0.5 + rng.uniform()) : seconds - start;
        // Spreads the pitches evenly by musical interval, not by hertz: between 90 and 260 Hz a
        // draw of 0.5 gives about 153 Hz, not 175.
        const double hz = low * std::pow(high / low, rng.uniform());
        // One draw a statement, last argument first: the order in which a
        // call's arguments are worked out is the compiler's.
        const double bend = glide * (0.6 + 0.8 * rng.uniform());
        // A vowel written twice is drawn twice as often, so "aoa" sings two a's to one o. The
        // string must not be empty, as its length is the divisor.
        const char vowel = vowels[rng.next() % nv];
        Wave v = buzz(hz, length, vowel, bend);
        fades(v, length * 0.2, length * 0.4);
        mixin(w, v, frames(start), 0.4 + 0.6 * rng.uniform());
    }
    // A syllable may start just before the end and reach past it; this holds the sound to the
    // length asked for.
    w.resize(frames(seconds));
    return w;
}

Wave band(Rng& rng, double seconds, double hz, double q)
{
    Wave w = noise(rng, seconds);
    bandpass(w, hz, q);
    return w;
}

// Adds `part` scaled so that its peak is `share` of the wave's.
void blend(Wave& w, const Wave& part, double share)
{
    // With a wave peaking at 2.0, a part at 0.5 and a share of 0.35, the gain is 1.4 and the part
    // peaks at 0.7. The lower limits keep a silent part from dividing by zero and let a silent
    // wave still take a trace of the part.
    mixin(w, part, 0, share * std::max(peak(w), 1e-3) / std::max(peak(part), 1e-6));
}

// Picks the recipe by kind. An unknown kind leaves the wave empty, which writecrowd uses as its
// test for a valid name. Kinds made of short syllables or claps scale their count with the length
// to keep the density; sustained ones use a fixed count, since their voices last throughout.
Wave crowdsound(const std::string& kind, double s, Rng& rng)
{
    Wave w;
    if (kind == "murmur") {
        // Sixty syllables a second of 0.18 s on average put about 11 voices in the air at once;
        // chatter comes to about 20 and excited to about 25.
        w = voices(rng, s, int(60 * s), "aeiou", 90, 260, 0.18, 0);
        lowpass(w, 1500);
    } else if (kind == "chatter") {
        w = voices(rng, s, int(80 * s), "aeiou", 100, 300, 0.25, 2);
        blend(w, band(rng, s, 900, 0.7), 0.2);
    } else if (kind == "excited") {
        w = voices(rng, s, int(50 * s), "aoe", 120, 350, 0.5, 3);
        blend(w, band(rng, s, 800, 0.7), 0.35);
    } else if (kind == "roar") {
        w = voices(rng, s, 50, "aoa", 130, 380, 0, 1);
        Wave rush = band(rng, s, 700, 0.6);
        tremolo(rush, 0.7, 0.3);
        blend(w, rush, 0.6);
    } else if (kind == "cheer") {
        w = voices(rng, s, 45, "aeo", 140, 400, 0, 4);
        blend(w, band(rng, s, 900, 0.6), 0.5);
        envelope(w, 0.12, s);
    } else if (kind == "groan") {
        // voices scales the glide by 0.6 to 1.4, so single voices fall between 3.6 and 8.4
        // semitones and the groan does not move as one.
        w = voices(rng, s, 40, "ou", 110, 260, 0, -6);
        fades(w, 0.1, s * 0.6);
    } else if (kind == "ooh") {
        w = voices(rng, s, 40, "u", 140, 320, 0, 3);
        fades(w, 0.25, s * 0.6);
    } else if (kind == "boo") {
        w = voices(rng, s, 50, "u", 85, 170, 0, -1);
        fades(w, 0.2, s * 0.4);
    } else if (kind == "applause") {
        // The claps start within the first 85% of the sound, so the applause thins out before the
        // fade ends it.
        w = claps(rng, s, int(60 * s), s * 0.85);
        fades(w, 0.05, s * 0.5);
    } else if (kind == "clap") {
        // Fourteen claps inside 25 ms merge into one clap by a group, a little ragged.
        w = claps(rng, s, 14, 0.025);
    } else if (kind == "drum") {
        w = sweep(120, 45, s);
        envelope(w, 0.002, s);
        Wave beater = band(rng, 0.03, 2500, 1);
        envelope(beater, 0.001, 0.03);
        mixin(w, beater, 0, 0.25);
    } else if (kind == "whistling") {
        // Fans whistling: slides up, and wolf whistles up then down.
        w = silence(s);
        for (int i = 0; i < 9; ++i) {
            // The two declarators are separate full expressions, so the length is drawn before the
            // pitch whatever the compiler.
            const double length = 0.3 + 0.7 * rng.uniform(), from = 1500 + 1200 * rng.uniform();
            Wave up = sweep(from, from * 1.5, length * 0.4);
            Wave down = sweep(from * 1.5, from * 0.9, length * 0.6, 0);
            fades(up, 0.03, 0.01);
            fades(down, 0.01, 0.1);
            const size_t at = frames(rng.uniform() * (s - length));
            mixin(w, up, at, 0.7);
            // Odd rounds add the falling part right where the rising one stops, at the same pitch:
            // four of the nine whistles go up and down, the other five only up.
            if (i % 2)
                mixin(w, down, at + up.size(), 0.7);
        }
        w.resize(frames(s));
    } else if (kind == "gasp") {
        w = band(rng, s, 1500, 0.7);
        blend(w, voices(rng, s, 20, "a", 150, 300, 0, 2), 0.6);
        fades(w, s * 0.3, s * 0.6);
    } else if (kind == "wind") {
        w = noise(rng, s);
        lowpass(w, 380);
        tremolo(w, 0.23, 0.6);
        Wave gust = band(rng, s, 1200, 0.5);
        tremolo(gust, 0.41, 0.9);
        blend(w, gust, 0.15);
    } else if (kind == "traffic") {
        w = noise(rng, s);
        // Running the same filter twice makes the cut above 140 Hz steeper, leaving little but
        // rumble.
        lowpass(w, 140);
        lowpass(w, 140);
        Wave engine = sweep(70, 95, s);
        blend(w, engine, 0.2);
    } else if (kind == "birds") {
        w = silence(s);
        for (int i = 0; i < int(4 * s); ++i) {
            const double from = 2800 + 1800 * rng.uniform();
            const double length = 0.05 + 0.1 * rng.uniform();
            const double to = from * (1.1 + 0.3 * rng.uniform());
            Wave chirp = sweep(from, to, length);
            fades(chirp, 0.01, 0.03);
            // Drawn in its own statement because the next call draws the start time among its
            // arguments.
            const double gain = 0.3 + 0.7 * rng.uniform();
            // A chirp lasts at most 0.15 s and starts at least 0.2 s before the end, so none is
            // cut short.
            mixin(w, chirp, frames(rng.uniform() * (s - 0.2)), gain);
        }
    }
    return w;
}

// Raised-cosine fades at both ends: in `in` seconds from silence, out over
// the last `out` seconds.
void fadecurves(Wave& w, double in, double out)
{
    // A fade longer than the wave is cut to its length. Where the two fades overlap, both gains
    // apply.
    const size_t a = std::min(frames(in), w.size()), b = std::min(frames(out), w.size());
    for (size_t i = 0; i < a; ++i)
        w[i] = static_cast<float>(w[i] * (0.5 - 0.5 * std::cos(M_PI * double(i) / double(a))));
    // Counts back from the last sample, which gets a gain of exactly 0; halfway through the fade
    // the gain is 0.5.
    for (size_t i = 0; i < b; ++i)
        w[w.size() - 1 - i] = static_cast<float>(w[w.size() - 1 - i] * (0.5 - 0.5 * std::cos(M_PI * double(i) / double(b))));
}

// A bed loops over its whole length: its last half second is faded into its
// start, so the loop point cannot be heard.
Wave loopable(const std::string& kind, double seconds, Rng& rng)
{
    const double lap = 0.5;
    Wave w = crowdsound(kind, seconds + lap, rng);
    const size_t n = frames(seconds), l = frames(lap);
    // Rounding can make the frames of the sum differ from the sum of the frames; the loop below
    // needs n + l samples exactly.
    w.resize(n + l, 0.0f);
    for (size_t i = 0; i < l; ++i) {
        const double g = double(i) / double(l);
        // At i = 0 the result is w[n], the sample that followed w[n - 1] when the sound was made.
        // As w[n - 1] becomes the last sample of the bed, the jump back to the start carries
        // straight on.
        w[i] = static_cast<float>(w[i] * g + w[n + i] * (1 - g));
    }
    w.resize(n);
    return w;
}

// A bed's volume over the crowd level. With a floor (in dB) the shape runs
// between the floor and full volume along an S-curve, flat at both ends, so
// the bed never drops out and no few levels of the crowd's walk make a jump
// in its loudness; without one it runs linearly from silence.
std::vector<int8_t> curve(const std::vector<std::string>& w, size_t at, Kit& kit)
{
    // Values run from 0 to 127. The word at `at` names the shape and its corner levels follow; a
    // line that stops before it gets a flat curve at full volume.
    std::vector<int8_t> c(LEVELS, 127);
    const std::string shape = at < w.size() ? w[at] : "flat";
    // The k-th word after the shape as a number, or 0 if the line is too short.
    auto num = [&](size_t k) { return at + k < w.size() ? std::atof(w[at + k].c_str()) : 0.0; };
    const auto f = std::find(w.begin(), w.end(), "floor");
    const bool floored = f != w.end() && f + 1 != w.end();
    const double floor = floored ? std::atof((f + 1)->c_str()) : 0.0;
    if (floored && (floor >= 0 || floor < -60))
        kit.fault("crowd.txt: a floor lies between -60 and 0 dB");
    // Divisors are held at 1 or more, so two equal corners make a step instead of a division by
    // zero. "rise 100 300" gives 0.5 at level 200, stored as 64 without a floor.
    for (int l = 0; l < LEVELS; ++l) {
        double v = 1;
        if (shape == "rise")
            v = (l - num(1)) / std::max(num(2) - num(1), 1.0);
        else if (shape == "fall")
            v = 1 - (l - num(1)) / std::max(num(2) - num(1), 1.0);
        else if (shape == "hump")
            v = l < num(2) ? (l - num(1)) / std::max(num(2) - num(1), 1.0)
                           : 1 - (l - num(2)) / std::max(num(3) - num(2), 1.0);
        else if (shape != "flat")
            kit.fault("crowd.txt: unknown curve " + shape);
        // Levels outside the corners overshoot 0 or 1 and have to be held there, or the value
        // would not fit the signed byte below.
        v = std::clamp(v, 0.0, 1.0);
        if (floored) {
            // A floor of -20 dB gives a bottom of 0.1: the curve then runs from 13 through 70 at
            // its middle to 127.
            const double bottom = std::pow(10.0, floor / 20);
            v = bottom + (1 - bottom) * (0.5 - 0.5 * std::cos(M_PI * v));
        }
        c[size_t(l)] = static_cast<int8_t>(std::lround(127 * v));
    }
    return c;
}

// One hit of a pattern: a patch of CMIDI.BNK at a tick and velocity.
struct Hit {
    // Ticks are hundredths of a second, as patternsequence turns seconds into ticks by 100.
    int patch, tick, velocity;
};

// Reads words such as "3@0,50:90", which means patch 3 at ticks 0 and 50 with velocity 90. A
// malformed word is reported and skipped, and the rest still count.
std::vector<Hit> hits(const std::string& pattern, Kit& kit)
{
    std::vector<Hit> out;
    for (const auto& words : table(pattern))
        for (const std::string& word : words) {
            int patch = -1, velocity = 100;
            const size_t atsign = word.find('@'), colon = word.find(':');
            if (atsign == std::string::npos || std::sscanf(word.c_str(), "%d", &patch) != 1) {
                kit.fault("crowd.txt: a hit is not PATCH@TICK[:VELOCITY]: " + word);
                continue;
            }
            if (colon != std::string::npos)
                velocity = std::atoi(word.c_str() + colon + 1);
            const std::string ticks = word.substr(atsign + 1, colon == std::string::npos ? std::string::npos
                                                                                         : colon - atsign - 1);
            size_t from = 0;
            // The test includes the end of the text, so an empty tick list still gives one hit at
            // tick 0. For "0,50" the start goes 0, 2, 5 and the loop ends after two hits.
            while (from <= ticks.size()) {
                const size_t comma = std::min(ticks.find(',', from), ticks.size());
                // A velocity of at least 1 matters, because MIDI takes a note-on with velocity 0
                // as a note-off.
                out.push_back({patch, std::atoi(ticks.c_str() + from), std::clamp(velocity, 1, 127)});
                from = comma + 1;
            }
        }
    return out;
}

// A pattern as a sequence: each hit a note at the patch's own pitch on a
// channel of its own, released once its sample has played out.
std::vector<uint8_t> patternsequence(const std::vector<Hit>& notes, const std::map<int, Sound>& bank, Kit& kit)
{
    std::vector<TimedEvent> timeline;
    std::vector<int> busy(16, -1);   // the tick each channel's note ends
    // Numbers the events as they are made, so that those sharing a tick can keep their order and a
    // patch change stays ahead of its note.
    int order = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        const Hit& h = notes[i];
        const auto sound = bank.find(h.patch);
        // This has to come before the level check below, where bank.at would throw for a patch the
        // bank lacks.
        if (sound == bank.end()) {
            kit.fault("crowd.txt: a pattern plays patch " + std::to_string(h.patch) + ", which CMIDI.BNK lacks");
            return {};
        }
        // Channels are dealt in turn, so hit 16 takes channel 0 again and may not start before hit
        // 0 has been released, even if another channel is free.
        const int channel = int(i % 16);
        if (busy[size_t(channel)] > h.tick) {
            kit.fault("crowd.txt: a pattern holds more than 16 notes at once");
            return {};
        }
        // A sample of 0.255 s takes 26 ticks rounded up, and one more puts the release after its
        // end.
        const int end = h.tick + int(std::ceil(sound->second.seconds * 100)) + 1;
        busy[size_t(channel)] = end;
        const uint8_t c = static_cast<uint8_t>(channel);
        timeline.push_back({h.tick, order++, {uint8_t(0xC0 | c), uint8_t(h.patch)}});
        timeline.push_back({h.tick, order++, {uint8_t(0x90 | c), 60, uint8_t(h.velocity)}});
        timeline.push_back({end, order++, {uint8_t(0x80 | c), 60, 0}});
    }
    // Even with every peak aligned, the notes sounding at once stay within
    // full scale.
    for (const Hit& at : notes) {
        // The sum can only grow where a note starts, so checking the start ticks covers the whole
        // pattern. Two hits of level 0.7 together reach 1.10 at velocity 100 and are refused; at
        // velocity 90 they reach 0.99 and pass.
        double sum = 0;
        for (const Hit& h : notes) {
            const int end = h.tick + int(std::ceil(bank.at(h.patch).seconds * 100));
            if (h.tick <= at.tick && at.tick < end)
                sum += bank.at(h.patch).level * h.velocity / 127;
        }
        if (sum > 1.0) {
            kit.fault("crowd.txt: a pattern's notes at tick " + std::to_string(at.tick) + " add up past full scale");
            return {};
        }
    }
    return timedsequence(std::move(timeline));
}

}  // namespace

// Scatters `count` bursts of noise, 40 ms long and centred between 900 and 2500 Hz, over the first
// `spread` seconds. A small spread sounds like one clap, a wide one like applause; `seconds` sets
// only the length returned.
Wave claps(Rng& rng, double seconds, int count, double spread)
{
    Wave w = silence(seconds);
    for (int i = 0; i < count; ++i) {
        Wave c = band(rng, 0.04, 900 + 1600 * rng.uniform(), 1.5);
        envelope(c, 0.001, 0.035);
        const double gain = 0.5 + 0.5 * rng.uniform();
        mixin(w, c, frames(rng.uniform() * spread), gain);
    }
    w.resize(frames(seconds));
    return w;
}

void writecrowd(Kit& kit)
{
    // Ordered maps, so the banks and their patches come up in the same order on each run, which
    // the seeds below depend on.
    std::map<std::string, std::map<int, Sound>> banks;
    std::map<std::string, CrowdSpec> crowds;
    std::vector<std::vector<std::string>> reactions, cheers;
    for (const auto& w : table(kit.text("audio/crowd.txt"))) {
        // Assigns the whole entry, which clears its bed mark; a bed line therefore has to come
        // after the sound line it refers to.
        if (w[0] == "sound" && w.size() == 6)
            banks[w[1]][std::atoi(w[2].c_str())] = {std::atoi(w[2].c_str()), w[3], std::atof(w[4].c_str()),
                                                    std::atof(w[5].c_str())};
        else if (w[0] == "bed" && w.size() >= 5) {
            CrowdSpec& c = crowds[w[1]];
            const int bed = std::atoi(w[2].c_str());
            if (bed < 0 || bed > 7) {
                kit.fault("crowd.txt: bed " + w[2] + " outside 0..7");
                continue;
            }
            c.beds[size_t(bed)] = std::atoi(w[3].c_str());
            c.volume[size_t(bed)] = curve(w, 4, kit);
            const auto b = std::find(w.begin(), w.end(), "bend");
            if (b != w.end() && b + 1 != w.end()) {
                std::vector<int8_t> bend(LEVELS);
                // 64 is the centre. A bend of 32 goes from 64 at level 0 through 79 at level 255
                // to 96 at level 511, with fractions dropped.
                for (int l = 0; l < LEVELS; ++l)
                    bend[size_t(l)] = static_cast<int8_t>(64 + std::atoi((b + 1)->c_str()) * l / (LEVELS - 1));
                c.bend[size_t(bed)] = bend;
            }
            // If no sound line gave this patch, this creates an entry without a kind, which is
            // reported when the banks are made.
            banks[w[1]][c.beds[size_t(bed)]].bed = true;
        } else if (w[0] == "walk" && w.size() == 12) {
            CrowdSpec& c = crowds[w[1]];
            // Skips the keyword and the bank name, so v(0) is the third word; the order of the ten
            // numbers is fixed by the assignments below.
            auto v = [&](size_t i) { return std::atoi(w[i + 2].c_str()); };
            c.startevent = v(0);
            c.weight = v(1);
            c.lowbase = v(2);
            c.lowrange = v(3);
            c.fallbase = v(4);
            c.fallrange = v(5);
            c.highbase = v(6);
            c.highrange = v(7);
            c.risebase = v(8);
            c.riserange = v(9);
        } else if (w[0] == "reaction" && w.size() >= 9)
            reactions.push_back(w);
        else if (w[0] == "cheer" && w.size() == 2)
            cheers.push_back(w);
        else
            kit.fault("crowd.txt: a line not understood: " + w[0]);
    }
    // Sixteen lines, together with the range and repeat checks further down, mean that no reaction
    // is left out.
    if (reactions.size() != REACTIONS)
        kit.fault("crowd.txt: the crowd needs 16 reactions");

    // The crowd's events are its reactions; the practice ground has only
    // its start event, without a sound.
    crowds["TRAFF"].events[0] = {true, -1, 0, 0, 65536, 100 * 65536 / 33};
    for (const auto& r : reactions) {
        const int id = std::atoi(r[1].c_str());
        // Passed over quietly here, as the pattern loop below reports the same line.
        if (id < 0 || id >= REACTIONS)
            continue;
        CrowdEventSpec& e = crowds["CROWD"].events[size_t(id)];
        e.active = true;
        e.boost = std::atoi(r[3].c_str());
        e.ceiling = std::atoi(r[4].c_str());
        // Fixed point with 16 fraction bits. The product is an int, so the word must stay below
        // 32768.
        e.riserate = std::atoi(r[5].c_str()) * 65536;
        // One second becomes 198593, about 3.03 in the same fixed point.
        e.falltime = static_cast<int32_t>(std::atof(r[6].c_str()) * 100 * 65536 / 33);
        e.patch = std::atoi(r[7].c_str());
    }

    // The banks: beds looped, everything else once.
    uint32_t seed = 5000;
    for (const auto& [file, sounds] : banks) {
        std::map<int, PatchSpec> patches;
        int count = 0;
        double seconds = 0;
        for (const auto& [patch, s] : sounds) {
            // Seeds are handed out in map order, so adding a patch changes the random draws of
            // those after it, in later banks too.
            Rng rng(seed++);
            // The trial run of 0.01 s draws from the same generator as the real sound, so removing
            // or moving it would change what is heard.
            if (s.kind.empty() || crowdsound(s.kind, 0.01, rng).empty()) {
                kit.fault("crowd.txt: " + file + " patch " + std::to_string(patch) + " has no kind");
                continue;
            }
            Wave w = s.bed ? loopable(s.kind, s.seconds, rng) : crowdsound(s.kind, s.seconds, rng);
            // A roar heard once swells up over the crowd and dies away into
            // it, rather than standing in and breaking off.
            if (!s.bed && s.kind == "roar")
                fadecurves(w, 0.6, 0.45 * s.seconds);
            PatchSpec p = samplepatch(topcm(w, s.level), 1, true, s.bed, s.bed ? 20 : 8);
            if (s.bed)
                p.regions[0].tags.push_back({10, 2});   // a bend range of two semitones
            seconds += patchseconds(p);
            patches[patch] = std::move(p);
            // The bank reaches to its highest patch number: patches 0 and 3 give four entries,
            // with null at 1 and 2.
            count = std::max(count, patch + 1);
        }
        std::vector<const PatchSpec*> entries(size_t(count), nullptr);
        for (const auto& [patch, p] : patches)
            entries[size_t(patch)] = &p;
        // The entries point into the patches map, which must stay unchanged until writebank has
        // run.
        char what[64];
        std::snprintf(what, sizeof what, "%zu patches, %.1f s", patches.size(), seconds);
        kit.put("audio/crwd/" + file + ".BNK", writebank(entries, 4), what);
    }
    for (const auto& [file, layout] : crowds) {
        int beds = 0;
        for (int b : layout.beds)
            beds += b >= 0;
        kit.put("audio/crwd/" + file + ".CRD", writecrowd(layout), std::to_string(beds) + " beds");
    }

    // The patterns.
    const std::map<int, Sound>& cmidi = banks["CMIDI"];
    std::vector<std::vector<SoundPackSpec>> packs(REACTIONS);
    int patterns = 0;
    for (const auto& r : reactions) {
        const int id = std::atoi(r[1].c_str());
        // A non-empty pack means that an earlier line already filled this reaction.
        if (id < 0 || id >= REACTIONS || !packs[size_t(id)].empty()) {
            kit.fault("crowd.txt: reaction " + r[1] + " is outside 0..15 or given twice");
            continue;
        }
        // A word from the ninth on is a whole pattern, which hits splits again; the bars between
        // patterns are dropped.
        for (size_t k = 8; k < r.size(); ++k) {
            if (r[k] == "|")
                continue;
            SoundPackSpec p;
            p.name = "r" + std::to_string(id) + "p" + std::to_string(packs[size_t(id)].size());
            p.patch = patternsequence(hits(r[k], kit), cmidi, kit);
            packs[size_t(id)].push_back(std::move(p));
            ++patterns;
        }
        if (packs[size_t(id)].empty() || packs[size_t(id)].size() > 3)
            kit.fault("crowd.txt: reaction " + r[1] + " needs one to three patterns");
    }
    kit.put("audio/crwd/CROWD.PBK", writereactionarchive(packs),
            std::to_string(REACTIONS) + " reactions, " + std::to_string(patterns) + " patterns");
    std::vector<SoundPackSpec> cheerpatterns;
    for (const auto& c : cheers) {
        SoundPackSpec p;
        // Cheers are numbered by their place in the table, so reordering the lines renames them.
        p.name = "cheer" + std::to_string(cheerpatterns.size());
        p.patch = patternsequence(hits(c[1], kit), cmidi, kit);
        cheerpatterns.push_back(std::move(p));
    }
    kit.put("audio/crwd/COMOS.PBK", writepatternarchive(cheerpatterns),
            std::to_string(cheerpatterns.size()) + " patterns");
}

}  // namespace soundkit
