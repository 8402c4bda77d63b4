// The demo match played in-process in software from its line-up into a
// stretch of play, each frame as the broadcast camera shows it: what the
// figures' drawing says it drew of the 22 players, the referee and the
// ball. And, at one frame of play, the same scene from cameras of the
// test's own, to show that the record holds what reached the view and
// nothing that was culled.
#ifdef VAROVM_GAME_DIR
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "demoeye.h"
#include "demoharness.h"
#include "match/matchloop.h"
#include "match/matchstate.h"
#include "present/ball.h"
#include "present/figurerecords.h"
#include "present/figures.h"
#include "present/view.h"

namespace {

using demoeye::Eye;

// Frames of play the test watches after the kick-off, and the one of them
// drawn again from the test's cameras.
constexpr int PLAYFRAMES = 90;
constexpr int LOOKFRAME = 40;

// The overview from further along the touchline, its view narrowed: some
// figures stand in it, others beside it.
constexpr Eye NARROW = {-2200, 900, 0, -16384, -3600, 1400};
// Turned round from the pitch: nothing of the match is before the eye.
constexpr Eye AWAY = {-2200, 900, 0, 16384, -3600, 4200};

// A frame drawn from a test camera: its record, and where each fielded
// figure and the ball fell on the screen from there.
struct Look {
    FrameDrawn drawn{};
    std::vector<int32_t> fielded;
    std::map<int32_t, std::pair<bool, std::array<float, 2>>> points;   // figure: before the eye, (x, y)
    bool ballahead = false;
    std::array<float, 2> ball{};
};

struct Watch {
    rig::MemoryDisplay* shown = nullptr;
    bool kickoffpending = false;
    int playframes = 0;
    int frames = 0;
    // Over the broadcast frames: the players drawn by side, the kits each
    // side was drawn in, frames with the referee and with the ball.
    std::set<int32_t> players[2];
    std::set<int32_t> kits[2];
    int refereeframes = 0, ballframes = 0;
    int mostinoneframe = 0;
    // The players each side fields, as the figures' records name them.
    std::set<int32_t> fielded[2];
    Look overview, narrow, away;
    bool looked = false;
    // The shirt ramps' middle shades of the two outfield kits (the kit
    // banks are gone once the match is over).
    demoeye::Rgb shirts[2] = {};
};

Look lookfrom(Watch& w, const Eye& e)
{
    Look l;
    demoeye::drawfrom(*w.shown, e, 1);
    l.drawn = getframedrawn();
    for (int32_t f = 0; f < FIGURE_COUNT; f++) {
        if (f != FIGURE_REFEREEINDEX && f % 11 >= getfigurecount(f / 11))
            continue;
        l.fielded.push_back(f);
        // The middle of the body.
        FVector3 at = *getfigureworld(f);
        at.y += 300.0f;
        std::array<float, 2> p{};
        const bool ahead = demoeye::screenpoint(e, at, &p[0], &p[1]);
        l.points[f] = {ahead, p};
    }
    FVector3 ball;
    getballposition(&ball);
    l.ballahead = demoeye::screenpoint(e, ball, &l.ball[0], &l.ball[1]);
    return l;
}

void watchframe(void* data)
{
    Watch& w = *static_cast<Watch*>(data);
    w.frames++;
    const FrameDrawn d = getframedrawn();
    int players = 0;
    for (int32_t i = 0; i < d.count; i++) {
        const DrawnFigure& f = d.figures[i];
        if (f.side == FIGURESIDE_OFFICIAL) {
            w.refereeframes++;
            continue;
        }
        w.players[f.side].insert(f.playerid);
        // The outfield kit: the keeper's is his own.
        if (!isfigurekeeper(f.figure))
            w.kits[f.side].insert(f.kit);
        players++;
    }
    w.mostinoneframe = std::max(w.mostinoneframe, players);
    w.ballframes += d.ball;
    for (int t = 0; t < 2; t++)
        for (int32_t k = 0; k < getfigurecount(t); k++)
            w.fielded[t].insert(figurerecord(t * 11 + k).playerid);
    if (matchstate.endflags & ENDFLAG_KICKOFF) {
        w.kickoffpending = true;
        return;
    }
    if (!w.kickoffpending)
        return;
    w.playframes++;
    if (w.playframes == LOOKFRAME) {
        w.overview = lookfrom(w, demoeye::OVERVIEW);
        w.narrow = lookfrom(w, NARROW);
        w.away = lookfrom(w, AWAY);
        w.looked = true;
        for (int t = 0; t < 2; t++) {
            const std::vector<demoeye::Rgb> shades = demoeye::kitshades(getfigurekit(t * 11 + (isfigurekeeper(t * 11) ? 1 : 0)));
            if (shades.size() > 8)
                w.shirts[t] = shades[8];
        }
    }
    if (w.playframes >= PLAYFRAMES)
        quitmatch();
}

bool recorded(const FrameDrawn& d, int32_t figure)
{
    for (int32_t i = 0; i < d.count; i++)
        if (d.figures[i].figure == figure)
            return true;
    return false;
}

int distance(const demoeye::Rgb& a, const demoeye::Rgb& b)
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

class DemoDrawn : public DemoHarness {
protected:
    Watch watch;

    void SetUp() override
    {
        openharness();
        if (IsSkipped() || HasFatalFailure())
            return;
        watch.shown = &display;
        watchwhole(watchframe, &watch, 10);
    }
    void TearDown() override { closeharness(); }
};

// The first two teams of the demo's list, from the line-up into play: the
// broadcast camera's frames draw all eleven players of each side, the
// referee and the ball; each side's outfield players in one kit, and the
// two kits' shirts unlike.
TEST_F(DemoDrawn, TheBroadcastFramesDrawBothElevensTheRefereeAndTheBall)
{
    // The test quits the match once it has seen enough: playmatch answers 1.
    EXPECT_EQ(demomatch::play(run, 26, 29, GAMETYPE_DEMO, 1), 1);
    ASSERT_EQ(watch.playframes, PLAYFRAMES) << "the kick-off was never taken in " << watch.frames << " frames";
    SCOPED_TRACE(std::to_string(watch.frames) + " frames, at most " + std::to_string(watch.mostinoneframe) +
                 " players in one");
    for (int t = 0; t < 2; t++) {
        SCOPED_TRACE("side " + std::to_string(t));
        ASSERT_EQ(watch.fielded[t].size(), 11u);
        EXPECT_EQ(watch.players[t], watch.fielded[t]);
        ASSERT_EQ(watch.kits[t].size(), 1u);
        EXPECT_EQ(*watch.kits[t].begin(), getfigurekit(t * 11 + (isfigurekeeper(t * 11) ? 1 : 0)));
    }
    EXPECT_GT(watch.refereeframes, 0);
    EXPECT_GT(watch.ballframes, 0);
    // The middle shade of each kit's shirt ramp: far apart.
    EXPECT_GT(distance(watch.shirts[0], watch.shirts[1]), 60) << "the two sides' shirts look alike";
}

// At one frame of play the scene drawn again from three cameras: from
// over the touchline and through a narrower view, a figure well inside the
// match's view is recorded and one well beside it (or behind the eye) is
// not; turned away from the pitch nothing is, not even the ball.
TEST_F(DemoDrawn, OnlyWhatReachesTheViewIsRecorded)
{
    EXPECT_EQ(demomatch::play(run, 26, 29, GAMETYPE_DEMO, 1), 1);
    ASSERT_TRUE(watch.looked);
    const ViewRect clip = matchviewclip();
    // A point well inside the view, and one well beside it: a figure's
    // drawing reaches further from its middle than the margin inside, and
    // less far than the one beside.
    auto inside = [&](const std::array<float, 2>& p) {
        return p[0] >= float(clip.left) + 30.0f && p[0] <= float(clip.right) - 30.0f &&
               p[1] >= float(clip.top) + 30.0f && p[1] <= float(clip.bottom) - 30.0f;
    };
    auto beside = [&](const std::array<float, 2>& p) {
        return p[0] < float(clip.left) - 150.0f || p[0] > float(clip.right) + 150.0f ||
               p[1] < float(clip.top) - 150.0f || p[1] > float(clip.bottom) + 150.0f;
    };
    for (const Look* look : {&watch.overview, &watch.narrow}) {
        SCOPED_TRACE(look == &watch.overview ? "over the touchline" : "narrowed");
        EXPECT_EQ(look->fielded.size(), 23u);
        int in = 0, out = 0;
        for (const auto& [f, point] : look->points) {
            if (point.first && inside(point.second)) {
                in++;
                EXPECT_TRUE(recorded(look->drawn, f)) << "figure " << f << " in the view";
            } else if (!point.first || beside(point.second)) {
                out++;
                EXPECT_FALSE(recorded(look->drawn, f)) << "figure " << f << " beside the view";
            }
        }
        EXPECT_GE(in, 2);
        EXPECT_GE(out, 2);
        if (look->ballahead && inside(look->ball)) {
            EXPECT_EQ(look->drawn.ball, 1);
        } else if (!look->ballahead || beside(look->ball)) {
            EXPECT_EQ(look->drawn.ball, 0);
        }
    }
    EXPECT_LT(watch.narrow.drawn.count, watch.overview.drawn.count);
    EXPECT_EQ(watch.away.drawn.count, 0);
    EXPECT_EQ(watch.away.drawn.ball, 0);
}

}  // namespace
#endif
