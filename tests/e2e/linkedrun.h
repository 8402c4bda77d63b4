// What the whole-program runs of linked machines share: each machine an
// install tree of its own with its own user folder, input script and screen
// log, each program and tool a child process the run waits on with generous
// bounds and kills when it ends, however it ends; the screen logs read back.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "streamrest.h"

extern char** environ;

namespace e2elinked {

namespace fs = std::filesystem;

using LinkedClock = std::chrono::steady_clock;

// Far beyond a healthy run on a loaded machine (some 20 s, minutes under the
// sanitisers); a run that takes it is killed and fails.
constexpr auto LINKED_BOUND = std::chrono::seconds(600);

inline std::string linkedreadfile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return streamrest<std::string>(in);
}

inline std::vector<std::string> linkedlines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// One process the run started: a program or the relay.
struct LinkedChild {
    std::string name;
    pid_t pid = -1;
    int status = -1;   // exit code; -1 until it ended, or when a signal ended it
    bool ended = false;
    LinkedClock::time_point started, finished;
    fs::path out;      // its stdout and stderr
};

// One machine: its install tree, script and screen log.
struct LinkedMachine {
    fs::path tree, script, screenlog;
    size_t child = 0;
};

class LinkedRun {
public:
    explicit LinkedRun(const std::string& tag)
        : base(fs::temp_directory_path() / ("varovm-linked-" + tag + "-" + std::to_string(getpid())))
    {
        fs::remove_all(base);
        fs::create_directories(base);
    }
    ~LinkedRun()
    {
        for (LinkedChild& c : children)
            if (c.pid > 0 && !c.ended) {
                ::kill(c.pid, SIGKILL);
                ::waitpid(c.pid, nullptr, 0);
            }
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    LinkedRun(const LinkedRun&) = delete;
    LinkedRun& operator=(const LinkedRun&) = delete;

    // A machine of its own: a copy of the install tree (with its own empty
    // user folder) and its script.
    LinkedMachine machine(const std::string& name, const std::string& script)
    {
        LinkedMachine m;
        m.tree = base / name;
        fs::copy(VAROVM_GAME_DIR, m.tree, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        m.script = base / (name + ".script");
        m.screenlog = base / (name + ".screens");
        std::ofstream(m.script) << script;
        return m;
    }
    // Starts the program of the machine with `extraenv` beside its own and
    // `options` on its command line.
    void start(LinkedMachine& m, const std::string& name, const std::vector<std::string>& extraenv,
               const std::vector<std::string>& options = {})
    {
        std::vector<std::string> env = {"VAROVM_INPUT=" + m.script.string(),
                                        "VAROVM_SCREENLOG=" + m.screenlog.string(), "VAROVM_TIMESCALE=4",
                                        "VAROVM_TIMERSTART=60000"};
        env.insert(env.end(), extraenv.begin(), extraenv.end());
        std::vector<std::string> args = {"./varovm"};
        args.insert(args.end(), options.begin(), options.end());
        m.child = spawn(name, m.tree, args, env);
    }
    size_t spawn(const std::string& name, const fs::path& directory, std::vector<std::string> args,
                 const std::vector<std::string>& ownenv)
    {
        // The run's own variables replace any of the test's environment.
        std::vector<std::string> env = ownenv;
        for (char** e = environ; *e; e++) {
            const std::string v = *e;
            if (v.rfind("VAROVM_", 0) == 0 && v.find('=') != std::string::npos) {
                const std::string key = v.substr(0, v.find('=') + 1);
                bool own = false;
                for (const std::string& o : ownenv)
                    own = own || o.rfind(key, 0) == 0;
                if (own || key == "VAROVM_CAPTURE=" || key == "VAROVM_MATCHTRACE=" || key == "VAROVM_KEYTAP=")
                    continue;
            }
            env.push_back(v);
        }
        LinkedChild c;
        c.name = name;
        c.out = base / (name + ".out");
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string dir = directory.string(), out = c.out.string();
        c.started = LinkedClock::now();
        // Only calls safe between fork and exec in the child.
        c.pid = ::fork();
        if (c.pid == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::chdir(dir.c_str()) != 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0)
                ::_exit(127);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        children.push_back(c);
        return children.size() - 1;
    }
    // Waits until each of `which` has ended, or the bound: false then.
    bool waitfor(const std::vector<size_t>& which)
    {
        const auto deadline = LinkedClock::now() + LINKED_BOUND;
        for (;;) {
            bool running = false;
            for (size_t i : which) {
                LinkedChild& c = children[i];
                if (c.pid <= 0 || c.ended)
                    continue;
                int status = 0;
                if (::waitpid(c.pid, &status, WNOHANG) == c.pid) {
                    c.ended = true;
                    c.finished = LinkedClock::now();
                    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                } else {
                    running = true;
                }
            }
            if (!running)
                return true;
            if (LinkedClock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Waits until the file exists, or the bound.
    static bool waitforfile(const fs::path& path)
    {
        const auto deadline = LinkedClock::now() + LINKED_BOUND;
        std::error_code ignored;
        while (!fs::exists(fs::symlink_status(path, ignored))) {
            if (LinkedClock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Waits until `done` holds, or the child ended, or the bound: false
    // then.
    template <class Done>
    bool waituntil(size_t i, Done done)
    {
        const auto deadline = LinkedClock::now() + LINKED_BOUND;
        for (;;) {
            if (done())
                return true;
            // Whether it ended, without taking its status from `waitfor`.
            siginfo_t info{};
            const pid_t pid = children[i].pid;
            if (LinkedClock::now() > deadline || pid <= 0 ||
                ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Waits until a line of the machine's screen log starts with `head`, or
    // its program ended, or the bound: false then.
    bool waitforline(const LinkedMachine& m, const std::string& head)
    {
        return waituntil(m.child, [&] {
            for (const std::string& line : linkedlines(m.screenlog))
                if (line.rfind(head, 0) == 0)
                    return true;
            return false;
        });
    }
    // Waits until the child's output holds `text`, or it ended, or the
    // bound: false then.
    bool waitfortext(size_t i, const std::string& text)
    {
        return waituntil(i, [&] { return linkedreadfile(children[i].out).find(text) != std::string::npos; });
    }
    // Asks the process to stop (it ends as it would at its cut).
    void stop(size_t i)
    {
        if (children[i].pid > 0 && !children[i].ended)
            ::kill(children[i].pid, SIGTERM);
    }
    const LinkedChild& operator[](size_t i) const { return children[i]; }
    double seconds(size_t i) const
    {
        return std::chrono::duration<double>(children[i].finished - children[i].started).count();
    }
    // Everything a failure is judged by.
    std::string said(const LinkedMachine& m) const
    {
        const LinkedChild& c = children[m.child];
        return c.name + " screen log:\n" + linkedreadfile(m.screenlog) + c.name + " output:\n" + linkedreadfile(c.out);
    }

    const fs::path base;

private:
    std::vector<LinkedChild> children;
};

// Where the line starting with `head` stands in the log, -1 when it is not
// there.
inline int linkedfind(const std::vector<std::string>& log, const std::string& head, int from = 0)
{
    for (size_t i = size_t(from); i < log.size(); i++)
        if (log[i].rfind(head, 0) == 0)
            return int(i);
    return -1;
}

inline std::string linkedsyncline(const std::vector<std::string>& log)
{
    const int at = linkedfind(log, "sync ");
    return at < 0 ? std::string() : log[size_t(at)];
}

// Past the start-up (a key through the movies and the title) to the main
// menu. Any information pop-up is answered.
const char* const LINKED_START =
    "0 on feflow10 choose ok_2\n"
    "0 wait feflow06 tap 0x39\n";

// A machine that stays, once its game has started: it waits until the link
// has ended (the other machine left, or the cable was cut: the credits come
// back onto the main menu only then), looks at the credits and quits.
const char* const LINKED_STAYEND =
    "0 wait feflow06\n"
    "+0 choose cred\n"
    "0 wait feflow94\n"
    "+500 wait feflow06 tap 0x39\n"
    "+500 wait feflow37 tap 0x58\n"
    "+0 choose yes\n";

// From the main menu into the room of the network game listed first, whose
// players are read. A join refused on a busy machine is tried again, as a
// player would.
const char* const LINKED_NETJOIN =
    "+0 choose fe02\n"
    "0 wait feflow02\n"
    "0 on feflow02 choose join\n"
    "+0 choose glst:0\n"
    "0 wait feflow03\n"
    "+0 choose mlst:1\n"
    "+0 read mlst\n";

// The joining machine, once the game has started, quits (F12, yes).
const char* const LINKED_JOINEND =
    "0 wait feflow06\n"
    "+500 wait feflow37 tap 0x58\n"
    "+0 choose yes\n";

// Both machines synchronised alike (the seeds, the options a client takes
// and the slot table), then stood on the main menu.
inline void expectsyncedalike(const std::vector<std::string>& alog, const std::vector<std::string>& blog,
                       const std::string& said)
{
    const std::string sync = linkedsyncline(alog);
    EXPECT_TRUE(std::regex_match(sync, std::regex("sync [0-9A-F]{8} [0-9A-F]{8} [0-9A-F]{4} [0-9A-F]{4}"))) << said;
    EXPECT_EQ(linkedsyncline(blog), sync) << said;
    for (const std::vector<std::string>* log : {&alog, &blog}) {
        const int at = linkedfind(*log, "sync ");
        const int next = at < 0 ? -1 : linkedfind(*log, "tick ", at);
        ASSERT_GE(next, 0) << said;
        EXPECT_NE((*log)[size_t(next)].find(" screen feflow06"), std::string::npos) << said;
    }
}

// A machine's log: after the sync the link ended with text 199, and the
// main menu's link buttons came back (the credits button shows only without
// a link).
inline void expecthostsawtheend(const std::vector<std::string>& host, const std::string& said)
{
    const int sync = linkedfind(host, "sync ");
    const int ended = linkedfind(host, "message 3 199", sync);
    ASSERT_GE(ended, 0) << said;
    int credits = -1;
    for (int i = ended; i < int(host.size()) && credits < 0; i++)
        if (host[size_t(i)].find(" screen feflow94") != std::string::npos)
            credits = i;
    EXPECT_GT(credits, ended) << said;
}

}  // namespace e2elinked
