#include "present/transitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cardrig.h"
#include "match/matchstate.h"
#include "match/calltrace.h"
#include "match/igstops.h"
#include "lib/gfx/dirty.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "present/matchframe.h"
#include "present/palettes.h"
#include "present/rendersetup.h"
#include "lib/korven/korven.h"
#include "present/igmenudraw.h"
#include "present/view.h"
#include "rig.h"
#include "shell/fecalls.h"

// The front end's drawing target, as the shell's placeholder list declares
// it (that list's game-type constant the match state defines too).
void createfesurface();
void freefesurface();
WindowRecord* getfesurface();
void beginfedraw();
void presentfesurface();
void flipfezones();

namespace {

TEST(SoftwareFade, TakesTwentyFourTicksAndEndsOnTheTarget)
{
    rig::startlibrary();
    rig::MemoryDisplay display;
    ASSERT_TRUE(display.open());
    rig::TestClock clock;
    clock.start();
    uint8_t target[768];
    for (int i = 0; i < 768; i++)
        target[i] = uint8_t((i * 37 + 11) % 256);   // steps that do not divide by 24
    setpalette(0, 256, target);
    fillvideowindow(getbackwindowrec(), 0, 0, 640, 480, 77);
    pageflip();

    uint32_t start = rig::TestClock::ticks();
    runtransition(TRANSITION_CUT);
    EXPECT_EQ(rig::TestClock::ticks() - start, 24u);
    EXPECT_EQ(screenfadedout, 1);
    uint8_t now[768];
    getpalette(0, 256, now);
    for (int i = 0; i < 768; i++)
        ASSERT_EQ(now[i], 0) << i;
    EXPECT_EQ(rig::colourshare(display.presented(), 0, 0, 640, 480, 0), 1.0);

    start = rig::TestClock::ticks();
    runtransitionin(TRANSITION_IN, target);
    EXPECT_EQ(rig::TestClock::ticks() - start, 24u);
    EXPECT_EQ(screenfadedout, 0);
    getpalette(0, 256, now);
    EXPECT_EQ(std::memcmp(now, target, 768), 0);
    const rig::Frame f = display.presented();
    ASSERT_EQ(f.width, 640);
    const uint32_t want = uint32_t(target[77 * 3]) << 16 | uint32_t(target[77 * 3 + 1]) << 8 | target[77 * 3 + 2];
    EXPECT_EQ(rig::colourshare(f, 0, 0, 640, 480, want), 1.0);
    clock.stop();
    display.close();
}

TEST(TileQuads, CoverTheScreenWithTheBottomRowCut)
{
    DriverVertex quads[TILE_COUNT][4];
    maketilequads(quads, 100.0f);
    for (int t = 0; t < TILE_COUNT; t++) {
        const bool bottom = t % TILE_ROWS == 3;
        EXPECT_EQ(quads[t][0].x, float(t / 4 * 128));
        EXPECT_EQ(quads[t][2].y, bottom ? 480.0f : float(t % 4 * 128 + 128)) << t;
        EXPECT_EQ(quads[t][2].v, bottom ? 0.75f : 1.0f) << t;
        EXPECT_EQ(quads[t][0].z, 100.0f);
        EXPECT_FLOAT_EQ(quads[t][0].rhw, 0.01f);
    }
    maketilequads(quads, 0.0f);
    EXPECT_EQ(quads[0][0].rhw, 1.0f);
}

class CardTransition : public ::testing::Test {
protected:
    cardrig::Card card;
    void TearDown() override
    {
        igsetmenustate(0);
        stopfade();
        card.close();
        // The zones a test made, by the front end or by its own hand.
        zonefree();
    }
};

// The colours of the tile draws, one per frame (all tiles of a frame share it).
std::vector<uint32_t> framecolours(const DriverControls& d)
{
    std::vector<uint32_t> out;
    const std::vector<TestDraw> draws = d.drawlist();
    for (size_t i = 0; i < draws.size(); i += TILE_COUNT)
        out.push_back(d.drawvertices(draws[i])[0].colour);
    return out;
}

TEST_F(CardTransition, FadeOutDrawsTenFramesThenBlanksThreeBuffers)
{
    ASSERT_TRUE(card.open(1));
    card.takecalls();
    runtransition(TRANSITION_CUT);
    const std::string calls = card.driver->calls();
    int flips = 0;
    for (size_t at = 0; (at = calls.find("pageflip\n", at)) != std::string::npos; at++)
        flips++;
    EXPECT_EQ(flips, 13);
    const std::vector<TestDraw> draws = card.driver->drawlist();
    ASSERT_EQ(draws.size(), size_t(TILE_FRAMES * TILE_COUNT));
    const std::vector<uint32_t> colours = framecolours(*card.driver);
    for (int k = 0; k < TILE_FRAMES; k++) {
        const uint32_t s = 255 - (255 * k) / 9;
        EXPECT_EQ(colours[k], 0xFF000000u | s * 0x010101u) << k;
    }
    // The bottom row shows the first 96 lines of its textures only.
    for (const TestDraw& d : draws) {
        for (const DriverVertex& v : card.driver->drawvertices(d)) {
            if (v.y == 480.0f) {
                EXPECT_EQ(v.v, 0.75f);
            }
        }
    }
    EXPECT_EQ(card.driver->errors(), 0);
    EXPECT_EQ(screenfadedout, 1);
    // A fade out leaves the scene's states on.
    EXPECT_EQ(card.driver->laststate(KSTATE_FILTER), 1);
    EXPECT_EQ(card.driver->laststate(KSTATE_COMBINE), 2);
}

TEST_F(CardTransition, FadeInRisesAndShowsTheTilesOnEveryBuffer)
{
    ASSERT_TRUE(card.open(1));
    card.takecalls();
    runtransitionin(TRANSITION_INMATCH, nullptr);
    const std::vector<TestDraw> draws = card.driver->drawlist();
    ASSERT_EQ(draws.size(), size_t((TILE_FRAMES + 3) * TILE_COUNT));
    const std::vector<uint32_t> colours = framecolours(*card.driver);
    for (int k = 0; k < TILE_FRAMES; k++)
        EXPECT_EQ(colours[k], 0xFF000000u | uint32_t((255 * k) / 9) * 0x010101u) << k;
    for (int k = TILE_FRAMES; k < TILE_FRAMES + 3; k++)
        EXPECT_EQ(colours[k], 0xFFFFFFFFu);
    EXPECT_EQ(screenfadedout, 0);
    EXPECT_EQ(card.driver->errors(), 0);
}

TEST_F(CardTransition, KindSevenWithAStopPendingRunsAsSix)
{
    ASSERT_TRUE(card.open(1));
    // The match's zones: a step of a fade under a pending stop marks the
    // screen in them.
    zoneinit(nullptr, 32);
    queuefade(TRANSITION_INMATCH, 0);
    igsetmenustate(1);
    card.takecalls();
    steptransition();
    EXPECT_EQ(getmatchframestate().fadekind, TRANSITION_IN);
    EXPECT_EQ(getmatchframestate().fadestate, FADE_IDLE);
    // Kind 6 leaves the filter and texture combine off.
    EXPECT_EQ(card.driver->laststate(KSTATE_FILTER), 0);
    EXPECT_EQ(card.driver->laststate(KSTATE_COMBINE), 0);

    // Without the stop the kind stays 7 and the states come back.
    igsetmenustate(0);
    queuefade(TRANSITION_INMATCH, 0);
    steptransition();
    EXPECT_EQ(getmatchframestate().fadekind, TRANSITION_INMATCH);
    EXPECT_EQ(card.driver->laststate(KSTATE_FILTER), 1);
    EXPECT_EQ(card.driver->laststate(KSTATE_COMBINE), 2);
    EXPECT_EQ(card.driver->errors(), 0);
}

TEST_F(CardTransition, TheDirect3DTypeTurnsItsFogOffAndOnAround)
{
    ASSERT_TRUE(card.open(4));
    card.takecalls();
    runtransition(TRANSITION_MENU);
    const std::string calls = card.takecalls();
    EXPECT_TRUE(inorder(calls, {"setstate 21 0", "drawquad", "setstate 21 4"})) << calls;
    EXPECT_EQ(card.driver->errors(), 0);
}

TEST_F(CardTransition, FrontEndScreensCrossFade)
{
    ASSERT_TRUE(card.open(2));
    card.takecalls();
    runtiledtransition();
    const std::vector<TestDraw> draws = card.driver->drawlist();
    ASSERT_EQ(draws.size(), size_t(2 * TILE_FRAMES * TILE_COUNT));
    for (int k = 0; k < TILE_FRAMES; k++) {
        const TestDraw& old = draws[size_t(k * 2 * TILE_COUNT)];
        const TestDraw& fresh = draws[size_t(k * 2 * TILE_COUNT + TILE_COUNT)];
        EXPECT_EQ(card.driver->drawvertices(old)[0].colour, 0xFFFFFFFFu);
        EXPECT_EQ(card.driver->drawvertices(fresh)[0].colour, uint32_t((255 * k) / 9) << 24 | 0xFFFFFFu) << k;
        EXPECT_NE(old.texture, fresh.texture);
    }
    const std::string calls = card.takecalls();
    EXPECT_TRUE(inorder(calls, {"setstate 7 0", "setstate 201 0", "setstate 21 0", "treset", "setstate 7 1",
                                "setstate 201 2"}))
        << calls;
    EXPECT_EQ(card.driver->errors(), 0);
}

TEST_F(CardTransition, TheHeldGridLiesAtDepth100)
{
    ASSERT_TRUE(card.open(1));
    makescreentiles(nullptr);
    card.takecalls();
    drawheldtiles();
    const std::vector<TestDraw> draws = card.driver->drawlist();
    ASSERT_EQ(draws.size(), size_t(TILE_COUNT));
    for (const TestDraw& d : draws) {
        EXPECT_EQ(card.driver->drawvertices(d)[0].z, 100.0f);
        EXPECT_FLOAT_EQ(card.driver->drawvertices(d)[0].rhw, 0.01f);
    }
    EXPECT_TRUE(inorder(card.takecalls(), {"drawquad", "sync 0"}));
}

}  // namespace

namespace {

std::vector<std::string> pendingcalls;

// On a card the front end draws into a picture of its own: the page flip
// shows it whole, and the zones take only what changed onto the screen.
TEST_F(CardTransition, TheFrontEndsOwnPictureReachesTheScreen)
{
    ASSERT_TRUE(card.open(1));
    createfesurface();
    ASSERT_NE(getfesurface(), nullptr);
    beginfedraw();
    EXPECT_EQ(getcurrentwindowrec()->base, getfesurface()->base);
    clearclip();
    fillrect(0, 0, 640, 480, 0xF800);
    presentfesurface();
    EXPECT_EQ(card.driver->pixel(1, 0, 0), 0xF800);
    EXPECT_EQ(card.driver->pixel(1, 639, 479), 0xF800);
    // The zones' first two flips take the whole screen.
    for (int i = 0; i < 2; i++) {
        beginfedraw();
        flipfezones();
    }
    beginfedraw();
    clearclip();
    fillrect(0, 0, 640, 480, 0x001F);
    zonerect(100, 100, 10, 10);
    flipfezones();
    EXPECT_EQ(card.driver->pixel(1, 100, 100), 0x001F);
    EXPECT_EQ(card.driver->pixel(1, 109, 109), 0x001F);
    EXPECT_EQ(card.driver->pixel(1, 110, 110), 0xF800);
    freefesurface();
    EXPECT_EQ(getfesurface(), nullptr);
    EXPECT_EQ(card.driver->errors(), 0);
}

// A front-end screen over a paused match, in software: the display takes
// the background's palette, and ending it restores the match palette,
// rebuilds what hangs on it and queues the fade back in.
class FrontEndBackground : public ::testing::Test {
protected:
    rig::MemoryDisplay display;
    rig::TestClock clock;
    uint8_t match[768];
    void SetUp() override
    {
        rig::startlibrary();
        ASSERT_TRUE(display.open());
        clock.start();
        for (int i = 0; i < 768; i++)
            match[i] = uint8_t(i * 7 % 256);
        setgamepalette(0, 256, match, PALTYPE_RGB);
        applygamepalette();
        igforcedscreen = 0;
        // The match on screen, as a match frame opens it: not left faded out.
        screenfadedout = 0;
        pendingcalls.clear();
        pendingtrace = [](const char* name, int32_t arg) { pendingcalls.push_back(std::string(name) + ":" + std::to_string(arg)); };
        // The flags are the front end's: the call is seen where it arrives.
        FrontEndCalls flags{};
        flags.remapteamflags = [] { pendingcalls.push_back("remapteamflags:0"); };
        setfrontendcalls(flags);
    }
    void TearDown() override
    {
        pendingtrace = nullptr;
        igforcedscreen = 0;
        stopfade();
        clock.stop();
        display.close();
    }
    bool called(const std::string& call) const
    {
        return std::find(pendingcalls.begin(), pendingcalls.end(), call) != pendingcalls.end();
    }
};

TEST_F(FrontEndBackground, TakesTheShapesPaletteAndGivesTheMatchItsOwnBack)
{
    EXPECT_EQ(isfebackground(), 0);
    std::vector<uint8_t> bytes = buildshapebytes(SHAPE_8BIT, 2, 1, {0, 1});
    appendclut(bytes, CLUT_RGB24, 2, {200, 10, 20, 30, 40, 250});
    const auto* shape = reinterpret_cast<const ShapeHeader*>(bytes.data());

    const uint32_t start = rig::TestClock::ticks();
    beginfebackground(shape);
    EXPECT_EQ(rig::TestClock::ticks() - start, 24u);   // the match faded out first
    EXPECT_EQ(isfebackground(), 1);
    uint8_t now[768];
    getpalette(0, 256, now);
    EXPECT_EQ(now[0], 200);
    EXPECT_EQ(now[5], 250);
    EXPECT_EQ(now[6], 0);   // entries the shape lacks are black

    // A second background over the first neither fades again nor fails.
    const uint32_t again = rig::TestClock::ticks();
    beginfebackground(shape);
    EXPECT_EQ(rig::TestClock::ticks() - again, 0u);
    EXPECT_EQ(isfebackground(), 1);

    // The render set-up is built again from the match: a changed count shows.
    const uint32_t onpitch = matchstate.teams[0].onpitch;
    matchstate.teams[0].onpitch = 0;
    endfebackground(1);
    EXPECT_EQ(getmatchrendersetup()->teams[0].onpitch, 0u);
    matchstate.teams[0].onpitch = onpitch;
    EXPECT_EQ(isfebackground(), 0);
    getpalette(0, 256, now);
    EXPECT_EQ(std::memcmp(now, match, 254 * 3), 0);
    EXPECT_TRUE(called("remapteamflags:0"));
    EXPECT_EQ(getmatchframestate().fadestate, FADE_IN);
    EXPECT_EQ(getmatchframestate().fadekind, TRANSITION_IN);
    EXPECT_EQ(getmatchframestate().fadesync, 1);

    // With no background, ending one does nothing at all.
    pendingcalls.clear();
    stopfade();
    const uint32_t idle = rig::TestClock::ticks();
    endfebackground(1);
    EXPECT_EQ(rig::TestClock::ticks() - idle, 0u);
    EXPECT_TRUE(pendingcalls.empty());
    EXPECT_EQ(getmatchframestate().fadestate, FADE_IDLE);
}

TEST_F(FrontEndBackground, AForcedMenuFadesBackInItsOwnWay)
{
    std::vector<uint8_t> bytes = buildshapebytes(SHAPE_8BIT, 1, 1, {0});
    appendclut(bytes, CLUT_RGB24, 1, {9, 9, 9});
    igforcedscreen = 1;
    beginfebackground(reinterpret_cast<const ShapeHeader*>(bytes.data()));
    MatchRenderSetup before{};
    before.teams[0].onpitch = 5;
    restorematchsetup(&before);
    endfebackground(0);
    EXPECT_EQ(getmatchrendersetup()->teams[0].onpitch, 5u);
    EXPECT_EQ(getmatchframestate().fadekind, TRANSITION_INMATCH);
    EXPECT_EQ(getmatchframestate().fadesync, 0);
}

TEST_F(FrontEndBackground, TheFrontEndIsDrawnOverTheMatchAndShown)
{
    setfeoverlay(0);
    fillvideowindow(getbackwindowrec(), 0, 0, 640, 480, 5);
    presentfeframe();
    EXPECT_EQ(getfeoverlay(), 1);
    const rig::Frame f = display.presented();
    const uint32_t want = uint32_t(match[15]) << 16 | uint32_t(match[16]) << 8 | match[17];
    EXPECT_EQ(rig::colourshare(f, 0, 0, 640, 480, want), 1.0);
}

}  // namespace
