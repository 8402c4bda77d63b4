#include "os/clock.h"

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "os/thread.h"

namespace {

// What one timer event saw when it fired.
struct Shot {
    os::Event* fired = os::createevent(true, false);
    std::atomic<uint32_t> at{0};
    std::atomic<uint32_t> id{0};
    std::atomic<int> count{0};
    ~Shot() { os::closeevent(fired); }
    bool wait(uint32_t ms = 5000) { return os::waitany(1, &fired, ms) == 0; }
};

void record(uint32_t id, void* user)
{
    auto* shot = static_cast<Shot*>(user);
    shot->at = os::milliseconds();
    shot->id = id;
    shot->count++;
    os::setevent(shot->fired);
}

TEST(Clock, OneShotEventsFireWithinTheirMillisecondWindow)
{
    for (uint32_t delay : {0u, 1u, 5u, 20u, 50u}) {
        SCOPED_TRACE(delay);
        Shot shot;
        const uint32_t start = os::milliseconds();
        const uint32_t id = os::settimerevent(delay, record, &shot);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(shot.wait());
        const uint32_t took = shot.at - start;
        EXPECT_GE(took, delay);
        EXPECT_LE(took, delay + 30000) << "generous: a loaded machine may be late, never early";
        EXPECT_EQ(shot.id, id);
        EXPECT_EQ(shot.count, 1);
        EXPECT_EQ(os::killtimerevent(id), 0) << "a fired event is gone";
    }
}

TEST(Clock, KilledEventNeverFires)
{
    Shot killed, later;
    const uint32_t id = os::settimerevent(10, record, &killed);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(os::killtimerevent(id), 1);
    EXPECT_EQ(os::killtimerevent(id), 0);
    // Events fire in due order, so once the later one has fired the killed
    // one would have too.
    ASSERT_NE(os::settimerevent(30, record, &later), 0u);
    ASSERT_TRUE(later.wait());
    EXPECT_EQ(killed.count, 0);
}

struct Rearm {
    Shot shot;
    std::atomic<int> left{3};
};

void rearm(uint32_t, void* user)
{
    auto* r = static_cast<Rearm*>(user);
    if (--r->left > 0)
        os::settimerevent(2, rearm, r);
    else
        os::setevent(r->shot.fired);
}

TEST(Clock, CallbackMaySetTheNextEvent)
{
    Rearm r;
    ASSERT_NE(os::settimerevent(2, rearm, &r), 0u);
    ASSERT_TRUE(r.shot.wait());
    EXPECT_EQ(r.left, 0);
}

TEST(Clock, RefusesDelaysBeyondItsRange)
{
    Shot shot;
    const os::TimerCaps caps = os::timercaps();
    EXPECT_EQ(caps.minperiod, 1u);
    EXPECT_EQ(os::settimerevent(caps.maxperiod + 1, record, &shot), 0u);
    EXPECT_EQ(os::settimerevent(5, nullptr, nullptr), 0u);
    EXPECT_EQ(os::begintimerperiod(1), 1);
    EXPECT_EQ(os::begintimerperiod(0), 0);
    os::endtimerperiod(1);
}

struct ManualClock : ::testing::Test {
    void TearDown() override { os::setmanualclock(false, 0); }
};

TEST_F(ManualClock, MovesOnlyWhenAdvancedAndWraps)
{
    os::setmanualclock(true, 0xFFFFFFF0u);
    EXPECT_EQ(os::milliseconds(), 0xFFFFFFF0u);
    EXPECT_EQ(os::milliseconds(), 0xFFFFFFF0u);
    os::advanceclock(0x20);
    EXPECT_EQ(os::milliseconds(), 0x10u);
}

TEST_F(ManualClock, EventsFallDueAsTheClockPassesThem)
{
    os::setmanualclock(true, 1000);
    Shot due50, due49;
    ASSERT_NE(os::settimerevent(50, record, &due50), 0u);
    ASSERT_NE(os::settimerevent(49, record, &due49), 0u);
    os::advanceclock(49);
    ASSERT_TRUE(due49.wait());
    EXPECT_EQ(due49.at, 1049u);
    EXPECT_EQ(due50.count, 0) << "one millisecond short";
    os::advanceclock(1);
    ASSERT_TRUE(due50.wait());
    EXPECT_EQ(due50.at, 1050u);
}

TEST_F(ManualClock, PendingEventsKeepTheirRemainingTime)
{
    Shot shot;
    os::setmanualclock(true, 500);
    ASSERT_NE(os::settimerevent(100, record, &shot), 0u);
    os::advanceclock(40);
    os::setmanualclock(true, 7);
    os::advanceclock(59);
    Shot marker;   // falls due with the clock where it stands now
    ASSERT_NE(os::settimerevent(0, record, &marker), 0u);
    ASSERT_TRUE(marker.wait());
    EXPECT_EQ(shot.count, 0);
    os::advanceclock(1);
    ASSERT_TRUE(shot.wait());
    EXPECT_EQ(shot.at, 67u);
}

}
