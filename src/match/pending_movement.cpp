// Stand-in: player movement decisions (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"

// Moves nobody: moveplayer notes only its steer argument and returns null, while the other two
// note the player's index and therefore need a player that is not null.
PlayerContext* moveplayer(PlayerContext* player, int autospeed, MoverRecord* mover, int autoface, int steer)
{
    (void)autospeed;
    (void)mover;
    (void)autoface;
    notepending("moveplayer", steer);
    (void)player;
    return nullptr;
}

void keepclearofball(PlayerContext* player)
{
    notepending("keepclearofball", player->index);
}

void setmoveparams(PlayerContext* player)
{
    notepending("setmoveparams", player->index);
}
