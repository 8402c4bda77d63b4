// Writing the commentary's phrase data: what the sound data kit and the
// tests build the speech layer's four files with.
//
//   "PHRS.INF"  32-bit speech language at 0, 32-bit size of the largest
//               variant record at 8, the version text (zero-terminated) at 12;
//   "PHRS.HDR"  a "BIGF" archive: entry r holds the 32-bit little-endian
//               offset of row r's block in "PHRS.PBK";
//   "TYPE.PBK"  a "BIGF" archive: entry r is an archive of row r's variants,
//               whose entry v holds the variant's 32-bit offset inside the
//               row's block and its 32-bit record size (little-endian), and
//               whose name starts with the variant's phrase type byte;
//   "PHRS.PBK"  the variant records: each a 20-byte sound-pack entry header
//               (the phrase type as its phrase kind) and the phrase's patch.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PhraseVariantSpec {
    uint8_t type = 0;              // low six bits the type, high two a name variant
    std::vector<uint8_t> patch;    // a loose patch (writepatch)
};

struct PhraseFiles {
    std::vector<uint8_t> info, header, types, data;
};

// The four files for rows 0..n-1 (rows[r] the variants of row r, any of them
// empty). A record met again is stored once and shared. Empty files when the
// archives cannot be built.
PhraseFiles writephrasefiles(const std::vector<std::vector<PhraseVariantSpec>>& rows, uint32_t language,
                             const std::string& version);
