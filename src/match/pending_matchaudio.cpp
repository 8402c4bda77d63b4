// Stand-in: the match audio the loop drives (see pending.h): silent.
#include "match/pending.h"

void audupdatematch()
{
    notepending("audupdatematch", 0);
}

void togglematchsound()
{
    notepending("togglematchsound", 0);
}

void cmtsayreplay()
{
    notepending("cmtsayreplay", 0);
}
