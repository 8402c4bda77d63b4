/*
 * Runs a grid of option rows: labels, sliders, choices that step through texts, and actions. The
 * ROWS layout key builds the rows, and the pointer and key handlers move the current row and work
 * it. 'ops1' tells the screen about the current row, 'ops2' that a row was worked. A slider keeps
 * two numbers: pointer drags move knob, drawing uses value, and getoptionrowvalue and
 * placeoptionknob convert between them. Code that sets a slider from outside therefore sets the
 * maximum, then the value, then places the knob.
 */
#include "fe/objects/optionsgrid.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "fe/engine/feentry.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/festrings.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/widgetkit.h"
#include "lib/gfx/text.h"

namespace {

constexpr int32_t CODE_OPS1 = 0x6F707331, CODE_OPS2 = 0x6F707332;   // 'ops1', 'ops2'
constexpr int GRID_SOUND_MOVE = 81, GRID_SOUND_REFUSE = 80, GRID_SOUND_CHOOSE = 82;
constexpr uint8_t GRID_DISABLEDCOLOUR = 5;
constexpr int32_t GRID_TRACKINSET = 10;

OptionsGridObject* asgrid(LayoutObject* o)
{
    return reinterpret_cast<OptionsGridObject*>(o);
}

const ShapeHeader* gridshape(const OptionsGridObject* g, const char* id)
{
    return findwidgetshape(g->shapeslot, makefourcc(id));
}

// A grid without a row height has no rows to place: it says so once.
bool gridhasrows(OptionsGridObject* g)
{
    if (g->rowheight > 0)
        return true;
    if (!g->norowswarned) {
        g->norowswarned = 1;
        char name[5];
        std::fprintf(stderr, "options grid %s: no ROWHEIGHT, so no rows are drawn or hit\n",
                     widgetnametext(g->header.name, name));
    }
    return false;
}

int32_t gridvisible(const OptionsGridObject* g)
{
    return g->rowheight > 0 ? g->header.height / g->rowheight : 0;
}

int32_t gridlastvisible(const OptionsGridObject* g)
{
    // An empty grid gives -1 here, so a loop up to it does nothing.
    return std::min<int32_t>(g->top + gridvisible(g) - 1, g->rowcount - 1);
}

int32_t gridrowy(const OptionsGridObject* g, int32_t r)
{
    return g->header.y + (r - g->top) * g->rowheight;
}

void invalidategridrow(OptionsGridObject* g, int32_t r)
{
    if (r == OPTIONSGRID_NONE || r >= g->rowcount || !g->rowheight)
        return;
    const int32_t y = gridrowy(g, r);
    feinvalidate(g->header.x, int16_t(y), int16_t(g->header.x + g->header.width), int16_t(y + g->rowheight));
}

struct GridSlider {
    int32_t barleft, bartop, barright, barbottom, trackleft, trackright;
};

// Gives the slider's bar in screen coordinates and the range a drag allows the knob's centre. The
// track ends lie half a knob plus 10 pixels in from the bar's ends: a bar from 100 to 300 with a
// 20 pixel knob gives a track from 120 to 280.
GridSlider gridslider(const OptionsGridObject* g, int32_t r)
{
    const ShapeHeader* knob = gridshape(g, "but1");
    GridSlider s{};
    s.barleft = g->header.x + g->hotspots[4];
    s.bartop = gridrowy(g, r) + g->hotspots[5];
    s.barright = s.barleft + widgetshapewidth(gridshape(g, "unsl"));
    s.barbottom = s.bartop + widgetshapeheight(knob);
    s.trackleft = s.barleft + widgetshapewidth(knob) / 2 + GRID_TRACKINSET;
    s.trackright = s.barright - widgetshapewidth(knob) / 2 - GRID_TRACKINSET;
    return s;
}

void sendops2(OptionsGridObject* g, int32_t r)
{
    // The grid holds a single ref, so each 'ops2' overwrites the row of the one before.
    g->ref = {&g->header, uint8_t(r)};
    sendfemessage(g->header.screen, CODE_OPS2, &g->ref);
}

// The pointer's row, OPTIONSGRID_NONE outside the visible rows.
int32_t gridrowat(const OptionsGridObject* g, int32_t y)
{
    // A pointer above the grid is caught before the division, which rounds towards zero and would
    // put a few pixels above into the first row.
    if (g->rowheight <= 0 || y < g->header.y)
        return OPTIONSGRID_NONE;
    const int32_t window = (y - g->header.y) / g->rowheight;
    if (window >= gridvisible(g))
        return OPTIONSGRID_NONE;
    const int32_t r = window + g->top;
    return r <= gridlastvisible(g) ? r : OPTIONSGRID_NONE;
}

void gridhoverwork(OptionsGridObject* g, int32_t y)
{
    const int32_t r = gridrowat(g, y);
    if (r == OPTIONSGRID_NONE || r == g->current)
        return;
    audplayfesfx(GRID_SOUND_MOVE);
    invalidategridrow(g, g->current);
    invalidategridrow(g, r);
    g->current = uint8_t(r);
    sendfemessage(g->header.screen, CODE_OPS1, &g->header);
}

void showgrid(LayoutObject* o)
{
    OptionsGridObject* g = asgrid(o);
    acquirefeshape(g->shapeslot);
    g->current = OPTIONSGRID_NONE;
    g->top = 0;
    // Clears what a press cut short by a hide would leave behind; with OPTIONSGRID_PRESSING still
    // set, hovergrid would ignore the pointer.
    o->state = uint8_t((o->state | OBJSTATE_SELECTABLE) &
                       ~(OPTIONSGRID_PRESSING | OPTIONSGRID_DRAGGING | OPTIONSGRID_REFUSED));
}

void hidegrid(LayoutObject* o)
{
    releasefeshape(asgrid(o)->shapeslot);
}

void drawgridrow(OptionsGridObject* g, int32_t r)
{
    const LayoutObject& o = g->header;
    const OptionRow& row = g->rows[r];
    const int32_t y = gridrowy(g, r);
    // During a press only the pressed row's button differs, as 'btnd'; the 'btnh' highlight
    // returns on release.
    const char* button = (o.state & OPTIONSGRID_PRESSING) ? (r == g->pressed ? "btnd" : "btnn")
                                                          : (r == g->current ? "btnh" : "btnn");
    drawwidgetshape(gridshape(g, button), o.x, y);
    setfefont(g->font);
    setfecolour(row.disabled ? g->disabledcolour : r == g->current ? g->hilitecolour : g->colour);
    const char* label = getfetextbyid(row.label);
    drawfetext(label, o.x + g->hotspots[0] - textpixels(label), y + g->hotspots[1]);
    if (row.kind == OPTIONROW_CHOICE && row.choiceids && row.choice < row.choices)
        drawfetext(getfetextbyid(row.choiceids[row.choice]), o.x + g->hotspots[2], y + g->hotspots[3]);
    if (row.kind != OPTIONROW_SLIDER || !row.drawn)
        return;
    const GridSlider s = gridslider(g, r);
    if (row.disabled) {
        drawwidgetshape(gridshape(g, "dsbl"), s.barleft, s.bartop);
        return;
    }
    drawwidgetshape(gridshape(g, "unsl"), s.barleft, s.bartop);
    if (row.dragging && row.direction < 0) {
        drawwidgetshape(gridshape(g, "sllf"), s.barleft, s.bartop);
    } else if (row.dragging && row.direction > 0) {
        const ShapeHeader* right = gridshape(g, "slrt");
        drawwidgetshape(right, s.barright - widgetshapewidth(right), s.bartop);
    }
    const ShapeHeader* knob = gridshape(g, "but1");
    // On a track from 120 to 280, value 5 of 10 gives 80 and centres the knob at 200. This uses
    // value and not knob, so a drag shows once getoptionrowvalue has turned the knob position into
    // a value.
    const int32_t along = row.maximum > 0 ? (s.trackright - s.trackleft) * row.value / row.maximum : 0;
    drawwidgetshape(knob, s.trackleft - widgetshapewidth(knob) / 2 + along, s.bartop + 1);
}

void drawgrid(LayoutObject* o)
{
    OptionsGridObject* g = asgrid(o);
    if (!g->rows || !gridhasrows(g))
        return;
    const WidgetClip clip = getwidgetclip();
    for (int32_t r = g->top; r <= gridlastvisible(g); r++) {
        const int32_t y = gridrowy(g, r);
        if (y + g->rowheight <= clip.top)
            continue;
        if (y >= clip.bottom)
            break;
        drawgridrow(g, r);
    }
}

void hovergrid(LayoutObject* o, int8_t gained, int16_t, int16_t y)
{
    OptionsGridObject* g = asgrid(o);
    // During a press the highlight ignores hovering; mousegrid looks up the row itself on press
    // and release.
    if ((o->state & OPTIONSGRID_PRESSING) || !gridhasrows(g))
        return;
    if (!gained) {
        // Invalidated while current still names the row. No 'ops1' goes out when the highlight is
        // lost.
        invalidategridrow(g, g->current);
        g->current = OPTIONSGRID_NONE;
        return;
    }
    gridhoverwork(g, y);
}

void mousegrid(LayoutObject* o, int8_t pressed, int16_t x, int16_t y)
{
    OptionsGridObject* g = asgrid(o);
    if (!g->rows || !gridhasrows(g))
        return;
    if (g->current < g->rowcount && g->rows[g->current].disabled) {
        // The refusal sounds once per press: the flag holds until the release, so repeated events
        // while the button is down stay silent.
        if (!pressed)
            o->state &= uint8_t(~OPTIONSGRID_REFUSED);
        else if (!(o->state & OPTIONSGRID_REFUSED)) {
            o->state |= OPTIONSGRID_REFUSED;
            audplayfesfx(GRID_SOUND_REFUSE);
        }
        return;
    }
    if (pressed && !(o->state & OPTIONSGRID_PRESSING)) {
        o->state |= OPTIONSGRID_PRESSING | OBJSTATE_REDRAW;
        gridhoverwork(g, y);
        // Taken after gridhoverwork, which has moved current to the row under the pointer if there
        // is one.
        g->pressed = g->current;
        if (g->current < g->rowcount && g->rows[g->current].kind == OPTIONROW_SLIDER) {
            OptionRow& row = g->rows[g->current];
            const GridSlider s = gridslider(g, g->current);
            // A press on the row but above or below the bar starts no drag. One beyond the track's
            // ends does, but this first event leaves the knob where it is.
            if (y >= s.bartop && y <= s.barbottom) {
                o->state |= OPTIONSGRID_DRAGGING;
                row.dragging = 1;
                row.lastx = x;
                if (x > s.trackleft && x < s.trackright) {
                    row.knob = x;
                    redrawwidget(o);
                    sendops2(g, g->current);
                }
            }
        }
        return;
    }
    if (pressed) {
        // Held events matter to a drag alone, and follow the pressed row even when the pointer has
        // left it.
        if (!(o->state & OPTIONSGRID_DRAGGING) || g->pressed >= g->rowcount)
            return;
        OptionRow& row = g->rows[g->pressed];
        if (x != row.lastx) {
            row.direction = int8_t(x - row.lastx);
            row.lastx = x;
        }
        const GridSlider s = gridslider(g, g->pressed);
        // std::clamp needs an upper bound no lower than its lower one, and a bar too narrow for
        // its knob would swap the track's ends; std::max prevents that.
        const int32_t k = std::clamp<int32_t>(x, s.trackleft, std::max(s.trackleft, s.trackright));
        if (k != row.knob) {
            row.knob = int16_t(k);
            feinvalidate(int16_t(s.barleft), int16_t(s.bartop), int16_t(s.barright), int16_t(s.barbottom));
            sendops2(g, g->pressed);
        }
        return;
    }
    if (g->pressed < g->rowcount)
        g->rows[g->pressed].dragging = 0;
    o->state &= uint8_t(~(OPTIONSGRID_DRAGGING | OPTIONSGRID_PRESSING));
    redrawwidget(o);
    gridhoverwork(g, y);
    // Releasing over another row cancels the action. A release outside the rows leaves current
    // alone and still counts as the pressed row.
    if (g->current != g->pressed || g->current >= g->rowcount)
        return;
    OptionRow& row = g->rows[g->current];
    switch (row.kind) {
    case OPTIONROW_SLIDER:
        sendops2(g, g->current);
        break;
    case OPTIONROW_CHOICE:
        row.choice = uint8_t(row.choice + 1 >= row.choices ? 0 : row.choice + 1);
        audplayfesfx(GRID_SOUND_CHOOSE);
        sendops2(g, g->current);
        break;
    case OPTIONROW_ACTION:
        audplayfesfx(GRID_SOUND_CHOOSE);
        sendops2(g, g->current);
        break;
    default:
        break;
    }
}

uint8_t keygrid(LayoutObject* o, uint8_t key)
{
    OptionsGridObject* g = asgrid(o);
    if (key == 4 || key == 8)
        return 1;
    if (key != 1 && key != 2)
        return 0;
    if (!g->rowcount)
        return 1;
    // Without a current row the move starts from row 0: in a grid of several rows key 2 goes to
    // row 1 and key 1 to row 0. Disabled rows are not skipped.
    const int32_t from = g->current == OPTIONSGRID_NONE ? 0 : g->current;
    const int32_t to = std::clamp<int32_t>(from + (key == 1 ? -1 : 1), 0, g->rowcount - 1);
    if (to != g->current) {
        g->current = uint8_t(to);
        // At least 1, so a grid with no whole row still scrolls to the current one. With 4 rows in
        // view from top 0, moving to row 4 gives top 1.
        const int32_t visible = std::max<int32_t>(gridvisible(g), 1);
        if (to < g->top)
            g->top = uint8_t(to);
        else if (to >= g->top + visible)
            g->top = uint8_t(to - visible + 1);
        redrawwidget(o);
    }
    // Sent even when the move was stopped at an end and current is unchanged.
    sendfemessage(o->screen, CODE_OPS1, o);
    return 1;
}

// ROWS: the count, then each row's label and kind, a choice row followed
// by its number of choices and their text ids.
void parsegridrows(OptionsGridObject* g, const char* value)
{
    const char* p = value;
    // Each call takes one field and moves p on, so the calls must keep the order of the ROWS text;
    // running out of text fails the check.
    auto next = [&p]() {
        char field[LAYVALUE_SIZE];
        checklayout(*p != 0);
        parsedelimited(&p, ',', field, int(sizeof field));
        return parsedecimal(field);
    };
    const int32_t n = next();
    // Row numbers are kept in bytes with OPTIONSGRID_NONE as none, so no row may reach that
    // number. This also makes OPTIONSGRID_NONE fail the tests against rowcount.
    checklayout(n >= 0 && n < OPTIONSGRID_NONE);
    // The extra byte keeps the request above zero when there are no rows.
    g->rows = static_cast<OptionRow*>(fealloc(int32_t(n * sizeof(OptionRow)) + 1, 0));
    g->rowcount = uint8_t(n);
    for (int32_t r = 0; r < n; r++) {
        OptionRow& row = g->rows[r];
        row = OptionRow{};
        row.label = int16_t(next());
        const int32_t kind = next();
        checklayout(kind >= OPTIONROW_LABEL && kind <= OPTIONROW_ACTION);
        row.kind = uint8_t(kind);
        if (kind == OPTIONROW_SLIDER)
            row.drawn = 1;
        if (kind != OPTIONROW_CHOICE)
            continue;
        const int32_t choices = next();
        checklayout(choices >= 1 && choices <= 255);
        auto* ids = static_cast<int16_t*>(fealloc(int32_t(choices * sizeof(int16_t)), 0));
        for (int32_t c = 0; c < choices; c++)
            ids[c] = int16_t(next());
        row.choices = uint8_t(choices);
        row.choiceids = ids;
    }
    checklayout(*p == 0);
}

}  // namespace

LayoutObject* createoptionsgrid()
{
    auto* g = static_cast<OptionsGridObject*>(feallocobject(sizeof(OptionsGridObject)));
    if (!g)
        return nullptr;
    g->header.type = OPTIONSGRID_TYPE;
    g->header.show = showgrid;
    g->header.hide = hidegrid;
    g->header.draw = drawgrid;
    g->header.mouse = mousegrid;
    g->header.hover = hovergrid;
    g->header.key = keygrid;
    g->shapeslot = -1;
    g->current = OPTIONSGRID_NONE;
    g->font = 2;
    g->colour = 1;
    g->hilitecolour = 2;
    g->disabledcolour = GRID_DISABLEDCOLOUR;
    return &g->header;
}

uint8_t parseoptionsgridkey(LayoutObject* o, const LayStatement* st)
{
    OptionsGridObject* g = asgrid(o);
    const char* k = st->key;
    int32_t v[6] = {};
    if (parsewidgetshapekey(st, &g->shapeslot))
        return 1;
    if (std::strcmp(k, "ROWHEIGHT") == 0) {
        const int32_t h = parsedecimal(st->value);
        checklayout(h >= 1 && h <= INT16_MAX);
        g->rowheight = int16_t(h);
    } else if (std::strcmp(k, "FONTID") == 0 || std::strcmp(k, "TEXTFONT") == 0) {
        g->font = uint8_t(parsedecimal(st->value));
    } else if (std::strcmp(k, "TEXTCOLOUR") == 0) {
        const int n = parsewidgetnumbers(st->value, v, 2);
        if (n > 0)
            g->colour = uint8_t(v[0]);
        if (n > 1)
            g->hilitecolour = uint8_t(v[1]);
    } else if (std::strcmp(k, "HOTSPOTS") == 0) {
        parsewidgetshorts(st->value, g->hotspots, 6);
    } else if (std::strcmp(k, "ROWS") == 0) {
        parsegridrows(g, st->value);
    } else {
        return 0;
    }
    return 1;
}

OptionRow* getoptionrow(LayoutObject* o, int32_t r)
{
    OptionsGridObject* g = asgrid(o);
    // The value, maximum and knob functions below rely on null for a row that does not exist.
    return g->rows && r >= 0 && r < g->rowcount ? &g->rows[r] : nullptr;
}

bool getoptionrowpoint(const LayoutObject* o, int32_t r, int* x, int* y)
{
    const auto* g = reinterpret_cast<const OptionsGridObject*>(o);
    if (!g->rows || g->rowheight <= 0 || r < g->top || r >= g->rowcount || r > gridlastvisible(g))
        return false;
    if (g->rows[r].kind == OPTIONROW_SLIDER) {
        const GridSlider s = gridslider(g, r);
        *x = s.trackleft + (s.trackright - s.trackleft) * 3 / 4;
        *y = (s.bartop + s.barbottom) / 2;
    } else {
        *x = o->x + o->width / 2;
        *y = gridrowy(g, r) + g->rowheight / 2;
    }
    return true;
}

int32_t getoptionrowvalue(LayoutObject* o, int32_t r)
{
    OptionRow* row = getoptionrow(o, r);
    if (!row)
        return 0;
    if (row->kind == OPTIONROW_CHOICE)
        return row->choice;
    if (row->kind != OPTIONROW_SLIDER)
        return 0;
    // Reading a slider also stores: value is worked out afresh from knob, replacing what
    // setoptionrowvalue put there unless placeoptionknob has run since. With a maximum of 10 and a
    // track from 120 to 280, a knob at 200 gives 10 * 80 / 160 = 5.
    const GridSlider s = gridslider(asgrid(o), r);
    const int32_t span = s.trackright - s.trackleft;
    row->value = int16_t(span > 0 && row->maximum > 0 ? row->maximum * (row->knob - s.trackleft) / span : 0);
    return row->value;
}

void setoptionrowvalue(LayoutObject* o, int32_t r, int32_t value)
{
    OptionRow* row = getoptionrow(o, r);
    if (!row)
        return;
    // The value is cut to the maximum held now, so setoptionrowmax comes first. The inner std::max
    // keeps the bounds in order.
    if (row->kind == OPTIONROW_SLIDER)
        row->value = int16_t(std::clamp<int32_t>(value, 0, std::max<int32_t>(row->maximum, 0)));
    else if (row->kind == OPTIONROW_CHOICE)
        row->choice = uint8_t(std::clamp<int32_t>(value, 0, std::max<int32_t>(row->choices - 1, 0)));
    redrawwidget(o);
}

void setoptionrowmax(LayoutObject* o, int32_t r, int32_t maximum)
{
    if (OptionRow* row = getoptionrow(o, r))
        row->maximum = int16_t(maximum);
}

void placeoptionknob(LayoutObject* o, int32_t r)
{
    OptionRow* row = getoptionrow(o, r);
    if (!row)
        return;
    // Both conversions round down. On a track from 120 to 280 with a maximum of 7, value 3 gives
    // 68, and 7 * 68 / 160 would read back as 2; at 69 it reads 3.
    const GridSlider s = gridslider(asgrid(o), r);
    const int32_t span = s.trackright - s.trackleft;
    // The one pixel more makes getoptionrowvalue read the same value back.
    row->knob = int16_t(row->maximum > 0 && span > 0 ? s.trackleft + row->value * span / row->maximum + 1 : s.trackleft);
}
