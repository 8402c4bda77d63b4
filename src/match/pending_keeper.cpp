// Stand-in: the goalkeeper: his states (group 5) and his per-update (see pending.h).
#include "match/pending.h"
#include "match/matchstate.h"
#include "match/playerctx.h"

int aikeeperstate(PlayerContext* player)
{
    notepending("aikeeperstate", player->state);
    // His default state keeps him at his place; the others are not built.
    if (player->state == STATE_KEEPERDEFAULT)
        return pendingholdstill(player);
    return pendinghandback(player);
}

void updatekeeper(PlayerContext* keeper)
{
    matchstate.currentplayer = keeper;
    notepending("updatekeeper", keeper->index);
    if (keeper->handler)
        keeper->handler(keeper);
}

void keeperlost(PlayerContext* keeper)
{
    notepending("keeperlost", keeper->index);
}

void keeperbodycheck(PlayerContext* keeper)
{
    notepending("keeperbodycheck", keeper->index);
}

void keeperresetposition(PlayerContext* keeper)
{
    notepending("keeperresetposition", keeper->index);
}

void keeperrecover(PlayerContext* keeper)
{
    notepending("keeperrecover", keeper->index);
    aisetballholder(keeper, 0);
}
