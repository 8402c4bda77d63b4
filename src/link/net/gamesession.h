// The game-session driver: a network service over a datagram transport.
//
// It announces a hosted game so that searchers find it by its session name,
// admits joining players with a password check, keeps the player list alive
// with keep-alives, lets the host drop players, and carries the link's
// connections as datagram connections. Every datagram is a message code (a
// tag byte 0xD3 and three letters) and a body whose numbers are big-endian.
//
// Threads: the service operations run on the game thread; the timer routine
// runs on the secondary timer thread, and the connections' operations on the
// connection layer's poll (the same thread). The driver's lock guards the
// instances, their game records and slots; no wait runs under it.
#pragma once
#include <cstdint>

#include "lib/net/netservice.h"

constexpr uint32_t sesscode(char a, char b, char c)
{
    return 0xD3000000u | uint32_t(uint8_t(a)) << 16 | uint32_t(uint8_t(b)) << 8 | uint8_t(c);
}
constexpr uint32_t SESSCODE_SRV = sesscode('s', 'r', 'v');
constexpr uint32_t SESSCODE_REQ = sesscode('r', 'e', 'q');
constexpr uint32_t SESSCODE_DEC = sesscode('d', 'e', 'c');
constexpr uint32_t SESSCODE_ADD = sesscode('a', 'd', 'd');
constexpr uint32_t SESSCODE_RSP = sesscode('r', 's', 'p');
constexpr uint32_t SESSCODE_GET = sesscode('g', 'e', 't');
constexpr uint32_t SESSCODE_PLY = sesscode('p', 'l', 'y');
constexpr uint32_t SESSCODE_BAD = sesscode('b', 'a', 'd');
constexpr uint32_t SESSCODE_OLA = sesscode('o', 'l', 'a');
constexpr uint32_t SESSCODE_BYE = sesscode('b', 'y', 'e');
constexpr uint32_t SESSCODE_OUT = sesscode('o', 'u', 't');
constexpr uint32_t SESSCODE_OPN = sesscode('o', 'p', 'n');
constexpr uint32_t SESSCODE_NO = sesscode('n', 'o', '!');
constexpr uint32_t SESSCODE_DAT = sesscode('d', 'a', 't');

// Body sizes of the messages that have one.
constexpr int SESSBODY_REQ = 4;
constexpr int SESSBODY_DEC = 172;
constexpr int SESSBODY_ADD = 136;
constexpr int SESSBODY_RSP = 32;
constexpr int SESSBODY_GET = 28;
constexpr int SESSBODY_PLY = 120;
constexpr int SESSBODY_BAD = 28;
constexpr int SESSBODY_BYE = 24;

// A game description as callers hand it over (it goes big-endian on the wire).
struct SessDescription {
    char text[32];
    uint8_t bytes[4];
    uint16_t words[2];
    uint32_t values[3];   // the last: the maximum number of players (0: 32)
};
static_assert(sizeof(SessDescription) == 52, "a game description is 52 bytes");

constexpr int SESSPLAYER_BYTES = 92;   // address 20, name 52, id 19, 1 byte
constexpr int SESSDESC_BYTES = 52;
constexpr int SESSNAME_BYTES = 48;
constexpr int SESSSLOTS = 32;
constexpr int SESSKEEPALIVE = 100;     // timer runs between keep-alives
constexpr int SESSTIMEOUT = 450;       // timer runs a silent player keeps its slot
constexpr int SESSPAYLOAD = 250;

// 'rsp' statuses.
enum : int32_t { SESSADMITTED = 1, SESSWRONGPASSWORD = -1, SESSFULL = -2, SESSREFUSED = -3 };

// The callbacks the caller hands the service.
// Asked before an incoming connection is taken: nonzero accepts.
using SessQueryCallback = int (*)(NetServiceInstance* instance);
// A host's connect callback, for each admitted player: nonzero accepts.
using SessConnectCallback = int (*)(NetServiceInstance* instance, const uint8_t* player);
// A game found by a search: its name, address and number of players.
using SessGameCallback = int (*)(NetServiceInstance* instance, const char* name, const uint8_t* address,
                                 uint32_t value);
// A player of a game: its index (0 the host) and 92-byte entry; nonzero to go on.
using SessPlayerCallback = int (*)(NetServiceInstance* instance, int index, const uint8_t* player);

extern const NetServiceTable sessionservicetable;
extern const ConnectionTransport sessiontransport;

int sessinitservice(NetServiceInstance* instance, intptr_t appguid, const NetGuid* guid, intptr_t unused,
                    intptr_t name, intptr_t id);
int sesskillservice(NetServiceInstance* instance);
int sessgetgames(NetServiceInstance* instance, void* callback, int ticks, const char* password);
int sesssetgame(NetServiceInstance* instance, const void* address, const char* password);
int sessreadgame(NetServiceInstance* instance, intptr_t address, intptr_t description);
int sessnewgame(NetServiceInstance* instance, const char* description, const char* password, void* callback);
int sessupdategame(NetServiceInstance* instance, intptr_t description);
int sessshutgame(NetServiceInstance* instance, intptr_t end);
int sessopengame(NetServiceInstance* instance, intptr_t unused);
int sessendgame(NetServiceInstance* instance);
int sessgetplayers(NetServiceInstance* instance, const void* address, void* callback);
int sesskillplayer(NetServiceInstance* instance, void* address);
int sessopenconnection(NetServiceInstance* instance, NetConnection* connection, int length, int layer);
int sesssetfilter(NetServiceInstance* instance, intptr_t filter);

// The timer routine (on the secondary timer).
void sesstimer();
void makenetgamename(const NetGuid* guid, char* buffer);
// Handles one received message of an instance as the timer routine does
// (the fuzz target's entry; the caller holds nothing).
void sesshandlemessage(NetServiceInstance* instance, uint32_t code, const uint8_t* sender, const uint8_t* body,
                       int length);

// Refusals of received messages, by kind (the first of each kind is logged).
enum : int { SESSREFUSE_SHORT, SESSREFUSE_SLOT, SESSREFUSE_CODE, SESSREFUSE_KINDS };
uint32_t sessrefusals(int kind);
// Test views of a hosting instance: the player mask, the keep-alive counter.
uint32_t sessplayermask(NetServiceInstance* instance);
int sessjoinedcounter(NetServiceInstance* instance);
// Frees every player slot of a hosted game and opens it again, as it was
// made, without advertising it anew (the fuzz target's fresh start).
void sessclearplayers(NetServiceInstance* instance);
