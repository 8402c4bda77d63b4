// Stand-in: Player contexts (see pending.h).
#include "match/pending.h"

void airesetplayers()
{
    notepending("airesetplayers", 0);
}
