// Two programs linked from their screens play a friendly as two players
// would: each headless in an install tree of its own, driven by its own
// input script, the match unpaced where it may be (linked machines keep the
// timer's pace) from a fixed seed at time scale 4. Each script waits on its
// own program's screens; where one player waits for the other, the test
// hands a file over once the other's screen log says it got there. The runs
// are judged by the screen logs, the match traces (equal line by line on
// the two machines while the link stands) and what the link tools said.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "framecheck.h"
#include "linkedrun.h"
#include "portslot.h"

using namespace e2elinked;

namespace {

// The lines of the screen log that say which stop the match opened.
std::vector<std::string> flowstops(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.rfind("stop ", 0) == 0)
            out.push_back(line);
    return out;
}

// The text a read logged of the object, the last time; empty when none.
std::string flowread(const std::vector<std::string>& log, const std::string& object)
{
    std::string text;
    const std::string head = "text " + object + " \"";
    for (const std::string& line : log)
        if (line.rfind(head, 0) == 0 && line.size() > head.size())
            text = line.substr(head.size(), line.size() - head.size() - 1);
    return text;
}

// Where the screen came on top at or after `from`, -1 when it did not.
int flowscreen(const std::vector<std::string>& log, const std::string& screen, int from = 0)
{
    for (size_t i = size_t(std::max(from, 0)); i < log.size(); i++)
        if (log[i].rfind("tick ", 0) == 0 && log[i].size() > screen.size() &&
            log[i].compare(log[i].size() - screen.size() - 8, std::string::npos, " screen " + screen) == 0)
            return int(i);
    return -1;
}

// The two traces agree line by line: whole, or their first `upto` lines.
void expectsametraces(const std::vector<std::string>& a, const std::vector<std::string>& b,
                      size_t upto = std::string::npos)
{
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    if (upto == std::string::npos) {
        EXPECT_EQ(a.size(), b.size());
    } else {
        ASSERT_GE(std::min(a.size(), b.size()), upto);
    }
    const size_t n = std::min({a.size(), b.size(), upto});
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i]) {
            ADD_FAILURE() << "the traces differ at line " << i + 1 << ":\n" << a[i] << "\n" << b[i];
            return;
        }
}

// The host, once its partner stands on the main menu with it, sets up a
// friendly of 2-minute halves (the half length steps round from 4 minutes
// to 2) and on the controller screen moves its keyboard onto the left side;
// it starts the match once the partner's keyboard stands on the right
// (`right` exists).
std::string hostfriendly(const fs::path& right)
{
    return "0 wait feflow06\n"
           "+0 choose fe07\n"
           "0 wait feflow07\n"
           "+0 choose fe09\n"
           "0 wait feflow08\n"
           "+0 choose sint\n+300 choose sint\n+300 choose sint\n+300 choose sint\n+300 choose sint\n"
           "+300 choose sint\n"
           "+300 choose fe16\n"
           "0 wait feflow09\n"
           "+1000 down 0x14B\n"
           "+1500 up 0x14B\n"
           "+500 read npll\n"
           "+0 await " +
           right.string() +
           "\n"
           "+0 choose fe08\n";
}

// The partner follows the host's screens to the controllers and, once the
// host's keyboard stands on the left (`left` exists), moves its own onto
// the right side and reads both sides' counts.
std::string partnerfriendly(const fs::path& left)
{
    return "0 wait feflow09\n"
           "+0 await " +
           left.string() +
           "\n"
           "+1000 down 0x14D\n"
           "+1500 up 0x14D\n"
           "+500 read npll\n"
           "+0 read nplr\n";
}

// Tells the one machine's script that the other got somewhere: `file`
// comes once the other's screen log has a line starting with `head`.
void handover(LinkedRun& run, const LinkedMachine& from, const std::string& head, const fs::path& file)
{
    if (run.waitforline(from, head))
        std::ofstream(file) << head << "\n";
}

}  // namespace

// Over a network that loses, repeats, reorders and garbles datagrams: A
// creates a game, B joins it, A starts it; A's menus set up a friendly with
// a keyboard on each side; B pauses once (the pause menu names B as its
// owner) and resumes; both play to the whistle, A leaving each period's
// statistics and pause menu, with traces equal line by line and the same
// scores read; both are back on the main menu, still linked. A quits: its
// question comes up on B too, and B, left alone, is told the host has left
// and gets its link buttons back.
TEST(LinkedFlows, AFriendlyOverAnImpairedNetworkPlaysInStepToTheWhistle)
{
    // Two whole programs playing a whole match in lockstep, several times
    // slower sanitised, would outlast the sanitised runs' time on two cores;
    // the linked synchronising runs keep the sanitised link paths covered.
    if (framecheck::SANITISED)
        GTEST_SKIP() << "a linked match is the plain build's run";
    LinkedRun run("netflow");
    const int base = testportbase();
    const std::string relayport = std::to_string(base + 520);
    const size_t relay = run.spawn("relay", run.base,
                                   {VAROVM_LINKRELAY, "udp", relayport, "--loss", "2", "--dup", "2", "--reorder", "2",
                                    "--junk", "2", "--seed", "7"},
                                   {"VAROVM_TIMESCALE=4"});
    ASSERT_TRUE(run.waitfortext(relay, "relay on")) << linkedreadfile(run[relay].out);

    const fs::path listed = run.base / "b.listed", left = run.base / "a.left", right = run.base / "b.right",
                   back = run.base / "b.back";
    LinkedMachine a = run.machine("a", std::string(LINKED_START) +
                                           "+0 choose fe02\n"
                                           "0 wait feflow02\n"
                                           "+0 choose cret\n"
                                           "0 wait feflow03\n"
                                           "+0 await " +
                                           listed.string() +
                                           "\n"
                                           "+0 choose fe06\n" +
                                           hostfriendly(right) +
                                           // half time: the statistics' way on, then the pause menu
                                           "0 wait IGSTATS\n"
                                           "+200 choose btn4\n"
                                           "0 wait IGMENU\n"
                                           "+200 key 1\n"
                                           // full time
                                           "0 wait IGSTATS\n"
                                           "+0 read nmb1\n"
                                           "+0 read nmb2\n"
                                           "+200 choose btn4\n"
                                           "0 wait IGMENU\n"
                                           "+200 key 1\n"
                                           "0 wait feflow06\n"
                                           "+0 await " +
                                           back.string() +
                                           "\n"
                                           "+500 wait feflow37 tap 0x58\n"
                                           "+0 choose yes\n");
    LinkedMachine b = run.machine("b", std::string(LINKED_START) +
                                           LINKED_NETJOIN + "0 wait feflow06\n" +
                                           partnerfriendly(left) +
                                           "0 wait match\n"
                                           "+3000 key 1\n"
                                           "0 wait IGMENU\n"
                                           "+0 read name\n"
                                           "+500 key 1\n"
                                           "0 wait IGSTATS\n"
                                           "0 wait IGMENU\n"
                                           "0 wait IGSTATS\n"
                                           "+0 read nmb1\n"
                                           "+0 read nmb2\n"
                                           "0 wait feflow06\n"
                                           "+0 read fe07\n"
                                           "0 wait feflow10\n"
                                           "+0 read txt2\n" +
                                           LINKED_STAYEND);
    const std::vector<std::string> env = {"VAROVM_IPXPORT=" + std::to_string(base), "VAROVM_IPXRELAY=" + relayport,
                                          "VAROVM_FASTMATCH=1", "VAROVM_SEED=4242"};
    std::vector<std::string> aenv = env, benv = env;
    aenv.push_back("VAROVM_MATCHTRACE=" + (run.base / "a.trace").string());
    benv.push_back("VAROVM_MATCHTRACE=" + (run.base / "b.trace").string());
    // Both draw in software, where a network game's drawing thread holds the
    // display for a frame while its link sends (the modem friendly below
    // plays on the card).
    run.start(a, "a", aenv, {"-NO3DX"});
    run.start(b, "b", benv, {"-NO3DX"});
    handover(run, b, "text mlst ", listed);
    handover(run, a, "text npll ", left);
    handover(run, b, "text nplr ", right);
    handover(run, b, "text fe07 ", back);
    const bool ended = run.waitfor({a.child, b.child});
    run.stop(relay);
    ASSERT_TRUE(ended && run.waitfor({relay})) << run.said(a) << run.said(b);
    std::printf("network friendly: a %.1f s, b %.1f s\n", run.seconds(a.child), run.seconds(b.child));
    EXPECT_EQ(run[a.child].status, 0) << run.said(a);
    EXPECT_EQ(run[b.child].status, 0) << run.said(b);

    const std::vector<std::string> alog = linkedlines(a.screenlog), blog = linkedlines(b.screenlog);
    const std::string said = run.said(a) + run.said(b);
    expectsyncedalike(alog, blog, said);
    // A keyboard on each side, seen on B's controller screen.
    EXPECT_EQ(flowread(blog, "npll"), "1") << said;
    EXPECT_EQ(flowread(blog, "nplr"), "1") << said;
    // B's pause was B's (its menu named B's player), then each period's
    // statistics and pause menu, on both machines alike.
    const std::string bname = linkedreadfile(b.tree / "user" / "network.dat").c_str();
    EXPECT_EQ(flowread(blog, "name"), bname) << said;
    const std::vector<std::string> stops = {"stop 1", "stop 2", "stop 1", "stop 2", "stop 1"};
    EXPECT_EQ(flowstops(alog), stops) << said;
    EXPECT_EQ(flowstops(blog), stops) << said;
    // One match, played in step to its end.
    const std::vector<std::string> atrace = linkedlines(run.base / "a.trace"), btrace = linkedlines(run.base / "b.trace");
    expectsametraces(atrace, btrace);
    ASSERT_FALSE(atrace.empty());
    EXPECT_EQ(atrace.front().rfind("matchsim --seed ", 0), 0u) << atrace.front();
    EXPECT_NE(atrace.front().find(" --type 0 --half 2 "), std::string::npos) << atrace.front();
    std::smatch last;
    ASSERT_TRUE(std::regex_match(atrace.back(), last, std::regex("score ([0-9]+)-([0-9]+) steps ([0-9]+) hash .*")))
        << atrace.back();
    EXPECT_GE(std::stoul(last[3].str()), 7200u) << atrace.back();
    for (const std::vector<std::string>* log : {&alog, &blog}) {
        EXPECT_EQ(flowread(*log, "nmb1"), last[1].str()) << said;
        EXPECT_EQ(flowread(*log, "nmb2"), last[2].str()) << said;
    }
    // Back on the main menu after the match, still linked: B's link ended
    // only with A's quit, when B was told the host had left (its name in the
    // message) and its credits button came back.
    const int aback = flowscreen(alog, "feflow06", linkedfind(alog, "text nmb2 "));
    const int bback = flowscreen(blog, "feflow06", linkedfind(blog, "text nmb2 "));
    ASSERT_GE(aback, 0) << said;
    ASSERT_GE(bback, 0) << said;
    EXPECT_LT(flowscreen(alog, "feflow94"), 0) << said;
    EXPECT_LT(linkedfind(blog, "message 3 199"), 0) << said;
    const std::string hostname = linkedreadfile(a.tree / "user" / "network.dat").c_str();
    EXPECT_EQ(flowread(blog, "txt2").rfind(hostname + " has left", 0), 0u) << said;
    const int told = linkedfind(blog, "text txt2 ");
    EXPECT_GT(told, bback) << said;
    EXPECT_GT(flowscreen(blog, "feflow94", told), told) << said;
    // The network was as bad as it was asked to be.
    const std::string relayed = linkedreadfile(run[relay].out);
    for (const char* what : {"lost", "dup", "junk", "reordered"})
        EXPECT_TRUE(std::regex_search(relayed, std::regex(std::string(what) + " [1-9]"))) << relayed;
}

namespace {

// The modem screens' way, as each player takes it: the link type screen,
// the modem settings, where the installed modem is chosen (its name read)
// and saved, and back.
const char* const FLOW_CHOOSEMODEM =
    "+0 choose fe04\n"
    "0 wait feflow04\n"
    "+0 choose 7\n"
    "0 wait feflow05\n"
    "+0 choose 36\n"
    "+300 read 7\n"
    "+0 choose 12\n"
    "0 wait feflow10\n"
    "0 wait feflow05\n"
    "+0 choose fe04\n"
    "0 wait feflow04\n";

// In play the line went dead: the stop that says the link was lost is
// answered, and the match ends into the front end.
const char* const FLOW_LINKLOST =
    "0 wait match\n"
    "0 wait IGMSG\n"
    "+0 read line\n"
    "+500 choose okay\n";

// The phone list with one entry: the number the host dials.
void writephonelist(const fs::path& tree)
{
    std::string image(960, '\0');
    image.replace(0, 3, "Bea");
    image.replace(32, 7, "5550100");
    std::ofstream(tree / "user" / "dial.dat", std::ios::binary) << image;
}

}  // namespace

// Over modems: B answers, then A dials B's entry from its phone list, each
// with the installed modem chosen on the modem settings; linked, A's menus
// set up a friendly with a keyboard on each side. In play the telephone line
// drops: the traces agree line by line up to there, both machines are told
// the link was lost (stop 15, text 199) and, answered, their match ends
// into the front end, no longer linked.
TEST(LinkedFlows, AFriendlyOverModemsEndsForBothWhenTheLineDrops)
{
    // Two whole programs playing a whole match in lockstep, several times
    // slower sanitised, would outlast the sanitised runs' time on two cores;
    // the linked synchronising runs keep the sanitised link paths covered.
    if (framecheck::SANITISED)
        GTEST_SKIP() << "a linked match is the plain build's run";
    LinkedRun run("modemflow");
    const fs::path ends[2] = {run.base / "line.a", run.base / "line.b"};
    const fs::path hangup = run.base / "hangup";
    const size_t line = run.spawn("modems", run.base,
                                  {VAROVM_MODEMSIM, ends[0].string(), ends[1].string(), "--hangup-on", hangup.string()},
                                  {"VAROVM_TIMESCALE=4"});
    ASSERT_TRUE(LinkedRun::waitforfile(ends[0]) && LinkedRun::waitforfile(ends[1])) << linkedreadfile(run[line].out);

    const fs::path answering = run.base / "b.answering", left = run.base / "a.left", right = run.base / "b.right";
    LinkedMachine a = run.machine("a", std::string(LINKED_START) + FLOW_CHOOSEMODEM +
                                           "+0 await " + answering.string() +
                                           "\n"
                                           "+0 choose 4\n"
                                           "0 wait feflow14\n"
                                           "+0 choose lsno:0\n"
                                           "+0 choose dial\n" +
                                           hostfriendly(right) + FLOW_LINKLOST + LINKED_STAYEND);
    LinkedMachine b = run.machine("b", std::string(LINKED_START) + FLOW_CHOOSEMODEM +
                                           "+0 choose 5\n"
                                           "0 wait feflow06\n" +
                                           partnerfriendly(left) + FLOW_LINKLOST + LINKED_STAYEND);
    writephonelist(a.tree);
    const std::vector<std::string> env = {"VAROVM_FASTMATCH=1", "VAROVM_SEED=4242"};
    const fs::path traces[2] = {run.base / "a.trace", run.base / "b.trace"};
    std::vector<std::string> aenv = env, benv = env;
    aenv.insert(aenv.end(), {"VAROVM_COM1=" + ends[0].string() + ",1", "VAROVM_MATCHTRACE=" + traces[0].string()});
    benv.insert(benv.end(), {"VAROVM_COM1=" + ends[1].string() + ",1", "VAROVM_MATCHTRACE=" + traces[1].string()});
    run.start(a, "a", aenv);
    run.start(b, "b", benv);
    handover(run, b, "message 3 192", answering);
    handover(run, a, "text npll ", left);
    handover(run, b, "text nplr ", right);
    // Mid-match, once both have played some 300 steps, the line drops.
    // What both traces held then (but a line still being written) was
    // played in step.
    const auto played = [&](const fs::path& trace) { return linkedlines(trace).size() > 600; };
    size_t instep = 0;
    if (run.waituntil(a.child, [&] { return played(traces[0]); }) &&
        run.waituntil(b.child, [&] { return played(traces[1]); })) {
        instep = std::min(linkedlines(traces[0]).size(), linkedlines(traces[1]).size()) - 1;
        std::ofstream(hangup) << "hang up\n";
    }
    const bool ended = run.waitfor({a.child, b.child});
    run.stop(line);
    ASSERT_TRUE(ended && run.waitfor({line})) << run.said(a) << run.said(b);
    std::printf("modem friendly: a %.1f s, b %.1f s\n", run.seconds(a.child), run.seconds(b.child));
    EXPECT_EQ(run[a.child].status, 0) << run.said(a);
    EXPECT_EQ(run[b.child].status, 0) << run.said(b);
    const std::string modems = linkedreadfile(run[line].out);
    EXPECT_NE(modems.find("modemsim: hung up"), std::string::npos) << modems;

    const std::vector<std::string> alog = linkedlines(a.screenlog), blog = linkedlines(b.screenlog);
    const std::string said = run.said(a) + run.said(b) + modems;
    // Each chose the installed modem; B answered, A dialled, both linked.
    for (const std::vector<std::string>* log : {&alog, &blog})
        EXPECT_EQ(flowread(*log, "7"), "Invented Fieldline 56K") << said;
    EXPECT_GE(linkedfind(blog, "message 3 192"), 0) << said;
    EXPECT_GE(linkedfind(alog, "message 3 194"), 0) << said;
    expectsyncedalike(alog, blog, said);
    EXPECT_EQ(flowread(blog, "npll"), "1") << said;
    EXPECT_EQ(flowread(blog, "nplr"), "1") << said;
    // In step until the line dropped.
    const std::vector<std::string> atrace = linkedlines(traces[0]), btrace = linkedlines(traces[1]);
    EXPECT_GE(instep, 600u);
    expectsametraces(atrace, btrace, instep);
    // Both were told the link was lost, and came back unlinked: the credits
    // button shows on the main menu again.
    for (const std::vector<std::string>* log : {&alog, &blog}) {
        const std::vector<std::string> stops = flowstops(*log);
        ASSERT_FALSE(stops.empty()) << said;
        EXPECT_EQ(stops.back(), "stop 15") << said;
        const int lost = flowscreen(*log, "IGMSG");
        ASSERT_GE(lost, 0) << said;
        const int back = flowscreen(*log, "feflow06", lost);
        ASSERT_GE(back, 0) << said;
        EXPECT_GT(flowscreen(*log, "feflow94", back), back) << said;
    }
}
