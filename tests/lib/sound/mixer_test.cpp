// The software mixer: blocks, ramps, resampler choice, voice starts and ends,
// and the reverb's idle cut-off.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/reportcases.h"
#include "lib/sound/mixer.h"
#include "lib/sound/reverb.h"
#include "lib/sound/samplewrite.h"

namespace {

constexpr int STEREO16_22050 = 0x0808;

// The channels the mixer has reported free, in order. The callback is a plain function without a
// context argument, so the list is global and SetUp empties it before each test.
std::vector<int> freed;
void onfree(int channel)
{
    freed.push_back(channel);
}

// Starts the mixer afresh for each test without a driver behind it. Sound advances only when a
// test calls mix, so positions, fades and freed channels can be checked after an exact number of
// frames.
struct Mixer : testing::Test {
    void SetUp() override
    {
        freed.clear();
        ASSERT_EQ(iSNDmixinit(STEREO16_22050, onfree), 0);
    }
    // `frames` frames of 16-bit stereo output.
    static std::vector<int16_t> mix(int frames)
    {
        std::vector<int16_t> out(size_t(2 * frames));
        iSNDmixbuf(out.data(), frames);
        return out;
    }
};

// 16-bit mono samples, each `value` (or value x frame with `ramp`).
std::vector<uint8_t> pcm(int frames, int value, bool ramp = false)
{
    std::vector<int16_t> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[size_t(i)] = static_cast<int16_t>(ramp ? value * i : value);
    return pcmwrite(s.data(), frames, SND_FORMAT_16MONO);
}

// The defaults play at the source's own rate, with linear interpolation, no reverb send and no
// loop. The frame count is half the byte count because the samples are 16-bit mono.
int start(int channel, const std::vector<uint8_t>& data, int left, int right, int step = 0x10000, int quality = 50,
          int send = 0, int loopend = 0)
{
    return iSNDmixstart(channel, SND_FORMAT_16MONO, SND_PCM, SND_INMEMORY, data.data(), int(data.size()),
                        int(data.size() / 2), 0, loopend, left, right, step, quality, send);
}

// A decoder that only notes how many frames each request asks for.
std::vector<int> requests;
// At a step of 1.0 the frames asked for equal the frames mixed, so the list of requests shows the
// block sizes. The zeros give the rest of the mixer defined input.
int notingdecode(void*, int frames, float* out)
{
    requests.push_back(frames);
    std::memset(out, 0, size_t(frames) * sizeof(float));
    return 0;
}
int notinginit(void*, const uint8_t*, int, int, int, int, DecodeFn* decode, PositionFn* position)
{
    *decode = notingdecode;
    *position = nullptr;
    return 0;
}

bool remixed;
// Prints the report to stderr, where the death test looks for it, then mixes from inside the hook
// and prints the block sizes seen. The flag is set before that mix because 1000 frames cause a
// report again, and without it the hook could call itself without end.
int remixbox(const char* text, const char*, uint32_t)
{
    std::fputs(text, stderr);
    if (!remixed) {
        // A report made while this one is shown returns at once: so the
        // mixer carries on as it would after a reporter that returns.
        remixed = true;
        // Drops earlier requests, so the line printed describes this one mix.
        requests.clear();
        std::vector<int16_t> out(2000);
        iSNDmixbuf(out.data(), 1000);
        std::fputs("blocks", stderr);
        for (int n : requests)
            std::fprintf(stderr, " %d", n);
        std::fputs("\n", stderr);
    }
    return 1;
}

// The 1000 frames are mixed as three blocks of 256 and a last one of 232. The exit code 3 is
// reached only if the report returns to the test, and it then fails the expected status.
TEST_F(Mixer, AFrameCountNotAMultipleOf16IsReportedAndMixedInBlocks)
{
    // This style runs the child by starting the test program again, so it does not inherit threads
    // or locks in an unknown state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            os::setmessageboxhook(remixbox);
            iSNDmixtable().decoder[6] = notinginit;
            start(0, pcm(10, 0), 127, 127);
            std::vector<int16_t> out(2000);
            iSNDmixbuf(out.data(), 1000);
            std::_Exit(3);
        },
        testing::ExitedWithCode(FATAL_EXITSTATUS), "FRAMES OF 1000 NOT A MULTIPLE OF 16.*blocks 256 256 256 232\n");
}

// A sample of 12700 at gain g comes out as 12700 * g / 127 = 100 * g, so the output shows the gain
// at each frame. A start takes its gains at once, while a change moves by one from the first frame
// on: frame 0 has 126 and 1, and from frame 126 on the gains stay at 0 and 127.
TEST_F(Mixer, NewGainsRampOneStepAFrame)
{
    const auto data = pcm(2000, 12700);
    ASSERT_EQ(start(3, data, 127, 0), 0);
    auto out = mix(256);
    EXPECT_EQ(out[0], 12700);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[511], 0);
    ASSERT_EQ(iSNDmixvol(3, 0, 127), 0);
    out = mix(256);
    for (int i = 0; i < 256; ++i) {
        const int step = std::min(i + 1, 127);
        ASSERT_EQ(out[size_t(2 * i)], 100 * (127 - step)) << "frame " << i;
        ASSERT_EQ(out[size_t(2 * i + 1)], 100 * step) << "frame " << i;
    }
}

TEST_F(Mixer, QualityChoosesNearestOrLinear)
{
    // The ramp wraps around in 16 bits from frame 33 on. That does not matter, as the eight output
    // frames checked at half step reach no further than source frame 3.5.
    const auto data = pcm(1000, 1000, true);
    for (int quality : {25, 26}) {
        ASSERT_EQ(start(0, data, 127, 127, 0x8000, quality), 0);
        const auto out = mix(16);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[size_t(2 * i)], quality == 25 ? 1000 * (i / 2) : 500 * i) << "quality " << quality;
        iSNDmixstop(0);
        // Without this block the fade of the first voice would be added to the output of the
        // second.
        mix(256);   // the fade
    }
}

// A step of 0x100000 is 16.0 but counts as 8.0, so 256 output frames move the position by 2048
// source frames. The limit holds for a start and for a later pitch change alike, and the sample is
// long enough to be still playing at 4096.
TEST_F(Mixer, StepsAboveEightPlayAtEight)
{
    const auto data = pcm(10000, 1);
    ASSERT_EQ(start(0, data, 127, 127, 0x100000, 0), 0);
    mix(256);
    EXPECT_EQ(iSNDmixposition(0), 2048);
    ASSERT_EQ(iSNDmixpitch(0, 0x200000), 0);
    mix(256);
    EXPECT_EQ(iSNDmixposition(0), 4096);
}

TEST_F(Mixer, SpeechCodecStartsOnlyAsSixteenBitMonoOneShotOrStream)
{
    const uint8_t header[4] = {};
    EXPECT_EQ(iSNDmixstart(0, SND_FORMAT_16MONO, SND_VOXPACK, SND_INMEMORY, header, 4, 432, 0, 0, 127, 127, 0x10000,
                           50, 0),
              0);
    EXPECT_EQ(iSNDmixstart(1, SND_FORMAT_16MONO, SND_VOXPACK9, SND_STREAMED, nullptr, 0, 0, 0, 0, 127, 127,
                           0x10000, 50, 0),
              0);
    // The first two cases each change one thing about the start accepted above: a loop end of 10,
    // then an 8-bit format. Every case starts the mixer itself and makes its own header, since the
    // functions capture nothing from the test.
    const ReportCase cases[] = {
        {[] {
             const uint8_t h[4] = {};
             iSNDmixinit(STEREO16_22050, nullptr);
             iSNDmixstart(0, SND_FORMAT_16MONO, SND_VOXPACK, SND_INMEMORY, h, 4, 432, 0, 10, 127, 127, 0x10000, 50, 0);
         },
         "iSNDmixstart - CODEC NOT INITED"},
        {[] {
             const uint8_t h[4] = {};
             iSNDmixinit(STEREO16_22050, nullptr);
             iSNDmixstart(0, SND_FORMAT_8MONO, SND_VOXPACK, SND_INMEMORY, h, 4, 432, 0, 0, 127, 127, 0x10000, 50, 0);
         },
         "iSNDmixstart - MALFORMED SAMPLE"},
        {[] {
             iSNDmixinit(STEREO16_22050, nullptr);
             iSNDmixstart(0, 3, SND_PCM, SND_INMEMORY, nullptr, 0, 0, 0, 0, 127, 127, 0x10000, 50, 0);
         },
         "iSNDmixstart - UNSUPPORTED SAMPLE FORMAT"},
        {[] {
             iSNDmixinit(STEREO16_22050, nullptr);
             iSNDmixstart(0, SND_FORMAT_16STEREO, SND_COMPRESS2, SND_INMEMORY, nullptr, 0, 0, 0, 0, 127, 127,
                          0x10000, 50, 0);
         },
         "iSNDmixstart - CODEC NOT INITED"},
    };
    expectreports(cases);
}

// The short voice plays only on the left and the long one only on the right, so each can be read
// on its own. The end at frame 100 is padded with zeros to the block's end, and the channel is
// freed in the next block, not at once. After that a stop finds no voice and returns -1.
TEST_F(Mixer, AOneShotEndingMidBlockPlaysZerosThenStopsWhileOthersMix)
{
    const auto shortone = pcm(100, 1000), longone = pcm(5000, 500);
    ASSERT_EQ(start(0, shortone, 127, 0), 0);
    ASSERT_EQ(start(1, longone, 0, 127), 0);
    auto out = mix(256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(out[size_t(2 * i)], i < 100 ? 1000 : 0) << i;
        ASSERT_EQ(out[size_t(2 * i + 1)], 500) << i;
    }
    EXPECT_TRUE(freed.empty());
    out = mix(256);
    EXPECT_EQ(freed, std::vector<int>{0});
    EXPECT_EQ(iSNDmixactive(0), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[511], 500);
    EXPECT_EQ(iSNDmixstop(0), -1);
}

// The channel is free as soon as the stop returns, before any of the fade is heard, so the fade
// must not depend on the voice. It drops one gain step a frame: 64 frames bring 127 down to 63,
// and the next call goes on at 62 and reaches 0 at its frame 62.
TEST_F(Mixer, AStopFadesOutOverTheNextBlockAndFreesTheChannel)
{
    const auto data = pcm(5000, 12700);
    ASSERT_EQ(start(5, data, 127, 127), 0);
    mix(256);
    ASSERT_EQ(iSNDmixstop(5), 0);
    EXPECT_EQ(freed, std::vector<int>{5});
    // The fade is longer than the next callback's block: it goes on into the
    // block after, and then nothing is left of it.
    auto out = mix(64);
    EXPECT_EQ(out[0], 12600);
    EXPECT_EQ(out[2 * 63], 100 * 63);
    out = mix(256);
    EXPECT_EQ(out[0], 100 * 62);
    EXPECT_EQ(out[2 * 62], 0);
    out = mix(256);
    EXPECT_EQ(out, std::vector<int16_t>(512, 0));
}

TEST_F(Mixer, TheReverbRestsFromStartUpAndFor499BlocksAfterTheLastSend)
{
    ASSERT_EQ(iSNDfxinitreverb(22050), 0);
    // Ten blocks with the reverb ready but nothing ever sent to it: it must not run.
    mix(2560);
    EXPECT_EQ(iSNDmixreverbblocks(), 0u);
    // Exactly one block long, so that the send reaches the reverb in a single block.
    const auto data = pcm(256, 8000);
    ASSERT_EQ(start(0, data, 127, 127, 0x10000, 50, 127), 0);
    mix(256);   // the send
    EXPECT_EQ(iSNDmixreverbblocks(), 1u);
    auto tail = mix(256);
    EXPECT_NE(tail, std::vector<int16_t>(512, 0));   // the voice has ended; the reverb goes on
    for (int i = 0; i < 600; ++i)
        mix(256);
    // The block with the send and 499 after it make 500, although 601 blocks were mixed since.
    EXPECT_EQ(iSNDmixreverbblocks(), 500u);
}

}  // namespace
