// The audio streamer over a CD-stream double that reads only when told:
// buffering before the start, the file queue, underruns, format changes,
// interrupts, the end of a movie's sound, and what is heard.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/io/loadfile.h"
#include "lib/io/streamwrite.h"
#include "lib/reportcases.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakecdstream.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/mixer.h"
#include "lib/sound/play.h"
#include "lib/sound/sndlib.h"
#include "lib/sound/sndstream.h"
#include "lib/sound/samplewrite.h"
#include "lib/sound/servetick.h"
#include "lib/sound/streamfilewrite.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int RATE = 22050;
// 1470 frames, an exact division. SetUp asserts that the mix runs at RATE, so one such chunk also
// fills 1470 entries of `heard`, and the tests can measure time in it by chunks.
constexpr int CHUNK = RATE / 15;   // frames of a chunk at 22050 Hz

// Interleaved sine with the same value on every channel and a peak of 8000. The tests that expect
// a strength of 8000, give or take 400, rest on that peak.
std::vector<int16_t> tone(double hz, int frames, int rate = RATE, int channels = 1)
{
    std::vector<int16_t> s(size_t(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[size_t(i * channels + c)] = int16_t(std::lround(8000 * std::sin(2 * std::numbers::pi * hz * i / rate)));
    return s;
}

Bytes music(double hz, int chunks, StreamFileSpec layout = {})
{
    // Whole chunks only: the frames per chunk come from the layout's own rate, so 22050 Hz at 15
    // chunks a second gives 1470 and 11025 Hz gives 735.
    const int frames = chunks * (layout.rate / layout.chunkspersecond);
    const auto s = tone(hz, frames, layout.rate, layout.channels);
    return writestreamfile(s.data(), frames, layout);
}

// Amplitude of `hz` in mono samples [from, to) (Goertzel).
double strength(const std::vector<int16_t>& s, double hz, size_t from, size_t to)
{
    // Tuned for samples at RATE, which is right for anything taken from `heard`, whatever the rate
    // of the file behind it.
    const double k = 2 * std::cos(2 * std::numbers::pi * hz / RATE);
    double s1 = 0, s2 = 0;
    size_t n = 0;
    for (size_t i = from; i < to && i < s.size(); ++i, ++n) {
        const double v = s[i] + k * s1 - s2;
        s2 = s1;
        s1 = v;
    }
    // The factor 2/n turns the magnitude into the sine's amplitude, so a tone of peak 8000 reads
    // about 8000. The max keeps a rounding error below zero out of the square root, and an empty
    // range gives 0.
    return n ? 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / double(n) : 0.0;
}

int peakof(const std::vector<int16_t>& s, size_t from, size_t to)
{
    int p = 0;
    for (size_t i = from; i < to && i < s.size(); ++i)
        p = std::max(p, std::abs(int(s[i])));
    return p;
}

struct Stream : testing::Test {
    // One double shared by all the tests in the process, which is why it is cleared both before
    // and after each of them.
    FakeCd& cd = FakeCd::the();
    std::vector<int16_t> heard;   // the left side of everything mixed

    void SetUp() override
    {
        cd.clear();
        iSNDsetplatform(&MIXERONLY);
        ASSERT_EQ(SNDinit(-1, -1), 0);
        // Every frame count in these tests is worked out at RATE; at another mixing rate the
        // windows would fall in the wrong places.
        ASSERT_EQ(iSNDmixrate(), RATE);
        iSNDsetstreamsource(FakeCd::source());
    }
    void TearDown() override
    {
        // The library goes down while its stream source and platform are still attached. Only then
        // is the double checked, since by now every chunk taken from it must have been given back;
        // clearing it earlier would wipe the evidence.
        SNDrestore();
        iSNDsetstreamsource(nullptr);
        iSNDsetplatform(nullptr);
        EXPECT_EQ(cd.unknown, 0);
        EXPECT_TRUE(cd.taken.empty()) << cd.taken.size() << " chunks never released";
        cd.clear();
    }
    static void service() { iSNDstreamservice(0, 0); }
    // The first frame heard above the noise floor, or -1.
    long onsetframe() const
    {
        // 1000 is an eighth of the tone's peak. A 440 Hz tone starts 0, 1000, 1984, so the onset
        // is found within a few frames of the true start.
        for (size_t i = 0; i < heard.size(); ++i)
            if (std::abs(int(heard[i])) > 1000)
                return long(i);
        return -1;
    }
    // One server tick and a hundredth of a second of sound (224 frames).
    void tick() { servetick(&heard); }
    // Each turn reads, services, then mixes, so what arrives in a turn can be heard in the same
    // turn. The default of 1000 chunks is more than any file here holds; pass a small number to
    // starve the stream.
    void play(int ticks, int readperservice = 1000)
    {
        for (int t = 0; t < ticks; ++t) {
            cd.read(readperservice);
            service();
            tick();
        }
    }
    void music(const char* name, double hz, int chunks, StreamFileSpec layout = {})
    {
        // The `::` is needed: inside the fixture the plain name finds this member, not the
        // function that builds the bytes.
        cd.files[name] = ::music(hz, chunks, layout);
    }
    void setupmusic()
    {
        // An ASSERT in a helper leaves only the helper, so the calling test runs on after a
        // failure here.
        ASSERT_EQ(SNDstreamsetup(FakeCd::STREAM, nullptr), 0);
    }
};

TEST_F(Stream, MusicStartsAtTheFifteenthChunkOrSoonerWhenTheRingIsFullOrTheFileShort)
{
    struct Case {
        int chunks;
        size_t ring;
        // `atstart` is the smallest of three limits: 15 chunks, what the ring holds, and what the
        // file has. Each case lets a different one decide.
        int atstart;
    } cases[] = {{20, 1000, 15}, {20, 6, 6}, {5, 1000, 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.chunks * 1000 + int(k.ring));
        cd.clear();
        cd.capacity = k.ring;
        music("A.ASF", 440, k.chunks);
        setupmusic();
        ASSERT_EQ(SNDstreamqueue("A.ASF", 0), 0);
        EXPECT_EQ(iSNDstreamstate(), 1);
        int runs = 0;
        // Reading a single chunk before each service stops the loop at the very chunk that starts
        // the music. The cap of 100 turns ends the test if it never starts.
        while (iSNDstreamstate() == 1 && runs++ < 100) {
            cd.read(1);
            service();
        }
        EXPECT_EQ(iSNDstreamstate(), 2);
        // Nothing has been mixed yet, so no chunk has been used up and the count is exactly the
        // one that triggered the start.
        EXPECT_EQ(SNDstreamchunksleft(), k.atstart);
        EXPECT_EQ(SNDchandone(iSNDstreamvoice()), 0);
        // Needed before the next case, because setting up a streamer that is already set up is a
        // fatal report.
        EXPECT_EQ(SNDstreamrestore(), 0);
        EXPECT_EQ(iSNDstreamstate(), 0);
    }
}

TEST_F(Stream, NineteenFilesAtMost)
{
    setupmusic();
    // Nothing is read from the CD between the calls, so no file can finish and free its place in
    // the queue.
    for (int i = 0; i < 19; ++i) {
        const std::string name = "F" + std::to_string(i) + ".ASF";
        music(name.c_str(), 440, 2);
        ASSERT_EQ(SNDstreamqueue(name.c_str(), 0), 0) << i;
    }
    EXPECT_EQ(SNDstreamqueue("MORE.ASF", 0), SND_QUEUEFULL);
    int files = 0, ms = 0;
    EXPECT_EQ(SNDstreamstatus(&files, &ms), 0);
    EXPECT_EQ(files, 19);
}

TEST_F(Stream, NoRequestBlockNoQueueing)
{
    setupmusic();
    music("A.ASF", 440, 2);
    ASSERT_EQ(SNDstreamqueue("A.ASF", 0), 0);
    // One block covers the open alone. Starting at 4000 ms needs a second one for the seek, so
    // that call is refused while the same file from 0 is accepted.
    cd.freeblocks = 1;
    EXPECT_EQ(SNDstreamqueue("B.ASF", 4000), SND_QUEUEFULL);   // an open and a seek
    EXPECT_EQ(SNDstreamqueue("B.ASF", 0), 0);
    cd.freeblocks = 0;
    EXPECT_EQ(SNDstreamqueue("C.ASF", 0), SND_QUEUEFULL);
}

TEST_F(Stream, QueueingTheLastFileAgainOnlySeeks)
{
    setupmusic();
    music("A.ASF", 440, 30);
    ASSERT_EQ(SNDstreamqueue("A.ASF", 0), 0);
    EXPECT_EQ(cd.opens, 1);
    // A is still the last file in the queue, so its open serves again and only the seek count
    // moves. B below is a new name and costs both an open and a seek.
    ASSERT_EQ(SNDstreamqueue("A.ASF", 3000), 0);
    EXPECT_EQ(cd.opens, 1);
    EXPECT_EQ(cd.seeks, 1);
    ASSERT_EQ(SNDstreamqueue("B.ASF", 3000), 0);
    EXPECT_EQ(cd.opens, 2);
    EXPECT_EQ(cd.seeks, 2);
}

TEST_F(Stream, AnUnderrunRepeatsSilenceAndResumes)
{
    setupmusic();
    music("A.ASF", 440, 40);
    ASSERT_EQ(SNDstreamqueue("A.ASF", 0), 0);
    // Exactly enough to start the music, with nothing in reserve: 15 chunks are 22050 frames,
    // while the 150 ticks below mix 33600, leaving about half a second with no data.
    cd.read(17);   // header, count and 15 data chunks
    service();
    ASSERT_EQ(iSNDstreamstate(), 2);
    const int voice = iSNDstreamvoice();
    // A second and a half of sound: the 15 chunks, then nothing arrives.
    for (int t = 0; t < 150; ++t)
        tick();
    EXPECT_EQ(SNDstreamchunksleft(), 0);   // the silent repeat is not counted
    EXPECT_EQ(SNDstreamchunksplayed(), 14);
    EXPECT_EQ(SNDchandone(voice), 0);      // the voice plays on
    // The last 20 ticks, 4480 frames, lie well inside the 11550 or so that follow the final chunk.
    const size_t silentfrom = heard.size() - 20 * 224;
    EXPECT_EQ(peakof(heard, silentfrom, heard.size()), 0);
    EXPECT_NEAR(strength(heard, 440, 2240, 2240 + 11025), 8000, 400);
    // More arrives: the tone is back within a chunk.
    const size_t resumed = heard.size();
    // Five chunks are 7350 frames and the 30 ticks mix 6720, so a second underrun cannot reach the
    // measured stretch.
    cd.read(5);
    service();
    for (int t = 0; t < 30; ++t)
        tick();
    EXPECT_EQ(iSNDstreamvoice(), voice);
    EXPECT_NEAR(strength(heard, 440, resumed + CHUNK, resumed + 2 * CHUNK), 8000, 400);
    EXPECT_GT(SNDstreamchunksplayed(), 14);
}

TEST_F(Stream, FilesOfOneFormatFollowWithoutAGap)
{
    setupmusic();
    music("A.ASF", 440, 20);
    music("B.ASF", 660, 20);
    ASSERT_EQ(SNDstreamqueue("A.ASF", 0), 0);
    ASSERT_EQ(SNDstreamqueue("B.ASF", 0), 0);
    play(1);
    const int voice = iSNDstreamvoice();
    ASSERT_GE(voice, 0);
    // 300 ticks mix 67200 frames, more than the 58800 of the two files together, so both have
    // played out by the status check at the end.
    play(300);
    EXPECT_EQ(iSNDstreamvoice(), voice);
    // 40 chunks of tone without a silent stretch between the files.
    const size_t from = size_t(onsetframe());
    // 441 frames hold nearly nine cycles of 440 Hz and more of 660 Hz, so in unbroken sound each
    // window has a peak close to 8000.
    for (size_t at = from; at + 441 < from + 40 * CHUNK; at += 441)
        ASSERT_GT(peakof(heard, at, at + 441), 6000) << "gap at " << at;
    // A fills chunks 0 to 20 and B 20 to 40. Both windows keep well away from the seam, so each
    // should hold one tone at full strength.
    EXPECT_NEAR(strength(heard, 440, from, from + 10 * CHUNK), 8000, 400);
    EXPECT_NEAR(strength(heard, 660, from + 25 * CHUNK, from + 35 * CHUNK), 8000, 400);
    int files = -1, ms = -1;
    SNDstreamstatus(&files, &ms);
    EXPECT_EQ(files, 0);
}

// Files from the CD may be damaged: a header that is no patch, or one too big
// for the header buffer, lets its whole file go and the next file plays; a
// chunk of no kind we know is skipped and its file plays on. Either way the
// file is named once on standard error, however often it is queued, and
// nothing ends the program.
TEST_F(Stream, DamagedFilesAreNamedOnceAndPlayedWithout)
{
    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
        bool played;   // the damaged file's tone is heard
    } cases[] = {
        {"header no patch", [](Bytes& b) { b[8] = 'Q'; }, false},
        {"header too big",
         [](Bytes& b) {
             // Zeros are added at the end of the header chunk until it is 101 bytes, and its size
             // field is set to match. The chunks after it still line up, so only the size is
             // wrong. The header must not be longer than 101 bytes to begin with, or the unsigned
             // count would wrap.
             const uint32_t size = readle32(&b[4]);
             b.insert(b.begin() + size, 8 + 93 - size, uint8_t(0));
             writele32(&b[4], 8 + 93);
         },
         false},
        {"stray chunk",
         [](Bytes& b) {
             // The stray chunk goes straight after the header, at the offset the header's own size
             // gives. Its own size is right, so the stream can step over it.
             Bytes stray;
             putstreamword(stray, "XXXX", 7);
             b.insert(b.begin() + readle32(&b[4]), stray.begin(), stray.end());
         },
         true},
    };
    // Counted on across repeated runs of the test in one process.
    static int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A file of its own name each time: a file is named once a run.
        const std::string damaged = "A" + std::to_string(n++) + ".ASF";
        cd.clear();
        heard.clear();
        music(damaged.c_str(), 440, 10);
        k.spoil(cd.files[damaged]);
        music("B.ASF", 660, 10);
        setupmusic();
        testing::internal::CaptureStderr();
        ASSERT_EQ(SNDstreamqueue(damaged.c_str(), 0), 0);
        ASSERT_EQ(SNDstreamqueue("B.ASF", 0), 0);
        // With B queued in between, the damaged file is no longer the last one, so this opens it
        // afresh instead of only seeking. That makes a second chance to name it.
        ASSERT_EQ(SNDstreamqueue(damaged.c_str(), 0), 0);
        play(400);
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string line = "AUDIO STREAM " + damaged + " IS DAMAGED";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        // The first and the last match are at the same place, so the line was written once.
        EXPECT_EQ(said.find(line), said.rfind(line)) << said;
        const long from = onsetframe();
        ASSERT_GE(from, 0);
        // Measured over everything heard. B covers only 14700 of some 89600 frames, which thins
        // 8000 down to about 1300, hence the low bar.
        EXPECT_GT(strength(heard, 660, 0, heard.size()), 500);
        if (k.played)
            EXPECT_NEAR(strength(heard, 440, size_t(from), size_t(from) + 8 * CHUNK), 8000, 400);
        else
            EXPECT_LT(strength(heard, 440, 0, heard.size()), 200);
        int files = -1, ms = -1;
        SNDstreamstatus(&files, &ms);
        EXPECT_EQ(files, 0);
        SNDstreamrestore();
    }
}

TEST_F(Stream, ANewRateStartsANewVoiceOnceTheFirstFileHasDrained)
{
    setupmusic();
    StreamFileSpec low;
    low.rate = 11025;
    music("A.ASF", 440, 20);
    music("B.ASF", 660, 20, low);
    ASSERT_EQ(SNDstreamqueue("A.ASF", 0), 0);
    ASSERT_EQ(SNDstreamqueue("B.ASF", 0), 0);
    play(1);
    const int first = iSNDstreamvoice();
    ASSERT_GE(first, 0);
    // A lasts 29400 frames and only 21 ticks, 4704 frames, have been mixed by the end of this, so
    // A must still be sounding.
    play(20);
    EXPECT_EQ(iSNDstreamstate(), 3);   // B's header waits for A to drain
    EXPECT_EQ(iSNDstreamvoice(), first);
    int turns = 0;
    // The voice may be negative between the two files, so the loop waits for a valid one that
    // differs from the first.
    while ((iSNDstreamvoice() == first || iSNDstreamvoice() < 0) && turns++ < 400)
        play(1);
    const int second = iSNDstreamvoice();
    EXPECT_NE(second, first);
    EXPECT_GE(SNDstreamchunksplayed(), 0);
    const size_t switched = heard.size();
    play(150);
    EXPECT_EQ(iSNDstreamvoice(), second);
    // B plays at its own rate: 660 Hz, not 1320.
    EXPECT_NEAR(strength(heard, 660, switched + CHUNK, switched + 10 * CHUNK), 8000, 400);
    EXPECT_LT(strength(heard, 1320, switched + CHUNK, switched + 10 * CHUNK), 200);
}

TEST_F(Stream, AnInterruptKeepsAboutThreeSecondsAndSwitchesOnceTheNewFileIsIn)
{
    setupmusic();
    music("A.ASF", 440, 100);
    music("B.ASF", 660, 40);
    ASSERT_EQ(SNDstreamqueue("A.ASF", 0), 0);
    play(1);
    ASSERT_EQ(iSNDstreamstate(), 2);
    EXPECT_EQ(SNDstreaminterrupt("B.ASF", 0), 0);
    EXPECT_EQ(iSNDstreamstate(), 4);
    // Three seconds at 15 chunks each and one more: 46 of A's 100 chunks stay as the bridge.
    EXPECT_EQ(SNDstreamchunksleft(), 3 * 15 + 1);
    // A second interrupt is refused while the first is still waiting for its file.
    EXPECT_EQ(SNDstreaminterrupt("C.ASF", 0), -18);
    cd.read(3);   // header, count and a data chunk: under 5000 bytes
    // This check and the one after the next read pin the switch to the fourth chunk of B: at 5000
    // bytes or fewer the state stays 4, above that it goes to 2.
    ASSERT_LE(cd.level(), 5000);
    service();
    EXPECT_EQ(iSNDstreamstate(), 4);
    const size_t before = heard.size();
    for (int t = 0; t < 50; ++t)
        tick();
    EXPECT_NEAR(strength(heard, 440, before, heard.size()), 8000, 400);   // the bridge
    cd.read(1);
    ASSERT_GT(cd.level(), 5000);
    service();
    EXPECT_EQ(iSNDstreamstate(), 2);
    // Both chunks are B's, so what was left of A's bridge has been dropped rather than played out.
    EXPECT_EQ(SNDstreamchunksleft(), 2);
    const size_t after = heard.size();
    play(60);
    EXPECT_NEAR(strength(heard, 660, after + CHUNK, after + 5 * CHUNK), 8000, 400);
    EXPECT_LT(strength(heard, 440, after + CHUNK, after + 5 * CHUNK), 200);
}

TEST_F(Stream, InterruptOnlyWhilePlaying)
{
    setupmusic();
    EXPECT_EQ(SNDstreaminterrupt("B.ASF", 0), SND_TOOEARLY);
}

struct Movie : Stream {
    void SetUp() override
    {
        Stream::SetUp();
        // SNDstreaminit waits for its chunks inside the call, so the double has to be driven from
        // there. Set after the base SetUp, which clears the double.
        cd.onempty = [] {
            FakeCd& c = FakeCd::the();
            // One chunk at a time while there are any. The server's clock moves here only when the
            // file has run dry, which is what lets a time-out expire.
            if (c.read(1) == 0) {
                // Nothing more comes: time passes for the server.
                iSNDlock();
                iSNDserver();
                iSNDunlock();
            }
        };
    }
};

TEST_F(Movie, BuffersTheChunksAskedForAndPlaysEveryOneToTheEnd)
{
    cd.files["M"] = ::music(440, 12);
    cd.open("M", false);
    ASSERT_EQ(SNDstreaminit(FakeCd::STREAM, 4, 200, 262144, 0), 4);
    EXPECT_EQ(SNDstreamchunksplayed(), 0);
    const int voice = SNDstreamplay(15, 127);
    ASSERT_GE(voice, 0);
    EXPECT_EQ(SNDstreamplay(15, 127), -1);
    int t = 0;
    while (SNDchandone(voice) == 0 && t++ < 300)
        play(1);
    EXPECT_EQ(SNDchandone(voice), 1);
    // Every chunk, the last one too, was heard.
    EXPECT_EQ(SNDstreamchunksplayed(), 12);
    const long start = onsetframe();
    ASSERT_GE(start, 0);
    // The twelfth and last chunk. The 300 frames left out on either side of its end allow for an
    // onset that is not exact.
    EXPECT_NEAR(strength(heard, 440, size_t(start) + 11 * CHUNK, size_t(start) + 12 * CHUNK - 300), 8000, 600);
    EXPECT_EQ(peakof(heard, size_t(start) + 12 * CHUNK + 300, heard.size()), 0);
    EXPECT_EQ(SNDstreamrestore(), 0);
}

TEST_F(Movie, GivesUpBufferingAtTheTimeOut)
{
    std::vector<uint8_t> file;
    const auto s = tone(440, 2 * CHUNK);
    StreamFileSpec layout;
    putstreamfileheader(file, layout);
    // The count promises ten chunks but two follow, so the four asked for can never arrive.
    putstreamword(file, "SCCl", 10);
    AdpcmEncoder unused;
    putstreamfiledata(file, layout, s.data(), CHUNK, &unused);
    putstreamfiledata(file, layout, s.data() + CHUNK, CHUNK, &unused);
    cd.files["M"] = file;   // and then the stream stalls
    cd.open("M", false);
    const uint32_t since = iSNDstate().tick;
    EXPECT_EQ(SNDstreaminit(FakeCd::STREAM, 4, 50, 262144, 0), 2);
    EXPECT_GE(iSNDstate().tick - since, 50u);
    EXPECT_LE(iSNDstate().tick - since, 52u);
}

TEST_F(Stream, ChunkDispatch)
{
    setupmusic();
    auto one = [&](const Bytes& chunk) {
        // Puts the chunk among those taken, as if the CD stream had handed it out, so the parser
        // can release it in the normal way.
        cd.taken.push_back(chunk);
        return iSNDparsechunk(reinterpret_cast<StreamChunkHeader*>(cd.taken.back().data()));
    };
    Bytes unknown, header, brokenheader, count, loop, data;
    putstreamword(unknown, "XXXX", 1);
    putstreamfileheader(header, {});
    brokenheader = header;
    brokenheader[8] = 'Q';   // no patch
    putstreamword(count, "SCCl", 3);
    putstreamword(loop, "SCLl", 4000);
    putstreamword(data, "SCDl", 0);
    EXPECT_EQ(one(unknown), SND_BADCHUNK);
    EXPECT_EQ(one(brokenheader), SND_BADCHUNK);
    EXPECT_EQ(one(header), 1);
    EXPECT_EQ(one(count), 2);
    EXPECT_EQ(one(loop), 4);
    EXPECT_EQ(cd.seeks, 1);
    EXPECT_EQ(one(data), 3);
    EXPECT_EQ(SNDstreamchunksleft(), 1);
    EXPECT_EQ(cd.taken.size(), 1u);   // only the data chunk is kept
    // Lets the kept data chunk go before TearDown checks that none is left.
    SNDstreampurge();
}

TEST_F(Stream, ATopUpIsDoneOnceTheStreamHoldsTheTimeAsked)
{
    setupmusic();
    music("A.ASF", 440, 60);
    ASSERT_EQ(SNDstreamqueue("A.ASF", 0), 0);
    cd.read(17);
    service();
    ASSERT_EQ(iSNDstreamstate(), 2);
    EXPECT_EQ(SNDstreambuftime(), 1000);
    // 2000 ms is 30 chunks. The stream holds 15, then 25, then 35, and no tick runs in between to
    // use any up, so only the second read gets there.
    requesttopup(2000);
    EXPECT_EQ(istopupdone(), 0);
    cd.read(10);
    service();
    EXPECT_EQ(istopupdone(), 0);
    cd.read(10);
    service();
    EXPECT_EQ(istopupdone(), 1);
    EXPECT_GE(SNDstreambuftime(), 2000);
}

TEST_F(Stream, AutoVolumeRampsTheVoice)
{
    setupmusic();
    music("A.ASF", 440, 60);
    ASSERT_EQ(SNDstreamqueue("A.ASF", 0), 0);
    play(1);
    ASSERT_EQ(SNDstreamautovol(20, 0), 0);
    // Five ticks more than the ramp takes, so the last tick lies wholly after it.
    play(25);
    const size_t end = heard.size();
    EXPECT_LT(peakof(heard, end - 224, end), 100);
}

TEST(StreamReports, Messages)
{
    static const ReportCase cases[] = {
        {[] {
             // Each case starts the library itself, as it runs without the Stream fixture.
             iSNDsetplatform(&MIXERONLY);
             SNDinit(-1, -1);
             SNDstreamqueue("A.ASF", 0);
         },
         "SNDstreamqueue - STREAMER NOT INITIALIZED."},
        {[] {
             iSNDsetplatform(&MIXERONLY);
             SNDinit(-1, -1);
             SNDstreamsetup(FakeCd::STREAM, nullptr);
             SNDstreamsetup(FakeCd::STREAM, nullptr);
         },
         "SNDstreamsetup - AUDIO STREAMER ALREADY SETUP. CALL SNDstreamrestore FIRST."},
        {[] {
             iSNDsetplatform(&MIXERONLY);
             SNDinit(-1, -1);
             SNDstreamautovol(10, 200);
         },
         "SNDstreamautovol - VOL OF 200 IS OUT OF RANGE."},
    };
    expectreports(cases);
}

TEST(StreamBeforeTheLibrary, AnswersNotInitialised)
{
    // The null pointers are never the issue: with no library running, that answer is expected
    // whatever the arguments.
    EXPECT_EQ(SNDstreamsetup(nullptr, nullptr), SND_NOTINITIALISED);
    EXPECT_EQ(SNDstreamqueue("A", 0), SND_NOTINITIALISED);
    EXPECT_EQ(SNDstreaminit(nullptr, 4, 10, 4096, 0), SND_NOTINITIALISED);
    EXPECT_EQ(SNDstreamchunksplayed(), SND_NOTINITIALISED);
    EXPECT_EQ(SNDstreamchunksleft(), SND_NOTINITIALISED);
}

}   // namespace
