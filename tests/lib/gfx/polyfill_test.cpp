/*
 * Draws polygons into small memory windows and reads every relevant pixel back through the
 * window's row and column offsets. Plain fills are compared with a separate calculation of edge
 * positions, shaded ones with halved values, and mapped ones with the texels they should show.
 * Drawing goes to the current window within its clip, so a test makes a window first, then sets a
 * clip if it needs one. The return values are checked as well: 1, 0 for polygons that are turned
 * away, and -1 for bad input.
 */
#include "lib/gfx/polyfill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/rowspace.h"
#include "lib/gfx/wins.h"

namespace {

uint32_t mask(int bpp)
{
    // A 15-bit pixel is stored in 16 bits, so its mask is 0xFFFF. Depth 32 is handled apart
    // because shifting a 32-bit value by 32 is undefined.
    return bpp == 32 ? 0xFFFFFFFFu : (1u << (bpp == 15 ? 16 : bpp)) - 1;
}

uint32_t getpix(const WindowRecord* w, int x, int y)
{
    // Adds the row's and the column's offset to the base. Neither coordinate is checked, and the
    // clip plays no part, so x and y must lie inside the window.
    const uint8_t* p = w->base + w->rows[y] + w->columns[x];
    switch (w->bpp) {
    case 8: return *p;
    case 15:
    case 16: return readle16(p);
    default: return readle32(p);
    }
}

void putpix(const WindowRecord* w, int x, int y, uint32_t v)
{
    // Writes straight to memory, so backgrounds can be laid down without the drawing code under
    // test.
    uint8_t* p = w->base + w->rows[y] + w->columns[x];
    switch (w->bpp) {
    case 8: *p = uint8_t(v); break;
    case 15:
    case 16: writele16(p, v); break;
    default: writele32(p, v);
    }
}

std::vector<uint32_t> snapshot(const WindowRecord* w)
{
    // Covers the whole window and not just the clip, so a stray write outside the clip shows up
    // too.
    std::vector<uint32_t> v;
    for (int y = 0; y < w->height; y++)
        for (int x = 0; x < w->width; x++)
            v.push_back(getpix(w, x, y));
    return v;
}

// The pixels a convex polygon covers, from the edge rules: each edge starts at
// its upper point's x in 16.16 and steps by its slope rounded to a 16.16 value
// per row; a row covers from the left x up to, not including, the right x.
std::vector<std::vector<bool>> coverage(const std::vector<PolyPoint>& p, int width, int height)
{
    std::vector<std::vector<bool>> in(size_t(height), std::vector<bool>(size_t(width), false));
    const int n = int(p.size());
    for (int y = 0; y < height; y++) {
        std::vector<int64_t> xs;
        for (int i = 0; i < n; i++) {
            // Pairs each point with the one before it; for i = 0 that is the last point, which
            // closes the polygon.
            PolyPoint a = p[(i + n - 1) % n], b = p[i];
            if (a.y > b.y)
                std::swap(a, b);
            // A row belongs to an edge from its upper end up to, not including, its lower end. A
            // corner shared by two edges on one side is therefore counted once, and a level edge
            // never counts.
            if (y < a.y || y >= b.y)
                continue;
            const int64_t num = (int64_t(b.x) - a.x) * 65536;
            // For the edge (3,1) to (27,6), 24 * 65536 / 5 rounds to 314573. One row down, x is
            // 196608 + 314573 = 511181, which lies in column 7.
            const int64_t rows = b.y - a.y;
            // Round half away from zero is close enough off the exact halves these cases avoid.
            const int64_t dx = num >= 0 ? (2 * num + rows) / (2 * rows) : -((-2 * num + rows) / (2 * rows));
            xs.push_back(int64_t(a.x) * 65536 + (y - a.y) * dx);
        }
        // A row that a convex polygon crosses meets two edges; other rows are left empty.
        if (xs.size() != 2)
            continue;
        // Sorting the two crossings makes the winding irrelevant. The points must lie within the
        // given size, as the marks below are set unchecked.
        const int64_t l = std::min(xs[0], xs[1]) >> 16, r = std::max(xs[0], xs[1]) >> 16;
        for (int64_t x = l; x < r; x++)
            in[size_t(y)][size_t(x)] = true;
    }
    return in;
}

class PolyFill : public RowSpaceTest {
protected:
    std::vector<WindowRecord*> made;
    // Makes a filled window and selects it, so a second call redirects drawing while the first
    // window lives on until TearDown. It checks with EXPECT because ASSERT can't be used in a
    // function that returns a value.
    WindowRecord* window(int width, int height, int bpp, uint32_t background)
    {
        WindowRecord* w = createwindow(width, height, bpp, 0);
        EXPECT_NE(w, nullptr);
        made.push_back(w);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                putpix(w, x, y, background & mask(bpp));
        EXPECT_EQ(setcurrentwindow(w), 1);
        return w;
    }
    void TearDown() override
    {
        // Runs before the windows are freed, so that none is still selected when it goes.
        nullwindow();
        for (WindowRecord* w : made)
            freewindow(w);
        RowSpaceTest::TearDown();
    }
};

TEST_F(PolyFill, RectangleCoversItsExclusiveExtentAtEveryDepth)
{
    for (int bpp : {8, 15, 16, 32}) {
        WindowRecord* w = window(16, 16, bpp, 0x11111111);
        const PolyPoint r[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        // The mask trims the colour to the depth: 0x12 at 8 bits, 0xEF12 at 15 and 16.
        ASSERT_EQ(solidpoly(0xABCDEF12 & mask(bpp), 4, r), 1) << bpp;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                ASSERT_EQ(getpix(w, x, y), ((x < 10 && y < 10) ? 0xABCDEF12 : 0x11111111) & mask(bpp))
                    << bpp << " at " << x << "," << y;
    }
}

TEST_F(PolyFill, ShadowHalvesPerDepth)
{
    uint8_t table[256];
    for (int i = 0; i < 256; i++)
        table[i] = uint8_t(i / 3);
    settranslatetable(table);
    // At 8 bits the result comes from the translation table, 200 / 3 = 66. The other depths halve
    // each channel without letting a bit cross into the next one: 0xFFFF becomes 0x7BEF, not
    // 0x7FFF. At 32 bits the top byte is halved as well.
    struct Case {
        int bpp;
        uint32_t before, after;
    } cases[] = {
        {8, 200, 66},
        {15, 0x7FFF, 0x3DEF},
        {16, 0xFFFF, 0x7BEF},
        {32, 0xFFFFFFFF, 0x7F7F7F7F},
    };
    for (const Case& c : cases) {
        // 13 wide, so the 8-bit routine takes its four-at-a-time path.
        WindowRecord* w = window(20, 4, c.bpp, c.before);
        ASSERT_EQ(shadepoly(4, std::vector<PolyPoint>{{1, 1}, {14, 1}, {14, 3}, {1, 3}}.data()), 1);
        for (int x = 0; x < 20; x++) {
            EXPECT_EQ(getpix(w, x, 0), c.before);
            EXPECT_EQ(getpix(w, x, 2), (x >= 1 && x < 14) ? c.after : c.before) << c.bpp << " x " << x;
        }
    }
    // Puts the identity table back, since the fixture's TearDown doesn't.
    for (int i = 0; i < 256; i++)
        table[i] = uint8_t(i);
    settranslatetable(table);
}

TEST_F(PolyFill, ConvexPolygonsMatchTheEdgeRules)
{
    const std::vector<std::vector<PolyPoint>> polys = {
        {{3, 1}, {27, 6}, {15, 29}},
        {{15, 29}, {27, 6}, {3, 1}},                 // the other winding
        {{2, 2}, {20, 4}, {28, 18}, {12, 30}, {1, 15}},
        {{10, 0}, {11, 31}, {9, 31}},                // tall and thin
        {{0, 5}, {31, 5}, {31, 6}, {0, 6}},          // one row
    };
    for (const auto& p : polys) {
        WindowRecord* w = window(32, 32, 8, 0);
        ASSERT_EQ(solidpoly(7, int(p.size()), p.data()), 1);
        // The reference is built from the same points as the drawing call, so both windings of the
        // first triangle must give the same picture.
        const auto ref = coverage(p, 32, 32);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                ASSERT_EQ(getpix(w, x, y), ref[size_t(y)][size_t(x)] ? 7u : 0u) << x << "," << y;
    }
}

TEST_F(PolyFill, NothingDrawnCases)
{
    WindowRecord* w = window(20, 20, 16, 0x1234);
    setclip(5, 5, 15, 15);
    const auto before = snapshot(w);
    // A result of 1 doesn't mean that pixels changed: the flat triangle is accepted and covers
    // nothing, while those outside the clip return 0.
    struct Case {
        std::vector<PolyPoint> p;
        int result;
    } cases[] = {
        {{{2, 7}, {9, 7}, {15, 7}}, 1},            // one row: a flat triangle covers no row
        {{{-10, 6}, {4, 6}, {0, 12}}, 0},          // wholly left of the clip
        {{{6, 15}, {12, 15}, {9, 19}}, 0},         // starts on the exclusive bottom
        {{{15, 6}, {19, 6}, {17, 12}}, 0},         // starts on the exclusive right
        {{{6, 6}, {12, 6}}, 0},                    // two points
    };
    for (const Case& c : cases) {
        EXPECT_EQ(solidpoly(0xFFFF, int(c.p.size()), c.p.data()), c.result);
        EXPECT_EQ(snapshot(w), before);
    }
}

TEST_F(PolyFill, ClippedToTheRectangle)
{
    WindowRecord* w = window(20, 20, 8, 0);
    setclip(5, 4, 15, 16);
    const PolyPoint big[4] = {{-100, -50}, {300, -50}, {300, 400}, {-100, 400}};
    ASSERT_EQ(solidpoly(9, 4, big), 1);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++)
            ASSERT_EQ(getpix(w, x, y), (x >= 5 && x < 15 && y >= 4 && y < 16) ? 9u : 0u) << x << "," << y;
    // A triangle cut on the left: nothing left of minx, its inside still drawn.
    w = window(20, 20, 8, 0);
    setclip(5, 0, 20, 20);
    const PolyPoint tri[3] = {{0, 2}, {18, 2}, {18, 18}};
    ASSERT_EQ(solidpoly(3, 3, tri), 1);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 5; x++)
            ASSERT_EQ(getpix(w, x, y), 0u);
    // The slanted edge moves 18 / 16 = 1.125 columns per row, so row 10 starts at column 9 and
    // column 17 is inside. Rows 2 to 6 start left of the clip and must begin at column 5.
    EXPECT_EQ(getpix(w, 17, 10), 3u);
    EXPECT_EQ(getpix(w, 5, 2), 3u);
}

TEST_F(PolyFill, MalformedInput)
{
    window(40, 40, 8, 0);
    // The forward chain climbs back up: an edge above the scan.
    const PolyPoint bow[5] = {{0, 0}, {10, 10}, {20, 0}, {20, 20}, {0, 20}};
    EXPECT_EQ(solidpoly(1, 5, bow), -1);
    EXPECT_EQ(solidpoly(1, 3, nullptr), -1);
    // The first three points of bow form an ordinary triangle, so the refusal comes from the
    // arguments and not from the shape.
    EXPECT_EQ(fillpoly(1, 3, bow, 0, 2), -1);
    std::vector<PolyPoint> pts(65, PolyPoint{1, 1});
    std::vector<const PolyPoint*> ptrs;
    for (auto& p : pts)
        ptrs.push_back(&p);
    EXPECT_EQ(fillpolyptrs(1, 65, ptrs.data(), 0, 0), -1);
    // Picks corners that aren't neighbours in the array, which the pointer form allows. The call
    // after it passes the same triangle as plain coordinates.
    const PolyPoint* tri[3] = {&bow[0], &bow[3], &bow[4]};
    EXPECT_EQ(fillpolyptrs(1, 3, tri, 0, 0), 1);
    EXPECT_EQ(solidpolyv(1, 3, 0, 0, 20, 20, 0, 20), 1);
}

TEST_F(PolyFill, TallWindowEdgesBeyondTheTable)
{
    // 1,100 rows: edges taller than the 1,024-entry reciprocal table.
    WindowRecord* w = window(8, 1100, 8, 0);
    const PolyPoint r[4] = {{1, 0}, {6, 0}, {6, 1100}, {1, 1100}};
    ASSERT_EQ(solidpoly(5, 4, r), 1);
    // The rows lie on both sides of 1024, so a slip in the slope of a long edge would show near
    // the bottom.
    for (int y : {0, 500, 1023, 1024, 1099})
        for (int x = 0; x < 8; x++)
            ASSERT_EQ(getpix(w, x, y), (x >= 1 && x < 6) ? 5u : 0u) << y;
}

TEST(PointInConvexPoly, InsideOnBorderOutside)
{
    // The callers' winding: clockwise on screen.
    const PolyPoint sq[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Points on the border count as inside, (10,10) included, whereas a fill of the same square
    // leaves out its right column and bottom row.
    struct Case {
        int x, y, in;
    } cases[] = {{5, 5, 1}, {0, 0, 1}, {10, 10, 1}, {5, 0, 1}, {11, 5, 0}, {5, -1, 0}, {-1, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(pointinconvexpoly(c.x, sq, c.y, 4), c.in) << c.x << "," << c.y;
}

// ---- mapped polygons -------------------------------------------------------------------

ShapeHeader* texture(int w, int h, int bpp)
{
    ShapeHeader* s = createshape(w, h, bpp, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = shapepixels(s) + y * shaperowbytes(s) + x * (bpp == 8 ? 1 : 2);
            // The 16-bit texels stay non-zero and below 65536 for textures up to 8 by 8, so 0
            // appears just where it is placed on purpose. The added 300 makes texel (2,1) stand
            // out.
            const uint32_t v = uint32_t(x * 16 + y * 3 + 1) + (x == 2 && y == 1 ? 300 : 0);
            if (bpp == 8)
                *p = uint8_t((x + y) % 5 == 0 ? 255 : (x * 16 + y) & 0xFD);
            else
                writele16(p, (x + y) % 5 == 0 ? 0 : v * 97);
        }
    return s;
}

uint32_t texel(const ShapeHeader* s, int x, int y)
{
    // Handles 8-bit and two-byte texels, the kinds that texture makes.
    const int bpp = shapetypebits(s->code);
    const uint8_t* p = shapepixels(s) + y * shaperowbytes(s) + x * (bpp == 8 ? 1 : 2);
    return bpp == 8 ? *p : readle16(p);
}

TEST_F(PolyFill, MappedRectanglesAreScaledCopies)
{
    // Opaque and transparent modes at both depths, at one and at two pixels per texel.
    for (int bpp : {8, 16}) {
        ShapeHeader* tex = texture(8, 8, bpp);
        for (int mode : {0, 1}) {
            for (int scale : {1, 2}) {
                WindowRecord* w = window(24, 24, bpp, 0x42);
                const int e = 8 * scale;
                const PolyPoint screen[4] = {{2, 3}, {2 + e, 3}, {2 + e, 3 + e}, {2, 3 + e}};
                // Source corners are in 16.16 and, like the screen corners, exclusive at the far
                // side: 8 << 16 is the edge just past texel 7.
                const PolyPoint source[4] = {{0, 0}, {8 << 16, 0}, {8 << 16, 8 << 16}, {0, 8 << 16}};
                ASSERT_EQ(mapshapepoly(tex, 4, screen, source, 0, mode), 1);
                const uint32_t key = bpp == 8 ? 255 : 0;
                for (int y = 0; y < 24; y++)
                    for (int x = 0; x < 24; x++) {
                        uint32_t want = 0x42;
                        if (x >= 2 && x < 2 + e && y >= 3 && y < 3 + e) {
                            // At scale 2 a texel covers two by two pixels, so screen column 5
                            // shows texel (5 - 2) / 2 = 1.
                            const uint32_t t = texel(tex, (x - 2) / scale, (y - 3) / scale);
                            if (mode == 0 || t != key)
                                want = t;
                        }
                        ASSERT_EQ(getpix(w, x, y), want) << bpp << " mode " << mode << " scale " << scale
                                                         << " at " << x << "," << y;
                    }
            }
        }
        freememadr(tex);
    }
}

TEST_F(PolyFill, MappedPolygonClippedKeepsItsTexture)
{
    ShapeHeader* tex = texture(8, 8, 8);
    WindowRecord* w = window(16, 16, 8, 0x42);
    setclip(4, 2, 16, 16);
    // The same square as above, partly left of and above the clip.
    const PolyPoint screen[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    const PolyPoint source[4] = {{0, 0}, {8 << 16, 0}, {8 << 16, 8 << 16}, {0, 8 << 16}};
    ASSERT_EQ(mapshapepoly(tex, 4, screen, source, 0, 0), 1);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // The texel is looked up with the screen position itself: pixel (4,2) must show texel
            // (4,2). If the walk began at the clip without stepping the source forward, it would
            // show (0,0).
            const bool in = x >= 4 && x < 8 && y >= 2 && y < 8;
            ASSERT_EQ(getpix(w, x, y), in ? texel(tex, x, y) : 0x42u) << x << "," << y;
        }
    freememadr(tex);
}

TEST_F(PolyFill, MappedWalksStayInsideTheTexture)
{
    // Source corners beyond the texture: the walk is held to its edges.
    ShapeHeader* tex = texture(4, 4, 16);
    window(32, 32, 16, 0);
    const PolyPoint screen[3] = {{0, 0}, {31, 2}, {5, 31}};
    const PolyPoint source[3] = {{-(9 << 16), 0}, {40 << 16, -(3 << 16)}, {2 << 16, 70 << 16}};
    // Source x runs from -9 to 40 on a texture 4 wide. The call must still succeed; the refusals
    // below come from mode 8, a null shape and 65 points.
    EXPECT_EQ(mapshapepoly(tex, 3, screen, source, 0, 3), 1);
    EXPECT_EQ(mapshapepoly(tex, 3, screen, source, 0, 8), -1);
    EXPECT_EQ(mapshapepoly(nullptr, 3, screen, source, 0, 0), -1);
    std::vector<const PolyPoint*> many(65, &screen[0]);
    EXPECT_EQ(mapshapepolyptrs(tex, 65, many.data(), many.data(), 0, 0), -1);
    freememadr(tex);
}

TEST_F(PolyFill, MappedOnOneRow)
{
    ShapeHeader* tex = texture(8, 8, 8);
    WindowRecord* w = window(16, 4, 8, 0x42);
    // All corners share row 1. A plain fill covers nothing in that case, but a mapped one draws
    // the row from the leftmost to the rightmost corner, here columns 2 to 9 with texels 0 to 7 of
    // source row 2.
    const PolyPoint screen[3] = {{2, 1}, {10, 1}, {6, 1}};
    const PolyPoint source[3] = {{0, 2 << 16}, {8 << 16, 2 << 16}, {4 << 16, 2 << 16}};
    ASSERT_EQ(mapshapepoly(tex, 3, screen, source, 0, 0), 1);
    for (int x = 0; x < 16; x++)
        EXPECT_EQ(getpix(w, x, 1), (x >= 2 && x < 10) ? texel(tex, x - 2, 2) : 0x42u) << x;
    freememadr(tex);
}

}  // namespace
