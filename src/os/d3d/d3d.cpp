/*
 * Implements a small Direct3D-like interface on top of the display device and the software
 * rasteriser. A DirectDraw owns the surfaces and palettes; a Device points at a target surface and
 * holds render states and a list of textures. Each draw or clear call goes through prepare, which
 * turns those into the rasteriser's target, state and texture for that one call. Textures are
 * drawn from a separate copy of their texels, which loadtexture makes. The shared `hooks` let
 * tests force failures, limit video memory and record the calls, and `current` admits one
 * DirectDraw at a time.
 */
#include "os/d3d/d3d.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "os/raster/card.h"
#include "os/raster/raster.h"
#include "os/window.h"

namespace d3d {

// Surfaces only point at a palette; loadtexture and palettechanged copy its entries into the
// texture, so a change to the entries is not drawn before one of them runs.
struct Palette {
    DirectDraw* dd;
    int bits;
    uint32_t entries[256] = {};     // 0x00RRGGBB
};

// Pixels live in one of three places: in the display surface `shown`, in caller memory `external`,
// or in `own`. The pointers to palette, zbuffer and back do not own; the DirectDraw's lists do.
struct Surface {
    DirectDraw* dd = nullptr;
    os::Surface* shown = nullptr;   // a display-device surface, else memory of ours
    bool chainmember = false;       // a back buffer: released with its primary
    uint32_t caps = 0;
    int32_t width = 0, height = 0, pitch = 0;
    PixelFormat format;
    std::vector<uint8_t> own;
    uint8_t* external = nullptr;
    bool locked = false;
    // What this surface was charged against the DirectDraw's videoused; its release gives the same
    // amount back. It stays 0 for back buffers, which are paid for with their primary.
    int64_t videobytes = 0;
    Palette* palette = nullptr;
    Surface* zbuffer = nullptr;
    Surface* back = nullptr;
    // Textures: the texels as the rasteriser reads them, made at a load.
    std::vector<uint8_t> texels;
    raster::TexFormat texformat = raster::TEX_565;
    uint32_t texpalette[256] = {};
    bool loaded = false;

    uint8_t* memory() { return external ? external : own.data(); }
};

struct Material {
    float colour[4] = {};
};

// Belongs to a device only after addviewport; clear reaches the device, and through it the target,
// by way of this pointer.
struct Viewport {
    Direct3D* d3d;
    Device* device = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    Material* background = nullptr;
};

struct Direct3D {
    DirectDraw* dd;
};

struct Device {
    Direct3D* d3d;
    DeviceType type;
    Surface* target;
    Viewport* viewport = nullptr;
    bool inscene = false;
    // Indexed directly by RenderState, so setrenderstate and getrenderstate turn away numbers from
    // 64 up.
    uint32_t states[64] = {};
    std::vector<Surface*> textures;   // handle - 1
};

// Owner of the display device and of all surfaces and palettes made through it; callers hold plain
// pointers that stay valid until the matching release.
struct DirectDraw {
    os::DisplayDevice* display = nullptr;
    uintptr_t window = 0;
    bool fullscreen = false;
    int64_t videoused = 0;
    std::vector<std::unique_ptr<Surface>> surfaces;
    std::vector<std::unique_ptr<Palette>> palettes;
    Surface* primary = nullptr;
};

namespace {

TestHooks hooks;
// The one live DirectDraw; createdirectdraw fails while it is set, and releasing that object
// clears it.
DirectDraw* current = nullptr;

// The calls also go to the file VAROVM_D3DTRACE names, so that a run of the
// program shows which it made.
FILE* tracefile = nullptr;
int tracelines = 0;

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...)
{
    // Leaves before any formatting when nobody listens, since draw calls come through here too.
    if (!hooks.tracing && !tracefile)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    // A line longer than 255 characters is cut, not overrun.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (hooks.tracing) {
        hooks.trace += line;
        hooks.trace += '\n';
    }
    raster::tracefileline(tracefile, tracelines, line);
}

Result fromdisplay(int r)
{
    switch (r) {
    case os::DISPLAY_OK: return OK;
    case os::DISPLAY_SURFACELOST: return ERR_SURFACELOST;
    case os::DISPLAY_BADMODE: return ERR_BADMODE;
    case os::DISPLAY_NOMEMORY: return ERR_OUTOFMEMORY;
    case os::DISPLAY_BADPARAMS:
    case os::DISPLAY_BADRECT: return ERR_INVALIDPARAMS;
    case os::DISPLAY_NOTLOCKED: return ERR_NOTLOCKED;
    default: return ERR_GENERIC;
    }
}

PixelFormat formatofdisplay(const os::PixelFormat& f)
{
    PixelFormat p;
    // The masks are left out for 8 bits, where a pixel is a palette index and not a colour.
    p.bits = static_cast<uint32_t>(f.bpp);
    if (f.bpp == 8) {
        p.flags = PF_PALETTE8;
        return p;
    }
    p.flags = PF_RGB;
    p.rmask = f.rmask;
    p.gmask = f.gmask;
    p.bmask = f.bmask;
    return p;
}

os::PixelFormat displayformat(const PixelFormat& p)
{
    // Both 16-bit layouts have 16 bits a pixel, so the green mask tells them apart: 0x3E0 is 555
    // with 15 colour bits, anything else 565 with 16. 32-bit pixels carry 24 colour bits.
    const int colourbits = p.bits == 16 ? (p.gmask == 0x3E0 ? 15 : 16) : p.bits == 32 ? 24 : static_cast<int>(p.bits);
    return os::PixelFormat{static_cast<int32_t>(p.bits), colourbits, p.rmask, p.gmask, p.bmask};
}

int bytesper(const PixelFormat& p)
{
    if (p.flags & PF_PALETTE4)
        return 1;   // one texel a byte, the index in the low four bits
    return static_cast<int>((p.bits + 7) / 8);
}

bool takevideo(DirectDraw* dd, int64_t bytes)
{
    // A negative limit means unlimited. With a limit of 1000 and 900 in use, 100 bytes still fit
    // and 101 do not; a refusal charges nothing.
    if (hooks.videomemory >= 0 && dd->videoused + bytes > hooks.videomemory)
        return false;
    dd->videoused += bytes;
    return true;
}

Surface* adopt(DirectDraw* dd, std::unique_ptr<Surface> s)
{
    // The object stays where it is when its unique_ptr moves into the list, so this pointer
    // remains good even when the list grows.
    Surface* p = s.get();
    dd->surfaces.push_back(std::move(s));
    return p;
}

// A pixel of a surface as 0xAARRGGBB, and back.
uint32_t readpixel(const uint8_t* p, const PixelFormat& f)
{
    if (f.bits == 16) {
        const uint32_t v = static_cast<uint32_t>(p[0] | p[1] << 8);
        if (f.gmask == 0x3E0) {
            const uint32_t r = v >> 10 & 31, g = v >> 5 & 31, b = v & 31;
            // Repeating the top bits in the low ones spreads 0..31 over the full 0..255: 31
            // becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
            return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
        }
        return raster::from565(static_cast<uint16_t>(v));
    }
    if (f.bits == 24 || f.bits == 32)
        return 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    // For a palette surface this is the bare index, not a colour; a copy between two 8-bit
    // surfaces therefore carries the indices over unchanged.
    return p[0];
}

void writepixel(uint8_t* p, const PixelFormat& f, uint32_t argb)
{
    if (f.bits == 16) {
        uint32_t v;
        // Each shift moves the top five bits of an 8-bit channel to their 555 place and drops the
        // low three: red bits 19 to 23 end up in bits 10 to 14.
        if (f.gmask == 0x3E0)
            v = (argb >> 9 & 0x7C00) | (argb >> 6 & 0x3E0) | (argb >> 3 & 0x1F);
        else
            v = raster::to565(argb);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    } else if (f.bits == 24 || f.bits == 32) {
        p[0] = static_cast<uint8_t>(argb);
        p[1] = static_cast<uint8_t>(argb >> 8);
        p[2] = static_cast<uint8_t>(argb >> 16);
        if (f.bits == 32)
            p[3] = 0;
    } else {
        p[0] = static_cast<uint8_t>(argb);
    }
}

// Memory and pitch of a surface for a moment of drawing or copying.
bool access(Surface* s, uint8_t*& bits, int32_t& pitch)
{
    if (s->shown) {
        // The lock serves only to get the address and pitch and is given back at once. It fails
        // when the display surface cannot be locked, which prepare's callers report as a lost
        // surface.
        if (os::locksurface(s->shown, true, &bits, &pitch) != os::DISPLAY_OK)
            return false;
        os::unlocksurface(s->shown);
        return true;
    }
    bits = s->memory();
    pitch = s->pitch;
    return bits != nullptr;
}

}  // namespace

// ---- cards and the display object --------------------------------------------------

void enumcards(bool (*callback)(const uint8_t*, const char*, void*), void* context)
{
    static const uint8_t named[16] = {0x56, 0x41, 0x52, 0x4F, 0x56, 0x4D, 0x2D, 0x63,
                                      0x61, 0x72, 0x64, 0x2D, 0x30, 0x30, 0x30, 0x31};
    // The trace file is opened here, so calls made before the first EnumCards do not reach it.
    // While opening fails, each later enumeration tries again.
    if (!tracefile)
        tracefile = raster::opentracefile("VAROVM_D3DTRACE");
    note("EnumCards");
    callback(hooks.unnamedcard ? nullptr : named, "software card", context);
}

DirectDraw* createdirectdraw(const uint8_t* identifier, Result* result)
{
    Result r = OK;
    static const uint8_t zero[16] = {};
    note("CreateDirectDraw %s", identifier ? (std::memcmp(identifier, zero, 16) ? "named" : "zero") : "default");
    // The one card may be asked for by its identifier or as the default;
    // an all-zero identifier names nothing.
    if (hooks.failcreate || current || (identifier && !std::memcmp(identifier, zero, 16))) {
        // A live `current` also ends up here: the existing object must be released before another
        // can be created.
        r = ERR_GENERIC;
    } else {
        os::DisplayDevice* display = os::createdisplaydevice(nullptr, false);
        if (!display) {
            r = ERR_GENERIC;
        } else {
            current = new DirectDraw;
            current->display = display;
        }
    }
    if (result)
        *result = r;
    return r == OK ? current : nullptr;
}

void release(DirectDraw* dd)
{
    if (!dd)
        return;
    note("ReleaseDirectDraw");
    // Taken down in order of dependence: presenting stops first, then the surfaces go, then the
    // display mode is put back, and the display device that carried them all goes last.
    raster::stoppresenting(dd->display);
    for (auto& s : dd->surfaces)
        if (s->shown && !s->chainmember)
            os::releasesurface(s->shown);
    dd->surfaces.clear();
    os::restoredisplaymode(dd->display);
    os::releasedisplaydevice(dd->display);
    if (current == dd)
        current = nullptr;
    delete dd;
}

Result setcooperativelevel(DirectDraw* dd, uintptr_t window, bool fullscreen)
{
    if (!dd)
        return ERR_INVALIDPARAMS;
    note("SetCooperativeLevel %s", fullscreen ? "fullscreen" : "normal");
    const auto w = static_cast<os::WindowHandle>(window);
    const int r = os::setcooperativelevel(dd->display, w, fullscreen, false);
    if (r != os::DISPLAY_OK)
        return fromdisplay(r);
    // Recorded only once the display has accepted the level, so a refused call leaves the previous
    // window and mode in place.
    dd->window = window;
    dd->fullscreen = fullscreen;
    raster::presentdevice(dd->display, w);
    return OK;
}

namespace {
// State of one enummodes call, handed through the display's untyped context pointer; `seen` holds
// the modes already reported.
struct ModeWalk {
    bool (*callback)(const ModeDesc&, void*);
    void* context;
    std::vector<ModeDesc> seen;
};
bool modestep(const os::DisplayMode& m, void* context)
{
    auto* walk = static_cast<ModeWalk*>(context);
    ModeDesc d{m.width, m.height, formatofdisplay(os::PixelFormat{m.bpp, m.colourbits, 0, 0, 0})};
    // The display's mode carries no masks, so they are filled in from the depth. Colour bits 15 or
    // 16 choose between 555 and 565, which count as two modes because their green masks differ.
    if (m.bpp == 16)
        d.format = m.colourbits == 15 ? PixelFormat{PF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0}
                                      : PixelFormat{PF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0};
    else if (m.bpp == 24 || m.bpp == 32)
        d.format = PixelFormat{PF_RGB, static_cast<uint32_t>(m.bpp), 0xFF0000, 0xFF00, 0xFF, 0};
    // A mode at several refresh rates is listed once.
    for (const ModeDesc& s : walk->seen)
        if (s.width == d.width && s.height == d.height && s.format.bits == d.format.bits &&
            s.format.gmask == d.format.gmask)
            return true;
    walk->seen.push_back(d);
    // The caller's answer goes straight back to the enumeration, while a repeated mode answers
    // true above without the caller hearing of it.
    return walk->callback(d, walk->context);
}
}  // namespace

Result enummodes(DirectDraw* dd, bool (*callback)(const ModeDesc&, void*), void* context)
{
    if (!dd)
        return ERR_INVALIDPARAMS;
    note("EnumDisplayModes");
    if (hooks.failmodelist)
        return ERR_GENERIC;
    ModeWalk walk{callback, context, {}};
    return fromdisplay(os::enumdisplaymodes(dd->display, modestep, &walk));
}

Result setdisplaymode(DirectDraw* dd, int width, int height, int bits)
{
    if (!dd)
        return ERR_INVALIDPARAMS;
    note("SetDisplayMode %d %d %d", width, height, bits);
    return fromdisplay(os::setdisplaymode(dd->display, width, height, bits, 0));
}

void clientrect(DirectDraw* dd, Rect& rect)
{
    // The rectangle is the primary surface's size placed at the origin, and stays empty while
    // there is no primary.
    rect = Rect{0, 0, 0, 0};
    if (dd && dd->primary)
        rect = Rect{0, 0, dd->primary->width, dd->primary->height};
}

// ---- surfaces ---------------------------------------------------------------------

Result createsurface(DirectDraw* dd, const SurfaceDesc& desc, Surface** surface)
{
    *surface = nullptr;
    if (!dd)
        return ERR_INVALIDPARAMS;
    note("CreateSurface %#x %d %d %d", desc.caps, desc.width, desc.height, desc.backbuffers);
    // The unique_ptr frees the half-made object on each early return; only adopt hands it to the
    // DirectDraw, so a failed call leaves nothing in the list.
    auto s = std::make_unique<Surface>();
    s->dd = dd;
    s->caps = desc.caps;
    const bool video = (desc.caps & CAP_VIDEOMEMORY) != 0;
    if (desc.caps & CAP_PRIMARY) {
        os::SurfaceDesc od{};
        od.caps = os::SURF_PRIMARY | ((desc.caps & CAP_FLIP) ? os::SURF_FLIP : 0u) |
                  ((desc.caps & CAP_3DDEVICE) ? os::SURF_3DDEVICE : 0u);
        od.width = desc.width;
        od.height = desc.height;
        od.backbuffers = desc.backbuffers;
        os::Surface* shown = nullptr;
        // Ask the display first: the size of the chain decides what it costs.
        const int r = os::createsurface(dd->display, od, &shown);
        if (r != os::DISPLAY_OK)
            return fromdisplay(r);
        os::SurfaceDesc got{};
        os::describesurface(shown, got);
        // The whole chain is charged to the primary. With a pitch of 1280, 480 lines and one back
        // buffer that is 1280 x 480 x 2 = 1228800 bytes; outside video memory nothing is charged.
        const int64_t bytes = video ? int64_t{got.pitch} * got.height * (1 + got.backbuffers) : 0;
        if (!takevideo(dd, bytes)) {
            // The chain already exists when the budget turns it down, so it has to be given back
            // here.
            os::releasesurface(shown);
            return ERR_OUTOFVIDEOMEMORY;
        }
        s->shown = shown;
        s->videobytes = bytes;
        // Size, pitch and format are taken from what the display made, not from what was asked.
        s->width = got.width;
        s->height = got.height;
        s->pitch = got.pitch;
        s->format = formatofdisplay(got.format);
        if (got.format.bpp == 16)
            s->format.gmask = got.format.gmask;
        if (video)
            s->caps |= CAP_LOCALVIDMEM;
        else
            s->caps |= CAP_SYSTEMMEMORY;
        dd->primary = s.get();
        *surface = adopt(dd, std::move(s));
        return OK;
    }
    // Applies to every kind but the primary, which returned above. The 4096 limit also keeps the
    // pitch and size sums below small.
    if (desc.width <= 0 || desc.height <= 0 || desc.width > 4096 || desc.height > 4096)
        return ERR_INVALIDPARAMS;
    s->width = desc.width;
    s->height = desc.height;
    if (desc.caps & CAP_ZBUFFER) {
        // The requested depth is kept only for describe and the trace, with 16 when none is given;
        // the storage does not follow it.
        s->format = PixelFormat{PF_ZBUFFER, desc.format.bits ? desc.format.bits : 16, 0, 0, 0, 0};
        // The rasteriser keeps 16 bits of depth whatever depth is asked.
        s->pitch = desc.width * 2;
        bool invideo = video && !hooks.zoutsidevideo;
        if (invideo && !takevideo(dd, int64_t{s->pitch} * desc.height))
            return ERR_OUTOFVIDEOMEMORY;
        s->videobytes = invideo ? int64_t{s->pitch} * desc.height : 0;
        // The caps tell where the buffer really went: the requested memory bits are dropped and
        // set anew, so a caller who asked for video memory can find system memory when the hook
        // moved it out.
        s->caps = (desc.caps & ~(CAP_VIDEOMEMORY | CAP_SYSTEMMEMORY)) |
                  (invideo ? CAP_VIDEOMEMORY | CAP_LOCALVIDMEM : CAP_SYSTEMMEMORY);
        // Bytes of 0xFF make every 16-bit depth 0xFFFF, the farthest value and the one clear
        // writes too.
        s->own.assign(static_cast<size_t>(s->pitch) * desc.height, 0xFF);
        *surface = adopt(dd, std::move(s));
        return OK;
    }
    if (desc.caps & CAP_TEXTURE) {
        if (hooks.failtextures)
            return ERR_OUTOFVIDEOMEMORY;
        s->format = desc.format;
        // Texture rows are packed without padding, and maketexels relies on that when it copies
        // width x height texels in one run.
        s->pitch = desc.width * bytesper(desc.format);
        const int64_t bytes = int64_t{s->pitch} * desc.height;
        if (video && !takevideo(dd, bytes))
            return ERR_OUTOFVIDEOMEMORY;
        s->videobytes = video ? bytes : 0;
        s->caps |= video ? CAP_LOCALVIDMEM : CAP_SYSTEMMEMORY;
        s->own.assign(static_cast<size_t>(bytes), 0);
        *surface = adopt(dd, std::move(s));
        return OK;
    }
    // Off-screen: a display-device surface so that it can be shown and copied.
    os::SurfaceDesc od{};
    od.caps = os::SURF_OFFSCREEN | ((desc.caps & CAP_3DDEVICE) ? os::SURF_3DDEVICE : 0u);
    od.width = desc.width;
    od.height = desc.height;
    od.format = desc.format.bits ? displayformat(desc.format) : os::PixelFormat{};
    os::SurfaceDesc probe{};
    // Reckoned from the request because the charge comes before the surface exists; without a
    // format it counts 4 bytes a pixel. A 64 x 64 surface of 16 bits is charged 8192.
    const int64_t bytes = video ? int64_t{desc.width} * desc.height * (desc.format.bits ? desc.format.bits / 8 : 4) : 0;
    if (!takevideo(dd, bytes))
        return ERR_OUTOFVIDEOMEMORY;
    os::Surface* shown = nullptr;
    const int r = os::createsurface(dd->display, od, &shown);
    if (r != os::DISPLAY_OK) {
        // The charge was taken before the display was asked, so a refusal has to hand it back.
        dd->videoused -= bytes;
        return fromdisplay(r);
    }
    os::describesurface(shown, probe);
    s->shown = shown;
    s->videobytes = bytes;
    s->pitch = probe.pitch;
    s->format = formatofdisplay(probe.format);
    s->caps |= video ? CAP_LOCALVIDMEM : CAP_SYSTEMMEMORY;
    *surface = adopt(dd, std::move(s));
    return OK;
}

void release(Surface* surface)
{
    if (!surface)
        return;
    // Fetched now because the erase at the end destroys the surface, while its owner is still
    // needed until then.
    DirectDraw* dd = surface->dd;
    note("ReleaseSurface %#x", surface->caps);
    if (surface->back)
        surface->back->chainmember = true;
    if (surface->shown && !surface->chainmember)
        os::releasesurface(surface->shown);
    dd->videoused -= surface->videobytes;
    if (dd->primary == surface)
        dd->primary = nullptr;
    // Back buffers of the chain go with their primary.
    Surface* back = surface->back;
    // Surfaces that used this one as their depth buffer lose the link before it is destroyed;
    // drawing to them then goes on without a depth test.
    for (auto& s : dd->surfaces)
        if (s->zbuffer == surface)
            s->zbuffer = nullptr;
    // Destroys the surface and, if one was made, its back buffer wrapper. With no back buffer
    // `back` is null and matches nothing, as the list holds no null entries.
    std::erase_if(dd->surfaces, [&](const std::unique_ptr<Surface>& p) { return p.get() == surface || p.get() == back; });
}

Surface* backbuffer(Surface* primary)
{
    if (!primary || !primary->shown)
        return nullptr;
    // The wrapper is made at the first request and kept, so repeated calls give the same pointer
    // and the list does not grow.
    if (primary->back)
        return primary->back;
    os::Surface* b = os::backbufferof(primary->shown);
    if (!b)
        return nullptr;
    auto s = std::make_unique<Surface>();
    s->dd = primary->dd;
    s->shown = b;
    s->chainmember = true;
    // The back buffer takes over the primary's memory and 3D caps, which createdevice looks at
    // when it is chosen as the target.
    s->caps = (primary->caps & ~(CAP_PRIMARY | CAP_FLIP)) | CAP_BACKBUFFER;
    s->width = primary->width;
    s->height = primary->height;
    s->pitch = primary->pitch;
    s->format = primary->format;
    primary->back = adopt(primary->dd, std::move(s));
    return primary->back;
}

Result describe(Surface* surface, SurfaceDesc& desc)
{
    if (!surface)
        return ERR_INVALIDPARAMS;
    desc = SurfaceDesc{};
    desc.caps = surface->caps;
    desc.width = surface->width;
    desc.height = surface->height;
    desc.pitch = surface->pitch;
    desc.format = surface->format;
    // Only memory set by setsurfacememory is reported here; for a surface using its own or display
    // memory this is null.
    desc.memory = surface->external;
    if (surface->shown) {
        os::SurfaceDesc od{};
        os::describesurface(surface->shown, od);
        desc.backbuffers = od.backbuffers;
    }
    return OK;
}

Result setsurfacememory(Surface* surface, uint8_t* memory)
{
    if (!surface || surface->shown || !memory)
        return ERR_INVALIDPARAMS;
    note("SetSurfaceMemory");
    // The caller keeps ownership and must leave the buffer in place while the surface uses it.
    // Size and pitch stay as they were, so it needs pitch x height bytes in the same layout.
    surface->external = memory;
    surface->own.clear();
    surface->own.shrink_to_fit();
    return OK;
}

Result lock(Surface* surface, uint8_t** bits, int32_t* pitch)
{
    if (!surface)
        return ERR_INVALIDPARAMS;
    if (surface->shown) {
        const int r = os::locksurface(surface->shown, true, bits, pitch);
        // A plain failure of the display's lock is reported as already locked, where fromdisplay
        // would only give the general error.
        if (r != os::DISPLAY_OK)
            return r == os::DISPLAY_FAILED ? ERR_LOCKED : fromdisplay(r);
        return OK;
    }
    // Surfaces in plain memory allow one lock at a time, tracked by this flag; display surfaces
    // leave the tracking to the display.
    if (surface->locked)
        return ERR_LOCKED;
    surface->locked = true;
    *bits = surface->memory();
    *pitch = surface->pitch;
    return OK;
}

Result unlock(Surface* surface)
{
    if (!surface)
        return ERR_INVALIDPARAMS;
    if (surface->shown)
        return fromdisplay(os::unlocksurface(surface->shown));
    if (!surface->locked)
        return ERR_NOTLOCKED;
    surface->locked = false;
    return OK;
}

Result restore(Surface* surface)
{
    if (!surface)
        return ERR_INVALIDPARAMS;
    note("Restore");
    // Only display surfaces can be lost, so the others have nothing to restore and succeed at
    // once.
    return surface->shown ? fromdisplay(os::restoresurface(surface->shown)) : OK;
}

Result flip(Surface* primary)
{
    if (!primary || !primary->shown)
        return ERR_INVALIDPARAMS;
    note("Flip");
    // A one-shot hook: the surfaces are lost just before the flip, so that this very call meets
    // the loss, and the flag is cleared so that the next one does not.
    if (hooks.losenow) {
        hooks.losenow = false;
        os::losesurfaces(primary->dd->display);
    }
    return fromdisplay(os::flipsurface(primary->shown, true));
}

Result blt(Surface* dest, const Rect* destrect, Surface* source, const Rect* sourcerect)
{
    if (!dest || !source)
        return ERR_INVALIDPARAMS;
    note("Blt");
    if (hooks.losenow) {
        hooks.losenow = false;
        os::losesurfaces(dest->dd->display);
    }
    // Tested after the hook above, so that a forced loss is already reported by this call and
    // nothing is copied.
    if ((dest->shown && os::issurfacelost(dest->shown)) || (source->shown && os::issurfacelost(source->shown)))
        return ERR_SURFACELOST;
    const Rect dr = destrect ? *destrect : Rect{0, 0, dest->width, dest->height};
    const Rect sr = sourcerect ? *sourcerect : Rect{0, 0, source->width, source->height};
    auto inside = [](const Rect& r, const Surface* s) {
        return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= s->width &&
               r.bottom <= s->height;
    };
    // Nothing is clipped: a rectangle reaching outside its surface fails the whole call before a
    // pixel is touched. An empty one lying inside passes and ends below as a success.
    if (!inside(dr, dest) || !inside(sr, source))
        return ERR_INVALIDPARAMS;
    const int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return OK;
    uint8_t *to = nullptr, *from = nullptr;
    int32_t topitch = 0, frompitch = 0;
    if (!access(source, from, frompitch))
        return ERR_GENERIC;
    // The destination stays locked while it is written, so that its unlock
    // shows the new picture.
    if (dest->shown) {
        if (os::locksurface(dest->shown, true, &to, &topitch) != os::DISPLAY_OK)
            return ERR_GENERIC;
    } else {
        to = dest->memory();
        topitch = dest->pitch;
    }
    const int tb = bytesper(dest->format), fb = bytesper(source->format);
    for (int y = 0; y < dh; y++) {
        // Picks the nearest earlier source row, with no filtering. Stretching 2 rows to 4 reads 0,
        // 0, 1, 1; shrinking 4 to 2 reads 0 and 2. The 64-bit product keeps large sizes from
        // overflowing.
        const int sy = sr.top + static_cast<int>(int64_t{y} * sh / dh);
        for (int x = 0; x < dw; x++) {
            const int sx = sr.left + static_cast<int>(int64_t{x} * sw / dw);
            // Each pixel passes through 0xAARRGGBB, so the two surfaces may differ in format as
            // well as in size.
            const uint32_t argb = readpixel(from + static_cast<size_t>(sy) * frompitch + sx * fb, source->format);
            writepixel(to + static_cast<size_t>(dr.top + y) * topitch + (dr.left + x) * tb, dest->format, argb);
        }
    }
    if (dest->shown)
        os::unlocksurface(dest->shown);
    return OK;
}

Result attachzbuffer(Surface* target, Surface* zbuffer)
{
    // Both must have the same width and height, because the rasteriser uses one set of coordinates
    // for colour and depth.
    if (!target || !zbuffer || !(zbuffer->caps & CAP_ZBUFFER) || target->width != zbuffer->width ||
        target->height != zbuffer->height)
        return ERR_INVALIDPARAMS;
    note("AttachZBuffer %u", zbuffer->format.bits);
    target->zbuffer = zbuffer;
    return OK;
}

Palette* createpalette(DirectDraw* dd, int bits, Result* result)
{
    if (!dd || (bits != 8 && bits != 4)) {
        if (result)
            *result = ERR_INVALIDPARAMS;
        return nullptr;
    }
    auto p = std::make_unique<Palette>();
    p->dd = dd;
    p->bits = bits;
    Palette* made = p.get();
    // The DirectDraw owns the palette; the pointer returned stays good until release(Palette*) or
    // the release of the DirectDraw.
    dd->palettes.push_back(std::move(p));
    if (result)
        *result = OK;
    return made;
}

void release(Palette* palette)
{
    if (!palette)
        return;
    DirectDraw* dd = palette->dd;
    // Clears the link in each surface still using it. Textures already loaded go on drawing with
    // their own copy of the colours.
    for (auto& s : dd->surfaces)
        if (s->palette == palette)
            s->palette = nullptr;
    std::erase_if(dd->palettes, [&](const std::unique_ptr<Palette>& p) { return p.get() == palette; });
}

Result setentries(Palette* palette, int first, int count, const uint8_t* entries)
{
    // An 8-bit palette takes 256 entries and a 4-bit one 16; a null palette gives 0 and is turned
    // down on the next line.
    const int size = palette ? 1 << palette->bits : 0;
    if (!palette || !entries || first < 0 || count < 0 || first + count > size)
        return ERR_INVALIDPARAMS;
    for (int i = 0; i < count; i++) {
        // Entries are four bytes each, red, green, blue and one that is ignored; 10, 20, 30 (hex)
        // becomes 0x102030.
        const uint8_t* e = entries + 4 * i;
        palette->entries[first + i] = static_cast<uint32_t>(e[0]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[2];
    }
    return OK;
}

Result attachpalette(Surface* surface, Palette* palette)
{
    if (!surface)
        return ERR_INVALIDPARAMS;
    // Null detaches the palette. A texture picks the new one up at its next loadtexture or
    // palettechanged.
    surface->palette = palette;
    return OK;
}

// ---- the 3D device ------------------------------------------------------------------

Direct3D* direct3dof(DirectDraw* dd, Result* result)
{
    if (!dd) {
        if (result)
            *result = ERR_NOINTERFACE;
        return nullptr;
    }
    if (result)
        *result = OK;
    // Each call makes a new object that the caller releases; it only points at the DirectDraw and
    // does not own it.
    return new Direct3D{dd};
}

void release(Direct3D* d3d)
{
    delete d3d;
}

Result createdevice(Direct3D* d3d, DeviceType type, Surface* target, Device** device)
{
    *device = nullptr;
    if (!d3d || !target)
        return ERR_INVALIDPARAMS;
    note("CreateDevice %d", static_cast<int>(type));
    // The rasteriser draws 16-bit 565 only.
    if (hooks.failcreatedevice || !(target->caps & (CAP_3DDEVICE | CAP_BACKBUFFER)) || target->format.bits != 16 ||
        target->format.gmask != 0x7E0)
        return ERR_GENERIC;
    hooks.lastdevicetype = static_cast<int>(type);
    auto* d = new Device{d3d, type, target, nullptr, false, {}, {}};
    // States not named here start at 0, so depth test, blending and alpha test are off until the
    // caller enables them; these values decide what they do from then on.
    d->states[RS_ZFUNC] = CMP_LESSEQUAL;
    d->states[RS_TEXTUREMAPBLEND] = TBLEND_MODULATE;
    d->states[RS_SRCBLEND] = BLEND_ONEF;
    d->states[RS_DESTBLEND] = BLEND_ZEROF;
    d->states[RS_CULLMODE] = CULL_CCW;
    d->states[RS_ALPHAFUNC] = CMP_ALWAYS;
    d->states[RS_TEXTUREADDRESS] = ADDRESS_WRAP;
    *device = d;
    return OK;
}

void release(Device* device)
{
    if (device)
        note("ReleaseDevice");
    delete device;
}

Result getcaps(Device* device, DeviceDesc& hardware, DeviceDesc& software)
{
    if (!device)
        return ERR_INVALIDPARAMS;
    DeviceDesc full;
    full.colourmodel = 2;
    full.zdepths = hooks.zdepths;
    full.renderdepths = DEPTH_16;
    full.texturecaps = TEXCAP_PERSPECTIVE | TEXCAP_ALPHA;
    full.shadecaps = SHADE_COLORGOURAUD | SHADE_ALPHAFLATBLEND | SHADE_ALPHAGOURAUDBLEND;
    full.tblendcaps = TBLENDCAP_MODULATEALPHA;
    full.srcblendcaps = BLENDCAP_SRCALPHA | BLENDCAP_ONE;
    full.destblendcaps = BLENDCAP_SRCALPHA | BLENDCAP_ONE;
    // Exactly one of the two descriptions is filled in and the other left blank, which is how a
    // caller sees the kind of device. The softwareonly hook makes a hardware device report itself
    // as software.
    const bool hardwaredevice = device->type == DEVICE_HARDWARE && !hooks.softwareonly;
    hardware = hardwaredevice ? full : DeviceDesc{};
    software = hardwaredevice ? DeviceDesc{} : full;
    if (!hardwaredevice)
        software.colourmodel = 1;
    return OK;
}

Result enumtextureformats(Device* device, bool (*callback)(const SurfaceDesc&, void*), void* context)
{
    if (!device)
        return ERR_INVALIDPARAMS;
    // The order matters: bit i of hooks.textureformats offers entry i, so 0x0A offers the 8-bit
    // palette and 565 only. New entries belong at the end, with the loop bound raised.
    const PixelFormat formats[8] = {
        {PF_PALETTE4, 4, 0, 0, 0, 0},
        {PF_PALETTE8, 8, 0, 0, 0, 0},
        {PF_RGB | PF_ALPHAPIXELS, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
        {PF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0},
        {PF_RGB | PF_ALPHAPIXELS, 16, 0xF00, 0xF0, 0xF, 0xF000},
        {PF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0},
        {PF_RGB | PF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
        {PF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0},
    };
    for (int i = 0; i < 8; i++) {
        if (!(hooks.textureformats >> i & 1))
            continue;
        SurfaceDesc d{};
        d.caps = CAP_TEXTURE;
        d.format = formats[i];
        // The callback stops the list by returning false, and the call still succeeds.
        if (!callback(d, context))
            break;
    }
    return OK;
}

Result beginscene(Device* device)
{
    if (!device)
        return ERR_INVALIDPARAMS;
    note("BeginScene");
    // Scenes do not nest; a second begin fails and leaves the first one open.
    if (device->inscene)
        return ERR_GENERIC;
    device->inscene = true;
    return OK;
}

Result endscene(Device* device)
{
    if (!device)
        return ERR_INVALIDPARAMS;
    note("EndScene");
    // With the failure hook set the scene stays open, so drawing is still accepted and a later
    // endscene can close it.
    if (!device->inscene || hooks.failendscene)
        return ERR_GENERIC;
    device->inscene = false;
    return OK;
}

Result setrenderstate(Device* device, RenderState state, uint32_t value)
{
    if (!device || state >= 64)
        return ERR_INVALIDPARAMS;
    note("SetRenderState %u %u", static_cast<uint32_t>(state), value);
    // Handles run from 1 to the number of textures known to this device, and 0 selects none, so a
    // handle must come from texturehandle first.
    if (state == RS_TEXTUREHANDLE && value > device->textures.size())
        return ERR_INVALIDPARAMS;
    device->states[state] = value;
    return OK;
}

uint32_t getrenderstate(Device* device, RenderState state)
{
    return device && state < 64 ? device->states[state] : 0;
}

namespace {

raster::Blend blendof(uint32_t v)
{
    switch (v) {
    case BLEND_ZEROF: return raster::B_ZERO;
    case BLEND_SRCCOLORF: return raster::B_SRCCOLOUR;
    case BLEND_INVSRCCOLORF: return raster::B_ONEMINUSSRCCOLOUR;
    case BLEND_SRCALPHAF: return raster::B_SRCALPHA;
    case BLEND_INVSRCALPHAF: return raster::B_ONEMINUSSRCALPHA;
    default: return raster::B_ONE;
    }
}

raster::Compare compareof(uint32_t v)
{
    // The device's comparison codes run one above the rasteriser's, hence the subtraction. A value
    // outside the range, such as 0, compares as always.
    return v >= CMP_NEVER && v <= CMP_ALWAYS ? static_cast<raster::Compare>(v - 1) : raster::CMP_ALWAYS;
}

bool hasalpha(const Surface* t)
{
    return (t->format.flags & PF_ALPHAPIXELS) != 0;
}

// The rasteriser's state from the device's render states.
void buildstate(Device* d, const raster::Texture* texture, const Surface* texsurface, raster::State& s)
{
    const uint32_t* rs = d->states;
    s.clipx0 = 0;
    s.clipy0 = 0;
    s.clipx1 = d->target->width;
    s.clipy1 = d->target->height;
    // Depth needs both the state and an attached buffer; without the buffer there would be no
    // memory to test against or write to.
    const bool depth = rs[RS_ZENABLE] && d->target->zbuffer;
    s.depthmode = depth ? raster::DEPTH_Z : raster::DEPTH_OFF;
    s.depthfunc = compareof(rs[RS_ZFUNC]);
    s.depthmask = depth && rs[RS_ZWRITEENABLE];
    s.cull = rs[RS_CULLMODE] == CULL_CCW ? raster::CULL_NEGATIVE
             : rs[RS_CULLMODE] == CULL_CW ? raster::CULL_POSITIVE
                                          : raster::CULL_NONE;
    s.alphafunc = rs[RS_ALPHATESTENABLE] ? compareof(rs[RS_ALPHAFUNC]) : raster::CMP_ALWAYS;
    // Only the low eight bits of the reference value count, matching the 8-bit alpha it is
    // compared with.
    s.alpharef = static_cast<uint8_t>(rs[RS_ALPHAREF]);
    if (rs[RS_ALPHABLENDENABLE]) {
        s.srcblend = blendof(rs[RS_SRCBLEND]);
        s.dstblend = blendof(rs[RS_DESTBLEND]);
    } else {
        // One and zero make the source replace what is there, which is drawing without blending.
        s.srcblend = raster::B_ONE;
        s.dstblend = raster::B_ZERO;
    }
    s.dither = rs[RS_DITHERENABLE] != 0;
    s.fog = false;
    raster::TexUnit& u = s.units[0];
    u = raster::TexUnit{};
    u.texture = texture;
    u.bilinearmag = rs[RS_TEXTUREMAG] == FILTER_LINEAR;
    u.bilinearmin = rs[RS_TEXTUREMIN] == FILTER_LINEAR;
    u.wraps = u.wrapt = rs[RS_TEXTUREADDRESS] == ADDRESS_WRAP;
    // Only the first texture unit is used here; the second is put back to its defaults.
    s.units[1] = raster::TexUnit{};
    using raster::Combine;
    // The three ways to make a colour or an alpha: the vertex value alone, texture times vertex
    // value, or the texture value alone.
    const Combine iterated{raster::F_LOCAL, raster::K_ZERO, raster::SRC_ITERATED, raster::SRC_CONSTANT, false};
    const Combine modulate{raster::F_SCALEOTHER, raster::K_LOCAL, raster::SRC_ITERATED, raster::SRC_TEXTURE, false};
    const Combine decal{raster::F_SCALEOTHER, raster::K_ONE, raster::SRC_ITERATED, raster::SRC_TEXTURE, false};
    if (!texture) {
        s.colour = iterated;
        s.alpha = iterated;
    } else if (rs[RS_TEXTUREMAPBLEND] == TBLEND_DECAL) {
        s.colour = decal;
        s.alpha = decal;
    } else {
        s.colour = modulate;
        if (rs[RS_TEXTUREMAPBLEND] == TBLEND_MODULATEALPHA)
            s.alpha = modulate;
        else
            s.alpha = hasalpha(texsurface) ? decal : iterated;
    }
}

raster::Vertex rastervertex(const TLVertex& v)
{
    raster::Vertex r;
    r.x = v.x;
    r.y = v.y;
    // Depth 0.0 to 1.0 is spread over the 16-bit range of the depth buffer, so 1.0 becomes 65535,
    // the cleared value; anything outside is held at the nearer end.
    r.z = std::clamp(v.z, 0.0f, 1.0f) * 65535.0f;
    r.oow = v.rhw;
    r.r = static_cast<float>(v.colour >> 16 & 255);
    r.g = static_cast<float>(v.colour >> 8 & 255);
    r.b = static_cast<float>(v.colour & 255);
    r.a = static_cast<float>(v.colour >> 24);
    // Texture coordinates are multiplied by 1/w because the products, unlike u and v, change
    // linearly across the screen; the rasteriser has oow to divide them by again.
    r.s[0] = r.s[1] = v.u * v.rhw;
    r.t[0] = r.t[1] = v.v * v.rhw;
    return r;
}

// What the device draws with at this moment; false when it cannot draw.
bool prepare(Device* d, raster::Target& target, raster::State& state, raster::Texture& texture)
{
    uint8_t* bits;
    int32_t pitch;
    if (!access(d->target, bits, pitch))
        return false;
    target.colour = reinterpret_cast<uint16_t*>(bits);
    // Pitches are in bytes on the surface and in 16-bit pixels in the rasteriser's target, for
    // colour and depth alike.
    target.colourpitch = pitch / 2;
    target.width = d->target->width;
    target.height = d->target->height;
    if (Surface* z = d->target->zbuffer) {
        target.depth = reinterpret_cast<uint16_t*>(z->memory());
        target.depthpitch = z->pitch / 2;
    }
    const uint32_t handle = d->states[RS_TEXTUREHANDLE];
    // Handle 0 and handles beyond the list select no texture.
    Surface* t = handle && handle <= d->textures.size() ? d->textures[handle - 1] : nullptr;
    // A texture that was never the destination of a loadtexture has no texels yet, so the
    // primitive is drawn untextured instead of failing.
    if (t && t->loaded) {
        texture.format = t->texformat;
        texture.levels = 1;
        texture.width = t->width;
        texture.height = t->height;
        texture.texels[0] = t->texels.data();
        texture.palette = t->texpalette;
        buildstate(d, &texture, t, state);
    } else {
        buildstate(d, nullptr, nullptr, state);
    }
    return true;
}

}  // namespace

Result drawindexed(Device* device, Primitive type, const TLVertex* vertices, uint32_t count, const uint16_t* indices,
                   uint32_t indexcount, uint32_t flags)
{
    if (!device || !vertices || !indices || type != PRIM_TRIANGLELIST)
        return ERR_INVALIDPARAMS;
    note("DrawIndexedPrimitive %d %u %u %#x", static_cast<int>(type), count, indexcount, flags);
    // Drawing counts only between beginscene and endscene; clear has no such rule.
    if (!device->inscene)
        return ERR_GENERIC;
    raster::Target target;
    raster::State state;
    raster::Texture texture;
    if (!prepare(device, target, state, texture))
        return ERR_SURFACELOST;
    // Indices left over after the last whole triangle are ignored: 7 indices draw two triangles.
    for (uint32_t i = 0; i + 2 < indexcount; i += 3) {
        // Checked triangle by triangle, so those before a bad index are already drawn when the
        // call fails.
        if (indices[i] >= count || indices[i + 1] >= count || indices[i + 2] >= count)
            return ERR_INVALIDPARAMS;
        // Each triangle's line depends on the hook alone; with just the trace file open, only the
        // call itself is written.
        if (hooks.tracing)
            note("tri %g %g %g z %.9g", vertices[indices[i]].x, vertices[indices[i + 1]].x,
                 vertices[indices[i + 2]].x, vertices[indices[i]].z);
        raster::drawtriangle(target, state, rastervertex(vertices[indices[i]]), rastervertex(vertices[indices[i + 1]]),
                             rastervertex(vertices[indices[i + 2]]));
    }
    return OK;
}

Result draw(Device* device, Primitive type, const TLVertex* vertices, uint32_t count, uint32_t flags)
{
    if (!device || !vertices || (type != PRIM_LINESTRIP && type != PRIM_POINTLIST))
        return ERR_INVALIDPARAMS;
    note("DrawPrimitive %d %u %#x", static_cast<int>(type), count, flags);
    if (!device->inscene)
        return ERR_GENERIC;
    raster::Target target;
    raster::State state;
    raster::Texture texture;
    if (!prepare(device, target, state, texture))
        return ERR_SURFACELOST;
    if (type == PRIM_POINTLIST) {
        for (uint32_t i = 0; i < count; i++)
            raster::drawpoint(target, state, rastervertex(vertices[i]));
    } else {
        // A strip of n points gives n - 1 lines; written as i + 1 < count, the test also holds for
        // 0 and 1 points, where count - 1 would wrap at 0.
        for (uint32_t i = 0; i + 1 < count; i++)
            raster::drawline(target, state, rastervertex(vertices[i]), rastervertex(vertices[i + 1]));
    }
    return OK;
}

Result texturehandle(Surface* texture, Device* device, uint32_t* handle)
{
    if (!texture || !device || !handle || !(texture->caps & CAP_TEXTURE))
        return ERR_INVALIDPARAMS;
    auto& list = device->textures;
    // Asking again for the same texture returns its old handle. Entries are only ever added at the
    // end, so handles given out keep their meaning for this device.
    auto found = std::find(list.begin(), list.end(), texture);
    if (found == list.end()) {
        list.push_back(texture);
        found = list.end() - 1;
    }
    *handle = static_cast<uint32_t>(found - list.begin()) + 1;
    return OK;
}

namespace {

// The texels of a loaded texture in the rasteriser's form.
void maketexels(Surface* t)
{
    const PixelFormat& f = t->format;
    const size_t n = static_cast<size_t>(t->width) * t->height;
    const uint8_t* from = t->memory();
    if (f.flags & (PF_PALETTE4 | PF_PALETTE8)) {
        t->texformat = raster::TEX_P8;
        // Palette texels stay indices and take their colours from texpalette when drawn, which is
        // why palettechanged need not rebuild them.
        t->texels.assign(from, from + n);
        if (f.flags & PF_PALETTE4)
            for (uint8_t& b : t->texels)
                b &= 15;
    } else if (f.bits == 16 && f.gmask == 0x3E0 && !f.amask) {
        // 555 has no alpha: opaque 1555.
        t->texformat = raster::TEX_1555;
        t->texels.assign(from, from + 2 * n);
        // Pixels are stored low byte first, so bytes 1, 3, 5 and so on hold the top bit of each
        // 16-bit texel, the alpha bit in 1555.
        for (size_t i = 1; i < t->texels.size(); i += 2)
            t->texels[i] |= 0x80;
    } else {
        // The depth is tested before the green mask, which tells only the 16-bit layouts apart;
        // whatever is neither 565 nor 4444 is taken as 1555.
        t->texformat = f.bits == 24   ? raster::TEX_888
                       : f.bits == 32 ? raster::TEX_8888
                       : f.gmask == 0x7E0 ? raster::TEX_565
                       : f.gmask == 0xF0  ? raster::TEX_4444
                                          : raster::TEX_1555;
        t->texels.assign(from, from + n * bytesper(f));
    }
    // Without a palette the colours of an earlier load stay in place.
    if (t->palette)
        std::memcpy(t->texpalette, t->palette->entries, sizeof t->texpalette);
    t->loaded = true;
}

}  // namespace

Result loadtexture(Surface* dest, Surface* source)
{
    if (!dest || !source || dest == source || dest->width != source->width || dest->height != source->height ||
        dest->format.bits != source->format.bits || !dest->memory() || !source->memory())
        return ERR_INVALIDPARAMS;
    note("Load %dx%d", dest->width, dest->height);
    // Sizes and bits a pixel were found equal above, so the pixels are copied raw, without
    // conversion between layouts.
    std::memcpy(dest->memory(), source->memory(), static_cast<size_t>(dest->pitch) * dest->height);
    // Drawing reads only what is made here. Writing into a texture through lock therefore changes
    // nothing on screen until it is loaded again.
    maketexels(dest);
    return OK;
}

Result palettechanged(Surface* texture)
{
    if (!texture)
        return ERR_INVALIDPARAMS;
    if (texture->palette)
        std::memcpy(texture->texpalette, texture->palette->entries, sizeof texture->texpalette);
    return OK;
}

Viewport* createviewport(Direct3D* d3d, Result* result)
{
    if (result)
        *result = d3d ? OK : ERR_INVALIDPARAMS;
    return d3d ? new Viewport{d3d} : nullptr;
}

void release(Viewport* viewport)
{
    // The device forgets the viewport if it is the current one. The device is read here, so a
    // viewport added to one has to be released before it.
    if (viewport && viewport->device && viewport->device->viewport == viewport)
        viewport->device->viewport = nullptr;
    delete viewport;
}

Result addviewport(Device* device, Viewport* viewport)
{
    if (!device || !viewport)
        return ERR_INVALIDPARAMS;
    viewport->device = device;
    return OK;
}

Result setviewport(Viewport* viewport, int x, int y, int width, int height)
{
    if (!viewport || width <= 0 || height <= 0)
        return ERR_INVALIDPARAMS;
    viewport->x = x;
    viewport->y = y;
    viewport->width = width;
    viewport->height = height;
    return OK;
}

Result setcurrentviewport(Device* device, Viewport* viewport)
{
    // The viewport must have been added to this same device by addviewport first.
    if (!device || !viewport || viewport->device != device)
        return ERR_INVALIDPARAMS;
    device->viewport = viewport;
    return OK;
}

Material* creatematerial(Direct3D* d3d, Result* result)
{
    if (result)
        *result = d3d ? OK : ERR_INVALIDPARAMS;
    return d3d ? new Material : nullptr;
}

void release(Material* material)
{
    delete material;
}

Result setmaterial(Material* material, const float colour[4])
{
    if (!material || !colour)
        return ERR_INVALIDPARAMS;
    std::memcpy(material->colour, colour, sizeof material->colour);
    return OK;
}

Result setbackground(Viewport* viewport, Material* material)
{
    if (!viewport)
        return ERR_INVALIDPARAMS;
    // Only the pointer is kept, and clear reads the colour through it, so a later setmaterial
    // changes the background too. Null gives black.
    viewport->background = material;
    return OK;
}

Result clear(Viewport* viewport, uint32_t rectcount, const Rect* rects, uint32_t flags)
{
    if (!viewport || !viewport->device || (rectcount && !rects))
        return ERR_INVALIDPARAMS;
    Device* d = viewport->device;
    raster::Target target;
    raster::State state;
    raster::Texture texture;
    // Used here for the target's memory and size; of the state only the clip rectangle is
    // replaced, once per rectangle.
    if (!prepare(d, target, state, texture))
        return ERR_SURFACELOST;
    uint32_t colour = 0;
    if (const Material* m = viewport->background) {
        // Clamps to 0..1 and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 1.0
        // gives 255.
        auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        colour = channel(m->colour[0]) << 16 | channel(m->colour[1]) << 8 | channel(m->colour[2]);
    }
    const uint16_t far = 0xFFFF;
    // With no rectangles nothing is cleared; there is no default of the whole target.
    for (uint32_t i = 0; i < rectcount; i++) {
        const Rect& r = rects[i];
        note("Clear %#x %d %d %d %d %06x", flags, r.left, r.top, r.right, r.bottom, colour);
        // Rectangles are cut to the target here, unlike in blt, and one with nothing left is
        // skipped. On a target 640 wide, -10 to 700 becomes 0 to 640.
        state.clipx0 = std::clamp(r.left, 0, target.width);
        state.clipy0 = std::clamp(r.top, 0, target.height);
        state.clipx1 = std::clamp(r.right, 0, target.width);
        state.clipy1 = std::clamp(r.bottom, 0, target.height);
        if (state.clipx0 >= state.clipx1 || state.clipy0 >= state.clipy1)
            continue;
        // A null pointer leaves that buffer alone, so colour and depth can be cleared together or
        // separately.
        raster::clear(target, state, (flags & CLEAR_TARGET) ? &colour : nullptr,
                      (flags & CLEAR_ZBUFFER) ? &far : nullptr);
    }
    return OK;
}

TestHooks& testhooks()
{
    return hooks;
}

void resethooks()
{
    // Also drops the recorded trace text and the last device type; an open trace file and the live
    // DirectDraw are not touched.
    hooks = TestHooks{};
}

}  // namespace d3d

// The C name and default visibility let a test look the hooks up by symbol in the built library.
// The pointer refers to the one shared object, so it stays good across resethooks.
extern "C" __attribute__((visibility("default"))) d3d::TestHooks* d3d_testhooks()
{
    return &d3d::testhooks();
}
