// Lines, fills, pixels and the frame-rate counter.
#include "lib/gfx/lines.h"

#include <cstdarg>
#include <cstdlib>
#include <utility>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/text.h"
#include "lib/gfx/display.h"
#include "lib/core/fatal.h"
#include "lib/core/timer.h"
#include "lib/gfx/wins.h"

namespace {

// The fill word for the row functions below. Their signature has no room for a colour, so fillrect
// must set this before it calls movdfl.
uint32_t pattern;

// The fill rows ignore the source and write `count` pixels of the pattern.
void fill4(uint8_t*, uint8_t* d, int32_t n) { fillmem(d, static_cast<uint32_t>(n / 2), pattern); }
void fill8(uint8_t*, uint8_t* d, int32_t n) { fillmem(d, static_cast<uint32_t>(n), pattern); }
// The length handed to fillmem is in bytes, hence two per pixel here and four in fill32.
void fill16(uint8_t*, uint8_t* d, int32_t n) { fillmem(d, static_cast<uint32_t>(2 * n), pattern); }
void fill32(uint8_t*, uint8_t* d, int32_t n) { fillmem(d, static_cast<uint32_t>(4 * n), pattern); }
// Three-byte pixels do not line up with a repeating four-byte word, so the colour is written pixel
// by pixel.
void fill24(uint8_t*, uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        writele24(d + 3 * i, pattern);
}

// fill16 stands in two slots because 15-bit and 16-bit pixels both take two bytes.
ShapeOpTable filltable = {fill4, fill8, fill16, fill16, fill24, fill32, nullptr, SHAPEMODE_KEYED, 0};

// frames counts the calls since lastupdate. rate, average and history are 16.16 values, with the
// newest rate in history[7].
struct FrameState {
    int32_t frames;
    uint32_t lastupdate;
    int32_t rate, average;
    uint32_t lastprint;
    int32_t history[8];
};
FrameState fr;

// Lets frameratecount run the same counting as the visible counter without drawing text.
void noprinter(int, int, const char*, ...) {}

void viewprinter(int x, int y, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfortextf(x, y, format, args);
    va_end(args);
}

}  // namespace

// Repeats the pixel value until it fills 32 bits: colour 5 at 4 bits gives 0x55555555, and 0x1234
// at 16 bits gives 0x12341234. Bits above the depth are masked off first, or the multiplication
// would carry them into neighbouring pixels.
uint32_t fillpattern(uint32_t colour, int bpp)
{
    switch (bpp) {
    case 4: return (colour & 15) * 0x11111111u;
    case 8: return (colour & 255) * 0x01010101u;
    case 15:
    case 16: return (colour & 0xFFFF) * 0x00010001u;
    default: return colour;
    }
}

void fillrect(int x, int y, int w, int h, uint32_t colour)
{
    const WindowRecord* win = getcurrentwindowrec();
    if (!win || w <= 0 || h <= 0)
        return;
    pattern = fillpattern(colour, win->bpp);
    // A header of the window's own type with no pixels: nothing converts,
    // and the mover clips it like any shape.
    ShapeHeader header{};
    header.code = win->type;
    writele16(header.width, static_cast<uint32_t>(w));
    writele16(header.height, static_cast<uint32_t>(h));
    movdfl(&header, x, y, &filltable);
}

void drawbox(int x0, int y0, int x1, int y1, uint32_t colour)
{
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // m is the height between the top and bottom edges, so the sides do not draw the corners
    // again: y0 = 2 and y1 = 6 give m = 3, rows 3 to 5. For boxes one or two rows high m is below
    // 1 and fillrect skips the sides.
    const int w = x1 - x0 + 1, m = y1 - y0 - 1;
    fillrect(x0, y0, w, 1, colour);
    fillrect(x1, y0 + 1, 1, m, colour);
    fillrect(x0, y0 + 1, 1, m, colour);
    fillrect(x0, y1, w, 1, colour);
}

// Accepts a segment with both ends inside, rejects one wholly beyond a single edge, and otherwise
// cuts first in x and then in y. The maximum edges are exclusive. The ends are sorted for each
// cut, so they may come back exchanged.
int clipsegment(int* px0, int* py0, int* px1, int* py1)
{
    const WindowRecord* win = getcurrentwindowrec();
    const int minx = win->minx, miny = win->miny, maxx = win->maxx, maxy = win->maxy;
    int x0 = *px0, y0 = *py0, x1 = *px1, y1 = *py1;
    auto inside = [&](int x, int y) { return x >= minx && x < maxx && y >= miny && y < maxy; };
    if (inside(x0, y0) && inside(x1, y1))
        return 1;
    if ((x0 >= maxx && x1 >= maxx) || (x0 < minx && x1 < minx) || (y0 >= maxy && y1 >= maxy) ||
        (y0 < miny && y1 < miny))
        return 0;
    // 64-bit products: coordinates far off the window must not overflow.
    auto cut = [](int a, int da, int num, int den) {
        // The value at num/den of the way along, truncated: a = 0, da = 10, num = 3, den = 4 gives
        // 7.
        return static_cast<int>(a + static_cast<int64_t>(da) * num / den);
    };
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (x0 < minx && x0 != x1) {
        y0 = cut(y0, y1 - y0, minx - x0, x1 - x0);
        x0 = minx;
    }
    if (x1 >= maxx && x1 != x0) {
        y1 = cut(y0, y1 - y0, maxx - x0, x1 - x0);
        x1 = maxx - 1;
    }
    // The vertical cuts need the ends ordered by y; the order by x is no longer needed.
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (y0 < miny && y0 != y1) {
        x0 = cut(x0, x1 - x0, miny - y0, y1 - y0);
        y0 = miny;
    }
    if (y1 >= maxy && y1 != y0) {
        x1 = cut(x0, x1 - x0, maxy - y0, y1 - y0);
        y1 = maxy - 1;
    }
    *px0 = x0;
    *py0 = y0;
    *px1 = x1;
    *py1 = y1;
    // A slanted segment can pass the rejection test and still miss the rectangle near a corner.
    // The result is then 0, although the caller's coordinates have already been changed.
    return inside(x0, y0) && inside(x1, y1);
}

// Steps along the longer axis with an integer error term that decides when the other axis moves.
// The loops stop on reaching the end coordinate, so that last point is not plotted.
void plotline(int x0, int y0, int x1, int y1, uint32_t colour)
{
    if (!clipsegment(&x0, &y0, &x1, &y1))
        return;
    const WindowRecord* win = getcurrentwindowrec();
    auto plot = [&](int x, int y) {
        // The clipped ends allow direct writes at 8, 15 and 16 bits. Other depths go through
        // writepixel, which knows their layout.
        uint8_t* p = win->base + win->rows[y];
        if (win->bpp == 8)
            p[x] = static_cast<uint8_t>(colour);
        else if (win->bpp == 15 || win->bpp == 16)
            writele16(p + 2 * x, colour);
        else
            writepixel(x, y, colour);
    };
    const int ax = 2 * std::abs(x1 - x0), ay = 2 * std::abs(y1 - y0);
    const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    if (ay < ax) {
        // For a line from (0,0) to (4,2), ax = 8, ay = 4 and d starts at 0; the points plotted are
        // (0,0), (1,1), (2,1) and (3,2).
        int d = ay - ax / 2;
        while (x0 != x1) {
            plot(x0, y0);
            if (d >= 0) {
                y0 += sy;
                d -= ax;
            }
            x0 += sx;
            d += ay;
        }
    } else {
        int d = ax - ay / 2;
        while (y0 != y1) {
            plot(x0, y0);
            if (d >= 0) {
                x0 += sx;
                d -= ay;
            }
            y0 += sy;
            d += ax;
        }
    }
}

uint32_t readpixel(int x, int y)
{
    const WindowRecord* w = getcurrentwindowrec();
    if (x < w->minx || x >= w->maxx || y < w->miny || y >= w->maxy)
        return 0;
    const uint8_t* p = w->base + w->rows[y] + w->columns[x];
    switch (w->bpp) {
    // Two pixels share a byte, with the even x in the low nibble; writepixel uses the same layout.
    case 4: return x & 1 ? *p >> 4 : *p & 15;
    case 8: return *p;
    case 15:
    case 16: return readle16(p);
    case 24: return readle24(p);
    case 32: return readle32(p);
    default: libfatal("cmn\\pixel", __LINE__, "readpixel - INVALID CURRENTWINDOW. BPP %d\n", w->bpp); return 0;
    }
}

void writepixel(int x, int y, uint32_t colour)
{
    const WindowRecord* w = getcurrentwindowrec();
    if (x < w->minx || x >= w->maxx || y < w->miny || y >= w->maxy)
        return;
    uint8_t* p = w->base + w->rows[y] + w->columns[x];
    switch (w->bpp) {
    case 4:
        *p = static_cast<uint8_t>(x & 1 ? (*p & 0x0F) | (colour & 15) << 4 : (*p & 0xF0) | (colour & 15));
        break;
    case 8: *p = static_cast<uint8_t>(colour); break;
    case 15:
    case 16: writele16(p, colour); break;
    case 24: writele24(p, colour); break;
    case 32: writele32(p, colour); break;
    default: libfatal("cmn\\pixel", __LINE__, "writepixel - INVALID CURRENTWINDOW. BPP %d\n", w->bpp);
    }
}

int32_t framerate(int x, int y, FramePrinter printer, int interval)
{
    fr.frames++;
    const uint32_t hz = timerhz;
    if (hz == 0) {
        libfatal("cmn\\framerat", __LINE__, "framerate - TIMERHZ NOT SET!\n");
        return fr.average;
    }
    const uint32_t now = systemticks;
    // The unsigned difference survives a wrap of the tick counter. A negative result, as after the
    // counter was set back, also forces an update instead of stalling.
    const int32_t elapsed = static_cast<int32_t>(now - fr.lastupdate);
    if (elapsed >= static_cast<int32_t>(hz) || elapsed < 0) {
        const int32_t rate = fr.frames << 16;
        // With no average yet, the whole history takes the first rate, so the average starts there
        // instead of climbing from an eighth of it.
        if (fr.average == 0)
            for (int32_t& h : fr.history)
                h = rate;
        // Eight 16.16 rates of 4096 already add up to 2^31, so the sum is kept in 64 bits.
        int64_t sum = 0;
        for (int i = 0; i < 7; i++) {
            fr.history[i] = fr.history[i + 1];
            sum += fr.history[i];
        }
        fr.history[7] = rate;
        sum += rate;
        fr.rate = rate;
        fr.average = static_cast<int32_t>(sum / 8);
        fr.lastupdate = now;
        fr.frames = 0;
    }
    if (interval == 0 || now - fr.lastprint >= static_cast<uint32_t>(interval) * hz) {
        fr.lastprint = now;
        // The fraction is cut to one decimal: 59.5 has the low half 0x8000, and 0x8000 * 10 >> 16
        // is 5.
        printer(x, y, "rate=%2d.%d  avg=%2d.%d  %d \n", fr.rate >> 16, ((fr.rate & 0xFFFF) * 10) >> 16,
                fr.average >> 16, ((fr.average & 0xFFFF) * 10) >> 16, static_cast<int>(now));
    }
    return fr.average;
}

int32_t frameratecount()
{
    return framerate(0, 0, noprinter, 0);
}

int32_t framerateview()
{
    return framerate(displaysettings.viewx, displaysettings.viewy, viewprinter, 0);
}

// The history array keeps its old values, but the zero average makes the next update in framerate
// overwrite them.
void resetframerate()
{
    fr.frames = 0;
    fr.rate = fr.average = 0;
    fr.lastprint = 0;
    fr.lastupdate = systemticks;
}

const int32_t* frameratehistory()
{
    return fr.history;
}
