/*
 * Keeps eight cheats as bits of one options byte and shows them as toggles. cheatsenter draws each
 * toggle from the unlocked and enabled bytes, and toggle messages then change only the enabled
 * byte. The match state follows when the "yes " button runs applycheats before leaving. Name,
 * label, toggle, bit and match option share one index, 0..7, so the tables must keep the same
 * order.
 */
#include "fe/screens/cheats.h"

#include <cstdio>

#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/label.h"
#include "fe/objects/toggle.h"
#include "fe/options.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "match/matchstate.h"
#include "present/figures.h"

namespace cheatscreen {

constexpr const char* NAMES[CHEAT_COUNT] = {"Take a Dive", "Hot Potato",   "Big Heads",    "Skeleton Players",
                                            "Crazy Ball",  "Silly Moves",  "Flaming Ball", "Alien Model"};
// The match option bit each cheat sets; 0 for those read elsewhere.
constexpr uint32_t MATCHBITS[CHEAT_COUNT] = {0x1000, 0x2000, 0, 0, 0x800, 0x400, 0, 0};
constexpr int CHEAT_BIGHEADS = 2;
constexpr int TOGGLE_LOCKED = 2;

uint8_t& enabled()
{
    return getliveoptions()->bytes[OPT_CHEATSENABLED];
}

// The cheat whose toggle this is, -1 for another object.
int togglecheat(const LayoutObject* o)
{
    for (int i = 0; i < CHEAT_COUNT; i++) {
        char name[8];
        // One digit covers indexes 0..7 and keeps the name at the four characters a fourcc holds.
        std::snprintf(name, sizeof name, "btn%01i", i);
        if (o->name == makefourcc(name))
            return i;
    }
    return -1;
}

}  // namespace cheatscreen

using namespace cheatscreen;

const char* getcheatname(int cheat)
{
    return cheat >= 0 && cheat < CHEAT_COUNT ? NAMES[cheat] : "";
}

void applycheats()
{
    const uint8_t on = enabled();
    for (int i = 0; i < CHEAT_COUNT; i++) {
        const bool set = on & (1u << i);
        // Bits are cleared as well as set, so a cheat switched off since the last call leaves the
        // match options while unrelated flags stay. With `on` 0x11, cheats 0 and 4 set 0x1000 and
        // 0x800, and 0x2000 and 0x400 are cleared.
        if (MATCHBITS[i])
            matchstate.optionflags = set ? matchstate.optionflags | MATCHBITS[i] : matchstate.optionflags & ~MATCHBITS[i];
        else if (i == CHEAT_BIGHEADS)
            setbigheads(set ? 1 : 0);
    }
}

void cheatsenter(ScreenRecord* screen)
{
    feinvalidate(0, 0, 640, 480);
    if (LayoutObject* title = findobjectnamed(screen, "titl"))
        setobjecttext(title, "Cheats");
    const uint8_t unlocked = getliveoptions()->bytes[OPT_CHEATSUNLOCKED];
    for (int i = 0; i < CHEAT_COUNT; i++) {
        char name[8];
        std::snprintf(name, sizeof name, "txt%01i", i);
        LayoutObject* text = findobjectnamed(screen, name);
        if (text)
            setobjecttext(text, NAMES[i]);
        std::snprintf(name, sizeof name, "btn%01i", i);
        LayoutObject* toggle = findobjectnamed(screen, name);
        if (!toggle || !text)
            continue;
        // A locked cheat overwrites the name written just above with a dash, and its enabled bit
        // does not affect the toggle.
        if (!(unlocked & (1u << i))) {
            settogglestate(toggle, TOGGLE_LOCKED);
            setobjecttext(text, "-");
        } else {
            settogglestate(toggle, (enabled() & (1u << i)) ? 1 : 0);
        }
    }
}

void cheatstick(ScreenRecord*) {}

void cheatsmessage(ScreenRecord*, int32_t code, void* param)
{
    const auto* o = static_cast<const LayoutObject*>(param);
    if (!o)
        return;
    if (code == CODE_TOG1 || code == CODE_TOG0) {
        const int i = togglecheat(o);
        // Switching cheat 3 on ors in 0x08, switching it off masks that bit out. The test keeps -1
        // out of the shift.
        if (i >= 0)
            enabled() = uint8_t(code == CODE_TOG1 ? enabled() | (1u << i) : enabled() & ~(1u << i));
        return;
    }
    if (code == FEMSG_BUTTONCLICK && o->name == fourcc("yes ")) {
        applycheats();
        gotoscreen(nullptr);
    }
}
