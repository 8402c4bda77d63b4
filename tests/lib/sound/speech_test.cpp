// Speech: the phrase ring, sentences played phrase after phrase within their
// overlaps, and the speech volume ramp, over the real mixer.
#include <gtest/gtest.h>

#include <vector>

#include "lib/sound/bankwrite.h"
#include "lib/sound/banks.h"
#include "lib/sound/channels.h"
#include "lib/sound/fakeplatform.h"
#include "lib/sound/mixer.h"
#include "lib/sound/sndlib.h"
#include "lib/sound/speech.h"

namespace {

struct Speech : testing::Test {
    std::vector<uint8_t> image;
    int slot = -1;

    // Patch 0 and 1: one second of 16-bit mono at the output rate.
    void SetUp() override
    {
        iSNDsetplatform(&MIXERONLY);
        ASSERT_EQ(SNDinit(-1, -1), 0);
        PatchSpec p;
        PatchRegion r;
        r.count = 22050;
        r.data.assign(size_t(r.count) * 2, 0x20);
        p.regions = {r};
        image = writebank({&p, &p}, 4);
        ASSERT_EQ(SNDbankadd(&slot, image.data(), image.size()), 8);
        ASSERT_EQ(SNDspeechinit(100), 0);
    }
    void TearDown() override
    {
        SNDrestore();
        iSNDsetplatform(nullptr);
    }
    // One server tick, then about a hundredth of a second of mixing.
    static void tick()
    {
        iSNDlock();
        iSNDserver();
        iSNDunlock();
        std::vector<int16_t> out(2 * 224);
        iSNDlock();
        iSNDmixbuf(out.data(), 224);
        iSNDunlock();
    }
};

TEST_F(Speech, TheRingHoldsNineteenPhrases)
{
    for (int i = 0; i < 19; ++i)
        ASSERT_EQ(SNDphraseadd(slot, 0, 0), i);
    EXPECT_EQ(SNDphraseadd(slot, 0, 0), SND_QUEUEFULL);
    EXPECT_EQ(SNDphrasesqueued(), 19);
    EXPECT_EQ(SNDphrasestatus(0), 8);
    EXPECT_EQ(SNDsentencestop(), 0);
    EXPECT_EQ(SNDphrasesqueued(), 0);
    EXPECT_EQ(SNDphraseadd(slot, 0, 0), 0);
}

TEST_F(Speech, PhrasesFollowWithinTheirOverlap)
{
    const int a = SNDphraseadd(slot, 0, 0);
    const int b = SNDphraseadd(slot, 1, 20);
    EXPECT_EQ(SNDsentencestatus(), 2);
    ASSERT_EQ(SNDsentencestart(), 0);
    EXPECT_EQ(SNDphrasestatus(a), 8);
    tick();
    EXPECT_EQ(SNDphrasestatus(a), 3);   // the first tick after the start
    EXPECT_EQ(SNDsentencestatus(), 3);
    // The one sound playing: whichever channel the allocator chose.
    int ha = -1;
    for (const SoundChannel& c : iSNDstate().channels)
        if (c.state && c.handle >= 0)
            ha = c.handle;
    ASSERT_GE(ha, 0);
    bool started = false;
    for (int t = 0; t < 200 && !started; ++t) {
        const int left = SNDtimeremaining(ha);
        tick();
        started = SNDphrasestatus(b) == 3;
        EXPECT_EQ(started, left <= 20) << "tick " << t << " left " << left;
    }
    EXPECT_TRUE(started);
    // The sentence ends once the last phrase has played out.
    for (int t = 0; t < 300 && SNDsentencestatus() == 3; ++t)
        tick();
    EXPECT_EQ(SNDsentencestatus(), 2);
    EXPECT_EQ(SNDphrasestatus(a), 7);
    EXPECT_EQ(SNDphrasestatus(b), 7);
}

TEST_F(Speech, APhraseThatCannotPlayCountsAsFinished)
{
    const int bad = SNDphraseadd(slot, 7, 0);   // no such patch
    const int good = SNDphraseadd(slot, 1, 0);
    SNDsentencestart();
    tick();
    tick();
    EXPECT_EQ(SNDphrasestatus(bad), 7);
    EXPECT_EQ(SNDphrasestatus(good), 3);
}

TEST_F(Speech, FadingToMinusOneStopsTheSentence)
{
    SNDphraseadd(slot, 0, 0);
    SNDphraseadd(slot, 1, 0);
    SNDsentencestart();
    tick();
    ASSERT_EQ(SNDspeechautovol(-1, 50), 0);
    for (int t = 0; t < 49; ++t)
        tick();
    EXPECT_EQ(SNDsentencestatus(), 3);
    EXPECT_EQ(SNDphrasestatus(0), 3);
    tick();
    EXPECT_EQ(SNDsentencestatus(), 2);
    EXPECT_EQ(SNDphrasesqueued(), 0);
    tick();
    EXPECT_EQ(SNDphrasestatus(0), 7);
}

TEST_F(Speech, NothingBeforeTheLibraryStarts)
{
    SNDrestore();
    EXPECT_EQ(SNDspeechinit(100), SND_NOTINITIALISED);
    EXPECT_EQ(SNDphraseadd(0, 0, 0), SND_NOTINITIALISED);
    ASSERT_EQ(SNDinit(-1, -1), 0);
}

}   // namespace
