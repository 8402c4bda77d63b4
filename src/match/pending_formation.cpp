// Stand-in: kick tables and control moves (see pending.h).
#include "match/pending.h"

void aiinitcontrolanims()
{
    notepending("aiinitcontrolanims", 0);
}
