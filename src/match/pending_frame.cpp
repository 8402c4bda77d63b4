// Stand-in: the overlays' switches and the view size option (see pending.h).
// Nothing is drawn.
#include "match/pending.h"

namespace {
int32_t viewsize = 10;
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

void toggleradarmode()
{
    notepending("toggleradarmode", 0);
}
