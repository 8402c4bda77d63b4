// The main menu "feflow06", the hub of every stay in the front end: its
// entries set the game type and open a mode's first screen or a service
// screen; left alone for five minutes it starts the attract mode's demo
// match. Also the front-end mascot that most screens show in their "masc".
#pragma once
#include <cstdint>

struct ScreenRecord;

void mainmenumessage(ScreenRecord* screen, int32_t code, void* param);
void mainmenuenter(ScreenRecord* screen);
void mainmenutick(ScreenRecord* screen);
// Which entries can be chosen: the link entries only without a session and
// the lobby only with a network service; the replays and credits hidden in
// a session; the classic matches once unlocked.
void updatemainmenu(ScreenRecord* screen);
// What five idle minutes on the menu start: the attract mode's demo match.
void setidledemo(void (*startdemo)());
// Set by the knock-out tree the first time a tournament is won: the next
// main-menu tick shows the trophy message.
void settrophymessage();
// The first-entry flags of the friendly, tournament and practice screens:
// cleared at every main-menu entry and by a change of language.
void clearfirstentryflags();
int takefriendlyfirstentry();
int taketourfirstentry();
// The three first-entry flags as words (friendly, tournament, practice; 1
// set), as a linked server sends them and the others take them.
void getfirstentryflags(uint32_t flags[3]);
void setfirstentryflags(const uint32_t flags[3]);
int takepracticefirstentry();

// ---- the mascot ---------------------------------------------------------------------------------

void startmascot(ScreenRecord* screen);
void animatemascot(ScreenRecord* screen);
void stopmascot();
// The idle animation's choice for a draw r of the generator: the viewer
// command and the mascot row it needs, or 0 for none. `next` gives a fresh
// draw for the one-in-n cases.
struct MascotChoice {
    int command;
    int row;
};
MascotChoice mascotidlechoice(int r, int (*next)());
