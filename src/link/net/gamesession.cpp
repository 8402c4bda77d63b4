// The game-session driver (see gamesession.h).
#include "link/net/gamesession.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/systask.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/net/reliable.h"
#include "link/net/ipxtransport.h"

namespace {

// Hosts, finds and joins multiplayer games over a datagram transport, and gives the connection
// layer its read and write functions. A Session belongs to one service instance and may host a
// Game or be joined to another machine's. Messages are taken by sesstimer while no connection is
// open and by dgread otherwise; both pass them to handle, which answers peers, updates slots or
// completes the Request a blocked caller waits for. Callers wait without driverlock, so replies
// can still be handled. sessinitservice must come first and sesskillservice last.
constexpr int FOUNDMAX = 32;

// A remote player of a hosted game. The entry holds the address at 0, the name at 20 and the id
// text at 72, and it travels in this layout in 'add' and 'ply'. The timeout counts runs of
// sesstimer, not ticks or seconds.
struct Slot {
    uint8_t entry[SESSPLAYER_BYTES];
    int32_t timeout;
    int32_t index;
};

// A game this machine hosts. The host has no slot of its own, so a game for 4 players fills at
// most 3 slots.
struct Game {
    // A closed game ignores 'srv' and 'add' and its timeouts stand still, but it still answers
    // 'req' and 'get'.
    bool closed = false;
    char sessionname[SESSNAME_BYTES + 1] = {};
    char password[17] = {};
    SessConnectCallback connect = nullptr;
    // Bit i set means slots[i] is taken. Clearing the bit is all that frees a slot; the old entry
    // stays behind and must not be read without testing the bit.
    uint32_t mask = 0;
    SessDescription description{};
    int maxplayers = SESSSLOTS;
    Slot slots[SESSSLOTS] = {};
};

struct Found {
    char name[33];
    uint8_t address[NETADDRESS_BYTES];
    // The players in the game with its host counted in.
    uint32_t value;
};

// One request waiting for its reply.
struct Request {
    // 0 is kept for a search, which gathers many answers; request never hands it out.
    uint32_t id = 0;
    uint32_t replycode = 0;   // what completes it: 'dec', 'rsp', 'ply' (also 'bad')
    // Set last, after the reply is copied, so a waiter that sees it set can read the reply without
    // the lock.
    std::atomic<int> done{0};
    uint32_t gotcode = 0;
    uint8_t reply[SESSBODY_DEC] = {};
    int found = 0;            // a search's games
    Found games[FOUNDMAX] = {};
};

// The driver's side of one service instance. With game set this machine is a host; with game null
// and joined above 0 it is a member of the game at current; otherwise it is in no game.
struct Session {
    NetServiceInstance* instance = nullptr;
    void* handle = nullptr;
    SessQueryCallback query = nullptr;
    Game* game = nullptr;
    // Points into a waiting caller's request, so it is changed under driverlock and cleared before
    // that request goes away.
    Request* pending = nullptr;
    // The address of the host of the present game: this machine's own address when it hosts.
    uint8_t current[NETADDRESS_BYTES] = {};
    uint8_t local[NETADDRESS_BYTES] = {};
    // The caller's name record: a name set after the start is the one sent.
    const char* name = "";
    // Kept as a pointer like the name, so the caller's text must outlive the session.
    const char* id = "";
    NetGuid guid{};
    bool active = false;
    // Timer runs left until the host greets its players with 'ola' again.
    int keepalive = 0;
    // Above 0 while in a game. On a member sesstimer counts it down and an 'ola' from the host
    // refills it; reaching 0 means the host has gone silent.
    int joined = 0;
    // Counted by dgopen and dgclose. While it is above 0 the timer leaves the receiving to dgread,
    // and sesskillservice waits for it to fall to 0.
    std::atomic<int> openconnections{0};
};

// Recursive because the connect and query callbacks run with it held and may call back into the
// driver on the same thread.
std::recursive_mutex driverlock;
std::vector<Session*> sessions;
std::atomic<uint32_t> nextrequest{0};
std::atomic<ReceiveNotify> pollcallback{nullptr};
std::atomic<uint32_t> refusals[SESSREFUSE_KINDS];
const char* const REFUSALNAMES[SESSREFUSE_KINDS] = {"short", "slot", "code"};

// Counts the refusal and prints only the first of each kind, so a peer that keeps sending bad
// messages cannot flood the error output.
void refuse(int kind, uint32_t code)
{
    if (refusals[kind].fetch_add(1) == 0)
        std::fprintf(stderr, "session: refused a message %08X (%s)\n", unsigned(code), REFUSALNAMES[kind]);
}

// The session pointer is kept as raw bytes in the instance's service field, so it is copied out
// rather than read through a cast. The result is null after sesskillservice, and callers test for
// that.
Session* sessionof(NetServiceInstance* instance)
{
    if (!instance)
        return nullptr;
    Session* s;
    std::memcpy(&s, instance->service, sizeof s);
    return s;
}

void setsessionof(NetServiceInstance* instance, Session* s)
{
    std::memcpy(instance->service, &s, sizeof s);
}

uint32_t ticksnow()
{
    return systemticks.load();
}

// Timer ticks in a second, with 100 as a fallback so that the waits computed from it are never
// zero.
int32_t hz()
{
    const int32_t h = int32_t(timerfrequency());
    return h > 0 ? h : 100;
}

// Calls one transport function with the session's handle. A missing instance, table or function
// gives 0, which callers take as failure or as nothing waiting.
intptr_t transport(Session& s, int slot, const void* a = nullptr, const void* b = nullptr)
{
    const NetTransportDesc* d = s.instance ? s.instance->desc : nullptr;
    if (!d || !d->slots[slot])
        return 0;
    return d->slots[slot](s.handle, a, b);
}

int send(Session& s, const uint8_t* to, uint32_t code, const void* body = nullptr, int length = 0)
{
    if (!s.handle)
        return 0;
    const IpxSend a{to, code, body, length};
    return int(transport(s, IPXSLOT_SEND, &a));
}

// One waiting message: its length, with *code 0 when none waits.
int receive(Session& s, uint8_t* address, uint32_t* code, void* buffer, int size)
{
    const NetTransportDesc* d = s.instance ? s.instance->desc : nullptr;
    if (!s.handle || !d || !d->slots[IPXSLOT_RECEIVE]) {
        *code = 0;
        // The code must be cleared here because takemessage sets it to 'dat' beforehand and tells
        // an empty queue only by a code of 0.
        return 0;
    }
    const IpxReceive a{address, code, buffer, size};
    return int(transport(s, IPXSLOT_RECEIVE, &a));
}

// One waiting message that is not 'dat', or a 'dat' from `peer`: into the
// message; false when none waits.
struct Message {
    uint8_t from[NETADDRESS_BYTES];
    uint32_t code;
    int length;
    uint8_t body[IPXDATA_BYTES];
};
bool takemessage(Session& s, const uint8_t* peer, Message* m)
{
    // The address and code go in as the filter for 'dat' messages and come back as the sender and
    // code of the message taken, so both must be set before each receive.
    std::memcpy(m->from, peer, sizeof m->from);
    m->code = SESSCODE_DAT;
    m->length = receive(s, m->from, &m->code, m->body, sizeof m->body);
    return m->code != 0;
}

void discard(Session& s, const uint8_t* address, uint32_t code)
{
    if (!s.handle)
        return;
    const IpxDiscard a{address, code};
    transport(s, IPXSLOT_DISCARD, &a);
}

bool sameaddress(const uint8_t* a, const uint8_t* b)
{
    return compareipxaddress(a, b) != 0;
}

// The text of a field, terminated within it.
void terminated(char* out, const void* field, size_t size)
{
    // The output must have room for size + 1 bytes, since the terminator goes after the whole
    // field.
    std::memcpy(out, field, size);
    out[size] = 0;
    out[strnlen(out, size)] = 0;
}

void ownentry(const Session& s, uint8_t* entry)
{
    // Clearing the entry first also terminates the texts: a name of the full 51 bytes ends at 70,
    // so byte 71 stays 0, and an id of 18 bytes ends at 89, so byte 90 does.
    std::memset(entry, 0, SESSPLAYER_BYTES);
    std::memcpy(entry, s.local, NETADDRESS_BYTES);
    std::memcpy(entry + 20, s.name, strnlen(s.name, 51));
    std::memcpy(entry + 72, s.id, strnlen(s.id, 18));
}

// The taken slot of an address, or -1. Free slots are skipped even when they still hold that
// address from an earlier player.
int slotof(const Game& g, const uint8_t* address)
{
    for (int i = 0; i < SESSSLOTS; i++)
        if ((g.mask >> i & 1) && sameaddress(g.slots[i].entry, address))
            return i;
    return -1;
}

// Describes the hosted game to a peer. The caller must have checked that a game exists.
// sessreadgame unpacks the same offsets, and searches and sessgetplayers read the mask at 108, so
// a change of layout has to be made in all of them.
void senddec(Session& s, const uint8_t* to, uint32_t id)
{
    const Game& g = *s.game;
    uint8_t body[SESSBODY_DEC] = {};
    writebe32(body, id);
    std::memcpy(body + 4, s.local, NETADDRESS_BYTES);
    writebe32(body + 24, s.guid.data1);
    writebe16(body + 28, s.guid.data2);
    writebe16(body + 30, s.guid.data3);
    std::memcpy(body + 32, s.guid.data4, 8);
    std::memcpy(body + 40, g.description.text, 32);
    std::memcpy(body + 72, g.description.bytes, 4);
    writebe16(body + 76, g.description.words[0]);
    writebe16(body + 78, g.description.words[1]);
    for (int i = 0; i < 3; i++)
        writebe32(body + 80 + 4 * i, g.description.values[i]);
    writebe32(body + 108, g.mask);
    send(s, to, SESSCODE_DEC, body, sizeof body);
}

// Answers a 'get': the value at 24 repeats the slot asked for, and the entry follows at 28.
// Without an entry the shorter length is sent, the one 'bad' uses.
void sendreply28(Session& s, const uint8_t* to, uint32_t code, uint32_t id, int32_t value, const uint8_t* entry)
{
    uint8_t body[SESSBODY_PLY] = {};
    writebe32(body, id);
    std::memcpy(body + 4, s.local, NETADDRESS_BYTES);
    writebe32(body + 24, uint32_t(value));
    if (entry)
        std::memcpy(body + 28, entry, SESSPLAYER_BYTES);
    send(s, to, code, body, entry ? SESSBODY_PLY : SESSBODY_BAD);
}

// Only resets the counters; telling the other side with 'bye' is the work of sessendgame.
void leavegame(Session& s)
{
    s.joined = 0;
    s.keepalive = 0;
}

// 'add' on a host with an open game.
void admit(Session& s, const uint8_t* sender, const uint8_t* body)
{
    Game& g = *s.game;
    const uint32_t id = readbe32(body);
    int slot = slotof(g, sender);
    // A joiner whose answer was lost asks again: it keeps its slot.
    int32_t status = SESSADMITTED;
    if (slot >= 0) {
    } else if (std::popcount(g.mask) >= g.maxplayers - 1) {
        // The host takes one of the places without using a slot. With maxplayers 4, three set bits
        // give 3 >= 3 and the next joiner is told the game is full.
        status = SESSFULL;
    } else {
        char given[17];
        // The password field may fill its 16 bytes without a terminator, so it is compared from a
        // terminated copy.
        terminated(given, body + 24, 16);
        if (g.password[0] && std::strncmp(g.password, given, 16) != 0) {
            status = SESSWRONGPASSWORD;
        } else {
            // The lowest free slot: a mask of binary 1011 has two ones at its low end, giving slot
            // 2. As fewer than maxplayers - 1 bits are set, the slot never passes maxplayers - 2,
            // the limit 'get' also checks.
            slot = std::countr_one(g.mask);
            Slot& p = g.slots[slot];
            std::memcpy(p.entry, body + 40, SESSPLAYER_BYTES);
            // The address the host answers is the one the datagram came from;
            // the texts are terminated within their fields.
            std::memcpy(p.entry, sender, NETADDRESS_BYTES);
            p.entry[20 + 51] = 0;
            p.entry[72 + 18] = 0;
            p.timeout = SESSTIMEOUT;
            p.index = slot;
            g.mask |= 1u << slot;
            // The callback is given the entry with the slot already taken, and a zero answer gives
            // the slot back.
            if (g.connect && !g.connect(s.instance, p.entry)) {
                g.mask &= ~(1u << slot);
                status = SESSREFUSED;
            }
        }
    }
    uint8_t rsp[SESSBODY_RSP] = {};
    writebe32(rsp, id);
    std::memcpy(rsp + 4, s.local, NETADDRESS_BYTES);
    writebe32(rsp + 24, uint32_t(status));
    writebe32(rsp + 28, uint32_t(status == SESSADMITTED ? slot : 0));
    send(s, sender, SESSCODE_RSP, rsp, sizeof rsp);
}

// Completes the pending request when the reply is its own.
void complete(Session& s, uint32_t code, const uint8_t* body, int length)
{
    // A reply counts only once and only for the id now waited for, so late answers to an earlier
    // request and repeated answers to this one are dropped.
    Request* r = s.pending;
    if (!r || r->done.load() || readbe32(body) != r->id)
        return;
    // A 'ply' request may also end in 'bad', the host's word that the slot is empty; gotcode tells
    // the waiter which one came.
    const bool matches = code == r->replycode || (r->replycode == SESSCODE_PLY && code == SESSCODE_BAD);
    if (!matches)
        return;
    r->gotcode = code;
    std::memcpy(r->reply, body, size_t(std::min(length, int(sizeof r->reply))));
    r->done = 1;
}

// The shortest body each code may have. handle checks it before any field is read, so the fixed
// offsets used there lie within the message. Codes without a body of their own give 0.
int minimum(uint32_t code)
{
    switch (code) {
    case SESSCODE_SRV:
        return 1;
    case SESSCODE_REQ:
        return SESSBODY_REQ;
    case SESSCODE_DEC:
        return SESSBODY_DEC;
    case SESSCODE_ADD:
        return SESSBODY_ADD;
    case SESSCODE_RSP:
        return SESSBODY_RSP;
    case SESSCODE_GET:
    case SESSCODE_BAD:
        return SESSBODY_GET;
    case SESSCODE_PLY:
        return SESSBODY_PLY;
    case SESSCODE_BYE:
        return SESSBODY_BYE;
    default:
        return 0;
    }
}

// Needed beside minimum, which gives 0 both for a code it does not know and for one that needs no
// body.
bool known(uint32_t code)
{
    switch (code) {
    case SESSCODE_SRV:
    case SESSCODE_REQ:
    case SESSCODE_DEC:
    case SESSCODE_ADD:
    case SESSCODE_RSP:
    case SESSCODE_GET:
    case SESSCODE_PLY:
    case SESSCODE_BAD:
    case SESSCODE_OLA:
    case SESSCODE_BYE:
    case SESSCODE_OUT:
    case SESSCODE_OPN:
    case SESSCODE_NO:
    case SESSCODE_DAT:
        return true;
    default:
        return false;
    }
}

// One message (the driver's lock held). `connection`: the datagram
// connection whose read took it, or null.
void handle(Session& s, uint32_t code, const uint8_t* sender, const uint8_t* body, int length,
            NetConnection* connection)
{
    if (!known(code)) {
        refuse(SESSREFUSE_CODE, code);
        return;
    }
    if (length < minimum(code)) {
        refuse(SESSREFUSE_SHORT, code);
        return;
    }
    Game* g = s.game;
    switch (code) {
    case SESSCODE_SRV: {
        char name[SESSNAME_BYTES + 1];
        terminated(name, body, size_t(std::min(length, SESSNAME_BYTES)));
        // Only an open game with the name searched for answers, and its id of 0 marks the answer
        // as one for a search.
        if (g && !g->closed && std::strncmp(name, g->sessionname, 32) == 0)
            senddec(s, sender, 0);
        break;
    }
    case SESSCODE_REQ:
        if (g)
            senddec(s, sender, readbe32(body));
        break;
    case SESSCODE_DEC: {
        Request* r = s.pending;
        // Both ids must be 0: a search takes only answers to 'srv', and a request with an id of
        // its own goes on to complete.
        if (r && r->replycode == SESSCODE_DEC && r->id == 0 && readbe32(body) == 0) {
            // A search: each answer is one game found.
            if (r->found < FOUNDMAX) {
                Found& f = r->games[r->found++];
                terminated(f.name, body + 40, 32);
                std::memcpy(f.address, sender, NETADDRESS_BYTES);
                // One is added for the host, which has no bit in the mask: binary 101 gives 3
                // players.
                f.value = uint32_t(std::popcount(readbe32(body + 108))) + 1;
            }
        } else {
            complete(s, code, body, length);
        }
        break;
    }
    case SESSCODE_ADD:
        if (g && !g->closed)
            admit(s, sender, body);
        break;
    case SESSCODE_RSP:
    case SESSCODE_PLY:
    case SESSCODE_BAD:
        complete(s, code, body, length);
        break;
    case SESSCODE_GET:
        if (g) {
            const uint32_t id = readbe32(body);
            const int32_t slot = int32_t(readbe32(body + 24));
            uint8_t entry[SESSPLAYER_BYTES];
            // Slot -1 asks for the host itself, whose entry is built afresh from the session's
            // texts.
            if (slot == -1) {
                ownentry(s, entry);
                sendreply28(s, sender, SESSCODE_PLY, id, slot, entry);
            } else if (slot >= 0 && slot <= g->maxplayers - 2 && (g->mask >> slot & 1)) {
                sendreply28(s, sender, SESSCODE_PLY, id, slot, g->slots[slot].entry);
            } else {
                // A free slot within the range is an ordinary 'bad', since the player may have
                // just left; only a number out of range is counted as a refusal.
                if (slot < -1 || slot > g->maxplayers - 2)
                    refuse(SESSREFUSE_SLOT, code);
                sendreply28(s, sender, SESSCODE_BAD, id, slot, nullptr);
            }
        }
        break;
    case SESSCODE_OLA:
        if (g) {
            // The host does not answer an 'ola', while a member does. The exchange therefore ends
            // after one round instead of bouncing back and forth.
            const int slot = slotof(*g, sender);
            if (slot >= 0)
                g->slots[slot].timeout = SESSTIMEOUT;
        } else if (s.joined > 0 && sameaddress(sender, s.current)) {
            s.joined = SESSTIMEOUT;
            send(s, sender, SESSCODE_OLA);
        }
        break;
    case SESSCODE_BYE:
        if (g) {
            const int slot = slotof(*g, sender);
            if (slot >= 0)
                g->mask &= ~(1u << slot);
        } else if (s.joined > 0) {
            leavegame(s);
        }
        break;
    case SESSCODE_OUT:
        // Only the host of the game this machine has joined can put it out; a machine that hosts
        // ignores the message.
        if (!g && s.joined > 0 && sameaddress(sender, s.current))
            leavegame(s);
        break;
    case SESSCODE_OPN:
        // The query callback decides whether a connection may be opened here. A yes is not
        // answered, since the data that follows establishes the link, and a no goes back as 'no'.
        if (s.query && !s.query(s.instance))
            send(s, sender, SESSCODE_NO);
        break;
    case SESSCODE_NO:
        // Takes the link down at the end that asked. It works only when a connection's own read
        // took the message; the timer has no connection to name.
        if (connection)
            std::atomic_ref<int32_t>(connection->linkup) = 0;
        break;
    case SESSCODE_DAT:
        if (g) {
            // Match data shows the player is alive just as an 'ola' does.
            const int slot = slotof(*g, sender);
            if (slot >= 0)
                g->slots[slot].timeout = SESSTIMEOUT;
        }
        if (s.keepalive > 0 && sameaddress(sender, s.current))
            s.keepalive = SESSKEEPALIVE;
        break;
    default:
        break;
    }
}

// Sends a request and repeats it until its reply or the deadline; 1 when
// the reply came. No lock is held while waiting.
int request(Session& s, Request& r, const uint8_t* to, uint32_t code, uint8_t* body, int length)
{
    r.id = nextrequest.fetch_add(1) + 1;
    // When the counter wraps the sum is 0, the id of a search, so another number is taken.
    if (r.id == 0)
        r.id = nextrequest.fetch_add(1) + 1;
    writebe32(body, r.id);
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        s.pending = &r;
    }
    // A tenth of a second rounded up: 10 ticks at 100 a second, and never less than 1.
    const uint32_t retry = uint32_t((hz() + 9) / 10);
    const uint32_t deadline = ticksnow() + uint32_t(2 * hz());
    // Set one interval back so that the first pass of the loop sends at once.
    uint32_t sent = ticksnow() - retry;
    // The signed difference keeps the deadline right when the tick counter wraps.
    while (!r.done.load() && int32_t(ticksnow() - deadline) < 0) {
        if (ticksnow() - sent >= retry) {
            send(s, to, code, body, length);
            sent = ticksnow();
        }
        if (waitsystemtasks(1) < 0)
            break;
    }
    // Clearing pending under the lock ensures no handler still writes into the request, which the
    // callers keep on their stack. A reply that came just as the wait ended still counts.
    std::lock_guard<std::recursive_mutex> hold(driverlock);
    s.pending = nullptr;
    return r.done.load();
}

// Slots 16-22: the datagram connections.

Session* connectionsession(NetConnection* c)
{
    return c ? sessionof(c->instance) : nullptr;
}

// The link's state: 0 is down, a negative number is opening and counts writes, and 1 is
// established by the first data read.
std::atomic_ref<int32_t> stateof(NetConnection* c)
{
    return std::atomic_ref<int32_t>(c->linkup);
}

int dgopen(NetConnection* c, ReceiveNotify notify)
{
    pollcallback = notify;
    Session* s = connectionsession(c);
    c->unused = 0;
    if (!s || !s->handle) {
        stateof(c) = 0;
        return 0;
    }
    // Data left over from an earlier connection with this address must not be read as the new
    // one's.
    discard(*s, c->address, SESSCODE_DAT);
    s->openconnections++;
    // Marks the connection as counted, so that dgclose lowers the count once even when it is
    // called again.
    c->unused = 1;
    stateof(c) = -1;
    return -1;
}

int dgclose(NetConnection* c)
{
    Session* s = connectionsession(c);
    if (s && s->handle && c->unused) {
        c->unused = 0;
        s->openconnections--;
        discard(*s, c->address, SESSCODE_DAT);
    }
    stateof(c) = 0;
    return 1;
}

int dgpoll(NetConnection* c)
{
    Session* s = connectionsession(c);
    if (!s)
        return 0;
    if (transport(*s, IPXSLOT_PENDING))
        if (const ReceiveNotify n = pollcallback.load())
            n(c);
    std::lock_guard<std::recursive_mutex> hold(driverlock);
    // Zero tells the caller that the link is gone, either taken down by itself or because
    // sesskillservice has made the session inactive.
    return stateof(c).load() != 0 && s->active;
}

int dgcheck(NetConnection* c)
{
    Session* s = connectionsession(c);
    return s && transport(*s, IPXSLOT_READY) ? 258 : 0;
}

int dgpeek(NetConnection* c)
{
    Session* s = connectionsession(c);
    return s ? int(transport(*s, IPXSLOT_PENDING)) : 0;
}

int dgread(NetConnection* c, void* buffer, int size)
{
    Session* s = connectionsession(c);
    if (!s)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(driverlock);
    Message m;
    // Session messages queued ahead of the data are handled on the way, since the timer does not
    // receive while a connection is open. The loop ends at the first 'dat' or when nothing waits.
    while (takemessage(*s, c->address, &m)) {
        handle(*s, m.code, m.from, m.body, m.length, c);
        if (m.code == SESSCODE_DAT) {
            // Data never revives a link that is down, such as one a 'no' has just ended.
            if (stateof(c).load() != 0)
                stateof(c) = 1;
            // Data longer than the buffer is cut and the rest is dropped; it is not kept for the
            // next read.
            const int taken = std::min(m.length, size);
            if (taken > 0)
                std::memcpy(buffer, m.body, size_t(taken));
            return taken;
        }
    }
    if (s->openconnections.load() == 0)
        discard(*s, nullptr, SESSCODE_DAT);
    return 0;
}

int dgwrite(NetConnection* c, const void* data, int length)
{
    Session* s = connectionsession(c);
    if (!s)
        return 0;
    int32_t state = stateof(c).load();
    if (state < 0) {
        // While opening, each write counts down from -1 through -2, -3 and -4; the fourth reaches
        // -5, sends 'opn' and starts again at -1. The data itself is sent every time.
        state--;
        if (state <= -5) {
            send(*s, c->address, SESSCODE_OPN);
            state = -1;
        }
        int32_t was = stateof(c).load();
        // The read may have established the link meanwhile: that stands.
        while (was < 0 && !stateof(c).compare_exchange_weak(was, state)) {
        }
    }
    return send(*s, c->address, SESSCODE_DAT, data, length) ? length : 0;
}

// The instance's socket closes once no datagram connection of it is open.
void waitconnectionsclosed(Session& s)
{
    // Gives up after 60 seconds, or earlier when the system tasks ask to stop, so connections may
    // still be open on return.
    const uint32_t start = ticksnow();
    while (s.openconnections.load() > 0 && ticksnow() - start < uint32_t(60 * hz()))
        if (waitsystemtasks(1) < 0)
            break;
}

}

const ConnectionTransport sessiontransport = {dgopen, dgclose, dgpoll, dgcheck, dgpeek, dgread, dgwrite,
                                              258,    176,     1};

const NetServiceTable sessionservicetable = {
    nullptr,
    nullptr,
    sessinitservice,
    sesskillservice,
    sessgetgames,
    sesssetgame,
    sessreadgame,
    sessnewgame,
    sessupdategame,
    sessshutgame,
    sessopengame,
    sessendgame,
    sessgetplayers,
    sesskillplayer,
    sessopenconnection,
    sesssetfilter,
    sessiontransport,
};

// Builds the name from the application's guid. Host and searcher arrive at the same text without
// exchanging it, which is how a search finds games of its own kind. The buffer needs
// SESSNAME_BYTES + 1 bytes.
void makenetgamename(const NetGuid* g, char* buffer)
{
    std::snprintf(buffer, SESSNAME_BYTES + 1, "QZGAME.%08x.%04x%04x.%02x%02x%02x%02x.%02x%02x%02x%02x",
                  unsigned(g->data1), unsigned(g->data2), unsigned(g->data3), g->data4[0], g->data4[1], g->data4[2],
                  g->data4[3], g->data4[4], g->data4[5], g->data4[6], g->data4[7]);
}

int sessinitservice(NetServiceInstance* instance, intptr_t appguid, const NetGuid*, intptr_t, intptr_t name,
                    intptr_t id)
{
    if (!instance)
        return 0;
    bool first;
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        // The transport and the timer function are shared by all sessions: the first session
        // starts them and the last one stops them.
        first = sessions.empty();
    }
    if (first && !(instance->desc && instance->desc->slots[IPXSLOT_START] &&
                   instance->desc->slots[IPXSLOT_START](nullptr, nullptr, nullptr)))
        return 0;
    Session* s = new Session;
    s->instance = instance;
    s->query = reinterpret_cast<SessQueryCallback>(instance->callback);
    s->handle = reinterpret_cast<void*>(transport(*s, IPXSLOT_OPEN, nullptr));
    if (!s->handle) {
        delete s;
        return 0;
    }
    instance->handle = s->handle;
    transport(*s, IPXSLOT_LOCALADDRESS, s->local);
    if (appguid)
        std::memcpy(&s->guid, reinterpret_cast<const void*>(appguid), sizeof s->guid);
    if (name)
        s->name = reinterpret_cast<const char*>(name);
    if (id)
        s->id = reinterpret_cast<const char*>(id);
    s->active = true;
    // The instance gets its pointer before the session joins the list, so the timer's callbacks
    // can already find it through the instance.
    setsessionof(instance, s);
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        sessions.push_back(s);
    }
    if (first)
        addwintimerfunc(sesstimer);
    // A successful start returns the payload size, which also serves as the nonzero result; 0
    // means failure.
    return SESSPAYLOAD;
}

int sesskillservice(NetServiceInstance* instance)
{
    Session* s = sessionof(instance);
    if (!s)
        return 0;
    // Comes first because the 'bye' messages still need the open transport.
    sessendgame(instance);
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        // From here dgpoll reports the connections as down, which lets their owners close them
        // during the wait below.
        s->active = false;
    }
    waitconnectionsclosed(*s);
    bool last;
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        // Must leave the list before the transport is closed and the session deleted, or the timer
        // could still run on it.
        sessions.erase(std::remove(sessions.begin(), sessions.end(), s), sessions.end());
        last = sessions.empty();
    }
    transport(*s, IPXSLOT_CLOSE);
    if (last) {
        removewintimerfunc(sesstimer);
        transport(*s, IPXSLOT_STOP);
    }
    instance->handle = nullptr;
    setsessionof(instance, nullptr);
    delete s;
    return 1;
}

// Searches for the given number of ticks, at least one, and reports what was found afterwards. The
// result is 1 even when no game answered; 0 means only that there is no session.
int sessgetgames(NetServiceInstance* instance, void* callback, int ticks, const char*)
{
    Session* s = sessionof(instance);
    if (!s)
        return 0;
    char name[SESSNAME_BYTES + 1];
    makenetgamename(&s->guid, name);
    Request* r = new Request;
    r->replycode = SESSCODE_DEC;
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        s->pending = r;
    }
    const uint32_t retry = uint32_t((hz() + 9) / 10);
    const uint32_t start = ticksnow();
    uint32_t searched = start - retry;
    while (ticksnow() - start < uint32_t(std::max(ticks, 1))) {
        if (ticksnow() - searched >= retry) {
            transport(*s, IPXSLOT_SEARCH, name);
            searched = ticksnow();
        }
        if (waitsystemtasks(1) < 0)
            break;
    }
    transport(*s, IPXSLOT_ENDSEARCH);
    int found;
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        // Detached before the results are read and the request is deleted, so a late answer finds
        // nothing to write to.
        s->pending = nullptr;
        found = r->found;
    }
    const SessGameCallback report = reinterpret_cast<SessGameCallback>(callback);
    // Reported without the lock, from the request's own copy, so the callback may take its time or
    // join a game.
    for (int i = 0; i < found && report; i++)
        report(instance, r->games[i].name, r->games[i].address, r->games[i].value);
    delete r;
    return 1;
}

int sesssetgame(NetServiceInstance* instance, const void* address, const char* password)
{
    Session* s = sessionof(instance);
    if (!s || !address)
        return 0;
    const uint8_t* game = static_cast<const uint8_t*>(address);
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        // Asking again for the game already joined succeeds at once, without another 'add'.
        if (s->joined > 0 && !s->game && sameaddress(s->current, game))
            return SESSADMITTED;
    }
    // The old game has to be left before current is overwritten, since the 'bye' goes to that
    // address.
    if (s->joined > 0 || s->game)
        sessendgame(instance);
    uint8_t body[SESSBODY_ADD] = {};
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        std::memcpy(s->current, game, NETADDRESS_BYTES);
        std::memcpy(body + 4, game, NETADDRESS_BYTES);
        if (password)
            std::memcpy(body + 24, password, strnlen(password, 16));
        ownentry(*s, body + 40);
    }
    Request r;
    r.replycode = SESSCODE_RSP;
    // 0 means no reply came within the time request allows; any other result is the host's own
    // status.
    if (!request(*s, r, game, SESSCODE_ADD, body, sizeof body))
        return 0;
    const int32_t status = int32_t(readbe32(r.reply + 24));
    if (status == SESSADMITTED) {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        s->joined = SESSTIMEOUT;
    }
    return status;
}

int sessreadgame(NetServiceInstance* instance, intptr_t address, intptr_t description)
{
    Session* s = sessionof(instance);
    if (!s || !address)
        return 0;
    uint8_t body[SESSBODY_REQ];
    Request r;
    r.replycode = SESSCODE_DEC;
    if (!request(*s, r, reinterpret_cast<const uint8_t*>(address), SESSCODE_REQ, body, sizeof body))
        return 0;
    if (description) {
        // Unpacks what senddec packed, field by field, because the numbers travel in big-endian
        // order.
        SessDescription d{};
        std::memcpy(d.text, r.reply + 40, 32);
        std::memcpy(d.bytes, r.reply + 72, 4);
        d.words[0] = uint16_t(readbe16(r.reply + 76));
        d.words[1] = uint16_t(readbe16(r.reply + 78));
        for (int i = 0; i < 3; i++)
            d.values[i] = readbe32(r.reply + 80 + 4 * i);
        std::memcpy(reinterpret_cast<void*>(description), &d, sizeof d);
    }
    return 1;
}

int sessnewgame(NetServiceInstance* instance, const char* description, const char* password, void* callback)
{
    Session* s = sessionof(instance);
    if (!s)
        return 0;
    if (s->game || s->joined > 0)
        sessendgame(instance);
    Game* g = new Game;
    // Despite its type this is a whole SessDescription record, not a text, and all of its bytes
    // are read.
    if (description)
        std::memcpy(&g->description, description, sizeof g->description);
    const uint32_t most = g->description.values[2];
    // The third value is the player limit, host included. 4 stays 4, while 0 or anything above
    // SESSSLOTS becomes SESSSLOTS.
    g->maxplayers = most == 0 || most > uint32_t(SESSSLOTS) ? SESSSLOTS : int(most);
    g->connect = reinterpret_cast<SessConnectCallback>(callback);
    if (password)
        std::memcpy(g->password, password, strnlen(password, 16));
    makenetgamename(&s->guid, g->sessionname);
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        // The game is in place before it is advertised, so the first search or 'add' already finds
        // it; a failed advertisement takes it out again.
        s->game = g;
        std::memcpy(s->current, s->local, NETADDRESS_BYTES);
        s->joined = SESSTIMEOUT;
        s->keepalive = SESSKEEPALIVE;
    }
    if (transport(*s, IPXSLOT_ADVERTISE, g->sessionname))
        return 1;
    std::lock_guard<std::recursive_mutex> hold(driverlock);
    s->game = nullptr;
    leavegame(*s);
    delete g;
    return 0;
}

int sessupdategame(NetServiceInstance* instance, intptr_t description)
{
    Session* s = sessionof(instance);
    std::lock_guard<std::recursive_mutex> hold(driverlock);
    if (!s || !s->game)
        return 0;
    if (description)
        std::memcpy(&s->game->description, reinterpret_cast<const void*>(description), sizeof(SessDescription));
    return 1;
}

// Closes the game to newcomers but keeps its players. With end set the game record is deleted as
// well, without the 'bye' messages sessendgame sends.
int sessshutgame(NetServiceInstance* instance, intptr_t end)
{
    Session* s = sessionof(instance);
    if (!s)
        return 0;
    bool advertised;
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        if (!s->game)
            return 0;
        // A game closed earlier is no longer advertised, so a second call does not withdraw it
        // twice.
        advertised = !s->game->closed;
        s->game->closed = true;
    }
    if (advertised)
        transport(*s, IPXSLOT_UNADVERTISE);
    if (end) {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        delete s->game;
        s->game = nullptr;
    }
    return 1;
}

// Opens a closed game again; it fails when there is no game or the game is still open.
int sessopengame(NetServiceInstance* instance, intptr_t)
{
    Session* s = sessionof(instance);
    if (!s)
        return 0;
    const char* name;
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        if (!s->game || !s->game->closed)
            return 0;
        name = s->game->sessionname;
    }
    if (!transport(*s, IPXSLOT_ADVERTISE, name))
        return 0;
    std::lock_guard<std::recursive_mutex> hold(driverlock);
    s->game->closed = false;
    // The players get their full time again, as they had no 'ola' from this host while the game
    // was closed.
    for (Slot& p : s->game->slots)
        p.timeout = SESSTIMEOUT;
    // The next timer run lowers this to 0 and so greets the players at once instead of after a
    // full interval.
    s->keepalive = 1;
    return 1;
}

int sessendgame(NetServiceInstance* instance)
{
    Session* s = sessionof(instance);
    if (!s)
        return 1;
    bool unadvertise = false;
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        uint8_t bye[SESSBODY_BYE] = {};
        std::memcpy(bye + 4, s->current, NETADDRESS_BYTES);
        if (Game* g = s->game) {
            unadvertise = !g->closed;
            // The farewells go out before the mask is cleared, since the mask is what tells which
            // entries are players.
            for (int i = 0; i < SESSSLOTS; i++)
                if (g->mask >> i & 1)
                    send(*s, g->slots[i].entry, SESSCODE_BYE, bye, sizeof bye);
            g->mask = 0;
            s->game = nullptr;
            delete g;
        } else if (s->joined > 0) {
            send(*s, s->current, SESSCODE_BYE, bye, sizeof bye);
        }
        leavegame(*s);
    }
    if (unadvertise)
        transport(*s, IPXSLOT_UNADVERTISE);
    return 1;
}

// Lists the players of a game: from the slots when this machine hosts it, otherwise by asking the
// host slot by slot. The host is reported as 0 and slot i as i + 1.
int sessgetplayers(NetServiceInstance* instance, const void* address, void* callback)
{
    Session* s = sessionof(instance);
    const SessPlayerCallback report = reinterpret_cast<SessPlayerCallback>(callback);
    if (!s || !address)
        return 0;
    const uint8_t* game = static_cast<const uint8_t*>(address);
    std::vector<std::pair<int, std::vector<uint8_t>>> players;
    {
        std::lock_guard<std::recursive_mutex> hold(driverlock);
        if (s->game && sameaddress(game, s->local)) {
            std::vector<uint8_t> entry(SESSPLAYER_BYTES);
            ownentry(*s, entry.data());
            players.emplace_back(0, entry);
            for (int i = 0; i < SESSSLOTS; i++)
                if (s->game->mask >> i & 1)
                    players.emplace_back(i + 1, std::vector<uint8_t>(s->game->slots[i].entry,
                                                                     s->game->slots[i].entry + SESSPLAYER_BYTES));
        }
    }
    // The local list always has the host in it, so an empty list means the game is on another
    // machine.
    if (players.empty()) {
        uint8_t req[SESSBODY_REQ];
        Request r;
        r.replycode = SESSCODE_DEC;
        if (!request(*s, r, game, SESSCODE_REQ, req, sizeof req))
            return 0;
        const uint32_t mask = readbe32(r.reply + 108);
        // Starts at -1 for the host, then asks for the set bits only: a mask of binary 101 asks
        // for -1, 0 and 2, which are reported as 0, 1 and 3.
        for (int slot = -1; slot < 31; slot++) {
            if (slot >= 0 && !(mask >> slot & 1))
                continue;
            uint8_t get[SESSBODY_GET] = {};
            std::memcpy(get + 4, game, NETADDRESS_BYTES);
            writebe32(get + 24, uint32_t(slot));
            Request p;
            p.replycode = SESSCODE_PLY;
            if (!request(*s, p, game, SESSCODE_GET, get, sizeof get))
                return 0;
            // The player left between the mask and this question, so the slot is passed over and
            // the rest are still listed.
            if (p.gotcode != SESSCODE_PLY)
                continue;
            std::vector<uint8_t> entry(p.reply + 28, p.reply + 28 + SESSPLAYER_BYTES);
            entry[20 + 51] = 0;
            entry[72 + 18] = 0;
            players.emplace_back(slot + 1, entry);
        }
    }
    // Runs without the lock once the list is complete, so a request that fails part way reports
    // nobody. A zero answer from the callback ends the listing.
    for (const auto& [index, entry] : players)
        if (report && !report(instance, index, entry.data()))
            break;
    return 1;
}

int sesskillplayer(NetServiceInstance* instance, void* address)
{
    Session* s = sessionof(instance);
    std::lock_guard<std::recursive_mutex> hold(driverlock);
    if (!s || !s->game || !address)
        return 0;
    const int slot = slotof(*s->game, static_cast<const uint8_t*>(address));
    if (slot >= 0) {
        // The removed machine leaves its game on this message; the cleared bit frees its slot here
        // without waiting for a 'bye'.
        send(*s, s->game->slots[slot].entry, SESSCODE_OUT);
        s->game->mask &= ~(1u << slot);
    }
    return 0;
}

int sessopenconnection(NetServiceInstance* instance, NetConnection* c, int length, int layer)
{
    if (!c)
        return openconnection(nullptr, layer == -1 ? &unrelylayer : &packetlayer, &sessiontransport, length, layer);
    const int32_t h = hz();
    // Timeouts the caller has set stand. The defaults at 100 ticks a second are 3, 6 and 6, and a
    // slow timer still gets at least 1.
    if (!c->timeout1)
        c->timeout1 = h / 30 ? h / 30 : 1;
    if (!c->timeout2)
        c->timeout2 = h / 15 ? h / 15 : 1;
    if (!c->timeout3)
        c->timeout3 = h / 15 ? h / 15 : 1;
    c->type = CONNECTION_NETWORK;
    c->instance = instance;
    // Layer -1 selects the unreliable layer; any other value gets the packet layer.
    return openconnection(c, layer == -1 ? &unrelylayer : &packetlayer, &sessiontransport, length, layer);
}

int sesssetfilter(NetServiceInstance*, intptr_t)
{
    return 0;
}

// The periodic work of all sessions: receive, then age the game. Receiving comes first so that a
// waiting 'ola' refills a timeout before it is counted down.
void sesstimer()
{
    std::lock_guard<std::recursive_mutex> hold(driverlock);
    for (Session* s : sessions) {
        if (!s->active)
            continue;
        // With a connection open dgread does the receiving, and taking messages here as well would
        // swallow that connection's data.
        if (s->openconnections.load() == 0 && s->handle) {
            // No more than the transport can hold in one run.
            Message m;
            for (int taken = 0; taken < IPXBUFFERS && takemessage(*s, s->local, &m); taken++)
                handle(*s, m.code, m.from, m.body, m.length, nullptr);
        }
        // Only a member counts down; a host keeps its joined value while it has a game.
        if (!s->game && s->joined > 0 && --s->joined == 0)
            leavegame(*s);
        Game* g = s->game;
        if (g && !g->closed && g->mask) {
            // Counted only while the game is open and has players. From SESSKEEPALIVE it takes
            // SESSKEEPALIVE - 1 runs to reach 1 and send the next round.
            if (--s->keepalive <= 1) {
                s->keepalive = SESSKEEPALIVE;
                for (int i = 0; i < SESSSLOTS; i++)
                    if (g->mask >> i & 1)
                        send(*s, g->slots[i].entry, SESSCODE_OLA);
            }
            for (int i = 0; i < SESSSLOTS; i++)
                if ((g->mask >> i & 1) && --g->slots[i].timeout <= 0)
                    g->mask &= ~(1u << i);
        }
    }
}

// Feeds one message to the driver from outside its own reading. No connection is passed, so a 'no'
// has no effect here.
void sesshandlemessage(NetServiceInstance* instance, uint32_t code, const uint8_t* sender, const uint8_t* body,
                       int length)
{
    Session* s = sessionof(instance);
    if (!s || !sender || length < 0 || (length && !body))
        return;
    std::lock_guard<std::recursive_mutex> hold(driverlock);
    handle(*s, code, sender, body, length, nullptr);
}

uint32_t sessrefusals(int kind)
{
    return kind >= 0 && kind < SESSREFUSE_KINDS ? refusals[kind].load() : 0;
}

uint32_t sessplayermask(NetServiceInstance* instance)
{
    Session* s = sessionof(instance);
    std::lock_guard<std::recursive_mutex> hold(driverlock);
    return s && s->game ? s->game->mask : 0;
}

int sessjoinedcounter(NetServiceInstance* instance)
{
    Session* s = sessionof(instance);
    std::lock_guard<std::recursive_mutex> hold(driverlock);
    return s ? s->joined : 0;
}

// Empties the slots without telling the players, and takes newcomers again.
void sessclearplayers(NetServiceInstance* instance)
{
    Session* s = sessionof(instance);
    std::lock_guard<std::recursive_mutex> hold(driverlock);
    if (!s || !s->game)
        return;
    s->game->mask = 0;
    s->game->closed = false;
    s->keepalive = SESSKEEPALIVE;
}
