#include "lib/core/timer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "lib/reportcases.h"
#include "lib/core/systask.h"
#include "os/clock.h"
#include "lib/core/fatal.h"
#include "lib/core/manualtimer.h"
#include "lib/core/threads.h"

namespace {

using manualtimer::waitfor;

std::atomic<int> counters[10];
template <int N>
void count()
{
    counters[N]++;
}

class ManualTimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = b = c = 0;
        for (auto& n : counters)
            n = 0;
    }
    void TearDown() override
    {
        for (TimerFunction f : {countA, countB, countC, removeself, removelater})
            removetimer(f);
        t.stop();
    }

    manualtimer::Timer t;

    static inline std::atomic<int> a, b, c;
    static void countA() { a++; }
    static void countB() { b++; }
    static void countC() { c++; }
    static void removeself()
    {
        a++;
        removetimer(removeself);
    }
    static void removelater()
    {
        a++;
        removetimer(countB);
    }
};

// ---- the schedule ----

// Each case runs ten seconds of clock: a period rounded to whole milliseconds
// (33 at 30 Hz) would be 100 ms off by the end, and the fixture checks every
// tick against its ideal time as it goes.
TEST_F(ManualTimer, TicksFollowTheIdealScheduleWithTheFractionCarried)
{
    for (int hz : {100, 30, 7}) {
        SCOPED_TRACE(hz);
        t.start(hz);
        t.runto(10001);
        EXPECT_EQ(timerticks.load(), static_cast<uint32_t>(10 * hz));
        t.stop();
    }
}

TEST_F(ManualTimer, ZeroMeansOneHundred)
{
    t.start(0);
    EXPECT_EQ(timerhz.load(), 100u);
    EXPECT_EQ(timerfrequency(), 100u);
    t.runto(1000);
    EXPECT_EQ(timerticks.load(), 100u);
}

TEST_F(ManualTimer, SystemTicksCountWithTimerTicksAndSurviveARestart)
{
    t.start();
    const uint32_t s0 = systemticks.load() - timerticks.load();
    t.runto(250);
    EXPECT_EQ(timerticks.load(), 25u);
    EXPECT_EQ(systemticks.load() - s0, 25u);
    t.stop();
    t.start();
    EXPECT_EQ(timerticks.load(), 1u);   // restarted
    EXPECT_EQ(systemticks.load() - s0, 26u);
}

TEST_F(ManualTimer, ALagUnderASecondIsCaughtUpOneTickPerMillisecond)
{
    t.start();
    t.runto(100);
    t.jump(500);
    ASSERT_TRUE(waitfor([] { return timerticks.load() == 11; }));
    while (timerticks.load() < t.due(t.now())) {
        const uint32_t before = timerticks.load();
        t.jump(1);
        ASSERT_TRUE(waitfor([before] { return timerticks.load() == before + 1; })) << t.now();
    }
    // Back on the ideal schedule.
    t.runto(1000);
    EXPECT_EQ(timerticks.load(), 100u);
}

TEST_F(ManualTimer, ALagOverASecondDropsTheMissedTicks)
{
    t.start();
    t.runto(100);
    t.jump(2000);
    // The late event counts one tick and starts a new schedule 1 ms on.
    ASSERT_TRUE(waitfor([] { return timerticks.load() == 11; }));
    t.jump(1);
    ASSERT_TRUE(waitfor([] { return timerticks.load() == 12; }));
    t.jump(9);
    ASSERT_TRUE(waitfor([] { return timerticks.load() == 13; }));
    for (uint32_t k = 14; k < 20; k++) {
        t.jump(9);
        t.settle();
        EXPECT_EQ(timerticks.load(), k - 1);
        t.jump(1);
        ASSERT_TRUE(waitfor([k] { return timerticks.load() == k; })) << k;
    }
}

// ---- callbacks ----

TEST_F(ManualTimer, ACallbackRunsOncePerTickOnTheTimerThread)
{
    static std::atomic<uint32_t> calls, wrong;
    static uint32_t firsttick;
    calls = 0;
    wrong = 0;
    t.start();
    const TimerFunction probe = [] {
        // Each call sees the count of its own tick, on the timer thread.
        if (timerticks.load() != firsttick + calls.load() || iscurrentthread(THREAD_MAIN))
            wrong++;
        calls++;
    };
    firsttick = timerticks.load() + 1;
    addtimer(probe);
    t.runto(500);
    removetimer(probe);   // waits for a tick in progress
    EXPECT_EQ(calls.load(), 49u);
    EXPECT_EQ(wrong.load(), 0u);
    t.runto(600);
    EXPECT_EQ(calls.load(), 49u);   // removed: never again
}

TEST_F(ManualTimer, TableChangesKeepTheSlotsInOrderWithoutHoles)
{
    t.start();
    a = b = c = 0;
    addtimer(countA);
    addtimer(countA);   // one slot only
    t.tick();
    t.tick();
    removetimer(countB);   // waits for the tick's callbacks
    EXPECT_EQ(a.load(), 2);

    addtimer(countB);
    addtimer(countC);
    removetimer(countA);   // slot 0 of three: B and C move to slots 0 and 1
    removetimer(countA);   // not there: nothing happens
    t.tick();
    EXPECT_TRUE(waitfor([] { return b.load() == 1 && c.load() == 1; }));
    EXPECT_EQ(a.load(), 2);

    // Six more fill the table; the eighth slot runs too.
    const TimerFunction fill[6] = {count<0>, count<1>, count<2>, count<3>, count<4>, count<5>};
    for (auto f : fill)
        addtimer(f);
    t.tick();
    EXPECT_TRUE(waitfor([] { return counters[5].load() == 1; }));
    for (auto f : fill)
        removetimer(f);
}

TEST_F(ManualTimer, ACallbackRemovingItselfOrAnotherSkipsNoneAndRunsNoneTwice)
{
    t.start();
    a = b = c = 0;
    // removeself in slot 0, then B and C: removing slot 0 mid-walk must not
    // skip B, which moves into it.
    addtimer(removeself);
    addtimer(countB);
    addtimer(countC);
    t.tick();
    ASSERT_TRUE(waitfor([] { return c.load() == 1; }));
    EXPECT_EQ(a.load(), 1);
    EXPECT_EQ(b.load(), 1);
    t.tick();
    ASSERT_TRUE(waitfor([] { return c.load() == 2; }));
    EXPECT_EQ(a.load(), 1);
    EXPECT_EQ(b.load(), 2);

    // Now B, removelater, C, D: removelater takes out B, in the slot before
    // its own; C and D move down a slot and must still run once each.
    removetimer(countC);
    addtimer(removelater);
    addtimer(countC);
    addtimer(count<9>);
    t.tick();
    ASSERT_TRUE(waitfor([] { return counters[9].load() == 1; }));
    EXPECT_EQ(b.load(), 3);
    EXPECT_EQ(c.load(), 3);
    t.tick();
    ASSERT_TRUE(waitfor([] { return counters[9].load() == 2; }));
    EXPECT_EQ(b.load(), 3);   // never again
    EXPECT_EQ(c.load(), 4);

    // removelater, C, D, B: B, behind it, is out before its turn comes.
    addtimer(countB);
    t.tick();
    ASSERT_TRUE(waitfor([] { return counters[9].load() == 3; }));
    EXPECT_EQ(b.load(), 3);
    EXPECT_EQ(c.load(), 5);
    removetimer(count<9>);
}

TEST_F(ManualTimer, HeldTicksAreNotCountedNorPassedToCallbacks)
{
    t.start();
    a = 0;
    addtimer(countA);
    t.runto(100);
    holdtimer();
    holdtimer();
    for (int i = 0; i < 3; i++) {
        t.jump(10);
        t.settle();
    }
    releasetimer();
    t.jump(10);
    t.settle();
    EXPECT_EQ(timerticks.load(), 10u);
    releasetimer();
    releasetimer();   // stops at 0
    t.shift = static_cast<uint32_t>(-4);
    t.runto(300);
    EXPECT_EQ(timerticks.load(), 26u);
    removetimer(countA);
    EXPECT_EQ(a.load(), 9 + 16);
}

// A stop from another thread returns only once a tick already running has
// finished its callbacks; a stop from a callback ends the ticks without
// waiting for itself.
TEST_F(ManualTimer, AStopWaitsForTheTickInProgressUnlessItComesFromIt)
{
    static std::atomic<bool> inside, release, stopreturned, returnedinside;
    inside = release = stopreturned = returnedinside = false;
    const TimerFunction blocker = [] {
        inside = true;
        while (!release.load())
            std::this_thread::yield();
        returnedinside = stopreturned.load();
    };
    t.start();
    addtimer(blocker);
    t.jump(10);
    ASSERT_TRUE(waitfor([] { return inside.load(); }));
    std::thread stopper([] {
        shuttimer();
        stopreturned = true;
    });
    // timerhz goes to 0 as the stop begins: it then waits for the tick.
    ASSERT_TRUE(waitfor([] { return timerhz.load() == 0; }));
    release = true;
    stopper.join();
    EXPECT_FALSE(returnedinside.load()) << "the stop returned while a callback ran";
    removetimer(blocker);

    static std::atomic<int> calls;
    calls = 0;
    const TimerFunction stopself = [] {
        calls++;
        shuttimer();
    };
    t.start();
    addtimer(stopself);
    t.jump(10);
    t.settle();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(timerhz.load(), 0u);
    const uint32_t ticks = timerticks.load();
    t.jump(100);
    t.settle();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(timerticks.load(), ticks);
    removetimer(stopself);
}

// ---- the start ----

// The run that inittimer makes itself to arm the first event is no tick, and
// holds nothing: were it to hold the timer for its length, a tick that falls
// due while the starting thread is on its way out of it (a busy machine) would
// be taken for a held one and lost, and a hold taken meanwhile by another
// thread would be undone. The tick hook runs within that run, so a hold taken
// there stands for one taken by another thread at that moment.
TEST(TimerStart, AHoldTakenWhileTheFirstEventIsArmedIsKept)
{
    static std::atomic<bool> arming;
    shuttimer();
    manualtimer::Timer clock;   // only its clock: the timer starts here
    os::setmanualclock(true, os::milliseconds());
    settickhook([] {
        if (arming.exchange(false))
            holdtimer();
    });
    arming = true;
    std::atomic<bool> started{false};
    std::thread starter([&started] {
        inittimer(100);
        started = true;
    });
    ASSERT_TRUE(waitfor([] { return !arming.load(); }));
    // Ten ticks fall due and are held.
    for (int i = 0; i < 10; i++) {
        clock.jump(10);
        clock.settle();
    }
    EXPECT_EQ(timerticks.load(), 0u) << "the hold was undone";
    releasetimer();
    while (!started.load()) {
        clock.jump(1);
        std::this_thread::yield();
    }
    starter.join();
    EXPECT_EQ(timerhz.load(), 100u);
    settickhook(nullptr);
    shuttimer();
    os::setmanualclock(false, 0);
}

// ---- the timer-service thread ----

TEST(TimerService, RunsAtStartThenOncePerTickAndStopsOnNull)
{
    static std::atomic<int> first, second;
    first = second = 0;
    manualtimer::Timer t;
    t.start();
    settimerthread([] { first++; });
    ASSERT_TRUE(waitfor([] { return first.load() == 1; }));
    t.tick();
    ASSERT_TRUE(waitfor([] { return first.load() == 2; }));
    settimerthread([] { second++; });   // replaces the function of the running thread
    t.tick();
    ASSERT_TRUE(waitfor([] { return second.load() >= 1; }));
    settimerthread(nullptr);   // returns when the thread has ended
    const int seen = second.load();
    t.tick();
    t.tick();
    EXPECT_EQ(second.load(), seen);
    EXPECT_EQ(first.load(), 2);
    t.stop();
}

// ---- tick arithmetic and waits ----

TEST_F(ManualTimer, TickDeltaMarksAndSince)
{
    t.start();
    tickdelta();
    EXPECT_EQ(tickdelta(), 0u);   // twice within one tick
    t.runto(50);
    EXPECT_EQ(tickdelta(), 4u);
    EXPECT_EQ(tickssince(2), 3u);
    EXPECT_EQ(gettimerticks(), 5u);

    settickmark(3);
    EXPECT_EQ(tickmarkpassed(), 0);
    t.runto(70);
    EXPECT_EQ(tickmarkpassed(), 0);
    t.runto(80);
    EXPECT_EQ(tickmarkpassed(), 1);
    t.runto(100);
    EXPECT_EQ(waittickmark(), 2u);

    resetticks();
    EXPECT_EQ(gettimerticks(), 0u);
    t.shift = static_cast<uint32_t>(-10);
    t.runto(120);
    EXPECT_EQ(gettimerticks(), 2u);
}

TEST_F(ManualTimer, WaitTicksRunsTheSystemTasksAtLeastOnce)
{
    static std::atomic<int> runs;
    runs = 0;
    const SystemTaskFunction task = [](int, int) {
        runs++;
        return 0;
    };
    t.start();
    addsystemtask(task, 0, 0);
    t.tick();
    waitticks(0);
    EXPECT_EQ(runs.load(), 1);
    waitticks(0);   // same tick: the tasks ran already
    EXPECT_EQ(runs.load(), 1);

    // waitticks(3) on another thread returns only once three ticks have come,
    // running the tasks there as it waits.
    std::atomic<bool> done{false};
    std::atomic<uint32_t> waited{0};
    std::thread waiter([&] {
        const uint32_t start = gettimerticks();
        waitticks(3);
        waited = gettimerticks() - start;
        done = true;
    });
    // Tick until the waiter is through: on a loaded machine it may not even
    // have started waiting after the first hundred ticks. The bound only keeps
    // a real hang from holding the run for ever.
    for (long i = 0; i < 10000000 && !done.load(); i++) {
        t.tick();
        std::this_thread::yield();
    }
    ASSERT_TRUE(done.load()) << "waitticks(3) never returned";
    waiter.join();
    EXPECT_GE(waited.load(), 3u);
    EXPECT_GE(runs.load(), 2);
    removesystemtask(task);
}

TEST(TimerStopped, WaitsRunOnTheMillisecondClockAndTheRateReadsOneHundred)
{
    shuttimer();
    EXPECT_EQ(timerhz.load(), 0u);
    EXPECT_EQ(timerfrequency(), 100u);
    os::setmanualclock(true, 5000);
    std::atomic<bool> done{false};
    std::thread clock([&] {
        while (!done.load()) {
            os::advanceclock(1);
            std::this_thread::yield();
        }
    });
    const uint32_t start = os::milliseconds();
    waitticks(2);
    const uint32_t waited = os::milliseconds() - start;
    done = true;
    clock.join();
    EXPECT_GE(waited, 20u);
    os::setmanualclock(false, 0);
}

// ---- on the real clock ----

TEST(RealTimer, RunsAtOneHundredWithoutDrift)
{
    for (int hz : {0, 100}) {
        SCOPED_TRACE(hz);
        inittimer(hz);
        // inittimer returns once the first tick came (its own wait for it is
        // shown on the manual clock).
        ASSERT_EQ(timerhz.load(), 100u);
        EXPECT_GE(timerticks.load(), 1u);
        EXPECT_EQ(liberrortimerhook != nullptr, true);

        const uint32_t first = timerticks.load();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitfor([first] { return timerticks.load() - first >= 200; }));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const long counted = static_cast<long>(timerticks.load() - first);
        // Not ahead of the clock beyond the ticks a stalled timer thread
        // still owed when the count began and makes up at once (up to 200
        // ms of them on a loaded machine); behind it only as far as the load
        // keeps the thread from running. The exact schedule is shown on the
        // manual clock.
        EXPECT_LE(counted, ms / 10 + 20) << ms << " ms";
        EXPECT_GE(counted, 200) << ms << " ms";
        shuttimer();
        EXPECT_EQ(timerhz.load(), 0u);
        EXPECT_EQ(liberrortimerhook, nullptr);
    }
}

TEST(RealTimer, TheErrorHookEmptiesTheTable)
{
    static std::atomic<int> calls;
    calls = 0;
    inittimer(100);
    addtimer([] { calls++; });
    ASSERT_TRUE(waitfor([] { return calls.load() >= 2; }));
    ASSERT_NE(liberrortimerhook, nullptr);
    liberrortimerhook();
    const int seen = calls.load();
    const uint32_t now = timerticks.load();
    ASSERT_TRUE(waitfor([now] { return timerticks.load() - now >= 3; }));
    EXPECT_LE(calls.load(), seen + 1);   // at most the tick that was walking
    shuttimer();
}

// ---- reports ----

TEST(TimerReports, MisuseIsFatal)
{
    static const ReportCase cases[] = {
        {[] { inittimer(20000); }, "inittimer - BAD TIMER FREQUENCY SPECIFIED 20000\nFILE win.timer LINE"},
        {[] { inittimer(-5); }, "inittimer - BAD TIMER FREQUENCY SPECIFIED -5\n"},
        {[] { inittimer(2000); }, "inittimer - MULTIMEDIA TIMER CANNOT SUPPORT THIS FREQUENCY.\n"},
        {[] {
             for (auto f : {count<0>, count<1>, count<2>, count<3>, count<4>, count<5>, count<6>, count<7>,
                            count<8>})
                 addtimer(f);
         },
         "addtimer - LIST FULL.  MAX 8 ENTRIES\n"},
    };
    expectreports(cases);
}

// A frequency of 1001..10000 is valid but finer than the clock events can
// serve: reported, and the timer is left stopped. Shown by the box seeing the
// timer still stopped when the report comes.
TEST(TimerReports, AnUnservableFrequencyLeavesTheTimerStopped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            os::setmessageboxhook([](const char* text, const char*, uint32_t) {
                std::fprintf(stderr, "%s hz=%u\n", text, timerhz.load());
                return 1;
            });
            inittimer(2000);
            std::_Exit(3);
        },
        testing::ExitedWithCode(FATAL_EXITSTATUS), "SUPPORT THIS FREQUENCY.\nFILE .* LINE [0-9]+\n hz=0");
}

}
