/*
 * Runs the program's one main window on a thread of its own and sends each of its messages to a
 * handler looked up in a sorted table. openmainwindow starts that thread and waits through an
 * event handshake until the window is published in displayrecord; closemainwindow posts a stop
 * message and joins the thread. The message loop holds the window lock while it handles a message,
 * so other threads can use the same lock to keep it still. Callers and the window thread share
 * their state through displayrecord and the atomics below.
 */
#include "lib/window/window.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "lib/core/systask.h"
#include "os/input.h"
#include "os/thread.h"
#include "lib/core/fatal.h"
#include "lib/window/input.h"
#include "lib/core/threads.h"

DisplayRecord displayrecord;
// Called on the window thread just before the window is destroyed, without the window lock held;
// null means there is nothing to dispose of.
void (*windisplaydispose)();

namespace {

// The window channel of the debug log: off unless its level is raised.
int windowloglevel = 0;
void winlog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void winlog(int level, const char* format, ...)
{
    // A message prints when its level is at or below the channel's: at level 2, messages of level
    // 1 and 2 appear and those of level 3 do not.
    if (level > windowloglevel)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // Flushed after each message, so that a later crash does not lose the last ones.
    std::fflush(stdout);
}

std::atomic<Mutex*> winlock{nullptr};

struct HandlerEntry {
    uint32_t message;
    WinHandler handler;
};
HandlerEntry handlers[MAXWINHANDLERS];   // sorted by message, under the window lock
int handlercount;

// Serves as window title and as single-instance key. Whichever of checksingleinstance and
// openmainwindow comes first fills it, and later calls leave it alone.
char classname[256];
bool classregistered;
// Set by lib_stopthread while a message is being handled; the loop reads and clears it once that
// message is done.
std::atomic<bool> stopflag{false};
// Non-null while a new window thread waits for its go signal. It goes back to null when the thread
// has published its window or given up.
std::atomic<Event> readyevent{nullptr};
std::atomic<bool> createfailed{false};
std::atomic<void (*)(int)> activatefunc{nullptr};
std::atomic<int> repaints{0};
void countrepaint() { repaints.fetch_add(1); }
std::atomic<void (*)()> repaintfunc{countrepaint};
// Set when the screen saver was found on as a full-screen window took over; closemainwindow
// switches it back on only if one of these is set.
std::atomic<bool> savedscreensaver{false}, savedpoweroff{false};
ThreadHandle runningthread;   // the thread of the window shown

// Binary search, so the table must stay sorted and the caller must hold the window lock. The
// pointer is good only until the next insertion or removal shifts the entries.
HandlerEntry* findhandler(uint32_t message)
{
    HandlerEntry* end = handlers + handlercount;
    HandlerEntry* it = std::lower_bound(handlers, end, message,
                                        [](const HandlerEntry& e, uint32_t m) { return e.message < m; });
    return it != end && it->message == message ? it : nullptr;
}

class WindowLock {
public:
    WindowLock() { lockwinthread(); }
    ~WindowLock() { unlockwinthread(); }
    WindowLock(const WindowLock&) = delete;
    WindowLock& operator=(const WindowLock&) = delete;
};

// Every handler first checks that the message is for the current main window.
bool forus(DisplayRecord* display, WindowHandle window)
{
    // The handle is published only after the handshake, so messages for a window still being
    // created, or for one already replaced, fail this test.
    return display && window && window == display->window.load();
}

void repaint()
{
    if (void (*f)() = repaintfunc.load())
        f();
}

// Waits by polling, so the timer-driven system tasks keep running meanwhile.
template <class Done>
void pollwait(Done done)
{
    // The condition is tested first, so one that already holds costs no sleep. System tasks run
    // here on the waiting thread and may change shared state before the wait returns.
    while (!done()) {
        os::sleep(0);
        runsystemtasks(0);
        os::sleep(1);
    }
}

// ---- the handlers of the messages with a fixed meaning --------------------------------

int lib_windestroyed(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t, intptr_t, intptr_t*)
{
    if (forus(display, window))
        winlog(2, "[WIND] window destroyed\n");
    return 0;
}

int lib_winchange(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t, intptr_t, intptr_t*)
{
    if (!forus(display, window))
        return 1;
    // In full screen the origin stays at 0,0. Returning 0 afterwards lets the default handling see
    // the move or size as well.
    if (!display->fullscreen.load()) {
        int x, y;
        os::clientorigin(window, x, y);
        display->windowx.store(x);
        display->windowy.store(y);
        repaint();
    }
    return 0;
}

int lib_activate(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t first, intptr_t, intptr_t*)
{
    if (!forus(display, window))
        return 1;
    // The low word tells whether the window is activated, the high word whether it is minimised.
    // So 0x00000001 counts as active, while 0x00010001, activated but minimised, takes the
    // inactive branch.
    const bool activated = (first & 0xFFFF) != 0 && ((first >> 16) & 0xFFFF) == 0;
    if (activated) {
        display->active.store(1);
        if (keyhookwanted() && !keyhookinstalled())
            installkeyboardhook(1);
        if (void (*f)(int) = activatefunc.load())
            f(1);
        winlog(3, "lib_activate (active)");
    } else {
        display->active.store(0);
        if (keyhookwanted() && keyhookinstalled())
            installkeyboardhook(0);
        callkeyhookaway();
        winlog(3, "lib_activate (inactive)");
        if (void (*f)(int) = activatefunc.load())
            f(0);
        os::showcursor(true);
        // Keys released while another window has the focus send no key-up here, so without this
        // they would still read as held down on return.
        clearkeystate();
    }
    return 1;
}

int lib_paint(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t, intptr_t, intptr_t* result)
{
    if (!forus(display, window))
        return 1;
    if (display->fullscreen.load()) {
        os::raisewindow(window);
        // Painting waits for a drawing main thread to let go of the surface.
        if (liblock) {
            lockmutex(liblock);
            unlockmutex(liblock);
        }
    } else {
        repaint();
    }
    *result = 1;
    return 1;
}

int lib_close(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t, intptr_t, intptr_t*)
{
    // Closing only posts a quit. The loop turns that into a system task which exits the program,
    // and returning 1 keeps the default close handling from running.
    if (forus(display, window))
        os::postquit(window);
    return 1;
}

int erasebkgndhandler(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t, intptr_t, intptr_t* result)
{
    if (!forus(display, window))
        return 1;
    // In full screen the background is reported as erased although nothing was drawn, which leaves
    // the picture alone; a window gets the default erase.
    if (display->fullscreen.load()) {
        *result = 1;
        return 1;
    }
    return 0;
}

int lib_setchange(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t, intptr_t, intptr_t*)
{
    if (forus(display, window) && display->fullscreen.load()) {
        {
            const bool on = os::screensaverenabled();
            savedscreensaver.store(on);
            savedpoweroff.store(on);
        }
        os::setscreensaver(false);
    }
    return 0;
}

int syscommandhandler(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t first, intptr_t, intptr_t*)
{
    if (!forus(display, window))
        return 1;
    // The low four bits do not belong to the command, so 0xF063 is compared as 0xF060. Commands
    // not listed are swallowed in full screen and left to the default handling in a window.
    switch (first & 0xFFF0) {
    case os::SC_CLOSECMD:
    case os::SC_MINIMISE:
    case os::SC_MAXIMISE:
    case os::SC_RESTORECMD:
        return 0;
    default:
        return display->fullscreen.load() ? 1 : 0;
    }
}

int lib_power(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t, intptr_t, intptr_t* result)
{
    if (forus(display, window))
        *result = 0x424D5144;   // refuses the request
    return 1;
}

int lib_stopthread(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t, intptr_t, intptr_t*)
{
    // Only the flag is set here. The loop tears the window down after the handler has returned and
    // the window lock is released.
    if (forus(display, window))
        stopflag.store(true);
    return 1;
}

void registerhandlers()
{
    const HandlerEntry fixed[] = {
        {os::MSG_DESTROY, lib_windestroyed}, {os::MSG_MOVE, lib_winchange}, {os::MSG_SIZE, lib_winchange},
        {os::MSG_ACTIVATE, lib_activate}, {os::MSG_PAINT, lib_paint}, {os::MSG_CLOSE, lib_close},
        {os::MSG_ERASEBKGND, erasebkgndhandler}, {os::MSG_SETTINGCHANGE, lib_setchange},
        {os::MSG_KEYDOWN, lib_keydown}, {os::MSG_SYSKEYDOWN, lib_keydown}, {os::MSG_KEYUP, lib_keyup},
        {os::MSG_SYSKEYUP, lib_keyup}, {os::MSG_CHAR, lib_char}, {os::MSG_SYSCOMMAND, syscommandhandler},
        {os::MSG_MOUSEMOVE, lib_mouse}, {os::MSG_LBUTTONUP, lib_mouse}, {os::MSG_RBUTTONUP, lib_mouse},
        {os::MSG_MBUTTONUP, lib_mouse}, {os::MSG_LBUTTONDOWN, lib_mbutton}, {os::MSG_LBUTTONDBLCLK, lib_mbutton},
        {os::MSG_RBUTTONDOWN, lib_mbutton}, {os::MSG_RBUTTONDBLCLK, lib_mbutton},
        {os::MSG_MBUTTONDOWN, lib_mbutton}, {os::MSG_MBUTTONDBLCLK, lib_mbutton},
        {os::MSG_POWERBROADCAST, lib_power}, {WINMSG_STOPTHREAD, lib_stopthread},
    };
    // setwinhandler sorts as it inserts, so the order of the list above is free. A handler set for
    // one of these messages before the first window opens is replaced here.
    for (const HandlerEntry& e : fixed)
        setwinhandler(e.message, e.handler);
}

// ---- the window thread -------------------------------------------------------------

WindowHandle createmainwindow()
{
    DisplayRecord& d = displayrecord;
    os::WindowSpec layout{};
    layout.title = classname;
    layout.fullscreen = d.fullscreen.load() != 0;
    layout.resizable = (d.displayflags.load() & 0x20) != 0;
    layout.width = d.width.load();
    layout.height = d.height.load();
    // A re-created window keeps its place; a first one starts out of sight
    // until it is centred.
    layout.x = d.window.load() ? d.windowx.load() : -8192;
    layout.y = d.window.load() ? d.windowy.load() : -8192;
    winlog(2, "[WIND] creating new window @ %d,%d size=%dx%d\n", layout.x, layout.y, layout.width, layout.height);
    const WindowHandle window = os::createwindow(layout);
    if (!window)
        return 0;
    winlog(2, "[WIND] created new window\n");
    if (layout.fullscreen) {
        d.windowx.store(0);
        d.windowy.store(0);
        os::showcursor(false);
    } else {
        d.windowx.store(layout.x);
        d.windowy.store(layout.y);
    }
    if (!haskeysubstitution()) {
        setlockkey(0, 0);
        setlockkey(1, 0);
        setlockkey(2, 0);
    }
    return window;
}

// The message loop's translation: a key down that the key module does not map
// itself also gives a character message, handled right after the key down as
// the system's translation would have it.
bool translatekey(const os::WindowMessage& msg, os::WindowMessage& character)
{
    // Only a key down gives a character, and only if translatevirtualkey has no code for it;
    // otherwise one press would be reported twice. The character message carries the key's second
    // parameter on, so its handler still finds the scan code there.
    if (msg.message != os::MSG_KEYDOWN && msg.message != os::MSG_SYSKEYDOWN)
        return false;
    if (translatevirtualkey(static_cast<uint32_t>(msg.first)))
        return false;
    const int c = keycharacter(os::keyscan(msg.second));
    if (!c)
        return false;
    character = os::WindowMessage{msg.window, msg.message == os::MSG_SYSKEYDOWN ? os::MSG_SYSCHAR : os::MSG_CHAR,
                                  static_cast<uintptr_t>(c), msg.second};
    return true;
}

// A nonzero return from the handler means the message is finished and its result, 0 unless set, is
// the answer. A zero return, or no handler, passes the message to the default handling.
intptr_t windowprocedure(const os::WindowMessage& msg)
{
    // On the window thread the loop already holds the window lock, and getwinhandler takes it
    // again, so the mutex must let its owner lock it more than once.
    WinHandler handler = getwinhandler(msg.message);
    winlog(6, "MSG=%08x [%1x %08x %08x] %c", msg.message, msg.window ? 1 : 0, static_cast<unsigned>(msg.first),
           static_cast<unsigned>(msg.second), handler ? '=' : ';');
    intptr_t result = 0;
    if (handler && handler(&displayrecord, msg.window, msg.message, msg.first, msg.second, &result))
        return result;
    return os::defaultmessage(msg);
}

void windowthread()
{
    DisplayRecord& d = displayrecord;
    const WindowHandle window = createmainwindow();
    if (!window)
        createfailed.store(true);

    // The handshake: publish the ready event, wait for the go signal on it.
    Event ready = createevent();
    // createfailed is set before the event is published, because the opener reads it as soon as it
    // sees the event.
    readyevent.store(ready);
    waitevent(ready);
    closeevent(ready);
    if (!window) {
        readyevent.store(nullptr);
        return;
    }
    // The handle is stored before readyevent is cleared: the opener waits for the null and then
    // reads the handle straight away.
    d.window.store(window);
    stopflag.store(false);
    readyevent.store(nullptr);

    winlog(2, "[WIND] starting message loop\n");
    if (d.fullscreen.load()) {
        os::raisewindow(window);
        d.windowx.store(0);
        d.windowy.store(0);
    } else {
        int x, y;
        os::clientorigin(window, x, y);
        d.windowx.store(x);
        d.windowy.store(y);
    }
    os::activatewindow(window);
    d.active.store(1);

    os::WindowMessage msg;
    // Ends when the stop branch below sets the window to 0.
    while (d.window.load() == window) {
        if (!os::getmessage(window, msg))
            break;
        // A quit does not end the loop. It queues windowsexittask, so the exit happens wherever
        // the system tasks are run, and the window keeps handling messages until then.
        if (msg.message == os::MSG_QUIT) {
            winlog(1, "quit message recieved - installing windowsexittask\n");
            addsystemtask(windowsexittask, 1, 10);
            continue;
        }
        {
            // Held for one message at a time and not while waiting for the next, so other threads
            // get their turn between messages.
            WindowLock hold;
            const bool key = msg.message == os::MSG_KEYDOWN || msg.message == os::MSG_SYSKEYDOWN ||
                             msg.message == os::MSG_KEYUP || msg.message == os::MSG_SYSKEYUP;
            // The hook is asked about key messages only. A key it swallows reaches no handler and
            // gives no character either.
            if (!(key && filterhookedkey(msg.message, msg.second))) {
                os::WindowMessage character;
                const bool translated = !rawkeys() && translatekey(msg, character);
                windowprocedure(msg);
                if (translated)
                    windowprocedure(character);
            }
        }
        // The order matters: the display is disposed of while its window exists, the destroy
        // message goes out while the handle still passes forus, and storing 0 comes last because
        // it releases the thread waiting in closemainwindow.
        if (stopflag.load()) {
            stopflag.store(false);
            if (void (*dispose)() = windisplaydispose) {
                winlog(2, "Dispose library DirectDraw\n");
                dispose();
            }
            winlog(2, "Destroy window\n");
            windowprocedure(os::WindowMessage{window, os::MSG_DESTROY, 0, 0});
            os::destroywindow(window);
            d.window.store(0);
        } else if (d.fullscreen.load()) {
            // Full-screen upkeep after each message: an active window hides the cursor unless the
            // surface is locked, and an inactive one that is not minimised is raised again.
            if (d.active.load()) {
                if (!issurfacelocked())
                    os::showcursor(false);
            } else if (!os::isminimised(window)) {
                os::raisewindow(window);
            }
        }
    }
    winlog(2, "message loop terminated\n");
}

void jointhread(ThreadHandle& thread)
{
    // The handle is cleared after the join, so joining the same record again does nothing.
    if (auto* handle = static_cast<os::Thread*>(thread.handle)) {
        os::waitthread(handle, os::FOREVER);
        os::closethread(handle);
        thread.handle = nullptr;
    }
}

}

// ---- the interface ---------------------------------------------------------------------

Mutex* windowlock()
{
    // The first load avoids the creation mutex once the lock exists. The second, made under that
    // mutex, stops two threads that both saw null from each making a lock.
    Mutex* lock = winlock.load();
    if (lock)
        return lock;
    static std::mutex creating;
    std::lock_guard<std::mutex> hold(creating);
    if (!(lock = winlock.load())) {
        lock = allocmutex();
        winlock.store(lock);
    }
    return lock;
}

const char* windowclassname()
{
    return classname[0] ? classname : "DLL";
}

// Gives the new window's handle, 1 when the present window was only re-sized, or 0 when the thread
// or the window could not be made. It waits on the window thread, so it must be called from
// another one.
WindowHandle openmainwindow(int width, int height, int fullscreen)
{
    DisplayRecord& d = displayrecord;
    windowlock();
    winlog(1, "[WIND] openmainwindow(%d,%d,%d)\n", width, height, fullscreen);
    fullscreen = fullscreen ? 1 : 0;

    // A window of the kind asked for is only re-sized; a switch between
    // windowed and full screen makes a new window.
    if (classregistered && d.window.load() && fullscreen == d.fullscreen.load()) {
        // setwindowrect does nothing in full screen, so the size is recorded here; for a window,
        // centremainwindow records it.
        if (fullscreen) {
            d.width.store(width);
            d.height.store(height);
        }
        centremainwindow(width, height);
        return 1;
    }
    if (!classregistered) {
        if (!classname[0])
            std::snprintf(classname, sizeof classname, "%s", windowclassname());
        classregistered = true;
        // The key ring and its lock must exist before the window thread can deliver a key, so this
        // comes before the thread is started.
        resetkeyring();
        registerhandlers();
    }

    d.fullscreen.store(fullscreen);
    d.active.store(1);
    d.width.store(width);
    d.height.store(height);
    createfailed.store(false);
    ThreadHandle thread{};
    if (!createthread(windowthread, 0, 1, &thread))
        return 0;
    pollwait([] { return readyevent.load() != nullptr; });
    Event ready = readyevent.load();
    // A failed thread is still waiting on its event. It has to be signalled and seen to finish
    // before it can be joined.
    if (createfailed.load()) {
        setevent(ready);
        pollwait([] { return readyevent.load() == nullptr; });
        jointhread(thread);
        return 0;
    }

    // The old window goes while the new thread is still held at its event. closemainwindow works
    // on the published handle and on runningthread, so both must still belong to the old window
    // until it returns.
    if (d.window.load())
        closemainwindow();
    runningthread = thread;
    setevent(ready);
    pollwait([] { return readyevent.load() == nullptr; });

    const WindowHandle window = d.window.load();
    if (fullscreen) {
        {
            const bool on = os::screensaverenabled();
            savedscreensaver.store(on);
            savedpoweroff.store(on);
        }
        if (savedscreensaver)
            os::setscreensaver(false);
    } else {
        savedscreensaver.store(false);
        savedpoweroff.store(false);
        os::raisewindow(window);
        centremainwindow(width, height);
    }
    return window;
}

// Does nothing without a window. The window thread does the teardown and needs the window lock for
// the stop message, so a caller on that thread, or one holding the lock, would wait for ever.
void closemainwindow()
{
    DisplayRecord& d = displayrecord;
    const WindowHandle window = d.window.load();
    if (!window)
        return;
    winlog(1, "[WIND] closemainwindow\n");
    // An activation function still set counts as audio still running; it must be cleared with
    // setactivatefunc(nullptr) before the window is closed.
    if (activatefunc.load())
        fatalerror("closemainwindow - YOU MUST SHUT DOWN AUDIO FIRST.  CALL SNDrestore()\n");
    if (savedscreensaver || savedpoweroff) {
        os::setscreensaver(true);
        savedscreensaver.store(false);
        savedpoweroff.store(false);
    }
    winlog(1, "[WIND] stopping main window thread\n");
    sendwinmessage(WINMSG_STOPTHREAD, 0, 0, 0);
    pollwait([&] { return d.window.load() == 0; });
    jointhread(runningthread);
    winlog(1, "[WIND] main window has closed\n");
}

// Takes the second parameter before the first, the reverse of the handlers' order. A return of 1
// means the message was queued, not that it was handled; mode only goes into the log.
int sendwinmessage(uint32_t message, intptr_t second, uintptr_t first, int mode)
{
    winlog(4, "sendwinmessage(%08x, %08x, %08x, %d)\n", message, static_cast<unsigned>(second),
           static_cast<unsigned>(first), mode);
    const WindowHandle window = displayrecord.window.load();
    if (!window)
        return 0;
    // Sending without waiting for the answer is a post as far as the caller can tell.
    if (!os::postmessage(window, message, first, second)) {
        winlog(1, "sendwinmessage = %d\n", 1400);
        return 0;
    }
    return 1;
}

// A null handler removes the entry. Gives 1 when the table was changed, and 0 when there was
// nothing to remove or no room for a new message; replacing a handler works even in a full table.
int setwinhandler(uint32_t message, WinHandler handler)
{
    WindowLock hold;
    HandlerEntry* found = findhandler(message);
    if (!handler) {
        if (!found)
            return 0;
        // Moves the later entries down one place over the removed one, which keeps the table
        // sorted without gaps.
        std::copy(found + 1, handlers + handlercount, found);
        handlercount--;
        return 1;
    }
    if (found) {
        found->handler = handler;
        return 1;
    }
    if (handlercount >= MAXWINHANDLERS)
        return 0;
    HandlerEntry* at = std::lower_bound(handlers, handlers + handlercount, message,
                                        [](const HandlerEntry& e, uint32_t m) { return e.message < m; });
    // Copied from the back, because source and target overlap. With messages 2, 5 and 9 in the
    // table, adding 7 moves 9 up one place and puts 7 where it was.
    std::copy_backward(at, handlers + handlercount, handlers + handlercount + 1);
    *at = HandlerEntry{message, handler};
    handlercount++;
    return 1;
}

WinHandler getwinhandler(uint32_t message)
{
    WindowLock hold;
    HandlerEntry* found = findhandler(message);
    return found ? found->handler : nullptr;
}

// The function is called on the window thread with 1 or 0 as the window gains or loses activation,
// while the window lock is held; null removes it.
void setactivatefunc(void (*function)(int))
{
    activatefunc.store(function);
}

void setrepaintfunc(void (*function)())
{
    // Null brings back the plain counter instead of leaving no function.
    repaintfunc.store(function ? function : countrepaint);
}

// While this is held the window thread handles no message. Each call needs its own
// unlockwinthread; WindowLock pairs them by scope.
void lockwinthread()
{
    lockmutex(windowlock());
}

void unlockwinthread()
{
    unlockmutex(windowlock());
}

void setwindowrect(int x, int y, int width, int height)
{
    DisplayRecord& d = displayrecord;
    const WindowHandle window = d.window.load();
    if (!window || d.fullscreen.load())
        return;
    os::setwindowrect(window, x, y, width, height);
    d.windowx.store(x);
    d.windowy.store(y);
    d.width.store(width);
    d.height.store(height);
}

void centremainwindow(int width, int height)
{
    int sw, sh;
    os::screensize(sw, sh);
    // A 640 by 480 window on a 1920 by 1080 screen goes to 640,300. One larger than the screen
    // gets a negative position and hangs over equally on both sides.
    setwindowrect((sw - width) / 2, (sh - height) / 2, width, height);
}

void fillscreenwindow()
{
    int sw, sh;
    os::screensize(sw, sh);
    setwindowrect(0, 0, sw, sh);
}

int iswindowactive()
{
    // Both are needed: openmainwindow sets active before the new window exists.
    return displayrecord.active.load() && displayrecord.window.load() ? 1 : 0;
}

// Without a name the program's path identifies the instance. Either is cut to 255 characters, and
// a name already set wins over the argument. If the claim fails the program exits.
int checksingleinstance(const char* name)
{
    if (!classname[0]) {
        const char* text = name;
        std::string path;
        if (!text) {
            path = os::programpath();
            text = path.c_str();
        }
        std::snprintf(classname, sizeof classname, "%s", text);
    }
    if (!os::claiminstance(classname))
        exitprogram();
    return 0;
}

// Fills three values, width, height and 0, so the array needs room for at least three.
void getscreenrecord(int32_t* record)
{
    int sw, sh;
    os::screensize(sw, sh);
    record[0] = sw;
    record[1] = sh;
    record[2] = 0;
}

int detectdirectdraw()
{
    std::fputs("WARNING:  detectdirectdraw NOT IMPLEMENTED IN LIBRARY.\n", stderr);
    return 1;
}

int detectdirect3d()
{
    std::fputs("WARNING:  detectdirect3d NOT IMPLEMENTED IN LIBRARY.\n", stderr);
    return 1;
}

int detectdirectsound()
{
    std::fputs("WARNING:  detectdirectsound NOT IMPLEMENTED IN LIBRARY.\n", stderr);
    return 1;
}

int windowsexittask(int, int)
{
    winlog(1, "System task forcing exit.\n");
    // Removed before the exit begins, so system tasks run on the way out do not start it again.
    removesystemtask(windowsexittask);
    exitprogram();
}
