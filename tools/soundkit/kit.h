// The sound data kit: generators of our own effects, crowd, music, anthems,
// chants and speech, written into an install tree through the game's own
// writers, with a manifest of what was written and a report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lib/sound/bankwrite.h"
#include "soundkit/synth.h"

namespace soundkit {

// One file written: its name relative to the install tree, its size and
// CRC-16, and what it holds ("26 patches, 14.2 s; #34 whistle pitch 2900 Hz").
struct KitFile {
    std::string name;
    uint32_t size = 0;
    uint16_t crc = 0;
    std::string what;
};

// A team of the database as the sound data needs it: its id, the number of
// its name pack and anthem bank, its name, and its players' name-sample ids.
struct KitPlayer {
    int id, namesample;
    std::string name;
};
struct KitTeam {
    int id, namepack;
    std::string name;
    std::vector<KitPlayer> players;
};

struct Kit {
    std::string source;   // the source tree (data/ below it)
    std::string game;     // the install tree
    std::vector<KitFile> files;
    std::vector<std::string> report;   // things the player would miss
    bool failed = false;               // a kit fault: the build fails
    // Speech: the espeak-ng library to load (a name that cannot be loaded
    // leaves every phrase silent), and a folder caching what it said.
    std::string espeak = "libespeak-ng.so.1";
    std::string speechcache;
    std::string speechversion;         // filled by the speech step

    // Writes bytes under the install tree; a file over `limit` bytes (0: no
    // limit) is a kit fault.
    bool put(const std::string& name, const std::vector<uint8_t>& bytes, const std::string& what, size_t limit = 0);
    void fault(const std::string& message);
    // A source file under data/, whole; empty with a fault when unreadable.
    std::string text(const std::string& name);
    // The database's teams, read once from the install tree's common/.
    const std::vector<KitTeam>& teams();

private:
    bool teamsread = false;
    std::vector<KitTeam> teamlist;
};

// A source table: lines split into whitespace-separated words; '#' starts a
// comment; a word in double quotes keeps its spaces.
std::vector<std::vector<std::string>> table(const std::string& text);

// A one-region patch of 16-bit samples (mono or interleaved stereo) at
// 22050 Hz: ADPCM or PCM, looped over the whole sample when asked.
PatchSpec samplepatch(const std::vector<int16_t>& samples, int channels, bool adpcm, bool looped = false,
                      int priority = 0);
// The duration of a patch's first sample part in seconds.
double patchseconds(const PatchSpec& patch);

// Every step below, in order.
void writeall(Kit& kit);
// A sequence from events at ticks (each without its delta byte), sorted by
// tick, then by `order`; waits longer than a delta byte go on in controller
// events the sequencer ignores; the end event closes it.
struct TimedEvent {
    int tick, order;
    std::vector<uint8_t> event;
};
std::vector<uint8_t> timedsequence(std::vector<TimedEvent> timeline);
// `count` hand claps spread over the first `spread` seconds.
synth::Wave claps(synth::Rng& rng, double seconds, int count, double spread);

// The steps, each adding its files to the kit.
void writeeffects(Kit& kit);
void writecrowd(Kit& kit);
void writemusic(Kit& kit);
// Need the database in the install tree.
void writeanthemsandchants(Kit& kit);
void writespeech(Kit& kit);
// The commentary's tuning tables, into common/.
void writetuning(Kit& kit);

// What a test listens for in an effect: the kind's signature word ("pitch",
// "thump", "ring", "band", "voice") at a frequency.
struct EffectSignature {
    int id;
    std::string kind, signature;
    double hz, seconds;
    std::string name;
};
std::string effectsignature(const std::string& kind);
std::vector<EffectSignature> effectsignatures(Kit& kit);
// A shouted vowel ('a', 'e', 'i', 'o', 'u') at a voice pitch.
synth::Wave shoutwave(double hz, char vowel, double seconds, synth::Rng& rng);

// The level every kit sound is scaled to: headroom for the mixer's sums.
constexpr double LEVEL = 0.89;

}  // namespace soundkit
