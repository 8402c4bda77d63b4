// Dirty zones: copying only what changed from the drawing window to the screen.
//
// Drawing code records the rectangles it touched; zoneflip copies the union of
// this frame's and last frame's zones (so that what moved away is repaired
// too), split into disjoint rectangles so no pixel is copied twice, then lets
// the callback clean this frame's zones in the drawing window.
#pragma once
#include <cstdint>

// All four values inclusive. An empty zone has its minimum above its maximum.
struct Zone {
    int32_t minx, miny, maxx, maxy;
};

// Works on the current window inside its clip rectangle.
using ZoneCallback = void (*)();

void zoneinit(ZoneCallback callback, int n);
void zonefree();
void setzonecallback(ZoneCallback callback);
// The zones as they are set: how many (0 none) and the callback (null the
// built-in one), so that a borrower can set them back.
int zonecapacity();
ZoneCallback zonecallback();
void zonereset();
void zonenew();
void zoneadd(int x, int y);
void zonerect(int x, int y, int width, int height);
void zoneflip();

// The disjoint rectangles of the last flip (for inspection).
int getmergedzones(const Zone** zones);
