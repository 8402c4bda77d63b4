// Stand-in: off-the-ball positioning and falls, state groups 0 and 1 (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"

int aifreestate(PlayerContext* player)
{
    notepending("aifreestate", player->state);
    return pendingholdstill(player);
}

int aiplayerposition(PlayerContext* player)
{
    notepending("aiplayerposition", player->state);
    return pendingholdstill(player);
}

int aifallstate(PlayerContext* player)
{
    notepending("aifallstate", player->state);
    return pendinghandback(player);
}

// Nobody is counted walking back to his place.
int32_t aiplayerswalkingback(int team)
{
    (void)team;
    return 0;
}
