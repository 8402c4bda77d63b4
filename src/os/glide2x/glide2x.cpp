#include "os/glide2x/glide2x.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "os/display.h"
#include "os/environment.h"
#include "os/raster/raster.h"
#include "os/window.h"

namespace {

using namespace g2;

constexpr const char* DEFAULTVERSION = "2.46";
// Coordinates at or above this carry the driver's 786432.0 snapping bias.
constexpr float BIASED = 393216.0f;
constexpr float BIAS = 786432.0f;

struct Tmu {
    std::vector<uint8_t> memory;
    uint32_t palette[256] = {};
    raster::Texture texture;
    bool sourced = false;
    int32_t aspect = ASPECT_1x1;
};

struct Glide {
    bool initialised = false;
    int boardcount = 1;
    G2Board boards[MAXBOARDS] = {{BOARD_GRAPHICS2, 4, 0x200, 0, 2, 4}};
    std::string version = DEFAULTVERSION;
    int selected = 0;

    // The open window: colour buffers as surfaces of the display stand-in,
    // the depth buffer in our own memory.
    bool open = false;
    os::DisplayDevice* device = nullptr;
    os::Surface* primary = nullptr;
    os::WindowHandle window = 0;
    os::Surface* colour[3] = {};
    uint16_t* pixels[3] = {};
    int pitch = 0;                  // pixels
    int colourbuffers = 0;
    int front = 0;
    std::vector<uint16_t> depth;
    int width = 640, height = 480;
    int renderbuffer = BUFFER_BACK;

    raster::State state;
    Tmu tmu[2];
    bool retrace = false;

    bool tracing = false;
    std::string trace;
    // A run may keep the trace in a file: VAROVM_GLIDETRACE names it.
    FILE* tracefile = nullptr;
    int tracelines = 0;
    int32_t refusedlock = -1;
};

Glide& glide = *new Glide;
// Held while the device is made or let go, and while a picture is presented
// from it on the window thread.
std::mutex& presentlock = *new std::mutex;

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...)
{
    if (!glide.tracing && !glide.tracefile)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (glide.tracing) {
        glide.trace += line;
        glide.trace += '\n';
    }
    // Only the first lines: a long run must not fill the disk.
    if (glide.tracefile && glide.tracelines < 200000) {
        std::fprintf(glide.tracefile, "%s\n", line);
        std::fflush(glide.tracefile);
        glide.tracelines++;
    }
}

// Opens the trace file once per load of the module, appending.
struct TraceFile {
    TraceFile()
    {
        if (const char* path = os::getenvironment("VAROVM_GLIDETRACE"))
            glide.tracefile = std::fopen(path, "a");
    }
    ~TraceFile()
    {
        if (glide.tracefile)
            std::fclose(glide.tracefile);
        glide.tracefile = nullptr;
    }
};
TraceFile tracefile;

std::string vertextext(const G2Vertex* v)
{
    if (!v)
        return "null";
    char text[256];
    std::snprintf(text, sizeof text, "(%.4f %.4f %.6g %.6g %.6g %.6g %.6g %.6g %.6g %.6g %.6g)", v->x, v->y, v->z, v->r,
                  v->g, v->b, v->ooz, v->a, v->oow, v->tmu[0].sow, v->tmu[0].tow);
    return text;
}

// ---- sizes of screens and textures --------------------------------------------------------

bool resolutionsize(int32_t resolution, int& width, int& height)
{
    static const int sizes[16][2] = {{320, 200}, {320, 240}, {400, 256}, {512, 384}, {640, 200},  {640, 350},
                                     {640, 400}, {640, 480}, {800, 600}, {960, 720}, {856, 480},  {512, 256},
                                     {1024, 768}, {1280, 1024}, {1600, 1200}, {400, 300}};
    if (resolution == RES_NONE) {
        width = 640;
        height = 480;
        return true;
    }
    if (resolution < 0 || resolution > 15)
        return false;
    width = sizes[resolution][0];
    height = sizes[resolution][1];
    return true;
}

bool goodlod(int32_t lod)
{
    return lod >= LOD_256 && lod <= LOD_1;
}

bool goodaspect(int32_t aspect)
{
    return aspect >= ASPECT_8x1 && aspect <= ASPECT_1x8;
}

bool texformat(int32_t format, raster::TexFormat& out)
{
    switch (format) {
    case TEXFMT_AI44: out = raster::TEX_AI44; return true;
    case TEXFMT_P8: out = raster::TEX_P8; return true;
    case TEXFMT_565: out = raster::TEX_565; return true;
    case TEXFMT_1555: out = raster::TEX_1555; return true;
    case TEXFMT_4444: out = raster::TEX_4444; return true;
    case TEXFMT_AP88: out = raster::TEX_AP88; return true;
    default: return false;
    }
}

// Width and height of a level: the longer side is 256 >> lod, the shorter
// one that divided by the aspect's ratio, never below 1.
void levelsize(int32_t lod, int32_t aspect, int& width, int& height)
{
    const int longer = 256 >> lod;
    const int shift = aspect < ASPECT_1x1 ? ASPECT_1x1 - aspect : aspect - ASPECT_1x1;
    const int shorter = std::max(1, longer >> shift);
    width = aspect <= ASPECT_1x1 ? longer : shorter;
    height = aspect <= ASPECT_1x1 ? shorter : longer;
}

// Bytes of a level in texture memory: whole texels, rounded up to 8.
uint32_t levelbytes(int32_t lod, int32_t aspect, int bytes)
{
    int w, h;
    levelsize(lod, aspect, w, h);
    return (static_cast<uint32_t>(w * h * bytes) + 7u) & ~7u;
}

int formatbytes(int32_t format)
{
    return format >= 8 ? 2 : 1;
}

// Offset of level `lod` from the texture's start, levels laid out from the largest.
uint32_t leveloffset(int32_t largelod, int32_t lod, int32_t aspect, int bytes)
{
    uint32_t offset = 0;
    for (int32_t l = largelod; l < lod; l++)
        offset += levelbytes(l, aspect, bytes);
    return offset;
}

// ---- buffers -------------------------------------------------------------------------------

int colourindex(int32_t buffer)
{
    if (glide.colourbuffers <= 0)
        return -1;
    if (buffer == BUFFER_FRONT)
        return glide.front;
    if (buffer == BUFFER_BACK)
        return (glide.front + 1) % glide.colourbuffers;
    return -1;
}

raster::Target target(int32_t buffer)
{
    raster::Target t;
    const int i = colourindex(buffer);
    if (!glide.open || i < 0)
        return t;
    t.colour = glide.pixels[i];
    t.colourpitch = glide.pitch;
    t.depth = glide.depth.empty() ? nullptr : glide.depth.data();
    t.depthpitch = glide.width;
    t.width = glide.width;
    t.height = glide.height;
    return t;
}

void presentnow(void*)
{
    std::lock_guard<std::mutex> hold(presentlock);
    if (glide.device && glide.primary)
        os::presentprimary(glide.device);
}

// Called by the display stand-in whenever our primary changes.
void presentrequest()
{
    if (glide.window)
        os::runonowner(glide.window, presentnow, nullptr);
}

void closewindow()
{
    std::lock_guard<std::mutex> hold(presentlock);
    if (glide.device)
        os::releasedisplaydevice(glide.device);
    glide.device = nullptr;
    glide.primary = nullptr;
    glide.window = 0;
    for (int i = 0; i < 3; i++) {
        glide.colour[i] = nullptr;
        glide.pixels[i] = nullptr;
    }
    glide.depth.clear();
    glide.colourbuffers = 0;
    glide.open = false;
}

// The picture of the front buffer, copied (and scaled when the sizes
// differ) into the display's primary, which presents it.
void showfront()
{
    const int i = colourindex(BUFFER_FRONT);
    if (!glide.primary || i < 0)
        return;
    os::bltsurface(glide.primary, nullptr, glide.colour[i], nullptr, 0);
}

bool openwindow(uintptr_t window, int width, int height, int colourbuffers, int auxbuffers)
{
    std::lock_guard<std::mutex> hold(presentlock);
    os::DisplayDevice* device = os::createdisplaydevice(nullptr, false);
    if (!device)
        return false;
    glide.device = device;
    for (int i = 0; i < colourbuffers; i++) {
        os::SurfaceDesc desc{};
        desc.caps = os::SURF_OFFSCREEN | os::SURF_3DDEVICE;
        desc.width = width;
        desc.height = height;
        desc.format = os::PixelFormat{16, 16, 0xF800, 0x07E0, 0x001F};
        os::Surface* surface = nullptr;
        uint8_t* bits = nullptr;
        int32_t pitch = 0;
        if (os::createsurface(device, desc, &surface) != os::DISPLAY_OK ||
            os::locksurface(surface, true, &bits, &pitch) != os::DISPLAY_OK)
            return false;
        // Offscreen memory stays where it is for the surface's life; we draw
        // into it directly and only copy it out at a swap.
        os::unlocksurface(surface);
        glide.colour[i] = surface;
        glide.pixels[i] = reinterpret_cast<uint16_t*>(bits);
        glide.pitch = pitch / 2;
    }
    // Shown in the game window when there is one.
    os::WindowHandle shown = static_cast<os::WindowHandle>(window);
    if (!shown || !os::windowexists(shown))
        shown = os::newestwindow();
    if (shown && os::setcooperativelevel(device, shown, true, false) == os::DISPLAY_OK &&
        (os::setdisplaymode(device, width, height, 16, 0) == os::DISPLAY_OK ||
         os::setdisplaymode(device, 640, 480, 16, 0) == os::DISPLAY_OK)) {
        os::SurfaceDesc desc{};
        desc.caps = os::SURF_PRIMARY;
        os::Surface* primary = nullptr;
        if (os::createsurface(device, desc, &primary) == os::DISPLAY_OK) {
            glide.primary = primary;
            glide.window = shown;
            os::setpresentrequest(device, presentrequest);
        }
    }
    glide.colourbuffers = colourbuffers;
    glide.front = 0;
    glide.width = width;
    glide.height = height;
    glide.depth.assign(auxbuffers ? static_cast<size_t>(width) * height : 0, 0xFFFF);
    glide.open = true;
    return true;
}

// ---- the rasteriser's view of a vertex ---------------------------------------------------

float unbias(float v)
{
    return v >= BIASED ? v - BIAS : v;
}

// s and t span 0..256 along the longer side of the unit's texture: the
// rasteriser's 0..1 across each side.
void texscale(int unit, float& sscale, float& tscale)
{
    const int32_t aspect = glide.tmu[unit].aspect;
    const int shift = aspect < ASPECT_1x1 ? ASPECT_1x1 - aspect : aspect - ASPECT_1x1;
    const float shorter = 256.0f / static_cast<float>(1 << shift);
    sscale = 1.0f / (aspect <= ASPECT_1x1 ? 256.0f : shorter);
    tscale = 1.0f / (aspect <= ASPECT_1x1 ? shorter : 256.0f);
}

raster::Vertex convert(const G2Vertex& v)
{
    raster::Vertex r;
    r.x = unbias(v.x);
    r.y = unbias(v.y);
    r.z = v.ooz;
    r.oow = v.oow;
    r.r = v.r;
    r.g = v.g;
    r.b = v.b;
    r.a = v.a;
    for (int i = 0; i < 2; i++) {
        float ss, ts;
        texscale(i, ss, ts);
        r.s[i] = v.tmu[i].sow * ss;
        r.t[i] = v.tmu[i].tow * ts;
    }
    return r;
}

bool candraw()
{
    return glide.open && colourindex(glide.renderbuffer) >= 0;
}

// ---- mapping of the constants ---------------------------------------------------------------

raster::Func funcof(int32_t f)
{
    switch (f) {
    case FUNC_ZERO: return raster::F_ZERO;
    case FUNC_LOCAL: return raster::F_LOCAL;
    case FUNC_LOCAL_ALPHA: return raster::F_LOCALALPHA;
    case FUNC_SCALE_OTHER: return raster::F_SCALEOTHER;
    case FUNC_SCALE_OTHER_ADD_LOCAL: return raster::F_SCALEOTHER_ADDLOCAL;
    case FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA: return raster::F_SCALEOTHER_ADDLOCALALPHA;
    case FUNC_SCALE_OTHER_MINUS_LOCAL: return raster::F_SCALEOTHER_MINUSLOCAL;
    case FUNC_BLEND: return raster::F_BLEND;
    case FUNC_BLEND_ADD_LOCAL_ALPHA: return raster::F_BLEND_ADDLOCALALPHA;
    case FUNC_BLEND_LOCAL: return raster::F_BLENDLOCAL;
    case FUNC_BLEND_LOCAL_ALPHA: return raster::F_BLENDLOCAL_ALPHA;
    default: return raster::F_ZERO;
    }
}

raster::Factor factorof(int32_t f)
{
    switch (f) {
    case FACTOR_LOCAL: return raster::K_LOCAL;
    case FACTOR_OTHER_ALPHA: return raster::K_OTHERALPHA;
    case FACTOR_LOCAL_ALPHA: return raster::K_LOCALALPHA;
    case FACTOR_TEXTURE_ALPHA: return raster::K_TEXTUREALPHA;
    case FACTOR_LOD_FRACTION: return raster::K_LODFRACTION;
    case FACTOR_ONE: return raster::K_ONE;
    case FACTOR_ONE_MINUS_LOCAL: return raster::K_ONEMINUSLOCAL;
    case FACTOR_ONE_MINUS_OTHER_ALPHA: return raster::K_ONEMINUSOTHERALPHA;
    case FACTOR_ONE_MINUS_LOCAL_ALPHA: return raster::K_ONEMINUSLOCALALPHA;
    case FACTOR_ONE_MINUS_TEXTURE_ALPHA: return raster::K_ONEMINUSTEXTUREALPHA;
    case FACTOR_ONE_MINUS_LOD_FRACTION: return raster::K_ONEMINUSLODFRACTION;
    default: return raster::K_ZERO;
    }
}

raster::Combine combineof(int32_t func, int32_t factor, int32_t local, int32_t other, int32_t invert)
{
    raster::Combine c;
    c.func = funcof(func);
    c.factor = factorof(factor);
    c.local = local == LOCAL_CONSTANT ? raster::SRC_CONSTANT : raster::SRC_ITERATED;
    c.other = other == OTHER_TEXTURE ? raster::SRC_TEXTURE
              : other == OTHER_CONSTANT ? raster::SRC_CONSTANT
                                        : raster::SRC_ITERATED;
    c.invert = invert != 0;
    return c;
}

raster::Blend blendof(int32_t f, bool source)
{
    switch (f) {
    case BLEND_SRC_ALPHA: return raster::B_SRCALPHA;
    case BLEND_OTHER_COLOUR: return source ? raster::B_DSTCOLOUR : raster::B_SRCCOLOUR;
    case BLEND_DST_ALPHA: return raster::B_DSTALPHA;
    case BLEND_ONE: return raster::B_ONE;
    case BLEND_ONE_MINUS_SRC_ALPHA: return raster::B_ONEMINUSSRCALPHA;
    case BLEND_ONE_MINUS_OTHER_COLOUR: return source ? raster::B_ONEMINUSDSTCOLOUR : raster::B_ONEMINUSSRCCOLOUR;
    case BLEND_ONE_MINUS_DST_ALPHA: return raster::B_ONEMINUSDSTALPHA;
    default: return raster::B_ZERO;
    }
}

raster::Compare compareof(int32_t f)
{
    return static_cast<raster::Compare>(std::clamp(f, 0, 7));
}

bool goodtmu(int32_t tmu)
{
    return tmu == TMU0 || tmu == TMU1;
}

Tmu& unit(int32_t tmu)
{
    Tmu& t = glide.tmu[tmu];
    if (t.memory.empty())
        t.memory.assign(TMU_MEMORY, 0);
    return t;
}

void resetstate()
{
    glide.state = raster::State{};
    glide.state.clipx1 = glide.width;
    glide.state.clipy1 = glide.height;
    glide.state.depthfunc = raster::CMP_LESS;
    for (auto& t : glide.tmu) {
        t.sourced = false;
        t.texture = raster::Texture{};
    }
    glide.renderbuffer = BUFFER_BACK;
}

}  // namespace

// ---- start-up and boards ----------------------------------------------------------------------

void g2_init()
{
    note("grGlideInit");
    glide.initialised = true;
}

int32_t g2_queryboards(G2Hardware* hardware)
{
    note("grSstQueryBoards");
    if (!hardware)
        return 0;
    hardware->boards = glide.boardcount;
    return 1;
}

int32_t g2_queryhardware(G2Hardware* hardware)
{
    note("grSstQueryHardware");
    if (!hardware || glide.boardcount <= 0)
        return 0;
    hardware->boards = glide.boardcount;
    for (int i = 0; i < MAXBOARDS; i++)
        hardware->board[i] = glide.boards[i];
    return 1;
}

void g2_shutdown()
{
    note("grGlideShutdown");
    if (glide.open)
        closewindow();
    glide.initialised = false;
}

void g2_select(int32_t board)
{
    note("grSstSelect %d", board);
    if (board >= 0 && board < glide.boardcount)
        glide.selected = board;
}

void g2_getversion(char* text)
{
    note("grGlideGetVersion");
    if (text)
        std::snprintf(text, 80, "Glide Version %s", glide.version.c_str());
}

// ---- the window ---------------------------------------------------------------------------------

int32_t g2_winopen(uintptr_t window, int32_t resolution, int32_t refresh, int32_t colourformat, int32_t origin,
                   int32_t colourbuffers, int32_t auxbuffers)
{
    note("grSstWinOpen %s %d %d %d %d %d %d", window ? "window" : "null", resolution, refresh, colourformat, origin,
         colourbuffers, auxbuffers);
    int width, height;
    if (!glide.initialised || glide.open || glide.boardcount <= 0 || !resolutionsize(resolution, width, height) ||
        colourbuffers < 1 || colourbuffers > 3 || auxbuffers < 0 || auxbuffers > 1)
        return 0;
    // The buffers must fit the board's frame-buffer memory.
    const G2Board& board = glide.boards[glide.selected];
    const uint64_t need = static_cast<uint64_t>(colourbuffers + auxbuffers) * width * height * 2;
    const uint64_t have = static_cast<uint64_t>(board.fbmemory) << 20;
    if (need > have)
        return 0;
    if (!openwindow(window, width, height, colourbuffers, auxbuffers)) {
        closewindow();
        return 0;
    }
    resetstate();
    return 1;
}

void g2_winclose()
{
    note("grSstWinClose");
    closewindow();
}

uint32_t g2_screenwidth()
{
    note("grSstScreenWidth");
    return static_cast<uint32_t>(glide.width);
}

uint32_t g2_screenheight()
{
    note("grSstScreenHeight");
    return static_cast<uint32_t>(glide.height);
}

void g2_renderbuffer(int32_t buffer)
{
    note("grRenderBuffer %d", buffer);
    if (buffer == BUFFER_FRONT || buffer == BUFFER_BACK)
        glide.renderbuffer = buffer;
}

void g2_bufferclear(uint32_t colour, uint32_t alpha, uint32_t depth)
{
    note("grBufferClear 0x%08X %u 0x%04X", colour, alpha, depth);
    if (!candraw())
        return;
    const raster::Target t = target(glide.renderbuffer);
    const uint32_t argb = (alpha & 255) << 24 | (colour & 0xFFFFFF);
    const uint16_t d = static_cast<uint16_t>(depth);
    raster::clear(t, glide.state, &argb, glide.state.depthmask ? &d : nullptr);
}

void g2_bufferswap(int32_t interval)
{
    note("grBufferSwap %d", interval);
    if (!glide.open || glide.colourbuffers < 2)
        return;
    glide.front = (glide.front + 1) % glide.colourbuffers;
    showfront();
}

int32_t g2_buffernumpending()
{
    note("grBufferNumPending");
    return 0;
}

uint32_t g2_status()
{
    note("grSstStatus");
    // Bits 12 to 27: the free entries of the command FIFO, all of them.
    return 0xFFFFu << 12;
}

int32_t g2_vretraceon()
{
    note("grSstVRetraceOn");
    glide.retrace = !glide.retrace;
    return glide.retrace ? 1 : 0;
}

void g2_idle()
{
    note("grSstIdle");
}

int32_t g2_isbusy()
{
    note("grSstIsBusy");
    return 0;
}

int32_t g2_control(uint32_t code)
{
    note("grSstControl %u", code);
    return code == CONTROL_ACTIVATE || code == CONTROL_DEACTIVATE ? 1 : 0;
}

void g2_hints(int32_t type, uint32_t mask)
{
    note("grHints %d %u", type, mask);
}

void g2_gammacorrection(float gamma)
{
    note("grGammaCorrectionValue %.6g", gamma);
}

void g2_clipwindow(uint32_t minx, uint32_t miny, uint32_t maxx, uint32_t maxy)
{
    note("grClipWindow %u %u %u %u", minx, miny, maxx, maxy);
    raster::State& s = glide.state;
    s.clipx0 = static_cast<int>(std::min<uint32_t>(minx, 65535));
    s.clipy0 = static_cast<int>(std::min<uint32_t>(miny, 65535));
    s.clipx1 = static_cast<int>(std::min<uint32_t>(maxx, 65535));
    s.clipy1 = static_cast<int>(std::min<uint32_t>(maxy, 65535));
}

// ---- render state ----------------------------------------------------------------------------

void g2_colourcombine(int32_t func, int32_t factor, int32_t local, int32_t other, int32_t invert)
{
    note("grColorCombine %d %d %d %d %d", func, factor, local, other, invert);
    glide.state.colour = combineof(func, factor, local, other, invert);
}

void g2_alphacombine(int32_t func, int32_t factor, int32_t local, int32_t other, int32_t invert)
{
    note("grAlphaCombine %d %d %d %d %d", func, factor, local, other, invert);
    glide.state.alpha = combineof(func, factor, local, other, invert);
}

void g2_alphablend(int32_t rgbsource, int32_t rgbdest, int32_t alphasource, int32_t alphadest)
{
    note("grAlphaBlendFunction %d %d %d %d", rgbsource, rgbdest, alphasource, alphadest);
    glide.state.srcblend = blendof(rgbsource, true);
    glide.state.dstblend = blendof(rgbdest, false);
}

void g2_cullmode(int32_t mode)
{
    note("grCullMode %d", mode);
    glide.state.cull = mode == CULL_NEGATIVE   ? raster::CULL_NEGATIVE
                       : mode == CULL_POSITIVE ? raster::CULL_POSITIVE
                                               : raster::CULL_NONE;
}

void g2_dithermode(int32_t mode)
{
    note("grDitherMode %d", mode);
    glide.state.dither = mode != DITHER_DISABLE;
}

void g2_chromakeymode(int32_t mode)
{
    note("grChromakeyMode %d", mode);
    glide.state.chromakey = mode == CHROMAKEY_ENABLE;
}

void g2_chromakeyvalue(uint32_t colour)
{
    note("grChromakeyValue 0x%08X", colour);
    glide.state.chromacolour = colour;
}

void g2_alphatestfunction(int32_t function)
{
    note("grAlphaTestFunction %d", function);
    glide.state.alphafunc = compareof(function);
}

void g2_alphatestreference(uint32_t value)
{
    note("grAlphaTestReferenceValue %u", value);
    glide.state.alpharef = static_cast<uint8_t>(value);
}

void g2_depthbuffermode(int32_t mode)
{
    note("grDepthBufferMode %d", mode);
    glide.state.depthmode = mode == DEPTH_ZBUFFER ? raster::DEPTH_Z : mode == DEPTH_WBUFFER ? raster::DEPTH_W
                                                                                             : raster::DEPTH_OFF;
}

void g2_depthbufferfunction(int32_t function)
{
    note("grDepthBufferFunction %d", function);
    glide.state.depthfunc = compareof(function);
}

void g2_depthmask(int32_t enable)
{
    note("grDepthMask %d", enable);
    glide.state.depthmask = enable != 0;
}

void g2_depthbiaslevel(int32_t level)
{
    note("grDepthBiasLevel %d", level);
    glide.state.depthbias = static_cast<int16_t>(level);
}

void g2_fogcolourvalue(uint32_t colour)
{
    note("grFogColorValue 0x%08X", colour);
    glide.state.fogcolour = colour;
}

void g2_fogmode(int32_t mode)
{
    note("grFogMode %d", mode);
    glide.state.fog = mode == FOG_WITH_TABLE;
}

void g2_fogtable(const uint8_t* table)
{
    if (!table) {
        note("grFogTable null");
        return;
    }
    note("grFogTable %u %u %u %u", table[0], table[47], table[48], table[63]);
    std::memcpy(glide.state.fogtable, table, 64);
}

// ---- textures ---------------------------------------------------------------------------------

uint32_t g2_texminaddress(int32_t tmu)
{
    note("grTexMinAddress %d", tmu);
    return 0;
}

uint32_t g2_texmaxaddress(int32_t tmu)
{
    note("grTexMaxAddress %d", tmu);
    // The highest address a texture may start at.
    return goodtmu(tmu) ? TMU_MEMORY - 8 : 0;
}

uint32_t g2_texcalcmemrequired(int32_t smalllod, int32_t largelod, int32_t aspect, int32_t format)
{
    note("grTexCalcMemRequired %d %d %d %d", smalllod, largelod, aspect, format);
    raster::TexFormat f;
    if (!goodlod(smalllod) || !goodlod(largelod) || smalllod < largelod || !goodaspect(aspect) || !texformat(format, f))
        return 0;
    return leveloffset(largelod, smalllod + 1, aspect, formatbytes(format));
}

namespace {

// Copies one level into texture memory; false when it would not fit.
bool putlevel(Tmu& t, uint32_t start, int32_t largelod, int32_t lod, int32_t aspect, int32_t format,
              const uint8_t* data, int firstrow, int lastrow)
{
    const int bytes = formatbytes(format);
    int w, h;
    levelsize(lod, aspect, w, h);
    firstrow = std::max(0, firstrow);
    lastrow = std::min(h - 1, lastrow);
    if (!data || firstrow > lastrow)
        return true;
    const uint64_t at = static_cast<uint64_t>(start) + leveloffset(largelod, lod, aspect, bytes) +
                        static_cast<uint64_t>(firstrow) * w * bytes;
    const uint64_t size = static_cast<uint64_t>(lastrow - firstrow + 1) * w * bytes;
    if (at + size > t.memory.size())
        return false;
    std::memcpy(t.memory.data() + at, data, size);
    return true;
}

bool levelwanted(int32_t lod, int32_t evenodd)
{
    return (evenodd & ((lod & 1) ? LEVELS_ODD : LEVELS_EVEN)) != 0;
}

}  // namespace

void g2_texdownloadmipmap(int32_t tmu, uint32_t start, int32_t evenodd, const G2TexInfo* info)
{
    if (!info) {
        note("grTexDownloadMipMap %d %u %d null", tmu, start, evenodd);
        return;
    }
    note("grTexDownloadMipMap %d %u %d (%d %d %d %d)", tmu, start, evenodd, info->smalllod, info->largelod,
         info->aspect, info->format);
    raster::TexFormat f;
    if (!goodtmu(tmu) || !goodlod(info->smalllod) || !goodlod(info->largelod) || info->smalllod < info->largelod ||
        !goodaspect(info->aspect) || !texformat(info->format, f) || !info->data)
        return;
    Tmu& t = unit(tmu);
    // The caller's pixels hold every level one after another, unpadded.
    const auto* data = static_cast<const uint8_t*>(info->data);
    const int bytes = formatbytes(info->format);
    for (int32_t lod = info->largelod; lod <= info->smalllod; lod++) {
        int w, h;
        levelsize(lod, info->aspect, w, h);
        if (levelwanted(lod, evenodd) && !putlevel(t, start, info->largelod, lod, info->aspect, info->format, data, 0, h - 1))
            return;
        data += static_cast<size_t>(w) * h * bytes;
    }
}

void g2_texdownloadlevelpartial(int32_t tmu, uint32_t start, int32_t thislod, int32_t largelod, int32_t aspect,
                                int32_t format, int32_t evenodd, const void* data, int32_t firstrow, int32_t lastrow)
{
    note("grTexDownloadMipMapLevelPartial %d %u %d %d %d %d %d %d %d", tmu, start, thislod, largelod, aspect, format,
         evenodd, firstrow, lastrow);
    raster::TexFormat f;
    if (!goodtmu(tmu) || !goodlod(thislod) || !goodlod(largelod) || thislod < largelod || !goodaspect(aspect) ||
        !texformat(format, f) || !levelwanted(thislod, evenodd))
        return;
    putlevel(unit(tmu), start, largelod, thislod, aspect, format, static_cast<const uint8_t*>(data), firstrow, lastrow);
}

void g2_texdownloadtable(int32_t tmu, int32_t type, const void* data)
{
    note("grTexDownloadTable %d %d %s", tmu, type, data ? "table" : "null");
    if (!goodtmu(tmu) || type != TEXTABLE_PALETTE || !data)
        return;
    // One palette serves both units.
    std::memcpy(unit(TMU0).palette, data, sizeof(Tmu::palette));
    std::memcpy(unit(TMU1).palette, data, sizeof(Tmu::palette));
}

void g2_texsource(int32_t tmu, uint32_t start, int32_t evenodd, const G2TexInfo* info)
{
    if (!info) {
        note("grTexSource %d %u %d null", tmu, start, evenodd);
        return;
    }
    note("grTexSource %d %u %d (%d %d %d %d)", tmu, start, evenodd, info->smalllod, info->largelod, info->aspect,
         info->format);
    raster::TexFormat f;
    if (!goodtmu(tmu) || !goodlod(info->smalllod) || !goodlod(info->largelod) || info->smalllod < info->largelod ||
        !goodaspect(info->aspect) || !texformat(info->format, f))
        return;
    const int bytes = formatbytes(info->format);
    const uint32_t size = leveloffset(info->largelod, info->smalllod + 1, info->aspect, bytes);
    if (static_cast<uint64_t>(start) + size > TMU_MEMORY)
        return;
    Tmu& t = unit(tmu);
    raster::Texture& x = t.texture;
    x = raster::Texture{};
    x.format = f;
    x.levels = info->smalllod - info->largelod + 1;
    levelsize(info->largelod, info->aspect, x.width, x.height);
    for (int32_t lod = info->largelod; lod <= info->smalllod; lod++)
        x.texels[lod - info->largelod] = t.memory.data() + start + leveloffset(info->largelod, lod, info->aspect, bytes);
    x.palette = t.palette;
    t.aspect = info->aspect;
    t.sourced = true;
    raster::TexUnit& u = glide.state.units[tmu];
    u.texture = &t.texture;
    u.levelmask = static_cast<uint8_t>(evenodd & 3);
}

void g2_texfiltermode(int32_t tmu, int32_t minfilter, int32_t magfilter)
{
    note("grTexFilterMode %d %d %d", tmu, minfilter, magfilter);
    if (!goodtmu(tmu))
        return;
    glide.state.units[tmu].bilinearmin = minfilter == FILTER_BILINEAR;
    glide.state.units[tmu].bilinearmag = magfilter == FILTER_BILINEAR;
}

void g2_texclampmode(int32_t tmu, int32_t sclamp, int32_t tclamp)
{
    note("grTexClampMode %d %d %d", tmu, sclamp, tclamp);
    if (!goodtmu(tmu))
        return;
    glide.state.units[tmu].wraps = sclamp == CLAMP_WRAP;
    glide.state.units[tmu].wrapt = tclamp == CLAMP_WRAP;
}

void g2_texmipmapmode(int32_t tmu, int32_t mode, int32_t lodblend)
{
    note("grTexMipMapMode %d %d %d", tmu, mode, lodblend);
    if (!goodtmu(tmu))
        return;
    raster::TexUnit& u = glide.state.units[tmu];
    u.mip = mode == MIPMAP_NEAREST ? raster::MIP_NEAREST
            : mode == MIPMAP_NEAREST_DITHER ? raster::MIP_NEARESTDITHER
                                            : raster::MIP_NONE;
    u.lodblend = lodblend != 0;
}

void g2_texlodbias(int32_t tmu, float bias)
{
    note("grTexLodBiasValue %d %.6g", tmu, bias);
    if (goodtmu(tmu))
        glide.state.units[tmu].lodbias = bias;
}

void g2_texcombine(int32_t tmu, int32_t rgbfunc, int32_t rgbfactor, int32_t alphafunc, int32_t alphafactor,
                   int32_t rgbinvert, int32_t alphainvert)
{
    note("grTexCombine %d %d %d %d %d %d %d", tmu, rgbfunc, rgbfactor, alphafunc, alphafactor, rgbinvert,
         alphainvert);
    if (!goodtmu(tmu))
        return;
    raster::TexUnit& u = glide.state.units[tmu];
    u.rgbfunc = funcof(rgbfunc);
    u.rgbfactor = factorof(rgbfactor);
    u.rgbinvert = rgbinvert != 0;
    u.alphafunc = funcof(alphafunc);
    u.alphafactor = factorof(alphafactor);
    u.alphainvert = alphainvert != 0;
}

// ---- drawing ----------------------------------------------------------------------------------

void g2_drawtriangle(const G2Vertex* a, const G2Vertex* b, const G2Vertex* c)
{
    if (glide.tracing)
        note("grDrawTriangle %s %s %s", vertextext(a).c_str(), vertextext(b).c_str(), vertextext(c).c_str());
    if (!a || !b || !c || !candraw())
        return;
    raster::drawtriangle(target(glide.renderbuffer), glide.state, convert(*a), convert(*b), convert(*c));
}

void g2_aadrawtriangle(const G2Vertex* a, const G2Vertex* b, const G2Vertex* c, int32_t ab, int32_t bc, int32_t ca)
{
    if (glide.tracing)
        note("grAADrawTriangle %s %s %s %d %d %d", vertextext(a).c_str(), vertextext(b).c_str(),
             vertextext(c).c_str(), ab, bc, ca);
    if (!a || !b || !c || !candraw())
        return;
    raster::drawaatriangle(target(glide.renderbuffer), glide.state, convert(*a), convert(*b), convert(*c), ab != 0,
                           bc != 0, ca != 0);
}

void g2_drawline(const G2Vertex* a, const G2Vertex* b)
{
    if (glide.tracing)
        note("grDrawLine %s %s", vertextext(a).c_str(), vertextext(b).c_str());
    if (!a || !b || !candraw())
        return;
    raster::drawline(target(glide.renderbuffer), glide.state, convert(*a), convert(*b));
}

void g2_aadrawline(const G2Vertex* a, const G2Vertex* b)
{
    if (glide.tracing)
        note("grAADrawLine %s %s", vertextext(a).c_str(), vertextext(b).c_str());
    if (!a || !b || !candraw())
        return;
    raster::drawaaline(target(glide.renderbuffer), glide.state, convert(*a), convert(*b));
}

void g2_drawpoint(const G2Vertex* a)
{
    if (glide.tracing)
        note("grDrawPoint %s", vertextext(a).c_str());
    if (!a || !candraw())
        return;
    raster::drawpoint(target(glide.renderbuffer), glide.state, convert(*a));
}

// ---- the frame buffer by the processor ----------------------------------------------------------

namespace {

// Pixels and pitch (in pixels) of a buffer, the depth buffer as 2.
uint16_t* bufferpixels(int32_t buffer, int& pitch)
{
    if (!glide.open)
        return nullptr;
    if (buffer == BUFFER_AUX) {
        pitch = glide.width;
        return glide.depth.empty() ? nullptr : glide.depth.data();
    }
    const int i = colourindex(buffer);
    if (i < 0)
        return nullptr;
    pitch = glide.pitch;
    return glide.pixels[i];
}

bool regioninside(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    return x <= static_cast<uint32_t>(glide.width) && y <= static_cast<uint32_t>(glide.height) &&
           width <= static_cast<uint32_t>(glide.width) - x && height <= static_cast<uint32_t>(glide.height) - y;
}

}  // namespace

int32_t g2_lfblock(int32_t type, int32_t buffer, int32_t writemode, int32_t origin, int32_t pixelpipeline,
                   G2LfbInfo* info)
{
    note("grLfbLock %d %d %d %d %d", type, buffer, writemode, origin, pixelpipeline);
    int pitch = 0;
    uint16_t* pixels = bufferpixels(buffer, pitch);
    if (!info || !pixels || (type != LFB_READ_ONLY && type != LFB_WRITE_ONLY) || origin != ORIGIN_UPPER_LEFT ||
        type == glide.refusedlock)
        return 0;
    info->base = pixels;
    info->stride = pitch * 2;
    info->writemode = writemode == LFBWRITE_ANY ? LFBSRC_565 : writemode;
    info->origin = origin;
    return 1;
}

int32_t g2_lfbunlock(int32_t type, int32_t buffer)
{
    note("grLfbUnlock %d %d", type, buffer);
    int pitch;
    if (!bufferpixels(buffer, pitch))
        return 0;
    // Writes into the front buffer show at once.
    if (type == LFB_WRITE_ONLY && buffer == BUFFER_FRONT)
        showfront();
    return 1;
}

int32_t g2_lfbwriteregion(int32_t buffer, uint32_t x, uint32_t y, int32_t sourceformat, uint32_t width,
                          uint32_t height, int32_t stride, const void* pixels)
{
    note("grLfbWriteRegion %d %u %u %d %u %u %d", buffer, x, y, sourceformat, width, height, stride);
    int pitch = 0;
    uint16_t* dest = bufferpixels(buffer, pitch);
    if (!dest || !pixels || sourceformat != LFBSRC_565 || !regioninside(x, y, width, height) ||
        stride < static_cast<int32_t>(width * 2))
        return 0;
    const auto* src = static_cast<const uint8_t*>(pixels);
    for (uint32_t row = 0; row < height; row++)
        std::memcpy(dest + static_cast<size_t>(y + row) * pitch + x, src + static_cast<size_t>(row) * stride, width * 2);
    if (buffer == BUFFER_FRONT)
        showfront();
    return 1;
}

int32_t g2_lfbreadregion(int32_t buffer, uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t stride,
                         void* pixels)
{
    note("grLfbReadRegion %d %u %u %u %u %u", buffer, x, y, width, height, stride);
    int pitch = 0;
    const uint16_t* source = bufferpixels(buffer, pitch);
    if (!source || !pixels || !regioninside(x, y, width, height) || stride < width * 2)
        return 0;
    auto* dst = static_cast<uint8_t*>(pixels);
    for (uint32_t row = 0; row < height; row++)
        std::memcpy(dst + static_cast<size_t>(row) * stride, source + static_cast<size_t>(y + row) * pitch + x, width * 2);
    return 1;
}

// ---- test hooks ---------------------------------------------------------------------------------

void g2test_trace(int32_t on)
{
    glide.tracing = on != 0;
}

const char* g2test_tracetext()
{
    return glide.trace.c_str();
}

void g2test_cleartrace()
{
    glide.trace.clear();
}

void g2test_setboards(int32_t count, const G2Board* board)
{
    if (!board) {
        glide.boardcount = 1;
        glide.boards[0] = G2Board{BOARD_GRAPHICS2, 4, 0x200, 0, 2, 4};
        return;
    }
    glide.boardcount = std::clamp(count, 0, MAXBOARDS);
    for (int i = 0; i < glide.boardcount; i++)
        glide.boards[i] = board[i];
}

void g2test_refuselock(int32_t type)
{
    glide.refusedlock = type;
}

void g2test_setversion(const char* text)
{
    glide.version = text ? text : DEFAULTVERSION;
}

int32_t g2test_pixel(int32_t buffer, int32_t x, int32_t y)
{
    int pitch = 0;
    const uint16_t* p = bufferpixels(buffer, pitch);
    if (!p || x < 0 || y < 0 || x >= glide.width || y >= glide.height)
        return -1;
    return p[static_cast<size_t>(y) * pitch + x];
}
