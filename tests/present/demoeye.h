// The in-process demo's scene drawn again from a camera of the test's own
// choosing: a camera placed in pitch units, the view it gives, the scene as
// the match frame draws it from there (with or without the figures), and
// where a world point lands on the screen from it; and the colours of a kit.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/wins.h"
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
// palette past the skin, hair and neutral entries every kit shares.
inline std::vector<Rgb> kitshades(int item)
{
    ShapeHeader* first[1] = {};
    void* bank = getitemshapes(item, first, 1);
    const ShapeHeader* hulg = bank ? findshape(bank, "hulg") : nullptr;
    int type = 0, count = 0;
    const uint8_t* entries = hulg ? getshapepalette(hulg, &type, &count, 1) : nullptr;
    std::vector<Rgb> out;
    for (int i = 48; entries && i < 256 && i < count; i++) {
        const uint8_t* e = entries + paletteentrysize(type) * i;
        out.push_back({e[redoffset(type)], e[greenoffset(type)], e[blueoffset(type)]});
    }
    return out;
}

}  // namespace demoeye
