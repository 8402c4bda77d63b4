// The software mixer's throughput in voice-frames a second: 16 voices of
// looped 16-bit mono and ADPCM at 22050 Hz, resampled (linear) at a small
// bend, scaled gains, half of them sending to the reverb, into 16-bit stereo.
// The goal is 32 voices at 22050 Hz (705,600 voice-frames a second) in under
// 2 % of one core: 35 million voice-frames a second or more.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "lib/sound/mixer.h"
#include "lib/sound/reverb.h"
#include "lib/sound/samplewrite.h"

namespace {

void mixvoices(benchmark::State& state, int compression)
{
    const int voices = static_cast<int>(state.range(0));
    std::vector<int16_t> wave(22050);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = static_cast<int16_t>(10000 * std::sin(double(i) * 0.0627));
    const std::vector<uint8_t> data = compression == SND_ADPCM ? adpcmencode(wave.data(), 22050, 1)
                                                               : pcmwrite(wave.data(), 22050, SND_FORMAT_16MONO);
    iSNDmixinit(0x0808, nullptr);
    iSNDfxinitreverb(22050);
    for (int v = 0; v < voices; ++v)
        iSNDmixstart(v, SND_FORMAT_16MONO, compression, SND_INMEMORY, data.data(), int(data.size()), 22050, 100,
                     22000, 90, 40 + v, iSNDpitchstep(22050, 22050, 37 + v), 50, (v & 1) ? 60 : 0);
    std::vector<int16_t> out(2 * 1024);
    for (auto _ : state) {
        iSNDmixbuf(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    for (int v = 0; v < voices; ++v)
        iSNDmixstop(v);
    state.SetItemsProcessed(state.iterations() * 1024 * voices);
}

void BM_MixPcm(benchmark::State& state)
{
    mixvoices(state, SND_PCM);
}
void BM_MixAdpcm(benchmark::State& state)
{
    mixvoices(state, SND_ADPCM);
}

BENCHMARK(BM_MixPcm)->Arg(1)->Arg(16);
BENCHMARK(BM_MixAdpcm)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
