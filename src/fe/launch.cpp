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
    setdefaultmatchsetup(type, uint32_t(minutes), 0);
    matchstate.teamsetup[0] = *first;
    matchstate.teamsetup[1] = *second;
    return 1;
}
