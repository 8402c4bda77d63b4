// Stand-in: the match values the overlays read that the engine does not keep
// yet (see pending.h).
#include "match/pending.h"

int32_t aigetcountdown()
{
    return 9999;
}

uint8_t aidisplaystate()
{
    return 0;
}

int32_t aimatchphase()
{
    return 0;
}

int airestartextraflag()
{
    return 0;
}

int32_t aiteamsetting(int, int* shown)
{
    if (shown)
        *shown = 0;
    return 3;
}
