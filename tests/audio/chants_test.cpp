// Chants: set up per match by the two teams, read in the background three at
// a time, sung in two voices, answered by the other side, faded and unloaded
// after their second play.
#include "audiotree.h"

#include <filesystem>

#include "audio/packwrite.h"
#include "match/matchstate.h"
#include "match/restarts.h"
#include "db/competition.h"
#include "db/database.h"
#include "lib/core/timer.h"
#include "lib/sound/channels.h"

namespace {

constexpr int HOME0 = 0, HOME1 = 1, AWAY0 = 2, AWAY1 = 3, GENERIC0 = 74;
enum { FREE, AVAILABLE, READY, PLAYING, FADING, LOADING = -1 };

// The crowd's state lets chants load during a throw-in, not at a kick-off.
void opengate(int open)
{
    matchstate.restartkind = open ? int32_t(RESTART_THROWIN) : int32_t(RESTART_KICKOFF);
}

struct Chants : MatchTeamsTree {
    void SetUp() override
    {
        MatchTeamsTree::SetUp();
        opengate(1);
        putphrasedata();
        const AudioBytes pack = writesoundpack(0, {{"chant", 0, looppatch()}});
        for (int i : {HOME0, HOME1, AWAY0, AWAY1})
            putchant(i, pack);
        for (int i = GENERIC0; i < AUDCHANT_COUNT; i++)
            putchant(i, pack);
    }
    void putchant(int index, const AudioBytes& data)
    {
        put(std::string("AUDIO/CHNT/") + audchantname(index), data);
    }
    static AudChantView view(int index)
    {
        AudChantView v{};
        EXPECT_TRUE(audchantview(index, &v));
        return v;
    }
    static int inlist(int list, int side = -2)
    {
        int n = 0;
        for (int i = 0; i < AUDCHANT_COUNT; i++) {
            const AudChantView v = view(i);
            n += v.list == list && (side == -2 || v.side == side);
        }
        return n;
    }
    static int first(int list, int side)
    {
        for (int i = 0; i < AUDCHANT_COUNT; i++)
            if (view(i).list == list && view(i).side == side)
                return i;
        return -1;
    }
    // A chant service a second, the loads it starts completing, until `want`
    // chants are ready.
    bool makeready(int want)
    {
        for (int i = 0; i < 200 && inlist(READY) < want; i++) {
            ticks(100);
            audservicechants();
            if (!idle())
                return false;
        }
        return inlist(READY) == want;
    }
    void start()
    {
        ASSERT_EQ(audinit(), 1);
        audloadmatchchants();
    }
    static int now()
    {
        return static_cast<int>(gettimerticks());
    }
    static SoundPackEntry* entry(int index)
    {
        return audfindentry(0, index, 0);
    }
    static int pan(int handle)
    {
        return handle >= 0 && !SNDchandone(handle) ? iSNDstate().channels[iSNDchanindex(handle)].userpan : -1;
    }
};

TEST_F(Chants, EachTeamWithChantsGetsOneBufferTheGenericOnesTheRest)
{
    start();
    int count, loaded, quota;
    const int expect[3][2] = {{2, 1}, {2, 1}, {39, 1}};
    for (int side = 0; side < 3; side++) {
        audchantcounts(side, &count, &loaded, &quota);
        EXPECT_EQ(count, expect[side][0]) << side;
        EXPECT_EQ(quota, expect[side][1]) << side;
        EXPECT_EQ(loaded, 0) << side;
    }
    EXPECT_EQ(inlist(FREE), AUDCHANT_COUNT - 43);
    ASSERT_TRUE(makeready(3));
    EXPECT_EQ(inlist(READY, 0), 1);
    EXPECT_EQ(inlist(READY, 1), 1);
    EXPECT_EQ(inlist(READY, 2), 1);
    EXPECT_EQ(audchantfreebuffers(), 0);
    // No more than three at once, and nothing while the gate is shut.
    ticks(100);
    audservicechants();
    EXPECT_EQ(inlist(LOADING), 0);
}

TEST_F(Chants, ATeamAgainstItselfGetsGenericChants)
{
    teams[1].id = 18;
    start();
    int count, quota;
    audchantcounts(0, &count, nullptr, &quota);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(quota, 0);
    audchantcounts(1, &count, nullptr, nullptr);
    EXPECT_EQ(count, 0);
    audchantcounts(2, &count, nullptr, &quota);
    EXPECT_EQ(count, 41);
    EXPECT_EQ(quota, 3);
    EXPECT_EQ(view(HOME0).side, 2);
    EXPECT_EQ(view(AWAY0).list, FREE);
}

TEST_F(Chants, AHomeChantWithNoneReadyTakesAGenericOneNeverAnswered)
{
    // The home team's files are missing: only away and generic chants load.
    for (int i : {HOME0, HOME1})
        std::filesystem::remove(root.str() + "/Install/AUDIO/CHNT/" + audchantname(i));
    start();
    opengate(0);
    ticks(100);
    audservicechants();
    EXPECT_EQ(inlist(LOADING), 0);   // the gate is shut
    opengate(1);
    for (int attempt = 0; attempt < 15; attempt++) {
        ASSERT_TRUE(makeready(2));
        ASSERT_EQ(inlist(READY, 1), 1);
        audstartchant(0, 60, 60, 60, 100);
        EXPECT_EQ(inlist(PLAYING, 2), 1);
        EXPECT_EQ(inlist(PLAYING), 1);
        audloadmatchchants();
    }
}

TEST_F(Chants, AnAnswerSoundsAcrossWithALongerFadeInAndTheSameEnd)
{
    start();
    ASSERT_TRUE(makeready(3));
    // An answer comes one time in five.
    int home = -1, away = -1, t = 0;
    for (int attempt = 0; attempt < 100 && inlist(PLAYING) < 2; attempt++) {
        audloadmatchchants();
        ASSERT_TRUE(makeready(3));
        home = first(READY, 0);
        away = first(READY, 1);
        t = now();
        audstartchant(0, 60, 120, 300, 100);   // 100, 200 and 500 ticks
    }
    ASSERT_EQ(inlist(PLAYING), 2);
    const AudChantView h = view(home), a = view(away);
    ASSERT_EQ(h.list, PLAYING);
    ASSERT_EQ(a.list, PLAYING);
    EXPECT_EQ(h.fadein, 100);
    EXPECT_EQ(h.stoptime, t + 600);
    EXPECT_EQ(h.endtime, t + 800);
    EXPECT_EQ(h.secondpan, 74);
    EXPECT_GE(a.fadein - h.fadein, 400);
    EXPECT_LE(a.fadein - h.fadein, 599);
    EXPECT_EQ(a.stoptime, t + a.fadein + 500);
    EXPECT_EQ(a.endtime, h.endtime);
    EXPECT_EQ(a.secondpan, 127);
    EXPECT_EQ(pan(entry(home)->handles[0]), 0);
    EXPECT_EQ(pan(entry(away)->handles[0]), 54);
    // The second voices come no sooner than four ticks later, one a frame.
    ticks(3);
    audservicechants();
    EXPECT_EQ(entry(home)->handles[1], -1);
    ticks(1);
    audservicechants();
    audservicechants();
    EXPECT_EQ(pan(entry(home)->handles[1]), 74);
    EXPECT_EQ(pan(entry(away)->handles[1]), 127);
    // Two are playing: nothing more starts.
    audstartchant(2, 60, 60, 60, 100);
    EXPECT_EQ(inlist(PLAYING), 2);
    EXPECT_EQ(inlist(READY, 2), 1);
}

TEST_F(Chants, AChantIsAvailableAgainAfterItsSecondPlayNeverWhilePlaying)
{
    start();
    ASSERT_TRUE(makeready(3));
    opengate(0);
    const int c = first(READY, 2);
    for (int play = 1; play <= 2; play++) {
        audstartchant(2, 6, 60, 6, 100);   // in 10, hold 10, out 100 ticks
        ASSERT_EQ(view(c).list, PLAYING);
        EXPECT_EQ(view(c).playcount, play);
        // Its fade-out starts at the next check and lasts 100 ticks; it is
        // silenced 400 ticks after that.
        const int list[] = {FADING, FADING, FADING, FADING, FADING, FADING, play == 1 ? READY : AVAILABLE};
        for (int expect : list) {
            EXPECT_TRUE(view(c).buffered);
            ticks(100);
            audservicechants();
            EXPECT_EQ(view(c).list, expect) << play;
        }
    }
    EXPECT_FALSE(view(c).buffered);
    EXPECT_EQ(audchantfreebuffers(), 1);
    int loaded;
    audchantcounts(2, nullptr, &loaded, nullptr);
    EXPECT_EQ(loaded, 0);
}

TEST_F(Chants, FadingTakesTheGivenTime)
{
    start();
    ASSERT_TRUE(makeready(3));
    audstartchant(1, 60, 60, 600, 100);
    const int c = first(PLAYING, 1);
    ASSERT_GE(c, 0);
    const int t = now();
    audfadechants(420);
    EXPECT_EQ(view(c).list, FADING);
    EXPECT_EQ(view(c).endtime, t + 700);
    // Silent chants, and chants turned off, are not started.
    audstartchant(0, 60, 60, 60, 0);
    audsetvolume(AUDVOL_CHANTS, 0);
    audstartchant(0, 60, 60, 60, 100);
    EXPECT_EQ(inlist(PLAYING), 0);
}

// However a load fails, the chant is available once and the buffers and
// counts are as before: no such file, a pack too large for its buffer, a
// file that is no chant pack, a chant its bank refuses, a load cancelled in
// flight.
TEST_F(Chants, AFailedLoadPutsEverythingBack)
{
    std::filesystem::remove(root.str() + "/Install/AUDIO/CHNT/" + audchantname(HOME0));
    AudioBytes big = writesoundpack(0, {{"chant", 0, looppatch()}});
    big.resize(AUDCHANT_PACKSIZE + 1);
    putchant(HOME1, big);
    putchant(AWAY0, writesoundpack(3, {{"chant", 0, looppatch()}}));
    putchant(AWAY1, AudioBytes(100, 7));
    putchant(GENERIC0 + 1, writesoundpack(0, {{"chant", 0, AudioBytes(12, 0xEE)}}));
    start();
    for (int second = 0; second < 20; second++) {
        ticks(100);
        audservicechants();
        ASSERT_TRUE(idle());
    }
    for (int i : {HOME0, HOME1, AWAY0, AWAY1, GENERIC0 + 1}) {
        EXPECT_EQ(view(i).list, AVAILABLE) << i;
        EXPECT_FALSE(view(i).buffered) << i;
    }
    for (int side = 0; side < 2; side++) {
        int loaded;
        audchantcounts(side, nullptr, &loaded, nullptr);
        EXPECT_EQ(loaded, 0) << side;
    }
    EXPECT_EQ(inlist(READY), 1);   // the generic one
    EXPECT_EQ(audchantfreebuffers(), 2);
    EXPECT_EQ(audfindpack(3, AWAY0), nullptr);

    // Cancelled in flight.
    audloadmatchchants();
    putchant(HOME0, writesoundpack(0, {{"chant", 0, looppatch()}}));
    putchant(HOME1, writesoundpack(0, {{"chant", 0, looppatch()}}));
    ticks(100);
    audservicechants();
    ASSERT_GT(inlist(LOADING), 0);
    audcancelphraseloads();
    EXPECT_EQ(inlist(LOADING), 0);
    EXPECT_EQ(inlist(AVAILABLE), 43);
    EXPECT_EQ(audchantfreebuffers(), 3);
    ASSERT_TRUE(idle());
    EXPECT_EQ(inlist(READY), 0);
}

// The match teardown stops and unloads everything, also what is loading.
TEST_F(Chants, StoppingReturnsEveryChant)
{
    start();
    ASSERT_TRUE(makeready(3));
    audstartchant(2, 60, 60, 60, 100);
    audloadmatchchants();   // a new match: the old one's chants go first
    EXPECT_EQ(inlist(AVAILABLE), 43);
    ticks(100);
    audservicechants();
    audstopchants();
    EXPECT_EQ(inlist(FREE), AUDCHANT_COUNT);
    EXPECT_EQ(audchantfreebuffers(), 3);
    ASSERT_TRUE(idle());
    EXPECT_EQ(inlist(FREE), AUDCHANT_COUNT);
    EXPECT_EQ(audfindpack(0, GENERIC0), nullptr);
}


// A damaged chant file is named once however often its load is tried again,
// and the other sides' chants still get ready.
TEST_F(Chants, ADamagedChantIsNamedOnceAndTheOthersStillGetReady)
{
    putchant(HOME0, AudioBytes(100, 0x55));
    putchant(HOME1, writesoundpack(3, {{"chant", 0, looppatch()}}));   // not a chant pack
    testing::internal::CaptureStderr();
    start();
    for (int i = 0; i < 40; i++) {
        ticks(100);
        audservicechants();
        ASSERT_TRUE(idle());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    for (int index : {HOME0, HOME1}) {
        const std::string line = std::string("AUDIO\\CHNT\\") + audchantname(index) + " is damaged";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << said;
        EXPECT_NE(view(index).list, READY);
    }
    EXPECT_EQ(inlist(READY, 0), 0);
    EXPECT_EQ(inlist(READY, 1), 1);
    EXPECT_EQ(inlist(READY, 2), 1);
}

}
