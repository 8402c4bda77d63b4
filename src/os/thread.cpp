#include "os/thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <vector>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "os/clock.h"

namespace os {

struct Thread;

// One waiting thread. Whoever releases it writes the index of the event that
// did so into `woken` under the state lock.
struct EventWaiter {
    Thread* thread;
    int woken = -1;
};

struct Event {
    bool manual = false;
    bool signalled = false;
    int refs = 1;   // the owner's handle plus every wait that has it registered
    std::vector<std::pair<EventWaiter*, int>> waiters;   // in arrival order
};

struct Thread {
    std::atomic<int> refs{1};
    uint32_t id = 0;
    std::atomic<int> priority{0};
    void (*entry)(void*) = nullptr;
    void* arg = nullptr;
    Event* go = nullptr;      // set when a suspended thread may run
    Event* ended = nullptr;   // set when the thread has ended
    // Under the state lock:
    bool stopping = false;
    EventWaiter* waiting = nullptr;
    // What the thread waits on. It outlives each wait, so that a releaser
    // can wake the thread after letting go of the state lock: a thread woken
    // while the lock is held runs only to wait for the lock, and on one
    // processor every tick's wake-ups would cost twice the switches.
    std::condition_variable wake;
};

namespace {

// Every event, every wait and every stop request goes through this one lock;
// the program has a handful of threads and events, so one lock is plenty and
// keeps the multi-event wait simple. Never destroyed: threads may still wait
// while the process runs its exit handlers.
struct State {
    std::mutex lock;
    std::atomic<uint32_t> nextid{1};
};
State& state()
{
    static State* s = new State;
    return *s;
}

Event* newevent(bool manual, bool signalled)
{
    Event* e = new Event;
    e->manual = manual;
    e->signalled = signalled;
    return e;
}

void dropevent_locked(Event* e)
{
    if (--e->refs == 0)
        delete e;
}

// Threads released under the state lock, to be woken once it is let go;
// each is held (its count raised) until then. Past the few kept here, a
// thread is woken at once, under the lock.
class Wakes {
public:
    void add(Thread* t)
    {
        if (count < MAX) {
            t->refs.fetch_add(1, std::memory_order_relaxed);
            held[count++] = t;
        } else {
            t->wake.notify_one();
        }
    }
    // With the state lock let go.
    void wake();

private:
    static constexpr int MAX = 4;
    Thread* held[MAX];
    int count = 0;
};

// Hands the signal to waiters; returns 1 when one took it (an auto-reset
// event is then consumed).
int release_locked(Event* e, bool all, Wakes& wakes)
{
    int taken = 0;
    for (auto& [w, index] : e->waiters) {
        if (w->woken >= 0)
            continue;
        w->woken = index;
        wakes.add(w->thread);
        taken = 1;
        if (!all)
            break;
    }
    return taken;
}

void releasethread(Thread* t)
{
    if (t->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    closeevent(t->go);
    closeevent(t->ended);
    delete t;
}

void Wakes::wake()
{
    for (int i = 0; i < count; i++) {
        held[i]->wake.notify_one();
        releasethread(held[i]);
    }
    count = 0;
}

Thread* newthread(int priority)
{
    Thread* t = new Thread;
    t->id = state().nextid.fetch_add(1);
    if (t->id == 0)   // 0 means "no thread" to callers
        t->id = state().nextid.fetch_add(1);
    t->priority = priority;
    t->go = newevent(true, false);
    t->ended = newevent(true, false);
    return t;
}

// The calling thread's record. Threads started here own theirs through the
// start routine; any other thread gets one on first use, dropped when it ends.
thread_local Thread* self;
struct Adopted {
    Thread* t = nullptr;
    ~Adopted()
    {
        if (t) {
            setevent(t->ended);
            releasethread(t);
        }
    }
};
thread_local Adopted adopted;

void* startroutine(void* p)
{
    Thread* t = static_cast<Thread*>(p);
    self = t;
    // Runs on return and on endthread's unwinding alike.
    struct Finish {
        Thread* t;
        ~Finish()
        {
            setevent(t->ended);
            releasethread(t);
        }
    } finish{t};
    Event* go = t->go;
    waitany(1, &go, FOREVER);
    t->entry(t->arg);
    return nullptr;
}

}

Thread* startthread(void (*entry)(void*), void* arg, size_t stacksize, int priority, bool suspended)
{
    Thread* t = newthread(priority);
    t->entry = entry;
    t->arg = arg;
    if (!suspended)
        t->go->signalled = true;
    t->refs = 2;   // the caller's and the running thread's

    // Small stacks asked for by old code are too small for today's frames.
    const size_t minimum = 1u << 20;
    stacksize = std::max(stacksize, minimum);
    stacksize = (stacksize + 0xFFFF) & ~size_t(0xFFFF);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, stacksize);
    pthread_t pt;
    int rc = pthread_create(&pt, &attr, startroutine, t);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        t->refs = 1;
        releasethread(t);
        return nullptr;
    }
    return t;
}

void resumethread(Thread* thread)
{
    if (thread)
        setevent(thread->go);
}

Thread* selfthread()
{
    if (!self) {
        adopted.t = newthread(0);
        self = adopted.t;
    }
    return self;
}

Thread* currentthread()
{
    Thread* t = selfthread();
    t->refs.fetch_add(1, std::memory_order_relaxed);
    return t;
}

void closethread(Thread* thread)
{
    if (thread)
        releasethread(thread);
}

uint32_t threadid(const Thread* thread)
{
    return thread ? thread->id : 0;
}

uint32_t currentthreadid()
{
    return selfthread()->id;
}

void setthreadpriority(Thread* thread, int priority)
{
    if (thread)
        thread->priority = priority;
}

int threadpriority(const Thread* thread)
{
    return thread ? thread->priority.load() : 0;
}

void endthread()
{
    pthread_exit(nullptr);
}

void stopthread(Thread* thread)
{
    if (!thread)
        return;
    if (thread == self)
        endthread();
    std::lock_guard<std::mutex> hold(state().lock);
    thread->stopping = true;
    if (thread->waiting)
        thread->wake.notify_one();
}

int waitthread(Thread* thread, uint32_t milliseconds)
{
    if (!thread)
        return 0;
    Event* ended = thread->ended;
    return waitany(1, &ended, milliseconds) == 0;
}

void exitprocess(int code)
{
    _exit(code);
}

Event* createevent(bool manualreset, bool signalled)
{
    return newevent(manualreset, signalled);
}

void closeevent(Event* event)
{
    if (!event)
        return;
    std::lock_guard<std::mutex> hold(state().lock);
    dropevent_locked(event);
}

void setevent(Event* event)
{
    if (!event)
        return;
    Wakes wakes;
    {
        std::lock_guard<std::mutex> hold(state().lock);
        if (event->manual) {
            event->signalled = true;
            release_locked(event, true, wakes);
        } else if (!release_locked(event, false, wakes)) {
            event->signalled = true;
        }
    }
    wakes.wake();
}

void resetevent(Event* event)
{
    if (!event)
        return;
    std::lock_guard<std::mutex> hold(state().lock);
    event->signalled = false;
}

void pulseevent(Event* event)
{
    if (!event)
        return;
    Wakes wakes;
    {
        std::lock_guard<std::mutex> hold(state().lock);
        release_locked(event, event->manual, wakes);
        event->signalled = false;
    }
    wakes.wake();
}

int waitany(int count, Event* const* events, uint32_t milliseconds)
{
    Thread* me = selfthread();
    std::unique_lock<std::mutex> hold(state().lock);
    if (me->stopping) {
        hold.unlock();
        endthread();
    }
    for (int i = 0; i < count; i++) {
        Event* e = events[i];
        if (e && e->signalled) {
            if (!e->manual)
                e->signalled = false;
            return i;
        }
    }
    if (milliseconds == 0)
        return TIMEDOUT;

    EventWaiter w{me};
    for (int i = 0; i < count; i++) {
        if (events[i]) {
            events[i]->waiters.emplace_back(&w, i);
            events[i]->refs++;
        }
    }
    me->waiting = &w;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(waitnanoseconds(milliseconds));
    while (w.woken < 0 && !me->stopping) {
        if (milliseconds == FOREVER)
            me->wake.wait(hold);
        else if (me->wake.wait_until(hold, deadline) == std::cv_status::timeout && w.woken < 0)
            break;
    }
    me->waiting = nullptr;
    for (int i = 0; i < count; i++) {
        Event* e = events[i];
        if (!e)
            continue;
        auto& list = e->waiters;
        list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.first == &w; }), list.end());
        dropevent_locked(e);
    }
    if (w.woken < 0 && me->stopping) {
        hold.unlock();
        endthread();
    }
    return w.woken >= 0 ? w.woken : TIMEDOUT;
}

int eventwaiters(Event* event)
{
    if (!event)
        return 0;
    std::lock_guard<std::mutex> hold(state().lock);
    int n = 0;
    for (auto& [w, index] : event->waiters)
        n += w->woken < 0;
    return n;
}

void sleep(uint32_t milliseconds)
{
    if (milliseconds == 0)
        yield();
    else
        waitany(0, nullptr, milliseconds);
}

void yield()
{
    bool stop;
    {
        std::lock_guard<std::mutex> hold(state().lock);
        stop = selfthread()->stopping;
    }
    if (stop)
        endthread();
    sched_yield();
}

}
