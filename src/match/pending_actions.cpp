// Stand-in: outfield actions and the loose-ball chase, state group 7 (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"

int aiactionstate(PlayerContext* player)
{
    notepending("aiactionstate", player->state);
    return pendingholdstill(player);
}

int findpath(PlayerContext* player, PitchVector* target, PlayerContext** blocker, PitchVector* detour)
{
    (void)target;
    (void)detour;
    *blocker = nullptr;
    notepending("findpath", player->index);
    return 0;   // nothing in the way
}
