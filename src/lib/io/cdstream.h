// CD streams: music and movies read from the CD by a thread of their own.
//
// A stream file is a run of chunks, each starting with an 8-byte header (four
// identifier characters in reading order, then the chunk's size in bytes
// including the header, little-endian); the identifier "SCEl" ends a stream.
// The reader thread reads the file in large blocks into the primary stream's
// ring buffer, cuts it into chunks and hands complete chunks to the consumer,
// which never blocks on the CD: getstreamchunk gives the next complete chunk
// or nothing. Sub-streams take the chunks whose identifier matches their
// pattern into rings of their own, so one file can carry a movie's pictures
// and its sound.
//
// Only one primary stream exists at a time. Every size read from a stream is
// checked before use: a chunk that is smaller than its header, larger than half
// of the ring it is bound for, or longer than what is left of the file stops
// the stream with an empty chunk in every ring (the bad-chunk rule).
#pragma once
#include <cstdint>

#include "lib/io/files.h"
#include "lib/core/threads.h"

// At the start of every chunk in a stream file.
struct StreamChunkHeader {
    char id[4];        // in reading order; compared as a big-endian value
    uint8_t size[4];   // little-endian, header included
};
static_assert(sizeof(StreamChunkHeader) == 8);

constexpr uint32_t STREAMCHUNK_HEADER = 8;
constexpr uint32_t STREAMID_END = 0x5343456Cu;   // "SCEl"

// The size and the identifier (as a big-endian value) of a chunk handed out.
uint32_t streamchunksize(const StreamChunkHeader* chunk);
uint32_t streamchunkid(const StreamChunkHeader* chunk);
// The data after the header.
inline const uint8_t* streamchunkdata(const StreamChunkHeader* chunk)
{
    return reinterpret_cast<const uint8_t*>(chunk) + STREAMCHUNK_HEADER;
}

// getstreamchunk's answer at the end of a stream.
inline StreamChunkHeader* streamendmark()
{
    return reinterpret_cast<StreamChunkHeader*>(~uintptr_t(0));
}
inline bool isstreamend(const StreamChunkHeader* chunk)
{
    return chunk == streamendmark();
}

// Request codes.
enum : int32_t {
    STREAMREQ_OPEN = 1,            // openstreamfile
    STREAMREQ_SEEKNOW = 2,         // seekstreamnow
    STREAMREQ_STARTPLAY = 13,      // startstreamplay
    STREAMREQ_QUEUESEEK = 16,      // queuestreamseek
    STREAMREQ_QUEUEPLAY = 17,      // queuestreamplay
    STREAMREQ_INTERRUPTOPEN = 18,  // interruptstreamopen
    STREAMREQ_QUEUEOPEN = 19,      // queuestreamopen
    STREAMREQ_STARTOPEN = 20,      // startstreamopen
};

// Reader states besides the request codes.
enum : int32_t {
    STREAMSTATE_READING = 3,
    STREAMSTATE_IDLE = 7,
    STREAMSTATE_STOP = 8,
};

// Commands posted to the reader.
enum : int32_t {
    STREAMCMD_STOP = 8,
    STREAMCMD_DROP = 15,
};

constexpr int STREAMNAME_SIZE = 143;   // 142 characters and the terminator
constexpr int STREAMBLOCKS_DEFAULT = 8;

struct StreamRequest {
    char name[STREAMNAME_SIZE];
    int32_t offset;
    int32_t code;
    StreamRequest* next;
};

// One stream, primary or sub-stream. Positions in a ring are counted from the
// stream's last reset and grow without wrapping; a position's place in the
// ring is the position modulo the ring's size. Everything the reader and the
// consumer share is under the primary's lock.
struct CdStream {
    uint8_t* ring;             // "CDBUFFER"
    uint32_t buffersize;       // multiple of 4096
    uint64_t writepos;         // where the reader puts the next bytes
    uint64_t parsepos;         // the chunk being assembled; all before it are complete
    uint64_t readpos;          // the next complete chunk for the consumer
    uint64_t freepos;          // the oldest chunk not yet reclaimed
    FileHandle handle;         // the open file (primary), 0 when none
    int32_t state;
    int32_t command;           // posted command, 0 when none
    uint32_t readsize;
    uint32_t blocksize;
    uint32_t blocksperread;
    uint32_t skipbytes;        // bytes of the first block read that lie before the target
    int64_t fileend, filepos, target;
    uint32_t idvalue, idmask;  // a sub-stream takes chunks whose id AND mask equals value
    CdStream* next;            // the chain of sub-streams behind the primary
    StreamRequest* freeblocks;
    StreamRequest* queuehead;
    StreamRequest* queuetail;
    StreamRequest* current;
    int blockcount;
    int full;                  // the reader waits for the consumer to free space
    int64_t readybytes;        // data bytes in complete chunks not yet taken
    int64_t takenbytes;        // data bytes in chunks taken and not yet reclaimed
    ThreadHandle thread;       // the primary's reader
    Event doneevent;           // the sub-streams share the primary's events and lock
    Event wakeevent;
    Mutex* lock;
    CdStream* primary;         // itself for the primary
};

// Request blocks of primary streams made from now on; fewer than 1 is fatal.
void setstreamblocks(int count);

// A primary stream: allocated, started, made the primary. Null when its
// memory cannot be had.
CdStream* newcdstream(uint32_t buffersize, uint32_t readsize, int memclass);
// Reserves "CDBUFFER" and "CDSTREAM"; with `strict` a failure is fatal, else
// it gives null and nothing stays reserved.
CdStream* allocstreamstruct(uint32_t buffersize, int memclass, int strict);
// Makes the stream the primary one and starts its reader thread.
void initcdstream(CdStream* stream, uint32_t readsize);
// A sub-stream of the primary with its own ring; null without a primary
// stream. A buffer that cannot be had is fatal.
CdStream* newsubstream(uint32_t idvalue, uint32_t idmask, uint32_t buffersize, int memclass);
// Stops the primary's reader and releases its thread, events and lock.
void delstreamstruct(CdStream* stream);
// delstreamstruct, then frees every stream of the chain.
void delstream(CdStream* stream);

// Requests. The name is used as given (at most 142 characters; a longer one
// opens nothing).
void openstreamfile(CdStream* stream, const char* name);
void queuestreamplay(CdStream* stream, const char* name);
void startstreamplay(CdStream* stream, const char* name);
void interruptstreamopen(CdStream* stream, const char* name);
void queuestreamopen(CdStream* stream, const char* name);
void startstreamopen(CdStream* stream, const char* name);
void seekstreamnow(CdStream* stream, int32_t offset);
void queuestreamseek(CdStream* stream, int32_t offset);

// The next complete chunk, null when none is ready, streamendmark() once for
// each end of a stream.
StreamChunkHeader* getstreamchunk(CdStream* stream);
// Every chunk taken must be released, in order.
void releasestreamchunk(CdStream* stream, StreamChunkHeader* chunk);
int32_t getstreamlevel(CdStream* stream);
int isstreamfull(CdStream* stream);
int isstreamidle();
// Test hook, safe from any thread: 1 when there is no primary stream or its
// reader has nothing in hand (idle with no request queued, or waiting for the
// consumer to make room), else 0.
int isstreamreaderwaiting();
int havestreamblocks(int count);
CdStream* getprimarystream();

// The reader thread.
void streamreaderthread();
