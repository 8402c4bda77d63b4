/*
 * Exercises the palette calls on small hand-worked tables: widening and narrowing components,
 * reading and writing entries, turning colours into window pixels and back, and finding the
 * nearest entry. The colour table and the inverse table are state shared between calls, so a
 * setter is checked through a getter or a lookup. Pixel conversions depend on the depth of the
 * current window, so a window is made current before each of them. The inverse table is compared
 * cell by cell with a brute-force search.
 */
#include "lib/gfx/palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "lib/core/memory.h"
#include "lib/reportcases.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"
#include "lib/gfx/rowspace.h"
#include "lib/gfx/wins.h"

namespace {

// Keeps the windows that currentdepth makes, so one test can step through several depths and leave
// the freeing to TearDown. There nullwindow comes before the windows are freed, and the base class
// is torn down last, after everything made on top of it is gone.
class Palette : public RowSpaceTest {
protected:
    void TearDown() override
    {
        nullwindow();
        freeinversepalette();
        for (WindowRecord* w : made)
            freewindow(w);
        RowSpaceTest::TearDown();
    }
    // Makes a memory window of that depth current.
    void currentdepth(int bpp)
    {
        WindowRecord* w = createwindow(4, 4, bpp, 0);
        ASSERT_TRUE(w);
        made.push_back(w);
        ASSERT_EQ(setcurrentwindow(w), 1);
    }
    std::vector<WindowRecord*> made;
};

TEST_F(Palette, VgaEntriesWidenToEightBits)
{
    const uint8_t vga[6] = {63, 63, 63, 32, 32, 32};
    vgapalette(10, 2, vga);
    uint32_t values[2];
    getpaletteargb(10, 2, values);
    EXPECT_EQ(values[0], 0xFFFFFFFFu);
    // The expected bytes agree with v * 4 + v / 16: 63 gives 252 + 3 = 255, and 32 gives 128 + 2 =
    // 130 = 0x82.
    EXPECT_EQ(values[1], 0xFF828282u);
    uint8_t back[6];
    getvgapalette(10, 2, back);
    EXPECT_EQ(std::memcmp(back, vga, 6), 0);
    // A component beyond six bits is held at 63 rather than spill.
    const uint8_t over[3] = {64, 200, 0};
    vgapalette(12, 1, over);
    getpaletteargb(12, 1, values);
    EXPECT_EQ(values[0], 0xFFFFFF00u);
}

TEST_F(Palette, SettersKeepToTheTable)
{
    uint8_t rgb[3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    setpalette(254, 4, rgb);   // only 254 and 255 exist
    uint8_t out[6];
    getpalette(254, 2, out);
    EXPECT_EQ(std::memcmp(out, rgb, 6), 0);
    const uint32_t values[2] = {0x11223344, 0x55667788};
    // Clipping at the front also skips the matching source value: values[0] belongs to entry -1
    // and is dropped, so entry 0 receives values[1], not values[0].
    setpaletteargb(-1, 2, values);   // entry -1 does not exist
    uint32_t got;
    getpaletteargb(0, 1, &got);
    EXPECT_EQ(got, 0x55667788u);
}

TEST_F(Palette, TripletConversions)
{
    const uint8_t vga[6] = {0, 31, 63, 1, 2, 62};
    uint8_t rgb[6];
    vgatorgb(2, vga, rgb);
    const uint8_t wantrgb[6] = {0, 125, 255, 4, 8, 251};
    EXPECT_EQ(std::memcmp(rgb, wantrgb, 6), 0);
    uint8_t vgaback[6];
    rgbtovga(2, rgb, vgaback);
    EXPECT_EQ(std::memcmp(vgaback, vga, 6), 0);

    // The 256th entry of a call gets alpha 0.
    std::vector<uint8_t> triplets(257 * 3, 255);
    std::vector<uint32_t> values(257);
    rgbtoargb(257, triplets.data(), values.data());
    EXPECT_EQ(values[0], 0xFFFFFFFFu);
    // Position 255 alone loses its alpha; position 256 is opaque again, so the rule is about one
    // entry and not about all from there on.
    EXPECT_EQ(values[255], 0x00FFFFFFu);
    EXPECT_EQ(values[256], 0xFFFFFFFFu);
    std::vector<uint8_t> vgas(256 * 3, 63);
    vgatoargb(256, vgas.data(), values.data());
    EXPECT_EQ(values[254], 0xFFFFFFFFu);
    EXPECT_EQ(values[255], 0x00FFFFFFu);

    const uint32_t argb[2] = {0x80FF8000, 0x00010203};
    uint8_t out[6];
    argbtorgb(2, argb, out);
    const uint8_t wantout[6] = {255, 128, 0, 1, 2, 3};
    EXPECT_EQ(std::memcmp(out, wantout, 6), 0);
    argbtovga(2, argb, out);
    // Components go to the nearest of 64 levels: 2 * 63 / 255 is 0.49 and gives 0, while 3 * 63 /
    // 255 is 0.74 and gives 1. Plain division by four would turn the 3 into 0.
    const uint8_t wantvga[6] = {63, 32, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(out, wantvga, 6), 0);
}

TEST_F(Palette, RgbColourByDepth)
{
    // At 15 bits a non-black colour gets bit 15 set: 0x080808 has 1 in each five-bit channel, so
    // 0x8000 + 0x400 + 0x20 + 1 = 0x8421. Black stays 0.
    struct Case {
        int bpp;
        uint32_t colour, want;
    } cases[] = {
        {15, 0x000000, 0},      {15, 0x080808, 0x8421}, {15, 0xFFFFFF, 0xFFFF}, {16, 0xFFFFFF, 0xFFFF},
        {16, 0x000000, 0},      {16, 0x00FC00, 0x07E0}, {24, 0x123456, 0x123456}, {32, 0xABCDEF, 0xABCDEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        currentdepth(c.bpp);
        EXPECT_EQ(getrgbcolour(c.colour), c.want);
    }
}

TEST_F(Palette, ArgbByDepth)
{
    // At 15 bits, bit 15 decides the alpha, so 0x7FFF comes back with alpha 0. At 16 bits a
    // non-zero value is opaque and 0 gives 0.
    struct Case {
        int bpp;
        uint32_t value, want;
    } cases[] = {
        {15, 0x8000, 0xFF000000}, {15, 0x7FFF, 0x00F8F8F8}, {16, 0, 0},
        {16, 0xFFFF, 0xFFF8FCF8}, {16, 0x0001, 0xFF000008}, {24, 0x123456, 0x123456},
        {32, 0x80123456, 0x80123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        currentdepth(c.bpp);
        EXPECT_EQ(getargb(c.value), c.want);
    }
    // Depths 4 and 8 read the colour table, so both windows must return the entry stored here.
    const uint32_t entry = 0xFF102030;
    setpaletteargb(7, 1, &entry);
    currentdepth(8);
    EXPECT_EQ(getargb(7), 0xFF102030u);
    currentdepth(4);
    EXPECT_EQ(getargb(7), 0xFF102030u);
}

TEST_F(Palette, ArgbReportsValuesOutOfRange)
{
    // The lambdas capture nothing and so can't reach currentdepth; each makes its own window. At
    // 15 bits the first refused value is 0x10000, not 0x8000, since bit 15 is part of a pixel.
    ReportCase cases[] = {
        {[] {
             WindowRecord* w = createwindow(2, 2, 8, 0);
             setcurrentwindow(w);
             getargb(256);
         },
         "getargb - INVALID COLOUR INDEX.\nCURRENT WINDOW BPP 8. REQUESTED ARGB FOR COLOUR INDEX 256 \\(\\$100\\).\n"},
        {[] {
             WindowRecord* w = createwindow(2, 2, 15, 0);
             setcurrentwindow(w);
             getargb(0x10000);
         },
         "getargb - INVALID 15 BIT COLOUR.\nCURRENT WINDOW BPP 15. REQUESTED ARGB FOR COLOUR 65536 \\(\\$10000\\).\n"},
        {[] {
             WindowRecord* w = createwindow(2, 2, 16, 0);
             setcurrentwindow(w);
             getargb(0x12345);
         },
         "getargb - INVALID 16 BIT COLOUR.\nCURRENT WINDOW BPP 16. REQUESTED ARGB FOR COLOUR 74565 \\(\\$12345\\).\n"},
    };
    expectreports(cases);
}

// The oracle: every cell centre against every usable entry, the lower index
// winning a tie.
int oracle(const uint32_t* values, int cell)
{
    // A cell number packs five bits each of red, green and blue. Its centre is component * 8 + 4,
    // so cell 0x7C00 stands for (252, 4, 4).
    const int r = (cell >> 10 & 31) * 8 + 4, g = (cell >> 5 & 31) * 8 + 4, b = (cell & 31) * 8 + 4;
    int best = 0;
    int bestd = 1 << 30;
    // Stops before 254 and 255, which must not be chosen. The strict comparison below keeps the
    // lower index on a tie.
    for (int e = 0; e < 254; e++) {
        const int dr = r - static_cast<int>(values[e] >> 16 & 255), dg = g - static_cast<int>(values[e] >> 8 & 255),
                  db = b - static_cast<int>(values[e] & 255);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestd) {
            bestd = d;
            best = e;
        }
    }
    return best;
}

TEST_F(Palette, InverseTableEqualsTheNearestColourOracle)
{
    // The fixed seed gives the same colours on each run, so a failing cell can be reproduced.
    std::mt19937 random(17);
    for (int round = 0; round < 3; round++) {
        uint32_t values[256];
        for (uint32_t& v : values)
            v = 0xFF000000u | (random() & 0xFFFFFF);
        if (round == 1) {
            // Duplicates and a coarse grid, where ties abound.
            for (int i = 0; i < 256; i++)
                values[i] = 0xFF000000u | static_cast<uint32_t>((i % 7) * 40) << 16 | static_cast<uint32_t>((i % 5) * 60) << 8 |
                            static_cast<uint32_t>((i % 3) * 120);
        }
        if (round == 2) {
            const uint8_t* rgb = defaultpalette();
            for (int i = 0; i < 256; i++)
                values[i] = 0xFF000000u | static_cast<uint32_t>(rgb[i * 3]) << 16 |
                            static_cast<uint32_t>(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
        }
        uint8_t* table = makeinversepalette(values);
        ASSERT_NE(table, nullptr);
        for (int cell = 0; cell < INVERSE_ENTRIES; cell++) {
            ASSERT_EQ(table[cell], oracle(values, cell)) << "round " << round << " cell " << cell;
            ASSERT_LT(table[cell], 254);
        }
        freememadr(table);
    }
}

TEST_F(Palette, ShadowAndTransparentEntriesAreNeverChosen)
{
    uint32_t values[256];
    for (uint32_t& v : values)
        v = 0xFF000000u;
    values[100] = 0xFF404040u;
    values[255] = 0xFFFF0000u;   // the only red
    values[254] = 0xFF00FF00u;   // the only green
    setpaletteargb(0, 256, values);
    // Black is 255² = 65025 away from red, while 0x404040 is 191² + 64² + 64² = 44673 away, so
    // entry 100 wins once 254 and 255 are ruled out.
    EXPECT_EQ(nearestcolour(values, 0xFF0000), 100);
    EXPECT_EQ(nearestcolour(values, 0x00FF00), 100);
    currentdepth(8);
    EXPECT_EQ(getrgbcolour(0xFF0000), 100u);   // by search, no table yet
    updateinversepalette();
    ASSERT_NE(getinversepalette(), nullptr);
    EXPECT_EQ(getrgbcolour(0xFF0000), 100u);
    EXPECT_EQ(getrgbcolour(0x00F800), 100u);
    EXPECT_EQ(getrgbcolour(0x000000), 0u);
}

TEST_F(Palette, NearestColourNeedsADistanceBelowTheLimit)
{
    uint32_t black[256] = {};
    EXPECT_EQ(nearestcolour(black, 0xFFFFFF), 0);
    black[3] = 0xFF808080u;
    EXPECT_EQ(nearestcolour(black, 0xFFFFFF), 3);
}

TEST_F(Palette, InverseTableWithoutMemoryIsNull)
{
    // A small class of its own as the default, not a small arena: the
    // program's arena keeps the other modules' blocks.
    std::vector<uint8_t> small(40000);
    const int n = getfreememclass();
    ASSERT_GT(n, 0);
    ASSERT_NE(creatememclass(n, "small", small.data(), uint32_t(small.size()), 8, 32, 16, 1, 1, 1, 1), 0u);
    const int saved = defaultmemclass;
    defaultmemclass = n;
    uint32_t values[256] = {};
    // This check must not end the test early: the default class has to be restored before the
    // class is deleted, and the class deleted before its buffer goes out of scope.
    EXPECT_EQ(makeinversepalette(values), nullptr);
    defaultmemclass = saved;
    deletememclass(n);
}

}
