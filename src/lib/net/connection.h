// Connections between two machines, the secondary timer that polls them, and
// the datagram packet layer.
//
// A NetConnection joins this machine to one other over a transport (a serial
// cable, a modem line, a network game service). A ConnectionLayer is the packet
// protocol spoken over it; a ConnectionTransport is the carrier of bytes or
// datagrams under it. The connection list keeps the open connections and polls
// them once a tick on the secondary timer thread.
//
// The datagram layer ("unrely") is the simpler of the two packet protocols:
// CRC-checked packets, a keep-alive and a dead-link time-out, but no
// acknowledgement or resend. The reliable layer (cmn/reliable.h) has the same
// interface.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "lib/core/queue.h"

struct NetConnection;
struct NetServiceInstance;

// ---- the secondary timer ----------------------------------------------------
//
// A thread that wakes on every timer tick and runs up to eight callbacks, with
// its lock held. The lock and the wake event live for the whole run, so a stop
// can never leave the thread holding or waiting on something freed; a stop
// joins the thread unless it comes from one of its own callbacks, in which case
// the thread ends after the current pass.

using WinTimerFunction = void (*)();
// Whether a callback's pass would find nothing to do. Asked on the clock's
// event thread at every tick, so it must not wait for anything: when what it
// looks at is busy, it says no.
using WinTimerIdle = bool (*)();
constexpr int MAXWINTIMERS = 8;

void wininittimer();
// Adds a callback (starting the thread on first use); one already present, or
// a ninth, is ignored. With `idle`, a tick skips the pass while every callback
// has an idle test and each says it has nothing to do, rather than wake the
// thread for nothing.
void addwintimerfunc(WinTimerFunction function, WinTimerIdle idle = nullptr);
// Removes a callback; the thread stops when none is left.
void removewintimerfunc(WinTimerFunction function);
// Wakes the thread for one pass, whatever the idle tests say. Cheap and
// lock-free apart from the event itself.
void signalwintimer();
// Whether a tick wakes the thread now: false only while every callback has an
// idle test and each says it has nothing to do.
bool wintimerwanted();
// The timer's tick: wakes the thread for one pass when wintimerwanted().
void tickwintimer();
// Stops the thread (also the exit function).
void killwintimer();
// 1 while the thread runs.
int wintimerrunning();
// Passes over the callbacks completed since the program started: a test steps
// the thread by signalling it and waiting for this count to move.
uint32_t wintimerpasses();

// ---- connections --------------------------------------------------------------

using ReceiveNotify = void (*)(NetConnection* connection);
using ConnectionAbortCheck = int (*)(NetConnection* connection);
using ConnectionClosed = int (*)(NetConnection* connection, NetConnection* same);
using ConnectionTimeout = int32_t (*)(NetConnection* connection);
using ConnectionReceive = int (*)(NetConnection* connection, const void* payload, int length);

// One carrier's operations and packet limits.
struct ConnectionTransport {
    int (*open)(NetConnection* connection, ReceiveNotify notify);   // nonzero: link up
    int (*close)(NetConnection* connection);
    int (*service)(NetConnection* connection);    // nonzero while the link is up
    int (*freespace)(NetConnection* connection);  // bytes that can be written now
    int (*waiting)(NetConnection* connection);    // bytes waiting to be read
    int (*read)(NetConnection* connection, void* buffer, int count);         // count taken
    int (*write)(NetConnection* connection, const void* data, int count);    // count written
    uint16_t largestpacket;    // 0: no limit
    uint8_t smallestpayload;   // the payload size the transport wants at least
    uint8_t datagram;          // 1: each read returns one whole datagram; 0: a byte stream
};

// A packet protocol's operations.
struct ConnectionLayer {
    int kind;   // LAYER_DATAGRAM or LAYER_RELIABLE
    int (*open)(NetConnection* connection, const ConnectionTransport* transport, int packetsize, int window);
    int (*send)(NetConnection* connection, const void* data, int length);
    void (*poll)(NetConnection* connection);
    int (*close)(NetConnection* connection);
};
constexpr int LAYER_RELIABLE = 0;
constexpr int LAYER_DATAGRAM = 5;

// Connection types set by the openers.
constexpr int32_t CONNECTION_NETWORK = 0;
constexpr int32_t CONNECTION_SERIAL = 3;
constexpr int32_t CONNECTION_MODEM = 4;

// The countdown of a connection while its open waits for the peer.
constexpr int32_t CONNECTION_OPENING = 1000000000;

// Owned by the caller; never stored or sent, so native pointers and atomics.
struct NetConnection {
    NetConnection* link;               // next element while on a connection list
    // 0 inactive; CONNECTION_OPENING while opening; while open the ticks left
    // before the link counts as dead.
    std::atomic<int32_t> countdown;
    int32_t type;
    const ConnectionLayer* layer;
    void* state;                       // the layer's; a caller may supply the buffer
    ConnectionAbortCheck abortcheck;   // nonzero aborts an open in progress
    std::atomic<ConnectionClosed> closed;   // told when the layer shuts the link down
    ConnectionTimeout timeout;         // countdown ran out: a new count, 0 to give up
    ConnectionReceive receive;         // one payload; nonzero when taken
    int32_t timeout1;                  // keep-alive and acknowledgement interval, ticks
    int32_t timeout2;                  // negative-acknowledgement interval
    int32_t timeout3;                  // resend interval
    // The transport's area: serial and modem settings, or the network service's.
    int32_t linkup;
    int32_t port;
    int32_t unused;
    int32_t linesettings[4];           // baud index, data bits, parity, stop bits
    int32_t mute;
    int32_t dialmode;
    const char* setupstrings[3];
    const char* dialprefix;
    const char* phonenumber;
    void* service;
    NetServiceInstance* instance;
    uint8_t address[20];               // the peer's, on a network service
};

// Ticks without a valid packet after which a connection counts as dead: 400,
// and 1000 once the multiplayer links have started. Nonzero when a connection opens.
extern std::atomic<int32_t> packetlayer_timeout;
constexpr int32_t PACKETLAYER_TIMEOUT = 400;
constexpr int32_t PACKETLAYER_LINKTIMEOUT = 1000;

void initconnections();
// Fills the defaults and opens through the layer: its result. With a null
// connection, the bytes the layer's state needs for that transport, size and window.
int openconnection(NetConnection* connection, const ConnectionLayer* layer, const ConnectionTransport* transport,
                   int packetsize, int window);
int writeconnection(NetConnection* connection, const void* data, int length);
int closeconnection(NetConnection* connection);
// Closes every connection; the lists must end empty.
void restorepacketlayer();
// The secondary-timer callback: every open connection's layer poll.
void pollconnections();

// ---- the debug capture ring -------------------------------------------------

// Raised, the packet layers record their events; nothing in the program does.
extern std::atomic<int32_t> packetcapturelevel;
struct CaptureEvent {
    const char* tag;
    uint32_t channel;          // the connection's serial number
    const void* connection;
    uint32_t tick;             // systemticks when recorded
};
void captureevent(const char* tag, uint32_t channel, const void* connection);
// The n-th newest event (0 = the last); 0 when there is none that old.
int readcapture(uint32_t n, CaptureEvent* event);
constexpr uint32_t CAPTURE_EVENTS = 256;

// ---- packet framing shared by both layers ----------------------------------
//
// Both wire formats start with the mark 0xFE and a payload length, and carry a
// CRC-16 (crc16, high byte first) over the whole packet computed with its own
// two bytes set to 0.

constexpr uint8_t PACKET_MARK = 0xFE;
constexpr uint32_t PACKET_LARGESTPAYLOAD = 250;
constexpr uint32_t PACKET_SMALLESTPAYLOAD = 6;

struct PacketFormat {
    uint32_t headersize;   // bytes before the payload
    uint32_t crcoffset;    // where the CRC sits
    uint32_t badcrcskip;   // bytes a packet with a wrong CRC gives up
    bool closelength;      // length 0xFF is the close message, with no payload
};

// What one parse made of the bytes at the front of a buffer.
struct PacketScan {
    uint32_t consumed;     // bytes to drop from the front
    uint32_t skipped;      // of them, bytes before the mark
    uint32_t length;       // payload length of a valid packet
    bool valid;            // a whole packet with its CRC right starts at `skipped`
    bool close;            // it is the datagram layer's close message
};

// Parses one packet from n bytes: never reads past data[n - 1].
PacketScan scanpacket(const uint8_t* data, uint32_t n, const PacketFormat& format, uint32_t largest, bool stream);
// Writes the CRC of a whole packet of `total` bytes.
void sealpacket(uint8_t* packet, uint32_t total, const PacketFormat& format);
// Whether the CRC of a whole packet of `total` bytes is right.
int packetsealed(const uint8_t* packet, uint32_t total, const PacketFormat& format);

// ---- the datagram layer's wire format ----------------------------------------

// 0xFE, payload length (0 a keep-alive, DATAGRAM_CLOSE the close message), the
// CRC high byte first, then the payload.
struct DatagramHeader {
    uint8_t mark;
    uint8_t length;
    uint16_t crc;
};
static_assert(sizeof(DatagramHeader) == 4, "the datagram header is 4 bytes on the wire");
constexpr uint32_t DATAGRAM_HEADERSIZE = 4;
constexpr uint8_t DATAGRAM_CLOSE = 0xFF;
extern const PacketFormat datagramformat;

// Builds a whole sealed packet (4 + length bytes; 4 for the close message) in
// `packet`; the number of bytes, 0 when the length cannot be sent.
uint32_t writedatagram(uint8_t* packet, uint8_t length, const void* payload);
// Decodes the header of the n bytes at `packet`; 0 when there are fewer than 4.
int readdatagramheader(const uint8_t* packet, uint32_t n, DatagramHeader* header);

// ---- the datagram layer ---------------------------------------------------------

extern const ConnectionLayer unrelylayer;
int openunrelyconnection(NetConnection* connection, const ConnectionTransport* transport, int packetsize, int window);
int sendunrelypacket(NetConnection* connection, const void* data, int length);
void pollunrelyconnection(NetConnection* connection);
int closeunrelyconnection(NetConnection* connection);
// Malformed, damaged or unparsable stretches the connection has dropped.
uint32_t unrelygarbage(const NetConnection* connection);

// ---- what the layers share ----------------------------------------------------

// A function returning 0: the stand-in for every callback a caller left null.
int nullconnectionfunction(NetConnection*);

// The list operations the layers need (the lists themselves are private).
void pushactiveconnection(NetConnection* connection);
// Runs the rest of an open once the state is filled (a zero
// packetlayer_timeout is reported with the layer's site): transport open, then one
// tick at a time until the peer is heard, the countdown ends or the open is
// aborted. 1 on success (countdown = packetlayer_timeout). On failure the
// connection is off both lists with its countdown 0. Either way its closed
// callback is the caller's again, and is told only of a shut-down that comes
// after a successful open: never of one during the open, nor of one that a
// poll pass still running as the open ends makes of a failed open.
int connectpeer(NetConnection* connection, const ConnectionTransport* transport, ReceiveNotify notify,
                int (*heard)(NetConnection*), uint32_t serial, const char* site);
// A valid packet arrived: the countdown starts again (not for a shut-down one).
void refreshcountdown(NetConnection* connection);
// The poll's first step: counts the tick down, asks the time-out callback and
// the transport; 0 when the connection has been shut down.
int pollcountdown(NetConnection* connection, const ConnectionTransport* transport, uint32_t serial);
// The layer shut the link down: off the active list, countdown 0, transport
// closed, owner told, onto the closing list. Nothing for one not on the active list.
void shutdownconnection(NetConnection* connection, const ConnectionTransport* transport, uint32_t serial);
// The first half of a layer's close: off the active list; for an active
// connection, the close message (up to four tries while the link is up, a tick
// after each that found no room), three ticks, transport closed, and onto the
// closing list. `sendclose` returns nonzero when the message went out.
void closelink(NetConnection* connection, const ConnectionTransport* transport, int (*sendclose)(NetConnection*));
// Whether the connection is on the active or the closing list: a layer's
// close of one on neither has nothing to do (its state may be a caller's
// buffer that was released already). An active connection on neither list is
// mentioned on the debug output.
int connectionlisted(NetConnection* connection);
// The second half: takes the connection off the closing list, with no poll in
// progress; 1 when it was there (the layer then releases its state).
int takeclosedconnection(NetConnection* connection);

// One receive pass over a connection's buffer: reads what fits, then hands
// each parse to `take` (one for a datagram transport, as many as the bytes
// give for a stream) while the connection stays active.
struct ReceiveBuffer {
    uint8_t* data;
    uint32_t size;
    uint32_t count;
};
void receivepass(NetConnection* connection, const ConnectionTransport* transport, ReceiveBuffer* buffer,
                 const PacketFormat& format, uint32_t largest,
                 void (*take)(NetConnection*, const PacketScan&, const uint8_t* packet));

// The size and layer defaults of an open: the payload bounds (fatal reports
// for misuse, with the layer's source site) and the thread checks.
uint32_t checkopen(NetConnection* connection, const ConnectionTransport* transport, int packetsize,
                   uint32_t headersize, const char* site);

// The state memory of an open: the caller's buffer, or "PKTBUF" reserved here
// (*here set); null when none can be had. Clears the link and the countdown.
void* takeconnectionstate(NetConnection* connection, uint32_t size, const char* site, bool* here);
// Lets go of a state reserved here and clears the state pointer; a caller's
// buffer stays where it is.
void releaseconnectionstate(NetConnection* connection, bool here);

void tracepacket(int level, const char* tag, uint32_t serial, const void* connection);
