// The display device: display modes, surfaces in system memory, palettes, and
// the picture shown in the main window.
//
// A device stands for the system's display driver. Its surfaces are plain
// memory: the primary surface (with a flip chain of back buffers) is what the
// window shows, off-screen surfaces are scratch pictures. Whenever the primary
// changes (an unlock, a blit or fill into it, a flip, a palette change) the
// device asks for presentation through the callback set with
// setpresentrequest; the caller arranges for presentprimary to run on the
// window's own thread, which converts the primary (8-bit pixels through the
// attached palette) and draws it into the window, scaled to fit.
//
// Full screen, the device "owns" the display: setdisplaymode picks one of the
// modes it lists and the primary has that size. Windowed, the desktop keeps
// its mode (32 bits) and the primary covers the window's client area, whose
// size the caller gives when it makes the primary.
#pragma once
#include <cstdint>
#include <vector>

#include "os/window.h"

namespace os {

// Results: 0 success, otherwise one of these.
enum : int {
    DISPLAY_OK = 0,
    DISPLAY_FAILED = 1,
    DISPLAY_SURFACELOST = 2,
    DISPLAY_STILLDRAWING = 3,   // only without waiting: the surface is busy
    DISPLAY_BADMODE = 4,
    DISPLAY_BADPARAMS = 5,
    DISPLAY_NOMEMORY = 6,
    DISPLAY_NOTLOCKED = 7,
    DISPLAY_BADRECT = 8,
    DISPLAY_NOEXCLUSIVE = 225,  // setting a mode without exclusive (full-screen) access
};

struct DisplayMode {
    int32_t width, height;
    int32_t refresh;       // Hz, 0 when unknown
    int32_t bpp;           // 8, 16, 24 or 32 stored bits
    int32_t colourbits;    // red + green + blue bits: 15 or 16 for 16-bit modes, else bpp
    int32_t backbuffers;   // what a flip chain in this mode may have
    bool alpha, zbuffer, modex;
};

// Device capabilities.
enum : uint32_t {
    CAPS_BANKSWITCHED = 0x001,
    CAPS_FLIP = 0x002,
    CAPS_3D = 0x004,
    CAPS_BOUNDARYALIGN = 0x008,   // destination rectangles must be aligned
    CAPS_BLT = 0x010,
    CAPS_BLTFILL = 0x020,
    CAPS_BLTSTRETCH = 0x040,
    CAPS_COLOURKEYASSIST = 0x080,
    CAPS_SOURCEKEY = 0x100,
    CAPS_SYSTEMBLT = 0x200,
    CAPS_VBLANK = 0x400,
};
struct DisplayCaps {
    uint32_t flags;
    uint32_t videomemory;   // bytes
};

struct PixelFormat {
    int32_t bpp;            // stored bits: 8, 16, 24, 32
    int32_t colourbits;     // 15 for 555, 16 for 565, else bpp
    uint32_t rmask, gmask, bmask;
};

// Surface kinds and options.
enum : uint32_t {
    SURF_PRIMARY = 0x01,
    SURF_FLIP = 0x02,          // a flip chain of `backbuffers` back buffers
    SURF_OFFSCREEN = 0x04,
    SURF_SYSTEMMEMORY = 0x08,
    SURF_VIDEOMEMORY = 0x10,
    SURF_3DDEVICE = 0x20,
    SURF_MODEX = 0x40,         // reported by a primary made in a ModeX mode
    SURF_BACKBUFFER = 0x80,
};
struct SurfaceDesc {
    uint32_t caps;
    int32_t width, height;     // off-screen: required; windowed primary: the client size
    int32_t pitch;             // out
    int32_t backbuffers;       // with SURF_FLIP
    PixelFormat format;        // off-screen: bpp 0 = the primary's format; out: the format
};

struct Rect {
    int32_t left, top, right, bottom;   // right and bottom exclusive
};

// Blit selector: bits 0-1 rotate by 90, 180 or 270 degrees clockwise, bit 2
// mirrors left to right, bit 3 top to bottom, bit 4 skips source pixels equal
// to the source's colour key. Rectangles of different sizes stretch.
enum : uint32_t { BLT_ROTATEMASK = 3, BLT_MIRRORX = 4, BLT_MIRRORY = 8, BLT_KEYSOURCE = 16 };

struct DisplayDevice;
struct Surface;
struct DisplayPalette;

// identifier: 16 bytes naming a device, or null for the default one. There is
// one device here; a named one that is not all zeros is refused.
DisplayDevice* createdisplaydevice(const uint8_t* identifier, bool emulationonly);
// Releases the device with all its surfaces and palettes, restoring the desktop.
void releasedisplaydevice(DisplayDevice* device);
void getdisplaycaps(DisplayDevice* device, DisplayCaps& hardware, DisplayCaps& emulation);
int setcooperativelevel(DisplayDevice* device, WindowHandle window, bool fullscreen, bool allowmodex);

int countdisplaymodes(DisplayDevice* device);
// Calls back once per mode in the device's order until the callback says stop.
int enumdisplaymodes(DisplayDevice* device, bool (*callback)(const DisplayMode& mode, void* context), void* context);
int setdisplaymode(DisplayDevice* device, int width, int height, int bpp, int refresh);
// The mode in force: the one set (full screen) or the desktop's.
int getdisplaymode(DisplayDevice* device, DisplayMode& mode);
void restoredisplaymode(DisplayDevice* device);

int createsurface(DisplayDevice* device, const SurfaceDesc& desc, Surface** surface);
// Releasing a primary releases its back buffers.
void releasesurface(Surface* surface);
// The back buffer of a flip chain, null when none.
Surface* backbufferof(Surface* primary);
int describesurface(Surface* surface, SurfaceDesc& desc);
int locksurface(Surface* surface, bool wait, uint8_t** bits, int32_t* pitch);
int unlocksurface(Surface* surface);
bool issurfacelost(Surface* surface);
// Gives a lost surface its memory back (cleared).
int restoresurface(Surface* surface);
// Shows the next buffer of the chain; with wait and flip pacing on, not
// before the refresh after the last paced flip.
int flipsurface(Surface* primary, bool wait);
int bltsurface(Surface* dest, const Rect* destrect, Surface* source, const Rect* sourcerect, uint32_t mode);
int fillsurface(Surface* dest, const Rect* destrect, uint32_t colour);
void setcolourkey(Surface* surface, uint32_t key);
// 1 while a copy into the surface is still running (never here: copies end at once).
int isblitting(Surface* surface);

// Entries are four bytes each: red, green, blue, flags.
DisplayPalette* createpalette(DisplayDevice* device, const uint8_t* entries);
int setpaletteentries(DisplayPalette* palette, int first, int count, const uint8_t* entries);
int getpaletteentries(DisplayPalette* palette, int first, int count, uint8_t* entries);
int attachpalette(Surface* surface, DisplayPalette* palette);
void releasepalette(DisplayPalette* palette);

// The beam: a line counted from the clock at 60 frames a second.
int getscanline(DisplayDevice* device, int* line);
bool inverticalblank(DisplayDevice* device);
// Sleeps until the beam is inside the vertical blank (blank true) or outside
// it (false); returns at once when it is already.
void waitverticalblank(DisplayDevice* device, bool blank);
// A screen shows one new picture a refresh, so a flip that waits (and a 3D
// card's buffer swap with a swap interval) is held until a refresh has begun
// since the last such flip. Off until the program turns it on: tests draw as
// fast as they can.
void setflippacing(bool on);
bool flippacing();
// Sleeps until a refresh has begun since the last paced flip; at once when
// pacing is off or one has.
void waitflipslot();

// ---- presentation ------------------------------------------------------------------

// Called (from whichever thread changed the primary) when a new picture is to
// be shown; at most one request is outstanding until presentprimary runs.
void setpresentrequest(DisplayDevice* device, void (*request)());
// Window thread: converts the primary and draws it into the newest window.
void presentprimary(DisplayDevice* device);
// How a picture of width x height 0x00RRGGBB values goes into the part
// (tox, toy, tow, toh) of a window's pixels, `pitch` bytes a row: each window
// pixel is the picture's pixel under its centre.
void scalepicture(const uint32_t* picture, int width, int height, uint8_t* pixels, int pitch, int tox, int toy, int tow,
                  int toh);

// ---- test hooks ---------------------------------------------------------------------

// Replaces the built-in mode list (null restores it); applies to devices made later.
void setdisplaymodes(const DisplayMode* modes, int count);
// Setting this mode fails from now on (all of them: width 0).
void faildisplaymode(int width, int height, int bpp);
void clearmodefailures();
// How often a mode was asked of setdisplaymode since clearmodefailures.
int modeattempts(int width, int height, int bpp);
// The system takes every surface away, as when another program takes the screen.
void losesurfaces(DisplayDevice* device);
// The last presented picture as 0x00RRGGBB values; false before the first.
bool capturedframe(std::vector<uint32_t>& pixels, int& width, int& height);
// Pictures presented so far.
uint32_t presentcount();
// Of those, the ones that differed from the picture before: a frame drawn
// again as it was (a menu redrawn each turn, a pointer put back where it
// stood) is no new picture.
uint32_t newpicturecount();

}
