/*
 * Runs the thread, event, mutex and critical section calls against worker threads started from the
 * main test thread. Worker functions take no arguments, so data reach them through namespace-scope
 * or static variables that are set before createthread. A worker reports back by storing its
 * results and then signalling an event, often done, and the test reads them only after that wait.
 * Events are closed once the threads using them have finished with them. The misuse cases end the
 * process, so they run in a child whose message box hook prints to stderr.
 */
#include "lib/core/threads.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "os/thread.h"
#include "os/window.h"
#include "lib/core/fatal.h"
#include "lib/window/window.h"

namespace {

using Clock = std::chrono::steady_clock;

long long elapsedms(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// ---- thread identity and priority ----

// What a worker saw about itself; the test thread reads it after `done`.
struct WorkerSeen {
    // The starting values are ones no check accepts, so a worker that never filled them in fails
    // the test.
    int ismain = -1;
    int isself = -1;
    int isownhandle = -1;
    int level = -99;
};
WorkerSeen workerseen;
ThreadHandle worker;
Event done;

void lookaround()
{
    workerseen.ismain = iscurrentthread(THREAD_MAIN);
    workerseen.isself = iscurrentthread(THREAD_SELF);
    workerseen.isownhandle = iscurrentthread(&worker);
    workerseen.level = getthreadpriority(THREAD_SELF);
    // Signalled last, so the fields above are complete when the test thread wakes.
    setevent(done);
}

void waitdone()
{
    // The ten second limit turns a lost signal into a failure instead of a hang. A failed ASSERT
    // leaves only this helper, so the calling test still runs on to its own checks and clean-up.
    ASSERT_EQ(waitevents(1, &done, 10000), done);
}

// Threads that have ended still hold their handle until removed.
void release(ThreadHandle* thread)
{
    removethread(thread);
}

TEST(Threads, IdentityOnTheMainThreadAndOnAWorker)
{
    initthreads();
    done = createevent();
    // The handle is at namespace scope because lookaround compares itself with that same address.
    // The 0 and 2 come back below as stacksize and priority.
    ASSERT_EQ(createthread(lookaround, 0, 2, &worker), 1);
    waitdone();
    EXPECT_EQ(workerseen.ismain, 0);
    EXPECT_EQ(workerseen.isself, 1);
    EXPECT_EQ(workerseen.isownhandle, 1);
    EXPECT_EQ(workerseen.level, 2);
    EXPECT_EQ(worker.priority, 2);
    EXPECT_EQ(worker.stacksize, 0u);
    EXPECT_EQ(worker.reserved, 0u);
    EXPECT_NE(worker.threadid, 0u);

    EXPECT_EQ(iscurrentthread(THREAD_MAIN), 1);
    EXPECT_EQ(iscurrentthread(THREAD_SELF), 1);
    EXPECT_EQ(iscurrentthread(&worker), 0);
    release(&worker);
    closeevent(done);
}

TEST(Threads, PriorityLevelsMapBothWays)
{
    struct Case {
        int set;
        int get;
    };
    // Levels -3 to 3 read back as set, and the values outside that range read back as 0. The 5
    // follows -3, so its 0 shows a real change and not the old level kept.
    const Case cases[] = {{3, 3}, {2, 2}, {1, 1}, {0, 0}, {-1, -1}, {-2, -2}, {-3, -3}, {5, 0}, {-4, 0}, {15, 0}};
    Event never = createmanualevent();
    // A lambda converts to a plain function pointer only without captures, so the worker reaches
    // the local event through a static.
    static Event* parked;
    parked = &never;
    ThreadHandle t;
    // The worker waits on an event nobody signals, which keeps it alive while its priority is
    // changed. Only removethread ends it.
    ASSERT_EQ(createthread([] { waitevent(*parked); }, 0, 1, &t), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        setthreadpriority(&t, c.set);
        EXPECT_EQ(getthreadpriority(&t), c.get);
        setthreadpriority(THREAD_SELF, c.set);
        EXPECT_EQ(getthreadpriority(THREAD_SELF), c.get);
        EXPECT_EQ(getthreadpriority(THREAD_MAIN), c.get) << "this test runs on the main thread";
    }
    setthreadpriority(THREAD_MAIN, 0);
    removethread(&t);
    EXPECT_EQ(t.handle, nullptr);
    closeevent(never);
}

// ---- ending threads ----

std::atomic<int> afterwait, unwound;
Event started, never;
// Notes that the thread's stack was unwound as it ended.
struct Unwinding {
    ~Unwinding()
    {
        // Set before the signal, so a test thread woken by done sees it. As done is signalled only
        // from this destructor, a thread ended without unwinding makes waitdone time out.
        unwound = 1;
        setevent(done);
    }
};
void parkforever()
{
    Unwinding unwinding;
    setevent(started);
    waitevent(never);
    // Reached only if the wait returns. The test expects 0 here, which shows the thread ended
    // inside waitevent.
    afterwait = 1;
}

void endbyexitthread()
{
    Unwinding unwinding;
    exitthread();
}

void removeself()
{
    Unwinding unwinding;
    removethread(THREAD_SELF);
}

TEST(Threads, EndingAThread)
{
    struct Case {
        const char* name;
        void (*function)();
        bool removed;   // ended by removethread from the test thread
    };
    const Case cases[] = {
        {"removethread", parkforever, true},
        {"exitthread", endbyexitthread, false},
        {"removethread of itself", removeself, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        afterwait = 0;
        unwound = 0;
        done = createmanualevent();
        started = createmanualevent();
        never = createmanualevent();
        ThreadHandle t;
        ASSERT_EQ(createthread(c.function, 64 * 1024, 0, &t), 1);
        if (c.removed) {
            // Wait until the worker has built its Unwinding object. Removed any earlier, it could
            // end with nothing to unwind, and done would never be signalled.
            waitevent(started);
            removethread(&t);
        }
        waitdone();
        EXPECT_EQ(unwound, 1);
        EXPECT_EQ(afterwait, 0);
        if (!c.removed)
            release(&t);
        closeevent(done);
        closeevent(started);
        closeevent(never);
    }
}

// ---- events ----

TEST(Events, WaitWithTimeOutReturnsTheSignalledEventOrNull)
{
    // The first two events reset themselves when a wait or test consumes the signal. The third
    // stays signalled until resetevent.
    Event e[3] = {createevent(), createevent(), createmanualevent()};
    auto start = Clock::now();
    EXPECT_EQ(waitevents(3, e, 25), nullptr);
    EXPECT_GE(elapsedms(start), 25);
    EXPECT_EQ(testevent(e[0]), 0);

    setevent(e[1]);
    EXPECT_EQ(waitevents(3, e, 25), e[1]);
    EXPECT_EQ(testevent(e[1]), 0) << "consumed";

    setevent(e[2]);
    EXPECT_EQ(waitanyevent(3, e), e[2]);
    EXPECT_EQ(testevent(e[2]), 1) << "manual stays";
    resetevent(e[2]);
    EXPECT_EQ(testevent(e[2]), 0);

    setevent(e[0]);
    // testevent consumes the signal as a wait does, so the second call finds nothing.
    EXPECT_EQ(testevent(e[0]), 1);
    EXPECT_EQ(testevent(e[0]), 0);

    EXPECT_EQ(waitevents(0, e, 0), nullptr);
    for (Event x : e)
        closeevent(x);
}

Event towake;
void setlater()
{
    setevent(towake);
}

TEST(Events, WaitForAnyWakesOnASignalFromAnotherThread)
{
    Event e[2] = {createevent(), createevent()};
    // Must be set before the thread starts, since setlater reads it at once.
    towake = e[1];
    ThreadHandle t;
    ASSERT_EQ(createthread(setlater, 0, 0, &t), 1);
    EXPECT_EQ(waitanyevent(2, e), e[1]);
    release(&t);
    closeevent(e[0]);
    closeevent(e[1]);
}

TEST(Events, SignalCloseWakesTheWaiter)
{
    Event e = createevent();
    towake = e;
    static Event got;
    got = createmanualevent();
    ThreadHandle t;
    ASSERT_EQ(createthread(
                  [] {
                      if (waitevent(towake) == towake)
                          setevent(got);
                  },
                  0, 0, &t),
              1);
    // Spin until the worker is counted as a waiter. Otherwise the event could be signalled and
    // closed before the worker reaches waitevent, which would then use a closed event.
    while (!os::eventwaiters(reinterpret_cast<os::Event*>(e)))
        sleepthread(0);
    // This also closes the event, so no closeevent(e) follows.
    signalcloseevent(e);
    EXPECT_EQ(waitevent(got), got);
    release(&t);
    closeevent(got);
}

TEST(Ticks, BeforeTheTimerRunsATickIsTenMilliseconds)
{
    Event e = createevent();
    auto start = Clock::now();
    // Three ticks of 10 ms each give the 30 ms checked below.
    sleepticks(3);
    EXPECT_GE(elapsedms(start), 30);
    start = Clock::now();
    // 0 means the two ticks ran out, 1 that the event was signalled.
    EXPECT_EQ(waiteventticks(e, 2), 0);
    EXPECT_GE(elapsedms(start), 20);
    setevent(e);
    EXPECT_EQ(waiteventticks(e, 2), 1);
    closeevent(e);
}

// ---- mutexes ----

TEST(Mutexes, RecursiveLockExcludesOtherThreads)
{
    static Mutex* m;
    static long counter;
    m = allocmutex();
    ASSERT_NE(m, nullptr);
    lockmutex(m);
    lockmutex(m);
    unlockmutex(m);
    unlockmutex(m);

    counter = 0;
    auto add = [] {
        for (int i = 0; i < 20000; i++) {
            lockmutex(m);
            lockmutex(m);
            // A plain long, so updates would be lost if the lock let both threads in. Two threads
            // of 20000 rounds must give exactly 40000.
            counter++;
            unlockmutex(m);
            unlockmutex(m);
        }
    };
    done = createmanualevent();
    static std::atomic<int> finished;
    finished = 0;
    ThreadHandle a, b;
    static void (*body)() = nullptr;
    body = add;
    auto run = [] {
        body();
        // The atomic increment gives the value 2 to one worker alone, so done is signalled once,
        // after both loops have ended.
        if (++finished == 2)
            setevent(done);
    };
    ASSERT_EQ(createthread(run, 0, 0, &a), 1);
    ASSERT_EQ(createthread(run, 0, 0, &b), 1);
    waitdone();
    EXPECT_EQ(counter, 40000);
    release(&a);
    release(&b);
    closeevent(done);
    freemutex(m);
}

TEST(Mutexes, PoolGrowsInBatchesAndReusesFreedRecords)
{
    std::vector<Mutex*> all;
    for (int i = 0; i < 300; i++) {
        Mutex* m = allocmutex();
        ASSERT_NE(m, nullptr);
        all.push_back(m);
    }
    // The set drops duplicates, so equal sizes mean that no record was handed out twice.
    EXPECT_EQ(std::set<Mutex*>(all.begin(), all.end()).size(), all.size());
    for (Mutex* m : all) {
        lockmutex(m);
        unlockmutex(m);
    }
    Mutex* last = all.back();
    for (Mutex* m : all)
        freemutex(m);
    EXPECT_EQ(allocmutex(), last) << "the last freed comes back first";
    freemutex(last);
    freemutex(nullptr);
}

TEST(Mutexes, LibLockExistsOnceInitialised)
{
    initthreads();
    ASSERT_NE(liblock, nullptr);
    lockmutex(liblock);
    unlockmutex(liblock);
}

// ---- critical section ----

TEST(CriticalSection, RaisesTheHolderAndPutsItsLevelBack)
{
    // Start from -1, which is neither the raised level 3 nor the default 0, so the last check
    // tells a restored level from a reset one.
    setthreadpriority(THREAD_SELF, -1);
    startcriticalsection();
    EXPECT_EQ(getthreadpriority(THREAD_SELF), 3);
    startcriticalsection();
    endcriticalsection();
    EXPECT_EQ(getthreadpriority(THREAD_SELF), 3) << "still inside the outer one";
    endcriticalsection();
    EXPECT_EQ(getthreadpriority(THREAD_SELF), -1);
    setthreadpriority(THREAD_SELF, 0);
}

// ---- small things ----

TEST(Threads, ErrorTextAndLastError)
{
    char text[64];
    // Filled with a non-zero byte, so the string must bring its own terminator.
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(geterrortext(text), 0);
    EXPECT_STREQ(text, "[    0] sorry, not implemented");
    EXPECT_EQ(geterrortext(nullptr), 0);

    setlasterror(1234);
    static uint32_t other;
    done = createevent();
    ThreadHandle t;
    ASSERT_EQ(createthread(
                  [] {
                      other = getlasterror();
                      // Must not disturb the 1234 that the test thread reads back afterwards.
                      setlasterror(99);
                      setevent(done);
                  },
                  0, 0, &t),
              1);
    waitdone();
    EXPECT_EQ(other, 0u) << "each thread has its own";
    EXPECT_EQ(getlasterror(), 1234u);
    release(&t);
    closeevent(done);
}

// ---- misuse is fatal, whatever libreporterrors says ----

int printcaptionbox(const char* text, const char* caption, uint32_t)
{
    std::fprintf(stderr, "%s\n%s", caption, text);
    // Answers as if OK had been pressed, so the report carries on without a user.
    return os::MB_PRESSED_OK;
}

void nothing() {}

TEST(ThreadsDeath, MisuseIsFatal)
{
    // This style starts the test program afresh for each child instead of continuing from a fork,
    // which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        void (*misuse)();
        const char* pattern;
    };
    const Case cases[] = {
        {"freemutex twice",
         [] {
             Mutex* m = allocmutex();
             freemutex(m);
             freemutex(m);
         },
         "^Abort message:\nfreemutex - FREEING AN UNALLOCATED MUTEX \\([0-9a-f]{8,}\\)\\.\nFILE win.threads LINE [0-9]+\n$"},
        {"remove the main thread", [] { removethread(THREAD_MAIN); },
         "^Abort message:\nremovethread - CANNOT REMOVE THE MAIN THREAD\\.\nFILE win.threads LINE [0-9]+\n$"},
        {"createstackthread", [] { createstackthread(nothing, nullptr); },
         "^Abort message:\ncreatestackthread - NOT SUPPORTED ON THIS PLATFORM, USE CREATETHREAD\\.\n"},
        {"endcriticalsection alone", [] { endcriticalsection(); },
         "^Abort message:\nendcriticalsection - CALLED WITHOUT A STARTCRITICALSECTION CALL\\.\n"},
        {"createthread with a locked surface",
         [] {
             setsurfacelocked(1);
             ThreadHandle t;
             createthread(nothing, 0, 0, &t);
         },
         "^Abort message:\ncreatethread - UNLOCK DDRAW SURFACE BEFORE CALLING\\.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The block runs in the child, so the hook, libreporterrors and the locked surface flag
        // never reach the parent. If a misuse comes back, "returned" is printed and the check
        // fails because the block did not exit.
        EXPECT_EXIT(
            {
                os::setmessageboxhook(printcaptionbox);
                libreporterrors = 0;
                initthreads();
                c.misuse();
                std::fputs("returned\n", stderr);
            },
            ::testing::ExitedWithCode(FATAL_EXITSTATUS), c.pattern);
    }
}

}
