// The table list (type 22): rows of a team's name and seven numbers of its
// standings record, or a database list's name for a row without a record.
#pragma once
#include <cstdint>

#include "fe/objects/listbase.h"

constexpr uint8_t TABLELIST_TYPE = 22;
constexpr int TABLELIST_HOTSPOTS = 10;

struct TableListObject {
    ListBase list;
    int16_t font;          // FONTID, default 2
    int16_t colours[2];    // TEXTCOLOUR; only the first is drawn
    int16_t hotspots[TABLELIST_HOTSPOTS];   // text y, list name x, name x, seven number x
    uint16_t* ids;         // count items
    const uint8_t** records;
};

LayoutObject* createtablelist();
uint8_t parsetablelistkey(LayoutObject* list, const LayStatement* statement);

void settablelistcount(LayoutObject* list, int32_t n);
// A record drawn by the row: the bytes at 3, 4, 7, 6, the 16-bit words at
// 12 and 10, the byte at 8. Null draws the name of database list id & 0x7FFF.
void settablelistrow(LayoutObject* list, int32_t index, int32_t id, const uint8_t* record);
