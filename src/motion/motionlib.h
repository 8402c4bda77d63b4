// What the motion library's own files share and nobody else calls: the pool's
// free list, the two switches and the fixed-point steps used throughout.
#pragma once
#include <cstdint>
#include <vector>

#include "motion/motion.h"

// A key frame's root (16.16) and the step to the next key frame's (the last
// frame is its own next), and its heading as playback turns it toward the
// next frame's the shorter way: heading + (turn x f) >> 16, f the 16-bit
// fraction. A turn that runs back from the next frame's heading h1 by b is
// held as heading h1 + b and turn -b: (b x (1 - f)) >> 16 is b + (-b x f) >> 16
// exactly, the shift rounding down either way. Half a cache line, and the
// rows start on one: playback reads one row per figure every step.
struct alignas(32) MotionRow {
    int32_t root[3];
    int32_t rootstep[3];
    int32_t heading;
    int32_t turn;
};
static_assert(sizeof(MotionRow) == 32);

// The rows of one motion's data, built when it is bound to an entry.
struct MotionRows {
    const MotionData* data;    // what the rows were read from
    int32_t shift;             // time >> shift is the frame
    int32_t last;              // the last frame's number
    std::vector<MotionRow> rows;
};

// A state off the free list, marked in use with empty links; null when none.
MotionState* motpooltake();
// Back onto the free list (the in-use bit cleared).
void motpoolput(MotionState* state);
// The state's part in the missing count (1 while it plays a motion not
// loaded) and a change to the count: a state taking or leaving a motion moves
// the count by its own part alone, without a walk over the pool.
int32_t motmissingpart(const MotionState* s);
void motmissingadjust(int32_t change);
// What the state keeps of its motion's data, read again from it: the data,
// its rows and the event and blend-out marks. After the state takes a
// motion, and for every state in use after a binding changes or a saved play
// comes back; a state let go of keeps none.
void motreadmarks(MotionState* s);
void motreadallmarks();
int motinterpolating();
int motcrossfading();

// The length in time units of a motion's data (0 without): motgetlength's
// measure, inline for each motion started.
inline int32_t motdatalength(const MotionData* data)
{
    if (!data)
        return 0;
    const int32_t length = (motframecount(data) - 1) * 512;
    return motishalfrate(data) ? length * 2 : length;
}

// a x b in 16.16, truncated (the product in 64 bits).
inline int32_t motmul(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}
// a x b in 16.16, rounded half up.
inline int32_t motmulround(int64_t a, int32_t b)
{
    return static_cast<int32_t>((a * b + 0x8000) >> 16);
}
