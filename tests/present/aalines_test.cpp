#include "present/aalines.h"

#include <gtest/gtest.h>

#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/wins.h"
#include "testarena.h"

namespace {

constexpr int32_t ONE = 65536;

class AALines : public ::testing::Test {
protected:
    WindowRecord* w = nullptr;
    uint8_t palette[768];
    uint8_t table[AATABLE_BYTES];
    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        setrowspacewords(ROWSPACE_WORDS);
        initrow();
        w = createwindow(64, 48, 8, 0);
        ASSERT_NE(w, nullptr);
        setcurrentwindow(w);
        fillwindow(1);
        setaaclip(0, 0, 64 * ONE, 48 * ONE);
        // A table that says what happened: level k over pixel i gives 100 + k.
        table[0] = 200;
        for (int k = 1; k <= 16; k++)
            for (int i = 0; i < 256; i++)
                table[4 + 256 * (k - 1) + i] = uint8_t(100 + k);
    }
    void TearDown() override
    {
        nullwindow();
        freewindow(w);
        freerowspace();
    }
    uint8_t at(int x, int y) const { return w->base[w->rows[y] + w->columns[x]]; }
    int touched() const
    {
        int n = 0;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++)
                n += at(x, y) != 1;
        return n;
    }
};

TEST_F(AALines, TheTableBlendsTowardTheLineColour)
{
    for (int i = 0; i < 256; i++) {
        palette[3 * i] = uint8_t(i);
        palette[3 * i + 1] = uint8_t(i);
        palette[3 * i + 2] = uint8_t(i);
    }
    palette[3 * 77] = 250;   // the line colour itself
    palette[3 * 77 + 1] = 20;
    palette[3 * 77 + 2] = 20;
    setpalette(0, 256, palette);
    uint8_t* t = makeaatable(250, 20, 20, palette);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[1], 250);
    EXPECT_EQ(t[3], 20);
    for (int i : {0, 100, 255})
        EXPECT_EQ(t[4 + 256 * 15 + i], 77) << i;   // level 16 is the line colour's pixel
    freememadr(t);
}

TEST_F(AALines, ShorterThanAPixelBothWaysDrawsNothing)
{
    drawaaband(10 * ONE, 10 * ONE, 10 * ONE + ONE - 1, 10 * ONE + ONE / 2, table, 4 * ONE, 4 * ONE);
    EXPECT_EQ(touched(), 0);
}

TEST_F(AALines, SteepBandCoversItsRows)
{
    // x = 20.5, width 4: edges at 18.5 and 22.5 on rows 5..14.
    drawaaband(20 * ONE + ONE / 2, 5 * ONE, 20 * ONE + ONE / 2, 15 * ONE, table, 4 * ONE, 4 * ONE);
    for (int y = 5; y < 15; y++) {
        EXPECT_EQ(at(17, y), 1);
        EXPECT_EQ(at(18, y), 100 + 8);   // half covered
        EXPECT_EQ(at(19, y), 200);
        EXPECT_EQ(at(21, y), 200);
        EXPECT_EQ(at(22, y), 100 + 8);
        EXPECT_EQ(at(23, y), 1);
    }
    EXPECT_EQ(at(20, 4), 1);
    EXPECT_EQ(at(20, 15), 1);
}

TEST_F(AALines, OnePixelSpanBlendsOnlyAboveFullCoverage)
{
    // Edges 30.25 and 30.5 in one pixel: a = 12, b = 8, level 4.
    drawaaedge(30 * ONE + ONE / 4, 2 * ONE, 30 * ONE + ONE / 4, 4 * ONE, table, ONE / 4, ONE / 4, 1);
    EXPECT_EQ(at(30, 2), 100 + 4);
    // Edges 30.5 and 30.5: a + b = 16, untouched.
    fillwindow(1);
    drawaaband(30 * ONE + ONE / 2, 2 * ONE, 30 * ONE + ONE / 2, 4 * ONE, table, 0, 0);
    EXPECT_EQ(touched(), 0);
}

TEST_F(AALines, ExactDiagonalGoesByColumns)
{
    // Drawn by columns, a thick diagonal band covers whole pixels above and below the line in each column.
    drawaaband(10 * ONE, 10 * ONE, 20 * ONE, 20 * ONE, table, 6 * ONE, 6 * ONE);
    EXPECT_EQ(at(12, 12), 200);
    EXPECT_EQ(at(12, 14), 200);   // below the line in its column
    EXPECT_EQ(at(12, 9), 100 + 16);   // the first pixel of the column's span, wholly covered
    EXPECT_EQ(at(12, 8), 1);
    EXPECT_EQ(at(20, 20), 1);     // columns 10..19
}

TEST_F(AALines, EdgesLieOnTheSideTheyAreAskedFor)
{
    const struct {
        int32_t x0, y0, x1, y1;
        int32_t side;
        int x, y;   // a pixel inside the band
        int ox, oy; // its mirror across the segment, outside
    } cases[] = {
        {20, 5, 20, 25, 1, 22, 15, 17, 15},   // down: left of travel is +x
        {20, 25, 20, 5, 1, 17, 15, 22, 15},   // up: -x
        {5, 20, 40, 20, 1, 20, 17, 20, 22},   // right: -y
        {40, 20, 5, 20, 1, 20, 22, 20, 17},   // left: +y
        {20, 5, 20, 25, 0, 17, 15, 22, 15},   // right of travel is the other side
        {5, 20, 40, 20, 0, 20, 22, 20, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << " side " << c.side);
        fillwindow(1);
        drawaaedge(c.x0 * ONE, c.y0 * ONE, c.x1 * ONE, c.y1 * ONE, table, 4 * ONE, 4 * ONE, c.side);
        EXPECT_EQ(at(c.x, c.y), 200);
        EXPECT_EQ(at(c.ox, c.oy), 1);
    }
}

TEST_F(AALines, NothingOutsideTheClipWindow)
{
    setaaclip(10 * ONE, 0, 40 * ONE, 48 * ONE);
    // A band across the left edge, and one wider than the whole window.
    drawaaband(10 * ONE, 5 * ONE, 12 * ONE, 30 * ONE, table, 6 * ONE, 6 * ONE);
    drawaaband(25 * ONE, 32 * ONE, 25 * ONE, 46 * ONE, table, 200 * ONE, 200 * ONE);
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) {
            if (x < 10 || x >= 40) {
                ASSERT_EQ(at(x, y), 1) << x << "," << y;
            }
        }
    EXPECT_EQ(at(11, 10), 200);
    EXPECT_EQ(at(39, 40), 200);
}

}  // namespace
