// Stand-ins for what the link layer calls of modules not built yet: the
// lobby screen's player name and the side cursors. Each has the real name
// and signature; the module that arrives deletes its lines here and in
// pending_links.cpp. The lobby screen and the side cursors are the front
// end's: when it brings them, the links reach them through their call table
// (link/linkcalls.h) as they reach the front end's message check and session
// room today.
//
//   lobby screen          getnetplayername (the lobby's name record, default
//                         "Player")
//   side cursors          findsidecursor (the cursors of setpendingcursor,
//                         none by default), countactivecursors,
//                         countsidecursors, getownerside, releaseownercursors
#pragma once
#include <cstdint>

struct NetConnection;

const char* getnetplayername();

// A side cursor: its owner machine, slot and side (1 left, 2 right).
struct SideCursorRef {
    int32_t machine;
    int32_t slot;
    int32_t side;
};
// The active cursor of controller index, or null.
const SideCursorRef* findsidecursor(int32_t index);
// Stand-in only: makes cursor `index` active (side 0 frees it).
void setpendingcursor(int32_t index, int32_t machine, int32_t slot, int32_t side);
int countactivecursors();
int countsidecursors(int mask);
int getownerside(int machine);
void releaseownercursors(int machine);
