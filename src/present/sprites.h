// Sprites: texture-page pieces and flat shapes drawn straight onto the
// screen. On a 3D card each goes to the clip-and-draw stage as driver
// vertices; in software the pictures are drawn with the shape routines and
// the flat ones not at all. Corners come in a piece's own order: right-bottom,
// left-bottom, left-top, right-top.
#pragma once
#include <cstdint>

struct TexturePiece;

struct SpriteCorner {
    float x, y;
};

constexpr uint32_t SPRITE_SHADECOLOUR = 0x63000000;   // drawquad2d's colour -1

void drawpiece2d(const TexturePiece* piece, int32_t x, int32_t y, int32_t shadow);
void drawpiecequad2d(const TexturePiece* piece, float x0, float y0, float x1, float y1, float z);
void drawpiecequad(const TexturePiece* piece, const SpriteCorner* corners, const float* depths);
// In software the picture goes down opaque, with its clear pixels skipped, or
// as a shadow that darkens what lies under its pixels; a card draws all three
// alike, the texture's alpha deciding.
enum : int32_t { SPRITE_OPAQUE = 0, SPRITE_TRANSPARENT = 1, SPRITE_SHADOW = 2 };
void drawpiecequadas(const TexturePiece* piece, const SpriteCorner* corners, const float* depths, int32_t mode);
// rotation 0..3 quarter turns; depths may be null.
void drawpiecerotated(const TexturePiece* piece, const float* depths, float x, float y, int32_t rotation);
void drawpiecefaded(const TexturePiece* piece, float x0, float y0, float x1, float y1, float z, uint8_t alpha);
void drawquad2d(int64_t colour, const SpriteCorner* corners);
void drawrect2d(float x, float w, float y, float h, uint32_t colour, float z);
void drawflattri(uint32_t colour, const SpriteCorner* corners, const float* depths);
