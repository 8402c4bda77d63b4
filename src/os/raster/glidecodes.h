// The codes both Glide stand-ins share (combine functions and factors,
// blend factors, compare functions, texture formats) turned into the
// rasteriser's own. Both APIs number them alike.
#pragma once
#include <algorithm>
#include <cstdint>

#include "os/raster/raster.h"

namespace raster::glidecodes {

// Combine functions 0..9 and 0x10; factors 0..5 and 8..0xD.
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
enum : int32_t { LOCAL_CONSTANT = 1 };
enum : int32_t { OTHER_TEXTURE = 1, OTHER_CONSTANT = 2 };
enum : int32_t {
    BLEND_ZERO = 0, BLEND_SRC_ALPHA = 1, BLEND_OTHER_COLOUR = 2, BLEND_DST_ALPHA = 3, BLEND_ONE = 4,
    BLEND_ONE_MINUS_SRC_ALPHA = 5, BLEND_ONE_MINUS_OTHER_COLOUR = 6, BLEND_ONE_MINUS_DST_ALPHA = 7,
};
enum : int32_t { TEXFMT_AI44 = 4, TEXFMT_P8 = 5, TEXFMT_565 = 10, TEXFMT_1555 = 11, TEXFMT_4444 = 12,
                 TEXFMT_AP88 = 14 };

// s and t span 0..256 along the longer side of each unit's texture: these
// scales take them to the rasteriser's 0..1 across each side. Worked out once
// a draw, not once a vertex: the small triangles of a match frame come in
// thousands. The sides are powers of two, so a coordinate times its scale
// is the coordinate over the side exactly.
struct TexScales {
    float s[2], t[2];
};

// widelog(unit): log2 of the unit's texture's width over its height.
template <class WideLog>
TexScales unitscales(WideLog widelog)
{
    TexScales k;
    for (int unit = 0; unit < 2; unit++) {
        const int wide = widelog(unit), shift = wide < 0 ? -wide : wide;
        const float shorter = 256.0f / static_cast<float>(1 << shift);
        k.s[unit] = 1.0f / (wide >= 0 ? 256.0f : shorter);
        k.t[unit] = 1.0f / (wide >= 0 ? shorter : 256.0f);
    }
    return k;
}

inline raster::Func funcof(int32_t f)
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

inline raster::Factor factorof(int32_t f)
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

inline raster::Combine combineof(int32_t func, int32_t factor, int32_t local, int32_t other, int32_t invert)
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

inline raster::Blend blendof(int32_t f, bool source)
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

inline raster::Compare compareof(int32_t f)
{
    return static_cast<raster::Compare>(std::clamp(f, 0, 7));
}

inline bool texformat(int32_t format, raster::TexFormat& out)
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


// Texels of formats from 8 on take two bytes.
inline int formatbytes(int32_t format)
{
    return format >= 8 ? 2 : 1;
}

// The state both APIs set alike.
inline void setclip(State& s, uint32_t minx, uint32_t miny, uint32_t maxx, uint32_t maxy)
{
    s.clipx0 = static_cast<int>(std::min<uint32_t>(minx, 65535));
    s.clipy0 = static_cast<int>(std::min<uint32_t>(miny, 65535));
    s.clipx1 = static_cast<int>(std::min<uint32_t>(maxx, 65535));
    s.clipy1 = static_cast<int>(std::min<uint32_t>(maxy, 65535));
}

// 1 drops negative areas, 2 positive ones, anything else none.
inline void setcull(State& s, int32_t mode)
{
    s.cull = mode == 1 ? CULL_NEGATIVE : mode == 2 ? CULL_POSITIVE : CULL_NONE;
}

// 1 z-buffer, 2 w-buffer, anything else off.
inline void setdepthmode(State& s, int32_t mode)
{
    s.depthmode = mode == 1 ? DEPTH_Z : mode == 2 ? DEPTH_W : DEPTH_OFF;
}

// Filters 0 point, 1 bilinear; clamps 0 wrap, 1 clamp; mipmaps 0 off, 1
// nearest, 2 nearest dithered.
inline void setfilter(TexUnit& u, int32_t minfilter, int32_t magfilter)
{
    u.bilinearmin = minfilter == 1;
    u.bilinearmag = magfilter == 1;
}

inline void setclamp(TexUnit& u, int32_t sclamp, int32_t tclamp)
{
    u.wraps = sclamp == 0;
    u.wrapt = tclamp == 0;
}

inline void setmipmap(TexUnit& u, int32_t mode, int32_t lodblend)
{
    u.mip = mode == 1 ? MIP_NEAREST : mode == 2 ? MIP_NEARESTDITHER : MIP_NONE;
    u.lodblend = lodblend != 0;
}

inline void settexcombine(TexUnit& u, int32_t rgbfunc, int32_t rgbfactor, int32_t alphafunc, int32_t alphafactor,
                          int32_t rgbinvert, int32_t alphainvert)
{
    u.rgbfunc = funcof(rgbfunc);
    u.rgbfactor = factorof(rgbfactor);
    u.rgbinvert = rgbinvert != 0;
    u.alphafunc = funcof(alphafunc);
    u.alphafactor = factorof(alphafactor);
    u.alphainvert = alphainvert != 0;
}

}  // namespace raster::glidecodes
