// The run loop: the top level of the running game, between start-up and
// shut-down. It alternates stays in the front end with matches until the
// front end asks to quit.
#pragma once
#include <cstdint>

// The run state byte is the front end's: its screens write it.
#include "fe/frontend.h"

// Runs stays and matches until runstate is RUNSTATE_QUIT.
void runfrontendloop();
// One stay in the front end; returns when runstate is no longer RUNSTATE_STAY.
void runfesession();
// Nonzero when the local controls must not be sent at this poll.
int checklinkthrottle();
// Plays the saved replay chosen in the front end.
void playsavedreplay();

// Ticks between two polls of the local controls are always more than this.
constexpr uint32_t RUNLOOP_POLLSPACING = 3;

// Everything the loop asks of other modules, so that a test can script the
// front end, the links, the match and the clock. The real program runs with
// the defaults.
struct RunLoopCalls {
    // front end
    void (*enterfrontend)(int mode);
    int (*runattractmode)();
    void (*reenterfrontend)();
    void (*dispatchfeinput)();
    void (*tickscreens)();
    void (*drawfrontend)();
    void (*leavefrontend)();
    void (*setupfixedfriendly)();
    // options and the kind of match
    uint8_t* (*liveoptions)();  // the 96 bytes of the live options record
    void (*snapshotoptions)();
    void (*restoreoptions)();
    void (*applyoptions)();
    int32_t (*gametype)();
    // audio
    void (*audstartmusic)();
    void (*audstartplaylist)();
    void (*audsetvolume)(int channel, int percent);
    void (*audservice)();
    // links
    void* (*getnetsession)();
    int (*getlinktype)();
    int (*getmenuowner)();
    int (*getlocalmachine)();
    int (*checkownerthrottle)();
    int (*checknetthrottle)();
    void (*sendlinkcontrols)();
    int (*receivelinkcontrols)();
    int (*netvaluespending)();
    void (*checknetlink)(int where);
    // match presentation
    int (*getreplaymode)();
    int (*playmatch)();
    // database
    int (*dbopenfiles)(int language);
    void (*dbclosefiles)();
    // the timer's tick counter
    uint32_t (*ticks)();
};
const RunLoopCalls& defaultrunloopcalls();
// Test hook: the loop calls these instead (null: the defaults) and starts
// afresh as at program start (first stay, no match played yet).
void setrunloopcalls(const RunLoopCalls* calls);
