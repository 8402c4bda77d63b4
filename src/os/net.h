// IPX datagram sockets, carried over UDP on the loopback interface.
//
// An IPX address is 12 bytes: a 4-byte network, a 6-byte node and a 2-byte
// socket number (big-endian). Here the node of an address is the IPv4 address
// and UDP port of the socket that owns it, and the network is 0. A socket bound
// to IPX socket number s takes the first free UDP port of a small range that
// belongs to s (IPXINSTANCES ports), so several instances of the program on one
// machine can each hold the same IPX socket; a broadcast (node FF FF FF FF FF
// FF) to socket s goes to every port of that range. Everything stays on
// 127.0.0.1: a unicast to any other IPv4 address is refused.
//
// Every UDP datagram carries a 4-byte header of its own before the IPX payload
// (a mark and the sender's IPX socket number), so a receiver knows the sender's
// socket number and drops stray UDP traffic.
//
// With VAROVM_IPXRELAY=PORT (or setipxrelay) every datagram goes instead to a
// relay listening on 127.0.0.1:PORT (linkrelay udp), with its destination in
// a longer header; the relay delivers it, impaired as it was asked, with the
// original sender in the header, and the receiver takes that sender as the
// datagram's. Relayed datagrams are taken only from the relay's port.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

struct IpxAddress {
    uint8_t network[4];
    uint8_t node[6];
    uint8_t socket[2];   // big-endian
};
static_assert(sizeof(IpxAddress) == 12, "an IPX address is 12 bytes");

constexpr int IPXINSTANCES = 8;            // instances that can hold one IPX socket number
constexpr size_t IPXLARGESTDATAGRAM = 546; // the largest IPX payload

// IPX socket number of an address (host order) and the other way round.
uint16_t ipxsocketnumber(const IpxAddress& address);
void setipxsocketnumber(IpxAddress* address, uint16_t socket);
// Network 0, node FF FF FF FF FF FF, the given socket number.
IpxAddress ipxbroadcast(uint16_t socket);
bool ipxisbroadcast(const IpxAddress& address);

// The first UDP port of the ranges (the default comes from the environment
// variable VAROVM_IPXPORT, else 36000). Tests move it so that runs in parallel
// do not meet. Affects sockets opened afterwards.
void setipxportbase(uint16_t port);
uint16_t ipxportbase();

// The relay's UDP port on 127.0.0.1, 0 for none (the default comes from
// VAROVM_IPXRELAY; a value that is not a port is refused: none). Affects
// every send from then on.
void setipxrelay(uint16_t port);
uint16_t ipxrelay();

// Opens a datagram socket bound to the IPX socket number (0: a dynamic one)
// and fills `bound` with its address. A handle (>= 0), or -1 when no port of
// the range is free or the system refuses.
int ipxopen(uint16_t socket, IpxAddress* bound);
// Closing wakes every wait on the socket at once (it then reports -1); the
// system socket goes when the last call using it has returned.
void ipxclose(int handle);
// Sending to a broadcast address needs this first.
int ipxsetbroadcast(int handle, bool on);
// Sends one datagram (at most IPXLARGESTDATAGRAM bytes): the length, or -1 on
// an error, a closed socket, a broadcast without permission or an address off
// the loopback network.
int ipxsend(int handle, const IpxAddress& to, const void* data, size_t length);
// 1 when a datagram waits, 0 after `milliseconds`, -1 when the socket is
// closed or fails.
int ipxwait(int handle, uint32_t milliseconds);
// Takes one waiting datagram without blocking: its payload length (a longer
// one is cut to `size`), -1 when none waits or on an error. Stray datagrams
// (without our header) are dropped and reported as none.
int ipxreceive(int handle, void* buffer, size_t size, IpxAddress* from);

// ---- the relay's side -------------------------------------------------------

// One datagram handed to the relay: who sent it (the sender's UDP port and
// IPX socket number) and where it goes (a UDP port on 127.0.0.1, or another
// loopback address).
struct IpxRelayEnds {
    uint32_t fromip;
    uint16_t fromport;
    uint16_t fromsocket;
    uint32_t toip;
    uint16_t toport;
};
struct IpxRelaySocket;
// Listens on 127.0.0.1:port; null with the reason.
IpxRelaySocket* openipxrelaysocket(uint16_t port, std::string* error);
void closeipxrelaysocket(IpxRelaySocket* relay);
// 1 when a datagram waits, 0 after `milliseconds` (on the clock).
int ipxrelaywait(IpxRelaySocket* relay, uint32_t milliseconds);
// Takes one datagram handed to the relay without blocking: the payload's
// length (cut to `size`) with its ends, -1 when none waits or it is no
// relay datagram.
int ipxrelayreceive(IpxRelaySocket* relay, void* buffer, size_t size, IpxRelayEnds* ends);
// Delivers a payload (at most IPXLARGESTDATAGRAM bytes) to ends.to as sent by
// ends.from: 0, or -1 when the system refused it.
int ipxrelaysend(IpxRelaySocket* relay, const IpxRelayEnds& ends, const void* data, size_t length);

}
