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
// The team screens' ways out (team history, team management, load, options,
// main menu, quit) for the screen `self` showing the team at list index
// `index`; `cleanup` is the screen's own release work. 1 when the name was one
// of them.
int teamscreencommand(ScreenRecord* screen, uint32_t name, const char* self, int index, void (*cleanup)());
