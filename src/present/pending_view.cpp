// Stand-in: what the frame asks of the view that the view does not offer yet
// (see pending.h): the software view's dirty zones and the front end's
// player preview. Nothing is drawn.
#include "match/pending.h"
#include "present/pending.h"

PRESENT_STANDIN(clearviewzones)
PRESENT_STANDIN(addborderzones)

void drawfeplayerview(LayoutObject*)
{
    notepending("drawfeplayerview", 0);
}
