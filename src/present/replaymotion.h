// The compact motion record a replay keeps for each figure and step: enough
// to rebuild the figure's pose later without the live motion state.
#pragma once
#include <cstdint>

#include "motion/motion.h"

// Four little-endian words (see replaymotion.cpp for the bit layout).
struct MotionReplayRecord {
    uint32_t w[4];
};
static_assert(sizeof(MotionReplayRecord) == 16);

// Figures 0..10 and 11..21 are the two teams' slots, 22 the referee.
constexpr int32_t REPLAY_FIGURES = 23;

// Fills the record from a channel's newest state.
void motpackstate(MotionReplayRecord* record, const MotionState* state);
// Rebuilds figure's pose (figure clamped to 0..22) and returns the frame tag.
int32_t motunpackstate(const MotionReplayRecord* record, MotionPose* pose, int32_t figure);
// The frame cache of pool state 2 x figure + k; that state's computed values
// and fetched frame are forgotten so the live state recomputes them later.
MotionFrameCache* motgetscratch(int32_t figure, int32_t k);
