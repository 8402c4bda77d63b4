// The network lobby (see lobby.h).
#include "link/net/lobby.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/systask.h"
#include "lib/core/timer.h"
#include "lib/window/input.h"
#include "link/linkcalls.h"
#include "link/linkstate.h"
#include "link/net/gamesession.h"
#include "link/net/ipxtransport.h"

// Keeps one lobby per link state and turns the service's callbacks into lists, machine places and
// open connections. The service is started first; after that a host creates a game, or a client
// lists the games and joins one by its place in the list. Both ways lead through addnetconnection,
// which only marks a machine as pending, and opennetconnections, which later opens it on the game
// thread and, for a client, waits for the join reply. The callbacks are given an instance rather
// than a lobby, so a locked list of all lobbies leads from one to the other. Names travel in
// 70-byte records, which the server sends to its clients whenever the changed flag is set.
const NetGuid netappguid = {0xB7933960, 0x91A7, 0x11D1, {0x83, 0x66, 0x00, 0x60, 0x97, 0x06, 0xBA, 0x23}};
const char* const NETPASSWORD = "KWPLZD";

struct NetServiceEntry {
    char name[64];
    NetGuid guid;
};

// An entry has a single link, so it can sit in only one of the lobby's queues at a time: free,
// reported or known.
struct NetGameEntry {
    NetGameEntry* link;
    char name[52];
    uint8_t address[NETADDRESS_BYTES];
    uint32_t value;
};

// The record is copied whole into messages and tables: the name with its end zero takes bytes
// 0-50, the id bytes 51-69. The fixed indices 50 and 69 further down are the last byte of each
// field.
struct NetNameRecord {
    char name[51];
    char id[19];
};
static_assert(sizeof(NetNameRecord) == NETNAMERECORD_BYTES, "the name record is 70 bytes");

// The queues hold pointers into the games array of the same object, and callbacks find the lobby
// by the address of its instance, so a lobby must stay where it was allocated and not be copied.
struct NetLobby {
    LinkState* owner = nullptr;
    NetNameRecord record{};
    NetServiceInstance instance{};   // follows the record, as the service expects
    bool registered = false;
    bool running = false;
    int selected = 0;
    std::atomic<bool> enabled{false};
    int players = 0;
    std::atomic<int> changed{0};
    uint32_t joindeadline = 0;
    char gameid[33] = "VARO VM PC CD";
    std::vector<NetServiceEntry> services;
    NetGameEntry games[NETGAMES] = {};
    LinkQueue<NetGameEntry> freegames, reported, known;
    uint8_t entries[NETPLAYERENTRIES][SESSPLAYER_BYTES] = {};
    int entrycount = 0;
};

namespace {

std::mutex lobbieslock;
std::vector<NetLobby*> lobbies;
bool hosted = false;

NetLobby* lobby()
{
    return linkstate().lobby;
}

// Callbacks use this instead of lobby(), because the calling thread may have another link state
// current, or none. The result is null once freenetlobby has taken the lobby off the list.
NetLobby* lobbyof(NetServiceInstance* instance)
{
    std::lock_guard<std::mutex> hold(lobbieslock);
    for (NetLobby* l : lobbies)
        if (&l->instance == instance)
            return l;
    return nullptr;
}

// Leaving happens in the destructor, so an early return inside a scope cannot leave the system
// section entered.
struct SysSection {
    SysSection() { linkcalls().entersyssection(); }
    ~SysSection() { linkcalls().leavesyssection(); }
};

int queryenabled(NetServiceInstance* instance)
{
    NetLobby* l = lobbyof(instance);
    return l && l->enabled;
}

// First of two passes over the services: it only makes room, one zeroed entry per service, for
// addnetservice to fill.
int countservice(const NetGuid*, const char*, int, int)
{
    if (NetLobby* l = lobby())
        l->services.emplace_back();
    return 1;
}

// Index of the next entry for addnetservice. It is shared by the whole file and must be zero
// before each filling pass.
size_t filled = 0;
int addnetservice(const NetGuid* guid, const char* name, int, int)
{
    NetLobby* l = lobby();
    // The second pass may report more services than the first one counted; the surplus is refused
    // rather than written past the end.
    if (!l || filled >= l->services.size())
        return 0;
    NetServiceEntry& e = l->services[filled++];
    std::memset(&e, 0, sizeof e);
    if (name)
        std::memcpy(e.name, name, strnlen(name, sizeof e.name - 1));
    if (guid)
        e.guid = *guid;
    return 1;
}

void freeentry(NetLobby& l, NetGameEntry* e)
{
    l.freegames.pushback(e);
}

// Empties `from` completely: each entry either moves to `into` or returns to the free pool. `keep`
// sees `into` as built so far, which lets it reject an address that was already taken over.
void sameaddressfree(NetLobby& l, LinkQueue<NetGameEntry>& from, LinkQueue<NetGameEntry>& into,
                     bool (*keep)(NetLobby&, NetGameEntry*, LinkQueue<NetGameEntry>&))
{
    while (NetGameEntry* e = from.popfront()) {
        if (keep(l, e, into))
            into.pushback(e);
        else
            freeentry(l, e);
    }
}

NetGameEntry* findgame(LinkQueue<NetGameEntry>& q, const uint8_t* address)
{
    for (NetGameEntry* e = q.head; e; e = e->link)
        if (std::memcmp(e->address, address, NETADDRESS_BYTES) == 0)
            return e;
    return nullptr;
}

// `i` counts from the head of the known queue, the same order in which listnetgames fills its
// arrays. A negative index or one past the end gives null.
NetGameEntry* knowngame(NetLobby& l, int i)
{
    if (i < 0)
        return nullptr;
    NetGameEntry* e = l.known.head;
    while (e && i-- > 0)
        e = e->link;
    return e;
}

int abortjoin(NetConnection* c)
{
    // checkjointimeout reads the lobby of the thread's current link state, so the connection's own
    // state is made current for the length of the check.
    LinkCurrent here(machineof(c)->owner);
    return checkjointimeout();
}

void fetchplayers(NetLobby& l, const uint8_t* address)
{
    // addnetplayerentry appends, so the count has to restart here or the players of an earlier
    // fetch would remain in front.
    l.entrycount = 0;
    SysSection section;
    getnetplayers(&l.instance, address, reinterpret_cast<void*>(addnetplayerentry));
}

// Compares without regard to case for the letters a to z only; other bytes must match exactly.
// Both texts must end in a zero.
bool sametext(const char* a, const char* b)
{
    for (;; a++, b++) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

}

void initnetlobby()
{
    LinkState& s = linkstate();
    if (s.lobby)
        return;
    NetLobby* l = new NetLobby;
    l->owner = &s;
    s.lobby = l;
    {
        // The lobby is listed before any service can start, so a callback for its instance can be
        // matched from the beginning.
        std::lock_guard<std::mutex> hold(lobbieslock);
        lobbies.push_back(l);
    }
    SysSection section;
    if (!registeripxservice("IPX"))
        return;
    l->registered = true;
    for (NetGameEntry& e : l->games)
        l->freegames.pushback(&e);
    getnetservices(countservice, 9600, 0, NETLISTLIMIT);
    filled = 0;
    if (!l->services.empty())
        getnetservices(addnetservice, 9600, 0, NETLISTLIMIT);
}

void freenetlobby()
{
    LinkState& s = linkstate();
    NetLobby* l = s.lobby;
    if (!l)
        return;
    // The service is stopped while the lobby is still attached and listed: stopnetservice finds it
    // through the link state, and callbacks arriving meanwhile still find their owner.
    if (l->running)
        stopnetservice();
    {
        std::lock_guard<std::mutex> hold(lobbieslock);
        lobbies.erase(std::remove(lobbies.begin(), lobbies.end(), l), lobbies.end());
    }
    s.lobby = nullptr;
    delete l;
}

int isnetavailable()
{
    NetLobby* l = lobby();
    return l && l->registered;
}

int countnetservices()
{
    NetLobby* l = lobby();
    return l ? int(l->services.size()) : 0;
}

char* getnetservicename(int i, char* buffer)
{
    NetLobby* l = lobby();
    if (!l || !buffer || i < 0 || i >= int(l->services.size()))
        return nullptr;
    std::memcpy(buffer, l->services[size_t(i)].name, 64);
    return buffer;
}

int selectnetservice(int i)
{
    NetLobby* l = lobby();
    if (!l)
        return 0;
    // The index is stored even when it is out of range; the result tells the caller, and
    // startnetservice falls back to service 0.
    l->selected = i;
    return !l->services.empty() && i >= 0 && i < int(l->services.size());
}

void setnetplayername(const char* name)
{
    NetLobby* l = lobby();
    if (!l)
        return;
    std::memset(l->record.name, 0, sizeof l->record.name);
    if (name)
        std::memcpy(l->record.name, name, strnlen(name, sizeof l->record.name - 1));
    std::memset(l->record.id, 0, sizeof l->record.id);
    // The id is the tick count in at least four and at most eight digits: 57 gives "0057",
    // 123456789 gives "23456789". It is made anew each time the name is set.
    std::snprintf(l->record.id, sizeof l->record.id, "%04d", int(timerticks.load() % 100000000u));
}

void setnetgameid(const char* text)
{
    NetLobby* l = lobby();
    if (!l)
        return;
    std::memset(l->gameid, 0, sizeof l->gameid);
    if (text)
        std::memcpy(l->gameid, text, strnlen(text, 32));
}

void getnetnamerecord(uint8_t* record)
{
    NetLobby* l = lobby();
    std::memset(record, 0, NETNAMERECORD_BYTES);
    if (l)
        std::memcpy(record, &l->record, NETNAMERECORD_BYTES);
}

NetServiceInstance* startnetservice()
{
    NetLobby* l = lobby();
    if (!l)
        return nullptr;
    if (l->running)
        return &l->instance;
    if (!l->registered || l->services.empty())
        return nullptr;
    SysSection section;
    // Set before the service starts, so that queryenabled already answers yes if it is asked
    // during initnetservice.
    l->enabled = true;
    const int i = l->selected >= 0 && l->selected < int(l->services.size()) ? l->selected : 0;
    const int result = initnetservice(&l->instance, reinterpret_cast<void*>(queryenabled),
                                      reinterpret_cast<intptr_t>(&netappguid), &l->services[size_t(i)].guid, 0,
                                      reinterpret_cast<intptr_t>(l->record.name),
                                      reinterpret_cast<intptr_t>(l->record.id));
    l->running = result != 0;
    return l->running ? &l->instance : nullptr;
}

void stopnetservice()
{
    NetLobby* l = lobby();
    if (!l || !l->running)
        return;
    l->players = 0;
    // Cleared before the game and the service are taken down, so getnetinstance no longer hands
    // out the instance while that happens.
    l->running = false;
    SysSection section;
    endnetgame(&l->instance);
    killnetservice(&l->instance);
}

NetServiceInstance* getnetinstance()
{
    NetLobby* l = lobby();
    return l && l->running ? &l->instance : nullptr;
}

// Takes an entry from the pool for each report, duplicates included; listnetgames sorts them out
// later. A report without name or address, or one that finds the pool empty, is dropped and still
// answered with 1.
int addnetgameentry(NetServiceInstance* instance, const char* name, const uint8_t* address, uint32_t value)
{
    NetLobby* l = lobbyof(instance);
    if (!l || !name || !name[0] || !address)
        return 1;
    NetGameEntry* e = l->freegames.popfront();
    if (!e)
        return 1;
    std::memset(e->name, 0, sizeof e->name);
    std::memcpy(e->name, name, strnlen(name, sizeof e->name - 1));
    std::memcpy(e->address, address, NETADDRESS_BYTES);
    e->value = value;
    l->reported.pushback(e);
    return 1;
}

// Merges this round's reports into the known list so that a game keeps its place between calls.
// With A, B known and B, C, B reported, `a` becomes B, C; A is freed, B stays with its new value,
// the second B is freed and C is appended, giving B, C. Indices from an earlier call may therefore
// have shifted.
int listnetgames(char (*names)[32], uint32_t* values)
{
    NetLobby* l = lobby();
    if (!l || !l->running)
        return 0;
    {
        SysSection section;
        getnetgames(&l->instance, reinterpret_cast<void*>(addnetgameentry), 32, NETPASSWORD);
    }
    LinkQueue<NetGameEntry> a, b;
    // Each game once, in the order first reported.
    sameaddressfree(*l, l->reported, a,
                    [](NetLobby&, NetGameEntry* e, LinkQueue<NetGameEntry>& into) { return !findgame(into, e->address); });
    // The known games still reported keep their place and take the value reported now.
    while (NetGameEntry* e = l->known.popfront()) {
        if (NetGameEntry* now = findgame(a, e->address)) {
            e->value = now->value;
            b.pushback(e);
        } else {
            freeentry(*l, e);
        }
    }
    // Then the new ones.
    while (NetGameEntry* e = a.popfront()) {
        if (findgame(b, e->address))
            freeentry(*l, e);
        else
            b.pushback(e);
    }
    // Both old queues are empty by now, so taking over `b` loses no entry. The list cannot exceed
    // the pool of 32, which is why the output arrays need no further check.
    l->known = b;
    int n = 0;
    for (NetGameEntry* e = l->known.head; e; e = e->link, n++) {
        if (names) {
            std::memset(names[n], 0, 32);
            std::memcpy(names[n], e->name, strnlen(e->name, 31));
        }
        if (values)
            values[n] = e->value;
    }
    return n;
}

int hostnetgame()
{
    // The flag belongs to the program, not to a lobby: after the first call every further one
    // returns without doing anything, whichever link state is current.
    if (hosted)
        return 0;
    hosted = true;
    setlinktype(LINKTYPE_NETWORK);
    selectnetservice(0);
    setnetgameid("");
    setnetplayername("");
    opennetlink();
    createnetgame();
    disconnectnet();
    return 0;
}

int createnetgame()
{
    NetLobby* l = lobby();
    if (!l || !l->running)
        return 0;
    setnethost(1);
    SessDescription d{};
    std::memcpy(d.text, l->gameid, strnlen(l->gameid, 32));
    d.words[0] = 4;
    d.words[1] = 250;
    d.values[0] = 0x515A4320;   // 'QZC '
    d.values[1] = 0x4F555453;   // 'OUTS'
    d.values[2] = LINKMACHINES;
    int result;
    {
        SysSection section;
        result = newnetgame(&l->instance, reinterpret_cast<const char*>(&d), NETPASSWORD,
                            reinterpret_cast<void*>(onnetconnect));
    }
    setnetplayerschanged(1);
    return result;
}

int onnetconnect(NetServiceInstance* instance, const uint8_t* player)
{
    NetLobby* l = lobbyof(instance);
    if (!l || !l->enabled)
        return 0;
    // This can run on the service's thread, so the owner's link state is made current before
    // addnetconnection looks it up.
    LinkCurrent here(l->owner);
    return addnetconnection(instance, player) != nullptr;
}

// Only reserves and fills a machine place; nothing is opened here. The link lock is held
// throughout, so opennetconnections cannot see the place as pending before its address and
// callbacks are set. Null means that no place was free.
NetConnection* addnetconnection(NetServiceInstance* instance, const uint8_t* player)
{
    LinkState& s = linkstate();
    LinkLock hold(s);
    // A joining machine takes number 1 before the search for a free place, so the search runs with
    // the local number already settled.
    if (!s.host)
        setlocalmachine(1);
    NetMachine* m = lowestfreemachine(s);
    if (!m)
        return nullptr;
    NetConnection& c = m->connection;
    c.link = nullptr;
    c.countdown = 0;
    c.type = CONNECTION_NETWORK;
    c.layer = nullptr;
    c.state = nullptr;
    c.abortcheck = nullptr;
    c.closed = onnetmachinelost;
    c.timeout = nullptr;
    c.receive = receivenetpackets;
    c.timeout1 = c.timeout2 = c.timeout3 = 0;
    c.linkup = 0;
    c.unused = 0;
    c.service = nullptr;
    c.instance = instance;
    // A player entry starts with its 20-byte address, so the same pointer serves for the address
    // and for the whole entry.
    std::memcpy(c.address, player, NETADDRESS_BYTES);
    std::memcpy(m->player, player, SESSPLAYER_BYTES);
    m->synccounter = 0;
    m->ready = 0;
    m->where = MACHINE_PENDING;
    return &c;
}

// Restarts the deadline on every call, also when `value` is null and only the check is being
// removed.
void setjointimeout(NetConnection* c, int (*value)(NetConnection*))
{
    if (NetLobby* l = lobby())
        l->joindeadline = systemticks.load() + NETJOINTICKS;
    if (c)
        c->abortcheck = value;
}

int checkjointimeout()
{
    NetLobby* l = lobby();
    // The signed difference keeps working when the tick counter wraps: with a deadline of 0x10 and
    // a count of 0xFFFFFFF0 it is -32, so time remains. Reaching the deadline exactly counts as
    // expired.
    return getkeystate(1) || !l || int32_t(systemticks.load() - l->joindeadline) >= 0;
}

// Each pass takes the pending machine with the lowest number and moves it out of the pending
// state, whether or not it opens, so the loop ends. The lock is held only around the short state
// changes, because opening and waiting for the reply take time and onnetconnect needs the same
// lock.
void opennetconnections()
{
    LinkState& s = linkstate();
    NetLobby* l = s.lobby;
    if (!l || !l->running)
        return;
    for (;;) {
        NetMachine* m = nullptr;
        {
            LinkLock hold(s);
            for (NetMachine& r : s.machines)
                if (r.where == MACHINE_PENDING && (!m || r.number < m->number))
                    m = &r;
        }
        if (!m)
            break;
        NetConnection* c = &m->connection;
        setjointimeout(c, abortjoin);
        int opened;
        {
            SysSection section;
            opened = opennetconnection(c, SESSPAYLOAD, 4, &l->instance);
        }
        if (!opened) {
            LinkLock hold(s);
            m->where = MACHINE_FREE;
        } else {
            bool keep = true;
            {
                LinkLock hold(s);
                m->where = MACHINE_OPEN;
                // Only a marker: the other code tests the session for null and does not follow
                // this pointer.
                s.session = reinterpret_cast<void*>(1);
                // Adds the peer and this machine to the mask: peer 2 with local number 0 sets bits
                // 2 and 0, which is 5.
                s.machinemask = uint16_t(s.machinemask | 1u << m->number | 1u << s.local->number);
            }
            if (!s.host) {
                // Dated 21 ticks back so that the first join message leaves at once; later ones
                // follow whenever more than 20 ticks have passed without a reply.
                uint32_t sent = systemticks.load() - 21;
                for (;;) {
                    {
                        LinkLock hold(s);
                        if (s.joinreply)
                            break;
                    }
                    if (systemticks.load() - sent > 20) {
                        sendnetcontrol(NETCONTROL_JOIN, uint32_t(m->number));
                        sent = systemticks.load();
                    }
                    // The deadline was set before the connection was opened, so opening and
                    // handshake draw on the same time.
                    if (checkjointimeout()) {
                        LinkLock hold(s);
                        s.session = nullptr;
                        // The state may have changed while the lock was free, so only a machine
                        // that is still open is marked for closing.
                        if (m->where == MACHINE_OPEN)
                            m->where = MACHINE_CLOSING;
                        keep = false;
                        break;
                    }
                    linkwait();
                }
                LinkLock hold(s);
                // The reply is used up here; otherwise the next join would take it for its own and
                // skip the wait.
                s.joinreply = 0;
            }
            if (keep) {
                setnetplayerschanged(1);
                updatemachinemask();
            }
        }
        setjointimeout(c, nullptr);
    }
}

// Returns 1 only on a server with at least one open connection; a client gets 0 even when it is
// linked.
int startnetgame()
{
    LinkState& s = linkstate();
    NetLobby* l = s.lobby;
    if (!l || !l->running)
        return 0;
    {
        SysSection section;
        shutnetgame(&l->instance, 0);
    }
    opennetconnections();
    updatemachinemask();
    return isnetserver() && anyopenconnection(s) ? 1 : 0;
}

void* joinnetgame(int i)
{
    NetLobby* l = lobby();
    if (!l || !l->running)
        return nullptr;
    NetGameEntry* game = knowngame(*l, i);
    if (!game)
        return nullptr;
    setnethost(0);
    int admitted;
    {
        SysSection section;
        admitted = setnetgame(&l->instance, game->address, NETPASSWORD);
    }
    if (admitted > 0) {
        fetchplayers(*l, game->address);
        if (l->entrycount > 0) {
            // Only the first player listed is connected to; the other entries are left in the
            // list.
            addnetconnection(&l->instance, l->entries[0]);
            opennetconnections();
        }
    }
    return getnetsession();
}

int addnetplayerentry(NetServiceInstance* instance, int, const uint8_t* player)
{
    NetLobby* l = lobbyof(instance);
    if (!l || !player || l->entrycount >= NETPLAYERENTRIES)
        return 0;
    std::memcpy(l->entries[l->entrycount++], player, SESSPLAYER_BYTES);
    return 1;
}

int countnetplayerentries()
{
    NetLobby* l = lobby();
    return l ? l->entrycount : 0;
}

// Appends a number to the name as given, not to the last attempt: with "BOB" and "bob 1" listed,
// it tries "BOB", "BOB 1" and settles on "BOB 2". Without a matching game the name comes back
// unchanged.
char* makeuniquenetname(int game, char* name)
{
    NetLobby* l = lobby();
    NetGameEntry* e = l ? knowngame(*l, game) : nullptr;
    if (!e || !name)
        return name;
    fetchplayers(*l, e->address);
    char incoming[52];
    std::memcpy(incoming, name, 52);
    incoming[51] = 0;
    name[51] = 0;
    for (int n = 1;; n++) {
        bool taken = false;
        for (int i = 0; i < l->entrycount && !taken; i++) {
            char listed[52];
            std::memcpy(listed, l->entries[i] + 20, 51);
            listed[51] = 0;
            taken = sametext(listed, name);
        }
        if (!taken)
            break;
        char made[64];
        std::snprintf(made, sizeof made, "%s %d", incoming, n);
        std::memset(name, 0, 52);
        std::memcpy(name, made, strnlen(made, 51));
    }
    return name;
}

void kicknetplayer(int i)
{
    NetLobby* l = lobby();
    // `i` refers to the entries of the last fetch; the list is not refreshed here.
    if (!l || !l->running || i < 0 || i >= l->entrycount)
        return;
    SysSection section;
    killnetplayer(&l->instance, l->entries[i]);
}

// Returns 1 only when a list was built or received; with 0 the caller's records and count are
// untouched. The server's own record comes first, followed by the open machines in order of their
// numbers.
int updatenetplayerlist(uint8_t (*records)[NETNAMERECORD_BYTES], int* count)
{
    LinkState& s = linkstate();
    NetLobby* l = s.lobby;
    if (!l)
        return 0;
    closenetconnections();
    opennetconnections();
    uint8_t message[NETNAMELIST_BYTES] = {};
    int n = 0;
    if (isnetserver()) {
        // The flag is cleared before the list is built, so a change that arrives during the
        // building stays set and causes another list on the next call.
        if (!l->changed.exchange(0))
            return 0;
        {
            LinkLock hold(s);
            writele32(message, NETNAMETAG);
            std::memcpy(message + 8, &l->record, NETNAMERECORD_BYTES);
            n = 1;
            for (int number = 0; number < LINKMACHINES && n < 8; number++) {
                NetMachine* m = machinenumbered(s, number);
                if (!m || m->where != MACHINE_OPEN)
                    continue;
                uint8_t* r = message + 8 + NETNAMERECORD_BYTES * n++;
                std::memcpy(r, m->player + 20, 51);
                // In a player entry the name starts at 20 and the id at 72, one byte after the
                // name's 51 bytes end; in the record the id follows directly at 51.
                std::memcpy(r + 51, m->player + 72, 19);
            }
            writele32(message + 4, uint32_t(n));
        }
        sendnetinfo(1, message, sizeof message);
    } else {
        uint32_t length = 0;
        if (!receivenetinfo(1, message, sizeof message, &length))
            return 0;
        // The length is tested first, because the subtraction of 8 below is unsigned and would
        // wrap for a shorter message.
        if (length < 8 || readle32(message) != NETNAMETAG)
            return 0;
        // The count is the sender's word: it holds no more than the list and the message give.
        n = int(std::min<uint32_t>(readle32(message + 4), 8));
        // A message of 148 bytes holds (148 - 8) / 70 = 2 records, so a stated count of 8 is cut
        // to 2.
        n = std::min(n, int((length - 8) / NETNAMERECORD_BYTES));
    }
    if (records)
        for (int i = 0; i < n; i++) {
            std::memcpy(records[i], message + 8 + NETNAMERECORD_BYTES * i, NETNAMERECORD_BYTES);
            // The bytes may come from another machine, so both texts are ended here whatever was
            // sent.
            records[i][50] = 0;
            records[i][69] = 0;
        }
    if (count)
        *count = n;
    l->players = n;
    return 1;
}

void setnetplayerschanged(int flag)
{
    if (NetLobby* l = lobby())
        l->changed = flag;
}

void setlobbyenabled(int flag)
{
    if (NetLobby* l = lobby())
        l->enabled = flag != 0;
}

int getlobbyenabled()
{
    NetLobby* l = lobby();
    return l && l->enabled;
}

// Takes no lock itself; fillplayernames calls it with the link lock held. An unknown machine
// number leaves the table as it was.
void copyplayername(int machine, uint8_t (*table)[70])
{
    LinkState& s = linkstate();
    NetMachine* m = machinenumbered(s, machine);
    if (!m || machine < 0 || machine >= LINKMACHINES)
        return;
    std::memset(table[machine], 0, 70);
    std::memcpy(table[machine], m->player + 20, 51);
    std::memcpy(table[machine] + 51, m->player + 72, 19);
    table[machine][50] = 0;
    table[machine][69] = 0;
}

void fillplayernames(uint8_t (*table)[70])
{
    LinkState& s = linkstate();
    NetLobby* l = s.lobby;
    const int local = getlocalmachine();
    // The local name comes from the lobby's own record. Rows of machines that are not open keep
    // what the caller had in them.
    if (l)
        std::memcpy(table[local], &l->record, NETNAMERECORD_BYTES);
    LinkLock hold(s);
    for (NetMachine& m : s.machines)
        if (m.where == MACHINE_OPEN)
            copyplayername(m.number, table);
}
