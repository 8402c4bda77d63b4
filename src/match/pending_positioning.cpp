// Stand-in: the positioning's count of players still walking back to their
// places (see pending.h).
#include "match/pending.h"

// Nobody is counted walking back to his place.
int32_t aiplayerswalkingback(int team)
{
    (void)team;
    return 0;
}
