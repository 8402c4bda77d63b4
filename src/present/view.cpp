/*
 * Holds a single view state, made of screen size, view rectangle, angle and projection scales, and
 * runs each finished frame to the display. Setting up a match or preview goes through beginview,
 * centreview and setview, so the projection and clip box follow from the stored rectangle. Most
 * drawing steps split in two: a card is driven through the korven entry points, software draws
 * into a back window and flips it whole or by dirty zones. Front-end backgrounds borrow the
 * palette from beginfebackground until endfebackground or forgetfebackground, and the febackground
 * flag tells those calls whether one is up.
 */
#include "present/view.h"
#include "shell/fecalls.h"

#include <algorithm>

#include "lib/gfx/dirty.h"
#include "lib/gfx/lines.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/project3d.h"
#include "lib/gfx/shapemover.h"
#include "lib/korven/korven.h"
#include "present/clip3d.h"
#include "present/display.h"
#include "present/figures.h"
#include "present/matchframe.h"
#include "present/palettes.h"
#include "match/calltrace.h"
#include "present/igmenudraw.h"
#include "present/transitions.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/display.h"
#include "lib/gfx/wins.h"
#include "os/display.h"

namespace {

// A slot moves through two flags: addoverlayrect sets erase, eraseoverlayrects blacks the area and
// turns erase into remark, and markoverlayrects uses up remark. A slot counts as free as soon as
// erase is 0.
struct OverlayRect {
    int32_t erase;      // drawn this frame: erase it next
    int32_t remark;     // erased: mark it dirty once more
    int32_t x, y, width, height;
};

struct ViewState {
    int32_t screenwidth = 640, screenheight = 480;
    int32_t depth = 8;
    ViewRect view{0, 0, 640, 480, 0, 640, 0, 480};
    int32_t angle = 85;
    int32_t scalex = 0, scaley = 0;
    int32_t resize = 0;
    int32_t febackground = 0;
    // 0 only while a match's frame draws the front end and presents it
    // itself: outside a match the front end presents its own frames.
    int32_t feoverlay = 1;
    // Both pointers stay null until a view is initialised; selecttarget and flipframe then fall
    // back to selectmatchtarget and pageflip.
    void (*select)() = nullptr;
    void (*flip)() = nullptr;
    WindowRecord* framewindow = nullptr;
    OverlayRect overlays[VIEW_OVERLAYRECTS]{};
};
ViewState viewstate;

bool oncard()
{
    return use3dcard != 0;
}

void selecttarget()
{
    if (viewstate.select)
        viewstate.select();
    else
        selectmatchtarget();
}

void flipframe()
{
    if (viewstate.flip)
        viewstate.flip();
    else
        pageflip();
}

// fillrect takes the whole colour; zero is black in every depth.
void clearrect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    zonerect(x, y, width, height);
    fillrect(x, y, width, height, 0);
}

// A full 640 x 480 view with no background over it.
void beginview(int32_t angle)
{
    viewstate.screenwidth = 640;
    viewstate.screenheight = 480;
    viewstate.febackground = 0;
    // The angle must be stored before centreview runs, because centreview hands the stored angle
    // on to setview.
    viewstate.angle = angle;
    centreview(640, 480);
}

// Gives selectbackwindow the plain void signature that the select pointer needs.
void selectbackwindowvoid()
{
    selectbackwindow();
}

}  // namespace

// Row 1 is the full 640 x 480 and row 20 the smallest, 656 - 320 = 336 by 492 - 240 = 252, so the
// shape stays 4:3. Row 0 would come out at 656 x 492, larger than the screen, which is why it is
// raised to 1.
void viewsizerow(int row, int32_t* width, int32_t* height)
{
    if (row < 1)
        row = 1;
    if (row > VIEW_SIZEROWS - 1)
        row = VIEW_SIZEROWS - 1;
    *width = 656 - 16 * row;
    *height = 492 - 12 * row;
}

void initmatchview()
{
    beginview(85);
    viewstate.depth = 8;
    if (!oncard()) {
        if (displaysettings.width != 640 || displaysettings.height != 480 || displaysettings.bpp != 8) {
            // Black is filled, flipped to the screen and filled again into the window behind it,
            // so no old picture is left when the mode changes.
            selectbackwindow();
            fillwindow(0);
            pageflip();
            selectbackwindow();
            fillwindow(0);
            initgraphics(640, 480, 8);
        }
        // Comes after the mode switch because the window takes its depth from displaysettings.
        creatematchframewindow();
    }
    viewstate.select = selectmatchtarget;
    viewstate.flip = pageflip;
    resetoverlayrects();
}

void initpreviewview()
{
    // An angle of 3264 is 3264 / 65536 of a turn, about 17.9 degrees to each side of the view's
    // centre.
    beginview(3264);
    viewstate.select = selectbackwindowvoid;
    viewstate.flip = pageflip;
}

// Stores the angle but not the rectangle: a rectangle passed straight in here is replaced by the
// stored one at the next setviewangle. Callers that want it kept go through centreview.
void setview(int32_t x, int32_t y, int32_t width, int32_t height, int32_t angle)
{
    viewstate.angle = angle;
    setvieworigin(x, y);
    setviewsize(angle, 0, width, height);
    setviewfov(x, y, width, height, VIEW_NEAR, VIEW_FAR, float(angle) / 65536.0f);
    // The far plane goes in as its reciprocal, unlike in the setviewfov call above.
    setclipbox(float(x), float(y), float(width), float(height), VIEW_NEAR, 1.0f / VIEW_FAR);
    IntView iv;
    getintview(&iv);
    // The scale is read back after setviewsize has worked it out, then moved up to 16.16. Shifting
    // as unsigned keeps the shift well defined for a negative value.
    viewstate.scalex = int32_t(uint32_t(iv.xscale) << 16);
    viewstate.scaley = int32_t(uint32_t(iv.yscale) << 16);
}

void setviewangle(int32_t angle)
{
    setview(viewstate.view.x, viewstate.view.y, viewstate.view.width, viewstate.view.height, angle);
}

// Right and bottom are one past the last pixel. A 624 x 468 view on a 640 x 480 screen gets x =
// 320 - 312 = 8, y = 240 - 234 = 6, right 632 and bottom 474.
void centreview(int32_t width, int32_t height)
{
    ViewRect& v = viewstate.view;
    v.x = viewstate.screenwidth / 2 - width / 2;
    v.y = viewstate.screenheight / 2 - height / 2;
    v.width = width;
    v.height = height;
    v.left = v.x;
    v.right = v.x + width;
    v.top = v.y;
    v.bottom = v.y + height;
    setview(v.x, v.y, width, height, viewstate.angle);
}

void resizeview(int32_t percent)
{
    if (oncard())
        return;
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    selecttarget();
    fillrect(0, 0, viewstate.screenwidth, viewstate.screenheight, 0);
    int32_t width, height;
    // The division drops the remainder: 90 percent gives row 2 (624 x 468), while 93 gives 7 / 5 =
    // row 1, still the full size.
    viewsizerow((100 - percent) / 5, &width, &height);
    centreview(width, height);
    // Must follow centreview, since it marks the view rectangle dirty and should mark the new one.
    eraseoverlayrects();
}

void setviewresize(int32_t value)
{
    viewstate.resize = value;
}

int32_t getviewresize()
{
    return viewstate.resize;
}

void clearviewborders()
{
    const ViewRect& v = viewstate.view;
    // A left edge of 0 stands for a view that fills the screen, with no border to clear. Otherwise
    // four strips are blacked, overlapping at the corners, and the view itself is marked as well.
    if (v.x == 0)
        return;
    const int32_t w = viewstate.screenwidth, h = viewstate.screenheight;
    clearrect(0, 0, w, v.y);
    clearrect(0, 0, v.x, h);
    clearrect(0, v.bottom, w, h - v.bottom);
    clearrect(v.right, 0, w - v.right, h);
    zonerect(v.x, v.y, v.width, v.height);
}

void clearscreen()
{
    if (oncard()) {
        if (korven.KORVEN_clearwindow)
            korven.KORVEN_clearwindow();
        return;
    }
    selecttarget();
    fillrect(0, 0, viewstate.screenwidth, viewstate.screenheight, 0);
}

void flushmatchview()
{
    if (!oncard())
        return;
    zonereset();
    nullwindow();
    if (korven.KORVEN_flushwindow)
        korven.KORVEN_flushwindow();
}

void showmatchframe()
{
    if (oncard()) {
        if (korven.KORVEN_pageflip)
            korven.KORVEN_pageflip();
        // Clearing right after the flip lets the next frame start on an empty window.
        if (korven.KORVEN_clearwindow)
            korven.KORVEN_clearwindow();
        return;
    }
    selecttarget();
    if (viewstate.view.x == 0) {
        flipframe();
    } else {
        // With a shrunken view just this rectangle is marked here; border areas depend on the
        // marks clearrect and markoverlayrects made.
        zonerect(viewstate.view.x, viewstate.view.y, viewstate.view.width, viewstate.view.height);
        zoneflip();
    }
}

void keepmatchframe()
{
    os::waitflipslot();
}

void selectmatchtarget()
{
    if (oncard()) {
        if (korven.KORVEN_window)
            korven.KORVEN_window(2);
    } else {
        selectbackwindow();
    }
}

ViewRect matchviewclip()
{
    return viewstate.view;
}

int32_t getviewangle()
{
    return viewstate.angle;
}

int32_t getviewscalex()
{
    return viewstate.scalex;
}

int32_t getviewscaley()
{
    return viewstate.scaley;
}

// Any earlier window is freed first, so repeated calls are fine. The result is 0 on a card, where
// no window is made, and also when creation fails.
int creatematchframewindow()
{
    if (oncard())
        return 0;
    freematchframewindow();
    viewstate.framewindow = createwindow(viewstate.screenwidth, viewstate.screenheight, displaysettings.bpp, 0);
    return viewstate.framewindow != nullptr;
}

WindowRecord* getmatchframewindow()
{
    return viewstate.framewindow;
}

void freematchframewindow()
{
    if (viewstate.framewindow)
        freewindow(viewstate.framewindow);
    viewstate.framewindow = nullptr;
}

// A card's frame is copied to the front end's surface, a software frame to the frame window. With
// no destination the copy is skipped, yet the window selection is still put back.
void grabmatchframe()
{
    if (oncard()) {
        if (korven.KORVEN_sync)
            korven.KORVEN_sync(0);
        // Pending card drawing has to be finished before the back window is read.
        flushmatchview();
        selectbackwindow();
        if (WindowRecord* surface = frontendcalls().getfesurface())
            grabshape(reinterpret_cast<ShapeHeader*>(surface->base), 0, 0);
        nullwindow();
        if (korven.KORVEN_window)
            korven.KORVEN_window(2);
        if (korven.KORVEN_clearwindow)
            korven.KORVEN_clearwindow();
        nullwindow();
        return;
    }
    selectbackwindow();
    if (viewstate.framewindow)
        grabshape(reinterpret_cast<ShapeHeader*>(viewstate.framewindow->base), 0, 0);
    nullwindow();
}

void resetoverlayrects()
{
    // Remark is left alone, so areas already blacked still get their second dirty mark.
    for (OverlayRect& r : viewstate.overlays)
        r.erase = 0;
}

// Takes the first free slot; when all 16 are in use the rectangle is not recorded.
void addoverlayrect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    for (OverlayRect& r : viewstate.overlays) {
        if (!r.erase) {
            r.erase = 1;
            r.x = x;
            r.y = y;
            r.width = width;
            r.height = height;
            return;
        }
    }
}

void eraseoverlayrects()
{
    bool any = false;
    for (OverlayRect& r : viewstate.overlays) {
        if (!r.erase)
            continue;
        r.erase = 0;
        clearrect(r.x, r.y, r.width, r.height);
        r.remark = 1;
        any = true;
    }
    if (any)
        zonerect(viewstate.view.x, viewstate.view.y, viewstate.view.width, viewstate.view.height);
}

void markoverlayrects()
{
    for (OverlayRect& r : viewstate.overlays) {
        if (r.remark) {
            r.remark = 0;
            zonerect(r.x, r.y, r.width, r.height);
        }
    }
}

void setfeoverlay(int32_t value)
{
    viewstate.feoverlay = value;
}

int32_t getfeoverlay()
{
    return viewstate.feoverlay;
}

namespace {

// The shape's palette as 256 8-bit triples; entries it lacks stay black.
void shapepalette24(const ShapeHeader* shape, uint8_t* rgb)
{
    std::fill(rgb, rgb + 768, uint8_t(0));
    int type = 0, count = 0;
    const uint8_t* entries = shape ? getshapepalette(shape, &type, &count, 0) : nullptr;
    if (entries)
        storepaletteentries(0, count < 256 ? count : 256, entries, type, rgb);
}

// The display's palette again (software only: a card keeps no palette).
void resendpalette()
{
    if (oncard())
        return;
    uint8_t rgb[768];
    getpalette(0, 256, rgb);
    setpalette(0, 256, rgb);
}

}  // namespace

void beginfebackground(const ShapeHeader* shape)
{
    // The kind depends on the flag as it was on entry: 5 when one background replaces another,
    // otherwise 1 for a forced screen and 3 for a normal one.
    const int32_t kind = viewstate.febackground == 1 ? 5 : igforcedscreen ? 1 : 3;
    if (screenfadedout)
        stopfade();
    else
        runtransition(kind);
    // The old picture is cleared and flipped away before the palette changes, or it would show in
    // the new colours. The inverse palette is updated last, from the palette just set.
    clearscreen();
    flipframe();
    uint8_t rgb[768];
    shapepalette24(shape, rgb);
    setpalette(0, 256, rgb);
    updateinversepalette();
    viewstate.febackground = 1;
}

void fadeinfebackground(const ShapeHeader* shape)
{
    uint8_t rgb[768];
    shapepalette24(shape, rgb);
    runtransitionin(TRANSITION_IN8, rgb);
}

void endfebackground(int32_t rebuild)
{
    if (viewstate.febackground == 0)
        return;
    // Read once, so the transition out, the held frame and the fade in all follow the same choice.
    const bool forced = igforcedscreen != 0;
    // The card's tiles are cut from the screen in the match's colours.
    if (oncard())
        applygamepalette();
    runtransition(forced ? 2 : 4);
    clearscreen();
    flipframe();
    // The match palette with its 15-bit inverse table, then what was built
    // from the front end's palette in the meantime.
    applygamepalette();
    frontendcalls().makefontpalettes();
    frontendcalls().remapteamflags();
    if (rebuild)
        rebuildmatchsetup(0);
    resendpalette();
    if (!oncard() && !forced)
        refreshheldframe();
    // The fade is queued, not run here, unlike the transition out above.
    queuefade(forced ? TRANSITION_INMATCH : TRANSITION_IN, forced ? 0 : 1);
    viewstate.febackground = 0;
}

// Leaves out the transitions and the palette restoring that endfebackground does.
void forgetfebackground()
{
    if (viewstate.febackground == 0)
        return;
    freeinversepalette();
    viewstate.febackground = 0;
}

int isfebackground()
{
    return viewstate.febackground == 1 ? 1 : 0;
}

void presentfeframe()
{
    if (frontendcalls().getfemode() == 2)
        frontendcalls().remappointer();
    // The overlay value is 0 just around drawfrontend, and must return to 1 afterwards so the
    // front end presents its own frames again. The flip below then shows what was drawn.
    setfeoverlay(0);
    frontendcalls().drawfrontend();
    setfeoverlay(1);
    if (!oncard()) {
        resendpalette();
        pageflip();
    }
}

void clearviewzones()
{
    notepending("clearviewzones", 0);
}

void addborderzones()
{
    notepending("addborderzones", 0);
}
