/*
 * Tests the secondary timer thread, the framing of datagrams and the unreliable packet layer that
 * rests on both. A payload given to writeconnection is framed with a mark, a length and a CRC,
 * crosses a loopback link, and reaches the peer's owner when a timer pass polls the connection.
 * Most tests therefore change the link, run a bounded number of ticks and then look at the owners'
 * payloads and closed counts. The modules must be set up before a connection opens and torn down
 * after the pair is gone. The last tests cover event capture and the fatal reports for misuse.
 */
#include "lib/net/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lib/net/linkpair.h"
#include "lib/reportcases.h"
#include "lib/core/fatal.h"

namespace {

using linkpair::Bytes;
using linkpair::Pair;
using linkpair::tick;
using linkpair::ticks;

// ---- the secondary timer ----

std::atomic<int> calls[MAXWINTIMERS + 2];
std::vector<int> order;   // written on the timer thread, read after a tick returned

// Callbacks are plain function pointers without user data, so each N yields a separate function
// whose address identifies it in the timer's list.
template <int N>
void count()
{
    calls[N]++;
    order.push_back(N);
}

std::atomic<bool> idleanswers[3];

template <int N>
bool idle()
{
    return idleanswers[N].load();
}

// Uses index 9, which lies past the nine used by count<0> to count<8>. It changes the callback
// list from inside a pass, on the timer thread itself.
void removesitself()
{
    calls[9]++;
    removewintimerfunc(removesitself);
}

class SecondaryTimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        initthreads();
        // The thread is stopped before the counters and the vector are cleared, since order has no
        // lock and a running pass could still be writing to it.
        killwintimer();
        for (auto& c : calls)
            c = 0;
        order.clear();
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT leaves its callbacks registered, so every function
        // a test may have added is removed here.
        for (WinTimerFunction f : {count<0>, count<1>, count<2>, count<3>, count<4>, count<5>, count<6>, count<7>,
                                   count<8>, removesitself})
            removewintimerfunc(f);
        killwintimer();
    }
};

TEST_F(SecondaryTimer, RunsItsCallbacksOncePerTickAndStopsWithTheLast)
{
    EXPECT_FALSE(wintimerrunning());
    addwintimerfunc(count<0>);
    addwintimerfunc(count<0>);   // already there
    addwintimerfunc(count<1>);
    ASSERT_TRUE(wintimerrunning());
    ASSERT_TRUE(ticks(3));
    EXPECT_EQ(calls[0], 3);
    EXPECT_EQ(calls[1], 3);
    // Three ticks with two callbacks give six entries, in the order of adding; a second
    // registration of count<0> would have made nine.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 0, 1, 0, 1}));

    removewintimerfunc(count<0>);
    EXPECT_TRUE(wintimerrunning());
    order.clear();
    ASSERT_TRUE(tick());
    EXPECT_EQ(order, std::vector<int>{1});

    removewintimerfunc(count<1>);
    EXPECT_FALSE(wintimerrunning());
    signalwintimer();   // nothing runs, nothing breaks

    addwintimerfunc(count<2>);
    ASSERT_TRUE(wintimerrunning());
    ASSERT_TRUE(tick());
    EXPECT_EQ(calls[2], 1);
    // Still 4: three passes shared with count<0> and one alone. Neither the signal nor the new
    // thread ran it after its removal.
    EXPECT_EQ(calls[1], 4);
}

TEST_F(SecondaryTimer, ANinthCallbackIsIgnoredAndRemovalKeepsTheOrder)
{
    addwintimerfunc(count<0>);
    addwintimerfunc(count<1>);
    addwintimerfunc(count<2>);
    addwintimerfunc(count<3>);
    addwintimerfunc(count<4>);
    addwintimerfunc(count<5>);
    addwintimerfunc(count<6>);
    addwintimerfunc(count<7>);
    addwintimerfunc(count<8>);
    ASSERT_TRUE(tick());
    EXPECT_EQ(calls[8], 0);
    // The first eight callbacks filled the list and count<8> was dropped. Removing number 3 closes
    // the gap, so count<8> now fits and goes to the end, behind 7.
    removewintimerfunc(count<3>);
    addwintimerfunc(count<8>);
    order.clear();
    ASSERT_TRUE(tick());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8}));
}

TEST_F(SecondaryTimer, ACallbackRemovingTheLastEndsTheThreadAfterItsPass)
{
    addwintimerfunc(removesitself);
    ASSERT_TRUE(wintimerrunning());
    // The pass count is taken before the signal; read afterwards, it might already include the
    // pass, and the wait would never see a change.
    const uint32_t before = wintimerpasses();
    signalwintimer();
    ASSERT_TRUE(linkpair::waitfor([&] { return wintimerpasses() != before; }));
    EXPECT_FALSE(wintimerrunning());
    EXPECT_EQ(calls[9], 1);
    // A new thread starts; the old one is joined by the next stop.
    addwintimerfunc(count<0>);
    ASSERT_TRUE(ticks(2));
    EXPECT_EQ(calls[0], 2);
    EXPECT_EQ(calls[9], 1);
}

TEST_F(SecondaryTimer, ATickWakesTheThreadUnlessEveryCallbackIsIdle)
{
    addwintimerfunc(count<0>, idle<0>);
    addwintimerfunc(count<1>, idle<1>);
    // The thread may sleep only when both tests answer idle, so one busy callback is enough to
    // want a pass.
    const struct {
        bool first, second, wanted;
    } cases[] = {{true, true, false}, {true, false, true}, {false, true, true}, {false, false, true}};
    for (const auto& c : cases) {
        idleanswers[0] = c.first;
        idleanswers[1] = c.second;
        EXPECT_EQ(wintimerwanted(), c.wanted) << c.first << c.second;
    }
    // A callback without a test always wants its pass.
    idleanswers[0] = idleanswers[1] = true;
    addwintimerfunc(count<2>);
    EXPECT_TRUE(wintimerwanted());
    // The tests move with their callbacks when one before them goes.
    removewintimerfunc(count<0>);
    removewintimerfunc(count<2>);
    EXPECT_FALSE(wintimerwanted());
    // Only count<1> is left and idleanswers[0] is still true. Had the wrong test stayed in the
    // list, the answer would not change here.
    idleanswers[1] = false;
    EXPECT_TRUE(wintimerwanted());

    // A wanted tick makes a pass; an explicit signal makes one even when idle.
    const uint32_t before = wintimerpasses();
    tickwintimer();
    ASSERT_TRUE(linkpair::waitfor([&] { return wintimerpasses() != before; }));
    idleanswers[1] = true;
    EXPECT_TRUE(tick());
}

// ---- framing ----

Bytes datagram(uint8_t length, uint8_t fill = 0x41)
{
    // DATAGRAM_CLOSE is a special value in the length byte and carries no payload, so it must not
    // be used as a size.
    Bytes payload(length == DATAGRAM_CLOSE ? 0 : length, fill);
    Bytes packet(DATAGRAM_HEADERSIZE + payload.size());
    EXPECT_EQ(writedatagram(packet.data(), length, payload.data()), packet.size());
    return packet;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Follows one packet of 7 bytes, a 4-byte header and 3 of payload, from the writer through the
// header reader and the parser.
TEST(DatagramFormat, TheWriterSealsWhatTheReaderAndParserAccept)
{
    const Bytes packet = datagram(3);
    DatagramHeader header{};
    ASSERT_TRUE(readdatagramheader(packet.data(), uint32_t(packet.size()), &header));
    EXPECT_EQ(header.mark, PACKET_MARK);
    EXPECT_EQ(header.length, 3);
    EXPECT_EQ(header.crc, (packet[2] << 8) | packet[3]);   // high byte first
    // Three bytes are fewer than a header, so the reader must refuse them instead of reading past
    // the end.
    EXPECT_FALSE(readdatagramheader(packet.data(), 3, &header));
    EXPECT_EQ(datagram(DATAGRAM_CLOSE).size(), 4u);
    // A length of 251 is over the limit of 250: the writer returns 0 and no packet size.
    EXPECT_EQ(writedatagram(Bytes(300).data(), 251, Bytes(251).data()), 0u);

    // Every single changed byte is caught.
    for (size_t i = 0; i < packet.size(); i++) {
        // The change hits header and payload bytes alike. In the length byte it turns 3 into 19,
        // more than the buffer holds, so the parser must not report a packet there either.
        Bytes bad = packet;
        bad[i] ^= 0x10;
        const PacketScan scan = scanpacket(bad.data(), uint32_t(bad.size()), datagramformat, 250, true);
        EXPECT_FALSE(scan.valid) << "byte " << i;
    }
}

struct ScanCase {
    const char* name;
    Bytes bytes;
    bool stream;
    uint32_t largest;
    // Bytes the reader may discard after this scan. Zero means the start of a packet may be
    // present, or nothing at all, and the reader has to wait for more.
    uint32_t consumed;
    bool valid;
    uint32_t length;
    bool close;
};

// On a stream, junk is skipped up to the next mark: 2 bytes of junk and a 7-byte packet consume 9.
// A damaged or oversized packet gives up only its mark and length, 2 bytes, so that a real packet
// starting inside it can still be found. On a datagram link a bad datagram is consumed whole,
// because the next one starts afresh.
TEST(DatagramFormat, ParsesJunkSplitOversizedAndDamagedPackets)
{
    const Bytes good = datagram(3);
    Bytes badcrc = good;
    // Byte 5 lies in the payload, behind the 4-byte header, so mark and length stay plausible and
    // only the CRC can tell.
    badcrc[5] ^= 1;
    Bytes longer = datagram(200);
    const ScanCase cases[] = {
        {"junk before a packet", join({{'x', 'x'}, good}), true, 250, 9, true, 3, false},
        {"junk on a datagram link", join({{'x', 'x'}, good}), false, 250, 9, false, 0, false},
        {"no mark at all", {'a', 'b', 'c'}, true, 250, 3, false, 0, false},
        {"nothing", {}, true, 250, 0, false, 0, false},
        {"half a header", {0xFE, 3, 0}, true, 250, 0, false, 0, false},
        {"half a packet after junk", join({{'x'}, Bytes(good.begin(), good.begin() + 5)}), true, 250, 1, false, 0,
         false},
        {"length 0xFE is kept as a mark", join({{0xFE}, good}), true, 250, 1, false, 0, false},
        {"length over the largest", longer, true, 100, 2, false, 0, false},
        {"bad CRC", badcrc, true, 250, 2, false, 0, false},
        {"close message", datagram(DATAGRAM_CLOSE), true, 250, 4, true, 0, true},
        {"keep-alive", datagram(0), false, 250, 4, true, 0, false},
        {"two packets: the first", join({good, datagram(1)}), true, 250, 7, true, 3, false},
    };
    for (const ScanCase& k : cases) {
        SCOPED_TRACE(k.name);
        const PacketScan scan =
            scanpacket(k.bytes.data(), uint32_t(k.bytes.size()), datagramformat, k.largest, k.stream);
        EXPECT_EQ(scan.consumed, k.consumed);
        EXPECT_EQ(scan.valid, k.valid);
        // Length and close mean something only for a valid packet. A keep-alive and a close
        // message both have length 0, so the close flag is what tells them apart.
        if (k.valid) {
            EXPECT_EQ(scan.length, k.length);
            EXPECT_EQ(scan.close, k.close);
        }
    }
}

// ---- the datagram layer over the loopback link ----

class DatagramLayer : public ::testing::TestWithParam<bool> {
protected:
    // The modules come up before a test builds its Pair, and the Pair, a local of the test body,
    // is gone before TearDown runs.
    void SetUp() override { linkpair::setupmodules(); }
    void TearDown() override { linkpair::teardownmodules(); }
};

// Each index starts at another value, for example 62, 63, 64 for index 2 and length 3, so a lost,
// repeated or swapped packet shows up in a comparison.
Bytes payload(int i, int length)
{
    Bytes p(static_cast<size_t>(length), 0);
    for (int k = 0; k < length; k++)
        p[size_t(k)] = uint8_t(i * 31 + k);
    return p;
}

TEST_P(DatagramLayer, OpensExchangesPayloadsAndStaysAlive)
{
    Pair pair(GetParam());
    ASSERT_TRUE(pair.open(&unrelylayer, 32, -1));
    // The countdown sits near its full value after the open; the margin of 5 allows for ticks that
    // have already run.
    EXPECT_GT(pair.a.countdown.load(), PACKETLAYER_TIMEOUT - 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(writeconnection(&pair.a, payload(i, 1 + i * 7).data(), 1 + i * 7), 1);
        EXPECT_EQ(writeconnection(&pair.b, payload(100 + i, 32).data(), 32), 1);
    }
    // Delivery takes a varying number of ticks, so the loop runs until both owners have five
    // payloads and gives up after 2000. The sizes sent by a are 1, 8, 15, 22 and 29 bytes, all
    // within the 32 asked for.
    for (int t = 0; t < 2000 && (pair.owners[0].count() < 5 || pair.owners[1].count() < 5); t++)
        ASSERT_TRUE(tick());
    const std::vector<Bytes> atb = pair.owners[1].all();
    ASSERT_EQ(atb.size(), 5u);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(atb[size_t(i)], payload(i, 1 + i * 7));
    EXPECT_EQ(pair.owners[0].count(), 5u);

    // Keep-alives carry an idle link well past the time-out.
    ASSERT_TRUE(ticks(3 * PACKETLAYER_TIMEOUT));
    EXPECT_GT(pair.a.countdown.load(), PACKETLAYER_TIMEOUT - 5);
    EXPECT_GT(pair.b.countdown.load(), PACKETLAYER_TIMEOUT - 5);
    EXPECT_EQ(pair.owners[0].closed + pair.owners[1].closed, 0);
    EXPECT_EQ(unrelygarbage(&pair.a), 0u);
}

TEST_P(DatagramLayer, DropsDamagedPacketsAndDeliversTheGoodOnes)
{
    Pair pair(GetParam());
    ASSERT_TRUE(pair.open(&unrelylayer, 16, -1));
    // With the link to b cut and flushed, the peer's keep-alives stay out and b reads just the
    // injected bytes.
    pair.link.setcut(1, true);
    pair.link.flush(1);
    Bytes badcrc = datagram(5, 0x33);
    badcrc[7] ^= 0x80;
    Bytes badlength = datagram(5, 0x34);
    badlength[1] = 200;   // over the largest payload of 16
    Bytes half = datagram(5);
    // Six of nine bytes remain. On a stream the bytes that follow fill the missing three, the CRC
    // fails, and the scan has to find its way back to the good packet at the end.
    half.resize(6);
    const Bytes fake{0xFE, 0xFE, 0xFE, 0x00};
    for (const Bytes& junk : {Bytes{'x', 'y'}, badcrc, badlength, half, fake, Bytes(40, 0xFE)})
        pair.link.inject(1, junk);
    pair.link.inject(1, datagram(5, 0x35));
    // Seven injections need at most seven ticks on a datagram link, which reads one per tick, so
    // twenty leave room.
    ASSERT_TRUE(ticks(20));
    const std::vector<Bytes> got = pair.owners[1].all();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Bytes(5, 0x35));
    EXPECT_GT(unrelygarbage(&pair.b), 0u);
}

TEST_P(DatagramLayer, ALinkSilentForTheTimeOutIsShutDownAndItsOwnerTold)
{
    for (int32_t timeout : {PACKETLAYER_TIMEOUT, PACKETLAYER_LINKTIMEOUT}) {
        SCOPED_TRACE(timeout);
        packetlayer_timeout = timeout;
        Pair pair(GetParam());
        ASSERT_TRUE(pair.open(&unrelylayer, 16, -1));
        pair.link.setcut(0, true);
        pair.link.flush(0);
        // One last keep-alive gives the countdown a known starting point, so the exact tick of the
        // shut-down can be checked: it stands at 1 after timeout ticks and reaches 0 one tick
        // later.
        pair.link.inject(0, datagram(0));
        ASSERT_TRUE(ticks(timeout));
        EXPECT_EQ(pair.owners[0].closed, 0);
        EXPECT_EQ(pair.a.countdown.load(), 1);
        ASSERT_TRUE(tick());
        EXPECT_EQ(pair.owners[0].closed, 1);
        EXPECT_EQ(pair.a.countdown.load(), 0);
        EXPECT_EQ(writeconnection(&pair.a, "x", 1), 0);
        // The shut-down has already closed the transport, once. What is left for the owner's own
        // close is to release the state.
        EXPECT_EQ(pair.link.closes(0), 1);
        // The owner still closes it; a second close finds nothing.
        EXPECT_EQ(closeconnection(&pair.a), 1);
        EXPECT_EQ(pair.a.state, nullptr);
        EXPECT_EQ(closeconnection(&pair.a), 0);
    }
}

TEST_P(DatagramLayer, TheCloseMessageShutsThePeerDown)
{
    Pair pair(GetParam());
    ASSERT_TRUE(pair.open(&unrelylayer, 16, -1));
    EXPECT_EQ(closeconnection(&pair.a), 1);
    EXPECT_EQ(pair.owners[0].closed, 0);   // a close does not call it
    // Keep-alives written before it may come first, one per tick on a datagram
    // link, and a loaded machine may have written many: the bound is generous.
    for (int t = 0; t < 2000 && !pair.owners[1].closed; t++)
        ASSERT_TRUE(tick());
    EXPECT_EQ(pair.owners[1].closed, 1);
    EXPECT_EQ(pair.b.countdown.load(), 0);
    EXPECT_EQ(closeconnection(&pair.b), 1);
    EXPECT_FALSE(wintimerrunning());   // no connection left to poll
}

// The owner is told on the next tick, without waiting for the time-out. The other side's link
// still works, so b stays open.
TEST_P(DatagramLayer, ATransportReportingTheLinkDownShutsTheConnectionDown)
{
    Pair pair(GetParam());
    ASSERT_TRUE(pair.open(&unrelylayer, 16, -1));
    pair.link.setlinkdown(0, true);
    ASSERT_TRUE(tick());
    EXPECT_EQ(pair.owners[0].closed, 1);
    EXPECT_EQ(pair.owners[1].closed, 0);
}

TEST_P(DatagramLayer, StreamReadsSplitPacketsAndJunkBetweenThem)
{
    Pair pair(GetParam());
    ASSERT_TRUE(pair.open(&unrelylayer, 40, -1));
    // At five bytes a read, every packet arrives in pieces. The six packets with their headers and
    // junk come to 183 bytes, or 37 reads, so 60 ticks suffice even at one read per tick.
    pair.link.setreadlimit(5);
    pair.link.setcut(1, true);
    pair.link.flush(1);
    for (int i = 0; i < 6; i++) {
        const Bytes p = payload(i, 10 + i * 5);
        Bytes packet(DATAGRAM_HEADERSIZE + p.size());
        writedatagram(packet.data(), uint8_t(p.size()), p.data());
        pair.link.inject(1, join({{'j', 'u', 'n', 'k'}, packet}));
    }
    ASSERT_TRUE(ticks(60));
    const std::vector<Bytes> got = pair.owners[1].all();
    if (GetParam()) {
        EXPECT_TRUE(got.empty());   // a datagram with junk in front is not a packet
        return;
    }
    ASSERT_EQ(got.size(), 6u);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(got[size_t(i)], payload(i, 10 + i * 5));
}

TEST_P(DatagramLayer, StateSizeAndPayloadBounds)
{
    loopback::Link stream(false), whole(true), wide(GetParam(), 0, 176);
    // Without a connection, openconnection opens nothing and returns the size of the state it
    // would need. For the same 32-byte payload a stream link needs 254 bytes more than a datagram
    // link.
    const int s = openconnection(nullptr, &unrelylayer, stream.transport(), 32, -1);
    const int d = openconnection(nullptr, &unrelylayer, whole.transport(), 32, -1);
    EXPECT_EQ(s - d, 254);

    Pair pair(GetParam(), 0, 176);
    // The open asks for just 3 bytes, yet a payload of 176 passes, because the link was made with
    // that size; the requested size is not always the limit.
    ASSERT_TRUE(pair.open(&unrelylayer, 3, -1));
    const Bytes big = payload(1, 176);
    EXPECT_EQ(sendunrelypacket(&pair.a, big.data(), 176), 1);
    // Keep-alives written before it come first, one per tick on a datagram link.
    for (int t = 0; t < 2000 && pair.owners[1].count() == 0; t++)
        ASSERT_TRUE(tick());
    ASSERT_EQ(pair.owners[1].count(), 1u);
    EXPECT_EQ(pair.owners[1].all()[0], big);
}

// A failed open must leave the connection as it was: closed callback in place, no state, no
// countdown. Otherwise a retry would succeed but its owner would never hear of a later shut-down,
// which the last step checks.
TEST_P(DatagramLayer, AFailedOpenKeepsTheClosedCallbackForARetry)
{
    Pair pair(GetParam());
    pair.link.setrefuseopen(0, true);
    EXPECT_FALSE(pair.open(&unrelylayer, 16, -1));
    EXPECT_EQ(pair.a.closed.load(), &Pair::closed);
    EXPECT_EQ(pair.a.state, nullptr);
    EXPECT_EQ(pair.a.countdown.load(), 0);

    // Aborted while waiting for the peer: the transport is closed again.
    pair.link.setrefuseopen(0, false);
    // A nonzero answer ends the wait for the peer, so this open fails after the transport was
    // opened, not before as in the refused case.
    pair.a.abortcheck = [](NetConnection*) { return 1; };
    EXPECT_EQ(openconnection(&pair.a, &unrelylayer, pair.link.transport(), 16, -1), 0);
    EXPECT_EQ(pair.link.closes(0), 1);
    EXPECT_EQ(pair.a.closed.load(), &Pair::closed);
    EXPECT_FALSE(wintimerrunning());

    pair.opened[1] = 0;
    ASSERT_TRUE(pair.open(&unrelylayer, 16, -1));
    pair.link.setlinkdown(0, true);
    ASSERT_TRUE(tick());
    EXPECT_EQ(pair.owners[0].closed, 1);
}

TEST_P(DatagramLayer, RestoreClosesEveryConnection)
{
    Pair pair(GetParam());
    ASSERT_TRUE(pair.open(&unrelylayer, 16, -1));
    pair.link.setlinkdown(1, true);
    ASSERT_TRUE(tick());   // b shut down, a still open
    ASSERT_EQ(pair.owners[1].closed, 1);
    // Has to release both kinds of connection: a is still active, while b was shut down but not
    // yet closed by its owner.
    restorepacketlayer();
    EXPECT_EQ(pair.a.state, nullptr);
    EXPECT_EQ(pair.b.state, nullptr);
    EXPECT_EQ(pair.a.countdown.load(), 0);
    EXPECT_FALSE(wintimerrunning());
}

TEST_P(DatagramLayer, ACallerSuppliedStateIsUsedAndKept)
{
    std::vector<uint64_t> a(1024), b(1024);   // outlive the pair
    Pair pair(GetParam());
    // The size is asked for first, because the layer takes the caller's memory as it is. The
    // buffers hold 8192 bytes each, and their uint64_t elements keep them aligned.
    const int size = openconnection(nullptr, &unrelylayer, pair.link.transport(), 16, -1);
    ASSERT_LE(size_t(size), a.size() * 8);
    pair.a.state = a.data();
    pair.b.state = b.data();
    ASSERT_TRUE(pair.open(&unrelylayer, 16, -1));
    EXPECT_EQ(pair.a.state, a.data());
    EXPECT_EQ(closeconnection(&pair.a), 1);
    EXPECT_EQ(pair.a.state, a.data());
    // The state pointer is still set here, so a non-null pointer does not mean that the connection
    // is open.
    EXPECT_EQ(closeconnection(&pair.a), 0);
}

// The parameter picks the link: false for a byte stream, true for whole datagrams.
INSTANTIATE_TEST_SUITE_P(Links, DatagramLayer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Datagram" : "Stream"; });

TEST(DatagramLayerCapture, RaisedLevelsRecordTheOpenAndTheShutDown)
{
    linkpair::setupmodules();
    packetcapturelevel = 2;
    {
        Pair pair(false);
        ASSERT_TRUE(pair.open(&unrelylayer, 16, -1));
        pair.link.setlinkdown(0, true);
        ASSERT_TRUE(tick());
        std::vector<std::string> tags;
        CaptureEvent e;
        // Index 0 is the newest event, so inserting at the front turns the walk backwards into
        // time order. The filter leaves out events of b, which share the same record.
        for (uint32_t n = 0; readcapture(n, &e) && tags.size() < 4; n++)
            if (e.connection == &pair.a)
                tags.insert(tags.begin(), e.tag);
        EXPECT_EQ(tags, (std::vector<std::string>{"failedconn", "shutdownconn", "disconnect", "connclosed"}));
    }
    // The level is global, so it goes back to 0 before other tests run.
    packetcapturelevel = 0;
    linkpair::teardownmodules();
}

// ---- misuse reports ----

void openpair(int size, uint16_t largestpacket, int32_t timeout)
{
    linkpair::setupmodules();
    packetlayer_timeout = timeout;
    // Created once per process with the first call's largestpacket, and never deleted, so it
    // outlives this function for cases that go on to send through linkpair::current.
    static Pair* pair = new Pair(false, largestpacket);
    pair->open(&unrelylayer, size, -1);
}

// Puts the connection on the active list with a running countdown, as a real open would. Since
// fakeclose does not take it off again, restorepacketlayer finds it still listed and reports it.
int fakeopen(NetConnection* c, const ConnectionTransport*, int, int)
{
    static uint64_t state;
    c->state = &state;
    c->countdown = 5;
    pushactiveconnection(c);
    return 1;
}
int fakeclose(NetConnection*)
{
    return 0;
}
const ConnectionLayer stubbornlayer = {9, fakeopen, nullptr, nullptr, fakeclose};

TEST(DatagramLayerReports, MisuseIsFatalWithItsOwnText)
{
    // The texts are patterns, so dots are escaped and the address is matched as eight hex digits.
    // In the second case 97 bytes alone would fit the transport's 100, but the 4-byte header
    // brings the packet to 101.
    static const ReportCase cases[] = {
        {[] { openpair(251, 0, 400); }, "openpacketconnaction - MAXIMUM SUPPORTED PACKET SIZE IS 250\\."},
        {[] { openpair(97, 100, 400); }, "openpacketconnection - PACKETSIZE IS GREATER THAN TRANSPORT LAYER`S MAXIMUM"},
        {[] { openpair(16, 0, 0); }, "packetlayer_timeout - MUST BE NONZERO"},
        {[] {
             linkpair::setupmodules();
             static NetConnection c{};
             // A countdown other than zero is enough to mark the connection as active, although it
             // was never opened.
             c.countdown = 7;
             loopback::Link link(false);
             openconnection(&c, &unrelylayer, link.transport(), 16, -1);
         },
         "openpacketconnection - CALLED WITH AN ACTIVE PKTCONN\\."},
        {[] {
             linkpair::setupmodules();
             std::thread([] {
                 static NetConnection c{};
                 loopback::Link link(false);
                 openconnection(&c, &unrelylayer, link.transport(), 16, -1);
             }).join();
         },
         "openpacketconnection - MAY ONLY BE CALLED FROM MAIN THREAD\\."},
        {[] {
             openpair(16, 0, 400);
             // One byte over the 16 asked for at the open; this link was not made with a larger
             // size that would raise the limit.
             sendunrelypacket(&linkpair::current->a, Bytes(17).data(), 17);
         },
         "sendpacket - TOO MUCH DATA TO FIT INTO ONE PACKET\\."},
        {[] {
             linkpair::setupmodules();
             static NetConnection c{};
             openconnection(&c, &stubbornlayer, nullptr, 0, 0);
             restorepacketlayer();
         },
         "restorepacketlayer -- CONNECTION [0-9a-f]{8} NOT REMOVED FROM LIST BY CLOSE\\."},
    };
    expectreports(cases);
}

}
