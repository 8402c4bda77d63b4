/*
 * Shows a grid of scores and tracks the selected cell. A screen passes the scores after show,
 * because show sets the counts to zero; the table keeps its own copy, which drawing reads and the
 * next call replaces. Layout keys give the cell size that both drawing and clicking use to turn
 * columns and rows into pixels.
 */
#include "fe/objects/resultstable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fe/engine/fefonts.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "fe/objects/widgetkit.h"
#include "lib/gfx/text.h"

namespace {

constexpr uint32_t RESULTS_SHADE = 0x80000000;

ResultsTableObject* asresults(LayoutObject* o)
{
    return reinterpret_cast<ResultsTableObject*>(o);
}

// Empties the table by its counts alone. The cell block stays allocated until setresultscells
// frees it.
void showresults(LayoutObject* o)
{
    ResultsTableObject* t = asresults(o);
    t->firstcolumn = t->selectedcolumn = t->selectedrow = 0;
    t->rows = t->columns = 0;
}

void drawresults(LayoutObject* o)
{
    const ResultsTableObject* t = asresults(o);
    const int32_t cw = t->cellwidth, ch = t->cellheight;
    // The two bands go down before the text, so the scores stay unshaded. They cross at the
    // selected cell, which is shaded twice.
    shadewidgetrect(o->x, o->y + t->selectedrow * ch, o->x + o->width, o->y + (t->selectedrow + 1) * ch,
                    RESULTS_SHADE);
    shadewidgetrect(o->x + t->selectedcolumn * cw, o->y, o->x + (t->selectedcolumn + 1) * cw, o->y + o->height,
                    RESULTS_SHADE);
    setfefont(t->font);
    for (int32_t r = 0; r < t->rows; r++)
        for (int32_t c = 0; c < t->visiblecolumns; c++) {
            // c counts places on the screen and column counts stored columns. The selection is
            // compared with c, so it marks a place, not a stored column.
            const int32_t column = c + t->firstcolumn;
            char text[16];
            if (column < t->columns && t->cells) {
                // Rows are stored one after another. With 4 columns, row 1 and column 2 are cell
                // 6, at byte 18; bytes 2 and 1 there are drawn as "1-2".
                const uint8_t* cell = t->cells + (r * t->columns + column) * RESULTCELL_BYTES;
                std::snprintf(text, sizeof text, "%u-%u", cell[1], cell[0]);
            } else {
                std::snprintf(text, sizeof text, "---");
            }
            setfecolour(c == t->selectedcolumn && r == t->selectedrow ? t->selectedcolour : t->colour);
            // Centred across the cell: a text 24 pixels wide in a cell of 40 starts 8 pixels in.
            drawfetext(text, o->x + c * cw + (cw - textpixels(text)) / 2, o->y + r * ch + t->texty);
        }
}

// Selects on release, not on press. A cell size of zero, as before TEXTXYWH is read, would divide
// by zero below.
void mouseresults(LayoutObject* o, int8_t pressed, int16_t x, int16_t y)
{
    ResultsTableObject* t = asresults(o);
    if (pressed || !t->cellwidth || !t->cellheight)
        return;
    const int32_t column = (x - o->x) / t->cellwidth, row = (y - o->y) / t->cellheight;
    // The upper limit keeps the value within the one byte it is stored in.
    if (column > 0 && column <= 255 && column != t->selectedcolumn) {
        t->selectedcolumn = uint8_t(column);
        redrawwidget(o);
    }
    if (row > 0 && row <= 255 && row != t->selectedrow) {
        t->selectedrow = uint8_t(row);
        redrawwidget(o);
    }
}

}  // namespace

LayoutObject* createresultstable()
{
    auto* t = static_cast<ResultsTableObject*>(feallocobject(sizeof(ResultsTableObject)));
    if (!t)
        return nullptr;
    t->header.type = RESULTSTABLE_TYPE;
    t->header.show = showresults;
    t->header.draw = drawresults;
    t->header.mouse = mouseresults;
    t->colour = 1;
    t->selectedcolour = 2;
    t->font = 2;
    return &t->header;
}

uint8_t parseresultstablekey(LayoutObject* o, const LayStatement* st)
{
    ResultsTableObject* t = asresults(o);
    const char* k = st->key;
    int32_t v[4] = {};
    if (std::strcmp(k, "VPATH") == 0) {
        // The table draws no shapes, so the key is accepted and its slot is dropped.
        int16_t unused = -1;
        return parsewidgetshapekey(st, &unused);
    }
    if (std::strcmp(k, "NUMVISIBLECOLUMNS") == 0) {
        t->visiblecolumns = uint8_t(parsedecimal(st->value));
    } else if (std::strcmp(k, "TEXTFONT") == 0) {
        t->font = uint8_t(parsedecimal(st->value));
    } else if (std::strcmp(k, "TEXTCOLOUR") == 0) {
        const int n = parsewidgetnumbers(st->value, v, 2);
        // A single number changes the plain colour and leaves the selected one.
        if (n > 0)
            t->colour = uint8_t(v[0]);
        if (n > 1)
            t->selectedcolour = uint8_t(v[1]);
    } else if (std::strcmp(k, "TEXTXYWH") == 0) {
        parsewidgetnumbers(st->value, v, 4);
        t->textx = uint8_t(v[0]);
        t->texty = uint8_t(v[1]);
        t->cellwidth = uint8_t(v[2]);
        t->cellheight = uint8_t(v[3]);
    } else {
        return 0;
    }
    return 1;
}

// The old block is freed before the new cells are read, so the caller must not pass the table's
// own cells. The selection stays where it was.
void setresultscells(LayoutObject* o, int32_t rows, int32_t columns, const uint8_t* cells)
{
    ResultsTableObject* t = asresults(o);
    if (t->cells)
        fefree(t->cells);
    t->cells = nullptr;
    rows = std::clamp(rows, 0, 255);
    columns = std::clamp(columns, 0, 255);
    // At most 255 * 255 * 3 = 195075 bytes, well within 32 bits.
    const int32_t bytes = rows * columns * RESULTCELL_BYTES;
    if (bytes > 0 && cells) {
        t->cells = static_cast<uint8_t*>(fealloc(bytes, 0));
        std::memcpy(t->cells, cells, size_t(bytes));
    } else {
        // Without cells both counts become zero, so drawing never walks rows that have no data.
        rows = columns = 0;
    }
    t->rows = uint8_t(rows);
    t->columns = uint8_t(columns);
    redrawwidget(o);
}
