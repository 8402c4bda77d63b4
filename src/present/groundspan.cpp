#include "present/groundspan.h"

#include <cassert>
#include <cstring>

namespace {

const uint8_t* ground = nullptr;

// The texel of (u, v): row from bits 18..23 of v, column from bits 12..17 of
// u, both by mask, so the walk needs no branch.
inline uint32_t texel(uint32_t u, uint32_t v)
{
    return ground[((v >> 12) & 0xFC0) | ((u >> 12) & 0x3F)];
}

// Four pixels, the first in the lowest byte, stored as one word.
inline void four(uint8_t* dst, uint32_t& u, uint32_t& v, uint32_t du, uint32_t dv)
{
    uint32_t word = texel(u, v);
    u = (u + du) & 0x3FFFF;
    v += dv;
    word |= texel(u, v) << 8;
    u = (u + du) & 0x3FFFF;
    v += dv;
    word |= texel(u, v) << 16;
    u = (u + du) & 0x3FFFF;
    v += dv;
    word |= texel(u, v) << 24;
    u = (u + du) & 0x3FFFF;
    v += dv;
    std::memcpy(dst, &word, 4);
}

// Two texels, each written to two neighbouring bytes, as one word.
inline void fourdouble(uint8_t* dst, uint32_t& u, uint32_t& v, uint32_t du2, uint32_t dv2)
{
    const uint32_t a = texel(u, v);
    u = (u + du2) & 0x3FFFF;
    v += dv2;
    const uint32_t b = texel(u, v);
    u = (u + du2) & 0x3FFFF;
    v += dv2;
    const uint32_t word = a | a << 8 | b << 16 | b << 24;
    std::memcpy(dst, &word, 4);
}

}  // namespace

void setgroundtexture(const uint8_t* texture)
{
    ground = texture;
}

void drawgroundspan(uint8_t* dst, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int32_t count)
{
    assert(count >= 16);
    u &= 0x3FFFF;
    for (; count >= 16; count -= 16, dst += 16) {
        four(dst, u, v, du, dv);
        four(dst + 4, u, v, du, dv);
        four(dst + 8, u, v, du, dv);
        four(dst + 12, u, v, du, dv);
    }
    for (; count >= 4; count -= 4, dst += 4)
        four(dst, u, v, du, dv);
    for (; count > 0; count--, dst++) {
        *dst = uint8_t(texel(u, v));
        u = (u + du) & 0x3FFFF;
        v += dv;
    }
}

void drawgroundspan40(uint8_t* dst, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int32_t count)
{
    assert(count > 0 && count % 40 == 0);
    u &= 0x3FFFF;
    for (; count >= 40; count -= 40)
        for (int k = 0; k < 10; k++, dst += 4)
            four(dst, u, v, du, dv);
}

void drawgroundspandouble(uint8_t* dst, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int32_t count)
{
    assert(count > 0 && count % 40 == 0);
    u &= 0x3FFFF;
    const uint32_t du2 = du * 2, dv2 = dv * 2;
    for (; count >= 40; count -= 40)
        for (int k = 0; k < 10; k++, dst += 4)
            fourdouble(dst, u, v, du2, dv2);
}
