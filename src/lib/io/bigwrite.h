// Building archive images of either form from named entries: what the
// data-set builder, the archive tool and the tests write archives with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BigWriteEntry {
    std::string name;
    std::vector<uint8_t> data;
};

// Builds the image of an archive of the given form (BIGFILE_COMPACT or
// BIGFILE_BIGF): header, directory in the given order, then the entries' data
// back to back. Returns false, leaving `image` empty, when the entries do not
// fit the form (a name holding a zero byte, a compact directory above 64 KB,
// compact offsets or sizes above 24 bits, an image above 4 GB).
bool buildbigfile(int kind, const std::vector<BigWriteEntry>& entries, std::vector<uint8_t>& image);
