/*
 * Serialises an object description into the stored PCMD layout and builds two sample descriptions
 * to feed it. writeobjectfile appends the fields to one growing vector through put32 and putbytes,
 * so the order of its calls is the format itself. Kinds, indices and weights go out as given, so
 * whoever fills the ObjWriteFile has to keep the limits loadobject enforces.
 */
#include "present/objwrite.h"

#include <cmath>
#include <cstring>

#include "lib/core/bytes.h"

namespace {

// The pointer is taken after the resize because growing the vector may move its storage.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    writele32(out.data() + at, v);
}

// Adds exactly width bytes: short text is padded with zeros, longer text is cut and gets no NUL.
void putbytes(std::vector<uint8_t>& out, const std::string& text, size_t width)
{
    const size_t at = out.size();
    out.resize(at + width, 0);
    std::memcpy(out.data() + at, text.data(), text.size() < width ? text.size() : width);
}

}  // namespace

// Rounds to the nearest step: 0.25 gives 16384. Values must lie from -32768 to just under 32768 to
// fit.
int32_t objfix(double value)
{
    return static_cast<int32_t>(std::lround(value * 65536.0));
}

std::vector<uint8_t> writeobjectfile(const ObjWriteFile& file)
{
    std::vector<uint8_t> out;
    putbytes(out, "PCMD", 4);
    out.push_back(0);
    out.push_back(1);
    out.push_back(0);
    // Zeros up to byte 28, so that the three words after it end the header at 40,
    // OBJFILE_HEADERBYTES.
    out.resize(28, 0);
    put32(out, file.skinned);
    put32(out, 0);
    put32(out, uint32_t(file.materials.size()));
    for (const ObjWriteMaterial& m : file.materials) {
        put32(out, m.kind);
        out.push_back(m.red);
        out.push_back(m.green);
        out.push_back(m.blue);
        out.push_back(0);
        putbytes(out, m.name, 4);
        put32(out, 0);
    }
    put32(out, 0);
    put32(out, uint32_t(file.nodes.size()));
    for (const ObjWriteNode& n : file.nodes) {
        put32(out, n.kind);
        putbytes(out, n.name, 19);
        // Ends the 20-byte name field in a NUL even when the name filled or overran its 19 bytes.
        out.push_back(0);
        put32(out, uint32_t(n.parent));
        out.resize(out.size() + 36, 0);
        for (int32_t p : n.pivot)
            put32(out, uint32_t(p));
        // Only kinds 1 and 2 have a body; a node of another kind ends after its pivot.
        if (n.kind == 1) {
            put32(out, uint32_t(n.points.size()));
            for (const auto& p : n.points)
                for (int32_t c : p)
                    put32(out, uint32_t(c));
            put32(out, uint32_t(n.polygons.size()));
            for (const ObjWritePolygon& q : n.polygons) {
                put32(out, q.word);
                put32(out, 0);
                put32(out, q.material);
                put32(out, uint32_t(q.vertices.size()));
                for (const ObjWriteVertex& v : q.vertices) {
                    put32(out, v.point);
                    put32(out, uint32_t(v.u));
                    put32(out, uint32_t(v.v));
                    put32(out, 0);
                }
            }
        } else if (n.kind == 2) {
            put32(out, uint32_t(n.weights.size()));
            for (const ObjWriteWeight& w : n.weights) {
                put32(out, uint32_t(w.x));
                put32(out, uint32_t(w.y));
                put32(out, uint32_t(w.z));
                put32(out, w.mesh);
                put32(out, w.point);
                put32(out, uint32_t(w.weight));
            }
        }
    }
    return out;
}

ObjWriteFile sampleobjectcube()
{
    ObjWriteFile f;
    f.materials = {{1, 200, 200, 200, ""}, {0, 40, 160, 60, ""}, {1, 255, 255, 255, "TOPS"}};
    ObjWriteNode cube{1, "Cube01", -1, {}, {}, {}, {}};
    const int32_t one = objfix(1.0);
    // Bits 0, 1 and 2 of i pick the signs of x, y and z: point 5 is (1, -1, 1).
    for (int i = 0; i < 8; i++)
        cube.points.push_back({i & 1 ? one : -one, i & 2 ? one : -one, i & 4 ? one : -one});
    const int32_t t = objfix(63.0);
    // On each face below, (b - a) x (c - b) points into the cube; the negation of x at load turns
    // it outward.
    auto quad = [&](uint32_t material, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        cube.polygons.push_back({1, material, {{a, 0, 0}, {b, t, 0}, {c, t, t}, {d, 0, t}}});
    };
    quad(0, 0, 1, 3, 2);   // z = -1
    quad(0, 5, 4, 6, 7);   // z = +1
    quad(0, 4, 0, 2, 6);   // x = -1
    quad(0, 1, 5, 7, 3);   // x = +1
    quad(2, 2, 3, 7, 6);   // y = +1
    quad(1, 4, 5, 1, 0);   // y = -1
    f.nodes.push_back(cube);
    return f;
}

ObjWriteFile sampleobjectrod()
{
    ObjWriteFile f;
    f.skinned = 1;
    f.materials = {{1, 255, 255, 255, "ROD"}};
    const int32_t h = objfix(0.25);
    const int32_t corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    ObjWriteNode root{2, "Root", -1, {}, {}, {}, {}};
    ObjWriteNode tip{2, "Tip", 0, {0, objfix(1.0), 0}, {}, {}, {}};
    ObjWriteNode rod{1, "Rod", -1, {}, {}, {}, {}};
    constexpr uint32_t ROD = 2;   // the mesh's place among the nodes
    const int32_t full = objfix(100.0), half = objfix(50.0);
    for (int ring = 0; ring < 3; ring++) {
        for (int k = 0; k < 4; k++) {
            const uint32_t point = uint32_t(ring * 4 + k);
            const int32_t x = corners[k][0], z = corners[k][1];
            rod.points.push_back({x, objfix(ring), z});
            if (ring == 0)
                root.weights.push_back({x, 0, z, ROD, point, full});
            // A shared point needs an entry per bone, each in that bone's space: Tip's pivot is at
            // y 1.0, so this ring is y 1.0 for Root and 0 for Tip.
            if (ring == 1) {
                root.weights.push_back({x, objfix(1.0), z, ROD, point, half});
                tip.weights.push_back({x, 0, z, ROD, point, half});
            }
            if (ring == 2)
                tip.weights.push_back({x, objfix(1.0), z, ROD, point, full});
        }
    }
    const int32_t t = objfix(15.0);
    for (uint32_t ring = 0; ring < 2; ring++)
        for (uint32_t k = 0; k < 4; k++) {
            // The modulo closes the ring: ring 0, k 3 joins points 3, 0, 4 and 7.
            const uint32_t a = ring * 4 + k, b = ring * 4 + (k + 1) % 4;
            rod.polygons.push_back({1, 0, {{a, 0, 0}, {b, t, 0}, {b + 4, t, t}, {a + 4, 0, t}}});
        }
    // The order matters: Tip's parent 0 must be Root, and ROD must be the rod's index.
    f.nodes = {root, tip, rod};
    return f;
}
