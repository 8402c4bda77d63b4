// lookgen: the match look of our data set.
//
//   lookgen write SOURCEDIR GAMEDIR LIST   every file of the kit into GAMEDIR
//                                          (the install tree), their names
//                                          one a line into LIST
//   lookgen sheet SOURCEDIR OUTDIR         PPM contact sheets of the models
//                                          and banks into OUTDIR
//
// SOURCEDIR is the source tree: data/look holds the authored texts (venue
// themes, advertising names), data/match/skeleton.txt the bone lengths the
// motions use, data/db/fcdb.txt the teams and their kits.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "look/look.h"


namespace {

bool writefile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // Only a changed file is rewritten, so that what depends on it is not
    // rebuilt for nothing.
    {
        std::ifstream old(path, std::ios::binary);
        if (old) {
            std::vector<uint8_t> was((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
            if (was == bytes)
                return true;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

int usage()
{
    std::fputs("usage: lookgen write SOURCEDIR GAMEDIR LIST\n"
               "       lookgen sheet SOURCEDIR OUTDIR\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string command = argv[1];
    look::LookInputs in;
    std::string error;
    if (!look::readinputs(argv[2], in, error)) {
        std::fprintf(stderr, "lookgen: %s\n", error.c_str());
        return 1;
    }
    const look::FileSet files = look::lookfiles(in);
    for (const auto& [name, bytes] : files)
        if (bytes.empty()) {
            std::fprintf(stderr, "lookgen: %s came out empty\n", name.c_str());
            return 1;
        }
    if (command == "write" && argc == 5) {
        std::string list;
        for (const auto& [name, bytes] : files) {
            if (!writefile(std::filesystem::path(argv[3]) / name, bytes)) {
                std::fprintf(stderr, "lookgen: cannot write %s\n", name.c_str());
                return 1;
            }
            list += name + "\n";
        }
        // The list is the step's stamp: always written.
        std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
        out << list;
        if (!out) {
            std::fprintf(stderr, "lookgen: cannot write %s\n", argv[4]);
            return 1;
        }
        return 0;
    }
    if (command == "sheet" && argc == 4) {
        std::map<std::string, look::Canvas> sheets;
        look::contactsheets(in, files, sheets);
        for (const auto& [name, canvas] : sheets)
            if (!writefile(std::filesystem::path(argv[3]) / (name + ".ppm"), canvas.ppm())) {
                std::fprintf(stderr, "lookgen: cannot write %s.ppm\n", name.c_str());
                return 1;
            }
        return 0;
    }
    return usage();
}
