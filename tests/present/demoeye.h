// The in-process demo's scene drawn again from a camera of the test's own
// choosing: a camera placed in pitch units, the view it gives, the scene as
// the match frame draws it from there (with or without the figures), and
// where a world point lands on the screen from it; and the colours of a kit.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "match/playerctx.h"
#include "present/figurerecords.h"
#include "present/camera.h"
#include "present/figures.h"
#include "present/matchframe.h"
#include "present/maths3d.h"
#include "present/objects.h"
#include "present/palettes.h"
#include "present/playmatch.h"
#include "present/polyengine.h"
#include "present/fileslots.h"
#include "present/view.h"
#include "rig.h"

namespace demoeye {

// A camera at (x, y, z) pitch units, its heading and pitch 65536 to the
// turn, and the view's angle.
struct Eye {
    int32_t x, y, z, heading, pitch, angle;
};
// High over the near touchline at halfway, looking across.
constexpr Eye OVERVIEW = {-2200, 900, 0, -16384, -3600, 4200};

inline ObjectMatrix viewfrom(const Eye& e)
{
    ObjectMatrix view;
    fixanglematrix(&view, e.pitch, e.heading, 0);
    const FVector3 negeye = {-float(e.x * 4), -float(e.y * 4), -float(e.z * 4)};
    FVector3 world;
    transformpoints(&view, 1, &negeye, &world);
    setviewtranslation(&view, &world);
    return view;
}

// Draws the scene as the match frame does, from the camera, with or
// without the figures, leaving the camera and view angle as they were.
inline void drawscenefrom(const Eye& e, int figures)
{
    const CameraRecord saved = *matchcamera;
    matchcamera->current.x = e.x;
    matchcamera->current.y = e.y;
    matchcamera->current.z = e.z;
    matchcamera->current.heading = e.heading;
    matchcamera->current.pitch = e.pitch;
    const int32_t angle = getviewangle();
    setviewangle(e.angle);
    ObjectMatrix view = viewfrom(e);
    FVector3 world = {view.t[0], view.t[1], view.t[2]};
    const FVector3 quarter = {world.x * 0.25f, world.y * 0.25f, world.z * 0.25f};
    setscenefigures(figures);
    selectmatchtarget();
    fillwindow(0);
    drawscene(&view, &world, &quarter);
    showmatchframe();
    nullwindow();
    setscenefigures(1);
    setviewangle(angle);
    *matchcamera = saved;
}

// The scene as the display shows it.
inline rig::Frame drawfrom(rig::MemoryDisplay& shown, const Eye& e, int figures)
{
    drawscenefrom(e, figures);
    return shown.expected();
}

// Where a point of the pitch (world units) lands on the screen from the
// camera; false behind the eye.
inline bool screenpoint(const Eye& e, FVector3 at, float* x, float* y)
{
    const int32_t angle = getviewangle();
    setviewangle(e.angle);
    const ObjectMatrix view = viewfrom(e);
    ScreenPoint sp;
    FVector3 cam;
    transformproject(&view, 1, &at, &sp, &cam);
    setviewangle(angle);
    *x = sp.x;
    *y = sp.y;
    return cam.z > 44.0f;
}

using Rgb = std::array<int, 3>;

// The colours of a kit's own ramps (shirt, shorts, socks, trims): its
// palette past the skin, hair and neutral entries every kit shares; or only
// its first `ramps` ramps of 16 (the shirt's three colours come first).
inline std::vector<Rgb> kitshades(int item, int ramps = 13)
{
    ShapeHeader* first[1] = {};
    void* bank = getitemshapes(item, first, 1);
    const ShapeHeader* hulg = bank ? findshape(bank, "hulg") : nullptr;
    int type = 0, count = 0;
    const uint8_t* entries = hulg ? getshapepalette(hulg, &type, &count, 1) : nullptr;
    std::vector<Rgb> out;
    for (int i = 48; entries && i < 48 + 16 * ramps && i < 256 && i < count; i++) {
        const uint8_t* e = entries + paletteentrysize(type) * i;
        out.push_back({e[redoffset(type)], e[greenoffset(type)], e[blueoffset(type)]});
    }
    return out;
}

// A camera at the height of a figure's shoulders, `distance` units from
// him, looking at his back or at his front.
inline Eye closeup(int32_t figure, bool back, int32_t distance = 210)
{
    const PlayerContext* p = figurerecord(figure).context;
    // The side his face is on: his facing as the camera's heading counts it.
    const double turn = double(p->mover.facing) * 2.0 * M_PI / 1024.0;
    const int32_t side = back ? 1 : -1;
    const int32_t heading = back ? p->mover.facing + 512 : p->mover.facing;
    return {p->mover.x + side * int32_t(std::lround(std::sin(turn) * distance)), 80,
            p->mover.z + side * int32_t(std::lround(std::cos(turn) * distance)), -heading * 64, -600, 3000};
}

// The team 0 outfield figure standing furthest from any other figure (the
// one a close-up sees alone), and how far that is in world units; -1 when
// there is none.
inline int32_t lonefigure(float* distance = nullptr)
{
    int32_t alone = -1;
    float room = -1.0f;
    for (int32_t f = 1; f < getfigurecount(0); f++) {
        if (isfigurekeeper(f) || !figurerecord(f).context)
            continue;
        float nearest = 1e30f;
        for (int32_t g = 0; g < FIGURE_COUNT; g++) {
            if (g == f || (g < FIGURE_REFEREEINDEX && g % 11 >= getfigurecount(g / 11)))
                continue;
            const float dx = getfigureworld(g)->x - getfigureworld(f)->x, dz = getfigureworld(g)->z - getfigureworld(f)->z;
            nearest = std::min(nearest, dx * dx + dz * dz);
        }
        if (nearest > room) {
            room = nearest;
            alone = f;
        }
    }
    if (distance)
        *distance = alone >= 0 ? std::sqrt(room) : 0.0f;
    return alone;
}

// A number written by the big number font (file item 20) into a window of
// its own, the way the shirt backs are painted: the count of inked pixels of
// each column of its ink's extent.
inline std::vector<int> glyphcolumns(int32_t number)
{
    uint32_t size = 0;
    const void* font = getitemdata(20, &size);
    WindowRecord* w = createwindowquiet(128, 96, 8, 32);
    std::vector<int> out;
    if (!font || !w)
        return out;
    TextState saved;
    getfontstate(&saved);
    setcurrentwindow(w);
    fillwindow(0);
    setfont(font);
    TextState t;
    getfontstate(&t);
    for (uint32_t& level : t.ramp)
        level = 1;
    t.foreground = 1;
    t.customramp = 1;
    t.rampvalid = 1;
    setfontstate(&t);
    settextaa(0);
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(number));
    fortextxy(text, 8, 48);
    std::vector<int> columns(128, 0);
    for (int y = 0; y < 96; y++)
        for (int x = 0; x < 128; x++)
            columns[size_t(x)] += w->base[w->rows[y] + w->columns[x]] == 1;
    nullwindow();
    freewindow(w);
    setfontstate(&saved);
    int first = 0, last = 127;
    while (first < last && !columns[size_t(first)])
        first++;
    while (last > first && !columns[size_t(last)])
        last--;
    return std::vector<int>(columns.begin() + first, columns.begin() + last + 1);
}

// A column profile resampled to n bins, scaled to sum 1.
inline std::vector<double> profile(const std::vector<int>& columns, int n)
{
    std::vector<double> out(size_t(n), 0.0);
    double total = 0.0;
    for (size_t i = 0; i < columns.size(); i++) {
        out[std::min(size_t(n) - 1, i * size_t(n) / columns.size())] += columns[i];
        total += columns[i];
    }
    for (double& v : out)
        v = total > 0 ? v / total : 0.0;
    return out;
}

}  // namespace demoeye
