// Writing sound packs: what the tests and the sound data kit build packs with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SoundPackSpec {
    std::string name;              // the archive entry's name
    uint16_t phrasekind = 0;
    std::vector<uint8_t> patch;    // a loose patch (writepatch)
};

// The 48-byte header with the group, then a "BIGF" archive of the entries,
// each a 20-byte entry header (handles -1, bank index 0) and its patch.
// Empty when the entries do not fit an archive.
std::vector<uint8_t> writesoundpack(int group, const std::vector<SoundPackSpec>& entries);

// A crowd pattern archive ("COMOS.PBK"): a "BIGF" archive of pattern
// entries, each the 20-byte entry header and a sequence where a pack entry
// holds its patch, with no pack header. Empty when they do not fit.
std::vector<uint8_t> writepatternarchive(const std::vector<SoundPackSpec>& patterns);
// The crowd reaction archive ("CROWD.PBK"): a "BIGF" archive with one entry
// per reaction, each a pack image (header, then its pattern entries).
std::vector<uint8_t> writereactionarchive(const std::vector<std::vector<SoundPackSpec>>& reactions);
