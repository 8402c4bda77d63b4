// Stand-in: the spots, the figures' shadow mode and the set-piece aim (see
// pending.h).
// Nothing is built or drawn.
#include "match/pending.h"
#include "present/pending.h"

PRESENT_STANDIN(setshadowlightmode)
PRESENT_STANDIN(setupspots)
PRESENT_STANDIN(remapspottexture)
PRESENT_STANDIN(drawspots)

int32_t getshadowlightmode()
{
    notepending("getshadowlightmode", 0);
    return 0;
}

const SetPieceAim* getsetpieceaim()
{
    static const SetPieceAim none{};
    return &none;
}
