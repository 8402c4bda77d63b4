// Revealing a new full-screen picture, already drawn into the back window,
// on the display step by step.
#pragma once

enum : int {
    WIPE_CLOSEOPEN = 0,   // black from both edges, then open from the centre
    WIPE_BANDS = 3,       // bands sliding in from alternate sides, a tick a step
};

// On a 3D card the tiled transition runs instead, whatever the kind.
void wipescreen(int kind);
