// Stand-in: outfield actions and the loose-ball chase, state group 7 (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"
#include "match/teamblock.h"

int aiactionstate(PlayerContext* player)
{
    notepending("aiactionstate", player->state);
    return pendinghandback(player);
}

int findpath(PlayerContext* player, PitchVector* target, PlayerContext** blocker, PitchVector* detour)
{
    (void)target;
    (void)detour;
    *blocker = nullptr;
    notepending("findpath", player->index);
    return 0;   // nothing in the way
}

int32_t aicontrolreach(const PlayerContext* player)
{
    static constexpr int32_t REACH[3] = {85, 66, 47};
    const int32_t level = player->team ? player->team->levels[1] : 0;
    return REACH[level < 0 ? 0 : level > 2 ? 2 : level];
}

