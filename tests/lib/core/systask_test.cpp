#include "lib/core/systask.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/reportcases.h"
#include "lib/core/fatal.h"
#include "lib/core/manualtimer.h"
#include "lib/core/timer.h"

namespace {

using manualtimer::waitfor;

// What each task saw, by task number.
struct Seen {
    std::atomic<int> runs{0};
    std::atomic<int> lateness{-1};
    std::atomic<int> argument{-1};
};
Seen seen[MAXSYSTEMTASKS + 1];
std::atomic<int> results[MAXSYSTEMTASKS + 1];

template <int N>
int task(int argument, int lateness)
{
    seen[N].runs++;
    seen[N].lateness = lateness;
    seen[N].argument = argument;
    return results[N].load();
}

class SystemTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i <= MAXSYSTEMTASKS; i++) {
            seen[i].runs = 0;
            results[i] = 0;
        }
        t.start();
    }
    void TearDown() override
    {
        for (SystemTaskFunction f : {task<0>, task<1>, task<2>, task<3>})
            removesystemtask(f);
        t.stop();
    }
    // One new system tick, then the tasks as a frame would run them.
    int frame(int argument = 0)
    {
        t.tick();
        return runsystemtasks(argument);
    }
    manualtimer::Timer t;
};

TEST_F(SystemTasks, IntervalsDelaysAndOneRunPerTick)
{
    addsystemtask(task<0>, 0, 0);   // every tick, due at once
    addsystemtask(task<1>, 3, 2);   // first after 2 ticks, then 3 after each run
    addsystemtask(task<2>, 2, 0);
    // runs of each task after each frame
    const int expected[][3] = {
        {1, 0, 1}, {2, 1, 1}, {3, 1, 2}, {4, 1, 2}, {5, 2, 3}, {6, 2, 3}, {7, 2, 4},
    };
    for (const auto& row : expected) {
        frame(7);
        EXPECT_EQ(runsystemtasks(7), 0);   // a second call within the tick runs nothing
        EXPECT_EQ(seen[0].runs.load(), row[0]);
        EXPECT_EQ(seen[1].runs.load(), row[1]);
        EXPECT_EQ(seen[2].runs.load(), row[2]);
    }
    EXPECT_EQ(seen[0].argument.load(), 7);
}

TEST_F(SystemTasks, ALateTaskRunsOnceAndIsToldHowLate)
{
    addsystemtask(task<0>, 2, 1);
    for (int i = 0; i < 5; i++)
        t.tick();
    runsystemtasks();
    EXPECT_EQ(seen[0].runs.load(), 1);
    EXPECT_EQ(seen[0].lateness.load(), 4);
    frame();
    EXPECT_EQ(seen[0].runs.load(), 1);   // the interval counts from the run
    frame();
    EXPECT_EQ(seen[0].runs.load(), 2);
    EXPECT_EQ(seen[0].lateness.load(), 0);
}

TEST_F(SystemTasks, ResultsAreOredAndWaitStopsAtTheFirstNonzero)
{
    addsystemtask(task<0>, 0, 0);
    addsystemtask(task<1>, 0, 0);
    results[0] = 1;
    results[1] = 4;
    EXPECT_EQ(frame(), 5);
    results[0] = 0;
    results[1] = 0;
    EXPECT_EQ(frame(), 0);

    // waitsystemtasks returns the first nonzero run at once, with that value,
    // and 0 when its time runs out.
    results[1] = 8;
    t.tick();
    EXPECT_EQ(waitsystemtasks(100), 8);
    results[1] = 0;
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = waitsystemtasks(2); });
    // Tick until the waiter is through, however late a loaded machine starts
    // it; the bound only keeps a real hang from holding the run for ever.
    for (long i = 0; i < 10000000 && result.load() < 0; i++) {
        t.tick();
        std::this_thread::yield();
    }
    ASSERT_GE(result.load(), 0) << "waitsystemtasks(2) never returned";
    waiter.join();
    EXPECT_EQ(result.load(), 0);
}

TEST_F(SystemTasks, ReAddingMovesTheDueTickAndRemovingEmptiesTheSlot)
{
    addsystemtask(task<0>, 0, 5);
    frame();
    addsystemtask(task<0>, 0, 0);   // same slot, due now
    frame();
    EXPECT_EQ(seen[0].runs.load(), 1);
    // Sixteen tasks fit because the re-add took no second slot.
    const SystemTaskFunction more[15] = {task<1>,  task<2>,  task<3>,  task<4>,  task<5>,
                                         task<6>,  task<7>,  task<8>,  task<9>,  task<10>,
                                         task<11>, task<12>, task<13>, task<14>, task<15>};
    for (auto f : more)
        addsystemtask(f, 0, 0);
    frame();
    EXPECT_EQ(seen[15].runs.load(), 1);
    removesystemtask(task<0>);
    removesystemtask(task<0>);   // unknown now: ignored
    frame();
    EXPECT_EQ(seen[0].runs.load(), 2);
    EXPECT_EQ(seen[15].runs.load(), 2);
    addsystemtask(task<16>, 0, 0);   // into the freed slot
    frame();
    EXPECT_EQ(seen[16].runs.load(), 1);
    for (auto f : more)
        removesystemtask(f);
    removesystemtask(task<16>);
}

// A task that waits runs the tasks itself; it must not be entered again, while
// the others still run inside its wait.
std::atomic<int> depth, deepest, innerruns;
std::atomic<bool> inside;
int waitingtask(int, int)
{
    const int d = ++depth;
    if (d > deepest)
        deepest = d;
    inside = true;
    waitticks(2);
    inside = false;
    --depth;
    return 0;
}
int innertask(int, int)
{
    if (inside)
        innerruns++;
    return 0;
}

TEST_F(SystemTasks, ATaskThatWaitsIsNotEnteredAgain)
{
    depth = deepest = innerruns = 0;
    inside = false;
    addsystemtask(waitingtask, 0, 0);
    addsystemtask(innertask, 0, 0);
    t.tick();
    std::atomic<bool> done{false};
    std::thread runner([&] {
        runsystemtasks();
        done = true;
    });
    EXPECT_TRUE(waitfor([] { return inside.load(); }));
    // The wait of two ticks cannot end at the first: its run of the tasks at
    // that tick skips the waiting task and runs the other.
    t.tick();
    EXPECT_TRUE(waitfor([] { return innerruns.load() >= 1; }));
    // Tick until the runner is out, however slowly it gets there; should it
    // never come out, stopping the timer lets its wait run out on the real clock.
    const bool finished = waitfor([&] {
        if (!done.load())
            t.tick();
        return done.load();
    });
    if (!finished)
        t.stop();
    runner.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(deepest.load(), 1);
    removesystemtask(waitingtask);
    removesystemtask(innertask);
}

// Adds from many threads at once each get a slot of their own.
TEST_F(SystemTasks, ConcurrentAddsTakeDifferentSlots)
{
    const SystemTaskFunction all[16] = {task<0>,  task<1>,  task<2>,  task<3>,  task<4>,  task<5>,
                                        task<6>,  task<7>,  task<8>,  task<9>,  task<10>, task<11>,
                                        task<12>, task<13>, task<14>, task<15>};
    for (int round = 0; round < 20; round++) {
        std::vector<std::thread> adders;
        for (int i = 0; i < 16; i++)
            adders.emplace_back([&all, i] { addsystemtask(all[i], 0, 0); });
        for (auto& a : adders)
            a.join();
        for (int i = 0; i < 16; i++)
            seen[i].runs = 0;
        frame();
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(seen[i].runs.load(), 1) << "round " << round << " task " << i;
        for (auto f : all)
            removesystemtask(f);
    }
}

TEST(SystemTaskReports, ASeventeenthTaskIsFatal)
{
    static const ReportCase cases[] = {
        {[] {
             const SystemTaskFunction all[17] = {task<0>,  task<1>,  task<2>,  task<3>,  task<4>,  task<5>,
                                                 task<6>,  task<7>,  task<8>,  task<9>,  task<10>, task<11>,
                                                 task<12>, task<13>, task<14>, task<15>, task<16>};
             libreporterrors = 0;   // reported whatever its value
             for (auto f : all)
                 addsystemtask(f, 0, 0);
         },
         "addsystemtask - LIST FULL\nFILE cmn.systask LINE [0-9]+\n"},
    };
    expectreports(cases);
}

}
