// Stand-in: the spots, the figures' shadow mode and the ball (see pending.h).
// Nothing is built or drawn.
#include "match/pending.h"
#include "present/pending.h"

PRESENT_STANDIN(setshadowlightmode)
PRESENT_STANDIN(setupspots)
PRESENT_STANDIN(remapspottexture)
PRESENT_STANDIN(drawspots)
PRESENT_STANDIN(setballfiles)
PRESENT_STANDIN(initmarkerarrows)
PRESENT_STANDIN(initballshapes)
PRESENT_STANDIN(initballtextures)
PRESENT_STANDIN(initmarkertextures)
PRESENT_STANDIN(freeballshapes)
PRESENT_STANDIN(freemarkerarrows)

int32_t getshadowlightmode()
{
    notepending("getshadowlightmode", 0);
    return 0;
}
