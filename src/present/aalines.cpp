#include "present/aalines.h"

#include <cstdlib>

#include "lib/core/maths.h"
#include "lib/core/memory.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/wins.h"

namespace {

struct AAClip {
    int32_t left = 0, top = 0, right = 640 << 16, bottom = 480 << 16;
};
AAClip clip;

// One band being walked: its two edges across the walk, in 16.16, and their
// steps per row (or column).
struct Walk {
    bool rows;          // true: horizontal spans row by row; false: vertical spans
    int32_t first;      // first row (or column)
    int32_t count;
    int32_t lo, hi;
    int32_t dlo, dhi;
};

// The pixel clip: the clip window within the current window.
struct PixelClip {
    int32_t left, top, right, bottom;   // right and bottom exclusive
};

PixelClip pixelclip(const WindowRecord* w)
{
    PixelClip c{clip.left >> 16, clip.top >> 16, clip.right >> 16, clip.bottom >> 16};
    if (c.left < w->minx)
        c.left = w->minx;
    if (c.top < w->miny)
        c.top = w->miny;
    if (c.right > w->maxx)
        c.right = w->maxx;
    if (c.bottom > w->maxy)
        c.bottom = w->maxy;
    return c;
}

inline uint8_t blend(const uint8_t* table, int level, uint8_t old)
{
    return table[4 + 256 * (level - 1) + old];
}

// One span from edge lo to edge hi at row (or column) `at`.
void span(const WindowRecord* w, const PixelClip& c, const uint8_t* table, bool rows, int32_t at, int32_t lo,
          int32_t hi)
{
    const int32_t first = lo >> 16, last = hi >> 16;
    const int a = (65536 - (lo & 0xFFFF)) >> 12;
    const int b = (hi & 0xFFFF) >> 12;
    const int32_t low = rows ? c.left : c.top, high = rows ? c.right : c.bottom;
    const uint8_t colour = table[0];
    if (first >= low && last < high) {
        // Fast: straight into the window's rows.
        auto pixel = [&](int32_t along) -> uint8_t& {
            return rows ? w->base[w->rows[at] + w->columns[along]] : w->base[w->rows[along] + w->columns[at]];
        };
        if (first == last) {
            if (a + b - 16 > 0)
                pixel(first) = blend(table, a + b - 16, pixel(first));
            return;
        }
        if (a > 0)
            pixel(first) = blend(table, a, pixel(first));
        for (int32_t p = first + 1; p < last; p++)
            pixel(p) = colour;
        if (b > 0)
            pixel(last) = blend(table, b, pixel(last));
        return;
    }
    // Careful: through the library's pixel access and a clipped fill, and
    // nothing outside the clip window.
    auto inside = [&](int32_t along) { return along >= low && along < high; };
    auto blendat = [&](int32_t along, int level) {
        if (level <= 0 || !inside(along))
            return;
        const int32_t x = rows ? along : at, y = rows ? at : along;
        writepixel(x, y, blend(table, level, uint8_t(readpixel(x, y))));
    };
    if (first == last) {
        blendat(first, a + b - 16);
        return;
    }
    blendat(first, a);
    const int32_t from = first + 1 > low ? first + 1 : low, to = last < high ? last : high;
    if (to > from) {
        if (rows)
            fillrect(from, at, to - from, 1, colour);
        else
            fillrect(at, from, 1, to - from, colour);
    }
    blendat(last, b);
}

void walk(const Walk& k, const uint8_t* table)
{
    const WindowRecord* w = getcurrentwindowrec();
    if (!w || !w->base || w->bpp != 8 || !table)
        return;
    const PixelClip c = pixelclip(w);
    const int32_t low = k.rows ? c.top : c.left, high = k.rows ? c.bottom : c.right;
    int32_t lo = k.lo, hi = k.hi;
    for (int32_t i = 0; i < k.count; i++, lo += k.dlo, hi += k.dhi) {
        const int32_t at = k.first + i;
        if (at < low)
            continue;
        if (at >= high)
            break;
        if (hi >= lo)
            span(w, c, table, k.rows, at, lo, hi);
    }
}

// side: 0 centred; +1 the band lies towards larger coordinates across the
// walk; -1 towards smaller.
void band(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* table, int32_t w0, int32_t w1, int side)
{
    int32_t dx = x1 - x0, dy = y1 - y0;
    if (std::abs(dx) < 65536 && std::abs(dy) < 65536)
        return;
    Walk k;
    k.rows = std::abs(dx) < std::abs(dy);
    // Along the walk a, across it c.
    int32_t a0 = k.rows ? y0 : x0, c0 = k.rows ? x0 : y0;
    int32_t da = k.rows ? dy : dx, dc = k.rows ? dx : dy;
    if (da < 0) {
        // From the end with the smaller coordinate along the walk.
        a0 += da;
        c0 += dc;
        da = -da;
        dc = -dc;
        const int32_t t = w0;
        w0 = w1;
        w1 = t;
    }
    const int32_t steps = da >> 16;
    if (steps <= 0)
        return;
    const int32_t slope = dc / steps;
    k.first = a0 >> 16;
    k.count = steps;
    if (side == 0) {
        const int32_t dw = (w1 - w0) / (2 * steps);
        k.lo = c0 - w0 / 2;
        k.hi = c0 + w0 / 2;
        k.dlo = slope - dw;
        k.dhi = slope + dw;
    } else {
        const int32_t dw = (w1 - w0) / steps;
        if (side > 0) {
            k.lo = c0;
            k.hi = c0 + w0;
            k.dlo = slope;
            k.dhi = slope + dw;
        } else {
            k.lo = c0 - w0;
            k.hi = c0;
            k.dlo = slope - dw;
            k.dhi = slope;
        }
    }
    walk(k, table);
}

}  // namespace

uint8_t* makeaatable(int32_t red, int32_t green, int32_t blue, const uint8_t* palette)
{
    auto* table = static_cast<uint8_t*>(reservememadr("AALIAS", AATABLE_BYTES, 0));
    if (!table)
        return nullptr;
    uint32_t argb[256];
    rgbtoargb(256, palette, argb);
    table[0] = uint8_t(getrgbcolour(uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue)));
    table[1] = uint8_t(red);
    table[2] = uint8_t(green);
    table[3] = uint8_t(blue);
    for (int k = 1; k <= 16; k++)
        for (int i = 0; i < 256; i++) {
            const int32_t t = k << 12;   // k / 16 in 16.16
            const int32_t r = fixlerp(palette[3 * i], red, t);
            const int32_t g = fixlerp(palette[3 * i + 1], green, t);
            const int32_t b = fixlerp(palette[3 * i + 2], blue, t);
            table[4 + 256 * (k - 1) + i] =
                uint8_t(nearestcolour(argb, 0xFF000000u | uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255)));
        }
    return table;
}

void setaaclip(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    clip = {left, top, right, bottom};
}

void drawaaband(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* table, int32_t w0, int32_t w1)
{
    band(x0, y0, x1, y1, table, w0, w1, 0);
}

void drawaaedge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* table, int32_t w0, int32_t w1,
                int32_t side)
{
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const bool rows = std::abs(dx) < std::abs(dy);
    // Left of travel on a y-down screen: going down it is +x, going right -y.
    int towards = rows ? (dy > 0 ? 1 : -1) : (dx > 0 ? -1 : 1);
    if (!side)
        towards = -towards;
    band(x0, y0, x1, y1, table, w0, w1, towards);
}
