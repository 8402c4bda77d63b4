// What a drawn picture owes to the clock. Most of a match frame follows the
// match's steps and the camera; the few drawers whose picture also follows
// the timer (blinking markers, animated textures, the net's ripple, sliding
// panels) say while they draw until when what they drew holds, so that a
// frame with nothing else new need not be drawn again.
#pragma once
#include <cstdint>

// A frame starts drawing: nothing in it follows the clock yet.
void beginpicturetime();
// What was drawn holds before timer tick `tick` and changes at it.
void pictureholdsuntil(uint32_t tick);
// What was drawn changes with every frame drawn (it moves per frame, or
// per tick, which comes more often than frames).
void picturemoveseveryframe();
// Whether everything drawn since beginpicturetime still holds at `now`.
bool pictureholdsat(uint32_t now);
