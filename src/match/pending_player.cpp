// Stand-in: the players' reset for a new play (see pending.h).
#include "match/pending.h"

void airesetplayers()
{
    notepending("airesetplayers", 0);
}
