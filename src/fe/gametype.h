// The kind of match being prepared, which the front end, the competition
// set-up and the match all read: the game type global (its variable is
// declared with the shell's view of it, shell/placeholders.h), its values
// and the ranges readers rely on.
#pragma once
#include "shell/placeholders.h"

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
