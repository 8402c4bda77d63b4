// Screen transitions: in software a palette fade of 24 ticks; on a 3D card
// the screen cut into a grid of 20 textures of 128 x 128 redrawn over ten
// frames with rising or falling brightness, or cross-faded between two
// front-end screens; and the grid that shows a held match frame behind an
// in-match menu on a 3D card.
#pragma once
#include <cstdint>

#include "lib/korven/korven.h"

struct WindowRecord;

constexpr int FADE_STEPS = 24;
constexpr int TILE_COLUMNS = 5, TILE_ROWS = 4, TILE_COUNT = 20, TILE_SIZE = 128;
constexpr int TILE_FRAMES = 10;
constexpr float HELDTILE_DEPTH = 100.0f;

// Kinds 6, 7 and 8 fade in; every other kind fades out. After kinds 6 and 8
// the frame's texture states are not restored; kinds 0 and 7 may borrow the
// figures' texture pages.
enum : int32_t { TRANSITION_CUT = 0, TRANSITION_MENU = 3, TRANSITION_IN = 6, TRANSITION_INMATCH = 7, TRANSITION_IN8 = 8 };

// 1 after a fade out, 0 after a fade in.
extern int32_t screenfadedout;

void runtransition(int32_t kind);
// palette: 256 r, g, b bytes; null is the game palette.
void runtransitionin(int32_t kind, const uint8_t* palette);
void runtiledtransition();
void makescreentiles(WindowRecord* surface);
void drawheldtiles();
void cleartiles();
int isfadeinkind(int32_t kind);
int32_t gettilesready();

// The software palette fade from one palette to another, one tick a step.
void fadepalette(const uint8_t* from, const uint8_t* to);

// The quads of a tile grid: x, y over 640 x 480 (the bottom row cut at 480
// with v 0.75), z = depth, rhw = 1 / depth (depth 0 counts as 1).
void maketilequads(DriverVertex (*quads)[4], float depth);
