// Stand-in: squad places, support table and designated takers (see pending.h).
#include "match/pending.h"

void aisetupsquad(int team)
{
    notepending("aisetupsquad", team);
}

void aiapplytactic(int team)
{
    notepending("aiapplytactic", team);
}

void aireplaceteam(int team, int32_t mode)
{
    (void)mode;
    notepending("aireplaceteam", team);
}
