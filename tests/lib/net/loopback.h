// An in-memory transport joining two connections, for the packet-layer tests.
//
// Each side's writes travel towards the other side as packets (one write, one
// packet); a datagram link hands them over one whole packet per read, a stream
// link as a run of bytes. Faults are drawn per packet from a seeded generator,
// so a run is repeatable: a packet may vanish, arrive twice, overtake the one
// before it, or arrive with one byte changed. Like a serial line, the link
// calls the connection's receive-notify from its service operation, that is
// from the connection's poll on the secondary timer.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <vector>

#include "lib/net/connection.h"

namespace loopback {

using Bytes = std::vector<uint8_t>;

// Chances in percent, per packet.
struct Faults {
    uint32_t seed = 1;
    int drop = 0;
    int duplicate = 0;
    int reorder = 0;
    int corrupt = 0;
};

class Link {
public:
    explicit Link(bool datagram, uint16_t largestpacket = 0, uint8_t smallestpayload = 0);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    const ConnectionTransport* transport() const { return &table; }
    // Side 0 and side 1.
    void attach(NetConnection* a, NetConnection* b);

    void setfaults(int towards, const Faults& faults);
    // Writes towards the side vanish while cut.
    void setcut(int towards, bool cut);
    // What is in flight towards the side vanishes.
    void flush(int towards);
    // Arrives at the side as one packet, as if the other side had written it.
    void inject(int towards, const Bytes& bytes);
    // The free space the side's writes see.
    void setroom(int side, int bytes);
    // A stream read returns at most this many bytes (0: no limit).
    void setreadlimit(int bytes);
    void setrefuseopen(int side, bool refuse);
    // The side's service reports the link down.
    void setlinkdown(int side, bool down);
    // Runs at the start of each of the side's service calls, on the polling
    // thread and before the link is looked at: a test holds a poll pass there
    // to line it up against another thread.
    void setservicehook(int side, std::function<void()> hook);

    // Every packet the side wrote, in order, before faults.
    std::vector<Bytes> written(int side);
    void cleartap();
    int opens(int side);
    int closes(int side);
    size_t inflight(int towards);

private:
    struct Side {
        NetConnection* connection = nullptr;
        ReceiveNotify notify = nullptr;
        bool open = false;
        bool refuseopen = false;
        bool linkdown = false;
        bool cut = false;
        std::function<void()> servicehook;
        int room = 1 << 20;
        int opens = 0;
        int closes = 0;
        Faults faults;
        std::mt19937 random{1};
        std::deque<Bytes> inbound;     // packets on their way to this side
        size_t frontused = 0;          // bytes of the front packet a stream read took
        std::vector<Bytes> tap;        // what this side wrote
    };

    static Link* find(NetConnection* c, int* side);
    static int topen(NetConnection* c, ReceiveNotify notify);
    static int tclose(NetConnection* c);
    static int tservice(NetConnection* c);
    static int tfreespace(NetConnection* c);
    static int twaiting(NetConnection* c);
    static int tread(NetConnection* c, void* buffer, int count);
    static int twrite(NetConnection* c, const void* data, int count);

    int waitinglocked(int side);

    ConnectionTransport table;
    bool datagram;
    int readlimit = 0;
    std::mutex lock;
    Side sides[2];
};

}
