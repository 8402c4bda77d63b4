// The COM layer, the modem engine and the serial and modem transports over
// pseudo-terminal pairs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "lib/net/linkpair.h"
#include "lib/net/reliable.h"
#include "lib/net/serialconn.h"
#include "lib/core/systask.h"
#include "modemsim.h"
#include "os/serial.h"
#include "lib/net/comport.h"
#include "lib/net/modem.h"
#include "lib/core/timer.h"

namespace {

using linkpair::waitfor;

constexpr int LINE = 0;     // the port under test (the slave end)
constexpr int FAR = 1;      // the master end: the other machine or the modem

class Transports : public ::testing::Test {
protected:
    void SetUp() override
    {
        linkpair::setupmodules();
        ASSERT_TRUE(os::serialptypair(FAR, LINE));
        modemabort = 0;
        // The engine's waits (a second and a half around "+++") at sixteen
        // times the speed; the modem keeps twice its real time to answer.
        os::settimescale(16);
        modemanswerscale = 32;
        setmodemkeycheck(nullptr);
    }
    void TearDown() override
    {
        os::settimescale(1);
        modemanswerscale = 1;
        setmodemkeycheck(nullptr);
        linkpair::teardownmodules();
        closeallcomports();
        os::clearserialdevice(LINE);
    }
    static void setup(NetConnection* c, int port)
    {
        c->port = port;
        c->linesettings[0] = 9;   // 9600
        c->linesettings[1] = 3;   // 8 data bits
        c->linesettings[2] = 0;
        c->linesettings[3] = 0;
        c->dialmode = DIAL_TONE;
    }
};

TEST_F(Transports, ComPortsCarryBytesBothWaysThroughTheirRings)
{
    ASSERT_EQ(opencomport(LINE, 0), LINE);
    ASSERT_EQ(opencomport(FAR, 0), FAR);
    EXPECT_EQ(opencomport(LINE, 0), LINE);   // already open: the same slot
    EXPECT_EQ(opencomport(COMPORTS, 0), -1);
    EXPECT_TRUE(setcomparams(LINE, 9, 0, 0, 3));
    EXPECT_EQ(getcomtxfree(LINE), COMRINGSIZE);

    std::vector<uint8_t> sent(COMRINGSIZE);
    for (size_t i = 0; i < sent.size(); i++)
        sent[i] = uint8_t(i * 7);
    EXPECT_EQ(writecom(LINE, COMRINGSIZE + 1, sent.data()), 0);   // all or nothing
    ASSERT_EQ(writecom(LINE, COMRINGSIZE, sent.data()), COMRINGSIZE);
    std::vector<uint8_t> got;
    ASSERT_TRUE(waitfor([&] {
        uint8_t b[64];
        const int n = readcom(FAR, sizeof b, b);
        got.insert(got.end(), b, b + n);
        return got.size() >= sent.size();
    }));
    EXPECT_EQ(got, sent);
    EXPECT_EQ(writecomdata(FAR, 5, "reply"), 5);
    ASSERT_TRUE(waitfor([] { return getcomrxcount(LINE) == 5; }));
    char text[8] = {};
    EXPECT_EQ(readcom(LINE, 8, text), 5);
    EXPECT_STREQ(text, "reply");
    EXPECT_TRUE(getcomcarrier(LINE));   // a pseudo-terminal reports what was configured
    os::setserialcarrier(LINE, 0);
    EXPECT_FALSE(getcomcarrier(LINE));
    closecomport(LINE);
    EXPECT_FALSE(iscomportopen(LINE));
    EXPECT_EQ(readcom(LINE, 8, text), 0);
    EXPECT_EQ(writecom(LINE, 1, "x"), 0);
}

TEST_F(Transports, OneThreadServesEveryOpenPortAndEndsWithTheLast)
{
    const uint32_t before = comiothreadsstarted();
    ASSERT_EQ(opencomport(LINE, 0), LINE);
    ASSERT_EQ(opencomport(FAR, 0), FAR);
    EXPECT_EQ(comiothreadsstarted(), before + 1);
    EXPECT_EQ(comiothreadrunning(), 1);
    // Both directions move through the one thread, across the rings' wrap.
    for (int round = 0; round < 3; round++) {
        std::vector<uint8_t> sent(300);
        for (size_t i = 0; i < sent.size(); i++)
            sent[i] = uint8_t(i + round);
        ASSERT_EQ(writecomdata(LINE, int(sent.size()), sent.data()), 300);
        std::vector<uint8_t> got(sent.size());
        EXPECT_EQ(readcomwait(FAR, 300, got.data(), 100000), 300);
        EXPECT_EQ(got, sent);
    }
    closecomport(LINE);
    EXPECT_EQ(comiothreadrunning(), 1);
    closecomport(FAR);
    EXPECT_EQ(comiothreadrunning(), 0);
    ASSERT_EQ(opencomport(FAR, 0), FAR);
    EXPECT_EQ(comiothreadsstarted(), before + 2);
    EXPECT_EQ(comiothreadrunning(), 1);
    // The baud table: index 13 is 57600; above 16 the rate itself.
    EXPECT_EQ(comrate(COMBAUD_57600), 57600u);
    EXPECT_EQ(comrate(38400), 38400u);
    EXPECT_TRUE(setcomparams(FAR, COMBAUD_57600, 2, 1, 3));
}

TEST_F(Transports, BytesQueuedRightAfterAPurgeStillGoOut)
{
    ASSERT_EQ(opencomport(LINE, 0), LINE);
    ASSERT_EQ(opencomport(FAR, 0), FAR);
    // The purges are mostly still waiting for the I/O thread when the write
    // comes: carrying them out must not take the newer bytes with them.
    for (int round = 0; round < 20; round++) {
        const std::string text = "AT" + std::to_string(round) + "\r";
        purgecomtx(LINE);
        if (round % 2)
            purgecomrx(LINE);
        ASSERT_EQ(writecom(LINE, int(text.size()), text.data()), int(text.size()));
        std::string got(text.size(), '\0');
        ASSERT_EQ(readcomwait(FAR, int(text.size()), got.data(), 100000), int(text.size()));
        EXPECT_EQ(got, text);
    }
}

TEST_F(Transports, AFullReceiveRingHoldsTheRestUntilItIsRead)
{
    ASSERT_EQ(opencomport(LINE, 0), LINE);
    ASSERT_EQ(opencomport(FAR, 0), FAR);
    std::vector<uint8_t> sent(3 * COMRINGSIZE);
    for (size_t i = 0; i < sent.size(); i++)
        sent[i] = uint8_t(i ^ (i >> 8));
    size_t queued = 0;
    std::vector<uint8_t> got;
    ASSERT_TRUE(waitfor([&] {
        if (queued < sent.size())
            queued += size_t(writecomdata(FAR, int(sent.size() - queued), sent.data() + queued));
        if (getcomrxcount(LINE) == COMRINGSIZE || queued == sent.size()) {
            uint8_t b[100];
            const int n = readcom(LINE, sizeof b, b);
            got.insert(got.end(), b, b + n);
        }
        return got.size() == sent.size();
    }));
    EXPECT_EQ(got, sent);
}

TEST_F(Transports, AnOpenerPicksItsLayerAndDefaults)
{
    NetConnection c{};
    EXPECT_EQ(openserialconnection(nullptr, 64, -1), openunrelyconnection(nullptr, &serialtransport, 64, -1));
    EXPECT_EQ(openserialconnection(nullptr, 64, 4), openpacketconnection(nullptr, &serialtransport, 64, 4));
    EXPECT_EQ(openmodemconnection(nullptr, 64, 4), openpacketconnection(nullptr, &modemtransport, 64, 4));

    // No device on the port: the open fails and the opener's defaults stay.
    os::clearserialdevice(LINE);
    os::setserialdevice(5, "/nonexistent/tty");
    setup(&c, 5);
    EXPECT_EQ(openserialconnection(&c, 64, -1), 0);
    EXPECT_EQ(c.type, CONNECTION_SERIAL);
    EXPECT_EQ(c.layer, &unrelylayer);
    EXPECT_EQ(c.timeout1, 6);
    EXPECT_EQ(c.timeout2, 10);
    EXPECT_EQ(c.timeout3, 10);
    NetConnection m{};
    setup(&m, 5);
    m.timeout2 = 99;
    EXPECT_EQ(openmodemconnection(&m, 64, 4), 0);
    EXPECT_EQ(m.type, CONNECTION_MODEM);
    EXPECT_EQ(m.layer, &packetlayer);
    EXPECT_EQ(m.timeout1, 6);
    EXPECT_EQ(m.timeout2, 99);
    EXPECT_EQ(m.timeout3, 25);
    os::setserialdevice(5, "");
}

// Both ends of a cable opened as in the links: the second from the first's
// wait loop, on the same thread.
struct Cable {
    NetConnection a{}, b{};
    int bopened = 0;
    linkpair::Owner owners[2];
    static inline Cable* current = nullptr;

    static int receive(NetConnection* c, const void* payload, int length)
    {
        linkpair::Owner& o = current->owners[c == &current->a ? 0 : 1];
        const uint8_t* p = static_cast<const uint8_t*>(payload);
        std::lock_guard<std::mutex> hold(o.lock);
        o.payloads.emplace_back(p, p + length);
        return 1;
    }
    static int openpeer(NetConnection*)
    {
        if (!current->bopened)
            current->bopened = openserialconnection(&current->b, 32, 4) ? 1 : -1;
        return current->bopened < 0;
    }
};

TEST_F(Transports, TwoEndsOfACableCarryReliablePacketsBothWays)
{
    Cable cable;
    Cable::current = &cable;
    setup(&cable.a, LINE);
    setup(&cable.b, FAR);
    cable.a.receive = cable.b.receive = Cable::receive;
    cable.a.abortcheck = Cable::openpeer;
    // The line is real time, so the polls come from the 100 Hz timer.
    inittimer(100);
    ASSERT_EQ(openserialconnection(&cable.a, 32, 4), 1);
    ASSERT_EQ(cable.bopened, 1);
    EXPECT_EQ(cable.a.linkup, 1);

    constexpr int N = 40;
    int sent[2] = {0, 0};
    ASSERT_TRUE(waitfor([&] {
        for (int side = 0; side < 2; side++) {
            NetConnection* c = side ? &cable.b : &cable.a;
            uint8_t payload[20];
            std::memset(payload, side ? 0xB0 : 0xA0, sizeof payload);
            payload[0] = uint8_t(sent[side]);
            if (sent[side] < N && sendpacket(c, payload, 1 + sent[side] % 19))
                sent[side]++;
        }
        return cable.owners[0].count() == N && cable.owners[1].count() == N;
    })) << sent[0] << " " << sent[1] << " " << cable.owners[0].count() << " " << cable.owners[1].count() << " "
        << cable.a.countdown << " " << cable.b.countdown << " " << packetgarbage(&cable.a) << " "
        << packetgarbage(&cable.b);
    for (int side = 0; side < 2; side++) {
        const auto got = cable.owners[side].all();
        for (int i = 0; i < N; i++) {
            ASSERT_EQ(got[size_t(i)].size(), size_t(1 + i % 19));
            EXPECT_EQ(got[size_t(i)][0], uint8_t(i));
            if (got[size_t(i)].size() > 1) {
                EXPECT_EQ(got[size_t(i)][1], side ? 0xA0 : 0xB0);
            }
        }
    }
    EXPECT_EQ(closeconnection(&cable.a), 1);
    EXPECT_EQ(closeconnection(&cable.b), 1);
    EXPECT_EQ(cable.a.linkup, 0);
    EXPECT_TRUE(iscomportopen(LINE));   // closing leaves the port to the COM layer
    shuttimer();
    Cable::current = nullptr;
}

TEST_F(Transports, ACableOpenOnAPortWithAModemFailsAndLeavesThePortClosed)
{
    modemsim::Modem modem(FAR, LINE, {});
    ASSERT_TRUE(modem.ok());
    // The modem answers here, so a long answer window costs nothing; the
    // fixture's (0.4 s of real time for the echo) is one a loaded machine
    // can miss, and the cable would then open over the modem.
    modemanswerscale = 256;
    NetConnection c{};
    setup(&c, LINE);
    EXPECT_EQ(serialtransport.open(&c, nullptr), 0);
    EXPECT_EQ(c.linkup, 0);
    EXPECT_FALSE(iscomportopen(LINE));
    EXPECT_TRUE(modem.saw("AT"));
}

// The far end of the line goes away (the relay holding the other end of the
// pseudo-terminal closes it, as a cable pulled out of a device): the port
// says so, the COM thread rests instead of spinning on the dead device, the
// cable's service reports the link down, and opening the port again takes
// the line that is there now.
TEST_F(Transports, AFarEndThatGoesAwayTakesTheCableDownAndTheThreadRests)
{
    const std::string path = ::testing::TempDir() + "varovm-hangup-" + std::to_string(::getpid());
    std::string error;
    os::RelayLine* far = os::openrelayline(path, &error);
    ASSERT_NE(far, nullptr) << error;
    os::setserialdevice(LINE, path);
    NetConnection c{};
    setup(&c, LINE);
    ASSERT_EQ(serialtransport.open(&c, nullptr), 1);
    EXPECT_EQ(serialtransport.service(&c), 1);
    EXPECT_EQ(getcomhungup(LINE), 0);
    ASSERT_EQ(os::relaylinewrite(far, "abc", 3), 3);
    ASSERT_TRUE(waitfor([] { return getcomrxcount(LINE) == 3; }));

    os::closerelayline(far);
    ASSERT_TRUE(waitfor([] { return getcomhungup(LINE) == 1; }));
    EXPECT_EQ(serialtransport.service(&c), 0);
    // Each kick costs the thread a pass or two; a thread spinning on the
    // hung-up device makes thousands meanwhile.
    const uint32_t before = comiothreadpasses();
    for (int kick = 0; kick < 10; kick++) {
        const uint32_t was = comiothreadpasses();
        writecom(LINE, 1, "x");
        ASSERT_TRUE(waitfor([was] { return comiothreadpasses() != was; }));
    }
    EXPECT_LT(comiothreadpasses() - before, 200u);

    far = os::openrelayline(path, &error);
    ASSERT_NE(far, nullptr) << error;
    ASSERT_EQ(opencomport(LINE, 0), LINE);
    EXPECT_EQ(getcomhungup(LINE), 0);
    EXPECT_EQ(getcomrxcount(LINE), 0);
    ASSERT_EQ(os::relaylinewrite(far, "line", 4), 4);
    ASSERT_TRUE(waitfor([] { return getcomrxcount(LINE) == 4; }));
    closecomport(LINE);
    os::closerelayline(far);
}

int failingmodemtask(int, int)
{
    return 5;
}

// Feeds the modem's output to a fresh reader: the first code it gives, or -1.
int readoutput(const std::string& output, int* fed = nullptr)
{
    ModemResultReader reader;
    startmodemresult(&reader);
    int n = 0;
    for (char c : output) {
        n++;
        const int code = feedmodemresult(&reader, c);
        if (code >= 0) {
            if (fed)
                *fed = n;
            return code;
        }
    }
    if (fed)
        *fed = n;
    return -1;
}

TEST(ModemResults, EveryTextAndNumericFormOfTheTableGivesItsCode)
{
    resetmodemresults();
    for (const ModemResultEntry& e : modemresults) {
        EXPECT_EQ(readoutput(std::string("\r\n") + e.text + "\r\n"), e.code) << e.text;
        EXPECT_STREQ(modemlastresult(), e.text);
    }
    EXPECT_EQ(modemnumericmode(), 0);
    for (const ModemResultEntry& e : modemresults) {
        // The numeric form on a line of its own: the number between two "_".
        const std::string number(e.numeric + 1, std::strlen(e.numeric) - 2);
        EXPECT_EQ(readoutput("ATD1\r" + number + "\r"), e.code) << e.numeric;
        EXPECT_EQ(modemnumericmode(), 1);
    }
    const struct {
        const char* output;
        int code;
    } cases[] = {
        // The longer entries are tried first.
        {"_CONNECT 14400/ARQ_", 26},
        {"ATDT5551234__CONNECT 9600/ARQ/HST__", 27},
        {"_CONNECT 14400/AR", -1},
        {"ATZ__OK__", 0},
        {"OKAY_", -1},
        {"_NO DIAL TONE_", 6},
        {"ATD1_", -1},
        {"__1__", 1},
        {"", -1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(matchmodemresult(k.output, std::strlen(k.output), nullptr), k.code) << k.output;
    // Read a character at a time, a text is taken only once its line ended.
    int fed = 0;
    EXPECT_EQ(readoutput("\r\nCONNECT 14400/ARQ\r\n", &fed), 26);
    EXPECT_EQ(fed, 20);
}

TEST(ModemResults, ABareNumberCountsOnlyOnceTheModemSpokeInNumbers)
{
    resetmodemresults();
    EXPECT_EQ(readoutput("\r9\r"), -1);
    EXPECT_EQ(readoutput("\r0\r"), MODEM_OK);   // a numeric result
    EXPECT_STREQ(modemlastresult(), "OK");
    // Off the table: the number itself, from 10 up a connection; the text
    // is the table's for that code, or none.
    EXPECT_EQ(readoutput("\r9\r"), 9);
    EXPECT_STREQ(modemlastresult(), "");
    EXPECT_EQ(readoutput("\r12\r"), MODEM_CONNECT);
    EXPECT_STREQ(modemlastresult(), "CONNECT");
    // Digits that end a command are no result.
    EXPECT_EQ(readoutput("ATDT12\r"), -1);
    EXPECT_EQ(readoutput("99999999999999999999\r"), MODEM_CONNECT);
    resetmodemresults();
    EXPECT_EQ(readoutput("\r12\r"), -1);
}

TEST(ModemResults, TheReaderGivesUpAfterFortyOneCharacters)
{
    resetmodemresults();
    const std::string noise(40, 'x');
    EXPECT_EQ(readoutput(noise + "_OK_"), -1);
    EXPECT_EQ(readoutput(std::string(36, 'x') + "_OK_"), MODEM_OK);
    ModemResultReader reader;
    startmodemresult(&reader);
    for (int i = 0; i < 100; i++)
        feedmodemresult(&reader, 'x');
    EXPECT_EQ(reader.count, MODEMRESULTCHARS);
    EXPECT_EQ(reader.line[MODEMRESULTCHARS], 0);
}

class Modems : public Transports {
protected:
    NetConnection c{};
    int notified = 0;
    void SetUp() override
    {
        Transports::SetUp();
        setup(&c, LINE);
        c.abortcheck = nullconnectionfunction;
    }
};

TEST_F(Modems, DialsSetsUpAndConnectsThenHangsUpLaterThroughTheSystemTask)
{
    modemsim::Modem modem(FAR, LINE, {});
    ASSERT_TRUE(modem.ok());
    c.phonenumber = "5551234";
    c.setupstrings[1] = "AT&F";
    c.mute = 1;
    ASSERT_EQ(modemtransport.open(&c, nullptr), 1);
    EXPECT_EQ(c.linkup, 1);
    // The simulator goes on line on its own thread just after its CONNECT.
    EXPECT_TRUE(waitfor([&] { return modem.online(); }));
    EXPECT_EQ(modemtransport.service(&c), 1);   // link up and carrier
    // The escape's "ATE1" reaches a modem in command mode behind the "+++".
    const std::vector<std::string> expected = {"ATE1",     "AT",   "AT",   "ATE1Q0X4",   "AT&F",
                                               "ATE1Q0X4", "ATM0", "ATH0", "ATDT5551234"};
    EXPECT_EQ(modem.commands(), expected);

    inittimer(100);
    EXPECT_EQ(modemtransport.close(&c), 1);
    EXPECT_EQ(c.linkup, 0);
    EXPECT_EQ(modemhangupmask(), 1u << LINE);
    EXPECT_TRUE(modem.online());   // the close itself does not hang up
    ASSERT_TRUE(waitfor([&] {
        runsystemtasks();
        return modemhangupmask() == 0 && modem.saw("ATZS7=60S11=55");
    }));
    shuttimer();
    EXPECT_FALSE(modem.online());
    const auto log = modem.commands();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 4], "AT");     // the escape's check
    EXPECT_EQ(log[log.size() - 3], "ATH0");
    EXPECT_EQ(log[log.size() - 2], "ATZS7=60S11=55");
    EXPECT_EQ(log[log.size() - 1], "ATE1Q0X4");
    EXPECT_TRUE(iscomportopen(LINE));
}

TEST_F(Modems, WithoutANumberItAnswersAndLosesTheLineWithTheCarrier)
{
    modemsim::Modem modem(FAR, LINE, {});
    ASSERT_EQ(modemtransport.open(&c, nullptr), 1);
    EXPECT_TRUE(modem.saw("ATS0=1"));
    EXPECT_FALSE(modem.saw("ATDT"));
    EXPECT_EQ(modemtransport.service(&c), 1);
    modem.hangup();
    ASSERT_TRUE(waitfor([&] { return modemtransport.service(&c) == 0; }));
    modemtransport.close(&c);
}

TEST_F(Modems, FailedCallsAndAbortsCancelAndResetTheModem)
{
    struct Case {
        const char* name;
        modemsim::Script script;
        bool abort;
    };
    modemsim::Script nocarrier;
    nocarrier.dialresult = "NO CARRIER";
    modemsim::Script busy;
    busy.dialresult = "BUSY";
    modemsim::Script silent;
    silent.dialresult = "";
    modemsim::Script noanswer;
    noanswer.dialresult = "NO ANSWER";
    modemsim::Script nodialtone;
    nodialtone.dialresult = "NO DIALTONE";
    modemsim::Script badsetup;
    badsetup.failcommand = "ATE1Q0X4";
    const Case cases[] = {{"no carrier", nocarrier, false}, {"busy", busy, false},
                          {"no answer", noanswer, false},   {"no dial tone", nodialtone, false},
                          {"abort", silent, true},          {"set-up refused", badsetup, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        modemsim::Modem modem(FAR, LINE, k.script);
        NetConnection m{};
        setup(&m, LINE);
        m.phonenumber = "42";
        static std::atomic<int> checks;
        checks = 0;
        m.abortcheck = k.abort ? +[](NetConnection*) { return ++checks >= 3 ? 1 : 0; } : nullconnectionfunction;
        EXPECT_EQ(modemtransport.open(&m, nullptr), 0);
        EXPECT_EQ(m.linkup, 0);
        EXPECT_FALSE(iscomportopen(LINE));
        EXPECT_EQ(modemabort.load(), 0);
        EXPECT_TRUE(modem.saw("ATZS7=60S11=55"));
        if (k.abort) {
            EXPECT_GE(checks.load(), 3);
        }
        if (&k != &cases[5]) {
            EXPECT_TRUE(modem.saw("ATDT42"));
        }
    }
}

TEST_F(Modems, AnAbortFromTheUserEndsTheWaitForACall)
{
    modemsim::Script silent;
    silent.dialresult = "";
    modemsim::Modem modem(FAR, LINE, silent);
    c.phonenumber = "42";
    std::thread user([&] {
        waitfor([&] { return modem.saw("ATDT42"); });
        modemabort = 1;
    });
    EXPECT_EQ(modemtransport.open(&c, nullptr), 0);
    user.join();
    EXPECT_EQ(modemabort.load(), 0);
    EXPECT_FALSE(iscomportopen(LINE));
}

TEST_F(Modems, EscapeAnswersOnlyWhereAModemIsAndKeepsItsGuardTimes)
{
    // A bare pair: nothing echoes the "AT".
    ASSERT_EQ(opencomport(LINE, 0), LINE);
    uint32_t start = os::milliseconds();
    EXPECT_EQ(escapemodem(LINE), 0);
    EXPECT_GE(os::milliseconds() - start, 3000u);   // a second and a half either side of "+++"
    closecomport(LINE);

    modemsim::Modem modem(FAR, LINE, {});
    ASSERT_TRUE(modem.ok());
    ASSERT_EQ(opencomport(LINE, 0), LINE);
    start = os::milliseconds();
    EXPECT_EQ(escapemodem(LINE), 1);
    EXPECT_GE(os::milliseconds() - start, 3000u);
    EXPECT_TRUE(modem.saw("AT"));
    // While aborted nothing is tried.
    modemabort = 1;
    EXPECT_EQ(escapemodem(LINE), 0);
    EXPECT_EQ(sendmodemcommand(LINE, "AT", 0), 0);
}

TEST_F(Modems, CommandsLongerThanFortyNineCharactersAreNeverSent)
{
    modemsim::Modem modem(FAR, LINE, {});
    ASSERT_EQ(opencomport(LINE, 0), LINE);
    const std::string longest = "AT" + std::string(47, '1');
    EXPECT_EQ(sendmodemcommand(LINE, (longest + "2").c_str(), 0), 0);
    EXPECT_EQ(sendmodemcommand(LINE, longest.c_str(), 0), 1);
    EXPECT_EQ(readmodemresult(LINE, 200000), MODEM_OK);
    EXPECT_FALSE(modem.saw(longest + "2"));
    EXPECT_TRUE(modem.saw(longest));
    // The dial command is one command too.
    EXPECT_EQ(dialmodemnumber(LINE, std::string(46, '5').c_str(), "ATD", DIAL_TONE), 0);
    EXPECT_EQ(dialmodemnumber(LINE, std::string(45, '5').c_str(), "ATD", DIAL_PULSE), 1);
    // No result is read after the dial: the modem's thread may not have
    // taken the line yet.
    EXPECT_TRUE(waitfor([&modem] { return modem.saw("ATDP" + std::string(45, '5')); }));
}

TEST_F(Modems, TheEchoIsFoundBehindNoiseInTheLastFiftyNineCharacters)
{
    modemsim::Script noisy;
    noisy.noise = std::string(150, '#');
    modemsim::Modem modem(FAR, LINE, noisy);
    ASSERT_EQ(opencomport(LINE, 0), LINE);
    // The noise and the echo take the simulator's thread a while on a busy
    // machine: where an echo is to be found, the wait for it is long.
    modemanswerscale = 32 * 16;
    EXPECT_EQ(sendmodemcommand(LINE, "ATE1Q0X4", 1), 1);
    EXPECT_EQ(readmodemresult(LINE, 200000), MODEM_OK);
    EXPECT_EQ(hangupmodem(LINE), MODEM_OK);
    modemanswerscale = 32;
    // With the echo off there is none to find.
    EXPECT_EQ(sendmodemcommand(LINE, "ATE0", 1), 1);
    EXPECT_EQ(readmodemresult(LINE, 200000), MODEM_OK);
    EXPECT_EQ(hangupmodem(LINE), MODEM_NOTECHOED);
}

TEST_F(Modems, ANumericModemConnectsWithItsNumber)
{
    resetmodemresults();
    modemsim::Script numeric;
    numeric.numeric = true;
    modemsim::Modem modem(FAR, LINE, numeric);
    ASSERT_EQ(opencomport(LINE, 0), LINE);
    EXPECT_EQ(sendmodemreset(LINE), 0);
    EXPECT_EQ(modemnumericmode(), 1);
    ASSERT_EQ(dialmodemnumber(LINE, "5551234", nullptr, DIAL_TONE), 1);
    EXPECT_EQ(waitmodemconnect(LINE), 13);
    EXPECT_STREQ(modemlastresult(), "CONNECT 9600");
    resetmodemresults();
}

TEST_F(Modems, EscOrAFailingTaskAbortsEveryWait)
{
    static std::atomic<int> esc;
    esc = 0;
    setmodemkeycheck(+[](int scan) { return scan == 1 ? esc.load() : 0; });
    EXPECT_EQ(waitmodemticks(2), 0);
    esc = 1;
    EXPECT_EQ(waitmodemticks(1000000), -1);
    modemsim::Modem modem(FAR, LINE, {});
    ASSERT_EQ(opencomport(LINE, 0), LINE);
    EXPECT_EQ(sendmodemcommand(LINE, "AT", 0), 0);
    EXPECT_EQ(modemabort.load(), 1);
    EXPECT_EQ(readmodemresult(LINE, 1000000), MODEM_ABORTED);
    EXPECT_EQ(waitmodemconnect(LINE), MODEM_ERROR);
    EXPECT_FALSE(modem.saw("AT"));
    // Esc let go, the flag still refuses until a transport clears it.
    esc = 0;
    EXPECT_EQ(sendmodemcommand(LINE, "AT", 0), 0);
    modemabort = 0;
    // The echo crosses three threads, which a busy machine may keep waiting:
    // where it is to be found, the wait for it is long.
    modemanswerscale = 32 * 16;
    EXPECT_EQ(sendmodemcommand(LINE, "AT", 0), 1);
    EXPECT_EQ(readmodemresult(LINE, 200000), MODEM_OK);

    // System tasks run once per tick of the timer.
    inittimer(100);
    addsystemtask(failingmodemtask, 0, 0);
    EXPECT_EQ(waitmodemticks(1000000), 5);
    EXPECT_EQ(mutemodem(LINE), MODEM_NOTECHOED);
    EXPECT_EQ(modemabort.load(), 1);
    removesystemtask(failingmodemtask);
    shuttimer();
    modemabort = 0;
}

TEST_F(Modems, ASilentPortFailsTheOpenAfterASecondTry)
{
    NetConnection m{};
    setup(&m, LINE);
    EXPECT_EQ(modemtransport.open(&m, nullptr), 0);
    EXPECT_FALSE(iscomportopen(LINE));
    os::setserialdevice(7, "/nonexistent/tty");
    setup(&m, 7);
    EXPECT_EQ(modemtransport.open(&m, nullptr), 0);
    os::setserialdevice(7, "");
}

}
