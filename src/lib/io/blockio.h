// Block I/O: files read in whole blocks by reader threads (the CD streams).
//
// A block handle is an ordinary FileHandle opened for sequential reading; its
// block size is the file table's block size for the handle. These calls take
// no main-thread guard: their callers are reader threads.
#pragma once
#include <cstdint>

#include "lib/io/files.h"

int openblockhandle(const char* name, FileHandle* handle, int32_t* start, int32_t* size, uint32_t* blocksize);
int closeblockhandle(FileHandle handle);
int32_t readblockhandlea(FileHandle handle, void* dest, int32_t blocks);
int32_t seekblockhandlea(FileHandle handle, int32_t position);
int blockhandlefile();
int makecurrentpath(char* buffer, const char* name, int buffersize);
