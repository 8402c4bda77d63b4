/*
 * Sets the display up and takes it down, shows finished pages, and gives out locked surface
 * memory, palette entries and video windows. Set-up is a handshake: the caller marks a request
 * pending, sends a message and waits, while a handler on the window thread builds the device, mode
 * list or surfaces in the shared state record and answers. initgraphics prepares that record, has
 * the device made, then has a mode chosen, and restoregraphics undoes it. Surface work runs under
 * the library mutex, which a locked surface keeps until it is unlocked, so the current window must
 * be released before a request, copy, fill or flip.
 */
#include "lib/gfx/display.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "os/thread.h"
#include "lib/core/fatal.h"
#include "lib/gfx/palette.h"
#include "lib/core/threads.h"

// Carries the request in and the outcome back: publishdisplay overwrites size, depth, pages and
// mode number with what was really obtained. The page count is read again by the next set-up, so a
// display that got one page asks for one next time unless the caller sets it anew.
DisplaySettings displaysettings = {0, 640, 480, 16, 0x45, 2, 0, 0, 0, 640, 480, 0, 0};

// A hook that is set replaces the function testing it rather than running beside it. initgraphics
// returns the hook's result before touching any state; pageflip and restoregraphics release the
// current window first and leave the rest to the hook.
int (*korveninitgraphicshook)(int width, int height, int bpp);
void (*korvenpagefliphook)();
void (*korvenrestorehook)();

namespace {

constexpr const char* SITE_INIT = "win\\initgrf";
constexpr const char* SITE_DDRAW = "win\\ddraw";
constexpr const char* SITE_FLIP = "win\\pageflip";
constexpr const char* SITE_VIDWIN = "win\\vidwin";
constexpr const char* SITE_VIDMOV = "win\\vidmov";

// The window thread's picture of the primary is redrawn on this message.
constexpr uint32_t WINMSG_PRESENT = 1127;

// Floor for the capacity of the mode list. The enumeration may deliver more modes than the count
// announced, so a count of 3 still gets 16 slots, and a count of 0 never asks for an empty block.
constexpr int MINMODES = 16;

// ---- the debug log ----

int loglevels[LOG_CHANNELS];
// 0 silences the log, 2 writes to standard output, and other values write to standard error.
int logoutput = 2;

// ---- the display state ----
// Written by the window thread while a request is pending and by the main
// thread otherwise; the request handshake orders the two.
struct DDraw {
    os::DisplayDevice* device = nullptr;
    bool clipper = false;
    int modecount = 0;
    int currentmode = 0;
    DisplayModeEntry* modes = nullptr;
    int modecapacity = 0;
    int width = 0, height = 0, bpp = 0;
    uint32_t memflags = 0;
    os::DisplayPalette* palette = nullptr;
    uint8_t entries[256 * 4] = {};
    // The palette entries not yet handed to the device, both ends inclusive. First 256 with last
    // -1 means none, so a plain minimum and maximum can grow the range from nothing: storing 10
    // entries at 20 gives 20 and 29.
    int changedfirst = 256, changedlast = -1;
    bool backsystem = false, backnotvideo = false, backlibrary = false;
    // The pages asked for, as against pagesinforce, the pages in the flip chain. With 2 wanted and
    // 1 in force there is a separate back page, which pageflip copies instead of flipping.
    int wantedpages = 2;
    // The one surface held by locksurface. While it is set, the thread that locked it also holds
    // liblock, apart from the brief gap inside relocksurface.
    os::Surface* locked = nullptr;
    uint8_t* lockedaddress = nullptr;
    os::Surface* primary = nullptr;
    os::Surface* back = nullptr;
    WindowRecord* backmemory = nullptr;   // a library memory window behind the back window
    int colourbits = 0;
    // fullscreenknown stays false until the first preparation; without it a first request for full
    // screen would count as a switch away from a window that was never opened.
    bool fullscreen = false, fullscreenknown = false;
    bool modexwanted = false, modex = false;
    bool hardware = false, hardware2 = false;
    int pagesinforce = 1;
    int windowsmade = 0;
    uint32_t capsflags = 0;
};
DDraw dd;

// 1 while a request waits, 0 once it is answered, -1 when the window thread could not act yet and
// wants it sent again. Whether an answered request succeeded is told by status, where null means
// success and a text gives the reason.
std::atomic<int> pending{0};
std::atomic<const char*> status{nullptr};
Event requestanswered;
// Goes up when a device is made and again when it is released, so a holder of the pointer from
// getddrawobject can compare counts to learn that its device has gone.
int ddrawchanges;
// Keeps a run of failed locks to one log line; the next successful lock clears it.
bool lockfailurelogged;
bool restoreregistered;
bool allowmodex = true;
uint8_t deviceidentifier[16];

bool active()
{
    return displayrecord.active.load() != 0;
}

// The value is stored before the event is set, so a waiter woken by the event already sees it.
void answer(int value)
{
    pending.store(value);
    if (requestanswered)
        setevent(requestanswered);
}

// Only 16-bit pixels can differ here: a 16-bit format using 15 bits for colour gives 15, while
// other depths give their full pixel size whatever the format's colourbits field holds.
int colourbitsof(const os::PixelFormat& f)
{
    return f.bpp == 16 ? f.colourbits : f.bpp;
}

// Given to the device as its present request. The drawing itself is left to lib_present on the
// window thread, reached through the message.
void requestpresent()
{
    sendwinmessage(WINMSG_PRESENT, 0, 0, 0);
}

// ---- the device ----

bool createddraw()
{
    if (!liblock)
        initthreads();
    os::DisplayDevice* device = nullptr;
    const bool emulation = (displaysettings.flags & DISPLAYFLAG_EMULATION) != 0;
    // Devices are tried in order: the identified one if an identifier is set, the default one,
    // then the emulated one. The emulation flag skips straight to the last, which is how
    // initgraphics makes its second attempt.
    if (!emulation) {
        bool named = false;
        for (uint8_t b : deviceidentifier)
            named |= b != 0;
        if (named)
            device = os::createdisplaydevice(deviceidentifier, false);
        if (!device)
            device = os::createdisplaydevice(nullptr, false);
    }
    if (!device)
        device = os::createdisplaydevice(nullptr, true);
    if (!device) {
        status.store("FAILED DirectDrawCreate");
        return false;
    }
    dd.device = device;
    ddrawchanges++;
    os::setpresentrequest(device, requestpresent);
    os::DisplayCaps hw, emu;
    os::getdisplaycaps(device, hw, emu);
    uint32_t caps = 0;
    if (hw.flags & os::CAPS_BANKSWITCHED)
        caps |= MODEFLAG_BANKSWITCHED;
    if (hw.flags & os::CAPS_FLIP)
        caps |= MODEFLAG_FLIP;
    if (hw.flags & os::CAPS_3D)
        caps |= MODEFLAG_3D;
    if (hw.flags & os::CAPS_VBLANK)
        caps |= MODEFLAG_VBLANK;
    if ((hw.flags & os::CAPS_COLOURKEYASSIST) && (hw.flags & os::CAPS_SOURCEKEY))
        caps |= MODEFLAG_KEYASSIST;
    // A device with both 3D and boundary alignment gets none of the four copy flags, even if it
    // reports the abilities; one with only one of the two keeps them. The flags collected here are
    // put into each mode entry by addmode.
    if (!((hw.flags & os::CAPS_3D) && (hw.flags & os::CAPS_BOUNDARYALIGN))) {
        if (hw.flags & os::CAPS_BLT)
            caps |= MODEFLAG_BLT;
        if (hw.flags & os::CAPS_BLTFILL)
            caps |= MODEFLAG_BLTFILL;
        if (hw.flags & os::CAPS_BLTSTRETCH)
            caps |= MODEFLAG_BLTSTRETCH;
        if (hw.flags & os::CAPS_SYSTEMBLT)
            caps |= MODEFLAG_SYSTEMBLT;
    }
    dd.capsflags = caps;
    dd.hardware = (hw.flags & os::CAPS_FLIP) != 0;
    dd.hardware2 = false;
    status.store(nullptr);
    return true;
}

struct ModeFill {
    int filled;
    bool lied;
};

bool addmode(const os::DisplayMode& m, void* context)
{
    auto* fill = static_cast<ModeFill*>(context);
    // Returning false ends the enumeration. The modes stored so far are kept and used, since the
    // caller takes the filled count and only logs that the list was cut short.
    if (fill->filled >= dd.modecapacity) {
        fill->lied = true;
        return false;
    }
    DisplayModeEntry& e = dd.modes[fill->filled++];
    e.width = m.width;
    e.height = m.height;
    e.refresh = m.refresh;
    e.flags = dd.capsflags | (m.alpha ? MODEFLAG_ALPHA : 0u) | (m.zbuffer ? MODEFLAG_ZBUFFER : 0u) |
              (m.modex ? MODEFLAG_MODEX : 0u);
    e.pages = static_cast<uint16_t>(1 + m.backbuffers);
    e.bpp = static_cast<uint8_t>(m.bpp);
    e.colourbits = static_cast<uint8_t>(m.bpp == 16 ? m.colourbits : m.bpp);
    return true;
}

bool initddrawmodes()
{
    if (!dd.device) {
        status.store("DIRECTDRAW IS NOT INITIALIZED");
        return false;
    }
    const WindowHandle window = displayrecord.window.load();
    if (!window) {
        status.store("GDI WINDOW DOES NOT EXIST.");
        return false;
    }
    if (os::setcooperativelevel(dd.device, window, dd.fullscreen, allowmodex) != os::DISPLAY_OK) {
        status.store("FAILED TO SetCooperativeLevel");
        return false;
    }
    const int count = os::countdisplaymodes(dd.device);
    if (count < 0) {
        status.store("COULD NOT ENUMERATE DISPLAY MODES");
        return false;
    }
    if (dd.modes)
        freememadr(dd.modes);
    dd.modecount = 0;
    dd.modecapacity = count > MINMODES ? count : MINMODES;
    dd.modes = static_cast<DisplayModeEntry*>(
        reservememadr("DDRAWMODES", dd.modecapacity * static_cast<int>(sizeof(DisplayModeEntry)), dd.memflags));
    if (!dd.modes) {
        dd.modecapacity = 0;
        status.store("FAILED TO ALLOCATE MEMORY FOR MODE LIST");
        return false;
    }
    ModeFill fill{0, false};
    os::enumdisplaymodes(dd.device, addmode, &fill);
    if (fill.lied)
        liblog(LOG_DDRAW, 1, "[DDRAW] DirectDraw lied too badly about the number of modes, must abort search.\n");
    dd.modecount = fill.filled;
    dd.clipper = !dd.fullscreen;
    return true;
}

// -1 retry later, 0 failed, 1 set.
int setddrawmode(int mode)
{
    if (dd.fullscreen && dd.modecount == 0)
        return 0;
    int width = 640, height = 480, bpp = 16, refresh = 0;
    // An index past the list falls back to mode 0, so 7 in a list of 5 becomes 0. -1 is let
    // through: in full screen it keeps the 640 x 480 x 16 above, and in a window, where the size
    // comes from dd, it means no listed mode.
    if (mode >= dd.modecount || mode < -1)
        mode = 0;
    if (mode >= 0 && dd.modecount > 0) {
        const DisplayModeEntry& e = dd.modes[mode];
        width = e.width;
        height = e.height;
        bpp = e.bpp;
        refresh = e.refresh;
    }
    // Black is sent to the device palette alone. dd.entries keeps the real colours, and
    // configwindisplay loads them back once the new mode is set.
    if (dd.palette) {
        uint8_t black[256 * 4] = {};
        os::setpaletteentries(dd.palette, 0, 256, black);
    }
    if (dd.fullscreen) {
        const int r = os::setdisplaymode(dd.device, width, height, bpp, refresh);
        os::DisplayMode actual{};
        os::getdisplaymode(dd.device, actual);
        if (r == os::DISPLAY_NOEXCLUSIVE)
            return -1;
        // A mode that comes up in another depth counts as failed even when the call succeeded, and
        // the mark keeps selectddrawmode from choosing it again. Missing exclusive access returned
        // earlier without a mark, because the same mode may work on the next try. A different size
        // is accepted and recorded.
        if (r != os::DISPLAY_OK || actual.bpp != bpp) {
            if (mode >= 0 && dd.modecount > 0)
                dd.modes[mode].flags |= MODEFLAG_FAILED;
            return 0;
        }
        // The picture is the mode's size here: there is no smaller request to
        // centre inside a larger mode.
        dd.width = actual.width;
        dd.height = actual.height;
        dd.bpp = actual.bpp;
        dd.currentmode = mode;
        return 1;
    }
    // Windowed: the client area of the size asked for; the desktop's depth.
    if (displayrecord.windowx.load() < -5000)
        centremainwindow(dd.width, dd.height);
    else
        setwindowrect(displayrecord.windowx.load(), displayrecord.windowy.load(), dd.width, dd.height);
    // The window may not have got the size it was asked for, so the real client size is read back
    // before the surfaces are made from it.
    dd.width = displayrecord.width.load();
    dd.height = displayrecord.height.load();
    os::DisplayMode desktop{};
    dd.bpp = os::getdisplaymode(dd.device, desktop) == os::DISPLAY_OK ? desktop.bpp : displaysettings.bpp;
    dd.currentmode = mode;
    return 1;
}

// Callers hold liblock. The window tables go before the surfaces, and both built-in records are
// zeroed, so nothing drawn later can reach a released surface through them.
void removesurfaces()
{
    WindowRecord* display = getdisplaywindowrec();
    WindowRecord* back = getbackwindowrec();
    removewindow(display->rows);
    removewindow(display->columns);
    // The back record is a copy of this memory window and names the same row and column tables.
    // Either freewindow or the two removewindow calls may deal with them; doing both would give
    // the same tables back twice.
    if (dd.backmemory) {
        freewindow(dd.backmemory);
        dd.backmemory = nullptr;
    } else {
        removewindow(back->rows);
        removewindow(back->columns);
    }
    std::memset(display, 0, sizeof *display);
    std::memset(back, 0, sizeof *back);
    // The current window may still name the tables just given back.
    WindowRecord* current = getcurrentwindowrec();
    current->rows = current->columns = nullptr;
    // A back page taken from the flip chain belongs to the primary and goes with it; only a
    // separately made surface is released here.
    if (dd.back && dd.back != os::backbufferof(dd.primary))
        os::releasesurface(dd.back);
    dd.back = nullptr;
    if (dd.primary) {
        os::releasesurface(dd.primary);
        dd.primary = nullptr;
        liblog(LOG_DDRAW, 1, "[DDRAW] old video system destroyed\n");
    }
    dd.windowsmade = 0;
}

// Does nothing without a device, so it can follow a disposal already made on the window thread.
// Size and current mode stay in dd, which lets reopengraphics close the window and still ask for
// the same mode.
void disposewindisplay()
{
    if (!dd.device)
        return;
    lockmutex(liblock);
    removesurfaces();
    os::releasedisplaydevice(dd.device);
    ddrawchanges++;
    if (dd.modes)
        freememadr(dd.modes);
    dd.modes = nullptr;
    dd.modecount = dd.modecapacity = 0;
    dd.clipper = false;
    dd.palette = nullptr;
    dd.device = nullptr;
    unlockmutex(liblock);
}

void disposeonwindowthread()
{
    disposewindisplay();
}

// Asks for a flip chain first if back buffers are wanted. When only the plain primary can be made,
// pagesinforce drops to 1, and configwindisplay then provides the back page another way.
os::Surface* makeprimarysurface(int backbuffers)
{
    os::Surface* primary = makesurface(nullptr, displayrecord.width.load(), displayrecord.height.load(), backbuffers,
                                       0, os::SURF_PRIMARY | (backbuffers ? os::SURF_FLIP : 0u), dd.palette);
    if (!primary && backbuffers) {
        // Without a flip chain: one page.
        primary = makesurface(nullptr, displayrecord.width.load(), displayrecord.height.load(), 0, 0, os::SURF_PRIMARY,
                              dd.palette);
        if (primary)
            dd.pagesinforce = 1;
    }
    return primary;
}

bool configwindisplay()
{
    lockmutex(liblock);
    if (dd.locked)
        libfatal(SITE_INIT, __LINE__, "initgraphics - CONFIG DISPLAY WHILE SURFACE LOCKED, PLEASE REPORT.\n");
    removesurfaces();
    if (dd.wantedpages == 0)
        dd.wantedpages = 1;
    if (dd.wantedpages >= 3) {
        status.store("ONLY 1 OR 2 VIDEO PAGES SUPPORTED.");
        unlockmutex(liblock);
        return false;
    }
    // Mode X fixes two wanted pages with one in force, which leads below to a separate back
    // surface that is copied, not flipped. A library back page instead marks itself as system
    // memory, which here only changes the letters in the log line.
    if (dd.modexwanted) {
        dd.backlibrary = false;
        dd.backnotvideo = true;
        dd.wantedpages = 2;
        dd.pagesinforce = 1;
    } else if (dd.backlibrary) {
        dd.backsystem = dd.backnotvideo = true;
    }
    // Every surface here lives in system memory, whichever kind was asked for.
    if (!dd.palette) {
        const uint32_t* values = getpalettetable();
        storewinpalette(nullptr, 0, 256, values);
        dd.palette = os::createpalette(dd.device, dd.entries);
    } else {
        os::setpaletteentries(dd.palette, 0, 256, dd.entries);
    }
    // The device palette now holds all of dd.entries, so nothing is left to send, including the
    // range storewinpalette has just marked.
    dd.changedfirst = 256;
    dd.changedlast = -1;
    dd.modex = false;

    os::Surface* primary = makeprimarysurface(dd.pagesinforce >= 2 ? 1 : 0);
    if (!primary) {
        status.store("FAILED TO CREATE PRIMARY SURFACE");
        unlockmutex(liblock);
        return false;
    }
    dd.primary = primary;
    os::SurfaceDesc desc{};
    os::describesurface(primary, desc);
    dd.colourbits = colourbitsof(desc.format);
    dd.bpp = desc.format.bpp;
    dd.width = desc.width;
    dd.height = desc.height;
    // The list entry takes over what the real surface shows: a mode listed with 16 colour bits
    // whose primary has 15 is corrected to 15. An index of -1 has no entry to correct.
    if (dd.modecount > 0 && dd.currentmode >= 0 && dd.currentmode < dd.modecount) {
        DisplayModeEntry& e = dd.modes[dd.currentmode];
        e.colourbits = static_cast<uint8_t>(dd.colourbits);
        e.flags = dd.hardware ? (e.flags | MODEFLAG_FLIP) : (e.flags & ~MODEFLAG_FLIP);
    }

    // The back page comes from the flip chain if there is one, else from an offscreen surface of
    // the primary's size. If that was not wanted or could not be made, a library memory window is
    // tried further down. With one wanted page and no chain there is no back page.
    if (dd.pagesinforce >= 2)
        dd.back = os::backbufferof(primary);
    else if (!dd.backlibrary && dd.wantedpages == 2)
        dd.back = makesurface(nullptr, desc.width, desc.height, 0, 0, os::SURF_OFFSCREEN | os::SURF_SYSTEMMEMORY,
                              dd.palette);

    dd.windowsmade = 0;
    // The base is null because a surface has no address until it is locked; locksurface fills it
    // in through updatevideowindow. The number of windows that succeed is later published as the
    // page count.
    if (makevideowindow(desc.width, desc.height, desc.pitch, dd.colourbits, -1, nullptr, primary))
        dd.windowsmade++;
    if (dd.back) {
        os::SurfaceDesc backdesc{};
        os::describesurface(dd.back, backdesc);
        if (makevideowindow(desc.width, desc.height, backdesc.pitch, dd.colourbits, -2, nullptr, dd.back))
            dd.windowsmade++;
    } else if (dd.wantedpages == 2) {
        dd.backmemory = createwindow(desc.width, desc.height, dd.colourbits, dd.memflags);
        if (dd.backmemory) {
            *getbackwindowrec() = *dd.backmemory;
            dd.windowsmade++;
        }
    }
    const char letter = dd.modex ? 'X' : dd.backmemory ? 'L' : dd.backnotvideo ? 'D' : 'V';
    liblog(LOG_DDRAW, 1, "[DDRAW] New video mode: %3dx%3dx%2d(%2d) [%4d] %1dpg %c%c%c%c\n", desc.width, desc.height,
           desc.format.bpp, dd.colourbits, desc.pitch, dd.pagesinforce, letter, dd.backsystem ? 'B' : ' ',
           dd.pagesinforce >= 2 ? 'F' : ' ', ' ');
    unlockmutex(liblock);
    return true;
}

// ---- the window thread's handlers ----

int lib_initgraphics(DisplayRecord* display, WindowHandle window, uint32_t, uintptr_t, intptr_t, intptr_t* result)
{
    *result = 0;
    // Nothing is set up while the program is in the background. The answer -1 keeps the asking
    // thread waiting, and it sends the request again once the display is active.
    if (!display->active.load()) {
        os::raisewindow(window);
        answer(-1);
        return 1;
    }
    disposewindisplay();
    if (createddraw() && initddrawmodes())
        status.store(nullptr);
    // 0 only says that the handler is done. If either step failed, its reason is still in status,
    // and that is what the asking thread returns.
    answer(0);
    return 1;
}

int lib_setdisplaymode(DisplayRecord* display, WindowHandle, uint32_t, uintptr_t, intptr_t second, intptr_t* result)
{
    *result = 0;
    if (!display->active.load()) {
        answer(-1);
        return 1;
    }
    lockmutex(liblock);
    removesurfaces();
    unlockmutex(liblock);
    // -2 asks only for the surfaces to be taken down, which has already happened above; no mode is
    // set and none are made.
    if (second == -2) {
        status.store(nullptr);
        answer(0);
        return 1;
    }
    const int r = setddrawmode(static_cast<int>(second));
    if (r == -1) {
        status.store("RETRY");
        answer(-1);
    } else if (r == 0) {
        status.store("MODE");
        answer(0);
    } else if (configwindisplay()) {
        status.store(nullptr);
        answer(0);
    } else if (!status.load()) {
        status.store("RETRY");
        answer(-1);
    } else {
        answer(0);
    }
    return 1;
}

int lib_present(DisplayRecord*, WindowHandle, uint32_t, uintptr_t, intptr_t, intptr_t* result)
{
    *result = 0;
    if (dd.device)
        os::presentprimary(dd.device);
    return 1;
}

// The main thread's side of a request to the window thread: null on success,
// else the reason.
const char* sendddrawrequest(uint32_t message, intptr_t value)
{
    if (!requestanswered)
        requestanswered = createevent();
    // Both values are set before the message goes out, so an answer that comes at once is not
    // overwritten. "SEND" remains as the reason if the window disappears before a handler replies.
    pending.store(1);
    status.store("SEND");
    // The handlers take liblock. If this thread kept a surface locked while it waited, the window
    // thread would block on the mutex and neither could go on.
    nullwindow();
    if (!sendwinmessage(message, value, 0, 0)) {
        libfatal(SITE_INIT, __LINE__, "initgraphics - FAILED TO SEND MESSAGE TO WINDOW THREAD.\n");
        return status.load();
    }
    const bool mainthread = iscurrentthread(THREAD_MAIN) != 0;
    while (pending.load() != 0) {
        const int was = pending.load();
        // The wait has a timeout so that the loop keeps noticing a closed window and, on the main
        // thread, keeps system tasks running. After a -1 it waits longer, 100 instead of 1, since
        // it then depends on the program becoming active.
        waitevents(1, &requestanswered, was == -1 ? 100 : 1);
        if (mainthread)
            runsystemtasks(0);
        // A window that went away answers nothing more.
        if (!displayrecord.window.load())
            return status.load() ? status.load() : "SEND";
        // The request is marked pending again before it is sent again; otherwise the old -1 would
        // look like a fresh refusal.
        if (pending.load() == -1 && active()) {
            pending.store(1);
            foregroundmainwindow(nullptr);
            if (!sendwinmessage(message, value, 0, 0)) {
                libfatal(SITE_INIT, __LINE__, "initgraphics - FAILED TO SEND MESSAGE TO WINDOW THREAD.\n");
                return status.load();
            }
        }
    }
    return status.load();
}

int initgraphicsprep()
{
    if (!getmemclass(0))
        libfatal(SITE_INIT, __LINE__, "initgraphics - INITMEM REQUIRED BEFORE INITGRAPHICS\n");
    const bool fullscreen = (displaysettings.flags & DISPLAYFLAG_FULLSCREEN) != 0;
    // 1 only when an earlier set-up used the other kind of window. initddrawgraphics then opens
    // the window again instead of reusing it.
    const int changed = dd.fullscreenknown && fullscreen != dd.fullscreen ? 1 : 0;
    dd.fullscreen = fullscreen;
    dd.fullscreenknown = true;
    if (displaysettings.flags & DISPLAYFLAG_MODEX) {
        dd.modexwanted = true;
        dd.wantedpages = 2;
        dd.backsystem = dd.backnotvideo = dd.backlibrary = false;
    } else {
        dd.modexwanted = false;
        dd.backsystem = (displaysettings.flags & DISPLAYFLAG_BACKSYSTEM) != 0;
        dd.backnotvideo = (displaysettings.flags & DISPLAYFLAG_BACKNOTVIDEO) != 0;
        dd.backlibrary = (displaysettings.flags & DISPLAYFLAG_BACKLIBRARY) != 0;
        dd.wantedpages = displaysettings.pages;
        // Two pages without these flags give a flip chain of 2. Either flag leaves 2 wanted but 1
        // in force, so the back page is separate.
        dd.pagesinforce =
            (displaysettings.flags & (DISPLAYFLAG_SINGLEPAGE | DISPLAYFLAG_BACKLIBRARY)) ? 1 : displaysettings.pages;
    }
    dd.memflags = static_cast<uint32_t>(defaultmemclass);
    // Runs once for each time the display comes up; restoregraphics frees the row space and resets
    // the state in return. The exit function is registered once for the whole run.
    if (displaysettings.state != GRAPHICS_DDRAW) {
        initrow();
        if (!restoreregistered)
            restoreregistered = addexitfunction(restoregraphics) != 0;
        displaysettings.state = GRAPHICS_DDRAW;
        liberrordisplayhook = graphicsfocuslost;
    }
    nullwindow();
    return changed;
}

bool initddrawgraphics(int changed)
{
    const bool first = dd.device == nullptr;
    // A window left from before is reused unless the device is new, the kind of window changed or
    // the window has gone.
    const bool needwindow = first || changed || !displayrecord.window.load();
    setwinhandler(WINMSG_DDRAWSETUP, lib_initgraphics);
    setwinhandler(WINMSG_DISPLAYMODE, lib_setdisplaymode);
    setwinhandler(WINMSG_PRESENT, lib_present);
    windisplaydispose = disposeonwindowthread;
    if (first && dd.fullscreen) {
        if (dd.width == 0)
            dd.width = 640;
        if (dd.height == 0)
            dd.height = 480;
    }
    const char* result = nullptr;
    if (needwindow && !openmainwindow(dd.width, dd.height, dd.fullscreen ? 1 : 0)) {
        result = "OPEN";
    } else {
        result = sendddrawrequest(WINMSG_DDRAWSETUP, 0);
        foregroundmainwindow(nullptr);
    }
    if (first && !result) {
        // A display made anew starts from the default palette; an inverse
        // table made for the colours of one before would map through those.
        setpalette(0, 256, defaultpalette());
        freeinversepalette();
    }
    if (result) {
        liblog(LOG_DDRAW, 1, "[INIT] initddrawgraphics failed = %s\n", result);
        return false;
    }
    return true;
}

// In full screen, finds the narrowest mode that covers the size asked for. Asked for 800 x 600, it
// takes 1024 x 768 before 1280 x 1024. When none is left it lowers the limit to 600 x 400, 400 x
// 200 and 200 x 0, then starts over at 800 x 600 in 8 bits, and at last asks for -1.
bool selectddrawmode()
{
    if (!dd.fullscreen)
        return sendddrawrequest(WINMSG_DISPLAYMODE, -1) == nullptr;
    const int askedwidth = dd.width, askedheight = dd.height;
    int width = askedwidth, height = askedheight, bpp = dd.bpp;
    for (;;) {
        int best = -1;
        for (int i = 0; i < dd.modecount; i++) {
            const DisplayModeEntry& e = dd.modes[i];
            if (e.bpp != bpp || (e.flags & MODEFLAG_FAILED) || e.width < width || e.height < height)
                continue;
            // Only the width is compared, and of modes equally wide the first in the list wins.
            if (best < 0 || e.width - width < dd.modes[best].width - width)
                best = i;
        }
        if (best >= 0) {
            if (sendddrawrequest(WINMSG_DISPLAYMODE, best) == nullptr)
                return true;
            // The mark is what ends the loop: each failed request removes one mode from the
            // search, whatever the reason for the failure.
            dd.modes[best].flags |= MODEFLAG_FAILED;
            continue;
        }
        if (width > 320) {
            width -= 200;
            height -= 200;
            continue;
        }
        if (bpp == 8)
            return sendddrawrequest(WINMSG_DISPLAYMODE, -1) == nullptr;
        bpp = 8;
        width = askedwidth;
        height = askedheight;
    }
}

void publishdisplay()
{
    // The depth published is the number of colour bits, so a 16-bit mode with 15 of them reports
    // 15. initgraphics accepts that value back and treats it as 16.
    displaysettings.bpp = dd.colourbits;
    displaysettings.pages = dd.windowsmade;
    displaysettings.width = dd.width;
    displaysettings.height = dd.height;
    displaysettings.modenumber = dd.currentmode;
    displaysettings.viewwidth = displaysettings.width - displaysettings.viewx;
    displaysettings.viewheight = displaysettings.height - displaysettings.viewy;
    displaysettings.hwpages = dd.pagesinforce;
    displaysettings.hardware = dd.hardware ? 1 : 0;
    nullwindow();
}

// Gives up the window and opens the display again in the current mode.
void reopengraphics()
{
    closemainwindow();
    reinitgraphics(dd.currentmode);
}

void restoreafterloss()
{
    if (dd.fullscreen) {
        foregroundmainwindow(nullptr);
        if (dd.palette) {
            os::setpaletteentries(dd.palette, 0, 256, dd.entries);
            os::attachpalette(dd.primary, dd.palette);
        }
    }
}

// Locks with waiting; restores surfaces the system took. liblock is held.
int locksurfacewait(os::Surface*& surface, uint8_t** bits, int32_t* pitch)
{
    int r = os::locksurface(surface, true, bits, pitch);
    // Success and every error other than a lost surface return at once; only a loss is worth
    // restoring.
    if (r != os::DISPLAY_SURFACELOST)
        return r;
    for (os::Surface* s : {surface, dd.primary, dd.back})
        if (s && os::issurfacelost(s))
            os::restoresurface(s);
    if (os::issurfacelost(surface))
        return r;
    r = os::locksurface(surface, true, bits, pitch);
    if (r != os::DISPLAY_OK) {
        liblog(LOG_DDRAW, 1, "[DDRAW] restore failed, reiniting\n");
        // The role is noted before reopening because that destroys the old surfaces. The caller's
        // pointer is then replaced by the new primary or back surface; a surface in neither role
        // has no successor, and the lock fails.
        const bool wasback = surface == dd.back;
        const bool wasprimary = surface == dd.primary;
        // Reopening is done by the window thread, which needs liblock to build the surfaces, so it
        // has to be free meanwhile. It is taken back because the caller expects to hold it.
        unlockmutex(liblock);
        reopengraphics();
        lockmutex(liblock);
        surface = wasprimary ? dd.primary : wasback ? dd.back : nullptr;
        r = surface ? os::locksurface(surface, true, bits, pitch) : os::DISPLAY_FAILED;
    }
    restoreafterloss();
    return r;
}

}

// ---- start-up and shut-down --------------------------------------------------------------

int initgraphics(int width, int height, int bpp)
{
    if (korveninitgraphicshook)
        return korveninitgraphicshook(width, height, bpp);
    // 0 and -1 are shorthands: 0 gives 640 x 480 and -1 gives 1024 x 768, each side on its own.
    width = width == 0 ? 640 : width == -1 ? 1024 : width;
    height = height == 0 ? 480 : height == -1 ? 768 : height;
    if (bpp == 0 || bpp == -1 || bpp == 15)
        bpp = 16;
    for (;;) {
        const int changed = initgraphicsprep();
        dd.width = width;
        dd.height = height;
        dd.bpp = bpp;
        if (!initddrawgraphics(changed)) {
            displaysettings.state = GRAPHICS_DOWN;
            return 0;
        }
        if (selectddrawmode()) {
            publishdisplay();
            return 1;
        }
        // One more pass with the emulated device when no mode could be set. The flag stays in
        // displaysettings, so the loop runs at most twice and later set-ups also start emulated. A
        // failure to open the window or device does not come here.
        if (!(displaysettings.flags & DISPLAYFLAG_EMULATION)) {
            displaysettings.flags |= DISPLAYFLAG_EMULATION;
            continue;
        }
        displaysettings.state = GRAPHICS_DOWN;
        return 0;
    }
}

// Uses the size already in dd and asks for one given mode without searching for another. An index
// outside the list becomes -1.
int reinitgraphics(int mode)
{
    initgraphicsprep();
    if (!initddrawgraphics(0)) {
        displaysettings.state = GRAPHICS_DOWN;
        return 0;
    }
    if (mode < 0 || mode >= dd.modecount)
        mode = -1;
    const bool ok = sendddrawrequest(WINMSG_DISPLAYMODE, mode) == nullptr;
    publishdisplay();
    return ok && displaysettings.state == GRAPHICS_DDRAW ? 1 : 0;
}

void restoregraphics()
{
    nullwindow();
    if (korvenrestorehook) {
        korvenrestorehook();
        return;
    }
    liblog(LOG_DDRAW, 1, "[INIT] restoring graphics\n");
    closemainwindow();
    // Without a window thread nobody else touches the device any more.
    disposewindisplay();
    // Pairs with initgraphicsprep. The state goes to down, so a second call, such as the exit
    // function after an error already closed the display, skips this part.
    if (displaysettings.state == GRAPHICS_DDRAW) {
        freefallbackwindow();
        freerowspace();
        displaysettings.state = GRAPHICS_DOWN;
        liberrordisplayhook = nullptr;
        liblog(LOG_DDRAW, 1, "[INIT] restore completed\n");
    }
}

// Set as the error display hook. The main thread can close graphics and returns null. Another
// thread takes liblock instead and returns it still locked, so the receiver has to unlock it.
void* graphicsfocuslost()
{
    if (iscurrentthread(THREAD_MAIN)) {
        restoregraphics();
        return nullptr;
    }
    lockmutex(liblock);
    return liblock;
}

void pageflip()
{
    nullwindow();
    if (korvenpagefliphook) {
        korvenpagefliphook();
        return;
    }
    if (!liblock)
        return;
    // One page shows at most once a display frame, as a flip does: a frame
    // drawn faster than the screen shows it waits (asleep) for its slot.
    if (dd.pagesinforce < 2)
        os::waitflipslot();
    lockmutex(liblock);
    // A lost primary or a display without a back page shows nothing, and the frame is dropped
    // without an error.
    if (dd.primary && !os::issurfacelost(dd.primary) && (dd.back || dd.backmemory)) {
        if (dd.pagesinforce >= 2) {
            os::flipsurface(dd.primary, true);
        } else if (dd.back) {
            // bltsurface takes liblock again inside this hold, so the mutex must allow nested
            // locking by one thread.
            bltsurface(dd.primary, 0, 0, dd.width, dd.height, dd.back, 0, 0, dd.width, dd.height, 0);
        } else {
            if (dd.modex)
                libfatal(SITE_FLIP, __LINE__, "pageflip - SHOULD NOT HAVE GOTTEN HERE, PLEASE TELL KESTRIN.\n");
            // The library back window has the display's depth: its rows go
            // straight onto the primary.
            uint8_t* bits;
            int32_t pitch;
            if (os::locksurface(dd.primary, true, &bits, &pitch) == os::DISPLAY_OK) {
                const WindowRecord* w = dd.backmemory;
                // Copies the rows both sides have, and for each the shorter of the two strides, so
                // neither memory is overrun: a stride of 1280 onto a pitch of 1536 copies 1280
                // bytes.
                for (int y = 0; y < w->height && y < dd.height; y++)
                    std::memcpy(bits + static_cast<size_t>(y) * pitch, w->base + w->rows[y],
                                static_cast<size_t>(w->stride < pitch ? w->stride : pitch));
                os::unlocksurface(dd.primary);
            }
        }
    }
    unlockmutex(liblock);
}

// ---- surfaces --------------------------------------------------------------------------

int locksurface(DisplayRecord*, os::Surface* surface, WindowRecord* window)
{
    if (!surface)
        return 0;
    // Locks are not counted: asking again for the held surface changes nothing, and a single
    // unlocksurface ends the hold.
    if (dd.locked == surface)
        return 1;
    // Only one surface is held at a time, so another one is given up first, together with its hold
    // on liblock.
    if (dd.locked)
        unlocksurface(nullptr);
    // On success the mutex is kept past the return and given up in unlocksurface, which must
    // therefore run on the same thread. Each failure path releases it here.
    lockmutex(liblock);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    int r;
    if (dd.fullscreen && !active()) {
        // In the background the system has taken the screen, and with it the surfaces.
        os::losesurfaces(dd.device);
        r = os::DISPLAY_SURFACELOST;
    } else {
        r = locksurfacewait(surface, &bits, &pitch);
    }
    if (r != os::DISPLAY_OK) {
        if (!lockfailurelogged)
            liblog(LOG_DDRAW, 1, "[DDRAW] locksurface - FAILED TO LOCK SURFACE (%08x)\n", static_cast<unsigned>(r));
        lockfailurelogged = true;
        dd.locked = nullptr;
        unlockmutex(liblock);
        return 0;
    }
    lockfailurelogged = false;
    dd.locked = surface;
    dd.lockedaddress = bits;
    setsurfacelocked(1);
    if (window) {
        // The surface is stored again because locksurfacewait may have replaced it by reopening
        // the display. The address and pitch are valid only for this lock.
        window->surface = surface;
        updatevideowindow(window, pitch, bits);
    }
    return 1;
}

void unlocksurface(DisplayRecord*)
{
    if (!dd.locked)
        return;
    os::unlocksurface(dd.locked);
    dd.locked = nullptr;
    dd.lockedaddress = nullptr;
    setsurfacelocked(0);
    // The mutex goes last, so another thread that gets it finds the surface unlocked and dd.locked
    // empty.
    unlockmutex(liblock);
}

int relocksurface(DisplayRecord*)
{
    if (!dd.locked)
        return 0;
    os::Surface* surface = dd.locked;
    uint8_t* before = dd.lockedaddress;
    os::unlocksurface(surface);
    // Letting go of the mutex for a moment gives a waiting thread its turn before the surface is
    // locked again.
    unlockmutex(liblock);
    lockmutex(liblock);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    if (os::locksurface(surface, true, &bits, &pitch) == os::DISPLAY_OK) {
        // Success requires the same address as before, since the caller goes on using the window's
        // old base. Memory that moved is unlocked again, and drawing is turned to the fallback
        // window.
        if (bits == before)
            return 1;
        os::unlocksurface(surface);
    }
    dd.locked = nullptr;
    dd.lockedaddress = nullptr;
    setsurfacelocked(0);
    unlockmutex(liblock);
    usefallbackwindow();
    liblog(LOG_DDRAW, 1, "relocksurface failed\n");
    return 0;
}

int testsurfacelock(os::Surface* surface)
{
    uint8_t* bits;
    int32_t pitch;
    if (os::locksurface(surface, true, &bits, &pitch) != os::DISPLAY_OK)
        return 0;
    os::unlocksurface(surface);
    return 1;
}

os::Surface* makesurface(DisplayRecord*, int width, int height, int backbuffers, int format, uint32_t caps,
                         os::DisplayPalette* palette)
{
    os::SurfaceDesc desc{};
    desc.caps = caps;
    if (backbuffers) {
        desc.caps |= os::SURF_FLIP;
        desc.backbuffers = backbuffers;
    }
    if (!(caps & os::SURF_PRIMARY)) {
        if (format > 0)
            libfatal(SITE_DDRAW, __LINE__, "makesurface - ALTERNATIVE TEXTURE FORMATS NOT YET SUPPORTED.\n");
        desc.width = width;
        desc.height = height;
    } else {
        desc.width = width;
        desc.height = height;
    }
    os::Surface* surface = nullptr;
    if (os::createsurface(dd.device, desc, &surface) != os::DISPLAY_OK || !surface)
        return nullptr;
    // A surface is tried with a short lock before anyone gets it, and one that cannot be locked is
    // released and reported as a failure. The mutex nests when configwindisplay already holds it.
    lockmutex(liblock);
    const int usable = testsurfacelock(surface);
    unlockmutex(liblock);
    if (!usable && !dd.modex) {
        os::releasesurface(surface);
        return nullptr;
    }
    os::describesurface(surface, desc);
    // Sets the colour that keyed copies leave out: 0 in deeper formats, 255 in palette ones. Only
    // the latter need the palette attached.
    if (desc.format.bpp > 8) {
        os::setcolourkey(surface, 0);
    } else {
        os::setcolourkey(surface, 255);
        os::attachpalette(surface, palette);
    }
    return surface;
}

void releasesurface(DisplayRecord*, os::Surface* surface)
{
    if (!surface)
        return;
    if (dd.locked == surface)
        unlocksurface(nullptr);
    os::releasesurface(surface);
}

// ---- palette ----------------------------------------------------------------------------

void storewinpalette(DisplayRecord*, int first, int count, const uint32_t* values)
{
    // Values hold red, green and blue from the high byte down: 0x00FF8040 becomes 255, 128, 64 and
    // a zero. Entries past 255 are dropped, so 10 values at 250 store six and mark 250 to 255. The
    // device sees nothing until setwinpalette.
    for (int i = 0; i < count && first + i < 256; i++) {
        uint8_t* e = dd.entries + (first + i) * 4;
        e[0] = static_cast<uint8_t>(values[i] >> 16);
        e[1] = static_cast<uint8_t>(values[i] >> 8);
        e[2] = static_cast<uint8_t>(values[i]);
        e[3] = 0;
    }
    if (first < dd.changedfirst)
        dd.changedfirst = first;
    if (first + count - 1 > dd.changedlast)
        dd.changedlast = first + count - 1 > 255 ? 255 : first + count - 1;
}

void readwinpalette(DisplayRecord*, int first, int count, uint32_t* values)
{
    for (int i = 0; i < count && first + i < 256; i++) {
        const uint8_t* e = dd.entries + (first + i) * 4;
        values[i] = 0xFF000000u | static_cast<uint32_t>(e[0]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[2];
    }
}

void setwinpalette(DisplayRecord*)
{
    if (dd.locked)
        libfatal(SITE_DDRAW, __LINE__, "setwinpalette - SURFACE MAY NOT BE LOCKED DURING SETPALETTE.\n");
    // Only the marked range is sent, and only with 8 bits or fewer. On deeper displays the marks
    // are simply cleared.
    if (dd.palette && dd.bpp <= 8 && dd.changedfirst <= dd.changedlast) {
        os::setpaletteentries(dd.palette, dd.changedfirst, dd.changedlast - dd.changedfirst + 1,
                              dd.entries + dd.changedfirst * 4);
        // In a window the device's own table is read back, so readwinpalette returns the colours
        // in force rather than those asked for.
        if (!dd.fullscreen)
            os::getpaletteentries(dd.palette, 0, 256, dd.entries);
    }
    dd.changedfirst = 256;
    dd.changedlast = -1;
}

void getwinpalette(DisplayRecord*, uint32_t* values)
{
    // Asks the device, unlike readwinpalette, which uses the stored copy. On failure the values
    // are all 0, top byte included, whereas real entries have 0xFF there.
    uint8_t entries[256 * 4];
    if (!dd.palette || os::getpaletteentries(dd.palette, 0, 256, entries) != os::DISPLAY_OK) {
        std::memset(values, 0, 256 * 4);
        return;
    }
    for (int i = 0; i < 256; i++)
        values[i] = 0xFF000000u | static_cast<uint32_t>(entries[i * 4]) << 16 |
                    static_cast<uint32_t>(entries[i * 4 + 1]) << 8 | entries[i * 4 + 2];
}

// ---- video windows -----------------------------------------------------------------------

WindowRecord* makevideowindow(int width, int height, int stride, int bpp, int target, uint8_t* base,
                              os::Surface* surface)
{
    if (width < 0 || width > 2400 || height < 0 || height > 1600) {
        libfatal(SITE_VIDWIN, __LINE__, "makevideowindow - INVALID WINDOW DIMENSIONS\nrequested: %dx%d maximum: %dx%d\n",
                 width, height, 2400, 1600);
        return nullptr;
    }
    WindowRecord* w;
    // -1 and -2 fill the built-in display and back records in place; other values are the memory
    // class for a new record, which the caller then owns.
    if (target == -1) {
        w = getdisplaywindowrec();
    } else if (target == -2) {
        w = getbackwindowrec();
    } else {
        w = static_cast<WindowRecord*>(
            reservememadr("VIDWIND", static_cast<int32_t>(sizeof(WindowRecord)), static_cast<uint32_t>(target)));
        if (!w) {
            libfatal(SITE_VIDWIN, __LINE__, "makevideowindow - OUT OF MEMORY\nrequested: %dx%d available: %d\n", width,
                     height, static_cast<int>(largestfreemem()));
            return nullptr;
        }
    }
    if (bpp == 0)
        bpp = displaysettings.bpp ? displaysettings.bpp : 8;
    std::memset(w, 0, sizeof *w);
    w->id = WINDOW_ID;
    w->page = PAGE_VIDEO;
    w->width = width;
    w->height = height;
    w->maxx = width;
    w->maxy = height;
    w->stride = stride;
    w->bpp = static_cast<uint8_t>(bpp);
    w->type = getshapetype(bpp);
    w->base = base;
    w->surface = surface;
    w->rows = allocrows(0, stride, 0, height);
    // 15-bit pixels take 16 bits in memory, so an odd depth is rounded up: (15 + 1) & ~1 is 16,
    // while 8, 16 and 32 stay as they are.
    w->columns = w->rows ? allocrows(0, (bpp + 1) & ~1, 3, width) : nullptr;
    // The columns are null when the rows failed too, so one test covers both. Built-in records are
    // cleared and allocated ones freed; the surface stays with the caller.
    if (!w->columns) {
        removewindow(w->rows);
        w->rows = nullptr;
        const bool builtin = target == -1 || target == -2;
        if (builtin)
            std::memset(w, 0, sizeof *w);
        else
            freememadr(w);
        libfatal(SITE_VIDWIN, __LINE__, "makevideowindow - OUT OF ROW SPACE\nrequested: %dx%d\n", width, height);
        return nullptr;
    }
    return w;
}

// Runs after each lock, as the address can change every time. The rows are offsets added to the
// base, so they are rebuilt only when the stride differs.
void updatevideowindow(WindowRecord* w, int stride, uint8_t* base)
{
    if (!w)
        w = getcurrentwindowrec();
    w->base = base;
    if (stride != w->stride) {
        removewindow(w->rows);
        w->rows = allocrows(0, stride, 0, w->height);
        if (!w->rows)
            libfatal(SITE_VIDWIN, __LINE__, "updatevideowindow - OUT OF ROW SPACE\nrequested: %dx%d\n", w->width,
                     w->height);
        w->stride = stride;
    }
    // Pulls the clip rectangle inside the window and keeps it from turning inside out. In a width
    // of 640, a clip from 700 to 650 becomes 640 to 640, which is empty.
    if (w->minx > w->width)
        w->minx = w->width;
    if (w->miny > w->height)
        w->miny = w->height;
    if (w->maxx < w->minx)
        w->maxx = w->minx;
    if (w->maxx > w->width)
        w->maxx = w->width;
    if (w->maxy < w->miny)
        w->maxy = w->miny;
    if (w->maxy > w->height)
        w->maxy = w->height;
}

// Frees the tables and, for an allocated record, the record, but not the surface, which needs its
// own release. The built-in records are kept because they are not allocated here.
void freevideowindow(WindowRecord* w)
{
    if (!w)
        return;
    removewindow(w->rows);
    removewindow(w->columns);
    w->rows = w->columns = nullptr;
    if (w != getdisplaywindowrec() && w != getbackwindowrec()) {
        w->id = WINDOW_FREEDID;
        freememadr(w);
    }
}

WindowRecord* videowindowdefadr(int width, int height, int bpp, int target, uint32_t caps)
{
    if (bpp != 0 && bpp != displaysettings.bpp)
        libfatal(SITE_VIDWIN, __LINE__,
                 "videowindowdefadr - DEPTHS DIFFERENT THAN THAT OF THE DISPLAY NOT YET SUPPORTED.\n");
    os::Surface* surface =
        makesurface(nullptr, width, height, 0, 0, caps | os::SURF_OFFSCREEN | os::SURF_SYSTEMMEMORY, dd.palette);
    if (!surface)
        return nullptr;
    os::SurfaceDesc desc{};
    os::describesurface(surface, desc);
    WindowRecord* w = makevideowindow(width, height, desc.pitch, colourbitsof(desc.format), target, nullptr, surface);
    // The window takes no ownership when making it fails, so the surface is released here.
    if (!w)
        os::releasesurface(surface);
    return w;
}

int pagelockvideowindow(WindowRecord* window)
{
    return window && window->surface ? 1 : 0;
}

int pageunlockvideowindow(WindowRecord* window)
{
    return window && window->surface ? 1 : 0;
}

// ---- copies between video windows ----------------------------------------------------------

int bltsurface(os::Surface* dest, int dx, int dy, int dw, int dh, os::Surface* source, int sx, int sy, int sw, int sh,
               uint32_t selector)
{
    // The primary of a windowed display covers only the window's client area,
    // so no desktop origin applies here.
    const os::Rect to{dx, dy, dx + dw, dy + dh};
    const os::Rect from{sx, sy, sx + sw, sy + sh};
    // Copies and fills keep to the library lock as locked drawing does. A
    // surface is held locked only under that lock, and the device refuses a
    // copy onto a locked one: without the lock, a copy made while another
    // thread holds the display (an error box, a look at the picture) would be
    // lost without a word.
    const MutexHold hold(liblock);
    const int r = os::bltsurface(dest, &to, source, &from, selector);
    // Waiting inside the hold means that the destination is idle before another thread can lock
    // it.
    waitbltdone(dest);
    return r;
}

int fillsurface(os::Surface* dest, int x, int y, int width, int height, uint32_t colour)
{
    const os::Rect to{x, y, x + width, y + height};
    const MutexHold hold(liblock);   // as for copies
    const int r = os::fillsurface(dest, &to, colour);
    waitbltdone(dest);
    return r;
}

void waitbltdone(os::Surface* surface)
{
    while (os::isblitting(surface)) {
    }
}

// The copies and the fill below release the current window first, and read
// the records they are given as they were before: a caller drawing in a
// window may pass the current window's own record, which the release empties.
void movevideowindow(WindowRecord* source, WindowRecord* dest, int x, int y, int keyed)
{
    if (!source || !dest || !source->surface || !dest->surface) {
        libfatal(SITE_VIDMOV, __LINE__, "movevideowindow - MUST BE CALLED WITH TWO VIDEO WINDOWS");
        return;
    }
    const WindowRecord s = *source, d = *dest;
    nullwindow();
    int sx = 0, sy = 0, w = s.width, h = s.height;
    // Clipping on the left or top moves the source origin along, so the picture stays in place: x
    // -10 with a clip from 0 and a width of 100 gives source 10, width 90 and x 0. The source's
    // own clip rectangle is not used.
    if (x < d.minx) {
        sx += d.minx - x;
        w -= d.minx - x;
        x = d.minx;
    }
    if (y < d.miny) {
        sy += d.miny - y;
        h -= d.miny - y;
        y = d.miny;
    }
    if (x + w > d.maxx)
        w = d.maxx - x;
    if (y + h > d.maxy)
        h = d.maxy - y;
    if (w <= 0 || h <= 0)
        return;
    bltsurface(d.surface, x, y, w, h, s.surface, sx, sy, w, h, keyed ? os::BLT_KEYSOURCE : 0u);
}

void readvideowindow(WindowRecord* source, WindowRecord* dest, int x, int y)
{
    if (!source || !dest || !source->surface || !dest->surface) {
        libfatal(SITE_VIDMOV, __LINE__, "readvideowindow - MUST BE CALLED WITH TWO VIDEO WINDOWS");
        return;
    }
    const WindowRecord s = *source, d = *dest;
    nullwindow();
    // The reverse direction: x and y lie in the source, and the destination's whole size is asked
    // for. With x -10 and a width of 100, 90 columns from source 0 land at column 10. The limits
    // are the source's full size, not a clip, and uncovered parts of the destination are left
    // alone.
    int dx = 0, dy = 0, w = d.width, h = d.height;
    if (x < 0) {
        dx -= x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        dy -= y;
        h += y;
        y = 0;
    }
    if (x + w > s.width)
        w = s.width - x;
    if (y + h > s.height)
        h = s.height - y;
    if (w <= 0 || h <= 0)
        return;
    bltsurface(d.surface, dx, dy, w, h, s.surface, x, y, w, h, 0);
}

void fillvideowindow(WindowRecord* window, int x, int y, int width, int height, uint32_t colour)
{
    if (!window || !window->surface) {
        libfatal(SITE_VIDMOV, __LINE__, "fillvideowindow - MUST BE CALLED WITH VIDEO WINDOW");
        return;
    }
    const WindowRecord w = *window;
    nullwindow();
    // The far edges are worked out before x and y are clipped, so clipping the near side does not
    // move them: x -10 with width 30 ends at 20 and fills 20 columns from 0.
    int x1 = x + width, y1 = y + height;
    if (x < w.minx)
        x = w.minx;
    if (y < w.miny)
        y = w.miny;
    if (x1 > w.maxx)
        x1 = w.maxx;
    if (y1 > w.maxy)
        y1 = w.maxy;
    if (x1 <= x || y1 <= y)
        return;
    fillsurface(w.surface, x, y, x1 - x, y1 - y, colour);
}

void copyvideowindow(WindowRecord* source, int sx, int sy, int width, int height, WindowRecord* dest, int x, int y,
                     int32_t scale, int keyed)
{
    if (!source || !dest || !source->surface || !dest->surface) {
        libfatal(SITE_VIDMOV, __LINE__, "copyvideowindow - MUST BE CALLED WITH TWO VIDEO WINDOWS");
        return;
    }
    // scale is 16.16 fixed point, so 65536 is full size, and 0x8000 rounds to the nearest: 3
    // columns at one half give 1.5, which becomes 2. The product is taken in 64 bits to leave
    // room, and a size that rounds to 0 copies nothing.
    const int dw = static_cast<int>((static_cast<int64_t>(width) * scale + 0x8000) >> 16);
    const int dh = static_cast<int>((static_cast<int64_t>(height) * scale + 0x8000) >> 16);
    if (width <= 0 || height <= 0 || dw <= 0 || dh <= 0)
        return;
    const WindowRecord s = *source, d = *dest;
    nullwindow();
    // Not clipped: a rectangle outside either surface is refused whole by the device.
    bltsurface(d.surface, x, y, dw, dh, s.surface, sx, sy, width, height, keyed ? os::BLT_KEYSOURCE : 0u);
}

// ---- queries ------------------------------------------------------------------------------

os::DisplayDevice* getddrawobject()
{
    return dd.device;
}

int getddrawchanges()
{
    return ddrawchanges;
}

WindowHandle getwindowhandle()
{
    return displayrecord.window.load();
}

void getclientsize(int* width, int* height)
{
    *width = displayrecord.width.load();
    *height = displayrecord.height.load();
}

void hidemainwindow(int)
{
    // The window stays as it is: our window service has no hidden state.
}

void foregroundmainwindow(DisplayRecord*)
{
    if (const WindowHandle w = displayrecord.window.load()) {
        os::raisewindow(w);
        os::activatewindow(w);
    }
}

int getdisplaymodecount()
{
    // A query made while graphics are down brings the display up with the current settings and
    // leaves it up; getdisplaymodeinfo and getdisplaymemory do the same.
    if (!dd.device && displaysettings.state == GRAPHICS_DOWN)
        initgraphics(displaysettings.width, displaysettings.height, displaysettings.bpp);
    return dd.modecount;
}

int getdisplaymodeinfo(int index, DisplayModeInfo* info)
{
    if (!dd.device && displaysettings.state == GRAPHICS_DOWN)
        initgraphics(displaysettings.width, displaysettings.height, displaysettings.bpp);
    // -1 stands for the mode in use. That may itself be -1 when no listed mode was set, and then
    // the answer is 0 and info is left as it was.
    if (index == -1)
        index = dd.currentmode;
    if (index < 0 || index >= dd.modecount)
        return 0;
    const DisplayModeEntry& e = dd.modes[index];
    info->width = e.width;
    info->height = e.height;
    info->colourbits = e.colourbits;
    info->type = getshapetype(e.colourbits);
    info->flags = e.flags;
    return 1;
}

uint32_t getdisplaymemory()
{
    if (!dd.device && displaysettings.state == GRAPHICS_DOWN)
        initgraphics(displaysettings.width, displaysettings.height, displaysettings.bpp);
    if (!dd.device)
        return 0;
    os::DisplayCaps hw, emu;
    os::getdisplaycaps(dd.device, hw, emu);
    return hw.videomemory;
}

int getscanline()
{
    int line;
    return dd.device && os::getscanline(dd.device, &line) == os::DISPLAY_OK ? line : -1;
}

int getverticalblank()
{
    return dd.device && os::inverticalblank(dd.device) ? 1 : 0;
}

void waitverticalblank(int kind)
{
    if (!dd.device)
        return;
    // Kind 2 waits for the blank to end, any other for it to begin; the
    // display sleeps until then rather than spin.
    os::waitverticalblank(dd.device, kind != 2);
}

int getflipstatus()
{
    return 0;
}

void enumdisplaydevices(void (*callback)(const uint8_t* identifier))
{
    const uint8_t none[16] = {};
    if (callback)
        callback(none);
}

int isdisplaymodex()
{
    return dd.modex ? 1 : 0;
}

os::Surface* getprimarysurface()
{
    return dd.primary;
}

os::Surface* getbacksurface()
{
    return dd.back;
}

const char* getddrawstatus()
{
    // Null after a successful request. The texts are literals, so the pointer stays valid after
    // later requests.
    return status.load();
}

// ---- the debug log ----------------------------------------------------------------------

void liblog(int channel, int level, const char* format, ...)
{
    // Channel levels start at 0, so messages of level 1 stay silent until setloglevel raises their
    // channel. Texts longer than 1023 characters are cut.
    if (channel < 0 || channel >= LOG_CHANNELS || level > loglevels[channel] || logoutput == 0)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::FILE* out = logoutput == 2 ? stdout : stderr;
    std::fputs(text, out);
    std::fflush(out);
}

void setloglevel(int channel, int level)
{
    if (channel >= 0 && channel < LOG_CHANNELS)
        loglevels[channel] = level;
}

void setlogoutput(int output)
{
    logoutput = output;
}

int refreshwindowlock()
{
    // With nothing locked there is nothing to renew, and that counts as success.
    if (!issurfacelocked())
        return 1;
    if (korvenselecthook) {
        // The driver takes its lock when a window is made current.
        WindowRecord saved[2];
        // Releasing the current window and selecting it again makes the driver renew its lock. The
        // result tells whether one is held afterwards.
        pushwindow(saved);
        nullwindow();
        popwindow(saved);
        return issurfacelocked();
    }
    return relocksurface(&displayrecord);
}
