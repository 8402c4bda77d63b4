// Contact sheets: every body level from the front and the side in its rest
// pose, the ground furniture, and every shape bank of the kit as a grid of
// its pictures. Drawn in software here with a depth buffer, flat shading
// from each material's colour.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "lib/core/bytes.h"
#include "lib/gfx/shape.h"
#include "lib/io/bigfile.h"
#include "lib/io/pack.h"
#include "look/look.h"

namespace look {

// Builds a binary PPM: a text header, then three bytes a pixel in the order px holds them. A
// reader takes the pixel count from the header, so px must hold exactly w * h entries, row by row
// from the top.
std::vector<uint8_t> Canvas::ppm() const
{
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    for (const Rgb& c : px) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}

namespace {

// A point in model units, after the 16.16 fixed-point values of the object file have been divided
// by 65536.
struct P3 {
    double x, y, z;
};

// The points of every mesh at rest: rigid meshes as stored, skinned ones
// from their bones' weighted points (all bones at rest, unturned).
std::vector<std::vector<P3>> restpoints(const ObjWriteFile& f)
{
    std::vector<std::vector<P3>> pts(f.nodes.size());
    for (size_t i = 0; i < f.nodes.size(); i++)
        for (const auto& p : f.nodes[i].points)
            pts[i].push_back({p[0] / 65536.0, p[1] / 65536.0, p[2] / 65536.0});
    if (!f.skinned)
        return pts;
    // Each bone's rest position is its parent's plus its own pivot. One pass is enough only while
    // a parent stands before its children in the node list; a later parent would still read as the
    // origin.
    std::vector<P3> at(f.nodes.size(), {0, 0, 0});
    for (size_t i = 0; i < f.nodes.size(); i++) {
        const ObjWriteNode& n = f.nodes[i];
        if (n.kind != OBJNODE_BONE && n.kind != OBJNODE_PLACEHOLDER && n.kind != OBJNODE_EMPTYBONE)
            continue;
        const P3 parent = n.parent >= 0 ? at[size_t(n.parent)] : P3{0, 0, 0};
        at[i] = {parent.x + n.pivot[0] / 65536.0, parent.y + n.pivot[1] / 65536.0, parent.z + n.pivot[2] / 65536.0};
    }
    // The weighted sums below add into these points, so the stored coordinates have to be cleared
    // first. A point that no bone weighs stays at the origin.
    for (auto& list : pts)
        for (P3& p : list)
            p = {0, 0, 0};
    for (size_t i = 0; i < f.nodes.size(); i++)
        for (const ObjWriteWeight& w : f.nodes[i].weights) {
            // Weights are percentages in 16.16: 3276800 is 50 percent and gives 0.5. Nothing
            // normalises the sum, so a point's weights must add up to 100 percent or it is drawn
            // nearer to or farther from the origin.
            const double s = w.weight / 65536.0 / 100.0;
            P3& p = pts[w.mesh][w.point];
            p.x += s * (at[i].x + w.x / 65536.0);
            p.y += s * (at[i].y + w.y / 65536.0);
            p.z += s * (at[i].z + w.z / 65536.0);
        }
    return pts;
}

// Orthographic view: from the front (looking along +x, the figure facing
// -x towards the viewer) or from the side (looking along -z).
void drawmodel(Canvas& c, int ox, int oy, int size, const ObjWriteFile& f, bool side,
               const std::vector<std::string>* onlymeshes)
{
    const std::vector<std::vector<P3>> pts = restpoints(f);
    // The bounds take in the points of every node, also of meshes that onlymeshes leaves out, so
    // the choice of meshes does not change the scale or the framing.
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    for (size_t i = 0; i < f.nodes.size(); i++)
        for (const P3& p : pts[i]) {
            const double v[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; k++)
                lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
        }
    // The largest of the three extents sets the scale, so front and side views of one model come
    // out equally large. The floor of 1e-6 keeps the division valid for a flat or empty model.
    const double span = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 1e-6});
    // Leaves four pixels free at each end: a span of 2 units in a cell of 240 gives 116 pixels a
    // unit, 232 in all.
    const double sc = (size - 8) / span;
    // One depth a pixel of this cell, not of the whole canvas; smaller values are nearer and win.
    std::vector<double> depth(size_t(size) * size_t(size), 1e30);
    auto project = [&](const P3& p, double& sx, double& sy, double& d) {
        const double across = side ? p.x : p.z, toward = side ? p.z : p.x;
        // The middle of the model's extent in the middle of the cell.
        const double mid = side ? (lo[0] + hi[0]) / 2 : (lo[2] + hi[2]) / 2;
        sx = ox + size / 2.0 + (across - mid) * sc;
        // Canvas rows grow downwards and model heights upwards, hence the minus. The lowest point
        // lands four pixels above the cell's lower edge.
        sy = oy + size - 4 - (p.y - lo[1]) * sc;
        d = toward;
    };
    for (size_t i = 0; i < f.nodes.size(); i++) {
        const ObjWriteNode& n = f.nodes[i];
        if (n.kind != OBJNODE_MESH)
            continue;
        if (onlymeshes && std::find(onlymeshes->begin(), onlymeshes->end(), n.name) == onlymeshes->end())
            continue;
        for (const ObjWritePolygon& q : n.polygons) {
            if (q.vertices.size() < 3)
                continue;
            // A material index past the end falls back to the last material. A file with polygons
            // needs at least one material, since the clamp has nothing to fall back to in an empty
            // list.
            const ObjWriteMaterial& m = f.materials[std::min<size_t>(q.material, f.materials.size() - 1)];
            const P3& a = pts[i][q.vertices[0].point];
            const P3& b = pts[i][q.vertices[1].point];
            const P3& d3 = pts[i][q.vertices[2].point];
            const P3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{d3.x - a.x, d3.y - a.y, d3.z - a.z};
            // One normal from the first three corners shades the whole polygon, which is therefore
            // taken to be flat.
            P3 nrm{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            const double len = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z) + 1e-9;
            // The light comes from the viewer's side and above. The factors 0.8 and 0.6 form a
            // unit vector, so the result runs from 0.45 to 1: a face square to the viewer gets
            // 0.89, a level one 0.78. The absolute value makes the winding irrelevant.
            const double light = 0.45 + 0.55 * std::abs((side ? -nrm.z : -nrm.x) * 0.8 + nrm.y * 0.6) / len;
            const Rgb col = scale({m.red, m.green, m.blue}, light);
            // Splits the polygon into a fan around its first corner: a quad becomes corners 0, 1,
            // 2 and 0, 2, 3. This fills the right area only for convex polygons.
            for (size_t t = 1; t + 1 < q.vertices.size(); t++) {
                double x[3], y[3], z[3];
                const P3* tri[3] = {&a, &pts[i][q.vertices[t].point], &pts[i][q.vertices[t + 1].point]};
                for (int k = 0; k < 3; k++)
                    project(*tri[k], x[k], y[k], z[k]);
                const int x0 = int(std::floor(std::min({x[0], x[1], x[2]}))), x1 = int(std::ceil(std::max({x[0], x[1], x[2]})));
                const int y0 = int(std::floor(std::min({y[0], y[1], y[2]}))), y1 = int(std::ceil(std::max({y[0], y[1], y[2]})));
                // Twice the signed area on the canvas. Triangles seen edge-on have next to none
                // and are skipped, as the weights below divide by it.
                const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
                if (std::abs(area) < 1e-9)
                    continue;
                // Clipping to the cell keeps the depth index in range and stops a model from
                // painting over its neighbours.
                for (int py = std::max(y0, oy); py <= std::min(y1, oy + size - 1); py++)
                    for (int px = std::max(x0, ox); px <= std::min(x1, ox + size - 1); px++) {
                        const double cx = px + 0.5, cy = py + 0.5;
                        // Barycentric weights at the pixel's centre. Dividing by the signed area
                        // makes them positive inside the triangle for either winding, so back
                        // faces are drawn too and the depth test sorts them out.
                        const double w0 = ((x[1] - cx) * (y[2] - cy) - (x[2] - cx) * (y[1] - cy)) / area;
                        const double w1 = ((x[2] - cx) * (y[0] - cy) - (x[0] - cx) * (y[2] - cy)) / area;
                        const double w2 = 1 - w0 - w1;
                        if (w0 < 0 || w1 < 0 || w2 < 0)
                            continue;
                        // Without perspective, depth is linear across the canvas, so plain
                        // interpolation is exact.
                        const double dz = w0 * z[0] + w1 * z[1] + w2 * z[2];
                        double& db = depth[size_t(py - oy) * size_t(size) + size_t(px - ox)];
                        if (dz < db) {
                            db = dz;
                            c.set(px, py, col);
                        }
                    }
            }
        }
    }
}

// Every shape of a bank, side by side, in its own colours.
void drawbank(Canvas* c, int ox, int oy, int width, const std::vector<uint8_t>& bank, int& usedheight)
{
    // A bank that fails the check reports height 0 and draws nothing. With a null canvas the same
    // layout runs without touching pixels, so a measuring call and a drawing call report the same
    // height.
    usedheight = 0;
    if (!checkshapebank(bank.data(), uint32_t(bank.size())))
        return;
    int x = ox, y = oy, row = 0;
    for (uint32_t i = 0; i < getshapecount(bank.data()); i++) {
        const ShapeHeader* s = getshapeentry(bank.data(), i);
        const int w = shapewidth(s), h = shapeheight(s);
        // Palettes are entries of the bank as well; they are not pictures and take no room.
        if (isclutcode(s->code) || w <= 0 || h <= 0)
            continue;
        // Starts a new row when the picture would pass the right edge. With a width of 1024 and
        // pictures 64 wide, each takes 68: the fifteenth ends at 1016 and the sixteenth wraps.
        if (x + w > ox + width) {
            x = ox;
            y += row + 4;
            row = 0;
        }
        const uint8_t* px = shapepixels(s);
        // Rows are stepped by their stored byte length, which need not equal the width times the
        // pixel size.
        const int pitch = shaperowbytes(s);
        uint32_t clut[256] = {};
        const uint32_t* pal = s->code == SHAPE_8BIT ? getclutptr(s, clut) : nullptr;
        for (int j = 0; j < h && c; j++)
            for (int k = 0; k < w; k++) {
                Rgb col{};
                if (s->code == SHAPE_8BIT) {
                    const uint8_t v = px[j * pitch + k];
                    // Transparency goes by index here, not by colour, so the sheet's background
                    // shows through whatever the palette holds at that entry.
                    if (v == CLEAR)
                        continue;
                    const uint32_t argb = pal ? pal[v] : 0;
                    col = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)};
                } else if (s->code == SHAPE_16BIT) {
                    const uint32_t argb = argbfrom565(readle16(px + j * pitch + k * 2));
                    col = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)};
                } else if (s->code == SHAPE_4444) {
                    const uint16_t v = readle16(px + j * pitch + k * 2);
                    // Only fully clear texels are left out; partly transparent ones are drawn
                    // solid. Multiplying by 17 spreads 0..15 over 0..255.
                    if ((v >> 12) == 0)
                        continue;
                    col = {uint8_t(((v >> 8) & 15) * 17), uint8_t(((v >> 4) & 15) * 17), uint8_t((v & 15) * 17)};
                } else {
                    // Pixels of other formats stay undrawn, though the picture still keeps its
                    // place in the grid.
                    continue;
                }
                if (c)
                    c->set(x + k, y + j, col);
            }
        x += w + 4;
        row = std::max(row, h);
    }
    // The last row counts without a gap after it: rows of 64 and 32 give 64 + 4 + 32 = 100.
    usedheight = y + row - oy;
}

// The banks inside an archive, unpacked first when the file is packed.
void collectbanks(const std::string& path, const std::vector<uint8_t>& data,
                  std::vector<std::pair<std::string, std::vector<uint8_t>>>& banks)
{
    std::vector<uint8_t> bytes = data;
    // Size 0 means the data is used as it stands; otherwise it is unpacked, and a file that fails
    // to unpack adds no banks.
    const uint32_t size = unpacksizebounded(data.data(), data.size());
    if (size) {
        bytes.assign(size, 0);
        if (!unpackbounded(data.data(), data.size(), bytes.data(), size, 0))
            return;
    }
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "SHPI", 4) == 0) {
        banks.push_back({path, bytes});
        return;
    }
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "BIGF", 4) == 0) {
        const uint32_t count = readbe32(bytes.data() + 8);
        uint32_t at = 16;
        // The directory starts at byte 16. Each entry is a big-endian offset and length, then a
        // name ending in a zero byte; the loop condition keeps both numbers inside the data.
        for (uint32_t i = 0; i < count && at + 8 < bytes.size(); i++) {
            const uint32_t off = readbe32(bytes.data() + at), len = readbe32(bytes.data() + at + 4);
            const char* name = reinterpret_cast<const char*>(bytes.data() + at + 8);
            const size_t nlen = strnlen(name, bytes.size() - at - 8);
            const std::string entry(name, nlen);
            // Steps over the two numbers, the name and its zero: a name of seven letters makes an
            // entry of 16 bytes.
            at += 8 + uint32_t(nlen) + 1;
            // Only entries ending in lower-case ".fsh" that lie wholly inside the archive are
            // taken. They are copied as stored, neither unpacked nor opened as archives
            // themselves.
            if (size_t(off) + len <= bytes.size() && entry.size() > 4 && entry.substr(entry.size() - 4) == ".fsh")
                banks.push_back({path + ":" + entry, std::vector<uint8_t>(bytes.begin() + off, bytes.begin() + off + len)});
        }
    }
}

}  // namespace

Canvas bodysheet(const LookInputs& in)
{
    // Three eras by three levels, front and side; then the alien.
    constexpr int CELL = BODYCELL;
    Canvas c(CELL * 6, CELL * 4, {70, 110, 60});
    for (int e = 0; e < 3; e++)
        for (int level = 2; level >= 0; level--) {
            // Eras run down the rows. Levels run across from 2 to 0, two columns each: level 1 has
            // its front view in column 2 and its side view in column 3.
            const ObjWriteFile f = bodymodel(in.skeleton, level, e, false);
            const std::vector<std::string> show = {"torso", level == 2 ? "hair" : "hair", "closed_right_hand",
                                                   "closed_left_hand"};
            drawmodel(c, (2 - level) * 2 * CELL, e * CELL, CELL, f, false, &show);
            drawmodel(c, ((2 - level) * 2 + 1) * CELL, e * CELL, CELL, f, true, &show);
        }
    const ObjWriteFile alien = bodymodel(in.skeleton, 2, 0, true);
    const std::vector<std::string> show = {"torso", "dread", "gk_open_right_hand1", "gk_open_left_hand"};
    drawmodel(c, 0, 3 * CELL, CELL, alien, false, &show);
    drawmodel(c, CELL, 3 * CELL, CELL, alien, true, &show);
    // The rest of the bottom row; a null list draws every mesh of the model.
    drawmodel(c, 2 * CELL, 3 * CELL, CELL, goalmodel(0, false), false, nullptr);
    drawmodel(c, 3 * CELL, 3 * CELL, CELL, goalmodel(0, false), true, nullptr);
    drawmodel(c, 4 * CELL, 3 * CELL, CELL, cornerflag(), true, nullptr);
    drawmodel(c, 5 * CELL, 3 * CELL, CELL, trophymodel(0), false, nullptr);
    return c;
}

Canvas furnituresheet(const LookInputs& in)
{
    constexpr int CELL = 240;
    Canvas c(CELL * 4, CELL * 2, {70, 110, 60});
    // Without venues the top row stays empty, which also keeps the modulo below from dividing by
    // zero. The fifth venue is shown, or with fewer the index wraps: three venues give index 1.
    if (!in.venues.empty())
        for (int s = 0; s < 4; s++)
            // Each stand faced: the ends seen along the pitch, the sides across it.
            drawmodel(c, s * CELL, 0, CELL, standmodel(in.venues[4 % in.venues.size()], s), s < 2, nullptr);
    drawmodel(c, 0, CELL, CELL, boardring(), false, nullptr);
    drawmodel(c, CELL, CELL, CELL, goalmodel(1, true), false, nullptr);
    drawmodel(c, 2 * CELL, CELL, CELL, trophymodel(1), false, nullptr);
    drawmodel(c, 3 * CELL, CELL, CELL, trophymodel(2), false, nullptr);
    return c;
}

void contactsheets(const LookInputs& in, const FileSet& files, std::map<std::string, Canvas>& sheets)
{
    sheets.emplace("bodies", bodysheet(in));
    sheets.emplace("furniture", furnituresheet(in));
    // The banks, a few sheets of them: kits of the database, the rest.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> banks;
    for (const auto& [path, data] : files)
        collectbanks(path, data, banks);
    constexpr int W = 1024;
    int sheet = 0;
    // Both loops below share this index, so each sheet carries on with the bank that did not fit
    // the one before.
    size_t i = 0;
    while (i < banks.size()) {
        Canvas c(W, 1024, {40, 40, 48});
        int y = 0;
        while (i < banks.size()) {
            int used = 0;
            drawbank(nullptr, 0, 0, W, banks[i].second, used);   // measure first
            // A bank that would cross the lower edge waits for the next sheet: at y 900 one of
            // height 200 is put off. The test on y lets a bank taller than 1024 go onto an empty
            // sheet; otherwise the outer loop would never end.
            if (y > 0 && y + used > 1024)
                break;
            drawbank(&c, 0, y, W, banks[i].second, used);
            y += used + 8;
            i++;
        }
        char name[32];
        std::snprintf(name, sizeof name, "banks%02d", sheet++);
        sheets.emplace(name, c);
    }
}

}  // namespace look
