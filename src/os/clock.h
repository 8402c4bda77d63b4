// The millisecond clock and one-shot timer events.
//
// milliseconds() is a 32-bit count that wraps about every 49.7 days; compare
// values by subtracting them. Timer events fire once, with 1 ms resolution, on
// one timer-service thread shared by all events; a callback may set the next
// event itself. Tests can switch the clock to manual: time then moves only by
// advanceclock, and timer events fall due as it passes them.
//
// VAROVM_TIMESCALE=N (a whole number 1..16) runs the clock and every timed
// wait of the platform N times as fast: a second of the clock, a 1000 ms
// event or time-out, lasts 1/N s. Unset, the scale is 1.
#pragma once
#include <cstdint>

namespace os {

constexpr int TIMESCALE_MAX = 16;

// The scale a VAROVM_TIMESCALE text asks for: 1..TIMESCALE_MAX, or 0 when the
// text is not a whole number in that range.
inline int parsetimescale(const char* text)
{
    if (!text || !*text || text[0] == '0')
        return 0;
    int n = 0;
    for (const char* c = text; *c; c++) {
        if (*c < '0' || *c > '9' || c - text > 1)
            return 0;
        n = n * 10 + (*c - '0');
    }
    return n <= TIMESCALE_MAX ? n : 0;
}

// The scale in force. A bad VAROVM_TIMESCALE leaves it at 1; programs ask
// badtimescale() first and refuse to run on one.
int timescale();
// The text of VAROVM_TIMESCALE when it is set and not a scale, else null.
const char* badtimescale();
// Test hook: sets the scale (clamped to 1..TIMESCALE_MAX); the clock goes on
// from where it stands.
void settimescale(int scale);
// The real nanoseconds that a wait of `milliseconds` on the clock lasts.
uint64_t waitnanoseconds(uint32_t milliseconds);
// The clock in nanoseconds, at its scale but never stopped by the manual
// clock: for pacing that must go on while a test holds the clock.
uint64_t steadynanoseconds();

uint32_t milliseconds();

struct TimerCaps {
    uint32_t minperiod;   // finest resolution in milliseconds
    uint32_t maxperiod;   // longest delay of one event
};
TimerCaps timercaps();
// Events always run at the finest resolution; these only check the request.
int begintimerperiod(uint32_t milliseconds);   // 1 when within timercaps
void endtimerperiod(uint32_t milliseconds);

using TimerCallback = void (*)(uint32_t id, void* user);
// Runs callback(id, user) once, `delay` milliseconds from now (0 runs it as soon
// as the service thread can). Returns the event's id (never 0), or 0 when the
// delay is out of range or the service thread cannot start.
uint32_t settimerevent(uint32_t delay, TimerCallback callback, void* user);
// Cancels an event that has not started to run: 1, else 0.
int killtimerevent(uint32_t id);

// Test hook: true freezes the clock at `start` (false goes back to the real
// clock, which continues from where it would have been).
void setmanualclock(bool manual, uint32_t start);
void advanceclock(uint32_t milliseconds);

}
