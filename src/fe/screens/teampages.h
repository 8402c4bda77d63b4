// The team pages built on the team frame (teamframe.h): the formation page
// ("feflow72", "igteam72") and the squad and substitutions page ("feflow73",
// "igteam73"), and the handler tables that bind them and the hub in either
// mode.
#pragma once
#include <cstdint>

#include "fe/engine/feentry.h"

struct ScreenRecord;

// The front end's and the pause menu's team screens.
const ScreenHandlers* teamscreenhandlers();
const ScreenHandlers* ingameteamhandlers();

// ---- the formation page ----------------------------------------------------------------------------

// Line 2 defence, 3 midfield, 4 attack; step -1, 0 (the buttons only) or +1.
// 0 when the change was refused, else 1.
int formationchange(ScreenRecord* screen, int line, int step);
void showformation(ScreenRecord* screen);
void formationenter(ScreenRecord* screen);
void formationmessage(ScreenRecord* screen, int32_t code, void* param);

// ---- the squad and substitutions page ----------------------------------------------------------

// Between matches: the exchange of two team list entries in all three sets
// and the unavailable list; 0 when refused.
int swapsheetplayers(int a, int b);
// In the match: the exchange checked and planned by the match; 0 when the
// match refused it (the refusal is shown in "igflow86"), else 1.
int ingameswap(int a, int b, int side);
void squadenter(ScreenRecord* screen);
void squadmessage(ScreenRecord* screen, int32_t code, void* param);
// For the tests: the first row shown, the picks (entries, -1 none), the rows shown.
int getsquadtoprow();
void getsquadpicks(int* a, int* b);
int getsquadrows();
