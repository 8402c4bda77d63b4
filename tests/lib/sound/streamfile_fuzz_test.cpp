// Music files come from the CD: any stream file, queued between two good
// ones, goes through the stream service and the mixer without a fatal report
// and without a byte read outside its chunks; what cannot be played of it is
// skipped, and the good file after it still plays. The CD stream hands out
// chunks whose sizes are what they hold, and a loop goes to a chunk's start
// (the CD stream's own reading of sizes and offsets is fuzzed with it). See
// tests/fuzzing.h for the two ways to run it.
#include <cmath>
#include <vector>

#include "fuzzing.h"
#include "lib/core/bytes.h"
#include "lib/io/streamwrite.h"
#include "lib/sound/fakecdstream.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/servetick.h"
#include "lib/sound/sndlib.h"
#include "lib/sound/sndstream.h"
#include "lib/sound/streamfilewrite.h"
#include "testarena.h"

namespace {

FuzzBytes tonefile(int chunks, StreamFileSpec layout)
{
    const int frames = chunks * (layout.rate / layout.chunkspersecond);
    std::vector<int16_t> s(size_t(frames * layout.channels));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(std::lround(6000 * std::sin(double(i) * 0.1)));
    return writestreamfile(s.data(), frames, layout);
}

// The chunks as the CD stream hands them out: each size what it holds, and
// every loop offset the start of one of them.
FuzzBytes aschunks(const uint8_t* data, size_t size)
{
    FuzzBytes out;
    std::vector<size_t> starts;
    std::vector<size_t> loops;
    size_t at = 0;
    while (at + STREAMCHUNK_HEADER <= size) {
        const uint32_t said = readle32(data + at + 4);
        const size_t length = said >= STREAMCHUNK_HEADER && said <= size - at ? said : size - at;
        starts.push_back(out.size());
        if (std::memcmp(data + at, "SCLl", 4) == 0 && length >= STREAMCHUNK_HEADER + 4)
            loops.push_back(out.size());
        out.insert(out.end(), data + at, data + at + length);
        writele32(&out[starts.back() + 4], uint32_t(length));
        at += length;
    }
    for (size_t loop : loops)
        writele32(&out[loop + 8], uint32_t(starts[readle32(&out[loop + 8]) % starts.size()]));
    return out;
}

const char* checkstream(const uint8_t* data, size_t size)
{
    if (!testarenaup() || size > 128 * 1024)
        return nullptr;
    static const FuzzBytes good = tonefile(6, {});
    FakeCd& cd = FakeCd::the();
    cd.clear();
    iSNDsetplatform(&MIXERONLY);
    if (SNDinit(-1, -1) != 0)
        return "the library did not start";
    iSNDsetstreamsource(FakeCd::source());
    SNDstreamsetup(FakeCd::STREAM, nullptr);
    cd.files["GOOD.ASF"] = good;
    cd.files["FUZZ.ASF"] = aschunks(data, size);
    const char* broken = nullptr;
    if (SNDstreamqueue("GOOD.ASF", 0) != 0 || SNDstreamqueue("FUZZ.ASF", 0) != 0 ||
        SNDstreamqueue("GOOD.ASF", 0) != 0)
        broken = "the files were not queued";
    for (int t = 0; t < 150 && !broken; t++) {
        cd.read(3);
        iSNDstreamservice(0, 0);
        servetick();
    }
    SNDstreamrestore();
    if (!broken && !cd.taken.empty())
        broken = "chunks never released";
    SNDrestore();
    iSNDsetstreamsource(nullptr);
    iSNDsetplatform(nullptr);
    cd.clear();
    return broken;
}

std::vector<FuzzBytes> streamfileseeds()
{
    StreamFileSpec stereo;
    stereo.channels = 2;
    stereo.compression = 7;
    stereo.rate = 11025;
    StreamFileSpec looped;
    looped.loopoffset = 0;
    return {tonefile(4, {}), tonefile(3, stereo), tonefile(2, looped)};
}

}  // namespace

VAROVM_FUZZ_TARGET(StreamFileFuzz, checkstream, streamfileseeds)
