// Threads, events and recursive mutexes.
//
// Every blocking call here (waitany, sleep, yield) goes through one wait
// primitive, so a thread waiting for several events wakes on whichever comes
// first, and a thread asked to stop (stopthread) ends at its next blocking call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

#include <pthread.h>

namespace os {

constexpr uint32_t FOREVER = 0xFFFFFFFFu;
constexpr int TIMEDOUT = -1;

// ---- threads ---------------------------------------------------------------

struct Thread;

// Starts entry(arg) on a new thread with the given stack size (0 = default) and
// priority (recorded, never applied). A suspended thread waits for resumethread
// before it calls entry. Returns a reference the caller releases with
// closethread, or null when the system refuses the thread.
Thread* startthread(void (*entry)(void*), void* arg, size_t stacksize, int priority, bool suspended);
void resumethread(Thread* thread);
// A new reference to the calling thread's record (threads not started here get
// one on first use).
Thread* currentthread();
// The calling thread's record without taking a reference; valid while the
// thread runs.
Thread* selfthread();
void closethread(Thread* thread);

uint32_t threadid(const Thread* thread);
uint32_t currentthreadid();
void setthreadpriority(Thread* thread, int priority);
int threadpriority(const Thread* thread);

// Ends the calling thread: its stack unwinds as if the thread function returned.
[[noreturn]] void endthread();
// Asks the thread to end; it does so at its next blocking call here. Called on
// the calling thread itself, it ends at once.
void stopthread(Thread* thread);
// 1 once the thread has ended; waits at most `milliseconds` for it.
int waitthread(Thread* thread, uint32_t milliseconds);

// Ends the process at once with the code: no exit handlers, no destructors.
[[noreturn]] void exitprocess(int code);

// ---- events ----------------------------------------------------------------

struct Event;

Event* createevent(bool manualreset, bool signalled);
// Waiters that still wait on a closed event keep it alive until they return.
void closeevent(Event* event);
void setevent(Event* event);
void resetevent(Event* event);
// Releases the threads waiting at this moment (one for an auto-reset event)
// and leaves the event unsignalled.
void pulseevent(Event* event);
// Waits until one of the events is signalled: its index, or TIMEDOUT. An
// auto-reset event that ends the wait is consumed. Lower indices win when
// several are signalled.
int waitany(int count, Event* const* events, uint32_t milliseconds);

// How many threads wait on the event right now (for tests that must know a
// waiter has arrived before they signal).
int eventwaiters(Event* event);

// Sleeps; a stop request ends it early (and the thread). 0 yields.
void sleep(uint32_t milliseconds);
void yield();

// ---- recursive mutex -------------------------------------------------------

// Destroyed when it ends, so that a pooled mutex's storage used again is a
// new mutex to the thread checker too, not the old one in another role.
class RecursiveMutex {
public:
    RecursiveMutex()
    {
        pthread_mutexattr_t a;
        pthread_mutexattr_init(&a);
        pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&m, &a);
        pthread_mutexattr_destroy(&a);
    }
    ~RecursiveMutex() { pthread_mutex_destroy(&m); }
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;
    void lock() { pthread_mutex_lock(&m); }
    void unlock() { pthread_mutex_unlock(&m); }
    bool trylock() { return pthread_mutex_trylock(&m) == 0; }

private:
    pthread_mutex_t m;
};

}
