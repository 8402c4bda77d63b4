// The software display: display modes, the primary surface and its back
// buffer described as video windows, surface locking, page flips, copies
// between video windows, and the library's debug log.
//
// Every call that changes the display runs on the window thread: the main
// thread posts a request (message 1124 sets the device up, 1125 sets a mode)
// and waits until the handler has answered. The lock of a surface holds
// liblock from locksurface to unlocksurface.
#pragma once
#include <cstdint>

#include "os/display.h"
#include "lib/window/window.h"
#include "lib/gfx/wins.h"

// The display as the rest of the program reads it.
struct DisplaySettings {
    int32_t state;       // 0 down, 1 through a rendering driver, 7 through this display
    int32_t width;
    int32_t height;
    int32_t bpp;         // 8, 15, 16, 24 or 32
    uint32_t flags;      // DISPLAYFLAG_*
    int32_t pages;       // wanted pages; once a mode is set, the windows made
    int32_t modenumber;
    int32_t viewx, viewy, viewwidth, viewheight;
    int32_t hwpages;     // pages in force
    int32_t hardware;    // the device flips in hardware
};
extern DisplaySettings displaysettings;

enum : uint32_t {
    DISPLAYFLAG_FULLSCREEN = 0x01,
    DISPLAYFLAG_BACKNOTVIDEO = 0x02,   // 0x02 and 0x04 keep the back buffer out of video memory
    DISPLAYFLAG_BACKSYSTEM = 0x04,
    DISPLAYFLAG_BACKLIBRARY = 0x08,    // the back buffer is a library memory window
    DISPLAYFLAG_MODEX = 0x10,
    DISPLAYFLAG_SINGLEPAGE = 0x40,
    DISPLAYFLAG_EMULATION = 0x80,      // the emulation-only device has been tried
};

constexpr int GRAPHICS_DOWN = 0;
constexpr int GRAPHICS_DRIVER = 1;
constexpr int GRAPHICS_DDRAW = 7;

// One entry of the mode list ("DDRAWMODES").
struct DisplayModeEntry {
    int32_t width;
    int32_t height;
    int32_t refresh;
    uint32_t flags;      // MODEFLAG_* and the device's capability flags
    uint16_t pages;
    uint8_t bpp;
    uint8_t colourbits;
};
static_assert(sizeof(DisplayModeEntry) == 20);

enum : uint32_t {
    MODEFLAG_ALPHA = 0x01,
    MODEFLAG_ZBUFFER = 0x02,
    MODEFLAG_MODEX = 0x04,
    MODEFLAG_BANKSWITCHED = 0x08,
    MODEFLAG_FLIP = 0x10,
    MODEFLAG_3D = 0x20,
    MODEFLAG_BLT = 0x40,
    MODEFLAG_BLTFILL = 0x80,
    MODEFLAG_BLTSTRETCH = 0x100,
    MODEFLAG_KEYASSIST = 0x200,
    MODEFLAG_SYSTEMBLT = 0x400,
    MODEFLAG_VBLANK = 0x800,
    MODEFLAG_FAILED = 0x80000000u,
};

// What getdisplaymodeinfo gives.
struct DisplayModeInfo {
    int32_t width, height, colourbits;
    uint8_t type;        // the pixel type of the depth
    uint32_t flags;      // the entry's flags
};

// Hooks of the rendering-driver layer: while installed they replace the
// display's own start-up, page flip and restore.
extern int (*korveninitgraphicshook)(int width, int height, int bpp);
extern void (*korvenpagefliphook)();
extern void (*korvenrestorehook)();

int initgraphics(int width, int height, int bpp);
void restoregraphics();
int reinitgraphics(int mode);
void pageflip();
// The fatal-error reporter's display hook: gives the desktop back; on another
// thread than the main one returns liblock, which it keeps.
void* graphicsfocuslost();

int locksurface(DisplayRecord* display, os::Surface* surface, WindowRecord* window);
void unlocksurface(DisplayRecord* display);
int relocksurface(DisplayRecord* display);
int testsurfacelock(os::Surface* surface);
os::Surface* makesurface(DisplayRecord* display, int width, int height, int backbuffers, int format, uint32_t caps,
                         os::DisplayPalette* palette);
void releasesurface(DisplayRecord* display, os::Surface* surface);

void setwinpalette(DisplayRecord* display);
void getwinpalette(DisplayRecord* display, uint32_t* values);
// Copies entries first..first + count - 1 (0xAARRGGBB) into the record's copy
// and widens the changed range; setwinpalette then sends them.
void storewinpalette(DisplayRecord* display, int first, int count, const uint32_t* values);
// The system's palette entries after a send, 0xAARRGGBB (alpha 0xFF).
void readwinpalette(DisplayRecord* display, int first, int count, uint32_t* values);

WindowRecord* makevideowindow(int width, int height, int stride, int bpp, int target, uint8_t* base, os::Surface* surface);
void updatevideowindow(WindowRecord* window, int stride, uint8_t* base);
void freevideowindow(WindowRecord* window);
WindowRecord* videowindowdefadr(int width, int height, int bpp, int target, uint32_t caps);
int pagelockvideowindow(WindowRecord* window);
int pageunlockvideowindow(WindowRecord* window);

void movevideowindow(WindowRecord* source, WindowRecord* dest, int x, int y, int keyed);
void readvideowindow(WindowRecord* source, WindowRecord* dest, int x, int y);
void fillvideowindow(WindowRecord* window, int x, int y, int width, int height, uint32_t colour);
void copyvideowindow(WindowRecord* source, int sx, int sy, int width, int height, WindowRecord* dest, int x, int y,
                     int32_t scale, int keyed);
int bltsurface(os::Surface* dest, int dx, int dy, int dw, int dh, os::Surface* source, int sx, int sy, int sw, int sh,
               uint32_t selector);
int fillsurface(os::Surface* dest, int x, int y, int width, int height, uint32_t colour);
void waitbltdone(os::Surface* surface);

os::DisplayDevice* getddrawobject();
int getddrawchanges();
WindowHandle getwindowhandle();
void getclientsize(int* width, int* height);
void hidemainwindow(int hide);
void foregroundmainwindow(DisplayRecord* display);
int getdisplaymodecount();
int getdisplaymodeinfo(int index, DisplayModeInfo* info);
uint32_t getdisplaymemory();
int getscanline();
int getverticalblank();
void waitverticalblank(int kind);
int getflipstatus();
void enumdisplaydevices(void (*callback)(const uint8_t* identifier));
// 1 in a ModeX display, where the display window cannot be drawn directly.
int isdisplaymodex();
// The surfaces: the primary and the back surface (null when none).
os::Surface* getprimarysurface();
os::Surface* getbacksurface();

// The debug log. Channels: LOG_WINDOW "[WIND]", LOG_DDRAW "[DDRAW]", LOG_FILE "[FILE]".
enum { LOG_WINDOW = 0, LOG_DDRAW = 1, LOG_FILE = 2, LOG_CHANNELS = 3 };
void liblog(int channel, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void setloglevel(int channel, int level);
// 0 nowhere, 1 the debugger, 2 standard output (the initial setting), 3 the debug console.
void setlogoutput(int output);

// The status text of the last request to the window thread (null: success).
const char* getddrawstatus();

// Lets go of the display lock and takes it again, so a long drawing does not
// hold it throughout. 1 when nothing was locked or the lock was taken again on
// the same memory; 0 when it was lost (the current window is then the
// fallback window or none).
int refreshwindowlock();
