#include "lib/core/systask.h"

#include <atomic>

#include "lib/core/fatal.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"

namespace {

const char* const SITE = "cmn\\systask";

// Tasks are added from several threads and run from whichever thread waits,
// without a lock: every field is atomic, and a slot's function is published
// last, so a runner that sees it also sees its interval and due tick.
struct SystemTask {
    std::atomic<SystemTaskFunction> function;
    std::atomic<int32_t> interval;
    std::atomic<int32_t> due;
    std::atomic<int32_t> running;
};
SystemTask tasks[MAXSYSTEMTASKS];

// Marks a slot an add has taken but not yet filled; never called.
int claimedslot(int, int)
{
    return 0;
}

// The system tick of the last run, so that one tick runs the tasks once. It
// starts one behind, so the first call runs what is due.
std::atomic<uint32_t> lastrun{~0u};
// Adds in progress: concurrent adds start their search at different free slots.
std::atomic<int> adding;

int32_t nowticks()
{
    return static_cast<int32_t>(systemticks.load());
}

}

void addsystemtask(SystemTaskFunction function, int interval, int delay)
{
    if (!function)
        return;
    const int others = adding.fetch_add(1);
    for (;;) {
        int chosen = -1;
        int firstfree = -1;
        int skip = others;
        for (int i = 0; i < MAXSYSTEMTASKS; i++) {
            const SystemTaskFunction f = tasks[i].function.load();
            if (f == function) {
                // Moved, not added twice. Its running flag stays: clearing it
                // would let a task that re-adds itself be entered again.
                tasks[i].interval = interval;
                tasks[i].due = nowticks() + delay;
                adding.fetch_sub(1);
                return;
            }
            if (f || chosen >= 0)
                continue;
            if (firstfree < 0)
                firstfree = i;
            if (skip-- == 0)
                chosen = i;
        }
        // Fewer free slots than adds in progress is no reason to refuse.
        if (chosen < 0)
            chosen = firstfree;
        if (chosen < 0) {
            adding.fetch_sub(1);
            libfatal(SITE, __LINE__, "addsystemtask - LIST FULL\n");
            return;
        }
        SystemTaskFunction expected = nullptr;
        if (!tasks[chosen].function.compare_exchange_strong(expected, claimedslot))
            continue;   // another add took it first: look again
        SystemTask& task = tasks[chosen];
        task.interval = interval;
        task.running = 0;
        task.due = nowticks() + delay;
        task.function = function;
        adding.fetch_sub(1);
        return;
    }
}

void removesystemtask(SystemTaskFunction function)
{
    if (!function)
        return;
    for (SystemTask& task : tasks) {
        SystemTaskFunction f = function;
        task.function.compare_exchange_strong(f, nullptr);
    }
}

int runsystemtasks(int argument)
{
    const uint32_t now = systemticks.load();
    if (lastrun.exchange(now) == now)
        return 0;
    int result = 0;
    for (SystemTask& task : tasks) {
        const SystemTaskFunction f = task.function.load();
        if (!f || f == claimedslot)
            continue;
        const int32_t lateness = nowticks() - task.due.load();
        if (lateness < 0)
            continue;
        int32_t idle = 0;
        if (!task.running.compare_exchange_strong(idle, 1))
            continue;
        result |= f(argument, lateness);
        // From the end of the run: a slow task is not run again at once.
        task.due = nowticks() + task.interval.load();
        task.running = 0;
    }
    return result;
}

int waitsystemtasks(uint32_t ticks)
{
    const TickWait since = startwait();
    for (;;) {
        const int result = runsystemtasks(0);
        if (result)
            return result;
        if (tickswaited(since) >= ticks)
            return 0;
        sleepthread(0);
    }
}
