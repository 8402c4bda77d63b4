// The viewer's matrices, matrix stack and camera.
#include "fe/viewer/matrices.h"

#include <cmath>
#include <cstdint>

#include "fe/viewer/viewerfiles.h"
#include "lib/gfx/project3d.h"

namespace {

// Builds 4 x 4 float matrices and composes them on one stack, where a push multiplies on the
// right, so the newest matrix acts on a point first. The camera takes two steps: setviewercamera
// only stores the eye and angles, and buildviewmatrix turns them into the view that pushviewmatrix
// copies onto the stack. Stack, camera and view are file-wide state shared by all callers.
// Projection works apart from them, on integer vertices.
constexpr float TURN = 6.28318530717958647692f;

FMatrix4 stack[MATRIX_STACK + 1];   // slot 0 is the base below the first push
int depth = 0;
float cameraeye[3];
float cameraangles[3];
FMatrix4 view;

// Saturates instead of wrapping: with a divisor of 1 a projected coordinate is 400 times its input
// and can leave 32 bits.
int32_t clampint(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// A turn in the plane of axes a and b, from a towards b.
void makeplanerotation(FMatrix4* matrix, float angle, int a, int b)
{
    const float c = std::cos(angle * TURN), s = std::sin(angle * TURN);
    identitymatrix(matrix);
    // At a quarter turn c is about 0 and s is 1, so the unit vector of axis a lands on axis b.
    matrix->m[a][a] = c;
    matrix->m[a][b] = -s;
    matrix->m[b][a] = s;
    matrix->m[b][b] = c;
}

}  // namespace

void resetmatrixstack()
{
    depth = 0;
}

void popmatrix()
{
    if (depth > 0)
        depth--;
}

const FMatrix4* topmatrix()
{
    return depth ? &stack[depth] : nullptr;
}

int matrixdepth()
{
    return depth;
}

int pushmatrix(const FMatrix4* matrix)
{
    // A refused push leaves the stack unchanged, so the caller must not pop for it.
    if (depth >= MATRIX_STACK)
        return 0;
    if (depth == 0)
        stack[1] = *matrix;
    else
        multiplymatrix(&stack[depth], matrix, &stack[depth + 1]);
    depth++;
    return 1;
}

int pushtranslate(float x, float y, float z)
{
    FMatrix4 t;
    maketranslate(&t, x, y, z);
    return pushmatrix(&t);
}

int pushrotatex(float angle)
{
    FMatrix4 r;
    makerotatex(&r, angle);
    return pushmatrix(&r);
}

int pushrotatey(float angle)
{
    FMatrix4 r;
    makerotatey(&r, angle);
    return pushmatrix(&r);
}

int pushrotatez(float angle)
{
    FMatrix4 r;
    makerotatez(&r, angle);
    return pushmatrix(&r);
}

void identitymatrix(FMatrix4* matrix)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            matrix->m[r][c] = r == c ? 1.0f : 0.0f;
}

void multiplymatrix(const FMatrix4* a, const FMatrix4* b, FMatrix4* out)
{
    multiplymatrix4(a, b, out);
}

void makescalematrix(FMatrix4* matrix, float sx, float sy, float sz)
{
    identitymatrix(matrix);
    matrix->m[0][0] = sx;
    matrix->m[1][1] = sy;
    matrix->m[2][2] = sz;
}

void scalematrixuniform(FMatrix4* matrix, float s)
{
    // The translation column stays as it is, so the scale acts on a point before the matrix does.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            matrix->m[r][c] *= s;
}

void makerotatex(FMatrix4* matrix, float angle)
{
    makeplanerotation(matrix, angle, 1, 2);
}

void makerotatey(FMatrix4* matrix, float angle)
{
    // The axes go z to x, not x to z, which keeps the turning sense cyclic with the other two.
    makeplanerotation(matrix, angle, 2, 0);
}

void makerotatez(FMatrix4* matrix, float angle)
{
    makeplanerotation(matrix, angle, 0, 1);
}

void maketranslate(FMatrix4* matrix, float x, float y, float z)
{
    identitymatrix(matrix);
    matrix->m[0][3] = x;
    matrix->m[1][3] = y;
    matrix->m[2][3] = z;
}

void rotatematrixxyz(FMatrix4* matrix, const float angles[3])
{
    // Each product goes on the left, so the z turn must come first to end up next to the old
    // matrix.
    FMatrix4 r;
    makerotatez(&r, angles[2]);
    multiplymatrix(&r, matrix, matrix);
    makerotatey(&r, angles[1]);
    multiplymatrix(&r, matrix, matrix);
    makerotatex(&r, angles[0]);
    multiplymatrix(&r, matrix, matrix);
}

void transformpoint(const FMatrix4* matrix, const float in[3], float out[3])
{
    // in and out must be different arrays: out[0] is written before the later rows read in[0].
    for (int r = 0; r < 3; r++)
        out[r] = matrix->m[r][0] * in[0] + matrix->m[r][1] * in[1] + matrix->m[r][2] * in[2] + matrix->m[r][3];
}

void setviewercamera(const float eye[3], const float angles[3])
{
    for (int i = 0; i < 3; i++) {
        cameraeye[i] = eye[i];
        cameraangles[i] = angles[i];
    }
}

void buildviewmatrix()
{
    FMatrix4 r;
    // This undoes the camera's placement: the eye moves to the origin before the negated turns, x
    // first.
    maketranslate(&view, -cameraeye[0], -cameraeye[1], -cameraeye[2]);
    makerotatex(&r, -cameraangles[0]);
    multiplymatrix(&r, &view, &view);
    makerotatey(&r, -cameraangles[1]);
    multiplymatrix(&r, &view, &view);
    makerotatez(&r, -cameraangles[2]);
    multiplymatrix(&r, &view, &view);
}

const FMatrix4* getviewmatrix()
{
    return &view;
}

int pushviewmatrix()
{
    return pushmatrix(&view);
}

void projectviewervertices(MdlProjected* vertices, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        MdlProjected& v = vertices[i];
        // Works in place, so a second call would project again. With z = 400 and x = 100, d is 800
        // and x becomes 50; z is kept.
        const int64_t d = int64_t(v.z) + 400;
        if (d != 0) {
            v.x = clampint(400 * int64_t(v.x) / d);
            v.y = clampint(400 * int64_t(v.y) / d);
        }
    }
}
