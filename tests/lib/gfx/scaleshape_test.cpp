#include "lib/gfx/scaleshape.h"

#include <gtest/gtest.h>

#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/core/cpuid.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/rowspace.h"
#include "lib/gfx/wins.h"

namespace {

int bytesof(int bpp)
{
    return bpp == 8 ? 1 : bpp <= 16 ? 2 : 4;
}

uint32_t getpix(const uint8_t* p, int bpp)
{
    return bpp == 8 ? *p : bpp <= 16 ? readle16(p) : readle32(p);
}

void putpix(uint8_t* p, int bpp, uint32_t v)
{
    if (bpp == 8)
        *p = uint8_t(v);
    else if (bpp <= 16)
        writele16(p, v);
    else
        writele32(p, v);
}

uint32_t winget(const WindowRecord* w, int x, int y)
{
    return getpix(w->base + w->rows[y] + w->columns[x], w->bpp);
}

uint32_t shapeget(const ShapeHeader* s, int x, int y)
{
    const int bpp = shapetypebits(s->code);
    return getpix(shapepixels(s) + y * shaperowbytes(s) + x * bytesof(bpp), bpp);
}

class Scaled : public RowSpaceTest {
protected:
    std::vector<WindowRecord*> windows;
    std::vector<ShapeHeader*> shapes;
    uint8_t translate[256], shadow[256];
    void SetUp() override
    {
        RowSpaceTest::SetUp();
        for (int i = 0; i < 256; i++) {
            translate[i] = uint8_t(255 - i);
            shadow[i] = uint8_t(i / 4);
        }
        settranslatetable(translate);
        setshadowtable(shadow);
        uint32_t colours[256];
        for (int i = 0; i < 256; i++)
            colours[i] = 0xFF000000u | uint32_t(i) * 0x030507u;
        setpaletteargb(0, 256, colours);
    }
    void TearDown() override
    {
        nullwindow();
        for (WindowRecord* w : windows)
            freewindow(w);
        for (ShapeHeader* s : shapes)
            freememadr(s);
        uint8_t identity[256];
        for (int i = 0; i < 256; i++)
            identity[i] = uint8_t(i);
        settranslatetable(identity);
        setshadowtable(identity);
        RowSpaceTest::TearDown();
    }
    WindowRecord* window(int width, int height, int bpp, uint32_t background)
    {
        WindowRecord* w = createwindow(width, height, bpp, 0);
        EXPECT_NE(w, nullptr);
        windows.push_back(w);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                putpix(w->base + w->rows[y] + w->columns[x], bpp, background);
        EXPECT_EQ(setcurrentwindow(w), 1);
        return w;
    }
    // Texels with the special values of the depth among them.
    ShapeHeader* shape(int width, int height, int bpp)
    {
        ShapeHeader* s = createshape(width, height, bpp, 0);
        shapes.push_back(s);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                const uint32_t k = uint32_t(x * 31 + y * 17);
                uint32_t v = k % 7 == 0 ? (bpp == 8 ? 255 : 0) : k % 7 == 1 && bpp == 8 ? 254 : (k * 2654435761u) >> 8;
                if (bpp == 8 && v < 254)
                    v &= 0x7F;
                if (bpp == 16)
                    v &= 0xFFFF;
                if (v == 0 && bpp == 8)
                    v = 1;
                putpix(shapepixels(s) + y * shaperowbytes(s) + x * bytesof(bpp), bpp, v);
            }
        return s;
    }
};

// The source column destination column i of a |dw|-wide draw samples: the
// pixel centre's position, mirrored for a negative width.
int sample(int i, int sw, int dw)
{
    const int c = int((2 * int64_t(i) + 1) * sw / (2 * std::abs(dw)));
    return dw < 0 ? sw - 1 - c : c;
}

TEST_F(Scaled, FamiliesAtEveryDepthAndSize)
{
    const int sw = 6, sh = 4;
    struct Size {
        int dw, dh;
    } sizes[] = {{6, 4}, {12, 8}, {-6, 4}, {-12, -8}, {3, 2}, {18, -4}};
    enum { PLAIN, TRANS, SHADOW, REMAP };
    void (*draw[])(const ShapeHeader*, int, int, int, int) = {scaleshape, scaletransshape, scaleshadowshape,
                                                              scaleremappedshape};
    for (int bpp : {8, 16, 32}) {
        ShapeHeader* s = shape(sw, sh, bpp);
        for (int family = PLAIN; family <= REMAP; family++) {
            if (family == REMAP && bpp != 8)
                continue;
            for (const Size& z : sizes) {
                const uint32_t bg = bpp == 8 ? 0x99 : 0x12345678 & (bpp == 16 ? 0xFFFF : ~0u);
                WindowRecord* w = window(30, 14, bpp, bg);
                setclip(3, 2, 20, 12);   // cuts the larger sizes on every side but the top-left
                const int x = 2, y = 1;
                draw[family](s, x, y, z.dw, z.dh);
                for (int py = 0; py < 14; py++)
                    for (int px = 0; px < 30; px++) {
                        uint32_t want = bg;
                        const bool in = px >= x && px < x + std::abs(z.dw) && py >= y && py < y + std::abs(z.dh) &&
                                        px >= 3 && px < 20 && py >= 2 && py < 12;
                        if (in) {
                            const uint32_t t = shapeget(s, sample(px - x, sw, z.dw), sample(py - y, sh, z.dh));
                            const uint32_t key = bpp == 8 ? 255 : 0;
                            switch (family) {
                            case PLAIN: want = t; break;
                            case TRANS: want = t == key ? bg : t; break;
                            case SHADOW: want = t == key ? bg : (bpp == 8 && t == 254) ? shadow[bg] : t; break;
                            default: want = translate[t];
                            }
                        }
                        ASSERT_EQ(winget(w, px, py), want) << "bpp " << bpp << " family " << family << " size "
                                                           << z.dw << "x" << z.dh << " at " << px << "," << py;
                    }
            }
        }
    }
}

TEST_F(Scaled, EightBitShapesThroughTheWorkTable)
{
    ShapeHeader* s = shape(5, 3, 8);
    for (int bpp : {15, 16}) {
        uint16_t buffer[256];
        const uint16_t* c = getclut16ptr(s, buffer);
        auto colour = [&](uint32_t t) {
            return bpp == 16 ? uint32_t(c[t]) : uint32_t(((c[t] & 0xFFC0) >> 1) | (c[t] & 0x1F));
        };
        const uint32_t bg = 0x6B5A;
        for (int family = 0; family < 3; family++) {
            WindowRecord* w = window(5, 3, bpp, bg);
            (family == 0 ? scaleshape : family == 1 ? scaletransshape : scaleshadowshape)(s, 0, 0, 5, 3);
            for (int y = 0; y < 3; y++)
                for (int x = 0; x < 5; x++) {
                    const uint32_t t = shapeget(s, x, y);
                    uint32_t want = colour(t);
                    if (family > 0 && t == 255)
                        want = bg;
                    if (family == 2 && t == 254)
                        want = bg >> 1 & (bpp == 16 ? 0x7BEF : 0x3DEF);
                    ASSERT_EQ(winget(w, x, y), want) << bpp << " family " << family << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(Scaled, OpaqueRowVariantsAgree)
{
    std::vector<uint8_t> src(300);
    for (size_t i = 0; i < src.size(); i++)
        src[i] = uint8_t(i * 13 + 7);
    std::vector<int32_t> list(64);
    for (int k = 0; k < 64; k++)
        list[size_t(k)] = (k * 37) % 290;
    for (int count : {1, 7, 15, 16, 17, 40, 61}) {
        for (int align = 0; align < 8; align++) {
            std::vector<uint8_t> a(80, 1), b(80, 1), c(80, 1);
            ASSERT_TRUE(gatherrow(GATHER_OPAQUE, 8, a.data() + align, src.data(), list.data(), count));
            ASSERT_TRUE(gatherrow(GATHER_OPAQUE4, 8, b.data() + align, src.data(), list.data(), count));
            ASSERT_TRUE(gatherrow(GATHER_OPAQUEWIDE, 8, c.data() + align, src.data(), list.data(), count));
            EXPECT_EQ(a, b);
            EXPECT_EQ(a, c);
            for (int k = 0; k < count; k++)
                ASSERT_EQ(a[size_t(align + k)], src[size_t(list[size_t(k)])]);
        }
    }
    EXPECT_FALSE(gatherrow(GATHER_SHADOW, 16, nullptr, nullptr, list.data(), 1));
}

TEST_F(Scaled, TableBlendRow)
{
    std::vector<uint8_t> rowstore(256);
    for (int d = 0; d < 256; d++)
        rowstore[size_t(d)] = uint8_t(d + 100);
    const uint8_t* table[256] = {};
    table[5] = rowstore.data();
    setrowcontext(table);
    const uint8_t src[2] = {5, 6};
    const int32_t list[2] = {0, 1};
    uint8_t dest[2] = {10, 20};
    ASSERT_TRUE(gatherrow(GATHER_BLEND, 8, dest, src, list, 2));
    EXPECT_EQ(dest[0], 110);
    EXPECT_EQ(dest[1], 6);   // no table for 6: the texel itself
    setrowcontext(nullptr);
}

TEST_F(Scaled, NothingDrawn)
{
    ShapeHeader* s = shape(4, 4, 8);
    WindowRecord* w = window(10, 10, 8, 0x33);
    scaleshape(s, 2, 2, 0, 5);
    scaleshape(s, 2, 2, 5, 0);
    scaleshape(s, 10, 0, 4, 4);
    scaleshape(s, -4, 0, 4, 4);
    scaleshape(s, 0, -4, -4, -4);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            ASSERT_EQ(winget(w, x, y), 0x33u);
}

TEST_F(Scaled, OneBitEntriesOfACheckedBankAreNotDrawn)
{
    // The bank check accepts 1-bit images (fonts use them); there is no
    // conversion from them, so a scaled draw of one must leave the window as
    // it is rather than end the program.
    for (const uint8_t code : {uint8_t(SHAPE_1BIT), uint8_t(SHAPE_1BITPAD)}) {
        SCOPED_TRACE(int(code));
        std::vector<uint8_t> image;
        ASSERT_TRUE(buildshapebank({ShapeBankEntry{"BITS", buildshapebytes(code, 16, 4, std::vector<uint8_t>(8, 0xA5))}},
                                   image));
        ASSERT_EQ(checkshapebank(image.data(), uint32_t(image.size())), 1);
        const ShapeHeader* s = getshapeentry(image.data(), 0);
        for (int bpp : {8, 16, 32}) {
            WindowRecord* w = window(24, 24, bpp, 0x33);
            scaleshape(s, 2, 2, 20, 12);
            scaletransshape(s, 2, 2, 12, 20);
            scaleshadowshape(s, 2, 2, 12, 20);
            for (int y = 0; y < 24; y++)
                for (int x = 0; x < 24; x++)
                    ASSERT_EQ(winget(w, x, y), 0x33u) << bpp << " bits at " << x << "," << y;
        }
    }
}

TEST_F(Scaled, HotspotPlacesTheScaledShape)
{
    ShapeHeader* s = shape(4, 4, 8);
    uint8_t* h = reinterpret_cast<uint8_t*>(s);
    writele16(h + 8, 1);   // hot spot (1, 3)
    writele16(h + 10, 3);
    struct Case {
        int dw, dh, x, y;
    } cases[] = {{8, 8, 10 - 2, 10 - 6}, {-8, 8, 10 - 6, 10 - 6}, {4, -4, 10 - 1, 10 - 1}};
    for (const Case& c : cases) {
        WindowRecord* a = window(24, 24, 8, 0);
        scaleshapehot(s, 10, 10, c.dw, c.dh);
        WindowRecord* b = window(24, 24, 8, 0);
        scaleshape(s, c.x, c.y, c.dw, c.dh);
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 24; x++)
                ASSERT_EQ(winget(a, x, y), winget(b, x, y)) << c.dw << "x" << c.dh << " at " << x << "," << y;
    }
}

TEST(OffsetList, StepsAndPairs)
{
    int32_t list[8];
    for (int32_t& e : list)
        e = -1;
    // Twice the width: each source column twice.
    buildoffsetlist(list, 0x4000, 0, 0x8000, 0, 4, 5);
    const int32_t want[6] = {0, 0, 1, 1, 2, 2};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(list[k], want[k]);
    EXPECT_EQ(list[6], -1);   // three pairs, no more
    buildoffsetlist(list, 0x8000, 0x8000, 0x10000, 0x10000, 6, 3);   // a stride that is not a power of two
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 7);
    EXPECT_EQ(list[2], 14);
    buildoffsetlist(list, 0, 0x10000, 0, 0x10000, 8, 2);
    EXPECT_EQ(list[0], 8);
    EXPECT_EQ(list[1], 16);
}

TEST(FixDiv16, Values)
{
    struct Case {
        int32_t a, b, q;
    } cases[] = {{1, 2, 0x8000}, {-1, 2, -0x8000}, {7, 0, 7}, {10 << 16, 4 << 16, 0x28000},
                 {0x7FFFFFFF, 1, 0x7FFFFFFF}, {-0x7FFFFFFF, 1, INT32_MIN}};
    for (const Case& c : cases)
        EXPECT_EQ(fixdiv16(c.a, c.b), c.q) << c.a << "/" << c.b;
}

TEST(RadixSort, DescendingAndStable)
{
    uint32_t items[] = {0xA0000005, 0xB0000009, 0xC0000005, 0xD0000001, 0xE0000105, 0xF0000104};
    uint32_t temp[6];
    radixsort(6, items, temp);
    const uint32_t want[] = {0xE0000105, 0xF0000104, 0xB0000009, 0xA0000005, 0xC0000005, 0xD0000001};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(items[i], want[i]) << i;
}

TEST_F(Scaled, MapTriangleIsAnAffineCopy)
{
    for (int bpp : {8, 16, 32}) {
        ShapeHeader* s = shape(20, 20, bpp);
        const uint32_t bg = 0xFA;   // no texel of these shapes
        WindowRecord* w = window(40, 40, bpp, bg);
        const int32_t source[6] = {0, 0, 16, 0, 0, 16};
        const int32_t screen[6] = {10, 5, 26, 5, 10, 21};
        maptri(s, source, screen);
        int drawn = 0;
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 40; x++) {
                const uint32_t p = winget(w, x, y);
                if (p == bg)
                    continue;
                drawn++;
                ASSERT_TRUE(x >= 10 && x <= 26 && y >= 5 && y <= 21) << x << "," << y;
                ASSERT_EQ(p, shapeget(s, x - 10, y - 5)) << bpp << " at " << x << "," << y;
            }
        EXPECT_NEAR(drawn, 16 * 17 / 2, 17) << bpp;
    }
}

TEST_F(Scaled, MapTriangleDegenerateAndClipped)
{
    ShapeHeader* s = shape(20, 20, 8);
    WindowRecord* w = window(30, 30, 8, 0xFA);
    const int32_t source[6] = {0, 0, 16, 0, 0, 16};
    const int32_t flat[6] = {1, 5, 20, 5, 9, 5};
    maptri(s, source, flat);
    const int32_t thin[6] = {5, 1, 5, 20, 5, 9};
    maptri(s, source, thin);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 30; x++)
            ASSERT_EQ(winget(w, x, y), 0xFAu);
    // Cut on every side: nothing outside the clip, and what is drawn is the texture.
    setclip(12, 8, 20, 14);
    const int32_t screen[6] = {10, 5, 26, 5, 10, 21};
    maptri(s, source, screen);
    int drawn = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 30; x++) {
            const uint32_t p = winget(w, x, y);
            if (p == 0xFA)
                continue;
            drawn++;
            ASSERT_TRUE(x >= 12 && x < 20 && y >= 8 && y < 14) << x << "," << y;
            ASSERT_EQ(p, shapeget(s, x - 10, y - 5));
        }
    EXPECT_GT(drawn, 20);
}

// A corner thrown far beyond any window (a projection that blew up) is not
// drawn at all: its 16.16 distances would not fit (the sanitiser caught one
// at -29296 against 21013).
TEST_F(Scaled, MapTriangleWithAFarCornerDrawsNothing)
{
    ShapeHeader* s = shape(20, 20, 8);
    WindowRecord* w = window(30, 30, 8, 0xFA);
    const int32_t source[6] = {0, 0, 16, 0, 0, 16};
    const int32_t far[6] = {-29296, 3, 21013, 10, 5, 25};
    maptri(s, source, far);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 30; x++)
            ASSERT_EQ(winget(w, x, y), 0xFAu);
}

TEST_F(Scaled, MapQuadConvertsTheShape)
{
    // An 8-bit shape of one colour onto a 16-bit window.
    ShapeHeader* s = createshape(8, 8, 8, 0);
    shapes.push_back(s);
    for (int i = 0; i < 64; i++)
        shapepixels(s)[i] = 7;
    WindowRecord* w = window(32, 32, 16, 0xFA);
    const int32_t screen[8] = {2, 2, 28, 4, 26, 27, 3, 25};
    mapquad(s, screen);
    uint16_t buffer[256];
    const uint32_t want = getclut16ptr(s, buffer)[7];
    int drawn = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            if (winget(w, x, y) != 0xFA) {
                drawn++;
                ASSERT_EQ(winget(w, x, y), want);
            }
    EXPECT_GT(drawn, 500);
    // Source corners far off the texture read nothing beyond it.
    const int32_t wild[6] = {-500, -300, 900, 4, 3, 700};
    const int32_t tri[6] = {0, 0, 31, 3, 2, 31};
    ShapeHeader* t = shape(8, 8, 16);
    maptri(t, wild, tri);
}

}  // namespace
