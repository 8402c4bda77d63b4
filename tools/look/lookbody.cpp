// The figure: one skinned body in three levels of detail, built as tubes of
// rings around the bones of the motion skeleton, so that the motions of the
// match data kit move it joint for joint. Rings at a joint are shared half
// and half by the two bones; every other point follows one bone.
#include <algorithm>
#include <cmath>

#include "look/look.h"

namespace look {

namespace {

constexpr double PI = 3.14159265358979323846;
// Model units per pitch unit: a pose's positions are scaled by 4 when they
// become bone pivots. The body is built on the skeleton as written and drawn
// at its scale, as the motions are stored.
constexpr double WORLD = 4.0;

// The skeleton bones that become bones of the model, with their names; the
// hands (6 and 9) ride on the lower arms.
struct BoneName {
    int skeleton;
    const char* name;
};
constexpr BoneName bonenames[] = {
    {0, "TorsoChn_2"}, {1, "UpperTorso"}, {2, "Neck"},     {3, "Head"},      {4, "LUpperArm"},
    {5, "LLowArm"},    {7, "RUpperArm"},  {8, "RLowArm"},  {10, "LThigh_1"}, {11, "LLowLeg"},
    {12, "LFoot"},     {13, "RThigh_1"},  {14, "RLowLeg"}, {15, "RFoot"},
};
constexpr int BONES = int(sizeof bonenames / sizeof bonenames[0]);

int fileboneof(int skeletonbone)
{
    for (int i = 0; i < BONES; i++)
        if (bonenames[i].skeleton == skeletonbone)
            return i;
    return -1;
}

struct V3 {
    double x, y, z;
};

using Weights = std::vector<std::pair<int, double>>;   // skeleton bone, share

struct MeshBuild {
    std::string name;
    std::vector<V3> points;
    std::vector<Weights> weights;
    std::vector<ObjWritePolygon> polygons;
    uint32_t add(V3 p, const Weights& w)
    {
        points.push_back(p);
        weights.push_back(w);
        return uint32_t(points.size() - 1);
    }
    void quad(uint32_t material, uint32_t a, uint32_t b, uint32_t c, uint32_t d, double u0, double u1, double v0,
              double v1)
    {
        // a, b at v0 (lower), c, d at v1; a, d at u0.
        polygons.push_back({1, material,
                            {{a, objfix(u0), objfix(v0)},
                             {b, objfix(u1), objfix(v0)},
                             {c, objfix(u1), objfix(v1)},
                             {d, objfix(u0), objfix(v1)}}});
    }
    void tri(uint32_t material, uint32_t a, uint32_t b, uint32_t c)
    {
        polygons.push_back({1, material, {{a, 0, 0}, {b, objfix(1.0), 0}, {c, objfix(0.5), objfix(1.0)}}});
    }
};

// One ring of a vertical tube.
struct Ring {
    double y, rx, rz;          // height; half depth (x) and half width (z)
    Weights w;
    uint32_t material = 0;     // of the band above this ring
    int backmaterial = -1;     // of the band's back half when it differs
    double v = -1.0;           // texture height of the ring, when a picture spans bands
};

// A vertical tube around (cx, cz), rings given bottom up; returns the first
// point of each ring. `sides` points a ring, starting straight behind (+x)
// and turning towards +z. Band i runs from ring i up to ring i + 1 in ring
// i's material. A fan about a centre point closes the bottom or the top
// when its material is given.
std::vector<uint32_t> tube(MeshBuild& m, double cx, double cz, const std::vector<Ring>& rings, int sides,
                           int bottomcap, int topcap, double topy = -1.0)
{
    std::vector<uint32_t> first;
    for (const Ring& r : rings) {
        first.push_back(uint32_t(m.points.size()));
        for (int k = 0; k < sides; k++) {
            const double a = 2.0 * PI * k / sides;
            m.add({cx + r.rx * std::cos(a), r.y, cz + r.rz * std::sin(a)}, r.w);
        }
    }
    for (size_t i = 0; i + 1 < rings.size(); i++) {
        const Ring& lo = rings[i];
        const Ring& hi = rings[i + 1];
        const double v0 = lo.v >= 0 && hi.v >= 0 ? lo.v : 0.0, v1 = lo.v >= 0 && hi.v >= 0 ? hi.v : 1.0;
        for (int k = 0; k < sides; k++) {
            const int k1 = (k + 1) % sides;
            // The front is the -x half: angles from a quarter to three
            // quarters of a turn. A band's u runs across its own half.
            const double a0 = double(k) / sides, a1 = double(k + 1) / sides;
            const bool front = a0 >= 0.25 - 1e-9 && a1 <= 0.75 + 1e-9;
            uint32_t mat = lo.material;
            double u0, u1;
            if (front) {
                u0 = (a0 - 0.25) * 2.0;
                u1 = (a1 - 0.25) * 2.0;
            } else {
                if (lo.backmaterial >= 0)
                    mat = uint32_t(lo.backmaterial);
                const double b0 = a0 < 0.25 ? a0 + 0.25 : a0 - 0.75, b1 = a1 <= 0.25 + 1e-9 ? a1 + 0.25 : a1 - 0.75;
                u0 = b0 * 2.0;
                u1 = b1 * 2.0;
            }
            // Seen from outside, the picture's left is the figure's right
            // on the front and its left on the back.
            m.quad(mat, first[i] + uint32_t(k), first[i] + uint32_t(k1), first[i + 1] + uint32_t(k1),
                   first[i + 1] + uint32_t(k), u0, u1, v0, v1);
        }
    }
    if (bottomcap >= 0) {
        const Ring& r = rings.front();
        const uint32_t c = m.add({cx, r.y - r.rx * 0.3, cz}, r.w);
        for (int k = 0; k < sides; k++)
            m.tri(uint32_t(bottomcap), first.front() + uint32_t((k + 1) % sides), first.front() + uint32_t(k), c);
    }
    if (topcap >= 0) {
        const Ring& r = rings.back();
        const uint32_t c = m.add({cx, topy >= 0 ? topy : r.y + std::min(r.rx, r.rz) * 0.4, cz}, r.w);
        for (int k = 0; k < sides; k++)
            m.tri(uint32_t(topcap), first.back() + uint32_t(k), first.back() + uint32_t((k + 1) % sides), c);
    }
    return first;
}

// A box from its low corner to its high corner, faces outward, all of one
// bone group (feet, hands).
void box(MeshBuild& m, V3 lo, V3 hi, const Weights& w, uint32_t material, bool bottom)
{
    uint32_t p[8];
    for (int i = 0; i < 8; i++)
        p[i] = m.add({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}, w);
    m.quad(material, p[0], p[4], p[6], p[2], 0, 1, 0, 1);   // x low (front)
    m.quad(material, p[5], p[1], p[3], p[7], 0, 1, 0, 1);   // x high
    m.quad(material, p[1], p[0], p[2], p[3], 0, 1, 0, 1);   // z low
    m.quad(material, p[4], p[5], p[7], p[6], 0, 1, 0, 1);   // z high
    m.quad(material, p[2], p[6], p[7], p[3], 0, 1, 0, 1);   // top
    if (bottom)
        m.quad(material, p[1], p[5], p[4], p[0], 0, 1, 0, 1);
}

Weights one(int bone)
{
    return {{bone, 1.0}};
}
Weights half(int a, int b)
{
    return {{a, 0.5}, {b, 0.5}};
}

// Material slots of a body level; names differ by level.
enum Mat : uint32_t { FACE, FRONT, BACK, SLEEVE, SHORTS, SOCKS, BOOT, SKIN, HAIR, HAND, GLOVE, MATS };

std::vector<ObjWriteMaterial> bodymaterials(int level, bool alien)
{
    static const char* names[3][MATS] = {
        {"lfac", "ljer", "ljer", "ljer", "lsht", "lsck", "boot", "skin", "hair", "hand", "glov"},
        {"mdfa", "mjfr", "mjbx", "mslv", "msht", "msck", "boot", "skin", "hair", "hand", "glov"},
        {"hifa", "hjfr", "hjbx", "hslv", "hsht", "hsck", "boot", "skin", "hair", "hand", "glov"},
    };
    // Flat colours stand for each part where no texture binds.
    static const Rgb flats[MATS] = {{208, 158, 118}, {200, 40, 40},  {200, 40, 40},  {200, 40, 40},
                                    {240, 240, 240}, {200, 40, 40},  {30, 30, 30},   {208, 158, 118},
                                    {60, 40, 25},    {208, 158, 118}, {230, 230, 60}};
    std::vector<ObjWriteMaterial> out;
    for (int i = 0; i < int(MATS); i++) {
        Rgb c = flats[i];
        if (alien)
            c = mix(c, {60, 200, 90}, 0.6);
        out.push_back({1, c.r, c.g, c.b, names[level][i]});
    }
    return out;
}

struct Body {
    const Skeleton& sk;
    std::array<V3, 16> at{};   // joint positions at rest, skeleton units
    explicit Body(const Skeleton& s) : sk(s)
    {
        for (int b = 0; b < 16; b++) {
            const SkeletonBone& n = sk[size_t(b)];
            const V3 p = n.parent >= 0 ? at[size_t(n.parent)] : V3{0, 0, 0};
            at[size_t(b)] = {p.x + n.x, p.y + n.y, p.z + n.z};
        }
    }
    // Heights measured from the skeleton, so the body follows its proportions.
    double y(int b) const { return at[size_t(b)].y; }
    double z(int b) const { return at[size_t(b)].z; }
};

// The torso with neck and head, the arms and the legs; the hair and hand
// variants go into their own meshes. Rings per level: about 300 triangles
// high, 150 medium, 60 low (a quad counts two).
MeshBuild torso(const Body& b, int level, int era)
{
    MeshBuild m;
    m.name = "torso";
    const double pelvis = b.y(0), chest = b.y(1), neck = b.y(2), head = b.y(3);
    const double shoulder = b.y(4);
    const int ts = level == 0 ? 4 : level == 1 ? 6 : 8;   // torso and head sides
    const int as = level == 0 ? 3 : level == 1 ? 4 : 6;   // arm sides
    const int ls = level == 0 ? 3 : level == 1 ? 4 : 6;   // leg sides
    const int fb = int(BACK);

    // Torso: shorts below the waist, the shirt above it, front and back
    // each one picture over the whole height.
    const double waist = pelvis + (chest - pelvis) * 0.45;
    std::vector<Ring> t;
    if (level == 0) {
        t.push_back({pelvis - 10, 7.5, 10.0, one(0), FRONT, fb, 0.0});
    } else {
        t.push_back({pelvis - 10, 7.5, 10.0, one(0), SHORTS});
        if (level == 2)
            t.push_back({pelvis - 2, 8.0, 10.5, one(0), SHORTS});
        t.push_back({waist - 4, 7.5, 10.0, one(0), FRONT, fb, 0.0});
        if (level == 2)
            t.push_back({waist + 6, 8.0, 10.8, half(0, 1), FRONT, fb, 0.35});
        t.push_back({chest + 2, 8.5, 11.5, one(1), FRONT, fb, 0.7});
    }
    t.push_back({shoulder + 2, 6.5, 11.0, one(1), FRONT, fb, 1.0});
    tube(m, 0, 0, t, ts, level == 0 ? -1 : int(SHORTS), SLEEVE);

    // Neck and head: the face is the front of the head between chin and
    // brow; the rest is skin under the hair meshes (low: painted hair).
    const double chin = head - 7, top = head + 15;
    std::vector<Ring> h;
    h.push_back({shoulder + 2, 3.8, 3.8, half(1, 2), SKIN});
    if (level == 2)
        h.push_back({neck + 2, 3.8, 3.8, one(2), SKIN});
    h.push_back({chin, 5.5, 5.0, half(2, 3), FACE, level == 0 ? int(HAIR) : int(SKIN), 0.0});
    if (level == 2)
        h.push_back({chin + 5, 8.0, 7.0, one(3), FACE, int(SKIN), 0.4});
    h.push_back({head + 6, 9.0, 7.8, one(3), level == 0 ? HAIR : SKIN, -1, 1.0});
    if (level > 0)
        h.push_back({top - 2, 6.0, 5.5, one(3), SKIN});
    // The low head ends in a point at the crown.
    tube(m, 0, 0, h, ts, -1, level == 0 ? int(HAIR) : int(SKIN), level == 0 ? top : -1.0);

    // Arms hang at the sides: a sleeve at the top, skin below.
    for (int side = 0; side < 2; side++) {
        const int up = side ? 7 : 4, low = side ? 8 : 5;
        const double z = b.z(up) + (b.z(up) < 0 ? -1.5 : 1.5);
        std::vector<Ring> a;
        a.push_back({b.y(low) - 22, 2.4, 2.6, one(low), level == 0 ? SLEEVE : SKIN});
        if (level > 0)
            a.push_back({b.y(low), 3.2, 3.2, half(up, low), level == 1 ? SLEEVE : SKIN});
        if (level == 2)
            a.push_back({b.y(up) - 9, 3.6, 3.6, one(up), SLEEVE});
        a.push_back({b.y(up) + 1, 4.0, 4.0, half(1, up), SLEEVE});
        tube(m, 0, z, a, as, -1, -1);
    }

    // Legs: shorts, bare thigh and knee, socks, then the boot. Older eras
    // wear longer shorts.
    const double shortsend = era == 0 ? 0.55 : era == 1 ? 0.42 : 0.22;
    for (int side = 0; side < 2; side++) {
        const int hip = side ? 13 : 10, knee = side ? 14 : 11, ankle = side ? 15 : 12;
        const double z = b.z(hip);
        const double hipy = b.y(hip), kneey = b.y(knee), ankley = b.y(ankle);
        std::vector<Ring> l;
        l.push_back({ankley + 3, 3.0, 3.0, half(knee, ankle), SOCKS});
        if (level == 2)
            l.push_back({kneey - 8, 3.8, 3.6, one(knee), SKIN});
        l.push_back({kneey, 3.8, 3.8, half(hip, knee), level == 2 ? SKIN : SHORTS});
        if (level == 2)
            l.push_back({kneey + (hipy - kneey) * (1.0 - shortsend), 5.0, 4.8, one(hip), SHORTS});
        l.push_back({hipy + 2, 6.0, 5.5, half(0, hip), SHORTS});
        tube(m, 0, z, l, ls, level == 0 ? int(BOOT) : -1, -1);
        // The boot: from the ankle forward (-x).
        if (level > 0)
            box(m, {-12.0, ankley - 3.5, z - 3.0}, {3.0, ankley + 4.0, z + 3.0}, one(ankle), BOOT, level == 2);
    }
    return m;
}

// Hair caps: the high level has shaved, long, hair and dread; the medium
// level hair, long and dread.
MeshBuild hairmesh(const Body& b, const char* name, int style, int level)
{
    MeshBuild m;
    m.name = name;
    const double head = b.y(3), top = head + 15;
    const int sides = level == 2 ? 8 : 6;
    const double thick = style == 0 ? 0.4 : style == 3 ? 1.6 : 0.9;
    std::vector<Ring> r;
    const double low = style == 1 ? head - 10 : style == 3 ? head - 8 : style == 0 ? head + 4 : head + 1;
    r.push_back({low, 8.2 + thick, 7.2 + thick, one(3), HAIR, -1});
    r.push_back({head + 6, 9.2 + thick, 8.0 + thick, one(3), HAIR, -1});
    r.push_back({top - 1.5, 6.2 + thick, 5.7 + thick, one(3), HAIR, -1});
    // The front of the lower ring sits higher so that the face stays clear:
    // push its front half up to the brow.
    const std::vector<uint32_t> first = tube(m, 0.6, 0, r, sides, -1, int(HAIR));
    for (int k = 0; k < sides; k++) {
        const double a = double(k) / sides;
        if (a > 0.2 && a < 0.8)
            m.points[first[0] + uint32_t(k)].y = head + 7;
    }
    return m;
}

MeshBuild handmesh(const Body& b, const char* name, int side, int kind, int level)
{
    MeshBuild m;
    m.name = name;
    const int low = side ? 8 : 5;
    const double z = b.z(low) + (b.z(low) < 0 ? -1.5 : 1.5);
    const double wrist = b.y(low) - 22;
    const bool keeper = kind >= 2, open = kind == 1 || kind == 3;
    const double w = keeper ? 3.2 : 2.4, d = open ? 1.4 : 2.6, len = open ? 10.0 : 7.0;
    const uint32_t mat = keeper ? GLOVE : HAND;
    box(m, {-d, wrist - len, z - w}, {d, wrist + 1, z + w}, one(low), mat, level == 2);
    if (open && level == 2) {
        // A thumb forward of the palm.
        box(m, {-d - 2.5, wrist - 5, z - 1}, {-d, wrist - 1, z + 1}, one(low), mat, false);
    }
    return m;
}

ObjWriteFile assemble(const Skeleton& sk, std::vector<MeshBuild>& meshes, std::vector<ObjWriteMaterial> materials)
{
    ObjWriteFile f;
    f.skinned = 1;
    f.materials = std::move(materials);
    const double S = WORLD * sk.scale;
    Body body(sk);
    for (int i = 0; i < BONES; i++) {
        const int s = bonenames[i].skeleton;
        const SkeletonBone& n = sk[size_t(s)];
        ObjWriteNode bone{OBJNODE_BONE, bonenames[i].name, n.parent >= 0 ? fileboneof(n.parent) : -1,
                          {objfix(n.x * S), objfix(n.y * S), objfix(n.z * S)}, {}, {}, {}};
        f.nodes.push_back(bone);
    }
    for (size_t mi = 0; mi < meshes.size(); mi++) {
        const MeshBuild& m = meshes[mi];
        const uint32_t node = uint32_t(BONES + mi);
        ObjWriteNode mesh{OBJNODE_MESH, m.name, -1, {}, {}, m.polygons, {}};
        for (size_t p = 0; p < m.points.size(); p++) {
            const V3& q = m.points[p];
            mesh.points.push_back({objfix(q.x * S), objfix(q.y * S), objfix(q.z * S)});
            for (const auto& [bone, share] : m.weights[p]) {
                const V3& j = body.at[size_t(bone)];
                f.nodes[size_t(fileboneof(bone))].weights.push_back(
                    {objfix((q.x - j.x) * S), objfix((q.y - j.y) * S), objfix((q.z - j.z) * S), node, uint32_t(p),
                     objfix(share * 100.0)});
            }
        }
        f.nodes.push_back(mesh);
    }
    return f;
}

}  // namespace

ObjWriteFile bodymodel(const Skeleton& sk, int level, int era, bool alien)
{
    Body b(sk);
    std::vector<MeshBuild> meshes;
    meshes.push_back(torso(b, level, era));
    if (level > 0) {
        // The hair styles of the level (the medium level has no shaved
        // head: hair choices 0 and 2 share "hair"), then the hand pairs,
        // right before left, named as the figures look them up.
        const struct {
            const char* name;
            int style;
        } hair[2][4] = {{{"hair", 2}, {"long", 1}, {"dread", 3}, {nullptr, 0}},
                        {{"shaved", 0}, {"long", 1}, {"hair", 2}, {"dread", 3}}};
        for (const auto& h : hair[level - 1])
            if (h.name)
                meshes.push_back(hairmesh(b, h.name, h.style, level));
        const char* hands[4][2] = {{"closed_right_hand", "closed_left_hand"},
                                   {"open_right_hand", "open_left_hand"},
                                   {"gk_closed_right_han", "gk_closed_left_hand"},
                                   {level == 2 ? "gk_open_right_hand1" : "gk_open_right_hand", "gk_open_left_hand"}};
        for (int kind = 0; kind < 4; kind++)
            for (int side = 1; side >= 0; side--)
                meshes.push_back(handmesh(b, hands[kind][1 - side], side, kind, level));
    }
    return assemble(sk, meshes, bodymaterials(level, alien));
}

ObjWriteFile shadowmodel(const Skeleton& sk)
{
    // The low body: the shadow code needs its feet bones and a skeleton to
    // pose; its materials are made flat at load.
    ObjWriteFile f = bodymodel(sk, 0, 0, false);
    for (ObjWriteMaterial& m : f.materials) {
        m.kind = 0;
        m.red = m.green = m.blue = 0;
    }
    return f;
}

}  // namespace look
