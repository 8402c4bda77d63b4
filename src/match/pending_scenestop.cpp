// Stand-in: the scene state's in-match stop flag word (see pending.h).
#include "match/pending.h"

int32_t pendingscenestop = 0;

int32_t aiscenestopflags()
{
    return pendingscenestop;
}
