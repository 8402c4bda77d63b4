// The 3D stand-in the korvdx driver links: display objects, surfaces and a
// 3D device over the software rasteriser, in our own small API.
//
// There is one card and one display object at a time; its display side is the
// program's own display device (os/display.h): the primary surface, its flip
// chain and off-screen 3D surfaces are that device's surfaces. What the
// display device does not have is kept here: texture and depth surfaces,
// surfaces over a caller's memory, 4-bit palettes, and the 3D device with its
// viewport, background material, scene and render states.
//
// The device draws into a 16-bit 565 surface with a 16-bit depth buffer
// whatever depth the depth surface reports. A call trace and failure hooks
// serve the tests (testhooks()).
#pragma once
#include <cstdint>
#include <string>

#include "os/display.h"

namespace d3d {

// Results: 0 success, otherwise one of these codes.
enum : uint32_t {
    OK = 0,
    ERR_GENERIC = 0x80004005u,
    ERR_NOINTERFACE = 0x80004002u,
    ERR_OUTOFMEMORY = 0x8007000Eu,
    ERR_INVALIDPARAMS = 0x80070057u,
    ERR_OUTOFVIDEOMEMORY = 0x8876017Cu,
    ERR_SURFACELOST = 0x887601C2u,
    ERR_BADMODE = 0x88760064u,
    ERR_LOCKED = 0x887600A0u,
    ERR_NOTLOCKED = 0x887602C4u,
};
using Result = uint32_t;

// Pixel-format flags and bit-depth flags.
enum : uint32_t { PF_ALPHAPIXELS = 0x1, PF_PALETTE4 = 0x8, PF_PALETTE8 = 0x20, PF_RGB = 0x40, PF_ZBUFFER = 0x400 };
enum : uint32_t { DEPTH_8 = 0x800, DEPTH_16 = 0x400, DEPTH_24 = 0x200, DEPTH_32 = 0x100 };

struct PixelFormat {
    uint32_t flags = 0;
    uint32_t bits = 0;          // stored bits per pixel (depth surfaces: the depth)
    uint32_t rmask = 0, gmask = 0, bmask = 0, amask = 0;
};

// Surface capabilities.
enum : uint32_t {
    CAP_PRIMARY = 0x0001,
    CAP_FLIP = 0x0002,
    CAP_COMPLEX = 0x0004,
    CAP_OFFSCREEN = 0x0008,
    CAP_3DDEVICE = 0x0010,
    CAP_SYSTEMMEMORY = 0x0020,
    CAP_VIDEOMEMORY = 0x0040,
    CAP_LOCALVIDMEM = 0x0080,
    CAP_NONLOCALVIDMEM = 0x0100,
    CAP_TEXTURE = 0x0200,
    CAP_ZBUFFER = 0x0400,
    CAP_BACKBUFFER = 0x0800,
    CAP_MIPMAP = 0x1000,
    CAP_ALLOCONLOAD = 0x2000,
};

struct SurfaceDesc {
    uint32_t caps = 0;
    int32_t width = 0, height = 0;
    int32_t pitch = 0;             // out
    int32_t backbuffers = 0;       // with CAP_FLIP
    PixelFormat format;            // 0 bits: the primary's format
    uint8_t* memory = nullptr;     // out: the surface memory when it is the caller's
};

struct Rect {
    int32_t left, top, right, bottom;   // right and bottom exclusive
};

struct DirectDraw;
struct Surface;
struct Palette;
struct Direct3D;
struct Device;
struct Viewport;
struct Material;

// ---- cards and the display object --------------------------------------------------

// Calls back for each card (identifier null for the default one) until the
// callback says stop.
void enumcards(bool (*callback)(const uint8_t* identifier, const char* name, void* context), void* context);
// identifier null: the default card. Fails (null, *result the code) when a
// display object exists already or the hook says so.
DirectDraw* createdirectdraw(const uint8_t* identifier, Result* result);
void release(DirectDraw* dd);
Result setcooperativelevel(DirectDraw* dd, uintptr_t window, bool fullscreen);
// Modes with their pixel formats; the callback says whether to go on.
struct ModeDesc {
    int32_t width, height;
    PixelFormat format;
};
Result enummodes(DirectDraw* dd, bool (*callback)(const ModeDesc& mode, void* context), void* context);
Result setdisplaymode(DirectDraw* dd, int width, int height, int bits);
// The window's client area in the coordinates of the windowed primary.
void clientrect(DirectDraw* dd, Rect& rect);

// ---- surfaces ---------------------------------------------------------------------

Result createsurface(DirectDraw* dd, const SurfaceDesc& desc, Surface** surface);
void release(Surface* surface);
Surface* backbuffer(Surface* primary);
Result describe(Surface* surface, SurfaceDesc& desc);
// Points the surface at the caller's memory (pitch = width x bytes); the
// caller keeps it valid while the surface uses it.
Result setsurfacememory(Surface* surface, uint8_t* memory);
Result lock(Surface* surface, uint8_t** bits, int32_t* pitch);
Result unlock(Surface* surface);
Result restore(Surface* surface);
Result flip(Surface* primary);
// Copies (converting the pixel format, scaling when the sizes differ).
Result blt(Surface* dest, const Rect* destrect, Surface* source, const Rect* sourcerect);
Result attachzbuffer(Surface* target, Surface* zbuffer);

Palette* createpalette(DirectDraw* dd, int bits, Result* result);   // bits 8 or 4, entries zero
void release(Palette* palette);
// Entries: red, green, blue, flags.
Result setentries(Palette* palette, int first, int count, const uint8_t* entries);
Result attachpalette(Surface* surface, Palette* palette);

// ---- the 3D device ------------------------------------------------------------------

enum DeviceType { DEVICE_HARDWARE, DEVICE_RAMP, DEVICE_RGB, DEVICE_MMX };

// Capability bits of a device description.
enum : uint32_t {
    TEXCAP_PERSPECTIVE = 0x1,
    TEXCAP_ALPHA = 0x4,
    SHADE_COLORGOURAUD = 0x8,
    SHADE_SPECULARGOURAUD = 0x200,
    SHADE_ALPHAFLATBLEND = 0x1000,
    SHADE_ALPHAGOURAUDBLEND = 0x4000,
    TBLENDCAP_MODULATEALPHA = 0x8,
    BLENDCAP_ONE = 0x2,
    BLENDCAP_SRCALPHA = 0x10,
};
struct DeviceDesc {
    uint32_t colourmodel = 0;      // 0: the description is empty (no such device)
    uint32_t zdepths = 0;          // DEPTH_* flags
    uint32_t renderdepths = 0;
    uint32_t texturecaps = 0, shadecaps = 0, tblendcaps = 0, srcblendcaps = 0, destblendcaps = 0;
};

Direct3D* direct3dof(DirectDraw* dd, Result* result);
void release(Direct3D* d3d);
Result createdevice(Direct3D* d3d, DeviceType type, Surface* target, Device** device);
void release(Device* device);
Result getcaps(Device* device, DeviceDesc& hardware, DeviceDesc& software);
Result enumtextureformats(Device* device, bool (*callback)(const SurfaceDesc& desc, void* context), void* context);

Result beginscene(Device* device);
Result endscene(Device* device);

enum RenderState : uint32_t {
    RS_TEXTUREHANDLE = 1,
    RS_ANTIALIAS = 2,
    RS_TEXTUREADDRESS = 3,
    RS_TEXTUREPERSPECTIVE = 4,
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_TEXTUREMAG = 17,
    RS_TEXTUREMIN = 18,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_TEXTUREMAPBLEND = 21,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGTABLESTART = 36,
    RS_FOGTABLEEND = 37,
    RS_COLORKEYENABLE = 41,
    RS_FLUSHBATCH = 50,
};
// Values of the render states.
enum : uint32_t {
    FILTER_NEAREST = 1, FILTER_LINEAR = 2,
    ADDRESS_WRAP = 1, ADDRESS_CLAMP = 3,
    CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3,
    CMP_NEVER = 1, CMP_LESS, CMP_EQUAL, CMP_LESSEQUAL, CMP_GREATER, CMP_NOTEQUAL, CMP_GREATEREQUAL, CMP_ALWAYS,
    BLEND_ZEROF = 1, BLEND_ONEF = 2, BLEND_SRCCOLORF = 3, BLEND_INVSRCCOLORF = 4, BLEND_SRCALPHAF = 5,
    BLEND_INVSRCALPHAF = 6,
    TBLEND_DECAL = 1, TBLEND_MODULATE = 2, TBLEND_MODULATEALPHA = 4,
    SHADE_FLAT = 1, SHADE_GOURAUD = 2,
    FILL_SOLID = 3,
    FOG_NONE = 0, FOG_LINEAR = 3,
};
Result setrenderstate(Device* device, RenderState state, uint32_t value);
uint32_t getrenderstate(Device* device, RenderState state);

// Transformed and lit vertex: screen pixels, depth 0..1, 1/w, colours, u v.
struct TLVertex {
    float x, y, z, rhw;
    uint32_t colour, specular;
    float u, v;
};
static_assert(sizeof(TLVertex) == 32);

enum Primitive { PRIM_POINTLIST = 1, PRIM_LINESTRIP = 3, PRIM_TRIANGLELIST = 4 };
Result drawindexed(Device* device, Primitive type, const TLVertex* vertices, uint32_t count, const uint16_t* indices,
                   uint32_t indexcount, uint32_t flags);
Result draw(Device* device, Primitive type, const TLVertex* vertices, uint32_t count, uint32_t flags);

// Textures: a texture surface's handle on a device, and loading one texture
// surface from another (with its palette).
Result texturehandle(Surface* texture, Device* device, uint32_t* handle);
Result loadtexture(Surface* dest, Surface* source);
Result palettechanged(Surface* texture);

// Viewport with its background material.
Viewport* createviewport(Direct3D* d3d, Result* result);
void release(Viewport* viewport);
Result addviewport(Device* device, Viewport* viewport);
Result setviewport(Viewport* viewport, int x, int y, int width, int height);
Result setcurrentviewport(Device* device, Viewport* viewport);
Material* creatematerial(Direct3D* d3d, Result* result);
void release(Material* material);
// The diffuse colour (red, green, blue, alpha 0..1).
Result setmaterial(Material* material, const float colour[4]);
Result setbackground(Viewport* viewport, Material* material);
enum : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2 };
Result clear(Viewport* viewport, uint32_t rectcount, const Rect* rects, uint32_t flags);

// ---- test hooks ---------------------------------------------------------------------

struct TestHooks {
    // Failures.
    bool failcreate = false;           // no display object
    bool failmodelist = false;         // the mode list cannot be read
    bool failcreatedevice = false;     // no 3D device
    bool failendscene = false;
    bool failtextures = false;         // texture surfaces do not fit (any)
    int64_t videomemory = -1;          // bytes of video memory; < 0 unlimited
    bool softwareonly = false;         // the hardware description is empty
    bool zoutsidevideo = false;        // depth surfaces land in system memory
    bool losenow = false;              // the next flip or blit finds the surfaces lost
    bool unnamedcard = true;           // the card is enumerated without an identifier
    uint32_t zdepths = DEPTH_16 | DEPTH_24;
    // Texture formats offered (the default when empty): bits set per
    // format: 0 P4, 1 P8, 2 1555, 3 565, 4 4444, 5 888, 6 8888, 7 555.
    uint32_t textureformats = 0x7F;
    // Trace of calls, one per line; each triangle of an indexed draw adds
    // "tri" with the x of its vertices and the z of the first.
    bool tracing = false;
    std::string trace;
    // Device type of the last device created (-1 none).
    int lastdevicetype = -1;
};
TestHooks& testhooks();
void resethooks();

}  // namespace d3d

// The hooks, reachable by name from a module that links this library.
extern "C" d3d::TestHooks* d3d_testhooks();
