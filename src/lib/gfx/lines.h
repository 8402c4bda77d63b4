// Lines, filled rectangles, box outlines, single pixels and the frame-rate
// counter. Everything draws into the current window, clipped, with colours
// as pixel values of the window's format.
#pragma once
#include <cstdint>

void fillrect(int x, int y, int w, int h, uint32_t colour);
void drawbox(int x0, int y0, int x1, int y1, uint32_t colour);
void plotline(int x0, int y0, int x1, int y1, uint32_t colour);
// Clips the segment in place to the clip rectangle: 1 when a part remains.
int clipsegment(int* x0, int* y0, int* x1, int* y1);
// The pixel at (x, y), 0 outside the clip rectangle.
uint32_t readpixel(int x, int y);
// Writes one pixel inside the clip rectangle; outside it does nothing.
void writepixel(int x, int y, uint32_t colour);
// The fill word of a colour at a window depth.
uint32_t fillpattern(uint32_t colour, int bpp);

using FramePrinter = void (*)(int x, int y, const char* format, ...);
// Counts one frame; returns the average rate (16.16). interval in seconds,
// 0 = print on every call.
int32_t framerate(int x, int y, FramePrinter printer, int interval);
int32_t frameratecount();
int32_t framerateview();
void resetframerate();
// The last 8 rates, oldest first (16.16).
const int32_t* frameratehistory();
