/*
 * Draws three small layout objects: one bar out of a shape file, a rectangle filled to a
 * percentage, and an icon chosen by the global gametype. Each has a create function that sets its
 * handlers and a parse function that stores the layout's keys for those handlers to use. The bar
 * graph and the icon register shape files while parsing, take them on show and give them back on
 * hide. The value setters check the type before they cast, so null or another kind of object is
 * ignored.
 */
#include "fe/objects/bars.h"

#include <cstdio>
#include <cstring>

#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/objects/panels.h"
#include "lib/gfx/alpha.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/wins.h"
#include "present/igtexmgr.h"
#include "fe/gametype.h"

namespace {

constexpr int32_t BARGRAPH_SHOWVALUE = 3;
constexpr uint8_t BARGRAPH_FROMCORNER = 2;

// Index, shape id and file base name of the six icons.
struct ModeIcon {
    const char* id;
    const char* base;
};
// The order is the numbering modeiconindex returns and the slots array follows, so the three
// change together. The id finds a shape inside a file, the base makes the file's name.
constexpr ModeIcon MODEICONS[MODEICON_FILES] = {{"velm", "velm"}, {"frnd", "frnd"}, {"trng", "trng"},
                                                {"pksh", "pksh"}, {"mach", "mach"}, {"clas", "clas"}};

bool barkey(const LayStatement* st, const char* key)
{
    return std::strcmp(st->key, key) == 0;
}

void barshapepath(const char* value)
{
    // Strictly less, which leaves room for the ending zero.
    checklayout(std::strlen(value) < size_t(LAYPATH_SIZE));
    setfeshapepath(value);
}

// An 8-bit picture has no alpha: its clear pixels are skipped instead.
void drawiconshape(const ShapeHeader* shape, int32_t x, int32_t y)
{
    const WindowRecord* w = getcurrentwindowrec();
    if (w && w->bpp == 8)
        drawtransshape(shape, x, y);
    else
        drawalphashape(shape, x, y);
}

// ---- the bar graph ------------------------------------------------------------------------------

BarGraphObject* asbargraph(LayoutObject* o)
{
    return reinterpret_cast<BarGraphObject*>(o);
}

void showbargraph(LayoutObject* o)
{
    BarGraphObject* b = asbargraph(o);
    // Each show puts the value back to 3, so a value set earlier is lost: setbargraphvalue belongs
    // after show.
    b->value = BARGRAPH_SHOWVALUE;
    if (b->shapeslot < 0)
        return;
    acquirefeshape(b->shapeslot);
    // The width is that of the longest bar whatever value is drawn; without such an entry it stays
    // as it was.
    if (const ShapeHeader* longest = getfeshapeentry(b->shapeslot, int(b->longest) - 1))
        o->width = int16_t(shapewidth(longest));
}

void hidebargraph(LayoutObject* o)
{
    const BarGraphObject* b = asbargraph(o);
    if (b->shapeslot >= 0)
        releasefeshape(b->shapeslot);
}

void drawbargraph(LayoutObject* o)
{
    const BarGraphObject* b = asbargraph(o);
    // Set ahead of the early returns, so the object asks for another draw even when it has nothing
    // to show.
    o->state |= OBJSTATE_REDRAW;
    if (b->value <= 0 || b->shapeslot < 0)
        return;
    const ShapeHeader* bar = getfeshapeentry(b->shapeslot, b->value - 1);
    if (!bar)
        return;
    int32_t x = o->x;
    if (b->direction != BARGRAPH_FROMCORNER) {
        // Bars of any length end at the right edge of the first.
        const ShapeHeader* first = getfeshapeentry(b->shapeslot, 0);
        // With x 100 and a first bar 80 wide, a bar of 50 starts at 130 and one of 100 at 80; both
        // end at 180.
        x += (first ? shapewidth(first) : 0) - shapewidth(bar);
    }
    drawalphashapehot(bar, x, o->y);
}

// ---- the percent bar ----------------------------------------------------------------------------

void showpercentbar(LayoutObject* o)
{
    // Showing empties the bar, so setbarpercent has to follow show to have an effect.
    reinterpret_cast<PercentBarObject*>(o)->percent = 0;
}

void drawpercentbar(LayoutObject* o)
{
    if (o->width <= 0)
        return;
    // Multiplied before the division, which drops the fraction: 45 percent of 200 gives 90 pixels,
    // but 1 percent of 60 gives 0 and draws nothing.
    const int32_t filled = reinterpret_cast<PercentBarObject*>(o)->percent * o->width / 100;
    if (filled <= 0)
        return;
    igfillrect(o->x, filled, o->y, o->height, getpanelcolours().light);
}

// ---- the game-mode icon ---------------------------------------------------------------------------

ModeIconObject* asmodeicon(LayoutObject* o)
{
    return reinterpret_cast<ModeIconObject*>(o);
}

// The slot of the current game type's icon, -1 when none is registered.
int16_t currenticonslot(const ModeIconObject* m)
{
    const int icon = modeiconindex(gametype);
    return icon >= 0 ? m->slots[icon] : -1;
}

void showmodeicon(LayoutObject* o)
{
    ModeIconObject* m = asmodeicon(o);
    // A second show without a hide between takes no second hold, matching the single release in
    // hidemodeicon.
    if (m->acquired >= 0)
        return;
    m->acquired = currenticonslot(m);
    if (m->acquired >= 0)
        acquirefeshape(m->acquired);
}

// The slot show took, whatever the game type became since: a menu command
// sets the game type after the new screen's objects were shown.
void hidemodeicon(LayoutObject* o)
{
    ModeIconObject* m = asmodeicon(o);
    if (m->acquired >= 0)
        releasefeshape(m->acquired);
    // Cleared so that another hide does not release the slot twice.
    m->acquired = -1;
}

void drawmodeicon(LayoutObject* o)
{
    const ModeIconObject* m = asmodeicon(o);
    const int icon = modeiconindex(gametype);
    const int16_t slot = icon >= 0 ? m->slots[icon] : -1;
    if (slot < 0)
        return;
    // The slot follows the game type as it is now, which may differ from the one show took; a slot
    // without a file draws nothing.
    const void* file = getshapefile(slot);
    if (!file)
        return;
    // In a file of several shapes the icon is found by its id; a file of one shape gives its first
    // entry, whatever that is called.
    const ShapeHeader* shape = getshapecount(file) > 1 ? findshape(file, MODEICONS[icon].id)
                                                        : getfeshapeentry(slot, 0);
    if (shape)
        drawiconshape(shape, o->x, o->y);
    if (const ShapeHeader* cbit = findshape(file, "cbit"))
        drawiconshape(cbit, MODEICON_CBITX, MODEICON_CBITY);
}

}  // namespace

// ---- the bar graph (type 7) -----------------------------------------------------------------------

LayoutObject* createbargraph()
{
    auto* b = static_cast<BarGraphObject*>(feallocobject(sizeof(BarGraphObject)));
    if (!b)
        return nullptr;
    b->header.type = BARGRAPH_TYPE;
    b->header.show = showbargraph;
    b->header.hide = hidebargraph;
    b->header.draw = drawbargraph;
    // Show, hide and draw all take a negative slot as no file, so a bar without an FNAME passes
    // through them harmlessly.
    b->shapeslot = -1;
    return &b->header;
}

uint8_t parsebargraphkey(LayoutObject* object, const LayStatement* st)
{
    BarGraphObject* b = asbargraph(object);
    if (barkey(st, "VPATH"))
        barshapepath(st->value);
    else if (barkey(st, "FNAME"))
        b->shapeslot = int16_t(registerfeshape(st->value));
    else if (barkey(st, "SHAPEID")) {
        checklayout(std::strlen(st->value) <= 4);
        b->shapeid = makefourcc(st->value);
    } else if (barkey(st, "BARDIRECTION"))
        b->direction = uint8_t(parsenumber(st->value));
    else if (barkey(st, "MAXBARSIZE"))
        b->longest = uint8_t(parsenumber(st->value));
    else
        return 0;
    return 1;
}

void barpostload(LayoutObject*) {}

void setbargraphvalue(LayoutObject* bar, int32_t value)
{
    if (!bar || bar->type != BARGRAPH_TYPE)
        return;
    BarGraphObject* b = asbargraph(bar);
    // An unchanged value asks for no redraw.
    if (b->value == value)
        return;
    b->value = value;
    bar->state |= OBJSTATE_REDRAW;
}

// ---- the percent bar (type 12) --------------------------------------------------------------------

LayoutObject* createpercentbar()
{
    auto* p = static_cast<PercentBarObject*>(feallocobject(sizeof(PercentBarObject)));
    if (!p)
        return nullptr;
    p->header.type = PERCENTBAR_TYPE;
    p->header.show = showpercentbar;
    p->header.draw = drawpercentbar;
    return &p->header;
}

uint8_t parsepercentbarkey(LayoutObject* object, const LayStatement* st)
{
    if (barkey(st, "BOXWIDTH"))
        object->width = int16_t(parsenumber(st->value));
    else if (barkey(st, "BOXHEIGHT"))
        object->height = int16_t(parsenumber(st->value));
    else
        return 0;
    return 1;
}

// A bar never fills past its own width.
void setbarpercent(LayoutObject* bar, int32_t percent)
{
    if (!bar || bar->type != PERCENTBAR_TYPE)
        return;
    // Held to 0..100 before the narrowing: 300 cut straight to 8 bits would become 44.
    reinterpret_cast<PercentBarObject*>(bar)->percent = uint8_t(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

// ---- the game-mode icon (type 46) -----------------------------------------------------------------

int modeiconindex(int32_t type)
{
    // The cases are GameType values written as plain numbers, so a change to that enum has to be
    // repeated here. A friendly, 0, gives 1, which is "frnd" in MODEICONS.
    switch (type) {
    case -1:
        return 4;
    case 0:
        return 1;
    case 9:
        return 5;
    case 10:
        return 2;
    case 12:
        return 3;
    default:
        // The other types below 16 share icon 0, among them the tournaments 2..8 and the demo
        // match 11; from 16 up there is no icon.
        return type < 16 ? 0 : -1;
    }
}

LayoutObject* createmodeicon()
{
    auto* m = static_cast<ModeIconObject*>(feallocobject(sizeof(ModeIconObject)));
    if (!m)
        return nullptr;
    m->header.type = MODEICON_TYPE;
    m->header.show = showmodeicon;
    m->header.hide = hidemodeicon;
    m->header.draw = drawmodeicon;
    for (int16_t& slot : m->slots)
        slot = -1;
    // The default when the layout has no FLAGSHADOWON: FNAME then picks the files ending in 2.
    m->flagshadowon = 1;
    m->acquired = -1;
    return &m->header;
}

uint8_t parsemodeiconkey(LayoutObject* object, const LayStatement* st)
{
    ModeIconObject* m = asmodeicon(object);
    if (barkey(st, "VPATH"))
        barshapepath(st->value);
    else if (barkey(st, "FLAGSHADOWON"))
        m->flagshadowon = parsenumber(st->value);
    else if (barkey(st, "FNAME")) {
        // The value names nothing: the six files are the icons' own.
        for (int i = 0; i < MODEICON_FILES; i++) {
            char name[16];
            // Gives "velm2.fsh" with the flag set and "velm1.fsh" without. The flag is read at
            // this moment, so FLAGSHADOWON has to stand before FNAME in the layout.
            std::snprintf(name, sizeof name, "%s%c.fsh", MODEICONS[i].base, m->flagshadowon ? '2' : '1');
            // All six are registered because the game type is looked up only on show, which then
            // takes just one of them.
            m->slots[i] = int16_t(registerfeshape(name));
        }
    } else
        return 0;
    return 1;
}
