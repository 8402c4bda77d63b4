// Stand-ins for modules that start-up, shut-down and the run loop call before
// those modules exist. Each has the real module's name and signature and lives
// in the file where the real module will live; each does nothing harmful and
// claims nothing that is not so. When a module arrives it deletes its lines
// here (the list and the declarations) and its stand-in file, and brings its
// own header, which gamemain.cpp and runloop.cpp then include.
//
//   present/display.cpp     initdisplay, closedisplay, getreplaymode, playmatch,
//                           hardware3d: no driver is ever chosen (0), no match
//                           is ever played (result 0: not quit), replay mode 0
//   shell/controllers.cpp   resetcontrollerentries: nothing to reset (the
//                           controller entries of the live options belong to
//                           fe/options.cpp, which takes it over)
//   shell/attract.cpp       showlegalscreen: no legal picture, so nothing shown
//                           and no time passes; runattractmode: 1, start the
//                           front end normally (no demo match can be set up)
//   fe/frontend.cpp         installkeyhook, removekeyhook, createfesurface,
//                           freefesurface, initsidecursors, freesidecursors,
//                           initfeseeds, enterfrontend, reenterfrontend,
//                           leavefrontend, dispatchfeinput, tickscreens,
//                           drawfrontend, setupfixedfriendly. With no screens
//                           to open, reenterfrontend writes runstate 1 (quit),
//                           so a run of the program ends after its first stay;
//                           enterfrontend opens the database in the options'
//                           language and leavefrontend closes it.
//   fe/options.cpp          OptionsRecord, getliveoptions,
//                           loadoptions (the registry's language only),
//                           applyoptions (loads the language strings only), saveoptionsonexit (no file
//                           read or written), snapshotoptions, restoreoptions
//   fe/gametype.cpp         gametype (0, a friendly)
//   audio/audio.cpp         audsetmemsize, audinit, audshutdown, audstopmusic,
//                           audunloadsfxbanks, audstartmusic, audstartplaylist,
//                           audsetvolume, audservice: silent
//   link/links.cpp          initnetlinks, freenetlinks, getnetsession (none),
//                           getlinktype, getmenuowner, getlocalmachine,
//                           checkownerthrottle, checknetthrottle (0: send),
//                           sendlinkcontrols, receivelinkcontrols (0: nothing
//                           came), netvaluespending (0), checknetlink
#pragma once
#include <cstdint>

#include "win/display.h"

// The maths library has arrived; until gamemain.cpp includes its header itself
// it finds initreciptable through this one.
#include "font/maths.h"

// The controllers have arrived; until gamemain.cpp includes their header
// itself it finds them through this one.
#include "shell/controllers.h"

// The text module has arrived; until gamemain.cpp includes its header itself
// it finds inittextstate and setfont through this one.
#include "font/text.h"

// ---- match presentation ------------------------------------------------------

// Nonzero while a rendering driver draws the display.
extern int hardware3d;
int initdisplay();
void closedisplay();
// Replay mode 3: a saved replay loaded by the front end is to be shown.
constexpr int REPLAYMODE_SAVED = 3;
int getreplaymode();
// 1 when the match was quit by the player, 0 otherwise.
int playmatch();

// ---- DirectDraw display: win/display.h ------------------------------------------

// ---- controllers and attract mode ---------------------------------------------

void resetcontrollerentries();
void showlegalscreen();
int runattractmode();

// ---- front end ---------------------------------------------------------------

void installkeyhook();
void removekeyhook();
void createfesurface();
void freefesurface();
void initsidecursors();
void freesidecursors();
void initfeseeds();
void enterfrontend(int mode);
void reenterfrontend();
void leavefrontend();
void dispatchfeinput();
void tickscreens();
void drawfrontend();
void setupfixedfriendly();

struct OptionsRecord {
    uint8_t bytes[96];
};
static_assert(sizeof(OptionsRecord) == 96);
// The bytes of the live record the shell reads and writes.
enum : int {
    OPTIONS_MUSICMUTE = 24,
    OPTIONS_MUSICVOLUME = 25,  // percent, signed
    OPTIONS_LANGUAGE = 35,
    OPTIONS_CHEATS = 94,       // mask of enabled cheats
};
OptionsRecord* getliveoptions();
void loadoptions();
void applyoptions();
void saveoptionsonexit();
void snapshotoptions();
void restoreoptions();

// The kind of the next match; 11 is the attract mode's demo match.
using GameType = int32_t;
constexpr GameType GAMETYPE_DEMO = 11;
extern GameType gametype;

// ---- audio ---------------------------------------------------------------------

void audsetmemsize(int32_t bytes);
void audinit();
void audshutdown();
void audstopmusic();
void audunloadsfxbanks();
void audstartmusic();
void audstartplaylist();
void audsetvolume(int channel, int percent);
void audservice();

// ---- links -------------------------------------------------------------------

void initnetlinks();
void freenetlinks();
void* getnetsession();
int getlinktype();
int getmenuowner();
int getlocalmachine();
int checkownerthrottle();
int checknetthrottle();
void sendlinkcontrols();
int receivelinkcontrols();
int netvaluespending();
void checknetlink(int where);
