// The modem simulator's two modems and their line, driven by hand on a
// clock of the test's own: commands and their echo, a dial that rings the
// other modem once it answers calls, bytes on line, "+++" only between
// guard times, hanging up, and the scripted results.
#include "runner/modemsim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    m.send(0, "+++", 600 * MS);
    EXPECT_EQ(m.wait(0, 600), "\r\nOK\r\n");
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
    ASSERT_TRUE(parse({"a", "b", "--result", "NO DIALTONE", "--numeric", "--hangup-after", "500"})) << error;
    EXPECT_EQ(o.result, "NO DIALTONE");
    EXPECT_TRUE(o.numeric);
    EXPECT_EQ(o.hangupafter, 500);
    for (const auto& words : std::vector<std::vector<std::string>>{
             {}, {"a"}, {"a", "a"}, {"a", "--numeric"}, {"a", "b", "--result"}, {"a", "b", "--hangup-after", "x"},
             {"a", "b", "--speed", "1"}}) {
        EXPECT_FALSE(parse(words));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
