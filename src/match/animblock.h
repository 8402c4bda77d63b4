// The player animation block ("aiseqs.tbi"): the numbered animations that
// name the figures' motions, loaded whole at match initialisation.
//   0     4 bytes, not read
//   4     u32 offset from the block's start of the motion table: MotionEntry
//         records of 24 bytes ended by one whose first name byte is 0
//   8     534 PlayerAnim records of 20 bytes, numbered 0..533
// Each record names its motion by the offset of a zero-terminated name in
// the block; the loader turns the offsets into motion entries. Everything
// is little-endian; no address is stored.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int ANIM_COUNT = 534;
constexpr int ANIM_NONE = 534;        // "no animation"
constexpr int ANIM_STANDING = 458;
constexpr uint32_t ANIM_RECORDSIZE = 20;
constexpr uint32_t ANIM_TABLEOFFSET = 8;

// Animation flags.
enum : uint32_t {
    ANIMFLAG_LOCO = 1u << 0,       // a running animation turns may start from
    ANIMFLAG_TURNS = 1u << 1,      // the mover may turn the player
    ANIMFLAG_STEERS = 1u << 2,     // the mover drives the position
    ANIMFLAG_KEEPHEADING = 1u << 3,
    ANIMFLAG_IGNOREBLOCK = 1u << 4,
    ANIMFLAG_ALWAYS = 1u << 6,     // never replaced by its fallback
    ANIMFLAG_MIRROR = 1u << 15,    // played left-right reversed
    ANIMFLAG_BRANCHES = 1u << 17,
};

// One record as values; `motion` is the motion's name ("" for none).
struct PlayerAnimRecord {
    uint16_t id = 0;
    uint16_t followon = ANIM_STANDING;
    uint16_t fallback = ANIM_STANDING;
    int16_t heading = 0;
    std::string motion;
    uint16_t blend = 0;          // frames, when started
    uint16_t followblend = 0;    // frames, when started as a follow-on
    uint32_t flags = 0;
};

// Builds the block from 534 records and the names of the motion table (in
// table order). False when a record count, a number or a name does not fit:
// names up to 9 characters, every record's motion among the table's names.
bool buildanimblock(const std::vector<PlayerAnimRecord>& records, const std::vector<std::string>& motions,
                    std::vector<uint8_t>& block, std::string* error = nullptr);
// Reads a block of `size` bytes back; false when an offset, a name or a
// number lies outside what the block holds.
bool readanimblock(const void* block, uint32_t size, std::vector<PlayerAnimRecord>& records,
                   std::vector<std::string>& motions);
