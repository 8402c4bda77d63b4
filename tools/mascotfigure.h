// The mascot's model: a little cartoon footballer, one skinned mesh whose
// vertices follow six bones, and the ball.
#pragma once
#include <cstdint>
#include <vector>

#include "fe/viewer/viewerwrite.h"

constexpr uint32_t MASCOT_NODES = 68;
// Node 0 is the skin; 1..6 the bones, each turning about its joint; 66 the
// ball and 67 (empty) holds the ball's size in the sequences.
enum MascotNode : int {
    MASCOT_SKIN = 0,
    MASCOT_BODY = 1,      // about the hips
    MASCOT_HEAD = 2,      // about the neck
    MASCOT_LEFTARM = 3,   // about the shoulders; left and right as the screen shows them
    MASCOT_RIGHTARM = 4,
    MASCOT_LEFTLEG = 5,   // about the hips
    MASCOT_RIGHTLEG = 6,
    MASCOT_BALL = 66,
    MASCOT_BALLSCALE = 67,
};

// The model with its bones' joints at `joints` (a place for each node; only
// the bones' are read), in the figure's rest pose: feet on y = 0, facing +z.
MdlSpec buildmascotfigure(const float joints[][3]);
// The ball's texture, the shape named "ball" in the model: a 32 x 16 map of
// the ball around its vertical axis.
std::vector<uint8_t> mascotballshape();
