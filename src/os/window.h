// The main window and its companions. For now: message boxes and the cursor.
#pragma once
#include <cstdint>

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

}
