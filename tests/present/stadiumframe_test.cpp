// A whole software scene on our own look data: the turf, the lines, the
// stands, the boards and the goals of a venue, drawn by the match frame's
// scene with the figures left out, from beside the pitch and from in front
// of a goal; in a view smaller than the screen nothing passes its edges.
// Built only where the look kit's generator library is.
#ifdef VAROVM_LOOKGEN
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "look/look.h"
#include "match/matchstate.h"
#include "present/shellcalls.h"
#include "present/igcaptions.h"
#include "present/camera.h"
#include "present/figures.h"
#include "present/fileslots.h"
#include "present/maths3d.h"
#include "present/materials.h"
#include "present/matchframe.h"
#include "present/palbuilder.h"
#include "present/palettes.h"
#include "lib/core/maths.h"
#include "present/shellcalls.h"
#include "present/pitch.h"
#include "present/pitchlines.h"
#include "present/polyengine.h"
#include "present/figurerecords.h"
#include "present/rendersetup.h"
#include "present/replay.h"
#include "present/texpages.h"
#include "present/venue.h"
#include "present/view.h"
#include "lib/gfx/dirty.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/wins.h"
#include "cardrig.h"
#include "rig.h"
#include "scenetest.h"
#include "streamrest.h"

namespace {

// The files a scene reads, written once per test program.
const look::FileSet& scenefiles()
{
    static const look::FileSet files = [] {
        look::LookInputs in;
        std::string error;
        EXPECT_TRUE(look::readinputs(VAROVM_SOURCE_DIR, in, error)) << error;
        look::FileSet f;
        look::pitchfiles(in, f);
        look::venuefiles(in, f);
        look::modelfiles(in, f);
        look::overlayfiles(in, f);
        return f;
    }();
    return files;
}

bool green(uint32_t rgb)
{
    const int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
    return g > r + 20 && g > b + 20;
}

// The lines' colour, blended into the turf by their width.
bool light(uint32_t rgb)
{
    return (rgb >> 16 & 255) > 110 && (rgb >> 8 & 255) > 140;
}

// Whether any pixel of [x0, x1) x [y0, y1) is in the lines' colour.
bool lightin(const rig::Frame& f, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (light(f.at(x, y)))
                return true;
    return false;
}

// Turf over most of the lower half: more than three quarters of a sample of
// every fourth pixel green.
bool turfbelow(const rig::Frame& f)
{
    int greens = 0, lower = 0;
    for (int y = 240; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4, lower++)
            greens += green(f.at(x, y));
    return greens > lower * 3 / 4;
}

bool whitish(uint32_t c)
{
    return (c >> 16 & 255) > 200 && (c >> 8 & 255) > 200 && (c & 255) > 200;
}

// A net's strand: what lies behind it blended most of the way to the grass
// colour the software net tables blend toward.
bool strand(uint32_t c)
{
    const int grass[3] = {144, 168, 101};
    for (int k = 0; k < 3; k++) {
        const int d = int(c >> (16 - 8 * k) & 255) - grass[k];
        if (d > 30 || d < -30)
            return false;
    }
    return true;
}

// The shares of net strands and of what shows between them (neither strand
// nor post) in a box of the frame.
struct NetShares {
    int strands = 0, between = 0, all = 0;
};
NetShares netshares(const rig::Frame& f, int x0, int y0, int x1, int y1)
{
    NetShares n;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++, n.all++) {
            n.strands += strand(f.at(x, y));
            n.between += !strand(f.at(x, y)) && !whitish(f.at(x, y));
        }
    return n;
}

// Where a goal stands in a frame: the posts' columns, the rows they are
// white over, the mouth's last row, and the least share of the mouth (one
// part in `strands`) the net's strands cover.
struct GoalSpot {
    int leftpost, rightpost, top, bottom, mouthbottom, strands;
};

// Both posts white, and across the mouth a net: its strands with the turf
// or the board showing between them; none beside the goal.
void expectgoal(const rig::Frame& f, const GoalSpot& g)
{
    int post = 0;
    for (int y = g.top; y < g.bottom; y++)
        post += whitish(f.at(g.leftpost, y)) && whitish(f.at(g.rightpost, y));
    EXPECT_GT(post, (g.bottom - g.top) * 9 / 10);
    const NetShares net = netshares(f, g.leftpost + 7, g.top, g.rightpost - 5, g.mouthbottom);
    EXPECT_GT(net.strands, net.all / g.strands);
    EXPECT_GT(net.between, net.all / 2);
    EXPECT_EQ(netshares(f, g.rightpost + 27, g.top, g.rightpost + 170, g.mouthbottom).strands, 0);
}

class StadiumFrame : public scenetest::Scene {
protected:
    void SetUp() override
    {
        Scene::SetUp();
        for (const auto& [name, bytes] : scenefiles())
            if (name.rfind("ingame/misc/", 0) == 0 || name.rfind("ingame/stadium/", 0) == 0 ||
                name.rfind("ingame/player/models/models2", 0) == 0)
                installed(name, bytes);
#ifdef VAROVM_GAME_DIR
        // The scoreboard writes with the in-match menus' first font.
        std::ifstream fonts(std::string(VAROVM_GAME_DIR) + "/fe/pack/igfonts.big", std::ios::binary);
        installed("fe/pack/igfonts.big", streamrest<std::vector<uint8_t>>(fonts));
#endif
        matchstate = MatchState{};
        matchstate.sidekind = 1;
        matchstate.pitchsize = 2;
        aisetpitchsize(2);
        setscenefigures(0);
    }
    void TearDown() override
    {
        setscenefigures(1);
        scenetest::closeground();
        Scene::TearDown();
    }

    // The scene as the match opens it, without the figures.
    void open(int32_t venue, int32_t lighting, int32_t weather)
    {
        // No teams of an earlier match: a match state that names none
        // leaves the render set-up's team blocks as they were.
        const MatchRenderSetup none{};
        restorematchsetup(&none);
        setvenue(venue, lighting, weather);
        buildmatchsetup();
        // The crowds wear the kits chosen for these teams, not those of
        // whatever match the process saw before.
        choosematchkits();
        setslotfile(3, "misc8.fsh", -1);
        setturffile();
        applyvenue();
        for (int slot : {0, 1, 2, 3, 5, 18}) {
            loadslot(slot, -1);
            ASSERT_TRUE(getfileslot(slot)->loaded) << slot;
        }
        scenetest::openground();
    }

    // One scene as the match frame draws it, the camera at (x, y, z).
    rig::Frame draw(int32_t x, int32_t y, int32_t z, int32_t heading, int32_t pitch)
    {
        selectmatchtarget();
        fillwindow(0);
        look(x, y, z, heading, pitch);
        const FVector3 negeye = {-float(x * 4), -float(y * 4), -float(z * 4)};
        FVector3 world;
        transformpoints(&view, 1, &negeye, &world);
        const FVector3 quarter = {world.x * 0.25f, world.y * 0.25f, world.z * 0.25f};
        drawscene(&view, &world, &quarter);
        showmatchframe();
        nullwindow();
        return display.expected();
    }

    int32_t halfwidth() const { return getmatchrendersetup()->pitchwidth / 2; }
    int32_t halflength() const { return getmatchrendersetup()->pitchlength / 2; }
};

// From high beside the halfway line, looking across: turf over the lower
// half, the halfway line in the lines' colour, the far stand between the
// sky and the ground.
TEST_F(StadiumFrame, FromBesideThePitchTurfLinesAndStands)
{
    open(4, 0, 0);
    const rig::Frame f = draw(-(halfwidth() + 1200), 1000, 0, -16384, -2600);
    EXPECT_TRUE(turfbelow(f));
    // The halfway line runs down the middle of the screen.
    int halfway = 0;
    for (int y = 240; y < 480; y += 4)
        halfway += lightin(f, 312, 328, y, y + 1);
    EXPECT_GT(halfway, 40);
    // Above the horizon the far stand stands against the sky: the rows just
    // above it are neither turf nor sky.
    const int horizon = getskyrow();
    ASSERT_GT(horizon, 110);
    ASSERT_LT(horizon, 240);
    const uint32_t skycolour = f.at(320, 0);
    int band = 0, stand = 0;
    for (int y = horizon - 100; y < horizon; y += 4)
        for (int x = 0; x < 640; x += 4, band++)
            stand += !green(f.at(x, y)) && f.at(x, y) != skycolour;
    EXPECT_GT(stand, band * 9 / 10);
    const rig::GoldenResult r = rig::matchgolden(f, "stadiumframe");
    EXPECT_TRUE(r.match) << r.message;
}

// In front of a goal: its posts and crossbar stand white on the turf, the
// net's strands across the mouth with the board and the turf between them,
// the stand behind.
TEST_F(StadiumFrame, InFrontOfAGoalItsPostsAndNet)
{
    open(4, 0, 0);
    const rig::Frame f = draw(0, 400, halflength() - 2500, 0, -1800);
    expectgoal(f, {205, 433, 355, 415, 395, 10});
    // Turf below it, the stand above it, nothing white beside it.
    EXPECT_TRUE(green(f.at(320, 450)));
    EXPECT_FALSE(green(f.at(320, 250)));
    EXPECT_FALSE(whitish(f.at(100, 380)));
    EXPECT_FALSE(whitish(f.at(540, 380)));
    const rig::GoldenResult r = rig::matchgolden(f, "goalframe");
    EXPECT_TRUE(r.match) << r.message;
}

// A ball in the mouth of a goal seen from the pitch: the goal drawn before
// the players carries it among its nets, and the players' list gives it no
// second place of its own, where it would be drawn over whoever stands in
// front of the goal.
ReplayFrame netframe;
void capturenet(ReplayFrame* f)
{
    *f = netframe;
}

TEST_F(StadiumFrame, ABallInTheNetIsDrawnOnlyWithItsGoal)
{
    open(4, 0, 0);
    setscenefigures(1);
    rplclose();
    rplinit(REPLAY_RINGSIZE, REPLAY_RINGFLAGS);
    rplsetcapture(capturenet);
    const struct {
        int32_t ballz;
        bool innet;
    } cases[] = {{halflength() + 30, true}, {halflength() - 1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ballz);
        netframe = ReplayFrame{};
        netframe.ball[1] = 10;
        netframe.ball[2] = int16_t(c.ballz);
        rplrecordframe();
        // The goals take the ball's place from the frame before.
        for (int i = 0; i < 2; i++)
            draw(0, 400, halflength() - 2500, 0, -1800);
        EXPECT_EQ(ballinnetdrawn(), c.innet ? 1 : 0);
        int32_t n = 0;
        const uint32_t* list = getfigurelist(&n);
        bool listed = false;
        for (int32_t i = 0; i < n; i++)
            listed = listed || int32_t(list[i] >> 16) == FIGURE_BALLITEM;
        EXPECT_EQ(listed, !c.innet);
    }
    rplsetcapture(nullptr);
    rplclose();
    setscenefigures(0);
}

// The demo match as its camera shows it: the camera made in a user view and
// settled on the ball, then one whole software frame with the figures left out.
class DemoFrame : public StadiumFrame {
protected:
    PitchVector focus = {};
    CameraRecord* cam = nullptr;

    void SetUp() override
    {
        StadiumFrame::SetUp();
        camstartmatch();
        matchstate.gametype = GAMETYPE_DEMO;
        matchstate.restartkind = RESTART_INPLAY;
        matchstate.restarttaken = RESTART_INPLAY;
        matchstate.camerafocus = &focus;
    }
    void TearDown() override
    {
        camdestroyall();
        matchstate.camerafocus = nullptr;
        StadiumFrame::TearDown();
    }
    rig::Frame frame(int32_t view, int32_t ballx, int32_t ballz)
    {
        camdestroyall();
        cam = camcreate(view, 0);
        EXPECT_NE(cam, nullptr);
        matchcamera = cam;
        focus = {ballx, 0, ballz};
        camresetfocus(ballx, 0, ballz);
        camupdateall(1);
        flagviewchange();
        drawmatchframe();
        return display.expected();
    }
};

// View 0 from beside the pitch, the ball near the near touch line: the turf
// over most of the lower half, the touch line and the halfway line white,
// the stands above the horizon.
TEST_F(DemoFrame, ViewZeroShowsTurfLinesAndStands)
{
    open(4, 0, 0);
    const rig::Frame f = frame(0, 1300, 0);
    EXPECT_TRUE(turfbelow(f));
    // The touch line crosses the screen low down: a light pixel near the
    // bottom of nearly every column.
    int touch = 0;
    for (int x = 0; x < 640; x += 4)
        touch += lightin(f, x, x + 1, 400, 480);
    EXPECT_GT(touch, 150);
    // The halfway line runs up the middle from the touch line.
    int halfway = 0;
    for (int y = 120; y < 400; y += 4)
        halfway += lightin(f, 304, 336, y, y + 1);
    EXPECT_GT(halfway, 65);
    // Above the pitch's far edge the boards and the stands fill the rows:
    // nothing green, and more than one flat fill.
    int turftop = 0;
    for (int y = 0; y < 240 && !turftop; y++) {
        int row = 0;
        for (int x = 0; x < 640; x += 4)
            row += green(f.at(x, y));
        turftop = row > 120 ? y : 0;
    }
    ASSERT_GT(turftop, 10);
    int band = 0, stand = 0;
    std::set<uint32_t> colours;
    for (int y = 0; y < turftop; y++)
        for (int x = 0; x < 640; x += 4, band++) {
            stand += !green(f.at(x, y));
            colours.insert(f.at(x, y));
        }
    EXPECT_GT(stand, band * 9 / 10);
    EXPECT_GT(colours.size(), 8u);
    const rig::GoldenResult r = rig::matchgolden(f, "demoview0");
    EXPECT_TRUE(r.match) << r.message;
}

// View 2 from behind an end with the ball in front of the far goal: the
// goal's posts, and its net with the board and the turf showing between the
// strands.
TEST_F(DemoFrame, ViewTwoShowsAGoalWithItsNet)
{
    open(4, 0, 0);
    const rig::Frame f = frame(2, 0, halflength() - 600);
    expectgoal(f, {238, 400, 150, 195, 195, 20});
}

// The demo's banner: its file by the card and the options' language, its
// page made once the palette is set, none outside the demo, and gone with
// the page table.
TEST_F(DemoFrame, TheBannerComesFromTheLanguagesFileAndGoesWithThePages)
{
    const uint8_t language = scenetest::liveoptions()[OPTIONBYTE_LANGUAGE];
    const int32_t card = use3dcard;
    struct {
        int32_t gametype, card, language;
        const char* file;
    } cases[] = {
        {GAMETYPE_DEMO, 0, 1, "demo1_08.fsh"},
        {GAMETYPE_DEMO, 1, 3, "demo3_16.fsh"},
        {GAMETYPE_FRIENDLY, 0, 1, ""},
    };
    for (const auto& c : cases) {
        matchstate.gametype = c.gametype;
        use3dcard = c.card;
        scenetest::liveoptions()[OPTIONBYTE_LANGUAGE] = uint8_t(c.language);
        igloaddemoshapes();
        EXPECT_STREQ(getfileslot(26)->name, c.file);
    }
    use3dcard = card;
    scenetest::liveoptions()[OPTIONBYTE_LANGUAGE] = language;
    matchstate.gametype = GAMETYPE_DEMO;
    igloaddemoshapes();
    loadslot(26, -1);
    ASSERT_TRUE(getfileslot(26)->loaded);
    resetpages();
    igmakedemobanner();
    const TexturePiece* banner = getdemobanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(std::string(banner->name, 4), "Demo");
    EXPECT_STREQ(getpage(banner->page)->name, "DEMO");
    matchstate.gametype = GAMETYPE_FRIENDLY;
    EXPECT_EQ(getdemobanner(), nullptr);
    matchstate.gametype = GAMETYPE_DEMO;
    resetpages();
    EXPECT_EQ(getdemobanner(), nullptr);
}

// The scoreboard over the end stand shows the score: a goal redraws it.
TEST_F(StadiumFrame, TheScoreboardFollowsTheScore)
{
    open(4, 0, 0);
    auto board = [&] {
        // Looking up from the pitch: the board's face over the stand's top.
        const rig::Frame f = draw(0, 400, halflength() - 2500, 0, 1000);
        std::vector<uint32_t> face;
        int light = 0;
        for (int y = 296; y < 372; y++)
            for (int x = 230; x < 410; x++) {
                face.push_back(f.at(x, y));
                light += (f.at(x, y) >> 8 & 255) > 150;
            }
        return std::make_pair(face, light);
    };
    const auto [before, lightbefore] = board();
    EXPECT_GT(lightbefore, 20);   // the names, the score and the city's lights
    matchstate.score[0] = 3;
    drawscoreboard();
    const auto [after, lightafter] = board();
    EXPECT_NE(before, after);
    EXPECT_GT(lightafter, 20);
}

// Every venue by day and night: the turf stays green.
TEST_F(StadiumFrame, EveryVenueHasGreenTurf)
{
    struct Case {
        int32_t venue, lighting, weather;
    };
    std::vector<Case> cases;
    for (int32_t venue = 0; venue < 14; venue++)
        for (int32_t lighting : {0, 2})
            cases.push_back({venue, lighting, 0});
    for (int32_t weather = 1; weather < 5; weather++)
        cases.push_back({4, 0, weather});
    for (const Case& c : cases) {
        SCOPED_TRACE("venue " + std::to_string(c.venue) + " lighting " + std::to_string(c.lighting) +
                     " weather " + std::to_string(c.weather));
        open(c.venue, c.lighting, c.weather);
        const rig::Frame f = draw(-(halfwidth() + 1200), 1000, 0, -16384, -2600);
        int greens = 0, all = 0;
        for (int y = 300; y < 480; y += 8)
            for (int x = 0; x < 640; x += 8, all++)
                greens += green(f.at(x, y));
        EXPECT_GT(greens, all * 3 / 4);
        scenetest::closeground();
        freeallslots();
    }
}

// A view smaller than the screen: the stands, goals and boards stay inside.
TEST_F(StadiumFrame, ASmallerViewKeepsTheSceneInside)
{
    zoneinit(nullptr, 32);
    open(4, 0, 0);
    resizeview(70);
    const ViewRect v = matchviewclip();
    ASSERT_GT(v.left, 0);
    const rig::Frame f = draw(0, 400, halflength() - 2500, 0, -1800);
    int outside = 0, inside = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 2) {
            const bool in = x >= v.left && x < v.right && y >= v.top && y < v.bottom;
            (in ? inside : outside) += f.at(x, y) != 0;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 1000);
    zonefree();
}

// On a card the pitch object is drawn between the depth bias and the
// around-the-pitch state, and nothing of the scene draws with a texture the
// driver no longer has.
// A card's scene as the match opens it, with the figures left out: the look
// kit's files in the card's install tree, venue 4 by day in a pitch
// condition.
void opencardscene(cardrig::Card& card, CameraRecord& camera, int32_t condition)
{
    ASSERT_TRUE(card.open(1));
    for (const auto& [name, bytes] : scenefiles())
        if (name.rfind("ingame/misc/", 0) == 0 || name.rfind("ingame/stadium/", 0) == 0 ||
            name.rfind("ingame/player/models/models2", 0) == 0) {
            const std::filesystem::path path = card.tree.tree.path / name;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        std::streamsize(bytes.size()));
        }
    ASSERT_EQ(initfiles(), 1);
    setfilechecktable(nullptr, 0);
    setgameloaderhooks(nullptr);
    initpaths();
    matchcamera = &camera;
    matchstate = MatchState{};
    matchstate.sidekind = 1;
    matchstate.pitchsize = 2;
    aisetpitchsize(2);
    setscenefigures(0);
    setvenue(4, 0, condition);
    buildmatchsetup();
    setslotfile(3, "misc16.fsh", -1);
    setturffile();
    for (int slot : {0, 1, 2, 3, 5, 18}) {
        loadslot(slot, -1);
        ASSERT_TRUE(getfileslot(slot)->loaded) << slot;
    }
    scenetest::openground();
}

void closecardscene(cardrig::Card& card)
{
    scenetest::closeground();
    freeallslots();
    setscenefigures(1);
    matchcamera = nullptr;
    shutfiletable();
    card.close();
}

TEST(StadiumCard, ThePitchLiesInsideItsBracketsAndNoDrawUsesADeadHandle)
{
    cardrig::Card card;
    CameraRecord camera{};
    ASSERT_NO_FATAL_FAILURE(opencardscene(card, camera, 0));
    camera.current = {};
    camera.current.y = 400;
    camera.current.z = getmatchrendersetup()->pitchlength / 2 - 2500;
    camera.current.pitch = -1800;
    ObjectMatrix view;
    setviewangle(2560);
    fixanglematrix(&view, camera.current.pitch, camera.current.heading, 0);
    const FVector3 negeye = {0.0f, -1600.0f, -float(camera.current.z * 4)};
    FVector3 world;
    transformpoints(&view, 1, &negeye, &world);
    const FVector3 quarter = {world.x * 0.25f, world.y * 0.25f, world.z * 0.25f};
    card.takecalls();
    drawscene(&view, &world, &quarter);
    const std::string calls = card.takecalls();
    const size_t open = calls.find("setstate 205 1"), close = calls.find("setstate 205 0");
    ASSERT_NE(open, std::string::npos) << calls;
    ASSERT_NE(close, std::string::npos);
    const size_t bias = calls.rfind("setstate 102 3000", open);
    ASSERT_NE(bias, std::string::npos);
    EXPECT_LT(calls.find("setstate 102 0", open), std::string::npos);
    EXPECT_GT(calls.find("setstate 102 0", open), close);
    // The turf and its dirt (and the wear) are drawn inside, and only there.
    const std::string inside = calls.substr(open, close - open);
    EXPECT_NE(inside.find("draw"), std::string::npos) << inside;
    // Each of them textured from the pitch's own page: a turf drawn with no
    // texture is white, and so is the wear quad over all of it when the
    // condition's wear image is not the one it names.
    EXPECT_EQ(inside.find("settexture 0\n"), std::string::npos) << inside;
    size_t at = 0;
    int textures = 0;
    while ((at = inside.find("settexture ", at)) != std::string::npos) {
        at += 11;
        textures++;
    }
    EXPECT_EQ(textures, 2) << inside;   // the turf's and the dirt's
    EXPECT_EQ(calls.substr(0, bias).find("drawquadmesh"), std::string::npos);
    EXPECT_EQ(card.driver->errors(), 0) << calls;
    closecardscene(card);
}

// On a card the pitch lays the wear of its condition over the turf as one
// more quad; the "Alien Model" cheat's pitch has none.
TEST(StadiumCard, TheWornPitchHasItsWearQuadButNotTheAlienModels)
{
    uint8_t* options = const_cast<uint8_t*>(getoptionbytes());
    const uint8_t cheats = options[OPTIONBYTE_CHEATS];
    for (const bool alien : {false, true}) {
        SCOPED_TRACE(alien ? "alien" : "plain");
        options[OPTIONBYTE_CHEATS] = alien ? CHEAT_ALIENMODEL : 0;
        cardrig::Card card;
        CameraRecord camera{};
        ASSERT_NO_FATAL_FAILURE(opencardscene(card, camera, 4));
        const ObjectInstance* field = getfieldobject();
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->meshes, nullptr);
        // The turf and the four dirt borders, then the wear.
        EXPECT_EQ(field->meshes->polygoncount, alien ? 5 : 6);
        closecardscene(card);
    }
    options[OPTIONBYTE_CHEATS] = cheats;
}

}  // namespace
#endif
