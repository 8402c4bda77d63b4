// The in-match stops as the match sees them: the menu state that decides
// whether a step runs and how a frame is drawn, the stop kind, the forced
// flag, and the two flag words the loop reads (leave the part, practice set
// up). The screens themselves belong to the front end, which registers its
// calls here while its in-match menus are entered (registerinmatchstops).
// Without them (the headless runner, the match's own tests) no stop opens
// and a part ends at its end event.
#pragma once
#include <cstdint>

// Menu states: none, stop requested (no step runs), a menu over a held
// frame, a menu while the scene keeps running, a full-screen menu.
enum : int32_t {
    IGMENU_NONE = 0,
    IGMENU_REQUESTED = 1,
    IGMENU_HELD = 2,
    IGMENU_RUNNING = 3,
    IGMENU_FULL = 4,
};
constexpr int32_t IGSTOP_VIEWER = 10;

extern int32_t igleavepart;
extern int32_t igpracticechosen;

// What opening, ticking and starting need of the screens' owner.
struct InMatchStopCalls {
    // The match audio paused (1) or resumed (0).
    void (*pauseaudio)(int on);
    // The linked machines brought to the same step.
    void (*syncmachines)();
    // The screen of the current stop kind opened.
    void (*showstop)();
    // Input dispatched to the screens, audio serviced, the screens ticked.
    void (*runscreens)();
    // At each match start, after the event bus is cleared.
    void (*matchstart)();
};
// Null: no screens (stops are refused).
void registerinmatchstops(const InMatchStopCalls* calls);
int inmatchstopsregistered();

// At each match start, after the event bus is cleared: the stop state
// cleared and the part-end watch set.
void igwatchparts();
int32_t iggetmenustate();
void igsetmenustate(int32_t state);
int32_t iggetmenukind();
void igsetmenukind(int32_t kind);
int32_t iggetforced();
void igsetforced(int32_t forced);
int igismenupending();
// 1 opened, 0 refused (a menu state is already set, or no screens).
int igopenmenu(int32_t kind);
int igopenmenuforced(int32_t kind);
void igontick();
// Before a step of play: 1 when the part is over (its leave flag set), also
// once a part held at its end has had its stop answered.
int igpartover();
// The viewer flags: requested opens stop kind 10 at the next step; open
// while its stop is up.
int32_t igviewerrequested();
void igsetviewerrequested(int32_t on);
int32_t igvieweropen();
void igsetvieweropen(int32_t on);
