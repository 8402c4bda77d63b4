/*
 * Builds the four phrase files together in one pass over the rows. Each variant becomes a headed
 * record in the data file, while its row gets a block offset in the header archive and an inner
 * archive of offsets and sizes in the types archive. The info file comes last, because it needs
 * the largest record size met on the way. A failed archive build drops everything and returns
 * empty files.
 */
#include "audio/phrasewrite.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "audio/audio.h"
#include "lib/core/bytes.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"

namespace {

// Packs the values as consecutive little-endian 32-bit words, four bytes each.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> out(values.size() * 4);
    size_t at = 0;
    for (uint32_t v : values) {
        writele32(&out[at], v);
        at += 4;
    }
    return out;
}

}  // namespace

PhraseFiles writephrasefiles(const std::vector<std::vector<PhraseVariantSpec>>& rows, uint32_t language,
                             const std::string& version)
{
    PhraseFiles f;
    std::map<std::string, uint32_t> stored;   // record's bytes -> offset in the data file
    std::vector<BigWriteEntry> header, types;
    uint32_t largest = 0;
    char name[32];
    for (size_t r = 0; r < rows.size(); ++r) {
        // The row's records, each stored once; the block starts at the
        // lowest of them, so that every variant lies at or after it.
        std::vector<std::pair<uint32_t, uint32_t>> placed;   // offset, size
        for (const PhraseVariantSpec& v : rows[r]) {
            std::vector<uint8_t> record(SOUNDPACKENTRY_HEADERSIZE, 0);
            writele32(record.data() + 6, 0xFFFFFFFFu);
            writele32(record.data() + 10, 0xFFFFFFFFu);
            writele16(record.data() + SOUNDPACKENTRY_KINDOFFSET, v.type);
            record.insert(record.end(), v.patch.begin(), v.patch.end());
            // The key is the whole record, header included, so equal patches of different types
            // are stored apart.
            const std::string key(record.begin(), record.end());
            auto at = stored.find(key);
            if (at == stored.end()) {
                at = stored.emplace(key, static_cast<uint32_t>(f.data.size())).first;
                f.data.insert(f.data.end(), record.begin(), record.end());
            }
            // Shared records are listed too, keeping placed in step with the row's variants by
            // index.
            placed.push_back({at->second, static_cast<uint32_t>(record.size())});
            largest = std::max(largest, static_cast<uint32_t>(record.size()));
        }
        uint32_t block = 0;
        // Pairs compare by offset first, so this finds the lowest offset. If row 0 stores records
        // of 30 and 40 bytes, and row 1 has a new record followed by that second one, row 1's
        // offsets are 70 and 30: its block is 30 and its entries hold 40 and 0. An empty row keeps
        // block 0.
        if (!placed.empty())
            block = std::min_element(placed.begin(), placed.end())->first;
        std::snprintf(name, sizeof name, "r%04zu", r);
        header.push_back({name, words({block})});
        std::vector<BigWriteEntry> variants;
        for (size_t v = 0; v < placed.size(); ++v) {
            // The name's first byte is the type; a type of 0 ends the name there.
            std::string vname(1, static_cast<char>(rows[r][v].type));
            if (rows[r][v].type == 0)
                vname.clear();
            else
                vname.append(1, 'v').append(std::to_string(v));
            // Type 0x42 as variant 1 is named "Bv1"; the index keeps names within a row distinct
            // when types repeat.
            variants.push_back({vname, words({placed[v].first - block, placed[v].second})});
        }
        std::vector<uint8_t> inner;
        if (!buildbigfile(BIGFILE_BIGF, variants, inner))
            return {};
        types.push_back({name, std::move(inner)});
    }
    if (!buildbigfile(BIGFILE_BIGF, header, f.header) || !buildbigfile(BIGFILE_BIGF, types, f.types))
        return {};
    // The zero word fills offset 4, which puts the largest size at 8 and the version text at 12.
    f.info = words({language, 0, largest});
    f.info.insert(f.info.end(), version.begin(), version.end());
    f.info.push_back(0);
    return f;
}
