// The mascot's figure. Every piece is built about its bone's joint, so the
// joints of the motions' data place the limbs; a vertex where two pieces
// meet (shoulders, hips, neck) follows both bones half each, so the skin
// bends there instead of tearing. The viewer draws flat colours without
// lighting: each triangle takes a light, middle or dark shade of its colour
// from the way it faces at rest, which gives the figure its roundness.
#include "mascotfigure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "fe/viewer/viewerfiles.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"

namespace {

struct V {
    float x = 0, y = 0, z = 0;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(V a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V unit(V a)
{
    const float l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1.0f / l) : a;
}

constexpr float TURN = 6.2831853f;

// The kit and the lad in it.
constexpr uint32_t SHIRT = 0xE8641C, TRIM = 0xF4F4F0, SHORTS = 0x22306A, SKIN = 0xF2C49A, HAIR = 0x5A3418,
                   BOOT = 0x34343E, EYE = 0xFFFFFF, PUPIL = 0x141420, MOUTH = 0x8A2424, CHEEK = 0xF0A088,
                   OUTLINE = 0x2A1A14;

// Where the light comes from: above, to the left, in front.
const V LIGHT = unit({-0.45f, 0.6f, 0.65f});

// One share of a vertex: the bone and its part of the whole (0..1).
struct Share {
    int bone = 0;
    float part = 0;
};

class Figure {
public:
    MdlSpec model;

    Figure()
    {
        for (uint32_t i = 0; i < MASCOT_NODES; i++) {
            MdlNodeSpec n;
            n.sibling = i + 1 < MASCOT_NODES ? int32_t(i + 1) : -1;
            model.nodes.push_back(n);
        }
        MdlNodeSpec& skin = model.nodes[MASCOT_SKIN];
        skin.kind = MDLNODE_MESH;
        skin.skinned = 1;
        MdlNodeSpec& ball = model.nodes[MASCOT_BALL];
        ball.kind = MDLNODE_MESH;
        model.materials.push_back({MDLMAT_TEXTURE, 0, "ball"});
    }

    // A vertex of the skin at rest, following `bone`, or two bones.
    uint32_t vertex(V p, int bone, int other = 0, float otherpart = 0)
    {
        MdlNodeSpec& skin = model.nodes[MASCOT_SKIN];
        skin.vertices.insert(skin.vertices.end(), {p.x, p.y, p.z});
        shares.push_back({Share{bone, 1 - otherpart}, Share{other, otherpart}});
        return uint32_t(shares.size() - 1);
    }
    V at(uint32_t v) const
    {
        const std::vector<float>& p = model.nodes[MASCOT_SKIN].vertices;
        return {p[3 * v], p[3 * v + 1], p[3 * v + 2]};
    }

    // A triangle of the skin facing along `outward`, shaded by how it faces.
    void triangle(uint32_t a, uint32_t b, uint32_t c, V outward, uint32_t colour)
    {
        V n = cross(at(b) - at(a), at(c) - at(a));
        if (dot(n, outward) < 0) {
            std::swap(b, c);
            n = n * -1.0f;
        }
        MdlPolygonSpec p;
        p.material = shade(colour, dot(unit(n), LIGHT));
        p.vertex[0] = a;
        p.vertex[1] = b;
        p.vertex[2] = c;
        model.nodes[MASCOT_SKIN].polygons.push_back(p);
        if (outlining)
            outlined.push_back({a, b, c});
    }

    // The pieces built while this is set get a dark outline.
    bool outlining = false;

    // The outline: a shell a little outside the outlined pieces, turned
    // inside out. Only its far side faces the camera, so it is drawn before
    // the figure and shows as a dark rim around it.
    void outline(float thickness, uint32_t colour)
    {
        const size_t count = shares.size();
        std::vector<V> normals(count);
        for (const auto& t : outlined) {
            const V n = unit(cross(at(t[1]) - at(t[0]), at(t[2]) - at(t[0])));
            for (uint32_t v : t)
                normals[v] = normals[v] + n;
        }
        std::map<uint32_t, uint32_t> shell;
        auto outside = [&](uint32_t v) {
            const auto found = shell.find(v);
            if (found != shell.end())
                return found->second;
            const std::array<Share, 2> s = shares[v];
            const uint32_t w = vertex(at(v) + unit(normals[v]) * thickness, s[0].bone, s[1].bone, s[1].part);
            return shell[v] = w;
        };
        const std::vector<std::array<uint32_t, 3>> faces = outlined;
        for (const auto& t : faces) {
            const uint32_t a = outside(t[0]), b = outside(t[1]), c = outside(t[2]);
            const V n = cross(at(b) - at(a), at(c) - at(a));
            MdlPolygonSpec p;
            p.material = shade(colour, 0);
            p.vertex[0] = a;
            p.vertex[1] = c;   // turned inside out
            p.vertex[2] = b;
            if (dot(n, n) > 0)
                model.nodes[MASCOT_SKIN].polygons.push_back(p);
        }
    }
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, V outward, uint32_t colour)
    {
        triangle(a, b, c, outward, colour);
        triangle(a, c, d, outward, colour);
    }

    // Each bone's influences: every vertex it moves, in its own space.
    void bind(const float joints[][3])
    {
        for (uint32_t v = 0; v < shares.size(); v++)
            for (const Share& s : shares[v]) {
                if (s.part <= 0)
                    continue;
                MdlNodeSpec& bone = model.nodes[size_t(s.bone)];
                bone.kind = MDLNODE_SKIN;
                // The node's own transform is the rest pose.
                for (int k = 0; k < 3; k++)
                    bone.translation[k] = joints[s.bone][k];
                const V p = at(v) - V{joints[s.bone][0], joints[s.bone][1], joints[s.bone][2]};
                bone.influences.push_back(MdlInfluenceSpec{{p.x, p.y, p.z}, MASCOT_SKIN, v, 100 * s.part});
            }
    }

private:
    std::vector<std::array<Share, 2>> shares;
    std::vector<std::array<uint32_t, 3>> outlined;
    std::map<uint64_t, uint32_t> shades;

    // The material of a colour's shade: light facing the light, dark facing away.
    uint32_t shade(uint32_t colour, float facing)
    {
        const int level = facing > 0.45f ? 0 : facing > -0.25f ? 1 : 2;
        const uint64_t key = uint64_t(colour) << 2 | uint64_t(level);
        const auto found = shades.find(key);
        if (found != shades.end())
            return found->second;
        auto channel = [&](int shift) {
            const float c = float(colour >> shift & 0xFF);
            // Skin in shadow turns muddy: it darkens less.
            const float dark = colour == SKIN ? 0.86f : 0.74f;
            const float v = level == 0 ? c + (255 - c) * 0.28f : level == 1 ? c : c * dark;
            return uint32_t(v + 0.5f) << shift;
        };
        model.materials.push_back({MDLMAT_COLOUR, channel(16) | channel(8) | channel(0), ""});
        return shades[key] = uint32_t(model.materials.size() - 1);
    }
};

// A ring of a piece: its centre, its half widths across (x) and deep (z),
// the colour of the band above it, and the bones it follows.
struct Ring {
    V centre;
    float rx = 1, rz = 1;
    uint32_t colour = 0;
    int bone = 0, other = 0;
    float otherpart = 0;
};

struct Cap {
    bool closed = false;
    float rise = 0;   // the point's height over (or under) its ring
};

// A piece turned about the vertical: bands between the rings, `sides`
// vertices a ring, closed at either end by a point. `colour` may recolour a
// triangle by its centre and outward direction.
void lathe(Figure& f, const std::vector<Ring>& rings, int sides, Cap bottom, Cap top,
           const std::function<uint32_t(uint32_t, V, V)>& colour = nullptr)
{
    std::vector<std::vector<uint32_t>> at;
    for (const Ring& r : rings) {
        at.emplace_back();
        for (int k = 0; k < sides; k++) {
            const float a = TURN * (float(k) + 0.5f) / float(sides);
            at.back().push_back(f.vertex(r.centre + V{r.rx * std::sin(a), 0, r.rz * std::cos(a)}, r.bone, r.other,
                                         r.otherpart));
        }
    }
    auto paint = [&](uint32_t c, V centre, V out) { return colour ? colour(c, centre, out) : c; };
    for (size_t i = 0; i + 1 < rings.size(); i++)
        for (int k = 0; k < sides; k++) {
            const int k1 = (k + 1) % sides;
            const uint32_t a = at[i][size_t(k)], b = at[i][size_t(k1)], c = at[i + 1][size_t(k1)],
                           d = at[i + 1][size_t(k)];
            const V middle = (f.at(a) + f.at(b) + f.at(c) + f.at(d)) * 0.25f;
            const V axis = (rings[i].centre + rings[i + 1].centre) * 0.5f;
            V out = middle - axis;
            out.y = 0;
            // A band that narrows steeply faces up (or down) as much as out.
            const float slope = (std::fabs(rings[i].rx - rings[i + 1].rx) + std::fabs(rings[i].rz - rings[i + 1].rz)) /
                                std::max(0.01f, std::fabs(rings[i + 1].centre.y - rings[i].centre.y));
            const float up = rings[i + 1].rx + rings[i + 1].rz < rings[i].rx + rings[i].rz ? 1.0f : -1.0f;
            out = unit(out) + V{0, up * std::min(slope, 4.0f) * 0.25f, 0};
            const uint32_t c2 = paint(rings[i].colour, middle, unit(out));
            f.quad(a, b, c, d, out, c2);
        }
    auto close = [&](size_t ring, Cap cap, float sign) {
        if (!cap.closed)
            return;
        const Ring& r = rings[ring];
        const uint32_t tip = f.vertex(r.centre + V{0, sign * cap.rise, 0}, r.bone, r.other, r.otherpart);
        for (int k = 0; k < sides; k++) {
            const uint32_t a = at[ring][size_t(k)], b = at[ring][size_t((k + 1) % sides)];
            const V middle = (f.at(a) + f.at(b) + f.at(tip)) * (1.0f / 3);
            const V out = unit(middle - r.centre + V{0, sign * 0.3f, 0});
            f.triangle(a, b, tip, out, paint(r.colour, middle, out));
        }
    };
    close(0, bottom, -1);
    close(rings.size() - 1, top, 1);
}

// An ellipsoid about `centre`: rings from the bottom point to the top one.
void ellipsoid(Figure& f, V centre, V radii, int sides, int bands, uint32_t colour, int bone,
               const std::function<uint32_t(uint32_t, V, V)>& paint = nullptr)
{
    std::vector<Ring> rings;
    for (int i = 1; i < bands; i++) {
        const float lat = TURN / 2 * (float(i) / float(bands) - 0.5f);
        Ring r;
        r.centre = centre + V{0, radii.y * std::sin(lat), 0};
        r.rx = radii.x * std::cos(lat);
        r.rz = radii.z * std::cos(lat);
        r.colour = colour;
        r.bone = bone;
        rings.push_back(r);
    }
    const float pole = radii.y * (1 - std::sin(TURN / 2 * (0.5f - 1.0f / float(bands))));
    lathe(f, rings, sides, {true, pole}, {true, pole}, paint);
}

// A flat oval on the surface at `centre`, facing `normal`, `up` its upright.
void disc(Figure& f, V centre, V normal, V up, float rx, float ry, uint32_t colour, int bone, int sides = 8,
          bool lowerhalf = false)
{
    const V across = unit(cross(up, normal));
    const V upright = unit(cross(normal, across));
    const uint32_t middle = f.vertex(centre, bone);
    std::vector<uint32_t> rim;
    const int points = lowerhalf ? sides + 1 : sides;
    for (int k = 0; k < points; k++) {
        const float a = lowerhalf ? TURN / 2 * float(k) / float(sides) : TURN * float(k) / float(sides);
        const float s = lowerhalf ? -std::sin(a) : std::sin(a);
        rim.push_back(f.vertex(centre + across * (rx * std::cos(a)) + upright * (ry * s), bone));
    }
    for (int k = 0; k + 1 < points + (lowerhalf ? 0 : 1); k++)
        f.triangle(middle, rim[size_t(k)], rim[size_t((k + 1) % points)], normal, colour);
}

// A block from its eight corners (x from bit 0, y from bit 1, z from bit 2).
void block(Figure& f, const V corners[8], uint32_t colour, int bone)
{
    uint32_t v[8];
    for (int k = 0; k < 8; k++)
        v[k] = f.vertex(corners[k], bone);
    V centre;
    for (int k = 0; k < 8; k++)
        centre = centre + corners[k] * 0.125f;
    static const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (const auto& q : faces) {
        const V middle = (corners[q[0]] + corners[q[1]] + corners[q[2]] + corners[q[3]]) * 0.25f;
        f.quad(v[q[0]], v[q[1]], v[q[2]], v[q[3]], middle - centre, colour);
    }
}

// A cone from a ring of `sides` about `base` to `tip`: a tuft of hair.
void tuft(Figure& f, V base, float radius, V tip, uint32_t colour, int bone)
{
    const V axis = unit(tip - base);
    const V across = unit(cross(axis, V{0, 0, 1}));
    const V other = cross(axis, across);
    const uint32_t top = f.vertex(tip, bone);
    uint32_t rim[4];
    for (int k = 0; k < 4; k++) {
        const float a = TURN * float(k) / 4;
        rim[k] = f.vertex(base + across * (radius * std::cos(a)) + other * (radius * std::sin(a)), bone);
    }
    for (int k = 0; k < 4; k++) {
        const V middle = (f.at(rim[k]) + f.at(rim[(k + 1) % 4]) + tip) * (1.0f / 3);
        f.triangle(rim[k], rim[(k + 1) % 4], top, middle - (base + (tip - base) * 0.3f), colour);
    }
}

V joint(const float joints[][3], int node)
{
    return {joints[node][0], joints[node][1], joints[node][2]};
}

void torso(Figure& f, V hips)
{
    // height over the hips, half width, half depth, colour
    const float bands[][4] = {
        {-1.45f, 1.85f, 1.25f, SHORTS}, {-0.4f, 2.0f, 1.35f, SHORTS}, {0.45f, 2.0f, 1.32f, SHORTS},
        {0.5f, 2.12f, 1.44f, SHIRT},    {2.3f, 2.22f, 1.5f, SHIRT},   {3.8f, 2.15f, 1.42f, SHIRT},
        {4.6f, 1.55f, 1.05f, SHIRT},    {4.9f, 0.8f, 0.66f, TRIM},
    };
    std::vector<Ring> rings;
    for (const auto& b : bands)
        rings.push_back(Ring{hips + V{0, b[0], 0}, b[1], b[2], uint32_t(b[3]), MASCOT_BODY});
    lathe(f, rings, 10, {true, 0.2f}, {true, 0.05f});
}

void neckandhead(Figure& f, V neck)
{
    lathe(f, {Ring{neck + V{0, -0.45f, 0}, 0.55f, 0.5f, SKIN, MASCOT_BODY, MASCOT_HEAD, 0.5f},
              Ring{neck + V{0, 0.7f, 0}, 0.5f, 0.45f, SKIN, MASCOT_HEAD}},
          8, {}, {});
    const V centre = neck + V{0, 2.3f, 0.1f};
    const V radii{2.35f, 2.2f, 2.15f};
    // The hair covers the crown and the back down to the ears.
    f.outlining = true;
    ellipsoid(f, centre, radii, 12, 8, SKIN, MASCOT_HEAD, [&](uint32_t c, V middle, V) {
        const V d = middle - centre;
        const V out = unit({d.x / radii.x, d.y / radii.y, d.z / radii.z});
        return out.y > 0.5f || (out.z < -0.05f && out.y > -0.3f) || (out.y > 0.25f && std::fabs(out.x) > 0.6f) ? HAIR
                                                                                                                : c;
    });
    f.outlining = false;
    // A point on the head's surface in a direction, and the way it faces.
    auto surface = [&](V d, float lift, V& normal) {
        d = unit(d);
        normal = unit({d.x / radii.x, d.y / radii.y, d.z / radii.z});
        return centre + V{d.x * radii.x, d.y * radii.y, d.z * radii.z} + normal * lift;
    };
    const V up{0, 1, 0};
    V n;
    for (float side : {-1.0f, 1.0f}) {
        V p = surface({side * 0.36f, 0.14f, 0.92f}, 0.04f, n);
        disc(f, p, n, up, 0.46f, 0.6f, EYE, MASCOT_HEAD);
        // Well clear of the white, which turns nearer than its middle as the head tips.
        p = surface({side * 0.33f, 0.1f, 0.94f}, 0.22f, n);
        disc(f, p, n, up, 0.22f, 0.3f, PUPIL, MASCOT_HEAD, 6);
        p = surface({side * 0.62f, -0.22f, 0.76f}, 0.03f, n);
        disc(f, p, n, up, 0.34f, 0.22f, CHEEK, MASCOT_HEAD, 6);
        p = surface({side, 0.0f, 0.05f}, -0.1f, n);
        ellipsoid(f, p, {0.3f, 0.55f, 0.45f}, 6, 4, SKIN, MASCOT_HEAD);
    }
    V p = surface({0, -0.42f, 0.9f}, 0.04f, n);
    disc(f, p, n, up, 0.75f, 0.5f, MOUTH, MASCOT_HEAD, 8, true);
    p = surface({0, -0.08f, 1}, -0.12f, n);
    ellipsoid(f, p, {0.32f, 0.3f, 0.4f}, 6, 4, SKIN, MASCOT_HEAD);
    // Tufts standing up from the crown, a cartoon's hair.
    const float tufts[][6] = {
        {-0.55f, 0.8f, 0.25f, -0.5f, 1.1f, 0.5f}, {0.0f, 0.85f, 0.3f, 0.1f, 1.25f, 0.55f},
        {0.55f, 0.8f, 0.2f, 0.6f, 1.05f, 0.35f},  {-0.3f, 0.8f, -0.45f, -0.35f, 0.95f, -0.9f},
        {0.35f, 0.82f, -0.4f, 0.45f, 0.95f, -0.85f},
    };
    for (const auto& t : tufts) {
        const V base = surface({t[0], t[1], t[2]}, -0.15f, n);
        const V tip = centre + V{t[3] * radii.x, t[4] * radii.y, t[5] * radii.z};
        tuft(f, base, 0.55f, tip, HAIR, MASCOT_HEAD);
    }
}

void arm(Figure& f, V shoulder, float side, int bone)
{
    // across (outward), height from the shoulder, radius, colour
    const float bands[][4] = {
        {0.0f, 0.3f, 0.74f, SHIRT}, {0.06f, -0.9f, 0.7f, SHIRT},  {0.12f, -1.45f, 0.73f, TRIM},
        {0.14f, -1.7f, 0.42f, SKIN}, {0.24f, -3.0f, 0.4f, SKIN},  {0.28f, -3.15f, 0.56f, SKIN},
        {0.3f, -3.85f, 0.55f, SKIN},
    };
    std::vector<Ring> rings;
    for (const auto& b : bands) {
        Ring r{shoulder + V{side * b[0], b[1], 0}, b[2], b[2] * 0.95f, uint32_t(b[3]), bone};
        if (b[1] > 0) {
            r.bone = MASCOT_BODY;
            r.other = bone;
            r.otherpart = 0.5f;
        }
        rings.push_back(r);
    }
    lathe(f, rings, 8, {true, 0.45f}, {true, 0.4f});
}

void leg(Figure& f, V hip, int bone)
{
    const float bands[][3] = {
        {0.3f, 1.0f, SHORTS},  {-1.3f, 1.02f, SHORTS}, {-1.36f, 0.55f, SKIN}, {-2.2f, 0.5f, SKIN},
        {-2.26f, 0.57f, TRIM}, {-2.6f, 0.57f, TRIM},   {-2.66f, 0.55f, SHIRT}, {-3.75f, 0.47f, SHIRT},
    };
    std::vector<Ring> rings;
    for (const auto& b : bands) {
        Ring r{hip + V{0, b[0], 0}, b[1], b[1], uint32_t(b[2]), bone};
        if (b[0] > 0) {
            r.bone = MASCOT_BODY;
            r.other = bone;
            r.otherpart = 0.5f;
        }
        rings.push_back(r);
    }
    lathe(f, rings, 8, {true, 0.1f}, {});
    // The boot: heel to toe, the toe lower and rounder.
    const float y0 = hip.y - 4.4f, x = hip.x;
    const V corners[8] = {
        {x - 0.55f, y0, hip.z - 0.7f},          {x + 0.55f, y0, hip.z - 0.7f},
        {x - 0.5f, y0 + 0.8f, hip.z - 0.6f},    {x + 0.5f, y0 + 0.8f, hip.z - 0.6f},
        {x - 0.6f, y0, hip.z + 1.45f},          {x + 0.6f, y0, hip.z + 1.45f},
        {x - 0.5f, y0 + 0.55f, hip.z + 1.3f},   {x + 0.5f, y0 + 0.55f, hip.z + 1.3f},
    };
    block(f, corners, BOOT, bone);
}

// The ball: a sphere about its node's origin, textured all round.
void ball(MdlSpec& m)
{
    constexpr int SIDES = 10, BANDS = 6;
    constexpr float R = 1.0f;
    MdlNodeSpec& n = m.nodes[MASCOT_BALL];
    auto point = [&](int k, int i) {
        const float lon = TURN * float(k) / SIDES, lat = TURN / 2 * (float(i) / BANDS - 0.5f);
        return V{R * std::cos(lat) * std::sin(lon), R * std::sin(lat), R * std::cos(lat) * std::cos(lon)};
    };
    auto corner = [&](int k, int i, float uv[2]) {
        const V p = point(k, i);
        n.vertices.insert(n.vertices.end(), {p.x, p.y, p.z});
        uv[0] = float(k) / SIDES;
        uv[1] = 1 - float(i) / BANDS;
        return uint32_t(n.vertices.size() / 3 - 1);
    };
    for (int i = 0; i < BANDS; i++)
        for (int k = 0; k < SIDES; k++) {
            // Two triangles a cell, facing out; none at a pole's point.
            const int cells[2][3][2] = {{{k, i}, {k + 1, i}, {k + 1, i + 1}}, {{k, i}, {k + 1, i + 1}, {k, i + 1}}};
            for (int t = 0; t < 2; t++) {
                if ((t == 0 && i == 0) || (t == 1 && i == BANDS - 1))
                    continue;
                MdlPolygonSpec p;
                p.material = 0;
                V centre;
                for (int c = 0; c < 3; c++) {
                    p.vertex[c] = corner(cells[t][c][0], cells[t][c][1], &p.uv[2 * c]);
                    centre = centre + point(cells[t][c][0], cells[t][c][1]) * (1.0f / 3);
                }
                const V a = point(cells[t][0][0], cells[t][0][1]), b = point(cells[t][1][0], cells[t][1][1]),
                        c = point(cells[t][2][0], cells[t][2][1]);
                if (dot(cross(b - a, c - a), centre) < 0) {
                    std::swap(p.vertex[1], p.vertex[2]);
                    std::swap(p.uv[2], p.uv[4]);
                    std::swap(p.uv[3], p.uv[5]);
                }
                n.polygons.push_back(p);
            }
        }
}

}  // namespace

MdlSpec buildmascotfigure(const float joints[][3])
{
    Figure f;
    // Only the round pieces are outlined: a limb swung towards the eye would
    // bring its shell's far side before its near side in the painter's order.
    f.outlining = true;
    torso(f, joint(joints, MASCOT_BODY));
    f.outlining = false;
    leg(f, joint(joints, MASCOT_LEFTLEG), MASCOT_LEFTLEG);
    leg(f, joint(joints, MASCOT_RIGHTLEG), MASCOT_RIGHTLEG);
    arm(f, joint(joints, MASCOT_LEFTARM), -1, MASCOT_LEFTARM);
    arm(f, joint(joints, MASCOT_RIGHTARM), 1, MASCOT_RIGHTARM);
    neckandhead(f, joint(joints, MASCOT_HEAD));
    f.outline(0.16f, OUTLINE);
    f.bind(joints);
    ball(f.model);
    return f.model;
}

std::vector<uint8_t> mascotballshape()
{
    constexpr int width = 32, height = 16;
    // Dark patches where the twelve corners of an icosahedron point.
    std::vector<V> corners;
    const float g = 1.618034f;
    for (float a : {-1.0f, 1.0f})
        for (float b : {-g, g}) {
            corners.push_back(unit({0, a, b}));
            corners.push_back(unit({a, b, 0}));
            corners.push_back(unit({b, 0, a}));
        }
    std::vector<uint8_t> px;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const float lon = TURN * (float(x) + 0.5f) / float(width);
            const float lat = TURN / 2 * (0.5f - (float(y) + 0.5f) / float(height));
            const V d{std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
            float best = -1;
            for (const V& c : corners)
                best = std::max(best, dot(c, d));
            const uint32_t c = best > 0.92f ? 0x181818u : best > 0.9f ? 0x808080u : 0xF8F8F8u;
            px.insert(px.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        }
    return buildshapebytes(SHAPE_24BIT, width, height, px);
}
