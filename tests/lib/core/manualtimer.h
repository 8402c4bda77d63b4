// The timer on the manual clock: ticks come only as a test moves the clock on,
// so their number at any moment is exact. Tick k is due k * 1000 / hz ms after
// the start and its event fires up to two milliseconds before that; moving the
// clock 1 ms at a time, the fixture waits for every tick that must have come
// before it moves further (so no two wake-ups of the timer thread ever merge)
// and checks that none has come early.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "os/clock.h"
#include "lib/core/timer.h"

namespace manualtimer {

inline std::atomic<int> servicecalls;
inline void countservice()
{
    servicecalls.fetch_add(1);
}

// Spins (yielding) until the condition holds; false after a generous bound.
template <class Condition>
bool waitfor(Condition condition, int seconds = 60)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class Timer {
public:
    // Starts the timer at `hz` with the clock stopped at its current time and
    // moves the clock to the first tick.
    void start(int hz = 100)
    {
        shuttimer();
        rate = static_cast<uint32_t>(hz ? hz : 100);
        elapsed = 0;
        origin = os::milliseconds();
        os::setmanualclock(true, origin);
        // The timer-service thread is woken by the event run that inittimer
        // makes itself: once it has been called for it (after its first call,
        // at its start), the schedule has begun at `origin`.
        servicecalls = 0;
        settimerthread(countservice);
        std::atomic<bool> started{false};
        std::thread starter([hz, &started] {
            inittimer(hz);
            started = true;
        });
        const bool armed = waitfor([] { return servicecalls.load() >= 2; });
        EXPECT_TRUE(armed) << "service calls " << servicecalls.load() << ", timerhz " << timerhz.load();
        if (armed)
            runto(1000 / rate);
        // inittimer returns once it has seen the first tick. Should that not
        // come, its wait must still run out on this clock rather than hang.
        if (!armed || !waitfor([&started] { return started.load(); })) {
            ADD_FAILURE() << "inittimer did not return at the first tick";
            while (!started.load()) {
                jump(1);
                std::this_thread::yield();
            }
        }
        starter.join();
        settimerthread(nullptr);
        ASSERT_TRUE(armed);
        ASSERT_EQ(timerhz.load(), rate);
    }

    void stop()
    {
        shuttimer();
        os::setmanualclock(false, 0);
    }

    // Milliseconds since the start.
    uint32_t now() const { return elapsed; }

    // Ticks certainly fired at `ms` since the start, and those that may have.
    uint32_t due(uint32_t ms) const { return static_cast<uint32_t>(uint64_t(ms) * rate / 1000); }
    uint32_t maybe(uint32_t ms) const { return static_cast<uint32_t>(uint64_t(ms + 3) * rate / 1000); }

    // Moves the clock on 1 ms at a time to `ms` since the start.
    void runto(uint32_t ms)
    {
        while (elapsed < ms) {
            os::advanceclock(1);
            elapsed++;
            const uint32_t must = due(elapsed) + shift;
            ASSERT_TRUE(waitfor([must] { return timerticks.load() >= must; }))
                << "tick " << must << " missing at " << elapsed << " ms";
            ASSERT_LE(timerticks.load(), maybe(elapsed) + shift) << "early tick at " << elapsed << " ms";
        }
    }

    // One more tick: the clock to the moment the next one is due.
    void tick()
    {
        const uint32_t next = timerticks.load() - shift + 1;
        runto(static_cast<uint32_t>((uint64_t(next) * 1000 + rate - 1) / rate));
    }

    // Moves the clock on at once, without waiting for ticks on the way.
    void jump(uint32_t ms)
    {
        os::advanceclock(ms);
        elapsed += ms;
    }

    // Returns once every clock event due by now has run: a probe due now runs
    // after them.
    static void settle()
    {
        static std::atomic<bool> fired;
        fired = false;
        ASSERT_NE(os::settimerevent(0, [](uint32_t, void*) { fired = true; }, nullptr), 0u);
        ASSERT_TRUE(waitfor([] { return fired.load(); }));
    }

    // After resetticks or a lag the count and the schedule part: the offset
    // from now on (ticks counted minus ticks the schedule gives).
    uint32_t shift = 0;

private:
    uint32_t rate = 100;
    uint32_t origin = 0;
    uint32_t elapsed = 0;
};

}
