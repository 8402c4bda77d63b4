// The small displays drawn over the match each frame: the clock and score
// box, the radar with its dots, the tactic icons with their setting boxes,
// and the card the referee holds up.
#pragma once
#include <cstdint>

struct ObjectMatrix;

// ---- clock and score ----------------------------------------------------------
void setclockdisplay(int32_t on);
void setscoredisplay(int32_t on);
// The football-time seconds a period time t shows: 0..2700 in the first
// half, 2700..5400 in the second, 0..900 in an extra-time half or after.
uint32_t hudseconds(uint32_t t, uint32_t length, uint32_t kind, uint32_t number);
// The texts of the box in order: the clock (when shown), then each team's
// name and score; the count (more than max when they did not all fit).
struct HudText {
    char text[64];
};
int32_t hudtext(HudText* out, int32_t max);
void drawhud();

// ---- radar ----------------------------------------------------------------------
void openradar();
void closeradar();
void radarevent(int id);
int radarsuppressed();
void setradarmode(int32_t on);
// The radar on or off, and the options' radar byte with it.
void toggleradarmode();
void drawradar();
// Where a world point (x across, z along, whole pitch units) lands on the
// radar: the dot piece's top-left corner.
void radarposition(int32_t x, int32_t z, int32_t* rx, int32_t* ry);
// The shirt colours the two teams' dots take.
void radardotcolours(int32_t* first, int32_t* second);
// The dot colours from the two teams' first and second shirt colours.
void radarpickcolours(int32_t a1, int32_t a2, int32_t b1, int32_t b2, int32_t* first, int32_t* second);
// 1 when the radar is drawn this frame (on, not hidden, a game type and
// match state that show it).
int radaractive();

// ---- tactic icons -----------------------------------------------------------------
void opentacticicons();
void drawtacticicons();
// The box that holds a setting label: left and right x of team t's box.
void tacticboxspan(int team, int32_t* left, int32_t* right);

// ---- the referee's card -------------------------------------------------------------
void makecard();
void freecard();
// red: 1 red, 0 yellow.
void drawcard(int32_t red, const ObjectMatrix* view);

void setplayerindexbase();
int32_t getplayerindexbase();

// A language text with one number put in for its "%d" ("%%" is a percent
// sign); anything else is copied as it stands, so a damaged text cannot
// read values that were never passed.
void langformat(char* out, int32_t size, const char* text, int32_t value);

// 1 when the overlays have somewhere to draw: a card, or an 8-bit window
// with its pixels (the software match frame).
int overlaydrawable();
// Selects the overlays' text: match font 1 in colour set 0. 0 when no text
// can be drawn (a card whose font texture is not loaded).
int overlayfont();

// A darkened box: a translucent quad on a card, the shadow remap in software.
void overlaydarkbox(int32_t x, int32_t y, int32_t width, int32_t height);
// 1 when the match view is smaller than the screen (software only).
int overlayinset();
// Marks a screen area dirty and keeps it as an overlay rectangle.
void overlaykeeprect(int32_t x, int32_t y, int32_t width, int32_t height);

// The overlays' scene steps: the panels at opening, the radar, icons and card
// once the palette is set, and their release.
void openpopuppanels();
void closepopuppanels();
void initigicons();
void freeigicons();
