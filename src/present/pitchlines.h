// The pitch's white markings: 97 ground points built from the pitch measures,
// joined into polylines, transformed once a frame and drawn as thin strips
// whose width follows the distance and the viewing angle: alpha quads on a 3D
// card, anti-aliased bands in software. The same arrays carry the ten ground
// points the software pitch finds its horizon with.
#pragma once
#include <cstdint>

struct ObjectMatrix;

constexpr int LINE_POINTS = 97;
constexpr int LINE_GROUNDPOINTS = 10;
constexpr int LINE_ALLPOINTS = LINE_POINTS + LINE_GROUNDPOINTS;
// Both screen words of a point behind the camera or off the usable range.
constexpr int32_t LINE_OFFSCREEN = 0x8000000;
constexpr int32_t LINE_NEAR = 100;

struct LinePoint {
    int32_t x, y, z;
};
struct LineScreen {
    int32_t x, y;   // 16.16 pixels
};

void initlinecolour();
void initpitchlines();
void freepitchlines();
// Transforms all points by the view (its translation the pitch offset).
void transformpitchlines(const ObjectMatrix* view);
void drawpitchlines();

// The line points for the given measures (pitch units) into 97 entries.
void buildlinepoints(LinePoint* out, int32_t width, int32_t length, int32_t penaltywidth, int32_t penaltydepth,
                     int32_t goalareawidth, int32_t goalareadepth, int32_t radius);
// The world, camera and screen arrays (107 entries each), null when closed.
LinePoint* getlineworld();
const LinePoint* getlinecamera();
const LineScreen* getlinescreen();
// The line colour chosen by initlinecolour.
void getlinecolour(uint8_t* rgb);

// What one segment is handed to the drawer after the near cut and the side
// clip: 0 when nothing is drawn.
struct LineSegmentOut {
    LineScreen a, b;
    LinePoint ca, cb;
};
int clipsegment(const LinePoint& ca, const LineScreen& sa, const LinePoint& cb, const LineScreen& sb, int straight,
                LineSegmentOut* out);
// Projects a camera point with the view's integer projection; 0 (and both
// words LINE_OFFSCREEN) when it is behind the camera or off the usable range.
int projectlinepoint(const LinePoint& c, LineScreen* out);
// The width (16.16 pixels) of a line at an end: world width w, camera depth z,
// projection distance f, eye height e, screen direction (dx, dy).
int32_t linewidth(int32_t w, int32_t z, int32_t f, int32_t e, int32_t dx, int32_t dy);
// A software end width raised to its floor of 1/8 pixel.
int32_t softlinewidth(int32_t width);
// The card's half widths and whether the thin colour is used.
int cardlinewidths(float* w0, float* w1);
