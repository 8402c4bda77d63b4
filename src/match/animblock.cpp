// The player animation block: writing it and reading it back.
#include "match/animblock.h"

#include <cstring>
#include <map>

#include "lib/core/bytes.h"
#include "motion/motion.h"

namespace {

// Always returns false, so a caller can store the message and leave in one return statement; a
// null `error` drops the message.
bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// A zero-terminated name at an offset inside the block, or null.
const char* nameat(const uint8_t* b, uint32_t size, uint32_t offset)
{
    // Rejecting offsets at or past `size` first keeps `size - offset` below from wrapping.
    if (offset < ANIM_TABLEOFFSET || offset >= size)
        return nullptr;
    // The search stops at the block's end, so a name whose zero is cut off yields null instead of
    // being read past the buffer.
    const void* zero = std::memchr(b + offset, 0, size - offset);
    return zero ? reinterpret_cast<const char*>(b + offset) : nullptr;
}

}  // namespace

// Lays the block out as header, animation records, motion table, then name strings, and stores
// offsets from the block's start. A failure after the count check leaves `block` partly filled, so
// use it only when true is returned.
bool buildanimblock(const std::vector<PlayerAnimRecord>& records, const std::vector<std::string>& motions,
                    std::vector<uint8_t>& block, std::string* error)
{
    block.clear();
    if (records.size() != size_t(ANIM_COUNT))
        return fail(error, "the block holds exactly 534 animations");
    const uint32_t tableat = ANIM_TABLEOFFSET + ANIM_COUNT * ANIM_RECORDSIZE;
    // The extra entry stays zeroed, and its zero first byte ends the table for readanimblock. With
    // 3 motions, 4 entries are reserved.
    const uint32_t namesat = tableat + uint32_t(motions.size() + 1) * MOTIONENTRY_FILESIZE;
    block.assign(namesat, 0);
    writele32(&block[4], tableat);
    std::map<std::string, uint32_t> nameoffset;
    auto addname = [&](const std::string& name) {
        if (name.empty() || name.size() >= MOTIONENTRY_NAMESIZE)
            return false;
        // A repeated name shares one string. Appending can reallocate `block`, so no pointer into
        // it may be held across a call.
        if (!nameoffset.count(name)) {
            nameoffset[name] = uint32_t(block.size());
            block.insert(block.end(), name.begin(), name.end());
            block.push_back(0);
        }
        return true;
    };
    // An empty name for the records without a motion: it finds nothing.
    const uint32_t none = uint32_t(block.size());
    // This lone zero byte gives motionless records a valid offset, which reads back as an empty
    // name rather than failing the block.
    block.push_back(0);
    for (size_t m = 0; m < motions.size(); ++m) {
        if (!addname(motions[m]))
            return fail(error, "motion name \"" + motions[m] + "\" is empty or longer than 9 characters");
        MotionEntry e{};
        std::memcpy(e.name, motions[m].data(), motions[m].size());
        e.index = int16_t(m);
        e.kind = 4;
        e.flags = MOTIONENTRY_NOTLOADED;
        e.id = -1;
        writemotionentry(&block[tableat + m * MOTIONENTRY_FILESIZE], e);
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const PlayerAnimRecord& r = records[i];
        // Each id must equal its index; ANIM_NONE itself is accepted as a link.
        if (r.id != i || r.followon > ANIM_NONE || r.fallback > ANIM_NONE)
            return fail(error, "animation " + std::to_string(i) + " is out of order or names a number beyond 534");
        uint32_t name = none;
        if (!r.motion.empty()) {
            if (!nameoffset.count(r.motion))
                return fail(error, "animation " + std::to_string(i) + " names motion \"" + r.motion +
                                       "\", which the motion table lacks");
            name = nameoffset[r.motion];
        }
        uint8_t* p = &block[ANIM_TABLEOFFSET + i * ANIM_RECORDSIZE];
        writele16(p, r.id);
        writele16(p + 2, r.followon);
        writele16(p + 4, r.fallback);
        // A negative heading survives as two's complement: -512 is stored as 0xFE00 and the
        // reader's int16_t cast restores it.
        writele16(p + 6, uint16_t(r.heading));
        writele32(p + 8, name);
        writele16(p + 12, r.blend);
        writele16(p + 14, r.followblend);
        writele32(p + 16, r.flags);
    }
    return true;
}

// Copies everything out, so `data` may be freed afterwards. On false the vectors can hold the
// entries read so far.
bool readanimblock(const void* data, uint32_t size, std::vector<PlayerAnimRecord>& records,
                   std::vector<std::string>& motions)
{
    records.clear();
    motions.clear();
    const auto* b = static_cast<const uint8_t*>(data);
    if (!b || size < ANIM_TABLEOFFSET + ANIM_COUNT * ANIM_RECORDSIZE)
        return false;
    for (uint32_t at = readle32(b + 4);; at += MOTIONENTRY_FILESIZE) {
        // `at > size` is tested before the subtraction, which would otherwise wrap. Passing also
        // means the next step of `at` cannot exceed `size`.
        if (at < ANIM_TABLEOFFSET || at > size || size - at < MOTIONENTRY_FILESIZE) {
            // Only the terminating entry's first byte must be there.
            if (at < size && at >= ANIM_TABLEOFFSET && b[at] == 0)
                break;
            return false;
        }
        if (b[at] == 0)
            break;
        MotionEntry e;
        readmotionentry(b + at, &e);
        // The length is bounded because a name filling the whole field has no terminating zero.
        motions.emplace_back(e.name, strnlen(e.name, MOTIONENTRY_NAMESIZE));
    }
    for (int i = 0; i < ANIM_COUNT; ++i) {
        const uint8_t* p = b + ANIM_TABLEOFFSET + uint32_t(i) * ANIM_RECORDSIZE;
        PlayerAnimRecord r;
        r.id = uint16_t(readle16(p));
        r.followon = uint16_t(readle16(p + 2));
        r.fallback = uint16_t(readle16(p + 4));
        r.heading = int16_t(readle16(p + 6));
        const char* name = nameat(b, size, readle32(p + 8));
        r.blend = uint16_t(readle16(p + 12));
        r.followblend = uint16_t(readle16(p + 14));
        r.flags = readle32(p + 16);
        // Only a null name is refused; an empty one marks a record without a motion.
        if (!name || r.followon > ANIM_NONE || r.fallback > ANIM_NONE)
            return false;
        r.motion = name;
        records.push_back(r);
    }
    return true;
}
