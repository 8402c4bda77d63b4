// The team list (type 20): team names on row buttons, each item a team
// identifier whose top bit marks it.
#pragma once
#include <cstdint>

#include "fe/objects/listbase.h"

constexpr uint8_t TEAMLIST_TYPE = 20;
constexpr uint16_t TEAMLIST_MARK = 0x8000;

struct TeamListObject {
    ListBase list;
    int16_t shapeslot;     // -1 until FNAME
    int16_t font;          // FONTID, default 2
    int16_t colours[2];    // normal, highlight
    int16_t hotspots[4];   // text x, text y, mark x, mark y
    uint8_t simple;        // SIMPLELIST: no buttons, no highlight colour
    uint16_t* items;
};

LayoutObject* createteamlist();
uint8_t parseteamlistkey(LayoutObject* list, const LayStatement* statement);

void setteamlistcount(LayoutObject* list, int32_t n);
void setteamlistitem(LayoutObject* list, int32_t index, int32_t team, int32_t marked);
// The current item's team, -1 when none; *marked its mark.
int32_t getteamlistcurrent(const LayoutObject* list, int32_t* marked);
void markteamlistcurrent(LayoutObject* list, int32_t on);
