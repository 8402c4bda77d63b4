// Game speech: the phrase data with the asynchronous reader that loads
// phrases, chant packs and anthem banks in the background, and the base hooks
// the commentary engine reaches the game through.
//
// Speech itself (phrase requests, sentences, name packs) is not here yet: its
// set-up leaves speech off, so the commentary says nothing.
#include "audio/audio.h"

#include <cstdio>
#include <cstring>

#include "lib/core/memory.h"
#include "lib/core/queue.h"
#include "lib/core/threads.h"
#include "lib/io/asyncread.h"
#include "lib/io/files.h"
#include "shell/loader.h"
#include "shell/paths.h"

namespace {

constexpr int LOADRECORDS = 16;
constexpr int READERREQUESTS = 16;

// One load in flight: what the reader was asked and whom to tell.
struct LoadRecord {
    LoadRecord* link;
    int32_t request;
    int32_t size;   // the file's size when the load was queued
    void* argument;
    AudLoadDone completion;
    AudLoadFailed failure;
};

struct PhraseData {
    bool open = false;
    void* header = nullptr;   // "PHRS.HDR"
    void* types = nullptr;    // "TYPE.PBK"
    FileHandle handle = 0;    // "PHRS.PBK" for direct reads
    Mutex* inflightlock = nullptr;
    LoadRecord* records = nullptr;   // "STRASYNCH"
    Queue freerecords{};
    Queue inflight{};
};
PhraseData phrases;

struct InFlightHold {
    InFlightHold() { lockmutex(phrases.inflightlock); }
    ~InFlightHold() { unlockmutex(phrases.inflightlock); }
    InFlightHold(const InFlightHold&) = delete;
    InFlightHold& operator=(const InFlightHold&) = delete;
};

int hasrequest(void* element, void* argument)
{
    return static_cast<LoadRecord*>(element)->request == *static_cast<int32_t*>(argument);
}

// Takes the in-flight record of a request off the list, or null. The list's
// mutex is never held while the reader is called: the reader takes its own
// locks, and under them its queues' locks.
LoadRecord* takeinflight(int32_t request)
{
    InFlightHold hold;
    return static_cast<LoadRecord*>(qfetch(&phrases.inflight, hasrequest, &request));
}

void giveback(LoadRecord* r)
{
    InFlightHold hold;
    qbottom(&phrases.freerecords, r);
}

// The reader's completion, on the main thread from the system tasks: the
// record's own routine says how the load went.
void loaddone(int32_t request)
{
    if (!phrases.open)
        return;
    LoadRecord* r = takeinflight(request);
    if (!r)
        return;
    const int status = getasyncreadstatus(request);
    if (status > 0 && r->completion)
        r->completion(r->argument, r->size);
    else if (status <= 0 && r->failure)
        r->failure(r->argument);
    giveback(r);
}

// Size of a file that can be opened, -1 when it cannot.
int32_t filesize(const char* path)
{
    FileHandle h = 0;
    if (!path[0] || !openfile(path, FILEOPEN_READ | FILEOPEN_SHAREREAD, 0, &h))
        return -1;
    int32_t size = -1;
    if (!getfileinfo(h, nullptr, nullptr, &size))
        size = -1;
    closefile(h);
    return size;
}

char* phrasepath(char* buffer, const char* name)
{
    char relative[GAMEPATH_SIZE];
    audmakespeechpath(relative, name);
    return makegamefilepath(buffer, relative);
}

}

char* audmakespeechpath(char* buffer, const char* name)
{
    std::snprintf(buffer, GAMEPATH_SIZE, "AUDIO\\PHRS\\%s", name ? name : "");
    return buffer;
}

void audopenphrasedata()
{
    if (!audisenabled() || phrases.open)
        return;
    const uint32_t cls = static_cast<uint32_t>(audgetmemclass());
    char name[GAMEPATH_SIZE];
    void* header = loadgamefile(audmakespeechpath(name, "PHRS.HDR"), cls);
    void* types = loadgamefile(audmakespeechpath(name, "TYPE.PBK"), cls);
    void* records = header && types ? reservememadr("STRASYNCH", sizeof(LoadRecord) * LOADRECORDS, cls) : nullptr;
    if (!records) {
        for (void* b : {header, types})
            if (b)
                freememadr(b);
        return;
    }
    phrases.header = header;
    phrases.types = types;
    phrases.inflightlock = allocmutex();
    phrases.records = static_cast<LoadRecord*>(records);
    qinit(&phrases.freerecords, nullptr, nullptr);
    qinit(&phrases.inflight, nullptr, nullptr);
    for (int i = 0; i < LOADRECORDS; i++) {
        phrases.records[i] = LoadRecord{};
        qbottom(&phrases.freerecords, &phrases.records[i]);
    }
    initasync(READERREQUESTS);
    char path[GAMEPATH_SIZE];
    phrasepath(path, "PHRS.PBK");
    setasyncfile(path);
    if (!path[0] || !openfile(path, FILEOPEN_READ | FILEOPEN_SHAREREAD, 0, &phrases.handle))
        phrases.handle = 0;
    phrases.open = true;
}

void audclosephrasedata()
{
    if (!phrases.open)
        return;
    // Whoever waits on a load hears that it failed before its buffer can go.
    audcancelphraseloads();
    delasync();
    phrases.open = false;
    if (phrases.handle)
        closefile(phrases.handle);
    phrases.handle = 0;
    qfree(&phrases.inflight);
    qfree(&phrases.freerecords);
    freememadr(phrases.records);
    freememadr(phrases.header);
    freememadr(phrases.types);
    freemutex(phrases.inflightlock);
    phrases.inflightlock = nullptr;
    phrases.records = nullptr;
    phrases.header = phrases.types = nullptr;
}

int audphrasedataopen()
{
    return phrases.open ? 1 : 0;
}

void audcancelphraseloads()
{
    if (!phrases.open)
        return;
    entersyssection();
    for (;;) {
        LoadRecord* r;
        {
            InFlightHold hold;
            r = static_cast<LoadRecord*>(qpop(&phrases.inflight));
        }
        if (!r)
            break;
        cancelasyncload(r->request);
        if (r->failure)
            r->failure(r->argument);
        giveback(r);
    }
    leavesyssection();
}

int32_t audloadfileasync(const AudFileLoad* load)
{
    if (!phrases.open || !load || !load->name || !load->buffer)
        return 0;
    const int32_t size = filesize(load->name);
    if (size < 0) {
        if (load->failure)
            load->failure(load->argument);
        return 0;
    }
    LoadRecord* r;
    {
        InFlightHold hold;
        r = static_cast<LoadRecord*>(qpop(&phrases.freerecords));
        if (!r)
            return 0;
        *r = LoadRecord{nullptr, 0, size, load->argument, load->completion, load->failure};
        qbottom(&phrases.inflight, r);
    }
    // The reader is told the buffer's size: a larger file fails the load and
    // nothing is written past the buffer. Its completion comes from the
    // system tasks on this thread, so not before the number is noted.
    r->request = asyncloadfileadr(load->name, load->buffer, load->capacity, loaddone);
    if (r->request == 0) {
        {
            InFlightHold hold;
            qremove(&phrases.inflight, r);
        }
        giveback(r);
        return 0;
    }
    return r->request;
}

void audcancelfileasync(int32_t request)
{
    if (!phrases.open || request <= 0)
        return;
    LoadRecord* r = takeinflight(request);
    if (!r)
        return;
    cancelasyncload(request);
    if (r->failure)
        r->failure(r->argument);
    giveback(r);
}

// ---- the commentary's base hooks ------------------------------------------------

void* audfreeblock(void* block)
{
    if (block)
        freememadr(block);
    return nullptr;
}

int audallocblock(const char* name, void** owner, uint32_t size)
{
    if (!owner)
        return 0;
    *owner = size > 0 && size <= 0x7FFFFFFF
                 ? reservememadr(name ? name : "cmt", static_cast<int32_t>(size), static_cast<uint32_t>(audgetmemclass()))
                 : nullptr;
    return *owner ? 1 : 0;
}

int audloadcommonfile(const char* name, void* buffer, uint32_t size)
{
    if (!name || !buffer || size == 0)
        return 0;
    char path[GAMEPATH_SIZE];
    if (std::snprintf(path, sizeof path, "common\\%s", name) >= static_cast<int>(sizeof path))
        return 0;
    void* block = loadgamefile(path, static_cast<uint32_t>(audgetmemclass()));
    if (!block)
        return 0;
    // Only a file of exactly the table's size is read over it; any other is
    // there but refused.
    const uint32_t bytes = getmemsize(block);
    const int ok = bytes == size ? 1 : -1;
    if (ok == 1)
        std::memcpy(buffer, block, bytes);
    freememadr(block);
    return ok;
}

// ---- speech: off until the speech layer is built ------------------------------

void audinitspeech() {}
void audshutspeech() {}
int audspeechloaded()
{
    return 0;
}
void audservicespeech() {}
void audstopcommentary() {}
void audloadteamnames() {}
void audunloadteamnames() {}
void audloadplayernames() {}
void audunloadplayernames() {}
