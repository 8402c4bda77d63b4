/*
 * Draws one picture whose shape file follows the game's language and whose shape inside it follows
 * the network role or the stage picture. FNAME registers one file per language into slots, and
 * show, hide and draw each look up the slot of the language set at that moment. The stage picture
 * is one value shared by all language pictures and set from outside through setstagepictureid.
 */
#include "fe/objects/langpicture.h"

#include <cstdio>
#include <cstring>

#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/objects/widgetkit.h"
#include "fe/screens/compstate.h"
#include "lib/gfx/shape.h"
#include "link/netlink.h"
#include "fe/options.h"
#include "shell/fecalls.h"

namespace {

const char* const LANGPICTURE_CODES[LANGPICTURE_LANGUAGES] = {"duch", "engl", "fren", "germ",
                                                              "ital", "dani", "span", "swed"};
uint32_t stagepicture = makefourcc("stg1");

LangPictureObject* aslangpicture(LayoutObject* o)
{
    return reinterpret_cast<LangPictureObject*>(o);
}
const LangPictureObject* aslangpicture(const LayoutObject* o)
{
    return reinterpret_cast<const LangPictureObject*>(o);
}

int16_t langpictureslot(const LangPictureObject* p)
{
    const int language = getliveoptions()->bytes[OPTIONS_LANGUAGE];
    // An option byte outside the eight languages gives -1, the same as a slot without a file, and
    // draw then draws nothing.
    return language >= 0 && language < LANGPICTURE_LANGUAGES ? p->slots[language] : int16_t(-1);
}

uint32_t roundpicture(int kind)
{
    static const char* const ROUNDS[] = {"stg1", "l16 ", "qf  ", "sf  ", "3rd ", "f   "};
    // Kinds count from 1, so kind 2 reads entry 1, 'l16 '; a kind outside 1 to 6 gives 0.
    return kind >= 1 && kind <= 6 ? makefourcc(ROUNDS[kind - 1]) : 0;
}

void showlangpicture(LayoutObject* o)
{
    acquirefeshape(langpictureslot(aslangpicture(o)));
}

void hidelangpicture(LayoutObject* o)
{
    releasefeshape(langpictureslot(aslangpicture(o)));
}

void drawlangpicture(LayoutObject* o)
{
    const int16_t slot = langpictureslot(aslangpicture(o));
    const void* bank = slot >= 0 ? getshapefile(slot) : nullptr;
    if (!bank)
        return;
    // A file with a single shape shows it whatever the stage or role; only larger files are
    // searched by id.
    if (getshapecount(bank) <= 1)
        drawwidgetshape(findwidgetshapeat(slot, 0), o->x, o->y);
    else
        drawwidgetshape(findwidgetshape(slot, getlangpictureshape(o)), o->x, o->y);
}

}  // namespace

void setstagepictureid(uint32_t id)
{
    stagepicture = id;
}

uint32_t getstagepictureid()
{
    return stagepicture;
}

uint32_t getlangpictureshape(const LayoutObject* o)
{
    const LangPictureObject* p = aslangpicture(o);
    // Four bytes bound the compare because the initial "0000" fills base without a terminator.
    if (std::strncmp(p->base, "03", 4) == 0)
        return makefourcc(isnetserver() ? "init" : "join");
    return stagepicture == STAGEPICTURE_BYROUND ? roundpicture(getroundkind()) : stagepicture;
}

LayoutObject* createlangpicture()
{
    auto* p = static_cast<LangPictureObject*>(feallocobject(sizeof(LangPictureObject)));
    if (!p)
        return nullptr;
    p->header.type = LANGPICTURE_TYPE;
    p->header.show = showlangpicture;
    p->header.hide = hidelangpicture;
    p->header.draw = drawlangpicture;
    for (int16_t& s : p->slots)
        s = -1;
    std::memcpy(p->base, "0000", 4);
    return &p->header;
}

uint8_t parselangpicturekey(LayoutObject* o, const LayStatement* st)
{
    LangPictureObject* p = aslangpicture(o);
    if (std::strcmp(st->key, "VPATH") == 0) {
        int16_t unused = -1;
        return parsewidgetshapekey(st, &unused);
    }
    if (std::strcmp(st->key, "FNAME") != 0)
        return 0;
    checklayout(std::strlen(st->value) <= 3);
    std::memset(p->base, 0, sizeof p->base);
    std::memcpy(p->base, st->value, std::strlen(st->value));
    for (int i = 0; i < LANGPICTURE_LANGUAGES; i++) {
        char name[16];
        // With "03" the English name is "engl03.fsh"; the three character limit above keeps every
        // name within 11 characters.
        std::snprintf(name, sizeof name, "%s%s.fsh", LANGPICTURE_CODES[i], p->base);
        p->slots[i] = int16_t(registerfeshape(name));
    }
    return 1;
}
