/*
 * Runs a one-line field the player types into. The editing bit in the object's state governs it: a
 * click sets it, keys and the cursor blink are ignored without it, and Enter or another click
 * clears it after calling the screen's function. The text, its length and its width in pixels have
 * to change together, since the fit test, the alignment and the cursor position rely on the stored
 * width. The blink state is shared by all entries.
 */
#include "fe/objects/textentry.h"

#include <cstring>

#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/widgetkit.h"
#include "lib/core/timer.h"
#include "lib/gfx/text.h"
#include "lib/window/input.h"

namespace {

constexpr uint32_t TEXTENTRY_BLINK = 50;
constexpr int TEXTENTRY_CTRL = 29;
constexpr int TEXTENTRY_BACKSPACE = 8, TEXTENTRY_ENTER = 13, TEXTENTRY_ESCAPE = 27;

// The cursor every text entry shares: shown or not, and when it flips next.
struct EntryCursor {
    uint8_t phase;
    uint32_t nextblink;
} entrycursor;

TextEntryObject* astextentry(LayoutObject* o)
{
    return reinterpret_cast<TextEntryObject*>(o);
}

// Measures in whichever font is selected, so the caller has to select the entry's font first.
int entrytextwidth(const char* text)
{
    int x = 0, y = 0, width = 0, height = 0;
    textextent(text, &x, &y, &width, &height);
    return width;
}

void measureentry(TextEntryObject* e)
{
    setfefont(e->font);
    e->textwidth = entrytextwidth(e->text);
}

void restartentrycursor()
{
    // Shows the cursor at once and for a full period. Each accepted key restarts it, so it stays
    // visible during steady typing.
    entrycursor.phase = 1;
    entrycursor.nextblink = gettimerticks() + TEXTENTRY_BLINK;
}

bool entryediting(const LayoutObject* o)
{
    return (o->state & TEXTENTRY_EDITING) != 0;
}

void endentryediting(LayoutObject* o)
{
    TextEntryObject* e = astextentry(o);
    // The function runs before the editing bit is cleared: it still sees the entry as being
    // edited, and if it turns editing on again, that is undone below.
    if (e->done)
        e->done(o);
    o->state = uint8_t((o->state & ~TEXTENTRY_EDITING) | OBJSTATE_REDRAW);
}

void showentry(LayoutObject* o)
{
    TextEntryObject* e = astextentry(o);
    e->hovered = e->pressed = 0;
    // An edit left open when the entry was hidden is dropped here without calling done; the text
    // itself stays.
    o->state = uint8_t((o->state | OBJSTATE_SELECTABLE) & ~TEXTENTRY_EDITING);
    if (e->shapeslot)
        acquirefeshape(e->shapeslot);
}

void hideentry(LayoutObject* o)
{
    TextEntryObject* e = astextentry(o);
    if (e->shapeslot)
        releasefeshape(e->shapeslot);
}

void drawentry(LayoutObject* o)
{
    TextEntryObject* e = astextentry(o);
    const bool editing = entryediting(o);
    // The mouse handler acts only on a highlighted entry, and this keeps the bit set for as long
    // as the entry is drawn in editing.
    if (editing)
        o->state |= OBJSTATE_HIGHLIGHTED;
    // One byte more than the entry's own buffer, so that 254 characters, the cursor and the
    // terminator just fit.
    char text[TEXTENTRY_TEXT + 1];
    std::memcpy(text, e->text, TEXTENTRY_TEXT);
    text[TEXTENTRY_TEXT] = 0;
    if (e->font)
        setfefont(e->font);
    // The cursor is left out where it would not fit: in a field 100 wide, text of 89 and a cursor
    // of 8 make 97 and pass, while 90 makes 98 and fails.
    if (editing && entrycursor.phase == 1 && e->editlength <= e->textlength &&
        e->textwidth + entrytextwidth("_") < o->width - 2)
        std::strcat(text, "_");
    if (e->shapeslot)
        drawwidgetshape(getfeshape(e->shapeslot, editing ? e->hilitedshape : e->normalshape), o->x, o->y);
    if (!e->font)
        return;
    setfecolour((o->state & OBJSTATE_HIGHLIGHTED) || editing ? e->hilitecolour : e->normalcolour);
    setfefont(e->font);
    // The stored width leaves out the cursor, so centred or right-aligned text doesn't jump as it
    // blinks.
    int x = o->x + e->textx;
    if (e->align == 2)
        x -= e->textwidth;
    else if (e->align == 3)
        x -= e->textwidth / 2;
    // Text wider than the room to its left starts at the field's edge: at x 50 with textx 40,
    // right-aligned text 60 wide would start at 30 and is moved to 50.
    if (x < o->x)
        x = o->x;
    drawfetext(text, x, o->y + e->texty);
}

void updateentry(LayoutObject* o)
{
    TextEntryObject* e = astextentry(o);
    if (!entryediting(o))
        return;
    const uint32_t now = gettimerticks();
    // The signed difference keeps the comparison right when the timer wraps.
    if (int32_t(now - entrycursor.nextblink) < 0)
        return;
    // Counted from now, not from the missed time, so a late update gives one flip and no quick run
    // of them.
    entrycursor.nextblink = now + TEXTENTRY_BLINK;
    entrycursor.phase ^= 1;
    setfefont(e->font);
    // The cursor stands where the text ends.
    int left = o->x + e->textx + (e->align == 2 ? 0 : e->align == 3 ? e->textwidth / 2 : e->textwidth);
    const int top = o->y + e->texty;
    // Repaints only a strip one "W" wide and one line high. For a left-aligned text 30 wide at x
    // 50 with textx 4, it starts at 84.
    feinvalidate(int16_t(left), int16_t(top), int16_t(left + entrytextwidth("W")),
                 int16_t(top + getfontheight(e->font)));
}

void mouseentry(LayoutObject* o, int8_t pressed, int16_t, int16_t)
{
    TextEntryObject* e = astextentry(o);
    if (uint8_t(pressed) == e->pressed)
        return;
    e->pressed = uint8_t(pressed);
    o->state |= OBJSTATE_REDRAW;
    // Acts on release, and only while highlighted, so letting go elsewhere neither starts nor ends
    // editing.
    if (pressed || !(o->state & OBJSTATE_HIGHLIGHTED))
        return;
    if (!entryediting(o)) {
        // The click goes out before the editing bit is set, so a screen handling it at once still
        // finds the entry idle.
        sendfemessage(o->screen, FEMSG_BUTTONCLICK, o);
        o->state |= TEXTENTRY_EDITING;
        restartentrycursor();
    } else {
        endentryediting(o);
    }
}

// The highlight colour follows the pointer at once, pressed or not.
void hoverentry(LayoutObject* o, int8_t gained, int16_t, int16_t)
{
    TextEntryObject* e = astextentry(o);
    if (uint8_t(gained) == e->hovered)
        return;
    e->hovered = uint8_t(gained);
    o->state |= OBJSTATE_REDRAW;
}

uint8_t keyentry(LayoutObject* o, uint8_t key)
{
    TextEntryObject* e = astextentry(o);
    // Returning 0 tells the caller the key was not used here; that covers everything typed while
    // Ctrl is held or the entry isn't being edited.
    if (key == 0 || getkeystate(TEXTENTRY_CTRL) || !entryediting(o))
        return 0;
    if (key == TEXTENTRY_BACKSPACE) {
        // On an empty text the length stays 0 and the key still counts as used.
        if (e->editlength > 0)
            e->editlength--;
        e->text[e->editlength] = 0;
        o->state |= OBJSTATE_REDRAW;
        measureentry(e);
        restartentrycursor();
        return 1;
    }
    if (key == TEXTENTRY_ENTER) {
        endentryediting(o);
        return 1;
    }
    // Control codes are never stored: they have no glyph and would end or
    // garble the name where it is shown again.
    if (key < 32 || key == TEXTENTRY_ESCAPE)
        return 1;
    // The second test guards the buffer: the last character goes in at index 253 and its
    // terminator at 254, the final byte.
    if (e->editlength <= e->textlength && e->editlength < TEXTENTRY_TEXT - 1) {
        setfefont(e->font);
        const char one[2] = {char(key), 0};
        // In a field 100 wide, text of 90 takes a letter of 7 (97) but not one of 8 (98). A
        // refused letter still counts as used.
        if (e->textwidth + entrytextwidth(one) >= o->width - 2) {
            e->text[e->editlength] = 0;
        } else {
            e->text[e->editlength++] = char(key);
            e->text[e->editlength] = 0;
            o->state |= OBJSTATE_REDRAW;
        }
        measureentry(e);
        restartentrycursor();
    }
    return 1;
}

}  // namespace

LayoutObject* createtextentry()
{
    auto* e = static_cast<TextEntryObject*>(feallocobject(sizeof(TextEntryObject)));
    if (!e)
        return nullptr;
    e->header.show = showentry;
    e->header.hide = hideentry;
    e->header.draw = drawentry;
    e->header.update = updateentry;
    e->header.mouse = mouseentry;
    e->header.hover = hoverentry;
    e->header.key = keyentry;
    e->textlength = 1;
    return &e->header;
}

uint8_t parsetextentrykey(LayoutObject* o, const LayStatement* st)
{
    TextEntryObject* e = astextentry(o);
    if (parsewidgetshapekey(st, &e->shapeslot))
        return 1;
    if (std::strcmp(st->key, "NORMALSHAPEID") == 0)
        e->normalshape = parsewidgetshapeid(st->value);
    else if (std::strcmp(st->key, "HILITEDSHAPEID") == 0)
        e->hilitedshape = parsewidgetshapeid(st->value);
    else if (std::strcmp(st->key, "TEXTLENGTH") == 0)
        settextentrylength(o, parsedecimal(st->value));
    else if (std::strcmp(st->key, "NORMALCOLOUR") == 0)
        e->normalcolour = uint8_t(parsedecimal(st->value));
    else if (std::strcmp(st->key, "HILITECOLOUR") == 0)
        e->hilitecolour = uint8_t(parsedecimal(st->value));
    else if (std::strcmp(st->key, "TEXTXOFFSET") == 0)
        e->textx = int8_t(parsedecimal(st->value));
    else if (std::strcmp(st->key, "TEXTYOFFSET") == 0)
        e->texty = int8_t(parsedecimal(st->value));
    else if (std::strcmp(st->key, "FONTID") == 0)
        e->font = uint8_t(parsedecimal(st->value));
    else if (std::strcmp(st->key, "ALIGNMENT") == 0)
        e->align = uint8_t(parsedecimal(st->value));
    else
        return 0;
    return 1;
}

void settextentrydone(LayoutObject* o, TextEntryDone done)
{
    // Replaces any earlier function; null means that editing ends without a call.
    astextentry(o)->done = done;
}

void settextentrylength(LayoutObject* o, int32_t length)
{
    // Held to 0 to 255: -3 becomes 0 and 300 becomes 255. Text already in the entry is not
    // shortened.
    astextentry(o)->textlength = int16_t(length < 0 ? 0 : length > TEXTENTRY_TEXT ? TEXTENTRY_TEXT : length);
}

void gettextentrytext(const LayoutObject* o, char* buffer)
{
    std::memcpy(buffer, reinterpret_cast<const TextEntryObject*>(o)->text, TEXTENTRY_TEXT);
}

void settextentrytext(LayoutObject* o, const char* text)
{
    TextEntryObject* e = astextentry(o);
    size_t n = 0;
    // Null counts as empty, and longer text is cut at 254 characters. The layout's TEXTLENGTH is
    // not applied here, only to typing.
    while (text && n < size_t(TEXTENTRY_TEXT - 1) && text[n])
        n++;
    std::memcpy(e->text, text ? text : "", n);
    e->text[n] = 0;
    e->editlength = int16_t(n);
    // Has to follow the new terminator, as it measures up to there.
    measureentry(e);
    o->state |= OBJSTATE_REDRAW;
}

void settextentryediting(LayoutObject* o, int32_t flag)
{
    if (!flag) {
        // Ends editing without calling done, unlike Enter or a second click.
        o->state = uint8_t((o->state & ~TEXTENTRY_EDITING) | OBJSTATE_REDRAW);
        return;
    }
    o->state |= TEXTENTRY_EDITING | OBJSTATE_REDRAW;
    restartentrycursor();
}
