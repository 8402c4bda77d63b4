// The front end's own mouse pointer, drawn on top of each frame with what
// lies under it kept aside.
#pragma once

// ".\fe\pack\maus.pak": entry 0 drawn with its alpha channel, entry 1 through
// a palette translation in 8-bit modes.
void loadpointer();
void freepointer();
int ispointerloaded();
// Keeps what lies under the pointer at (x, y), then paints it; nothing when
// a background is kept already.
void drawpointerat(int x, int y);
// Puts the kept background back at (x, y).
void restorepointerbg(int x, int y);
void forgetpointerbg();
void paintpointer(int x, int y);
// The translation of entry 1 for the current palette.
void remappointer();
