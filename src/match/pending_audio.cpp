// Stand-in: the commentary's engine hooks (see pending.h).
#include "match/fixmath.h"
#include "match/pending.h"

void cmtinitsim()
{
    // The commentary's match set-up makes one draw of the match generator;
    // making it here keeps every later draw where the finished game has it.
    notepending("cmtinitsim", static_cast<int32_t>(airandom()));
}

void cmtresetplay()
{
    notepending("cmtresetplay", 0);
}

void cmtupdate()
{
    notepending("cmtupdate", 0);
}
