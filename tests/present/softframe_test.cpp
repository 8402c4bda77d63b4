// A whole software frame through the engine: a textured cube from the
// object writer's sample and a flat translucent quad over it, drawn into the
// headless display and compared with its golden.
#include <gtest/gtest.h>

#include "lib/gfx/palette.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "present/display.h"
#include "present/objwrite.h"
#include "present/polyengine.h"
#include "present/softpoly.h"
#include "present/view.h"
#include "rig.h"

namespace {

class SoftFrame : public ::testing::Test {
protected:
    rig::MemoryDisplay display;
    void SetUp() override
    {
        rig::startlibrary();
        ASSERT_TRUE(display.open());
        use3dcard = 0;
    }
    void TearDown() override
    {
        shutpolyengine();
        display.close();
    }
};

TEST_F(SoftFrame, TexturedCubeUnderATranslucentQuad)
{
    // Greys 0..199, and a shadow that halves them.
    uint8_t palette[768];
    for (int i = 0; i < 256; i++)
        palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = uint8_t(i < 200 ? i : 255);
    setpalette(0, 256, palette);
    uint8_t half[256];
    for (int i = 0; i < 256; i++)
        half[i] = uint8_t(i / 2);
    setshadowtable(half);
    settranslatetable(half);   // the library's 8-bit shadow fill reads this one

    ShapeHeader* texture = createshape(64, 64, 8, 0);
    ASSERT_NE(texture, nullptr);
    uint8_t* p = shapepixels(texture);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            p[y * 64 + x] = uint8_t(((x / 8 + y / 8) & 1) ? 180 : 60);

    const std::vector<uint8_t> bytes = writeobjectfile(sampleobjectcube());
    ObjectInstance* cube = loadobject(bytes.data(), bytes.size(), 1, 0);
    ASSERT_NE(cube, nullptr);
    for (int32_t i = 0; i < cube->materialcount; i++) {
        ObjectMaterial& m = cube->materials[i];
        m.drawmode = m.kind ? 1 : 0;
        m.shape = texture;
        m.colour = 0xFF000000 | 120;   // flat: palette index 120
    }
    for (int32_t q = 0; q < cube->meshes->polygoncount; q++)
        for (auto& pair : cube->meshes->polygons[q].texel) {
            pair[0] >>= 16;
            pair[1] >>= 16;
        }

    ASSERT_EQ(initpolyengine(100, 100, 1, 1, 0), 1);
    setview(0, 0, 640, 480, 8192);
    selectbackwindow();
    fillwindow(30);
    resetpolyframe();
    ObjectMatrix placed;
    anglematrix(&placed, 40, 100, 0);
    placed.t[2] = 5.0f;
    addobject(cube, &placed);
    flushpolygons();

    // The flat translucent quad across the middle.
    ObjectMaterial glass{};
    glass.colour = 0x80000000;
    PolygonRecord quad{};
    quad.material = &glass;
    quad.count = 4;
    for (uint32_t i = 0; i < 4; i++)
        quad.point[i] = i;
    MeshNode group{};
    group.pointcount = 4;
    group.polygoncount = 1;
    group.polygons = &quad;
    ProjectedPoint corners[4] = {{100, 200, 0.1f, 1}, {540, 200, 0.1f, 1}, {540, 280, 0.1f, 1}, {100, 280, 0.1f, 1}};
    uint8_t codes[4] = {};
    resetpolyframe();
    polyadd(&group, corners, codes, 0);
    polyflush();
    pageflip();

    const rig::Frame f = display.expected();
    ASSERT_EQ(f.width, 640);
    const rig::GoldenResult r = rig::matchgolden(f, "softframe");
    EXPECT_TRUE(r.match) << r.message;
    // The background is darkened under the glass only.
    EXPECT_EQ(f.at(120, 240), 0x0F0F0Fu);
    EXPECT_EQ(f.at(20, 100), 0x1E1E1Eu);
    freeobject(cube);
    freememadr(texture);
}

}  // namespace
