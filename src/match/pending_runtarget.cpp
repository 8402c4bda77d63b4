// Stand-in: support runs and run targets (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"

void aisupporttarget(PlayerContext* player, PlayerContext* leftopp, PlayerContext* rightopp, int32_t distance,
                     PitchVector* point)
{
    (void)leftopp;
    (void)rightopp;
    *point = {player->mover.x, 0, player->mover.z};
    notepending("aisupporttarget", distance);
}
