// Stand-in: the figures' shared pages (see pending.h). Nothing is built or drawn.
#include "match/pending.h"
#include "present/pending.h"

int figuressharepages()
{
    return 0;
}

