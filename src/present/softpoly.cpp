/*
 * Gathers projected polygons into a list in the shared polygon engine and paints them batch by
 * batch. A sort entry packs the polygon's index above its depth key; a flush takes the entries
 * between the engine's sorted and sorttotal marks, unpacks the index, has prepare make integer
 * points and draws through the routines table. The lists hold pointers, not copies, so meshes,
 * materials and projected points must stay alive and unchanged from collection until the flush.
 */
#include "present/softpoly.h"

#include <cmath>

#include "lib/gfx/polyfill.h"
#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"

namespace {

// The entries follow the field order of SoftPolyRoutines. Several fields share a signature, so two
// swapped entries would still compile.
const SoftPolyRoutines platformroutines = {
    fillpoly,     maptri,         maptritrans,  maptritranslate, maptritranslatetrans, mapquad,
    mapquadtrans, mapquadtranslatetrans, mapshapepoly, mapshapepoly4, settranslatetable,
};

SoftPolyRoutines routines = platformroutines;
void (*balldrawer)() = nullptr;
int32_t stadiumtextures = 1;

// The most polygons one batch can address: the number sits above a 16-bit key.
constexpr int32_t SORT_MAXPOLYGONS = 65536;

// Not-a-number fails the comparison and takes the cap as well. Keys wrap at 65536: a scaled depth
// of 5000 stays 5000, while 70000 becomes 4464.
int32_t depthkey(float depth)
{
    // The processor's rounding (to nearest) and the low 16 bits; a wild depth
    // must not make the conversion undefined.
    if (!(depth < 1.0e5f))
        depth = 1.0e5f;
    return static_cast<int32_t>(std::lrintf(depth)) & 0xFFFF;
}

void collect(PolygonRecord* poly, ProjectedPoint* points, int32_t key)
{
    PolyEngine& e = polyengine();
    // A full list drops further polygons silently. The second limit keeps the index within the
    // upper 16 bits of a sort entry.
    if (e.collected >= e.maxpolygons || e.collected >= SORT_MAXPOLYGONS)
        return;
    // The index, the write pointer and the total advance together. Polygon 3 with key 5000 is
    // stored as 3 * 65536 + 5000 = 201608, and shifting right by 16 gives back 3.
    e.polygons[e.collected] = poly;
    e.points[e.collected] = points;
    *e.sortwrite++ = uint32_t(e.collected) << 16 | uint32_t(key);
    e.collected++;
    e.sorttotal++;
}

// Clamps to a thousand million either way so that the conversion fits 32 bits. The first test is
// written so that not-a-number also fails it and takes the lower limit.
int32_t screencoord(float v)
{
    if (!(v > -1.0e9f))
        return -1000000000;
    if (!(v < 1.0e9f))
        return 1000000000;
    return static_cast<int32_t>(std::lrintf(v));
}

// One collected polygon as integer screen points and its source pairs.
struct Drawn {
    const PolygonRecord* poly;
    const ObjectMaterial* material;
    int32_t screen[10];        // five (x, y) pairs, the fifth repeating the first
    int32_t count;
};

Drawn prepare(int32_t entry)
{
    const PolyEngine& e = polyengine();
    Drawn d;
    d.poly = e.polygons[entry];
    d.material = d.poly->material;
    d.count = int32_t(d.poly->count);
    const ProjectedPoint* pts = e.points[entry];
    for (int32_t i = 0; i < d.count; i++) {
        d.screen[2 * i] = screencoord(pts[d.poly->point[i]].x);
        d.screen[2 * i + 1] = screencoord(pts[d.poly->point[i]].y);
    }
    // Repeating the first point closes the outline, which lets twotriangles read p2, p3, p0 as one
    // consecutive run.
    d.screen[2 * d.count] = d.screen[0];
    d.screen[2 * d.count + 1] = d.screen[1];
    return d;
}

// The texel pairs are read as one flat run of integers. A quad split by twotriangles uses five
// pairs, the fifth being the source for the repeated first point.
const int32_t* sourcepairs(const Drawn& d)
{
    return &d.poly->texel[0][0];
}

// The cast relies on PolyPoint being laid out as two 32-bit integers, x then y.
void flat(const Drawn& d, uint32_t colour, int mode)
{
    routines.fillpoly(colour, d.count, reinterpret_cast<const PolyPoint*>(d.screen), 0, mode);
}

// Flat: the colour where it is opaque, else a shadow over what lies beneath.
void flatortranslucent(const Drawn& d)
{
    const uint32_t colour = d.material->colour;
    // Any alpha below 0xFF gives the same shadow, and the material's own colour then plays no
    // part.
    if ((colour >> 24) == 0xFF)
        flat(d, colour & 0xFFFFFF, FILLMODE_SOLID);
    else
        flat(d, 254, FILLMODE_SHADOW);
}

using TriRoutine = void (*)(const ShapeHeader*, const int32_t*, const int32_t*);

// (p0, p1, p2) with pairs one to three, then (p2, p3, p0) with three to five.
void twotriangles(const Drawn& d, TriRoutine tri)
{
    tri(d.material->shape, sourcepairs(d), d.screen);
    // An offset of 4 integers skips two pairs, so both triangles share the corner p2 and the
    // diagonal from p0.
    tri(d.material->shape, sourcepairs(d) + 4, d.screen + 4);
}

// Must precede the translating routines. A material without a palette leaves the previously
// installed table in force.
void installtranslation(const ObjectMaterial* m)
{
    if (m->palette)
        routines.settranslatetable(m->palette);
}

// Every mode outside 1 to 3 ends in the default, so callers sort out the other modes beforehand.
TriRoutine trianglefor(int32_t mode)
{
    switch (mode) {
    case 1: return routines.maptri;
    case 2: return routines.maptritrans;
    case 3: return routines.maptritranslate;
    default: return routines.maptritranslatetrans;
    }
}

// Chooses by draw mode first, then by corner count, then for quads by whether the whole picture is
// used (word is 0) and whether the material asks for the mapper.
void drawpolygon(const Drawn& d)
{
    const ObjectMaterial* m = d.material;
    const int32_t mode = m->drawmode;
    if (mode == 0) {
        flatortranslucent(d);
        return;
    }
    if (d.count == 3) {
        if (mode > 4)
            return;
        if (mode >= 3)
            installtranslation(m);
        trianglefor(mode)(m->shape, sourcepairs(d), d.screen);
        return;
    }
    const bool whole = d.poly->word == 0;
    const bool mapper = m->mapper != 0;
    if (mode >= 1 && mode <= 4) {
        if (mode >= 3)
            installtranslation(m);
        if (whole && !mapper) {
            // Modes 3 and 4 share one routine here, because the table offers a single translating
            // routine for whole quads.
            static const int kinds[] = {0, 0, 1, 2, 2};
            const int kind = kinds[mode];
            (kind == 0 ? routines.mapquad : kind == 1 ? routines.mapquadtrans : routines.mapquadtranslatetrans)(
                m->shape, d.screen);
        } else if (whole) {
            static const int mappermodes[] = {0, 0, 1, 4, 5};
            routines.mapshapepoly4(m->shape, reinterpret_cast<const PolyPoint*>(d.screen), 0, mappermodes[mode]);
        } else if (!mapper) {
            twotriangles(d, trianglefor(mode));
        } else if (mode == 2) {
            // The mapper takes its source points in 16.16.
            PolyPoint source[4];
            for (int i = 0; i < 4; i++)
                source[i] = {d.poly->texel[i][0] * 65536, d.poly->texel[i][1] * 65536};
            // The last argument is the same mapper mode that the whole-picture branch gives for
            // draw mode 2.
            routines.mapshapepoly(m->shape, 4, reinterpret_cast<const PolyPoint*>(d.screen), source, 0, 1);
        } else {
            twotriangles(d, mode == 4 ? routines.maptritranslatetrans : routines.maptritrans);
        }
        return;
    }
    // Only quads get this far. The ball's polygon serves as a placeholder that calls the hook at
    // its turn in the depth order; with no hook, or with another mode, nothing is drawn.
    if (mode == 6)
        routines.mapshapepoly4(m->shape, reinterpret_cast<const PolyPoint*>(d.screen), 0, 7);
    else if (mode == 7 && balldrawer)
        balldrawer();
}

// The entries of this batch, sorted when asked; returns the first.
int32_t takebatch(bool sort)
{
    PolyEngine& e = polyengine();
    // Read before the mark moves: both branches bring it up to sorttotal, so each entry is handed
    // out once.
    const int32_t first = e.sorted;
    if (sort)
        sortpolygons();
    else
        e.sorted = e.sorttotal;
    return first;
}

}  // namespace

// The table is copied, so the caller's own need not outlive the call.
void setsoftpolyroutines(const SoftPolyRoutines* table)
{
    routines = table ? *table : platformroutines;
}

void setballdrawhook(void (*drawer)())
{
    balldrawer = drawer;
}

void setstadiumtextureswitch(int32_t value)
{
    stadiumtextures = value;
}

int32_t getstadiumtextureswitch()
{
    return stadiumtextures;
}

void collectpolygons(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull)
{
    for (int32_t i = 0; i < group->polygoncount; i++) {
        PolygonRecord& poly = group->polygons[i];
        const uint32_t* p = poly.point;
        // With cull at 0 both faces are kept.
        if (cull && !isfrontfacing(&points[p[0]], &points[p[1]], &points[p[2]]))
            continue;
        const float d0 = points[p[0]].depth, d1 = points[p[1]].depth, d2 = points[p[2]].depth;
        int32_t key;
        if (poly.count == 3) {
            // Rejects a polygon only when all its corners share an outside bit. One that merely
            // straddles an edge goes on to the drawing routines.
            if (codes[p[0]] & codes[p[1]] & codes[p[2]])
                continue;
            if (d0 < 0.0f || d1 < 0.0f || d2 < 0.0f)
                continue;
            // A triangle is keyed by its nearest corner: depths 0.5, 0.6 and 0.7 give 5000.
            key = depthkey(std::fmin(d0, std::fmin(d1, d2)) * 10000.0f);
        } else if (poly.count == 4) {
            const float d3 = points[p[3]].depth;
            if (codes[p[0]] & codes[p[1]] & codes[p[2]] & codes[p[3]])
                continue;
            if (d0 < 0.0f || d1 < 0.0f || d2 < 0.0f || d3 < 0.0f)
                continue;
            // A quad is keyed by the mean of two opposite corners on the same scale: 0.4 and 0.6
            // give 1.0 * 5000 = 5000.
            key = depthkey((d0 + d2) * 5000.0f);
        } else {
            continue;
        }
        collect(&poly, points, key);
    }
    // Advances by the group's full point count even when every polygon was rejected.
    polyengine().pointbase += group->pointcount;
}

// Takes every record as a triangle without looking at its count, and keys it on the first corner
// alone.
void collectskinnedtriangles(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull)
{
    for (int32_t i = 0; i < group->polygoncount; i++) {
        PolygonRecord& poly = group->polygons[i];
        const uint32_t* p = poly.point;
        const ProjectedPoint &a = points[p[0]], &b = points[p[1]], &c = points[p[2]];
        if (a.depth < 0.0f || b.depth < 0.0f || c.depth < 0.0f)
            continue;
        if (codes[p[0]] & codes[p[1]] & codes[p[2]])
            continue;
        if (cull && !isfrontfacing(&a, &b, &c))
            continue;
        collect(&poly, points, depthkey(a.depth * 10000.0f));
    }
    polyengine().pointbase += group->pointcount;
}

void sortpolygons()
{
    PolyEngine& e = polyengine();
    // Only the entries added since the last batch are sorted; earlier ones keep their places.
    const int32_t count = e.sorttotal - e.sorted;
    if (count >= 2)
        radixsort(count, e.sortlist + e.sorted, e.sortscratch);
    e.sorted = e.sorttotal;
}

void flushpolygons()
{
    const PolyEngine& e = polyengine();
    for (int32_t i = takebatch(true); i < e.sorttotal; i++)
        drawpolygon(prepare(int32_t(e.sortlist[i] >> 16)));
}

// Sets no translation table itself: modes other than 1 use whichever is installed, so the caller
// must have put the figure's table in place.
void flushplayerpolygons()
{
    const PolyEngine& e = polyengine();
    for (int32_t i = takebatch(true); i < e.sorttotal; i++) {
        const Drawn d = prepare(int32_t(e.sortlist[i] >> 16));
        // Every polygon of a figure is the triangle of its first three points.
        const TriRoutine tri = d.material->drawmode == 1 ? routines.maptri : routines.maptritranslate;
        tri(d.material->shape, sourcepairs(d), d.screen);
    }
}

void flushstadiumpolygons(int32_t sort)
{
    const PolyEngine& e = polyengine();
    for (int32_t i = takebatch(sort == 1); i < e.sorttotal; i++) {
        const Drawn d = prepare(int32_t(e.sortlist[i] >> 16));
        const ObjectMaterial* m = d.material;
        const int32_t mode = m->drawmode;
        if (stadiumtextures != 1) {
            flat(d, m->colour, FILLMODE_SOLID);
        } else if (d.count == 3) {
            // Textured triangles are limited to modes 1 and 2; the rest fall back to the
            // material's flat colour.
            if (mode == 1 || mode == 2)
                trianglefor(mode)(m->shape, sourcepairs(d), d.screen);
            else
                flat(d, m->colour & 0xFFFFFF, FILLMODE_SOLID);
        } else if (mode >= 1 && mode <= 4) {
            if (mode >= 3)
                installtranslation(m);
            // Unlike drawpolygon, this path ignores the material's mapper field.
            if (d.poly->word == 0)
                (mode == 1 ? routines.mapquad : mode == 2 ? routines.mapquadtrans : routines.mapquadtranslatetrans)(
                    m->shape, d.screen);
            else
                twotriangles(d, trianglefor(mode));
        } else {
            flat(d, m->colour & 0xFFFFFF, FILLMODE_SOLID);
        }
    }
}
