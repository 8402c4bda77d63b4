// Two machines in one process, each on a thread of its own with its own link
// state, joined by a cable: the packet-layer tests' in-memory line, with its
// faults. The timer runs on the manual clock, moved on by a thread of its own
// one tick at a time with a pass of the link service finished after each, so
// that what these tests count in ticks is close to exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lib/core/manualtimer.h"
#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/net/connection.h"
#include "lib/net/loopback.h"
#include "tickclock.h"
#include "twomachines.h"
#include "link/linkplay.h"
#include "link/linkstate.h"

namespace {

using Bytes = std::vector<uint8_t>;
using manualtimer::waitfor;

// A bound on any one wait of these tests, in ticks: far beyond what a
// working link needs, so that a broken one ends the test instead of hanging
// it.

// The scripted controls of a machine at a step.
Bytes controls(int machine, int step)
{
    Bytes r(LINKCONTROLS_BYTES);
    for (int i = 0; i < LINKCONTROLS_BYTES; i++)
        r[size_t(i)] = uint8_t(step * 37 + machine * 101 + i * 13 + (step >> 8));
    return r;
}

// What a frame holds for these tests: its phase, then the records of
// machines 0 and 1.
Bytes expectedframe(int phase, int step)
{
    Bytes f{uint8_t(phase)};
    for (int machine = 0; machine < 2; machine++) {
        const Bytes r = controls(machine, step);
        f.insert(f.end(), r.begin(), r.end());
    }
    return f;
}

std::vector<Bytes> lockstep(int machine, int steps, const std::function<void(int)>& taken = {})
{
    return tickclock::lockstep(machine, steps, 2, controls, taken);
}

// A message of a machine, mode and length.
Bytes message(int machine, int mode, uint32_t length)
{
    Bytes m(length);
    for (uint32_t i = 0; i < length; i++)
        m[i] = uint8_t(i * 11 + i / 251 + uint32_t(machine) * 3 + uint32_t(mode) * 5);
    return m;
}

LinkState* dropstates[2];
std::atomic<uint32_t> droppedat[2];
std::atomic<int> dropped[2];

// The drop callback: when the machine's last connection went.
int notedrop(int)
{
    for (int n = 0; n < 2; n++)
        if (getcurrentlink() == dropstates[n]) {
            droppedat[n] = timerticks.load();
            dropped[n] = 1;
        }
    return 1;
}

class TwoMachines : public ::testing::Test, public twomachines::Rig {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
    void TearDown() override { stop(); }
    void cutwhilebusy(void (*work)(int n, std::atomic<int>& rounds));
};

TEST_F(TwoMachines, ThreeThousandFramesOfScriptedControlsAreTakenAlikeOverAFaultyLine)
{
    faulty();
    ASSERT_NO_FATAL_FAILURE(open());
    std::vector<Bytes> frames[2];
    both([&](int n) { frames[n] = lockstep(n, 3000); });
    ASSERT_EQ(frames[0].size(), 3000u);
    ASSERT_EQ(frames[1].size(), 3000u);
    for (size_t i = 0; i < frames[0].size(); i++) {
        ASSERT_EQ(frames[0][i], frames[1][i]) << "frame " << i;
        ASSERT_EQ(frames[0][i], expectedframe(0, int(i))) << "frame " << i;
    }
    for (int n = 0; n < 2; n++) {
        EXPECT_EQ(statusof(n), 0u);
        // The packet layer took every fault of the line: nothing reached the
        // links to refuse.
        EXPECT_EQ(refusalsof(n), 0u);
    }
}

TEST_F(TwoMachines, BarriersHoldBothMachinesTogetherAcrossTheCounterWrap)
{
    faulty();
    ASSERT_NO_FATAL_FAILURE(open());
    constexpr int BARRIERS = 40;   // and the first, at the open: past 31 and round
    std::atomic<int> entered[2] = {};
    std::atomic<int> ahead{0}, failed{0};
    both([&](int n) {
        for (int k = 1; k <= BARRIERS; k++) {
            entered[n] = k;
            if (!syncnetmachines()) {
                failed++;
                return;
            }
            // Past barrier k, the other machine has reached it too.
            if (entered[1 - n].load() < k)
                ahead++;
        }
    });
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(ahead.load(), 0);
    for (int n = 0; n < 2; n++) {
        EXPECT_EQ(machines[n]->localsync, (BARRIERS + 1 - 1) % 31 + 1);
        EXPECT_EQ(statusof(n), 0u);
    }
}

TEST_F(TwoMachines, APhaseChangeKeepsNoOldFrameAndLosesNoNewOne)
{
    faulty();
    ASSERT_NO_FATAL_FAILURE(open());
    std::vector<Bytes> frames[2];
    int changed[2] = {};
    both([&](int n) {
        startlinkplay();
        // Controls of the old phase, some merged and waiting, some still
        // on the line, when the phase changes.
        for (int step = 0; step < 3; step++) {
            const Bytes r = controls(n, 1000 + step);
            sendnetcontrols(r.data());
        }
        waitticks(3);
        changelinkphase(2);
        changed[n] = getlinkphase();
        frames[n] = lockstep(n, 300);
    });
    for (int n = 0; n < 2; n++) {
        EXPECT_EQ(changed[n], 2);
        ASSERT_EQ(frames[n].size(), 300u);
        for (size_t i = 0; i < frames[n].size(); i++)
            ASSERT_EQ(frames[n][i], expectedframe(2, int(i))) << "machine " << n << " frame " << i;
    }
}

TEST_F(TwoMachines, MessagesOfEverySizeArriveWholeAndOnceInBothModes)
{
    faulty();
    ASSERT_NO_FATAL_FAILURE(open());
    const uint32_t lengths[] = {0, 14, 15, 114, 115, 60000};
    std::vector<std::string> problems[2];
    both([&](int n) {
        std::vector<uint8_t> buffer(70000);
        for (int mode : {1, 0})
            for (uint32_t length : lengths) {
                const std::string what = "mode " + std::to_string(mode) + ", " + std::to_string(length) + " bytes";
                const Bytes mine = message(n, mode, length);
                if (!sendnetinfo(mode, mine.data(), length)) {
                    problems[n].push_back(what + ": not sent");
                    continue;
                }
                // A direct message reaches the other machine; a queued one
                // every machine, the sender too.
                std::vector<Bytes> expected{message(1 - n, mode, length)};
                if (mode == 0)
                    expected.push_back(mine);
                std::vector<Bytes> got;
                for (size_t k = 0; k < expected.size(); k++) {
                    uint32_t taken = 0;
                    if (!waitnetinfo(mode, buffer.data(), uint32_t(buffer.size()), &taken)) {
                        problems[n].push_back(what + ": the wait ended");
                        break;
                    }
                    got.emplace_back(buffer.begin(), buffer.begin() + taken);
                }
                std::sort(expected.begin(), expected.end());
                std::sort(got.begin(), got.end());
                if (got != expected)
                    problems[n].push_back(what + ": not as sent");
            }
        // Once: past a barrier nothing more is waiting.
        if (!syncnetmachines())
            problems[n].push_back("the last barrier failed");
        uint32_t taken = 0;
        for (int mode : {0, 1})
            if (receivenetinfo(mode, buffer.data(), uint32_t(buffer.size()), &taken))
                problems[n].push_back("mode " + std::to_string(mode) + ": a message came again");
    });
    for (int n = 0; n < 2; n++) {
        EXPECT_TRUE(problems[n].empty()) << "machine " << n << ": " << problems[n].front();
        EXPECT_EQ(statusof(n), 0u);
    }
}

TEST_F(TwoMachines, StampsThatDifferFromStepFiveHundredSetOutOfStepOnBoth)
{
    faulty();
    ASSERT_NO_FATAL_FAILURE(open());
    size_t steps[2] = {};
    both([&](int n) {
        // As the match stamps each step with its random word's low byte.
        steps[n] = lockstep(n, 1000, [n](int step) {
                       setnetframestamp(uint32_t(step * 7 + (n == 1 && step >= 500 ? 1 : 0)));
                   }).size();
    });
    for (int n = 0; n < 2; n++) {
        EXPECT_EQ(statusof(n), uint32_t(NETSTATUS_OUTOFSTEP)) << "machine " << n;
        EXPECT_GE(steps[n], 500u) << "machine " << n;
        EXPECT_LT(steps[n], 1000u) << "machine " << n;
    }
}

TEST_F(TwoMachines, ACutLineEndsTheLinkWithinTheDeadLinkTime)
{
    ASSERT_NO_FATAL_FAILURE(open());
    for (int n = 0; n < 2; n++) {
        dropstates[n] = machines[n];
        dropped[n] = 0;
        LinkCurrent here(machines[n]);
        setnetdropfunc(notedrop);
    }
    line.setcut(0, true);
    line.setcut(1, true);
    // Read after the cut: a lag of this thread can only shorten what is
    // measured, never lengthen it.
    const uint32_t cut = timerticks.load();
    ASSERT_TRUE(waitfor(
        [this] { return (statusof(0) & NETSTATUS_LOST) && (statusof(1) & NETSTATUS_LOST); }, 600));
    for (int n = 0; n < 2; n++) {
        ASSERT_EQ(dropped[n].load(), 1);
        EXPECT_LE(droppedat[n].load() - cut, uint32_t(packetlayer_timeout.load() + 100)) << "machine " << n;
        LinkCurrent here(machines[n]);
        EXPECT_EQ(getnetsession(), nullptr);
    }
}

TEST_F(TwoMachines, ALineOfRandomBytesFailsTheOpenInBoundedTime)
{
    constexpr uint32_t CONNECT = 3000;
    // The open runs on this (main) thread; another feeds the line.
    std::atomic<bool> done{false};
    std::thread noise([&] {
        std::mt19937 random(7);
        while (!done.load()) {
            if (line.inflight(0) < 4) {
                Bytes bytes(64);
                for (uint8_t& b : bytes)
                    b = uint8_t(random());
                line.inject(0, bytes);
            }
            std::this_thread::yield();
        }
    });
    void* session;
    uint32_t took;
    {
        LinkCurrent here(machines[0]);
        setnetconnecttime(CONNECT);
        const uint32_t start = timerticks.load();
        session = hostnetlink();
        took = timerticks.load() - start;
    }
    done = true;
    noise.join();
    EXPECT_EQ(session, nullptr);
    // The connect time bounds it; the clock runs on by itself, so the margin
    // is what this thread may lag behind it on a loaded machine.
    EXPECT_LE(took, 2 * CONNECT);
    LinkCurrent here(machines[0]);
    EXPECT_EQ(getnetsession(), nullptr);
    EXPECT_EQ(netqueuelength(MACHINE_OPEN), 0u);
    EXPECT_EQ(getlocalmachine(), 0);
}


// What a machine does in a synchronisation of the front ends: barriers, the
// server's direct messages that the other waits for, a value every machine
// takes, and a call made together. 0 once a wait ended without its peer.
int syncround(int n, int round)
{
    if (!syncnetmachines())
        return 0;
    std::vector<uint8_t> buffer(4000);
    for (uint32_t length : {8u, 12u, 70u, 3000u}) {
        if (n == 0) {
            const Bytes m = message(0, 1, length + uint32_t(round));
            if (!sendnetinfo(1, m.data(), uint32_t(m.size())))
                return 0;
        } else {
            uint32_t taken = 0;
            if (!waitnetinfo(1, buffer.data(), uint32_t(buffer.size()), &taken))
                return 0;
        }
    }
    if (n == 0 && !sendnetvalue(uint32_t(round)))
        return 0;
    uint32_t value = 0;
    if (!waitnetvalue(&value))
        return 0;
    netsynccall([](void*) {}, nullptr);
    return syncnetmachines();
}

// Cuts the line while both machines are busy with it (`work` goes on until
// the link fails it, counting its rounds): every wait ends, and both
// machines see the link lost within the dead-link time of the cut.
void TwoMachines::cutwhilebusy(void (*work)(int n, std::atomic<int>& rounds))
{
    std::atomic<int> rounds[2] = {};
    for (int n = 0; n < 2; n++) {
        dropstates[n] = machines[n];
        dropped[n] = 0;
        LinkCurrent here(machines[n]);
        setnetdropfunc(notedrop);
    }
    std::atomic<uint32_t> cut{0};
    std::thread cutter([&] {
        waitfor([&] { return rounds[0].load() >= 3 && rounds[1].load() >= 3; });
        line.setcut(0, true);
        line.setcut(1, true);
        // Read after the cut: a lag here only shortens what is measured.
        cut = timerticks.load();
    });
    both([&](int n) { work(n, rounds[n]); });
    cutter.join();
    for (int n = 0; n < 2; n++) {
        EXPECT_GE(rounds[n].load(), 3) << "machine " << n;
        ASSERT_EQ(dropped[n].load(), 1) << "machine " << n;
        EXPECT_LE(droppedat[n].load() - cut.load(), uint32_t(packetlayer_timeout.load() + 100)) << "machine " << n;
        EXPECT_NE(statusof(n) & NETSTATUS_LOST, 0u) << "machine " << n;
    }
}

TEST_F(TwoMachines, ACutWhileSynchronisingEndsEveryWaitOnBothMachines)
{
    ASSERT_NO_FATAL_FAILURE(open());
    cutwhilebusy([](int n, std::atomic<int>& rounds) {
        for (int round = 0; syncround(n, round); round++)
            rounds++;
    });
}

TEST_F(TwoMachines, ACutWhilePlayingEndsTheFramesOnBothMachines)
{
    ASSERT_NO_FATAL_FAILURE(open());
    cutwhilebusy([](int n, std::atomic<int>& rounds) { lockstep(n, 1 << 30, [&rounds](int) { rounds++; }); });
}

}
