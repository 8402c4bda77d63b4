// motiongen: the figure's motions from joint-angle curves.
//
//   motiongen SKELETON MOTIONS ARCHIVE [PLAYERANIMS TABLE]
//
// SKELETON (data/match/skeleton.txt) places the 16 joints; MOTIONS
// (data/match/motions.txt) names the rest pose and the locomotion cycles;
// PLAYERANIMS (data/match/playeranims.txt) numbers the animations that name
// them, written as the player animation block TABLE (aiseqs.tbi). The output
// is the same bytes every run (see motionkit.cpp).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "matchkit.h"

namespace {

bool writefile(const char* path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (out)
        return true;
    std::fprintf(stderr, "motiongen: %s: cannot write\n", path);
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 6) {
        std::fputs("usage: motiongen SKELETON MOTIONS ARCHIVE [PLAYERANIMS TABLE]\n", stderr);
        return 2;
    }
    std::vector<uint8_t> bank, table;
    if (!makemotionkit(argv[1], argv[2], argc == 6 ? argv[4] : "", bank, argc == 6 ? &table : nullptr))
        return 1;
    if (!writefile(argv[3], bank))
        return 1;
    if (argc == 6 && !writefile(argv[5], table))
        return 1;
    return 0;
}
