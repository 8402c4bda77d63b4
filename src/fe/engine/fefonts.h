// The front end's six text fonts, its 23 text colours, drawing text with
// the front end's drop shadow or fitted to a width, and upper-casing names.
#pragma once
#include <cstdint>

constexpr int FEFONT_COUNT = 6;
constexpr int FECOLOUR_COUNT = 23;
constexpr int FECOLOUR_SHADOW = 14;

// Loads the fonts of the front end's mode: "fe\pack\fefonts.big" in mode 1,
// "fe\pack\igfonts.big" in mode 2 (a font the archive lacks is read loose
// from ".\FE\"); freefefonts frees them and the palette ramps.
void loadfefonts();
void freefefonts();
// Lets go of the in-match set kept outside a stay; the next ask loads it
// again (from another install tree, in the tests).
void freeingamefontset();
// Font n (0..5) becomes the text font; a font the set lacks keeps the
// current one. The text colour stays. Outside a stay (matches) the in-match
// menus' set serves, loaded at the first ask.
void setfefont(int font);
// Font n's file data, null when the set has no such font.
const void* getfefontdata(int font);
int hasfefont(int font);
// The fixed metrics of font n; 0 outside 0..5.
int getfontheight(int font);
int getfontascent(int font);
int getfontoffset(int font);

void setfecolour(int32_t colour);
void setfecolourpair(int foreground, int background);
// A colour already in the pixel form of a display deeper than 8 bits.
void setfecolourrgb(uint32_t pixel);
// Colour n as ARGB (0 outside the table), and as a pixel of the current window.
uint32_t getfecolour(int32_t colour);
uint32_t getfecolourpixel(int colour);
// The colour selected last, -1 when unknown.
int getcurrentfecolour();
// Forgets which colour is selected, so the next selection is made anew.
void forgetfecolour();
// The 23 palette ramps of an 8-bit display, made again from the palette.
void makefontpalettes();
void freefontpalettes();

// Colours 1, 11 and 21 get a black shadow one pixel right and down.
void drawfetext(const char* text, int x, int y);
// Cut with ". . ." to the width; a negative width right-aligns at x.
void drawfetextfit(const char* text, int x, int y, int width);
// The destination needs one more byte for each sharp s.
void uppercasetext(const char* source, char* destination);
void capitalisetext(const char* source, char* destination);
