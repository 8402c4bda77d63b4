// Two programs linked as two players link them: over the network on the
// loopback interface, and over a cable (the link relay's pseudo-terminals,
// with junk and loss on the line). Each program runs headless in an install
// tree of its own, with its own user folder, input script and screen log, at
// time scale 4; each script waits on its own program's screens only, so the
// two machines meet through the link alone. The runs are judged by the screen
// logs (the screens, the pop-ups' texts, what the machines agreed on when
// they synchronised) and the files the programs wrote. Every process a test
// starts is gone when it ends, however it ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "linkedrun.h"
#include "portslot.h"

using namespace e2elinked;

// A creates a network game; B, of the same default name, finds it and joins
// as that name followed by " 1", which it keeps; both rooms list the two; A
// starts the game: both synchronise alike and reach the main menu; B quits,
// and A is told the link ended and gets its link buttons back.
TEST(LinkedPrograms, TwoMachinesMeetOverTheNetworkAndSynchroniseAlike)
{
    LinkedRun run("net");
    // A starts the game once B's room has listed both (B's screen log says
    // so): a client's list may come after the host's.
    const fs::path listed = run.base / "b.listed";
    LinkedMachine a = run.machine("a", std::string(LINKED_START) +
                                           "+0 choose fe02\n"
                                           "0 wait feflow02\n"
                                           "+0 choose cret\n"
                                           "0 wait feflow03\n"
                                           // The second player's line is there.
                                           "+0 choose mlst:1\n"
                                           "+0 read mlst\n"
                                           "+0 await " +
                                           listed.string() + "\n" +
                                           "+0 choose fe06\n" +
                                           LINKED_STAYEND);
    LinkedMachine b = run.machine("b", std::string(LINKED_START) +
                                           LINKED_NETJOIN + LINKED_JOINEND);
    // Network ports of this process's own, so that no other run on the
    // machine finds its game or sends it strays.
    const std::string ports = "VAROVM_IPXPORT=" + std::to_string(testportbase());
    run.start(a, "a", {ports});
    run.start(b, "b", {ports});
    if (run.waitforline(b, "text mlst "))
        std::ofstream(listed) << "listed\n";
    const bool ended = run.waitfor({a.child, b.child});
    ASSERT_TRUE(ended) << run.said(a) << run.said(b);
    std::printf("network run: a %.1f s, b %.1f s\n", run.seconds(a.child), run.seconds(b.child));
    EXPECT_EQ(run[a.child].status, 0) << run.said(a);
    EXPECT_EQ(run[b.child].status, 0) << run.said(b);

    const std::vector<std::string> alog = linkedlines(a.screenlog), blog = linkedlines(b.screenlog);
    // B took A's name with " 1" and saved it: the file is the 70-byte name
    // buffer, the name terminated.
    const std::string saved = linkedreadfile(b.tree / "user" / "network.dat");
    ASSERT_EQ(saved.size(), 70u) << run.said(b);
    const std::string bname = saved.substr(0, saved.find('\0'));
    const std::string afile = linkedreadfile(a.tree / "user" / "network.dat");
    const std::string aname = afile.substr(0, afile.find('\0'));
    EXPECT_FALSE(aname.empty());
    EXPECT_EQ(bname, aname + " 1");
    // Both rooms listed the two players.
    const std::string both = "text mlst \"" + aname + "\\n" + bname + "\"";
    EXPECT_GE(linkedfind(alog, both), 0) << run.said(a);
    EXPECT_GE(linkedfind(blog, both), 0) << run.said(b);
    // Both synchronised alike, then stood on the main menu.
    expectsyncedalike(alog, blog, run.said(a) + run.said(b));
    expecthostsawtheend(alog, run.said(a));
}

// A hosts a cable link and B joins it, over a line that loses stretches and
// carries junk: both are told they are linked (text 196), synchronise alike
// and reach the main menu; the cable is cut and both are told the link ended.
TEST(LinkedPrograms, TwoMachinesLinkOverAnImpairedCableAndSynchroniseAlike)
{
    LinkedRun run("cable");
    const fs::path ends[2] = {run.base / "line.a", run.base / "line.b"};
    const size_t relay = run.spawn("relay", run.base,
                                   {VAROVM_LINKRELAY, "pty", ends[0].string(), ends[1].string(), "--loss", "2",
                                    "--junk", "2", "--seed", "5"},
                                   {"VAROVM_TIMESCALE=4"});
    ASSERT_TRUE(LinkedRun::waitforfile(ends[0]) && LinkedRun::waitforfile(ends[1]))
        << linkedreadfile(run[relay].out);
    // B joins once A is hosting.
    const fs::path hosting = run.base / "a.hosting";
    LinkedMachine a = run.machine("a", std::string(LINKED_START) +
                                           "+0 choose fe04\n"
                                           "0 wait feflow04\n"
                                           "+0 choose 6\n" +
                                           LINKED_STAYEND);
    LinkedMachine b = run.machine("b", std::string(LINKED_START) +
                                           "+0 choose fe04\n"
                                           "0 wait feflow04\n"
                                           "+0 await " +
                                           hosting.string() +
                                           "\n"
                                           "+0 choose 5\n" +
                                           LINKED_STAYEND);
    run.start(a, "a", {"VAROVM_COM1=" + ends[0].string()});
    run.start(b, "b", {"VAROVM_COM1=" + ends[1].string()});
    if (run.waitforline(a, "message 3 194"))
        std::ofstream(hosting) << "hosting\n";
    // Once both have synchronised the cable is cut (the relay stopped): both
    // are told the link ended, and each quits on its own.
    const bool synced = run.waitforline(a, "sync ") && run.waitforline(b, "sync ");
    run.stop(relay);
    EXPECT_TRUE(synced);
    const bool ended = run.waitfor({a.child, b.child, relay});
    ASSERT_TRUE(ended) << run.said(a) << run.said(b) << linkedreadfile(run[relay].out);
    std::printf("cable run: a %.1f s, b %.1f s\n", run.seconds(a.child), run.seconds(b.child));
    EXPECT_EQ(run[a.child].status, 0) << run.said(a);
    EXPECT_EQ(run[b.child].status, 0) << run.said(b);
    EXPECT_EQ(run[relay].status, 0) << linkedreadfile(run[relay].out);
    EXPECT_NE(linkedreadfile(run[relay].out).find("linkrelay: stopped"), std::string::npos);

    const std::vector<std::string> alog = linkedlines(a.screenlog), blog = linkedlines(b.screenlog);
    // Hosting and joining a cable, then linked.
    EXPECT_GE(linkedfind(alog, "message 3 194"), 0) << run.said(a);
    EXPECT_GE(linkedfind(blog, "message 3 198"), 0) << run.said(b);
    EXPECT_GE(linkedfind(alog, "message 3 196"), 0) << run.said(a);
    EXPECT_GE(linkedfind(blog, "message 3 196"), 0) << run.said(b);
    expectsyncedalike(alog, blog, run.said(a) + run.said(b));
    for (const std::vector<std::string>* log : {&alog, &blog})
        EXPECT_LT(linkedfind(*log, "message 3 196"), linkedfind(*log, "sync "));
    expecthostsawtheend(alog, run.said(a));
    expecthostsawtheend(blog, run.said(b));
    // The line lost stretches and carried junk, and the link came through.
    const std::string relayed = linkedreadfile(run[relay].out);
    EXPECT_TRUE(std::regex_search(relayed, std::regex("lost [1-9]"))) << relayed;
    EXPECT_TRUE(std::regex_search(relayed, std::regex("junk [1-9]"))) << relayed;
}
