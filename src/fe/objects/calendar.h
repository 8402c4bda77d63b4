// The calendar (type 21): a month drawn as a Sunday-first grid of day
// numbers over a background shape; the player picks a day.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t CALENDAR_TYPE = 21;

struct CalendarObject {
    LayoutObject header;
    int16_t shapeslot;
    uint32_t backshape, hiliteshape;
    uint8_t font;              // default 1
    uint8_t classcolours[4];   // default 1, 1, 1, 1
    uint8_t chosencolour;      // default 2
    uint8_t textx, texty;      // the digits' place in a cell
    uint8_t cellwidth, cellheight;   // default 20, 12
    uint8_t edgex, edgey;      // the grid's offset for the pointer and the highlight
    uint8_t chosen;            // default 21
    uint8_t hovered;
    uint8_t month;             // 1..12, default 5
    int16_t year;              // default 1975
    uint8_t classes[31];
};

LayoutObject* createcalendar();
uint8_t parsecalendarkey(LayoutObject* object, const LayStatement* statement);

// Hovered and chosen day = day; every day's class 0; redraw.
void setcalendardate(LayoutObject* calendar, int32_t day, int32_t month, int32_t year);
// The Gregorian calendar's: days of a month (1..12), and the column (0
// Sunday .. 6 Saturday) of its 1st.
int calendarmonthdays(int32_t month, int32_t year);
int calendarfirstcolumn(int32_t month, int32_t year);
