// The results table (type 31): a grid of fixed-size cells showing scores,
// with a selected row and column the player picks by clicking. The table
// owns its cells, which a screen hands it after show.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

constexpr uint8_t RESULTSTABLE_TYPE = 31;
constexpr int RESULTCELL_BYTES = 3;

struct ResultsTableObject {
    LayoutObject header;
    uint8_t textx, texty, cellwidth, cellheight;   // TEXTXYWH
    uint8_t colour, selectedcolour;
    uint8_t font;
    uint8_t visiblecolumns;
    uint8_t firstcolumn;
    uint8_t selectedcolumn, selectedrow;
    uint8_t rows, columns;
    uint8_t* cells;      // rows x columns cells of 3 bytes, row by row
};

LayoutObject* createresultstable();
uint8_t parseresultstablekey(LayoutObject* table, const LayStatement* statement);
// Copies rows x columns cells (row by row, 3 bytes each: the first two are
// drawn as "second-first"); at most 255 of each.
void setresultscells(LayoutObject* table, int32_t rows, int32_t columns, const uint8_t* cells);
