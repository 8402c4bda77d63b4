// The IPX transport of the network game sessions (see ipxtransport.h).
#include "link/net/ipxtransport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "lib/core/bytes.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/net/ipx.h"
#include "link/net/gamesession.h"

// One received datagram with what the queue needs to know about it. The header and data stay as
// they arrived in the datagram array, while the code and sender are kept decoded so that a queue
// walk needs no parsing.
struct IpxBuffer {
    // Serves both lists: a buffer hangs either on the free list or on the received queue, so one
    // link is enough.
    IpxBuffer* link;
    uint32_t received;   // system ticks
    int32_t length;      // data bytes after the header
    uint8_t sender[NETADDRESS_BYTES];
    uint32_t code;
    // Set by discardipxdatagrams. The buffer stays in the queue, skipped by the pending check,
    // until a receive walks past and frees it.
    bool stale;
    uint8_t datagram[IPXHEADER_BYTES + IPXDATA_BYTES];
};

// One open socket with a fixed pool of buffers. The buffers are members, so nothing is allocated
// per datagram and deleting the state frees them all; no pointer to one may outlive it.
struct IpxSocketState {
    std::recursive_mutex lock;   // the two queues and the wanted name
    uint16_t number = 0;
    // The name being searched for; an empty one means that no search runs. The extra byte keeps a
    // name of full length terminated.
    char wanted[IPX_NAMESIZE + 1] = {};
    int socket = -1;
    uint8_t local[NETADDRESS_BYTES] = {};
    IpxBuffer* freehead = nullptr;
    IpxBuffer* oldest = nullptr;
    IpxBuffer* newest = nullptr;
    IpxBuffer buffers[IPXBUFFERS];
};

namespace {

// Counts over all sockets, whose locks are separate, hence the atomic.
std::atomic<uint32_t> dropped{0};
bool registered = false;

intptr_t slotstart(void*, const void*, const void*)
{
    initthreads();
    return intptr_t(os::IPXLARGESTDATAGRAM);
}

intptr_t slotstop(void*, const void*, const void*)
{
    return 1;
}

// The socket number travels in the pointer's own value and is never dereferenced; only its low 16
// bits count, so 0x12345 opens 0x2345.
intptr_t slotopen(void*, const void* number, const void*)
{
    return reinterpret_cast<intptr_t>(openipxstate(uint16_t(reinterpret_cast<uintptr_t>(number))));
}

intptr_t slotclose(void* state, const void*, const void*)
{
    return closeipxstate(static_cast<IpxSocketState*>(state));
}

// Reads the first two address bytes as a big-endian number: 03 E8 gives 1000. A null address gives
// 0.
intptr_t slotaddressword(void*, const void* address, const void*)
{
    return address ? intptr_t(readbe16(address)) : 0;
}

intptr_t slotadvertise(void* state, const void* name, const void*)
{
    return advertiseipxname(static_cast<IpxSocketState*>(state), static_cast<const char*>(name));
}

intptr_t slotunadvertise(void*, const void*, const void*)
{
    return closeipxsocket();
}

intptr_t slotsearch(void* state, const void* name, const void*)
{
    return searchipxname(static_cast<IpxSocketState*>(state), static_cast<const char*>(name));
}

intptr_t slotendsearch(void* state, const void*, const void*)
{
    return endipxsearch(static_cast<IpxSocketState*>(state));
}

intptr_t slotcompare(void*, const void* a, const void* b)
{
    return compareipxaddress(static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b));
}

// The table's common signature makes the argument const, but here it is the caller's output
// buffer, so the const is cast away.
intptr_t slotlocal(void* state, const void* out, const void*)
{
    copyipxaddress(static_cast<IpxSocketState*>(state), static_cast<uint8_t*>(const_cast<void*>(out)));
    return 1;
}

intptr_t slotready(void*, const void*, const void*)
{
    return 1;
}

intptr_t slotpending(void* state, const void*, const void*)
{
    return ipxdatagramspending(static_cast<IpxSocketState*>(state));
}

intptr_t slotsend(void* state, const void* args, const void*)
{
    const IpxSend* a = static_cast<const IpxSend*>(args);
    return sendipxdatagram(static_cast<IpxSocketState*>(state), a->to, a->code, a->data, a->length);
}

intptr_t slotreceive(void* state, const void* args, const void*)
{
    const IpxReceive* a = static_cast<const IpxReceive*>(args);
    return receiveipxdatagram(static_cast<IpxSocketState*>(state), a->address, a->code, a->buffer, a->size);
}

intptr_t slotdiscard(void* state, const void* args, const void*)
{
    const IpxDiscard* a = static_cast<const IpxDiscard*>(args);
    return discardipxdatagrams(static_cast<IpxSocketState*>(state), a->address, a->code);
}

// Takes the buffer off the received queue (`before` is the one ahead of it).
void unlink(IpxSocketState& s, IpxBuffer* before, IpxBuffer* b)
{
    (before ? before->link : s.oldest) = b->link;
    // If the tail goes, the queue ends at its predecessor. Taking the only buffer leaves both ends
    // null, which intake relies on to start a new queue.
    if (s.newest == b)
        s.newest = before;
    b->link = s.freehead;
    s.freehead = b;
}

// Moves what waits at the socket into free buffers (the state's lock held).
void intake(IpxSocketState& s)
{
    // Each datagram is read into the head of the free list, which is taken off only once the
    // datagram is accepted, so a consumed or dropped one needs no cleanup. When no buffer is free
    // the loop ends and later datagrams are left at the socket.
    while (IpxBuffer* b = s.freehead) {
        os::IpxAddress from{};
        const int n = os::ipxreceive(s.socket, b->datagram, sizeof b->datagram, &from);
        if (n < 0)
            return;
        // During a search the discovery's replies are consumed here.
        if (s.wanted[0] && parseipxreply(&s, &from, b->datagram, n))
            continue;
        // Too short for a header counts as code 0. That code must not enter the queue, because
        // receiveipxdatagram hands back 0 to say that nothing was received.
        const uint32_t code = n >= IPXHEADER_BYTES ? readbe32(b->datagram) : 0;
        if (code == 0) {
            dropped++;
            continue;
        }
        // The free list has to move on before the link is cleared for the buffer's new place at
        // the tail.
        s.freehead = b->link;
        b->link = nullptr;
        b->received = systemticks.load();
        b->length = n - IPXHEADER_BYTES;
        b->code = code;
        b->stale = false;
        netaddressfromipx(from, b->sender);
        (s.newest ? s.newest->link : s.oldest) = b;
        s.newest = b;
    }
}

}

// The entries are positional: a slot's place in the list decides which operation it serves, and
// null marks those this transport does not provide.
NetTransportDesc ipxtransportdesc = {
    "DOS IPX compatible",
    {0x121EC2E0, 0x499E, 0x11CF, {0xAD, 0x1C, 0x00, 0x20, 0xAF, 0xD3, 0xBD, 0x3F}},
    {slotstart, slotstop, slotopen, slotclose, slotaddressword, slotadvertise, slotunadvertise, slotsearch,
     slotendsearch, nullptr, nullptr, slotcompare, slotlocal, nullptr, slotready, slotpending, slotsend, slotreceive,
     slotdiscard},
    0,
    {1, 0, 0},
};

void netaddressfromipx(const os::IpxAddress& ipx, uint8_t* address)
{
    std::memset(address, 0, NETADDRESS_BYTES);
    std::memcpy(address, &ipx, sizeof ipx);
}

os::IpxAddress ipxfromnetaddress(const uint8_t* address)
{
    os::IpxAddress a;
    std::memcpy(&a, address, sizeof a);
    return a;
}

void makeipxbroadcast(uint16_t socket, os::IpxAddress* out)
{
    *out = os::ipxbroadcast(socket);
}

IpxSocketState* openipxstate(uint16_t number)
{
    initthreads();
    IpxSocketState* s = new IpxSocketState;
    s->number = number;
    // Filled from the last buffer down, so the first one ends up at the head.
    for (int i = IPXBUFFERS - 1; i >= 0; i--) {
        s->buffers[i].link = s->freehead;
        s->freehead = &s->buffers[i];
    }
    os::IpxAddress bound{};
    s->socket = os::ipxopen(number, &bound);
    // closeipxstate copes with a socket that never opened, so both failures share one way out.
    if (s->socket < 0 || os::ipxsetbroadcast(s->socket, true) != 0) {
        closeipxstate(s);
        return nullptr;
    }
    netaddressfromipx(bound, s->local);
    return s;
}

// Takes no lock, since the lock dies with the state: no other thread may still be using it.
int closeipxstate(IpxSocketState* s)
{
    if (!s)
        return 0;
    if (s->socket >= 0)
        os::ipxclose(s->socket);
    delete s;
    return 1;
}

int sendipxdatagram(IpxSocketState* s, const uint8_t* to, uint32_t code, const void* data, int length)
{
    if (!s || length < 0 || (length && !data))
        return 0;
    // Longer data is cut to fit the local datagram, and the result then tells whether the cut
    // datagram went out whole.
    length = std::min(length, IPXDATA_BYTES);
    uint8_t datagram[IPXHEADER_BYTES + IPXDATA_BYTES];
    writebe32(datagram, code);
    if (length)
        std::memcpy(datagram + IPXHEADER_BYTES, data, size_t(length));
    const os::IpxAddress where = to ? ipxfromnetaddress(to) : os::ipxbroadcast(s->number);
    // Not under the library lock: in a software game the drawing thread holds
    // it for a whole frame and may wait on the link meanwhile (its lock, or a
    // timer tick whose callback takes it), so a send that waited on the
    // display stopped both machines. The sockets are safe from any thread.
    const int n = os::ipxsend(s->socket, where, datagram, size_t(IPXHEADER_BYTES + length));
    return n == IPXHEADER_BYTES + length;
}

int receiveipxdatagram(IpxSocketState* s, uint8_t* address, uint32_t* code, void* buffer, int size)
{
    if (!code)
        return 0;
    if (!s) {
        *code = 0;
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(s->lock);
    intake(*s);
    const uint32_t now = systemticks.load();
    IpxBuffer* before = nullptr;
    for (IpxBuffer* b = s->oldest; b;) {
        IpxBuffer* next = b->link;
        // The unsigned difference survives a wrap of the tick counter: received at 0xFFFFFFF0 and
        // read at 0x10 gives 32 ticks. Expired buffers are freed in passing, and the predecessor
        // then stays as it is.
        if (b->stale || now - b->received > IPXSTALETICKS) {
            unlink(*s, before, b);
        } else if (b->code != *code || (address && compareipxaddress(b->sender, address))) {
            // A datagram of 40 bytes read with a size of 16 yields 16, and the rest goes with the
            // freed buffer. A negative size yields 0.
            const int n = std::clamp(std::min(size, int(b->length)), 0, IPXDATA_BYTES);
            if (n && buffer)
                std::memcpy(buffer, b->datagram + IPXHEADER_BYTES, size_t(n));
            if (address)
                std::memcpy(address, b->sender, NETADDRESS_BYTES);
            *code = b->code;
            unlink(*s, before, b);
            return n;
        } else {
            before = b;
        }
        b = next;
    }
    *code = 0;
    return 0;
}

int discardipxdatagrams(IpxSocketState* s, const uint8_t* address, uint32_t code)
{
    if (!s)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(s->lock);
    intake(*s);
    // Only marks, so the links stay intact during the walk. Intake ran first, so datagrams already
    // waiting at the socket are covered as far as free buffers allowed.
    for (IpxBuffer* b = s->oldest; b; b = b->link)
        if (b->code == code && (!address || compareipxaddress(b->sender, address)))
            b->stale = true;
    return 1;
}

int ipxdatagramspending(IpxSocketState* s)
{
    if (!s)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(s->lock);
    intake(*s);
    for (IpxBuffer* b = s->oldest; b; b = b->link)
        if (!b->stale)
            return 1;
    return 0;
}

void copyipxaddress(IpxSocketState* s, uint8_t* address)
{
    if (s && address)
        std::memcpy(address, s->local, NETADDRESS_BYTES);
}

// Nonzero means equal, the reverse of memcmp. Bytes 4 to 11 decide and the first four are ignored;
// a null on either side never matches.
int compareipxaddress(const uint8_t* a, const uint8_t* b)
{
    return a && b && std::memcmp(a + 4, b + 4, 8) == 0;
}

int advertiseipxname(IpxSocketState* s, const char* name)
{
    if (!s || !name)
        return 0;
    return openipxsocket(s, s->local, name);
}

int searchipxname(IpxSocketState* s, const char* name)
{
    if (!s || !name)
        return 0;
    {
        // The name is in place before the query goes out, so that an early reply finds it. Replies
        // are handled only in intake, so a search advances only while someone receives, discards
        // or asks for pending datagrams.
        std::lock_guard<std::recursive_mutex> hold(s->lock);
        std::memset(s->wanted, 0, sizeof s->wanted);
        std::memcpy(s->wanted, name, strnlen(name, IPX_NAMESIZE));
    }
    return broadcastipxquery(s->socket);
}

int endipxsearch(IpxSocketState* s)
{
    if (!s)
        return 1;
    std::lock_guard<std::recursive_mutex> hold(s->lock);
    std::memset(s->wanted, 0, sizeof s->wanted);
    return 1;
}

void sendipxto(void* state, const uint8_t* address, const char* name)
{
    // Called from the intake, which holds the state's lock.
    IpxSocketState* s = static_cast<IpxSocketState*>(state);
    // Replies for other names, or arriving with no search running, are ignored.
    if (!s || !address || !name || !s->wanted[0] || std::strncmp(name, s->wanted, IPX_NAMESIZE) != 0)
        return;
    uint8_t to[NETADDRESS_BYTES];
    os::IpxAddress ipx;
    std::memcpy(&ipx, address, sizeof ipx);
    netaddressfromipx(ipx, to);
    // The length includes the terminating zero. sendipxdatagram takes no state lock, so this works
    // from inside the intake.
    sendipxdatagram(s, to, SESSCODE_SRV, s->wanted, int(std::strlen(s->wanted) + 1));
}

uint32_t ipxdropped()
{
    return dropped.load();
}

const NetGuid* registeripxservice(const char* name)
{
    if (!registered) {
        slotstart(nullptr, nullptr, nullptr);
        // Opening and closing a socket first shows whether IPX works here; without it nothing is
        // registered and the caller gets null.
        IpxSocketState* probe = openipxstate(0);
        if (!probe)
            return nullptr;
        closeipxstate(probe);
        if (!registernetservice(&sessionservicetable, &ipxtransportdesc))
            return nullptr;
        // The pointer is kept, not the text, so the caller's string must last until
        // unregisteripxservice restores the built-in name. Once registered, further calls ignore
        // the name and just return the identifier.
        if (name)
            ipxtransportdesc.name = name;
        ipxtransportdesc.registered = 1;
        setipxmatchfunc(sendipxto);
        registered = true;
        slotstop(nullptr, nullptr, nullptr);
    }
    return &ipxtransportdesc.guid;
}

void unregisteripxservice()
{
    registered = false;
    ipxtransportdesc.registered = 0;
    ipxtransportdesc.name = "DOS IPX compatible";
}
