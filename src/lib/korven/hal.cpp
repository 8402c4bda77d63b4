/*
 * Connects the graphics library to a KORVEN driver. inithal installs the hooks through which the
 * library starts graphics, selects windows, flips pages and shuts down; halinitgraphics then opens
 * the window and the driver, hands the driver its table of host services and describes the render
 * buffers in window records. Selecting a window locks its driver buffer, and the next selection or
 * page flip gives it back, so currentlock ties these calls together. Shutdown runs in reverse and
 * can be reached from the hook, a fatal error or program exit.
 */
#include "lib/korven/hal.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "lib/gfx/display.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"
#include "lib/window/window.h"

namespace {

constexpr const char* SITE_INITHAL = "KORVEN\\inithal";
constexpr const char* SITE_INITGRF = "KORVEN\\initgrf";

// Set by a successful open and cleared by closing, so a second call of either returns at once.
bool displayopen;
// This and the next flag outlive a close, so reopening the display does not register the same exit
// function twice.
bool exitregistered;
bool restoreregistered;
// The lock the driver granted last, or null when none is held. It has to go back to the driver
// before another is taken.
DriverLockInfo* currentlock;
// Set when the lock was taken by hallockbuffer for a window made current
// (the record itself is a copy that does not outlive the selection).
bool lockedthroughbuffer;

// ---- host services ----------------------------------------------------------------------

// Driver handlers by message. The window's handler table holds a host
// trampoline for each, which passes the values on at the driver's widths.
std::mutex driverhandlerlock;
std::map<uint32_t, DriverWinHandler> driverhandlers;
// Takes through servicedisplaylock that have not been released yet.
int displaylockdepth;
int lastdisplaylockflag;

int drivertrampoline(DisplayRecord* display, WindowHandle window, uint32_t message, uintptr_t first,
                     intptr_t second, intptr_t* result)
{
    DriverWinHandler handler = nullptr;
    {
        // The handler is copied out and called after the mutex is released. Called under it, a
        // handler that sets or removes handlers would lock the same std::mutex twice.
        std::lock_guard<std::mutex> hold(driverhandlerlock);
        auto found = driverhandlers.find(message);
        if (found != driverhandlers.end())
            handler = found->second;
    }
    if (!handler)
        return 0;
    return handler(display, static_cast<uintptr_t>(window), message, first, second, result);
}

void servicerunsystemtasks()
{
    runsystemtasks(0);
}

uintptr_t servicewindowhandle()
{
    return static_cast<uintptr_t>(displayrecord.window.load());
}

// The window thread holds the window's lock while it runs a handler, and the
// trampoline takes ours: never hold ours while the window's table is changed.
void storedriverhandler(uint32_t message, DriverWinHandler handler)
{
    std::lock_guard<std::mutex> hold(driverhandlerlock);
    if (handler)
        driverhandlers[message] = handler;
    else
        driverhandlers.erase(message);
}

int32_t servicesetwinhandler(uint32_t message, DriverWinHandler handler)
{
    if (!handler) {
        // The window's entry goes first, so the trampoline still finds the handler for a message
        // that arrives before the entry is gone.
        const int removed = setwinhandler(message, nullptr);
        storedriverhandler(message, nullptr);
        return removed;
    }
    // Stored before the trampoline is installed, so that the first message to arrive already finds
    // its handler.
    storedriverhandler(message, handler);
    if (!setwinhandler(message, drivertrampoline)) {
        storedriverhandler(message, nullptr);
        return 0;
    }
    return 1;
}

DriverWinHandler servicegetwinhandler(uint32_t message)
{
    // Only handlers of the driver's own kind can be given back to it.
    if (getwinhandler(message) != drivertrampoline)
        return nullptr;
    std::lock_guard<std::mutex> hold(driverhandlerlock);
    auto found = driverhandlers.find(message);
    return found == driverhandlers.end() ? nullptr : found->second;
}

// There is no COM object to query here: every hand-over is refused as an
// interface the display does not know, which leaves the change counter alone.
int32_t serviceddrawinterface(void* iface)
{
    constexpr int32_t NOINTERFACE = static_cast<int32_t>(0x80004002u);
    return iface ? NOINTERFACE : 0;
}

// A nonzero flag takes the lock and zero releases it. Takes can nest, and each needs its own
// release.
int32_t servicedisplaylock(int32_t flag)
{
    if (flag) {
        if (!liblock)
            liblock = allocmutex();
        lockmutex(liblock);
        displaylockdepth++;
    } else if (displaylockdepth > 0) {
        // A release without a matching take would leave a lock the thread
        // does not hold.
        displaylockdepth--;
        unlockmutex(liblock);
    }
    lastdisplaylockflag = flag;
    setsurfacelocked(flag);
    return flag;
}

void servicemessage(int32_t kind, const char* text)
{
    if (!text)
        text = "";
    switch (kind) {
    case HOSTMSG_FATAL:
        // Passed as an argument, not as the format, so percent signs in a driver's text are
        // printed as they are.
        fatalerror("%s", text);
        break;
    case HOSTMSG_STDOUT:
        std::fputs(text, stdout);
        std::fflush(stdout);
        break;
    case HOSTMSG_CONSOLE:
    case HOSTMSG_DEBUGGER:
        std::fputs(text, stderr);
        break;
    default:
        break;
    }
}

int32_t serviceusercallback(int32_t kind, intptr_t)
{
    return kind;
}

// Drivers queue their window-thread requests (1124, 1125, 1128) here.
int32_t servicepostmessage(uint32_t message, uintptr_t first, intptr_t second)
{
    return sendwinmessage(message, second, first, 0);
}

// Filled by position, so the order must match the fields of HostServiceTable. The driver is given
// this table's address, which stays valid because the table lives as long as the program.
const HostServiceTable hostservices = {
    servicerunsystemtasks, servicewindowhandle, servicesetwinhandler, servicegetwinhandler, serviceddrawinterface,
    servicedisplaylock,    servicemessage,      serviceusercallback,  servicepostmessage,
};

// ---- the driver display ----------------------------------------------------------------

int bitsofformat(int32_t format)
{
    switch (format) {
    case DRIVERFORMAT_PAL8:
        return 8;
    case DRIVERFORMAT_RGB24:
        return 24;
    case DRIVERFORMAT_ARGB32:
        return 32;
    case DRIVERFORMAT_555:
        return 15;
    default:
        return 16;
    }
}

// Bytes of one pixel: a 15-bit pixel takes two.
int pixelbytes(int bpp)
{
    // Rounds up to whole bytes: 15 gives 22 >> 3 = 2, 24 gives 31 >> 3 = 3 and 8 gives 15 >> 3 =
    // 1.
    return (bpp + 7) >> 3;
}

// Clears the pointers as well, so the record does not keep addresses of tables it has given up.
void droptables(WindowRecord* window)
{
    removewindow(window->rows);
    removewindow(window->columns);
    window->rows = nullptr;
    window->columns = nullptr;
}

// Describes a render buffer in a window record: the display's size, the
// whole display as clip rectangle, and fresh row and column tables.
void describe(WindowRecord* window, int page, os::Surface* surface)
{
    window->id = WINDOW_ID;
    window->width = displaysettings.width;
    window->height = displaysettings.height;
    window->minx = 0;
    window->miny = 0;
    window->maxx = window->width;
    window->maxy = window->height;
    window->page = static_cast<uint8_t>(page);
    // The shape type and the tables come from bpp and stride, so callers must have set both before
    // describe runs. At 640 by 480 and 16 bits the columns step by 2 bytes and the rows by stride.
    window->type = getshapetype(window->bpp);
    window->surface = surface;
    window->rows = allocrows(0, window->stride, 0, window->height);
    window->columns = allocrows(0, pixelbytes(window->bpp), 0, window->width);
}

// Error hook for a display opened without halinitgraphics, which puts halfocuslost in its place.
// It removes itself once the display is closed.
void* closeonfatal()
{
    closedriverdisplay(1);
    liberrordisplayhook = nullptr;
    return nullptr;
}

void closeonexit()
{
    closedriverdisplay(1);
}

// A listed width decides alone, and height counts only for the others: 800 by 822 gives 2, 640 by
// 822 gives 18, and 640 by 480 falls through to 1.
int choosemode(int width, int height)
{
    switch (width) {
    case 320:
        return 4;
    case 512:
        return 6;
    case 800:
        return 2;
    case 960:
        return 10;
    case 856:
        return 11;
    default:
        break;
    }
    if (height == 502)
        return 17;
    if (height == 822)
        return 18;
    return 1;
}

int halselecthook(const WindowRecord* window)
{
    // The record is the window selection's own copy, which it lets us re-point.
    return halselectwindow(const_cast<WindowRecord*>(window));
}

}  // namespace

const HostServiceTable* gethostservices()
{
    return &hostservices;
}

const DriverLockInfo* getdriverlock()
{
    return currentlock;
}

int isdriverdisplayopen()
{
    return displayopen ? 1 : 0;
}

int KORVEN_idletask(int, int)
{
    if (korven.KORVEN_idle)
        korven.KORVEN_idle();
    return 0;
}

int inithal()
{
    // KORVEN_about stands for the whole driver table here: if it is missing, no driver has been
    // set.
    if (!korven.KORVEN_about)
        libfatal(SITE_INITHAL, __LINE__, "inithal - MUST SET KORVEN DRIVER BEFORE CALLING INITHAL.\n");
    korvenrestorehook = halrestoregraphics;
    korveninitgraphicshook = halinitgraphics;
    korvenselecthook = halselecthook;
    korvenpagefliphook = halpageflip;
    return 1;
}

int restorehal()
{
    // With the hooks gone the library could no longer reach halrestoregraphics, so graphics must
    // be down first.
    if (displaysettings.state != GRAPHICS_DOWN)
        libfatal(SITE_INITHAL, __LINE__, "restorehal - DO NOT CALL WHILE GRAPHICS INITIALIZED.\n");
    korvenrestorehook = nullptr;
    korveninitgraphicshook = nullptr;
    korvenselecthook = nullptr;
    korvenpagefliphook = nullptr;
    return 1;
}

void setdriverdisplaysize(int width, int height, int bpp)
{
    // A zero picks the default for that value alone: 800, 0, 0 gives 800 by 480 at 16 bits.
    displaysettings.width = width ? width : 640;
    displaysettings.height = height ? height : 480;
    displaysettings.bpp = bpp ? bpp : 16;
    displaysettings.viewwidth = displaysettings.width - displaysettings.viewx;
    displaysettings.viewheight = displaysettings.height - displaysettings.viewy;
    // The row space is renewed only while graphics are down, when the display's windows hold no
    // tables that point into the old one.
    if (displaysettings.state == GRAPHICS_DOWN)
        initrow();
}

int opendriverdisplay(int windowed)
{
    if (displayopen)
        return 1;
    if (!liblock)
        liblock = allocmutex();
    const int width = displaysettings.width ? displaysettings.width : 640;
    const int height = displaysettings.height ? displaysettings.height : 480;
    // The window comes first because the driver is told its handle before KORVEN_init runs.
    if (!openmainwindow(width, height, windowed ? 0 : 1))
        return 0;
    if (korven.KORVEN_setstate) {
        korven.KORVEN_setstate(DRIVERSTATE_WINDOWED, windowed);
        korven.KORVEN_setstate(DRIVERSTATE_WINDOWHANDLE, static_cast<intptr_t>(displayrecord.window.load()));
        korven.KORVEN_setstate(DRIVERSTATE_HOSTSERVICES, reinterpret_cast<intptr_t>(&hostservices));
    }
    // A missing init entry counts as a failure too. The window opened above is closed again, so a
    // failed open leaves none behind.
    if (!korven.KORVEN_init || !korven.KORVEN_init()) {
        closemainwindow();
        return 0;
    }
    if (korven.KORVEN_idle)
        addsystemtask(KORVEN_idletask, 1, 1);
    if (!exitregistered) {
        addexitfunction(closeonexit);
        exitregistered = true;
    }
    // Installed only after the driver has started, since closeonfatal does nothing while
    // displayopen is false.
    liberrordisplayhook = closeonfatal;
    displayopen = true;
    return 1;
}

int closedriverdisplay(int closewindow)
{
    if (!displayopen)
        return 0;
    // The idle task goes before the driver is shut down, so it cannot call into a stopped driver;
    // the window goes last because the driver was given its handle.
    if (korven.KORVEN_idle)
        removesystemtask(KORVEN_idletask);
    if (korven.KORVEN_restore)
        korven.KORVEN_restore();
    if (closewindow)
        closemainwindow();
    displayopen = false;
    return 0;
}

int halinitgraphics(int width, int height, int bpp)
{
    if (!getmemclass(0))
        libfatal(SITE_INITGRF, __LINE__, "initgraphics - INITMEM REQUIRED BEFORE INITGRAPHICS\n");
    // 0 asks for the default and -1 for the larger size: 0, 0 gives 640 by 480 and -1, -1 gives
    // 1024 by 768.
    width = width == 0 ? 640 : width == -1 ? 1024 : width;
    height = height == 0 ? 480 : height == -1 ? 768 : height;
    if (bpp == 0 || bpp == -1 || bpp == 15)
        bpp = 16;
    setdriverdisplaysize(width, height, bpp);
    // A call while graphics are up skips the opening and only changes the mode and the window
    // records.
    if (displaysettings.state == GRAPHICS_DOWN) {
        if (!opendriverdisplay((displaysettings.flags & DISPLAYFLAG_FULLSCREEN) ? 0 : 1))
            return 0;
        if (!restoreregistered) {
            addexitfunction(halrestoregraphics);
            restoreregistered = true;
        }
        // Replaces closeonfatal, which opendriverdisplay has just set, so that an error also
        // releases the held lock and the window tables.
        liberrordisplayhook = halfocuslost;
    }
    if (korven.KORVEN_setvideomode)
        korven.KORVEN_setvideomode(choosemode(width, height), 2, 1);
    WindowRecord* display = getdisplaywindowrec();
    WindowRecord* back = getbackwindowrec();
    // describe overwrites the table pointers, so the old tables are given back first.
    droptables(display);
    droptables(back);
    displaysettings.state = GRAPHICS_DRIVER;
    halsetupwindow(1, nullptr, display);
    if (displaysettings.pages > 1)
        halsetupwindow(2, nullptr, back);
    // The driver has the last word on depth: if 16 bits were asked for and the buffer locks as
    // 555, bpp becomes 15 here.
    displaysettings.width = display->width;
    displaysettings.height = display->height;
    displaysettings.bpp = display->bpp;
    return 1;
}

void halrestoregraphics()
{
    // Several paths lead here, the exit function and the error hook among them, and whichever
    // comes second finds nothing to do.
    if (displaysettings.state == GRAPHICS_DOWN)
        return;
    // Gives back any buffer lock while the driver is still running.
    halselectwindow(nullptr);
    // The next start makes a fresh row space: tables left in the display's
    // windows would point into the old one.
    droptables(getdisplaywindowrec());
    droptables(getbackwindowrec());
    closedriverdisplay(1);
    displaysettings.state = GRAPHICS_DOWN;
    liberrordisplayhook = nullptr;
}

void* halfocuslost()
{
    // The main thread can close the display itself. Any other thread takes the display lock
    // instead and returns it still held.
    if (iscurrentthread(THREAD_MAIN)) {
        halrestoregraphics();
        return nullptr;
    }
    if (!liblock)
        return nullptr;
    // The main thread stops at its next display lock while the report is shown.
    lockmutex(liblock);
    return liblock;
}

void halsetupwindow(int page, os::Surface* surface, WindowRecord* window)
{
    if (page == PAGE_MEMORY || !window)
        return;
    // The buffer is locked just long enough to read its layout. If the lock is refused, or for
    // PAGE_VIDEO, the record keeps its earlier base, stride and depth, and describe works from
    // those.
    if (page != PAGE_VIDEO && korven.KORVEN_window && korven.KORVEN_lockwindow) {
        korven.KORVEN_window(page);
        if (DriverLockInfo* lock = korven.KORVEN_lockwindow()) {
            window->base = lock->base;
            window->stride = lock->stride;
            window->bpp = static_cast<uint8_t>(bitsofformat(lock->format));
            if (korven.KORVEN_unlockwindow)
                korven.KORVEN_unlockwindow(lock);
        }
    }
    describe(window, page, surface);
}

int hallockbuffer(WindowRecord* window, int buffer)
{
    if (!korven.KORVEN_window || !korven.KORVEN_lockwindow)
        return 0;
    // The buffer has to be chosen before the lock, which applies to the driver's current one.
    korven.KORVEN_window(buffer);
    currentlock = korven.KORVEN_lockwindow();
    if (!currentlock)
        return 0;
    // Read again at each lock, because the address stored by halsetupwindow came from a lock that
    // has since been released.
    window->base = currentlock->base;
    window->stride = currentlock->stride;
    lockedthroughbuffer = true;
    return 1;
}

void halunlockbuffer()
{
    // The flag tells the two kinds of lock apart. A buffer lock is just given back, while one from
    // lockdriverwindow also has tables in the current window to drop.
    if (lockedthroughbuffer) {
        if (korven.KORVEN_unlockwindow && currentlock)
            korven.KORVEN_unlockwindow(currentlock);
        currentlock = nullptr;
        lockedthroughbuffer = false;
    } else if (currentlock) {
        unlockdriverwindow();
    }
}

int halselectwindow(WindowRecord* window)
{
    // The previous lock is released first, even for a null window, which makes such a call a plain
    // deselect.
    if (currentlock)
        halunlockbuffer();
    unlocksurface(nullptr);
    if (!window)
        return 1;
    // Pages 1 to 254 are driver buffers. Other windows use their surface if they have one, and
    // plain memory needs no lock.
    if (window->page >= 1 && window->page <= 254)
        return hallockbuffer(window, window->page);
    if (window->surface)
        return locksurface(nullptr, window->surface, window);
    return 1;
}

void halpageflip()
{
    // No buffer may stay locked across the flip, so a window must be selected again before drawing
    // goes on.
    halunlockbuffer();
    if (korven.KORVEN_pageflip)
        korven.KORVEN_pageflip();
}

void lockdriverwindow()
{
    if (!korven.KORVEN_lockwindow)
        return;
    DriverLockInfo* lock = korven.KORVEN_lockwindow();
    // A refused lock leaves the current window as it was.
    if (!lock)
        return;
    currentlock = lock;
    lockedthroughbuffer = false;
    WindowRecord* window = getcurrentwindowrec();
    // Set before describe, which derives the shape type and the column step from it.
    window->bpp = static_cast<uint8_t>(displaysettings.bpp);
    window->base = lock->base;
    window->stride = lock->stride;
    describe(window, 1, nullptr);
}

void unlockdriverwindow()
{
    if (!currentlock)
        return;
    if (korven.KORVEN_unlockwindow)
        korven.KORVEN_unlockwindow(currentlock);
    currentlock = nullptr;
    // Drops the tables that lockdriverwindow built, so the same window should still be current at
    // this point.
    droptables(getcurrentwindowrec());
}
