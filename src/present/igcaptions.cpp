// What the in-match stops draw around the menus: the held match frame
// behind a menu, and the captions over the scene (the demo banner's text
// with the camera view's name, and the replay caption).
#include "present/igcaptions.h"

#include "lib/gfx/display.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "match/igstops.h"
#include "match/matchloop.h"
#include "match/matchstate.h"
#include "match/pending.h"
#include "present/camera.h"
#include "present/display.h"
#include "present/matchframe.h"
#include "present/overlays.h"
#include "present/pending.h"
#include "present/replayctl.h"
#include "present/view.h"
#include "shell/langstrings.h"

namespace {

constexpr int32_t CAPTION_ABOVEBOTTOM = 64;
constexpr int32_t CAPTION_VIEWTOP = 10;
constexpr int32_t CAPTION_RIGHTHALF = 15;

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
    igcaption(text, x, v.y + v.height - CAPTION_ABOVEBOTTOM);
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
    WindowRecord* held = getframehold(nullptr);
    WindowRecord* into = getcurrentwindowrec();
    if (!held || !into || held == into)
        return;
    copyvideowindow(held, 0, 0, held->width, held->height, into, 0, 0, 0x10000, 0);
}
