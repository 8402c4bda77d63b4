/*
 * Checks window creation, the row and column offset tables behind each window, the pool those
 * tables come from, clipping, record validation and save/restore of the current window. A pixel's
 * address is the window's base plus a row entry plus a column entry, and windows with equal tables
 * share them. The tests act on global state: the row space, the current window and
 * libreporterrors. Row space must be set up by initrow before a window can be made, and expected
 * failures run as small functions whose report text is matched.
 */
#include "lib/gfx/wins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/core/memory.h"
#include "lib/reportcases.h"
#include "lib/gfx/display.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"
#include "lib/gfx/rowspace.h"

namespace {

using Windows = RowSpaceTest;

TEST_F(Windows, CreateWindowSizesAndDepths)
{
    // The stride is the row's bits rounded up to whole bytes: 9 pixels at 1 bpp need 2 bytes, 3 at
    // 24 bpp need 9. Depth 15 is stored in 16 bits, so 640 pixels take 1280. Sizes one past
    // 16384x8192 must be refused.
    struct Case {
        int width, height, bpp;
        bool made;
        int stride;
    } cases[] = {
        {640, 480, 15, true, 1280}, {1, 1, 1, true, 1},     {100, 10, 4, true, 50}, {16384, 1, 8, true, 16384},
        {3, 2, 24, true, 9},        {7, 1, 1, true, 1},     {9, 1, 1, true, 2},     {1, 8193, 8, false, 0},
        {16385, 1, 8, false, 0},    {-1, 5, 8, false, 0},   {5, 5, 12, false, 0},   {5, 5, 2, false, 0},
    };
    // A 16384-wide window needs more than the default row space for its columns.
    setrowspacewords(40000);
    initrow();
    // With reporting off, a refused request comes back as null, which the loop compares with made.
    libreporterrors = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
        WindowRecord* w = createwindow(c.width, c.height, c.bpp, 0);
        ASSERT_EQ(w != nullptr, c.made);
        if (!w)
            continue;
        EXPECT_EQ(w->id, WINDOW_ID);
        EXPECT_EQ(w->stride, c.stride);
        EXPECT_EQ(w->bpp, c.bpp);
        EXPECT_EQ(w->type, getshapetype(c.bpp));
        EXPECT_EQ(w->page, PAGE_MEMORY);
        EXPECT_EQ(w->maxx, c.width);
        EXPECT_EQ(w->maxy, c.height);
        // The pixels follow the 16-byte shape header, whose type, width and
        // height are set.
        EXPECT_EQ(w->base[0], w->type);
        // The header's width is 16 bits, low byte first, at offset 4.
        EXPECT_EQ(w->base[4] | w->base[5] << 8, c.width & 0xFFFF);
        // Row entries count from base, not from the first pixel, so they include the header: the
        // last row of 640x480x15 is at 16 + 479 * 1280 = 613136.
        EXPECT_EQ(w->rows[c.height - 1], SHAPEHEADER_BYTES + (c.height - 1) * c.stride);
        const int bits = c.bpp == 15 ? 16 : c.bpp;
        // The product is taken before the shift, so pixels sharing a byte get the same entry:
        // column 99 at 4 bpp is 396 >> 3 = 49.
        EXPECT_EQ(w->columns[c.width - 1], (c.width - 1) * bits >> 3);
        freewindow(w);
    }
}

TEST_F(Windows, CreateWindowReportsBadRequests)
{
    ReportCase cases[] = {
        {[] { createwindow(1, 8193, 8, 0); },
         "createwindow - INVALID WINDOW DIMENSIONS\nrequested: 1x8193x8 maximum: 16384x8192\n"},
        {[] { createwindow(5, 5, 12, 0); },
         "createwindow - INVALID DEPTH\nrequested: 5x5x12 BPP MUST BE 1,4,8,15,16,24,OR 32\n"},
        {[] {
             // The 5x5x8 request is valid in itself, so only the absent row space can make it
             // fail.
             freerowspace();
             createwindow(5, 5, 8, 0);
         },
         "createwindow - ROW TABLE MANAGER NOT INITIALIZED\ncall initrow or initgraphics first.  requested: 5x5x8.\n"},
    };
    expectreports(cases);
}

TEST_F(Windows, EqualTablesAreSharedAndOutliveOneOwner)
{
    WindowRecord* a = createwindow(64, 32, 8, 0);
    WindowRecord* b = createwindow(64, 32, 8, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->rows, b->rows);
    EXPECT_EQ(a->columns, b->columns);
    int32_t* rows = b->rows;
    // Giving up one owner must leave the shared tables in place for b.
    freewindow(a);
    for (int y = 0; y < 32; y++)
        ASSERT_EQ(rows[y], 16 + y * 64);
    // A new table of other values must not land on the survivor's.
    WindowRecord* c = createwindow(64, 32, 32, 0);
    // At 32 bpp the rows are 256 bytes apart and the columns 4, so c can share neither table with
    // b.
    ASSERT_TRUE(c);
    for (int y = 0; y < 32; y++)
        ASSERT_EQ(rows[y], 16 + y * 64);
    freewindow(b);
    freewindow(c);
}

TEST_F(Windows, OneBitAndFourBitColumnTablesAreNotShared)
{
    // Their first two entries agree (0, 0); the rest do not.
    WindowRecord* one = createwindow(16, 1, 1, 0);
    WindowRecord* four = createwindow(16, 1, 4, 0);
    ASSERT_TRUE(one && four);
    EXPECT_NE(one->columns, four->columns);
    // Entry 15 is 15 >> 3 = 1 at one bit and 60 >> 3 = 7 at four bits.
    EXPECT_EQ(one->columns[15], 1);
    EXPECT_EQ(four->columns[15], 7);
    freewindow(one);
    freewindow(four);
}

TEST_F(Windows, RowTablesSplitAndMergeBack)
{
    // The first argument is the starting value and the second the step, so b[99] is 5 + 99 = 104.
    // Different starts keep the three tables distinct.
    int32_t* a = allocrows(0, 1, 0, 100);
    int32_t* b = allocrows(5, 1, 0, 100);
    int32_t* c = allocrows(9, 1, 0, 100);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(b[99], 104);
    // Freed out of order, the pieces must still join into one run, or the large request below
    // would fail.
    removewindow(b);
    removewindow(a);
    removewindow(c);
    // All merged again: one table as large as the space allows fits.
    int32_t* whole = allocrows(1, 1, 0, ROWSPACE_WORDS - 5);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole[ROWSPACE_WORDS - 6], ROWSPACE_WORDS - 5);
    // The large table has used up the space, so even a single entry must be refused with null.
    EXPECT_EQ(allocrows(2, 1, 0, 1), nullptr);
    removewindow(whole);
}

TEST_F(Windows, RowSpaceFaultsAreCleanReports)
{
    // Expected texts are patterns, hence the escaped parentheses here.
    ReportCase cases[] = {
        {[] {
             setrowspacewords(203);
             initrow();
         },
         "initrow - INSUFFICIENT ROW TABLE SPACE \\(203\\)\nMUST BE AT LEAST 204.\n"},
        {[] {
             // Running out of row space: a clean report, never a write past the block.
             setrowspacewords(204);
             // 204 words is the least initrow accepts, yet too few for a table of 300 columns.
             initrow();
             createwindow(300, 2, 8, 0);
         },
         "createwindowblock - OUT OF ROW SPACE\nrequested: 300x2\n"},
        {[] {
             // The pointer has five zeroed words in front of it and was never handed out by
             // allocrows.
             int32_t stray[8] = {};
             removewindow(stray + 5);
         },
         "removewindow - ROW SPACE CORRUPTED\n"},
    };
    expectreports(cases);
}

TEST_F(Windows, SetClipCapsAndKeepsOrder)
{
    WindowRecord* w = createwindow(640, 480, 8, 0);
    ASSERT_TRUE(w);
    ASSERT_EQ(setcurrentwindow(w), 1);
    // Each edge is capped on its own to 0..640 or 0..480, and min and max are never swapped. The
    // upper limit is the size itself, not the last pixel.
    struct Case {
        int minx, miny, maxx, maxy;
        int want[4];
    } cases[] = {
        {-5, -5, 10000, 10000, {0, 0, 640, 480}},
        {10, 20, 30, 40, {10, 20, 30, 40}},
        {50, 60, 10, 5, {50, 60, 10, 5}},   // min above max: empty, stored as given
        {700, 500, 700, 500, {640, 480, 640, 480}},
    };
    for (const Case& c : cases) {
        setclip(c.minx, c.miny, c.maxx, c.maxy);
        const WindowRecord* cur = getcurrentwindowrec();
        EXPECT_EQ(cur->minx, c.want[0]);
        EXPECT_EQ(cur->miny, c.want[1]);
        EXPECT_EQ(cur->maxx, c.want[2]);
        EXPECT_EQ(cur->maxy, c.want[3]);
    }
    // The current window is a copy: its clip does not reach the original.
    EXPECT_EQ(w->maxx, 640);
    clearclip();
    EXPECT_EQ(getcurrentwindowrec()->maxy, 480);
    freewindow(w);
}

TEST_F(Windows, CheckWindowRefusesFreedAndOutOfRangeRecords)
{
    WindowRecord* w = createwindow(8, 8, 8, 0);
    ASSERT_TRUE(w);
    // A copy passes the check like the original, so its fields can be spoiled one at a time and it
    // stays readable after w is freed.
    WindowRecord copy = *w;
    EXPECT_EQ(checkwindow(&copy), 1);
    libreporterrors = 0;
    WindowRecord bad = copy;
    bad.maxx = 16385;
    EXPECT_EQ(checkwindow(&bad), 0);
    bad = copy;
    bad.width = 0;
    EXPECT_EQ(checkwindow(&bad), 0);
    EXPECT_EQ(setcurrentwindow(&bad), 0);
    freewindow(w);
    copy.id = WINDOW_FREEDID;   // what freewindow left in the record
    EXPECT_EQ(checkwindow(&copy), 0);

    ReportCase cases[] = {
        {[] {
             WindowRecord r{};
             r.id = WINDOW_FREEDID;
             r.width = r.height = 4;
             r.bpp = 8;
             // Reporting was turned off above, and without it no text would appear to match.
             libreporterrors = 1;
             checkwindow(&r);
         },
         "checkwindow - BAD WINDOW FIELD 'id'.\nVALUE IS 6b4e4957.  SHOULD BE 57494e44.  4x4x8 @ [0-9a-f]+\n"},
        {[] {
             WindowRecord r{};
             // The id must be valid here, so that the width is the field reported.
             r.id = WINDOW_ID;
             r.width = 20000;
             r.height = 4;
             r.bpp = 8;
             libreporterrors = 1;
             checkwindow(&r);
         },
         "checkwindow - BAD WINDOW FIELD 'width'.\nVALUE IS 20000.  SHOULD BE 1..16384.  20000x4x8 @ [0-9a-f]+\n"},
    };
    expectreports(cases);
}

TEST_F(Windows, PushAndPopWindow)
{
    WindowRecord* w = createwindow(32, 16, 8, 0);
    ASSERT_TRUE(w);
    // pushwindow fills two records; the second holds the display window.
    WindowRecord saved[2];

    // Saved while no window was current: popping leaves the current window.
    nullwindow();
    pushwindow(saved);
    ASSERT_EQ(setcurrentwindow(w), 1);
    setclip(1, 2, 3, 4);
    WindowRecord* display = getdisplaywindowrec();
    const WindowRecord displaybefore = saved[1];
    // Spoiling the display record shows that popwindow restores it even when no current window was
    // saved.
    display->width = 999;
    popwindow(saved);
    EXPECT_EQ(getcurrentwindowrec()->width, 32);
    EXPECT_EQ(getcurrentwindowrec()->maxx, 3);
    EXPECT_EQ(display->width, displaybefore.width);

    // Saved with a window current: popping makes it current again, clip included.
    pushwindow(saved);
    nullwindow();
    EXPECT_EQ(getcurrentwindowrec()->id, 0u);
    popwindow(saved);
    EXPECT_EQ(getcurrentwindowrec()->id, WINDOW_ID);
    EXPECT_EQ(getcurrentwindowrec()->maxy, 4);
    freewindow(w);
}

TEST_F(Windows, DrawingThroughTheTablesLandsInTheShape)
{
    WindowRecord* w = createwindow(10, 4, 16, 0);
    ASSERT_TRUE(w);
    std::memset(w->base + SHAPEHEADER_BYTES, 0, 10 * 4 * 2);
    ASSERT_EQ(setcurrentwindow(w), 1);
    const WindowRecord* cur = getcurrentwindowrec();
    // Here the offset is (16 + 3 * 20) + 9 * 2 = 94, which is byte 78 of the pixels once the
    // header is taken off. The current record is a copy but points at the same shape memory, so
    // the write shows through w.
    uint8_t* p = cur->base + cur->rows[3] + cur->columns[9];
    p[0] = 0x34;
    p[1] = 0x12;
    const uint8_t* pixels = w->base + SHAPEHEADER_BYTES;
    EXPECT_EQ(pixels[(3 * 10 + 9) * 2], 0x34);
    EXPECT_EQ(pixels[(3 * 10 + 9) * 2 + 1], 0x12);
    freewindow(w);
}

}
