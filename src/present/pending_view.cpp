// Stand-in: what the frame asks of the view that the view does not offer yet
// (see pending.h): the software view's dirty zones, the front-end
// background's neighbours: the front end's team flags. Nothing is
// drawn.
#include "match/pending.h"
#include "present/pending.h"

PRESENT_STANDIN(clearviewzones)
PRESENT_STANDIN(addborderzones)
PRESENT_STANDIN(remapteamflags)

void drawfeplayerview(LayoutObject*)
{
    notepending("drawfeplayerview", 0);
}
