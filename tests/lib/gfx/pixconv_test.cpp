/*
 * Converts shapes between pixel types and compares the result, pixel by pixel, with a slow
 * reference that works on one value at a time. The reference follows a route table from source
 * type to target and applies one formula per step, so rounding and key handling pile up as they do
 * along the route. Colours come from the shape's own table if it has one, otherwise from the
 * global palette; 16-bit to 8-bit steps also depend on whether an inverse table exists. The
 * fixture sets the key colour and palette that the reference relies on. Other tests pin down
 * single values, translation, memory use and error reports.
 */
#include "lib/gfx/pixconv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/reportcases.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/core/tinyclass.h"
#include "lib/core/fatal.h"
#include "lib/gfx/palette.h"
#include "lib/core/threads.h"
#include "testarena.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- a deliberately simple reference, pixel by pixel, from the formulas ----------

// The route table as written down for the conversion.
const uint8_t ROUTE[8][8] = {
    {0x7a, 0x7b, 0x7e, 0x78, 0x7b, 0x7b, 0x7b, 0x7e}, {0x7a, 0x7b, 0x7e, 0x78, 0x7f, 0x7d, 0x6d, 0x7e},
    {0x78, 0x78, 0x7e, 0x78, 0x78, 0x7d, 0x7d, 0x42}, {0x7b, 0x7b, 0x7e, 0x78, 0x7f, 0x7d, 0x6d, 0x7e},
    {0x7d, 0x7d, 0x7d, 0x7d, 0x7f, 0x7d, 0x7d, 0x7d}, {0x78, 0x78, 0x7e, 0x78, 0x7f, 0x7d, 0x6d, 0x7e},
    {0x7d, 0x7d, 0x7d, 0x7d, 0x7d, 0x7d, 0x6d, 0x7d}, {0x7e, 0x7e, 0x7e, 0x7e, 0x7e, 0x7e, 0x7e, 0x42},
};
// Gives the type at each row and column of ROUTE, so the two must keep the same order. A row is
// the current type, a column the target, and the cell the type to convert to next: 0x7a to 0x42
// reads 0x7e from row 0, then 0x42 from row 2.
const uint8_t CANONICAL[8] = {0x7a, 0x7b, 0x7e, 0x78, 0x7f, 0x7d, 0x6d, 0x42};

int indexof(uint8_t code)
{
    for (int i = 0; i < 8; i++)
        if (CANONICAL[i] == code)
            return i;
    // Three further codes share a row with a canonical one. Any other code gives -1, which callers
    // here use as an index unchecked, so they must pass known codes.
    return code == 0x40 ? 0 : code == 0x41 ? 1 : code == 0x43 ? 4 : -1;
}

// Holds what one conversion depends on besides the pixel. The test fills it before calling
// convert; colours needs 256 entries because 8-bit pixels index it directly.
struct Ref {
    std::vector<uint32_t> colours;   // the palettised source's 32-bit colours
    bool keyed;
    uint16_t key;

    // Converts one value from the type with index s to the type next, which must be a step that
    // ROUTE contains. The last return of a case serves the one target left over.
    uint32_t step(int s, uint8_t next, uint32_t p) const
    {
        // Both readings are made up front, though only the one that fits the source type means
        // anything. Case 2 declares its own r, g and b because its green has five bits.
        const uint32_t r5 = p >> 11 & 31, g6 = p >> 5 & 63, b5 = p & 31;   // as 565
        const uint32_t a = p >> 24, r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;   // as ARGB
        const int t = indexof(next);
        switch (s) {
        case 0:
            // Widening 4 bits to 8 keeps the index. Other targets need a colour, and the lookup is
            // the same as for 8-bit pixels.
            if (t <= 1)
                return p;
            [[fallthrough]];
        case 1: {
            // Only the low four bits of the index survive: 100 is 0x64 and becomes 4. No nearest
            // colour is sought.
            if (t == 0)
                return p & 15;
            if (t == 1)
                return p;
            const uint32_t c = colours[p];
            // With keying, 0 means transparent, so alpha below 0x40 gives 0 and a visible black is
            // moved to 1 to stay apart from it. Thus 0x20FFFFFF becomes 0 and 0xFF000000 becomes
            // 1.
            if (t == 4)
                return !keyed ? c & 0xFFFFFF : (c >> 24) < 0x40 ? 0 : (c & 0xFFFFFF) ? c & 0xFFFFFF : 1;
            if (t == 5)
                return c;
            if (t == 6)
                return (c >> 28) << 12 | (c >> 20 & 15) << 8 | (c >> 12 & 15) << 4 | (c >> 4 & 15);
            // Bit 15 marks a visible pixel, so black needs no move to 1: 0xFF000000 becomes
            // 0x8000. Without keying only a colour that is 0 in all 32 bits gives 0, so 0x20FFFFFF
            // becomes 0xFFFF instead of 0.
            if (t == 2)
                return keyed ? ((c >> 24) < 0x40 ? 0 : 0x8000 | (c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31))
                             : (c == 0 ? 0 : 0x8000 | (c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31));
            {
                const uint32_t v = (c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31);
                if (!keyed)
                    return v;
                // The test is on the packed value, so a dark colour that rounds down to 0, such as
                // 0xFF010101, also becomes 1.
                return (c >> 24) < 0x40 ? 0 : v ? v : 1;
            }
        }
        case 2: {
            const uint32_t r = p >> 10 & 31, g = p >> 5 & 31, b = p & 31;
            if (t == 2)
                return p;
            // Five-bit green moves up one place and its new low bit stays 0, so 0x03E0 becomes
            // 0x07C0 and not 0x07E0. Bit 15 is lost.
            if (t == 3)
                return r << 11 | g << 6 | b;
            // The key is compared with the whole 16-bit value, so the same colour with bit 15 set
            // is not transparent.
            if (t == 5)
                return p == key ? 0 : 0xFF000000u | r << 19 | g << 11 | b << 3;
            return b << 10 | (p & 0x83E0) | r;   // 0x42
        }
        case 3:
            if (t == 1) {
                const uint32_t c = 0xFF000000u | r5 << 19 | g6 << 10 | b5 << 3;
                const uint8_t* inverse = getinversepalette();
                // The index drops green's lowest bit, so 0x07E0 looks up cell 31 << 5. Which
                // branch applies is read at the time of the call, so the table must not change
                // between the conversion and the comparison.
                return inverse ? inverse[r5 << 10 | (g6 >> 1) << 5 | b5]
                               : static_cast<uint32_t>(nearestcolour(getpalettetable(), c));
            }
            if (t == 2)
                return r5 << 10 | (g6 >> 1) << 5 | b5;
            if (t == 3)
                return p;
            if (t == 4)
                return r5 << 19 | g6 << 10 | b5 << 3;
            if (t == 5)
                return p == key ? 0 : 0xFF000000u | r5 << 19 | g6 << 10 | b5 << 3;
            // Channels are cut to four bits and alpha is 15 unless the pixel is the key: 0xF800
            // becomes 0xFF00.
            return p == key ? 0 : 0xF000 | (r5 >> 1) << 8 | (g6 >> 2) << 4 | b5 >> 1;   // 4444
        case 4:
            return t == 4 ? p : 0xFF000000u | p;
        case 5:
            if (t == 5)
                return p;
            // The same keyed rules as for palette colours, now with the alpha of the pixel itself.
            if (t == 4)
                return !keyed ? p & 0xFFFFFF : a < 0x40 ? 0 : (p & 0xFFFFFF) ? p & 0xFFFFFF : 1;
            if (t == 6)
                return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
            if (t == 2) {
                const uint32_t v = 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
                return keyed ? (a < 0x40 ? 0 : v) : (p == 0 ? 0 : v);
            }
            {
                const uint32_t v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
                return keyed ? (a < 0x40 ? 0 : v ? v : 1) : v;
            }
        case 6:
            if (t == 6)
                return p;
            // Multiplying by 17 repeats the four bits, so 15 reaches 255 and 8 becomes 0x88.
            return ((p >> 12) * 17) << 24 | ((p >> 8 & 15) * 17) << 16 | ((p >> 4 & 15) * 17) << 8 | (p & 15) * 17;
        default:   // 7
            // Red and blue change places while bit 15 and green stay, so applying it twice
            // restores the value.
            return ((p & 0x7C00) >> 10) | (p & 0x83E0) | ((p & 0x1F) << 10);
        }
    }

    // Follows the route until the target.
    uint32_t convert(uint8_t from, uint8_t to, uint32_t p) const
    {
        // Compares codes and not indexes, so 0x40 to 0x7a still takes one step, which leaves the
        // value alone. The longest routes take four steps, such as 0x7f, 0x7d, 0x78, 0x7b, 0x7a;
        // the bound of ten stops a route table with a loop from hanging the test.
        uint8_t type = from;
        for (int n = 0; n < 10 && !(type == to); n++) {
            const uint8_t next = ROUTE[indexof(type)][indexof(to)];
            p = step(indexof(type), next, p);
            type = next;
        }
        return p;
    }
};

uint32_t readpixel(const uint8_t* row, int bits, int i)
{
    switch (bits) {
    // The even pixel sits in the low half of the byte: 0x31 holds 1, then 3.
    case 4: return i & 1 ? row[i / 2] >> 4 : row[i / 2] & 15;
    case 8: return row[i];
    case 15:
    case 16: return readle16(row + 2 * i);
    case 24: return readle24(row + 3 * i);
    default: return readle32(row + 4 * i);
    }
}

void writepixel(uint8_t* row, int bits, int i, uint32_t v)
{
    switch (bits) {
    // Rewrites one half and keeps the neighbour's. The value must be below 16 or it would spill
    // into the other half.
    case 4: row[i / 2] = static_cast<uint8_t>(i & 1 ? (row[i / 2] & 15) | v << 4 : (row[i / 2] & 0xF0) | v); break;
    case 8: row[i] = static_cast<uint8_t>(v); break;
    case 15:
    case 16: writele16(row + 2 * i, v); break;
    case 24: writele24(row + 3 * i, v); break;
    default: writele32(row + 4 * i, v);
    }
}

// Sample pixel values of a type, with its transparent and key values among them.
std::vector<uint32_t> samples(uint8_t code, uint16_t key)
{
    // The indexes 1, 7, 9 and 255 hit the special entries of the colour table used below. The
    // 32-bit values include alpha 0x3F and 0x40, on either side of the transparency limit.
    switch (shapetypebits(code)) {
    case 4: return {0, 1, 7, 15, 9};
    case 8: return {0, 1, 100, 254, 255};
    case 15: return {0, 0x7C00, 0x03E0, 0x801F, 0x7FFF, 0x4210, key};
    case 16: return {0, 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x8410, key};
    case 24: return {0, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF};
    default: return {0, 0xFF000000, 0x3FFFFFFF, 0x40FF0000, 0x8000FF00, 0xFF0000FF, 0x12345678, 0xFFFFFFFF};
    }
}

class Conversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        libreporterrors = 1;
        shapekeycolour = 0x4210;
        // A palette of distinct opaque colours, black at 0.
        uint32_t colours[256];
        // For large i the product runs into the alpha byte, but the OR keeps that at 0xFF: entry
        // 255 is 0xFF0201FB.
        for (int i = 0; i < 256; i++)
            colours[i] = 0xFF000000u | uint32_t(i) * 0x010305u;
        setpaletteargb(0, 256, colours);
    }
    void TearDown() override
    {
        shapekeycolour = 0;
        freeinversepalette();
    }
};

TEST_F(Conversion, TypeIndexes)
{
    // 0xfb is 0x7b with its top bit set and is not recognised, so callers must mask the code
    // first. Unsupported depths passed to bppindex give 0, the same as depth 4, and not -1.
    struct Case {
        uint8_t code;
        int index;
    } cases[] = {{0x7a, 0}, {0x40, 0}, {0x7b, 1}, {0x41, 1}, {0x7e, 2}, {0x78, 3}, {0x7f, 4}, {0x43, 4},
                 {0x7d, 5}, {0x6d, 6}, {0x42, 7}, {0x79, -1}, {0x44, -1}, {0x22, -1}, {0xfb, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(shapetypeindex(c.code), c.index) << std::hex << int(c.code);
    const int bpp[][2] = {{4, 0}, {8, 1}, {15, 2}, {16, 3}, {24, 4}, {32, 5}, {1, 0}, {12, 0}};
    for (const auto& b : bpp)
        EXPECT_EQ(bppindex(b[0]), b[1]) << b[0];
}

// Every source type (padded ones included) to every target, keyed and plain,
// with and without the shape's own colour table: the pixels the route of
// steps gives, one temporary kept, none leaked.
TEST_F(Conversion, EveryRoutedPairGivesTheStepsValues)
{
    const uint8_t sources[] = {0x7a, 0x40, 0x7b, 0x41, 0x7e, 0x78, 0x7f, 0x43, 0x7d, 0x6d, 0x42};
    // A colour table with a transparent, an opaque black and a half-covered entry.
    Bytes table(256 * 4);
    for (int i = 0; i < 256; i++)
        writele32(table.data() + 4 * i, 0xFF000000u | uint32_t(i * 0x010203));
    writele32(table.data() + 4 * 1, 0xFF000000u);
    writele32(table.data() + 4 * 7, 0x20FFFFFFu);
    writele32(table.data() + 4 * 9, 0x00000000u);
    // Alpha 0 over a real colour tells the modes apart: to 24 bits, keyed gives 0 and plain gives
    // 0x123456.
    writele32(table.data() + 4 * 255, 0x00123456u);
    for (int withtable = 0; withtable < 2; withtable++)
        for (uint8_t from : sources)
            for (uint8_t to : CANONICAL)
                for (int keyed = 0; keyed < 2; keyed++) {
                    SCOPED_TRACE(testing::Message() << std::hex << int(from) << " -> " << int(to) << " keyed "
                                                    << keyed << " table " << withtable);
                    const std::vector<uint32_t> values = samples(from, shapekeycolour);
                    const int width = static_cast<int>(values.size());
                    Bytes bytes = buildshapebytes(from, width, 2, {});
                    auto* s = reinterpret_cast<ShapeHeader*>(bytes.data());
                    const int bits = shapetypebits(from);
                    for (int y = 0; y < 2; y++)
                        for (int i = 0; i < width; i++)
                            writepixel(shapepixels(s) + y * shaperowbytes(s), bits, i, values[size_t(i)]);
                    if (withtable) {
                        appendclut(bytes, CLUT_ARGB, 256, table);
                        // Appending grows the vector and may move its storage, so the header
                        // pointer has to be taken again.
                        s = reinterpret_cast<ShapeHeader*>(bytes.data());
                    }
                    Ref ref;
                    ref.keyed = keyed;
                    ref.key = shapekeycolour;
                    ref.colours.assign(getpalettetable(), getpalettetable() + 256);
                    if (withtable)
                        for (int i = 0; i < 256; i++)
                            ref.colours[size_t(i)] = readle32(table.data() + 4 * i);

                    const uint32_t before = largestfreemem();
                    ShapeHeader* out = convertshapedepth(s, to, 0, keyed);
                    ASSERT_NE(out, nullptr);
                    EXPECT_EQ(shapetypeof(out), to);
                    EXPECT_EQ(shapewidth(out), width);
                    EXPECT_EQ(shapeheight(out), 2);
                    // The result stands alone, even when a colour table follows the source shape.
                    EXPECT_EQ(shapenextoffset(out), 0);
                    const int outbits = shapetypebits(to);
                    for (int y = 0; y < 2; y++)
                        for (int i = 0; i < width; i++)
                            EXPECT_EQ(readpixel(shapepixels(out) + y * shaperowbytes(out), outbits, i),
                                      ref.convert(from, to, values[size_t(i)]))
                                << "pixel " << i << " value " << values[size_t(i)];
                    freememadr(out);
                    // Equal free memory before and after shows that the in-between shapes of a
                    // route with several steps were released too.
                    EXPECT_EQ(largestfreemem(), before);
                }
}

TEST_F(Conversion, SixteenToEightUsesTheInverseTableWhenThereIsOne)
{
    Bytes bytes = buildshapebytes(SHAPE_16BIT, 3, 1, {});
    auto* s = reinterpret_cast<ShapeHeader*>(bytes.data());
    writele16(shapepixels(s), 0xF800);
    writele16(shapepixels(s) + 2, 0x07E0);
    writele16(shapepixels(s) + 4, 0xFFFF);
    // Converted before any inverse table exists, so the entries come from a search. The order
    // matters: after updateinversepalette the same call reads the table.
    ShapeHeader* plain = convertshape(s, SHAPE_8BIT);
    ASSERT_NE(plain, nullptr);
    updateinversepalette();
    ASSERT_NE(getinversepalette(), nullptr);
    ShapeHeader* inverse = convertshape(s, SHAPE_8BIT);
    ASSERT_NE(inverse, nullptr);
    EXPECT_EQ(shapepixels(inverse)[0], getinversepalette()[31 << 10]);
    EXPECT_EQ(shapepixels(inverse)[1], getinversepalette()[31 << 5]);
    EXPECT_EQ(shapepixels(inverse)[2], getinversepalette()[0x7FFF]);
    EXPECT_EQ(shapepixels(plain)[0], nearestcolour(getpalettetable(), 0xFFF80000));
    freememadr(plain);
    freememadr(inverse);
}

TEST_F(Conversion, EdgeCasesOfTheSteps)
{
    // 0x7C00 to the exchanged layout and back.
    Bytes red = buildshapebytes(SHAPE_15BIT, 1, 1, {0x00, 0x7C});
    ShapeHeader* swapped = convertshape(reinterpret_cast<ShapeHeader*>(red.data()), SHAPE_15BITSWAP);
    ASSERT_NE(swapped, nullptr);
    EXPECT_EQ(readle16(shapepixels(swapped)), 0x001Fu);
    ShapeHeader* back = convertshape(swapped, SHAPE_15BIT);
    EXPECT_EQ(readle16(shapepixels(back)), 0x7C00u);
    freememadr(swapped);
    freememadr(back);

    // 4444 with alpha 15, red 8, green 0, blue 15.
    Bytes a4 = buildshapebytes(SHAPE_4444, 1, 1, {0x0F, 0xF8});
    ShapeHeader* wide = convertshape(reinterpret_cast<ShapeHeader*>(a4.data()), SHAPE_32BIT);
    EXPECT_EQ(readle32(shapepixels(wide)), 0xFF8800FFu);
    freememadr(wide);

    // Same type: a copy, with hot spot and position (flags cleared) kept.
    Bytes same = buildshapebytes(SHAPE_24BIT, 2, 1, {1, 2, 3, 4, 5, 6}, 3, -4, 100, -7);
    // Sets flag bits in the upper half of the position's second byte. The copy must clear them and
    // still give 100.
    same[13] |= 0x50;
    ShapeHeader* copy = convertshape(reinterpret_cast<ShapeHeader*>(same.data()), SHAPE_24BIT);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(static_cast<void*>(copy), static_cast<void*>(same.data()));
    EXPECT_EQ(std::memcmp(shapepixels(copy), same.data() + 16, 6), 0);
    EXPECT_EQ(shapehotx(copy), 3);
    EXPECT_EQ(shapehoty(copy), -4);
    EXPECT_EQ(shapeposx(copy), 100);
    EXPECT_EQ(shapeposy(copy), -7);
    EXPECT_EQ(copy->posx[1] & 0xF0, 0);
    EXPECT_STREQ(getmemname(copy), "24to24");
    EXPECT_EQ(std::memcmp(shapepixels(copy) + 6, "CSHP", 4), 0);   // one row of 6 bytes, then the sentinel
    freememadr(copy);

    // An 8-bit shape keyed to 16 bits: entry 255 of alpha 0 gives 0, black 1.
    Bytes eight = buildshapebytes(SHAPE_8BIT, 3, 1, {255, 0, 2});
    // All colours are black, so only alpha separates the pixels: index 255 is transparent and
    // gives 0, while index 0 is an opaque black and gives 1.
    appendclut(eight, CLUT_RGB24, 256, Bytes(768, 0));
    ShapeHeader* sixteen = convertshapebpp(reinterpret_cast<ShapeHeader*>(eight.data()), 16);
    EXPECT_EQ(readle16(shapepixels(sixteen)), 0u);
    EXPECT_EQ(readle16(shapepixels(sixteen) + 2), 1u);
    freememadr(sixteen);
}

TEST_F(Conversion, TranslationTakesPaletteColours)
{
    uint8_t table[256];
    // Applying this table twice gives back the original index, so a second translation on the way
    // would show: pixels 1 and 3 must become 14 and 12.
    for (int i = 0; i < 256; i++)
        table[i] = static_cast<uint8_t>(i ^ 0x0F);
    settranslatetable(table);
    // A 4-bit shape goes through 8 bits first; the translation is applied once.
    Bytes four = buildshapebytes(SHAPE_4BIT, 2, 1, {0x31});
    ShapeHeader* out = convertshapedepth(reinterpret_cast<ShapeHeader*>(four.data()), SHAPE_32BIT, 1, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(readle32(shapepixels(out)), getpalettetable()[1 ^ 0x0F]);
    EXPECT_EQ(readle32(shapepixels(out) + 4), getpalettetable()[3 ^ 0x0F]);
    freememadr(out);
    // TearDown doesn't reset the translation, so the identity is put back here for the tests that
    // follow.
    for (int i = 0; i < 256; i++)
        table[i] = static_cast<uint8_t>(i);
    settranslatetable(table);
}

TEST_F(Conversion, TwentyFourToEightFreesItsTemporariesAndOutOfMemoryLeavesNothing)
{
    Bytes bytes = buildshapebytes(SHAPE_24BIT, 40, 40, Bytes(4800, 0x80));
    const auto* s = reinterpret_cast<ShapeHeader*>(bytes.data());
    const uint32_t before = largestfreemem();
    ShapeHeader* out = convertshape(s, SHAPE_8BIT);
    ASSERT_NE(out, nullptr);
    // The route is 24 to 32, 32 to 16, then 16 to 8 bits, and the block carries the name of the
    // last step.
    EXPECT_STREQ(getmemname(out), "16to8");
    freememadr(out);
    EXPECT_EQ(largestfreemem(), before);

    // A class with room for the first step (24 to 32 bits) but not the second.
    TinyDefaultClass tiny(40 * 40 * 4 + 1200);
    const uint32_t room = largestfreemem();
    EXPECT_EQ(convertshape(s, SHAPE_8BIT), nullptr);
    EXPECT_EQ(largestfreemem(), room);
}

TEST_F(Conversion, InvalidTypesAreReported)
{
    // Each case has one bad type and one good one, so the message shows which of the two was
    // refused.
    ReportCase cases[] = {
        {[] {
             Bytes b = buildshapebytes(SHAPE_1BIT, 8, 1, {});
             convertshape(reinterpret_cast<ShapeHeader*>(b.data()), SHAPE_8BIT);
         },
         "convertshapedepth - INVALID SOURCE SHAPE TYPE \\(\\$79\\)\n"},
        {[] {
             Bytes b = buildshapebytes(SHAPE_8BIT, 8, 1, {});
             convertshape(reinterpret_cast<ShapeHeader*>(b.data()), 0x44);
         },
         "convertshapedepth - INVALID DESTINATION SHAPE TYPE SPECIFIED \\(\\$44\\)\n"},
    };
    expectreports(cases);
}

}  // namespace
