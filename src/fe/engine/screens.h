// The screen manager: the loaded screens, the stack of what is shown (one
// full screen and up to three pop-ups over it), opening and closing screens,
// finding screens and objects by name, messages to a screen's handler, the
// highlight, the global commands every screen shares, and the message pop-up
// any part of the program may open.
#pragma once
#include <cstdint>

#include "fe/engine/layouts.h"

constexpr int SCREENSTACK_SLOTS = 4;

// Message codes besides the objects' four-character events.
enum : int32_t {
    FEMSG_BARBUTTON = 0,       // a global-bar button chosen by command; param the button
    FEMSG_LINKFRAME = 99,      // a frame in link phase 2; param the frame's records
    FEMSG_EDITENTER = 100,     // Enter in the active edit field; param the field
    FEMSG_SELECT = 101,        // the select control in an in-match menu
    FEMSG_MOUSEHELD = 102,     // the button held, while mouse messages are on
    FEMSG_CREDITSBACK = 1003,  // a message pop-up over the credits closed
    FEMSG_HIGHLIGHT = 1004,    // a HIGHLIGHTCALLBACK object took the highlight
    FEMSG_COMMAND = 2001,      // a global command without a bar button; param the command number
    FEMSG_BUTTONCLICK = 0x62757443,   // 'butC': a button, picture, slider or entry clicked; param the object
};

// The loaded screens: the array loadlayouts filled and its count.
void setscreens(ScreenRecord* screens, int count);
int getscreencount();
ScreenRecord* getscreen(int index);

ScreenRecord* findscreen(const char* name);
// Null goes back: from a pop-up to what lies beneath, from a full screen to
// the full screen it replaced.
void gotoscreen(const char* name);
void enterscreen(ScreenRecord* screen);
void leavescreen(ScreenRecord* screen);
int getscreenmode();
int countstackedscreens();
ScreenRecord* getbasescreen();
// Slot 0 is the top; null past the filled slots.
ScreenRecord* getstackedscreen(int slot);
ScreenRecord* gettopscreen();
void closeallscreens();
// Forgets every stacked screen and every remembered name, highlight and
// capture: a stay in the front end starts from nothing.
void resetscreenstack();
int hasprevscreen();
void getprevscreen(char* buffer);
void setreturnscreen(const char* name);
void gotoreturnscreen();
int insessionroom();
LayoutObject* findfeobject(ScreenRecord* screen, uint32_t id);
void sendfemessage(ScreenRecord* screen, int32_t code, void* param);

// The highlight, the object under the pointer, the captured object.
void sethoverobject(LayoutObject* object, int32_t x, int32_t y);
LayoutObject* gethoverobject();
LayoutObject* getpointerobject();
LayoutObject* getcapturedobject();
void setpointerobject(LayoutObject* object);
void setcapturedobject(LayoutObject* object);
void setactiveeditfield(LayoutObject* field);
LayoutObject* getactiveeditfield();
void setmousemessages(int flag);
int getmousemessages();
// Set by gotoscreen: the next input step hit-tests even without a move.
int getrescanflag();
void setrescanflag(int flag);
// 3 after a full-screen change (the next frame wipes), else 0.
int getpendingwipe();
void setpendingwipe(int value);
// A pop-up over a 3D viewer: global commands wait and the viewer stands.
void setviewerpopup(int flag);
int getviewerpopup();
// The position the pointer was last drawn at; -1, -1 draws it anew.
void setpointerdrawn(int32_t x, int32_t y);
void getpointerdrawn(int32_t* x, int32_t* y);

// Commands after the confirm pop-up of a global command: the clean-up, the
// side cursors, the screen, then the game type.
void restartgametype(void (*cleanup)(), int32_t command);
void quitfromscreen();
void noteleavingowner();
void showownerleftmessage();
void answerleavenetwork(void* argument);

// The message pop-up.
using MessageCall = void (*)(void* argument);
int showmessage(int kind, const char* text);
int showmessageid(int kind, int textid);
void setmessagecallback(void* argument, MessageCall answer);
void setmessagecallbacks(void* argument, MessageCall answer, MessageCall tick);
void runmessagetick();
void runmessageanswer();
void setmessageanswer(int32_t value);
int32_t getmessageanswer();
const char* getmessagetext();
int getmessagekind();
int ismessageshowing();
void setmessageflag(int flag);
void clearmessageflag();
// Set by every showmessage; the main menu reads and clears it.
int getmessageshown();
void setmessageshown(int flag);
void closemessage();

// The input step and the global commands (with the link frames).
void dispatchfeinput();
int handleglobalkeys(ScreenRecord* screen);
int routechatkey(ScreenRecord* screen, int key);
int sendscreenkey(int32_t code, void* param);
int pollscreenkey();
