// One link state and a scripted peer: captured writes, crafted deliveries,
// the service run by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>

#include "lib/io/crc.h"
#include "link/fixedcursors.h"
#include "link/net/lobby.h"
#include "linktest.h"
#include "link/linkcalls.h"
#include "link/linkcontrols.h"

namespace {

using namespace linktest;

class Link : public LinkFixture {};

Bytes message(uint32_t length)
{
    Bytes m(length);
    for (uint32_t i = 0; i < length; i++)
        m[i] = uint8_t(i * 7 + 3);
    return m;
}

std::vector<int> fragmentstates(const std::vector<Bytes>& writes)
{
    std::vector<int> states;
    for (const Bytes& w : writes)
        states.push_back(w[0] >> 6);
    return states;
}

TEST_F(Link, WithoutALinkTheControlsComeBackAsAOneMachineFrameAtOnce)
{
    LinkControls r{};
    for (int i = 0; i < 14; i++)
        r.bytes[i] = uint8_t(i + 1);
    ASSERT_NE(sendnetcontrols(r.bytes), nullptr);
    uint8_t frame[LINKPACKET_BYTES];
    ASSERT_EQ(receivenetcontrols(frame), LINKKIND_FRAME);
    EXPECT_EQ(0, std::memcmp(frame + 3, r.bytes, 14));
    EXPECT_TRUE(std::all_of(frame + 17, frame + 115, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(countnetmachines(), 1);
    EXPECT_EQ(getmachinemask(), 1);

    // Frames not taken hold the controls back past four.
    for (int i = 0; i < 5; i++)
        sendnetcontrols(r.bytes);
    EXPECT_NE(checknetbacklog(), 0);
    EXPECT_NE(checknetthrottle(), 0);
    // Values come back at once too.
    ASSERT_NE(sendnetvalue(0x12345678), nullptr);
    uint32_t v = 0;
    EXPECT_EQ(waitnetvalue(&v), 1);
    EXPECT_EQ(v, 0x12345678u);
}

TEST_F(Link, MessagesSplitIntoFragmentsAndComeTogetherWhole)
{
    const struct {
        int wire;
        uint32_t length;
        std::vector<int> states;
    } cases[] = {
        {LINKWIRE_SERIAL, 0, {3}},
        {LINKWIRE_SERIAL, 14, {3}},
        {LINKWIRE_SERIAL, 15, {0, 1, 2}},
        {LINKWIRE_SERIAL, 29, {0, 1, 1, 2}},
        {LINKWIRE_NETWORK, 114, {3}},
        {LINKWIRE_NETWORK, 115, {0, 1, 2}},
        {LINKWIRE_NETWORK, 1000, {0, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.wire) + " " + std::to_string(c.length));
        TearDown();
        SetUp();
        NetConnection* peer = scriptedpeer(c.wire == LINKWIRE_NETWORK ? LINKTYPE_NETWORK : LINKTYPE_CABLE, 0, c.wire);
        const Bytes m = message(c.length);
        ASSERT_EQ(sendnetinfo(1, m.data(), c.length), 1);
        const std::vector<Bytes> writes = capture.take();
        EXPECT_EQ(fragmentstates(writes), c.states);
        for (const Bytes& w : writes)
            EXPECT_EQ(w.size(), size_t(c.wire));
        if (c.states.size() > 1) {
            EXPECT_EQ(readle16(writes[0].data() + 4), crc16(m.data(), c.length));
            EXPECT_EQ(readle32(writes[0].data() + 6), c.length);
        }
        // The same packets from the peer make the message again.
        for (const Bytes& w : writes)
            deliver(peer, w);
        Bytes got(c.length + 8, 0xEE);
        uint32_t length = 0xFFFF;
        ASSERT_NE(receivenetinfo(1, got.data(), uint32_t(got.size()), &length), nullptr);
        EXPECT_EQ(length, c.length);
        EXPECT_TRUE(std::equal(m.begin(), m.end(), got.begin()));
        EXPECT_EQ(receivenetinfo(1, got.data(), uint32_t(got.size()), &length), nullptr);
        EXPECT_EQ(countnetrefusals(), 0u);
    }
}

// What happens to an element of each kind in each role.
TEST_F(Link, TheRoutingTableInEveryRole)
{
    struct Where {
        bool sent;
        uint32_t localframes;   // the local machine's frame queue
        uint32_t frames;        // queue 0
        uint32_t values;        // queue 3
    };
    struct Case {
        const char* role;
        int type;   // 0: no link
        int host;
        Where kinds[4];   // kinds 1..4
    };
    const Case cases[] = {
        {"no link", 0, 1, {{false, 1, 0, 0}, {false, 0, 0, 1}, {false, 0, 1, 0}, {false, 0, 0, 0}}},
        {"cable host", LINKTYPE_CABLE, 1, {{true, 1, 0, 0}, {true, 0, 0, 1}, {false, 0, 1, 0}, {true, 0, 0, 0}}},
        {"cable joiner", LINKTYPE_CABLE, 0, {{true, 1, 0, 0}, {true, 0, 0, 1}, {false, 0, 1, 0}, {true, 0, 0, 0}}},
        {"network server", LINKTYPE_NETWORK, 1, {{false, 1, 0, 0}, {true, 0, 0, 1}, {true, 0, 1, 0}, {true, 0, 0, 0}}},
        {"network client", LINKTYPE_NETWORK, 0, {{true, 0, 0, 0}, {true, 0, 0, 0}, {false, 0, 1, 0}, {true, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        for (int kind = 1; kind <= 4; kind++) {
            SCOPED_TRACE(std::string(c.role) + " kind " + std::to_string(kind));
            TearDown();
            SetUp();
            if (c.type)
                scriptedpeer(c.type, c.host, c.type == LINKTYPE_NETWORK ? LINKWIRE_NETWORK : LINKWIRE_SERIAL);
            const Bytes p = packet(LINKPACKET_BYTES, getlocalmachine(), kind, 0, {9, 8, 7});
            queuenetpacket(1, p.data(), 0xFF);
            ASSERT_EQ(dispatchnetpacket(), 1);
            const Where& w = c.kinds[kind - 1];
            EXPECT_EQ(!capture.take().empty(), w.sent);
            EXPECT_EQ(uint32_t(countlocalframes()), w.localframes);
            EXPECT_EQ(netqueuelength(0), w.frames);
            EXPECT_EQ(netqueuelength(3), w.values);
            EXPECT_EQ(netqueuelength(1), 0u);
            EXPECT_EQ(netqueuelength(2), uint32_t(LINKELEMENTS) - w.localframes - w.frames - w.values);
        }
    }
}

// The tick wakes the service's thread only for a pass with work in it.
TEST_F(Link, TheTickWakesTheServiceOnlyWhileItHasSomethingToServe)
{
    EXPECT_FALSE(wintimerwanted());
    // Controls queued and not yet routed, then echoed to the local frames,
    // then merged into a frame: each waits for a pass.
    const Bytes p = packet(LINKPACKET_BYTES, getlocalmachine(), LINKKIND_CONTROLS, 0, {9, 8, 7});
    queuenetpacket(1, p.data(), 0xFF);
    EXPECT_TRUE(wintimerwanted());
    ASSERT_EQ(dispatchnetpacket(), 1);
    ASSERT_EQ(countlocalframes(), 1);
    EXPECT_TRUE(wintimerwanted());
    servenet();
    EXPECT_EQ(netqueuelength(0), 1u);
    EXPECT_FALSE(wintimerwanted());

    // The lock held on another thread: the tick cannot look, so it wakes.
    std::atomic<int> step{0};
    std::thread holder([&] {
        LinkLock hold(*state);
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
    });
    while (step.load() != 1)
        std::this_thread::yield();
    EXPECT_TRUE(wintimerwanted());
    step = 2;
    holder.join();

    scriptedpeer(LINKTYPE_CABLE, 1);
    EXPECT_TRUE(wintimerwanted());
}

TEST_F(Link, ARefusedWriteIsRetriedOnTheNextServiceCall)
{
    scriptedpeer(LINKTYPE_CABLE, 1);
    ASSERT_EQ(sendnetcontrol(NETCONTROL_BARRIER, 0), 1);
    capture.refuse = 1;
    servenet();
    EXPECT_TRUE(capture.take().empty());
    EXPECT_EQ(netqueuelength(1), 1u);
    servenet();
    EXPECT_EQ(capture.take().size(), 1u);
    EXPECT_EQ(netqueuelength(1), 0u);
}

TEST_F(Link, TwoMachinesMergeTheirOwnFramesFromBothControls)
{
    NetConnection* peer = scriptedpeer(LINKTYPE_CABLE, 0);
    EXPECT_EQ(getlocalmachine(), 1);
    EXPECT_EQ(countnetmachines(), 2);
    EXPECT_EQ(getmachinemask(), 3);
    LinkControls mine{};
    mine.bytes[0] = 0x11;
    ASSERT_NE(sendnetcontrols(mine.bytes), nullptr);
    servenet();   // sent and echoed
    const std::vector<Bytes> writes = capture.take();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(packetkind(writes[0].data()), LINKKIND_CONTROLS);
    uint8_t frame[LINKPACKET_BYTES];
    EXPECT_EQ(receivenetcontrols(frame), 0);   // the peer's part is missing
    // The header names machine 5: the packet is the connection's machine's.
    deliver(peer, packet(LINKWIRE_SERIAL, 5, LINKKIND_CONTROLS, 0, {0x22}));
    servenet();   // merged
    servenet();   // kept
    ASSERT_EQ(receivenetcontrols(frame), LINKKIND_FRAME);
    EXPECT_EQ(frame[3], 0x22);        // machine 0, the peer
    EXPECT_EQ(frame[3 + 14], 0x11);   // machine 1, this one
    EXPECT_EQ(frame[3 + 14 * 5], 0);
    EXPECT_TRUE(capture.take().empty());   // no frame crosses the cable
}

TEST_F(Link, ServerBuildsNoFrameUntilItsOwnControlsCome)
{
    NetConnection* client = scriptedpeer(LINKTYPE_NETWORK, 1, LINKWIRE_NETWORK);
    deliver(client, packet(LINKWIRE_NETWORK, 1, LINKKIND_CONTROLS, 0, {0x33}));
    servenet();
    servenet();
    EXPECT_TRUE(capture.take().empty());
    LinkControls mine{};
    mine.bytes[0] = 0x44;
    sendnetcontrols(mine.bytes);
    servenet();   // own controls echoed
    servenet();   // merged
    servenet();   // sent to the client and kept
    const std::vector<Bytes> writes = capture.take();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(packetkind(writes[0].data()), LINKKIND_FRAME);
    EXPECT_EQ(writes[0][3], 0x44);
    EXPECT_EQ(writes[0][3 + 14], 0x33);
    EXPECT_EQ(readle16(writes[0].data() + LINKMASK_AT), 0x3);
    uint8_t frame[LINKPACKET_BYTES];
    EXPECT_EQ(receivenetcontrols(frame), LINKKIND_FRAME);
}

TEST_F(Link, NetworkValuesReachEveryMachineOnceInTheServersOrder)
{
    NetConnection* client = scriptedpeer(LINKTYPE_NETWORK, 1, LINKWIRE_NETWORK);
    anotherclient();
    Bytes value(4);
    writele32(value.data(), 77);
    deliver(client, packet(LINKWIRE_NETWORK, 1, LINKKIND_VALUE, 0, value));
    EXPECT_EQ(netvaluespending(), 0);   // relayed first
    servenet();
    const std::vector<Bytes> writes = capture.take();
    ASSERT_EQ(writes.size(), 2u);   // both clients, the sender included
    EXPECT_EQ(packetsender(writes[0].data()), 0);
    uint32_t v = 0;
    EXPECT_EQ(receivenetvalue(&v), 1);
    EXPECT_EQ(v, 77u);
}

TEST_F(Link, QueuedDataGoesTwoPacketsAWriteOnANetwork)
{
    scriptedpeer(LINKTYPE_NETWORK, 0, LINKWIRE_NETWORK);
    const Bytes m = message(400);
    ASSERT_EQ(sendnetinfo(0, m.data(), 400), 1);
    EXPECT_EQ(netqueuelength(4), 0u);   // a client keeps no copy
    while (netqueuelength(1))
        servenet();
    const std::vector<Bytes> writes = capture.take();
    ASSERT_EQ(writes.size(), 3u);   // first + middle, middle + middle, last
    EXPECT_EQ(writes[0].size(), 234u);
    EXPECT_EQ(writes[2].size(), 117u);
}

TEST_F(Link, TheServerPassesQueuedMessagesOnWhenItTakesThem)
{
    NetConnection* peer = scriptedpeer(LINKTYPE_CABLE, 1);
    const Bytes m = message(10);
    // Its own: kept until taken, then sent.
    ASSERT_EQ(sendnetinfo(0, m.data(), 10), 1);
    while (netqueuelength(1))
        servenet();
    EXPECT_TRUE(capture.take().empty());
    uint8_t got[16];
    uint32_t length = 0;
    ASSERT_NE(receivenetinfo(0, got, sizeof got, &length), nullptr);
    while (netqueuelength(1))
        servenet();
    EXPECT_EQ(capture.take().size(), 1u);
    // The peer's: taken, not sent back.
    Bytes single = packet(LINKWIRE_SERIAL, 1, LINKKIND_QUEUED, FRAGMENT_SINGLE, m);
    writele16(single.data() + 1, 10);
    deliver(peer, single);
    ASSERT_NE(receivenetinfo(0, got, sizeof got, &length), nullptr);
    while (netqueuelength(1))
        servenet();
    EXPECT_TRUE(capture.take().empty());
}

// Wire input is untrusted: each refusal is counted and nothing is kept of it.
TEST_F(Link, RefusedInputIsCountedAndDropped)
{
    auto first = [](uint32_t length) {
        Bytes payload(7, 0);
        writele32(payload.data() + 3, length);
        return packet(LINKWIRE_SERIAL, 0, LINKKIND_DIRECT, FRAGMENT_FIRST, payload);
    };
    auto fragment = [](int state) { return packet(LINKWIRE_SERIAL, 0, LINKKIND_DIRECT, state, Bytes(14, 0x5A)); };
    const struct {
        const char* what;
        int type;
        int host;
        std::vector<Bytes> deliveries;
        int refusal;
    } cases[] = {
        {"a frame on a cable", LINKTYPE_CABLE, 1, {packet(17, 1, LINKKIND_FRAME, 0)}, REFUSE_ROLE},
        {"controls reaching a client", LINKTYPE_NETWORK, 0, {packet(117, 0, LINKKIND_CONTROLS, 0)}, REFUSE_ROLE},
        {"controls of another phase", LINKTYPE_CABLE, 1, {packet(17, 1, LINKKIND_CONTROLS, 2)}, REFUSE_PHASE},
        {"a kind of 7", LINKTYPE_CABLE, 1, {packet(17, 1, 7, 0)}, REFUSE_KIND},
        {"control code 9", LINKTYPE_CABLE, 1, {control(17, 1, 9, 0)}, REFUSE_KIND},
        {"join reply 0", LINKTYPE_CABLE, 0, {control(17, 0, NETCONTROL_JOIN, 0)}, REFUSE_JOIN},
        {"join reply 8", LINKTYPE_CABLE, 0, {control(17, 0, NETCONTROL_JOIN, 8)}, REFUSE_JOIN},
        {"a first fragment of one payload", LINKTYPE_CABLE, 1, {first(14)}, REFUSE_MESSAGE},
        {"a first fragment over 1 MiB", LINKTYPE_CABLE, 1, {first((1u << 20) + 1)}, REFUSE_MESSAGE},
        {"a fragment past the length", LINKTYPE_CABLE, 1, {first(20), fragment(1), fragment(1), fragment(2)},
         REFUSE_MESSAGE},
        {"a short last fragment", LINKTYPE_CABLE, 1, {first(30), fragment(2)}, REFUSE_MESSAGE},
        {"an oversized single", LINKTYPE_CABLE, 1,
         {[] {
             Bytes p = packet(17, 0, LINKKIND_DIRECT, FRAGMENT_SINGLE, Bytes(14, 1));
             writele16(p.data() + 1, 15);
             return p;
         }()},
         REFUSE_MESSAGE},
        {"half a packet", LINKTYPE_CABLE, 1, {Bytes(9, 0)}, REFUSE_DELIVERY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        NetConnection* peer = scriptedpeer(c.type, c.host, c.type == LINKTYPE_NETWORK ? 117 : 17);
        const int local = getlocalmachine();
        for (const Bytes& d : c.deliveries)
            deliver(peer, d);
        EXPECT_EQ(getnetrefusals(c.refusal), 1u);
        EXPECT_EQ(countnetrefusals(), 1u);
        EXPECT_EQ(getlocalmachine(), local);
        EXPECT_EQ(netqueuelength(0), 0u);
        EXPECT_EQ(netqueuelength(4), 0u);
        EXPECT_EQ(countlocalframes(), 0);
        for (NetMachine& m : state->machines) {
            EXPECT_EQ(m.frames.count, 0u);
            EXPECT_EQ(m.pending, nullptr);
        }
        EXPECT_EQ(netqueuelength(5), uint32_t(LINKMESSAGES));
    }
}

TEST_F(Link, AJoinReplyNumbersTheJoiningMachine)
{
    NetConnection* server = scriptedpeer(LINKTYPE_NETWORK, 0, LINKWIRE_NETWORK);
    deliver(server, control(117, 0, NETCONTROL_JOIN, 3));
    EXPECT_EQ(getlocalmachine(), 3);
    EXPECT_EQ(getjoinreply(), 1);
}

TEST_F(Link, TheHostAnswersAJoinWithTheJoinersNumber)
{
    NetConnection* client = scriptedpeer(LINKTYPE_NETWORK, 1, LINKWIRE_NETWORK);
    deliver(client, control(117, 1, NETCONTROL_JOIN, 0));
    servenet();
    const std::vector<Bytes> writes = capture.take();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(packetsender(writes[0].data()), 0);
    EXPECT_EQ(writes[0][3], NETCONTROL_JOIN);
    EXPECT_EQ(readle32(writes[0].data() + 4), 1u);
}

TEST_F(Link, ALongerMessageIsCutToTheBufferAndSetsOutOfStep)
{
    NetConnection* peer = scriptedpeer(LINKTYPE_CABLE, 1);
    Bytes single = packet(LINKWIRE_SERIAL, 1, LINKKIND_DIRECT, FRAGMENT_SINGLE, message(12));
    writele16(single.data() + 1, 12);
    deliver(peer, single);
    uint8_t got[8] = {};
    uint32_t length = 0;
    ASSERT_NE(receivenetinfo(1, got, 5, &length), nullptr);
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(got[5], 0);   // nothing past the capacity
    EXPECT_EQ(0, std::memcmp(got, message(5).data(), 5));
    EXPECT_EQ(getnetstatus(), NETSTATUS_OUTOFSTEP);
}

TEST_F(Link, WaitsStopOnAStatusSoASilentPeerCannotHangAMachine)
{
    NetConnection* peer = scriptedpeer(LINKTYPE_CABLE, 1);
    deliver(peer, control(17, 1, NETCONTROL_STATUS, NETSTATUS_USERABORT));
    EXPECT_EQ(getnetstatus(), NETSTATUS_USERABORT);
    uint8_t got[4];
    uint32_t length = 0;
    EXPECT_EQ(waitnetinfo(1, got, sizeof got, &length), 0);
    uint32_t v = 0;
    EXPECT_EQ(waitnetvalue(&v), 0);
    // A barrier stops on its idle callback, which reports the status.
    setnetidlefunc(checknetabortkeys);
    EXPECT_EQ(syncnetmachines(), 0);
}

// A quick peer's barrier that ends one netsynccall and the first of its
// next one may both come before this machine looks: each meets one wait.
TEST_F(Link, TwoBarriersFromAMachineMeetTwoWaits)
{
    NetConnection* peer = scriptedpeer(LINKTYPE_CABLE, 1);
    static int idles;
    idles = 0;
    // A wait that finds no barrier stops after a few looks instead of hanging.
    setnetidlefunc([]() -> uint32_t { return ++idles >= 3; });
    deliver(peer, control(17, 1, NETCONTROL_BARRIER, 0));
    deliver(peer, control(17, 1, NETCONTROL_BARRIER, 0));
    waitnetmachines();
    waitnetmachines();
    EXPECT_EQ(idles, 0) << "the second barrier was lost";
    waitnetmachines();   // none left: this one waits
    EXPECT_EQ(idles, 3);
}

// Frames come back however far a machine's game is behind them; one that
// has not taken 65 of them holds its controls back, so that the others wait
// for it before the frame stamps, which repeat every 256 steps, would
// compare different steps.
TEST_F(Link, AMachineFarBehindItsFramesHoldsItsControlsBack)
{
    NetConnection* server = scriptedpeer(LINKTYPE_NETWORK, 0, LINKWIRE_NETWORK);
    EXPECT_EQ(checknetbacklog(), 0);
    for (int i = 0; i < 64; i++) {
        deliver(server, packet(LINKWIRE_NETWORK, 0, LINKKIND_FRAME, 0));
        EXPECT_EQ(checknetbacklog(), 0) << "frame " << i;
    }
    deliver(server, packet(LINKWIRE_NETWORK, 0, LINKKIND_FRAME, 0));
    EXPECT_NE(checknetbacklog(), 0);
    uint8_t frame[LINKPACKET_BYTES];
    ASSERT_EQ(receivenetcontrols(frame), LINKKIND_FRAME);
    EXPECT_EQ(checknetbacklog(), 0);
}

// What the server merged while the machines meet would reach a client after
// its flush, to be taken there as the first frame after the barrier.
TEST_F(Link, TheServerBuildsNoFrameWhileTheMachinesMeet)
{
    static NetConnection* client;
    static int calls;
    client = scriptedpeer(LINKTYPE_NETWORK, 1, LINKWIRE_NETWORK);
    calls = 0;
    LinkControls r{};
    ASSERT_NE(sendnetcontrols(r.bytes), nullptr);
    // Within the meeting the client's controls come, and a barrier for each
    // of the server's waits; a meeting that does not end stops after a while.
    setnetidlefunc([]() -> uint32_t {
        LinkState& s = linkstate();
        if (calls++ == 0) {
            receivenetpackets(client, packet(LINKWIRE_NETWORK, 1, LINKKIND_CONTROLS, 0).data(), LINKWIRE_NETWORK);
            EXPECT_EQ(machinenumbered(s, 1)->frames.count, 1u);
        }
        bool ready;
        {
            LinkLock hold(s);
            ready = machinenumbered(s, 1)->ready > 0;
        }
        if (!ready)
            receivenetpackets(client, control(LINKWIRE_NETWORK, 1, NETCONTROL_BARRIER, 0).data(), LINKWIRE_NETWORK);
        servenet();
        return calls > 2000;
    });
    netsynccall([](void*) {}, nullptr);
    EXPECT_LT(calls, 2000) << "the meeting did not end";
    for (const Bytes& w : capture.take())
        EXPECT_NE(packetkind(w.data()), LINKKIND_FRAME) << "a frame was sent while the machines met";
    EXPECT_EQ(getnetstatus(), 0u);
}

TEST_F(Link, ReceivedNamesAreTerminated)
{
    NetConnection* peer = scriptedpeer(LINKTYPE_CABLE, 1);
    const Bytes name(70, 'A');
    ASSERT_EQ(sendnetinfo(1, name.data(), 70), 1);
    for (const Bytes& w : capture.take())
        deliver(peer, w);
    setnetplayername("Host");
    exchangeplayernames();
    LinkPlayerName got;
    getlinkplayername(1, &got);
    EXPECT_EQ(std::strlen(got.name), 69u);
    getlinkplayername(0, &got);
    EXPECT_STREQ(got.name, "Host");
}

TEST_F(Link, StampsDifferingAtEqualCountersSetOutOfStepOnce)
{
    NetConnection* peer = scriptedpeer(LINKTYPE_CABLE, 1);
    // Counter 0 is never compared.
    deliver(peer, packet(17, 1, LINKKIND_CONTROLS, 0, {}, 0x0500));
    LinkControls r{};
    sendnetcontrols(r.bytes);   // stamped 0x0000
    servenet();
    EXPECT_EQ(getnetstatus(), 0u);
    capture.take();
    flushnetqueues();

    for (int i = 0; i < 11; i++)
        setnetframestamp(uint32_t(0x40 + i));
    EXPECT_EQ(state->sequence, 0x490A);   // counter 10 and the value before it
    sendnetcontrols(r.bytes);
    servenet();   // echoed: the local queue holds it
    deliver(peer, packet(17, 1, LINKKIND_CONTROLS, 0, {}, 0x480A));
    checkframestamps();
    EXPECT_EQ(getnetstatus(), NETSTATUS_OUTOFSTEP);
    checkframestamps();
    capture.take();
    servenet();
    const std::vector<Bytes> writes = capture.take();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0][3], NETCONTROL_STATUS);
    EXPECT_EQ(readle32(writes[0].data() + 4), NETSTATUS_OUTOFSTEP);
    servenet();   // the merged frame is kept; no second status goes out
    EXPECT_TRUE(capture.take().empty());
}

TEST_F(Link, SyncCountersWrapFromThirtyOneToOne)
{
    EXPECT_EQ(nextnetframe(30), 31);
    EXPECT_EQ(nextnetframe(31), 1);
    EXPECT_EQ(nextnetframe(0), 1);
    NetConnection* peer = scriptedpeer(LINKTYPE_CABLE, 1);
    state->localsync = 31;
    EXPECT_EQ(checkmachinessynced(), 0);
    deliver(peer, control(17, 1, NETCONTROL_SYNC, 1));
    EXPECT_EQ(checkmachinessynced(), 1);
    // A counter naming this machine as sender is an abort.
    deliver(peer, control(17, 0, NETCONTROL_SYNC, 2));
    EXPECT_EQ(getnetstatus(), NETSTATUS_ABORT);
}

TEST_F(Link, NumbersAcrossJoinAndDisconnect)
{
    scriptedpeer(LINKTYPE_CABLE, 0);
    EXPECT_EQ(getlocalmachine(), 1);
    EXPECT_EQ(machine(0).where, MACHINE_OPEN);
    void* session = getnetsession();
    EXPECT_EQ(hostnetlink(), session);   // open: only the host flag changes
    EXPECT_EQ(isnethost(), 1);
    EXPECT_EQ(getlocalmachine(), 1);
    for (NetMachine& m : state->machines)
        m.connection.layer = nullptr;
    disconnectnet();
    EXPECT_EQ(getnetsession(), nullptr);
    EXPECT_EQ(getlocalmachine(), 0);
    EXPECT_EQ(netqueuelength(9), 7u);
    for (int n = 1; n < LINKMACHINES; n++)
        EXPECT_EQ(machine(n).where, MACHINE_FREE);
    EXPECT_EQ(countnetmachines(), 1);
}

TEST_F(Link, TheLastConnectionLostEndsTheSession)
{
    NetConnection* peer = scriptedpeer(LINKTYPE_CABLE, 1);
    static int dropped;
    dropped = -1;
    setnetdropfunc([](int n) {
        dropped = n;
        return 1;
    });
    onnetmachinelost(peer, peer);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(getnetsession(), nullptr);
    EXPECT_EQ(getnetstatus(), NETSTATUS_LOST);
    EXPECT_EQ(netqueuelength(8), 1u);
}

TEST_F(Link, OneMachineOwnsTheMenusAndSelectsAsTheServer)
{
    state->play.owner = 5;
    state->play.selecting = 3;
    EXPECT_EQ(getmenuowner(), 0);
    EXPECT_EQ(getselectingmachine(), 0);
    // The same phase changes nothing and waits for nobody.
    scriptedpeer(LINKTYPE_CABLE, 1);
    changelinkphase(0);
    EXPECT_TRUE(capture.take().empty());
    EXPECT_EQ(netqueuelength(1), 0u);
}

// A network client takes the server's frames: the published mask names the
// machines, the scan takes the first selection.
class Scan : public LinkFixture {
protected:
    NetConnection* server = nullptr;
    const LinkCalls calls = linkcalls();
    void SetUp() override
    {
        LinkFixture::SetUp();
        server = scriptedpeer(LINKTYPE_NETWORK, 0, LINKWIRE_NETWORK);
    }
    void TearDown() override
    {
        setlinkcalls(calls);
        for (int i = 0; i < 20; i++)
            setfixedcursor(i, 0, 0, 0);
        LinkFixture::TearDown();
    }
    // A frame of the phase with these selection codes, machines 0, 2 and 5 present.
    int frame(int phase, std::initializer_list<std::pair<int, int>> codes)
    {
        int32_t p = phase;
        setlinkphase(&p);
        Bytes f = packet(117, 0, LINKKIND_FRAME, phase);
        for (auto [machine, code] : codes)
            f[3 + 14 * machine + 13] = uint8_t(code);
        writele16(f.data() + LINKMASK_AT, 0x25);
        deliver(server, f);
        return receivelinkcontrols();
    }
};

TEST_F(Scan, TheFirstMachineWithASelectionIsTaken)
{
    ASSERT_EQ(frame(0, {{2, 7}, {5, 9}}), 1);
    EXPECT_EQ(getlinkselectioncode(), 7);
    EXPECT_EQ(getselectingmachine(), 2);
    EXPECT_EQ(countnetmachines(), 3);
    takemenuowner();
    EXPECT_EQ(getmenuowner(), 2);
    // A code of an absent machine is not seen.
    ASSERT_EQ(frame(0, {{3, 4}}), 1);
    EXPECT_EQ(getlinkselectioncode(), 0);
    // A frame of another phase is no frame.
    EXPECT_EQ(frame(0, {}), 1);
    int32_t two = 2;
    setlinkphase(&two);
    Bytes f = packet(117, 0, LINKKIND_FRAME, 0);
    writele16(f.data() + LINKMASK_AT, 0x25);
    deliver(server, f);
    EXPECT_EQ(receivelinkcontrols(), 0);
}

// The match says whether it takes a pause from a machine; the scan asks it
// only in match play.
TEST_F(Scan, APauseDuringPlayIsTakenOnlyWhereTheMatchTakesIt)
{
    ASSERT_EQ(frame(1, {{2, 1}, {5, 9}}), 1);
    EXPECT_EQ(getlinkselectioncode(), 1);   // no match: every pause taken
    setlinkcalls({.pausetaken = [](int machine) { return int(machine != 2); }});
    ASSERT_EQ(frame(1, {{2, 1}, {5, 9}}), 1);
    EXPECT_EQ(getlinkselectioncode(), 9);
    EXPECT_EQ(getselectingmachine(), 5);
    ASSERT_EQ(frame(1, {{2, 7}, {5, 1}}), 1);
    EXPECT_EQ(getlinkselectioncode(), 7);   // other codes are not the match's
    // Outside match play a code 1 is always taken.
    ASSERT_EQ(frame(0, {{2, 1}, {5, 9}}), 1);
    EXPECT_EQ(getlinkselectioncode(), 1);
}

TEST_F(Scan, AMachineThatLeavesGivesItsCursorsAndTheMenusBack)
{
    ASSERT_EQ(frame(0, {{5, 3}}), 1);
    takemenuowner();
    EXPECT_EQ(getmenuowner(), 5);
    setfixedcursor(4, 5, 1, 2);
    Bytes f = packet(117, 0, LINKKIND_FRAME, 0);
    writele16(f.data() + LINKMASK_AT, 0x05);   // machine 5 left
    deliver(server, f);
    ASSERT_EQ(receivelinkcontrols(), 1);
    EXPECT_EQ(getmenuowner(), 0);
    EXPECT_FALSE(fixedcursoractive(4));
}

// An Escape of match play read into a frame that a phase change throws away
// (a period's end pauses the match between the frame's sending and its
// taking) is sent again in the next frame, once; one already taken is not,
// nor one of the menus, which in the match would ask for a pause.
TEST_F(Link, AnEscapeOfPlayInAFrameAPhaseChangeThrewAwayGoesOutAgainOnce)
{
    static int escapes;   // Escapes the controls report, one a read
    const LinkCalls saved = linkcalls();
    setlinkcalls({.readcontrols = [](int32_t, LinkControls* r) {
        if (escapes > 0) {
            escapes--;
            setlinkhotkey(*r, 1);
        }
    }});
    startlinkplay();
    struct Case {
        const char* name;
        int32_t from, to;    // the phases before and after the change
        bool takenfirst;     // the Escape's frame is taken before the change
        int selections[2];   // of the two frames after it
    };
    const Case cases[] = {
        {"thrown away in play", 1, 0, false, {1, 0}},
        {"taken in play", 1, 0, true, {0, 0}},
        {"thrown away in the menus", 0, 1, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changelinkphase(c.from);
        escapes = 1;
        sendlinkcontrols();
        if (c.takenfirst) {
            ASSERT_EQ(receivelinkcontrols(), 1);
            EXPECT_EQ(getlinkselectioncode(), 1);
        }
        changelinkphase(c.to);
        for (int selection : c.selections) {
            sendlinkcontrols();
            ASSERT_EQ(receivelinkcontrols(), 1);
            EXPECT_EQ(getlinkselectioncode(), selection);
        }
    }
    setlinkcalls(saved);
}

TEST_F(Link, TheMatchInputOfAControllerComesFromItsCursorsSlot)
{
    EXPECT_EQ(getlinkinput(3), 0u);   // no cursor
    LinkControls r{};
    const uint32_t word = 0x1ABC;   // bit 12 set
    setlinkslot(r, 1, 2, word);
    setlinkcamera(r, 2);
    orlinkextra(r, 0x81);
    sendnetcontrols(r.bytes);
    ASSERT_EQ(receivelinkcontrols(), 1);
    setfixedcursor(3, 0, 2, 1);
    const uint32_t expected = (word & 0xFFF) | 2u << 14 | 0x81u << 16 | 1u << 17;
    EXPECT_EQ(getlinkinput(3), expected);
    setfixedcursor(3, 0, 0, 0);
    EXPECT_EQ(getlinkinput(3), 0u);
}

TEST_F(Link, PointerAndKeysAreTheMenuOwnersOnlyWithAFrame)
{
    int32_t x = -1, y = -1, b = -1;
    EXPECT_EQ(getlinkpointer(&x, &y, &b), 0);
    EXPECT_EQ(getownerlinkkey(), 0);
    LinkControls r{};
    setlinkpointer(r, makepointerword(600, 400, 3));
    setlinkkey(r, 0x1C);
    sendnetcontrols(r.bytes);
    ASSERT_EQ(receivelinkcontrols(), 1);
    EXPECT_EQ(getlinkpointer(&x, &y, &b), 1);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 400);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(getlinkpointerleft(&x, &y, &b), 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(getownerlinkkey(), 0x1C);
    EXPECT_EQ(getlocallinkkey(), 0x1C);
    EXPECT_EQ(getlinkticks(), 3u);
}

}
