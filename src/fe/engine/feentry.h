// The front end's outer shell: entering and leaving it in either mode (1
// between matches, 2 the menus over a match), its per-turn input, tick and
// draw, the first screen of a stay, the object types and the screens'
// handlers, the front-end surface and the keyboard hook.
#pragma once
#include <cstdint>

struct WindowRecord;
struct ScreenRecord;


int getfemode();
// Test hook: what getfemode answers until the front end is entered or left.
void setfemodefortests(int mode);
// 1 between the end of enterfrontend and the start of leavefrontend.
int isfrontendactive();

void enterfrontend(int mode);
void leavefrontend();
void tickscreens();
void drawfrontend();
void reenterfrontend();
void registerfetypes();
void bindscreenhandlers();

// Why the front end is entered again after a match: 0 start-up, 1..3 the
// main menu, 5 a competition match, 9 a classic match; read and reset by
// reenterfrontend.
void setreturnreason(int reason);
int getreturnreason();

void createfesurface();
void freefesurface();
WindowRecord* getfesurface();
void beginfedraw();
void presentfesurface();
void flipfezones();

void installkeyhook();
void removekeyhook();
int isswitchedaway();
// The hook's filter: 0 lets the key through (and notes that the player
// switched away), 1 swallows it.
int keyhookfilter(int modifier, int key);
void onreactivate();
// The window lost the focus: the window manager took the player elsewhere.
void onfocuslost();

// The pointer at the position the last frame gave, or its background put back.
void drawpointer();
void restorepointer();
void setfepointer(int32_t x, int32_t y);
void getfepointer(int32_t* x, int32_t* y);
// While set, the in-match menus do not paint the pointer.
void setpointerhidden(int flag);
int getpointerhidden();
void setlinkwaitoverlay(int flag);

// The rectangle the object being drawn may paint in (right and bottom exclusive).
struct FeClip {
    int32_t left, right, top, bottom;
};
const FeClip& getfeclip();

// The flows' next and back screens.
void setnextscreen(const char* name);
const char* getnextscreen();
void gotonextscreen();
void setbackscreen(const char* name);
void gotobackscreen();

// The screen handlers bound by name: message, enter, tick and leave.
struct ScreenHandlers {
    const char* name;
    void (*message)(ScreenRecord* screen, int32_t code, void* param);
    void (*enter)(ScreenRecord* screen);
    void (*tick)(ScreenRecord* screen);
    void (*leave)(ScreenRecord* screen);
};
