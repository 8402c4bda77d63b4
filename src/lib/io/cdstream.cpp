#include "lib/io/cdstream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "lib/core/timer.h"
#include "os/thread.h"
#include "lib/io/blockio.h"
#include "lib/core/fatal.h"

namespace {

const char* const SITE = "shell\\cdstream";

constexpr uint32_t PAGE = 4096;
constexpr int READER_PRIORITY = 1;

// The identifier word of a chunk in a ring doubles as a marker.
constexpr int32_t MARK_WRAP = -1;   // nothing more before the ring's end
constexpr int32_t MARK_DONE = -2;   // the consumer has finished with the chunk
constexpr int32_t MARK_END = -3;    // end of the stream: an 8-byte chunk without data

// The reader's own states beyond the request codes: waiting for room to put
// the end markers, or the empty chunks of a bad chunk, into every ring.
constexpr int32_t STATE_ENDMARKS = 9;
constexpr int32_t STATE_BADMARKS = 10;

std::atomic<CdStream*> primarystream{nullptr};
// Held while the primary stream comes and goes, so that a look from another
// thread (isstreamreaderwaiting) never meets a stream being taken down.
std::mutex primarylock;
std::atomic<int> streamblocks{STREAMBLOCKS_DEFAULT};

struct Hold {
    Mutex* m;
    explicit Hold(const CdStream* s) : m(s->lock) { lockmutex(m); }
    ~Hold() { unlockmutex(m); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// ---- ring positions ---------------------------------------------------------

uint32_t place(const CdStream* s, uint64_t position)
{
    return static_cast<uint32_t>(position % s->buffersize);
}

uint64_t nextlap(const CdStream* s, uint64_t position)
{
    return (position / s->buffersize + 1) * s->buffersize;
}

// Fewer than 8 bytes before the ring's end hold no header: the next chunk
// starts at the ring's start without a marker.
bool shorttail(const CdStream* s, uint64_t position)
{
    return s->buffersize - place(s, position) < STREAMCHUNK_HEADER;
}

int32_t wordat(const CdStream* s, uint64_t position)
{
    return static_cast<int32_t>(readle32(s->ring + place(s, position)));
}

uint32_t sizeat(const CdStream* s, uint64_t position)
{
    return readle32(s->ring + place(s, position) + 4);
}

bool ismarker(int32_t word)
{
    return word == MARK_WRAP || word == MARK_DONE || word == MARK_END;
}

// Moves a position of the consumer's side (before the parse position) past a
// wrap, written or implied.
uint64_t pastwrap(const CdStream* s, uint64_t position)
{
    while (position != s->parsepos && (shorttail(s, position) || wordat(s, position) == MARK_WRAP))
        position = nextlap(s, position);
    return position;
}

// Room for `n` contiguous bytes at `position`: up to the ring's end and short
// of the oldest chunk not yet reclaimed. Under the lock.
bool roomat(const CdStream* s, uint64_t position, uint64_t n)
{
    return place(s, position) + n <= s->buffersize && position + n <= s->freepos + s->buffersize;
}

// Where `n` bytes that must lie together go after `position`: there, or at
// the start of the next lap when they would pass the ring's end.
uint64_t fitpos(const CdStream* s, uint64_t position, uint64_t n)
{
    return place(s, position) + n > s->buffersize ? nextlap(s, position) : position;
}

// Marks the rest of the lap empty when a chunk moves on to the ring's start.
void markwrap(CdStream* s, uint64_t from, uint64_t to)
{
    if (to != from && !shorttail(s, from))
        writele32(s->ring + place(s, from), static_cast<uint32_t>(MARK_WRAP));
}

// Under the lock: gives back the space of the chunks the consumer finished.
void reclaim(CdStream* s)
{
    while (s->freepos != s->readpos && s->freepos != s->parsepos) {
        if (shorttail(s, s->freepos) || wordat(s, s->freepos) == MARK_WRAP) {
            s->freepos = nextlap(s, s->freepos);
            continue;
        }
        const uint32_t size = sizeat(s, s->freepos);
        if (wordat(s, s->freepos) != MARK_DONE || size < STREAMCHUNK_HEADER || s->freepos + size > s->readpos)
            break;
        s->freepos += size;
        s->takenbytes -= size - STREAMCHUNK_HEADER;
    }
}

void reclaimall(CdStream* p)
{
    Hold hold(p);
    for (CdStream* s = p; s; s = s->next)
        reclaim(s);
}

// Under the lock.
void discard(CdStream* s)
{
    s->parsepos = s->readpos;
    s->writepos = s->parsepos;
    s->readybytes = 0;
}

void resetring(CdStream* s)
{
    s->writepos = s->parsepos = s->readpos = s->freepos = 0;
    s->readybytes = s->takenbytes = 0;
}

bool resetting(int32_t code)
{
    return code == STREAMREQ_STARTPLAY || code == STREAMREQ_STARTOPEN;
}

bool opening(int32_t code)
{
    return code == STREAMREQ_OPEN || code == STREAMREQ_QUEUEPLAY || code == STREAMREQ_INTERRUPTOPEN ||
           code == STREAMREQ_QUEUEOPEN || resetting(code);
}

// Under the lock.
void giveblock(CdStream* p, StreamRequest* block)
{
    block->next = p->freeblocks;
    p->freeblocks = block;
}

// ---- the reader ---------------------------------------------------------------

// A consumer asleep waiting for the next tick or event is woken whenever the
// reader has made something new visible: a complete chunk, or a change of
// state (an idle reader with nothing buffered is the end of a stream). The
// wake comes before what it announces, so whoever sees the news finds the
// consumer already woken.
void announce()
{
    wakeforevent();
}

void setstate(CdStream* p, int32_t state)
{
    Hold hold(p);
    announce();
    p->state = state;
}

bool requestqueued(CdStream* p)
{
    Hold hold(p);
    return p->queuehead != nullptr;
}

// Sleeps until the consumer frees space or a command comes.
void waitforspace(CdStream* p)
{
    bool command;
    {
        Hold hold(p);
        p->full = 1;
        command = p->command != 0;
    }
    if (!command)
        waitevent(p->wakeevent);
    Hold hold(p);
    p->full = 0;
}

void closestreamfile(CdStream* p)
{
    FileHandle handle;
    {
        Hold hold(p);
        handle = p->handle;
        p->handle = 0;
    }
    if (handle)
        closeblockhandle(handle);
}

// Reads up to `n` bytes at the file position: whole blocks where it can.
int32_t readpiece(CdStream* p, uint8_t* dest, uint32_t n)
{
    int32_t got;
    if (n >= p->blocksize)
        got = readblockhandlea(p->handle, dest, static_cast<int32_t>(n / p->blocksize));
    else
        got = readfile(p->handle, dest, static_cast<int32_t>(n));
    if (got > 0)
        p->filepos += got;
    return got;
}

void open(CdStream* p, int32_t code)
{
    StreamRequest* request;
    {
        Hold hold(p);
        request = p->current;
        p->current = nullptr;
    }
    closestreamfile(p);
    // Quietly: a stream file that is not there is a dropped request, never a
    // report from this thread.
    FileHandle handle = 0;
    int32_t size = 0;
    uint32_t blocksize = 0;
    bool opened = request && request->name[0] &&
                  openfile(request->name, FILEOPEN_READ | FILEOPEN_SHAREREAD | FILEOPEN_SEQUENTIAL, 0, &handle);
    if (opened && !getfileinfo(handle, nullptr, &blocksize, &size)) {
        closefile(handle);
        opened = false;
    }
    {
        Hold hold(p);
        if (request)
            giveblock(p, request);
    }
    if (!opened) {
        // A caller of startstreamplay or startstreamopen waits for this.
        if (resetting(code))
            setevent(p->doneevent);
        setstate(p, STREAMSTATE_IDLE);
        return;
    }
    if (blocksize > p->readsize || blocksize == 0) {
        if (blocksize > p->buffersize)
            libfatal(SITE, __LINE__, "Stream buffer too small (%d) for a disk block (%d)", static_cast<int>(p->buffersize),
                     static_cast<int>(blocksize));
        if (blocksize == 0)
            blocksize = PAGE;
        p->readsize = blocksize;
        p->blocksperread = 1;
    } else {
        p->blocksperread = p->readsize / blocksize;
        p->readsize = p->blocksperread * blocksize;
    }
    p->blocksize = blocksize;
    p->fileend = size;
    p->filepos = 0;
    p->skipbytes = 0;
    Hold hold(p);
    p->handle = handle;
    p->target = 0;   // an open streams from the file's start
    if (code == STREAMREQ_OPEN || code == STREAMREQ_INTERRUPTOPEN) {
        for (CdStream* s = p; s; s = s->next)
            discard(s);
    }
    p->writepos = p->parsepos;
    if (resetting(code)) {
        for (CdStream* s = p; s; s = s->next)
            resetring(s);
        setevent(p->doneevent);
        setstate(p, code == STREAMREQ_STARTPLAY ? int32_t(STREAMREQ_SEEKNOW) : int32_t(STREAMSTATE_IDLE));
    } else if (code == STREAMREQ_INTERRUPTOPEN || code == STREAMREQ_QUEUEOPEN) {
        setstate(p, STREAMSTATE_IDLE);
    } else {
        p->state = STREAMREQ_QUEUESEEK;
    }
}

void seek(CdStream* p, int32_t code)
{
    FileHandle handle;
    {
        Hold hold(p);
        if (code == STREAMREQ_SEEKNOW) {
            for (CdStream* s = p; s; s = s->next)
                discard(s);
        }
        p->writepos = p->parsepos;
        handle = p->handle;
    }
    if (!handle) {
        setstate(p, STREAMSTATE_IDLE);
        return;
    }
    const int64_t target = std::clamp<int64_t>(p->target, 0, p->fileend);
    const int64_t blockstart = target / p->blocksize * p->blocksize;
    p->filepos = seekblockhandlea(handle, static_cast<int32_t>(blockstart));
    p->skipbytes = static_cast<uint32_t>(target - p->filepos);
    setstate(p, STREAMSTATE_READING);
}

// Brings the primary's staged bytes up to `need` for the chunk at the parse
// position, moving them to the ring's start first when the chunk would pass
// its end. Returns after one read or one wait.
void fill(CdStream* p, uint32_t need)
{
    const uint32_t staged = static_cast<uint32_t>(p->writepos - p->parsepos);
    const uint64_t at = fitpos(p, p->parsepos, need);
    if (at != p->parsepos) {
        bool room;
        {
            Hold hold(p);
            room = roomat(p, at, need);
        }
        if (!room) {
            waitforspace(p);
            return;
        }
        // The staged bytes lie near the end, the start is free: no overlap.
        std::memmove(p->ring + place(p, at), p->ring + place(p, p->parsepos), staged);
        markwrap(p, p->parsepos, at);
        Hold hold(p);
        p->parsepos = at;
        p->writepos = at + staged;
    }
    const uint64_t lapend = nextlap(p, p->parsepos);
    const uint64_t left = static_cast<uint64_t>(p->fileend - p->filepos);
    uint64_t freeroom;
    {
        Hold hold(p);
        freeroom = p->freepos + p->buffersize - p->writepos;
    }
    const uint64_t want = std::min<uint64_t>({p->readsize, lapend - p->writepos, left});
    const uint64_t mustget = std::min<uint64_t>({need - (p->writepos - p->parsepos) + p->skipbytes, p->readsize, left});
    if (want == 0) {
        p->writepos = p->parsepos;
        setstate(p, STATE_BADMARKS);
        return;
    }
    if (freeroom < mustget) {
        waitforspace(p);
        return;
    }
    uint8_t* dest = p->ring + place(p, p->writepos);
    int32_t got = readpiece(p, dest, static_cast<uint32_t>(std::min(want, freeroom)));
    if (got <= 0) {
        // The file ended before its size said: a damaged stream.
        p->writepos = p->parsepos;
        setstate(p, STATE_BADMARKS);
        return;
    }
    if (p->skipbytes) {
        const uint32_t drop = std::min<uint32_t>(p->skipbytes, static_cast<uint32_t>(got));
        std::memmove(dest, dest + drop, static_cast<size_t>(got) - drop);
        got -= static_cast<int32_t>(drop);
        p->skipbytes -= drop;
    }
    p->writepos += static_cast<uint64_t>(got);
}

CdStream* route(CdStream* p, uint32_t id)
{
    Hold hold(p);
    for (CdStream* s = p->next; s; s = s->next)
        if ((id & s->idmask) == s->idvalue)
            return s;
    return p;
}

// Puts the chunk at the primary's parse position into a sub-stream's ring:
// its staged head copied, the rest read straight into place. True once the
// chunk is complete in the sub-stream.
bool placesub(CdStream* p, CdStream* s, uint32_t size)
{
    const uint32_t staged = static_cast<uint32_t>(p->writepos - p->parsepos);
    const uint64_t at = fitpos(s, s->parsepos, size);
    bool room;
    {
        Hold hold(p);
        room = roomat(s, at, size);
    }
    if (!room) {
        waitforspace(p);
        return false;
    }
    markwrap(s, s->parsepos, at);
    uint8_t* dest = s->ring + place(s, at);
    const uint32_t head = std::min(staged, size);
    std::memcpy(dest, p->ring + place(p, p->parsepos), head);
    if (staged >= size) {
        std::memmove(p->ring + place(p, p->parsepos), p->ring + place(p, p->parsepos) + size, staged - size);
        p->writepos -= size;
    } else {
        p->writepos = p->parsepos;
        for (uint32_t done = head; done < size;) {
            {
                Hold hold(p);
                if (p->command)
                    return false;   // dropped half-way: the sub-stream never sees it
            }
            const int32_t got = readpiece(p, dest + done, std::min(size - done, p->readsize));
            if (got <= 0) {
                setstate(p, STATE_BADMARKS);
                return false;
            }
            done += static_cast<uint32_t>(got);
        }
    }
    Hold hold(p);
    announce();
    s->parsepos = at + size;
    s->writepos = s->parsepos;
    s->readybytes += size - STREAMCHUNK_HEADER;
    return true;
}

// One turn of the reading state.
void readstep(CdStream* p)
{
    reclaimall(p);
    const uint32_t staged = static_cast<uint32_t>(p->writepos - p->parsepos);
    const uint64_t left = static_cast<uint64_t>(p->fileend - p->filepos);
    if (staged < STREAMCHUNK_HEADER) {
        if (left == 0 && p->skipbytes == 0) {
            // The whole file is parsed; a few bytes too short for a header
            // are a damaged end.
            p->writepos = p->parsepos;
            setstate(p, staged ? STATE_BADMARKS : STATE_ENDMARKS);
            return;
        }
        fill(p, STREAMCHUNK_HEADER);
        return;
    }
    const uint8_t* header = p->ring + place(p, p->parsepos);
    const uint32_t id = readbe32(header);
    const uint32_t size = readle32(header + 4);
    if (id == STREAMID_END && requestqueued(p)) {
        setstate(p, STREAMSTATE_IDLE);   // the rest of this file is skipped
        return;
    }
    CdStream* target = route(p, id);
    // Every size is checked before use: against the ring it goes to and
    // against what is left of the file.
    const bool bad = size < STREAMCHUNK_HEADER || size > target->buffersize / 2 ||
                     ismarker(static_cast<int32_t>(readle32(header))) || size > staged + left;
    if (bad) {
        p->writepos = p->parsepos;
        setstate(p, STATE_BADMARKS);
        return;
    }
    if (target != p) {
        // The end of the stream ends it whichever ring its chunk went to.
        if (placesub(p, target, size) && id == STREAMID_END)
            setstate(p, STREAMSTATE_IDLE);
        return;
    }
    if (staged < size) {
        fill(p, size);
        return;
    }
    Hold hold(p);
    announce();
    p->parsepos += size;
    p->readybytes += size - STREAMCHUNK_HEADER;
    if (id == STREAMID_END)
        p->state = STREAMSTATE_IDLE;
}

// Puts an 8-byte chunk into every ring: the end marker, or after a bad chunk
// an empty chunk with the stream's own identifier.
void markall(CdStream* p, int32_t state)
{
    if (state == STATE_ENDMARKS && requestqueued(p)) {
        setstate(p, STREAMSTATE_IDLE);
        return;
    }
    reclaimall(p);
    bool room = true;
    {
        Hold hold(p);
        for (CdStream* s = p; s; s = s->next)
            room = room && roomat(s, fitpos(s, s->parsepos, STREAMCHUNK_HEADER), STREAMCHUNK_HEADER);
    }
    if (!room) {
        waitforspace(p);
        return;
    }
    for (CdStream* s = p; s; s = s->next) {
        const uint64_t at = fitpos(s, s->parsepos, STREAMCHUNK_HEADER);
        markwrap(s, s->parsepos, at);
        uint8_t* h = s->ring + place(s, at);
        if (state == STATE_ENDMARKS) {
            writele32(h, static_cast<uint32_t>(MARK_END));
        } else {
            writebe32(h, s->idvalue);
            if (ismarker(static_cast<int32_t>(readle32(h))))
                writele32(h, 0);
        }
        writele32(h + 4, STREAMCHUNK_HEADER);
        Hold hold(p);
        announce();
        s->parsepos = at + STREAMCHUNK_HEADER;
        s->writepos = s->parsepos;
    }
    setstate(p, STREAMSTATE_IDLE);
}

// Idle: takes the next request, or sleeps.
void idle(CdStream* p)
{
    reclaimall(p);
    {
        Hold hold(p);
        if (StreamRequest* request = p->queuehead) {
            p->queuehead = request->next;
            if (!p->queuehead)
                p->queuetail = nullptr;
            p->state = request->code;
            p->target = request->offset;
            // A drop posted with this request was meant for what went before.
            if (p->command == STREAMCMD_DROP)
                p->command = 0;
            if (opening(request->code))
                p->current = request;
            else
                giveblock(p, request);
            return;
        }
    }
    waitevent(p->wakeevent);
}

// ---- the consumer's side -------------------------------------------------------

StreamRequest* getstreamblock(CdStream* p)
{
    Hold hold(p);
    StreamRequest* block = p->freeblocks;
    if (!block) {
        libfatal(SITE, __LINE__, "getstreamblock - NO STREAM BLOCKS LEFT\n");
        return nullptr;
    }
    p->freeblocks = block->next;
    block->next = nullptr;
    return block;
}

void post(CdStream* stream, int32_t code, const char* name, int32_t offset)
{
    if (!stream)
        return;
    CdStream* p = stream->primary;
    StreamRequest* block = getstreamblock(p);
    if (!block)
        return;
    // A name that does not fit is not cut short into some other file's name.
    block->name[0] = 0;
    if (name && std::strlen(name) < sizeof block->name)
        std::strcpy(block->name, name);
    block->offset = offset;
    block->code = code;
    {
        Hold hold(p);
        const bool replaces = code == STREAMREQ_OPEN || resetting(code) || code == STREAMREQ_INTERRUPTOPEN;
        if (replaces) {
            while (StreamRequest* queued = p->queuehead) {
                p->queuehead = queued->next;
                giveblock(p, queued);
            }
            p->queuetail = nullptr;
        }
        if (p->queuetail)
            p->queuetail->next = block;
        else
            p->queuehead = block;
        p->queuetail = block;
        // A reader that is busy, or holds a file, drops what it does for
        // the new request.
        const bool busy = p->handle || p->state != STREAMSTATE_IDLE;
        if (p->command == 0 && ((replaces && busy) || code == STREAMREQ_SEEKNOW))
            p->command = STREAMCMD_DROP;
    }
    setevent(p->wakeevent);
    if (resetting(code)) {
        // Released once the reader has opened the file and reset the rings,
        // or has found that it cannot be opened.
        while (!waitevents(1, &p->doneevent, 10))
            runsystemtasks();
    }
}

}  // namespace

uint32_t streamchunksize(const StreamChunkHeader* chunk)
{
    return readle32(chunk->size);
}

uint32_t streamchunkid(const StreamChunkHeader* chunk)
{
    return readbe32(chunk->id);
}

void streamreaderthread()
{
    CdStream* p = primarystream.load();
    setevent(p->doneevent);   // the creator goes on
    for (;;) {
        int32_t state;
        {
            Hold hold(p);
            if (p->command == STREAMCMD_STOP)
                p->state = STREAMSTATE_STOP;
            else if (p->command == STREAMCMD_DROP && p->state != STREAMSTATE_STOP) {
                announce();
                p->state = STREAMSTATE_IDLE;
            }
            if (p->command && p->current) {
                giveblock(p, p->current);
                p->current = nullptr;
            }
            p->command = 0;
            state = p->state;
        }
        switch (state) {
        case STREAMSTATE_STOP:
            closestreamfile(p);
            setevent(p->doneevent);
            return;
        case STREAMSTATE_IDLE:
            idle(p);
            break;
        case STREAMREQ_OPEN:
        case STREAMREQ_QUEUEPLAY:
        case STREAMREQ_INTERRUPTOPEN:
        case STREAMREQ_QUEUEOPEN:
        case STREAMREQ_STARTPLAY:
        case STREAMREQ_STARTOPEN:
            open(p, state);
            break;
        case STREAMREQ_SEEKNOW:
        case STREAMREQ_QUEUESEEK:
            seek(p, state);
            break;
        case STREAMSTATE_READING:
            readstep(p);
            break;
        case STATE_ENDMARKS:
        case STATE_BADMARKS:
            markall(p, state);
            break;
        default:
            setstate(p, STREAMSTATE_IDLE);
            break;
        }
    }
}

void setstreamblocks(int count)
{
    if (count < 1) {
        libfatal(SITE, __LINE__, "setstreamblocks - ILLEGAL NUMBER OF BLOCKS SET (%d)\n", count);
        return;
    }
    streamblocks = count;
}

CdStream* allocstreamstruct(uint32_t buffersize, int memclass, int strict)
{
    const uint32_t size = std::max<uint32_t>(PAGE, (buffersize + PAGE - 1) / PAGE * PAGE);
    const int blocks = streamblocks.load();
    const size_t headerbytes = sizeof(CdStream) + static_cast<size_t>(blocks) * sizeof(StreamRequest);
    const uint32_t flags = static_cast<uint32_t>(memclass);
    auto* ring = static_cast<uint8_t*>(reservememadr("CDBUFFER", static_cast<int32_t>(size), flags));
    void* header = ring ? reservememadr("CDSTREAM", static_cast<int32_t>(headerbytes), flags) : nullptr;
    if (!header) {
        if (ring)
            freememadr(ring);
        if (strict)
            libfatal(SITE, __LINE__, "Memory allocation failure");
        return nullptr;
    }
    touchmempages(ring, size);
    touchmempages(header, static_cast<uint32_t>(headerbytes));
    clearmem(header, static_cast<uint32_t>(headerbytes));
    auto* s = new (header) CdStream();
    s->ring = ring;
    s->buffersize = size;
    s->blockcount = blocks;
    s->primary = s;
    return s;
}

void initcdstream(CdStream* stream, uint32_t readsize)
{
    if (!stream)
        return;
    CdStream* p = stream;
    // Its request blocks lie right after the header.
    auto* blocks = reinterpret_cast<StreamRequest*>(p + 1);
    p->freeblocks = nullptr;
    for (int i = p->blockcount - 1; i >= 0; i--) {
        blocks[i].next = p->freeblocks;
        p->freeblocks = &blocks[i];
    }
    p->queuehead = p->queuetail = p->current = nullptr;
    resetring(p);
    p->handle = 0;
    p->state = STREAMSTATE_IDLE;
    p->command = 0;
    p->readsize = readsize;
    p->primary = p;
    p->next = nullptr;
    p->doneevent = createevent();
    p->wakeevent = createevent();
    p->lock = allocmutex();
    {
        std::lock_guard<std::mutex> hold(primarylock);
        primarystream = p;
    }
    if (!createthread(streamreaderthread, 0, READER_PRIORITY, &p->thread)) {
        libfatal(SITE, __LINE__, "initcdstream - FAILED TO CREATE CDSTREAM STREAMREADER THREAD.\n");
        return;
    }
    waitevent(p->doneevent);
}

CdStream* newcdstream(uint32_t buffersize, uint32_t readsize, int memclass)
{
    // One primary stream at a time: its owner deletes it before another is made.
    if (primarystream.load())
        return nullptr;
    CdStream* s = allocstreamstruct(buffersize, memclass, 0);
    if (s)
        initcdstream(s, readsize);
    return s;
}

CdStream* newsubstream(uint32_t idvalue, uint32_t idmask, uint32_t buffersize, int memclass)
{
    CdStream* p = primarystream.load();
    if (!p)
        return nullptr;
    const uint32_t size = std::max<uint32_t>(PAGE, (buffersize + PAGE - 1) / PAGE * PAGE);
    const uint32_t flags = static_cast<uint32_t>(memclass);
    auto* ring = static_cast<uint8_t*>(reservememadr("CDBUFFER", static_cast<int32_t>(size), flags));
    void* header = ring ? reservememadr("SECCDSTREAM", sizeof(CdStream), flags) : nullptr;
    if (!header) {
        if (ring)
            freememadr(ring);
        libfatal(SITE, __LINE__, "Memory allocation failure");
        return nullptr;
    }
    touchmempages(ring, size);
    touchmempages(header, sizeof(CdStream));
    clearmem(header, sizeof(CdStream));
    auto* s = new (header) CdStream();
    s->ring = ring;
    s->buffersize = size;
    s->idvalue = idvalue & idmask;
    s->idmask = idmask;
    s->primary = p;
    s->lock = p->lock;
    s->doneevent = p->doneevent;
    s->wakeevent = p->wakeevent;
    s->state = STREAMSTATE_IDLE;
    Hold hold(p);
    CdStream* last = p;
    while (last->next)
        last = last->next;
    last->next = s;
    return s;
}

void delstreamstruct(CdStream* stream)
{
    if (!stream || stream != primarystream.load())
        return;
    CdStream* p = stream;
    {
        Hold hold(p);
        p->command = STREAMCMD_STOP;
    }
    setevent(p->wakeevent);
    waitevent(p->doneevent);
    os::waitthread(static_cast<os::Thread*>(p->thread.handle), os::FOREVER);
    removethread(&p->thread);
    {
        std::lock_guard<std::mutex> hold(primarylock);
        primarystream = nullptr;
    }
    closeevent(p->doneevent);
    closeevent(p->wakeevent);
    freemutex(p->lock);
    for (CdStream* s = p; s; s = s->next) {
        s->doneevent = s->wakeevent = nullptr;
        s->lock = nullptr;
    }
}

void delstream(CdStream* stream)
{
    if (!stream || stream != primarystream.load())
        return;
    delstreamstruct(stream);
    for (CdStream* s = stream; s;) {
        CdStream* next = s->next;
        freememadr(s->ring);
        s->~CdStream();
        freememadr(s);
        s = next;
    }
}

void openstreamfile(CdStream* stream, const char* name)
{
    post(stream, STREAMREQ_OPEN, name, 0);
}

void queuestreamplay(CdStream* stream, const char* name)
{
    post(stream, STREAMREQ_QUEUEPLAY, name, 0);
}

void startstreamplay(CdStream* stream, const char* name)
{
    post(stream, STREAMREQ_STARTPLAY, name, 0);
}

void interruptstreamopen(CdStream* stream, const char* name)
{
    post(stream, STREAMREQ_INTERRUPTOPEN, name, 0);
}

void queuestreamopen(CdStream* stream, const char* name)
{
    post(stream, STREAMREQ_QUEUEOPEN, name, 0);
}

void startstreamopen(CdStream* stream, const char* name)
{
    post(stream, STREAMREQ_STARTOPEN, name, 0);
}

void seekstreamnow(CdStream* stream, int32_t offset)
{
    post(stream, STREAMREQ_SEEKNOW, nullptr, offset);
}

void queuestreamseek(CdStream* stream, int32_t offset)
{
    post(stream, STREAMREQ_QUEUESEEK, nullptr, offset);
}

StreamChunkHeader* getstreamchunk(CdStream* s)
{
    if (!s || !s->lock)
        return nullptr;
    CdStream* p = s->primary;
    Hold hold(p);
    if ((p->queuehead && resetting(p->queuehead->code)) || p->state == STREAMREQ_OPEN || p->state == STREAMREQ_SEEKNOW)
        return nullptr;
    s->readpos = pastwrap(s, s->readpos);
    if (s->readpos == s->parsepos)
        return nullptr;
    const uint64_t at = s->readpos;
    const uint32_t size = sizeat(s, at);
    if (size < STREAMCHUNK_HEADER || at + size > s->parsepos)
        return nullptr;   // never written so by the reader
    auto* chunk = reinterpret_cast<StreamChunkHeader*>(s->ring + place(s, at));
    s->readpos = at + size;
    if (wordat(s, at) == MARK_END) {
        writele32(chunk->id, static_cast<uint32_t>(MARK_DONE));
        setevent(p->wakeevent);
        return streamendmark();
    }
    s->readybytes -= size - STREAMCHUNK_HEADER;
    s->takenbytes += size - STREAMCHUNK_HEADER;
    return chunk;
}

void releasestreamchunk(CdStream* s, StreamChunkHeader* chunk)
{
    if (!s || !s->lock || !chunk || isstreamend(chunk))
        return;
    CdStream* p = s->primary;
    {
        Hold hold(p);
        const auto* at = reinterpret_cast<uint8_t*>(chunk);
        if (at < s->ring || at >= s->ring + s->buffersize)
            return;
        // Only a chunk handed out and not yet reclaimed is marked.
        const uint32_t offset = static_cast<uint32_t>(at - s->ring);
        const uint64_t position = s->freepos + (offset + s->buffersize - place(s, s->freepos)) % s->buffersize;
        if (position >= s->readpos || ismarker(wordat(s, position)))
            return;
        writele32(chunk->id, static_cast<uint32_t>(MARK_DONE));
    }
    setevent(p->wakeevent);
}

int32_t getstreamlevel(CdStream* s)
{
    if (!s || !s->lock)
        return 0;
    Hold hold(s->primary);
    return static_cast<int32_t>(s->readybytes);
}

int isstreamfull(CdStream* s)
{
    if (!s || !s->lock)
        return 0;
    Hold hold(s->primary);
    return s->primary->full;
}

int isstreamidle()
{
    CdStream* p = primarystream.load();
    if (!p)
        return 1;
    Hold hold(p);
    return p->state == STREAMSTATE_IDLE && !p->queuehead;
}

int isstreamreaderwaiting()
{
    std::lock_guard<std::mutex> guard(primarylock);
    CdStream* p = primarystream.load();
    if (!p)
        return 1;
    Hold hold(p);
    return (p->state == STREAMSTATE_IDLE && !p->queuehead) || p->full;
}

int havestreamblocks(int count)
{
    CdStream* p = primarystream.load();
    if (!p)
        return 0;
    Hold hold(p);
    int free = 0;
    for (StreamRequest* b = p->freeblocks; b && free < count; b = b->next)
        free++;
    return free >= count;
}

CdStream* getprimarystream()
{
    return primarystream.load();
}
