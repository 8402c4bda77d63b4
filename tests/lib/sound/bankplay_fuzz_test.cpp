// Banks come from the install tree and are played: any byte string added as
// a bank is refused, or every patch of it plays at any key, velocity, pan,
// bend and effects level, through its envelope, release and modulation and
// the effects bus, without a fatal report and without a byte read outside
// the image. The image lies in a block of the game's arena, as the loaders
// put it, so that the arena guard of a sanitised build sees a byte too far.
// See tests/fuzzing.h for the two ways to run it.
#include <cstring>
#include <vector>

#include "fuzzing.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/banks.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/play.h"
#include "lib/sound/servetick.h"
#include "lib/sound/sndlib.h"
#include "testarena.h"

namespace {

bool start()
{
    if (!testarenaup())
        return false;
    if (iSNDstate().initialised)
        return true;
    iSNDsetplatform(&MIXERONLY);
    if (SNDinit(-1, -1) != 0)
        return false;
    SNDfxinitbus(0, 127, 20, -1, -1);
    return true;
}

// Plays every patch of the bank in a few ways, with the controls moved while
// they sound, and lets the server and the mixer run over them.
const char* playall(int slot)
{
    static const int8_t keys[] = {60, 0, 127, -1};
    static const int8_t values[] = {-1, 0, 64, 127};
    for (int n = 0; n < 64; n++) {
        if (!iSNDbankpatch(slot, n))
            continue;
        for (int way = 0; way < 4; way++) {
            PlayDef d;
            SNDplaysetdef(&d);
            d.bank = static_cast<uint8_t>(slot);
            d.patch = n;
            d.key = keys[way];
            d.velocity = values[(way + 1) % 4];
            d.pan = values[(way + 2) % 4];
            d.bend = values[(way + 3) % 4];
            d.fxlevel = values[way];
            d.positionmode = static_cast<uint8_t>(way & 1);
            d.azimuth = static_cast<uint16_t>(way * 0x4000);
            const int h = SNDplay(&d);
            if (h < 0)
                continue;
            servetick();
            SNDpan(h, 127 - way * 40);
            SNDpitchbend(h, way * 40);
            SNDfxlevel(h, 0, 100);
            SNDautovol(h, 3, 100);
            servetick();
            SNDrelease(h);
            servetick();
            if (way == 3)
                SNDstop(h);
        }
    }
    for (int t = 0; t < 30; t++)
        servetick();
    iSNDstopall();
    servetick();
    return nullptr;
}

const char* checkbank(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return nullptr;
    if (!start())
        return "the library did not start";
    const char* broken = nullptr;
    void* image = reservememadr("BANK", static_cast<int32_t>(size), 0);
    if (!image)
        return "no memory for the bank";
    std::memcpy(image, data, size);
    int slot = -1;
    const int added = SNDbankadd(&slot, image, size);
    if (added >= 0) {
        broken = playall(slot);
        if (SNDbankremove(slot) != 0)
            broken = "the bank did not go";
    } else if (slot != -1) {
        broken = "a refused bank left a slot";
    }
    freememadr(image);
    if (!FUZZ_KEEPRUNNING) {
        SNDrestore();
        iSNDsetplatform(nullptr);
    }
    return broken;
}

std::vector<FuzzBytes> bankplayseeds()
{
    PatchSpec rich;
    PatchRegion a;
    a.tags = {{3, 0}, {4, 59}, {14, 50}, {9, 3}, {8, 2}, {30, 4}, {31, 1}, {33, 3}, {34, 40}, {35, 1},
              {10, 2}, {12, 30}, {13, 20}, {15, 10}, {17, 30}, {19, 90}, {37, -1}};
    a.envelope = {{10, 127}, {-1, 100}, {20, 0}};
    a.volumecurve.assign(128, 100);
    a.pancurve.assign(128, 64);
    a.bendcurve.assign(128, 70);
    a.tremolo = {10, 50, 100, 127};
    a.vibrato = {60, 64, 68};
    a.count = 56;
    a.compression = 7;
    a.data.assign(30, 0x13);
    a.loopstart = 3;
    a.loopend = 40;
    PatchRegion b;
    b.tags = {{3, 60}, {4, 127}, {36, 50}};
    b.count = 12;
    b.channels = 2;
    b.bits = 8;
    b.data.assign(24, 0x44);
    b.method = 1;
    b.channels = 1;
    b.data.assign(12, 0x44);
    rich.regions = {a, b};
    PatchSpec layered;
    PatchRegion c;
    c.count = 40;
    c.data.assign(80, 0x21);
    c.tags = {{11, 2}, {6, 50}};
    PatchRegion d = c;
    d.compression = 8;
    d.data.assign(64, 0x5A);
    layered.regions = {c, d};
    return {writebank({&rich, &layered}, 4), writebank({&layered, nullptr, &rich}, 2)};
}

}  // namespace

VAROVM_FUZZ_TARGET(BankPlayFuzz, checkbank, bankplayseeds)
