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
#include "fe/launch.h"
#include "lib/gfx/text.h"
#include "shell/placeholders.h"
#include "fe/frontend.h"
#include "shell/fecalls.h"
#include "lib/gfx/display.h"
#include "lib/gfx/wins.h"

uint8_t runstate;

namespace {
// The folders below ask the front end for its mode, its surface, its fonts
// and the user's files (shell/fecalls.h): linking the front end wires them.
[[maybe_unused]] const int wired = (setfrontendcalls({getfemode, isswitchedaway, getfesurface, drawfrontend, setfefont,
                                                     nullptr, loaduserdbfiles}),
                                    0);
}

namespace {

constexpr int FEZONES = 64;

bool zonesmade;
bool friendlyset;
// 1 while the front end runs between matches, 2 in the pause menus.
uint8_t femode;
int friendlyteams[2];

void keepzones() {}

}

void installkeyhook() {}
void removekeyhook() {}
void createfesurface() {}
void freefesurface() {}
WindowRecord* getfesurface()
{
    return nullptr;
}
void initsidecursors() {}
void freesidecursors() {}
void initfeseeds() {}
// The front end works on the database in the options' language while it
// runs, and draws its texts in its mode's fonts.
void enterfrontend(int mode)
{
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

// The front end draws into the display's back window, as the wipes expect
// of a new picture, and shows what it drew by copying it to the display;
// a display without a back window is drawn on directly.
void beginfedraw()
{
    if (!zonesmade) {
        // The back window keeps what was drawn: the zones need no cleaning.
        zoneinit(keepzones, FEZONES);
        zonesmade = true;
    }
    if (selectbackwindow() != 1)
        displaywindow();
}

namespace {
bool drawingonback()
{
    const WindowRecord* current = getcurrentwindowrec();
    const WindowRecord* back = getbackwindowrec();
    return current->surface && current->surface == back->surface && back->surface != getdisplaywindowrec()->surface;
}
}

// The whole picture goes to the display.
void presentfesurface()
{
    if (drawingonback()) {
        WindowRecord* back = getbackwindowrec();
        copyvideowindow(back, 0, 0, back->width, back->height, getdisplaywindowrec(), 0, 0, 0x10000, 0);
    }
    nullwindow();
}

// The zones go to the display, once a display refresh, so that the front
// end runs at the display's pace.
void flipfezones()
{
    if (drawingonback()) {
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
