// Network game services: the registry of services and the dispatch to them.
//
// A service is a driver that a transport registers at run time: a table of
// operations and a descriptor of its transport. A caller starts one on a
// NetServiceInstance with initnetservice and then lists, creates, joins and
// leaves games and opens connections through it. Every call except
// comparenetaddress must come from the main thread while no display surface is
// locked; the library keeps only the registered services and the running
// instances.
#pragma once
#include <cstdint>

#include "lib/net/connection.h"

// A 16-byte identifier, compared as a u32, two u16 and 8 bytes.
struct NetGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(NetGuid) == 16, "a GUID is 16 bytes");
int equalnetguid(const NetGuid* a, const NetGuid* b);

struct NetServiceInstance;

// A listing callback (GUID, name, largest payload, flags): nonzero to go on.
using NetServiceCallback = int (*)(const NetGuid* guid, const char* name, int payload, int flags);
// A service's operations in slot order (slot 0 is reserved). Slots 4 to 15
// take the instance and hand their result back unchanged.
struct NetServiceTable {
    void* reserved;
    // Optional: a service offering several services of its own lists them,
    // and accepts any GUID at init.
    int (*lister)(NetServiceCallback callback, intptr_t first, intptr_t second, int limit);
    int (*init)(NetServiceInstance* instance, intptr_t argument, const NetGuid* guid, intptr_t a, intptr_t b,
                intptr_t c);
    int (*kill)(NetServiceInstance* instance);
    int (*listgames)(NetServiceInstance* instance, void* callback, int limit, const char* password);
    int (*selectgame)(NetServiceInstance* instance, const void* game, const char* password);
    int (*readgame)(NetServiceInstance* instance, intptr_t a, intptr_t b);
    int (*creategame)(NetServiceInstance* instance, const char* id, const char* password, void* callback);
    int (*updategame)(NetServiceInstance* instance, intptr_t value);
    int (*shutgame)(NetServiceInstance* instance, intptr_t value);
    int (*opengame)(NetServiceInstance* instance, intptr_t value);
    int (*leavegame)(NetServiceInstance* instance);
    int (*listplayers)(NetServiceInstance* instance, const void* game, void* callback);
    int (*dropplayer)(NetServiceInstance* instance, void* player);
    int (*openconnection)(NetServiceInstance* instance, NetConnection* connection, int packetsize, int window);
    int (*setfilter)(NetServiceInstance* instance, intptr_t filter);   // optional
    // Slots 16-22 and one word more: the connections the service opens.
    ConnectionTransport transport;
};

// A transport operation slot of a descriptor; the library calls slot 11
// (address compare) itself and the pass-throughs 4, 9 and 10.
using NetTransportSlot = intptr_t (*)(void* handle, const void* first, const void* second);
constexpr int NETTRANSPORTSLOTS = 19;
constexpr int NETSLOT_COMPARE = 11;
struct NetTransportDesc {
    const char* name;
    NetGuid guid;
    NetTransportSlot slots[NETTRANSPORTSLOTS];
    int32_t registered;
    intptr_t words[3];   // the transport's own
};

constexpr int MAXNETSERVICES = 8;
constexpr uint32_t NETINSTANCESIZE = 172;
// The largest payload a service without a lister announces.
constexpr int NETSERVICEPAYLOAD = 250;
// A listing limit above this lists only services with their own lister.
constexpr int NETLISTLIMIT = 32;

// Owned by the caller; cleared by initnetservice.
struct NetServiceInstance {
    NetServiceInstance* link;   // queue link while active
    const NetServiceTable* table;
    const NetTransportDesc* desc;
    void* handle;               // the transport's, set by the service's init
    void* callback;             // the caller's, kept for the service
    uint8_t service[NETINSTANCESIZE - 5 * 4];   // the service's own state
};

// Adds a service: 1, or 0 when MAXNETSERVICES are registered already.
int registernetservice(const NetServiceTable* table, const NetTransportDesc* desc);
int netservicecount();
// Forgets every registered service (after shutnetservices; a fresh start in tests).
void unregisternetservices();

// Ticks a service waits between attempts: timerhz / 10 rounded up, set by the
// first initnetservice unless nonzero.
extern int32_t netretryticks;

// Fatal off the main thread or while a display surface is locked.
void validtocallfunc(const char* name);

int getnetservices(NetServiceCallback callback, intptr_t first, intptr_t second, int limit);
int initnetservice(NetServiceInstance* instance, void* callback, intptr_t argument, const NetGuid* guid,
                   intptr_t a, intptr_t b, intptr_t c);
int killnetservice(NetServiceInstance* instance);
int getnetgames(NetServiceInstance* instance, void* callback, int limit, const char* password);
int setnetgame(NetServiceInstance* instance, const void* game, const char* password);
int readnetgame(NetServiceInstance* instance, intptr_t a, intptr_t b);
int newnetgame(NetServiceInstance* instance, const char* id, const char* password, void* callback);
int updatenetgame(NetServiceInstance* instance, intptr_t value);
int shutnetgame(NetServiceInstance* instance, intptr_t value);
int opennetgame(NetServiceInstance* instance, intptr_t value);
int endnetgame(NetServiceInstance* instance);
int getnetplayers(NetServiceInstance* instance, const void* game, void* callback);
int killnetplayer(NetServiceInstance* instance, void* player);
int opennetconnection(NetConnection* connection, int packetsize, int window, NetServiceInstance* instance);
int setnetfilter(NetServiceInstance* instance, intptr_t filter);
// Nonzero when the transport takes the two addresses for one. Not guarded.
int comparenetaddress(NetServiceInstance* instance, const void* first, const void* second);
// Pass-throughs to transport slots 4, 9 and 10 with the instance's handle; 0
// when the slot is empty.
intptr_t netservicecall4(NetServiceInstance* instance);
intptr_t netservicecall9(NetServiceInstance* instance);
intptr_t netservicecall10(NetServiceInstance* instance);
// Take and release the lock of the active list across several operations.
void locknetservices();
void unlocknetservices();
// 1 while the instance is on the active list.
int netserviceactive(NetServiceInstance* instance);
// The exit function: kills every active instance.
void shutnetservices();
