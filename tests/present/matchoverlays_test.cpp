// A friendly played headless by the match runner over the install tree, its
// frames drawn in software by the match frame as the match goes on (the
// figures left out by the test hook, the camera held still so that only the
// overlays change from frame to frame): the clock box carries the time and
// both names, the radar its dots, and after a goal the goal panel slides in.
#if defined(VAROVM_GAME_DIR)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "db/database.h"
#include "lib/core/timer.h"
#include "lib/gfx/dirty.h"
#include "lib/io/files.h"
#include "runner/matchsim.h"
#include "match/matchstate.h"
#include "match/teamblock.h"
#include "os/files.h"
#include "present/camera.h"
#include "present/display.h"
#include "present/figurerecords.h"
#include "present/figures.h"
#include "present/fileslots.h"
#include "present/igpanels.h"
#include "present/igpopups.h"
#include "present/matchframe.h"
#include "present/overlays.h"
#include "present/playmatch.h"
#include "present/rendersetup.h"
#include "present/replay.h"
#include "present/replayframe.h"
#include "present/pitch.h"
#include "present/shellcalls.h"
#include "present/texpages.h"
#include "present/transitions.h"
#include "present/view.h"
#include "headlessfriendly.h"
#include "rig.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

// The seed whose friendly of one-minute halves has its first goal in the
// first half, after the frames taken during play (the opening kick-off
// takes about 300 steps).
constexpr uint32_t SEED = 20;
constexpr int PLAYSTEP = 600;

struct Watch {
    int step = 0;
    bool open = false;
    bool failed = false;
    // The frame during play, and the same frame without the clock box,
    // without the radar, and with the radar but none of its players.
    rig::Frame play, noclock, noradar, nodots;
    // The radar with one player of each team on a goal line (team 0's at
    // the near end, team 1's at the far one, both in the middle of it) and
    // nobody else, and where the map has its end lines.
    rig::Frame goallines;
    std::vector<std::string> hud;
    std::string names[2];
    std::vector<std::array<int32_t, 2>> dots;
    bool radarpieces = false;
    // After the goal: the frame before the panel shows, then the panel's
    // state and frame at each step until it is showing.
    int goalstep = -1;
    rig::Frame beforepanel;
    std::vector<int32_t> states;
    std::vector<rig::Frame> panelframes;
    bool panelshown = false;
};
Watch* watching;

rig::MemoryDisplay* display;

rig::Frame drawn()
{
    flagviewchange();
    drawmatchframe();
    return display->expected();
}

void openscene(Watch& w)
{
    if (!loadmatchrender()) {
        ADD_FAILURE() << "missing " << getmissingmatchfile();
        w.failed = true;
        return;
    }
    setscenefigures(0);
    openmatchscene();
    // The frames shown are the recorded ones, as the match loop keeps them.
    rplinit(REPLAY_RINGSIZE, REPLAY_RINGFLAGS);
    iginit(32, nullptr);
    igsetpopupchances(100, 100);
    matchcamera = camcreate(0, int32_t(matchstate.pitchsize));
    camupdateall(1);
    camsethold(1, matchcamera);
    setclockdisplay(1);
    setscoredisplay(1);
    setradarmode(1);
    // The scene fades in at the first frame (the runner steps the engine
    // without the match loop, whose step count the opening's fade waits for).
    queuefade(TRANSITION_INMATCH, 0);
    drawmatchframe();
    w.open = true;
}

void atplay(Watch& w)
{
    w.play = drawn();
    TexturePiece map{};
    const int32_t misc = getmisc1page();
    w.radarpieces = misc >= 0 && copypiecefor("rpit", &misc, 1, &map) && map.shape;
    HudText lines[5];
    const int32_t n = hudtext(lines, 5);
    for (int32_t i = 0; i < n && i < 5; i++)
        w.hud.push_back(lines[i].text);
    for (int t = 0; t < 2; t++)
        w.names[t] = matchstate.teamsetup[t].team ? matchstate.teamsetup[t].team->fullname : "";
    setclockdisplay(0);
    setscoredisplay(0);
    w.noclock = drawn();
    setclockdisplay(1);
    setscoredisplay(1);
    // The dots stand where the shown frame has the figures, in world units.
    for (int t = 0; t < 2; t++)
        for (int32_t k = 0; k < getfigurecount(t); k++) {
            const FVector3* at = getfigureworld(t * 11 + k);
            int32_t x = 0, y = 0;
            radarposition(int32_t(at->x), int32_t(at->z), &x, &y);
            w.dots.push_back({x, y});
        }
    const int32_t counts[2] = {getfigurecount(0), getfigurecount(1)};
    setfigurecount(0, 0);
    setfigurecount(1, 0);
    w.nodots = drawn();
    // The shown frame puts them there for one drawing.
    ReplayFrame* shown = const_cast<ReplayFrame*>(rplgetshownframe());
    ASSERT_NE(shown, nullptr);
    const ReplayFrame kept = *shown;
    for (int t = 0; t < 2; t++) {
        int16_t* at = shown->position[t * TEAMPLAYERS];
        at[0] = 0;
        at[2] = int16_t(t ? matchstate.pitch.halflength : -matchstate.pitch.halflength);
        setfigurecount(t, 1);
    }
    w.goallines = drawn();
    *shown = kept;
    setfigurecount(0, 0);
    setfigurecount(1, 0);
    setfigurecount(0, counts[0]);
    setfigurecount(1, counts[1]);
    setradarmode(0);
    w.noradar = drawn();
    setradarmode(1);
}

void eachstep(void*)
{
    Watch& w = *watching;
    w.step++;
    timerticks += 3;
    if (w.failed)
        return;
    if (!w.open) {
        openscene(w);
        return;
    }
    rplrecordframe();
    if (w.step == PLAYSTEP)
        atplay(w);
    if (w.goalstep < 0 && matchstate.score[0] + matchstate.score[1] > 0) {
        w.goalstep = w.step;
        w.beforepanel = drawn();
        return;
    }
    if (w.goalstep >= 0 && !w.panelshown && w.step < w.goalstep + 400) {
        w.panelframes.push_back(drawn());
        w.states.push_back(igpanelview().state);
        w.panelshown = igpanelview().state == PANEL_SHOWING;
    }
}

// The columns of rows [y0, y1) where two frames differ: first and last, -1
// when none.
std::array<int, 2> changedcolumns(const rig::Frame& a, const rig::Frame& b, int y0, int y1)
{
    std::array<int, 2> span = {-1, -1};
    for (int x = 0; x < a.width; x++)
        for (int y = y0; y < y1; y++)
            if (a.at(x, y) != b.at(x, y)) {
                span[0] = span[0] < 0 ? x : span[0];
                span[1] = x;
                break;
            }
    return span;
}

// The rows from y0 down where two frames differ in columns [x0, x1): first
// and last, -1 when none.
std::array<int, 2> changedrows(const rig::Frame& a, const rig::Frame& b, int y0, int x0 = 0, int x1 = 640)
{
    std::array<int, 2> span = {-1, -1};
    for (int y = y0; y < a.height; y++)
        for (int x = x0; x < x1; x++)
            if (a.at(x, y) != b.at(x, y)) {
                span[0] = span[0] < 0 ? y : span[0];
                span[1] = y;
                break;
            }
    return span;
}

class MatchOverlays : public ::testing::Test {
protected:
    rig::TestClock clock;
    rig::MemoryDisplay screen;
    Watch watch;
    bool started = false;
    uint8_t screensize = 0;
    MatchRenderSetup before{};

    void SetUp() override
    {
        rig::startlibrary();
        if (!std::filesystem::exists(std::string(VAROVM_GAME_DIR) + "/common/aiseqs.tbi"))
            GTEST_SKIP() << "no install tree: make data";
        started = true;
        before = *getmatchrendersetup();
        ASSERT_TRUE(screen.open());
        display = &screen;
        use3dcard = 0;
        libreporterrors = 1;
        ASSERT_NO_FATAL_FAILURE(headlessfriendly::openinstalltree());
        clock.start();
        timerticks = 1000;
        // The whole screen is the match view.
        screensize = getoptionbytes()[OPTIONBYTE_SCREENSIZE];
        const_cast<uint8_t*>(getoptionbytes())[OPTIONBYTE_SCREENSIZE] = 10;
        watching = &watch;
        headlessfriendly::play(SEED, eachstep);
        ASSERT_FALSE(watch.failed);
        ASSERT_TRUE(watch.open);
    }
    void TearDown() override
    {
        if (watch.open) {
            camdestroy(matchcamera);
            matchcamera = nullptr;
            igclosepopups();
            rplclose();
            closematchscene();
            setscenefigures(1);
        }
        watching = nullptr;
        display = nullptr;
        if (started) {
            // The match's teams and options are not the next test's.
            const_cast<uint8_t*>(getoptionbytes())[OPTIONBYTE_SCREENSIZE] = screensize;
            restorematchsetup(&before);
            clock.stop();
            headlessfriendly::closeinstalltree();
            screen.close();
        }
    }
};

TEST_F(MatchOverlays, DuringPlayTheClockBoxCarriesTheTimeAndBothNames)
{
    ASSERT_EQ(watch.hud.size(), 5u);
    // The time of the first half and both teams' names.
    ASSERT_EQ(watch.hud[0].size(), 5u);
    EXPECT_EQ(watch.hud[0][2], ':');
    EXPECT_LT(std::stoi(watch.hud[0].substr(0, 2)), 45) << watch.hud[0];
    EXPECT_NE(watch.hud[0], "00:00");
    for (int t = 0; t < 2; t++) {
        ASSERT_FALSE(watch.names[t].empty());
        EXPECT_EQ(watch.hud[size_t(1 + 2 * t)], watch.names[t]);
    }
    // The box starts at (10, 10) and is 24 rows high.
    const rig::Frame& f = watch.play;
    const auto box = changedcolumns(f, watch.noclock, 10, 34);
    EXPECT_EQ(box[0], 10);
    EXPECT_GT(box[1], 10 + 65);
    EXPECT_EQ(changedrows(f, watch.noclock, 0)[0], 10);
    EXPECT_EQ(changedrows(f, watch.noclock, 0)[1], 33);
    // The box darkens what lies under it, each colour to one darker colour;
    // a pixel that does not follow that rule is text. There is text where
    // the time stands and along both names after it.
    std::map<uint32_t, std::map<uint32_t, int>> seen;
    for (int y = 10; y < 34; y++)
        for (int x = box[0]; x <= box[1]; x++)
            seen[watch.noclock.at(x, y)][f.at(x, y)]++;
    std::map<uint32_t, uint32_t> darker;
    for (const auto& [under, over] : seen)
        darker[under] = std::max_element(over.begin(), over.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                        })->first;
    auto text = [&](int x0, int x1) {
        int n = 0;
        for (int y = 10; y < 34; y++)
            for (int x = x0; x < x1; x++)
                n += f.at(x, y) != darker[watch.noclock.at(x, y)];
        return n;
    };
    EXPECT_GT(text(20, 62), 30);
    const int middle = (65 + box[1]) / 2;
    EXPECT_GT(text(65, middle), 40);
    EXPECT_GT(text(middle, box[1]), 40);
}

TEST_F(MatchOverlays, DuringPlayTheRadarShowsEveryPlayer)
{
    ASSERT_TRUE(watch.radarpieces) << "the match scene's Misc1 page lacks the radar's pieces";
    // Everything the radar draws lies in its rectangle.
    const rig::Frame& f = watch.play;
    int outside = 0, inside = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (f.at(x, y) != watch.noradar.at(x, y))
                (x >= 447 && x <= 627 && y >= 11 && y <= 131 ? inside : outside)++;
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 500);   // the map's frame and halfway line, the dots
    // A dot where each player is.
    ASSERT_GE(watch.dots.size(), 20u);
    int found = 0;
    for (const auto& d : watch.dots) {
        bool seen = false;
        for (int y = d[1] - 4; y <= d[1] + 4 && !seen; y++)
            for (int x = d[0] - 4; x <= d[0] + 4 && !seen; x++)
                seen = x >= 0 && y >= 0 && x < 640 && y < 480 && f.at(x, y) != watch.nodots.at(x, y);
        found += seen;
    }
    EXPECT_EQ(found, int(watch.dots.size()));
    // The map spans the pitch: a keeper near his goal line has his dot near
    // the map's end line (x 447 or 627, the dot 8 pixels wide).
    int reach = 0;
    for (const auto& d : watch.dots)
        reach = std::max(reach, std::abs(d[0] + 4 - 537));
    EXPECT_GT(reach, 70);
}

// A player standing on a goal line has his dot's middle on the map's end
// line (its edge, where the radar's corners are), at the middle of its
// height.
TEST_F(MatchOverlays, ThePlayerOnAGoalLineStandsOnTheMapsEndLine)
{
    ASSERT_TRUE(watch.radarpieces);
    // The map's lines: columns that the map paints in one light colour from
    // its top to its bottom.
    std::vector<int> lines;
    for (int x = 440; x < 640; x++) {
        const uint32_t c = watch.nodots.at(x, 20);
        bool line = (c >> 16 & 255) > 150 && (c >> 8 & 255) > 150 && (c & 255) > 150 && c != watch.noradar.at(x, 20);
        for (int y = 12; y <= 130 && line; y++)
            line = watch.nodots.at(x, y) == c;
        if (line)
            lines.push_back(x);
    }
    ASSERT_GE(lines.size(), 2u) << "the end lines";
    // (The ball's dot may cross the halfway line.)
    const int ends[2] = {lines.front(), lines.back()}, halfway = (ends[0] + ends[1]) / 2;
    EXPECT_EQ(ends[0], 447);
    EXPECT_EQ(ends[1], 627);
    // Each dot: the pixels the two players changed on their side of the map.
    for (int end = 0; end < 2; end++) {
        SCOPED_TRACE(end ? "far end" : "near end");
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
        for (int y = 0; y < 150; y++)
            for (int x = end ? halfway + 1 : 400; x < (end ? 640 : halfway); x++)
                if (watch.goallines.at(x, y) != watch.nodots.at(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, left) << "no dot";
        EXPECT_EQ(left + right, 2 * ends[end]) << left << ".." << right;
        EXPECT_EQ(top + bottom, 2 * 71) << top << ".." << bottom;
    }
}

TEST_F(MatchOverlays, AfterAGoalTheGoalPanelSlidesIn)
{
    ASSERT_GT(watch.goalstep, PLAYSTEP);
    ASSERT_TRUE(watch.panelshown) << "no goal panel in 400 steps after the goal";
    // The panel rises from below the screen edge-on, frame by frame, then
    // turns to show its face (the tactic icons may show beside it).
    std::vector<int> tops;
    for (size_t i = 0; i < watch.states.size(); i++)
        if (watch.states[i] == PANEL_SLIDEIN)
            tops.push_back(changedrows(watch.panelframes[i], watch.beforepanel, 300, 100, 540)[0]);
    ASSERT_GE(tops.size(), 10u);
    EXPECT_EQ(tops.front(), -1);   // still below the screen
    int rises = 0;
    for (size_t i = 1; i < tops.size(); i++) {
        if (tops[i - 1] < 0)
            continue;
        EXPECT_LE(tops[i], tops[i - 1]) << i;
        rises += tops[i] < tops[i - 1];
    }
    EXPECT_GT(rises, 5);
    EXPECT_LE(tops.back(), 480 - 60);
    const auto rows = changedrows(watch.panelframes.back(), watch.beforepanel, 300, 100, 540);
    EXPECT_GT(rows[1] - rows[0], 80);
    // The frame's edge bands stand at both ends of the card (its inside
    // darkens through the overlays' shadow table).
    int first = -1, last = -1;
    for (int x = 100; x < 540; x++)
        for (int y = rows[0]; y <= rows[1]; y++)
            if (watch.panelframes.back().at(x, y) != watch.beforepanel.at(x, y)) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    EXPECT_GT(last - first, 380);
}

}  // namespace
#endif
