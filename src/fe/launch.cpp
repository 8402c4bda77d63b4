/*
 * Fills the match's set-up with two team records, taken either from the sides a competition
 * prepared or straight from the database. Both ways look up their teams before the first write to
 * matchstate, so a failed lookup returns 0 ahead of any change here.
 */
#include "fe/launch.h"

#include <cstdio>

#include "db/competition.h"
#include "match/matchstate.h"
#include "runner/matchsim.h"

int takepreparedmatch(int32_t type, int32_t minutes)
{
    const MatchTeamSetup* first = tourgetsetup(0);
    const MatchTeamSetup* second = tourgetsetup(1);
    if (!first || !first->team) {
        std::fprintf(stderr, "launch: the match's teams were not prepared\n");
        return 0;
    }
    if (!second || !second->team)
        second = first;
    // The teams are stored after the defaults, so they win over anything the defaults write there.
    setdefaultmatchsetup(type, uint32_t(minutes), 0);
    matchstate.teamsetup[0] = *first;
    matchstate.teamsetup[1] = *second;
    return 1;
}

int fillmatchsetup(int32_t type, int32_t minutes, int firstteam, int secondteam)
{
    const int teams[2] = {firstteam, secondteam};
    MatchTeamSetup chosen[2];
    for (int side = 0; side < 2; side++) {
        const MatchTeamSetup* setup = tourfillsetup(side, teams[side]);
        if (!setup) {
            std::fprintf(stderr, "launch: team %d is not in the database\n", teams[side]);
            return 0;
        }
        // Kept aside until the second side is found too.
        chosen[side] = *setup;
    }
    setdefaultmatchsetup(type, uint32_t(minutes), 0);
    matchstate.teamsetup[0] = chosen[0];
    matchstate.teamsetup[1] = chosen[1];
    return 1;
}
