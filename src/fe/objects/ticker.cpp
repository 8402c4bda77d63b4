/*
 * Moves a text across a clipped box and then blinks a second one, switching between the two modes
 * in updateticker. Both modes are paced by static clocks counted in link ticks, one for scrolling
 * and one for flashing, and each ticker keeps the tick of its own last step to tell whether it has
 * taken part in the current one. A ticker that changes mode restarts the clock of the mode it
 * enters, for the others as well. The measured text width decides when scrolling ends, so a change
 * of scrolling text has to be measured again.
 */
#include "fe/objects/ticker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fe/engine/feentry.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/festrings.h"
#include "fe/engine/layouts.h"
#include "fe/engine/screens.h"
#include "fe/objects/widgetkit.h"
#include "lib/gfx/dirty.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "link/linkplay.h"

namespace {

// One due time that all tickers share: the first ticker to reach it moves
// it on, and every other ticker updated at that same link tick steps too,
// so tickers on one screen move together.
struct TickerDue {
    uint32_t due;
    uint32_t steppedat;
    // False until a step is taken, so that the tick in steppedat is not mistaken for one after a
    // reset or a restart.
    bool stepped;
};
TickerDue tickerscroll, tickerflash;

bool tickerisdue(TickerDue& d, uint32_t now, uint32_t period, uint32_t& mine)
{
    // Another ticker has moved the clock at this very tick: step along with it, but only once,
    // which mine records.
    if (d.stepped && d.steppedat == now) {
        if (mine == now)
            return false;
        mine = now;
        return true;
    }
    if (int32_t(now - d.due) < 0)
        return false;
    // Counted from now, not from the old due time: due at 100 but reached at 103, the next step
    // comes at 108. Late steps are not made up.
    d.due = now + period;
    d.steppedat = now;
    d.stepped = true;
    mine = now;
    return true;
}

TickerObject* asticker(LayoutObject* o)
{
    return reinterpret_cast<TickerObject*>(o);
}

// The ticker's own text wins; when it is empty the text with the stored id is used.
const char* tickersource(const TickerObject* t)
{
    return t->text[0] ? t->text : getfetextbyid(t->textid);
}

const char* tickerflashsource(const TickerObject* t)
{
    return t->flashtext[0] ? t->flashtext : getfetextbyid(t->flashid);
}

void measureticker(TickerObject* t)
{
    const char* text = tickersource(t);
    if (t->font < 0 || !text[0]) {
        t->textwidth = 0;
        return;
    }
    // The font has to be set first, because textpixels measures with the current one.
    setfefont(t->font);
    t->textwidth = int16_t(textpixels(text));
}

// Each show empties both own texts, so settickertext must follow the show to have an effect. The
// offset starts at the box width, which puts the text just outside the right edge.
void showticker(LayoutObject* o)
{
    TickerObject* t = asticker(o);
    o->state = 0;
    o->options = 0;
    t->text[0] = t->flashtext[0] = 0;
    t->phase = t->toggles = 0;
    t->home[0] = o->x;
    t->home[1] = o->y;
    t->home[2] = o->width;
    t->home[3] = o->height;
    t->mode = 0;
    t->offset = o->width;
    t->scrolledat = t->flashedat = ~0u;
    measureticker(t);
}

void updateticker(LayoutObject* o)
{
    TickerObject* t = asticker(o);
    const uint32_t now = getlinkticks();
    if (t->mode == 0) {
        if (!tickerisdue(tickerscroll, now, TICKER_STEPTICKS, t->scrolledat)) {
            redrawwidget(o);
            return;
        }
        t->offset = int16_t(t->offset - TICKER_STEP);
        // With a box of 200 and a text of 100 pixels, step 38 brings the offset to -104; -104 +
        // 100 is below zero, so the text is out and flashing starts.
        if (t->offset + t->textwidth < 0) {
            t->mode = 1;
            tickerflash = {now + uint32_t(t->flashperiod), now, false};
            t->phase = 0;
            // Each flash takes one toggle on and one off: 3 flashes make 6 toggles and end with
            // the text hidden. A count of 0 still spends one flash period before scrolling
            // resumes.
            t->toggles = int16_t(2 * t->flashes);
        }
        redrawwidget(o);
        return;
    }
    if (!tickerisdue(tickerflash, now, uint32_t(t->flashperiod), t->flashedat))
        return;
    t->phase = int16_t(t->phase ^ 1);
    t->toggles--;
    if (t->toggles <= 0) {
        t->mode = 0;
        tickerscroll = {now + TICKER_STEPTICKS, now, false};
        t->offset = o->width;
    }
    redrawwidget(o);
}

void drawticker(LayoutObject* o)
{
    TickerObject* t = asticker(o);
    if (ismessageshowing() || t->font < 0)
        return;
    const WidgetClip outer = clipwidget(o);
    // Narrows drawing to the box so that text half way out is cut at its edges; the outer clip
    // must be put back before returning.
    zonerect(o->x, o->y, o->width, o->height);
    setfefont(t->font);
    if (t->mode == 0) {
        setfecolour(t->colour);
        drawfetext(tickersource(t), o->x + t->offset, o->y);
    } else if (t->phase == 1) {
        const char* text = tickerflashsource(t);
        setfecolour(t->flashcolour);
        drawfetext(text, o->x + (o->width - textpixels(text)) / 2, o->y);
    }
    restorewidgetclip(outer);
}

}  // namespace

void resettickerclocks()
{
    tickerscroll = TickerDue{};
    tickerflash = TickerDue{};
}

LayoutObject* createticker()
{
    auto* t = static_cast<TickerObject*>(feallocobject(sizeof(TickerObject)));
    if (!t)
        return nullptr;
    t->header.type = TICKER_TYPE;
    t->header.show = showticker;
    t->header.draw = drawticker;
    t->header.update = updateticker;
    t->font = -1;
    return &t->header;
}

// Keys count from the next show: showticker takes the start offset from the width and measures
// with the font set here.
uint8_t parsetickerkey(LayoutObject* o, const LayStatement* st)
{
    TickerObject* t = asticker(o);
    const char* k = st->key;
    const int32_t v = parsedecimal(st->value);
    if (std::strcmp(k, "NORMALCOLOUR") == 0)
        t->colour = uint8_t(v);
    else if (std::strcmp(k, "FLASHINGCOLOUR") == 0)
        t->flashcolour = uint8_t(v);
    else if (std::strcmp(k, "FLASHTICK") == 0)
        t->flashperiod = int16_t(v);
    else if (std::strcmp(k, "NUMOFFLASHES") == 0)
        t->flashes = int16_t(v);
    else if (std::strcmp(k, "TEXTID") == 0)
        t->textid = int16_t(v);
    else if (std::strcmp(k, "FLASHINGTEXTID") == 0)
        t->flashid = int16_t(v);
    else if (std::strcmp(k, "FONTID") == 0)
        t->font = int16_t(v);
    else if (std::strcmp(k, "TEXTXOFFSET") == 0)
        t->xoffset = uint8_t(v);
    else if (std::strcmp(k, "TEXTYOFFSET") == 0)
        t->yoffset = uint8_t(v);
    else if (std::strcmp(k, "BOXWIDTH") == 0)
        o->width = int16_t(v);
    else if (std::strcmp(k, "BOXHEIGHT") == 0)
        o->height = int16_t(v);
    else
        return 0;
    return 1;
}

// Longer text is cut at 99 characters; null or empty text goes back to the text id. The offset and
// the mode stay, so the new text carries on from where the old one was.
void settickertext(LayoutObject* o, const char* text)
{
    TickerObject* t = asticker(o);
    std::snprintf(t->text, sizeof t->text, "%s", text ? text : "");
    measureticker(t);
    redrawwidget(o);
}

// Needs no measuring here, since drawticker measures the flash text each time it centres it.
void settickerflashtext(LayoutObject* o, const char* text)
{
    TickerObject* t = asticker(o);
    std::snprintf(t->flashtext, sizeof t->flashtext, "%s", text ? text : "");
    redrawwidget(o);
}

// Shows only while the ticker has no text of its own.
void settickertextid(LayoutObject* o, int32_t textid)
{
    TickerObject* t = asticker(o);
    t->textid = int16_t(textid);
    // The width decides when the text has left the box: measure the new one.
    measureticker(t);
    redrawwidget(o);
}
