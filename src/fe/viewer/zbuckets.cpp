// Depth buckets, the two triangle fillers and the viewer's boxes.
#include "fe/viewer/zbuckets.h"

#include <algorithm>
#include <iterator>

#include "fe/engine/layoutobject.h"
#include "fe/viewer/matrices.h"
#include "fe/engine/objectcore.h"
#include "fe/viewer/viewer.h"
#include "fe/viewer/viewerfiles.h"
#include "lib/gfx/pixels.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/wins.h"

namespace {

// Stores indices, not pointers, so a polygon is looked up again in whichever model is given to
// drawzbuckets; that must be the model it was bucketed from.
struct BucketItem {
    int32_t mesh;
    int32_t polygon;
    BucketItem* next;
};

// Each head starts a linked list threaded through the pool. Entries are handed out in order by
// itemcount and are never freed singly.
BucketItem* heads[ZBUCKETS];
BucketItem pool[ZBUCKET_ITEMS];
int itemcount = 0;

ViewerBox boxes[2][2];   // [mascot, scenes][current, previous]

// Saturates, so a projected corner plus the scene offset stays at the edge of the 32-bit range
// instead of wrapping to the opposite side.
int32_t clampint(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// 16.16 toward zero, as the spans are cut.
int64_t whole(int64_t v)
{
    // A plain shift would round down: -98304 (-1.5) gives -1 here, but -2 by shifting alone.
    return v >= 0 ? v >> 16 : -((-v) >> 16);
}

// One side of a part of a triangle: its x, u and v at the part's first row
// and their steps a row, all 16.16. Kept in 64 bits: projected corners far
// off the screen must not wrap.
struct Edge {
    int64_t x, u, v;
    int64_t dx, du, dv;
    // Multiplies from the first row instead of stepping, so a part that begins above the clip
    // rectangle can start at any row directly.
    void at(int64_t rows, int64_t& ox, int64_t& ou, int64_t& ov) const
    {
        ox = x + dx * rows;
        ou = u + du * rows;
        ov = v + dv * rows;
    }
};

struct Corner {
    int64_t x, y, u, v;
};

// Expects a above b; with no height between them the steps stay zero. From x 10 to 13 over 2 rows,
// dx is 3 * 65536 / 2 = 98304, so one row down x is 11.5 and the pixel cut is 11.
Edge makeedge(const Corner& a, const Corner& b)
{
    const int64_t dy = b.y - a.y;
    Edge e{a.x << 16, a.u << 16, a.v << 16, 0, 0, 0};
    if (dy > 0) {
        e.dx = ((b.x - a.x) << 16) / dy;
        e.du = ((b.u - a.u) << 16) / dy;
        e.dv = ((b.v - a.v) << 16) / dy;
    }
    return e;
}

struct Target {
    const WindowRecord* w;
    uint32_t colour;
    const ShapeHeader* texture;
    int32_t texw, texh, texrow;
};

void span(const Target& t, int32_t y, int64_t lx, int64_t rx, int64_t lu, int64_t ru, int64_t lv, int64_t rv)
{
    const WindowRecord* w = t.w;
    int64_t left = whole(lx), right = whole(rx);
    // The window's maxx is exclusive while the span's right pixel is inclusive, hence >= here and
    // maxx - 1 below.
    if (left > right || left >= w->maxx || right < w->minx)
        return;
    if (right >= w->maxx)
        right = w->maxx - 1;
    uint8_t* row = w->base + w->rows[y];
    if (!t.texture) {
        for (int64_t x = std::max<int64_t>(left, w->minx); x <= right; x++)
            storepix16(row + w->columns[x], t.colour);
        return;
    }
    // The span's texels spread over its pixels up to the right cut.
    const int64_t length = right - left + 1;
    const int64_t du = (ru - lu) / length, dv = (rv - lv) / length;
    int64_t x = left, u = lu, v = lv;
    // Pixels cut off at the left still use up their texels: with left at -3 and minx at 0, u and v
    // advance three steps before the first pixel is stored.
    if (x < w->minx) {
        u += du * (w->minx - x);
        v += dv * (w->minx - x);
        x = w->minx;
    }
    const uint8_t* texels = shapepixels(t.texture);
    for (; x <= right; x++, u += du, v += dv) {
        // The clamp keeps the texel read inside the texture even where the corners' coordinates
        // lie outside it.
        const int64_t tu = std::clamp<int64_t>(whole(u), 0, t.texw - 1);
        const int64_t tv = std::clamp<int64_t>(whole(v), 0, t.texh - 1);
        storepix16(row + w->columns[x], loadpix16(texels + tv * t.texrow + tu * 2));
    }
}

// Rows first..last (inclusive) of a part bounded by two edges starting at row y0.
void part(const Target& t, const Edge& left, const Edge& right, int64_t y0, int64_t first, int64_t last)
{
    // Only the row range is clipped. The edges are still measured from y0, so with y0 = -100 and
    // miny = 0 the first row drawn is evaluated 100 rows down the edge.
    first = std::max<int64_t>(first, t.w->miny);
    last = std::min<int64_t>(last, t.w->maxy - 1);
    for (int64_t y = first; y <= last; y++) {
        int64_t lx, lu, lv, rx, ru, rv;
        left.at(y - y0, lx, lu, lv);
        right.at(y - y0, rx, ru, rv);
        span(t, int32_t(y), lx, rx, lu, ru, lv, rv);
    }
}

// Corners farther out than this are skipped with their triangle: the 16.16
// edge walk of such a triangle would not fit 64 bits.
constexpr int64_t FARTHEST = int64_t(1) << 20;

// Splits the triangle at its middle corner into an upper and a lower part, which share the long
// edge from top to bottom. The corners (0,0), (10,10), (0,20) give rows 0..9 and then 10..20. The
// caller's corner array is clamped and sorted in place.
void filltriangle(const Target& t, Corner c[3])
{
    for (int i = 0; i < 3; i++) {
        if (c[i].x < -FARTHEST || c[i].x > FARTHEST || c[i].y < -FARTHEST || c[i].y > FARTHEST)
            return;
        // Far texture coordinates are pulled in rather than dropping the triangle, since only the
        // position decides what is visible.
        c[i].u = std::clamp(c[i].u, -FARTHEST, FARTHEST);
        c[i].v = std::clamp(c[i].v, -FARTHEST, FARTHEST);
    }
    std::stable_sort(c, c + 3, [](const Corner& a, const Corner& b) { return a.y < b.y; });
    const Corner &top = c[0], &mid = c[1], &bot = c[2];
    if (bot.y <= top.y)
        return;
    const Edge longedge = makeedge(top, bot);
    int64_t xatmid, uatmid, vatmid;
    longedge.at(mid.y - top.y, xatmid, uatmid, vatmid);
    // The long edge's x on the middle row tells which side it bounds. In the example above it is 0
    // against the middle corner's 10, so it is the left edge of both parts.
    const bool longleft = xatmid <= mid.x << 16;
    // A part whose short edge has no height has no rows: it is skipped, so
    // a flat bottom leaves its last row out and nothing divides by zero.
    if (mid.y > top.y) {
        const Edge shortedge = makeedge(top, mid);
        part(t, longleft ? longedge : shortedge, longleft ? shortedge : longedge, top.y, top.y, mid.y - 1);
    }
    if (bot.y > mid.y) {
        const Edge shortedge = makeedge(mid, bot);
        // Carries on the long edge from its values at the middle row with the same steps, so the
        // two parts meet without a jump.
        Edge lower{xatmid, uatmid, vatmid, longedge.dx, longedge.du, longedge.dv};
        part(t, longleft ? lower : shortedge, longleft ? shortedge : lower, mid.y, mid.y, bot.y);
    }
}

const WindowRecord* drawingwindow()
{
    const WindowRecord* w = getcurrentwindowrec();
    if (!w || !w->base || (w->bpp != 15 && w->bpp != 16))
        return nullptr;
    return w;
}

void extendbox(ViewerBox& b, int32_t x, int32_t y)
{
    // The coordinates of an invalid box are ignored and overwritten, which is why clearing valid
    // is enough to empty one.
    if (!b.valid) {
        b = ViewerBox{x, y, x, y, 1};
        return;
    }
    b.left = std::min(b.left, x);
    b.top = std::min(b.top, y);
    b.right = std::max(b.right, x);
    b.bottom = std::max(b.bottom, y);
}

int16_t clamp16(int32_t v)
{
    return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// Redraws the union of the current and previous boxes, so that what has moved away is wiped as
// well as what is new. Boxes spanning x 10..20 and 15..30 with sides 5 give 5..35, a width of 31.
// Call it once after each drawing, because it also moves the current box to the previous one, even
// when object is null.
void invalidatebox(LayoutObject* object, int box, int32_t sides, int32_t ends)
{
    ViewerBox& now = boxes[box][0];
    ViewerBox& before = boxes[box][1];
    ViewerBox u{};
    for (const ViewerBox* b : {&now, &before})
        if (b->valid) {
            extendbox(u, b->left, b->top);
            extendbox(u, b->right, b->bottom);
        }
    if (u.valid && object) {
        const int16_t left = clamp16(u.left - sides), top = clamp16(u.top - ends);
        const int16_t right = clamp16(u.right + sides), bottom = clamp16(u.bottom + ends);
        object->x = left;
        object->y = top;
        object->width = clamp16(int32_t(right) - left + 1);
        object->height = clamp16(int32_t(bottom) - top + 1);
        feinvalidate(left, top, right, bottom);
    }
    before = now;
    // What a frame that draws nothing leaves is an empty box, so a scene
    // that stops is wiped once and then left alone.
    now.valid = 0;
}

}  // namespace

// Drops the low bits of each channel: 0xFF8040 becomes 0xFC08 as 5-6-5 and 0x7E08 as 5-5-5. Any
// bpp other than 15 is packed as 5-6-5.
uint32_t viewercolour(uint32_t rgb, int bpp)
{
    const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    if (bpp == 15)
        return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
}

// Both resets belong together: reusing the pool from its start while old heads still pointed into
// it would corrupt the lists. Drawing does not empty the buckets, so call this before bucketing a
// new picture.
void clearzbuckets()
{
    std::fill(std::begin(heads), std::end(heads), nullptr);
    itemcount = 0;
}

int getzbucketcount()
{
    return itemcount;
}

// May be called for several mesh nodes between clears; their polygons then share the buckets and
// sort against each other. A bad index or a node of another kind adds nothing. The projected
// corners must be up to date, as both the facing test and the depth read them.
void bucketmeshpolygons(const ViewerModel* model, int meshnode, int divisor)
{
    if (!model || meshnode < 0 || uint32_t(meshnode) >= model->nodecount)
        return;
    const ViewerNode& n = model->nodes[meshnode];
    if (n.kind != MDLNODE_MESH)
        return;
    if (divisor == 0)
        divisor = 1;
    for (uint32_t i = 0; i < n.polycount; i++) {
        if (itemcount >= ZBUCKET_ITEMS)
            return;
        const MdlPolygon& p = n.polygons[i];
        const MdlProjected &a = n.projected[p.vertex[0]], &b = n.projected[p.vertex[1]],
                           &c = n.projected[p.vertex[2]];
        // With y growing downward, a counter-clockwise triangle gives a negative value: (0,0),
        // (0,10), (10,10) gives 0 * 10 - 10 * 10 = -100 and is kept. Triangles seen edge-on give 0
        // and are dropped too.
        const int64_t cross = (int64_t(b.x) - a.x) * (int64_t(c.y) - a.y) - (int64_t(c.x) - a.x) * (int64_t(b.y) - a.y);
        if (cross >= 0)
            continue;
        // Corner depths 300, 400 and 500 with divisor 3 land in bucket 400. A depth past either
        // end goes to the end bucket, where order of entry replaces sorting.
        const int64_t bucket = std::clamp<int64_t>((int64_t(a.z) + b.z + c.z) / divisor, 0, ZBUCKETS - 1);
        BucketItem& item = pool[itemcount++];
        item.mesh = meshnode;
        item.polygon = int32_t(i);
        item.next = heads[bucket];
        heads[bucket] = &item;
    }
}

void drawzbuckets(const ViewerModel* model, int scene, int box)
{
    ViewerBox& b = boxes[box ? 1 : 0][0];
    // Emptied before the early return, so a call without a model, scene or materials also counts
    // as having drawn nothing.
    b.valid = 0;
    const ViewerScene* s = getviewerscene(scene);
    const ViewerMaterial* materials = getviewermaterials(scene);
    const WindowRecord* w = drawingwindow();
    if (!model || !s || !materials)
        return;
    // Nearer buckets overwrite farther ones, as there is no depth test for each pixel. Within one
    // bucket the polygon entered first ends up on top.
    for (int k = ZBUCKETS - 1; k >= 0; k--)
        for (const BucketItem* item = heads[k]; item; item = item->next) {
            const ViewerNode& n = model->nodes[item->mesh];
            const MdlPolygon& p = n.polygons[item->polygon];
            int32_t points[6];
            for (int c = 0; c < 3; c++) {
                const MdlProjected& v = n.projected[p.vertex[c]];
                points[2 * c] = clampint(int64_t(v.x) + s->screenx);
                points[2 * c + 1] = clampint(int64_t(v.y) + s->screeny);
                // Takes in the corners before any clipping, and even when there is no usable
                // window, so the box may reach beyond the screen.
                extendbox(b, points[2 * c], points[2 * c + 1]);
            }
            if (!w)
                continue;
            const ViewerMaterial& m = materials[p.material];
            if (m.texture) {
                int32_t texels[6];
                for (int c = 0; c < 6; c++)
                    texels[c] = truncfloat(p.uv[c]);
                filltexturedtriangle(points, texels, m.texture);
                continue;
            }
            // A texture the bank did not hold shows as mid grey.
            const uint32_t rgb = m.kind == MDLMAT_TEXTURE ? 0x808080u : uint32_t(m.red) << 16 | m.green << 8 | m.blue;
            fillflattriangle(points[0], points[1], points[2], points[3], points[4], points[5], viewercolour(rgb, w->bpp));
        }
}

void fillflattriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour)
{
    const WindowRecord* w = drawingwindow();
    if (!w)
        return;
    // A null texture makes span store the colour alone, so the zero texel coordinates and texture
    // sizes are not used.
    Target t{w, colour, nullptr, 0, 0, 0};
    Corner c[3] = {{x0, y0, 0, 0}, {x1, y1, 0, 0}, {x2, y2, 0, 0}};
    filltriangle(t, c);
}

void filltexturedtriangle(const int32_t points[6], const int32_t texels[6], const ShapeHeader* texture)
{
    const WindowRecord* w = drawingwindow();
    if (!w || !texture || (shapetypebits(shapetypeof(texture)) != 16 && shapetypebits(shapetypeof(texture)) != 15) || shapewidth(texture) <= 0 ||
        shapeheight(texture) <= 0)
        return;
    Target t{w, 0, texture, shapewidth(texture), shapeheight(texture), shaperowbytes(texture)};
    Corner c[3];
    for (int i = 0; i < 3; i++)
        c[i] = {points[2 * i], points[2 * i + 1], texels[2 * i], texels[2 * i + 1]};
    filltriangle(t, c);
}

// Check valid before using the result: after an invalidation the current box keeps its old
// coordinates but is marked empty. Any nonzero box or which selects the second entry.
ViewerBox getviewerbox(int box, int which)
{
    return boxes[box ? 1 : 0][which ? 1 : 0];
}

// Forgets the previous boxes too, so the next invalidation does not wipe what was drawn before the
// reset.
void resetviewerboxes()
{
    for (auto& pair : boxes)
        pair[0] = pair[1] = ViewerBox{};
}

void invalidatemascotbox(LayoutObject* object)
{
    // The margin is 5 pixels at the left and right, but 20 above and below.
    invalidatebox(object, VIEWERBOX_MASCOT, 5, 20);
}

void invalidatesceneboxes(LayoutObject* object)
{
    invalidatebox(object, VIEWERBOX_SCENES, 5, 5);
}
