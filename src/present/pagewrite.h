// Writing the banks the match's texture pages, materials and classic look
// read: pictures placed on the 4 x 4 grid of page cells by their position
// words, the keyword lines artists put into shape comments, and the bank of
// era palettes. The data-set generators and the tests build with these.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "lib/gfx/shapewrite.h"

constexpr int PAGE_GRID = 4;   // cells across and down

// Gives every shape of the entries its place on a page of cellw x cellh cells
// (the bank's own layout, read back through the position words): row by row
// inside a cell, cells in order 0..15, no picture across a cell edge. On a
// half-size page the positions are those of the full-size pictures, so the
// cells count twice their size here. False (nothing changed) when a shape is
// larger than a cell or the pictures do not fit the 16 cells.
bool layoutpagebank(std::vector<ShapeBankEntry>& entries, int cellw, int cellh, bool halfsize = false);

// One comment line: the keyword and its values, "TANIM 7,2,5"; a keyword
// without values stands alone ("TRANS").
std::string keywordline(const char* keyword, std::initializer_list<int> values = {});

// The era palette bank ("palera.fsh"): shapes "base", "1970" and "1930", each
// a 1 x 1 picture carrying a 256-entry palette of blue, green, red, alpha.
struct EraPalettes {
    uint8_t base[256][4];
    uint8_t era1[256][4];   // "1970"
    uint8_t era2[256][4];   // "1930"
};
bool buildpalerabank(const EraPalettes& palettes, std::vector<uint8_t>& image);
