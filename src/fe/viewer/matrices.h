// The viewer's float matrices and its matrix stack, and its camera.
// Matrices are 4 x 4 by rows; a point is transformed as M x (x, y, z, 1), the
// translation in the last column. Angles are in turns.
#pragma once
#include <cstdint>

struct Matrix4 {
    float m[4][4];
};

constexpr int MATRIX_STACK = 199;

void resetmatrixstack();
void popmatrix();
// Null at depth 0.
const Matrix4* topmatrix();
int matrixdepth();
// Each push makes a new top: the matrix itself on an empty stack, else the
// previous top times it. A push on a full stack is refused (0).
int pushmatrix(const Matrix4* matrix);
int pushtranslate(float x, float y, float z);
int pushrotatex(float angle);
int pushrotatey(float angle);
int pushrotatez(float angle);

void identitymatrix(Matrix4* matrix);
// out := a x b (out may be a or b).
void multiplymatrix(const Matrix4* a, const Matrix4* b, Matrix4* out);
void makescalematrix(Matrix4* matrix, float sx, float sy, float sz);
void scalematrixuniform(Matrix4* matrix, float s);
// matrix := Rx(ax) x Ry(ay) x Rz(az) x matrix
void rotatematrixxyz(Matrix4* matrix, const float angles[3]);
void makerotatex(Matrix4* matrix, float angle);
void makerotatey(Matrix4* matrix, float angle);
void makerotatez(Matrix4* matrix, float angle);
void maketranslate(Matrix4* matrix, float x, float y, float z);
// The matrix times (x, y, z, 1), the first three components.
void transformpoint(const Matrix4* matrix, const float in[3], float out[3]);

void setviewercamera(const float eye[3], const float angles[3]);
// view := Rz(-az) x Ry(-ay) x Rx(-ax) x translation(-eye)
void buildviewmatrix();
const Matrix4* getviewmatrix();
int pushviewmatrix();

struct MdlProjected;
// Perspective: d = trunc(z + 400); when d is not 0, x and y become
// trunc(400 x / d) and trunc(400 y / d).
void projectviewervertices(MdlProjected* vertices, uint32_t count);
