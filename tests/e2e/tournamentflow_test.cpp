// A tournament as a player plays it, headless, in its own copy of the
// install tree: 2-minute halves set on the options screen, one players'
// team chosen, the teams taking part, the group draw redrawn once, the hub,
// the first fixture played with no controller on either side (both
// computer sides), saved into slot 3 from the hub, F12. A second run in the
// same tree loads slot 3 from the main menu: the hub names the same next
// fixture, which is then played too. Matches run unpaced at time scale 4
// with a fixed seed; each is judged by its trace and its captured pictures,
// and the first by the match runner replaying it from its trace.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framecheck.h"
#include "streamrest.h"

namespace {

namespace fs = std::filesystem;

// The tournament's install tree, gone when the test ends however it ends.
struct TourTree {
    fs::path base, tree;
    explicit TourTree(const std::string& tag)
        : base(fs::temp_directory_path() / ("varovm-" + tag + "-" + std::to_string(getpid()))), tree(base / "game")
    {
        fs::remove_all(base);
        fs::create_directories(base);
        fs::copy(VAROVM_GAME_DIR, tree, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    ~TourTree()
    {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

std::vector<std::string> tourlines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// One run of the program in the tree: its script, screen log, trace and
// captured pictures under `tag`.
struct TourRun {
    fs::path screenlog, trace, frames;
    int status = -1;   // exit code, -1 when it did not exit normally
    std::string output;

    TourRun(const TourTree& t, const std::string& tag, const std::string& script, const std::string& seed = "4242")
        : screenlog(t.base / (tag + "-screens.txt")), trace(t.base / (tag + "-trace.txt")),
          frames(t.base / (tag + "-frames"))
    {
        fs::create_directories(frames);
        const fs::path file = t.base / (tag + "-script.txt");
        std::ofstream(file) << script;
        // A run that hangs is killed after a bound far beyond any healthy
        // run on a loaded machine, so no program is left behind, and well
        // inside the test's own time limit, so the failure shows the run's
        // screens and what its script said.
        const std::string command = "cd '" + t.tree.string() + "' && VAROVM_INPUT='" + file.string() +
                                    "' VAROVM_SCREENLOG='" + screenlog.string() + "' VAROVM_MATCHTRACE='" +
                                    trace.string() + "' VAROVM_CAPTURE='" + frames.string() +
                                    "' VAROVM_CAPTURE_EVERY=8 VAROVM_FASTMATCH=1 VAROVM_TIMESCALE=4 "
                                    "VAROVM_SEED=" + seed + " timeout -s KILL 240 ./varovm 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        const int raw = pclose(pipe);
        status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::vector<std::string> screens() const
    {
        std::vector<std::string> out;
        for (const std::string& line : tourlines(screenlog)) {
            const size_t at = line.find(" screen ");
            if (line.rfind("tick ", 0) == 0 && at != std::string::npos)
                out.push_back(line.substr(at + 8));
        }
        return out;
    }
    // The texts the reads logged of the object, in order.
    std::vector<std::string> reads(const std::string& object) const
    {
        std::vector<std::string> texts;
        const std::string head = "text " + object + " \"";
        for (const std::string& line : tourlines(screenlog))
            if (line.rfind(head, 0) == 0 && line.size() > head.size())
                texts.push_back(line.substr(head.size(), line.size() - head.size() - 1));
        return texts;
    }
    // Each match's first line (the runner's arguments) and last line.
    std::vector<std::pair<std::string, std::string>> matches() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const std::string& line : tourlines(trace)) {
            if (line.rfind("matchsim ", 0) == 0)
                out.push_back({line, ""});
            else if (line.rfind("score ", 0) == 0 && !out.empty())
                out.back().second = line;
        }
        return out;
    }
    // Pictures that are mostly grass and show no screen of the front end.
    int pitchpictures(framecheck::Kit& kit) const
    {
        int pitch = 0;
        for (const fs::path& name : framecheck::framenames(frames)) {
            framecheck::Picture frame;
            if (!framecheck::readppm(name, frame) || kit.shows(frame, "feflow20") || kit.shows(frame, "feflow35"))
                continue;
            int grass = 0, samples = 0;
            for (int y = 0; y < frame.height; y += 8)
                for (int x = 0; x < frame.width; x += 8, samples++) {
                    const uint8_t* p = frame.at(x, y);
                    grass += p[1] > p[0] + 20 && p[1] > p[2] + 20;
                }
            pitch += samples > 0 && grass * 2 > samples;
        }
        return pitch;
    }
    std::string said() const
    {
        std::ifstream in(screenlog);
        return "screen log:\n" + streamrest<std::string>(in) +
               "output:\n" + output;
    }
};

bool tourinorder(const std::vector<std::string>& seen, const std::vector<std::string>& wanted)
{
    size_t at = 0;
    for (const std::string& s : seen)
        if (at < wanted.size() && s == wanted[at])
            at++;
    return at == wanted.size();
}

// From the hub: the players' fixture with the keyboard left in the middle
// of the controller screen (no controller on a side), each period's
// statistics and pause menu answered, the group table, back on the hub.
const char* const TOURPLAYFIXTURE =
    "+0 choose frwd\n"
    "0 wait feflow13\n"
    "+500 choose fe08\n"
    "0 wait match\n"
    // Each stop is left by its button: an Escape pressed just as a period's
    // stop opens can be taken by the match before the stop's screen sees it.
    "0 wait IGSTATS\n"
    "+200 choose btn4\n"
    "0 wait IGMENU\n"
    "+200 choose menu:0\n"
    "0 wait IGSTATS\n"
    "+200 choose btn4\n"
    "0 wait IGMENU\n"
    "+200 choose menu:0\n"
    "0 wait feflow35\n"
    "+500 choose frwd\n"
    "0 wait feflow20\n"
    "+500 read gggg\n";

// From the main menu to the team list: the options' first line (the half
// length) stepped round from 4 minutes to 2, read when asked, and saved.
std::string tourtoteamlist(bool readhalves)
{
    return std::string("0 wait feflow06 tap 0x39\n"
                       "+0 choose fe15\n"
                       "0 wait feflow15\n"
                       "+0 choose lst1:0\n+300 choose lst1:0\n+300 choose lst1:0\n"
                       "+300 choose lst1:0\n+300 choose lst1:0\n+300 choose lst1:0\n") +
           (readhalves ? "+300 read lst1\n+0 choose save\n" : "+300 choose save\n") +
           "0 wait feflow86\n"
           "+0 choose fe09\n"
           "0 wait feflow15\n"
           "+0 choose fwrd\n"
           "0 wait feflow06\n"
           "+0 choose fe11\n"
           "0 wait feflow11\n";
}

}  // namespace

TEST(TournamentFlow, ATournamentIsSavedFromTheHubAndGoesOnAfterARestart)
{
    const TourTree tree("tournament");
    const double before = framecheck::childseconds();
    // The options' first line (the half length) steps round from 4 minutes
    // to 2; the team list's first team is the players'.
    const TourRun first(tree, "first",
                        tourtoteamlist(true) +
                            "+0 choose tm00\n"
                                    "+300 read nopn\n"
                                    "+0 choose fe18\n"
                                    "0 wait feflow18\n"
                                    "+0 choose fe19\n"
                                    "0 wait feflow19\n"
                                    "+300 read g0t0\n"
                                    "+0 choose rand\n"
                                    "+500 read g0t0\n"
                                    "+0 choose fe20\n"
                                    "0 wait feflow20 tap 0x39\n"
                                    "+500 read gggg\n" +
                            TOURPLAYFIXTURE +
                            "+0 choose fe42\n"
                            "0 wait feflow42\n"
                            "+0 choose lstb:3\n"
                            "+0 choose lstb:3\n"
                            "+1000 read lstb\n"
                            "+0 choose exit\n"
                            "0 wait feflow20\n"
                            "+0 wait feflow37 tap 0x58\n"
                            "+0 choose yes\n");
    ASSERT_EQ(first.status, 0) << first.said();
    EXPECT_TRUE(tourinorder(first.screens(), {"feflow06", "feflow15", "feflow06", "feflow11", "feflow18", "feflow19",
                                              "feflow20", "feflow13", "feflow84", "IGSTATS", "IGSTATS", "feflow35",
                                              "feflow20", "feflow42", "feflow20", "feflow37"}))
        << first.said();
    EXPECT_EQ(first.reads("lst1").at(0).substr(0, 2), "0\\") << "the half length is not 2 minutes";
    EXPECT_EQ(first.reads("nopn").at(0), "1");
    const std::vector<std::string> drawn = first.reads("g0t0");
    ASSERT_EQ(drawn.size(), 2u) << first.said();
    EXPECT_NE(drawn[0], drawn[1]) << "the redraw changed nothing";
    const std::vector<std::string> fixtures = first.reads("gggg");
    ASSERT_EQ(fixtures.size(), 2u) << first.said();
    EXPECT_NE(fixtures[0].find(" vs "), std::string::npos) << fixtures[0];
    EXPECT_NE(fixtures[1], fixtures[0]) << "the hub still names the fixture just played";
    ASSERT_FALSE(first.reads("lstb").empty());
    EXPECT_NE(first.reads("lstb").back().find("\\n03 "), std::string::npos) << "slot 3 holds no game";
    EXPECT_TRUE(fs::exists(tree.tree / "user" / "SLOT03.SAV"));
    EXPECT_TRUE(fs::exists(tree.tree / "user" / "Pdat03.sav"));

    // A fresh run: slot 3 from the main menu's load, the hub at the fixture
    // the save was made before, then that fixture played.
    const TourRun second(tree, "second",
                         std::string("0 wait feflow06 tap 0x39\n"
                                     "+0 choose fe41\n"
                                     "0 wait feflow41\n"
                                     "+0 choose lstb:3\n"
                                     "+0 choose lstb:3\n"
                                     "0 wait feflow20\n"
                                     "+500 read gggg\n") +
                             TOURPLAYFIXTURE +
                             "+0 wait feflow37 tap 0x58\n"
                             "+0 choose yes\n");
    std::printf("the tournament's runs took %.1f s of processor time\n", framecheck::childseconds() - before);
    ASSERT_EQ(second.status, 0) << second.said();
    const std::vector<std::string> loaded = second.reads("gggg");
    ASSERT_EQ(loaded.size(), 2u) << second.said();
    EXPECT_EQ(loaded[0], fixtures[1]);
    EXPECT_NE(loaded[1], loaded[0]);

    // Each match a tournament group match of 2-minute halves, played to its
    // end (two halves of at least 3,600 steps), seen as pictures of the pitch.
    framecheck::Kit kit(tree.tree, tree.base);
    for (const TourRun* run : {&first, &second}) {
        const auto matches = run->matches();
        ASSERT_EQ(matches.size(), 1u) << run->said();
        EXPECT_NE(matches[0].first.find(" --type 3 --half 2 "), std::string::npos) << matches[0].first;
        const size_t steps = matches[0].second.find(" steps ");
        ASSERT_NE(steps, std::string::npos) << matches[0].second;
        EXPECT_GE(std::stoul(matches[0].second.substr(steps + 7)), 7200u) << matches[0].second;
        if (!framecheck::SANITISED) {
            EXPECT_GE(run->pitchpictures(kit), 10) << "too few pictures of the pitch; " << run->said();
        }
    }

    // The trace tells the truth: its first line, given to the runner, plays
    // the match the front end played, to the same last line.
    const auto played = first.matches().at(0);
    const std::string args = played.first.substr(std::string("matchsim").size());
    FILE* pipe = popen((std::string(VAROVM_MATCHSIM) + args + " --game '" + tree.tree.string() + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string replayed, line;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        line = buffer;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        replayed += line + "\n";
    }
    EXPECT_EQ(pclose(pipe), 0) << replayed;
    EXPECT_EQ(line, played.second) << played.first << "\n" << replayed;
}

namespace {

// One players' fixture from the hub as TOURPLAYFIXTURE plays it, its stops
// left by the rules the script set, up to the page the result leads to.
std::string tourfixtureto(const std::string& page)
{
    return "+0 choose frwd\n"
           "0 wait feflow13\n"
           "+500 choose fe08\n"
           "0 wait match\n"
           "0 wait " +
           page + " tap 0x39\n";
}

// The hub after a page's forward, its fixture read.
const char* const TOURBACKTOHUB = "+500 choose frwd\n"
                                  "0 wait feflow20\n"
                                  "+500 read gggg\n";

// With this seed and the fifth team of the list the players come through their group
// and two knock-out rounds, lose the semi-final and play the third-place
// match; the final between two other teams is the computer's. A change in
// the simulation moves these, as it moves a golden trace: a new champion is
// taken only with its reason.
constexpr const char* TOUR_SEED = "4242";
constexpr const char* TOUR_TEAM = "tm04";
constexpr const char* TOUR_CHAMPION = "Pelaeholt";
constexpr const char* TOUR_THIRDPLACE = "Halamark 0 Jorostria 1";

}  // namespace

// The whole tournament in one run: every players' fixture played (each stop
// answered as it comes: a level knock-out match may add extra time), the
// other fixtures decided by the computer, each round's page passed, the
// knock-out tree at the end naming the champion, its awards answered.
TEST(TournamentFlow, ATournamentIsPlayedToTheKnockOutTreesChampion)
{
    if (framecheck::SANITISED)
        GTEST_SKIP() << "seven whole matches outlast the sanitised run's time on two cores";
    const TourTree tree("tournament-final");
    const double before = framecheck::childseconds();
    std::string script = tourtoteamlist(false) + "+0 choose " +
                         TOUR_TEAM +
                         "\n"
                         "+300 choose fe18\n"
                         "0 wait feflow18\n"
                         "+0 choose fe19\n"
                         "0 wait feflow19\n"
                         "+0 choose fe20\n"
                         "0 wait feflow20 tap 0x39\n"
                         "+500 read gggg\n"
                         "+0 on IGSTATS choose btn4\n"
                         "+0 on IGMENU choose menu:0\n";
    for (int group = 0; group < 2; group++)
        script += tourfixtureto("feflow35") + TOURBACKTOHUB;
    script += tourfixtureto("feflow35") + "+500 choose frwd\n0 wait feflow24 tap 0x39\n" + TOURBACKTOHUB;
    script += tourfixtureto("feflow23") + TOURBACKTOHUB;
    script += tourfixtureto("feflow25") + TOURBACKTOHUB;
    script += tourfixtureto("feflow21") + TOURBACKTOHUB;
    // The tree shows its two awards one after the other, the second in the
    // frame the first is answered: the same screen stays on top, and the
    // second answer follows once the first click has been read.
    script += tourfixtureto("feflow86") +
              "+500 choose fe09\n"
              "+300 choose fe09\n"
              "0 wait feflow27\n"
              "+500 read chmp\n+0 read ftm0\n+0 read ftm1\n+0 read 3tm0\n+0 read 3tm1\n"
              "+0 choose frwd\n"
              "0 wait feflow06 tap 0x39\n"
              "+500 wait feflow37 tap 0x58\n"
              "+0 choose yes\n";
    const TourRun run(tree, "final", script, TOUR_SEED);
    std::printf("the tournament to its final took %.1f s of processor time\n", framecheck::childseconds() - before);
    ASSERT_EQ(run.status, 0) << run.said();
    EXPECT_TRUE(tourinorder(run.screens(), {"feflow11", "feflow19", "feflow20", "feflow35", "feflow20", "feflow35",
                                            "feflow20", "feflow35", "feflow24", "feflow20", "feflow23", "feflow20",
                                            "feflow25", "feflow20", "feflow21", "feflow20", "feflow27", "feflow06"}))
        << run.said();
    ASSERT_FALSE(run.reads("chmp").empty()) << run.said();
    EXPECT_EQ(run.reads("chmp").back(), TOUR_CHAMPION) << run.said();
    // The third-place match was the players': its row names them.
    ASSERT_FALSE(run.reads("3tm0").empty()) << run.said();
    ASSERT_FALSE(run.reads("3tm1").empty()) << run.said();
    EXPECT_EQ(run.reads("3tm0").back() + " " + run.reads("3tm1").back(), TOUR_THIRDPLACE);

    // Seven matches of 2-minute halves played out, each with the players'
    // team (the one team every match has), seen as pictures of the pitch.
    const auto matches = run.matches();
    ASSERT_EQ(matches.size(), 7u) << run.said();
    auto teams = [](const std::string& args) {
        const size_t at = args.find(" --teams ");
        return at == std::string::npos ? std::string() : args.substr(at + 9);
    };
    const std::string first = teams(matches[0].first), home = first.substr(0, first.find(','));
    const std::string ours = ("," + teams(matches[1].first) + ",").find("," + home + ",") != std::string::npos
                                 ? home
                                 : first.substr(first.find(',') + 1);
    for (const auto& [args, last] : matches) {
        EXPECT_NE(args.find(" --half 2 "), std::string::npos) << args;
        const std::string pair = "," + teams(args) + ",";
        EXPECT_NE(pair.find("," + ours + ","), std::string::npos) << args;
        const size_t steps = last.find(" steps ");
        ASSERT_NE(steps, std::string::npos) << last;
        EXPECT_GE(std::stoul(last.substr(steps + 7)), 7200u) << last;
    }
    framecheck::Kit kit(tree.tree, tree.base);
    EXPECT_GE(run.pitchpictures(kit), 10) << "too few pictures of the pitch; " << run.said();
}
