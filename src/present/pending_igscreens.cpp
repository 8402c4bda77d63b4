// Stand-in: the in-match screens' presentation side, pop-ups and overlays
// (see pending.h). Nothing is shown but the in-match shape bank, which the
// overlays draw from.
#include "db/database.h"
#include "match/matchstate.h"
#include "match/pending.h"
#include "shell/fecalls.h"
#include "present/pending.h"
#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/io/loadfile.h"

int32_t igforcedscreen = 0;

void igpanelstransition(int32_t on)
{
    notepending("igpanelstransition", on);
}

PRESENT_STANDIN(clearigtexturewords)
PRESENT_STANDIN(prepareigmenufonts)
PRESENT_STANDIN(prepareigmenutextures)
// The stops' screens are the front end's: it opens and draws them.
void igupdatemenu()
{
    notepending("igupdatemenu", 0);
    frontendcalls().igshowstop();
}

void igdrawmenu()
{
    notepending("igdrawmenu", 0);
    frontendcalls().igdrawmenu();
}

int igpanelsanimating()
{
    return 0;
}
PRESENT_STANDIN(setoverlayshadow)

namespace {
void* ingamebank;
}

// The in-match shape bank is loaded with the scene and freed with the
// in-game front end; the overlays draw its pictures. The two teams' flags
// come and go with it until the in-match screens' start takes them.
void loadingameshapes()
{
    notepending("loadingameshapes", 0);
    if (ingamebank)
        return;
    const MatchTeamSetup* sides = matchstate.teamsetup;
    frontendcalls().loadteamflags(sides[0].team ? sides[0].team->id : 0, sides[1].team ? sides[1].team->id : 0);
    // A missing or damaged bank leaves the overlays without its pictures.
    ingamebank = loadfilequiet(".\\fe\\ingame\\ingame.fsh", 0);
    if (ingamebank && !checkshapebank(ingamebank, getmemsize(ingamebank))) {
        freemem(ingamebank);
        ingamebank = nullptr;
    }
    frontendcalls().openingamemenus();
}

void freeingamefe()
{
    notepending("freeingamefe", 0);
    frontendcalls().closeingamemenus();
    // The palette ramps of the menus' text go with them.
    frontendcalls().freefontpalettes();
    frontendcalls().freeteamflags();
    if (ingamebank)
        freemem(ingamebank);
    ingamebank = nullptr;
}

const void* iggetshapebank()
{
    return ingamebank;
}

// The in-match menus draw their pictures from the bank; the card's menu
// texture page is not built, so every mode blits.
void igdrawshape(const char* name, int32_t x, int32_t y, int32_t mode)
{
    const ShapeHeader* shape = ingamebank && name ? findshape(ingamebank, name) : nullptr;
    if (!shape)
        return;
    switch (mode) {
    case IGDRAW_OPAQUE:
        drawshape(shape, x, y);
        break;
    case IGDRAW_TRANSLATED:
        drawtranslatedshape(shape, x, y);
        break;
    default:
        drawtransshape(shape, x, y);
        break;
    }
}
