/*
 * Builds an archive image in two passes over the entries. The first adds up directory and data
 * sizes and refuses totals too large for the form; the second fills one buffer of exactly that
 * size, one cursor walking the directory and another the data behind it.
 */
#include "lib/io/bigwrite.h"

#include <cstring>

#include "lib/io/bigfile.h"
#include "lib/core/bytes.h"

bool buildbigfile(int kind, const std::vector<BigWriteEntry>& entries, std::vector<uint8_t>& image) {
    image.clear();
    if (kind != BIGFILE_COMPACT && kind != BIGFILE_BIGF)
        return false;
    const bool compact = kind == BIGFILE_COMPACT;
    const uint64_t fixed = compact ? COMPACTBIG_ENTRYFIXED : BIGF_ENTRYFIXED;
    const uint64_t limit = compact ? 0xFFFFFFu : 0xFFFFFFFFu;

    // Kept in 64 bits so that the checks below see sums that have not wrapped. One compact entry
    // "a" of 3 bytes gives 6 + 6 + 1 + 1 = 14 here and a 17-byte image.
    uint64_t headersize = compact ? COMPACTBIG_HEADERSIZE : BIGF_HEADERSIZE;
    uint64_t total = 0;
    for (const BigWriteEntry& e : entries) {
        if (e.name.find('\0') != std::string::npos)
            return false;
        headersize += fixed + e.name.size() + 1;
        total += e.data.size();
    }
    if (compact && (headersize - 4 > 0xFFFF || entries.size() > 0xFFFF))
        return false;
    if (entries.size() > 0xFFFFFFFFu || headersize + total > 0xFFFFFFFFu)
        return false;

    // The zero fill supplies each name's terminator, which the second loop only steps over.
    image.assign(headersize + total, 0);
    uint8_t* out = image.data();
    if (compact) {
        out[0] = 0xC0;
        out[1] = 0xFB;
        writebe16(out + 2, uint32_t(headersize - 4));
        writebe16(out + 4, uint32_t(entries.size()));
    } else {
        std::memcpy(out, "BIGF", 4);
        writebe32(out + 4, uint32_t(headersize + total));  // the image size; readers ignore it
        writebe32(out + 8, uint32_t(entries.size()));
        writebe32(out + 12, uint32_t(headersize));
    }

    uint64_t pos = compact ? COMPACTBIG_HEADERSIZE : BIGF_HEADERSIZE;
    uint64_t dataoffset = headersize;
    for (const BigWriteEntry& e : entries) {
        // Only the compact form can fail here, since the total above already bounds the other.
        // Even an empty entry fails once its offset passes 0xFFFFFF.
        if (dataoffset > limit || e.data.size() > limit) {
            image.clear();
            return false;
        }
        if (compact) {
            writebe24(out + pos, uint32_t(dataoffset));
            writebe24(out + pos + 3, uint32_t(e.data.size()));
        } else {
            writebe32(out + pos, uint32_t(dataoffset));
            writebe32(out + pos + 4, uint32_t(e.data.size()));
        }
        std::memcpy(out + pos + fixed, e.name.data(), e.name.size());
        pos += fixed + e.name.size() + 1;
        if (!e.data.empty())
            std::memcpy(out + dataoffset, e.data.data(), e.data.size());
        dataoffset += e.data.size();
    }
    return true;
}
