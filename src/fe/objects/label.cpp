/*
 * Shows a text, an optional shape, or both. The text is the label's own if one is set, else the
 * one of its text id, and it is drawn either wrapped into centred lines or as one line placed by
 * the alignment. showlabel clears the own text, fills in a missing size and records the home
 * rectangle that later drawing and redraw requests start from, so it must run before a text is set
 * or drawn. The setters change the text and then mark the area to redraw.
 */
#include "fe/objects/label.h"

#include <cstdio>
#include <cstring>

#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/festrings.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/widgetkit.h"
#include "lib/gfx/text.h"
#include "present/matchfonts.h"

namespace {

constexpr int LABEL_MOSTPIECES = LABEL_TEXT;

LabelObject* aslabel(LayoutObject* o)
{
    return reinterpret_cast<LabelObject*>(o);
}
const LabelObject* aslabel(const LayoutObject* o)
{
    return reinterpret_cast<const LabelObject*>(o);
}

// The label's text: its own, else the text of its id.
const char* labelsource(const LabelObject* l)
{
    return l->text[0] ? l->text : getfetextbyid(l->textid);
}

void labelpiece(const LabelObject* l, const char* text, int32_t x, int32_t y)
{
    if (l->noshadow)
        fortextxy(text, x, y);
    else
        drawfetext(text, x, y);
}

// After a change: the anchor rectangle of a right-aligned label, else the
// whole label.
void labelchanged(LayoutObject* o)
{
    const LabelObject* l = aslabel(o);
    if (l->alignment != 2) {
        redrawwidget(o);
        return;
    }
    // Right-aligned text ends at the anchor and grows to the left, so the area lies mainly left of
    // it: anchor 400 and width 120 give 280 to 410.
    const int32_t anchor = l->home[0] + l->xoffset, top = o->y + l->yoffset;
    feinvalidate(int16_t(anchor - o->width), int16_t(top), int16_t(anchor + 10), int16_t(top + o->height));
}

LayoutObject* findlabel(ScreenRecord* screen, uint32_t name, const char* caller)
{
    LayoutObject* o = findfeobject(screen, name);
    // The type is checked because the setters cast to LabelObject, and another kind of object with
    // this name would be written to wrongly. Callers skip the change on null.
    if (o && o->type == LABEL_TYPE)
        return o;
    char text[5];
    std::fprintf(stderr, "%s: no label %s on screen %s\n", caller, widgetnametext(name, text),
                 screen ? screen->name : "(none)");
    return nullptr;
}

void showlabel(LayoutObject* o)
{
    LabelObject* l = aslabel(o);
    l->reserved1 = l->reserved2 = 0;
    // A text set before the screen is shown is lost here, and the label falls back to its text id.
    l->text[0] = 0;
    if (l->shape)
        acquirefeshape(l->shapeslot);
    // Only a width the layout left out is measured, and only from the text id, as the own text has
    // just been cleared.
    if (o->width <= 0 && l->textid > 0) {
        setfefont(l->font);
        o->width = int16_t(textpixels(getfetextbyid(l->textid)));
    }
    if (o->height <= 0)
        o->height = int16_t(getfontheight(l->font));
    // Taken after the missing sizes are filled in. The shape and the alignments that use the
    // anchor keep to this place even if the object's x changes later.
    l->home[0] = o->x;
    l->home[1] = o->y;
    l->home[2] = o->width;
    l->home[3] = o->height;
}

void hidelabel(LayoutObject* o)
{
    const LabelObject* l = aslabel(o);
    // The same test as in showlabel, so a shape is released only where one was acquired.
    if (l->shape)
        releasefeshape(l->shapeslot);
}

void drawlabel(LayoutObject* o)
{
    const LabelObject* l = aslabel(o);
    if (l->shape)
        drawwidgetshape(findwidgetshape(l->shapeslot, l->shape), l->home[0], l->home[1]);
    // The shape is already drawn by now, so a label without text or font can serve as a plain
    // picture. Font -1 is the default, so text needs a FONTID.
    if ((!l->text[0] && !l->textid) || l->font == -1)
        return;
    // Works on a copy, as the stored text must not be lowercased. A text from an id may be longer
    // than the label's own buffer, hence the larger size; anything beyond it is cut off.
    char text[LABEL_TEXT * 4];
    std::snprintf(text, sizeof text, "%s", labelsource(l));
    if (o->options & LABEL_LOWERCASE)
        for (char* c = text; *c; c++)
            if (*c >= 'A' && *c <= 'Z')
                *c = char(*c - 'A' + 'a');
    setmatchfontcolour(l->font);
    setmatchfont(l->colour);
    int32_t y = o->y + l->yoffset;
    // Wrapped text is centred line by line in the object's width; alignment and x offset play no
    // part.
    if (l->wraplength != LABEL_NOWRAP) {
        int lengths[LABEL_MOSTPIECES];
        const int pieces = splitlabeltext(text, l->wraplength, lengths, LABEL_MOSTPIECES);
        const char* p = text;
        for (int i = 0; i < pieces; i++) {
            // As large as the whole text, since the last piece holds all that is left and may be
            // longer than the wrap length.
            char piece[sizeof text];
            std::memcpy(piece, p, size_t(lengths[i]));
            piece[lengths[i]] = 0;
            labelpiece(l, piece, o->x + (o->width - textpixels(piece)) / 2, y);
            p += lengths[i];
            y += LABEL_LINESTEP;
        }
        return;
    }
    const int32_t w = textpixels(text), anchor = l->home[0] + l->xoffset;
    int32_t x = anchor;
    switch (l->alignment) {
    case 2:
        // A truncable label starts at the anchor instead of ending there.
        x = (o->options & LABEL_TRUNCABLE) ? anchor : anchor - w;
        break;
    case 3:
        // Centred on the point x plus offset. Alignment 4 centres within the width instead: x 100,
        // width 200 and a text of 60 start at 170 there, but at 70 here with no offset.
        x = o->x + l->xoffset - w / 2;
        break;
    case 4:
        x = o->x + (o->width - w) / 2;
        break;
    case 5:
        x = o->x + o->width - w;
        break;
    default:
        break;
    }
    labelpiece(l, text, x, y);
}

}  // namespace

// Cuts the text into lengths that add up to the whole, at the last space within n characters or
// else in mid-word. "the cup final" with n 8 gives 7 and 6: "the cup" and " final", the space
// staying at the head of the next piece. An empty text gives one piece of length 0, and most must
// be at least 1.
int splitlabeltext(const char* text, int n, int* lengths, int most)
{
    int pieces = 0;
    int rest = int(std::strlen(text));
    // A length of 0 would cut nothing off and use up the pieces without moving on.
    if (n < 1)
        n = 1;
    // One slot is held back for the rest, which is stored uncut once the slots run out.
    while (rest > n && pieces < most - 1) {
        int cut = n;
        // Stops at 1, so a space left at the head of a piece cannot produce an empty cut.
        for (int i = n - 1; i >= 1; i--)
            if (text[i] == ' ') {
                cut = i;
                break;
            }
        lengths[pieces++] = cut;
        text += cut;
        rest -= cut;
    }
    lengths[pieces++] = rest;
    return pieces;
}

LayoutObject* createlabel()
{
    auto* l = static_cast<LabelObject*>(feallocobject(sizeof(LabelObject)));
    if (!l)
        return nullptr;
    l->header.type = LABEL_TYPE;
    l->header.show = showlabel;
    l->header.hide = hidelabel;
    l->header.draw = drawlabel;
    l->shapeslot = -1;
    l->wraplength = LABEL_NOWRAP;
    l->font = -1;
    l->alignment = 1;
    return &l->header;
}

uint8_t parselabelkey(LayoutObject* o, const LayStatement* st)
{
    LabelObject* l = aslabel(o);
    const char* k = st->key;
    if (parsewidgetshapekey(st, &l->shapeslot))
        return 1;
    if (std::strcmp(k, "SHAPEID") == 0)
        l->shape = parsewidgetshapeid(st->value);
    else if (std::strcmp(k, "NORMALCOLOUR") == 0)
        l->colour = uint8_t(parsedecimal(st->value));
    else if (std::strcmp(k, "HILITECOLOUR") == 0)
        l->hilitecolour = uint8_t(parsedecimal(st->value));
    else if (std::strcmp(k, "TEXTID") == 0)
        l->textid = int16_t(parsedecimal(st->value));
    else if (std::strcmp(k, "FONTID") == 0)
        l->font = int16_t(parsedecimal(st->value));
    else if (std::strcmp(k, "TEXTXOFFSET") == 0)
        l->xoffset = int16_t(parsedecimal(st->value));
    else if (std::strcmp(k, "TEXTYOFFSET") == 0)
        l->yoffset = int8_t(parsedecimal(st->value));
    else if (std::strcmp(k, "ALIGNMENT") == 0)
        l->alignment = uint8_t(parsedecimal(st->value));
    else if (std::strcmp(k, "PIXELWIDTH") == 0)
        o->width = int16_t(parsedecimal(st->value));
    else if (std::strcmp(k, "PIXELHEIGHT") == 0)
        o->height = int16_t(parsedecimal(st->value));
    else if (std::strcmp(k, "LOWERCASE") == 0)
        o->options |= LABEL_LOWERCASE;
    else if (std::strcmp(k, "TRUNCABLE") == 0)
        o->options |= LABEL_TRUNCABLE;
    else if (std::strcmp(k, "SHADOWOFF") == 0)
        l->noshadow = parsedecimal(st->value) != 0;
    else if (std::strcmp(k, "MAXWRAPCHARS") == 0)
        l->wraplength = uint8_t(parsedecimal(st->value));
    else
        return 0;
    return 1;
}

void setlabeltext(LayoutObject* o, const char* text)
{
    LabelObject* l = aslabel(o);
    // Cut to fit the label's buffer. Null or an empty text uncovers the text id again.
    std::snprintf(l->text, sizeof l->text, "%s", text ? text : "");
    labelchanged(o);
}

void setlabeltextbyname(ScreenRecord* screen, uint32_t name, const char* text)
{
    if (LayoutObject* o = findlabel(screen, name, "setlabeltextbyname"))
        setlabeltext(o, text);
}

void setlabeltextid(LayoutObject* o, int32_t textid)
{
    // The new id shows only while the label has no text of its own.
    aslabel(o)->textid = int16_t(textid);
    labelchanged(o);
}

void setlabeltextidbyname(ScreenRecord* screen, uint32_t name, int32_t textid)
{
    if (LayoutObject* o = findlabel(screen, name, "setlabeltextidbyname"))
        setlabeltextid(o, textid);
}

int32_t getlabeltextid(const LayoutObject* o)
{
    // Gives the id even while an own text is shown in its place.
    return aslabel(o)->textid;
}
