/*
 * Draws one month as a seven-column grid of day numbers and lets the pointer highlight and pick a
 * day. The month's length and the column of its 1st turn a day into a cell and a point back into a
 * day. Hovering or picking changes the stored day and invalidates the old and new cells, while a
 * new date asks for a redraw of the object. Showing the calendar acquires its shape file and sets
 * a fixed date, so a screen has to set its own date after the show.
 */
#include "fe/objects/calendar.h"

#include <cstdio>
#include <cstring>

#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/widgetkit.h"
#include "lib/gfx/text.h"

namespace {

constexpr int32_t CALENDAR_CALE = 0x43616C65;   // 'Cale'

CalendarObject* ascalendar(LayoutObject* o)
{
    return reinterpret_cast<CalendarObject*>(o);
}

bool calendarleap(int32_t year)
{
    // Century years are leap years only when 400 divides them: 1900 is not one, 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The day's cell: its index in the grid, or -1 for a day the month lacks.
int calendarcell(const CalendarObject* c, int day)
{
    if (day < 1 || day > calendarmonthdays(c->month, c->year))
        return -1;
    // 21 May 1997: the 1st falls in column 4, so the cell is 20 + 4 = 24, which is row 3, column
    // 3.
    return day - 1 + calendarfirstcolumn(c->month, c->year);
}

// The day under the point, 0 for none.
int calendardayat(const CalendarObject* c, int x, int y)
{
    const LayoutObject* o = &c->header;
    const int dx = x - o->x - c->edgex, dy = y - o->y - c->edgey;
    // Tested before the division, which rounds toward zero: a point 5 pixels left of the grid
    // would otherwise count as column 0.
    if (dx < 0 || dy < 0)
        return 0;
    const int column = dx / c->cellwidth, row = dy / c->cellheight;
    // Without this a point right of Saturday would give a day of the next row. Rows need no such
    // limit, as one too low gives a day past the month's end.
    if (column > 6)
        return 0;
    // With the 1st in column 4, row 0 and column 4 give 0 + 4 - 4 + 1 = day 1; column 3 gives 0,
    // which is no day.
    const int day = 7 * row + column - calendarfirstcolumn(c->month, c->year) + 1;
    return day >= 1 && day <= calendarmonthdays(c->month, c->year) ? day : 0;
}

void redrawcalendarday(const CalendarObject* c, int day)
{
    const int cell = calendarcell(c, day);
    if (cell < 0)
        return;
    const LayoutObject* o = &c->header;
    const int x = o->x + c->edgex + cell % 7 * c->cellwidth, y = o->y + c->edgey + cell / 7 * c->cellheight;
    feinvalidate(int16_t(x), int16_t(y), int16_t(x + c->cellwidth), int16_t(y + c->cellheight));
}

void showcalendar(LayoutObject* o)
{
    CalendarObject* c = ascalendar(o);
    if (c->shapeslot)
        acquirefeshape(c->shapeslot);
    // Replaces the date from createcalendar and any date set before the show.
    setcalendardate(o, 21, 5, 1997);
    o->state |= OBJSTATE_SELECTABLE;
}

void hidecalendar(LayoutObject* o)
{
    CalendarObject* c = ascalendar(o);
    if (c->shapeslot)
        releasefeshape(c->shapeslot);
}

void drawcalendar(LayoutObject* o)
{
    const CalendarObject* c = ascalendar(o);
    if (c->shapeslot)
        drawwidgetshape(getfeshape(c->shapeslot, c->backshape), o->x, o->y);
    setfefont(c->font);
    const int days = calendarmonthdays(c->month, c->year);
    const int first = calendarfirstcolumn(c->month, c->year);
    for (int d = 1; d <= days; d++) {
        const int cell = d - 1 + first;
        const int x = o->x + cell % 7 * c->cellwidth, y = o->y + cell / 7 * c->cellheight;
        // Drawn before the digits, so that they stay on top of the highlight.
        if (d == c->hovered && (o->state & OBJSTATE_HIGHLIGHTED) && c->shapeslot)
            drawwidgetshape(getfeshape(c->shapeslot, c->hiliteshape), x + c->edgex, y + c->edgey);
        // The mask keeps the class an index into the four colours; the chosen day's colour
        // replaces its class colour.
        setfecolour(d == c->chosen ? c->chosencolour : c->classcolours[c->classes[d - 1] & 3]);
        char digits[12];
        std::snprintf(digits, sizeof digits, "%d", d);
        int tx = 0, ty = 0, width = 0, height = 0;
        textextent(digits, &tx, &ty, &width, &height);
        fortextxy(digits, x + c->textx + (c->cellwidth - width) / 2, y + c->texty);
    }
}

void hovercalendar(LayoutObject* o, int8_t gained, int16_t x, int16_t y)
{
    CalendarObject* c = ascalendar(o);
    if (!gained) {
        // The day stays in hovered; drawcalendar also wants OBJSTATE_HIGHLIGHTED, so with that bit
        // off the redrawn cell has no highlight.
        redrawcalendarday(c, c->hovered);
        return;
    }
    const int day = calendardayat(c, x, y);
    if (!day || day == c->hovered)
        return;
    redrawcalendarday(c, c->hovered);
    c->hovered = uint8_t(day);
    redrawcalendarday(c, day);
}

void mousecalendar(LayoutObject* o, int8_t pressed, int16_t x, int16_t y)
{
    CalendarObject* c = ascalendar(o);
    // A day is picked on the release, and picking the chosen day again sends nothing.
    if (pressed)
        return;
    const int day = calendardayat(c, x, y);
    if (!day || day == c->chosen)
        return;
    redrawcalendarday(c, c->chosen);
    c->chosen = uint8_t(day);
    redrawcalendarday(c, day);
    // The message carries the address of chosen, so the new day must be stored first.
    sendfemessage(o->screen, CALENDAR_CALE, &c->chosen);
}

}  // namespace

int calendarmonthdays(int32_t month, int32_t year)
{
    static const uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // With 0 days nothing is drawn and no point hits a day.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && calendarleap(year) ? 29 : days[month - 1];
}

int calendarfirstcolumn(int32_t month, int32_t year)
{
    // Zeller's congruence for the 1st: January and February count as the
    // 13th and 14th months of the year before. h is 0 for a Saturday.
    int32_t m = month, y = year;
    if (m < 3) {
        m += 12;
        y--;
    }
    // Century and year within it, rounded down for negative years too: -1 gives j = -1 and k = 99.
    const int32_t k = ((y % 100) + 100) % 100, j = y / 100 - (y % 100 < 0 ? 1 : 0);
    const int32_t h = (1 + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;
    // Turns Saturday = 0 into Sunday = 0. For May 1997 the sum is 1 + 15 + 97 + 24 + 4 + 95 = 236,
    // h is 5, and the column is 4, a Thursday.
    return int((h + 6) % 7);
}

LayoutObject* createcalendar()
{
    auto* c = static_cast<CalendarObject*>(feallocobject(sizeof(CalendarObject)));
    if (!c)
        return nullptr;
    c->header.show = showcalendar;
    c->header.hide = hidecalendar;
    c->header.draw = drawcalendar;
    c->header.mouse = mousecalendar;
    c->header.hover = hovercalendar;
    c->font = 1;
    std::memset(c->classcolours, 1, sizeof c->classcolours);
    c->chosencolour = 2;
    c->cellwidth = 20;
    c->cellheight = 12;
    c->chosen = 21;
    c->month = 5;
    c->year = 1975;
    return &c->header;
}

uint8_t parsecalendarkey(LayoutObject* o, const LayStatement* st)
{
    CalendarObject* c = ascalendar(o);
    if (parsewidgetshapekey(st, &c->shapeslot))
        return 1;
    uint8_t* const bytes[] = {&c->edgex, &c->edgey, &c->textx, &c->texty, &c->cellwidth, &c->cellheight, &c->font};
    static const char* const names[] = {"EDGEX", "EDGEY", "TEXTX", "TEXTY", "TEXTW", "TEXTH", "FONTID"};
    for (int i = 0; i < 7; i++)
        if (std::strcmp(st->key, names[i]) == 0) {
            const int32_t v = parsedecimal(st->value);
            // The pointer's cell is found by dividing by the cell's size.
            if (i == 4 || i == 5)
                checklayout(v > 0 && v <= 255);
            *bytes[i] = uint8_t(v);
            return 1;
        }
    if (std::strcmp(st->key, "BACKSHAPEID") == 0)
        c->backshape = parsewidgetshapeid(st->value);
    else if (std::strcmp(st->key, "HILITESHAPEID") == 0)
        c->hiliteshape = parsewidgetshapeid(st->value);
    else if (std::strcmp(st->key, "TEXTCOLOUR") == 0) {
        // Starts from the present colours, so that an entry the parser leaves alone keeps its
        // value.
        int32_t v[5] = {c->classcolours[0], c->classcolours[1], c->classcolours[2], c->classcolours[3], c->chosencolour};
        parsewidgetnumbers(st->value, v, 5);
        for (int i = 0; i < 4; i++)
            c->classcolours[i] = uint8_t(v[i]);
        c->chosencolour = uint8_t(v[4]);
    } else
        return 0;
    return 1;
}

void setcalendardate(LayoutObject* o, int32_t day, int32_t month, int32_t year)
{
    CalendarObject* c = ascalendar(o);
    c->hovered = c->chosen = uint8_t(day);
    c->month = uint8_t(month);
    c->year = int16_t(year);
    std::memset(c->classes, 0, sizeof c->classes);
    o->state |= OBJSTATE_REDRAW;
}
