// Stand-in: what the frame asks of the view that the view does not offer yet
// (see pending.h): the zoom, the software view's dirty zones, the front-end
// background mode. Nothing is drawn.
#include "match/pending.h"
#include "present/pending.h"

void setviewzoom(int32_t zoom)
{
    notepending("setviewzoom", zoom);
}

int getfebackgroundmode()
{
    return 0;
}

PRESENT_STANDIN(clearviewzones)
PRESENT_STANDIN(addborderzones)
