// Float matrices and points for placing models in the scene.
//
// A matrix is a 3x3 rotation stored row by row followed by a translation.
// Points are row vectors: p maps to p x rotation + translation, so a matrix
// that maps first by a and then by b is a x b. Angles are 10-bit (1024 to the
// turn) through the library's sine table, except where a routine takes the
// library's 16.16 rotation matrices.
#pragma once
#include <cstdint>

#include "lib/core/maths.h"

struct ObjectMatrix {
    float m[9];    // rows: the images of the x, y and z axes
    float t[3];
};
static_assert(sizeof(ObjectMatrix) == 48);

// A projected point: screen x and y in pixels.
struct ScreenPoint {
    float x, y;
};
static_assert(sizeof(ScreenPoint) == 8);

// Where a point at or behind the eye projects, both coordinates.
constexpr float PROJECT_BEHIND = 134217728.0f;

// Rotation from three 10-bit angles, translation 0.
void anglematrix(ObjectMatrix* matrix, int32_t a, int32_t b, int32_t c);
// Rotation from the library's 16.16 rotations about x, y and z (16-bit
// angles): Rz x Ry x Rx, Rz left out when az is 0; translation 0.
void fixanglematrix(ObjectMatrix* matrix, int32_t ax, int32_t ay, int32_t az);
// dst's rotation = a's rotation x b's; dst's translation is left alone.
void rotmul(const ObjectMatrix* a, const ObjectMatrix* b, ObjectMatrix* dst);
// dst = vector x the rotation (no translation).
void rotatevector(const FVector3* vector, const ObjectMatrix* matrix, FVector3* dst);
// dst maps first by a, then by b. dst may be a or b.
void concatmatrix(const ObjectMatrix* a, const ObjectMatrix* b, ObjectMatrix* dst);
// The node matrix of a quaternion pose (16.16 words) about a pivot, then the parent.
void quatpivotmatrix(ObjectMatrix* dst, const ObjectMatrix* parent, int32_t x, int32_t y, int32_t z, int32_t w,
                     const FVector3* pivot);
// The same from three angles (fixanglematrix); the fourth pose word is not used.
void anglepivotmatrix(ObjectMatrix* dst, const ObjectMatrix* parent, int32_t ax, int32_t ay, int32_t az,
                      int32_t unused, const FVector3* pivot);
// dst[i] = src[i] mapped by the matrix; src and dst may be the same array.
void transformpoints(const ObjectMatrix* matrix, int count, const FVector3* src, FVector3* dst);
// camera[i] = points[i] mapped; screen[i] its projection through the
// library's integer viewport.
void transformproject(const ObjectMatrix* matrix, int count, const FVector3* points, ScreenPoint* screen,
                      FVector3* camera);
void projectpoints(int count, const FVector3* camera, ScreenPoint* screen);
// dst = the inverse of src (dst may be src). A singular matrix has no
// inverse: dst becomes the identity and the result is 0, else 1.
int invertmatrix(const ObjectMatrix* src, ObjectMatrix* dst);
// |dx| + |dz| - min / 2 on the whole-unit ground differences.
void flatdistance(const FVector3* a, const FVector3* b, float* out);

// The identity with translation 0.
void identitymatrix(ObjectMatrix* matrix);
