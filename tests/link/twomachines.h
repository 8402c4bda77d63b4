// Two machines in one process, each on a thread of its own with its own link
// state, joined by a cable: the packet-layer tests' in-memory line, with its
// faults. The timer runs on the manual clock, moved on by a thread of its own
// one tick at a time with a pass of the link service finished after each.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "lib/core/manualtimer.h"
#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/net/connection.h"
#include "lib/net/loopback.h"
#include "link/linkplay.h"
#include "link/linkstate.h"
#include "tickclock.h"

namespace twomachines {

// The machines, the line and the clock. `start` with `ownarena` makes the
// memory arena of its own (a test program whose modules keep blocks in an
// arena of the program's passes false).
class Rig {
public:
    loopback::Link line{false};
    LinkState* machines[2] = {};
    tickclock::Clock clock;

    void start(bool ownarena = true)
    {
        initthreads();
        if (ownarena) {
            ASSERT_NE(initmemory(1u << 24), 0);
        }
        clock.start();
        for (LinkState*& s : machines) {
            s = newlinkstate();
            LinkCurrent here(s);
            ASSERT_EQ(initnetlinks(), 1);
            setlinktype(LINKTYPE_CABLE);
        }
        setnetcabletransport(line.transport());
        // Each machine's peer takes the record numbered 1: the host's free
        // record of the lowest number, and the record the joining machine
        // gives its own old number, 0, when it numbers itself 1.
        line.attach(&machinenumbered(*machines[0], 1)->connection, &machinenumbered(*machines[1], 1)->connection);
    }
    void stop()
    {
        for (LinkState*& s : machines) {
            deletelinkstate(s);
            s = nullptr;
        }
        setcurrentlink(nullptr);
        setnetcabletransport(nullptr);
        clock.stop();
        killwintimer();
    }

    // Runs the work on a thread of each machine, its link current there.
    void both(const std::function<void(int)>& work)
    {
        std::thread threads[2];
        for (int n = 0; n < 2; n++)
            threads[n] = std::thread([this, &work, n] {
                LinkCurrent here(machines[n]);
                work(n);
            });
        for (std::thread& t : threads)
            t.join();
    }
    // Loss 10 %, duplication 5 %, reordering 5 %, corruption 2 % each way.
    void faulty()
    {
        line.setfaults(0, {11, 10, 5, 5, 2});
        line.setfaults(1, {12, 10, 5, 5, 2});
    }
    // The host is machine 0, the joining machine machine 1. The connection
    // layer opens lines on the main thread only: the host opens on this one,
    // and the joining machine's line opens within the host's wait for its
    // peer, from a system task (as the packet-layer tests open their second
    // side); the joining machine then meets the host's first barrier on a
    // thread of its own.
    void open()
    {
        opening = this;
        joined = 0;
        addsystemtask(openjoiner, 0, 0);
        int joinersync = 0;
        std::thread joiner([this, &joinersync] {
            if (!manualtimer::waitfor([this] { return joined.load() != 0; }) || joined.load() < 0)
                return;
            LinkCurrent here(machines[1]);
            waitticks(50);
            joinersync = syncnetmachines();
            setnetidlefunc(checknetabortkeys);
        });
        void* host;
        {
            LinkCurrent here(machines[0]);
            host = hostnetlink();
        }
        joiner.join();
        removesystemtask(openjoiner);
        opening = nullptr;
        ASSERT_NE(host, nullptr);
        ASSERT_EQ(joined.load(), 1);
        ASSERT_EQ(joinersync, 1);
        for (int n = 0; n < 2; n++)
            ASSERT_EQ(numberof(n), n);
    }
    static inline Rig* opening = nullptr;
    std::atomic<int> joined{0};
    static int openjoiner(int, int)
    {
        Rig* t = opening;
        if (!t || t->joined.load() != 0 || !iscurrentthread(THREAD_MAIN))
            return 0;
        LinkCurrent here(t->machines[1]);
        setnethost(0);
        t->joined = opennetlink() ? 1 : -1;
        return 0;
    }
    int numberof(int n)
    {
        LinkCurrent here(machines[n]);
        return getlocalmachine();
    }
    uint32_t statusof(int n)
    {
        LinkCurrent here(machines[n]);
        return getnetstatus();
    }
    uint32_t refusalsof(int n)
    {
        LinkCurrent here(machines[n]);
        return countnetrefusals();
    }
};

}
