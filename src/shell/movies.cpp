// The movie player. A movie file is one CD stream of picture chunks and sound
// chunks; the sound goes to the sound library's streamer through a sub-stream,
// and the pictures follow the sound: one is shown only when the sound has
// caught up with it, and pictures the sound has left two chunks behind are
// dropped undecoded, so a slow machine loses pictures, never sound. Without
// sound the pictures come at 15 a second.
#include "shell/movies.h"

#include "shell/fecalls.h"

#include "lib/core/bytes.h"
#include "lib/gfx/polyfill.h"
#include "lib/core/queue.h"
#include "lib/sound/sndstream.h"
#include "lib/core/systask.h"
#include "shell/controllers.h"
#include "shell/moviepic.h"
#include "shell/paths.h"
#include "shell/screenlog.h"
#include "lib/core/cpuid.h"
#include "lib/gfx/display.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/gfx/wins.h"

namespace {

const char* const movienames[MOVIE_COUNT] = {
    "INT_QZSP.DCT", "SEQ_OPEN.DCT", "SEQ_CLOS.DCT", "SEQ_QUAL.DCT", "SEQ_CLAS.DCT",
    "FL0_ARDE.DCT", "FL0_BRIS.DCT", "FL0_CORV.DCT", "FL0_DUNE.DCT", "FL0_ESTA.DCT",
    "FL0_FALK.DCT", "FL0_GALE.DCT", "FL0_HALD.DCT", "FL0_IRWI.DCT", "FL0_JUNA.DCT",
    "FL1_ARDE.DCT", "FL1_BRIS.DCT", "FL1_CORV.DCT", "FL1_DUNE.DCT", "FL1_ESTA.DCT",
    "FL1_FALK.DCT", "FL1_GALE.DCT", "FL1_HALD.DCT", "FL1_IRWI.DCT", "FL1_JUNA.DCT",
    "FL2_BRIS.DCT", "FL2_FALK.DCT", "FL3_BRIS.DCT", "INT_VARO.DCT",
};

constexpr uint32_t MOVIE_BUFFER = 524288;
constexpr uint32_t MOVIE_READSIZE = 8192;
constexpr uint32_t SOUND_ID = 0x53430000u;   // "SC" in the two high bytes
constexpr uint32_t SOUND_MASK = 0xFFFF0000u;
constexpr int SOUND_BUFFER = 262144;
constexpr int SOUND_PRELOAD = 15;            // chunks buffered before playing, and chunks a second
constexpr int SOUND_TIMEOUT = 200;
constexpr int MUSIC_CHANNEL = 4;
constexpr uint32_t STALL_TICKS = 200;
constexpr uint32_t PICTURES_PER_SECOND = 15;
constexpr uint32_t SETTLE_TICKS = 5;         // after a movie, before the next

struct MovieRequest {
    MovieRequest* next;   // queue link
    int number;
};

MovieRequest requests[MOVIE_COUNT];
Queue freequeue, playedqueue, playqueue;
bool initialised = false;

MovieProgress progress{};

uint32_t requestpriority(void* element, void*)
{
    return static_cast<uint32_t>(static_cast<MovieRequest*>(element)->number);
}

int defaultrestore()
{
    return SNDstreamrestore();
}

void restoredefault()
{
    defaultrestore();
}

const MovieSoundCalls defaultcalls = {SNDstreaminit, SNDstreamplay, SNDstreamchunksplayed, SNDchandone,
                                      restoredefault};
MovieSoundCalls sound = defaultcalls;
void (*movieplayer)(const char* path) = playmovie;

// The game audio's calls (setmovieaudiocalls).
struct AudioCalls {
    int (*audinit)() = nullptr;
    int (*audgetvolume)(int channel) = nullptr;
};
constinit AudioCalls audiocalls;

// A control or switching away skips the movie.
void checkskip()
{
    if (anycontrolpressed() || frontendcalls().isswitchedaway()) {
        progress.skipped = 1;
        progress.stopped = 1;
    }
}

// A picture the decoder refuses (damaged, or not of the movie's size) is not
// drawn, and counts as dropped so that the pictures keep in step.
void showframe(StreamChunkHeader* chunk)
{
    if (decodepicture(chunk)) {
        showpicture();
        progress.framesshown++;
    } else {
        progress.framesdropped++;
    }
}

// Pictures handled so far, shown or dropped: what the sound is compared with.
int framesdone()
{
    return progress.framesshown + progress.framesdropped;
}

// The picture dimensions of a picture chunk; false when the chunk is too short
// to hold them or they cannot be a picture.
bool picturesize(const StreamChunkHeader* chunk, int* width, int* height)
{
    if (streamchunksize(chunk) < PICTURECHUNK_HEADER)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(chunk);
    *width = static_cast<int16_t>(readle16(bytes + 12));
    *height = static_cast<int16_t>(readle16(bytes + 14));
    return *width > 0 && *height > 0;
}

// The first picture of the stream, within twice the timer frequency in ticks;
// null when none comes or the stream ends first.
StreamChunkHeader* firstpicture(CdStream* stream)
{
    const TickWait since = startwait();
    const uint32_t limit = 2 * timerfrequency();
    for (;;) {
        const TickTurn turn = tickturn();
        StreamChunkHeader* chunk = getpicturechunk(stream);
        if (chunk)
            return isstreamend(chunk) ? nullptr : chunk;
        if (tickswaited(since) > limit)
            return nullptr;
        runsystemtasks(0);
        sleeptick(turn);
    }
}

// Plays the pictures in step with the sound while the sound plays. Returns the
// picture chunk still held (null when none), or streamendmark() once the
// pictures have ended.
StreamChunkHeader* playwithsound(CdStream* stream, StreamChunkHeader* held, int channel)
{
    int played = 0;
    TickWait lastprogress = startwait();
    while (!progress.stopped && sound.chandone(channel) == 0) {
        const TickTurn turn = tickturn();
        runsystemtasks(0);
        const int now = sound.chunksplayed();
        if (now > played) {
            played = now;
            progress.chunksplayed = now;
            progress.progresstick = timerticks.load();
            lastprogress = startwait();
        }
        if (!held)
            held = getpicturechunk(stream);
        if (held && !isstreamend(held) && framesdone() <= played) {
            if (played - framesdone() >= 2)
                progress.framesdropped++;
            else
                showframe(held);
            releasestreamchunk(stream, held);
            held = nullptr;
        }
        checkskip();
        if (tickswaited(lastprogress) > STALL_TICKS)
            progress.stopped = 1;
        sleeptick(turn);
    }
    // The voice may finish its last chunks between two looks.
    const int last = sound.chunksplayed();
    if (last > played)
        progress.chunksplayed = last;
    return held;
}

// The rest of the pictures, one every fifteenth of a second, the sound
// sub-stream drained as it goes.
void playsilent(CdStream* stream, CdStream* soundstream, StreamChunkHeader* held)
{
    const uint32_t interval = timerfrequency() / PICTURES_PER_SECOND;
    settickmark(0);
    TickWait lastprogress = startwait();
    while (!progress.stopped && !(held && isstreamend(held))) {
        const TickTurn turn = tickturn();
        while (StreamChunkHeader* chunk = getstreamchunk(soundstream))
            if (!isstreamend(chunk))
                releasestreamchunk(soundstream, chunk);
        if (!held)
            held = getpicturechunk(stream);
        if (held && !isstreamend(held)) {
            waittickmark();
            settickmark(interval);
            progress.progresstick = timerticks.load();
            lastprogress = startwait();
            showframe(held);
            releasestreamchunk(stream, held);
            held = nullptr;
        } else if (!held) {
            runsystemtasks(0);
            sleeptick(turn);
        }
        checkskip();
        if (tickswaited(lastprogress) > STALL_TICKS)
            progress.stopped = 1;
    }
    if (held && !isstreamend(held))
        releasestreamchunk(stream, held);
}

}

const char* moviefilename(int number)
{
    return number >= 0 && number < MOVIE_COUNT ? movienames[number] : nullptr;
}

int moviequalityfor(int hasmmx, uint64_t clockhz)
{
    const uint64_t low = hasmmx ? 133000000u : 166000000u;
    const uint64_t high = hasmmx ? 200000000u : 233000000u;
    return clockhz < low ? 1 : clockhz < high ? 2 : 3;
}

void initmovies()
{
    if (initialised)
        return;
    setmoviequality(moviequalityfor(cpuhasmmx, cpuspeedhz));
    if (audiocalls.audinit)
        audiocalls.audinit();
    qinit(&freequeue, requestpriority, nullptr);
    qinit(&playedqueue, requestpriority, nullptr);
    qinit(&playqueue, requestpriority, nullptr);
    for (int i = 0; i < MOVIE_COUNT; i++) {
        requests[i] = MovieRequest{nullptr, i};
        qinsert(&freequeue, &requests[i]);
    }
    setmovieclass(0);
    initialised = true;
}

void queuemovie(int number)
{
    if (!initialised || !moviefilename(number))
        return;
    if (qremove(&freequeue, &requests[number]))
        qbottom(&playqueue, &requests[number]);
}

int playqueuedmovies()
{
    if (!initialised)
        return 0;
    // Nothing to clear while the display is down (a run without a screen).
    if (displaysettings.state != GRAPHICS_DOWN) {
        if (displaywindow())
            fillwindow(0);
        nullwindow();
    }
    const TickWait since = startwait();
    while (anycontrolpressed() && tickswaited(since) < STALL_TICKS) {
        runsystemtasks(0);
        sleeptick();
    }
    while (auto* request = static_cast<MovieRequest*>(qpop(&playqueue))) {
        progress.skipped = 0;
        progress.stopped = 0;
        char path[GAMEPATH_SIZE];
        makecdpath(path, "VIDEO", movienames[request->number]);
        qinsert(&playedqueue, request);
        movieplayer(path);
        screenlog("movie %s pictures %d", movienames[request->number], progress.framesshown);
    }
    return progress.skipped;
}

void playmovie(const char* path)
{
    progress = MovieProgress{};
    CdStream* stream = newcdstream(MOVIE_BUFFER, MOVIE_READSIZE, getmovieclass());
    if (!stream)
        return;
    CdStream* soundstream = newsubstream(SOUND_ID, SOUND_MASK, SOUND_BUFFER, getmovieclass());
    if (!soundstream) {
        delstream(stream);
        return;
    }
    openstreamfile(stream, path);
    StreamChunkHeader* held = firstpicture(stream);
    int width = 0, height = 0;
    if (!held || !picturesize(held, &width, &height) || !allocmovieframes(width, height)) {
        if (held)
            releasestreamchunk(stream, held);
        delstream(stream);
        return;
    }

    if (sound.streaminit(soundstream, SOUND_PRELOAD, SOUND_TIMEOUT, SOUND_BUFFER, 0) > 2) {
        const int channel = sound.streamplay(SOUND_PRELOAD, audiocalls.audgetvolume ? audiocalls.audgetvolume(MUSIC_CHANNEL) : 127);
        held = playwithsound(stream, held, channel);
    }
    sound.streamrestore();
    playsilent(stream, soundstream, held);

    freemovieframes();
    delstream(stream);
    waitticks(SETTLE_TICKS);
}

void freemovies()
{
    if (!initialised)
        return;
    qfree(&freequeue);
    qfree(&playedqueue);
    qfree(&playqueue);
    initialised = false;
}

void setmovieaudiocalls(int (*audinit)(), int (*audgetvolume)(int channel))
{
    audiocalls.audinit = audinit;
    audiocalls.audgetvolume = audgetvolume;
}

void setmovieplayer(void (*play)(const char* path))
{
    movieplayer = play ? play : playmovie;
}

void setmoviesoundcalls(const MovieSoundCalls* calls)
{
    sound = calls ? *calls : defaultcalls;
}

MovieProgress getmovieprogress()
{
    return progress;
}
