// Linked machines as processes at time scale 16: a match played through an
// impaired cable (the link relay) ends alike on both, and a cable cut
// mid-match ends both with the link lost; three machines through an impaired
// network (the relay's datagram mode) and two through the modem simulator
// end alike too. Every run has its own folder (and its own network ports),
// and every process it starts is gone when the test ends, however it ends.
#include <gtest/gtest.h>

#if defined(VAROVM_LINKRELAY) && defined(VAROVM_LINKPEER) && defined(VAROVM_MODEMSIM) && defined(VAROVM_GAME_DIR)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "os/tempdir.h"
#include "streamrest.h"
#include "portslot.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond a healthy run on a loaded machine; a run that takes it is killed.
constexpr auto BOUND = std::chrono::seconds(240);
// The reliable layer's dead-link time-out, 1000 ticks, which the peers keep
// at its real length at a time scale.
constexpr auto DEADLINK = std::chrono::seconds(10);

struct Child {
    pid_t pid = -1;
    int status = -1;   // exit status, -1 until it ended (or when it did not exit)
    Clock::time_point ended;
    std::string out, err;
};

class Processes {
public:
    explicit Processes(const TempDir& dir) : dir(dir) {}
    ~Processes()
    {
        for (Child& c : children)
            if (c.pid > 0 && c.ended == Clock::time_point{}) {
                ::kill(c.pid, SIGKILL);
                ::waitpid(c.pid, nullptr, 0);
            }
    }
    Processes(const Processes&) = delete;
    Processes& operator=(const Processes&) = delete;

    // Starts the program at scale 16 with stdout and stderr into the folder,
    // and `extraenv` in its environment.
    size_t start(const std::string& name, std::vector<std::string> args, std::vector<std::string> extraenv = {})
    {
        Child c;
        c.out = (dir.path / (name + ".out")).string();
        c.err = (dir.path / (name + ".err")).string();
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A busy machine may hold the first tick back: the timer waits a
        // minute of the clock for it, as in every test.
        std::vector<std::string> env = {"VAROVM_TIMESCALE=16", "VAROVM_TIMERSTART=60000"};
        env.insert(env.end(), extraenv.begin(), extraenv.end());
        for (char** e = environ; *e; e++)
            if (std::string(*e).rfind("VAROVM_TIMESCALE=", 0) != 0 && std::string(*e).rfind("VAROVM_TIMERSTART=", 0) != 0)
                env.push_back(*e);
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const int failed = posix_spawn(&c.pid, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        if (failed)
            c.pid = -1;
        children.push_back(c);
        return children.size() - 1;
    }
    // Waits until every child (or every one of `which`) has ended, or the
    // bound: false then.
    bool waitall(const std::vector<size_t>& which = {})
    {
        const auto deadline = Clock::now() + BOUND;
        for (;;) {
            bool running = false;
            for (size_t i = 0; i < children.size(); i++) {
                Child& c = children[i];
                if (c.pid <= 0 || c.ended != Clock::time_point{})
                    continue;
                if (!which.empty() && std::find(which.begin(), which.end(), i) == which.end())
                    continue;
                int status = 0;
                if (::waitpid(c.pid, &status, WNOHANG) == c.pid) {
                    c.ended = Clock::now();
                    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                } else {
                    running = true;
                }
            }
            if (!running)
                return true;
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    const Child& operator[](size_t i) const { return children[i]; }
    void signal(size_t i, int number)
    {
        if (children[i].pid > 0 && children[i].ended == Clock::time_point{})
            ::kill(children[i].pid, number);
    }

private:
    const TempDir& dir;
    std::vector<Child> children;
};

std::string readfile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return streamrest<std::string>(in);
}

std::string lastline(const std::string& path)
{
    std::string text = readfile(path);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

struct LinkedRun {
    TempDir dir;
    Processes processes{dir};
    std::string a = (dir.path / "a").string(), b = (dir.path / "b").string();

    void startpeers(const std::vector<std::string>& extra)
    {
        std::vector<std::string> host = {VAROVM_LINKPEER, "--com", a, "--host", "--seed", "7", "--half", "1",
                                         "--game", VAROVM_GAME_DIR, "--trace", (dir.path / "host.trace").string()};
        std::vector<std::string> join = {VAROVM_LINKPEER, "--com", b, "--join", "--half", "1",
                                         "--game", VAROVM_GAME_DIR, "--trace", (dir.path / "join.trace").string()};
        host.insert(host.end(), extra.begin(), extra.end());
        join.insert(join.end(), extra.begin(), extra.end());
        processes.start("host", host);
        processes.start("join", join);
    }
    // The relay has made both ends.
    bool linesmade()
    {
        const auto deadline = Clock::now() + BOUND;
        while (!(std::filesystem::is_symlink(a) && std::filesystem::is_symlink(b))) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Both machines are playing: each has written steps to its trace.
    bool bothplaying()
    {
        const auto deadline = Clock::now() + BOUND;
        const std::filesystem::path traces[2] = {dir.path / "host.trace", dir.path / "join.trace"};
        auto steps = [](const std::filesystem::path& p) {
            std::error_code ignored;
            return std::filesystem::exists(p, ignored) && std::filesystem::file_size(p, ignored) > 0;
        };
        while (!(steps(traces[0]) && steps(traces[1]))) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    std::string what(size_t i, const char* name) const
    {
        return std::string(name) + " stdout:\n" + readfile(processes[i].out) + "\nstderr:\n" +
               readfile(processes[i].err);
    }
};

TEST(LinkPeers, AnImpairedCableKeepsBothMachinesInStep)
{
    LinkedRun run;
    run.processes.start("relay", {VAROVM_LINKRELAY, "pty", run.a, run.b, "--loss", "5", "--dup", "2", "--corrupt",
                                  "1", "--junk", "1", "--delay", "40", "--seed", "11"});
    ASSERT_TRUE(run.linesmade()) << run.what(0, "relay");
    const auto start = Clock::now();
    run.startpeers({"--phase-at", "400"});
    ASSERT_TRUE(run.processes.waitall()) << run.what(1, "host") << run.what(2, "join");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("two linked peers over the impaired relay: %.1f s\n", seconds);

    EXPECT_EQ(run.processes[1].status, 0) << run.what(1, "host");
    EXPECT_EQ(run.processes[2].status, 0) << run.what(2, "join");
    EXPECT_EQ(run.processes[0].status, 0) << run.what(0, "relay");
    const std::string host = lastline(run.processes[1].out), join = lastline(run.processes[2].out);
    EXPECT_TRUE(std::regex_match(host, std::regex("score [0-9]+-[0-9]+ steps [0-9]+ hash [0-9a-f]{16}"))) << host;
    EXPECT_EQ(host, join);
    const std::string hosttrace = readfile((run.dir.path / "host.trace").string());
    EXPECT_GT(hosttrace.size(), 1000u);
    EXPECT_TRUE(hosttrace == readfile((run.dir.path / "join.trace").string())) << "the traces differ";
    // The relay impaired what it carried, and the link saw it.
    const std::string relay = readfile(run.processes[0].err);
    EXPECT_TRUE(std::regex_search(relay, std::regex("lost [1-9]"))) << relay;
}

TEST(LinkPeers, ACutCableEndsBothWithTheLinkLost)
{
    LinkedRun run;
    run.processes.start("relay", {VAROVM_LINKRELAY, "pty", run.a, run.b});
    ASSERT_TRUE(run.linesmade()) << run.what(0, "relay");
    run.startpeers({});
    // The cable is cut mid-match: once both machines play, whenever that is
    // on a busy machine. The relay, stopped, closes both lines as at its cut.
    const bool playing = run.bothplaying();
    run.processes.signal(0, SIGTERM);
    ASSERT_TRUE(playing) << run.what(1, "host") << run.what(2, "join");
    ASSERT_TRUE(run.processes.waitall()) << run.what(1, "host") << run.what(2, "join");
    EXPECT_EQ(lastline(run.processes[0].err), "linkrelay: stopped") << run.what(0, "relay");
    for (size_t i : {1, 2}) {
        const char* name = i == 1 ? "host" : "join";
        EXPECT_EQ(run.processes[i].status, 3) << run.what(i, name);
        EXPECT_TRUE(std::regex_match(lastline(run.processes[i].out), std::regex("link lost at step [1-9][0-9]*")))
            << run.what(i, name);
        // The status and the line show why it ended; the bound only tells a
        // peer that noticed the cut from one that hung on past it, and is
        // generous so that a loaded machine (or a sanitised build's exit)
        // does not fail it: the time-out counts the link service's passes,
        // which a busy machine makes fewer of.
        const auto after = run.processes[i].ended - run.processes[0].ended;
        std::printf("%s ended %.1f s after the cut\n", name, std::chrono::duration<double>(after).count());
        EXPECT_LE(after, DEADLINK + std::chrono::seconds(60)) << run.what(i, name);
    }
}

// Waits until the file holds the text, or the bound.
bool waitfortext(const std::string& path, const std::string& text)
{
    const auto deadline = Clock::now() + BOUND;
    while (readfile(path).find(text) == std::string::npos) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The result lines and traces of peers 1..n of a run all alike.
void expectalike(const LinkedRun& run, const std::vector<std::string>& names)
{
    const std::string first = lastline(run.processes[1].out);
    EXPECT_TRUE(std::regex_match(first, std::regex("score [0-9]+-[0-9]+ steps [0-9]+ hash [0-9a-f]{16}"))) << first;
    const std::string trace = readfile((run.dir.path / (names[0] + ".trace")).string());
    EXPECT_GT(trace.size(), 1000u);
    for (size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(run.processes[i + 1].status, 0) << run.what(i + 1, names[i].c_str());
        EXPECT_EQ(lastline(run.processes[i + 1].out), first) << names[i];
        EXPECT_TRUE(trace == readfile((run.dir.path / (names[i] + ".trace")).string()))
            << "the traces of " << names[0] << " and " << names[i] << " differ";
    }
}

TEST(LinkPeers, ThreeMachinesThroughAnImpairedNetworkEndInStep)
{
    LinkedRun run;
    // Ports of this run's own: the instances' ranges, and the relay above them.
    const int base = testportbase();
    const std::string relayport = std::to_string(base + 520);
    const std::vector<std::string> env = {"VAROVM_IPXPORT=" + std::to_string(base), "VAROVM_IPXRELAY=" + relayport};
    run.processes.start("relay", {VAROVM_LINKRELAY, "udp", relayport, "--loss", "10", "--dup", "5", "--reorder", "5",
                                  "--corrupt", "1", "--junk", "1", "--delay", "60", "--seed", "13"});
    ASSERT_TRUE(waitfortext(run.processes[0].err, "relay on")) << run.what(0, "relay");
    const auto start = Clock::now();
    const std::vector<std::string> names = {"host", "ann", "bob"};
    for (const std::string& name : names) {
        std::vector<std::string> args = {VAROVM_LINKPEER, "--half", "1", "--game", VAROVM_GAME_DIR,
                                         "--trace", (run.dir.path / (name + ".trace")).string()};
        const std::vector<std::string> role = name == "host"
                                                  ? std::vector<std::string>{"--net", "host", "--players", "3",
                                                                             "--seed", "7"}
                                                  : std::vector<std::string>{"--net", "join"};
        args.insert(args.end(), role.begin(), role.end());
        run.processes.start(name, args, env);
    }
    const bool ended = run.processes.waitall({1, 2, 3});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.processes.signal(0, SIGTERM);
    ASSERT_TRUE(ended) << run.what(1, "host") << run.what(2, "ann") << run.what(3, "bob");
    ASSERT_TRUE(run.processes.waitall()) << run.what(0, "relay");
    std::printf("three linked peers over the impaired network: %.1f s\n", seconds);
    expectalike(run, names);
    // The relay impaired what it carried.
    const std::string relay = readfile(run.processes[0].err);
    EXPECT_TRUE(std::regex_search(relay, std::regex("lost [1-9].* reordered [1-9]"))) << relay;
    EXPECT_EQ(run.processes[0].status, 0) << relay;
}

TEST(LinkPeers, TwoMachinesThroughTheModemSimulatorEndInStep)
{
    LinkedRun run;
    run.processes.start("modems", {VAROVM_MODEMSIM, run.a, run.b});
    ASSERT_TRUE(run.linesmade()) << run.what(0, "modems");
    const auto start = Clock::now();
    run.processes.start("host", {VAROVM_LINKPEER, "--com", run.a, "--modem", "dial", "5551234", "--seed", "7",
                                 "--half", "1", "--game", VAROVM_GAME_DIR, "--trace",
                                 (run.dir.path / "host.trace").string()});
    run.processes.start("join", {VAROVM_LINKPEER, "--com", run.b, "--modem", "answer", "--half", "1", "--game",
                                 VAROVM_GAME_DIR, "--trace", (run.dir.path / "join.trace").string()});
    ASSERT_TRUE(run.processes.waitall()) << run.what(1, "host") << run.what(2, "join") << run.what(0, "modems");
    std::printf("two linked peers over the modems: %.1f s\n",
                std::chrono::duration<double>(Clock::now() - start).count());
    expectalike(run, {"host", "join"});
    const std::string modems = readfile(run.processes[0].err);
    EXPECT_EQ(run.processes[1].status, 0) << modems;
    EXPECT_EQ(run.processes[0].status, 0) << modems;
    EXPECT_NE(modems.find("ATH0 ATDP5551234"), std::string::npos) << modems;
    EXPECT_NE(modems.find("ATH0 ATS0=1"), std::string::npos) << modems;
}

TEST(LinkPeers, ABusyNumberFailsTheModemLinkInBoundedTime)
{
    LinkedRun run;
    run.processes.start("modems", {VAROVM_MODEMSIM, run.a, run.b, "--result", "BUSY"});
    ASSERT_TRUE(run.linesmade()) << run.what(0, "modems");
    run.processes.start("host", {VAROVM_LINKPEER, "--com", run.a, "--modem", "dial", "42", "--seed", "7", "--half",
                                 "1", "--game", VAROVM_GAME_DIR});
    ASSERT_TRUE(run.processes.waitall({1})) << run.what(1, "host");
    run.processes.signal(0, SIGTERM);
    ASSERT_TRUE(run.processes.waitall());
    EXPECT_EQ(run.processes[1].status, 3) << run.what(1, "host");
    EXPECT_EQ(lastline(run.processes[1].out), "link failed: no link on " + run.a);
}

TEST(LinkPeers, RefuseBadCommandLinesAndAMissingDevice)
{
    TempDir dir;
    Processes processes(dir);
    const std::string nowhere = (dir.path / "none").string();
    processes.start("nohost", {VAROVM_LINKPEER, "--com", nowhere, "--half", "1"});
    processes.start("noseed", {VAROVM_LINKPEER, "--com", nowhere, "--host", "--half", "1"});
    processes.start("both", {VAROVM_LINKPEER, "--com", nowhere, "--host", "--join", "--seed", "1", "--half", "1"});
    processes.start("nodevice", {VAROVM_LINKPEER, "--com", nowhere, "--join", "--half", "1"});
    processes.start("noplayers", {VAROVM_LINKPEER, "--net", "host", "--seed", "1", "--half", "1"});
    processes.start("netcom", {VAROVM_LINKPEER, "--net", "join", "--com", nowhere, "--half", "1"});
    processes.start("nonumber", {VAROVM_LINKPEER, "--com", nowhere, "--modem", "dial", "--seed", "1", "--half", "1"});
    processes.start("ninemachines", {VAROVM_LINKPEER, "--net", "host", "--players", "9", "--seed", "1", "--half", "1"});
    ASSERT_TRUE(processes.waitall());
    for (size_t i : {0, 1, 2, 4, 5, 6, 7})
        EXPECT_EQ(processes[i].status, 1) << readfile(processes[i].err);
    EXPECT_EQ(processes[3].status, 3);
    EXPECT_EQ(lastline(processes[3].out), "link failed: no device " + nowhere);
}

}  // namespace
#endif
