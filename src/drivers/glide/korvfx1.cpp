// korvfx1: the rendering driver over the Glide 2 library ("glide2x.dll"),
// bound at run time by name. It measures the board into its about record,
// opens display modes on the game's window thread, manages the first
// texture unit's memory with a bump allocator, turns state keys into Glide
// calls, and converts each vertex into Glide's form on the stack.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drivers/glide/glidecommon.h"
#include "drivers/glide/glidedraw.h"
#include "drivers/windowrequest.h"
#include "lib/korven/korven.h"
#include "os/display.h"
#include "os/dylib.h"
#include "os/environment.h"
#include "os/glide2x/glide2x.h"
#include "os/window.h"

// C linkage keeps the exported names unmangled and default visibility keeps them in the dynamic
// symbol table, so a host can look them up by name.
#define KORVEN_API extern "C" __attribute__((visibility("default")))

using namespace glidecommon;

// These are declared ahead because code above their definitions calls some of them: openmode uses
// KORVEN_setstate and KORVEN_treset, handle uses KORVEN_settexture, and restoreatexit uses
// KORVEN_restore.
KORVEN_API const DriverAbout* KORVEN_about();
KORVEN_API int32_t KORVEN_restore();
KORVEN_API int32_t KORVEN_setvideomode(int32_t mode, int32_t colourbuffers, int32_t auxbuffers);
KORVEN_API int32_t KORVEN_setstate(int32_t key, intptr_t value);
KORVEN_API int32_t KORVEN_settexture(TextureHandle texture);
KORVEN_API int32_t KORVEN_treset();
KORVEN_API int32_t KORVEN_selectdisplay(int32_t board);
KORVEN_API void KORVEN_drawtri(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c);
KORVEN_API void KORVEN_drawquad(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c,
                                const DriverVertex* d);
KORVEN_API void KORVEN_drawline(const DriverVertex* a, const DriverVertex* b);
KORVEN_API void KORVEN_drawpoint(const DriverVertex* v);

namespace {

// ---- the Glide functions, bound by name ---------------------------------------------------

struct GlideEntryTable {
    // Each member takes its type from the matching g2_ declaration. Its place must equal the place
    // of its name in GLIDENAMES, because bind fills this struct as if it were an array of
    // pointers.
    decltype(&g2_init) grGlideInit;
    decltype(&g2_queryhardware) grSstQueryHardware;
    decltype(&g2_queryboards) grSstQueryBoards;
    decltype(&g2_shutdown) grGlideShutdown;
    decltype(&g2_select) grSstSelect;
    decltype(&g2_winclose) grSstWinClose;
    decltype(&g2_winopen) grSstWinOpen;
    decltype(&g2_chromakeyvalue) grChromakeyValue;
    decltype(&g2_alphatestreference) grAlphaTestReferenceValue;
    decltype(&g2_texdownloadtable) grTexDownloadTable;
    decltype(&g2_renderbuffer) grRenderBuffer;
    decltype(&g2_bufferclear) grBufferClear;
    decltype(&g2_bufferswap) grBufferSwap;
    decltype(&g2_status) grSstStatus;
    decltype(&g2_vretraceon) grSstVRetraceOn;
    decltype(&g2_idle) grSstIdle;
    decltype(&g2_isbusy) grSstIsBusy;
    decltype(&g2_clipwindow) grClipWindow;
    decltype(&g2_colourcombine) grColorCombine;
    decltype(&g2_alphacombine) grAlphaCombine;
    decltype(&g2_alphablend) grAlphaBlendFunction;
    decltype(&g2_cullmode) grCullMode;
    decltype(&g2_texfiltermode) grTexFilterMode;
    decltype(&g2_dithermode) grDitherMode;
    decltype(&g2_chromakeymode) grChromakeyMode;
    decltype(&g2_alphatestfunction) grAlphaTestFunction;
    decltype(&g2_depthbuffermode) grDepthBufferMode;
    decltype(&g2_depthbufferfunction) grDepthBufferFunction;
    decltype(&g2_depthmask) grDepthMask;
    decltype(&g2_fogcolourvalue) grFogColorValue;
    decltype(&g2_fogmode) grFogMode;
    decltype(&g2_fogtable) grFogTable;
    decltype(&g2_lfblock) grLfbLock;
    decltype(&g2_lfbunlock) grLfbUnlock;
    decltype(&g2_lfbwriteregion) grLfbWriteRegion;
    decltype(&g2_lfbreadregion) grLfbReadRegion;
    decltype(&g2_drawtriangle) grDrawTriangle;
    decltype(&g2_drawline) grDrawLine;
    decltype(&g2_drawpoint) grDrawPoint;
    decltype(&g2_gammacorrection) grGammaCorrectionValue;
    decltype(&g2_depthbiaslevel) grDepthBiasLevel;
    decltype(&g2_texmipmapmode) grTexMipMapMode;
    decltype(&g2_texcombine) grTexCombine;
    decltype(&g2_texcalcmemrequired) grTexCalcMemRequired;
    decltype(&g2_texdownloadmipmap) grTexDownloadMipMap;
    decltype(&g2_texminaddress) grTexMinAddress;
    decltype(&g2_texmaxaddress) grTexMaxAddress;
    decltype(&g2_texsource) grTexSource;
    decltype(&g2_texclampmode) grTexClampMode;
    decltype(&g2_getversion) grGlideGetVersion;
    decltype(&g2_aadrawtriangle) grAADrawTriangle;
    decltype(&g2_aadrawline) grAADrawLine;
    decltype(&g2_hints) grHints;
    decltype(&g2_texlodbias) grTexLodBiasValue;
    decltype(&g2_screenwidth) grSstScreenWidth;
    decltype(&g2_screenheight) grSstScreenHeight;
    decltype(&g2_buffernumpending) grBufferNumPending;
    decltype(&g2_control) grSstControl;
    decltype(&g2_texdownloadlevelpartial) grTexDownloadMipMapLevelPartial;
};
// A new function needs a member, a name at the same place in GLIDENAMES and a higher count here.
// The assertion notices a wrong member count or padding, but not two entries in the wrong order.
constexpr int GLIDE_ENTRIES = 59;
static_assert(sizeof(GlideEntryTable) == GLIDE_ENTRIES * sizeof(void*));

// These are stdcall-decorated names, where the number after the @ is the size of the arguments in
// bytes: _grSstWinOpen@28 takes seven 32-bit values.
const char* const GLIDENAMES[GLIDE_ENTRIES] = {
    "_grGlideInit@0",          "_grSstQueryHardware@4",     "_grSstQueryBoards@4",
    "_grGlideShutdown@0",      "_grSstSelect@4",            "_grSstWinClose@0",
    "_grSstWinOpen@28",        "_grChromakeyValue@4",       "_grAlphaTestReferenceValue@4",
    "_grTexDownloadTable@12",  "_grRenderBuffer@4",         "_grBufferClear@12",
    "_grBufferSwap@4",         "_grSstStatus@0",            "_grSstVRetraceOn@0",
    "_grSstIdle@0",            "_grSstIsBusy@0",            "_grClipWindow@16",
    "_grColorCombine@20",      "_grAlphaCombine@20",        "_grAlphaBlendFunction@16",
    "_grCullMode@4",           "_grTexFilterMode@12",       "_grDitherMode@4",
    "_grChromakeyMode@4",      "_grAlphaTestFunction@4",    "_grDepthBufferMode@4",
    "_grDepthBufferFunction@4", "_grDepthMask@4",           "_grFogColorValue@4",
    "_grFogMode@4",            "_grFogTable@4",             "_grLfbLock@24",
    "_grLfbUnlock@8",          "_grLfbWriteRegion@32",      "_grLfbReadRegion@28",
    "_grDrawTriangle@12",      "_grDrawLine@8",             "_grDrawPoint@4",
    "_grGammaCorrectionValue@4", "_grDepthBiasLevel@4",     "_grTexMipMapMode@12",
    "_grTexCombine@28",        "_grTexCalcMemRequired@16",  "_grTexDownloadMipMap@16",
    "_grTexMinAddress@4",      "_grTexMaxAddress@4",        "_grTexSource@16",
    "_grTexClampMode@12",      "_grGlideGetVersion@4",      "_grAADrawTriangle@24",
    "_grAADrawLine@8",         "_grHints@8",                "_grTexLodBiasValue@8",
    "_grSstScreenWidth@0",     "_grSstScreenHeight@0",      "_grBufferNumPending@0",
    "_grSstControl@4",         "_grTexDownloadMipMapLevelPartial@40",
};

// ---- records --------------------------------------------------------------------------------

struct AboutRecord {
    // KORVEN_about hands out the address of this member, so the record has to live as long as the
    // driver does.
    DriverAbout about;
    uint32_t reserved[20];     // the tail of the 208-byte record
};

// One per TextureHandle; starts with Glide's texture information.
struct GlideTextureRecord {
    // The address of this goes to Glide for downloads and for selecting the texture. Its data
    // pointer is the caller's from the last KORVEN_tupdate; the record never owns pixels.
    G2TexInfo info;
    // The address in texture memory that placetexture chose.
    uint32_t start;
    int32_t evenodd;
    // Links the records so that KORVEN_treset can free them together, which is the way a record is
    // given back.
    GlideTextureRecord* next;
};

// One row for each mode number, with the resolution code that grSstWinOpen expects.
struct ModeRow {
    uint32_t width, height;
    int32_t resolution;
    // With 0 here, measure lists the mode as having no colour buffers.
    uint32_t usable;
};
// Modes count from 1. Row 0 is a blank, so a mode number indexes the table directly, and sizes may
// occur twice: 1024 by 768 is both mode 3 and mode 13.
constexpr int MODES = 19;
const ModeRow MODEROWS[MODES + 1] = {
    {0, 0, 0, 0},
    {640, 480, g2::RES_640x480, 1},    {800, 600, g2::RES_800x600, 1},     {1024, 768, g2::RES_1024x768, 1},
    {1280, 1024, g2::RES_1280x1024, 0}, {1600, 1200, g2::RES_1600x1200, 0}, {512, 384, g2::RES_512x384, 1},
    {640, 200, g2::RES_640x200, 0},    {640, 350, g2::RES_640x350, 0},     {640, 400, g2::RES_640x400, 1},
    {960, 720, g2::RES_960x720, 1},    {856, 480, g2::RES_856x480, 1},     {512, 256, g2::RES_512x256, 0},
    {1024, 768, g2::RES_1024x768, 1},  {1280, 1024, g2::RES_1280x1024, 0}, {1600, 1200, g2::RES_1600x1200, 0},
    {400, 300, g2::RES_400x300, 0},    {320, 200, g2::RES_320x200, 0},     {320, 240, g2::RES_320x240, 0},
    {400, 256, g2::RES_400x256, 0},
};

// Texture types 1..11 (Glide formats 2, 3, 4, 7, 8, 9) and the end mark.
const uint32_t TEXTURETYPES[13] = {0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0xFFFFFFFFu};
// Entries 1 to 4 go with the count of 4 in the about record, and 0xFFFFFFFF closes the list as it
// does in TEXTURETYPES.
const uint32_t CLUTTYPES[6] = {0, 0, 0, 0, 5, 0xFFFFFFFFu};
const char BUILDSTAMP[] = "korvfx1 of the varovm project";

using TriFunc = void (*)(const G2Vertex*, const G2Vertex*, const G2Vertex*);
using LineFunc = void (*)(const G2Vertex*, const G2Vertex*);

// KORVEN_init sets the first flag and openmode the second. KORVEN_restore clears both, which lets
// KORVEN_init run again.
enum : uint32_t { FLAG_INITIALISED = 1, FLAG_MODEOPEN = 2 };

// The state table's six key ranges.
struct Range {
    // Both ends belong to the range.
    int32_t first, last;
};
// The ranges are packed one after another into the state table: 71 + 11 + 4 * 16 = 146 slots,
// which STATESLOTS must match.
const Range RANGES[6] = {{0, 70}, {100, 110}, {200, 215}, {300, 315}, {400, 415}, {700, 715}};
constexpr int STATESLOTS = 146;

// The driver's whole state sits in one object because the exported functions get no context
// argument.
struct Driver {
    uint32_t flags = 0;
    os::Library* library = nullptr;
    GlideEntryTable gl{};
    G2Hardware hardware{};
    // Set by KORVEN_init and used as the upper bound in KORVEN_selectdisplay.
    int32_t boards = 0;
    // Worked out by measure. When set, a windowed mode is first opened without a resolution, the
    // screen size comes from the mode table, and the DirectDraw and pass-through keys are refused.
    bool rush = false;
    // measure recomputes this from the board, a state key may change it, and makedirectdraw obeys
    // it.
    bool usedirectdraw = false;
    os::DisplayDevice* directdraw = nullptr;

    HostHooks host;
    uint32_t version = 107;
    // The distance between mesh vertices, read by GlideDraw through Fx1::stride.
    uint32_t vertexstride = 32;
    int32_t textureresets = 0, displaymode = 0, shamelessplug = 0, modesets = 0;

    // Carries a mode change to the window's handler and the result back to the waiting caller.
    WindowRequest moderequest;
    // The bounds for clipping in KORVEN_readrect and KORVEN_writerect, and the size reported by
    // KORVEN_lockwindow.
    int32_t screenwidth = 640, screenheight = 480;
    AboutRecord record{};
    // Makes KORVEN_about and KORVEN_init write the constant fields once between them.
    bool aboutfilled = false;

    // Textures.
    uint32_t nextaddress = 0;
    GlideTextureRecord* textures = nullptr;
    int texturedcombine = -1;          // -1 unknown, 0 untextured, 1 textured

    // Render state.
    uint32_t background = 0;
    // Remembered because switching the depth test off overwrites the board's compare function;
    // switching it on again puts this one back.
    int32_t depthcompare = g2::CMP_LEQUAL;
    uint32_t depthclear = 0xFFFF;
    // The fog mode and the blend pair below are kept because the second trilinear pass changes
    // both on the board and must restore them.
    int32_t fogmode = 0;
    int32_t blendsource = g2::BLEND_SRC_ALPHA, blenddest = g2::BLEND_ONE_MINUS_SRC_ALPHA;
    bool antialias = false, trilinear = false;
    // Where shading takes its colour from, flat or interpolated; issuecombine passes it to both
    // combine units.
    int32_t shadelocal = g2::LOCAL_ITERATED;
    int32_t swapinterval = 1;
    // The buffer being drawn to, which the frame buffer locks and copies use as well.
    int32_t renderbuffer = 0;
    // The last accepted value of each key, as KORVEN_getstate returns it.
    int32_t statetable[STATESLOTS] = {};

    // The drawing slots and the base functions the two-pass wrapper draws with.
    TriFunc trislot = nullptr, quadslot = nullptr;
    LineFunc lineslot = nullptr;
    // The antialiasing choice alone, without the trilinear wrapper.
    TriFunc tribase = nullptr, quadbase = nullptr;
    LineFunc linebase = nullptr;
};

Driver drv;
// Kept apart from the flags that KORVEN_restore clears: an atexit handler cannot be taken back, so
// it must be registered once however often the driver is started.
bool exitregistered;

// Turns a sparse key into a dense table index. Key 205 skips the 71 and 11 slots of the first two
// ranges and lands in slot 71 + 11 + 5 = 87.
int stateslot(int32_t key)
{
    int base = 0;
    for (const Range& r : RANGES) {
        if (key >= r.first && key <= r.last)
            return base + key - r.first;
        base += r.last - r.first + 1;
    }
    // Keys between or beyond the ranges have no slot, and callers must test for this before
    // indexing.
    return -1;
}

void report(int32_t key, intptr_t value)
{
    drv.host.report(key, value);
}

// Texture and lock records come from here and must go back through freerecord, so that both ends
// use the host's services.
void* allocrecord(uint32_t bytes)
{
    return drv.host.allocate(bytes);
}

void freerecord(void* block)
{
    drv.host.free(block);
}

// The message output the driver stands in for when the host sets none; this
// driver never writes through it.
void defaultmessage(int32_t, const char* text)
{
    if (text)
        std::fputs(text, stdout);
}

// ---- drawing slots ---------------------------------------------------------------------------

void basetri(const G2Vertex* a, const G2Vertex* b, const G2Vertex* c)
{
    gcall(drv.gl.grDrawTriangle, a, b, c);
}

// The three ones ask for smoothing on the edges a-b, b-c and c-a.
void aatri(const G2Vertex* a, const G2Vertex* b, const G2Vertex* c)
{
    gcall(drv.gl.grAADrawTriangle, a, b, c, 1, 1, 1);
}

// The quad's diagonal (c back to a) is shared with its other half: left hard.
void aaquad(const G2Vertex* a, const G2Vertex* b, const G2Vertex* c)
{
    gcall(drv.gl.grAADrawTriangle, a, b, c, 1, 1, 0);
}

void baseline(const G2Vertex* a, const G2Vertex* b)
{
    gcall(drv.gl.grDrawLine, a, b);
}

void aaline(const G2Vertex* a, const G2Vertex* b)
{
    gcall(drv.gl.grAADrawLine, a, b);
}

// Trilinear filtering in two passes: the first level weighted by the
// level-of-detail fraction, then the other added on top without fog.
template <class Draw>
void twopass(Draw draw)
{
    Driver& d = drv;
    // The first pass runs with the current blend and fog settings, so it covers the background as
    // a single-pass primitive would.
    gcall(d.gl.grTexCombine, g2::TMU0, g2::FUNC_BLEND_LOCAL, g2::FACTOR_LOD_FRACTION, g2::FUNC_LOCAL, g2::FACTOR_ZERO,
          0, 0);
    draw();
    // With a destination factor of ONE the second pass adds to the first instead of covering it.
    gcall(d.gl.grAlphaBlendFunction, d.blendsource, g2::BLEND_ONE, g2::BLEND_ONE, g2::BLEND_ZERO);
    // This combine stays set afterwards. The next call replaces it, and leaving trilinear mode
    // puts the plain one back in handle.
    gcall(d.gl.grTexCombine, g2::TMU0, g2::FUNC_BLEND_LOCAL, g2::FACTOR_ONE_MINUS_LOD_FRACTION, g2::FUNC_LOCAL,
          g2::FACTOR_ZERO, 0, 0);
    // Fog was already blended in by the first pass; a second helping would add the fog colour
    // twice.
    gcall(d.gl.grFogMode, g2::FOG_DISABLE);
    draw();
    // The board has to match the remembered fog and blend state again, because later single-pass
    // drawing relies on it.
    gcall(d.gl.grFogMode, d.fogmode);
    gcall(d.gl.grAlphaBlendFunction, d.blendsource, d.blenddest, g2::BLEND_ONE, g2::BLEND_ZERO);
}

void twopasstri(const G2Vertex* a, const G2Vertex* b, const G2Vertex* c)
{
    // Both passes draw through the base function, so antialiasing works together with trilinear
    // filtering.
    twopass([&] { drv.tribase(a, b, c); });
}

void twopassquad(const G2Vertex* a, const G2Vertex* b, const G2Vertex* c)
{
    twopass([&] { drv.quadbase(a, b, c); });
}

void twopassline(const G2Vertex* a, const G2Vertex* b)
{
    twopass([&] { drv.linebase(a, b); });
}

// Combines two independent switches: antialiasing picks the base functions and trilinear filtering
// wraps them. It must run after either flag changes, or the slots keep drawing the old way.
// Without antialiasing, quads can use the plain triangle function, as their diagonal needs no
// special care.
void chooseslots()
{
    Driver& d = drv;
    d.tribase = d.antialias ? aatri : basetri;
    d.quadbase = d.antialias ? aaquad : basetri;
    d.linebase = d.antialias ? aaline : baseline;
    d.trislot = d.trilinear ? twopasstri : d.tribase;
    d.quadslot = d.trilinear ? twopassquad : d.quadbase;
    d.lineslot = d.trilinear ? twopassline : d.linebase;
}

// ---- binding ---------------------------------------------------------------------------------

bool bind()
{
    // A library already bound counts as success. Bindings are not counted, so a single unbind
    // releases it.
    if (drv.library)
        return true;
    if (!drv.host.message)
        drv.host.message = defaultmessage;
    os::Library* library = os::loadlibrary("glide2x.dll");
    if (!library)
        return false;
    drv.library = library;
    void** entries = reinterpret_cast<void**>(&drv.gl);
    // The table is filled by position. A name that is not found has to leave a null entry, which
    // is what gcall and the explicit tests look for.
    for (int i = 0; i < GLIDE_ENTRIES; i++)
        entries[i] = os::bindsymbol(library, GLIDENAMES[i]);
    // Until this first runs the slots are null and GlideDraw draws nothing.
    chooseslots();
    return true;
}

void unbind()
{
    if (drv.library)
        os::freelibrary(drv.library);
    drv.library = nullptr;
    // With the table cleared, gcall skips the functions, so drawing slots still set from before do
    // nothing once the library is gone.
    drv.gl = GlideEntryTable{};
}

// ---- the board -------------------------------------------------------------------------------

void measure()
{
    // Fills the part of the about record that depends on the board, using board 0. The hardware
    // record must be filled and the library bound, since the texture memory limits are asked for
    // here.
    Driver& d = drv;
    DriverAbout& a = d.record.about;
    const G2Board& board = d.hardware.board[0];
    uint32_t subtype = static_cast<uint32_t>(board.type);
    d.rush = board.type == g2::BOARD_SHARED2D;
    d.usedirectdraw = false;
    // The chip revision refines the subtype for this board type. A 1 in bits 8 to 11 gives subtype
    // 2 and a 1 in bits 12 to 15 gives 3; the later test wins, so 0x1100 ends as 3 with rush set.
    if (board.type == g2::BOARD_GRAPHICS) {
        d.usedirectdraw = true;
        if ((board.fbirev & 0xF00) == 0x100)
            subtype = 2;
        if ((board.fbirev & 0xF000) == 0x1000) {
            subtype = 3;
            d.usedirectdraw = false;
            d.rush = true;
        }
        // Revision 0 with at least 6 MB also becomes subtype 3, but rush is left alone here.
        if (board.fbirev == 0 && board.fbmemory >= 6) {
            subtype = 3;
            d.usedirectdraw = false;
        }
    }
    a.subtype = subtype;
    uint64_t memory = static_cast<uint64_t>(board.fbmemory) * 1048576u;
    // Two linked boards share the picture, so their frame memory counts double; the flag is
    // ignored on a rush board.
    const bool sli = !d.rush && board.sli;
    if (sli)
        memory *= 2;
    // Static because the about record keeps a pointer to the rows after this returns. Each call
    // rewrites them, and row 0 stays blank so that mode numbers index directly.
    static DriverDisplayMode rows[MODES + 1];
    for (int i = 1; i <= MODES; i++) {
        const ModeRow& m = MODEROWS[i];
        DriverDisplayMode& r = rows[i];
        r = DriverDisplayMode{};
        r.width = m.width;
        r.height = m.height;
        r.bpp = 16;
        r.format = DRIVERFORMAT_565;
        r.usable = m.usable;
        // Counts the 16-bit buffers that fit: 4 MB at 640 by 480 gives 4194304 / 614400 = 6, and 2
        // MB at 800 by 600 gives 2097152 / 960000 = 2.
        uint64_t colour = memory / (2u * m.width * m.height);
        // The 960-pixel mode needs linked boards, and subtype 1 gets no mode wider than 800.
        if ((m.width == 960 && !sli) || (m.width > 800 && subtype == 1))
            colour = 0;
        uint64_t withaux = 0;
        if (m.usable && colour > 0) {
            // One buffer is set aside for the auxiliary buffer before the cap of 3 applies: 6
            // buffers become 3 with or without it, while 2 become 2 without and 1 with.
            withaux = colour - 1;
            colour = colour > 3 ? 3 : colour;
            withaux = withaux > 3 ? 3 : withaux;
            // Subtype 0 offers at most two colour buffers beside an auxiliary one.
            if (subtype == 0 && withaux > 2)
                withaux = 2;
        } else {
            colour = 0;
        }
        r.colourbuffers = static_cast<uint32_t>(colour);
        r.colourbuffersaux = static_cast<uint32_t>(withaux);
    }
    a.displaymodes = rows;
    // The texture memory between the lowest and the highest address, once.
    const int64_t low = gcall(d.gl.grTexMinAddress, g2::TMU0);
    const int64_t high = gcall(d.gl.grTexMaxAddress, g2::TMU0);
    int64_t size = high - low;
    // Rounds up to a multiple of 16, so a span of 2097144 bytes is given as 2097152. If the
    // library lacks both address functions the size is 0.
    if (size > 0)
        size = (size + 15) & ~int64_t{15};
    a.textureramsize = static_cast<uint32_t>(size);
    a.textureramtype = 1;
}

// Writes the fields that are the same for any board. measure adds the board's own values, and
// overrideabout has the last word in KORVEN_about.
void fillabout()
{
    DriverAbout& a = drv.record.about;
    a.signature = 0x33444658;
    a.size = 208;
    a.version = drv.version;
    // Going by the bit names in overrideabout, this sets texturesquare, the two power-of-2 bits,
    // globalclut and trilinear2pass.
    a.caps = 0xCE;
    a.texturewidthmin = 1;
    a.texturewidthmax = 256;
    a.texturewidthmultiple = 1;
    a.textureheightmin = 1;
    a.textureheightmax = 256;
    a.textureheightmultiple = 1;
    a.clipalign = 1;
    a.numtexturetypes = 11;
    a.texturetypes = TEXTURETYPES;
    a.numcluttypes = 4;
    a.cluttypes = CLUTTYPES;
    a.numdisplaymodes = MODES;
    a.numstages = 0;
    a.reserved = 0;
    std::snprintf(a.name, sizeof a.name, "%s", "3Dfx Voodoo");
    a.buildstamp = BUILDSTAMP;
    a.dxversion = 5;
}

// Lets environment variables replace single fields. It has to run after measure, which would
// otherwise write over the subtype and the texture memory size.
void overrideabout()
{
    DriverAbout& a = drv.record.about;
    // Pairs a variable's name with the field it replaces, so a further override needs just one
    // more row.
    struct Field {
        const char* name;
        uint32_t* field;
    };
    const Field fields[] = {
        {"signature", &a.signature},
        {"version", &a.version},
        {"texturewidthmin", &a.texturewidthmin},
        {"texturewidthmax", &a.texturewidthmax},
        {"texturewidthmultiple", &a.texturewidthmultiple},
        {"textureheightmin", &a.textureheightmin},
        {"textureheightmax", &a.textureheightmax},
        {"textureheightmultiple", &a.textureheightmultiple},
        {"clipalign", &a.clipalign},
        {"numstages", &a.numstages},
        {"subtype", &a.subtype},
        {"textureramsize", &a.textureramsize},
        {"textureramtype", &a.textureramtype},
        {"dxversion", &a.dxversion},
    };
    int32_t v;
    for (const Field& f : fields)
        if (envinteger("VOODOO", f.name, v))
            *f.field = static_cast<uint32_t>(v);
    // A name's place in this list is its bit number in caps.
    const char* const bits[8] = {"linewidth", "texturesquare", "texturewidthpowerof2", "textureheightpowerof2",
                                 "software",  "windowed",      "globalclut",           "trilinear2pass"};
    // Each bit is cleared and then set from the lowest bit of the number, so 1 turns it on while 0
    // and 2 both turn it off.
    for (int i = 0; i < 8; i++)
        if (envinteger("VOODOO", bits[i], v))
            a.caps = (a.caps & ~(1u << i)) | ((static_cast<uint32_t>(v) & 1u) << i);
}

// ---- mode open -------------------------------------------------------------------------------

void releasedirectdraw()
{
    if (drv.directdraw)
        os::releasedisplaydevice(drv.directdraw);
    drv.directdraw = nullptr;
}

// An existing device is kept. One that refuses the cooperative level is released at once, so
// drv.directdraw is either null or ready for use.
void makedirectdraw()
{
    if (drv.directdraw || !drv.usedirectdraw)
        return;
    drv.directdraw = os::createdisplaydevice(nullptr, false);
    if (drv.directdraw && os::setcooperativelevel(drv.directdraw, static_cast<os::WindowHandle>(drv.host.window),
                                                  drv.host.windowed == 0, false) != os::DISPLAY_OK)
        releasedirectdraw();
}

// Declared here because openmode calls it; the definition has to follow the state handling.
void setdefaults(int32_t mode, int32_t colourbuffers, int32_t auxbuffers);

int32_t openmode(int32_t mode, int32_t colourbuffers, int32_t auxbuffers)
{
    Driver& d = drv;
    // An open mode is closed before anything else, even when the new request turns out to be
    // invalid.
    if (d.flags & FLAG_MODEOPEN) {
        gcall(d.gl.grSstWinClose);
        d.flags &= ~FLAG_MODEOPEN;
    }
    // No colour buffers means just close, which is how KORVEN_restore uses it. The answer is 0,
    // the same as for a failed open.
    if (colourbuffers == 0)
        return 0;
    if (mode < 1 || mode > MODES)
        return 0;
    const ModeRow& row = MODEROWS[mode];
    // A rush board in a window takes its size from the window, so no resolution is named.
    const int32_t resolution = d.rush && d.host.windowed ? g2::RES_NONE : row.resolution;
    // The auxiliary buffer gives way to the colour buffers: when 3 are wanted and only 2 fit
    // beside it, the mode opens without it.
    if (auxbuffers && d.record.about.displaymodes &&
        d.record.about.displaymodes[mode].colourbuffersaux < static_cast<uint32_t>(colourbuffers))
        auxbuffers = 0;
    int32_t opened = gcall(d.gl.grSstWinOpen, d.host.window, resolution, 0, 0, 0, colourbuffers, auxbuffers);
    // If the board cannot open without a resolution, the mode's own is tried before giving up.
    if (!opened && resolution == g2::RES_NONE)
        opened = gcall(d.gl.grSstWinOpen, d.host.window, row.resolution, 0, 0, 0, colourbuffers, auxbuffers);
    if (!opened)
        return 0;
    KORVEN_setstate(DRIVERSTATE_GAMMACORRECT, bitsof(1.0f));
    makedirectdraw();
    // A rush board's size is taken from the mode table; other boards are asked what they really
    // opened.
    if (d.rush) {
        d.screenwidth = static_cast<int32_t>(row.width);
        d.screenheight = static_cast<int32_t>(row.height);
    } else {
        d.screenwidth = static_cast<int32_t>(gcall(d.gl.grSstScreenWidth));
        d.screenheight = static_cast<int32_t>(gcall(d.gl.grSstScreenHeight));
    }
    // Opening a mode starts texture memory afresh: the old records are freed, and texture handles
    // from before must not be used again.
    KORVEN_treset();
    gcall(d.gl.grTexCombine, g2::TMU0, g2::FUNC_LOCAL, g2::FACTOR_ZERO, g2::FUNC_LOCAL, g2::FACTOR_ZERO, 0, 0);
    gcall(d.gl.grHints, g2::HINT_ALLOW_MIPMAP_DITHER, 1u);
    // The defaults go through KORVEN_setstate, so the board, the state table and the host end up
    // in step.
    setdefaults(mode, colourbuffers, auxbuffers);
    d.flags |= FLAG_MODEOPEN;
    return opened;
}

// The receiving end of KORVEN_setvideomode's request. The second parameter packs both buffer
// counts: 3 colour buffers and 1 auxiliary arrive as 259, giving 259 & 255 = 3 and 259 >> 8 = 1.
int32_t modehandler(void*, uintptr_t, uint32_t, uintptr_t first, intptr_t second, intptr_t* result)
{
    // With no request to take, the message is used up without touching the mode.
    if (!takewindowrequest(drv.moderequest))
        return 1;
    const int32_t opened =
        openmode(static_cast<int32_t>(first), static_cast<int32_t>(second & 0xFF), static_cast<int32_t>(second >> 8));
    // The message result has the opposite sense, 0 for success; the waiting caller gets openmode's
    // own value through the request.
    if (result)
        *result = opened == 0 ? 1 : 0;
    finishwindowrequest(drv.moderequest, opened);
    return 1;
}

void restoreatexit()
{
    // The window thread may be gone by now: a mode still open closes here.
    drv.host.registerhandler = nullptr;
    KORVEN_restore();
}

// ---- state keys ------------------------------------------------------------------------------

void issuecombine()
{
    // Textured drawing multiplies the texture by the shading colour, untextured drawing uses the
    // shading colour alone. While texturedcombine is still -1 nothing is sent; the first
    // KORVEN_settexture decides.
    Driver& d = drv;
    if (d.texturedcombine == 1) {
        gcall(d.gl.grColorCombine, g2::FUNC_SCALE_OTHER, g2::FACTOR_LOCAL, d.shadelocal, g2::OTHER_TEXTURE, 0);
        gcall(d.gl.grAlphaCombine, g2::FUNC_SCALE_OTHER, g2::FACTOR_LOCAL, d.shadelocal, g2::OTHER_TEXTURE, 0);
    } else if (d.texturedcombine == 0) {
        gcall(d.gl.grColorCombine, g2::FUNC_LOCAL, g2::FACTOR_ZERO, d.shadelocal, g2::OTHER_CONSTANT, 0);
        gcall(d.gl.grAlphaCombine, g2::FUNC_LOCAL, g2::FACTOR_ZERO, d.shadelocal, g2::OTHER_CONSTANT, 0);
    }
}

// Keys without handling of their own: kept for the host.
bool store(int32_t key, intptr_t value)
{
    Driver& d = drv;
    // The host's hooks and window settings are tried first, then the keys the driver keeps for
    // itself.
    if (d.host.keep(key, value)) {
        report(key, value);
        return true;
    }
    switch (key) {
    case DRIVERSTATE_VERTEXSTRIDE:
        d.vertexstride = static_cast<uint32_t>(value);
        break;
    case DRIVERSTATE_VERSION:
        // Versions 104 to 107 are taken as they are and anything else becomes 107, so 103 and 200
        // both end as 107.
        d.version = value >= 104 && value <= 107 ? static_cast<uint32_t>(value) : 107u;
        break;
    case DRIVERSTATE_TEXTURERESETS:
        d.textureresets = static_cast<int32_t>(value);
        break;
    case DRIVERSTATE_DISPLAYMODE:
        d.displaymode = static_cast<int32_t>(value);
        break;
    case DRIVERSTATE_SHAMELESSPLUG:
        d.shamelessplug = static_cast<int32_t>(value);
        break;
    case DRIVERSTATE_MODESETS:
        d.modesets = static_cast<int32_t>(value);
        break;
    // Accepted without a field of its own; the value is kept in the state table alone.
    case 59:
        break;
    default:
        // An unknown key is refused, so KORVEN_setstate neither records nor reports it.
        return false;
    }
    report(key, value);
    return true;
}

// The key's own handling: 1 accepted, 0 refused, -1 accepted but neither
// recorded nor reported.
int handle(int32_t key, intptr_t value)
{
    Driver& d = drv;
    const int32_t v = static_cast<int32_t>(value);
    switch (key) {
    case DRIVERSTATE_TEXTURE:
        KORVEN_settexture(static_cast<TextureHandle>(value));
        return 1;
    case DRIVERSTATE_CULL:
        gcall(d.gl.grCullMode, v);
        return 1;
    case DRIVERSTATE_BACKGROUNDCOLOUR:
        d.background = static_cast<uint32_t>(value);
        return 1;
    case DRIVERSTATE_DEPTHBUFFER:
        if (v == 1 || v == 2) {
            gcall(d.gl.grDepthBufferMode, v);
            // Puts back the compare function that switching the depth test off had replaced.
            gcall(d.gl.grDepthBufferFunction, d.depthcompare);
            d.depthclear = 0xFFFF;
            gcall(d.gl.grDepthMask, 1);
            return 1;
        }
        if (v == 0) {
            // Off means that each pixel passes and no depth is written; the buffer mode itself is
            // left as it was.
            gcall(d.gl.grDepthBufferFunction, g2::CMP_ALWAYS);
            gcall(d.gl.grDepthMask, 0);
            return 1;
        }
        return 0;
    case DRIVERSTATE_DITHER:
        gcall(d.gl.grDitherMode, v ? g2::DITHER_4x4 : g2::DITHER_DISABLE);
        return 1;
    case DRIVERSTATE_SHADE:
        // A value of 0 shades with the constant colour, others with the interpolated one. The
        // combine units must be set again for it to show.
        d.shadelocal = v == 0 ? g2::LOCAL_CONSTANT : g2::LOCAL_ITERATED;
        issuecombine();
        return 1;
    case DRIVERSTATE_FILTER:
        // The same filter serves for shrinking and for enlarging.
        gcall(d.gl.grTexFilterMode, g2::TMU0, v, v);
        return 1;
    case DRIVERSTATE_LODBIAS:
        // The value is a float's bit pattern, not an integer to convert.
        gcall(d.gl.grTexLodBiasValue, g2::TMU0, floatbits(value));
        return 1;
    case DRIVERSTATE_ANTIALIAS:
        d.antialias = v != 0;
        chooseslots();
        return 1;
    case DRIVERSTATE_TRANSPARENCY:
        if (v < 0 || v > 2)
            return 0;
        // Value 1 turns on the colour key, and both 1 and 2 turn on the alpha test. The reference
        // value stays the one DRIVERSTATE_ALPHATEST last set.
        gcall(d.gl.grChromakeyMode, v == 1 ? g2::CHROMAKEY_ENABLE : g2::CHROMAKEY_DISABLE);
        gcall(d.gl.grAlphaTestFunction, v == 0 ? g2::CMP_ALWAYS : g2::CMP_GEQUAL);
        return 1;
    case DRIVERSTATE_MIPMAP: {
        // Mode 3 is this driver's trilinear filtering, done in two passes by the drawing slots
        // rather than by a Glide mode of that number.
        const bool trilinear = v == 3;
        const bool was = d.trilinear;
        d.trilinear = trilinear;
        // The last two-pass draw left its blending combine on the texture unit, which would weight
        // single-pass textures wrongly.
        if (was && !trilinear)
            gcall(d.gl.grTexCombine, g2::TMU0, g2::FUNC_LOCAL, g2::FACTOR_ZERO, g2::FUNC_LOCAL, g2::FACTOR_ZERO, 0, 0);
        chooseslots();
        // For trilinear the board runs in mode 1 with level blending on, which supplies the
        // fraction twopass weights by; other modes go through unchanged.
        gcall(d.gl.grTexMipMapMode, g2::TMU0, trilinear ? 1 : v, trilinear ? 1 : 0);
        return 1;
    }
    case DRIVERSTATE_CHROMACOLOUR:
        gcall(d.gl.grChromakeyValue, static_cast<uint32_t>(value));
        return 1;
    case DRIVERSTATE_TEXTURECLAMP: {
        const int32_t mode = v == 0 ? g2::CLAMP_CLAMP : g2::CLAMP_WRAP;
        gcall(d.gl.grTexClampMode, g2::TMU0, mode, mode);
        return 1;
    }
    case DRIVERSTATE_FOGDENSITY:
        if (v == 0) {
            gcall(d.gl.grFogMode, g2::FOG_DISABLE);
            d.fogmode = 0;
            return 1;
        } else {
            gcall(d.gl.grFogMode, g2::FOG_WITH_TABLE);
            d.fogmode = g2::FOG_WITH_TABLE;
            // The table can live on the stack because Glide loads it into the board during the
            // call.
            uint8_t table[64];
            buildfogtable(v, table);
            gcall(d.gl.grFogTable, static_cast<const uint8_t*>(table));
            return -1;
        }
    case DRIVERSTATE_FOGCOLOUR:
        gcall(d.gl.grFogColorValue, static_cast<uint32_t>(value));
        return 1;
    case DRIVERSTATE_FOGTABLE:
        // A null table leaves the loaded one alone, so the default of 0 in setdefaults changes
        // nothing.
        if (value)
            gcall(d.gl.grFogTable, reinterpret_cast<const uint8_t*>(value));
        return 1;
    case DRIVERSTATE_FOGMODE:
        if (v == 0) {
            gcall(d.gl.grFogMode, g2::FOG_DISABLE);
            d.fogmode = 0;
            return 1;
        }
        // These four modes all end as table fog, the one kind used here; any other nonzero value
        // is refused.
        if (v == 1 || v == 2 || v == 4 || v == 8) {
            gcall(d.gl.grFogMode, g2::FOG_WITH_TABLE);
            d.fogmode = g2::FOG_WITH_TABLE;
            return 1;
        }
        return 0;
    case DRIVERSTATE_DEPTHBIAS:
    case DRIVERSTATE_ZBIAS:
        gcall(d.gl.grDepthBiasLevel, v);
        return 1;
    case DRIVERSTATE_ALPHATEST:
        // This key and DRIVERSTATE_TRANSPARENCY set the same alpha test function, so whichever
        // comes last wins.
        if (v == 0) {
            gcall(d.gl.grAlphaTestFunction, g2::CMP_ALWAYS);
        } else {
            gcall(d.gl.grAlphaTestFunction, g2::CMP_GEQUAL);
            gcall(d.gl.grAlphaTestReferenceValue, static_cast<uint32_t>(value));
        }
        return 1;
    case DRIVERSTATE_DEPTHCMP:
        if (v < 0 || v > 7)
            return 0;
        gcall(d.gl.grDepthBufferFunction, v);
        // Remembered so that the compare function survives the depth test being switched off and
        // on.
        d.depthcompare = v;
        return 1;
    case DRIVERSTATE_GAMMACORRECT:
        // The gamma goes two ways: into the environment variables and to the running board by the
        // call below.
        setgammaenvironment(floatbits(value));
        gcall(d.gl.grGammaCorrectionValue, floatbits(value));
        return 1;
    case DRIVERSTATE_ALPHA: {
        if (v < 0 || v > 3)
            return 0;
        // The pair is remembered because twopass changes the blend function and restores it from
        // here.
        d.blendsource = BLENDPAIRS[v][0];
        d.blenddest = BLENDPAIRS[v][1];
        gcall(d.gl.grAlphaBlendFunction, d.blendsource, d.blenddest, g2::BLEND_ONE, g2::BLEND_ZERO);
        return 1;
    }
    case DRIVERSTATE_DEPTHMASK:
        gcall(d.gl.grDepthMask, v);
        return 1;
    case DRIVERSTATE_SWAPINTERVAL:
        // Takes effect at the next KORVEN_pageflip.
        d.swapinterval = v;
        return 1;
    case DRIVERSTATE_USEDIRECTDRAW:
        if (d.rush)
            return 0;
        d.usedirectdraw = v != 0;
        return 1;
    case DRIVERSTATE_PASSTHROUGH:
        if (d.rush)
            return 0;
        gcall(d.gl.grSstControl, static_cast<uint32_t>(v ? g2::CONTROL_DEACTIVATE : g2::CONTROL_ACTIVATE));
        return 1;
    case DRIVERSTATE_GLIDEMODULE:
        // The value is the address of a pointer that receives the library handle; it stays the
        // driver's to free.
        if (!value)
            return 0;
        *reinterpret_cast<void**>(value) = d.library;
        return 1;
    default:
        return store(key, value) ? 1 : 0;
    }
}

void setdefault(int32_t key, intptr_t value, const char* name)
{
    int32_t v;
    // A number in the environment replaces the default, and a null name rules that out. The cast
    // through 32 bits keeps a negative number from being sign-extended: -1 arrives as 0xFFFFFFFF.
    if (name && envinteger("VOODOO", name, v))
        value = static_cast<uint32_t>(v);
    KORVEN_setstate(key, value);
}

void setdefaults(int32_t mode, int32_t colourbuffers, int32_t auxbuffers)
{
    // Order matters where keys share a board setting: TRANSPARENCY comes before ALPHATEST, so the
    // latter decides the alpha test, and TEXTURE comes before SHADE so that the combine to issue
    // is already known.
    setdefault(DRIVERSTATE_HINT, 0, "HINT");
    setdefault(DRIVERSTATE_TEXTURE, 0, nullptr);
    setdefault(DRIVERSTATE_CULL, 1, "CULL");
    setdefault(DRIVERSTATE_FILTER, 1, "FILTER");
    setdefault(DRIVERSTATE_SHADE, 1, "SHADE");
    setdefault(DRIVERSTATE_TRANSPARENCY, 2, "TRANSPARENCY");
    setdefault(DRIVERSTATE_ALPHATEST, 16, "ALPHATEST");
    setdefault(DRIVERSTATE_MIPMAP, 1, "MIPMAP");
    setdefault(DRIVERSTATE_BACKGROUNDCOLOUR, 0, "BACKGROUNDCOLOUR");
    setdefault(DRIVERSTATE_CHROMACOLOUR, 0, "CHROMACOLOUR");
    setdefault(DRIVERSTATE_DITHER, 1, "DITHER");
    setdefault(DRIVERSTATE_FOGTABLE, 0, nullptr);
    setdefault(DRIVERSTATE_FOGMODE, 0, "FOGMODE");
    setdefault(DRIVERSTATE_FOGDENSITY, 0, "FOGDENSITY");
    setdefault(DRIVERSTATE_FOGZNEAR, 0, "STATE_FOGZNEAR");
    // The bit pattern of 1.0f.
    setdefault(DRIVERSTATE_FOGZFAR, 0x3F800000, "FOGZFAR");
    setdefault(DRIVERSTATE_FOGCOLOUR, static_cast<intptr_t>(0xFFFFFFFFu), "FOGCOLOUR");
    setdefault(DRIVERSTATE_ALPHA, 0, "ALPHA");
    setdefault(DRIVERSTATE_TEXTURECLAMP, 0, "TEXTURECLAMP");
    setdefault(DRIVERSTATE_GAMMACORRECT, bitsof(1.0f), nullptr);
    setdefault(DRIVERSTATE_DEPTHBIAS, 0, "DEPTHBIAS");
    setdefault(DRIVERSTATE_LODBIAS, bitsof(0.0f), nullptr);
    // With 3 colour buffers one swap may be pending, with 2 or fewer none.
    setdefault(DRIVERSTATE_MAXPENDING, colourbuffers > 2 ? colourbuffers - 2 : 0, "MAXPENDING");
    setdefault(42, 0, nullptr);
    setdefault(41, 0, nullptr);
    setdefault(DRIVERSTATE_BACKBUFFERTYPE, 1, "BACKBUFFERTYPE");
    setdefault(DRIVERSTATE_FLATFANS, 1, "FLATFANS");
    setdefault(DRIVERSTATE_LINEWIDTH, 1, "LINEWIDTH");
    setdefault(DRIVERSTATE_STENCILBUFFER, 0, "STENCILBUFFER");
    setdefault(DRIVERSTATE_DISPLAYMODE, mode, "DISPLAYMODE");
    setdefault(DRIVERSTATE_LINEDOUBLE, 0, "LINEDOUBLE");
    setdefault(59, 0, nullptr);
    setdefault(DRIVERSTATE_SHAMELESSPLUG, 0, "SHAMELESSPLUG");
    int32_t depth = auxbuffers ? 2 : 0;
    int32_t v;
    // Read here rather than through setdefault because the answer of KORVEN_setstate is needed
    // below.
    if (envinteger("VOODOO", "DEPTHBUFFER", v))
        depth = v;
    if (!KORVEN_setstate(DRIVERSTATE_DEPTHBUFFER, depth) && depth == 2)
        KORVEN_setstate(DRIVERSTATE_DEPTHBUFFER, 1);
    setdefault(DRIVERSTATE_DEPTHCMP, 3, "DEPTHCMP");
}

// ---- vertices --------------------------------------------------------------------------------

inline void convert(const DriverVertex* in, G2Vertex& out)
{
    // At 786432.0 a float keeps four bits of fraction: the sum is the
    // coordinate snapped to 1/16 pixel.
    out.x = in->x + 786432.0f;
    out.y = in->y + 786432.0f;
    // Adding 16 to the exponent multiplies by 65536, so a depth of 0.5 becomes 32768.
    out.z = scaleexponent(in->z, 16);
    out.ooz = out.z;
    out.oow = in->rhw;
    // Glide wants texture coordinates on a scale of 256 and already multiplied by 1/w: with rhw =
    // 1 a u of 0.5 becomes 128.
    const float q = scaleexponent(in->rhw, 8);
    out.tmu[0].sow = q * in->u;
    out.tmu[0].tow = q * in->v;
    // One texture unit is used, but the card converts both units' coordinates
    // of every vertex: the second's are set rather than left to the stack.
    out.tmu[0].oow = out.oow;
    out.tmu[1] = {0.0f, 0.0f, out.oow};
    // Alpha is in the top byte, then red, green and blue: 0x80FF0000 gives a = 128, r = 255 and
    // zero for the others.
    const uint32_t c = in->colour;
    out.r = colourfloats[c >> 16 & 255];
    out.g = colourfloats[c >> 8 & 255];
    out.b = colourfloats[c & 255];
    out.a = colourfloats[c >> 24];
}

// What the shared drawing operations need of this driver.
struct Fx1 {
    using Vertex = G2Vertex;
    // The leading colons are needed: a plain convert would find this member and call itself
    // without end.
    static void convert(const DriverVertex* in, G2Vertex& out) { ::convert(in, out); }
    // Nothing is culled here, because the board does it according to grCullMode.
    static bool culled(const DriverVertex*, const DriverVertex*, const DriverVertex*) { return false; }
    static TriFunc trislot() { return drv.trislot; }
    static TriFunc quadslot() { return drv.quadslot; }
    static LineFunc lineslot() { return drv.lineslot; }
    // Points do not pass through the slots, so neither antialiasing nor the second trilinear pass
    // applies to them.
    static void point(const G2Vertex* v) { gcall(drv.gl.grDrawPoint, v); }
    static uint32_t stride() { return drv.vertexstride; }
};

void lock(int32_t flag)
{
    drv.host.lock(flag);
}

}  // namespace

// ---- start-up and modes ------------------------------------------------------------------------

KORVEN_API const DriverAbout* KORVEN_about()
{
    // Works before KORVEN_init too: it then starts Glide just long enough to measure the board and
    // lets the library go again. The pointer returned is the driver's own record, which the next
    // call rewrites.
    Driver& d = drv;
    if (!d.aboutfilled) {
        fillabout();
        d.aboutfilled = true;
    }
    // Written each time because the host may have changed the version by a state key since the
    // record was filled.
    d.record.about.version = d.version;
    if (d.flags & FLAG_INITIALISED) {
        measure();
    } else {
        if (bind()) {
            // The boards are counted before grGlideInit, so Glide is not started on a machine
            // without one.
            G2Hardware hw{};
            if (d.gl.grGlideInit && d.gl.grSstQueryHardware && d.gl.grSstQueryBoards &&
                d.gl.grSstQueryBoards(&hw) && hw.boards >= 1) {
                d.gl.grGlideInit();
                if (d.gl.grSstQueryHardware(&d.hardware))
                    measure();
                gcall(d.gl.grGlideShutdown);
            }
        }
        // Also reached when binding failed, which unbind copes with.
        unbind();
    }
    overrideabout();
    return &d.record.about;
}

KORVEN_API int32_t KORVEN_is()
{
    // Rates the driver by the library's version: 0 below 2.42, 99 up to 2.54 and 95 for anything
    // later.
    Driver& d = drv;
    int32_t rating;
    // An environment number wins outright, before the library is even loaded.
    if (envvalue("VOODOO_IS", rating))
        return rating;
    if (d.flags & FLAG_INITIALISED) {
        char text[80] = {};
        gcall(d.gl.grGlideGetVersion, text);
        const char* version = fromfirstdigit(text);
        // The versions are compared as text, character by character, which works while they share
        // the form of one digit, a dot and two digits: "2.43" gives 99 and "2.60" gives 95.
        return std::strcmp(version, "2.42") < 0 ? 0 : std::strcmp(version, "2.54") <= 0 ? 99 : 95;
    }
    // From here the library is borrowed: each way out must undo what was done so far, with a
    // shutdown if Glide was started and an unbind in any case.
    if (!bind())
        return 0;
    if (!d.gl.grGlideInit || !d.gl.grSstQueryBoards || !d.gl.grSstQueryHardware) {
        unbind();
        return 0;
    }
    G2Hardware hw{};
    if (!d.gl.grSstQueryBoards(&hw) || hw.boards < 1) {
        unbind();
        return 0;
    }
    d.gl.grGlideInit();
    if (!d.gl.grSstQueryHardware(&hw)) {
        gcall(d.gl.grGlideShutdown);
        unbind();
        return 0;
    }
    char text[80] = {};
    gcall(d.gl.grGlideGetVersion, text);
    // Makes sure the text ends inside the array before it is searched.
    text[79] = 0;
    const char* version = fromfirstdigit(text);
    rating = std::strcmp(version, "2.42") < 0 ? 0 : std::strcmp(version, "2.54") <= 0 ? 99 : 95;
    gcall(d.gl.grGlideShutdown);
    unbind();
    return rating;
}

KORVEN_API int32_t KORVEN_selectdisplay(int32_t board)
{
    // Before KORVEN_init the board count is 0, so any number is refused.
    if (board < 0 || board >= drv.boards)
        return 0;
    gcall(drv.gl.grSstSelect, board);
    return 1;
}

KORVEN_API int32_t KORVEN_init()
{
    Driver& d = drv;
    // A second start without KORVEN_restore in between is refused with 0.
    if (d.flags & FLAG_INITIALISED)
        return 0;
    if (!d.host.message)
        d.host.message = defaultmessage;
    if (!bind())
        return 0;
    if (!d.gl.grGlideInit || !d.gl.grSstQueryHardware) {
        unbind();
        return 0;
    }
    d.gl.grGlideInit();
    if (!d.gl.grSstQueryHardware(&d.hardware)) {
        gcall(d.gl.grGlideShutdown);
        unbind();
        return 0;
    }
    // Must be set before the call below, which checks the board number against it.
    d.boards = d.hardware.boards;
    if (!KORVEN_selectdisplay(0)) {
        gcall(d.gl.grGlideShutdown);
        unbind();
        return 0;
    }
    if (!d.aboutfilled) {
        fillabout();
        d.aboutfilled = true;
    }
    measure();
    if (d.boards) {
        d.flags |= FLAG_INITIALISED;
        if (!exitregistered) {
            std::atexit(restoreatexit);
            exitregistered = true;
        }
    }
    // The board count doubles as the success value.
    return d.boards;
}

KORVEN_API int32_t KORVEN_restore()
{
    Driver& d = drv;
    // Nothing to undo counts as success, so a second call, or the one at exit, does no harm.
    if (!(d.flags & FLAG_INITIALISED))
        return 1;
    if (d.flags & FLAG_MODEOPEN) {
        // Zero colour buffers close the mode, and going through KORVEN_setvideomode does so by way
        // of the window's handler, as when it was opened.
        KORVEN_setvideomode(0, 0, 0);
        releasedirectdraw();
    }
    // Cleared only now, because closing the mode above may still have needed it.
    d.host.registerhandler = nullptr;
    closewindowrequest(d.moderequest);
    // Glide has to be shut down while its functions are still bound.
    gcall(d.gl.grGlideShutdown);
    unbind();
    d.host.message = nullptr;
    d.flags = 0;
    return 1;
}

KORVEN_API int32_t KORVEN_setvideomode(int32_t mode, int32_t colourbuffers, int32_t auxbuffers)
{
    Driver& d = drv;
    // The host may have made a new window since the last mode, so the handle is asked for anew; an
    // answer of 0 keeps the old one.
    if (d.host.windowhandle)
        if (const uintptr_t w = d.host.windowhandle())
            d.host.window = w;
    int32_t result = 0;
    bool direct = true;
    const os::WindowHandle window = static_cast<os::WindowHandle>(d.host.window);
    if (window) {
        os::raisewindow(window);
        if (!os::ownswindow(window)) {
            // The buffer counts share one parameter, colour in the low byte and auxiliary above
            // it, and modehandler takes them apart again.
            const WindowRequestOutcome outcome =
                requestonwindow(d.moderequest, d.host.registerhandler, d.host.post, DRIVERMSG_SETMODE,
                                static_cast<uintptr_t>(mode), colourbuffers + 256 * auxbuffers, modehandler, 40000);
            // When the handler ran, its result counts. A request that timed out leaves the result
            // at 0 and is not tried here again; with any other outcome the mode is opened
            // directly.
            if (outcome == REQUEST_DONE) {
                result = static_cast<int32_t>(d.moderequest.result.load());
                direct = false;
            } else if (outcome == REQUEST_TIMEDOUT) {
                direct = false;
            }
        }
    }
    if (direct)
        result = openmode(mode, colourbuffers, auxbuffers);
    // Counts each call, closing and failed ones included, and goes through KORVEN_setstate so the
    // host hears of it.
    KORVEN_setstate(DRIVERSTATE_MODESETS, d.modesets + 1);
    return result;
}

// ---- textures ------------------------------------------------------------------------------------

namespace {

// Glide numbers its levels downwards, 0 for a side of 256 and 8 for a side of 1, so a side of 64,
// log2 6, gives 2.
int32_t lodcode(int l)
{
    return l >= 0 && l <= 8 ? 8 - l : 0;
}

int32_t glideformat(int32_t code)
{
    switch (code) {
    case DRIVERFORMAT_PAL8: return g2::TEXFMT_P8;
    case DRIVERFORMAT_1555: return g2::TEXFMT_1555;
    case DRIVERFORMAT_565: return g2::TEXFMT_565;
    case DRIVERFORMAT_4444: return g2::TEXFMT_4444;
    case DRIVERFORMAT_AI44: return g2::TEXFMT_AI44;
    case DRIVERFORMAT_AP88: return g2::TEXFMT_AP88;
    default: return 0;
    }
}

}  // namespace

KORVEN_API TextureHandle KORVEN_talloc(int32_t width, int32_t height, int32_t format, int32_t, int32_t miplevels)
{
    Driver& d = drv;
    const int lw = log2floor(width), lh = log2floor(height);
    // Sides further apart than 8 to 1 have no aspect code.
    const int aspectlog = lw - lh;
    if (aspectlog < -3 || aspectlog > 3)
        return 0;
    // The longer side decides the level codes; the shorter one follows from the aspect.
    const int large = lw > lh ? lw : lh;
    G2TexInfo info{};
    info.largelod = lodcode(large);
    // Counts down from the largest level and stops at a side of 1: a 64-pixel texture with
    // miplevels 3 goes down to 8, code 5, and one with miplevels 9 down to 1, code 8.
    info.smalllod = lodcode(large - miplevels > 0 ? large - miplevels : 0);
    // One step of the code for each doubling: 256 by 64 gives lw - lh = 2 and lies two below the
    // square code, 64 by 256 two above it.
    info.aspect = g2::ASPECT_1x1 - aspectlog;
    info.format = glideformat(format);
    const uint32_t size = gcall(d.gl.grTexCalcMemRequired, info.smalllod, info.largelod, info.aspect, info.format);
    const uint32_t base = gcall(d.gl.grTexMinAddress, g2::TMU0);
    const uint32_t top = gcall(d.gl.grTexMaxAddress, g2::TMU0);
    // placetexture moves nextaddress, so the old value is kept to give the space back if no record
    // can be had.
    const uint32_t before = d.nextaddress;
    uint32_t start;
    if (!placetexture(d.nextaddress, size, base, top, start))
        return 0;
    auto* record = static_cast<GlideTextureRecord*>(allocrecord(sizeof(GlideTextureRecord)));
    if (!record) {
        d.nextaddress = before;
        return 0;
    }
    record->info = info;
    // There are no pixels yet; KORVEN_tupdate supplies them.
    record->info.data = nullptr;
    record->start = start;
    record->evenodd = g2::LEVELS_BOTH;
    record->next = d.textures;
    d.textures = record;
    // The handle is the record's address, cast back without a look-up, so it must not be used
    // after KORVEN_treset has freed the record.
    return reinterpret_cast<TextureHandle>(record);
}

KORVEN_API TextureHandle KORVEN_tupdate(TextureHandle texture, const void* pixels, const void* palette)
{
    auto* record = reinterpret_cast<GlideTextureRecord*>(texture);
    // Pixels and palette are independent: either may be null, and a palette can be loaded without
    // any texture.
    if (pixels && record) {
        record->info.data = pixels;
        gcall(drv.gl.grTexDownloadMipMap, g2::TMU0, record->start, record->evenodd,
              static_cast<const G2TexInfo*>(&record->info));
    }
    // The palette goes to the texture unit and not into the record, so it applies to whichever
    // palette texture is drawn until the next one is loaded.
    if (palette)
        gcall(drv.gl.grTexDownloadTable, g2::TMU0, g2::TEXTABLE_PALETTE, palette);
    return texture;
}

KORVEN_API int32_t KORVEN_treset()
{
    Driver& d = drv;
    // Placing starts again at the lowest address, so new textures overwrite the old ones.
    d.nextaddress = gcall(d.gl.grTexMinAddress, g2::TMU0);
    while (d.textures) {
        // The link must be read before the record holding it is freed.
        GlideTextureRecord* next = d.textures->next;
        freerecord(d.textures);
        d.textures = next;
    }
    // Counted through KORVEN_setstate so the host can notice that its textures are gone.
    KORVEN_setstate(DRIVERSTATE_TEXTURERESETS, d.textureresets + 1);
    // Drawing goes back to untextured, because the selected texture's record has just been freed.
    KORVEN_setstate(DRIVERSTATE_TEXTURE, 0);
    return 1;
}

// Memory is handed out in one direction only, so a single texture cannot be given back;
// KORVEN_treset clears them together.
KORVEN_API int32_t KORVEN_tfree(TextureHandle)
{
    return 0;
}

KORVEN_API int32_t KORVEN_settexture(TextureHandle texture)
{
    Driver& d = drv;
    if (texture) {
        const auto* record = reinterpret_cast<const GlideTextureRecord*>(texture);
        gcall(d.gl.grTexSource, g2::TMU0, record->start, record->evenodd, static_cast<const G2TexInfo*>(&record->info));
        // The combine units are set only when drawing changes between textured and untextured. The
        // starting value -1 differs from both, so the first call always sets them.
        if (d.texturedcombine != 1) {
            d.texturedcombine = 1;
            issuecombine();
        }
    } else if (d.texturedcombine != 0) {
        d.texturedcombine = 0;
        issuecombine();
    }
    report(DRIVERSTATE_TEXTURE, static_cast<intptr_t>(texture));
    return 1;
}

// ---- state -----------------------------------------------------------------------------------

KORVEN_API int32_t KORVEN_setstate(int32_t key, intptr_t value)
{
    const int outcome = handle(key, value);
    // Stops refused keys as well as those handle wants left out of the table and the report.
    if (outcome <= 0)
        return 0;
    const int slot = stateslot(key);
    // A key accepted without a slot is still reported, but KORVEN_getstate cannot return it.
    if (slot >= 0)
        drv.statetable[slot] = static_cast<int32_t>(value);
    report(key, value);
    return 1;
}

// A refused value leaves the earlier one in place, so this gives the last value recorded; a key
// outside the ranges gives -1.
KORVEN_API int32_t KORVEN_getstate(int32_t key)
{
    const int slot = stateslot(key);
    return slot >= 0 ? drv.statetable[slot] : -1;
}

// ---- drawing -----------------------------------------------------------------------------------

GLIDE_DRAW_EXPORTS(Fx1)

KORVEN_API void KORVEN_drawsprite(const DriverVertex* a, const DriverVertex* b)
{
    GlideDraw<Fx1>::sprite(a, b);
}

KORVEN_API void KORVEN_drawspritemesh(int32_t count, const DriverVertex* base, const int32_t* indices)
{
    GlideDraw<Fx1>::spritemesh(count, base, indices);
}

// ---- the frame -------------------------------------------------------------------------------

KORVEN_API int32_t KORVEN_window(int32_t n)
{
    // Windows count from 1 and buffers from 0, with 0 standing for the first: 0 and 1 pick buffer
    // 0, 2 picks buffer 1.
    drv.renderbuffer = n == 0 ? 0 : n - 1;
    gcall(drv.gl.grRenderBuffer, drv.renderbuffer);
    return 1;
}

KORVEN_API void KORVEN_clearwindow()
{
    // The depth value is 0xFFFF, the far end for the less-or-equal compare the driver starts with.
    gcall(drv.gl.grBufferClear, drv.background, 0u, drv.depthclear);
}

KORVEN_API void KORVEN_flushwindow() {}

KORVEN_API void KORVEN_idle() {}

KORVEN_API void KORVEN_pageflip()
{
    Driver& d = drv;
    // Waits until earlier swaps are done, so frames do not pile up ahead of the display. The limit
    // on polls keeps a board that never answers 0 from hanging the program.
    if (d.gl.grBufferNumPending)
        for (int polls = 0; polls < 4000000 && d.gl.grBufferNumPending() != 0; polls++) {
        }
    gcall(d.gl.grBufferSwap, d.swapinterval);
}

KORVEN_API int32_t KORVEN_sync(int32_t kind)
{
    Driver& d = drv;
    switch (kind) {
    case 0:
        gcall(d.gl.grSstIdle);
        return 0;
    case 1:
        return gcall(d.gl.grSstIsBusy);
    case 2: {
        // Without the function a retrace could never be seen, and the second loop would run to its
        // limit for nothing.
        if (!d.gl.grSstVRetraceOn)
            return 0;
        int polls = 0;
        // First a retrace already under way is waited out, then the start of the next, so the
        // caller gets a whole one. Both loops share one counter and so one limit.
        while (polls < 4000000 && d.gl.grSstVRetraceOn() != 0)
            polls++;
        while (polls < 4000000 && d.gl.grSstVRetraceOn() == 0)
            polls++;
        return 0;
    }
    case 3:
        // Inverts the 16-bit field in bits 12 to 27 of the status: 0xFFFF there gives 0, and
        // 0xFFF0 gives 15.
        return static_cast<int32_t>(0xFFFFu - (gcall(d.gl.grSstStatus) >> 12 & 0xFFFFu));
    default:
        return 0;
    }
}

KORVEN_API int32_t KORVEN_clip(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    gcall(drv.gl.grClipWindow, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(x1),
          static_cast<uint32_t>(y1));
    return 1;
}

// ---- the frame buffer by the processor ---------------------------------------------------------

KORVEN_API DriverLockInfo* KORVEN_lockwindow()
{
    Driver& d = drv;
    // Held until KORVEN_unlockwindow when a record is returned, and released below when none is.
    lock(1);
    G2LfbInfo info{};
    // Glide expects the structure's size to be filled in before the lock call.
    info.size = sizeof info;
    DriverLockInfo* record = nullptr;
    const bool readlocked =
        gcall(d.gl.grLfbLock, g2::LFB_READ_ONLY, d.renderbuffer, g2::LFBWRITE_ANY, g2::ORIGIN_UPPER_LEFT, 0, &info) != 0;
    if (readlocked) {
        record = static_cast<DriverLockInfo*>(allocrecord(sizeof(DriverLockInfo)));
        if (record) {
            // The base and stride handed out are those of the read lock.
            record->base = static_cast<uint8_t*>(info.base);
            record->stride = info.stride;
            record->format = DRIVERFORMAT_565;
            record->width = d.screenwidth;
            record->height = d.screenheight;
            // Remembered because KORVEN_window may pick another buffer before the unlock, which
            // must release this one.
            record->buffer = d.renderbuffer;
            record->reserved = 0;
        }
    }
    G2LfbInfo writeinfo{};
    writeinfo.size = sizeof writeinfo;
    // A failed write lock does not take the record away; the read lock alone decides whether there
    // is one.
    const bool writelocked = gcall(d.gl.grLfbLock, g2::LFB_WRITE_ONLY, d.renderbuffer, g2::LFBWRITE_ANY,
                                   g2::ORIGIN_UPPER_LEFT, 0, &writeinfo) != 0;
    if (!record) {
        // Nothing comes back to be unlocked later: let go of what was taken.
        if (writelocked)
            gcall(d.gl.grLfbUnlock, g2::LFB_WRITE_ONLY, d.renderbuffer);
        if (readlocked)
            gcall(d.gl.grLfbUnlock, g2::LFB_READ_ONLY, d.renderbuffer);
        lock(0);
    }
    return record;
}

KORVEN_API int32_t KORVEN_unlockwindow(DriverLockInfo* record)
{
    // A failed lock returned null and left nothing held, so passing that back is harmless.
    if (!record)
        return 1;
    // The locks are released in the reverse of the order they were taken, both on the buffer noted
    // in the record.
    gcall(drv.gl.grLfbUnlock, g2::LFB_WRITE_ONLY, record->buffer);
    gcall(drv.gl.grLfbUnlock, g2::LFB_READ_ONLY, record->buffer);
    freerecord(record);
    lock(0);
    return 1;
}

KORVEN_API int32_t KORVEN_readrect(int32_t x, int32_t y, int32_t width, int32_t height, void* pixels)
{
    auto* p = static_cast<uint8_t*>(pixels);
    int32_t stride;
    // Clipping happens before the host's lock is taken, so an empty result can leave at once. The
    // stride still follows the full width: 100 pixels wide at x = -10 leaves 90 columns, starting
    // 20 bytes in, with rows 200 bytes apart.
    if (!clipregion(x, y, width, height, p, stride, drv.screenwidth, drv.screenheight))
        return 0;
    lock(1);
    const int32_t result = gcall(drv.gl.grLfbReadRegion, drv.renderbuffer, static_cast<uint32_t>(x),
                                 static_cast<uint32_t>(y), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 static_cast<uint32_t>(stride), static_cast<void*>(p));
    // The lock covers just the copy and is released whatever the copy answered.
    lock(0);
    return result;
}

KORVEN_API int32_t KORVEN_writerect(int32_t x, int32_t y, int32_t width, int32_t height, void* pixels)
{
    // Clipped as in KORVEN_readrect, with the pointer moved to the first visible pixel; the pixels
    // are taken as 565 and are only read.
    auto* p = static_cast<uint8_t*>(pixels);
    int32_t stride;
    if (!clipregion(x, y, width, height, p, stride, drv.screenwidth, drv.screenheight))
        return 0;
    lock(1);
    const int32_t result =
        gcall(drv.gl.grLfbWriteRegion, drv.renderbuffer, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
              g2::LFBSRC_565, static_cast<uint32_t>(width), static_cast<uint32_t>(height), stride,
              static_cast<const void*>(p));
    // Released before returning, so a refused write does not leave the display locked.
    lock(0);
    return result;
}
