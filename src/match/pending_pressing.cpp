// Stand-in: pressing and marking, state group 6 (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"

int aipressstate(PlayerContext* player)
{
    notepending("aipressstate", player->state);
    return pendinghandback(player);
}
