/*
 * Loads the mouse pointer's two pictures and paints one of them over a frame, with the pixels
 * beneath kept in a window of the pointer's size. Drawing grabs that background and then paints;
 * restoring pastes it back, and the saved flag makes the two alternate. Painting chooses by mode:
 * a shape drawn by name in front end mode 2 with a 3D card, the translated picture in 8 bits, else
 * the alpha one. Loading leaves an identity translation, so remappointer has to follow before
 * 8-bit colours fit the palette.
 */
#include "fe/engine/pointer.h"

#include <cstdint>

#include "fe/engine/fefatal.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/gfx/alpha.h"
#include "lib/gfx/display.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/wins.h"
#include "match/igstops.h"
#include "present/display.h"
#include "present/palettes.h"
#include "present/igmenudraw.h"
#include "shell/loader.h"
#include "fe/engine/feentry.h"

namespace {

constexpr const char* POINTERPACK = ".\\fe\\pack\\maus.pak";
constexpr int32_t MENUSTATE_OWNDRAWN = 4;

struct Pointer {
    void* pack;
    const ShapeHeader* alpha;      // entry 0
    const ShapeHeader* indexed;    // entry 1
    int width, height;
    WindowRecord* background;
    bool loaded, saved;
    uint8_t remap[256];
} ptr;

bool ispicture(const ShapeHeader* s)
{
    return s && !isclutcode(s->code) && shapetypebits(s->code) != 0;
}

}  // namespace

void loadpointer()
{
    if (!ptr.pack) {
        void* pack = quietly([] { return loadpackedgamefile(POINTERPACK, 0); });
        // A pack that is damaged, has fewer than two entries, or holds something other than
        // pictures in them is freed and then ends like a missing file.
        if (pack && (!checkshapebank(pack, getmemsize(pack)) || getshapecount(pack) < 2 ||
                     !ispicture(getshapeentry(pack, 0)) || !ispicture(getshapeentry(pack, 1)))) {
            freememadr(pack);
            pack = nullptr;
        }
        if (!pack)
            fefatal(FEFATAL_FILE, POINTERPACK);
        ptr.pack = pack;
    }
    ptr.alpha = getshapeentry(ptr.pack, 0);
    ptr.indexed = getshapeentry(ptr.pack, 1);
    ptr.width = shapewidth(ptr.alpha);
    ptr.height = shapeheight(ptr.alpha);
    // A second load keeps the pack but makes the window again, since its depth follows the current
    // display setting.
    if (ptr.background)
        freewindow(ptr.background);
    ptr.background = createwindowquiet(ptr.width, ptr.height, displaysettings.bpp, 0);
    if (!ptr.background)
        fefatal(FEFATAL_MEMORY, nullptr);
    for (int i = 0; i < 256; i++)
        ptr.remap[i] = uint8_t(i);
    ptr.loaded = true;
    ptr.saved = false;
}

void freepointer()
{
    if (ptr.background)
        freewindow(ptr.background);
    if (ptr.pack)
        freememadr(ptr.pack);
    // Also drops the shape pointers into the freed pack and clears loaded, so later draws return
    // at once.
    ptr = Pointer{};
}

int ispointerloaded()
{
    return ptr.loaded ? 1 : 0;
}

void drawpointerat(int x, int y)
{
    if (!ptr.loaded || ptr.saved)
        return;
    // The grab must come before the paint, or the pointer itself would be kept as background.
    grabshape(reinterpret_cast<ShapeHeader*>(ptr.background->base), x, y);
    ptr.saved = true;
    paintpointer(x, y);
}

// The position is not stored here: x and y must be those given to drawpointerat.
void restorepointerbg(int x, int y)
{
    if (!ptr.loaded || !ptr.saved)
        return;
    drawshape(reinterpret_cast<const ShapeHeader*>(ptr.background->base), x, y);
    ptr.saved = false;
}

void forgetpointerbg()
{
    ptr.saved = false;
}

void paintpointer(int x, int y)
{
    if (!ptr.loaded)
        return;
    if (getfemode() == 2 && use3dcard && iggetmenustate() != MENUSTATE_OWNDRAWN) {
        igdrawshape("maus", x, y, IGDRAW_TRANSPARENT);
        return;
    }
    if (getcurrentwindowrec()->bpp == 8) {
        settranslatetable(ptr.remap);
        drawtranslatedshape(ptr.indexed, x, y);
        return;
    }
    drawalphashape(ptr.alpha, x, y);
}

void remappointer()
{
    if (!ptr.loaded)
        return;
    makeremaptable(ptr.remap, 0, ptr.indexed);
    ptr.remap[255] = 255;
}
