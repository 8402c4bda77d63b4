// The pop-up panels on the test clock: when a panel appears, how long each
// step lasts, how a second pop-up follows, and the turning card's geometry.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "lib/core/timer.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/wins.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "present/display.h"
#include "present/igpanels.h"
#include "present/igpopups.h"
#include "present/picturetime.h"
#include "present/view.h"
#include "rig.h"
#include "shell/fecalls.h"

namespace {

class Panels : public ::testing::Test {
protected:
    rig::MemoryDisplay display;
    void SetUp() override
    {
        rig::startlibrary();
        ASSERT_TRUE(display.open());
        use3dcard = 0;
        // The whole screen is the view, as a match starts: whether a panel
        // leaving clears its strip depends on it.
        initmatchview();
        aiclearevents();
        matchstate = MatchState{};
        iginitpopups();
        iginitpanels();
        timerticks = 1000;
    }
    void TearDown() override
    {
        igfreepanels();
        igclosepopups();
        freematchframewindow();
        display.close();
    }
    void queue(int32_t kind)
    {
        PopupRecord r{};
        r.kind = kind;
        ASSERT_EQ(igaddpopup(&r), 0);
    }
    void run()
    {
        selectbackwindow();
        igrunpanels();
        nullwindow();
    }
    // Runs tick by tick until the panel is idle with nothing queued (or a
    // generous bound), noting the tick at which each state began. With
    // `whendue` a tick runs the panels only when what they drew last has run
    // out, as a match frame on a card is drawn; `runs` counts the runs.
    std::vector<std::pair<int32_t, uint32_t>> sequence(bool whendue = false, int* runs = nullptr)
    {
        std::vector<std::pair<int32_t, uint32_t>> states;
        int32_t last = -1;
        for (int i = 0; i < 5000; i++) {
            if (whendue && i > 0 && pictureholdsat(timerticks.load())) {
                timerticks++;
                continue;
            }
            beginpicturetime();
            run();
            if (runs)
                ++*runs;
            const int32_t s = igpanelview().state;
            if (s != last)
                states.push_back({s, timerticks.load()});
            last = s;
            if (s == PANEL_IDLE && igpopupcount() == 0 && states.size() > 1)
                break;
            timerticks++;
        }
        return states;
    }
};

TEST_F(Panels, AGoalPanelWaitsAHundredTicksOthersStartAtOnce)
{
    queue(POPUP_GOAL);
    run();
    EXPECT_EQ(igpanelview().state, PANEL_IDLE);
    timerticks += 99;
    run();
    EXPECT_EQ(igpanelview().state, PANEL_IDLE);
    timerticks += 1;
    run();
    EXPECT_EQ(igpanelview().state, PANEL_SLIDEIN);

    igresetpanelstate();
    igresetpopups();
    queue(POPUP_SCORE);
    run();
    EXPECT_EQ(igpanelview().state, PANEL_SLIDEIN);
}

TEST_F(Panels, OnePanelSlidesTurnsShowsTurnsAndSlides)
{
    queue(POPUP_SCORE);
    const auto s = sequence();
    const std::vector<int32_t> want = {PANEL_SLIDEIN, PANEL_TURNING, PANEL_SHOWING, PANEL_TURNING, PANEL_SLIDEOUT,
                                       PANEL_IDLE};
    ASSERT_EQ(s.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(s[i].first, want[i]) << i;
    // Each step ends on the first tick past its length.
    const uint32_t lengths[5] = {101, 51, 451, 51, 101};
    for (size_t i = 0; i < 5; i++)
        EXPECT_EQ(s[i + 1].second - s[i].second, lengths[i]) << i;
    EXPECT_EQ(igpopupcount(), 0);
}

TEST_F(Panels, ASecondPanelFollowsByAHalfTurn)
{
    queue(POPUP_SCORE);
    queue(POPUP_POSSESSION);
    const auto s = sequence();
    std::vector<int32_t> got;
    for (const auto& p : s)
        got.push_back(p.first);
    const std::vector<int32_t> want = {PANEL_SLIDEIN, PANEL_TURNING, PANEL_SHOWING, PANEL_TURNING,
                                       PANEL_SHOWING, PANEL_TURNING, PANEL_SLIDEOUT, PANEL_IDLE};
    EXPECT_EQ(got, want);
    // The half turn between the two: two quarter turns with no slide.
    EXPECT_EQ(s[4].second - s[3].second, 102u);
}

TEST_F(Panels, PanelsRunOnlyWhenTheirPictureRunsOutChangeStateAtTheSameTicks)
{
    // A goal's wait, two panels and their half turn between, while the
    // tick count wraps.
    const uint32_t start = 0xFFFFFC00u;
    timerticks = start;
    queue(POPUP_GOAL);
    queue(POPUP_SCORE);
    const auto every = sequence();
    ASSERT_GT(every.size(), 4u);

    igresetpanelstate();
    igresetpopups();
    timerticks = start;
    queue(POPUP_GOAL);
    queue(POPUP_SCORE);
    int runs = 0;
    EXPECT_EQ(sequence(true, &runs), every);
    // The wait and the still card are not run tick by tick.
    EXPECT_LT(runs, int(every.back().second - start) - 400);
}

TEST_F(Panels, ATeamSheetWithoutAHeadToHeadRecordIsDropped)
{
    queue(POPUP_TEAMSHEET);
    queue(POPUP_SCORE);
    run();
    EXPECT_EQ(igpanelview().state, PANEL_IDLE);
    EXPECT_EQ(igpopupcount(), 1);
    EXPECT_EQ(ignextpopup()->kind, POPUP_SCORE);
}

HeadToHeadRecord sheetrecord;
const HeadToHeadRecord* sheetrecordcall()
{
    return &sheetrecord;
}

// The face of a team sheet of that record, as pixels.
std::vector<uint32_t> sheetface(HeadToHeadRecord record)
{
    sheetrecord = record;
    igresetpanelstate();
    igresetpopups();
    PopupRecord r{};
    r.kind = POPUP_TEAMSHEET;
    EXPECT_EQ(igaddpopup(&r), 0);
    selectbackwindow();
    igrunpanels();
    nullwindow();
    EXPECT_EQ(igpanelview().shownkind, POPUP_TEAMSHEET);
    std::vector<uint32_t> pixels;
    const WindowRecord* face = igpanelface();
    if (!face)
        return pixels;
    WindowRecord saved[2]{};
    pushwindow(saved);
    setcurrentwindow(const_cast<WindowRecord*>(face));
    for (int y = 0; y < face->height; y++)
        for (int x = 0; x < face->width; x++)
            pixels.push_back(readpixel(x, y));
    popwindow(saved);
    return pixels;
}

// The sheet shows the record the front end prepared: each team's wins in
// its own column.
TEST_F(Panels, ATeamSheetShowsTheRecordsCounts)
{
    const FrontEndCalls before = frontendcalls();
    FrontEndCalls calls{};
    calls.getmatchheadtohead = sheetrecordcall;
    setfrontendcalls(calls);
    const auto first = sheetface({3, 1, 2, HEADTOHEAD_INTERNATIONALS});
    const auto again = sheetface({3, 1, 2, HEADTOHEAD_INTERNATIONALS});
    const auto swapped = sheetface({1, 3, 2, HEADTOHEAD_INTERNATIONALS});
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, again);
    EXPECT_NE(first, swapped);
    FrontEndCalls back{};
    back.getmatchheadtohead = before.getmatchheadtohead;
    setfrontendcalls(back);
}

TEST_F(Panels, TheBlankKindShowsAnEmptyCardForTheWholeSequence)
{
    queue(POPUP_BLANK);
    run();
    ASSERT_EQ(igpanelview().shownkind, POPUP_BLANK);
    // Only the frame, its interior and the clear band: no text, no pictures.
    const WindowRecord* face = igpanelface();
    ASSERT_NE(face, nullptr);
    std::set<uint32_t> colours;
    WindowRecord saved[2]{};
    pushwindow(saved);
    setcurrentwindow(face);
    for (int y = 0; y < face->height; y++)
        for (int x = 0; x < face->width; x++)
            colours.insert(readpixel(x, y));
    popwindow(saved);
    // The frame's three bands, its darkened interior (254) and the clear
    // band (255).
    EXPECT_LE(colours.size(), 5u);
    EXPECT_TRUE(colours.count(254));
    const auto s = sequence();
    EXPECT_EQ(s.back().second - s.front().second, 101u + 51 + 451 + 51 + 101);
}

TEST_F(Panels, TheCardIsFlatFaceOnAndThinEdgeOn)
{
    for (int32_t angle : {0, 512}) {
        PanelQuads q{};
        igpageturnquads(408, 95, 20, 600, angle, 3, &q);
        ASSERT_EQ(q.slices, 4);
        const int l = angle == 0 ? QUAD_FRONTLEFT : QUAD_BACKLEFT, r = angle == 0 ? QUAD_FRONTRIGHT : QUAD_BACKRIGHT;
        EXPECT_EQ(q.x[0][l], 0) << angle;
        EXPECT_EQ(q.x[0][r], 408) << angle;
        EXPECT_EQ(q.y[0][l], 0) << angle;
        EXPECT_EQ(q.y[3][l], 95) << angle;
        EXPECT_EQ(q.y[1][l], 32) << angle;   // 95 / 3 rounded
    }
    PanelQuads q{};
    igpageturnquads(408, 95, 20, 600, 256, 3, &q);
    // Edge-on the face collapses to a line and the card is its depth high.
    EXPECT_LE(std::abs(q.y[3][QUAD_FRONTLEFT] - q.y[0][QUAD_FRONTLEFT]), 2);
    EXPECT_GE(std::abs(q.y[0][QUAD_BACKLEFT] - q.y[3][QUAD_FRONTLEFT]), 17);
}

TEST_F(Panels, APauseMovesThePhaseOn)
{
    queue(POPUP_SCORE);
    run();
    const int32_t start = igpanelview().phasestart;
    igpausepanels(1);
    timerticks += 40;
    igpausepanels(0);
    EXPECT_EQ(igpanelview().phasestart, start + 40);
}

}  // namespace

// The shoot-out panel marks each logged kick, a miss as a miss: the log
// holds every kick of the shoot-out, the misses with their mark.
TEST(ShootoutPanel, EachLoggedKickIsMarkedScoredOrMissed)
{
    const MatchState saved = matchstate;
    matchstate.goalcount = 0;
    auto log = [](uint8_t flags) { matchstate.goallog[matchstate.goalcount++].flags = flags; };
    log(GOALLOG_SHOOTOUT);                                  // team 0 scores
    log(GOALLOG_SHOOTOUT | GOALLOG_TEAM | GOALLOG_FLAG);    // team 1 misses
    log(GOALLOG_TEAM);                                      // a goal of the match, not the shoot-out
    log(GOALLOG_SHOOTOUT | GOALLOG_FLAG);                   // team 0 misses
    log(GOALLOG_SHOOTOUT | GOALLOG_TEAM);                   // team 1 scores
    int32_t kicks[2][5] = {}, counts[2] = {};
    igshootoutkicks(kicks, counts);
    matchstate = saved;
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(kicks[0][0], 1);
    EXPECT_EQ(kicks[0][1], 0);
    EXPECT_EQ(kicks[1][0], 0);
    EXPECT_EQ(kicks[1][1], 1);
}
