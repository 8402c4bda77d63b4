// The viewer's file writers.
#include "fe/viewer/viewerwrite.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "fe/viewer/viewerfiles.h"
#include "lib/core/bytes.h"

namespace {

// Writes the model and sequence files that viewerfiles.cpp reads, as byte vectors in memory. A
// model is laid out by growing the vector one table at a time and storing each table's offset in
// the record that refers to it. A sequence is a header followed by all its frames packed into one
// LZ77 stream, whose tokens must match what the frame decoder expects. The quad and box helpers
// fill a mesh description beforehand. The put functions write only into space that already exists,
// so the vector has to be grown first.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    writele32(&out[at], v);
}

void putfloat(std::vector<uint8_t>& out, size_t at, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    writele32(&out[at], v);
}

// Kept out of line: inlined into a caller that starts from a vector of known
// size, the optimiser loses track of the reallocation and reports a copy past
// the old storage that never happens.
[[gnu::noinline]] size_t grow(std::vector<uint8_t>& out, size_t bytes)
{
    const size_t at = out.size();
    // Rounding up to 4 keeps every later table on the boundary the reader demands: 5 bytes take 8.
    // The added bytes are zero, and callers rely on that for fields they skip. An offset is
    // returned because a later resize may move the storage.
    out.resize(at + ((bytes + 3) & ~size_t(3)), 0);
    return at;
}

// How many of the first `limit` bytes at `a` and `b` agree, eight at a time:
// a sequence is packed against every earlier match the chain holds.
size_t matchlength(const uint8_t* a, const uint8_t* b, size_t limit)
{
    static_assert(std::endian::native == std::endian::little);
    size_t n = 0;
    for (; n + 8 <= limit; n += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
    }
    while (n < limit && a[n] == b[n])
        n++;
    return n;
}

}  // namespace

void addviewerquad(MdlNodeSpec& mesh, uint32_t material, const float a[3], const float b[3], const float c[3],
                   const float d[3], const float outward[3])
{
    // Vertices are a flat list of floats, three each, so this is the index the quad's first corner
    // will get. It must be read before the insertion.
    const uint32_t base = uint32_t(mesh.vertices.size() / 3);
    for (const float* v : {a, b, c, d})
        mesh.vertices.insert(mesh.vertices.end(), v, v + 3);
    // The normal comes from a, b and c alone, so d should lie in their plane. For a = (0,0,0), b =
    // (1,0,0), c = (1,1,0) it is (0,0,1); an outward of (0,0,-1) then gives a negative product and
    // the reversed winding.
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const bool along = n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2] > 0;
    static const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    auto triangle = [&](int i, int j, int k) {
        MdlPolygonSpec p;
        p.material = material;
        const int corner[3] = {i, j, k};
        for (int c2 = 0; c2 < 3; c2++) {
            p.vertex[c2] = base + uint32_t(corner[c2]);
            // Texture coordinates follow the corner, not its place in the triangle, so reversing
            // the winding leaves the picture where it was.
            p.uv[2 * c2] = uv[corner[c2]][0];
            p.uv[2 * c2 + 1] = uv[corner[c2]][1];
        }
        mesh.polygons.push_back(p);
    };
    if (along) {
        triangle(0, 1, 2);
        triangle(0, 2, 3);
    } else {
        triangle(0, 2, 1);
        triangle(0, 3, 2);
    }
}

void addviewerbox(MdlNodeSpec& mesh, uint32_t material, const float lo[3], const float hi[3])
{
    // Corner k takes x from bit 0, y from bit 1, z from bit 2 (0: lo, 1: hi).
    float p[8][3];
    // Corner 5 is binary 101: high x, low y, high z.
    for (int k = 0; k < 8; k++)
        for (int axis = 0; axis < 3; axis++)
            p[k][axis] = k >> axis & 1 ? hi[axis] : lo[axis];
    // Each face: its four corners around it and its outward axis and sign.
    static const int faces[6][5] = {{0, 2, 6, 4, -1}, {1, 3, 7, 5, 1},  {0, 1, 5, 4, -2},
                                    {2, 3, 7, 6, 2},  {0, 1, 3, 2, -3}, {4, 5, 7, 6, 3}};
    // The corner orders need not agree in winding, since addviewerquad turns each face outward:
    // the first runs along y and then z, whose normal is +x, and is reversed for its outward -x.
    // Faces share no vertices, so the box adds 24 vertices and 12 triangles.
    for (const auto& f : faces) {
        float outward[3] = {0, 0, 0};
        // The axis is stored from 1 so that its sign can carry the direction; 0 could not be
        // negative.
        outward[std::abs(f[4]) - 1] = f[4] < 0 ? -1.0f : 1.0f;
        addviewerquad(mesh, material, p[f[0]], p[f[1]], p[f[2]], p[f[3]], outward);
    }
}

std::vector<uint8_t> buildviewermodel(const MdlSpec& layout)
{
    std::vector<uint8_t> out(MDL_HEADER, 0);
    std::memcpy(out.data(), "MDL1", 4);
    put32(out, 4, uint32_t(layout.materials.size()));
    put32(out, 8, uint32_t(layout.nodes.size()));
    const size_t materials = grow(out, layout.materials.size() * MDL_MATERIAL);
    put32(out, 12, uint32_t(materials));
    for (size_t i = 0; i < layout.materials.size(); i++) {
        const MdlMaterialSpec& m = layout.materials[i];
        const size_t at = materials + i * MDL_MATERIAL;
        put32(out, at, m.kind);
        put32(out, at + 4, m.colour);
        // Longer names are cut to 4 bytes without a terminator; shorter ones keep the zeros from
        // grow.
        std::memcpy(&out[at + 8], m.name.c_str(), std::min<size_t>(4, m.name.size()));
    }
    const size_t nodes = grow(out, layout.nodes.size() * MDL_NODE);
    put32(out, 16, uint32_t(nodes));
    for (size_t i = 0; i < layout.nodes.size(); i++) {
        const MdlNodeSpec& n = layout.nodes[i];
        size_t at = nodes + i * MDL_NODE;
        put32(out, at, n.kind);
        // The links are written as given, and -1, the end of a chain, survives the cast and reads
        // back as -1. Links and indices are not checked here; bindviewermodel refuses bad ones.
        put32(out, at + 8, uint32_t(n.sibling));
        put32(out, at + 12, uint32_t(n.child));
        for (int k = 0; k < 3; k++) {
            putfloat(out, at + 16 + 4 * k, n.rotation[k]);
            putfloat(out, at + 32 + 4 * k, n.translation[k]);
        }
        if (n.kind == MDLNODE_MESH) {
            const uint32_t vcount = uint32_t(n.vertices.size() / 3);
            const size_t mesh = grow(out, MDL_MESH);
            const size_t polys = grow(out, n.polygons.size() * sizeof(MdlPolygon));
            const size_t verts = grow(out, vcount * sizeof(MdlVertex));
            // The projected vertices and the colours only get their room here and stay zero.
            const size_t proj = grow(out, vcount * sizeof(MdlProjected));
            const size_t colours = grow(out, vcount * 4);
            put32(out, at + 48, uint32_t(mesh));
            put32(out, mesh + 4, n.skinned);
            put32(out, mesh + 8, uint32_t(n.polygons.size()));
            put32(out, mesh + 12, vcount);
            put32(out, mesh + 16, uint32_t(polys));
            put32(out, mesh + 20, uint32_t(verts));
            put32(out, mesh + 24, uint32_t(proj));
            put32(out, mesh + 28, uint32_t(colours));
            for (size_t p = 0; p < n.polygons.size(); p++) {
                const MdlPolygonSpec& s = n.polygons[p];
                const size_t q = polys + p * sizeof(MdlPolygon);
                put32(out, q, s.material);
                for (int k = 0; k < 3; k++)
                    put32(out, q + 4 + 4 * k, s.vertex[k]);
                for (int k = 0; k < 6; k++)
                    putfloat(out, q + 16 + 4 * k, s.uv[k]);
            }
            // This copies every float while the table was sized by whole vertices, so the list's
            // length must be a multiple of three.
            for (size_t v = 0; v < n.vertices.size(); v++)
                putfloat(out, verts + 4 * v, n.vertices[v]);
        } else if (n.kind == MDLNODE_SKIN) {
            const size_t skin = grow(out, MDL_SKIN);
            const size_t table = grow(out, n.influences.size() * sizeof(MdlInfluence));
            put32(out, at + 48, uint32_t(skin));
            put32(out, skin, uint32_t(n.influences.size()));
            put32(out, skin + 4, uint32_t(table));
            for (size_t k = 0; k < n.influences.size(); k++) {
                const MdlInfluenceSpec& f = n.influences[k];
                const size_t q = table + k * sizeof(MdlInfluence);
                for (int c = 0; c < 3; c++)
                    putfloat(out, q + 4 * c, f.position[c]);
                put32(out, q + 16, f.mesh);
                put32(out, q + 20, f.vertex);
                putfloat(out, q + 24, f.weight);
            }
        }
    }
    return out;
}

std::vector<uint8_t> packviewerstream(const std::vector<uint8_t>& data)
{
    // The limits come from the token format: a match of 3 is the shortest its length field can
    // express, and 273 is 18 plus the largest extra byte, 255.
    constexpr size_t MINMATCH = 3, MAXMATCH = 273, CHAIN = 256;
    constexpr uint32_t HASHSIZE = 1 << 14;
    // head holds the newest position for each hash and prev the one before it with the same hash,
    // so a chain runs from near to far. Positions are 32-bit and -1 ends a chain.
    std::vector<int32_t> head(HASHSIZE, -1), prev(data.size(), -1);
    auto hash = [&](size_t i) {
        return (uint32_t(data[i]) * 506832829u ^ uint32_t(data[i + 1]) << 8 ^ data[i + 2]) % HASHSIZE;
    };
    auto insert = [&](size_t i) {
        // The hash reads three bytes, so the last two positions are never entered.
        if (i + MINMATCH > data.size())
            return;
        const uint32_t h = hash(i);
        prev[i] = head[h];
        head[h] = int32_t(i);
    };
    const uint8_t* bytes = data.data();
    std::vector<uint8_t> out;
    size_t flagat = 0;
    int bit = 8;
    size_t i = 0;
    while (i < data.size()) {
        if (bit == 8) {
            // The flag byte goes out ahead of its eight tokens and is filled in as they come,
            // lowest bit first; a set bit means a literal. It is kept as an index because
            // push_back may move the storage.
            flagat = out.size();
            out.push_back(0);
            bit = 0;
        }
        size_t best = 0, bestfrom = 0;
        if (i + MINMATCH <= data.size()) {
            const size_t limit = std::min(MAXMATCH, data.size() - i);
            size_t tries = 0;
            // Positions on a chain only get older, so the first one beyond the window ends the
            // search. A shared hash does not prove equal bytes, which is why the length is still
            // measured.
            for (int32_t j = head[hash(i)]; j >= 0 && i - size_t(j) <= LZ_WINDOW && tries < CHAIN;
                 j = prev[size_t(j)], tries++) {
                // Only a match longer than the best so far counts, and it
                // agrees at the best's length too.
                if (best == limit)
                    break;
                if (best && bytes[size_t(j) + best] != bytes[i + best])
                    continue;
                // The match may run past i into bytes it produces itself, as the decoder copies
                // byte by byte. Eight equal bytes become one literal and a match of 7 at distance
                // field 0.
                const size_t n = matchlength(bytes + size_t(j), bytes + i, limit);
                if (n > best) {
                    best = n;
                    bestfrom = size_t(j);
                }
            }
        }
        if (best >= MINMATCH) {
            // The distance is stored less one, so 4096 fits 12 bits. For d = 300 and a match of 20
            // the bytes are 44, 31 and 2: the reader gets 44 + 256 x 1 and 18 + 2.
            const uint32_t d = uint32_t(i - bestfrom - 1);
            out.push_back(uint8_t(d));
            if (best <= 17) {
                out.push_back(uint8_t((d >> 8) << 4 | (best - 3)));
            } else {
                out.push_back(uint8_t((d >> 8) << 4 | 15));
                out.push_back(uint8_t(best - 18));
            }
            // Positions inside the match are entered too, so later matches can start there.
            for (size_t k = 0; k < best; k++)
                insert(i + k);
            i += best;
        } else {
            out[flagat] |= uint8_t(1u << bit);
            out.push_back(data[i]);
            insert(i);
            i++;
        }
        bit++;
    }
    return out;
}

std::vector<uint8_t> buildviewersequence(const SqfSpec& layout)
{
    std::vector<uint8_t> out(SQF_HEADER, 0);
    std::memcpy(out.data(), "EULZ", 4);
    out[7] = 'F';
    put32(out, 8, layout.nodes);
    put32(out, 12, uint32_t(layout.frames.size()));
    for (int k = 0; k < 3; k++)
        putfloat(out, 16 + 4 * k, layout.eye[k]);
    putfloat(out, 32, layout.anglex);
    putfloat(out, 36, layout.angley);
    // The frames are joined before packing so that a match can reach back into earlier frames.
    // They must all have the same length, because the decoder cuts the stream by a fixed frame
    // size.
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t>& f : layout.frames)
        all.insert(all.end(), f.begin(), f.end());
    const std::vector<uint8_t> packed = packviewerstream(all);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

std::vector<uint8_t> viewerframebytes(const std::vector<float>& transforms)
{
    // Sized in full beforehand; eight floats make the 32 bytes of SQF_NODEBYTES.
    std::vector<uint8_t> out(transforms.size() * 4);
    for (size_t i = 0; i < transforms.size(); i++)
        putfloat(out, 4 * i, transforms[i]);
    return out;
}
