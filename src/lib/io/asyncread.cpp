#include "lib/io/asyncread.h"

#include <cstring>
#include <new>

#include "lib/core/memory.h"
#include "lib/core/queue.h"
#include "lib/core/systask.h"
#include "os/thread.h"
#include "lib/core/fatal.h"
#include "lib/io/loadfile.h"
#include "lib/core/threads.h"

namespace {

const char* const SITE = "win\\async";

constexpr int READER_PRIORITY = 1;
constexpr int COMPLETION_INTERVAL = 4;   // ticks between runs of the completion task
constexpr int COMPLETION_DELAY = 3;
// The reader tells the stream player how long a read may take: this much for
// the seek and the opening, plus a millisecond per 270 bytes.
constexpr uint32_t TOPUP_BASE_MS = 1000;
constexpr int32_t TOPUP_BYTES_PER_MS = 270;

// The reader, at the start of its "asyncreader" block; the request records
// follow it.
struct AsyncReader {
    std::atomic<Event> wake;               // published by the thread once it runs
    std::atomic<int> stop;
    FileHandle current;                    // the current file (reader thread only)
    int32_t currentstart, currentsize;
    void* callermark;                      // result block of loads into a caller's buffer
    std::atomic<AsyncRequest*> beingread;  // changed under requestlock
    Queue freeq, done, completions, pending;
    ThreadHandle thread;
    AsyncRequest* records;
    int recordcount;
};

std::atomic<AsyncReader*> reader{nullptr};
std::atomic<int32_t> nextid{1};

// Held while a request moves between the pending queue, the reader and the
// finished queues, so that a cancel always finds it in one of those places.
Mutex* requestlock()
{
    static Mutex* lock = allocmutex();
    return lock;
}

struct Hold {
    Hold() { lockmutex(requestlock()); }
    ~Hold() { unlockmutex(requestlock()); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

int hasid(void* element, void* argument)
{
    return static_cast<AsyncRequest*>(element)->id == *static_cast<int32_t*>(argument);
}

AsyncRequest* fetchid(Queue* queue, int32_t id)
{
    return static_cast<AsyncRequest*>(qfetch(queue, hasid, &id));
}

void freename(AsyncRequest* q)
{
    if (q->filename)
        freememadr(q->filename);
    q->filename = nullptr;
}

// Gives back whatever the request holds (never a caller's buffer) and puts its
// record on the free queue.
void releaserecord(AsyncReader* r, AsyncRequest* q)
{
    freename(q);
    if (q->resultblock && q->resultblock != r->callermark)
        freememadr(q->resultblock);
    q->resultblock = nullptr;
    q->destination = nullptr;
    q->kind = ASYNC_FAILED;
    qbottom(&r->freeq, q);
}

// Opens for reading without a report: a file that is missing is a failed
// request, never a fatal error on the reader thread.
int openquiet(const char* name, FileHandle* handle, int32_t* start, int32_t* size)
{
    *handle = 0;
    *start = 0;
    *size = 0;
    if (!name || !openfile(name, FILEOPEN_READ | FILEOPEN_SHAREREAD | FILEOPEN_SEQUENTIAL, 0, handle))
        return 0;
    if (!getfileinfo(*handle, nullptr, nullptr, size)) {
        closefile(*handle);
        *handle = 0;
        return 0;
    }
    return 1;
}

// Reads `size` bytes at `position` under the drive's lock: 1 when all came.
int readat(FileHandle handle, int32_t position, void* dest, int32_t size)
{
    topupandwait(static_cast<uint32_t>(size / TOPUP_BYTES_PER_MS) + TOPUP_BASE_MS);
    lockfile(handle);
    int32_t got = seekfile(handle, position) ? readfile(handle, dest, size) : 0;
    unlockfile(handle);
    return got > 0 && got == size;
}

void closecurrent(AsyncReader* r)
{
    if (r->current)
        closefile(r->current);
    r->current = 0;
    r->currentstart = r->currentsize = 0;
}

void loadwhole(AsyncReader* r, AsyncRequest* q)
{
    FileHandle handle;
    int32_t start, size;
    const int opened = openquiet(q->filename, &handle, &start, &size);
    q->offset = start;
    q->size = size;
    bool ok = opened && size > 0;
    bool reserved = false;
    if (ok && !q->destination) {
        // Named after the file, so the memory display shows what it holds.
        void* block = reservememadr(q->filename, size, q->memflags);
        ok = block != nullptr;
        if (ok) {
            q->destination = q->resultblock = block;
            reserved = true;
        }
    } else if (ok) {
        ok = size <= q->capacity;
        q->resultblock = r->callermark;
    }
    freename(q);
    if (ok)
        ok = readat(handle, start, q->destination, size);
    if (opened)
        closefile(handle);
    if (!ok)
        q->kind = ASYNC_FAILED;
    if (q->kind == ASYNC_FAILED && reserved) {
        freememadr(q->resultblock);
        q->destination = q->resultblock = nullptr;
    }
}

void setcurrent(AsyncReader* r, AsyncRequest* q)
{
    closecurrent(r);
    if (q->filename) {
        topupandwait(TOPUP_BASE_MS);
        openquiet(q->filename, &r->current, &r->currentstart, &r->currentsize);
    }
    freename(q);
}

void loadsegment(AsyncReader* r, AsyncRequest* q)
{
    // The piece must lie wholly in the current file: a short read would leave
    // part of the caller's buffer unfilled and still count as done.
    const bool inside = r->current && q->size > 0 && q->offset >= 0 && q->offset <= r->currentsize - q->size;
    if (!inside || !readat(r->current, r->currentstart + q->offset, q->destination, q->size))
        q->kind = ASYNC_FAILED;
}

// Stops the request with the number (any request for 0) if it is the one
// being read, and waits until the reader has let go of it.
void stopbeingread(AsyncReader* r, int32_t id)
{
    AsyncRequest* b;
    {
        Hold hold;
        b = r->beingread.load();
        if (!b || (id && b->id != id))
            return;
        b->kind = ASYNC_FAILED;
    }
    setevent(r->wake.load());
    while (r->beingread.load() == b)
        sleepthread(0);
}

int completiontask(int, int)
{
    AsyncReader* r = reader.load();
    // Completion functions run on the main thread only, whoever runs the tasks.
    if (!r || !iscurrentthread(THREAD_MAIN))
        return 0;
    for (;;) {
        AsyncRequest* q;
        int32_t id;
        AsyncCompletion completion;
        bool handover;
        {
            Hold hold;
            q = static_cast<AsyncRequest*>(qpop(&r->completions));
            if (!q)
                break;
            id = q->id;
            completion = q->completion;
            handover = q->resultblock && q->resultblock != r->callermark;
            // On the done queue during the call, so the function can ask how
            // the request went.
            qbottom(&r->done, q);
        }
        completion(id);
        if (!handover) {
            Hold hold;
            if (AsyncRequest* left = fetchid(&r->done, id))
                qbottom(&r->freeq, left);
        }
    }
    return 0;
}

AsyncReader* running(const char* caller)
{
    AsyncReader* r = reader.load();
    if (!r)
        libfatal(SITE, __LINE__, "%s - MUST CALL initasync FIRST\n", caller);
    return r;
}

AsyncRequest* takerecord(AsyncReader* r, int32_t kind, AsyncCompletion completion)
{
    auto* q = static_cast<AsyncRequest*>(qpop(&r->freeq));
    if (!q)
        return nullptr;
    q->destination = nullptr;
    q->offset = q->size = q->capacity = 0;
    q->memflags = static_cast<uint32_t>(defaultmemclass);
    q->resultblock = nullptr;
    q->filename = nullptr;
    q->kind = kind;
    q->completion = completion;
    return q;
}

int copyname(AsyncReader* r, AsyncRequest* q, const char* name)
{
    const size_t length = std::strlen(name) + 1;
    q->filename = static_cast<char*>(reservememadr("asyncfile", static_cast<int32_t>(length), defaultmemclass));
    if (!q->filename) {
        qbottom(&r->freeq, q);
        return 0;
    }
    std::memcpy(q->filename, name, length);
    return 1;
}

int32_t post(AsyncReader* r, AsyncRequest* q)
{
    q->id = nextid.fetch_add(1);
    const int32_t id = q->id;
    qbottom(&r->pending, q);
    setevent(r->wake.load());
    return id;
}

int32_t queueload(const char* name, void* dest, int32_t capacity, uint32_t memflags, AsyncCompletion completion)
{
    AsyncReader* r = running("asyncloadfile");
    if (!r || !name)
        return 0;
    AsyncRequest* q = takerecord(r, ASYNC_LOADFILE, completion);
    if (!q)
        return 0;
    q->destination = dest;
    q->capacity = capacity;
    q->memflags = memflags;
    if (!copyname(r, q, name))
        return 0;
    return post(r, q);
}

int32_t queuesegment(int32_t offset, void* dest, int32_t size, AsyncCompletion completion)
{
    AsyncReader* r = running("asyncloadsegment");
    if (!r)
        return 0;
    AsyncRequest* q = takerecord(r, ASYNC_SEGMENT, completion);
    if (!q)
        return 0;
    q->offset = offset;
    q->destination = dest;
    q->size = size;
    return post(r, q);
}

}  // namespace

void asyncthreadfunc()
{
    AsyncReader* r = reader.load();
    r->beingread = nullptr;
    r->wake = createevent();
    for (;;) {
        // delasync closes the event once this thread has ended: a queueing
        // thread may still be signalling it.
        if (r->stop.load()) {
            closecurrent(r);
            r->beingread = nullptr;
            return;
        }
        AsyncRequest* q;
        int32_t kind = ASYNC_FAILED;
        {
            // The kind is taken with the request: a cancel from now on only
            // marks the read failed.
            Hold hold;
            q = static_cast<AsyncRequest*>(qpop(&r->pending));
            r->beingread = q;
            if (q)
                kind = q->kind.load();
        }
        if (!q) {
            waitevent(r->wake.load());
            continue;
        }
        switch (kind) {
        case ASYNC_LOADFILE:
            loadwhole(r, q);
            break;
        case ASYNC_SETFILE:
            setcurrent(r, q);
            break;
        case ASYNC_SEGMENT:
            loadsegment(r, q);
            break;
        case ASYNC_CLOSE:
            closecurrent(r);
            break;
        default:
            libfatal(SITE, __LINE__, "asyncthreadfunc - INVALID REQUEST IN QUEUE.\n");
            break;
        }
        Hold hold;
        if (kind == ASYNC_LOADFILE || kind == ASYNC_SEGMENT)
            qbottom(q->completion ? &r->completions : &r->done, q);
        else
            qbottom(&r->freeq, q);
        r->beingread = nullptr;
    }
}

void initasync(int n)
{
    if (issurfacelocked())
        libfatal(SITE, __LINE__, "initasync - DO NOT CALL WITH SURFACE LOCKED\n");
    if (reader.load())
        delasync();
    if (n < 1)
        n = 1;
    const int count = 2 * n;
    const size_t bytes = sizeof(AsyncReader) + static_cast<size_t>(count) * sizeof(AsyncRequest);
    liberrorfile = SITE;
    liberrorline = __LINE__;
    void* block = reservememadr("asyncreader", static_cast<int32_t>(bytes), static_cast<uint32_t>(defaultmemclass));
    if (!block)
        return;
    clearmem(block, static_cast<uint32_t>(bytes));
    auto* r = new (block) AsyncReader();
    r->records = reinterpret_cast<AsyncRequest*>(static_cast<char*>(block) + sizeof(AsyncReader));
    r->recordcount = count;
    r->callermark = r;
    qinit(&r->freeq, nullptr, nullptr);
    qinit(&r->done, nullptr, nullptr);
    qinit(&r->completions, nullptr, nullptr);
    qinit(&r->pending, nullptr, nullptr);
    for (int i = 0; i < count; i++)
        qbottom(&r->freeq, new (&r->records[i]) AsyncRequest());
    requestlock();
    addsystemtask(completiontask, COMPLETION_INTERVAL, COMPLETION_DELAY);
    reader = r;
    if (!createthread(asyncthreadfunc, 0, READER_PRIORITY, &r->thread)) {
        libfatal(SITE, __LINE__, "initasync - FAILED TO START ASYNC I/O THREAD.\n");
        reader = nullptr;
        removesystemtask(completiontask);
        freememadr(block);
        return;
    }
    while (!r->wake.load())
        sleepthread(0);
}

void delasync()
{
    if (issurfacelocked())
        libfatal(SITE, __LINE__, "delasync - DO NOT CALL WITH SURFACE LOCKED\n");
    AsyncReader* r = reader.load();
    if (!r)
        return;
    r->stop = 1;
    stopbeingread(r, 0);
    setevent(r->wake.load());
    os::waitthread(static_cast<os::Thread*>(r->thread.handle), os::FOREVER);
    removethread(&r->thread);
    reader = nullptr;
    removesystemtask(completiontask);
    for (Queue* queue : {&r->pending, &r->done, &r->completions})
        while (auto* q = static_cast<AsyncRequest*>(qpop(queue)))
            releaserecord(r, q);
    qfree(&r->freeq);
    qfree(&r->done);
    qfree(&r->completions);
    qfree(&r->pending);
    closecurrent(r);
    closeevent(r->wake.load());
    r->~AsyncReader();
    freememadr(r);
}

int32_t asyncloadfile(const char* name, uint32_t memflags, AsyncCompletion completion)
{
    return queueload(name, nullptr, 0, memflags, completion);
}

int32_t asyncloadfileplain(const char* name, uint32_t memflags)
{
    return queueload(name, nullptr, 0, memflags, nullptr);
}

int32_t asyncloadfileadr(const char* name, void* dest, int32_t capacity, AsyncCompletion completion)
{
    // A load into a caller's buffer needs the buffer: without one the reader
    // would reserve a block nobody asked for.
    if (!dest) {
        running("asyncloadfile");
        return 0;
    }
    return queueload(name, dest, capacity, static_cast<uint32_t>(defaultmemclass), completion);
}

int32_t asyncloadfileadrplain(const char* name, void* dest, int32_t capacity)
{
    return asyncloadfileadr(name, dest, capacity, nullptr);
}

int32_t setasyncfile(const char* name)
{
    AsyncReader* r = running("setasyncfile");
    if (!r)
        return 0;
    AsyncRequest* q = takerecord(r, ASYNC_SETFILE, nullptr);
    if (!q)
        return 0;
    if (name && !copyname(r, q, name))
        return 0;
    return post(r, q);
}

int32_t asyncloadsegment(int32_t offset, void* dest, int32_t size, AsyncCompletion completion)
{
    return queuesegment(offset, dest, size, completion);
}

int32_t asyncloadsegmentplain(int32_t offset, void* dest, int32_t size)
{
    return queuesegment(offset, dest, size, nullptr);
}

int32_t asyncloadcurrent(void* dest, int32_t size, AsyncCompletion completion)
{
    return queuesegment(0, dest, size, completion);
}

int32_t asyncloadcurrentplain(void* dest, int32_t size)
{
    return queuesegment(0, dest, size, nullptr);
}

int32_t asyncloadchunk(const char*, int32_t, void*, int32_t, AsyncCompletion)
{
    libfatal(SITE, __LINE__, "asyncloadchunk - NOT YET IMPLEMENTED.\n");
    return 0;
}

int32_t asyncloadchunkplain(const char* name, int32_t offset, void* dest, int32_t size)
{
    return asyncloadchunk(name, offset, dest, size, nullptr);
}

void cancelasyncload(int32_t request)
{
    AsyncReader* r = running("cancelasyncload");
    if (!r || request <= 0)
        return;
    {
        Hold hold;
        if (AsyncRequest* q = fetchid(&r->pending, request)) {
            releaserecord(r, q);
            return;
        }
    }
    // Only the named request is stopped: another one being read goes on.
    stopbeingread(r, request);
    Hold hold;
    AsyncRequest* q = fetchid(&r->done, request);
    if (!q)
        q = fetchid(&r->completions, request);
    if (q)
        releaserecord(r, q);
}

void* getasyncreadblock(int32_t request)
{
    AsyncReader* r = running("getasyncreadblock");
    if (!r || request <= 0)
        return nullptr;
    Hold hold;
    AsyncRequest* q = fetchid(&r->done, request);
    if (!q)
        return nullptr;
    void* block = q->resultblock;
    if (q->kind.load() == ASYNC_FAILED || block == r->callermark)
        block = nullptr;
    else
        q->resultblock = nullptr;   // handed over: the caller frees it
    releaserecord(r, q);
    return block;
}

int getasyncreadstatus(int32_t request)
{
    AsyncReader* r = running("getasyncreadstatus");
    if (!r || request <= 0)
        return 0;
    Hold hold;
    AsyncRequest* q = fetchid(&r->done, request);
    if (!q)
        return 0;
    const int status = q->kind.load() == ASYNC_FAILED ? -1 : 1;
    releaserecord(r, q);
    return status;
}

int asyncfreerecords()
{
    AsyncReader* r = reader.load();
    return r ? static_cast<int>(qlength(&r->freeq)) : 0;
}
