// Two connections joined by a loopback link, and the secondary timer as the
// tests' tick source: a free-running ticker while connections open, single
// steps afterwards, each waiting for the timer thread's pass to finish.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/net/connection.h"
#include "lib/net/loopback.h"
#include "lib/core/memory.h"
#include "lib/core/manualtimer.h"
#include "lib/core/threads.h"

namespace linkpair {

using loopback::Bytes;

using manualtimer::waitfor;

// One pass of the secondary timer: false when it does not run.
inline bool tick()
{
    if (!wintimerrunning())
        return false;
    const uint32_t before = wintimerpasses();
    signalwintimer();
    return waitfor([before] { return wintimerpasses() != before || !wintimerrunning(); }) && wintimerrunning();
}

inline bool ticks(int n)
{
    for (int i = 0; i < n; i++)
        if (!tick())
            return false;
    return true;
}

// Ticks as fast as the timer thread takes them, on a thread of its own.
class Ticker {
public:
    void start()
    {
        stop();
        running = true;
        thread = std::thread([this] {
            while (running.load()) {
                if (!tick())
                    std::this_thread::yield();
            }
        });
    }
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    ~Ticker() { stop(); }

private:
    std::atomic<bool> running{false};
    std::thread thread;
};

// What one side's owner saw.
struct Owner {
    std::mutex lock;
    std::vector<Bytes> payloads;
    std::atomic<int> closed{0};
    std::atomic<int> refuse{0};    // nonzero: the receive callback refuses
    size_t count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return payloads.size();
    }
    std::vector<Bytes> all()
    {
        std::lock_guard<std::mutex> hold(lock);
        return payloads;
    }
};

struct Pair;
inline Pair* current;

struct Pair {
    loopback::Link link;
    NetConnection a{};
    NetConnection b{};
    Owner owners[2];
    const ConnectionLayer* layer = nullptr;
    int size = 0;
    int window = 0;
    int opened[2] = {0, 0};
    Ticker ticker;

    explicit Pair(bool datagram, uint16_t largestpacket = 0, uint8_t smallestpayload = 0)
        : link(datagram, largestpacket, smallestpayload)
    {
        link.attach(&a, &b);
        current = this;
        for (NetConnection* c : {&a, &b}) {
            c->receive = receive;
            c->closed = closed;
        }
    }
    ~Pair()
    {
        ticker.stop();
        closeconnection(&a);
        closeconnection(&b);
        if (current == this)
            current = nullptr;
    }

    int sideof(NetConnection* c) const { return c == &a ? 0 : 1; }
    NetConnection* side(int n) { return n == 0 ? &a : &b; }

    static int receive(NetConnection* c, const void* payload, int length)
    {
        Owner& o = current->owners[current->sideof(c)];
        if (o.refuse.load())
            return 0;
        const uint8_t* p = static_cast<const uint8_t*>(payload);
        std::lock_guard<std::mutex> hold(o.lock);
        o.payloads.emplace_back(p, p + length);
        return 1;
    }
    static int closed(NetConnection* c, NetConnection* same)
    {
        EXPECT_EQ(c, same);
        current->owners[current->sideof(c)].closed++;
        return 0;
    }
    // While a is opening: opens b once, on the same (main) thread, the way
    // an owner's wait loop would.
    static int openpeer(NetConnection*)
    {
        Pair* p = current;
        if (!p->opened[1]) {
            p->opened[1] = openconnection(&p->b, p->layer, p->link.transport(), p->size, p->window) ? 1 : -1;
        }
        return p->opened[1] < 0;
    }

    // Opens both sides with the ticker running, then stops it: afterwards
    // ticks come only from tick().
    bool open(const ConnectionLayer* l, int packetsize, int windowexponent)
    {
        layer = l;
        size = packetsize;
        window = windowexponent;
        a.abortcheck = openpeer;
        ticker.start();
        opened[0] = openconnection(&a, layer, link.transport(), size, window);
        ticker.stop();
        return opened[0] == 1 && opened[1] == 1;
    }
};

// Per-test set-up of the modules the layers stand on.
inline void setupmodules()
{
    initthreads();
    ASSERT_NE(initmemory(1u << 22), 0);
    packetlayer_timeout = PACKETLAYER_TIMEOUT;
    initconnections();
}

inline void teardownmodules()
{
    restorepacketlayer();
    killwintimer();
}

}
