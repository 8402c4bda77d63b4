// The friendly of the front end's seed played on screen through playmatch,
// in software with no input, both halves to their end: what the clock and
// score box shows on each frame (the texts it draws, read as the frame
// leaves the screen) against the simulation's own time and score.
#if defined(VAROVM_GAME_DIR)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demoharness.h"
#include "headlessfriendly.h"
#include "match/matchstate.h"
#include "present/matchframe.h"
#include "present/overlays.h"

namespace {

// What one frame's box showed, beside the simulation's state.
struct Shown {
    uint32_t period;
    std::string clock;
    std::string score[2];
    uint32_t simscore[2];
};

struct Watch {
    std::vector<Shown> frames;
    int boxless = 0;   // frames of play drawn with no whole box
};

void watchframe(void* data)
{
    Watch& w = *static_cast<Watch*>(data);
    // A held frame draws no overlays.
    if (getmatchframestate().frameheld)
        return;
    HudText lines[5];
    const int32_t n = hudtext(lines, 5);
    if (n != 5) {
        w.boxless++;
        return;
    }
    w.frames.push_back({matchstate.periodnumber, lines[0].text, {lines[2].text, lines[4].text},
                        {matchstate.score[0], matchstate.score[1]}});
}

// "mm:ss" as seconds; -1 when it is not a time.
int seconds(const std::string& t)
{
    if (t.size() != 5 || t[2] != ':')
        return -1;
    return std::stoi(t.substr(0, 2)) * 60 + std::stoi(t.substr(3, 2));
}

class HudShown : public DemoHarness {
protected:
    Watch watch;

    void SetUp() override
    {
        openharness();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Eighteen steps a frame: few frames to draw, and still a clock
        // that moves on nearly every frame of play.
        watchwhole(watchframe, &watch, 60);
    }
    void TearDown() override { closeharness(); }
};

// The clock runs through the first half's 45 minutes and on from 45:00 in
// the second, never back; the score shown is the simulation's at every
// frame, and it moves with each goal.
TEST_F(HudShown, TheClockAdvancesAndTheScoreFollowsTheGoals)
{
    // Five-minute halves: this seed's friendly has goals for both sides.
    EXPECT_EQ(headlessfriendly::playonscreen(run, 5, GAMETYPE_FRIENDLY, 12348), 0);
    ASSERT_FALSE(run.boundreached);
    ASSERT_GT(watch.frames.size(), 100u);
    EXPECT_EQ(watch.boxless, 0);
    int last = -1, moved = 0;
    uint32_t period = 0, goals = 0;
    std::string before[2] = {"0", "0"};
    for (size_t i = 0; i < watch.frames.size(); i++) {
        const Shown& s = watch.frames[i];
        SCOPED_TRACE("frame " + std::to_string(i) + ": " + s.clock + " " + s.score[0] + "-" + s.score[1]);
        const int t = seconds(s.clock);
        ASSERT_GE(t, 0);
        if (s.period != period) {
            // The second half starts where the first ended on the clock.
            EXPECT_EQ(s.period, 1u);
            EXPECT_GE(last, 44 * 60);
            EXPECT_EQ(t, 45 * 60);
            period = s.period;
        } else {
            EXPECT_GE(t, last);
        }
        EXPECT_LE(t, period == 0 ? 45 * 60 : 90 * 60);
        moved += t > last;
        last = t;
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(s.score[k], std::to_string(s.simscore[k])) << "side " << k;
            if (s.score[k] != before[k])
                goals++;
            before[k] = s.score[k];
        }
    }
    EXPECT_GE(last, 89 * 60);
    // The clock shows a second of a five-minute half as 9 of its own:
    // it moves on every frame of play and stands still only while play is
    // stopped.
    EXPECT_GT(moved, 200);
    // Each goal the simulation scored changed the box once.
    EXPECT_EQ(goals, matchstate.score[0] + matchstate.score[1]);
    EXPECT_GT(matchstate.score[0] + matchstate.score[1], 0u) << "the seed's friendly changed: the score is not seen to move";
}

}  // namespace
#endif
