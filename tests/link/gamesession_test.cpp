// The game-session driver on the IPX stand-in: a hosting instance of the
// service, and players that are bare sockets of the transport sending the
// driver's messages by hand, so each answer can be read as it went out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/net/connection.h"
#include "link/net/gamesession.h"
#include "link/net/ipxtransport.h"
#include "link/net/lobby.h"
#include "tickclock.h"
#include "portslot.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tickclock::waitfor;

std::atomic<int> accepting{1};
int query(NetServiceInstance*)
{
    return accepting.load();
}
std::atomic<int> admitting{1};
int connect(NetServiceInstance*, const uint8_t*)
{
    return admitting.load();
}

// Runs the driver's timer routine once (the clock stands still in these
// tests: every run is one the test makes).
void run()
{
    sesstimer();
}

// A player: a bare socket of the transport.
struct Player {
    IpxSocketState* socket = openipxstate(0);
    ~Player() { closeipxstate(socket); }
    uint8_t address[NETADDRESS_BYTES] = {};
    Player() { copyipxaddress(socket, address); }

    void send(const uint8_t* to, uint32_t code, const Bytes& body = {})
    {
        ASSERT_EQ(sendipxdatagram(socket, to, code, body.data(), int(body.size())), 1);
    }
    // The next message from anyone, waited for: its code (0 when none came).
    uint32_t next(Bytes* body = nullptr)
    {
        uint32_t code = 0;
        uint8_t buffer[IPXDATA_BYTES];
        int n = 0;
        waitfor(
            [&] {
                run();
                uint8_t from[NETADDRESS_BYTES] = {};
                code = 0xFFFFFFFF;   // a code nobody sends: every message qualifies
                n = receiveipxdatagram(socket, from, &code, buffer, sizeof buffer);
                return code != 0;
            },
            10);
        if (body)
            body->assign(buffer, buffer + (code ? n : 0));
        return code;
    }
};

Bytes addbody(uint32_t id, const uint8_t* game, const char* password, const char* name)
{
    Bytes b(SESSBODY_ADD, 0);
    writebe32(b.data(), id);
    std::memcpy(b.data() + 4, game, NETADDRESS_BYTES);
    std::memcpy(b.data() + 24, password, std::strlen(password));
    std::memcpy(b.data() + 40 + 20, name, std::strlen(name));
    return b;
}

class GameSession : public ::testing::Test {
protected:
    manualtimer::Timer timer;
    NetServiceInstance instance{};
    uint8_t game[NETADDRESS_BYTES] = {};
    char name[52] = "Host";
    char id[19] = "0042";

    void SetUp() override
    {
        initthreads();
        ASSERT_NE(initmemory(1u << 22), 0);
        os::setipxportbase(testportbase());
        accepting = 1;
        admitting = 1;
        timer.start(100);
        ASSERT_NE(registeripxservice("IPX"), nullptr);
        ASSERT_EQ(initnetservice(&instance, reinterpret_cast<void*>(query), reinterpret_cast<intptr_t>(&netappguid),
                                 &ipxtransportdesc.guid, 0, reinterpret_cast<intptr_t>(name),
                                 reinterpret_cast<intptr_t>(id)),
                  SESSPAYLOAD);
    }
    void TearDown() override
    {
        killnetservice(&instance);
        timer.stop();
        killwintimer();
    }
    void host(uint32_t most, const char* password = "KWPLZD")
    {
        SessDescription d{};
        std::strcpy(d.text, "Game");
        d.values[2] = most;
        ASSERT_EQ(newnetgame(&instance, reinterpret_cast<const char*>(&d), password, reinterpret_cast<void*>(connect)),
                  1);
        copyipxaddress(static_cast<IpxSocketState*>(instance.handle), game);
    }
    // Sends 'add' and reads the 'rsp': status and slot.
    std::pair<int32_t, int32_t> add(Player& p, const char* password = "KWPLZD", uint32_t id = 7)
    {
        p.send(game, SESSCODE_ADD, addbody(id, game, password, "Bo"));
        Bytes rsp;
        const uint32_t code = p.next(&rsp);
        EXPECT_EQ(code, SESSCODE_RSP);
        if (code != SESSCODE_RSP || rsp.size() < size_t(SESSBODY_RSP))
            return {0, -99};
        EXPECT_EQ(readbe32(rsp.data()), id);
        return {int32_t(readbe32(rsp.data() + 24)), int32_t(readbe32(rsp.data() + 28))};
    }
};

TEST_F(GameSession, AdmissionTakesTheLowestSlotKeepsItForARepeatAndRefusesByStatus)
{
    ASSERT_NO_FATAL_FAILURE(host(8));
    Player a, b, c;
    EXPECT_EQ(add(a, "WRONG"), std::make_pair(int32_t(SESSWRONGPASSWORD), 0));
    EXPECT_EQ(add(a), std::make_pair(int32_t(SESSADMITTED), 0));
    // The answer was lost: the same player asks again and keeps its slot.
    EXPECT_EQ(add(a), std::make_pair(int32_t(SESSADMITTED), 0));
    EXPECT_EQ(add(b), std::make_pair(int32_t(SESSADMITTED), 1));
    admitting = 0;
    EXPECT_EQ(add(c), std::make_pair(int32_t(SESSREFUSED), 0));
    EXPECT_EQ(sessplayermask(&instance), 0x3u);
}

TEST_F(GameSession, AGameOfEightAdmitsSevenAndOfNoMaximumThirtyOne)
{
    for (uint32_t most : {8u, 0u}) {
        ASSERT_NO_FATAL_FAILURE(host(most));
        const int admitted = most ? 7 : 31;
        std::vector<std::unique_ptr<Player>> players;
        for (int i = 0; i <= admitted; i++) {
            players.push_back(std::make_unique<Player>());
            const auto [status, slot] = add(*players.back());
            if (i < admitted) {
                EXPECT_EQ(status, SESSADMITTED) << i;
                EXPECT_EQ(slot, i);
            } else {
                EXPECT_EQ(status, SESSFULL);
            }
        }
        endnetgame(&instance);
    }
}

TEST_F(GameSession, APlayerIsAskedForBySlotAndASlotOutsideTheGameIsBad)
{
    ASSERT_NO_FATAL_FAILURE(host(8));
    Player a;
    ASSERT_EQ(add(a).first, SESSADMITTED);
    const struct {
        int32_t slot;
        uint32_t answer;
        const char* name;
    } cases[] = {{-1, SESSCODE_PLY, "Host"}, {0, SESSCODE_PLY, "Bo"}, {1, SESSCODE_BAD, nullptr},
                 {6, SESSCODE_BAD, nullptr}, {7, SESSCODE_BAD, nullptr}, {-2, SESSCODE_BAD, nullptr},
                 {0x7FFFFFFF, SESSCODE_BAD, nullptr}};
    for (const auto& k : cases) {
        Bytes get(SESSBODY_GET, 0);
        writebe32(get.data(), 99);
        writebe32(get.data() + 24, uint32_t(k.slot));
        a.send(game, SESSCODE_GET, get);
        Bytes reply;
        EXPECT_EQ(a.next(&reply), k.answer) << k.slot;
        if (k.name && reply.size() == size_t(SESSBODY_PLY)) {
            EXPECT_STREQ(reinterpret_cast<const char*>(reply.data() + 28 + 20), k.name) << k.slot;
        }
    }
    // A body shorter than its code's is dropped unanswered and counted.
    const uint32_t before = sessrefusals(SESSREFUSE_SHORT);
    a.send(game, SESSCODE_GET, Bytes(SESSBODY_GET - 1, 0));
    a.send(game, SESSCODE_ADD, Bytes(SESSBODY_ADD - 1, 0));
    // The next answer is the one to a message that follows them.
    a.send(game, SESSCODE_REQ, Bytes(SESSBODY_REQ, 0));
    EXPECT_EQ(a.next(), SESSCODE_DEC);
    EXPECT_EQ(sessrefusals(SESSREFUSE_SHORT), before + 2);
}

TEST_F(GameSession, KeepAlivesKeepASlotAndASilentPlayerLosesItAfterFourHundredAndFiftyRuns)
{
    ASSERT_NO_FATAL_FAILURE(host(8));
    Player a;
    ASSERT_EQ(add(a).first, SESSADMITTED);
    // Answering every keep-alive for twice the time-out keeps the slot.
    int keepalives = 0;
    int lastanswer = 0;
    for (int runs = 1; runs <= 2 * SESSTIMEOUT; runs++) {
        run();
        uint8_t from[NETADDRESS_BYTES] = {};
        uint32_t code = 0xFFFFFFFF;
        uint8_t buffer[IPXDATA_BYTES];
        receiveipxdatagram(a.socket, from, &code, buffer, sizeof buffer);
        if (code == SESSCODE_OLA) {
            keepalives++;
            lastanswer = runs;
            a.send(game, SESSCODE_OLA);
        }
        ASSERT_EQ(sessplayermask(&instance), 1u) << runs;
    }
    EXPECT_GE(keepalives, 2 * SESSTIMEOUT / SESSKEEPALIVE - 1);
    // Silent from here: the slot goes 450 runs after the last answer.
    int runs = 2 * SESSTIMEOUT;
    while (sessplayermask(&instance) != 0 && runs < 4 * SESSTIMEOUT) {
        run();
        runs++;
    }
    EXPECT_EQ(runs - lastanswer, SESSTIMEOUT);
}

TEST_F(GameSession, AClosedLobbyAnswersAnOpeningConnectionWithNo)
{
    ASSERT_NO_FATAL_FAILURE(host(8));
    Player a;
    // Accepted: no answer, so the next is the answer to what follows.
    a.send(game, SESSCODE_OPN);
    a.send(game, SESSCODE_REQ, Bytes(SESSBODY_REQ, 0));
    EXPECT_EQ(a.next(), SESSCODE_DEC);
    accepting = 0;
    a.send(game, SESSCODE_OPN);
    EXPECT_EQ(a.next(), SESSCODE_NO);
}

TEST(IpxTransport, DatagramsAreCutToTheirLargestAndTakenByCodeAndSender)
{
    initthreads();
    os::setipxportbase(testportbase());
    IpxSocketState* s = openipxstate(0);
    IpxSocketState* t = openipxstate(0);
    IpxSocketState* u = openipxstate(0);
    ASSERT_TRUE(s && t && u);
    uint8_t to[NETADDRESS_BYTES], fromt[NETADDRESS_BYTES], fromu[NETADDRESS_BYTES];
    copyipxaddress(s, to);
    copyipxaddress(t, fromt);
    copyipxaddress(u, fromu);
    // 300 data bytes: 284 on the wire, 280 taken.
    Bytes big(300, 0x5A);
    ASSERT_EQ(sendipxdatagram(t, to, SESSCODE_DAT, big.data(), int(big.size())), 1);
    // A 'dat' from another sender, then a message of another code from it.
    ASSERT_EQ(sendipxdatagram(u, to, SESSCODE_DAT, "u", 1), 1);
    ASSERT_EQ(sendipxdatagram(u, to, SESSCODE_OLA, nullptr, 0), 1);
    uint8_t buffer[400];
    uint8_t from[NETADDRESS_BYTES];
    std::memcpy(from, fromt, sizeof from);
    uint32_t code = SESSCODE_DAT;
    ASSERT_TRUE(waitfor([&] { return ipxdatagramspending(s) != 0; }, 10));
    EXPECT_EQ(receiveipxdatagram(s, from, &code, buffer, sizeof buffer), IPXDATA_BYTES);
    EXPECT_EQ(code, SESSCODE_DAT);
    // Asking for t's data again: u's 'dat' stays, u's other message comes.
    std::memcpy(from, fromt, sizeof from);
    code = SESSCODE_DAT;
    ASSERT_TRUE(waitfor(
        [&] {
            code = SESSCODE_DAT;
            std::memcpy(from, fromt, sizeof from);
            receiveipxdatagram(s, from, &code, buffer, sizeof buffer);
            return code != 0;
        },
        10));
    EXPECT_EQ(code, SESSCODE_OLA);
    EXPECT_EQ(compareipxaddress(from, fromu), 1);
    // A datagram from t's node on another socket number is not t's.
    uint8_t othersocket[NETADDRESS_BYTES];
    std::memcpy(othersocket, fromu, sizeof othersocket);
    othersocket[10] ^= 0xFF;
    EXPECT_EQ(compareipxaddress(othersocket, fromu), 0);
    code = SESSCODE_DAT;
    std::memcpy(from, fromu, sizeof from);
    EXPECT_EQ(receiveipxdatagram(s, from, &code, buffer, sizeof buffer), 1);
    EXPECT_EQ(code, SESSCODE_DAT);
    closeipxstate(s);
    closeipxstate(t);
    closeipxstate(u);
}

// In a software game the drawing thread holds the library lock for a whole
// frame and may wait on the link meanwhile: the link's thread sends and takes
// datagrams without waiting on that lock, or both would stop.
TEST(IpxTransport, DatagramsGoAndComeWhileTheDisplayIsLocked)
{
    initthreads();
    os::setipxportbase(uint16_t(testportbase() + 300));
    IpxSocketState* s = openipxstate(0);
    IpxSocketState* t = openipxstate(0);
    ASSERT_TRUE(s && t);
    uint8_t to[NETADDRESS_BYTES];
    copyipxaddress(s, to);
    std::atomic<int> sent{0}, taken{0}, stop{0};
    lockmutex(liblock);
    std::thread link([&] {
        sent = sendipxdatagram(t, to, SESSCODE_DAT, "go", 2);
        while (taken.load() == 0 && !stop.load()) {
            uint8_t buffer[16];
            uint32_t code = 0;
            taken = receiveipxdatagram(s, nullptr, &code, buffer, sizeof buffer);
            std::this_thread::yield();
        }
    });
    const bool done = waitfor([&] { return taken.load() != 0; }, 10);
    unlockmutex(liblock);
    stop = 1;
    link.join();
    EXPECT_TRUE(done) << "the link waited on the display";
    EXPECT_EQ(sent.load(), 1);
    EXPECT_EQ(taken.load(), 2);
    closeipxstate(s);
    closeipxstate(t);
}

}
