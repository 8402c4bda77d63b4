// The rendering-driver interface: the records that cross between the program
// and a driver library, the driver's 34 entry points, and the host's loader.
//
// A driver library exports its entry points as plain C functions. Arguments
// that carry pointers or handles are pointer-sized; every other argument is a
// 32-bit value. The driver libraries include this header too, so the records
// below keep their layouts exactly.
#pragma once
#include <cstddef>
#include <cstdint>

// The interface version the host speaks.
constexpr uint32_t KORVEN_VERSION = 104;

// State keys the host sets on a driver.
enum DriverStateKey : int32_t {
    DRIVERSTATE_WINDOWED = 18,
    DRIVERSTATE_HOSTSERVICES = 19,
    DRIVERSTATE_WINDOW = 25,
    DRIVERSTATE_VERSION = 31,
};

// Pixel format codes of textures and locked buffers.
enum : int32_t {
    DRIVERFORMAT_PAL8 = 2,
    DRIVERFORMAT_1555 = 3,
    DRIVERFORMAT_565 = 4,
    DRIVERFORMAT_RGB24 = 5,
    DRIVERFORMAT_ARGB32 = 6,
    DRIVERFORMAT_4444 = 7,
    DRIVERFORMAT_AI44 = 8,
    DRIVERFORMAT_555 = 11,
};

// Bits of an entry of the driver's texture-format table.
enum : uint32_t {
    TEXTUREFORMAT_SUPPORTED = 0x01,
    TEXTUREFORMAT_NOTROW3 = 0x04,   // passed over for preference row 3
};

struct DriverDisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t bpp;
    uint32_t flags;
};
static_assert(sizeof(DriverDisplayMode) == 16);

// What a driver says about itself. The host reads the version (the third
// 32-bit field), the number of texture formats (the twelfth) and the
// texture-format table (the thirteenth).
struct DriverAbout {
    uint32_t signature;
    uint32_t size;
    uint32_t version;
    uint32_t caps;
    uint32_t maxtexturewidth;
    uint32_t maxtextureheight;
    uint32_t texturememory;
    uint32_t boards;
    uint32_t numdisplaymodes;
    uint32_t boardsubtype;
    uint32_t reserved;
    uint32_t numtextureformats;
    const uint32_t* textureformats;            // one word per format code
    const DriverDisplayMode* displaymodes;
};
static_assert(offsetof(DriverAbout, version) == 8);
static_assert(offsetof(DriverAbout, numtextureformats) == 44);
static_assert(offsetof(DriverAbout, textureformats) == 48);
static_assert(sizeof(DriverAbout) == 64);

// A locked render buffer, owned by the driver until KORVEN_unlockwindow.
struct DriverLockInfo {
    uint8_t* base;       // the first pixel
    int32_t stride;      // bytes from one row to the next
    int32_t format;      // pixel format code
    int32_t width;
    int32_t height;
    int32_t buffer;      // render buffer number
    int32_t reserved;
};
static_assert(offsetof(DriverLockInfo, stride) == 8);
static_assert(offsetof(DriverLockInfo, buffer) == 24);
static_assert(sizeof(DriverLockInfo) == 32);

// The vertex of every draw call.
struct DriverVertex {
    float x, y, z, oow;
    uint32_t colour;     // 0xAARRGGBB
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(DriverVertex) == 32);

// A texture of the driver's; 0 is none. Valid until KORVEN_treset.
using TextureHandle = uintptr_t;

// A window-message handler a driver registers with the host: called on the
// window thread with the display record, the window handle, the message, its
// two parameters and where to put the window's answer; nonzero = handled.
using DriverWinHandler = int32_t (*)(void* display, uintptr_t window, uint32_t message, uintptr_t first,
                                     intptr_t second, intptr_t* result);

// The host's callbacks, handed to the driver as the value of state key 19.
// The table stays valid for the whole run.
struct HostServiceTable {
    void (*runsystemtasks)();
    uintptr_t (*windowhandle)();
    int32_t (*setwinhandler)(uint32_t message, DriverWinHandler handler);
    DriverWinHandler (*getwinhandler)(uint32_t message);
    int32_t (*ddrawinterface)(void* iface);
    int32_t (*displaylock)(int32_t flag);
    void (*message)(int32_t kind, const char* text);
    int32_t (*usercallback)(int32_t kind, intptr_t value);
};
static_assert(sizeof(HostServiceTable) == 8 * sizeof(void*));

// Kinds of host service 6.
enum : int32_t { HOSTMSG_FATAL = 0, HOSTMSG_CONSOLE = 1, HOSTMSG_STDOUT = 2, HOSTMSG_DEBUGGER = 3 };

// The driver's entry points, in slot order.
extern "C" {
typedef const DriverAbout* (*KorvenAbout)();
typedef int32_t (*KorvenIs)();
typedef int32_t (*KorvenInit)();
typedef void (*KorvenRestore)();
typedef void (*KorvenSelectDisplay)(int32_t board);
typedef int32_t (*KorvenSetVideoMode)(int32_t mode, int32_t colourbuffers, int32_t auxbuffers);
typedef TextureHandle (*KorvenTalloc)(int32_t width, int32_t height, int32_t format, int32_t flags, int32_t miplevels);
typedef void (*KorvenTupdate)(TextureHandle texture, const void* pixels, const void* palette);
typedef void (*KorvenVoid)();
typedef void (*KorvenWindow)(int32_t buffer);
typedef void (*KorvenSync)(int32_t kind);
typedef void (*KorvenClip)(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
typedef int32_t (*KorvenSetState)(int32_t key, intptr_t value);
typedef void (*KorvenSetTexture)(TextureHandle texture);
typedef DriverLockInfo* (*KorvenLockWindow)();
typedef void (*KorvenUnlockWindow)(DriverLockInfo* lock);
typedef void (*KorvenRect)(int32_t x, int32_t y, int32_t width, int32_t height, void* buffer);
typedef void (*KorvenDrawQuad)(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c,
                               const DriverVertex* d);
typedef void (*KorvenDrawMesh)(int32_t count, const DriverVertex* base, const int32_t* indices);
typedef void (*KorvenDrawTri)(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c);
typedef void (*KorvenDrawStrip)(int32_t count, const DriverVertex* first);
typedef void (*KorvenDrawLine)(const DriverVertex* a, const DriverVertex* b);
typedef void (*KorvenDrawPoint)(const DriverVertex* a);
}

constexpr int DRIVER_ENTRIES = 34;

// The current driver's entry points; an entry the library does not export is null.
struct DriverEntryTable {
    KorvenAbout KORVEN_about;
    KorvenIs KORVEN_is;
    KorvenInit KORVEN_init;
    KorvenRestore KORVEN_restore;
    KorvenSelectDisplay KORVEN_selectdisplay;
    KorvenSetVideoMode KORVEN_setvideomode;
    KorvenTalloc KORVEN_talloc;
    KorvenTupdate KORVEN_tupdate;
    KorvenVoid KORVEN_treset;
    KorvenWindow KORVEN_window;
    KorvenVoid KORVEN_clearwindow;
    KorvenVoid KORVEN_flushwindow;
    KorvenVoid KORVEN_pageflip;
    KorvenVoid KORVEN_idle;
    KorvenSync KORVEN_sync;
    KorvenClip KORVEN_clip;
    KorvenSetState KORVEN_setstate;
    KorvenSetTexture KORVEN_settexture;
    KorvenLockWindow KORVEN_lockwindow;
    KorvenUnlockWindow KORVEN_unlockwindow;
    KorvenRect KORVEN_readrect;
    KorvenRect KORVEN_writerect;
    KorvenDrawQuad KORVEN_drawquad;
    KorvenDrawMesh KORVEN_drawquadmesh;
    KorvenDrawTri KORVEN_drawtri;
    KorvenDrawMesh KORVEN_drawtrimesh;
    KorvenDrawStrip KORVEN_drawtristrip;
    KorvenDrawStrip KORVEN_drawtrifan;
    KorvenDrawLine KORVEN_drawline;
    KorvenDrawMesh KORVEN_drawlinemesh;
    KorvenDrawStrip KORVEN_drawlinestrip;
    KorvenDrawPoint KORVEN_drawpoint;
    KorvenDrawMesh KORVEN_drawpointmesh;
    KorvenDrawStrip KORVEN_drawpointstrip;
};
static_assert(sizeof(DriverEntryTable) == DRIVER_ENTRIES * sizeof(void*));

// The exported names, in slot order.
extern const char* const driverentrynames[DRIVER_ENTRIES];

extern DriverEntryTable korven;

constexpr int DRIVER_SLOTS = 8;

int KORVEN_setdriver(const char* name);
int KORVEN_opendll(const char* path);
void KORVEN_closedll();
void KORVEN_loadslot(int n);
void KORVEN_saveslot(int n);
int KORVEN_currentslot();
int KORVEN_numslots();
