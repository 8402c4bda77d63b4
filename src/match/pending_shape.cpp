// Stand-in: team shape (see pending.h).
#include "match/pending.h"

void aiupdateshape(int team)
{
    notepending("aiupdateshape", team);
}
