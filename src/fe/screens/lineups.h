// The line-up panels of the launch screens and the two screens that start
// their match as soon as they are entered: the tournament's pre-match
// screen "feflow84" and the classic line-ups "feflow93".
#pragma once
#include <cstdint>

struct ScreenRecord;
struct PlayerInfo;

// Both panels (left first); in practice only the right one.
void showlineups(ScreenRecord* screen);
// One panel, side 0 left or 1 right, of the team at the friendly list's
// index of that side (a saved replay on show: the replay's team).
void filllineup(ScreenRecord* screen, int side);
// Both panels of a classic match: the fixed-match teams, or a saved
// replay's two teams (which then become the fixed-match teams).
void fillclassiclineups(ScreenRecord* screen);

// A player's line: the first letter of his name, a full stop and what
// follows the name's first blank (the whole name when it has none).
void lineupplayerline(const PlayerInfo& player, char* out, int size);
// The text id of a formation slot 0..16's position, 0 outside.
int lineupslottext(int slot);

// The match's two per-side words the pre-match and classic screens show
// in their hidden labels; cleared by those screens' entry.
void getlaunchsidewords(int32_t words[2]);
// The launch screens' test keys set them.
void setlaunchsidewords(int32_t left, int32_t right);

void prematchenter(ScreenRecord* screen);
void prematchmessage(ScreenRecord* screen, int32_t code, void* param);
void classiclineupsenter(ScreenRecord* screen);
void classiclineupsmessage(ScreenRecord* screen, int32_t code, void* param);
