// The teams' flags: which file a team's flag comes from, what happens when it
// is missing or damaged or a replay is played back, how a flag looks on an
// 8-bit display, and the team flag picture.
#include <string>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/layoutobject.h"
#include "fe/objects/teamflags.h"
#include "fetest.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/wins.h"
#include "present/display.h"
#include "present/palettes.h"
#include "present/replayctl.h"
#include "present/rig.h"

namespace {

// An 8 x 4 flag with a palette of its own: the left half its colour 1, the
// right half the clear 255, the bottom row its colour 2.
std::vector<uint8_t> flagshape(uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> pixels(32, 255);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            pixels[size_t(y * 8 + x)] = y == 3 ? 2 : 1;
    std::vector<uint8_t> s = buildshapebytes(SHAPE_8BIT, 8, 4, pixels);
    std::vector<uint8_t> clut(3 * 256, 0);
    clut[3] = r, clut[4] = g, clut[5] = b;
    clut[6] = 255, clut[7] = 255, clut[8] = 255;
    appendclut(s, CLUT_RGB24, 256, clut);
    return s;
}

struct TeamFlags : fetest::Tree {
    rig::MemoryDisplay display;

    void SetUp() override
    {
        Tree::SetUp();
        use3dcard = 0;
        setreplaymode(0);
        setfemodefortests(2);
    }
    void TearDown() override
    {
        freeteamflags();
        setreplaymode(0);
        setfemodefortests(0);
        display.close();
        Tree::TearDown();
    }
    void putflag(int team, const std::string& content)
    {
        char name[64];
        std::snprintf(name, sizeof name, "fe\\ingame\\igflags\\%04d.FSH", team);
        put(name, content);
    }
    // A grey game palette whose entry 10 is red and 20 white.
    void gamepalette()
    {
        uint8_t pal[768];
        for (int i = 0; i < 256; i++)
            pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = uint8_t(i < 100 ? 60 : 120);
        pal[30] = 250, pal[31] = 0, pal[32] = 0;
        pal[60] = 255, pal[61] = 255, pal[62] = 255;
        setgamepalette(0, 256, pal, PALTYPE_RGB);
        applygamepalette();
    }
};

TEST_F(TeamFlags, TheCodeIsFourZeroPaddedDigits)
{
    char text[5] = "xxxx";
    uint32_t code = 1;
    EXPECT_EQ(teamflagcode(7, 1, text), 1);
    EXPECT_STREQ(text, "0007");
    EXPECT_EQ(teamflagcode(7, 0, &code), 1);
    EXPECT_EQ(code, makefourcc("0007"));
    EXPECT_EQ(teamflagcode(9999, 1, text), 1);
    EXPECT_STREQ(text, "9999");
    // Five digits fit no four-character field.
    EXPECT_EQ(teamflagcode(10000, 1, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(teamflagcode(10000, 0, &code), 0);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(teamflagcode(-3, 1, text), 0);
}

TEST_F(TeamFlags, EachTeamsFileGivesItsFlagAndABadOneGivesNone)
{
    putflag(7, fetest::shapebank({{"fl07", flagshape(250, 0, 0)}, {"more", flagshape(0, 0, 250)}}));
    putflag(12, "not a shape bank at all");
    loadteamflags(7, 12);
    ASSERT_NE(getteamflag(1), nullptr);
    EXPECT_EQ(shapewidth(getteamflag(1)), 8);
    EXPECT_EQ(getteamflag(0), nullptr);
    loadteamflags(13, 7);   // no file for 13
    EXPECT_EQ(getteamflag(1), nullptr);
    EXPECT_NE(getteamflag(0), nullptr);
    loadteamflags(10007, 7);   // an id no file can name
    EXPECT_EQ(getteamflag(1), nullptr);
    freeteamflags();
    EXPECT_EQ(getteamflag(0), nullptr);

    // Without a flag nothing is drawn and nothing fails.
    ASSERT_TRUE(display.open(8));
    ASSERT_EQ(selectbackwindow(), 1);
    clearclip();
    fillrect(0, 0, 64, 64, 7);
    drawteamflag(10, 10, 1, 1);
    EXPECT_EQ(readpixel(10, 10), 7u);
    nullwindow();
}

TEST_F(TeamFlags, DuringReplayPlaybackNothingLoadsOrDraws)
{
    putflag(7, fetest::shapebank({{"fl07", flagshape(250, 0, 0)}}));
    ASSERT_TRUE(display.open(8));
    gamepalette();
    loadteamflags(7, 7);
    ASSERT_NE(getteamflag(1), nullptr);
    ASSERT_EQ(selectbackwindow(), 1);
    clearclip();
    fillrect(0, 0, 64, 64, 7);
    setreplaymode(3);
    drawteamflag(10, 10, 1, 1);
    EXPECT_EQ(readpixel(10, 10), 7u);
    loadteamflags(7, 7);
    EXPECT_EQ(getteamflag(1), nullptr);
    EXPECT_EQ(getteamflag(0), nullptr);
    nullwindow();
}

TEST_F(TeamFlags, OnEightBitsTheFlagKeepsItsColoursAndItsClearPixels)
{
    putflag(7, fetest::shapebank({{"fl07", flagshape(250, 0, 0)}}));
    ASSERT_TRUE(display.open(8));
    gamepalette();
    loadteamflags(7, 0);
    remapteamflags();
    EXPECT_EQ(getteamflagremap(1)[255], 255);
    ASSERT_EQ(selectbackwindow(), 1);
    clearclip();
    fillrect(0, 0, 64, 64, 7);
    drawteamflag(10, 20, 1, 1);
    EXPECT_EQ(readpixel(10, 20), 10u);   // red
    EXPECT_EQ(readpixel(13, 22), 10u);
    EXPECT_EQ(readpixel(12, 23), 20u);   // white
    EXPECT_EQ(readpixel(14, 20), 7u);    // clear: the back shows
    EXPECT_EQ(readpixel(17, 23), 7u);
    // The away side has no flag: nothing drawn.
    drawteamflag(40, 20, 0, 1);
    EXPECT_EQ(readpixel(40, 20), 7u);
    nullwindow();
}

TEST_F(TeamFlags, APictureShowsTheShapeOfItsTeamsCode)
{
    setfemodefortests(1);
    createobjectpool(4096);
    put("fe\\flags\\teams.fsh", fetest::shapebank({{"0012", flagshape(0, 0, 250)}, {"0007", flagshape(250, 0, 0)}}));
    LayoutObject* pic = createteamflag();
    const LayStatement keys[] = {{"VPATH", ".\\fe\\flags\\"}, {"FNAME", "teams.fsh"}, {"ISHOME", ""}};
    for (const LayStatement& k : keys)
        EXPECT_EQ(parseteamflagkey(pic, &k), 1) << k.key;
    EXPECT_EQ(pic->state & TEAMFLAG_ISHOME, TEAMFLAG_ISHOME);
    pic->x = 30;
    pic->y = 30;
    setteamflagpicture(pic, 7, 0);
    EXPECT_EQ(pic->state & OBJSTATE_REDRAW, OBJSTATE_REDRAW);
    ASSERT_TRUE(display.open(16));
    pic->show(pic);
    ASSERT_EQ(selectbackwindow(), 1);
    clearclip();
    fillrect(0, 0, 100, 100, 0);
    pic->draw(pic);
    const uint32_t drawn = readpixel(30, 30);
    EXPECT_NE(drawn, 0u);
    setteamflagpicture(pic, 12, 0);
    pic->draw(pic);
    EXPECT_NE(readpixel(30, 30), drawn);
    // A team the file has no shape for draws nothing.
    fillrect(0, 0, 100, 100, 0);
    setteamflagpicture(pic, 44, 0);
    pic->draw(pic);
    EXPECT_EQ(readpixel(30, 30), 0u);
    nullwindow();
    pic->hide(pic);
}

}  // namespace
