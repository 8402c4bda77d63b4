/*
 * Carries packets reliably and in order over a transport that may lose or damage them. sendpacket
 * numbers a packet, transmits it and keeps it on the sent list until the peer acknowledges it;
 * pollpacketconnection resends what has waited too long and sends an acknowledgement when nothing
 * else has carried one. Incoming bytes reach receivenotify, where take files a data packet under
 * its sequence number and deliver passes packets to the owner in sequence. Both directions share
 * the state block hung on the connection, which exists from openpacketconnection until release,
 * and its queue locks are taken in a fixed order.
 */
#include "lib/net/reliable.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "lib/core/bytes.h"
#include "lib/core/queue.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"

const PacketFormat reliableformat = {RELIABLE_HEADERSIZE, 4, 3, false};

namespace {

const char* const SITE = "cmn\\packet";
constexpr uint32_t DATAGRAMBUFFER = 256;
constexpr uint32_t STREAMBUFFER = 512;
// A packet carries the low seven bits of a sequence number, while the counters here are 32 bits
// wide. A code or acknowledgement byte above this mask is not a sequence number.
constexpr uint32_t SEQUENCEMASK = 0x7F;

// The lock order: the okay list's (held by a receive-notify throughout), then
// the sent list's (sequence counters, acknowledgements, every transmission),
// then the others' own, taken only inside single queue operations.
struct ReliableState {
    NetConnection* connection;
    const ConnectionTransport* transport;
    uint32_t largest;
    uint8_t reservedhere;
    uint8_t serial;
    // 0 after a data packet has arrived, 1 once receivenotify has looked for a gap, so the same
    // gap is not found again until more data comes.
    uint8_t nakcheck;                  // receive side
    std::atomic<int32_t> validpackets;
    // Belongs to no queue and is reused for each control packet, under the sent list's lock.
    PacketElement* control;
    ReceiveBuffer buffer;
    int32_t garbage;                   // this receive-notify
    std::atomic<uint32_t> garbagetotal;
    // Polls left before an acknowledgement goes out by itself; ackbyte restarts it whenever a
    // packet is about to carry one.
    std::atomic<int32_t> ackcountdown;
    // Sequence number of the next new packet.
    uint32_t nextsend;                 // under the sent list's lock
    uint32_t lastack;                  // under the sent list's lock
    // Send elements move between this list and the sent list, so their fixed number limits the
    // packets in flight.
    Queue freelist;
    Queue sentlist;
    // Next sequence to hand to the owner. The wait and okay lists together cover the sequences
    // from here up to nextwait - 1, one slot for each.
    uint32_t nextrecv;                 // written under the sent list's lock by the receive side
    uint32_t nextwait;                 // likewise
    // Empty slots, each already numbered with the sequence it expects.
    Queue waitlist;
    // Slots filled by a received packet that the owner has not taken yet.
    Queue okaylist;
    bool stored;                       // the current receive pass stored a data packet
};

std::atomic<uint8_t> nextserial{1};

ReliableState* stateof(const NetConnection* c)
{
    return static_cast<ReliableState*>(c->state);
}

// The priority of an element in all four queues, so that the lowest sequence is the oldest.
uint32_t sequenceof(void* element, void*)
{
    return static_cast<PacketElement*>(element)->sequence;
}

PacketElement* headof(Queue* queue)
{
    return static_cast<PacketElement*>(qfindindex(queue, 0));
}

class Locked {
public:
    explicit Locked(Queue& queue) : m(queue.mutex) { lockmutex(m); }
    ~Locked() { unlockmutex(m); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    Mutex* m;
};

void trace(int level, const char* tag, const ReliableState* s)
{
    tracepacket(level, tag, s->serial, s->connection);
}

// The acknowledgement every outgoing packet carries; under the sent list's lock.
uint8_t ackbyte(ReliableState* s)
{
    // The lowest sequence still awaited is the first one missing, so everything before it has
    // arrived. An empty wait list means that all slots are filled, up to nextwait - 1. If 129 is
    // the lowest awaited, 128 is acknowledged and goes out as 0.
    const uint32_t first = qlength(&s->waitlist) ? qlowpriority(&s->waitlist) : s->nextwait;
    s->ackcountdown = s->connection->timeout1;
    trace(3, "ACKt", s);
    return uint8_t((first - 1) & SEQUENCEMASK);
}

// One transmission of a data packet; under the sent list's lock.
bool transmit(ReliableState* s, PacketElement* e, bool first)
{
    NetConnection* c = s->connection;
    uint8_t* p = packetbytes(e);
    const int total = int(RELIABLE_HEADERSIZE + p[1]);
    // Without room for the whole packet nothing is written. A timer of 1 runs out when a poll next
    // counts it down, which makes the packet due again.
    if (s->transport->freespace(c) < total) {
        e->timer = 1;
        trace(3, first ? "busy" : "hold", s);
        return false;
    }
    // Set anew at each transmission, so a resent packet carries the current acknowledgement; the
    // packet must be sealed after this change.
    p[3] = ackbyte(s);
    sealpacket(p, uint32_t(total), reliableformat);
    if (s->transport->write(c, p, total) == total) {
        e->timer = c->timeout3;
        trace(3, first ? "sent" : "rsnd", s);
        return true;
    }
    e->timer = 1;
    trace(1, "write failure", s);
    return false;
}

// An acknowledgement, negative acknowledgement or close, built in the control element.
int sendcontrol(ReliableState* s, uint8_t code)
{
    NetConnection* c = s->connection;
    Locked hold(s->sentlist);
    // On lack of room the acknowledgement countdown is left alone, so a due acknowledgement is
    // tried again at the next poll.
    if (s->transport->freespace(c) < int(RELIABLE_HEADERSIZE))
        return 0;
    uint8_t* p = packetbytes(s->control);
    // Length 0 marks a control packet: the peer then reads the code as a request and not as the
    // number of some data.
    writereliable(p, 0, code, ackbyte(s), nullptr);
    return s->transport->write(c, p, int(RELIABLE_HEADERSIZE)) == int(RELIABLE_HEADERSIZE);
}

int sendclose(NetConnection* c)
{
    return sendcontrol(stateof(c), RELIABLE_CLOSE);
}

// One acknowledgement covers all packets up to its number. A repeated one widens to lastack
// itself, and an older one to a number past nextsend; neither moves lastack.
void acknowledged(ReliableState* s, uint8_t byte)
{
    Locked hold(s->sentlist);
    const uint32_t ack = widensequence(byte, s->lastack);
    if (ack > s->lastack && ack < s->nextsend) {
        s->lastack = ack;
        trace(3, "ackr", s);
    } else {
        trace(3, "ack?", s);
    }
    while (qlength(&s->sentlist) && qlowpriority(&s->sentlist) <= s->lastack)
        qpush(&s->freelist, qpop(&s->sentlist));
}

void rejected(ReliableState* s, uint8_t byte)
{
    Locked hold(s->sentlist);
    if (!qlength(&s->sentlist))
        return;
    // Widened from the oldest unacknowledged packet, as the peer can only miss one from there on.
    const uint32_t sequence = widensequence(byte, qlowpriority(&s->sentlist));
    if (auto* e = static_cast<PacketElement*>(qfindpriority(&s->sentlist, sequence))) {
        // Makes the packet due; the next poll resends it.
        e->timer = 0;
        trace(3, "nakr", s);
    }
}

// One parse of a receive pass.
void take(NetConnection* c, const PacketScan& scan, const uint8_t* bytes)
{
    ReliableState* s = stateof(c);
    // Bytes skipped before a good packet count as garbage too, but the packet itself is still
    // used.
    if (!scan.valid || scan.skipped) {
        s->garbage++;
        s->garbagetotal.fetch_add(1);
    }
    if (!scan.valid)
        return;
    const uint8_t* p = bytes + scan.skipped;
    // A countdown of 0 means the connection is down, and a late packet must not bring it back.
    if (c->countdown.load())
        refreshcountdown(c);
    s->validpackets.fetch_add(1);
    ReliablePacketHeader header;
    readreliableheader(p, RELIABLE_HEADERSIZE + scan.length, &header);
    // Handled before the kind of packet is looked at, since data and control packets both carry an
    // acknowledgement.
    if (header.ack <= SEQUENCEMASK)
        acknowledged(s, header.ack);
    if (header.length > 0) {
        if (header.code > SEQUENCEMASK)
            return;
        s->nakcheck = 0;
        // With nextrecv at 10, code 12 becomes 12, but a repeated 9 becomes 137, for which no slot
        // waits, so it is dropped.
        const uint32_t sequence = widensequence(header.code, s->nextrecv);
        // Taking the slot off the wait list also makes a second copy of the same packet find none.
        auto* slot = static_cast<PacketElement*>(qfetchpriority(&s->waitlist, sequence));
        if (!slot)
            return;   // a duplicate, or beyond the window
        std::memcpy(packetbytes(slot), p, RELIABLE_HEADERSIZE + scan.length);
        qinsert(&s->okaylist, slot);
        s->stored = true;
        // A control packet with a sequence number as its code asks for that packet again. A code
        // without a branch here has no effect beyond its acknowledgement.
        trace(3, "qdat", s);
    } else if (header.code <= SEQUENCEMASK) {
        rejected(s, header.code);
    } else if (header.code == RELIABLE_CLOSE) {
        trace(2, "closeconnmsg", s);
        shutdownconnection(c, s->transport, s->serial);
    }
}

// Hands over the packets that are next in line until the owner refuses one.
void deliver(ReliableState* s)
{
    NetConnection* c = s->connection;
    // Stops at the first missing sequence, even if later packets are already stored.
    while (auto* e = static_cast<PacketElement*>(qfetchpriority(&s->okaylist, s->nextrecv))) {
        uint8_t* p = packetbytes(e);
        // The owner is called under the okay list's lock but without the sent list's. A refused
        // packet goes back and is offered again at a later receive-notify.
        if (!c->receive(c, p + RELIABLE_HEADERSIZE, p[1])) {
            qinsert(&s->okaylist, e);
            trace(3, "deny", s);
            break;
        }
        trace(3, "recv", s);
        // The slot waits again, half a window further on.
        Locked hold(s->sentlist);
        // Both counters advance together, which keeps the window at its size. With three slots,
        // delivering 1 turns its slot into the one for 4. The sent list's lock keeps ackbyte from
        // reading a half-made change.
        e->sequence = s->nextwait++;
        s->nextrecv++;
        e->timer = 0;
        qinsert(&s->waitlist, e);
    }
}

void receivenotify(NetConnection* c)
{
    ReliableState* s = stateof(c);
    if (!s)
        return;
    Locked hold(s->okaylist);
    trace(5, "recvnotify", s);
    s->garbage = 0;
    if (!c->countdown.load())
        return;
    // Repeats while data comes in, because delivered packets free slots for sequences that had
    // none before.
    do {
        s->stored = false;
        if (s->transport->waiting(c) > 0)
            receivepass(c, s->transport, &s->buffer, reliableformat, s->largest, take);
        deliver(s);
    } while (s->stored && c->countdown.load());

    bool gap = false;
    if (!s->nakcheck) {
        // A packet is stored but not the next in line, so one before it is missing. If the lowest
        // stored is nextrecv, the owner merely refused it.
        gap = qlength(&s->okaylist) && qlowpriority(&s->okaylist) != s->nextrecv;
        s->nakcheck = 1;
    }
    if ((gap || s->garbage > 0) && c->countdown.load()) {
        // Ask again for the lowest sequence still missing, at most once per
        // negative-acknowledgement interval.
        if (PacketElement* missing = headof(&s->waitlist)) {
            // Counts the receive-notifies that get this far, not polls. A new slot starts at 0, so
            // its first request goes out at once; when sending fails the timer stays at or below 0
            // and the next pass tries again.
            const int32_t before = missing->timer--;
            if (before <= 0 && sendcontrol(s, uint8_t(missing->sequence & SEQUENCEMASK))) {
                missing->timer = c->timeout2;
                trace(4, gap ? "bad#" : "grbg", s);
                trace(3, "NAKt", s);
            }
        }
    }
}

// Tells connectpeer that the peer has sent at least one valid packet.
int heard(NetConnection* c)
{
    return stateof(c)->validpackets.load() > 0;
}

void release(NetConnection* c)
{
    ReliableState* s = stateof(c);
    // Read before the state is destroyed, as it lies in the memory being given back.
    const bool here = s->reservedhere;
    // In the reverse order of qinit: the pool hands its mutexes out last
    // freed first, so the next connection's lists get them in the same roles
    // and a lock-order checker keeps seeing one order.
    qfree(&s->okaylist);
    qfree(&s->waitlist);
    qfree(&s->sentlist);
    qfree(&s->freelist);
    s->~ReliableState();
    releaseconnectionstate(c, here);
}

// Keeps the parts carved from one block at multiples of eight from its start: 13 becomes 16, and
// 16 stays 16.
uint32_t roundup8(uint32_t n)
{
    return (n + 7) & ~7u;
}

// The text must already be terminated, since the new piece goes at its end. What does not fit is
// cut off.
void append(char* text, size_t size, const char* format, uint32_t value)
{
    const size_t used = std::strlen(text);
    if (used + 1 < size)
        std::snprintf(text + used, size - used, format, value);
}

}

// The dump functions compare a connection's layer with this address before they treat its state as
// a ReliableState.
const ConnectionLayer packetlayer = {LAYER_RELIABLE, openpacketconnection, sendpacket, pollpacketconnection,
                                     closepacketconnection};

// Builds and seals a whole packet and returns its size, or 0 with nothing written when the payload
// is too long. The payload may be null when the length is 0.
uint32_t writereliable(uint8_t* packet, uint8_t length, uint8_t code, uint8_t ack, const void* payload)
{
    if (length > PACKET_LARGESTPAYLOAD)
        return 0;
    packet[0] = PACKET_MARK;
    packet[1] = length;
    packet[2] = code;
    packet[3] = ack;
    if (length)
        std::memcpy(packet + RELIABLE_HEADERSIZE, payload, length);
    sealpacket(packet, RELIABLE_HEADERSIZE + length, reliableformat);
    return RELIABLE_HEADERSIZE + length;
}

// Only splits the bytes into fields; the mark and the checksum are not verified here.
int readreliableheader(const uint8_t* packet, uint32_t n, ReliablePacketHeader* header)
{
    if (!packet || n < RELIABLE_HEADERSIZE)
        return 0;
    header->mark = packet[0];
    header->length = packet[1];
    header->code = packet[2];
    header->ack = packet[3];
    header->crc = uint16_t(readbe16(packet + 4));
    return 1;
}

// Finds the smallest number not below the reference with the same low seven bits. For reference
// 130, value 5 gives 133, while value 1 first gives 129, which is too low, and so becomes 257.
uint32_t widensequence(uint32_t value, uint32_t reference)
{
    uint32_t wide = (reference & ~SEQUENCEMASK) | (value & SEQUENCEMASK);
    if (wide < reference)
        wide += SEQUENCEMASK + 1;
    return wide;
}

int openpacketconnection(NetConnection* c, const ConnectionTransport* t, int packetsize, int window)
{
    if (!t)
        return 0;
    const uint32_t largest = checkopen(c, t, packetsize, RELIABLE_HEADERSIZE, SITE);
    const int exponent = std::clamp(window, 2, 7);
    // The window is an exponent: 2 gives 1 slot, 3 gives 3 and 7 gives 63. Staying below half of
    // the 128 wire numbers keeps an old packet from being taken for a new one.
    const uint32_t slots = (1u << exponent) / 2 - 1;
    const uint32_t buffersize = t->datagram ? DATAGRAMBUFFER : STREAMBUFFER;
    const uint32_t elementsize = roundup8(uint32_t(sizeof(PacketElement)) + RELIABLE_HEADERSIZE + largest);
    const uint32_t statesize = roundup8(uint32_t(sizeof(ReliableState)));
    // One block holds the state, the control element, the send and the receive slots, and the
    // receive buffer. Without a connection this size is the result, and nothing is opened.
    const uint32_t total = statesize + (2 * slots + 1) * elementsize + buffersize;
    if (!c)
        return int(total);

    bool here;
    void* memory = takeconnectionstate(c, total, SITE, &here);
    if (!memory)
        return 0;
    ReliableState* s = new (memory) ReliableState{};
    s->connection = c;
    s->transport = t;
    s->largest = largest;
    s->reservedhere = here;
    s->serial = nextserial.fetch_add(1);
    s->ackcountdown = c->timeout1;
    // Numbers start at 1, so that 0 can acknowledge that nothing has arrived yet. The wait list is
    // given 1 to slots below, which is why nextwait begins one past them.
    s->nextsend = 1;
    s->lastack = 0;
    s->nextrecv = 1;
    s->nextwait = slots + 1;
    qinit(&s->freelist, sequenceof, nullptr);
    qinit(&s->sentlist, sequenceof, nullptr);
    qinit(&s->waitlist, sequenceof, nullptr);
    qinit(&s->okaylist, sequenceof, nullptr);
    uint8_t* at = static_cast<uint8_t*>(memory) + statesize;
    // Cuts the next element from the block; after the last one, the position is where the receive
    // buffer begins.
    auto element = [&] {
        auto* e = new (at) PacketElement{nullptr, 0, 0};
        at += elementsize;
        return e;
    };
    s->control = element();
    for (uint32_t i = 0; i < slots; i++)
        qpush(&s->freelist, element());
    for (uint32_t i = 0; i < slots; i++) {
        PacketElement* e = element();
        e->sequence = i + 1;
        qinsert(&s->waitlist, e);
    }
    s->buffer = ReceiveBuffer{at, buffersize, 0};
    // Must be set before connectpeer, which is given receivenotify and heard, and both work from
    // this state.
    c->state = s;
    if (connectpeer(c, t, receivenotify, heard, s->serial, SITE))
        return 1;
    release(c);
    return 0;
}

// Returns 1 once the packet is queued, even if the transport had no room for it yet, since polling
// resends it. 0 means it was not accepted and the caller still has it to send.
int sendpacket(NetConnection* c, const void* data, int length)
{
    if (!c || !c->countdown.load() || !c->state)
        return 0;
    ReliableState* s = stateof(c);
    if (length > int(s->largest)) {
        libfatal(SITE, __LINE__, "sendpacket - TOO MUCH DATA TO FIT INTO ONE PACKET.\n");
        return 0;
    }
    // A length of 0 would go out as a control packet; there is nothing to carry.
    if (length <= 0)
        return 1;
    // No free element means that a full window is unacknowledged; the caller has to wait for the
    // peer.
    auto* e = static_cast<PacketElement*>(qpop(&s->freelist));
    if (!e) {
        trace(2, "nobuffers", s);
        return 0;
    }
    bool wrapped;
    {
        // Numbering and queueing share one hold of the lock, so an acknowledgement cannot be
        // matched against a number whose packet is not on the list yet.
        Locked hold(s->sentlist);
        e->sequence = s->nextsend++;
        e->timer = -1;
        // The acknowledgement byte is 0 here because transmit writes the real one and seals the
        // packet again.
        writereliable(packetbytes(e), uint8_t(length), uint8_t(e->sequence & SEQUENCEMASK), 0, data);
        transmit(s, e, true);
        qinsert(&s->sentlist, e);
        wrapped = s->nextsend == 0;
    }
    if (wrapped)
        libfatal(SITE, __LINE__, "sendpacket - SORRY, TOO MANY PACKETS HAVE BEEN SENT DURING THIS CONNECTION. (WOW)\n");
    return 1;
}

void pollpacketconnection(NetConnection* c)
{
    ReliableState* s = stateof(c);
    if (!s || !pollcountdown(c, s->transport, s->serial))
        return;
    // sendcontrol below takes this lock again on the same thread, so the mutex has to allow
    // nesting.
    Locked hold(s->sentlist);
    // Only the oldest packet whose timer still runs counts down.
    for (auto* e = static_cast<PacketElement*>(s->sentlist.head); e; e = e->link) {
        // A timer that runs out lets the next one count as well: timers of 1 and 5 become 0 and 4,
        // and the count stops there.
        if (e->timer > 0 && --e->timer > 0)
            break;
    }
    for (auto* e = static_cast<PacketElement*>(s->sentlist.head); e; e = e->link) {
        // Resends the due packets oldest first. After a failure the later ones stay due, and
        // trying them now would meet the same full transport.
        if (e->timer <= 0 && !transmit(s, e, false))
            break;
    }
    // Any transmission above has restarted this countdown, so a separate acknowledgement goes out
    // only on a quiet link.
    if (s->ackcountdown.load() > 0)
        s->ackcountdown--;
    else
        sendcontrol(s, RELIABLE_ACK);
}

int closepacketconnection(NetConnection* c)
{
    if (!c || !c->state || !connectionlisted(c))
        return 0;
    ReliableState* s = stateof(c);
    trace(1, "ClosePktConn", s);
    closelink(c, s->transport, sendclose);
    // The state is freed only by the call that gets the connection here, after the close exchange
    // is over.
    if (!takeclosedconnection(c))
        return 0;
    release(c);
    return 1;
}

// Adds to the text already in the buffer, and adds nothing for a connection that is down or of
// another layer.
void packetstatedump(NetConnection* c, char* text, size_t size)
{
    if (!c || !c->countdown.load() || !c->state || c->layer != &packetlayer || !text || !size)
        return;
    ReliableState* s = stateof(c);
    Locked hold(s->sentlist);
    append(text, size, "nextsend %08x\n", s->nextsend);
    append(text, size, "lastack  %08x\n", s->lastack);
    append(text, size, "numfree  %08x\n", qlength(&s->freelist));
    append(text, size, "numsent  %08x\n", qlength(&s->sentlist));
    append(text, size, "nextrecv %08x\n", s->nextrecv);
    append(text, size, "nextwait %08x\n", s->nextwait);
    append(text, size, "numwait  %08x\n", qlength(&s->waitlist));
    append(text, size, "numokay  %08x\n", qlength(&s->okaylist));
}

void packetlistdump(NetConnection* c, int list, char* text, size_t size)
{
    if (!c || !c->state || c->layer != &packetlayer || !text || !size)
        return;
    ReliableState* s = stateof(c);
    Queue* queue = list == PACKETLIST_SENT ? &s->sentlist : list == PACKETLIST_WAIT ? &s->waitlist
                   : list == PACKETLIST_OKAY ? &s->okaylist : nullptr;
    if (!queue)
        return;
    // Holds the lock of the printed list alone, so its links cannot change during the walk.
    // Sequences are appended from the head on.
    Locked hold(*queue);
    for (auto* e = static_cast<PacketElement*>(queue->head); e; e = e->link)
        append(text, size, "%08x\n", e->sequence);
}

// The layer is not compared here, so a connection with a state must be one of this layer.
uint32_t packetgarbage(const NetConnection* c)
{
    return c && c->state ? stateof(c)->garbagetotal.load() : 0;
}
