// Stand-in: player animation control (see pending.h).
#include "match/pending.h"

void aiinitanimations(const void* animdata, const void* animindex, uint32_t animcount)
{
    (void)animdata;
    (void)animindex;
    notepending("aiinitanimations", static_cast<int32_t>(animcount));
}

void closeanimations()
{
    notepending("closeanimations", 0);
}
