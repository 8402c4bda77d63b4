// Filled 2D polygons.
#include "lib/gfx/polyfill.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <vector>

#include "lib/gfx/lines.h"
#include "lib/core/memory.h"
#include "lib/gfx/pixconv.h"
#include "lib/gfx/pixels.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/spans.h"
#include "lib/core/fatal.h"
#include "lib/gfx/wins.h"

namespace {

// ---- the tables ------------------------------------------------------------------

constexpr int RECIPROCALS = 1024;
// The eight shifts of the fixed table need 8 x 3 + 4 x 255 = 1044 entries; linpoly stops the
// program's start when a larger FIXEDSHIFTS no longer fits.
constexpr int ROWSPACE = 2070;
// Shifts 0 to 7 cover row lengths of 1 to 128 bytes.
constexpr int FIXEDSHIFTS = 8;

bool initialised = false;
float reciprocal[RECIPROCALS];
int32_t rowspace[ROWSPACE];
int32_t fixedstart[10];   // index x 65536 of row 0 of each shift's table; 0 = not built
// Cached by rowoffsetsof for the last row length it had no fixed table for; multiplesrowbytes
// names that length, and -1 makes the first call build it.
std::vector<int32_t> multiples;
int32_t multiplesrowbytes = -1;

// Entries the fixed table of shift s takes: a zero, then 4 x 2^s + 2 rows.
constexpr int fixedentries(int s) { return 1 + 4 * (1 << s) + 2; }

// A 16.16 step per row: the float reciprocal where the table reaches, a
// division for taller edges, which a 1280 x 1024 display has.
double perrow(double delta, int32_t rows)
{
    // A row count of 0 would read the placeholder 1.0 in entry 0, so callers deal with flat edges
    // before coming here.
    return rows < RECIPROCALS ? delta * double(reciprocal[rows]) : delta / double(rows);
}

// Rounded to nearest (ties to even, as the FPU does); the low 32 bits kept.
int32_t roundfix(double d)
{
    // Going through 64 bits lets a value outside the 32-bit range wrap, where a direct conversion
    // to int32_t would be undefined.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(d))));
}
// Rounded down, as the same conversion does with the FPU set to truncate.
int32_t floorfix(double d)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::floor(d))));
}
// A single-precision product rounded toward zero.
float truncfloat(double d)
{
    float f = static_cast<float>(d);
    // The cast rounds to nearest and may have grown the magnitude; one float back towards zero
    // undoes that. 16777219 becomes 16777220 in the cast and is put back to 16777218.
    if (std::fabs(double(f)) > std::fabs(d))
        f = std::nextafter(f, 0.0f);
    return f;
}

// ---- spans of the plain fill --------------------------------------------------------

uint32_t fillcolour = 0;

// The solid spans take their colour from fillcolour, since FillSpan has no parameter for it;
// fillpoly must store it before the scan starts.
void solid8(uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        d[i] = static_cast<uint8_t>(fillcolour);
}
void solid16(uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix16(d + 2 * i, fillcolour);
}
void solid32(uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix32(d + 4 * i, fillcolour);
}
// Four pixels a step once the destination is aligned, on spans of 10 or more.
void shadow8(uint8_t* d, int32_t n)
{
    const uint8_t* t = translatetable();
    int32_t i = 0;
    // Aligning uses up at most 3 pixels, so with 10 or more at least one full step of four
    // follows. Shorter spans go straight to the byte loop.
    if (n >= 10) {
        for (; (reinterpret_cast<uintptr_t>(d + i) & 3) != 0; i++)
            d[i] = t[d[i]];
        for (; i + 4 <= n; i += 4) {
            const uint32_t p = loadpix32(d + i);
            storepix32(d + i, uint32_t(t[p & 255]) | uint32_t(t[p >> 8 & 255]) << 8 |
                                  uint32_t(t[p >> 16 & 255]) << 16 | uint32_t(t[p >> 24]) << 24);
        }
    }
    // Finishes the 0 to 3 pixels left after the steps of four, or does the whole of a short span.
    for (; i < n; i++)
        d[i] = t[d[i]];
}
// Halves every channel at once: the shift moves each channel's lowest bit into the top of its
// neighbour, and Mask clears those places. In 565, white 0xFFFF becomes 0x7FFF and then 0x7BEF.
template <uint32_t Mask>
void shadow16(uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix16(d + 2 * i, loadpix16(d + 2 * i) >> 1 & Mask);
}
// The same halving on four bytes, the top one included: 0xFF804020 shifts to 0x7FC02010 and is
// masked to 0x7F402010.
void shadow32(uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        storepix32(d + 4 * i, loadpix32(d + 4 * i) >> 1 & 0x7F7F7F7Fu);
}

using FillSpan = void (*)(uint8_t* d, int32_t n);

// Depths without a span routine give null; fillpoly then still walks the polygon and returns the
// scan's result, but draws nothing.
FillSpan fillspanof(int bpp, int mode)
{
    switch (bpp) {
    case 8: return mode ? shadow8 : solid8;
    case 15: return mode ? shadow16<0x3DEF> : solid16;
    case 16: return mode ? shadow16<0x7BEF> : solid16;
    case 32: return mode ? shadow32 : solid32;
    default: return nullptr;
    }
}

// ---- preparing a polygon ----------------------------------------------------------------

struct Box {
    // All four bounds are inclusive, unlike the maxx and maxy of a window, which lie one past the
    // last pixel.
    int32_t minx, miny, maxx, maxy;
    // Index of the first point with the smallest y, where both chains of the scan begin.
    int top;
};

// Reads p[0] unconditionally, so n must be at least 1.
Box boxof(int n, const PolyPoint* p)
{
    Box b = {p[0].x, p[0].y, p[0].x, p[0].y, 0};
    for (int i = 1; i < n; i++) {
        b.minx = std::min(b.minx, p[i].x);
        b.maxx = std::max(b.maxx, p[i].x);
        if (p[i].y < b.miny) {
            b.miny = p[i].y;
            b.top = i;
        }
        b.maxy = std::max(b.maxy, p[i].y);
    }
    return b;
}

// Needed again after clipping, because the clipped list may number its points differently.
int topof(int n, const PolyPoint* p)
{
    return boxof(n, p).top;
}

// Cross product at the first corner that isn't straight; its sign stands for the whole polygon,
// which holds for convex ones. (0,0), (4,0), (4,4) gives 0 x 0 - 4 x -4 = 16. Zero means no listed
// triple bends. The 64-bit products keep large coordinates from overflowing.
int64_t orientationof(int n, const PolyPoint* p)
{
    for (int i = 0; i + 2 < n; i++) {
        const PolyPoint &p0 = p[i], &p1 = p[i + 1], &p2 = p[i + 2];
        const int64_t o = (int64_t(p2.x) - p1.x) * (int64_t(p0.y) - p1.y) -
                          (int64_t(p2.y) - p1.y) * (int64_t(p0.x) - p1.x);
        if (o)
            return o;
    }
    return 0;
}

bool outside(const Box& b, const WindowRecord* w)
{
    return b.miny >= w->maxy || b.maxy < w->miny || b.minx >= w->maxx || b.maxx < w->minx;
}

// Cuts the polygon where its box crosses the clip rectangle. Returns the point
// count left (below 3: nothing to draw) or -1 when the polygon is too big to clip.
int clipto(const Box& b, const WindowRecord* w, int n, const PolyPoint** points, const PolyPoint** tex)
{
    // Tested against the box of the uncut polygon, so a side may be clipped although an earlier
    // cut already removed everything beyond it.
    const bool cuts[4] = {b.minx < w->minx, b.maxx > w->maxx, b.miny < w->miny, b.maxy > w->maxy};
    if (!(cuts[0] || cuts[1] || cuts[2] || cuts[3]))
        return n;
    if (n > CLIPPOLY_MAXPOINTS)
        return -1;
    int (*const clippers[4])(int, PolyPoint**, PolyPoint**) = {cliptexpolyleft, cliptexpolyright,
                                                                cliptexpolytop, cliptexpolybottom};
    // The clippers redirect these pointers to their output, so after the loop points and tex refer
    // to the clipped lists, with vertex i of one still belonging to vertex i of the other.
    PolyPoint* p = const_cast<PolyPoint*>(*points);
    PolyPoint* t = tex ? const_cast<PolyPoint*>(*tex) : nullptr;
    for (int side = 0; side < 4 && n >= 3; side++)
        if (cuts[side])
            n = clippers[side](n, &p, tex ? &t : nullptr);
    *points = p;
    if (tex)
        *tex = t;
    return n;
}

// ---- the scan ----------------------------------------------------------------------------

struct Edge {
    // Position on the current row and step per row, both 16.16.
    int32_t x, dx;
    // Rows left before the edge ends; 0 makes scanpoly start the next edge.
    int32_t rows;
    // Texture position on the current row and its step, 16.16 values held as floats.
    float u, v, du, dv;
    int at;   // the vertex the edge runs to
};

// One side of the polygon, walked vertex by vertex from the top. The two chains go round in
// opposite directions and meet at the bottom.
struct Chain {
    int step;     // -1 backward, +1 forward
    int vertex;   // where the current edge ends
    Edge e;
};

// What a fill does per span: (row, left pixel, pixel count, the chains for the
// mapped fill).
struct Scan {
    int n;
    const PolyPoint* points;
    const PolyPoint* tex;   // null for the plain fill
    bool truncate;          // the mapped fill builds its edges rounding down
};

// Starts the edge from vertex `from` to the next one of the chain. false: the
// edge climbs, the polygon is malformed.
bool startedge(const Scan& s, Chain& c, int row)
{
    const int from = c.vertex;
    // Adding n keeps the backward step from going negative: from vertex 0 of 4, (0 - 1 + 4) % 4 =
    // 3.
    const int to = (from + c.step + s.n) % s.n;
    const PolyPoint &p = s.points[from], &q = s.points[to];
    c.vertex = to;
    if (q.y < row)
        return false;
    Edge& e = c.e;
    // The previous edge ended on this row, so p.y equals row and the check above keeps the count
    // from being negative.
    e.rows = q.y - p.y;
    // Each edge restarts from its exact vertex, so rounding errors in dx don't carry over to the
    // next one. x must fit in 16 signed bits.
    e.x = p.x * 65536;
    const double ddx = double((int64_t(q.x) - p.x) * 65536);
    e.dx = e.rows == 0 ? 0 : s.truncate ? floorfix(perrow(ddx, e.rows)) : roundfix(perrow(ddx, e.rows));
    if (s.tex) {
        const PolyPoint &a = s.tex[from], &b = s.tex[to];
        e.u = float(a.x);
        e.v = float(a.y);
        e.du = e.rows ? truncfloat(perrow(double(b.x) - a.x, e.rows)) : 0.0f;
        e.dv = e.rows ? truncfloat(perrow(double(b.y) - a.y, e.rows)) : 0.0f;
    }
    return true;
}

// Walks both chains down together and calls span for each row where they are apart. Returns 1 once
// all n edges are used, or -1 at a climbing edge, with the rows above it already drawn. The end
// row of each edge belongs to the next edge, so the polygon's lowest row is left out, as is the
// pixel at the right end of a span.
template <class SpanFn>
int scanpoly(const Scan& s, int top, bool backwardright, SpanFn&& span)
{
    Chain back = {-1, top, {}}, fwd = {+1, top, {}};
    int used = 0;
    int row = s.points[top].y;
    for (;;) {
        for (Chain* c : {&back, &fwd}) {
            // Passes over flat edges as well as finished ones. On a square the chains start two
            // upright and two flat edges; the fourth start is the bottom one, after which used
            // equals n and the scan ends.
            while (c->e.rows == 0) {
                if (used == s.n)
                    return 1;
                used++;
                if (!startedge(s, *c, row))
                    return -1;
            }
        }
        // Both edges last at least k rows, so the inner loop needs no check for an edge ending.
        const int k = std::min(back.e.rows, fwd.e.rows);
        Chain& right = backwardright ? back : fwd;
        Chain& left = backwardright ? fwd : back;
        for (int i = 0; i < k; i++, row++) {
            // Taken from whole pixels: edges at 3.9 and 7.2 give 7 - 3 = 4, pixels 3 to 6. A
            // negative width draws the mirrored span, so a pair named the wrong way round still
            // fills from the smaller x.
            const int32_t w = (right.e.x >> 16) - (left.e.x >> 16);
            if (w > 0)
                span(row, left.e.x >> 16, w, left.e, right.e);
            else if (w < 0)
                span(row, right.e.x >> 16, -w, right.e, left.e);
            for (Edge* e : {&left.e, &right.e}) {
                e->x += e->dx;
                e->u += e->du;
                e->v += e->dv;
            }
        }
        back.e.rows -= k;
        fwd.e.rows -= k;
    }
}

// x and y index the window's tables directly, so the span must have passed clampspan first.
inline uint8_t* pixelat(const WindowRecord* w, int x, int y)
{
    return w->base + w->rows[y] + w->columns[x];
}

// Keeps a span inside the clip rectangle; false when nothing is left.
inline bool clampspan(const WindowRecord* w, int row, int32_t& x, int32_t& count, int32_t* skipped = nullptr)
{
    if (row < w->miny || row >= w->maxy)
        return false;
    // With minx 10, a span of 8 pixels at x 4 ends at 12: 6 are skipped, x becomes 10 and count 2.
    // The mapped fill advances its texture position by the skipped pixels.
    int32_t end = x + count;
    int32_t s = 0;
    if (x < w->minx) {
        s = w->minx - x;
        x = w->minx;
    }
    if (end > w->maxx)
        end = w->maxx;
    count = end - x;
    if (skipped)
        *skipped = s;
    return count > 0;
}

// ---- mapped fill helpers -----------------------------------------------------------

// The row offsets of a shape: a fixed table when the row length is a small
// power of two that covers the height, else the multiples of the row length.
const int32_t* rowoffsetsof(int32_t rowbytes, int32_t height, int32_t* bias)
{
    // A row length of 64 bytes finds shift 6 and serves heights up to 256; a taller shape of that
    // length uses the multiples. bias must go along with the returned table, as it locates row 0
    // in it.
    for (int s = 0; s < FIXEDSHIFTS; s++) {
        if (rowbytes == (1 << s) && 4 * (1 << s) >= height && fixedstart[s]) {
            *bias = fixedstart[s];
            return rowspace;
        }
    }
    if (rowbytes != multiplesrowbytes || int32_t(multiples.size()) < height + 2) {
        // Every entry is rewritten, since the row length may have changed. Resizing can move the
        // storage, so a pointer from an earlier call must not be kept.
        multiples.resize(size_t(height) + 2);
        for (size_t k = 0; k < multiples.size(); k++)
            multiples[k] = int32_t(k) * rowbytes;
        multiplesrowbytes = rowbytes;
    }
    *bias = 0;
    return multiples.data();
}

// Clamps both ends of a span's walk into 0 .. limit - 1 and gives back the
// step that joins them, so no texel outside the texture is read.
void clampwalk(int32_t& start, int32_t& step, int32_t count, int32_t limit)
{
    // The last texel position is worked out in 64 bits, as a long span with a steep step can pass
    // the 32-bit range. count must be at least 1.
    int64_t a = start, b = start + int64_t(step) * (count - 1);
    const int64_t hi = int64_t(limit) - 1;
    if (a >= 0 && a <= hi && b >= 0 && b <= hi)
        return;
    a = std::clamp<int64_t>(a, 0, hi);
    b = std::clamp<int64_t>(b, 0, hi);
    start = int32_t(a);
    // Division rounds towards zero, so the walk can't pass b. With limit 262144, start 262000,
    // step 100 and 11 pixels, the end 263000 is cut to 262143 and the step becomes 143 / 10 = 14.
    step = count > 1 ? int32_t((b - a) / (count - 1)) : 0;
}

}  // namespace

// Builds the row tables and the reciprocals. The fill functions call it on first use; calling it
// again writes the same row tables.
void linpoly()
{
    int used = 0;
    for (int s = 0; s < FIXEDSHIFTS; s++) {
        if (fixedstart[s])
            continue;
        used += fixedentries(s);
    }
    if (used > ROWSPACE)
        libfatal("win\\linpoly", __LINE__,
                 "linpoly - LIBRARY ERROR, ROWTABLESPACE NEEDS TO BE LARGER (NEED %d MORE).\n", used - ROWSPACE);
    int at = 0;
    for (int s = 0; s < FIXEDSHIFTS; s++) {
        // This extra entry puts row 0 of shift 0 at index 1, so its start is 65536 and not the 0
        // that means not built.
        rowspace[at++] = 0;
        fixedstart[s] = at * 65536;
        for (int j = 0; j < 4 * (1 << s) + 2; j++)
            rowspace[at++] = j << s;
    }
    if (!initialised) {
        reciprocal[0] = 1.0f;
        for (int i = 1; i < RECIPROCALS; i++)
            reciprocal[i] = 1.0f / float(i);
    }
    initialised = true;
}

// Returns -1 for bad arguments, too many points to clip or a malformed polygon, 0 when there is
// nothing to draw and 1 after a complete scan. The scan has just two chains, so the outline must
// not turn back upwards on either side.
int fillpoly(uint32_t colour, int n, const PolyPoint* points, int orientation, int mode)
{
    if (!initialised)
        linpoly();
    const WindowRecord* w = getcurrentwindowrec();
    if (!points || n < 0 || mode < 0 || mode > 1)
        return -1;
    if (!w || n < 3)
        return 0;
    fillcolour = colour;
    const FillSpan fill = fillspanof(w->bpp, mode);
    Box b = boxof(n, points);
    if (outside(b, w))
        return 0;
    // A nonzero orientation from the caller saves the computation; just its sign matters.
    const int64_t o = orientation ? orientation : orientationof(n, points);
    n = clipto(b, w, n, &points, nullptr);
    if (n < 3)
        return n < 0 ? -1 : 0;
    const Scan s = {n, points, nullptr, false};
    return scanpoly(s, topof(n, points), o >= 0, [&](int row, int32_t x, int32_t count, const Edge&, const Edge&) {
        if (fill && clampspan(w, row, x, count))
            fill(pixelat(w, x, row), count);
    });
}

// Gathers the scattered points into one array, because fillpoly indexes them contiguously. The
// count is checked first, as the copy has a fixed size.
int fillpolyptrs(uint32_t colour, int n, const PolyPoint* const* points, int orientation, int mode)
{
    if (!points || n < 0 || n > POLYPTRS_MAXPOINTS)
        return -1;
    PolyPoint copy[POLYPTRS_MAXPOINTS];
    for (int i = 0; i < n; i++) {
        if (!points[i])
            return -1;
        copy[i] = *points[i];
    }
    return fillpoly(colour, n, copy, orientation, mode);
}

int solidpoly(uint32_t colour, int n, const PolyPoint* points)
{
    return fillpoly(colour, n, points, 0, FILLMODE_SOLID);
}

namespace {
// Reads n pairs of int, x before y; passing fewer is undefined. The caller starts and ends the
// va_list.
int fillpolyva(uint32_t colour, int n, int mode, va_list args)
{
    if (n < 0 || n > POLYPTRS_MAXPOINTS)
        return -1;
    PolyPoint pts[POLYPTRS_MAXPOINTS];
    for (int i = 0; i < n; i++) {
        pts[i].x = va_arg(args, int);
        pts[i].y = va_arg(args, int);
    }
    return fillpoly(colour, n, pts, 0, mode);
}
}  // namespace

int solidpolyv(uint32_t colour, int n, ...)
{
    va_list args;
    va_start(args, n);
    const int r = fillpolyva(colour, n, FILLMODE_SOLID, args);
    va_end(args);
    return r;
}

// The colour 0 is a filler: shadow spans compute their result from the pixels already there.
int shadepoly(int n, const PolyPoint* points)
{
    return fillpoly(0, n, points, 0, FILLMODE_SHADOW);
}

int shadepolyv(int n, ...)
{
    va_list args;
    va_start(args, n);
    const int r = fillpolyva(0, n, FILLMODE_SHADOW, args);
    va_end(args);
    return r;
}

int shadepolyc(uint32_t, int n, const PolyPoint* points)
{
    return shadepoly(n, points);
}

int shadepolycv(uint32_t, int n, ...)
{
    va_list args;
    va_start(args, n);
    const int r = fillpolyva(0, n, FILLMODE_SHADOW, args);
    va_end(args);
    return r;
}

// Tests the point against the line through each edge and gives 0 as soon as it lies on the outer
// side; points on an edge count as inside. The vertices must run like (0,0), (4,0), (4,4), (0,4):
// there (2,2) gives -8 at the first edge, while the reverse order would give 8 and reject it.
int pointinconvexpoly(int x, const PolyPoint* points, int y, int n)
{
    for (int i = 0; i < n; i++) {
        const PolyPoint& p = points[i];
        const PolyPoint& q = points[(i + 1) % n];
        if ((int64_t(y) - q.y) * (int64_t(p.x) - q.x) - (int64_t(x) - q.x) * (int64_t(p.y) - q.y) > 0)
            return 0;
    }
    return 1;
}

void fillwindow(uint32_t colour)
{
    const WindowRecord* w = getcurrentwindowrec();
    if (w)
        fillrect(w->minx, w->miny, w->maxx - w->minx, w->maxy - w->miny, colour);
}

int mapshapepoly(const ShapeHeader* shape, int n, const PolyPoint* screen, const PolyPoint* source,
                 int orientation, int mode)
{
    if (!initialised)
        linpoly();
    const WindowRecord* w = getcurrentwindowrec();
    if (!shape || !screen || !source || n < 0 || mode < 0 || mode >= MAPSPAN_MODES)
        return -1;
    // The span routines write bytes or 16-bit pixels: other depths get nothing.
    if (!w || n < 3 || (w->bpp != 8 && w->bpp != 15 && w->bpp != 16))
        return 0;
    // The routines for 8-bit windows come first, followed by the same modes for 16-bit pixels.
    const SpanRoutine routine = getmapspan(mode + (w->bpp == 8 ? 0 : MAPSPAN_MODES));
    Box b = boxof(n, screen);
    if (outside(b, w))
        return 0;
    const int64_t o = orientation ? orientation : orientationof(n, screen);
    n = clipto(b, w, n, &screen, &source);
    if (n < 3)
        return n < 0 ? -1 : 0;
    // Clipping may have changed both the top vertex and the height, and the code below relies on
    // both.
    b = boxof(n, screen);

    const ShapeHeader* tex = shape;
    ShapeHeader* converted = nullptr;
    // The span routines copy texels in the window's own format, so a shape of another type is
    // converted first. From here to freememadr no path may return early, or the converted shape
    // leaks.
    if (shape->code != w->type) {
        converted = convertshape(shape, w->type);
        if (!converted)
            return 0;
        tex = converted;
    }
    const int32_t width = shapewidth(tex), height = shapeheight(tex);
    int result = 0;
    if (width > 0 && height > 0) {
        SpanState st = {};
        st.base = shapepixels(tex);
        st.rowoffsets = rowoffsetsof(shaperowbytes(tex), height, &st.bias);
        st.width = width;
        st.height = height;
        const int32_t ulimit = width * 65536, vlimit = height * 65536;
        auto span = [&](int row, int32_t x, int32_t count, const Edge& from, const Edge& to) {
            int32_t u = roundfix(from.u), v = roundfix(from.v);
            // The steps come from the full span before clampspan shortens it, so the texture keeps
            // its place when the window cuts the left end.
            const double r = count < RECIPROCALS ? double(reciprocal[count]) : 1.0 / count;
            int32_t du = roundfix((double(to.u) - from.u) * r), dv = roundfix((double(to.v) - from.v) * r);
            int32_t skipped = 0;
            if (!clampspan(w, row, x, count, &skipped))
                return;
            u += int32_t(int64_t(du) * skipped);
            v += int32_t(int64_t(dv) * skipped);
            // Rounded steps and edges can land slightly outside the texture, so the visible part
            // is clamped last, with the final count.
            clampwalk(u, du, count, ulimit);
            clampwalk(v, dv, count, vlimit);
            st.du = du;
            st.dv = dv;
            setspanstate(st);
            routine(u, v, pixelat(w, x, row), count);
        };
        // Here every edge is flat and scanpoly would finish without a span, so the row is drawn
        // directly.
        if (b.miny == b.maxy) {
            // One row: a span between the extreme points.
            int l = 0, r = 0;
            for (int i = 1; i < n; i++) {
                if (screen[i].x < screen[l].x)
                    l = i;
                if (screen[i].x > screen[r].x)
                    r = i;
            }
            const Edge el = {0, 0, 1, float(source[l].x), float(source[l].y), 0, 0, l};
            const Edge er = {0, 0, 1, float(source[r].x), float(source[r].y), 0, 0, r};
            if (screen[r].x > screen[l].x)
                span(b.miny, screen[l].x, screen[r].x - screen[l].x, el, er);
            result = 1;
        } else {
            const Scan s = {n, screen, source, true};
            result = scanpoly(s, b.top, o >= 0, span);
        }
    }
    // Must wait until the scan is over, as st.base points into this shape.
    if (converted)
        freememadr(converted);
    return result;
}

// Maps the whole shape onto four screen points, given in the order top left, top right, bottom
// right, bottom left of the shape. The far corners are the last 16.16 positions inside it: a width
// of 64 gives 4194303, which is still texel 63.
int mapshapepoly4(const ShapeHeader* shape, const PolyPoint* screen, int orientation, int mode)
{
    // Checked here because the size is read before mapshapepoly makes its own check.
    if (!shape)
        return -1;
    const int32_t w = shapewidth(shape), h = shapeheight(shape);
    const PolyPoint source[4] = {{0, 0}, {w * 65536 - 1, 0}, {w * 65536 - 1, h * 65536 - 1}, {0, h * 65536 - 1}};
    return mapshapepoly(shape, 4, screen, source, orientation, mode);
}

int mapshapepolyptrs(const ShapeHeader* shape, int n, const PolyPoint* const* screen,
                     const PolyPoint* const* source, int orientation, int mode)
{
    if (!screen || !source || n < 0 || n > POLYPTRS_MAXPOINTS)
        return -1;
    PolyPoint s[POLYPTRS_MAXPOINTS], t[POLYPTRS_MAXPOINTS];
    for (int i = 0; i < n; i++) {
        if (!screen[i] || !source[i])
            return -1;
        s[i] = *screen[i];
        t[i] = *source[i];
    }
    return mapshapepoly(shape, n, s, t, orientation, mode);
}
