// Stand-in: ball-control moves and challenges, state group 2 (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"

int aiballmovestate(PlayerContext* player)
{
    notepending("aiballmovestate", player->state);
    return pendinghandback(player);
}

// No challenge move has a class yet.
int32_t aichallengemoveclass(PlayerContext* player)
{
    (void)player;
    return 0;
}

int aistartcontrolmove(PlayerContext* player, int32_t kind, int32_t argument)
{
    (void)argument;
    notepending("aistartcontrolmove", player ? player->index * 16 + kind : -1);
    return 0;
}
