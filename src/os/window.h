// The main window and its companions: the window itself with its message queue,
// the single-instance claim, message boxes and the cursor.
//
// A window belongs to the thread that created it: only that thread takes its
// messages (which pumps the system's events) and every call that touches the
// system's video service runs there. Calls from other threads are queued for
// it and carried out at its next getmessage. Without a display SDL's offscreen
// (or dummy) driver is used, so the same code runs headless.
#pragma once
#include <cstdint>
#include <string>

namespace os {

// Message box style: one button set, an icon, and how it is raised.
enum : uint32_t {
    MB_BUTTONS_OK = 0x0000,
    MB_BUTTONS_OKCANCEL = 0x0001,
    MB_BUTTONS_YESNO = 0x0004,
    MB_BUTTON_MASK = 0x000F,
    MB_ICON_ERROR = 0x0010,
    MB_ICON_WARNING = 0x0030,   // the exclamation mark
    MB_ICON_INFORMATION = 0x0040,
    MB_ICON_MASK = 0x00F0,
    MB_SYSTEM_MODAL = 0x1000,
    MB_FOREGROUND = 0x10000,
};

// The button pressed.
enum : int {
    MB_PRESSED_OK = 1,
    MB_PRESSED_CANCEL = 2,
    MB_PRESSED_YES = 6,
    MB_PRESSED_NO = 7,
};

// Shows the text in a box with the caption and waits for a button. Without a
// display (no video, or SDL's offscreen/dummy driver) the caption and text go
// to stderr and the first button counts as pressed.
int messagebox(const char* text, const char* caption, uint32_t style);

// Test hook: while set, messagebox calls it instead and returns its answer.
using MessageBoxHook = int (*)(const char* text, const char* caption, uint32_t style);
void setmessageboxhook(MessageBoxHook hook);

// Shows or hides the mouse cursor over our window; nothing without a display.
void showcursor(bool show);

// ---- windows and their messages ------------------------------------------------

// A window's handle; 0 is none and handles are never 1.
using WindowHandle = uint32_t;

// Message numbers, as the library's message handlers know them.
enum : uint32_t {
    MSG_DESTROY = 2, MSG_MOVE = 3, MSG_SIZE = 5, MSG_ACTIVATE = 6, MSG_PAINT = 15, MSG_CLOSE = 16,
    MSG_QUIT = 18, MSG_ERASEBKGND = 20, MSG_SETTINGCHANGE = 26,
    MSG_KEYDOWN = 256, MSG_KEYUP = 257, MSG_CHAR = 258, MSG_SYSKEYDOWN = 260, MSG_SYSKEYUP = 261,
    MSG_SYSCHAR = 262, MSG_SYSCOMMAND = 274,
    MSG_MOUSEMOVE = 512, MSG_LBUTTONDOWN = 513, MSG_LBUTTONUP = 514, MSG_LBUTTONDBLCLK = 515,
    MSG_RBUTTONDOWN = 516, MSG_RBUTTONUP = 517, MSG_RBUTTONDBLCLK = 518, MSG_MBUTTONDOWN = 519,
    MSG_MBUTTONUP = 520, MSG_MBUTTONDBLCLK = 521, MSG_POWERBROADCAST = 536,
    MSG_USER = 1024,
};
// Button flags in the first parameter of mouse messages; the position is in
// the second (x in the low 16 bits, y in the high 16).
enum : uint32_t { MOUSE_LEFT = 1, MOUSE_RIGHT = 2, MOUSE_MIDDLE = 16 };
// Activation: the first parameter's low half is 1 when activated, its high
// half 1 when the window is minimised.
// System commands (first parameter of MSG_SYSCOMMAND).
enum : uint32_t { SC_SIZECMD = 0xF000, SC_MINIMISE = 0xF020, SC_MAXIMISE = 0xF030, SC_CLOSECMD = 0xF060,
                  SC_RESTORECMD = 0xF120, SC_SCREENSAVER = 0xF140 };

struct WindowMessage {
    WindowHandle window;
    uint32_t message;
    uintptr_t first;
    intptr_t second;
};

struct WindowSpec {
    const char* title;
    int x, y;                 // client area's top-left on the screen
    int width, height;        // client size
    bool fullscreen;          // covers the screen; x, y, width, height unused
    bool resizable;           // with a sizing frame and a maximise box
};

// Creates a window owned by the calling thread and sends it its first erase and
// paint messages. 0 when no video driver at all can be started.
WindowHandle createwindow(const WindowSpec& layout);
// Owner thread only. Messages still queued are dropped.
void destroywindow(WindowHandle window);
// Owner thread only: the next message, waiting for one (pumping the system's
// events meanwhile). False when the window is gone.
bool getmessage(WindowHandle window, WindowMessage& msg);
// Any thread: queues a message; false when the window does not exist.
bool postmessage(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second);
// Any thread: queues the quit message.
bool postquit(WindowHandle window);
// What the system does with a message nobody handled: the erase message
// clears the client area to black; everything else answers 0.
intptr_t defaultmessage(const WindowMessage& msg);
bool windowexists(WindowHandle window);
// True when the calling thread owns the window.
bool ownswindow(WindowHandle window);
// Any thread: runs fn(context) on the window's owner, at once when the caller
// owns it, else at the owner's next getmessage. False when there is no such window.
bool runonowner(WindowHandle window, void (*fn)(void*), void* context);
// How many times a window's client area has been cleared by defaultmessage:
// whoever keeps a picture in a window draws it again after a change.
uint32_t windowerasecount();
// How many window events (a size changed, the window shown, exposed, ...) the
// system has sent our windows: a window drawn at one count still shows what
// was drawn while the count stays.
uint32_t windoweventcount();
// The newest window, 0 when none.
WindowHandle newestwindow();

// Any thread (queued for the owner when called elsewhere).
void setwindowrect(WindowHandle window, int x, int y, int width, int height);
void raisewindow(WindowHandle window);     // restores a minimised window, brings it to the front
void activatewindow(WindowHandle window);  // gives it the input focus
// The client area's top-left on the screen, as last known.
void clientorigin(WindowHandle window, int& x, int& y);
bool isminimised(WindowHandle window);
// Where a picture sits when scaled to fit a window, the rest left black: its
// rectangle in window pixels.
struct FitRect {
    int x = 0, y = 0, w = 0, h = 0;
};
FitRect fitpicture(int windowwidth, int windowheight, int picturewidth, int pictureheight);
// Pointer positions are in the pixels of the picture the window shows, not
// the window's: the display says which size it drew last (640 x 480 before
// anything is drawn), and the window maps the system's points into it.
void noteshownpicture(int width, int height);
// A window point to the shown picture's point (clamped to the picture), and
// a picture point to the middle of its window pixels.
void windowtopicture(int windowwidth, int windowheight, int& x, int& y);
void picturetowindow(int windowwidth, int windowheight, int& x, int& y);
// The desktop's size (640 x 480 when no display has been opened yet).
void screensize(int& width, int& height);
// The screen saver (and with it the power-off): its state, and a switch.
bool screensaverenabled();
void setscreensaver(bool enabled);
// The video driver in use ("x11", "offscreen", ...), empty before any window.
const char* videodriver();

// ---- one instance per install directory -----------------------------------------

// Claims the name for this install directory: true when this process is the
// first. Otherwise asks the first to bring its window forward and returns false.
bool claiminstance(const char* name);
// How many times another process has asked us to come forward.
int raiserequests();
// The running program's path.
std::string programpath();

}
