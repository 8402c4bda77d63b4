// A player's ways through the whole program, headless: each run in its own
// copy of the install tree, driven by an input script that waits on the
// screens, judged by the screen log, the match trace and the files the run
// wrote. Matches run unpaced (VAROVM_FASTMATCH) with a fixed seed.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framecheck.h"
#include "streamrest.h"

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
        output.clear();
        const fs::path file = base / "script.txt";
        std::ofstream(file) << script;
        const std::string command = "cd '" + tree.string() + "' && VAROVM_INPUT='" + file.string() +
                                    "' VAROVM_SCREENLOG='" + screenlog.string() + "' VAROVM_MATCHTRACE='" +
                                    trace.string() + "' VAROVM_FASTMATCH=1 VAROVM_SEED=4242 " + environment +
                                    " timeout -s KILL 240 ./varovm 2>&1";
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
    // The pictures the last movie whose file name begins so showed, by the
    // log's line for it; -1 when none was played.
    int moviepictures(const std::string& fileprefix) const
    {
        int pictures = -1;
        for (const std::string& line : lines(screenlog)) {
            const size_t at = line.find(" pictures ");
            if (line.rfind("movie " + fileprefix, 0) == 0 && at != std::string::npos)
                pictures = std::stoi(line.substr(at + 10));
        }
        return pictures;
    }
    // The texts the reads logged of the object, in order.
    std::vector<std::string> reads(const std::string& object) const
    {
        std::vector<std::string> texts;
        const std::string head = "text " + object + " \"";
        for (const std::string& line : lines(screenlog))
            if (line.rfind(head, 0) == 0 && line.size() > head.size())
                texts.push_back(line.substr(head.size(), line.size() - head.size() - 1));
        return texts;
    }
    // The text a read logged of the object, the last time.
    std::string read(const std::string& object) const
    {
        const std::vector<std::string> texts = reads(object);
        return texts.empty() ? "<not read>" : texts.back();
    }
    // A run after this one in the same tree logs and traces anew.
    void nextrun(const std::string& tag)
    {
        screenlog = base / ("screens-" + tag + ".txt");
        trace = base / ("trace-" + tag + ".txt");
    }
    std::string said() const
    {
        std::ifstream in(screenlog);
        return "screen log:\n" + streamrest<std::string>(in) +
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

// The values an options grid's read logged, one a row.
std::vector<int> gridvalues(const std::string& text)
{
    std::vector<int> values;
    for (size_t at = 0; at <= text.size() && !text.empty();) {
        const size_t end = std::min(text.find("\\n", at), text.size());
        values.push_back(std::stoi(text.substr(at, end - at)));
        at = end + 2;
    }
    return values;
}

// The output of a command, and its exit code (-1 when it did not exit).
int flowcommand(const std::string& command, std::string& output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int raw = pclose(pipe);
    return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The captured pictures that show the pitch (at least `percent` of them
// grass) and none of the given front-end screens.
int pitchpictures(const std::filesystem::path& frames, framecheck::Kit& kit, int percent,
                  const std::vector<std::string>& screens)
{
    int pitch = 0;
    for (const std::filesystem::path& name : framecheck::framenames(frames)) {
        framecheck::Picture frame;
        if (!framecheck::readppm(name, frame))
            continue;
        bool frontend = false;
        for (const std::string& screen : screens)
            frontend = frontend || kit.shows(frame, screen);
        if (frontend)
            continue;
        int grass = 0, samples = 0;
        for (int y = 0; y < frame.height; y += 8)
            for (int x = 0; x < frame.width; x += 8, samples++) {
                const uint8_t* p = frame.at(x, y);
                grass += p[1] > p[0] + 20 && p[1] > p[2] + 20;
            }
        pitch += samples > 0 && grass * 100 >= samples * percent;
    }
    return pitch;
}

}  // namespace

// A friendly picked and played as a player would, then the program started
// again in the same tree. First run: the teams, the settings, the
// controllers (none on a side: two computer teams), the stadium's movie;
// in play Escape brings the pause menu and play goes on; at half time the
// statistics, then the pause menu, whose highlights are saved under the
// name "E2E"; at full time both teams' names and scores are read; back on
// the main menu the options' half length and music volume are changed and
// saved, and F12 ends the run. Second run: the replay list plays "E2E" over
// the pitch and leads back to the main menu, and the options screen shows
// what was saved.
TEST(Flow, AFriendlyIsPlayedItsHighlightsAndOptionsKeptAndARestartShowsThem)
{
    namespace fs = std::filesystem;
    FlowRun flow("friendly");
    const fs::path frames = flow.base / "frames", replayframes = flow.base / "replayframes";
    fs::create_directories(frames);
    fs::create_directories(replayframes);
    const double before = framecheck::childseconds();
    // Buttons and menu lines are clicked (a click is held until the program
    // has read it); the typed name ends with Enter, which the keys' ring
    // keeps behind its letters.
    flow.run(std::string(TOFRIENDLY) +
                 "+0 choose fe08\n"
                 "0 wait match\n"
                 "+300 key 1\n"
                 "0 wait IGMENU\n"
                 "+200 choose menu:0\n"
                 // half time
                 "0 wait IGSTATS\n"
                 "+200 choose btn4\n"
                 "0 wait IGMENU\n"
                 "+200 choose menu:1\n"
                 "0 wait IGHILITE\n"
                 "+200 choose save\n"
                 "0 wait IGHILSAV\n"
                 "+200 choose lst1\n"
                 "+200 type E2E\n"
                 "+0 key 0x1C\n"
                 "0 wait IGMSG\n"
                 "+200 choose okay\n"
                 "0 wait IGHILITE\n"
                 "+200 choose back\n"
                 "0 wait IGMENU\n"
                 "+200 choose menu:0\n"
                 // full time
                 "0 wait IGSTATS\n"
                 "+0 read typ1\n"
                 "+0 read nmb1\n"
                 "+0 read nmb2\n"
                 "+0 read typ2\n"
                 "+200 choose btn4\n"
                 "0 wait IGMENU\n"
                 "+200 choose menu:0\n"
                 "0 wait feflow06\n"
                 "+500 choose fe15\n"
                 "0 wait feflow15\n"
                 "+300 read lst1\n"
                 "+0 choose lst1:0\n"
                 "+300 read lst1\n"
                 "+0 choose tbb4\n"
                 "+300 read lst4\n"
                 "+0 choose lst4:5\n"
                 "+300 read lst4\n"
                 "+0 choose save\n"
                 "0 wait feflow86\n"
                 "+0 choose fe09\n"
                 "0 wait feflow15\n"
                 "+300 wait feflow37 tap 0x58\n"
                 "+0 choose yes\n",
             "VAROVM_TIMESCALE=4 VAROVM_CAPTURE='" + frames.string() + "' VAROVM_CAPTURE_EVERY=8");
    EXPECT_EQ(flow.status, 0) << flow.said();
    // The match was seen: pictures that are mostly grass and show no screen
    // of the front end.
    framecheck::Kit kit(flow.tree, flow.base);
    if (!framecheck::SANITISED) {
        EXPECT_GE(pitchpictures(frames, kit, 50, {"feflow06", "feflow15"}), 10)
            << "too few pictures of the pitch; " << flow.said();
    }
    EXPECT_TRUE(inorder(flow.screens(), {"feflow06", "feflow07", "feflow08", "feflow09", "feflow56", "feflow16",
                                         "IGMENU", "IGSTATS", "IGMENU", "IGHILITE", "IGHILSAV", "IGMSG",
                                         "IGHILITE", "IGMENU", "IGSTATS", "IGMENU", "feflow06", "feflow15",
                                         "feflow86", "feflow15", "feflow37"}))
        << flow.said();
    EXPECT_GT(flow.moviepictures("FL0_"), 0) << flow.said();
    std::vector<std::string> stops;
    for (const std::string& line : FlowRun::lines(flow.screenlog))
        if (line.rfind("stop ", 0) == 0)
            stops.push_back(line);
    // The pause; half time's statistics and the pause menu after them, the
    // highlights over it and the menu again; full time's statistics and menu.
    EXPECT_EQ(stops, (std::vector<std::string>{"stop 1", "stop 2", "stop 1", "stop 10", "stop 1", "stop 2",
                                               "stop 1"}))
        << flow.said();

    // The names and scores read at full time are the match's own.
    const std::vector<std::string> trace = FlowRun::lines(flow.trace);
    ASSERT_FALSE(trace.empty()) << flow.said();
    EXPECT_EQ(trace.front().rfind("matchsim --seed ", 0), 0u) << trace.front();
    EXPECT_NE(trace.front().find(" --type 0 --half 2 "), std::string::npos) << trace.front();
    const std::string score = "score " + flow.read("nmb1") + "-" + flow.read("nmb2") + " ";
    EXPECT_EQ(trace.back().rfind(score, 0), 0u) << trace.back() << " read " << score;
    const size_t steps = trace.back().find(" steps ");
    ASSERT_NE(steps, std::string::npos);
    EXPECT_GE(std::stoul(trace.back().substr(steps + 7)), 7200u) << trace.back();
    const size_t teamsat = trace.front().find(" --teams ");
    ASSERT_NE(teamsat, std::string::npos) << trace.front();
    std::istringstream teams(trace.front().substr(teamsat + 9));
    int home = 0, away = 0;
    char comma = 0;
    ASSERT_TRUE(teams >> home >> comma >> away) << trace.front();
    std::string database;
    ASSERT_EQ(flowcommand(std::string(VAROVM_DBTOOL) + " dump '" + (flow.tree / "common").string() + "'", database),
              0);
    auto upper = [](std::string text) {
        for (char& c : text)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    auto teamname = [&database, &upper](int id) {
        const std::string head = "team " + std::to_string(id) + " \"";
        const size_t at = database.find(head);
        if (at == std::string::npos)
            return "<no team " + std::to_string(id) + ">";
        const size_t from = at + head.size();
        return upper(database.substr(from, database.find('"', from) - from));
    };
    EXPECT_EQ(upper(flow.read("typ1")), teamname(home)) << flow.said();
    EXPECT_EQ(upper(flow.read("typ2")), teamname(away)) << flow.said();

    // The highlights are a replay the replay tool takes.
    std::string checked;
    EXPECT_EQ(flowcommand(std::string(VAROVM_REPLAYTOOL) + " check '" + (flow.tree / "user" / "rply0000.dat").string() +
                              "' 2>&1",
                          checked),
              0)
        << checked;

    // The options file holds both changes, with its two magic words.
    const std::vector<std::string> halves = flow.reads("lst1"), sounds = flow.reads("lst4");
    ASSERT_EQ(halves.size(), 2u) << flow.said();
    ASSERT_EQ(sounds.size(), 2u) << flow.said();
    const std::vector<int> halfbefore = gridvalues(halves[0]), halfafter = gridvalues(halves[1]);
    const std::vector<int> soundbefore = gridvalues(sounds[0]), soundafter = gridvalues(sounds[1]);
    ASSERT_FALSE(halfafter.empty());
    ASSERT_GE(soundafter.size(), 6u);
    EXPECT_NE(halfbefore, halfafter);
    EXPECT_NE(soundbefore, soundafter);
    std::ifstream in(flow.tree / "user" / "options.sav", std::ios::binary);
    const std::string saved = streamrest<std::string>(in);
    ASSERT_EQ(saved.size(), 96u) << flow.said();
    EXPECT_EQ(saved.substr(0, 8), "ORAVORAV");
    EXPECT_EQ(uint8_t(saved[34]), halfafter[0]);
    EXPECT_EQ(uint8_t(saved[25]), soundafter[5]);
    checked.clear();
    EXPECT_EQ(flowcommand(std::string(VAROVM_SAVETOOL) + " check '" + (flow.tree / "user" / "options.sav").string() +
                              "' 2>&1",
                          checked),
              0)
        << checked;

    // Started again: the replay list names "E2E" first and plays it over the
    // pitch until the viewer's back ends it; the options show what was saved.
    // A saved replay plays at the timer's pace, so a slow machine shows fewer
    // of its pictures: every second new picture is kept, and the back comes
    // after a fixed while rather than after a count of pictures, which a
    // replay that ended before the count began would never reach.
    flow.nextrun("restart");
    flow.run("0 wait feflow06 tap 0x39\n"
             "+0 choose repl\n"
             "0 wait feflow57\n"
             "+300 read lstb\n"
             "+0 choose lstb:0\n"
             "+300 choose load\n"
             "0 wait IGHILITE\n"
             "+8000 choose back\n"
             "0 wait feflow06\n"
             "+300 choose fe15\n"
             "0 wait feflow15\n"
             "+300 read lst1\n"
             "+0 choose tbb4\n"
             "+300 read lst4\n"
             "+300 wait feflow37 tap 0x58\n"
             "+0 choose yes\n",
             "VAROVM_TIMESCALE=4 VAROVM_CAPTURE='" + replayframes.string() + "' VAROVM_CAPTURE_EVERY=2");
    std::printf("the two runs took %.1f s of processor time\n", framecheck::childseconds() - before);
    EXPECT_EQ(flow.status, 0) << flow.said();
    EXPECT_EQ(flow.read("lstb").substr(0, 5), "E2E\\n") << flow.said();
    EXPECT_TRUE(inorder(flow.screens(), {"feflow06", "feflow57", "feflow16", "IGHILITE", "feflow06", "feflow15"}))
        << flow.said();
    // The viewer's controls cover a part of the pitch.
    const int replayed = pitchpictures(replayframes, kit, 25, {"feflow06", "feflow57", "feflow15"});
    std::printf("the replay showed %d pictures of the pitch\n", replayed);
    EXPECT_GE(replayed, 3) << "too few pictures of the replay; " << flow.said();
    EXPECT_EQ(flow.read("lst1"), halves[1]);
    EXPECT_EQ(flow.read("lst4"), sounds[1]);
}

// The way to the friendly's controllers as a player takes it, judged by what
// the screens showed: on the team screen two steps of the right team's
// "next" arrow put another flag in its place; on the controller screen the
// keyboard's left key moves slot 0's device from the middle onto the left
// side's marker; F12 there asks, and the yes ends the run.
TEST(Flow, TheRightTeamStepsAndTheKeyboardJoinsTheLeftSide)
{
    namespace fs = std::filesystem;
    FlowRun flow("controllers");
    const fs::path frames = flow.base / "frames";
    fs::create_directories(frames);
    const double before = framecheck::childseconds();
    // The pauses only give each screen time to draw what it shows: what is
    // judged is the order of the pictures, whatever their number. The key is
    // held as a player holds it, across several of the screen's input frames.
    flow.run("0 wait feflow06 tap 0x39\n"
             "+0 choose fe07\n"
             "0 wait feflow07\n"
             "+1000 read rtnm\n"
             "+0 choose rtrb\n"
             "+300 choose rtrb\n"
             "+1000 read rtnm\n"
             "+0 choose fe09\n"
             "0 wait feflow08\n"
             "+0 choose fe16\n"
             "0 wait feflow09\n"
             "+1000 down 0x14B\n"
             "+1500 up 0x14B\n"
             "+1000 read npll\n"
             "+0 wait feflow37 tap 0x58\n"
             "+0 choose yes\n",
             "VAROVM_CAPTURE='" + frames.string() + "'");
    std::printf("the run took %.1f s of processor time\n", framecheck::childseconds() - before);
    EXPECT_EQ(flow.status, 0) << flow.said();
    EXPECT_TRUE(inorder(flow.screens(), {"feflow06", "feflow07", "feflow08", "feflow09", "feflow37"})) << flow.said();

    framecheck::Kit kit(flow.tree, flow.base);
    const framecheck::KitObject* anm0 = kit.object("feflow09", "anm0");
    const framecheck::KitObject* lrp0 = kit.object("feflow09", "lrp0");
    ASSERT_TRUE(anm0 && lrp0 && !anm0->picture.empty()) << "the controller screen's layout lacks its device";
    // The right flag of each team screen's picture, and where slot 0's
    // device stood on each controller screen's.
    std::vector<int> flags;
    std::vector<std::string> device;
    for (const fs::path& name : framecheck::framenames(frames)) {
        framecheck::Picture frame;
        if (!framecheck::readppm(name, frame))
            continue;
        // The screens of the friendly stand on one family picture: the
        // device's own pictures at its two places tell the controller
        // screen apart (no other screen draws them there), the flag in the
        // right team's box the team screen.
        std::string at;
        for (int f = 0; f < 8 && at.empty(); f++) {
            const framecheck::Picture& p = kit.picture(anm0->picture, f);
            at = framecheck::Kit::showsat(frame, lrp0->x, lrp0->y, p)   ? "lrp0"
                 : framecheck::Kit::showsat(frame, anm0->x, anm0->y, p) ? "middle"
                                                                       : "";
        }
        if (!at.empty()) {
            if (device.empty() || device.back() != at)
                device.push_back(at);
        } else if (kit.shows(frame, "feflow07")) {
            for (int f = 0; f < 40; f++) {
                char file[32];
                std::snprintf(file, sizeof file, "fe/global/f%03d.fsh", f);
                if (kit.objectshows(frame, "feflow07", "shdr", file)) {
                    if (flags.empty() || flags.back() != f)
                        flags.push_back(f);
                    break;
                }
            }
        }
    }
    ASSERT_GE(flags.size(), 2u) << "the right flag never changed; the names read: " << flow.said();
    EXPECT_NE(flags.front(), flags.back());
    EXPECT_NE(flow.read("rtnm"), "<not read>");
    EXPECT_EQ(device, (std::vector<std::string>{"middle", "lrp0"})) << flow.said();
    EXPECT_EQ(flow.read("npll"), "1") << "one cursor on the left side";
}
