// Stand-in: the players' reset at each play, and the placeholder of the state
// handlers whose Parts are not built yet (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"

void airesetplayers()
{
    notepending("airesetplayers", 0);
}

int pendingholdstill(PlayerContext* player)
{
    const PitchVector here = {player->mover.x, 0, player->mover.z};
    settarget(&player->mover, &here);
    // He stands where he is, turned to nothing: the referee's restart does
    // not wait on him.
    player->flags &= ~PFLAG_TURNLOCK;
    return 0;
}

int pendinghandback(PlayerContext* player)
{
    // Not on entry: whoever set the state (a restart's set-up) sees it set.
    if (player->statetime <= 0)
        return pendingholdstill(player);
    setdefaultstate(player);
    return 0;
}
