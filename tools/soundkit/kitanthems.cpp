// Anthems and chants: the shared anthem tune ("ANTHEM.QZM") and each team's
// instruments ("ANTH%04d.BNK"), by data/audio/anthems.txt; the 113 chant
// packs of the chant table, sung by the crowd on our chant texts, by
// data/audio/chants.txt.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "audio/packwrite.h"
#include "lib/sound/sequencewrite.h"
#include "soundkit/kit.h"

namespace soundkit {

using namespace synth;

namespace {

// Turns two text tables into a shared anthem sequence, a bank of four instruments for each name
// pack, and a pack of sung audio for each chant file. The anthem's words become notes, then timed
// events; its instruments are computed wave by wave and kept for reuse between banks. The tune's
// program numbers and the order of the patches in a bank have to agree: melody, harmony, bass,
// drum. A chant is split into beats, sung by a simulated crowd, cut to length, halved in rate and
// packed. Random sounds start from fixed seeds, and files go out through the kit, which also
// collects the faults.
constexpr size_t ANTHEM_BUFFER = 217056;
constexpr size_t CHANT_BUFFER = 53360;
// Sequence time: at tempo 76 a beat is 100 * 60 / 76 = 78.9 ticks.
constexpr int TICKS_A_SECOND = 100;

// Looped instruments are made at 220.5 Hz, whose period is exactly 100
// frames, so that any whole number of periods loops without a seam; the
// root key is A below middle C, tuned 4 cents up.
constexpr double LOOPHZ = 220.5;
constexpr int PERIOD = static_cast<int>(RATE / LOOPHZ);
// Guards the cast above: at 220 Hz the period would be 100.2, cut to 100, and 100 * 220 is not
// 22050, so the build stops.
static_assert(PERIOD * LOOPHZ == RATE, "a looped instrument's period is a whole number of frames");
// 220.5 Hz lies 1200 * log2(220.5 / 220) = 3.9 cents above the A, hence 4. Both values depend on
// LOOPHZ and have to change with it.
constexpr int LOOPROOT = 57, LOOPTUNE = 4;

// The strengths of a timbre's harmonics, or empty for a timbre of its own.
std::vector<double> spectrum(const std::string& timbre)
{
    std::vector<double> a;
    // Harmonic k ends up at index k - 1. The 24th of 220.5 Hz is 5292 Hz, below half the sample
    // rate.
    for (int k = 1; k <= 24; ++k) {
        double v = 0;
        if (timbre == "brass")
            v = k <= 16 ? std::pow(k, -0.8) : 0;
        else if (timbre == "strings" || timbre == "choir")
            v = 1.0 / k;
        else if (timbre == "reed")
            v = k <= 15 ? (k % 2 ? 1.0 / k : 0.05 / k) : 0;
        else if (timbre == "organ")
            v = k == 1 ? 1 : k == 2 ? 0.7 : k == 3 ? 0.5 : k == 4 ? 0.4 : k == 6 ? 0.25 : k == 8 ? 0.2 : 0;
        else if (timbre == "lowstrings")
            v = k <= 12 ? 1.0 / k : 0;
        else if (timbre == "tuba")
            v = k <= 8 ? std::pow(k, -1.2) : 0;
        else
            return {};
        // Zeros are stored too, since a harmonic is known by its place alone.
        a.push_back(v);
    }
    return a;
}

// A held instrument: its attack, then 20 periods that loop while the note
// is held; the envelope rises in 40 ms and dies away 250 ms after release.
PatchSpec heldinstrument(const std::string& timbre, double level)
{
    const std::vector<double> a = spectrum(timbre);
    // The loop covers 44 periods, frames 11000 to 15399. The 110 periods before it last about half
    // a second, longer than either attack, so the level is steady by the time the loop begins.
    const size_t loopstart = 110 * PERIOD, loopend = loopstart + 44 * PERIOD;
    Wave w(loopend);
    const double attack = timbre == "strings" || timbre == "choir" || timbre == "lowstrings" ? 0.12 : 0.04;
    for (size_t n = 0; n < w.size(); ++n) {
        double s = 0;
        // Counting the phase in periods makes frame n + PERIOD equal to frame n once the attack is
        // over. The offset growing with k * k keeps the harmonics from all peaking together, which
        // leaves a lower crest for the same loudness.
        for (size_t k = 0; k < a.size(); ++k)
            s += a[k] * std::sin(2 * M_PI * double(k + 1) * double(n) / PERIOD + 0.7 * double(k * k));
        w[n] = static_cast<float>(s * std::min(1.0, double(n) / RATE / attack));
    }
    // The filters settle long before the loop: its ends meet.
    if (timbre == "choir")
        w = sungvowel(w, 'a', 0.1);
    // Asked for without a loop, because samplepatch would loop the whole sample, attack included;
    // the loop points are set by hand below.
    PatchSpec p = samplepatch(topcm(w, level), 1, false);
    PatchRegion& r = p.regions[0];
    r.loopstart = static_cast<int32_t>(loopstart);
    r.loopend = static_cast<int32_t>(loopend - 1);   // the loop's last frame
    r.quality = 100;
    // Tag 9 holds the number of envelope segments, so its 3 has to match the length of the list
    // that follows.
    r.tags.insert(r.tags.end(), {{7, LOOPROOT}, {16, LOOPTUNE}, {28, 0}, {9, 3}, {8, 2}});
    // Times are in hundredths of a second: 4 is the rise of 40 ms and 25 the release of 250 ms,
    // while -1 holds the level until the note is let go.
    r.envelope = {{4, 127}, {-1, 127}, {25, 0}};
    return p;
}

// Makes a struck sound that plays through once, so unlike a held instrument it gets no loop, root
// key or envelope and can be stored as ADPCM. A timbre other than "timpani" gives the snare roll.
PatchSpec druminstrument(const std::string& timbre, double level, Rng& rng)
{
    Wave w;
    if (timbre == "timpani") {
        w = sweep(105, 96, 1.4);
        envelope(w, 0.003, 1.4);
        // A short burst of dull noise at the very start gives the tone the knock of the stroke.
        Wave skin = noise(rng, 0.1);
        lowpass(skin, 600);
        envelope(skin, 0.001, 0.1);
        mixin(w, skin, 0, 0.3);
    } else {
        // A snare roll: strokes 45 ms apart, swelling.
        w = silence(1.0);
        // The last stroke starts at 19 * 0.045 = 0.855 s and lasts 0.08 s, so the roll fits the
        // second of silence made for it. The gain climbs from 0.4 to 0.97.
        for (int i = 0; i < 20; ++i) {
            Wave stroke = noise(rng, 0.08);
            bandpass(stroke, 2200, 0.8);
            envelope(stroke, 0.001, 0.07);
            mixin(w, stroke, frames(i * 0.045), 0.4 + 0.03 * i);
        }
    }
    PatchSpec p = samplepatch(topcm(w, level), 1, true);
    p.regions[0].quality = 100;
    return p;
}

// Tick and length are in sequence ticks. The channel is or-ed into the low four bits of a status
// byte, so it has to stay below 16; note and velocity go out as one byte each.
struct Note {
    int tick, length, channel, note, velocity;
};

// Notes as a sequence: each channel's program first, then the notes in time
// (a note is released where it ends), waits longer than a delta byte carried
// by events the sequencer ignores.
std::vector<uint8_t> sequenceof(std::vector<Note> notes, const std::map<int, int>& programs)
{
    std::vector<TimedEvent> timeline;
    // Settles ties within a tick. Each note takes two numbers, and taking 100000 off the release's
    // puts it ahead of every start as long as the counter stays below that, which is good for
    // nearly 50000 notes.
    int order = 0;
    // With the lowest numbers at tick 0, the programs are set before the first notes sound.
    for (const auto& [channel, program] : programs)
        timeline.push_back({0, order++, {uint8_t(0xC0 | channel), uint8_t(program)}});
    for (const Note& n : notes) {
        // Releases come before a note that starts at the same tick.
        timeline.push_back({n.tick + n.length, order++ - 100000, {uint8_t(0x80 | n.channel), uint8_t(n.note), 0}});
        timeline.push_back({n.tick, order++, {uint8_t(0x90 | n.channel), uint8_t(n.note), uint8_t(n.velocity)}});
    }
    return timedsequence(std::move(timeline));
}

// "NOTE/BEATS" words; a note of "r" rests.
std::vector<std::pair<int, double>> notesof(const std::vector<std::string>& words, Kit& kit, bool chords)
{
    // A pair is a note and its beats. The note -1 is a rest, and a minor chord on root r is kept
    // as -2 - r, so "57m/4" gives -59 and 4, and -2 - (-59) brings back 57.
    std::vector<std::pair<int, double>> out;
    // Word 0 is the line's keyword.
    for (size_t i = 1; i < words.size(); ++i) {
        const size_t slash = words[i].find('/');
        if (slash == std::string::npos) {
            kit.fault("anthems.txt: not NOTE/BEATS: " + words[i]);
            continue;
        }
        int note = words[i][0] == 'r' ? -1 : std::atoi(words[i].c_str());
        if (chords && words[i][slash - 1] == 'm')
            note = -2 - note;   // minor
        out.push_back({note, std::atof(words[i].c_str() + slash + 1)});
    }
    return out;
}

// Reads the tune and its timbres, writes the one sequence, then a bank for each name pack. Faults
// in the table that leave no playable tune end it before anything is written.
void writeanthems(Kit& kit)
{
    double tempo = 76;
    // Several melody or chords lines run on into one list, whereas a second timbres line for a
    // part replaces the first.
    std::vector<std::pair<int, double>> melody, chords;
    std::map<std::string, std::vector<std::string>> timbres;
    for (const auto& w : table(kit.text("audio/anthems.txt"))) {
        if (w[0] == "tempo" && w.size() == 2)
            tempo = std::atof(w[1].c_str());
        else if (w[0] == "melody")
            for (const auto& n : notesof(w, kit, false))
                melody.push_back(n);
        else if (w[0] == "chords")
            for (const auto& n : notesof(w, kit, true))
                chords.push_back(n);
        else if (w[0] == "timbres" && w.size() >= 3)
            timbres[w[1]].assign(w.begin() + 2, w.end());
        else
            kit.fault("anthems.txt: a line not understood: " + w[0]);
    }
    // Looking up a missing part creates an empty list, so this catches it too. The lists must not
    // be empty, as their sizes are divisors when a bank picks its timbres.
    for (const char* part : {"melody", "harmony", "bass", "drum"})
        if (timbres[part].empty()) {
            kit.fault(std::string("anthems.txt: no timbres for the ") + part);
            return;
        }
    if (tempo < 30 || tempo > 200 || melody.empty()) {
        kit.fault("anthems.txt: no tune");
        return;
    }
    const double beat = TICKS_A_SECOND * 60 / tempo;
    // Channels: 0 melody, 1..3 the chord, 4 bass, 5 drum (programs 0..3).
    std::vector<Note> notes;
    // The position is summed in beats and turned into ticks for each note afresh, so rounding does
    // not pile up over the tune.
    double at = 0;
    for (const auto& [note, beats] : melody) {
        // A rest only moves the position on. Notes stop two ticks, 20 ms, early, so a repeated
        // note is heard as struck again: one beat at tempo 76 sounds for 76 ticks of 78.
        if (note >= 0)
            notes.push_back({int(at * beat), int(beats * beat) - 2, 0, note, 110});
        at += beats;
    }
    // The melody alone sets the length that the drums and the report go by.
    const double length = at;
    at = 0;
    for (const auto& [root, beats] : chords) {
        const bool minor = root <= -2;
        const int r = minor ? -2 - root : root;
        const int third = minor ? 3 : 4;
        // The triad lies an octave above the written root: 57 minor gives 69, 72 and 76, 57 major
        // 69, 73 and 76.
        const int chord[3] = {r + 12, r + 12 + third, r + 19};
        for (int k = 0; k < 3; ++k)
            notes.push_back({int(at * beat), int(beats * beat) - 2, 1 + k, chord[k], 90});
        // The bass splits the chord's time in two, first the root an octave down, then the fifth
        // above it: 45 and 52 for a root of 57.
        notes.push_back({int(at * beat), int(beats * beat / 2) - 2, 4, r - 12, 100});
        notes.push_back({int((at + beats / 2) * beat), int(beats * beat / 2) - 2, 4, r - 12 + 7, 90});
        at += beats;
    }
    // A drum at the start of every other bar and a roll into the last one.
    for (double b = 0; b < length; b += 8)
        notes.push_back({int(b * beat), int(beat), 5, 60, 100});
    // In a tune of 16 beats the strokes above fall on beats 0 and 8, and this louder one on beat
    // 12.
    notes.push_back({int((length - 4) * beat), int(beat), 5, 60, 120});
    // The three chord channels share program 1. The programs follow the order in which the parts
    // are put into a bank below, so a change to one needs the other.
    const std::vector<uint8_t> tune = sequenceof(notes, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 3}});
    char what[64];
    std::snprintf(what, sizeof what, "%zu notes, %.1f s", notes.size(), length * 60 / tempo);
    kit.put("audio/anth/ANTHEM.QZM", tune, what);

    // The banks: the loudest moment (melody, three chord notes, bass and
    // drum at once) stays within full scale.
    const double levels[4] = {0.30, 0.14, 0.20, 0.10};
    // Keyed by part and timbre together, since the same timbre is made at a different level for
    // each part. A std::map leaves its elements in place when it grows, so the pointers collected
    // for a bank stay valid.
    std::map<std::string, PatchSpec> made;
    auto instrument = [&](int part, const std::string& timbre) -> const PatchSpec& {
        const std::string key = std::to_string(part) + timbre;
        auto it = made.find(key);
        if (it == made.end()) {
            Rng rng(static_cast<uint32_t>(7000 + part));
            it = made.emplace(key, part == 3 ? druminstrument(timbre, levels[3], rng)
                                             : heldinstrument(timbre, levels[part]))
                     .first;
        }
        return it->second;
    };
    std::map<int, bool> written;
    for (const KitTeam& team : kit.teams()) {
        // Teams may share a name pack; the first one met writes the bank and lends its name to the
        // report.
        if (written[team.namepack])
            continue;
        written[team.namepack] = true;
        // The team's number picks each part's timbre, so neighbours differ.
        const int n = team.namepack;
        const char* parts[4] = {"melody", "harmony", "bass", "drum"};
        std::vector<const PatchSpec*> entries;
        std::string names;
        for (int part = 0; part < 4; ++part) {
            const auto& choice = timbres[parts[part]];
            // Dividing by the part's place makes the parts change at different paces. With four
            // timbres each, number 7 gives 7, 3, 2 and 1, so choices 3, 3, 2 and 1.
            const std::string& timbre = choice[size_t(n / (part + 1)) % choice.size()];
            entries.push_back(&instrument(part, timbre));
            names += (part ? " " : "") + timbre;
        }
        char name[32];
        std::snprintf(name, sizeof name, "audio/anth/ANTH%04d.BNK", std::clamp(n, 0, 9999));
        kit.put(name, writebank(entries, 4), team.name + ": " + names, ANTHEM_BUFFER);
    }
}

// ---- chants ------------------------------------------------------------------

// The chant table's file names, in its order.
std::vector<std::string> chantfiles()
{
    // Pairs of a team id and how many files it has: {18, 2} stands for C0001800.PBK and
    // C0001801.PBK. They come to 74 names.
    static const int teams[][2] = {{18, 2},  {26, 2},  {29, 1},  {31, 1},  {33, 1},  {35, 1},  {36, 1},  {37, 1},
                                   {38, 1},  {41, 1},  {47, 6},  {49, 1},  {52, 2},  {53, 1},  {54, 1},  {56, 1},
                                   {59, 3},  {60, 1},  {61, 1},  {62, 1},  {63, 1},  {64, 1},  {65, 1},  {67, 1},
                                   {69, 7},  {71, 2},  {72, 1},  {86, 5},  {206, 3}, {213, 1}, {215, 2}, {704, 2},
                                   {760, 1}, {815, 2}, {862, 1}, {863, 2}, {866, 1}, {867, 1}, {870, 1}, {871, 1},
                                   {872, 2}, {873, 1}, {874, 1}, {875, 2}, {876, 1}};
    std::vector<std::string> names;
    char name[32];
    for (const auto& [team, count] : teams)
        for (int i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "C0%04d%02d.PBK", team, i);
            names.push_back(name);
        }
    for (int i = 0; i <= 40; ++i) {
        // These two numbers have no file. The 39 names left and the teams' 74 make the 113 that
        // writechants checks for.
        if (i == 5 || i == 38)
            continue;
        std::snprintf(name, sizeof name, "CGENER%02d.PBK", i);
        names.push_back(name);
    }
    return names;
}

// A name split at its vowels: "Jorostria" sings "jo-ro-stri-a".
std::vector<std::string> syllables(const std::string& word)
{
    auto vowel = [](char c) { return std::string("aeiouyAEIOUY").find(c) != std::string::npos; };
    std::vector<std::string> out;
    std::string current;
    for (size_t i = 0; i < word.size(); ++i) {
        current += word[i];
        // A syllable ends at the last of a run of vowels, so neighbouring vowels stay together:
        // "Jorostria" is cut into "Jo", "ro" and "stria".
        const bool endsvowel = vowel(word[i]) && (i + 1 >= word.size() || !vowel(word[i + 1]));
        if (endsvowel && i + 1 < word.size()) {
            out.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) {
        // Closing consonants cannot be sung alone and join the syllable before: "Madrid" gives
        // "Ma" and "drid". A word with no vowel at all, such as "FC", stays one syllable.
        if (!out.empty() && std::none_of(current.begin(), current.end(), vowel))
            out.back() += current;
        else
            out.push_back(current);
    }
    return out;
}

// The vowel a syllable is sung on.
char vowelof(const std::string& syllable)
{
    for (char c : syllable) {
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::string("aeiou").find(l) != std::string::npos)
            return l;
        if (l == 'y')
            return 'i';
    }
    // Reached by a syllable without a vowel, the empty one included.
    return 'a';
}

// A crowd sings a chant: each syllable a beat on the tune's next degree.
Wave singchant(const std::string& text, const std::string& team, const std::vector<int>& tune, double beat,
               Rng& rng)
{
    // One entry a beat: a syllable to sing, "x" for claps or "." for silence.
    std::vector<std::string> beats;
    for (const auto& words : table(text))
        for (const std::string& word : words) {
            if (word == "{team}") {
                for (const std::string& s : syllables(team))
                    beats.push_back(s);
                continue;
            }
            size_t from = 0;
            while (from <= word.size()) {
                // The last piece has no dash after it and ends with the word. "come-on" gives two
                // beats; a dash at the very end adds an empty one, sung on "a".
                const size_t dash = std::min(word.find('-', from), word.size());
                beats.push_back(word.substr(from, dash - from));
                from = dash + 1;
            }
        }
    const int major[] = {0, 2, 4, 5, 7, 9, 11};
    Wave w = silence(0);
    // Moves on only when a syllable is sung, so rests and claps do not use up notes of the tune.
    size_t step = 0;
    for (size_t b = 0; b < beats.size(); ++b) {
        const double at = double(b) * beat;
        if (beats[b] == ".")
            continue;
        if (beats[b] == "x") {
            mixin(w, claps(rng, beat, 16, 0.03), frames(at), 1.6);
            continue;
        }
        int degree = tune[step++ % tune.size()];
        // A "." in a tune is stored as -1 and is sung on the key note.
        if (degree < 0)
            degree = 0;
        // Degree 4 is 7 semitones up, 329.6 Hz. Degrees wrap within one octave, so 7 is the key
        // note at 220 Hz again, not the one above.
        const double hz = 220 * std::pow(2.0, major[degree % 7] / 12.0);
        // Twenty voices, none quite on time or in tune.
        Wave sung = silence(beat);
        for (int v = 0; v < 20; ++v) {
            const double late = 0.03 * rng.uniform();
            // Taking the delay off the length lets late voices stop with the others, at nine
            // tenths of the beat.
            const double length = beat * 0.9 - late;
            std::vector<float> voice(frames(length));
            // Every third voice, 7 of the 20, sings an octave lower.
            const double f = hz * (1 + 0.02 * rng.bipolar()) * (v % 3 == 0 ? 0.5 : 1);
            double phase = rng.uniform();
            // A sawtooth from -1 to 1, rich in harmonics for the vowel filter to shape. The random
            // starting phase keeps the voices from lining up.
            for (float& s : voice) {
                phase += f / RATE;
                phase -= std::floor(phase);
                s = static_cast<float>(2 * phase - 1);
            }
            fades(voice, 0.02, length * 0.3);
            mixin(sung, voice, frames(late), 0.5 + 0.5 * rng.uniform());
        }
        // The vowel is put on the sum of the voices, one filtering for all twenty.
        mixin(w, sungvowel(sung, vowelof(beats[b])), frames(at), 1.0);
    }
    // The stand around the singers.
    Wave hubbub = noise(rng, double(w.size()) / RATE);
    bandpass(hubbub, 700, 0.6);
    // The background peaks at 12 percent of the singing; the floor of 1e-6 avoids dividing by zero
    // when there is no noise.
    mixin(w, hubbub, 0, 0.12 * peak(w) / std::max(peak(hubbub), 1e-6));
    fades(w, 0.05, 0.4);
    return w;
}

// Reads tunes and texts, then makes the files in the table's order, choosing text, tune and team
// name for each from its file name and its place in the list.
void writechants(Kit& kit)
{
    double tempo = 150;
    std::vector<std::vector<int>> tunes;
    std::vector<std::string> teamtexts, generic;
    for (const auto& w : table(kit.text("audio/chants.txt"))) {
        if (w[0] == "tempo" && w.size() == 2)
            tempo = std::atof(w[1].c_str());
        else if (w[0] == "tune" && w.size() >= 2) {
            std::vector<int> t;
            for (size_t i = 1; i < w.size(); ++i)
                t.push_back(w[i] == "." ? -1 : std::atoi(w[i].c_str()));
            tunes.push_back(t);
        } else if (w[0] == "team" && w.size() == 2)
            teamtexts.push_back(w[1]);
        else if (w[0] == "generic" && w.size() == 2)
            generic.push_back(w[1]);
        else
            kit.fault("chants.txt: a line not understood: " + w[0]);
    }
    // The list sizes are divisors below, so none may be empty. The tempo limits keep a beat
    // between 0.25 and 1 second, long enough for a voice's delay.
    if (tunes.empty() || teamtexts.empty() || generic.empty() || tempo < 60 || tempo > 240) {
        kit.fault("chants.txt: the chants need a tempo, tunes, team and generic texts");
        return;
    }
    std::map<int, std::string> names;
    for (const KitTeam& t : kit.teams())
        names[t.id] = t.name;
    // Picks the tune and seeds the voices, so adding a name to the middle of the table changes the
    // sound of those after it.
    int index = 0;
    for (const std::string& file : chantfiles()) {
        const bool isgeneric = file.find("GENER") != std::string::npos;
        const int team = isgeneric ? -1 : std::atoi(file.substr(2, 4).c_str());
        // The two digits before ".PBK", for both kinds of name: C0001801.PBK is team 18, number 1.
        const int number = std::atoi(file.substr(file.size() - 6, 2).c_str());
        std::string text = isgeneric ? generic[size_t(number) % generic.size()]
                                     : teamtexts[size_t(team + number) % teamtexts.size()];
        // Stands in for "{team}" in generic chants and for teams the database does not have.
        std::string name = "come on you";
        if (!isgeneric && names.count(team))
            name = names[team];
        Rng rng(static_cast<uint32_t>(9000 + index));
        // Sung twice over, as a stand does.
        Wave sung = singchant(text + " " + text, name, tunes[size_t(index) % tunes.size()], 60 / tempo, rng);
        // Eight seconds at most: the chant buffer holds that at 11025 Hz.
        sung.resize(std::min(sung.size(), frames(8.0)));
        // Done after the cut, so a chant stopped in the middle of a syllable fades out instead of
        // clicking.
        fades(sung, 0, 0.3);
        PatchSpec p = samplepatch(topcm(halfrate(sung), 0.8), 1, true, false, 5);
        // samplepatch takes its samples to be at 22050 Hz; without this the halved wave would play
        // twice as fast and an octave too high.
        p.regions[0].rate = RATE / 2;
        p.regions[0].quality = 100;
        SoundPackSpec entry;
        entry.name = file.substr(0, file.size() - 4);
        entry.patch = writepatch(p);
        char what[96];
        std::snprintf(what, sizeof what, "%s, %.1f s at 11025 Hz", isgeneric ? "generic" : name.c_str(),
                      double(p.regions[0].count) / (RATE / 2));
        kit.put("audio/chnt/" + file, writesoundpack(0, {entry}), what, CHANT_BUFFER);
        ++index;
    }
    if (index != 113)
        kit.fault("the chant table does not hold 113 files");
}

}  // namespace

// The two steps stand apart: if the anthems' table makes writeanthems return early, the chants are
// still made.
void writeanthemsandchants(Kit& kit)
{
    writeanthems(kit);
    writechants(kit);
}

}  // namespace soundkit
