/*
 * Checks how palette entries are stored, how colours are matched to indices, how shapes are
 * remapped, and how a palette is built from many colours. The fixture makes a window current
 * before each test. The remap tests load a grey ramp and compare the pixels rewritten in place
 * with what getrgbcolour answers for the same grey. The builder tests share one list:
 * initpalettebuilder starts it, the add calls fill it, and finishpalette writes the result as RGB
 * triples and frees it, so the list has to be inspected before that call.
 */
#include "present/palettes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/gfx/palette.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/wins.h"
#include "present/palbuilder.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "testarena.h"

namespace {

class Palettes : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp at once and the test body is skipped, so no test runs
    // without a current window. The row space size is set before initrow.
    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        setrowspacewords(ROWSPACE_WORDS);
        initrow();
        window = createwindow(4, 4, 8, 0);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(setcurrentwindow(window), 1);
    }
    void TearDown() override
    {
        // Deselect the window before freeing it, so the current window never points at freed
        // memory.
        nullwindow();
        freewindow(window);
        freeinversepalette();
        freefallbackwindow();
        freerowspace();
    }
    // A grey ramp game palette: entry i is (i, i, i).
    static void greyramp()
    {
        uint8_t rgb[768];
        for (int i = 0; i < 256; i++)
            rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = uint8_t(i);
        setandapplypalette(0, 256, rgb, PALTYPE_RGB);
    }
    WindowRecord* window = nullptr;
};

TEST_F(Palettes, EntryFormatsStoreAsEightBitRgb)
{
    // VGA components have 6 bits and are scaled by four: 63 becomes 252 and 32 becomes 128. BGRA
    // input is reordered, so {10, 20, 30, 40} gives red 30, and its fourth byte is dropped.
    struct Case {
        int type;
        std::vector<uint8_t> entry;
        uint8_t r, g, b;
    } cases[] = {
        {PALTYPE_VGA, {63, 0, 32}, 252, 0, 128},
        {PALTYPE_RGB, {1, 2, 3}, 1, 2, 3},
        {PALTYPE_BGRA, {10, 20, 30, 40}, 30, 20, 10},
    };
    for (const Case& c : cases) {
        uint8_t out[6] = {9, 9, 9, 9, 9, 9};
        // Storing at entry 1 writes out[3] to out[5]; the 9s in front show whether the offset was
        // honoured.
        storepaletteentries(1, 1, c.entry.data(), c.type, out);
        EXPECT_EQ(out[3], c.r) << c.type;
        EXPECT_EQ(out[4], c.g) << c.type;
        EXPECT_EQ(out[5], c.b) << c.type;
        EXPECT_EQ(out[0], 9) << "entries before first stay";
    }
    uint8_t out[3] = {7, 7, 7};
    const uint8_t entry[3] = {1, 2, 3};
    storepaletteentries(0, 1, entry, 0x29, out);
    EXPECT_EQ(out[0], 7) << "an unknown type stores nothing";
}

TEST_F(Palettes, TheFourByteCopyFollowsTheGamePalette)
{
    const uint8_t entry[3] = {10, 20, 30};
    setgamepalette(5, 1, entry, PALTYPE_RGB);
    // The copy holds blue, green, red, 255 for each entry, so entry 5 starts at byte 5 * 4 = 20
    // and the red 10 lands in byte 22.
    const uint8_t* p32 = getpalette32();
    EXPECT_EQ(p32[20], 30);
    EXPECT_EQ(p32[21], 20);
    EXPECT_EQ(p32[22], 10);
    EXPECT_EQ(p32[23], 255);
    setgamepalette(250, 10, entry, PALTYPE_RGB);   // would run past entry 255
    EXPECT_NE(getpalette24()[252 * 3], 10);
}

TEST_F(Palettes, TheShadowEntrysColourMapsToTheShadowIndex)
{
    // All entries are pure reds. Index 100 comes first in the palette, yet red 100 has to resolve
    // to 254, while a red away from the shadow's colour must not.
    uint8_t rgb[768] = {};
    for (int i = 0; i < 256; i++)
        rgb[i * 3] = uint8_t(i);
    rgb[254 * 3] = 100;   // the same colour as entry 100
    setandapplypalette(0, 256, rgb, PALTYPE_RGB);
    EXPECT_EQ(getrgbcolour(100 << 16), 254u);
    EXPECT_NE(getrgbcolour(200 << 16), 254u);
    EXPECT_EQ(getpalette24()[254 * 3], 100);
}

TEST_F(Palettes, RemapShapeKeepsTheTransparentAndShadowIndices)
{
    greyramp();
    // The shape's own 254 and 255 are visible colours.
    std::vector<uint8_t> entries(256 * 4);
    const uint8_t greys[] = {40, 80};
    entries[0] = entries[1] = entries[2] = greys[0];
    entries[4] = entries[5] = entries[6] = greys[1];
    entries[254 * 4] = entries[254 * 4 + 1] = entries[254 * 4 + 2] = 120;
    entries[255 * 4] = entries[255 * 4 + 1] = entries[255 * 4 + 2] = 160;
    // One pixel for each interesting index: two ordinary ones, then 254 and 255, whose own greys
    // are 120 and 160.
    std::vector<uint8_t> bytes = buildshapebytes(SHAPE_8BIT, 4, 1, {0, 1, 254, 255});
    appendclut(bytes, CLUT_ARGB, 256, entries);
    const uint8_t n40 = uint8_t(getrgbcolour(0x282828)), n80 = uint8_t(getrgbcolour(0x505050)),
                  n120 = uint8_t(getrgbcolour(0x787878)), n160 = uint8_t(getrgbcolour(0xA0A0A0));
    // If a grey happened to map to its own reserved index, a kept pixel and a remapped one would
    // look the same and the cases below would prove nothing.
    ASSERT_NE(n120, 254);
    ASSERT_NE(n160, 255);
    struct Case {
        int keep255, keep254;
        uint8_t p2, p3;
    } cases[] = {{1, 1, 254, 255}, {1, 0, n120, 255}, {0, 0, n120, n160}};
    for (const Case& c : cases) {
        // Remapping overwrites the pixels, so each case starts from a fresh copy.
        std::vector<uint8_t> s = bytes;
        auto* shape = reinterpret_cast<ShapeHeader*>(s.data());
        remapshape(shape, 0, c.keep255, c.keep254);
        const uint8_t* px = shapepixels(shape);
        EXPECT_EQ(px[0], n40);
        EXPECT_EQ(px[1], n80);
        EXPECT_EQ(px[2], c.p2) << c.keep254;
        EXPECT_EQ(px[3], c.p3) << c.keep255;
    }
}

TEST_F(Palettes, BuildRemapReadsOnlyTheEntriesThePaletteHolds)
{
    greyramp();
    std::vector<uint8_t> bytes = buildshapebytes(SHAPE_8BIT, 3, 1, {0, 1, 2});
    // Two entries for three pixel values: index 2 has no colour behind it.
    appendclut(bytes, CLUT_RGB24, 2, {40, 40, 40, 80, 80, 80});
    auto* shape = reinterpret_cast<ShapeHeader*>(bytes.data());
    uint8_t table[256];
    // The 0xEE fill shows that the zeros from index 2 up were written by the call and were not
    // there before.
    std::memset(table, 0xEE, sizeof table);
    makeremaptable(table, 0, shape);
    EXPECT_EQ(table[0], getrgbcolour(0x282828));
    EXPECT_EQ(table[1], getrgbcolour(0x505050));
    EXPECT_NE(table[1], 0);
    for (int i = 2; i < 256; i++)
        ASSERT_EQ(table[i], 0) << i;
    remapshape(shape, 0, 0, 0);
    EXPECT_EQ(shapepixels(shape)[2], 0);
}

TEST_F(Palettes, ConvertBankMovesPixelsAndPalettesToTheScreenPalette)
{
    greyramp();
    std::vector<uint8_t> a = buildshapebytes(SHAPE_8BIT, 2, 1, {0, 1});
    // Greys 16 and 32 in 6 bits are 64 and 128 in 8 bits, hence the lookups of 0x404040 and
    // 0x808080 below.
    appendclut(a, CLUT_VGA24, 2, {16, 16, 16, 32, 32, 32});
    std::vector<uint8_t> bank;
    ASSERT_TRUE(buildshapebank({{"a", a}}, bank));
    convertbank(bank.data(), 1, 1);
    ShapeHeader* s = getshapeentry(bank.data(), 0);
    const uint8_t n64 = uint8_t(getrgbcolour(0x404040)), n128 = uint8_t(getrgbcolour(0x808080));
    EXPECT_EQ(shapepixels(s)[0], n64);
    EXPECT_EQ(shapepixels(s)[1], n128);
    int type = 0, count = 0;
    // The converted palette keeps its type and its count of 2; only its colours change. Entry 1's
    // grey 1 shifts down to 0 in 6 bits, where the shape's old value was 32.
    const uint8_t* p = getshapepalette(s, &type, &count, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(type, PALTYPE_VGA);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(p[0], 0);   // now the screen palette's entries 0 and 1 (grey 0 and 1), in 6 bits
    EXPECT_EQ(p[5], 0);
}

// ---- the palette builder -------------------------------------------------------------------

class PaletteBuilder : public Palettes {};

TEST_F(PaletteBuilder, TheSameColourKeepsTheLargerWeight)
{
    initpalettebuilder();
    const uint8_t c[3] = {10, 20, 30};
    addpalettecolour(c, PALTYPE_RGB, 1);
    addpalettecolour(c, PALTYPE_RGB, 5);
    addpalettecolour(c, PALTYPE_RGB, 2);
    const ColourList* l = getpalettebuilder();
    ASSERT_EQ(l->count, 1);
    EXPECT_EQ(l->weights[0], 5);
    // The list keeps colours as blue, green, red, so the red 10 of the RGB input is at position 2.
    EXPECT_EQ(l->colours[0][2], 10);
    uint8_t out[768];
    finishpalette(out, 255);
}

TEST_F(PaletteBuilder, MergeableColoursReduceToTheTargetWithBlackFirst)
{
    initpalettebuilder();
    // Weight 0 marks a colour as mergeable. All 300 differ: i * 7 repeats only after 256 steps,
    // and by then i % 200 has changed. Red never falls below 40, so the black in entry 0 must come
    // from the builder.
    for (int i = 0; i < 300; i++) {
        const uint8_t c[3] = {uint8_t(40 + i % 200), uint8_t(i * 7), uint8_t(i * 13)};
        addpalettecolour(c, PALTYPE_RGB, 0);
    }
    ASSERT_EQ(getpalettebuilder()->count, 300);
    uint8_t out[768];
    finishpalette(out, 255);
    EXPECT_EQ(getpalettebuilder(), nullptr) << "the list is freed";
    EXPECT_EQ(out[0] + out[1] + out[2], 0);
    int black = 0;
    // An unused entry or a second black would raise this count, so 1 also means the other 254
    // entries all hold colours.
    for (int i = 0; i < 255; i++)
        black += out[i * 3] + out[i * 3 + 1] + out[i * 3 + 2] == 0;
    EXPECT_EQ(black, 1) << "the darkest colour moved into entry 0's place, not lost";
}

TEST_F(PaletteBuilder, TheClosestPairMergesAndEntryZeroIsNeverANeighbour)
{
    initpalettebuilder();
    // In squared RGB distance, black at index 2 is 1 from entry 0, 30000 from entry 3, 30816 from
    // entry 4 and 40000 from entry 1. With entry 0 ruled out, 3 is the nearest.
    const uint8_t colours[][3] = {{0, 0, 1}, {200, 0, 0}, {0, 0, 0}, {100, 100, 100}, {100, 100, 104}, {0, 0, 0}};
    for (const auto& c : colours)
        addpalettecolour(c, PALTYPE_RGB, 0);
    ColourList* l = getpalettebuilder();
    ASSERT_EQ(l->count, 5) << "the second black is the same colour";
    // The nearest indices must be filled in before mergeclosest, which picks its pair from them.
    findallnearest(l);
    EXPECT_EQ(l->nearest[2], 3) << "entry 0, one step away, is not a candidate";
    ASSERT_EQ(mergeclosest(l), 1);
    ASSERT_EQ(l->count, 4);
    EXPECT_EQ(l->colours[3][0], 104) << "of the pair 16 apart the lower index went";
    EXPECT_EQ(l->nearest[3], 2) << "indices above the removed one moved down";
    uint8_t out[768];
    finishpalette(out, 255);
}

TEST_F(PaletteBuilder, ProtectedColoursAboveTheTargetKeepTheFirstOnes)
{
    initpalettebuilder();
    // A nonzero weight protects a colour from merging. With 300 protected and room for 255, the
    // output keeps the order of adding, so entry 200 has red 200 and the colours from 255 on are
    // left out.
    for (int i = 0; i < 300; i++) {
        const uint8_t c[3] = {uint8_t(i), uint8_t(i >> 8), 7};
        addpalettecolour(c, PALTYPE_RGB, 1);
    }
    uint8_t out[768];
    finishpalette(out, 255);
    EXPECT_EQ(out[3 * 200], 200);
    EXPECT_EQ(out[3 * 254], 254);
}

TEST_F(PaletteBuilder, AFullListTakesFurtherColoursIntoTheirNearest)
{
    initpalettebuilder();
    // Fills the list to its limit with distinct colours, red carrying the low byte of i and green
    // the next.
    for (int i = 0; i < PALBUILD_CAPACITY; i++) {
        const uint8_t c[3] = {uint8_t(i), uint8_t(i >> 8), 0};
        addpalettecolour(c, PALTYPE_RGB, 0);
    }
    // One step of blue away from entry 3, which is (3, 0, 0). The count stays at capacity and that
    // entry's weight rises from 0 to 9.
    const uint8_t extra[3] = {3, 0, 1};
    addpalettecolour(extra, PALTYPE_RGB, 9);
    const ColourList* l = getpalettebuilder();
    EXPECT_EQ(l->count, PALBUILD_CAPACITY);
    EXPECT_EQ(l->weights[3], 9);
    uint8_t out[768];
    finishpalette(out, 255);
}

TEST_F(PaletteBuilder, ShapeAndBankPalettesAddTheirRange)
{
    std::vector<uint8_t> s = buildshapebytes(SHAPE_8BIT, 1, 1, {0});
    // Each entry is stored blue first with a fourth byte after red, the same order as the list, so
    // the bytes compare directly.
    appendclut(s, CLUT_ARGB, 3, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0});
    std::vector<uint8_t> bank;
    ASSERT_TRUE(buildshapebank({{"p", s}}, bank));
    initpalettebuilder();
    // Five entries from index 1 would reach index 5, but only 1 and 2 exist, so two colours are
    // added: 4, 5, 6 and 7, 8, 9.
    addbankpalette(bank.data(), 1, 5, 0);   // runs past the palette's three entries
    const ColourList* l = getpalettebuilder();
    ASSERT_EQ(l->count, 2);
    EXPECT_EQ(l->colours[0][0], 4);
    EXPECT_EQ(l->colours[1][2], 9);
    uint8_t out[768];
    finishpalette(out, 255);
}

}  // namespace
