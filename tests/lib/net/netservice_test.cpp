// The network-service registry and its dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lib/net/netservice.h"
#include "lib/reportcases.h"
#include "lib/core/threads.h"

namespace {

// The fakes below append to this log in call order, so a test can check both which slots ran and
// in what sequence.
std::vector<std::string> servicecalls;

// Returning 1 lets the listing go on; stoplisting returns 0 to end it.
int listed(const NetGuid*, const char* name, int payload, int)
{
    servicecalls.push_back(std::string("list ") + name + " " + std::to_string(payload));
    return 1;
}
int stoplisting(const NetGuid*, const char* name, int, int)
{
    servicecalls.push_back(std::string("stop ") + name);
    return 0;
}
// Hands the callback's answer back as its own, so a callback that stops the listing can do so from
// inside a lister too. Without a callback it reports 1.
int ownlister(NetServiceCallback callback, intptr_t, intptr_t, int limit)
{
    servicecalls.push_back("lister " + std::to_string(limit));
    return callback ? callback(nullptr, "inner", 100, 0) : 1;
}
int initok(NetServiceInstance* instance, intptr_t, const NetGuid*, intptr_t, intptr_t, intptr_t)
{
    // Gives compare a non-null handle to log, which shows that the instance's handle is passed on.
    instance->handle = instance;
    servicecalls.push_back("init");
    return 250;
}
int initrefuse(NetServiceInstance*, intptr_t, const NetGuid*, intptr_t, intptr_t, intptr_t)
{
    servicecalls.push_back("refuse");
    return 0;
}
// 7 here and 5 in leave differ from the 0 and 1 expected when nothing is running, so a result
// shows whether the slot was reached.
int kill(NetServiceInstance*)
{
    servicecalls.push_back("kill");
    return 7;
}
int leave(NetServiceInstance*)
{
    servicecalls.push_back("leave");
    return 5;
}
int opencon(NetServiceInstance* instance, NetConnection* c, int size, int window)
{
    EXPECT_EQ(c->instance, instance);
    EXPECT_EQ(c->service, nullptr);
    // Puts both arguments into one number: size 64 and window 4 give 644, and swapped arguments
    // would give 104.
    return size * 10 + window;
}
intptr_t compare(void* handle, const void* a, const void* b)
{
    servicecalls.push_back(handle ? "compare" : "compare null");
    // Skips the first 4 bytes and compares the next 8, giving nonzero for equal, the reverse of
    // memcmp.
    return std::memcmp(static_cast<const uint8_t*>(a) + 4, static_cast<const uint8_t*>(b) + 4, 8) == 0;
}

// Slots not set here stay null, which the tests of missing operations rely on.
NetServiceTable plain()
{
    NetServiceTable t{};
    t.init = initok;
    t.kill = kill;
    t.leavegame = leave;
    t.openconnection = opencon;
    return t;
}

NetServiceTable tableA = plain();
NetServiceTable tableB = [] {
    NetServiceTable t = plain();
    t.init = initrefuse;
    return t;
}();
NetServiceTable tableL = [] {
    NetServiceTable t = plain();
    t.lister = ownlister;
    return t;
}();
// The two GUIDs differ only in their first field, so a lookup has to take that field into account.
NetTransportDesc descA{"DOS IPX compatible", {0x11, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, {}, 0, {}};
NetTransportDesc descB{"second", {0x22, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, {}, 0, {}};

class NetServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        initthreads();
        // The registry outlives a single test, so running instances are shut down and
        // registrations dropped before each one. The log is cleared afterwards, so that kills made
        // here do not show up in it.
        shutnetservices();
        unregisternetservices();
        servicecalls.clear();
        descA.slots[NETSLOT_COMPARE] = compare;
    }
    void TearDown() override
    {
        shutnetservices();
        unregisternetservices();
    }
};

TEST_F(NetServices, WithNoServiceNothingIsListedOrStarted)
{
    // An empty registry gives 1, the same as a listing that ran to its end.
    EXPECT_EQ(getnetservices(listed, 9600, 0, 32), 1);
    EXPECT_TRUE(servicecalls.empty());
    NetServiceInstance instance;
    EXPECT_EQ(initnetservice(&instance, nullptr, 0, &descA.guid, 0, 0, 0), 0);
    EXPECT_EQ(netserviceactive(&instance), 0);
    EXPECT_EQ(netretryticks, 10);
}

TEST_F(NetServices, ListingFollowsTheLimitAndStopsAtAZero)
{
    ASSERT_EQ(registernetservice(&tableA, &descA), 1);
    ASSERT_EQ(registernetservice(&tableL, &descB), 1);
    // This service is listed although its init refuses; the log expects no "refuse", so listing
    // does not try init.
    ASSERT_EQ(registernetservice(&tableB, &descB), 1);
    // At limit 33 only the service with its own lister still answers. In the last case the
    // callback's 0 ends the pass before the lister is reached.
    const struct {
        int limit;
        NetServiceCallback callback;
        int result;
        std::vector<std::string> servicecalls;
    } cases[] = {
        {32, listed, 1, {"list DOS IPX compatible 250", "lister 32", "list inner 100", "list second 250"}},
        {33, listed, 1, {"lister 33", "list inner 100"}},
        {32, stoplisting, 0, {"stop DOS IPX compatible"}},
    };
    for (const auto& k : cases) {
        servicecalls.clear();
        EXPECT_EQ(getnetservices(k.callback, 9600, 0, k.limit), k.result);
        EXPECT_EQ(servicecalls, k.servicecalls);
    }
}

TEST_F(NetServices, ANinthRegistrationIsRefused)
{
    // The same pair is registered over and over: duplicates are not merged, and each takes a
    // place.
    for (int i = 0; i < MAXNETSERVICES; i++)
        EXPECT_EQ(registernetservice(&tableA, &descA), 1);
    EXPECT_EQ(registernetservice(&tableA, &descA), 0);
    EXPECT_EQ(netservicecount(), MAXNETSERVICES);
}

TEST_F(NetServices, InitPicksTheServiceByGuidAndDispatchesToIt)
{
    registernetservice(&tableB, &descA);   // carries the GUID but refuses
    registernetservice(&tableA, &descB);
    NetServiceInstance instance;
    EXPECT_EQ(initnetservice(&instance, nullptr, 0, &descA.guid, 0, 0, 0), 0);
    // The second service has another GUID, so its init is not called, though its table is what the
    // instance ends up holding.
    EXPECT_EQ(servicecalls, std::vector<std::string>{"refuse"});
    EXPECT_EQ(instance.table, &tableA);   // the last one tried stays
    // Nothing was started, so the leftover table is not used: the results are 0 and 1, not the
    // fakes' 7 and 5.
    EXPECT_EQ(killnetservice(&instance), 0);
    EXPECT_EQ(endnetgame(&instance), 1);

    servicecalls.clear();
    EXPECT_EQ(initnetservice(&instance, nullptr, 0, &descB.guid, 0, 0, 0), 250);
    EXPECT_EQ(netserviceactive(&instance), 1);
    EXPECT_EQ(endnetgame(&instance), 5);
    NetConnection c{};
    // Set to something non-null so that the check in opencon proves the field is cleared before
    // the slot is called.
    c.service = &c;
    EXPECT_EQ(opennetconnection(&c, 64, 4, &instance), 644);
    EXPECT_EQ(setnetfilter(&instance, 1), 0);   // no filter slot
    EXPECT_EQ(getnetgames(&instance, nullptr, 32, "pw"), 0);   // empty slot
    // Starting it again kills it first.
    EXPECT_EQ(initnetservice(&instance, nullptr, 0, &descB.guid, 0, 0, 0), 250);
    // The "leave" comes from endnetgame, which does not kill the service; the "kill" comes from
    // the second start.
    EXPECT_EQ(servicecalls, (std::vector<std::string>{"init", "leave", "kill", "init"}));
    EXPECT_EQ(killnetservice(&instance), 7);
    EXPECT_EQ(netserviceactive(&instance), 0);
    EXPECT_EQ(killnetservice(&instance), 0);
}

TEST_F(NetServices, AListerAcceptsAnyGuidAndAddressesCompareThroughTheTransport)
{
    registernetservice(&tableL, &descA);
    NetServiceInstance instance;
    const NetGuid unknown{0x99, 0, 0, {}};
    EXPECT_EQ(initnetservice(&instance, nullptr, 0, &unknown, 0, 0, 0), 250);
    // The addresses differ only in their first 4 bytes, which compare skips, so they count as
    // equal until b[11], the last byte compared, changes.
    const uint8_t a[12] = {1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 4, 5};
    uint8_t b[12] = {2, 2, 2, 2, 9, 9, 9, 9, 9, 9, 4, 5};
    EXPECT_NE(comparenetaddress(&instance, a, b), 0);
    b[11] = 6;
    EXPECT_EQ(comparenetaddress(&instance, a, b), 0);
    // Exit kills what is still running.
    servicecalls.clear();
    shutnetservices();
    // Only "kill" is expected: shutting down does not call leavegame first.
    EXPECT_EQ(servicecalls, std::vector<std::string>{"kill"});
}

TEST_F(NetServices, GuardedCallsFromAnotherThreadAreFatalWithTheirName)
{
    // Joining inside each case keeps the call within it, and keeps the local instance alive while
    // the other thread uses it.
    static const ReportCase cases[] = {
        {[] { std::thread([] { getnetservices(listed, 0, 0, 32); }).join(); },
         "validtocallfunc - getnetservices MAY ONLY BE CALLED FROM MAIN THREAD"},
        {[] {
             NetServiceInstance instance{};
             std::thread([&] { endnetgame(&instance); }).join();
         },
         "validtocallfunc - endnetgame MAY ONLY BE CALLED FROM MAIN THREAD"},
    };
    expectreports(cases);
}

}
