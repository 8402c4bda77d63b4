// IPX datagrams over loopback UDP.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "os/net.h"
#include "waitfor.h"
#include "portslot.h"

namespace {

// Runs IPX sockets over UDP on the loopback address and checks what opening, sending, waiting and
// receiving return. The tests read the last two node bytes as the UDP port in network order, which
// lets a plain UDP socket aim at an IPX one. A wait gives 1 when a datagram is queued, 0 when time
// runs out and -1 after a close; the receive that follows takes the datagram off and decides
// whether it is valid. The port base and the relay port are set without naming a socket, so they
// act on all of them.
class Net : public ::testing::Test {
protected:
    void SetUp() override { os::setipxportbase(testportbase()); }
};

TEST_F(Net, InstancesShareASocketNumberAndBroadcastsReachTheOthers)
{
    os::IpxAddress a, b, c;
    const int sa = os::ipxopen(0x452, &a);
    const int sb = os::ipxopen(0x452, &b);
    const int sc = os::ipxopen(0, &c);
    ASSERT_GE(sa, 0);
    ASSERT_GE(sb, 0);
    ASSERT_GE(sc, 0);
    EXPECT_NE(std::memcmp(a.node, b.node, 6), 0);
    EXPECT_EQ(os::ipxsocketnumber(a), 0x452);
    EXPECT_EQ(os::ipxsend(sc, os::ipxbroadcast(0x452), "hi", 2), -1);   // no permission
    ASSERT_EQ(os::ipxsetbroadcast(sc, true), 0);
    ASSERT_EQ(os::ipxsend(sc, os::ipxbroadcast(0x452), "hi", 2), 2);
    for (int s : {sa, sb}) {
        ASSERT_EQ(os::ipxwait(s, 5000), 1);
        // Zero-filled, so the two bytes received are already terminated for the string comparison.
        char got[8] = {};
        os::IpxAddress from;
        EXPECT_EQ(os::ipxreceive(s, got, sizeof got, &from), 2);
        EXPECT_STREQ(got, "hi");
        EXPECT_EQ(std::memcmp(&from, &c, sizeof c), 0);
    }
    // A timeout of 0 only polls; both other sockets have their copy by now.
    EXPECT_EQ(os::ipxwait(sc, 0), 0);   // not to itself
    // Unicast back, cut to the buffer; nothing off the loopback network.
    ASSERT_EQ(os::ipxsend(sa, c, "reply", 5), 5);
    ASSERT_EQ(os::ipxwait(sc, 5000), 1);
    // Five bytes were sent but only two fit, and the result is the count stored, not the count
    // sent.
    char two[2];
    EXPECT_EQ(os::ipxreceive(sc, two, sizeof two, nullptr), 2);
    os::IpxAddress far = c;
    far.node[0] = 10;
    EXPECT_EQ(os::ipxsend(sa, far, "x", 1), -1);
    // One byte over the limit, with real storage behind it, so the size alone is what gets
    // refused.
    std::vector<uint8_t> big(os::IPXLARGESTDATAGRAM + 1);
    EXPECT_EQ(os::ipxsend(sa, c, big.data(), big.size()), -1);
    for (int s : {sa, sb, sc})
        os::ipxclose(s);
    EXPECT_EQ(os::ipxsend(sa, c, "x", 1), -1);
}

TEST_F(Net, StrayDatagramsAreDroppedAndCloseWakesAWait)
{
    os::IpxAddress a;
    const int s = os::ipxopen(0, &a);
    ASSERT_GE(s, 0);
    const int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Copied without htons because the node already holds the port in network order.
    std::memcpy(&to.sin_port, a.node + 4, 2);
    for (const char* stray : {"", "I", "IXZ", "no header here"})
        ::sendto(raw, stray, std::strlen(stray), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(raw);
    int strays = 0;
    char buffer[64];
    // Even the empty datagram wakes the wait, so each of the four strays costs one wait and one
    // failed receive; 200 without an arrival ends the loop.
    while (os::ipxwait(s, 200) == 1) {
        EXPECT_EQ(os::ipxreceive(s, buffer, sizeof buffer, nullptr), -1);
        strays++;
    }
    EXPECT_EQ(strays, 4);

    // Starts at 2, which no wait here is expected to return, so a result that was never stored
    // would show.
    std::atomic<int> result{2};
    std::thread waiter([&] { result = os::ipxwait(s, os::IPXLARGESTDATAGRAM * 1000); });
    os::ipxclose(s);
    waiter.join();
    EXPECT_EQ(result.load(), -1);
}

TEST_F(Net, ARelayDeliversEveryDatagramWithItsSenderKept)
{
    const uint16_t relayport = uint16_t(os::ipxportbase() + 1000);
    std::string error;
    os::IpxRelaySocket* relay = os::openipxrelaysocket(relayport, &error);
    ASSERT_NE(relay, nullptr) << error;
    os::IpxAddress a, b;
    const int sa = os::ipxopen(0x453, &a);
    const int sb = os::ipxopen(0, &b);
    ASSERT_GE(sa, 0);
    ASSERT_GE(sb, 0);

    // A forged relayed datagram is no datagram while no relay is set.
    const int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::memcpy(&to.sin_port, b.node + 4, 2);
    const uint8_t forged[] = {'I', 'R', 0, 1, 127, 0, 0, 1, 0, 9, 'x'};
    ::sendto(raw, forged, sizeof forged, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char buffer[64];
    // The wait cannot tell a forged datagram from a good one; the receive rejects it and also
    // clears it from the queue.
    ASSERT_EQ(os::ipxwait(sb, 5000), 1);
    EXPECT_EQ(os::ipxreceive(sb, buffer, sizeof buffer, nullptr), -1);

    os::setipxrelay(relayport);
    EXPECT_EQ(os::ipxrelay(), relayport);
    // Nor from anyone but the relay once it is set.
    ::sendto(raw, forged, sizeof forged, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ASSERT_EQ(os::ipxwait(sb, 5000), 1);
    EXPECT_EQ(os::ipxreceive(sb, buffer, sizeof buffer, nullptr), -1);
    ::close(raw);

    ASSERT_EQ(os::ipxsend(sa, b, "hello", 5), 5);
    EXPECT_EQ(os::ipxwait(sb, 50), 0);   // it went to the relay
    ASSERT_EQ(os::ipxrelaywait(relay, 5000), 1);
    os::IpxRelayEnds ends{};
    ASSERT_EQ(os::ipxrelayreceive(relay, buffer, sizeof buffer, &ends), 5);
    EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);
    EXPECT_EQ(ends.fromsocket, 0x453);
    EXPECT_EQ(ends.toip, uint32_t(INADDR_LOOPBACK));
    // toport is in host order: 0x1234 becomes 0x12, 0x34, the byte order of the node.
    uint8_t port[2];
    port[0] = uint8_t(ends.toport >> 8);
    port[1] = uint8_t(ends.toport);
    EXPECT_EQ(std::memcmp(port, b.node + 4, 2), 0);
    // Delivered twice, as a relay that duplicates does.
    for (int i = 0; i < 2; i++) {
        // Success is 0 here, not the byte count that ipxsend returns.
        ASSERT_EQ(os::ipxrelaysend(relay, ends, "hello", 5), 0);
        ASSERT_EQ(os::ipxwait(sb, 5000), 1);
        os::IpxAddress from{};
        EXPECT_EQ(os::ipxreceive(sb, buffer, sizeof buffer, &from), 5);
        EXPECT_EQ(std::memcmp(&from, &a, sizeof a), 0);
    }
    // A broadcast reaches the relay once for each port of the range but the sender's.
    ASSERT_EQ(os::ipxsetbroadcast(sb, true), 0);
    ASSERT_EQ(os::ipxsend(sb, os::ipxbroadcast(0x453), "all", 3), 3);
    int copies = 0;
    // When the wait times out the receive is skipped, so ends still describes the last copy.
    while (os::ipxrelaywait(relay, 200) == 1 && os::ipxrelayreceive(relay, buffer, sizeof buffer, &ends) == 3)
        copies++;
    EXPECT_EQ(copies, os::IPXINSTANCES);
    os::IpxRelayEnds far = ends;
    far.toip = 0x0A000001;
    EXPECT_EQ(os::ipxrelaysend(relay, far, "x", 1), -1);

    // Turns relaying off again, or sends in a later test of this process would still go to the
    // relay port.
    os::setipxrelay(0);
    os::ipxclose(sa);
    os::ipxclose(sb);
    os::closeipxrelaysocket(relay);
}

}
