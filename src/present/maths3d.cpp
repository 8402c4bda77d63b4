/*
 * Builds, combines and inverts the matrices of the 3D scene, and moves and projects points with
 * them. A matrix is nine floats row by row and a translation, and vectors multiply from the left,
 * so in a product a x b the turn of a comes first. Integer angles and 16.16 quaternions become
 * floats here. Projection works on camera-space points and reads the current integer view once per
 * call, so the view must be set before it.
 */
#include "present/maths3d.h"

#include <cmath>
#include <cstring>

#include "lib/gfx/project3d.h"

namespace {

constexpr float FIXONE = 1.0f / 65536.0f;

void sincos10(int32_t angle, float* s, float* c)
{
    int32_t fs, fc;
    sincostable(angle, &fs, &fc);
    *s = float(fs) * FIXONE;
    *c = float(fc) * FIXONE;
}

// r = a x b on the 3x3 parts; r may be a or b.
void mul3(const float* a, const float* b, float* r)
{
    // The result is collected apart because r may be one of the inputs, which are still being
    // read.
    float out[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    std::memcpy(r, out, sizeof out);
}

// v x the 3x3 part.
void rotate3(const float* m, float x, float y, float z, float* out)
{
    out[0] = x * m[0] + y * m[3] + z * m[6];
    out[1] = x * m[1] + y * m[4] + z * m[7];
    out[2] = x * m[2] + y * m[5] + z * m[8];
}

// dst = local (rotation, pivot as translation) followed by the parent.
void pivotparent(ObjectMatrix* dst, const float* local, const FVector3* pivot, const ObjectMatrix* parent)
{
    // Both the turned pivot and the product are finished before dst is written, so dst may be the
    // parent itself.
    float t[3];
    rotate3(parent->m, pivot->x, pivot->y, pivot->z, t);
    float r[9];
    mul3(local, parent->m, r);
    std::memcpy(dst->m, r, sizeof r);
    dst->t[0] = t[0] + parent->t[0];
    dst->t[1] = t[1] + parent->t[1];
    dst->t[2] = t[2] + parent->t[2];
}

bool iszero(float v)
{
    return v == 0.0f;   // -0.0 compares equal too
}

// Takes 1/z, so one division serves both axes; projectpoints divides each axis by z, and its
// results can differ in the last bits.
void projectone(const IntView& view, float x, float y, float recip, ScreenPoint* out)
{
    out->x = float(view.centrex) + float(view.xscale) * x * recip;
    out->y = float(view.centrey) + float(view.yscale) * y * recip;
}

}  // namespace

void identitymatrix(ObjectMatrix* matrix)
{
    *matrix = ObjectMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
}

// This is the written-out product of a turn about x by a, then y by b, then z by c. With only c a
// quarter turn, the vector (1, 0, 0) becomes (0, 1, 0).
void anglematrix(ObjectMatrix* matrix, int32_t a, int32_t b, int32_t c)
{
    float sa, ca, sb, cb, sc, cc;
    sincos10(a, &sa, &ca);
    sincos10(b, &sb, &cb);
    sincos10(c, &sc, &cc);
    float* m = matrix->m;
    m[0] = cb * cc;
    m[1] = cb * sc;
    m[2] = -sb;
    m[3] = sa * sb * cc - ca * sc;
    m[4] = ca * cc + sa * sb * sc;
    m[5] = sa * cb;
    m[6] = ca * sb * cc + sa * sc;
    m[7] = ca * sb * sc - sa * cc;
    m[8] = ca * cb;
    matrix->t[0] = matrix->t[1] = matrix->t[2] = 0.0f;
}

// Multiplies in fixed point and turns only the result into floats, so it need not match
// anglematrix bit for bit.
void fixanglematrix(ObjectMatrix* matrix, int32_t ax, int32_t ay, int32_t az)
{
    FixMatrix3 rx, ry, product;
    fixrotx(&rx, ax);
    fixroty(&ry, ay);
    fixmatmul(&ry, &rx, &product);
    // The z turn is skipped when it is zero, saving a multiplication. The product is both input
    // and output here, which fixmatmul has to allow.
    if (az != 0) {
        FixMatrix3 rz;
        fixrotz(&rz, az);
        fixmatmul(&rz, &product, &product);
    }
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            matrix->m[i * 3 + j] = float(product.m[i][j]) * FIXONE;
    matrix->t[0] = matrix->t[1] = matrix->t[2] = 0.0f;
}

// Only the 3x3 part is written; the translation of dst stays what it was.
void rotmul(const ObjectMatrix* a, const ObjectMatrix* b, ObjectMatrix* dst)
{
    mul3(a->m, b->m, dst->m);
}

void rotatevector(const FVector3* vector, const ObjectMatrix* matrix, FVector3* dst)
{
    float out[3];
    rotate3(matrix->m, vector->x, vector->y, vector->z, out);
    *dst = {out[0], out[1], out[2]};
}

// The result applies a, then b. If a moves by (1, 0, 0) and b is a quarter turn about z followed
// by a move of (5, 0, 0), the translation is (0, 1, 0) + (5, 0, 0) = (5, 1, 0).
void concatmatrix(const ObjectMatrix* a, const ObjectMatrix* b, ObjectMatrix* dst)
{
    // The translation is worked out before dst is written, so dst may be a or b.
    float t[3];
    if (iszero(a->t[0]) && iszero(a->t[1]) && iszero(a->t[2])) {
        std::memcpy(t, b->t, sizeof t);
    } else {
        rotate3(b->m, a->t[0], a->t[1], a->t[2], t);
        t[0] += b->t[0];
        t[1] += b->t[1];
        t[2] += b->t[2];
    }
    mul3(a->m, b->m, dst->m);
    std::memcpy(dst->t, t, sizeof t);
}

// The quaternion is not normalised, so it must have length 1, with 65536 standing for 1; (0, 0, 0,
// 65536) gives no turn.
void quatpivotmatrix(ObjectMatrix* dst, const ObjectMatrix* parent, int32_t qx, int32_t qy, int32_t qz,
                     int32_t qw, const FVector3* pivot)
{
    const float x = float(qx) * FIXONE, y = float(qy) * FIXONE;
    const float z = float(qz) * FIXONE, w = float(qw) * FIXONE;
    // With z and w both about 0.7071, m[0] is 0 and m[1] is -1, so (1, 0, 0) goes to (0, -1, 0),
    // the opposite way to a positive c in anglematrix.
    const float local[9] = {
        1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
        2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
        2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y),
    };
    pivotparent(dst, local, pivot, parent);
}

// Has the same parameter list as quatpivotmatrix, with the fourth number ignored, so either can be
// called in the same way.
void anglepivotmatrix(ObjectMatrix* dst, const ObjectMatrix* parent, int32_t ax, int32_t ay, int32_t az,
                      int32_t unused, const FVector3* pivot)
{
    (void)unused;
    ObjectMatrix local;
    fixanglematrix(&local, ax, ay, az);
    pivotparent(dst, local.m, pivot, parent);
}

void transformpoints(const ObjectMatrix* matrix, int count, const FVector3* src, FVector3* dst)
{
    const float* m = matrix->m;
    for (int i = 0; i < count; i++) {
        // The point is read whole before it is written, so src and dst may be the same array.
        const float x = src[i].x, y = src[i].y, z = src[i].z;
        dst[i].x = x * m[0] + y * m[3] + z * m[6] + matrix->t[0];
        dst[i].y = x * m[1] + y * m[4] + z * m[7] + matrix->t[1];
        dst[i].z = x * m[2] + y * m[5] + z * m[8] + matrix->t[2];
    }
}

void transformproject(const ObjectMatrix* matrix, int count, const FVector3* points, ScreenPoint* screen,
                      FVector3* camera)
{
    IntView view;
    getintview(&view);
    const float* m = matrix->m;
    for (int i = 0; i < count; i++) {
        const float x = points[i].x, y = points[i].y, z = points[i].z;
        const float cz = x * m[2] + y * m[5] + z * m[8] + matrix->t[2];
        const float cx = x * m[0] + y * m[3] + z * m[6] + matrix->t[0];
        const float cy = x * m[1] + y * m[4] + z * m[7] + matrix->t[1];
        camera[i] = {cx, cy, cz};
        // Points at or behind the eye get the PROJECT_BEHIND mark instead of a division by zero or
        // a mirrored position; their camera coordinates are stored all the same.
        if (cz > 0.0f)
            projectone(view, cx, cy, 1.0f / cz, &screen[i]);
        else
            screen[i] = {PROJECT_BEHIND, PROJECT_BEHIND};
    }
}

void projectpoints(int count, const FVector3* camera, ScreenPoint* screen)
{
    IntView view;
    getintview(&view);
    for (int i = 0; i < count; i++) {
        const float z = camera[i].z;
        if (z > 0.0f) {
            // With a centre of 320 and a scale of 500, a point at x 2 and z 10 lands on 420.
            screen[i].x = float(view.centrex) + float(view.xscale) * camera[i].x / z;
            screen[i].y = float(view.centrey) + float(view.yscale) * camera[i].y / z;
        } else {
            screen[i] = {PROJECT_BEHIND, PROJECT_BEHIND};
        }
    }
}

// Inverts by cofactors over the determinant, so scaled or skewed matrices work as well as pure
// turns.
int invertmatrix(const ObjectMatrix* src, ObjectMatrix* dst)
{
    const float* a = src->m;
    // The six triple products, positive and negative terms summed apart so
    // that a near-singular matrix loses as little as it can.
    const float positive = a[0] * a[4] * a[8] + a[1] * a[5] * a[6] + a[2] * a[3] * a[7];
    const float negative = -(a[2] * a[4] * a[6]) - a[1] * a[3] * a[8] - a[0] * a[5] * a[7];
    const float det = positive + negative;
    // A matrix without a usable inverse yields the identity and 0, so dst is filled in either
    // case.
    if (det == 0.0f || !std::isfinite(det)) {
        identitymatrix(dst);
        return 0;
    }
    const float r = 1.0f / det;
    float inv[9];
    inv[0] = (a[4] * a[8] - a[5] * a[7]) * r;
    inv[1] = (a[2] * a[7] - a[1] * a[8]) * r;
    inv[2] = (a[1] * a[5] - a[2] * a[4]) * r;
    inv[3] = (a[5] * a[6] - a[3] * a[8]) * r;
    inv[4] = (a[0] * a[8] - a[2] * a[6]) * r;
    inv[5] = (a[2] * a[3] - a[0] * a[5]) * r;
    inv[6] = (a[3] * a[7] - a[4] * a[6]) * r;
    inv[7] = (a[1] * a[6] - a[0] * a[7]) * r;
    inv[8] = (a[0] * a[4] - a[1] * a[3]) * r;
    const float t0 = src->t[0], t1 = src->t[1], t2 = src->t[2];
    // The old translation is turned back and negated: a pure move by (3, 0, 0) inverts to (-3, 0,
    // 0). It was copied first, so dst may be src.
    for (int j = 0; j < 3; j++)
        dst->t[j] = -(t0 * inv[j] + t1 * inv[3 + j] + t2 * inv[6 + j]);
    std::memcpy(dst->m, inv, sizeof inv);
    return 1;
}

void flatdistance(const FVector3* a, const FVector3* b, float* out)
{
    // Whole units, truncated toward zero; the scene never holds coordinates
    // near the integer range, but a wild value must not be undefined.
    auto whole = [](float v) -> int32_t {
        // The limit also catches NaN, which fails both comparisons and becomes -1000000000. Two
        // limited values still add up within 32 bits.
        if (!(v > -1.0e9f && v < 1.0e9f))
            return v > 0 ? 1000000000 : -1000000000;
        return static_cast<int32_t>(v);
    };
    int32_t dx = whole(b->x - a->x), dz = whole(b->z - a->z);
    dx = dx < 0 ? -dx : dx;
    dz = dz < 0 ? -dz : dz;
    // Estimates the distance on the ground without a square root, as the longer side plus half the
    // shorter: 30 and 40 give 70 - 15 = 55, where the true distance is 50. Height is ignored.
    const int32_t m = dx < dz ? dx : dz;
    *out = float(dx + dz - (m >> 1));
}
