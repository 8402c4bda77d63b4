// The headless match runner: a whole match without drawing or sound, from
// the set-up a match on screen makes (the data kit of the install tree, two
// teams of the sample database, the venue's points and boards) through every
// part of the period table, with a hash of the simulation after every step,
// per-part counters and a watchdog. The command-line tool, the tests, the
// soak and the benchmark all call it in-process.
//
// The memory arena must be up (initmemory) before a run.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "match/matchloop.h"
#include "runner/matchsimcheck.h"

constexpr int MATCHSIM_SLOTS = 8;            // controller slots the script feeds
constexpr uint32_t MATCHSIM_STOPMARGIN = 600;   // seconds a part may overrun its length
constexpr uint32_t MATCHSIM_ATTEMPTSTEPS = 18000;   // steps a practice attempt may take
constexpr uint32_t MATCHSIM_DRILLATTEMPTS = 8;     // attempts after which a drill stops

enum : int { MATCHSIM_DONE = 0, MATCHSIM_BADINPUT = 1, MATCHSIM_WATCHDOG = 2 };

// Makes a data-kit file ("gen4tbls.viv", "anim.mo", "aiseqs.tbi") the install
// tree lacks; false when it cannot.
using MatchKitMaker = bool (*)(const char* name, std::vector<uint8_t>& out);

// The match set-up's words a match of the given kind plays with when no
// front end chose them: the demo match's options (bookings, offside and
// injuries, three substitutions, the middle strictness). The teams' set-up
// records are the caller's.
void setdefaultmatchsetup(int32_t gametype, uint32_t halflength, uint32_t pitchsize);

struct MatchSimController {
    int32_t controller = 0;     // 0..19
    int32_t team = 0;
    int32_t layout = 0;         // button layout 0..8
    uint32_t options = 0;       // option bits 0..5
};

// The match state's rule words a front end sets (option flags, strictness,
// substitutions, draw rule, squad review, handicap option and mode,
// control mode, speed, pitch condition, set-up flag, side kind), in the
// order --rules lists them.
constexpr int MATCHSIM_RULEWORDS = 12;
void getmatchrulewords(uint32_t words[MATCHSIM_RULEWORDS]);
void putmatchrulewords(const uint32_t words[MATCHSIM_RULEWORDS]);

struct MatchSimOptions {
    uint32_t seed = 0;
    int32_t gametype = 0;
    uint32_t halflength = 1;        // minutes
    int32_t pitchsize = 2;          // 0..5
    int32_t venue = 4;              // 0..13
    // The weather 0..5 the match was shown in: kept for the record, the
    // simulation does not read it; -1 none given.
    int32_t weather = -1;
    // The rule words in place of the demo match's (setdefaultmatchsetup).
    bool rulesgiven = false;
    uint32_t rules[MATCHSIM_RULEWORDS] = {};
    // The computer sides' skill level 0..2; -1: the database's own.
    int32_t level = -1;
    // Database team ids; -1: the demo list's entries seed and seed + 1 (mod 40).
    int32_t teamids[2] = {-1, -1};
    // The install tree: common/ holds the database, the data kit and the
    // scene scripts.
    std::string installdir = "build/game";
    // Makes the kit's files the install tree lacks; none: a missing one is
    // refused like any other.
    MatchKitMaker makekit = nullptr;
    // Controller words, `scriptslots` a step, step by step; past its end
    // (or without one) every word is 0. Controller n reads slot n.
    const uint32_t* script = nullptr;
    uint32_t scriptsteps = 0;
    int32_t scriptslots = 0;
    // Controllers attached at the match start, each to the free player of
    // its team nearest the ball.
    std::vector<MatchSimController> controllers;
    // Steps a part may take before the watchdog stops the match; 0: the
    // watchdog's own budget (30 steps a second of the period plus 600 s).
    uint32_t partbudget = 0;
    // 1: each part runs through the match loop on a manual clock, with the
    // in-match screens' stand-in ending it, instead of stepping the engine
    // directly.
    int throughloop = 0;
    // With throughloop, the loop's calls and frame calls in place of the
    // manual clock's (a step each frame) and of nothing drawn: a linked run
    // gives the real link and timer and a frame that waits for the next tick.
    const MatchLoopCalls* loopcalls = nullptr;
    const MatchFrameCalls* framecalls = nullptr;
    // With throughloop, called with `watchdata` as each part's loop is about
    // to start (linked machines meet at a barrier there).
    void (*partstart)(void* data) = nullptr;
    // The controllers' input in place of the script (a linked run reads the
    // link's frames); none: the script.
    uint32_t (*input)(int32_t controller) = nullptr;
    // Per-step trace lines ("step N hash H rnd R restart K", "event N ID").
    std::FILE* trace = nullptr;
    // Keeps the hash after every step in the result.
    int keephashes = 0;
    // Called after every step of the match with `watchdata` (a test's eye
    // on the pitch); none: nothing.
    void (*watchstep)(void* data) = nullptr;
    void* watchdata = nullptr;
    // The commentary engine runs with recording hooks and writes each of
    // its calls here (time, row, variant, name, effect); none: the null
    // services. The match plays the same either way.
    std::FILE* commentary = nullptr;
    // Where --commentary asked it to be written.
    std::string commentarypath;
    // 1: the match's invariants are checked after every step and what
    // broke is listed in the result (matchsimcheck.h).
    int checkinvariants = 0;
    // 1: the data kit is loaded into memory class 0, as the game holds it,
    // so that the arena's use counts it; a kit the arena cannot hold is
    // refused.
    int arenakit = 0;
};

// The counters of one part, per team where a pair (the README says what
// each counts).
struct MatchSimPart {
    int32_t part = 0;
    uint32_t kind = 0;
    uint32_t steps = 0;
    uint32_t score[2] = {};       // at the part's end
    uint32_t shotson[2] = {}, shotsoff[2] = {};   // shots on target (saved or scored), shots wide
    uint32_t passes[2] = {};      // a kick the kicker's team-mate took next
    uint32_t challenges[2] = {};  // challenges (states 256..260) at an opponent's ball
    uint32_t tackles[2] = {};     // ... that won the ball for the team without a foul
    uint32_t fouls[2] = {};       // fouls the referee gave against the team
    uint32_t cards[2] = {}, corners[2] = {};
    uint32_t freekicks[2] = {};   // free kicks awarded to the team (after fouls and offsides)
    uint32_t saves[2] = {};       // shots on target the team's keeper stopped
    uint32_t subs[2] = {}, offsides[2] = {};   // offsides: given against the team
    uint32_t possession[2] = {};  // percent of the ticks in play a team had the ball
    uint32_t cornersout[2] = {};  // the team's corners that left the pitch untouched
    uint32_t cornergoals[2] = {}; // goals the team scored within 3 s of its corner
    uint32_t longeststop = 0;     // steps out of play before play went on, the opening not counted
    uint32_t longestloose = 0;    // steps in play with nobody holding the ball
};

struct MatchSimResult {
    int status = MATCHSIM_DONE;
    std::string message;          // for stderr: what was wrong, or what the watchdog saw
    std::vector<MatchSimPart> parts;
    uint32_t score[2] = {};
    uint32_t steps = 0;
    uint64_t hash = 0;
    std::vector<uint64_t> hashes; // with keephashes
    std::vector<MatchSimFailure> failures;   // with checkinvariants
    int32_t teamids[2] = {};
    // What the match asked of the data kit and did not find: animation
    // numbers started without a motion of their own (each start counted),
    // and scene codes requested with no script to play.
    std::map<int32_t, uint32_t> missinganims, missingscenes;
};

int runmatchsim(const MatchSimOptions& options, MatchSimResult* result);

// The runner's frame calls (fades and transitions done at once, no camera)
// with the frame given: a step through the manual clock, or a linked run's.
MatchFrameCalls matchsimframecalls(void (*drawframe)());

// The commentary engine a run with `commentary` records with: the audio's,
// which registers it when it is linked into the program (the runner itself
// stands below the audio). Without one such a run is refused.
struct MatchServices;
struct MatchSimCommentary {
    const MatchServices* services;   // the match's calls into the engine
    void (*cmtstartrecording)(std::FILE* out, const char* tuningdir);
    void (*cmtstoprecording)();
    void (*cmtresetengine)();
    int (*cmtopenmatch)();
    void (*cmtresetmatch)();
    void (*cmtsayintro)();
    void (*cmtsaystage)();
    void (*cmtclosematch)();
};
void setmatchsimcommentary(const MatchSimCommentary* engine);

// The same run a step at a time. beginmatchsim reads the files and starts
// the match (null, with the result's status and message, when it cannot);
// each stepmatchsim plays one step of the engine, starting and ending the
// parts on the way, and returns 0 once the match is over or stopped, with
// the result filled in; endmatchsim closes the match and gives the status.
// The options and the result must outlive the run.
//
// Two runs may be open at once and stepped by turns when the engine's state
// is swapped with them (matchsnapshot.h): each keeps its own watch, hash and
// counters. Only one of them may record commentary (the database stays open
// for it) or check invariants; runs are ended once none is stepped again
// (closing the match lets go of the loaded data kit), the last begun first.
struct MatchSimRun;
MatchSimRun* beginmatchsim(const MatchSimOptions& options, MatchSimResult* result);
int stepmatchsim(MatchSimRun* run);
int endmatchsim(MatchSimRun* run);

// "part P kind K steps S score H-A shots H-A ... longeststop N longestloose N"
std::string matchsimpartline(const MatchSimPart& part);
// "score H-A steps N hash XXXXXXXXXXXXXXXX"
std::string matchsimlastline(const MatchSimResult& result);
// "step N hash H rnd R restart K" of the match as it stands after step N.
std::string matchsimstepline(uint32_t steps, uint64_t hash);
// "event N ID": an event raised during step N.
std::string matchsimeventline(uint32_t step, int id);
// The runner's command line that plays the match the engine holds set up
// now (game type, half length, pitch, rule words, team ids from the match
// state) with the seed, venue and weather given: "matchsim --seed N ...".
std::string matchsimargsline(uint32_t seed, int32_t venue, int32_t weather);

// The command line: --seed N --type T --half M [--pitch P] [--venue V]
// [--weather W] [--rules W,W,...] [--teams A,B] [--level L] [--trace FILE]
// [--commentary FILE] [--game DIR]. 0 with a message naming the bad
// argument.
int parsematchsimargs(int argc, const char* const* argv, MatchSimOptions* options, std::string* tracepath,
                      std::string* error);

// FNV-1a 64 over the little-endian bytes of 32-bit words.
constexpr uint64_t MATCHSIM_HASHBASIS = 0xcbf29ce484222325ull;
constexpr uint64_t MATCHSIM_HASHPRIME = 0x100000001b3ull;
// One word, written out byte by byte: the fold is one chain of multiplies,
// so a loop's own counting and branching would only sit in its way.
inline uint64_t matchsimfold(uint64_t hash, uint32_t word)
{
    hash = (hash ^ (word & 0xFF)) * MATCHSIM_HASHPRIME;
    hash = (hash ^ ((word >> 8) & 0xFF)) * MATCHSIM_HASHPRIME;
    hash = (hash ^ ((word >> 16) & 0xFF)) * MATCHSIM_HASHPRIME;
    return (hash ^ (word >> 24)) * MATCHSIM_HASHPRIME;
}
// The same fold over `count` words, quicker than matchsimfold a word at a
// time (the runner folds 96 words after every step): on a little-endian
// host the hash's bytes are the words' bytes in memory, each loaded where
// it lies instead of shifted out of its word.
inline uint64_t matchsimfoldwords(uint64_t hash, const uint32_t* words, uint32_t count)
{
    if constexpr (std::endian::native != std::endian::little) {
        for (uint32_t i = 0; i < count; i++)
            hash = matchsimfold(hash, words[i]);
    } else {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(words);
        for (const unsigned char* end = b + 4 * size_t(count); b != end; b += 4) {
            hash = (hash ^ b[0]) * MATCHSIM_HASHPRIME;
            hash = (hash ^ b[1]) * MATCHSIM_HASHPRIME;
            hash = (hash ^ b[2]) * MATCHSIM_HASHPRIME;
            hash = (hash ^ b[3]) * MATCHSIM_HASHPRIME;
        }
    }
    return hash;
}
// The words of the match after a step (the random word, the ball, each
// player's place, state and facing, the restart, the score, the end flags)
// folded into the hash: what the runner keeps after every step, for a
// watcher of the same match played another way to fold alike.
uint64_t matchsimstepfold(uint64_t hash);
// The same words, in order, for a later fold; returns how many.
constexpr int MATCHSIM_STEPWORDS = 96;
int matchsimstepwords(uint32_t* words);
