// Stand-in: line-up and ceremony states, group 3 (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"

int aiceremonystate(PlayerContext* player)
{
    notepending("aiceremonystate", player->state);
    return pendinghandback(player);
}
