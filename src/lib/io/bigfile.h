// Archives: a directory of named entries followed by their data, loaded whole
// into memory. Two forms exist, both with big-endian numbers:
//   "BIGF"   16-byte header (magic, unused u32, entry count, header+directory
//            size), entries of u32 offset, u32 size, name and a zero byte;
//   compact  6-byte header (C0 FB, u16 header+directory size minus 4, u16
//            entry count), entries of u24 offset, u24 size, name and a zero.
// Every function works on the address of an image already in memory and the
// image's size in bytes; offsets are relative to that address. Data never
// starts at offset 0, so an offset of 0 means "not found".
//
// Nothing is read past the image: a header that does not fit makes it no
// archive, a directory that passes the image's end (a cut file: the data
// would follow it) holds no entries, and an entry whose data passes the end
// is not found. The directory walk never reads past the directory end the
// header gives, and a name without its terminating zero before that end ends
// the walk.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int {
    BIGFILE_NONE = 0,
    BIGFILE_COMPACT = 1,  // starts C0 FB
    BIGFILE_BIGF = 2,     // starts "BIGF"
};

constexpr uint32_t BIGF_HEADERSIZE = 16;
constexpr uint32_t BIGF_ENTRYFIXED = 8;      // offset and size before the name
constexpr uint32_t COMPACTBIG_HEADERSIZE = 6;
constexpr uint32_t COMPACTBIG_ENTRYFIXED = 6;

// Size of the buffer getbigentryname fills when the caller gives no size.
constexpr size_t BIGENTRYNAME_MAX = 256;

// 1 compact, 2 "BIGF", else 0 (reported while libreporterrors is set).
int typeofbigfile(const void* big, uint32_t bigsize);
// 1 when an image of `size` bytes starts with an archive header whose
// directory lies inside the image (nothing reported): what to ask of an
// image read from a file before walking it. Entries' data is checked by the
// lookups themselves.
int bigimagefits(const void* big, size_t size);
// Size of header and directory together; 0 for anything else.
uint32_t bigheadersize(const void* big, uint32_t bigsize);
// Entry count from the header; 0 for anything else.
uint32_t countbigentries(const void* big, uint32_t bigsize);

// Finds the entry named `name` (ASCII letters compared without case) or, with
// a null name, the entry numbered `entrynum` from 0 in directory order. The
// first match wins. Returns the address of the entry's name inside the
// directory and stores its data offset and size (out pointers may be null),
// or returns null and stores 0 in both.
const char* findbigentry(const void* big, uint32_t bigsize, const char* name, int entrynum, uint32_t* offset, uint32_t* size);
// findbigentry that reports a missing entry while libreporterrors is set.
const char* locatebigentry(const void* big, uint32_t bigsize, const char* name, int entrynum, uint32_t* offset, uint32_t* size);

uint32_t bigentryoffset(const void* big, uint32_t bigsize, const char* name);   // 0 when absent
void* getbigentryadr(const void* big, uint32_t bigsize, const char* name);      // data address or null
void* findbigentryadr(const void* big, uint32_t bigsize, const char* name);     // quiet getbigentryadr
void* getbigentrynum(const void* big, uint32_t bigsize, int entrynum);          // data address or null
// Copies the entry's name (cut to buffersize - 1 characters) and returns the
// buffer; an absent entry leaves an empty string and returns null.
char* getbigentryname(const void* big, uint32_t bigsize, int entrynum, char* buffer, size_t buffersize = BIGENTRYNAME_MAX);

// For each name of the comma-separated list, in order, stores getbigentryadr
// in the next element of `addresses` (null when missing, after a report). The
// list is only read, so literals may be passed.
void locatebigs(const void* big, uint32_t bigsize, const char* list, void** addresses);
