#include "lib/io/loadfile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "lib/io/pack.h"
#include "lib/core/systask.h"
#include "os/files.h"
#include "lib/core/fatal.h"
#include "lib/io/files.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"

namespace {

const char* const LOADFILE_SITE = "cmn\\loadfile";
const char* const SAVEFILE_SITE = "cmn\\savefile";
const char* const LOADSHAPE_SITE = "cmn\\loadshp";
const char* const IOCOORD_SITE = "win\\iocoord";

// ---- top-up state ----

std::atomic<TopupStreamFunc> topupfunc{nullptr};
std::atomic<int> topupdone{0};
std::atomic<Event> topupevent{nullptr};
std::mutex eventmaking;

// How often a waiter off the main thread looks at the done flag again: the
// event is auto-reset, so with two waiters only one wakes on a signal.
constexpr uint32_t TOPUP_WAIT_SLICE = 50;

Event topupeventmade()
{
    Event event = topupevent.load();
    if (event)
        return event;
    std::lock_guard<std::mutex> hold(eventmaking);
    if (!topupevent.load())
        topupevent.store(createevent());
    return topupevent.load();
}

void marktopupdone()
{
    topupdone.store(1);
    if (Event event = topupevent.load())
        setevent(event);
}

// ---- search state ----

struct Search {
    bool running = false;
    std::vector<os::FindEntry> entries;
    size_t next = 0;
    char pattern[FINDPATTERN_SIZE + 1] = {};
    size_t prefixlength = 0;
    char found[FINDNAME_SIZE + 1] = {};
};
Search search;

void endsearch()
{
    search.running = false;
    search.entries.clear();
    search.next = 0;
}

// ---- shape loading ----

std::atomic<ShapeFileLoader> shapeloader{nullptr};

// Without the game's verifying loader: the whole file, unpacked into a block
// of its own when it is packed.
void* loadunpacked(const char* name, uint32_t flags)
{
    void* block = loadfile(name, flags);
    if (!block)
        return nullptr;
    const uint32_t length = getmemsize(block);
    const uint32_t size = unpacksizebounded(block, length);
    if (size == 0)
        return block;
    liberrorfile = LOADSHAPE_SITE;
    liberrorline = __LINE__;
    void* unpacked = reservememadr(name, static_cast<int32_t>(size), flags);
    if (unpacked && unpackbounded(block, length, unpacked, size, libreporterrors) != size) {
        freememadr(unpacked);
        unpacked = nullptr;
    }
    freememadr(block);
    return unpacked;
}

// Opens a file to be read whole: its size, or 0 with nothing left open when
// it cannot be opened or is empty.
int32_t openwhole(const char* name, FileHandle* handle)
{
    int32_t size = 0;
    if (!openhandlea(name, handle, nullptr, &size))
        return 0;
    if (size <= 0) {
        closehandle(*handle);
        return 0;
    }
    return size;
}

bool isshapesignature(const char* bytes)
{
    return std::memcmp(bytes, "SHPI", 4) == 0 || std::memcmp(bytes, "SHPF", 4) == 0;
}

}  // namespace

// ---- whole files -------------------------------------------------------------

void* loadfile(const char* name, uint32_t flags)
{
    topupandwait(500);
    FileHandle handle = 0;
    const int32_t size = openwhole(name, &handle);
    if (!size)
        return nullptr;
    // 270 bytes a millisecond and a second's seek is what a slow CD gives.
    topupandwait(1000 + static_cast<uint32_t>(size) / 270);
    liberrorfile = LOADFILE_SITE;
    liberrorline = __LINE__;
    void* block = reservememadr(name, size, flags);
    // A file that shrank or failed under us must not pass for a whole one.
    if (block && readhandle(handle, block, size) != size) {
        freememadr(block);
        block = nullptr;
    }
    closehandle(handle);
    return block;
}

void* loadfilequiet(const char* name, uint32_t flags)
{
    return quietly([&] { return loadfile(name, flags); });
}

void* loadfileadr(const char* name, void* dest, int32_t capacity)
{
    topupandwait(400);
    FileHandle handle = 0;
    const int32_t size = openwhole(name, &handle);
    if (!size)
        return nullptr;
    if (!dest || size > capacity) {
        closehandle(handle);
        return nullptr;
    }
    topupandwait(400 + static_cast<uint32_t>(size) / 450);
    const int32_t got = readhandle(handle, dest, size);
    closehandle(handle);
    return got == size ? dest : nullptr;
}

void* loadfileadrquiet(const char* name, void* dest, int32_t capacity)
{
    return quietly([&] { return loadfileadr(name, dest, capacity); });
}

int32_t savefileadr(const char* name, const void* source, int32_t length)
{
    FileHandle handle = 0;
    if (!openhandlew(name, &handle, nullptr, nullptr)) {
        if (libreporterrors)
            libfatal(SAVEFILE_SITE, __LINE__, "savefileadr - OPEN FAILED FOR FILE '%s'\n", name ? name : "");
        return 0;
    }
    const int32_t written = length > 0 && source ? writehandle(handle, source, length) : 0;
    closehandle(handle);
    // A short write leaves a damaged file: the caller must not take it as saved.
    if (written <= 0 || written != length) {
        if (libreporterrors)
            libfatal(SAVEFILE_SITE, __LINE__, "savefileadr - WRITE FAILED FOR FILE '%s'\n", name ? name : "");
        return 0;
    }
    return written;
}

int32_t savefileadrquiet(const char* name, const void* source, int32_t length)
{
    return quietly([&] { return savefileadr(name, source, length); });
}

int removefile(const char* name)
{
    return deletefile(name) ? 0 : -1;
}

int fileexists(const char* name)
{
    FileHandle handle = 0;
    if (!openhandlereport(name, &handle, nullptr, nullptr, 0))
        return 0;
    closehandle(handle);
    return 1;
}

int32_t getfilesizereport(const char* name, int report)
{
    FileHandle handle = 0;
    int32_t size = 0;
    if (!openhandlereport(name, &handle, nullptr, &size, report))
        return 0;
    closehandle(handle);
    return size;
}

int32_t getfilesize(const char* name)
{
    return getfilesizereport(name, 1);
}

int32_t getfilesizequiet(const char* name)
{
    return getfilesizereport(name, 0);
}

// ---- the directory search -------------------------------------------------------

const char* findfile(const char* pattern)
{
    endsearch();
    if (!pattern)
        return nullptr;
    const size_t length = strnlen(pattern, FINDPATTERN_SIZE + 1);
    // A cut pattern would find other files than the caller asked for.
    if (length > static_cast<size_t>(FINDPATTERN_SIZE))
        return nullptr;
    std::memcpy(search.pattern, pattern, length);
    search.pattern[length] = '\0';
    // The prefix ends at the last separator; one in the very first place
    // (a rooted name) does not count.
    search.prefixlength = 0;
    for (size_t i = length; i-- > 1;) {
        if (ispathseparator(search.pattern[i]) || search.pattern[i] == ':') {
            search.prefixlength = i + 1;
            break;
        }
    }
    if (!os::findfiles(search.pattern, search.entries) || search.entries.empty()) {
        endsearch();
        return nullptr;
    }
    search.running = true;
    return findnextfile();
}

const char* findnextfile()
{
    if (!search.running)
        return nullptr;
    while (search.next < search.entries.size()) {
        const os::FindEntry& entry = search.entries[search.next++];
        const size_t namelength = entry.name.size();
        if (search.prefixlength + namelength > static_cast<size_t>(FINDNAME_SIZE))
            continue;
        std::memcpy(search.found, search.pattern, search.prefixlength);
        std::memcpy(search.found + search.prefixlength, entry.name.c_str(), namelength + 1);
        if (os::pathkind(search.found) == os::PathKind::file)
            return search.found;
    }
    endsearch();
    return nullptr;
}

// ---- shape files ---------------------------------------------------------------

void setshapeloader(ShapeFileLoader loader)
{
    shapeloader.store(loader);
}

void* loadshape(const char* name, uint32_t flags)
{
    if (!name)
        return nullptr;
    std::string full(name);
    const size_t cut = full.find_last_of(":/\\");
    if (full.find('.', cut == std::string::npos ? 0 : cut + 1) == std::string::npos)
        full += ".fsh";
    ShapeFileLoader loader = shapeloader.load();
    void* block = (loader ? loader : loadunpacked)(full.c_str(), flags);
    if (!block)
        return nullptr;
    // A file shorter than a signature is as wrong as a bad one, and must not
    // be read past its end.
    char found[5] = {};
    std::memcpy(found, block, std::min<uint32_t>(getmemsize(block), 4));
    if (getmemsize(block) >= 4 && isshapesignature(found))
        return block;
    if (libreporterrors)
        libfatal(LOADSHAPE_SITE, __LINE__,
                 "loadshape - '%s' UNRECOGNIZED SHAPEFILE SIGNITURE.\nFOUND '%4.4s'. REQUIRES '%s'.  USE KV TO "
                 "CONVERT?  ie KV %s -fsh\n",
                 full.c_str(), found, "SHPI", full.c_str());
    freememadr(block);
    return nullptr;
}

// ---- the stream top-up ----------------------------------------------------------

void settopupstreamfunc(TopupStreamFunc function)
{
    topupfunc.store(function);
    // Nobody is left to answer a top-up in progress: let its waiters go.
    if (!function)
        marktopupdone();
}

void requesttopup(uint32_t milliseconds)
{
    Event event = topupeventmade();
    TopupStreamFunc function = topupfunc.load();
    if (!function) {
        marktopupdone();
        return;
    }
    topupdone.store(0);
    resetevent(event);
    if (iscurrentthread(THREAD_MAIN)) {
        function(milliseconds);
    } else {
        lockmutex(liblock);
        function(milliseconds);
        unlockmutex(liblock);
    }
}

void signaltopupdone()
{
    if (!topupevent.load())
        return;
    marktopupdone();
}

int istopupdone()
{
    return topupdone.load();
}

void waittopupstream()
{
    using clock = std::chrono::steady_clock;
    const clock::time_point until = clock::now() + std::chrono::milliseconds(TOPUP_WAIT_LIMIT);
    if (iscurrentthread(THREAD_MAIN)) {
        if (issurfacelocked())
            libfatal(IOCOORD_SITE, __LINE__, "waittopupstream - CALLED FROM MAIN THREAD WHILE SURFACE LOCKED.\n");
        // The player is served by a system task on this very thread.
        while (topupevent.load() && !topupdone.load() && clock::now() < until) {
            sleepthread(1);
            runsystemtasks();
        }
        return;
    }
    Event event = topupevent.load();
    while (event && !topupdone.load()) {
        const clock::time_point now = clock::now();
        if (now >= until)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        waitevents(1, &event, std::min<uint32_t>(TOPUP_WAIT_SLICE, static_cast<uint32_t>(left) + 1));
    }
}

void topupandwait(uint32_t milliseconds)
{
    // Before the timer starts and after it stops nothing serves the player.
    if (!topupfunc.load() || !timerhz.load())
        return;
    requesttopup(milliseconds);
    waittopupstream();
}
