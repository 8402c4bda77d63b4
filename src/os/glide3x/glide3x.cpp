/*
 * Puts a set of Glide 3 calls on top of the software rasteriser. State calls turn Glide codes into
 * fields of one shared raster::State, while texture calls fill card memory and bind parts of it to
 * a unit. Draw calls turn the caller's raw vertices into raster::Vertex by the declared layout and
 * draw into the chosen colour buffer of the card. g3_init has to come before g3_winopen, which
 * resets the render state but keeps the vertex layout and the palette. Clears and draws need an
 * open window, and failures go through fail to the trace and to the caller's error callback.
 */
#include "os/glide3x/glide3x.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/display.h"
#include "os/raster/card.h"
#include "os/raster/glidecodes.h"
#include "os/raster/raster.h"

namespace {

using raster::glidecodes::blendof;
using raster::glidecodes::combineof;
using raster::glidecodes::compareof;
using raster::glidecodes::factorof;
using raster::glidecodes::formatbytes;
using raster::glidecodes::funcof;
using raster::glidecodes::texformat;

// A name that is no board the driver knows, and a version that rates 100.
constexpr const char* DEFAULTHARDWARE = "Korven Software Card";
constexpr const char* DEFAULTVERSION = "3.01.00";
// g3_getstring hands this out whole, as one list with spaces between the names.
constexpr const char* EXTENSIONS = "CHROMARANGE TEXCHROMA TEXMIRROR";
// Used only as the answer to GET_MEMORY_FB; no buffer is sized by it.
constexpr int MEGABYTES = 4;

// What g3_texsource bound to one texture unit. The unit in the render state points at this
// texture, so the record has to live as long as the state does.
struct Tmu {
    raster::Texture texture;
    // Kept apart from the texture because texscales needs it again at each draw.
    int32_t aspect = g3::ASPECT_1x1;
};

// Where a declared parameter lies in the caller's vertex; -1: switched off.
struct Layout {
    // Byte offsets, from 0 to 252 in steps of 4. Only xy starts switched on, since convert reads a
    // position from every vertex.
    int xy = 0, z = -1, q = -1, pargb = -1, st0 = -1, st1 = -1, a = -1, rgb = -1;
};

// The whole library state: a single board, a single window and a single context, shared by all
// calls.
struct Glide {
    bool initialised = false;
    std::string hardware = DEFAULTHARDWARE;
    std::string version = DEFAULTVERSION;
    // 0 lets g3_get answer normally, QUERY_ANY makes every query fail, and another value fails
    // just the query of that number.
    uint32_t failing = 0;
    G3ErrorCallback error = nullptr;
    raster::Card card;
    // 0 while no window is open; g3_winopen and g3_winclose both decide by it.
    uintptr_t context = 0;
    int renderbuffer = g3::BUFFER_BACK;
    raster::State state;
    Tmu tmu[2];
    // One palette shared by both units, handed to the card when g3_texsource binds a texture.
    uint32_t palette[256] = {};
    Layout layout;
    // Flips at each GET_VIDEO_POSITION query.
    bool position = false;
    uint32_t minaddress = 0;   // a test may move the lowest texture address up
};

// Allocated and never deleted, so no destructor runs at program exit and a call that arrives late
// still finds its state.
Glide& glide = *new Glide;
raster::Card& card = glide.card;

void fail(bool fatal, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats the message, traces it, then calls the error callback if one is set. Text beyond 255
// characters is cut. The callback gets a pointer to a local buffer, so it has to copy the text to
// keep it. A fatal error only changes the flag passed on: control returns to the caller, which
// must leave by itself.
void fail(bool fatal, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    card.note("error %d %s", fatal ? 1 : 0, text);
    if (glide.error)
        glide.error(text, fatal ? 1 : 0);
}

// Guards each use of a unit number as an index into the two-element unit arrays; a bad number is
// reported as a non-fatal error under the name of the call.
bool goodtmu(int32_t tmu, const char* call)
{
    if (tmu == g3::TMU0 || tmu == g3::TMU1)
        return true;
    fail(false, "%s: no texture unit %d", call, tmu);
    return false;
}

// Checks the codes before shapeof and the card use them. With smalllod no larger than largelod,
// testing the low end of one and the high end of the other bounds both.
bool goodshape(int32_t smalllod, int32_t largelod, int32_t aspect, int32_t format, const char* call)
{
    // Filled by texformat but not used here; only whether the format is accepted counts.
    raster::TexFormat f;
    if (smalllod >= g3::LOD_1 && largelod <= g3::LOD_256 && smalllod <= largelod && aspect >= g3::ASPECT_1x8 &&
        aspect <= g3::ASPECT_8x1 && texformat(format, f))
        return true;
    fail(false, "%s: bad texture shape %d %d %d %d", call, smalllod, largelod, aspect, format);
    return false;
}

// Expects codes that goodshape has passed. Both ends count as levels: largelod 8 with smalllod 5
// gives 8 - 5 + 1 = 4 levels.
raster::TexShape shapeof(int32_t smalllod, int32_t largelod, int32_t aspect, int32_t format)
{
    raster::TexShape shape;
    shape.largelog = largelod;
    shape.levels = largelod - smalllod + 1;
    shape.aspectlog = aspect;
    shape.bytes = formatbytes(format);
    return shape;
}

// Looks the size up by resolution code, so code 8 gives 800 by 600. On an unknown code it returns
// false and leaves width and height unset.
bool resolutionsize(int32_t resolution, int& width, int& height)
{
    static const int sizes[16][2] = {{320, 200}, {320, 240}, {400, 256}, {512, 384}, {640, 200},  {640, 350},
                                     {640, 400}, {640, 480}, {800, 600}, {960, 720}, {856, 480},  {512, 256},
                                     {1024, 768}, {1280, 1024}, {1600, 1200}, {400, 300}};
    // Handled ahead of the table, which has no entry for it: a window without a screen resolution
    // gets 640 by 480.
    if (resolution == g3::RES_NONE) {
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

// Tests the buffer that drawing would go to; without colour memory the call is reported as a fatal
// error and the caller has to skip its drawing.
bool candraw(const char* call)
{
    if (card.target(glide.renderbuffer).colour)
        return true;
    fail(true, "%s: no window is open", call);
    return false;
}

// Copies the bytes instead of casting the pointer, because the caller's vertex is an untyped block
// with no promised alignment. The offset is in bytes.
float floatat(const void* v, int offset)
{
    float f;
    std::memcpy(&f, static_cast<const uint8_t*>(v) + offset, 4);
    return f;
}

// The scales of both units' s and t; the aspect codes are log2 of width over height.
raster::glidecodes::TexScales texscales()
{
    return raster::glidecodes::unitscales([](int unit) { return static_cast<int>(glide.tmu[unit].aspect); });
}

// A caller's vertex by the declared layout, s and t multiplied by q.
raster::Vertex convert(const void* v, const raster::glidecodes::TexScales& k)
{
    // Parameters that are switched off get neutral values below: depth 0, 1/w of 1, and white at
    // full alpha.
    const Layout& l = glide.layout;
    raster::Vertex r{};
    r.x = floatat(v, l.xy);
    r.y = floatat(v, l.xy + 4);
    r.z = l.z >= 0 ? floatat(v, l.z) : 0.0f;
    r.oow = l.q >= 0 ? floatat(v, l.q) : 1.0f;
    // A packed colour wins over separate rgb and a offsets, even when those are on too. It holds
    // alpha in the top byte: 0x80FF4000 gives a 128, r 255, g 64, b 0.
    if (l.pargb >= 0) {
        uint32_t c;
        std::memcpy(&c, static_cast<const uint8_t*>(v) + l.pargb, 4);
        r.a = static_cast<float>(c >> 24);
        r.r = static_cast<float>(c >> 16 & 255);
        r.g = static_cast<float>(c >> 8 & 255);
        r.b = static_cast<float>(c & 255);
    } else {
        r.r = l.rgb >= 0 ? floatat(v, l.rgb) : 255.0f;
        r.g = l.rgb >= 0 ? floatat(v, l.rgb + 4) : 255.0f;
        r.b = l.rgb >= 0 ? floatat(v, l.rgb + 8) : 255.0f;
        r.a = l.a >= 0 ? floatat(v, l.a) : 255.0f;
    }
    for (int i = 0; i < 2; i++) {
        // A unit without coordinates of its own takes the first unit's.
        const int st = i == 1 && l.st1 >= 0 ? l.st1 : l.st0;
        // With no coordinates declared, s and t stay at the 0 that r was initialised with.
        if (st < 0)
            continue;
        // Scaled per unit even when both read the same coordinates, since the two textures can
        // differ in aspect.
        r.s[i] = floatat(v, st) * k.s[i];
        r.t[i] = floatat(v, st + 4) * k.t[i];
    }
    return r;
}

// Prints the vertex after conversion, so the trace shows what the rasteriser gets, defaults
// included, whatever layout the caller uses. Null is accepted because the draw calls trace before
// they check their pointers.
std::string vertextext(const void* v)
{
    if (!v)
        return "null";
    const raster::Vertex r = convert(v, texscales());
    char text[192];
    std::snprintf(text, sizeof text, "(%.4f %.4f %.6g %.6g %.6g %.6g %.6g %.6g)", r.x, r.y, r.z, r.oow, r.r, r.g, r.b,
                  r.a);
    return text;
}

// Has to run after card.open, because the clip rectangle is taken from the card's size. The
// textures are reset together with the state whose units point at them. Palette, vertex layout and
// texture addresses are left alone.
void resetstate()
{
    glide.state = raster::State{};
    glide.state.clipx1 = card.width();
    glide.state.clipy1 = card.height();
    for (auto& t : glide.tmu)
        t.texture = raster::Texture{};
    glide.renderbuffer = g3::BUFFER_BACK;
}

// Writes the answer's words when they fit in `bytes`: the bytes written.
uint32_t answer(int32_t* params, uint32_t bytes, std::initializer_list<int32_t> words)
{
    const uint32_t size = static_cast<uint32_t>(words.size() * 4);
    // All or nothing: an answer of four words needs 16 bytes, so with room for 12 nothing is
    // written and 0 is returned.
    if (!params || bytes < size)
        return 0;
    int i = 0;
    for (int32_t w : words)
        params[i++] = w;
    return size;
}

}  // namespace

// ---- start-up ----------------------------------------------------------------------------------

void g3_init()
{
    // Comes before the first note, so that this call's own line can reach the trace file as well.
    card.tracetofile("VAROVM_GLIDETRACE");
    card.note("grGlideInit");
    glide.initialised = true;
}

// Also closes a window the caller left open. Clearing the context lets a later g3_winopen through,
// but only after another g3_init.
void g3_shutdown()
{
    card.note("grGlideShutdown");
    card.close();
    glide.context = 0;
    glide.initialised = false;
}

// Nothing is stored, as board 0 is the only one; another number is just reported.
void g3_select(int32_t board)
{
    card.note("grSstSelect %d", board);
    if (board != 0)
        fail(false, "grSstSelect: no board %d", board);
}

void g3_errorsetcallback(G3ErrorCallback callback)
{
    card.note("grErrorSetCallback %s", callback ? "callback" : "null");
    glide.error = callback;
}

// Returns the number of bytes written. 0 means an unknown query, too small a buffer, or a failure
// asked for by g3test_failget.
uint32_t g3_get(uint32_t pname, uint32_t bytes, int32_t* params)
{
    card.note("grGet 0x%02X %u", pname, bytes);
    // The test for nonzero keeps a query numbered 0 from failing while no failure is set.
    if (glide.failing == g3::QUERY_ANY || (glide.failing && glide.failing == pname))
        return 0;
    switch (pname) {
    case g3::GET_NUM_BOARDS:
    case g3::GET_NUM_FB:
        return answer(params, bytes, {1});
    case g3::GET_MEMORY_FB:
        return answer(params, bytes, {MEGABYTES});
    case g3::GET_MEMORY_UMA:
        return answer(params, bytes, {0});
    case g3::GET_VIEWPORT:
        return answer(params, bytes, {0, 0, card.width(), card.height()});
    case g3::GET_FOG_TABLE_ENTRIES:
        return answer(params, bytes, {64});
    case g3::GET_PENDING_BUFFERSWAPS:
    case g3::GET_IS_BUSY:
        return answer(params, bytes, {0});
    case g3::GET_VIDEO_POSITION:
        // Alternates 1, 0, 1 and so on, so a caller that waits for the position to change gets out
        // of its loop on the next query.
        glide.position = !glide.position;
        return answer(params, bytes, {glide.position ? 1 : 0});
    case g3::GET_FIFO_FULLNESS:
        // The free share and the free entries: all of it.
        return answer(params, bytes, {0xFFFF, 0xFFFF});
    default:
        return 0;
    }
}

// The hardware and version pointers lead into strings of the shared state, so they hold only until
// a test hook replaces that string. An unknown name gives null.
const char* g3_getstring(uint32_t pname)
{
    card.note("grGetString 0x%02X", pname);
    switch (pname) {
    case g3::STRING_HARDWARE: return glide.hardware.c_str();
    case g3::STRING_VERSION: return glide.version.c_str();
    case g3::STRING_EXTENSION: return EXTENSIONS;
    default: return nullptr;
    }
}

// Meant to be called twice: with a null output it only counts the bytes needed, then with a buffer
// of that size it fills in the same entries in the same order. If all four fields of match are
// QUERY_ANY, that is 16 * 2 * 2 = 64 entries.
int32_t g3_queryresolutions(const G3Resolution* match, G3Resolution* output)
{
    card.note("grQueryResolutions %s", output ? "list" : "size");
    if (!match)
        return 0;
    auto fits = [](uint32_t wanted, uint32_t value) { return wanted == g3::QUERY_ANY || wanted == value; };
    int32_t bytes = 0;
    for (uint32_t res = 0; res < 16; res++)
        for (uint32_t colour = 2; colour <= 3; colour++)
            for (uint32_t aux = 0; aux <= 1; aux++) {
                // Refresh is listed only as 0, so asking for another specific rate matches
                // nothing.
                if (!fits(match->resolution, res) || !fits(match->refresh, 0) ||
                    !fits(match->colourbuffers, colour) || !fits(match->auxbuffers, aux))
                    continue;
                if (output)
                    *output++ = G3Resolution{res, 0, colour, aux};
                bytes += static_cast<int32_t>(sizeof(G3Resolution));
            }
    return bytes;
}

// ---- the window ---------------------------------------------------------------------------------

uintptr_t g3_winopen(uintptr_t window, int32_t resolution, int32_t refresh, int32_t colourformat, int32_t origin,
                     int32_t colourbuffers, int32_t auxbuffers)
{
    card.note("grSstWinOpen %s %d %d %d %d %d %d", window ? "window" : "null", resolution, refresh, colourformat,
              origin, colourbuffers, auxbuffers);
    int width, height;
    if (!glide.initialised) {
        fail(true, "grSstWinOpen: the library is not initialised");
        return 0;
    }
    // Refuses a second window while one is open. The buffer limits are the same 2 to 3 and 0 to 1
    // that g3_queryresolutions lists. These refusals return 0 without calling the error callback.
    if (glide.context || !resolutionsize(resolution, width, height) || colourbuffers < 2 || colourbuffers > 3 ||
        auxbuffers < 0 || auxbuffers > 1)
        return 0;
    if (!card.open(window, width, height, colourbuffers, auxbuffers))
        return 0;
    resetstate();
    // Any value but 0 names the one context.
    glide.context = reinterpret_cast<uintptr_t>(&glide);
    return glide.context;
}

int32_t g3_winclose(uintptr_t context)
{
    card.note("grSstWinClose %s", context ? "context" : "null");
    // The null test is needed because the stored context is 0 while no window is open, and a 0
    // from the caller would match it.
    if (!context || context != glide.context)
        return 0;
    card.close();
    glide.context = 0;
    return 1;
}

void g3_coordinatespace(int32_t space)
{
    card.note("grCoordinateSpace %d", space);
    if (space != g3::WINDOW_COORDS)
        fail(false, "grCoordinateSpace: only window coordinates");
}

// Stores one offset of the layout that convert reads, in effect from the next vertex on. The
// offset is checked first, even when the parameter is being switched off.
void g3_vertexlayout(uint32_t param, int32_t offset, uint32_t mode)
{
    card.note("grVertexLayout %u %d %u", param, offset, mode);
    if (offset < 0 || offset > 252 || offset % 4) {
        fail(false, "grVertexLayout: bad offset %d", offset);
        return;
    }
    const int at = mode == g3::PARAM_ENABLE ? offset : -1;
    Layout& l = glide.layout;
    switch (param) {
    // The position can't be switched off; disabling it puts it back at offset 0.
    case g3::PARAM_XY: l.xy = mode == g3::PARAM_ENABLE ? offset : 0; break;
    case g3::PARAM_Z: l.z = at; break;
    case g3::PARAM_Q: l.q = at; break;
    case g3::PARAM_PARGB: l.pargb = at; break;
    case g3::PARAM_ST0: l.st0 = at; break;
    case g3::PARAM_ST1: l.st1 = at; break;
    case g3::PARAM_A: l.a = at; break;
    case g3::PARAM_RGB: l.rgb = at; break;
    case g3::PARAM_W: case g3::PARAM_FOG_EXT: case g3::PARAM_ST2: case g3::PARAM_Q0: case g3::PARAM_Q1:
    case g3::PARAM_Q2:
        // These parameters may be disabled without complaint, but enabling one is reported and
        // stores nothing.
        if (mode == g3::PARAM_ENABLE)
            fail(false, "grVertexLayout: parameter %u is not drawn", param);
        break;
    default:
        fail(false, "grVertexLayout: no parameter %u", param);
    }
}

// An unknown buffer is reported and the earlier choice stays in force.
void g3_renderbuffer(int32_t buffer)
{
    card.note("grRenderBuffer %d", buffer);
    if (buffer == g3::BUFFER_FRONT || buffer == g3::BUFFER_BACK)
        glide.renderbuffer = buffer;
    else
        fail(false, "grRenderBuffer: no buffer %d", buffer);
}

void g3_bufferclear(uint32_t colour, uint32_t alpha, uint32_t depth)
{
    card.note("grBufferClear 0x%08X %u 0x%04X", colour, alpha, depth);
    if (!candraw("grBufferClear"))
        return;
    // The top byte of colour is dropped in favour of alpha: alpha 0x80 with colour 0x12FF0000
    // gives 0x80FF0000.
    const uint32_t argb = (alpha & 255) << 24 | (colour & 0xFFFFFF);
    const uint16_t d = static_cast<uint16_t>(depth);
    // The depth value is handed over only while depth writes are on, so g3_depthmask governs
    // clears as well as draws.
    raster::clear(card.target(glide.renderbuffer), glide.state, &argb, glide.state.depthmask ? &d : nullptr);
}

// Any interval above 0 waits once, however large it is, and the wait comes before the swap.
void g3_bufferswap(uint32_t interval)
{
    card.note("grBufferSwap %u", interval);
    // A swap interval waits for the screen's refresh.
    if (interval > 0)
        os::waitflipslot();
    card.swap();
}

void g3_finish()
{
    card.note("grFinish");
}

void g3_clipwindow(uint32_t minx, uint32_t miny, uint32_t maxx, uint32_t maxy)
{
    card.note("grClipWindow %u %u %u %u", minx, miny, maxx, maxy);
    raster::glidecodes::setclip(glide.state, minx, miny, maxx, maxy);
}

// Leaves a trace line and changes no state, as does g3_disable.
void g3_enable(uint32_t mode)
{
    card.note("grEnable %u", mode);
}

void g3_disable(uint32_t mode)
{
    card.note("grDisable %u", mode);
}

void g3_gammargb(float red, float green, float blue)
{
    card.note("guGammaCorrectionRGB %.6g %.6g %.6g", red, green, blue);
}

// ---- render state ---------------------------------------------------------------------------------

void g3_colourcombine(int32_t func, int32_t factor, int32_t local, int32_t other, int32_t invert)
{
    card.note("grColorCombine %d %d %d %d %d", func, factor, local, other, invert);
    glide.state.colour = combineof(func, factor, local, other, invert);
}

void g3_alphacombine(int32_t func, int32_t factor, int32_t local, int32_t other, int32_t invert)
{
    card.note("grAlphaCombine %d %d %d %d %d", func, factor, local, other, invert);
    glide.state.alpha = combineof(func, factor, local, other, invert);
}

void g3_alphablend(int32_t rgbsource, int32_t rgbdest, int32_t alphasource, int32_t alphadest)
{
    card.note("grAlphaBlendFunction %d %d %d %d", rgbsource, rgbdest, alphasource, alphadest);
    // The flag tells blendof which side the factor is for, because one code means the destination
    // colour as a source factor and the source colour as a destination factor.
    glide.state.srcblend = blendof(rgbsource, true);
    glide.state.dstblend = blendof(rgbdest, false);
}

void g3_cullmode(int32_t mode)
{
    card.note("grCullMode %d", mode);
    raster::glidecodes::setcull(glide.state, mode);
}

void g3_dithermode(int32_t mode)
{
    card.note("grDitherMode %d", mode);
    // Any mode but DISABLE turns dithering on; the matrix size makes no difference here.
    glide.state.dither = mode != g3::DITHER_DISABLE;
}

void g3_chromakeymode(int32_t mode)
{
    card.note("grChromakeyMode %d", mode);
    glide.state.chromakey = mode == g3::CHROMAKEY_ENABLE;
}

void g3_chromakeyvalue(uint32_t colour)
{
    card.note("grChromakeyValue 0x%08X", colour);
    glide.state.chromacolour = colour;
}

void g3_alphatestfunction(int32_t function)
{
    card.note("grAlphaTestFunction %d", function);
    glide.state.alphafunc = compareof(function);
}

void g3_alphatestreference(uint32_t value)
{
    card.note("grAlphaTestReferenceValue %u", value);
    // Keeps the low 8 bits, so 255 is the largest reference and 256 becomes 0.
    glide.state.alpharef = static_cast<uint8_t>(value);
}

void g3_depthbuffermode(int32_t mode)
{
    card.note("grDepthBufferMode %d", mode);
    raster::glidecodes::setdepthmode(glide.state, mode);
}

void g3_depthbufferfunction(int32_t function)
{
    card.note("grDepthBufferFunction %d", function);
    glide.state.depthfunc = compareof(function);
}

void g3_depthmask(int32_t enable)
{
    card.note("grDepthMask %d", enable);
    // Read by g3_bufferclear too, to decide whether depth is cleared.
    glide.state.depthmask = enable != 0;
}

void g3_depthbiaslevel(int32_t level)
{
    card.note("grDepthBiasLevel %d", level);
    glide.state.depthbias = static_cast<int16_t>(level);
}

void g3_fogcolourvalue(uint32_t colour)
{
    card.note("grFogColorValue 0x%08X", colour);
    glide.state.fogcolour = colour;
}

// The table is read at 1/q, which in window coordinates is the vertex's w.
void g3_fogmode(int32_t mode)
{
    card.note("grFogMode %d", mode);
    // Any other mode turns fog off.
    glide.state.fog = mode == g3::FOG_WITH_TABLE_ON_Q;
}

void g3_fogtable(const uint8_t* table)
{
    // Checked before the trace line, which already reads entries of the table.
    if (!table) {
        card.note("grFogTable null");
        fail(false, "grFogTable: no table");
        return;
    }
    card.note("grFogTable %u %u %u %u", table[0], table[47], table[48], table[63]);
    // Copies 64 entries, the number GET_FOG_TABLE_ENTRIES reports, so the caller's table may go
    // away afterwards.
    std::memcpy(glide.state.fogtable, table, 64);
}

// ---- textures -----------------------------------------------------------------------------------

uint32_t g3_texminaddress(int32_t tmu)
{
    card.note("grTexMinAddress %d", tmu);
    return goodtmu(tmu, "grTexMinAddress") ? glide.minaddress : 0;
}

uint32_t g3_texmaxaddress(int32_t tmu)
{
    card.note("grTexMaxAddress %d", tmu);
    // The same limit caps the lowest address in g3test_setminaddress, so the minimum never passes
    // the maximum.
    return goodtmu(tmu, "grTexMaxAddress") ? raster::UNIT_MEMORY - 8 : 0;
}

uint32_t g3_texcalcmemrequired(int32_t smalllod, int32_t largelod, int32_t aspect, int32_t format)
{
    card.note("grTexCalcMemRequired %d %d %d %d", smalllod, largelod, aspect, format);
    if (!goodshape(smalllod, largelod, aspect, format, "grTexCalcMemRequired"))
        return 0;
    const raster::TexShape shape = shapeof(smalllod, largelod, aspect, format);
    // Levels count from 0, so the offset at index shape.levels is the one just past the last
    // level: the room the whole texture takes.
    return raster::leveloffset(shape, shape.levels);
}

namespace {
// Picks levels by the parity of their code: code 7 is odd and passes only when evenodd holds the
// LEVELS_ODD bit.
bool levelwanted(int32_t lod, int32_t evenodd)
{
    return (evenodd & ((lod & 1) ? g3::LEVELS_ODD : g3::LEVELS_EVEN)) != 0;
}
}  // namespace

// Copies the wanted levels, largest first, into the unit's memory. If one doesn't fit, the call
// stops there and the levels already written stay.
void g3_texdownloadmipmap(int32_t tmu, uint32_t start, int32_t evenodd, const G3TexInfo* info)
{
    card.note("grTexDownloadMipMap %d %u %d", tmu, start, evenodd);
    if (!info || !info->data || !goodtmu(tmu, "grTexDownloadMipMap") ||
        !goodshape(info->smalllod, info->largelod, info->aspect, info->format, "grTexDownloadMipMap"))
        return;
    const raster::TexShape shape = shapeof(info->smalllod, info->largelod, info->aspect, info->format);
    const auto* data = static_cast<const uint8_t*>(info->data);
    for (int level = 0; level < shape.levels; level++) {
        int w, h;
        raster::levelsize(shape, level, w, h);
        if (levelwanted(info->largelod - level, evenodd) && !card.putlevel(tmu, start, shape, level, data, 0, h - 1)) {
            fail(false, "grTexDownloadMipMap: past the end of texture memory");
            return;
        }
        // Moves on for skipped levels too, since the caller's data hold every level whatever
        // evenodd says. A level of 256 by 256 at 2 bytes a pixel is 131072 bytes.
        data += static_cast<size_t>(w) * h * shape.bytes;
    }
}

int32_t g3_texdownloadlevelpartial(int32_t tmu, uint32_t start, int32_t thislod, int32_t largelod, int32_t aspect,
                                   int32_t format, int32_t evenodd, const void* data, int32_t firstrow,
                                   int32_t lastrow)
{
    card.note("grTexDownloadMipMapLevelPartial %d %u %d %d %d %d %d %d %d", tmu, start, thislod, largelod, aspect,
              format, evenodd, firstrow, lastrow);
    if (!goodtmu(tmu, "grTexDownloadMipMapLevelPartial") ||
        !goodshape(thislod, largelod, aspect, format, "grTexDownloadMipMapLevelPartial"))
        return 0;
    // A level the mask leaves out counts as success, with nothing written.
    if (!levelwanted(thislod, evenodd))
        return 1;
    // The level's place in a texture whose largest level is largelod.
    if (!card.putlevel(tmu, start, shapeof(thislod, largelod, aspect, format), largelod - thislod,
                       static_cast<const uint8_t*>(data), firstrow, lastrow)) {
        fail(false, "grTexDownloadMipMapLevelPartial: past the end of texture memory");
        return 0;
    }
    return 1;
}

void g3_texdownloadtable(int32_t type, const void* data)
{
    card.note("grTexDownloadTable %d %s", type, data ? "table" : "null");
    if (type != g3::TEXTABLE_PALETTE || !data) {
        fail(false, "grTexDownloadTable: table type %d", type);
        return;
    }
    // Always takes the full 256 entries of 4 bytes, so data has to hold 1024 bytes.
    std::memcpy(glide.palette, data, sizeof glide.palette);
}

// Binds a texture that lies in the unit's memory already; info gives only its shape here and its
// data pointer is not read.
void g3_texsource(int32_t tmu, uint32_t start, int32_t evenodd, const G3TexInfo* info)
{
    card.note("grTexSource %d %u %d", tmu, start, evenodd);
    raster::TexFormat f;
    if (!info || !goodtmu(tmu, "grTexSource") ||
        !goodshape(info->smalllod, info->largelod, info->aspect, info->format, "grTexSource") ||
        !texformat(info->format, f))
        return;
    Tmu& t = glide.tmu[tmu];
    if (!card.texture(tmu, start, shapeof(info->smalllod, info->largelod, info->aspect, info->format), f,
                      glide.palette, t.texture)) {
        fail(false, "grTexSource: past the end of texture memory");
        return;
    }
    // Set only after the card has accepted the texture, so the aspect, the unit's pointer and its
    // level mask stay as they were when the call fails.
    t.aspect = info->aspect;
    raster::TexUnit& u = glide.state.units[tmu];
    u.texture = &t.texture;
    u.levelmask = static_cast<uint8_t>(evenodd & 3);
}

void g3_texfiltermode(int32_t tmu, int32_t minfilter, int32_t magfilter)
{
    card.note("grTexFilterMode %d %d %d", tmu, minfilter, magfilter);
    if (!goodtmu(tmu, "grTexFilterMode"))
        return;
    raster::glidecodes::setfilter(glide.state.units[tmu], minfilter, magfilter);
}

void g3_texclampmode(int32_t tmu, int32_t sclamp, int32_t tclamp)
{
    card.note("grTexClampMode %d %d %d", tmu, sclamp, tclamp);
    if (!goodtmu(tmu, "grTexClampMode"))
        return;
    raster::glidecodes::setclamp(glide.state.units[tmu], sclamp, tclamp);
}

void g3_texmipmapmode(int32_t tmu, int32_t mode, int32_t lodblend)
{
    card.note("grTexMipMapMode %d %d %d", tmu, mode, lodblend);
    if (!goodtmu(tmu, "grTexMipMapMode"))
        return;
    raster::glidecodes::setmipmap(glide.state.units[tmu], mode, lodblend);
}

void g3_texlodbias(int32_t tmu, float bias)
{
    card.note("grTexLodBiasValue %d %.6g", tmu, bias);
    if (goodtmu(tmu, "grTexLodBiasValue"))
        glide.state.units[tmu].lodbias = bias;
}

void g3_texcombine(int32_t tmu, int32_t rgbfunc, int32_t rgbfactor, int32_t alphafunc, int32_t alphafactor,
                   int32_t rgbinvert, int32_t alphainvert)
{
    card.note("grTexCombine %d %d %d %d %d %d %d", tmu, rgbfunc, rgbfactor, alphafunc, alphafactor, rgbinvert,
              alphainvert);
    if (!goodtmu(tmu, "grTexCombine"))
        return;
    raster::glidecodes::settexcombine(glide.state.units[tmu], rgbfunc, rgbfactor, alphafunc, alphafactor, rgbinvert,
                                      alphainvert);
}

// ---- drawing --------------------------------------------------------------------------------------

void g3_drawtriangle(const void* a, const void* b, const void* c)
{
    // Checked first so that the vertices are not converted and formatted for a trace nobody keeps.
    if (card.noting())
        card.note("grDrawTriangle %s %s %s", vertextext(a).c_str(), vertextext(b).c_str(), vertextext(c).c_str());
    // A null vertex drops the triangle silently, while a missing window is reported as fatal.
    if (!a || !b || !c || !candraw("grDrawTriangle"))
        return;
    const raster::glidecodes::TexScales k = texscales();
    raster::drawtriangle(card.target(glide.renderbuffer), glide.state, convert(a, k), convert(b, k), convert(c, k));
}

void g3_aadrawtriangle(const void* a, const void* b, const void* c, int32_t ab, int32_t bc, int32_t ca)
{
    if (card.noting())
        card.note("grAADrawTriangle %s %s %s %d %d %d", vertextext(a).c_str(), vertextext(b).c_str(),
                  vertextext(c).c_str(), ab, bc, ca);
    if (!a || !b || !c || !candraw("grAADrawTriangle"))
        return;
    const raster::glidecodes::TexScales k = texscales();
    // The flags go on as booleans, so any nonzero value counts as set.
    raster::drawaatriangle(card.target(glide.renderbuffer), glide.state, convert(a, k), convert(b, k), convert(c, k),
                           ab != 0, bc != 0, ca != 0);
}

void g3_drawline(const void* a, const void* b)
{
    if (card.noting())
        card.note("grDrawLine %s %s", vertextext(a).c_str(), vertextext(b).c_str());
    if (!a || !b || !candraw("grDrawLine"))
        return;
    const raster::glidecodes::TexScales k = texscales();
    raster::drawline(card.target(glide.renderbuffer), glide.state, convert(a, k), convert(b, k));
}

void g3_drawpoint(const void* a)
{
    if (card.noting())
        card.note("grDrawPoint %s", vertextext(a).c_str());
    if (!a || !candraw("grDrawPoint"))
        return;
    raster::drawpoint(card.target(glide.renderbuffer), glide.state, convert(a, texscales()));
}

// ---- the frame buffer by the processor ----------------------------------------------------------

int32_t g3_lfblock(int32_t type, int32_t buffer, int32_t writemode, int32_t origin, int32_t pixelpipeline,
                   G3LfbInfo* info)
{
    card.note("grLfbLock %d %d %d %d %d", type, buffer, writemode, origin, pixelpipeline);
    int pitch = 0;
    uint16_t* pixels = card.pixels(buffer, pitch);
    if (!info || !pixels || (type != g3::LFB_READ_ONLY && type != g3::LFB_WRITE_ONLY) ||
        origin != g3::ORIGIN_UPPER_LEFT)
        return 0;
    info->base = pixels;
    // The pitch counts 16-bit pixels and the caller wants bytes: a pitch of 640 becomes 1280.
    info->stride = pitch * 2;
    info->writemode = writemode == g3::LFBWRITE_ANY ? g3::LFBSRC_565 : writemode;
    info->origin = origin;
    return 1;
}

int32_t g3_lfbunlock(int32_t type, int32_t buffer)
{
    card.note("grLfbUnlock %d %d", type, buffer);
    int pitch;
    if (!card.pixels(buffer, pitch))
        return 0;
    // Writes to the front buffer have no swap after them to bring them to the window, so they are
    // shown here; the back buffer waits for g3_bufferswap.
    if (type == g3::LFB_WRITE_ONLY && buffer == g3::BUFFER_FRONT)
        card.showfront();
    return 1;
}

int32_t g3_lfbwriteregion(int32_t buffer, uint32_t x, uint32_t y, int32_t sourceformat, uint32_t width,
                          uint32_t height, int32_t pixelpipeline, int32_t stride, const void* pixels)
{
    card.note("grLfbWriteRegion %d %u %u %d %u %u %d %d", buffer, x, y, sourceformat, width, height, pixelpipeline,
              stride);
    // A negative stride has to be refused before the cast below, which would turn -2 into
    // 4294967294.
    if (sourceformat != g3::LFBSRC_565 || stride < 0)
        return 0;
    return card.writeregion(buffer, x, y, width, height, static_cast<uint32_t>(stride), pixels) ? 1 : 0;
}

int32_t g3_lfbreadregion(int32_t buffer, uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t stride,
                         void* pixels)
{
    card.note("grLfbReadRegion %d %u %u %u %u %u", buffer, x, y, width, height, stride);
    return card.readregion(buffer, x, y, width, height, stride, pixels) ? 1 : 0;
}

// ---- test hooks ---------------------------------------------------------------------------------

void g3test_trace(int32_t on)
{
    card.tracing = on != 0;
}

const char* g3test_tracetext()
{
    // The pointer is good only until the trace next grows or is cleared.
    return card.trace.c_str();
}

void g3test_cleartrace()
{
    card.trace.clear();
}

void g3test_sethardware(const char* name)
{
    glide.hardware = name ? name : DEFAULTHARDWARE;
}

void g3test_setversion(const char* text)
{
    glide.version = text ? text : DEFAULTVERSION;
}

void g3test_setminaddress(uint32_t address)
{
    // Capped first, then rounded down to a multiple of 8, so 13 becomes 8.
    glide.minaddress = std::min<uint32_t>(address, raster::UNIT_MEMORY - 8) & ~7u;
}

// Stays in force until it is set again; 0 ends it.
void g3test_failget(uint32_t pname)
{
    glide.failing = pname;
}

// Returns the raw 16-bit value, 0 to 65535, which -1 can't be mistaken for.
int32_t g3test_pixel(int32_t buffer, int32_t x, int32_t y)
{
    int pitch = 0;
    const uint16_t* p = card.pixels(buffer, pitch);
    if (!p || x < 0 || y < 0 || x >= card.width() || y >= card.height())
        return -1;
    // Rows are stepped by the pitch, which need not equal the width.
    return p[static_cast<size_t>(y) * pitch + x];
}
