// The modem simulator's two modems and their line, driven by hand on a
// clock of the test's own: commands and their echo, a dial that rings the
// other modem once it answers calls, bytes on line, "+++" only between
// guard times, hanging up, and the scripted results.
#include "runner/modemsim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "os/clock.h"
#include "os/serial.h"
#include "os/tempdir.h"
#include "os/waitfor.h"

namespace {

constexpr uint64_t MS = 1000000;

struct Modems {
    ModemSimPair pair;
    uint64_t now = 1000 * MS;
    explicit Modems(const ModemSimOptions& options = {}) : pair(options) {}
    std::string send(int side, const std::string& text, uint64_t after = 1 * MS)
    {
        now += after;
        pair.input(side, now, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        pair.tick(now);
        return pair.take(side);
    }
    std::string wait(int side, uint64_t ms)
    {
        now += ms * MS;
        pair.tick(now);
        return pair.take(side);
    }
};

TEST(ModemSim, ADialRingsTheOtherModemOnceItAnswersAndBytesPass)
{
    Modems m;
    EXPECT_EQ(m.send(0, "ATZ\r"), "ATZ\r\r\nOK\r\n");
    EXPECT_EQ(m.send(0, "ATDT555\r"), "ATDT555\r");   // ringing, nobody answers yet
    EXPECT_EQ(m.wait(0, 1000), "");
    EXPECT_EQ(m.send(1, "ATS0=1\r"), "ATS0=1\r\r\nOK\r\n\r\nRING\r\n\r\nCONNECT 9600\r\n");
    EXPECT_EQ(m.pair.take(0), "\r\nCONNECT 9600\r\n");
    ASSERT_TRUE(m.pair.online(0) && m.pair.online(1));
    m.send(0, "data+");
    EXPECT_EQ(m.pair.take(1), "data+");
    // "+++" counts only with silence before and after it.
    m.send(0, "+++", 10 * MS);
    EXPECT_EQ(m.wait(0, 100), "");
    EXPECT_TRUE(m.pair.online(0));
    EXPECT_EQ(m.pair.take(1), "+++");
    m.send(0, "+++", 1100 * MS);
    EXPECT_EQ(m.wait(0, 1100), "\r\nOK\r\n");
    EXPECT_FALSE(m.pair.online(0));
    EXPECT_EQ(m.send(0, "ATH0\r"), "ATH0\r\r\nOK\r\n");
    EXPECT_EQ(m.pair.take(1), "+++\r\nNO CARRIER\r\n");
    EXPECT_FALSE(m.pair.online(1));
    const std::vector<std::string> commands = {"ATZ", "ATDT555", "ATH0"};
    EXPECT_EQ(m.pair.commands(0), commands);
}

TEST(ModemSim, ScriptedResultsNumbersUnansweredCallsAndADroppedLine)
{
    ModemSimOptions busy;
    busy.result = "BUSY";
    Modems b(busy);
    b.send(1, "ATS0=1\r");
    EXPECT_EQ(b.send(0, "ATDP1\r"), "ATDP1\r\r\nBUSY\r\n");
    EXPECT_FALSE(b.pair.online(1));

    ModemSimOptions numeric;
    numeric.numeric = true;
    numeric.hangupafter = 2000;
    Modems n(numeric);
    EXPECT_EQ(n.send(0, "ATE0\r"), "ATE0\r\r\n0\r\n");
    EXPECT_EQ(n.send(0, "ATD1\r"), "");   // no echo now
    EXPECT_EQ(n.wait(0, 59000), "");
    EXPECT_EQ(n.wait(0, 1000), "\r\n8\r\n");   // a minute unanswered
    n.send(1, "ATS0=1\r");
    EXPECT_EQ(n.send(0, "ATD1\r"), "\r\n13\r\n");
    EXPECT_EQ(n.wait(0, 1999), "");
    EXPECT_EQ(n.wait(0, 1), "\r\n3\r\n");
    EXPECT_EQ(n.pair.take(1), "\r\n2\r\n\r\n13\r\n\r\n3\r\n");
}

// A line cut in a call: both modems say so once, then are dead. Without the
// cut a modem back at its commands echoes what it gets, which a program
// with its carrier forced on would take for a line that still answers.
TEST(ModemSim, ACutLineLeavesBothModemsDead)
{
    Modems m;
    m.send(1, "ATS0=1\r");
    m.send(0, "ATD1\r");
    m.pair.take(1);
    ASSERT_TRUE(m.pair.online(0) && m.pair.online(1));
    m.pair.cutline();
    EXPECT_EQ(m.pair.take(0), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(m.pair.take(1), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(m.send(0, "packet AT\r"), "");
    EXPECT_EQ(m.send(1, "ATD1\r"), "");
    EXPECT_EQ(m.wait(0, 61000), "");
    EXPECT_FALSE(m.pair.online(0) || m.pair.online(1));
}

TEST(ModemSim, RefusesBadCommandLines)
{
    ModemSimOptions o;
    std::string error;
    auto parse = [&](std::vector<std::string> words) {
        words.insert(words.begin(), "modemsim");
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        error.clear();
        return parsemodemsimargs(int(argv.size()), argv.data(), &o, &error);
    };
    ASSERT_TRUE(parse({"a", "b", "--result", "NO DIALTONE", "--numeric", "--hangup-after", "500", "--hangup-on", "f"}))
        << error;
    EXPECT_EQ(o.result, "NO DIALTONE");
    EXPECT_TRUE(o.numeric);
    EXPECT_EQ(o.hangupafter, 500);
    EXPECT_EQ(o.hangupon, "f");
    for (const auto& words : std::vector<std::vector<std::string>>{
             {}, {"a"}, {"a", "a"}, {"a", "--numeric"}, {"a", "b", "--result"}, {"a", "b", "--hangup-after", "x"},
             {"a", "b", "--hangup-on", ""}, {"a", "b", "--speed", "1"}}) {
        EXPECT_FALSE(parse(words));
        EXPECT_FALSE(error.empty());
    }
}

// Two machines on the simulator at a time scale: the modems' guard time is
// real time, so that a pause of a busy machine, short in real time but long
// on its scaled clock, around lockstep bytes that end in "+++" does not put
// a modem back into its commands mid-call.
TEST(ModemSim, AGuardTimeIsRealTimeAtATimeScale)
{
    using Real = std::chrono::steady_clock;
    TempDir dir;
    ModemSimOptions options;
    options.paths[0] = dir.str() + "/a";
    options.paths[1] = dir.str() + "/b";
    os::settimescale(16);
    std::atomic<bool> stop{false};
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    std::thread runner([&] { runmodemsim(options, &stop, log); });
    os::SerialPort* ports[2] = {};
    std::string heard[2];
    auto cleanup = [&] {
        stop = true;
        runner.join();
        for (int i = 0; i < 2; i++) {
            os::serialclose(ports[i]);
            os::clearserialdevice(14 + i);
        }
        os::settimescale(1);
    };
    auto hear = [&](int i, const std::string& text) {
        return waitfor([&] {
            char buffer[256];
            const int n = os::serialread(ports[i], buffer, sizeof buffer);
            if (n > 0)
                heard[i].append(buffer, size_t(n));
            return heard[i].find(text) != std::string::npos;
        });
    };
    bool linked = waitfor([&] {
        return std::filesystem::is_symlink(options.paths[0]) && std::filesystem::is_symlink(options.paths[1]);
    });
    for (int i = 0; linked && i < 2; i++) {
        os::setserialdevice(14 + i, options.paths[i], 1);
        ports[i] = os::serialopen(14 + i);
        linked = ports[i] != nullptr;
    }
    auto say = [&](int i, const std::string& text) { return os::serialwrite(ports[i], text.data(), text.size()); };
    linked = linked && say(1, "ATS0=1\r") > 0 && hear(1, "OK") && say(0, "ATDT1\r") > 0 && hear(0, "CONNECT");
    if (!linked) {
        cleanup();
        FAIL() << "no call";
    }
    // A tenth of a real second either side of "+++": more than a second and
    // a half on the scaled clock, far below a modem's guard time.
    say(0, "data");
    ASSERT_TRUE(hear(1, "data"));
    const Real::time_point before = Real::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    say(0, "+++");
    const Real::time_point sent = Real::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    say(0, "more");
    const Real::time_point after = Real::now();
    const bool onesecond = sent - before >= std::chrono::seconds(1) || after - sent >= std::chrono::seconds(1);
    const bool through = hear(1, "+++more");
    cleanup();
    std::rewind(log);
    char text[4096] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, log);
    text[got] = 0;
    std::fclose(log);
    EXPECT_TRUE(through) << heard[1];
    // Unless this thread itself stood still for a real second.
    if (!onesecond) {
        EXPECT_NE(std::string(text).find("A got ATDT1; escaped 0 times"), std::string::npos) << text;
    }
}

}  // namespace
