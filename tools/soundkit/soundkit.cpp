// soundkit: our own sound data, generated at data-build time.
//
//   soundkit write SOURCEDIR GAMEDIR LIST MANIFEST
//       writes every sound file of the data set into the install tree, the
//       list of written files (one a line, for the loader's check table) and
//       a manifest with each file's size, CRC-16 and contents; a file over
//       its buffer or a damaged source fails with status 1.
//   soundkit check GAMEDIR
//       reads every sound file of an install tree back through the game's
//       readers and reports its signature, counts and durations, and the
//       phrases that are silent.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>

#include "soundkit/kit.h"
#include "soundkit/kitcheck.h"

namespace {

int write(const char* source, const char* game, const char* list, const char* manifest)
{
    soundkit::Kit kit;
    kit.source = source;
    kit.game = game;
    // What espeak-ng said is kept beside the list; SOUNDKIT_ESPEAK names
    // another library (one that cannot be loaded leaves the phrases silent).
    kit.speechcache = (std::filesystem::path(list).parent_path() / "speechcache").string();
    if (const char* espeak = std::getenv("SOUNDKIT_ESPEAK"))
        kit.espeak = espeak;
    soundkit::writeall(kit);
    if (kit.failed)
        return 1;
    std::ofstream names(list, std::ios::binary), man(manifest, std::ios::binary);
    man << "speech: " << kit.speechversion << '\n';
    for (const soundkit::KitFile& f : kit.files) {
        names << f.name << '\n';
        char line[64];
        std::snprintf(line, sizeof line, "%10u  %04X  ", f.size, f.crc);
        man << line << f.name << "  " << f.what << '\n';
    }
    for (const std::string& r : kit.report)
        man << "report: " << r << '\n';
    for (const std::string& r : kit.report)
        std::printf("soundkit: %s\n", r.c_str());
    if (!names || !man) {
        std::fprintf(stderr, "soundkit: cannot write %s or %s\n", list, manifest);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "write") == 0)
        return write(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 3 && std::strcmp(argv[1], "check") == 0)
        return soundkit::check(argv[2], stdout);
    std::fprintf(stderr, "usage: soundkit write SOURCEDIR GAMEDIR LIST MANIFEST\n       soundkit check GAMEDIR\n");
    return 2;
}
