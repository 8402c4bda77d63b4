// The holds the shown match's camera and replay recorder put on the engine's
// events, against the holds the headless runner puts on them: the engine
// waits on these events, so a hold the runner lacks plays another match.
#include <gtest/gtest.h>

#include <vector>

#include "match/eventbus.h"
#include "match/eventholds.h"
#include "match/matchstate.h"
#include "match/restarts.h"
#include "present/camera.h"
#include "present/replay.h"
#include "presenttest.h"

namespace {

int noview() { return 0; }
void nofocus(int32_t* xyz) { xyz[0] = xyz[1] = xyz[2] = 0; }

class ShownHolds : public MemoryTest {
protected:
    PitchVector focus = {};

    void SetUp() override
    {
        MemoryTest::SetUp();
        matchstate = MatchState{};
        matchstate.restartkind = RESTART_INPLAY;
        matchstate.camerafocus = &focus;
        camsethooks(noview, nofocus);
        aiclearevents();
        rplclose();
        rplinit(REPLAY_RINGSIZE, REPLAY_RINGFLAGS);
        ASSERT_NE(camcreate(0, 0), nullptr);
    }
    void TearDown() override
    {
        camdestroyall();
        rplclose();
        aiclearevents();
        matchstate.camerafocus = nullptr;
    }
    // Event ticks each event stays held once raised.
    static std::vector<uint32_t> heldticks()
    {
        std::vector<uint32_t> held;
        for (int id = 0; id < MATCHEVENT_COUNT; id++) {
            matchstate.eventclock = 1000;
            airaiseevent(id);
            uint32_t ticks = 0;
            while (ticks < 5000 && aiserviceevent(id))
                matchstate.eventclock = 1000 + ++ticks;
            held.push_back(ticks);
        }
        return held;
    }
};

TEST_F(ShownHolds, TheRunnerHoldsEveryEventAsLongAsTheCameraAndRecorder)
{
    for (int32_t restart : {RESTART_GOALKICK, RESTART_THROWIN, RESTART_FREEKICK}) {
        matchstate.restarttaken = restart;
        aiclearevents();
        camregisterevents();
        rplregisterevents();
        const std::vector<uint32_t> shown = heldticks();
        aiclearevents();
        aiaddshownholds();
        const std::vector<uint32_t> runner = heldticks();
        EXPECT_EQ(runner, shown) << "restart kind " << restart;
        EXPECT_GT(shown[20], 0u);
        EXPECT_GT(shown[2], 0u);
    }
}

}  // namespace
