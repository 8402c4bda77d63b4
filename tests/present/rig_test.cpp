// The test rig itself: goldens with their tolerance, the memory display, the
// recording driver's texture lives and the test clock.
#include "rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "lib/korven/drivertree.h"
#include "lib/korven/hal.h"

namespace {

using rig::Frame;

// Colour bars over a grey ramp, drawn into the back page of the 8-bit display.
void drawtestcard()
{
    rig::setbarspalette();
    WindowRecord* back = getbackwindowrec();
    // Eight bars of 80 columns fill the 640 pixel width down to row 319, in indices 200 to 207.
    for (int i = 0; i < 8; i++)
        fillvideowindow(back, i * 80, 0, 80, 320, uint32_t(200 + i));
    // The ramp takes the rows below the bars. x * 199 / 639 runs from 0 at the left edge to 199 at
    // x = 639, so it stops short of the bars' indices.
    for (int x = 0; x < 640; x++)
        fillvideowindow(back, x, 320, 1, 160, uint32_t(x * 199 / 639));
    // The card was drawn into the back page, while indices() and expected() read the page on show,
    // so the flip must come before either is called.
    pageflip();
}

class MemoryDisplayTest : public ::testing::Test {
protected:
    rig::MemoryDisplay display;
    void SetUp() override
    {
        rig::startlibrary();
        // A fatal failure here keeps the test body from running, but TearDown still closes the
        // display.
        ASSERT_TRUE(display.open());
    }
    void TearDown() override { display.close(); }
};

TEST_F(MemoryDisplayTest, ATestCardMatchesItsGolden)
{
    drawtestcard();
    const Frame f = display.presented();
    // presented() gives an empty frame of width 0 when the window never shows the page; stopping
    // here keeps the pixel reads below inside the frame.
    ASSERT_EQ(f.width, 640);
    const rig::GoldenResult r = rig::matchgolden(f, "testcard");
    EXPECT_TRUE(r.match) << r.message;
    // The page's indices and the palette give the frame.
    const std::vector<uint8_t> idx = display.indices();
    // Pixel (10, 0) lies in the first bar; (600, 100) lies in bar 600 / 80 = 7, index 207.
    EXPECT_EQ(idx[10], 200);
    EXPECT_EQ(idx[100 * 640 + 600], 207);
    EXPECT_EQ(rig::MemoryDisplay::palette()[201] & 0xFFFFFF, 0xFFFF00u);
    EXPECT_DOUBLE_EQ(rig::colourshare(f, 80, 0, 160, 320, 0xFFFF00), 1.0);
    // Columns 0 to 159 hold the white bar and the yellow one, 80 columns each, hence one half.
    EXPECT_DOUBLE_EQ(rig::colourshare(f, 0, 0, 160, 320, 0xFFFF00), 0.5);
    EXPECT_EQ(rig::framehash(f), rig::framehash(display.expected()));
}

TEST_F(MemoryDisplayTest, OneBlockBeyondTheToleranceFailsWithAPicture)
{
    drawtestcard();
    Frame f = display.presented();
    ASSERT_EQ(f.width, 640);
    ASSERT_TRUE(rig::matchgolden(f, "testcard").match);
    // The square starts at multiples of 8, so it is exactly one thumbnail block. It lies in the
    // white bar: red drops from 255 to 223 and the block's mean moves by the full 32.
    for (int y = 240; y < 248; y++)
        for (int x = 40; x < 48; x++)
            f.at(x, y) ^= 0x200000;   // red moves by 32 in one block
    const rig::GoldenResult r = rig::matchgolden(f, "testcard");
    EXPECT_FALSE(r.match);
    EXPECT_EQ(r.over, 1);
    ASSERT_FALSE(r.ppm.empty());
    EXPECT_TRUE(std::filesystem::exists(r.ppm));
    // The header is 3 bytes of "P6", 8 of "640 480" and 4 of "255", line ends included; three
    // bytes per pixel follow.
    EXPECT_EQ(std::filesystem::file_size(r.ppm), 15u + 640 * 480 * 3);
    std::filesystem::remove(r.ppm);
}

TEST(Golden, SmallDifferencesAreAllowedOnOnePercentOfTheBlocks)
{
    const std::vector<uint8_t> want(rig::THUMBW * rig::THUMBH * 3, 100);
    // One percent of the 4800 blocks is 48, so 48 blocks off by 3 pass and 49 fail. A difference
    // of 2 is not yet small, so every block may have it; 6 is the largest allowed, and a single
    // block at 7 fails.
    struct {
        int blocks;   // blocks changed
        int by;       // in one channel
        bool match;
    } cases[] = {{0, 0, true}, {4800, 2, true}, {48, 3, true}, {49, 3, false}, {48, 6, true}, {1, 7, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> got = want;
        for (int i = 0; i < c.blocks; i++)
            got[i * 3 + 1] = uint8_t(100 + c.by);
        EXPECT_EQ(rig::comparethumbnails(want, got).match, c.match) << c.blocks << " by " << c.by;
    }
    // The text form reads back as written.
    std::vector<uint8_t> t(rig::THUMBW * rig::THUMBH * 3);
    // The product wraps at 256 and, 7 being odd, runs through every byte value, including those
    // that need a leading zero in hex.
    for (size_t i = 0; i < t.size(); i++)
        t[i] = uint8_t(i * 7);
    std::vector<uint8_t> back;
    ASSERT_TRUE(rig::parsethumbnail(rig::formatthumbnail(t), back));
    EXPECT_EQ(back, t);
    EXPECT_FALSE(rig::parsethumbnail("thumbnail 80 59\n", back));
}

TEST(TestClock, ATickWaitMovesTheClockAndCostsNoTime)
{
    rig::startlibrary();
    rig::TestClock clock;
    clock.start();
    const auto real = std::chrono::steady_clock::now();
    const uint32_t before = rig::TestClock::ticks();
    for (int i = 0; i < 24; i++) {
        settickmark(1);
        waittickmark();
    }
    EXPECT_EQ(rig::TestClock::ticks() - before, 24u);
    settickmark(500);
    EXPECT_EQ(waittickmark(), 0u);
    EXPECT_EQ(rig::TestClock::ticks() - before, 524u);
    // The waits add up to 5.24 s on the manual clock, so waiting them out in real time would break
    // this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - real, std::chrono::seconds(4));
    // The hook and the manual clock are global, so they are put back for the tests that follow.
    clock.stop();
}

TEST(RecordingDriver, ADrawWithAReleasedTextureIsFlagged)
{
    rig::startlibrary();
    DriverTree tree;
    ASSERT_EQ(KORVEN_setdriver("!korven\\korvtest.dll"), 1);
    DriverControls& d = tree.control("korven\\korvtest.dll");
    d.setuniquehandles(1);
    const TextureHandle a = korven.KORVEN_talloc(128, 128, 4, 0, 0);
    korven.KORVEN_settexture(a);
    DriverVertex v[4] = {};
    // Each vertex carries its index in x (0, 10, 20, 30) and in the colour's low byte, so the
    // recorded ones can be told apart.
    for (int i = 0; i < 4; i++) {
        v[i].x = float(i * 10);
        v[i].colour = 0xFF000000u | uint32_t(i);
    }
    korven.KORVEN_drawquad(&v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(d.errors(), 0);

    korven.KORVEN_treset();
    const TextureHandle b = korven.KORVEN_talloc(128, 128, 4, 0, 0);
    EXPECT_NE(a, b);
    korven.KORVEN_drawtri(&v[0], &v[1], &v[2]);   // the old handle is still selected
    korven.KORVEN_settexture(a);
    korven.KORVEN_tupdate(a, "\1\2", nullptr);
    // One error each for the triangle drawn, the selection and the update with the old handle.
    EXPECT_EQ(d.errors(), 3);

    const std::vector<TestDraw> draws = d.drawlist();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].kind, TESTDRAW_QUAD);
    EXPECT_EQ(draws[0].dead, 0);
    EXPECT_EQ(draws[0].texture, a);
    EXPECT_EQ(draws[1].kind, TESTDRAW_TRI);
    EXPECT_EQ(draws[1].dead, 1);
    const std::vector<DriverVertex> quad = d.drawvertices(draws[0]);
    ASSERT_EQ(quad.size(), 4u);
    EXPECT_EQ(quad[3].x, 30.0f);
    EXPECT_EQ(quad[2].colour, 0xFF000002u);
    EXPECT_NE(d.calls().find("error draw with dead texture"), std::string::npos);

    // Meshes keep their vertices through the index list.
    const int32_t fan[6] = {0, 1, 2, 0, 2, 3};
    korven.KORVEN_settexture(b);
    korven.KORVEN_drawtrimesh(2, v, fan);
    const std::vector<TestDraw> more = d.drawlist();
    ASSERT_EQ(more.size(), 3u);
    // The count is of indices, two triangles of three, not of the four vertices; the last index is
    // 3, whose x is 30.
    EXPECT_EQ(more[2].count, 6);
    EXPECT_EQ(d.drawvertices(more[2])[5].x, 30.0f);
    EXPECT_EQ(d.errors(), 3);
    d.setuniquehandles(0);
}

}  // namespace
