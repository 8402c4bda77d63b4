/*
 * Turns objects built of meshes into screen polygons, either drawn at once on a 3D card or
 * collected by the software path until a flush. initpolyengine reserves the shared point, code and
 * sort blocks and picks one of two function tables, through which meshes and flushes then go.
 * addobject and addskinnedobject transform and project an object's points into those blocks, drop
 * an object that lies wholly out of view and hand its meshes to the table. resetpolyframe rewinds
 * the counters that the room checks measure against, so it belongs between frames.
 */
#include "present/polyengine.h"

#include <cmath>
#include <cstring>

#include "lib/core/memory.h"
#include "lib/gfx/project3d.h"
#include "lib/korven/dtexture.h"
#include "present/clip3d.h"
#include "present/softpoly.h"
#include "present/display.h"
#include "lib/core/maths.h"
#include "lib/gfx/console.h"
#include "lib/gfx/wins.h"

namespace {

// Both ways of drawing offer the same five calls, so polyadd and the flushes need no test of which
// one is in use.
struct EntrySet {
    PolyAddEntry addskinned;
    PolyAddEntry add;
    void (*flush)();
    void (*flushplayers)();
    void (*flushstadium)(int32_t);
};

// The card draws polygons as they are added, skinned or not, which leaves its flushes nothing to
// do.
const EntrySet cardentries = {drawpolygons3d, drawpolygons3d, skippolyflush, skippolyflush, skippolyflushstadium};
const EntrySet softentries = {collectskinnedtriangles, collectpolygons, flushpolygons, flushplayerpolygons,
                              flushstadiumpolygons};

PolyEngine engine;
EntrySet entries = softentries;

// The card path's staging vertices, kept between calls: textured polygons
// are always drawn white with no specular colour.
DriverVertex staging[4] = {
    {0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0},
    {0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0},
    {0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0},
    {0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0},
};

// Copes with a half-reserved engine, as after a failed initpolyengine: null blocks are skipped,
// and freed ones become null so that a second call does not free them again.
void freeblocks()
{
    void** blocks[] = {
        reinterpret_cast<void**>(&engine.otpoint2),    reinterpret_cast<void**>(&engine.ocoord),
        reinterpret_cast<void**>(&engine.clip1),       reinterpret_cast<void**>(&engine.sortlist),
        reinterpret_cast<void**>(&engine.sortscratch), reinterpret_cast<void**>(&engine.polygons),
        reinterpret_cast<void**>(&engine.points),      reinterpret_cast<void**>(&engine.clip2),
    };
    for (void** b : blocks) {
        if (*b)
            freememadr(*b);
        *b = nullptr;
    }
}

// The size comes in 64 bits so that it is tested before it is narrowed: 200,000,000 points of 12
// bytes make 2,400,000,000, which is above INT32_MAX, so the block stays null instead of getting a
// wrapped size.
template <typename T>
bool reserve(T** block, const char* name, int64_t bytes, uint32_t memflags)
{
    *block = bytes <= INT32_MAX ? static_cast<T*>(reservememadr(name, int32_t(bytes), memflags)) : nullptr;
    return *block != nullptr;
}

// Room for count more points from the base; says why not on the console.
bool roomforpoints(int32_t count, const char* who)
{
    // With maxpoints 1000 and pointbase 900, 100 points fit and 101 are refused.
    if (count <= engine.maxpoints - engine.pointbase)
        return true;
    monoprintf("%s - %d POINTS PASS THE ENGINE'S %d\n", who, engine.pointbase + count, engine.maxpoints);
    return false;
}

bool roomforpolygons(int32_t count, const char* who)
{
    // The card path collects no polygons, so the limit counts for software alone.
    if (engine.card || count <= engine.maxpolygons - engine.collected)
        return true;
    monoprintf("%s - %d POLYGONS PASS THE ENGINE'S %d\n", who, engine.collected + count, engine.maxpolygons);
    return false;
}

// Projects count view-space points at index first of the blocks; returns the
// AND of their codes (all bits for no points).
uint8_t projectat(int32_t first, int32_t count)
{
    // All bits set leave the caller's running AND as it was, so an empty mesh has no say in
    // whether its object is dropped.
    if (count <= 0)
        return 0xFF;
    projectverticesto(count, engine.otpoint2 + first, engine.ocoord + first, sizeof(ProjectedPoint),
                      engine.clip1 + first);
    // The projection leaves its AND in this global, so it has to be read before the next
    // projection.
    return clipandcode;
}

// Colour and texture coordinates keep their old values here; drawpolygons3d sets them where they
// matter.
void setstaging(const ProjectedPoint& p, DriverVertex* v)
{
    v->x = p.x;
    v->y = p.y;
    v->z = p.depth;
    v->rhw = p.q;
}

void selectmaterial(const ObjectMaterial* material)
{
    DTEX_settexture(material->texture);
    if (material->palette)
        DTEX_tupdate(material->texture, nullptr, material->palette);
}

// Draws a whole mesh in one call. Its vertices pick their points through pointindex, and the codes
// are copied into clip2 in the same vertex order, because the clipping calls get vertices and
// codes side by side. clip2 holds POLYENGINE_MESHCODES bytes, hence the limit.
void drawmesh3d(const PolygonRecord& poly, ProjectedPoint* points, uint8_t* codes)
{
    PolyMesh& mesh = *poly.mesh;
    if (mesh.vertices > POLYENGINE_MESHCODES) {
        monoprintf("drawpolygons3d - MESH OF %d VERTICES\n", mesh.vertices);
        return;
    }
    for (int32_t v = 0; v < mesh.vertices; v++) {
        const uint32_t p = mesh.pointindex[v];
        setstaging(points[p], &mesh.vertex[v]);
        engine.clip2[v] = codes[p];
    }
    selectmaterial(poly.material);
    if (mesh.vertexcount == 4)
        drawquadmeshclipped(mesh.polygons, mesh.vertex, mesh.indices, engine.clip2);
    else
        drawtrimeshclipped(mesh.polygons, mesh.vertex, mesh.indices, engine.clip2);
}

// Summed before anything is transformed, so that an object that does not fit is refused whole
// rather than cut off between meshes.
int32_t meshpoints(const ObjectInstance* object)
{
    int32_t total = 0;
    for (const MeshNode* m = object->meshes; m; m = m->next)
        total += m->pointcount;
    return total;
}

int32_t meshpolygons(const ObjectInstance* object)
{
    int32_t total = 0;
    for (const MeshNode* m = object->meshes; m; m = m->next)
        total += m->polygoncount;
    return total;
}

}  // namespace

PolyEngine& polyengine()
{
    return engine;
}

// Returns 1 when the engine is ready, or 0 with nothing reserved after a negative size or a failed
// reservation. A second call shuts the running engine first, so its blocks are not lost when the
// state is cleared.
int initpolyengine(int32_t maxpoints, int32_t maxpolygons, int32_t reserved, int32_t forcesoftware,
                   uint32_t memflags)
{
    if (engine.initialised)
        shutpolyengine();
    engine = {};
    if (maxpoints < 0 || maxpolygons < 0)
        return 0;
    engine.card = use3dcard && !forcesoftware;
    engine.maxpoints = maxpoints;
    engine.maxpolygons = maxpolygons;
    engine.reserved = reserved;
    // The chain stops at the first block that fails; those already reserved are then given back
    // below. clip2 is needed for card meshes alone.
    const bool ok = reserve(&engine.otpoint2, "otpoint2", int64_t(maxpoints) * 12, memflags) &&
                    reserve(&engine.ocoord, "ocoord", int64_t(maxpoints) * 16, memflags) &&
                    reserve(&engine.clip1, "clip1", maxpoints, memflags) &&
                    reserve(&engine.sortlist, "psortv", int64_t(maxpolygons) * 4, memflags) &&
                    reserve(&engine.sortscratch, "psortv", int64_t(maxpolygons) * 4, memflags) &&
                    reserve(&engine.polygons, "pPolygons", int64_t(maxpolygons) * int64_t(sizeof(void*)), memflags) &&
                    reserve(&engine.points, "pPoints", int64_t(maxpolygons) * int64_t(sizeof(void*)), memflags) &&
                    (!engine.card || reserve(&engine.clip2, "clip2", POLYENGINE_MESHCODES, memflags));
    if (!ok) {
        freeblocks();
        engine = {};
        return 0;
    }
    entries = engine.card ? cardentries : softentries;
    engine.initialised = 1;
    // Has to follow the reservations, since it points sortwrite at the start of sortlist.
    resetpolyframe();
    return 1;
}

// With initialised at 0, addobject and addskinnedobject return at once. The table goes back to the
// software calls, as before the first start.
void shutpolyengine()
{
    freeblocks();
    engine.initialised = 0;
    engine.card = 0;
    entries = softentries;
}

void resetpolyframe()
{
    engine.pointbase = 0;
    engine.collected = 0;
    engine.sorttotal = 0;
    engine.sorted = 0;
    engine.sortwrite = engine.sortlist;
}

int ispolyengine3d()
{
    return engine.card;
}

// Software drawing always passes; a card passes only if hastextureformat2 says so.
int polyenginetexturetest()
{
    return engine.card ? hastextureformat2() : 1;
}

// Works in two passes, because the view test needs the codes of all meshes before the first one is
// handed on. An object without room is left out entirely.
void addobject(ObjectInstance* object, const ObjectMatrix* matrix)
{
    if (!engine.initialised || !object)
        return;
    const int32_t total = meshpoints(object);
    if (!roomforpoints(total, "addobject") || !roomforpolygons(meshpolygons(object), "addobject"))
        return;
    const int32_t base = engine.pointbase;
    uint8_t andcode = 0xFF;
    int32_t at = base;
    for (MeshNode* m = object->meshes; m; m = m->next) {
        transformpoints(matrix, m->pointcount, m->points, engine.otpoint2 + at);
        andcode &= projectat(at, m->pointcount);
        at += m->pointcount;
    }
    // A bit left in the AND is one that every point has, so the object is out of view: codes 1 and
    // 3 leave 1 and drop it, codes 1 and 2 leave 0 and keep it. The base has not moved, so the
    // next object reuses these slots.
    if (andcode)
        return;
    // The software collectors move the base on by each mesh's points, so the
    // next mesh's points are at the base again.
    at = base;
    for (MeshNode* m = object->meshes; m; m = m->next) {
        entries.add(m, engine.ocoord + at, engine.clip1 + at, object->renderflag);
        at += m->pointcount;
    }
}

// The object's block holds the bones' own points first and the blended points from pointtotal on.
// Points that follow one bone are transformed and projected directly; points shared by bones are
// summed from weighted parts. bones is indexed by the entry's number, and choice 1 takes the
// skinned entry of the table.
void addskinnedobject(ObjectInstance* object, const ObjectMatrix* bones, int32_t choice)
{
    if (!engine.initialised || !object || !object->skin)
        return;
    const int32_t blendfirst = object->pointtotal;
    const int32_t total = blendfirst + object->blendedcount;
    if (!roomforpoints(total, "addskinnedobject") || !roomforpolygons(meshpolygons(object), "addskinnedobject"))
        return;
    const int32_t base = engine.pointbase;
    FVector3* out = engine.otpoint2 + base;
    // The blended points are built by adding, so they must start from zero and not from an earlier
    // object's values.
    std::memset(out + blendfirst, 0, sizeof(FVector3) * size_t(object->blendedcount));
    uint8_t andcode = 0xFF;
    for (int32_t s = 0; s < object->skincount; s++) {
        for (SkinSegmentEntry* e = object->skin[s].entries; e; e = e->next) {
            const BoneNode* bone = e->bone;
            const ObjectMatrix* m = &bones[e->number];
            const int32_t direct = bone->firstpoint + e->firstfull;
            transformpoints(m, e->fullcount, bone->positions + e->firstfull, out + direct);
            andcode &= projectat(base + direct, e->fullcount);
            const int32_t weighted = bone->firstpoint + e->firstpartial;
            transformpoints(m, e->partialcount, bone->positions + e->firstpartial, out + weighted);
            // Each bone adds its share: x of 8 at weight 0.25 and x of 4 at weight 0.75 give 2 + 3
            // = 5. The transformed parts are not projected themselves.
            for (int32_t k = 0; k < e->partialcount; k++) {
                const WeightedPoint& w = bone->weights[e->firstpartial + k];
                const FVector3& p = out[weighted + k];
                FVector3& target = out[w.point];
                target.x += w.weight * p.x;
                target.y += w.weight * p.y;
                target.z += w.weight * p.z;
            }
        }
    }
    // Can only be done once every bone has added its share.
    andcode &= projectat(base + blendfirst, object->blendedcount);
    if (!andcode) {
        const PolyAddEntry add = choice == 1 ? entries.addskinned : entries.add;
        // All meshes index the same block of points, so each gets the same start, unlike in
        // addobject.
        for (MeshNode* m = object->meshes; m; m = m->next)
            add(m, engine.ocoord + base, engine.clip1 + base, object->renderflag);
        engine.pointbase += total;
    }
}

// Fills out by bone number. A child is built on its parent's finished matrix, so the bone list
// must have parents before children; bones without a parent hang from root. angleflag chooses
// whether the four pose numbers are taken as an angle or a quaternion.
void poseobjectnodes(ObjectInstance* object, const ObjectMatrix* root, ObjectMatrix* out, int32_t angleflag)
{
    for (BoneNode* b = object->bones; b; b = b->next) {
        const ObjectMatrix* parent = b->parent ? &out[b->parent->number] : root;
        if (angleflag)
            anglepivotmatrix(&out[b->number], parent, b->pose[0], b->pose[1], b->pose[2], b->pose[3], &b->pivot);
        else
            quatpivotmatrix(&out[b->number], parent, b->pose[0], b->pose[1], b->pose[2], b->pose[3], &b->pivot);
    }
}

// Replaces the translation alone and returns the same matrix; a null vector sets it to zero.
ObjectMatrix* setviewtranslation(ObjectMatrix* matrix, const FVector3* vector)
{
    matrix->t[0] = vector ? vector->x : 0.0f;
    matrix->t[1] = vector ? vector->y : 0.0f;
    matrix->t[2] = vector ? vector->z : 0.0f;
    return matrix;
}

// Takes the sign of the cross product of the two edges at p1. Points (0,0), (10,0), (10,10) give
// 100 and return 1; in the opposite order they give -100 and return 0. Three points on one
// vertical or horizontal line return 0 early.
int isfrontfacing(const ProjectedPoint* p0, const ProjectedPoint* p1, const ProjectedPoint* p2)
{
    const float dx1 = p0->x - p1->x, dx2 = p2->x - p1->x;
    if (dx1 == 0.0f && dx2 == 0.0f)
        return 0;
    const float dy1 = p0->y - p1->y, dy2 = p2->y - p1->y;
    if (dy1 == 0.0f && dy2 == 0.0f)
        return 0;
    const float cross = dx2 * dy1 - dx1 * dy2;
    return std::signbit(cross) ? 0 : 1;
}

// Draws a group straight to the card. The ANDed codes skip a polygon wholly outside; the ORed
// codes tell one wholly inside, drawn directly, from one that must be clipped.
void drawpolygons3d(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull)
{
    (void)cull;   // culling on a card is a render state the scene sets
    const DriverVertex* v[4] = {&staging[0], &staging[1], &staging[2], &staging[3]};
    for (int32_t i = 0; i < group->polygoncount;) {
        const PolygonRecord& poly = group->polygons[i];
        if (poly.mesh) {
            drawmesh3d(poly, points, codes);
            // One mesh record stands for several polygons, so the loop steps over all of them, and
            // by at least 1 so that it moves on.
            i += poly.mesh->polygons > 0 ? poly.mesh->polygons : 1;
            continue;
        }
        i++;
        const uint32_t n = poly.count;
        if (n != 3 && n != 4)
            continue;
        uint8_t c[4];
        uint8_t andcode = 0xFF, orcode = 0;
        for (uint32_t k = 0; k < n; k++) {
            setstaging(points[poly.point[k]], &staging[k]);
            c[k] = codes[poly.point[k]];
            andcode &= c[k];
            orcode |= c[k];
        }
        if (andcode)
            continue;
        const ObjectMaterial* material = poly.material;
        const bool textured = material->drawmode != 0;
        if (textured) {
            selectmaterial(material);
            for (uint32_t k = 0; k < n; k++) {
                staging[k].u = poly.card.u[k];
                staging[k].v = poly.card.v[k];
            }
        } else {
            DTEX_settexture(0);
            for (DriverVertex& s : staging)
                s.colour = material->colour;
        }
        if (!orcode) {
            if (n == 4) {
                if (korven.KORVEN_drawquad)
                    korven.KORVEN_drawquad(v[0], v[1], v[2], v[3]);
            } else if (korven.KORVEN_drawtri) {
                korven.KORVEN_drawtri(v[0], v[1], v[2]);
            }
        } else if (n == 4) {
            drawclipquad(v, c);
        } else {
            drawcliptri(v, c);
        }
        // The staging vertices outlive the call, and textured polygons count on finding them
        // white.
        if (!textured)
            for (DriverVertex& s : staging)
                s.colour = 0xFFFFFFFF;
    }
}

void skippolyflush()
{
}

void skippolyflushstadium(int32_t sort)
{
    (void)sort;
}

// The caller brings points already projected, with their codes; the room checks are made in
// addobject and addskinnedobject, not here.
void polyadd(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull)
{
    entries.add(group, points, codes, cull);
}

void polyaddskinned(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull)
{
    entries.addskinned(group, points, codes, cull);
}

void polyflush()
{
    entries.flush();
}

void polyflushplayers()
{
    entries.flushplayers();
}

void polyflushstadium(int32_t sort)
{
    entries.flushstadium(sort);
}
