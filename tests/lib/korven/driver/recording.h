// What the test driver keeps of the draws it is given, shared by the driver
// and the tests that read it back (testdriver_draws, testdriver_vertices).
#pragma once
#include <cstdint>

#include "lib/korven/korven.h"

enum : int32_t {
    TESTDRAW_QUAD,
    TESTDRAW_TRI,
    TESTDRAW_LINE,
    TESTDRAW_POINT,
    TESTDRAW_TRIMESH,
    TESTDRAW_QUADMESH,
    TESTDRAW_LINEMESH,
    TESTDRAW_POINTMESH,
    TESTDRAW_TRISTRIP,
    TESTDRAW_TRIFAN,
    TESTDRAW_LINESTRIP,
    TESTDRAW_POINTSTRIP,
};

// One draw call: its vertices (indexed meshes resolved) are `count` records
// of the vertex log from `first` on.
struct TestDraw {
    int32_t kind;
    int32_t first;
    int32_t count;
    int32_t dead;            // 1 when the selected texture had been released
    TextureHandle texture;   // the texture selected at the draw, 0 none
    int32_t call;            // its line number in the call log, from 0
    int32_t spare;
};
