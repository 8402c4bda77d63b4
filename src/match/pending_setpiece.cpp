// Stand-in: the taker barred from the next touch (see pending.h).
#include "match/pending.h"

PlayerContext* pendingbarredplayer = nullptr;

PlayerContext* aibarredplayer()
{
    return pendingbarredplayer;
}
