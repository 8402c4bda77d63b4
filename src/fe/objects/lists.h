// The fixed lists on the list model: the string list (type 16) of language
// texts named in the layout, the fixture list (type 23) of competition
// fixtures with a tick box on those not yet played, and the scorer list
// (type 30) of ranked players with their team and one statistic.
#pragma once
#include <cstdint>

#include "fe/objects/listbase.h"

struct Fixture;

// ---- the string list (16) -----------------------------------------------------------------------

constexpr uint8_t STRINGLIST_TYPE = 16;

struct StringListObject {
    ListBase list;
    int32_t* items;            // text ids, from the layout
    uint32_t disabledmask;     // bit i: item i in the disable colour
    uint8_t textheight;        // the font's, measured on show
    uint8_t colours[3];        // normal, highlight, disable; default 1, 2, 5
    uint8_t font;              // default 1
};

LayoutObject* createstringlist();
uint8_t parsestringlistkey(LayoutObject* object, const LayStatement* statement);

// ---- the fixture list (23) ----------------------------------------------------------------------

constexpr uint8_t FIXTURELIST_TYPE = 23;

struct FixtureListObject {
    ListBase list;
    uint8_t font;              // default 2
    uint8_t colours[2];        // default 1, 2; only the first is used
    int16_t homex, middlex, awayx, timex;
    int16_t rowy;
    int16_t tickslot;          // the tick's shape file
    uint32_t tickshape;
    int16_t tickx, ticky;
    Fixture** items;
};

LayoutObject* createfixturelist();
uint8_t parsefixturelistkey(LayoutObject* object, const LayStatement* statement);
void setfixturelistcount(LayoutObject* list, int32_t count);
void setfixturelistitem(LayoutObject* list, int32_t item, Fixture* fixture);
// A fixture's kick-off as the list shows it: "9:05 PM" (out takes 12 bytes).
const char* fixturekickoff(const Fixture* fixture, char* out);

// ---- the scorer list (30) -----------------------------------------------------------------------

constexpr uint8_t SCORERLIST_TYPE = 30;

struct ScorerListObject {
    ListBase list;
    uint8_t font;              // default 2
    uint8_t colour;            // default 1
    int16_t rowy, rankx, namex, teamx, valuex;
    int16_t* items;            // player ids
    uint8_t valuekind;         // nonzero: goals; zero: discipline points
};

LayoutObject* createscorerlist();
uint8_t parsescorerlistkey(LayoutObject* object, const LayStatement* statement);
void setscorerlistcount(LayoutObject* list, int32_t count, int32_t valuekind);
void setscorerlistitem(LayoutObject* list, int32_t item, int32_t player);
