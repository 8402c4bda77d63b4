// The program as a player starts it: from its install tree, headless.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "framecheck.h"
#include "os/waitfor.h"
#include "xwd.h"
#include "present/rig.h"
#include "streamrest.h"

namespace {

struct ProgramRun {
    int status;  // exit code, or -1 when it did not exit normally
    std::string output;
};

// F12 and a click on the confirm pop-up's yes button, in turns every
// `period` ms from the start: without a player the attract mode would go
// round for ever; a key takes the program past the movies and the title into
// the front end, whose quit command (F12) asks first, and the yes ends the
// run. The script is written once a process, removed when it ends.
std::string quitscript(int period)
{
    struct Script {
        std::filesystem::path path;
        explicit Script(int period)
            : path(std::filesystem::temp_directory_path() /
                   ("varovm-quit-" + std::to_string(getpid()) + "-" + std::to_string(period) + ".txt"))
        {
            std::ofstream out(path);
            for (int i = 0; i < 1000; i++)
                out << "+" << period << " key 0x58\n+" << period << " click 350 313\n";
        }
        ~Script() { std::filesystem::remove(path); }
    };
    static const Script fast(200 / 2), slow(500 / 2);
    return (period == 200 ? fast : slow).path.string();
}

std::string quitting(int period)
{
    return "VAROVM_INPUT='" + quitscript(period) + "' ";
}
const std::string TAPPING = quitting(200);

// The install tree this test runs the program in: a copy of the built one,
// made the first time it is asked for and removed when the process ends. One
// copy of the program runs per install folder (a second start only raises the
// first and ends), and CTest runs these tests side by side, each in a process
// of its own; the built tree stays the source the tests copy from.
const std::string& gamedir()
{
    static const struct Copy {
        std::filesystem::path base;
        std::string game;
        Copy()
            : base(std::filesystem::temp_directory_path() / ("varovm-e2e-" + std::to_string(getpid()))),
              game((base / "game").string())
        {
            std::filesystem::remove_all(base);
            std::filesystem::create_directories(base);
            std::filesystem::copy(VAROVM_GAME_DIR, game,
                                  std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        }
        ~Copy()
        {
            std::error_code e;
            std::filesystem::remove_all(base, e);
        }
    } copy;
    return copy.game;
}

// Runs the program with the arguments in its install directory; its message
// boxes go to stderr without a display. A program that hangs is stopped, after
// a bound far beyond any healthy run on a loaded machine.
ProgramRun runprogram(const std::string& arguments, const std::string& environment = TAPPING,
                      const std::string& directory = gamedir())
{
    const std::string command = std::string("cd '") + directory + "' && " + environment +
                                "timeout -s KILL 600 ./varovm " + arguments + " 2>&1";
    ProgramRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

const char* const USAGE =
    "VARO: Velmar. PC-CD \nVersion 1.0.0\n\n"
    "%s"
    "Command Line Parameters : \n"
    " \t-NO3DX\t: Disable 3D Acceleration            \n"
    " \t-GAMMA\t: Set Gamma (3DFX only)            \n"
    " \t-D3D\t: Enable D3D Acceleration            \n";

std::string usage(const char* message)
{
    char text[1024];
    std::snprintf(text, sizeof text, USAGE, message);
    return text;
}

}

TEST(Program, StartsUpShutsDownAndExitsZero)
{
    const ProgramRun run = runprogram("");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Abort message:"), std::string::npos) << run.output;
}

// A player's way through: keys past the start-up into the main menu, whose
// quit command (F12) ends the run, from an input script. The bound only
// stops a program that never reached the menu.
TEST(Program, AScriptedPlayerReachesTheMainMenuAndQuitsFromIt)
{
    const std::filesystem::path script =
        std::filesystem::temp_directory_path() / ("varovm-quit-" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream out(script);
        out << "# F12 tapped: any key at the start-up, the quit command in the main menu;\n"
               "# a click where the confirm pop-up has its yes button\n";
        for (int i = 0; i < 1000; i++)
            out << "+250 key 0x58\n+250 click 350 313\n";
    }
    const std::filesystem::path log = script.string() + ".screens";
    std::filesystem::remove(log);
    const ProgramRun run =
        runprogram("", "VAROVM_INPUT='" + script.string() + "' VAROVM_SCREENLOG='" + log.string() + "' ");
    std::filesystem::remove(script);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Abort message:"), std::string::npos) << run.output;
    // The quit was the main menu's: its question came over it.
    std::ifstream in(log);
    const std::string screens = streamrest<std::string>(in);
    const size_t menu = screens.find(" screen feflow06\n");
    EXPECT_NE(menu, std::string::npos) << screens;
    EXPECT_NE(screens.find(" screen feflow37\n", menu), std::string::npos) << screens;
    std::filesystem::remove(log);
}

TEST(Program, CommandLineAnswers)
{
    struct Case {
        const char* arguments;
        const char* message;
    };
    // An error ends with a non-zero status; the asked-for usage text with 0.
    const Case cases[] = {
        {"-?", ""},
        {"foo", "Command line paramaters must be prefixed by '-' \n\n"},
        {"-gamma1.2 -bogus", "ERROR: Invalid command line paramater\n\n"},
        {"-MVER foo", "Command line paramaters must be prefixed by '-' \n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = runprogram(c.arguments);
        EXPECT_EQ(run.status, c.message[0] ? 1 : 0);
        EXPECT_NE(run.output.find(usage(c.message)), std::string::npos) << run.output;
    }
}

TEST(Program, AcceptedOptionsStillStartAndEnd)
{
    const ProgramRun run = runprogram("-gamma1.2 /NO3DX -: -sph2");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Command Line Parameters"), std::string::npos) << run.output;
}

TEST(Program, RunsAtATimeScaleAndRefusesABadOne)
{
    for (const char* bad : {"0", "17", "2x", ""}) {
        SCOPED_TRACE(bad);
        const ProgramRun run = runprogram("", std::string("VAROVM_TIMESCALE='") + bad + "' " + TAPPING);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(std::string("VAROVM_TIMESCALE=") + bad + " is not a time scale"), std::string::npos)
            << run.output;
    }
    const ProgramRun run = runprogram("", std::string("VAROVM_TIMESCALE=16 ") + TAPPING);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Abort message:"), std::string::npos) << run.output;
}

namespace {

using framecheck::as565;
using framecheck::framenames;
using framecheck::Picture;
using framecheck::readppm;

// Rows [skipfrom, skipto) are not compared (a prompt drawn over the picture).
bool samepicture(const Picture& a, const Picture& b, int skipfrom = 0, int skipto = 0)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    const size_t row = static_cast<size_t>(a.width) * 3;
    for (int y = 0; y < a.height; y++)
        if ((y < skipfrom || y >= skipto) &&
            !std::equal(a.rgb.begin() + static_cast<std::ptrdiff_t>(y * row),
                        a.rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * row), b.rgb.begin() + static_cast<std::ptrdiff_t>(y * row)))
            return false;
    return true;
}

std::vector<Picture> capturedframes(const std::filesystem::path& directory)
{
    std::vector<Picture> frames;
    for (const auto& name : framenames(directory)) {
        Picture p;
        if (readppm(name, p))
            frames.push_back(std::move(p));
    }
    return frames;
}


// Runs the program capturing what it shows into `frames`, with no key tapped
// until the whole title picture has been kept: the movies play out, the title
// stands, and F12 taps then end it and, from the main menu, the run. Taps at
// fixed times raced the title's wipe on a loaded machine and in sanitised
// builds, where a tap could end the title before it ever stood whole.
ProgramRun runpasttitle(const std::string& arguments, const std::string& environment,
                        const std::filesystem::path& frames, const std::string& directory = gamedir())
{
    namespace fs = std::filesystem;
    Picture title;
    EXPECT_TRUE(readppm(VAROVM_TITLE_PICTURE, title));
    title = as565(title);
    const fs::path arm = frames.string() + ".arm";
    fs::remove(arm);
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        std::vector<fs::path> looked;
        // A run that never shows the title is still ended, long after any
        // healthy one would have shown it; the test then says what is missing.
        const auto giveup = std::chrono::steady_clock::now() + std::chrono::minutes(6);
        while (!done.load() && std::chrono::steady_clock::now() < giveup) {
            for (const fs::path& name : framenames(frames)) {
                if (std::find(looked.begin(), looked.end(), name) != looked.end())
                    continue;
                looked.push_back(name);
                Picture p;
                if (readppm(name, p) && samepicture(p, title, 440, 471)) {
                    std::ofstream{arm};
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::ofstream{arm};
    });
    const ProgramRun run = runprogram(
        arguments, environment + " " + quitting(500) + "VAROVM_KEYTAP_ARM='" + arm.string() + "' ", directory);
    done = true;
    watcher.join();
    fs::remove(arm);
    return run;
}
}

// The start-up draws the legal picture and flips it to the screen; the intro
// movies and the title picture follow. What the display showed is what those
// pictures hold, through the 16-bit display.
TEST(Program, StartUpShowsTheLegalPictureMoviesAndTitle)
{
    const std::filesystem::path frames =
        std::filesystem::temp_directory_path() / ("varovm-frames-" + std::to_string(getpid()));
    std::filesystem::remove_all(frames);
    std::filesystem::create_directories(frames);
    const ProgramRun run = runpasttitle("", "VAROVM_CAPTURE='" + frames.string() + "'", frames);
    EXPECT_EQ(run.status, 0) << run.output;

    Picture legal, title;
    ASSERT_TRUE(readppm(VAROVM_LEGAL_PICTURE, legal));
    ASSERT_TRUE(readppm(VAROVM_TITLE_PICTURE, title));
    legal = as565(legal);
    title = as565(title);
    const std::vector<Picture> shown = capturedframes(frames);
    ASSERT_FALSE(shown.empty());
    int legalat = -1, titleat = -1;
    for (size_t i = 0; i < shown.size(); i++) {
        if (legalat < 0 && samepicture(shown[i], legal))
            legalat = static_cast<int>(i);
        else if (titleat < 0 && samepicture(shown[i], title, 440, 471))
            titleat = static_cast<int>(i);
    }
    EXPECT_GE(legalat, 0) << "the legal picture was never shown";
    EXPECT_GT(titleat, legalat) << "the title picture did not follow the legal picture";
    // The key that ends the title leads into the main menu, whose quit ends
    // the run: a picture after the title shows it.
    framecheck::Kit kit(gamedir(), frames);
    const auto menu = std::find_if(shown.begin() + std::max(titleat, 0), shown.end(),
                                   [&](const Picture& p) { return kit.shows(p, "feflow06"); });
    EXPECT_TRUE(titleat >= 0 && menu != shown.end()) << "the main menu was never shown after the title";
    std::filesystem::remove_all(frames);
}

namespace {

rig::Frame asframe(const Picture& p)
{
    rig::Frame f;
    f.width = p.width;
    f.height = p.height;
    const size_t count = static_cast<size_t>(p.width) * p.height;
    f.pixels.resize(count);
    const uint8_t* rgb = p.rgb.data();
    uint32_t* out = f.pixels.data();
    for (size_t i = 0; i < count; i++, rgb += 3)
        out[i] = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    return f;
}

// A picture as the comparisons below see it: its 8 x 8 block means, made once
// per picture (a run keeps a hundred pictures or more, each compared with as
// many of software's).
std::vector<uint8_t> blockmeans(const Picture& p)
{
    if (p.width != 640 || p.height != 480)
        return {};
    return rig::thumbnail(asframe(p));
}

// Two pictures agree as a driver's and software's must: in 8 x 8 block
// means no block differs by more than 12 in a channel, at most 3 % of the
// blocks by more than 4.
bool agree(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    return !a.empty() && !b.empty() && rig::comparethumbnails(a, b, rig::Tolerance{12, 4, 3}).match;
}

// The start-up's pictures in software ("-NO3DX"), captured once in a copy of
// the install tree.
std::vector<Picture> softwarepictures(const std::filesystem::path& work)
{
    static std::vector<Picture> pictures;
    if (!pictures.empty())
        return pictures;
    namespace fs = std::filesystem;
    const fs::path tree = work / "software", frames = work / "softwareframes";
    fs::remove_all(tree);
    fs::remove_all(frames);
    fs::create_directories(frames);
    fs::copy(VAROVM_GAME_DIR, tree, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const ProgramRun run = runpasttitle("-NO3DX", "VAROVM_CAPTURE='" + frames.string() + "'", frames, tree.string());
    EXPECT_EQ(run.status, 0) << run.output;
    pictures = capturedframes(frames);
    fs::remove_all(tree);
    fs::remove_all(frames);
    return pictures;
}

bool uniform(const Picture& p)
{
    for (size_t i = 3; i < p.rgb.size(); i++)
        if (p.rgb[i] != p.rgb[i % 3])
            return false;
    return true;
}

// The legal and title pictures as a 16-bit display shows them, and the
// block means of what a run in software showed, the legal picture left out.
struct StartPictures {
    Picture title;
    std::vector<uint8_t> legalmeans, titlemeans;
    std::vector<std::vector<uint8_t>> software;
};

StartPictures startpictures(const std::filesystem::path& work)
{
    StartPictures p;
    Picture legal;
    EXPECT_TRUE(readppm(VAROVM_LEGAL_PICTURE, legal));
    EXPECT_TRUE(readppm(VAROVM_TITLE_PICTURE, p.title));
    p.title = as565(p.title);
    p.legalmeans = blockmeans(as565(legal));
    p.titlemeans = blockmeans(p.title);
    for (const Picture& s : softwarepictures(work)) {
        std::vector<uint8_t> means = blockmeans(s);
        if (!agree(means, p.legalmeans))
            p.software.push_back(std::move(means));
    }
    return p;
}

// A driver's run showed the title and at least one movie picture (not the
// legal picture, the title or a blank screen) as software shows them. Which
// movie pictures a run keeps depends on which frames its display presented, so
// not all. The captures are read from the last, where the title is, and only
// until both are found: comparing every movie picture with every one of
// software's took a quarter of the test's processor time.
void expectsoftwarepictures(const std::filesystem::path& frames, const StartPictures& pictures)
{
    bool titleshown = false;
    int movie = 0;
    const std::vector<std::filesystem::path> names = framenames(frames);
    for (auto name = names.rbegin(); name != names.rend() && !(titleshown && movie > 0); ++name) {
        Picture p;
        if (!readppm(*name, p))
            continue;
        titleshown = titleshown || samepicture(p, pictures.title, 440, 471);
        if (movie > 0 || uniform(p))
            continue;
        const std::vector<uint8_t> means = blockmeans(p);
        if (agree(means, pictures.legalmeans) || agree(means, pictures.titlemeans))
            continue;
        for (const std::vector<uint8_t>& s : pictures.software)
            if (agree(means, s)) {
                movie++;
                break;
            }
    }
    EXPECT_TRUE(titleshown) << "the title picture was never shown";
    EXPECT_GT(movie, 0) << "no movie picture agreed with software's";
}

}  // namespace

// Without registry values the start-up probes the Glide driver, which shows
// the same pictures as the software display; without the Glide stand-in, or
// with a driver that does not load, it falls back to software.
TEST(Program, TheGlideDriverShowsWhatSoftwareShowsAndFallsBack)
{
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("varovm-glide-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    const StartPictures pictures = startpictures(work);
    ASSERT_FALSE(pictures.software.empty());

    struct Case {
        const char* name;
        const char* arguments;
        const char* change;   // to the copied install tree
        bool glide;           // the driver opened a window through a stand-in
        bool glide3;          // through the Glide 3 one
    };
    const Case cases[] = {
        {"driver", "", "", true, false},
        {"driver named by the registry", "", "registry.txt", true, false},
        {"Glide 3 driver named by the registry", "", "registry.txt korvfx2", true, true},
        {"no Glide 3 stand-in: the probes", "", "registry.txt korvfx2 glide3x.so", true, false},
        {"software", "-NO3DX", "", false, false},
        {"no stand-in", "", "glide2x.so", false, false},
        {"broken driver", "", "korven/korvfx1.so", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path tree = work / "game";
        fs::remove_all(tree);
        fs::copy(VAROVM_GAME_DIR, tree, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const std::string change = c.change;
        if (change == "glide2x.so")
            fs::remove(tree / c.change);
        else if (change.rfind("registry.txt", 0) == 0)
            std::ofstream(tree / "registry.txt", std::ios::app)
                << "\"Korven Driver\"=sz:\"" << (change.find("korvfx2") != std::string::npos ? "korvfx2" : "korvfx1")
                << "\"\n\"Group\"=sz:\"3dfx\"\n";
        else if (*c.change)
            std::ofstream(tree / c.change, std::ios::trunc) << "not a library";
        if (change.find("glide3x.so") != std::string::npos)
            fs::remove(tree / "glide3x.so");
        const fs::path frames = work / "frames";
        fs::remove_all(frames);
        fs::create_directories(frames);
        const fs::path trace = work / "glide.txt";
        fs::remove(trace);
        const ProgramRun run = runpasttitle(
            c.arguments, "VAROVM_CAPTURE='" + frames.string() + "' VAROVM_GLIDETRACE='" + trace.string() + "'", frames,
            tree.string());
        EXPECT_EQ(run.status, 0) << run.output;
        std::ifstream in(trace);
        const std::string calls = streamrest<std::string>(in);
        EXPECT_EQ(calls.find("grSstWinOpen") != std::string::npos, c.glide) << calls.substr(0, 2000);
        EXPECT_EQ(calls.find("grBufferSwap") != std::string::npos, c.glide);
        // Only the Glide 3 stand-in is told a vertex layout.
        EXPECT_EQ(calls.find("grVertexLayout") != std::string::npos, c.glide3);
        expectsoftwarepictures(frames, pictures);
    }
    fs::remove_all(work);
}

// korvdx draws only when the option "D3D" asks for it: with the registry
// naming it and "-D3D" the start-up shows its pictures through it, as
// software shows them; without the option it draws in software.
TEST(Program, TheD3DDriverDrawsOnlyWithItsOption)
{
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("varovm-d3d-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    const StartPictures pictures = startpictures(work);
    ASSERT_FALSE(pictures.software.empty());

    for (const bool option : {true, false}) {
        SCOPED_TRACE(option ? "-D3D" : "without -D3D");
        const fs::path tree = work / "game";
        fs::remove_all(tree);
        fs::copy(VAROVM_GAME_DIR, tree, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        std::ofstream(tree / "registry.txt", std::ios::app) << "\"Korven Driver\"=sz:\"korvdx\"\n\"Group\"=sz:\"d3d\"\n";
        const fs::path frames = work / "frames", trace = work / "d3d.txt";
        fs::remove_all(frames);
        fs::create_directories(frames);
        fs::remove(trace);
        const ProgramRun run = runpasttitle(
            option ? "-D3D" : "",
            "VAROVM_CAPTURE='" + frames.string() + "' VAROVM_D3DTRACE='" + trace.string() + "'", frames, tree.string());
        EXPECT_EQ(run.status, 0) << run.output;
        std::ifstream in(trace);
        const std::string calls = streamrest<std::string>(in);
        EXPECT_EQ(calls.find("CreateDevice") != std::string::npos, option) << calls.substr(0, 2000);
        if (option) {
            EXPECT_TRUE(calls.find("Flip") != std::string::npos || calls.find("Blt") != std::string::npos);
        }
        expectsoftwarepictures(frames, pictures);
    }
    fs::remove_all(work);
}

// The player's edits kept by the database's own writer are read by the next
// start-up: each of the four files is checked against its list, so a file of
// another kind in a file's place is named as damaged and the rest read.
TEST(Program, StartUpReadsTheUserDatabaseFiles)
{
    const std::filesystem::path user = std::filesystem::path(gamedir()) / "user";
    const char* const names[] = {"xfer.db", "tmmng.db", "custom.db", "cusplyr.db"};
    auto removeall = [&] {
        for (const char* name : names)
            std::filesystem::remove(user / name);
    };
    removeall();
    const std::string edit = std::string(VAROVM_DBTOOL) + " useredit '" + gamedir() + "' 26 4321 >/dev/null";
    ASSERT_EQ(std::system(edit.c_str()), 0);
    for (const char* name : names)
        ASSERT_TRUE(std::filesystem::exists(user / name)) << name;

    ProgramRun run = runprogram("");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("loaduserdbfiles"), std::string::npos) << run.output;

    std::filesystem::copy_file(user / "xfer.db", user / "tmmng.db", std::filesystem::copy_options::overwrite_existing);
    run = runprogram("");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("loaduserdbfiles - user\\tmmng.db: damaged, not read"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("custom.db"), std::string::npos) << run.output;
    removeall();
}

namespace {

// The program started in the background, its output into a file, the frames
// it presents into a directory.
struct Background {
    pid_t pid = -1;
    std::filesystem::path frames, output, sound;

    // `keytap` and `arm`, when given, are the run's VAROVM_KEYTAP (or, as
    // "input:FILE", its VAROVM_INPUT script) and
    // VAROVM_KEYTAP_ARM; without them the run taps nothing. With `display`
    // (":N") the run opens its window on that X server.
    explicit Background(const std::string& tag, const std::string& directory = gamedir(),
                        const std::string& keytap = "", const std::string& arm = "", const std::string& display = "")
    {
        const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                           ("varovm-" + tag + "-" + std::to_string(getpid()));
        frames = base / "frames";
        output = base / "output";
        sound = base / "sound.wav";
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(frames);
        pid = fork();
        if (pid == 0) {
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || chdir(directory.c_str()) != 0)
                _exit(90);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("VAROVM_CAPTURE", frames.c_str(), 1);
            setenv("VAROVM_AUDIO_WAV", sound.c_str(), 1);
            unsetenv("VAROVM_KEYTAP");
            unsetenv("VAROVM_KEYTAP_ARM");
            unsetenv("VAROVM_INPUT");
            if (keytap.rfind("input:", 0) == 0)
                setenv("VAROVM_INPUT", keytap.c_str() + 6, 1);
            else if (!keytap.empty())
                setenv("VAROVM_KEYTAP", keytap.c_str(), 1);
            if (!arm.empty())
                setenv("VAROVM_KEYTAP_ARM", arm.c_str(), 1);
            if (!display.empty()) {
                setenv("DISPLAY", display.c_str(), 1);
                setenv("SDL_VIDEODRIVER", "x11", 1);
            }
            execl("./varovm", "./varovm", static_cast<char*>(nullptr));
            _exit(91);
        }
    }
    ~Background()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(frames.parent_path());
    }
    bool presented() const { return !std::filesystem::is_empty(frames); }
    // The exit status, or -1 when the program ended otherwise or has not
    // ended within the bound; `ending` then says which, with the threads'
    // stacks of a program that hangs where a debugger can be had.
    int waitexit(std::chrono::seconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = -1;
                if (WIFSIGNALED(status))
                    ending = "ended by signal " + std::to_string(WTERMSIG(status)) +
                             (WCOREDUMP(status) ? " (core dumped)\n" : "\n");
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ending = "still running " + std::to_string(bound.count()) + " s on\n" + stacks();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::string text() const
    {
        std::ifstream in(output);
        return ending + streamrest<std::string>(in);
    }

private:
    std::string ending;   // how a run that gave no status ended

    std::string stacks() const
    {
        const std::string command = "gdb -p " + std::to_string(pid) +
                                    " -batch -ex 'thread apply all bt' 2>/dev/null | grep -E '^(Thread|#)' | head -300";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, pipe))
                out += line;
            pclose(pipe);
        }
        return out;
    }
};

}

// Ctrl+C and kill close the main window: the program goes down in order, on
// its main thread through its exit list, and ends with status 0 (a program
// that ignored the signal would run on; one killed by it has no status).
TEST(Program, TerminationSignalsEndItInOrder)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Background program(std::string("signal") + std::to_string(signal));
        ASSERT_GT(program.pid, 0);
        // The window is up once the first picture has been presented.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (!program.presented() && std::chrono::steady_clock::now() < deadline &&
               waitpid(program.pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(program.presented()) << program.text();
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(program.pid, signal), 0);
        EXPECT_EQ(program.waitexit(std::chrono::seconds(120)), 0) << program.text();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        EXPECT_EQ(program.text().find("Abort message:"), std::string::npos) << program.text();
        std::printf("ended %lld ms after signal %d\n", static_cast<long long>(took.count()), signal);
    }
}

namespace {

// A picture of the match from the broadcast camera: most of the middle of
// the screen is one surface, the pitch (grass under most skies; lighter
// under some), not the blue sky of the title nor the dark of a fade.
bool matchpicture(const Picture& p)
{
    if (p.width != 640 || p.height != 480)
        return false;
    std::vector<const uint8_t*> cells;
    for (int y = 200; y < 340; y += 4)
        for (int x = 220; x < 420; x += 4)
            cells.push_back(&p.rgb[(static_cast<size_t>(y) * 640 + x) * 3]);
    const auto channel = [&cells](int c) {
        std::vector<uint8_t> v;
        for (const uint8_t* cell : cells)
            v.push_back(cell[c]);
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return int(v[v.size() / 2]);
    };
    const int r = channel(0), g = channel(1), b = channel(2);
    if (r + g + b < 150 || (b > r && b > g))
        return false;
    size_t near = 0;
    for (const uint8_t* cell : cells)
        near += std::abs(cell[0] - r) <= 24 && std::abs(cell[1] - g) <= 24 && std::abs(cell[2] - b) <= 24;
    return near * 5 >= cells.size() * 3;
}

// The samples of a WAV file the sound stand-in wrote (16-bit stereo after a
// 44-byte header), left and right in turn.
std::vector<int16_t> wavsamples(const std::filesystem::path& wav)
{
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes = streamrest<std::vector<char>>(in);
    std::vector<int16_t> samples(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

}

namespace {

// The install tree, linked file by file into `tree` (cp -al), without the
// entries of `leaveout` (paths relative to the tree as it is laid out). Where
// the temporary directory is on another file system than the build, links
// cannot be made and the files are copied.
void linktree(const std::filesystem::path& tree, const std::vector<std::string>& leaveout)
{
    namespace fs = std::filesystem;
    fs::remove_all(tree);
    fs::create_directories(tree.parent_path());
    const std::string from = std::string("'") + VAROVM_GAME_DIR + "' '" + tree.string() + "'";
    const std::string command = "cp -al " + from + " 2>/dev/null || { rm -rf '" + tree.string() + "' && cp -a " + from + "; }";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const std::string& l : leaveout) {
        ASSERT_TRUE(fs::exists(tree / l)) << l;
        fs::remove_all(tree / l);
    }
}

// Where the sound file has got to: its samples so far.
size_t wavposition(const std::filesystem::path& wav)
{
    std::error_code e;
    const uintmax_t size = std::filesystem::file_size(wav, e);
    return e || size <= 44 ? 0 : static_cast<size_t>((size - 44) / 2);
}

double rms(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    to = std::min(to, samples.size());
    double sum = 0;
    for (size_t i = from; i < to; i++)
        sum += double(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

constexpr size_t WAVSECOND = 22050 * 2;

}  // namespace

namespace {

// The pictures of a run, looked at as they are written: how many were of the
// match and whether they moved.
struct MatchWatch {
    size_t looked = 0;
    int matchframes = 0;
    bool moved = false;
    Picture first;

    void look(const std::filesystem::path& frames)
    {
        const std::vector<std::filesystem::path> names = framenames(frames);
        for (; looked < names.size(); looked++) {
            Picture p;
            if (!readppm(names[looked], p) || !matchpicture(p))
                continue;
            if (matchframes++ == 0)
                first = p;
            else if (p.rgb != first.rgb)
                moved = true;
        }
    }
    bool playing() const { return matchframes >= 2 && moved; }
};

bool running(const Background& program)
{
    return program.pid > 0 && waitpid(program.pid, nullptr, WNOHANG) == 0;
}

}  // namespace

// Left alone the program goes from the title into the demo match: the match
// is drawn from the broadcast camera and moves, and the crowd is heard. A key
// during the match ends the demo at once; the attract mode is then not due,
// and the main menu that follows is left by its quit command (F12 and the
// question's yes), ending the run normally. Without the key the program would never end by itself, and the
// demo's part would play on for well over a minute. Beside it, in a tree of
// its own, a second run is ended during its match by a termination signal,
// in order, as a closed window ends it.
namespace {

// An X server of the test's own (Xvfb, white root), for a run that draws
// into a real window. `number` stays 0 when Xvfb or xwd is not installed.
struct XServer {
    int number = 0;
    bool started = false;
    std::filesystem::path dir;

    XServer()
    {
        if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xwd >/dev/null 2>&1") != 0)
            return;
        dir = std::filesystem::temp_directory_path() / ("varovm-xserver-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        // A display number no other server holds (the window tests take 100..899).
        for (int n = 900 + getpid() % 90; n < 1000 && !number; n++)
            if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                number = n;
        if (!number)
            return;
        const std::string start = "Xvfb " + display() + " -screen 0 800x600x24 -wr -nolisten tcp >/dev/null 2>&1 & echo $! > " +
                                  (dir / "pid").string();
        started = std::system(start.c_str()) == 0 &&
                  waitfor([&] { return std::system(("xwd -root -silent -display " + display() + " > /dev/null 2>&1").c_str()) == 0; },
                          [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    }
    ~XServer()
    {
        if (dir.empty())
            return;
        if (std::filesystem::exists(dir / "pid"))
            if (std::system(("kill $(cat " + (dir / "pid").string() + ") 2>/dev/null").c_str()) != 0)
            std::fprintf(stderr, "the X server %s was gone before its end\n", display().c_str());
        std::filesystem::remove_all(dir);
    }
    std::string display() const { return ":" + std::to_string(number); }
    // The whole screen as it shows now; empty when it could not be had.
    std::string shot() const
    {
        const std::filesystem::path file = dir / "shot";
        if (std::system(("xwd -root -silent -display " + display() + " > " + file.string() + " 2>/dev/null").c_str()) != 0)
            return {};
        std::ifstream in(file, std::ios::binary);
        return streamrest<std::string>(in);
    }
};

// The program's window in a screen dump: the box of what is not the white
// root, brought to 640 x 480 by the pixel under each point.
Picture windowinshot(const std::string& dump)
{
    int w = 0, h = 0;
    xwdsize(dump, w, h);
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (dumppixel(dump, x, y) != 0xFFFFFF) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    Picture p;
    if (right < left || bottom < top)
        return p;
    p.width = 640;
    p.height = 480;
    p.rgb.resize(size_t(640) * 480 * 3);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const int64_t v = dumppixel(dump, left + x * (right - left + 1) / 640, top + y * (bottom - top + 1) / 480);
            uint8_t* o = &p.rgb[(size_t(y) * 640 + x) * 3];
            o[0] = uint8_t(v >> 16), o[1] = uint8_t(v >> 8), o[2] = uint8_t(v);
        }
    return p;
}

}  // namespace

TEST(Program, TheDemoMatchIsSeenAndHeardAndAKeyOrASignalEndsIt)
{
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("varovm-demoend-" + std::to_string(getpid()));
    const fs::path tree = work / "tree", arm = work / "tap";
    linktree(tree, {});
    // The signalled run draws into a real window on an X server of its own
    // where one can be had.
    const XServer x;
    if (x.number) {
        ASSERT_TRUE(x.started) << "Xvfb did not start on " << x.display();
    }
    {
        // F12 and the pop-up's yes in turns, once the file `arm` exists: the
        // key ends the demo, and the yes the main menu's quit it leads to.
        Background keyed("demokey", gamedir(), "input:" + quitscript(200), arm.string());
        Background signalled("demosignal", tree.string(), "", "", x.number ? x.display() : "");
        ASSERT_GT(keyed.pid, 0);
        ASSERT_GT(signalled.pid, 0);
        // The title stays 36 s before the demo starts: wait on what is shown,
        // with a bound far beyond that on a loaded machine.
        MatchWatch keywatch, signalwatch;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(500);
        while (!(keywatch.playing() && signalwatch.playing()) && std::chrono::steady_clock::now() < deadline &&
               running(keyed) && running(signalled)) {
            keywatch.look(keyed.frames);
            signalwatch.look(signalled.frames);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        for (const auto& [watch, program] : {std::pair{&keywatch, &keyed}, std::pair{&signalwatch, &signalled}}) {
            ASSERT_GE(watch->matchframes, 2) << "no picture of the match was shown\n" << program->text();
            EXPECT_TRUE(watch->moved) << "the match pictures never changed";
        }
        // Eight seconds of play to listen to, as the sound files have them.
        const size_t keyfrom = wavposition(keyed.sound), signalfrom = wavposition(signalled.sound);
        ASSERT_TRUE(waitfor([&] {
            return (wavposition(keyed.sound) >= keyfrom + 8 * WAVSECOND || !running(keyed)) &&
                   (wavposition(signalled.sound) >= signalfrom + 8 * WAVSECOND || !running(signalled));
        }));
        ASSERT_TRUE(running(keyed)) << keyed.text();
        ASSERT_TRUE(running(signalled)) << signalled.text();
        if (x.number) {
            // The window on the X server shows the match too.
            bool shown = false;
            EXPECT_TRUE(waitfor([&] { return (shown = matchpicture(windowinshot(x.shot()))) || !running(signalled); },
                                [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }) &&
                        shown)
                << "the window never showed the match\n" << signalled.text();
        }
        const size_t keyat = wavposition(keyed.sound), signalat = wavposition(signalled.sound);
        std::ofstream(arm) << "tap\n";
        ASSERT_EQ(kill(signalled.pid, SIGTERM), 0);

        EXPECT_EQ(keyed.waitexit(std::chrono::seconds(120)), 0) << keyed.text();
        EXPECT_EQ(signalled.waitexit(std::chrono::seconds(120)), 0) << signalled.text();
        for (const Background* program : {&keyed, &signalled}) {
            EXPECT_EQ(program->text().find("Abort message:"), std::string::npos) << program->text();
            // The sound file is whole once the program has ended.
            const std::vector<int16_t> sound = wavsamples(program->sound);
            const size_t at = program == &keyed ? keyat : signalat;
            EXPECT_GT(rms(sound, at - 8 * WAVSECOND, at), 50.0) << "the match is silent";
            // Nothing the program played clipped: the movies, the title, the
            // line-up and the match with its whistle, crowd and commentary.
            std::string where;   // the first clipped samples' times, to find what clipped
            size_t full = 0;
            for (size_t i = 0; i < sound.size(); i++)
                if (sound[i] == 32767 || sound[i] == -32768) {
                    if (full++ < 8)
                        where += " " + std::to_string(double(i) / WAVSECOND) + " s";
                }
            EXPECT_EQ(full, 0u) << "samples at full scale of " << sound.size() << " in the "
                                << (program == &keyed ? "keyed" : "signalled") << " run, at" << where;
        }
        // The key ended the demo, not the demo's own end: the run went on for
        // far less than the rest of the match's part.
        const size_t after = wavposition(keyed.sound) - keyat;
        std::printf("the run ended %.1f s of sound after the key was armed\n", double(after) / WAVSECOND);
        EXPECT_LT(after, 45 * WAVSECOND) << "the key did not end the demo";
    }
    fs::remove_all(work);
}

// The intro movies' sound tracks are what is heard while they play; before
// the title (without its music) and after it, nothing is. Where the sound
// file had got to is noted when the first movie picture and the title are
// seen, which is never earlier than they were shown.
TEST(Program, TheIntroMoviesAreHeardWhileTheyPlayAndNothingElse)
{
    namespace fs = std::filesystem;
    const fs::path tree = fs::temp_directory_path() / ("varovm-moviesoundtree-" + std::to_string(getpid()));
    linktree(tree, {"audio/musc"});
    Picture legal, title;
    ASSERT_TRUE(readppm(VAROVM_LEGAL_PICTURE, legal));
    ASSERT_TRUE(readppm(VAROVM_TITLE_PICTURE, title));
    legal = as565(legal);
    title = as565(title);
    const std::vector<uint8_t> legalmeans = blockmeans(legal);
    {
        Background program("moviesound", tree.string());
        ASSERT_GT(program.pid, 0);
        size_t moviestart = 0, titleat = 0;
        bool movie = false, titleshown = false;
        size_t looked = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (!titleshown && std::chrono::steady_clock::now() < deadline &&
               waitpid(program.pid, nullptr, WNOHANG) == 0) {
            const std::vector<fs::path> names = framenames(program.frames);
            for (; looked < names.size() && !titleshown; looked++) {
                const size_t at = wavposition(program.sound);
                Picture p;
                if (!readppm(names[looked], p))
                    continue;
                if (samepicture(p, title, 440, 471)) {
                    titleshown = true;
                    titleat = at;
                } else if (!movie && !uniform(p) && !agree(blockmeans(p), legalmeans)) {
                    movie = true;
                    moviestart = at;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(movie) << "no movie picture was shown\n" << program.text();
        ASSERT_TRUE(titleshown) << "the title was never shown\n" << program.text();
        // Two seconds of the title to listen to.
        const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (wavposition(program.sound) < titleat + 2 * WAVSECOND && std::chrono::steady_clock::now() < later)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(kill(program.pid, SIGTERM), 0);
        EXPECT_EQ(program.waitexit(std::chrono::seconds(120)), 0) << program.text();
        EXPECT_EQ(program.text().find("Abort message:"), std::string::npos) << program.text();

        const std::vector<int16_t> sound = wavsamples(program.sound);
        ASSERT_GE(sound.size(), titleat + WAVSECOND);
        ASSERT_LT(moviestart, titleat);
        const double movies = rms(sound, moviestart, titleat);
        const double after = rms(sound, titleat + WAVSECOND / 2, sound.size());
        std::printf("movies %.1f, after the title %.1f (RMS)\n", movies, after);
        EXPECT_GT(movies, 200.0) << "the movies are not heard";
        EXPECT_LT(after, 1.0) << "something is heard after the movies";
    }
    fs::remove_all(tree);
}

// With no sound data at all (no audio folder, no movies) the program still
// goes through its start-up into the front end and out, heard as silence.
TEST(Program, WithoutSoundDataTheRunIsSilentAndEndsNormally)
{
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("varovm-nosound-" + std::to_string(getpid()));
    const fs::path tree = work / "tree", wav = work / "sound.wav";
    linktree(tree, {"audio", "cd/VIDEO"});
    const ProgramRun run = runprogram("", std::string("VAROVM_AUDIO_WAV='") + wav.string() + "' " + TAPPING,
                                      tree.string());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Abort message:"), std::string::npos) << run.output;
    const std::vector<int16_t> sound = wavsamples(wav);
    EXPECT_FALSE(sound.empty()) << "the sound driver never started";
    EXPECT_EQ(rms(sound, 0, sound.size()), 0.0);
    fs::remove_all(work);
}

// Without the sound driver the start-up ends with the sound library's report.
TEST(Program, WithoutTheSoundDriverStartUpEndsWithItsReport)
{
    namespace fs = std::filesystem;
    const fs::path tree = fs::temp_directory_path() / ("varovm-nodriver-" + std::to_string(getpid()));
    linktree(tree, {"qzcsnd.so"});
    const ProgramRun run = runprogram("", TAPPING, tree.string());
    EXPECT_NE(run.output.find("iSNDloaddll - COULDN'T LOAD/FIND QZCSND.DLL. THIS SHOULD BE IN THE SAME "
                              "DIRECTORY AS THE GAME."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Abort message:"), std::string::npos) << run.output;
    EXPECT_NE(run.status, -1) << "the program did not end by itself";
    fs::remove_all(tree);
}
