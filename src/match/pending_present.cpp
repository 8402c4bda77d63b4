// Stand-in: whether the match is played at a venue (see pending.h).
#include "match/pending.h"
#include "match/matchsnapshot.h"

int pendingatvenue = 0;
MATCH_SNAPSHOT_STATE(pendingatvenue);

int matchatvenue()
{
    return pendingatvenue;
}
