// The drawing operations both Glide drivers share: single primitives through
// the driver's drawing slots, meshes, strips, fans, indexed strips and
// sprites. Each driver gives its traits:
//
//   using Vertex                     the library's vertex, built on the stack
//   static void convert(const DriverVertex*, Vertex&)
//   static bool culled(a, b, c)      the driver's own culling on the caller's vertices
//   static TriSlot trislot(), quadslot(); static LineSlot lineslot()
//   static void point(const Vertex*)
//   static uint32_t stride()         bytes from one mesh vertex to the next
#pragma once
#include <cstdint>

#include "lib/korven/korven.h"

// The struct holds no data and reaches the driver through D alone. The usual path takes the
// caller's vertices, reads a drawing slot from D, converts into V objects on the stack and hands
// the slot their addresses, so those pointers are valid just until the slot returns. Mesh and
// plain strip forms go through the single primitives, while the indexed strips call the slot
// themselves so that they can reuse converted vertices.
template <class D>
struct GlideDraw {
    using V = typename D::Vertex;

    // The address is worked out in bytes because a mesh vertex may be longer than DriverVertex:
    // with a stride of 40, index 3 lies 120 bytes past base. Widening the index first keeps the
    // product from wrapping at 32 bits where pointers have 64.
    static const DriverVertex* at(const DriverVertex* base, int32_t index)
    {
        return reinterpret_cast<const DriverVertex*>(reinterpret_cast<const uint8_t*>(base) +
                                                     static_cast<intptr_t>(index) * D::stride());
    }

    // The cull test looks at the caller's vertices before anything is converted, so a rejected
    // triangle costs no conversion.
    static void tri(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c)
    {
        // A state change may switch the driver's slot, so it is read anew for each triangle; a
        // null slot means there is nothing to draw with.
        const auto slot = D::trislot();
        if (!slot || D::culled(a, b, c))
            return;
        V ga, gb, gc;
        D::convert(a, ga);
        D::convert(b, gb);
        D::convert(c, gc);
        slot(&ga, &gb, &gc);
    }

    // Two triangles sharing the edge a-c; culled as a whole by its first three vertices.
    static void quad(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c, const DriverVertex* d)
    {
        // Quads have a slot of their own because a driver may have to treat the shared diagonal
        // differently from the outer edges.
        const auto slot = D::quadslot();
        if (!slot || D::culled(a, b, c))
            return;
        V ga, gb, gc, gd;
        D::convert(a, ga);
        D::convert(b, gb);
        D::convert(c, gc);
        D::convert(d, gd);
        // In both calls the diagonal is the edge from the third vertex back to the first: c to a
        // here, a to c in the next call. A slot that singles out its third edge depends on this
        // order, and both halves also turn the same way.
        slot(&ga, &gb, &gc);
        slot(&gc, &gd, &ga);
    }

    // A line has no facing, so there is no cull test; a missing slot is the one reason to skip it.
    static void line(const DriverVertex* a, const DriverVertex* b)
    {
        const auto slot = D::lineslot();
        if (!slot)
            return;
        V ga, gb;
        D::convert(a, ga);
        D::convert(b, gb);
        slot(&ga, &gb);
    }

    // Points bypass the slots and go straight to D::point, which therefore has to cope by itself
    // with a function the library lacks.
    static void point(const DriverVertex* v)
    {
        V g;
        D::convert(v, g);
        D::point(&g);
    }

    // The count is in triangles, not indices: a count of 2 reads indices[0] to indices[5]. Zero or
    // a negative count draws nothing.
    static void trimesh(int32_t count, const DriverVertex* base, const int32_t* indices)
    {
        for (int32_t k = 0; k < count; k++, indices += 3)
            tri(at(base, indices[0]), at(base, indices[1]), at(base, indices[2]));
    }

    // Four indices make one quad, given in order round its outline, because quad() splits it along
    // the first and third.
    static void quadmesh(int32_t count, const DriverVertex* base, const int32_t* indices)
    {
        for (int32_t k = 0; k < count; k++, indices += 4)
            quad(at(base, indices[0]), at(base, indices[1]), at(base, indices[2]), at(base, indices[3]));
    }

    // Each segment has its own pair of indices, so neighbouring segments share a vertex only by
    // repeating its index.
    static void linemesh(int32_t count, const DriverVertex* base, const int32_t* indices)
    {
        for (int32_t k = 0; k < count; k++, indices += 2)
            line(at(base, indices[0]), at(base, indices[1]));
    }

    // Here the count equals the number of indices, one for each point.
    static void pointmesh(int32_t count, const DriverVertex* base, const int32_t* indices)
    {
        for (int32_t k = 0; k < count; k++)
            point(at(base, indices[k]));
    }

    // Strips and fans over consecutive vertices step 32 bytes whatever the
    // stride; odd triangles of a strip swap their last two vertices so all
    // face the same way.
    static void tristrip(int32_t count, const DriverVertex* first)
    {
        // The count is in triangles, so count + 2 vertices must be there: 3 triangles read
        // first[0] to first[4].
        for (int32_t k = 0; k < count; k++) {
            // Triangle 0 is drawn as 0, 1, 2 and triangle 1 as 1, 3, 2; without the swap it would
            // be 1, 2, 3, which turns the other way and would be culled wrongly.
            if (k & 1)
                tri(first + k, first + k + 2, first + k + 1);
            else
                tri(first + k, first + k + 1, first + k + 2);
        }
    }

    // Vertex 0 is the centre of each triangle. The loop starts at 1 and includes count, so 3
    // triangles are 0 1 2, 0 2 3 and 0 3 4, and count + 2 vertices are read.
    static void trifan(int32_t count, const DriverVertex* first)
    {
        for (int32_t k = 1; k <= count; k++)
            tri(first, first + k, first + k + 1);
    }

    // The count is in segments, so one more vertex than that is read.
    static void linestrip(int32_t count, const DriverVertex* first)
    {
        for (int32_t k = 0; k < count; k++)
            line(first + k, first + k + 1);
    }

    // Unlike the other strips this one reads exactly count vertices.
    static void pointstrip(int32_t count, const DriverVertex* first)
    {
        for (int32_t k = 0; k < count; k++)
            point(first + k);
    }

    // Indexed strips keep the converted vertices and convert only the new one.
    static void tristripindexed(int32_t count, const DriverVertex* base, const int32_t* indices)
    {
        // One slot serves the whole strip. The count is tested up front because the two
        // conversions ahead of the loop already read indices[0] and indices[1].
        const auto slot = D::trislot();
        if (count <= 0 || !slot)
            return;
        // A ring of three: strip vertex n lives in v[n % 3]. Writing vertex k + 2 overwrites
        // vertex k - 1, which no later triangle uses.
        V v[3];
        D::convert(at(base, indices[0]), v[0]);
        D::convert(at(base, indices[1]), v[1]);
        for (int32_t k = 0; k < count; k++) {
            // This must come before the cull test: a culled triangle still has to leave its new
            // vertex in the ring for the triangles after it.
            D::convert(at(base, indices[k + 2]), v[(k + 2) % 3]);
            const int32_t ia = indices[k], ib = indices[k + 1], ic = indices[k + 2];
            const bool odd = (k & 1) != 0;
            // The test gets the caller's vertices in the same swapped order the slot gets below,
            // so that culling and drawing agree on the facing of odd triangles.
            if (D::culled(at(base, ia), at(base, odd ? ic : ib), at(base, odd ? ib : ic)))
                continue;
            // At k = 4 the strip vertices 4, 5 and 6 are found in v[1], v[2] and v[0].
            const V* a = &v[k % 3];
            const V* b = &v[(k + 1) % 3];
            const V* c = &v[(k + 2) % 3];
            if (odd)
                slot(a, c, b);
            else
                slot(a, b, c);
        }
    }

    // The centre is converted once and stays; the rim vertices alternate between two places. A fan
    // of count triangles reads count + 2 indices.
    static void trifanindexed(int32_t count, const DriverVertex* base, const int32_t* indices)
    {
        const auto slot = D::trislot();
        if (count <= 0 || !slot)
            return;
        V centre, v[2];
        D::convert(at(base, indices[0]), centre);
        D::convert(at(base, indices[1]), v[0]);
        for (int32_t k = 0; k < count; k++) {
            // At k = 0 the new vertex goes into v[1] and the triangle is centre, v[0], v[1]; at k
            // = 1 it replaces v[0] and the triangle is centre, v[1], v[0]. The order round the fan
            // is thus kept, and converting ahead of the cull test keeps the next triangle's vertex
            // current.
            D::convert(at(base, indices[k + 2]), v[(k + 1) & 1]);
            if (D::culled(at(base, indices[0]), at(base, indices[k + 1]), at(base, indices[k + 2])))
                continue;
            slot(&centre, &v[k & 1], &v[(k + 1) & 1]);
        }
    }

    // Each segment's end is the next one's start, so a strip of count segments converts count + 1
    // vertices rather than twice the count.
    static void linestripindexed(int32_t count, const DriverVertex* base, const int32_t* indices)
    {
        const auto slot = D::lineslot();
        if (count <= 0 || !slot)
            return;
        V v[2];
        D::convert(at(base, indices[0]), v[0]);
        for (int32_t k = 0; k < count; k++) {
            // The new end replaces the vertex before last: at k = 1 it goes into v[0], and the
            // segment runs from v[1] to v[0].
            D::convert(at(base, indices[k + 1]), v[(k + 1) & 1]);
            slot(&v[k & 1], &v[(k + 1) & 1]);
        }
    }

    // A screen-aligned rectangle with a and b at opposite corners: the other
    // two corners are copies of b taking y and v, or x and u, from a.
    static void sprite(const DriverVertex* a, const DriverVertex* b)
    {
        // Starting from copies of b gives both added corners b's depth, rhw and colour, and leaves
        // the caller's vertices untouched. With a at (10, 20) and b at (50, 60), c1 becomes (50,
        // 20) and c2 (10, 60).
        DriverVertex c1 = *b, c2 = *b;
        c1.y = a->y;
        c1.v = a->v;
        c2.x = a->x;
        c2.u = a->u;
        // The order a, c1, b, c2 runs round the outline, so the two triangles meet along the line
        // from a to b.
        quad(a, &c1, b, &c2);
    }

    // Two indices name the opposite corners of one sprite; the other two corners are made up on
    // the stack.
    static void spritemesh(int32_t count, const DriverVertex* base, const int32_t* indices)
    {
        for (int32_t k = 0; k < count; k++, indices += 2)
            sprite(at(base, indices[0]), at(base, indices[1]));
    }
};

// The exported drawing entry points of a driver, all through GlideDraw<D>.
#define GLIDE_DRAW_EXPORTS(D)                                                                                   \
    KORVEN_API void KORVEN_drawtri(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c)          \
    {                                                                                                           \
        GlideDraw<D>::tri(a, b, c);                                                                             \
    }                                                                                                           \
    KORVEN_API void KORVEN_drawquad(const DriverVertex* a, const DriverVertex* b, const DriverVertex* c,         \
                                    const DriverVertex* d)                                                      \
    {                                                                                                           \
        GlideDraw<D>::quad(a, b, c, d);                                                                         \
    }                                                                                                           \
    KORVEN_API void KORVEN_drawline(const DriverVertex* a, const DriverVertex* b) { GlideDraw<D>::line(a, b); } \
    KORVEN_API void KORVEN_drawpoint(const DriverVertex* v) { GlideDraw<D>::point(v); }                         \
    KORVEN_API void KORVEN_drawtrimesh(int32_t n, const DriverVertex* base, const int32_t* i)                   \
    {                                                                                                           \
        GlideDraw<D>::trimesh(n, base, i);                                                                      \
    }                                                                                                           \
    KORVEN_API void KORVEN_drawquadmesh(int32_t n, const DriverVertex* base, const int32_t* i)                  \
    {                                                                                                           \
        GlideDraw<D>::quadmesh(n, base, i);                                                                     \
    }                                                                                                           \
    KORVEN_API void KORVEN_drawlinemesh(int32_t n, const DriverVertex* base, const int32_t* i)                  \
    {                                                                                                           \
        GlideDraw<D>::linemesh(n, base, i);                                                                     \
    }                                                                                                           \
    KORVEN_API void KORVEN_drawpointmesh(int32_t n, const DriverVertex* base, const int32_t* i)                 \
    {                                                                                                           \
        GlideDraw<D>::pointmesh(n, base, i);                                                                    \
    }                                                                                                           \
    KORVEN_API void KORVEN_drawtristrip(int32_t n, const DriverVertex* first) { GlideDraw<D>::tristrip(n, first); } \
    KORVEN_API void KORVEN_drawtrifan(int32_t n, const DriverVertex* first) { GlideDraw<D>::trifan(n, first); }     \
    KORVEN_API void KORVEN_drawlinestrip(int32_t n, const DriverVertex* first) { GlideDraw<D>::linestrip(n, first); } \
    KORVEN_API void KORVEN_drawpointstrip(int32_t n, const DriverVertex* first)                                 \
    {                                                                                                           \
        GlideDraw<D>::pointstrip(n, first);                                                                     \
    }                                                                                                           \
    KORVEN_API void KORVEN_drawtristripindexed(int32_t n, const DriverVertex* base, const int32_t* i)            \
    {                                                                                                           \
        GlideDraw<D>::tristripindexed(n, base, i);                                                              \
    }                                                                                                           \
    KORVEN_API void KORVEN_drawtrifanindexed(int32_t n, const DriverVertex* base, const int32_t* i)             \
    {                                                                                                           \
        GlideDraw<D>::trifanindexed(n, base, i);                                                                \
    }                                                                                                           \
    KORVEN_API void KORVEN_drawlinestripindexed(int32_t n, const DriverVertex* base, const int32_t* i)          \
    {                                                                                                           \
        GlideDraw<D>::linestripindexed(n, base, i);                                                             \
    }
