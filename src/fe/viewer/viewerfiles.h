// The 3D viewer's files: models (.mdl) and the mascot's animation sequences
// (.sqf, "EULZ"), both little-endian and both untrusted. A model is checked
// whole before anything uses it and gets a table of native pointers beside
// its offsets; a sequence's frames come out of one LZ77 stream that the frame
// decoder unpacks a frame at a time.
#pragma once
#include <cstdint>

// ---- models -----------------------------------------------------------------------------------

constexpr uint32_t MDL_HEADER = 20;
constexpr uint32_t MDL_MATERIAL = 12;
constexpr uint32_t MDL_NODE = 52;
constexpr uint32_t MDL_MESH = 32;
constexpr uint32_t MDL_SKIN = 8;
constexpr uint32_t MDL_MAXMATERIALS = 100;
// The viewer pushes its view and model matrices, then at most five matrices a
// node (node 66 of the mascot has a scale too): a deeper tree would not fit
// the stack of 199.
constexpr int MDL_MAXNESTING = 39;

enum : uint32_t { MDLNODE_EMPTY = 0, MDLNODE_MESH = 1, MDLNODE_SKIN = 2 };
enum : uint32_t { MDLMAT_COLOUR = 0, MDLMAT_TEXTURE = 1 };

struct MdlMaterial {
    uint32_t kind;
    uint32_t colour;   // 0x00RRGGBB
    uint8_t name[4];
};
struct MdlPolygon {
    uint32_t material;
    uint32_t vertex[3];
    float uv[6];       // u0, v0, u1, v1, u2, v2
};
struct MdlVertex {
    float x, y, z;
};
struct MdlProjected {
    int32_t x, y, z, spare;
};
struct MdlInfluence {
    float position[3];
    uint32_t unused;
    uint32_t mesh;
    uint32_t vertex;
    float weight;      // percent
};
static_assert(sizeof(MdlMaterial) == 12 && sizeof(MdlPolygon) == 40 && sizeof(MdlVertex) == 12);
static_assert(sizeof(MdlProjected) == 16 && sizeof(MdlInfluence) == 28);

// A node as the viewer walks it: the file's fields with its offsets turned
// into pointers. Vertices, influences and transforms stay in the file, which
// is only ever read; a mesh's polygons, projected vertices and colours, which
// the viewer changes, are copies of its own.
struct ViewerNode {
    uint32_t kind;
    int32_t sibling, child;
    const float* transform;   // rotation x, y, z (turns), unused, translation x, y, z, unused
    uint32_t skinned, polycount, vertexcount;
    MdlPolygon* polygons;
    const MdlVertex* vertices;
    MdlProjected* projected;
    uint8_t* colours;         // red, green, blue, flag a vertex
    uint32_t influencecount;
    const MdlInfluence* influences;
};

struct ViewerModel {
    uint8_t* file;
    uint32_t size;
    uint32_t materialcount, nodecount;
    const MdlMaterial* materials;
    ViewerNode* nodes;
    uint8_t* visited;   // a byte a node, for the tree walk
};

// Null when the bytes are not a model every draw can trust: the header, each
// table and each node's content inside the file and on 4-byte boundaries, at
// most 100 materials, every material, vertex, node and influence index in
// range, skins aimed at meshes, and node trees that neither loop nor share
// nodes nor nest deeper than MDL_MAXNESTING. The file must stay until
// freeviewermodel.
ViewerModel* bindviewermodel(uint8_t* file, uint32_t size);
// Frees the side table and the file.
void freeviewermodel(ViewerModel* model);

// ---- sequences --------------------------------------------------------------------------------

constexpr uint32_t SQF_HEADER = 48;
constexpr uint32_t SQF_NODEBYTES = 32;
// A frame of more nodes than this is refused: no model of the viewer has them.
constexpr uint32_t SQF_MAXNODES = 1024;
constexpr int LZ_WINDOW = 4096;

struct SqfInfo {
    uint32_t nodes, frames;
    float eye[3];
    float anglex, angley;
};
// The node count of an acceptable sequence (at least 48 bytes, "EULZ", 'F'
// at 7, frames and nodes nonzero, at most SQF_MAXNODES nodes, and the nodes
// of `nodes` when that is nonzero), else 0.
uint32_t checkviewersequence(const uint8_t* data, uint32_t size, uint32_t nodes);
// The header of a sequence that passed the check.
SqfInfo readsequenceinfo(const uint8_t* data);

struct FrameDecoder {
    const uint8_t* start;
    const uint8_t* end;
    const uint8_t* at;
    uint32_t framecount, framesize;
    uint32_t nextframe;
    uint32_t flags;       // the flag byte being used, with a marker bit above its unread bits
    uint32_t copyleft;    // bytes of a reference still to copy
    uint32_t copyfrom;
    uint32_t write;
    uint8_t window[LZ_WINDOW];
};
// The stream of `length` bytes at `data`, `framecount` frames of `framesize`
// bytes each.
void initframedecoder(FrameDecoder* decoder, const uint8_t* data, uint32_t length, uint32_t framecount,
                      uint32_t framesize);
// Frame n into `output` (framesize bytes), decoding on from the last frame or
// from the start when n is not after it. 1 past the end or when the stream
// ends inside the frame, else 0.
int decodeframe(FrameDecoder* decoder, uint32_t frame, uint8_t* output);
