/*
 * Draws the framed boxes of the in-game menus and supplies the callbacks of the layout objects
 * placed in them. The create functions hang show, draw, mouse and hover functions on an object's
 * header, and the parse functions fill the object from layout keys. Input changes state bits and
 * fields and marks what must be redrawn; drawing reads them later, and the owning screen hears of
 * a finished click by message. The colours follow the global gametype, read again at each call, so
 * a palette or colour table prepared earlier keeps the set it was made with.
 */
#include "fe/objects/panels.h"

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
#include "lib/core/bytes.h"
#include "lib/gfx/alpha.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/text.h"
#include "match/igstops.h"
#include "present/display.h"
#include "present/fonttexture.h"
#include "present/matchfonts.h"
#include "present/palbuilder.h"
#include "present/palettes.h"
#include "present/igmenudraw.h"
#include "present/sprites.h"
#include "fe/gametype.h"

namespace {

constexpr int PANEL_FEMODEINGAME = 2;
constexpr int PANEL_MENUSTATEOWNDRAWN = 4;
constexpr int PANEL_EDGE = 12;
constexpr float PANEL_DEPTH = 5.0f;
constexpr float PANELTEXT_SHADOWDEPTH = 2.5f, PANELTEXT_DEPTH = 2.0f;
// Both are black with the alpha in the top byte: 0x63 is 99 of 255, about 39% cover, and 0xBF is
// 191, about 75%.
constexpr uint32_t PANEL_SHADE = 0x63000000, PANEL_OWNDRAWNSHADE = 0xBF000000;
constexpr uint32_t PANEL_SHADOWPIXEL = 254;
constexpr int ITEMLIST_SFXHILITE = 81;
constexpr int ITEMLIST_COLOUR = 1, ITEMLIST_COLOURHILITE = 2, ITEMLIST_COLOURDISABLED = 5;
constexpr uint32_t PANELCODE_GMNC = 0x676D6E63, PANELCODE_IGBC = 0x69676243, PANELCODE_IGHD = 0x69676844, PANELCODE_IGHC = 0x69676843;

constexpr PanelColours PANELSETS[5] = {
    {0xFF8F94CB, 0xFF343DD1, 0xFF191E76},   // friendlies and the demo: blue
    {0xFFFFD0C4, 0xFFED6D2D, 0xFFA92A06},   // practice: orange
    {0xFFC3C5C5, 0xFF767B85, 0xFF313131},   // classics: grey
    {0xFF4EE8A6, 0xFF029641, 0xFF005930},   // shoot-outs: green
    {0xFFE9EDB8, 0xFFAF9E4A, 0xFF6C5E0F},   // the tournament: gold
};

bool panelkey(const LayStatement* st, const char* key)
{
    return std::strcmp(st->key, key) == 0;
}

// The panel goes through the card where the in-game menus draw on it.
bool panelsoncard(int32_t flag2d)
{
    return use3dcard && !flag2d && getfemode() == PANEL_FEMODEINGAME && iggetmenustate() != PANEL_MENUSTATEOWNDRAWN;
}

// The two drawing calls order their arguments differently: drawrect2d takes x, width, y, height,
// while fillrect takes x, y, width, height. Empty and negative sizes are dropped here, so callers
// may pass a computed width unchecked.
void panelrect(bool card, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb)
{
    if (w <= 0 || h <= 0)
        return;
    if (card)
        drawrect2d(float(x), float(w), float(y), float(h), argb, PANEL_DEPTH);
    else
        fillrect(x, y, w, h, getrgbcolour(argb));
}

// ---- the item list ------------------------------------------------------------------------------

ItemListObject* asitemlist(LayoutObject* o)
{
    return reinterpret_cast<ItemListObject*>(o);
}

bool itemdisabled(const ItemListObject* l, int32_t item)
{
    // The range test comes first because shifting a 32-bit mask by a negative count or by 32 and
    // more is undefined. An item outside the range counts as enabled, so callers check it against
    // itemcount themselves.
    return item >= 0 && item < ITEMLIST_MAXITEMS && (l->disabled >> item & 1);
}

// The item's text, with the cycling item's current sub-item after it.
void itemtext(const ItemListObject* l, int32_t item, char* out, size_t size)
{
    // items is null for a list of no items. A cycling of -1 matches no row, so such a list shows
    // plain texts; otherwise item "A" with current sub-item "B" reads "A: B", cut to the buffer if
    // too long.
    const char* text = l->items ? getfetextbyid(l->items[item]) : "";
    if (item == l->cycling && l->subitems && l->subitem >= 0 && l->subitem < l->subitemcount)
        std::snprintf(out, size, "%s: %s", text, getfetextbyid(l->subitems[l->subitem]));
    else
        std::snprintf(out, size, "%s", text);
}

// Both the software colour and the mode's own, so that drawfetext finds the
// colour it has to shadow.
void itemcolour(int colour)
{
    setfecolour(colour);
    setmatchfont(colour);
}

// Takes -1 as well, so that callers can pass "no highlight" without a test. For a list at y 100,
// row 2 covers 136 up to 154.
void invalidateitemrow(const LayoutObject* o, int32_t row)
{
    if (row < 0)
        return;
    const int16_t top = int16_t(o->y + ITEMLIST_ROW * row);
    feinvalidate(o->x, top, int16_t(o->x + o->width), int16_t(top + ITEMLIST_ROW));
}

// Every showing starts with all items enabled and the first sub-item current, so a screen has to
// set its disabled bits after this has run. The item texts and cycling are left as they were.
void showitemlist(LayoutObject* o)
{
    ItemListObject* l = asitemlist(o);
    l->highlighted = -1;
    l->subitem = 0;
    l->disabled = 0;
    o->state |= OBJSTATE_SELECTABLE;
}

void drawitemlist(LayoutObject* o)
{
    ItemListObject* l = asitemlist(o);
    setmatchfontcolour(0);
    char text[256];
    for (int32_t i = 0; i < l->itemcount; i++) {
        itemtext(l, i, text, sizeof text);
        const int32_t y = o->y + ITEMLIST_ROW * i;
        // Centres the text in the list: with a width of 200 and a text of 80 pixels it starts 60
        // pixels in.
        const int32_t x = o->x + (o->width - textpixels(text)) / 2;
        if (itemdisabled(l, i)) {
            // A disabled item gets its shadow by hand, one pixel down and right and at the larger
            // depth, before the text itself. Enabled items leave the shadow to drawfetext.
            settextdepth(PANELTEXT_SHADOWDEPTH);
            itemcolour(FECOLOUR_SHADOW);
            fortextxy(text, x + 1, y + 1);
            settextdepth(PANELTEXT_DEPTH);
            itemcolour(ITEMLIST_COLOURDISABLED);
            fortextxy(text, x, y);
        } else {
            itemcolour(i == l->highlighted ? ITEMLIST_COLOURHILITE : ITEMLIST_COLOUR);
            drawfetext(text, x, y);
        }
    }
}

void hoveritemlist(LayoutObject* o, int8_t gained, int16_t, int16_t y)
{
    if (!gained) {
        setitemlisthilite(o, -1);
        return;
    }
    // While the button is held the highlight does not follow the pointer, so a press cannot slide
    // on to another item. Leaving the list still clears it above, and coming back with the button
    // down does not restore it, so that release selects nothing.
    if (o->state & ITEMLIST_PRESSING)
        return;
    const ItemListObject* l = asitemlist(o);
    const int32_t offset = y - o->y;
    // Division rounds towards zero, so an offset of -5 would give row 0 without the sign test. An
    // offset of 40 gives 40 / 18 = row 2.
    const int32_t row = offset >= 0 ? offset / ITEMLIST_ROW : -1;
    setitemlisthilite(o, row < l->itemcount ? row : -1);
}

// A press is merely noted; the item is chosen on release. What counts then is the highlighted
// item, not the pointer position passed in, so hoveritemlist and this function must agree on when
// the highlight may move.
void mouseitemlist(LayoutObject* o, int8_t pressed, int16_t, int16_t)
{
    if (pressed) {
        o->state |= ITEMLIST_PRESSING;
        return;
    }
    if (!(o->state & ITEMLIST_PRESSING))
        return;
    // Cleared before the checks below, so that a release that selects nothing still ends the press
    // and lets the highlight move again.
    o->state &= uint8_t(~ITEMLIST_PRESSING);
    ItemListObject* l = asitemlist(o);
    const int32_t item = l->highlighted;
    if (!(o->state & OBJSTATE_HIGHLIGHTED) || item < 0 || item >= l->itemcount || itemdisabled(l, item))
        return;
    if (item == l->cycling && l->subitemcount > 0) {
        // Steps to the next sub-item and wraps, so three of them go 0, 1, 2, 0. This happens
        // before the message is sent, so a screen handling it reads the new sub-item.
        l->subitem = l->subitem + 1 >= l->subitemcount ? 0 : l->subitem + 1;
        invalidateitemrow(o, item);
    }
    sendfemessage(o->screen, int32_t(PANELCODE_GMNC), o);
}

// An array of text ids from the pool, for as long as the layouts stay.
int16_t* textidarray(int32_t count)
{
    // An empty list keeps a null pointer, which itemtext tests for; a null from the pool for any
    // other count is reported through checklayout.
    if (count == 0)
        return nullptr;
    auto* ids = static_cast<int16_t*>(feallocobject(uint32_t(count) * sizeof(int16_t)));
    checklayout(ids != nullptr);
    return ids;
}

// ---- the headed panel -----------------------------------------------------------------------------

void drawheadedpanel(LayoutObject* o)
{
    drawheadedbox(o->x, o->y, o->width, o->height, reinterpret_cast<HeadedPanelObject*>(o)->headerheight, 0);
}

// ---- the texture buttons --------------------------------------------------------------------------

TexButtonObject* astexbutton(LayoutObject* o)
{
    // The cast holds because header is the first member of the structure; the same goes for the
    // list and the headed panel.
    return reinterpret_cast<TexButtonObject*>(o);
}

// A button without a pushed shape is not made selectable here. The press bits are dropped so that
// a button hidden while held down does not come back looking pressed; the transparency and colour
// table bits stay.
void showtexbutton(LayoutObject* o)
{
    if (astexbutton(o)->pushed)
        o->state |= OBJSTATE_SELECTABLE;
    o->state &= uint8_t(~(TEXBUTTON_PRESSED | TEXBUTTON_INSIDE));
}

void drawtexbutton(LayoutObject* o)
{
    const TexButtonObject* b = astexbutton(o);
    // The pushed shape needs both bits: dragging off a held button shows the released shape, and
    // dragging back shows the pushed one again.
    const bool down = (o->state & TEXBUTTON_PRESSED) && (o->state & TEXBUTTON_INSIDE);
    const uint32_t code = down ? b->pushed : b->released;
    if (!code)
        return;
    char name[5];
    // Writing the high byte first restores the reading order of the code: 0x41424344 becomes
    // "ABCD". The fifth byte ends the string.
    writebe32(reinterpret_cast<uint8_t*>(name), code);
    name[4] = 0;
    const bool transparent = o->state & TEXBUTTON_TRANSPARENT;
    int32_t kind = transparent ? IGDRAW_TRANSPARENT : IGDRAW_OPAQUE;
    // The table must be set before igdrawshape is called with a kind that uses it. A transparent
    // button then draws as IGDRAW_TRANSLATED and an opaque one as IGDRAW_ALT.
    if (o->type == TEXBUTTON_TYPE && (o->state & TEXBUTTON_CLUT) && b->clut) {
        settranslatetable(b->clut);
        kind = transparent ? IGDRAW_TRANSLATED : IGDRAW_ALT;
    }
    igdrawshape(name, o->x, o->y, kind);
}

void hovertexbutton(LayoutObject* o, int8_t gained, int16_t, int16_t)
{
    if (gained)
        o->state |= TEXBUTTON_INSIDE;
    else
        o->state &= uint8_t(~TEXBUTTON_INSIDE);
    // The inside bit alters the picture only while the button is held, so a plain pass of the
    // pointer costs no redraw.
    if (o->state & TEXBUTTON_PRESSED)
        o->state |= OBJSTATE_REDRAW;
}

void mousetexbutton(LayoutObject* o, int8_t pressed, int16_t, int16_t)
{
    if (pressed) {
        // Repeated press events during one hold are ignored, so a type 47 button sends its press
        // message once.
        if (o->state & TEXBUTTON_PRESSED)
            return;
        // A press implies that the pointer is on the button, so the inside bit is set here without
        // waiting for a hover event.
        o->state |= TEXBUTTON_PRESSED | TEXBUTTON_INSIDE | OBJSTATE_REDRAW;
        if (o->type == HOLDBUTTON_TYPE)
            sendfemessage(o->screen, int32_t(PANELCODE_IGHD), o);
        return;
    }
    if (!(o->state & TEXBUTTON_PRESSED))
        return;
    // The press ends wherever the pointer is, but a message follows only if it is still inside;
    // this holds for both types.
    o->state = uint8_t((o->state & ~TEXBUTTON_PRESSED) | OBJSTATE_REDRAW);
    if (o->state & TEXBUTTON_INSIDE)
        sendfemessage(o->screen, int32_t(o->type == HOLDBUTTON_TYPE ? PANELCODE_IGHC : PANELCODE_IGBC), o);
}

LayoutObject* maketexbutton(uint8_t type)
{
    auto* b = static_cast<TexButtonObject*>(feallocobject(sizeof(TexButtonObject)));
    if (!b)
        return nullptr;
    b->header.type = type;
    b->header.show = showtexbutton;
    b->header.draw = drawtexbutton;
    b->header.mouse = mousetexbutton;
    b->header.hover = hovertexbutton;
    return &b->header;
}

}  // namespace

// ---- colours and frames -------------------------------------------------------------------------

const PanelColours& getpanelcolours()
{
    // Types 0 and 11 share a set, and every type not listed falls to the last one.
    switch (gametype) {
    case 0:
    case 11:
        return PANELSETS[0];
    case 10:
        return PANELSETS[1];
    case 9:
        return PANELSETS[2];
    case 12:
        return PANELSETS[3];
    default:
        return PANELSETS[4];
    }
}

// With x 100 and width 200, the left bands start at 100, 103 and 109, the interior runs from 112
// for 176 pixels, and the right bands start at 288, 291 and 297. The right edge repeats the
// light-to-dark order of the left instead of mirroring it.
void drawheadedbox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t header, int32_t flag2d)
{
    const PanelColours& c = getpanelcolours();
    const bool card = panelsoncard(flag2d);
    const int32_t bands[3][2] = {{0, 3}, {3, 6}, {9, 3}};
    const uint32_t left[3] = {c.light, c.middle, c.dark};
    for (int i = 0; i < 3; i++) {
        panelrect(card, x + bands[i][0], y, bands[i][1], h, left[i]);
        panelrect(card, x + w - PANEL_EDGE + bands[i][0], y, bands[i][1], h, left[i]);
    }
    const int32_t ix = x + PANEL_EDGE, iw = w - 2 * PANEL_EDGE;
    if (iw > 0 && h > 0) {
        // The order of the tests matters: the card's own shade first, then a solid fill for
        // flag2d, which applies with or without a card, then the heavier blend for a card not used
        // for this panel, and last the software shading.
        if (card)
            drawrect2d(float(ix), float(iw), float(y), float(h), PANEL_SHADE, PANEL_DEPTH);
        else if (flag2d)
            fillrect(ix, y, iw, h, PANEL_SHADOWPIXEL);
        else if (use3dcard)
            fillalpharect(ix, y, iw, h, PANEL_OWNDRAWNSHADE);
        else
            shadepolyv(4, ix, y, ix + iw, y, ix + iw, y + h, ix, y + h);
    }
    // Drawn after the interior so that it lies over the shade. Its height is not limited to that
    // of the box.
    if (header != 0)
        panelrect(card, ix, y, iw, header, c.middle);
}

void drawboxedges(int32_t x, int32_t y, int32_t w, int32_t h)
{
    const uint32_t pixel = getrgbcolour(getpanelcolours().middle);
    if (w <= 0 || h <= 0)
        return;
    fillrect(x, y, PANEL_EDGE, h, pixel);
    fillrect(x + w - PANEL_EDGE, y, PANEL_EDGE, h, pixel);
}

// A shape that is null, has no colour table or has fewer than three entries is left alone. Only
// the first three entries are rewritten, in the order the shapes' pixels index them.
void makepanelclut(ShapeHeader* shape)
{
    ClutBlock* clut = shape ? getshapeclut(shape) : nullptr;
    if (!clut || readle16(clut->width) < 3)
        return;
    const PanelColours& c = getpanelcolours();
    const uint32_t order[3] = {c.dark, c.light, c.middle};
    uint8_t* e = shapepixels(clut);
    for (int i = 0; i < 3; i++) {
        const uint8_t r = uint8_t(order[i] >> 16), g = uint8_t(order[i] >> 8), b = uint8_t(order[i]);
        switch (clut->code) {
        case CLUT_RGB24:
            e[3 * i] = r, e[3 * i + 1] = g, e[3 * i + 2] = b;
            break;
        case CLUT_VGA24:
            // These tables hold six bits a component, hence the shift: the blue set's dark 0x19,
            // 0x1E, 0x76 (25, 30, 118) is stored as 6, 7, 29.
            e[3 * i] = uint8_t(r >> 2), e[3 * i + 1] = uint8_t(g >> 2), e[3 * i + 2] = uint8_t(b >> 2);
            break;
        case CLUT_ARGB:
            writele32(e + 4 * i, order[i]);
            break;
        default:
            // Tables of 16-bit entries keep their colours: the panels' banks
            // come with 24-bit tables.
            return;
        }
    }
}

void initpanelcolours()
{
    const PanelColours& c = getpanelcolours();
    for (uint32_t colour : {c.light, c.middle, c.dark}) {
        uint8_t bgra[4];
        // Little-endian storage of an ARGB value gives the bytes blue, green, red, alpha, as
        // PALTYPE_BGRA expects: 0xFF8F94CB becomes CB 94 8F FF.
        writele32(bgra, colour);
        addpalettecolour(bgra, PALTYPE_BGRA, 1);
    }
}

void setbuttonclut(LayoutObject* button, const uint8_t* table)
{
    if (!button || button->type != TEXBUTTON_TYPE)
        return;
    // The pointer is kept, not the table's contents, so the table must stay valid while the button
    // can be drawn with it. No redraw is requested here.
    astexbutton(button)->clut = table;
    if (table)
        button->state |= TEXBUTTON_CLUT;
    else
        button->state &= uint8_t(~TEXBUTTON_CLUT);
}

// ---- the item list (type 42) ----------------------------------------------------------------------

LayoutObject* createitemlist()
{
    auto* l = static_cast<ItemListObject*>(feallocobject(sizeof(ItemListObject)));
    if (!l)
        return nullptr;
    l->header.type = ITEMLIST_TYPE;
    l->header.show = showitemlist;
    l->header.draw = drawitemlist;
    l->header.mouse = mouseitemlist;
    l->header.hover = hoveritemlist;
    // Zero is a real item, so both "none" values have to be set explicitly.
    l->highlighted = -1;
    l->cycling = -1;
    return &l->header;
}

uint8_t parseitemlistkey(LayoutObject* object, const LayStatement* st)
{
    ItemListObject* l = asitemlist(object);
    if (panelkey(st, "NUMITEMS")) {
        const int32_t n = parsenumber(st->value);
        // The disabled mask has a bit an item: a longer list is a fault of the layout.
        checklayout(n >= 0 && n <= ITEMLIST_MAXITEMS);
        l->items = textidarray(n);
        l->itemcount = n;
    } else if (panelkey(st, "NUMSUBITEMS")) {
        const int32_t n = parsenumber(st->value);
        checklayout(n >= 0 && n <= INT16_MAX);
        l->subitems = textidarray(n);
        l->subitemcount = n;
    } else
        return 0;
    return 1;
}

// Calling it with the current item does nothing, so moving the pointer within a row neither
// redraws nor repeats the sound. The old row is invalidated before the field is overwritten, as
// its number is lost afterwards. Disabled items can be highlighted, but silently.
void setitemlisthilite(LayoutObject* o, int32_t item)
{
    ItemListObject* l = asitemlist(o);
    if (item == l->highlighted)
        return;
    invalidateitemrow(o, l->highlighted);
    invalidateitemrow(o, item);
    l->highlighted = item;
    if (item >= 0 && item < l->itemcount && !itemdisabled(l, item))
        audplayfesfx(ITEMLIST_SFXHILITE);
}

// ---- the headed panel (type 43) -------------------------------------------------------------------

LayoutObject* createheadedpanel()
{
    auto* p = static_cast<HeadedPanelObject*>(feallocobject(sizeof(HeadedPanelObject)));
    if (!p)
        return nullptr;
    p->header.type = HEADEDPANEL_TYPE;
    p->header.draw = drawheadedpanel;
    return &p->header;
}

// The box size goes into the common header, narrowed to 16 bits, where drawheadedpanel reads it. A
// return of 0 tells the caller that the key is not one of these.
uint8_t parseheadedpanelkey(LayoutObject* object, const LayStatement* st)
{
    if (panelkey(st, "BOXWIDTH"))
        object->width = int16_t(parsenumber(st->value));
    else if (panelkey(st, "BOXHEIGHT"))
        object->height = int16_t(parsenumber(st->value));
    else if (panelkey(st, "HEADERHEIGHT"))
        reinterpret_cast<HeadedPanelObject*>(object)->headerheight = parsenumber(st->value);
    else
        return 0;
    return 1;
}

// ---- the texture buttons (types 45 and 47) --------------------------------------------------------

LayoutObject* createtexbutton()
{
    return maketexbutton(TEXBUTTON_TYPE);
}

LayoutObject* createholdbutton()
{
    return maketexbutton(HOLDBUTTON_TYPE);
}

uint8_t parsetexbuttonkey(LayoutObject* object, const LayStatement* st)
{
    TexButtonObject* b = astexbutton(object);
    if (panelkey(st, "PUSHEDSHAPEID"))
        b->pushed = checkedfourcc(st->value);
    else if (panelkey(st, "RELEASEDSHAPEID"))
        b->released = checkedfourcc(st->value);
    else if (panelkey(st, "TRANSPARENT"))
        object->state |= TEXBUTTON_TRANSPARENT;
    else
        return 0;
    return 1;
}
