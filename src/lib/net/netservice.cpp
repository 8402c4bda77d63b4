// Network game services (see netservice.h).
#include "lib/net/netservice.h"

#include <cstring>

#include "lib/core/queue.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"

// Zero means not set yet. A caller that wants another retry interval must store it before the
// first initnetservice, which fills in a value only while this is 0.
int32_t netretryticks = 0;

namespace {

const char* const SITE = "cmn\\net";

// Parallel arrays: entry i of both belongs to one service, and entries from 0 to count - 1 are in
// use.
const NetServiceTable* tables[MAXNETSERVICES];
const NetTransportDesc* descs[MAXNETSERVICES];
int count = 0;

bool initialised = false;
// Stays set after shutnetservices, so that starting the services again does not add the exit
// function a second time.
bool exitregistered = false;
Queue active{};

// The list is kept in the order instances started, not by address, so it is
// searched whole.
bool onactivelist(NetServiceInstance* instance)
{
    // Before the first initnetservice and after shutnetservices the queue is not set up, so the
    // flag has to be tested before qfind touches it.
    return initialised && instance &&
           qfind(&active, [](void* element, void* wanted) { return int(element == wanted); }, instance);
}

}

// A null pointer equals nothing, not even another null.
int equalnetguid(const NetGuid* a, const NetGuid* b)
{
    if (!a || !b)
        return 0;
    return a->data1 == b->data1 && a->data2 == b->data2 && a->data3 == b->data3 &&
           std::memcmp(a->data4, b->data4, sizeof a->data4) == 0;
}

// Keeps the two pointers and copies nothing, so the table and the descriptor must outlive their
// registration. The order of registration is the order in which initnetservice tries the services.
int registernetservice(const NetServiceTable* table, const NetTransportDesc* desc)
{
    if (!table || !desc || count >= MAXNETSERVICES)
        return 0;
    tables[count] = table;
    descs[count] = desc;
    count++;
    return 1;
}

int netservicecount()
{
    return count;
}

// Running instances hold their own table and descriptor pointers and are not stopped here.
void unregisternetservices()
{
    for (int i = 0; i < MAXNETSERVICES; i++) {
        tables[i] = nullptr;
        descs[i] = nullptr;
    }
    count = 0;
}

// The thread is checked first; the surface lock is looked at only on the main thread.
void validtocallfunc(const char* name)
{
    if (!iscurrentthread(THREAD_MAIN))
        libfatal(SITE, __LINE__, "validtocallfunc - %s MAY ONLY BE CALLED FROM MAIN THREAD", name);
    else if (issurfacelocked())
        libfatal(SITE, __LINE__, "validtocallfunc - %s CANNOT CALL WHILE SURFACE LOCKED (CALL nullwindow)", name);
}

// Goes through the services in registration order until one result is 0, and returns the last
// result, or 1 when nothing was asked. The limit is passed on to a lister but compared here for a
// service without one: at 32 such a service is announced, at 33 it is passed over.
int getnetservices(NetServiceCallback callback, intptr_t first, intptr_t second, int limit)
{
    validtocallfunc("getnetservices");
    int result = 1;
    for (int i = 0; i < count && result; i++) {
        if (tables[i]->lister)
            result = tables[i]->lister(callback, first, second, limit);
        else if (limit <= NETLISTLIMIT && callback)
            result = callback(&descs[i]->guid, descs[i]->name, NETSERVICEPAYLOAD, 0);
    }
    return result;
}

// Offers the instance to the registered services in order until an init returns nonzero, and
// returns that result, or 0 when none took it. The first call also sets up the active list, the
// exit function and the retry interval, even when the instance is null.
int initnetservice(NetServiceInstance* instance, void* callback, intptr_t argument, const NetGuid* guid,
                   intptr_t a, intptr_t b, intptr_t c)
{
    validtocallfunc("initnetservice");
    if (!initialised) {
        qinit(&active, nullptr, nullptr);
        if (!exitregistered)
            addexitfunction(shutnetservices);
        exitregistered = true;
        // Rounded up to a whole tick: 120 ticks a second give 12, and 125 give 13.
        if (!netretryticks)
            netretryticks = int32_t((timerfrequency() + 9) / 10);
        initialised = true;
    }
    if (!instance)
        return 0;
    // A running instance is stopped first, because the clearing below would wipe its queue link
    // and table while it is still on the list.
    if (onactivelist(instance))
        killnetservice(instance);
    std::memset(static_cast<void*>(instance), 0, sizeof *instance);
    int result = 0;
    for (int i = 0; i < count && !result; i++) {
        // Filled in before init is called, so that the service can already read them from the
        // instance.
        instance->table = tables[i];
        instance->desc = descs[i];
        instance->callback = callback;
        // A service with a lister is tried whatever the GUID, so one registered early can take an
        // instance before a later service with the exact GUID is reached.
        if (tables[i]->lister || equalnetguid(&descs[i]->guid, guid))
            result = tables[i]->init ? tables[i]->init(instance, argument, guid, a, b, c) : 0;
    }
    // Only a started instance joins the list, so killnetservice does nothing for one whose start
    // failed.
    if (result)
        qpush(&active, instance);
    return result;
}

int killnetservice(NetServiceInstance* instance)
{
    validtocallfunc("killnetservice");
    if (!instance || !onactivelist(instance))
        return 0;
    // The service's kill runs while the instance is still listed; the instance then leaves the
    // list whatever the result was.
    const int result = instance->table->kill ? instance->table->kill(instance) : 0;
    qremove(&active, instance);
    return result;
}

// The instance's service slot, or 0 when the instance has no table or the slot is empty.
#define NETSLOT(instance, slot, ...) \
    ((instance) && (instance)->table && (instance)->table->slot ? (instance)->table->slot(__VA_ARGS__) : 0)

// Like the other slot calls below except endnetgame, this tests the table pointer and not the
// active list, so the instance must have been cleared or passed through initnetservice before.
int getnetgames(NetServiceInstance* instance, void* callback, int limit, const char* password)
{
    validtocallfunc("getnetgames");
    return NETSLOT(instance, listgames, instance, callback, limit, password);
}

int setnetgame(NetServiceInstance* instance, const void* game, const char* password)
{
    validtocallfunc("setnetgame");
    return NETSLOT(instance, selectgame, instance, game, password);
}

int readnetgame(NetServiceInstance* instance, intptr_t a, intptr_t b)
{
    validtocallfunc("readnetgame");
    return NETSLOT(instance, readgame, instance, a, b);
}

int newnetgame(NetServiceInstance* instance, const char* id, const char* password, void* callback)
{
    validtocallfunc("newnetgame");
    return NETSLOT(instance, creategame, instance, id, password, callback);
}

int updatenetgame(NetServiceInstance* instance, intptr_t value)
{
    validtocallfunc("updatenetgame");
    return NETSLOT(instance, updategame, instance, value);
}

int shutnetgame(NetServiceInstance* instance, intptr_t value)
{
    validtocallfunc("shutnetgame");
    return NETSLOT(instance, shutgame, instance, value);
}

int opennetgame(NetServiceInstance* instance, intptr_t value)
{
    validtocallfunc("opennetgame");
    return NETSLOT(instance, opengame, instance, value);
}

// Checks the active list first and returns 1 for an instance that is not running, since there is
// no game to leave.
int endnetgame(NetServiceInstance* instance)
{
    validtocallfunc("endnetgame");
    if (!instance || !onactivelist(instance))
        return 1;
    return NETSLOT(instance, leavegame, instance);
}

int getnetplayers(NetServiceInstance* instance, const void* game, void* callback)
{
    validtocallfunc("getnetplayers");
    return NETSLOT(instance, listplayers, instance, game, callback);
}

int killnetplayer(NetServiceInstance* instance, void* player)
{
    validtocallfunc("killnetplayer");
    return NETSLOT(instance, dropplayer, instance, player);
}

int opennetconnection(NetConnection* connection, int packetsize, int window, NetServiceInstance* instance)
{
    validtocallfunc("opennetconnection");
    // The instance is recorded before the service opens the connection, and even when the slot is
    // empty. A null connection is still passed on to the service.
    if (connection) {
        connection->service = nullptr;
        connection->instance = instance;
    }
    return NETSLOT(instance, openconnection, instance, connection, packetsize, window);
}

int setnetfilter(NetServiceInstance* instance, intptr_t filter)
{
    validtocallfunc("setnetfilter");
    return NETSLOT(instance, setfilter, instance, filter);
}

#undef NETSLOT

// Any nonzero answer of the transport becomes 1. An empty slot gives 0, the same as different
// addresses.
int comparenetaddress(NetServiceInstance* instance, const void* first, const void* second)
{
    if (!instance || !instance->desc || !instance->desc->slots[NETSLOT_COMPARE])
        return 0;
    return instance->desc->slots[NETSLOT_COMPARE](instance->handle, first, second) != 0;
}

namespace {

// Shared by the three calls below: guards under the caller's name, then runs the slot with null
// operands. The slot number must stay below NETTRANSPORTSLOTS, as it is not checked.
intptr_t transportcall(NetServiceInstance* instance, int slot, const char* name)
{
    validtocallfunc(name);
    if (!instance || !instance->desc || !instance->desc->slots[slot])
        return 0;
    return instance->desc->slots[slot](instance->handle, nullptr, nullptr);
}

}

intptr_t netservicecall4(NetServiceInstance* instance)
{
    return transportcall(instance, 4, "netservicecall4");
}

intptr_t netservicecall9(NetServiceInstance* instance)
{
    return transportcall(instance, 9, "netservicecall9");
}

intptr_t netservicecall10(NetServiceInstance* instance)
{
    return transportcall(instance, 10, "netservicecall10");
}

// The mutex belongs to the queue, so there is nothing to lock before the list is set up. The list
// must not be set up or shut down between this and unlocknetservices, or the two calls would not
// pair.
void locknetservices()
{
    if (initialised)
        lockmutex(active.mutex);
}

void unlocknetservices()
{
    if (initialised)
        unlockmutex(active.mutex);
}

int netserviceactive(NetServiceInstance* instance)
{
    return onactivelist(instance);
}

void shutnetservices()
{
    if (!initialised)
        return;
    // Each kill takes its instance off the list; one whose kill leaves it
    // there is taken off here, so the loop always ends.
    while (NetServiceInstance* first = static_cast<NetServiceInstance*>(qfind(&active, nullptr, nullptr))) {
        killnetservice(first);
        qremove(&active, first);
    }
    // The queue goes last, once it is empty; a later initnetservice sets it up again.
    qfree(&active);
    initialised = false;
}
