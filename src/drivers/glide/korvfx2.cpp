// korvfx2: the rendering driver over the Glide 3 library ("glide3x.dll"),
// bound at run time by name. It shares korvfx1's design (the window-thread
// mode open, the bump allocator with its 2 MB rule, the key store, the
// drawing operations) with these differences: the board is known by its
// hardware name, the driver culls triangles itself, vertices go unsnapped in
// a 32-byte layout it declares, textures download level by level and
// trilinear filtering blends the two texture units, fog is read at q, and
// Glide's errors go to the host's message output.
#include <algorithm>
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
#include "os/glide3x/glide3x.h"
#include "os/thread.h"
#include "os/window.h"

// C linkage keeps the exported names unmangled and default visibility keeps them in the symbol
// table, so a host can look each one up by name.
#define KORVEN_API extern "C" __attribute__((visibility("default")))

using namespace glidecommon;

// Declared ahead because the helpers in the unnamed namespace call back into the exports: the mode
// open uses KORVEN_treset and KORVEN_setstate, the key handler uses KORVEN_settexture, and the
// exit hook uses KORVEN_restore.
KORVEN_API int32_t KORVEN_restore();
KORVEN_API int32_t KORVEN_setvideomode(int32_t mode, int32_t colourbuffers, int32_t auxbuffers);
KORVEN_API int32_t KORVEN_setstate(int32_t key, intptr_t value);
KORVEN_API int32_t KORVEN_settexture(TextureHandle texture);
KORVEN_API int32_t KORVEN_treset();
KORVEN_API int32_t KORVEN_selectdisplay(int32_t board);

namespace {

// One pointer per library function, typed after the matching g3_ declaration. bind() fills this
// struct as if it were a plain array of void*, so the member order must follow GLIDENAMES exactly
// and nothing but function pointers may be added.
struct GlideEntryTable {
    decltype(&g3_init) grGlideInit;
    decltype(&g3_shutdown) grGlideShutdown;
    decltype(&g3_select) grSstSelect;
    decltype(&g3_winopen) grSstWinOpen;
    decltype(&g3_winclose) grSstWinClose;
    decltype(&g3_alphatestreference) grAlphaTestReferenceValue;
    decltype(&g3_texdownloadtable) grTexDownloadTable;
    decltype(&g3_renderbuffer) grRenderBuffer;
    decltype(&g3_bufferclear) grBufferClear;
    decltype(&g3_bufferswap) grBufferSwap;
    decltype(&g3_finish) grFinish;
    decltype(&g3_clipwindow) grClipWindow;
    decltype(&g3_colourcombine) grColorCombine;
    decltype(&g3_alphacombine) grAlphaCombine;
    decltype(&g3_alphablend) grAlphaBlendFunction;
    decltype(&g3_cullmode) grCullMode;
    decltype(&g3_texfiltermode) grTexFilterMode;
    decltype(&g3_dithermode) grDitherMode;
    decltype(&g3_chromakeymode) grChromakeyMode;
    decltype(&g3_alphatestfunction) grAlphaTestFunction;
    decltype(&g3_depthbuffermode) grDepthBufferMode;
    decltype(&g3_depthbufferfunction) grDepthBufferFunction;
    decltype(&g3_depthmask) grDepthMask;
    decltype(&g3_fogcolourvalue) grFogColorValue;
    decltype(&g3_fogmode) grFogMode;
    decltype(&g3_fogtable) grFogTable;
    decltype(&g3_lfblock) grLfbLock;
    decltype(&g3_lfbunlock) grLfbUnlock;
    decltype(&g3_lfbwriteregion) grLfbWriteRegion;
    decltype(&g3_lfbreadregion) grLfbReadRegion;
    decltype(&g3_drawtriangle) grDrawTriangle;
    decltype(&g3_drawline) grDrawLine;
    decltype(&g3_drawpoint) grDrawPoint;
    decltype(&g3_gammargb) guGammaCorrectionRGB;
    decltype(&g3_depthbiaslevel) grDepthBiasLevel;
    decltype(&g3_texmipmapmode) grTexMipMapMode;
    decltype(&g3_texcombine) grTexCombine;
    decltype(&g3_texcalcmemrequired) grTexCalcMemRequired;
    decltype(&g3_texdownloadmipmap) grTexDownloadMipMap;
    decltype(&g3_texminaddress) grTexMinAddress;
    decltype(&g3_texmaxaddress) grTexMaxAddress;
    decltype(&g3_texsource) grTexSource;
    decltype(&g3_texclampmode) grTexClampMode;
    decltype(&g3_texlodbias) grTexLodBiasValue;
    decltype(&g3_get) grGet;
    decltype(&g3_getstring) grGetString;
    decltype(&g3_aadrawtriangle) grAADrawTriangle;
    decltype(&g3_chromakeyvalue) grChromakeyValue;
    decltype(&g3_enable) grEnable;
    decltype(&g3_disable) grDisable;
    decltype(&g3_errorsetcallback) grErrorSetCallback;
    decltype(&g3_texdownloadlevelpartial) grTexDownloadMipMapLevelPartial;
    decltype(&g3_queryresolutions) grQueryResolutions;
    decltype(&g3_coordinatespace) grCoordinateSpace;
    decltype(&g3_vertexlayout) grVertexLayout;
};
constexpr int GLIDE_ENTRIES = 55;
// Catches a member added without raising the count, or the reverse. It cannot catch two members in
// the wrong order, which would bind a name to a pointer of another type.
static_assert(sizeof(GlideEntryTable) == GLIDE_ENTRIES * sizeof(void*));

// Names in the 32-bit stdcall form, where the number after @ is the size of the arguments in
// bytes: grSstWinOpen takes seven of four bytes, hence @28. A new entry needs a member, a name at
// the same index and a higher GLIDE_ENTRIES.
const char* const GLIDENAMES[GLIDE_ENTRIES] = {
    "_grGlideInit@0",           "_grGlideShutdown@0",         "_grSstSelect@4",
    "_grSstWinOpen@28",         "_grSstWinClose@4",           "_grAlphaTestReferenceValue@4",
    "_grTexDownloadTable@8",    "_grRenderBuffer@4",          "_grBufferClear@12",
    "_grBufferSwap@4",          "_grFinish@0",                "_grClipWindow@16",
    "_grColorCombine@20",       "_grAlphaCombine@20",         "_grAlphaBlendFunction@16",
    "_grCullMode@4",            "_grTexFilterMode@12",        "_grDitherMode@4",
    "_grChromakeyMode@4",       "_grAlphaTestFunction@4",     "_grDepthBufferMode@4",
    "_grDepthBufferFunction@4", "_grDepthMask@4",             "_grFogColorValue@4",
    "_grFogMode@4",             "_grFogTable@4",              "_grLfbLock@24",
    "_grLfbUnlock@8",           "_grLfbWriteRegion@36",       "_grLfbReadRegion@28",
    "_grDrawTriangle@12",       "_grDrawLine@8",              "_grDrawPoint@4",
    "_guGammaCorrectionRGB@12", "_grDepthBiasLevel@4",        "_grTexMipMapMode@12",
    "_grTexCombine@28",         "_grTexCalcMemRequired@16",   "_grTexDownloadMipMap@16",
    "_grTexMinAddress@4",       "_grTexMaxAddress@4",         "_grTexSource@16",
    "_grTexClampMode@12",       "_grTexLodBiasValue@8",       "_grGet@12",
    "_grGetString@4",           "_grAADrawTriangle@24",       "_grChromakeyValue@4",
    "_grEnable@4",              "_grDisable@4",               "_grErrorSetCallback@4",
    "_grTexDownloadMipMapLevelPartial@40", "_grQueryResolutions@8", "_grCoordinateSpace@4",
    "_grVertexLayout@12",
};

// The vertex Glide is given: the layout declared at every mode open.
struct GlideVertex {
    // The offsets matter, not just the fields: x and y start at 0, z at 8, q at 12, argb at 16 and
    // s at 24. The layout table in openmode() repeats these numbers and has to change along with
    // the struct.
    float x, y, z, q;
    uint32_t argb;
    // Copied from the caller's vertex but not declared to Glide: no row of the layout table names
    // offset 20. It still has to stay, since s and t are declared at 24.
    uint32_t specular;
    float s, t;
};
static_assert(sizeof(GlideVertex) == 32);

// A texture handle is the address of one of these records. The host's allocator provides them,
// they are chained through next, and KORVEN_treset frees the whole chain at once, so a single
// texture has no release of its own.
struct GlideTextureRecord {
    G3TexInfo info;
    uint32_t start;
    int32_t evenodd;
    GlideTextureRecord* next;
};

// The resolution member is the code handed to grSstWinOpen. A row with usable at 0 is still listed
// by size, but measure() leaves its buffer counts at zero, which makes openmode() drop any
// auxiliary buffer asked for with it.
struct ModeRow {
    uint32_t width, height;
    int32_t resolution;
    uint32_t usable;
};
constexpr int MODES = 16;
// Row 0 is a filler so that a mode number is used as the index directly. Valid modes are 1 to 16,
// which openmode() checks before it reads the table.
const ModeRow MODEROWS[MODES + 1] = {
    {0, 0, 0, 0},        {640, 480, 7, 1},   {800, 600, 8, 1},     {320, 200, 0, 0},   {320, 240, 1, 0},
    {400, 256, 2, 0},    {512, 384, 3, 1},   {640, 200, 4, 0},     {640, 350, 5, 0},   {640, 400, 6, 1},
    {960, 720, 9, 1},    {856, 480, 10, 1},  {512, 256, 11, 0},    {1024, 768, 12, 1}, {1280, 1024, 13, 0},
    {1600, 1200, 14, 0}, {400, 300, 15, 0},
};

const uint32_t TEXTURETYPES[13] = {0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0xFFFFFFFFu};
const char BUILDSTAMP[] = "korvfx2 of the varovm project";

using TriFunc = void (*)(const GlideVertex*, const GlideVertex*, const GlideVertex*);
using LineFunc = void (*)(const GlideVertex*, const GlideVertex*);

// The two bits are separate stages. The first is set once Glide has been initialised to stay, the
// second at the very end of a successful openmode(), and KORVEN_restore clears both together.
enum : uint32_t { FLAG_INITIALISED = 1, FLAG_MODEOPEN = 2 };
// The values 0, 1 and 2 are the host's own values for DRIVERSTATE_CULL, cast without a table in
// handle(), so the order is part of the interface.
enum CullSign { CULLSIGN_NONE, CULLSIGN_NEGATIVE, CULLSIGN_NONNEGATIVE };

struct Driver {
    uint32_t flags = 0;
    os::Library* library = nullptr;
    GlideEntryTable gl{};
    int32_t boards = 0;
    // Only ever set, through the OR in measure(), and not cleared by KORVEN_restore. While it is
    // set, the DirectDraw and pass-through keys are refused.
    bool rush = false;
    bool usedirectdraw = false;
    os::DisplayDevice* directdraw = nullptr;
    HostHooks host;
    bool defaultmessage = false;     // the message output is the driver's own
    uint32_t version = 105;
    uintptr_t context = 0;
    WindowRequest moderequest;
    // The size of the open mode, as Glide's viewport reports it or else from the mode row. The
    // lock record and the clipping of rectangle reads and writes depend on it.
    int32_t screenwidth = 640, screenheight = 480;
    DriverAbout about{};
    bool aboutfilled = false;
    uint32_t cluttypes[6] = {0, 0, 0, 0, 5, 0xFFFFFFFFu};
    DriverDisplayMode modes[MODES + 1] = {};
    int32_t palettetype = g3::TEXTABLE_PALETTE;

    // The next free texture address. placetexture() moves it forward, KORVEN_talloc puts it back
    // when the record cannot be allocated, and KORVEN_treset returns it to the start of the unit's
    // memory.
    uint32_t nextaddress = 0;
    GlideTextureRecord* textures = nullptr;
    // Which combine is in force: -1 before a first choice, 0 for untextured drawing, 1 for
    // textured. KORVEN_settexture compares against it so that the combine is sent again just when
    // drawing moves from one kind to the other.
    int texturedcombine = -1;

    uint32_t background = 0;
    // The value the depth buffer is cleared to. It is the largest 16-bit depth, so under the
    // less-or-equal test the first thing drawn at a pixel passes.
    uint32_t depthclear = 0xFFFF;
    bool antialias = false, trilinear = false;
    int32_t shadelocal = g3::LOCAL_ITERATED;
    bool shade3 = false;
    CullSign cull = CULLSIGN_NONE;
    uint32_t swapcount = 1;
    // How many buffer swaps may still be queued when KORVEN_pageflip issues the next one.
    int32_t maxpending = 0;
    int32_t renderbuffer = 0;

    TriFunc trislot = nullptr, quadslot = nullptr;
    LineFunc lineslot = nullptr;
};

Driver drv;
// An atexit registration cannot be withdrawn, so this outlives KORVEN_restore and keeps repeated
// init and restore cycles from stacking up handlers.
bool exitregistered;

// ---- messages --------------------------------------------------------------------------------

// The output in place when the host gives none: the text on standard
// output, and a fatal one ends the process.
void printmessage(int32_t kind, const char* text)
{
    std::fputs(text ? text : "", stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (kind == HOSTMSG_FATAL)
        os::exitprocess(10);
}

// Handed to Glide as its error callback. The output is looked up at the time of the error, so a
// host that replaces its message function later is served at once. With the driver's own output in
// place, a fatal error ends the process.
void glideerror(const char* text, int32_t fatal)
{
    if (drv.host.message)
        drv.host.message(fatal ? HOSTMSG_FATAL : HOSTMSG_CONSOLE, text);
}

// ---- slots -----------------------------------------------------------------------------------

void basetri(const GlideVertex* a, const GlideVertex* b, const GlideVertex* c)
{
    gcall(drv.gl.grDrawTriangle, static_cast<const void*>(a), static_cast<const void*>(b),
          static_cast<const void*>(c));
}

void aatri(const GlideVertex* a, const GlideVertex* b, const GlideVertex* c)
{
    // The three trailing ones ask for smoothing on the edges ab, bc and ca in turn.
    gcall(drv.gl.grAADrawTriangle, static_cast<const void*>(a), static_cast<const void*>(b),
          static_cast<const void*>(c), 1, 1, 1);
}

// The quad's shared diagonal stays hard.
void aaquad(const GlideVertex* a, const GlideVertex* b, const GlideVertex* c)
{
    // The zero is for the edge ca, so whoever draws a quad through quadslot must pass each half
    // with the diagonal running between its third and first vertex. Smoothing that edge would let
    // the background show through along the seam.
    gcall(drv.gl.grAADrawTriangle, static_cast<const void*>(a), static_cast<const void*>(b),
          static_cast<const void*>(c), 1, 1, 0);
}

void baseline(const GlideVertex* a, const GlideVertex* b)
{
    gcall(drv.gl.grDrawLine, static_cast<const void*>(a), static_cast<const void*>(b));
}

// Trilinear filtering is the two units' blend: no second pass here.
void chooseslots()
{
    // Drawing goes through these pointers instead of testing the antialias flag for each triangle.
    // They must be chosen again whenever the flag changes, and bind() chooses them once so that
    // they are set before a first draw.
    drv.trislot = drv.antialias ? aatri : basetri;
    drv.quadslot = drv.antialias ? aaquad : basetri;
    drv.lineslot = baseline;
}

// ---- binding ---------------------------------------------------------------------------------

bool bind()
{
    // A second call keeps the library already loaded, so callers can ask for the binding without
    // knowing whether it exists.
    if (drv.library)
        return true;
    if (!drv.host.message) {
        // Put in place before the library is loaded and remembered as the driver's own, so that
        // KORVEN_restore removes this output but leaves one the host supplied.
        drv.host.message = printmessage;
        drv.defaultmessage = true;
    }
    os::Library* library = os::loadlibrary("glide3x.dll");
    if (!library)
        return false;
    drv.library = library;
    // The struct is walked as an array of pointers, entry i receiving the address found for name
    // i. A successful return means the library was loaded, not that each name was found, which is
    // why the start-up functions test grGlideInit and grGet afterwards.
    void** entries = reinterpret_cast<void**>(&drv.gl);
    for (int i = 0; i < GLIDE_ENTRIES; i++)
        entries[i] = os::bindsymbol(library, GLIDENAMES[i]);
    chooseslots();
    return true;
}

void unbind()
{
    if (drv.library)
        os::freelibrary(drv.library);
    drv.library = nullptr;
    // The pointers lead into a library that is gone, so the table is emptied with it. Otherwise
    // the tests for grGlideInit and grGet would accept stale addresses.
    drv.gl = GlideEntryTable{};
}

int32_t getone(uint32_t pname, bool& ok)
{
    int32_t value = 0;
    // grGet returns the number of bytes it wrote, with 0 for failure. Since 0 is also a proper
    // answer to many queries, success travels separately through ok.
    ok = gcall(drv.gl.grGet, pname, 4u, &value) != 0;
    return value;
}

int32_t boardcount()
{
    bool ok;
    const int32_t n = getone(g3::GET_NUM_BOARDS, ok);
    return ok ? n : 0;
}

bool foglimit()
{
    bool ok;
    const int32_t entries = getone(g3::GET_FOG_TABLE_ENTRIES, ok);
    // The fog tables here hold 64 entries, and grFogTable reads as many as the library says it
    // uses. A library with a larger table would read past the end, so it is given none.
    return ok && entries <= 64;
}

// ---- the board -------------------------------------------------------------------------------

void measure()
{
    // Needs an initialised Glide, since every answer comes from the library. It runs again at each
    // mode open and at KORVEN_about, and therefore rewrites its results in place instead of adding
    // to them; the exception is rush, which stays set.
    Driver& d = drv;
    DriverAbout& a = d.about;
    struct Model {
        const char* name;
        uint32_t subtype;
        bool rush;
        bool directdraw;
    };
    // The hardware string must match in full. A board with another name gets subtype 0 and no
    // DirectDraw, and leaves rush as it was.
    static const Model models[] = {{"Voodoo Graphics", 0, false, true},
                                   {"Voodoo Rush", 1, true, false},
                                   {"Voodoo2", 2, false, true},
                                   {"Voodoo Banshee", 3, true, false}};
    const char* hardware = gcall(d.gl.grGetString, static_cast<uint32_t>(g3::STRING_HARDWARE));
    a.subtype = 0;
    d.usedirectdraw = false;
    for (const Model& m : models)
        if (hardware && std::strcmp(hardware, m.name) == 0) {
            a.subtype = m.subtype;
            d.rush = d.rush || m.rush;
            d.usedirectdraw = m.directdraw;
        }
    // The buffers come from the library's own list below; of the memory
    // only its kind is kept: a board without memory of its own shares the
    // system's.
    bool ok;
    const int32_t megabytes = getone(g3::GET_MEMORY_FB, ok);
    a.textureramtype = ok && megabytes != 0 ? 1 : 3;
    for (int i = 1; i <= MODES; i++) {
        const ModeRow& m = MODEROWS[i];
        DriverDisplayMode& r = d.modes[i];
        // Cleared first because the counts below are built up with std::max, and a figure from an
        // earlier measurement would otherwise survive.
        r = DriverDisplayMode{};
        r.width = m.width;
        r.height = m.height;
        r.bpp = 16;
        r.format = DRIVERFORMAT_565;
        r.usable = m.usable;
        if (!m.usable)
            continue;
        // The most colour buffers the library offers for the resolution,
        // without and with an auxiliary buffer.
        const G3Resolution match{static_cast<uint32_t>(m.resolution), g3::QUERY_ANY, g3::QUERY_ANY, g3::QUERY_ANY};
        // With no list given, the call answers with the number of bytes the list needs; the second
        // call fills it. An answer that is not a whole number of entries is ignored, and the mode
        // then keeps zero buffers.
        const int32_t bytes = gcall(d.gl.grQueryResolutions, &match, static_cast<G3Resolution*>(nullptr));
        if (bytes <= 0 || bytes % static_cast<int32_t>(sizeof(G3Resolution)))
            continue;
        auto* list = static_cast<G3Resolution*>(std::malloc(static_cast<size_t>(bytes)));
        if (!list)
            continue;
        const int32_t got = gcall(d.gl.grQueryResolutions, &match, list);
        // Reads no further than the memory allocated, even if the second call reports more than
        // the first did.
        for (int32_t k = 0; k < std::min(got, bytes) / static_cast<int32_t>(sizeof(G3Resolution)); k++) {
            // Entries with no auxiliary buffer raise one count, entries with one raise the other,
            // and entries with more are passed over. If the library lists 2 and 3 colour buffers
            // without an auxiliary and 2 with one, the results are 3 and 2.
            uint32_t& column = list[k].auxbuffers ? r.colourbuffersaux : r.colourbuffers;
            if (list[k].auxbuffers <= 1)
                column = std::max(column, list[k].colourbuffers);
        }
        std::free(list);
    }
    a.displaymodes = d.modes;
    const int64_t low = gcall(d.gl.grTexMinAddress, g3::TMU0);
    const int64_t high = gcall(d.gl.grTexMaxAddress, g3::TMU0);
    // Worked out in 64 bits so that the subtraction cannot wrap. A positive size is rounded up to
    // a multiple of 16, as the highest address is a last starting point and not the end of memory:
    // 2097144 becomes 2097152.
    int64_t size = high - low;
    if (size > 0)
        size = (size + 15) & ~int64_t{15};
    a.textureramsize = static_cast<uint32_t>(size);
    const char* extensions = gcall(d.gl.grGetString, static_cast<uint32_t>(g3::STRING_EXTENSION));
    // The extension decides two things that must agree: the table type KORVEN_tupdate downloads
    // palettes as, and the palette type advertised to the host in slot 4.
    const bool palette6666 = extensions && std::strstr(extensions, "PALETTE6666");
    d.palettetype = palette6666 ? g3::TEXTABLE_PALETTE_6666 : g3::TEXTABLE_PALETTE;
    d.cluttypes[4] = palette6666 ? 1 : 5;
}

void fillabout()
{
    DriverAbout& a = drv.about;
    a.signature = 0x33444632;
    a.size = 128;
    // Taken when the record is first filled and not refreshed later, so a DRIVERSTATE_VERSION key
    // shows up here only if it arrives before the first KORVEN_about or KORVEN_init.
    a.version = drv.version;
    a.caps = 0x0E;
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
    a.cluttypes = drv.cluttypes;
    // The table holds one row more than this count, because row 0 is the filler and modes are
    // numbered from 1.
    a.numdisplaymodes = MODES;
    // The record points into the driver's own storage, so a host that keeps the pointer sees the
    // figures change when measure() runs again.
    a.displaymodes = drv.modes;
    std::snprintf(a.name, sizeof a.name, "%s", "3Dfx Voodoo 2");
    a.buildstamp = BUILDSTAMP;
    a.dxversion = 5;
}

// ---- mode open -------------------------------------------------------------------------------

void releasedirectdraw()
{
    if (drv.directdraw)
        os::releasedisplaydevice(drv.directdraw);
    drv.directdraw = nullptr;
}

void makedirectdraw()
{
    // Keeps an existing device, and makes none for a board that does not use DirectDraw. A failure
    // here is not passed on: if the cooperative level is refused the device is released again and
    // the mode open goes on without it.
    if (drv.directdraw || !drv.usedirectdraw)
        return;
    drv.directdraw = os::createdisplaydevice(nullptr, false);
    if (drv.directdraw && os::setcooperativelevel(drv.directdraw, static_cast<os::WindowHandle>(drv.host.window),
                                                  drv.host.windowed == 0, false) != os::DISPLAY_OK)
        releasedirectdraw();
}

void setdefaults(int32_t colourbuffers, int32_t auxbuffers)
{
    // The order counts, because some keys write the same Glide setting. Transparency 2 sets the
    // alpha test to greater, then alpha test 16 replaces it with greater-or-equal against 16.
    // Likewise the shade key follows the texture key and sends the combine anew, even when the
    // texture key found nothing to change.
    const intptr_t defaults[][2] = {
        {DRIVERSTATE_TEXTURE, 0},
        {DRIVERSTATE_CULL, 1},
        {DRIVERSTATE_FILTER, 1},
        {DRIVERSTATE_SHADE, 1},
        {DRIVERSTATE_TRANSPARENCY, 2},
        {DRIVERSTATE_ALPHATEST, 16},
        {DRIVERSTATE_MIPMAP, 1},
        {DRIVERSTATE_BACKGROUNDCOLOUR, 0},
        {DRIVERSTATE_CHROMACOLOUR, 0},
        {DRIVERSTATE_DITHER, 1},
        {DRIVERSTATE_FOGDENSITY, 0},
        {DRIVERSTATE_FOGCOLOUR, static_cast<intptr_t>(0xFFFFFFFFu)},
        {DRIVERSTATE_BLENDMODE, 0},
        {DRIVERSTATE_TEXTURECLAMP, 0},
        {DRIVERSTATE_GAMMAVALUE, bitsof(1.0f)},
        {DRIVERSTATE_DEPTHBIAS, 0},
        {DRIVERSTATE_LODBIAS, bitsof(0.0f)},
        {DRIVERSTATE_LODBIAS, bitsof(0.0f)},
        {DRIVERSTATE_DEPTHBUFFER, auxbuffers ? 2 : 0},
        {DRIVERSTATE_MAXPENDING, colourbuffers > 2 ? colourbuffers - 2 : 0},
    };
    // Sent through the exported function so that the host gets the same reports as for keys it
    // sets itself.
    for (const auto& kv : defaults)
        KORVEN_setstate(static_cast<int32_t>(kv[0]), kv[1]);
    drv.swapcount = 1;
}

int32_t openmode(int32_t mode, int32_t colourbuffers, int32_t auxbuffers)
{
    Driver& d = drv;
    // The old window is closed before the arguments are looked at, so a refused request still
    // leaves no mode open. Mode 0 with no buffers is thus the way to close, and KORVEN_restore
    // uses it.
    if (d.flags & FLAG_MODEOPEN) {
        gcall(d.gl.grSstWinClose, d.context);
        d.context = 0;
        d.flags &= ~FLAG_MODEOPEN;
    }
    if (colourbuffers == 0 || mode < 1 || mode > MODES)
        return 0;
    // The window opens on an initialised library, whatever state it is in.
    if (!(d.flags & FLAG_INITIALISED)) {
        if (!bind())
            return 0;
        gcall(d.gl.grGlideInit);
        d.flags |= FLAG_INITIALISED;
    }
    const ModeRow& row = MODEROWS[mode];
    // A windowed board of subtype 1 is first opened with no resolution of its own. If that fails,
    // the open is tried once more with the resolution of the mode row.
    const int32_t resolution = d.about.subtype == 1 && d.host.windowed ? g3::RES_NONE : row.resolution;
    // The auxiliary buffer gives way before the colour buffers do. If three colour buffers are
    // wanted and the library offers two at most beside an auxiliary one, the mode opens with three
    // and no depth buffer, and setdefaults() then turns depth testing off.
    if (auxbuffers && d.modes[mode].colourbuffersaux < static_cast<uint32_t>(colourbuffers))
        auxbuffers = 0;
    gcall(d.gl.grErrorSetCallback, static_cast<G3ErrorCallback>(glideerror));
    KORVEN_setstate(DRIVERSTATE_GAMMAVALUE, bitsof(1.0f));
    uintptr_t context = gcall(d.gl.grSstWinOpen, d.host.window, resolution, 0, 0, 0, colourbuffers, auxbuffers);
    if (!context && resolution == g3::RES_NONE)
        context = gcall(d.gl.grSstWinOpen, d.host.window, row.resolution, 0, 0, 0, colourbuffers, auxbuffers);
    if (!context)
        return 0;
    d.context = context;
    // Has to come before measure(), which sets usedirectdraw again from the board's model and
    // would discard a choice the host made with DRIVERSTATE_USEDIRECTDRAW.
    makedirectdraw();
    int32_t viewport[4] = {};
    // The viewport is four integers of four bytes, the last two being width and height. A shorter
    // answer is not used, and the mode row supplies the size.
    if (gcall(d.gl.grGet, static_cast<uint32_t>(g3::GET_VIEWPORT), 16u, viewport) >= 16) {
        d.screenwidth = viewport[2];
        d.screenheight = viewport[3];
    } else {
        d.screenwidth = static_cast<int32_t>(row.width);
        d.screenheight = static_cast<int32_t>(row.height);
    }
    measure();
    // Opening a mode discards the textures of the previous one. Handles the host still holds point
    // to freed records from here on and must not be used again.
    KORVEN_treset();
    gcall(d.gl.grTexCombine, g3::TMU0, g3::FUNC_LOCAL, g3::FACTOR_ZERO, g3::FUNC_LOCAL, g3::FACTOR_ZERO, 0, 0);
    gcall(d.gl.grEnable, static_cast<uint32_t>(g3::ALLOW_MIPMAP_DITHER));
    gcall(d.gl.grCoordinateSpace, static_cast<int32_t>(g3::WINDOW_COORDS));
    // The parameters drv's vertices do not carry are switched off by name, so that nothing
    // declared earlier stays in force. Their offset of 0 has no meaning.
    const uint32_t on = g3::PARAM_ENABLE, off = g3::PARAM_DISABLE;
    const struct {
        uint32_t param;
        int32_t offset;
        uint32_t mode;
    } layout[] = {
        {g3::PARAM_XY, 0, on},     {g3::PARAM_Z, 8, on},     {g3::PARAM_Q, 12, on},    {g3::PARAM_PARGB, 16, on},
        {g3::PARAM_ST0, 24, on},   {g3::PARAM_W, 0, off},    {g3::PARAM_FOG_EXT, 0, off}, {g3::PARAM_A, 0, off},
        {g3::PARAM_RGB, 0, off},   {g3::PARAM_ST1, 0, off},  {g3::PARAM_ST2, 0, off},  {g3::PARAM_Q0, 0, off},
        {g3::PARAM_Q1, 0, off},    {g3::PARAM_Q2, 0, off},
    };
    for (const auto& l : layout)
        gcall(d.gl.grVertexLayout, l.param, l.offset, l.mode);
    // Glide's own culling stays off because culled() has already decided by the time a triangle
    // reaches the library.
    gcall(d.gl.grCullMode, static_cast<int32_t>(g3::CULL_DISABLE));
    setdefaults(colourbuffers, auxbuffers);
    // Set last, so the flag stands for a window that is open, measured and given its default
    // state.
    d.flags |= FLAG_MODEOPEN;
    return 1;
}

// Runs when the message posted by KORVEN_setvideomode reaches the window's own thread. A request
// that can no longer be taken is left alone, yet the message still counts as handled.
int32_t modehandler(void*, uintptr_t, uint32_t, uintptr_t first, intptr_t second, intptr_t* result)
{
    if (!takewindowrequest(drv.moderequest))
        return 1;
    // Undoes the packing in KORVEN_setvideomode: 258 gives 258 & 0xFF = 2 colour buffers and 258
    // >> 8 = 1 auxiliary buffer. The colour buffer count must therefore stay below 256.
    const int32_t opened =
        openmode(static_cast<int32_t>(first), static_cast<int32_t>(second & 0xFF), static_cast<int32_t>(second >> 8));
    // The message result is 0 for success, the opposite of the value passed to
    // finishwindowrequest(), which is what KORVEN_setvideomode returns to the host.
    if (result)
        *result = opened == 0 ? 1 : 0;
    finishwindowrequest(drv.moderequest, opened);
    return 1;
}

void restoreatexit()
{
    // At process exit the host's registration hook may no longer be usable, so it is dropped
    // before the restore, whose mode close would otherwise pass it on to requestonwindow().
    drv.host.registerhandler = nullptr;
    KORVEN_restore();
}

// ---- state keys ------------------------------------------------------------------------------

void issuecombine()
{
    Driver& d = drv;
    // The textured forms multiply the texture by the local colour, either iterated over the
    // triangle or constant. Shade 3 also adds the local alpha to the colour and takes alpha from
    // the texture alone. Untextured drawing shows the local colour by itself, and while the choice
    // is still -1 nothing is sent.
    if (d.texturedcombine == 1) {
        if (d.shade3) {
            gcall(d.gl.grColorCombine, g3::FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA, g3::FACTOR_LOCAL, d.shadelocal,
                  g3::OTHER_TEXTURE, 0);
            gcall(d.gl.grAlphaCombine, g3::FUNC_SCALE_OTHER, g3::FACTOR_ONE, d.shadelocal, g3::OTHER_TEXTURE, 0);
        } else {
            gcall(d.gl.grColorCombine, g3::FUNC_SCALE_OTHER, g3::FACTOR_LOCAL, d.shadelocal, g3::OTHER_TEXTURE, 0);
            gcall(d.gl.grAlphaCombine, g3::FUNC_SCALE_OTHER, g3::FACTOR_LOCAL, d.shadelocal, g3::OTHER_TEXTURE, 0);
        }
    } else if (d.texturedcombine == 0) {
        gcall(d.gl.grColorCombine, g3::FUNC_LOCAL, g3::FACTOR_ZERO, d.shadelocal, g3::OTHER_CONSTANT, 0);
        gcall(d.gl.grAlphaCombine, g3::FUNC_LOCAL, g3::FACTOR_ZERO, d.shadelocal, g3::OTHER_CONSTANT, 0);
    }
}

// Keys kept for the host; reported here and again on the way out.
bool store(int32_t key, intptr_t value)
{
    Driver& d = drv;
    if (d.host.keep(key, value)) {
        // The host has now supplied an output of its own, so KORVEN_restore must not clear it as
        // if it were the driver's.
        if (key == DRIVERSTATE_HOSTSERVICES || key == DRIVERSTATE_MESSAGEFUNC)
            d.defaultmessage = false;
        d.host.report(key, value);
        return true;
    }
    if (key == DRIVERSTATE_MAXPENDING) {
        d.maxpending = static_cast<int32_t>(value);
        d.host.report(key, value);
        return true;
    }
    return false;
}

// 1 accepted, 0 refused, -1 took effect but is answered with 0.
int handle(int32_t key, intptr_t value)
{
    Driver& d = drv;
    const int32_t v = static_cast<int32_t>(value);
    switch (key) {
    case DRIVERSTATE_TEXTURE:
        KORVEN_settexture(static_cast<TextureHandle>(value));
        return 1;
    case DRIVERSTATE_CULL:
        if (v < 0 || v > 2)
            return 0;
        d.cull = static_cast<CullSign>(v);
        return 1;
    case DRIVERSTATE_BACKGROUNDCOLOUR:
        d.background = static_cast<uint32_t>(value);
        return 1;
    case DRIVERSTATE_DEPTHBUFFER:
        // The value goes to Glide unchanged as the buffer mode, 1 for z and 2 for w. Turning depth
        // off below does not change that mode; it lets every pixel pass and stops depth writes.
        if (v == 1 || v == 2) {
            gcall(d.gl.grDepthBufferMode, v);
            gcall(d.gl.grDepthBufferFunction, static_cast<int32_t>(g3::CMP_LEQUAL));
            d.depthclear = 0xFFFF;
            gcall(d.gl.grDepthMask, 1);
            return 1;
        }
        if (v == 0) {
            gcall(d.gl.grDepthBufferFunction, static_cast<int32_t>(g3::CMP_ALWAYS));
            gcall(d.gl.grDepthMask, 0);
            return 1;
        }
        return 0;
    case DRIVERSTATE_DITHER:
        gcall(d.gl.grDitherMode, v ? g3::DITHER_4x4 : g3::DITHER_DISABLE);
        return 1;
    case DRIVERSTATE_SHADE:
        d.shadelocal = v == 0 ? g3::LOCAL_CONSTANT : g3::LOCAL_ITERATED;
        d.shade3 = v == 3;
        issuecombine();
        return 1;
    case DRIVERSTATE_FILTER:
        gcall(d.gl.grTexFilterMode, g3::TMU0, v, v);
        return 1;
    case DRIVERSTATE_LODBIAS:
        gcall(d.gl.grTexLodBiasValue, g3::TMU0, floatbits(value));
        gcall(d.gl.grTexLodBiasValue, g3::TMU1, floatbits(value));
        return 1;
    case DRIVERSTATE_ANTIALIAS:
        d.antialias = v != 0;
        if (v)
            gcall(d.gl.grEnable, static_cast<uint32_t>(g3::AA_ORDERED));
        else
            gcall(d.gl.grDisable, static_cast<uint32_t>(g3::AA_ORDERED));
        chooseslots();
        return 1;
    // Both ways of cutting out pixels meet here: 1 turns on the chroma key, 2 leaves it off, and
    // both set the alpha test to greater. The reference value stays the one last given with
    // DRIVERSTATE_ALPHATEST, which also replaces the comparison set here.
    case DRIVERSTATE_TRANSPARENCY:
        if (v < 0 || v > 2)
            return 0;
        gcall(d.gl.grChromakeyMode, v == 1 ? g3::CHROMAKEY_ENABLE : g3::CHROMAKEY_DISABLE);
        gcall(d.gl.grAlphaTestFunction, v == 0 ? g3::CMP_ALWAYS : g3::CMP_GREATER);
        return 1;
    case DRIVERSTATE_MIPMAP: {
        const bool trilinear = v == 3;
        // The units are reprogrammed only on a change into or out of trilinear. Going in also
        // replaces the alpha blend function, so a host that wants another DRIVERSTATE_BLENDMODE
        // has to set it afterwards.
        if (trilinear != d.trilinear) {
            if (trilinear) {
                gcall(d.gl.grAlphaBlendFunction, g3::BLEND_SRC_ALPHA, g3::BLEND_ONE_MINUS_SRC_ALPHA, g3::BLEND_ONE,
                      g3::BLEND_ZERO);
                // The first unit mixes its own texel with that of the second by the fraction
                // between two levels, while the second passes its texel through. This relies on
                // the even and odd levels being divided between the units.
                gcall(d.gl.grTexCombine, g3::TMU0, g3::FUNC_BLEND, g3::FACTOR_LOD_FRACTION, g3::FUNC_BLEND,
                      g3::FACTOR_LOD_FRACTION, 0, 0);
                gcall(d.gl.grTexCombine, g3::TMU1, g3::FUNC_LOCAL, g3::FACTOR_ZERO, g3::FUNC_LOCAL, g3::FACTOR_ZERO,
                      0, 0);
            } else {
                // Off again: the first unit shows its own texel, not a blend
                // with the second unit's unrelated one.
                gcall(d.gl.grTexCombine, g3::TMU0, g3::FUNC_LOCAL, g3::FACTOR_ZERO, g3::FUNC_LOCAL, g3::FACTOR_ZERO,
                      0, 0);
            }
        }
        d.trilinear = trilinear;
        chooseslots();
        // Value 3 is the host's and not a Glide mode, so it is translated to mode 1 with level
        // blending on; other values are passed on with blending off.
        gcall(d.gl.grTexMipMapMode, g3::TMU0, trilinear ? 1 : v, trilinear ? 1 : 0);
        gcall(d.gl.grTexMipMapMode, g3::TMU1, trilinear ? 1 : v, trilinear ? 1 : 0);
        return 1;
    }
    case DRIVERSTATE_CHROMACOLOUR:
        gcall(d.gl.grChromakeyValue, static_cast<uint32_t>(value));
        return 1;
    case DRIVERSTATE_TEXTURECLAMP: {
        const int32_t mode = v == 0 ? g3::CLAMP_CLAMP : g3::CLAMP_WRAP;
        gcall(d.gl.grTexClampMode, g3::TMU0, mode, mode);
        return 1;
    }
    case DRIVERSTATE_FOGDENSITY:
        if (v == 0) {
            gcall(d.gl.grFogMode, static_cast<int32_t>(g3::FOG_DISABLE));
            return 1;
        } else {
            // Table fog is switched on even when foglimit() then withholds the table. The -1 makes
            // KORVEN_setstate answer 0 and skip the report, although the fog mode has changed.
            gcall(d.gl.grFogMode, static_cast<int32_t>(g3::FOG_WITH_TABLE_ON_Q));
            uint8_t table[64];
            buildfogtable(v, table);
            if (foglimit())
                gcall(d.gl.grFogTable, static_cast<const uint8_t*>(table));
            return -1;
        }
    case DRIVERSTATE_FOGCOLOUR:
        gcall(d.gl.grFogColorValue, static_cast<uint32_t>(value));
        return 1;
    case DRIVERSTATE_FOGMODE:
        if (v == 0) {
            gcall(d.gl.grFogMode, static_cast<int32_t>(g3::FOG_DISABLE));
            return 1;
        }
        if (v == 1 || v == 2 || v == 4 || v == 8) {
            gcall(d.gl.grFogMode, static_cast<int32_t>(g3::FOG_WITH_TABLE_ON_Q));
            return 1;
        }
        return 0;
    case DRIVERSTATE_DEPTHBIAS:
    case DRIVERSTATE_ZBIAS:
        gcall(d.gl.grDepthBiasLevel, v);
        return 1;
    case DRIVERSTATE_VERSION:
        if (v == 104 || v == 105)
            d.version = static_cast<uint32_t>(v);
        return -1;
    case DRIVERSTATE_ALPHATEST:
        if (v == 0) {
            gcall(d.gl.grAlphaTestFunction, static_cast<int32_t>(g3::CMP_ALWAYS));
        } else {
            gcall(d.gl.grAlphaTestFunction, static_cast<int32_t>(g3::CMP_GEQUAL));
            gcall(d.gl.grAlphaTestReferenceValue, static_cast<uint32_t>(value));
        }
        return 1;
    case DRIVERSTATE_GAMMAVALUE:
        setgammaenvironment(floatbits(value));
        gcall(d.gl.guGammaCorrectionRGB, floatbits(value), floatbits(value), floatbits(value));
        return 1;
    case DRIVERSTATE_SWAPCOUNT:
        d.swapcount = static_cast<uint32_t>(value);
        return 1;
    case DRIVERSTATE_BLENDMODE:
        if (v < 0 || v > 3)
            return 0;
        gcall(d.gl.grAlphaBlendFunction, BLENDPAIRS[v][0], BLENDPAIRS[v][1], g3::BLEND_ONE, g3::BLEND_ZERO);
        return 1;
    case DRIVERSTATE_FOGTABLEPTR:
        // The host's table must hold as many entries as the library reads, which foglimit() caps
        // at 64. A null pointer is accepted and does nothing.
        if (value && foglimit())
            gcall(d.gl.grFogTable, reinterpret_cast<const uint8_t*>(value));
        return 1;
    case DRIVERSTATE_DEPTHWRITE:
        gcall(d.gl.grDepthMask, v);
        return 1;
    case DRIVERSTATE_USEDIRECTDRAW:
        if (d.rush)
            return 0;
        d.usedirectdraw = v != 0;
        return 1;
    case DRIVERSTATE_PASSTHROUGH:
        if (d.rush)
            return 0;
        // The sense is reversed: a non-zero value disables Glide's pass-through, and zero enables
        // it.
        if (v)
            gcall(d.gl.grDisable, static_cast<uint32_t>(g3::PASSTHRU));
        else
            gcall(d.gl.grEnable, static_cast<uint32_t>(g3::PASSTHRU));
        return 1;
    case DRIVERSTATE_GLIDEMODULE:
        // Here the value is an address to write to: the caller passes a pointer to a pointer and
        // receives the library handle. The library remains the driver's to free.
        if (!value)
            return 0;
        *reinterpret_cast<void**>(value) = d.library;
        return 1;
    default:
        // Keys the driver does not act on may still be ones the host's hooks keep. An accepted key
        // of this kind is reported by store() and then once more by KORVEN_setstate.
        return store(key, value) ? 1 : 0;
    }
}

// ---- vertices --------------------------------------------------------------------------------

inline void convert(const DriverVertex* in, GlideVertex& out)
{
    out.x = in->x;
    out.y = in->y;
    out.z = scaleexponent(in->z, 16);
    out.q = in->rhw;
    out.argb = in->colour;
    out.specular = in->specular;
    // Glide interpolates texture coordinates linearly and divides by q at each pixel, so u and v
    // have to be multiplied by the reciprocal w beforehand. The plain rhw goes out as q, where the
    // fog table is looked up too.
    const float q = scaleexponent(in->rhw, 8);
    out.s = in->u * q;
    out.t = in->v * q;
}

// Culled by the sign of the area of the caller's vertices: a negative sign
// drops areas with the sign bit set (-0 too), a non-negative one the rest.
bool culled(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c)
{
    if (drv.cull == CULLSIGN_NONE)
        return false;
    // Twice the signed area, taken before conversion. For a (0,0), b (1,0), c (0,1) it is 1*1 -
    // 0*0 = 1, so CULLSIGN_NEGATIVE keeps the triangle and CULLSIGN_NONNEGATIVE drops it. Swapping
    // b and c gives -1 and the opposite result.
    const float area = (c->y - a->y) * (b->x - a->x) - (c->x - a->x) * (b->y - a->y);
    return drv.cull == CULLSIGN_NEGATIVE ? std::signbit(area) : !std::signbit(area);
}

// The driver's side of the shared drawing code, which GLIDE_DRAW_EXPORTS takes as a parameter. The
// slot functions read drv when called, so a change of antialiasing applies to the next primitive.
struct Fx2 {
    using Vertex = GlideVertex;
    // The leading :: is needed: inside the struct the plain name means this member, and the call
    // would recurse.
    static void convert(const DriverVertex* in, GlideVertex& out) { ::convert(in, out); }
    static bool culled(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c) { return ::culled(a, b, c); }
    static TriFunc trislot() { return drv.trislot; }
    static TriFunc quadslot() { return drv.quadslot; }
    static LineFunc lineslot() { return drv.lineslot; }
    static void point(const GlideVertex* v) { gcall(drv.gl.grDrawPoint, static_cast<const void*>(v)); }
    // Must equal the size of GlideVertex, which the assertion beside that struct holds at 32.
    static uint32_t stride() { return 32; }
};

int32_t lodcode(int l)
{
    // In Glide 3 the level code is the base-2 logarithm of the size, so 256 is 8 and 1 is 0.
    // Anything outside that range becomes 0.
    return l >= 0 && l <= 8 ? l : 0;
}

int32_t glideformat(int32_t code)
{
    switch (code) {
    case DRIVERFORMAT_PAL8: return g3::TEXFMT_P8;
    case DRIVERFORMAT_1555: return g3::TEXFMT_1555;
    case DRIVERFORMAT_565: return g3::TEXFMT_565;
    case DRIVERFORMAT_4444: return g3::TEXFMT_4444;
    case DRIVERFORMAT_AI44: return g3::TEXFMT_AI44;
    case DRIVERFORMAT_AP88: return g3::TEXFMT_AP88;
    default: return 0;
    }
}

}  // namespace

// ---- start-up and modes ------------------------------------------------------------------------

KORVEN_API const DriverAbout* KORVEN_about()
{
    Driver& d = drv;
    if (!d.aboutfilled) {
        fillabout();
        d.aboutfilled = true;
    }
    // With Glide already up, the library must not be initialised and shut down again under the
    // host, so the figures are just refreshed.
    if (d.flags & FLAG_INITIALISED) {
        measure();
        return &d.about;
    }
    // Glide is brought up just long enough to be measured. The order of the tests keeps
    // grGlideInit from being called through an empty pointer or without a board. If one fails, the
    // host still gets the record with its fixed fields filled.
    if (bind() && d.gl.grGlideInit && d.gl.grGet && boardcount() >= 1) {
        d.gl.grGlideInit();
        gcall(d.gl.grErrorSetCallback, static_cast<G3ErrorCallback>(glideerror));
        gcall(d.gl.grDisable, static_cast<uint32_t>(g3::SHAMELESS_PLUG));
        measure();
        gcall(d.gl.grGlideShutdown);
    }
    unbind();
    return &d.about;
}

KORVEN_API int32_t KORVEN_is()
{
    Driver& d = drv;
    int32_t rating;
    // A rating set in the environment is returned before the library is touched, so it works
    // without Glide installed.
    if (envvalue("VOODOO2_IS", rating))
        return rating;
    if (!bind())
        return 0;
    if (!d.gl.grGet || !d.gl.grGlideInit || boardcount() < 1) {
        unbind();
        return 0;
    }
    d.gl.grGlideInit();
    gcall(d.gl.grErrorSetCallback, static_cast<G3ErrorCallback>(glideerror));
    // Compared byte by byte with the texts' own ends: below "3.00" fails,
    // up to "3.10.9" rates best.
    char version[8] = {};
    // At most seven characters are copied into an array of eight zeros, so the text is terminated
    // whatever the length of the library's string.
    std::strncpy(version, fromfirstdigit(gcall(d.gl.grGetString, static_cast<uint32_t>(g3::STRING_VERSION))),
                 sizeof version - 1);
    // The lengths 5 and 7 take in the closing zero. The order is by character and not by number:
    // "3.10.10" compares below "3.10.9" at its sixth character and rates 100, while "3.2" lies
    // above it and rates 95.
    if (std::memcmp(version, "3.00", 5) < 0)
        rating = 0;
    else
        rating = std::memcmp(version, "3.10.9", 7) <= 0 ? 100 : 95;
    gcall(d.gl.grGlideShutdown);
    unbind();
    return rating;
}

KORVEN_API int32_t KORVEN_selectdisplay(int32_t board)
{
    bool ok;
    const int32_t count = getone(g3::GET_NUM_BOARDS, ok);
    // With no boards the count is 0, so even board 0 is refused. That is how KORVEN_init finds out
    // that there is nothing to drive.
    if (!ok || board < 0 || board >= count)
        return 0;
    gcall(drv.gl.grSstSelect, board);
    return 1;
}

KORVEN_API int32_t KORVEN_init()
{
    Driver& d = drv;
    // A second call answers 0, the same as a failure, and leaves the running driver untouched.
    if (d.flags & FLAG_INITIALISED)
        return 0;
    if (!bind())
        return 0;
    if (!d.gl.grGlideInit || !d.gl.grGet) {
        unbind();
        return 0;
    }
    d.gl.grGlideInit();
    gcall(d.gl.grErrorSetCallback, static_cast<G3ErrorCallback>(glideerror));
    // From here on Glide is initialised, so giving up means shutting it down before the library is
    // released.
    if (!KORVEN_selectdisplay(0)) {
        gcall(d.gl.grGlideShutdown);
        unbind();
        return 0;
    }
    d.boards = boardcount();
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
    return d.boards;
}

KORVEN_API int32_t KORVEN_restore()
{
    Driver& d = drv;
    // Safe to call twice, as happens when the host restores the driver and the exit handler runs
    // later.
    if (!(d.flags & FLAG_INITIALISED))
        return 1;
    if (d.flags & FLAG_MODEOPEN) {
        // The close takes the same route as an open, through the window's thread if need be. It
        // must come while the registration hook and the library are still there, hence before the
        // lines below.
        KORVEN_setvideomode(0, 0, 0);
        releasedirectdraw();
    }
    d.host.registerhandler = nullptr;
    closewindowrequest(d.moderequest);
    gcall(d.gl.grGlideShutdown);
    unbind();
    // Dropped after the shutdown, so that errors raised during it are still printed. The next
    // bind() installs the output afresh.
    if (d.defaultmessage)
        d.host.message = nullptr;
    d.defaultmessage = false;
    d.flags = 0;
    return 1;
}

// Glide stays initialised from KORVEN_init to KORVEN_restore: a mode change
// never shuts it down.
KORVEN_API int32_t KORVEN_setvideomode(int32_t mode, int32_t colourbuffers, int32_t auxbuffers)
{
    Driver& d = drv;
    // The host is asked anew at each mode change, as its window may have been replaced. An answer
    // of 0 keeps the window known so far.
    if (d.host.windowhandle)
        if (const uintptr_t w = d.host.windowhandle())
            d.host.window = w;
    const os::WindowHandle window = static_cast<os::WindowHandle>(d.host.window);
    if (window) {
        os::raisewindow(window);
        // The open has to run on the thread that owns the window. From another thread it is posted
        // there and waited for, and if the request is not carried out, the open is done on this
        // thread after all.
        if (!os::ownswindow(window)) {
            const WindowRequestOutcome outcome =
                requestonwindow(d.moderequest, d.host.registerhandler, d.host.post, DRIVERMSG_SETMODE,
                                static_cast<uintptr_t>(mode), colourbuffers + 256 * auxbuffers, modehandler,
                                WINDOWREQUEST_FOREVER);
            if (outcome == REQUEST_DONE)
                return static_cast<int32_t>(d.moderequest.result.load());
        }
    }
    return openmode(mode, colourbuffers, auxbuffers);
}

// ---- textures ------------------------------------------------------------------------------------

KORVEN_API TextureHandle KORVEN_talloc(int32_t width, int32_t height, int32_t format, int32_t, int32_t miplevels)
{
    Driver& d = drv;
    const int lw = log2floor(width), lh = log2floor(height);
    // Level-by-level downloads assume square textures.
    if (lw != lh)
        return 0;
    G3TexInfo info{};
    info.largelod = lodcode(lw);
    // miplevels counts the levels below the largest: a 256 square with 3 gives codes 8 down to 5,
    // four levels in all. A count beyond the size stops at the 1x1 level.
    info.smalllod = lodcode(lw - miplevels > 0 ? lw - miplevels : 0);
    info.aspect = g3::ASPECT_1x1;
    info.format = glideformat(format);
    const uint32_t size = gcall(d.gl.grTexCalcMemRequired, info.smalllod, info.largelod, info.aspect, info.format);
    // Remembered because placetexture() claims the space before the record exists. If the host has
    // no memory for the record, the address goes back and no gap is left.
    const uint32_t before = d.nextaddress;
    uint32_t start;
    if (!placetexture(d.nextaddress, size, gcall(d.gl.grTexMinAddress, g3::TMU0),
                      gcall(d.gl.grTexMaxAddress, g3::TMU0), start))
        return 0;
    auto* record = static_cast<GlideTextureRecord*>(d.host.allocate(sizeof(GlideTextureRecord)));
    if (!record) {
        d.nextaddress = before;
        return 0;
    }
    record->info = info;
    record->start = start;
    record->evenodd = g3::LEVELS_BOTH;
    record->next = d.textures;
    d.textures = record;
    return reinterpret_cast<TextureHandle>(record);
}

KORVEN_API TextureHandle KORVEN_tupdate(TextureHandle texture, const void* pixels, const void* palette)
{
    Driver& d = drv;
    auto* record = reinterpret_cast<GlideTextureRecord*>(texture);
    if (pixels && record) {
        record->info.data = pixels;
        const G3TexInfo& i = record->info;
        // Glide 3 numbers its 8-bit formats below 8 and its 16-bit ones from 8 up, so the code
        // itself gives the size of a texel.
        const int bytes = i.format > 7 ? 2 : 1;
        // One level on the first unit; several split by parity over both.
        const bool several = i.largelod != i.smalllod;
        for (int pass = 0; pass < (several ? 2 : 1); pass++) {
            const int32_t tmu = pass == 0 ? g3::TMU0 : g3::TMU1;
            const int32_t mask = !several ? g3::LEVELS_BOTH : pass == 0 ? g3::LEVELS_EVEN : g3::LEVELS_ODD;
            const auto* data = static_cast<const uint8_t*>(pixels);
            // The caller's levels lie one after another, largest first and without gaps. For an
            // 8-bit 256 square, level 8 takes 65536 bytes and level 7 begins right after them.
            // Both passes step over every level, and the mask tells Glide which ones the unit
            // keeps.
            for (int32_t level = i.largelod; level >= i.smalllod; level--) {
                gcall(d.gl.grTexDownloadMipMapLevelPartial, tmu, record->start, level, i.largelod,
                      static_cast<int32_t>(g3::ASPECT_1x1), i.format, mask, static_cast<const void*>(data), 0,
                      (1 << level) - 1);
                data += (size_t{1} << (2 * level)) * bytes;
            }
        }
    }
    // The palette belongs to the board and not to the texture, so the last one downloaded applies
    // to the other palettised textures as well. It may be sent with null pixels to change the
    // palette alone.
    if (palette)
        gcall(d.gl.grTexDownloadTable, d.palettetype, palette);
    return texture;
}

KORVEN_API int32_t KORVEN_treset()
{
    Driver& d = drv;
    d.nextaddress = gcall(d.gl.grTexMinAddress, g3::TMU0);
    while (d.textures) {
        // Read before the record is freed, since the link lives inside it.
        GlideTextureRecord* next = d.textures->next;
        d.host.free(d.textures);
        d.textures = next;
    }
    return 1;
}

KORVEN_API int32_t KORVEN_settexture(TextureHandle texture)
{
    Driver& d = drv;
    if (texture) {
        const auto* record = reinterpret_cast<const GlideTextureRecord*>(texture);
        const G3TexInfo* info = &record->info;
        // Both units are given the same starting address, matching the download in KORVEN_tupdate.
        // The choice is made when a texture is set, so a change of the mipmap key reaches the
        // units' sources with the next texture.
        if (d.trilinear) {
            gcall(d.gl.grTexSource, g3::TMU0, record->start, static_cast<int32_t>(g3::LEVELS_EVEN), info);
            gcall(d.gl.grTexSource, g3::TMU1, record->start, static_cast<int32_t>(g3::LEVELS_ODD), info);
        } else {
            gcall(d.gl.grTexSource, g3::TMU0, record->start, record->evenodd, info);
        }
        if (d.texturedcombine != 1) {
            d.texturedcombine = 1;
            issuecombine();
        }
    } else if (d.texturedcombine != 0) {
        d.texturedcombine = 0;
        issuecombine();
    }
    // Reported here because the host may call this export directly. When the texture arrives as a
    // key, KORVEN_setstate reports it a second time.
    d.host.report(DRIVERSTATE_TEXTURE, static_cast<intptr_t>(texture));
    return 1;
}

KORVEN_API int32_t KORVEN_setstate(int32_t key, intptr_t value)
{
    const int outcome = handle(key, value);
    // Refused keys and those answered with -1 both end here, without a report.
    if (outcome <= 0)
        return 0;
    drv.host.report(key, value);
    return 1;
}

// ---- drawing -----------------------------------------------------------------------------------

GLIDE_DRAW_EXPORTS(Fx2)

// ---- the frame -------------------------------------------------------------------------------

KORVEN_API int32_t KORVEN_window(int32_t n)
{
    // The host counts buffers from 1 and Glide from 0, so 1 is the front buffer and 2 the back
    // one; 0 and below also select the front. The lock and the rectangle transfers use the same
    // choice.
    drv.renderbuffer = n > 0 ? n - 1 : 0;
    gcall(drv.gl.grRenderBuffer, drv.renderbuffer);
    return 1;
}

KORVEN_API void KORVEN_clearwindow()
{
    gcall(drv.gl.grBufferClear, drv.background, 0u, drv.depthclear);
}

KORVEN_API void KORVEN_flushwindow() {}

KORVEN_API void KORVEN_idle() {}

KORVEN_API void KORVEN_pageflip()
{
    Driver& d = drv;
    // Holds the caller back so that drawing does not run too many frames ahead of the display. The
    // poll limit keeps a board that stops answering from hanging the host; the swap is then issued
    // anyway.
    for (int polls = 0; polls < 4000000; polls++) {
        bool ok;
        const int32_t pending = getone(g3::GET_PENDING_BUFFERSWAPS, ok);
        if (!ok || pending <= d.maxpending)
            break;
    }
    gcall(d.gl.grBufferSwap, d.swapcount);
}

KORVEN_API int32_t KORVEN_sync(int32_t kind)
{
    Driver& d = drv;
    bool ok;
    switch (kind) {
    case 0:
        gcall(d.gl.grFinish);
        return 0;
    case 1: {
        const int32_t busy = getone(g3::GET_IS_BUSY, ok);
        return ok ? busy : 0;
    }
    case 2: {
        int polls = 0;
        // Two waits in a row, first for the position to read 0 and then for it to leave 0, so the
        // call returns at that change even if it began in the middle of it. They share one poll
        // limit, and a failed query ends them.
        while (polls < 4000000 && getone(g3::GET_VIDEO_POSITION, ok) != 0 && ok)
            polls++;
        while (polls < 4000000 && getone(g3::GET_VIDEO_POSITION, ok) == 0 && ok)
            polls++;
        return 0;
    }
    case 3: {
        int32_t fullness[2] = {};
        // The query fills two integers, and an answer shorter than eight bytes counts as a
        // failure. The second is turned round: 0x1000 is returned as 0xEFFF.
        if (gcall(d.gl.grGet, static_cast<uint32_t>(g3::GET_FIFO_FULLNESS), 8u, fullness) < 8)
            return 0;
        return 0xFFFF - fullness[1];
    }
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
    // Drawing still queued must land before the processor writes, or it could cover the new
    // pixels.
    gcall(d.gl.grFinish);
    // The host's lock is held from here until KORVEN_unlockwindow, so a successful lock must be
    // paired with an unlock. The failure paths below release what was taken up to that point, in
    // reverse order.
    d.host.lock(1);
    G3LfbInfo info{};
    // Glide checks this field to know which form of the structure it is given, so it is set before
    // the call.
    info.size = sizeof info;
    if (!gcall(d.gl.grLfbLock, g3::LFB_WRITE_ONLY, d.renderbuffer, g3::LFBWRITE_ANY, g3::ORIGIN_UPPER_LEFT, 0,
               &info)) {
        d.host.lock(0);
        return nullptr;
    }
    auto* record = static_cast<DriverLockInfo*>(d.host.allocate(sizeof(DriverLockInfo)));
    if (!record) {
        gcall(d.gl.grLfbUnlock, g3::LFB_WRITE_ONLY, d.renderbuffer);
        d.host.lock(0);
        return nullptr;
    }
    record->base = static_cast<uint8_t*>(info.base);
    record->stride = info.stride;
    record->format = DRIVERFORMAT_565;
    record->width = d.screenwidth;
    record->height = d.screenheight;
    // Kept with the record so that the unlock names the buffer that was locked, even if
    // KORVEN_window selects another in between.
    record->buffer = d.renderbuffer;
    record->reserved = 0;
    return record;
}

KORVEN_API int32_t KORVEN_unlockwindow(DriverLockInfo* record)
{
    // A failed lock returned null and has already given up the host's lock, so there is nothing to
    // release.
    if (!record)
        return 1;
    const int32_t result = gcall(drv.gl.grLfbUnlock, g3::LFB_WRITE_ONLY, record->buffer);
    drv.host.free(record);
    drv.host.lock(0);
    return result;
}

KORVEN_API int32_t KORVEN_readrect(int32_t x, int32_t y, int32_t width, int32_t height, void* pixels)
{
    auto* p = static_cast<uint8_t*>(pixels);
    int32_t stride;
    // clipregion() takes the rectangle and the pixel pointer by reference, so the values used
    // below are the clipped ones. The stride comes from it as well. If it refuses, neither the
    // host's lock nor Glide is touched.
    if (!clipregion(x, y, width, height, p, stride, drv.screenwidth, drv.screenheight))
        return 0;
    drv.host.lock(1);
    const int32_t result = gcall(drv.gl.grLfbReadRegion, drv.renderbuffer, static_cast<uint32_t>(x),
                                 static_cast<uint32_t>(y), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 static_cast<uint32_t>(stride), static_cast<void*>(p));
    drv.host.lock(0);
    return result;
}

KORVEN_API int32_t KORVEN_writerect(int32_t x, int32_t y, int32_t width, int32_t height, void* pixels)
{
    auto* p = static_cast<uint8_t*>(pixels);
    int32_t stride;
    if (!clipregion(x, y, width, height, p, stride, drv.screenwidth, drv.screenheight))
        return 0;
    drv.host.lock(1);
    // The pixels are taken as 565, the format reported for the display modes. The 0 before the
    // stride keeps the write out of the pixel pipeline, so blending, fog and depth testing do not
    // alter it.
    const int32_t result =
        gcall(drv.gl.grLfbWriteRegion, drv.renderbuffer, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
              static_cast<int32_t>(g3::LFBSRC_565), static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0,
              stride, static_cast<const void*>(p));
    drv.host.lock(0);
    return result;
}
