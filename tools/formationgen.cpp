// formationgen: the formation archive from the formation model.
//
//   formationgen MODEL ARCHIVE
//
// MODEL is data/match/formations.txt (see formationkit.cpp). The output is
// the same bytes every run.
#include <cstdio>
#include <fstream>
#include <vector>

#include "matchkit.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: formationgen MODEL ARCHIVE\n", stderr);
        return 2;
    }
    std::vector<uint8_t> image;
    if (!makeformationarchive(argv[1], image))
        return 1;
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    if (!out) {
        std::fprintf(stderr, "formationgen: %s: cannot write the archive\n", argv[2]);
        return 1;
    }
    return 0;
}
