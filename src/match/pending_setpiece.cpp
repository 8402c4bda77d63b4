// Stand-in: set-piece roles, state group 4, and the taker barred from the next touch (see pending.h).
#include "match/pending.h"
#include "match/matchstate.h"
#include "match/playerctx.h"

PlayerContext* pendingbarredplayer = nullptr;

int aisetpiecestate(PlayerContext* player)
{
    notepending("aisetpiecestate", player->state);
    return pendingholdstill(player);
}

PlayerContext* aibarredplayer()
{
    return pendingbarredplayer;
}
