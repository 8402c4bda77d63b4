// Stand-in: whether the match is played at a venue (see pending.h).
#include "match/pending.h"

int pendingatvenue = 0;

int matchatvenue()
{
    return pendingatvenue;
}
