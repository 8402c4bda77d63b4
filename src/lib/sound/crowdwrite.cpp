// Writes crowd files (see crowdwrite.h).
#include "lib/sound/crowdwrite.h"

#include <cstring>

#include "lib/core/bytes.h"
#include "lib/sound/crowd.h"

// Builds a complete crowd file in memory and returns its bytes. A zeroed header is filled at fixed
// offsets first, then the volume curves and after them the bend curves are appended behind it. The
// header must have its full size before the first curve is added, because each curve's position is
// taken from the current length and patched back into its header field.
std::vector<uint8_t> writecrowd(const CrowdSpec& layout)
{
    std::vector<uint8_t> out(CROWD_HEADER, 0);
    std::memcpy(out.data(), "CRDl", 4);
    out[4] = 2;
    out[6] = static_cast<uint8_t>(layout.startevent);
    out[7] = static_cast<uint8_t>(layout.weight);
    writele16(&out[8], static_cast<uint32_t>(layout.lowbase));
    writele16(&out[10], static_cast<uint32_t>(layout.lowrange));
    writele32(&out[12], static_cast<uint32_t>(layout.fallbase));
    writele32(&out[16], static_cast<uint32_t>(layout.fallrange));
    writele16(&out[20], static_cast<uint32_t>(layout.highbase));
    writele16(&out[22], static_cast<uint32_t>(layout.highrange));
    writele32(&out[24], static_cast<uint32_t>(layout.risebase));
    writele32(&out[28], static_cast<uint32_t>(layout.riserange));
    // An unused bed, -1, is stored as the byte 0xFF.
    for (int n = 0; n < CROWD_BEDS; ++n)
        out[size_t(32 + n)] = static_cast<uint8_t>(layout.beds[size_t(n)]);
    for (int e = 0; e < CROWD_EVENTS; ++e) {
        const CrowdEventSpec& ev = layout.events[size_t(e)];
        // Event records are 16 bytes long: event 15 starts at 280 and ends at 296, where the
        // volume curve fields begin.
        uint8_t* p = &out[size_t(40 + 16 * e)];
        p[0] = ev.active ? 1 : 0;
        p[1] = static_cast<uint8_t>(ev.patch);
        writele16(p + 4, static_cast<uint32_t>(ev.boost));
        writele16(p + 6, static_cast<uint32_t>(ev.ceiling));
        writele32(p + 8, static_cast<uint32_t>(ev.riserate));
        writele32(p + 12, static_cast<uint32_t>(ev.falltime));
    }
    auto curve = [&](size_t field, const std::vector<int8_t>& values, int8_t flat) {
        // The offset has to be taken before the bytes are appended, while out.size() is still the
        // curve's start.
        writele32(&out[field], static_cast<uint32_t>(out.size() - field));
        for (int i = 0; i < CROWD_LEVELS; ++i)
            out.push_back(static_cast<uint8_t>(size_t(i) < values.size() ? values[size_t(i)] : flat));
    };
    for (int n = 0; n < CROWD_BEDS; ++n)
        curve(296 + 4 * size_t(n), layout.volume[size_t(n)], 127);
    for (int n = 0; n < CROWD_BEDS; ++n)
        curve(328 + 4 * size_t(n), layout.bend[size_t(n)], 64);
    return out;
}
