// Patches and banks: the tag stream, regions, resolving, bank slots, and the
// checks that keep a bad image out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/sound/bankwrite.h"
#include "lib/sound/banks.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/mixer.h"
#include "lib/sound/sndlib.h"

namespace {


using Bytes = std::vector<uint8_t>;

struct Banks : testing::Test {
    void SetUp() override
    {
        iSNDsetplatform(&MIXERONLY);
        ASSERT_EQ(SNDinit(-1, -1), 0);
    }
    void TearDown() override
    {
        SNDrestore();   // removes every bank through the restore hook
        iSNDsetplatform(nullptr);
    }
};

// A two-region patch: keys 0..59 at volume 50 with an envelope and curves,
// keys 60..127 without a volume tag; 16-bit mono samples of 10 and 20 frames.
PatchSpec twopart()
{
    PatchSpec p;
    PatchRegion low;
    low.tags = {{3, 0}, {4, 59}, {14, 50}, {12, 30}, {19, 90}, {27, 20}};
    low.envelope = {{10, 127}, {-1, 100}, {20, 0}};
    low.tags.push_back({9, 3});
    low.volumecurve.assign(128, 5);
    low.tremolo = {1, 2, 3};
    low.tags.push_back({30, 3});
    low.count = 10;
    low.rate = 11025;
    low.data.assign(20, 0x11);
    PatchRegion high;
    high.tags = {{3, 60}, {4, 127}};
    high.bits = 8;
    high.count = 20;
    high.data.assign(20, 0x22);
    p.regions = {low, high};
    return p;
}

std::vector<RegionTags> regions(const uint8_t* patch, size_t size)
{
    RegionReader reader(patch, patch + size);
    std::vector<RegionTags> out;
    RegionTags r;
    while (reader.next(&r))
        out.push_back(r);
    EXPECT_FALSE(reader.broken());
    return out;
}

TEST(TagStream, LongLengthsSignExtendAndBadLengthsStop)
{
    const uint8_t stream[] = {5, 0xFF, 0, 0, 0, 3, 0xFF, 0xFF, 0xF0, 7, 2, 0x01, 0x00, 0xFE};
    const uint8_t* at = stream;
    TagItem item;
    ASSERT_TRUE(readtag(&at, std::end(stream), &item));
    EXPECT_EQ(item.tag, 5);
    EXPECT_EQ(item.length, 3);
    EXPECT_EQ(item.number, -16);
    ASSERT_TRUE(readtag(&at, std::end(stream), &item));
    EXPECT_EQ(item.number, 256);
    ASSERT_TRUE(readtag(&at, std::end(stream), &item));
    EXPECT_EQ(item.length, -1);
    EXPECT_EQ(item.tag, TAG_NEXTREGION);
    EXPECT_FALSE(readtag(&at, std::end(stream), &item));
    // A length past the data reads nothing.
    const uint8_t bad[] = {5, 9, 1, 2};
    at = bad;
    EXPECT_FALSE(readtag(&at, std::end(bad), &item));
    EXPECT_EQ(at, bad);
}

TEST(TagStream, RegionsResetTheirTagsAndSkipValuesTooLong)
{
    const Bytes patch = writepatch(twopart());
    auto r = regions(patch.data(), patch.size());
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].value[14], 50);
    EXPECT_EQ(r[1].value[14], 127);   // per region: back to its default
    EXPECT_EQ(r[1].value[27], 20);    // not per region: kept
    EXPECT_EQ(r[1].value[3], 60);
    ASSERT_NE(r[0].sample, nullptr);
    EXPECT_EQ(iSNDsampletags(r[1].sample, patch.data() + patch.size()).bits, 8);

    // A 5-byte value is skipped and leaves its tag as it was.
    Bytes hand = {0x50, 0x54, 0, 0, 12, 1, 30, 12, 5, 1, 2, 3, 4, 5, TAG_SAMPLE, TAG_END};
    r = regions(hand.data(), hand.size());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].value[12], 30);
}

TEST_F(Banks, BanksOfBothVersionsResolveTheirPatches)
{
    const PatchSpec p = twopart();
    for (int version : {2, 4}) {
        Bytes image = writebank({&p, nullptr, &p}, version);
        int slot = -1;
        ASSERT_EQ(SNDbankadd(&slot, image.data(), image.size()), 8) << version;
        const uint8_t* patch = iSNDbankpatch(slot, 0);
        ASSERT_NE(patch, nullptr);
        EXPECT_EQ(iSNDbankpatch(slot, 1), nullptr);
        EXPECT_NE(iSNDbankpatch(slot, 2), patch);
        EXPECT_EQ(patch[3] & PATCH_RESOLVED, PATCH_RESOLVED);
        // The sample data is found beside the image; the image keeps its offsets.
        const auto r = regions(patch, image.size() - size_t(patch - image.data()));
        const ResolvedPart* part = iSNDresolvedpart(r[1].sample);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->data[0], 0x22);
        EXPECT_EQ(readbe32(part->part + 0), 0u + (0x81u << 24 | 4u << 16));   // the stream itself unchanged
        PatchInfo info;
        ASSERT_EQ(iSNDextracthdrinfo(patch, 200, &info), 0);
        EXPECT_EQ(info.send, 90);
        EXPECT_EQ(info.chunkspersecond, 20);
        EXPECT_EQ(info.rate, 11025);
        EXPECT_EQ(info.samplecount, 10u);
        EXPECT_EQ(info.bits, 16);
        EXPECT_EQ(SNDpatheadersize(slot, 0), int(readle32(patch + 4)));
        EXPECT_EQ(SNDbankheadersize(slot), version == 4 ? 32 : 24);
        EXPECT_EQ(SNDbankremove(slot), 0);
        EXPECT_EQ(patch[3] & PATCH_RESOLVED, 0);
        EXPECT_EQ(iSNDresolvedpart(r[1].sample), nullptr);
    }
}

TEST_F(Banks, HeaderCopiesTakeOverFromTheImage)
{
    const PatchSpec p = twopart();
    Bytes image = writebank({&p, &p}, 4);
    int slot = -1;
    ASSERT_EQ(SNDbankadd(&slot, image.data(), image.size()), 8);
    std::vector<uint8_t> header(64), patch(1024);
    ASSERT_EQ(SNDbankheadercopy(header.data(), slot), 0);
    EXPECT_EQ(SNDbankheadersize(slot), 28);
    const uint8_t* before = iSNDbankpatch(slot, 1);
    ASSERT_EQ(SNDpatheadercopy(patch.data(), slot, 1), 0);
    EXPECT_EQ(iSNDbankpatch(slot, 1), patch.data());
    // The copy is what plays: its regions, tables and sample bindings.
    const auto r = regions(patch.data(), size_t(SNDpatheadersize(slot, 1)));
    ASSERT_EQ(r.size(), 2u);
    const uint8_t* curve = r[0].where[18] + r[0].value[18];
    EXPECT_TRUE(curve >= patch.data() && curve + 128 <= patch.data() + patch.size());
    EXPECT_EQ(curve[0], 5);
    const ResolvedPart* part = iSNDresolvedpart(r[1].sample);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->data[0], 0x22);
    EXPECT_EQ(iSNDresolvedpart(before + (r[1].sample - patch.data())), nullptr);
    EXPECT_EQ(SNDbankremove(slot), 0);
    EXPECT_EQ(patch[3] & PATCH_RESOLVED, 0);
}

TEST_F(Banks, AnAllEmptyBankAddsWithSevenAndRemoveAllEmptiesEverySlot)
{
    Bytes empty = writebank({nullptr, nullptr}, 4);
    int slot = -1;
    EXPECT_EQ(SNDbankadd(&slot, empty.data(), empty.size()), 7);
    EXPECT_EQ(slot, 0);
    const PatchSpec p = twopart();
    Bytes a = writebank({&p}, 4), b = writebank({&p}, 2);
    int sa, sb;
    ASSERT_EQ(SNDbankadd(&sa, a.data(), a.size()), 8);
    ASSERT_EQ(SNDbankadd(&sb, b.data(), b.size()), 8);
    EXPECT_EQ(sb, 2);
    EXPECT_EQ(SNDbankremove(-1), 0);
    for (int s = 0; s < SND_BANKSLOTS; ++s)
        EXPECT_EQ(iSNDbankpatch(s, 0), nullptr);
    EXPECT_EQ(SNDbankremove(0), SND_BADARG);
    EXPECT_EQ(a[20 + 4 + 3] & PATCH_RESOLVED, 0);
}

TEST_F(Banks, LoosePatchesFillACreatedBank)
{
    std::vector<uint8_t> header(size_t(SNDbanksize(2)));
    const int slot = SNDbankcreate(2, header.data());
    ASSERT_GE(slot, 0);
    EXPECT_EQ(std::memcmp(header.data(), "BNKl", 4), 0);
    Bytes one = writepatch(twopart()), two = writepatch(twopart()), three = writepatch(twopart());
    int entry = -1;
    EXPECT_EQ(SNDbankaddpat(slot, &entry, one.data(), one.size()), 8);
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(SNDbankaddpat(slot, &entry, two.data(), two.size()), 8);
    EXPECT_EQ(entry, 1);
    EXPECT_EQ(SNDbankaddpat(slot, &entry, three.data(), three.size()), SND_NOCHANNEL);
    iSNDbankremovepat(slot, 0);
    EXPECT_EQ(iSNDbankpatch(slot, 0), nullptr);
    EXPECT_EQ(one[3] & PATCH_RESOLVED, 0);
    EXPECT_EQ(SNDbankaddpat(slot, &entry, three.data(), three.size()), 8);
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(SNDbankremove(slot), 0);
}

// Where the first patch of a one-patch version-4 bank starts.
constexpr size_t FIRSTPATCH = 24;

TEST_F(Banks, ImagesReachingOutsideThemselvesAreRefusedAndLeaveNoSlot)
{
    const PatchSpec p = twopart();
    const Bytes good = writebank({&p}, 4);
    const auto r = regions(good.data() + FIRSTPATCH, good.size() - FIRSTPATCH);
    const size_t envelopevalue = size_t(r[0].where[25] - good.data());
    const size_t samplecount = size_t(r[1].sample - good.data()) + 4 * 6 + 2;   // value of 0x85
    struct Case {
        const char* what;
        void (*spoil)(Bytes&, size_t, size_t);
    } cases[] = {
        {"entry past the end", [](Bytes& b, size_t, size_t) { writele32(&b[20], 100000); }},
        {"entry before the start", [](Bytes& b, size_t, size_t) { writele32(&b[20], uint32_t(-40)); }},
        {"cut inside the tag stream", [](Bytes& b, size_t, size_t) { b.resize(FIRSTPATCH + 30); }},
        {"a length past the end",
         [](Bytes& b, size_t, size_t) {
             b[FIRSTPATCH + 9] = 0xFF;
             writebe32(&b[FIRSTPATCH + 10], 0x7FFFFFFF);
         }},
        {"envelope outside", [](Bytes& b, size_t e, size_t) { writebe32(&b[e], 50000); }},
        {"envelope behind the image", [](Bytes& b, size_t e, size_t) { writebe32(&b[e], uint32_t(-5000)); }},
        {"more samples than data", [](Bytes& b, size_t, size_t c) { writebe32(&b[c], 5000); }},
        {"count of no patches", [](Bytes& b, size_t, size_t) { writele16(&b[6], 0); }},
        {"more entries than the image", [](Bytes& b, size_t, size_t) { writele16(&b[6], 5000); }},
        {"resolved in the file", [](Bytes& b, size_t, size_t) { b[FIRSTPATCH + 3] |= PATCH_RESOLVED; }},
    };
    for (const Case& k : cases) {
        Bytes bad = good;
        k.spoil(bad, envelopevalue, samplecount);
        // An exact-size copy, so that the sanitiser sees a byte too far.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bad.size()]);
        std::memcpy(exact.get(), bad.data(), bad.size());
        int slot = -1;
        EXPECT_EQ(SNDbankadd(&slot, exact.get(), bad.size()), SND_BADID) << k.what;
        EXPECT_EQ(slot, -1) << k.what;
        EXPECT_EQ(iSNDbankpatch(0, 0), nullptr) << k.what;
    }
    // The good one still goes in, into the first slot.
    Bytes copy = good;
    int slot = -1;
    EXPECT_EQ(SNDbankadd(&slot, copy.data(), copy.size()), 8);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(SNDbankremove(slot), 0);
}

// A bank file a user replaced or damaged is refused without a report, like
// any image that does not hold together, and the caller goes on without it;
// so is one whose envelope or play type the player or the mixer would meet
// with a fatal report when it plays.
TEST_F(Banks, DamagedBankImagesAreRefusedWithoutAReport)
{
    const auto spoiled = [](void (*spoil)(PatchRegion&)) {
        PatchSpec p = twopart();
        spoil(p.regions[0]);
        return writebank({&p}, 4);
    };
    struct Case {
        const char* what;
        Bytes image;
    } cases[] = {
        {"not a bank", [] { PatchSpec p = twopart(); Bytes b = writebank({&p}, 4); b[0] = 'X'; return b; }()},
        {"version 3", [] { PatchSpec p = twopart(); Bytes b = writebank({&p}, 4); b[4] = 3; return b; }()},
        {"first segment of no length", spoiled([](PatchRegion& r) { r.envelope[0].first = 0; })},
        {"release segment of no length",
         spoiled([](PatchRegion& r) {
             r.envelope[2].first = 0;
             r.tags.push_back({8, 2});
         })},
        {"release segment of no length named past a byte",   // the player keeps it in a signed byte
         spoiled([](PatchRegion& r) {
             r.envelope[2].first = 0;
             r.tags.push_back({8, 0x102});
         })},
        {"segment level past 127", spoiled([](PatchRegion& r) { r.envelope[1].second = 300; })},
        {"start level past 127", spoiled([](PatchRegion& r) { r.tags.push_back({28, 200}); })},
        {"envelope of no segments", spoiled([](PatchRegion& r) { r.tags.push_back({9, 0}); })},
        {"play type 5", spoiled([](PatchRegion& r) { r.tags.push_back({0, 5}); })},
    };
    for (Case& k : cases) {
        int slot = -1;
        EXPECT_EQ(SNDbankadd(&slot, k.image.data(), k.image.size()), SND_BADID) << k.what;
        EXPECT_EQ(slot, -1) << k.what;
    }
    // A segment of no length elsewhere is stepped over in a tick: such a
    // bank plays.
    PatchSpec p = twopart();
    p.regions[0].envelope[1].first = 0;
    Bytes image = writebank({&p}, 4);
    int slot = -1;
    EXPECT_EQ(SNDbankadd(&slot, image.data(), image.size()), 8);
    EXPECT_EQ(SNDbankremove(slot), 0);
}

// A region without a sample part of its own plays the default sample: its
// play type must be one the mixer has.
TEST_F(Banks, ARegionWithoutASamplePartNeedsAPlayTypeTheMixerHas)
{
    for (int type : {1, 5}) {
        // Region one: play type, no sample part; region two: a sample part.
        Bytes patch = {0x50, 0x54, 0, 0, 0, 1, uint8_t(type), TAG_NEXTREGION, 0, 1, 1, TAG_SAMPLE, 0x85, 1, 0, TAG_END};
        std::vector<uint8_t> bank(SNDbanksize(1));
        const int slot = SNDbankcreate(1, bank.data());
        ASSERT_GE(slot, 0);
        int entry = -1;
        const int added = SNDbankaddpat(slot, &entry, patch.data(), patch.size());
        EXPECT_EQ(added >= 0, type == 1) << type;
        EXPECT_EQ(SNDbankremove(slot), 0);
    }
}

// A sample coding the player or the mixer cannot play would stop the program
// when played: such a patch is refused when it is added.
TEST_F(Banks, PatchesTheMixerCannotPlayAreRefused)
{
    const struct Case {
        int bits, channels, compression, method;
        bool added;
    } cases[] = {
        {16, 1, 0, -1, true},  {8, 2, 0, -1, true},  {16, 2, 7, -1, true}, {16, 1, 8, -1, true},
        {16, 1, 9, 1, true},   {16, 1, 0, 3, true},  {16, 1, 5, -1, false}, {16, 1, 3, -1, false},
        {8, 1, 7, -1, false},  {16, 2, 8, -1, false}, {12, 1, 0, -1, false}, {16, 3, 0, -1, false},
        {16, 2, 0, 1, false},  {16, 1, 7, 3, false}, {16, 1, 0, 4, false},
    };
    for (const Case& k : cases) {
        PatchRegion r;
        r.bits = k.bits;
        r.channels = k.channels;
        r.compression = k.compression;
        r.method = k.method;
        r.count = 8;
        r.data.assign(64, 0);
        PatchSpec p;
        p.regions = {r};
        Bytes image = writebank({&p}, 4);
        int slot = -1;
        const int added = SNDbankadd(&slot, image.data(), image.size());
        EXPECT_EQ(added >= 0, k.added) << k.bits << " " << k.channels << " " << k.compression << " " << k.method;
        if (added >= 0)
            SNDbankremove(slot);
    }
}

TEST_F(Banks, PatchesSharingTheirBytesAreRefused)
{
    const PatchSpec p = twopart();
    Bytes image = writebank({&p, &p}, 4);
    // The second entry points at the first patch, then into its middle.
    for (int32_t into : {0, 6}) {
        Bytes bad = image;
        writele32(&bad[24], uint32_t(int32_t(FIRSTPATCH + 4) - 24 + into));
        int slot = -1;
        EXPECT_EQ(SNDbankadd(&slot, bad.data(), bad.size()), SND_BADID) << into;
    }
}

TEST_F(Banks, ClearingAChunkWritesSilenceInItsCoding)
{
    struct Case {
        int bits, channels, compression, frames;
        size_t cleared;
    } cases[] = {
        {16, 2, 0, 10, 40}, {8, 1, 0, 10, 10}, {16, 1, 7, 29, 8 + 30}, {16, 2, 7, 28, 8 + 30},
        {16, 1, 2, 5, 8 + 3}, {16, 2, 2, 5, 8 + 5}, {16, 1, 8, 100, 0},
        {16, 2, 0, 100000, 100},   // a count from a damaged file stops at the chunk's end
    };
    for (const Case& k : cases) {
        PlatformVoice& v = iSNDvoice(3);
        v.bits = uint8_t(k.bits);
        v.channels = uint8_t(k.channels);
        v.compression = uint8_t(k.compression);
        Bytes chunk(100, 0xAA);
        iSNDclearchunk(chunk.data(), k.frames, 3, int(chunk.size()));
        size_t zeros = 0;
        while (zeros < chunk.size() && chunk[zeros] == 0)
            ++zeros;
        EXPECT_EQ(zeros, k.cleared) << k.bits << " " << k.channels << " " << k.compression;
    }
    iSNDvoice(3) = PlatformVoice{};
}

}  // namespace
