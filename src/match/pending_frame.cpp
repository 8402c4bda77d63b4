// Stand-in: the overlays' switches, the view size option and the match values
// the overlays read that the engine does not keep yet (see pending.h).
#include "match/pending.h"
#include "match/matchsnapshot.h"

namespace {
int32_t viewsize = 10;
MATCH_SNAPSHOT_STATE(viewsize);
}

int32_t getviewsize()
{
    return viewsize;
}

void setviewsize(int32_t size)
{
    viewsize = size;
}

void flipoverlayswitch(int32_t which)
{
    notepending("flipoverlayswitch", which);
}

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
