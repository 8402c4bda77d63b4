// Writers of patches and banks (see bankwrite.h).
#include "lib/sound/bankwrite.h"

#include <cstring>

#include "lib/core/bytes.h"
#include "lib/sound/banks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The length is 4 even for small values, so a stream's size does not depend on the numbers in it.
// writepatch and writebank rely on this when they measure with an offset of 0 and then encode
// again.
void tag4(Bytes& out, int tag, int32_t value)
{
    out.push_back(static_cast<uint8_t>(tag));
    out.push_back(4);
    out.resize(out.size() + 4);
    writebe32(&out[out.size() - 4], static_cast<uint32_t>(value));
}

// The patch's bytes with its sample data's offsets counted from `database`
// (the data's place relative to the base); the data itself is left out.
Bytes encode(const PatchSpec& p, int64_t database)
{
    Bytes out(p.headersize ? 8 : 4, 0);
    writele16(&out[0], PATCH_ID);
    out[3] = p.headersize ? PATCH_HASSIZE : 0;
    struct Table {
        size_t valueat;
        Bytes bytes;
    };
    // Tables go after the end marker, so their offsets are unknown while tags are being written.
    // Each waits here with the place of its zero placeholder, kept as an index because `out` may
    // reallocate as it grows.
    std::vector<Table> tables;
    auto table = [&](int tag, const Bytes& bytes) {
        if (bytes.empty())
            return;
        tag4(out, tag, 0);
        tables.push_back({out.size() - 4, bytes});
    };
    int64_t dataoffset = database;
    for (size_t r = 0; r < p.regions.size(); ++r) {
        const PatchRegion& g = p.regions[r];
        for (const auto& [tag, value] : g.tags)
            tag4(out, tag, value);
        if (!g.envelope.empty()) {
            // Segments are little-endian, duration first and then level, unlike the big-endian tag
            // values; segment() in channels.cpp reads them this way.
            Bytes e(g.envelope.size() * 8);
            for (size_t i = 0; i < g.envelope.size(); ++i) {
                writele32(&e[8 * i], static_cast<uint32_t>(g.envelope[i].first));
                writele32(&e[8 * i + 4], static_cast<uint32_t>(g.envelope[i].second));
            }
            table(25, e);
        }
        auto bytesof = [](const std::vector<int8_t>& v) { return Bytes(v.begin(), v.end()); };
        table(18, bytesof(g.volumecurve));
        table(21, bytesof(g.pancurve));
        table(23, bytesof(g.bendcurve));
        table(29, bytesof(g.tremolo));
        table(32, bytesof(g.vibrato));
        out.push_back(TAG_SAMPLE);
        tag4(out, 0x81, g.bits);
        tag4(out, 0x82, g.channels);
        tag4(out, 0x83, g.compression);
        tag4(out, 0x84, g.rate);
        tag4(out, 0x85, g.count);
        if (g.loopend >= 0) {
            tag4(out, 0x86, g.loopstart);
            tag4(out, 0x87, g.loopend);
        }
        // With `database` 100 and regions holding 40 and 60 bytes, the first region writes 100 and
        // the second 140.
        tag4(out, 0x88, static_cast<int32_t>(dataoffset));
        tag4(out, 0x8A, 0);
        if (g.quality >= 0)
            tag4(out, 0x91, g.quality);
        if (g.method >= 0)
            tag4(out, 0x92, g.method);
        if (g.hardwareslot)
            tag4(out, 0x93, 0);
        dataoffset += static_cast<int64_t>(g.data.size());
        out.push_back(r + 1 < p.regions.size() ? TAG_NEXTREGION : TAG_END);
    }
    // The loop writes the end marker with the last region, so a patch without regions needs its
    // own: a reader takes a stream without 0xFF as broken.
    if (p.regions.empty())
        out.push_back(TAG_END);
    for (const Table& t : tables) {
        // The offset counts from the value's own first byte: a value at 10 whose table starts at
        // 50 gets 40. It must be written before the insert, while out.size() is still the table's
        // start.
        writebe32(&out[t.valueat], static_cast<uint32_t>(out.size() - t.valueat));
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    // The header is everything but the sample data: a copy of it plays.
    if (p.headersize)
        writele32(&out[4], static_cast<uint32_t>(out.size()));
    return out;
}

// Data goes out in region order without padding, exactly as encode() advanced its offsets; a gap
// or another order would make every later offset wrong.
void appenddata(Bytes& out, const PatchSpec& p)
{
    for (const PatchRegion& g : p.regions)
        out.insert(out.end(), g.data.begin(), g.data.end());
}

}  // namespace

std::vector<uint8_t> writepatch(const PatchSpec& patch)
{
    // The patch's size does not depend on its offsets: measure, then write.
    Bytes out = encode(patch, static_cast<int64_t>(encode(patch, 0).size()));
    appenddata(out, patch);
    return out;
}

std::vector<uint8_t> writebank(const std::vector<const PatchSpec*>& patches, int version)
{
    const size_t table = version == 4 ? 20 : 12;
    Bytes out(table + 4 * patches.size(), 0);
    std::memcpy(out.data(), "BNKl", 4);
    out[4] = static_cast<uint8_t>(version);
    writele16(&out[6], static_cast<uint32_t>(patches.size()));
    // This is the size of the header with its entries: 24 for three patches in version 2 (12 + 3 *
    // 4).
    writele32(&out[8], static_cast<uint32_t>(out.size()));
    std::vector<size_t> sizes;
    for (const PatchSpec* p : patches) {
        // An empty entry takes no patch bytes but keeps its place in the table, so the entries
        // after it keep their numbers.
        sizes.push_back(p ? encode(*p, 0).size() : 0);
    }
    size_t at = out.size();
    // Sample data starts after all the patches, so their sizes must be summed before the first one
    // is written with its real offsets.
    size_t dataat = at;
    for (size_t s : sizes)
        dataat += s;
    for (size_t i = 0; i < patches.size(); ++i) {
        if (!patches[i])
            continue;
        const size_t entry = table + 4 * i;
        // An entry counts from its own position: in a version 2 bank of three, entry 0 stands at
        // 12 and its patch at 24, so it holds 12. An empty entry stays 0.
        writele32(&out[entry], static_cast<uint32_t>(at - entry));
        const Bytes p = encode(*patches[i], static_cast<int64_t>(dataat));
        out.insert(out.end(), p.begin(), p.end());
        at += p.size();
        for (const PatchRegion& g : patches[i]->regions)
            dataat += g.data.size();
    }
    for (const PatchSpec* p : patches)
        if (p)
            appenddata(out, *p);
    return out;
}
