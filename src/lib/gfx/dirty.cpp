#include "lib/gfx/dirty.h"

#include <climits>
#include <cstdio>

#include "lib/gfx/lines.h"
#include "lib/core/memory.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/display.h"
#include "lib/core/fatal.h"
#include "lib/gfx/wins.h"
#include "os/display.h"

namespace {

constexpr const char* SITE = "win\\zone";

Zone* buffer;
Zone* currentlist;
Zone* previouslist;
Zone* mergedlist;
int currentcount, previouscount, mergedcount;
Zone* building;
// Where zoneadd goes once the current list is full: the extra zones are
// covered by turning the last stored one into the whole window.
Zone spare;
int capacity;
ZoneCallback callback;
int startup;
bool exitregistered;

constexpr Zone EMPTYZONE{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
constexpr Zone WHOLEZONE{0, 0, INT_MAX, INT_MAX};

void clearclipcallback()
{
    const WindowRecord* w = getcurrentwindowrec();
    fillrect(w->minx, w->miny, w->maxx - w->minx, w->maxy - w->miny, 0);
}

// The exclusive maximum of an inclusive one, without overflowing.
int32_t after(int32_t v)
{
    return v == INT_MAX ? INT_MAX : v + 1;
}

void setzoneclip(WindowRecord* w, const Zone& z)
{
    setwindowclip(w, z.minx, z.miny, after(z.maxx), after(z.maxy));
}

bool mergedoverflow;

void appendmerged(const Zone& z)
{
    if (mergedcount >= capacity) {
        mergedoverflow = true;
        return;
    }
    mergedlist[mergedcount++] = z;
}

void adddisjoint(const Zone& z)
{
    if (mergedoverflow)
        return;
    for (int i = 0; i < mergedcount; ++i) {
        const Zone& m = mergedlist[i];
        const int32_t ix0 = z.minx > m.minx ? z.minx : m.minx;
        const int32_t iy0 = z.miny > m.miny ? z.miny : m.miny;
        const int32_t ix1 = z.maxx < m.maxx ? z.maxx : m.maxx;
        const int32_t iy1 = z.maxy < m.maxy ? z.maxy : m.maxy;
        if (!(ix0 < ix1 && iy0 < iy1))
            continue;
        // Copy the parts before recursing: the recursion may append to the
        // list. The edges are worked out wide: a zone reaching INT_MAX (the
        // whole window) has no room after it, and a wrapped edge would give
        // back the new rectangle itself, to be split again without end.
        const Zone hit = m;
        struct Part {
            int64_t minx, miny, maxx, maxy;
        };
        const Part parts[4] = {
            {z.minx, z.miny, z.maxx, int64_t(hit.miny) - 1},  // above
            {z.minx, int64_t(hit.maxy) + 1, z.maxx, z.maxy},  // below
            {z.minx, iy0, int64_t(hit.minx) - 1, iy1},        // left
            {int64_t(hit.maxx) + 1, iy0, z.maxx, iy1},        // right
        };
        for (const Part& p : parts) {
            const int64_t minx = p.minx < z.minx ? z.minx : p.minx, miny = p.miny < z.miny ? z.miny : p.miny;
            const int64_t maxx = p.maxx > z.maxx ? z.maxx : p.maxx, maxy = p.maxy > z.maxy ? z.maxy : p.maxy;
            if (minx <= maxx && miny <= maxy)
                adddisjoint(Zone{int32_t(minx), int32_t(miny), int32_t(maxx), int32_t(maxy)});
        }
        return;
    }
    appendmerged(z);
}

void merge()
{
    mergedcount = 0;
    mergedoverflow = false;
    for (int i = 0; i < previouscount; ++i)
        adddisjoint(previouslist[i]);
    for (int i = 0; i < currentcount; ++i)
        adddisjoint(currentlist[i]);
    // Splitting can double the count: rather than overrun, copy everything.
    if (mergedoverflow) {
        mergedcount = 1;
        mergedlist[0] = WHOLEZONE;
    }
}

void notinitialised(const char* name, int line)
{
    libfatal(SITE, line, "%s - ZONE MANAGER NOT INITIALIZED.  MUST CALL zoneinit().\n", name);
}

}  // namespace

void zonefree()
{
    if (buffer)
        freememadr(buffer);
    buffer = currentlist = previouslist = mergedlist = nullptr;
    building = nullptr;
    capacity = 0;
    currentcount = previouscount = mergedcount = 0;
}

void setzonecallback(ZoneCallback cb)
{
    callback = cb ? cb : clearclipcallback;
}

int zonecapacity()
{
    return buffer ? capacity : 0;
}

ZoneCallback zonecallback()
{
    return callback == clearclipcallback ? nullptr : callback;
}

void zonereset()
{
    currentcount = previouscount = mergedcount = 0;
    building = nullptr;
}

void zoneinit(ZoneCallback cb, int n)
{
    if (!exitregistered) {
        addexitfunction(zonefree);
        exitregistered = true;
    } else {
        zonefree();
    }
    if (n < 1)
        n = 1;
    char name[32];
    std::snprintf(name, sizeof name, "QZZone %d", n);
    buffer = static_cast<Zone*>(
        reservememadr(name, static_cast<int32_t>(3 * n * sizeof(Zone)), static_cast<uint32_t>(defaultmemclass)));
    if (!buffer) {
        libfatal(SITE, __LINE__, "zoneinit - OUT OF MEMORY FOR %d ZONES.\n", n);
        return;
    }
    capacity = n;
    currentlist = buffer;
    previouslist = buffer + n;
    mergedlist = buffer + 2 * n;
    setzonecallback(cb);
    zonereset();
    startup = 2;
    zonenew();
    zonerect(0, 0, INT_MAX, INT_MAX);
}

void zonenew()
{
    if (!buffer) {
        notinitialised("zonenew", __LINE__);
        return;
    }
    if (currentcount >= capacity) {
        // The list is full: its last zone grows to the whole window, which
        // covers whatever the extra zones would have held.
        currentlist[capacity - 1] = WHOLEZONE;
        spare = EMPTYZONE;
        building = &spare;
        return;
    }
    building = &currentlist[currentcount++];
    *building = EMPTYZONE;
}

void zoneadd(int x, int y)
{
    if (!buffer) {
        notinitialised("zoneadd", __LINE__);
        return;
    }
    if (!building)
        zonenew();
    Zone& z = *building;
    if (x < z.minx)
        z.minx = x;
    if (y < z.miny)
        z.miny = y;
    if (x > z.maxx)
        z.maxx = x;
    if (y > z.maxy)
        z.maxy = y;
}

void zonerect(int x, int y, int width, int height)
{
    zonenew();
    if (!building)
        return;
    // Set straight, not grown point by point: growing to (x - 1) for a width
    // of 0 would make a two-column zone where an empty one is meant.
    auto clamp = [](int64_t v) { return static_cast<int32_t>(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v); };
    *building = Zone{x, y, clamp(int64_t(x) + width - 1), clamp(int64_t(y) + height - 1)};
}

void zoneflip()
{
    if (!buffer) {
        notinitialised("zoneflip", __LINE__);
        return;
    }
    // The changed zones go to the screen at most once a display frame, as a
    // flip does: a frame drawn faster than the screen shows it waits asleep.
    os::waitflipslot();
    WindowRecord saved[2];
    pushwindow(saved);
    merge();
    WindowRecord* display = getdisplaywindowrec();
    if (saved[0].page == PAGE_VIDEO && saved[0].surface) {
        WindowRecord source = saved[0];
        for (int i = 0; i < mergedcount; ++i) {
            setzoneclip(display, mergedlist[i]);
            movevideowindow(&source, display, 0, 0, 0);
        }
    } else if (saved[0].page == PAGE_MEMORY && saved[0].base) {
        displaywindow();
        const auto* shape = reinterpret_cast<const ShapeHeader*>(saved[0].base);
        for (int i = 0; i < mergedcount; ++i) {
            setzoneclip(getcurrentwindowrec(), mergedlist[i]);
            drawshapepos(shape);
        }
    }
    popwindow(saved);
    pushwindow(saved);
    if (startup > 0) {
        callback();
        --startup;
    } else {
        for (int i = 0; i < currentcount; ++i) {
            setzoneclip(getcurrentwindowrec(), currentlist[i]);
            callback();
        }
    }
    Zone* old = previouslist;
    previouslist = currentlist;
    previouscount = currentcount;
    currentlist = old;
    currentcount = 0;
    building = nullptr;
    popwindow(saved);
}

int getmergedzones(const Zone** zones)
{
    if (zones)
        *zones = mergedlist;
    return mergedcount;
}
