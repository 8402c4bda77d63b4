// Four team pages over the team management working area: the set-piece
// takers "feflow74"/"igteam74" (with the five-row player list the marking
// and positions pages share), the tactics "feflow75"/"igteam75", the man
// marking "manmarks" ("feflow76" between matches) and the player positions
// "feflow79"/"igteam79".
#pragma once
#include <cstdint>

#include "db/database.h"
#include "fe/screens/screencodes.h"

struct ScreenRecord;

// The pages run over a paused match in this front-end mode.
constexpr int FEMODE_PAGESMATCH = 2;
// A scroll bar moved by the pointer.
constexpr int32_t CODE_SCROLL = int32_t(fourcc("scrl"));

// ---- set-piece takers ----------------------------------------------------------------------------
constexpr int TAKER_ROWS = 9;
constexpr int TAKER_FIRSTRANKED = 4;   // rows 4..8 name five different players
// The record's taker slot each role row is stored in.
int takerslotofrow(int row);
// 0 when the player already holds another of rows 4..8 and the row is one of them.
int settakerrole(int player, int row);
// The same question asked of a record.
int takerroleallowed(const SquadRecord& squad, int player, int row);

// ---- player positions ------------------------------------------------------------------------------
// A drag of the pointer dx, dy pixels from the shape's centre as the slot's
// fine offsets (sheet units, horizontal and vertical); 0 when the pointer
// is too far for a drag.
int finedragoffset(int dx, int dy, int* horizontal, int* vertical);
// One tick of a roaming player's swing: the offset moves by roaming / 3 in
// its direction, turning at -10 and +10.
void stepswing(int roaming, int* offset, int* direction);
constexpr int SWING_LIMIT = 10;

// ---- the five-row player list the takers, marking and positions pages share -------------------
constexpr int PLAYERROWS = 5;
struct PlayerRows {
    int top;        // team-list entry of the first row
    int column;     // the attribute shown, 0..12
    int selected;   // team-list entry highlighted, -1 none
};
// The player of a team-list entry: between matches decoded from the
// database, in the match the managed side's; 0 when there is none.
int teamentryplayer(int entry, PlayerInfo* info, PlayerStats* stats);
// The scroll bar "sbar" set to cover the sheet players, the list drawn.
void setupplayerrows(ScreenRecord* screen, PlayerRows& rows);
void drawplayerrows(ScreenRecord* screen, const PlayerRows& rows);
// The attribute column stepped with wrap-around, its label into "attb".
void stepattributecolumn(ScreenRecord* screen, PlayerRows& rows, int step);
void showattributelabel(ScreenRecord* screen, int column);
// The list's own objects, the attribute arrows "ab00"/"ab01" and the scroll
// bar "sbar": 1 when the object was one of them (and was handled).
int playerrowsobject(ScreenRecord* screen, PlayerRows& rows, const LayoutObject* object);
// The team-list entry of row "pr00".."pr04", -1 for another object.
int playerrowentry(ScreenRecord* screen, const PlayerRows& rows, const void* object);

// ---- the pages' handlers ------------------------------------------------------------------------------
void takersenter(ScreenRecord* screen);
void takersmessage(ScreenRecord* screen, int32_t code, void* param);
void tacticsenter(ScreenRecord* screen);
void tacticsmessage(ScreenRecord* screen, int32_t code, void* param);
void markingenter(ScreenRecord* screen);
void markingmessage(ScreenRecord* screen, int32_t code, void* param);
void positionsenter(ScreenRecord* screen);
void positionstick(ScreenRecord* screen);
void positionsmessage(ScreenRecord* screen, int32_t code, void* param);

// The pages' handler tables: between matches (with the player editor) and
// in the pause menu.
struct ScreenHandlers;
const ScreenHandlers* playerpagehandlers();
const ScreenHandlers* ingameplayerpagehandlers();

// Test hooks: the list state of the takers page, the positions page's mode
// and swing.
PlayerRows& takersrowsfortests();
int getpositionsmode();
int getpositionsswing();
