// Stand-in: what the presentation asks of the front end (see pending.h):
// a fixed seed, empty titles, no link side,
// no head-to-head record, and plain boxes for the panels' frames and flags.
#include "lib/core/memory.h"
#include "lib/io/bigfile.h"
#include "lib/gfx/lines.h"
#include "present/palettes.h"
#include "match/pending.h"
#include "present/pending.h"
#include "shell/loader.h"


uint32_t getmatchseed()
{
    notepending("getmatchseed", 0);
    return 12345;
}

void dropsidecursor(int32_t)
{
}

const char* getcompetitiontitle()
{
    return "";
}

const char* getcompetitionsubtitle()
{
    return "";
}

PRESENT_STANDIN(initpractice)
PRESENT_STANDIN(donepractice)
PRESENT_STANDIN(applysidecursors)
PRESENT_STANDIN(restorematchsound)

void feshowcontrol(void*, const char* id, int shown)
{
    notepending(id, shown);
}

int getlocalside()
{
    return 0;
}

// No head-to-head file is read yet: no record, so no team sheet is shown.
const HeadToHead* getheadtohead()
{
    static const HeadToHead none = {-1, {0, 0, 0}};
    return &none;
}

namespace {
uint32_t panelcolour(uint8_t r, uint8_t g, uint8_t b)
{
    const uint8_t c[3] = {r, g, b};
    return uint32_t(nearestentrycolour(c, PALTYPE_RGB));
}
}

void drawheadedbox(int32_t x, int32_t y, int32_t width, int32_t height, int32_t header)
{
    fillrect(x, y, width, height, panelcolour(24, 40, 72));
    if (header > 0)
        fillrect(x, y, width, header, panelcolour(56, 88, 150));
    drawbox(x, y, x + width - 1, y + height - 1, panelcolour(220, 220, 230));
}

void drawboxedges(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const uint32_t c = panelcolour(220, 220, 230);
    plotline(x, y, x, y + height - 1, c);
    plotline(x + width - 1, y, x + width - 1, y + height - 1, c);
}

void drawteamflag(int team, int32_t x, int32_t y)
{
    fillrect(x, y, 32, 20, panelcolour(team ? 200 : 230, team ? 40 : 230, team ? 40 : 230));
    drawbox(x, y, x + 31, y + 19, panelcolour(0, 0, 0));
}
