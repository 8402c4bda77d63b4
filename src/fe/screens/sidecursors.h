// The side cursors: the human controllers standing on the left or right
// side of the next match.
#pragma once

void initsidecursors();
void freesidecursors();
// Every controller back in the middle.
void resetsidecursors();
// How many controllers stand on the sides of the mask (1 left, 2 right).
int countsidecursors(int mask);
