// A player's ways through the whole program, headless: each run in its own
// copy of the install tree, driven by an input script that waits on the
// screens, judged by the screen log, the match trace and the files the run
// wrote. Matches run unpaced (VAROVM_FASTMATCH) with a fixed seed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One flow's install tree, its script and what the run left.
struct FlowRun {
    fs::path base, tree, screenlog, trace;
    int status = -1;   // exit code, -1 when it did not exit normally
    std::string output;

    explicit FlowRun(const std::string& tag)
        : base(fs::temp_directory_path() / ("varovm-flow-" + tag + "-" + std::to_string(getpid()))),
          tree(base / "game"), screenlog(base / "screens.txt"), trace(base / "trace.txt")
    {
        fs::remove_all(base);
        fs::create_directories(base);
        fs::copy(VAROVM_GAME_DIR, tree, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    ~FlowRun()
    {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    // Plays the script to the program's end. A run that hangs is killed
    // after a bound far beyond any healthy run on a loaded machine, so no
    // program is left behind.
    void run(const std::string& script, const std::string& environment = "")
    {
        const fs::path file = base / "script.txt";
        std::ofstream(file) << script;
        const std::string command = "cd '" + tree.string() + "' && VAROVM_INPUT='" + file.string() +
                                    "' VAROVM_SCREENLOG='" + screenlog.string() + "' VAROVM_MATCHTRACE='" +
                                    trace.string() + "' VAROVM_FASTMATCH=1 VAROVM_SEED=4242 " + environment +
                                    " timeout -s KILL 600 ./varovm 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        const int raw = pclose(pipe);
        status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    static std::vector<std::string> lines(const fs::path& path)
    {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    // The screens that came on top, in order.
    std::vector<std::string> screens() const
    {
        std::vector<std::string> out;
        for (const std::string& line : lines(screenlog)) {
            const size_t at = line.find(" screen ");
            if (line.rfind("tick ", 0) == 0 && at != std::string::npos)
                out.push_back(line.substr(at + 8));
        }
        return out;
    }
    // The text a read logged of the object, the last time.
    std::string read(const std::string& object) const
    {
        std::string text = "<not read>";
        const std::string head = "text " + object + " \"";
        for (const std::string& line : lines(screenlog))
            if (line.rfind(head, 0) == 0 && line.size() > head.size())
                text = line.substr(head.size(), line.size() - head.size() - 1);
        return text;
    }
    std::string said() const
    {
        std::ifstream in(screenlog);
        return "screen log:\n" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) +
               "output:\n" + output;
    }
};

// Whether `wanted` comes in `seen` in its order (others between).
bool inorder(const std::vector<std::string>& seen, const std::vector<std::string>& wanted)
{
    size_t at = 0;
    for (const std::string& s : seen)
        if (at < wanted.size() && s == wanted[at])
            at++;
    return at == wanted.size();
}

// Past the start-up to the main menu (a key through the movies and the
// title), then on to the controllers of a friendly of 2-minute halves:
// the half length steps round from 4 minutes to 2.
const char* const TOFRIENDLY =
    "0 wait feflow06 tap 0x39\n"
    "+0 choose fe07\n"
    "0 wait feflow07\n"
    "+0 choose fe09\n"
    "0 wait feflow08\n"
    "+0 choose sint\n+300 choose sint\n+300 choose sint\n+300 choose sint\n+300 choose sint\n+300 choose sint\n"
    "+300 choose fe16\n"
    "0 wait feflow09\n";

// Back on the main menu after the match: F12 (tapped until the question
// comes) and yes end the run.
const char* const QUITFROMMENU =
    "0 wait feflow06\n"
    "+500 wait feflow37 tap 0x58\n"
    "+0 choose yes\n";

}  // namespace

// A friendly picked and played as a player would: the teams, the settings,
// the controllers (none on a side: two computer teams), the stadium's
// movie, the match to its end, then the main menu.
TEST(Flow, AFriendlyIsPickedPlayedToItsEndAndLeadsBackToTheMainMenu)
{
    FlowRun flow("friendly");
    flow.run(std::string(TOFRIENDLY) + "+0 choose fe08\n0 wait match\n" + QUITFROMMENU);
    EXPECT_EQ(flow.status, 0) << flow.said();
    EXPECT_TRUE(inorder(flow.screens(), {"feflow06", "feflow07", "feflow08", "feflow09", "feflow56", "feflow16",
                                         "feflow06"}))
        << flow.said();
    const std::vector<std::string> trace = FlowRun::lines(flow.trace);
    ASSERT_FALSE(trace.empty()) << flow.said();
    EXPECT_EQ(trace.front().rfind("matchsim --seed ", 0), 0u) << trace.front();
    EXPECT_NE(trace.front().find(" --type 0 --half 2 "), std::string::npos) << trace.front();
    EXPECT_EQ(trace.back().rfind("score ", 0), 0u) << trace.back();
    // Two halves of two minutes: at least 7,200 steps.
    const size_t steps = trace.back().find(" steps ");
    ASSERT_NE(steps, std::string::npos);
    EXPECT_GE(std::stoul(trace.back().substr(steps + 7)), 7200u) << trace.back();
}
