// The network status checks: what the front end and the match do with the
// link status each frame, what a lost link puts back, the version notice and
// the pop-ups of a pending operation, with every call to the folders above
// recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/fixedcursors.h"
#include "link/linkcalls.h"
#include "link/netstatus.h"
#include "linktest.h"
#include "tickclock.h"

namespace {

using namespace linktest;

// What the folders above were asked, in order.
std::vector<std::string> record;
// The answers the recorder below gives when it is asked. Tests change them as they go, and SetUp
// puts them back to 1, 0 and 1.
int femode = 1;
int screenmode = 0;
int stopopens = 1;

void note(const std::string& what)
{
    record.push_back(what);
}

// The lambdas read the variables above at the moment of the call, so a test can change an answer
// after the table has been installed.
const LinkCalls recorder = [] {
    LinkCalls c;
    c.showmessage = [](int kind, int text) { note("show " + std::to_string(kind) + " " + std::to_string(text)); };
    // Keeps only which of the two callbacks was given: a null first and a set second become
    // "callbacks - second".
    c.setmessagecallbacks = [](void*, void (*first)(void*), void (*second)(void*)) {
        note(std::string("callbacks ") + (first ? "first" : "-") + (second ? " second" : " -"));
    };
    c.closemessage = [] { note("close"); };
    c.gotoscreen = [](const char* name) { note(std::string("goto ") + name); };
    c.getscreenmode = [] { return screenmode; };
    c.getfemode = [] { return femode; };
    c.clearchatbox = [] { note("clearchat"); };
    c.resetsidecursors = [] { note("resetcursors"); };
    c.readslotheaders = [](int slot) { note("slots " + std::to_string(slot)); };
    c.loadoptions = [] { note("options"); };
    c.restoreprogressbytes = [] { note("progress"); };
    c.loaduserdbfiles = [](int kinds) { note("userdb " + std::to_string(kinds)); };
    c.openstop = [](int kind) {
        note("stop " + std::to_string(kind));
        return stopopens;
    };
    c.closestop = [] { note("closestop"); };
    c.fademusic = [](int out, int) { note(out ? "fadeout" : "fadein"); };
    c.syncnetfrontend = [] { note("sync"); };
    c.getaiversion = [] { return "AI 2.31"; };
    c.getlangstring = [](int n) { return n == 51 ? "Versions differ" : "text"; };
    c.playfesfx = [](int patch) { note("sfx " + std::to_string(patch)); };
    return c;
}();

// Matches a whole entry anywhere in the list, so order and repeats go unnoticed; tests that care
// about those compare the whole record.
bool has(const std::vector<std::string>& r, const std::string& what)
{
    return std::find(r.begin(), r.end(), what) != r.end();
}

class NetStatus : public LinkFixture {
protected:
    tickclock::Clock clock;
    // The record is cleared after the calls are installed and the status is reset, so nothing
    // noted during set-up counts in a test. The clock starts last, once the state is ready.
    void SetUp() override
    {
        LinkFixture::SetUp();
        setlinkcalls(recorder);
        resetnetstatus();
        record.clear();
        femode = 1;
        screenmode = 0;
        stopopens = 1;
        clock.start();
    }
    // Stopping the clock joins its thread, so no tick or service pass it drives runs while the
    // base fixture is taken down.
    void TearDown() override
    {
        clock.stop();
        LinkFixture::TearDown();
    }
    // Adds bits and leaves those already set; 0 changes nothing, which the cases without a status
    // rely on.
    void setstatus(uint32_t bits) { state->status.fetch_or(bits); }
};

TEST_F(NetStatus, InAMatchEachProblemOpensItsStop)
{
    femode = 2;
    struct Case {
        uint32_t status;
        bool link;
        int dropped;
        int stop;
    };
    // The columns are the status bits, whether a link is made, the machine reported dropped (-1
    // for none) and the stop expected (0 for none). The third case has no link at all, only the
    // drop of machine 2, and still expects stop 14; the last is a healthy link that must record
    // nothing.
    for (const Case k : {Case{NETSTATUS_OUTOFSTEP, true, -1, 16}, Case{NETSTATUS_LOST, true, -1, 15},
                         Case{0, false, 2, 14}, Case{0, true, -1, 0}}) {
        SCOPED_TRACE(k.stop);
        record.clear();
        if (k.link)
            scriptedpeer(LINKTYPE_NETWORK, 1, LINKWIRE_NETWORK);
        setstatus(k.status);
        if (k.dropped >= 0)
            onlinkmachinedropped(k.dropped);
        const uint32_t before = timerticks.load();
        EXPECT_EQ(checknetlink(0), k.stop ? 1 : 0);
        // Out of step is the one case where the check itself must last 100 ticks or more before it
        // returns. The clock's own thread keeps the ticks coming meanwhile.
        if (k.stop == 16) {
            EXPECT_GE(timerticks.load() - before, 100u);
        }
        if (k.stop) {
            EXPECT_TRUE(has(record, "stop " + std::to_string(k.stop)));
        } else {
            EXPECT_TRUE(record.empty());
        }
        // Ends this case's link and forgets its dropped machine, so that the next case sees only
        // its own problem.
        disconnectnet();
        cleardroppedmachine();
    }
    // A stop that does not open closes the in-match menu.
    stopopens = 0;
    record.clear();
    scriptedpeer(LINKTYPE_NETWORK, 1, LINKWIRE_NETWORK);
    setstatus(NETSTATUS_LOST);
    EXPECT_EQ(checknetlink(0), 1);
    EXPECT_TRUE(has(record, "closestop"));
}

TEST_F(NetStatus, TheFrontEndWaitsForAFullScreenThenEndsTheLinkWithText199)
{
    scriptedpeer(LINKTYPE_CABLE, 1);
    setstatus(NETSTATUS_LOST);
    screenmode = 1;   // a confirm pop-up is open
    // With the pop-up open the loss is left pending: nothing is recorded and the session stays.
    // The status is not set again below, so the later call must find the same bit.
    EXPECT_EQ(checknetlink(0), 0);
    EXPECT_TRUE(record.empty());
    EXPECT_NE(getnetsession(), nullptr);
    screenmode = 0;
    EXPECT_EQ(checknetlink(0), 1);
    EXPECT_EQ(getnetsession(), nullptr);
    EXPECT_EQ(isnetdisconnected(), 1);
    EXPECT_TRUE(has(record, "callbacks - second"));
    EXPECT_TRUE(has(record, "show 3 199"));
    // It closes itself after 50 frames.
    record.clear();
    // These 50 calls must leave the record empty; the next one, the 51st, closes the message.
    for (int i = 0; i < NETSTATUS_SHOWNFRAMES; i++)
        netstatuscallback(nullptr);
    EXPECT_TRUE(record.empty());
    netstatuscallback(nullptr);
    EXPECT_EQ(record, std::vector<std::string>{"close"});
}

TEST_F(NetStatus, AServerKeepsItsFilesWhenALinkEndsAndAClientReloadsItsOwn)
{
    for (int host : {1, 0}) {
        record.clear();
        scriptedpeer(LINKTYPE_CABLE, host);
        handlenetdisconnect();
        const std::vector<std::string> reloads = {"slots -1", "options", "progress", "userdb 15"};
        // Checks both ways: a client must make all four reloads, a server none of them.
        for (const std::string& r : reloads)
            EXPECT_EQ(has(record, r), host == 0) << r << " host " << host;
        EXPECT_TRUE(has(record, "clearchat"));
        EXPECT_TRUE(has(record, "resetcursors"));
        EXPECT_EQ(getnetsession(), nullptr);
    }
}

TEST_F(NetStatus, LeavingEndsTheLinkOnlyForTheOwnerOrTheServer)
{
    NetConnection* first = scriptedpeer(LINKTYPE_NETWORK, 0, LINKWIRE_NETWORK);
    (void)first;
    // This client does not own the menus; a third machine does.
    setlocalmachine(1);
    state->receivedmask = 0x7;   // three machines
    // Cursor 0 is set with this machine's number, 1, as its last argument and cursor 1 with 2.
    // Leaving takes away the first and keeps the second, even though the link goes on.
    setfixedcursor(0, 2, 0, 1);
    setfixedcursor(1, 1, 0, 2);
    state->play.owner = 2;
    EXPECT_EQ(leavenetgame(), 0);
    EXPECT_NE(getnetsession(), nullptr);
    EXPECT_FALSE(fixedcursoractive(0));
    EXPECT_TRUE(fixedcursoractive(1));
    // The same call now ends the link, because the owner is this machine.
    state->play.owner = 1;
    EXPECT_EQ(leavenetgame(), 1);
    EXPECT_EQ(getnetsession(), nullptr);
    setfixedcursor(1, 0, 0, 0);
}

TEST_F(NetStatus, ADifferentVersionSendsString51EveryThousandTicks)
{
    NetConnection* server = scriptedpeer(LINKTYPE_CABLE, 0);
    // The server's version block, as it sends it.
    uint8_t other[NETVERSION_BYTES] = "AI 2.30";
    // This machine sends the block itself; the captured packets are then delivered back as if they
    // came from the server.
    ASSERT_EQ(sendnetinfo(1, other, sizeof other), 1);
    for (const Bytes& w : capture.take())
        deliver(server, w);
    checknetversion();
    EXPECT_NE(getnetversionmismatch(), 0);
    // Whether a queued info message went out, all its packets sent.
    auto sent = [] {
        bool queued = false;
        for (int pass = 0; pass < 8; pass++) {
            servenet();
            for (const Bytes& w : capture.take())
                queued = queued || packetkind(w.data()) == LINKKIND_QUEUED;
        }
        return queued;
    };
    const uint32_t first = timerticks.load();
    EXPECT_EQ(checknetlink(0), 0);
    // The notice's clock starts at the tick it went out on, which a loaded
    // machine may put several ticks after `first`: the wait counts from a
    // tick read after it.
    const uint32_t after = timerticks.load();
    EXPECT_TRUE(sent());
    EXPECT_EQ(checknetlink(0), 0);
    // The time is read after the check, so if less than the interval has passed since `first`,
    // that check cannot have been due to send another notice.
    if (timerticks.load() - first < NETVERSION_NOTICETICKS) {
        EXPECT_FALSE(sent());
    }
    ASSERT_TRUE(tickclock::waitfor([after] { return timerticks.load() - after >= NETVERSION_NOTICETICKS; }));
    // Drops whatever went out during the wait, so that only the next check's packets are counted.
    capture.take();
    EXPECT_EQ(checknetlink(0), 0);
    EXPECT_TRUE(sent());
}

TEST_F(NetStatus, APendingOperationRunsAfterTwentyFramesAndTellsItsOutcome)
{
    // Static because the operation is passed as a plain function pointer, whose lambda cannot
    // capture.
    static bool opens;
    for (bool open : {true, false}) {
        SCOPED_TRACE(open);
        record.clear();
        opens = open;
        // The operation shows success by leaving a session set. The value 1 is no real object,
        // only something other than null; in the second round the session stays null and the
        // failure message and sound are expected.
        runnetoperation(+[] {
            note("operation");
            if (opens)
                setnetsession(reinterpret_cast<void*>(1));
        }, 190);
        for (int i = 0; i < NETSTATUS_PENDINGFRAMES; i++)
            updatenetstatus(nullptr);
        EXPECT_FALSE(has(record, "operation"));
        updatenetstatus(nullptr);
        ASSERT_TRUE(has(record, "operation"));
        EXPECT_TRUE(has(record, open ? "show 3 196" : "show 2 195"));
        EXPECT_EQ(has(record, "sfx 80"), !open);
        if (open) {
            record.clear();
            // One call more than the shown frames, so that the last one closes the message. The
            // whole record is compared, which also fixes the order of what follows the close.
            for (int i = 0; i <= NETSTATUS_SHOWNFRAMES; i++)
                updatenetstatus(nullptr);
            EXPECT_EQ(record, (std::vector<std::string>{"close", "sync", "resetcursors", "goto feflow00"}));
        }
        // Takes the made-up session out before the next round or the teardown can meet it.
        setnetsession(nullptr);
    }
}

}
