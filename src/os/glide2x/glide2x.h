// Our stand-in of the 3D-card library the Glide 2 rendering driver binds
// ("glide2x.dll", glide2x.so in the install directory): one board drawing
// with the software rasteriser into colour buffers that are surfaces of the
// program's display stand-in, so a buffer swap shows the frame in the game
// window.
//
// Each function has a name of ours and is exported under the name the
// driver looks up (the label after it). The board: one board of type 3 with
// 4 MB of frame-buffer memory, no SLI, two texture units with 4 MB each, TMU
// 0's memory starting at address 0; its version text rates 99 with the
// driver. Only the operations and constants the driver uses are here.
//
// The module uses the program's own stand-ins (display, window): they are
// resolved from the program that loads it.
#pragma once
#include <cstdint>

// ---- constants ------------------------------------------------------------------------

namespace g2 {

// Screen resolutions of grSstWinOpen; NONE opens a window on the desktop.
enum : int32_t {
    RES_320x200 = 0, RES_320x240 = 1, RES_400x256 = 2, RES_512x384 = 3, RES_640x200 = 4, RES_640x350 = 5,
    RES_640x400 = 6, RES_640x480 = 7, RES_800x600 = 8, RES_960x720 = 9, RES_856x480 = 10, RES_512x256 = 11,
    RES_1024x768 = 12, RES_1280x1024 = 13, RES_1600x1200 = 14, RES_400x300 = 15, RES_NONE = 0xFF,
};

// Board types.
enum : int32_t { BOARD_GRAPHICS = 0, BOARD_SHARED2D = 1, BOARD_AT3D = 2, BOARD_GRAPHICS2 = 3 };

// Combine functions, factors, local and other inputs.
enum : int32_t {
    FUNC_ZERO = 0, FUNC_LOCAL = 1, FUNC_LOCAL_ALPHA = 2, FUNC_SCALE_OTHER = 3, FUNC_SCALE_OTHER_ADD_LOCAL = 4,
    FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA = 5, FUNC_SCALE_OTHER_MINUS_LOCAL = 6, FUNC_BLEND = 7,
    FUNC_BLEND_ADD_LOCAL_ALPHA = 8, FUNC_BLEND_LOCAL = 9, FUNC_BLEND_LOCAL_ALPHA = 0x10,
};
enum : int32_t {
    FACTOR_ZERO = 0, FACTOR_LOCAL = 1, FACTOR_OTHER_ALPHA = 2, FACTOR_LOCAL_ALPHA = 3, FACTOR_TEXTURE_ALPHA = 4,
    FACTOR_LOD_FRACTION = 5, FACTOR_ONE = 8, FACTOR_ONE_MINUS_LOCAL = 9, FACTOR_ONE_MINUS_OTHER_ALPHA = 0xA,
    FACTOR_ONE_MINUS_LOCAL_ALPHA = 0xB, FACTOR_ONE_MINUS_TEXTURE_ALPHA = 0xC, FACTOR_ONE_MINUS_LOD_FRACTION = 0xD,
};
enum : int32_t { LOCAL_ITERATED = 0, LOCAL_CONSTANT = 1 };
enum : int32_t { OTHER_ITERATED = 0, OTHER_TEXTURE = 1, OTHER_CONSTANT = 2 };

// Blend factors: 2 and 6 name the other side's colour (destination colour as
// a source factor, source colour as a destination factor).
enum : int32_t {
    BLEND_ZERO = 0, BLEND_SRC_ALPHA = 1, BLEND_OTHER_COLOUR = 2, BLEND_DST_ALPHA = 3, BLEND_ONE = 4,
    BLEND_ONE_MINUS_SRC_ALPHA = 5, BLEND_ONE_MINUS_OTHER_COLOUR = 6, BLEND_ONE_MINUS_DST_ALPHA = 7,
};

enum : int32_t { CMP_NEVER = 0, CMP_LESS = 1, CMP_EQUAL = 2, CMP_LEQUAL = 3, CMP_GREATER = 4, CMP_NOTEQUAL = 5,
                 CMP_GEQUAL = 6, CMP_ALWAYS = 7 };
enum : int32_t { CULL_DISABLE = 0, CULL_NEGATIVE = 1, CULL_POSITIVE = 2 };
enum : int32_t { DEPTH_DISABLE = 0, DEPTH_ZBUFFER = 1, DEPTH_WBUFFER = 2 };
enum : int32_t { DITHER_DISABLE = 0, DITHER_2x2 = 1, DITHER_4x4 = 2 };
enum : int32_t { CHROMAKEY_DISABLE = 0, CHROMAKEY_ENABLE = 1 };
enum : int32_t { FOG_DISABLE = 0, FOG_WITH_TABLE = 2 };
enum : int32_t { FILTER_POINT = 0, FILTER_BILINEAR = 1 };
enum : int32_t { CLAMP_WRAP = 0, CLAMP_CLAMP = 1 };
enum : int32_t { MIPMAP_DISABLE = 0, MIPMAP_NEAREST = 1, MIPMAP_NEAREST_DITHER = 2 };
enum : int32_t { TMU0 = 0, TMU1 = 1 };
enum : int32_t { LEVELS_EVEN = 1, LEVELS_ODD = 2, LEVELS_BOTH = 3 };
// Level-of-detail codes: LOD_256 is the largest level, LOD_1 the smallest.
enum : int32_t { LOD_256 = 0, LOD_128 = 1, LOD_64 = 2, LOD_32 = 3, LOD_16 = 4, LOD_8 = 5, LOD_4 = 6, LOD_2 = 7,
                 LOD_1 = 8 };
// Aspect codes, width by height.
enum : int32_t { ASPECT_8x1 = 0, ASPECT_4x1 = 1, ASPECT_2x1 = 2, ASPECT_1x1 = 3, ASPECT_1x2 = 4, ASPECT_1x4 = 5,
                 ASPECT_1x8 = 6 };
enum : int32_t { TEXFMT_AI44 = 4, TEXFMT_P8 = 5, TEXFMT_565 = 10, TEXFMT_1555 = 11, TEXFMT_4444 = 12,
                 TEXFMT_AP88 = 14 };
enum : int32_t { TEXTABLE_PALETTE = 2 };
enum : int32_t { BUFFER_FRONT = 0, BUFFER_BACK = 1, BUFFER_AUX = 2 };
enum : int32_t { LFB_READ_ONLY = 0, LFB_WRITE_ONLY = 1 };
enum : int32_t { LFBWRITE_ANY = 0xFF, LFBSRC_565 = 0, ORIGIN_UPPER_LEFT = 0 };
enum : int32_t { HINT_ALLOW_MIPMAP_DITHER = 3 };
enum : int32_t { CONTROL_ACTIVATE = 1, CONTROL_DEACTIVATE = 2 };

constexpr int MAXBOARDS = 4;
constexpr uint32_t TMU_MEMORY = 4u << 20;

}  // namespace g2

// ---- records --------------------------------------------------------------------------

struct G2Board {
    int32_t type;          // g2::BOARD_*
    int32_t fbmemory;      // frame-buffer megabytes
    int32_t fbirev;        // revision of the frame-buffer chip
    int32_t sli;           // two boards interleaved
    int32_t tmus;
    int32_t tmumemory;     // megabytes per texture unit
};

struct G2Hardware {
    int32_t boards;
    G2Board board[g2::MAXBOARDS];
};

// A vertex: screen position, depth (z and its reciprocal form), colours
// 0..255, 1/w, and per texture unit s/w, t/w (texture coordinates spanning
// 0..256 across the longer side of the texture) and 1/w.
struct G2TmuVertex {
    float sow, tow, oow;
};
struct G2Vertex {
    float x, y, z;
    float r, g, b;
    float ooz;
    float a;
    float oow;
    G2TmuVertex tmu[2];
};
static_assert(sizeof(G2Vertex) == 60);

// A texture's shape and pixels: levels largelod..smalllod, largest first.
struct G2TexInfo {
    int32_t smalllod;
    int32_t largelod;
    int32_t aspect;
    int32_t format;
    const void* data;
};

struct G2LfbInfo {
    int32_t size;
    void* base;
    int32_t stride;      // bytes
    int32_t writemode;
    int32_t origin;
};

// ---- the library's functions ----------------------------------------------------------

#define G2_API extern "C" __attribute__((visibility("default")))

G2_API void g2_init() __asm__("grGlideInit");
G2_API int32_t g2_queryhardware(G2Hardware* hardware) __asm__("grSstQueryHardware");
G2_API int32_t g2_queryboards(G2Hardware* hardware) __asm__("grSstQueryBoards");
G2_API void g2_shutdown() __asm__("grGlideShutdown");
G2_API void g2_select(int32_t board) __asm__("grSstSelect");
G2_API void g2_winclose() __asm__("grSstWinClose");
G2_API int32_t g2_winopen(uintptr_t window, int32_t resolution, int32_t refresh, int32_t colourformat, int32_t origin,
                          int32_t colourbuffers, int32_t auxbuffers) __asm__("grSstWinOpen");
G2_API void g2_chromakeyvalue(uint32_t colour) __asm__("grChromakeyValue");
G2_API void g2_alphatestreference(uint32_t value) __asm__("grAlphaTestReferenceValue");
G2_API void g2_texdownloadtable(int32_t tmu, int32_t type, const void* data) __asm__("grTexDownloadTable");
G2_API void g2_renderbuffer(int32_t buffer) __asm__("grRenderBuffer");
G2_API void g2_bufferclear(uint32_t colour, uint32_t alpha, uint32_t depth) __asm__("grBufferClear");
G2_API void g2_bufferswap(int32_t interval) __asm__("grBufferSwap");
G2_API uint32_t g2_status() __asm__("grSstStatus");
G2_API int32_t g2_vretraceon() __asm__("grSstVRetraceOn");
G2_API void g2_idle() __asm__("grSstIdle");
G2_API int32_t g2_isbusy() __asm__("grSstIsBusy");
G2_API void g2_clipwindow(uint32_t minx, uint32_t miny, uint32_t maxx, uint32_t maxy) __asm__("grClipWindow");
G2_API void g2_colourcombine(int32_t func, int32_t factor, int32_t local, int32_t other, int32_t invert)
    __asm__("grColorCombine");
G2_API void g2_alphacombine(int32_t func, int32_t factor, int32_t local, int32_t other, int32_t invert)
    __asm__("grAlphaCombine");
G2_API void g2_alphablend(int32_t rgbsource, int32_t rgbdest, int32_t alphasource, int32_t alphadest)
    __asm__("grAlphaBlendFunction");
G2_API void g2_cullmode(int32_t mode) __asm__("grCullMode");
G2_API void g2_texfiltermode(int32_t tmu, int32_t minfilter, int32_t magfilter) __asm__("grTexFilterMode");
G2_API void g2_dithermode(int32_t mode) __asm__("grDitherMode");
G2_API void g2_chromakeymode(int32_t mode) __asm__("grChromakeyMode");
G2_API void g2_alphatestfunction(int32_t function) __asm__("grAlphaTestFunction");
G2_API void g2_depthbuffermode(int32_t mode) __asm__("grDepthBufferMode");
G2_API void g2_depthbufferfunction(int32_t function) __asm__("grDepthBufferFunction");
G2_API void g2_depthmask(int32_t enable) __asm__("grDepthMask");
G2_API void g2_fogcolourvalue(uint32_t colour) __asm__("grFogColorValue");
G2_API void g2_fogmode(int32_t mode) __asm__("grFogMode");
G2_API void g2_fogtable(const uint8_t* table) __asm__("grFogTable");
G2_API int32_t g2_lfblock(int32_t type, int32_t buffer, int32_t writemode, int32_t origin, int32_t pixelpipeline,
                          G2LfbInfo* info) __asm__("grLfbLock");
G2_API int32_t g2_lfbunlock(int32_t type, int32_t buffer) __asm__("grLfbUnlock");
G2_API int32_t g2_lfbwriteregion(int32_t buffer, uint32_t x, uint32_t y, int32_t sourceformat, uint32_t width,
                                 uint32_t height, int32_t stride, const void* pixels) __asm__("grLfbWriteRegion");
G2_API int32_t g2_lfbreadregion(int32_t buffer, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                uint32_t stride, void* pixels) __asm__("grLfbReadRegion");
G2_API void g2_drawtriangle(const G2Vertex* a, const G2Vertex* b, const G2Vertex* c) __asm__("grDrawTriangle");
G2_API void g2_drawline(const G2Vertex* a, const G2Vertex* b) __asm__("grDrawLine");
G2_API void g2_drawpoint(const G2Vertex* a) __asm__("grDrawPoint");
G2_API void g2_gammacorrection(float gamma) __asm__("grGammaCorrectionValue");
G2_API void g2_depthbiaslevel(int32_t level) __asm__("grDepthBiasLevel");
G2_API void g2_texmipmapmode(int32_t tmu, int32_t mode, int32_t lodblend) __asm__("grTexMipMapMode");
G2_API void g2_texcombine(int32_t tmu, int32_t rgbfunc, int32_t rgbfactor, int32_t alphafunc, int32_t alphafactor,
                          int32_t rgbinvert, int32_t alphainvert) __asm__("grTexCombine");
G2_API uint32_t g2_texcalcmemrequired(int32_t smalllod, int32_t largelod, int32_t aspect, int32_t format)
    __asm__("grTexCalcMemRequired");
G2_API void g2_texdownloadmipmap(int32_t tmu, uint32_t start, int32_t evenodd, const G2TexInfo* info)
    __asm__("grTexDownloadMipMap");
G2_API uint32_t g2_texminaddress(int32_t tmu) __asm__("grTexMinAddress");
G2_API uint32_t g2_texmaxaddress(int32_t tmu) __asm__("grTexMaxAddress");
G2_API void g2_texsource(int32_t tmu, uint32_t start, int32_t evenodd, const G2TexInfo* info) __asm__("grTexSource");
G2_API void g2_texclampmode(int32_t tmu, int32_t sclamp, int32_t tclamp) __asm__("grTexClampMode");
G2_API void g2_getversion(char* text) __asm__("grGlideGetVersion");
G2_API void g2_aadrawtriangle(const G2Vertex* a, const G2Vertex* b, const G2Vertex* c, int32_t ab, int32_t bc,
                              int32_t ca) __asm__("grAADrawTriangle");
G2_API void g2_aadrawline(const G2Vertex* a, const G2Vertex* b) __asm__("grAADrawLine");
G2_API void g2_hints(int32_t type, uint32_t mask) __asm__("grHints");
G2_API void g2_texlodbias(int32_t tmu, float bias) __asm__("grTexLodBiasValue");
G2_API uint32_t g2_screenwidth() __asm__("grSstScreenWidth");
G2_API uint32_t g2_screenheight() __asm__("grSstScreenHeight");
G2_API int32_t g2_buffernumpending() __asm__("grBufferNumPending");
G2_API int32_t g2_control(uint32_t code) __asm__("grSstControl");
G2_API void g2_texdownloadlevelpartial(int32_t tmu, uint32_t start, int32_t thislod, int32_t largelod, int32_t aspect,
                                       int32_t format, int32_t evenodd, const void* data, int32_t firstrow,
                                       int32_t lastrow) __asm__("grTexDownloadMipMapLevelPartial");

// ---- test hooks -----------------------------------------------------------------------

// Call trace: while on, every call above appends one line "name arg ..."
// (vertices as "(x y z r g b ooz a oow sow tow)"). A run started with
// VAROVM_GLIDETRACE=FILE also appends the lines to that file.
G2_API void g2test_trace(int32_t on);
G2_API const char* g2test_tracetext();
G2_API void g2test_cleartrace();
// The boards the queries report (count 0: none); the version text after
// "Glide Version "; null restores the defaults.
G2_API void g2test_setboards(int32_t count, const G2Board* board);
G2_API void g2test_setversion(const char* text);
// The lowest texture address the units report (0 unless set).
G2_API void g2test_setminaddress(uint32_t address);
// Locks of this type (g2::LFB_READ_ONLY or LFB_WRITE_ONLY) fail; -1: none.
G2_API void g2test_refuselock(int32_t type);
// A pixel of a colour buffer (0 front, 1 back) or of the depth buffer (2);
// -1 outside or with no window open.
G2_API int32_t g2test_pixel(int32_t buffer, int32_t x, int32_t y);
