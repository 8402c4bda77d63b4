// Stand-in: the match frame, its transitions, the view and the overlays (see
// pending.h). Nothing is drawn; a transition takes no time.
#include "match/matchstate.h"
#include "match/pending.h"

namespace {
int32_t viewsize = 10;
}

void drawmatchframe()
{
    notepending("drawmatchframe", 0);
}

void startfadein(int32_t kind, TransitionCallback callback)
{
    notepending("startfadein", kind);
    if (callback)
        callback();
}

void startdelayedfade(int32_t delay, int32_t kind)
{
    notepending("startdelayedfade", delay * 16 + kind);
}

void runtransition(int32_t kind, int32_t length)
{
    notepending("runtransition", kind);
    (void)length;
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

void resetballtrail()
{
    notepending("resetballtrail", 0);
}

uint32_t getmatchrandomword()
{
    return matchstate.lastrandom;
}
