// Small models and sequences for the 3D viewer's tests and fuzz targets,
// made by the viewer's writers.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "fe/viewer/viewerfiles.h"
#include "fe/viewer/viewerwrite.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"

namespace viewertest {

using Vec = std::array<float, 3>;

// A quad facing along `outward` (see addviewerquad).
inline void addquad(MdlNodeSpec& mesh, uint32_t material, Vec a, Vec b, Vec c, Vec d, Vec outward)
{
    addviewerquad(mesh, material, a.data(), b.data(), c.data(), d.data(), outward.data());
}

inline MdlNodeSpec meshnode()
{
    MdlNodeSpec n;
    n.kind = MDLNODE_MESH;
    return n;
}

// A cube of half-size h: faces in colours 0..5, the front (-z) face textured
// with material 6 ("chk").
inline MdlSpec cubemodel(float h = 60)
{
    MdlSpec m;
    const uint32_t colours[6] = {0xC02020, 0x20C020, 0x2020C0, 0xC0C020, 0x20C0C0, 0xC020C0};
    for (uint32_t c : colours)
        m.materials.push_back({MDLMAT_COLOUR, c, ""});
    m.materials.push_back({MDLMAT_TEXTURE, 0, "chk"});
    MdlNodeSpec cube = meshnode();
    addquad(cube, 6, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});
    addquad(cube, 1, {-h, -h, h}, {-h, h, h}, {h, h, h}, {h, -h, h}, {0, 0, 1});
    addquad(cube, 2, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-1, 0, 0});
    addquad(cube, 3, {h, -h, -h}, {h, -h, h}, {h, h, h}, {h, h, -h}, {1, 0, 0});
    addquad(cube, 4, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
    addquad(cube, 5, {-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}, {0, 1, 0});
    m.nodes.push_back(cube);
    return m;
}

// A 24-bit 2 x 2 checker: top left and bottom right one colour, the others
// the second.
inline std::vector<uint8_t> checkershape(uint32_t a, uint32_t b)
{
    std::vector<uint8_t> px;
    for (uint32_t c : {a, b, b, a})
        px.insert(px.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    return buildshapebytes(SHAPE_24BIT, 2, 2, px);
}

constexpr uint32_t CHECK_A = 0xF0F000, CHECK_B = 0x0000F0;

// A frame of `nodes` transforms: every node at rest, translated by (tx, 0, 0)
// and node 67 (when there) holding the ball's scale (1, 1, 1).
inline std::vector<uint8_t> restframe(uint32_t nodes, float tx = 0)
{
    std::vector<float> t(size_t(nodes) * 8, 0.0f);
    for (uint32_t i = 0; i < nodes; i++)
        t[i * 8 + 4] = tx;
    if (nodes > 67)
        t[67 * 8] = t[67 * 8 + 1] = t[67 * 8 + 2] = 1.0f;
    return viewerframebytes(t);
}

// A sequence of `frames` rest frames, the camera at (0, 0, 40).
inline std::string sequence(uint32_t nodes, uint32_t frames, size_t padding = 0)
{
    SqfSpec s;
    s.nodes = nodes;
    s.eye[2] = 40;
    for (uint32_t f = 0; f < frames; f++)
        s.frames.push_back(restframe(nodes, 0));
    std::vector<uint8_t> bytes = buildviewersequence(s);
    bytes.resize(bytes.size() + padding, 0);
    return std::string(bytes.begin(), bytes.end());
}

constexpr uint32_t BODY_COLOUR = 0x2040F0, BALL_COLOUR = 0xF02020;

// The mascot: 68 nodes in one row of siblings; node 1 a body quad at the
// origin, node 66 the ball quad to its right, both drawn from either side.
inline MdlSpec mascotmodel()
{
    MdlSpec m;
    m.materials.push_back({MDLMAT_COLOUR, BODY_COLOUR, ""});
    m.materials.push_back({MDLMAT_COLOUR, BALL_COLOUR, ""});
    for (int i = 0; i < 68; i++) {
        MdlNodeSpec n;
        n.sibling = i < 67 ? i + 1 : -1;
        m.nodes.push_back(n);
    }
    auto twosided = [](MdlNodeSpec& n, uint32_t material, float x0, float x1, float y0, float y1) {
        addquad(n, material, {x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}, {0, 0, -1});
        addquad(n, material, {x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}, {0, 0, 1});
    };
    MdlNodeSpec body = meshnode();
    twosided(body, 0, -3, 3, -5, 5);
    body.sibling = 2;
    m.nodes[1] = body;
    MdlNodeSpec ball = meshnode();
    twosided(ball, 1, 5, 8, -1.5f, 1.5f);
    ball.sibling = 67;
    m.nodes[66] = ball;
    return m;
}

}  // namespace viewertest
