#include "lib/core/timer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "lib/core/systask.h"
#include "os/clock.h"
#include "os/environment.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"

std::atomic<uint32_t> timerticks;
std::atomic<uint32_t> systemticks;
std::atomic<uint32_t> timerhz;

namespace {

// The longest wait for the first tick that the environment asks for, 0 if none:
// 1..600000 ms.
uint32_t startgrace()
{
    const char* text = os::getenvironment("VAROVM_TIMERSTART");
    if (!text)
        return 0;
    char* end = nullptr;
    const unsigned long ms = std::strtoul(text, &end, 10);
    if (end == text || *end != 0 || ms < 1 || ms > 600000)
        return 0;
    return static_cast<uint32_t>(ms);
}

const char* const TIMERSITE = "win\\timer";
constexpr int DEFAULTHZ = 100;
constexpr int MAXHZ = 10000;
constexpr uint32_t RESOLUTION = 1;   // milliseconds asked of the clock events
constexpr int SERVICELEVEL = 3;
constexpr int32_t RESYNCLAG = -1000; // later than this (ms) and the missed ticks are dropped

// The schedule, the pending event, the tick in progress and the service
// thread's wake event. The clock event's callback, the timer's start and stop,
// and the service thread's end all take this lock, so an event of a stopped
// timer never re-arms or ticks, and no one signals an event that its thread
// has closed.
std::mutex statelock;
std::atomic<uint32_t> running;
uint32_t period;            // 16.16 milliseconds per tick
uint32_t nextdue;           // millisecond clock value of the next tick
uint32_t fraction;          // its 16-bit fraction
uint32_t pending;           // the armed clock event, 0 = none
bool resolution;            // the 1 ms request is in force
std::atomic<Event> servicewake;

// The ticks are counted and the callbacks run on the clock's own event
// thread, in the event that falls due: a thread of the timer's own would cost
// a wake-up and two switches on every tick for nothing. `ticking` is set
// under statelock by an event that will count a tick and cleared once the
// tick is done, so that shuttimer, after stopping the schedule, waits for a
// tick already on its way (unless it is called from that tick).
bool ticking;
std::thread::id tickthread;
std::atomic<int> holdcount;
bool exitregistered;

// The callbacks. The tick holds the table lock for its whole length, so
// that a change from another thread waits for the tick to finish: a callback
// is then never skipped, run twice, or run once removetimer has returned. A
// callback may change the table itself (the lock is re-entrant); walkpos
// follows the shift so the walk goes on with the right slot.
std::recursive_mutex tablelock;
std::atomic<TimerFunction> table[MAXTIMERS];
int walkpos = -1;

std::mutex servicecontrol;  // one settimerthread at a time
std::atomic<TimerFunction> servicefunction;
ThreadHandle servicethread;

// Sleepers in sleeptick, woken by every tick and every event. A wake-up
// counts them all as woken at once (sleepers 0), so a look from another
// thread never finds one asleep that is already on its way.
std::mutex ticklock;
std::condition_variable tickmoved;
std::atomic<uint32_t> eventcount;
std::atomic<uint32_t> wakecount;
std::atomic<int> sleepers;

void wakesleepers()
{
    {
        std::lock_guard<std::mutex> hold(ticklock);
        wakecount.fetch_add(1);
        sleepers.store(0);
    }
    tickmoved.notify_all();
}

std::atomic<uint32_t> tickmark;
std::atomic<TickWaitHook> tickwaithook{nullptr};
std::atomic<TimerFunction> tickhook{nullptr};
std::atomic<uint32_t> lastdelta;

void timerevent(uint32_t id, void* user);

// Ends the 1 ms request; under statelock.
void endresolution()
{
    if (resolution)
        os::endtimerperiod(RESOLUTION);
    resolution = false;
}

void runcallbacks()
{
    std::lock_guard<std::recursive_mutex> hold(tablelock);
    for (walkpos = 0; walkpos < MAXTIMERS; walkpos++) {
        const TimerFunction callback = table[walkpos].load();
        if (!callback)
            break;
        callback();
    }
    walkpos = -1;
}

void tick()
{
    {
        // systemticks first: whoever sees timerticks move then sees both
        // moved. The count moves on with the table held, so whoever sees it
        // move and then changes the table finds this tick's callbacks done.
        std::lock_guard<std::recursive_mutex> hold(tablelock);
        systemticks.fetch_add(1);
        timerticks.fetch_add(1);
        runcallbacks();
    }
    wakesleepers();
}

// Runs on the clock's event thread, and once directly from inittimer (id 0)
// to arm the first event: that run is not a tick. It must not borrow the hold
// count to say so: the event it arms may fire, on a busy machine, before
// inittimer could give the count back, and its tick would then be taken for a
// held one and lost.
void timerevent(uint32_t id, void*)
{
    std::unique_lock<std::mutex> hold(statelock);
    if (id != 0 && id != pending)
        return;   // an event of a timer that has since stopped
    pending = 0;

    // Scheduled from the ideal due time, the fraction carried, so the average
    // rate stays exact whatever the lateness of single events.
    const uint32_t sum = fraction + period;
    fraction = sum & 0xFFFF;
    nextdue += sum >> 16;

    if (running) {
        const uint32_t now = os::milliseconds();
        const int32_t early = static_cast<int32_t>(nextdue - now) - 1;
        uint32_t delay = 1;
        if (early >= 1)
            delay = static_cast<uint32_t>(early);
        else if (early < RESYNCLAG)
            nextdue = now + 1;
        pending = os::settimerevent(delay, timerevent, nullptr);
        if (!pending) {
            running = 0;
            timerhz = 0;
            endresolution();
        }
    }

    // A tick counts only while the timer runs: not the stopping one's last
    // event, whose re-arming failed.
    const bool counts = id != 0 && running && holdcount.load() == 0;
    if (counts) {
        ticking = true;
        tickthread = std::this_thread::get_id();
        hold.unlock();
        tick();
        hold.lock();
        ticking = false;
        tickthread = std::thread::id();
    }
    if (servicewake.load())
        setevent(servicewake.load());
    // The network layers' secondary timer rides on the same tick.
    if (const TimerFunction hook = tickhook.load())
        hook();
}

// Whether the calling thread is running a tick.
bool ontick()
{
    std::lock_guard<std::mutex> hold(statelock);
    return ticking && tickthread == std::this_thread::get_id();
}

// Installed while the timer runs: a fatal report empties the table so no
// callback runs on behind the report. A callback stuck in a report of its own
// may hold the lock, so the slots are emptied with it or without it.
void emptytimertable()
{
    const bool locked = tablelock.try_lock();
    for (auto& slot : table)
        slot = nullptr;
    if (locked)
        tablelock.unlock();
}

void servicethreadmain()
{
    const Event wake = createevent();
    {
        std::lock_guard<std::mutex> hold(statelock);
        servicewake = wake;
    }
    for (;;) {
        const TimerFunction service = servicefunction.load();
        if (!service)
            break;
        service();
        waitevent(wake);
    }
    std::lock_guard<std::mutex> hold(statelock);
    servicewake = nullptr;
    closeevent(wake);
}

void signal(const std::atomic<Event>& event)
{
    std::lock_guard<std::mutex> hold(statelock);
    if (event.load())
        setevent(event.load());
}

// Waits, yielding, until a thread has closed its wake event, then lets go of
// its handle. A thread cannot wait for itself: it ends after the caller
// returns, and the handle is let go of at the next start.
void awaitend(ThreadHandle* thread, const std::atomic<Event>& wake)
{
    if (!thread->handle || iscurrentthread(thread))
        return;
    while (wake.load())
        sleepthread(0);
    removethread(thread);
}

}

uint32_t timerfrequency()
{
    const uint32_t hz = timerhz.load();
    return hz ? hz : DEFAULTHZ;
}

void inittimer(int hz)
{
    shuttimer();
    if (ontick())
        return;   // from a callback: the new timer's first tick could never come
    if (hz == 0)
        hz = DEFAULTHZ;
    if (hz < 1 || hz > MAXHZ) {
        libfatal(TIMERSITE, __LINE__, "inittimer - BAD TIMER FREQUENCY SPECIFIED %d\n", hz);
        hz = DEFAULTHZ;
    }
    {
        std::lock_guard<std::mutex> hold(statelock);
        period = static_cast<uint32_t>(65536000 / hz);
        fraction = 0;
    }
    timerticks = 0;

    const os::TimerCaps caps = os::timercaps();
    if (caps.minperiod == 0 || caps.maxperiod == 0) {
        libfatal(TIMERSITE, __LINE__, "inittimer - MULTIMEDIA TIMER NOT FOUND.\n");
        return;
    }
    if (period < (caps.minperiod << 16)) {
        libfatal(TIMERSITE, __LINE__, "inittimer - MULTIMEDIA TIMER CANNOT SUPPORT THIS FREQUENCY.\n");
        return;
    }

    if (!os::begintimerperiod(RESOLUTION)) {
        libfatal(TIMERSITE, __LINE__, "inittimer - FAILED TO INITIALIZE MULTIMEDIA TIMER.\n");
        return;
    }

    // Once only: tests and restarts would otherwise fill the exit list.
    if (!exitregistered) {
        exitregistered = true;
        addexitfunction(shuttimer);
    }
    {
        std::lock_guard<std::mutex> hold(statelock);
        resolution = true;
        timerhz = static_cast<uint32_t>(hz);
        running = static_cast<uint32_t>(hz);
    }

    bool armnow;
    {
        std::lock_guard<std::mutex> hold(statelock);
        armnow = pending == 0;
        if (armnow)
            nextdue = os::milliseconds();
    }
    if (armnow)
        timerevent(0, nullptr);

    // The first tick must come within 5 x hz ms (500 ms at 100 Hz), and never
    // within less than five periods: below 32 Hz 5 x hz ms would end the wait
    // before the first tick could come at all.
    // A machine busy with a whole test suite can hold the timer thread off for
    // longer than that without anything being wrong with the timer, so test
    // runs may give it more time (VAROVM_TIMERSTART, in ms).
    uint32_t limit = std::max<uint32_t>(5 * static_cast<uint32_t>(hz), 5000 / static_cast<uint32_t>(hz));
    limit = std::max(limit, startgrace());
    // This wait judges the machine, not the game: at a time scale it lasts
    // as long as without one.
    limit *= static_cast<uint32_t>(os::timescale());
    const uint32_t start = os::milliseconds();
    while (timerticks.load() == 0 && running && os::milliseconds() - start < limit)
        sleepthread(1);

    if (timerticks.load() == 0)
        shuttimer();
    if (running) {
        liberrortimerhook = emptytimertable;
        return;
    }
    libfatal(TIMERSITE, __LINE__, "inittimer - FAILED TO INITIALIZE WINDOWS MULTIMEDIA TIMER, TRY RE-RUNNING.\n");
}

void shuttimer()
{
    {
        std::lock_guard<std::mutex> hold(statelock);
        running = 0;
        timerhz = 0;
        if (pending)
            os::killtimerevent(pending);
        pending = 0;
        endresolution();
        fraction = 0;
    }
    // A tick already on its way ends first, so that none is counted or runs
    // a callback once the timer has stopped; one that calls this cannot wait
    // for itself.
    while (!ontick()) {
        {
            std::lock_guard<std::mutex> hold(statelock);
            if (!ticking)
                break;
        }
        sleepthread(0);
    }
    holdcount = 0;
    if (liberrortimerhook == emptytimertable)
        liberrortimerhook = nullptr;
}

void addtimer(TimerFunction callback)
{
    if (!callback)
        return;
    {
        std::lock_guard<std::recursive_mutex> hold(tablelock);
        for (int i = 0; i < MAXTIMERS; i++) {
            const TimerFunction f = table[i].load();
            if (f == callback)
                return;
            if (!f) {
                table[i] = callback;
                return;
            }
        }
    }
    libfatal(TIMERSITE, __LINE__, "addtimer - LIST FULL.  MAX %d ENTRIES\n", MAXTIMERS);
}

void removetimer(TimerFunction callback)
{
    std::lock_guard<std::recursive_mutex> hold(tablelock);
    int i = 0;
    while (i < MAXTIMERS && table[i].load() != callback)
        i++;
    if (i == MAXTIMERS || !callback)
        return;
    for (int j = i; j < MAXTIMERS - 1; j++)
        table[j] = table[j + 1].load();
    table[MAXTIMERS - 1] = nullptr;
    if (walkpos >= i)
        walkpos--;
}

void holdtimer()
{
    holdcount.fetch_add(1);
}

void releasetimer()
{
    int count = holdcount.load();
    while (count > 0 && !holdcount.compare_exchange_weak(count, count - 1)) {
    }
}

void settimerthread(TimerFunction service)
{
    std::lock_guard<std::mutex> control(servicecontrol);
    servicefunction = service;
    const bool exists = servicewake.load() != nullptr;
    if (service) {
        if (exists)
            return;
        awaitend(&servicethread, servicewake);   // one that ended by itself
        if (!createthread(servicethreadmain, 0, SERVICELEVEL, &servicethread))
            return;
        while (!servicewake.load())
            sleepthread(0);
        return;
    }
    if (exists)
        signal(servicewake);
    awaitend(&servicethread, servicewake);
}

uint32_t gettimerticks()
{
    return timerticks.load();
}

uint32_t tickssince(uint32_t ticks)
{
    return timerticks.load() - ticks;
}

uint32_t tickdelta()
{
    const uint32_t now = timerticks.load();
    return now - lastdelta.exchange(now);
}

void resetticks()
{
    timerticks = 0;
}

void settickmark(uint32_t n)
{
    tickmark = timerticks.load() + n;
}

int tickmarkpassed()
{
    return static_cast<int32_t>(timerticks.load() - tickmark.load()) >= 0;
}

uint32_t waittickmark()
{
    const TickWait since = startwait();
    const uint32_t mark = tickmark.load() - since.ticks;
    for (;;) {
        const TickTurn turn = tickturn();
        const uint32_t waited = tickswaited(since);
        if (static_cast<int32_t>(waited - mark) >= 0)
            return waited - mark;
        if (const TickWaitHook hook = tickwaithook.load())
            hook(mark - waited);
        else
            sleeptick(turn);
    }
}

void waitticks(uint32_t n)
{
    const TickWait since = startwait();
    for (;;) {
        const TickTurn turn = tickturn();
        runsystemtasks(0);
        if (tickswaited(since) >= n)
            return;
        sleeptick(turn);
    }
}

TickTurn tickturn()
{
    return TickTurn{timerticks.load(), eventcount.load()};
}

void sleeptick()
{
    sleeptick(tickturn());
}

void sleeptick(const TickTurn& turn)
{
    if (!timerhz.load()) {
        sleepthread(1);
        return;
    }
    std::unique_lock<std::mutex> hold(ticklock);
    if (timerticks.load() != turn.ticks || eventcount.load() != turn.events)
        return;
    const uint32_t wake = wakecount.load();
    sleepers.fetch_add(1);
    // Bounded, so that a timer stopped meanwhile cannot leave a sleeper.
    tickmoved.wait_for(hold, std::chrono::milliseconds(50), [wake] { return wakecount.load() != wake || !timerhz.load(); });
    if (wakecount.load() == wake)
        sleepers.fetch_sub(1);
}

void wakeforevent()
{
    {
        std::lock_guard<std::mutex> hold(ticklock);
        eventcount.fetch_add(1);
    }
    wakesleepers();
}

int tickwaiters()
{
    return sleepers.load();
}

TickWait startwait()
{
    return TickWait{timerticks.load(), os::milliseconds()};
}

void settickwaithook(TickWaitHook hook)
{
    tickwaithook = hook;
}

uint32_t tickswaited(const TickWait& since)
{
    if (timerhz.load())
        return timerticks.load() - since.ticks;
    return (os::milliseconds() - since.milliseconds) / (1000 / DEFAULTHZ);
}

void settickhook(TimerFunction hook)
{
    tickhook.store(hook);
}
