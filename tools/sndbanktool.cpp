// Lists the patches of a sound bank: each entry's regions with their key and
// velocity ranges, volume, pan and envelope, and each sample part's format.
//
//   sndbanktool list BANKFILE
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/sound/banks.h"

namespace {

// Reads a whole sound bank into memory, checks its first bytes, then walks its table of entries
// and prints what each one holds. An entry's distance leads to a patch, whose regions RegionReader
// hands out one by one, each with the sample part that iSNDsampletags decodes. The readers work on
// pointers into the loaded image, so it has to outlive them. A patch is checked before it is read,
// and a damaged one is reported and passed over.
int list(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sndbanktool: cannot read %s\n", path);
        return 1;
    }
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size comes first because the tests and reads that follow touch bytes up to offset 11.
    if (image.size() < 12 || std::memcmp(image.data(), "BNKl", 4) != 0 || (image[4] != 2 && image[4] != 4)) {
        std::fprintf(stderr, "sndbanktool: %s is not a bank of version 2 or 4\n", path);
        return 1;
    }
    const uint8_t* h = image.data();
    const uint8_t* end = h + image.size();
    const int version = h[4];
    const size_t count = readle16(h + 6);
    const size_t table = version == 4 ? 20 : 12;
    std::printf("bank %s: version %d, %zu entries, header %u bytes\n", path, version, count, readle32(h + 8));
    // The second condition ends the listing where the file does, even if the header counts more
    // entries.
    for (size_t i = 0; i < count && table + 4 * i + 4 <= image.size(); ++i) {
        const size_t entry = table + 4 * i;
        const int32_t distance = static_cast<int32_t>(readle32(h + entry));
        if (distance == 0) {
            std::printf("  %4zu  empty\n", i);
            continue;
        }
        // The distance is signed and counts from the entry itself: in version 2, entry 1 lies at
        // 16, so a distance of 100 means a patch at 116.
        const int64_t at = int64_t(entry) + distance;
        if (at < 0 || at + 5 > int64_t(image.size()) ||
            iSNDcheckpatch(h + at, image.size() - size_t(at), h, image.size()) != 0) {
            std::printf("  %4zu  damaged (at %lld)\n", i, static_cast<long long>(at));
            continue;
        }
        RegionReader reader(h + at, end);
        RegionTags r;
        int region = 0;
        std::printf("  %4zu  patch at %lld\n", i, static_cast<long long>(at));
        while (reader.next(&r)) {
            std::printf("        region %d: keys %d-%d velocity %d-%d volume %d pan %d priority %d envelope %d "
                        "segment(s)%s\n",
                        region++, r.value[3], r.value[4], r.value[1], r.value[2], r.value[14], r.value[12], r.value[6],
                        r.value[9], r.value[0] == 2 ? " streamed" : "");
            if (r.sample) {
                const SampleTags s = iSNDsampletags(r.sample, end);
                std::printf("          sample: %d-bit %s, compression %d, %d Hz, %d frames", s.bits,
                            s.channels == 2 ? "stereo" : "mono", s.compression, s.rate, s.count);
                if (s.looped)
                    std::printf(", loop %d-%d", s.loopstart, s.loopend);
                std::printf(", data at %u\n", s.offset);
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // A damaged entry still exits with 0; 1 means an unusable file, 2 a wrong command line.
    if (argc == 3 && std::strcmp(argv[1], "list") == 0)
        return list(argv[2]);
    std::fprintf(stderr, "usage: sndbanktool list BANKFILE\n");
    return 2;
}
