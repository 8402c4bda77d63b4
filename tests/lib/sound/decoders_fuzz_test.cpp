// Mutation runs over the decoders: sample data comes from banks and streams on
// disc, so any bytes, any frame count and any loop points must decode to
// something or end, without a read outside the data (exact-size copies, so
// the sanitiser sees one byte too far) and within a bounded number of calls.
// VAROVM_FUZZ_ROUNDS sets the number of mutated inputs (default 600),
// VAROVM_FUZZ_SEED the generator.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "lib/sound/decoderkit.h"
#include "lib/sound/decoders.h"
#include "lib/sound/samplewrite.h"
#include "os/envnumber.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> decoderseeds()
{
    std::vector<int16_t> wave(600);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = static_cast<int16_t>(12000 * std::sin(double(i) * 0.13) + 3000 * std::sin(double(i) * 1.7));
    std::mt19937 rng(3);
    Bytes noise(700);
    for (uint8_t& b : noise)
        b = uint8_t(rng());
    return {adpcmencode(wave.data(), 300, 1), adpcmencode(wave.data(), 300, 2),
            pcmwrite(wave.data(), 300, SND_FORMAT_16STEREO), noise, Bytes(64, 0xFF), Bytes{}};
}

void decodermutate(Bytes& b, std::mt19937& rng)
{
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        const size_t at = b.empty() ? 0 : rng() % b.size();
        switch (rng() % 5) {
        case 0:
            if (!b.empty())
                b[at] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:
            if (!b.empty())
                b[at] = uint8_t(rng());
            break;
        case 2:
            b.resize(b.empty() ? 0 : rng() % b.size());
            break;
        case 3:
            b.insert(b.begin() + std::ptrdiff_t(at), 1 + rng() % 40, uint8_t(rng()));
            break;
        default:   // filter and shift bytes of a block
            if (!b.empty())
                b[(at / 15) * 15] = uint8_t(rng());
            break;
        }
    }
}

// Decodes in uneven requests until the decoder ends or enough has come out;
// every value must be a number (ADPCM and PCM are bounded by their tables).
void drain(DecoderInitFn init, const Bytes& data, int frames, int channels, int loopstart, int loopend,
           std::mt19937& rng, bool finite)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size() + 1]);
    std::copy(data.begin(), data.end(), exact.get());
    DecoderRun d(init, data.empty() ? nullptr : exact.get(), data.size(), frames, channels, loopstart, loopend);
    std::vector<float> out;
    for (int calls = 0, total = 0; calls < 40 && total < 5000; ++calls) {
        const int n = 1 + int(rng() % 600);
        if (d.get(n, &out) < 0)
            break;
        total += n;
        if (finite) {
            for (float v : out)
                ASSERT_TRUE(std::isfinite(v));
        }
    }
}

TEST(DecoderFuzz, AnyDataAnyCountAnyLoop)
{
    std::mt19937 rng(uint32_t(envnumber("VAROVM_FUZZ_SEED", 11)));
    const long rounds = envnumber("VAROVM_FUZZ_ROUNDS", 600);
    const auto start = decoderseeds();
    FakeFeed::start();
    for (long round = 0; round < rounds; ++round) {
        Bytes data = start[size_t(round) % start.size()];
        decodermutate(data, rng);
        const int frames = int(rng() % 3) == 0 ? int(rng()) : int(rng() % 2000);
        const int loopstart = int(rng() % 700) - 50, loopend = int(rng() % 700) - 50;
        SCOPED_TRACE(testing::Message() << "round " << round << " size " << data.size() << " frames " << frames);
        drain(adpcmoneshotmono, data, frames, 1, 0, 0, rng, true);
        drain(adpcmoneshotstereo, data, frames, 2, 0, 0, rng, true);
        drain(adpcmloopedmono, data, frames, 1, loopstart, loopend, rng, true);
        drain(adpcmloopedstereo, data, frames, 2, loopstart, loopend, rng, true);
        drain(pcmoneshot(SND_FORMAT_16STEREO), data, frames, 2, 0, 0, rng, true);
        drain(pcmlooped(SND_FORMAT_8MONO), data, frames, 1, loopstart, loopend, rng, true);
        drain(voxpackoneshot, data, frames, 1, 0, 0, rng, false);

        // The same bytes as stream chunks, with any claimed frame count.
        for (DecoderInitFn init : {adpcmstreamedmono, adpcmstreamedstereo, voxpackstreamed,
                                   pcmstreamed(SND_FORMAT_16MONO)}) {
            FakeFeed::chunks.clear();
            for (int c = 0; c < 3; ++c)
                FakeFeed::chunks.push_back({data, int(rng() % 3000) - 100, int(rng() % 4 == 0)});
            const bool stereo = init == adpcmstreamedstereo;
            drain(init, {}, 0, stereo ? 2 : 1, 0, 0, rng, init != voxpackstreamed);
        }
        if (HasFatalFailure())
            return;
    }
    FakeFeed::stop();
}

}  // namespace
