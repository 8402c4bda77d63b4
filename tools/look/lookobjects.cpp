// The rigid furniture of the ground: goals with their nets, the corner flag,
// the set-piece arrow, the trophies, the stands and the advertising boards.
#include <algorithm>
#include <cmath>

#include "look/look.h"

namespace look {

namespace {

constexpr double OBJECTSPI = 3.14159265358979323846;

struct Builder {
    ObjWriteNode node{OBJNODE_MESH, "", -1, {}, {}, {}, {}};
    explicit Builder(const char* name) { node.name = name; }
    uint32_t point(double x, double y, double z)
    {
        node.points.push_back({objfix(x), objfix(y), objfix(z)});
        return uint32_t(node.points.size() - 1);
    }
    // A quad with the whole picture (u 0..1 left to right, v 1 at the top):
    // a at the bottom left, then round.
    void quad(uint32_t material, uint32_t a, uint32_t b, uint32_t c, uint32_t d, double u0 = 0, double u1 = 1,
              double v0 = 0, double v1 = 1)
    {
        node.polygons.push_back({1, material,
                                 {{a, objfix(u0), objfix(v0)},
                                  {b, objfix(u1), objfix(v0)},
                                  {c, objfix(u1), objfix(v1)},
                                  {d, objfix(u0), objfix(v1)}}});
    }
    void quadpts(uint32_t material, const double p[4][3], bool twosided = false)
    {
        uint32_t i[4];
        for (int k = 0; k < 4; k++)
            i[k] = point(p[k][0], p[k][1], p[k][2]);
        quad(material, i[0], i[1], i[2], i[3]);
        if (twosided)
            quad(material, i[1], i[0], i[3], i[2]);
    }
    // A box, every face outward.
    void box(uint32_t material, double x0, double y0, double z0, double x1, double y1, double z1)
    {
        uint32_t p[8];
        for (int i = 0; i < 8; i++)
            p[i] = point(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
        quad(material, p[0], p[4], p[6], p[2]);
        quad(material, p[5], p[1], p[3], p[7]);
        quad(material, p[1], p[0], p[2], p[3]);
        quad(material, p[4], p[5], p[7], p[6]);
        quad(material, p[2], p[6], p[7], p[3]);
        quad(material, p[1], p[5], p[4], p[0]);
    }
    // A grid of quads between four corners (bottom left, bottom right, top
    // right, top left), each cell showing the whole picture: nets repeat.
    void grid(uint32_t material, const double c[4][3], int cols, int rows, bool inward)
    {
        auto at = [&](double s, double t, int k) {
            const double bottom = c[0][k] + (c[1][k] - c[0][k]) * s;
            const double top = c[3][k] + (c[2][k] - c[3][k]) * s;
            return bottom + (top - bottom) * t;
        };
        const uint32_t base = uint32_t(node.points.size());
        for (int j = 0; j <= rows; j++)
            for (int i = 0; i <= cols; i++) {
                const double s = double(i) / cols, t = double(j) / rows;
                point(at(s, t, 0), at(s, t, 1), at(s, t, 2));
            }
        const uint32_t w = uint32_t(cols + 1);
        for (uint32_t j = 0; j < uint32_t(rows); j++)
            for (uint32_t i = 0; i < uint32_t(cols); i++) {
                const uint32_t a = base + j * w + i;
                if (inward)
                    quad(material, a + 1, a, a + w, a + w + 1);
                else
                    quad(material, a, a + 1, a + w + 1, a + w);
            }
    }
};

}  // namespace

// ---- goals -------------------------------------------------------------------------------

ObjWriteFile goalmodel(int kind, bool inner)
{
    // Model units: the mouth 4.72 wide, 1.6 high; the net slopes back from
    // 0.76 at the bar to 1.52 on the ground. The loader scales by height.
    ObjWriteFile f;
    f.materials = {{1, 245, 245, 245, "post"}, {1, 230, 230, 230, "ball"}};
    Builder b("goal");
    constexpr double W = 2.36, H = 1.6, T = 0.07;
    b.box(0, -W - T, 0, -T, -W, H, 0);   // posts
    b.box(0, W, 0, -T, W + T, H, 0);
    b.box(0, -W - T, H - T, -T, W + T, H, 0);   // crossbar
    // Back stanchions and the ground bar hold the net.
    b.box(0, -W - 0.03, 0, 1.5, -W, 0.03, 1.54);
    b.box(0, W, 0, 1.5, W + 0.03, 0.03, 1.54);
    b.box(0, -W, 0, 1.5, W, 0.03, 1.54);
    const double back[4][3] = {{-W, 0, 1.52}, {W, 0, 1.52}, {W, H, 0.76}, {-W, H, 0.76}};
    const double sidea[4][3] = {{W, 0, 0}, {W, 0, 1.52}, {W, H, 0.76}, {W, H, 0}};
    const double sideb[4][3] = {{-W, 0, 1.52}, {-W, 0, 0}, {-W, H, 0}, {-W, H, 0.76}};
    const double roof[4][3] = {{-W, H, 0.76}, {W, H, 0.76}, {W, H, 0}, {-W, H, 0}};
    // The animated net replaces the back (kind 1) or a side (2, 3).
    if (kind != 1)
        b.grid(1, back, 10, 4, inner);
    if (kind != 3)
        b.grid(1, sidea, 3, 4, inner);
    if (kind != 2)
        b.grid(1, sideb, 3, 4, inner);
    b.grid(1, roof, 10, 2, inner);
    f.nodes.push_back(b.node);
    return f;
}

ObjWriteFile cornerflag()
{
    ObjWriteFile f;
    f.materials = {{1, 240, 240, 240, "pole"}, {1, 240, 220, 30, "flag"}};
    Builder b("cflag");
    b.box(0, -0.012, 0, -0.012, 0.012, 1.0, 0.012);
    const double flag[4][3] = {{0, 0.72, 0}, {0, 0.72, 0.22}, {0, 0.98, 0.22}, {0, 0.98, 0}};
    b.quadpts(1, flag, true);
    f.nodes.push_back(b.node);
    return f;
}

ObjWriteFile aimarrow(bool shadow)
{
    // A flat arrow on a root and a chain of five bones. The game turns the
    // root a quarter about x, so the arrow's plane is the model's x-y plane
    // with z up; it runs along +x, and the game sets the chain's spacing
    // from the kick's power and bends it about z with the curl. The shaft
    // is about a quarter metre wide once the loader's factor of 100 is
    // applied, the head twice that; the shadow is the same shape.
    ObjWriteFile f;
    f.skinned = 1;
    f.materials = {{1, shadow ? uint8_t(20) : uint8_t(250), shadow ? uint8_t(20) : uint8_t(220),
                    shadow ? uint8_t(20) : uint8_t(40), shadow ? "ashd" : "arro"}};
    constexpr int N = 6;   // the root and five chain bones
    constexpr double STEP = 1.2, SHAFT = 0.3, HEAD = 0.7, TIP = 1.1;
    auto restx = [&](int bone) { return bone <= 1 ? 0.0 : (bone - 1) * STEP; };
    for (int i = 0; i < N; i++) {
        ObjWriteNode bone{OBJNODE_BONE, i == 0 ? "Root" : "Arrow0" + std::to_string(i), i - 1,
                          {i <= 1 ? 0 : objfix(STEP), 0, 0}, {}, {}, {}};
        f.nodes.push_back(bone);
    }
    ObjWriteNode mesh{OBJNODE_MESH, "arrow", -1, {}, {}, {}, {}};
    const uint32_t meshnode = N;
    // A point carried by one bone, `along` and `across` in that bone's space.
    auto add = [&](int bone, double along, double across) {
        mesh.points.push_back({objfix(restx(bone) + along), objfix(across), 0});
        const uint32_t p = uint32_t(mesh.points.size() - 1);
        f.nodes[size_t(bone)].weights.push_back({objfix(along), objfix(across), 0, meshnode, p, objfix(100.0)});
        return p;
    };
    // Both faces of each piece, so that it shows from above and below
    // whatever way the curl turns it.
    auto face = [&](std::vector<ObjWriteVertex> v) {
        mesh.polygons.push_back({1, 0, v});
        std::reverse(v.begin(), v.end());
        mesh.polygons.push_back({1, 0, v});
    };
    // The shaft: a pair of points on each chain bone, a quad between bones.
    std::vector<uint32_t> l, r;
    for (int i = 1; i < N; i++) {
        l.push_back(add(i, 0.0, -SHAFT / 2));
        r.push_back(add(i, 0.0, SHAFT / 2));
    }
    for (size_t i = 0; i + 1 < l.size(); i++) {
        const double v0 = double(i) / double(l.size()), v1 = double(i + 1) / double(l.size());
        face({{l[i], 0, objfix(v0)}, {r[i], objfix(1.0), objfix(v0)}, {r[i + 1], objfix(1.0), objfix(v1)},
              {l[i + 1], 0, objfix(v1)}});
    }
    // The head on the last bone.
    const uint32_t hl = add(N - 1, 0.0, -HEAD / 2), hr = add(N - 1, 0.0, HEAD / 2), tip = add(N - 1, TIP, 0.0);
    face({{hl, 0, objfix(0.8)}, {hr, objfix(1.0), objfix(0.8)}, {tip, objfix(0.5), objfix(1.0)}});
    f.nodes.push_back(mesh);
    return f;
}

ObjWriteFile trophymodel(int kind)
{
    // A cup turned on a lathe: foot, stem, bowl and two handles; the world
    // trophy is a tall one with a globe, the classic one a plain urn.
    ObjWriteFile f;
    f.materials = {{1, 230, 190, 60, "trop"}, {1, 70, 50, 30, "tbas"}};
    Builder b("trophy");
    std::vector<std::pair<double, double>> profile;   // (height, radius)
    if (kind == 1)
        profile = {{0, 2.4}, {1.2, 2.4}, {1.2, 1.4}, {2.2, 0.7}, {5.0, 0.6}, {6.0, 1.8}, {7.4, 2.4}, {8.2, 2.2}, {8.4, 0}};
    else if (kind == 2)
        profile = {{0, 2.2}, {1.4, 2.0}, {2.4, 0.9}, {5.5, 1.2}, {7.0, 2.0}, {8.4, 2.0}, {9.6, 1.2}, {10.4, 0}};
    else
        profile = {{0, 2.6}, {1.0, 2.6}, {1.0, 1.2}, {2.0, 0.6}, {3.6, 0.7}, {4.4, 2.2}, {6.6, 3.0}, {7.2, 3.1}, {7.3, 0}};
    constexpr int SIDES = 10;
    std::vector<uint32_t> rings;
    for (const auto& [y, r] : profile) {
        rings.push_back(uint32_t(b.node.points.size()));
        for (int k = 0; k < SIDES; k++) {
            const double a = 2 * OBJECTSPI * k / SIDES;
            b.point(r * std::cos(a), y, r * std::sin(a));
        }
    }
    for (size_t i = 0; i + 1 < rings.size(); i++)
        for (uint32_t k = 0; k < SIDES; k++) {
            const uint32_t k1 = (k + 1) % SIDES;
            b.quad(i == 0 ? 1 : 0, rings[i] + k1, rings[i] + k, rings[i + 1] + k, rings[i + 1] + k1,
                   double(k) / SIDES, double(k + 1) / SIDES, 0, 1);
        }
    if (kind != 2) {
        const double top = profile[profile.size() - 3].first;
        for (int s = -1; s <= 1; s += 2) {
            b.box(0, s * 2.3, top - 2.4, -0.15, s * 3.3, top - 2.1, 0.15);
            b.box(0, s * (s > 0 ? 3.0 : 3.3), top - 2.4, -0.15, s * (s > 0 ? 3.3 : 3.0), top - 0.2, 0.15);
            b.box(0, s * 2.3, top - 0.5, -0.15, s * 3.3, top - 0.2, 0.15);
        }
    }
    f.nodes.push_back(b.node);
    return f;
}

// ---- stands and boards -------------------------------------------------------------------

// Ground measures in scene units (pitch units x 4): the largest pitch with
// its surround, the boards and the stands beyond them.
namespace {
constexpr double SCENE = 4.0;
constexpr double BOARDX = (4080 / 2 + 496) * SCENE, BOARDZ = (5664 / 2 + 304) * SCENE;
constexpr double STANDX = BOARDX + 600, STANDZ = BOARDZ + 600;
constexpr double OUTERX = 4600 * SCENE, OUTERZ = 5800 * SCENE;

enum StandMat : uint32_t { CROWD, SEATS, WALL, ROOF, STEEL, SCOR, EDGE, FLAG };
}  // namespace

ObjWriteFile standmodel(const VenueTheme& v, int side)
{
    ObjWriteFile f;
    f.materials = {{1, v.seat1.r, v.seat1.g, v.seat1.b, "crwd"}, {1, v.seat2.r, v.seat2.g, v.seat2.b, "seat"},
                   {1, 150, 150, 150, "wall"},                   {1, v.roof.r, v.roof.g, v.roof.b, "roof"},
                   {1, 120, 126, 132, "stee"},                   {1, 30, 30, 30, "scor"},
                   {1, 170, 170, 170, "wall"},                   {1, 200, 40, 40, "flg0"}};
    Builder b(side == 0 ? "stand_n" : side == 1 ? "stand_s" : side == 2 ? "stand_w" : "stand_e");
    // Built for the north end (+z, facing -z), then turned for the others:
    // the ends (n, s) span the width, the sides (w, e) the length. The
    // program mirrors x when it loads a model and turns every stand half a
    // turn: together a mirror in z, so the ends are written with z mirrored
    // (the north stand's file lies at -z) and the sides with x mirrored.
    const bool end = side < 2;
    const double halfspan = end ? STANDX : STANDZ;
    const double inner = end ? STANDZ : STANDX, outer = end ? OUTERZ : OUTERX;
    const double depth = outer - inner;
    const int tiers = v.tiers;
    auto P = [&](double x, double y, double z) {
        // Turn from the north frame into this side's.
        switch (side) {
        case 1: return b.point(-x, y, z);
        case 2: return b.point(-z, y, x);
        case 3: return b.point(z, y, -x);
        default: return b.point(x, y, -z);
        }
    };
    // A quad on four new corners, made from the last to the first. They are
    // made in statements of their own: the order in which a call's arguments
    // are worked out is the compiler's, and the point numbers written must
    // not depend on it.
    auto Q = [&](uint32_t material, const double (&c)[4][3]) {
        uint32_t i[4];
        for (int k = 3; k >= 0; k--)
            i[k] = P(c[k][0], c[k][1], c[k][2]);
        b.quad(material, i[0], i[1], i[2], i[3]);
    };
    const int segments = 6;
    double y0 = 240, z0 = inner;
    for (int t = 0; t < tiers; t++) {
        const double rise = 2200.0 / tiers, run = depth * 0.8 / tiers;
        // Front wall of the tier, then the seated slope in segments.
        for (int s = 0; s < segments; s++) {
            const double xa = -halfspan + 2 * halfspan * s / segments, xb = -halfspan + 2 * halfspan * (s + 1) / segments;
            const uint32_t a = P(xb, y0 - 240, z0), bb = P(xa, y0 - 240, z0), c = P(xa, y0, z0), d = P(xb, y0, z0);
            b.quad(t == 0 ? EDGE : WALL, a, bb, c, d);
            const uint32_t e = P(xb, y0, z0), g = P(xa, y0, z0), h = P(xa, y0 + rise, z0 + run),
                           k = P(xb, y0 + rise, z0 + run);
            b.quad(s % 2 ? SEATS : CROWD, e, g, h, k, 0, 1, 0, 1);
        }
        y0 += rise + 260;
        z0 += run;
    }
    // The back wall to the ground, and the roof with its posts.
    for (int s = 0; s < segments; s++) {
        const double xa = -halfspan + 2 * halfspan * s / segments, xb = -halfspan + 2 * halfspan * (s + 1) / segments;
        Q(WALL, {{xa, 0, z0}, {xb, 0, z0}, {xb, y0, z0}, {xa, y0, z0}});
        if (v.roofed) {
            const double ry = y0 + 700;
            Q(ROOF, {{xb, ry, inner - 200}, {xa, ry, inner - 200}, {xa, ry + 300, z0}, {xb, ry + 300, z0}});
            Q(ROOF, {{xa, ry, inner - 200}, {xb, ry, inner - 200}, {xb, ry + 300, z0}, {xa, ry + 300, z0}});
        }
    }
    if (v.roofed)
        for (int s = 0; s <= segments; s += 2) {
            const double x = -halfspan + 2 * halfspan * s / segments;
            const uint32_t a = P(x - 40, 0, z0), c = P(x + 40, 0, z0), d = P(x + 40, y0 + 1000, z0),
                           e = P(x - 40, y0 + 1000, z0);
            b.quad(STEEL, a, c, d, e);
        }
    // The scoreboard stands on the north end; a flag waves on the south.
    if (side == 0 && v.scoreboard) {
        // Read from the pitch: the picture's left on the left as the stand is seen.
        Q(SCOR, {{-1400, y0 + 150, z0 - 30}, {1400, y0 + 150, z0 - 30}, {1400, y0 + 1250, z0 - 30},
                 {-1400, y0 + 1250, z0 - 30}});
    }
    if (side == 1) {
        Q(STEEL, {{-20, y0, z0 - 10}, {20, y0, z0 - 10}, {20, y0 + 1600, z0 - 10}, {-20, y0 + 1600, z0 - 10}});
        Q(FLAG, {{20, y0 + 1100, z0 - 12}, {620, y0 + 1100, z0 - 12}, {620, y0 + 1550, z0 - 12},
                 {20, y0 + 1550, z0 - 12}});
    }
    f.nodes.push_back(b.node);
    return f;
}

namespace {
// The boards stand on the ring at the board line; each panel shows
// one advert (ad00 .. ad15).
void boardpanels(Builder& b, int side, int firstad)
{
    const bool end = side < 2;
    const double span = end ? BOARDX : BOARDZ, at = end ? BOARDZ : BOARDX;
    const int panels = end ? 6 : 8;
    for (int i = 0; i < panels; i++) {
        const double a = -span + 2 * span * i / panels, c = -span + 2 * span * (i + 1) / panels;
        double p[4][3];
        const double h = 64 * SCENE;   // as high as the ball's board test reaches
        double xy[4][2] = {{c, 0}, {a, 0}, {a, h}, {c, h}};
        for (int k = 0; k < 4; k++) {
            const double x = xy[k][0], y = xy[k][1];
            switch (side) {
            case 0: p[k][0] = x, p[k][1] = y, p[k][2] = at; break;
            case 1: p[k][0] = -x, p[k][1] = y, p[k][2] = -at; break;
            case 2: p[k][0] = -at, p[k][1] = y, p[k][2] = x; break;
            default: p[k][0] = at, p[k][1] = y, p[k][2] = -x; break;
            }
        }
        const uint32_t m = uint32_t((firstad + i) % 16);
        uint32_t idx[4];
        for (int k = 0; k < 4; k++)
            idx[k] = b.point(p[k][0], p[k][1], p[k][2]);
        b.quad(m, idx[0], idx[1], idx[2], idx[3]);
        b.quad(16, idx[1], idx[0], idx[3], idx[2]);   // the back
    }
}

std::vector<ObjWriteMaterial> boardmaterials()
{
    std::vector<ObjWriteMaterial> m;
    for (int i = 0; i < 16; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "ad%02d", i);
        m.push_back({1, 220, 220, 220, name});
    }
    m.push_back({0, 40, 40, 48, "adbk"});
    return m;
}
}  // namespace

ObjWriteFile boardside(int side)
{
    ObjWriteFile f;
    f.materials = boardmaterials();
    Builder b(side == 0 ? "board_n" : side == 1 ? "board_s" : side == 2 ? "board_w" : "board_e");
    boardpanels(b, side, side * 4);
    f.nodes.push_back(b.node);
    return f;
}

ObjWriteFile boardring()
{
    ObjWriteFile f;
    f.materials = boardmaterials();
    Builder b("adboard");
    for (int side = 0; side < 4; side++)
        boardpanels(b, side, side * 5);
    f.nodes.push_back(b.node);
    return f;
}

}  // namespace look
