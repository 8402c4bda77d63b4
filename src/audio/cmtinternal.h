// What the commentary engine's files share among themselves: the hook
// tables, the named blocks of the match, the tuning tables and the resets
// each file runs for the core. Not for use outside src/audio/cmt*.cpp.
#pragma once
#include <cstdint>

#include "audio/commentary.h"

struct MatchState;

struct CmtHookTables {
    CmtFreeHook freeblock;
    CmtReserveHook reserve;
    CmtLoadHook load;
    CmtVersionHook version;
    CmtSayNameHook saynamenow;
    CmtUnusedHook unused;
    CmtVariantsHook variants;
    CmtSayEventHook sayevent;
    CmtAddPhraseHook addphrase;
    CmtPlaySentenceHook playsentence;
    CmtSfxHook playsfx;
    CmtPanSfxHook playpansfx;
    CmtReactionHook reaction;
    CmtVolumeHook ambience;
    CmtVolumeHook level;
    CmtChantHook startchant;
    CmtVolumeHook fadechants;
    CmtAnthemHook anthem;
    CmtPlainHook fadeanthem;
    CmtVolumeHook cheer;
    CmtSfxHook playsfxboost;
};
const CmtHookTables& cmthooks();

// Per-row speaking record, in the "event tbl" block.
struct PhraseRowState {
    uint32_t lastsaid;
    uint16_t timessaid;
    uint8_t cursor;
    uint8_t spare[5];
};
static_assert(sizeof(PhraseRowState) == 12);

struct CmtCandidate {
    uint16_t row;
    uint16_t followup;
    PlayerContext* player;
};

constexpr int CMT_CANDIDATES = 20;
constexpr int CMT_SFXCLASSES = 53;
constexpr int CMT_REACTIONS = 16;
constexpr int CMT_TEAMPLAYERS = 20;

// The blocks reserved through base hook 1 while a match is open; null when
// not reserved.
struct CmtBlocks {
    uint32_t* sfxtimes;          // "sfx tbl"
    uint32_t* crowdtimes;        // "crowd tbl"
    void* timerlist;             // "timer list"
    void* freelist;              // "free list"
    PhraseRowState* rows;        // "event tbl"
    CmtCandidate* candidates;    // "event list"
    uint8_t* order;              // "event ndx"
    uint8_t* variantorder;       // "sample tbl"
    uint32_t* nametimes;         // "player": [team * 20 + squad index]
    int32_t variantcount;        // the largest variant count, 0..255
};
CmtBlocks& cmtblocks();

// The match clock and the units of the last update.
uint32_t cmtnow();
uint32_t cmtunits();
// The game's 32-bit generator (the library's, seeded with the game's own):
// the gate, the candidates and the crowd draw from it. What the commentary
// draws depends on how its speech keeps time, so it stays off the game's
// 16-bit generator, whose draws the front end makes in a fixed order (a
// match day's weather and strictness).
uint32_t cmtgamerandom();
// min + random % (max - min + 1) over a pair of signed words; a pair whose
// maximum lies below its minimum counts as min..min.
int32_t cmtdrawwindow(int32_t min, int32_t max);

// Readers of the tuning tables in use.
int32_t cmtphrase32(uint32_t offset);
int32_t cmtsound32(uint32_t offset);
int32_t cmtsound16(uint32_t offset);
uint32_t cmtsound8(uint32_t offset);
// draw (o) of the sound table: the pair of words at offset o.
int32_t cmtsounddraw(uint32_t offset);
// A row's attribute bytes: repeat class, urgency, chance.
uint32_t cmtrowrepeat(int32_t row);
uint32_t cmtrowurgency(int32_t row);
uint32_t cmtrowchance(int32_t row);
int32_t cmtspeechlanguage();
// Band lookup over the phrase table's band groups (kind 0 and 1 signed, 2
// unsigned).
int32_t cmtband(int kind, int group, int32_t value);
// The spacing windows of a pitch zone.
int32_t cmtnamewindowdraw(int32_t zone);
int32_t cmtphrasewindowdraw(int32_t zone);
int32_t cmtphrasewindowmin(int32_t zone);

// Built-in tables back in use (at program start and by tests).
void cmtresettables();
// Loads the two tuning files over the built-in tables: 0 when a file that
// exists is refused.
int cmtloadtables();

// Shuffles the variant order and draws the row cursors (reseeding); only
// the shuffle (period reset).
void cmtshufflevariants();
void cmtrandomcursors();

// Resets the files run for the core.
void cmtphrasesmatchreset();    // speech state and row states
void cmtphrasesperiodreset();
void cmtobservematchreset();
void cmtobserveperiodreset();
void cmtobserveinitsim();
void cmtobserveopen();
void cmtobserveupdate();
void cmtremarksupdate();
void cmtcrowdmatchreset();
void cmtcrowdperiodreset();
void cmtcrowdupdate();
void cmtplaymatchreset();
void cmtplayperiodreset();
void cmtplayupdate();

// Speech state shared between the rows and the remarks.
uint32_t cmtlastcommenttime();
uint32_t cmtlastnametime();
void cmtsetlastnametime(uint32_t t);
int32_t cmtlastsaidrow();
void cmtsethold(int on);
int32_t cmtfollowupkind();
void cmtsetfollowupkind(int32_t kind);

// Player helpers over the match state.
int cmtteamof(const PlayerContext* p);          // 0, 1, -1 for none
int cmtsideof(const PlayerContext* p);          // the end he defends
int cmtsquadindex(const PlayerContext* p);      // 0..19
int cmtnameid(const PlayerContext* p);          // -1 without a player
int cmtiskeeper(const PlayerContext* p);
int cmtinattackinghalf(const PlayerContext* p);
int cmtinattackingthird(const PlayerContext* p);
int cmtinownthird(const PlayerContext* p);
int cmtinpenaltyarea(const PlayerContext* p);
uint32_t cmtloosetime();
void cmtcountsave(PlayerContext* keeper);
uint32_t cmtsaves(int team);
uint32_t cmtcountfoul(int team);
uint32_t cmtfouls(int team);
// The marks of the players of a free kick's wall.
void cmtclearmarks();
void cmtsetmark(const PlayerContext* p, int on);
int cmtismarked(const PlayerContext* p);
int cmtisshootout();
int cmtplayrunning();
uint32_t cmtdisplayclock();
PlayerContext* cmtfirstplayer(int team);
// Rating of one action (kinds 0..4) for a player.
void cmtrate(int32_t kind, PlayerContext* player);
void cmtschedulescoreremark();
void cmtholdchants(int32_t team);
void cmtsetkeeperholdstage(int32_t stage);
int32_t cmtspeedband();
PlayerContext* cmtlastpossessor();
void cmtclearrunmarker();
void cmtgoalmouth(PlayerContext* player);
void cmtclearplayflags(int all);
void cmtclearwoodwork();
uint32_t cmtplayflagone();
int32_t cmtendofplaycode();
void cmtfollowupupdate();
void cmtstartchantoffset(int32_t offset);
