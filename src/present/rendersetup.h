// The match render set-up: what is needed to draw a match, and the bump
// arena that its builders and the object loader fill blocks with.
#pragma once
#include <cstddef>
#include <cstdint>

// A named block handed out front to back. Never stored: the base is native.
struct BumpArena {
    uint8_t* base;
    int32_t used;
    int32_t capacity;
    int32_t spare;        // cleared at creation
};

// used 0, capacity set, base a new named block of capacity bytes (null when
// memory ran out).
void arenainit(int32_t capacity, BumpArena* arena, const char* name, uint32_t memflags);
// base + used; used grows by size. The caller sized the arena for all it takes.
void* arenaalloc(BumpArena* arena, int32_t size);
// Shrinks the block in place to the bytes used; capacity follows.
void arenashrink(BumpArena* arena);

// ---- the match render set-up ----------------------------------------------------------

// Everything the renderer knows of a match that does not come from the
// simulation frame by frame. A stored format: every saved replay holds the
// 2544 bytes as they are (little-endian), and showing the replay copies them
// back, so that it is drawn with the teams, kits and venue it was recorded in.
constexpr int TEAMRENDER_PLAYERS = 11;
constexpr int32_t MATCHRENDERSETUP_SIZE = 2544;
constexpr int32_t TEAMRENDER_SIZE = 1064;
constexpr int RENDER_SUBTITLE_SIZE = 100;
constexpr int RENDER_TITLE_SIZE = 256;

struct PlayerRenderEntry {
    uint32_t goalkeeper;         // 1 for the team's goalkeeper
    uint8_t info[58];            // the player's PlayerInfo
    uint8_t unwritten[2];
};
static_assert(sizeof(PlayerRenderEntry) == 64);

struct TeamRender {
    uint32_t startingplayers;    // of the team's set-up, at most 11
    uint32_t onpitch;            // the number of valid player entries
    uint8_t team[184];           // the first 184 bytes of the TeamInfo; team id at +50
    PlayerRenderEntry players[TEAMRENDER_PLAYERS];
    uint8_t squad[166];          // the SquadRecord
    uint8_t unwritten[2];
};
static_assert(sizeof(TeamRender) == TEAMRENDER_SIZE);

struct MatchRenderSetup {
    TeamRender teams[2];
    int32_t venue;               // 0..13
    int32_t lighting;            // 0..3
    int32_t venuethird;
    char subtitle[RENDER_SUBTITLE_SIZE];
    char title[RENDER_TITLE_SIZE];
    int32_t pitchlength, pitchwidth;
    int32_t penaltydepth, penaltywidth;
    int32_t goalareadepth, goalareawidth;
    int32_t goalmouthwidth;
    uint32_t goals[2];
    uint32_t elapsed;            // seconds in the current period
    int32_t eleven;              // 11
    int32_t restored;            // 1 after restorematchsetup
};
static_assert(sizeof(MatchRenderSetup) == MATCHRENDERSETUP_SIZE);
static_assert(offsetof(MatchRenderSetup, venue) == 2128);
static_assert(offsetof(MatchRenderSetup, subtitle) == 2140);
static_assert(offsetof(MatchRenderSetup, title) == 2240);
static_assert(offsetof(MatchRenderSetup, pitchlength) == 2496);
static_assert(offsetof(MatchRenderSetup, goals) == 2524);
static_assert(offsetof(MatchRenderSetup, restored) == 2540);
static_assert(offsetof(TeamRender, players) == 192);
static_assert(offsetof(TeamRender, squad) == 896);

// Fills the block from the match set-up, the match state and the venue.
void buildmatchsetup();
// buildmatchsetup, then the 2544 bytes into the buffer (the replay saver).
void storematchsetup(void* buffer);
// Copies 2544 bytes back, selects the stored venue and lighting and marks
// the block restored (the replay loader).
void restorematchsetup(const void* saved);
int32_t getmatchsetupsize();
int32_t getteamplayercount(int team);
// The team data (TeamInfo bytes) of a team.
const uint8_t* getteamrender(int team);
// The PlayerInfo bytes of player entry `index` of a team.
const uint8_t* getplayerrender(int team, int index);
const MatchRenderSetup* getmatchrendersetup();

// The byte of a player's database record that the render set-up overwrites
// with his look (goalkeeper or not, and team).
constexpr int PLAYERINFO_APPEARANCE = 10;
