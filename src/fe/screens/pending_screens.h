// Test hooks of the screens' stand-ins (see shell/placeholders.h): what the
// engine told them, and what they answer. They go with the stand-ins.
#pragma once
#include <cstdint>

struct ScreenRecord;

// Side cursors: the resets since the last set, and how many stand on each
// side (cursor 0 left, cursor 1 right, of machine 0); any cursor placed
// (side 0 frees it).
int getsidecursorresets();
void setsidecursorsfortests(int left, int right);
void placesidecursorfortests(int32_t index, int32_t owner, int32_t slot, int32_t side);


// How often the user's database files were read back (fe/screens/saveslots.cpp).
int userfilereloadsfortests();

// The player editor's 3D figure: open, the kits it was given, the record it
// shows.
#include "fe/screens/playereditor.h"
struct PlayerViewCalls {
    int open;
    int kits;
    PlayerPreview shown;
};
PlayerViewCalls& playerviewfortests();
