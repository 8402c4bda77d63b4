// viewergen: the front end's 3D viewer models of our data set.
//
//   viewergen GAMEDIR LIST MASCOT
//
// Writes into GAMEDIR/fe the ten stadiums and the trophy (each a model, a
// texture bank and the bank packed into fe/pack), the mascot's model and its
// 48 animation sequences from the motions of MASCOT (data/fe/mascot.txt),
// all invented shapes and colours, the same bytes on every run; LIST names
// the files written, one a line, for the loader's check table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fe/viewer/mascot.h"
#include "fe/viewer/viewerfiles.h"
#include "fe/viewer/viewerwrite.h"
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/io/pack.h"
#include "mascotfigure.h"

namespace {

std::vector<std::string> written;
std::string gamedir;

bool save(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(gamedir + "/fe/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    written.push_back("fe/" + name);
    return bool(out);
}

// A 24-bit picture of w x h from a colour function.
template <typename F>
std::vector<uint8_t> picture(int w, int h, F colour)
{
    std::vector<uint8_t> px;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint32_t c = colour(x, y);
            px.insert(px.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        }
    return buildshapebytes(SHAPE_24BIT, w, h, px);
}

// A bank of the one picture, loose as "NAME.fsh" and packed by the game's
// own packer as "pack/NAME.pak", which the viewer reads first.
bool savebank(const std::string& name, const char* id, const std::vector<uint8_t>& shape)
{
    std::vector<ShapeBankEntry> entries(1);
    entries[0].name = id;
    entries[0].shape = shape;
    std::vector<uint8_t> image;
    if (!buildshapebank(entries, image) || !save(name + ".fsh", image))
        return false;
    const uint32_t length = uint32_t(image.size());
    std::vector<uint8_t> packed(lzpack(image.data(), length, nullptr, 0));
    return !packed.empty() && lzpack(image.data(), length, packed.data(), 1) == packed.size() &&
           save("pack/" + name + ".pak", packed);
}

MdlNodeSpec mesh()
{
    MdlNodeSpec n;
    n.kind = MDLNODE_MESH;
    return n;
}

void box(MdlNodeSpec& n, uint32_t material, float x0, float y0, float z0, float x1, float y1, float z1)
{
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    addviewerbox(n, material, lo, hi);
}

// ---- stadiums and the trophy --------------------------------------------------------------------

struct Stadium {
    const char* file;
    uint32_t stands, roof, seats;
    int tiers;
};

const Stadium stadiums[] = {
    {"irwif", 0x8C2A2A, 0xD8D8D0, 0xB03030, 2}, {"corvf", 0x2A4C8C, 0xC8C8C8, 0x3050B0, 1},
    {"brisf", 0x6A6A6A, 0xE0E0E0, 0xC0A020, 2}, {"dunef", 0x3A7A3A, 0xD0D0C0, 0x40A040, 1},
    {"estaf", 0x8C6A2A, 0xE8E0C8, 0xD09030, 3}, {"falkf", 0x5A2A7A, 0xD0C8E0, 0x8040B0, 2},
    {"galef", 0x2A7A7A, 0xC8E0E0, 0x30A0A0, 1}, {"junaf", 0x7A3A5A, 0xE0C8D0, 0xB04070, 2},
    {"ardef", 0x4A4A2A, 0xD8D8B8, 0x909040, 3}, {"haldf", 0x2A2A5A, 0xC0C0D8, 0x4040A0, 2},
};

// The stadiums are drawn in units of 1 / K: they fill the left of the screen.
constexpr float K = 0.6f;

void sbox(MdlNodeSpec& n, uint32_t material, float x0, float y0, float z0, float x1, float y1, float z1)
{
    box(n, material, x0 * K, y0 * K, z0 * K, x1 * K, y1 * K, z1 * K);
}

bool writestadium(const Stadium& s)
{
    MdlSpec m;
    m.materials = {{MDLMAT_TEXTURE, 0, "gras"}, {MDLMAT_COLOUR, s.stands, ""}, {MDLMAT_COLOUR, s.roof, ""},
                   {MDLMAT_COLOUR, s.seats, ""}, {MDLMAT_COLOUR, 0xF0F0F0, ""}};
    MdlNodeSpec n = mesh();
    // The pitch faces up (+y); the stands rise along its four sides.
    const float pitchup[3] = {0, 1, 0};
    const float a[3] = {-80 * K, 0, -52 * K}, b[3] = {-80 * K, 0, 52 * K}, c[3] = {80 * K, 0, 52 * K},
                d[3] = {80 * K, 0, -52 * K};
    addviewerquad(n, 0, a, b, c, d, pitchup);
    for (int t = 0; t < s.tiers; t++) {
        const float out = 8.0f * float(t), h = 6.0f + 6.0f * float(t);
        sbox(n, t % 2 ? 3 : 1, -96 - out, 0, -68 - out, 96 + out, h, -58 - out);   // far side
        sbox(n, t % 2 ? 3 : 1, -96 - out, 0, 58 + out, 96 + out, h, 68 + out);     // near side
        sbox(n, 1, -98 - out, 0, -58 - out, -88 - out, h, 58 + out);               // ends
        sbox(n, 1, 88 + out, 0, -58 - out, 98 + out, h, 58 + out);
    }
    const float top = 8.0f + 6.0f * float(s.tiers);
    sbox(n, 2, -96, top, -76 - 8.0f * float(s.tiers), 96, top + 2, -62);   // a roof over the far stand
    for (float x : {-100.0f, 100.0f})
        for (float z : {-72.0f, 72.0f})
            sbox(n, 4, x - 2, 0, z - 2, x + 2, top + 18, z + 2);   // floodlight masts
    m.nodes.push_back(n);
    const std::vector<uint8_t> grass = picture(16, 16, [](int x, int) { return x / 4 % 2 ? 0x2E8C2Eu : 0x3AA03Au; });
    return save(std::string(s.file) + ".mdl", buildviewermodel(m)) &&
           savebank(s.file, "gras", grass);
}

bool writetrophy()
{
    MdlSpec m;
    m.materials = {{MDLMAT_TEXTURE, 0, "gold"}, {MDLMAT_COLOUR, 0x4A2E1A, ""}, {MDLMAT_COLOUR, 0xE8C040, ""}};
    // Small enough to stand beside the knock-out tree's final without
    // covering its names.
    constexpr float S = 0.5f;
    MdlNodeSpec n = mesh();
    box(n, 1, -5 * S, 0, -5 * S, 5 * S, 3 * S, 5 * S);       // the plinth
    box(n, 2, -1.2f * S, 3 * S, -1.2f * S, 1.2f * S, 8 * S, 1.2f * S);
    box(n, 0, -3 * S, 8 * S, -3 * S, 3 * S, 10 * S, 3 * S);      // the bowl, widening
    box(n, 0, -4.5f * S, 10 * S, -4.5f * S, 4.5f * S, 14 * S, 4.5f * S);
    box(n, 2, -6 * S, 11 * S, -0.6f * S, -4.5f * S, 13 * S, 0.6f * S);   // handles
    box(n, 2, 4.5f * S, 11 * S, -0.6f * S, 6 * S, 13 * S, 0.6f * S);
    m.nodes.push_back(n);
    const std::vector<uint8_t> gold = picture(8, 8, [](int x, int y) { return (x + y) % 4 < 2 ? 0xF0C848u : 0xC89828u; });
    return save("velmf.mdl", buildviewermodel(m)) && savebank("velmf", "gold", gold);
}

// ---- the mascot --------------------------------------------------------------------------------

constexpr int BALL = MASCOT_BALL, BALLSCALE = MASCOT_BALLSCALE;

// The motions of data/fe/mascot.txt (its head tells the forms).
enum CurveForm { WAVE, BOUNCE, KEYS };
struct Curve {
    int node = 0;   // 0: every part, each a little out of step with the others
    int slot = 0;   // into the node's 8 floats; the ball's size is slots 0..2 of node 67
    bool scale = false;
    CurveForm form = WAVE;
    float a = 0, c = 0, p = 0;
    std::vector<std::pair<float, float>> keys;
};
struct Motion {
    std::string name;
    std::vector<Curve> curves;
};
struct RowMotion {
    int motion = -1;
    int speed = 1;
};
struct MascotData {
    float rest[MASCOT_NODES][3] = {};
    bool part[MASCOT_NODES] = {};
    std::vector<Motion> motions;
    RowMotion rows[MASCOT_ROWS];
    int life = -1;   // the motion "life", under every row's own
};

float keyvalue(const std::vector<std::pair<float, float>>& keys, float t)
{
    if (t <= keys.front().first)
        return keys.front().second;
    for (size_t i = 1; i < keys.size(); i++)
        if (t <= keys[i].first) {
            const auto& [t0, v0] = keys[i - 1];
            const auto& [t1, v1] = keys[i];
            return t1 > t0 ? v0 + (v1 - v0) * (t - t0) / (t1 - t0) : v1;
        }
    return keys.back().second;
}

float curvevalue(const Curve& c, float t, int speed)
{
    constexpr float TURN = 6.2831853f;
    switch (c.form) {
    case WAVE:
        return c.a * std::sin(TURN * (c.c * float(speed) * t + c.p));
    case BOUNCE:
        return c.a * std::fabs(std::sin(TURN / 2 * c.c * float(speed) * t));
    case KEYS:
        return keyvalue(c.keys, t);
    }
    return 0;
}

// The figure with its joints where the motions turn its parts.
bool writemascotmodel(const MascotData& d)
{
    return save("lpolybf.mdl", buildviewermodel(buildmascotfigure(d.rest))) &&
           savebank("lpolybf", "ball", mascotballshape());
}

bool readmascot(const std::string& path, MascotData& d)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "viewergen: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    Motion* open = nullptr;
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), number, why);
        return false;
    };
    while (std::getline(in, line)) {
        number++;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first))
            continue;
        if (open) {
            if (first == "end") {
                open = nullptr;
                continue;
            }
            Curve c;
            std::string channel, form;
            c.node = first == "all" ? 0 : std::atoi(first.c_str());
            if (!(words >> channel >> form) || c.node < 0 || c.node >= int(MASCOT_NODES) ||
                (c.node == 0 && first != "all"))
                return fail("a curve is NODE CHANNEL FORM ARGS");
            static const std::pair<const char*, int> channels[] = {{"rx", 0}, {"ry", 1}, {"rz", 2},
                                                                   {"tx", 4}, {"ty", 5}, {"tz", 6}};
            c.slot = -1;
            for (const auto& [name, slot] : channels)
                if (channel == name)
                    c.slot = slot;
            if (channel == "s" && c.node != 0) {
                c.scale = true;
                c.node = BALLSCALE;
                c.slot = 0;
            }
            if (c.slot < 0)
                return fail("unknown channel");
            if (form == "wave" || form == "bounce") {
                c.form = form == "wave" ? WAVE : BOUNCE;
                if (!(words >> c.a >> c.c))
                    return fail("a wave or bounce needs its height and count");
                words >> c.p;
            } else if (form == "keys") {
                c.form = KEYS;
                std::string key;
                while (words >> key) {
                    float t = 0, v = 0;
                    if (std::sscanf(key.c_str(), "%f:%f", &t, &v) != 2 || (!c.keys.empty() && t < c.keys.back().first))
                        return fail("keys are T:V with T growing");
                    c.keys.emplace_back(t, v);
                }
                if (c.keys.empty())
                    return fail("keys without a point");
            } else {
                return fail("unknown form");
            }
            open->curves.push_back(c);
        } else if (first == "part") {
            int node = -1;
            float x, y, z;
            if (!(words >> node >> x >> y >> z) || node < 1 || node >= int(MASCOT_NODES))
                return fail("a part is NODE X Y Z");
            d.rest[node][0] = x;
            d.rest[node][1] = y;
            d.rest[node][2] = z;
            d.part[node] = true;
        } else if (first == "motion") {
            d.motions.push_back({});
            if (!(words >> d.motions.back().name))
                return fail("a motion needs its name");
            open = &d.motions.back();
        } else if (first == "row") {
            int row = -1;
            std::string name;
            int speed = 1;
            if (!(words >> row >> name) || row < 0 || row >= MASCOT_ROWS)
                return fail("a row is ROW MOTION [SPEED]");
            words >> speed;
            RowMotion& r = d.rows[row];
            for (size_t m = 0; m < d.motions.size(); m++)
                if (d.motions[m].name == name)
                    r.motion = int(m);
            r.speed = speed;
            if (r.motion < 0 || speed < 1)
                return fail("a row names a motion not yet given, or a speed below 1");
        } else {
            return fail("unknown line");
        }
    }
    if (open)
        return fail("a motion without its end");
    d.life = -1;
    for (size_t m = 0; m < d.motions.size(); m++)
        if (d.motions[m].name == "life")
            d.life = int(m);
    for (int r = 0; r < MASCOT_ROWS; r++)
        if (d.rows[r].motion < 0) {
            std::fprintf(stderr, "%s: row %d has no motion\n", path.c_str(), r);
            return false;
        }
    return true;
}

// Frame k of n + 1 of a row: the parts at rest, moved by the row's curves.
std::vector<uint8_t> mascotframe(const MascotData& d, const RowMotion& row, int k, int n)
{
    std::vector<float> t(MASCOT_NODES * 8, 0.0f);
    for (uint32_t node = 0; node < MASCOT_NODES; node++)
        for (int i = 0; i < 3; i++)
            t[node * 8 + 4 + uint32_t(i)] = d.rest[node][i];
    t[BALLSCALE * 8 + 0] = t[BALLSCALE * 8 + 1] = t[BALLSCALE * 8 + 2] = 1.0f;
    const float time = float(k) / float(n);
    auto apply = [&](const Curve& c, int speed) {
        if (c.node == 0) {
            for (uint32_t node = 1; node < MASCOT_NODES; node++)
                if (d.part[node]) {
                    Curve own = c;
                    own.node = int(node);
                    own.p += 0.137f * float(node);
                    t[node * 8 + uint32_t(c.slot)] += curvevalue(own, time, speed);
                }
            return;
        }
        const float v = curvevalue(c, time, speed);
        if (c.scale)
            for (int i = 0; i < 3; i++)
                t[size_t(c.node) * 8 + size_t(i)] = std::max(0.0f, t[size_t(c.node) * 8 + size_t(i)] + v);
        else
            t[size_t(c.node) * 8 + size_t(c.slot)] += v;
    };
    for (const Curve& c : d.motions[size_t(row.motion)].curves)
        apply(c, row.speed);
    if (d.life >= 0 && d.life != row.motion)
        for (const Curve& c : d.motions[size_t(d.life)].curves)
            apply(c, 1);
    return viewerframebytes(t);
}

bool writesequences(const MascotData& d)
{
    for (int row = 0; row < MASCOT_ROWS; row++) {
        const MascotRow* r = getmascotrow(row);
        SqfSpec s;
        s.nodes = MASCOT_NODES;
        s.eye[0] = -0.6f;
        s.eye[1] = 9.3f;
        s.eye[2] = 47;
        s.anglex = 0.02f;
        // The camera stays put from row to row: turning it would carry the
        // figure across the screen, out of the corner the screens keep for it.
        s.angley = 0;
        // The row plays frames 1..n, n its steps; frame 0 is its first pose.
        const int n = r->last - r->first;
        for (int k = 0; k <= n; k++)
            s.frames.push_back(mascotframe(d, d.rows[row], k, n));
        if (!save(std::string(r->file).substr(3), buildviewersequence(s)))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: viewergen GAMEDIR LIST MASCOT\n");
        return 2;
    }
    gamedir = argv[1];
    // The packer takes its work block from the game's memory.
    if (!initthreads() || !initmemory(STARTUP_ARENA_SIZE)) {
        std::fprintf(stderr, "viewergen: no memory\n");
        return 1;
    }
    std::filesystem::create_directories(gamedir + "/fe/pack");
    bool ok = true;
    for (const Stadium& s : stadiums)
        ok = ok && writestadium(s);
    MascotData mascot;
    if (!readmascot(argv[3], mascot))
        return 1;
    ok = ok && writetrophy() && writemascotmodel(mascot) && writesequences(mascot);
    if (!ok) {
        std::fprintf(stderr, "viewergen: cannot write into %s/fe\n", gamedir.c_str());
        return 1;
    }
    std::ofstream list(argv[2]);
    for (const std::string& name : written)
        list << name << "\n";
    return list ? 0 : 1;
}
