/*
 * Tests the reliable packet layer, from the bytes of one packet up to two connections exchanging
 * thousands of payloads over a loopback link. Small helpers build sealed packets, number their
 * payloads and pick control packets out of what a side wrote. The format tests call the reader and
 * parser directly. The layer tests open a Pair, often cut the direction towards one side so that
 * injected packets are what it hears, and move time by hand with tick(). The stress test runs the
 * pair's ticker instead and waits for results. Modules must be set up before a Pair opens and
 * outlive it, which the fixtures see to.
 */
#include "lib/net/reliable.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/net/linkpair.h"
#include "lib/reportcases.h"

namespace {

using linkpair::Bytes;
using linkpair::Pair;
using linkpair::tick;
using linkpair::ticks;

// The payload is one repeated fill byte. The check on the writer's return value pins the size at
// header plus payload, so a length of 0 gives a bare control packet.
Bytes packet(uint8_t length, uint8_t code, uint8_t ack, uint8_t fill = 0x20)
{
    const Bytes payload(length, fill);
    Bytes p(RELIABLE_HEADERSIZE + length);
    EXPECT_EQ(writereliable(p.data(), length, code, ack, payload.data()), p.size());
    return p;
}

// A data packet whose payload says which sequence it is.
Bytes data(uint32_t sequence)
{
    // The payload carries 16 bits of the sequence, low byte first, while the header code below has
    // room for seven. Sequence 300 travels as code 44 with a payload starting 0x2C 0x01, so a test
    // can tell it from 44 and 172.
    const uint8_t body[4] = {uint8_t(sequence), uint8_t(sequence >> 8), 0x5A, 0xA5};
    Bytes p(RELIABLE_HEADERSIZE + 4);
    writereliable(p.data(), 4, uint8_t(sequence & 0x7F), 0xFF, body);
    return p;
}

uint32_t sequencein(const Bytes& payload)
{
    // A payload of another size gives a value that no expected sequence equals, so the comparison
    // fails instead of reading past the end.
    return payload.size() == 4 ? payload[0] | (payload[1] << 8) : ~0u;
}

std::string statedump(NetConnection* c)
{
    char text[512] = "";
    packetstatedump(c, text, sizeof text);
    return text;
}

// The control packets a side wrote with the given code.
int controls(loopback::Link& link, int side, uint8_t code)
{
    int n = 0;
    for (const Bytes& p : link.written(side)) {
        ReliablePacketHeader h{};
        // The length has to be checked too: a data packet with sequence 1 and a negative
        // acknowledgement of 1 have the same code and differ in having a payload.
        if (readreliableheader(p.data(), uint32_t(p.size()), &h) && h.length == 0 && h.code == code)
            n++;
    }
    return n;
}

TEST(ReliableFormat, WriterReaderAndParser)
{
    const Bytes p = packet(3, 0x05, 0x7F);
    ReliablePacketHeader h{};
    ASSERT_TRUE(readreliableheader(p.data(), uint32_t(p.size()), &h));
    EXPECT_EQ(h.mark, PACKET_MARK);
    EXPECT_EQ(h.length, 3);
    EXPECT_EQ(h.code, 5);
    EXPECT_EQ(h.ack, 0x7F);
    // The CRC is the last two bytes of the six-byte header, high byte first.
    EXPECT_EQ(h.crc, (p[4] << 8) | p[5]);
    EXPECT_FALSE(readreliableheader(p.data(), 5, &h));

    Bytes bad = p;
    // Byte 7 is the second payload byte, so the header still reads well and the CRC alone gives
    // the damage away.
    bad[7] ^= 4;
    Bytes close = packet(0, RELIABLE_CLOSE, 0);
    Bytes fflength = p;
    fflength[1] = 0xFF;
    struct {
        const char* name;
        Bytes bytes;
        uint32_t consumed;
        bool valid;
    } cases[] = {
        {"whole", p, 9, true},
        {"bad CRC gives up three bytes", bad, 3, false},
        {"length 0xFF is no close here", fflength, 2, false},
        {"close control packet", close, 6, true},
        {"five bytes", Bytes(p.begin(), p.begin() + 5), 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The consumed counts follow from the format: 6 + 3 = 9 for the whole packet, 6 for a
        // close without payload. Five bytes are less than a header, so in stream mode nothing is
        // consumed and the start is kept until more bytes arrive.
        const PacketScan scan = scanpacket(k.bytes.data(), uint32_t(k.bytes.size()), reliableformat, 250, true);
        EXPECT_EQ(scan.consumed, k.consumed);
        EXPECT_EQ(scan.valid, k.valid);
    }
}

TEST(ReliableFormat, SequencesWidenToTheFirstValueNotBelowTheReference)
{
    // The result is the smallest number that is not below the reference and has the value's low
    // seven bits. For 3 against 130 that is 128 + 3 = 131; for 1 against 131 it is 257, because
    // 129 is already behind. An equal value stays as it is.
    const struct {
        uint32_t value, reference, wide;
    } cases[] = {{5, 0, 5}, {0, 127, 128}, {127, 128, 255}, {3, 130, 131}, {1, 131, 257}, {2, 2, 2}};
    for (const auto& k : cases)
        EXPECT_EQ(widensequence(k.value, k.reference), k.wide) << k.value << " against " << k.reference;
}

class ReliableLayer : public ::testing::Test {
protected:
    // A Pair is a local of the test body, so it is gone before TearDown takes the modules away.
    void SetUp() override { linkpair::setupmodules(); }
    void TearDown() override { linkpair::teardownmodules(); }
};

TEST_F(ReliableLayer, WindowExponentsAreClampedAndLimitThePacketsInFlight)
{
    loopback::Link link(false);
    // Called without a connection, openconnection is used for its return value, which depends on
    // the window exponent. Equal results for 1 and 2, and for 9 and 7, show the clamping to the
    // range 2 to 7.
    const auto size = [&](int w) { return openconnection(nullptr, &packetlayer, link.transport(), 32, w); };
    EXPECT_EQ(size(1), size(2));
    EXPECT_EQ(size(9), size(7));
    EXPECT_LT(size(4), size(7));

    // The limit is 2^(exponent - 1) - 1 after clamping: 1 counts as 2 and gives 1, 4 gives 7, and
    // 9 counts as 7 and gives 63.
    for (auto [exponent, inflight] : {std::pair{1, 1}, std::pair{4, 7}, std::pair{9, 63}}) {
        SCOPED_TRACE(exponent);
        Pair pair(false);
        ASSERT_TRUE(pair.open(&packetlayer, 32, exponent));
        // With nothing reaching b, no acknowledgement can free a slot, so sendpacket accepts
        // packets until the window is full and then returns 0. The bound of 100 lies above the
        // largest window.
        pair.link.setcut(1, true);
        int sent = 0;
        while (sent < 100 && sendpacket(&pair.a, "abc", 3))
            sent++;
        EXPECT_EQ(sent, inflight);
        EXPECT_NE(statedump(&pair.a).find("numfree  00000000\n"), std::string::npos);
    }
}

TEST_F(ReliableLayer, TheFirstAcknowledgementChangesNothingAndIdleAcknowledgementsKeepTheirPace)
{
    Pair pair(false);
    ASSERT_TRUE(pair.open(&packetlayer, 32, 4));
    EXPECT_NE(statedump(&pair.a).find("lastack  00000000\n"), std::string::npos);
    EXPECT_NE(statedump(&pair.a).find("nextsend 00000001\n"), std::string::npos);
    // Seven receive slots stand for sequences 1 to 7, so 8 is the next one to be given a slot.
    EXPECT_NE(statedump(&pair.b).find("nextwait 00000008\n"), std::string::npos);

    pair.link.cleartap();
    std::vector<int> when;
    for (int t = 1; t <= 40; t++) {
        ASSERT_TRUE(tick());
        const std::vector<Bytes> w = pair.link.written(0);
        // The link keeps the whole list since cleartap(), so starting at when.size() takes just
        // the packets written in this tick and stamps them with it.
        for (size_t i = when.size(); i < w.size(); i++) {
            ReliablePacketHeader h{};
            ASSERT_TRUE(readreliableheader(w[i].data(), uint32_t(w[i].size()), &h));
            EXPECT_EQ(h.code, RELIABLE_ACK);
            EXPECT_EQ(h.ack, 0);   // still waiting for sequence 1
            when.push_back(t);
        }
    }
    // Ten packets within 40 ticks mean nine gaps in at most 39 ticks. As the gaps are checked to
    // be equal below, this also limits the pace to four ticks.
    ASSERT_GE(when.size(), 10u);
    for (size_t i = 1; i < when.size(); i++)
        EXPECT_EQ(when[i] - when[i - 1], pair.a.timeout1 + 1);
}

TEST_F(ReliableLayer, AGapIsHeldAndNegativelyAcknowledged)
{
    Pair pair(false);
    ASSERT_TRUE(pair.open(&packetlayer, 32, 4));
    // From here on b hears the injected packets alone; traffic of a's own would use the same
    // sequence numbers and spoil the counts.
    pair.link.setcut(1, true);
    pair.link.flush(1);
    pair.link.cleartap();
    pair.link.inject(1, data(2));
    pair.link.inject(1, data(3));
    ASSERT_TRUE(tick());
    EXPECT_EQ(pair.owners[1].count(), 0u);
    EXPECT_EQ(controls(pair.link, 1, 1), 1);   // a negative acknowledgement of 1
    char list[128] = "";
    // The two early packets sit in their slots, listed by sequence, until 1 fills the gap. Then
    // all three are delivered in a single tick.
    packetlistdump(&pair.b, PACKETLIST_OKAY, list, sizeof list);
    EXPECT_STREQ(list, "00000002\n00000003\n");

    pair.link.inject(1, data(1));
    ASSERT_TRUE(tick());
    const std::vector<Bytes> got = pair.owners[1].all();
    ASSERT_EQ(got.size(), 3u);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(sequencein(got[i]), i + 1);
}

TEST_F(ReliableLayer, DuplicatesAndPacketsBeyondTheWindowAreDropped)
{
    Pair pair(false);
    ASSERT_TRUE(pair.open(&packetlayer, 32, 4));   // seven receive slots
    pair.link.setcut(1, true);
    pair.link.flush(1);
    // The window covers 1 to 7, so 9 is dropped although its CRC is right. It is not remembered
    // either: the count stays at eight below until 9 is injected again.
    pair.link.inject(1, data(9));
    pair.link.inject(1, data(1));
    pair.link.inject(1, data(1));
    ASSERT_TRUE(tick());
    // Sequence 2 is now the next expected, and code 1 widened against 2 gives 129, far past the
    // window's end. The packets 2 to 8 that follow fill the moved window exactly.
    pair.link.inject(1, data(1));   // now behind the window: would be 129
    for (uint32_t s = 2; s <= 8; s++)
        pair.link.inject(1, data(s));
    ASSERT_TRUE(ticks(3));
    const std::vector<Bytes> got = pair.owners[1].all();
    ASSERT_EQ(got.size(), 8u);
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(sequencein(got[i]), i + 1);
    // With 1 to 8 delivered the window has moved on, and the same packet that was refused before
    // is now the next in order.
    pair.link.inject(1, data(9));
    ASSERT_TRUE(tick());
    EXPECT_EQ(pair.owners[1].count(), 9u);
}

TEST_F(ReliableLayer, SequencesWrapFrom127To0InOrder)
{
    Pair pair(false);
    ASSERT_TRUE(pair.open(&packetlayer, 32, 4));
    pair.link.setcut(1, true);
    pair.link.flush(1);
    // One packet per tick keeps the sequence inside the window. The code passes from 127 to 0 at
    // 128 and again at 256, while the payload goes on counting to 300.
    for (uint32_t s = 1; s <= 300; s++) {
        pair.link.inject(1, data(s));
        ASSERT_TRUE(tick());
    }
    const std::vector<Bytes> got = pair.owners[1].all();
    ASSERT_EQ(got.size(), 300u);
    for (uint32_t i = 0; i < 300; i++)
        ASSERT_EQ(sequencein(got[i]), i + 1);
    // The acknowledgements wrapped with them.
    ASSERT_TRUE(ticks(pair.b.timeout1 + 1));
    const std::vector<Bytes> acks = pair.link.written(1);
    ReliablePacketHeader last{};
    ASSERT_TRUE(readreliableheader(acks.back().data(), uint32_t(acks.back().size()), &last));
    // An acknowledgement names the last sequence received in order, cut to seven bits: 300 becomes
    // 44.
    EXPECT_EQ(last.ack, 300 & 0x7F);
}

TEST_F(ReliableLayer, ARefusingReceiverHoldsTheSenderBack)
{
    Pair pair(false);
    ASSERT_TRUE(pair.open(&packetlayer, 32, 4));
    pair.owners[1].refuse = 1;
    uint32_t sent = 0;
    const auto sendmore = [&] {
        while (sent < 40) {
            // The number grows only when sendpacket takes the packet, so a refused one is offered
            // again with the same number and the received payloads must run from 1 without a gap.
            // The body has the layout that sequencein() reads.
            const uint32_t n = sent + 1;
            const uint8_t body[4] = {uint8_t(n), uint8_t(n >> 8), 0x5A, 0xA5};
            if (!sendpacket(&pair.a, body, 4))
                break;
            sent++;
        }
    };
    for (int t = 0; t < 60; t++) {
        sendmore();
        ASSERT_TRUE(tick());
    }
    // Seven in the receiver's slots, acknowledged, and seven more in flight.
    EXPECT_EQ(sent, 14u);
    EXPECT_EQ(pair.owners[1].count(), 0u);
    pair.owners[1].refuse = 0;
    // The tick limit turns a connection that never recovers into a failed count instead of an
    // endless loop.
    for (int t = 0; t < 4000 && pair.owners[1].count() < 40; t++) {
        sendmore();
        ASSERT_TRUE(tick());
    }
    const std::vector<Bytes> got = pair.owners[1].all();
    ASSERT_EQ(got.size(), 40u);
    for (uint32_t i = 0; i < 40; i++)
        EXPECT_EQ(sequencein(got[i]), i + 1);
}

TEST_F(ReliableLayer, TheCloseMessageShutsThePeerDown)
{
    Pair pair(true);
    ASSERT_TRUE(pair.open(&packetlayer, 32, 4));
    EXPECT_EQ(closeconnection(&pair.a), 1);
    EXPECT_EQ(controls(pair.link, 0, RELIABLE_CLOSE), 1);
    // Acknowledgements written before it come first, one per tick on a datagram link.
    for (int t = 0; t < 2000 && !pair.owners[1].closed; t++)
        ASSERT_TRUE(tick());
    EXPECT_EQ(pair.owners[1].closed, 1);
    // The closed callback is for the side that was shut down, not for the one that called
    // closeconnection.
    EXPECT_EQ(pair.owners[0].closed, 0);
    EXPECT_EQ(sendpacket(&pair.b, "x", 1), 0);
    // A shut-down by the peer leaves b for its owner to close: sending is refused, yet
    // closeconnection still succeeds and clears the state.
    EXPECT_EQ(closeconnection(&pair.b), 1);
    EXPECT_EQ(pair.b.state, nullptr);
}

TEST_F(ReliableLayer, ALinkSilentForTheTimeOutIsShutDown)
{
    for (int32_t timeout : {PACKETLAYER_TIMEOUT, PACKETLAYER_LINKTIMEOUT}) {
        SCOPED_TRACE(timeout);
        packetlayer_timeout = timeout;
        Pair pair(false);
        ASSERT_TRUE(pair.open(&packetlayer, 32, 4));
        pair.link.setcut(0, true);
        pair.link.flush(0);
        // This is the last packet a hears and gives the countdown a known start. The first tick
        // takes it in, so the connection is still open after timeout ticks and closes on the next
        // one.
        pair.link.inject(0, packet(0, RELIABLE_ACK, 0xFF));
        ASSERT_TRUE(ticks(timeout));
        EXPECT_EQ(pair.owners[0].closed, 0);
        ASSERT_TRUE(tick());
        EXPECT_EQ(pair.owners[0].closed, 1);
        EXPECT_EQ(pair.a.countdown.load(), 0);
    }
}

TEST_F(ReliableLayer, DamagedPacketsAreDroppedCountedAndAnsweredWithANegativeAcknowledgement)
{
    Pair pair(false);
    ASSERT_TRUE(pair.open(&packetlayer, 32, 4));
    pair.link.setcut(1, true);
    pair.link.flush(1);
    pair.link.cleartap();
    Bytes badcrc = data(1);
    badcrc[8] ^= 0x40;
    Bytes oversize = data(1);
    // The length byte claims 200 bytes where the connection allows 32, so the parser must not wait
    // for the rest to arrive.
    oversize[1] = 200;
    Bytes shortened = data(1);
    // Seven bytes are the header and one payload byte of the four announced. On a stream the 0xFE
    // bytes injected next land where the other three belong.
    shortened.resize(7);
    for (const Bytes& junk : {Bytes{1, 2, 3}, badcrc, oversize, shortened, Bytes(30, 0xFE)})
        pair.link.inject(1, junk);
    ASSERT_TRUE(tick());
    EXPECT_GT(packetgarbage(&pair.b), 0u);
    EXPECT_EQ(pair.owners[1].count(), 0u);
    // Five pieces of junk in one tick lead to a single negative acknowledgement, still asking for
    // sequence 1.
    EXPECT_EQ(controls(pair.link, 1, 1), 1);
    pair.link.inject(1, data(1));
    ASSERT_TRUE(ticks(2));
    ASSERT_EQ(pair.owners[1].count(), 1u);
    EXPECT_EQ(sequencein(pair.owners[1].all()[0]), 1u);
}

TEST_F(ReliableLayer, AFailedOpenKeepsTheClosedCallbackForARetry)
{
    Pair pair(false);
    pair.link.setrefuseopen(1, true);   // the peer never comes up
    EXPECT_FALSE(pair.open(&packetlayer, 32, 4));
    EXPECT_EQ(pair.a.closed.load(), &Pair::closed);
    EXPECT_EQ(pair.a.state, nullptr);
    EXPECT_EQ(pair.owners[0].closed, 0);
    pair.link.setrefuseopen(1, false);
    pair.opened[1] = 0;
    ASSERT_TRUE(pair.open(&packetlayer, 32, 4));
    // Taking the link down after the retry shows that the callback is not merely stored but called
    // again.
    pair.link.setlinkdown(0, true);
    ASSERT_TRUE(tick());
    EXPECT_EQ(pair.owners[0].closed, 1);
}

// Whether the thread is asleep, waiting on a lock or an event.
bool asleep(pid_t thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The name in this line stands in parentheses and may hold spaces and parentheses itself, so
    // the search runs from the end. In "7 (a) b) S 1" the last one is followed by a space and the
    // state letter. An unreadable file gives an empty string and false.
    const size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'S';
}

// The abortcheck lambda captures nothing, so what the opening thread and the poll pass tell each
// other has to live outside the test, and be atomic.
std::atomic<bool> abortarmed;
std::atomic<bool> pollheld;

// An open given up while a poll pass is inside the transport's service: the
// pass then finds the link closed under it and shuts the connection down.
// That shut-down is the failed open's, and its owner must not hear of it. The
// pass is held in the service until the opening thread has either given the
// owner's callback back or gone to sleep waiting for the pass to end.
TEST_F(ReliableLayer, AnOpenGivenUpUnderAPollPassTellsTheOwnerNothing)
{
    for (const ConnectionLayer* layer : {&packetlayer, &unrelylayer}) {
        SCOPED_TRACE(layer == &packetlayer ? "reliable" : "datagram");
        Pair pair(false);
        // Taken here because the hook runs in the poll pass, where gettid() would name the wrong
        // thread.
        const pid_t opener = gettid();
        abortarmed = false;
        pollheld = false;
        pair.link.setservicehook(0, [&pair, opener] {
            // The order matters: pollheld is set only once the abort is armed, so an earlier pass
            // cannot use it up. The first pass after that is held, and later ones find the flag
            // set and return.
            if (!abortarmed.load() || pollheld.exchange(true))
                return;
            EXPECT_TRUE(linkpair::waitfor([&pair] { return pair.link.closes(0) > 0; }));
            // Either condition must do. If the opener waits for this pass to end before it gives
            // the callback back, waiting for the callback alone would leave both threads stuck
            // until the time limit.
            EXPECT_TRUE(linkpair::waitfor([&pair, opener] {
                return pair.a.closed.load() == &Pair::closed || asleep(opener);
            }));
        });
        pair.a.abortcheck = [](NetConnection*) {
            abortarmed = true;
            // The pair's ticker is not started in this test, so the pass has to be prompted.
            // Returning before it is inside the service would let the open end without the overlap
            // under test.
            signalwintimer();
            EXPECT_TRUE(linkpair::waitfor([] { return pollheld.load(); }));
            return 1;
        };
        EXPECT_EQ(openconnection(&pair.a, layer, pair.link.transport(), 32, 4), 0);
        EXPECT_TRUE(pollheld.load());
        EXPECT_EQ(pair.owners[0].closed, 0);
        EXPECT_EQ(pair.a.closed.load(), &Pair::closed);
        EXPECT_EQ(pair.a.countdown.load(), 0);
    }
}

// 10,000 payloads one way and 2,000 the other over a link that loses,
// duplicates, reorders and damages a tenth of the packets each.
struct StressCase {
    int exponent;
    bool datagram;
    uint32_t seed;
};

class ReliableStress : public ::testing::TestWithParam<StressCase> {
protected:
    void SetUp() override { linkpair::setupmodules(); }
    void TearDown() override { linkpair::teardownmodules(); }
};

// Payloads without the mark byte: every 0xFE in a stream is a place where a
// parser that lost its step tries a packet, and a 16-bit CRC lets one such
// try in 65,536 through. Marks only where packets start keep that out of a
// repeatable test; the wire format cannot rule it out.
Bytes stresspayload(uint32_t i, int largest)
{
    // Lengths run from 1 to largest, which must not be 0. With 48, payload 10 has 1 + 70 % 48 = 23
    // bytes, and since 7 and 48 share no factor, 48 payloads in a row cover all the lengths.
    Bytes p(1 + (i * 7) % uint32_t(largest));
    for (size_t k = 0; k < p.size(); k++) {
        p[k] = uint8_t(i >> (8 * (k % 4)));
        // Payloads 126 and 254 now both start with 0x7E, but their lengths of 19 and 3 bytes still
        // tell them apart.
        if (p[k] == PACKET_MARK)
            p[k] = 0x7E;
    }
    return p;
}

TEST_P(ReliableStress, EveryPayloadArrivesOnceAndInOrder)
{
    const StressCase k = GetParam();
    constexpr int LARGEST = 48;
    constexpr uint32_t AB = 10000, BA = 2000;
    Pair pair(k.datagram);
    ASSERT_TRUE(pair.open(&packetlayer, LARGEST, k.exponent));
    // A full packet is 48 + 6 = 54 bytes, so on a stream the larger packets are spread over
    // several reads and must be put together again.
    pair.link.setreadlimit(37);
    // The two directions get different seeds, so their faults do not fall in step.
    pair.link.setfaults(1, {k.seed, 10, 10, 10, 10});
    pair.link.setfaults(0, {k.seed + 1, 10, 10, 10, 10});
    pair.ticker.start();
    uint32_t ab = 0, ba = 0;
    const bool sent = linkpair::waitfor([&] {
        if (ab < AB) {
            const Bytes p = stresspayload(ab, LARGEST);
            ab += uint32_t(sendpacket(&pair.a, p.data(), int(p.size())));
        }
        if (ba < BA) {
            // The offset of 77 gives the two directions different payloads at the same index, so
            // one that came back to its own sender would not pass for the peer's.
            const Bytes p = stresspayload(ba + 77, LARGEST);
            ba += uint32_t(sendpacket(&pair.b, p.data(), int(p.size())));
        }
        return ab == AB && ba == BA;
    }, 300);
    ASSERT_TRUE(sent) << ab << " and " << ba << " sent";
    ASSERT_TRUE(linkpair::waitfor([&] { return pair.owners[1].count() >= AB && pair.owners[0].count() >= BA; }, 300));
    pair.ticker.stop();
    const std::vector<Bytes> atb = pair.owners[1].all();
    const std::vector<Bytes> ata = pair.owners[0].all();
    // The wait above is content with too many payloads; the exact counts catch a duplicate that
    // was delivered.
    ASSERT_EQ(atb.size(), AB);
    ASSERT_EQ(ata.size(), BA);
    for (uint32_t i = 0; i < AB; i++)
        ASSERT_EQ(atb[i], stresspayload(i, LARGEST)) << "payload " << i;
    for (uint32_t i = 0; i < BA; i++)
        ASSERT_EQ(ata[i], stresspayload(i + 77, LARGEST)) << "payload " << i;
    // Without any garbage the link would have damaged nothing and the run would prove little.
    EXPECT_GT(packetgarbage(&pair.a) + packetgarbage(&pair.b), 0u);
    EXPECT_EQ(pair.owners[0].closed + pair.owners[1].closed, 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, ReliableStress,
                         ::testing::Values(StressCase{1, false, 11}, StressCase{4, false, 12},
                                           StressCase{9, false, 13}, StressCase{1, true, 21},
                                           StressCase{4, true, 22}, StressCase{9, true, 23}),
                         [](const auto& info) {
                             // The names may hold only letters, digits and underscores and must
                             // differ within the suite, as in StreamExponent4.
                             return std::string(info.param.datagram ? "Datagram" : "Stream") + "Exponent" +
                                    std::to_string(info.param.exponent);
                         });

void openreliable(int size, uint16_t largestpacket)
{
    linkpair::setupmodules();
    // A static is built once per process, so a second call there would keep the first
    // largestpacket. The pair is never deleted and outlives the call, which lets the last case
    // reach it through linkpair::current.
    static Pair* pair = new Pair(true, largestpacket);
    pair->open(&packetlayer, size, 4);
}

TEST(ReliableLayerReports, MisuseIsFatalWithItsOwnText)
{
    // The sizes just pass their limits: 300 is over 250, 95 + 6 = 101 is over the transport's 100,
    // and 33 bytes do not fit a packet size of 32. The texts are patterns matched against the
    // report as it is spelled, hence the escaped full stops.
    static const ReportCase cases[] = {
        {[] { openreliable(300, 0); }, "openpacketconnaction - MAXIMUM SUPPORTED PACKET SIZE IS 250\\."},
        {[] { openreliable(95, 100); }, "openpacketconnection - PACKETSIZE IS GREATER THAN TRANSPORT LAYER`S MAXIMUM"},
        {[] {
             openreliable(32, 0);
             sendpacket(&linkpair::current->a, Bytes(33).data(), 33);
         },
         "sendpacket - TOO MUCH DATA TO FIT INTO ONE PACKET\\."},
    };
    expectreports(cases);
}

}
