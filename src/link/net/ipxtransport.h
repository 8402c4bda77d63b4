// The IPX transport of the network game sessions.
//
// One datagram socket per running service, with a pool of 256 receive
// buffers: every datagram carries a 4-byte message code (big-endian) before at
// most 280 data bytes. A receive looks for the oldest buffered datagram that
// either carries another code than the one asked for, or that code from the
// given sender: asking for connection data from one peer still hands over
// every other message, and leaves the other peers' data where it is. Hosts
// are found through the platform's IPX discovery by their session name.
//
// Addresses are 20 bytes: the platform's 12-byte IPX address (network, node,
// socket number), then 8 zero bytes. Two addresses are one when their node
// and socket number agree.
#pragma once
#include <cstdint>

#include "lib/net/netservice.h"
#include "os/net.h"

constexpr int NETADDRESS_BYTES = 20;
constexpr int IPXHEADER_BYTES = 4;
constexpr int IPXDATA_BYTES = 280;
constexpr int IPXBUFFERS = 256;
// A buffered datagram older than this (system ticks) is dropped unread.
constexpr uint32_t IPXSTALETICKS = 16;

struct IpxSocketState;

// The descriptor's slots (positions 3-21 of the transport's table) in the
// order the session driver calls them.
enum : int {
    IPXSLOT_START,
    IPXSLOT_STOP,
    IPXSLOT_OPEN,
    IPXSLOT_CLOSE,
    IPXSLOT_ADDRESSWORD,
    IPXSLOT_ADVERTISE,
    IPXSLOT_UNADVERTISE,
    IPXSLOT_SEARCH,
    IPXSLOT_ENDSEARCH,
    IPXSLOT_COMPARE = NETSLOT_COMPARE,
    IPXSLOT_LOCALADDRESS,
    IPXSLOT_READY = 14,
    IPXSLOT_PENDING,
    IPXSLOT_SEND,
    IPXSLOT_RECEIVE,
    IPXSLOT_DISCARD,
};
static_assert(IPXSLOT_DISCARD == NETTRANSPORTSLOTS - 1, "the discard is the last slot");

// What the slots of several arguments take as their first argument.
struct IpxSend {
    const uint8_t* to;   // null: every machine on the socket's number
    uint32_t code;
    const void* data;
    int length;
};
struct IpxReceive {
    uint8_t* address;    // in: the sender wanted for `code`; out: the sender
    uint32_t* code;      // in: the code; out: the code taken (0 with none)
    void* buffer;
    int size;
};
struct IpxDiscard {
    const uint8_t* address;   // null: from anyone
    uint32_t code;
};

// The transport's descriptor; registered by registeripxservice.
extern NetTransportDesc ipxtransportdesc;

// Once per program: checks that a socket can be opened, then registers the
// transport with the session driver's table. The GUID, or null when the
// transport is unavailable.
const NetGuid* registeripxservice(const char* name);
// Forgets the registration (tests start afresh).
void unregisteripxservice();

// The slots' operations, for the session driver and the tests.
IpxSocketState* openipxstate(uint16_t number);
int closeipxstate(IpxSocketState* state);
int sendipxdatagram(IpxSocketState* state, const uint8_t* to, uint32_t code, const void* data, int length);
int receiveipxdatagram(IpxSocketState* state, uint8_t* address, uint32_t* code, void* buffer, int size);
int discardipxdatagrams(IpxSocketState* state, const uint8_t* address, uint32_t code);
int ipxdatagramspending(IpxSocketState* state);
void copyipxaddress(IpxSocketState* state, uint8_t* address);
int compareipxaddress(const uint8_t* a, const uint8_t* b);
int advertiseipxname(IpxSocketState* state, const char* name);
int searchipxname(IpxSocketState* state, const char* name);
int endipxsearch(IpxSocketState* state);
// The discovery's match function: during a search, sends 'srv' with the
// wanted name to a host that advertises it.
void sendipxto(void* state, const uint8_t* address, const char* name);
void makeipxbroadcast(uint16_t socket, os::IpxAddress* out);
// The datagrams the intake has dropped (short, code 0) since the program started.
uint32_t ipxdropped();

// The 20-byte address of a platform address, and back.
void netaddressfromipx(const os::IpxAddress& ipx, uint8_t* address);
os::IpxAddress ipxfromnetaddress(const uint8_t* address);
