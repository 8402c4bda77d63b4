/*
 * Packs bank pictures into the cells of a texture page, formats keyword lines and builds the era
 * palette bank; the three functions do not depend on one another.
 */
#include "present/pagewrite.h"

#include "lib/gfx/shape.h"

bool layoutpagebank(std::vector<ShapeBankEntry>& entries, int cellw, int cellh, bool halfsize)
{
    if (halfsize) {
        cellw *= 2;
        cellh *= 2;
    }
    // With four cells across, a side may be at most 511 here, so 255 before the half-size
    // doubling.
    if (cellw < 1 || cellh < 1 || cellw * PAGE_GRID > 2047 || cellh * PAGE_GRID > 2047)
        return false;
    std::vector<std::pair<int, int>> places;
    int cell = 0, x = 0, y = 0, shelf = 0;
    for (const ShapeBankEntry& e : entries) {
        if (e.shape.size() < sizeof(ShapeHeader))
            return false;
        const auto* h = reinterpret_cast<const ShapeHeader*>(e.shape.data());
        const int w = shapewidth(h), ht = shapeheight(h);
        if (w > cellw || ht > cellh)
            return false;
        // Fills shelves and never returns to room left behind: in 64 x 64 cells, three 40 x 30
        // pictures land at (0, 0), (0, 30) and, since 60 + 30 passes 64, in cell 1 at (64, 0).
        if (x + w > cellw) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        if (y + ht > cellh) {
            cell++;
            x = y = shelf = 0;
        }
        if (cell >= PAGE_GRID * PAGE_GRID)
            return false;
        places.emplace_back((cell % PAGE_GRID) * cellw + x, (cell / PAGE_GRID) * cellh + y);
        x += w;
        shelf = ht > shelf ? ht : shelf;
    }
    // Positions are written only after all pictures have fitted, so a failed call leaves the
    // entries as they were.
    for (size_t i = 0; i < entries.size(); i++)
        setshapepos(reinterpret_cast<ShapeHeader*>(entries[i].shape.data()), places[i].first, places[i].second);
    return true;
}

std::string keywordline(const char* keyword, std::initializer_list<int> values)
{
    std::string line = keyword;
    const char* separator = " ";
    for (int v : values) {
        line += separator;
        line += std::to_string(v);
        separator = ",";
    }
    return line;
}

bool buildpalerabank(const EraPalettes& palettes, std::vector<uint8_t>& image)
{
    std::vector<ShapeBankEntry> entries;
    const uint8_t(*tables[3])[4] = {palettes.base, palettes.era1, palettes.era2};
    const char* names[3] = {"base", "1970", "1930"};
    for (int t = 0; t < 3; t++) {
        // The single pixel only carries the palette: 256 entries of four bytes, 1024 in all.
        std::vector<uint8_t> shape = buildshapebytes(SHAPE_8BIT, 1, 1, {0});
        appendclut(shape, CLUT_ARGB, 256, std::vector<uint8_t>(&tables[t][0][0], &tables[t][0][0] + 1024));
        entries.push_back({names[t], shape});
    }
    return buildshapebank(entries, image);
}
