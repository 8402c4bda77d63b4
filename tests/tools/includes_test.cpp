// The layering, kept by reading every #include line under src/. A file in
// src/os or src/lib/X may include only its own folder and the folders before
// it; the motion library uses only os, core and io. The game folders stand
// above the platform and the motion library in an order of their own, and
// each may include only itself, the folders before it and what stands below
// the game; a lower folder reaches a higher one through a hook the higher
// registers, which the message of an upward include names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "os/tempdir.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> ORDER = {"os",         "lib/core", "lib/io",     "lib/net",
                                        "lib/window", "lib/gfx",  "lib/korven", "lib/sound"};

// The game, lowest first.
const std::vector<std::string> GAME = {"link", "shell", "db", "match", "runner", "audio", "present", "fe", "app"};

// How the folders below reach a game folder, for the message.
const std::map<std::string, std::string> HOOKS = {
    {"shell", "a hook the shell registers with the links"},
    {"db", "a hook the database registers with the folder below it"},
    {"match", "the match registers what it keeps of a lower folder itself (as matchstate.cpp does with "
              "tourmatchsides)"},
    {"runner", "nothing in the game calls the runner but the front end and the program's top"},
    {"audio", "the hooks the audio registers: aisetdefaultservices (match/matchservices.h), aisetscenesoundhook "
              "(match/scenes.h), setmatchsimcommentary (runner/matchsim.h), dbsetchantscall (db/database.h), "
              "setmovieaudiocalls (shell/movies.h)"},
    {"present", "the tables the presentation registers: registermatchpresentation (MatchFrameCalls, "
                "MatchPresentCalls in match/matchloop.h), cmtsetviewpointhook (audio/commentary.h)"},
    {"fe", "frontendcalls (shell/fecalls.h), which the front end registers"},
    {"app", "nothing calls the program's top: move what the folders below share down (as exitwithmessage "
            "to shell/exitmessage.h and runstate to fe/frontend.h)"},
};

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
    const auto game = std::find(GAME.begin(), GAME.end(), folder);
    if (game != GAME.end()) {
        *allowed = ORDER;
        allowed->push_back("motion");
        allowed->insert(allowed->end(), GAME.begin(), game + 1);
        return true;
    }
    return false;
}

// What the message of a game folder's upward include adds: the way up.
std::string hookfor(const std::string& target)
{
    const auto at = HOOKS.find(target);
    return at == HOOKS.end() ? std::string() : "; reach " + target + " through " + at->second;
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
        const bool game = std::find(GAME.begin(), GAME.end(), folderof(rel)) != GAME.end();
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::string target;
            if (!includedname(line, &target))
                continue;
            if (target.find('/') == std::string::npos)
                continue;   // a header beside the file
            if (std::find(allowed.begin(), allowed.end(), folderof(target)) == allowed.end())
                bad.push_back(rel + ":" + std::to_string(number) + ": includes \"" + target + "\"" +
                              (game ? hookfor(folderof(target)) : std::string()));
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

TEST(Layering, PlatformAndGameFoldersIncludeOnlyTheFoldersBeforeThem)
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
        "match/engine.cpp:1: includes \"present/display.h\"" + hookfor("present"),
        "motion/motion.cpp:2: includes \"lib/gfx/shape.h\"",
        "os/files.cpp:2: includes \"lib/core/bytes.h\"",
    };
    EXPECT_EQ(violations(tree.path / "src"), expected);
}

// Each game folder may include the platform, the motion library, itself and
// the game folders before it; an include of a later one names the hook.
TEST(Layering, TheCheckFindsGameIncludesUpTheOrder)
{
    TempDir tree;
    tree.put("src/link/links.cpp", "#include \"link/placeholders.h\"\n#include \"shell/paths.h\"\n");
    tree.put("src/shell/movies.cpp", "#include \"lib/sound/sndstream.h\"\n#include \"audio/audio.h\"\n");
    tree.put("src/db/dbstore.cpp", "#include \"shell/fecalls.h\"\n#include \"fe/frontend.h\"\n");
    tree.put("src/match/scenes.cpp",
             "#include \"motion/motion.h\"\n#include \"db/database.h\"\n#include \"runner/matchsim.h\"\n");
    tree.put("src/runner/matchsim.cpp", "#include \"match/engine.h\"\n#include \"app/attract.h\"\n");
    tree.put("src/audio/cmtcrowd.cpp", "#include \"runner/matchsim.h\"\n#include \"present/camera.h\"\n");
    tree.put("src/present/view.cpp", "#include \"audio/audio.h\"\n#include \"fe/frontend.h\"\n");
    tree.put("src/fe/launch.cpp", "#include \"present/playmatch.h\"\n#include \"app/runloop.h\"\n");
    tree.put("src/app/gamemain.cpp", "#include \"fe/frontend.h\"\n#include \"link/placeholders.h\"\n");
    const std::vector<std::string> expected = {
        "audio/cmtcrowd.cpp:2: includes \"present/camera.h\"" + hookfor("present"),
        "db/dbstore.cpp:2: includes \"fe/frontend.h\"" + hookfor("fe"),
        "fe/launch.cpp:2: includes \"app/runloop.h\"" + hookfor("app"),
        "link/links.cpp:2: includes \"shell/paths.h\"" + hookfor("shell"),
        "match/scenes.cpp:3: includes \"runner/matchsim.h\"" + hookfor("runner"),
        "present/view.cpp:2: includes \"fe/frontend.h\"" + hookfor("fe"),
        "runner/matchsim.cpp:2: includes \"app/attract.h\"" + hookfor("app"),
        "shell/movies.cpp:2: includes \"audio/audio.h\"" + hookfor("audio"),
    };
    EXPECT_EQ(violations(tree.path / "src"), expected);
    EXPECT_NE(hookfor("present").find("registermatchpresentation"), std::string::npos);
}

}
