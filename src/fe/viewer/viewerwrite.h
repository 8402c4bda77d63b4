// Writers of the viewer's files, beside their readers: models (.mdl),
// animation sequences (.sqf) and the LZ77 coding of the sequences' frames.
// The tests and the data kit build every model and sequence through here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MdlMaterialSpec {
    uint32_t kind = 0;      // 0 colour, 1 texture
    uint32_t colour = 0;    // 0x00RRGGBB
    std::string name;       // up to four characters (kind 1)
};

struct MdlPolygonSpec {
    uint32_t material = 0;
    uint32_t vertex[3] = {0, 0, 0};
    float uv[6] = {0, 0, 0, 0, 0, 0};   // 0..1
};

struct MdlInfluenceSpec {
    float position[3] = {0, 0, 0};
    uint32_t mesh = 0, vertex = 0;
    float weight = 100;
};

struct MdlNodeSpec {
    uint32_t kind = 0;      // 0 empty, 1 mesh, 2 skin
    int32_t sibling = -1, child = -1;
    float rotation[3] = {0, 0, 0};      // turns
    float translation[3] = {0, 0, 0};
    uint32_t skinned = 0;
    std::vector<MdlPolygonSpec> polygons;
    std::vector<float> vertices;        // x, y, z a vertex
    std::vector<MdlInfluenceSpec> influences;
};

struct MdlSpec {
    std::vector<MdlMaterialSpec> materials;
    std::vector<MdlNodeSpec> nodes;
};

// Adds the quad a, b, c, d (corners in order around it) as two triangles
// that face along `outward`: their corners run counter-clockwise on the
// screen when seen from that side through a camera that does not mirror.
// Texture corners: a (0, 0), b (0, 1), c (1, 1), d (1, 0).
void addviewerquad(MdlNodeSpec& mesh, uint32_t material, const float a[3], const float b[3], const float c[3],
                   const float d[3], const float outward[3]);
// A box from (x0, y0, z0) to (x1, y1, z1), its faces outward, in one material.
void addviewerbox(MdlNodeSpec& mesh, uint32_t material, const float lo[3], const float hi[3]);

// The file: header, materials, nodes, then each node's content, every table
// on a 4-byte boundary; the projected and colour tables are zeros.
std::vector<uint8_t> buildviewermodel(const MdlSpec& layout);

// The LZ77 stream the frame decoder reads: 4096-byte window, flag bytes read
// from the lowest bit, references of 3..17 bytes in two bytes and of 18..273
// in three. It refers only to bytes it has written.
std::vector<uint8_t> packviewerstream(const std::vector<uint8_t>& data);

struct SqfSpec {
    uint32_t nodes = 1;
    float eye[3] = {0, 0, 0};
    float anglex = 0, angley = 0;
    std::vector<std::vector<uint8_t>> frames;   // nodes x 32 bytes each
};
// "EULZ", 'F' at 7, the header and the frames packed as one stream.
std::vector<uint8_t> buildviewersequence(const SqfSpec& layout);
// A frame's bytes from its node transforms (8 floats a node).
std::vector<uint8_t> viewerframebytes(const std::vector<float>& transforms);
