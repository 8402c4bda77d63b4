// Link play: the link phases, the local controls sent each poll or match
// step, the merged frames taken and decoded for the front end and the match,
// the menu owner, a machine lost during play and the players' names.
//
// Phases: 0 pointer-driven menus (front end and in-match menus), 1 match
// play, 2 controller-assignment screens. A phase change runs on every machine
// at one agreed point with every queue flushed, so no frame of the old phase
// survives it.
#pragma once
#include <cstdint>

#include "link/netlink.h"

void startlinkplay();
void sendlinkcontrols();
// 1 when a frame of the current phase was taken.
int receivelinkcontrols();
int haslinkframe();
// The frame's first LinkControls record (machine n's at 14 n).
const uint8_t* getlinkframe();
// The link clock: 3 for every frame taken.
uint32_t getlinkticks();
void resetlinktimeout();
// The menu owner's pointer: 0 without a frame.
int getlinkpointer(int32_t* x, int32_t* y, int32_t* buttons);
int getlinkpointerleft(int32_t* x, int32_t* y, int32_t* buttons);
// This machine's own left button in the frame (what its player does,
// whichever machine owns the menus): 0 without a frame.
int getlocallinkbutton();
int getlocallinkkey();
int getownerlinkkey();
int32_t getlocallinkselection();
int32_t getlinkselection(int machine);
int32_t getlinkselectioncode();
int getselectingmachine();
void takemenuowner();
void setmenuownertoserver();
void clearmenuowner();
int getmenuowner();
// The match's input of a controller: the slot word of the machine and slot
// its side cursor binds, with the camera and extra bits.
uint32_t getlinkinput(int32_t controller);
void setlinkphase(void* phase);
void changelinkphase(int32_t phase);
int32_t getlinkphase();
int onlinkmachinedropped(int machine);
int getdroppedmachine();
void cleardroppedmachine();
void getchatprefix(char* buffer, int size);
// A linked machine's 70-byte player name record, the name text first.
struct LinkPlayerName {
    char name[70];
};
static_assert(sizeof(LinkPlayerName) == 70);
void getlinkplayername(int32_t machine, LinkPlayerName* out);
void exchangeplayernames();
void linkplaynop();
