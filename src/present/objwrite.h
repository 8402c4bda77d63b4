// Writing object files: the figures, pitch furniture and goals of our data
// set are built with this, and the tests make their fixtures with it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ObjWriteMaterial {
    uint32_t kind;            // 0 flat, 1..4 textured
    uint8_t red, green, blue;
    std::string name;         // up to four characters; empty names the material by its index
};

struct ObjWriteVertex {
    uint32_t point;
    int32_t u, v;             // 16.16
};

struct ObjWritePolygon {
    uint32_t word;            // 0: a software quad maps its material's whole shape
    uint32_t material;
    std::vector<ObjWriteVertex> vertices;
};

struct ObjWriteWeight {
    int32_t x, y, z;          // 16.16, in the bone's space
    uint32_t mesh;            // the mesh's position among all nodes
    uint32_t point;
    int32_t weight;           // 16.16 percent: 100.0 is full weight
};

struct ObjWriteNode {
    uint32_t kind;
    std::string name;         // up to 19 characters
    int32_t parent = -1;      // among the nodes of kinds 0 to 4, in file order
    std::array<int32_t, 3> pivot{};
    // Mesh: its points (16.16); a skinned file keeps them as the rest shape,
    // which the loader skips.
    std::vector<std::array<int32_t, 3>> points;
    std::vector<ObjWritePolygon> polygons;
    std::vector<ObjWriteWeight> weights;    // bone
};

struct ObjWriteFile {
    uint32_t skinned = 0;
    std::vector<ObjWriteMaterial> materials;
    std::vector<ObjWriteNode> nodes;
};

std::vector<uint8_t> writeobjectfile(const ObjWriteFile& file);

// 16.16 from a float, for building samples.
int32_t objfix(double value);

// A rigid cube of side 2 about the origin: two unnamed materials (one
// textured, one flat) and a named one; the sides carry texture coordinates.
ObjWriteFile sampleobjectcube();
// A skinned rod two units long up y: bone "Root" at the origin and bone
// "Tip" one unit up, a square section of side 0.5 in three rings: the bottom
// ring wholly Root's, the top wholly Tip's, the middle shared half and half.
ObjWriteFile sampleobjectrod();
