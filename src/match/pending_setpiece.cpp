// Stand-in: the taker barred from the next touch (see pending.h).
#include "match/pending.h"
#include "match/matchsnapshot.h"

PlayerContext* pendingbarredplayer = nullptr;
MATCH_SNAPSHOT_STATE(pendingbarredplayer);

PlayerContext* aibarredplayer()
{
    return pendingbarredplayer;
}
