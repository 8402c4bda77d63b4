/*
 * Shows one line of text whose colour is either at rest or on its way between two of four layout
 * colours. While the running bit is set, the colour is worked out from source, target and step
 * whenever it is asked for; otherwise the stored current colour counts. fadetextcolour starts a
 * fade, updatefadetext advances it by the timer and settles it on the target, and setfadecolour
 * ends it early.
 */
#include "fe/objects/fadetext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/festrings.h"
#include "fe/engine/layouts.h"
#include "fe/objects/widgetkit.h"
#include "lib/core/timer.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/text.h"

namespace {

FadeTextObject* asfade(LayoutObject* o)
{
    return reinterpret_cast<FadeTextObject*>(o);
}
const FadeTextObject* asfade(const LayoutObject* o)
{
    return reinterpret_cast<const FadeTextObject*>(o);
}

int32_t fadeindex(int32_t index)
{
    return std::clamp(index, 0, 3);
}

uint32_t fadesource(const FadeTextObject* f)
{
    // The marker 255 has to be tested before the mask, which would turn it into index 3.
    return f->sourceindex == FADETEXT_SHOWNSOURCE ? f->source : f->colours[f->sourceindex & 3];
}

// Each byte moves from the source toward the target by step twentieths.
uint32_t fadeblend(uint32_t from, uint32_t to, int32_t step)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // The bytes are signed here so that a channel can fall as well as rise: from 200 toward
        // 100 at step 5 gives 200 - 25 = 175. Step 20 gives the target exactly.
        const int32_t a = int32_t(from >> shift & 0xFF), b = int32_t(to >> shift & 0xFF);
        out |= uint32_t(a + (b - a) * step / FADETEXT_STEPS) << shift;
    }
    return out;
}

void showfadetext(LayoutObject* o)
{
    FadeTextObject* f = asfade(o);
    f->step = 0;
    f->sourceindex = 0;
    f->targetindex = 1;
    o->state = uint8_t((o->state | FADETEXT_ENABLED) & ~FADETEXT_RUNNING);
    // Each showing starts at rest in the second colour, TEXTCOLOUR2, whatever fade ran before.
    f->current = f->colours[1];
}

void updatefadetext(LayoutObject* o)
{
    FadeTextObject* f = asfade(o);
    if (!(o->state & FADETEXT_RUNNING))
        return;
    const uint32_t now = gettimerticks();
    if (int32_t(now - f->nextstep) < 0)
        return;
    f->nextstep = now + FADETEXT_STEPTICKS;
    f->step++;
    // The target must be stored in current before the running bit goes, because from then on
    // current is the colour shown. A whole fade takes 20 steps of 4 ticks, 80 ticks at least.
    if (f->step >= FADETEXT_STEPS) {
        f->step = FADETEXT_STEPS;
        f->current = f->colours[f->targetindex & 3];
        o->state &= uint8_t(~FADETEXT_RUNNING);
    }
    redrawwidget(o);
}

void drawfadetext(LayoutObject* o)
{
    FadeTextObject* f = asfade(o);
    f->current = getfadetextcolour(o);
    // A text set by setfadetext wins over the text id.
    const char* text = f->text[0] ? f->text : getfetextbyid(f->textid);
    if (!text[0])
        return;
    setfefont(f->font);
    // An 8-bit surface gets the fixed colour 1, so no fade is seen there. Elsewhere the top byte
    // is forced to 0xFF, whatever the layout colours hold in it.
    if (widgetsurface8())
        setfecolour(1);
    else
        setfecolourrgb(getrgbcolour(f->current | 0xFF000000));
    const int32_t w = textpixels(text);
    int32_t x = o->x;
    if (f->alignment == 2)
        x = o->x + o->width - w;
    else if (f->alignment == 3)
        x = o->x + (o->width - w) / 2;
    drawfetext(text, x, o->y);
    setfecolour(0);
}

}  // namespace

LayoutObject* createfadetext()
{
    auto* f = static_cast<FadeTextObject*>(feallocobject(sizeof(FadeTextObject)));
    if (!f)
        return nullptr;
    f->header.type = FADETEXT_TYPE;
    f->header.show = showfadetext;
    f->header.draw = drawfadetext;
    f->header.update = updatefadetext;
    f->font = 1;
    for (uint32_t& c : f->colours)
        c = 0xFF000000;
    f->current = 0xFF000000;
    f->targetindex = 1;
    f->alignment = 1;
    return &f->header;
}

uint8_t parsefadetextkey(LayoutObject* o, const LayStatement* st)
{
    FadeTextObject* f = asfade(o);
    // TEXTCOLOUR1 to TEXTCOLOUR4 fill colours[0] to colours[3]; the test of k[11] turns down
    // longer names such as TEXTCOLOUR12.
    const char* k = st->key;
    if (std::strcmp(k, "FONTID") == 0)
        f->font = uint8_t(parsedecimal(st->value));
    else if (std::strcmp(k, "TEXTID") == 0)
        f->textid = int16_t(parsedecimal(st->value));
    else if (std::strcmp(k, "ALIGNMENT") == 0)
        f->alignment = uint8_t(parsedecimal(st->value));
    else if (std::strncmp(k, "TEXTCOLOUR", 10) == 0 && k[10] >= '1' && k[10] <= '4' && !k[11])
        f->colours[k[10] - '1'] = uint32_t(parsenumber(st->value));
    else
        return 0;
    return 1;
}

void setfadetext(LayoutObject* o, const char* text)
{
    FadeTextObject* f = asfade(o);
    redrawwidget(o);
    // Text past 100 characters is cut off. Null or an empty text brings the text id back into use.
    std::snprintf(f->text, sizeof f->text, "%s", text ? text : "");
}

void setfadetextid(LayoutObject* o, int32_t textid)
{
    asfade(o)->textid = int16_t(textid);
    redrawwidget(o);
}

void setfadecolour(LayoutObject* o, int32_t index)
{
    FadeTextObject* f = asfade(o);
    f->current = f->colours[fadeindex(index)];
    // Without this a running fade would go on hiding the colour just set.
    o->state &= uint8_t(~FADETEXT_RUNNING);
    redrawwidget(o);
}

void fadetextcolour(LayoutObject* o, int32_t from, int32_t to)
{
    FadeTextObject* f = asfade(o);
    // A new fade takes over from the colour on show and ignores from, so the text does not jump: a
    // channel going from 0 to 255 and stopped at step 10 goes on from 127. The blend must be read
    // before source index, target and step are overwritten below.
    if (o->state & FADETEXT_RUNNING) {
        f->source = getfadetextcolour(o);
        f->sourceindex = FADETEXT_SHOWNSOURCE;
    } else {
        f->sourceindex = uint8_t(fadeindex(from));
    }
    f->targetindex = uint8_t(fadeindex(to));
    f->step = 0;
    o->state |= FADETEXT_ENABLED | FADETEXT_RUNNING;
    f->nextstep = gettimerticks() + FADETEXT_STEPTICKS;
}

uint32_t getfadetextcolour(const LayoutObject* o)
{
    const FadeTextObject* f = asfade(o);
    if (!(o->state & FADETEXT_RUNNING))
        return f->current;
    return fadeblend(fadesource(f), f->colours[f->targetindex & 3], f->step);
}
