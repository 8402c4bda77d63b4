// Stand-in: outfield actions and the loose-ball chase, state group 7 (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"

int aiactionstate(PlayerContext* player)
{
    notepending("aiactionstate", player->state);
    return pendingholdstill(player);
}
