// Stand-in: kick tables, goalkeeper tables and control moves (see pending.h).
#include "match/pending.h"

void measurekeepertables()
{
    notepending("measurekeepertables", 0);
}
