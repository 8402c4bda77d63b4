#include "shell/movies.h"

#include "audio/audio.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lib/core/memory.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/mixer.h"
#include "lib/sound/sndlib.h"
#include "lib/sound/sndstream.h"
#include "os/input.h"
#include "os/waitfor.h"
#include "shell/controllers.h"
#include "shell/moviepic.h"
#include "shell/moviewrite.h"
#include "lib/core/bytes.h"
#include "lib/core/threads.h"
#include "lib/gfx/wins.h"
#include "shell/shelltree.h"
#include "lib/io/streamwrite.h"
#include "lib/gfx/polyfill.h"
#include "lib/core/cpuid.h"
#include "lib/gfx/display.h"
#include "lib/core/manualtimer.h"
#include "lib/core/timer.h"

namespace {

// ---- the clock --------------------------------------------------------------------

// The player runs on a thread of its own and the test moves the clock for it,
// one tick at a time and only when the player waits for time: when the
// scripted sound asks for a tick, and when the player sleeps waiting for the
// clock while the stream reader has nothing in hand (it is idle, waits for
// room, or the stream is gone). So the tick at which each picture is shown is
// exact, and no wait of the player runs out, however slowly the reader
// delivers.
std::atomic<bool> tickwanted{false};

// Called by the scripted sound on the player's thread: one tick, moved by the
// test's thread.
void asktick()
{
    tickwanted = true;
    while (tickwanted.load())
        std::this_thread::yield();
}

// ---- the scripted sound -----------------------------------------------------------

struct SoundScript {
    std::vector<int> counts;   // what SNDstreamchunksplayed answers at each call
    bool endless = false;      // past the counts the sound goes on (else it is over)
    int initanswer = 15;       // what SNDstreaminit answers
    int pressmovie = -1;       // press a control at call `presscall` of this movie (1, 2, ...)
    int presscall = 0;

    int inits = 0, plays = 0, restores = 0, calls = 0;
    CdStream* stream = nullptr;
    bool substream = false;    // the stream given is a sub-stream of the movie's stream
    uint32_t idvalue = 0, idmask = 0;
    int initargs[4] = {};
    int playargs[2] = {};
    std::vector<MovieProgress> atrestore;   // each movie's progress when its sound stopped
    bool ranahead = false;                  // a picture handled before the sound reached it
};
SoundScript script;

void pad(bool pressed)
{
    os::JoystickState state;
    state.buttons = pressed ? 0x004 : 0;
    os::updatejoystick(0, state);
}

// The streamer takes every sound chunk it is given.
void drainsound()
{
    while (StreamChunkHeader* chunk = getstreamchunk(script.stream))
        if (!isstreamend(chunk))
            releasestreamchunk(script.stream, chunk);
}

int scriptinit(CdStream* stream, int chunks, int timeout, int buffersize, int continuous)
{
    script.inits++;
    script.calls = 0;
    script.stream = stream;
    script.substream = stream->primary == getprimarystream() && stream->primary != stream;
    script.idvalue = stream->idvalue;
    script.idmask = stream->idmask;
    const int args[4] = {chunks, timeout, buffersize, continuous};
    std::copy(args, args + 4, script.initargs);
    if (script.inits == script.pressmovie + 1)
        pad(false);   // let go of the control that skipped the last movie
    // The whole small movie in the rings before the pictures are paced, so
    // that every picture is there when the player asks for it.
    EXPECT_TRUE(waitfor([] {
        drainsound();
        return isstreamidle() == 1;
    }));
    return script.initanswer;
}

int scriptplay(int chunkspersecond, int volume)
{
    script.plays++;
    script.playargs[0] = chunkspersecond;
    script.playargs[1] = volume;
    return 7;
}

int scriptchunks()
{
    asktick();
    const size_t call = static_cast<size_t>(script.calls++);
    drainsound();
    const int played = script.counts[std::min(call, script.counts.size() - 1)];
    const MovieProgress now = getmovieprogress();
    if (now.framesshown + now.framesdropped > played + 1)
        script.ranahead = true;
    if (script.inits == script.pressmovie && script.calls == script.presscall)
        pad(true);
    return played;
}

int scriptdone(int channel)
{
    EXPECT_EQ(channel, 7);
    return !script.endless && static_cast<size_t>(script.calls) >= script.counts.size() ? 1 : 0;
}

void scriptrestore()
{
    script.restores++;
    script.atrestore.push_back(getmovieprogress());
}

const MovieSoundCalls scripted = {scriptinit, scriptplay, scriptchunks, scriptdone, scriptrestore};

// ---- the fixture ------------------------------------------------------------------

constexpr int W = 32, H = 32;

std::vector<std::vector<uint8_t>> testpictures(int count, int width = W, int height = H)
{
    std::vector<std::vector<uint8_t>> pictures;
    for (int k = 0; k < count; k++) {
        std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
        for (size_t i = 0; i < rgb.size(); i++)
            rgb[i] = static_cast<uint8_t>((i * 7 + k * 40) & 0xFF);
        pictures.push_back(rgb);
    }
    return pictures;
}

struct Movies : ShellTree {
    manualtimer::Timer timer;

    void SetUp() override
    {
        ShellTree::SetUp();
        initwithcd();
        opendisplay640();
        timer.start();
        settickmark(0);
        script = SoundScript{};
        tickwanted = false;
        os::JoystickCaps caps;
        caps.name = "gravis grip";
        caps.buttons = 8;
        caps.axes = 2;
        os::attachjoystick(0, caps);
        pad(false);
        initcontrollers();
        // The player starts the game's audio; no sound device here.
        iSNDsetplatform(&NODEVICE);
        initmovies();
    }
    void TearDown() override
    {
        freemovies();
        setmoviesoundcalls(nullptr);
        freecontrollers();
        os::detachjoystick(0);
        timer.stop();
        restoregraphics();
        ShellTree::TearDown();
    }

    void putfile(int number, const std::vector<uint8_t>& bytes)
    {
        root.put(std::string("Disc/VIDEO/") + moviefilename(number), std::string(bytes.begin(), bytes.end()));
    }
    void putmovie(int number, int pictures, int soundchunks, int width = W, int height = H)
    {
        putfile(number, writemovie(testpictures(pictures, width, height), width, height, 4, soundchunks));
    }

    // Pixels of the display that are not black.
    int litpixels()
    {
        EXPECT_TRUE(displaywindow());
        const WindowRecord* w = getcurrentwindowrec();
        int lit = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                lit += readle16(w->base + w->rows[y] + w->columns[x]) != 0;
        nullwindow();
        return lit;
    }
    void marker()
    {
        ASSERT_TRUE(displaywindow());
        fillwindow(0x1234);
        nullwindow();
    }

    // playqueuedmovies on a thread of its own, the clock moved for it.
    int play()
    {
        std::atomic<bool> done{false};
        int result = -1;
        std::thread player([&] {
            result = playqueuedmovies();
            done = true;
        });
        bool freerun = false, late = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(VAROVM_WAIT_SECONDS);
        while (!done.load()) {
            if (tickwanted.load()) {
                timer.tick();
                tickwanted = false;
            } else if (freerun || (tickwaiters() > 0 && isstreamreaderwaiting())) {
                timer.tick();
            } else {
                std::this_thread::yield();
            }
            if (!late && std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the player hangs; the clock runs free from now on";
                freerun = late = true;
            }
        }
        player.join();
        return result;
    }
};

// ---- tests ------------------------------------------------------------------------

TEST_F(Movies, TheMovieTableAndTheQualityByProcessor)
{
    EXPECT_STREQ(moviefilename(0), "INT_QZSP.DCT");
    EXPECT_STREQ(moviefilename(14), "FL0_JUNA.DCT");
    EXPECT_STREQ(moviefilename(15), "FL1_ARDE.DCT");
    EXPECT_STREQ(moviefilename(27), "FL3_BRIS.DCT");
    EXPECT_STREQ(moviefilename(28), "INT_VARO.DCT");
    EXPECT_EQ(moviefilename(-1), nullptr);
    EXPECT_EQ(moviefilename(29), nullptr);

    struct Case {
        int mmx;
        uint64_t hz;
        int quality;
    };
    const Case cases[] = {
        {1, 132999999, 1}, {1, 133000000, 2}, {1, 199999999, 2}, {1, 200000000, 3},
        {0, 165999999, 1}, {0, 166000000, 2}, {0, 232999999, 2}, {0, 233000000, 3},
        {0, 0, 1},         {1, 4000000000ull, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moviequalityfor(c.mmx, c.hz), c.quality) << c.mmx << " " << c.hz;
    EXPECT_EQ(getmoviequality(), moviequalityfor(cpuhasmmx, cpuspeedhz));
    EXPECT_EQ(getmovieclass(), 0);
}

// Without sound, whether the sound library is missing or the streamer loads
// too little, every picture is shown, one every 6 ticks.
TEST_F(Movies, WithoutSoundAPictureEverySixTicks)
{
    struct Case {
        const char* what;
        const MovieSoundCalls* calls;
    };
    const Case cases[] = {
        {"the sound library is not running", nullptr},
        {"the streamer loads only two chunks", &scripted},
    };
    putmovie(0, 5, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script = SoundScript{};
        script.initanswer = 2;
        setmoviesoundcalls(c.calls);
        settickmark(0);
        const uint32_t start = timerticks.load();
        marker();
        queuemovie(0);
        EXPECT_EQ(play(), 0);
        // The screen went black and the pictures were drawn at twice their
        // size, less their last two rows.
        const int lit = litpixels();
        EXPECT_GT(lit, 0);
        EXPECT_LE(lit, 2 * W * (2 * H - 4));
        const MovieProgress p = getmovieprogress();
        EXPECT_EQ(p.framesshown, 5);
        EXPECT_EQ(p.framesdropped, 0);
        EXPECT_EQ(p.stopped, 0);
        // Never faster than a picture every six ticks. A reader that falls
        // behind on a loaded machine can only make the pictures come later.
        EXPECT_GE(p.progresstick, start + 4 * 6);
        EXPECT_EQ(script.plays, 0);
        freemovies();
        initmovies();
    }
    EXPECT_EQ(script.inits, 1);
    EXPECT_EQ(script.restores, 1);
}

// With sound, a picture is shown only once the sound has reached it, and one
// the sound has left two chunks behind is dropped.
TEST_F(Movies, PicturesFollowTheSoundAndDropWhenItRunsAhead)
{
    putmovie(28, 8, 10);
    setmoviesoundcalls(&scripted);
    // Calls 1..14. Pictures 0, 1, 2 come with chunks 0, 1, 2; at 5 the sound
    // is two ahead of picture 3, which is dropped, and 4 and 5 are shown; at 8
    // picture 6 is dropped and 7 shown.
    script.counts = {0, 0, 1, 1, 2, 2, 5, 5, 5, 5, 5, 5, 8, 8};
    queuemovie(28);
    EXPECT_EQ(play(), 0);

    EXPECT_EQ(script.inits, 1);
    EXPECT_TRUE(script.substream);
    EXPECT_EQ(script.idvalue, 0x53430000u);   // "SC"
    EXPECT_EQ(script.idmask, 0xFFFF0000u);
    const int initargs[4] = {15, 200, 262144, 0};
    EXPECT_TRUE(std::equal(initargs, initargs + 4, script.initargs));
    EXPECT_EQ(script.plays, 1);
    EXPECT_EQ(script.playargs[0], 15);
    EXPECT_EQ(script.playargs[1], audgetvolume(4));
    EXPECT_EQ(script.restores, 1);

    EXPECT_FALSE(script.ranahead);
    const MovieProgress p = getmovieprogress();
    EXPECT_EQ(p.framesshown, 6);
    EXPECT_EQ(p.framesdropped, 2);
    EXPECT_EQ(p.chunksplayed, 8);
    EXPECT_EQ(p.stopped, 0);
}

// The sound stops coming: more than 200 ticks without a chunk end the movie,
// and the pictures left are not played without sound.
TEST_F(Movies, TwoHundredStalledTicksEndTheMovie)
{
    putmovie(1, 30, 10);
    setmoviesoundcalls(&scripted);
    script.counts = {1, 2};
    script.endless = true;
    queuemovie(1);
    EXPECT_EQ(play(), 0);
    const MovieProgress p = getmovieprogress();
    EXPECT_EQ(p.stopped, 1);
    EXPECT_EQ(p.skipped, 0);
    EXPECT_EQ(p.framesshown, 3);   // pictures 0, 1 and 2 by chunk 2
    EXPECT_EQ(script.calls, 2 + 201 + 1);   // and one last look once it stops
}

// A control skips the movie it comes in; the next queued one plays, and the
// result is the skip flag of the last one.
TEST_F(Movies, SkippingGoesOnWithTheNextMovie)
{
    struct Case {
        int pressmovie;
        int result;
    };
    const Case cases[] = {{1, 0}, {2, 1}};
    putmovie(0, 6, 8);
    putmovie(28, 4, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressmovie);
        script = SoundScript{};
        script.counts = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        script.pressmovie = c.pressmovie;
        script.presscall = 2;
        setmoviesoundcalls(&scripted);
        queuemovie(0);
        queuemovie(28);
        EXPECT_EQ(play(), c.result);
        pad(false);
        ASSERT_EQ(script.atrestore.size(), 2u);
        const int pictures[2] = {6, 4};
        for (int m = 0; m < 2; m++) {
            const MovieProgress& p = script.atrestore[m];
            const bool skipped = m + 1 == c.pressmovie;
            EXPECT_EQ(p.skipped, skipped ? 1 : 0) << m;
            EXPECT_EQ(p.stopped, skipped ? 1 : 0) << m;
            EXPECT_EQ(p.framesshown, skipped ? 2 : pictures[m]) << m;
        }
        freemovies();
        initmovies();
    }
}

// A request goes free, queued, played: queued twice it plays once, and once
// played it is not queued again until the movies start afresh.
TEST_F(Movies, AMovieQueuedTwicePlaysOnce)
{
    putmovie(3, 2, 0);
    setmoviesoundcalls(&scripted);
    script.initanswer = 0;
    queuemovie(3);
    queuemovie(3);
    queuemovie(-1);
    queuemovie(29);
    play();
    EXPECT_EQ(script.inits, 1);
    queuemovie(3);
    play();
    EXPECT_EQ(script.inits, 1);
    freemovies();
    initmovies();
    queuemovie(3);
    play();
    EXPECT_EQ(script.inits, 2);
    EXPECT_EQ(getmovieprogress().framesshown, 2);
}

// Nothing to show: the player returns at once, with nothing shown and no
// sound started.
TEST_F(Movies, AMovieWithoutPicturesShowsNothing)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;   // empty: no file
    };
    std::vector<uint8_t> soundonly, shortpicture;
    const uint8_t data[16] = {};
    putstreamchunk(soundonly, "SCDl", data, sizeof data);
    putstreamchunk(soundonly, "SCDl", data, sizeof data);
    putstreamend(soundonly);
    putstreamchunk(shortpicture, "mTCD", data, 4);   // too short to say its size
    putstreamend(shortpicture);
    const Case cases[] = {
        {"missing", {}},
        {"sound chunks only", soundonly},
        {"a picture chunk too short for its header", shortpicture},
    };
    setmoviesoundcalls(&scripted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.file.empty())
            putfile(5, c.file);
        marker();
        queuemovie(5);
        EXPECT_EQ(play(), 0);
        EXPECT_EQ(litpixels(), 0);
        EXPECT_EQ(getmovieprogress().framesshown, 0);
        EXPECT_EQ(script.inits, 0);
        EXPECT_EQ(getprimarystream(), nullptr);
        freemovies();
        initmovies();
    }
}

// Sound enough to fill its ring before the first picture: the reader waits
// for room that never comes, and after twice the timer frequency in ticks the
// player gives up.
TEST_F(Movies, NoFirstPictureWithinTwoSecondsEndsTheMovie)
{
    std::vector<uint8_t> file;
    const std::vector<uint8_t> sound(16384, 0x55);
    for (int k = 0; k < 20; k++)
        putstreamchunk(file, "SCDl", sound.data(), static_cast<uint32_t>(sound.size()));
    putmoviepicture(file, testpictures(1)[0].data(), W, H, 4);
    putstreamend(file);
    putfile(4, file);
    setmoviesoundcalls(&scripted);
    const uint32_t start = timerticks.load();
    queuemovie(4);
    EXPECT_EQ(play(), 0);
    const uint32_t waited = timerticks.load() - start;
    EXPECT_GT(waited, 200u);
    EXPECT_LT(waited, 220u);   // the limit, the pause after the movie, no more
    EXPECT_EQ(getmovieprogress().framesshown, 0);
    EXPECT_EQ(script.inits, 0);
}

// Frame buffers that cannot be had end the movie before it starts; the same
// class holds the stream buffers and a smaller movie's frames.
TEST_F(Movies, FrameMemoryThatCannotBeHadEndsTheMovie)
{
    const uint32_t size = 524288 + 262144 + 48 * 1024;
    std::vector<uint8_t> area(size + 64);
    const int memclass = getfreememclass();
    ASSERT_GT(memclass, 0);
    ASSERT_GT(creatememclass(memclass, "MOVIETEST", area.data(), size, 8, 32, 0, 0, 0, 0, 1), 0u);

    struct Case {
        int width, height, shown;
    };
    const Case cases[] = {{W, H, 2}, {256, 128, 0}};   // frames of 3 and 96 KiB
    setmoviesoundcalls(&scripted);
    script.initanswer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        putmovie(2, 2, 0, c.width, c.height);
        setmovieclass(memclass);
        script.inits = 0;
        queuemovie(2);
        play();
        EXPECT_EQ(getmovieprogress().framesshown, c.shown);
        EXPECT_EQ(script.inits, c.shown ? 1 : 0);
        freemovies();
        initmovies();
    }
    EXPECT_EQ(deletememclass(memclass), 1);
}

// ---- the sound library's own streamer ----------------------------------------------

// The sound is served once a tick from the timer, as the driver's service
// does (under the library's mutex itself, whatever surface the player has
// locked): a server tick and a hundredth of a second of mixing, kept.
std::vector<int16_t> heard;
void servesound()
{
    std::vector<int16_t> out(2 * 224);
    lockmutex(iSNDstate().mutex);
    iSNDserver();
    iSNDmixbuf(out.data(), 224);
    for (size_t i = 0; i < out.size(); i += 2)
        heard.push_back(out[i]);
    unlockmutex(iSNDstate().mutex);
}

// Amplitude of `hz` in the sound heard (Goertzel).
double strengthheard(double hz)
{
    const double k = 2 * std::cos(2 * M_PI * hz / MOVIESOUND_RATE);
    double s1 = 0, s2 = 0;
    for (int16_t v : heard) {
        const double x = v + k * s1 - s2;
        s2 = s1;
        s1 = x;
    }
    return heard.empty() ? 0 : 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / double(heard.size());
}

// With the sound library running, the movie's sound track goes through the
// streamer: every chunk is heard, the pictures follow it, and the voice ends
// with the last chunk.
TEST_F(Movies, TheSoundTrackPlaysThroughTheStreamer)
{
    iSNDsetplatform(&MIXERONLY);
    ASSERT_EQ(SNDinit(-1, -1), 0);
    ASSERT_EQ(iSNDmixrate(), MOVIESOUND_RATE);
    heard.clear();
    addtimer(servesound);
    putmovie(0, 20, 24);
    queuemovie(0);
    EXPECT_EQ(play(), 0);
    removetimer(servesound);

    const MovieProgress p = getmovieprogress();
    EXPECT_EQ(p.framesshown + p.framesdropped, 20);
    EXPECT_GE(p.framesshown, 18);
    EXPECT_EQ(p.stopped, 0);
    EXPECT_EQ(p.chunksplayed, 24);
    EXPECT_EQ(iSNDstate().streamrestore, nullptr);   // restored after the movie
    // The track's soft tone, at the music channel's volume, and nothing else.
    lockmutex(iSNDstate().mutex);
    const double tone = strengthheard(330);
    const double other = strengthheard(1000);
    int peak = 0;
    for (int16_t v : heard)
        peak = std::max(peak, std::abs(int(v)));
    unlockmutex(iSNDstate().mutex);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 2600 * audgetvolume(4) / 127 + 2);
    EXPECT_GT(tone, 8 * other);
    SNDrestore();
    iSNDsetplatform(nullptr);
}

#ifdef VAROVM_VIDEO_DIR
// The data set's movies 1..27 are none of them alike, and movies of each
// kind (a sequence, a friendly's and a tournament's stadium, the final's)
// play whole: every picture.
TEST_F(Movies, TheDataSetsShortMoviesPlayWhole)
{
    std::vector<std::string> seen;
    for (int number = 1; number <= 27; number++) {
        SCOPED_TRACE(moviefilename(number));
        std::FILE* file = std::fopen((std::string(VAROVM_VIDEO_DIR "/") + moviefilename(number)).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::string bytes;
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, n);
        std::fclose(file);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), bytes), seen.end());
        seen.push_back(bytes);
        if (number != 1 && number != 9 && number != 19 && number != 27)
            continue;
        putfile(number, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        queuemovie(number);
        EXPECT_EQ(play(), 0);
        const MovieProgress p = getmovieprogress();
        EXPECT_EQ(p.framesshown + p.framesdropped, 15);
        EXPECT_EQ(p.stopped, 0);
    }
}
#endif

}  // namespace
