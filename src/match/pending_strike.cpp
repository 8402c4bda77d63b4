// Stand-in: strikes (see pending.h).
#include "match/pending.h"
#include "match/playerctx.h"

// Wipes a strike record before linking its player, because the wipe overwrites the link; strike
// events are merely reported.
void aiclearstrike(StrikeRecord* strike, PlayerContext* player)
{
    *strike = StrikeRecord{};
    strike->player = player;
}

void onstrikeevent(MotionChannel* channel)
{
    (void)channel;
    notepending("onstrikeevent", 0);
}
