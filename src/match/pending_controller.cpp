// Stand-in: Controllers and the set-piece aim (see pending.h).
#include "match/pending.h"

void aiinitcontrollers()
{
    notepending("aiinitcontrollers", 0);
}

void aiupdatecomputerflag(int team)
{
    notepending("aiupdatecomputerflag", static_cast<int32_t>(team));
}

void aicontrollerinput()
{
    notepending("aicontrollerinput", 0);
}

void aiupdateaimcursor()
{
    notepending("aiupdateaimcursor", 0);
}
