// PCM and ADPCM decoders, one-shot, looped and streamed, and our ADPCM encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "lib/sound/decoders.h"
#include "lib/sound/samplewrite.h"
#include "lib/sound/decoderkit.h"

namespace {

std::vector<int16_t> sine(int frames, double hz, double amplitude, int channels = 1)
{
    std::vector<int16_t> out(static_cast<size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[size_t(i * channels + c)] = static_cast<int16_t>(
                std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * (c + 1) * i / 22050.0)));
    return out;
}

std::vector<float> range(int from, int to)   // from..to inclusive
{
    std::vector<float> out;
    for (int i = from; i <= to; ++i)
        out.push_back(float(i * 10));
    return out;
}

std::vector<float> cat(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Frame i is i x 10, 16-bit mono.
std::vector<uint8_t> countingpcm(int frames)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = static_cast<int16_t>(i * 10);
    return pcmwrite(samples.data(), frames, SND_FORMAT_16MONO);
}

TEST(PcmDecoders, OneShotDeliversThenPadsThenEnds)
{
    const auto data = countingpcm(100);
    DecoderRun d(pcmoneshot(SND_FORMAT_16MONO), data.data(), data.size(), 100);
    std::vector<float> out;
    EXPECT_EQ(d.get(64, &out), 0);
    EXPECT_EQ(out, range(0, 63));
    EXPECT_EQ(d.position(d.state), 64);
    EXPECT_EQ(d.get(64, &out), 0);
    EXPECT_EQ(out, cat({range(64, 99), std::vector<float>(28, 0.0f)}));
    EXPECT_EQ(d.position(d.state), 100);
    EXPECT_EQ(d.get(64, &out), -1);
}

TEST(PcmDecoders, LoopedRepeatsItsLoopForEver)
{
    const auto data = countingpcm(20);
    DecoderRun d(pcmlooped(SND_FORMAT_16MONO), data.data(), data.size(), 20, 1, 10, 19);
    EXPECT_EQ(d.position, nullptr);
    d.take(15);
    EXPECT_EQ(d.take(25), cat({range(15, 19), range(10, 19), range(10, 19)}));
    // A loop end past the data loops at the data's last frame, and the log
    // says so; a loop end on the last frame is what a patch should hold.
    testing::internal::CaptureStderr();
    DecoderRun past(pcmlooped(SND_FORMAT_16MONO), data.data(), data.size(), 20, 1, 18, 500);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "iSNDdecoderinit - LOOP END 500 LIES PAST THE LAST FRAME 19. THE LOOP ENDS THERE.\n");
    EXPECT_EQ(past.take(24), cat({range(0, 19), range(18, 19), range(18, 19)}));
    testing::internal::CaptureStderr();
    DecoderRun last(pcmlooped(SND_FORMAT_16MONO), data.data(), data.size(), 20, 1, 18, 19);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(last.take(24), cat({range(0, 19), range(18, 19), range(18, 19)}));
}

TEST(PcmDecoders, EveryFormatConvertsToSixteenBitUnits)
{
    const int16_t samples[4] = {-768, 1280, 32767, -32768};   // two stereo frames
    const struct {
        int format, frames, channels;
        std::vector<float> expected;
    } cases[] = {
        {SND_FORMAT_8MONO, 4, 1, {-768, 1280, 32512, -32768}},
        {SND_FORMAT_8STEREO, 2, 2, {-768, 1280, 32512, -32768}},
        {SND_FORMAT_16MONO, 4, 1, {-768, 1280, 32767, -32768}},
        {SND_FORMAT_16STEREO, 2, 2, {-768, 1280, 32767, -32768}},
    };
    for (const auto& k : cases) {
        const auto data = pcmwrite(samples, k.frames, k.format);
        DecoderRun d(pcmoneshot(k.format), data.data(), data.size(), k.frames, k.channels);
        EXPECT_EQ(d.take(k.frames), k.expected) << "format " << k.format;
    }
    // A frame count beyond the data is cut to the data.
    const auto data = countingpcm(10);
    DecoderRun d(pcmoneshot(SND_FORMAT_16MONO), data.data(), data.size(), 1000);
    EXPECT_EQ(d.take(12), cat({range(0, 9), {0, 0}}));
}

TEST(PcmDecoders, StreamedTakesChunksInTurnAndPlaysSilenceWhenFedNone)
{
    FakeFeed::start();
    const auto a = countingpcm(10), b = countingpcm(6);
    FakeFeed::chunks = {{a, 10, 0}, {b, 6, 1}, {b, 6, 0}};
    DecoderRun d(pcmstreamed(SND_FORMAT_16MONO), nullptr, 0, 0);
    EXPECT_EQ(d.take(4), range(0, 3));
    // The rest of the first chunk, then a silent one: zeros for the request.
    EXPECT_EQ(d.take(8), cat({range(4, 9), {0, 0}}));
    EXPECT_EQ(d.take(8), cat({range(0, 5), {0, 0}}));   // then the stream ends
    std::vector<float> out;
    EXPECT_EQ(d.get(4, &out), -1);
    FakeFeed::stop();
}

// A mono block: filter 0, shift 12, nibbles 0..15 and then 0..11.
std::vector<uint8_t> plainblock(uint8_t header)
{
    std::vector<uint8_t> block = {header};
    for (int i = 0; i < 14; ++i)
        block.push_back(static_cast<uint8_t>(((2 * i) % 16) << 4 | ((2 * i + 1) % 16)));
    return block;
}

TEST(AdpcmDecoders, FilterZeroAtShiftTwelveGivesTheNibbles)
{
    const auto block = plainblock(0x0C);
    DecoderRun d(adpcmoneshotmono, block.data(), block.size(), 28);
    const auto out = d.take(28);
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(out[size_t(i)], float(((i % 16) ^ 8) - 8)) << i;

    // Filter and shift beyond the tables: filter 15 counts as 0, shift 15 as
    // 12, so the block decodes the same.
    const auto corrupt = plainblock(0xFF);
    DecoderRun c(adpcmoneshotmono, corrupt.data(), corrupt.size(), 28);
    EXPECT_EQ(c.take(28), out);
}

TEST(AdpcmDecoders, RequestsSmallerThanABlockCarryTheRest)
{
    const auto samples = sine(30, 700, 12000);
    const auto data = adpcmencode(samples.data(), 30, 1);
    ASSERT_EQ(data.size(), 30u);   // two blocks
    DecoderRun whole(adpcmoneshotmono, data.data(), data.size(), 30);
    const auto all = whole.take(64);

    DecoderRun d(adpcmoneshotmono, data.data(), data.size(), 30);
    const auto first = d.take(10);
    EXPECT_EQ(d.position(d.state), 10);
    const auto rest = d.take(64);
    EXPECT_EQ(cat({first, std::vector<float>(rest.begin(), rest.begin() + 54)}), all);
    EXPECT_EQ(std::vector<float>(all.begin() + 30, all.end()), std::vector<float>(34, 0.0f));
    EXPECT_EQ(d.position(d.state), 30);
    std::vector<float> out;
    EXPECT_EQ(d.get(1, &out), -1);
}

double snr(const std::vector<int16_t>& reference, const std::vector<float>& decoded)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        signal += double(reference[i]) * reference[i];
        noise += (decoded[i] - reference[i]) * (decoded[i] - reference[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

TEST(AdpcmEncoder, SinesDecodeCleanly)
{
    for (int channels : {1, 2}) {
        const auto samples = sine(2000, 440, 20000, channels);
        const auto data = adpcmencode(samples.data(), 2000, channels);
        EXPECT_EQ(data.size(), adpcmbytes(2000, channels));
        DecoderRun d(channels == 2 ? adpcmoneshotstereo : adpcmoneshotmono, data.data(), data.size(), 2000, channels);
        const double db = snr(samples, d.take(2000));
        EXPECT_GE(db, 25.0) << channels << " channels";
        RecordProperty("snr" + std::to_string(channels), std::to_string(db));
    }
}

TEST(AdpcmDecoders, EveryPassThroughTheLoopIsBitIdentical)
{
    const auto samples = sine(200, 300, 15000);
    const auto data = adpcmencode(samples.data(), 200, 1);
    // Loop 37..150: starts inside block 1, ends inside block 5.
    DecoderRun d(adpcmloopedmono, data.data(), data.size(), 200, 1, 37, 150);
    EXPECT_EQ(d.position, nullptr);
    const auto firstpass = d.take(151);
    const std::vector<float> loop(firstpass.begin() + 37, firstpass.end());
    for (int pass = 0; pass < 3; ++pass) {
        // Asked in odd sizes, so block and request edges never line up.
        std::vector<float> got;
        for (int n : {5, 33, 1, 75})
            for (float v : d.take(n))
                got.push_back(v);
        ASSERT_EQ(got.size(), loop.size());
        EXPECT_EQ(std::memcmp(got.data(), loop.data(), loop.size() * sizeof(float)), 0) << "pass " << pass;
    }
    // A loop whose end is one past the data (frame 200 of 0..199) loops to
    // the last frame like the loop that ends there, and is reported.
    DecoderRun whole(adpcmloopedmono, data.data(), data.size(), 200, 1, 0, 199);
    testing::internal::CaptureStderr();
    DecoderRun onepast(adpcmloopedmono, data.data(), data.size(), 200, 1, 0, 200);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "iSNDdecoderinit - LOOP END 200 LIES PAST THE LAST FRAME 199. THE LOOP ENDS THERE.\n");
    EXPECT_EQ(onepast.take(450), whole.take(450));
}

TEST(AdpcmDecoders, StreamedChunksStartWithTheirHistory)
{
    FakeFeed::start();
    // Filter 1 (0.9375 x previous) and all-zero nibbles: each sample is the
    // previous one x 0.9375, so the first shows the chunk's history.
    auto chunk = [](std::vector<uint8_t> history, int channels, int blocks) {
        std::vector<uint8_t> c = history;
        for (int b = 0; b < blocks; ++b) {
            std::vector<uint8_t> block(channels == 2 ? 30 : 15, 0);
            block[0] = channels == 2 ? 0x11 : 0x1C;
            block[1] = channels == 2 ? 0xCC : 0;
            c.insert(c.end(), block.begin(), block.end());
        }
        return c;
    };
    // Left history 1000 (newer), 0; right 2000, 0.
    const std::vector<uint8_t> history = {0xE8, 0x03, 0, 0, 0xD0, 0x07, 0, 0};
    FakeFeed::chunks = {{chunk(history, 2, 2), 30, 0}};
    DecoderRun stereo(adpcmstreamedstereo, nullptr, 0, 0, 2);
    auto out = stereo.take(32);
    EXPECT_FLOAT_EQ(out[0], 937.5f);
    EXPECT_FLOAT_EQ(out[1], 1875.0f);
    // 30 frames, then the stream ends: zeros, then the end.
    EXPECT_NE(out[2 * 29], 0.0f);
    EXPECT_EQ(out[2 * 30], 0.0f);
    std::vector<float> end;
    EXPECT_EQ(stereo.get(1, &end), -1);

    // A mono chunk still skips all 8 bytes.
    FakeFeed::chunks = {{chunk(history, 1, 1), 28, 0}, {chunk({0x10, 0x27, 0, 0, 0, 0, 0, 0}, 1, 1), 28, 1}};
    DecoderRun mono(adpcmstreamedmono, nullptr, 0, 0, 1);
    out = mono.take(29);
    EXPECT_FLOAT_EQ(out[0], 937.5f);
    // The next chunk (answered as silence, decoded all the same) brings its own history.
    EXPECT_FLOAT_EQ(out[28], 9375.0f);
    FakeFeed::stop();
}

}  // namespace
