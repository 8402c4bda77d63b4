// The cheats screen "feflow95": the eight joke effects, each switched on and
// off once it is unlocked (options byte +93 unlocked, +94 enabled, one bit a
// cheat), and their match option bits applied when the screen is left.
#pragma once
#include <cstdint>

struct ScreenRecord;

constexpr int CHEAT_COUNT = 8;
// The name the screen shows for cheat 0..7.
const char* getcheatname(int cheat);
// The enabled cheats into the match's option bits and the big heads.
void applycheats();

void cheatsenter(ScreenRecord* screen);
void cheatsmessage(ScreenRecord* screen, int32_t code, void* param);
void cheatstick(ScreenRecord* screen);
