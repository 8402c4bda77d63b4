// The figures' shadows: the light mode, the eight headings of the quads, the
// ball as the light, the leg triangles; and where the arrows toward figures
// off screen go.
#include <gtest/gtest.h>

#include <cmath>

#include "present/figures.h"
#include "present/palettes.h"
#include "rig.h"
#include "present/shadows.h"
#include "present/shellcalls.h"
#include "present/venue.h"
#include "present/view.h"
#include "scenetest.h"

namespace {

ShadowCorner centre(const ShadowCorner* q)
{
    return {(q[0].x + q[1].x + q[2].x + q[3].x) / 4, (q[0].z + q[1].z + q[2].z + q[3].z) / 4};
}

// The turn from a to b in eighths, 0..7.
int eighths(ShadowCorner a, ShadowCorner b)
{
    const double turn = std::atan2(a.x * b.z - a.z * b.x, a.x * b.x + a.z * b.z) / (2 * M_PI);
    return (int(std::lround(turn * 8)) + 8) % 8;
}

TEST(Shadows, FloodlightsAtNightUnlessTheBallIsTheLight)
{
    const struct {
        int32_t lighting;
        uint8_t cheats;
        int32_t floodlit;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {3, 0, 1}, {2, 0x40, 0}};
    for (const auto& c : cases) {
        setvenue(4, c.lighting, 0);
        scenetest::liveoptions()[OPTIONBYTE_CHEATS] = c.cheats;
        setshadowlightmode();
        EXPECT_EQ(getshadowlightmode(), c.floodlit) << c.lighting;
        EXPECT_EQ(getshadowcolour(), c.floodlit ? SHADOW_NIGHTCOLOUR : SHADOW_DAYCOLOUR) << c.lighting;
    }
    scenetest::liveoptions()[OPTIONBYTE_CHEATS] = 0;
    setvenue(4, 0, 0);
}

TEST(Shadows, TheQuadsTurnInEighthsAndKeepTheirShape)
{
    buildshadowquads();
    for (int table = 0; table < 2; table++) {
        const ShadowCorner* base = getshadowquad(table, 0);
        for (int k = 0; k < SHADOW_HEADINGS; k++) {
            SCOPED_TRACE(table * 10 + k);
            const ShadowCorner* q = getshadowquad(table, k);
            // Turned about the figure: the same distance from it, k eighths round.
            const ShadowCorner cb = centre(base), cq = centre(q);
            EXPECT_NEAR(std::hypot(cq.x, cq.z), std::hypot(cb.x, cb.z), 0.01);
            const int e = eighths(cb, cq);
            EXPECT_TRUE(e == k || e == (8 - k) % 8) << e;
            EXPECT_NEAR(std::hypot(q[0].x - q[1].x, q[0].z - q[1].z), table ? 160.0 : 120.0, 0.01);
        }
    }
    // The long quad reaches 600 from the feet and starts just behind them.
    EXPECT_FLOAT_EQ(getshadowquad(1, 0)[0].z, 600.0f);
    EXPECT_FLOAT_EQ(getshadowquad(1, 0)[2].z, -10.0f);
}

TEST(Shadows, ABallOnTheGroundCastsNoLength)
{
    buildshadowquads();
    aimshadows(300, 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_LE(std::hypot(getshadowquad(1, SHADOW_DAYQUAD)[i].x, getshadowquad(1, SHADOW_DAYQUAD)[i].z), 80.01);
        EXPECT_LE(std::hypot(getshadowquad(0, SHADOW_DAYQUAD)[i].x, getshadowquad(0, SHADOW_DAYQUAD)[i].z), 60.01);
    }
    // A high ball: the shadow stops at 600, however steep the light.
    aimshadows(0, 250);
    EXPECT_NEAR(std::hypot(getshadowquad(1, SHADOW_DAYQUAD)[0].x, getshadowquad(1, SHADOW_DAYQUAD)[0].z),
                std::hypot(80.0, 600.0), 0.1);
    buildshadowquads();
}

// Twice the signed area.
float area(const ShadowCorner* t)
{
    return (t[1].x - t[0].x) * (t[2].z - t[0].z) - (t[1].z - t[0].z) * (t[2].x - t[0].x);
}

bool inside(const ShadowCorner* t, float x, float z)
{
    const ShadowCorner p{x, z};
    const ShadowCorner a[3] = {t[0], t[1], p}, b[3] = {t[1], t[2], p}, c[3] = {t[2], t[0], p};
    const float s = area(t);
    // Strictly inside, by a margin, so that shared edges do not count.
    return area(a) * s > 1.0f && area(b) * s > 1.0f && area(c) * s > 1.0f;
}

TEST(Shadows, LegTrianglesNeverCoverTheGrassTwice)
{
    const ShadowCorner a{60, 300}, b{-60, 300};
    const struct {
        ShadowCorner left, right;
        int32_t count;
    } cases[] = {
        {{40, 0}, {-40, 10}, 2},     // feet apart
        {{-40, 10}, {40, 0}, 2},     // crossed over
        {{0, 0}, {0, 200}, 1},       // one foot inside the other's triangle
        {{0, 200}, {0, 0}, 1},
        {{50, -20}, {20, 40}, 2},    // both on one side
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left.x * 1000 + c.right.z);
        ShadowCorner t[2][3];
        const int32_t n = shadowlegtriangles(a, b, c.left, c.right, t);
        EXPECT_EQ(n, c.count);
        if (n != 2)
            continue;
        for (float x = -80; x <= 80; x += 2.5f)
            for (float z = -40; z <= 320; z += 2.5f)
                EXPECT_FALSE(inside(t[0], x, z) && inside(t[1], x, z)) << x << "," << z;
        // Each reaches its own foot.
        const bool feet = (t[0][2].x == c.left.x && t[1][2].x == c.right.x) ||
                          (t[0][2].x == c.right.x && t[1][2].x == c.left.x);
        EXPECT_TRUE(feet);
    }
}

TEST(Shadows, TheShadeTableHalvesEachColour)
{
    rig::startlibrary();
    rig::MemoryDisplay display;
    ASSERT_TRUE(display.open());
    uint8_t palette[768];
    for (int i = 0; i < 256; i++)
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = uint8_t(i);
    setandapplypalette(0, 256, palette, 0x24);
    uint8_t table[256];
    makehalfshadetable(table);
    EXPECT_EQ(table[200], 100);
    EXPECT_EQ(table[101], 50);
    EXPECT_EQ(table[0], 0);
    // The shadow and clear entries are never what a shadow writes.
    EXPECT_LT(table[255], 254);
    display.close();
}

TEST(EdgeArrows, TheCornerAndSideSpritesPointTowardTheFigure)
{
    const ViewRect clip{0, 0, 640, 480, 0, 640, 0, 480};
    const struct {
        float x, y;
        int32_t placed, corner, rotation, ax, ay;
    } cases[] = {
        {320, 240, 0, 0, 0, 0, 0},                                   // on screen
        {900, 700, 1, 1, 2, 640 - 32, 480 - 32},                     // beyond the bottom right
        {PROJECT_BEHIND, PROJECT_BEHIND, 1, 0, 3, (640 - 32) / 2, 480 - 32},   // behind the eye
        {-50, 200, 1, 0, 0, 0, 200},                                 // left
        {700, 100, 1, 0, 2, 640 - 32, 100},                          // right
        {300, -9, 1, 0, 1, 300, 0},                                  // above
        {300, 600, 1, 0, 3, 300, 480 - 32},                          // below
        {-5, -5, 1, 1, 0, 0, 0},                                     // above left
        {700, -5, 1, 1, 1, 640 - 32, 0},                             // above right
        {-5, 500, 1, 1, 3, 0, 480 - 32},                             // below left
        {-3.0e9f, 7.0e9f, 1, 1, 3, 0, 480 - 32},                     // far away, still a place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EdgeArrow a{};
        ASSERT_EQ(edgearrowplace({c.x, c.y}, clip, 2, &a), c.placed);
        if (!c.placed)
            continue;
        EXPECT_EQ(a.corner, c.corner);
        EXPECT_EQ(a.rotation, c.rotation);
        EXPECT_EQ(a.x, c.ax);
        EXPECT_EQ(a.y, c.ay);
        EXPECT_EQ(a.colour, 2);
    }
    // The remote colour has no arrow.
    EdgeArrow a{};
    EXPECT_EQ(edgearrowplace({900, 700}, clip, 4, &a), 0);
}

}  // namespace
