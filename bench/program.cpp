// The whole program, run headless from a tree of its own beside the install
// tree (the data linked, the player's files new): the time from its start
// to the first picture of the main menu at the real pace (the movies
// skipped by a tapped space, as a player skips them; the legal picture's
// seconds are part of it), and the peak resident memory of a stay in the
// front end alone and of one with a friendly played (2-minute halves,
// unpaced at time scale 4). The goal for memory is under 64 MB.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A tree whose folders are the install tree's and whose loose files and
// "user" folder are its own: a run changes nothing the next one sees.
struct RunTree {
    fs::path base, tree;
    explicit RunTree(const std::string& tag)
        : base(fs::temp_directory_path() / ("varovm-bench-" + tag + "-" + std::to_string(getpid()))),
          tree(base / "game")
    {
        fs::remove_all(base);
        fs::create_directories(tree / "user");
        for (const auto& e : fs::directory_iterator(VAROVM_GAME_DIR)) {
            std::string name = e.path().filename().string();
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (name == "user")
                continue;
            if (e.is_directory())
                fs::create_directory_symlink(e.path(), tree / e.path().filename());
            else
                fs::copy_file(e.path(), tree / e.path().filename());
        }
    }
    ~RunTree()
    {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

struct RunResult {
    bool ok = false;
    double firstmenu = -1;   // seconds from the start to the main menu on top
    double seconds = 0;      // the whole run
    double peakmb = 0;       // its peak resident memory
    std::string log;         // its screen log
};

std::string readlog(const fs::path& log)
{
    std::ifstream in(log);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One run of the program with the script and the extra environment; ends it
// after a bound far beyond any healthy run.
RunResult runprogram(const std::string& tag, const std::string& script, const std::vector<std::string>& env)
{
    const RunTree t(tag);
    const fs::path scriptfile = t.base / "script.txt", log = t.base / "screens.txt";
    std::ofstream(scriptfile) << script;
    RunResult r;
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    const pid_t child = fork();
    if (child < 0)
        return r;
    if (child == 0) {
        if (chdir(t.tree.c_str()) != 0)
            _exit(127);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        setenv("VAROVM_INPUT", scriptfile.c_str(), 1);
        setenv("VAROVM_SCREENLOG", log.c_str(), 1);
        setenv("VAROVM_SEED", "4242", 1);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        execl("./varovm", "varovm", static_cast<char*>(nullptr));
        _exit(127);
    }
    rusage use{};
    int status = 0;
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &use);
        const double now = std::chrono::duration<double>(clock::now() - start).count();
        if (done == child)
            break;
        if (r.firstmenu < 0 && readlog(log).find(" screen feflow06") != std::string::npos)
            r.firstmenu = now;
        if (now > 600) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &use);
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    r.seconds = std::chrono::duration<double>(clock::now() - start).count();
    r.peakmb = double(use.ru_maxrss) / 1024.0;
    r.log = readlog(log);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && r.firstmenu >= 0;
    return r;
}

// Into the main menu and out again by F12.
const char* const MENUANDOUT = "0 wait feflow06 tap 0x39\n"
                               "+500 wait feflow37 tap 0x58\n"
                               "+0 choose yes\n";

void StartUpToMainMenu(benchmark::State& state)
{
    double peak = 0;
    for (auto _ : state) {
        const RunResult r = runprogram("startup", MENUANDOUT, {});
        if (!r.ok) {
            state.SkipWithError("the program did not reach the main menu and end");
            return;
        }
        state.SetIterationTime(r.firstmenu);
        peak = std::max(peak, r.peakmb);
    }
    state.counters["peak_RSS_MB"] = peak;
}
BENCHMARK(StartUpToMainMenu)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A friendly of 2-minute halves between the first teams, both sides the
// computer's, each stop left by its button, then F12 from the main menu.
const char* const FRIENDLY = "0 wait feflow06 tap 0x39\n"
                             "+0 choose fe07\n"
                             "0 wait feflow07\n"
                             "+0 choose fe09\n"
                             "0 wait feflow08\n"
                             "+0 choose sint\n+300 choose sint\n+300 choose sint\n"
                             "+300 choose sint\n+300 choose sint\n+300 choose sint\n"
                             "+300 choose fe16\n"
                             "0 wait feflow09\n"
                             "+500 choose fe08\n"
                             "0 wait match\n"
                             "0 wait IGSTATS\n+200 choose btn4\n0 wait IGMENU\n+200 choose menu:0\n"
                             "0 wait IGSTATS\n+200 choose btn4\n0 wait IGMENU\n+200 choose menu:0\n"
                             "0 wait feflow06\n"
                             "+500 wait feflow37 tap 0x58\n"
                             "+0 choose yes\n";

void FriendlyPeakMemory(benchmark::State& state)
{
    double peak = 0;
    for (auto _ : state) {
        const RunResult r = runprogram("friendly", FRIENDLY, {"VAROVM_FASTMATCH=1", "VAROVM_TIMESCALE=4"});
        // Both periods' pause menus were answered: the match was played out.
        const size_t half = r.log.find(" screen IGMENU");
        if (!r.ok || half == std::string::npos || r.log.find(" screen IGMENU", half + 1) == std::string::npos) {
            state.SkipWithError("the friendly's run did not play its match out and end");
            return;
        }
        state.SetIterationTime(r.seconds);
        peak = std::max(peak, r.peakmb);
    }
    state.counters["peak_RSS_MB"] = peak;
}
BENCHMARK(FriendlyPeakMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
