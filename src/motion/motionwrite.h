// Writing stored motions: the format the motion library reads (motion.h),
// built from plain key frames. The data set's generator and the tests write
// every motion through here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "motion/motion.h"

struct MotionKeyFrame {
    int16_t tag = 0;
    int16_t heading = 0;     // 1024 a turn
    int16_t side = 0;
    int16_t root[3] = {};    // 1/16 unit
    int16_t track[3] = {};   // 1/16 unit
    // Three values (x, y, z; 1/16 unit) per set bit of the position mask from
    // bit 0 up, then four (qx, qy, qz, qw; 256 is 1.0) per set bit of the
    // rotation mask.
    std::vector<int16_t> channels;
};

struct MotionWriteSpec {
    uint32_t posmask = 0;
    uint32_t rotmask = 0;
    int16_t event = -1;      // in 256-unit steps; negative: none
    int16_t blendout = 0;    // mark at value x 256 - 512; below 2: none
    bool halfrate = false;   // each key frame lasts 1024 units
    bool whole = false;      // every frame stored whole instead of packed differences
    std::vector<MotionKeyFrame> frames;
};

// The bit width that holds a signed difference (0 for none).
int motdifferencewidth(int32_t difference);

// Builds the stored motion. Packed frames take, per channel value, the
// narrowest width that holds every difference between neighbouring frames.
// Returns false with a reason, leaving `out` empty, when the recipe cannot be
// stored: no frames or more than 65535, masks beyond the 16 bones, more than
// 83 values a frame, or a frame whose channel count does not match the masks.
bool writemotion(const MotionWriteSpec& recipe, std::vector<uint8_t>& out, std::string* error = nullptr);
