// IPX discovery of network games.
//
// A machine that hosts a game holds the discovery socket (IPX socket 0x452):
// a receive thread answers queries with the game's announcement and
// broadcasts the announcement once at start and then every minute. A
// searching machine broadcasts a query and passes the answers it gets to
// parseipxreply, which hands every game record with our tag to the game
// service's match function.
//
// Query, 4 bytes: type 1 and the game tag, both big-endian (a host also
// answers the tag 0xFFFF). Announcement and reply: type 2 (big-endian), then
// 64-byte game records: tag (big-endian), 48-byte name padded with zero bytes
// (a 48-character name has no terminator), the host's 12-byte address, status
// (big-endian; 1 while the game is open).
#pragma once
#include <cstddef>
#include <cstdint>

#include "os/net.h"

constexpr uint16_t IPX_DISCOVERYSOCKET = 0x452;
constexpr uint16_t IPX_GAMETAG = 0x08BE;
constexpr uint16_t IPX_ANYTAG = 0xFFFF;
constexpr uint16_t IPX_QUERY = 1;
constexpr uint16_t IPX_ANNOUNCE = 2;
constexpr uint16_t IPX_GAMEOPEN = 1;
constexpr size_t IPX_QUERYSIZE = 4;
constexpr size_t IPX_NAMESIZE = 48;
constexpr size_t IPX_RECORDSIZE = 64;
constexpr size_t IPX_ANNOUNCESIZE = 2 + IPX_RECORDSIZE;
// What the receive thread takes of one datagram.
constexpr size_t IPX_RECEIVESIZE = 512;
// Milliseconds between announcements, and before the first.
constexpr uint32_t IPX_ANNOUNCEINTERVAL = 60000;
constexpr uint32_t IPX_FIRSTANNOUNCE = 4;

// ---- the wire format: writers and reader --------------------------------------

void writeipxquery(uint8_t* packet, uint16_t tag);
// One 64-byte record: the name is cut to 48 bytes and padded with zero bytes.
void writeipxrecord(uint8_t* record, uint16_t tag, const char* name, const uint8_t* address, uint16_t status);
// The 66-byte announcement of one game.
void writeipxannouncement(uint8_t* packet, const char* name, const uint8_t* address, uint16_t status);
// 1 for a well-formed query (exactly 4 bytes, type 1, our tag or 0xFFFF).
int isipxquery(const void* packet, int length);

// The game service's match function: (transport handle, the record's 12-byte
// address, the record's name as a terminated text of at most 48 characters).
using IpxMatchFunction = void (*)(void* handle, const uint8_t* address, const char* name);
void setipxmatchfunc(IpxMatchFunction function);

// ---- discovery ------------------------------------------------------------------

// A datagram socket bound to socket 0x452 with broadcasts on, its address in
// `address`; -1 on failure.
int createipxsocket(os::IpxAddress* address);
// Starts answering and announcing the game: 1 when running (also when it ran
// already), 0 when not.
int openipxsocket(void* handle, const uint8_t* address, const char* name);
// Stops answering: closes the socket, which wakes the thread at once, and
// waits for it to end. 1.
int closeipxsocket();
// 1 while the receive thread runs.
int ipxdiscoveryrunning();
// Queries answered and announcements made since start, each counted before
// it goes out (for tests and the debug output).
uint32_t ipxqueriesanswered();
uint32_t ipxannouncementssent();
// Broadcasts the query on the socket: 1 when sent, 0 on an error.
int broadcastipxquery(int socket);
// For a datagram from socket 0x452 of type 2: passes each whole record with our
// tag to the match function and returns 1; otherwise 0. Short or odd lengths
// are read only as far as whole records go.
int parseipxreply(void* handle, const os::IpxAddress* sender, const void* packet, int length);
