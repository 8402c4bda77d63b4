// Our stand-in of the 3D-card library the Glide 3 rendering driver binds
// ("glide3x.dll", glide3x.so in the install directory): one board with one
// 4 MB frame buffer and two texture units, drawing with the software
// rasteriser into colour buffers that are surfaces of the program's display
// stand-in.
//
// Each function has a name of ours and is exported under the name the
// driver looks up (the label after it). Vertices are read by the layout the
// caller declares; coordinates are window pixels. Misuse (drawing with no
// window open, a bad argument) goes to the error callback with the text and
// whether it is fatal.
#pragma once
#include <cstdint>

namespace g3 {

enum : int32_t { RES_640x480 = 7, RES_800x600 = 8, RES_NONE = 0xFF };
enum : int32_t { FUNC_ZERO = 0, FUNC_LOCAL = 1, FUNC_LOCAL_ALPHA = 2, FUNC_SCALE_OTHER = 3,
                 FUNC_SCALE_OTHER_ADD_LOCAL = 4, FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA = 5,
                 FUNC_SCALE_OTHER_MINUS_LOCAL = 6, FUNC_BLEND = 7, FUNC_BLEND_ADD_LOCAL_ALPHA = 8,
                 FUNC_BLEND_LOCAL = 9, FUNC_BLEND_LOCAL_ALPHA = 0x10 };
enum : int32_t { FACTOR_ZERO = 0, FACTOR_LOCAL = 1, FACTOR_OTHER_ALPHA = 2, FACTOR_LOCAL_ALPHA = 3,
                 FACTOR_TEXTURE_ALPHA = 4, FACTOR_LOD_FRACTION = 5, FACTOR_ONE = 8, FACTOR_ONE_MINUS_LOCAL = 9,
                 FACTOR_ONE_MINUS_OTHER_ALPHA = 0xA, FACTOR_ONE_MINUS_LOCAL_ALPHA = 0xB,
                 FACTOR_ONE_MINUS_TEXTURE_ALPHA = 0xC, FACTOR_ONE_MINUS_LOD_FRACTION = 0xD };
enum : int32_t { LOCAL_ITERATED = 0, LOCAL_CONSTANT = 1 };
enum : int32_t { OTHER_ITERATED = 0, OTHER_TEXTURE = 1, OTHER_CONSTANT = 2 };
enum : int32_t { BLEND_ZERO = 0, BLEND_SRC_ALPHA = 1, BLEND_OTHER_COLOUR = 2, BLEND_DST_ALPHA = 3, BLEND_ONE = 4,
                 BLEND_ONE_MINUS_SRC_ALPHA = 5, BLEND_ONE_MINUS_OTHER_COLOUR = 6, BLEND_ONE_MINUS_DST_ALPHA = 7 };
enum : int32_t { CMP_NEVER = 0, CMP_LESS = 1, CMP_EQUAL = 2, CMP_LEQUAL = 3, CMP_GREATER = 4, CMP_NOTEQUAL = 5,
                 CMP_GEQUAL = 6, CMP_ALWAYS = 7 };
enum : int32_t { CULL_DISABLE = 0, CULL_NEGATIVE = 1, CULL_POSITIVE = 2 };
enum : int32_t { DEPTH_DISABLE = 0, DEPTH_ZBUFFER = 1, DEPTH_WBUFFER = 2 };
enum : int32_t { DITHER_DISABLE = 0, DITHER_2x2 = 1, DITHER_4x4 = 2 };
enum : int32_t { CHROMAKEY_DISABLE = 0, CHROMAKEY_ENABLE = 1 };
enum : int32_t { FOG_DISABLE = 0, FOG_WITH_TABLE_ON_Q = 2 };
enum : int32_t { FILTER_POINT = 0, FILTER_BILINEAR = 1 };
enum : int32_t { CLAMP_WRAP = 0, CLAMP_CLAMP = 1 };
enum : int32_t { MIPMAP_DISABLE = 0, MIPMAP_NEAREST = 1, MIPMAP_NEAREST_DITHER = 2 };
enum : int32_t { TMU0 = 0, TMU1 = 1 };
enum : int32_t { LEVELS_EVEN = 1, LEVELS_ODD = 2, LEVELS_BOTH = 3 };
// Levels by log2 of the longer side (LOD_1 = 0 .. LOD_256 = 8); aspects as
// log2(width) - log2(height), -3 .. 3.
enum : int32_t { LOD_1 = 0, LOD_256 = 8 };
enum : int32_t { ASPECT_1x8 = -3, ASPECT_1x1 = 0, ASPECT_8x1 = 3 };
enum : int32_t { TEXFMT_AI44 = 4, TEXFMT_P8 = 5, TEXFMT_565 = 10, TEXFMT_1555 = 11, TEXFMT_4444 = 12,
                 TEXFMT_AP88 = 14 };
enum : int32_t { TEXTABLE_PALETTE = 2, TEXTABLE_PALETTE_6666 = 3 };
enum : int32_t { BUFFER_FRONT = 0, BUFFER_BACK = 1, BUFFER_AUX = 2 };
enum : int32_t { LFB_READ_ONLY = 0, LFB_WRITE_ONLY = 1 };
enum : int32_t { LFBWRITE_ANY = 0xFF, LFBSRC_565 = 0, ORIGIN_UPPER_LEFT = 0 };
// grEnable / grDisable.
enum : uint32_t { AA_ORDERED = 1, ALLOW_MIPMAP_DITHER = 2, PASSTHRU = 3, SHAMELESS_PLUG = 4 };
// grGet queries and grGetString texts.
enum : uint32_t {
    GET_FIFO_FULLNESS = 0x03, GET_FOG_TABLE_ENTRIES = 0x04, GET_IS_BUSY = 0x08, GET_MEMORY_FB = 0x0C,
    GET_MEMORY_UMA = 0x0E, GET_NUM_BOARDS = 0x0F, GET_NUM_FB = 0x11, GET_PENDING_BUFFERSWAPS = 0x14,
    GET_VIDEO_POSITION = 0x25, GET_VIEWPORT = 0x26,
};
enum : uint32_t { STRING_EXTENSION = 0xA0, STRING_HARDWARE = 0xA1, STRING_VERSION = 0xA4 };
// Vertex layout parameters (our numbering) and their switch.
enum : uint32_t { PARAM_XY = 1, PARAM_Z = 2, PARAM_W = 3, PARAM_Q = 4, PARAM_FOG_EXT = 5, PARAM_A = 6, PARAM_RGB = 7,
                  PARAM_PARGB = 8, PARAM_ST0 = 9, PARAM_ST1 = 10, PARAM_ST2 = 11, PARAM_Q0 = 12, PARAM_Q1 = 13,
                  PARAM_Q2 = 14 };
enum : uint32_t { PARAM_DISABLE = 0, PARAM_ENABLE = 1 };
enum : int32_t { WINDOW_COORDS = 0 };
constexpr uint32_t QUERY_ANY = 0xFFFFFFFFu;

}  // namespace g3

// A texture's shape and pixels, levels largelod down to smalllod.
struct G3TexInfo {
    int32_t smalllod;
    int32_t largelod;
    int32_t aspect;
    int32_t format;
    const void* data;
};

struct G3LfbInfo {
    int32_t size;
    void* base;
    int32_t stride;
    int32_t writemode;
    int32_t origin;
};

// One entry of grQueryResolutions (16 bytes); QUERY_ANY in a template matches all.
struct G3Resolution {
    uint32_t resolution;
    uint32_t refresh;
    uint32_t colourbuffers;
    uint32_t auxbuffers;
};
static_assert(sizeof(G3Resolution) == 16);

using G3ErrorCallback = void (*)(const char* text, int32_t fatal);

#define G3_API extern "C" __attribute__((visibility("default")))

G3_API void g3_init() __asm__("grGlideInit");
G3_API void g3_shutdown() __asm__("grGlideShutdown");
G3_API void g3_select(int32_t board) __asm__("grSstSelect");
G3_API uintptr_t g3_winopen(uintptr_t window, int32_t resolution, int32_t refresh, int32_t colourformat,
                            int32_t origin, int32_t colourbuffers, int32_t auxbuffers) __asm__("grSstWinOpen");
G3_API int32_t g3_winclose(uintptr_t context) __asm__("grSstWinClose");
G3_API void g3_alphatestreference(uint32_t value) __asm__("grAlphaTestReferenceValue");
G3_API void g3_texdownloadtable(int32_t type, const void* data) __asm__("grTexDownloadTable");
G3_API void g3_renderbuffer(int32_t buffer) __asm__("grRenderBuffer");
G3_API void g3_bufferclear(uint32_t colour, uint32_t alpha, uint32_t depth) __asm__("grBufferClear");
G3_API void g3_bufferswap(uint32_t interval) __asm__("grBufferSwap");
G3_API void g3_finish() __asm__("grFinish");
G3_API void g3_clipwindow(uint32_t minx, uint32_t miny, uint32_t maxx, uint32_t maxy) __asm__("grClipWindow");
G3_API void g3_colourcombine(int32_t func, int32_t factor, int32_t local, int32_t other, int32_t invert)
    __asm__("grColorCombine");
G3_API void g3_alphacombine(int32_t func, int32_t factor, int32_t local, int32_t other, int32_t invert)
    __asm__("grAlphaCombine");
G3_API void g3_alphablend(int32_t rgbsource, int32_t rgbdest, int32_t alphasource, int32_t alphadest)
    __asm__("grAlphaBlendFunction");
G3_API void g3_cullmode(int32_t mode) __asm__("grCullMode");
G3_API void g3_texfiltermode(int32_t tmu, int32_t minfilter, int32_t magfilter) __asm__("grTexFilterMode");
G3_API void g3_dithermode(int32_t mode) __asm__("grDitherMode");
G3_API void g3_chromakeymode(int32_t mode) __asm__("grChromakeyMode");
G3_API void g3_alphatestfunction(int32_t function) __asm__("grAlphaTestFunction");
G3_API void g3_depthbuffermode(int32_t mode) __asm__("grDepthBufferMode");
G3_API void g3_depthbufferfunction(int32_t function) __asm__("grDepthBufferFunction");
G3_API void g3_depthmask(int32_t enable) __asm__("grDepthMask");
G3_API void g3_fogcolourvalue(uint32_t colour) __asm__("grFogColorValue");
G3_API void g3_fogmode(int32_t mode) __asm__("grFogMode");
G3_API void g3_fogtable(const uint8_t* table) __asm__("grFogTable");
G3_API int32_t g3_lfblock(int32_t type, int32_t buffer, int32_t writemode, int32_t origin, int32_t pixelpipeline,
                          G3LfbInfo* info) __asm__("grLfbLock");
G3_API int32_t g3_lfbunlock(int32_t type, int32_t buffer) __asm__("grLfbUnlock");
G3_API int32_t g3_lfbwriteregion(int32_t buffer, uint32_t x, uint32_t y, int32_t sourceformat, uint32_t width,
                                 uint32_t height, int32_t pixelpipeline, int32_t stride, const void* pixels)
    __asm__("grLfbWriteRegion");
G3_API int32_t g3_lfbreadregion(int32_t buffer, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                uint32_t stride, void* pixels) __asm__("grLfbReadRegion");
G3_API void g3_drawtriangle(const void* a, const void* b, const void* c) __asm__("grDrawTriangle");
G3_API void g3_drawline(const void* a, const void* b) __asm__("grDrawLine");
G3_API void g3_drawpoint(const void* a) __asm__("grDrawPoint");
G3_API void g3_gammargb(float red, float green, float blue) __asm__("guGammaCorrectionRGB");
G3_API void g3_depthbiaslevel(int32_t level) __asm__("grDepthBiasLevel");
G3_API void g3_texmipmapmode(int32_t tmu, int32_t mode, int32_t lodblend) __asm__("grTexMipMapMode");
G3_API void g3_texcombine(int32_t tmu, int32_t rgbfunc, int32_t rgbfactor, int32_t alphafunc, int32_t alphafactor,
                          int32_t rgbinvert, int32_t alphainvert) __asm__("grTexCombine");
G3_API uint32_t g3_texcalcmemrequired(int32_t smalllod, int32_t largelod, int32_t aspect, int32_t format)
    __asm__("grTexCalcMemRequired");
G3_API void g3_texdownloadmipmap(int32_t tmu, uint32_t start, int32_t evenodd, const G3TexInfo* info)
    __asm__("grTexDownloadMipMap");
G3_API uint32_t g3_texminaddress(int32_t tmu) __asm__("grTexMinAddress");
G3_API uint32_t g3_texmaxaddress(int32_t tmu) __asm__("grTexMaxAddress");
G3_API void g3_texsource(int32_t tmu, uint32_t start, int32_t evenodd, const G3TexInfo* info) __asm__("grTexSource");
G3_API void g3_texclampmode(int32_t tmu, int32_t sclamp, int32_t tclamp) __asm__("grTexClampMode");
G3_API void g3_texlodbias(int32_t tmu, float bias) __asm__("grTexLodBiasValue");
// Writes up to `bytes` of the answer to params: the bytes written, 0 when it fails.
G3_API uint32_t g3_get(uint32_t pname, uint32_t bytes, int32_t* params) __asm__("grGet");
G3_API const char* g3_getstring(uint32_t pname) __asm__("grGetString");
G3_API void g3_aadrawtriangle(const void* a, const void* b, const void* c, int32_t ab, int32_t bc, int32_t ca)
    __asm__("grAADrawTriangle");
G3_API void g3_chromakeyvalue(uint32_t colour) __asm__("grChromakeyValue");
G3_API void g3_enable(uint32_t mode) __asm__("grEnable");
G3_API void g3_disable(uint32_t mode) __asm__("grDisable");
G3_API void g3_errorsetcallback(G3ErrorCallback callback) __asm__("grErrorSetCallback");
G3_API int32_t g3_texdownloadlevelpartial(int32_t tmu, uint32_t start, int32_t thislod, int32_t largelod,
                                          int32_t aspect, int32_t format, int32_t evenodd, const void* data,
                                          int32_t firstrow, int32_t lastrow) __asm__("grTexDownloadMipMapLevelPartial");
// With output null: the bytes the matching entries take; else writes them.
G3_API int32_t g3_queryresolutions(const G3Resolution* match, G3Resolution* output) __asm__("grQueryResolutions");
G3_API void g3_coordinatespace(int32_t space) __asm__("grCoordinateSpace");
G3_API void g3_vertexlayout(uint32_t param, int32_t offset, uint32_t mode) __asm__("grVertexLayout");

// ---- test hooks ----
// Call trace as the Glide 2 stand-in keeps it; VAROVM_GLIDETRACE also works here.
G3_API void g3test_trace(int32_t on);
G3_API const char* g3test_tracetext();
G3_API void g3test_cleartrace();
// The hardware name and version text (null: the defaults).
G3_API void g3test_sethardware(const char* name);
G3_API void g3test_setversion(const char* text);
// grGet of this query fails from now on (QUERY_ANY: every query; 0: none).
G3_API void g3test_failget(uint32_t pname);
// Texture memory starts at this address (8-byte aligned) instead of 0.
G3_API void g3test_setminaddress(uint32_t address);
G3_API int32_t g3test_pixel(int32_t buffer, int32_t x, int32_t y);
