#include "fe/engine/wipes.h"

#include <algorithm>

#include "lib/core/timer.h"
#include "lib/gfx/display.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/wins.h"
#include "present/display.h"
#include "present/transitions.h"

namespace {

constexpr int STRIP = 2;
constexpr int BAND = 15, BANDSTEP = 64;

// A piece of the back window onto the same place of the display, cut to the
// display: nothing lands outside it.
void copypiece(WindowRecord* back, WindowRecord* display, int x, int y, int width, int height)
{
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min({x + width, display->width, back->width});
    const int y1 = std::min({y + height, display->height, back->height});
    if (x1 <= x0 || y1 <= y0)
        return;
    if (back->surface) {
        copyvideowindow(back, x0, y0, x1 - x0, y1 - y0, display, x0, y0, 0x10000, 0);
        return;
    }
    // A back window in plain memory is a picture: drawn onto the display
    // through a clip of the piece.
    if (displaywindow() != 1)
        return;
    setclip(x0, y0, x1, y1);
    drawshapepos(reinterpret_cast<const ShapeHeader*>(back->base));
    nullwindow();
}

// A window the wipe can copy from: a display surface or a picture in memory.
bool copyable(const WindowRecord* back)
{
    return back->surface || (back->page == PAGE_MEMORY && back->base);
}

void closeandopen(WindowRecord* back, WindowRecord* display)
{
    const int w = display->width, h = display->height;
    for (int left = 0, right = w - 1; left <= right; left += STRIP, right -= STRIP) {
        fillvideowindow(display, left, 0, STRIP, h, 0);
        fillvideowindow(display, right, 0, std::min(STRIP, w - right), h, 0);
    }
    nullwindow();
    for (int left = w / 2, right = w / 2; left >= 0; left -= STRIP, right += STRIP) {
        copypiece(back, display, left, 0, STRIP, h);
        copypiece(back, display, right, 0, STRIP, h);
    }
}

void bands(WindowRecord* back, WindowRecord* display)
{
    const int w = display->width, h = display->height;
    for (int width = 0; width <= w; width += BANDSTEP) {
        for (int y = 0, band = 0; y < h; y += BAND, band++)
            copypiece(back, display, band & 1 ? w - width : 0, y, width, std::min(BAND, h - y));
        settickmark(1);
        waittickmark();
    }
}

}  // namespace

void wipescreen(int kind)
{
    if (use3dcard) {
        runtiledtransition();
        return;
    }
    nullwindow();
    WindowRecord* display = getdisplaywindowrec();
    WindowRecord* back = getbackwindowrec();
    // Without a back window the front end drew on the display itself.
    if (back->id != WINDOW_ID || !checkwindow(display) || !checkwindow(back) || !display->surface || !copyable(back))
        return;
    if (kind == WIPE_CLOSEOPEN)
        closeandopen(back, display);
    else if (kind == WIPE_BANDS)
        bands(back, display);
}
