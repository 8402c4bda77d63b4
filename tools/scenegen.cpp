// scenegen: the scene scripts of the data set.
//
//   scenegen SCENES DIRECTORY
//
// SCENES is data/match/scenes.txt (scenekit.cpp says what it holds); one
// file a script goes into DIRECTORY, the same bytes every run.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "matchkit.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: scenegen SCENES DIRECTORY\n", stderr);
        return 2;
    }
    std::vector<SceneScriptFile> scripts;
    if (!makescenescripts(argv[1], scripts))
        return 1;
    for (const SceneScriptFile& s : scripts) {
        const std::string path = std::string(argv[2]) + "/" + s.name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "scenegen: %s: cannot write\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
