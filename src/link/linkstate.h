// The link state record shared by the link layer's modules (not for callers
// outside src/link: they use netlink.h and linkplay.h).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "link/netlink.h"
#include "lib/net/connection.h"

// A FIFO of records whose first member is the link to the next.
template <class T>
struct LinkQueue {
    T* head = nullptr;
    T* tail = nullptr;
    uint32_t count = 0;

    void pushback(T* e)
    {
        e->link = nullptr;
        if (tail)
            tail->link = e;
        else
            head = e;
        tail = e;
        count++;
    }
    void pushfront(T* e)
    {
        e->link = head;
        head = e;
        if (!tail)
            tail = e;
        count++;
    }
    T* popfront()
    {
        T* e = head;
        if (!e)
            return nullptr;
        head = e->link;
        if (!head)
            tail = nullptr;
        e->link = nullptr;
        count--;
        return e;
    }
    // Takes out the first element the test accepts.
    template <class F>
    T* fetch(F test)
    {
        T* before = nullptr;
        for (T* e = head; e; before = e, e = e->link) {
            if (!test(e))
                continue;
            (before ? before->link : head) = e->link;
            if (tail == e)
                tail = before;
            e->link = nullptr;
            count--;
            return e;
        }
        return nullptr;
    }
};

// Where a machine record is: the queues 6..9 of the machine records, or the
// local record standing apart.
enum : int32_t { MACHINE_PENDING = 6, MACHINE_OPEN = 7, MACHINE_CLOSING = 8, MACHINE_FREE = 9, MACHINE_LOCAL = 10 };

struct NetMachine {
    NetConnection connection;   // first: a handler finds the record from its connection
    LinkState* owner;
    int32_t number;
    int32_t ready;         // barriers come and not yet met by a wait
    int32_t synccounter;
    int32_t where;
    uint8_t player[92];
    LinkQueue<LinkElement> frames;
    InfoMessage* pending;
};
static_assert(std::is_standard_layout_v<NetMachine>, "the connection is found at the start of its machine");

// What link play keeps (linkplay.cpp).
struct LinkPlayState {
    int32_t phase = 0;
    uint8_t frame[LINKPACKET_BYTES] = {};
    int32_t ready = 0;
    uint32_t lastframe = 0;
    uint32_t clock = 0;
    int32_t owner = 0;
    int32_t selecting = 0;
    int32_t selection = 0;
    int32_t dropped = -1;
    int32_t previousmask = 0;
    uint8_t names[LINKMACHINES][70] = {};
    // This machine's Escape: frames sent with it and not taken yet, the
    // flush count when they were sent, and one to send again because a
    // flush threw its frame away.
    int32_t escapessent = 0;
    uint32_t escapeflushes = 0;
    int32_t escapeagain = 0;
};

struct LinkState {
    std::recursive_mutex lock;
    bool initialised = false;
    LinkState* nextlive = nullptr;

    LinkElement elements[LINKELEMENTS];
    InfoMessage messages[LINKMESSAGES];
    NetMachine machines[LINKMACHINES];
    LinkQueue<LinkElement> frames;     // queue 0
    LinkQueue<LinkElement> outgoing;   // queue 1
    LinkQueue<LinkElement> freeelements;   // queue 2
    LinkQueue<LinkElement> values;     // queue 3
    LinkQueue<InfoMessage> completed;  // queue 4
    LinkQueue<InfoMessage> freemessages;   // queue 5
    NetMachine* local = nullptr;

    std::atomic<void*> session{nullptr};
    int32_t linktype = 0;
    int32_t host = 0;
    int32_t server = 0;
    uint16_t machinemask = 0;
    uint16_t publishedmask = 0;
    uint16_t receivedmask = 0;
    int32_t outstanding = 0;
    int32_t wire = LINKWIRE_SERIAL;
    int32_t payload = LINKPAYLOAD_SERIAL;
    uint16_t sequence = 0;
    uint8_t stampcounter = 0;
    uint8_t stampvalue = 0;
    std::atomic<int32_t> suspended{0};
    NetPhaseFunction phasefn = nullptr;
    NetDropFunction dropfn = nullptr;
    std::atomic<NetIdleFunction> idlefn{nullptr};
    std::atomic<uint32_t> status{0};
    uint32_t deadline = 0;
    uint32_t connecttime = 30000;
    int32_t joinreply = 0;
    int32_t localsync = 0;
    uint32_t flushes = 0;   // flushnetqueues calls: queued frames were thrown away
    std::atomic<uint32_t> refusals[REFUSE_KINDS] = {};
    std::atomic<uint32_t> calls[LINKCALL_KINDS] = {};

    LinkPlayState play;
    struct NetLobby* lobby = nullptr;   // the network lobby (link/net/lobby.cpp)
    bool disconnected = false;          // the lost link was handled (link/netstatus.cpp)
};

// The calling thread's state.
LinkState& linkstate();

// Holds the link lock of a state.
struct LinkLock {
    explicit LinkLock(LinkState& s) : held(s.lock) { held.lock(); }
    ~LinkLock() { held.unlock(); }
    LinkLock(const LinkLock&) = delete;
    LinkLock& operator=(const LinkLock&) = delete;
    std::recursive_mutex& held;
};

// Makes a state current on this thread for the life of the object.
struct LinkCurrent {
    explicit LinkCurrent(LinkState* s) : was(getcurrentlink()) { setcurrentlink(s); }
    ~LinkCurrent() { setcurrentlink(was); }
    LinkCurrent(const LinkCurrent&) = delete;
    LinkCurrent& operator=(const LinkCurrent&) = delete;
    LinkState* was;
};

// The link's roles: no link, a two-machine cable or modem link, a network
// server or client.
enum : int { ROLE_NONE, ROLE_PAIR, ROLE_SERVER, ROLE_CLIENT };
int linkrole(const LinkState& s);
NetMachine* machinenumbered(LinkState& s, int number);
// The free machine record of the lowest number, or null.
NetMachine* lowestfreemachine(LinkState& s);
// The machine whose connection this is.
inline NetMachine* machineof(NetConnection* c)
{
    return reinterpret_cast<NetMachine*>(c);
}
void refuse(LinkState& s, int kind, int machine, const char* why);
void releasemessage(LinkState& s, InfoMessage* m);
void freeelement(LinkState& s, LinkElement* e);
// Runs system tasks and sleeps until the next tick or event.
void linkwait();
int phasenow(LinkState& s);
// Whether any state but this one still has its layer up.
bool otherlinkslive(const LinkState& s);
void resetmachine(LinkState& s, NetMachine* m);
int anyopenconnection(LinkState& s);
