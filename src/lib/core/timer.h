// The timer and its ticks.
//
// inittimer starts a periodic tick (100 a second in the game) made of one-shot
// clock events, each armed against the millisecond clock from the ideal due
// time, so the average rate stays exact. Each tick runs on the thread the
// clock events run on (the timer thread): it counts timerticks and systemticks,
// runs the per-tick callbacks, and wakes the timer-service thread of
// settimerthread (the sound driver's pump).
#pragma once
#include <atomic>
#include <cstdint>

// Written only by the timer thread (and set back to 0 by inittimer and
// resetticks); every other thread reads them without a lock.
extern std::atomic<uint32_t> timerticks;    // the frame clock, restarts at 0
extern std::atomic<uint32_t> systemticks;   // never reset: system tasks, network time-outs
// Tick frequency while the timer runs, 0 while it does not.
extern std::atomic<uint32_t> timerhz;

// Ticks per second of the running timer; 100 while it is not running, which is
// the rate everything that converts ticks to time assumes then.
uint32_t timerfrequency();

// Starts the timer at `hz` ticks a second (0 = 100). Every failure is reported
// and leaves the timer stopped with timerhz 0.
void inittimer(int hz);
void shuttimer();

using TimerFunction = void (*)();
constexpr int MAXTIMERS = 8;
// The callbacks run on the timer thread once per tick, in the order added.
// Adding one already present does nothing. Neither call may be made while
// holding a lock that a callback takes: both wait for a tick's callbacks to
// finish, so that after removetimer returns the callback never runs again.
void addtimer(TimerFunction callback);
void removetimer(TimerFunction callback);
// While held, ticks are neither counted nor passed to the callbacks.
void holdtimer();
void releasetimer();

// Starts the timer-service thread with `service` (called once at once, then
// once per tick), gives a running one a new function, or with null stops it.
// Returns when the thread has started or ended.
void settimerthread(TimerFunction service);

// Called from the timer thread on every tick, after the tick's own wake-ups:
// the network layers hang their secondary timer here. Null removes it.
void settickhook(TimerFunction hook);

uint32_t gettimerticks();
uint32_t tickssince(uint32_t ticks);
// timerticks minus its value at the previous call (the first counts from 0).
uint32_t tickdelta();
void resetticks();

// Frame pacing: a target tick, and a wait (no system tasks) until it comes.
void settickmark(uint32_t n);
uint32_t waittickmark();   // ticks past the mark when it returns
int tickmarkpassed();

// Test hook: while installed, waittickmark calls it with the ticks still
// missing instead of sleeping (a test on the manual clock moves the clock
// on there, so a wait costs no real time). Null removes it.
using TickWaitHook = void (*)(uint32_t missing);
void settickwaithook(TickWaitHook hook);

// Runs the system tasks at least once and until n ticks have passed.
void waitticks(uint32_t n);

// Sleeping until the next tick or event. A waiting loop takes a turn mark at
// the top of each turn, looks for what it waits for, and then sleeps on the
// mark: until the tick counter has moved on from it or an event (wakeforevent)
// has come since it was taken, at once when either happened already, so
// nothing that came while it looked is missed and a turn that took a whole
// tick goes on at once. Without a running timer it sleeps about a millisecond.
// Every wait of the program is made of these, so a waiting program costs next
// to nothing. It may return early (never later than a few ticks' time), so
// callers wait in a loop on their condition.
struct TickTurn {
    uint32_t ticks;
    uint32_t events;
};
TickTurn tickturn();
void sleeptick(const TickTurn& turn);
// From a mark taken now: until the next tick or event.
void sleeptick();
// Something a sleeper may wait for has come (a stream chunk, a key): every
// sleeptick returns.
void wakeforevent();
// Test hook: how many threads are asleep in sleeptick now, not counting
// those an event or a tick has already woken.
int tickwaiters();

// The clock of a wait: the timer's ticks while it runs; without it, the
// millisecond clock at 100 a second, so that a wait still comes to an end.
struct TickWait {
    uint32_t ticks;
    uint32_t milliseconds;
};
TickWait startwait();
uint32_t tickswaited(const TickWait& since);
