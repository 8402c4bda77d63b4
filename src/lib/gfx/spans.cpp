// The mapping span routines.
#include "lib/gfx/spans.h"

#include "lib/gfx/pixels.h"
#include "lib/gfx/rules8.h"
#include "lib/gfx/shape.h"

namespace {

SpanState span = {};

using namespace rules8;

inline const uint8_t* texel(int32_t u, int32_t v, int bytes)
{
    return span.base + span.rowoffsets[uint32_t(v + span.bias) >> 16] + (uint32_t(u) >> 16) * bytes;
}

// Short spans go pixel by pixel; from 12 pixels on the destination is aligned
// to 4 bytes and written a group of four at a time, the source address
// advancing by carries of the fractions instead of a look-up per pixel. Both
// give the same pixels.
template <class Rule>
void span8(int32_t u, int32_t v, uint8_t* dest, int32_t count)
{
    if (count < 12) {
        for (int32_t i = 0; i < count; i++, u += span.du, v += span.dv) {
            uint8_t out;
            if (Rule::apply(*texel(u, v, 1), dest[i], out))
                dest[i] = out;
        }
        return;
    }
    const int32_t row0 = uint32_t(v + span.bias) >> 16;
    const int32_t pitch = span.rowoffsets[row0 + 1] - span.rowoffsets[row0];
    const uint8_t* src = texel(u, v, 1);
    // Whole parts of the steps (rounded down) give the fixed advance; the
    // fractions, held in the upper halves, carry one row or one column more.
    const intptr_t step = intptr_t(span.dv >> 16) * pitch + (span.du >> 16);
    uint32_t ufrac = uint32_t(u) << 16, vfrac = uint32_t(v + span.bias) << 16;
    const uint32_t dufrac = uint32_t(span.du) << 16, dvfrac = uint32_t(span.dv) << 16;
    auto next = [&]() {
        const uint8_t t = *src;
        src += step;
        const uint32_t nu = ufrac + dufrac, nv = vfrac + dvfrac;
        if (nv < vfrac)
            src += pitch;
        if (nu < ufrac)
            src += 1;
        ufrac = nu;
        vfrac = nv;
        return t;
    };
    int32_t i = 0;
    for (; (reinterpret_cast<uintptr_t>(dest + i) & 3) != 0; i++) {
        uint8_t out;
        if (Rule::apply(next(), dest[i], out))
            dest[i] = out;
    }
    for (; i + 4 <= count; i += 4) {
        uint8_t out[4];
        bool written[4];
        for (int k = 0; k < 4; k++)
            written[k] = Rule::apply(next(), dest[i + k], out[k]);
        if (written[0] && written[1] && written[2] && written[3]) {
            storepix32(dest + i, uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 |
                                     uint32_t(out[3]) << 24);
        } else {
            for (int k = 0; k < 4; k++)
                if (written[k])
                    dest[i + k] = out[k];
        }
    }
    for (; i < count; i++) {
        uint8_t out;
        if (Rule::apply(next(), dest[i], out))
            dest[i] = out;
    }
}

template <bool Opaque>
void span16(int32_t u, int32_t v, uint8_t* dest, int32_t count)
{
    for (int32_t i = 0; i < count; i++, u += span.du, v += span.dv) {
        const uint32_t t = loadpix16(texel(u, v, 2));
        if (Opaque || t != 0)
            storepix16(dest + 2 * i, t);
    }
}

// One blend term: the whole word shifted, the bits that crossed into the next
// byte masked off, so each channel truncates on its own.
inline uint32_t half(uint32_t p) { return p >> 1 & 0x7F7F7F7Fu; }
inline uint32_t quarter(uint32_t p) { return p >> 2 & 0x3F3F3F3Fu; }
inline uint32_t eighth(uint32_t p) { return p >> 3 & 0x1F1F1F1Fu; }
uint32_t weigh(uint32_t p, int w)
{
    switch (w) {
    case 8: return p;
    case 7: return p - eighth(p);
    case 6: return half(p) + quarter(p);
    case 5: return half(p) + eighth(p);
    case 4: return half(p);
    case 3: return quarter(p) + eighth(p);
    case 2: return quarter(p);
    case 1: return eighth(p);
    default: return 0;
    }
}

// w00 w10 w01 w11 in eighths, by v index (row) and u index (column).
constexpr uint8_t WEIGHTS[64][4] = {
    {8, 0, 0, 0}, {7, 1, 0, 0}, {6, 2, 0, 0}, {5, 3, 0, 0}, {4, 4, 0, 0}, {3, 5, 0, 0}, {2, 6, 0, 0}, {1, 7, 0, 0},
    {7, 0, 1, 0}, {6, 1, 1, 0}, {5, 2, 1, 0}, {4, 3, 1, 0}, {4, 4, 0, 0}, {3, 4, 0, 1}, {2, 5, 0, 1}, {1, 6, 0, 1},
    {6, 0, 2, 0}, {5, 1, 2, 0}, {4, 2, 2, 0}, {4, 2, 1, 1}, {3, 3, 1, 1}, {2, 4, 1, 1}, {2, 4, 0, 2}, {1, 5, 0, 2},
    {5, 0, 3, 0}, {4, 1, 3, 0}, {4, 1, 2, 1}, {3, 2, 2, 1}, {2, 2, 2, 2}, {2, 3, 1, 2}, {1, 4, 1, 2}, {1, 4, 0, 3},
    {4, 0, 4, 0}, {4, 0, 4, 0}, {3, 1, 3, 1}, {2, 2, 2, 2}, {2, 2, 2, 2}, {2, 2, 2, 2}, {1, 3, 1, 3}, {0, 4, 0, 4},
    {3, 0, 5, 0}, {3, 0, 4, 1}, {2, 1, 4, 1}, {2, 1, 3, 2}, {2, 2, 2, 2}, {1, 2, 2, 3}, {1, 2, 1, 4}, {0, 3, 1, 4},
    {2, 0, 6, 0}, {2, 0, 5, 1}, {2, 0, 4, 2}, {1, 1, 4, 2}, {1, 1, 3, 3}, {1, 1, 2, 4}, {0, 2, 2, 4}, {0, 2, 1, 5},
    {1, 0, 7, 0}, {1, 0, 6, 1}, {1, 0, 5, 2}, {1, 0, 4, 3}, {0, 0, 4, 4}, {0, 1, 3, 4}, {0, 1, 2, 5}, {0, 1, 1, 6},
};

inline uint32_t channel(uint32_t c, int shift) { return c >> shift & 0xFF; }

void spanbilinear(int32_t u, int32_t v, uint8_t* dest, int32_t count)
{
    for (int32_t i = 0; i < count; i++, u += span.du, v += span.dv) {
        // The neighbours clamp to the last column and row: the texture ends there.
        const int32_t col = int32_t(uint32_t(u) >> 16);
        const int32_t row = int32_t(uint32_t(v + span.bias) >> 16);
        const int32_t right = col + 1 < span.width ? 2 : 0;
        const int32_t down = (v >> 16) + 1 < span.height ? span.rowoffsets[row + 1] - span.rowoffsets[row] : 0;
        const uint8_t* p = span.base + span.rowoffsets[row] + col * 2;
        const int index = (v >> 13 & 7) * 8 + (u >> 13 & 7);
        uint32_t c = bilinearblend(index, expandtexel(loadpix16(p)), expandtexel(loadpix16(p + right)),
                                   expandtexel(loadpix16(p + down)), expandtexel(loadpix16(p + down + right)));
        const uint32_t a = c >> 24;
        if (a < 16)
            continue;
        if (a < 252) {
            // c is already weighted by its alpha: add what shows through.
            const uint32_t d = loadpix16(dest + 2 * i);
            const uint32_t r = channel(c, 16) + (((d >> 11) & 31) * (255 - a) >> 5);
            const uint32_t g = channel(c, 8) + (((d >> 5) & 63) * (255 - a) >> 6);
            const uint32_t b = channel(c, 0) + ((d & 31) * (255 - a) >> 5);
            c = (r > 255 ? 255 : r) << 16 | (g > 255 ? 255 : g) << 8 | (b > 255 ? 255 : b);
        }
        storepix16(dest + 2 * i, (c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31));
    }
}

constexpr SpanRoutine MAPSPANS[16] = {
    span8<Write>,     span8<Trans>,          span8<Shadow>,          span8<Trans>,
    span8<Translate>, span8<TranslateTrans>, span8<TranslateShadow>, span8<Blend>,
    span16<true>,       span16<false>,      span16<false>,  spanbilinear,
    span16<true>,       span16<false>,      span16<false>,  span16<false>,
};

}  // namespace

void setspanstate(const SpanState& state)
{
    span = state;
}

const SpanState& getspanstate()
{
    return span;
}

SpanRoutine getmapspan(int index)
{
    return index >= 0 && index < 16 ? MAPSPANS[index] : nullptr;
}

uint32_t expandtexel(uint32_t p)
{
    return p == 0 ? 0 : argbfrom565(p);
}

uint32_t bilinearblend(int index, uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11)
{
    if (index == 0)
        return p00;
    const uint8_t* w = WEIGHTS[index & 63];
    return weigh(p00, w[0]) + weigh(p10, w[1]) + weigh(p01, w[2]) + weigh(p11, w[3]);
}
