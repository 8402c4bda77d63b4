// The 3D view of the match and of the front end's player preview: the screen
// size and the view rectangle within it, the view angle with the projection
// and clip box that follow from them, shrinking the view in software and
// clearing around it, presenting each finished frame, the rectangles that
// overlays drew outside the view, grabbing the frame behind a menu, and the
// front end's backgrounds shown over a match.
#pragma once
#include <cstdint>

struct WindowRecord;
struct ShapeHeader;

constexpr int VIEW_SIZEROWS = 21;
constexpr int VIEW_OVERLAYRECTS = 16;
constexpr float VIEW_NEAR = 1.0f;
constexpr float VIEW_FAR = 45000.0f;

struct ViewRect {
    int32_t x, y, width, height;
    int32_t left, right, top, bottom;
};

// Row (100 - percent) / 5 of the view-size table.
void viewsizerow(int row, int32_t* width, int32_t* height);

void initmatchview();
void initpreviewview();
// angle: the half-angle of the horizontal field of view, 65536 to the turn.
void setview(int32_t x, int32_t y, int32_t width, int32_t height, int32_t angle);
void setviewangle(int32_t angle);
void centreview(int32_t width, int32_t height);
// Software only; percent is clamped to 0..100.
void resizeview(int32_t percent);
void setviewresize(int32_t state);
int32_t getviewresize();
void clearviewborders();
void clearscreen();
void flushmatchview();
void showmatchframe();
// A card's frame that would be the shown one again: the card keeps showing
// it, and the frame's time passes as a flip's would.
void keepmatchframe();
void selectmatchtarget();
// The current view rectangle with its edges (what the figures clip against).
ViewRect matchviewclip();
int32_t getviewangle();
// The integer projection's scales, 16.16, for the software pitch and lines.
int32_t getviewscalex();
int32_t getviewscaley();

int creatematchframewindow();
WindowRecord* getmatchframewindow();
void freematchframewindow();
void grabmatchframe();

void resetoverlayrects();
void addoverlayrect(int32_t x, int32_t y, int32_t width, int32_t height);
void eraseoverlayrects();
void markoverlayrects();

void setfeoverlay(int32_t value);
int32_t getfeoverlay();

// A front-end screen shown over a paused match: the match fades out and the
// display takes the background shape's palette; ending it restores the match
// palette and what was built on it, and fades the match back in.
void beginfebackground(const ShapeHeader* shape);
void fadeinfebackground(const ShapeHeader* shape);
// rebuild: the match render set-up is rebuilt too (kits may have changed).
void endfebackground(int32_t rebuild);
// 1 only while a background is shown.
int isfebackground();
// A background still shown when the menus go without ending it (the match
// ends under them): forgets it, and the inverse table made for its colours,
// which no later picture may draw with.
void forgetfebackground();
// Draws the front end over the match and shows it.
void presentfeframe();

// The dirty zones of the software view: every frame is drawn whole, so no
// zone is kept; the calls are reported to the call trace.
void clearviewzones();
void addborderzones();
