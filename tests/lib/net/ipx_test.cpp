// IPX discovery on loopback: a host answers and announces, a searcher finds
// it, and the two then carry reliable packets over IPX datagrams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/net/ipx.h"
#include "lib/net/linkpair.h"
#include "lib/net/reliable.h"
#include "os/net.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "portslot.h"

namespace {

using linkpair::waitfor;

struct Found {
    std::string name;
    os::IpxAddress address;
};
std::mutex foundlock;
std::vector<Found> found;

void collect(void*, const uint8_t* address, const char* name)
{
    Found f;
    f.name = name;
    std::memcpy(&f.address, address, sizeof f.address);
    std::lock_guard<std::mutex> hold(foundlock);
    found.push_back(f);
}

size_t foundcount()
{
    std::lock_guard<std::mutex> hold(foundlock);
    return found.size();
}

class Ipx : public ::testing::Test {
protected:
    void SetUp() override
    {
        initthreads();
        // A base of our own, so that parallel runs do not hear each other.
        os::setipxportbase(testportbase());
        setipxmatchfunc(collect);
        std::lock_guard<std::mutex> hold(foundlock);
        found.clear();
    }
    void TearDown() override
    {
        closeipxsocket();
        setipxmatchfunc(nullptr);
    }
    // Receives one datagram within the wait bound: its length, -1 when none came.
    static int receive(int socket, uint8_t* buffer, size_t size, os::IpxAddress* from)
    {
        int n = -1;
        waitfor([&] {
            if (os::ipxwait(socket, 50) > 0)
                n = os::ipxreceive(socket, buffer, size, from);
            return n >= 0;
        });
        return n;
    }
};

TEST_F(Ipx, AHostAnnouncesAndAnswersQueriesAndASearcherFindsIt)
{
    os::IpxAddress listener;
    const int other = createipxsocket(&listener);   // another machine's discovery socket
    ASSERT_GE(other, 0);
    os::IpxAddress host;
    const int transport = os::ipxopen(0, &host);
    ASSERT_GE(transport, 0);
    ASSERT_EQ(openipxsocket(nullptr, reinterpret_cast<const uint8_t*>(&host), "Sunday league"), 1);
    EXPECT_EQ(openipxsocket(nullptr, nullptr, "again"), 1);   // already running

    // The announcement at start reaches every instance's discovery socket.
    uint8_t packet[IPX_RECEIVESIZE];
    os::IpxAddress from;
    int n = receive(other, packet, sizeof packet, &from);
    ASSERT_EQ(n, int(IPX_ANNOUNCESIZE));
    EXPECT_EQ(parseipxreply(nullptr, &from, packet, n), 1);
    ASSERT_EQ(foundcount(), 1u);
    EXPECT_EQ(found[0].name, "Sunday league");
    EXPECT_EQ(std::memcmp(&found[0].address, &host, sizeof host), 0);

    // A searcher's query from a dynamic socket gets the reply at that socket.
    os::IpxAddress searcher;
    const int search = os::ipxopen(0, &searcher);
    ASSERT_GE(search, 0);
    ASSERT_EQ(os::ipxsetbroadcast(search, true), 0);
    ASSERT_EQ(broadcastipxquery(search), 1);
    n = receive(search, packet, sizeof packet, &from);
    ASSERT_EQ(n, int(IPX_ANNOUNCESIZE));
    EXPECT_EQ(os::ipxsocketnumber(from), IPX_DISCOVERYSOCKET);
    EXPECT_EQ(parseipxreply(nullptr, &from, packet, n), 1);
    EXPECT_EQ(foundcount(), 2u);
    EXPECT_GE(ipxqueriesanswered(), 1u);

    // A query with the wildcard tag is answered; a 5-byte one is not.
    uint8_t query[5] = {};
    writeipxquery(query, IPX_ANYTAG);
    ASSERT_EQ(os::ipxsend(search, from, query, 4), 4);
    EXPECT_EQ(receive(search, packet, sizeof packet, &from), int(IPX_ANNOUNCESIZE));
    writeipxquery(query, IPX_GAMETAG);
    const uint32_t before = ipxqueriesanswered();
    ASSERT_EQ(os::ipxsend(search, from, query, 5), 5);
    ASSERT_EQ(os::ipxsend(search, from, query, 4), 4);   // answered: so the 5-byte one was seen first
    ASSERT_TRUE(waitfor([&] { return ipxqueriesanswered() == before + 1; }));
    EXPECT_EQ(receive(search, packet, sizeof packet, &from), int(IPX_ANNOUNCESIZE));
    EXPECT_EQ(os::ipxwait(search, 0), 0);

    // Closing stops the thread at once, though its next announcement is a
    // minute away: well within that minute, however loaded the machine.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(closeipxsocket(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(ipxdiscoveryrunning(), 0);
    EXPECT_EQ(closeipxsocket(), 1);
    // The socket number is free again.
    EXPECT_EQ(openipxsocket(nullptr, reinterpret_cast<const uint8_t*>(&host), "second"), 1);
    for (int s : {other, transport, search})
        os::ipxclose(s);
}

TEST_F(Ipx, RepliesPassOnlyWholeRecordsWithOurTagFromTheDiscoverySocket)
{
    os::IpxAddress sender = os::ipxbroadcast(IPX_DISCOVERYSOCKET);
    const uint8_t address[12] = {0, 0, 0, 0, 127, 0, 0, 1, 0x12, 0x34, 0x45, 0x67};
    uint8_t reply[2 + 3 * IPX_RECORDSIZE + 10];
    writebe16(reply, IPX_ANNOUNCE);
    writeipxrecord(reply + 2, IPX_GAMETAG, "first", address, IPX_GAMEOPEN);
    writeipxrecord(reply + 2 + IPX_RECORDSIZE, 0x1234, "other game", address, IPX_GAMEOPEN);
    const std::string longname(60, 'N');   // cut to 48, with no terminator on the wire
    writeipxrecord(reply + 2 + 2 * IPX_RECORDSIZE, IPX_GAMETAG, longname.c_str(), address, IPX_GAMEOPEN);
    std::memset(reply + 2 + 3 * IPX_RECORDSIZE, 0xEE, 10);

    EXPECT_EQ(parseipxreply(nullptr, &sender, reply, int(sizeof reply)), 1);
    ASSERT_EQ(foundcount(), 2u);
    EXPECT_EQ(found[0].name, "first");
    EXPECT_EQ(found[1].name, std::string(48, 'N'));
    EXPECT_EQ(std::memcmp(&found[1].address, address, 12), 0);

    struct Case {
        const char* name;
        int length;
        uint16_t type;
        uint16_t socket;
        size_t records;
        int result;
    } cases[] = {
        {"empty", 0, IPX_ANNOUNCE, IPX_DISCOVERYSOCKET, 0, 0},
        {"one byte", 1, IPX_ANNOUNCE, IPX_DISCOVERYSOCKET, 0, 0},
        {"negative", -5, IPX_ANNOUNCE, IPX_DISCOVERYSOCKET, 0, 0},
        {"type only", 2, IPX_ANNOUNCE, IPX_DISCOVERYSOCKET, 0, 1},
        {"record cut short", 2 + 63, IPX_ANNOUNCE, IPX_DISCOVERYSOCKET, 0, 1},
        {"one and a bit", 2 + 64 + 30, IPX_ANNOUNCE, IPX_DISCOVERYSOCKET, 1, 1},
        {"a query", 66, IPX_QUERY, IPX_DISCOVERYSOCKET, 0, 0},
        {"another socket", 66, IPX_ANNOUNCE, 0x453, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        {
            std::lock_guard<std::mutex> hold(foundlock);
            found.clear();
        }
        // The buffer holds exactly `length` bytes, so a read past it shows under the sanitiser.
        std::vector<uint8_t> packet(size_t(k.length > 0 ? k.length : 0));
        if (packet.size() >= 2) {
            std::memcpy(packet.data(), reply, std::min(packet.size(), sizeof reply));
            writebe16(packet.data(), k.type);
        }
        os::IpxAddress from = sender;
        os::setipxsocketnumber(&from, k.socket);
        EXPECT_EQ(parseipxreply(nullptr, &from, packet.data(), k.length), k.result);
        EXPECT_EQ(foundcount(), k.records);
    }
    EXPECT_EQ(parseipxreply(nullptr, nullptr, reply, 66), 0);
    EXPECT_EQ(parseipxreply(nullptr, &sender, nullptr, 66), 0);
}

TEST_F(Ipx, OnlyOneOfEachInstanceRangeAndNoBroadcastWithoutPermission)
{
    std::vector<int> sockets;
    for (int i = 0; i < os::IPXINSTANCES; i++) {
        sockets.push_back(createipxsocket(nullptr));
        ASSERT_GE(sockets.back(), 0);
    }
    EXPECT_EQ(createipxsocket(nullptr), -1);   // every instance port of the range is taken
    EXPECT_EQ(openipxsocket(nullptr, nullptr, "none"), 0);
    EXPECT_EQ(ipxdiscoveryrunning(), 0);
    for (int s : sockets)
        os::ipxclose(s);
    const int plain = os::ipxopen(0, nullptr);
    EXPECT_EQ(broadcastipxquery(plain), 0);
    os::ipxclose(plain);
    EXPECT_EQ(broadcastipxquery(plain), 0);
}

// A minimal datagram transport over one IPX socket per connection, as a game
// service would give its connections.
struct IpxLink {
    int socket = -1;
    os::IpxAddress peer{};
    ReceiveNotify notify = nullptr;
};
IpxLink links[2];
NetConnection ends[2];

IpxLink& linkof(NetConnection* c)
{
    return links[c == &ends[0] ? 0 : 1];
}

const ConnectionTransport ipxtransport = {
    [](NetConnection* c, ReceiveNotify n) { linkof(c).notify = n; return 1; },
    [](NetConnection*) { return 1; },
    [](NetConnection* c) {
        IpxLink& l = linkof(c);
        if (l.notify && os::ipxwait(l.socket, 0) > 0)
            l.notify(c);
        return 1;
    },
    [](NetConnection*) { return int(os::IPXLARGESTDATAGRAM); },
    [](NetConnection* c) { return os::ipxwait(linkof(c).socket, 0) > 0 ? int(os::IPXLARGESTDATAGRAM) : 0; },
    [](NetConnection* c, void* buffer, int count) {
        os::IpxAddress from;
        const int n = os::ipxreceive(linkof(c).socket, buffer, size_t(count), &from);
        return n < 0 ? 0 : n;
    },
    [](NetConnection* c, const void* data, int count) {
        return os::ipxsend(linkof(c).socket, linkof(c).peer, data, size_t(count)) == count ? count : 0;
    },
    258, 0, 1};

// The joiner's end, opened once while the host's end opens: 1 open, -1
// failed. Each run of the test starts it at 0 (a repeated run in one process
// would otherwise leave the joiner unopened and the host waiting on it).
int end1opened = 0;

int openend1(NetConnection*)
{
    if (!end1opened)
        end1opened = openconnection(&ends[1], &packetlayer, &ipxtransport, 64, 4) ? 1 : -1;
    return end1opened < 0;
}

TEST_F(Ipx, AFoundGameCarriesReliablePacketsOverIpxDatagrams)
{
    linkpair::setupmodules();
    os::IpxAddress hostaddress, joineraddress;
    links[0].socket = os::ipxopen(0, &hostaddress);
    links[1].socket = os::ipxopen(0, &joineraddress);
    ASSERT_GE(links[0].socket, 0);
    ASSERT_GE(links[1].socket, 0);
    ASSERT_EQ(openipxsocket(nullptr, reinterpret_cast<const uint8_t*>(&hostaddress), "cup final"), 1);

    // The joiner searches and takes the host's address from the reply.
    ASSERT_EQ(os::ipxsetbroadcast(links[1].socket, true), 0);
    ASSERT_EQ(broadcastipxquery(links[1].socket), 1);
    uint8_t packet[IPX_RECEIVESIZE];
    os::IpxAddress from;
    const int n = receive(links[1].socket, packet, sizeof packet, &from);
    ASSERT_EQ(parseipxreply(nullptr, &from, packet, n), 1);
    ASSERT_EQ(foundcount(), 1u);
    links[1].peer = found[0].address;
    links[0].peer = joineraddress;
    closeipxsocket();

    linkpair::Owner owners[2];
    static linkpair::Owner* current = owners;
    current = owners;
    for (int i = 0; i < 2; i++) {
        // the connections are fresh: this test is the only user of them
        ends[i].receive = [](NetConnection* c, const void* payload, int length) {
            linkpair::Owner& o = current[c == &ends[0] ? 0 : 1];
            const uint8_t* p = static_cast<const uint8_t*>(payload);
            std::lock_guard<std::mutex> hold(o.lock);
            o.payloads.emplace_back(p, p + length);
            return 1;
        };
    }
    end1opened = 0;
    ends[0].abortcheck = openend1;
    inittimer(100);
    ASSERT_EQ(openconnection(&ends[0], &packetlayer, &ipxtransport, 64, 4), 1);
    constexpr int N = 30;
    int sent[2] = {0, 0};
    ASSERT_TRUE(waitfor([&] {
        for (int side = 0; side < 2; side++) {
            uint8_t payload[64];
            std::memset(payload, 0x30 + side, sizeof payload);
            payload[0] = uint8_t(sent[side]);
            if (sent[side] < N && sendpacket(&ends[side], payload, 64))
                sent[side]++;
        }
        return owners[0].count() == N && owners[1].count() == N;
    }));
    for (int side = 0; side < 2; side++) {
        const auto got = owners[side].all();
        for (int i = 0; i < N; i++) {
            EXPECT_EQ(got[size_t(i)][0], uint8_t(i));
            EXPECT_EQ(got[size_t(i)][1], uint8_t(0x30 + (1 - side)));
        }
    }
    closeconnection(&ends[0]);
    closeconnection(&ends[1]);
    shuttimer();
    linkpair::teardownmodules();
    for (IpxLink& l : links)
        os::ipxclose(l.socket);
}

}
