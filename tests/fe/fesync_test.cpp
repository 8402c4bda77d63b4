// The front-end seeds and the sync of linked machines' front ends: the seed
// formula, nothing done without a link, and a server's pair reaching a
// client over a scripted peer (the server's own packets delivered to the
// client's link state).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/options.h"
#include "fe/screens/fesync.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/optionsscreen.h"
#include "lib/core/timer.h"
#include "link/linktest.h"
#include "link/twomachines.h"
#include "shell/gamerandom.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "testarena.h"

namespace {

using linktest::Bytes;
using linktest::capture;

std::vector<int> fesyncdraws(int n)
{
    std::vector<int> v;
    for (int i = 0; i < n; i++)
        v.push_back(gamerandom());
    return v;
}

class FeSeeds : public ::testing::Test {
protected:
    uint32_t ticksbefore = 0;
    int modebefore = 0;
    void SetUp() override
    {
        ticksbefore = timerticks.load();
        modebefore = getfemode();
        unsetenv("VAROVM_SEED");
    }
    void TearDown() override
    {
        timerticks.store(ticksbefore);
        setfemodefortests(modebefore);
        unsetenv("VAROVM_SEED");
    }
};

TEST_F(FeSeeds, TheTickCountOrTheRunsSeedGivesThePairAndEachMatchMovesItOn)
{
    for (bool fromenvironment : {false, true}) {
        SCOPED_TRACE(fromenvironment ? "VAROVM_SEED" : "ticks");
        if (fromenvironment) {
            timerticks.store(77);
            setenv("VAROVM_SEED", "0x12345678", 1);
        } else {
            timerticks.store(0x12345678);
        }
        initfeseeds();
        uint32_t match = 0, generator = 0;
        getfeseeds(&match, &generator);
        EXPECT_EQ(match, 0x183CF468u);
        EXPECT_EQ(generator, 0x176017B8u);
        const std::vector<int> first = fesyncdraws(4);
        seedgamerandom(int32_t(generator));
        EXPECT_EQ(fesyncdraws(4), first) << "the generator is seeded from the second seed";
        EXPECT_EQ(getmatchseed(), 0x183CF4CCu);
        getfeseeds(&match, &generator);
        EXPECT_EQ(generator, 0x176017B8u + 100);
    }
}

TEST_F(FeSeeds, WithoutALinkTheSyncDoesNothingAndTheSettingsAreOwned)
{
    ASSERT_TRUE(testarenaup());
    ASSERT_EQ(initnetlinks(), 1);
    setfeseedsfortests(1234, 5678);
    const int32_t words[3] = {3, 44, 2};
    setteamsyncwords(words);
    syncfeseeds();
    syncteammanagement();
    syncnetfrontend();
    uint32_t match = 0, generator = 0;
    getfeseeds(&match, &generator);
    EXPECT_EQ(match, 1234u);
    EXPECT_EQ(generator, 5678u);
    int32_t got[3];
    getteamsyncwords(got);
    EXPECT_EQ(got[1], 44);
    for (int mode : {1, 2}) {
        setfemodefortests(mode);
        EXPECT_EQ(settingsnotowned(), 0) << "mode " << mode;
    }
    freenetlinks();
}

class FeSyncPeer : public linktest::LinkFixture {
protected:
    int modebefore = 0;
    // The link fixture's, on the test program's own arena: the other
    // modules keep blocks in it.
    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        capture.take();
        capture.refuse = 0;
        state = newlinkstate();
        setcurrentlink(state);
        ASSERT_EQ(initnetlinks(), 1);
        modebefore = getfemode();
    }
    void TearDown() override
    {
        setfemodefortests(modebefore);
        LinkFixture::TearDown();
    }
    // What the server sent, made on a link state of its own.
    std::vector<Bytes> asserver(void (*sync)())
    {
        LinkState* server = newlinkstate();
        setcurrentlink(server);
        EXPECT_EQ(initnetlinks(), 1);
        scriptedpeer(LINKTYPE_CABLE, 1);
        EXPECT_EQ(isnetserver(), 1);
        capture.take();
        sync();
        std::vector<Bytes> writes = capture.take();
        deletelinkstate(server);
        setcurrentlink(state);
        return writes;
    }
    // This machine a client that has received what the server sent.
    void asclient(const std::vector<Bytes>& sent)
    {
        NetConnection* peer = scriptedpeer(LINKTYPE_CABLE, 0);
        ASSERT_EQ(isnetserver(), 0);
        for (const Bytes& w : sent)
            deliver(peer, w);
    }
};

TEST_F(FeSyncPeer, AServerAdvancesBeforeSendingAndAClientTakesThePairNotItsOwn)
{
    setfeseedsfortests(5000, 9000);
    const std::vector<Bytes> sent = asserver(syncfeseeds);
    uint32_t match = 0, generator = 0;
    getfeseeds(&match, &generator);
    ASSERT_EQ(match, 5100u);
    ASSERT_EQ(generator, 9100u);
    const std::vector<int> serverdraws = fesyncdraws(6);
    ASSERT_FALSE(sent.empty());

    // The client, with seeds of its own and its generator elsewhere.
    setfeseedsfortests(17, 23);
    seedgamerandom(99);
    NetConnection* peer = scriptedpeer(LINKTYPE_CABLE, 0);
    ASSERT_EQ(isnetserver(), 0);
    for (const Bytes& w : sent)
        deliver(peer, w);
    syncfeseeds();
    getfeseeds(&match, &generator);
    EXPECT_EQ(match, 5100u);
    EXPECT_EQ(generator, 9100u);
    EXPECT_EQ(fesyncdraws(6), serverdraws);
    EXPECT_EQ(getmatchseed(), 5200u);
    EXPECT_EQ(getnetstatus(), 0u);
    // The client sent nothing back.
    EXPECT_TRUE(capture.take().empty());
}

TEST_F(FeSyncPeer, TheTeamWordsGoFromServerToClient)
{
    const int32_t serverwords[3] = {1, 0x1234, 2};
    setteamsyncwords(serverwords);
    const std::vector<Bytes> sent = asserver(syncteammanagement);
    const int32_t clientwords[3] = {0, 7, 0};
    setteamsyncwords(clientwords);
    asclient(sent);
    syncteammanagement();
    int32_t got[3];
    getteamsyncwords(got);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 0x1234);
    EXPECT_EQ(got[2], 2);
}

// A client owns nothing in the front end; in the pause menus whoever holds
// the menus owns them.
TEST_F(FeSyncPeer, SettingsAreNotOwnedByAClientInTheFrontEnd)
{
    scriptedpeer(LINKTYPE_CABLE, 0);
    setfemodefortests(1);
    EXPECT_EQ(settingsnotowned(), 1);
    setfemodefortests(2);
    EXPECT_EQ(settingsnotowned(), getmenuowner() != getlocalmachine() ? 1 : 0);
}

// An accept or a save of the options hands the server's first-entry flags
// to a client, whose own play no part.
TEST_F(FeSyncPeer, TheOptionsHandTheServersFirstEntryFlagsToAClient)
{
    const uint32_t serverflags[3] = {0, 1, 1}, clientflags[3] = {1, 0, 0};
    setfirstentryflags(serverflags);
    const std::vector<Bytes> sent = asserver(exchangeselectionflags);
    ASSERT_FALSE(sent.empty());
    setfirstentryflags(clientflags);
    asclient(sent);
    exchangeselectionflags();
    uint32_t got[3];
    getfirstentryflags(got);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(got[i], serverflags[i]) << i;
    EXPECT_TRUE(capture.take().empty());
}

// Two machines of one process run the whole sync against each other over
// the in-memory cable, one at a time: the front end is one program's, so a
// machine runs only while the other waits on its link (the idle callback
// hands the front end over). Each path makes the same barriers and calls
// together, and every direct message the server sends the other waits for.
// A machine left waiting for a barrier or message the other never makes
// gives up after far more ticks than the sync takes, failing the counts
// instead of hanging the test.
std::mutex fesyncturn;
std::atomic<uint32_t> fesyncstart{0};

uint32_t fesyncgiveturn()
{
    fesyncturn.unlock();
    std::this_thread::yield();
    fesyncturn.lock();
    return timerticks.load() - fesyncstart.load() > tickclock::TICKBOUND ? 1 : 0;
}

class FeSyncTwoEnds : public ::testing::Test, public twomachines::Rig {
protected:
    uint32_t ticksbefore = 0;
    int modebefore = 0;
    OptionsRecord optionsbefore{};
    void SetUp() override
    {
        ASSERT_TRUE(testarenaup());
        ticksbefore = timerticks.load();
        modebefore = getfemode();
        optionsbefore = *getliveoptions();
        setfemodefortests(1);
        ASSERT_NO_FATAL_FAILURE(start(false));
    }
    void TearDown() override
    {
        stop();
        // Both ends share this process's options: the client's copy of the
        // server's record goes, and with it the progress it kept for the
        // link's end, as a client's disconnect drops them.
        restoreprogressbytes();
        *getliveoptions() = optionsbefore;
        setfemodefortests(modebefore);
        timerticks.store(ticksbefore);
    }
};

TEST_F(FeSyncTwoEnds, BothMachinesMakeTheSameBarriersAndTheClientTakesEveryMessage)
{
    ASSERT_NO_FATAL_FAILURE(open());
    for (LinkState* machine : machines) {
        LinkCurrent here(machine);
        resetlinkcalls();
        setnetidlefunc(fesyncgiveturn);
    }
    uint32_t calls[2][LINKCALL_KINDS] = {};
    uint32_t left[2] = {};
    fesyncstart = timerticks.load();
    both([&](int n) {
        std::lock_guard<std::mutex> turn(fesyncturn);
        syncnetfrontend();
        for (int k = 0; k < LINKCALL_KINDS; k++)
            calls[n][k] = countlinkcalls(k);
        uint8_t spare[4096];
        uint32_t length = 0;
        while (receivenetinfo(1, spare, sizeof spare, &length))
            left[n]++;
    });
    for (int n = 0; n < 2; n++)
        EXPECT_EQ(statusof(n), 0u) << "machine " << n;
    EXPECT_GE(calls[0][LINKCALL_BARRIER], 2u);
    EXPECT_EQ(calls[1][LINKCALL_BARRIER], calls[0][LINKCALL_BARRIER]);
    EXPECT_EQ(calls[1][LINKCALL_SYNCCALL], calls[0][LINKCALL_SYNCCALL]);
    // What one sends the other waits for: the server's seeds, team words,
    // options, user files, slot table and version; on a cable each machine's
    // name goes both ways.
    EXPECT_GE(calls[0][LINKCALL_INFOSENT], 6u);
    EXPECT_EQ(calls[1][LINKCALL_INFOWAITED], calls[0][LINKCALL_INFOSENT]);
    EXPECT_EQ(calls[1][LINKCALL_INFOSENT], 1u);
    EXPECT_EQ(calls[0][LINKCALL_INFOWAITED], 1u);
    EXPECT_EQ(calls[1][LINKCALL_VALUESENT], 0u);
    EXPECT_EQ(calls[1][LINKCALL_VALUEWAITED], calls[0][LINKCALL_VALUEWAITED]);
    EXPECT_EQ(left[0] + left[1], 0u) << "messages nobody waited for";
}

}  // namespace
