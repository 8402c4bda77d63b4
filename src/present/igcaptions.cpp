// What the in-match stops draw around the menus: the held match frame
// behind a menu, and the captions over the scene (the demo banner's text
// with the camera view's name, and the replay caption).
#include "present/igcaptions.h"

#include <cstdio>
#include <cstring>

#include "lib/gfx/display.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "match/igstops.h"
#include "match/matchloop.h"
#include "match/matchstate.h"
#include "match/calltrace.h"
#include "present/camera.h"
#include "present/fileslots.h"
#include "present/palbuilder.h"
#include "present/palettes.h"
#include "present/shellcalls.h"
#include "present/sprites.h"
#include "present/texpages.h"
#include "present/display.h"
#include "present/matchframe.h"
#include "present/overlays.h"
#include "present/replayctl.h"
#include "present/view.h"
#include "shell/langstrings.h"

namespace {

constexpr int32_t CAPTION_ABOVEBOTTOM = 64;
constexpr int32_t CAPTION_VIEWTOP = 10;
constexpr int32_t CAPTION_RIGHTHALF = 15;
constexpr int SLOT_DEMOSHAPES = 26, ITEM_DEMOSHAPES = 49;
constexpr int32_t DEMOBANNER_PAGESIZE = 128, DEMOBANNER_ABOVECAPTION = 36;

struct DemoBanner {
    int32_t page = -1;
    const TexturePiece* piece = nullptr;
};
DemoBanner demobanner;

const void* demoshapebank()
{
    ShapeHeader* first[1];
    return matchstate.gametype == GAMETYPE_DEMO ? getitemshapes(ITEM_DEMOSHAPES, first, 1) : nullptr;
}

// The darkened box around a caption: 8 pixels left and right, 1 above and
// 2 below the text.
void igcaptionbox(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t bx = x - 8, by = y - 1, bw = width + 16, bh = height + 3;
    if (overlayinset())
        overlaykeeprect(bx, by, bw, bh);
    overlaydarkbox(bx, by, bw, bh);
}

void igcaption(const char* text, int32_t x, int32_t y)
{
    constexpr int32_t CAPTION_HEIGHT = 14;
    const int32_t width = textpixels(text);
    igcaptionbox(x, y, width, CAPTION_HEIGHT);
    fortextxy(text, x, y);
}

}  // namespace

const char* igcaptiontext()
{
    if (matchstate.gametype == GAMETYPE_DEMO)
        return getlangstring(584);
    // An automatic replay while the match loop shows it.
    if (getreplaymode() == REPLAYMODE_ACTIONDUE && getmatchpacer().runmode == RUNMODE_REPLAY)
        return getlangstring(273);
    return nullptr;
}

void igloaddemoshapes()
{
    demobanner = DemoBanner{};
    char name[FILESLOT_NAMESIZE] = "";
    if (matchstate.gametype == GAMETYPE_DEMO) {
        const uint8_t* options = getoptionbytes();
        const int language = options ? options[OPTIONBYTE_LANGUAGE] & 7 : 0;
        std::snprintf(name, sizeof name, "demo%d_%s.fsh", language, use3dcard ? "16" : "08");
    }
    setslotfile(SLOT_DEMOSHAPES, name, -1);
}

void adddemoshapecolours()
{
    // The scene's opening order is traced in the match's tests.
    notepending("adddemoshapecolours", 0);
    if (!use3dcard)
        if (const void* bank = demoshapebank())
            addbankpalette(bank, 0, 16, 0);
}

void igmakedemobanner()
{
    notepending("igmakedemobanner", 0);
    demobanner = DemoBanner{};
    void* bank = const_cast<void*>(demoshapebank());
    const ShapeHeader* shape = bank ? findshape(bank, "Demo") : nullptr;
    if (!shape)
        return;
    const int32_t page = createpage("DEMO", DEMOBANNER_PAGESIZE, DEMOBANNER_PAGESIZE, 0, 0, use3dcard ? 16 : 8, 0);
    const TexturePiece* piece = page >= 0 ? addpiece(page, 0, "Demo", shape) : nullptr;
    if (!piece)
        return;
    allocatepage(page, 0);
    composepage(page, 0);
    // In software the banner is drawn as it is: its colours become the
    // match palette's.
    if (!use3dcard)
        remapbank(bank, 1, 1);
    demobanner.page = page;
    demobanner.piece = piece;
}

const TexturePiece* getdemobanner()
{
    // The page table is cleared with each scene: a banner of an earlier
    // demo is no longer there.
    const TexturePage* page = getpage(demobanner.page);
    if (matchstate.gametype != GAMETYPE_DEMO || !page || std::strcmp(page->name, "DEMO") != 0 ||
        !demobanner.piece || demobanner.piece->page != demobanner.page)
        return nullptr;
    return demobanner.piece;
}

void igdrawcaptions()
{
    // The frame's order is traced in the match's tests.
    notepending("igdrawcaptions", 0);
    const char* text = igcaptiontext();
    if (!text || !*text || !overlaydrawable() || !overlayfont())
        return;
    const ViewRect v = matchviewclip();
    constexpr int32_t screenwidth = 640;   // the view's screen
    const int32_t width = textpixels(text);
    const int32_t x = width > screenwidth ? 0 : (screenwidth - width) / 2;
    const int32_t y = v.y + v.height - CAPTION_ABOVEBOTTOM;
    // The demo's banner stands over its caption.
    if (const TexturePiece* banner = getdemobanner()) {
        int32_t bw = 0, bh = 0, bx = 0, by = 0;
        piececell(banner, &bx, &by, &bw, &bh);
        drawpiece2d(banner, (screenwidth - bw) / 2, y - DEMOBANNER_ABOVECAPTION, 0);
    }
    igcaption(text, x, y);
    if (matchstate.gametype != GAMETYPE_DEMO)
        return;
    // The demo also names the camera view, in the right half.
    const char* view = getlangstring(langstringforid(camgetviewlabel()));
    if (!view || !*view)
        return;
    const int32_t half = screenwidth / 2;
    const int32_t vx = half + (half - textpixels(view)) / 2 + CAPTION_RIGHTHALF;
    igcaption(view, vx, v.y + CAPTION_VIEWTOP);
}

void igdrawmenubackdrop()
{
    // The scene keeps running behind a state-3 menu; a card draws its own
    // held frame.
    if (iggetmenustate() == IGMENU_RUNNING || use3dcard)
        return;
    drawheldframe();
}

void drawheldframe()
{
    WindowRecord* held = getframehold(nullptr);
    WindowRecord* into = getcurrentwindowrec();
    if (!held || !into || held == into)
        return;
    // In software the frame is held in a memory window, whose picture is a
    // shape: it is drawn as one. Only two display surfaces are blitted.
    if (held->surface && into->surface)
        copyvideowindow(held, 0, 0, held->width, held->height, into, 0, 0, 0x10000, 0);
    else if (held->base)
        drawshape(reinterpret_cast<const ShapeHeader*>(held->base), 0, 0);
}
