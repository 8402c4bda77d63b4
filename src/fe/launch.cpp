#include "fe/launch.h"

#include <cstdio>

#include "db/competition.h"
#include "runner/matchsim.h"
#include "match/matchstate.h"

int fillmatchsetup(int32_t gametype, int32_t halflength, int firstteam, int secondteam)
{
    const int teams[2] = {firstteam, secondteam};
    MatchTeamSetup chosen[2];
    for (int side = 0; side < 2; side++) {
        const MatchTeamSetup* setup = tourfillsetup(side, teams[side]);
        if (!setup) {
            std::fprintf(stderr, "launch: team %d is not in the database\n", teams[side]);
            return 0;
        }
        chosen[side] = *setup;
    }
    setdefaultmatchsetup(gametype, uint32_t(halflength), 0);
    matchstate.teamsetup[0] = chosen[0];
    matchstate.teamsetup[1] = chosen[1];
    return 1;
}
