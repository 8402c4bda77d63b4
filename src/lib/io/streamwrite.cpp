/*
 * Builds a stream by appending to a byte vector: the chunk writers work out the total size, let
 * putstreamheader append the header, then append their data, so calls must follow the order wanted
 * in the file.
 */
#include "lib/io/streamwrite.h"

#include "lib/core/bytes.h"
#include "lib/io/cdstream.h"

void putstreamheader(std::vector<uint8_t>& out, const char id[4], uint32_t size)
{
    uint8_t header[STREAMCHUNK_HEADER];
    for (int i = 0; i < 4; i++)
        header[i] = static_cast<uint8_t>(id[i]);
    writele32(header + 4, size);
    out.insert(out.end(), header, header + STREAMCHUNK_HEADER);
}

void putstreamchunk(std::vector<uint8_t>& out, const char id[4], const void* data, uint32_t length)
{
    putstreamheader(out, id, length + STREAMCHUNK_HEADER);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (length)
        out.insert(out.end(), bytes, bytes + length);
}

void putstreamword(std::vector<uint8_t>& out, const char id[4], uint32_t word, const void* data, uint32_t length)
{
    // The size counts header, word and data: 100 data bytes give 8 + 4 + 100 = 112.
    putstreamheader(out, id, STREAMCHUNK_HEADER + 4 + length);
    uint8_t bytes[4];
    writele32(bytes, word);
    out.insert(out.end(), bytes, bytes + 4);
    const auto* rest = static_cast<const uint8_t*>(data);
    if (length)
        out.insert(out.end(), rest, rest + length);
}

void putstreamend(std::vector<uint8_t>& out)
{
    putstreamheader(out, "SCEl", STREAMCHUNK_HEADER);
}
