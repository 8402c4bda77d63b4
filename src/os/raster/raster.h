// The software rasteriser behind the 3D-card stand-ins: triangles, lines and
// points into a 16-bit RGB 565 colour buffer and a 16-bit depth buffer.
//
// A card's pixel pipeline, in order: texture units (each sampling its own
// texture and combining with the unit after it), the colour and alpha
// combine, colour key, alpha test, depth test and write, table fog, blending
// with the buffer, dither and the 565 write. The caller keeps one State per
// card and changes fields between draws; every draw reads the State as it is.
// Each stand-in maps its own API's constants onto these.
#pragma once
#include <cstdint>

namespace raster {

constexpr int MAXLEVELS = 12;
constexpr int UNITS = 2;

enum Compare : uint8_t { CMP_NEVER, CMP_LESS, CMP_EQUAL, CMP_LEQUAL, CMP_GREATER, CMP_NOTEQUAL, CMP_GEQUAL, CMP_ALWAYS };
enum DepthMode : uint8_t { DEPTH_OFF, DEPTH_Z, DEPTH_W };
// Which triangles are dropped, by the sign of their area
// (c.y - a.y)(b.x - a.x) - (c.x - a.x)(b.y - a.y): CULL_NEGATIVE drops
// those whose area has its sign bit set (negative or -0), CULL_POSITIVE the others.
enum Cull : uint8_t { CULL_NONE, CULL_NEGATIVE, CULL_POSITIVE };

// Texel formats. P8 and AP88 look their colour up in the texture's palette.
enum TexFormat : uint8_t { TEX_P8, TEX_1555, TEX_565, TEX_4444, TEX_AI44, TEX_AP88, TEX_888, TEX_8888 };
int texelbytes(TexFormat format);

enum MipMode : uint8_t { MIP_NONE, MIP_NEAREST, MIP_NEARESTDITHER };

// A combine unit: out = func(local, other) with a factor, per channel,
// clamped to 0..255 and optionally inverted.
enum Func : uint8_t {
    F_ZERO,
    F_LOCAL,
    F_LOCALALPHA,
    F_SCALEOTHER,                     // f * other
    F_SCALEOTHER_ADDLOCAL,            // f * other + local
    F_SCALEOTHER_ADDLOCALALPHA,       // f * other + local alpha
    F_SCALEOTHER_MINUSLOCAL,          // f * (other - local)
    F_BLEND,                          // f * (other - local) + local
    F_BLEND_ADDLOCALALPHA,            // f * (other - local) + local alpha
    F_BLENDLOCAL,                     // (1 - f) * local
    F_BLENDLOCAL_ALPHA,               // f * -local + local alpha
};
enum Factor : uint8_t {
    K_ZERO,
    K_LOCAL,
    K_OTHERALPHA,
    K_LOCALALPHA,
    K_TEXTUREALPHA,
    K_LODFRACTION,
    K_ONE,
    K_ONEMINUSLOCAL,
    K_ONEMINUSOTHERALPHA,
    K_ONEMINUSLOCALALPHA,
    K_ONEMINUSTEXTUREALPHA,
    K_ONEMINUSLODFRACTION,
};
// Inputs of the colour and alpha combine.
enum Source : uint8_t { SRC_ITERATED, SRC_TEXTURE, SRC_CONSTANT };

struct Combine {
    Func func = F_LOCAL;
    Factor factor = K_ZERO;
    Source local = SRC_ITERATED;
    Source other = SRC_CONSTANT;
    bool invert = false;
};

enum Blend : uint8_t {
    B_ZERO,
    B_ONE,
    B_SRCALPHA,
    B_ONEMINUSSRCALPHA,
    B_SRCCOLOUR,
    B_ONEMINUSSRCCOLOUR,
    B_DSTCOLOUR,
    B_ONEMINUSDSTCOLOUR,
    B_DSTALPHA,            // the buffer keeps no alpha: 255
    B_ONEMINUSDSTALPHA,
};

// A texture as it lies in memory: level 0 is the largest; level i is
// max(1, width >> i) by max(1, height >> i) texels, packed rows.
struct Texture {
    TexFormat format = TEX_565;
    int levels = 1;
    int width = 1, height = 1;     // of level 0
    const uint8_t* texels[MAXLEVELS] = {};
    const uint32_t* palette = nullptr;   // 256 entries 0x00RRGGBB
};

struct TexUnit {
    const Texture* texture = nullptr;
    bool bilinearmin = false, bilinearmag = false;
    bool wraps = false, wrapt = false;     // false: clamp
    MipMode mip = MIP_NONE;
    // Blending of two levels by the level-of-detail fraction. A unit that
    // holds every level picks the finer level under K_LODFRACTION and the
    // coarser one under K_ONEMINUSLODFRACTION, so two passes with
    // F_BLENDLOCAL add up to the blend of both; a unit that holds only the
    // even (or odd) levels picks the one of its parity and reports the weight
    // of the odd level as the fraction.
    bool lodblend = false;
    uint8_t levelmask = 3;                 // bit 0: even levels held, bit 1: odd
    float lodbias = 0.0f;
    // local: this unit's texel; other: the next unit's output (0 for the last)
    Func rgbfunc = F_LOCAL;
    Factor rgbfactor = K_ZERO;
    bool rgbinvert = false;
    Func alphafunc = F_LOCAL;
    Factor alphafactor = K_ZERO;
    bool alphainvert = false;
};

struct State {
    Combine colour, alpha;
    uint32_t constant = 0xFFFFFFFFu;   // ARGB
    TexUnit units[UNITS];
    Cull cull = CULL_NONE;
    DepthMode depthmode = DEPTH_OFF;
    Compare depthfunc = CMP_LESS;
    bool depthmask = false;
    int depthbias = 0;
    Compare alphafunc = CMP_ALWAYS;
    uint8_t alpharef = 0;
    bool chromakey = false;
    uint32_t chromacolour = 0;         // compared with the combine's other input, RGB only
    Blend srcblend = B_ONE, dstblend = B_ZERO;
    bool fog = false;                  // table fog, indexed by w
    uint8_t fogtable[64] = {};
    uint32_t fogcolour = 0;
    bool dither = false;
    int clipx0 = 0, clipy0 = 0, clipx1 = 0, clipy1 = 0;   // scissor, max exclusive
};

// Where pixels go. Pitches count pixels; the depth buffer may be null
// (depth testing and writing then do nothing).
struct Target {
    uint16_t* colour = nullptr;
    int colourpitch = 0;
    uint16_t* depth = nullptr;
    int depthpitch = 0;
    int width = 0, height = 0;
};

// A vertex in screen pixels (pixel centres at .5). z is the z-buffer depth
// 0..65535; oow is 1/w; colours are 0..255; s and t are the texture
// coordinates of each unit, 0..1 across its texture, multiplied by oow.
struct Vertex {
    float x, y, z, oow;
    float r, g, b, a;
    float s[UNITS], t[UNITS];
};

void drawtriangle(const Target& target, const State& state, const Vertex& a, const Vertex& b, const Vertex& c);
// Antialiased edges: the triangle, then a soft line on each flagged edge
// (a-b, b-c, c-a) whose coverage scales the alpha.
void drawaatriangle(const Target& target, const State& state, const Vertex& a, const Vertex& b, const Vertex& c,
                    bool ab, bool bc, bool ca);
void drawline(const Target& target, const State& state, const Vertex& a, const Vertex& b);
void drawaaline(const Target& target, const State& state, const Vertex& a, const Vertex& b);
void drawpoint(const Target& target, const State& state, const Vertex& v);

// Fills the scissor rectangle: colour 0xAARRGGBB as 565 (when colour is
// set) and the depth value (when there is a depth buffer and depth is set).
void clear(const Target& target, const State& state, const uint32_t* colour, const uint16_t* depth);

// 0xAARRGGBB -> 565 and back (each channel widened by repeating its top bits).
uint16_t to565(uint32_t argb);
uint32_t from565(uint16_t pixel);
// The texel at (x, y) of a level as 0xAARRGGBB.
uint32_t texel(const Texture& texture, int level, int x, int y);
// Where the processor has 256-bit integer vectors, rows are drawn sixteen
// pixels at a time, else eight: the same pixels either way. Sets which
// (sixteen only where it can be) and returns the setting before.
bool drawwide(bool wide);
// Where it also has 512-bit vectors, the rows of the commonest filtered
// 565 triangles go thirty-two pixels at a time while rows are drawn wide:
// again the same pixels. Sets whether (only where it can be) and returns
// the setting before.
bool drawwidest(bool widest);
// The w-buffer's 16-bit value of w: a 4-bit exponent over a 12-bit mantissa.
uint16_t wdepth(float w);
// The fog table's w for entry i (0..63): 2^(3 + i/4) / (8 - i mod 4).
float fogtablew(int i);

}  // namespace raster
