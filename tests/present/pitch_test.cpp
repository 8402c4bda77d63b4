// The pitch surface and its markings: the turf choice, the software floor
// caster and its spans, the line points, the near cut, the side clip, the
// projection's range and the widths; and a whole software pitch frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lib/core/maths.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/project3d.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/wins.h"
#include "lib/io/files.h"
#include "lib/io/pack.h"
#include "lib/io/packwrite.h"
#include "match/matchstate.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "present/camera.h"
#include "present/display.h"
#include "present/fileslots.h"
#include "present/maths3d.h"
#include "present/palbuilder.h"
#include "present/palettes.h"
#include "lib/korven/korven.h"
#include "present/pitch.h"
#include "present/pitchlines.h"
#include "present/playmatch.h"
#include "present/polyengine.h"
#include "present/rendersetup.h"
#include "present/shellcalls.h"
#include "present/texpages.h"
#include "present/venue.h"
#include "present/view.h"
#include "rig.h"
#include "scenetest.h"
#include "texturecard.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {


TEST(Turf, ChoiceBySideKindConditionEraAndCheat)
{
    struct Case {
        int32_t side, condition, era, alien;
        const char* file;
    };
    const Case cases[] = {
        {0, 0, 0, 0, "flrlite.fsh"},  {0, 3, 0, 0, "flrlite.fsh"},  {0, 4, 0, 0, "flrlite.fsh"},
        {1, 0, 0, 0, "turfs0p2.fsh"}, {1, 1, 0, 0, "turfs0p0.fsh"}, {1, 4, 0, 0, "turfs0p3.fsh"},
        {0, 2, 1, 0, "turfs0p0.fsh"}, {1, 3, 2, 0, "turfs0p0.fsh"}, {0, 0, 0, 1, "turfs999.fsh"},
        {1, 2, 1, 1, "turfs999.fsh"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(turffile(chooseturf(c.side, c.condition, c.era, c.alien)), c.file)
            << c.side << " " << c.condition << " " << c.era << " " << c.alien;
}

TEST(Turf, SpanRoutineByViewWidth)
{
    EXPECT_EQ(choosegroundspan(320, 640), 1);
    EXPECT_EQ(choosegroundspan(600, 640), 1);
    EXPECT_EQ(choosegroundspan(500, 640), 0);
    EXPECT_EQ(choosegroundspan(640, 512), 2);
}

TEST(Lines, PointsLieOnTheirArcs)
{
    LinePoint p[LINE_POINTS];
    const int32_t w = 3200, l = 5000;
    buildlinepoints(p, w, l, 1936, 768, 880, 256, 384);
    auto near = [](double d, double want) { return std::fabs(d - want) <= 1.5; };
    for (int k = 0; k < 33; k++)
        EXPECT_TRUE(near(std::hypot(p[k].x, p[k].z), 384)) << k;
    EXPECT_EQ(p[32].x, p[0].x);
    EXPECT_EQ(p[32].z, p[0].z);
    for (int k = 33; k < 44; k++) {
        EXPECT_TRUE(near(std::hypot(p[k].x, p[k].z - (l / 2 - 572)), 384)) << k;
        EXPECT_EQ(p[k + 11].x, -p[k].x);
        EXPECT_EQ(p[k + 11].z, -p[k].z);
    }
    const int32_t cx[4] = {-w / 2, -w / 2, w / 2, w / 2}, cz[4] = {-l / 2, l / 2, l / 2, -l / 2};
    for (int c = 0; c < 4; c++)
        for (int k = 0; k < 4; k++) {
            const LinePoint& q = p[55 + 4 * c + k];
            EXPECT_TRUE(near(std::hypot(q.x - cx[c], q.z - cz[c]), 48)) << c << " " << k;
            // Every corner arc stays on the pitch.
            EXPECT_LE(std::abs(q.x), w / 2);
            EXPECT_LE(std::abs(q.z), l / 2);
        }
    EXPECT_EQ(p[71].x, w / 2);
    EXPECT_EQ(p[77].z, l / 2);
    EXPECT_EQ(p[79].z, l / 2 - 768);
    EXPECT_EQ(p[92].z, 256 - l / 2);
    EXPECT_EQ(p[95].x, 0);
    for (int i = 0; i < LINE_POINTS; i++)
        EXPECT_EQ(p[i].y, 0);
}

// A view 640 x 480 with the projection centred; the tests' points are in
// camera space.
class LineClip : public ::testing::Test {
protected:
    rig::MemoryDisplay display;
    void SetUp() override
    {
        rig::startlibrary();
        ASSERT_TRUE(display.open());
        setview(0, 0, 640, 480, 8192);
        ObjectMatrix identity;
        identitymatrix(&identity);
        transformpitchlines(&identity);   // takes the projection, no points yet
    }
    void TearDown() override { display.close(); }
    static LineScreen project(const LinePoint& c)
    {
        LineScreen s;
        projectlinepoint(c, &s);
        return s;
    }
};

TEST_F(LineClip, BehindTheNearPlaneNothingAndACrossingSegmentIsCutAt101)
{
    LineSegmentOut out;
    const LinePoint a{-50, 40, 100}, b{60, 40, 20};
    EXPECT_EQ(clipsegment(a, project(a), b, project(b), 1, &out), 0);
    EXPECT_EQ(clipsegment(a, project(a), b, project(b), 0, &out), 0);
    const LinePoint front{-50, 40, 600}, back{50, 40, -400};
    for (int straight : {0, 1}) {
        ASSERT_EQ(clipsegment(front, project(front), back, project(back), straight, &out), 1);
        EXPECT_EQ(out.cb.z, 101);
        EXPECT_NEAR(out.cb.x, -50 + 100 * 499 / 1000, 1);
        EXPECT_EQ(out.a.x, project(front).x);
        EXPECT_EQ(out.b.x, project(out.cb).x);
        // The other way round cuts the first end.
        ASSERT_EQ(clipsegment(back, project(back), front, project(front), straight, &out), 1);
        EXPECT_EQ(out.ca.z, 101);
    }
}

TEST_F(LineClip, TheSideClipMovesEndsOntoTheirPlanes)
{
    LineSegmentOut out;
    // Both beyond the right plane: nothing.
    const LinePoint r1{900, 0, 500}, r2{1200, 0, 800};
    EXPECT_EQ(clipsegment(r1, project(r1), r2, project(r2), 1, &out), 0);
    // Across both planes: each end lands on its own.
    const LinePoint l{-1500, 50, 1000}, r{1500, 50, 1000};
    ASSERT_EQ(clipsegment(l, project(l), r, project(r), 1, &out), 1);
    EXPECT_NEAR(out.ca.x, -1000, 2);
    EXPECT_NEAR(out.cb.x, 1000, 2);
    EXPECT_EQ(out.ca.z, 1000);
}

TEST_F(LineClip, PointsProjectingOutOfRangeAreRefusedAndTheirSegmentsNotDrawn)
{
    // x' = x s / z + 320 with s the view's scale: pick x so that x' = -0x8100.
    IntView iv;
    getintview(&iv);
    const int32_t z = 200;
    const int32_t x = int32_t((int64_t(-0x8100) - iv.centrex) * z / iv.xscale);
    const LinePoint far{x, 0, z}, near{0, 0, z};
    LineScreen s;
    EXPECT_EQ(projectlinepoint(far, &s), 0);
    EXPECT_EQ(s.x, LINE_OFFSCREEN);
    EXPECT_EQ(s.y, LINE_OFFSCREEN);
    LineSegmentOut out;
    EXPECT_EQ(clipsegment(far, s, near, project(near), 0, &out), 0);
    // Huge values never wrap round onto the screen.
    const LinePoint huge{-2000000000, 0, 1};
    EXPECT_EQ(projectlinepoint(huge, &s), 0);
    // A segment whose end in front was refused is not cut and drawn.
    const LinePoint behind{0, 0, -50};
    EXPECT_EQ(clipsegment(far, s, behind, project(behind), 0, &out), 0);
    const LinePoint ok{10, 0, z};
    EXPECT_EQ(projectlinepoint(ok, &s), 1);
}

TEST(Lines, WidthFollowsDepthAndAngleWithItsFloors)
{
    // Running up the screen: full width; across it: thinned by e / z.
    const int32_t up = linewidth(5, 1000, 600, 100, 0, 65536);
    const int32_t across = linewidth(5, 1000, 600, 100, 65536, 0);
    EXPECT_NEAR(up, 3 << 16, 600);   // 5 / z truncated in 16.16
    EXPECT_NEAR(across, (3 << 16) / 10, 100);
    EXPECT_LT(linewidth(5, 2000, 600, 100, 0, 65536), up);
    // The card keeps half widths of at least 0.6, thin when both were below.
    struct Case {
        float w0, w1;
        int thin;
        float o0, o1;
    };
    const Case cases[] = {{0.1f, 0.5f, 1, 0.6f, 0.6f}, {0.1f, 0.9f, 0, 0.6f, 0.9f}, {1.0f, 2.0f, 0, 1.0f, 2.0f}};
    for (const Case& c : cases) {
        float w0 = c.w0, w1 = c.w1;
        EXPECT_EQ(cardlinewidths(&w0, &w1), c.thin);
        EXPECT_FLOAT_EQ(w0, c.o0);
        EXPECT_FLOAT_EQ(w1, c.o1);
    }
    EXPECT_EQ(softlinewidth(0), 0x2000);
    EXPECT_EQ(softlinewidth(0x1FFF), 0x2000);
    EXPECT_EQ(softlinewidth(0x30000), 0x30000);
}

// ---- a software pitch frame ------------------------------------------------------------------

// A turf bank: "TTT1" in stripes of two greens every 8 columns (palette
// entries 1..28 greens), "DIRT" brown.
std::vector<uint8_t> turfbank()
{
    std::vector<uint8_t> pixels(64 * 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            pixels[size_t(y * 64 + x)] = uint8_t(y < 2 || x < 2 ? 3 : 20);
    std::vector<uint8_t> rgb(768, 0);
    for (int i = 1; i <= 28; i++) {
        rgb[size_t(3 * i)] = uint8_t(30 + i);
        rgb[size_t(3 * i + 1)] = uint8_t(90 + 3 * i);
        rgb[size_t(3 * i + 2)] = uint8_t(30 + i);
    }
    std::vector<uint8_t> ttt1 = buildshapebytes(SHAPE_8BIT, 64, 64, pixels);
    appendclut(ttt1, CLUT_RGB24, 256, rgb);
    std::vector<uint8_t> brown(768, 0);
    brown[3] = 120;
    brown[4] = 80;
    brown[5] = 40;
    std::vector<uint8_t> dirt = buildshapebytes(SHAPE_8BIT, 64, 64, std::vector<uint8_t>(64 * 64, 1));
    appendclut(dirt, CLUT_RGB24, 256, brown);
    std::vector<uint8_t> bank;
    EXPECT_TRUE(buildshapebank({{"TTT1", ttt1}, {"DIRT", dirt}}, bank));
    std::vector<uint8_t> packedbank;
    EXPECT_TRUE(packblock(PACK_LZ, bank.data(), uint32_t(bank.size()), packedbank));
    return packedbank;
}

class PitchFrame : public scenetest::Scene {
protected:
    std::vector<int32_t> rows;

    void SetUp() override
    {
        Scene::SetUp();
        installed("ingame/misc/turfs0p2.PAK", turfbank());
        matchstate = MatchState{};
        matchstate.sidekind = 1;
        matchstate.pitchsize = 2;
        aisetpitchsize(2);
        buildmatchsetup();
    }
    void TearDown() override
    {
        setpitchrowhook(nullptr);
        scenetest::closeground();
        Scene::TearDown();
    }

    void open()
    {
        setturffile();
        loadslot(2, -1);
        ASSERT_TRUE(getfileslot(2)->loaded);
        setvenue(4, 0, 0);
        scenetest::openground();
    }

    // One frame as the match frame draws the ground.
    void draw(int32_t x, int32_t y, int32_t z, int32_t heading, int32_t pitch)
    {
        selectmatchtarget();
        fillwindow(0);
        look(x, y, z, heading, pitch);
        drawsky(&view);
        look(x, y, z, heading, pitch, 0.25f);
        transformpitchlines(&view);
        drawpitch(&view);
        drawpitchlines();
        showmatchframe();
    }
};

bool green(uint32_t rgb)
{
    const int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
    return g > r + 30 && g > b + 30;
}

bool light(uint32_t rgb)
{
    return (rgb >> 16 & 255) > 110 && (rgb >> 8 & 255) > 140;
}

TEST_F(PitchFrame, ASoftwareFrameShowsTheTurfAndTheWhiteLines)
{
    open();
    // From beside the halfway line, 700 units up, looking across the pitch.
    draw(-3600, 900, 0, -16384, -3400);
    const rig::Frame f = display.expected();
    int greens = 0;
    for (int y = 240; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4)
            greens += green(f.at(x, y));
    EXPECT_GT(greens, 160 * 60 * 9 / 10);
    // The halfway line runs up the middle of the screen and meets the near
    // touchline across the bottom; the far touchline, seen so flat, thins
    // away to nothing.
    auto lightnear = [&](int x, int y, int dx, int dy) {
        for (int k = -2; k <= 2; k++)
            if (light(f.at(x + k * dx, y + k * dy)))
                return true;
        return false;
    };
    for (int y : {100, 200, 300, 400})
        EXPECT_TRUE(lightnear(320, y, 1, 0)) << y;
    for (int x : {20, 160, 480, 620})
        EXPECT_TRUE(lightnear(x, 425, 0, 1)) << x;
    EXPECT_FALSE(lightnear(160, 380, 0, 1));
    const rig::GoldenResult r = rig::matchgolden(f, "pitchframe");
    EXPECT_TRUE(r.match) << r.message;
}

TEST_F(PitchFrame, RowsAtTheHorizonAndAboveAreNotDrawn)
{
    open();
    static std::vector<int32_t>* seen;
    seen = &rows;
    setpitchrowhook([](int32_t row, int32_t d) {
        EXPECT_GT(d, 6000);
        seen->push_back(row);
    });
    // Level: the horizon at the middle row.
    draw(-2600, 700, 0, -16384, 0);
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(rows.front(), 240);
    EXPECT_EQ(rows.back(), 479);
    const rig::Frame f = display.expected();
    // Above the horizon the sky of a dry day.
    const uint32_t sky = f.at(320, 100);
    EXPECT_GE(getskyrow(), 235);
    EXPECT_GT(sky & 255, (sky >> 16 & 255) + 60);
    EXPECT_FALSE(green(sky));
    EXPECT_TRUE(green(f.at(100, 400)));
    // Looking up, no ground point lies below the view's top: nothing.
    rows.clear();
    draw(-2600, 700, 0, -16384, 9000);
    EXPECT_TRUE(rows.empty());
}

TEST_F(PitchFrame, TheAlienModelCheatDrawsDarkLines)
{
    scenetest::liveoptions()[OPTIONBYTE_CHEATS] = CHEAT_ALIENMODEL;
    setturffile();
    EXPECT_EQ(getturfindex(), 6);
    initlinecolour();
    uint8_t rgb[3];
    getlinecolour(rgb);
    EXPECT_EQ(rgb[0], 29);
    EXPECT_EQ(rgb[1], 16);
    EXPECT_EQ(rgb[2], 19);
    scenetest::liveoptions()[OPTIONBYTE_CHEATS] = 0;
}

// ---- the misc page on a card -----------------------------------------------------------------

// A card's misc bank holds 16-bit pictures, the translucent ones (the line
// texture, the shadows, the tactic icons) with 4-bit alpha. Made into an 8-bit
// page they became palette indices with no palette: dark lines, grey shadow
// quads and opaque icon boxes; a card without paletted textures dropped their
// alpha. Each must reach the card as drawn.
class MiscPage : public scenetest::Scene {};

TEST_F(MiscPage, OnACardThePicturesKeepTheirColoursAndTheirAlpha)
{
    struct Piece {
        const char* name;
        int w, h, x;
        uint8_t code;
        uint16_t pixel, texel;
    };
    const Piece pieces[] = {
        {"lin1", 16, 16, 0, SHAPE_4444, 0xFFFF, 0xFFFF},     // white, opaque
        {"mshd", 32, 64, 16, SHAPE_4444, 0x6000, 0x6000},    // black, translucent
        {"atak", 64, 58, 48, SHAPE_4444, 0x0000, 0x0000},    // clear
        {"post", 16, 16, 112, SHAPE_16BIT, 0xF800, 0xFF00},  // opaque red
    };
    std::vector<ShapeBankEntry> entries;
    for (const Piece& p : pieces)
        entries.push_back({p.name, texturecard::flat16(p.w, p.h, p.pixel, p.x, 0, p.code)});
    std::vector<uint8_t> bank;
    ASSERT_TRUE(buildshapebank(entries, bank));
    installed("ingame/misc/misc16.fsh", bank);
    for (const bool paletted : {true, false}) {
        SCOPED_TRACE(paletted);
        texturecard::Card card(paletted);
        setslotfile(3, "misc16.fsh", -1);
        loadslot(3, -1);
        ASSERT_TRUE(getfileslot(3)->loaded);
        resetpages();
        initpitchwear();
        const int32_t page = getmisc1page();
        ASSERT_GE(page, 0);
        for (const Piece& p : pieces) {
            SCOPED_TRACE(p.name);
            TexturePiece piece{};
            ASSERT_EQ(copypiecefor(p.name, &page, 1, &piece), 1);
            const TextureHandle h = piecetexture(&piece);
            ASSERT_TRUE(h > 0 && h <= texturecard::textures.size());
            const texturecard::Texture& t = texturecard::textures[h - 1];
            EXPECT_EQ(t.format, TEXFORMAT_4444);
            ASSERT_EQ(t.pixels.size(), size_t(t.width) * size_t(t.height) * 2);
            // The picture's middle texel.
            const size_t at = 2 * (size_t(p.h / 2) * size_t(t.width) + size_t(p.x + p.w / 2));
            EXPECT_EQ(uint16_t(t.pixels[at] | t.pixels[at + 1] << 8), p.texel);
        }
        freeallslots();
    }
}

}  // namespace
