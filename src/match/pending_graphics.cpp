// Stand-in: the library's frame-rate counters and drawing window (see
// pending.h).
#include "match/pending.h"

void resetframerate()
{
    notepending("resetframerate", 0);
}

void nullwindow()
{
    notepending("nullwindow", 0);
}
