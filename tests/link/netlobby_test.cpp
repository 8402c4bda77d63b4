// Three machines in one process, each with a link state and a lobby of its
// own, find each other over the IPX stand-in, host and join one game and
// play in lockstep. The lobby's calls run on the main thread, as the game
// makes them; a machine whose connection opens meets the other side's open
// in a system task run by its wait, as two machines meet on a network.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/net/connection.h"
#include "lib/net/ipx.h"
#include "link/linkstate.h"
#include "link/net/gamesession.h"
#include "link/net/ipxtransport.h"
#include "link/net/lobby.h"
#include "tickclock.h"
#include "portslot.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tickclock::waitfor;

constexpr int MACHINES = 3;

Bytes controls(int machine, int step)
{
    Bytes r(LINKCONTROLS_BYTES);
    for (int i = 0; i < LINKCONTROLS_BYTES; i++)
        r[size_t(i)] = uint8_t(step * 29 + machine * 71 + i * 17 + (step >> 7));
    return r;
}

class NetLobbyTest : public ::testing::Test {
protected:
    LinkState* machines[MACHINES] = {};
    tickclock::Clock clock;

    void SetUp() override
    {
        initthreads();
        ASSERT_NE(initmemory(1u << 24), 0);
        os::setipxportbase(testportbase());
        clock.start();
        for (LinkState*& s : machines) {
            s = newlinkstate();
            LinkCurrent here(s);
            ASSERT_EQ(initnetlinks(), 1);
            ASSERT_EQ(isnetavailable(), 1);
            setlinktype(LINKTYPE_NETWORK);
        }
    }
    void TearDown() override
    {
        removesystemtask(openhostside);
        for (LinkState*& s : machines) {
            deletelinkstate(s);
            s = nullptr;
        }
        setcurrentlink(nullptr);
        clock.stop();
        killwintimer();
    }

    // While a joiner waits for its connection to the host, the host opens
    // its side (the joiner's record stays pending while it opens).
    static inline LinkState* host = nullptr;
    static inline LinkState* joiner = nullptr;
    static int openhostside(int, int)
    {
        if (!host || !joiner || !iscurrentthread(THREAD_MAIN))
            return 0;
        {
            LinkCurrent there(joiner);
            if (!netqueuelength(MACHINE_PENDING))
                return 0;
        }
        LinkCurrent here(host);
        if (netqueuelength(MACHINE_PENDING))
            opennetconnections();
        return 0;
    }

    void hostgame(const char* name)
    {
        LinkCurrent here(machines[0]);
        setnetplayername(name);
        ASSERT_NE(opennetlink(), nullptr);
        ASSERT_EQ(createnetgame(), 1);
        host = machines[0];
        addsystemtask(openhostside, 0, 0);
    }
    // Opens the current machine's link as a player and lists the games,
    // again while none is found: the number found.
    static int findgames(char (*names)[32], uint32_t* values)
    {
        setnethost(0);
        EXPECT_NE(opennetlink(), nullptr);
        int found = 0;
        for (int tries = 0; tries < 20 && found == 0; tries++)
            found = listnetgames(names, values);
        return found;
    }
    // Finds the game, takes a name no player has and joins: the name taken.
    std::string join(int n, const char* wanted)
    {
        LinkCurrent here(machines[n]);
        char names[NETGAMES][32];
        uint32_t values[NETGAMES];
        const int found = findgames(names, values);
        EXPECT_EQ(found, 1);
        if (found != 1)
            return {};
        EXPECT_STREQ(names[0], "VARO VM PC CD");
        EXPECT_EQ(values[0], uint32_t(n));   // the host and the players already in
        char name[52] = {};
        std::strncpy(name, wanted, 51);
        makeuniquenetname(0, name);
        setnetplayername(name);
        joiner = machines[n];
        EXPECT_NE(joinnetgame(0), nullptr);
        joiner = nullptr;
        EXPECT_EQ(getlocalmachine(), n);
        return name;
    }
    // The host and two players, "Ann" all three, in one started game.
    void formgame()
    {
        ASSERT_NO_FATAL_FAILURE(hostgame("Ann"));
        EXPECT_EQ(join(1, "Ann"), "Ann 1");
        EXPECT_EQ(join(2, "Ann"), "Ann 2");
        ASSERT_EQ(run(0, [] { return startnetgame(); }), 1);
        for (int n = 0; n < MACHINES; n++)
            ASSERT_EQ(run(n, [] { return int(getnetsession() != nullptr); }), 1) << "machine " << n;
    }
    int run(int n, const std::function<int()>& f)
    {
        LinkCurrent here(machines[n]);
        return f();
    }
    void each(const std::function<void(int)>& work)
    {
        std::thread threads[MACHINES];
        for (int n = 0; n < MACHINES; n++)
            threads[n] = std::thread([this, &work, n] {
                LinkCurrent here(machines[n]);
                work(n);
            });
        for (std::thread& t : threads)
            t.join();
    }
};

TEST_F(NetLobbyTest, ThreeMachinesNamedAlikeJoinPlayInStepAndTwoKeepStepWhenOneLeaves)
{
    ASSERT_NO_FATAL_FAILURE(formgame());

    // The session room's list, sent by the server, taken alike by the clients.
    uint8_t records[8][NETNAMERECORD_BYTES];
    int count = 0;
    ASSERT_EQ(run(0, [&] { return updatenetplayerlist(records, &count); }), 1);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(reinterpret_cast<char*>(records[0]), "Ann");
    EXPECT_STREQ(reinterpret_cast<char*>(records[1]), "Ann 1");
    EXPECT_STREQ(reinterpret_cast<char*>(records[2]), "Ann 2");
    for (int n = 1; n < MACHINES; n++) {
        uint8_t got[8][NETNAMERECORD_BYTES] = {};
        int gotcount = 0;
        ASSERT_TRUE(waitfor([&] { return run(n, [&] { return updatenetplayerlist(got, &gotcount); }) == 1; }));
        ASSERT_EQ(gotcount, 3);
        EXPECT_EQ(std::memcmp(got, records, 3 * NETNAMERECORD_BYTES), 0);
    }

    // The first barrier, then 2,000 frames; the last machine leaves half-way.
    each([](int) { EXPECT_EQ(syncnetmachines(), 1); });
    constexpr int FRAMES = 2000;
    std::vector<Bytes> frames[MACHINES];
    each([&](int n) {
        frames[n] = tickclock::lockstep(n, n == 2 ? FRAMES / 2 : FRAMES, MACHINES, controls);
        if (n == 2)
            closeconnection(&machinenumbered(*machines[2], 0)->connection);
    });
    ASSERT_EQ(frames[0].size(), size_t(FRAMES));
    ASSERT_EQ(frames[1].size(), size_t(FRAMES));
    ASSERT_EQ(frames[2].size(), size_t(FRAMES / 2));
    for (int i = 0; i < FRAMES; i++) {
        ASSERT_EQ(frames[0][size_t(i)], frames[1][size_t(i)]) << "frame " << i;
        if (i < FRAMES / 2) {
            ASSERT_EQ(frames[0][size_t(i)], frames[2][size_t(i)]) << "frame " << i;
        }
    }
    // Every machine's controls of a step stand in that step's frame.
    for (int n = 0; n < MACHINES; n++) {
        const Bytes r = controls(n, 10);
        EXPECT_TRUE(std::equal(r.begin(), r.end(), frames[0][10].begin() + 1 + n * LINKCONTROLS_BYTES));
    }
    for (int n = 0; n < 2; n++) {
        EXPECT_EQ(run(n, [] { return int(getnetstatus()); }), 0);
    }
}

// A listing asks again and again, and the host answers each query: its game
// is listed once. Once the host has ended it, the next listing drops it; a
// game beyond the list is not joined, and the link is not touched.
TEST_F(NetLobbyTest, AGameIsListedOnceAndLeavesTheListOnceItEnds)
{
    ASSERT_NO_FATAL_FAILURE(hostgame("Ann"));
    LinkCurrent here(machines[1]);
    char names[NETGAMES][32];
    uint32_t values[NETGAMES];
    ASSERT_EQ(findgames(names, values), 1);
    // A listing counts the answers that came within its time: on a busy
    // machine the host's may come after it, and that listing shows none.
    // Never twice, though.
    int listed = 0;
    EXPECT_TRUE(waitfor([&] {
        listed = listnetgames(names, values);
        EXPECT_LE(listed, 1);
        return listed == 1;
    }));
    EXPECT_EQ(joinnetgame(1), nullptr);
    EXPECT_EQ(getnetsession(), nullptr);
    EXPECT_EQ(netqueuelength(MACHINE_PENDING) + netqueuelength(MACHINE_OPEN), 0u);
    run(0, [] {
        disconnectnet();
        return 0;
    });
    EXPECT_EQ(listnetgames(names, values), 0);
}

// A taken name is told apart from a wanted one without regard to case.
TEST_F(NetLobbyTest, ANameIsMadeUniqueWithoutRegardToCase)
{
    ASSERT_NO_FATAL_FAILURE(hostgame("Ann"));
    EXPECT_EQ(join(1, "ann 1"), "ann 1");
    EXPECT_EQ(join(2, "Ann"), "Ann 2");
}

// A list message without the names' tag is no list: the client takes the
// real list that follows it, not the other message as one.
TEST_F(NetLobbyTest, AClientDropsAListWithoutTheNamesTag)
{
    ASSERT_NO_FATAL_FAILURE(formgame());
    uint8_t records[8][NETNAMERECORD_BYTES];
    int count = 0;
    ASSERT_EQ(run(0, [&] { return updatenetplayerlist(records, &count); }), 1);
    ASSERT_TRUE(waitfor([&] { return run(1, [&] { return updatenetplayerlist(nullptr, nullptr); }) == 1; }));
    uint8_t junk[NETNAMELIST_BYTES] = {'f', 'm', 'a', 'n', 3};
    ASSERT_EQ(run(0, [&] { return sendnetinfo(1, junk, sizeof junk); }), 1);
    ASSERT_EQ(run(0, [&] {
        setnetplayerschanged(1);
        return updatenetplayerlist(records, &count);
    }),
              1);
    uint8_t got[8][NETNAMERECORD_BYTES] = {};
    int gotcount = 0;
    ASSERT_TRUE(waitfor([&] { return run(1, [&] { return updatenetplayerlist(got, &gotcount); }) == 1; }));
    ASSERT_EQ(gotcount, 3);
    EXPECT_EQ(std::memcmp(got, records, 3 * NETNAMERECORD_BYTES), 0);
}

// Controls marked as sent before or after a barrier.
constexpr uint8_t BEFORE = 0x55, AFTER = 0xAA;
Bytes controlsbefore(int machine, int step)
{
    Bytes r = controls(machine, step);
    r[0] = BEFORE;
    return r;
}
Bytes controlsafter(int machine, int step)
{
    Bytes r = controls(machine, step);
    r[0] = AFTER;
    return r;
}

// At half-time the machines keep sending while the last of them comes to
// the barrier, so the server still has frames to build from what they sent
// when the barrier's exchange begins. Every one of them is flushed: none may
// reach a machine after its flush, to be taken there as the first frame of
// the second half.
TEST_F(NetLobbyTest, ABarrierOverABacklogLeavesNoEarlierFrameOnAnyMachine)
{
    ASSERT_NO_FATAL_FAILURE(formgame());
    each([](int) { EXPECT_EQ(syncnetmachines(), 1); });
    constexpr int BACKLOG = 60, FRAMES = 40;
    std::vector<Bytes> frames[MACHINES];
    each([&](int n) {
        for (int i = 0; i < BACKLOG; i++)
            EXPECT_NE(sendnetcontrols(controlsbefore(n, i).data()), nullptr);
        EXPECT_EQ(syncnetmachines(), 1);
        frames[n] = tickclock::lockstep(n, FRAMES, MACHINES, controlsafter);
    });
    for (int n = 0; n < MACHINES; n++) {
        ASSERT_EQ(frames[n].size(), size_t(FRAMES)) << "machine " << n;
        for (int i = 0; i < FRAMES; i++) {
            for (int m = 0; m < MACHINES; m++)
                ASSERT_EQ(frames[n][size_t(i)][size_t(1 + m * LINKCONTROLS_BYTES)], AFTER)
                    << "machine " << n << " frame " << i << ": machine " << m << "'s controls of before the barrier";
            ASSERT_EQ(frames[n][size_t(i)], frames[0][size_t(i)]) << "machine " << n << " frame " << i;
        }
        EXPECT_EQ(run(n, [] { return int(getnetstatus()); }), 0);
    }
}

}
