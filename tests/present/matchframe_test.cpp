#include "present/matchfonts.h"
#include "present/matchframe.h"
#include "present/overlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cardrig.h"
#include "match/matchloop.h"
#include "match/calltrace.h"
#include "match/igstops.h"
#include "present/ball.h"
#include "present/camera.h"
#include "present/fileslots.h"
#include "present/igmenudraw.h"
#include "present/igtexmgr.h"
#include "present/maths3d.h"
#include "present/playmatch.h"
#include "present/polyengine.h"
#include "present/shellcalls.h"
#include "present/transitions.h"
#include "present/view.h"
#include "lib/gfx/dirty.h"
#include "rig.h"

namespace {

using cardrig::traced;

bool tracedname(const std::string& name)
{
    return std::any_of(traced.begin(), traced.end(),
                       [&](const std::string& t) { return t.rfind(name + " ", 0) == 0; });
}

// True when the trace holds these names in this order (others may come between).
bool tracedinorder(const std::vector<std::string>& names)
{
    size_t at = 0;
    for (const std::string& name : names) {
        while (at < traced.size() && traced[at].rfind(name + " ", 0) != 0)
            at++;
        if (at == traced.size())
            return false;
        at++;
    }
    return true;
}

class SoftwareFrame : public ::testing::Test {
protected:
    rig::MemoryDisplay display;
    void SetUp() override
    {
        rig::startlibrary();
        ASSERT_TRUE(display.open());
        zoneinit(nullptr, 32);
        initmatchview();
        igsetmenustate(0);
        igsetmenukind(0);
        traced.clear();
        pendingtrace = cardrig::trace;
    }
    void TearDown() override
    {
        pendingtrace = nullptr;
        igsetmenustate(0);
        igsetmenukind(0);
        // Ends any hold the test left.
        drawmatchframe();
        stopfade();
        freematchframewindow();
        zonefree();
        display.close();
    }
    // One frame: whether the scene was drawn.
    bool frame()
    {
        traced.clear();
        const uint32_t before = getmatchframestate().scenes;
        drawmatchframe();
        return getmatchframestate().scenes != before;
    }
};

TEST_F(SoftwareFrame, MenuStatesDriveTheHold)
{
    struct Case {
        int32_t state, kind;
        bool drawn1, held, drawn2;
        const char* menu2;   // what the second frame does for the menu
    } cases[] = {
        {0, 0, true, false, true, "igdrawcaptions"},
        {1, 1, true, true, false, "igdrawmenu"},
        {1, 10, true, false, true, "igupdatemenu"},
        {2, 0, true, true, false, "igdrawmenu"},
        {3, 0, true, false, true, "igdrawmenu"},
        {4, 0, false, false, false, "igdrawmenu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 100 + c.kind);
        igsetmenustate(0);
        frame();   // any hold ends
        igsetmenustate(c.state);
        igsetmenukind(c.kind);
        EXPECT_EQ(frame(), c.drawn1);
        EXPECT_EQ(getmatchframestate().frameheld, c.held ? 1 : 0);
        EXPECT_EQ(getmatchframestate().holdbegan, c.held ? 1 : 0);
        if (c.held) {
            // The frame in which the menu opens is drawn and kept, without
            // the overlays.
            EXPECT_TRUE(tracedname("igupdatemenu"));
            EXPECT_FALSE(tracedname("igdrawcaptions"));
            EXPECT_NE(getframehold(nullptr), nullptr);
        } else {
            EXPECT_EQ(getframehold(nullptr), nullptr);
        }
        EXPECT_EQ(frame(), c.drawn2);
        EXPECT_TRUE(tracedname(c.menu2));
        if (c.held) {
            int32_t began = 5;
            EXPECT_NE(getframehold(&began), nullptr);
            EXPECT_EQ(began, 0);
            // A redraw request draws the scene once more behind the menu.
            refreshheldframe();
            EXPECT_TRUE(frame());
            EXPECT_EQ(getmatchframestate().frameheld, 1);
            EXPECT_EQ(getmatchframestate().heldredraw, 0);
            EXPECT_FALSE(frame());
        }
    }
    // Menu state 0 ends the hold and the scene is drawn again.
    igsetmenustate(2);
    frame();
    igsetmenustate(0);
    EXPECT_TRUE(frame());
    EXPECT_EQ(getmatchframestate().frameheld, 0);
    EXPECT_EQ(getmatchframestate().holdbegan, 0);
    refreshheldframe();
    EXPECT_EQ(getmatchframestate().heldredraw, 0);
}

TEST_F(SoftwareFrame, TheViewSizeFollowsTheMenuAndTheOption)
{
    setviewresize(2);
    frame();
    EXPECT_EQ(getviewresize(), 0);
    EXPECT_TRUE(tracedname("clearviewzones"));
    frame();
    EXPECT_TRUE(tracedname("addborderzones"));
    igsetmenustate(3);
    frame();
    EXPECT_EQ(getviewresize(), 1);
    EXPECT_EQ(matchviewclip().width, 640);
}

// The option keeps tenths of the screen; a value past 10 (a damaged options
// file) gives the whole screen, not a view larger than it.
TEST_F(SoftwareFrame, TheScreenSizeOptionIsTakenUpToTheWholeScreen)
{
    uint8_t* options = const_cast<uint8_t*>(getoptionbytes());
    const uint8_t kept = options[OPTIONBYTE_SCREENSIZE];
    auto widthfor = [&](uint8_t option) {
        options[OPTIONBYTE_SCREENSIZE] = option;
        setviewresize(2);
        frame();
        return matchviewclip().width;
    };
    const int32_t half = widthfor(5), whole = widthfor(10), past = widthfor(200);
    options[OPTIONBYTE_SCREENSIZE] = kept;
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 640);
    EXPECT_EQ(whole, 640);
    EXPECT_EQ(past, 640);
}

TEST_F(SoftwareFrame, TheCameraZoomIsTheViewAngle)
{
    int32_t eye[3], heading, pitch, zoom = 0;
    camgetviewpoint(&eye[0], &eye[1], &eye[2], &heading, &pitch, &zoom, matchcamera);
    ASSERT_GT(zoom, 1000);
    flagviewchange();
    frame();
    EXPECT_EQ(getviewangle(), zoom);
    // A wider angle means a smaller picture: the projection scale follows.
    const int32_t scale = getviewscalex();
    setviewangle(zoom / 2);
    EXPECT_GT(getviewscalex(), scale);
    // Only a changed zoom (or a new view) sets the angle again.
    frame();
    EXPECT_EQ(getviewangle(), zoom / 2);
    flagviewchange();
    frame();
    EXPECT_EQ(getviewangle(), zoom);
    EXPECT_EQ(getviewscalex(), scale);
}

TEST_F(SoftwareFrame, TheSceneAndOverlaysKeepTheirOrder)
{
    frame();
    EXPECT_TRUE(tracedinorder({"setoverlayshadow", "igdrawcaptions"}));
}

TEST_F(SoftwareFrame, ADelayedFadeWaitsForItsStep)
{
    startdelayedfade(4, TRANSITION_INMATCH);
    EXPECT_EQ(getmatchframestate().fadedue, getmatchstepcount() + 4);
    frame();
    EXPECT_EQ(getmatchframestate().fadestate, FADE_DELAYED);
    EXPECT_EQ(getmatchframestate().transitionran, 0);
    stopfade();
    EXPECT_EQ(getmatchframestate().fadestate, FADE_IDLE);
}

int callbacks;
void countcallback()
{
    callbacks++;
}

TEST_F(SoftwareFrame, ACallbackRunsOnceAfterItsTransition)
{
    rig::TestClock clock;
    clock.start();
    callbacks = 0;
    startfadein(countcallback, TRANSITION_CUT);
    frame();
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(screenfadedout, 1);
    EXPECT_EQ(getmatchframestate().transitionran, 1);
    frame();
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(getmatchframestate().transitionran, 0);
    // A stopped fade still runs its pending callback.
    startfadein(countcallback, TRANSITION_CUT);
    stopfade();
    frame();
    EXPECT_EQ(callbacks, 2);
    queuefade(TRANSITION_IN, 0);
    frame();
    EXPECT_EQ(screenfadedout, 0);
    clock.stop();
}

// ---- on a card --------------------------------------------------------------------------

class CardFrame : public ::testing::Test {
protected:
    cardrig::Card card;
    void SetUp() override
    {
        igsetmenustate(0);
        igsetmenukind(0);
        traced.clear();
        pendingtrace = cardrig::trace;
        // The card's scene fills the screen: an earlier test's smaller
        // software view would leave borders to clear.
        centreview(640, 480);
    }
    void TearDown() override
    {
        pendingtrace = nullptr;
        igsetmenustate(0);
        drawmatchframe();
        stopfade();
        // The scene's close would free the fonts with the card's textures:
        // the next test's card must not find them loaded.
        freematchfonts();
        card.close();
    }
};

TEST_F(CardFrame, NothingIsShownBeforeTheFadeIn)
{
    ASSERT_TRUE(card.open(1));
    startdelayedfade(4, TRANSITION_INMATCH);
    card.takecalls();
    drawmatchframe();
    const std::string calls = card.takecalls();
    EXPECT_EQ(calls.find("pageflip"), std::string::npos) << calls;
    EXPECT_NE(calls.find("clearwindow"), std::string::npos);
    stopfade();
    drawmatchframe();
    EXPECT_TRUE(inorder(card.takecalls(), {"flushwindow", "pageflip", "clearwindow"}));
}

TEST_F(CardFrame, ThePowerVRTypeFlushesBeforeTheTransitionStep)
{
    // The clock box's quad would come between the scene and the transition.
    setclockdisplay(0);
    setscoredisplay(0);
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        cardrig::Card local;
        ASSERT_TRUE(local.open(type));
        startfadein(nullptr, TRANSITION_CUT);
        local.takecalls();
        drawmatchframe();
        const std::string calls = local.takecalls();
        // The transition's quads come after the scene (whose sky is a quad too).
        const size_t scene = calls.find("setstate 7 0");
        ASSERT_NE(scene, std::string::npos) << calls;
        const size_t flush = calls.find("flushwindow"), draw = calls.find("drawquad", scene);
        ASSERT_NE(draw, std::string::npos) << calls;
        EXPECT_EQ(flush < draw, type == 2) << calls;
        local.close();
        card.driver = nullptr;
    }
    setclockdisplay(1);
    setscoredisplay(1);
}

TEST_F(CardFrame, TheSceneSetsItsKeysInOrder)
{
    struct Case {
        int type;
        std::vector<std::string> keys;
    } cases[] = {
        // The sky's quad between 206 on and off; the stands with
        // transparency and the stadium's key colour.
        // The ball's shadow at the running depth bias (no figure before
        // it), then the bias back to 0; the board that lifts its shadows
        // instead only resets it.
        {1,
         {"setstate 7 1", "setstate 201 2", "setstate 206 1", "setstate 206 0", "setstate 10 1",
          "setstate 12 4278979584", "setstate 10 0", "setstate 2 0", "setstate 102 1000", "setstate 102 0",
          "setstate 7 0"}},
        {2,
         {"setstate 7 1", "setstate 201 2", "setstate 206 1", "setstate 206 0", "setstate 10 1",
          "setstate 12 4278979584", "setstate 10 0", "setstate 2 0", "setstate 102 0", "setstate 7 0"}},
        {4,
         {"setstate 7 1", "setstate 201 2", "setstate 4 0", "setstate 206 1", "setstate 206 0", "setstate 13 1",
          "setstate 13 0", "setstate 4 1", "setstate 10 1", "setstate 12 4278979584", "setstate 10 0",
          "setstate 2 0", "setstate 102 1000", "setstate 102 0", "setstate 7 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        cardrig::Card local;
        ASSERT_TRUE(local.open(c.type));
        local.takecalls();
        ObjectMatrix view;
        identitymatrix(&view);
        const FVector3 world = {0, 0, 0}, pitch = {0, 0, 0};
        drawscene(&view, &world, &pitch);
        std::string keys;
        const std::string calls = local.takecalls();
        size_t at = 0;
        while ((at = calls.find("setstate ", at)) != std::string::npos) {
            const size_t end = calls.find('\n', at);
            keys += calls.substr(at, end - at) + "\n";
            at = end;
        }
        std::string want;
        for (const std::string& k : c.keys)
            want += k + "\n";
        EXPECT_EQ(keys, want);
        local.close();
    }
}

// The card flips twice for each step of the match: a frame with nothing new
// keeps the picture shown rather than draw it again, and anything new since
// draws.
TEST_F(CardFrame, AFrameWithNothingNewKeepsThePictureShown)
{
    ASSERT_TRUE(card.open(1));
    struct Case {
        const char* name;
        void (*change)();
        bool drawn;
    } cases[] = {
        {"nothing", [] {}, false},
        {"a menu over the scene", [] { igsetmenustate(3); }, true},
        {"a fade queued", [] { queuefade(TRANSITION_INMATCH, 0); }, true},
        {"a held frame", [] { igsetmenustate(2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two plain frames: the second has the first's picture to keep.
        drawmatchframe();
        drawmatchframe();
        const uint32_t scenes = getmatchframestate().scenes, kept = getmatchframestate().keptframes;
        c.change();
        card.takecalls();
        drawmatchframe();
        const std::string calls = card.takecalls();
        EXPECT_EQ(getmatchframestate().scenes != scenes, c.drawn) << calls;
        EXPECT_EQ(getmatchframestate().keptframes != kept, !c.drawn);
        if (!c.drawn) {
            EXPECT_EQ(calls.find("pageflip"), std::string::npos) << calls;
        }
        igsetmenustate(0);
        stopfade();
        // After any change the next frame is drawn again.
        drawmatchframe();
        EXPECT_EQ(card.driver->errors(), 0) << card.driver->calls();
    }
}

TEST_F(CardFrame, AHeldFrameNeverDrawsWithADeadTexture)
{
    ASSERT_TRUE(card.open(1));
    drawmatchframe();
    igsetmenustate(2);
    drawmatchframe();   // the hold begins: the frame becomes the tile grid
    EXPECT_EQ(getmatchframestate().frameheld, 1);
    EXPECT_EQ(card.driver->laststate(KSTATE_FILTER), 0);
    const size_t scene = card.driver->drawlist().size();   // the scene's own quads
    for (int i = 0; i < 3; i++) {
        drawmatchframe();
        drawheldtiles();   // as the in-match menu does each frame
    }
    EXPECT_EQ(card.driver->drawlist().size() - scene, size_t(3 * TILE_COUNT));
    igsetmenustate(0);
    card.takecalls();
    drawmatchframe();   // the hold ends and the textures come back
    EXPECT_EQ(getmatchframestate().frameheld, 0);
    EXPECT_TRUE(inorder(card.takecalls(), {"treset", "setstate 7 1", "setstate 201 2", "flushwindow", "pageflip"}));
    queuefade(TRANSITION_INMATCH, 0);
    drawmatchframe();
    EXPECT_EQ(card.driver->errors(), 0) << card.driver->calls();
}

// Each reset of a held frame takes the menus' page from the card, also when
// the frame is drawn again under a menu that is already open.
TEST_F(CardFrame, TheMenusPageGoesBackToTheCardAfterEveryResetOfAHeldFrame)
{
    ASSERT_TRUE(card.open(1));
    ASSERT_EQ(igopenmenupage(), 0);
    drawmatchframe();
    igsetmenustate(2);
    for (int redraw = 0; redraw < 2; redraw++) {
        SCOPED_TRACE(redraw);
        if (redraw)
            refreshheldframe();
        card.takecalls();
        drawmatchframe();
        const std::string calls = card.takecalls();
        EXPECT_EQ(igtexuploaded(0), 1);
        const size_t reset = calls.rfind("treset");
        ASSERT_NE(reset, std::string::npos) << calls;
        EXPECT_NE(calls.find("tupdate " + std::to_string(igtextexture(0)), reset), std::string::npos) << calls;
    }
    EXPECT_EQ(card.driver->errors(), 0) << card.driver->calls();
    igclosemenupage();
}

// ---- opening and closing the scene ----------------------------------------------------------

TEST_F(SoftwareFrame, OpeningTheSceneFollowsItsSteps)
{
    rig::TestClock clock;
    clock.start();
    openmatchscene();
    EXPECT_TRUE(tracedinorder({"loadingameshapes", "adddemoshapecolours", "initgoaltextures", "igmakedemobanner"}));
    EXPECT_EQ(polyengine().maxpoints, 2500);
    EXPECT_EQ(screenfadedout, 1);
    EXPECT_EQ(getmatchframestate().fadestate, FADE_DELAYED);
    EXPECT_EQ(getmatchframestate().fadekind, TRANSITION_INMATCH);
    uint8_t now[768];
    getpalette(0, 256, now);
    EXPECT_EQ(*std::max_element(now, now + 768), 0);   // black until the fade in

    traced.clear();
    closematchscene();
    EXPECT_TRUE(tracedinorder({"freeingamefe"}));
    EXPECT_EQ(screenfadedout, 0);
    clock.stop();
}

// A match played before in the same run left its ball where it ended (in a
// net, say): the next match's scene starts with the ball on the centre spot,
// where every match kicks off, so that the stadium drawn before the figures
// in its first frame does not place the ball at the last match's end.
TEST_F(SoftwareFrame, ASecondMatchStartsWithTheBallOnTheCentreSpot)
{
    rig::TestClock clock;
    clock.start();
    openmatchscene();
    setballstate(-700, 40, 1800, 7);
    closematchscene();

    openmatchscene();
    FVector3 ball{1.0f, 1.0f, 1.0f};
    getballposition(&ball);
    EXPECT_EQ(ball.x, 0.0f);
    EXPECT_EQ(ball.y, 0.0f);
    EXPECT_EQ(ball.z, 0.0f);
    closematchscene();
    clock.stop();
}

}  // namespace
