// The in-match menus' presentation side. The menus' own text pages and
// texture words are the front end's; what is left here is reported to the
// call trace and the in-match shape bank, which the overlays draw from.
#include "present/igmenudraw.h"
#include "db/database.h"
#include "match/matchstate.h"
#include "db/competition.h"
#include "match/calltrace.h"
#include "shell/fecalls.h"
#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/io/loadfile.h"
#include "lib/korven/korven.h"
#include "lib/gfx/wins.h"
#include "match/igstops.h"
#include "present/camera.h"
#include "present/display.h"
#include "present/igpanels.h"
#include "present/igtexmgr.h"

#include <cstdio>
#include <cstring>

int32_t igforcedscreen = 0;

void igpanelstransition(int32_t on)
{
    notepending("igpanelstransition", on);
}

void clearigtexturewords()
{
    notepending("clearigtexturewords", 0);
}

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
void setoverlayshadow()
{
    notepending("setoverlayshadow", 0);
}


namespace {
void* ingamebank;
// The card's page of the menus' pictures, -1 none; borrowed while it lives
// in the pop-up panels' texture.
int32_t menupage = -1;
bool menuborrowed;
bool refusalnoted;
constexpr int32_t MENUPAGE_SIZE = 256;

// A blit needs a window: on a card the menus draw with none selected, and
// the picture goes into the back buffer.
template <typename Blit>
void blitinwindow(Blit blit)
{
    if (getcurrentwindowrec()->base) {
        blit();
        return;
    }
    if (!use3dcard || selectbackwindow() != 1)
        return;
    blit();
    nullwindow();
}
}  // namespace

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
    igopenmenupage();
    frontendcalls().openingamemenus();
}

void freeingamefe()
{
    notepending("freeingamefe", 0);
    frontendcalls().closeingamemenus();
    igclosemenupage();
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

int32_t igopenmenupage()
{
    igclosemenupage();
    refusalnoted = false;
    if (!use3dcard)
        return -1;
    menupage = igtexcreatepage(MENUPAGE_SIZE, MENUPAGE_SIZE, DRIVERFORMAT_4444, 0, nullptr);
    if (menupage < 0 || !ingamebank)
        return menupage;
    for (uint32_t i = 0; i < getshapecount(ingamebank); i++) {
        uint32_t code = 0;
        getshapename(ingamebank, i, &code);
        char name[5] = {};
        std::memcpy(name, &code, 4);
        igtexadditem(menupage, getshapeentry(ingamebank, i), name);
    }
    return menupage;
}

void igclosemenupage()
{
    igtexfreeall();
    menupage = -1;
    menuborrowed = false;
}

int32_t igmenupage()
{
    return menupage;
}

void igprepmenutextures()
{
    if (!use3dcard)
        return;
    // The viewer runs the scene, whose textures fill the card: the menu
    // page lives in the pop-up panels' texture meanwhile, which the panels
    // compose again before they show.
    if (iggetmenustate() == IGMENU_RUNNING) {
        const uintptr_t panels = igpanelpage();
        if (menupage >= 0 && panels) {
            igtexupload(menupage, panels);
            menuborrowed = true;
        }
        return;
    }
    preparematchfonts();
    if (menuborrowed)
        igtexforgetuploads();
    menuborrowed = false;
    igtexuploadall();
    if (menupage >= 0 && !igtexuploaded(menupage) && !refusalnoted) {
        std::fprintf(stderr, "igprepmenutextures: the driver gave no texture for the menus' pictures; they are blitted\n");
        refusalnoted = true;
    }
}

// The in-match menus draw their pictures from the bank: through the card's
// page once it is uploaded, else blitted.
void igdrawshape(const char* name, int32_t x, int32_t y, int32_t mode)
{
    const ShapeHeader* shape = ingamebank && name ? findshape(ingamebank, name) : nullptr;
    if (!shape)
        return;
    if (igtexcarddraw() && igtexuploaded(menupage)) {
        const int32_t item = igtexfinditem(menupage, name);
        if (item >= 0) {
            drawtexpageitem(menupage, item, x, y, -1, -1, IGTEX_UNSETDEPTH, mode);
            return;
        }
    }
    blitinwindow([&] {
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
    });
}
