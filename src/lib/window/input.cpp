/*
 * Turns the window's key and mouse messages into state and a key queue that the program polls, and
 * reads joysticks on request. lib_keydown and lib_char put events in a ring; readring takes them
 * out and translates those that carry only a scan code at that moment, with the modifiers then
 * held. dispatchhotkey reads the ring and gives registered keys to their handlers, while getkey
 * asks whatever source setkeyhandler stored. Mouse messages reach the shared atomics through
 * updatemouse, which ignores them until mouseon is set, as initmouse does.
 */
#include "lib/window/input.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "lib/core/systask.h"
#include "os/input.h"
#include "os/registry.h"
#include "os/thread.h"
#include "lib/io/files.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"

namespace {

// ---- translation tables --------------------------------------------------------------

constexpr int TABLESCANS = 91;
// The F11 and F12 rows below list their entries in this order.
enum Table { NORMAL, SHIFT, CAPS, CTRL, ALT, TABLES };
using KeyTable = uint8_t[TABLES][TABLESCANS];

// An entry below 0x80 is a character; 0x80..0x8F is a key code entry x 256 and
// 0x90 up is (entry - 0x80) x 256, so the codes 0x1000..0x7F00 and
// 0x8000..0x8F00 both fit in a byte.
struct Tables {
    KeyTable t{};
    constexpr Tables()
    {
        // The position in the string is the scan code, 0 to 57. The literals are split because a
        // hex escape would otherwise swallow the digits that follow it.
        const char* lower = "\0\x1b" "1234567890-=\b\t" "qwertyuiop[]\r\0" "asdfghjkl;'`\0\\" "zxcvbnm,./\0*\0 ";
        const char* upper = "\0\x1b" "!@#$%^&*()_+\b\x8f" "QWERTYUIOP{}\r\0" "ASDFGHJKL:\"~\0|" "ZXCVBNM<>?\0\0\0 ";
        for (int s = 0; s <= 57; s++) {
            const uint8_t lo = static_cast<uint8_t>(lower[s]);
            const uint8_t up = static_cast<uint8_t>(upper[s]);
            const bool letter = lo >= 'a' && lo <= 'z';
            t[NORMAL][s] = lo;
            t[SHIFT][s] = up;
            // CapsLock changes letters only: the 1 key stays 1 and does not become an exclamation
            // mark.
            t[CAPS][s] = letter ? up : lo;
            // Ctrl with a letter gives 1 for A up to 26 for Z.
            t[CTRL][s] = letter ? static_cast<uint8_t>(lo - 'a' + 1) : 0;
            // Letters start at scan code 16, so the entry is never below 0x90: Alt+Q is 0x90,
            // which entrycode turns into 0x1000.
            t[ALT][s] = letter ? static_cast<uint8_t>(0x80 + s) : 0;
        }
        t[CAPS][15] = 0x8F;      // Shift+Tab's code, CapsLock or not
        t[CAPS][55] = 0;         // keypad star without modifiers only
        t[CTRL][50] = 0xB2;      // Ctrl+M is not Enter: 3200
        // Pairs of scan code and entry. They are written after the loop because it has just set
        // these places to 0.
        const uint8_t ctrlkeys[][2] = {{1, 0x1B}, {7, 0x1E}, {12, 0x1F}, {14, 0x7F}, {15, 0x09}, {26, 0x1B},
                                       {27, 0x1D}, {28, 0x0D}, {43, 0x1C}, {57, 0x20}};
        for (const auto& k : ctrlkeys)
            t[CTRL][k[0]] = k[1];
        const uint8_t altkeys[][2] = {{1, 0x1B}, {14, 0x08}, {15, 0x8F}, {28, 0x0D}, {57, 0x20}};
        for (const auto& k : altkeys)
            t[ALT][k[0]] = k[1];
        for (int f = 0; f < 10; f++) {   // F1..F10
            t[NORMAL][59 + f] = static_cast<uint8_t>(0xBB + f);
            t[SHIFT][59 + f] = t[CAPS][59 + f] = static_cast<uint8_t>(0xD4 + f);
            t[CTRL][59 + f] = static_cast<uint8_t>(0xDE + f);
            // The entries for F1 to F8 run up to 0xFF, code 0x7F00. F9 and F10 go on from 0x80,
            // which stands for 0x8000.
            t[ALT][59 + f] = static_cast<uint8_t>(f < 8 ? 0xF8 + f : 0x80 + f - 8);
        }
        // Scan codes 71 to 83, the same whatever modifier is held. The two plain characters are
        // the keypad's minus at 74 and plus at 78.
        const uint8_t pad[13] = {0xC7, 0xC8, 0xC9, 0x2D, 0xCB, 0xCC, 0xCD, 0x2B, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3};
        const uint8_t f11[TABLES] = {0x87, 0x89, 0x89, 0x8B, 0x8D};
        const uint8_t f12[TABLES] = {0x88, 0x8A, 0x8A, 0x8C, 0x8E};
        for (int tab = 0; tab < TABLES; tab++) {
            for (int k = 0; k < 13; k++)
                t[tab][71 + k] = pad[k];
            t[tab][87] = f11[tab];
            t[tab][88] = f12[tab];
        }
    }
};
constexpr Tables tables;

// F1's entry 0xBB gives 0x3B00, and F11's entry 0x87 gives 0x8700.
int entrycode(uint8_t e)
{
    if (e < 0x80)
        return e;
    if (e < 0x90)
        return e * 256;
    return (e - 0x80) * 256;
}

// The scan codes of the Japanese (NEC) keyboard, moved to where a US keyboard
// has those keys: its Esc is 0, its '1' is 1, and so on.
const uint8_t japanese[128] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 43, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 41, 26, 28, 30,
    31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 27, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 0, 57, 0, 81, 73, 82, 83,
    72, 75, 77, 80, 71, 79, 74, 70, 71, 72, 73, 55, 75, 76, 77, 78, 79, 80, 81, 0, 82, 0, 83, 0, 87, 88,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    59, 60, 61, 62, 63, 64, 65, 66, 67, 68,
    0, 0, 0, 0, 42, 58, 0, 56, 29,
};

// ---- key state ---------------------------------------------------------------------

std::atomic<Mutex*> ringmutex{nullptr};
// An event with code 0 waits for translation when it is read; any other code is final.
KeyEvent ring[KEYRINGSLOTS];   // under the ring lock
// The tail is the oldest event and the head is the next slot to write. Equal indices mean empty,
// so the ring holds one event fewer than its capacity.
int ringhead, ringtail, ringcapacity = KEYRINGSLOTS;
// It changes when the CapsLock event is read, not when the key is pressed, so keys queued before
// it keep the earlier state.
bool capsstate;                // the translation's CapsLock, under the ring lock

// Indexed by scan code after substitution, 1 while the key is down.
std::atomic<uint8_t> keystate[128];
std::atomic<uint32_t> keypresses[128];   // each key's presses (not its repeats)
std::atomic<int> rawmode{0};
std::atomic<KeySource> keysource{nullptr};
// Null means that scan codes are used as they come.
std::atomic<const uint8_t*> substitution{nullptr};

// The lock is made on first use. The second look under the standard mutex keeps two threads from
// each making one.
Mutex* ringlock()
{
    Mutex* lock = ringmutex.load();
    if (lock)
        return lock;
    static std::mutex creating;
    std::lock_guard<std::mutex> hold(creating);
    if (!(lock = ringmutex.load())) {
        lock = allocmutex();
        ringmutex.store(lock);
    }
    return lock;
}

class RingLock {
public:
    RingLock() : m(ringlock()) { lockmutex(m); }
    ~RingLock() { unlockmutex(m); }
    RingLock(const RingLock&) = delete;
    RingLock& operator=(const RingLock&) = delete;

private:
    Mutex* m;
};

// Callers pass constants below 128; there is no range check here.
bool held(int scan)
{
    return keystate[scan].load(std::memory_order_relaxed) != 0;
}

// Which table a key reads through, from the keys held down.
Table tablenow(bool caps)
{
    // Alt wins over Ctrl, Ctrl over Shift and Shift over CapsLock. The keys count as they are held
    // when the event is read, which may be later than the press.
    if (held(56))
        return ALT;
    if (held(29))
        return CTRL;
    if (held(42) || held(54))
        return SHIFT;
    return caps ? CAPS : NORMAL;
}

// Ring lock held. CapsLock toggles the translation's state and gives nothing.
int translatescan(int scan)
{
    if (scan == 58) {
        capsstate = !capsstate;
        return 0;
    }
    // Scan codes beyond the tables give 0, and readring then drops the event.
    if (scan < 0 || scan >= TABLESCANS)
        return 0;
    return entrycode(tables.t[tablenow(capsstate)][scan]);
}

// Repeats go in as separate events under one lock, so events from another thread cannot fall
// between them.
void putkeys(const KeyEvent& event, int count)
{
    RingLock hold;
    for (int i = 0; i < count; i++) {
        ring[ringhead] = event;
        const int next = (ringhead + 1) % ringcapacity;
        if (next == ringtail)
            ringtail = (ringtail + 1) % ringcapacity;   // full: the oldest goes
        ringhead = next;
    }
}

// The next key (scan code in bits 16..23, key code in the low 16), 0 when the
// ring is empty. Events that translate to nothing are dropped by both get and
// peek, so that CapsLock toggles once however often the ring is peeked.
int readring(bool take)
{
    // The lock covers the translation as well, since that may change the CapsLock state.
    RingLock hold;
    while (ringtail != ringhead) {
        const KeyEvent e = ring[ringtail];
        const int code = e.code ? e.code : translatescan(e.scan);
        if (!code) {
            ringtail = (ringtail + 1) % ringcapacity;
            continue;
        }
        if (take)
            ringtail = (ringtail + 1) % ringcapacity;
        // The code is never 0 here, so a result of 0 can only mean an empty ring. Alt+Q gives
        // 0x101000: scan code 16 above code 0x1000.
        return e.scan << 16 | code;
    }
    return 0;
}

// More repeats than the ring has slots would just overwrite each other. The lock is released on
// return, before putkeys takes it again.
int repeatcount(intptr_t second)
{
    RingLock hold;
    return std::min(os::keyrepeat(second), ringcapacity);
}

// Key-down, key-up and character messages share this, so the key state and the ring agree on the
// numbering. The hook filter reads scan codes without it.
int messagescan(intptr_t second)
{
    const int scan = os::keyscan(second);
    const uint8_t* table = substitution.load();
    return table ? table[scan] : scan;
}

// A null window never matches, even while the record has none either.
bool forus(DisplayRecord* display, WindowHandle window)
{
    return display && window && window == display->window.load();
}

// ---- hot keys -------------------------------------------------------------------------

constexpr int HOTKEYSLOTS = 64;
std::mutex hotkeylock;
// A slot is free when its handler is null.
HotKeyHandler hotkeys[HOTKEYSLOTS];
// The stored number is one more than the slot, so that the zeroed table means no hot key.
uint8_t hotlow[128];    // slot + 1 by low byte & 0x7F, for codes with a low byte
uint8_t hothigh[256];   // slot + 1 by high byte, for codes whose low byte is 0:
                        // every high byte has a place, F11, F12 and Shift+Tab too
std::atomic<int> hotreentry{1};

// Returns a reference so that sethotkey can change the place it finds. F1's 0x3B00 goes to the
// high table at 0x3B, and a lower-case a to the low table at 0x61.
uint8_t& hotindex(int key)
{
    return (key & 0xFF) ? hotlow[key & 0x7F] : hothigh[(key >> 8) & 0xFF];
}

// ---- keyboard hook -------------------------------------------------------------------

std::atomic<int> hookwanted{0}, hookinstalled{0}, hookaltfilter{0};
std::atomic<KeyHookCallback> hookcallback{nullptr};
std::atomic<void (*)()> hookaway{nullptr};

// ---- mouse -----------------------------------------------------------------------------

std::atomic<int> mousex{0}, mousey{0}, mousebuttons{0};
std::atomic<int> minx{0}, miny{0}, maxx{0}, maxy{0};
std::atomic<MouseCallback> mousecallbacks[MOUSECALLBACKS];

// The fetch gives the count before the change, so the adjustment makes the result the new count.
int hidecursorcall(int) { return displayrecord.cursorshow.fetch_sub(1) - 1; }
int showcursorcall(int) { return displayrecord.cursorshow.fetch_add(1) + 1; }
// Brings the shared display record up to date with the values the mouse messages left here.
int copymousecall(int)
{
    displayrecord.mousex.store(mousex.load());
    displayrecord.mousey.store(mousey.load());
    displayrecord.mousebuttons.store(mousebuttons.load());
    return mousebuttons.load();
}

int clampto(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// ---- joysticks -------------------------------------------------------------------------

std::atomic<int> joystickcount{0};

}

// ---- keys ------------------------------------------------------------------------------

int getkey()
{
    // Loaded once, so that the source tested is the one called even if another thread changes it.
    KeySource source = keysource.load();
    return source ? source() : 0;
}

void setkeyhandler(KeySource source)
{
    keysource.store(source);
}

int dispatchhotkey()
{
    // The counter is 1 at rest and the first caller takes it to 0. A call from inside a handler
    // gets -1, so it returns its key without starting another handler.
    if (hotreentry.fetch_sub(1) - 1 != 0) {   // a hot key's handler is running
        hotreentry.fetch_add(1);
        return readring(true) & 0xFFFF;
    }
    int key = readring(true) & 0xFFFF;
    HotKeyHandler handler = nullptr;
    if (key) {
        // The lock ends with this block, before the handler runs, so a handler may itself call
        // sethotkey.
        std::lock_guard<std::mutex> hold(hotkeylock);
        if (const int slot = hotindex(key))
            handler = hotkeys[slot - 1];
    }
    if (handler) {
        handler(key);
        // A key that a handler has taken is reported as no key.
        key = 0;
    }
    hotreentry.fetch_add(1);
    return key;
}

// Gives 1 when done, or 0 for key 0 and when no slot is free. A null handler removes the key, and
// that succeeds even if it was not set.
int sethotkey(int key, HotKeyHandler handler)
{
    key &= 0xFFFF;
    if (!key)
        return 0;
    std::lock_guard<std::mutex> hold(hotkeylock);
    uint8_t& index = hotindex(key);
    if (!handler) {
        if (index)
            hotkeys[index - 1] = nullptr;
        index = 0;
        return 1;
    }
    // A key already set keeps its slot, so replacing its handler works with all the slots in use.
    if (index) {
        hotkeys[index - 1] = handler;
        return 1;
    }
    for (int slot = 0; slot < HOTKEYSLOTS; slot++)
        if (!hotkeys[slot]) {
            hotkeys[slot] = handler;
            index = static_cast<uint8_t>(slot + 1);
            return 1;
        }
    return 0;
}

// Needs a key source that delivers keys: without one getkey gives 0 and the wait goes on. System
// tasks keep running meanwhile.
int inkey()
{
    checksurfacecall("inkey");
    for (;;) {
        runsystemtasks(0);
        if (const int key = getkey())
            return key;
        os::sleep(1);
    }
}

// The keys are looked at before the time, so a wait of 0 ticks still picks up a key that is ready.
int waitkeyticks(uint32_t ticks)
{
    const TickWait start = startwait();
    for (;;) {
        runsystemtasks(0);
        if (const int key = getkey())
            return key;
        if (tickswaited(start) >= ticks)
            return 0;
        os::sleep(1);
    }
}

// Reads the ring directly, so queued hot keys are thrown away without their handlers running.
void flushkeys()
{
    while (readring(true)) {
    }
}

// Looks at the ring itself, not at the source getkey uses, so a hot key shows up here too.
int peekkey()
{
    return readring(false) & 0xFFFF;
}

int getkeystate(int scan)
{
    return scan >= 0 && scan < 128 ? keystate[scan].load(std::memory_order_relaxed) : 0;
}

uint32_t getkeypresses(int scan)
{
    return scan >= 0 && scan < 128 ? keypresses[scan].load(std::memory_order_relaxed) : 0;
}

void initkeybuffer()
{
    windowlock();
    // From here on key presses are queued as scan codes and translated when read.
    rawmode.store(1);
    clearkeystate();
}

// Back to translation as messages arrive: special keys in lib_keydown, characters through
// lib_char.
void resetkeyflag()
{
    rawmode.store(0);
}

void setkeyringsize(int capacity)
{
    RingLock hold;
    ringcapacity = std::clamp(capacity, 1, KEYRINGSLOTS);
    // Old indices could lie outside a smaller ring, so whatever was queued is dropped. A capacity
    // of 1 leaves no room for any key.
    ringhead = ringtail = 0;
}

void resetkeyring()
{
    ringlock();
    setkeyringsize(KEYRINGSLOTS);
}

void setlockkey(int key, int state)
{
    if (key < os::LOCK_CAPS || key > os::LOCK_SCROLL)
        return;
    const auto lock = static_cast<os::LockKey>(key);
    // A press flips the lock, so it is sent only when the present state is the wrong one.
    if (os::locktoggled(lock) != (state != 0))
        os::presslockkey(lock);
}

void clearnumlock()
{
    setlockkey(os::LOCK_NUM, 0);
}

void setnumlock()
{
    setlockkey(os::LOCK_NUM, 1);
}

// Any other keyboard clears the table, so detecting again after a change of keyboard undoes the
// substitution.
int detectkeyboardtype()
{
    int type, subtype;
    os::keyboardtype(type, subtype);
    if (type == 7 && subtype >= 0x0D01 && subtype <= 0x0D04) {
        substitution.store(japanese);
        return 1;
    }
    substitution.store(nullptr);
    return 0;
}

int haskeysubstitution()
{
    return substitution.load() != nullptr;
}

int rawkeys()
{
    return rawmode.load();
}

// The press counts are left alone, so a caller comparing two readings of getkeypresses is not
// disturbed.
void clearkeystate()
{
    for (auto& k : keystate)
        k.store(0, std::memory_order_relaxed);
}

int keycharacter(int scan)
{
    if (scan < 0 || scan >= TABLESCANS)
        return 0;
    // Uses the system's CapsLock state, because the translation's own changes only as the ring is
    // read.
    const Table table = tablenow(os::locktoggled(os::LOCK_CAPS));
    if (scan == 15 && table != ALT)
        return '\t';   // the system's translation gives Shift+Tab a tab too
    const uint8_t e = tables.t[table][scan];
    // Entries from 0x80 up stand for key codes and have no character.
    return e < 0x80 ? e : 0;
}

// Gives the codes of the unmodified table whatever modifiers are held: F3 is 0x3B00 + 2 x 0x100 =
// 0x3D00. A result of 0 means the key has no code here, and lib_keydown then leaves it alone.
int translatevirtualkey(uint32_t vk)
{
    switch (vk) {
    case os::VK_PAGEUP: case os::VK_PAD0 + 9: return 0x4900;
    case os::VK_PAGEDOWN: case os::VK_PAD0 + 3: return 0x5100;
    case os::VK_ENDKEY: case os::VK_PAD0 + 1: return 0x4F00;
    case os::VK_HOMEKEY: case os::VK_PAD0 + 7: return 0x4700;
    case os::VK_LEFTKEY: case os::VK_PAD0 + 4: return 0x4B00;
    case os::VK_UPKEY: case os::VK_PAD0 + 8: return 0x4800;
    case os::VK_RIGHTKEY: case os::VK_PAD0 + 6: return 0x4D00;
    case os::VK_DOWNKEY: case os::VK_PAD0 + 2: return 0x5000;
    case os::VK_INSERTKEY: case os::VK_PAD0: return 0x5200;
    case os::VK_DELETEKEY: return 0x5300;
    case os::VK_PAD0 + 5: return 0x4C00;
    case os::VK_F1 + 10: return 0x8700;
    case os::VK_F1 + 11: return 0x8800;
    default:
        if (vk >= os::VK_F1 && vk < os::VK_F1 + 10)
            return static_cast<int>(0x3B00 + (vk - os::VK_F1) * 0x100);
        return 0;
    }
}

int lib_keydown(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t first, intptr_t second, intptr_t*)
{
    if (!forus(display, window))
        return 1;
    const int count = repeatcount(second);
    const int scan = messagescan(second);
    // The exchange returns the old state, so only the change from up to down counts as a press.
    // Held-down repeats find 1 already there.
    if (keystate[scan & 0x7F].exchange(1, std::memory_order_relaxed) == 0)
        keypresses[scan & 0x7F].fetch_add(1, std::memory_order_relaxed);
    // A wait for the next tick or event ends at once: a key may be what it
    // waits for.
    wakeforevent();
    const auto extended = static_cast<uint8_t>(os::keyextended(second));
    if (rawmode.load()) {
        // Code 0 leaves the translation to readring. Returning 1 reports the key as dealt with.
        putkeys(KeyEvent{extended, static_cast<uint8_t>(scan), 0}, count);
        return 1;
    }
    // Special keys are queued with their code now; for the rest 0 is returned and nothing is
    // queued here.
    if (const int code = translatevirtualkey(static_cast<uint32_t>(first))) {
        putkeys(KeyEvent{extended, static_cast<uint8_t>(scan), static_cast<uint16_t>(code)}, count);
        return 1;
    }
    return 0;
}

int lib_keyup(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t, intptr_t second, intptr_t*)
{
    if (!forus(display, window))
        return 1;
    const int scan = messagescan(second) & 0x7F;
    if (scan == 42 || scan == 54) {   // either Shift lets go of both
        keystate[42].store(0, std::memory_order_relaxed);
        keystate[54].store(0, std::memory_order_relaxed);
    } else {
        keystate[scan].store(0, std::memory_order_relaxed);
    }
    return 0;
}

// The character is already translated, so it goes in as a final code and the tables are not used
// for it.
int lib_char(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t first, intptr_t second, intptr_t*)
{
    if (!forus(display, window))
        return 1;
    putkeys(KeyEvent{static_cast<uint8_t>(os::keyextended(second)), static_cast<uint8_t>(messagescan(second)),
                     static_cast<uint16_t>(first)},
            repeatcount(second));
    return 1;
}

// ---- keyboard hook -------------------------------------------------------------------

void setkeyboardhook(int altfilter, KeyHookCallback callback)
{
    // The settings are stored before the installed flag, so the filter never runs on a new
    // installation with the old ones.
    hookaltfilter.store(altfilter);
    hookcallback.store(callback);
    hookwanted.store(1);
    if (!hookinstalled.load())
        installkeyboardhook(1);
}

void removekeyboardhook()
{
    hookwanted.store(0);
    hookcallback.store(nullptr);
    installkeyboardhook(0);
}

void setkeyhookaway(void (*away)())
{
    hookaway.store(away);
}

void callkeyhookaway()
{
    // The pointer is loaded once, so it cannot turn null between the test and the call.
    if (void (*away)() = hookaway.load(); away && hookwanted.load())
        away();
}

int keyhookwanted()
{
    return hookwanted.load();
}

int keyhookinstalled()
{
    return hookinstalled.load();
}

// Records the state that filterhookedkey tests; with 0 the filter lets every key through.
void installkeyboardhook(int install)
{
    hookinstalled.store(install ? 1 : 0);
}

// Returns nonzero for a key to be held back from the system, and 0 for one to let through. It acts
// only while the display is active.
int filterhookedkey(uint32_t, intptr_t second)
{
    if (!hookinstalled.load() || !displayrecord.active.load())
        return 0;
    const int scan = os::keyscan(second);
    const bool extended = os::keyextended(second);
    int modifier = 0, key = 0;
    // Alt+Tab and Alt+Esc, filtered only on request. The modifier comes from the key state that
    // lib_keydown and lib_keyup keep.
    if (hookaltfilter.load() && held(56) && !extended && (scan == 15 || scan == 1)) {
        modifier = 56;
        key = scan;
    } else if (held(29) && !extended && scan == 1) {
        modifier = 29;
        // The Windows keys, the menu key and Print Screen. The callback gets modifier 0 and a
        // virtual key code here, where the cases above pass a scan code.
        key = 1;
    } else if (extended && (scan == 0x5B || scan == 0x5C || scan == 0x5D || scan == 0x37)) {
        key = static_cast<int>(os::virtualkey(scan, true, false));
    } else {
        return 0;
    }
    KeyHookCallback callback = hookcallback.load();
    // Without a callback the key is held back; with one, its answer decides.
    return callback ? (callback(modifier, key) != 0) : 1;
}

// ---- mouse -----------------------------------------------------------------------------

int nullhandler(int)
{
    return 0;
}

int initmouse()
{
    mousex.store(0);
    mousey.store(0);
    mousebuttons.store(0);
    minx.store(0);
    miny.store(0);
    maxx.store(displayrecord.width.load());
    maxy.store(displayrecord.height.load());
    displayrecord.mouseon.store(1);
    // Each slot gets a handler that does nothing, so callers need no null test.
    for (int i = 0; i < MOUSECALLBACKS; i++)
        mousecallbacks[i].store(nullhandler);
    mousecallbacks[0].store(hidecursorcall);
    mousecallbacks[1].store(hidecursorcall);
    mousecallbacks[2].store(showcursorcall);
    mousecallbacks[3].store(copymousecall);
    return 1;
}

// Null puts the empty handler back, and a slot out of range is ignored.
void setmousecallback(int slot, MouseCallback callback)
{
    if (slot >= 0 && slot < MOUSECALLBACKS)
        mousecallbacks[slot].store(callback ? callback : nullhandler);
}

MouseCallback getmousecallback(int slot)
{
    if (slot < 0 || slot >= MOUSECALLBACKS)
        return nullhandler;
    // Before initmouse the slots are still null, hence the second test.
    MouseCallback callback = mousecallbacks[slot].load();
    return callback ? callback : nullhandler;
}

void readmouse(int* buttons, int* x, int* y)
{
    if (buttons)
        *buttons = mousebuttons.load();
    if (x)
        *x = mousex.load();
    if (y)
        *y = mousey.load();
}

// Moves the stored position into the range but not the cursor itself; the next mouse message does
// that.
void setmouserange(int lx, int ly, int hx, int hy)
{
    minx.store(lx);
    miny.store(ly);
    maxx.store(hx);
    maxy.store(hy);
    mousex.store(clampto(mousex.load(), lx, hx));
    mousey.store(clampto(mousey.load(), ly, hy));
}

void setmousepos(int x, int y)
{
    x = clampto(x, minx.load(), maxx.load());
    y = clampto(y, miny.load(), maxy.load());
    // The main thread skips the lock; other threads take it if it exists, so that both copies of
    // the position and the cursor change together.
    const bool locked = !iscurrentthread(THREAD_MAIN) && liblock;
    if (locked)
        lockmutex(liblock);
    mousex.store(x);
    mousey.store(y);
    displayrecord.mousex.store(x);
    displayrecord.mousey.store(y);
    os::warpmouse(x, y);
    if (locked)
        unlockmutex(liblock);
}

void placecursor(DisplayRecord*, int x, int y)
{
    os::warpmouse(x, y);
    os::showcursor(false);
}

namespace {

// The window thread's update from a mouse message.
void updatemouse(uintptr_t first, intptr_t second, bool button)
{
    if (!displayrecord.mouseon.load())
        return;
    const int buttons = ((first & os::MOUSE_LEFT) ? 1 : 0) | ((first & os::MOUSE_RIGHT) ? 2 : 0) |
                        ((first & os::MOUSE_MIDDLE) ? 4 : 0);
    // Each half is a signed 16-bit number: 0xFFFF is -1, a point just left of the window, and not
    // 65535.
    const int rawx = static_cast<int16_t>(second & 0xFFFF);
    const int rawy = static_cast<int16_t>((second >> 16) & 0xFFFF);
    const int x = clampto(rawx, minx.load(), maxx.load());
    const int y = clampto(rawy, miny.load(), maxy.load());
    lockwinthread();
    mousebuttons.store(buttons);
    // Puts the cursor back when it has left the range, so that it matches the stored position.
    if (x != rawx || y != rawy)
        os::warpmouse(x, y);
    if (x != mousex.load() || y != mousey.load()) {
        mousex.store(x);
        mousey.store(y);
    }
    unlockwinthread();
    // Called after the lock is released, so the callback does not run inside it.
    if (button)
        getmousecallback(4)(buttons);
}

}

int lib_mouse(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t first, intptr_t second, intptr_t*)
{
    if (forus(display, window))
        updatemouse(first, second, false);
    return 0;
}

int lib_mbutton(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t first, intptr_t second, intptr_t*)
{
    if (forus(display, window)) {
        updatemouse(first, second, true);
        // Buttons end a wait early, as keys do; plain movement through lib_mouse does not.
        wakeforevent();
    }
    return 0;
}

// ---- joysticks -------------------------------------------------------------------------

int initjoysticks()
{
    const int n = os::joystickslots();
    joystickcount.store(n);
    return n;
}

int getjoystickinfo(int joystick, char* name, int* buttons, uint32_t* axisflags)
{
    os::JoystickCaps caps;
    if (joystick < 0 || joystick >= os::joystickslots() || !os::joystickcaps(joystick, caps))
        return 0;
    // With every output null this only tests whether the joystick answers at the moment.
    if (!readjoystick(joystick, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        return 0;
    if (name) {
        // The name the user's joystick settings give it, else the product's.
        std::string found;
        char key[512], value[64];
        std::snprintf(key, sizeof key, "%s\\%s\\%s", "System\\CurrentControlSet\\Control\\MediaResources\\Joystick",
                      os::joystickdriverkey(), "CurrentJoystickSettings");
        // The registry counts joysticks from 1, so joystick 0 is looked up as Joystick1OEMName.
        std::snprintf(value, sizeof value, "Joystick%d%s", joystick + 1, "OEMName");
        os::RegType type;
        std::string oem;
        if (os::regget(key, value, type, oem) && type == os::RegType::string && !oem.empty()) {
            // The stored text may include its closing zero, so it is cut there. With none found
            // the search gives the largest size, and the limit of 255 applies.
            oem = oem.substr(0, std::min<size_t>(oem.find('\0'), 255));
            std::snprintf(key, sizeof key, "%s\\%s",
                          "System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM",
                          oem.c_str());
            std::string text;
            if (os::regget(key, "OEMName", type, text) && type == os::RegType::string)
                found = text.substr(0, text.find('\0'));
        }
        if (found.empty())
            found = caps.name;
        // The caller's buffer must hold 256 bytes.
        std::snprintf(name, 256, "%s", found.c_str());
    }
    if (buttons)
        *buttons = caps.buttons;
    if (axisflags) {
        uint32_t flags = 0;
        // One bit for each axis from bit 0, and 64 for the hat: four axes and a hat give 15 + 64 =
        // 79.
        for (int a = 0; a < caps.axes && a < os::JOYAXES; a++)
            flags |= 1u << a;
        if (caps.pov)
            flags |= 64;
        *axisflags = flags;
    }
    return 1;
}

int readjoystick(int joystick, uint32_t* buttons, uint32_t* x, uint32_t* y, uint32_t* z, uint32_t* r, uint32_t* u,
                 uint32_t* v, uint32_t* pov)
{
    // Before initjoysticks the count is 0, so the system is asked instead.
    const int count = joystickcount.load() ? joystickcount.load() : os::joystickslots();
    os::JoystickState state;
    if (joystick < 0 || joystick >= count || !os::joystickstate(joystick, state))
        return 0;
    uint32_t* const out[os::JOYAXES] = {x, y, z, r, u, v};
    for (int a = 0; a < os::JOYAXES; a++) {
        if (!out[a])
            continue;
        // The centre is 0x8000. The larger value is always the one subtracted from, since the
        // unsigned difference would wrap. Values inside the dead zone snap to the centre, and
        // those outside it are passed on unscaled.
        const uint32_t value = state.axis[a] & 0xFFFF;
        const uint32_t distance = value > 0x8000 ? value - 0x8000 : 0x8000 - value;
        *out[a] = distance < JOYSTICKDEADZONE ? 0x8000 : value;
    }
    if (buttons)
        *buttons = state.buttons;
    if (pov)
        *pov = state.pov;
    return 1;
}
