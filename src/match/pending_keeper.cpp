// Stand-in: what the commentary asks of the goalkeeper's states that they do
// not keep yet (see pending.h).
#include "match/pending.h"
#include "match/matchsnapshot.h"

int32_t pendingsavemove[2];
int32_t pendingsavetally[2];
MATCH_SNAPSHOT_STATE(pendingsavemove);
MATCH_SNAPSHOT_STATE(pendingsavetally);

int32_t aigetsavemove(int team)
{
    return pendingsavemove[team & 1];
}

int32_t aigetsavetally(int team)
{
    return pendingsavetally[team & 1];
}
