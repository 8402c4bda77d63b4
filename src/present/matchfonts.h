// Text on a 3D card during a match: the front end's six fonts become font
// textures on demand, dropped while a frame is held behind a menu and loaded
// again after; the text font and colour calls choose between these and the
// front end's own software text.
#pragma once
#include <cstdint>

constexpr int MATCHFONT_SLOTS = 6;

void clearmatchfonts();
void loadmatchfont(int font);
void freematchfonts();
void dropmatchfonts();
void reloadmatchfonts();
// Selects text colour n (a colour of the front end's table).
void setmatchfont(int32_t colour);
// Selects font n.
void setmatchfontcolour(int32_t font);
// On a card: makes font n's texture current for the glyph quads; 0 (nothing
// selected) without a card or when the slot holds no texture.
int selectcardfont(int font);
// 1 while slot n holds a font texture; its reload mark.
int matchfontloaded(int font);
int matchfontreload(int font);
