// Stand-in: ball contact tests (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"

int pendingtakeball = 0;

int aitakeball(PlayerContext* player, int32_t mode)
{
    (void)mode;
    notepending("aitakeball", player->index);
    return pendingtakeball;
}
