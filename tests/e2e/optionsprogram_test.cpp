// The options as a player keeps them: the program run headless in its own
// copy of the install tree, driven by an input script through the options
// screen, judged by the file it leaves and the save tool's check of it.
#include <gtest/gtest.h>

#include <sys/resource.h>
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

std::string optionsrunfile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return streamrest<std::string>(in);
}

// The output of a command, and its exit code (-1 when it did not exit).
int optionsruncommand(const std::string& command, std::string& output)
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

// The run's folder, gone when the test ends however it ends.
struct OptionsRunFolder {
    fs::path path;
    explicit OptionsRunFolder(const fs::path& p) : path(p)
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~OptionsRunFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};


}  // namespace

// Main menu, the options, the sound tab, the music volume moved, saved, then
// quit from the options: the file holds the record with both magic words and
// the new volume, which the shut-down's save kept, and the save tool takes it.
TEST(OptionsProgram, AVolumeSavedFromTheOptionsScreenIsInTheFileAfterTheRun)
{
    const OptionsRunFolder folder(fs::temp_directory_path() / ("varovm-options-" + std::to_string(getpid())));
    const fs::path& base = folder.path;
    const fs::path tree = base / "game", script = base / "script.txt", screenlog = base / "screens.txt",
                   frames = base / "frames";
    fs::create_directories(frames);
    fs::copy(VAROVM_GAME_DIR, tree, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // The main menu stays a moment, as a player looks at it, so that its
    // pictures are among those kept.
    std::ofstream(script) << "0 wait feflow06 tap 0x39\n"
                             "+1000 choose fe15\n"
                             "0 wait feflow15\n"
                             "+0 choose tbb4\n"
                             "+0 choose lst4:5\n"
                             "+0 read lst4\n"
                             "+0 choose save\n"
                             "0 wait feflow86\n"
                             "+0 choose fe09\n"
                             "0 wait feflow15\n"
                             "+0 choose quit\n"
                             "0 wait feflow37\n"
                             "+0 choose yes\n";
    const double before = framecheck::childseconds();
    std::string output;
    // A run that hangs is killed after a bound far beyond a healthy run on
    // a loaded machine, so no program is left behind.
    const int status = optionsruncommand("cd '" + tree.string() + "' && VAROVM_INPUT='" + script.string() +
                                             "' VAROVM_SCREENLOG='" + screenlog.string() + "' VAROVM_CAPTURE='" +
                                             frames.string() + "' VAROVM_CAPTURE_EVERY=2 VAROVM_TIMESCALE=4 timeout -s KILL 600 ./varovm 2>&1",
                                         output);
    std::printf("the options run took %.1f s of processor time\n", framecheck::childseconds() - before);
    const std::string said = "screen log:\n" + optionsrunfile(screenlog) + "output:\n" + output;
    EXPECT_EQ(status, 0) << said;

    // The volume line as the screen showed it after the move.
    std::string shown;
    std::ifstream log(screenlog);
    for (std::string line; std::getline(log, line);)
        if (line.rfind("text lst4 \"", 0) == 0)
            shown = line.substr(11, line.size() - 12);
    std::vector<int> values;
    for (size_t at = 0; at <= shown.size() && !shown.empty();) {
        const size_t end = std::min(shown.find("\\n", at), shown.size());
        values.push_back(std::stoi(shown.substr(at, end - at)));
        at = end + 2;
    }
    ASSERT_EQ(values.size(), 12u) << said;
    EXPECT_NE(values[5], 65) << "the music volume did not move from its default";

    const std::string saved = optionsrunfile(tree / "user" / "options.sav");
    ASSERT_EQ(saved.size(), 96u) << said;
    EXPECT_EQ(saved.substr(0, 8), "ORAVORAV");
    EXPECT_EQ(uint8_t(saved[25]), values[5]);
    std::string checked;
    EXPECT_EQ(optionsruncommand(std::string(VAROVM_SAVETOOL) + " check '" + (tree / "user" / "options.sav").string() +
                                    "' 2>&1",
                                checked),
              0)
        << checked;
    EXPECT_EQ(checked, "ok options\n");

    // The pictures showed the main menu, then the options screen.
    framecheck::Kit kit(tree, base);
    std::vector<std::string> seen;
    for (const fs::path& name : framecheck::framenames(frames)) {
        framecheck::Picture frame;
        if (!framecheck::readppm(name, frame))
            continue;
        for (const char* screen : {"feflow06", "feflow15"})
            if (kit.shows(frame, screen) && (seen.empty() || seen.back() != screen))
                seen.push_back(screen);
    }
    ASSERT_GE(seen.size(), 2u) << said;
    EXPECT_EQ(seen[0], "feflow06");
    EXPECT_EQ(seen[1], "feflow15");
}
