// Link packets, their routing and info messages (see netlink.h).
#include <cstdio>
#include <cstring>

#include "link/linkstate.h"
#include "lib/core/bytes.h"
#include "lib/core/systask.h"
#include "lib/core/timer.h"
#include "lib/io/crc.h"
#include "lib/window/input.h"
#include "link/linkcalls.h"

namespace {

// The order has to follow the REFUSE_ enumeration in netlink.h, since refuse picks the name by the
// kind's value.
const char* const REFUSALNAMES[REFUSE_KINDS] = {"delivery", "kind", "phase", "role", "join", "message", "nomessage"};

uint8_t* payloadof(uint8_t* packet)
{
    return packet + LINKPAYLOAD_AT;
}

// The mask's two bytes, 115 and 116, are also the last two of a full network payload, which runs
// from 3 to 116. Data has to be copied in after the stamp, or the stamp would overwrite its end.
void stamp(LinkState& s, uint8_t* packet)
{
    writele16(packet + 1, s.sequence);
    writele16(packet + LINKMASK_AT, s.publishedmask);
}

// Appends a copy of one received packet to a queue: false when no element is free.
bool filecopy(LinkQueue<LinkElement>& queue, const uint8_t* packet, uint16_t mask)
{
    // The element comes from the calling thread's current link, so that must already be the
    // queue's own link; receivenetpackets sees to this. A shortage sets status 0x80 inside
    // allocnetpacket.
    LinkElement* e = allocnetpacket();
    if (!e)
        return false;
    std::memcpy(e->packets[0], packet, LINKPACKET_BYTES);
    e->mask = mask;
    queue.pushback(e);
    return true;
}

// ---- received data fragments ----

void dropmessage(LinkState& s, NetMachine* m, const char* why)
{
    if (m->pending) {
        releasemessage(s, m->pending);
        s.freemessages.pushback(m->pending);
        m->pending = nullptr;
    }
    refuse(s, REFUSE_MESSAGE, m->number, why);
}

void finishmessage(LinkState& s, NetMachine* m)
{
    s.completed.pushback(m->pending);
    m->pending = nullptr;
}

// Receivers copy whole payloads, even where only a few bytes are left, so the block needs room
// past the message. A length of 300 gives (0 + 2) * 1024 = 2048 bytes, and a length of 0 gives the
// same.
bool newblock(InfoMessage* msg, uint32_t length)
{
    // The message and one padded payload always fit.
    const uint32_t size = (length / 1024 + 2) * 1024;
    msg->data = new (std::nothrow) uint8_t[size];
    return msg->data != nullptr;
}

// Builds a machine's message from its fragments, one at a time through m->pending. Fragments carry
// no position of their own: each lands at msg->written, so they have to arrive in the order sent.
// The caller holds the link lock.
void filefragment(LinkState& s, NetMachine* m, const uint8_t* packet)
{
    const int state = packetphase(packet);
    const int mode = packetkind(packet) == LINKKIND_QUEUED ? 0 : 1;
    const uint8_t* payload = packet + LINKPAYLOAD_AT;
    const uint32_t size = uint32_t(s.payload);
    if (state == FRAGMENT_FIRST || state == FRAGMENT_SINGLE) {
        // This comes before the length checks, so even a first fragment that is then refused ends
        // the message before it.
        if (m->pending) {
            // An unfinished message starts again.
            releasemessage(s, m->pending);
            s.freemessages.pushback(m->pending);
            m->pending = nullptr;
        }
        // A single fragment carries its length in bytes 1 and 2, where other packets have the
        // sequence number. A first fragment carries no data, just the CRC at payload byte 1 and
        // the 32-bit length at payload byte 3.
        const uint32_t length = state == FRAGMENT_SINGLE ? readle16(packet + 1) : readle32(payload + 3);
        if (state == FRAGMENT_SINGLE && length > size) {
            refuse(s, REFUSE_MESSAGE, m->number, "single fragment longer than a payload");
            return;
        }
        // sendnetdata sends anything up to one payload as a single fragment, so a first fragment
        // must announce more than that. The upper bound limits what a peer can make this machine
        // allocate.
        if (state == FRAGMENT_FIRST && (length <= size || length > LINKINFO_LARGEST)) {
            refuse(s, REFUSE_MESSAGE, m->number, "first fragment announcing a length it cannot have");
            return;
        }
        InfoMessage* msg = allocnetinfo();
        if (!msg || !newblock(msg, length)) {
            // A message without a block goes back to the free queue here, since it is in no queue
            // and not yet pending.
            if (msg)
                s.freemessages.pushback(msg);
            refuse(s, REFUSE_NOMESSAGE, m->number, "no free info message");
            return;
        }
        msg->sender = m->number;
        msg->mode = mode;
        msg->length = length;
        msg->written = 0;
        m->pending = msg;
        if (state == FRAGMENT_FIRST) {
            msg->state = FRAGMENT_FIRST;
            msg->crc = readle16(payload + 1);
            return;
        }
        msg->state = FRAGMENT_LAST;
        // Copies the whole payload whatever the length; the block has at least 2048 bytes.
        std::memcpy(msg->data, payload, size);
        msg->written = length;
        msg->crc = crc16(msg->data, length);
        finishmessage(s, m);
        return;
    }
    InfoMessage* msg = m->pending;
    if (!msg)
        return;   // the rest of a message that was never begun
    if (msg->mode != mode) {
        dropmessage(s, m, "fragment of another mode");
        return;
    }
    // A middle fragment must leave something for the last one, and the last must reach the end.
    // With a length of 300 and payloads of 114, the middles end at 114 and 228, and the last at
    // 342, which covers 300. A third middle would also end at 342 and is dropped.
    const uint32_t end = msg->written + size;
    if (msg->written >= msg->length || (state == FRAGMENT_MIDDLE && end >= msg->length)) {
        dropmessage(s, m, "fragment past the message's length");
        return;
    }
    if (state == FRAGMENT_LAST && end < msg->length) {
        dropmessage(s, m, "last fragment short of the message's length");
        return;
    }
    std::memcpy(msg->data + msg->written, payload, size);
    msg->state = state;
    if (state == FRAGMENT_MIDDLE) {
        msg->written = end;
        return;
    }
    // The last payload is padded, so the position is set to the true length rather than to end.
    msg->written = msg->length;
    finishmessage(s, m);
}

void filecontrol(LinkState& s, NetMachine* m, uint8_t* packet)
{
    uint8_t* payload = payloadof(packet);
    const uint32_t argument = readle32(payload + 1);
    switch (payload[0]) {
    case NETCONTROL_JOIN:
        // The same code serves as request and reply. The host answers with the number it holds for
        // the asking connection, sent to that machine alone; the joining machine takes the number
        // as its own.
        if (!s.host) {
            if (argument < 1 || argument > 7) {
                s.joinreply = -1;
                refuse(s, REFUSE_JOIN, m->number, "join reply outside 1..7");
                return;
            }
            setlocalmachine(int(argument));
            s.joinreply = 1;
        } else {
            setpacketheader(packet, s.local->number, LINKKIND_CONTROL, packetphase(packet));
            writele32(payload + 1, uint32_t(m->number));
            queuenetpacket(1, packet, uint16_t(1u << m->number));
        }
        return;
    case NETCONTROL_BARRIER:
        if (m->ready < 255)
            m->ready++;   // counted: see waitnetmachines
        return;
    case NETCONTROL_SYNC:
        // A sync packet bearing this machine's own number is taken as an abort; otherwise the
        // argument is the sending machine's counter.
        if (packetsender(packet) == s.local->number)
            s.status.fetch_or(NETSTATUS_ABORT);
        else
            m->synccounter = int32_t(argument);
        return;
    case NETCONTROL_STATUS:
        s.status = argument;
        return;
    default:
        refuse(s, REFUSE_KIND, m->number, "unknown control code");
        return;
    }
}

// Files one received packet by its kind and this machine's role. The caller holds the link lock
// and has made this link current. The packet is a private 117-byte copy, which the value and join
// cases rewrite for sending on.
void filepacket(LinkState& s, NetMachine* m, uint8_t* packet)
{
    const int role = linkrole(s);
    switch (packetkind(packet)) {
    case LINKKIND_CONTROLS:
        if (role == ROLE_CLIENT) {
            refuse(s, REFUSE_ROLE, m->number, "controls reaching a client");
            return;
        }
        // The phase is compared with the current one at arrival, so controls sent before a change
        // of phase don't enter frames after it.
        if (packetphase(packet) != phasenow(s)) {
            refuse(s, REFUSE_PHASE, m->number, "controls of another phase");
            return;
        }
        if (!filecopy(m->frames, packet, 0))
            return;
        // In a pair the other machine's controls stand for the answer to this machine's own, so
        // they lower the count. A server lowers it when it dispatches a merged frame, and a client
        // when the frame arrives.
        if (role == ROLE_PAIR)
            s.outstanding--;
        return;
    case LINKKIND_VALUE:
        // The server doesn't file the value directly but sends it out under its own number;
        // dispatching that packet files the server's copy. The client that sent it kept none, so
        // it too reads its value back in the order the server sent it.
        if (role == ROLE_SERVER) {
            setpacketheader(packet, s.local->number, LINKKIND_VALUE, 0);
            queuenetpacket(1, packet, s.machinemask);
        } else {
            filecopy(s.values, packet, 0);
        }
        return;
    case LINKKIND_FRAME:
        if (role != ROLE_CLIENT || m->number != s.server) {
            refuse(s, REFUSE_ROLE, m->number, "a frame not from this machine's server");
            return;
        }
        if (filecopy(s.frames, packet, 0))
            s.outstanding--;
        return;
    case LINKKIND_CONTROL:
        filecontrol(s, m, packet);
        return;
    case LINKKIND_QUEUED:
    case LINKKIND_DIRECT:
        filefragment(s, m, packet);
        return;
    default:
        refuse(s, REFUSE_KIND, m->number, "unknown packet kind");
        return;
    }
}

// ---- routing ----

// Whether the element of this kind is sent, and where a kept copy goes.
struct Route {
    bool send;
    LinkQueue<LinkElement>* echo;
    bool countdown;   // a merged frame kept by the server: one frame less outstanding
};

// Decides by role what dispatchnetpacket does with an element. Controls go from a client to the
// server without a local copy, stay local on a server, and do both in a pair. A frame is sent by
// the server alone, as a pair merges on each side.
Route routeof(LinkState& s, int kind)
{
    const int role = linkrole(s);
    const bool sent = role != ROLE_NONE;
    switch (kind) {
    case LINKKIND_CONTROLS:
        if (role == ROLE_CLIENT)
            return {true, nullptr, false};
        return {role == ROLE_PAIR, &s.local->frames, false};
    case LINKKIND_VALUE:
        return {sent, role == ROLE_CLIENT ? nullptr : &s.values, false};
    case LINKKIND_FRAME:
        if (role == ROLE_SERVER || role == ROLE_NONE)
            return {sent, &s.frames, true};
        return {false, &s.frames, false};
    default:
        return {sent, nullptr, false};
    }
}

// On a network an element of one packet takes the next along when that is
// queued data for the same machines: one write carries both.
void batch(LinkState& s, LinkElement* e)
{
    // Equal masks matter after a failed write: sendnetpacket has then cleared the machines already
    // served, and a packet joined to that element would never reach them.
    LinkElement* next = s.outgoing.head;
    if (e->count != 1 || !next || next->count != 1 || packetkind(next->packets[0]) != LINKKIND_QUEUED ||
        next->mask != e->mask)
        return;
    s.outgoing.popfront();
    std::memcpy(e->packets[1], next->packets[0], LINKPACKET_BYTES);
    e->count = 2;
    freeelement(s, next);
}

bool idlestops(LinkState& s)
{
    return s.status.load() != 0 || callnetidlefunc() != 0;
}

}

// ---- the state's helpers shared by the link modules ----

int linkrole(const LinkState& s)
{
    if (!s.session.load())
        return ROLE_NONE;
    if (s.linktype != LINKTYPE_NETWORK)
        return ROLE_PAIR;
    return s.local && s.local->number == s.server ? ROLE_SERVER : ROLE_CLIENT;
}

NetMachine* machinenumbered(LinkState& s, int number)
{
    for (NetMachine& m : s.machines)
        if (m.number == number)
            return &m;
    return nullptr;
}

NetMachine* lowestfreemachine(LinkState& s)
{
    NetMachine* best = nullptr;
    for (NetMachine& m : s.machines)
        if (m.where == MACHINE_FREE && (!best || m.number < best->number))
            best = &m;
    return best;
}

void refuse(LinkState& s, int kind, int machine, const char* why)
{
    // The counter's old value is 0 just once, so a peer that keeps sending bad packets can't flood
    // the log.
    if (s.refusals[kind].fetch_add(1) == 0)
        std::fprintf(stderr, "link: refused from machine %d (%s): %s\n", machine, REFUSALNAMES[kind], why);
}

// Frees the block but leaves the message in no queue; the caller has to put it back or reuse it. A
// message without a block may be passed too.
void releasemessage(LinkState&, InfoMessage* m)
{
    delete[] m->data;
    m->data = nullptr;
    m->written = m->length = 0;
}

// Takes no lock itself, so the caller must hold the link lock.
void freeelement(LinkState& s, LinkElement* e)
{
    s.freeelements.pushback(e);
}

void linkwait()
{
    runsystemtasks();
    sleeptick();
}

// The callback can run under the link lock, as filepacket and sendnetcontrols call this while
// holding it.
int phasenow(LinkState& s)
{
    return s.phasefn ? s.phasefn() : 0;
}

int anyopenconnection(LinkState& s)
{
    // The timer thread closes a lost machine under the link's lock.
    LinkLock hold(s);
    for (NetMachine& m : s.machines)
        if (m.where == MACHINE_OPEN)
            return 1;
    return 0;
}

uint32_t getnetrefusals(int kind)
{
    return kind >= 0 && kind < REFUSE_KINDS ? linkstate().refusals[kind].load() : 0;
}

uint32_t countnetrefusals()
{
    uint32_t n = 0;
    for (auto& r : linkstate().refusals)
        n += r.load();
    return n;
}

uint32_t countlinkcalls(int kind)
{
    return kind >= 0 && kind < LINKCALL_KINDS ? linkstate().calls[kind].load() : 0;
}

void resetlinkcalls()
{
    for (auto& c : linkstate().calls)
        c = 0;
}

// ---- pools ----

LinkElement* allocnetpacket()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    // The shortage bit stays in the status word, and since idlestops treats a nonzero status as a
    // stop, it also ends waits such as waitnetvalue.
    LinkElement* e = s.freeelements.popfront();
    if (!e) {
        s.status.fetch_or(NETSTATUS_NOELEMENTS);
        return nullptr;
    }
    std::memset(e->packets[0], 0, LINKPACKET_BYTES);
    e->count = 1;
    e->mask = 0;
    return e;
}

InfoMessage* allocnetinfo()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    // With no free message, the oldest completed one is given up unread, whatever its mode.
    // Messages still being put together are in neither queue and can't be taken. The result
    // belongs to the caller, who must queue it again.
    InfoMessage* m = s.freemessages.popfront();
    if (!m)
        m = s.completed.popfront();
    if (m)
        releasemessage(s, m);
    return m;
}

void setpacketheader(uint8_t* packet, int sender, int kind, int phase)
{
    LinkState& s = linkstate();
    // Sender in bits 0 to 2, kind in bits 3 to 5, phase or fragment state in bits 6 and 7: sender
    // 2, kind 4, phase 3 give 2 + 32 + 192 = 226. The stamp then writes up to byte 116, so the
    // buffer must have the full 117 bytes.
    packet[0] = uint8_t((sender & 7) | (kind & 7) << 3 | (phase & 3) << 6);
    stamp(s, packet);
}

void queuenetpacket(int queue, const uint8_t* packet, uint16_t mask)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    // 0 is the frames queue and 3 the values queue; any other number means outgoing. The packet is
    // copied, so the caller keeps its buffer.
    LinkQueue<LinkElement>* q = queue == 0 ? &s.frames : queue == 3 ? &s.values : &s.outgoing;
    filecopy(*q, packet, mask);
}

// ---- receiving ----

int receivenetpackets(NetConnection* connection, const void* data, int length)
{
    NetMachine* m = machineof(connection);
    LinkState& s = *m->owner;
    // The handler runs on the poll's thread, whose current link may be another one. The helpers
    // below find their link through linkstate(), so it is set for the length of this call.
    LinkCurrent here(&s);
    if (!s.session.load())
        return 1;
    LinkLock hold(s);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const int wire = s.wire;
    // The refusal is only counted: the whole packets at the front are still filed, and the loop
    // leaves out the rest. With a wire length of 17, a delivery of 40 bytes gives two packets and
    // drops 6 bytes.
    if (length <= 0 || length % wire != 0)
        refuse(s, REFUSE_DELIVERY, m->number, "a delivery of no whole number of packets");
    for (int at = 0; at + wire <= length; at += wire) {
        // On a 17-byte link the other 100 bytes stay zero; filecopy copies all 117.
        uint8_t packet[LINKPACKET_BYTES] = {};
        std::memcpy(packet, bytes + at, size_t(wire));
        filepacket(s, m, packet);
    }
    return 1;
}

// ---- sending ----

int sendnetpacket(LinkElement* e)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    e->mask &= uint16_t(~(1u << s.local->number));
    // Each machine's bit is cleared once its connection took the write. On a failure the element
    // still names the machines left, so calling again with it goes on from there and sends nothing
    // twice.
    for (NetMachine& m : s.machines) {
        if (m.where != MACHINE_OPEN || !(e->mask & (1u << m.number)))
            continue;
        if (!writeconnection(&m.connection, e->packets[0], e->count * s.wire))
            return 0;
        e->mask &= uint16_t(~(1u << m.number));
    }
    return 1;
}

int dispatchnetpacket()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    if (!s.initialised)
        return 0;
    LinkElement* e = s.outgoing.popfront();
    if (!e)
        return 0;
    const Route route = routeof(s, packetkind(e->packets[0]));
    if (route.send) {
        if (s.linktype == LINKTYPE_NETWORK)
            batch(s, e);
        if (!sendnetpacket(e)) {
            // Back to the front, so that later packets don't overtake it. The result is still 1,
            // so 1 doesn't mean that something was sent; a caller looping until 0 would spin here
            // while a connection refuses writes.
            s.outgoing.pushfront(e);
            return 1;
        }
    }
    if (route.countdown)
        s.outstanding--;
    if (route.echo && e->count == 1)
        route.echo->pushback(e);
    else
        freeelement(s, e);
    return 1;
}

int sendnetcontrol(int code, uint32_t value)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    if (!s.session.load())
        return 0;
    uint8_t packet[LINKPACKET_BYTES] = {};
    setpacketheader(packet, s.local->number, LINKKIND_CONTROL, 0);
    packet[LINKPAYLOAD_AT] = uint8_t(code);
    // Only the low 16 bits of the value travel, though the field is 32 bits wide.
    writele32(packet + LINKPAYLOAD_AT + 1, value & 0xFFFF);
    queuenetpacket(1, packet, s.machinemask);
    return 1;
}

namespace {

// Without a link nothing waits for another machine: what was queued is
// routed, merged and routed again at once, so a one-machine frame is ready
// when its controls are sent.
void runlocally(LinkState& s)
{
    // The loops below end because without a session nothing is written, so each dispatch really
    // removes an element. The first turns the controls into the local machine's record,
    // relaynetcontrols merges, and the second files the frame.
    if (s.session.load())
        return;
    while (dispatchnetpacket()) {
    }
    relaynetcontrols();
    while (dispatchnetpacket()) {
    }
}

LinkElement* queuelocal(int kind, int phase, const void* data, size_t size)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    if (!s.initialised || s.suspended.load())
        return nullptr;
    LinkElement* e = allocnetpacket();
    if (!e)
        return nullptr;
    // The header goes first, because its stamp writes into the payload's last bytes.
    setpacketheader(e->packets[0], s.local->number, kind, phase);
    std::memcpy(e->packets[0] + LINKPAYLOAD_AT, data, size);
    e->mask = s.machinemask;
    s.outgoing.pushback(e);
    return e;
}

}

LinkElement* sendnetcontrols(const void* controls)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    LinkElement* e = queuelocal(LINKKIND_CONTROLS, phasenow(s), controls, LINKCONTROLS_BYTES);
    if (!e)
        return nullptr;
    // Counted before runlocally, which dispatches the merged frame and takes the count back down.
    // Without a link the element may already be back in the pool on return, so the result is good
    // only as a sign of success.
    s.outstanding++;
    runlocally(s);
    return e;
}

int receivenetcontrols(uint8_t* buffer)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    LinkElement* e = s.frames.popfront();
    if (!e)
        return 0;
    std::memcpy(buffer, e->packets[0], LINKPACKET_BYTES);
    freeelement(s, e);
    // The server's mask takes effect when the frame is taken, not when it arrives, so machines
    // that read the same frame change their view of who is present at the same step.
    if (s.linktype == LINKTYPE_NETWORK && s.session.load() && packetsender(buffer) == s.server)
        s.receivedmask = uint16_t(readle16(buffer + LINKMASK_AT));
    return LINKKIND_FRAME;
}

LinkElement* sendnetvalue(uint32_t value)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    if (s.session.load())
        s.calls[LINKCALL_VALUESENT]++;
    uint8_t bytes[4];
    writele32(bytes, value);
    LinkElement* e = queuelocal(LINKKIND_VALUE, 0, bytes, sizeof bytes);
    if (e)
        runlocally(s);
    return e;
}

int netvaluespending()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    return int(s.values.count);
}

int receivenetvalue(uint32_t* out)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    LinkElement* e = s.values.popfront();
    if (!e)
        return 0;
    *out = readle32(e->packets[0] + LINKPAYLOAD_AT);
    freeelement(s, e);
    return 1;
}

int waitnetvalue(uint32_t* out)
{
    LinkState& s = linkstate();
    if (s.session.load())
        s.calls[LINKCALL_VALUEWAITED]++;
    for (;;) {
        // Tried before the checks, so a value that has already arrived is still handed out after
        // the link has ended or the status was set.
        if (receivenetvalue(out))
            return 1;
        if (!anyopenconnection(s))
            return 0;
        if (idlestops(s))
            return 0;
        linkwait();
    }
}

// ---- info messages ----

void storenetinfo(int mode, const void* data, uint32_t length)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    // A client keeps no copy of its own queued message, because the server's relay brings it back.
    if (linkrole(s) == ROLE_CLIENT)
        return;
    InfoMessage* m = allocnetinfo();
    if (!m)
        return;
    if (!newblock(m, length)) {
        s.freemessages.pushback(m);
        return;
    }
    m->sender = s.local->number;
    m->mode = mode;
    m->state = FRAGMENT_LAST;
    m->length = m->written = length;
    if (length)
        std::memcpy(m->data, data, length);
    m->crc = crc16(m->data, length);
    s.completed.pushback(m);
}

namespace {

// Queued data: each packet into a new element on the outgoing queue. With
// no free element the send waits for one rather than lose a fragment, as
// long as the link lasts and no status or abort stops it.
bool postnetdata(LinkState& s, const uint8_t* packet)
{
    for (;;) {
        {
            LinkLock hold(s);
            if (!s.session.load())
                return false;
            // Takes from the pool directly, because allocnetpacket would set status 0x80 on a
            // shortage and idlestops would then end the very wait that is meant to outlast it.
            if (LinkElement* e = s.freeelements.popfront()) {
                std::memcpy(e->packets[0], packet, LINKPACKET_BYTES);
                e->count = 1;
                e->mask = s.machinemask;
                s.outgoing.pushback(e);
                return true;
            }
        }
        // The lock is released by now. Holding it while waiting would keep the timer thread from
        // sending elements and returning them to the pool.
        if (!anyopenconnection(s) || idlestops(s))
            return false;
        linkwait();
    }
}

// Direct data: written at once to every machine, in a loop until every
// connection took it, the link ends or a status or abort stops it.
bool senddirect(LinkState& s, const uint8_t* packet)
{
    // The element is on the stack and never enters a queue, so direct data needs no free element
    // and can overtake packets still in the outgoing queue. Its mask shrinks with each try, so a
    // retry writes just to the machines left.
    LinkElement e{};
    std::memcpy(e.packets[0], packet, LINKPACKET_BYTES);
    e.count = 1;
    {
        LinkLock hold(s);
        e.mask = s.machinemask;
    }
    for (;;) {
        runsystemtasks();
        linkcalls().entersyssection();
        const int sent = sendnetpacket(&e);
        linkcalls().leavesyssection();
        if (sent)
            return true;
        if (!anyopenconnection(s) || idlestops(s))
            return false;
        sleeptick();
    }
}

}

int sendnetdata(int kind, const void* data, uint32_t length)
{
    LinkState& s = linkstate();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint32_t size = uint32_t(s.payload);
    auto send = [&](const uint8_t* packet) {
        return kind == LINKKIND_DIRECT ? senddirect(s, packet) : postnetdata(s, packet);
    };
    uint8_t packet[LINKPACKET_BYTES];
    // Clears the packet for each fragment, so a short last payload is padded with zeros and not
    // with the fragment before it.
    auto header = [&](int state) {
        std::memset(packet, 0, sizeof packet);
        LinkLock hold(s);
        setpacketheader(packet, s.local->number, kind, state);
    };
    if (length <= size) {
        header(FRAGMENT_SINGLE);
        // Replaces the sequence number just stamped; filefragment reads the length from there.
        writele16(packet + 1, length);
        if (length)
            std::memcpy(packet + LINKPAYLOAD_AT, bytes, length);
        return send(packet) ? 1 : 0;
    }
    header(FRAGMENT_FIRST);
    writele16(packet + LINKPAYLOAD_AT + 1, crc16(bytes, length));
    writele32(packet + LINKPAYLOAD_AT + 3, length);
    if (!send(packet))
        return 0;
    // A length of 300 with payloads of 114 sends middles at 0 and 114 and a last at 228 with 72
    // bytes. For exactly 228 the fragment at 114 is already the last, since 114 + 114 is not below
    // 228.
    for (uint32_t at = 0; at < length; at += size) {
        runsystemtasks();
        header(at + size < length ? FRAGMENT_MIDDLE : FRAGMENT_LAST);
        std::memcpy(packet + LINKPAYLOAD_AT, bytes + at, std::min(size, length - at));
        if (!send(packet))
            return 0;
    }
    return 1;
}

int sendnetinfo(int mode, const void* data, uint32_t length)
{
    runsystemtasks();
    LinkState& s = linkstate();
    if (!s.session.load() || s.suspended.load() || mode < 0 || mode > 1)
        return 0;
    if (mode == 1) {
        s.calls[LINKCALL_INFOSENT]++;
        return sendnetdata(LINKKIND_DIRECT, data, length);
    }
    storenetinfo(0, data, length);
    // The stored copy is enough here: receivenetinfo sends it to the others when this machine
    // takes it, so the message goes out in the order the server reads its own queue.
    if (linkrole(s) == ROLE_SERVER || (linkrole(s) == ROLE_PAIR && s.local->number == s.server))
        return 1;
    return sendnetdata(LINKKIND_QUEUED, data, length);
}

void* receivenetinfo(int mode, void* buffer, uint32_t capacity, uint32_t* length)
{
    runsystemtasks();
    LinkState& s = linkstate();
    InfoMessage* m;
    {
        // Once fetched, the message is in no queue and belongs to this call, so it can be used
        // without the lock. That is needed below, as sendnetdata may wait for free elements.
        LinkLock hold(s);
        m = s.completed.fetch([mode](InfoMessage* e) { return e->mode == mode; });
    }
    if (!m)
        return nullptr;
    // The server passes mode-0 messages on: on a network every one, on a
    // two-machine link only its own.
    const int role = linkrole(s);
    if (mode == 0 && (role == ROLE_SERVER || (role == ROLE_PAIR && s.local->number == s.server)) &&
        (role == ROLE_SERVER || m->sender == s.local->number))
        sendnetdata(LINKKIND_QUEUED, m->data, m->length);
    const uint32_t n = std::min(m->length, capacity);
    if (n)
        std::memcpy(buffer, m->data, n);
    if (length)
        *length = m->length;
    // The message is used up even when cut; the rest can't be fetched by a second call. *length
    // still gives the full length, so the caller can tell.
    if (m->length > capacity)
        s.status.fetch_or(NETSTATUS_OUTOFSTEP);
    LinkLock hold(s);
    releasemessage(s, m);
    s.freemessages.pushback(m);
    return buffer;
}

int waitnetinfo(int mode, void* buffer, uint32_t capacity, uint32_t* length)
{
    LinkState& s = linkstate();
    if (mode == 1 && s.session.load())
        s.calls[LINKCALL_INFOWAITED]++;
    for (;;) {
        if (receivenetinfo(mode, buffer, capacity, length))
            return 1;
        if (!anyopenconnection(s) || idlestops(s))
            return 0;
        linkwait();
    }
}

// ---- status and idle callbacks ----

uint32_t getnetstatus()
{
    return linkstate().status.load();
}

void setnetidlefunc(NetIdleFunction function)
{
    linkstate().idlefn = function;
}

uint32_t callnetidlefunc()
{
    runsystemtasks();
    const NetIdleFunction f = linkstate().idlefn.load();
    return f ? f() : 0;
}

uint32_t checknetabort()
{
    LinkState& s = linkstate();
    // The signed difference keeps the test right when the tick count wraps: at tick 0xFFFFFFF0
    // with a deadline of 0x10 it is -32, not yet due, and at tick 0x10 it is 0 and due.
    if (getkeystate(1) || int32_t(systemticks.load() - s.deadline) >= 0)
        s.status.fetch_or(NETSTATUS_ABORT);
    return s.status.load();
}

uint32_t checknetabortkeys()
{
    LinkState& s = linkstate();
    if (getkeystate(0x38) && getkeystate(0x44))
        s.status.fetch_or(NETSTATUS_USERABORT);
    return s.status.load();
}
