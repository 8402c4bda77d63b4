// The friendly team selection "feflow07": the left and the right team are
// stepped through the friendly list with arrow buttons, each shown with its
// name, five rating bars and its flag. The shoot-out set-up uses the same
// handlers.
#pragma once
#include <cstdint>

struct ScreenRecord;

void teamselectmessage(ScreenRecord* screen, int32_t code, void* param);
void teamselectenter(ScreenRecord* screen);
void teamselecttick(ScreenRecord* screen);
void teamselectleave(ScreenRecord* screen);
