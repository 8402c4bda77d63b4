// The kind of match being prepared, which the front end, the competition
// set-up and the match all read: the game type global, its values and the
// ranges readers rely on.
#pragma once
#include <cstdint>

// The kind of the next match, as the match engine numbers them
// (match/matchstate.h: GAMETYPE_DEMO, 11, is the attract mode's demo match).
using GameType = int32_t;
extern GameType gametype;

enum : GameType {
    GAMETYPE_NONE = -1,            // the global bar left every mode
    GAMETYPE_FRIENDLYMATCH = 0,
    GAMETYPE_TOURNAMENT = 2,       // 2..8: a tournament runs
    GAMETYPE_TOURNAMENTLAST = 8,
    GAMETYPE_CLASSICMATCH = 9,
    GAMETYPE_PRACTICEMATCH = 10,
    GAMETYPE_DEMOMATCH = 11,
    GAMETYPE_SHOOTOUTONLY = 12,
};

inline bool istournamentgame(GameType type)
{
    return type >= GAMETYPE_TOURNAMENT && type <= GAMETYPE_TOURNAMENTLAST;
}
