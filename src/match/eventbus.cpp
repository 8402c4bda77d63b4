// The match event bus.
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "match/matchsnapshot.h"

// Keeps a raise time, an active flag and two slot lists for each event id. A raise stamps the
// event clock, marks the id active and runs its callbacks at once. Later services poll its
// unfinished tasks with the ticks since then, and the event ends on the service where none asks to
// go on. Clearing empties the lists as well, so handlers and tasks must be added after it.
MatchEventOps aieventops = {airaiseevent, aiserviceevent};
MATCH_SNAPSHOT_STATE(aieventops);

namespace {

struct EventEntry {
    uint32_t raisetime;
    MatchEventTask tasks[MATCHEVENT_SLOTS];
    // 1 while the task in the same slot still wants calls, 0 once it has reported done.
    uint32_t running[MATCHEVENT_SLOTS];
    uint32_t active;
    MatchEventCallback callbacks[MATCHEVENT_SLOTS];
};

EventEntry events[MATCHEVENT_COUNT];
MATCH_SNAPSHOT_STATE(events);

// Ids come from the engine's own code; one outside the table is ignored
// rather than allowed to reach memory beyond it.
EventEntry* entry(int id)
{
    // The unsigned cast turns a negative id into a huge one, so one comparison rejects both -1 and
    // 49.
    return static_cast<unsigned>(id) < MATCHEVENT_COUNT ? &events[id] : nullptr;
}

// Slot lists are filled from slot 0 without gaps.
template <typename F>
int addslot(F* slots, F item)
{
    for (int i = 0; i < MATCHEVENT_SLOTS; i++) {
        if (!slots[i]) {
            slots[i] = item;
            return i;
        }
    }
    return -1;
}

template <typename F>
int findslot(F* slots, F item)
{
    for (int i = 0; i < MATCHEVENT_SLOTS && slots[i]; i++)
        if (slots[i] == item)
            return i;
    return -1;
}

} // namespace

void aiclearevents()
{
    for (EventEntry& e : events) {
        e = EventEntry{};
        e.raisetime = matchstate.eventclock;
        for (uint32_t& r : e.running)
            r = 1;
    }
}

void aicalleventhandlers(int id)
{
    EventEntry* e = entry(id);
    if (!e)
        return;
    for (int i = 0; i < MATCHEVENT_SLOTS && e->callbacks[i]; i++)
        e->callbacks[i](id);
}

void airaiseevent(int id)
{
    EventEntry* e = entry(id);
    if (!e)
        return;
    // Raising an id that is still active restarts its ticks, but tasks already done stay done
    // until the event ends.
    e->raisetime = matchstate.eventclock;
    e->active = 1;
    aicalleventhandlers(id);
}

int aiserviceevent(int id)
{
    EventEntry* e = entry(id);
    if (!e || !e->active)
        return 0;
    // Unsigned subtraction survives a wrap of the clock: raised at 0xFFFFFFFE and serviced at 3
    // gives 5 ticks.
    const uint32_t ticks = matchstate.eventclock - e->raisetime;
    bool running = false;
    for (int i = 0; i < MATCHEVENT_SLOTS && e->tasks[i]; i++) {
        if (e->running[i] != 1)
            continue;
        e->running[i] = e->tasks[i](id, ticks) != 0 ? 1 : 0;
        running = running || e->running[i];
    }
    if (running)
        return 1;
    // Re-arms the slots, so the next raise polls finished tasks again.
    for (uint32_t& r : e->running)
        r = 1;
    e->active = 0;
    return 0;
}

int aiaddeventhandler(int id, MatchEventCallback callback)
{
    EventEntry* e = entry(id);
    if (!e || !callback)
        return 0;
    // Duplicates are not checked: a callback added twice takes two slots and runs twice per raise.
    return addslot(e->callbacks, callback) >= 0;
}

int aideleventhandler(int id, MatchEventCallback callback)
{
    EventEntry* e = entry(id);
    if (!e || !callback)
        return 0;
    const int i = findslot(e->callbacks, callback);
    if (i < 0)
        return 0;
    for (int j = i; j < MATCHEVENT_SLOTS - 1; j++)
        e->callbacks[j] = e->callbacks[j + 1];
    // In a full list the shift leaves the last entry doubled: A B C D E without B is A C D E E
    // until this clears it.
    e->callbacks[MATCHEVENT_SLOTS - 1] = nullptr;
    return 1;
}

int aihaseventhandler(int id, MatchEventCallback callback)
{
    EventEntry* e = entry(id);
    return e && callback && findslot(e->callbacks, callback) >= 0;
}

int aiaddeventtask(int id, MatchEventTask task)
{
    EventEntry* e = entry(id);
    if (!e || !task)
        return 0;
    const int i = addslot(e->tasks, task);
    if (i < 0)
        return 0;
    e->running[i] = 1;
    return 1;
}

int aideleventtask(int id, MatchEventTask task)
{
    EventEntry* e = entry(id);
    if (!e || !task)
        return 0;
    const int i = findslot(e->tasks, task);
    if (i < 0)
        return 0;
    // A task keeps its own running flag when it moves down a slot.
    for (int j = i; j < MATCHEVENT_SLOTS - 1; j++) {
        e->tasks[j] = e->tasks[j + 1];
        e->running[j] = e->running[j + 1];
    }
    e->tasks[MATCHEVENT_SLOTS - 1] = nullptr;
    e->running[MATCHEVENT_SLOTS - 1] = 0;
    return 1;
}

int aihaseventtask(int id, MatchEventTask task)
{
    EventEntry* e = entry(id);
    return e && task && findslot(e->tasks, task) >= 0;
}
