// The effect banks: match effects and menu clicks by the table in
// data/audio/effects.txt, dry (game00.bnk) and wet (game01.bnk), and the
// players' shouts (plrs00.bnk, plrs01.bnk) by data/audio/shouts.txt.
#include <cmath>
#include <cstdio>
#include <map>

#include "soundkit/kit.h"

namespace soundkit {

using namespace synth;

namespace {

// Synthesises the match effects, menu clicks and players' shouts from two text tables and writes
// them as banks. effectrows parses and checks the effect table for both writeeffects and
// effectsignatures, so the sounds and their descriptions come from the same rows. effectwave turns
// a row into a wave by its kind, and putbank places the finished patches by number. The generators
// are seeded from the effect or shout number, so equal tables give equal draws. A new kind needs a
// branch in effectwave and an entry in effectsignature, as effectrows refuses a kind without one.
constexpr int EFFECT_ENTRIES = 86;   // 0..54 match effects, 80..85 clicks
// The least number of shout rows; further rows are written as well.
constexpr int SHOUT_ENTRIES = 17;

// Rows that come out of effectrows have an id from 0 to 85, positive seconds and hz, and a level
// above 0 and up to LEVEL.
struct EffectRow {
    int id = 0;
    std::string kind;
    double seconds = 0, hz = 0, level = 0;
    std::string name;
};

// The slap of leather or turf on top of a body: short bright noise.
Wave slap(Rng& rng, double centre, double seconds)
{
    Wave w = noise(rng, seconds);
    bandpass(w, centre, 1.2);
    envelope(w, 0.001, seconds);
    return w;
}

// A low body falling from twice its pitch: what a kick or a bounce is felt as.
Wave thump(double hz, double seconds)
{
    // For 80 Hz the sweep starts at 176 Hz and settles at 80 by the end.
    Wave w = sweep(hz * 2.2, hz, seconds);
    envelope(w, 0.002, seconds);
    return w;
}

// On a wet pitch the ball's sounds lose their top and throw up water.
void wetten(Wave& w, Rng& rng, double seconds)
{
    Wave splash = noise(rng, seconds * 0.7);
    bandpass(splash, 700, 0.8);
    envelope(splash, 0.004, seconds * 0.6);
    // Scales the splash to peak at 0.35 of the dry sound's peak, with a lower limit so that a
    // silent splash cannot divide by zero.
    mixin(w, splash, 0, 0.35 * peak(w) / std::max(peak(splash), 1e-6));
    // Comes after the mix so that the splash is dulled along with the ball; the second pass makes
    // the cut steeper.
    lowpass(w, 900);
    lowpass(w, 900);
}

Wave effectwave(const EffectRow& e, bool wet, Rng& rng)
{
    // Only kick, bounce and contact treat a wet pitch differently; the other kinds ignore the
    // flag.
    const double s = e.seconds, f = e.hz;
    Wave w;
    if (e.kind == "kick" || e.kind == "bounce") {
        w = thump(f, s);
        mixin(w, slap(rng, e.kind == "kick" ? 1800 : 1100, 0.05), 0, e.kind == "kick" ? 0.45 : 0.3);
        if (wet)
            wetten(w, rng, s);
    } else if (e.kind == "contact") {
        w = noise(rng, s);
        lowpass(w, f * 1.5);
        bandpass(w, f, 0.9);
        envelope(w, 0.004, s);
        Wave body = thump(f / 3, s * 0.8);
        mixin(w, body, 0, 0.5 * peak(w));
        if (wet)
            wetten(w, rng, s);
    } else if (e.kind == "rustle") {
        w = noise(rng, s);
        bandpass(w, f, 0.8);
        // Brighter rustles flutter faster: 11 + 2000 / 400 gives a rate of 16 for 2000 Hz.
        tremolo(w, 11 + f / 400, 0.6);
        fades(w, s * 0.25, s * 0.6);
    } else if (e.kind == "net") {
        w = noise(rng, s);
        bandpass(w, f, 0.7);
        tremolo(w, 14, 0.5);
        envelope(w, 0.02, s);
    } else if (e.kind == "post" || e.kind == "board") {
        // A struck metal tube rings with inharmonic partials; a board is
        // the same knock, damped at once.
        const double ratios[] = {1.0, 2.76, 5.40, 8.93};
        const double gains[] = {1.0, 0.45, 0.25, 0.12};
        w = silence(s);
        for (int k = 0; k < (e.kind == "post" ? 4 : 2); ++k) {
            Wave p = sine(f * ratios[k], s);
            // Higher partials die sooner: the fourth of a post decays in s / 3.1. A board starts
            // from 0.3 of the length and has only two partials, which makes it a knock and not a
            // ring.
            envelope(p, 0.001, (e.kind == "post" ? s : s * 0.3) / (1 + k * 0.7));
            mixin(w, p, 0, gains[k]);
        }
        mixin(w, slap(rng, 2500, 0.03), 0, 0.3);
        if (e.kind == "board") {
            Wave knock = noise(rng, s * 0.4);
            bandpass(knock, f * 1.5, 3);
            envelope(knock, 0.001, s * 0.3);
            mixin(w, knock, 0, 0.6 * peak(w) / std::max(peak(knock), 1e-6));
        }
    } else if (e.kind == "catch") {
        w = slap(rng, f, s * 0.5);
        mixin(w, thump(150, s), 0, 0.5 * peak(w));
    } else if (e.kind == "whistle" || e.kind == "whistle3") {
        // A pea whistle: the tone warbles fast as the pea spins, with breath.
        const int blasts = e.kind == "whistle3" ? 3 : 1;
        // Blasts start at 0, 1.3 and 2.6 units and the last lasts 1.8, so the signal ends at 4.4
        // units, which is the row's full length.
        const double blast = e.kind == "whistle3" ? s / 4.4 : s;
        // Starts empty and grows as the blasts are mixed in.
        w = silence(0);
        for (int b = 0; b < blasts; ++b) {
            const double length = b == blasts - 1 && blasts > 1 ? blast * 1.8 : blast;
            Wave tone(frames(length));
            double phase = 0;
            for (size_t i = 0; i < tone.size(); ++i) {
                const double t = double(i) / RATE;
                // The pitch swings by 1.2% either way, 32 times a second. Summing the phase keeps
                // the tone free of jumps as the frequency moves.
                phase += 2 * M_PI * f * (1 + 0.012 * std::sin(2 * M_PI * 32 * t)) / RATE;
                tone[i] = static_cast<float>(std::sin(phase));
            }
            tremolo(tone, 32, 0.35);
            Wave breath = noise(rng, length);
            bandpass(breath, f, 6);
            mixin(tone, breath, 0, 0.25 / std::max(peak(breath), 1e-6));
            fades(tone, 0.015, 0.04);
            mixin(w, tone, frames(b * blast * 1.3), 1.0);
        }
    } else if (e.kind == "shout") {
        static const char vowels[] = "aeiou";
        // The number picks the vowel, so effect 7 is sung on i.
        w = shoutwave(f, vowels[e.id % 5], s, rng);
    } else if (e.kind == "click") {
        w = sine(f, s);
        envelope(w, 0.001, s);
        Wave tick = sine(f * 2, 0.01);
        mixin(w, tick, 0, 0.3);
    }
    return w;
}

std::vector<EffectRow> effectrows(Kit& kit)
{
    std::vector<EffectRow> rows;
    for (const auto& words : table(kit.text("audio/effects.txt"))) {
        EffectRow e;
        // The word count and the scan are tested first, so the id is compared only once it has
        // been read.
        if (words.size() != 6 || std::sscanf(words[0].c_str(), "%d", &e.id) != 1 || e.id < 0 ||
            e.id >= EFFECT_ENTRIES) {
            kit.fault("effects.txt: a row is not \"id kind seconds hz level name\": " + words[0]);
            continue;
        }
        e.kind = words[1];
        e.seconds = std::atof(words[2].c_str());
        e.hz = std::atof(words[3].c_str());
        e.level = std::atof(words[4].c_str());
        e.name = words[5];
        // An empty signature marks an unknown kind; refusing it here keeps an empty wave from
        // reaching the patches.
        if (e.seconds <= 0 || e.hz <= 0 || e.level <= 0 || e.level > LEVEL || effectsignature(e.kind).empty()) {
            kit.fault("effects.txt: effect " + words[0] + " has a bad kind, duration, pitch or level");
            continue;
        }
        rows.push_back(e);
    }
    return rows;
}

// Writes a bank of `count` entries from the patches by number.
void putbank(Kit& kit, const std::string& name, int count, const std::map<int, PatchSpec>& patches,
             const std::string& what)
{
    // Numbers without a patch stay null. The ids must lie below `count`, as they index without a
    // check: effectrows keeps to 0..85 and the shouts are counted from 0.
    std::vector<const PatchSpec*> entries(static_cast<size_t>(count), nullptr);
    double seconds = 0;
    for (const auto& [id, p] : patches) {
        entries[size_t(id)] = &p;
        seconds += patchseconds(p);
    }
    char summary[96];
    std::snprintf(summary, sizeof summary, "%zu patches of %d, %.1f s", patches.size(), count, seconds);
    kit.put(name, writebank(entries, 4), std::string(summary) + what);
}

}  // namespace

// Names the trait by which a kind can be recognised, several kinds sharing one; an unknown kind
// gives an empty string.
std::string effectsignature(const std::string& kind)
{
    static const std::map<std::string, std::string> words = {
        {"kick", "thump"}, {"bounce", "thump"}, {"contact", "band"}, {"rustle", "band"},
        {"net", "band"},   {"board", "band"},   {"catch", "band"},   {"post", "ring"},
        {"whistle", "pitch"}, {"whistle3", "pitch"}, {"click", "pitch"}, {"shout", "voice"}};
    const auto at = words.find(kind);
    return at == words.end() ? std::string() : at->second;
}

Wave shoutwave(double hz, char vowel, double seconds, Rng& rng)
{
    // A buzzing voice whose pitch rises into the shout and falls away.
    Wave voice(frames(seconds));
    double phase = 0;
    for (size_t i = 0; i < voice.size(); ++i) {
        const double t = double(i) / double(voice.size());
        // The pitch follows half a sine: a 200 Hz shout peaks near 236 Hz midway and returns to
        // 200. The random 1% on each sample roughens the voice.
        const double f = hz * (1 + 0.18 * std::sin(M_PI * t)) * (1 + 0.01 * rng.bipolar());
        phase += 2 * M_PI * f / RATE;
        voice[i] = static_cast<float>(harmonicsum(phase, f, 40));
    }
    Wave w = sungvowel(voice, vowel, 0.15);
    Wave breath = noise(rng, seconds);
    bandpass(breath, 1500, 2);
    // Breath is held at 8% of the voice's peak, measured after the vowel filter has changed it.
    mixin(w, breath, 0, 0.08 * peak(w) / std::max(peak(breath), 1e-6));
    fades(w, seconds * 0.12, seconds * 0.45);
    return w;
}

std::vector<EffectSignature> effectsignatures(Kit& kit)
{
    std::vector<EffectSignature> out;
    for (const EffectRow& e : effectrows(kit))
        out.push_back({e.id, e.kind, effectsignature(e.kind), e.hz, e.seconds, e.name});
    return out;
}

void writeeffects(Kit& kit)
{
    const std::vector<EffectRow> rows = effectrows(kit);
    for (const bool wet : {false, true}) {
        std::map<int, PatchSpec> patches;
        std::string notes;
        for (const EffectRow& e : rows) {
            // The seed depends only on the id and the wetness, 394 and 400 for effect 3, so adding
            // or moving rows leaves the other effects' draws alone.
            Rng rng(static_cast<uint32_t>(e.id * 131 + (wet ? 7 : 1)));
            // Patches are stored by id, so of two rows with the same id the later one stays.
            patches[e.id] = samplepatch(topcm(effectwave(e, wet, rng), e.level), 1, true, false, 10);
            // These two effects are described in the bank's summary text; the sounds are not
            // affected.
            if (e.id == 34 || e.id == 0) {
                char note[80];
                std::snprintf(note, sizeof note, "; #%d %s %s %.0f Hz", e.id, e.kind.c_str(),
                              effectsignature(e.kind).c_str(), e.hz);
                notes += note;
            }
        }
        putbank(kit, wet ? "audio/sfxs/game01.bnk" : "audio/sfxs/game00.bnk", EFFECT_ENTRIES, patches, notes);
    }

    // The players' shouts: two teams of voices, the second a fifth lower.
    std::vector<std::vector<std::string>> shouts = table(kit.text("audio/shouts.txt"));
    if (shouts.size() < SHOUT_ENTRIES)
        kit.fault("shouts.txt: the players bank needs 17 shouts");
    for (const int set : {0, 1}) {
        std::map<int, PatchSpec> patches;
        // Counts the accepted rows and does not read the number in the first word, so a refused
        // row moves the later shouts down by one.
        int id = 0;
        for (const auto& words : shouts) {
            if (words.size() != 5 || words[1].size() != 1) {
                kit.fault("shouts.txt: a row is not \"id vowel seconds hz name\": " + words[0]);
                continue;
            }
            // Two thirds of the frequency is a fifth down: 240 Hz becomes 160.
            const double hz = std::atof(words[3].c_str()) * (set ? 2.0 / 3.0 : 1.0);
            // The set is part of the seed, so the second team differs in its random draws as well
            // as its pitch.
            Rng rng(static_cast<uint32_t>(1000 + id * 17 + set));
            patches[id] = samplepatch(topcm(shoutwave(hz, words[1][0], std::atof(words[2].c_str()), rng), 0.8), 1,
                                      true, false, 5);
            ++id;
        }
        // The ids run from 0 without gaps, so the number of patches is also the size of the bank.
        putbank(kit, set ? "audio/sfxs/plrs01.bnk" : "audio/sfxs/plrs00.bnk", static_cast<int>(patches.size()), patches,
                "; shouts");
    }
}

}  // namespace soundkit
