// Mutation runs over the streamer's chunk dispatch and feed: the chunks come
// from files on the CD, so any run of chunks (sizes true to the data, as the
// CD stream hands them out) must be parsed or refused with -15, and whatever
// data chunks it holds must play through the feed without a read or a clear
// outside the chunk.
#include <cstring>
#include <vector>

#include "fuzzing.h"
#include "lib/core/bytes.h"
#include "lib/io/streamwrite.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakecdstream.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/mixer.h"
#include "lib/sound/samplewrite.h"
#include "lib/sound/sndlib.h"
#include "lib/sound/sndstream.h"
#include "lib/sound/streamfilewrite.h"

namespace {

// The formats of the seeds: mono PCM and stereo ADPCM at 11025 Hz.
StreamFileSpec seedformat(int compression)
{
    StreamFileSpec layout;
    layout.compression = compression;
    layout.channels = compression ? 2 : 1;
    layout.rate = 11025;
    return layout;
}

std::vector<FuzzBytes> headers()
{
    std::vector<FuzzBytes> h;
    for (int compression : {0, 7}) {
        FuzzBytes b;
        putstreamfileheader(b, seedformat(compression));
        h.push_back(b);
    }
    return h;
}

const char* checkchunks(const uint8_t* data, size_t size)
{
    static const std::vector<FuzzBytes> known = headers();
    FakeCd& cd = FakeCd::the();
    cd.clear();
    iSNDsetplatform(&MIXERONLY);
    if (SNDinit(-1, -1) != 0)
        return "the library did not start";
    iSNDsetstreamsource(FakeCd::source());
    SNDstreamsetup(FakeCd::STREAM, nullptr);
    bool playable = false;
    size_t at = 0;
    while (at + STREAMCHUNK_HEADER <= size) {
        // The CD stream hands out chunks whose size is what they hold.
        const uint32_t said = readle32(data + at + 4);
        const size_t length = said >= STREAMCHUNK_HEADER && said <= size - at ? said : size - at;
        FuzzBytes chunk(data + at, data + at + length);
        writele32(&chunk[4], static_cast<uint32_t>(length));
        at += length;
        const bool header = std::memcmp(chunk.data(), "SCHl", 4) == 0;
        if (header) {
            // Only our own formats start a voice: the play's reports on
            // others are tested with the play.
            bool ours = false;
            for (const FuzzBytes& k : known)
                ours = ours || chunk == k;
            if (!ours)
                continue;
            playable = true;
        }
        cd.taken.push_back(std::move(chunk));
        const int r = iSNDparsechunk(reinterpret_cast<StreamChunkHeader*>(cd.taken.back().data()));
        if (r != SND_BADCHUNK && (r < 1 || r > 5))
            return "the dispatch gave an unknown answer";
    }
    if (playable && iSNDstreamstart() >= 0) {
        std::vector<int16_t> out(2 * 256);
        for (int block = 0; block < 40; ++block) {
            iSNDlock();
            iSNDmixbuf(out.data(), 256);
            iSNDunlock();
        }
    }
    SNDstreamrestore();
    const bool leaked = !cd.taken.empty();
    SNDrestore();
    iSNDsetstreamsource(nullptr);
    iSNDsetplatform(nullptr);
    return leaked ? "a chunk was never given back" : nullptr;
}

std::vector<FuzzBytes> chunkseeds()
{
    std::vector<FuzzBytes> seeds;
    for (int compression : {0, 7}) {
        const StreamFileSpec layout = seedformat(compression);
        std::vector<int16_t> s(size_t(2 * 3000));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = int16_t((i * 37) % 2000);
        seeds.push_back(writestreamfile(s.data(), 3000, layout));
    }
    FuzzBytes odd;
    putstreamword(odd, "SCLl", 12);
    putstreamword(odd, "XXXX", 1);
    putstreamheader(odd, "SCDl", 8);
    seeds.push_back(odd);
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(StreamChunkFuzz, checkchunks, chunkseeds)
