// The tournament team choice ("feflow11"): the players mark teams of the
// tournament team list, mark 1 for a team they control and mark 2 for one
// they take in under computer control; the hand-over table carries the marks
// to the competition's start.
#pragma once
#include <cstdint>

constexpr int HANDOVER_RECORDS = 40;
constexpr int TOURMARKS = 200;     // one per team list entry
constexpr int TOURMAXTAKEN = 32;

enum : int32_t { TOURMARK_NONE = 0, TOURMARK_PLAYER = 1, TOURMARK_COMPUTER = 2 };

struct HandOverRecord {
    int32_t team;
    int32_t zero;
    int32_t mark;
    int32_t index;  // in the tournament team list
};
static_assert(sizeof(HandOverRecord) == 16);

HandOverRecord* gethandover();
uint8_t* gettourmarks();
// The team list entry shown in the side panel.
int gettourcurrententry();
