// The in-match menus' side of the match presentation: the in-match shape bank
// the menus and overlays draw from, the menus' update and drawing within the
// match frame (the screens themselves are the front end's), and the steps of
// the frame around them. Each step reports itself to the call trace
// (match/calltrace.h), so a test sees the presentation's calls in order with
// the engine's.
#pragma once
#include <cstdint>

// Set while an in-match menu has forced its screen over the match view.
extern int32_t igforcedscreen;
void loadingameshapes();
void freeingamefe();
void clearigtexturewords();
// On a card: the viewer's menus borrow the pop-up panels' texture for their
// page; the other menus have match fonts 0..2 made and their pages uploaded.
void igprepmenutextures();
void igupdatemenu();
void igdrawmenu();
// The panel animation behind the in-match menus; while the panels animate
// only OPAQUE objects are drawn over them.
int igpanelsanimating();
void igpanelstransition(int32_t on);
void setoverlayshadow();
// The in-match shape bank ".\\fe\\ingame\\ingame.fsh" (loadingameshapes loads it,
// freeingamefe frees it), null when missing.
const void* iggetshapebank();
// Draws the bank's shape of that four-character name at (x, y): on a card,
// outside a full-screen menu, through the menu page at its own size (mode 0
// opaque, others alpha-tested); else blitted, mode 0 opaque, 1 transparent,
// 2 through the translation table, 3 the alternative blit (transparent
// here). A card that gave the page no texture gets the blit.
// The card's page of the in-match bank's pictures, each by its name (made
// with the bank, freed with it; the menus add the teams' flags): the page,
// -1 without a card.
int32_t igopenmenupage();
void igclosemenupage();
int32_t igmenupage();
enum : int32_t { IGDRAW_OPAQUE = 0, IGDRAW_TRANSPARENT = 1, IGDRAW_TRANSLATED = 2, IGDRAW_ALT = 3 };
void igdrawshape(const char* name, int32_t x, int32_t y, int32_t mode);
