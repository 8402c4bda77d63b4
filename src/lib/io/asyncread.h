// The asynchronous file reader.
//
// Files and pieces of files are read on a thread of their own while the main
// thread goes on drawing and playing. A caller queues a request and gets its
// request number at once; the reader works through the requests in the order
// they were queued, each read under the lock of the file's drive and after
// asking the stream player to buffer enough sound to cover it. When a request
// with a completion function is done, that function is called with the request
// number on the main thread, from a system task, never on the reader thread.
//
// A finished request keeps its record until getasyncreadblock,
// getasyncreadstatus or cancelasyncload takes it. A request that has a
// completion function and left no block to hand over (it failed, or it read
// into the caller's buffer) gives its record back by itself once its
// completion function has returned; during that call its status can still be
// asked for.
#pragma once
#include <atomic>
#include <cstdint>

#include "lib/io/files.h"

// Called on the main thread with the request number.
using AsyncCompletion = void (*)(int32_t request);

enum : int32_t {
    ASYNC_FAILED = 0,    // the read failed or was cancelled
    ASYNC_LOADFILE = 1,  // a whole file
    ASYNC_SETFILE = 2,   // make a file current, or close the current one
    ASYNC_SEGMENT = 3,   // a piece of the current file
    ASYNC_CLOSE = 4,     // close the current file
};

// One request. Records live in the reader's block and move between its queues.
struct AsyncRequest {
    AsyncRequest* link;     // queue link
    int32_t id;             // request number, 1, 2, 3, ... for the run
    void* destination;      // where the data goes; null for a load into a new block
    int32_t offset;         // segment: offset in the current file; load: the file's start offset
    int32_t size;           // segment: bytes to read; load: the file's size
    int32_t capacity;       // load into the caller's buffer: what the buffer holds
    uint32_t memflags;      // flags of the block the reader reserves
    void* resultblock;      // the block the reader reserved, the caller-buffer mark, or null
    char* filename;         // a copy in an "asyncfile" block until the file is opened
    std::atomic<int32_t> kind;  // ASYNC_ kinds; a cancel clears it while the reader reads
    AsyncCompletion completion;
};

// Starts the reader with 2n request records; a running reader is stopped first.
void initasync(int n);
// Stops the reader and frees everything it holds.
void delasync();

// The request number, or 0 when no record is free (or the name cannot be
// copied). A file that cannot be opened, is empty, cannot be read whole, or
// finds no memory for its block fails the request (status -1).
int32_t asyncloadfile(const char* name, uint32_t memflags, AsyncCompletion completion);
int32_t asyncloadfileplain(const char* name, uint32_t memflags);
// Into the caller's buffer, which holds `capacity` bytes: a larger file fails
// the request and nothing is written.
int32_t asyncloadfileadr(const char* name, void* dest, int32_t capacity, AsyncCompletion completion);
int32_t asyncloadfileadrplain(const char* name, void* dest, int32_t capacity);
// Makes the file current for the segment reads, or with null closes it.
int32_t setasyncfile(const char* name);
// `size` bytes from `offset` of the current file. Without a current file, or
// for a piece that does not lie wholly in it, the request fails.
int32_t asyncloadsegment(int32_t offset, void* dest, int32_t size, AsyncCompletion completion);
int32_t asyncloadsegmentplain(int32_t offset, void* dest, int32_t size);
int32_t asyncloadcurrent(void* dest, int32_t size, AsyncCompletion completion);
int32_t asyncloadcurrentplain(void* dest, int32_t size);
// Not supported: a fatal report.
int32_t asyncloadchunk(const char* name, int32_t offset, void* dest, int32_t size, AsyncCompletion completion);
int32_t asyncloadchunkplain(const char* name, int32_t offset, void* dest, int32_t size);

// A pending request is dropped; one being read is stopped; a finished one is
// released with its block. Its completion function is not called afterwards.
void cancelasyncload(int32_t request);
// Finished: the record is released and the block handed over (null when the
// request failed or read into the caller's buffer). Not finished: null.
void* getasyncreadblock(int32_t request);
// Finished: the record is released and 1 (done) or -1 (failed or cancelled)
// returned; a block the reader reserved for it is freed, as nobody can take it
// any more. Not finished (or unknown): 0.
int getasyncreadstatus(int32_t request);

// The reader thread.
void asyncthreadfunc();

// For tests and the debug display: records on the free queue (0 without a reader).
int asyncfreerecords();
