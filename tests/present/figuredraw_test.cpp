// The figures' drawing in a scene: the view the frame makes places the
// figures, the ball and its shadow in front of the eye, the ball takes its
// own place in the depth list, and a ground shadow darkens the grass under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "present/fileslots.h"
#include "present/objects.h"
#include "present/objwrite.h"
#include "present/pitch.h"
#include "present/venue.h"
#include "present/ball.h"
#include "present/figures.h"
#include "present/figurerecords.h"
#include "present/polyengine.h"
#include "present/rendersetup.h"
#include "present/shadows.h"
#include "scenetest.h"

namespace {

class FigureScene : public scenetest::Scene {
protected:
    void SetUp() override
    {
        Scene::SetUp();
        ASSERT_EQ(initpolyengine(200, 200, 1, 1, 0), 1);
        initmatchview();
        // Nobody fielded: the referee and the ball, both at the centre spot.
        MatchRenderSetup s{};
        restorematchsetup(&s);
        updatefigures(1, 1);
    }
    std::vector<int32_t> listed()
    {
        int32_t n = 0;
        const uint32_t* list = getfigurelist(&n);
        std::vector<int32_t> items;
        for (int32_t i = 0; i < n; i++)
            items.push_back(int32_t(list[i] >> 16));
        return items;
    }
};

TEST_F(FigureScene, WhatStandsBeforeTheEyeIsListedNearestLast)
{
    // From 2000 engine units behind the centre, looking along the pitch.
    look(0, 20, -2000, 0, 0);
    drawplayers(&view);
    const std::vector<int32_t> items = listed();
    ASSERT_EQ(items.size(), 2u);
    // The ball stands in front of the referee's feet only by its height: both
    // are listed, at the same depth, and the ball's shadow was drawn.
    EXPECT_NE(std::find(items.begin(), items.end(), FIGURE_BALLITEM), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), FIGURE_REFEREEINDEX), items.end());
    int32_t n = 0;
    const uint32_t* list = getfigurelist(&n);
    EXPECT_EQ(list[0] & 0xFFFF, 8000u);
    EXPECT_EQ(getballdrawn().shadow, 1);
    // Turned round, both are behind the eye: nothing is listed.
    look(0, 20, -2000, 32768, 0);
    drawplayers(&view);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(getballdrawn().shadow, 0);
}

// The pitch page's shadow pictures: every texel darkens (254).
std::vector<uint8_t> shadowbank()
{
    std::vector<ShapeBankEntry> entries = {
        {"lshd", buildshapebytes(SHAPE_8BIT, 16, 64, std::vector<uint8_t>(16 * 64, 254))},
        {"mshd", buildshapebytes(SHAPE_8BIT, 32, 64, std::vector<uint8_t>(32 * 64, 254))}};
    std::vector<uint8_t> bank;
    EXPECT_TRUE(buildshapebank(entries, bank));
    return bank;
}

TEST_F(FigureScene, AFarFiguresShadowDarkensTheGrassByDayOnceUnderLightsFourTimes)
{
    installed("ingame/misc/misc8.fsh", shadowbank());
    setslotfile(3, "misc8.fsh", -1);
    loadslot(3, -1);
    ASSERT_TRUE(getfileslot(3)->loaded);
    initpitchwear();
    // Seen from above and behind, the figure's feet at the centre spot.
    look(0, 1200, -1600, 0, -6000);
    uint8_t dark[256];
    for (int i = 0; i < 256; i++)
        dark[i] = uint8_t(i == 100 ? 7 : i);
    setshadowtable(dark);
    auto shaded = [&](int32_t lighting) {
        setvenue(4, lighting, 0);
        loadshadowmodel();
        buildshadowquads();
        selectmatchtarget();
        fillwindow(100);
        drawplayershadow(&view, nullptr, {0.0f, 0.0f, 0.0f}, 0);
        showmatchframe();
        const rig::Frame f = display.expected();
        int n = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                n += f.at(x, y) != f.at(0, 0);
        return n;
    };
    const int day = shaded(0), night = shaded(2);
    EXPECT_GT(day, 100);
    // Four quads round the feet cover more grass than the one by day.
    EXPECT_GT(night, 2 * day);
    freeshadowmodel();
    setvenue(4, 0, 0);
}

// A skinned shadow body: a root and the two feet, one triangle on the root.
std::vector<uint8_t> shadowmodelfile()
{
    ObjWriteFile f;
    f.skinned = 1;
    f.materials = {{0, 0, 0, 0, "shad"}};
    for (const char* name : {"TorsoChn_2", "LFoot", "RFoot"}) {
        ObjWriteNode n;
        n.kind = OBJNODE_PLACEHOLDER;
        n.name = name;
        n.parent = std::string(name) == "TorsoChn_2" ? -1 : 0;
        f.nodes.push_back(n);
    }
    ObjWriteNode mesh;
    mesh.kind = OBJNODE_MESH;
    mesh.name = "torso";
    mesh.points = {{0, 0, 0}, {objfix(1), 0, 0}, {0, objfix(1), 0}};
    mesh.polygons = {{1, 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}};
    f.nodes.push_back(mesh);
    for (uint32_t p = 0; p < 3; p++)
        f.nodes[0].weights.push_back({objfix(p), 0, 0, 3, p, objfix(100.0)});
    f.nodes[0].kind = OBJNODE_BONE;
    return writeobjectfile(f);
}

TEST_F(FigureScene, ANearShadowsLegsDarkenTheGrassNotInTheLastKitsColours)
{
    installed("ingame/misc/misc8.fsh", shadowbank());
    setslotfile(3, "misc8.fsh", -1);
    loadslot(3, -1);
    const std::vector<uint8_t> model = shadowmodelfile();
    installed("ingame/player/models/shadow.pc", model);
    loadslot(9, -1);
    ASSERT_TRUE(getfileslot(9)->loaded);
    initpitchwear();
    setvenue(4, 0, 0);
    loadshadowmodel();
    ASSERT_NE(getshadowmodel(), nullptr);
    buildshadowquads();
    look(0, 1200, -1600, 0, -6000);
    // The feet well apart, in camera space as the bone matrices hold them.
    ObjectMatrix bones[OBJ_MAXBONES];
    for (ObjectMatrix& b : bones)
        identitymatrix(&b);
    const FVector3 feet[2] = {{-150.0f, 0.0f, -100.0f}, {150.0f, 0.0f, 100.0f}};
    for (int i = 0; i < 2; i++) {
        FVector3 c;
        transformpoints(&view, 1, &feet[i], &c);
        bones[1 + i].t[0] = c.x;
        bones[1 + i].t[1] = c.y;
        bones[1 + i].t[2] = c.z;
    }
    uint8_t dark[256], kit[256];
    for (int i = 0; i < 256; i++) {
        dark[i] = uint8_t(i == 100 ? 7 : i);
        kit[i] = uint8_t(i == 100 ? 200 : i);
    }
    setshadowtable(dark);
    settranslatetable(kit);
    selectmatchtarget();
    fillwindow(100);
    drawplayershadow(&view, bones, {0.0f, 0.0f, 0.0f}, 1);
    showmatchframe();
    const rig::Frame before = display.expected();
    int shaded = 0, kitcoloured = 0;
    // The colours of the two indices, as frames of them show them.
    selectmatchtarget();
    fillwindow(7);
    showmatchframe();
    const uint32_t darkrgb = display.expected().at(0, 0);
    selectmatchtarget();
    fillwindow(200);
    showmatchframe();
    const uint32_t kitrgb = display.expected().at(0, 0);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            shaded += before.at(x, y) == darkrgb;
            kitcoloured += before.at(x, y) == kitrgb;
        }
    EXPECT_GT(shaded, 50);
    EXPECT_EQ(kitcoloured, 0);
    // The kit's table is the figures' again.
    uint8_t after[256];
    gettranslatetable(after);
    EXPECT_EQ(after[100], 200);
    freeshadowmodel();
}

}  // namespace
