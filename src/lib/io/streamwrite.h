// Writes stream files for the CD streams: chunks with their 8-byte headers
// (identifier in reading order, little-endian size including the header) and
// the "SCEl" chunk that ends a stream. The music and movie tools build their
// files with these, and the tests build their streams, damaged ones included.
#pragma once
#include <cstdint>
#include <vector>

// A whole chunk: the header for `length` bytes of data, then the data.
void putstreamchunk(std::vector<uint8_t>& out, const char id[4], const void* data, uint32_t length);
// A header alone with any size, true or not.
void putstreamheader(std::vector<uint8_t>& out, const char id[4], uint32_t size);
// A chunk whose data starts with a 32-bit little-endian argument word (a
// count, a frame count, a byte offset), then `length` bytes.
void putstreamword(std::vector<uint8_t>& out, const char id[4], uint32_t word, const void* data = nullptr,
                   uint32_t length = 0);
// The 8-byte "SCEl" chunk.
void putstreamend(std::vector<uint8_t>& out);
