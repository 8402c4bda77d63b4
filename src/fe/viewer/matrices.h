// The viewer's float matrices and its matrix stack, and its camera.
// Matrices are the platform's FMatrix4, 4 x 4 by rows; a point is
// transformed as M x (x, y, z, 1), the translation in the last column.
// Angles are in turns.
#pragma once
#include <cstdint>

#include "lib/core/maths.h"

// A float toward zero as the viewer's integer tables take it: kept inside 32
// bits, NaN as 0.
inline int32_t truncfloat(float f)
{
    if (!(f == f))
        return 0;
    if (f >= 2147483520.0f)
        return INT32_MAX;
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(f);
}

constexpr int MATRIX_STACK = 199;

void resetmatrixstack();
void popmatrix();
// Null at depth 0.
const FMatrix4* topmatrix();
int matrixdepth();
// Each push makes a new top: the matrix itself on an empty stack, else the
// previous top times it. A push on a full stack is refused (0).
int pushmatrix(const FMatrix4* matrix);
int pushtranslate(float x, float y, float z);
int pushrotatex(float angle);
int pushrotatey(float angle);
int pushrotatez(float angle);

void identitymatrix(FMatrix4* matrix);
// out := a x b (out may be a or b).
void multiplymatrix(const FMatrix4* a, const FMatrix4* b, FMatrix4* out);
void makescalematrix(FMatrix4* matrix, float sx, float sy, float sz);
void scalematrixuniform(FMatrix4* matrix, float s);
// matrix := Rx(ax) x Ry(ay) x Rz(az) x matrix
void rotatematrixxyz(FMatrix4* matrix, const float angles[3]);
void makerotatex(FMatrix4* matrix, float angle);
void makerotatey(FMatrix4* matrix, float angle);
void makerotatez(FMatrix4* matrix, float angle);
void maketranslate(FMatrix4* matrix, float x, float y, float z);
// The matrix times (x, y, z, 1), the first three components.
void transformpoint(const FMatrix4* matrix, const float in[3], float out[3]);

void setviewercamera(const float eye[3], const float angles[3]);
// view := Rz(-az) x Ry(-ay) x Rx(-ax) x translation(-eye)
void buildviewmatrix();
const FMatrix4* getviewmatrix();
int pushviewmatrix();

struct MdlProjected;
// Perspective: d = trunc(z + 400); when d is not 0, x and y become
// trunc(400 x / d) and trunc(400 y / d).
void projectviewervertices(MdlProjected* vertices, uint32_t count);
