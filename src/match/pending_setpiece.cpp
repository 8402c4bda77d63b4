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

void aiplacerestartball(int32_t kind)
{
    // Every spot is the penalty spot at the positive end until the restarts
    // arrive: the only caller today is the shoot-out's period start.
    aiball.restartspot = matchstate.pitch.penaltyspots[1];
    notepending("aiplacerestartball", kind);
}
