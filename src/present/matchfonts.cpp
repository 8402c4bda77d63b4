/*
 * Holds font textures built from the front end's font data and sends text colour and font choices
 * either to them or to the front end's own text. Everything works on one table of slots: loading
 * fills a slot, dropping frees it but marks it for reload, and reloading builds the marked ones
 * again. Loading, dropping and reloading do nothing without a 3D card.
 */
#include "present/matchfonts.h"
#include "shell/fecalls.h"
#include "match/igstops.h"
#include "present/display.h"
#include "present/fonttexture.h"
#include "present/shellcalls.h"
#include "present/texpages.h"

namespace {

constexpr int FEMODE_INGAME = 2;

struct MatchFontSlot {
    int32_t loaded;
    FontTexture* texture;
    int32_t reload;
};
MatchFontSlot slots[MATCHFONT_SLOTS];

bool validfont(int font)
{
    return font >= 0 && font < MATCHFONT_SLOTS;
}

void freeslot(MatchFontSlot& s)
{
    if (s.loaded)
        freefonttexture(s.texture);
    s.texture = nullptr;
    s.loaded = 0;
}

// The card draws the text while the in-game front end is up, unless the
// menu stands alone.
bool cardtext()
{
    return use3dcard && frontendcalls().getfemode() == FEMODE_INGAME && iggetmenustate() != 4;
}

}  // namespace

// Forgets the textures without freeing them, so it belongs only where no slot holds one.
void clearmatchfonts()
{
    for (MatchFontSlot& s : slots)
        s = {};
}

void loadmatchfont(int font)
{
    if (!use3dcard || !validfont(font))
        return;
    MatchFontSlot& s = slots[font];
    // The old texture goes first; if the font data is missing or the build fails, the slot simply
    // reads as not loaded.
    freeslot(s);
    freecanvases();
    const void* data = frontendcalls().getfefontdata(font);
    s.texture = data ? makefonttexture(data) : nullptr;
    s.loaded = s.texture ? 1 : 0;
}

void freematchfonts()
{
    for (MatchFontSlot& s : slots) {
        freeslot(s);
        s.reload = 0;
    }
}

void dropmatchfonts()
{
    if (!use3dcard)
        return;
    for (MatchFontSlot& s : slots) {
        // Copied before freeslot clears the loaded mark, or nothing would be marked for reload.
        s.reload = s.loaded;
        freeslot(s);
    }
}

void reloadmatchfonts()
{
    if (!use3dcard)
        return;
    for (int font = 0; font < MATCHFONT_SLOTS; font++)
        if (slots[font].reload) {
            slots[font].reload = 0;
            loadmatchfont(font);
        }
}

void setmatchfont(int32_t colour)
{
    if (cardtext())
        setmatchtextcolours(frontendcalls().getfecolour(colour));
    else
        frontendcalls().setfecolour(colour);
}

void setmatchfontcolour(int32_t font)
{
    if (cardtext()) {
        // A font that is not loaded leaves the current selection alone; the front end is not asked
        // instead.
        if (validfont(font) && slots[font].loaded)
            selectmatchfont(slots[font].texture);
        return;
    }
    frontendcalls().setfefont(font);
}

int selectcardfont(int font)
{
    if (!use3dcard || !validfont(font) || !slots[font].loaded)
        return 0;
    selectmatchfont(slots[font].texture);
    return 1;
}

int matchfontloaded(int font)
{
    return validfont(font) ? slots[font].loaded : 0;
}

int matchfontreload(int font)
{
    return validfont(font) ? slots[font].reload : 0;
}
