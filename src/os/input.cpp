/*
 * Translates between numberings of keys and keeps the input state that threads share. A key goes
 * from SDL's scan code through a table to a PC scan code with an extended bit; a scan code and its
 * extended flag then give a virtual key, which for the keypad also depends on NumLock. Lock
 * toggles and the keyboard type are atomics and are read without a mutex. Joysticks sit in a fixed
 * array of slots under one mutex: a slot takes state updates only between an attach and a detach,
 * and readers get copies.
 */
#include "os/input.h"

#include <SDL.h>

#include <atomic>
#include <mutex>

namespace os {

namespace {

// The table is searched from the sdl side. The pc side is not unique: backslash and the non-US
// hash key both give 0x2B, so a search the other way would have two answers.
struct ScanPair {
    SDL_Scancode sdl;
    int pc;   // scan | 0x100 when extended
};
// Lies just above the 7 scan bits, so one int keeps apart keys that share a code: Return is 0x1C,
// keypad Enter 0x11C.
constexpr int EXT = 0x100;

// SDL's keys (USB usage order) to the set-1 scan codes of a PC keyboard.
const ScanPair scanpairs[] = {
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_PRINTSCREEN, EXT | 0x37}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_PAUSE, 0x45},
    {SDL_SCANCODE_INSERT, EXT | 0x52}, {SDL_SCANCODE_HOME, EXT | 0x47}, {SDL_SCANCODE_PAGEUP, EXT | 0x49},
    {SDL_SCANCODE_DELETE, EXT | 0x53}, {SDL_SCANCODE_END, EXT | 0x4F}, {SDL_SCANCODE_PAGEDOWN, EXT | 0x51},
    {SDL_SCANCODE_RIGHT, EXT | 0x4D}, {SDL_SCANCODE_LEFT, EXT | 0x4B}, {SDL_SCANCODE_DOWN, EXT | 0x50},
    {SDL_SCANCODE_UP, EXT | 0x48}, {SDL_SCANCODE_NUMLOCKCLEAR, EXT | 0x45},
    {SDL_SCANCODE_KP_DIVIDE, EXT | 0x35}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_ENTER, EXT | 0x1C}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_APPLICATION, EXT | 0x5D}, {SDL_SCANCODE_KP_EQUALS, 0x59},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, EXT | 0x5B}, {SDL_SCANCODE_RCTRL, EXT | 0x1D}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, EXT | 0x38}, {SDL_SCANCODE_RGUI, EXT | 0x5C},
};

// Virtual keys of the keys without the extended flag, by scan code, as a US
// keyboard has them; the keypad's block (71..83) is decided apart.
const uint8_t plainvk[0x59] = {
    0, 0x1B, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 0xBD, 0xBB, 0x08, 0x09,    // 0x00
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 0xDB, 0xDD, 0x0D, 0x11, 'A', 'S',   // 0x10
    'D', 'F', 'G', 'H', 'J', 'K', 'L', 0xBA, 0xDE, 0xC0, 0x10, 0xDC, 'Z', 'X', 'C', 'V',  // 0x20
    'B', 'N', 'M', 0xBC, 0xBE, 0xBF, 0x10, 0x6A, 0x12, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74,  // 0x30
    0x75, 0x76, 0x77, 0x78, 0x79, 0x13, 0x91, 0, 0, 0, 0x6D, 0, 0, 0, 0x6B, 0,           // 0x40
    0, 0, 0, 0, 0, 0, 0xE2, 0x7A, 0x7B,                                                    // 0x50
};

// The keypad block 0x47..0x53: as navigation keys, and as digits (NumLock on).
const uint8_t padnav[13] = {VK_HOMEKEY, VK_UPKEY, VK_PAGEUP, VK_PADMINUS, VK_LEFTKEY, VK_CLEARKEY, VK_RIGHTKEY,
                            VK_PADPLUS, VK_ENDKEY, VK_DOWNKEY, VK_PAGEDOWN, VK_INSERTKEY, VK_DELETEKEY};
// Indexed by scan - 0x47 like padnav, so the order must follow the scan codes: 0x47 is digit 7,
// 0x4B is 4, 0x4F is 1, 0x52 is 0. Minus (0x4A) and plus (0x4E) are the same in both tables.
const uint8_t paddigit[13] = {VK_PAD0 + 7, VK_PAD0 + 8, VK_PAD0 + 9, VK_PADMINUS, VK_PAD0 + 4, VK_PAD0 + 5,
                              VK_PAD0 + 6, VK_PADPLUS, VK_PAD0 + 1, VK_PAD0 + 2, VK_PAD0 + 3, VK_PAD0, VK_PADPOINT};

// Bit n belongs to the LockKey of value n, and a set bit means the lock is on. All locks start
// off.
std::atomic<uint32_t> locks{0};
std::atomic<int> kbtype{4}, kbsubtype{0};

// Never destroyed: the window thread may still report a joystick while the
// program ends.
std::mutex& joylock = *new std::mutex;
// The caps and state count only while present is true; joylock guards all three.
struct Slot {
    bool present = false;
    JoystickCaps caps;
    JoystickState state;
};
// On the heap and never freed, like joylock: a plain array would have its names destroyed at exit
// while a thread could still be using them.
Slot* const slots = new Slot[MAXJOYSTICKS];

bool validslot(int slot)
{
    return slot >= 0 && slot < MAXJOYSTICKS;
}

}

// Tries the keypad block first, then the extended keys, then the plain table; 0 means the key has
// no virtual key here.
uint32_t virtualkey(int scan, bool extended, bool numlock)
{
    // Cuts a whole table code such as 0x148 down to 0x48, so the extended bit counts only when
    // passed as the flag. It also keeps the indexes below from being negative.
    scan &= 0x7F;
    if (scan >= 0x47 && scan <= 0x53) {
        // The separate arrow and navigation keys share the keypad's codes but ignore NumLock: 0x48
        // is Up when extended, otherwise Up or digit 8.
        if (extended)
            return padnav[scan - 0x47];
        return numlock ? paddigit[scan - 0x47] : padnav[scan - 0x47];
    }
    // These codes mean another key without the flag: 0x35 is the slash of the main block, 0x37 the
    // keypad's star. An unlisted extended code therefore gives 0 and does not fall through to its
    // plain twin.
    if (extended) {
        switch (scan) {
        case 0x1C: return VK_ENTER;
        case 0x1D: return VK_CTRLKEY;
        case 0x35: return VK_PADSLASH;
        case 0x37: return VK_PRINTSCREEN;
        case 0x38: return VK_ALTKEY;
        case 0x45: return VK_NUMLOCK;
        case 0x5B: return VK_LEFTWIN;
        case 0x5C: return VK_RIGHTWIN;
        case 0x5D: return VK_APPLICATION;
        default: return 0;
        }
    }
    // The table ends at 0x58, but scanpairs holds plain codes up to 0x7D; the bound turns those
    // into 0.
    return scan < static_cast<int>(sizeof plainvk) ? plainvk[scan] : 0;
}

// A linear search. 0 can stand for "not found" because no row has it as its code.
int pcscancode(int sdlscancode)
{
    for (const ScanPair& p : scanpairs)
        if (p.sdl == sdlscancode)
            return p.pc;
    return 0;
}

// Goes by way of SDL's own scan code. A name SDL does not know and a key the table lacks both give
// 0.
int namedscancode(const char* keyname)
{
    const SDL_Scancode code = SDL_GetScancodeFromName(keyname ? keyname : "");
    return code == SDL_SCANCODE_UNKNOWN ? 0 : pcscancode(code);
}

std::vector<std::pair<int, int>> scancodetable()
{
    std::vector<std::pair<int, int>> out;
    for (const ScanPair& p : scanpairs)
        out.emplace_back(p.sdl, p.pc);
    return out;
}

bool locktoggled(LockKey key)
{
    // The shift binds tighter than the mask: with locks at 2, LOCK_NUM gives 2 >> 1 & 1, which is
    // 1.
    return (locks.load() >> key & 1) != 0;
}

void togglelock(LockKey key)
{
    // Flips the bit in one atomic step, so toggles from two threads cannot overwrite each other.
    locks.fetch_xor(1u << key);
}

void keyboardtype(int& type, int& subtype)
{
    type = kbtype.load();
    subtype = kbsubtype.load();
}

void setkeyboardtype(int type, int subtype)
{
    kbtype.store(type);
    kbsubtype.store(subtype);
}

int joystickslots()
{
    return MAXJOYSTICKS;
}

bool joystickcaps(int slot, JoystickCaps& caps)
{
    if (!validslot(slot))
        return false;
    std::lock_guard<std::mutex> hold(joylock);
    if (!slots[slot].present)
        return false;
    // Copied under the lock, because an attach or detach may replace the name string meanwhile. On
    // a false return the caller's caps are untouched.
    caps = slots[slot].caps;
    return true;
}

bool joystickstate(int slot, JoystickState& state)
{
    if (!validslot(slot))
        return false;
    std::lock_guard<std::mutex> hold(joylock);
    if (!slots[slot].present)
        return false;
    state = slots[slot].state;
    return true;
}

const char* joystickdriverkey()
{
    return "SDL";
}

void attachjoystick(int slot, const JoystickCaps& caps)
{
    if (!validslot(slot))
        return;
    std::lock_guard<std::mutex> hold(joylock);
    slots[slot].present = true;
    slots[slot].caps = caps;
    // Back to centred axes and no buttons, so that nothing left by an earlier joystick in this
    // slot is read as the new one's.
    slots[slot].state = JoystickState{};
}

void updatejoystick(int slot, const JoystickState& state)
{
    if (!validslot(slot))
        return;
    std::lock_guard<std::mutex> hold(joylock);
    // A report for an empty slot is dropped, so one that comes after the detach does not bring the
    // joystick back.
    if (slots[slot].present)
        slots[slot].state = state;
}

void detachjoystick(int slot)
{
    if (!validslot(slot))
        return;
    std::lock_guard<std::mutex> hold(joylock);
    slots[slot] = Slot{};
}

}
