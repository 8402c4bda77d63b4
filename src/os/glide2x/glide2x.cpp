/*
 * Carries out Glide 2 calls on a software rasteriser. The setters translate the caller's codes
 * into one shared raster state, texture calls fill and select texture memory through the card, and
 * a drawing call converts its vertices and hands them over with that state and the current target.
 * g2_init has to come before g2_winopen, which puts the state back to its defaults, so render
 * state is set after the window opens. The drawing target is cached and dropped when the buffers
 * may have changed. The test hooks at the end read the trace and alter what the board reports.
 */
#include "os/glide2x/glide2x.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/display.h"
#include "os/raster/card.h"
#include "os/raster/glidecodes.h"
#include "os/raster/raster.h"

namespace {

using namespace g2;
using namespace raster::glidecodes;

constexpr const char* DEFAULTVERSION = "2.46";
// Coordinates at or above this carry the driver's 786432.0 snapping bias.
constexpr float BIASED = 393216.0f;
// A float near 786432 has steps of 1/16, so adding the bias rounds a coordinate to sixteenths of a
// pixel: 100.3 comes back from unbias as 100.3125.
constexpr float BIAS = 786432.0f;

// What one texture unit keeps between calls. After g2_texsource the render state points at the
// texture in here, so these objects must stay where they are.
struct Tmu {
    uint32_t palette[256] = {};
    raster::Texture texture;
    int32_t aspect = ASPECT_1x1;
};

// The state the calls below share. It has no lock of its own, so the calls are for one thread at a
// time.
struct Glide {
    bool initialised = false;
    int boardcount = 1;
    G2Board boards[MAXBOARDS] = {{BOARD_GRAPHICS2, 4, 0x200, 0, 2, 4}};
    std::string version = DEFAULTVERSION;
    int selected = 0;
    raster::Card card;
    int renderbuffer = BUFFER_BACK;
    raster::State state;
    Tmu tmu[2];
    bool retrace = false;
    // The lock type g2_lfblock turns down, set by a test hook.
    int32_t refusedlock = -1;
    uint32_t minaddress = 0;
    // The texture coordinates' scales and the units' aspects they were
    // worked out for: the aspects change with a texture, not a triangle.
    TexScales scales{};
    // INT32_MIN differs from the 1x1 the units start with, so the first call of texscales works
    // the scales out.
    int32_t scaledaspect[2] = {INT32_MIN, INT32_MIN};
    // The buffer drawn on, as the card gives it, while `targetknown`: it
    // changes only with the buffer chosen, a swap, and the window's opening
    // and closing, each of which lets it go (newtarget).
    raster::Target target;
    bool targetknown = false;
};

// Never deleted, so calls made while static objects are being destroyed still find it.
Glide& glide = *new Glide;
raster::Card& card = glide.card;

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
    // The codes run from the largest level to the smallest, so a larger level has a smaller code;
    // that is why callers require smalllod >= largelod.
    return lod >= LOD_256 && lod <= LOD_1;
}

bool goodaspect(int32_t aspect)
{
    return aspect >= ASPECT_8x1 && aspect <= ASPECT_1x8;
}


// The shape of levels largelod..smalllod in Glide 2's codes.
raster::TexShape shapeof(int32_t smalllod, int32_t largelod, int32_t aspect, int32_t format)
{
    raster::TexShape shape;
    // Codes step by halves from 256: largelod 2 and smalllod 5 give largelog 6, a longest side of
    // 64, and 4 levels, 64 down to 8. Callers check the codes first, as a smalllod below largelod
    // would give no levels.
    shape.largelog = 8 - largelod;
    shape.levels = smalllod - largelod + 1;
    // Zero for a square texture, positive towards 8x1 and negative towards 1x8.
    shape.aspectlog = ASPECT_1x1 - aspect;
    shape.bytes = formatbytes(format);
    return shape;
}

// ---- the rasteriser's view of a vertex ---------------------------------------------------

float unbias(float v)
{
    // The threshold is half the bias, so ordinary screen coordinates pass unchanged, and biased
    // ones slightly below zero are still recognised: 786430 gives -2.
    return v >= BIASED ? v - BIAS : v;
}

// The scales of both units' s and t; the aspect codes run from 8x1 to 1x8.
const TexScales& texscales()
{
    Glide& g = glide;
    // Both aspects are compared because the scales of the two units are worked out together;
    // drawing many triangles with the same textures costs two comparisons.
    if (g.tmu[0].aspect != g.scaledaspect[0] || g.tmu[1].aspect != g.scaledaspect[1]) {
        g.scales = unitscales([](int unit) { return ASPECT_1x1 - glide.tmu[unit].aspect; });
        g.scaledaspect[0] = g.tmu[0].aspect;
        g.scaledaspect[1] = g.tmu[1].aspect;
    }
    return g.scales;
}

// One float of the caller's vertex in a load of its own. The driver builds
// each vertex on its stack a float at a time right before the call: a load
// of two neighbours at once cannot be served from those two stores while
// they wait to be written, and stalls until they are.
inline float single(const float& v)
{
    float x = v;
#if defined(__x86_64__)
    // The empty asm makes the compiler treat x as changed in a register, so it cannot merge this
    // load with the one of the neighbouring float.
    asm("" : "+x"(x));
#endif
    return x;
}

raster::Vertex convert(const G2Vertex& v, const TexScales& k)
{
    raster::Vertex r;
    r.x = unbias(v.x);
    r.y = unbias(v.y);
    // Depth comes from ooz; the vertex's z appears only in the trace.
    r.z = v.ooz;
    r.oow = v.oow;
    r.r = v.r;
    r.g = v.g;
    r.b = v.b;
    r.a = v.a;
    for (int i = 0; i < 2; i++) {
        r.s[i] = single(v.tmu[i].sow) * k.s[i];
        r.t[i] = single(v.tmu[i].tow) * k.t[i];
    }
    return r;
}

const raster::Target& drawtarget()
{
    // Asked for at the first draw after newtarget and then reused; reading glide.target directly
    // could give a buffer that has since been swapped or closed.
    if (!glide.targetknown) {
        glide.target = card.target(glide.renderbuffer);
        glide.targetknown = true;
    }
    return glide.target;
}

// The buffers or the one drawn on changed.
void newtarget()
{
    glide.targetknown = false;
}

bool candraw()
{
    // Drawing calls ask this first and do nothing when there is no colour buffer to draw on.
    return drawtarget().colour != nullptr;
}

// ---- mapping of the constants ---------------------------------------------------------------

bool goodtmu(int32_t tmu)
{
    return tmu == TMU0 || tmu == TMU1;
}

void resetstate()
{
    glide.state = raster::State{};
    // Needs the new window's size, so g2_winopen calls this function after card.open; the clip
    // rectangle starts as the whole screen.
    glide.state.clipx1 = card.width();
    glide.state.clipy1 = card.height();
    glide.state.depthfunc = raster::CMP_LESS;
    for (auto& t : glide.tmu)
        t.texture = raster::Texture{};
    glide.renderbuffer = BUFFER_BACK;
    newtarget();
}

}  // namespace

// ---- start-up and boards ----------------------------------------------------------------------

void g2_init()
{
    card.tracetofile("VAROVM_GLIDETRACE");
    card.note("grGlideInit");
    // g2_winopen refuses until this is set; g2_shutdown clears it.
    glide.initialised = true;
}

int32_t g2_queryboards(G2Hardware* hardware)
{
    card.note("grSstQueryBoards");
    if (!hardware)
        return 0;
    // Fills in the count alone; g2_queryhardware also copies the boards.
    hardware->boards = glide.boardcount;
    return 1;
}

int32_t g2_queryhardware(G2Hardware* hardware)
{
    card.note("grSstQueryHardware");
    if (!hardware || glide.boardcount <= 0)
        return 0;
    hardware->boards = glide.boardcount;
    for (int i = 0; i < MAXBOARDS; i++)
        hardware->board[i] = glide.boards[i];
    return 1;
}

void g2_shutdown()
{
    card.note("grGlideShutdown");
    card.close();
    // The closed window's buffers must not be drawn on through the cached target.
    newtarget();
    glide.initialised = false;
}

void g2_select(int32_t board)
{
    card.note("grSstSelect %d", board);
    if (board >= 0 && board < glide.boardcount)
        glide.selected = board;
}

void g2_getversion(char* text)
{
    card.note("grGlideGetVersion");
    // The caller's buffer has to hold 80 bytes; longer text is cut to fit, closing null included.
    if (text)
        std::snprintf(text, 80, "Glide Version %s", glide.version.c_str());
}

// ---- the window ---------------------------------------------------------------------------------

int32_t g2_winopen(uintptr_t window, int32_t resolution, int32_t refresh, int32_t colourformat, int32_t origin,
                   int32_t colourbuffers, int32_t auxbuffers)
{
    card.note("grSstWinOpen %s %d %d %d %d %d %d", window ? "window" : "null", resolution, refresh, colourformat, origin,
         colourbuffers, auxbuffers);
    int width, height;
    if (!glide.initialised || card.isopen() || glide.boardcount <= 0 || !resolutionsize(resolution, width, height) ||
        colourbuffers < 1 || colourbuffers > 3 || auxbuffers < 0 || auxbuffers > 1)
        return 0;
    // The buffers must fit the board's frame-buffer memory.
    const G2Board& board = glide.boards[glide.selected];
    // Two bytes a pixel for each buffer, in 64 bits. At 1024x768 with two colour buffers and one
    // auxiliary this is 4718592 bytes, more than the 4194304 of a board with fbmemory 4, so the
    // call fails; 640x480 needs 1843200 and fits.
    const uint64_t need = static_cast<uint64_t>(colourbuffers + auxbuffers) * width * height * 2;
    const uint64_t have = static_cast<uint64_t>(board.fbmemory) << 20;
    if (need > have)
        return 0;
    const bool opened = card.open(window, width, height, colourbuffers, auxbuffers);
    // Dropped before the result is looked at, so that a failed open leaves no old target behind
    // either.
    newtarget();
    if (!opened)
        return 0;
    resetstate();
    return 1;
}

void g2_winclose()
{
    card.note("grSstWinClose");
    card.close();
    newtarget();
}

uint32_t g2_screenwidth()
{
    card.note("grSstScreenWidth");
    return static_cast<uint32_t>(card.width());
}

uint32_t g2_screenheight()
{
    card.note("grSstScreenHeight");
    return static_cast<uint32_t>(card.height());
}

void g2_renderbuffer(int32_t buffer)
{
    card.note("grRenderBuffer %d", buffer);
    if (buffer == BUFFER_FRONT || buffer == BUFFER_BACK)
        glide.renderbuffer = buffer;
    newtarget();
}

void g2_bufferclear(uint32_t colour, uint32_t alpha, uint32_t depth)
{
    card.note("grBufferClear 0x%08X %u 0x%04X", colour, alpha, depth);
    if (!candraw())
        return;
    const raster::Target& t = drawtarget();
    // The colour's top byte gives way to alpha: colour 0xFF102030 with alpha 128 clears to
    // 0x80102030.
    const uint32_t argb = (alpha & 255) << 24 | (colour & 0xFFFFFF);
    const uint16_t d = static_cast<uint16_t>(depth);
    // The depth value is passed only while the depth mask is on.
    raster::clear(t, glide.state, &argb, glide.state.depthmask ? &d : nullptr);
}

void g2_bufferswap(int32_t interval)
{
    card.note("grBufferSwap %d", interval);
    // A swap interval waits for the screen's refresh.
    if (interval > 0)
        os::waitflipslot();
    card.swap();
    newtarget();
}

int32_t g2_buffernumpending()
{
    card.note("grBufferNumPending");
    // g2_bufferswap hands the swap to the card before it returns and queues nothing here, so a
    // caller that waits for this to reach zero goes on at once.
    return 0;
}

uint32_t g2_status()
{
    card.note("grSstStatus");
    // Bits 12 to 27: the free entries of the command FIFO, all of them.
    return 0xFFFFu << 12;
}

int32_t g2_vretraceon()
{
    card.note("grSstVRetraceOn");
    // Flips on each call, so a caller's loop that waits for either state ends after two calls at
    // most.
    glide.retrace = !glide.retrace;
    return glide.retrace ? 1 : 0;
}

void g2_idle()
{
    card.note("grSstIdle");
}

int32_t g2_isbusy()
{
    card.note("grSstIsBusy");
    return 0;
}

int32_t g2_control(uint32_t code)
{
    card.note("grSstControl %u", code);
    // Both known codes are acknowledged and change nothing.
    return code == CONTROL_ACTIVATE || code == CONTROL_DEACTIVATE ? 1 : 0;
}

void g2_hints(int32_t type, uint32_t mask)
{
    // Traced only; the hints do not affect drawing.
    card.note("grHints %d %u", type, mask);
}

void g2_gammacorrection(float gamma)
{
    card.note("grGammaCorrectionValue %.6g", gamma);
}

void g2_clipwindow(uint32_t minx, uint32_t miny, uint32_t maxx, uint32_t maxy)
{
    card.note("grClipWindow %u %u %u %u", minx, miny, maxx, maxy);
    raster::glidecodes::setclip(glide.state, minx, miny, maxx, maxy);
}

// ---- render state ----------------------------------------------------------------------------

void g2_colourcombine(int32_t func, int32_t factor, int32_t local, int32_t other, int32_t invert)
{
    card.note("grColorCombine %d %d %d %d %d", func, factor, local, other, invert);
    // Takes effect at the next drawing call, which passes the whole state to the rasteriser.
    glide.state.colour = combineof(func, factor, local, other, invert);
}

void g2_alphacombine(int32_t func, int32_t factor, int32_t local, int32_t other, int32_t invert)
{
    card.note("grAlphaCombine %d %d %d %d %d", func, factor, local, other, invert);
    glide.state.alpha = combineof(func, factor, local, other, invert);
}

void g2_alphablend(int32_t rgbsource, int32_t rgbdest, int32_t alphasource, int32_t alphadest)
{
    card.note("grAlphaBlendFunction %d %d %d %d", rgbsource, rgbdest, alphasource, alphadest);
    // The flag tells blendof which side the code is for, since Glide uses one number for the
    // source colour and the destination colour factors. The two alpha factors are traced and not
    // used.
    glide.state.srcblend = blendof(rgbsource, true);
    glide.state.dstblend = blendof(rgbdest, false);
}

void g2_cullmode(int32_t mode)
{
    card.note("grCullMode %d", mode);
    raster::glidecodes::setcull(glide.state, mode);
}

void g2_dithermode(int32_t mode)
{
    card.note("grDitherMode %d", mode);
    // Any mode but disable turns dithering on; the dither patterns are not told apart.
    glide.state.dither = mode != DITHER_DISABLE;
}

void g2_chromakeymode(int32_t mode)
{
    card.note("grChromakeyMode %d", mode);
    glide.state.chromakey = mode == CHROMAKEY_ENABLE;
}

void g2_chromakeyvalue(uint32_t colour)
{
    card.note("grChromakeyValue 0x%08X", colour);
    glide.state.chromacolour = colour;
}

void g2_alphatestfunction(int32_t function)
{
    card.note("grAlphaTestFunction %d", function);
    glide.state.alphafunc = compareof(function);
}

void g2_alphatestreference(uint32_t value)
{
    card.note("grAlphaTestReferenceValue %u", value);
    // Keeps the low 8 bits, so 256 becomes 0.
    glide.state.alpharef = static_cast<uint8_t>(value);
}

void g2_depthbuffermode(int32_t mode)
{
    card.note("grDepthBufferMode %d", mode);
    raster::glidecodes::setdepthmode(glide.state, mode);
}

void g2_depthbufferfunction(int32_t function)
{
    card.note("grDepthBufferFunction %d", function);
    glide.state.depthfunc = compareof(function);
}

void g2_depthmask(int32_t enable)
{
    card.note("grDepthMask %d", enable);
    glide.state.depthmask = enable != 0;
}

void g2_depthbiaslevel(int32_t level)
{
    card.note("grDepthBiasLevel %d", level);
    // Keeps the low 16 bits as a signed number, so a level given as 65535 means -1.
    glide.state.depthbias = static_cast<int16_t>(level);
}

void g2_fogcolourvalue(uint32_t colour)
{
    card.note("grFogColorValue 0x%08X", colour);
    glide.state.fogcolour = colour;
}

void g2_fogmode(int32_t mode)
{
    card.note("grFogMode %d", mode);
    glide.state.fog = mode == FOG_WITH_TABLE;
}

void g2_fogtable(const uint8_t* table)
{
    if (!table) {
        card.note("grFogTable null");
        return;
    }
    // Samples four entries for the trace; the table must have the 64 bytes copied below.
    card.note("grFogTable %u %u %u %u", table[0], table[47], table[48], table[63]);
    std::memcpy(glide.state.fogtable, table, 64);
}

// ---- textures ---------------------------------------------------------------------------------

uint32_t g2_texminaddress(int32_t tmu)
{
    card.note("grTexMinAddress %d", tmu);
    return goodtmu(tmu) ? glide.minaddress : 0;
}

uint32_t g2_texmaxaddress(int32_t tmu)
{
    card.note("grTexMaxAddress %d", tmu);
    // The highest address a texture may start at.
    return goodtmu(tmu) ? TMU_MEMORY - 8 : 0;
}

uint32_t g2_texcalcmemrequired(int32_t smalllod, int32_t largelod, int32_t aspect, int32_t format)
{
    card.note("grTexCalcMemRequired %d %d %d %d", smalllod, largelod, aspect, format);
    raster::TexFormat f;
    // A bad combination gives 0. texformat is called here for its yes or no; the format it puts in
    // f is not used.
    if (!goodlod(smalllod) || !goodlod(largelod) || smalllod < largelod || !goodaspect(aspect) || !texformat(format, f))
        return 0;
    const raster::TexShape shape = shapeof(smalllod, largelod, aspect, format);
    // The offset of the level after the last is the size of all levels together.
    return raster::leveloffset(shape, shape.levels);
}

namespace {

bool levelwanted(int32_t lod, int32_t evenodd)
{
    // Goes by the level's own code, not its place in the texture: with largelod 3 the second level
    // has code 4 and counts as even.
    return (evenodd & ((lod & 1) ? LEVELS_ODD : LEVELS_EVEN)) != 0;
}

}  // namespace

void g2_texdownloadmipmap(int32_t tmu, uint32_t start, int32_t evenodd, const G2TexInfo* info)
{
    if (!info) {
        card.note("grTexDownloadMipMap %d %u %d null", tmu, start, evenodd);
        return;
    }
    card.note("grTexDownloadMipMap %d %u %d (%d %d %d %d)", tmu, start, evenodd, info->smalllod, info->largelod,
         info->aspect, info->format);
    raster::TexFormat f;
    if (!goodtmu(tmu) || !goodlod(info->smalllod) || !goodlod(info->largelod) || info->smalllod < info->largelod ||
        !goodaspect(info->aspect) || !texformat(info->format, f) || !info->data)
        return;
    // The caller's pixels hold every level one after another, unpadded.
    const raster::TexShape shape = shapeof(info->smalllod, info->largelod, info->aspect, info->format);
    const auto* data = static_cast<const uint8_t*>(info->data);
    for (int level = 0; level < shape.levels; level++) {
        int w, h;
        raster::levelsize(shape, level, w, h);
        // An unwanted level is not sent to the card, but data still moves past it below, because
        // the caller's pixels include it. Rows run from 0 to h - 1, both counted. A refused level
        // ends the download with the earlier ones in place.
        if (levelwanted(info->largelod + level, evenodd) && !card.putlevel(tmu, start, shape, level, data, 0, h - 1))
            return;
        // A 64 by 64 level at 2 bytes a texel moves data on by 8192.
        data += static_cast<size_t>(w) * h * shape.bytes;
    }
}

void g2_texdownloadlevelpartial(int32_t tmu, uint32_t start, int32_t thislod, int32_t largelod, int32_t aspect,
                                int32_t format, int32_t evenodd, const void* data, int32_t firstrow, int32_t lastrow)
{
    card.note("grTexDownloadMipMapLevelPartial %d %u %d %d %d %d %d %d %d", tmu, start, thislod, largelod, aspect, format,
         evenodd, firstrow, lastrow);
    raster::TexFormat f;
    // With largelod 2 and thislod 4 the shape below has 3 levels and the write goes to index 2,
    // the last. A thislod below largelod would make that index negative and is refused.
    if (!goodtmu(tmu) || !goodlod(thislod) || !goodlod(largelod) || thislod < largelod || !goodaspect(aspect) ||
        !texformat(format, f) || !levelwanted(thislod, evenodd))
        return;
    // The level's place in a texture whose largest level is largelod.
    card.putlevel(tmu, start, shapeof(thislod, largelod, aspect, format), thislod - largelod,
                  static_cast<const uint8_t*>(data), firstrow, lastrow);
}

void g2_texdownloadtable(int32_t tmu, int32_t type, const void* data)
{
    card.note("grTexDownloadTable %d %d %s", tmu, type, data ? "table" : "null");
    // Only palettes are taken; data must hold 256 entries of 32 bits, 1024 bytes.
    if (!goodtmu(tmu) || type != TEXTABLE_PALETTE || !data)
        return;
    // One palette serves both units.
    std::memcpy(glide.tmu[TMU0].palette, data, sizeof(Tmu::palette));
    std::memcpy(glide.tmu[TMU1].palette, data, sizeof(Tmu::palette));
}

void g2_texsource(int32_t tmu, uint32_t start, int32_t evenodd, const G2TexInfo* info)
{
    if (!info) {
        card.note("grTexSource %d %u %d null", tmu, start, evenodd);
        return;
    }
    card.note("grTexSource %d %u %d (%d %d %d %d)", tmu, start, evenodd, info->smalllod, info->largelod, info->aspect,
         info->format);
    raster::TexFormat f;
    if (!goodtmu(tmu) || !goodlod(info->smalllod) || !goodlod(info->largelod) || info->smalllod < info->largelod ||
        !goodaspect(info->aspect) || !texformat(info->format, f))
        return;
    Tmu& t = glide.tmu[tmu];
    // The aspect and the unit's pointer change only when the card accepts the texture. A new
    // aspect makes texscales work out new scales at the next draw.
    if (!card.texture(tmu, start, shapeof(info->smalllod, info->largelod, info->aspect, info->format), f, t.palette,
                      t.texture))
        return;
    t.aspect = info->aspect;
    raster::TexUnit& u = glide.state.units[tmu];
    u.texture = &t.texture;
    u.levelmask = static_cast<uint8_t>(evenodd & 3);
}

void g2_texfiltermode(int32_t tmu, int32_t minfilter, int32_t magfilter)
{
    card.note("grTexFilterMode %d %d %d", tmu, minfilter, magfilter);
    if (!goodtmu(tmu))
        return;
    raster::glidecodes::setfilter(glide.state.units[tmu], minfilter, magfilter);
}

void g2_texclampmode(int32_t tmu, int32_t sclamp, int32_t tclamp)
{
    card.note("grTexClampMode %d %d %d", tmu, sclamp, tclamp);
    if (!goodtmu(tmu))
        return;
    raster::glidecodes::setclamp(glide.state.units[tmu], sclamp, tclamp);
}

void g2_texmipmapmode(int32_t tmu, int32_t mode, int32_t lodblend)
{
    card.note("grTexMipMapMode %d %d %d", tmu, mode, lodblend);
    if (!goodtmu(tmu))
        return;
    raster::glidecodes::setmipmap(glide.state.units[tmu], mode, lodblend);
}

void g2_texlodbias(int32_t tmu, float bias)
{
    card.note("grTexLodBiasValue %d %.6g", tmu, bias);
    if (goodtmu(tmu))
        glide.state.units[tmu].lodbias = bias;
}

void g2_texcombine(int32_t tmu, int32_t rgbfunc, int32_t rgbfactor, int32_t alphafunc, int32_t alphafactor,
                   int32_t rgbinvert, int32_t alphainvert)
{
    card.note("grTexCombine %d %d %d %d %d %d %d", tmu, rgbfunc, rgbfactor, alphafunc, alphafactor, rgbinvert,
         alphainvert);
    if (!goodtmu(tmu))
        return;
    raster::glidecodes::settexcombine(glide.state.units[tmu], rgbfunc, rgbfactor, alphafunc, alphafactor, rgbinvert,
                                      alphainvert);
}

// ---- drawing ----------------------------------------------------------------------------------

void g2_drawtriangle(const G2Vertex* a, const G2Vertex* b, const G2Vertex* c)
{
    // The strings are built only while a trace is wanted, as formatting three vertices for each
    // triangle is slow.
    if (card.noting())
        card.note("grDrawTriangle %s %s %s", vertextext(a).c_str(), vertextext(b).c_str(), vertextext(c).c_str());
    if (!a || !b || !c || !candraw())
        return;
    const TexScales& k = texscales();
    raster::drawtriangle(drawtarget(), glide.state, convert(*a, k), convert(*b, k), convert(*c, k));
}

void g2_aadrawtriangle(const G2Vertex* a, const G2Vertex* b, const G2Vertex* c, int32_t ab, int32_t bc, int32_t ca)
{
    if (card.noting())
        card.note("grAADrawTriangle %s %s %s %d %d %d", vertextext(a).c_str(), vertextext(b).c_str(),
             vertextext(c).c_str(), ab, bc, ca);
    if (!a || !b || !c || !candraw())
        return;
    const TexScales& k = texscales();
    raster::drawaatriangle(drawtarget(), glide.state, convert(*a, k), convert(*b, k), convert(*c, k),
                           ab != 0, bc != 0, ca != 0);
}

void g2_drawline(const G2Vertex* a, const G2Vertex* b)
{
    if (card.noting())
        card.note("grDrawLine %s %s", vertextext(a).c_str(), vertextext(b).c_str());
    if (!a || !b || !candraw())
        return;
    const TexScales& k = texscales();
    raster::drawline(drawtarget(), glide.state, convert(*a, k), convert(*b, k));
}

void g2_aadrawline(const G2Vertex* a, const G2Vertex* b)
{
    if (card.noting())
        card.note("grAADrawLine %s %s", vertextext(a).c_str(), vertextext(b).c_str());
    if (!a || !b || !candraw())
        return;
    const TexScales& k = texscales();
    raster::drawaaline(drawtarget(), glide.state, convert(*a, k), convert(*b, k));
}

void g2_drawpoint(const G2Vertex* a)
{
    if (card.noting())
        card.note("grDrawPoint %s", vertextext(a).c_str());
    if (!a || !candraw())
        return;
    raster::drawpoint(drawtarget(), glide.state, convert(*a, texscales()));
}

// ---- the frame buffer by the processor ----------------------------------------------------------

int32_t g2_lfblock(int32_t type, int32_t buffer, int32_t writemode, int32_t origin, int32_t pixelpipeline,
                   G2LfbInfo* info)
{
    card.note("grLfbLock %d %d %d %d %d", type, buffer, writemode, origin, pixelpipeline);
    int pitch = 0;
    uint16_t* pixels = card.pixels(buffer, pitch);
    // Rows from the bottom up are not offered, so an origin other than upper left is refused.
    // pixelpipeline is traced and otherwise ignored.
    if (!info || !pixels || (type != LFB_READ_ONLY && type != LFB_WRITE_ONLY) || origin != ORIGIN_UPPER_LEFT ||
        type == glide.refusedlock)
        return 0;
    // base points at the pixels card.pixels gave; nothing is copied here, and unlocking writes
    // nothing back.
    info->base = pixels;
    // pitch counts 16-bit pixels and stride counts bytes: 640 becomes 1280.
    info->stride = pitch * 2;
    // A caller that accepts any layout is told 565; a named one is echoed back.
    info->writemode = writemode == LFBWRITE_ANY ? LFBSRC_565 : writemode;
    info->origin = origin;
    return 1;
}

int32_t g2_lfbunlock(int32_t type, int32_t buffer)
{
    card.note("grLfbUnlock %d %d", type, buffer);
    int pitch;
    if (!card.pixels(buffer, pitch))
        return 0;
    // Writes into the front buffer show at once.
    if (type == LFB_WRITE_ONLY && buffer == BUFFER_FRONT)
        card.showfront();
    return 1;
}

int32_t g2_lfbwriteregion(int32_t buffer, uint32_t x, uint32_t y, int32_t sourceformat, uint32_t width,
                          uint32_t height, int32_t stride, const void* pixels)
{
    card.note("grLfbWriteRegion %d %u %u %d %u %u %d", buffer, x, y, sourceformat, width, height, stride);
    // A negative stride is refused here because the cast to unsigned below would turn it into a
    // huge one.
    if (sourceformat != LFBSRC_565 || stride < 0)
        return 0;
    return card.writeregion(buffer, x, y, width, height, static_cast<uint32_t>(stride), pixels) ? 1 : 0;
}

int32_t g2_lfbreadregion(int32_t buffer, uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t stride,
                         void* pixels)
{
    card.note("grLfbReadRegion %d %u %u %u %u %u", buffer, x, y, width, height, stride);
    return card.readregion(buffer, x, y, width, height, stride, pixels) ? 1 : 0;
}

// ---- test hooks ---------------------------------------------------------------------------------

void g2test_trace(int32_t on)
{
    card.tracing = on != 0;
}

const char* g2test_tracetext()
{
    // The pointer reads the trace in place: a traced call or g2test_cleartrace may make it stale.
    return card.trace.c_str();
}

void g2test_cleartrace()
{
    card.trace.clear();
}

void g2test_setboards(int32_t count, const G2Board* board)
{
    if (!board) {
        glide.boardcount = 1;
        glide.boards[0] = G2Board{BOARD_GRAPHICS2, 4, 0x200, 0, 2, 4};
        return;
    }
    // The caller's array must hold at least the clamped count; entries beyond it keep their former
    // values and still show up in g2_queryhardware.
    glide.boardcount = std::clamp(count, 0, MAXBOARDS);
    for (int i = 0; i < glide.boardcount; i++)
        glide.boards[i] = board[i];
}

void g2test_setminaddress(uint32_t address)
{
    // Limited first, then rounded down to a multiple of 8: 13 becomes 8.
    glide.minaddress = std::min<uint32_t>(address, TMU_MEMORY - 8) & ~7u;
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
    const uint16_t* p = card.pixels(buffer, pitch);
    // Pixel values are 0 to 65535, so -1 can stand for a point outside the screen or a missing
    // buffer. pitch counts pixels, so the index below needs no scaling by 2.
    if (!p || x < 0 || y < 0 || x >= card.width() || y >= card.height())
        return -1;
    return p[static_cast<size_t>(y) * pitch + x];
}
