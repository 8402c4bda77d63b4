// The trophy a team lifts at the end of a final: its bank chosen by the game
// type, its colours in the software palette, its page and its model.
#pragma once
#include <cstdint>

struct ObjectMatrix;
struct ObjectInstance;

enum : int32_t { TROPHYBANK_NONE = 0, TROPHYBANK_TROPHY = 1, TROPHYBANK_WORLD = 2, TROPHYBANK_CLASSIC = 3 };
constexpr int FILESLOT_TROPHY = 23;

void choosetrophybank();
void addtrophycolours();
void opentrophy();
// Adds the trophy at the matrix while the players are drawn.
void drawtrophy(const ObjectMatrix* view);
void closetrophy();
int32_t gettrophybank();
int trophypresent();
ObjectInstance* gettrophyobject();
