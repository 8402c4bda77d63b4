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

// The numeric keys of KORVEN_setstate. A driver refuses (0) a key it does
// not know and a value out of a key's range, and then changes nothing.
enum DriverStateKey : int32_t {
    DRIVERSTATE_TEXTURE = 1,            // TextureHandle or 0, as KORVEN_settexture
    DRIVERSTATE_CULL = 2,               // 0 none; 1 and 2 cull one or the other facing
    DRIVERSTATE_BACKGROUNDCOLOUR = 3,   // what KORVEN_clearwindow clears to
    DRIVERSTATE_DEPTHBUFFER = 4,        // 0 off, 1 z, 2 w
    DRIVERSTATE_DITHER = 5,
    DRIVERSTATE_SHADE = 6,              // 0 flat, 1 smooth
    DRIVERSTATE_FILTER = 7,             // 0 point, 1 bilinear
    DRIVERSTATE_LODBIAS = 8,            // float bits
    DRIVERSTATE_ANTIALIAS = 9,
    DRIVERSTATE_TRANSPARENCY = 10,      // 0 none, 1 colour key and alpha test, 2 alpha test
    DRIVERSTATE_MIPMAP = 11,            // 0 none, 1 nearest, 2 nearest dithered, 3 trilinear
    DRIVERSTATE_CHROMACOLOUR = 12,
    DRIVERSTATE_TEXTURECLAMP = 13,      // 0 clamp, else wrap
    DRIVERSTATE_FOGDENSITY = 14,
    DRIVERSTATE_FOGCOLOUR = 15,
    DRIVERSTATE_LINEWIDTH = 16,
    DRIVERSTATE_FLATFANS = 17,
    DRIVERSTATE_WINDOWED = 18,
    DRIVERSTATE_HOSTSERVICES = 19,      // the HostServiceTable
    DRIVERSTATE_FOGTABLE = 20,          // 64 bytes
    DRIVERSTATE_FOGMODE = 21,
    DRIVERSTATE_FOGZNEAR = 22,
    DRIVERSTATE_FOGZFAR = 23,
    DRIVERSTATE_DEPTHBIAS = 24,
    DRIVERSTATE_WINDOWHANDLE = 25,
    DRIVERSTATE_MESSAGEFUNC = 26,       // DriverMessageHook
    DRIVERSTATE_HANDLERFUNC = 27,       // DriverHandlerHook
    DRIVERSTATE_LOCKFUNC = 28,          // DriverLockHook
    DRIVERSTATE_VERTEXSTRIDE = 30,
    DRIVERSTATE_VERSION = 31,
    DRIVERSTATE_ALLOCFUNC = 32,         // DriverAllocHook
    DRIVERSTATE_FREEFUNC = 33,          // DriverFreeHook
    DRIVERSTATE_ALPHATEST = 36,         // 0 off, else the reference alpha
    DRIVERSTATE_STATEFUNC = 39,         // DriverStateHook
    DRIVERSTATE_DEPTHCMP = 40,          // compare function 0..7
    DRIVERSTATE_BACKBUFFERTYPE = 43,
    DRIVERSTATE_GAMMACORRECT = 46,      // float bits
    DRIVERSTATE_STENCILBUFFER = 47,
    DRIVERSTATE_TEXTURERESETS = 55,
    DRIVERSTATE_ALPHA = 56,             // blend mode 0..3
    DRIVERSTATE_DEPTHMASK = 57,
    DRIVERSTATE_DISPLAYMODE = 58,
    DRIVERSTATE_SWAPINTERVAL = 60,
    DRIVERSTATE_SHAMELESSPLUG = 61,
    DRIVERSTATE_MODESETS = 62,
    DRIVERSTATE_GAMMAVALUE = 101,
    DRIVERSTATE_ZBIAS = 102,
    DRIVERSTATE_SWAPCOUNT = 103,
    DRIVERSTATE_BLENDMODE = 104,
    DRIVERSTATE_FOGTABLEPTR = 105,
    DRIVERSTATE_DEPTHWRITE = 106,
    DRIVERSTATE_USEDIRECTDRAW = 107,
    DRIVERSTATE_PASSTHROUGH = 108,
    DRIVERSTATE_MAXPENDING = 109,
    DRIVERSTATE_GLIDEMODULE = 110,
    DRIVERSTATE_HINT = 304,
    DRIVERSTATE_LINEDOUBLE = 305,
    DRIVERSTATE_DEVICETYPE = 400,
    DRIVERSTATE_DEBUGLEVEL = 401,
    DRIVERSTATE_DEVICEINFO = 403,
};

// Blend modes of DRIVERSTATE_ALPHA and DRIVERSTATE_BLENDMODE.
enum : int32_t { DRIVERBLEND_OVER = 0, DRIVERBLEND_ADD = 1, DRIVERBLEND_DARKEN = 2, DRIVERBLEND_MULTIPLY = 3 };

// Pixel format codes of textures, display modes and locked buffers.
enum : int32_t {
    DRIVERFORMAT_PAL4 = 1,
    DRIVERFORMAT_PAL8 = 2,
    DRIVERFORMAT_1555 = 3,
    DRIVERFORMAT_565 = 4,
    DRIVERFORMAT_RGB24 = 5,
    DRIVERFORMAT_ARGB32 = 6,
    DRIVERFORMAT_4444 = 7,
    DRIVERFORMAT_AI44 = 8,
    DRIVERFORMAT_AP88 = 9,
    DRIVERFORMAT_555 = 11,
};

// Bits of an entry of the driver's texture-type table.
enum : uint32_t {
    TEXTUREFORMAT_SUPPORTED = 0x01,
    TEXTUREFORMAT_NOTROW3 = 0x04,   // passed over for preference row 3
};

// Capability flags of DriverAbout.
enum : uint32_t {
    DRIVERCAP_LINEWIDTH = 0x01,
    DRIVERCAP_TEXTURESQUARE = 0x02,
    DRIVERCAP_TEXTUREWIDTHPOWEROF2 = 0x04,
    DRIVERCAP_TEXTUREHEIGHTPOWEROF2 = 0x08,
    DRIVERCAP_SOFTWARE = 0x10,
    DRIVERCAP_WINDOWED = 0x20,
    DRIVERCAP_GLOBALCLUT = 0x40,
    DRIVERCAP_TRILINEAR2PASS = 0x80,
};

// One row of a driver's display-mode table: ten words.
struct DriverDisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t bpp;
    uint32_t format;              // pixel format code
    uint32_t usable;              // 1 when the board can show the mode
    uint32_t colourbuffers;       // the most colour buffers without an auxiliary buffer
    uint32_t colourbuffersaux;    // the most colour buffers beside a depth buffer
    uint32_t reserved[3];
};
static_assert(sizeof(DriverDisplayMode) == 40);

// What a driver says about itself; the driver owns the record and its
// tables. The tables count from 1: entry (row) 0 is unused. The size field
// keeps the interface's own count (208 or 128) although pointers here are
// pointer-sized.
struct DriverAbout {
    uint32_t signature;
    uint32_t size;
    uint32_t version;
    uint32_t caps;
    uint32_t texturewidthmin;
    uint32_t texturewidthmax;
    uint32_t texturewidthmultiple;
    uint32_t textureheightmin;
    uint32_t textureheightmax;
    uint32_t textureheightmultiple;
    uint32_t clipalign;
    uint32_t numtexturetypes;
    const uint32_t* texturetypes;         // one word per texture format code
    uint32_t numcluttypes;
    const uint32_t* cluttypes;
    uint32_t numdisplaymodes;
    const DriverDisplayMode* displaymodes;
    uint32_t numstages;
    uint32_t reserved;
    char name[32];
    uint32_t subtype;                     // board kind
    uint32_t textureramsize;
    uint32_t textureramtype;
    const char* buildstamp;
    uint32_t dxversion;
};
static_assert(offsetof(DriverAbout, version) == 8);
static_assert(offsetof(DriverAbout, numtexturetypes) == 44);
static_assert(offsetof(DriverAbout, texturetypes) == 48);

// A locked render buffer, owned by the driver until KORVEN_unlockwindow.
struct DriverLockInfo {
    uint8_t* base;       // the first pixel
    int32_t stride;      // bytes from one row to the next
    int32_t format;      // pixel format code
    int32_t width;
    int32_t height;
    int32_t buffer;      // render buffer: 0 front, 1 back, 2 auxiliary
    int32_t reserved;
};
static_assert(offsetof(DriverLockInfo, stride) == 8);
static_assert(offsetof(DriverLockInfo, buffer) == 24);
static_assert(sizeof(DriverLockInfo) == 32);

// The vertex of every draw call: screen pixels, depth, 1/w, colours and
// texture coordinates 0..1 across the texture.
struct DriverVertex {
    float x, y, z, rhw;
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

// The window messages a driver posts so that its work runs on the window
// thread: make the display object of a card, open (or close) a mode,
// release the display object.
enum : uint32_t { DRIVERMSG_SELECTCARD = 1124, DRIVERMSG_SETMODE = 1125, DRIVERMSG_RELEASE = 1128 };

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
    // Queues a message for the game window: 1, or 0 when there is no window.
    int32_t (*postmessage)(uint32_t message, uintptr_t first, intptr_t second);
};
static_assert(sizeof(HostServiceTable) == 9 * sizeof(void*));

// Kinds of host service 6.
enum : int32_t { HOSTMSG_FATAL = 0, HOSTMSG_CONSOLE = 1, HOSTMSG_STDOUT = 2, HOSTMSG_DEBUGGER = 3 };

// Hooks a driver takes through its own state keys (26..28, 32, 33, 39).
using DriverMessageHook = void (*)(int32_t kind, const char* text);
using DriverHandlerHook = int32_t (*)(uint32_t message, DriverWinHandler handler);
using DriverLockHook = int32_t (*)(int32_t flag);
using DriverAllocHook = void* (*)(uint32_t bytes);
using DriverFreeHook = void (*)(void* block);
using DriverStateHook = void (*)(int32_t key, intptr_t value);

// The driver's entry points, in slot order.
extern "C" {
typedef const DriverAbout* (*KorvenAbout)();
typedef int32_t (*KorvenIs)();
typedef int32_t (*KorvenInit)();
typedef int32_t (*KorvenRestore)();
typedef int32_t (*KorvenSelectDisplay)(int32_t board);
typedef int32_t (*KorvenSetVideoMode)(int32_t mode, int32_t colourbuffers, int32_t auxbuffers);
typedef TextureHandle (*KorvenTalloc)(int32_t width, int32_t height, int32_t format, int32_t flags, int32_t miplevels);
typedef TextureHandle (*KorvenTupdate)(TextureHandle texture, const void* pixels, const void* palette);
typedef int32_t (*KorvenTreset)();
typedef void (*KorvenVoid)();
typedef int32_t (*KorvenWindow)(int32_t buffer);
typedef int32_t (*KorvenSync)(int32_t kind);
typedef int32_t (*KorvenClip)(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
typedef int32_t (*KorvenSetState)(int32_t key, intptr_t value);
typedef int32_t (*KorvenSetTexture)(TextureHandle texture);
typedef DriverLockInfo* (*KorvenLockWindow)();
typedef int32_t (*KorvenUnlockWindow)(DriverLockInfo* lock);
typedef int32_t (*KorvenRect)(int32_t x, int32_t y, int32_t width, int32_t height, void* buffer);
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
    KorvenTreset KORVEN_treset;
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
