// The platform's layering, kept by reading every #include line under src/.
// A file in src/os or src/lib/X may include only its own folder and the
// folders before it; the motion library uses only os, core and io. Game
// folders may include the whole platform and each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/tempdir.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> ORDER = {"os",         "lib/core", "lib/io",     "lib/net",
                                        "lib/window", "lib/gfx",  "lib/korven", "lib/sound"};

// The layering folder of a path under src/: "lib/gfx", "match", ...
std::string folderof(const std::string& path)
{
    const size_t slash = path.find('/');
    if (slash == std::string::npos)
        return {};
    const std::string first = path.substr(0, slash);
    if (first == "lib") {
        const size_t second = path.find('/', slash + 1);
        return second == std::string::npos ? first : path.substr(0, second);
    }
    return first;
}

// What a folder may include, or nothing when it is free to include anything.
bool limited(const std::string& folder, std::vector<std::string>* allowed)
{
    const auto at = std::find(ORDER.begin(), ORDER.end(), folder);
    if (at != ORDER.end()) {
        allowed->assign(ORDER.begin(), at + 1);
        return true;
    }
    if (folder == "motion") {
        *allowed = {"os", "lib/core", "lib/io", "motion"};
        return true;
    }
    return false;
}

// The quoted name of an #include line, or nothing.
bool includedname(const std::string& line, std::string* name)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return false;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != '"')
        return false;
    const size_t end = line.find('"', at + 1);
    if (end == std::string::npos)
        return false;
    *name = line.substr(at + 1, end - at - 1);
    return true;
}

std::vector<std::string> violations(const fs::path& src)
{
    std::vector<std::string> bad;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        const std::string rel = fs::relative(entry.path(), src).generic_string();
        std::vector<std::string> allowed;
        if (!limited(folderof(rel), &allowed))
            continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::string target;
            if (!includedname(line, &target))
                continue;
            if (target.find('/') == std::string::npos)
                continue;   // a header beside the file
            if (std::find(allowed.begin(), allowed.end(), folderof(target)) == allowed.end())
                bad.push_back(rel + ":" + std::to_string(number) + ": includes \"" + target + "\"");
        }
    }
    std::sort(bad.begin(), bad.end());
    return bad;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

TEST(Layering, PlatformFoldersIncludeOnlyTheFoldersBeforeThem)
{
    const std::vector<std::string> bad = violations(fs::path(VAROVM_SOURCE_DIR) / "src");
    EXPECT_TRUE(bad.empty()) << joined(bad);
}

TEST(Layering, TheCheckFindsIncludesOfLaterAndGameFolders)
{
    TempDir tree;
    tree.put("src/os/files.cpp", "#include \"os/files.h\"\n#include \"lib/core/bytes.h\"\n");
    tree.put("src/lib/core/timer.cpp", "#include <vector>\n#include \"lib/core/timer.h\"\n#include \"lib/net/connection.h\"\n");
    tree.put("src/lib/gfx/lines.cpp", "#include \"lib/window/window.h\"\n#include \"lines.h\"\n  #  include \"shell/paths.h\"\n");
    tree.put("src/motion/motion.cpp", "#include \"lib/io/bigfile.h\"\n#include \"lib/gfx/shape.h\"\n");
    tree.put("src/match/engine.cpp", "#include \"present/display.h\"\n#include \"lib/sound/sndstream.h\"\n");
    const std::vector<std::string> expected = {
        "lib/core/timer.cpp:3: includes \"lib/net/connection.h\"",
        "lib/gfx/lines.cpp:3: includes \"shell/paths.h\"",
        "motion/motion.cpp:2: includes \"lib/gfx/shape.h\"",
        "os/files.cpp:2: includes \"lib/core/bytes.h\"",
    };
    EXPECT_EQ(violations(tree.path / "src"), expected);
}

}
