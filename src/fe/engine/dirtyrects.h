// The front end's dirty rectangles: what must be drawn again this frame, kept
// as a list of disjoint rectangles so no pixel is drawn twice.
#pragma once
#include <cstdint>

constexpr int FEDIRTY_ENTRIES = 140;
constexpr int FEDIRTY_WIDTH = 640, FEDIRTY_HEIGHT = 480;

// All four edges inclusive.
struct DirtyRect {
    int32_t left, top, right, bottom;
    uint8_t covered;
};

void initdirtyrects(int entries);
void freedirtyrects();
// Adds the part of the rectangle on the 640 x 480 screen that no entry holds
// yet. A list that is full becomes one rectangle around all it held and the
// new piece.
void adddirtyrect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void cleardirtyrects();
int getdirtyrects(const DirtyRect** entries);
