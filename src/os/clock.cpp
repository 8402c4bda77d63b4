/*
 * Keeps one scaled clock and a map of one-shot timer events, which a single detached thread,
 * started by the first successful settimerevent, waits on and runs. Functions that touch the time
 * or the events hold State::lock and mostly read the time through now_locked, which picks the
 * manual count or the scaled steady clock. A new event, another scale or a move of the manual
 * clock signals `wake`, so that serve works out its next wait afresh.
 */
#include "os/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "os/environment.h"

namespace os {

namespace {

using Clock = std::chrono::steady_clock;

struct TimerEvent {
    uint64_t due;   // in the clock's nanoseconds
    TimerCallback callback;
    void* user;
};

const char* scaletext()
{
    return getenvironment("VAROVM_TIMESCALE");
}

int scalefromenvironment()
{
    const char* text = scaletext();
    const int n = parsetimescale(text);
    return n ? n : 1;
}

// Never destroyed: the service thread keeps running while the process exits.
struct State {
    std::mutex lock;
    std::condition_variable wake;
    bool manual = false;
    uint64_t manualnow = 0;   // nanoseconds
    // The clock is realbase..now of the steady clock times the scale, added
    // to scaledbase; a change of scale moves both bases to the present.
    std::atomic<int> scale{scalefromenvironment()};
    uint64_t realbase = 0;
    uint64_t scaledbase = 0;
    std::map<uint32_t, TimerEvent> events;
    uint32_t nextid = 1;
    bool serving = false;
};
State& state()
{
    static State* s = new State;
    return *s;
}

uint64_t realnow()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

// The caller holds the lock, so that both bases and the scale belong together. With realbase 1000,
// scaledbase 500 and scale 4, a steady time of 1100 reads 500 + 100 x 4 = 900.
uint64_t scalednow(const State& s, uint64_t real)
{
    return s.scaledbase + (real - s.realbase) * uint64_t(s.scale.load());
}

uint64_t now_locked(const State& s)
{
    return s.manual ? s.manualnow : scalednow(s, realnow());
}

// The steady clock's time point at which the clock reads `due`.
Clock::time_point realdue(const State& s, uint64_t due)
{
    const uint64_t scale = uint64_t(s.scale.load());
    // Rounds up so that the clock has reached `due` at the wake-up. For 1000000 ns at scale 3,
    // 333334 real ns read 1000002, while 333333 would read 999999 and wake serve too early.
    const uint64_t real = s.realbase + (due > s.scaledbase ? (due - s.scaledbase + scale - 1) / scale : 0);
    return Clock::time_point(std::chrono::nanoseconds(real));
}

constexpr uint64_t NS_PER_MS = 1000000;
constexpr uint32_t MAXDELAY = 1000000;

void serve()
{
    State& s = state();
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        auto next = s.events.end();
        // A linear search for the earliest event; the strict comparison lets the lowest id win
        // among equal due times.
        for (auto it = s.events.begin(); it != s.events.end(); ++it)
            if (next == s.events.end() || it->second.due < next->second.due)
                next = it;
        if (next == s.events.end()) {
            s.wake.wait(hold);
            continue;
        }
        if (next->second.due <= now_locked(s)) {
            const uint32_t id = next->first;
            // The event is copied and erased before the lock is released, since the callback may
            // itself call settimerevent, which takes the same lock. From here on killtimerevent
            // returns 0 for this id.
            const TimerEvent e = next->second;
            s.events.erase(next);
            hold.unlock();
            e.callback(id, e.user);
            hold.lock();
            continue;
        }
        if (s.manual)
            s.wake.wait(hold);
        else
            s.wake.wait_until(hold, realdue(s, next->second.due));
    }
}

}

uint32_t milliseconds()
{
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return static_cast<uint32_t>(now_locked(s) / NS_PER_MS);
}

int timescale()
{
    return state().scale.load();
}

const char* badtimescale()
{
    const char* text = scaletext();
    return text && !parsetimescale(text) ? text : nullptr;
}

void settimescale(int scale)
{
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    const uint64_t real = realnow();
    // The old scale must still be in force here: time up to now counts at the old rate, and only
    // what follows runs at the new one.
    s.scaledbase = scalednow(s, real);
    s.realbase = real;
    s.scale = scale < 1 ? 1 : scale > TIMESCALE_MAX ? TIMESCALE_MAX : scale;
    s.wake.notify_one();
}

uint64_t waitnanoseconds(uint32_t milliseconds)
{
    return uint64_t(milliseconds) * NS_PER_MS / uint64_t(timescale());
}

uint64_t steadynanoseconds()
{
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return scalednow(s, realnow());
}

TimerCaps timercaps()
{
    return TimerCaps{1, MAXDELAY};
}

int begintimerperiod(uint32_t milliseconds)
{
    return milliseconds >= 1 && milliseconds <= MAXDELAY;
}

void endtimerperiod(uint32_t)
{
}

uint32_t settimerevent(uint32_t delay, TimerCallback callback, void* user)
{
    if (!callback || delay > MAXDELAY)
        return 0;
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.serving) {
        try {
            std::thread(serve).detach();
        } catch (const std::system_error&) {
            return 0;
        }
        s.serving = true;
    }
    uint32_t id = s.nextid;
    // After the 32-bit counter wraps, this skips 0, which means failure to the caller, and ids
    // still pending.
    while (id == 0 || s.events.count(id))
        id++;
    s.nextid = id + 1;
    s.events[id] = TimerEvent{now_locked(s) + delay * NS_PER_MS, callback, user};
    s.wake.notify_one();
    return id;
}

int killtimerevent(uint32_t id)
{
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.events.erase(id) ? 1 : 0;
}

void setmanualclock(bool manual, uint32_t start)
{
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    const uint64_t before = now_locked(s);
    s.manual = manual;
    if (manual)
        s.manualnow = start * NS_PER_MS;
    // Pending events keep the time they had left.
    const uint64_t after = now_locked(s);
    // An event due at 5000 ms when the clock read 4900 falls due at 100 after a switch to manual
    // at 0; an overdue one is due at once.
    for (auto& [id, e] : s.events)
        e.due = after + (e.due > before ? e.due - before : 0);
    s.wake.notify_one();
}

void advanceclock(uint32_t milliseconds)
{
    State& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.manual)
        return;
    s.manualnow += milliseconds * NS_PER_MS;
    // Callbacks that are now due run on the service thread, so they may still be running after
    // this call returns.
    s.wake.notify_one();
}

}
