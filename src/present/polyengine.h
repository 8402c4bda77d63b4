// The polygon engine: 3D objects to screen polygons, once a frame.
//
// A caller poses an object and hands it over with addobject (rigid) or
// addskinnedobject (points blended between bones). The engine transforms the
// points into view space, projects them, gives each a clip code and passes
// each mesh to one of five installed entries: with a 3D card they draw every
// polygon through the rendering driver at once; in software they collect the
// polygons for a depth-sorted flush. Points of one batch lie one after the
// other from the point base, which only grows until resetpolyframe.
#pragma once
#include <cstdint>

#include "present/maths3d.h"
#include "present/objects.h"

// A projected point: screen x and y, depth (0 at the near plane, 1 at the
// far), and q = 1/z.
struct ProjectedPoint {
    float x, y, depth, q;
};
static_assert(sizeof(ProjectedPoint) == 16);

constexpr int POLYENGINE_MESHCODES = 500;   // clip codes of one prebuilt mesh

using PolyAddEntry = void (*)(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull);

// The engine's state, shared with the software collection and flush.
struct PolyEngine {
    int32_t initialised;
    int32_t card;               // 1: the 3D-card entries are installed
    int32_t maxpoints, maxpolygons;
    int32_t reserved;
    int32_t pointbase;          // points used since resetpolyframe
    int32_t collected;          // software: polygons collected
    int32_t sorttotal, sorted;  // sort entries, and those already sorted
    uint32_t* sortwrite;        // next free sort entry
    FVector3* otpoint2;         // view-space points
    ProjectedPoint* ocoord;
    uint8_t* clip1;
    uint32_t* sortlist;         // (polygon number << 16) | depth key
    uint32_t* sortscratch;
    PolygonRecord** polygons;   // each collected polygon
    ProjectedPoint** points;    // its object's points, at their base
    uint8_t* clip2;             // card only
};
PolyEngine& polyengine();

// Reserves the blocks; takes the card entries when the display has 3D
// hardware and forcesoftware is 0. Returns 0 when memory ran out (nothing
// kept).
int initpolyengine(int32_t maxpoints, int32_t maxpolygons, int32_t reserved, int32_t forcesoftware,
                   uint32_t memflags);
void shutpolyengine();
void resetpolyframe();
int ispolyengine3d();
// 1 in software; with a card, whether the driver takes paletted textures.
int polyenginetexturetest();

// Objects that would pass the engine's point or polygon maxima are refused
// (with a debug line) instead of overrunning the blocks.
void addobject(ObjectInstance* object, const ObjectMatrix* matrix);
// bones: one matrix per bone number. choice 1 (players) uses the skinned add entry.
void addskinnedobject(ObjectInstance* object, const ObjectMatrix* bones, int32_t choice);
// One matrix per bone into out[bone number]; angleflag 0: the pose words are a
// 16.16 quaternion, else three angles.
void poseobjectnodes(ObjectInstance* object, const ObjectMatrix* root, ObjectMatrix* out, int32_t angleflag);
ObjectMatrix* setviewtranslation(ObjectMatrix* matrix, const FVector3* vector);
int isfrontfacing(const ProjectedPoint* p0, const ProjectedPoint* p1, const ProjectedPoint* p2);

// The card's add entry.
void drawpolygons3d(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull);
void skippolyflush();
void skippolyflushstadium(int32_t sort);

// The installed entries.
void polyadd(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull);
void polyaddskinned(MeshNode* group, ProjectedPoint* points, uint8_t* codes, int32_t cull);
void polyflush();
void polyflushplayers();
void polyflushstadium(int32_t sort);
