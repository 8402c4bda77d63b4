#include "os/raster/raster.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include <immintrin.h>

namespace raster {

namespace {

// Interpolated values of a fragment, in this order.
enum Attr { A_Z, A_W, A_R, A_G, A_B, A_A, A_S0, A_T0, A_S1, A_T1, ATTRS };

struct RGBA {
    int r, g, b, a;
};

// 565 -> 0xFFRRGGBB, each channel widened by repeating its top bits, by
// table: the widened red and the top of the widened green come from the
// high byte, blue and the rest of green from the low byte, in bits apart.
struct Expand565 {
    uint32_t high[256], low[256];
    constexpr Expand565() : high(), low()
    {
        for (uint32_t v = 0; v < 256; v++) {
            const uint32_t r = v >> 3, ghigh = v & 7;
            high[v] = 0xFF000000u | (r << 3 | r >> 2) << 16 | (ghigh << 5 | ghigh >> 1) << 8;
            const uint32_t glow = v >> 5, b = v & 31;
            low[v] = (glow << 2) << 8 | (b << 3 | b >> 2);
        }
    }
};
constexpr Expand565 EXPAND565;

inline uint32_t expand565(uint32_t pixel)
{
    return EXPAND565.high[pixel >> 8 & 255] | EXPAND565.low[pixel & 255];
}

inline uint16_t wbits(float w)
{
    if (!(w >= 1.0f))
        return 0;
    if (w >= 65536.0f)
        return 0xFFFF;
    // The float's own exponent and the top 12 bits of its mantissa.
    uint32_t bits;
    std::memcpy(&bits, &w, 4);
    return static_cast<uint16_t>(((bits >> 23) - 127) << 12 | (bits >> 11 & 0xFFF));
}

inline int clamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// 0 at or below 0, 255 at or above 255, else rounded; without branches
// (a NaN goes through both bounds as it is).
inline int clampf255(float v)
{
    return static_cast<int>(std::min(std::max(v, 0.0f), 255.0f) + 0.5f);
}

inline RGBA unpack(uint32_t argb)
{
    return RGBA{static_cast<int>(argb >> 16 & 255), static_cast<int>(argb >> 8 & 255), static_cast<int>(argb & 255),
                static_cast<int>(argb >> 24)};
}

// a * b / 255, rounded; b may be negative.
inline int mul255(int a, int b)
{
    const int p = a * b;
    return p >= 0 ? (p + 128 + ((p + 128) >> 8)) >> 8 : -((-p + 128 + ((-p + 128) >> 8)) >> 8);
}

// a * b / 255, rounded, for a and b in 0..255.
inline int mulpos(int a, int b)
{
    const int p = a * b + 128;
    return (p + (p >> 8)) >> 8;
}

inline bool compare(Compare f, int value, int reference)
{
    switch (f) {
    case CMP_NEVER: return false;
    case CMP_LESS: return value < reference;
    case CMP_EQUAL: return value == reference;
    case CMP_LEQUAL: return value <= reference;
    case CMP_GREATER: return value > reference;
    case CMP_NOTEQUAL: return value != reference;
    case CMP_GEQUAL: return value >= reference;
    default: return true;
    }
}

constexpr uint8_t BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

inline uint32_t expand4(uint32_t v)
{
    return v << 4 | v;
}

uint32_t decode(TexFormat format, const uint8_t* p, const uint32_t* palette)
{
    switch (format) {
    case TEX_P8:
        return 0xFF000000u | (palette ? palette[p[0]] & 0xFFFFFF : 0u);
    case TEX_1555: {
        const uint32_t v = static_cast<uint32_t>(p[0] | p[1] << 8);
        const uint32_t r = v >> 10 & 31, g = v >> 5 & 31, b = v & 31;
        return ((v & 0x8000) ? 0xFF000000u : 0u) | (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
    }
    case TEX_565:
        return expand565(static_cast<uint32_t>(p[0] | p[1] << 8));
    case TEX_4444: {
        const uint32_t v = static_cast<uint32_t>(p[0] | p[1] << 8);
        return expand4(v >> 12) << 24 | expand4(v >> 8 & 15) << 16 | expand4(v >> 4 & 15) << 8 | expand4(v & 15);
    }
    case TEX_AI44: {
        const uint32_t i = expand4(p[0] & 15u), a = expand4(p[0] >> 4);
        return a << 24 | i << 16 | i << 8 | i;
    }
    case TEX_AP88:
        return static_cast<uint32_t>(p[1]) << 24 | (palette ? palette[p[0]] & 0xFFFFFF : 0u);
    case TEX_888:
        return 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    default:
        return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
}

// A coordinate held to what an int holds before it is made one: a vertex
// far off the buffer (a projection close to the eye) then lands on the
// buffer's far side, as its clip needs, and a NaN on the low end, where the
// processor's own conversion puts it. Inside that range nothing changes.
constexpr float INTLOW = -2147483648.0f, INTHIGH = 2147483520.0f;  // the last float below 2^31

inline float heldcoord(float v)
{
    v = v > INTLOW ? v : INTLOW;
    return v < INTHIGH ? v : INTHIGH;
}

// static_cast<int>(std::ceil(v)), without the library call.
inline int ceilint(float v)
{
    v = heldcoord(v);
    const int i = static_cast<int>(v);
    return static_cast<float>(i) < v ? i + 1 : i;
}

// A texel coordinate out of an int's range, or a NaN, gives what the
// processor's conversion gives the lanes drawn several at a time.
inline int floorint(float v)
{
    if (!(v >= INTLOW && v <= INTHIGH))
        return INT_MIN;
    const int i = static_cast<int>(v);
    return v < static_cast<float>(i) ? i - 1 : i;
}

inline int wrapcoord(int v, int size, bool wrap)
{
    if (wrap)
        return v & (size - 1);
    return v < 0 ? 0 : v >= size ? size - 1 : v;
}

// Lerps two packed texels: both pairs of channels at once, weight 0..256.
inline uint32_t lerppacked(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t rb = ((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8 & 0x00FF00FFu;
    const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

struct Fragment {
    float v[ATTRS];
};

// Per-draw derivatives of the texture coordinates, for the level of detail.
struct Slopes {
    bool valid = false;
    float dx[ATTRS], dy[ATTRS];
};

// What a draw works out once from the State.
struct Setup {
    const Target* target;
    const State* state;
    bool units[UNITS];          // which texture units run
    int lastunit;               // -1 when untextured
    bool needw;                 // the fragment's w (1/oow) is needed
    bool mipmaps[UNITS];        // the level of detail is worked out
    float texw[UNITS], texh[UNITS];
    bool plainblend;            // ONE, ZERO
    RGBA constant;
    uint32_t chroma;
    int kind;                   // PATH_*
    int texsel;                 // TEXSEL_*
};

// The shading paths: the general one, and two the drivers use most that skip
// the general combine: texture times iterated colour, and iterated colour alone.
enum { PATH_GENERAL, PATH_MODULATE, PATH_GOURAUD };
// Texel formats decoded without a look at the format per texel.
enum { TEXSEL_ANY, TEXSEL_565, TEXSEL_1555, TEXSEL_4444, TEXSEL_P8 };

bool usesother(Func f)
{
    return f == F_SCALEOTHER || f == F_SCALEOTHER_ADDLOCAL || f == F_SCALEOTHER_ADDLOCALALPHA ||
           f == F_SCALEOTHER_MINUSLOCAL || f == F_BLEND || f == F_BLEND_ADDLOCALALPHA;
}

bool usesotheralpha(Factor k)
{
    return k == K_OTHERALPHA || k == K_ONEMINUSOTHERALPHA;
}

bool usestexture(const Combine& c)
{
    return ((usesother(c.func) || usesotheralpha(c.factor)) && c.other == SRC_TEXTURE) || c.local == SRC_TEXTURE ||
           c.factor == K_TEXTUREALPHA || c.factor == K_ONEMINUSTEXTUREALPHA;
}

Setup prepare(const Target& target, const State& s)
{
    Setup u{};
    u.target = &target;
    u.state = &s;
    u.lastunit = -1;
    if (usestexture(s.colour) || usestexture(s.alpha)) {
        for (int i = 0; i < UNITS; i++) {
            const TexUnit& t = s.units[i];
            if (!t.texture || !t.texture->texels[0])
                break;
            u.units[i] = true;
            u.lastunit = i;
            u.texw[i] = static_cast<float>(t.texture->width);
            u.texh[i] = static_cast<float>(t.texture->height);
            u.mipmaps[i] = (t.mip != MIP_NONE && t.texture->levels > 1) || t.bilinearmin != t.bilinearmag;
            // A unit that does not look at the next one ends the chain.
            if (!usesother(t.rgbfunc) && !usesother(t.alphafunc) && !usesotheralpha(t.rgbfactor) &&
                !usesotheralpha(t.alphafactor))
                break;
        }
    }
    u.needw = u.lastunit >= 0 || s.depthmode == DEPTH_W || s.fog;
    u.plainblend = s.srcblend == B_ONE && s.dstblend == B_ZERO;
    u.constant = unpack(s.constant);
    u.chroma = s.chromacolour & 0xFFFFFF;
    const Combine modulate{F_SCALEOTHER, K_LOCAL, SRC_ITERATED, SRC_TEXTURE, false};
    const Combine gouraud{F_LOCAL, s.colour.factor, SRC_ITERATED, s.colour.other, false};
    auto same = [](const Combine& a, const Combine& b) {
        return a.func == b.func && a.factor == b.factor && a.local == b.local && a.other == b.other &&
               a.invert == b.invert;
    };
    u.kind = PATH_GENERAL;
    // The modulate path keys on the texel, the colour combine's other input.
    if (u.lastunit == 0 && same(s.colour, modulate) && same(s.alpha, modulate)) {
        const TexUnit& t = s.units[0];
        if (t.rgbfunc == F_LOCAL && t.alphafunc == F_LOCAL && !t.rgbinvert && !t.alphainvert && !t.lodblend)
            u.kind = PATH_MODULATE;
    } else if (u.lastunit < 0 && same(s.colour, gouraud) && s.alpha.func == F_LOCAL &&
               s.alpha.local == SRC_ITERATED && !s.alpha.invert) {
        // Untextured, the key compares a value that is the same for every
        // fragment (the constant colour, or no texture's 0) unless it is
        // the iterated colour: a key that misses them all changes nothing.
        const uint32_t keyed = s.colour.other == SRC_CONSTANT ? s.constant & 0xFFFFFF : 0;
        if (!s.chromakey || (s.colour.other != SRC_ITERATED && keyed != u.chroma))
            u.kind = PATH_GOURAUD;
    }
    u.texsel = TEXSEL_ANY;
    if (u.lastunit == 0) {
        switch (s.units[0].texture->format) {
        case TEX_565: u.texsel = TEXSEL_565; break;
        case TEX_1555: u.texsel = TEXSEL_1555; break;
        case TEX_4444: u.texsel = TEXSEL_4444; break;
        case TEX_P8: u.texsel = TEXSEL_P8; break;
        default: break;
        }
    }
    return u;
}

// Cheap log2 good to a few hundredths: exponent plus the mantissa as a fraction.
inline float fastlog2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    return static_cast<float>(static_cast<int32_t>(bits) - (127 << 23)) * (1.0f / 8388608.0f);
}

inline int factorvalue(Factor k, int local, int localalpha, int otheralpha, int texturealpha, int lodfraction)
{
    switch (k) {
    case K_ZERO: return 0;
    case K_LOCAL: return local;
    case K_OTHERALPHA: return otheralpha;
    case K_LOCALALPHA: return localalpha;
    case K_TEXTUREALPHA: return texturealpha;
    case K_LODFRACTION: return lodfraction;
    case K_ONE: return 255;
    case K_ONEMINUSLOCAL: return 255 - local;
    case K_ONEMINUSOTHERALPHA: return 255 - otheralpha;
    case K_ONEMINUSLOCALALPHA: return 255 - localalpha;
    case K_ONEMINUSTEXTUREALPHA: return 255 - texturealpha;
    default: return 255 - lodfraction;
    }
}

inline int combinechannel(Func func, int f, int local, int other, int localalpha)
{
    switch (func) {
    case F_ZERO: return 0;
    case F_LOCAL: return local;
    case F_LOCALALPHA: return localalpha;
    case F_SCALEOTHER: return mul255(f, other);
    case F_SCALEOTHER_ADDLOCAL: return mul255(f, other) + local;
    case F_SCALEOTHER_ADDLOCALALPHA: return mul255(f, other) + localalpha;
    case F_SCALEOTHER_MINUSLOCAL: return mul255(f, other - local);
    case F_BLEND: return mul255(f, other - local) + local;
    case F_BLEND_ADDLOCALALPHA: return mul255(f, other - local) + localalpha;
    case F_BLENDLOCAL: return local - mul255(f, local);
    default: return localalpha - mul255(f, local);
    }
}

// The whole combine of one unit or of the colour path: rgb and alpha.
inline RGBA combine(Func rgbfunc, Factor rgbfactor, bool rgbinvert, Func afunc, Factor afactor, bool ainvert,
                    const RGBA& local, const RGBA& other, int texturealpha, int lodfraction)
{
    RGBA out;
    const int l[3] = {local.r, local.g, local.b};
    const int o[3] = {other.r, other.g, other.b};
    int c[3];
    for (int i = 0; i < 3; i++) {
        const int f = factorvalue(rgbfactor, l[i], local.a, other.a, texturealpha, lodfraction);
        c[i] = clamp255(combinechannel(rgbfunc, f, l[i], o[i], local.a));
        if (rgbinvert)
            c[i] = 255 - c[i];
    }
    const int fa = factorvalue(afactor, local.a, local.a, other.a, texturealpha, lodfraction);
    out.a = clamp255(combinechannel(afunc, fa, local.a, other.a, local.a));
    if (ainvert)
        out.a = 255 - out.a;
    out.r = c[0];
    out.g = c[1];
    out.b = c[2];
    return out;
}

template <int SEL>
inline uint32_t fetch(const Texture& tex, const uint8_t* p)
{
    if constexpr (SEL == TEXSEL_565)
        return expand565(static_cast<uint32_t>(p[0] | p[1] << 8));
    else if constexpr (SEL == TEXSEL_1555)
        return decode(TEX_1555, p, nullptr);
    else if constexpr (SEL == TEXSEL_4444)
        return decode(TEX_4444, p, nullptr);
    else if constexpr (SEL == TEXSEL_P8)
        return 0xFF000000u | (tex.palette ? tex.palette[p[0]] & 0xFFFFFF : 0u);
    else
        return decode(tex.format, p, tex.palette);
}

template <int SEL>
constexpr int fetchbytes(const Texture& tex)
{
    if constexpr (SEL == TEXSEL_P8)
        return 1;
    else if constexpr (SEL == TEXSEL_ANY)
        return texelbytes(tex.format);
    else
        return 2;
}

// The four texels a bilinear sample blends, and the weights of the second
// column and row (0..256).
struct Quad {
    uint32_t t00, t10, t01, t11;
    uint32_t wx, wy;
};

// (s, t) in level-0 texels scaled to level `level`. Far outside the texture
// the coordinates only need to keep their side.
inline void levelcoords(int level, float& s, float& t)
{
    if (level) {
        const float scale = 1.0f / static_cast<float>(1 << level);
        s *= scale;
        t *= scale;
    }
    s = std::clamp(s, -1e6f, 1e6f);
    t = std::clamp(t, -1e6f, 1e6f);
}

// Always built into its caller, where the level is often a constant 0.
template <int SEL>
__attribute__((always_inline)) inline Quad bilinearquad(const Texture& tex, int level, float s, float t, bool wraps,
                                                        bool wrapt)
{
    const int lw = std::max(1, tex.width >> level), lh = std::max(1, tex.height >> level);
    levelcoords(level, s, t);
    const uint8_t* base = tex.texels[level];
    const int bytes = fetchbytes<SEL>(tex);
    const float fs = s - 0.5f, ft = t - 0.5f;
    const int x0 = floorint(fs), y0 = floorint(ft);
    Quad q;
    q.wx = static_cast<uint32_t>((fs - static_cast<float>(x0)) * 256.0f);
    q.wy = static_cast<uint32_t>((ft - static_cast<float>(y0)) * 256.0f);
    const int xa = wrapcoord(x0, lw, wraps), xb = wrapcoord(x0 + 1, lw, wraps);
    const int ya = wrapcoord(y0, lh, wrapt), yb = wrapcoord(y0 + 1, lh, wrapt);
    const uint8_t* rowa = base + static_cast<size_t>(ya) * lw * bytes;
    const uint8_t* rowb = base + static_cast<size_t>(yb) * lw * bytes;
    q.t00 = fetch<SEL>(tex, rowa + xa * bytes);
    q.t10 = fetch<SEL>(tex, rowa + xb * bytes);
    q.t01 = fetch<SEL>(tex, rowb + xa * bytes);
    q.t11 = fetch<SEL>(tex, rowb + xb * bytes);
    return q;
}

// One unit's sample at level `level` of (s, t) in level-0 texels.
template <int SEL>
__attribute__((always_inline)) inline uint32_t sample(const Texture& tex, int level, float s, float t, bool bilinear,
                                                     bool wraps, bool wrapt)
{
    if (bilinear) {
        const Quad q = bilinearquad<SEL>(tex, level, s, t, wraps, wrapt);
        return lerppacked(lerppacked(q.t00, q.t10, q.wx), lerppacked(q.t01, q.t11, q.wx), q.wy);
    }
    const int lw = std::max(1, tex.width >> level), lh = std::max(1, tex.height >> level);
    levelcoords(level, s, t);
    const int x = wrapcoord(floorint(s), lw, wraps);
    const int y = wrapcoord(floorint(t), lh, wrapt);
    return fetch<SEL>(tex, tex.texels[level] + (static_cast<size_t>(y) * lw + x) * fetchbytes<SEL>(tex));
}

// The bilinear blend of a quad times the iterated colour (lanes b, g, r, a,
// then zeros), every channel in a 16-bit lane at once. Each step is the
// scalar one: a lerp of two
// channels is (a (256 - w) + b w) >> 8 (lerppacked), the product mulpos;
// no intermediate passes 16 bits.
using U8x8 = uint8_t __attribute__((vector_size(8)));
using U16x8 = uint16_t __attribute__((vector_size(16)));

inline RGBA filtermodulate(const Quad& q, const U16x8& it)
{
    const uint64_t left = q.t00 | uint64_t{q.t01} << 32, right = q.t10 | uint64_t{q.t11} << 32;
    U8x8 l8, r8;
    std::memcpy(&l8, &left, 8);
    std::memcpy(&r8, &right, 8);
    const U16x8 l = __builtin_convertvector(l8, U16x8), r = __builtin_convertvector(r8, U16x8);
    // Lanes 0-3: the first row's blend (b, g, r, a), 4-7: the second row's.
    const U16x8 rows = (l * static_cast<uint16_t>(256 - q.wx) + r * static_cast<uint16_t>(q.wx)) >> 8;
    const U16x8 top = __builtin_shufflevector(rows, rows, 0, 1, 2, 3, 0, 1, 2, 3);
    const U16x8 bottom = __builtin_shufflevector(rows, rows, 4, 5, 6, 7, 4, 5, 6, 7);
    const U16x8 texel = (top * static_cast<uint16_t>(256 - q.wy) + bottom * static_cast<uint16_t>(q.wy)) >> 8;
    U16x8 p = texel * it + 128;
    p = (p + (p >> 8)) >> 8;
    return RGBA{p[2], p[1], p[0], p[3]};
}

// The iterated colour as four floats (b, g, r, a), stepped together; each
// lane is clamped and rounded as clampf255 does it.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using U16x4 = uint16_t __attribute__((vector_size(8)));

inline I4 clampf255x4(F4 v)
{
    const F4 zero = {0.0f, 0.0f, 0.0f, 0.0f}, top = {255.0f, 255.0f, 255.0f, 255.0f};
    v = v < zero ? zero : v;
    v = top < v ? top : v;
    return __builtin_convertvector(v + 0.5f, I4);
}

// The same with the iterated colour in lanes b, g, r, a.
inline RGBA filtermodulate(const Quad& q, I4 iterated)
{
    // Widened in registers: only lanes 0-3 of the product are read, so the
    // top lanes repeat them (a store and a wider load would stall).
    const U16x4 it4 = __builtin_convertvector(iterated, U16x4);
    return filtermodulate(q, __builtin_shufflevector(it4, it4, 0, 1, 2, 3, 0, 1, 2, 3));
}

// The level of detail of a unit at the fragment: log2 of the texel step.
float levelofdetail(const Setup& u, int unit, const Slopes& slopes, float s, float t, float w)
{
    const int si = A_S0 + 2 * unit, ti = si + 1;
    const float dudx = (slopes.dx[si] - s * slopes.dx[A_W]) * w * u.texw[unit];
    const float dvdx = (slopes.dx[ti] - t * slopes.dx[A_W]) * w * u.texh[unit];
    const float dudy = (slopes.dy[si] - s * slopes.dy[A_W]) * w * u.texw[unit];
    const float dvdy = (slopes.dy[ti] - t * slopes.dy[A_W]) * w * u.texh[unit];
    const float rho = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
    return rho > 0.0f ? 0.5f * fastlog2(rho) : -16.0f;
}

float fogfraction(const uint8_t* table, float w)
{
    if (!(w > 1.0f))
        return table[0];
    int k = static_cast<int>(std::floor(std::log2(w)));
    if (k > 15)
        return table[63];
    const float m = w / static_cast<float>(1 << k);
    int j = m >= 1.6f ? 3 : m >= 8.0f / 6.0f ? 2 : m >= 8.0f / 7.0f ? 1 : 0;
    const int i = 4 * k + j;
    if (i >= 63)
        return table[63];
    const float w0 = fogtablew(i), w1 = fogtablew(i + 1);
    const float f = std::clamp((w - w0) / (w1 - w0), 0.0f, 1.0f);
    return table[i] + (table[i + 1] - table[i]) * f;
}

inline int blendfactor(Blend b, int src, int srcalpha, int dst)
{
    switch (b) {
    case B_ZERO: return 0;
    case B_ONE: return 255;
    case B_SRCALPHA: return srcalpha;
    case B_ONEMINUSSRCALPHA: return 255 - srcalpha;
    case B_SRCCOLOUR: return src;
    case B_ONEMINUSSRCCOLOUR: return 255 - src;
    case B_DSTCOLOUR: return dst;
    case B_ONEMINUSDSTCOLOUR: return 255 - dst;
    case B_DSTALPHA: return 255;
    default: return 0;
    }
}

int mipunitlevel(const Setup& u, int i, const Slopes& slopes, float sn, float tn, float w, int x, int y,
                 bool& bilinear, int& lodfraction);

// The level a unit samples at a fragment, its filter and its level-of-detail fraction.
inline int unitlevel(const Setup& u, int i, const Slopes& slopes, float sn, float tn, float w, int x, int y,
                     bool& bilinear, int& lodfraction)
{
    const TexUnit& t = u.state->units[i];
    bilinear = t.bilinearmag;
    lodfraction = 0;
    if (!u.mipmaps[i] || !slopes.valid)
        return 0;
    return mipunitlevel(u, i, slopes, sn, tn, w, x, y, bilinear, lodfraction);
}

// unitlevel's part for units that work out their level of detail.
int mipunitlevel(const Setup& u, int i, const Slopes& slopes, float sn, float tn, float w, int x, int y,
                 bool& bilinear, int& lodfraction)
{
    const TexUnit& t = u.state->units[i];
    float lod = levelofdetail(u, i, slopes, sn, tn, w) + t.lodbias;
    bilinear = lod > 0.0f ? t.bilinearmin : t.bilinearmag;
    if (t.mip == MIP_NONE || !(lod > 0.0f))
        return 0;
    int level;
    if (t.lodblend) {
        const float fl = std::floor(lod);
        const int fine = static_cast<int>(fl);
        const float frac = lod - fl;
        if (t.levelmask == 3) {
            const bool coarse = t.rgbfactor == K_ONEMINUSLODFRACTION;
            level = fine + (coarse ? 1 : 0);
            lodfraction = static_cast<int>(frac * 255.0f + 0.5f);
        } else {
            const bool fineodd = (fine & 1) != 0;
            const bool wantodd = t.levelmask == 2;
            level = fineodd == wantodd ? fine : fine + 1;
            const float oddweight = fineodd ? 1.0f - frac : frac;
            lodfraction = static_cast<int>(oddweight * 255.0f + 0.5f);
        }
    } else {
        if (t.mip == MIP_NEARESTDITHER)
            lod += (static_cast<float>(BAYER[y & 3][x & 3]) - 7.5f) * (1.0f / 16.0f);
        level = static_cast<int>(std::floor(lod + 0.5f));
    }
    return std::clamp(level, 0, t.texture->levels - 1);
}

// Table fog, then blending with the buffer.
void fogandblend(const State& s, bool plainblend, RGBA& out, float w, const uint16_t* colourp)
{
    if (s.fog) {
        const int ff = static_cast<int>(fogfraction(s.fogtable, w) + 0.5f);
        const RGBA fc = unpack(s.fogcolour);
        out.r += mul255(ff, fc.r - out.r);
        out.g += mul255(ff, fc.g - out.g);
        out.b += mul255(ff, fc.b - out.b);
    }
    if (!plainblend) {
        const RGBA d = unpack(expand565(*colourp));
        const int src[3] = {out.r, out.g, out.b};
        const int dst[3] = {d.r, d.g, d.b};
        int res[3];
        for (int i = 0; i < 3; i++)
            res[i] = clamp255(mul255(src[i], blendfactor(s.srcblend, src[i], out.a, dst[i])) +
                              mul255(dst[i], blendfactor(s.dstblend, src[i], out.a, dst[i])));
        out.r = res[0];
        out.g = res[1];
        out.b = res[2];
    }
}

// fogandblend() without fog, for source alpha over the buffer.
inline void blendover(RGBA& out, uint16_t buffer)
{
    const RGBA d = unpack(expand565(buffer));
    const int a = out.a;
    out.r = std::min(255, mulpos(out.r, a) + mulpos(d.r, 255 - a));
    out.g = std::min(255, mulpos(out.g, a) + mulpos(d.g, 255 - a));
    out.b = std::min(255, mulpos(out.b, a) + mulpos(d.b, 255 - a));
}

// Dither and the 565 write.
inline void write565(uint16_t* colourp, RGBA out, bool dither, int x, int y)
{
    if (dither) {
        const int d = BAYER[y & 3][x & 3];
        out.r = std::min(255, out.r + (d >> 1));
        out.g = std::min(255, out.g + (d >> 2));
        out.b = std::min(255, out.b + (d >> 1));
    }
    *colourp = static_cast<uint16_t>((out.r >> 3) << 11 | (out.g >> 2) << 5 | (out.b >> 3));
}

// A fragment's values that do not depend on the pixel it lands on (for a
// line's, the same for both pixels across it): w, its depth before the
// test, and its colour before coverage, with whether the key keeps it.
struct Shaded {
    float w;
    int depth;
    RGBA out;
    bool kept;
};

template <int KIND, int SEL>
inline void shadedepth(const Setup& u, const Fragment& f, Shaded& sh)
{
    const State& s = *u.state;
    const float oow = f.v[A_W];
    sh.w = u.needw ? (oow != 0.0f ? 1.0f / oow : 65535.0f) : 0.0f;
    sh.depth = 0;
    if (s.depthmode != DEPTH_OFF && u.target->depth) {
        const int depth = (s.depthmode == DEPTH_Z ? static_cast<int>(std::clamp(f.v[A_Z], 0.0f, 65535.0f))
                                                  : wbits(sh.w)) +
                          s.depthbias;
        sh.depth = std::clamp(depth, 0, 65535);
    }
}

// The depth test of a fragment at pixel (x, y), and where the buffer holds
// that pixel's depth (null when there is no test).
inline bool depthpasses(const Setup& u, int x, int y, const Shaded& sh, uint16_t*& depthp)
{
    const State& s = *u.state;
    const Target& tg = *u.target;
    depthp = nullptr;
    if (s.depthmode == DEPTH_OFF || !tg.depth)
        return true;
    depthp = tg.depth + static_cast<size_t>(y) * tg.depthpitch + x;
    return compare(s.depthfunc, sh.depth, *depthp);
}

template <int KIND, int SEL>
inline void shadecolour(const Setup& u, int x, int y, const Fragment& f, const Slopes& slopes, Shaded& sh)
{
    const State& s = *u.state;
    const float w = sh.w;
    const RGBA iterated{clampf255(f.v[A_R]), clampf255(f.v[A_G]), clampf255(f.v[A_B]), clampf255(f.v[A_A])};
    RGBA out;
    RGBA cother{0, 0, 0, 0};
    if constexpr (KIND == PATH_GOURAUD) {
        out = iterated;
    } else if constexpr (KIND == PATH_MODULATE) {
        const TexUnit& t = s.units[0];
        const float sn = f.v[A_S0] * w, tn = f.v[A_T0] * w;
        bool bilinear;
        int lodfraction;
        const int level = unitlevel(u, 0, slopes, sn, tn, w, x, y, bilinear, lodfraction);
        const RGBA texel =
            unpack(sample<SEL>(*t.texture, level, sn * u.texw[0], tn * u.texh[0], bilinear, t.wraps, t.wrapt));
        out = RGBA{mulpos(texel.r, iterated.r), mulpos(texel.g, iterated.g), mulpos(texel.b, iterated.b),
                   mulpos(texel.a, iterated.a)};
        cother = texel;
    } else {
        // Texture units, from the last one up.
        RGBA tex{0, 0, 0, 0};
        if (u.lastunit >= 0) {
            RGBA upstream{0, 0, 0, 0};
            for (int i = u.lastunit; i >= 0; i--) {
                const TexUnit& t = s.units[i];
                const float sn = f.v[A_S0 + 2 * i] * w, tn = f.v[A_T0 + 2 * i] * w;
                bool bilinear;
                int lodfraction;
                const int level = unitlevel(u, i, slopes, sn, tn, w, x, y, bilinear, lodfraction);
                const RGBA local = unpack(sample<TEXSEL_ANY>(*t.texture, level, sn * u.texw[i], tn * u.texh[i],
                                                             bilinear, t.wraps, t.wrapt));
                upstream = combine(t.rgbfunc, t.rgbfactor, t.rgbinvert, t.alphafunc, t.alphafactor, t.alphainvert,
                                   local, upstream, local.a, lodfraction);
            }
            tex = upstream;
        }
        auto pick = [&](Source src) -> const RGBA& {
            return src == SRC_TEXTURE ? tex : src == SRC_CONSTANT ? u.constant : iterated;
        };
        const Combine& cc = s.colour;
        const Combine& ac = s.alpha;
        cother = pick(cc.other);
        out = combine(cc.func, cc.factor, cc.invert, cc.func, cc.factor, false, pick(cc.local), cother, tex.a, 0);
        const RGBA a = combine(ac.func, ac.factor, false, ac.func, ac.factor, ac.invert, pick(ac.local),
                               pick(ac.other), tex.a, 0);
        out.a = a.a;
    }
    sh.out = out;
    // A Gouraud draw is chosen only where its key misses every fragment.
    sh.kept = KIND == PATH_GOURAUD || !s.chromakey ||
              (static_cast<uint32_t>(cother.r) << 16 | static_cast<uint32_t>(cother.g) << 8 | cother.b) != u.chroma;
}

// The rest of the pipeline for a fragment that passed the depth test at
// pixel (x, y): its coverage, the alpha test, the depth write, fog,
// blending and the write.
inline void shadefinish(const Setup& u, int x, int y, const Shaded& sh, float coverage, uint16_t* depthp)
{
    const State& s = *u.state;
    const Target& tg = *u.target;
    if (!sh.kept)
        return;
    RGBA out = sh.out;
    if (coverage < 1.0f)
        out.a = static_cast<int>(out.a * coverage + 0.5f);
    if (!compare(s.alphafunc, out.a, s.alpharef))
        return;
    if (depthp && s.depthmask)
        *depthp = static_cast<uint16_t>(sh.depth);
    uint16_t* colourp = tg.colour + static_cast<size_t>(y) * tg.colourpitch + x;
    if (!s.fog && s.srcblend == B_SRCALPHA && s.dstblend == B_ONEMINUSSRCALPHA)
        blendover(out, *colourp);
    else if (s.fog || !u.plainblend)
        fogandblend(s, u.plainblend, out, sh.w, colourp);
    write565(colourp, out, s.dither, x, y);
}

// The pipeline for one fragment at pixel (x, y).
template <int KIND, int SEL>
inline void shade(const Setup& u, int x, int y, const Fragment& f, const Slopes& slopes)
{
    Shaded sh;
    shadedepth<KIND, SEL>(u, f, sh);
    uint16_t* depthp;
    if (!depthpasses(u, x, y, sh, depthp))
        return;
    shadecolour<KIND, SEL>(u, x, y, f, slopes, sh);
    shadefinish(u, x, y, sh, 1.0f, depthp);
}

void load(const Vertex& v, float* out)
{
    out[A_Z] = v.z;
    out[A_W] = v.oow;
    out[A_R] = v.r;
    out[A_G] = v.g;
    out[A_B] = v.b;
    out[A_A] = v.a;
    out[A_S0] = v.s[0];
    out[A_T0] = v.t[0];
    out[A_S1] = v.s[1];
    out[A_T1] = v.t[1];
}

struct Clip {
    int x0, y0, x1, y1;
};

Clip cliprect(const Target& t, const State& s)
{
    return Clip{std::max(0, s.clipx0), std::max(0, s.clipy0), std::min(t.width, s.clipx1), std::min(t.height, s.clipy1)};
}

// Where a triangle's rows lie: its vertices by y, the long edge from the
// first to the last, and the values at vertex a from which each row starts.
struct Rows {
    const Vertex* v[3];
    int ystart, yend;
    Clip clip;
    float ax, ay;
    const float* pa;
    int prefetchx;  // where the rows fetched ahead start
};

inline float edgex(const Vertex* p, const Vertex* q, float y)
{
    const float dy = q->y - p->y;
    return dy == 0.0f ? p->x : p->x + (q->x - p->x) * (y - p->y) / dy;
}

// The pixels of row y, [xstart, xend); false when there are none.
inline bool rowspan(const Rows& r, int y, int& xstart, int& xend)
{
    const float yc = static_cast<float>(y) + 0.5f;
    const float xl = edgex(r.v[0], r.v[2], yc);
    const float xs = yc < r.v[1]->y ? edgex(r.v[0], r.v[1], yc) : edgex(r.v[1], r.v[2], yc);
    const float left = std::min(xl, xs), right = std::max(xl, xs);
    xstart = std::max(r.clip.x0, ceilint(left - 0.5f));
    xend = std::min(r.clip.x1, ceilint(right - 0.5f));
    return xstart < xend;
}

// The buffers of rows a few ahead are fetched while this one is drawn; the
// first rows of a triangle before it starts.
constexpr int PREFETCHROWS = 8;

inline void prefetchrow(const Target& tg, const Rows& r, int y)
{
    if (y < r.yend) {
        __builtin_prefetch(tg.colour + static_cast<size_t>(y) * tg.colourpitch + r.prefetchx, 1);
        if (tg.depth)
            __builtin_prefetch(tg.depth + static_cast<size_t>(y) * tg.depthpitch + r.prefetchx, 1);
    }
}

inline void prefetchstart(const Target& tg, const Rows& r)
{
    for (int y = r.ystart; y < r.ystart + PREFETCHROWS; y++)
        prefetchrow(tg, r, y);
}

// Row y's pixels and the offset of the first one's centre from vertex a;
// false when there are none. A row a few ahead is fetched meanwhile.
__attribute__((always_inline)) inline bool startrow(const Target& tg, const Rows& r, int y, int& xstart, int& xend,
                                                    float& dx0, float& dy0)
{
    if (!rowspan(r, y, xstart, xend))
        return false;
    prefetchrow(tg, r, y + PREFETCHROWS);
    dx0 = static_cast<float>(xstart) + 0.5f - r.ax;
    dy0 = static_cast<float>(y) + 0.5f - r.ay;
    return true;
}

// edgex() of four rows' centres at once, lane by lane the same operations.
inline __m128 edgex4(const Vertex* p, const Vertex* q, __m128 y)
{
    const float dy = q->y - p->y;
    if (dy == 0.0f)
        return _mm_set1_ps(p->x);
    const __m128 along = _mm_mul_ps(_mm_set1_ps(q->x - p->x), _mm_sub_ps(y, _mm_set1_ps(p->y)));
    return _mm_add_ps(_mm_set1_ps(p->x), _mm_div_ps(along, _mm_set1_ps(dy)));
}

// ceilint() of four lanes (the maximum first, so that a NaN lane is held low).
inline __m128i ceil4(__m128 v)
{
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(INTLOW)), _mm_set1_ps(INTHIGH));
    const __m128i i = _mm_cvttps_epi32(v);
    return _mm_sub_epi32(i, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(i), v)));
}

// The rows of a triangle with pixels, one after another, as startrow()
// gives them. The spans of four rows are worked out at once, each by
// rowspan()'s operations (min and max in the order that keeps its choice
// between equal values and NaNs): row by row, a small triangle's rows wait
// on each span's divisions and on the branches those decide.
class RowWalk {
public:
    RowWalk(const Target& tg, const Rows& r) : tg(tg), r(r), next4(r.ystart) {}

    __attribute__((always_inline)) inline bool next(int& y, int& xstart, int& xend, float& dx0, float& dy0)
    {
        for (;;) {
            if (k == count) {
                if (next4 >= r.yend)
                    return false;
                spans(next4);
                first = next4;
                count = std::min(4, r.yend - next4);
                next4 += 4;
                k = 0;
            }
            const int i = k++;
            xstart = std::max(r.clip.x0, starts[i]);
            xend = std::min(r.clip.x1, ends[i]);
            if (xstart >= xend)
                continue;
            y = first + i;
            prefetchrow(tg, r, y + PREFETCHROWS);
            dx0 = static_cast<float>(xstart) + 0.5f - r.ax;
            dy0 = static_cast<float>(y) + 0.5f - r.ay;
            return true;
        }
    }

private:
    const Target& tg;
    const Rows& r;
    int next4, first = 0, k = 0, count = 0;
    alignas(16) int starts[4], ends[4];

    __attribute__((always_inline)) inline void spans(int y0)
    {
        const __m128 yc = _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(y0), _mm_setr_epi32(0, 1, 2, 3))),
                                     _mm_set1_ps(0.5f));
        const __m128 xl = edgex4(r.v[0], r.v[2], yc);
        const __m128 upper = _mm_cmplt_ps(yc, _mm_set1_ps(r.v[1]->y));
        const __m128 xs = _mm_or_ps(_mm_and_ps(upper, edgex4(r.v[0], r.v[1], yc)),
                                    _mm_andnot_ps(upper, edgex4(r.v[1], r.v[2], yc)));
        const __m128 half = _mm_set1_ps(0.5f);
        _mm_store_si128(reinterpret_cast<__m128i*>(starts), ceil4(_mm_sub_ps(_mm_min_ps(xs, xl), half)));
        _mm_store_si128(reinterpret_cast<__m128i*>(ends), ceil4(_mm_sub_ps(_mm_max_ps(xs, xl), half)));
    }
};

// A value of the plane at the centre of pixel (x, y).
inline float startvalue(const Rows& r, const Slopes& slopes, int i, float dx0, float dy0)
{
    return r.pa[i] + slopes.dx[i] * dx0 + slopes.dy[i] * dy0;
}

// Eight pixels of a row at once, for the commonest states with 565, 4444 or
// 8-bit texels (modulate, depth-tested, level 0, no fog, written as they are
// or over the buffer by source alpha, maybe keyed and alpha-tested). Every value is the one the
// pixel-by-pixel loop works out, by the same operations in the same order:
// the values are stepped pixel after pixel, then each step of the pipeline
// runs on all eight lanes.
inline void transpose(F4& a, F4& b, F4& c, F4& d)
{
    const F4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const F4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5), t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// The low 16 bits of each 32-bit lane of two vectors, as one of eight.
inline __m128i narrow(__m128i low, __m128i high)
{
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16), _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
}

// clampf255() of four lanes (a NaN becomes 0x80000000, as it does there).
inline __m128i clampf255v(F4 v)
{
    // max and min with the bound first keep a NaN.
    v = _mm_min_ps(_mm_set1_ps(255.0f), _mm_max_ps(_mm_setzero_ps(), v));
    return _mm_cvttps_epi32(v + 0.5f);
}

// The depth of four lanes of w as the buffer holds it, biased and clamped.
// From 1 up the float's bits from the exponent's down, shifted to keep 12
// of the mantissa, less 127 in the exponent are wbits() (the exponent's
// field is positive, so nothing borrows); from 65536 up they pass 65535.
// Below 1, negative or NaN the depth is 0.
inline __m128i depth4(F4 w, int bias)
{
    __m128i v = _mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(w), 11), _mm_set1_epi32(127 << 12));
    const __m128i above = _mm_cmpgt_epi32(v, _mm_set1_epi32(65535));
    v = _mm_or_si128(_mm_andnot_si128(above, v), _mm_and_si128(above, _mm_set1_epi32(65535)));
    v = _mm_and_si128(v, _mm_castps_si128(_mm_cmpge_ps(w, _mm_set1_ps(1.0f))));
    if (bias) {
        v = _mm_add_epi32(v, _mm_set1_epi32(bias));
        v = _mm_andnot_si128(_mm_srai_epi32(v, 31), v);
        const __m128i over = _mm_cmpgt_epi32(v, _mm_set1_epi32(65535));
        v = _mm_or_si128(_mm_andnot_si128(over, v), _mm_and_si128(over, _mm_set1_epi32(65535)));
    }
    return v;
}

// The same from four lanes of z, as the z-buffer holds it: the integer
// part of z clamped to 0..65535, biased and clamped again.
inline __m128i depthz4(F4 z, int bias)
{
    // max and min with the bound first keep a NaN, which becomes 0x80000000.
    __m128i v = _mm_cvttps_epi32(_mm_min_ps(_mm_set1_ps(65535.0f), _mm_max_ps(_mm_setzero_ps(), z)));
    v = _mm_add_epi32(v, _mm_set1_epi32(bias));
    v = _mm_andnot_si128(_mm_srai_epi32(v, 31), v);
    const __m128i over = _mm_cmpgt_epi32(v, _mm_set1_epi32(65535));
    return _mm_or_si128(_mm_andnot_si128(over, v), _mm_and_si128(over, _mm_set1_epi32(65535)));
}

// compare() of eight 16-bit lanes: all ones where it holds.
inline __m128i compare8(Compare f, __m128i value, __m128i reference)
{
    const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i a = _mm_xor_si128(value, flip), b = _mm_xor_si128(reference, flip);
    const __m128i all = _mm_set1_epi16(-1);
    switch (f) {
    case CMP_NEVER: return _mm_setzero_si128();
    case CMP_LESS: return _mm_cmplt_epi16(a, b);
    case CMP_EQUAL: return _mm_cmpeq_epi16(a, b);
    case CMP_LEQUAL: return _mm_xor_si128(_mm_cmpgt_epi16(a, b), all);
    case CMP_GREATER: return _mm_cmpgt_epi16(a, b);
    case CMP_NOTEQUAL: return _mm_xor_si128(_mm_cmpeq_epi16(a, b), all);
    case CMP_GEQUAL: return _mm_xor_si128(_mm_cmplt_epi16(a, b), all);
    default: return all;
    }
}

// floorint() of four lanes.
inline __m128i floor4(F4 v)
{
    const __m128i i = _mm_cvttps_epi32(v);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(v, _mm_cvtepi32_ps(i))));
}

// One texture coordinate of eight lanes, in level-0 texels, as
// bilinearquad() takes it apart: the texel blended from, the one blended
// to and the second one's weight (0..255).
struct Pairs {
    __m128i first, second, weight;
};

inline Pairs pairs8(F4 low, F4 high, int size, bool wrap, bool bilinear)
{
    const F4 lo = {-1e6f, -1e6f, -1e6f, -1e6f}, hi = {1e6f, 1e6f, 1e6f, 1e6f};
    low = _mm_min_ps(hi, _mm_max_ps(lo, low));
    high = _mm_min_ps(hi, _mm_max_ps(lo, high));
    // Point sampled, the first is the texel the coordinate lies in.
    if (bilinear) {
        low -= 0.5f;
        high -= 0.5f;
    }
    const __m128i il = floor4(low), ih = floor4(high);
    Pairs p;
    p.weight = narrow(_mm_cvttps_epi32((low - _mm_cvtepi32_ps(il)) * 256.0f),
                      _mm_cvttps_epi32((high - _mm_cvtepi32_ps(ih)) * 256.0f));
    const __m128i one = _mm_set1_epi16(1);
    if (wrap) {
        // The low bits are all a power-of-two size keeps.
        const __m128i mask = _mm_set1_epi16(static_cast<int16_t>(size - 1));
        const __m128i i = narrow(il, ih);
        p.first = _mm_and_si128(i, mask);
        p.second = _mm_and_si128(_mm_add_epi16(i, one), mask);
    } else {
        // Saturated to 16 bits, a coordinate keeps its side of the texture.
        const __m128i i = _mm_packs_epi32(il, ih), top = _mm_set1_epi16(static_cast<int16_t>(size - 1));
        const __m128i zero = _mm_setzero_si128();
        p.first = _mm_min_epi16(_mm_max_epi16(i, zero), top);
        p.second = _mm_min_epi16(_mm_max_epi16(_mm_adds_epi16(i, one), zero), top);
    }
    return p;
}

// The 565 texels at eight offsets (at the first four when HALF).
template <bool HALF>
__attribute__((always_inline)) inline __m128i gather565(const uint8_t* texels, __m128i offsets)
{
    auto at = [texels](int i) {
        uint16_t v;
        std::memcpy(&v, texels + 2 * i, 2);
        return static_cast<int>(v);
    };
    __m128i v = _mm_cvtsi32_si128(at(_mm_extract_epi16(offsets, 0)));
    v = _mm_insert_epi16(v, at(_mm_extract_epi16(offsets, 1)), 1);
    v = _mm_insert_epi16(v, at(_mm_extract_epi16(offsets, 2)), 2);
    v = _mm_insert_epi16(v, at(_mm_extract_epi16(offsets, 3)), 3);
    if (HALF)
        return v;
    v = _mm_insert_epi16(v, at(_mm_extract_epi16(offsets, 4)), 4);
    v = _mm_insert_epi16(v, at(_mm_extract_epi16(offsets, 5)), 5);
    v = _mm_insert_epi16(v, at(_mm_extract_epi16(offsets, 6)), 6);
    return _mm_insert_epi16(v, at(_mm_extract_epi16(offsets, 7)), 7);
}

// The pairs of 565 texels side by side at eight offsets (four when HALF):
// the first of each pair, then the second. Each offset must have a texel
// after it in the same row.
template <int LANE>
inline __m128i pairat(const uint8_t* texels, __m128i offsets)
{
    uint32_t v;
    std::memcpy(&v, texels + 2 * _mm_extract_epi16(offsets, LANE), 4);
    return _mm_cvtsi32_si128(static_cast<int>(v));
}

template <bool HALF>
__attribute__((always_inline)) inline void gatherpairs565(const uint8_t* texels, __m128i offsets, __m128i& first, __m128i& second)
{
    const __m128i low = _mm_unpacklo_epi64(_mm_unpacklo_epi32(pairat<0>(texels, offsets), pairat<1>(texels, offsets)),
                                           _mm_unpacklo_epi32(pairat<2>(texels, offsets), pairat<3>(texels, offsets)));
    const __m128i high =
        HALF ? low
             : _mm_unpacklo_epi64(_mm_unpacklo_epi32(pairat<4>(texels, offsets), pairat<5>(texels, offsets)),
                                  _mm_unpacklo_epi32(pairat<6>(texels, offsets), pairat<7>(texels, offsets)));
    first = narrow(low, high);
    second = _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16));
}

// lerppacked() of one channel in eight lanes; weights are w and 256 - w.
// a (256 - w) + b w is a 256 + (b - a) w, which fits 16 bits as a whole:
// worked out modulo 2^16, the wrapped product still gives it exactly.
inline __m128i lerp8(__m128i a, __m128i b, __m128i w)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), w)), 8);
}

// One channel (0 red, 1 green, 2 blue) of eight 565 pixels, widened as
// expand565() widens it: the field at the top of a byte, then its top bits
// repeated below.
// The field alone in its lane, times 8 + 1/4 (five bits) or 4 + 1/16 (six)
// at its place and kept above 16 bits (264 at the top, 8320 for green at
// bit 5), is the field with its top bits repeated below: one multiply
// instead of shifts and an or.
template <int CHANNEL>
inline __m128i widen565(__m128i v)
{
    if constexpr (CHANNEL == 0)
        return _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi16(static_cast<int16_t>(0xF800))), _mm_set1_epi16(264));
    else if constexpr (CHANNEL == 1)
        return _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi16(0x07E0)), _mm_set1_epi16(8320));
    else
        return _mm_mulhi_epu16(_mm_slli_epi16(v, 11), _mm_set1_epi16(264));
}

// mulpos() of eight lanes of 0..255: (p + (p >> 8)) >> 8 is p * 257 >> 16
// for every p up to 255 * 255 + 128.
inline __m128i mulpos8(__m128i a, __m128i b)
{
    const __m128i p = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(p, _mm_set1_epi16(257));
}

// One channel (0 red, 1 green, 2 blue, 3 alpha) of eight 4444 pixels,
// widened as expand4() widens it: the field repeated in both halves of a byte.
template <int CHANNEL>
inline __m128i widen4444(__m128i v)
{
    constexpr int shift = CHANNEL == 0 ? 8 : CHANNEL == 1 ? 4 : CHANNEL == 2 ? 0 : 12;
    const __m128i field = _mm_and_si128(_mm_srli_epi16(v, shift), _mm_set1_epi16(15));
    return _mm_or_si128(_mm_slli_epi16(field, 4), field);
}

// One channel of a quad of 565 (or 4444) texels, widened and blended bilinearly.
template <int CHANNEL, bool FOURBIT = false>
inline __m128i filterchannel(const __m128i (&quad)[4], __m128i wx, __m128i wy)
{
    __m128i c[4];
    for (int i = 0; i < 4; i++)
        c[i] = FOURBIT ? widen4444<CHANNEL>(quad[i]) : widen565<CHANNEL>(quad[i]);
    return lerp8(lerp8(c[0], c[1], wx), lerp8(c[2], c[3], wx), wy);
}

// The channels of a texel in eight lanes: red, green, blue, and alpha
// where the texels have one of their own.
struct Channels {
    __m128i r, g, b, a;
};

// Bilinear blend of the channels of a quad, lane by lane.
inline Channels filterchannels(const Channels (&q)[4], __m128i wx, __m128i wy)
{
    return {lerp8(lerp8(q[0].r, q[1].r, wx), lerp8(q[2].r, q[3].r, wx), wy),
            lerp8(lerp8(q[0].g, q[1].g, wx), lerp8(q[2].g, q[3].g, wx), wy),
            lerp8(lerp8(q[0].b, q[1].b, wx), lerp8(q[2].b, q[3].b, wx), wy), _mm_setzero_si128()};
}

// The palette colours of the 8-bit texels at eight offsets (the first four
// when HALF, repeated), by channel; without a palette, black.
template <bool HALF>
__attribute__((always_inline)) inline Channels gatherp8(const uint8_t* texels, const uint32_t* palette, __m128i offsets)
{
    if (!palette)
        return {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    alignas(16) uint16_t at[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), offsets);
    auto colour = [&](int k) { return static_cast<int>(palette[texels[at[k]]]); };
    // Put together in registers: stored one by one and loaded whole, the
    // colours would wait on every store.
    const __m128i low = _mm_setr_epi32(colour(0), colour(1), colour(2), colour(3));
    const __m128i high = HALF ? low : _mm_setr_epi32(colour(4), colour(5), colour(6), colour(7));
    const __m128i byte = _mm_set1_epi32(0xFF);
    auto channel = [&](int shift) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, shift), byte),
                               _mm_and_si128(_mm_srli_epi32(high, shift), byte));
    };
    return {channel(16), channel(8), channel(0), _mm_setzero_si128()};
}

// What the eight-pixel path knows of a state when it is compiled: a flag
// held on or off, or one it reads from the Batch. The states a match frame
// draws most have copies of their own with every flag held.
enum Knob : uint8_t { OFF, ON, ASK };

constexpr bool on(Knob k, bool asked)
{
    return k == ON || (k == ASK && asked);
}

struct Shape {
    int texels;        // TEXSEL_565, _4444, _P8, or TEXSEL_ANY when untextured
    Knob bilinear, blend, dither;
    Knob tested;       // keyed or alpha-tested
    // The iterated colour is the same along every row (its step across is
    // zero): worked out once a row, not stepped.
    bool flat;
};

// What a triangle's eight-pixel steps read: the state and the steps of its values.
struct Batch {
    const uint8_t* texels;
    int texwidth, texheight;
    bool wraps, wrapt;
    float texw, texh;
    Compare depthfunc;
    bool depthmask, dither;
    bool alphablend;   // source alpha over the buffer, else written as it is
    int depthbias;
    bool zbuffer;  // depth from z, else from w
    bool bilinear;
    const uint32_t* palette;   // of 8-bit texels
    // The texture holds four bytes or more: each texel can be read in a
    // word of four bytes that lies inside it.
    bool worded;
    // Each texel's square (see squaretexels()), or null.
    const uint64_t* squares;
    // Every texel of the rectangle of columns [ulo.s, uhi.s] and rows
    // [ulo.t, uhi.t] (broadcast in 16-bit lanes) the same: a batch whose
    // samples read only those is that texel, by channel, with no reads.
    bool uniform;
    __m128i ulos, uhis, ulot, uhit;
    __m128i uniformr, uniformg, uniformb, uniforma;
    // The colour key on the filtered texel, by channel, and the alpha test.
    bool keyed;
    __m128i keyr, keyg, keyb;
    bool alphatest;
    Compare alphafunc;
    __m128i alpharef;
    int width;     // of the buffers
    F4 step;       // oow, s, t, z (0 unless z-buffered)
    F4 dcolour;  // b, g, r, a
    // The dither of the row's batches (each starts on the same column of
    // the pattern), halved for red and blue and quartered for green.
    __m128i ditherhalf, ditherquarter;
    // The row's iterated colour when it is flat.
    __m128i flatr, flatg, flatb, flata;
    // The same for a pixel at a time (see narrowrow()): the key, the alpha
    // test's reference and the flat colour (b, g, r, a) as plain values.
    uint32_t chroma;
    int alpharefvalue;
    int flat[4];
};

// Batch::ditherhalf and ditherquarter for the batches of row y from x, by
// table: the pattern's row and the column the row starts on.
struct DitherRows {
    alignas(16) uint16_t lanes[4][4][8];
    constexpr DitherRows() : lanes()
    {
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                for (int k = 0; k < 8; k++)
                    lanes[y][x][k] = BAYER[y][(x + k) & 3];
    }
};
constexpr DitherRows DITHERROWS;

inline void ditherrow(Batch& b, int x, int y)
{
    const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(DITHERROWS.lanes[y & 3][x & 3]));
    b.ditherhalf = _mm_srli_epi16(d, 1);
    b.ditherquarter = _mm_srli_epi16(d, 2);
}

// Eight values of a buffer's row from p; only the first n (the rest 0) when
// the eight are not whole, that is run past the row's end.
inline __m128i loadrow8(const uint16_t* p, bool whole, int n)
{
    if (whole)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    alignas(16) uint16_t lanes[8] = {};
    for (int k = 0; k < n; k++)
        lanes[k] = p[k];
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

// The 16-bit lanes below n set.
inline __m128i lanesbelow(int n)
{
    return _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(n)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
}

// Up to eight pixels from x on a row (n of them; at most four when HALF,
// which leaves the second four lanes of floats alone), the values stepped on.
// Untextured, the iterated colour is the fragment's.
template <bool HALF, Shape S>
__attribute__((always_inline)) inline void batch8(const Batch& b, int x, int n, F4& values, F4& colour,
                                                  uint16_t* depthp, uint16_t* colourp)
{
    constexpr bool TEXTURED = S.texels != TEXSEL_ANY;
    const bool bilinear = on(S.bilinear, b.bilinear), alphablend = on(S.blend, b.alphablend);
    const bool keyed = on(S.tested, b.keyed), alphatest = on(S.tested, b.alphatest);
    F4 v[8], c[8];
    for (int k = 0; k < (HALF ? 4 : 8); k++) {
        v[k] = values;
        values += b.step;
        if constexpr (!S.flat) {
            c[k] = colour;
            colour += b.dcolour;
        }
    }
    transpose(v[0], v[1], v[2], v[3]);
    if (HALF) {
        v[4] = v[0];
        v[5] = v[1];
        v[6] = v[2];
        v[7] = v[3];
    } else {
        transpose(v[4], v[5], v[6], v[7]);
    }
    const F4 flat = {65535.0f, 65535.0f, 65535.0f, 65535.0f};
    const F4 wlow = v[0] != 0.0f ? 1.0f / v[0] : flat;
    const F4 whigh = HALF ? wlow : v[4] != 0.0f ? 1.0f / v[4] : flat;
    const __m128i depthlow = b.zbuffer ? depthz4(v[3], b.depthbias) : depth4(wlow, b.depthbias);
    const __m128i depthhigh =
        HALF ? depthlow : b.zbuffer ? depthz4(v[7], b.depthbias) : depth4(whigh, b.depthbias);
    const __m128i depths = narrow(depthlow, depthhigh);
    // Whole when the eight lie inside the row.
    const bool whole = x + 8 <= b.width;
    const __m128i held = loadrow8(depthp, whole, n);
    __m128i pass = _mm_and_si128(compare8(b.depthfunc, depths, held), lanesbelow(n));
    int passmask = _mm_movemask_epi8(pass);
    if (!passmask)
        return;

    // The iterated colour by channel: b, g, r.
    __m128i itb, itg, itr;
    if constexpr (S.flat) {
        itb = b.flatb;
        itg = b.flatg;
        itr = b.flatr;
    } else {
        transpose(c[0], c[1], c[2], c[3]);
        const __m128i blow = clampf255v(c[0]), glow = clampf255v(c[1]), rlow = clampf255v(c[2]);
        if (HALF) {
            itb = narrow(blow, blow);
            itg = narrow(glow, glow);
            itr = narrow(rlow, rlow);
        } else {
            transpose(c[4], c[5], c[6], c[7]);
            itb = narrow(blow, clampf255v(c[4]));
            itg = narrow(glow, clampf255v(c[5]));
            itr = narrow(rlow, clampf255v(c[6]));
        }
    }
    __m128i red = itr, green = itg, blue = itb, texalpha = _mm_setzero_si128();
    if constexpr (TEXTURED) {
        const Pairs s = pairs8(v[1] * wlow * b.texw, v[5] * whigh * b.texw, b.texwidth, b.wraps, bilinear);
        const Pairs t = pairs8(v[2] * wlow * b.texh, v[6] * whigh * b.texh, b.texheight, b.wrapt, bilinear);
        // Offsets fit 16 bits: the texture holds at most 65536 texels.
        const __m128i width = _mm_set1_epi16(static_cast<int16_t>(b.texwidth));
        const __m128i rowa = _mm_mullo_epi16(t.first, width);
        Channels texel;
        if constexpr (S.texels == TEXSEL_P8) {
            if (bilinear) {
                const __m128i rowb = _mm_mullo_epi16(t.second, width);
                const Channels quad[4] = {gatherp8<HALF>(b.texels, b.palette, _mm_add_epi16(rowa, s.first)),
                                          gatherp8<HALF>(b.texels, b.palette, _mm_add_epi16(rowa, s.second)),
                                          gatherp8<HALF>(b.texels, b.palette, _mm_add_epi16(rowb, s.first)),
                                          gatherp8<HALF>(b.texels, b.palette, _mm_add_epi16(rowb, s.second))};
                texel = filterchannels(quad, s.weight, t.weight);
            } else {
                texel = gatherp8<HALF>(b.texels, b.palette, _mm_add_epi16(rowa, s.first));
            }
        } else if (bilinear) {
            const __m128i rowb = _mm_mullo_epi16(t.second, width);
            __m128i quad[4];
            // Away from the texture's edges the second texel of a pair follows the first.
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(s.second, _mm_add_epi16(s.first, _mm_set1_epi16(1)))) == 0xFFFF) {
                gatherpairs565<HALF>(b.texels, _mm_add_epi16(rowa, s.first), quad[0], quad[1]);
                gatherpairs565<HALF>(b.texels, _mm_add_epi16(rowb, s.first), quad[2], quad[3]);
            } else {
                quad[0] = gather565<HALF>(b.texels, _mm_add_epi16(rowa, s.first));
                quad[1] = gather565<HALF>(b.texels, _mm_add_epi16(rowa, s.second));
                quad[2] = gather565<HALF>(b.texels, _mm_add_epi16(rowb, s.first));
                quad[3] = gather565<HALF>(b.texels, _mm_add_epi16(rowb, s.second));
            }
            if constexpr (S.texels == TEXSEL_4444)
                texel = {filterchannel<0, true>(quad, s.weight, t.weight), filterchannel<1, true>(quad, s.weight, t.weight),
                         filterchannel<2, true>(quad, s.weight, t.weight), filterchannel<3, true>(quad, s.weight, t.weight)};
            else
                texel = {filterchannel<0>(quad, s.weight, t.weight), filterchannel<1>(quad, s.weight, t.weight),
                         filterchannel<2>(quad, s.weight, t.weight), _mm_setzero_si128()};
        } else {
            const __m128i texels = gather565<HALF>(b.texels, _mm_add_epi16(rowa, s.first));
            if constexpr (S.texels == TEXSEL_4444)
                texel = {widen4444<0>(texels), widen4444<1>(texels), widen4444<2>(texels), widen4444<3>(texels)};
            else
                texel = {widen565<0>(texels), widen565<1>(texels), widen565<2>(texels), _mm_setzero_si128()};
        }
        // The key drops the fragments whose filtered texel is its colour.
        if (keyed) {
            const __m128i match = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi16(texel.r, b.keyr),
                                                              _mm_cmpeq_epi16(texel.g, b.keyg)),
                                                _mm_cmpeq_epi16(texel.b, b.keyb));
            pass = _mm_andnot_si128(match, pass);
        }
        red = mulpos8(texel.r, itr);
        green = mulpos8(texel.g, itg);
        blue = mulpos8(texel.b, itb);
        texalpha = texel.a;
    }
    // A 565 or palette texel's alpha is 255, so the fragment's alpha is the
    // iterated one, as it is untextured; a 4444 texel's alpha times it.
    __m128i ita = _mm_setzero_si128();
    if (alphablend || alphatest) {
        if constexpr (S.flat) {
            ita = b.flata;
        } else {
            const __m128i alow = clampf255v(c[3]);
            if constexpr (HALF)
                ita = narrow(alow, alow);
            else
                ita = narrow(alow, clampf255v(c[7]));
        }
        if constexpr (S.texels == TEXSEL_4444)
            ita = mulpos8(texalpha, ita);
    }
    if (alphatest)
        pass = _mm_and_si128(pass, compare8(b.alphafunc, ita, b.alpharef));
    if (keyed || alphatest) {
        passmask = _mm_movemask_epi8(pass);
        if (!passmask)
            return;
    }
    const __m128i old = loadrow8(colourp, whole, n);
    if (alphablend) {
        // Each channel is src a + dst (255 - a), clamped.
        const __m128i most = _mm_set1_epi16(255), rest = _mm_sub_epi16(most, ita);
        // Where every lane is opaque (the ground, most figures) the blend
        // gives the source as it is: a times 255 is a, and anything times 0 is 0.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(ita, most)) != 0xFFFF) {
        red = _mm_min_epi16(_mm_add_epi16(mulpos8(red, ita), mulpos8(widen565<0>(old), rest)), most);
        green = _mm_min_epi16(_mm_add_epi16(mulpos8(green, ita), mulpos8(widen565<1>(old), rest)), most);
        blue = _mm_min_epi16(_mm_add_epi16(mulpos8(blue, ita), mulpos8(widen565<2>(old), rest)), most);
        }
    }
    if (on(S.dither, b.dither)) {
        const __m128i most = _mm_set1_epi16(255);
        red = _mm_min_epi16(_mm_add_epi16(red, b.ditherhalf), most);
        green = _mm_min_epi16(_mm_add_epi16(green, b.ditherquarter), most);
        blue = _mm_min_epi16(_mm_add_epi16(blue, b.ditherhalf), most);
    }
    const __m128i pixels =
        _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(red, 3), 11), _mm_slli_epi16(_mm_srli_epi16(green, 2), 5)),
                     _mm_srli_epi16(blue, 3));
    if (whole) {
        // The lanes that fail keep what the buffers hold.
        auto merge = [&pass](__m128i fresh, __m128i old) {
            return _mm_or_si128(_mm_and_si128(pass, fresh), _mm_andnot_si128(pass, old));
        };
        if (b.depthmask)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(depthp), merge(depths, held));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colourp), merge(pixels, old));
        return;
    }
    alignas(16) uint16_t newdepth[8], newcolour[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(newdepth), depths);
    _mm_store_si128(reinterpret_cast<__m128i*>(newcolour), pixels);
    for (int k = 0; k < n; k++)
        if (passmask >> (2 * k) & 1) {
            if (b.depthmask)
                depthp[k] = newdepth[k];
            colourp[k] = newcolour[k];
        }
}

// Sixteen pixels at once where the processor has 256-bit integer vectors:
// batch8() twice over, step by step the same operations on twice the lanes.
// Floats of the sixteen are held in two vectors of eight, pixels 0-3 and 8-11
// in the first and 4-7 and 12-15 in the second, so that packing the two to
// 16-bit lanes (which packs each 128-bit half apart) leaves them in order.
#define WIDE __attribute__((target("avx2"), always_inline)) inline

using F8 = float __attribute__((vector_size(32)));

WIDE __m256 join(F4 low, F4 high)
{
    return _mm256_set_m128(high, low);
}

WIDE __m256i narrow16(__m256i a, __m256i b)
{
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16),
                              _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16));
}

WIDE __m256i wide(__m128i v)
{
    return _mm256_broadcastsi128_si256(v);
}

WIDE __m256i clampf255w(__m256 v)
{
    v = _mm256_min_ps(_mm256_set1_ps(255.0f), _mm256_max_ps(_mm256_setzero_ps(), v));
    return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
}

WIDE __m256i clampdepthw(__m256i v, int bias)
{
    v = _mm256_add_epi32(v, _mm256_set1_epi32(bias));
    v = _mm256_andnot_si256(_mm256_srai_epi32(v, 31), v);
    return _mm256_min_epi32(v, _mm256_set1_epi32(65535));
}

// depth4() of eight lanes.
WIDE __m256i depthw(__m256 w, int bias)
{
    const __m256i v = _mm256_min_epi32(
        _mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(w), 11), _mm256_set1_epi32(127 << 12)),
        _mm256_set1_epi32(65535));
    const __m256i inrange = _mm256_castps_si256(_mm256_cmp_ps(w, _mm256_set1_ps(1.0f), _CMP_GE_OQ));
    return bias ? clampdepthw(_mm256_and_si256(v, inrange), bias) : _mm256_and_si256(v, inrange);
}

// depthz4() of eight lanes.
WIDE __m256i depthzw(__m256 z, int bias)
{
    const __m256i v =
        _mm256_cvttps_epi32(_mm256_min_ps(_mm256_set1_ps(65535.0f), _mm256_max_ps(_mm256_setzero_ps(), z)));
    return clampdepthw(v, bias);
}

// compare8() of sixteen lanes (the lanes unsigned, as the depths and alphas are).
WIDE __m256i comparew(Compare f, __m256i value, __m256i reference)
{
    const __m256i flip = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    const __m256i a = _mm256_xor_si256(value, flip), b = _mm256_xor_si256(reference, flip);
    const __m256i all = _mm256_set1_epi16(-1);
    switch (f) {
    case CMP_NEVER: return _mm256_setzero_si256();
    case CMP_LESS: return _mm256_cmpgt_epi16(b, a);
    case CMP_EQUAL: return _mm256_cmpeq_epi16(a, b);
    case CMP_LEQUAL: return _mm256_cmpeq_epi16(_mm256_min_epu16(value, reference), value);
    case CMP_GREATER: return _mm256_cmpgt_epi16(a, b);
    case CMP_NOTEQUAL: return _mm256_xor_si256(_mm256_cmpeq_epi16(a, b), all);
    case CMP_GEQUAL: return _mm256_cmpeq_epi16(_mm256_max_epu16(value, reference), value);
    default: return all;
    }
}


// Pairs of sixteen lanes, the weight times 128.
struct PairsW {
    __m256i first, second, weight;
};

// Whether the second of every pair follows the first, as it does away from
// the texture's edges.
WIDE bool followed(const PairsW& p)
{
    return static_cast<uint32_t>(_mm256_movemask_epi8(
               _mm256_cmpeq_epi16(p.second, _mm256_add_epi16(p.first, _mm256_set1_epi16(1))))) == 0xFFFFFFFFu;
}

// pairs8() of sixteen lanes.
WIDE PairsW pairsw(__m256 low, __m256 high, int size, bool wrap, bool bilinear)
{
    const __m256 lo = _mm256_set1_ps(-1e6f), hi = _mm256_set1_ps(1e6f);
    low = _mm256_min_ps(hi, _mm256_max_ps(lo, low));
    high = _mm256_min_ps(hi, _mm256_max_ps(lo, high));
    if (bilinear) {
        low = _mm256_sub_ps(low, _mm256_set1_ps(0.5f));
        high = _mm256_sub_ps(high, _mm256_set1_ps(0.5f));
    }
    // Within the bounds the floor is a whole float, which the integer
    // holds exactly (a NaN goes through both as it does through floor4()).
    const __m256 fl = _mm256_floor_ps(low), fh = _mm256_floor_ps(high);
    const __m256i il = _mm256_cvttps_epi32(fl), ih = _mm256_cvttps_epi32(fh);
    const __m256 scale = _mm256_set1_ps(256.0f);
    PairsW p;
    // A weight is 0..255, or 0x80000000 from a NaN, which saturates to
    // 0x8000: times 128, the bits narrow16() would keep.
    p.weight = _mm256_slli_epi16(
        _mm256_packs_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(low, fl), scale)),
                           _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(high, fh), scale))),
        7);
    const __m256i one = _mm256_set1_epi16(1);
    if (wrap) {
        const __m256i mask = _mm256_set1_epi16(static_cast<int16_t>(size - 1));
        const __m256i i = narrow16(il, ih);
        p.first = _mm256_and_si256(i, mask);
        p.second = _mm256_and_si256(_mm256_add_epi16(i, one), mask);
    } else {
        const __m256i i = _mm256_packs_epi32(il, ih), top = _mm256_set1_epi16(static_cast<int16_t>(size - 1));
        const __m256i zero = _mm256_setzero_si256();
        p.first = _mm256_min_epi16(_mm256_max_epi16(i, zero), top);
        p.second = _mm256_min_epi16(_mm256_max_epi16(_mm256_adds_epi16(i, one), zero), top);
    }
    return p;
}

// The texels of BYTES bytes at eight 32-bit offsets, by the processor's
// gather: each read of four bytes ends at the texel (or, near the start
// of the texture, starts at the first byte), so none runs past the
// texels' ends; a texture of four bytes or more.
template <int BYTES>
WIDE __m256i gatherwordsw(const uint8_t* texels, __m256i offsets)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i before = _mm256_max_epi32(_mm256_sub_epi32(offsets, _mm256_set1_epi32(4 / BYTES - 1)), zero);
    const __m256i read = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), before, BYTES);
    // The texel's place in the word read, in bits.
    const __m256i shift = _mm256_slli_epi32(_mm256_sub_epi32(offsets, before), BYTES == 1 ? 3 : 4);
    return _mm256_and_si256(_mm256_srlv_epi32(read, shift), _mm256_set1_epi32(BYTES == 1 ? 0xFF : 0xFFFF));
}

// The 16-bit texels at sixteen offsets. Read one by one and stored, they
// would be loaded whole only after every store had gone.
WIDE __m256i gather16w(const uint8_t* texels, __m256i offsets, bool worded)
{
    if (!worded) {
        alignas(32) uint16_t at[16], v[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
        for (int k = 0; k < 16; k++)
            std::memcpy(&v[k], texels + 2 * at[k], 2);
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
    }
    const __m256i zero = _mm256_setzero_si256();
    // Pixels 0-3 and 8-11, then 4-7 and 12-15, as gatherpairsw() takes them.
    return narrow16(gatherwordsw<2>(texels, _mm256_unpacklo_epi16(offsets, zero)),
                    gatherwordsw<2>(texels, _mm256_unpackhi_epi16(offsets, zero)));
}

// gatherpairs565() of sixteen offsets.
WIDE void gatherpairsw(const uint8_t* texels, __m256i offsets, __m256i& first, __m256i& second)
{
    const __m256i zero = _mm256_setzero_si256();
    // Pixels 0-3 and 8-11, then 4-7 and 12-15, as 32-bit offsets.
    const __m256i a = _mm256_unpacklo_epi16(offsets, zero), b = _mm256_unpackhi_epi16(offsets, zero);
    const int* base = reinterpret_cast<const int*>(texels);
    const __m256i pa = _mm256_i32gather_epi32(base, a, 2), pb = _mm256_i32gather_epi32(base, b, 2);
    // Each half of a pair alone in its 32-bit lane, packed as it is.
    const __m256i zero16 = _mm256_setzero_si256();
    first = _mm256_packus_epi32(_mm256_blend_epi16(pa, zero16, 0xAA), _mm256_blend_epi16(pb, zero16, 0xAA));
    second = _mm256_packus_epi32(_mm256_srli_epi32(pa, 16), _mm256_srli_epi32(pb, 16));
}

// The squares at four offsets, a pair to each half: by 32-bit lane, texel k
// of both.
WIDE __m256i squarepairs(const uint64_t* squares, __m128i offsets)
{
    const __m256i read = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(squares), offsets, 8);
    return _mm256_shuffle_epi8(read, _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8,
                                                      9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
}

// The four texels a filtered sample reads for sixteen offsets, one read of
// eight bytes each from the texture's squares: quad[0] at the offset, [1]
// the next across, [2] and [3] those below.
WIDE void gathersquaresw(const uint64_t* squares, __m256i offsets, __m256i (&quad)[4])
{
    const __m256i zero = _mm256_setzero_si256();
    // 32-bit offsets of pixels 0-3 and 8-11, then 4-7 and 12-15; the pairs
    // of each rearranged so that each read lays pixels 0, 1, 8, 9 (2, 3,
    // 10, 11 and so on) in the halves the filter wants them in.
    const __m256i a = _mm256_permute4x64_epi64(_mm256_unpacklo_epi16(offsets, zero), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i b = _mm256_permute4x64_epi64(_mm256_unpackhi_epi16(offsets, zero), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i p01 = squarepairs(squares, _mm256_castsi256_si128(a));
    const __m256i p23 = squarepairs(squares, _mm256_extracti128_si256(a, 1));
    const __m256i p45 = squarepairs(squares, _mm256_castsi256_si128(b));
    const __m256i p67 = squarepairs(squares, _mm256_extracti128_si256(b, 1));
    const __m256i low03 = _mm256_unpacklo_epi32(p01, p23), high03 = _mm256_unpackhi_epi32(p01, p23);
    const __m256i low47 = _mm256_unpacklo_epi32(p45, p67), high47 = _mm256_unpackhi_epi32(p45, p67);
    quad[0] = _mm256_unpacklo_epi64(low03, low47);
    quad[1] = _mm256_unpackhi_epi64(low03, low47);
    quad[2] = _mm256_unpacklo_epi64(high03, high47);
    quad[3] = _mm256_unpackhi_epi64(high03, high47);
}

// lerp8() of sixteen lanes, the weight given times 128: a 256 + (b - a) w,
// shifted down, is a + (b - a) w / 256 rounded down, which is the top half
// of the product of 2 (b - a) and 128 w (neither passes 15 bits).
WIDE __m256i lerpw(__m256i a, __m256i b, __m256i w128)
{
    return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 1), w128));
}

template <int CHANNEL>
WIDE __m256i widen565w(__m256i v)
{
    if constexpr (CHANNEL == 0)
        return _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi16(static_cast<int16_t>(0xF800))),
                                  _mm256_set1_epi16(264));
    else if constexpr (CHANNEL == 1)
        return _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi16(0x07E0)), _mm256_set1_epi16(8320));
    else
        return _mm256_mulhi_epu16(_mm256_slli_epi16(v, 11), _mm256_set1_epi16(264));
}

template <int CHANNEL>
WIDE __m256i widen4444w(__m256i v)
{
    constexpr int shift = CHANNEL == 0 ? 8 : CHANNEL == 1 ? 4 : CHANNEL == 2 ? 0 : 12;
    const __m256i field = _mm256_and_si256(_mm256_srli_epi16(v, shift), _mm256_set1_epi16(15));
    return _mm256_or_si256(_mm256_slli_epi16(field, 4), field);
}

WIDE __m256i mulposw(__m256i a, __m256i b)
{
    const __m256i p = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(p, _mm256_set1_epi16(257));
}

template <int CHANNEL, bool FOURBIT>
WIDE __m256i filterchannelw(const __m256i (&quad)[4], __m256i wx, __m256i wy)
{
    __m256i c[4];
    for (int i = 0; i < 4; i++)
        c[i] = FOURBIT ? widen4444w<CHANNEL>(quad[i]) : widen565w<CHANNEL>(quad[i]);
    return lerpw(lerpw(c[0], c[1], wx), lerpw(c[2], c[3], wx), wy);
}

struct ChannelsW {
    __m256i r, g, b, a;
};

WIDE ChannelsW filterchannelsw(const ChannelsW (&q)[4], __m256i wx, __m256i wy)
{
    return {lerpw(lerpw(q[0].r, q[1].r, wx), lerpw(q[2].r, q[3].r, wx), wy),
            lerpw(lerpw(q[0].g, q[1].g, wx), lerpw(q[2].g, q[3].g, wx), wy),
            lerpw(lerpw(q[0].b, q[1].b, wx), lerpw(q[2].b, q[3].b, wx), wy), _mm256_setzero_si256()};
}

// The byte at `shift` of each 32-bit lane of two vectors, as one of sixteen.
WIDE __m256i bytesw(__m256i low, __m256i high, int shift)
{
    const __m256i byte = _mm256_set1_epi32(0xFF);
    return _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(low, shift), byte),
                              _mm256_and_si256(_mm256_srli_epi32(high, shift), byte));
}

// The palette's colours of sixteen 8-bit texels, given in 32-bit lanes:
// pixels 0-3 and 8-11 in `low`, 4-7 and 12-15 in `high`.
WIDE ChannelsW paletted(const uint32_t* palette, __m256i low, __m256i high)
{
    const int* colours = reinterpret_cast<const int*>(palette);
    const __m256i l = _mm256_i32gather_epi32(colours, low, 4), h = _mm256_i32gather_epi32(colours, high, 4);
    return {bytesw(l, h, 16), bytesw(l, h, 8), bytesw(l, h, 0), _mm256_setzero_si256()};
}

// The 8-bit texels at eight 32-bit offsets and those after them, from one
// read of four bytes each that holds both (or the texture's first four): a
// texture of four bytes or more, and no texel last on its row.
WIDE void bytepairsw(const uint8_t* texels, __m256i offsets, __m256i& first, __m256i& second)
{
    const __m256i before = _mm256_max_epi32(_mm256_sub_epi32(offsets, _mm256_set1_epi32(2)), _mm256_setzero_si256());
    const __m256i read = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), before, 1);
    const __m256i at = _mm256_srlv_epi32(read, _mm256_slli_epi32(_mm256_sub_epi32(offsets, before), 3));
    const __m256i byte = _mm256_set1_epi32(0xFF);
    first = _mm256_and_si256(at, byte);
    second = _mm256_and_si256(_mm256_srli_epi32(at, 8), byte);
}

// gatherpairsw() of 8-bit texels through the palette.
WIDE void gatherp8pairsw(const uint8_t* texels, const uint32_t* palette, __m256i offsets, ChannelsW& first,
                         ChannelsW& second)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i firstlow, secondlow, firsthigh, secondhigh;
    bytepairsw(texels, _mm256_unpacklo_epi16(offsets, zero), firstlow, secondlow);
    bytepairsw(texels, _mm256_unpackhi_epi16(offsets, zero), firsthigh, secondhigh);
    first = paletted(palette, firstlow, firsthigh);
    second = paletted(palette, secondlow, secondhigh);
}

// gatherp8() of sixteen offsets.
WIDE ChannelsW gatherp8w(const uint8_t* texels, const uint32_t* palette, __m256i offsets, bool worded)
{
    if (!palette)
        return {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    if (worded) {
        // Pixels 0-3 and 8-11, then 4-7 and 12-15, as the floats are laid out.
        const __m256i zero = _mm256_setzero_si256();
        return paletted(palette, gatherwordsw<1>(texels, _mm256_unpacklo_epi16(offsets, zero)),
                        gatherwordsw<1>(texels, _mm256_unpackhi_epi16(offsets, zero)));
    }
    alignas(32) uint16_t at[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
    int c[16];
    for (int k = 0; k < 16; k++)
        c[k] = static_cast<int>(palette[texels[at[k]]]);
    // Laid out as the floats are: pixels 0-3 and 8-11, then 4-7 and 12-15;
    // put together in registers, as gatherp8() does.
    const __m256i low = _mm256_setr_epi32(c[0], c[1], c[2], c[3], c[8], c[9], c[10], c[11]);
    const __m256i high = _mm256_setr_epi32(c[4], c[5], c[6], c[7], c[12], c[13], c[14], c[15]);
    return {bytesw(low, high, 16), bytesw(low, high, 8), bytesw(low, high, 0), _mm256_setzero_si256()};
}

WIDE __m256i loadrow16(const uint16_t* p, bool whole, int n)
{
    if (whole)
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    alignas(32) uint16_t lanes[16] = {};
    for (int k = 0; k < n; k++)
        lanes[k] = p[k];
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

WIDE __m256i lanesbelow16(int n)
{
    return _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(n)),
                              _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// The floats of sixteen pixels' four values, from sixteen vectors of them
// (transposed in place): value i in vectors i (pixels 0-3, 8-11) and 4 + i
// (4-7, 12-15) of out.
WIDE void spread(F4 (&v)[16], __m256 (&out)[8])
{
    // Pixels k and 8 + k side by side, then both halves transposed at once.
    for (int h = 0; h < 2; h++) {
        __m256 p[4];
        for (int k = 0; k < 4; k++)
            p[k] = join(v[4 * h + k], v[8 + 4 * h + k]);
        const __m256 t0 = _mm256_unpacklo_ps(p[0], p[1]), t1 = _mm256_unpackhi_ps(p[0], p[1]);
        const __m256 t2 = _mm256_unpacklo_ps(p[2], p[3]), t3 = _mm256_unpackhi_ps(p[2], p[3]);
        out[4 * h] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        out[4 * h + 1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        out[4 * h + 2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        out[4 * h + 3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }
}

// Whether every lane of `lanes` samples only texels of the Batch's uniform
// rectangle: the texel it gives whatever the weights, as a blend of equal
// values is that value.
WIDE __m256i outside(const PairsW& p, __m128i lo, __m128i hi)
{
    return _mm256_or_si256(_mm256_cmpgt_epi16(wide(lo), _mm256_min_epi16(p.first, p.second)),
                           _mm256_cmpgt_epi16(_mm256_max_epi16(p.first, p.second), wide(hi)));
}

WIDE bool inuniform(const Batch& b, const PairsW& s, const PairsW& t, __m256i lanes)
{
    return _mm256_testz_si256(_mm256_or_si256(outside(s, b.ulos, b.uhis), outside(t, b.ulot, b.uhit)), lanes);
}

// Nine to sixteen pixels from x on a row, as batch8() draws them.
template <Shape S>
WIDE void batch16(const Batch& b, int x, int n, const __m256 (&vw)[8], const __m256 (&cw)[8], uint16_t* depthp,
                  uint16_t* colourp)
{
    constexpr bool TEXTURED = S.texels != TEXSEL_ANY;
    const bool bilinear = on(S.bilinear, b.bilinear), alphablend = on(S.blend, b.alphablend);
    const bool keyed = on(S.tested, b.keyed), alphatest = on(S.tested, b.alphatest);
    const F8 flat = {65535.0f, 65535.0f, 65535.0f, 65535.0f, 65535.0f, 65535.0f, 65535.0f, 65535.0f};
    const F8 oowlow = vw[0], oowhigh = vw[4];
    const F8 wlow = oowlow != 0.0f ? 1.0f / oowlow : flat;
    const F8 whigh = oowhigh != 0.0f ? 1.0f / oowhigh : flat;
    // Depths are 0..65535: packed as they are.
    const __m256i depths = b.zbuffer ? _mm256_packus_epi32(depthzw(vw[3], b.depthbias), depthzw(vw[7], b.depthbias))
                                     : _mm256_packus_epi32(depthw(wlow, b.depthbias), depthw(whigh, b.depthbias));
    const bool whole = x + 16 <= b.width;
    const __m256i held = loadrow16(depthp, whole, n);
    __m256i pass = _mm256_and_si256(comparew(b.depthfunc, depths, held), lanesbelow16(n));
    uint32_t passmask = static_cast<uint32_t>(_mm256_movemask_epi8(pass));
    if (!passmask)
        return;

    __m256i itb, itg, itr;
    if constexpr (S.flat) {
        itb = wide(b.flatb);
        itg = wide(b.flatg);
        itr = wide(b.flatr);
    } else {
        itb = narrow16(clampf255w(cw[0]), clampf255w(cw[4]));
        itg = narrow16(clampf255w(cw[1]), clampf255w(cw[5]));
        itr = narrow16(clampf255w(cw[2]), clampf255w(cw[6]));
    }
    __m256i red = itr, green = itg, blue = itb, texalpha = _mm256_setzero_si256();
    if constexpr (TEXTURED) {
        const F8 texw = {b.texw, b.texw, b.texw, b.texw, b.texw, b.texw, b.texw, b.texw};
        const F8 texh = {b.texh, b.texh, b.texh, b.texh, b.texh, b.texh, b.texh, b.texh};
        const F8 slow = vw[1], shigh = vw[5], tlow = vw[2], thigh = vw[6];
        const PairsW s = pairsw(slow * wlow * texw, shigh * whigh * texw, b.texwidth, b.wraps, bilinear);
        const PairsW t = pairsw(tlow * wlow * texh, thigh * whigh * texh, b.texheight, b.wrapt, bilinear);
        const __m256i width = _mm256_set1_epi16(static_cast<int16_t>(b.texwidth));
        const __m256i rowa = _mm256_mullo_epi16(t.first, width);
        ChannelsW texel;
        if (b.uniform && inuniform(b, s, t, pass)) {
            texel = {wide(b.uniformr), wide(b.uniformg), wide(b.uniformb), wide(b.uniforma)};
        } else if constexpr (S.texels == TEXSEL_P8) {
            if (bilinear) {
                const __m256i rowb = _mm256_mullo_epi16(t.second, width);
                ChannelsW quad[4];
                if (b.palette && b.worded && followed(s)) {
                    gatherp8pairsw(b.texels, b.palette, _mm256_add_epi16(rowa, s.first), quad[0], quad[1]);
                    gatherp8pairsw(b.texels, b.palette, _mm256_add_epi16(rowb, s.first), quad[2], quad[3]);
                } else {
                    quad[0] = gatherp8w(b.texels, b.palette, _mm256_add_epi16(rowa, s.first), b.worded);
                    quad[1] = gatherp8w(b.texels, b.palette, _mm256_add_epi16(rowa, s.second), b.worded);
                    quad[2] = gatherp8w(b.texels, b.palette, _mm256_add_epi16(rowb, s.first), b.worded);
                    quad[3] = gatherp8w(b.texels, b.palette, _mm256_add_epi16(rowb, s.second), b.worded);
                }
                texel = filterchannelsw(quad, s.weight, t.weight);
            } else {
                texel = gatherp8w(b.texels, b.palette, _mm256_add_epi16(rowa, s.first), b.worded);
            }
        } else if (bilinear) {
            const __m256i rowb = b.squares ? rowa : _mm256_mullo_epi16(t.second, width);
            __m256i quad[4];
            if (b.squares) {
                gathersquaresw(b.squares, _mm256_add_epi16(rowa, s.first), quad);
            } else if (followed(s)) {
                gatherpairsw(b.texels, _mm256_add_epi16(rowa, s.first), quad[0], quad[1]);
                gatherpairsw(b.texels, _mm256_add_epi16(rowb, s.first), quad[2], quad[3]);
            } else {
                quad[0] = gather16w(b.texels, _mm256_add_epi16(rowa, s.first), b.worded);
                quad[1] = gather16w(b.texels, _mm256_add_epi16(rowa, s.second), b.worded);
                quad[2] = gather16w(b.texels, _mm256_add_epi16(rowb, s.first), b.worded);
                quad[3] = gather16w(b.texels, _mm256_add_epi16(rowb, s.second), b.worded);
            }
            constexpr bool FOURBIT = S.texels == TEXSEL_4444;
            texel = {filterchannelw<0, FOURBIT>(quad, s.weight, t.weight),
                     filterchannelw<1, FOURBIT>(quad, s.weight, t.weight),
                     filterchannelw<2, FOURBIT>(quad, s.weight, t.weight),
                     FOURBIT ? filterchannelw<3, FOURBIT>(quad, s.weight, t.weight) : _mm256_setzero_si256()};
        } else {
            const __m256i texels = gather16w(b.texels, _mm256_add_epi16(rowa, s.first), b.worded);
            if constexpr (S.texels == TEXSEL_4444)
                texel = {widen4444w<0>(texels), widen4444w<1>(texels), widen4444w<2>(texels), widen4444w<3>(texels)};
            else
                texel = {widen565w<0>(texels), widen565w<1>(texels), widen565w<2>(texels), _mm256_setzero_si256()};
        }
        if (keyed) {
            const __m256i match =
                _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi16(texel.r, wide(b.keyr)),
                                                  _mm256_cmpeq_epi16(texel.g, wide(b.keyg))),
                                 _mm256_cmpeq_epi16(texel.b, wide(b.keyb)));
            pass = _mm256_andnot_si256(match, pass);
        }
        red = mulposw(texel.r, itr);
        green = mulposw(texel.g, itg);
        blue = mulposw(texel.b, itb);
        texalpha = texel.a;
    }
    __m256i ita = _mm256_setzero_si256();
    if (alphablend || alphatest) {
        if constexpr (S.flat)
            ita = wide(b.flata);
        else
            ita = narrow16(clampf255w(cw[3]), clampf255w(cw[7]));
        if constexpr (S.texels == TEXSEL_4444)
            ita = mulposw(texalpha, ita);
    }
    if (alphatest)
        pass = _mm256_and_si256(pass, comparew(b.alphafunc, ita, wide(b.alpharef)));
    if (keyed || alphatest) {
        passmask = static_cast<uint32_t>(_mm256_movemask_epi8(pass));
        if (!passmask)
            return;
    }
    const __m256i old = loadrow16(colourp, whole, n);
    const __m256i most = _mm256_set1_epi16(255);
    if (alphablend) {
        const __m256i rest = _mm256_sub_epi16(most, ita);
        if (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(ita, most))) != 0xFFFFFFFFu) {
            red = _mm256_min_epi16(_mm256_add_epi16(mulposw(red, ita), mulposw(widen565w<0>(old), rest)), most);
            green = _mm256_min_epi16(_mm256_add_epi16(mulposw(green, ita), mulposw(widen565w<1>(old), rest)), most);
            blue = _mm256_min_epi16(_mm256_add_epi16(mulposw(blue, ita), mulposw(widen565w<2>(old), rest)), most);
        }
    }
    if (on(S.dither, b.dither)) {
        red = _mm256_min_epi16(_mm256_add_epi16(red, wide(b.ditherhalf)), most);
        green = _mm256_min_epi16(_mm256_add_epi16(green, wide(b.ditherquarter)), most);
        blue = _mm256_min_epi16(_mm256_add_epi16(blue, wide(b.ditherhalf)), most);
    }
    const __m256i pixels = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(red, 3), 11), _mm256_slli_epi16(_mm256_srli_epi16(green, 2), 5)),
        _mm256_srli_epi16(blue, 3));
    if (whole) {
        // The lanes that fail keep what the buffers hold.
        if (b.depthmask)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(depthp), _mm256_blendv_epi8(held, depths, pass));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(colourp), _mm256_blendv_epi8(old, pixels, pass));
        return;
    }
    alignas(32) uint16_t newdepth[16], newcolour[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(newdepth), depths);
    _mm256_store_si256(reinterpret_cast<__m256i*>(newcolour), pixels);
    for (int k = 0; k < n; k++)
        if (passmask >> (2 * k) & 1) {
            if (b.depthmask)
                depthp[k] = newdepth[k];
            colourp[k] = newcolour[k];
        }
}

#undef WIDE

// A row's batches from x to xend, eight pixels at a time (four at the end).
// The values are stepped in locals: through the references they would go
// to memory at every step.
template <Shape S>
__attribute__((always_inline)) inline void span8(const Batch& b, int x, int xend, F4& valuesref, F4& colourref,
                                                 uint16_t* depthp, uint16_t* colourp)
{
    F4 values = valuesref, colour = colourref;
    for (; x < xend; x += 8, depthp += 8, colourp += 8) {
        if (xend - x > 4)
            batch8<false, S>(b, x, std::min(8, xend - x), values, colour, depthp, colourp);
        else
            batch8<true, S>(b, x, xend - x, values, colour, depthp, colourp);
    }
    valuesref = values;
    colourref = colour;
}

// Rows at most this wide are drawn a pixel at a time: most rows of the
// figures far off are one to three pixels, and a batch costs about as much
// for one pixel as for four.
constexpr int NARROW = 3;

// One texture coordinate of a pixel as pairs8() takes it apart, by the same
// operations on one lane (the clamps keep a NaN the same way).
struct Pair1 {
    int first, second;
    uint32_t weight;
};

inline Pair1 pair1(float v, int size, bool wrap, bool bilinear)
{
    v = _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(1e6f), _mm_max_ss(_mm_set_ss(-1e6f), _mm_set_ss(v))));
    if (bilinear)
        v -= 0.5f;
    int i = _mm_cvttss_si32(_mm_set_ss(v));
    if (v < static_cast<float>(i))
        i--;
    Pair1 p;
    // 0..256, or the low bits of the conversion's NaN value (0), as the lanes keep it.
    p.weight = static_cast<uint16_t>(_mm_cvttss_si32(_mm_set_ss((v - static_cast<float>(i)) * 256.0f)));
    if (wrap) {
        p.first = i & (size - 1);
        p.second = (i + 1) & (size - 1);
    } else {
        p.first = std::clamp(i, 0, size - 1);
        p.second = std::clamp(i + 1, 0, size - 1);
    }
    return p;
}

// The texel at an offset, packed 0xAARRGGBB as the lanes widen it (an
// 8-bit one without a palette is black; its alpha is not read).
template <int SEL>
inline uint32_t texel1(const Batch& b, int offset)
{
    if constexpr (SEL == TEXSEL_P8) {
        return b.palette ? b.palette[b.texels[offset]] : 0u;
    } else {
        uint16_t v;
        std::memcpy(&v, b.texels + 2 * offset, 2);
        if constexpr (SEL == TEXSEL_4444)
            return expand4(v >> 12) << 24 | expand4(v >> 8 & 15) << 16 | expand4(v >> 4 & 15) << 8 | expand4(v & 15);
        else
            return expand565(v);
    }
}

// batch8() for the one pixel at (x, y), by the same operations: the lanes'
// bilinear blend by channel is lerppacked() of packed texels, mulpos8()
// is mulpos() and compare8() compare() on these values.
template <Shape S>
__attribute__((always_inline)) inline void pixel1(const Batch& b, int x, int y, F4 values, F4 colour,
                                                  uint16_t* depthp, uint16_t* colourp)
{
    constexpr bool TEXTURED = S.texels != TEXSEL_ANY;
    const bool bilinear = on(S.bilinear, b.bilinear), alphablend = on(S.blend, b.alphablend);
    const bool keyed = on(S.tested, b.keyed), alphatest = on(S.tested, b.alphatest);
    const float oow = values[0];
    const float w = oow != 0.0f ? 1.0f / oow : 65535.0f;
    const F4 lane = b.zbuffer ? F4{values[3], 0.0f, 0.0f, 0.0f} : F4{w, 0.0f, 0.0f, 0.0f};
    const int depth =
        _mm_cvtsi128_si32(b.zbuffer ? depthz4(lane, b.depthbias) : depth4(lane, b.depthbias));
    if (!compare(b.depthfunc, depth, *depthp))
        return;
    int it[4];   // b, g, r, a
    if constexpr (S.flat) {
        for (int k = 0; k < 4; k++)
            it[k] = b.flat[k];
    } else {
        I4 lanes;
        const __m128i clamped = clampf255v(colour);
        std::memcpy(&lanes, &clamped, sizeof lanes);
        for (int k = 0; k < 4; k++)
            it[k] = static_cast<uint16_t>(lanes[k]);
    }
    int red = it[2], green = it[1], blue = it[0], texalpha = 0;
    if constexpr (TEXTURED) {
        const Pair1 s = pair1(values[1] * w * b.texw, b.texwidth, b.wraps, bilinear);
        const Pair1 t = pair1(values[2] * w * b.texh, b.texheight, b.wrapt, bilinear);
        const int rowa = static_cast<uint16_t>(t.first * b.texwidth);
        uint32_t texel;
        if (bilinear) {
            const int rowb = static_cast<uint16_t>(t.second * b.texwidth);
            texel = lerppacked(lerppacked(texel1<S.texels>(b, static_cast<uint16_t>(rowa + s.first)),
                                          texel1<S.texels>(b, static_cast<uint16_t>(rowa + s.second)), s.weight),
                               lerppacked(texel1<S.texels>(b, static_cast<uint16_t>(rowb + s.first)),
                                          texel1<S.texels>(b, static_cast<uint16_t>(rowb + s.second)), s.weight),
                               t.weight);
        } else {
            texel = texel1<S.texels>(b, static_cast<uint16_t>(rowa + s.first));
        }
        if (keyed && (texel & 0xFFFFFF) == b.chroma)
            return;
        red = mulpos(static_cast<int>(texel >> 16 & 255), red);
        green = mulpos(static_cast<int>(texel >> 8 & 255), green);
        blue = mulpos(static_cast<int>(texel & 255), blue);
        texalpha = static_cast<int>(texel >> 24);
    }
    int ita = 0;
    if (alphablend || alphatest) {
        ita = it[3];
        if constexpr (S.texels == TEXSEL_4444)
            ita = mulpos(texalpha, ita);
    }
    if (alphatest && !compare(b.alphafunc, ita, b.alpharefvalue))
        return;
    if (alphablend && ita != 255) {
        const uint32_t old = expand565(*colourp);
        const int rest = 255 - ita;
        red = std::min(255, mulpos(red, ita) + mulpos(static_cast<int>(old >> 16 & 255), rest));
        green = std::min(255, mulpos(green, ita) + mulpos(static_cast<int>(old >> 8 & 255), rest));
        blue = std::min(255, mulpos(blue, ita) + mulpos(static_cast<int>(old & 255), rest));
    }
    if (on(S.dither, b.dither)) {
        const int d = BAYER[y & 3][x & 3];
        red = std::min(255, red + (d >> 1));
        green = std::min(255, green + (d >> 2));
        blue = std::min(255, blue + (d >> 1));
    }
    if (b.depthmask)
        *depthp = static_cast<uint16_t>(depth);
    *colourp = static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
}

// A row of at most NARROW pixels, a pixel at a time, the values stepped as
// the batches step them.
template <Shape S>
__attribute__((always_inline)) inline void narrowrow(const Batch& b, int x, int xend, int y, F4 values, F4 colour,
                                                     uint16_t* depthp, uint16_t* colourp)
{
    for (; x < xend; x++, depthp++, colourp++) {
        pixel1<S>(b, x, y, values, colour, depthp, colourp);
        values += b.step;
        if constexpr (!S.flat)
            colour += b.dcolour;
    }
}

// The values of sixteen pixels, stepped on from those given, laid out as
// batch16() takes them (the colour only where it is not flat).
template <Shape S>
__attribute__((target("avx2"), always_inline)) inline void step16(const Batch& b, F4& values, F4& colour,
                                                                  __m256 (&vw)[8], __m256 (&cw)[8])
{
    F4 v[16], c[16];
    for (int k = 0; k < 16; k++) {
        v[k] = values;
        values += b.step;
        if constexpr (!S.flat) {
            c[k] = colour;
            colour += b.dcolour;
        }
    }
    spread(v, vw);
    if constexpr (!S.flat)
        spread(c, cw);
}

// The same sixteen at a time, then the rest eight at a time. Stepping the
// values is a chain of additions, each waiting on the one before: the next
// batch's are stepped before this one is drawn, so that they run alongside.
template <Shape S>
__attribute__((target("avx2"))) void span16(const Batch& b, int x, int xend, F4& valuesref, F4& colourref,
                                            uint16_t* depthp, uint16_t* colourp)
{
    F4 values = valuesref, colour = colourref;
    __m256 vw[8], cw[8] = {};
    if (xend - x > 8)
        step16<S>(b, values, colour, vw, cw);
    for (; xend - x > 8; x += 16, depthp += 16, colourp += 16) {
        __m256 nextvw[8], nextcw[8] = {};
        const bool next = xend - (x + 16) > 8;
        if (next)
            step16<S>(b, values, colour, nextvw, nextcw);
        batch16<S>(b, x, std::min(16, xend - x), vw, cw, depthp, colourp);
        if (next) {
            std::memcpy(vw, nextvw, sizeof vw);
            std::memcpy(cw, nextcw, sizeof cw);
        }
    }
    span8<S>(b, x, xend, values, colour, depthp, colourp);
}

// Thirty-two pixels at once where the processor has 512-bit vectors, for
// the ground's state: filtered 565 texels read by square, a flat colour, no
// key or alpha test. batch16() step by step on twice the lanes, with the
// floats laid out as there: pixels 0-3, 8-11, 16-19 and 24-27 in the first
// vector of a value, the others in the second. A mask of lanes stands for
// the compares' vectors, and loads and stores take it, so a batch that runs
// past the row's end needs nothing of its own.
#define WIDEST __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl"), always_inline)) inline
#define WIDESTLAMBDA __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl"), always_inline))
// The unmasked forms of some operations leave their unused operand
// undefined, which the compiler takes for a value read before it is set:
// each has its masked form with every lane set instead.
constexpr __mmask16 ALL = 0xFFFF;

WIDEST __m512i clampdepthx(__m512i v, int bias)
{
    v = _mm512_add_epi32(v, _mm512_set1_epi32(bias));
    v = _mm512_maskz_mov_epi32(_mm512_cmpge_epi32_mask(v, _mm512_setzero_si512()), v);
    return _mm512_maskz_min_epi32(ALL, v, _mm512_set1_epi32(65535));
}

// depthw() of sixteen lanes.
WIDEST __m512i depthx(__m512 w, int bias)
{
    const __m512i bits = _mm512_maskz_srli_epi32(ALL, _mm512_castps_si512(w), 11);
    const __m512i v =
        _mm512_maskz_min_epi32(ALL, _mm512_sub_epi32(bits, _mm512_set1_epi32(127 << 12)), _mm512_set1_epi32(65535));
    const __m512i inrange = _mm512_maskz_mov_epi32(_mm512_cmp_ps_mask(w, _mm512_set1_ps(1.0f), _CMP_GE_OQ), v);
    return bias ? clampdepthx(inrange, bias) : inrange;
}

// depthzw() of sixteen lanes.
WIDEST __m512i depthzx(__m512 z, int bias)
{
    const __m512 clamped =
        _mm512_maskz_min_ps(ALL, _mm512_set1_ps(65535.0f), _mm512_maskz_max_ps(ALL, _mm512_setzero_ps(), z));
    const __m512i v = _mm512_maskz_cvttps_epi32(ALL, clamped);
    return clampdepthx(v, bias);
}

// comparew() as a mask, of the lanes cmp compares by the predicate it is given.
template <class Mask, class Cmp>
WIDEST Mask comparemask(Compare f, Cmp cmp)
{
    switch (f) {
    case CMP_NEVER: return 0;
    case CMP_LESS: return cmp(std::integral_constant<int, _MM_CMPINT_LT>{});
    case CMP_EQUAL: return cmp(std::integral_constant<int, _MM_CMPINT_EQ>{});
    case CMP_LEQUAL: return cmp(std::integral_constant<int, _MM_CMPINT_LE>{});
    case CMP_GREATER: return cmp(std::integral_constant<int, _MM_CMPINT_NLE>{});
    case CMP_NOTEQUAL: return cmp(std::integral_constant<int, _MM_CMPINT_NE>{});
    case CMP_GEQUAL: return cmp(std::integral_constant<int, _MM_CMPINT_NLT>{});
    default: return static_cast<Mask>(~Mask{0});
    }
}

// comparew() of thirty-two lanes, as a mask.
WIDEST __mmask32 comparex(Compare f, __m512i value, __m512i reference)
{
    return comparemask<__mmask32>(
        f, [&](auto p) WIDESTLAMBDA { return _mm512_cmp_epu16_mask(value, reference, decltype(p)::value); });
}

// comparew() of sixteen lanes, as a mask.
WIDEST __mmask16 comparey(Compare f, __m256i value, __m256i reference)
{
    return comparemask<__mmask16>(
        f, [&](auto p) WIDESTLAMBDA { return _mm256_cmp_epu16_mask(value, reference, decltype(p)::value); });
}

// What pairsw() works out for a square's read: the texel blended from and
// the second one's weight, times 128.
struct FirstX {
    __m512i first, weight;
};

WIDEST FirstX firstx(__m512 low, __m512 high, int size)
{
    const __m512 lo = _mm512_set1_ps(-1e6f), hi = _mm512_set1_ps(1e6f), half = _mm512_set1_ps(0.5f);
    low = _mm512_sub_ps(_mm512_maskz_min_ps(ALL, hi, _mm512_maskz_max_ps(ALL, lo, low)), half);
    high = _mm512_sub_ps(_mm512_maskz_min_ps(ALL, hi, _mm512_maskz_max_ps(ALL, lo, high)), half);
    const __m512 fl = _mm512_maskz_roundscale_ps(ALL, low, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512 fh = _mm512_maskz_roundscale_ps(ALL, high, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512 scale = _mm512_set1_ps(256.0f);
    FirstX p;
    p.weight = _mm512_slli_epi16(
        _mm512_packs_epi32(_mm512_maskz_cvttps_epi32(ALL, _mm512_mul_ps(_mm512_sub_ps(low, fl), scale)),
                           _mm512_maskz_cvttps_epi32(ALL, _mm512_mul_ps(_mm512_sub_ps(high, fh), scale))),
        7);
    // The low 16 bits of each, packed in place, then wrapped.
    const __m512i keep = _mm512_set1_epi32(0xFFFF);
    const __m512i i = _mm512_packus_epi32(_mm512_and_si512(_mm512_maskz_cvttps_epi32(ALL, fl), keep),
                                          _mm512_and_si512(_mm512_maskz_cvttps_epi32(ALL, fh), keep));
    p.first = _mm512_and_si512(i, _mm512_set1_epi16(static_cast<int16_t>(size - 1)));
    return p;
}

// gathersquaresw() of thirty-two offsets, given in pixel order: eight
// squares a read, then each texel of the square picked out for sixteen
// pixels at a time and the halves put together.
WIDEST void gathersquaresx(const uint64_t* squares, __m512i offsets, __m512i (&quad)[4])
{
    const long long* base = reinterpret_cast<const long long*>(squares);
    const __m256i at[4] = {_mm256_cvtepu16_epi32(_mm512_maskz_extracti32x4_epi32(0xF, offsets, 0)),
                           _mm256_cvtepu16_epi32(_mm512_maskz_extracti32x4_epi32(0xF, offsets, 1)),
                           _mm256_cvtepu16_epi32(_mm512_maskz_extracti32x4_epi32(0xF, offsets, 2)),
                           _mm256_cvtepu16_epi32(_mm512_maskz_extracti32x4_epi32(0xF, offsets, 3))};
    __m512i g[4];
    for (int k = 0; k < 4; k++)
        g[k] = _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), 0xFF, at[k], base, 8);
    // Texel j of pixel p (of sixteen) is word 4 p + j of the two reads.
    const __m512i across = _mm512_set_epi16(61, 57, 53, 49, 45, 41, 37, 33, 29, 25, 21, 17, 13, 9, 5, 1, 60, 56, 52,
                                            48, 44, 40, 36, 32, 28, 24, 20, 16, 12, 8, 4, 0);
    const __m512i below = _mm512_add_epi16(across, _mm512_set1_epi16(2));
    const __m512i a01 = _mm512_permutex2var_epi16(g[0], across, g[1]);
    const __m512i a23 = _mm512_permutex2var_epi16(g[2], across, g[3]);
    const __m512i b01 = _mm512_permutex2var_epi16(g[0], below, g[1]);
    const __m512i b23 = _mm512_permutex2var_epi16(g[2], below, g[3]);
    quad[0] = _mm512_maskz_shuffle_i64x2(0xFF, a01, a23, _MM_SHUFFLE(1, 0, 1, 0));
    quad[1] = _mm512_maskz_shuffle_i64x2(0xFF, a01, a23, _MM_SHUFFLE(3, 2, 3, 2));
    quad[2] = _mm512_maskz_shuffle_i64x2(0xFF, b01, b23, _MM_SHUFFLE(1, 0, 1, 0));
    quad[3] = _mm512_maskz_shuffle_i64x2(0xFF, b01, b23, _MM_SHUFFLE(3, 2, 3, 2));
}

WIDEST __m512i lerpx(__m512i a, __m512i b, __m512i w128)
{
    return _mm512_add_epi16(a, _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(b, a), 1), w128));
}

template <int CHANNEL>
WIDEST __m512i widen565x(__m512i v)
{
    if constexpr (CHANNEL == 0)
        return _mm512_mulhi_epu16(_mm512_and_si512(v, _mm512_set1_epi16(static_cast<int16_t>(0xF800))),
                                  _mm512_set1_epi16(264));
    else if constexpr (CHANNEL == 1)
        return _mm512_mulhi_epu16(_mm512_and_si512(v, _mm512_set1_epi16(0x07E0)), _mm512_set1_epi16(8320));
    else
        return _mm512_mulhi_epu16(_mm512_slli_epi16(v, 11), _mm512_set1_epi16(264));
}

WIDEST __m512i mulposx(__m512i a, __m512i b)
{
    const __m512i p = _mm512_add_epi16(_mm512_mullo_epi16(a, b), _mm512_set1_epi16(128));
    return _mm512_mulhi_epu16(p, _mm512_set1_epi16(257));
}

template <int CHANNEL>
WIDEST __m512i filterchannelx(const __m512i (&quad)[4], __m512i wx, __m512i wy)
{
    __m512i c[4];
    for (int i = 0; i < 4; i++)
        c[i] = widen565x<CHANNEL>(quad[i]);
    return lerpx(lerpx(c[0], c[1], wx), lerpx(c[2], c[3], wx), wy);
}

WIDEST __m512i widex(__m128i v)
{
    return _mm512_maskz_broadcast_i32x4(ALL, v);
}

using F16 = float __attribute__((vector_size(64)));
// The same four of each 128-bit lane of a and b (b's numbered from 16).
#define LANES(a, b, i, j, k, l)                                                                                \
    __builtin_shufflevector(F16(a), F16(b), i, j, k, l, 4 + i, 4 + j, 4 + k, 4 + l, 8 + i, 8 + j, 8 + k, 8 + l, \
                            12 + i, 12 + j, 12 + k, 12 + l)

// What of a Batch changes from row to row: the dither and the flat colour.
struct RowLook {
    __m128i ditherhalf, ditherquarter, flatr, flatg, flatb, flata;
};

// What batch32() and tint32() work out first: w, the depths and the
// lanes of the n pixels that pass the depth test.
struct Depths32 {
    __m512 wlow, whigh;
    __m512i depths;
    __mmask32 lanes, pass;
};

WIDEST Depths32 depths32(const Batch& b, int n, const __m512 (&vw)[8], const uint16_t* depthp)
{
    const __m512 one = _mm512_set1_ps(1.0f), flat = _mm512_set1_ps(65535.0f), zero = _mm512_setzero_ps();
    Depths32 d;
    d.lanes = n >= 32 ? ~__mmask32{0} : (__mmask32{1} << n) - 1;
    d.wlow = _mm512_mask_div_ps(flat, _mm512_cmp_ps_mask(vw[0], zero, _CMP_NEQ_UQ), one, vw[0]);
    d.whigh = _mm512_mask_div_ps(flat, _mm512_cmp_ps_mask(vw[4], zero, _CMP_NEQ_UQ), one, vw[4]);
    d.depths = b.zbuffer ? _mm512_packus_epi32(depthzx(vw[3], b.depthbias), depthzx(vw[7], b.depthbias))
                         : _mm512_packus_epi32(depthx(d.wlow, b.depthbias), depthx(d.whigh, b.depthbias));
    const __m512i held = _mm512_maskz_loadu_epi16(d.lanes, depthp);
    d.pass = comparex(b.depthfunc, d.depths, held) & d.lanes;
    return d;
}

// The end of batch32() and tint32(): the source's colour by channel over
// the buffer by alpha `ita`, dithered, and the lanes that pass written.
template <Shape S>
WIDEST void write32(const Batch& b, const RowLook& look, __m512i red, __m512i green, __m512i blue, __m512i ita,
                    const Depths32& d, uint16_t* depthp, uint16_t* colourp)
{
    const __m512i most = _mm512_set1_epi16(255);
    if (on(S.blend, b.alphablend)) {
        const __m512i rest = _mm512_sub_epi16(most, ita);
        if (_mm512_cmpeq_epi16_mask(ita, most) != ~__mmask32{0}) {
            const __m512i old = _mm512_maskz_loadu_epi16(d.lanes, colourp);
            red = _mm512_min_epi16(_mm512_add_epi16(mulposx(red, ita), mulposx(widen565x<0>(old), rest)), most);
            green = _mm512_min_epi16(_mm512_add_epi16(mulposx(green, ita), mulposx(widen565x<1>(old), rest)), most);
            blue = _mm512_min_epi16(_mm512_add_epi16(mulposx(blue, ita), mulposx(widen565x<2>(old), rest)), most);
        }
    }
    if (on(S.dither, b.dither)) {
        red = _mm512_min_epi16(_mm512_add_epi16(red, widex(look.ditherhalf)), most);
        green = _mm512_min_epi16(_mm512_add_epi16(green, widex(look.ditherquarter)), most);
        blue = _mm512_min_epi16(_mm512_add_epi16(blue, widex(look.ditherhalf)), most);
    }
    const __m512i pixels = _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi16(_mm512_srli_epi16(red, 3), 11),
                                                           _mm512_slli_epi16(_mm512_srli_epi16(green, 2), 5)),
                                           _mm512_srli_epi16(blue, 3));
    // Only the lanes that pass are written.
    if (b.depthmask)
        _mm512_mask_storeu_epi16(depthp, d.pass, d.depths);
    _mm512_mask_storeu_epi16(colourp, d.pass, pixels);
}

// One to thirty-two pixels from x on a row (n of them), as batch16() and
// batch8() draw them, the row's dither and flat colour those of `look`.
template <Shape S>
WIDEST void batch32(const Batch& b, const RowLook& look, int n, const __m512 (&vw)[8], uint16_t* depthp,
                    uint16_t* colourp)
{
    const Depths32 d = depths32(b, n, vw, depthp);
    const __m512 wlow = d.wlow, whigh = d.whigh;
    if (!d.pass)
        return;

    const __m512 texw = _mm512_set1_ps(b.texw), texh = _mm512_set1_ps(b.texh);
    const FirstX s = firstx(_mm512_mul_ps(_mm512_mul_ps(vw[1], wlow), texw),
                            _mm512_mul_ps(_mm512_mul_ps(vw[5], whigh), texw), b.texwidth);
    const FirstX t = firstx(_mm512_mul_ps(_mm512_mul_ps(vw[2], wlow), texh),
                            _mm512_mul_ps(_mm512_mul_ps(vw[6], whigh), texh), b.texheight);
    __m512i quad[4];
    // Where every lane that passes reads the same two rows of a texture no
    // wider than 64, those rows are looked up in registers: the square's
    // four texels by permutes, not gathered.
    const __m128i first = _mm512_maskz_extracti32x4_epi32(0xF, t.first, 0);
    if (b.texwidth <= 64 &&
        !_mm512_mask_cmpneq_epi16_mask(d.pass, t.first, _mm512_maskz_broadcastw_epi16(~__mmask32{0}, first))) {
        const int r = _mm_cvtsi128_si32(first) & 0xFFFF;
        const uint16_t* texels = reinterpret_cast<const uint16_t*>(b.texels);
        const uint16_t *top = texels + r * b.texwidth, *bottom = texels + ((r + 1) & (b.texheight - 1)) * b.texwidth;
        const __mmask32 lo = b.texwidth >= 32 ? ~__mmask32{0} : (__mmask32{1} << b.texwidth) - 1;
        const __mmask32 hi = b.texwidth > 32 ? static_cast<__mmask32>((uint64_t{1} << (b.texwidth - 32)) - 1) : 0;
        const __m512i toplo = _mm512_maskz_loadu_epi16(lo, top), tophi = _mm512_maskz_loadu_epi16(hi, top + 32);
        const __m512i bottomlo = _mm512_maskz_loadu_epi16(lo, bottom),
                      bottomhi = _mm512_maskz_loadu_epi16(hi, bottom + 32);
        const __m512i next =
            _mm512_and_si512(_mm512_add_epi16(s.first, _mm512_set1_epi16(1)),
                             _mm512_set1_epi16(static_cast<int16_t>(b.texwidth - 1)));
        quad[0] = _mm512_permutex2var_epi16(toplo, s.first, tophi);
        quad[1] = _mm512_permutex2var_epi16(toplo, next, tophi);
        quad[2] = _mm512_permutex2var_epi16(bottomlo, s.first, bottomhi);
        quad[3] = _mm512_permutex2var_epi16(bottomlo, next, bottomhi);
    } else {
        const __m512i rowa = _mm512_mullo_epi16(t.first, _mm512_set1_epi16(static_cast<int16_t>(b.texwidth)));
        gathersquaresx(b.squares, _mm512_add_epi16(rowa, s.first), quad);
    }
    write32<S>(b, look, mulposx(filterchannelx<0>(quad, s.weight, t.weight), widex(look.flatr)),
               mulposx(filterchannelx<1>(quad, s.weight, t.weight), widex(look.flatg)),
               mulposx(filterchannelx<2>(quad, s.weight, t.weight), widex(look.flatb)), widex(look.flata), d, depthp,
               colourp);
}

// One texture coordinate's texels of thirty-two lanes as pairsw() works
// them out (by the same operations), to be checked against Batch::uniform's
// rectangle: whether any of the lanes of `lanes` reads outside [lo, hi].
WIDEST __mmask32 outsidex(__m512 low, __m512 high, int size, bool wrap, bool bilinear, __m128i lo, __m128i hi,
                          __mmask32 lanes)
{
    const __m512 bound = _mm512_set1_ps(1e6f), nbound = _mm512_set1_ps(-1e6f);
    low = _mm512_maskz_min_ps(ALL, bound, _mm512_maskz_max_ps(ALL, nbound, low));
    high = _mm512_maskz_min_ps(ALL, bound, _mm512_maskz_max_ps(ALL, nbound, high));
    if (bilinear) {
        low = _mm512_sub_ps(low, _mm512_set1_ps(0.5f));
        high = _mm512_sub_ps(high, _mm512_set1_ps(0.5f));
    }
    const __m512i il = _mm512_maskz_cvttps_epi32(
                      ALL, _mm512_maskz_roundscale_ps(ALL, low, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)),
                  ih = _mm512_maskz_cvttps_epi32(
                      ALL, _mm512_maskz_roundscale_ps(ALL, high, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    const __m512i one = _mm512_set1_epi16(1);
    __m512i first, second;
    if (wrap) {
        const __m512i mask = _mm512_set1_epi16(static_cast<int16_t>(size - 1));
        const __m512i i = _mm512_packs_epi32(_mm512_maskz_srai_epi32(ALL, _mm512_maskz_slli_epi32(ALL, il, 16), 16),
                                             _mm512_maskz_srai_epi32(ALL, _mm512_maskz_slli_epi32(ALL, ih, 16), 16));
        first = _mm512_and_si512(i, mask);
        second = _mm512_and_si512(_mm512_add_epi16(i, one), mask);
    } else {
        const __m512i i = _mm512_packs_epi32(il, ih), top = _mm512_set1_epi16(static_cast<int16_t>(size - 1));
        const __m512i zero = _mm512_setzero_si512();
        first = _mm512_min_epi16(_mm512_max_epi16(i, zero), top);
        second = _mm512_min_epi16(_mm512_max_epi16(_mm512_adds_epi16(i, one), zero), top);
    }
    return _mm512_mask_cmpgt_epi16_mask(lanes, widex(lo), _mm512_min_epi16(first, second)) |
           _mm512_mask_cmpgt_epi16_mask(lanes, _mm512_max_epi16(first, second), widex(hi));
}

// batch32() for a triangle whose samples read only Batch::uniform's texels,
// in any state fillwidest() takes: false, having drawn nothing, where a
// lane that passes the depth test reads outside them.
template <Shape S>
WIDEST bool tint32(const Batch& b, const RowLook& look, int n, const __m512 (&vw)[8], uint16_t* depthp,
                   uint16_t* colourp)
{
    const Depths32 d = depths32(b, n, vw, depthp);
    if (!d.pass)
        return true;
    const bool bilinear = on(S.bilinear, b.bilinear);
    const __m512 texw = _mm512_set1_ps(b.texw), texh = _mm512_set1_ps(b.texh);
    if (outsidex(_mm512_mul_ps(_mm512_mul_ps(vw[1], d.wlow), texw), _mm512_mul_ps(_mm512_mul_ps(vw[5], d.whigh), texw),
                 b.texwidth, b.wraps, bilinear, b.ulos, b.uhis, d.pass) |
        outsidex(_mm512_mul_ps(_mm512_mul_ps(vw[2], d.wlow), texh), _mm512_mul_ps(_mm512_mul_ps(vw[6], d.whigh), texh),
                 b.texheight, b.wrapt, bilinear, b.ulot, b.uhit, d.pass))
        return false;
    const __m512i ita = S.texels == TEXSEL_4444 ? mulposx(widex(b.uniforma), widex(look.flata)) : widex(look.flata);
    write32<S>(b, look, mulposx(widex(b.uniformr), widex(look.flatr)), mulposx(widex(b.uniformg), widex(look.flatg)),
               mulposx(widex(b.uniformb), widex(look.flatb)), ita, d, depthp, colourp);
    return true;
}

// The values of thirty-two pixels of a row, laid out as batch32() takes
// them, from where they were stepped: pixel k's at v[k * stride].
WIDEST void gather32(const F4* v, int stride, __m512 (&out)[8])
{
    for (int h = 0; h < 2; h++) {
        __m512 p[4];
        for (int k = 0; k < 4; k++) {
            const int i = 4 * h + k;
            p[k] = _mm512_insertf32x4(_mm512_castps128_ps512(v[i * stride]), v[(8 + i) * stride], 1);
            p[k] = _mm512_insertf32x4(_mm512_insertf32x4(p[k], v[(16 + i) * stride], 2), v[(24 + i) * stride], 3);
        }
        // The unpacks and shuffles of spread(), in each 128-bit lane.
        const F16 t0 = LANES(p[0], p[1], 0, 16, 1, 17), t1 = LANES(p[0], p[1], 2, 18, 3, 19);
        const F16 t2 = LANES(p[2], p[3], 0, 16, 1, 17), t3 = LANES(p[2], p[3], 2, 18, 3, 19);
        out[4 * h] = LANES(t0, t2, 0, 1, 16, 17);
        out[4 * h + 1] = LANES(t0, t2, 2, 3, 18, 19);
        out[4 * h + 2] = LANES(t1, t3, 0, 1, 16, 17);
        out[4 * h + 3] = LANES(t1, t3, 2, 3, 18, 19);
    }
}

#undef LANES

// Batch::flatr and the rest from a row's flat colour. Stepped by zeros,
// each lane keeps its value (or turns -0 into 0, which clamps alike).
inline void flatcolour(Batch& b, F4 colour)
{
    const __m128i lanes = clampf255v(colour);
    b.flatb = _mm_set1_epi16(static_cast<int16_t>(_mm_cvtsi128_si32(lanes)));
    b.flatg = _mm_set1_epi16(static_cast<int16_t>(_mm_extract_epi16(lanes, 2)));
    b.flatr = _mm_set1_epi16(static_cast<int16_t>(_mm_extract_epi16(lanes, 4)));
    b.flata = _mm_set1_epi16(static_cast<int16_t>(_mm_extract_epi16(lanes, 6)));
    I4 each;
    std::memcpy(&each, &lanes, sizeof each);
    for (int k = 0; k < 4; k++)
        b.flat[k] = static_cast<uint16_t>(each[k]);
}

// A row of the ground's that fillwidest() draws, with what its batches read.
struct WideRow {
    RowLook look;
    int x, n;    // where the row starts, and its pixels
    uint16_t *depthp, *colourp;
    bool below;  // the buffers have the row a group's height below
};

// How many vectors of four rows' values a group of rows steps at once.
constexpr int CHAINS = 2;

// How far along its row a batch fetches the buffers ahead, in pixels.
constexpr int AHEAD = 64;

// Thirty-two steps of the values of up to 4 CHAINS rows at once, each
// row's in its own 128-bit lane of a chain and stepped as a row steps its
// own: out[c][k] holds pixel k of every row of chain c.
WIDEST void steprows(__m512 (&values)[CHAINS], __m512 step, __m512 (&out)[CHAINS][32])
{
    for (int k = 0; k < 32; k++)
        for (int c = 0; c < CHAINS; c++) {
            out[c][k] = values[c];
            values[c] = _mm512_add_ps(values[c], step);
        }
}

// The rows of a triangle in the ground's state (see batch32()). A row's
// values are a chain of additions, each waiting on the one before: rows go
// eight at a time, their chains stepped side by side in two vectors, and
// each batch is thirty-two pixels of one row (fewer at its end). A batch's
// pixels are those the other paths draw, and no pixel is drawn twice, so
// the order of the rows' batches changes nothing. Rows of a few pixels go
// a pixel at a time. With TINT, the batches are tint32()'s, and one it
// does not take goes as span16() draws it.
template <Shape S, bool TINT>
__attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl"))) void
fillwidest(Batch& b, const Target& tg, const Rows& rows, F4 valuesat, F4 valuesdx, F4 valuesdy, F4 colourat,
           F4 colourdy, bool level)
{
    bool flatdone = false;
    RowWalk walk(tg, rows);
    const __m512 step = _mm512_maskz_broadcast_f32x4(ALL, b.step);
    const ptrdiff_t belowdepth = ptrdiff_t{4 * CHAINS} * tg.depthpitch,
                    belowcolour = ptrdiff_t{4 * CHAINS} * tg.colourpitch;
    for (bool more = true; more;) {
        WideRow group[4 * CHAINS];
        alignas(64) F4 starts[4 * CHAINS] = {};
        int g = 0, longest = 0;
        while (g < 4 * CHAINS) {
            int y, xstart, xend;
            float dx0, dy0;
            if (!walk.next(y, xstart, xend, dx0, dy0)) {
                more = false;
                break;
            }
            // startvalue() of each lane.
            F4 values = valuesat + valuesdx * dx0 + valuesdy * dy0;
            F4 colour = colourat + b.dcolour * dx0 + colourdy * dy0;
            if (!(level && flatdone)) {
                // Level down the rows too, the first row's value is every row's.
                flatdone = true;
                flatcolour(b, colour);
            }
            uint16_t* depthp = tg.depth + static_cast<size_t>(y) * tg.depthpitch + xstart;
            uint16_t* colourp = tg.colour + static_cast<size_t>(y) * tg.colourpitch + xstart;
            const int n = xend - xstart;
            if (n <= NARROW) {
                narrowrow<S>(b, xstart, xend, y, values, colour, depthp, colourp);
                continue;
            }
            if (on(S.dither, b.dither))
                ditherrow(b, xstart, y);
            group[g] = WideRow{{b.ditherhalf, b.ditherquarter, b.flatr, b.flatg, b.flatb, b.flata}, xstart, n, depthp,
                               colourp, y + 4 * CHAINS < tg.height};
            for (int k = 0; k < AHEAD && k < n; k += 32) {
                __builtin_prefetch(depthp + k, 1);
                __builtin_prefetch(colourp + k, 1);
            }
            starts[g++] = values;
            longest = std::max(longest, n);
        }
        if (!g)
            continue;
        __m512 values[CHAINS];
        for (int c = 0; c < CHAINS; c++)
            values[c] = _mm512_load_ps(starts + 4 * c);
        __m512 steps[2][CHAINS][32];
        steprows(values, step, steps[0]);
        for (int at = 0, cur = 0; at < longest; at += 32, cur ^= 1) {
            if (at + 32 < longest)
                steprows(values, step, steps[cur ^ 1]);
            for (int i = 0; i < g; i++) {
                const WideRow& r = group[i];
                if (r.n <= at)
                    continue;
                if (at + AHEAD < r.n) {
                    __builtin_prefetch(r.depthp + at + AHEAD, 1);
                    __builtin_prefetch(r.colourp + at + AHEAD, 1);
                }
                // The row as far below as the group is tall, likely the
                // next group's: about as wide and from about the same place.
                if (r.below) {
                    __builtin_prefetch(r.depthp + at + belowdepth, 1);
                    __builtin_prefetch(r.colourp + at + belowcolour, 1);
                }
                __m512 vw[8];
                const F4* v = reinterpret_cast<const F4*>(steps[cur][i / 4]) + i % 4;
                gather32(v, 4, vw);
                const int m = std::min(32, r.n - at);
                if constexpr (!TINT) {
                    batch32<S>(b, r.look, m, vw, r.depthp + at, r.colourp + at);
                } else if (!tint32<S>(b, r.look, m, vw, r.depthp + at, r.colourp + at)) {
                    // From the batch's first values the same chain of steps.
                    b.ditherhalf = r.look.ditherhalf;
                    b.ditherquarter = r.look.ditherquarter;
                    b.flatr = r.look.flatr;
                    b.flatg = r.look.flatg;
                    b.flatb = r.look.flatb;
                    b.flata = r.look.flata;
                    F4 values = v[0], colour = {};
                    span16<S>(b, r.x + at, r.x + at + m, values, colour, r.depthp + at, r.colourp + at);
                }
            }
        }
    }
}

#undef WIDEST
#undef WIDESTLAMBDA

// The rows of an untextured triangle of a flat colour where the processor
// has 512-bit vectors: each row of up to sixteen pixels one masked batch,
// as batch8() draws it. Only the depth's value is stepped, and what the
// flat colour gives (the source's share of a blend) is worked out once for
// as long as the colour holds. Wider rows go as span16() draws them.
template <Shape S>
__attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl"))) void
fillflat(Batch& b, const Target& tg, const Rows& rows, F4 valuesat, F4 valuesdx, F4 valuesdy, F4 colourat,
         F4 colourdy, bool level)
{
    const int lane = b.zbuffer ? 3 : 0;
    const float step = b.step[lane];
    const bool blend = on(S.blend, b.alphablend), dither = on(S.dither, b.dither);
    const __m256i most = _mm256_set1_epi16(255);
    __m256i red = most, green = most, blue = most, rest = most;
    bool opaque = true, flatdone = false;
    RowWalk walk(tg, rows);
    int y, xstart, xend;
    float dx0, dy0;
    while (walk.next(y, xstart, xend, dx0, dy0)) {
        F4 values = valuesat + valuesdx * dx0 + valuesdy * dy0;
        F4 colour = colourat + b.dcolour * dx0 + colourdy * dy0;
        if (!(level && flatdone)) {
            flatdone = true;
            flatcolour(b, colour);
            const __m256i ita = _mm256_broadcastsi128_si256(b.flata);
            red = _mm256_broadcastsi128_si256(b.flatr);
            green = _mm256_broadcastsi128_si256(b.flatg);
            blue = _mm256_broadcastsi128_si256(b.flatb);
            // Opaque, the blend gives the source as it is.
            opaque = !blend || _mm_extract_epi16(b.flata, 0) == 255;
            if (!opaque) {
                red = mulposw(red, ita);
                green = mulposw(green, ita);
                blue = mulposw(blue, ita);
                rest = _mm256_sub_epi16(most, ita);
            }
        }
        uint16_t* depthp = tg.depth + static_cast<size_t>(y) * tg.depthpitch + xstart;
        uint16_t* colourp = tg.colour + static_cast<size_t>(y) * tg.colourpitch + xstart;
        const int n = xend - xstart;
        if (n > 16) {
            if (dither)
                ditherrow(b, xstart, y);
            span16<S>(b, xstart, xend, values, colour, depthp, colourp);
            continue;
        }
        // The value the depth is made of, stepped lane after lane as the
        // other paths step it (lane k gets its k steps one after another),
        // and w from it where w-buffered: eight lanes where they do.
        const __mmask16 lanes = static_cast<__mmask16>((1u << n) - 1);
        __m512 value;
        if (n <= 8) {
            __m256 v = _mm256_set1_ps(values[lane]);
            for (int k = 1; k < n; k++)
                v = _mm256_mask_add_ps(v, static_cast<__mmask8>(0xFF << k), v, _mm256_set1_ps(step));
            if (!b.zbuffer)
                v = _mm256_mask_div_ps(_mm256_set1_ps(65535.0f), _mm256_cmp_ps_mask(v, _mm256_setzero_ps(), _CMP_NEQ_UQ),
                                       _mm256_set1_ps(1.0f), v);
            value = _mm512_insertf32x8(_mm512_setzero_ps(), v, 0);
        } else {
            __m512 v = _mm512_set1_ps(values[lane]);
            for (int k = 1; k < n; k++)
                v = _mm512_mask_add_ps(v, static_cast<__mmask16>(0xFFFF << k), v, _mm512_set1_ps(step));
            if (!b.zbuffer)
                v = _mm512_mask_div_ps(_mm512_set1_ps(65535.0f), _mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_NEQ_UQ),
                                       _mm512_set1_ps(1.0f), v);
            value = v;
        }
        const __m512i depth32 = b.zbuffer ? depthzx(value, b.depthbias) : depthx(value, b.depthbias);
        const __m256i depths = _mm512_maskz_cvtepi32_epi16(ALL, depth32);
        const __m256i held = _mm256_maskz_loadu_epi16(lanes, depthp);
        // No branch on whether any lane passes: the loads and stores below
        // take only the lanes that do, and the rows of a small triangle
        // then follow one another with nothing to wait for.
        const __mmask16 pass = comparey(b.depthfunc, depths, held) & lanes;
        __m256i r = red, g = green, bl = blue;
        if (!opaque) {
            const __m256i old = _mm256_maskz_loadu_epi16(pass, colourp);
            r = _mm256_min_epi16(_mm256_add_epi16(r, mulposw(widen565w<0>(old), rest)), most);
            g = _mm256_min_epi16(_mm256_add_epi16(g, mulposw(widen565w<1>(old), rest)), most);
            bl = _mm256_min_epi16(_mm256_add_epi16(bl, mulposw(widen565w<2>(old), rest)), most);
        }
        if (dither) {
            const __m256i d = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i*>(DITHERROWS.lanes[y & 3][xstart & 3])));
            const __m256i half = _mm256_srli_epi16(d, 1), quarter = _mm256_srli_epi16(d, 2);
            r = _mm256_min_epi16(_mm256_add_epi16(r, half), most);
            g = _mm256_min_epi16(_mm256_add_epi16(g, quarter), most);
            bl = _mm256_min_epi16(_mm256_add_epi16(bl, half), most);
        }
        const __m256i pixels =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(r, 3), 11),
                                            _mm256_slli_epi16(_mm256_srli_epi16(g, 2), 5)),
                            _mm256_srli_epi16(bl, 3));
        if (b.depthmask)
            _mm256_mask_storeu_epi16(depthp, pass, depths);
        _mm256_mask_storeu_epi16(colourp, pass, pixels);
    }
}

// Whether rows are drawn sixteen pixels at a time: where the processor can.
// The processor's features are read first: this may run before the
// library's own start-up has.
bool cansixteen()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

std::atomic<bool> widerows{cansixteen()};

// Whether the ground's rows are drawn thirty-two pixels at a time (where
// rows are drawn wide): where the processor can.
bool canthirtytwo()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl");
}

std::atomic<bool> widestrows{canthirtytwo()};

// Whether a texture's texel offsets and coordinates fit the batches' 16-bit lanes.
inline bool fitsbatch(const Texture& texture)
{
    return texture.width >= 1 && texture.height >= 1 && texture.width <= 32767 && texture.height <= 32767 &&
           texture.width * texture.height <= 65536;
}

// About how many pixels a triangle covers: half its box, clipped.
inline int trianglepixels(const Rows& r)
{
    const float left = std::min(std::min(r.v[0]->x, r.v[1]->x), r.v[2]->x);
    const float right = std::max(std::max(r.v[0]->x, r.v[1]->x), r.v[2]->x);
    const float across = std::clamp(right - left, 0.0f, static_cast<float>(r.clip.x1 - r.clip.x0));
    return static_cast<int>(across) * std::max(0, r.yend - r.ystart) / 2;
}

// A wrapped, filtered 16-bit texture's texels by square: at each texel's
// place eight bytes holding it, the one after it across and the two below
// those (wrapping), so that a sample's four texels are one read where the
// processor gathers. Kept for the last texture asked for while its texels
// stay the same; null where the texture is not one of those, or not worth
// the work for `pixels` pixels.
const uint64_t* squaretexels(const Texture& texture, const TexUnit& unit, int pixels)
{
    const int w = texture.width, h = texture.height;
    const bool wrapped = unit.wraps && unit.wrapt && w >= 1 && h >= 1 && (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    if (!wrapped || texelbytes(texture.format) != 2 || w * h > 16384 || pixels < w * h)
        return nullptr;
    struct Squares {
        std::vector<uint16_t> texels;   // those the squares were made of
        std::vector<uint64_t> squares;
        int width = 0, height = 0;
    };
    thread_local Squares kept;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (kept.width == w && kept.height == h && std::memcmp(kept.texels.data(), texture.texels[0], 2 * count) == 0)
        return kept.squares.data();
    kept.texels.resize(count);
    kept.squares.resize(count);
    std::memcpy(kept.texels.data(), texture.texels[0], 2 * count);
    kept.width = w;
    kept.height = h;
    const uint16_t* t = kept.texels.data();
    for (int y = 0; y < h; y++) {
        const uint16_t *row = t + y * w, *below = t + ((y + 1) & (h - 1)) * w;
        for (int x = 0; x < w; x++) {
            const int next = (x + 1) & (w - 1);
            kept.squares[static_cast<size_t>(y * w + x)] =
                uint64_t{row[x]} | uint64_t{row[next]} << 16 | uint64_t{below[x]} << 32 | uint64_t{below[next]} << 48;
        }
    }
    return kept.squares.data();
}

// Batch::uniform and its rectangle for a triangle: the texels its samples
// may read, from the coordinates at its corners with a texel to spare each
// side, where they are few and all the same (as where a large triangle is
// drawn in the one colour of a small patch of a texture). Only a guess at
// what the samples read: each batch checks its own against it.
template <int SEL>
void uniformtexels(Batch& b, const Rows& rows, float texw, float texh, bool bilinear)
{
    b.uniform = false;
    float slo = 1e6f, shi = -1e6f, tlo = 1e6f, thi = -1e6f;
    for (const Vertex* v : rows.v) {
        if (!(v->oow > 0.0f))
            return;
        const float s = v->s[0] / v->oow * texw, t = v->t[0] / v->oow * texh;
        if (!(s > -1e6f && s < 1e6f && t > -1e6f && t < 1e6f))
            return;
        slo = std::min(slo, s);
        shi = std::max(shi, s);
        tlo = std::min(tlo, t);
        thi = std::max(thi, t);
    }
    const float half = bilinear ? 0.5f : 0.0f;
    const int s0 = std::max(0, static_cast<int>(std::floor(slo - half)) - 1);
    const int s1 = std::min(b.texwidth - 1, static_cast<int>(std::floor(shi - half)) + 2);
    const int t0 = std::max(0, static_cast<int>(std::floor(tlo - half)) - 1);
    const int t1 = std::min(b.texheight - 1, static_cast<int>(std::floor(thi - half)) + 2);
    constexpr int MOST = 64;
    if (s0 > s1 || t0 > t1 || (s1 - s0 + 1) * (t1 - t0 + 1) > MOST)
        return;
    const uint32_t texel = texel1<SEL>(b, t0 * b.texwidth + s0);
    for (int t = t0; t <= t1; t++)
        for (int s = s0; s <= s1; s++)
            if (texel1<SEL>(b, t * b.texwidth + s) != texel)
                return;
    b.uniform = true;
    auto lanes = [](int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); };
    b.ulos = lanes(s0);
    b.uhis = lanes(s1);
    b.ulot = lanes(t0);
    b.uhit = lanes(t1);
    b.uniformr = lanes(static_cast<int>(texel >> 16 & 255));
    b.uniformg = lanes(static_cast<int>(texel >> 8 & 255));
    b.uniformb = lanes(static_cast<int>(texel & 255));
    b.uniforma = lanes(SEL == TEXSEL_4444 ? static_cast<int>(texel >> 24) : 0);
}

// The rows of a triangle in the commonest states, textured or not, eight
// pixels at a time.
template <Shape S>
void fillbatched(const Setup& u, const Rows& rows, const Slopes& slopes)
{
    constexpr bool TEXTURED = S.texels != TEXSEL_ANY;
    const Target& tg = *u.target;
    const State& s = *u.state;
    const bool wide = widerows.load(std::memory_order_relaxed);
    Batch b;
    if constexpr (TEXTURED) {
        const Texture& texture = *s.units[0].texture;
        b.texels = texture.texels[0];
        b.texwidth = std::max(1, texture.width);
        b.texheight = std::max(1, texture.height);
        b.palette = texture.palette;
        b.worded = b.texwidth * b.texheight * (S.texels == TEXSEL_P8 ? 1 : 2) >= 4;
        // Worked out once: both choices below ask for it.
        const int pixels = wide ? trianglepixels(rows) : 0;
        // Where rows go sixteen pixels at a time, filtered.
        b.squares = wide && S.texels != TEXSEL_P8 && s.units[0].bilinearmag
                        ? squaretexels(texture, s.units[0], pixels)
                        : nullptr;
        b.keyed = s.chromakey;
        b.alphatest = s.alphafunc != CMP_ALWAYS;
        b.uniform = false;
        // Where rows go sixteen pixels at a time, and the triangle is large.
        if (wide && pixels >= 256)
            uniformtexels<S.texels>(b, rows, u.texw[0], u.texh[0], on(S.bilinear, s.units[0].bilinearmag));
    } else {
        b.texels = nullptr;
        b.texwidth = b.texheight = 1;
        b.palette = nullptr;
        b.worded = false;
        b.squares = nullptr;
        b.uniform = false;
        b.keyed = false;
        // The iterated alpha alone is tested (shadows drawn in the state
        // the keyed sprites left behind).
        b.alphatest = s.alphafunc != CMP_ALWAYS;
    }
    b.keyr = _mm_set1_epi16(static_cast<int16_t>(u.chroma >> 16 & 0xFF));
    b.keyg = _mm_set1_epi16(static_cast<int16_t>(u.chroma >> 8 & 0xFF));
    b.keyb = _mm_set1_epi16(static_cast<int16_t>(u.chroma & 0xFF));
    b.alphafunc = s.alphafunc;
    b.alpharef = _mm_set1_epi16(static_cast<int16_t>(s.alpharef));
    b.chroma = u.chroma;
    b.alpharefvalue = s.alpharef;
    b.wraps = s.units[0].wraps;
    b.wrapt = s.units[0].wrapt;
    b.texw = u.texw[0];
    b.texh = u.texh[0];
    b.depthfunc = s.depthfunc;
    b.depthmask = s.depthmask;
    b.dither = s.dither;
    b.alphablend = !u.plainblend;
    b.depthbias = s.depthbias;
    b.zbuffer = s.depthmode == DEPTH_Z;
    b.bilinear = s.units[0].bilinearmag;
    const float zat = b.zbuffer ? rows.pa[A_Z] : 0.0f, dz = b.zbuffer ? slopes.dx[A_Z] : 0.0f,
                dzy = b.zbuffer ? slopes.dy[A_Z] : 0.0f;
    b.width = tg.width;
    // Untextured, the coordinates are not stepped: they may be anything.
    const float ds = TEXTURED ? slopes.dx[A_S0] : 0.0f, dt = TEXTURED ? slopes.dx[A_T0] : 0.0f;
    b.step = F4{slopes.dx[A_W], ds, dt, dz};
    b.dcolour = F4{slopes.dx[A_B], slopes.dx[A_G], slopes.dx[A_R], slopes.dx[A_A]};
    const float* pa = rows.pa;
    const F4 valuesat = {pa[A_W], TEXTURED ? pa[A_S0] : 0.0f, TEXTURED ? pa[A_T0] : 0.0f, zat}, valuesdx = b.step;
    const F4 valuesdy = {slopes.dy[A_W], TEXTURED ? slopes.dy[A_S0] : 0.0f, TEXTURED ? slopes.dy[A_T0] : 0.0f, dzy};
    const F4 colourat = {pa[A_B], pa[A_G], pa[A_R], pa[A_A]};
    const F4 colourdy = {slopes.dy[A_B], slopes.dy[A_G], slopes.dy[A_R], slopes.dy[A_A]};
    // The ground's state, where its texels are read by square.
    bool widest = false;
    if constexpr (S.texels == TEXSEL_565 && S.flat)
        widest = wide && b.squares && !on(S.tested, b.keyed) && !on(S.tested, b.alphatest) &&
                 widestrows.load(std::memory_order_relaxed);
    const bool level = S.flat && colourdy[0] == 0.0f && colourdy[1] == 0.0f && colourdy[2] == 0.0f &&
                       colourdy[3] == 0.0f;
    if constexpr (!TEXTURED && S.flat) {
        if (wide && widestrows.load(std::memory_order_relaxed) && !on(S.tested, b.alphatest)) {
            fillflat<S>(b, tg, rows, valuesat, valuesdx, valuesdy, colourat, colourdy, level);
            return;
        }
    }
    if constexpr (S.texels == TEXSEL_565 && S.flat) {
        if (widest) {
            fillwidest<S, false>(b, tg, rows, valuesat, valuesdx, valuesdy, colourat, colourdy, level);
            return;
        }
    }
    // A large triangle in the one colour of a patch of its texture.
    if constexpr (TEXTURED && S.flat) {
        if (wide && b.uniform && !on(S.tested, b.keyed) && !on(S.tested, b.alphatest) &&
            widestrows.load(std::memory_order_relaxed)) {
            fillwidest<S, true>(b, tg, rows, valuesat, valuesdx, valuesdy, colourat, colourdy, level);
            return;
        }
    }
    bool flatdone = false;
    RowWalk walk(tg, rows);
    int y, xstart, xend;
    float dx0, dy0;
    while (walk.next(y, xstart, xend, dx0, dy0)) {
        // startvalue() of each lane.
        F4 values = valuesat + valuesdx * dx0 + valuesdy * dy0;
        F4 colour = colourat + b.dcolour * dx0 + colourdy * dy0;
        if (S.flat && !(level && flatdone)) {
            // Level down the rows too, the first row's value is every row's.
            flatdone = true;
            flatcolour(b, colour);
        }
        uint16_t* depthp = tg.depth + static_cast<size_t>(y) * tg.depthpitch + xstart;
        uint16_t* colourp = tg.colour + static_cast<size_t>(y) * tg.colourpitch + xstart;
        if (xend - xstart <= NARROW) {
            narrowrow<S>(b, xstart, xend, y, values, colour, depthp, colourp);
            continue;
        }
        if (on(S.dither, b.dither))
            ditherrow(b, xstart, y);
        if (wide && xend - xstart > 8)
            span16<S>(b, xstart, xend, values, colour, depthp, colourp);
        else
            span8<S>(b, xstart, xend, values, colour, depthp, colourp);
    }
}

// fillbatched() of the state's shape: a copy of its own for each state a
// match frame draws most (all blended by source alpha and dithered), else
// the flags read as the rows are drawn.
template <int SEL, Knob BILINEAR, Knob TESTED, bool FLAT>
void fillshaped(const Setup& u, const Rows& rows, const Slopes& slopes, bool common)
{
    if (common)
        fillbatched<Shape{SEL, BILINEAR, ON, ON, TESTED, FLAT}>(u, rows, slopes);
    else
        fillbatched<Shape{SEL, ASK, ASK, ASK, ASK, FLAT}>(u, rows, slopes);
}

template <int SEL>
void fillbatched(const Setup& u, const Rows& rows, const Slopes& slopes)
{
    const State& s = *u.state;
    const bool tested = (SEL != TEXSEL_ANY && s.chromakey) || s.alphafunc != CMP_ALWAYS;
    const bool bilinear = s.units[0].bilinearmag;
    // The states held in a copy: 565 filtered, untested (the ground,
    // badges); 8-bit filtered, maybe keyed and tested (sprites, shirts);
    // 4444 untested (panels, numbers); untextured, untested.
    bool common = !u.plainblend && s.dither;
    if constexpr (SEL == TEXSEL_565)
        common = common && bilinear && !tested;
    else if constexpr (SEL == TEXSEL_P8)
        common = common && bilinear;
    else if constexpr (SEL == TEXSEL_4444 || SEL == TEXSEL_ANY)
        common = common && !tested;
    constexpr Knob BILINEAR = SEL == TEXSEL_565 || SEL == TEXSEL_P8 ? ON : SEL == TEXSEL_4444 ? ASK : OFF;
    constexpr Knob TESTED = SEL == TEXSEL_P8 ? ASK : OFF;
    const bool flat = slopes.dx[A_R] == 0.0f && slopes.dx[A_G] == 0.0f && slopes.dx[A_B] == 0.0f &&
                      slopes.dx[A_A] == 0.0f;
    if (flat)
        fillshaped<SEL, BILINEAR, TESTED, true>(u, rows, slopes, common);
    else
        fillshaped<SEL, BILINEAR, TESTED, false>(u, rows, slopes, common);
}

// The rows of a triangle. The two fast paths read the State's fields once a
// triangle, into locals that the buffer writes cannot alias, and step only
// the values they read; each value is worked out as shade() works it out.
template <int KIND, int SEL>
void fill(const Setup& u, const Rows& rows, const Slopes& slopes)
{
    const Target& tg = *u.target;
    prefetchstart(tg, rows);
    if constexpr (KIND == PATH_GENERAL) {
        Fragment f;
        for (int y = rows.ystart; y < rows.yend; y++) {
            int xstart, xend;
            float dx0, dy0;
            if (!startrow(tg, rows, y, xstart, xend, dx0, dy0))
                continue;
            for (int i = 0; i < ATTRS; i++)
                f.v[i] = startvalue(rows, slopes, i, dx0, dy0);
            for (int x = xstart; x < xend; x++) {
                shade<KIND, SEL>(u, x, y, f, slopes);
                for (int i = 0; i < ATTRS; i++)
                    f.v[i] += slopes.dx[i];
            }
        }
    } else {
        const State& s = *u.state;
        const DepthMode depthmode = tg.depth ? s.depthmode : DEPTH_OFF;
        const Compare depthfunc = s.depthfunc, alphafunc = s.alphafunc;
        const bool depthmask = s.depthmask, needw = u.needw, plainblend = u.plainblend, dither = s.dither;
        const bool chromakey = KIND == PATH_MODULATE && s.chromakey;
        const uint32_t chroma = u.chroma;
        const bool fogorblend = s.fog || !plainblend;
        // Source alpha over the buffer without fog: blended in line.
        const bool overblend = !s.fog && s.srcblend == B_SRCALPHA && s.dstblend == B_ONEMINUSSRCALPHA;
        const int depthbias = s.depthbias, alpharef = s.alpharef;
        const float dz = slopes.dx[A_Z], dw = slopes.dx[A_W], ds0 = slopes.dx[A_S0], dt0 = slopes.dx[A_T0];
        const F4 dcolour = {slopes.dx[A_B], slopes.dx[A_G], slopes.dx[A_R], slopes.dx[A_A]};
        // The unit's flags are bytes, which the buffer writes could alias.
        const TexUnit& t = s.units[0];
        const bool bilinearmag = t.bilinearmag, wraps = t.wraps, wrapt = t.wrapt;
        const bool mip = KIND == PATH_MODULATE && u.mipmaps[0] && slopes.valid;
        // The commonest state (w-buffered, bilinear at level 0, no alpha
        // test, fog or blending) has a copy of the rows' loop of its own,
        // with those tests folded away; with 565 texels, one that draws
        // eight pixels at a time.
        const bool common = KIND == PATH_MODULATE && needw && depthmode == DEPTH_W && !mip && bilinearmag &&
                            alphafunc == CMP_ALWAYS && !fogorblend && !chromakey;
        // The eight-pixel path also blends by source alpha (as translucent
        // figures and the ground are drawn), z-buffers and point samples,
        // and takes 8-bit texels, a colour key and an alpha test (as the
        // keyed sprites are drawn).
        const bool alphablend = s.srcblend == B_SRCALPHA && s.dstblend == B_ONEMINUSSRCALPHA;
        const bool commonblended = KIND == PATH_MODULATE && needw && depthmode != DEPTH_OFF && !mip && !s.fog &&
                                   (plainblend || alphablend);
        if ((SEL == TEXSEL_565 || SEL == TEXSEL_4444 || SEL == TEXSEL_P8) && commonblended &&
            fitsbatch(*t.texture)) {
            fillbatched<SEL>(u, rows, slopes);
            return;
        }
        // Plain colour in the same states (figures, shadows) too, alpha-tested or not.
        if (KIND == PATH_GOURAUD && depthmode != DEPTH_OFF && !s.fog && (plainblend || alphablend)) {
            fillbatched<TEXSEL_ANY>(u, rows, slopes);
            return;
        }
        const Texture texture = KIND == PATH_MODULATE ? *t.texture : Texture{};
        const float texw = u.texw[0], texh = u.texh[0];
        auto rowsloop = [&](auto commoncase) {
            constexpr bool C = decltype(commoncase)::value;
            const DepthMode dmode = C ? DEPTH_W : depthmode;
            const bool mipmapped = C ? false : mip, magbilinear = C || bilinearmag, fogblend = C ? false : fogorblend;
            const bool wneeded = C || needw, noalphatest = C || alphafunc == CMP_ALWAYS, keyed = !C && chromakey;
            for (int y = rows.ystart; y < rows.yend; y++) {
                int xstart, xend;
                float dx0, dy0;
                if (!startrow(tg, rows, y, xstart, xend, dx0, dy0))
                    continue;
                float z = startvalue(rows, slopes, A_Z, dx0, dy0), oow = startvalue(rows, slopes, A_W, dx0, dy0);
                F4 colour = {startvalue(rows, slopes, A_B, dx0, dy0), startvalue(rows, slopes, A_G, dx0, dy0),
                             startvalue(rows, slopes, A_R, dx0, dy0), startvalue(rows, slopes, A_A, dx0, dy0)};
                float s0 = 0.0f, t0 = 0.0f;
                if constexpr (KIND == PATH_MODULATE) {
                    s0 = startvalue(rows, slopes, A_S0, dx0, dy0);
                    t0 = startvalue(rows, slopes, A_T0, dx0, dy0);
                }
                uint16_t* depthp =
                    dmode != DEPTH_OFF ? tg.depth + static_cast<size_t>(y) * tg.depthpitch + xstart : nullptr;
                uint16_t* colourp = tg.colour + static_cast<size_t>(y) * tg.colourpitch + xstart;
                for (int x = xstart; x < xend; x++, colourp++) {
                    const float w = wneeded ? (oow != 0.0f ? 1.0f / oow : 65535.0f) : 0.0f;
                    int depth = 0;
                    bool drawn = true;
                    if (dmode != DEPTH_OFF) {
                        depth = (dmode == DEPTH_Z ? static_cast<int>(std::clamp(z, 0.0f, 65535.0f)) : wbits(w)) +
                                depthbias;
                        depth = std::clamp(depth, 0, 65535);
                        drawn = compare(depthfunc, depth, *depthp);
                    }
                    if (drawn) {
                        const I4 lanes = clampf255x4(colour);
                        RGBA out;
                        bool kept = true;
                        if constexpr (KIND == PATH_GOURAUD) {
                            out = RGBA{lanes[2], lanes[1], lanes[0], lanes[3]};
                        } else {
                            const float sn = s0 * w, tn = t0 * w;
                            bool bilinear = magbilinear;
                            int lodfraction = 0;
                            const int level =
                                mipmapped ? mipunitlevel(u, 0, slopes, sn, tn, w, x, y, bilinear, lodfraction) : 0;
                            if (keyed) {
                                // The filtered texel itself is compared with the key.
                                const uint32_t sampled =
                                    sample<SEL>(texture, level, sn * texw, tn * texh, bilinear, wraps, wrapt);
                                kept = (sampled & 0xFFFFFF) != chroma;
                                const RGBA texel = unpack(sampled);
                                out = RGBA{mulpos(texel.r, lanes[2]), mulpos(texel.g, lanes[1]),
                                           mulpos(texel.b, lanes[0]), mulpos(texel.a, lanes[3])};
                            } else if (bilinear && level == 0) {
                                out = filtermodulate(
                                    bilinearquad<SEL>(texture, 0, sn * texw, tn * texh, wraps, wrapt), lanes);
                            } else if (bilinear) {
                                out = filtermodulate(
                                    bilinearquad<SEL>(texture, level, sn * texw, tn * texh, wraps, wrapt), lanes);
                            } else {
                                const RGBA texel =
                                    unpack(sample<SEL>(texture, level, sn * texw, tn * texh, false, wraps, wrapt));
                                out = RGBA{mulpos(texel.r, lanes[2]), mulpos(texel.g, lanes[1]),
                                           mulpos(texel.b, lanes[0]), mulpos(texel.a, lanes[3])};
                            }
                        }
                        if (kept && (noalphatest || compare(alphafunc, out.a, alpharef))) {
                            if (depthp && depthmask)
                                *depthp = static_cast<uint16_t>(depth);
                            if (fogblend) {
                                if (overblend)
                                    blendover(out, *colourp);
                                else
                                    fogandblend(s, plainblend, out, w, colourp);
                            }
                            write565(colourp, out, dither, x, y);
                        }
                    }
                    if (depthp)
                        depthp++;
                    if (dmode == DEPTH_Z)
                        z += dz;
                    oow += dw;
                    colour += dcolour;
                    if constexpr (KIND == PATH_MODULATE) {
                        s0 += ds0;
                        t0 += dt0;
                    }
                }
            }
        };
        if (common)
            rowsloop(std::true_type{});
        else
            rowsloop(std::false_type{});
    }
}

using FillFn = void (*)(const Setup&, const Rows&, const Slopes&);

// The shading path and texel decoding, chosen once a draw.
FillFn choosefill(const Setup& u)
{
    if (u.kind == PATH_GOURAUD)
        return fill<PATH_GOURAUD, TEXSEL_ANY>;
    if (u.kind == PATH_MODULATE) {
        switch (u.texsel) {
        case TEXSEL_565: return fill<PATH_MODULATE, TEXSEL_565>;
        case TEXSEL_1555: return fill<PATH_MODULATE, TEXSEL_1555>;
        case TEXSEL_4444: return fill<PATH_MODULATE, TEXSEL_4444>;
        case TEXSEL_P8: return fill<PATH_MODULATE, TEXSEL_P8>;
        default: return fill<PATH_MODULATE, TEXSEL_ANY>;
        }
    }
    return fill<PATH_GENERAL, TEXSEL_ANY>;
}

void triangle(const Setup& u, const Vertex& a, const Vertex& b, const Vertex& c)
{
    const State& s = *u.state;
    const Target& tg = *u.target;
    if (!tg.colour)
        return;
    const float area = (c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y);
    if (s.cull == CULL_NEGATIVE && std::signbit(area))
        return;
    if (s.cull == CULL_POSITIVE && !std::signbit(area))
        return;
    if (!(area != 0.0f) || !std::isfinite(area))
        return;

    float pa[ATTRS], pb[ATTRS], pc[ATTRS];
    load(a, pa);
    load(b, pb);
    load(c, pc);
    // Plane gradients of every value.
    const float x1 = b.x - a.x, y1 = b.y - a.y, x2 = c.x - a.x, y2 = c.y - a.y;
    const float det = x1 * y2 - x2 * y1;
    const float inv = 1.0f / det;
    Slopes slopes;
    slopes.valid = true;
    for (int i = 0; i < ATTRS; i++) {
        const float d1 = pb[i] - pa[i], d2 = pc[i] - pa[i];
        slopes.dx[i] = (d1 * y2 - d2 * y1) * inv;
        slopes.dy[i] = (d2 * x1 - d1 * x2) * inv;
    }

    // Vertices by y, those of equal y in the order given; the long edge
    // runs from top to bottom. By insertion, as a library sort takes three.
    Rows rows;
    rows.v[0] = &a;
    rows.v[1] = &b;
    rows.v[2] = &c;
    for (int i = 1; i < 3; i++) {
        const Vertex* v = rows.v[i];
        int j = i;
        if (v->y < rows.v[0]->y)
            j = 0;
        else
            while (v->y < rows.v[j - 1]->y)
                j--;
        for (int k = i; k > j; k--)
            rows.v[k] = rows.v[k - 1];
        rows.v[j] = v;
    }
    rows.clip = cliprect(tg, s);
    rows.ystart = std::max(rows.clip.y0, ceilint(rows.v[0]->y - 0.5f));
    rows.yend = std::min(rows.clip.y1, ceilint(rows.v[2]->y - 0.5f));
    rows.ax = a.x;
    rows.ay = a.y;
    rows.pa = pa;
    const float left = std::min(std::min(rows.v[0]->x, rows.v[1]->x), rows.v[2]->x);
    rows.prefetchx = left > static_cast<float>(rows.clip.x0) && left < static_cast<float>(rows.clip.x1)
                         ? static_cast<int>(left)
                         : rows.clip.x0;
    choosefill(u)(u, rows, slopes);
}

constexpr int LINEAHEAD = 6;

// What a soft line's steps work out that does not hang on the buffers,
// eight steps at a time: where each lies, its share of the second pixel
// across, its depth and iterated colour, and where it samples the texture.
struct LineSteps {
    alignas(32) int major[8], minor[8], depth[8];
    alignas(32) float share[8], w[8], s[8], t[8];
    alignas(32) int r[8], g[8], b[8], a[8];
};

// pa + (pb - pa) t of eight lanes of t.
__attribute__((target("avx2"), always_inline)) inline __m256 lerpsteps(float pa, float pb, __m256 t)
{
    return _mm256_add_ps(_mm256_set1_ps(pa), _mm256_mul_ps(_mm256_set1_ps(pb - pa), t));
}

// Steps k0 to k0 + 7 of a soft line of `steps` steps, each worked out as
// linefragments() works it out one at a time.
template <int KIND>
__attribute__((target("avx2"))) void linesteps(const Setup& u, const float* pa, const float* pb, const Vertex& a,
                                               float dx, float dy, int k0, int steps, bool xmajor, LineSteps& out)
{
    const State& s = *u.state;
    const __m256 k =
        _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(k0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256 t = _mm256_div_ps(k, _mm256_set1_ps(static_cast<float>(steps)));
    const __m256 px = _mm256_add_ps(_mm256_set1_ps(a.x), _mm256_mul_ps(_mm256_set1_ps(dx), t));
    const __m256 py = _mm256_add_ps(_mm256_set1_ps(a.y), _mm256_mul_ps(_mm256_set1_ps(dy), t));
    const __m256 minor = _mm256_sub_ps(xmajor ? py : px, _mm256_set1_ps(0.5f));
    const __m256 fl = _mm256_floor_ps(minor);
    _mm256_store_ps(out.share, _mm256_sub_ps(minor, fl));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.minor), _mm256_cvttps_epi32(fl));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.major), _mm256_cvttps_epi32(_mm256_floor_ps(xmajor ? px : py)));
    const __m256 oow = lerpsteps(pa[A_W], pb[A_W], t);
    const __m256 w = u.needw ? _mm256_blendv_ps(_mm256_set1_ps(65535.0f), _mm256_div_ps(_mm256_set1_ps(1.0f), oow),
                                                _mm256_cmp_ps(oow, _mm256_setzero_ps(), _CMP_NEQ_UQ))
                             : _mm256_setzero_ps();
    _mm256_store_ps(out.w, w);
    if (s.depthmode != DEPTH_OFF && u.target->depth)
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.depth),
                           s.depthmode == DEPTH_Z ? depthzw(lerpsteps(pa[A_Z], pb[A_Z], t), s.depthbias)
                                                  : depthw(w, s.depthbias));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.r), clampf255w(lerpsteps(pa[A_R], pb[A_R], t)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.g), clampf255w(lerpsteps(pa[A_G], pb[A_G], t)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.b), clampf255w(lerpsteps(pa[A_B], pb[A_B], t)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.a), clampf255w(lerpsteps(pa[A_A], pb[A_A], t)));
    if constexpr (KIND == PATH_MODULATE) {
        // (s w) times the size, as the one-at-a-time path multiplies.
        const __m256 sw = _mm256_mul_ps(lerpsteps(pa[A_S0], pb[A_S0], t), w);
        const __m256 tw = _mm256_mul_ps(lerpsteps(pa[A_T0], pb[A_T0], t), w);
        _mm256_store_ps(out.s, _mm256_mul_ps(sw, _mm256_set1_ps(u.texw[0])));
        _mm256_store_ps(out.t, _mm256_mul_ps(tw, _mm256_set1_ps(u.texh[0])));
    }
}

#define LINEWIDEST __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl")))

// The 16-bit values of a buffer at sixteen offsets (the lanes of `lanes`),
// each from a read of four bytes that ends at the value (or, at the
// buffer's first value, starts there): a buffer of two values or more.
LINEWIDEST inline __m512i gather16x(const uint16_t* buffer, __m512i offsets, __mmask16 lanes)
{
    const __m512i before =
        _mm512_maskz_max_epi32(ALL, _mm512_sub_epi32(offsets, _mm512_set1_epi32(1)), _mm512_setzero_si512());
    const __m512i read = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, before, buffer, 2);
    const __m512i shift = _mm512_maskz_slli_epi32(ALL, _mm512_sub_epi32(offsets, before), 4);
    return _mm512_and_si512(_mm512_maskz_srlv_epi32(ALL, read, shift), _mm512_set1_epi32(0xFFFF));
}

// Eight lanes twice over.
LINEWIDEST inline __m512i twice(const int* lanes)
{
    const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    return _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(v), v, 1);
}

// mulpos() of sixteen lanes.
LINEWIDEST inline __m512i mulpos16(__m512i a, __m512i b)
{
    const __m512i p = _mm512_add_epi32(_mm512_mullo_epi32(a, b), _mm512_set1_epi32(128));
    return _mm512_maskz_srai_epi32(ALL, _mm512_add_epi32(p, _mm512_maskz_srai_epi32(ALL, p, 8)), 8);
}

// Where the processor has 512-bit vectors, a batch of a soft line's steps
// (n of them) goes through shadefinish() sixteen fragments at once, both
// sides of each step: lane k is side 0 of step k, lane 8 + k side 1. Each
// lane works out what shadefinish() works out for its fragment, by the
// same operations on the same values. While no two of the fragments fall
// on one pixel they do not see each other, so their order changes nothing;
// a batch where two might (two steps in one column or row) is left to the
// fragment-by-fragment loop: false. The state has no fog and blends, if at
// all, by source alpha; the buffers hold two pixels or more.
template <int KIND, int SEL>
LINEWIDEST bool linebatch16(const Setup& u, const Clip& clip, const LineSteps& l, int n, bool xmajor,
                            bool depthtest)
{
    const State& s = *u.state;
    const Target& tg = *u.target;
    const __m256i major8 = _mm256_load_si256(reinterpret_cast<const __m256i*>(l.major));
    const __m256i after = _mm256_permutexvar_epi32(_mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7), major8);
    if (_mm256_cmpeq_epi32_mask(major8, after) & ((1u << (n - 1)) - 1))
        return false;
    const __m512i major = twice(l.major);
    const __m512i minor = _mm512_add_epi32(
        twice(l.minor), _mm512_setr_epi32(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const __m512i x = xmajor ? major : minor, y = xmajor ? minor : major;
    const __mmask16 steps = static_cast<__mmask16>(((1u << n) - 1) * 0x101u);
    __mmask16 pass = _mm512_mask_cmpge_epi32_mask(steps, x, _mm512_set1_epi32(clip.x0)) &
                     _mm512_cmplt_epi32_mask(x, _mm512_set1_epi32(clip.x1)) &
                     _mm512_cmpge_epi32_mask(y, _mm512_set1_epi32(clip.y0)) &
                     _mm512_cmplt_epi32_mask(y, _mm512_set1_epi32(clip.y1));
    const __m512i depth = depthtest ? twice(l.depth) : _mm512_setzero_si512();
    const __m512i depthat = _mm512_add_epi32(_mm512_mullo_epi32(y, _mm512_set1_epi32(tg.depthpitch)), x);
    if (depthtest && pass) {
        const __m512i held = gather16x(tg.depth, depthat, pass);
        pass &= comparemask<__mmask16>(s.depthfunc, [&](auto p) LINEWIDEST {
            return _mm512_cmp_epi32_mask(depth, held, decltype(p)::value);
        });
    }
    if (!pass)
        return true;
    // The colour of each step with a fragment left, and whether the key keeps it.
    alignas(32) int red[8] = {}, green[8] = {}, blue[8] = {}, alpha[8] = {};
    unsigned kept = 0;
    for (unsigned left = (pass | pass >> 8) & 0xFFu; left; left &= left - 1) {
        const int i = __builtin_ctz(left);
        if constexpr (KIND == PATH_GOURAUD) {
            red[i] = l.r[i];
            green[i] = l.g[i];
            blue[i] = l.b[i];
            alpha[i] = l.a[i];
            kept |= 1u << i;
        } else {
            const TexUnit& t = s.units[0];
            const RGBA texel = unpack(sample<SEL>(*t.texture, 0, l.s[i], l.t[i], t.bilinearmag, t.wraps, t.wrapt));
            red[i] = mulpos(texel.r, l.r[i]);
            green[i] = mulpos(texel.g, l.g[i]);
            blue[i] = mulpos(texel.b, l.b[i]);
            alpha[i] = mulpos(texel.a, l.a[i]);
            if (!s.chromakey ||
                (static_cast<uint32_t>(texel.r) << 16 | static_cast<uint32_t>(texel.g) << 8 | texel.b) != u.chroma)
                kept |= 1u << i;
        }
    }
    pass &= static_cast<__mmask16>(kept * 0x101u);
    // The coverage scales the alpha, then the alpha test.
    const __m256 share8 = _mm256_load_ps(l.share);
    const __m512 coverage = _mm512_maskz_insertf32x8(
        ALL, _mm512_castps256_ps512(_mm256_sub_ps(_mm256_set1_ps(1.0f), share8)), share8, 1);
    __m512i a = twice(alpha);
    const __m512 times = _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(ALL, a), coverage);
    const __m512i scaled = _mm512_maskz_cvttps_epi32(ALL, _mm512_add_ps(times, _mm512_set1_ps(0.5f)));
    a = _mm512_mask_mov_epi32(a, _mm512_cmp_ps_mask(coverage, _mm512_set1_ps(1.0f), _CMP_LT_OQ), scaled);
    const __m512i ref = _mm512_set1_epi32(s.alpharef);
    pass &= comparemask<__mmask16>(
        s.alphafunc, [&](auto p) LINEWIDEST { return _mm512_cmp_epi32_mask(a, ref, decltype(p)::value); });
    if (!pass)
        return true;
    __m512i r = twice(red), g = twice(green), b = twice(blue);
    const __m512i most = _mm512_set1_epi32(255);
    const __m512i colourat = _mm512_add_epi32(_mm512_mullo_epi32(y, _mm512_set1_epi32(tg.colourpitch)), x);
    if (!u.plainblend) {
        // blendover(): the buffer's 565 widened as expand565() widens it.
        const __m512i old = gather16x(tg.colour, colourat, pass);
        const __m512i r5 = _mm512_maskz_srli_epi32(ALL, old, 11);
        const __m512i g6 = _mm512_and_si512(_mm512_maskz_srli_epi32(ALL, old, 5), _mm512_set1_epi32(63));
        const __m512i b5 = _mm512_and_si512(old, _mm512_set1_epi32(31));
        const __m512i dr = _mm512_or_si512(_mm512_maskz_slli_epi32(ALL, r5, 3), _mm512_maskz_srli_epi32(ALL, r5, 2));
        const __m512i dg = _mm512_or_si512(_mm512_maskz_slli_epi32(ALL, g6, 2), _mm512_maskz_srli_epi32(ALL, g6, 4));
        const __m512i db = _mm512_or_si512(_mm512_maskz_slli_epi32(ALL, b5, 3), _mm512_maskz_srli_epi32(ALL, b5, 2));
        const __m512i rest = _mm512_sub_epi32(most, a);
        r = _mm512_maskz_min_epi32(ALL, _mm512_add_epi32(mulpos16(r, a), mulpos16(dr, rest)), most);
        g = _mm512_maskz_min_epi32(ALL, _mm512_add_epi32(mulpos16(g, a), mulpos16(dg, rest)), most);
        b = _mm512_maskz_min_epi32(ALL, _mm512_add_epi32(mulpos16(b, a), mulpos16(db, rest)), most);
    }
    if (s.dither) {
        // write565()'s dither: BAYER by row, then by column.
        const __m512i bayer = _mm512_setr_epi32(0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
        const __m512i at = _mm512_or_si512(_mm512_maskz_slli_epi32(ALL, _mm512_and_si512(y, _mm512_set1_epi32(3)), 2),
                                           _mm512_and_si512(x, _mm512_set1_epi32(3)));
        const __m512i d = _mm512_maskz_permutexvar_epi32(ALL, at, bayer);
        const __m512i half = _mm512_maskz_srli_epi32(ALL, d, 1), quarter = _mm512_maskz_srli_epi32(ALL, d, 2);
        r = _mm512_maskz_min_epi32(ALL, _mm512_add_epi32(r, half), most);
        g = _mm512_maskz_min_epi32(ALL, _mm512_add_epi32(g, quarter), most);
        b = _mm512_maskz_min_epi32(ALL, _mm512_add_epi32(b, half), most);
    }
    const __m512i high = _mm512_maskz_slli_epi32(ALL, _mm512_maskz_srli_epi32(ALL, r, 3), 11);
    const __m512i middle = _mm512_maskz_slli_epi32(ALL, _mm512_maskz_srli_epi32(ALL, g, 2), 5);
    const __m512i pixels = _mm512_or_si512(_mm512_or_si512(high, middle), _mm512_maskz_srli_epi32(ALL, b, 3));
    alignas(64) int pixel[16], pixelat[16], depthvalue[16], depthplace[16];
    _mm512_store_si512(pixel, pixels);
    _mm512_store_si512(pixelat, colourat);
    _mm512_store_si512(depthvalue, depth);
    _mm512_store_si512(depthplace, depthat);
    const bool depthwrite = depthtest && s.depthmask;
    for (unsigned left = pass; left; left &= left - 1) {
        const int k = __builtin_ctz(left);
        if (depthwrite)
            tg.depth[depthplace[k]] = static_cast<uint16_t>(depthvalue[k]);
        tg.colour[pixelat[k]] = static_cast<uint16_t>(pixel[k]);
    }
    return true;
}

#undef LINEWIDEST

// Whether linebatch16() can draw a line's batches: the processor has the
// vectors, the state's blend is one it knows, and every pixel's place in
// the buffers fits its lanes.
bool linebatches(const Setup& u)
{
    const State& s = *u.state;
    const Target& tg = *u.target;
    if (!widestrows.load(std::memory_order_relaxed) || s.fog ||
        !(u.plainblend || (s.srcblend == B_SRCALPHA && s.dstblend == B_ONEMINUSSRCALPHA)))
        return false;
    auto fits = [&tg](const uint16_t* buffer, int pitch) {
        const int64_t pixels = static_cast<int64_t>(tg.height - 1) * pitch + tg.width;
        return !buffer || (pitch > 0 && pixels >= 2 && pixels <= INT_MAX);
    };
    return fits(tg.colour, tg.colourpitch) && fits(tg.depth, tg.depthpitch);
}

// A soft line in the modulate or Gouraud state where the processor has
// 256-bit vectors: the steps' values eight at a time, a batch ahead of
// the pixels, which are drawn one by one in the order of the steps (two
// steps may fall on one pixel, the second blending over the first).
template <int KIND, int SEL>
__attribute__((target("avx2"))) void softlinewide(const Setup& u, const Clip& clip, const float* pa,
                                                  const float* pb, const Vertex& a, float dx, float dy, int steps,
                                                  bool xmajor)
{
    const State& s = *u.state;
    const Target& tg = *u.target;
    const bool depthtest = s.depthmode != DEPTH_OFF && tg.depth;
    const bool batches = linebatches(u);
    LineSteps batch[2] = {};
    linesteps<KIND>(u, pa, pb, a, dx, dy, 0, steps, xmajor, batch[0]);
    for (int k0 = 0, cur = 0; k0 <= steps; k0 += 8, cur ^= 1) {
        if (k0 + 8 <= steps) {
            linesteps<KIND>(u, pa, pb, a, dx, dy, k0 + 8, steps, xmajor, batch[cur ^ 1]);
            // The buffers of the next batch's first step are fetched meanwhile.
            const LineSteps& next = batch[cur ^ 1];
            const int x = std::clamp(xmajor ? next.major[0] : next.minor[0], clip.x0, clip.x1 - 1);
            const int y = std::clamp(xmajor ? next.minor[0] : next.major[0], clip.y0, clip.y1 - 1);
            __builtin_prefetch(tg.colour + static_cast<size_t>(y) * tg.colourpitch + x, 1);
            if (tg.depth)
                __builtin_prefetch(tg.depth + static_cast<size_t>(y) * tg.depthpitch + x, 1);
        }
        const LineSteps& l = batch[cur];
        const int n = std::min(8, steps + 1 - k0);
        if (batches && linebatch16<KIND, SEL>(u, clip, l, n, xmajor, depthtest))
            continue;
        for (int i = 0; i < n; i++) {
            Shaded sh{};
            sh.w = l.w[i];
            sh.depth = depthtest ? l.depth[i] : 0;
            bool coloured = false;
            for (int side = 0; side < 2; side++) {
                const int m = l.minor[i] + side;
                const int x = xmajor ? l.major[i] : m, y = xmajor ? m : l.major[i];
                if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1)
                    continue;
                uint16_t* depthp;
                if (!depthpasses(u, x, y, sh, depthp))
                    continue;
                if (!coloured) {
                    const RGBA iterated{l.r[i], l.g[i], l.b[i], l.a[i]};
                    if constexpr (KIND == PATH_GOURAUD) {
                        sh.out = iterated;
                        sh.kept = true;
                    } else {
                        const TexUnit& t = s.units[0];
                        const RGBA texel =
                            unpack(sample<SEL>(*t.texture, 0, l.s[i], l.t[i], t.bilinearmag, t.wraps, t.wrapt));
                        sh.out = RGBA{mulpos(texel.r, iterated.r), mulpos(texel.g, iterated.g),
                                      mulpos(texel.b, iterated.b), mulpos(texel.a, iterated.a)};
                        sh.kept = !s.chromakey || (static_cast<uint32_t>(texel.r) << 16 |
                                                   static_cast<uint32_t>(texel.g) << 8 | texel.b) != u.chroma;
                    }
                    coloured = true;
                }
                shadefinish(u, x, y, sh, side == 0 ? 1.0f - l.share[i] : l.share[i], depthp);
            }
        }
    }
}

// A line's fragments go through the shading path its state allows, as a
// triangle's do; the coverage of a soft line scales the alpha on every path.
template <int KIND, int SEL>
void linefragments(const Setup& u, const Vertex& a, const Vertex& b, bool smooth)
{
    const Target& tg = *u.target;
    if (!tg.colour)
        return;
    const Clip clip = cliprect(tg, *u.state);
    // An empty clip window keeps every fragment out: nothing to step over
    // (and no row to fetch ahead within).
    if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1)
        return;
    float pa[ATTRS], pb[ATTRS];
    load(a, pa);
    load(b, pb);
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::max(std::fabs(dx), std::fabs(dy));
    if (!std::isfinite(len) || len > 65536.0f)
        return;
    const int steps = std::max(1, static_cast<int>(std::ceil(len)));
    const bool xmajor = std::fabs(dx) >= std::fabs(dy);
    if constexpr (KIND != PATH_GENERAL) {
        if (smooth && widerows.load(std::memory_order_relaxed)) {
            softlinewide<KIND, SEL>(u, clip, pa, pb, a, dx, dy, steps, xmajor);
            return;
        }
    }
    Slopes none;
    Fragment f;
    for (int k = 0; k <= steps; k++) {
        const float t = static_cast<float>(k) / static_cast<float>(steps);
        for (int i = 0; i < ATTRS; i++)
            f.v[i] = pa[i] + (pb[i] - pa[i]) * t;
        const float px = a.x + dx * t, py = a.y + dy * t;
        if (!smooth) {
            const int x = static_cast<int>(std::floor(px)), y = static_cast<int>(std::floor(py));
            if (x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1)
                shade<KIND, SEL>(u, x, y, f, none);
            continue;
        }
        // The buffers a few steps ahead are fetched meanwhile: a line's
        // pixels lie on rows of their own, mostly out of the cache.
        if (k + LINEAHEAD <= steps) {
            const float ahead = static_cast<float>(k + LINEAHEAD) / static_cast<float>(steps);
            const int x = std::clamp(static_cast<int>(a.x + dx * ahead), clip.x0, clip.x1 - 1);
            const int y = std::clamp(static_cast<int>(a.y + dy * ahead), clip.y0, clip.y1 - 1);
            __builtin_prefetch(tg.colour + static_cast<size_t>(y) * tg.colourpitch + x, 1);
            if (tg.depth)
                __builtin_prefetch(tg.depth + static_cast<size_t>(y) * tg.depthpitch + x, 1);
        }
        // Two pixels across the line, each covered by its share; what
        // does not hang on the pixel is worked out once for both.
        const float minor = (xmajor ? py : px) - 0.5f;
        const float fl = std::floor(minor);
        const float share = minor - fl;
        const int major = static_cast<int>(std::floor(xmajor ? px : py));
        Shaded sh{};
        bool coloured = false;
        for (int side = 0; side < 2; side++) {
            const int m = static_cast<int>(fl) + side;
            const int x = xmajor ? major : m, y = xmajor ? m : major;
            if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1)
                continue;
            if (!coloured)
                shadedepth<KIND, SEL>(u, f, sh);
            uint16_t* depthp;
            if (!depthpasses(u, x, y, sh, depthp))
                continue;
            // Without slopes the colour does not hang on the pixel either.
            if (!coloured)
                shadecolour<KIND, SEL>(u, x, y, f, none, sh);
            coloured = true;
            shadefinish(u, x, y, sh, side == 0 ? 1.0f - share : share, depthp);
        }
    }
}

void line(const Setup& u, const Vertex& a, const Vertex& b, bool smooth)
{
    if (u.kind == PATH_GOURAUD)
        return linefragments<PATH_GOURAUD, TEXSEL_ANY>(u, a, b, smooth);
    if (u.kind == PATH_MODULATE) {
        switch (u.texsel) {
        case TEXSEL_565: return linefragments<PATH_MODULATE, TEXSEL_565>(u, a, b, smooth);
        case TEXSEL_1555: return linefragments<PATH_MODULATE, TEXSEL_1555>(u, a, b, smooth);
        case TEXSEL_4444: return linefragments<PATH_MODULATE, TEXSEL_4444>(u, a, b, smooth);
        case TEXSEL_P8: return linefragments<PATH_MODULATE, TEXSEL_P8>(u, a, b, smooth);
        default: return linefragments<PATH_MODULATE, TEXSEL_ANY>(u, a, b, smooth);
        }
    }
    linefragments<PATH_GENERAL, TEXSEL_ANY>(u, a, b, smooth);
}

}  // namespace

int texelbytes(TexFormat format)
{
    switch (format) {
    case TEX_P8:
    case TEX_AI44: return 1;
    case TEX_888: return 3;
    case TEX_8888: return 4;
    default: return 2;
    }
}

uint16_t to565(uint32_t argb)
{
    return static_cast<uint16_t>((argb >> 19 & 31) << 11 | (argb >> 10 & 63) << 5 | (argb >> 3 & 31));
}

uint32_t from565(uint16_t pixel)
{
    return expand565(pixel);
}

uint32_t texel(const Texture& texture, int level, int x, int y)
{
    if (level < 0 || level >= texture.levels || !texture.texels[level])
        return 0;
    const int lw = std::max(1, texture.width >> level), lh = std::max(1, texture.height >> level);
    if (x < 0 || y < 0 || x >= lw || y >= lh)
        return 0;
    const int bytes = texelbytes(texture.format);
    return decode(texture.format, texture.texels[level] + (static_cast<size_t>(y) * lw + x) * bytes, texture.palette);
}

bool drawwide(bool wide)
{
    return widerows.exchange(wide && cansixteen(), std::memory_order_relaxed);
}

bool drawwidest(bool widest)
{
    return widestrows.exchange(widest && canthirtytwo(), std::memory_order_relaxed);
}

uint16_t wdepth(float w)
{
    return wbits(w);
}

float fogtablew(int i)
{
    return static_cast<float>(1 << (3 + i / 4)) / static_cast<float>(8 - i % 4);
}

void drawtriangle(const Target& target, const State& state, const Vertex& a, const Vertex& b, const Vertex& c)
{
    const Setup u = prepare(target, state);
    triangle(u, a, b, c);
}

void drawaatriangle(const Target& target, const State& state, const Vertex& a, const Vertex& b, const Vertex& c,
                    bool ab, bool bc, bool ca)
{
    const Setup u = prepare(target, state);
    const float area = (c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y);
    if ((state.cull == CULL_NEGATIVE && std::signbit(area)) || (state.cull == CULL_POSITIVE && !std::signbit(area)))
        return;
    triangle(u, a, b, c);
    if (ab)
        line(u, a, b, true);
    if (bc)
        line(u, b, c, true);
    if (ca)
        line(u, c, a, true);
}

void drawline(const Target& target, const State& state, const Vertex& a, const Vertex& b)
{
    const Setup u = prepare(target, state);
    line(u, a, b, false);
}

void drawaaline(const Target& target, const State& state, const Vertex& a, const Vertex& b)
{
    const Setup u = prepare(target, state);
    line(u, a, b, true);
}

void drawpoint(const Target& target, const State& state, const Vertex& v)
{
    if (!target.colour)
        return;
    const Setup u = prepare(target, state);
    const Clip clip = cliprect(target, state);
    if (!(std::isfinite(v.x) && std::isfinite(v.y)))
        return;
    const float fx = std::floor(v.x), fy = std::floor(v.y);
    if (fx < static_cast<float>(clip.x0) || fx >= static_cast<float>(clip.x1) || fy < static_cast<float>(clip.y0) ||
        fy >= static_cast<float>(clip.y1))
        return;
    Fragment f;
    load(v, f.v);
    shade<PATH_GENERAL, TEXSEL_ANY>(u, static_cast<int>(fx), static_cast<int>(fy), f, Slopes{});
}

void clear(const Target& target, const State& state, const uint32_t* colour, const uint16_t* depth)
{
    const Clip clip = cliprect(target, state);
    if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1)
        return;
    if (colour && target.colour) {
        const uint16_t c = to565(*colour);
        for (int y = clip.y0; y < clip.y1; y++)
            std::fill_n(target.colour + static_cast<size_t>(y) * target.colourpitch + clip.x0, clip.x1 - clip.x0, c);
    }
    if (depth && target.depth)
        for (int y = clip.y0; y < clip.y1; y++)
            std::fill_n(target.depth + static_cast<size_t>(y) * target.depthpitch + clip.x0, clip.x1 - clip.x0,
                        *depth);
}

}  // namespace raster
