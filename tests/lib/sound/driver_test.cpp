// The platform layer over our qzcsnd module: loading and binding, start-up
// through the window's thread, the manual pump, focus, shut-down, and what
// the module writes to its WAV file.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <thread>
#include <vector>

#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/reportcases.h"
#include "lib/sound/channels.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/banks.h"
#include "lib/sound/driver.h"
#include "lib/sound/fakecdstream.h"
#include "lib/sound/play.h"
#include "lib/sound/sndstream.h"
#include "lib/sound/speech.h"
#include "lib/sound/streamfilewrite.h"
#include "lib/sound/kernels.h"
#include "lib/sound/mixer.h"
#include "lib/sound/samplewrite.h"
#include "lib/sound/sndlib.h"
#include "lib/sound/wavreader.h"
#include "os/dylib.h"
#include "os/files.h"

namespace {

// The main window: its thread is a thread started per message.
struct FakeWindow {
    // Zero stands for "no window": post then fails and runs nothing. Atomic because the window's
    // thread and the test's own both reach these statics.
    static inline std::atomic<intptr_t> handle{1};
    static inline std::atomic<void (*)(int)> focus{nullptr};
    static intptr_t gethandle() { return handle; }
    // Joins before returning, so the library's message handler has finished by the time the caller
    // goes on, yet it ran on a thread other than the caller's. A lock the caller holds and the
    // handler wants would therefore hang both.
    static int post(uintptr_t parameter)
    {
        if (!handle)
            return 0;
        std::thread window([parameter] { iSNDwinmessage(parameter); });
        window.join();
        return 1;
    }
    static void setactivate(void (*f)(int)) { focus = f; }
};
// Handed over by address, so it lives at namespace scope and outlasts each test's use of it.
const SoundWindow WINDOW = {FakeWindow::gethandle, FakeWindow::post, FakeWindow::setactivate};

// The process id and the test's name keep runs side by side from writing the same file. It needs a
// running test, as current_test_info() is null outside one; the fixture's member initialiser meets
// that.
std::string wavpath()
{
    return (std::filesystem::temp_directory_path() /
            ("varovm-sound-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav"))
        .string();
}

// Gives each test a window, a module directory, a WAV path and a hand-driven pump. SNDinit is left
// to the tests, since some must change the module or the timer first.
struct Driver : testing::Test {
    std::string wav = wavpath();
    void SetUp() override
    {
        os::setinstalldir(VAROVM_QZCSND_DIR);
        FakeWindow::handle = 1;
        FakeWindow::focus = nullptr;
        iSNDsetwindow(&WINDOW);
        iSNDsetmanualpump(1);
        // Only stores the rate; no timer is started. It gets start-up past its check for a timer
        // and makes one iSNDpump() worth a hundredth of a second, about 220.5 frames at 22050 Hz.
        timerhz.store(100);
        ::setenv("VAROVM_AUDIO_WAV", wav.c_str(), 1);
    }
    void TearDown() override
    {
        // Comes before the window is taken away and the file removed, so the module is down by
        // then. Tests that have already restored call it a second time here.
        SNDrestore();
        ::unsetenv("VAROVM_AUDIO_WAV");
        timerhz.store(0);
        iSNDsetmanualpump(0);
        iSNDsetwindow(nullptr);
        // A test that never wrote a file is fine: removing a missing path only returns false.
        std::filesystem::remove(wav);
    }
};

// 441 frames: exactly 20 cycles of 1 kHz at 22050 Hz, to loop.
std::vector<uint8_t> kilohertz()
{
    std::vector<int16_t> s(441);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * 1000 * double(i) / 22050)));
    return pcmwrite(s.data(), 441, SND_FORMAT_16MONO);
}

void startkilohertz(const std::vector<uint8_t>& tone)
{
    int left, right;
    iSNDpanlinear(64, 100, &left, &right);
    iSNDlock();
    // The loop runs from frame 0 to 440, both included. That is all 441 frames, so the last joins
    // the first in phase and the tone can run for any length without a click.
    ASSERT_EQ(iSNDmixstart(0, SND_FORMAT_16MONO, SND_PCM, SND_INMEMORY, tone.data(), int(tone.size()), 441, 0, 440,
                           left, right, 0x10000, 50, 0),
              0);
    iSNDunlock();
}

TEST_F(Driver, StartsSixteenBitStereoAt22050AndLoadsTheModuleOnce)
{
    ASSERT_EQ(SNDinit(-1, -1), 0);
    EXPECT_EQ(iSNDplatformformat(), 0x0808);
    EXPECT_EQ(iSNDplatformrate(), 22050);
    EXPECT_EQ(iSNDmixrate(), 22050);
    const void* module = iSNDdriver().module;
    ASSERT_NE(module, nullptr);
    // A second load must succeed and leave the handle as it was, instead of opening the module
    // again.
    EXPECT_EQ(iSNDloaddll(), 0);
    EXPECT_EQ(iSNDdriver().module, module);
    EXPECT_NE(FakeWindow::focus.load(), nullptr);
    EXPECT_EQ(SNDrestore(), 0);
    EXPECT_EQ(iSNDdriver().module, nullptr);
    EXPECT_EQ(FakeWindow::focus.load(), nullptr);
}

TEST_F(Driver, AHundredServesWriteASecondOfTheTone)
{
    const auto tone = kilohertz();
    ASSERT_EQ(SNDinit(-1, -1), 0);
    startkilohertz(tone);
    // 100 serves at 100 Hz make one second, 22050 frames. A single serve's share is not a whole
    // number of frames, hence the margin of 16 below.
    for (int i = 0; i < 100; ++i)
        iSNDpump();
    ASSERT_EQ(SNDrestore(), 0);
    const WavFile w = readwav(wav);
    ASSERT_TRUE(w.valid);
    EXPECT_EQ(w.rate, 22050);
    EXPECT_EQ(w.channels, 2);
    EXPECT_NEAR(double(w.frames()), 22050, 16);
    // Centre pan at volume 100: both sides at 100/127 of the sample.
    const double level = 16000.0 * 100 / 127;
    for (int side : {0, 1}) {
        // The level is 16000 x 100 / 127, about 12598, so 2% allows some 252 either way. The 1500
        // Hz check would catch distortion or noise that a 1 kHz measurement alone lets through.
        EXPECT_NEAR(strength(w, side, 1000, 0, w.frames()), level, level * 0.02) << side;
        EXPECT_LT(strength(w, side, 1500, 0, w.frames()), level * 0.01) << side;
    }
    // Both sides must begin on the same frame; a swap or slip in the interleaving would part them.
    EXPECT_EQ(onset(w, 0, 1000), onset(w, 1, 1000));
}

TEST_F(Driver, LosingFocusStopsOutputAndRegainingItResumes)
{
    const auto tone = kilohertz();
    ASSERT_EQ(SNDinit(-1, -1), 0);
    startkilohertz(tone);
    for (int i = 0; i < 10; ++i)
        iSNDpump();
    auto focus = FakeWindow::focus.load();
    ASSERT_NE(focus, nullptr);
    focus(0);
    // Losing focus has brought the file up to date, so it can be read with the driver still
    // running: ten serves of 220.5 frames are 2205.
    const size_t before = readwav(wav).frames();
    EXPECT_NEAR(double(before), 2205, 16);
    for (int i = 0; i < 10; ++i)
        iSNDpump();
    focus(0);   // brings the file up to date again
    EXPECT_EQ(readwav(wav).frames(), before);
    focus(1);
    for (int i = 0; i < 10; ++i)
        iSNDpump();
    // Twenty of the thirty serves had focus, so 4410 frames are expected; the ten in the middle
    // must leave no gap of silence behind.
    focus(0);
    const WavFile w = readwav(wav);
    EXPECT_NEAR(double(w.frames()), 4410, 16);
    // The voice goes on where it was.
    EXPECT_GT(strength(w, 0, 1000, before, w.frames()), 10000);
}

TEST_F(Driver, TheModulesCapabilitiesSteerTheFormatAndReinitChangesTheRate)
{
    // Loaded ahead of SNDinit so that the capabilities can be set in the module first. SNDinit
    // then finds it loaded and keeps it, and the setting with it.
    ASSERT_EQ(iSNDloaddll(), 0);
    auto testcaps = reinterpret_cast<QzcTestCapsFn>(
        os::bindsymbol(static_cast<os::Library*>(iSNDdriver().module), "qzcsndtestcaps"));
    ASSERT_NE(testcaps, nullptr);
    testcaps(0x0404 | 0x0202);   // 16-bit mono or 8-bit stereo; 16000 or 11025 Hz
    ASSERT_EQ(SNDinit(-1, -1), 0);
    // The high byte goes with the rate: 04 gives 16000 here, and 02 gives 11025 after the reinit
    // below.
    EXPECT_EQ(iSNDplatformformat(), 0x0402);
    EXPECT_EQ(iSNDmixrate(), 16000);
    EXPECT_EQ(SNDreinit(0x0204), 0);
    EXPECT_EQ(iSNDplatformformat(), 0x0204);
    EXPECT_EQ(iSNDplatformrate(), 11025);
    EXPECT_EQ(iSNDmixrate(), 11025);
}

TEST_F(Driver, RestoreWithoutAWindowStillUnloads)
{
    ASSERT_EQ(SNDinit(-1, -1), 0);
    // From here post() returns 0 without delivering anything, so the shut-down can't rely on the
    // window's thread.
    FakeWindow::handle = 0;
    EXPECT_EQ(SNDrestore(), 0);
    EXPECT_EQ(iSNDdriver().module, nullptr);
    EXPECT_EQ(iSNDstate().initialised, 0);
}

TEST_F(Driver, TheTimerServesTheDriverUnderTheLock)
{
    // SetUp only stored a number. This test needs a timer that really runs, with the manual pump
    // off, because nothing here calls iSNDpump().
    timerhz.store(0);
    inittimer(100);
    iSNDsetmanualpump(0);
    // Static because the callback below is a lambda without captures. Statics keep their values
    // when the test is repeated in one process, so the count is reset.
    static std::atomic<int> serves{0};
    static std::atomic<int> inside{0};
    serves = 0;
    // The service holds the library lock: whoever holds it never sees a
    // serve half done.
    iSNDstate().usercallback = [] {
        inside = 1;
        // Stretches the serve to at least a millisecond, so that a serve running outside the lock
        // would very likely be caught with inside at 1.
        sleepthread(1);
        inside = 0;
        ++serves;
    };
    ASSERT_EQ(SNDinit(-1, -1), 0);
    int seen = 0;
    // Twenty serves take about 0.2 s at 100 Hz. The limit of 30000 ms of sleeps only keeps a dead
    // timer from hanging the test.
    for (int waited = 0; serves < 20 && waited < 30000; waited += 2) {
        iSNDlock();
        seen += inside.load();
        iSNDunlock();
        sleepthread(2);
    }
    EXPECT_GE(serves.load(), 20);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(SNDrestore(), 0);
    const int after = serves;
    // A timer still serving would add about ten calls in these 100 ms.
    sleepthread(100);
    EXPECT_EQ(serves.load(), after);
    iSNDstate().usercallback = nullptr;
    shuttimer();
}

TEST_F(Driver, MissingWrongOrEarlyIsReported)
{
    const ReportCase cases[] = {
        {[] {
             // The module in this directory answers 0x80001: 8 in the upper 16 bits and 1 in the
             // lower, reported as 8.1.
             os::setinstalldir(VAROVM_QZCOLD_DIR);
             iSNDloaddll();
         },
         "iSNDloaddll - QZCSND.DLL VERSION MISMATCH. REQUIRED 8.0, FOUND 8.1."},
        {[] {
             const auto empty = std::filesystem::temp_directory_path() / ("varovm-noqzc-" + std::to_string(::getpid()));
             std::filesystem::create_directories(empty);
             os::setinstalldir(empty.string());
             iSNDloaddll();
         },
         "iSNDloaddll - COULDN'T LOAD/FIND QZCSND.DLL. THIS SHOULD BE IN THE SAME DIRECTORY AS THE GAME."},
        {[] {
             timerhz.store(0);
             iSNDplatforminit(0x0808);
         },
         "SNDinit - QZC TIMER MUST BE INITIALIZED BEFORE SNDINIT."},
        {[] {
             FakeWindow::handle = 0;
             iSNDplatforminit(0x0808);
         },
         "SNDinit - QZC GRAPHICS MUST BE INITIALIZED BEFORE SNDINIT."},
    };
    expectreports(cases);
}

// ---- what the played sounds sound like, in the WAV -----------------------------------

std::vector<int16_t> sinewave(double hz, int frames, int amplitude = 8000)
{
    std::vector<int16_t> s(static_cast<size_t>(frames));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / 22050)));
    return s;
}

// Upward zero crossings of the left side over [from, from + 22050): the
// frequency in Hz.
int hertz(const WavFile& w, size_t from)
{
    // The window is one second long, so the count is already in Hz. A recording that ends inside
    // it counts too few, so callers must pump more than a second past `from`.
    int n = 0;
    for (size_t i = from + 1; i < from + 22050 && i < w.frames(); ++i)
        n += w.samples[2 * (i - 1)] < 0 && w.samples[2 * i] >= 0;
    return n;
}

TEST_F(Driver, ARootKeyAnOctaveBelowPlaysA440HzSampleAt880Hz)
{
    ASSERT_EQ(SNDinit(-1, -1), 0);
    const auto tone = sinewave(440, 22050 * 3);   // a second and a half at 880 Hz
    PatchRegion r;
    // 48 against the key 60 played below is 12 semitones, a ratio of 2: 440 Hz comes out as 880
    // Hz.
    r.tags = {{7, 48}};
    r.count = static_cast<int32_t>(tone.size());
    r.quality = 100;
    r.data = pcmwrite(tone.data(), r.count, SND_FORMAT_16MONO);
    PatchSpec p;
    p.regions = {r};
    const std::vector<uint8_t> image = writebank({&p}, 4);
    int slot = -1;
    ASSERT_EQ(SNDbankadd(&slot, const_cast<uint8_t*>(image.data()), image.size()), 8);
    PlayDef d;
    // Called before the fields are assigned, so that nothing it sets can undo them.
    SNDplaysetdef(&d);
    d.bank = static_cast<uint8_t>(slot);
    d.patch = 0;
    d.key = 60;
    ASSERT_GE(SNDplay(&d), 0);
    for (int i = 0; i < 110; ++i)
        iSNDpump();
    ASSERT_EQ(SNDrestore(), 0);
    const WavFile w = readwav(wav);
    ASSERT_TRUE(w.valid);
    const long start = onset(w, 0, 500);
    ASSERT_GE(start, 0);
    // Skips the first 256 frames, then needs 22050 more. The 110 serves give about 24255, which is
    // why 100 would not do.
    EXPECT_NEAR(hertz(w, size_t(start) + 256), 880, 2);
    const int level = peak(w, 0, size_t(start), w.frames());
    EXPECT_GT(level, 8000 * 0.95);   // centre pan at full volume: the sample's own level
    EXPECT_LT(level, 32767);
}

TEST_F(Driver, AStreamedFileIsHeardWholeAndInTune)
{
    FakeCd& cd = FakeCd::the();
    cd.clear();
    iSNDsetstreamsource(FakeCd::source());
    ASSERT_EQ(SNDinit(-1, -1), 0);
    StreamFileSpec layout;
    layout.compression = 7;   // ADPCM, 15 chunks a second
    const auto tone = sinewave(440, 22050 * 2);
    cd.files["M.ASF"] = writestreamfile(tone.data(), int(tone.size()), layout);
    ASSERT_EQ(SNDstreamsetup(FakeCd::STREAM, nullptr), 0);
    ASSERT_EQ(SNDstreamqueue("M.ASF", 0), 0);
    // The reader keeps two chunks ahead of what has played.
    for (int i = 0; i < 250; ++i) {
        // One read, one service and one pump a turn keep the disc, the stream and the output in
        // step. 250 turns are 2.5 s, half a second more than the tone needs.
        cd.read(1);
        iSNDstreamservice(0, 0);
        iSNDpump();
    }
    ASSERT_EQ(SNDstreamrestore(), 0);
    ASSERT_EQ(SNDrestore(), 0);
    iSNDsetstreamsource(nullptr);
    EXPECT_TRUE(cd.taken.empty());
    const WavFile w = readwav(wav);
    ASSERT_TRUE(w.valid);
    const long start = onset(w, 0, 500);
    ASSERT_GE(start, 0);
    EXPECT_NEAR(hertz(w, size_t(start) + 100), 440, 2);
    // Two seconds without a gap: the stream never ran dry.
    for (size_t at = size_t(start); at + 441 < size_t(start) + 2 * 22050 - 441; at += 441)
        ASSERT_GT(peak(w, 0, at, at + 441), 4000) << "gap at " << at;
    const double level = 8000.0;
    // Stops 441 frames, 20 ms, short of the two seconds, as the gap check does, so the tone's end
    // doesn't pull the level down.
    EXPECT_NEAR(strength(w, 0, 440, size_t(start), size_t(start) + 2 * 22050 - 441), level, level * 0.05);
    EXPECT_LT(peak(w, 0, 0, w.frames()), 32767);
    cd.clear();
}

TEST_F(Driver, TheNextPhraseIsHeardWithinATickOfItsStart)
{
    ASSERT_EQ(SNDinit(-1, -1), 0);
    // Phrase A: a second of 440 Hz; phrase B: 1 kHz.
    auto patch = [](double hz) {
        const auto tone = sinewave(hz, 22050);
        PatchRegion r;
        r.count = 22050;
        r.data = pcmwrite(tone.data(), r.count, SND_FORMAT_16MONO);
        PatchSpec p;
        p.regions = {r};
        return p;
    };
    const PatchSpec a = patch(440), b = patch(1000);
    const std::vector<uint8_t> image = writebank({&a, &b}, 4);
    int slot = -1;
    ASSERT_EQ(SNDbankadd(&slot, const_cast<uint8_t*>(image.data()), image.size()), 8);
    ASSERT_EQ(SNDspeechinit(127), 0);
    SNDphraseadd(slot, 0, 0);
    // The 20 is the overlap in hundredths of a second: A lasts 100 serves, so B is due at about
    // serve 80.
    const int second = SNDphraseadd(slot, 1, 20);
    ASSERT_EQ(SNDsentencestart(), 0);
    int startedat = -1;   // the serve after which B plays
    for (int i = 0; i < 130; ++i) {
        iSNDpump();
        // Keeps only the first serve at which B reports 3; later ones must not move it.
        if (startedat < 0 && SNDphrasestatus(second) == 3)
            startedat = i;
    }
    ASSERT_EQ(SNDrestore(), 0);
    ASSERT_GE(startedat, 0);
    const WavFile w = readwav(wav);
    ASSERT_TRUE(w.valid);
    // B starts 20 hundredths before A ends: about 0.8 s in.
    EXPECT_NEAR(startedat, 80, 2);
    // Where 1 kHz first comes through, in windows of a hundredth of a second.
    long heard = -1;
    for (size_t at = 0; at + 220 < w.frames() && heard < 0; at += 110)
        if (strength(w, 0, 1000, at, at + 220) > 1000)
            heard = long(at);
    ASSERT_GE(heard, 0);
    // Taken from the file's real length, so the rounding of frames per serve doesn't build up:
    // about 220.5, which puts serve 80 near frame 17640.
    const double tick = w.frames() / 130.0;   // frames a serve
    EXPECT_NEAR(double(heard), startedat * tick, 1.5 * tick);
}

}  // namespace
