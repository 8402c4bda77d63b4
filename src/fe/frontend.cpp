// Stand-in of the front end (see shell/placeholders.h). There are no screens
// yet, so the first screen of a stay cannot open: the stay asks the run loop
// to quit, and the program ends after the first stay that reaches it. The one
// screen that opens is the demo match's launch screen, which only starts the
// match.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "lib/gfx/dirty.h"
#include "db/database.h"
#include "fe/launch.h"
#include "lib/gfx/text.h"
#include "shell/placeholders.h"
#include "fe/frontend.h"
#include "shell/fecalls.h"
#include "link/linkcalls.h"
#include "link/linkplay.h"
#include "lib/gfx/display.h"
#include "lib/gfx/wins.h"

uint8_t runstate;

namespace {
// The folders below ask the front end for its mode, its surface, its fonts
// and the user's files (shell/fecalls.h): linking the front end wires them.
[[maybe_unused]] const int wired = (setfrontendcalls({getfemode, isswitchedaway, getfesurface, drawfrontend, setfefont,
                                                     nullptr, loaduserdbfiles}),
                                    0);
// The links ask whether a message shows (link/linkcalls.h).
[[maybe_unused]] const int wiredlink = (setlinkcalls({.ismessageshowing = ismessageshowing}), 0);
}

namespace {

constexpr const char* PACKDIRECTORY = "fe\\pack";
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
// The front end works on the database in the options' language while it runs.
// Entering it starts link play in the pointer menus' phase, as the real
// entry does: without it the links' phase would stay unset and no frame of
// a match's phase would ever be taken.
void enterfrontend(int mode)
{
    if (mode == 1)
        changelinkphase(0);
    startlinkplay();
    femode = 1;
    dbopenfiles(getliveoptions()->bytes[OPTIONS_LANGUAGE]);
}

void leavefrontend()
{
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

// No off-screen surface exists without a rendering driver: the front end
// draws straight onto the display.
void beginfedraw()
{
    if (!zonesmade) {
        // Nothing is ever copied from a surface, so the zones need no cleaning.
        zoneinit(keepzones, FEZONES);
        zonesmade = true;
    }
    displaywindow();
}

// What was drawn is on the display already: releasing it shows it.
void presentfesurface()
{
    nullwindow();
}

// The zones are on the display already; what a flip would do is show the
// frame and wait for the display's next refresh, so that the front end runs
// at the display's pace.
void flipfezones()
{
    zonereset();
    nullwindow();
    waitverticalblank(2);
    waitverticalblank(1);
}

void wipescreen(int)
{
    nullwindow();
}

// The front-end fonts are not built: every one is the built-in face.
void setfefont(int)
{
    setfont(getdefaultfont());
}

char* makepackpath(char* buffer, int size, const char* name)
{
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    const char* fe = name;
    while (fe[0] && !(lower(fe[0]) == 'f' && lower(fe[1]) == 'e'))
        fe++;
    if (!fe[0] || size <= 0)
        return nullptr;
    const char* rest = fe + 2;
    const char* slash = std::strrchr(rest, '\\');
    const char* dot = std::strrchr(slash ? slash : rest, '.');
    const int keep = static_cast<int>((dot ? dot : rest + std::strlen(rest)) - rest);
    const int n = std::snprintf(buffer, static_cast<size_t>(size), "%.*s%s%.*s.pak", static_cast<int>(fe - name), name,
                                PACKDIRECTORY, keep, rest);
    return n >= 0 && n < size ? buffer : nullptr;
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
