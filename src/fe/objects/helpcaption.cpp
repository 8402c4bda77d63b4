/*
 * Puts up a short text that brightens from dark grey to white, with an optional two-segment line
 * to the point it refers to. showhelpcaption measures the text, works out all positions once and
 * starts the fade; updatecaption advances the fade by the timer, and drawcaption only uses the
 * stored positions. Two state bits steer this: shown lets it draw, fading lets it brighten.
 */
#include "fe/objects/helpcaption.h"

#include <cstring>

#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/festrings.h"
#include "fe/engine/layouts.h"
#include "fe/engine/objectcore.h"
#include "lib/core/timer.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"

namespace {

HelpCaptionObject* ascaption(LayoutObject* o)
{
    return reinterpret_cast<HelpCaptionObject*>(o);
}

void showcaptionslot(LayoutObject* o)
{
    // A caption still up when its screen went away does not come back with it. The NOLINE bit
    // comes from the layout and must stay.
    o->state &= uint8_t(~(HELPCAPTION_SHOWN | HELPCAPTION_FADING));
}

void updatecaption(LayoutObject* o)
{
    HelpCaptionObject* c = ascaption(o);
    if (!(o->state & HELPCAPTION_SHOWN) || !(o->state & HELPCAPTION_FADING))
        return;
    const uint32_t now = gettimerticks();
    if (int32_t(now - c->nextfade) < 0)
        return;
    c->nextfade = now + HELPCAPTION_FADETICKS;
    c->fadestep++;
    // Step 15 has no grey, so the step goes back to 14 and the caption stays white until it is
    // cleared or shown again.
    if (helpcaptionfade(c->fadestep) == 0) {
        c->fadestep--;
        o->state &= uint8_t(~HELPCAPTION_FADING);
    } else {
        o->state |= OBJSTATE_REDRAW;
    }
}

void drawcaption(LayoutObject* o)
{
    const HelpCaptionObject* c = ascaption(o);
    if (!(o->state & HELPCAPTION_SHOWN))
        return;
    setfefont(c->font);
    // An 8-bit display has no greys to fade through: the caption stands in
    // the front end's white at once, its lines too.
    uint32_t pixel;
    if (getcurrentwindowrec()->bpp > 8) {
        // The lines need a pixel value while the text needs a font colour, so both branches set
        // the two to match.
        pixel = getrgbcolour(helpcaptionfade(c->fadestep));
        setfecolourrgb(pixel);
    } else {
        setfecolour(1);
        pixel = getfecolourpixel(1);
    }
    drawfetext(getfetextbyid(c->textid), c->textx, c->texty);
    setfecolour(0);
    if (o->state & HELPCAPTION_NOLINE)
        return;
    // Down from the caption's top edge at the pointer's x, then across to the corner beside the
    // text.
    plotline(c->pointerx, o->y, c->pointerx, c->pointery, pixel);
    plotline(c->pointerx, c->pointery, c->cornerx, c->pointery, pixel);
}

}  // namespace

uint32_t helpcaptionfade(int step)
{
    if (step < 0 || step >= HELPCAPTION_FADESTEPS)
        return 0;
    // Step 0 gives 0xFF111111 and step 14 gives 0xFFFFFFFF. The range check above keeps the
    // channel within one byte.
    const uint32_t channel = 0x11u * uint32_t(step + 1);
    return 0xFF000000u | channel << 16 | channel << 8 | channel;
}

LayoutObject* createhelpcaption()
{
    auto* c = static_cast<HelpCaptionObject*>(feallocobject(sizeof(HelpCaptionObject)));
    if (!c)
        return nullptr;
    c->header.show = showcaptionslot;
    c->header.draw = drawcaption;
    c->header.update = updatecaption;
    c->font = 1;
    c->backcolour = 0xFF000000u;
    // Equal to a TEXTBACKSHADOW of 40, since 40 * 255 / 100 is 102.
    c->backshadow = 102;
    return &c->header;
}

uint8_t parsehelpcaptionkey(LayoutObject* o, const LayStatement* st)
{
    HelpCaptionObject* c = ascaption(o);
    // Keys must match exactly as spelt here, ALLIGNMENT with its two Ls included.
    if (std::strcmp(st->key, "FONTID") == 0)
        c->font = uint8_t(parsedecimal(st->value));
    else if (std::strcmp(st->key, "TEXTBACKCOLOUR") == 0)
        c->backcolour = uint32_t(parsenumber(st->value)) | 0xFF000000u;
    else if (std::strcmp(st->key, "TEXTBACKSHADOW") == 0)
        c->backshadow = uint8_t(parsedecimal(st->value) * 255 / 100);
    else if (std::strcmp(st->key, "ALLIGNMENT") == 0)
        c->align = uint8_t(parsedecimal(st->value));
    else if (std::strcmp(st->key, "NOLINE") == 0)
        o->state |= HELPCAPTION_NOLINE;
    else
        return 0;
    return 1;
}

void showhelpcaption(LayoutObject* o, int32_t x, int32_t textid)
{
    if (!o)
        return;
    HelpCaptionObject* c = ascaption(o);
    // The font has to be set before the text is measured.
    setfefont(c->font);
    c->textid = int16_t(textid);
    int tx = 0, ty = 0, width = 0, height = 0;
    textextent(getfetextbyid(c->textid), &tx, &ty, &width, &height);
    if (o->state & HELPCAPTION_NOLINE) {
        c->textx = int16_t(c->align == 0 ? o->x + o->width - width : o->x + o->width / 2 - width / 2);
        c->texty = o->y;
    } else {
        // With x 300, a height of 20 and a text 50 wide, the corner is at 290 and the text starts
        // at 236, which leaves 4 pixels between its end and the line.
        c->cornerx = int16_t(x - o->height / 2);
        c->pointerx = int16_t(x);
        c->pointery = int16_t(o->y + o->height / 2);
        c->textx = int16_t(c->cornerx - (width + 4));
        c->texty = int16_t(o->y + (o->height - height) / 2);
    }
    c->fadestep = 0;
    c->nextfade = 0;
    // No redraw is asked for here; updatecaption does that with its first fade step.
    o->state |= HELPCAPTION_SHOWN | HELPCAPTION_FADING;
}

void clearhelpcaption(LayoutObject* o)
{
    // A null or hidden caption is left alone, so repeated calls cause no redraws.
    if (!o || !(o->state & HELPCAPTION_SHOWN))
        return;
    o->state = uint8_t((o->state & ~(HELPCAPTION_SHOWN | HELPCAPTION_FADING)) | OBJSTATE_REDRAW);
}
