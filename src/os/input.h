// Keyboard, mouse and joysticks as the game's input code sees them.
//
// Keys are PC set-1 scan codes (7 bits) with the extended flag of the 0xE0
// prefix; they arrive as key messages of the main window (os/window.h) with
// the scan code, the extended flag and the repeat count packed in the second
// parameter as the key messages always carried them:
//
//   bits 0..15 repeat count, 16..23 scan code, 24 extended, 30 key was down,
//   31 key is being released.
//
// The first parameter of a key message is the key's virtual-key code.
// NumLock is scan 0x45 with the extended flag and Pause is 0x45 without it,
// as the key messages have always reported them.
//
// Joysticks are read on demand: axes 0..0xFFFF with the centre at 0x8000,
// buttons as a bit mask, the hat in hundredths of a degree (0xFFFF centred).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace os {

// ---- keys --------------------------------------------------------------------

// Packs and unpacks the second parameter of a key message.
constexpr int64_t keyparam(int scan, bool extended, int repeat, bool wasdown, bool up)
{
    return static_cast<int64_t>((static_cast<uint32_t>(repeat) & 0xFFFFu) | ((static_cast<uint32_t>(scan) & 0x7Fu) << 16) |
                                (extended ? 1u << 24 : 0u) | (wasdown ? 1u << 30 : 0u) | (up ? 1u << 31 : 0u));
}
constexpr int keyrepeat(int64_t param) { return static_cast<int>(param & 0xFFFF); }
constexpr int keyscan(int64_t param) { return static_cast<int>((param >> 16) & 0x7F); }
constexpr bool keyextended(int64_t param) { return ((param >> 24) & 1) != 0; }

// The virtual-key codes the library looks at.
enum : uint32_t {
    VK_BACKSPACE = 0x08, VK_TABKEY = 0x09, VK_CLEARKEY = 0x0C, VK_ENTER = 0x0D, VK_SHIFTKEY = 0x10,
    VK_CTRLKEY = 0x11, VK_ALTKEY = 0x12, VK_PAUSEKEY = 0x13, VK_CAPSLOCK = 0x14, VK_ESCAPE = 0x1B,
    VK_SPACEBAR = 0x20, VK_PAGEUP = 0x21, VK_PAGEDOWN = 0x22, VK_ENDKEY = 0x23, VK_HOMEKEY = 0x24,
    VK_LEFTKEY = 0x25, VK_UPKEY = 0x26, VK_RIGHTKEY = 0x27, VK_DOWNKEY = 0x28, VK_PRINTSCREEN = 0x2C,
    VK_INSERTKEY = 0x2D, VK_DELETEKEY = 0x2E, VK_LEFTWIN = 0x5B, VK_RIGHTWIN = 0x5C, VK_APPLICATION = 0x5D,
    VK_PAD0 = 0x60,   // .. VK_PAD0 + 9
    VK_PADSTAR = 0x6A, VK_PADPLUS = 0x6B, VK_PADMINUS = 0x6D, VK_PADPOINT = 0x6E, VK_PADSLASH = 0x6F,
    VK_F1 = 0x70,     // .. VK_F1 + 11 = F12
    VK_NUMLOCK = 0x90, VK_SCROLLLOCK = 0x91,
};

// The virtual key of a scan code as a US keyboard gives it; the keypad's
// digit keys depend on NumLock.
uint32_t virtualkey(int scan, bool extended, bool numlock);

// The scan code of a key named as SDL names it ("A", "Keypad 7", "Right"...):
// scan | 0x100 when extended; 0 for a key without one.
int namedscancode(const char* keyname);
// Every (SDL scan code, our scan | 0x100 extended) pair of the table.
std::vector<std::pair<int, int>> scancodetable();

// The lock keys' toggles as this program has seen them.
enum LockKey { LOCK_CAPS = 0, LOCK_NUM = 1, LOCK_SCROLL = 2 };
bool locktoggled(LockKey key);
// Presses and releases the lock key as the user would: the toggle changes at
// once and the main window receives the two key messages.
void presslockkey(LockKey key);

// The keyboard's type and subtype as the system reports them (4 and 0, an
// enhanced keyboard, unless a test says otherwise).
void keyboardtype(int& type, int& subtype);
void setkeyboardtype(int type, int subtype);   // test hook

// ---- injected events -----------------------------------------------------------

// What a user, or a test, does to the main window. Injected events take the same
// way through the window thread as the system's own.
struct InputEvent {
    enum Kind {
        keydown, keyup,
        mousemove, mousedown, mouseup,   // button: 0 left, 1 right, 2 middle
        focusgained, focuslost, minimised,
        closerequest,
    } kind;
    int scan = 0;
    bool extended = false;
    int repeat = 1;
    int x = 0, y = 0;
    int button = 0;
    bool doubleclick = false;
};
// Queues the event for the newest window; false when there is none.
bool injectinput(const InputEvent& event);

// ---- mouse ---------------------------------------------------------------------

// Moves the system cursor to the point of the newest window's client area.
void warpmouse(int x, int y);

// ---- joysticks -----------------------------------------------------------------

constexpr int MAXJOYSTICKS = 16;
constexpr int JOYAXES = 6;        // x, y, z, r, u, v
constexpr uint32_t POVCENTRED = 0xFFFF;

struct JoystickCaps {
    std::string name;             // the product's name
    int buttons = 0;
    int axes = 0;                 // how many of x, y, z, r, u, v it has
    bool pov = false;
};
struct JoystickState {
    uint32_t axis[JOYAXES] = {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
    uint32_t buttons = 0;
    uint32_t pov = POVCENTRED;
};

// How many joysticks the system can have.
int joystickslots();
// False when no joystick is attached at that slot.
bool joystickcaps(int slot, JoystickCaps& caps);
bool joystickstate(int slot, JoystickState& state);
// The registry key name of the joystick driver.
const char* joystickdriverkey();

// A joystick comes, moves and goes: the window thread reports the system's
// devices this way, and tests attach fake ones the same way.
void attachjoystick(int slot, const JoystickCaps& caps);
void updatejoystick(int slot, const JoystickState& state);
void detachjoystick(int slot);

// ---- for the window's event pump ---------------------------------------------------

// Our scan code (| 0x100 when extended) of an SDL scan code; 0 for none.
int pcscancode(int sdlscancode);
void togglelock(LockKey key);

}
