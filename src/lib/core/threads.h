// Threads, critical sections, events and the mutex pool.
//
// Every function that takes a thread accepts a ThreadHandle, THREAD_MAIN (null)
// for the main thread, or THREAD_SELF for the calling thread. The main thread is
// the one that first used this module (start-up calls initthreads early).
#pragma once
#include <cstdint>

struct ThreadHandle {
    void* handle;        // the stand-in's thread record
    uint32_t stacksize;  // as asked for, 0 = default
    int32_t priority;    // level -3..3 given at creation
    uint32_t reserved;   // always 0
    uint32_t threadid;
};
#define THREAD_MAIN (static_cast<ThreadHandle*>(nullptr))
#define THREAD_SELF (reinterpret_cast<ThreadHandle*>(-1))

// An event handle; only its address matters to callers.
struct EventObject;
using Event = EventObject*;
// A record of the mutex pool.
struct Mutex;

constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFFu;

int initthreads();
int createthread(void (*function)(), uint32_t stacksize, int level, ThreadHandle* thread);
int createstackthread(void (*function)(), void* stack);
void removethread(ThreadHandle* thread);
void exitthread();
int iscurrentthread(const ThreadHandle* thread);
int getthreadpriority(const ThreadHandle* thread);
void setthreadpriority(ThreadHandle* thread, int level);
void sleepthread(uint32_t milliseconds);
void sleepticks(uint32_t ticks);
void startcriticalsection();
void endcriticalsection();

Event createevent();
Event createmanualevent();
void setevent(Event event);
void resetevent(Event event);
void pulseevent(Event event);
void signalcloseevent(Event event);
void closeevent(Event event);
Event waitevents(int count, const Event* events, uint32_t milliseconds);
Event waitevent(Event event);
Event waitanyevent(int count, const Event* events);
int testevent(Event event);
int waiteventticks(Event event, uint32_t ticks);

Mutex* allocmutex();
void lockmutex(Mutex* mutex);
void unlockmutex(Mutex* mutex);
void freemutex(Mutex* mutex);

int geterrortext(char* buffer);
void setlasterror(uint32_t code);
uint32_t getlasterror();

// 1 while the display surface is locked or a rendering driver holds the
// display lock; library calls that would block the window thread refuse then.
int issurfacelocked();
// Kept by the display code as it locks and unlocks.
void setsurfacelocked(int locked);

// The library lock: frame buffer and display surfaces (the network's
// sockets are safe from any thread and never wait on it).
extern Mutex* liblock;

// Holds a mutex for a scope; a null mutex (not made yet) is no lock.
class MutexHold {
public:
    explicit MutexHold(Mutex* mutex) : held(mutex)
    {
        if (held)
            lockmutex(held);
    }
    ~MutexHold()
    {
        if (held)
            unlockmutex(held);
    }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    Mutex* held;
};
