// Restarts: the kind of restart the match is waiting for, the spot it is
// taken from, and the set-up that puts every player into his place and role
// for it (taker, partner, goalkeeper, the defensive wall).
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;
struct MatchTeamBlock;

enum : int32_t {
    RESTART_THROWIN = 1,
    RESTART_CORNER = 2,
    RESTART_GOALKICK = 3,
    RESTART_PENALTY = 4,
    RESTART_FREEKICK = 5,
    RESTART_DEADBALL = 8,
    RESTART_BOOKING = 10,
    RESTART_OFFSIDE = 11,
    RESTART_LINEUP = 12,
    RESTART_GOAL = 13,
    RESTART_PERIODOVER = 14,
    RESTART_DRAWN = 15,
    RESTART_WON0 = 16,
    RESTART_WON1 = 17,
    RESTART_MISSEDKICK = 19,
};

// Designated takers: entries of the squad record's role list.
enum : int32_t { TAKER_CORNER0 = 0, TAKER_CORNER1 = 1, TAKER_FREEKICK = 2, TAKER_PENALTY = 3 };

// Set-piece states of the roles.
enum : int32_t {
    STATE_KICKOFFTAKER = 512,
    STATE_KICKOFFPARTNER = 513,
    STATE_THROWER = 514,
    STATE_CORNERTAKER = 515,
    STATE_FREEKICKTAKER = 516,
    STATE_PENALTYTAKER = 517,
    STATE_GOALKICKKEEPER = 521,
    STATE_SHOOTOUTKICKER = 522,
    STATE_LINEUP = 523,
    STATE_WALL = 525,
    STATE_KEEPERHOLDS = 641,
    STATE_KEEPERPENALTY = 643,
};

constexpr int32_t KEEP_NONE = -1;        // no state is kept by aisetteamstate
constexpr int32_t POSITION_NONE = 255;   // no position is kept
constexpr int32_t WALL_MAXDISTANCE = 1920;
constexpr int32_t WALL_DISTANCE = 560;
constexpr int32_t WALL_SPACING = 38;
constexpr int32_t THROWIN_OUTSIDE = 32;
constexpr int32_t SPOT_MARGIN = 80;

void aiclearrestart();
void aisetrestart(int32_t kind, int32_t team);
void aisetuppiece(int team);
void aiplacerestartball(int32_t kind);
void aisetteamstate(MatchTeamBlock* block, int32_t state, int32_t keepstate, int32_t keepposition);
void aisetteamstatefree(MatchTeamBlock* block, int32_t state, int32_t keepposition);
PlayerContext* aigetsetpiecetaker(int team, int32_t entry);
void aisetupwall(MatchTeamBlock* block);
void aiteamanimation(MatchTeamBlock* block, int32_t keeperanimation, int32_t animation);
void aiclearsetpiecemarks(MatchTeamBlock* block);
void aisetformationtargets(int team, int32_t formationkind);

int32_t aipreviousrestartkind();
// The player who took the last throw-in (none once a new throw-in is set).
PlayerContext* ailastthrower();
void aisetlastthrower(PlayerContext* player);
// A challenge state: 128..133 and 256..259.
bool aiischallengestate(int32_t state);
