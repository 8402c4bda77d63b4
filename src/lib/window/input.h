// Keyboard, mouse and joystick input.
//
// The window thread turns key and mouse messages into a ring of key events, a
// table of keys held down and the mouse state; the game reads them from its
// own thread. Joysticks are read on demand.
#pragma once
#include <cstdint>

#include "lib/window/window.h"

// One ring entry: the extended flag, the scan code, and the character or key
// code (0: translate the scan code when the event is read).
struct KeyEvent {
    uint8_t extended;
    uint8_t scan;
    uint16_t code;
};
static_assert(sizeof(KeyEvent) == 4);

constexpr int KEYRINGSLOTS = 32;

using KeySource = int (*)();
using HotKeyHandler = void (*)(int key);
// Offered a caught system key as (modifier scan code, key); nonzero swallows it.
using KeyHookCallback = int (*)(int modifier, int key);
using MouseCallback = int (*)(int value);
constexpr int MOUSECALLBACKS = 9;

int getkey();
void setkeyhandler(KeySource source);
int dispatchhotkey();
int inkey();
int waitkeyticks(uint32_t ticks);
void flushkeys();
int peekkey();
int getkeystate(int scan);
// How many times the key has gone down (its repeats not counted): a reader
// that polls the state now and then sees by it a press that came and went
// between two of its reads.
uint32_t getkeypresses(int scan);
void initkeybuffer();
void resetkeyflag();
void setkeyringsize(int capacity);
void setlockkey(int key, int state);
void clearnumlock();
void setnumlock();
int detectkeyboardtype();
void setkeyboardhook(int altfilter, KeyHookCallback callback);
// No hook wanted any more: system keys pass as any other.
void removekeyboardhook();
// Called on the window thread when the window loses the focus while a hook
// is wanted: a window manager may take Alt+Tab before the hook sees it.
void setkeyhookaway(void (*away)());
void callkeyhookaway();
// Registers a hot key's handler (null removes it): 1, or 0 when all 64 slots
// are taken or the key is 0.
int sethotkey(int key, HotKeyHandler handler);

int initmouse();
void readmouse(int* buttons, int* x, int* y);
void setmouserange(int minx, int miny, int maxx, int maxy);
void setmousepos(int x, int y);
void placecursor(DisplayRecord* display, int x, int y);
void setmousecallback(int slot, MouseCallback callback);
MouseCallback getmousecallback(int slot);
int nullhandler(int value);

int initjoysticks();
int getjoystickinfo(int joystick, char* name, int* buttons, uint32_t* axisflags);
int readjoystick(int joystick, uint32_t* buttons, uint32_t* x, uint32_t* y, uint32_t* z, uint32_t* r, uint32_t* u,
                 uint32_t* v, uint32_t* pov);
// Distance from the centre (0x8000) inside which an axis reads as centred.
constexpr uint32_t JOYSTICKDEADZONE = 0x0C00;

// The key code the keys of the navigation block and the function keys give on
// key down (0 for every other key).
int translatevirtualkey(uint32_t virtualkey);

// ---- the window thread's side ---------------------------------------------------------

int lib_keydown(DisplayRecord*, WindowHandle, uint32_t, uintptr_t, intptr_t, intptr_t*);
int lib_keyup(DisplayRecord*, WindowHandle, uint32_t, uintptr_t, intptr_t, intptr_t*);
int lib_char(DisplayRecord*, WindowHandle, uint32_t, uintptr_t, intptr_t, intptr_t*);
int lib_mouse(DisplayRecord*, WindowHandle, uint32_t, uintptr_t, intptr_t, intptr_t*);
int lib_mbutton(DisplayRecord*, WindowHandle, uint32_t, uintptr_t, intptr_t, intptr_t*);

// Raw-key mode: the message loop does not translate keys into characters.
int rawkeys();
// The scan-code substitution table is installed (a Japanese keyboard).
int haskeysubstitution();
// Empties the ring with 32 slots and makes its lock (the first window opening).
void resetkeyring();
// Every key up (the window lost the focus); the extended-key state cleared.
void clearkeystate();
// The character a key-down message gives through the message loop's
// translation, or 0 for none.
int keycharacter(int scan);
// The keyboard hook while active: 1 when it swallows this key message.
int filterhookedkey(uint32_t message, intptr_t second);
// The keyboard hook: wanted, installed.
int keyhookwanted();
int keyhookinstalled();
void installkeyboardhook(int install);
