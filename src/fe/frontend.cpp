// Stand-in of the front end (see shell/placeholders.h). There are no screens
// yet, so the first screen of a stay cannot open: the stay asks the run loop
// to quit, and the program ends after the first stay that reaches it. The one
// screen that opens is the demo match's launch screen, which only starts the
// match.
#include <cstdio>
#include <cstring>

#include "lib/gfx/dirty.h"
#include "db/database.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/pointer.h"
#include "fe/launch.h"
#include "lib/gfx/text.h"
#include "shell/placeholders.h"
#include "fe/frontend.h"
#include "shell/fecalls.h"
#include "link/linkcalls.h"
#include "link/linkplay.h"
#include "lib/gfx/display.h"
#include "lib/gfx/wins.h"
#include "lib/gfx/shapemover.h"
#include "present/display.h"

uint8_t runstate;

namespace {
// The folders below ask the front end for its mode, its surface, its fonts
// and colours, its pointer and the user's files (shell/fecalls.h): linking
// the front end wires them.
FrontEndCalls wiring()
{
    FrontEndCalls c{};
    c.getfemode = getfemode;
    c.isswitchedaway = isswitchedaway;
    c.getfesurface = getfesurface;
    c.drawfrontend = drawfrontend;
    c.setfefont = setfefont;
    c.loaduserdbfiles = loaduserdbfiles;
    c.setfecolour = setfecolour;
    c.getfecolour = getfecolour;
    c.getfefontdata = getfefontdata;
    c.makefontpalettes = makefontpalettes;
    c.freefontpalettes = freefontpalettes;
    c.remappointer = remappointer;
    return c;
}
[[maybe_unused]] const int wired = (setfrontendcalls(wiring()), 0);
// The links ask whether a message shows (link/linkcalls.h).
[[maybe_unused]] const int wiredlink = (setlinkcalls({.ismessageshowing = ismessageshowing}), 0);
}

namespace {

constexpr int FEZONES = 64;
constexpr int FESURFACE_WIDTH = 640, FESURFACE_HEIGHT = 480;

WindowRecord* fesurface;

bool zonesmade;
bool friendlyset;
// 1 while the front end runs between matches, 2 in the pause menus.
uint8_t femode;
int friendlyteams[2];

void keepzones() {}

// A display of one page has no back window to select.
bool hasbackwindow()
{
    return getbackwindowrec()->id == WINDOW_ID;
}

}

void installkeyhook() {}
void removekeyhook() {}
// The front end's own 640 x 480 picture at the display's depth, made only
// where a 3D card draws the display.
void createfesurface()
{
    if (use3dcard && !fesurface)
        fesurface = createwindow(FESURFACE_WIDTH, FESURFACE_HEIGHT, displaysettings.bpp, 0);
}
void freefesurface()
{
    if (fesurface)
        freewindow(fesurface);
    fesurface = nullptr;
}
WindowRecord* getfesurface()
{
    return fesurface;
}
void initsidecursors() {}
void freesidecursors() {}
void initfeseeds() {}
// The front end works on the database in the options' language while it
// runs, and draws its texts in its mode's fonts. Entering it starts link
// play in the pointer menus' phase, as the real entry does: without it the
// links' phase would stay unset and no frame of a match's phase would ever
// be taken.
void enterfrontend(int mode)
{
    if (mode == 1)
        changelinkphase(0);
    startlinkplay();
    femode = uint8_t(mode == 2 ? 2 : 1);
    dbopenfiles(getliveoptions()->bytes[OPTIONS_LANGUAGE]);
    loadfefonts();
}

void leavefrontend()
{
    freefefonts();
    dbclosefiles();
    femode = 0;
}

int getfemode()
{
    return femode;
}

void setfemodefortests(int mode)
{
    femode = uint8_t(mode);
}

// Without a link every machine is its own server: the files are read here
// and there is nobody to hand them to.
void loaduserdbfiles(int kinds)
{
    dbloaduserfiles(kinds);
}
void dispatchfeinput() {}
void tickscreens() {}
void drawfrontend() {}
void setupfixedfriendly() {}

void reenterfrontend()
{
    runstate = RUNSTATE_QUIT;
}

int ismessageshowing()
{
    return 0;
}

int isswitchedaway()
{
    return 0;
}

// The front end draws into an off-screen picture of its own on a 3D card,
// else into the display's back window, as the wipes expect of a new picture;
// a display without a back window is drawn on directly.
void beginfedraw()
{
    if (!zonesmade) {
        // The picture drawn into keeps what was drawn: the zones need no cleaning.
        zoneinit(keepzones, FEZONES);
        zonesmade = true;
    }
    if (fesurface)
        setcurrentwindow(fesurface);
    else if (!hasbackwindow() || selectbackwindow() != 1)
        displaywindow();
}

// The whole picture goes to the display: the front end's own picture onto
// the back window first, then the page flip shows the back window, whether
// it is a rendering driver's page, a display surface or plain memory.
void presentfesurface()
{
    if (fesurface && hasbackwindow() && selectbackwindow() == 1) {
        clearclip();
        drawshapepos(reinterpret_cast<const ShapeHeader*>(fesurface->base));
    }
    pageflip();
}

// The zones go to the display, once a display refresh, so that the front
// end runs at the display's pace.
void flipfezones()
{
    if (fesurface)
        setcurrentwindow(fesurface);
    const WindowRecord* current = getcurrentwindowrec();
    if (current->page == PAGE_MEMORY || (current->surface && current->surface != getdisplaywindowrec()->surface)) {
        zoneflip();
        nullwindow();
        return;
    }
    zonereset();
    nullwindow();
    waitverticalblank(2);
    waitverticalblank(1);
}

void setupfriendly(int firstteam, int secondteam)
{
    friendlyteams[0] = firstteam;
    friendlyteams[1] = secondteam;
    friendlyset = true;
}

int getfriendlyteams(int* firstteam, int* secondteam)
{
    if (!friendlyset)
        return 0;
    *firstteam = friendlyteams[0];
    *secondteam = friendlyteams[1];
    return 1;
}

void setlaunchbackground() {}

// The demo match's launch screen is the one screen there is: it fills the
// match set-up from the friendly's two teams and the game type, and starts
// the match. Teams the database does not hold start nothing.
void gotoscreen(const char* name)
{
    if (!name || std::strcmp(name, "feflow16") != 0)
        return;
    int teams[2];
    if (!getfriendlyteams(&teams[0], &teams[1]) || !fillmatchsetup(gametype, halflength, teams[0], teams[1]))
        return;
    runstate = RUNSTATE_MATCH;
}
