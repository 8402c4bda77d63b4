// Stand-in (see shell/placeholders.h): the software entries keep the point
// base as the real ones do, but collect and draw nothing.
#include "present/softpoly.h"

void collectpolygons(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull)
{
    (void)points;
    (void)codes;
    (void)cull;
    polyengine().pointbase += group->pointcount;
}

void collectskinnedtriangles(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull)
{
    collectpolygons(group, points, codes, cull);
}

void sortpolygons()
{
    PolyEngine& e = polyengine();
    e.sorted = e.sorttotal;
}

void flushpolygons()
{
    sortpolygons();
}

void flushplayerpolygons()
{
    sortpolygons();
}

void flushstadiumpolygons(int32_t sort)
{
    if (sort == 1)
        sortpolygons();
}
