// 3D object files and the instances built from them.
//
// An object file ("PCMD", little-endian, 16.16 numbers) holds materials and a
// list of nodes: meshes with points and polygons, and bones with weighted
// points for skinned figures. loadobject turns one into an ObjectInstance: a
// single block ("PCOB") holding every record the polygon engine walks each
// frame, sized exactly by a counting pass before it is filled. Instances hold
// native pointers and are never stored.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/core/maths.h"
#include "lib/korven/korven.h"

struct ShapeHeader;
struct PolyMesh;

// ---- the stored format ---------------------------------------------------------------

constexpr uint32_t OBJFILE_HEADERBYTES = 40;     // up to the material entries
constexpr uint32_t OBJFILE_MATERIALBYTES = 16;
constexpr uint32_t OBJFILE_NODEHEADERBYTES = 72;
constexpr uint32_t OBJFILE_WEIGHTBYTES = 24;

enum : uint32_t {
    OBJNODE_PLACEHOLDER = 0,   // a bone in a skinned file, an empty mesh otherwise
    OBJNODE_MESH = 1,
    OBJNODE_BONE = 2,          // a bone with weighted points
    OBJNODE_EMPTYMESH = 3,
    OBJNODE_EMPTYBONE = 4,
};

// Limits a file must keep; loadobject refuses one that does not.
constexpr int OBJ_MAXNODES = 100;        // nodes of kinds 0 to 4
constexpr int OBJ_MAXBONES = 16;         // in a skinned object
constexpr int OBJ_MAXLOOKUPS = 1000;     // distinct blended pairs + full-weight points

// The header verdict: 0 good, 1 not "PCMD", 2 byte 4 not 0, 3 bytes 5 and 6
// not 1 and 0 (the later test wins).
int objectfileverdict(const uint8_t* data, size_t size);

// ---- the instance --------------------------------------------------------------------

struct ObjectMaterial {
    char name[5];                 // four characters and a NUL
    uint32_t kind;                // from the file: 0 flat, 1..4 textured
    uint32_t colour;              // 0xAARRGGBB, alpha 255 at load
    // Filled by the texture set-up; zero at load.
    int32_t drawmode;             // software draw mode; on a card nonzero = textured
    int32_t mapper;               // software: the polygon mapper draws whole-shape quads
    int32_t texturesize;
    int32_t paletteslot;          // the page palette slot (0 or 1) a "_" material takes; -1 none
    const ShapeHeader* shape;     // software: the image to map
    const uint8_t* palette;       // card: the palette to upload; software: translation table
    const void* piece;            // the texture page piece
    TextureHandle texture;        // card
};

struct PolygonRecord {
    uint32_t word;                // from the file; software: 0 = a quad maps the whole shape
    ObjectMaterial* material;
    uint32_t count;               // 3 or 4
    uint32_t point[4];            // indices into the instance's transformed points
    // At load the file's (u, v) pairs, 16.16, with the first repeated as the
    // fifth. The texture set-up rewrites them: four u and four v floats on a
    // card, five integer texel pairs in software.
    union {
        int32_t texel[5][2];
        struct {
            float u[4];
            float v[4];
            int32_t spare[2];
        } card;
    };
    PolyMesh* mesh;               // a prebuilt mesh this record starts, or null
};

struct MeshNode {
    char name[20];
    int32_t fileindex;            // position among all node records of the file
    int32_t pointcount;
    FVector3* points;             // x negated at load
    int32_t polygoncount;
    PolygonRecord* polygons;
    MeshNode* parent;             // set when the parent is a mesh
    MeshNode* next;
};

struct WeightedPoint {
    uint32_t mesh;                // file node index of the mesh
    uint32_t point;               // point index; for a blended entry its final slot
    float weight;                 // 1.0 is full weight
};

struct BoneNode {
    char name[20];
    int32_t number;               // 0 up in list order
    BoneNode* parent;             // set when the parent is a bone
    BoneNode* next;
    int32_t pose[4];              // a 16.16 quaternion x, y, z, w, or three angles
    FVector3 pivot;
    FVector3 restpivot;           // the joint's place from its parent as the file gives it
    int32_t weightedcount;
    int32_t fullcount;
    int32_t partialcount;
    int32_t firstpoint;           // the bone's first slot among the transformed points
    FVector3* positions;          // full-weight entries first
    WeightedPoint* weights;       // in step with positions
};

// One bone's share of a skinned object's points.
struct SkinSegmentEntry {
    BoneNode* bone;
    int32_t number;
    int32_t firstfull;            // 0
    int32_t fullcount;
    int32_t firstpartial;         // = fullcount
    int32_t partialcount;
    SkinSegmentEntry* next;
};

struct SkinSegment {
    int32_t head[9];              // the polygon engine's scratch
    SkinSegmentEntry entries[OBJ_MAXBONES];
};

struct ObjectInstance {
    int32_t renderflag;           // nonzero: software drops back faces
    int32_t bonecount;
    BoneNode* bones;
    SkinSegment* skin;            // null for a rigid object
    int32_t skincount;            // 1 skinned, 0 rigid
    int32_t fullweighttotal;
    int32_t blendedcount;
    int32_t pointtotal;           // rigid: mesh points; skinned: all weighted points
    int32_t polygontotal;
    int32_t meshcount;
    MeshNode* meshes;
    int32_t materialcount;
    ObjectMaterial* materials;
    void* extra;                  // freed with the instance when set
};

// A run of consecutive polygons of one material and vertex count, drawn on a
// card as one mesh; only the position fields of its vertices change per frame.
struct PolyMesh {
    int32_t polygons;             // records it stands for
    int32_t vertexcount;          // 3 or 4 per polygon
    int32_t vertices;             // entries of vertex and pointindex
    DriverVertex* vertex;
    uint32_t* pointindex;         // the transformed point of each vertex
    uint32_t* indices;            // vertexcount indices into vertex per polygon
};

// ---- operations ------------------------------------------------------------------------

// Null, with the reason logged (objectloaderror), for a file that breaks the
// format or its limits.
ObjectInstance* loadobject(const void* data, size_t size, int32_t renderflag, uint32_t memflags);
ObjectInstance* freeobject(ObjectInstance* object);
// Why the last loadobject refused its file ("" after a success).
const char* objectloaderror();

// The exact bytes of an instance with these records. Any bone node makes it
// skinned: placeholders then count as bones and mesh points take no room.
int32_t objectsize(int32_t materials, int32_t bones, int32_t meshes, int32_t placeholders, int32_t weighted,
                   int32_t meshpoints, int32_t polygons);

ObjectMaterial* findmaterial(ObjectInstance* object, const char* name);
// Resumes at *index; leaves *index one past the match.
ObjectMaterial* findmaterialfrom(ObjectInstance* object, const char* name, int32_t* index);
// By base name: trailing digits and underscores do not count.
MeshNode* findmeshnode(ObjectInstance* object, const char* name);
BoneNode* findbone(ObjectInstance* object, const char* name);
MeshNode* unlinkmeshnode(ObjectInstance* object, const char* name);
void scaleobject(ObjectInstance* object, float factor);
void* copytoblock(const char* name, const void* source, int32_t size, uint32_t memflags);
