/*
 * Puts the program's threads, events and locks on top of the os layer. Functions that look up a
 * thread call initthreads first, which records the main thread once and makes liblock; resolve
 * then turns a ThreadHandle, THREAD_MAIN or THREAD_SELF into an os thread. Mutexes are records cut
 * from page batches: allocmutex takes one from a free chain and builds a lock in it, and freemutex
 * destroys the lock and chains the record again. The global critical section is separate from that
 * pool and raises its owner's priority while held. Waits on events all go through waitevents.
 */
#include "lib/core/threads.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "lib/core/memory.h"
#include "os/thread.h"
#include "lib/core/fatal.h"
#include "lib/core/timer.h"

Mutex* liblock;

// A record of the mutex pool. A free record carries the next free record and
// the tag 'FREE' in its first two words; a record in use holds its lock.
struct Mutex {
    Mutex* next;
    uint32_t tag;
    uint32_t reserved;
    // Raw storage: the lock is constructed by allocmutex and destroyed by freemutex, so a free
    // record contains no live lock.
    alignas(os::RecursiveMutex) unsigned char lock[sizeof(os::RecursiveMutex)];
};

namespace {

const char* const SITE = "win\\threads";
constexpr uint32_t TAG_FREE = 0x46524545;   // 'FREE'
constexpr uint32_t FIRSTBATCH = 32;
static_assert(WAIT_FOREVER == os::FOREVER, "waits pass their time-out straight through");

std::once_flag initonce;
os::Thread* mainthread;   // a reference of our own, kept for the whole run
uint32_t mainid;

// ---- priority levels ----

struct LevelMap {
    int level;
    int system;
};
// Read in both directions, by systempriority and prioritylevel; a value that is not listed becomes
// 0 either way.
constexpr LevelMap levels[] = {
    {3, 15}, {2, 2}, {1, 1}, {0, 0}, {-1, -1}, {-2, -2}, {-3, -15},
};

int systempriority(int level)
{
    for (const LevelMap& m : levels)
        if (m.level == level)
            return m.system;
    return 0;
}

int prioritylevel(int system)
{
    for (const LevelMap& m : levels)
        if (m.system == system)
            return m.level;
    return 0;
}

// THREAD_MAIN and THREAD_SELF are not real addresses, so they are sorted out before the handle is
// read. initthreads must have run, or mainthread is still null.
os::Thread* resolve(const ThreadHandle* thread)
{
    if (thread == THREAD_MAIN)
        return mainthread;
    if (thread == THREAD_SELF)
        return os::selfthread();
    return static_cast<os::Thread*>(thread->handle);
}

void threadstart(void* function)
{
    reinterpret_cast<void (*)()>(function)();
}

os::Event* osevent(Event event)
{
    return reinterpret_cast<os::Event*>(event);
}

Event handleof(os::Event* event)
{
    return reinterpret_cast<Event>(event);
}

uint64_t tickstomilliseconds(uint32_t ticks)
{
    // The product is made in 64 bits, as large tick counts times 1000 do not fit in 32. At 100 Hz,
    // 50 ticks give 500 ms; fractions are dropped.
    uint64_t ms = static_cast<uint64_t>(ticks) * 1000 / timerfrequency();
    // Capped just below FOREVER, so a very long but finite wait is not taken for an endless one.
    return ms < os::FOREVER ? ms : os::FOREVER - 1;
}

// ---- the global critical section ----

os::RecursiveMutex& globalsection()
{
    // Made on first use and never deleted, so it can be locked during static construction and
    // still exists while the program exits.
    static os::RecursiveMutex* section = new os::RecursiveMutex;
    return *section;
}
// Atomic because endcriticalsection reads it before it is known that the caller holds the lock.
std::atomic<uint32_t> sectionowner{0};
int sectiondepth;   // touched only by the owner
int sectionlevel;   // the owner's level before it entered

// ---- the mutex pool ----

// Modules mostly take their mutexes while they start, but threads start and
// stop modules too, so the free chain has a lock of its own.
os::RecursiveMutex& poollock()
{
    static os::RecursiveMutex* lock = new os::RecursiveMutex;
    return *lock;
}
Mutex* freechain;
uint32_t batchrecords = FIRSTBATCH;

os::RecursiveMutex* lockof(Mutex* mutex)
{
    // The record is declared as bytes, so launder is needed to reach the lock object later
    // constructed in them.
    return std::launder(reinterpret_cast<os::RecursiveMutex*>(mutex->lock));
}

bool growpool()
{
    size_t size = batchrecords * sizeof(Mutex);
    auto* batch = static_cast<Mutex*>(allocpages(&size));
    if (!batch)
        return false;
    // The size is read back after the call, so the batch uses all the room allocpages reports, and
    // the next batch asks for as many records again.
    batchrecords = static_cast<uint32_t>(size / sizeof(Mutex));
    for (uint32_t i = 0; i < batchrecords; i++) {
        batch[i].next = freechain;
        batch[i].tag = TAG_FREE;
        freechain = &batch[i];
    }
    return true;
}

// Each thread sees just the code it set itself.
thread_local uint32_t lasterror;

}

int initthreads()
{
    // Nothing called in here may call initthreads: entering call_once again on the same flag from
    // inside would deadlock.
    std::call_once(initonce, [] {
        mainthread = os::currentthread();
        mainid = os::threadid(mainthread);
        liblock = allocmutex();
    });
    return 1;
}

int createthread(void (*function)(), uint32_t stacksize, int level, ThreadHandle* thread)
{
    if (issurfacelocked())
        libfatal(SITE, __LINE__, "createthread - UNLOCK DDRAW SURFACE BEFORE CALLING.\n");
    initthreads();
    if (!function || !thread)
        return 0;
    // The thread is held back until resumethread below, so its record, with the id that
    // iscurrentthread compares, is complete before the function starts.
    os::Thread* handle = os::startthread(threadstart, reinterpret_cast<void*>(function), stacksize,
                                         systempriority(level), true);
    if (!handle)
        return 0;
    thread->handle = handle;
    thread->stacksize = stacksize;
    thread->priority = level;
    thread->reserved = 0;
    thread->threadid = os::threadid(handle);
    setthreadpriority(thread, level);
    os::resumethread(handle);
    os::sleep(0);
    return 1;
}

int createstackthread(void (*)(), void*)
{
    libfatal(SITE, __LINE__, "createstackthread - NOT SUPPORTED ON THIS PLATFORM, USE CREATETHREAD.\n");
    return 0;
}

void removethread(ThreadHandle* thread)
{
    if (thread == THREAD_MAIN) {
        libfatal(SITE, __LINE__, "removethread - CANNOT REMOVE THE MAIN THREAD.\n");
        return;   // only when another report is already on its way
    }
    initthreads();
    // Must leave here, as THREAD_SELF is a marker and the handle read below would go through a bad
    // address.
    if (thread == THREAD_SELF)
        exitthread();
    os::Thread* handle = static_cast<os::Thread*>(thread->handle);
    if (!handle)
        return;
    // Cleared before the thread is stopped, so a later call with the same record returns early.
    thread->handle = nullptr;
    // A thread removing itself through its own record closes the handle first, because nothing
    // after exitthread would run.
    if (handle == os::selfthread()) {
        os::closethread(handle);
        exitthread();
    }
    os::stopthread(handle);
    os::closethread(handle);
}

void exitthread()
{
    os::endthread();
}

int iscurrentthread(const ThreadHandle* thread)
{
    initthreads();
    if (thread == THREAD_SELF)
        return 1;
    // Ids are compared, not handles, so the result does not depend on which handle was opened for
    // the thread.
    const uint32_t me = os::currentthreadid();
    if (thread == THREAD_MAIN)
        return me == mainid;
    return thread->threadid == me;
}

int getthreadpriority(const ThreadHandle* thread)
{
    initthreads();
    return prioritylevel(os::threadpriority(resolve(thread)));
}

void setthreadpriority(ThreadHandle* thread, int level)
{
    initthreads();
    // The record's priority field is not updated: it keeps the level given at creation, and
    // getthreadpriority asks the system.
    os::setthreadpriority(resolve(thread), systempriority(level));
}

void sleepthread(uint32_t milliseconds)
{
    os::sleep(milliseconds);
}

void sleepticks(uint32_t ticks)
{
    os::sleep(static_cast<uint32_t>(tickstomilliseconds(ticks)));
}

void startcriticalsection()
{
    initthreads();
    globalsection().lock();
    // The depth is touched after the lock is taken. Only the outermost entry saves the level; a
    // nested one would save the raised level 3 and the thread would never come back down.
    if (sectiondepth++ == 0) {
        sectionlevel = getthreadpriority(THREAD_SELF);
        sectionowner = os::currentthreadid();
        setthreadpriority(THREAD_SELF, 3);
    }
}

void endcriticalsection()
{
    // Needs no lock: a thread's own id can be stored here by that thread alone, so the comparison
    // cannot change under it.
    if (sectionowner.load() != os::currentthreadid()) {
        libfatal(SITE, __LINE__, "endcriticalsection - CALLED WITHOUT A STARTCRITICALSECTION CALL.\n");
        return;
    }
    // After two starts the first end takes the depth from 2 to 1 and leaves priority and owner
    // alone; the second restores both. This happens before the unlock, so the next owner's values
    // are not overwritten.
    if (--sectiondepth == 0) {
        setthreadpriority(THREAD_SELF, sectionlevel);
        sectionowner = 0;
    }
    globalsection().unlock();
}

Event createevent()
{
    return handleof(os::createevent(false, false));
}

Event createmanualevent()
{
    return handleof(os::createevent(true, false));
}

void setevent(Event event)
{
    os::setevent(osevent(event));
}

void resetevent(Event event)
{
    os::resetevent(osevent(event));
}

void pulseevent(Event event)
{
    os::pulseevent(osevent(event));
}

void signalcloseevent(Event event)
{
    // Signalled before it is closed, since the handle cannot be used afterwards; the caller must
    // drop it too.
    os::setevent(osevent(event));
    os::closeevent(osevent(event));
}

void closeevent(Event event)
{
    os::closeevent(osevent(event));
}

Event waitevents(int count, const Event* events, uint32_t milliseconds)
{
    if (count <= 0 || !events)
        return nullptr;
    // Up to 16 events are converted in this array, so the usual short waits need no allocation.
    os::Event* few[16];
    std::vector<os::Event*> many;
    os::Event** list = few;
    if (count > 16) {
        many.resize(static_cast<size_t>(count));
        list = many.data();
    }
    for (int i = 0; i < count; i++)
        list[i] = osevent(events[i]);
    const int index = os::waitany(count, list, milliseconds);
    // A negative index, as when the time runs out, becomes null; otherwise the caller gets back
    // its own handle from the list.
    return index >= 0 ? events[index] : nullptr;
}

Event waitevent(Event event)
{
    return waitevents(1, &event, WAIT_FOREVER);
}

Event waitanyevent(int count, const Event* events)
{
    return waitevents(count, events, WAIT_FOREVER);
}

int testevent(Event event)
{
    // This is a real wait with a time-out of zero, so success has the same effect on the event as
    // any other wait.
    return waitevents(1, &event, 0) != nullptr;
}

int waiteventticks(Event event, uint32_t ticks)
{
    return waitevents(1, &event, static_cast<uint32_t>(tickstomilliseconds(ticks))) != nullptr;
}

Mutex* allocmutex()
{
    std::lock_guard<os::RecursiveMutex> hold(poollock());
    if (!freechain && !growpool())
        return nullptr;
    Mutex* mutex = freechain;
    freechain = mutex->next;
    // Also wipes the free tag, which is how freemutex tells a record in use from a free one.
    std::memset(mutex, 0, sizeof(Mutex));
    new (mutex->lock) os::RecursiveMutex;
    return mutex;
}

void lockmutex(Mutex* mutex)
{
    lockof(mutex)->lock();
}

void unlockmutex(Mutex* mutex)
{
    lockof(mutex)->unlock();
}

void freemutex(Mutex* mutex)
{
    if (!mutex)
        return;
    std::lock_guard<os::RecursiveMutex> hold(poollock());
    // A record freed twice would be chained twice and later handed to two owners, so the tag is
    // checked under the pool lock before anything is changed.
    if (mutex->tag == TAG_FREE) {
        libfatal(SITE, __LINE__, "freemutex - FREEING AN UNALLOCATED MUTEX (%08" PRIxPTR ").\n",
                 reinterpret_cast<uintptr_t>(mutex));
        return;
    }
    // The lock must be unheld and without waiters here, since destroying a mutex in use is
    // undefined.
    lockof(mutex)->~RecursiveMutex();
    mutex->tag = TAG_FREE;
    mutex->next = freechain;
    freechain = mutex;
}

int geterrortext(char* buffer)
{
    if (buffer)
        std::snprintf(buffer, 32, "[%5d] sorry, not implemented", 0);
    return 0;
}

void setlasterror(uint32_t code)
{
    lasterror = code;
}

uint32_t getlasterror()
{
    return lasterror;
}

namespace {
std::atomic<int> surfacelocked{0};
}

int issurfacelocked()
{
    // Relaxed order is enough for a bare flag, but it makes no other data written by the locking
    // thread visible.
    return surfacelocked.load(std::memory_order_relaxed) != 0;
}

void setsurfacelocked(int locked)
{
    // Stores a state, not a count: one call with 0 clears it however many calls set it.
    surfacelocked.store(locked != 0, std::memory_order_relaxed);
}
