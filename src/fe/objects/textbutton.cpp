/*
 * Runs a button with an optional shape and an optional label. The hover handler records whether
 * the pointer is on the button, and the mouse handler keeps the pushed bit; drawing picks shape
 * and colour from both, with disabled coming before either. A click is sent on release, and only
 * while the button is hovered. A layout may also ask for a message once the pointer has rested on
 * the button for some ticks, which the update handler counts from the moment the hover began.
 */
#include <cstdio>
#include <cstring>

#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/festrings.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/buttons.h"
#include "fe/objects/helpcaption.h"
#include "fe/objects/widgetkit.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "link/linkplay.h"

namespace {

constexpr int32_t TEXTBUTTON_DELY = 0x64656C79;   // 'dely'
// Places the label as align 3 does, but also has the label's own rectangle repainted when the
// button changes.
constexpr uint8_t TEXTBUTTON_CENTRED = 10;
// What show keeps of the state: redraw, highlight, hidden and bit 4.
constexpr uint8_t TEXTBUTTON_KEPT = 0x1D;

TextButtonObject* astextbutton(LayoutObject* o)
{
    return reinterpret_cast<TextButtonObject*>(o);
}

bool textbuttondisabled(const LayoutObject* o)
{
    return (o->state & TEXTBUTTON_DISABLED) != 0;
}

// The label: the screen's own text, else the text id's; null for none.
const char* textbuttonlabel(const TextButtonObject* b)
{
    if (b->owntext[0])
        return b->owntext;
    if (!b->textid)
        return nullptr;
    return getfetextbyid(b->textid);
}

// Where the label starts, its font selected; its width and height go out.
int textbuttonlabelx(const TextButtonObject* b, const char* label, int* width, int* height)
{
    const LayoutObject* o = &b->header;
    setfefont(b->font);
    int tx = 0, ty = 0;
    textextent(label, &tx, &ty, width, height);
    int align = b->align;
    // An 8-bit display centres a language text in the button; the built-in
    // texts keep their place.
    if (getcurrentwindowrec()->bpp == 8 && (b->owntext[0] || b->textid > 0))
        return o->x + o->width / 2 - *width / 2;
    // For a button at x 100, 80 wide, with textx 70 and a label 30 wide: align 1 starts at 170,
    // align 2 at 140 so that the label ends at 170, and 3 or 10 at 125, where textx plays no part.
    // Other values start at 100.
    switch (align) {
    case 1:
        return o->x + b->textx;
    case 2:
        return o->x + b->textx - *width;
    case 3:
    case TEXTBUTTON_CENTRED:
        return o->x + o->width / 2 - *width / 2;
    default:
        return o->x;
    }
}

// A centred label may stand wider than its button: its own rectangle too.
void invalidatetextbuttonlabel(const TextButtonObject* b)
{
    if (b->align != TEXTBUTTON_CENTRED)
        return;
    const char* label = textbuttonlabel(b);
    if (!label)
        return;
    int width = 0, height = 0;
    const int x = textbuttonlabelx(b, label, &width, &height);
    const int y = b->header.y + b->texty;
    // A label 120 wide on a button at x 100, 80 wide, runs from 80 to 200, past the button's 100
    // to 180. Repainting the button alone would leave stale ends on both sides.
    feinvalidate(int16_t(x), int16_t(y), int16_t(x + width), int16_t(y + height));
}

void showtextbutton(LayoutObject* o)
{
    TextButtonObject* b = astextbutton(o);
    o->state = uint8_t((o->state & TEXTBUTTON_KEPT) | OBJSTATE_SELECTABLE);
    // The press sound comes back with the button; a layout's silence stays.
    o->options = uint8_t((o->options & ~OBJOPT_NOSFX) | b->layoutnosfx);
    // Text given by settextbuttontext lasts only until the next show, after which the label comes
    // from the text id again. A screen that wants its own text has to set it after showing the
    // button.
    b->owntext[0] = 0;
    if (b->shapeslot)
        acquirefeshape(b->shapeslot);
}

void hidetextbutton(LayoutObject* o)
{
    TextButtonObject* b = astextbutton(o);
    // The same test as in showtextbutton, so each acquire is matched by one release as long as the
    // slot doesn't change while the button is shown.
    if (b->shapeslot)
        releasefeshape(b->shapeslot);
}

void drawtextbutton(LayoutObject* o)
{
    const TextButtonObject* b = astextbutton(o);
    const bool disabled = textbuttondisabled(o);
    uint32_t shape = b->released;
    // The pushed shape needs the pointer on the button as well: dragging off while holding shows
    // the released shape, and coming back shows the pushed one again.
    if (disabled)
        shape = b->disabled;
    else if (b->hovered && (o->state & TEXTBUTTON_PUSHED))
        shape = b->pushed;
    else if (b->hovered)
        shape = b->highlighted;
    if (b->shapeslot)
        drawwidgetshape(getfeshape(b->shapeslot, shape), o->x, o->y);
    const char* label = textbuttonlabel(b);
    if (!label)
        return;
    setfecolour(b->colours[disabled ? 2 : b->hovered ? 1 : 0]);
    int width = 0, height = 0;
    // This call also selects the button's font, so it has to come before the text is drawn.
    const int x = textbuttonlabelx(b, label, &width, &height);
    drawfetext(label, x, o->y + b->texty);
}

void hovertextbutton(LayoutObject* o, int8_t gained, int16_t, int16_t)
{
    TextButtonObject* b = astextbutton(o);
    if (uint8_t(gained) == b->hovered)
        return;
    // Recorded even for a disabled button, so one that is enabled under the pointer is drawn
    // highlighted at once. The delay and the help caption are skipped while disabled.
    b->hovered = uint8_t(gained);
    o->state |= OBJSTATE_REDRAW;
    if (textbuttondisabled(o))
        return;
    // hoverstart holds the tick at which the pointer came on, or -1 when no delay is running.
    if (b->delay != -1)
        b->hoverstart = gained ? int32_t(getlinkticks()) : -1;
    if (b->helppane) {
        if (LayoutObject* pane = findfeobject(o->screen, b->helppane)) {
            if (gained)
                showhelpcaption(pane, o->x + o->width / 2, b->helptext);
            else
                clearhelpcaption(pane);
        }
    }
    invalidatetextbuttonlabel(b);
}

void updatetextbutton(LayoutObject* o)
{
    TextButtonObject* b = astextbutton(o);
    if (!b->hovered || b->delay == -1 || b->hoverstart == -1)
        return;
    // Subtracting unsigned keeps the count right when the ticks wrap: from 0xFFFFFFF0 to 0x10
    // gives 32. With a delay of 50 the message goes out at 51 ticks or later.
    if (int32_t(getlinkticks() - uint32_t(b->hoverstart)) > b->delay) {
        sendfemessage(o->screen, TEXTBUTTON_DELY, o);
        // Stops the count, so the message is sent once per hover; the pointer has to leave and
        // return to start it again.
        b->hoverstart = -1;
    }
}

void mousetextbutton(LayoutObject* o, int8_t pressed, int16_t, int16_t)
{
    TextButtonObject* b = astextbutton(o);
    if (textbuttondisabled(o))
        return;
    const bool pushed = (o->state & TEXTBUTTON_PUSHED) != 0;
    // Only a change goes on: a repeated press, or a release without a press recorded here, does
    // nothing.
    if (pressed ? pushed : !pushed)
        return;
    o->state = uint8_t(pressed ? o->state | TEXTBUTTON_PUSHED : o->state & ~TEXTBUTTON_PUSHED);
    o->state |= OBJSTATE_REDRAW;
    invalidatetextbuttonlabel(b);
    // Releasing off the button clears the pushed bit but sends no click, so the player can back
    // out by dragging away.
    if (!pressed && b->hovered)
        sendfemessage(o->screen, FEMSG_BUTTONCLICK, o);
}

}  // namespace

LayoutObject* createtextbutton()
{
    auto* b = static_cast<TextButtonObject*>(feallocobject(sizeof(TextButtonObject)));
    if (!b)
        return nullptr;
    b->header.show = showtextbutton;
    b->header.hide = hidetextbutton;
    b->header.draw = drawtextbutton;
    b->header.update = updatetextbutton;
    b->header.mouse = mousetextbutton;
    b->header.hover = hovertextbutton;
    b->disabled = makefourcc("btnd");
    b->font = 1;
    b->align = 1;
    // -1 turns the delay message off until DELAYTICKS gives a time.
    b->delay = -1;
    b->hoverstart = -1;
    return &b->header;
}

uint8_t parsetextbuttonkey(LayoutObject* o, const LayStatement* st)
{
    TextButtonObject* b = astextbutton(o);
    uint32_t* const shapes[4] = {&b->released, &b->pushed, &b->highlighted, &b->disabled};
    if (parsebuttonshapekey(st, &b->shapeslot, shapes))
        return 1;
    static const char* const morphers[] = {"MORPHERXOFFSET", "MORPHERYOFFSET", "MORPHERFIRSTSTRNO", "MORPHERNUMSTRS"};
    for (int i = 0; i < 4; i++)
        if (std::strcmp(st->key, morphers[i]) == 0) {
            // The key's place in the table is its index in morpher, so MORPHERYOFFSET fills
            // morpher[1]. Only the first number of the value is kept.
            int32_t v[4] = {};
            parsewidgetnumbers(st->value, v, 4);
            b->morpher[i] = v[0];
            return 1;
        }
    if (std::strcmp(st->key, "HELPPANEID") == 0)
        b->helppane = parsewidgetshapeid(st->value);
    else if (std::strcmp(st->key, "HELPSTRID") == 0)
        b->helptext = parsenumber(st->value);
    else if (std::strcmp(st->key, "TEXTXY") == 0) {
        // Starts from the present settings, so a number that parsewidgetnumbers doesn't write
        // keeps its old value. TEXTID does the same for the font.
        int32_t v[3] = {b->textx, b->texty, b->align};
        parsewidgetnumbers(st->value, v, 3);
        b->textx = int16_t(v[0]);
        b->texty = int16_t(v[1]);
        b->align = uint8_t(v[2]);
    } else if (std::strcmp(st->key, "TEXTID") == 0) {
        int32_t v[2] = {0, b->font};
        parsewidgetnumbers(st->value, v, 2);
        b->textid = v[0];
        b->font = uint8_t(v[1]);
    } else if (std::strcmp(st->key, "TEXTCOLOUR") == 0)
        parsewidgetnumbers(st->value, b->colours, 3);
    else if (std::strcmp(st->key, "NORMALCOLOUR") == 0)
        b->colours[0] = parsenumber(st->value);
    else if (std::strcmp(st->key, "HILITECOLOUR") == 0)
        b->colours[1] = parsenumber(st->value);
    else if (std::strcmp(st->key, "DELAYTICKS") == 0)
        b->delay = parsenumber(st->value);
    else if (std::strcmp(st->key, "NOSFX") == 0) {
        // Kept apart from the silence a disabled button takes on.
        parsecommonkey(o, st);
        b->layoutnosfx = o->options & OBJOPT_NOSFX;
    } else
        return 0;
    return 1;
}

void settextbuttontextid(LayoutObject* o, int32_t id)
{
    // The id is cut to 16 bits. It doesn't show while the button has its own text, which comes
    // first in textbuttonlabel.
    astextbutton(o)->textid = int16_t(id);
    o->state |= OBJSTATE_REDRAW;
}

void settextbuttontext(LayoutObject* o, const char* text)
{
    TextButtonObject* b = astextbutton(o);
    // Text too long for the buffer is cut to fit. Null or an empty string removes the own text,
    // and the label falls back to the text id.
    std::snprintf(b->owntext, sizeof b->owntext, "%s", text ? text : "");
    o->state |= OBJSTATE_REDRAW;
}

int settextbuttondisabled(LayoutObject* o, int32_t flag)
{
    TextButtonObject* b = astextbutton(o);
    const bool was = textbuttondisabled(o);
    if (flag) {
        o->state |= TEXTBUTTON_DISABLED;
        o->options |= OBJOPT_NOSFX;
    } else {
        o->state &= uint8_t(~TEXTBUTTON_DISABLED);
        // Enabling brings back the layout's own sound setting, so a button given NOSFX there stays
        // silent.
        o->options = uint8_t((o->options & ~OBJOPT_NOSFX) | b->layoutnosfx);
    }
    o->state |= OBJSTATE_REDRAW;
    // Returns 1 only if the button changed: disabling one that is already disabled gives 0.
    return was != (flag != 0) ? 1 : 0;
}
