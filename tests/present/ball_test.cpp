// The ball: its bank's name, the sprite's size by distance, nothing behind
// the camera, spin frames from a replay, the fire trail after a reset and
// its particles' life, and the ball and its shadow in a software frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lib/gfx/palette.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/wins.h"
#include "lib/io/files.h"
#include "match/matchstate.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "present/ball.h"
#include "present/camera.h"
#include "present/display.h"
#include "present/fileslots.h"
#include "present/maths3d.h"
#include "present/palbuilder.h"
#include "present/palettes.h"
#include "present/playmatch.h"
#include "present/polyengine.h"
#include "present/shellcalls.h"
#include "present/softpoly.h"
#include "present/view.h"
#include "rig.h"
#include "scenetest.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {


TEST(BallFiles, TheKindAndTheCheatNameTheBank)
{
    char name[16];
    ballfilename(0, 0, name);
    EXPECT_STREQ(name, "b08_90.fsh");
    ballfilename(1, 0, name);
    EXPECT_STREQ(name, "b08_30.fsh");
    ballfilename(1, 1, name);
    EXPECT_STREQ(name, "b08_10.fsh");
    EXPECT_EQ(firebrightness(1000, 1000), 255);
    EXPECT_GT(firebrightness(1084, 1000), 0);
    EXPECT_LE(firebrightness(1085, 1000), 0);
}

class Ball : public scenetest::Scene {
protected:
    void SetUp() override
    {
        Scene::SetUp();
        installed("ingame/misc/b08_90.fsh", scenetest::ballbank());
        ASSERT_EQ(initpolyengine(200, 200, 1, 1, 0), 1);
        initmatchview();
        setballfiles();
        loadslot(25, -1);
        ASSERT_TRUE(getfileslot(25)->loaded);
        initballshapes();
        // A grey palette with entry 1 white and 2 red, as the frames want.
        uint8_t palette[768];
        for (int i = 0; i < 256; i++)
            palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = uint8_t(i);
        palette[3] = palette[4] = palette[5] = 250;
        palette[6] = 250;
        palette[7] = palette[8] = 0;
        setandapplypalette(0, 256, palette, PALTYPE_RGB);
        initballtextures();
        look(0, 20, -2000, 0, 0);
    }
    void TearDown() override
    {
        freeballshapes();
        Scene::TearDown();
    }
    // One software frame of the ball as the figures' drawing asks for it.
    rig::Frame frame(int32_t x, int32_t y, int32_t z, int32_t spin)
    {
        selectmatchtarget();
        fillwindow(100);
        setballstate(x, y, z, spin);
        resetpolyframe();
        if (transformball(&view) >= 0.0f)
            drawballshadow(&view);
        addball(&view);
        polyflush();
        showmatchframe();
        return display.expected();
    }
};

TEST_F(Ball, TheSpriteGrowsWithDistance)
{
    struct Case {
        int32_t z;   // engine units from the eye (x 4 in the scene)
        int32_t half;
    };
    for (const Case& c : {Case{1000, 32}, Case{1750, 32}, Case{1760, 36}, Case{2500, 36}, Case{2510, 40}}) {
        setballstate(0, 20, -2000 + c.z, 0);
        transformball(&view);
        EXPECT_EQ(getballheight() - 4, c.half) << c.z;
    }
}

TEST_F(Ball, BehindTheCameraNeitherSpriteNorShadow)
{
    const rig::Frame in = frame(0, 0, -1500, 0);
    EXPECT_EQ(getballdrawn().sprite, 1);
    EXPECT_EQ(getballdrawn().shadow, 1);
    int white = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 2)
            white += (in.at(x, y) & 0xF0F0F0u) == 0xF0F0F0u;
    EXPECT_GT(white, 10);

    const rig::Frame out = frame(0, 0, -2100, 0);
    EXPECT_EQ(getballdrawn().sprite, 0);
    EXPECT_EQ(getballdrawn().shadow, 0);
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 2)
            ASSERT_EQ(out.at(x, y), 0x646464u) << x << " " << y;
}

// The column of the red mark in the rows through the ball's middle.
int redcolumn(const rig::Frame& f)
{
    for (int x = 0; x < 640; x++)
        for (int y = 250; y < 285; y++)
            if (f.at(x, y) >> 16 > 200 && (f.at(x, y) >> 8 & 255) < 50)
                return x;
    return -1;
}

TEST_F(Ball, AMirroredFrameComesFromTheMirroredCopy)
{
    const int plain = redcolumn(frame(0, 0, -1500, 0));
    const int mirrored = redcolumn(frame(0, 0, -1500, BALLFRAME_MIRRORED));
    ASSERT_GE(plain, 0);
    ASSERT_GE(mirrored, 0);
    EXPECT_LT(plain, 320);
    EXPECT_GT(mirrored, 320);
}

TEST_F(Ball, ReplaySpinFramesWrapOntoTheTwelve)
{
    for (int32_t spin : {0, 5, 11, 12, 13, 15, 0x80 | 14}) {
        frame(0, 0, -1500, spin);
        EXPECT_EQ(getballdrawnframe(), (spin & 15) % 12) << spin;
    }
}

// A ball whose frames are not loaded puts nothing on the screen, and the
// frame's record does not say it was drawn.
TEST_F(Ball, WithoutItsShapesTheBallIsNotDrawn)
{
    frame(0, 0, -1500, 0);
    EXPECT_EQ(getballdrawn().sprite, 1);
    freeballshapes();
    frame(0, 0, -1500, 0);
    EXPECT_EQ(getballdrawn().sprite, 0);
    initballshapes();
}

TEST_F(Ball, AfterAResetTheTrailSitsAtTheBall)
{
    scenetest::liveoptions()[OPTIONBYTE_CHEATS] = 0x40;
    setballstate(-2000, 0, 0, 0);
    for (int i = 0; i < 10; i++)
        transformball(&view);
    setballstate(2000, 0, 500, 0);
    resetballtrail();
    transformball(&view);
    const FireParticle* fire = getfireparticles();
    for (int i = 0; i < FIRE_PARTICLES; i++) {
        // Far from the old place: within a frame's drift of the new one.
        EXPECT_LT(std::fabs(fire[i].x - 8000.0f), 60.0f) << i;
        EXPECT_LT(std::fabs(fire[i].z - 2000.0f), 60.0f) << i;
    }
    // Without the reset, the newest particles would have joined the two.
    setballstate(-2000, 0, 0, 0);
    transformball(&view);
    float farthest = 0.0f;
    for (int i = 0; i < FIRE_PARTICLES; i++)
        farthest = std::max(farthest, std::fabs(fire[i].x + 8000.0f));
    EXPECT_GT(farthest, 8000.0f);
}

}  // namespace
