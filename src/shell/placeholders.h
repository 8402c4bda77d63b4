// Stand-ins for modules that start-up, shut-down and the run loop call before
// those modules exist. Each has the real module's name and signature and lives
// in the file where the real module will live; each does nothing harmful and
// claims nothing that is not so. When a module arrives it deletes its lines
// here (the list and the declarations) and its stand-in file, and brings its
// own header, which gamemain.cpp and runloop.cpp then include.
//
//   fe/engine/feentry.cpp   the screen types not built yet register bare
//                           and take the global commands.
//   fe/viewer/viewer.cpp    freeviewerscene, setviewerenabled,
//                           invalidatemascotbox, invalidatesceneboxes
//                           (nothing: no 3D viewer)
//   fe/screens/pending_screens.h  the stand-ins' test hooks
//
// The options have arrived (fe/options.h, with resetcontrollerentries and
// halflength); the calls of them below stay declared here for the callers
// that do not include their header yet.
#pragma once
#include <cstdint>

// The links have arrived; until gamemain.cpp and runloop.cpp include their
// headers themselves they find them through this one.
#include "link/linkplay.h"
#include "link/placeholders.h"
#include "link/netstatus.h"

#include "lib/gfx/display.h"

// The maths library has arrived; until gamemain.cpp includes its header itself
// it finds initreciptable through this one.
#include "lib/core/maths.h"

// The controllers have arrived; until gamemain.cpp includes their header
// itself it finds them through this one.
#include "shell/controllers.h"

// The text module has arrived; until gamemain.cpp includes its header itself
// it finds inittextstate and setfont through this one.
#include "lib/gfx/text.h"

// Replay mode 3: a saved replay loaded by the front end is to be shown.
constexpr int REPLAYMODE_SAVED = 3;

// ---- DirectDraw display: lib/gfx/display.h -------------------------------------

// ---- controllers ---------------------------------------------------------------

// The options' (fe/options.h).
void resetcontrollerentries();

// ---- front end ---------------------------------------------------------------
// The front end's engine has arrived (fe/engine/feentry.h, screens.h); until
// gamemain.cpp, runloop.cpp and attract.cpp include its headers they find its
// calls here.

void installkeyhook();
void removekeyhook();
void createfesurface();
void freefesurface();
struct WindowRecord;
// The 640 x 480 off-screen front-end surface, or null.
WindowRecord* getfesurface();
void initsidecursors();
void freesidecursors();
// The front-end seeds (fe/screens/fesync.h).
void initfeseeds();
void enterfrontend(int mode);
void reenterfrontend();
void leavefrontend();
void dispatchfeinput();
void tickscreens();
void drawfrontend();
// The front-end mode byte: 1 while the front end runs between matches, 2 in
// the pause menus, 0 outside the front end.
int getfemode();
// Test hook: what getfemode answers until the front end is entered or left.
void setfemodefortests(int mode);
// Reads the user's database files of the kinds in the mask (1 transfers,
// 2 team management, 4 team edits, 8 player edits) into their lists
// (fe/screens/saveslots.h).
void loaduserdbfiles(int kinds);
// 1 while a message pop-up is pending.
int ismessageshowing();
// Nonzero while the program is switched away.
int isswitchedaway();
// Drawing the front end: the target, showing it, the zones.
void beginfedraw();
void presentfesurface();
void flipfezones();
void setlaunchbackground();
void gotoscreen(const char* name);

struct OptionsRecord {
    uint8_t bytes[96];
};
static_assert(sizeof(OptionsRecord) == 96);
// The bytes of the live record the shell reads and writes.
enum : int {
    OPTIONS_MUSICMUTE = 24,
    OPTIONS_MUSICVOLUME = 25,  // percent, signed
    OPTIONS_LANGUAGE = 35,
    OPTIONS_NAMETAGS = 42,     // 0: a tag over the players' own figures
    OPTIONS_CHEATS = 94,       // mask of enabled cheats
};
OptionsRecord* getliveoptions();
void loadoptions();
void applyoptions();
void saveoptionsonexit();
void snapshotoptions();
void restoreoptions();
// Fills the live record with the defaults; the flag says which parts.
void setdefaultoptions(int flag);
// The players a side starts a match with (6 or 11), as the options keep it.
int getmatchdayvalue();

// The kind of the next match, as the match engine numbers them
// (match/matchstate.h: GAMETYPE_DEMO, 11, is the attract mode's demo match).
using GameType = int32_t;
extern GameType gametype;
// The half length of the next match in minutes.
extern int32_t halflength;

