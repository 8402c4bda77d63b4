// The audio streamer (see sndstream.h).
#include "lib/sound/sndstream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/fatal.h"
#include "lib/core/systask.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/io/loadfile.h"
#include "lib/sound/banks.h"
#include "lib/sound/decoders.h"
#include "lib/sound/mixer.h"
#include "lib/sound/play.h"
#include "os/clock.h"

namespace {

constexpr const char* STREAMSOURCE = "cmn\\sstream";

constexpr int STATE_IDLE = 0;
constexpr int STATE_BUFFERING = 1;
constexpr int STATE_PLAYING = 2;
constexpr int STATE_FORMATCHANGE = 3;
constexpr int STATE_INTERRUPTED = 4;

constexpr int FEED_NORMAL = 0;
constexpr int FEED_HOLDING = 1;   // the voice holds the last buffered chunk
constexpr int FEED_SILENT = 2;    // that chunk was cleared and is repeated

constexpr int CHUNK_DATA = 12;             // a data chunk's samples start here
constexpr int MUSIC_PRELOAD = 15;
constexpr int INTERRUPT_SWITCH = 5000;     // bytes of the new file before switching
constexpr uint32_t PURGE_TICKS = 200;

// A buffered data chunk; `link` is -1 on the last chunk of the data.
struct Buffered {
    StreamChunkHeader* chunk;
    int32_t link;
};

struct Streamer {
    CdStream* stream = nullptr;
    std::deque<Buffered> list;
    StreamChunkHeader* current = nullptr;
    int32_t buffersize = 0;
    int voice = -1;
    int32_t chunksplayed = 0, bufferedchunks = 0, bufferedbytes = 0;
    alignas(4) uint8_t headerpatch[STREAM_HEADERPATCH] = {};
    uint8_t patchset = 0, headerread = 0, resolved = 0, ended = 0;
    uint8_t state = STATE_IDLE;
    uint8_t continuous = 1;
    uint8_t chunkspersecond = MUSIC_PRELOAD;
    uint8_t queuemode = 0;
    uint8_t channel = 0;
    int8_t volume = -1, pan = -1, bend = -1, fxlevel = -1;
    uint16_t startfailures = 0;
    uint8_t serviceinstalled = 0;
    int8_t filesqueued = 0, filesactive = 0;
    uint8_t feedstate = FEED_NORMAL;
    int32_t counts[STREAM_COUNTRING] = {};
    uint8_t countread = 0, countwrite = 0;
    int32_t received = 0, tobuffer = MUSIC_PRELOAD;
    int32_t topuptarget = 0;
    uint32_t topupdeadline = 0;
    PatchInfo previousformat{}, currentformat{};
    char lastname[STREAM_NAME] = {};
    // The files queued and not yet reached, and the one being read: a damaged
    // file is named in its report. Reaching a file's header takes its name.
    std::deque<std::string> queuednames;
    std::string readname;
    // Set when the file being read turned out damaged at its header: its
    // chunks are let go until the next file's header is read.
    uint8_t skipping = 0;
    // The data chunks the file being read said it holds (-1 before its count
    // chunk) and those read since its header or its last loop: once all are
    // in, a chunk that is no header begins the next file.
    int32_t filecount = -1, filedata = 0;
};
Streamer streamer;

const StreamSource CDSTREAMS = {
    startstreamplay, startstreamopen, queuestreamplay, queuestreamopen, queuestreamseek, interruptstreamopen,
    seekstreamnow, getstreamchunk, releasestreamchunk, getstreamlevel, isstreamfull, isstreamidle, havestreamblocks,
};
const StreamSource* source = &CDSTREAMS;

// What the feed hands out when nothing at all is buffered: silence in every
// coding the streamed decoders know.
alignas(4) const uint8_t SILENCE[4096] = {};
constexpr int SILENCE_FRAMES = 256;

// Files already reported as damaged: each is named once a run.
std::vector<std::string> reportednames;

bool setup()
{
    return iSNDstate().streamrestore != nullptr;
}

void release(StreamChunkHeader* chunk)
{
    if (chunk)
        source->release(streamer.stream, chunk);
}

int32_t chunksize(const StreamChunkHeader* chunk)
{
    return static_cast<int32_t>(readle32(chunk->size));
}

int32_t chunkword(const StreamChunkHeader* chunk)
{
    return static_cast<int32_t>(readle32(reinterpret_cast<const uint8_t*>(chunk) + STREAMCHUNK_HEADER));
}

void resetcounts()
{
    streamer.countread = streamer.countwrite = 0;
    streamer.counts[0] = -1;
}

// A chunk the voice has finished with: the data chunk it played last is given
// back, this one becomes the current one and its file's count goes down.
void takeplayed(StreamChunkHeader* chunk)
{
    release(streamer.current);
    streamer.current = chunk;
    streamer.bufferedchunks--;
    streamer.bufferedbytes -= chunksize(chunk);
    streamer.chunksplayed++;
    int32_t& left = streamer.counts[streamer.countread];
    if (left > 0 && --left == 0) {
        streamer.filesactive--;
        if (streamer.countread != streamer.countwrite)
            streamer.countread = uint8_t((streamer.countread + 1) % STREAM_COUNTRING);
    }
}

void handout(const StreamChunkHeader* chunk, const uint8_t** data, int* frames, int* bytes)
{
    *data = reinterpret_cast<const uint8_t*>(chunk) + CHUNK_DATA;
    *frames = std::max(chunkword(chunk), 0);
    *bytes = chunksize(chunk) - CHUNK_DATA;
}

// The streamed decoders' supply, called from the mix callback (lock held).
int feed(const uint8_t** data, int* frames, int* bytes)
{
    Streamer& s = streamer;
    if ((s.feedstate == FEED_HOLDING || s.feedstate == FEED_SILENT) && s.list.size() > 1) {
        takeplayed(s.list.front().chunk);
        s.list.pop_front();
        s.feedstate = FEED_NORMAL;
    }
    if (s.list.empty()) {
        if (s.ended)
            return 0;
        *data = SILENCE;
        *frames = SILENCE_FRAMES;
        *bytes = sizeof SILENCE;
        return 1;
    }
    if (s.list.size() == 1) {
        Buffered& head = s.list.front();
        // The last chunk of the data ends the voice once it has been played
        // (only then: handed out straight away it would be lost).
        if (head.link == -1 && s.feedstate != FEED_NORMAL) {
            takeplayed(head.chunk);
            s.list.pop_front();
            release(s.current);
            s.current = nullptr;
            s.ended = 1;
            s.feedstate = FEED_NORMAL;
            return 0;
        }
        if (s.feedstate == FEED_NORMAL) {
            s.feedstate = FEED_HOLDING;
        } else if (s.feedstate == FEED_HOLDING) {
            const int32_t room = chunksize(head.chunk) - CHUNK_DATA;
            iSNDclearchunk(reinterpret_cast<uint8_t*>(head.chunk) + CHUNK_DATA, chunkword(head.chunk), s.channel, room);
            s.feedstate = FEED_SILENT;
        }
        handout(head.chunk, data, frames, bytes);
        return s.feedstate == FEED_SILENT ? 1 : 0;
    }
    StreamChunkHeader* head = s.list.front().chunk;
    handout(head, data, frames, bytes);
    s.list.pop_front();
    takeplayed(head);
    return 0;
}

void releaselist()
{
    for (const Buffered& b : streamer.list)
        release(b.chunk);
    streamer.list.clear();
}

void releaseall()
{
    releaselist();
    release(streamer.current);
    streamer.current = nullptr;
}

void reset()
{
    Streamer& s = streamer;
    iSNDsetstreamfeed(feed);
    iSNDstate().streamrestore = [] { SNDstreamrestore(); };
    s.received = s.chunksplayed = s.bufferedchunks = s.bufferedbytes = 0;
    s.list.clear();
    s.voice = -1;
    s.state = STATE_IDLE;
    resetcounts();
    s.continuous = 1;
    s.feedstate = FEED_NORMAL;
    s.ended = 0;
    if (!s.serviceinstalled) {
        addsystemtask(iSNDstreamservice, 0, 1);
        s.serviceinstalled = 1;
    }
}

int chunksleft()
{
    return streamer.bufferedchunks - (streamer.feedstate == FEED_SILENT ? 1 : 0);
}

bool sameformat(const PatchInfo& a, const PatchInfo& b)
{
    return a.send == b.send && a.chunkspersecond == b.chunkspersecond && a.bits == b.bits &&
           a.compression == b.compression && a.rate == b.rate && a.channels == b.channels;
}

// The voice plays the header patch at the default key and velocity, as a
// streamed sample: a patch that has no such region could never start.
bool startable(const uint8_t* patch, size_t size)
{
    RegionReader reader(patch, patch + size);
    RegionTags r;
    bool any = false;
    while (reader.next(&r)) {
        if (127 < r.value[1] || 127 > r.value[2] || 60 < r.value[3] || 60 > r.value[4])
            continue;
        if (r.value[0] != SND_STREAMED)
            return false;
        any = true;
    }
    return any;
}

// A chunk of the file being read could not be used: the file is named once,
// and a damaged header lets the whole file go (its data would play as
// something else).
void damaged(bool header)
{
    Streamer& s = streamer;
    const std::string name = s.readname.empty() ? std::string("(the stream)") : s.readname;
    if (std::find(reportednames.begin(), reportednames.end(), name) == reportednames.end()) {
        reportednames.push_back(name);
        std::fprintf(stderr, "iSNDstreamservice - AUDIO STREAM %s IS DAMAGED: WHAT CANNOT BE PLAYED IS SKIPPED.\n",
                     name.c_str());
    }
    if (header) {
        s.skipping = 1;
        // The file has been reached, and is over.
        if (s.queuemode && s.filesqueued > 0)
            s.filesqueued--;
    }
}

// A data chunk the voice will not play: its file's count goes down by it, so
// that the file still ends when its last good chunk has been played.
void skipdata()
{
    int32_t& left = streamer.counts[streamer.countwrite];
    if (left > 1)
        --left;
}

int parseheader(StreamChunkHeader* chunk)
{
    Streamer& s = streamer;
    const int32_t size = chunksize(chunk) - static_cast<int32_t>(STREAMCHUNK_HEADER);
    if (size <= 0 || size > STREAM_HEADERPATCH) {
        // Cut to the buffer the patch would play as something else: a file
        // that holds one is damaged, and refused like any other.
        release(chunk);
        return SND_BADCHUNK;
    }
    alignas(4) uint8_t patch[STREAM_HEADERPATCH];
    std::memcpy(patch, streamchunkdata(chunk), size_t(size));
    // What the file says of our resolving means nothing here.
    if (size >= 4)
        patch[3] &= uint8_t(~PATCH_RESOLVED);
    PatchInfo info{};
    if (size < 4 || iSNDcheckpatch(patch, size_t(size), patch, size_t(size)) != 0 ||
        !startable(patch, size_t(size)) || iSNDextracthdrinfo(patch, size_t(size), &info) != 0) {
        release(chunk);
        return SND_BADCHUNK;
    }
    if (s.queuemode) {
        s.filesactive++;
        s.filesqueued--;
        s.previousformat = s.currentformat;
        s.currentformat = info;
        if (s.headerread && !sameformat(s.previousformat, s.currentformat)) {
            // What the previous file buffered plays first when it can; when
            // its voice cannot start, it is let go with the old voice.
            if (s.state != STATE_PLAYING && s.state != STATE_FORMATCHANGE)
                iSNDstreamstart();
            s.state = STATE_FORMATCHANGE;
        }
        s.headerread = 1;
    }
    if (s.resolved)
        iSNDunresolvetaggedpatch(s.headerpatch);
    std::memset(s.headerpatch, 0, sizeof s.headerpatch);
    std::memcpy(s.headerpatch, patch, size_t(size));
    s.resolved = iSNDresolvetaggedpatch(s.headerpatch, size_t(size), s.headerpatch, size_t(size)) >= 0;
    s.patchset = s.resolved;
    release(chunk);
    return s.resolved ? 1 : SND_BADCHUNK;
}

// The end of what the CD stream holds for us.
void endofdata()
{
    Streamer& s = streamer;
    if (s.continuous)
        return;
    if (s.list.empty())
        s.ended = 1;
    else
        s.list.back().link = -1;
}

// Takes chunks while there are any: false when the stream ended or a header
// (`stopatheader`) was parsed.
void takechunks(bool stopatheader)
{
    Streamer& s = streamer;
    for (;;) {
        StreamChunkHeader* chunk = source->getchunk(s.stream);
        if (!chunk)
            return;
        if (isstreamend(chunk))
            return;
        const uint8_t before = s.state;
        const int r = iSNDparsechunk(chunk);
        if (r == 3)
            s.received++;
        if (r == 1 && (stopatheader || s.state != before))
            return;
    }
}

void buffering()
{
    Streamer& s = streamer;
    for (;;) {
        if (!s.queuemode && s.received >= s.tobuffer)
            return;
        StreamChunkHeader* chunk = source->getchunk(s.stream);
        if (!chunk) {
            if (s.queuemode && s.patchset &&
                (s.received >= s.tobuffer || (s.received > 0 && (source->isfull(s.stream) || source->isidle()))))
                iSNDstreamstart();
            return;
        }
        if (isstreamend(chunk)) {
            if (s.queuemode && s.patchset && s.received > 0)
                iSNDstreamstart();
            return;
        }
        const uint8_t before = s.state;
        const int r = iSNDparsechunk(chunk);
        if (r == 3)
            s.received++;
        if (r == 1 && s.state != before)
            return;
    }
}

void topupdone()
{
    streamer.topuptarget = 0;
    signaltopupdone();
}

void removeservice()
{
    if (streamer.serviceinstalled) {
        removesystemtask(iSNDstreamservice);
        streamer.serviceinstalled = 0;
    }
}

int purge()
{
    Streamer& s = streamer;
    if (s.voice >= 0) {
        SNDstop(s.voice);
        const uint32_t since = iSNDstate().tick;
        const uint32_t began = os::milliseconds();
        while (SNDchandone(s.voice) == 0) {
            runsystemtasks(0);
            // The server may not run at all (output stopped): the clock bounds
            // the wait as well.
            if (iSNDstate().tick - since > PURGE_TICKS || os::milliseconds() - began > PURGE_TICKS * 10) {
                libfatal(STREAMSOURCE, __LINE__, "SNDstreampurge - COULDN'T STOP THE AUDIO STREAM VOICE, TIMED OUT.\n");
                break;
            }
            sleepthread(1);
        }
    }
    iSNDlock();
    releaseall();
    s.filesqueued = s.filesactive = 0;
    s.headerread = s.patchset = 0;
    s.lastname[0] = 0;
    s.queuednames.clear();
    s.readname.clear();
    s.skipping = 0;
    s.state = STATE_IDLE;
    s.voice = -1;
    s.bufferedchunks = s.bufferedbytes = 0;
    s.feedstate = FEED_NORMAL;
    resetcounts();
    iSNDunlock();
    settopupstreamfunc(nullptr);
    removeservice();
    return 0;
}

// A query of the streamer's state under the lock; -14 before the library starts.
template <class Query>
int query(Query ask)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    iSNDlock();
    const int answer = ask();
    iSNDunlock();
    return answer;
}

}  // namespace

void iSNDsetstreamsource(const StreamSource* s)
{
    source = s ? s : &CDSTREAMS;
}

int iSNDstreamstate()
{
    return streamer.state;
}

int iSNDstreamvoice()
{
    return streamer.voice;
}

int iSNDparsechunk(StreamChunkHeader* chunk)
{
    Streamer& s = streamer;
    iSNDlock();
    const uint32_t id = streamchunkid(chunk);
    const int32_t size = chunksize(chunk);
    int result;
    // Chunks with an argument word must hold it.
    const bool hasword = size >= int32_t(STREAMCHUNK_HEADER) + 4;
    if (id == STREAMID_HEADER) {
        // A header begins the next file: it is the one being read now.
        if (s.queuemode && !s.queuednames.empty()) {
            s.readname = s.queuednames.front();
            s.queuednames.pop_front();
        }
        s.filecount = -1;
        s.filedata = 0;
        result = parseheader(chunk);
        s.skipping = result < 0;
        if (result < 0)
            damaged(true);
    } else if (s.skipping && id != STREAMID_END) {
        // The rest of a file whose header was refused.
        release(chunk);
        result = 0;
    } else if (id == STREAMID_DATA && size >= CHUNK_DATA && (s.patchset || s.state != STATE_BUFFERING)) {
        s.bufferedchunks++;
        s.bufferedbytes += size;
        s.list.push_back(Buffered{chunk, 0});
        s.filedata++;
        result = 3;
    } else if (id == STREAMID_COUNT && hasword) {
        if (s.countread != s.countwrite || s.counts[s.countread] > 0)
            s.countwrite = uint8_t((s.countwrite + 1) % STREAM_COUNTRING);
        s.counts[s.countwrite] = chunkword(chunk);
        s.filecount = chunkword(chunk);
        release(chunk);
        result = 2;
    } else if (id == STREAMID_LOOP && hasword) {
        source->seeknow(s.stream, chunkword(chunk));
        s.filedata = 0;
        release(chunk);
        result = 4;
    } else if (id == STREAMID_END) {
        release(chunk);
        endofdata();
        result = 5;
    } else {
        // Data before any header, a chunk too short for what it must hold,
        // or one of no kind we know: it is skipped. After all of a file's
        // data it begins the next file, which lacks its header: that file
        // goes.
        release(chunk);
        if (s.queuemode && !s.queuednames.empty() &&
            (s.readname.empty() || (s.filecount >= 0 && s.filedata >= s.filecount))) {
            s.readname = s.queuednames.front();
            s.queuednames.pop_front();
            s.filecount = -1;
            s.filedata = 0;
            damaged(true);
        } else {
            if (id == STREAMID_DATA)
                skipdata();
            damaged(false);
        }
        result = SND_BADCHUNK;
    }
    iSNDunlock();
    return result;
}

int iSNDstreamservice(int, int)
{
    if (issurfacelocked())
        return 0;
    Streamer& s = streamer;
    iSNDlock();
    switch (s.state) {
    case STATE_BUFFERING:
        buffering();
        break;
    case STATE_PLAYING:
        takechunks(true);
        iSNDstreamchecktopup();
        break;
    case STATE_FORMATCHANGE:
        if (chunksleft() <= 0) {
            SNDstop(s.voice);
            if (SNDchandone(s.voice) == 1) {
                s.filesactive--;
                releaseall();
                reset();
                s.state = STATE_BUFFERING;
            }
        }
        break;
    case STATE_INTERRUPTED:
        iSNDstreamchecktopup();
        if (source->level(s.stream) > INTERRUPT_SWITCH) {
            releaselist();
            s.filesqueued = 1;
            s.filesactive = 0;
            s.received = s.chunksplayed = s.bufferedchunks = s.bufferedbytes = 0;
            resetcounts();
            s.feedstate = FEED_NORMAL;
            // Playing again before the new file's header is read, so that a
            // new format waits for the bridge to drain like any other.
            s.state = STATE_PLAYING;
            takechunks(false);
        }
        break;
    default:
        break;
    }
    iSNDunlock();
    return 0;
}

int iSNDstreamstart()
{
    Streamer& s = streamer;
    if (s.voice >= 0 && SNDchandone(s.voice) == 0)
        return -1;
    // Without a header read there is nothing to play (the service starts
    // the voice only after one).
    if (!s.patchset)
        return SND_BADARG;
    PlayDef d;
    SNDplaysetdef(&d);
    d.pan = s.pan;
    d.volume = s.volume;
    d.bend = s.bend;
    d.fxlevel = s.fxlevel;
    s.ended = 0;
    const int handle = iSNDplaytaggedpatch(s.headerpatch, &d);
    if (handle < 0) {
        if (++s.startfailures > 10000)
            libfatal(STREAMSOURCE, __LINE__, "iSNDstreamstart - FAILED TO START STREAMER VOICE 10000 TIMES, ABORTING.\n");
        return handle;
    }
    s.voice = handle;
    s.channel = static_cast<uint8_t>(iSNDchanindex(handle));
    s.chunkspersecond = iSNDstate().channels[s.channel].chunkspersecond;
    s.state = STATE_PLAYING;
    s.patchset = 0;
    s.startfailures = 0;
    settopupstreamfunc(SNDstreamsetbuftime);
    return handle;
}

void iSNDstreamchecktopup()
{
    Streamer& s = streamer;
    if (s.topuptarget <= 0)
        return;
    const int cps = s.chunkspersecond ? s.chunkspersecond : MUSIC_PRELOAD;
    const int buffered = std::max(chunksleft(), 0) * 1000 / cps;
    if (buffered >= s.topuptarget || source->isfull(s.stream) || source->isidle()) {
        topupdone();
    } else if (static_cast<int32_t>(timerticks.load() - s.topupdeadline) > 0) {
        libfatal(STREAMSOURCE, __LINE__, "iSNDstreamchecktopup - TIMED OUT ATTEMPTING TOP UP.\n");
        topupdone();
    }
}

int SNDstreamsetup(CdStream* stream, const PlayDef* d)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (setup()) {
        libfatal(STREAMSOURCE, __LINE__, "SNDstreamsetup - AUDIO STREAMER ALREADY SETUP. CALL SNDstreamrestore FIRST.\n");
        return SND_TOOEARLY;
    }
    Streamer& s = streamer;
    iSNDlock();
    s.lastname[0] = 0;
    s.queuemode = 1;
    s.buffersize = 0;
    PlayDef defaults;
    SNDplaysetdef(&defaults);
    const PlayDef& p = d ? *d : defaults;
    s.pan = p.pan;
    s.volume = p.volume;
    s.bend = p.bend;
    s.fxlevel = p.fxlevel;
    s.stream = stream;
    s.patchset = s.headerread = 0;
    s.filesqueued = s.filesactive = 0;
    s.queuednames.clear();
    s.readname.clear();
    s.skipping = 0;
    s.tobuffer = MUSIC_PRELOAD;
    reset();
    iSNDunlock();
    return 0;
}

int SNDstreamqueue(const char* name, int offset)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (!setup()) {
        libfatal(STREAMSOURCE, __LINE__, "SNDstreamqueue - STREAMER NOT INITIALIZED.\n");
        return SND_NOTINITIALISED;
    }
    Streamer& s = streamer;
    if (!name)
        return SND_BADARG;
    if (s.state == STATE_IDLE) {
        if (offset == 0) {
            source->startplay(s.stream, name);
        } else {
            source->startopen(s.stream, name);
            source->queueseek(s.stream, offset);
        }
        iSNDlock();
        reset();
        s.state = STATE_BUFFERING;
    } else {
        iSNDlock();
        if (s.filesqueued + s.filesactive >= STREAM_MAXFILES) {
            iSNDunlock();
            return SND_QUEUEFULL;
        }
        if (offset == 0) {
            if (!source->haveblocks(1)) {
                iSNDunlock();
                return SND_QUEUEFULL;
            }
            source->queueplay(s.stream, name);
        } else {
            if (!source->haveblocks(2)) {
                iSNDunlock();
                return SND_QUEUEFULL;
            }
            // The file queued last goes on from another place without
            // being opened again.
            if (std::strncmp(name, s.lastname, STREAM_NAME) != 0)
                source->queueopen(s.stream, name);
            source->queueseek(s.stream, offset);
        }
    }
    s.filesqueued++;
    std::snprintf(s.lastname, sizeof s.lastname, "%s", name);
    s.queuednames.emplace_back(s.lastname);
    iSNDunlock();
    return 0;
}

int SNDstreaminterrupt(const char* name, int offset)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    Streamer& s = streamer;
    if (!setup() || !name)
        return SND_NOTINITIALISED;
    if (s.state == STATE_INTERRUPTED)
        return -18;
    if (s.state != STATE_PLAYING)
        return SND_TOOEARLY;
    source->interruptopen(s.stream, name);
    source->queueseek(s.stream, offset);
    iSNDlock();
    const size_t keep = size_t(3 * s.chunkspersecond + 1);
    while (s.list.size() > keep) {
        StreamChunkHeader* dropped = s.list.back().chunk;
        s.list.pop_back();
        s.bufferedchunks--;
        s.bufferedbytes -= chunksize(dropped);
        release(dropped);
    }
    s.state = STATE_INTERRUPTED;
    std::snprintf(s.lastname, sizeof s.lastname, "%s", name);
    s.queuednames.emplace_front(s.lastname);
    iSNDunlock();
    return 0;
}

int SNDstreampurge()
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    return purge();
}

int SNDstreamrestore()
{
    if (!iSNDstate().initialised && !setup())
        return SND_NOTINITIALISED;
    settopupstreamfunc(nullptr);
    purge();
    removeservice();
    iSNDlock();
    if (streamer.resolved)
        iSNDunresolvetaggedpatch(streamer.headerpatch);
    streamer.resolved = 0;
    iSNDsetstreamfeed(nullptr);
    iSNDstate().streamrestore = nullptr;
    iSNDunlock();
    return 0;
}

int SNDstreamchunksleft()
{
    return query(chunksleft);
}

int SNDstreambuftime()
{
    return query([] {
        if (streamer.state < STATE_PLAYING)
            return SND_NOTINITIALISED;
        if (streamer.chunkspersecond == 0) {
            libfatal(STREAMSOURCE, __LINE__,
                     "SNDstreambuftime - THIS FUNCTION REQUIRES A NEWER AUDIO STREAM FORMAT. PLEASE REGENERATE.\n");
            return SND_NOTINITIALISED;
        }
        return chunksleft() * 1000 / streamer.chunkspersecond;
    });
}

void SNDstreamsetbuftime(uint32_t milliseconds)
{
    if (static_cast<int32_t>(milliseconds) <= 0) {
        libfatal(STREAMSOURCE, __LINE__, "SNDstreamsetbuftime - TIME TO BUFFER MUST BE GREATER THAN 0.\n");
        return;
    }
    const uint32_t deadline = timerticks.load() + 60 * timerfrequency();
    if (issurfacelocked()) {
        // The lock may not be taken now: the next service run checks.
        streamer.topupdeadline = deadline;
        streamer.topuptarget = static_cast<int32_t>(milliseconds);
        return;
    }
    iSNDlock();
    streamer.topupdeadline = deadline;
    streamer.topuptarget = static_cast<int32_t>(milliseconds);
    iSNDstreamchecktopup();
    iSNDunlock();
}

int SNDstreamautovol(int ticks, int volume)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (volume < 0 || volume > 127) {
        libfatal(STREAMSOURCE, __LINE__,
                 "SNDstreamautovol - VOL OF %i IS OUT OF RANGE. SND_AUTO_STOP IS NOT VALID FOR SNDstreamautovol.\n",
                 volume);
        return SND_BADARG;
    }
    iSNDlock();
    streamer.volume = static_cast<int8_t>(volume);
    const int voice = streamer.voice;
    iSNDunlock();
    if (voice >= 0)
        SNDautovol(voice, ticks, volume);
    return 0;
}

int SNDstreamstatus(int* files, int* milliseconds)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    iSNDlock();
    const int left = iSNDstreamtimeleft();
    int count = streamer.filesqueued + streamer.filesactive;
    if (streamer.feedstate == FEED_SILENT && left <= 0)
        count--;
    iSNDunlock();
    if (files)
        *files = std::max(count, 0);
    if (milliseconds)
        *milliseconds = std::max(left, 0);
    return 0;
}

int SNDstreaminit(CdStream* stream, int chunks, int timeout, int buffersize, int continuous)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    if (setup()) {
        libfatal(STREAMSOURCE, __LINE__, "SNDstreaminit - AUDIO STREAMER ALREADY INITED. CALL SNDstreamrestore FIRST.\n");
        return SND_TOOEARLY;
    }
    if (buffersize < 1024)
        libfatal(STREAMSOURCE, __LINE__, "SNDstreaminit - STREAMBUFSIZE %i IS TOO SMALL.  1024 BYTES MINIMUM\n", buffersize);
    if (chunks < 1)
        libfatal(STREAMSOURCE, __LINE__,
                 "SNDstreaminit - %i IS AN INVALID NUMBER OF CHUNKS TO LOAD, MUST BE AT LEAST ONE.\n", chunks);
    if (streamer.state != STATE_IDLE)
        libfatal(STREAMSOURCE, __LINE__, "SNDstreaminit - AUDIO STREAMER IS ALREADY ACTIVE.\n");
    Streamer& s = streamer;
    iSNDlock();
    reset();
    s.queuemode = 0;
    s.continuous = continuous ? 1 : 0;
    s.stream = stream;
    s.patchset = s.headerread = 0;
    s.filesqueued = s.filesactive = 0;
    s.queuednames.clear();
    s.readname.clear();
    s.skipping = 0;
    s.tobuffer = chunks;
    s.buffersize = buffersize;
    s.state = STATE_BUFFERING;
    iSNDunlock();
    const uint32_t since = iSNDstate().tick;
    const uint32_t began = os::milliseconds();
    // Server ticks measure the time-out; the clock stands in when the server
    // does not run (output stopped), so that the wait always ends.
    const uint32_t bound = static_cast<uint32_t>(std::max(timeout, 0)) * 10 + 1000;
    while (s.received < chunks && iSNDstate().tick - since <= static_cast<uint32_t>(std::max(timeout, 0)) &&
           os::milliseconds() - began <= bound) {
        const int before = s.received;
        runsystemtasks(0);
        iSNDstreamservice(0, 0);
        if (s.received == before)
            sleeptick();
    }
    return s.received;
}

int SNDstreamplay(int chunkspersecond, int volume)
{
    if (!iSNDstate().initialised)
        return SND_NOTINITIALISED;
    Streamer& s = streamer;
    iSNDlock();
    if (s.state == STATE_PLAYING) {
        iSNDunlock();
        return -1;
    }
    s.chunkspersecond = static_cast<uint8_t>(std::clamp(chunkspersecond, 0, 255));
    s.volume = static_cast<int8_t>(std::clamp(volume, 0, 127));
    s.pan = s.bend = s.fxlevel = -1;
    const int handle = s.patchset ? iSNDstreamstart() : SND_BADARG;
    iSNDunlock();
    return handle;
}

int SNDstreamchunksplayed()
{
    return query([] { return streamer.state == STATE_IDLE ? SND_NOTINITIALISED : streamer.chunksplayed; });
}

int iSNDstreamchunksleft()
{
    return query([] {
        if (streamer.state < STATE_PLAYING)
            return SND_NOTINITIALISED;
        return std::max(streamer.counts[streamer.countread] - (streamer.feedstate == FEED_SILENT ? 1 : 0), 0);
    });
}

int iSNDstreamtimeleft()
{
    const int left = iSNDstreamchunksleft();
    if (left < 0)
        return left;
    const int cps = streamer.chunkspersecond ? streamer.chunkspersecond : MUSIC_PRELOAD;
    return left * 1000 / cps;
}
