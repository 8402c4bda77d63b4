// The link layer: packets, queues, machines, info messages, the lockstep
// exchange and the link sessions.
//
// Two to eight machines play one game in lockstep. Everything they exchange
// travels in fixed-size LinkPackets over the platform's connections: each
// machine's controls, the merged frame of all controls, 32-bit values,
// control codes and info messages of any length. The server (machine 0)
// merges one controls record of every machine into a frame; on a two-machine
// cable or modem link both machines merge for themselves. Without a link the
// same path runs locally: the machine is machine 0 and server, and its own
// controls come back as one-machine frames.
//
// Threads: the link service (servenet) runs on the secondary timer thread,
// the receive and close handlers on the connection layer's poll (the same
// thread), everything else on the game thread (sendnetcontrols also on the
// match timer's). One recursive lock, the link lock, guards a link's state.
// Lock order: the connection layer's list lock, then the link lock (the
// handlers run under the former); under the link lock no timer callback is
// added or removed and no connection is opened or closed.
//
// The link state is one record behind a current pointer that each thread
// sets for itself (setcurrentlink); a thread that set none uses the
// program's own record. A test makes two or three and runs one machine per
// thread; each connection finds its record through its machine, and servenet
// serves every live one.
#pragma once
#include <cstdint>

struct NetConnection;
struct ConnectionTransport;

// ---- packets ------------------------------------------------------------------

constexpr int LINKPACKET_BYTES = 117;     // the buffer of one packet
constexpr int LINKWIRE_SERIAL = 17;       // wire length on cable and modem links
constexpr int LINKWIRE_NETWORK = 117;
constexpr int LINKPAYLOAD_SERIAL = 14;
constexpr int LINKPAYLOAD_NETWORK = 114;
constexpr int LINKPAYLOAD_AT = 3;         // where the payload starts
constexpr int LINKMASK_AT = 115;          // the server's published mask (network)
constexpr int LINKCONTROLS_BYTES = 14;
constexpr int LINKMACHINES = 8;
constexpr int LINKELEMENTS = 1024;
constexpr int LINKMESSAGES = 32;
// The longest info message a machine takes from the wire.
constexpr uint32_t LINKINFO_LARGEST = 1u << 20;

enum : int {
    LINKKIND_CONTROLS = 1,
    LINKKIND_VALUE = 2,
    LINKKIND_FRAME = 3,
    LINKKIND_CONTROL = 4,
    LINKKIND_QUEUED = 5,
    LINKKIND_DIRECT = 6,
};
enum : int { NETCONTROL_JOIN = 1, NETCONTROL_BARRIER = 2, NETCONTROL_SYNC = 3, NETCONTROL_STATUS = 4 };
enum : int { FRAGMENT_FIRST = 0, FRAGMENT_MIDDLE = 1, FRAGMENT_LAST = 2, FRAGMENT_SINGLE = 3 };

// Link status bits (getnetstatus).
enum : uint32_t {
    NETSTATUS_ABORT = 0x04,
    NETSTATUS_OUTOFSTEP = 0x08,
    NETSTATUS_USERABORT = 0x10,
    NETSTATUS_LOST = 0x40,
    NETSTATUS_NOELEMENTS = 0x80,
};

// Link types.
enum : int { LINKTYPE_CABLE = 1, LINKTYPE_MODEM = 2, LINKTYPE_NETWORK = 3 };

// The header byte, field by field.
constexpr int packetsender(const uint8_t* p) { return p[0] & 7; }
constexpr int packetkind(const uint8_t* p) { return (p[0] >> 3) & 7; }
constexpr int packetphase(const uint8_t* p) { return p[0] >> 6; }

// One unit of every link queue: room for two packets (a network write may
// carry two), how many it holds, and the machines still to be sent to.
struct LinkElement {
    LinkElement* link;
    uint8_t packets[2][LINKPACKET_BYTES];
    int32_t count;
    uint16_t mask;
};

// An info message being put together or waiting to be taken.
struct InfoMessage {
    InfoMessage* link;
    int32_t sender;
    int32_t mode;       // 0 queued, 1 direct
    int32_t state;      // fragment state last seen
    uint32_t length;
    uint32_t crc;
    uint32_t written;   // data write position
    uint8_t* data;      // the "INFO" block: the message plus one padded payload
};

struct LinkState;

// ---- the link state of the calling thread -------------------------------------

LinkState* newlinkstate();
// Frees a state made by newlinkstate (its layer freed first).
void deletelinkstate(LinkState* state);
// The calling thread's state from now on; null: the program's own.
void setcurrentlink(LinkState* state);
LinkState* getcurrentlink();

// ---- packets and info messages ----------------------------------------------------

LinkElement* allocnetpacket();
InfoMessage* allocnetinfo();
void setpacketheader(uint8_t* packet, int sender, int kind, int phase);
void queuenetpacket(int queue, const uint8_t* packet, uint16_t mask);
// The receive handler of every link connection: 1.
int receivenetpackets(NetConnection* connection, const void* data, int length);
int sendnetpacket(LinkElement* element);
int dispatchnetpacket();
int sendnetcontrol(int code, uint32_t value);
// The local controls as kind 1: the element, or null.
LinkElement* sendnetcontrols(const void* controls);
// The oldest merged frame into a 117-byte buffer: 3, or 0 when none.
int receivenetcontrols(uint8_t* buffer);
LinkElement* sendnetvalue(uint32_t value);
int netvaluespending();
int receivenetvalue(uint32_t* out);
// Until a value comes (1), or the link ends, the status word is set or the
// idle callback stops the wait (0).
int waitnetvalue(uint32_t* out);
int sendnetinfo(int mode, const void* data, uint32_t length);
// The oldest completed message of the mode into the buffer, at most
// `capacity` bytes: the buffer, or null. *length gets the message's length;
// a longer message is cut and sets status 0x08.
void* receivenetinfo(int mode, void* buffer, uint32_t capacity, uint32_t* length);
// Until a message of the mode comes (1), or the link ends, the status word
// is set or the idle callback stops the wait (0).
int waitnetinfo(int mode, void* buffer, uint32_t capacity, uint32_t* length);
int sendnetdata(int kind, const void* data, uint32_t length);
void storenetinfo(int mode, const void* data, uint32_t length);
uint32_t getnetstatus();
using NetIdleFunction = uint32_t (*)();
void setnetidlefunc(NetIdleFunction function);
uint32_t callnetidlefunc();
uint32_t checknetabort();
uint32_t checknetabortkeys();

// Refusals of wire input, by kind (the first of each kind is logged).
enum : int {
    REFUSE_DELIVERY,      // a delivery that is no whole number of packets
    REFUSE_KIND,          // unknown kind or control code
    REFUSE_PHASE,         // controls of another phase
    REFUSE_ROLE,          // frames or controls this machine does not take from that one
    REFUSE_JOIN,          // a join reply outside 1..7
    REFUSE_MESSAGE,       // a fragment that breaks its message
    REFUSE_NOMESSAGE,     // no free info message
    REFUSE_KINDS
};
uint32_t getnetrefusals(int kind);
uint32_t countnetrefusals();

// The collective calls a machine made while linked, by kind: machines that
// run one collective operation make the same barriers, and what the server
// sends the others wait for, whatever failed on the way.
enum : int {
    LINKCALL_BARRIER,     // syncnetmachines
    LINKCALL_SYNCCALL,    // netsynccall
    LINKCALL_INFOSENT,    // sendnetinfo of a direct message
    LINKCALL_INFOWAITED,  // waitnetinfo for a direct message
    LINKCALL_VALUESENT,   // sendnetvalue
    LINKCALL_VALUEWAITED, // waitnetvalue
    LINKCALL_KINDS
};
uint32_t countlinkcalls(int kind);
void resetlinkcalls();

// ---- the lockstep exchange ----------------------------------------------------

void servenet();
void startnettimer();
void stopnettimer();
void relaynetcontrols();
void checkframestamps();
void setnetframestamp(uint32_t value);
void resetnetstamp();
int syncnetmachines();
int checkmachinessynced();
int nextnetframe(int counter);
using NetSyncFunction = void (*)(void* argument);
void netsynccall(NetSyncFunction function, void* argument);
void waitnetmachines();
void sendnetbarrier();
void flushnetqueues();
int checknetbacklog();
int checknetthrottle();
int checkownerthrottle();
int countlocalframes();
void locknet();
void unlocknet();

// ---- sessions ---------------------------------------------------------------------

int initnetlinks();
void freenetlinks();
void* hostnetlink();
void* joinnetlink();
void* connectnetlink();
void* opennetlink();
NetConnection* addnetmachine(const NetConnection* settings, int host);
void setlocalmachine(int number);
int onnetmachinelost(NetConnection* connection, NetConnection* same);
void updatemachinemask();
void closenetconnections();
void disconnectnet();
void resetnetstate();
using NetPhaseFunction = int (*)();
using NetDropFunction = int (*)(int machine);
void setnetphasefunc(NetPhaseFunction function);
void setnetdropfunc(NetDropFunction function);
void setnetlinkfuncs(NetPhaseFunction phase, NetDropFunction drop);

int getlinktype();
void setlinktype(int type);
void setnethost(int host);
int isnethost();
int isnetserver();
int getservermachine();
int getlocalmachine();
// The number of elements in link queue i (0..9).
uint32_t netqueuelength(int queue);
void setmachinebit(int machine);
void clearmachinebit(int machine);
int getmachinemask();
int countnetmachines();
int ismachinepresent(int machine);
void setnetsession(void* session);
void* getnetsession();
void setjoinreply(int reply);
int getjoinreply();
// Packet size of the link's machines: 117 on a network (payload 114), 17 on
// a cable or modem (payload 14). The network lobby sets it.
void setnetpacketsize(int wire);
// Test hook: cable links open over this transport instead of the COM port
// (null: the COM port again).
void setnetcabletransport(const ConnectionTransport* transport);
// The deadline of the connect and first barrier, in system ticks from now
// (30,000 unless a test shortens it), taken by the next resetnetstate.
void setnetconnecttime(uint32_t ticks);
