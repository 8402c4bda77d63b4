/*
 * Sorts screen polygons into those that are dropped, those that go to the driver untouched and
 * those that have to be cut first. Each vertex gets an outcode against limits held in one shared
 * state; the AND of a polygon's codes can reject it, the OR tells which planes to cut. A polygon
 * to be cut is copied into a fixed work area, passed from plane to plane between two lists and
 * drawn as an indexed fan. The mesh drawers collect uncut triangles in a shared index batch.
 * setclipbox has to run before codes are worked out, since codes and cuts must agree on the
 * limits.
 */
#include "present/clip3d.h"

#include <cstring>

namespace {

// One instance serves every call: each clip starts again at work[0] and overwrites the vertices of
// the one before.
struct ClipState {
    float left = 0, top = 0, right = 640, bottom = 480;
    float nearlimit = 1.0f, farlimit = 1.0f / 45000.0f;
    int32_t mode = 0;
    // Outcode bits that force a cut in the mesh drawers, drawcliptri and drawclipquad. With
    // CLIP_NEAR alone, a triangle that merely hangs over a screen edge goes out whole.
    uint8_t forcemask = 0xFF;
    DriverVertex work[CLIP_WORKVERTICES];
    int32_t batch[CLIP_BATCHINDICES];
};
ClipState clip;

// The longest polygon a stage may give back; a tri or quad clipped by six
// planes has at most ten vertices.
constexpr int CLIP_MAXPOLY = 32;

// v points into clip.work and code runs parallel to it; a vertex that survives a stage is handed
// on by pointer, keeping its code.
struct PolyList {
    DriverVertex* v[CLIP_MAXPOLY];
    uint8_t code[CLIP_MAXPOLY];
    int n;
};

// As signed integers, the bit patterns of non-negative floats sort like the floats, and a negative
// float comes out below them all. Two negative floats sort the wrong way round, so the limits
// compared against must not be negative.
int32_t bits(float f)
{
    int32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// A vertex exactly on an edge counts as inside: with right = 640, x = 640 gives no bit and x = 641
// gives CLIP_RIGHT.
uint8_t screencode(const DriverVertex& v)
{
    const int32_t x = bits(v.x), y = bits(v.y);
    uint8_t code = y < bits(clip.top) ? CLIP_ABOVE : y > bits(clip.bottom) ? CLIP_BELOW : 0;
    code |= x < bits(clip.left) ? CLIP_LEFT : x > bits(clip.right) ? CLIP_RIGHT : 0;
    return code;
}

uint8_t xcode(const DriverVertex& v)
{
    const int32_t x = bits(v.x);
    return x < bits(clip.left) ? CLIP_LEFT : x > bits(clip.right) ? CLIP_RIGHT : 0;
}

void drawtri(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c)
{
    if (korven.KORVEN_drawtri)
        korven.KORVEN_drawtri(a, b, c);
}

void drawquad(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c, const DriverVertex* d)
{
    if (korven.KORVEN_drawquad)
        korven.KORVEN_drawquad(a, b, c, d);
}

void drawmesh(int count, const DriverVertex* base, const int32_t* indices)
{
    // A count of zero is dropped here, so callers may flush an empty batch.
    if (count > 0 && korven.KORVEN_drawtrimesh)
        korven.KORVEN_drawtrimesh(count, base, indices);
}

// The plane a stage cuts against.
enum Plane { NEAR, FAR, BOTTOM, TOP, LEFT, RIGHT };

// Indexed by Plane, so the table has to keep the enum's order.
uint8_t planebit(Plane p)
{
    static const uint8_t b[] = {CLIP_NEAR, CLIP_FAR, CLIP_BELOW, CLIP_ABOVE, CLIP_LEFT, CLIP_RIGHT};
    return b[p];
}

// One Sutherland-Hodgman stage; false when the work area or the list ran out.
bool stage(Plane plane, const PolyList& in, PolyList* out, int* used)
{
    const uint8_t bit = planebit(plane);
    out->n = 0;
    // Starting with the edge from the last vertex to the first closes the polygon; each edge gives
    // its start vertex if that is inside, then the crossing if its ends lie on different sides.
    int prev = in.n - 1;
    for (int cur = 0; cur < in.n; prev = cur, cur++) {
        const DriverVertex& p = *in.v[prev];
        const DriverVertex& c = *in.v[cur];
        const bool pout = in.code[prev] & bit, cout = in.code[cur] & bit;
        if (!pout) {
            if (out->n == CLIP_MAXPOLY)
                return false;
            out->v[out->n] = in.v[prev];
            out->code[out->n++] = in.code[prev];
        }
        if (pout == cout)
            continue;
        // A convex polygon crosses a plane at most twice, so a quad needs at most 4 + 6 * 2 = 16
        // work vertices; the test guards the arrays against anything odder.
        if (*used == CLIP_WORKVERTICES || out->n == CLIP_MAXPOLY)
            return false;
        DriverVertex& n = clip.work[(*used)++];
        // The cut is made from the end inside the plane: two polygons that
        // share an edge walk it in opposite directions, and cut from either
        // end the crossing came out a hair apart, leaving a row of
        // unfilled pixels (dark dots) along the seam of the two halves of
        // a quad, as across the pitch through the centre spot.
        const DriverVertex& i = pout ? c : p;
        const DriverVertex& o = pout ? p : c;
        float planevalue, ia, oa;
        switch (plane) {
        case NEAR: planevalue = clip.nearlimit; ia = i.rhw; oa = o.rhw; break;
        case FAR: planevalue = clip.farlimit; ia = i.rhw; oa = o.rhw; break;
        case BOTTOM: planevalue = clip.bottom; ia = i.y; oa = o.y; break;
        case TOP: planevalue = clip.top; ia = i.y; oa = o.y; break;
        case LEFT: planevalue = clip.left; ia = i.x; oa = o.x; break;
        default: planevalue = clip.right; ia = i.x; oa = o.x; break;
        }
        // From x = 630 inside to 650 outside with right = 640, t = -10 / -20 = 0.5. At the near
        // plane an outside 1/w may be negative: from 0.5 to -0.5 with limit 1, t = -0.5, which
        // puts the crossing on the line extended beyond the inside vertex, where 1/w does reach 1.
        const float t = (ia - planevalue) / (ia - oa);
        auto lerp = [t](float a, float b) { return a - t * (a - b); };
        n.x = lerp(i.x, o.x);
        n.y = lerp(i.y, o.y);
        n.z = lerp(i.z, o.z);
        n.rhw = lerp(i.rhw, o.rhw);
        n.u = lerp(i.u, o.u);
        n.v = lerp(i.v, o.v);
        // Colour is not interpolated: the crossing takes that of the edge's start vertex,
        // whichever side it is on.
        n.colour = p.colour;
        n.specular = 0;
        uint8_t code;
        switch (plane) {
        case NEAR:
            // The cut coordinates are set outright rather than left to rounding. The screen bits
            // are worked out afresh, because a near vertex carries CLIP_NEAR alone and says
            // nothing about the edges.
            n.z = 0.0f;
            n.rhw = clip.nearlimit;
            code = screencode(n);
            break;
        case FAR:
            n.z = 1.0f;
            n.rhw = clip.farlimit;
            code = screencode(n);
            break;
        case BOTTOM:
        case TOP:
            n.y = planevalue;
            // y now lies on the plane, so only x needs testing; the cut may have moved it into or
            // out of the box.
            code = uint8_t((in.code[prev] & ~(CLIP_ABOVE | CLIP_BELOW | CLIP_LEFT | CLIP_RIGHT)) | xcode(n));
            break;
        default:
            n.x = planevalue;
            code = uint8_t(in.code[prev] & ~(CLIP_LEFT | CLIP_RIGHT));
            break;
        }
        out->v[out->n] = &n;
        out->code[out->n++] = code;
    }
    return true;
}

uint8_t orof(const PolyList& list)
{
    uint8_t o = 0;
    for (int i = 0; i < list.n; i++)
        o |= list.code[i];
    return o;
}

// Copies the polygon into the work area with u and v over w.
int startpolygon(const DriverVertex* const* vertices, const uint8_t* codes, int count, PolyList* list)
{
    // u/w and v/w change linearly across the screen, as u and v do not, so lerp may be used on
    // them; drawfan divides by 1/w again. The caller's vertices stay unchanged.
    for (int i = 0; i < count; i++) {
        DriverVertex& w = clip.work[i];
        w = *vertices[i];
        w.u *= w.rhw;
        w.v *= w.rhw;
        list->v[i] = &w;
        list->code[i] = codes[i];
    }
    list->n = count;
    // The vertices fill the front of the work area, so the count is also the index of the first
    // free one.
    return count;
}

// Needs every list entry to be a different vertex of clip.work, or u and v would be divided twice.
// Five vertices give three triangles: (0,1,2), (0,2,3), (0,3,4), as offsets from clip.work.
int drawfan(PolyList& list)
{
    int32_t fan[3 * (CLIP_MAXPOLY - 2)];
    for (int i = 0; i < list.n; i++) {
        DriverVertex& v = *list.v[i];
        v.u /= v.rhw;
        v.v /= v.rhw;
    }
    const int32_t first = int32_t(list.v[0] - clip.work);
    for (int i = 1; i + 1 < list.n; i++) {
        fan[3 * (i - 1)] = first;
        fan[3 * (i - 1) + 1] = int32_t(list.v[i] - clip.work);
        fan[3 * (i - 1) + 2] = int32_t(list.v[i + 1] - clip.work);
    }
    drawmesh(list.n - 2, clip.work, fan);
    return 0;
}

// Planes whose bit is not in orcode are skipped, and cur flips between the two lists after each
// stage that ran. Near comes first, as the edge tests need vertices in front of it.
int clippolygonfull(const DriverVertex* const* vertices, const uint8_t* codes, int count, uint8_t orcode)
{
    PolyList lists[2];
    int cur = 0;
    int used = startpolygon(vertices, codes, count, &lists[0]);
    static const Plane groups[3][2] = {{NEAR, FAR}, {BOTTOM, TOP}, {LEFT, RIGHT}};
    for (const auto& group : groups) {
        bool ran = false;
        for (Plane plane : group) {
            if (!(orcode & planebit(plane)))
                continue;
            if (!stage(plane, lists[cur], &lists[cur ^ 1], &used))
                return -1;
            cur ^= 1;
            ran = true;
            if (lists[cur].n < 3)
                return -1;
        }
        // The cuts of a pair can bring in or remove bits of later pairs: a triangle coded only
        // CLIP_NEAR may turn out to cross the left edge once it is cut.
        if (ran)
            orcode = orof(lists[cur]);
    }
    return drawfan(lists[cur]);
}

// Runs the near stage whatever the codes say; a polygon with no near vertex passes through it
// whole.
int clippolygonnear(const DriverVertex* const* vertices, const uint8_t* codes, int count)
{
    PolyList in, out;
    int used = startpolygon(vertices, codes, count, &in);
    if (!stage(NEAR, in, &out, &used) || out.n < 3)
        return -1;
    // Only after the near cut does every vertex have true screen bits, so a polygon wholly beyond
    // one edge can be dropped here.
    uint8_t andcode = 0xFF;
    for (int i = 0; i < out.n; i++)
        andcode &= out.code[i];
    if (andcode)
        return 0;
    return drawfan(out);
}

// The shared walk of the mesh drawers over one triangle.
struct Batch {
    const DriverVertex* vertices;
    int pending;            // indices
    int drawbefore;         // pending triangles above which a clip draws the batch first
};

void flushbatch(Batch& b)
{
    drawmesh(b.pending / 3, b.vertices, clip.batch);
    b.pending = 0;
}

void meshtriangle(Batch& b, uint32_t i0, uint32_t i1, uint32_t i2, const uint8_t* codes)
{
    const uint8_t c[3] = {codes[i0], codes[i1], codes[i2]};
    // Rejects only when all three share a bit; one vertex off the left and two off the top still
    // go on.
    if (c[0] & c[1] & c[2])
        return;
    const uint8_t masked = uint8_t((c[0] | c[1] | c[2]) & clip.forcemask);
    if (masked) {
        // The batch is drawn ahead of the clipped triangle only when it is long enough; otherwise
        // it stays pending and comes out later.
        if (b.pending / 3 > b.drawbefore)
            flushbatch(b);
        const DriverVertex* v[3] = {&b.vertices[i0], &b.vertices[i1], &b.vertices[i2]};
        clippolygon(v, c, 3, masked);
        return;
    }
    clip.batch[b.pending++] = int32_t(i0);
    clip.batch[b.pending++] = int32_t(i1);
    clip.batch[b.pending++] = int32_t(i2);
    // At 1998 indices, or 666 triangles, three more would overrun the 2000 entries.
    if (b.pending > CLIP_BATCHINDICES - 3)
        flushbatch(b);
}

}  // namespace

void setclipbox(float left, float top, float width, float height, float nearlimit, float farlimit)
{
    clip.left = left;
    clip.top = top;
    clip.right = left + width;
    clip.bottom = top + height;
    clip.nearlimit = nearlimit;
    clip.farlimit = farlimit;
    for (DriverVertex& v : clip.work)
        v.specular = 0;
}

void setvertexmode(int32_t mode)
{
    clip.mode = mode;
    clip.forcemask = mode == 5 ? CLIP_NEAR : 0xFF;
}

int32_t getvertexmode()
{
    return clip.mode;
}

// A negative 1/w is behind the eye, where projected x and y mean nothing, so the edges are not
// tested for it or for a vertex too near.
uint8_t vertexoutcode(const DriverVertex* vertex, uint8_t* code)
{
    const int32_t w = bits(vertex->rhw);
    const uint8_t c = (w < 0 || w >= bits(clip.nearlimit)) ? uint8_t(CLIP_NEAR) : screencode(*vertex);
    if (code)
        *code = c;
    return c;
}

int clippolygon(const DriverVertex* const* vertices, const uint8_t* codes, int count, uint8_t orcode)
{
    if (count != 3 && count != 4)
        return -1;
    if (clip.mode == 5)
        return clippolygonnear(vertices, codes, count);
    return clippolygonfull(vertices, codes, count, orcode);
}

int drawcliptri(const DriverVertex* const* vertices, const uint8_t* codes)
{
    // Does no AND test: a triangle wholly outside one plane goes to the clipper, which finds
    // nothing left to draw.
    const uint8_t masked = uint8_t((codes[0] | codes[1] | codes[2]) & clip.forcemask);
    if (!masked) {
        drawtri(vertices[0], vertices[1], vertices[2]);
        return 0;
    }
    return clippolygon(vertices, codes, 3, masked);
}

int drawclipquad(const DriverVertex* const* vertices, const uint8_t* codes)
{
    const uint8_t masked = uint8_t((codes[0] | codes[1] | codes[2] | codes[3]) & clip.forcemask);
    if (!masked) {
        drawquad(vertices[0], vertices[1], vertices[2], vertices[3]);
        return 0;
    }
    return clippolygon(vertices, codes, 4, masked);
}

void drawtriclipped(const DriverVertex* v0, const DriverVertex* v1, const DriverVertex* v2)
{
    const DriverVertex* v[3] = {v0, v1, v2};
    uint8_t c[3];
    for (int i = 0; i < 3; i++)
        vertexoutcode(v[i], &c[i]);
    if (c[0] & c[1] & c[2])
        return;
    // The mask is not applied here, so in mode 5 a triangle over a screen edge still goes through
    // the near clipper and comes out as a fan.
    const uint8_t o = uint8_t(c[0] | c[1] | c[2]);
    if (!o)
        drawtri(v0, v1, v2);
    else
        clippolygon(v, c, 3, o);
}

void drawquadclipped(const DriverVertex* v0, const DriverVertex* v1, const DriverVertex* v2,
                     const DriverVertex* v3)
{
    const DriverVertex* v[4] = {v0, v1, v2, v3};
    uint8_t c[4];
    for (int i = 0; i < 4; i++)
        vertexoutcode(v[i], &c[i]);
    if (c[0] & c[1] & c[2] & c[3])
        return;
    if (!(c[0] | c[1] | c[2] | c[3])) {
        drawquad(v0, v1, v2, v3);
        return;
    }
    // Each half is judged by its own codes: with only vertex 1 outside, (0,1,2) is cut while
    // (0,2,3) goes straight to the driver.
    static const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : tris) {
        const DriverVertex* tv[3] = {v[t[0]], v[t[1]], v[t[2]]};
        const uint8_t tc[3] = {c[t[0]], c[t[1]], c[t[2]]};
        if (tc[0] & tc[1] & tc[2])
            continue;
        const uint8_t o = uint8_t(tc[0] | tc[1] | tc[2]);
        if (!o)
            drawtri(tv[0], tv[1], tv[2]);
        else
            clippolygon(tv, tc, 3, o);
    }
}

void drawtrimeshclipped(int count, const DriverVertex* vertices, const uint32_t* indices, const uint8_t* codes)
{
    Batch b{vertices, 0, 200};
    for (int t = 0; t < count; t++, indices += 3)
        meshtriangle(b, indices[0], indices[1], indices[2], codes);
    flushbatch(b);
}

void drawquadmeshclipped(int count, const DriverVertex* vertices, const uint32_t* indices, const uint8_t* codes)
{
    // A low threshold keeps closer to list order than the 200 of the triangle mesh: with five
    // triangles pending a clip draws them first, with four they follow it.
    Batch b{vertices, 0, 4};
    for (int q = 0; q < count; q++, indices += 4) {
        meshtriangle(b, indices[0], indices[1], indices[2], codes);
        meshtriangle(b, indices[0], indices[2], indices[3], codes);
    }
    flushbatch(b);
}
