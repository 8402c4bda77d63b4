// The side cursors: the human controllers standing on the left or right
// side of the next match.
#pragma once

#include "link/placeholders.h"

void initsidecursors();
void freesidecursors();
// Every controller back in the middle.
void resetsidecursors();
// The side masks of countsidecursors, which stands in the links' stand-in
// (link/placeholders.h) until the cursors are built.
constexpr int SIDES_LEFT = 8, SIDES_RIGHT = 4;
