// What the link tests share: a link state of the test's own, a scripted peer
// whose writes are captured, and crafted packets.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/net/connection.h"
#include "link/linkplay.h"
#include "link/linkstate.h"

namespace linktest {

using Bytes = std::vector<uint8_t>;

// The writes of every scripted connection, in order.
struct Capture {
    std::mutex lock;
    std::vector<Bytes> writes;
    int refuse = 0;   // writes to refuse before taking them again
    std::vector<Bytes> take()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<Bytes> all;
        all.swap(writes);
        return all;
    }
};
inline Capture capture;

inline int capturesend(NetConnection*, const void* data, int length)
{
    std::lock_guard<std::mutex> hold(capture.lock);
    if (capture.refuse > 0) {
        capture.refuse--;
        return 0;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    capture.writes.emplace_back(p, p + length);
    return 1;
}
inline const ConnectionLayer capturelayer = {LAYER_RELIABLE, nullptr, capturesend, nullptr, nullptr};

// A packet as a machine sends it: the header, the sequence word, the payload.
inline Bytes packet(int wire, int sender, int kind, int phase, const Bytes& payload = {}, uint16_t sequence = 0)
{
    Bytes p(size_t(wire), 0);
    p[0] = uint8_t((sender & 7) | (kind & 7) << 3 | (phase & 3) << 6);
    writele16(p.data() + 1, sequence);
    for (size_t i = 0; i < payload.size() && 3 + i < p.size(); i++)
        p[3 + i] = payload[i];
    return p;
}

inline Bytes control(int wire, int sender, int code, uint32_t argument)
{
    Bytes payload(5, 0);
    payload[0] = uint8_t(code);
    writele32(payload.data() + 1, argument);
    return packet(wire, sender, LINKKIND_CONTROL, 0, payload);
}

// On the current link state: a link of the type with one scripted peer, as
// this machine's host flag makes it; the peer's connection, whose sends are
// captured.
inline NetConnection* makescriptedpeer(int type, int host, int wire = LINKWIRE_SERIAL)
{
    setlinktype(type);
    setnethost(host);
    NetConnection settings{};
    NetConnection* c = addnetmachine(&settings, host);
    c->layer = &capturelayer;
    c->countdown = 1000;
    setnetpacketsize(wire);
    setnetsession(c);
    return c;
}

// Runs each test on a link state of its own, made current on the test's
// thread.
class LinkFixture : public ::testing::Test {
protected:
    LinkState* state = nullptr;

    void SetUp() override
    {
        initthreads();
        ASSERT_NE(initmemory(1u << 22), 0);
        capture.take();
        capture.refuse = 0;
        state = newlinkstate();
        setcurrentlink(state);
        ASSERT_EQ(initnetlinks(), 1);
    }
    void TearDown() override
    {
        setcurrentlink(state);
        deletelinkstate(state);
        setcurrentlink(nullptr);
        killwintimer();
    }

    // A link of the type with one scripted peer, as this machine's host flag
    // makes it; the peer's connection.
    NetConnection* scriptedpeer(int type, int host, int wire = LINKWIRE_SERIAL)
    {
        return makescriptedpeer(type, host, wire);
    }
    // A second scripted client of a network server.
    NetConnection* anotherclient()
    {
        NetConnection settings{};
        NetConnection* c = addnetmachine(&settings, 1);
        c->layer = &capturelayer;
        c->countdown = 1000;
        setnetpacketsize(LINKWIRE_NETWORK);
        return c;
    }
    void deliver(NetConnection* c, const Bytes& bytes)
    {
        receivenetpackets(c, bytes.data(), int(bytes.size()));
    }
    NetMachine& machine(int number) { return *machinenumbered(*state, number); }
};

}
