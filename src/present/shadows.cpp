#include "present/shadows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lib/core/maths.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/project3d.h"
#include "lib/gfx/shape.h"
#include "match/matchstate.h"
#include "present/display.h"
#include "present/figures.h"
#include "present/fileslots.h"
#include "present/objects.h"
#include "present/palettes.h"
#include "present/pitch.h"
#include "present/shellcalls.h"
#include "present/sprites.h"
#include "present/texpages.h"
#include "present/venue.h"

namespace {

constexpr int ITEM_SHADOWMODEL = 28;
constexpr uint8_t CHEAT_FLAMINGBALL = 0x40;
constexpr uint32_t SHADOWMODEL_COLOUR = 0xFF0000FE;
constexpr float SPOT_SIDE = 43.2f;
constexpr float NEAREST = 1.0f;

// The base quads: a long one for far figures and one that starts away from
// the feet for near ones (the legs' triangles reach it).
constexpr ShadowCorner LONGBASE[4] = {{80, 600}, {-80, 600}, {-80, -10}, {80, -10}};
constexpr ShadowCorner NEARBASE[4] = {{60, 560}, {-60, 560}, {-60, 300}, {60, 300}};

struct ShadowState {
    ObjectInstance* model = nullptr;
    int32_t leftfoot = -1, rightfoot = -1;
    TexturePiece longpiece{}, nearpiece{};
    bool haslong = false, hasnear = false;
    int32_t floodlit = 0;
    uint32_t colour = SHADOW_DAYCOLOUR;
    float height = 0.0f;
    ShadowCorner quads[2][SHADOW_HEADINGS][4]{};   // [long][k]
};
ShadowState shadow;

struct SpotState {
    TexturePiece piece{};
    bool found = false;
    uint8_t remap[256]{};
    bool remapped = false;
};
SpotState spot;

int32_t cheats()
{
    const uint8_t* options = getoptionbytes();
    return options ? options[OPTIONBYTE_CHEATS] : 0;
}

// A piece of the pitch's misc page, copied so that it outlives a page rebuild.
bool findmiscpiece(const char* name, TexturePiece* out)
{
    const int32_t page = getmisc1page();
    return page >= 0 && copypiecefor(name, &page, 1, out) != 0;
}

void rotatequad(const ShadowCorner* base, int32_t angle, ShadowCorner* out)
{
    ObjectMatrix m;
    anglematrix(&m, 0, angle, 0);
    FVector3 in[4], turned[4];
    for (int i = 0; i < 4; i++)
        in[i] = {base[i].x, 0.0f, base[i].z};
    transformpoints(&m, 4, in, turned);
    for (int i = 0; i < 4; i++)
        out[i] = {turned[i].x, turned[i].z};
}

float cross(ShadowCorner o, ShadowCorner a, ShadowCorner b)
{
    return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
}

// Inside or on the border of triangle (a, b, c), whichever way it turns.
bool insidetriangle(ShadowCorner p, ShadowCorner a, ShadowCorner b, ShadowCorner c)
{
    const float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

// Where segments p0-p1 and q0-q1 cross, when they do.
bool segmentscross(ShadowCorner p0, ShadowCorner p1, ShadowCorner q0, ShadowCorner q1, ShadowCorner* at)
{
    const float rx = p1.x - p0.x, rz = p1.z - p0.z, sx = q1.x - q0.x, sz = q1.z - q0.z;
    const float denom = rx * sz - rz * sx;
    if (denom == 0.0f)
        return false;
    const float t = ((q0.x - p0.x) * sz - (q0.z - p0.z) * sx) / denom;
    const float u = ((q0.x - p0.x) * rz - (q0.z - p0.z) * rx) / denom;
    if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f)
        return false;
    *at = {p0.x + t * rx, p0.z + t * rz};
    return true;
}

// Projects ground points; false when any lies nearer than the near limit.
bool projectground(const ObjectMatrix* camera, const FVector3& at, const ShadowCorner* corners, int n,
                   SpriteCorner* screen, float* depths)
{
    FVector3 world[4], cam[4];
    ScreenPoint sp[4];
    for (int i = 0; i < n; i++)
        world[i] = {at.x + corners[i].x, shadow.height, at.z + corners[i].z};
    transformproject(camera, n, world, sp, cam);
    for (int i = 0; i < n; i++) {
        if (cam[i].z < NEAREST)
            return false;
        screen[i] = {sp[i].x, sp[i].y};
        depths[i] = cam[i].z;
    }
    return true;
}

// A quad is drawn only when all of it lies in front of the eye: a corner
// behind it has no place on the screen.
void drawquad(const ObjectMatrix* camera, const FVector3& at, const ShadowCorner* quad, const TexturePiece& piece)
{
    SpriteCorner screen[4];
    float depths[4];
    if (projectground(camera, at, quad, 4, screen, depths))
        drawpiecequadas(&piece, screen, depths, SPRITE_SHADOW);
}

void drawlegtriangle(const ObjectMatrix* camera, const ShadowCorner* corners)
{
    SpriteCorner screen[3];
    float depths[3];
    const FVector3 origin{0.0f, 0.0f, 0.0f};
    if (!projectground(camera, origin, corners, 3, screen, depths))
        return;
    if (use3dcard) {
        drawflattri(shadow.colour, screen, depths);
        return;
    }
    PolyPoint p[3];
    for (int i = 0; i < 3; i++)
        p[i] = {int32_t(std::lround(screen[i].x)), int32_t(std::lround(screen[i].y))};
    // The filler's shadow mode darkens through the translate table, which
    // holds the last figure's kit colours: it lends the shadow table for the
    // triangle.
    uint8_t kit[256], shade[256];
    gettranslatetable(kit);
    getshadowtable(shade);
    settranslatetable(shade);
    fillpoly(0, 3, p, 0, FILLMODE_SHADOW);
    settranslatetable(kit);
}

// The quads a shadow is drawn with: one by day, four diagonals under lights.
int32_t lightquads(int32_t* ks)
{
    if (!shadow.floodlit) {
        ks[0] = SHADOW_DAYQUAD;
        return 1;
    }
    ks[0] = 1;
    ks[1] = 3;
    ks[2] = 5;
    ks[3] = 7;
    return 4;
}

// A foot on the ground: its bone's camera-space position taken back to the world.
bool footpoint(const ObjectMatrix* back, const ObjectMatrix* bones, int32_t bone, ShadowCorner* out)
{
    if (bone < 0 || bone >= OBJ_MAXBONES)
        return false;
    const FVector3 c{bones[bone].t[0], bones[bone].t[1], bones[bone].t[2]};
    FVector3 w;
    transformpoints(back, 1, &c, &w);
    *out = {w.x, w.z};
    return true;
}

}  // namespace

void loadshadowmodel()
{
    freeshadowmodel();
    uint32_t size = 0;
    const void* data = getitemdata(ITEM_SHADOWMODEL, &size);
    shadow.model = data ? loadobject(data, size, 0, SLOTCLASS_MODELS) : nullptr;
    if (shadow.model) {
        resetbones(shadow.model);
        // Drawn as one dark colour, whatever the file says.
        for (int32_t i = 0; i < shadow.model->materialcount; i++) {
            ObjectMaterial& m = shadow.model->materials[i];
            m.colour = SHADOWMODEL_COLOUR;
            m.kind = 0;
            m.drawmode = 0;
        }
        const BoneNode* left = findbone(shadow.model, "LFoot");
        const BoneNode* right = findbone(shadow.model, "RFoot");
        shadow.leftfoot = left ? left->number : -1;
        shadow.rightfoot = right ? right->number : -1;
    }
    lookupshadowpieces();
    setshadowlightmode();
}

void lookupshadowpieces()
{
    shadow.haslong = findmiscpiece("lshd", &shadow.longpiece);
    shadow.hasnear = findmiscpiece("mshd", &shadow.nearpiece);
    spot.found = findmiscpiece("dot1", &spot.piece);
}

// The misc page the pieces came from goes with the scene: nothing may draw
// them until the next scene looks them up again.
void forgetshadowpieces()
{
    shadow.haslong = shadow.hasnear = false;
    shadow.longpiece = shadow.nearpiece = TexturePiece{};
    spot.found = spot.remapped = false;
    spot.piece = TexturePiece{};
}

ObjectInstance* getshadowmodel()
{
    return shadow.model;
}

void freeshadowmodel()
{
    shadow.model = freeobject(shadow.model);
    shadow.leftfoot = shadow.rightfoot = -1;
    // The pictures live in the pitch page's file, which goes with the match.
    shadow.haslong = shadow.hasnear = false;
}

void setshadowlightmode()
{
    int32_t venue = 0, lighting = 0, weather = 0;
    getvenue(&venue, &lighting, &weather);
    shadow.floodlit = (lighting == 2 || lighting == 3) && !(cheats() & CHEAT_FLAMINGBALL) ? 1 : 0;
    shadow.colour = shadow.floodlit ? SHADOW_NIGHTCOLOUR : SHADOW_DAYCOLOUR;
}

int32_t getshadowlightmode()
{
    return shadow.floodlit;
}

uint32_t getshadowcolour()
{
    return shadow.colour;
}

void setshadowheight(float height)
{
    shadow.height = height;
}

void buildshadowquads()
{
    const ShadowCorner* bases[2] = {NEARBASE, LONGBASE};
    for (int t = 0; t < 2; t++) {
        std::memcpy(shadow.quads[t][0], bases[t], sizeof shadow.quads[t][0]);
        for (int k = 1; k < SHADOW_HEADINGS; k++)
            rotatequad(bases[t], k * 128, shadow.quads[t][k]);
    }
}

void aimshadows(int32_t heading, int32_t elevation)
{
    float length = 400.0f * floattan(float(elevation) / 1024.0f);
    // Straight up or below the ground the tangent is no length at all.
    if (!(length < 600.0f))
        length = 600.0f;
    if (length < 0.0f)
        length = 0.0f;
    const float f = length / 600.0f;
    const ShadowCorner longbase[4] = {{80, length}, {-80, length}, {-80, -10 * f}, {80, -10 * f}};
    const ShadowCorner nearbase[4] = {{60, 560 * f}, {-60, 560 * f}, {-60, 300 * f}, {60, 300 * f}};
    const int32_t angle = ((heading % 1024) + 1024) % 1024;
    rotatequad(longbase, angle, shadow.quads[1][SHADOW_DAYQUAD]);
    rotatequad(nearbase, angle, shadow.quads[0][SHADOW_DAYQUAD]);
}

const ShadowCorner* getshadowquad(int32_t longtable, int32_t k)
{
    return shadow.quads[longtable ? 1 : 0][std::clamp(k, 0, SHADOW_HEADINGS - 1)];
}

int32_t shadowlegtriangles(ShadowCorner a, ShadowCorner b, ShadowCorner left, ShadowCorner right,
                           ShadowCorner out[2][3])
{
    // A foot inside the other's triangle is covered by it.
    if (insidetriangle(left, a, b, right)) {
        out[0][0] = a, out[0][1] = b, out[0][2] = right;
        return 1;
    }
    if (insidetriangle(right, a, b, left)) {
        out[0][0] = a, out[0][1] = b, out[0][2] = left;
        return 1;
    }
    // The foot nearer a takes a's side.
    const float dx = b.x - a.x, dz = b.z - a.z;
    ShadowCorner first = left, second = right;
    if ((left.x - a.x) * dx + (left.z - a.z) * dz > (right.x - a.x) * dx + (right.z - a.z) * dz)
        std::swap(first, second);
    out[0][0] = a, out[0][1] = b, out[0][2] = first;
    out[1][0] = a, out[1][1] = b, out[1][2] = second;
    // The inner edges cross: the second triangle starts at the crossing, on
    // the first one's edge, and the two only touch.
    ShadowCorner at;
    if (segmentscross(b, first, a, second, &at))
        out[1][0] = at;
    return 2;
}

void drawplayershadow(const ObjectMatrix* camera, const ObjectMatrix* bones, const FVector3& world, int32_t level)
{
    int32_t ks[4];
    const int32_t n = lightquads(ks);
    const bool near = (level == 1 || level == 2) && bones && shadow.leftfoot >= 0 && shadow.rightfoot >= 0;
    if (!near) {
        for (int32_t i = 0; i < n && shadow.haslong; i++)
            drawquad(camera, world, shadow.quads[1][ks[i]], shadow.longpiece);
        return;
    }
    ObjectMatrix back;
    invertmatrix(camera, &back);
    ShadowCorner feet[2];
    if (!footpoint(&back, bones, shadow.leftfoot, &feet[0]) || !footpoint(&back, bones, shadow.rightfoot, &feet[1]))
        return;
    for (int32_t i = 0; i < n; i++) {
        const ShadowCorner* q = shadow.quads[0][ks[i]];
        if (shadow.hasnear)
            drawquad(camera, world, q, shadow.nearpiece);
        const ShadowCorner a{world.x + q[2].x, world.z + q[2].z}, b{world.x + q[3].x, world.z + q[3].z};
        ShadowCorner tris[2][3];
        const int32_t count = shadowlegtriangles(a, b, feet[0], feet[1], tris);
        for (int32_t t = 0; t < count; t++)
            drawlegtriangle(camera, tris[t]);
    }
}

void setupspots()
{
    spot.found = findmiscpiece("dot1", &spot.piece);
    spot.remapped = false;
}

void remapspottexture()
{
    // The card takes the spot's own colours; software maps them to the screen.
    if (use3dcard || !spot.found || !spot.piece.shape)
        return;
    if (shapetypeof(spot.piece.shape) != SHAPE_8BIT)
        return;
    remapshape(const_cast<ShapeHeader*>(spot.piece.shape), 0, 1, 0);
    spot.remapped = true;
}

void drawspots(const ObjectMatrix* view)
{
    if (!spot.found)
        return;
    for (const PitchVector& p : matchstate.pitch.penaltyspots) {
        const float x = float(p.x) * 4.0f, z = float(p.z) * 4.0f;
        const FVector3 corners[4] = {
            {x + SPOT_SIDE, 0.0f, z + SPOT_SIDE}, {x, 0.0f, z + SPOT_SIDE}, {x, 0.0f, z}, {x + SPOT_SIDE, 0.0f, z}};
        FVector3 cam[4];
        ScreenPoint sp[4];
        transformproject(view, 4, corners, sp, cam);
        if (!(cam[0].z > NEAREST))
            continue;
        SpriteCorner screen[4];
        float depths[4];
        for (int i = 0; i < 4; i++) {
            screen[i] = {sp[i].x, sp[i].y};
            depths[i] = cam[i].z;
        }
        drawpiecequadas(&spot.piece, screen, depths, SPRITE_TRANSPARENT);
    }
}
