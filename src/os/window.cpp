#include "os/window.h"

#include <SDL.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/clock.h"
#include "os/display.h"
#include "os/files.h"
#include "os/input.h"
#include "os/inputscript.h"

namespace os {

namespace {

std::atomic<MessageBoxHook> boxhook{nullptr};

// True when SDL video runs on a real display. Starts the video subsystem when
// nobody has yet and leaves it running only if it found a display.
bool havedisplay()
{
    bool started = false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        started = true;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool real = driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
    if (started && !real)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return real;
}

int firstbutton(uint32_t style)
{
    return (style & MB_BUTTON_MASK) == MB_BUTTONS_YESNO ? MB_PRESSED_YES : MB_PRESSED_OK;
}

int sdlbox(const char* text, const char* caption, uint32_t style)
{
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    switch (style & MB_BUTTON_MASK) {
    case MB_BUTTONS_OKCANCEL:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MB_PRESSED_OK, "OK"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MB_PRESSED_CANCEL, "Cancel"};
        break;
    case MB_BUTTONS_YESNO:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MB_PRESSED_YES, "Yes"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MB_PRESSED_NO, "No"};
        break;
    default:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                            MB_PRESSED_OK, "OK"};
        break;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    switch (style & MB_ICON_MASK) {
    case MB_ICON_ERROR: flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICON_WARNING: flags = SDL_MESSAGEBOX_WARNING; break;
    default: break;
    }
    SDL_MessageBoxData box{};
    box.flags = flags;
    box.title = caption;
    box.message = text;
    box.numbuttons = count;
    box.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0)
        return -1;
    return pressed;
}

}

int messagebox(const char* text, const char* caption, uint32_t style)
{
    if (!text)
        text = "";
    if (!caption)
        caption = "";
    if (MessageBoxHook hook = boxhook.load())
        return hook(text, caption, style);
    if (havedisplay()) {
        int pressed = sdlbox(text, caption, style);
        if (pressed >= 0)
            return pressed;
    }
    const size_t n = std::strlen(text);
    std::fprintf(stderr, "%s\n%s%s", caption, text, n && text[n - 1] == '\n' ? "" : "\n");
    std::fflush(stderr);
    return firstbutton(style);
}

void setmessageboxhook(MessageBoxHook hook)
{
    boxhook.store(hook);
}

// showcursor is further down: it goes through the window's owner.

}

// ---- windows and their messages ------------------------------------------------

namespace os {

namespace {

// The shared state below is made once and never destroyed: a program may end
// (exit from the main thread) while its window thread still runs.

// Every call into SDL's video and event code goes through this lock, so two
// window threads (the old and the new one while a window is replaced) never
// use SDL at the same time.
std::recursive_mutex& videolock = *new std::recursive_mutex;

struct Win {
    WindowHandle id = 0;
    SDL_Window* sdl = nullptr;
    uint32_t sdlid = 0;
    std::thread::id owner;
    std::deque<WindowMessage> messages;
    std::deque<std::function<void()>> requests;   // owner-thread work asked for by others
    int originx = 0, originy = 0;
    bool minimised = false;
};

// The table of windows and their queues.
std::mutex& tablelock = *new std::mutex;
std::condition_variable& queued = *new std::condition_variable;
std::vector<std::unique_ptr<Win>>& windows = *new std::vector<std::unique_ptr<Win>>;
WindowHandle nexthandle = 0x100;

std::atomic<int> screenw{640}, screenh{480};
std::atomic<bool> saver{true};
std::atomic<bool> cursorshown{true};
char drivername[32];
std::atomic<bool> videoup{false};
std::atomic<uint32_t> erases{0};
std::atomic<uint32_t> windowevents{0};

// What the key messages need to know across events.
std::atomic<bool> altheld{false};
std::atomic<uint32_t> mousebuttons{0};
// The size of the picture the window shows, width << 16 | height.
std::atomic<uint32_t> shownpicture{640u << 16 | 480u};
// The last warp: its window point and the picture point it was for, 16 bits
// each. The system's motion event at that window point gives the same picture
// point back, also where a window smaller than the picture cannot tell two
// picture points apart.
std::atomic<uint64_t> lastwarp{~0ull};

uint64_t packwarp(int wx, int wy, int px, int py)
{
    return uint64_t(uint16_t(wx)) | uint64_t(uint16_t(wy)) << 16 | uint64_t(uint16_t(px)) << 32 |
           uint64_t(uint16_t(py)) << 48;
}

void shownpicturesize(int& width, int& height)
{
    const uint32_t size = shownpicture.load();
    width = int(size >> 16);
    height = int(size & 0xFFFF);
}

int windowtopicturecoord(int v, int origin, int span, int size)
{
    if (v < origin)
        return 0;
    // The picture pixel under the window pixel's middle.
    const int64_t p = (2 * int64_t(v - origin) + 1) * size / (2 * int64_t(span));
    return p >= size ? size - 1 : int(p);
}

// A mouse event's point, in the window's pixels, becomes the shown picture's.
void pointtopicturelocked(Win* w, int& x, int& y)
{
    const uint64_t warp = lastwarp.load();
    if (warp != ~0ull && uint16_t(x) == uint16_t(warp) && uint16_t(y) == uint16_t(warp >> 16)) {
        x = int16_t(warp >> 32);
        y = int16_t(warp >> 48);
        return;
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(w->sdl, &width, &height);
    windowtopicture(width, height, x, y);
}
bool keydown[256];   // scan | extended << 7, under tablelock

Win* findlocked(WindowHandle window)
{
    for (auto& w : windows)
        if (w->id == window)
            return w.get();
    return nullptr;
}

Win* newestlocked()
{
    return windows.empty() ? nullptr : windows.back().get();
}

void pushlocked(Win* w, uint32_t message, uintptr_t first, intptr_t second)
{
    w->messages.push_back(WindowMessage{w->id, message, first, second});
    queued.notify_all();
}

// Runs fn on the window's owner: at once when the caller is the owner, else at
// the owner's next getmessage.
void onowner(WindowHandle window, std::function<void()> fn)
{
    {
        std::unique_lock<std::mutex> hold(tablelock);
        Win* w = findlocked(window);
        if (!w)
            return;
        if (w->owner != std::this_thread::get_id()) {
            w->requests.push_back(std::move(fn));
            // The owner is woken with the table let go: woken while it is
            // held, it would run only to wait for it, and the presents of a
            // match come thirty times a second.
            hold.unlock();
            queued.notify_all();
            return;
        }
    }
    std::lock_guard<std::recursive_mutex> video(videolock);
    fn();
}

bool islockscan(int scan, bool extended, LockKey& key)
{
    if (scan == 0x3A && !extended)
        key = LOCK_CAPS;
    else if (scan == 0x45 && extended)
        key = LOCK_NUM;
    else if (scan == 0x46 && !extended)
        key = LOCK_SCROLL;
    else
        return false;
    return true;
}

// One key event as the window's key message. The lock keys toggle on a first
// press unless the press was made by presslockkey, which toggled already.
void pushkeylocked(Win* w, int scan, bool extended, int repeat, bool down, bool toggles)
{
    scan &= 0x7F;
    const int slot = scan | (extended ? 0x80 : 0);
    const bool wasdown = keydown[slot];
    keydown[slot] = down;
    LockKey lock;
    if (down && !wasdown && toggles && islockscan(scan, extended, lock))
        togglelock(lock);
    const bool alt = altheld.load();
    if (scan == 0x38)
        altheld.store(down);
    const bool sys = alt || scan == 0x38 || (scan == 0x44 && !extended);
    const uint32_t message = down ? (sys ? MSG_SYSKEYDOWN : MSG_KEYDOWN) : (sys ? MSG_SYSKEYUP : MSG_KEYUP);
    const uint32_t vk = virtualkey(scan, extended, locktoggled(LOCK_NUM));
    pushlocked(w, message, vk, static_cast<intptr_t>(keyparam(scan, extended, down ? repeat : 1, down ? wasdown : true, !down)));
}

uint32_t buttonflag(int button)
{
    return button == 1 ? MOUSE_RIGHT : button == 2 ? MOUSE_MIDDLE : MOUSE_LEFT;
}

void pushinputlocked(Win* w, const InputEvent& e)
{
    const intptr_t point = static_cast<intptr_t>((static_cast<uint32_t>(e.x) & 0xFFFF) | (static_cast<uint32_t>(e.y) & 0xFFFF) << 16);
    switch (e.kind) {
    case InputEvent::keydown:
    case InputEvent::keyup:
        pushkeylocked(w, e.scan, e.extended, e.repeat, e.kind == InputEvent::keydown, true);
        break;
    case InputEvent::mousemove:
        pushlocked(w, MSG_MOUSEMOVE, mousebuttons.load(), point);
        break;
    case InputEvent::mousedown: {
        const uint32_t buttons = mousebuttons.fetch_or(buttonflag(e.button)) | buttonflag(e.button);
        static const uint32_t downs[3] = {MSG_LBUTTONDOWN, MSG_RBUTTONDOWN, MSG_MBUTTONDOWN};
        static const uint32_t doubles[3] = {MSG_LBUTTONDBLCLK, MSG_RBUTTONDBLCLK, MSG_MBUTTONDBLCLK};
        const int b = e.button >= 0 && e.button <= 2 ? e.button : 0;
        pushlocked(w, e.doubleclick ? doubles[b] : downs[b], buttons, point);
        break;
    }
    case InputEvent::mouseup: {
        const uint32_t buttons = mousebuttons.fetch_and(~buttonflag(e.button)) & ~buttonflag(e.button);
        static const uint32_t ups[3] = {MSG_LBUTTONUP, MSG_RBUTTONUP, MSG_MBUTTONUP};
        pushlocked(w, ups[e.button >= 0 && e.button <= 2 ? e.button : 0], buttons, point);
        break;
    }
    case InputEvent::focusgained:
        w->minimised = false;
        pushlocked(w, MSG_ACTIVATE, 1, 0);
        break;
    case InputEvent::focuslost:
        pushlocked(w, MSG_ACTIVATE, 0, 0);
        break;
    case InputEvent::minimised:
        w->minimised = true;
        pushlocked(w, MSG_ACTIVATE, 0x10000, 0);
        break;
    case InputEvent::closerequest:
        pushlocked(w, MSG_CLOSE, 0, 0);
        break;
    }
}

// ---- SDL's side (videolock held) ----

void startjoysticks()
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return;
    SDL_JoystickEventState(SDL_ENABLE);
}

bool startvideo()
{
    if (videoup.load())
        return true;
    // Windows show their pictures through their own framebuffer, in software:
    // without this SDL would start an accelerated renderer for it, which on a
    // machine without a display means the system's software OpenGL and its
    // threads, only to copy a picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Without a display SDL's own headless drivers stand in, first the one
    // that keeps frames, then the one that keeps nothing.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const char* fallbacks[] = {"offscreen", "dummy"};
        bool up = false;
        for (const char* driver : fallbacks) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
                up = true;
                break;
            }
        }
        if (!up)
            return false;
    }
    const char* name = SDL_GetCurrentVideoDriver();
    std::snprintf(drivername, sizeof drivername, "%s", name ? name : "");
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        screenw.store(mode.w);
        screenh.store(mode.h);
    }
    saver.store(SDL_IsScreenSaverEnabled() == SDL_TRUE);
    const SDL_Keymod mods = SDL_GetModState();
    if (((mods & KMOD_CAPS) != 0) != locktoggled(LOCK_CAPS))
        togglelock(LOCK_CAPS);
    if (((mods & KMOD_NUM) != 0) != locktoggled(LOCK_NUM))
        togglelock(LOCK_NUM);
    startjoysticks();
    videoup.store(true);
    return true;
}

// Real joysticks: slot by SDL instance.
struct Pad {
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID instance = -1;
    JoystickState state;
};
Pad pads[MAXJOYSTICKS];

uint32_t hatpov(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return POVCENTRED;
    }
}

Pad* padof(SDL_JoystickID instance)
{
    for (Pad& p : pads)
        if (p.joystick && p.instance == instance)
            return &p;
    return nullptr;
}

void joystickevent(const SDL_Event& e)
{
    if (e.type == SDL_JOYDEVICEADDED) {
        for (int slot = 0; slot < MAXJOYSTICKS; slot++) {
            JoystickCaps existing;
            if (pads[slot].joystick || joystickcaps(slot, existing))
                continue;
            SDL_Joystick* j = SDL_JoystickOpen(e.jdevice.which);
            if (!j)
                return;
            if (padof(SDL_JoystickInstanceID(j))) {   // already open: SDL reports devices twice at start
                SDL_JoystickClose(j);
                return;
            }
            pads[slot] = Pad{j, SDL_JoystickInstanceID(j), JoystickState{}};
            JoystickCaps caps;
            const char* name = SDL_JoystickName(j);
            caps.name = name ? name : "";
            caps.buttons = SDL_JoystickNumButtons(j);
            caps.axes = SDL_JoystickNumAxes(j) < JOYAXES ? SDL_JoystickNumAxes(j) : JOYAXES;
            caps.pov = SDL_JoystickNumHats(j) > 0;
            attachjoystick(slot, caps);
            return;
        }
        return;
    }
    Pad* p = padof(e.jdevice.which);
    if (!p)
        return;
    const int slot = static_cast<int>(p - pads);
    switch (e.type) {
    case SDL_JOYDEVICEREMOVED:
        SDL_JoystickClose(p->joystick);
        *p = Pad{};
        detachjoystick(slot);
        return;
    case SDL_JOYAXISMOTION:
        if (e.jaxis.axis < JOYAXES)
            p->state.axis[e.jaxis.axis] = static_cast<uint32_t>(e.jaxis.value + 32768);
        break;
    case SDL_JOYHATMOTION:
        if (e.jhat.hat == 0)
            p->state.pov = hatpov(e.jhat.value);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (e.jbutton.button < 32) {
            const uint32_t bit = 1u << e.jbutton.button;
            p->state.buttons = e.jbutton.state ? (p->state.buttons | bit) : (p->state.buttons & ~bit);
        }
        break;
    default:
        return;
    }
    updatejoystick(slot, p->state);
}

// A quit the system asked for that no window has taken yet.
std::atomic<bool> quitpending{false};

void deliverquit()
{
    std::lock_guard<std::mutex> hold(tablelock);
    Win* w = newestlocked();
    if (w && quitpending.exchange(false))
        pushinputlocked(w, InputEvent{InputEvent::closerequest});
}

Win* targetlocked(uint32_t sdlid)
{
    for (auto& w : windows)
        if (w->sdlid == sdlid)
            return w.get();
    return newestlocked();
}

void sdlevent(const SDL_Event& e)
{
    if (e.type >= SDL_JOYAXISMOTION && e.type <= SDL_JOYDEVICEREMOVED) {
        joystickevent(e);
        return;
    }
    InputEvent in{InputEvent::closerequest};
    uint32_t sdlid = 0;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int code = pcscancode(e.key.keysym.scancode);
        if (!code)
            return;
        in.kind = e.type == SDL_KEYDOWN ? InputEvent::keydown : InputEvent::keyup;
        in.scan = code & 0x7F;
        in.extended = (code & 0x100) != 0;
        sdlid = e.key.windowID;
        break;
    }
    case SDL_MOUSEMOTION:
        in.kind = InputEvent::mousemove;
        in.x = e.motion.x;
        in.y = e.motion.y;
        sdlid = e.motion.windowID;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT && e.button.button != SDL_BUTTON_MIDDLE)
            return;
        in.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::mousedown : InputEvent::mouseup;
        in.button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
        in.doubleclick = e.type == SDL_MOUSEBUTTONDOWN && e.button.clicks == 2;
        in.x = e.button.x;
        in.y = e.button.y;
        sdlid = e.button.windowID;
        break;
    case SDL_QUIT:
        // SDL's answer to SIGINT and SIGTERM (and to a session ending): the
        // same as closing the main window. Kept for the next window when
        // there is none.
        quitpending.store(true);
        deliverquit();
        return;
    case SDL_WINDOWEVENT: {
        windowevents.fetch_add(1);
        sdlid = e.window.windowID;
        std::lock_guard<std::mutex> hold(tablelock);
        Win* w = targetlocked(sdlid);
        if (!w)
            return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: pushinputlocked(w, InputEvent{InputEvent::focusgained}); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: pushinputlocked(w, InputEvent{InputEvent::focuslost}); break;
        case SDL_WINDOWEVENT_MINIMIZED: pushinputlocked(w, InputEvent{InputEvent::minimised}); break;
        case SDL_WINDOWEVENT_RESTORED: w->minimised = false; break;
        case SDL_WINDOWEVENT_CLOSE: pushinputlocked(w, InputEvent{InputEvent::closerequest}); break;
        case SDL_WINDOWEVENT_EXPOSED:
            pushlocked(w, MSG_ERASEBKGND, 0, 0);
            pushlocked(w, MSG_PAINT, 0, 0);
            break;
        case SDL_WINDOWEVENT_MOVED:
            w->originx = e.window.data1;
            w->originy = e.window.data2;
            pushlocked(w, MSG_MOVE, 0, static_cast<intptr_t>((e.window.data1 & 0xFFFF) | (e.window.data2 & 0xFFFF) << 16));
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            pushlocked(w, MSG_SIZE, 0, static_cast<intptr_t>((e.window.data1 & 0xFFFF) | (e.window.data2 & 0xFFFF) << 16));
            break;
        default: break;
        }
        return;
    }
    default:
        return;
    }
    std::lock_guard<std::mutex> hold(tablelock);
    if (Win* w = targetlocked(sdlid)) {
        if (in.kind == InputEvent::mousemove || in.kind == InputEvent::mousedown || in.kind == InputEvent::mouseup)
            pointtopicturelocked(w, in.x, in.y);
        pushinputlocked(w, in);
    }
}

// A run without a player can be given one key to tap: VAROVM_KEYTAP is
// "scan[,first[,period]]" (a set-1 scan code, | 0x100 for an extended key;
// milliseconds from the first window to the first press, default 0, and between
// presses, default 500). Each press is held for half the period, so that code
// which samples the key state sees it down. The taps take the same way as the
// system's own keys.
// A test that must tap at a moment of its own choosing (during the demo match,
// say) also sets VAROVM_KEYTAP_ARM to a file's path: the taps wait until that
// file exists, and "first" counts from when it is seen (looked for every 50 ms).
// All these times are on the clock, so they come sooner at a time scale.
constexpr uint64_t MS_NS = 1000000;

struct KeyTap {
    bool checked = false;
    int scan = 0;   // 0: no tapping
    long first = 0, period = 500;
    bool started = false, down = false;
    uint64_t next = 0;   // on the clock's steady nanoseconds
    std::string arm;   // empty: armed from the first window
};
KeyTap& keytap = *new KeyTap;   // window threads, under videolock

void parsekeytap(KeyTap& k)
{
    k.checked = true;
    const char* text = std::getenv("VAROVM_KEYTAP");
    if (!text)
        return;
    char* end = nullptr;
    const long scan = std::strtol(text, &end, 0);
    if (end != text && *end == ',') {
        k.first = std::strtol(end + 1, &end, 0);
        if (*end == ',')
            k.period = std::strtol(end + 1, &end, 0);
    }
    if (scan > 0 && scan < 0x200 && (scan & 0x7F) != 0 && k.first >= 0 && k.period >= 2 && *end == '\0')
        k.scan = static_cast<int>(scan);
    if (const char* arm = std::getenv("VAROVM_KEYTAP_ARM"))
        k.arm = arm;
}

// Whether the arming file (none: armed at once) exists; looked for every 50 ms.
bool armed(const std::string& arm, uint64_t& next, uint64_t now)
{
    if (arm.empty())
        return true;
    if (now < next)
        return false;
    next = now + 50 * MS_NS;
    return access(arm.c_str(), F_OK) == 0;
}

void tapkey()
{
    KeyTap& k = keytap;
    if (!k.checked)
        parsekeytap(k);
    if (!k.scan)
        return;
    const uint64_t now = steadynanoseconds();
    if (!k.started) {
        if (!armed(k.arm, k.next, now))
            return;
        k.started = true;
        k.next = now + uint64_t(k.first) * MS_NS;
    }
    if (now < k.next)
        return;
    std::lock_guard<std::mutex> hold(tablelock);
    Win* w = newestlocked();
    if (!w)
        return;
    k.down = !k.down;
    pushkeylocked(w, k.scan & 0x7F, (k.scan & 0x100) != 0, 1, k.down, true);
    k.next = now + uint64_t(k.period / 2) * MS_NS;
}

// A run can be given a whole script of input: VAROVM_INPUT names a file of
// lines "TIME ACTION ARGS". TIME is milliseconds from the first window (or
// from when VAROVM_KEYTAP_ARM's file is seen), or "+MS" after the line
// before. Actions: "key SCAN" (pressed, released 40 ms later), "down SCAN",
// "up SCAN" (set-1 scan codes, | 0x100 extended), "move X Y" (a point of the
// 640 x 480 picture), "press", "release" (the left button), "click X Y",
// "type TEXT" (letters, digits, blanks and . , - / ; ' =), "settle MS" (wait
// until no new picture has come for MS), "pictures N" (wait until N new
// pictures have been shown, however slowly the machine draws them). The program's screens are waited
// on through the hooks it registers: "wait SCREEN [tap SCAN]" (until the
// screen is on top, the key tapped every 250 ms meanwhile), "choose
// OBJ[:LINE]" (a click on the object, or that line of its text menu, once it
// is shown and enabled), "read OBJ" (its text logged), and "on SCREEN ACTION
// ARGS", a rule that from its time on plays the action each time the screen
// comes on top. "await PATH" waits until the file exists (looked for every
// 50 ms): the way a test lets a run go on once another has got somewhere.
// A line after a step that waits counts "+MS" from when the wait ended. Empty lines and lines starting with "#" are skipped. A line the
// script cannot take ends the run with status 2. The events take the same
// way as the system's own.
using ScriptStep = InputScriptStep;

// Where one list of steps stands: the script's own, or a rule's while it
// plays.
struct ScriptCursor {
    const std::vector<ScriptStep>* steps = nullptr;
    size_t at = 0;
    bool settling = false;
    uint64_t base = 0, last = 0, quiet = 0;   // on the platform's clock, ns
    uint32_t pictures = 0;
    int phase = 0;        // a choose: 0 find, 1 moved, 2 pressed, 3 released
    std::string choosing; // the screen on top when the choose pressed
    uint64_t phaseat = 0;
    unsigned reads = 0;   // the program's reads of the pointer in its held state, at the change
    bool tapdown = false;
    int px = 0, py = 0;
    size_t stalled = SIZE_MAX;   // the step found due at `stalledat`
    uint64_t stalledat = 0;
    bool told = false;           // its long wait has been told
};

// A rule taken from the script: its screen and whether it is playing.
struct ScriptRule {
    const ScriptStep* step;
    std::string lastseen;
    bool playing = false;
    bool again = false;   // its screen came on top (again)
    ScriptCursor cursor;
};

struct InputScript {
    bool checked = false;
    std::vector<ScriptStep> steps;
    ScriptCursor main;
    std::vector<ScriptRule> rules;
    bool started = false;
    uint64_t next = 0;
    std::string arm;
};
InputScript& inputscript = *new InputScript;   // window threads, under videolock
std::atomic<const InputScriptHooks*> scripthooks{nullptr};

constexpr long KEYHOLD_MS = 40;
// A step still not done this long after it was due is told on the standard
// error, once: a run that hangs on its script says where.
constexpr uint64_t SCRIPTSTALL_S = 120;
constexpr long WAITTAP_MS = 250;
constexpr size_t SCRIPTNAME_MAX = 31;

// A line the script cannot take: what is wrong with it.
struct ScriptFault {
    std::string what;
};

// The set-1 scan code typing the character, | 0x200 when shift is held; 0
// for a character the script cannot type.
int typedscan(char c)
{
    static const char* const rows[] = {"1234567890-=", "qwertyuiop", "asdfghjkl;'", "zxcvbnm,./"};
    static const int starts[] = {0x02, 0x10, 0x1E, 0x2C};
    if (c == ' ')
        return 0x39;
    const bool shifted = c >= 'A' && c <= 'Z';
    const char lower = shifted ? char(c - 'A' + 'a') : c;
    for (int r = 0; r < 4; r++)
        if (const char* at = std::strchr(rows[r], lower); at && lower)
            return (starts[r] + int(at - rows[r])) | (shifted ? 0x200 : 0);
    return 0;
}

bool readlong(const char*& p, long& value, bool allowsign)
{
    while (*p == ' ' || *p == '\t')
        p++;
    if (!allowsign && (*p == '-' || *p == '+'))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(p, &end, 0);
    if (end == p || errno)
        return false;
    p = end;
    return true;
}

bool atend(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\r')
        p++;
    return *p == 0;
}

// The next blank-separated word ("" at the line's end).
std::string scriptword(const char*& p)
{
    while (*p == ' ' || *p == '\t')
        p++;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r')
        p++;
    return std::string(start, p);
}

// An object's name: one to four characters, as the layouts name them.
bool objectname(const std::string& name)
{
    return !name.empty() && name.size() <= 4;
}

// One line's steps onto `steps`; a line it cannot take throws its fault. A
// rule's action is read as a line of its own, which may not be a rule.
void parsescriptline(std::vector<ScriptStep>& steps, const std::string& line, bool inrule = false)
{
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t')
        p++;
    if (atend(p) || *p == '#')
        return;
    const bool relative = *p == '+';
    if (relative)
        p++;
    long ms = 0;
    if (!readlong(p, ms, false) || ms < 0 || ms > INPUTSCRIPT_MS_MAX)
        throw ScriptFault{"a time in milliseconds first"};
    const std::string action = scriptword(p);
    auto add = [&](ScriptStep::Kind kind, long after, int scan = 0, int x = 0, int y = 0) -> ScriptStep& {
        const bool first = after < 0;
        steps.push_back(ScriptStep{kind, first && !relative, first ? ms : after, scan, x, y});
        return steps.back();
    };
    long a = 0, b = 0;
    auto scan = [&] {
        if (!readlong(p, a, false) || a <= 0 || a >= 0x200 || (a & 0x7F) == 0 || !atend(p))
            throw ScriptFault{action + " takes one scan code"};
        return int(a);
    };
    auto point = [&] {
        if (!readlong(p, a, true) || !readlong(p, b, true) || !atend(p) || a < 0 || a >= 640 || b < 0 || b >= 480)
            throw ScriptFault{action + " takes a point of the 640 x 480 picture"};
    };
    auto screen = [&] {
        const std::string name = scriptword(p);
        if (name.empty() || name.size() > SCRIPTNAME_MAX)
            throw ScriptFault{action + " takes a screen's name"};
        return name;
    };
    if (action == "key") {
        const int s = scan();
        add(ScriptStep::keydown, -1, s);
        add(ScriptStep::keyup, KEYHOLD_MS, s);
    } else if (action == "down") {
        add(ScriptStep::keydown, -1, scan());
    } else if (action == "up") {
        add(ScriptStep::keyup, -1, scan());
    } else if (action == "move") {
        point();
        add(ScriptStep::move, -1, 0, int(a), int(b));
    } else if (action == "press" || action == "release") {
        if (!atend(p))
            throw ScriptFault{action + " takes nothing"};
        add(action == "press" ? ScriptStep::press : ScriptStep::release, -1);
    } else if (action == "click") {
        point();
        add(ScriptStep::move, -1, 0, int(a), int(b));
        add(ScriptStep::press, 0);
        add(ScriptStep::release, KEYHOLD_MS);
    } else if (action == "type") {
        while (*p == ' ' || *p == '\t')
            p++;
        std::string text(p);
        while (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (text.empty())
            throw ScriptFault{"type takes a text"};
        bool first = true;
        for (char c : text) {
            const int s = typedscan(c);
            if (!s)
                throw ScriptFault{std::string("type cannot type '") + c + "'"};
            if (s & 0x200)
                add(ScriptStep::keydown, first ? -1 : 0, 0x2A);
            add(ScriptStep::keydown, first && !(s & 0x200) ? -1 : 0, s & 0x1FF);
            add(ScriptStep::keyup, KEYHOLD_MS, s & 0x1FF);
            if (s & 0x200)
                add(ScriptStep::keyup, 0, 0x2A);
            first = false;
        }
    } else if (action == "settle") {
        if (!readlong(p, a, false) || a <= 0 || a > INPUTSCRIPT_MS_MAX || !atend(p))
            throw ScriptFault{"settle takes milliseconds"};
        add(ScriptStep::settle, -1, int(a));
    } else if (action == "pictures") {
        if (!readlong(p, a, false) || a <= 0 || a > INPUTSCRIPT_PICTURES_MAX || !atend(p))
            throw ScriptFault{"pictures takes a number of pictures"};
        add(ScriptStep::pictures, -1, int(a));
    } else if (action == "wait") {
        const std::string name = screen();
        int tap = 0;
        const std::string word = scriptword(p);
        if (word == "tap")
            tap = scan();
        else if (!word.empty())
            throw ScriptFault{"wait takes a screen's name and \"tap SCAN\""};
        add(ScriptStep::wait, -1, tap).name = name;
    } else if (action == "choose") {
        const std::string word = scriptword(p);
        const size_t colon = word.find(':');
        const std::string name = word.substr(0, colon);
        long number = -1;
        if (colon != std::string::npos) {
            const std::string digits = word.substr(colon + 1);
            const char* d = digits.c_str();
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
                !readlong(d, number, false) || number > INPUTSCRIPT_LINE_MAX)
                throw ScriptFault{"choose takes a line number 0.." + std::to_string(INPUTSCRIPT_LINE_MAX)};
        }
        if (!objectname(name) || !atend(p))
            throw ScriptFault{"choose takes an object's name of one to four characters, then :LINE"};
        ScriptStep& s = add(ScriptStep::choose, -1);
        s.name = name;
        s.line = int(number);
    } else if (action == "read") {
        const std::string name = scriptword(p);
        if (!objectname(name) || !atend(p))
            throw ScriptFault{"read takes an object's name of one to four characters"};
        add(ScriptStep::read, -1).name = name;
    } else if (action == "await") {
        while (*p == ' ' || *p == '\t')
            p++;
        std::string path(p);
        while (!path.empty() && (path.back() == '\r' || path.back() == ' ' || path.back() == '\t'))
            path.pop_back();
        // A control character inside is a line's end that went astray, not
        // part of any name a file could have.
        if (path.empty() ||
            std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            throw ScriptFault{"await takes a file's path"};
        add(ScriptStep::await, -1).name = path;
    } else if (action == "on") {
        if (inrule)
            throw ScriptFault{"a rule's action cannot be a rule"};
        const std::string name = screen();
        std::vector<ScriptStep> played;
        if (!atend(p))
            parsescriptline(played, "0 " + std::string(p), true);
        if (played.empty())
            throw ScriptFault{"on takes a screen's name and an action"};
        ScriptStep& s = add(ScriptStep::rule, -1);
        s.name = name;
        s.played = std::move(played);
    } else {
        throw ScriptFault{"no action \"" + action + "\""};
    }
}

void parseinputscript(InputScript& k)
{
    k.checked = true;
    const char* name = std::getenv("VAROVM_INPUT");
    if (!name || !*name)
        return;
    std::string fault = std::string(name) + ": cannot be read";
    std::ifstream in(name, std::ios::binary);
    const std::string text = in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "";
    if (in && parseinputscripttext(text, name, k.steps, fault)) {
        if (const char* arm = std::getenv("VAROVM_KEYTAP_ARM"))
            k.arm = arm;
        k.main.steps = &k.steps;
        return;
    }
    std::fprintf(stderr, "VAROVM_INPUT: %s\n", fault.c_str());
    std::fflush(stderr);
    std::_Exit(2);
}

// One event into the newest window. The script's points are on a 640 x 480
// picture; they scale to the picture the window shows.
void playevent(ScriptStep::Kind kind, int scan, int x, int y)
{
    std::lock_guard<std::mutex> hold(tablelock);
    Win* w = newestlocked();
    if (!w)
        return;
    int width = 640, height = 480;
    shownpicturesize(width, height);
    static int px, py;
    InputEvent e{InputEvent::mousemove};
    switch (kind) {
    case ScriptStep::keydown:
    case ScriptStep::keyup:
        pushkeylocked(w, scan & 0x7F, (scan & 0x100) != 0, 1, kind == ScriptStep::keydown, true);
        return;
    case ScriptStep::move:
        px = x * width / 640;
        py = y * height / 480;
        break;
    case ScriptStep::press:
        e.kind = InputEvent::mousedown;
        break;
    case ScriptStep::release:
        e.kind = InputEvent::mouseup;
        break;
    default:
        return;
    }
    e.x = px;
    e.y = py;
    pushinputlocked(w, e);
}

std::string scripttopscreen()
{
    const InputScriptHooks* h = scripthooks.load();
    return h && h->topscreen ? h->topscreen() : std::string();
}

// A step that waits on the screens, played as far as it can be now: true
// once it is done.
bool playwaiting(ScriptCursor& c, const ScriptStep& s, uint64_t now)
{
    const InputScriptHooks* h = scripthooks.load();
    switch (s.kind) {
    case ScriptStep::wait:
        if (scripttopscreen() == s.name && (!h || !h->takesinput || h->takesinput())) {
            if (c.tapdown)
                playevent(ScriptStep::keyup, s.scan, 0, 0);
            c.tapdown = false;
            return true;
        }
        // The key is tapped as a player would press it to get on: held
        // for a moment, then let go, again and again.
        if (s.scan && now >= c.phaseat) {
            c.tapdown = !c.tapdown;
            playevent(c.tapdown ? ScriptStep::keydown : ScriptStep::keyup, s.scan, 0, 0);
            c.phaseat = now + uint64_t(c.tapdown ? KEYHOLD_MS : WAITTAP_MS - KEYHOLD_MS) * MS_NS;
        }
        return false;
    case ScriptStep::choose: {
        // Pointed at first, pressed and let go, each state of the button held
        // a moment and until the program has read the pointer in it twice:
        // input reaches a busy program late, and a press let go before the
        // program read it would be no click at all. So the object sees the
        // pointer over it before the button, and the press before the
        // release. The click ends once the program has read the release too
        // (or the click took its screen away): what the script does next,
        // typing into the field the click opened say, comes after the click
        // has taken effect.
        const bool counted = h && h->pointerreads;
        if (c.phase == 0) {
            if (!h || !h->locate || !h->locate(s.name, s.line, &c.px, &c.py))
                return false;
            playevent(ScriptStep::move, 0, c.px, c.py);
            c.reads = counted ? h->pointerreads(0) : 0;
        } else {
            // Phase 1 holds the button up, 2 down, 3 up again.
            const bool read = !counted || h->pointerreads(c.phase == 2) - c.reads >= 2;
            const bool left = c.phase > 1 && scripttopscreen() != c.choosing;
            if (c.phase == 3 && (read || left)) {
                c.phase = 0;
                return true;
            }
            if (c.phase == 3 || now < c.phaseat || !(read || left))
                return false;
            if (c.phase == 1)
                c.choosing = scripttopscreen();
            playevent(c.phase == 1 ? ScriptStep::press : ScriptStep::release, 0, 0, 0);
            c.reads = counted ? h->pointerreads(c.phase == 1) : 0;
        }
        c.phaseat = now + uint64_t(KEYHOLD_MS) * MS_NS;
        c.phase++;
        return false;
    }
    case ScriptStep::read:
        return h && h->read && h->read(s.name);
    default:
        return true;
    }
}

const char* stepkindname(ScriptStep::Kind kind)
{
    static const char* const names[] = {"down",     "up",   "move",   "press", "release", "settle",
                                        "pictures", "wait", "choose", "read",  "on",      "await"};
    static_assert(sizeof names / sizeof names[0] == ScriptStep::await + 1, "a name for every kind of step");
    return names[kind];
}

// Plays a list's steps that are due; false once it has played them all.
bool playcursor(InputScript& k, ScriptCursor& c, uint64_t now)
{
    while (c.at < c.steps->size()) {
        const ScriptStep& s = (*c.steps)[c.at];
        const uint64_t due = (s.absolute ? c.base : c.last) + uint64_t(s.ms) * MS_NS;
        if (now < due)
            return true;
        if (c.stalled != c.at) {
            c.stalled = c.at;
            c.stalledat = now;
            c.told = false;
        } else if (!c.told && now - c.stalledat > SCRIPTSTALL_S * 1000 * MS_NS) {
            c.told = true;
            std::fprintf(stderr, "VAROVM_INPUT: step %zu (%s %s) not done after %llu s; the screen on top: \"%s\"\n",
                         c.at + 1, stepkindname(s.kind), s.name.c_str(), static_cast<unsigned long long>(SCRIPTSTALL_S),
                         scripttopscreen().c_str());
        }
        if (s.kind == ScriptStep::settle) {
            // A picture presented again as it was is no change: the front
            // end presents every turn, the match every step.
            const uint32_t pictures = newpicturecount();
            if (!c.settling || pictures != c.pictures) {
                c.settling = true;
                c.pictures = pictures;
                c.quiet = now;
                return true;
            }
            if (now - c.quiet < uint64_t(s.scan) * MS_NS)
                return true;
            c.settling = false;
        } else if (s.kind == ScriptStep::pictures) {
            const uint32_t pictures = newpicturecount();
            if (!c.settling) {
                c.settling = true;
                c.pictures = pictures;
                return true;
            }
            if (pictures - c.pictures < uint32_t(s.scan))
                return true;
            c.settling = false;
        } else if (s.kind == ScriptStep::wait || s.kind == ScriptStep::choose || s.kind == ScriptStep::read) {
            if (!playwaiting(c, s, now))
                return true;
        } else if (s.kind == ScriptStep::await) {
            if (!armed(s.name, c.phaseat, now))
                return true;
            c.phaseat = 0;
        } else if (s.kind == ScriptStep::rule) {
            k.rules.push_back(ScriptRule{&s, "", false, false, ScriptCursor{}});
        } else {
            playevent(s.kind, s.scan, s.x, s.y);
        }
        c.last = now;
        c.at++;
    }
    return false;
}

// Each rule whose screen has just come on top starts playing; one already
// playing plays on, and again once done when its screen is still on top.
void playrules(InputScript& k, uint64_t now)
{
    if (k.rules.empty())
        return;
    const std::string top = scripttopscreen();
    for (ScriptRule& r : k.rules) {
        if (top != r.lastseen) {
            r.lastseen = top;
            r.again = r.again || top == r.step->name;
        }
        if (!r.playing && r.again) {
            r.again = false;
            if (top != r.step->name)
                continue;
            r.playing = true;
            r.cursor = ScriptCursor{};
            r.cursor.steps = &r.step->played;
            r.cursor.base = r.cursor.last = now;
        }
        if (r.playing)
            r.playing = playcursor(k, r.cursor, now);
    }
}

void playinput()
{
    InputScript& k = inputscript;
    if (!k.checked)
        parseinputscript(k);
    if (!k.main.steps)
        return;
    const uint64_t now = steadynanoseconds();
    if (!k.started) {
        if (!armed(k.arm, k.next, now))
            return;
        if (!newestwindow())
            return;
        k.started = true;
        k.main.base = k.main.last = now;
    }
    playcursor(k, k.main, now);
    playrules(k, now);
}

void pump()
{
    std::lock_guard<std::recursive_mutex> video(videolock);
    if (!videoup.load())
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        sdlevent(e);
    tapkey();
    playinput();
}

// How often a window thread with nothing to do looks at the system's events.
// A player's keys and the system's requests can wait one tick of the game's
// 100 Hz timer, and a thread woken every 4 ms costs more than the title
// screen's drawing; a run given keys to tap or a script to play keeps to
// 4 ms, as its times are kept that finely.
uint64_t pumpinterval()
{
    std::lock_guard<std::recursive_mutex> video(videolock);
    const bool scripted = (keytap.checked && keytap.scan) || (inputscript.checked && inputscript.main.steps);
    return (scripted ? 4 : 10) * MS_NS;
}

}

bool parseinputscripttext(const std::string& text, const std::string& name, std::vector<InputScriptStep>& steps,
                          std::string& fault)
{
    std::vector<InputScriptStep> made;
    size_t from = 0;
    for (int n = 1; from < text.size(); n++) {
        size_t to = text.find('\n', from);
        if (to == std::string::npos)
            to = text.size();
        // A line ends at its line feed; a NUL ends what the line says.
        const std::string line = text.substr(from, to - from).c_str();
        from = to + 1;
        try {
            parsescriptline(made, line);
        } catch (const ScriptFault& f) {
            fault = name + " line " + std::to_string(n) + ": " + f.what;
            return false;
        }
    }
    steps.insert(steps.end(), made.begin(), made.end());
    return true;
}

void setinputscripthooks(const InputScriptHooks* hooks)
{
    scripthooks.store(hooks);
}

WindowHandle createwindow(const WindowSpec& layout)
{
    std::lock_guard<std::recursive_mutex> video(videolock);
    if (!startvideo())
        return 0;
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (layout.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    else if (layout.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    const int x = layout.fullscreen ? 0 : layout.x;
    const int y = layout.fullscreen ? 0 : layout.y;
    const int width = layout.fullscreen ? screenw.load() : layout.width;
    const int height = layout.fullscreen ? screenh.load() : layout.height;
    SDL_Window* sdl = SDL_CreateWindow(layout.title ? layout.title : "", x, y, width > 0 ? width : 1, height > 0 ? height : 1, flags);
    if (!sdl)
        return 0;
    SDL_ShowCursor(cursorshown.load() ? SDL_ENABLE : SDL_DISABLE);
    auto w = std::make_unique<Win>();
    w->sdl = sdl;
    w->sdlid = SDL_GetWindowID(sdl);
    w->owner = std::this_thread::get_id();
    SDL_GetWindowPosition(sdl, &w->originx, &w->originy);
    std::lock_guard<std::mutex> hold(tablelock);
    w->id = nexthandle++;
    Win* raw = w.get();
    windows.push_back(std::move(w));
    pushlocked(raw, MSG_ERASEBKGND, 0, 0);
    pushlocked(raw, MSG_PAINT, 0, 0);
    if (quitpending.exchange(false))
        pushinputlocked(raw, InputEvent{InputEvent::closerequest});
    return raw->id;
}

void destroywindow(WindowHandle window)
{
    std::lock_guard<std::recursive_mutex> video(videolock);
    SDL_Window* sdl = nullptr;
    {
        std::lock_guard<std::mutex> hold(tablelock);
        for (auto it = windows.begin(); it != windows.end(); ++it)
            if ((*it)->id == window) {
                sdl = (*it)->sdl;
                windows.erase(it);
                break;
            }
        queued.notify_all();
    }
    if (sdl)
        SDL_DestroyWindow(sdl);
}

bool getmessage(WindowHandle window, WindowMessage& msg)
{
    // A window whose owner is kept busy by work asked of it (a slow machine
    // presenting pictures as fast as the game draws them) must still hear
    // the system: its events are looked at every few milliseconds whatever
    // is queued, and a message waiting goes before a second piece of work.
    thread_local uint64_t lastpump = 0;
    thread_local bool workdone = false;
    for (;;) {
        if (steadynanoseconds() - lastpump >= pumpinterval()) {
            pump();
            lastpump = steadynanoseconds();
        }
        std::function<void()> request;
        {
            std::lock_guard<std::mutex> hold(tablelock);
            Win* w = findlocked(window);
            if (!w)
                return false;
            if (!w->messages.empty() && (w->requests.empty() || workdone)) {
                workdone = false;
                msg = w->messages.front();
                w->messages.pop_front();
                return true;
            }
            if (!w->requests.empty()) {
                request = std::move(w->requests.front());
                w->requests.pop_front();
            }
        }
        if (request) {
            std::lock_guard<std::recursive_mutex> video(videolock);
            request();
            workdone = true;
            continue;
        }
        workdone = false;
        // The system's events are looked at every few milliseconds (not again
        // after each piece of work, which comes 30 times a second in a match);
        // our own messages and requests wake the owner at once.
        const uint64_t interval = pumpinterval();
        uint64_t since = steadynanoseconds() - lastpump;
        if (since >= interval) {
            pump();
            lastpump = steadynanoseconds();
            since = 0;
        }
        std::unique_lock<std::mutex> hold(tablelock);
        Win* w = findlocked(window);
        if (w && w->messages.empty() && w->requests.empty())
            queued.wait_for(hold, std::chrono::nanoseconds(interval - since));
    }
}

bool postmessage(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second)
{
    std::lock_guard<std::mutex> hold(tablelock);
    Win* w = findlocked(window);
    if (!w)
        return false;
    pushlocked(w, message, first, second);
    return true;
}

bool postquit(WindowHandle window)
{
    return postmessage(window, MSG_QUIT, 0, 0);
}

intptr_t defaultmessage(const WindowMessage& msg)
{
    if (msg.message != MSG_ERASEBKGND)
        return 0;
    onowner(msg.window, [window = msg.window] {
        SDL_Window* sdl = nullptr;
        {
            std::lock_guard<std::mutex> hold(tablelock);
            if (Win* w = findlocked(window))
                sdl = w->sdl;
        }
        if (!sdl)
            return;
        if (SDL_Surface* surface = SDL_GetWindowSurface(sdl)) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_UpdateWindowSurface(sdl);
            erases.fetch_add(1);
        }
    });
    return 1;
}

bool ownswindow(WindowHandle window)
{
    std::lock_guard<std::mutex> hold(tablelock);
    const Win* w = findlocked(window);
    return w && w->owner == std::this_thread::get_id();
}

bool runonowner(WindowHandle window, void (*fn)(void*), void* context)
{
    if (!fn || !windowexists(window))
        return false;
    onowner(window, [fn, context] { fn(context); });
    return true;
}

uint32_t windowerasecount()
{
    return erases.load();
}

uint32_t windoweventcount()
{
    return windowevents.load();
}

bool windowexists(WindowHandle window)
{
    std::lock_guard<std::mutex> hold(tablelock);
    return findlocked(window) != nullptr;
}

WindowHandle newestwindow()
{
    std::lock_guard<std::mutex> hold(tablelock);
    Win* w = newestlocked();
    return w ? w->id : 0;
}

namespace {

// The SDL window of a handle, for work already on its owner (videolock held).
SDL_Window* sdlof(WindowHandle window)
{
    std::lock_guard<std::mutex> hold(tablelock);
    Win* w = findlocked(window);
    return w ? w->sdl : nullptr;
}

}

void setwindowrect(WindowHandle window, int x, int y, int width, int height)
{
    {
        std::lock_guard<std::mutex> hold(tablelock);
        Win* w = findlocked(window);
        if (!w)
            return;
        w->originx = x;
        w->originy = y;
    }
    onowner(window, [=] {
        if (SDL_Window* sdl = sdlof(window)) {
            SDL_SetWindowSize(sdl, width > 0 ? width : 1, height > 0 ? height : 1);
            SDL_SetWindowPosition(sdl, x, y);
        }
        // Moved into sight, it is drawn again whether or not the system says so.
        std::lock_guard<std::mutex> hold(tablelock);
        if (Win* w = findlocked(window)) {
            pushlocked(w, MSG_ERASEBKGND, 0, 0);
            pushlocked(w, MSG_PAINT, 0, 0);
        }
    });
}

void raisewindow(WindowHandle window)
{
    onowner(window, [=] {
        if (SDL_Window* sdl = sdlof(window)) {
            if (SDL_GetWindowFlags(sdl) & SDL_WINDOW_MINIMIZED)
                SDL_RestoreWindow(sdl);
            SDL_RaiseWindow(sdl);
        }
    });
}

void activatewindow(WindowHandle window)
{
    onowner(window, [=] {
        if (SDL_Window* sdl = sdlof(window))
            SDL_SetWindowInputFocus(sdl);
    });
}

void clientorigin(WindowHandle window, int& x, int& y)
{
    std::lock_guard<std::mutex> hold(tablelock);
    Win* w = findlocked(window);
    x = w ? w->originx : 0;
    y = w ? w->originy : 0;
}

bool isminimised(WindowHandle window)
{
    std::lock_guard<std::mutex> hold(tablelock);
    Win* w = findlocked(window);
    return w && w->minimised;
}

void screensize(int& width, int& height)
{
    width = screenw.load();
    height = screenh.load();
}

bool screensaverenabled()
{
    return saver.load();
}

void setscreensaver(bool enabled)
{
    saver.store(enabled);
    if (WindowHandle w = newestwindow())
        onowner(w, [enabled] { enabled ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver(); });
}

const char* videodriver()
{
    return videoup.load() ? drivername : "";
}

void showcursor(bool show)
{
    cursorshown.store(show);
    if (WindowHandle w = newestwindow()) {
        onowner(w, [show] { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); });
        return;
    }
    // No window thread: nobody else uses SDL video now.
    std::lock_guard<std::recursive_mutex> video(videolock);
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool injectinput(const InputEvent& event)
{
    std::lock_guard<std::mutex> hold(tablelock);
    Win* w = newestlocked();
    if (!w)
        return false;
    pushinputlocked(w, event);
    return true;
}

void presslockkey(LockKey key)
{
    togglelock(key);
    static const int scans[3] = {0x3A, 0x45, 0x46};
    std::lock_guard<std::mutex> hold(tablelock);
    if (Win* w = newestlocked()) {
        pushkeylocked(w, scans[key], key == LOCK_NUM, 1, true, false);
        pushkeylocked(w, scans[key], key == LOCK_NUM, 1, false, false);
    }
}

FitRect fitpicture(int windowwidth, int windowheight, int picturewidth, int pictureheight)
{
    FitRect r;
    if (windowwidth <= 0 || windowheight <= 0 || picturewidth <= 0 || pictureheight <= 0)
        return r;
    if (int64_t(windowwidth) * pictureheight <= int64_t(windowheight) * picturewidth) {
        r.w = windowwidth;
        r.h = int(int64_t(pictureheight) * windowwidth / picturewidth);
    } else {
        r.h = windowheight;
        r.w = int(int64_t(picturewidth) * windowheight / pictureheight);
    }
    r.x = (windowwidth - r.w) / 2;
    r.y = (windowheight - r.h) / 2;
    return r;
}

void noteshownpicture(int width, int height)
{
    if (width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF)
        shownpicture.store(uint32_t(width) << 16 | uint32_t(height));
}

void windowtopicture(int windowwidth, int windowheight, int& x, int& y)
{
    int width = 0, height = 0;
    shownpicturesize(width, height);
    const FitRect r = fitpicture(windowwidth, windowheight, width, height);
    if (r.w <= 0 || r.h <= 0)
        return;
    x = windowtopicturecoord(x, r.x, r.w, width);
    y = windowtopicturecoord(y, r.y, r.h, height);
}

void picturetowindow(int windowwidth, int windowheight, int& x, int& y)
{
    int width = 0, height = 0;
    shownpicturesize(width, height);
    const FitRect r = fitpicture(windowwidth, windowheight, width, height);
    if (r.w <= 0 || r.h <= 0)
        return;
    x = r.x + int((2 * int64_t(x) + 1) * r.w / (2 * int64_t(width)));
    y = r.y + int((2 * int64_t(y) + 1) * r.h / (2 * int64_t(height)));
}

void warpmouse(int x, int y)
{
    if (WindowHandle w = newestwindow())
        onowner(w, [=] {
            if (SDL_Window* sdl = sdlof(w)) {
                int width = 0, height = 0, wx = x, wy = y;
                SDL_GetWindowSize(sdl, &width, &height);
                picturetowindow(width, height, wx, wy);
                lastwarp.store(packwarp(wx, wy, x, y));
                SDL_WarpMouseInWindow(sdl, wx, wy);
            }
        });
}

// ---- one instance per install directory -----------------------------------------

namespace {

std::atomic<int> raises{0};

void listenforraises(int fd)
{
    for (;;) {
        const int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        char byte;
        while (read(peer, &byte, 1) < 0 && errno == EINTR) {
        }
        close(peer);
        raises.fetch_add(1);
        if (WindowHandle w = newestwindow())
            raisewindow(w);
    }
}

}

bool claiminstance(const char* name)
{
    // An abstract socket's name: gone with the process, so a crashed run
    // leaves nothing behind. Separate install directories get separate names.
    std::string dir = installdir();
    if (dir.empty()) {
        char cwd[4096];
        dir = getcwd(cwd, sizeof cwd) ? cwd : "";
    }
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : dir)
        hash = (hash ^ c) * 0x100000001b3ull;
    char key[96];
    const int n = std::snprintf(key, sizeof key, "varovm/%.48s/%016llx", name ? name : "",
                                static_cast<unsigned long long>(hash));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, key, static_cast<size_t>(n));
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;   // no way to tell: run
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0 && listen(fd, 4) == 0) {
        std::thread(listenforraises, fd).detach();
        return true;
    }
    const bool taken = errno == EADDRINUSE;
    close(fd);
    if (!taken)
        return true;   // the system would not tell: run
    const int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (peer >= 0) {
        if (connect(peer, reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
            const char byte = 'R';
            (void)!write(peer, &byte, 1);
        }
        close(peer);
    }
    return false;
}

int raiserequests()
{
    return raises.load();
}

std::string programpath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}
