// Mutation runs over the sequencer: event data comes from files, so any bytes
// after the identifier must play, loop or end within the data, without a read
// past it (an exact-size copy, so the sanitiser sees one byte too far), and a
// loop without time in it must not hold the server.
#include <cstring>
#include <vector>

#include "fuzzing.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/banks.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/mixer.h"
#include "lib/sound/sequencer.h"
#include "lib/sound/sequencewrite.h"
#include "lib/sound/sndlib.h"

namespace {

const char* checksequence(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> image;
    if (image.empty()) {
        PatchRegion r;
        r.count = 64;
        r.loopstart = 0;
        r.loopend = 63;
        r.data.assign(128, 0x11);
        PatchSpec p;
        p.regions = {r};
        image = writebank({&p, &p}, 4);
    }
    iSNDsetplatform(&MIXERONLY);
    if (SNDinit(-1, -1) != 0)
        return "the library did not start";
    int bank = -1;
    SNDbankadd(&bank, image.data(), image.size());
    SNDmidiinit();
    // The identifier, then the bytes as they came.
    auto copy = std::make_unique<uint8_t[]>(size + 4);
    std::memcpy(copy.get(), "MIDx", 4);
    if (size)
        std::memcpy(copy.get() + 4, data, size);
    const int id = SNDseqadd(bank, bank, copy.get(), size + 4);
    const int a = SNDseqplayPVB(id, -1, -1, -1);
    const int b = SNDseqplayPVB(id, 10, 90, 100);
    std::vector<int16_t> out(2 * 16);
    for (int t = 0; t < 300; ++t) {
        iSNDlock();
        iSNDserver();
        iSNDmixbuf(out.data(), 16);
        iSNDunlock();
        if (t == 100)
            SNDseqautovol(b, 50, -1);
        if (t == 150)
            SNDseqpause(a);
        if (t == 170)
            SNDseqresume(a);
    }
    const char* broken = nullptr;
    for (int h : {a, b}) {
        const int s = SNDseqstatus(h);
        if (s != 2 && s != 3 && s != 5 && s != 6)
            broken = "a handle of a play has no status";
    }
    SNDrestore();
    iSNDsetplatform(nullptr);
    return broken;
}

std::vector<FuzzBytes> sequenceseeds()
{
    auto body = [](const SequenceWriter& w) { return FuzzBytes(w.bytes.begin() + 4, w.bytes.end()); };
    return {
        body(SequenceWriter().program(0, 0).noteon(0, 60, 100, 3).noteoff(0, 60, 2).end()),
        body(SequenceWriter()
                 .program(1, 1)
                 .looppoint()
                 .noteon(1, 62, 90, 1)
                 .volume(1, 80)
                 .pan(1, 20)
                 .bend(1, 90, 2)
                 .noteoff(1, 62, 1)
                 .loopcount(3)
                 .noteon(9, 1, 127, 4)
                 .end()),
        body(SequenceWriter().looppoint().noteon(0, 60, 100).loopcount(200).end()),
        FuzzBytes{},
    };
}

}  // namespace

VAROVM_FUZZ_TARGET(SequenceFuzz, checksequence, sequenceseeds)
