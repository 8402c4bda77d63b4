// Scaled and mapped shape drawing, and the depth sort of polygons.
#include "lib/gfx/scaleshape.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/core/memory.h"
#include "lib/gfx/pixconv.h"
#include "lib/gfx/pixels.h"
#include "lib/gfx/rules8.h"
#include "lib/gfx/shape.h"
#include "lib/core/cpuid.h"
#include "lib/gfx/wins.h"

namespace {

// Borrowed, not copied: the table given to setrowcontext must outlive the blend rows drawn with
// it.
const uint8_t* const* blendtable = nullptr;
// One list shared by the scaled and the mapped drawing. It grows and is reused, so its contents
// hold only until the next drawing call fills it.
std::vector<int32_t> offsetlist;
// The 16-bit colours of the shape being scaled. scaled fills it for the lookup rows and hands it
// to gatherrow in all cases; the other rows ignore it.
uint16_t worktable[256];

// buildoffsetlist writes an even number of entries, so a count of 5 fills 6. The pointer may go
// stale when a later call grows the list.
int32_t* listfor(int32_t count)
{
    // Room for the pairs the list is written in, and one more.
    const size_t need = size_t(count) + 2;
    if (offsetlist.size() < need)
        offsetlist.resize(need);
    return offsetlist.data();
}

// Other depths also come out as 4, so scaled and mapped first refuse anything but 8, 15, 16 and
// 32.
int scalebytesof(int bpp)
{
    return bpp == 8 ? 1 : bpp == 15 || bpp == 16 ? 2 : 4;
}

// ---- the rows ------------------------------------------------------------------------

template <class T>
inline T load(const uint8_t* p)
{
    // Copied bytewise because a row may start at an address not aligned for T.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
inline void store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

template <class T>
void opaquerow(uint8_t* d, const uint8_t* s, const int32_t* list, int32_t n)
{
    int32_t k = 0;
    // Long 8-bit rows write single pixels until d is aligned to 4, then four at a time. At most
    // three singles are needed, so with n of 16 or more that first loop needs no end test. The
    // first pixel goes in the low byte, which is the lowest address on a little-endian machine.
    if (sizeof(T) == 1 && n >= 16) {
        for (; (reinterpret_cast<uintptr_t>(d + k) & 3) != 0; k++)
            d[k] = s[list[k]];
        for (; k + 4 <= n; k += 4)
            store<uint32_t>(d + k, uint32_t(s[list[k]]) | uint32_t(s[list[k + 1]]) << 8 |
                                       uint32_t(s[list[k + 2]]) << 16 | uint32_t(s[list[k + 3]]) << 24);
    }
    // Offsets count pixels, so they are multiplied by the pixel size. The size is cast to a signed
    // type because mapped also hands in negative offsets.
    for (; k < n; k++)
        store<T>(d + k * sizeof(T), load<T>(s + list[k] * int32_t(sizeof(T))));
}

// Eight pixels a pass: two words, or one eight-byte store once aligned to 8.
template <class T, bool Wide>
void opaque8row(uint8_t* d, const uint8_t* s, const int32_t* list, int32_t n)
{
    if (sizeof(T) != 1) {
        opaquerow<T>(d, s, list, n);
        return;
    }
    int32_t k = 0;
    // There is no minimum length here, so unlike in opaquerow the aligning loop has to watch n as
    // well.
    if (Wide)
        for (; k < n && (reinterpret_cast<uintptr_t>(d + k) & 7) != 0; k++)
            d[k] = s[list[k]];
    for (; k + 8 <= n; k += 8) {
        // All eight source pixels are gathered before anything is stored, so both variants write
        // the same bytes and differ only in the size of the stores.
        uint64_t q = 0;
        for (int i = 0; i < 8; i++)
            q |= uint64_t(s[list[k + i]]) << (8 * i);
        if (Wide) {
            store<uint64_t>(d + k, q);
        } else {
            store<uint32_t>(d + k, uint32_t(q));
            store<uint32_t>(d + k + 4, uint32_t(q >> 32));
        }
    }
    for (; k < n; k++)
        d[k] = s[list[k]];
}

template <class T>
void transrow(uint8_t* d, const uint8_t* s, const int32_t* list, int32_t n)
{
    // 8-bit pixels skip 255, deeper ones skip 0, so a 16-bit or 32-bit texel of value 0 never
    // reaches the window.
    const T key = sizeof(T) == 1 ? T(255) : T(0);
    for (int32_t k = 0; k < n; k++) {
        const T p = load<T>(s + list[k] * int32_t(sizeof(T)));
        if (p != key)
            store<T>(d + k * sizeof(T), p);
    }
}

// The 8-bit rows: (source pixel, destination pixel, out) -> written.
template <class Rule>
void row8(uint8_t* d, const uint8_t* s, const int32_t* list, int32_t n)
{
    // The rule sees the destination pixel as it was before this write, which the shadow and blend
    // rules need.
    for (int32_t k = 0; k < n; k++) {
        uint8_t out;
        if (Rule::apply(s[list[k]], d[k], out))
            d[k] = out;
    }
}
// mode 0 writes all pixels, 1 skips 255, and 2 also turns 254 and 253 into shadows that darken the
// pixel already in the window.
void clutrow(uint8_t* d, const uint8_t* s, const int32_t* list, int32_t n, const uint16_t* clut, int mode, int bpp)
{
    // The masks clear bits that a shift carries from one colour field into the next. At 16 bits
    // 0xFFFF >> 1 is 0x7FFF, and masking gives 0x7BEF, half of each field.
    const uint32_t half = bpp == 15 ? 0x3DEF : 0x7BEF, quarter = bpp == 15 ? 0x1CE7 : 0x39E7;
    for (int32_t k = 0; k < n; k++) {
        const uint8_t p = s[list[k]];
        uint8_t* o = d + 2 * k;
        if (mode == 0) {
            storepix16(o, clut[p]);
        } else if (p == 255) {
            continue;
        } else if (mode == 2 && p == 254) {
            storepix16(o, loadpix16(o) >> 1 & half);
        } else if (mode == 2 && p == 253) {
            const uint32_t v = loadpix16(o);
            // Takes a quarter away from each field, leaving about three quarters: 0xFFFF - 0x39E7
            // = 0xC618. 254 above halves instead.
            storepix16(o, v - (v >> 2 & quarter));
        } else {
            storepix16(o, clut[p]);
        }
    }
}

// ---- scaled drawing ---------------------------------------------------------------------

enum Family { PLAIN, TRANS, SHADOW, REMAP };

// 16.16 to whole, rounded to nearest with halves going up: 1.5 gives 2 and -1.5 gives -1.
int32_t roundproduct(int64_t p)
{
    return int32_t((p >> 16) + ((p >> 15) & 1));
}

// Picks a row kind for the shape and window types, builds one list of source columns for the
// visible width, then gathers each destination row through that list from the source row that v
// points at. A negative dw or dh mirrors the picture within the same rectangle.
void scaled(Family family, const ShapeHeader* shape, int x, int y, int dw, int dh)
{
    const WindowRecord* w = getcurrentwindowrec();
    if (!shape || !w || dw == 0 || dh == 0)
        return;
    const int bpp = w->bpp;
    if (bpp != 8 && bpp != 15 && bpp != 16 && bpp != 32)
        return;
    const int sw = shapewidth(shape), sh = shapeheight(shape);
    if (sw <= 0 || sh <= 0)
        return;
    // The remap table turns 8-bit values into 8-bit values, so neither the shape nor the window
    // may be deeper.
    if (family == REMAP && (shape->code != SHAPE_8BIT || bpp != 8))
        return;
    // Tested before any conversion, so a shape outside the clip rectangle costs nothing more. The
    // sums are 64-bit so that a far-off position cannot wrap.
    if (x >= w->maxx || y >= w->maxy || int64_t(x) + std::abs(dw) <= w->minx || int64_t(y) + std::abs(dh) <= w->miny)
        return;

    // The source: as it is, through the 16-bit work table, or converted.
    const ShapeHeader* src = shape;
    ShapeHeader* converted = nullptr;
    int row = family == PLAIN ? GATHER_OPAQUE : family == TRANS ? GATHER_TRANS
              : family == SHADOW ? GATHER_SHADOW : GATHER_TRANSLATE;
    // These kinds differ in how wide their stores are, not in the pixels they write.
    if (family == PLAIN)
        row = cpup6 ? (cpuhasmmx ? GATHER_OPAQUEWIDE : GATHER_OPAQUE4) : GATHER_OPAQUE;
    if (shape->code != w->type) {
        // No converted copy is needed here: the rows look each 8-bit pixel up in the work table as
        // they draw.
        if (shape->code == SHAPE_8BIT && (bpp == 15 || bpp == 16)) {
            uint16_t buffer[256];
            const uint16_t* c = getclut16ptr(shape, buffer);
            // 15-bit windows have one green bit less, so red and green move down a bit and the
            // lowest green bit is dropped: 0xFFFF becomes 0x7FFF, 0x07E0 becomes 0x03E0.
            for (int i = 0; i < 256; i++)
                worktable[i] = bpp == 15 ? uint16_t(((c[i] & 0xFFC0) >> 1) | (c[i] & 0x1F)) : c[i];
            row = family == PLAIN ? GATHER_CLUT : family == TRANS ? GATHER_CLUTTRANS : GATHER_CLUTSHADOW;
        } else {
            // Shapes or windows without a conversion (1-bit ones) are not
            // drawn, as with the unscaled mover: a bank that passed its check
            // may hold them.
            if (shapetypeindex(shape->code) < 0 || shapetypeindex(w->type) < 0)
                return;
            converted = convertshapedepth(shape, w->type, 0, family == PLAIN ? 0 : 1);
            if (!converted)
                return;
            src = converted;
            // The shadow row works on 8-bit pixels through a table, so deeper windows get the
            // plain transparent row.
            if (family == SHADOW && bpp != 8)
                row = GATHER_TRANS;
        }
    } else if (family == SHADOW && bpp != 8) {
        row = GATHER_TRANS;
    }

    // Source pixels per destination pixel in 16.16, negative when mirrored.
    const int32_t xs = int32_t((int64_t(sw) << 16) / dw), ys = int32_t((int64_t(sh) << 16) / dh);
    // Starting half a step in samples the middle of each destination pixel. 4 columns drawn 8 wide
    // step by 0.5 from 0.25 and read 0, 0, 1, 1, 2, 2, 3, 3. With dw = -4 the start becomes 3.5
    // and the step -1, reading 3, 2, 1, 0.
    int64_t u = xs / 2, v = ys / 2;
    if (dw < 0) {
        u += int64_t(sw) << 16;
        dw = -dw;
    }
    if (dh < 0) {
        v += int64_t(sh) << 16;
        dh = -dh;
    }
    // Rows cut off above advance v by as many steps, so the visible part keeps its place in the
    // picture instead of sliding down. The left side does the same with u.
    if (y < w->miny) {
        const int d = w->miny - y;
        v += int64_t(ys) * d;
        dh -= d;
        y = w->miny;
    }
    if (y + dh > w->maxy)
        dh = w->maxy - y;
    if (x < w->minx) {
        const int d = w->minx - x;
        u += int64_t(xs) * d;
        dw -= d;
        x = w->minx;
    }
    if (x + dw > w->maxx)
        dw = w->maxx - x;
    if (dw > 0 && dh > 0) {
        int32_t* list = listfor(dw);
        // v and its step are 0, so the list holds bare column numbers and one list serves all
        // rows.
        buildoffsetlist(list, int32_t(u), 0, xs, 0, sw, dw);
        const int32_t rowbytes = shaperowbytes(src);
        for (int r = 0; r < dh; r++, v += ys) {
            // Clamped so that the row read stays within the shape; rowbytes then steps over any
            // padding at the row ends.
            const int32_t sy = std::clamp<int32_t>(int32_t(v >> 16), 0, sh - 1);
            gatherrow(row, bpp, w->base + w->rows[y + r] + w->columns[x], shapepixels(src) + sy * rowbytes, list,
                      dw, worktable);
        }
    }
    if (converted)
        freememadr(converted);
}

void scaledhot(Family family, const ShapeHeader* shape, int x, int y, int dw, int dh)
{
    if (!shape || dw == 0 || dh == 0)
        return;
    const int sw = shapewidth(shape), sh = shapeheight(shape);
    if (sw <= 0 || sh <= 0)
        return;
    // The hot spot lands on (x, y) at the drawn size: its offset grows with
    // the destination per source pixel (negative when mirrored).
    const int64_t xs = (int64_t(dw) << 16) / sw, ys = (int64_t(dh) << 16) / sh;
    const int hx = shapehotx(shape), hy = shapehoty(shape);
    x = dw > 0 ? x - roundproduct(int64_t(hx) * xs) : x + roundproduct(int64_t(sw - hx) * xs);
    y = dh > 0 ? y - roundproduct(int64_t(hy) * ys) : y + roundproduct(int64_t(sh - hy) * ys);
    scaled(family, shape, x, y, dw, dh);
}

void scaledpos(Family family, const ShapeHeader* shape, int dw, int dh)
{
    if (shape)
        scaled(family, shape, shapeposx(shape), shapeposy(shape), dw, dh);
}

// ---- the triangle mapper -------------------------------------------------------------------

struct FixPoint {
    // 16.16, for screen corners and texture corners alike.
    int32_t x, y;
};

// Splits the triangle at its middle corner and steps a long edge and a short edge down the rows.
// The texture step per pixel is the same all over the triangle, so one offset list, long enough
// for the widest row, serves all rows; only the starting texel moves from row to row.
void mapped(int row, const ShapeHeader* shape, const int32_t* source, const int32_t* screen)
{
    const WindowRecord* w = getcurrentwindowrec();
    if (!shape || !w || !source || !screen)
        return;
    const int bpp = w->bpp;
    if (bpp != 8 && bpp != 15 && bpp != 16 && bpp != 32)
        return;
    if (bpp != 8 && row != GATHER_OPAQUE && row != GATHER_TRANS)
        return;   // the translated and shadow rows serve 8-bit windows only
    const int sw = shapewidth(shape), sh = shapeheight(shape);
    if (sw <= 0 || sh <= 0)
        return;
    // Only the pixel size is compared with the window's. quad converts the shape to the window's
    // type before it gets here; direct callers of the triangle entries have to pass a matching
    // shape.
    const int bits = shapetypebits(shape->code);
    const int shift = bits == 32 ? 2 : bits == 15 || bits == 16 ? 1 : 0;
    if ((1 << shift) != scalebytesof(bpp))
        return;   // not the window's type: nothing sensible to gather

    // Corners further out than any window reaches come from a projection
    // that blew up; their 16.16 differences would not fit, so such a
    // triangle is not drawn.
    constexpr int32_t FARTHEST = 16383;
    for (int i = 0; i < 6; i++)
        if (screen[i] < -FARTHEST || screen[i] > FARTHEST)
            return;
    // The source corners are taken within the picture (a texel outside it
    // draws as its edge anyway): the 16.16 walks from corner to corner and
    // along the rows then stay within what their words hold.
    if (sw > FARTHEST || sh > FARTHEST)
        return;
    FixPoint p[3], t[3];
    for (int i = 0; i < 3; i++) {
        const int32_t su = std::clamp(source[2 * i], 0, sw), sv = std::clamp(source[2 * i + 1], 0, sh);
        // The shift is done unsigned because screen corners may be negative. The added half
        // cancels in differences, and two corners are at most 32766 apart, which still fits 16.16
        // in 32 bits.
        p[i] = {int32_t(uint32_t(screen[2 * i]) << 16) + 0x8000, int32_t(uint32_t(screen[2 * i + 1]) << 16) + 0x8000};
        t[i] = {int32_t(uint32_t(su) << 16) + 0x8000, int32_t(uint32_t(sv) << 16) + 0x8000};
    }
    int top = 0, bottom = 0;
    for (int i = 1; i < 3; i++) {
        if (p[i].y < p[top].y)
            top = i;
        if (p[i].y > p[bottom].y)
            bottom = i;
    }
    const int64_t height = int64_t(p[bottom].y) - p[top].y;
    // A triangle less than a row high is dropped. This also rules out top == bottom, which happens
    // when all three corners are level and would put mid out of range.
    if (height < 65536)
        return;
    // The indexes 0, 1 and 2 add up to 3, so top 2 and bottom 0 leave 1.
    const int mid = 3 - top - bottom;
    const FixPoint &pt = p[top], &pm = p[mid], &pb = p[bottom];
    const FixPoint &tt = t[top], &tm = t[mid], &tb = t[bottom];

    // xl is where the long edge passes the middle corner's height. width is the signed distance
    // from there to the corner, negative when the corner lies on the left. This is the widest row;
    // under one pixel, or from 1536 pixels on, nothing is drawn.
    const int64_t xl = pt.x + (int64_t(pm.y) - pt.y) * (int64_t(pb.x) - pt.x) / height;
    const int64_t width = pm.x - xl;
    if (std::abs(width) < 65536 || std::abs(width) >= int64_t(1536) * 65536)
        return;
    const int64_t below = int64_t(pb.y) - pm.y;
    // The texture point on the long edge at that height, measured up from the bottom corner. With
    // a flat bottom, below is 0 and it is the bottom corner itself.
    const int32_t ul = int32_t(tb.x + (int64_t(tt.x) - tb.x) * below / height);
    const int32_t vl = int32_t(tb.y + (int64_t(tt.y) - tb.y) * below / height);
    // Change per pixel to the right, whichever side the corner is on: with width -10 and a texture
    // difference of -20, both signs cancel to 2.
    const int32_t du = fixdiv16(tm.x - ul, int32_t(width)), dv = fixdiv16(tm.y - vl, int32_t(width));
    const uint8_t* pixels = shapepixels(shape);
    // Rows in pixels: the shape's width unless its rows are padded.
    const int32_t rowpixels = shaperowbytes(shape) >> shift;
    const int32_t listcount = int32_t(std::abs(width) >> 16) + 1;
    int32_t* list = listfor(listcount);
    // The walk starts at half a texel, so entry 0 is 0 and the others are offsets from the row's
    // first texel, negative where the texture runs backwards.
    buildoffsetlist(list, 0x8000, 0x8000, du, dv, rowpixels, listcount);
    // With the extremes known, drawrow can tell from two comparisons whether a row could leave the
    // texture.
    const auto [lmin, lmax] = std::minmax_element(list, list + listcount);
    const int32_t listmin = *lmin, listmax = *lmax;
    const int64_t texels = int64_t(rowpixels) * sh;
    std::vector<int32_t> clamped;

    const bool midleft = width < 0;
    const int32_t longdx = fixdiv16(pb.x - pt.x, int32_t(height));
    // Zero height when the top is flat. fixdiv16 then returns the numerator, which goes unused:
    // the first half draws no rows and the second sets a new slope.
    int32_t shortdx = fixdiv16(pm.x - pt.x, pm.y - pt.y);
    int32_t xa = pt.x, xb = pt.x;   // long edge, short edge
    int32_t u = tt.x, v = tt.y;
    // The source walks the left edge.
    int32_t dudy, dvdy;
    // Rows are filled from the left, so the source follows whichever edge is on the left. That
    // edge bends at the middle corner if the corner is on the left; otherwise it is the straight
    // long edge.
    if (midleft) {
        dudy = fixdiv16(tm.x - tt.x, pm.y - pt.y);
        dvdy = fixdiv16(tm.y - tt.y, pm.y - pt.y);
    } else {
        dudy = fixdiv16(tb.x - tt.x, int32_t(height));
        dvdy = fixdiv16(tb.y - tt.y, int32_t(height));
    }

    auto drawrow = [&](int r) {
        int32_t xleft = (midleft ? xb : xa) >> 16, xright = (midleft ? xa : xb) >> 16;
        int64_t offset = int64_t(rowpixels) * (v >> 16) + (u >> 16);
        // Pixels cut off on the left are skipped by adding the offset the list holds for that
        // column. The index is limited to the list's last entry.
        if (xleft < w->minx) {
            const int32_t s = w->minx - xleft;
            offset += list[std::min(s, listcount - 1)];
            xleft = w->minx;
        }
        xright = std::min(xright, w->maxx);
        // Rounded edges could make a row wider than the list, so its length is the other limit.
        int32_t n = std::min(xright - xleft, listcount);
        if (n <= 0)
            return;
        uint8_t* dest = w->base + w->rows[r] + w->columns[xleft];
        // Rounding may carry the walk over the texture's edge at its borders:
        // those pixels repeat the edge instead of reading beyond the shape.
        if (offset + listmin < 0 || offset + listmax >= texels) {
            // The offsets go to a copy because later rows still need the list. The copy is counted
            // from the start of the picture, so pixels is passed without the row's own offset.
            clamped.assign(list, list + n);
            for (int32_t& e : clamped)
                e = int32_t(std::clamp<int64_t>(offset + e, 0, texels - 1));
            gatherrow(row, bpp, dest, pixels, clamped.data(), n);
            return;
        }
        gatherrow(row, bpp, dest, pixels + offset * (1 << shift), list, n);
    };

    // Rows run from the top corner's up to, not including, the bottom corner's, so a triangle
    // joined on below does not draw the shared row twice.
    int r = pt.y >> 16;
    for (int half = 0; half < 2; half++) {
        const int end = (half == 0 ? pm.y : pb.y) >> 16;
        for (; r < end && r < w->maxy; r++) {
            // Rows above the window are not drawn, but edges and source still step so that the
            // first visible row starts in the right place.
            if (r >= w->miny)
                drawrow(r);
            xa += longdx;
            xb += shortdx;
            u += dudy;
            v += dvdy;
        }
        if (half == 0) {
            // The short edge restarts exactly at the middle corner, dropping the rounding gathered
            // so far. The source restarts with it only when that edge is the left one.
            xb = pm.x;
            shortdx = fixdiv16(pb.x - pm.x, int32_t(below));
            if (midleft) {
                u = tm.x;
                v = tm.y;
                dudy = fixdiv16(tb.x - tm.x, int32_t(below));
                dvdy = fixdiv16(tb.y - tm.y, int32_t(below));
            }
        }
    }
}

// Draws the quad as the triangles 0-1-2 and 2-3-0, which share the diagonal from corner 0 to
// corner 2. The screen corners are matched to the picture's top left, top right, bottom right and
// bottom left. A conversion is made once for both triangles and freed here.
void quad(int row, const ShapeHeader* shape, const int32_t* screen)
{
    const WindowRecord* w = getcurrentwindowrec();
    if (!shape || !w || !screen)
        return;
    const ShapeHeader* src = shape;
    ShapeHeader* converted = nullptr;
    if (shape->code != w->type) {
        converted = convertshape(shape, w->type);
        if (!converted)
            return;
        src = converted;
    }
    const int32_t sw = shapewidth(src), sh = shapeheight(src);
    // The corners lie one texel in from the picture's edges: a 64-wide shape is mapped from column
    // 1 to 62.
    const int32_t source[8] = {1, 1, sw - 2, 1, sw - 2, sh - 2, 1, sh - 2};
    const int32_t s1[6] = {source[0], source[1], source[2], source[3], source[4], source[5]};
    const int32_t p1[6] = {screen[0], screen[1], screen[2], screen[3], screen[4], screen[5]};
    const int32_t s2[6] = {source[4], source[5], source[6], source[7], source[0], source[1]};
    const int32_t p2[6] = {screen[4], screen[5], screen[6], screen[7], screen[0], screen[1]};
    mapped(row, src, s1, p1);
    mapped(row, src, s2, p2);
    if (converted)
        freememadr(converted);
}

void quadindexed(int row, const ShapeHeader* shape, const int32_t* points, const int32_t* indexes)
{
    if (!points || !indexes)
        return;
    int32_t screen[8];
    // Each index picks an x, y pair: index 3 reads points[6] and points[7].
    for (int i = 0; i < 4; i++) {
        screen[2 * i] = points[2 * indexes[i]];
        screen[2 * i + 1] = points[2 * indexes[i] + 1];
    }
    quad(row, shape, screen);
}

}  // namespace

// ---- the offset list and the row context --------------------------------------------------

void buildoffsetlist(int32_t* list, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t stride, int32_t count)
{
    // Shifting and multiplying give the same offset; the shift is used when the stride is a power
    // of two.
    const bool pow2 = stride > 0 && (stride & (stride - 1)) == 0;
    const int shift = pow2 ? __builtin_ctz(uint32_t(stride)) : 0;
    // Rounded up to a pair, so the list needs room for one more entry than an odd count. With
    // stride 64, u and v starting at 0.5, du = 1.5 and dv = 1, the entries are 0, 66 and 131.
    for (int32_t k = 0; k < (count + 1) / 2 * 2; k++) {
        const int32_t rowpart = v >> 16;
        list[k] = (pow2 ? int32_t(uint32_t(rowpart) << shift) : rowpart * stride) + (u >> 16);
        u += du;
        v += dv;
    }
}

void setrowcontext(const uint8_t* const* table)
{
    blendtable = table;
}

const uint8_t* const* getrowcontexttable()
{
    return blendtable;
}

int32_t fixdiv16(int32_t a, int32_t b)
{
    // mapped relies on this for edges without height, whose slope is then never stepped.
    if (b == 0)
        return a;
    // a / b in 16.16, cut toward zero: 3 / 2 is 65536 + 32768 = 98304. A quotient too large for 32
    // bits is held at the limit instead of wrapping.
    const int64_t q = (int64_t(a) / b) * 65536 + ((int64_t(a) % b) * 65536) / b;
    return int32_t(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// Returns false, with nothing written, when the row kind does not serve this depth, lacks its
// colour table or is unknown. list holds pixel offsets from s, not bytes, and nothing here checks
// them against the shape.
bool gatherrow(int row, int bpp, uint8_t* d, const uint8_t* s, const int32_t* list, int32_t n, const uint16_t* clut)
{
    const int bytes = scalebytesof(bpp);
    switch (row) {
    case GATHER_OPAQUE:
        bytes == 1 ? opaquerow<uint8_t>(d, s, list, n) : bytes == 2 ? opaquerow<uint16_t>(d, s, list, n)
                                                                    : opaquerow<uint32_t>(d, s, list, n);
        return true;
    // Only 8-bit pixels have the eight-at-a-time form; deeper ones fall back to the ordinary
    // opaque row.
    case GATHER_OPAQUE4:
        bytes == 1 ? opaque8row<uint8_t, false>(d, s, list, n) : bytes == 2 ? opaquerow<uint16_t>(d, s, list, n)
                                                                            : opaquerow<uint32_t>(d, s, list, n);
        return true;
    case GATHER_OPAQUEWIDE:
        bytes == 1 ? opaque8row<uint8_t, true>(d, s, list, n) : bytes == 2 ? opaquerow<uint16_t>(d, s, list, n)
                                                                           : opaquerow<uint32_t>(d, s, list, n);
        return true;
    case GATHER_TRANS:
        bytes == 1 ? transrow<uint8_t>(d, s, list, n) : bytes == 2 ? transrow<uint16_t>(d, s, list, n)
                                                                   : transrow<uint32_t>(d, s, list, n);
        return true;
    default: break;
    }
    if (row >= GATHER_CLUT && row <= GATHER_CLUTSHADOW) {
        if ((bpp != 15 && bpp != 16) || !clut)
            return false;
        // The difference becomes clutrow's mode, so the three lookup row codes must stay
        // consecutive in the order plain, transparent, shadow.
        clutrow(d, s, list, n, clut, row - GATHER_CLUT, bpp);
        return true;
    }
    // The remaining rows use 8-bit rules that look pixels up in tables, so no other depth is
    // served.
    if (bpp != 8)
        return false;
    switch (row) {
    case GATHER_TRANSLATE: row8<rules8::Translate>(d, s, list, n); return true;
    case GATHER_TRANSLATETRANS: row8<rules8::TranslateTrans>(d, s, list, n); return true;
    case GATHER_SHADOW: row8<rules8::Shadow>(d, s, list, n); return true;
    case GATHER_TRANSLATESHADOW: row8<rules8::TranslateShadow>(d, s, list, n); return true;
    case GATHER_BLEND: row8<rules8::Blend>(d, s, list, n); return true;
    default: return false;
    }
}

// ---- scaled drawing --------------------------------------------------------------------

void scaleshape(const ShapeHeader* s, int x, int y, int dw, int dh) { scaled(PLAIN, s, x, y, dw, dh); }
void scaletransshape(const ShapeHeader* s, int x, int y, int dw, int dh) { scaled(TRANS, s, x, y, dw, dh); }
void scaleshadowshape(const ShapeHeader* s, int x, int y, int dw, int dh) { scaled(SHADOW, s, x, y, dw, dh); }
void scaleremappedshape(const ShapeHeader* s, int x, int y, int dw, int dh) { scaled(REMAP, s, x, y, dw, dh); }
void scaleshapehot(const ShapeHeader* s, int x, int y, int dw, int dh) { scaledhot(PLAIN, s, x, y, dw, dh); }
void scaletransshapehot(const ShapeHeader* s, int x, int y, int dw, int dh) { scaledhot(TRANS, s, x, y, dw, dh); }
void scaleshadowshapehot(const ShapeHeader* s, int x, int y, int dw, int dh) { scaledhot(SHADOW, s, x, y, dw, dh); }
void scaleremappedshapehot(const ShapeHeader* s, int x, int y, int dw, int dh) { scaledhot(REMAP, s, x, y, dw, dh); }
void scaleshapepos(const ShapeHeader* s, int dw, int dh) { scaledpos(PLAIN, s, dw, dh); }
void scaletransshapepos(const ShapeHeader* s, int dw, int dh) { scaledpos(TRANS, s, dw, dh); }
void scaleshadowshapepos(const ShapeHeader* s, int dw, int dh) { scaledpos(SHADOW, s, dw, dh); }
void scaleremappedshapepos(const ShapeHeader* s, int dw, int dh) { scaledpos(REMAP, s, dw, dh); }

// ---- mapped drawing -----------------------------------------------------------------------

void maptri(const ShapeHeader* s, const int32_t* src, const int32_t* scr) { mapped(GATHER_OPAQUE, s, src, scr); }
void maptritranslate(const ShapeHeader* s, const int32_t* src, const int32_t* scr) { mapped(GATHER_TRANSLATE, s, src, scr); }
void maptritrans(const ShapeHeader* s, const int32_t* src, const int32_t* scr) { mapped(GATHER_TRANS, s, src, scr); }
void maptritranslatetrans(const ShapeHeader* s, const int32_t* src, const int32_t* scr)
{
    mapped(GATHER_TRANSLATETRANS, s, src, scr);
}
void maptrishadow(const ShapeHeader* s, const int32_t* src, const int32_t* scr) { mapped(GATHER_SHADOW, s, src, scr); }

void mapquad(const ShapeHeader* s, const int32_t* screen) { quad(GATHER_OPAQUE, s, screen); }
void mapquadindexed(const ShapeHeader* s, const int32_t* p, const int32_t* i) { quadindexed(GATHER_OPAQUE, s, p, i); }
// Unlike scaleshadowshape, which turns to transparent drawing on deeper windows, this draws
// nothing unless the window is 8-bit.
void mapquadshadow(const ShapeHeader* s, const int32_t* screen) { quad(GATHER_SHADOW, s, screen); }
void mapquadshadowindexed(const ShapeHeader* s, const int32_t* p, const int32_t* i) { quadindexed(GATHER_SHADOW, s, p, i); }
void mapquadtrans(const ShapeHeader* s, const int32_t* screen) { quad(GATHER_TRANS, s, screen); }
void mapquadtranslatetrans(const ShapeHeader* s, const int32_t* screen) { quad(GATHER_TRANSLATETRANS, s, screen); }
void mapquadtransindexed(const ShapeHeader* s, const int32_t* p, const int32_t* i) { quadindexed(GATHER_TRANS, s, p, i); }
void mapquadtranslatetransindexed(const ShapeHeader* s, const int32_t* p, const int32_t* i)
{
    quadindexed(GATHER_TRANSLATETRANS, s, p, i);
}

// ---- depth ordering -----------------------------------------------------------------------

void radixsort(int count, uint32_t* items, uint32_t* temporary)
{
    // Sorts on the low 16 bits of each item, largest first; the upper 16 bits are carried along
    // unread. temporary needs room for count items and is overwritten.
    if (count <= 1 || !items || !temporary)
        return;
    auto pass = [count](const uint32_t* from, uint32_t* to, int shift) {
        int histogram[256] = {};
        for (int i = 0; i < count; i++)
            histogram[from[i] >> shift & 255]++;
        // Buckets laid out from 255 down to 0: the largest keys first.
        int at[256];
        int next = 0;
        for (int b = 255; b >= 0; b--) {
            at[b] = next;
            next += histogram[b];
        }
        // Items with equal bytes keep their order. The second pass depends on that, since it must
        // not undo the order of the low bytes.
        for (int i = 0; i < count; i++)
            to[at[from[i] >> shift & 255]++] = from[i];
    };
    // Low byte first, then high byte: 0x0102, 0x0201, 0x0103 become 0x0103, 0x0102, 0x0201 and
    // then 0x0201, 0x0103, 0x0102. Two passes also bring the result back into items.
    pass(items, temporary, 0);
    pass(temporary, items, 8);
}
