// The lockstep exchange, the link service and the link states (see netlink.h).
#include <cstring>
#include <mutex>

#include "link/linkstate.h"
#include "lib/core/bytes.h"
#include "lib/core/systask.h"
#include "lib/core/timer.h"
#include "link/linkcalls.h"

namespace {

// The frames a linked machine may have waiting before it holds its controls
// back: far more than a healthy link ever has, far fewer than the 256 steps
// after which the frame stamps repeat.
constexpr uint32_t FRAMELAG_MAX = 64;

LinkState programstate;
thread_local LinkState* current = nullptr;

// The states whose layer is initialised; servenet serves each in turn.
std::mutex livelock;
LinkState* live = nullptr;
int timerusers = 0;   // under livelock

bool allready(LinkState& s)
{
    LinkLock hold(s);
    for (NetMachine& m : s.machines)
        if (m.where == MACHINE_OPEN && !m.ready)
            return false;
    return true;
}

bool allannounced(LinkState& s, int32_t counter)
{
    LinkLock hold(s);
    for (NetMachine& m : s.machines)
        if (m.where == MACHINE_OPEN && m.synccounter != counter)
            return false;
    return true;
}

void servestate(LinkState& s)
{
    LinkCurrent here(&s);
    LinkLock hold(s);
    if (!s.initialised)
        return;
    if (s.session.load())
        checkframestamps();
    // While the machines meet in netsynccall nothing new is merged: every
    // frame built now would be flushed here, but one sent to a client after
    // its own flush would stay there, to be taken as the first frame after
    // the barrier (a half's kick-off one frame out on that machine).
    const int role = linkrole(s);
    if (role != ROLE_CLIENT && !s.suspended.load())
        relaynetcontrols();
    dispatchnetpacket();
}

void nothing(void*) {}

// Whether a pass of the service would find nothing to do: no live state is
// linked or has anything queued to route. Asked at every tick on the
// clock's thread, so a lock that is held counts as work.
bool netidle()
{
    std::unique_lock<std::mutex> hold(livelock, std::try_to_lock);
    if (!hold.owns_lock())
        return false;
    for (LinkState* s = live; s; s = s->nextlive) {
        if (s->session.load())
            return false;
        std::unique_lock<std::recursive_mutex> link(s->lock, std::try_to_lock);
        if (!link.owns_lock())
            return false;
        if (s->initialised && (s->outgoing.count || s->local->frames.count))
            return false;
    }
    return true;
}

}

// ---- the states ----

LinkState& linkstate()
{
    return current ? *current : programstate;
}

LinkState* newlinkstate()
{
    return new LinkState;
}

void deletelinkstate(LinkState* state)
{
    if (!state || state == &programstate)
        return;
    {
        LinkCurrent here(state);
        freenetlinks();
    }
    delete state;
}

void setcurrentlink(LinkState* state)
{
    current = state;
}

LinkState* getcurrentlink()
{
    return current;
}

bool otherlinkslive(const LinkState& s)
{
    std::lock_guard<std::mutex> hold(livelock);
    for (LinkState* at = live; at; at = at->nextlive)
        if (at != &s)
            return true;
    return false;
}

// ---- the link service ----

void servenet()
{
    std::lock_guard<std::mutex> hold(livelock);
    for (LinkState* s = live; s; s = s->nextlive)
        servestate(*s);
}

void startnettimer()
{
    LinkState& s = linkstate();
    bool first;
    {
        std::lock_guard<std::mutex> hold(livelock);
        bool listed = false;
        for (LinkState* at = live; at; at = at->nextlive)
            listed = listed || at == &s;
        if (listed)
            return;
        s.nextlive = live;
        live = &s;
        first = timerusers++ == 0;
    }
    if (first)
        addwintimerfunc(servenet, netidle);
}

void stopnettimer()
{
    LinkState& s = linkstate();
    bool last = false;
    {
        std::lock_guard<std::mutex> hold(livelock);
        for (LinkState** at = &live; *at; at = &(*at)->nextlive)
            if (*at == &s) {
                *at = s.nextlive;
                s.nextlive = nullptr;
                last = --timerusers == 0;
                break;
            }
    }
    if (last)
        removewintimerfunc(servenet);
}

void relaynetcontrols()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    if (!s.local->frames.count)
        return;
    const bool linked = s.session.load() != nullptr;
    if (linked)
        for (NetMachine& m : s.machines)
            if (m.where == MACHINE_OPEN && !m.frames.count)
                return;
    LinkElement* e = allocnetpacket();
    if (!e)
        return;
    const int phase = phasenow(s);
    uint8_t* frame = e->packets[0];
    auto take = [&](NetMachine& m) {
        LinkElement* c = m.frames.popfront();
        std::memcpy(frame + LINKPAYLOAD_AT + LINKCONTROLS_BYTES * m.number, c->packets[0] + LINKPAYLOAD_AT,
                    LINKCONTROLS_BYTES);
        freeelement(s, c);
    };
    for (int n = 0; n < LINKMACHINES; n++) {
        NetMachine* m = machinenumbered(s, n);
        if (m == s.local || (linked && m->where == MACHINE_OPEN))
            take(*m);
    }
    setpacketheader(frame, s.local->number, LINKKIND_FRAME, phase);
    e->mask = s.machinemask;
    s.outgoing.pushback(e);
}

void checkframestamps()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    const LinkElement* mine = s.local->frames.head;
    if (!mine || (s.status.load() & NETSTATUS_OUTOFSTEP))
        return;
    const uint8_t* a = mine->packets[0];
    for (NetMachine& m : s.machines) {
        if (m.where != MACHINE_OPEN || !m.frames.head)
            continue;
        const uint8_t* b = m.frames.head->packets[0];
        if (a[1] == b[1] && a[1] != 0 && a[2] != b[2]) {
            s.status = NETSTATUS_OUTOFSTEP;
            sendnetcontrol(NETCONTROL_STATUS, NETSTATUS_OUTOFSTEP);
            return;
        }
    }
}

void setnetframestamp(uint32_t value)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    if (s.stampcounter % 10 == 0)
        s.sequence = uint16_t(s.stampcounter | s.stampvalue << 8);
    s.stampvalue = uint8_t(value);
    s.stampcounter++;
}

void resetnetstamp()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    s.stampcounter = s.stampvalue = 0;
    s.sequence = 0;
}

// ---- barriers ----

int nextnetframe(int counter)
{
    return counter + 1 >= 32 ? 1 : counter + 1;
}

int checkmachinessynced()
{
    LinkState& s = linkstate();
    const int32_t next = nextnetframe(s.localsync);
    return allannounced(s, next) ? 1 : 0;
}

int syncnetmachines()
{
    LinkState& s = linkstate();
    if (!s.session.load()) {
        netsynccall(nothing, nullptr);
        return 0;
    }
    s.calls[LINKCALL_BARRIER]++;
    linkcalls().entersyssection();
    int result = 0;
    s.localsync = nextnetframe(s.localsync);
    const bool server = isnetserver();
    if (!server) {
        LinkLock hold(s);
        uint8_t packet[LINKPACKET_BYTES] = {};
        setpacketheader(packet, s.local->number, LINKKIND_CONTROL, 0);
        packet[LINKPAYLOAD_AT] = NETCONTROL_SYNC;
        writele32(packet + LINKPAYLOAD_AT + 1, uint32_t(s.localsync));
        queuenetpacket(1, packet, uint16_t(1u << s.server));
    }
    for (;;) {
        runsystemtasks();
        if (allannounced(s, s.localsync)) {
            if (server)
                sendnetcontrol(NETCONTROL_SYNC, uint32_t(s.localsync));
            netsynccall(nothing, nullptr);
            result = 1;
            break;
        }
        if (callnetidlefunc() != 0 || !anyopenconnection(s))
            break;
        sleeptick();
    }
    linkcalls().leavesyssection();
    return result;
}

void sendnetbarrier()
{
    LinkState& s = linkstate();
    if (!s.session.load())
        return;
    sendnetcontrol(NETCONTROL_BARRIER, 0);
    // At least 5 ticks, and until the barrier has left: a flush that follows
    // must not take it back.
    waitticks(5);
    for (;;) {
        {
            LinkLock hold(s);
            if (!s.outgoing.count)
                return;
        }
        if (!anyopenconnection(s) || callnetidlefunc() != 0)
            return;
        linkwait();
    }
}

void waitnetmachines()
{
    LinkState& s = linkstate();
    if (!s.session.load())
        return;
    uint32_t checked = systemticks.load() - 2;
    for (;;) {
        runsystemtasks();
        if (systemticks.load() - checked >= 2 || !timerhz.load()) {
            checked = systemticks.load();
            if (allready(s))
                break;
        }
        if (callnetidlefunc() != 0 || !anyopenconnection(s))
            break;
        sleeptick();
    }
    // Each barrier a machine sent meets one wait: a quick machine's barrier
    // ending one netsynccall and the first of its next may both be here
    // before this machine looks, and the second must be left for the next
    // wait (a flag would have merged them, leaving both machines waiting).
    LinkLock hold(s);
    for (NetMachine& m : s.machines)
        if (m.where == MACHINE_OPEN && m.ready > 0)
            m.ready--;
}

void netsynccall(NetSyncFunction function, void* argument)
{
    LinkState& s = linkstate();
    linkcalls().entersyssection();
    s.suspended = 1;
    const bool linked = s.session.load() != nullptr;
    if (linked) {
        s.calls[LINKCALL_SYNCCALL]++;
        waitticks(5);
    }
    const bool server = isnetserver();
    if (!server) {
        sendnetbarrier();
        waitnetmachines();
    } else {
        waitnetmachines();
    }
    sendnetbarrier();
    waitnetmachines();
    resetnetstamp();
    flushnetqueues();
    function(argument);
    sendnetbarrier();
    if (server)
        waitnetmachines();
    s.suspended = 0;
    linkcalls().leavesyssection();
}

void resetmachine(LinkState& s, NetMachine* m)
{
    m->ready = 0;
    while (LinkElement* e = m->frames.popfront())
        freeelement(s, e);
    if (m->pending) {
        releasemessage(s, m->pending);
        s.freemessages.pushback(m->pending);
        m->pending = nullptr;
    }
}

void flushnetqueues()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    s.outstanding = 0;
    s.flushes++;
    for (LinkQueue<LinkElement>* q : {&s.outgoing, &s.values, &s.frames})
        while (LinkElement* e = q->popfront())
            freeelement(s, e);
    while (InfoMessage* m = s.completed.popfront()) {
        releasemessage(s, m);
        s.freemessages.pushback(m);
    }
    for (NetMachine& m : s.machines)
        resetmachine(s, &m);
}

// ---- throttles ----

int countlocalframes()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    return s.local ? int(s.local->frames.count) : 0;
}

int checknetbacklog()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    // A machine whose game is far behind its frames sends nothing until it
    // has caught up, so that the others wait for it: the frame stamps repeat
    // every 256 steps, and machines that far apart compare different steps
    // as if they were one (out of step while in step).
    if (s.session.load())
        return s.outstanding > 4 || s.frames.count > FRAMELAG_MAX;
    return s.frames.count > 4;
}

int checknetthrottle()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    switch (linkrole(s)) {
    case ROLE_NONE:
        return s.frames.count > 4;
    case ROLE_PAIR:
        return s.local->frames.count > 3;
    case ROLE_SERVER:
        return int(s.local->frames.count);
    default:
        return s.outstanding > 3;
    }
}

int checkownerthrottle()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    if (s.session.load())
        return int(s.local->frames.count);
    return s.outstanding > 3;
}

void locknet()
{
    linkstate().lock.lock();
}

void unlocknet()
{
    linkstate().lock.unlock();
}
