// Link sessions: the layer's life, opening, numbering and ending links (see
// netlink.h).
#include <algorithm>
#include <atomic>
#include <cstring>

#include "link/linkstate.h"
#include "lib/core/systask.h"
#include "lib/core/timer.h"
#include "lib/net/reliable.h"
#include "lib/net/modem.h"
#include "lib/net/serialconn.h"
#include "lib/window/input.h"
#include "link/linkcalls.h"
#include "link/net/lobby.h"
#include "link/serial/modemconfig.h"
#include "os/clock.h"

namespace {

// Shared by the cable and modem opens, so both ends of a serial link work with the same window
// whichever way it is opened.
constexpr int RELIABLE_WINDOW = 4;
// Null means the cable link goes through the serial port. Only the pointer is held, so the
// transport object must outlive the links that use it.
std::atomic<const ConnectionTransport*> cabletransport{nullptr};

// The pointer is loaded once into t, so the test and the use see the same transport even if
// setnetcabletransport runs in between.
int opencable(NetConnection* c)
{
    if (const ConnectionTransport* t = cabletransport.load())
        return openconnection(c, &packetlayer, t, LINKWIRE_SERIAL, RELIABLE_WINDOW);
    return openserialconnection(c, LINKWIRE_SERIAL, RELIABLE_WINDOW);
}

// Stands in for a missing phase callback: initnetlinks and setnetphasefunc store it instead of
// null, so phasefn can be called without a test. The drop callback has no such default and is
// tested where it is used.
int nophase()
{
    return 0;
}

// The connection's abort check while it opens: the idle callback of its link.
int abortopen(NetConnection* c)
{
    // The callback is handed just a connection, so the link it acts for is found through the
    // machine record that holds it.
    LinkCurrent here(machineof(c)->owner);
    return callnetidlefunc() != 0;
}

// A connection record as new, with the link's handlers and the transport
// area of the settings.
void preparemachine(NetMachine* m, const NetConnection* settings)
{
    // Each field is set one by one because records are reused: whatever a former link left must
    // not reach the next one. With null settings the transport area becomes all zeros and nulls.
    NetConnection& c = m->connection;
    c.link = nullptr;
    c.countdown = 0;
    c.type = settings ? settings->type : 0;
    c.layer = nullptr;
    c.state = nullptr;
    // The handlers are the link's own whatever the settings carry; a settings record supplies
    // transport values only.
    c.abortcheck = abortopen;
    c.closed = onnetmachinelost;
    c.timeout = nullptr;
    c.receive = receivenetpackets;
    c.timeout1 = c.timeout2 = c.timeout3 = 0;
    c.linkup = 0;
    c.port = settings ? settings->port : 0;
    c.unused = 0;
    for (int i = 0; i < 4; i++)
        c.linesettings[i] = settings ? settings->linesettings[i] : 0;
    c.mute = settings ? settings->mute : 0;
    c.dialmode = settings ? settings->dialmode : 0;
    // The strings are taken over as pointers, not copied. For a modem they point into the modem
    // list and the phone buffer of the configuration, which must stay in place as long as the
    // connection reads them.
    for (int i = 0; i < 3; i++)
        c.setupstrings[i] = settings ? settings->setupstrings[i] : nullptr;
    c.dialprefix = settings ? settings->dialprefix : nullptr;
    c.phonenumber = settings ? settings->phonenumber : nullptr;
    c.service = settings ? settings->service : nullptr;
    c.instance = settings ? settings->instance : nullptr;
}

// The records of queue 8, taken out under the link lock.
int closingrecords(LinkState& s, NetMachine** out)
{
    // The lock covers just the collecting and is gone on return, so the caller can close
    // connections without holding it. The array needs room for LINKMACHINES entries.
    LinkLock hold(s);
    int n = 0;
    for (NetMachine& m : s.machines)
        if (m.where == MACHINE_CLOSING)
            out[n++] = &m;
    return n;
}

// Closes each connection outside the link lock, then takes the lock to reset its record. The
// record stays MACHINE_CLOSING until that is done, so it does not count as free while its
// connection is still being closed.
void closeclosing(LinkState& s)
{
    NetMachine* closing[LINKMACHINES];
    const int n = closingrecords(s, closing);
    for (int i = 0; i < n; i++) {
        closeconnection(&closing[i]->connection);
        LinkLock hold(s);
        resetmachine(s, closing[i]);
        closing[i]->where = MACHINE_FREE;
    }
}

}

// ---- the layer's life ----

int initnetlinks()
{
    LinkState& s = linkstate();
    // A second call changes nothing and still reports success.
    if (s.initialised)
        return 1;
    initconnections();
    // The dead-link time-out keeps its real length at a time scale: it
    // judges whether the other machine still answers, not the game, and a
    // busy machine may hold its peer back longer than a scaled one.
    packetlayer_timeout = PACKETLAYER_LINKTIMEOUT * os::timescale();
    // Esc held on the keyboard ends every modem wait.
    setmodemkeycheck(getkeystate);
    // The installed modems are counted first because initmodemconfig sizes its list by that count.
    initinstalledmodems();
    initmodemconfig();
    initnetlobby();
    {
        // resetnetstate below takes the same lock again, as updatemachinemask does inside
        // onnetmachinelost, so LinkLock has to allow nesting within a thread.
        LinkLock hold(s);
        s.frames = s.outgoing = s.freeelements = s.values = {};
        s.completed = s.freemessages = {};
        // At the start a record's number equals its index. Later the two part: setlocalmachine and
        // disconnectnet change numbers, so a machine must be looked up by number and not by index.
        for (int i = 0; i < LINKMACHINES; i++) {
            NetMachine& m = s.machines[i];
            preparemachine(&m, nullptr);
            m.owner = &s;
            m.number = i;
            m.ready = m.synccounter = 0;
            m.where = MACHINE_FREE;
            std::memset(m.player, 0, sizeof m.player);
            m.frames = {};
            m.pending = nullptr;
        }
        s.local = &s.machines[0];
        s.local->where = MACHINE_LOCAL;
        // The queues were emptied above, so each element and message enters its free queue exactly
        // once.
        for (LinkElement& e : s.elements)
            s.freeelements.pushback(&e);
        for (InfoMessage& m : s.messages) {
            m = InfoMessage{};
            s.freemessages.pushback(&m);
        }
        s.phasefn = nophase;
        s.dropfn = nullptr;
        for (auto& r : s.refusals)
            r = 0;
        resetnetstate();
        flushnetqueues();
        // Set last under the lock, when the queues and records are complete. opennetlink and
        // disconnectnet refuse to work until it is set.
        s.initialised = true;
    }
    startnettimer();
    return 1;
}

// Undoes initnetlinks. The disconnect has to come while the initialised flag still stands, since
// disconnectnet returns at once without it; only then is the flag cleared and the timer stopped.
void freenetlinks()
{
    LinkState& s = linkstate();
    if (!s.initialised)
        return;
    disconnectnet();
    {
        LinkLock hold(s);
        s.initialised = false;
    }
    stopnettimer();
    // The packet layer is shared between links, so it is put back only when no other link is live.
    if (!otherlinkslive(s))
        restorepacketlayer();
    LinkLock hold(s);
    flushnetqueues();
    for (InfoMessage& m : s.messages)
        releasemessage(s, &m);
    // Lobby, configuration and installed modems go in the reverse order of their set-up.
    freenetlobby();
    freemodemconfig();
    freeinstalledmodems();
}

// ---- opening ----

void* hostnetlink()
{
    // The role must be set before connecting: opennetlink passes it to addnetmachine, which
    // numbers the machines by it, and makemodemsettings gives the number to dial to the host
    // alone.
    setnethost(1);
    return connectnetlink();
}

// Clears the host role first, which on a serial link makes this machine number 1 while the server
// number stays 0.
void* joinnetlink()
{
    setnethost(0);
    return connectnetlink();
}

// Opens the link, pauses 50 ticks and synchronises the machines. A failure at either step
// disconnects and gives null, so the caller has nothing to clean up. A standing session is
// returned as it is, without another synchronisation.
void* connectnetlink()
{
    LinkState& s = linkstate();
    if (void* session = s.session.load())
        return session;
    if (!opennetlink()) {
        // The record the open took goes back, so nothing of it stays open.
        disconnectnet();
        return nullptr;
    }
    waitticks(50);
    if (!syncnetmachines()) {
        disconnectnet();
        return nullptr;
    }
    // While opening and synchronising a serial link the idle callback was checknetabort; from here
    // on it is checknetabortkeys.
    setnetidlefunc(checknetabortkeys);
    // Read afresh instead of reusing the open's result: if the link was lost meanwhile,
    // onnetmachinelost may have cleared it and the caller gets null.
    return s.session.load();
}

// Opens the transport without synchronising. On a failed serial open the session is cleared but
// the machine record stays MACHINE_OPEN until disconnectnet frees it, as connectnetlink does. A
// link type other than cable, modem or network gives null.
void* opennetlink()
{
    LinkState& s = linkstate();
    if (!s.initialised)
        return nullptr;
    if (void* session = s.session.load())
        return session;
    // Paired with leavesyssection at the end, so no path between the two may return early.
    linkcalls().entersyssection();
    resetnetstate();
    setnetidlefunc(checknetabort);
    flushnetqueues();
    void* result = nullptr;
    // Read once, so the settings made and the open called belong to the same type.
    const int type = s.linktype;
    if (type == LINKTYPE_CABLE || type == LINKTYPE_MODEM) {
        NetConnection settings{};
        if (type == LINKTYPE_CABLE)
            makeserialsettings(&settings);
        else
            makemodemsettings(&settings);
        // The settings are copied into the record, so the local variable may go out of scope. Null
        // comes back when no record is free, and the open below then counts as failed.
        NetConnection* c = addnetmachine(&settings, s.host);
        // The session stands from here, so that what the peer sends as soon
        // as its side is up is filed, not dropped.
        s.session = c;
        const int opened = !c                      ? 0
                           : type == LINKTYPE_CABLE ? opencable(c)
                                                    : openmodemconnection(c, LINKWIRE_SERIAL, RELIABLE_WINDOW);
        if (opened)
            result = c;
        else
            s.session = nullptr;
    } else if (type == LINKTYPE_NETWORK) {
        // The network uses its own idle callback and packet sizes, set before the service starts
        // because resetnetstate left the serial ones.
        setnetidlefunc(checknetabortkeys);
        s.wire = LINKWIRE_NETWORK;
        s.payload = LINKPAYLOAD_NETWORK;
        result = startnetservice();
    }
    linkcalls().leavesyssection();
    return result;
}

NetConnection* addnetmachine(const NetConnection* settings, int host)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    // The joining side's record takes number 1 and the free record that had it takes 0. This must
    // come before a record is taken, since setlocalmachine swaps only with a free one.
    if (!host)
        setlocalmachine(1);
    NetMachine* m = lowestfreemachine(s);
    if (!m)
        return nullptr;
    m->synccounter = 0;
    m->ready = 0;
    m->where = MACHINE_OPEN;
    // Marks both ends of the link: numbers 0 and 1 give 1 | 2 = 3, the mask getmachinemask reports
    // for a serial session.
    s.machinemask = uint16_t(s.machinemask | 1u << m->number | 1u << s.local->number);
    s.wire = LINKWIRE_SERIAL;
    s.payload = LINKPAYLOAD_SERIAL;
    preparemachine(m, settings);
    updatemachinemask();
    return &m->connection;
}

// Swaps numbers between two records instead of moving them, so numbers stay unique and pointers to
// records stay valid. Nothing happens if no record has the number or if its record is in use.
void setlocalmachine(int number)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    if (s.local->number == number)
        return;
    NetMachine* other = machinenumbered(s, number);
    if (!other || other->where != MACHINE_FREE)
        return;
    other->number = s.local->number;
    s.local->number = number;
}

// ---- losing and ending ----

int onnetmachinelost(NetConnection* connection, NetConnection*)
{
    NetMachine* m = machineof(connection);
    LinkState& s = *m->owner;
    LinkCurrent here(&s);
    LinkLock hold(s);
    // The record is only marked here; closenetconnections or disconnectnet closes it later. A
    // repeated report finds it no longer open and leaves the mask alone.
    if (m->where == MACHINE_OPEN) {
        m->where = MACHINE_CLOSING;
        s.machinemask = uint16_t(s.machinemask & ~(1u << m->number));
    }
    updatemachinemask();
    // As long as another connection is open the session and status stand, and the drop callback is
    // not asked.
    if (anyopenconnection(s)) {
        setnetplayerschanged();
        return 1;
    }
    // Runs with the link lock held. A missing callback counts as 0.
    const int result = s.dropfn ? s.dropfn(m->number) : 0;
    // A network server whose drop callback lets it (none, or 0) keeps its
    // session for the players still to come.
    if (!(linkrole(s) == ROLE_SERVER && result == 0)) {
        s.session = nullptr;
        s.status = NETSTATUS_LOST;
    }
    setnetplayerschanged();
    return 1;
}

// Only the server publishes a mask, with its own bit always in it: server 0 and machine mask 6
// publish 7. On other machines the call does nothing.
void updatemachinemask()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    if (s.local->number == s.server)
        s.publishedmask = uint16_t(s.machinemask | 1u << s.server);
}

// Completes what onnetmachinelost began: records marked MACHINE_CLOSING are closed and become
// free. The link lock is not held across the closing.
void closenetconnections()
{
    LinkState& s = linkstate();
    runsystemtasks();
    linkcalls().entersyssection();
    closeclosing(s);
    linkcalls().leavesyssection();
}

void disconnectnet()
{
    LinkState& s = linkstate();
    if (!s.initialised)
        return;
    waitticks(10);
    const int type = s.linktype;
    {
        // Marking happens under the lock, closing after it is released. Records already closing
        // keep their mark and go the same way.
        LinkLock hold(s);
        for (NetMachine& m : s.machines)
            if (m.where == MACHINE_PENDING || m.where == MACHINE_OPEN)
                m.where = MACHINE_CLOSING;
    }
    closenetconnections();
    if (type == LINKTYPE_NETWORK)
        stopnetservice();
    setnetidlefunc(nullptr);
    resetnetstate();
    netsynccall([](void*) {}, nullptr);
    // A connection lost during the clean-up marks its record too, so the scan repeats until it
    // finds none.
    for (;;) {
        NetMachine* closing[LINKMACHINES];
        if (!closingrecords(s, closing))
            break;
        closeclosing(s);
    }
    // Numbers as at the start: the free records in number order, then the
    // old local record, numbered 0..7; record 0 is the local one.
    LinkLock hold(s);
    // After joining, for example, the local record has number 1 and another has 0. That other one
    // becomes local with number 0, and the old local record goes to the end as number 7.
    NetMachine* order[LINKMACHINES];
    int n = 0;
    for (int number = 0; number < LINKMACHINES; number++) {
        NetMachine* m = machinenumbered(s, number);
        if (m && m != s.local)
            order[n++] = m;
    }
    order[n++] = s.local;
    for (int i = 0; i < n; i++) {
        order[i]->number = i;
        order[i]->where = MACHINE_FREE;
    }
    s.local = order[0];
    s.local->where = MACHINE_LOCAL;
}

// Clears what belongs to one session. The link type, host role, connect time, callbacks and
// machine records are left alone, so an open can call this after they are chosen.
void resetnetstate()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    s.outstanding = 0;
    s.suspended = 0;
    s.session = nullptr;
    s.joinreply = 0;
    s.server = 0;
    s.status = 0;
    // Counted from now, so a new connect time takes effect at the next reset.
    s.deadline = systemticks.load() + s.connecttime;
    s.wire = LINKWIRE_SERIAL;
    s.payload = LINKPAYLOAD_SERIAL;
    s.machinemask = s.publishedmask = s.receivedmask = 0;
    s.localsync = 0;
}

// ---- callbacks ----

void setnetphasefunc(NetPhaseFunction function)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    s.phasefn = function ? function : nophase;
}

void setnetdropfunc(NetDropFunction function)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    s.dropfn = function;
}

// The lambdas capture nothing, so each callback travels through netsynccall as its void* argument
// and is cast back before the plain setter stores it.
void setnetlinkfuncs(NetPhaseFunction phase, NetDropFunction drop)
{
    netsynccall([](void* f) { setnetphasefunc(reinterpret_cast<NetPhaseFunction>(f)); },
                reinterpret_cast<void*>(phase));
    netsynccall([](void* f) { setnetdropfunc(reinterpret_cast<NetDropFunction>(f)); }, reinterpret_cast<void*>(drop));
}

// ---- accessors ----

int getlinktype()
{
    return linkstate().linktype;
}

// disconnectnet reads the type to decide whether the network service must be stopped, so it must
// not change while a link stands.
void setlinktype(int type)
{
    linkstate().linktype = type;
}

void setnethost(int host)
{
    linkstate().host = host;
}

int isnethost()
{
    return linkstate().host;
}

// Compares numbers, not roles: after a reset the server number and the local number are both 0, so
// this gives 1 without a session too. Ask before disconnecting if the answer matters.
int isnetserver()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    return s.local && s.local->number == s.server ? 1 : 0;
}

int getservermachine()
{
    return linkstate().server;
}

int getlocalmachine()
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    return s.local ? s.local->number : 0;
}

uint32_t netqueuelength(int queue)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    switch (queue) {
    case 0:
        return s.frames.count;
    case 1:
        return s.outgoing.count;
    case 2:
        return s.freeelements.count;
    case 3:
        return s.values.count;
    case 4:
        return s.completed.count;
    case 5:
        return s.freemessages.count;
    default:
        break;
    }
    // Beyond the six queues the argument is a machine state, and the records in that state are
    // counted. This needs the state values to lie outside 0 to 5. Unknown numbers give 0.
    if (queue < MACHINE_PENDING || queue > MACHINE_FREE)
        return 0;
    return uint32_t(std::count_if(s.machines, s.machines + LINKMACHINES,
                                  [queue](const NetMachine& m) { return m.where == queue; }));
}

// The number is taken modulo 8, so the shift stays within the 16-bit mask: 9 sets bit 1.
void setmachinebit(int machine)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    s.machinemask = uint16_t(s.machinemask | 1u << (machine & 7));
}

void clearmachinebit(int machine)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    s.machinemask = uint16_t(s.machinemask & ~(1u << (machine & 7)));
}

// Without a session this machine stands alone as bit 0, and a serial link has exactly bits 0 and
// 1. countnetmachines follows the same three cases and must change along with this one.
int getmachinemask()
{
    LinkState& s = linkstate();
    if (!s.session.load())
        return 1;
    if (s.linktype != LINKTYPE_NETWORK)
        return 3;
    return s.receivedmask;
}

int countnetmachines()
{
    LinkState& s = linkstate();
    if (!s.session.load())
        return 1;
    if (s.linktype != LINKTYPE_NETWORK)
        return 2;
    int n = 0;
    // Counts the set bits: a mask of 11 (binary 1011) gives 3 machines.
    for (int i = 0; i < 8; i++)
        n += (s.receivedmask >> i) & 1;
    return n;
}

int ismachinepresent(int machine)
{
    // The range test comes first, because a shift by a negative or too large number is undefined.
    return machine >= 0 && machine < LINKMACHINES && ((getmachinemask() >> machine) & 1);
}

void setnetsession(void* session)
{
    linkstate().session = session;
}

void* getnetsession()
{
    return linkstate().session.load();
}

void setjoinreply(int reply)
{
    linkstate().joinreply = reply;
}

int getjoinreply()
{
    return linkstate().joinreply;
}

// Wire and payload size change together under one lock, so a reader holding it sees a matching
// pair. A value other than LINKWIRE_NETWORK means serial.
void setnetpacketsize(int wire)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    const bool network = wire == LINKWIRE_NETWORK;
    s.wire = network ? LINKWIRE_NETWORK : LINKWIRE_SERIAL;
    s.payload = network ? LINKPAYLOAD_NETWORK : LINKPAYLOAD_SERIAL;
}

// Takes effect at the next cable open; null goes back to the serial port.
void setnetcabletransport(const ConnectionTransport* transport)
{
    cabletransport = transport;
}

void setnetconnecttime(uint32_t ticks)
{
    linkstate().connecttime = ticks;
}
