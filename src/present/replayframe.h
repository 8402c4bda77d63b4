// The frame a replay stores for every recorded step, and the difference
// between two consecutive frames that the ring and saved replays hold.
#pragma once
#include <cstddef>
#include <cstdint>

#include "present/replaymotion.h"

// Stored verbatim inside saved replays: every field little-endian, the record
// cleared before it is filled.
struct ReplayFrame {
    MotionReplayRecord motion[REPLAY_FIGURES];  // first team 0..10, second 11..21, referee 22
    int16_t position[REPLAY_FIGURES][4];        // x, y, z, heading
    int16_t ball[3];
    int16_t ballrow;                            // row of the ball's heading table
    int16_t ballheading;                        // 1024 a turn
    uint16_t counts;                            // bits 0-3, 4-7 team counts; 8-11, 12-15 ball-in-net values
    uint8_t spare[4];                           // always 0
};
static_assert(sizeof(ReplayFrame) == 568);
static_assert(offsetof(ReplayFrame, position) == 368);
static_assert(offsetof(ReplayFrame, ball) == 552);
static_assert(offsetof(ReplayFrame, counts) == 562);

constexpr int32_t REPLAY_FIELDS = 284;         // 16-bit fields of a frame
constexpr int32_t REPLAY_PACKEDHEAD = 73;       // length word and code bytes
constexpr int32_t REPLAY_PACKEDMAX = REPLAY_PACKEDHEAD + REPLAY_FIELDS * 2;  // 641

// Packs newer minus older into out (room for REPLAY_PACKEDMAX bytes): a
// big-endian length word, 71 code bytes (two bits a field, first field in the
// top bits: 0 unchanged, 1 one signed byte, 2 two bytes high first) and the
// differences. Returns the length.
int32_t rplpackdelta(uint8_t* out, const ReplayFrame* newer, const ReplayFrame* older);
// Adds (direction 1) or subtracts (-1) a packed difference in place.
void rplapplydelta(ReplayFrame* frame, const uint8_t* packed, int direction);
// The length of the packed frame at p when it is sound within avail bytes:
// its length word lies in 73..641, agrees with its codes and fits; else 0.
int32_t rplcheckpacked(const uint8_t* p, size_t avail);
