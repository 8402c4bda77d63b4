// viewergen: the front end's 3D viewer models of our data set.
//
//   viewergen GAMEDIR LIST
//
// Writes into GAMEDIR/fe the ten stadiums and the trophy (each a model and a
// texture bank), the mascot's model and its 48 animation sequences, all
// invented shapes and colours, the same bytes on every run; LIST names the
// files written, one a line, for the loader's check table.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fe/viewer/mascot.h"
#include "fe/viewer/viewerfiles.h"
#include "fe/viewer/viewerwrite.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"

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

// A bank of the one picture.
bool savebank(const std::string& name, const char* id, const std::vector<uint8_t>& shape)
{
    std::vector<ShapeBankEntry> entries(1);
    entries[0].name = id;
    entries[0].shape = shape;
    std::vector<uint8_t> image;
    return buildshapebank(entries, image) && save(name, image);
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
           savebank(std::string(s.file) + ".fsh", "gras", grass);
}

bool writetrophy()
{
    MdlSpec m;
    m.materials = {{MDLMAT_TEXTURE, 0, "gold"}, {MDLMAT_COLOUR, 0x4A2E1A, ""}, {MDLMAT_COLOUR, 0xE8C040, ""}};
    MdlNodeSpec n = mesh();
    box(n, 1, -5, 0, -5, 5, 3, 5);       // the plinth
    box(n, 2, -1.2f, 3, -1.2f, 1.2f, 8, 1.2f);
    box(n, 0, -3, 8, -3, 3, 10, 3);      // the bowl, widening
    box(n, 0, -4.5f, 10, -4.5f, 4.5f, 14, 4.5f);
    box(n, 2, -6, 11, -0.6f, -4.5f, 13, 0.6f);   // handles
    box(n, 2, 4.5f, 11, -0.6f, 6, 13, 0.6f);
    m.nodes.push_back(n);
    const std::vector<uint8_t> gold = picture(8, 8, [](int x, int y) { return (x + y) % 4 < 2 ? 0xF0C848u : 0xC89828u; });
    return save("velmf.mdl", buildviewermodel(m)) && savebank("velmf.fsh", "gold", gold);
}

// ---- the mascot --------------------------------------------------------------------------------

constexpr uint32_t MASCOT_NODES = 68;
constexpr int BALL = 66, BALLSCALE = 67;
// The figure's parts: node, box, material.
struct Part {
    int node;
    float lo[3], hi[3];
    uint32_t material;
};
const Part parts[] = {
    {1, {-2.5f, 4, -1.5f}, {2.5f, 10, 1.5f}, 0},   // body
    {2, {-1.8f, 10.5f, -1.8f}, {1.8f, 14, 1.8f}, 1},   // head
    {3, {-4.2f, 5, -0.8f}, {-2.7f, 10, 0.8f}, 0},  // arms
    {4, {2.7f, 5, -0.8f}, {4.2f, 10, 0.8f}, 0},
    {5, {-2.2f, 0, -1}, {-0.4f, 4, 1}, 2},         // legs
    {6, {0.4f, 0, -1}, {2.2f, 4, 1}, 2},
    {BALL, {-1.3f, -1.3f, -1.3f}, {1.3f, 1.3f, 1.3f}, 3},
};

bool writemascotmodel()
{
    MdlSpec m;
    m.materials = {{MDLMAT_COLOUR, 0xE06020, ""}, {MDLMAT_COLOUR, 0xF0C8A0, ""}, {MDLMAT_COLOUR, 0x203060, ""},
                   {MDLMAT_TEXTURE, 0, "ball"}};
    for (uint32_t i = 0; i < MASCOT_NODES; i++) {
        MdlNodeSpec n;
        n.sibling = i + 1 < MASCOT_NODES ? int32_t(i + 1) : -1;
        m.nodes.push_back(n);
    }
    for (const Part& p : parts) {
        MdlNodeSpec n = mesh();
        addviewerbox(n, p.material, p.lo, p.hi);
        n.sibling = m.nodes[size_t(p.node)].sibling;
        m.nodes[size_t(p.node)] = n;
    }
    const std::vector<uint8_t> ball = picture(8, 8, [](int x, int y) { return (x / 4 + y / 4) % 2 ? 0x101010u : 0xF8F8F8u; });
    return save("lpolybf.mdl", buildviewermodel(m)) && savebank("lpolybf.fsh", "ball", ball);
}

// Frame k of the row's little motion: a bob, swinging arms and legs, and the
// ball bouncing in front of the figure (or resting at its feet).
std::vector<uint8_t> mascotframe(int row, int k, int frames)
{
    std::vector<float> t(MASCOT_NODES * 8, 0.0f);
    const float phase = 6.2831853f * float(k) / float(frames);
    const float speed = 1.0f + float(row % 4);
    const float bob = 0.4f * std::sin(phase * speed);
    for (int node : {1, 2, 3, 4})
        t[size_t(node) * 8 + 5] = bob;
    t[3 * 8 + 0] = 0.08f * std::sin(phase * speed);   // arms about x, in turns
    t[4 * 8 + 0] = -0.08f * std::sin(phase * speed);
    t[5 * 8 + 0] = -0.05f * std::sin(phase * speed);
    t[6 * 8 + 0] = 0.05f * std::sin(phase * speed);
    t[2 * 8 + 1] = 0.04f * std::sin(phase + float(row));   // the head looks about
    // The ball: bouncing in front, to the side for odd rows.
    t[BALL * 8 + 4] = row % 2 ? 4.5f : 0.0f;
    t[BALL * 8 + 5] = 1.0f + 5.0f * std::fabs(std::sin(phase * speed));
    t[BALL * 8 + 6] = 3.0f;
    t[BALL * 8 + 1] = float(k) / float(frames);   // spinning
    t[BALLSCALE * 8 + 0] = t[BALLSCALE * 8 + 1] = t[BALLSCALE * 8 + 2] = 1.0f;
    return viewerframebytes(t);
}

bool writesequences()
{
    for (int row = 0; row < MASCOT_ROWS; row++) {
        SqfSpec s;
        s.nodes = MASCOT_NODES;
        s.eye[0] = 0;
        s.eye[1] = 7;
        s.eye[2] = 42;
        s.anglex = 0.02f;
        s.angley = 0.03f * float(row % 5 - 2);
        const int frames = 12 + 4 * (row % 4);
        for (int k = 0; k < frames; k++)
            s.frames.push_back(mascotframe(row, k, frames));
        std::string file = getmascotrow(row)->file;   // "fe\bdn..."
        if (!save(file.substr(3), buildviewersequence(s)))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: viewergen GAMEDIR LIST\n");
        return 2;
    }
    gamedir = argv[1];
    bool ok = true;
    for (const Stadium& s : stadiums)
        ok = ok && writestadium(s);
    ok = ok && writetrophy() && writemascotmodel() && writesequences();
    if (!ok) {
        std::fprintf(stderr, "viewergen: cannot write into %s/fe\n", gamedir.c_str());
        return 1;
    }
    std::ofstream list(argv[2]);
    for (const std::string& name : written)
        list << name << "\n";
    return list ? 0 : 1;
}
