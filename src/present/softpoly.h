// Software polygon collection, depth sort and drawing: the polygon engine's
// entries without a 3D card.
#pragma once
#include <cstdint>

#include "present/polyengine.h"

void collectpolygons(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull);
void collectskinnedtriangles(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull);
void sortpolygons();
void flushpolygons();
void flushplayerpolygons();
void flushstadiumpolygons(int32_t sort);
