// The datagram packet layer: CRC-checked packets, a keep-alive and a dead-link
// time-out; no acknowledgement and no resend.
#include <atomic>
#include <new>

#include "lib/net/connection.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"

namespace {

// Runs a connection layer whose packets either arrive whole or are lost. Opening puts the state
// and its receive buffer in one memory block, stores it in c->state and then passes receivenotify
// and heard to connectpeer. Incoming bytes go from receivenotify through receivepass to take,
// which refreshes the countdown, acts on a close packet or delivers the payload. Sends,
// keep-alives and the close packet all leave through writepacket. Closing frees the state only
// after takeclosedconnection succeeds.
const char* const SITE = "cmn\\unrely";
// One largest packet for a datagram transport; two for a stream, so that the
// rest of a packet always fits behind a whole one.
constexpr uint32_t DATAGRAMBUFFER = DATAGRAM_HEADERSIZE + PACKET_LARGESTPAYLOAD;
constexpr uint32_t STREAMBUFFER = 2 * DATAGRAMBUFFER;

struct UnrelyState {
    NetConnection* connection;
    const ConnectionTransport* transport;
    uint32_t largest;
    // What takeconnectionstate reported about the memory; release hands it back to
    // releaseconnectionstate.
    uint8_t reservedhere;
    // Set by take on the first valid packet while the countdown runs, and read through heard.
    std::atomic<uint8_t> connected;
    uint16_t serial;
    ReceiveBuffer buffer;
    int32_t keepalive;               // poll only
    // Scans that were invalid or had to skip bytes, each counted once however many bytes were
    // skipped.
    std::atomic<uint32_t> garbage;
    Mutex* receivelock;              // one receive-notify at a time
    bool delivered;                  // the current receive pass delivered a payload
};

// Wraps from 65535 to 0, so a serial is not unique for ever.
std::atomic<uint16_t> nextserial{1};

UnrelyState* stateof(const NetConnection* c)
{
    return static_cast<UnrelyState*>(c->state);
}

int heard(NetConnection* c)
{
    return stateof(c)->connected.load();
}

// Builds and writes a packet when the transport has room for all of it.
int writepacket(UnrelyState* s, uint8_t length, const void* payload)
{
    uint8_t packet[DATAGRAMBUFFER];
    const uint32_t n = writedatagram(packet, length, payload);
    NetConnection* c = s->connection;
    // Asking for room first keeps a stream from ending up with part of a packet, which would put
    // the receiver out of step.
    if (!n || s->transport->freespace(c) < int(n))
        return 0;
    return s->transport->write(c, packet, int(n)) == int(n);
}

int sendclose(NetConnection* c)
{
    return writepacket(stateof(c), DATAGRAM_CLOSE, nullptr);
}

void take(NetConnection* c, const PacketScan& scan, const uint8_t* bytes)
{
    UnrelyState* s = stateof(c);
    // A valid packet behind skipped bytes counts as garbage and is still handled; an invalid scan
    // is only counted.
    if (!scan.valid || scan.skipped)
        s->garbage.fetch_add(1);
    if (!scan.valid)
        return;
    // A countdown that has reached zero is not started again here, so a late packet does not
    // revive the link.
    if (c->countdown.load()) {
        refreshcountdown(c);
        s->connected = 1;
    }
    if (scan.close) {
        tracepacket(2, "closeconnmsg", s->serial, c);
        shutdownconnection(c, s->transport, s->serial);
        return;
    }
    // An empty packet is a keep-alive: refreshing the countdown above was its whole purpose.
    if (scan.length == 0)
        return;
    tracepacket(3, "recv", s->serial, c);
    c->receive(c, bytes + scan.skipped + DATAGRAM_HEADERSIZE, int(scan.length));
    s->delivered = true;
}

void receivenotify(NetConnection* c)
{
    UnrelyState* s = stateof(c);
    if (!s)
        return;
    lockmutex(s->receivelock);
    tracepacket(5, "recvnotify", s->serial, c);
    // The countdown is read again on each turn because take may have shut the connection down
    // during the last pass.
    while (c->countdown.load() && s->transport->waiting(c) > 0) {
        s->delivered = false;
        receivepass(c, s->transport, &s->buffer, datagramformat, s->largest, take);
        // Without this, the unfinished start of a packet that stays waiting would keep the loop
        // spinning.
        if (!s->delivered)
            break;
    }
    unlockmutex(s->receivelock);
}

void release(NetConnection* c)
{
    UnrelyState* s = stateof(c);
    // Copied first, because the state is destroyed before releaseconnectionstate needs the value.
    const bool here = s->reservedhere;
    freemutex(s->receivelock);
    s->~UnrelyState();
    releaseconnectionstate(c, here);
}

}

const ConnectionLayer unrelylayer = {LAYER_DATAGRAM, openunrelyconnection, sendunrelypacket, pollunrelyconnection,
                                     closeunrelyconnection};

int openunrelyconnection(NetConnection* c, const ConnectionTransport* t, int packetsize, int)
{
    if (!t)
        return 0;
    const uint32_t largest = checkopen(c, t, packetsize, DATAGRAM_HEADERSIZE, SITE);
    const uint32_t buffersize = t->datagram ? DATAGRAMBUFFER : STREAMBUFFER;
    const uint32_t total = uint32_t(sizeof(UnrelyState)) + buffersize;
    // Without a connection the call only reports the bytes a connection needs, state plus buffer.
    if (!c)
        return int(total);

    bool here;
    void* memory = takeconnectionstate(c, total, SITE, &here);
    if (!memory)
        return 0;
    UnrelyState* s = new (memory) UnrelyState{};
    s->connection = c;
    s->transport = t;
    s->largest = largest;
    s->reservedhere = here;
    s->serial = nextserial.fetch_add(1);
    // The buffer starts right behind the state, which is why total adds the two sizes.
    s->buffer = ReceiveBuffer{static_cast<uint8_t*>(memory) + sizeof(UnrelyState), buffersize, 0};
    s->keepalive = c->timeout1;
    s->receivelock = allocmutex();
    // Must be set before connectpeer, since receivenotify and heard find the state through it.
    c->state = s;
    if (connectpeer(c, t, receivenotify, heard, s->serial, SITE))
        return 1;
    release(c);
    return 0;
}

int sendunrelypacket(NetConnection* c, const void* data, int length)
{
    if (!c || !c->countdown.load() || !c->state)
        return 0;
    UnrelyState* s = stateof(c);
    if (length < 0 || uint32_t(length) > s->largest) {
        libfatal(SITE, __LINE__, "sendpacket - TOO MUCH DATA TO FIT INTO ONE PACKET.\n");
        return 0;
    }
    // No room: the packet is dropped, as any datagram may be.
    writepacket(s, uint8_t(length), data);
    return 1;
}

void pollunrelyconnection(NetConnection* c)
{
    UnrelyState* s = stateof(c);
    if (!s || !pollcountdown(c, s->transport, s->serial))
        return;
    // With timeout1 at 3, three polls count down to 0 and the fourth sends. If the packet finds no
    // room, the counter stays at 0 and the next poll tries again.
    if (s->keepalive > 0)
        s->keepalive--;
    else if (writepacket(s, 0, nullptr))
        s->keepalive = c->timeout1;
}

int closeunrelyconnection(NetConnection* c)
{
    if (!c || !c->state || !connectionlisted(c))
        return 0;
    UnrelyState* s = stateof(c);
    tracepacket(1, "ClosePktConn", s->serial, c);
    // The close packet is built from the state, so this has to come before release.
    closelink(c, s->transport, sendclose);
    if (!takeclosedconnection(c))
        return 0;
    release(c);
    return 1;
}

uint32_t unrelygarbage(const NetConnection* c)
{
    return c && c->state ? stateof(c)->garbage.load() : 0;
}
