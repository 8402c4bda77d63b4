// The figures' drawing in a scene: the view the frame makes places the
// figures, the ball and its shadow in front of the eye, the ball takes its
// own place in the depth list unless a figure carries it, a ground shadow
// darkens the grass under it, and a card draws the nearer figures culled.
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
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "present/fonttexture.h"
#include "present/replay.h"
#include "present/shellcalls.h"
#include "present/shadows.h"
#include "cardrig.h"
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

// A figure shown from a replay frame that stands him at the centre spot
// with the ball at his feet; his pose's flags say whether he carries it.
ReplayFrame carriedframe;
void capturecarried(ReplayFrame* f)
{
    *f = carriedframe;
}

class CarriedBall : public FigureScene {
protected:
    ObjectInstance* body = nullptr;
    void SetUp() override
    {
        FigureScene::SetUp();
        installed("ingame/misc/b08_90.fsh", scenetest::ballbank());
        setballfiles();
        loadslot(25, -1);
        ASSERT_TRUE(getfileslot(25)->loaded);
        initballshapes();
        initballtextures();
        // The shadow's skinned body stands in for the figure's at every level.
        const std::vector<uint8_t> bytes = shadowmodelfile();
        body = loadobject(bytes.data(), bytes.size(), 1, 0);
        ASSERT_NE(body, nullptr);
        for (int level = 0; level < BODY_LEVELS; level++) {
            setplayermodel(level, body);
            mapskeleton(level);
        }
        MatchRenderSetup s{};
        s.teams[0].onpitch = 1;
        restorematchsetup(&s);
        updatefigures(1, 1);
        ASSERT_EQ(getfigurecount(0), 1);
        rplclose();
        rplinit(REPLAY_RINGSIZE, REPLAY_RINGFLAGS);
        rplsetcapture(capturecarried);
        look(0, 20, -2000, 0, 0);
    }
    void TearDown() override
    {
        rplsetcapture(nullptr);
        rplclose();
        for (int level = 0; level < BODY_LEVELS; level++)
            setplayermodel(level, nullptr);
        freeobject(body);
        freeballshapes();
        FigureScene::TearDown();
    }
    // Plays a one-frame replay of figure 0 with these pose flags and draws it.
    void drawcarried(int32_t poseflags)
    {
        carriedframe = ReplayFrame{};
        carriedframe.counts = 1;                              // team 0 fields one
        carriedframe.ball[1] = 10;
        carriedframe.motion[0].w[1] = uint32_t(poseflags) << 16;
        carriedframe.motion[0].w[2] = 0xFFFu << 8;            // no motion: the pose stays
        rplrecordframe();
        ASSERT_GE(rplstartplayback(nullptr, -1), 1);
        // A ball behind the eye first: whatever draws it below draws it anew.
        setballstate(0, 0, -4000, 0);
        transformball(&view);
        drawball(&view);
        ASSERT_EQ(getballdrawn().sprite, 0);
        selectmatchtarget();
        fillwindow(100);
        drawplayers(&view);
        rplstopplayback(-1);
    }
};

// Without a card the ball a figure carries sorts with him: it is drawn from
// inside his polygon group and has no place of its own in the list.
TEST_F(CarriedBall, WithoutACardItIsDrawnInTheFiguresGroupAndNotListed)
{
    for (const int32_t flags : {1, 0}) {
        SCOPED_TRACE(flags);
        drawcarried(flags);
        const std::vector<int32_t> items = listed();
        EXPECT_NE(std::find(items.begin(), items.end(), 0), items.end());
        EXPECT_EQ(std::find(items.begin(), items.end(), FIGURE_BALLITEM) != items.end(), flags == 0);
        EXPECT_EQ(figurerecord(0).poseflags & 1, flags);
        EXPECT_EQ(getballdrawn().sprite, 1);
    }
}

// The tag over this machine's selected player, live: figure 0 stands for
// him, shown from the newest recorded frame.
class NameTag : public CarriedBall {
protected:
    PlayerContext player{};
    void SetUp() override
    {
        CarriedBall::SetUp();
        matchstate = MatchState{};
        matchstate.teams[0].players[0] = &player;
        updatefigures(1, 1);
        ASSERT_EQ(figurerecord(0).context, &player);
        matchstate.selectedplayer = &player;
        figurerecord(0).shirt = 88;
        carriedframe = ReplayFrame{};
        carriedframe.counts = 1;
        carriedframe.motion[0].w[2] = 0xFFFu << 8;
        rplrecordframe();
    }
    void TearDown() override
    {
        matchstate = MatchState{};
        scenetest::liveoptions()[OPTIONBYTE_NAMETAGS] = 1;
        CarriedBall::TearDown();
    }
    rig::Frame shown(uint8_t tags)
    {
        scenetest::liveoptions()[OPTIONBYTE_NAMETAGS] = tags;
        selectmatchtarget();
        fillwindow(100);
        drawplayers(&view);
        showmatchframe();
        return display.expected();
    }
    static int differ(const rig::Frame& a, const rig::Frame& b)
    {
        int n = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                n += a.at(x, y) != b.at(x, y);
        return n;
    }
};

TEST_F(NameTag, OnlyWithTheOptionInPlayAndBeforeTheTimeIsUp)
{
    const rig::Frame off = shown(1);
    EXPECT_GE(differ(shown(0), off), 10);
    // Time up: no more tags.
    matchstate.endflags = ENDFLAG_TIMEUP;
    EXPECT_EQ(differ(shown(0), off), 0);
    matchstate.endflags = 0;
    // Another figure than the selected one has none.
    matchstate.selectedplayer = nullptr;
    EXPECT_EQ(differ(shown(0), off), 0);
    matchstate.selectedplayer = &player;
    // A replay shows none.
    ASSERT_GE(rplstartplayback(nullptr, -1), 1);
    const rig::Frame replayoff = shown(1);
    EXPECT_EQ(differ(shown(0), replayoff), 0);
    rplstopplayback(-1);
    // The card's text depth is back where the other text expects it.
    shown(0);
    EXPECT_FLOAT_EQ(gettextdepth(), TEXT_DEFAULTDEPTH);
}

// On a card the figures of the medium and high levels are drawn with the
// driver's culling on; the low level without. A card draws each polygon as
// the figure is added: culling switched on only around the flush came too
// late for every one of them.
TEST(FigureCard, TheNearerLevelsFlushInsideCulling)
{
    cardrig::Card card;
    ASSERT_TRUE(card.open(1));
    ASSERT_EQ(initpolyengine(2500, 1500, 1, 0, 32), 1);
    ASSERT_EQ(ispolyengine3d(), 1);
    initmatchview();
    MatchRenderSetup s{};
    s.teams[0].onpitch = 1;
    restorematchsetup(&s);
    updatefigures(1, 1);
    // Textured triangles only: the player flush draws them.
    const std::vector<uint8_t> bytes = shadowmodelfile();
    ObjectInstance* body = loadobject(bytes.data(), bytes.size(), 1, 0);
    ASSERT_NE(body, nullptr);
    body->materials[0].drawmode = 3;
    ASSERT_FALSE(modelhasflatmaterials(body));
    ObjectMatrix view;
    identitymatrix(&view);
    for (int level = 0; level < BODY_LEVELS; level++) {
        SCOPED_TRACE(level);
        setplayermodel(level, body);
        PlayerDrawRecord& r = figurerecord(0);
        r.level = level;
        r.drawn = 1;
        r.poseflags = 0;
        for (ObjectMatrix& b : r.bones) {
            identitymatrix(&b);
            b.t[2] = 500.0f;
        }
        card.takecalls();
        drawplayer(&view, 0);
        const std::string calls = card.takecalls();
        const size_t on = calls.find("setstate 2 1"), off = calls.find("setstate 2 0");
        if (level == 0) {
            EXPECT_EQ(on, std::string::npos) << calls;
            EXPECT_EQ(off, std::string::npos) << calls;
        } else {
            ASSERT_NE(on, std::string::npos) << calls;
            ASSERT_NE(off, std::string::npos) << calls;
            EXPECT_LT(on, off);
            EXPECT_NE(calls.substr(on, off - on).find("draw"), std::string::npos) << calls;
            EXPECT_EQ(calls.find("draw"), calls.find("draw", on)) << calls;
        }
        setplayermodel(level, nullptr);
    }
    freeobject(body);
    shutpolyengine();
    card.close();
}

}  // namespace
