// The audio streamer: one long sound (music, or a movie's sound track) played
// from a CD stream. The stream's reader thread fills its ring with chunks; the
// service (a system task on the main thread) takes them out, keeps the header,
// the counts and the data chunks in order, and starts one voice whose streamed
// decoder pulls the data chunks through the feed from inside the mix callback.
//
// A stream file is a "SCHl" chunk (the streamed patch of its sample format),
// a "SCCl" chunk (the number of data chunks), its "SCDl" data chunks (the
// frame count at offset 8, the data from offset 12), then "SCLl" (reading goes
// on at the byte offset at offset 8) or "SCEl" (the end of the file's data).
//
// Music mode (SNDstreamsetup) queues files that play one after another
// without a gap and starts the voice by itself; movie mode (SNDstreaminit)
// buffers a given number of chunks of the movie's sound sub-stream and starts
// the voice on SNDstreamplay. Every field is touched under the sound lock.
//
// Files come from the CD and may be damaged: a header the voice could not
// play lets its whole file go, any other chunk that cannot be used is
// skipped; the file is named once on standard error and the next file, or
// silence, follows. Nothing in a file ends the program.
#pragma once
#include <cstdint>

#include "lib/io/cdstream.h"
#include "lib/sound/channels.h"
#include "lib/sound/sndlib.h"

struct PlayDef;

constexpr int STREAM_HEADERPATCH = 92;   // bytes of the header patch copy
constexpr int STREAM_COUNTRING = 20;
constexpr int STREAM_MAXFILES = 19;      // files queued or playing at once
constexpr int STREAM_NAME = 128;

// The five chunk identifiers, as big-endian values of their four characters.
constexpr uint32_t STREAMID_HEADER = 0x5343486Cu;   // "SCHl"
constexpr uint32_t STREAMID_COUNT = 0x5343436Cu;    // "SCCl"
constexpr uint32_t STREAMID_DATA = 0x5343446Cu;     // "SCDl"
constexpr uint32_t STREAMID_LOOP = 0x53434C6Cu;     // "SCLl"
// "SCEl" is STREAMID_END of the CD streams.

// Music mode: the CD stream the queued files are read from and the play
// parameters (pan, volume, bend and effects level) of the voice. 0, or -16
// when set up already.
int SNDstreamsetup(CdStream* stream, const PlayDef* d);
// Plays a file after the ones queued, from a byte offset: 0, -13 (19 files
// queued or playing, or the CD stream has no request block free), -14.
int SNDstreamqueue(const char* name, int offset);
// Switches to another file, keeping about three seconds of the current one to
// bridge the gap: 0, -16 (not playing), -18 (an interrupt is under way), -14.
int SNDstreaminterrupt(const char* name, int offset);
// Stops the voice and forgets every queued file.
int SNDstreampurge();
// Purges and undoes the set-up (music or movie).
int SNDstreamrestore();
// Data chunks buffered and not yet played (the silent repeat not counted).
int SNDstreamchunksleft();
// Milliseconds buffered; -14 also while idle or buffering.
int SNDstreambuftime();
// Keeps the stream topped up to at least `milliseconds` (the platform's
// top-up function while a voice plays).
void SNDstreamsetbuftime(uint32_t milliseconds);
// Ramps the voice's volume to 0..127 over `ticks`: 0, or -8.
int SNDstreamautovol(int ticks, int volume);
// Files queued or playing, and the milliseconds left in the current file.
int SNDstreamstatus(int* files, int* milliseconds);

// Movie mode: buffers `chunks` data chunks (within `timeout` sound-server
// ticks) of `stream` and returns how many came; -16 when set up already.
int SNDstreaminit(CdStream* stream, int chunks, int timeout, int buffersize, int continuous);
// Starts the movie sound: the voice's handle, -1 when already playing.
int SNDstreamplay(int chunkspersecond, int volume);
// Data chunks handed to the voice since the start.
int SNDstreamchunksplayed();

// The service (a system task) and the dispatch of one chunk taken from the
// CD stream: 1..5 by the id, or -15 (the chunk is released).
int iSNDstreamservice(int argument, int lateness);
int iSNDparsechunk(StreamChunkHeader* chunk);
// Starts the voice on the header patch: its handle, -1 while the previous
// voice still plays, or the play's status.
int iSNDstreamstart();
void iSNDstreamchecktopup();
// The streamer's state (0 idle, 1 buffering, 2 playing, 3 format change
// pending, 4 interrupted) and its voice, for the tests.
int iSNDstreamstate();
int iSNDstreamvoice();

// The CD-stream operations the streamer uses. Tests put a double in their
// place; null gives back the CD streams.
struct StreamSource {
    void (*startplay)(CdStream*, const char*);
    void (*startopen)(CdStream*, const char*);
    void (*queueplay)(CdStream*, const char*);
    void (*queueopen)(CdStream*, const char*);
    void (*queueseek)(CdStream*, int32_t);
    void (*interruptopen)(CdStream*, const char*);
    void (*seeknow)(CdStream*, int32_t);
    StreamChunkHeader* (*getchunk)(CdStream*);
    void (*release)(CdStream*, StreamChunkHeader*);
    int32_t (*level)(CdStream*);
    int (*isfull)(CdStream*);
    int (*isidle)();
    int (*haveblocks)(int);
};
void iSNDsetstreamsource(const StreamSource* source);
