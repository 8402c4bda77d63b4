// The millisecond clock and one-shot timer events.
//
// milliseconds() is a 32-bit count that wraps about every 49.7 days; compare
// values by subtracting them. Timer events fire once, with 1 ms resolution, on
// one timer-service thread shared by all events; a callback may set the next
// event itself. Tests can switch the clock to manual: time then moves only by
// advanceclock, and timer events fall due as it passes them.
#pragma once
#include <cstdint>

namespace os {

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
