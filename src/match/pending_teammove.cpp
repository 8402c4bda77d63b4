// Stand-in: team moves: their states (group 8) and their update (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"

int aiteammovestate(PlayerContext* player)
{
    notepending("aiteammovestate", player->state);
    return pendinghandback(player);
}

void aiupdateteammove(int team)
{
    notepending("aiupdateteammove", team);
}
