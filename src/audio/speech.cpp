// Game speech: the phrase data with the asynchronous reader that loads
// phrases, chant packs and anthem banks in the background, and the base hooks
// the commentary engine reaches the game through.
//
// Speech: eight requests, each with a phrase buffer, pass from free to ready
// (loading, then loaded) to playing (handed to the sound library's sentence)
// and back to free. A phrase may bring a player's or the teams' names from
// the name packs of the match.
#include "audio/audio.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "db/competition.h"
#include "db/database.h"
#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/core/queue.h"
#include "lib/core/threads.h"
#include "lib/io/asyncread.h"
#include "lib/io/bigfile.h"
#include "lib/io/files.h"
#include "lib/sound/sndlib.h"
#include "lib/sound/speech.h"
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

// A record taken off the in-flight list: its read is called off and its
// failure routine told. False for none.
bool cancelrecord(LoadRecord* r)
{
    if (!r)
        return false;
    cancelasyncload(r->request);
    if (r->failure)
        r->failure(r->argument);
    giveback(r);
    return true;
}

int hasargument(void* element, void* argument)
{
    return static_cast<LoadRecord*>(element)->argument == argument;
}

bool cancelloadfor(void* argument)
{
    if (!phrases.open)
        return false;
    LoadRecord* r;
    {
        InFlightHold hold;
        r = static_cast<LoadRecord*>(qfetch(&phrases.inflight, hasargument, argument));
    }
    return cancelrecord(r);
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

// A free load record filled and put at the end of the in-flight list; null
// when all are busy.
LoadRecord* takerecord(int32_t size, void* argument, AudLoadDone completion, AudLoadFailed failure)
{
    InFlightHold hold;
    LoadRecord* r = static_cast<LoadRecord*>(qpop(&phrases.freerecords));
    if (!r)
        return nullptr;
    *r = LoadRecord{nullptr, 0, size, argument, completion, failure};
    qbottom(&phrases.inflight, r);
    return r;
}

// The reader's answer to a queued record: its request number, or 0 when it
// refused, and the record goes back. Completions come from the system tasks
// on this thread, so never before the number is noted.
int32_t startedor0(LoadRecord* r)
{
    if (r->request != 0)
        return r->request;
    {
        InFlightHold hold;
        qremove(&phrases.inflight, r);
    }
    giveback(r);
    return 0;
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
    // Both are archives whose directories the files hold whole, or they are
    // refused as a missing file is: every lookup of a row then reads inside
    // them, and damaged data never meets the archive reader's fatal report.
    const bool whole = header && types && bigimagefits(header, getmemsize(header)) &&
                       bigimagefits(types, getmemsize(types));
    void* records = whole ? reservememadr("STRASYNCH", sizeof(LoadRecord) * LOADRECORDS, cls) : nullptr;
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
        if (!cancelrecord(r))
            break;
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
    LoadRecord* r = takerecord(size, load->argument, load->completion, load->failure);
    if (!r)
        return 0;
    // The reader is told the buffer's size: a larger file fails the load and
    // nothing is written past the buffer.
    r->request = asyncloadfileadr(load->name, load->buffer, load->capacity, loaddone);
    return startedor0(r);
}

void audcancelfileasync(int32_t request)
{
    if (!phrases.open || request <= 0)
        return;
    cancelrecord(takeinflight(request));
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

// ---- game speech -------------------------------------------------------------------

namespace {

constexpr int REQUESTS = 8;
constexpr uint32_t INFO_LARGEST = 8;
constexpr uint32_t INFO_VERSION = 12;
// A phrase record above this is taken for a damaged "PHRS.INF": eight
// buffers of it would not fit the sound memory anyway.
constexpr uint32_t LARGEST_MAX = 1u << 20;

enum : int { PHRASE_DONE = 7, PHRASE_NOTSTARTED = 8, SENTENCE_PLAYING = 3 };

struct SpeechRequest {
    SpeechRequest* link;
    int32_t row;
    int32_t variant;
    int32_t nameid;
    int32_t team;
    int32_t spare;
    int32_t urgency;
    void (*play)(SpeechRequest*);
    uint8_t type;
    int32_t loaded;
    uint8_t* buffer;
    SoundPackEntry entry;   // the phrase in the shared bank while loaded
    int32_t phrase;         // its place in the sound library's phrase queue, -1 none
};

struct Speech {
    bool loaded = false;
    uint8_t* info = nullptr;   // "PHRS.INF"
    uint32_t largest = 0;
    int32_t buffersize = 0;
    uint8_t* patches = nullptr;   // "SPCPATCH"
    SpeechRequest* requests = nullptr;   // "SPCEVENT"
    Queue freelist{}, ready{}, playing{};
};
Speech speech;

// The name packs of the match: team names in pack group 1, player names in 3.
struct NamePacks {
    bool teams = false, players = false;
};
NamePacks names;

bool speaking()
{
    return speech.loaded && audscalevolume(AUDVOL_SPEECH, 100) > 0;
}

// Where variant v of row r lies in "PHRS.PBK", its record size and its
// phrase type byte; false for a variant the archives do not hold or a record
// no phrase buffer can take.
bool locatevariant(int32_t row, int32_t variant, int32_t* offset, int32_t* size, uint8_t* type)
{
    if (!phrases.open || row < 0 || variant < 0)
        return false;
    const uint32_t headersize = getmemsize(phrases.header), typessize = getmemsize(phrases.types);
    uint32_t at = 0, bytes = 0;
    if (!findbigentry(phrases.header, headersize, nullptr, row, &at, &bytes) || bytes < 4)
        return false;
    const uint32_t block = readle32(static_cast<const uint8_t*>(phrases.header) + at);
    if (!findbigentry(phrases.types, typessize, nullptr, row, &at, &bytes))
        return false;
    const uint8_t* variants = static_cast<const uint8_t*>(phrases.types) + at;
    if (!bigimagefits(variants, bytes))
        return false;
    uint32_t vat = 0, vbytes = 0;
    const char* name = findbigentry(variants, bytes, nullptr, variant, &vat, &vbytes);
    if (!name || vbytes < 8)
        return false;
    const uint64_t where = uint64_t{block} + readle32(variants + vat);
    const uint32_t length = readle32(variants + vat + 4);
    if (length == 0 || length > speech.largest || where + length > 0x7FFFFFFF)
        return false;
    *offset = static_cast<int32_t>(where);
    *size = static_cast<int32_t>(length);
    *type = static_cast<uint8_t>(name[0]);
    return true;
}

const TeamInfo* matchteam(int side)
{
    const MatchTeamSetup* setup = tourgetsetup(side);
    return setup ? setup->team : nullptr;
}

// The name entries a phrase type asks for, in the order they are said
// relative to the phrase; false when one of them is not loaded or the type
// names nothing it knows.
struct PhraseNames {
    SoundPackEntry* before = nullptr;
    SoundPackEntry* after[2] = {};
};
bool findnames(const SpeechRequest* r, PhraseNames* names)
{
    const int type = r->type & 0x3F, n = r->type >> 6;
    switch (type) {
    case 0:
        return true;
    case 2:
        names->before = audfindentry(3, r->nameid, n);
        return names->before != nullptr;
    case 4:
    case 6:
        names->after[0] = audfindentry(3, r->nameid, type == 6 ? n + 2 : n);
        return names->after[0] != nullptr;
    case 7: {
        const TeamInfo* first = matchteam(0);
        const TeamInfo* second = matchteam(1);
        if (!first || !second)
            return false;
        names->after[0] = audfindentry(1, audteamnamepack(first), 0);
        names->after[1] = audfindentry(1, audteamnamepack(second), 1);
        return names->after[0] && names->after[1];
    }
    default:
        return false;
    }
}

int addphrase(const SoundPackEntry* e)
{
    return e && e->bankindex >= 0 ? SNDphraseadd(audgetpackbank(), e->bankindex, 0) : -1;
}

void playrequest(SpeechRequest* r)
{
    r->phrase = -1;
    PhraseNames names;
    if ((r->type & 0x3F) < 8 && findnames(r, &names)) {
        addphrase(names.before);
        r->phrase = addphrase(&r->entry);
        for (const SoundPackEntry* e : names.after)
            addphrase(e);
    }
    SNDsentencestart();
}

void freerequest(SpeechRequest* r)
{
    audunregisterentry(&r->entry);
    r->loaded = 0;
    r->phrase = -1;
    qbottom(&speech.freelist, r);
}

void phraseloaded(void* argument, int32_t size)
{
    SpeechRequest* r = static_cast<SpeechRequest*>(argument);
    r->entry = SoundPackEntry{{-1, -1}, -1, static_cast<uint16_t>(readle16(r->buffer + SOUNDPACKENTRY_KINDOFFSET)),
                              r->buffer + SOUNDPACKENTRY_HEADERSIZE,
                              static_cast<uint32_t>(size) - SOUNDPACKENTRY_HEADERSIZE};
    audregisterentry(&r->entry);
    r->loaded = 1;
}

void phrasefailed(void* argument)
{
    SpeechRequest* r = static_cast<SpeechRequest*>(argument);
    qremove(&speech.ready, r);
    freerequest(r);
}

// Starts reading a request's phrase: at once (a sentence phrase) or in the
// background (an event phrase). False when it could not start.
bool startload(SpeechRequest* r, bool now)
{
    int32_t offset = 0, size = 0;
    if (!locatevariant(r->row, r->variant, &offset, &size, &r->type))
        return false;
    if (size < static_cast<int32_t>(SOUNDPACKENTRY_HEADERSIZE) || size > speech.buffersize)
        return false;
    PhraseNames names;
    if ((r->type & 0x3F) != 0 && !findnames(r, &names))
        return false;
    if (now) {
        if (!phrases.handle)
            return false;
        entersyssection();
        const bool read = seekfile(phrases.handle, offset) && readfile(phrases.handle, r->buffer, size) == size;
        leavesyssection();
        if (read)
            phraseloaded(r, size);
        return read;
    }
    LoadRecord* record = takerecord(size, r, phraseloaded, phrasefailed);
    if (!record)
        return false;
    record->request = asyncloadsegment(offset, r->buffer, size, loaddone);
    return startedor0(record) != 0;
}

SpeechRequest* takerequest(int32_t nameid, int32_t team, int32_t row, int32_t variant, int32_t urgency)
{
    SpeechRequest* r = static_cast<SpeechRequest*>(qpop(&speech.freelist));
    if (!r)
        return nullptr;
    r->row = row;
    r->variant = variant;
    r->nameid = nameid;
    r->team = team;
    r->urgency = urgency;
    r->play = playrequest;
    r->type = 0;
    r->loaded = 0;
    r->phrase = -1;
    return r;
}

// Every request handed to the sound library goes back, its phrase out of
// the bank.
void dropplaying()
{
    while (SpeechRequest* r = static_cast<SpeechRequest*>(qpop(&speech.playing)))
        freerequest(r);
}

bool phrasedone(const SpeechRequest* r)
{
    if (r->phrase < 0)
        return true;
    const int status = SNDphrasestatus(r->phrase);
    // A phrase that never started while no sentence runs never will.
    return status == PHRASE_DONE || status < 0 ||
           (status == PHRASE_NOTSTARTED && SNDsentencestatus() != SENTENCE_PLAYING);
}

void playnext()
{
    SpeechRequest* r = static_cast<SpeechRequest*>(qpop(&speech.ready));
    if (!r)
        return;
    if (!r->loaded) {
        qpush(&speech.ready, r);
        return;
    }
    r->play(r);
    qbottom(&speech.playing, r);
}

int nameloaded(std::vector<int32_t>& ids, int32_t id)
{
    for (int32_t i : ids)
        if (i == id)
            return 1;
    return 0;
}

}  // namespace

int32_t audteamnamepack(const TeamInfo* team)
{
    return team ? (team->nameid ? team->nameid : team->id) : -1;
}

int32_t audplayernamesample(const PlayerInfo* player)
{
    return player ? (player->nameid ? player->nameid : player->id) : -1;
}

void audinitspeech()
{
    if (!audisenabled() || speech.loaded)
        return;
    if (SNDspeechinit(audscalevolume(AUDVOL_SPEECH, 100)) < 0)
        return;
    const uint32_t cls = static_cast<uint32_t>(audgetmemclass());
    char name[GAMEPATH_SIZE];
    uint8_t* info = static_cast<uint8_t*>(loadgamefile(audmakespeechpath(name, "PHRS.INF"), cls));
    const uint32_t infosize = info ? getmemsize(info) : 0;
    // The version text must end inside the file.
    const bool sound = infosize > INFO_VERSION && std::memchr(info + INFO_VERSION, 0, infosize - INFO_VERSION) &&
                       readle32(info + INFO_LARGEST) <= LARGEST_MAX;
    const uint32_t largest = sound ? readle32(info + INFO_LARGEST) : 0;
    const int32_t buffersize = static_cast<int32_t>((largest + SOUNDPACKENTRY_HEADERSIZE) / 1024 + 1) * 1024;
    void* patches = sound ? reservememadr("SPCPATCH", buffersize * REQUESTS, cls) : nullptr;
    void* requests = patches ? reservememadr("SPCEVENT", sizeof(SpeechRequest) * REQUESTS, cls) : nullptr;
    if (!requests) {
        for (void* b : {static_cast<void*>(info), patches})
            if (b)
                freememadr(b);
        if (iSNDstate().speechrestore)
            iSNDstate().speechrestore();
        return;
    }
    speech.info = info;
    speech.largest = largest;
    speech.buffersize = buffersize;
    speech.patches = static_cast<uint8_t*>(patches);
    speech.requests = static_cast<SpeechRequest*>(requests);
    qinit(&speech.freelist, nullptr, nullptr);
    qinit(&speech.ready, nullptr, nullptr);
    qinit(&speech.playing, nullptr, nullptr);
    for (int i = 0; i < REQUESTS; i++) {
        SpeechRequest& r = speech.requests[i];
        r = SpeechRequest{};
        r.buffer = speech.patches + i * buffersize;
        r.entry = SoundPackEntry{{-1, -1}, -1, 0, nullptr, 0};
        r.phrase = -1;
        qbottom(&speech.freelist, &r);
    }
    speech.loaded = true;
}

void audshutspeech()
{
    if (!speech.loaded)
        return;
    // A load still in flight would write into a buffer about to go.
    audcancelphraseloads();
    // Names are only said with speech: they go with it.
    audunloadteamnames();
    audunloadplayernames();
    if (audsentenceplaying())
        SNDsentencestop();
    for (int i = 0; i < REQUESTS; i++)
        audunregisterentry(&speech.requests[i].entry);
    if (iSNDstate().speechrestore)
        iSNDstate().speechrestore();
    qfree(&speech.freelist);
    qfree(&speech.ready);
    qfree(&speech.playing);
    freememadr(speech.requests);
    freememadr(speech.patches);
    freememadr(speech.info);
    speech.loaded = false;
    speech.info = nullptr;
    speech.largest = 0;
    speech.buffersize = 0;
    speech.patches = nullptr;
    speech.requests = nullptr;
}

int audspeechloaded()
{
    return speech.loaded ? 1 : 0;
}

const char* audspeechversion()
{
    return speech.loaded ? reinterpret_cast<const char*>(speech.info + INFO_VERSION) : nullptr;
}

void audsetspeechvolume(int percent)
{
    if (speech.loaded)
        SNDspeechautovol(audscalevolume(AUDVOL_SPEECH, percent), 1);
}

int audsentenceplaying()
{
    return speech.loaded && SNDsentencestatus() == SENTENCE_PLAYING ? 1 : 0;
}

int audphrasevariants(int32_t row)
{
    if (!phrases.open || row < 0)
        return 0;
    uint32_t at = 0, bytes = 0;
    if (!findbigentry(phrases.types, getmemsize(phrases.types), nullptr, row, &at, &bytes))
        return 0;
    const uint8_t* variants = static_cast<const uint8_t*>(phrases.types) + at;
    return bigimagefits(variants, bytes) ? static_cast<int>(countbigentries(variants, bytes)) : 0;
}

int audsayevent(int32_t nameid, int32_t team, int32_t row, int32_t variant, int32_t urgency)
{
    if (!speaking())
        return 0;
    if (qlength(&speech.ready) != 0 || qlength(&speech.playing) != 0) {
        if (urgency == 2) {
            // An urgent phrase goes before everything: what is still
            // loading is dropped (its failure returns it), what plays stops.
            audcancelphraseloads();
            SNDsentencestop();
            dropplaying();
        } else if (urgency != 1) {
            return 0;
        }
    }
    SpeechRequest* r = takerequest(nameid, team, row, variant, urgency);
    if (!r)
        return 0;
    if (!startload(r, false)) {
        qbottom(&speech.freelist, r);
        return 0;
    }
    qbottom(&speech.ready, r);
    return 1;
}

int audaddsentencephrase(int32_t row, int32_t variant, int32_t urgency)
{
    if (!speaking())
        return 0;
    SpeechRequest* r = takerequest(0, -1, row, variant, urgency);
    if (!r)
        return 0;
    if (!startload(r, true)) {
        freerequest(r);
        return 0;
    }
    qbottom(&speech.ready, r);
    return 1;
}

int audflushsentence()
{
    if (!speech.loaded)
        return 1;
    while (SpeechRequest* r = static_cast<SpeechRequest*>(qpop(&speech.ready))) {
        if (!r->loaded) {
            // Still loading: the load is called off first, or it would
            // later write into a request that is free again. Its failure
            // routine returns the request.
            if (!cancelloadfor(r))
                freerequest(r);
            continue;
        }
        r->play(r);
        qbottom(&speech.playing, r);
    }
    return 1;
}

int audsaynamenow(int32_t nameid, int32_t kind)
{
    if (!speech.loaded || audsentenceplaying() || qlength(&speech.ready) != 0 || qlength(&speech.playing) != 0)
        return 0;
    const SoundPackEntry* e = audfindentry(3, nameid, kind);
    if (addphrase(e) < 0)
        return 0;
    SNDsentencestart();
    return 1;
}

void audservicespeech()
{
    if (!speech.loaded)
        return;
    while (SpeechRequest* r = static_cast<SpeechRequest*>(qpop(&speech.playing))) {
        if (!phrasedone(r)) {
            qpush(&speech.playing, r);
            break;
        }
        freerequest(r);
    }
    playnext();
}

void audstopcommentary()
{
    if (!speech.loaded)
        return;
    if (audsentenceplaying())
        SNDsentencestop();
    dropplaying();
    // What waits would otherwise be heard after the part it was about has
    // ended: it goes too, a load still in flight called off first.
    while (SpeechRequest* r = static_cast<SpeechRequest*>(qpop(&speech.ready)))
        if (r->loaded || !cancelloadfor(r))
            freerequest(r);
}

void audloadteamnames()
{
    if (!speech.loaded || names.teams)
        return;
    const TeamInfo* first = matchteam(0);
    const TeamInfo* second = matchteam(1);
    char name[GAMEPATH_SIZE];
    for (const TeamInfo* t : {first, second}) {
        if (!t || (t == second && first && first->id == second->id))
            continue;
        std::snprintf(name, sizeof name, "AUDIO\\TEAM\\A_T%04d.PBK", static_cast<int>(audteamnamepack(t)));
        audloadpack(audteamnamepack(t), name, audgetmemclass());
    }
    names.teams = true;
}

void audunloadteamnames()
{
    audfreegroup(1);
    names.teams = false;
}

void audloadplayernames()
{
    if (!speech.loaded || names.players)
        return;
    // Starters first, so that when memory runs short the names heard most
    // are the ones loaded; among equals the later-queued first.
    std::vector<int32_t> starters, others;
    for (int side = 0; side < 2; side++) {
        const MatchTeamSetup* setup = tourgetsetup(side);
        if (!setup || !setup->squad)
            continue;
        for (const SquadPlace& place : setup->squad->places) {
            if (place.player == 0)
                continue;
            const PlayerInfo* p = nullptr;
            for (const PlayerInfo* candidate : setup->players)
                if (candidate && candidate->id == place.player)
                    p = candidate;
            const int32_t sample = audplayernamesample(p);
            if (sample > 0)
                (place.active ? starters : others).push_back(sample);
        }
    }
    std::vector<int32_t> loaded;
    char name[GAMEPATH_SIZE];
    for (const std::vector<int32_t>* list : {&starters, &others})
        for (auto at = list->rbegin(); at != list->rend(); ++at) {
            // A player on both sides (a team against itself) is one pack.
            if (nameloaded(loaded, *at))
                continue;
            loaded.push_back(*at);
            std::snprintf(name, sizeof name, "AUDIO\\PLRS\\P%05d.PBK", static_cast<int>(*at));
            audloadpack(*at, name, audgetmemclass());
        }
    names.players = true;
}

void audunloadplayernames()
{
    audfreegroup(3);
    names.players = false;
}

namespace {

int viewitem(void* element, void* argument)
{
    const SpeechRequest* r = static_cast<SpeechRequest*>(element);
    static_cast<std::vector<AudSpeechItem>*>(argument)->push_back({r->row, r->loaded, r->phrase});
    return 1;
}

}  // namespace

AudSpeechView audspeechview()
{
    AudSpeechView v{{}, {}, 0};
    if (!speech.loaded)
        return v;
    qsafeiterate(&speech.ready, viewitem, &v.ready);
    qsafeiterate(&speech.playing, viewitem, &v.playing);
    v.free = static_cast<int>(qlength(&speech.freelist));
    return v;
}
