// Whole-file loading and saving, file queries, the directory search, shape
// files, and the stream top-up handshake.
//
// Most data files are read whole into a named block and most saved files are
// written whole. A whole-file read blocks its thread for a while, so before it
// the loader asks the stream player (through the function the player
// installs) to buffer enough sound to cover the read, and waits until the
// player says it has. Without an installed function, or while the timer is not
// running, nothing is asked and nothing waited for.
//
// File names are passed as given: callers build full paths themselves.
#pragma once
#include <cstdint>

// ---- whole files -----------------------------------------------------------

// The whole file in a new block named after the file, reserved with the
// memory flags of reservememadr; null when the file cannot be opened, is
// empty, cannot be read whole, or no memory is left.
void* loadfile(const char* name, uint32_t flags);
void* loadfilequiet(const char* name, uint32_t flags);
// The whole file into `dest`, which holds `capacity` bytes; `dest`, or null
// when the file cannot be opened, is empty, is larger than `capacity` or
// cannot be read whole (nothing is written past `capacity`).
void* loadfileadr(const char* name, void* dest, int32_t capacity);
void* loadfileadrquiet(const char* name, void* dest, int32_t capacity);
// Creates or empties the file and writes `length` bytes: the bytes written,
// 0 on failure (saving nothing counts as a failure, and so does a short write).
int32_t savefileadr(const char* name, const void* source, int32_t length);
int32_t savefileadrquiet(const char* name, const void* source, int32_t length);
// 0 when the file was deleted, -1 otherwise.
int removefile(const char* name);
// 1 when the file opens for reading; never reports.
int fileexists(const char* name);
// Size in bytes, 0 when the file cannot be opened. getfilesize reports the
// failure whatever libreporterrors says; the quiet one never does.
int32_t getfilesize(const char* name);
int32_t getfilesizequiet(const char* name);
int32_t getfilesizereport(const char* name, int report);

// ---- the directory search ---------------------------------------------------

constexpr int FINDPATTERN_SIZE = 260;  // longest pattern
constexpr int FINDNAME_SIZE = 263;     // longest full name handed back

// One search at a time. The names handed back are the pattern's directory
// prefix (up to its last separator or colon) plus the found name; they live in
// the search state until the next call. Directories are skipped, and so are
// names that would not fit FINDNAME_SIZE. A pattern longer than
// FINDPATTERN_SIZE finds nothing.
const char* findfile(const char* pattern);
const char* findnextfile();

// ---- shape files ---------------------------------------------------------

// Loads a shape file (".fsh" added when its last component has no dot),
// unpacking packed data, and checks its signature "SHPI" or "SHPF"; the block,
// or null (a block with another signature is freed, with a report).
void* loadshape(const char* name, uint32_t flags);

// The loader loadshape reads through: the verifying data-file loader of the
// game installs itself here. Without one, the file is loaded with loadfile and
// unpacked when it is packed. Null puts the built-in one back.
using ShapeFileLoader = void* (*)(const char* name, uint32_t flags);
void setshapeloader(ShapeFileLoader loader);

// ---- the stream top-up ------------------------------------------------------

using TopupStreamFunc = void (*)(uint32_t milliseconds);
// Installs the stream player's top-up function, or removes it with null.
// Removing it also releases every waiter.
void settopupstreamfunc(TopupStreamFunc function);
void requesttopup(uint32_t milliseconds);
void signaltopupdone();
int istopupdone();
// Waits until the player reports the top-up done, the function is removed, or
// TOPUP_WAIT_LIMIT milliseconds pass. On the main thread it keeps the system
// tasks running meanwhile so that the player is served.
void waittopupstream();
void topupandwait(uint32_t milliseconds);

// Longest wait for one top-up: a player that stops answering costs a reader
// this long, never its thread.
constexpr uint32_t TOPUP_WAIT_LIMIT = 10000;
