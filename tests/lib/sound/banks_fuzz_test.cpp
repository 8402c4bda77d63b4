// Mutation runs over bank images: a bank comes from a file, so any bytes
// after its identifier and version must either be refused with -7, leaving
// every slot empty, or be added with every table, envelope and sample that
// the patches name lying inside the image (exact-size copies, so that the
// sanitiser sees one byte too far). VAROVM_FUZZ_ROUNDS sets the number of
// mutated images (default 20000), VAROVM_FUZZ_SEED the generator.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "lib/sound/bankwrite.h"
#include "lib/sound/banks.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/mixer.h"
#include "lib/sound/sndlib.h"
#include "os/envnumber.h"

namespace {

using Bytes = std::vector<uint8_t>;


// Builds the valid images the rounds start from. They differ in the second argument to writebank
// (4 or 2) and in patch count, and the middle one has a null patch between two real ones, so an
// empty patch number is covered too.
std::vector<Bytes> soundbankseeds()
{
    PatchSpec rich;
    PatchRegion a;
    // The counts in tags 9, 30 and 33 match the data set below: 2 envelope entries, 4 tremolo
    // bytes, 3 vibrato bytes.
    a.tags = {{3, 0}, {4, 59}, {14, 50}, {9, 2}, {30, 4}, {33, 3}, {8, 1}};
    a.envelope = {{10, 127}, {20, 0}};
    a.volumecurve.assign(128, 3);
    a.pancurve.assign(128, 64);
    a.bendcurve.assign(128, 64);
    a.tremolo = {1, 2, 3, 4};
    a.vibrato = {60, 64, 68};
    a.count = 56;
    a.compression = 7;
    a.data.assign(30, 0x13);
    a.loopstart = 3;
    a.loopend = 40;
    PatchRegion b;
    b.count = 12;
    b.channels = 2;
    b.bits = 8;
    b.data.assign(24, 0x44);
    rich.regions = {a, b};
    PatchSpec small;
    PatchRegion c;
    c.count = 4;
    c.data.assign(8, 1);
    small.regions = {c};
    small.headersize = false;
    return {writebank({&rich, &small}, 4), writebank({&small, nullptr, &rich}, 2), writebank({&rich}, 4)};
}

void bankmutate(Bytes& b, std::mt19937& rng)
{
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        // A cut in an earlier step can leave exactly 5 bytes, and the modulo below would then
        // divide by zero.
        if (b.size() <= 5)
            return;
        const size_t at = 5 + rng() % (b.size() - 5);   // identifier and version stay
        switch (rng() % 5) {
        case 0: b[at] ^= uint8_t(1u << (rng() % 8)); break;
        case 1: b[at] = uint8_t(rng()); break;
        // The new size runs from 5 to one less than the old, so a cut always shortens the image.
        case 2: b.resize(5 + rng() % (b.size() - 5)); break;
        case 3: b.insert(b.begin() + std::ptrdiff_t(at), 1 + rng() % 16, uint8_t(rng())); break;
        default: b[at] = uint8_t(std::vector<int>{0, 0xFF, 0xFE, 0xFD, 4, 25, 0x85}[rng() % 7]); break;
        }
    }
}

// Reads every byte an accepted bank's patches name.
unsigned touch(int slot, const uint8_t* end)
{
    unsigned sum = 0;
    for (int n = 0; n < 65536; ++n) {
        const uint8_t* patch = iSNDbankpatch(slot, n);
        if (!patch) {
            // Gaps among the low numbers are stepped over, as in the seed whose patch 1 is empty;
            // the first empty number above 16 ends the scan.
            if (n > 16)
                break;
            continue;
        }
        RegionReader reader(patch, end);
        RegionTags r;
        while (reader.next(&r)) {
            for (int t : {18, 21, 23, 25, 29, 32}) {
                if (!r.where[t] || !r.value[t])
                    continue;
                // The value is an offset from where[t], not from the start of the image.
                const uint8_t* table = r.where[t] + r.value[t];
                // Tag 25's table takes 8 bytes per count in tag 9, so a count of 2 reads 16 bytes;
                // tags 29 and 32 take their lengths from tags 30 and 33, and the others are 128
                // bytes.
                const int length = t == 25 ? r.value[9] * 8 : t == 29 ? r.value[30] : t == 32 ? r.value[33] : 128;
                EXPECT_LE(length, 255 * 8);
                if (length > 255 * 8)
                    continue;
                for (int i = 0; i < length; ++i)
                    sum += table[i];
            }
            if (r.sample) {
                if (const ResolvedPart* part = iSNDresolvedpart(r.sample))
                    for (int i = 0; i < part->bytes; ++i)
                        sum += part->data[i];
            }
        }
    }
    return sum;
}

TEST(BankFuzz, AnyImageIsRefusedOrLiesInsideItself)
{
    iSNDsetplatform(&MIXERONLY);
    ASSERT_EQ(SNDinit(-1, -1), 0);
    std::mt19937 rng(uint32_t(envnumber("VAROVM_FUZZ_SEED", 17)));
    const long rounds = envnumber("VAROVM_FUZZ_ROUNDS", 20000);
    const auto start = soundbankseeds();
    unsigned accepted = 0;
    for (long round = 0; round < rounds; ++round) {
        Bytes image = start[size_t(round) % start.size()];
        bankmutate(image, rng);
        // A vector cut by a mutation keeps its old capacity, so a read past its end could go
        // unnoticed; this block ends at the image's last byte.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[image.size()]);
        std::memcpy(exact.get(), image.data(), image.size());
        int slot = -1;
        const int result = SNDbankadd(&slot, exact.get(), image.size());
        if (result == SND_BADID) {
            ASSERT_EQ(slot, -1) << "round " << round;
            // Slot 0 must be empty here because every accepted bank is removed in its own round.
            ASSERT_EQ(iSNDbankpatch(0, 0), nullptr) << "round " << round;
            continue;
        }
        ASSERT_TRUE(result == 7 || result == 8) << "round " << round << " result " << result;
        ++accepted;
        touch(slot, exact.get() + image.size());
        // The bank must go before the image is freed at the end of the round.
        ASSERT_EQ(SNDbankremove(slot), 0);
    }
    RecordProperty("accepted", int(accepted));
    // If every image were refused, touch would never run and the test would prove little.
    EXPECT_GT(accepted, 0u);
    SNDrestore();
    iSNDsetplatform(nullptr);
}

}  // namespace
