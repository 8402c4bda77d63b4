/*
 * Draws texture pieces and flat shapes at screen positions, through the 3D card or the software
 * shape routines as use3dcard says. On the card an entry selects a texture, or 0 for plain colour,
 * builds vertices and sends them through the clipping draw calls. In software the piece's shape is
 * drawn instead, while the flat-colour entries and drawpiecequad2d do nothing. Corners run bottom
 * right, bottom left, top left, top right, and a piece's u and v follow the same order.
 */
#include "present/sprites.h"

#include <cmath>

#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/korven/dtexture.h"
#include "present/clip3d.h"
#include "present/display.h"
#include "present/texpages.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFF;

// Starts from a zeroed vertex, so fields not given here are 0. rhw is expected to be the
// reciprocal of z.
DriverVertex vertex(float x, float y, float z, float rhw, uint32_t colour, float u = 0.0f, float v = 0.0f)
{
    DriverVertex d{};
    d.x = x;
    d.y = y;
    d.z = z;
    d.rhw = rhw;
    d.colour = colour;
    d.u = u;
    d.v = v;
    return d;
}

void selectpiece(const TexturePiece* piece)
{
    DTEX_settexture(piecetexture(piece));
}

void quad(const DriverVertex* v)
{
    drawquadclipped(&v[0], &v[1], &v[2], &v[3]);
}

// A flat quad or triangle goes out with the alpha-fade state on.
void flatstate(int on)
{
    // The driver entry may be absent, in which case the state stays as it is. Callers switch it
    // off again after drawing, since it would otherwise affect later quads.
    if (korven.KORVEN_setstate)
        korven.KORVEN_setstate(KSTATE_ALPHAFADE, on);
}

// A piece stretched over (x0, y0)-(x1, y1), corners in the piece's order.
void piecequad(const TexturePiece* piece, float x0, float y0, float x1, float y1, float z, float rhw,
               uint32_t colour)
{
    selectpiece(piece);
    const DriverVertex v[4] = {
        vertex(x1, y1, z, rhw, colour, piece->u[0], piece->v[0]),
        vertex(x0, y1, z, rhw, colour, piece->u[1], piece->v[1]),
        vertex(x0, y0, z, rhw, colour, piece->u[2], piece->v[2]),
        vertex(x1, y0, z, rhw, colour, piece->u[3], piece->v[3]),
    };
    quad(v);
}

// Software: the whole picture onto four screen corners given in the piece's
// order (the mapper takes top-left, top-right, bottom-right, bottom-left).
void mapcorners(const TexturePiece* piece, const SpriteCorner* c, int32_t mode = SPRITE_OPAQUE)
{
    // Starting at corner 2 turns one order into the other: (10, 10), (0, 10), (0, 0), (10, 0)
    // becomes (0, 0), (10, 0), (10, 10), (0, 10).
    const int32_t screen[8] = {
        int32_t(std::lround(c[2].x)), int32_t(std::lround(c[2].y)), int32_t(std::lround(c[3].x)),
        int32_t(std::lround(c[3].y)), int32_t(std::lround(c[0].x)), int32_t(std::lround(c[0].y)),
        int32_t(std::lround(c[1].x)), int32_t(std::lround(c[1].y)),
    };
    if (mode == SPRITE_TRANSPARENT)
        mapquadtrans(piece->shape, screen);
    else if (mode == SPRITE_SHADOW)
        mapquadshadow(piece->shape, screen);
    else
        mapquad(piece->shape, screen);
}

}  // namespace

void drawpiece2d(const TexturePiece* piece, int32_t x, int32_t y, int32_t shadow)
{
    if (!piece || !piece->shape)
        return;
    const int32_t w = shapewidth(piece->shape), h = shapeheight(piece->shape);
    if (use3dcard) {
        // Fixed depth 5 with its reciprocal 0.2. The shadow flag matters in software only.
        piecequad(piece, float(x), float(y), float(x + w), float(y + h), 5.0f, 0.2f, WHITE);
        return;
    }
    if (shadow)
        drawshadowshape(piece->shape, x, y);
    else
        drawtransshape(piece->shape, x, y);
}

void drawpiecequad2d(const TexturePiece* piece, float x0, float y0, float x1, float y1, float z)
{
    // Depth 0 is refused because its reciprocal is needed.
    if (!piece || !use3dcard || z == 0.0f)
        return;
    piecequad(piece, x0, y0, x1, y1, z, 1.0f / z, WHITE);
}

void drawpiecequad(const TexturePiece* piece, const SpriteCorner* corners, const float* depths)
{
    drawpiecequadas(piece, corners, depths, SPRITE_OPAQUE);
}

// The mode affects software drawing only and the depths the card only, yet null depths stop both.
void drawpiecequadas(const TexturePiece* piece, const SpriteCorner* corners, const float* depths, int32_t mode)
{
    if (!piece || !corners || !depths)
        return;
    if (!use3dcard) {
        if (piece->shape)
            mapcorners(piece, corners, mode);
        return;
    }
    selectpiece(piece);
    DriverVertex v[4];
    // A depth of 0 gets a reciprocal of 0 instead of a division by zero.
    for (int i = 0; i < 4; i++)
        v[i] = vertex(corners[i].x, corners[i].y, depths[i], depths[i] != 0.0f ? 1.0f / depths[i] : 0.0f, WHITE,
                      piece->u[i], piece->v[i]);
    quad(v);
}

void drawpiecerotated(const TexturePiece* piece, const float* depths, float x, float y, int32_t rotation)
{
    // Row r tells which picture corner lands on each place. In row 1 the bottom right place takes
    // corner 3, the picture's top right, which is a quarter turn clockwise.
    static const int ORDER[4][4] = {{0, 1, 2, 3}, {3, 0, 1, 2}, {2, 3, 0, 1}, {1, 2, 3, 0}};
    if (!piece || !piece->shape)
        return;
    // The mask wraps the rotation, so 5 acts as 1 and -1 as 3.
    const int* order = ORDER[rotation & 3];
    const float w = float(shapewidth(piece->shape)), h = float(shapeheight(piece->shape));
    // Width and height are not exchanged for quarter turns, so a picture that is not square is
    // stretched into its unturned box.
    const SpriteCorner place[4] = {{x + w, y + h}, {x, y + h}, {x, y}, {x + w, y}};
    if (!use3dcard) {
        // The picture's corner order[i] lands on place i.
        SpriteCorner turned[4];
        for (int i = 0; i < 4; i++)
            turned[order[i]] = place[i];
        mapcorners(piece, turned);
        return;
    }
    selectpiece(piece);
    DriverVertex v[4];
    for (int i = 0; i < 4; i++) {
        const float z = depths ? depths[i] : 8.0f;
        // Without depths the quad lies at 8, whose reciprocal is 0.125.
        const float rhw = depths ? (z != 0.0f ? 1.0f / z : 0.0f) : 0.125f;
        v[i] = vertex(place[i].x, place[i].y, z, rhw, WHITE, piece->u[order[i]], piece->v[order[i]]);
    }
    quad(v);
}

void drawpiecefaded(const TexturePiece* piece, float x0, float y0, float x1, float y1, float z, uint8_t alpha)
{
    if (!piece || !piece->shape)
        return;
    if (!use3dcard) {
        // Software drawing ignores alpha and depth, and cuts the position and size to whole
        // pixels.
        scaletransshape(piece->shape, int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0));
        return;
    }
    flatstate(1);
    // White leaves the picture's colours alone and the top byte carries the fade: alpha 128 gives
    // 0x80FFFFFF.
    piecequad(piece, x0, y0, x1, y1, z, z != 0.0f ? 1.0f / z : 0.0f, 0x00FFFFFFu | uint32_t(alpha) << 24);
    flatstate(0);
}

void drawquad2d(int64_t colour, const SpriteCorner* corners)
{
    if (!use3dcard || !corners)
        return;
    // The 64-bit parameter keeps -1, the request for the default shade, distinct from opaque
    // white, 0xFFFFFFFF.
    const uint32_t c = colour == -1 ? SPRITE_SHADECOLOUR : uint32_t(colour);
    DTEX_settexture(0);
    DriverVertex v[4];
    for (int i = 0; i < 4; i++)
        v[i] = vertex(corners[i].x, corners[i].y, 8.0f, 0.125f, c);
    flatstate(1);
    quad(v);
    flatstate(0);
}

// Mind the argument order: x is followed by the width, and y by the height.
void drawrect2d(float x, float w, float y, float h, uint32_t colour, float z)
{
    if (!use3dcard)
        return;
    const float rhw = z != 0.0f ? 1.0f / z : 0.0f;
    DTEX_settexture(0);
    const DriverVertex v[4] = {
        vertex(x + w, y + h, z, rhw, colour), vertex(x, y + h, z, rhw, colour),
        vertex(x, y, z, rhw, colour), vertex(x + w, y, z, rhw, colour),
    };
    flatstate(1);
    quad(v);
    flatstate(0);
}

// Reads three corners and three depths, and uses the triangle clipper instead of the quad one.
void drawflattri(uint32_t colour, const SpriteCorner* corners, const float* depths)
{
    if (!use3dcard || !corners || !depths)
        return;
    DTEX_settexture(0);
    DriverVertex v[3];
    for (int i = 0; i < 3; i++)
        v[i] = vertex(corners[i].x, corners[i].y, depths[i], depths[i] != 0.0f ? 1.0f / depths[i] : 0.0f, colour);
    flatstate(1);
    drawtriclipped(&v[0], &v[1], &v[2]);
    flatstate(0);
}
