// A fixed table of side cursors for programs that run link play without the
// front end (the link peer) and for the tests of the layers below it: the
// cursors a caller places, which from the first placing on are the links'
// side cursors (link/linkcalls.h).
#pragma once
#include <cstdint>

// Cursor `index` (0..19) of that machine and slot on that side; side 0 frees it.
void setfixedcursor(int32_t index, int32_t machine, int32_t slot, int32_t side);
// 1 while cursor `index` stands on a side.
int fixedcursoractive(int32_t index);
