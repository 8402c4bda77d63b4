// The main window and its thread.
//
// One top-level window, created by a thread of its own that runs its message
// loop. The main thread never waits on window messages: work that has to run on
// the window's thread is posted to it (sendwinmessage) and carried out by the
// handler registered for that message (setwinhandler). Key and mouse messages
// feed the input module (win/input.h).
#pragma once
#include <atomic>
#include <cstdint>

#include "os/window.h"
#include "lib/core/threads.h"  // issurfacelocked, which the window code also asks

using WindowHandle = os::WindowHandle;

// What the window code keeps of the display. Read by every thread, so its
// fields are atomic; the window handle is written by the window thread only and
// is the sign that a window exists.
struct DisplayRecord {
    std::atomic<WindowHandle> window{0};
    std::atomic<int> fullscreen{0};
    std::atomic<int> windowx{0}, windowy{0};   // client area's top-left on the screen
    std::atomic<int> width{0}, height{0};
    std::atomic<int> active{0};
    std::atomic<int> displayflags{0};          // 0x20: a window that can be sized and maximised
    // The mouse as the display sees it (the input module copies it here).
    std::atomic<int> mouseon{0};
    std::atomic<int> mousex{0}, mousey{0}, mousebuttons{0};
    std::atomic<int> cursorshow{0};
};
extern DisplayRecord displayrecord;

// Message numbers owned by the library and the modules that post to the window.
enum : uint32_t {
    WINMSG_DDRAWSETUP = 1124,
    WINMSG_DISPLAYMODE = 1125,
    WINMSG_STOPTHREAD = 1126,
    WINMSG_DRIVERRELEASE = 1128,
    WINMSG_SOUND = 33280,
};

// A message handler: nonzero when it handled the message, with *result the
// window procedure's answer (0 unless it stores another).
using WinHandler = int (*)(DisplayRecord* display, WindowHandle window, uint32_t message, uintptr_t first,
                           intptr_t second, intptr_t* result);
constexpr int MAXWINHANDLERS = 128;

// Returns the window handle, 1 when the existing window was only re-sized, 0 on
// failure.
WindowHandle openmainwindow(int width, int height, int fullscreen);
void closemainwindow();
int sendwinmessage(uint32_t message, intptr_t second, uintptr_t first, int mode);
int setwinhandler(uint32_t message, WinHandler handler);
WinHandler getwinhandler(uint32_t message);
void setactivatefunc(void (*function)(int active));
// The front end's repaint callback, called after paint and move messages.
void setrepaintfunc(void (*function)());
void lockwinthread();
void unlockwinthread();
void setwindowrect(int x, int y, int width, int height);
void centremainwindow(int width, int height);
void fillscreenwindow();
int iswindowactive();
int checksingleinstance(const char* name);
// Three words: screen width, screen height, 0.
void getscreenrecord(int32_t* record);
int detectdirectdraw();
int detectdirect3d();
int detectdirectsound();


// The display module's disposal of its objects, run on the window thread when
// the window is stopped (null while it has none).
extern void (*windisplaydispose)();

// The window's class name and title: "Velmar" once checksingleinstance has run.
const char* windowclassname();
// The window lock, created on first use (the input module shares it).
struct Mutex;
Mutex* windowlock();

// The posted-quit task that ends the program on the main thread.
int windowsexittask(int argument, int lateness);
