// The difference codec of replay frames.
#include "present/replayframe.h"

#include <cstring>

#include "lib/core/bytes.h"

namespace {

uint16_t getfield(const ReplayFrame* f, int i)
{
    return static_cast<uint16_t>(readle16(reinterpret_cast<const uint8_t*>(f) + 2 * i));
}

void setfield(ReplayFrame* f, int i, uint32_t v)
{
    writele16(reinterpret_cast<uint8_t*>(f) + 2 * i, v & 0xFFFF);
}

// Field 5, for example, has its code in byte 3, shifted down by 4.
int code(const uint8_t* packed, int i)
{
    return (packed[2 + i / 4] >> (6 - 2 * (i % 4))) & 3;
}

}  // namespace

int32_t rplpackdelta(uint8_t* out, const ReplayFrame* newer, const ReplayFrame* older)
{
    // The codes are ORed in one by one below, so stale bits in out would corrupt them.
    std::memset(out + 2, 0, REPLAY_PACKEDHEAD - 2);
    int32_t at = REPLAY_PACKEDHEAD;
    for (int i = 0; i < REPLAY_FIELDS; ++i) {
        // The difference wraps at 16 bits and loses nothing: from 30000 to -30000 it is 5536, and
        // adding that wraps back to -30000.
        int16_t d = static_cast<int16_t>(getfield(newer, i) - getfield(older, i));
        if (d == 0)
            continue;
        uint8_t c;
        if (d >= -128 && d <= 127) {
            c = 1;
            out[at++] = static_cast<uint8_t>(d);
        } else {
            c = 2;
            writebe16(out + at, static_cast<uint16_t>(d));
            at += 2;
        }
        out[2 + i / 4] |= static_cast<uint8_t>(c << (6 - 2 * (i % 4)));
    }
    writebe16(out, static_cast<uint32_t>(at));
    return at;
}

// Reads as far as the codes lead, with no bounds check, so packed must have passed rplcheckpacked
// or come from rplpackdelta. The frame must be the older one for direction 1 and the newer one for
// -1.
void rplapplydelta(ReplayFrame* frame, const uint8_t* packed, int direction)
{
    int32_t at = REPLAY_PACKEDHEAD;
    for (int i = 0; i < REPLAY_FIELDS; ++i) {
        int c = code(packed, i);
        int32_t d;
        if (c == 1) {
            d = static_cast<int8_t>(packed[at++]);
        } else if (c == 2) {
            d = static_cast<int16_t>(readbe16(packed + at));
            at += 2;
        } else {
            continue;   // 3 is never written and reads as unchanged
        }
        setfield(frame, i, static_cast<uint32_t>(getfield(frame, i) + direction * d));
    }
}

int32_t rplcheckpacked(const uint8_t* p, size_t avail)
{
    // The length word and all the code bytes must be present before either is read.
    if (avail < static_cast<size_t>(REPLAY_PACKEDHEAD))
        return 0;
    int32_t length = static_cast<int32_t>(readbe16(p));
    if (length < REPLAY_PACKEDHEAD || length > REPLAY_PACKEDMAX || static_cast<size_t>(length) > avail)
        return 0;
    int32_t want = REPLAY_PACKEDHEAD;
    for (int i = 0; i < REPLAY_FIELDS; ++i) {
        int c = code(p, i);
        // Code 3 adds no bytes here, just as rplapplydelta skips it, so both walk the same length.
        want += c == 1 ? 1 : c == 2 ? 2 : 0;
    }
    return want == length ? length : 0;
}
