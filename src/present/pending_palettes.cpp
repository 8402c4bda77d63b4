// Stand-in: shape palettes and the palette builder (see pending.h). The game
// palette is kept and set as it is; the builder makes a grey ramp.
#include <cstring>

#include "match/pending.h"
#include "present/pending.h"
#include "lib/gfx/palette.h"
#include "present/display.h"

namespace {
uint8_t gamepalette[768];
}

const uint8_t* getpalette24()
{
    return gamepalette;
}

void setandapplypalette(int first, int count, const uint8_t* rgb, int type)
{
    notepending("setandapplypalette", type);
    if (first < 0 || count <= 0 || first + count > 256)
        return;
    std::memcpy(gamepalette + first * 3, rgb + first * 3, size_t(count) * 3);
    setpalette(first, count, rgb + first * 3);
}

void blackpalette()
{
    notepending("blackpalette", 0);
    if (!use3dcard) {
        const uint8_t black[768] = {};
        setpalette(0, 256, black);
    }
}

void finishpalette(uint8_t* palette, int colours)
{
    notepending("finishpalette", colours);
    for (int i = 0; i < 256; i++)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = uint8_t(i);
}

PRESENT_STANDIN(initpalettebuilder)
