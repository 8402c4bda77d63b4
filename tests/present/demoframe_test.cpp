// The demo match on our own data set, played in-process through the match
// loop in software: on the last frame before the kick-off the scene is drawn
// from a camera high over the touchline, once with the figures and once
// without, and the figures' pixels are told apart by team.
#ifdef VAROVM_GAME_DIR
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/database.h"
#include "fe/launch.h"
#include "lib/gfx/dirty.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/wins.h"
#include "lib/io/files.h"
#include "match/eventbus.h"
#include "match/matchloop.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "os/files.h"
#include "present/camera.h"
#include "present/figures.h"
#include "present/figurerecords.h"
#include "present/fileslots.h"
#include "present/matchframe.h"
#include "present/maths3d.h"
#include "present/palettes.h"
#include "present/playmatch.h"
#include "present/polyengine.h"
#include "present/rendersetup.h"
#include "present/view.h"
#include "rig.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

std::vector<uint8_t> readall(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Rgb = std::array<int, 3>;

// What the last frame before the kick-off showed.
struct Seen {
    rig::Frame with, without;
    std::vector<std::array<float, 2>> points[3];   // team 0, team 1, the referee: figures' screen points
    std::vector<Rgb> shirts[2];                     // the shades of each team's shirt colour
    bool drawn = false;
};

struct DemoRun {
    uint32_t now = 1000;
    int frames = 0;
    bool kickoffseen = false;
    Seen seen;
    rig::MemoryDisplay* display = nullptr;
};
DemoRun* demo;

// The camera: high over the near touchline at halfway, looking across.
constexpr int32_t EYE_X = -2200, EYE_Y = 900, EYE_Z = 0, EYE_HEADING = -16384, EYE_PITCH = -3600;
constexpr int32_t EYE_ANGLE = 4200;

ObjectMatrix cameraview()
{
    ObjectMatrix view;
    fixanglematrix(&view, EYE_PITCH, EYE_HEADING, 0);
    const FVector3 negeye = {-float(EYE_X * 4), -float(EYE_Y * 4), -float(EYE_Z * 4)};
    FVector3 world;
    transformpoints(&view, 1, &negeye, &world);
    setviewtranslation(&view, &world);
    return view;
}

// The scene as the match frame draws it, from the test's camera.
rig::Frame drawfromcamera(int figures)
{
    const CameraRecord saved = *matchcamera;
    matchcamera->current.x = EYE_X;
    matchcamera->current.y = EYE_Y;
    matchcamera->current.z = EYE_Z;
    matchcamera->current.heading = EYE_HEADING;
    matchcamera->current.pitch = EYE_PITCH;
    ObjectMatrix view = cameraview();
    FVector3 world = {view.t[0], view.t[1], view.t[2]};
    const FVector3 quarter = {world.x * 0.25f, world.y * 0.25f, world.z * 0.25f};
    setscenefigures(figures);
    selectmatchtarget();
    fillwindow(0);
    drawscene(&view, &world, &quarter);
    showmatchframe();
    nullwindow();
    setscenefigures(1);
    *matchcamera = saved;
    return demo->display->expected();
}

// The sixteen shades of a kit's shirt colour: its palette's first kit ramp.
std::vector<Rgb> shirtshades(int item)
{
    ShapeHeader* first[1] = {};
    void* bank = getitemshapes(item, first, 1);
    const ShapeHeader* hulg = bank ? findshape(bank, "hulg") : nullptr;
    int type = 0, count = 0;
    const uint8_t* entries = hulg ? getshapepalette(hulg, &type, &count, 1) : nullptr;
    std::vector<Rgb> out;
    for (int i = 48; entries && i < 64 && i < count; i++) {
        const uint8_t* e = entries + paletteentrysize(type) * i;
        out.push_back({e[redoffset(type)], e[greenoffset(type)], e[blueoffset(type)]});
    }
    return out;
}

void look()
{
    Seen& s = demo->seen;
    const int32_t angle = getviewangle();
    setviewangle(EYE_ANGLE);
    s.with = drawfromcamera(1);
    s.without = drawfromcamera(0);
    const ObjectMatrix view = cameraview();
    for (auto& p : s.points)
        p.clear();
    for (int32_t f = 0; f < FIGURE_COUNT; f++) {
        const int group = f == FIGURE_REFEREEINDEX ? 2 : f / 11;
        if (group < 2 && f % 11 >= getfigurecount(group))
            continue;
        // The middle of the body.
        FVector3 at = *getfigureworld(f);
        at.y += 300.0f;
        ScreenPoint sp;
        FVector3 cam;
        transformproject(&view, 1, &at, &sp, &cam);
        if (cam.z > 44.0f)
            s.points[group].push_back({sp.x, sp.y});
    }
    setviewangle(angle);
    s.shirts[0] = shirtshades(30);
    s.shirts[1] = shirtshades(31);
    s.drawn = true;
}

void* nosession() { return nullptr; }
int nobacklog() { return 0; }
void nosend() {}
int received() { return 1; }
uint32_t linkticks() { return demo->now; }
int replaymode() { return 0; }
uint32_t ticks() { return demo->now += 3; }
int nocontrol() { return 0; }

// Once a displayed frame: a step falls due; while the kick-off is pending
// the scene is looked at, and once it is taken the part ends.
void everyframe(int)
{
    for (int i = 0; i < 4; i++)
        matchtimertick();
    demo->frames++;
    if (matchstate.endflags & ENDFLAG_KICKOFF) {
        demo->kickoffseen = true;
        look();
    } else if (demo->kickoffseen || demo->frames > 3000) {
        matchstate.endflags |= ENDFLAG_TIMEUP | ENDFLAG_OVER;
        airaiseevent(MATCHEVENT_PARTEND);
    }
}
const MatchLoopCalls scripted = {nosession, nobacklog, nosend, received, linkticks,
                                 everyframe, replaymode, ticks, nocontrol};

int distance(const Rgb& a, uint32_t p)
{
    return std::abs(a[0] - int(p >> 16 & 255)) + std::abs(a[1] - int(p >> 8 & 255)) + std::abs(a[2] - int(p & 255));
}

int nearest(const std::vector<Rgb>& shades, uint32_t p)
{
    int best = 1 << 30;
    for (const Rgb& s : shades)
        best = std::min(best, distance(s, p));
    return best;
}

class DemoFrame : public ::testing::Test {
protected:
    rig::TestClock clock;
    rig::MemoryDisplay display;
    DemoRun run;
    std::vector<uint8_t> fcdb, lang, peng;

    void SetUp() override
    {
        const std::string common = std::string(VAROVM_GAME_DIR) + "/common/";
        if (!std::filesystem::exists(common + "fcdb.dbi") ||
            !std::filesystem::exists(std::string(VAROVM_GAME_DIR) + "/ingame/player/models/HIG_90.PC"))
            GTEST_SKIP() << "no data set in " << VAROVM_GAME_DIR;
        rig::startlibrary();
        ASSERT_TRUE(display.open());
        zoneinit(nullptr, 32);
        os::setinstalldir(VAROVM_GAME_DIR);
        libreporterrors = 1;
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        setgameloaderhooks(nullptr);
        initpaths();
        clock.start();
        demo = &run;
        run.display = &display;
        setmatchloopcalls(&scripted);
        fcdb = readall(common + "fcdb.dbi");
        lang = readall(common + "fcdb_eng.dbi");
        peng = readall(common + "fcdbpeng.dbi");
        ASSERT_TRUE(dbcreatepools(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        ASSERT_TRUE(dbcreatestats(0));
        ASSERT_TRUE(dbattach(fcdb.data(), uint32_t(fcdb.size()), lang.data(), uint32_t(lang.size()), peng.data(),
                             uint32_t(peng.size()), 0));
        aisetservices(&nullmatchservices);
        opened = true;
    }
    void TearDown() override
    {
        if (!opened)
            return;
        aisetservices(nullptr);
        setmatchloopcalls(nullptr);
        dbclosefiles();
        dbfreestats();
        dbfreepools();
        clock.stop();
        freeallslots();
        shutfiletable();
        os::setinstalldir("");
        zonefree();
        display.close();
    }
    bool opened = false;
};

// The first two teams of the demo's list, as the attract mode may pair
// them: before the kick-off both sides stand in their halves, each figure's
// pixels in its own kit's shirt colour rather than the other's, and the
// frame is the one kept.
TEST_F(DemoFrame, BeforeTheKickOffTwoKitsStandApart)
{
    ASSERT_TRUE(fillmatchsetup(GAMETYPE_DEMO, 1, 26, 29));
    EXPECT_EQ(playmatch(), 0);
    const Seen& s = run.seen;
    ASSERT_TRUE(s.drawn) << "the kick-off never came";
    ASSERT_EQ(s.shirts[0].size(), 16u);
    ASSERT_EQ(s.shirts[1].size(), 16u);
    ASSERT_GE(s.points[0].size(), 8u);
    ASSERT_GE(s.points[1].size(), 8u);
    // The two shirts are not alike.
    EXPECT_GT(nearest(s.shirts[1], 0xFF000000u | uint32_t(s.shirts[0][8][0] << 16 | s.shirts[0][8][1] << 8 |
                                                           s.shirts[0][8][2])),
              60);
    // Every pixel the figures changed goes to the nearest figure; shadows
    // only darken the grass and are left out.
    int own[2] = {}, other[2] = {}, pixels[2] = {};
    const ViewRect clip = matchviewclip();
    for (int y = clip.top; y < clip.bottom; y++)
        for (int x = clip.left; x < clip.right; x++) {
            const uint32_t p = s.with.at(x, y), q = s.without.at(x, y);
            if (p == q)
                continue;
            const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
            if (g > r + 10 && g > b + 10)
                continue;   // a shadow on the grass
            int team = -1;
            float best = 12.0f * 12.0f;
            for (int t = 0; t < 3; t++)
                for (const auto& pt : s.points[t]) {
                    const float dx = pt[0] - float(x), dy = (pt[1] - float(y)) * 0.5f;
                    if (dx * dx + dy * dy < best) {
                        best = dx * dx + dy * dy;
                        team = t;
                    }
                }
            if (team < 0 || team > 1)
                continue;
            pixels[team]++;
            const int mine = nearest(s.shirts[team], p), theirs = nearest(s.shirts[1 - team], p);
            if (mine < 40 && mine < theirs)
                own[team]++;
            else if (theirs < 40 && theirs < mine)
                other[team]++;
        }
    for (int t = 0; t < 2; t++) {
        SCOPED_TRACE("team " + std::to_string(t) + ": " + std::to_string(pixels[t]) + " pixels, " +
                     std::to_string(own[t]) + " in its shirt's colour, " + std::to_string(other[t]) +
                     " in the other's");
        EXPECT_GE(pixels[t], 40);
        EXPECT_GE(own[t] * 8, pixels[t]);
        EXPECT_LT(other[t] * 4, own[t]);
    }
    const rig::GoldenResult r = rig::matchgolden(s.with, "demoframe");
    EXPECT_TRUE(r.match) << r.message;
}

}  // namespace
#endif
