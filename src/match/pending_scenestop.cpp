// Stand-in: the scene state's in-match stop flag word (see pending.h).
#include "match/pending.h"
#include "match/matchsnapshot.h"

int32_t pendingscenestop = 0;
MATCH_SNAPSHOT_STATE(pendingscenestop);

int32_t aiscenestopflags()
{
    return pendingscenestop;
}
