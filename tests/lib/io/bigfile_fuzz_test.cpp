// Archives come from the install tree and the CD as they are, sometimes cut
// short: any bytes must be no archive or an archive whose every entry found,
// by number or by name, lies inside the image, without a byte read out of
// bounds.
//
// The seeds are archives of both forms our archive writer makes. See
// tests/fuzzing.h for the two ways to run it.
#include <cstring>
#include <memory>
#include <string>

#include "fuzzing.h"
#include "lib/core/fatal.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"

namespace {

const char* checkarchive(const uint8_t* data, size_t size)
{
    libreporterrors = 0;
    std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
    std::memcpy(image.get(), data, size);
    const void* big = image.get();
    const uint32_t bigsize = uint32_t(size);
    const int kind = typeofbigfile(big, bigsize);
    if (kind != BIGFILE_NONE && kind != BIGFILE_COMPACT && kind != BIGFILE_BIGF)
        return "typeofbigfile answered another kind";
    const uint32_t count = countbigentries(big, bigsize);
    (void)bigheadersize(big, bigsize);
    for (uint32_t n = 0; n < count && n < 256; n++) {
        uint32_t offset = 0, length = 0;
        const char* name = findbigentry(big, bigsize, nullptr, int(n), &offset, &length);
        if (!name)
            continue;
        if (offset == 0 || uint64_t(offset) + length > size)
            return "an entry found lies outside the image";
        if (name < static_cast<const char*>(big) || name >= static_cast<const char*>(big) + size)
            return "an entry's name lies outside the image";
        char buffer[BIGENTRYNAME_MAX];
        if (!getbigentryname(big, bigsize, int(n), buffer, sizeof buffer))
            return "an entry found by number has no name";
        // By name the first entry of that name answers, which may be
        // another (even a damaged one); whatever answers lies inside.
        uint32_t again = 0, againlength = 0;
        if (findbigentry(big, bigsize, buffer, 0, &again, &againlength) &&
            (again == 0 || uint64_t(again) + againlength > size))
            return "an entry found by name lies outside the image";
        const auto* at = static_cast<const uint8_t*>(getbigentrynum(big, bigsize, int(n)));
        if (at && (at < image.get() || at + length > image.get() + size))
            return "an entry's data lies outside the image";
        if (at && length)
            (void)std::memchr(at, 0x5A, length);
    }
    (void)findbigentryadr(big, bigsize, "missing.bin");
    return nullptr;
}

std::vector<FuzzBytes> archiveseeds()
{
    std::vector<BigWriteEntry> entries;
    for (int i = 0; i < 6; i++) {
        BigWriteEntry e;
        e.name = "dir\\entry" + std::to_string(i) + (i % 2 ? ".fsh" : ".bin");
        for (int b = 0; b < 20 + i * 13; b++)
            e.data.push_back(uint8_t(b * (i + 3)));
        entries.push_back(e);
    }
    entries.push_back({"empty", {}});
    std::vector<FuzzBytes> seeds;
    for (int kind : {BIGFILE_COMPACT, BIGFILE_BIGF}) {
        std::vector<uint8_t> image;
        if (buildbigfile(kind, entries, image))
            seeds.push_back(image);
    }
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(ArchiveFuzz, checkarchive, archiveseeds)
