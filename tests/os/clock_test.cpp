/*
 * Tests the millisecond clock and what depends on it: timer events, timed waits, a clock moved by
 * hand and a time scale. Timer callbacks store what they saw in a Shot and then signal its event;
 * the test waits for that signal before it reads the fields. Manual mode and the scale are global
 * settings, so the fixtures restore them after each test. Where real time is involved, early
 * results are held to within a millisecond while late ones get wide room, because a busy machine
 * can delay any thread.
 */
#include "os/clock.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "os/environment.h"
#include "os/serial.h"
#include "os/thread.h"

namespace {

// What one timer event saw when it fired.
struct Shot {
    os::Event* fired = os::createevent(true, false);
    // Atomic because the callback may run on a different thread from the test that reads these.
    std::atomic<uint32_t> at{0};
    std::atomic<uint32_t> id{0};
    std::atomic<int> count{0};
    // The callback holds a bare pointer to the Shot, so no event may still be pending on it when
    // it is destroyed.
    ~Shot() { os::closeevent(fired); }
    bool wait(uint32_t ms = 5000) { return os::waitany(1, &fired, ms) == 0; }
};

void record(uint32_t id, void* user)
{
    auto* shot = static_cast<Shot*>(user);
    shot->at = os::milliseconds();
    shot->id = id;
    shot->count++;
    // Signalled last: a waiter reads the fields as soon as it wakes, so they must all be stored by
    // then.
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
        // Unsigned subtraction gives the right interval even if the clock wraps between the two
        // readings.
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
    // The first kill finds the event pending and returns 1; the second finds nothing and returns
    // 0.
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
    // Starting from 3, the first two calls each set another event and the third brings the count
    // to 0 and signals. Setting an event from inside a callback must therefore not block on the
    // timer that is running it.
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
    // Refusal is reported as id 0, which is why the other tests check for a non-zero id before
    // they wait.
    EXPECT_EQ(os::settimerevent(caps.maxperiod + 1, record, &shot), 0u);
    EXPECT_EQ(os::settimerevent(5, nullptr, nullptr), 0u);
    EXPECT_EQ(os::begintimerperiod(1), 1);
    // A period of 0 is refused, so only the successful request for 1 is matched by an end call.
    EXPECT_EQ(os::begintimerperiod(0), 0);
    os::endtimerperiod(1);
}

struct ManualClock : ::testing::Test {
    // Runs even when an ASSERT ends the test early, so later tests get the running clock back.
    void TearDown() override { os::setmanualclock(false, 0); }
};

TEST_F(ManualClock, MovesOnlyWhenAdvancedAndWraps)
{
    os::setmanualclock(true, 0xFFFFFFF0u);
    EXPECT_EQ(os::milliseconds(), 0xFFFFFFF0u);
    EXPECT_EQ(os::milliseconds(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 passes 32 bits and leaves 0x10.
    os::advanceclock(0x20);
    EXPECT_EQ(os::milliseconds(), 0x10u);
}

TEST_F(ManualClock, EventsFallDueAsTheClockPassesThem)
{
    os::setmanualclock(true, 1000);
    Shot due50, due49;
    // The later event is set first, so firing in the order of setting would be noticed. From 1000
    // they fall due at 1050 and 1049.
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
    // At 540 the event has 60 ms left. Moving the clock to 7 keeps that remainder, so it is now
    // due at 67, and advancing by 59 stops at 66, one short.
    os::setmanualclock(true, 7);
    os::advanceclock(59);
    Shot marker;   // falls due with the clock where it stands now
    ASSERT_NE(os::settimerevent(0, record, &marker), 0u);
    // Once the marker has fired, the timer has handled events at time 66, so a zero count for shot
    // means it is not due rather than not yet looked at.
    ASSERT_TRUE(marker.wait());
    EXPECT_EQ(shot.count, 0);
    os::advanceclock(1);
    ASSERT_TRUE(shot.wait());
    EXPECT_EQ(shot.at, 67u);
}

}

namespace {

using Steady = std::chrono::steady_clock;

double realms(Steady::time_point from, Steady::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct TimeScale : ::testing::TestWithParam<int> {
    void SetUp() override { os::settimescale(GetParam()); }
    void TearDown() override { os::settimescale(1); }
};

TEST_P(TimeScale, ClockRunsScaleTimesAsFastAsTheSteadyClock)
{
    const int scale = GetParam();
    EXPECT_EQ(os::timescale(), scale);
    // Each reading of the clock is bracketed by readings of the steady clock,
    // so the bounds hold however the threads are scheduled.
    const auto before0 = Steady::now();
    const uint32_t c0 = os::milliseconds();
    const auto after0 = Steady::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto before1 = Steady::now();
    const uint32_t c1 = os::milliseconds();
    const auto after1 = Steady::now();
    const double ran = double(c1 - c0);
    // The lower bound uses the inner interval and the upper bound the outer one. The 1 ms
    // allowance covers whole-millisecond readings: at scale 16, 30 ms of real time is about 480 on
    // the clock, give or take one.
    EXPECT_GE(ran, scale * realms(after0, before1) - 1);
    EXPECT_LE(ran, scale * realms(before0, after1) + 1);
}

TEST_P(TimeScale, TimedWaitsLastTheirTimeOnTheClock)
{
    const int scale = GetParam();
    // Waits are given in clock time, so at scale 16 this is 640 on the clock for the same 40 ms of
    // real time.
    const uint32_t wait = 40u * uint32_t(scale);   // 40 ms of real time each
    os::Event* never = os::createevent(true, false);
    os::SerialPort* port = nullptr;
    // Without a terminal pair the port stays null and only the serial case is skipped.
    if (os::serialptypair(14, 15))
        port = os::serialopen(15);
    Shot shot;
    const char* const kinds[] = {"sleep", "waitany", "timer event", "serialwait"};
    for (int kind = 0; kind < 4; kind++) {
        SCOPED_TRACE(kinds[kind]);
        if (kind == 3 && !port)
            continue;
        const auto real0 = Steady::now();
        const uint32_t c0 = os::milliseconds();
        switch (kind) {
        case 0: os::sleep(wait); break;
        // Nothing sets this event, so the wait can end only by timing out.
        case 1: EXPECT_EQ(os::waitany(1, &never, wait), os::TIMEDOUT); break;
        case 2:
            ASSERT_NE(os::settimerevent(wait, record, &shot), 0u);
            // The limit is clock time too. Multiplying by the scale keeps it at one real minute
            // for every scale.
            ASSERT_TRUE(shot.wait(60000 * uint32_t(scale)));
            break;
        case 3: EXPECT_EQ(os::serialwait(port, true, false, wait), 0); break;
        }
        // For the timer event the time stored by the callback is used. Reading the clock here
        // would add the delay in waking this thread and could hide an early event.
        const uint32_t c1 = kind == 2 ? shot.at.load() : os::milliseconds();
        const double real = realms(real0, Steady::now());
        EXPECT_GE(c1 - c0, wait - 1) << "never early on the clock";
        EXPECT_GE(real, 40.0 - 1);
        // Checked only at 16, where 640 ms is far enough above the expected 40 to tolerate a slow
        // machine. At scale 1 the two are equal.
        if (scale == 16) {
            EXPECT_LT(real, double(wait)) << "generous: a sixteenth of the unscaled wait is due";
        }
    }
    if (port)
        os::serialclose(port);
    os::clearserialdevice(14);
    os::closeevent(never);
}

INSTANTIATE_TEST_SUITE_P(Scales, TimeScale, ::testing::Values(1, 2, 5, 16));

TEST(TimeScaleChange, PendingEventsKeepTheirTimeOnTheClock)
{
    Shot shot;
    const auto real0 = Steady::now();
    const uint32_t c0 = os::milliseconds();
    ASSERT_NE(os::settimerevent(3200, record, &shot), 0u);
    // The scale changes while the event is pending, so its remaining clock time must be converted
    // again; a real deadline fixed when it was set would still be 3200 ms away.
    os::settimescale(16);
    ASSERT_TRUE(shot.wait(60000 * 16));
    const double real = realms(real0, Steady::now());
    os::settimescale(1);
    EXPECT_GE(shot.at - c0, 3200u);
    EXPECT_LT(real, 3200.0) << "generous: at scale 16 it falls due after 200 ms";
}

TEST(TimeScaleText, OnlyWholeNumbersOneToSixteenAreScales)
{
    // A result of 0 stands for refused text. Signs, spaces, leading zeros, fractions and trailing
    // letters are all refused, as is a null pointer for an unset variable.
    const struct {
        const char* text;
        int scale;
    } cases[] = {{"1", 1},   {"2", 2},   {"9", 9},  {"10", 10}, {"16", 16}, {"0", 0},    {"17", 0},
                 {"100", 0}, {"08", 0},  {"-2", 0}, {"+2", 0},  {" 4", 0},  {"4 ", 0},   {"4x", 0},
                 {"", 0},    {"1.5", 0}, {"x", 0},  {nullptr, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        EXPECT_EQ(os::parsetimescale(c.text), c.scale);
    }
}

TEST(TimeScaleText, ABadValueIsReportedAndTheClockKeepsItsScale)
{
    ASSERT_TRUE(os::setenvironment("VAROVM_TIMESCALE", "32"));
    // The refused text itself is returned so it can be reported. Null means there is nothing to
    // report, whether the value is good or unset.
    ASSERT_NE(os::badtimescale(), nullptr);
    EXPECT_STREQ(os::badtimescale(), "32");
    ASSERT_TRUE(os::setenvironment("VAROVM_TIMESCALE", "4"));
    EXPECT_EQ(os::badtimescale(), nullptr);
    ASSERT_TRUE(os::clearenvironment("VAROVM_TIMESCALE"));
    EXPECT_EQ(os::badtimescale(), nullptr);
    // Neither the refused 32 nor the acceptable 4 has changed the running scale; checking the
    // variable does not apply it.
    EXPECT_EQ(os::timescale(), 1);
}

}
