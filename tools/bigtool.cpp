// bigtool: builds and lists archives.
//
//   bigtool build [-c] ARCHIVE [NAME=]FILE...   write an archive ("BIGF", or
//                                               the compact form with -c);
//                                               an entry is named after its
//                                               file unless NAME= is given
//   bigtool list ARCHIVE                        number, offset, size and name
//                                               of every entry
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"
#include "lib/core/fatal.h"

namespace {

// Returns 2, so that a caller can tell wrong arguments from work that failed, which returns 1.
int usage() {
    std::fputs("usage: bigtool build [-c] ARCHIVE [NAME=]FILE...\n"
               "       bigtool list ARCHIVE\n",
               stderr);
    return 2;
}

// An empty file succeeds with empty data; a file that cannot be opened leaves data as it was.
bool readwhole(const std::string& path, std::vector<uint8_t>& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Takes either separator, so "a\\b/c.dat" gives "c.dat"; a path ending in a separator gives an
// empty name.
std::string basename(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// argv starts after the command word, and -c is recognised only in first place. Every input is
// read and the image built in memory before the archive is opened, so a failure up to then leaves
// an existing archive untouched.
int build(int argc, char** argv) {
    int kind = BIGFILE_BIGF;
    int i = 0;
    if (i < argc && std::strcmp(argv[i], "-c") == 0) {
        kind = BIGFILE_COMPACT;
        ++i;
    }
    if (i >= argc)
        return usage();
    const std::string archive = argv[i++];
    std::vector<BigWriteEntry> entries;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        // The first equals sign splits the argument: "A=b=c.dat" stores the file "b=c.dat" as "A".
        // A path that itself contains one therefore needs NAME= in front.
        size_t equals = arg.find('=');
        BigWriteEntry e;
        std::string path = equals == std::string::npos ? arg : arg.substr(equals + 1);
        e.name = equals == std::string::npos ? basename(arg) : arg.substr(0, equals);
        if (!readwhole(path, e.data)) {
            std::fprintf(stderr, "bigtool: cannot read %s\n", path.c_str());
            return 1;
        }
        entries.push_back(std::move(e));
    }
    std::vector<uint8_t> image;
    if (!buildbigfile(kind, entries, image)) {
        std::fprintf(stderr, "bigtool: the entries do not fit the %s form\n",
                     kind == BIGFILE_COMPACT ? "compact" : "BIGF");
        return 1;
    }
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    // A failed open leaves the stream in error, so this catches that as well.
    if (!out) {
        std::fprintf(stderr, "bigtool: cannot write %s\n", archive.c_str());
        return 1;
    }
    return 0;
}

int list(const char* path) {
    std::vector<uint8_t> image;
    if (!readwhole(path, image)) {
        std::fprintf(stderr, "bigtool: cannot read %s\n", path);
        return 1;
    }
    // The archive functions take 32-bit sizes; without this check a file of 4 GiB and 10 bytes
    // would be handled as one of 10 bytes.
    if (image.size() > UINT32_MAX) {
        std::fprintf(stderr, "bigtool: %s is too large for an archive\n", path);
        return 1;
    }
    const uint32_t filesize = static_cast<uint32_t>(image.size());
    const int kind = typeofbigfile(image.data(), filesize);
    if (kind == BIGFILE_NONE) {
        std::fprintf(stderr, "bigtool: %s is not an archive\n", path);
        return 1;
    }
    const uint32_t headersize = bigheadersize(image.data(), filesize);
    if (headersize > filesize) {
        std::fprintf(stderr, "bigtool: %s: directory runs past the end of the file\n", path);
        return 1;
    }
    // Only what the header claims; the walk below finds how many entries can really be reached.
    const uint32_t count = countbigentries(image.data(), filesize);
    std::printf("%s: %s, %u entries in the header\n", path, kind == BIGFILE_COMPACT ? "compact" : "BIGF", count);
    int found = 0;
    // Has no upper bound of its own: it ends when findbigentry returns null for number n.
    for (int n = 0;; ++n) {
        uint32_t offset = 0, size = 0;
        const char* name = findbigentry(image.data(), filesize, nullptr, n, &offset, &size);
        if (!name)
            break;
        std::printf("%5d %10u %10u %s\n", n, offset, size, name);
        found++;
    }
    // The walk stops at the first entry whose data is not in the file.
    if (uint32_t(found) < count) {
        // Numbers start at 0, so found is also the number of the entry that stopped the walk: with
        // 5 in the header and 3 printed, entry 3 is named.
        std::fprintf(stderr, "bigtool: %s: entry %d is damaged or past the end of the file\n", path, found);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    libreporterrors = 0;
    // Both commands need at least one argument after the word, so a bare "bigtool build" falls
    // through to the usage text.
    if (argc >= 3 && std::strcmp(argv[1], "build") == 0)
        return build(argc - 2, argv + 2);
    if (argc == 3 && std::strcmp(argv[1], "list") == 0)
        return list(argv[2]);
    return usage();
}
