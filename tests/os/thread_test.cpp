/*
 * Exercises events, threads and the recursive mutex against real threads. The event tests start
 * waiters, poll eventwaiters until they are known to be blocked, then signal, pulse or close, so
 * the results don't hang on scheduling. The thread tests hand a Probe to a small entry function
 * and read its fields after waitthread, when the thread has ended. The polling goes through
 * eventually, which gives up after its deadline.
 */
#include "os/thread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

// Waits, yielding, until the condition holds; false after a bound far beyond
// any healthy run (a loaded machine may keep a thread waiting for long).
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        os::yield();
    }
    return true;
}

long long elapsedms(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Owns one event per flag, true for manual reset, all unsignalled at first. The position in the
// list is the index that wait returns.
struct Events {
    std::vector<os::Event*> list;
    Events(std::initializer_list<bool> manual)
    {
        for (bool m : manual)
            list.push_back(os::createevent(m, false));
    }
    ~Events()
    {
        for (os::Event* e : list)
            os::closeevent(e);
    }
    os::Event* operator[](size_t i) const { return list[i]; }
    int wait(uint32_t ms) const { return os::waitany(static_cast<int>(list.size()), list.data(), ms); }
};

TEST(Events, WaitAnyTimesOutThenReturnsTheSignalledIndex)
{
    Events e{false, false, true};
    auto start = Clock::now();
    EXPECT_EQ(e.wait(30), os::TIMEDOUT);
    EXPECT_GE(elapsedms(start), 30);

    os::setevent(e[1]);
    EXPECT_EQ(e.wait(30), 1);
    EXPECT_EQ(e.wait(0), os::TIMEDOUT) << "an auto-reset event is consumed by the wait";

    os::setevent(e[2]);
    EXPECT_EQ(e.wait(0), 2);
    EXPECT_EQ(e.wait(0), 2) << "a manual-reset event stays signalled";
    os::resetevent(e[2]);
    EXPECT_EQ(e.wait(0), os::TIMEDOUT);

    // With both signalled, the first wait returns 0 and resets only that event; event 1 stays set
    // for the second wait.
    os::setevent(e[0]);
    os::setevent(e[1]);
    EXPECT_EQ(e.wait(0), 0) << "the lower index wins";
    EXPECT_EQ(e.wait(0), 1);
}

TEST(Events, WaiterWakesOnWhicheverEventIsSetFromAnotherThread)
{
    struct Case {
        int set;
        bool manual;
    };
    for (Case c : {Case{0, false}, Case{2, false}, Case{1, true}}) {
        SCOPED_TRACE(c.set);
        Events e{c.manual, c.manual, c.manual};
        // Starts at a value no index can have, so an unchanged result can't pass for a wakeup.
        std::atomic<int> got{-2};
        std::thread waiter([&] { got = e.wait(os::FOREVER); });
        // Setting the event before the waiter has blocked would let its wait return at once, and
        // no wakeup would be tested.
        ASSERT_TRUE(eventually([&] { return os::eventwaiters(e[c.set]) == 1; }));
        os::setevent(e[c.set]);
        waiter.join();
        EXPECT_EQ(got, c.set);
        // The waiter's wakeup used up an auto-reset event but not a manual one: Case{1, true}
        // gives 1 again, Case{2, false} times out.
        EXPECT_EQ(e.wait(0), c.manual ? c.set : os::TIMEDOUT);
    }
}

TEST(Events, PulseReleasesOnlyTheThreadsWaitingAtThatMoment)
{
    struct Case {
        bool manual;
        int waiters;
        int released;
    };
    for (Case c : {Case{true, 3, 3}, Case{false, 3, 1}}) {
        SCOPED_TRACE(c.manual ? "manual" : "auto");
        Events e{c.manual};
        std::atomic<int> woken{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < c.waiters; i++)
            threads.emplace_back([&] {
                if (e.wait(os::FOREVER) == 0)
                    woken++;
            });
        // Every thread must be waiting before the pulse. One that came later would miss it, and
        // woken would fall short of the expected number.
        ASSERT_TRUE(eventually([&] { return os::eventwaiters(e[0]) == c.waiters; }));
        os::pulseevent(e[0]);
        ASSERT_TRUE(eventually([&] { return woken == c.released; }));
        // In the auto case one of three waiters is released, so 3 - 1 = 2 remain; in the manual
        // case none do.
        EXPECT_EQ(os::eventwaiters(e[0]), c.waiters - c.released);
        EXPECT_EQ(e.wait(0), os::TIMEDOUT) << "a pulse leaves the event unsignalled";

        // The pulse is over: whoever still waits needs a real signal.
        for (int i = c.released; i < c.waiters; i++)
            os::setevent(e[0]);
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(woken, c.waiters);
    }
}

TEST(Events, PulseWithNobodyWaitingIsLost)
{
    Events e{false};
    os::pulseevent(e[0]);
    EXPECT_EQ(e.wait(0), os::TIMEDOUT);
}

TEST(Events, ClosingAnEventAfterSettingItStillReleasesItsWaiter)
{
    os::Event* e = os::createevent(false, false);
    std::atomic<int> got{-2};
    std::thread waiter([&] { got = os::waitany(1, &e, os::FOREVER); });
    ASSERT_TRUE(eventually([&] { return os::eventwaiters(e) == 1; }));
    os::setevent(e);
    // The waiter may still be on its way out of waitany here, and its wait must yield index 0 all
    // the same.
    os::closeevent(e);
    waiter.join();
    EXPECT_EQ(got, 0);
}

// ---- threads ----

struct Probe {
    os::Event* started = os::createevent(true, false);
    // Nothing sets this event, so a thread waiting on it with FOREVER goes no further unless it is
    // stopped.
    os::Event* never = os::createevent(true, false);
    std::atomic<int> ran{0};
    std::atomic<int> afterwait{0};
    std::atomic<int> unwound{0};
    std::atomic<uint32_t> id{0};
    ~Probe()
    {
        os::closeevent(started);
        os::closeevent(never);
    }
};

// Notes that the thread's stack was unwound as it ended.
struct Unwinding {
    Probe* p;
    ~Unwinding() { p->unwound = 1; }
};

void recordandreturn(void* p)
{
    auto* probe = static_cast<Probe*>(p);
    // The fields are written before started is signalled, so whoever sees the event also sees
    // them.
    probe->id = os::currentthreadid();
    probe->ran = 1;
    os::setevent(probe->started);
}

void waitforever(void* p)
{
    auto* probe = static_cast<Probe*>(p);
    // Built before started is set: a stop that comes after that event finds this object on the
    // stack, and its destructor records the unwinding.
    Unwinding unwinding{probe};
    os::setevent(probe->started);
    os::waitany(1, &probe->never, os::FOREVER);
    // Reached only if the wait returns normally; a stop must leave this at 0.
    probe->afterwait = 1;
}

void endsitself(void* p)
{
    auto* probe = static_cast<Probe*>(p);
    Unwinding unwinding{probe};
    os::endthread();
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume)
{
    Probe probe;
    // The final true starts the thread suspended, and 2 is the priority read back below.
    os::Thread* t = os::startthread(recordandreturn, &probe, 0, 2, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(os::threadpriority(t), 2);
    EXPECT_EQ(os::waitany(1, &probe.started, 0), os::TIMEDOUT);
    EXPECT_EQ(probe.ran, 0);
    os::resumethread(t);
    EXPECT_EQ(os::waitthread(t, os::FOREVER), 1);
    EXPECT_EQ(probe.ran, 1);
    EXPECT_EQ(probe.id, os::threadid(t));
    EXPECT_NE(probe.id, 0u);
    EXPECT_NE(probe.id, os::currentthreadid());
    os::closethread(t);
}

TEST(Threads, IdsAreStablePerThreadAndDistinct)
{
    const uint32_t mine = os::currentthreadid();
    EXPECT_EQ(os::currentthreadid(), mine);
    os::Thread* self = os::currentthread();
    EXPECT_EQ(os::threadid(self), mine);
    EXPECT_EQ(self, os::selfthread());
    os::closethread(self);
    uint32_t other = 0;
    std::thread([&] { other = os::currentthreadid(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}

TEST(Threads, StopEndsAThreadAtItsWaitAndUnwindsIt)
{
    Probe probe;
    os::Thread* t = os::startthread(waitforever, &probe, 0, 0, false);
    ASSERT_NE(t, nullptr);
    // Without this wait the stop could arrive before the thread had begun, and there would be no
    // Unwinding object to destroy.
    ASSERT_EQ(os::waitany(1, &probe.started, os::FOREVER), 0);
    os::stopthread(t);
    EXPECT_EQ(os::waitthread(t, os::FOREVER), 1);
    EXPECT_EQ(probe.afterwait, 0);
    EXPECT_EQ(probe.unwound, 1);
    os::closethread(t);
}

TEST(Threads, EndThreadUnwindsTheCallingThread)
{
    Probe probe;
    os::Thread* t = os::startthread(endsitself, &probe, 64 * 1024, 0, false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(os::waitthread(t, os::FOREVER), 1);
    EXPECT_EQ(probe.unwound, 1);
    os::closethread(t);
}

TEST(Threads, StoppedBeforeResumeNeverRuns)
{
    Probe probe;
    os::Thread* t = os::startthread(recordandreturn, &probe, 0, 0, true);
    ASSERT_NE(t, nullptr);
    os::stopthread(t);
    // The thread is never resumed, so the stop alone has to bring it to its end for this wait to
    // return.
    EXPECT_EQ(os::waitthread(t, os::FOREVER), 1);
    EXPECT_EQ(probe.ran, 0);
    os::closethread(t);
}

TEST(RecursiveMutex, OwnerReentersOthersWaitForTheLastUnlock)
{
    os::RecursiveMutex m;
    m.lock();
    m.lock();
    // Tries from a new thread, because a try by the owner would only be a re-entry. The join comes
    // before got is read, and a successful try is undone at once so that the mutex is left as it
    // was.
    auto othertry = [&] {
        bool got = false;
        std::thread([&] {
            got = m.trylock();
            if (got)
                m.unlock();
        }).join();
        return got;
    };
    EXPECT_FALSE(othertry());
    m.unlock();
    EXPECT_FALSE(othertry()) << "still held once";
    m.unlock();
    EXPECT_TRUE(othertry());
}

}
