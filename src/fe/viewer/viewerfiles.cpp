// Checking and binding the viewer's models, checking its sequences, and the
// sequences' frame decoder.
#include "fe/viewer/viewerfiles.h"

#include <cstring>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"

namespace {

// 1 when `count` records of `record` bytes from `offset` lie inside the file
// on a 4-byte boundary (the records are read as aligned structures).
bool inside(uint32_t size, uint32_t offset, uint64_t count, uint32_t record)
{
    return offset % 4 == 0 && offset <= size && count * record <= uint64_t(size - offset);
}

// Walks the tree from `node` as the viewer will: children nested, siblings in
// a row. A node reached twice means a loop or a shared node.
bool walktree(ViewerModel* m, int32_t node, int depth)
{
    for (; node != -1; node = m->nodes[node].sibling) {
        if (node < 0 || uint32_t(node) >= m->nodecount || m->visited[node] || depth >= MDL_MAXNESTING)
            return false;
        m->visited[node] = 1;
        if (!walktree(m, m->nodes[node].child, depth + 1))
            return false;
    }
    return true;
}

// A mesh's content: its counts and the offsets of its four tables, each
// inside the file.
struct MeshContent {
    uint32_t skinned, polycount, vertexcount;
    uint32_t polygons, vertices, projected, colours;
};

bool readmesh(const uint8_t* f, uint32_t size, uint32_t offset, MeshContent& c)
{
    if (!inside(size, offset, 1, MDL_MESH))
        return false;
    const uint8_t* r = f + offset;
    c = MeshContent{readle32(r + 4),  readle32(r + 8),  readle32(r + 12), readle32(r + 16),
                    readle32(r + 20), readle32(r + 24), readle32(r + 28)};
    return inside(size, c.polygons, c.polycount, sizeof(MdlPolygon)) &&
           inside(size, c.vertices, c.vertexcount, sizeof(MdlVertex)) &&
           inside(size, c.projected, c.vertexcount, sizeof(MdlProjected)) && inside(size, c.colours, c.vertexcount, 4);
}

// What a mesh keeps in memory beside the file: its polygons (their texture
// coordinates are scaled at load), its projected vertices (written at every
// drawing) and its vertex colours (changed at load). The file itself is only
// read, so tables that overlap in a damaged file cannot change each other
// after they were checked.
uint64_t meshbytes(const MeshContent& c)
{
    return uint64_t(c.polycount) * sizeof(MdlPolygon) + uint64_t(c.vertexcount) * (sizeof(MdlProjected) + 4);
}

bool checkmesh(const ViewerModel* m, const ViewerNode& n)
{
    for (uint32_t i = 0; i < n.polycount; i++) {
        const MdlPolygon& p = n.polygons[i];
        if (p.material >= m->materialcount)
            return false;
        for (uint32_t v : p.vertex)
            if (v >= n.vertexcount)
                return false;
    }
    return true;
}

bool readskin(const uint8_t* f, uint32_t size, uint32_t offset, ViewerNode& n)
{
    if (!inside(size, offset, 1, MDL_SKIN))
        return false;
    const uint8_t* c = f + offset;
    n.influencecount = readle32(c);
    const uint32_t table = readle32(c + 4);
    if (!inside(size, table, n.influencecount, sizeof(MdlInfluence)))
        return false;
    n.influences = reinterpret_cast<const MdlInfluence*>(f + table);
    return true;
}

// Influences point at meshes, which are bound only once every node is.
bool checkinfluences(const ViewerModel* m, const ViewerNode& n)
{
    for (uint32_t i = 0; i < n.influencecount; i++) {
        const MdlInfluence& in = n.influences[i];
        if (in.mesh >= m->nodecount || m->nodes[in.mesh].kind != MDLNODE_MESH ||
            in.vertex >= m->nodes[in.mesh].vertexcount)
            return false;
    }
    return true;
}

// The bytes the model needs beside the file; 0 when a table lies outside it.
uint64_t measure(const uint8_t* f, uint32_t size, uint32_t nodecount)
{
    const uint32_t materials = readle32(f + 12), nodes = readle32(f + 16);
    if (readle32(f + 4) > MDL_MAXMATERIALS || !inside(size, materials, readle32(f + 4), MDL_MATERIAL) ||
        !inside(size, nodes, nodecount, MDL_NODE))
        return 0;
    uint64_t bytes = sizeof(ViewerModel) + uint64_t(nodecount) * (sizeof(ViewerNode) + 1);
    for (uint32_t i = 0; i < nodecount; i++) {
        const uint8_t* r = f + nodes + i * MDL_NODE;
        MeshContent c;
        if (readle32(r) == MDLNODE_MESH) {
            if (!readmesh(f, size, readle32(r + 48), c))
                return 0;
            bytes += meshbytes(c);
        }
    }
    return bytes;
}

bool bindall(ViewerModel* m)
{
    const uint8_t* f = m->file;
    const uint32_t nodes = readle32(f + 16);
    m->materials = reinterpret_cast<const MdlMaterial*>(f + readle32(f + 12));
    uint8_t* spare = m->visited + m->nodecount;
    spare += (8 - reinterpret_cast<uintptr_t>(spare) % 8) % 8;
    for (uint32_t i = 0; i < m->nodecount; i++) {
        const uint8_t* r = f + nodes + i * MDL_NODE;
        ViewerNode& n = m->nodes[i];
        n = ViewerNode{};
        n.kind = readle32(r);
        n.sibling = int32_t(readle32(r + 8));
        n.child = int32_t(readle32(r + 12));
        n.transform = reinterpret_cast<const float*>(r + 16);
        const uint32_t content = readle32(r + 48);
        if (n.kind == MDLNODE_MESH) {
            MeshContent c;
            readmesh(f, m->size, content, c);
            n.skinned = c.skinned;
            n.polycount = c.polycount;
            n.vertexcount = c.vertexcount;
            n.vertices = reinterpret_cast<const MdlVertex*>(f + c.vertices);
            n.polygons = reinterpret_cast<MdlPolygon*>(spare);
            std::memcpy(n.polygons, f + c.polygons, size_t(c.polycount) * sizeof(MdlPolygon));
            spare += size_t(c.polycount) * sizeof(MdlPolygon);
            n.projected = reinterpret_cast<MdlProjected*>(spare);
            std::memset(n.projected, 0, size_t(c.vertexcount) * sizeof(MdlProjected));
            spare += size_t(c.vertexcount) * sizeof(MdlProjected);
            n.colours = spare;
            std::memcpy(n.colours, f + c.colours, size_t(c.vertexcount) * 4);
            spare += size_t(c.vertexcount) * 4;
            if (!checkmesh(m, n))
                return false;
        }
        if (n.kind == MDLNODE_SKIN && !readskin(f, m->size, content, n))
            return false;
    }
    for (uint32_t i = 0; i < m->nodecount; i++)
        if (!checkinfluences(m, m->nodes[i]))
            return false;
    std::memset(m->visited, 0, m->nodecount);
    for (uint32_t i = 0; i < m->nodecount; i++)
        if (!m->visited[i] && !walktree(m, int32_t(i), 0))
            return false;
    return true;
}

}  // namespace

ViewerModel* bindviewermodel(uint8_t* file, uint32_t size)
{
    if (!file || size < MDL_HEADER || reinterpret_cast<uintptr_t>(file) % 4)
        return nullptr;
    const uint32_t nodes = readle32(file + 8);
    // Every node takes 52 bytes of the file: a count beyond that is damage,
    // found before anything is sized by it.
    if (uint64_t(nodes) * MDL_NODE > size)
        return nullptr;
    const uint64_t bytes = measure(file, size, nodes);
    if (bytes == 0 || bytes + 8 > 0x7FFFFFFF)
        return nullptr;
    auto* m = static_cast<ViewerModel*>(reservememadr("VIEWMODEL", int32_t(bytes + 8), 0));
    if (!m)
        return nullptr;
    m->file = file;
    m->size = size;
    m->materialcount = readle32(file + 4);
    m->nodecount = nodes;
    m->materials = nullptr;
    m->nodes = reinterpret_cast<ViewerNode*>(m + 1);
    m->visited = reinterpret_cast<uint8_t*>(m->nodes + nodes);
    if (!bindall(m)) {
        freememadr(m);
        return nullptr;
    }
    return m;
}

void freeviewermodel(ViewerModel* model)
{
    if (!model)
        return;
    freememadr(model->file);
    freememadr(model);
}

// ---- sequences --------------------------------------------------------------------------------

uint32_t checkviewersequence(const uint8_t* data, uint32_t size, uint32_t nodes)
{
    if (!data || size < SQF_HEADER || std::memcmp(data, "EULZ", 4) != 0 || data[7] != 'F')
        return 0;
    const uint32_t n = readle32(data + 8), frames = readle32(data + 12);
    if (n == 0 || frames == 0 || n > SQF_MAXNODES || (nodes && n != nodes))
        return 0;
    return n;
}

SqfInfo readsequenceinfo(const uint8_t* data)
{
    SqfInfo s{};
    s.nodes = readle32(data + 8);
    s.frames = readle32(data + 12);
    std::memcpy(s.eye, data + 16, 12);
    std::memcpy(&s.anglex, data + 32, 4);
    std::memcpy(&s.angley, data + 36, 4);
    return s;
}

namespace {

void restartdecoder(FrameDecoder* d)
{
    d->at = d->start;
    d->nextframe = 0;
    d->flags = 1;
    d->copyleft = 0;
    d->copyfrom = 0;
    d->write = 0;
    // A reference to bytes never written reads zeros, not the last sequence.
    std::memset(d->window, 0, sizeof d->window);
}

// The next byte of the stream's output; false when the stream has ended.
bool nextbyte(FrameDecoder* d, uint8_t* out)
{
    if (d->copyleft == 0) {
        if (d->flags == 1) {
            if (d->at >= d->end)
                return false;
            d->flags = 0x100u | *d->at++;
        }
        const bool literal = d->flags & 1;
        d->flags >>= 1;
        if (literal) {
            if (d->at >= d->end)
                return false;
            const uint8_t b = *d->at++;
            d->window[d->write] = b;
            d->write = (d->write + 1) % LZ_WINDOW;
            *out = b;
            return true;
        }
        if (d->end - d->at < 2)
            return false;
        const uint32_t b0 = d->at[0], b1 = d->at[1];
        d->at += 2;
        const uint32_t distance = b0 + 256 * (b1 >> 4);
        uint32_t length = (b1 & 15) + 3;
        if ((b1 & 15) == 15) {
            if (d->at >= d->end)
                return false;
            length = 18 + *d->at++;
        }
        d->copyleft = length;
        d->copyfrom = (d->write + 2 * LZ_WINDOW - distance - 1) % LZ_WINDOW;
    }
    // Byte by byte: a reference may read what it has just written.
    const uint8_t b = d->window[d->copyfrom];
    d->copyfrom = (d->copyfrom + 1) % LZ_WINDOW;
    d->copyleft--;
    d->window[d->write] = b;
    d->write = (d->write + 1) % LZ_WINDOW;
    *out = b;
    return true;
}

}  // namespace

void initframedecoder(FrameDecoder* decoder, const uint8_t* data, uint32_t length, uint32_t framecount,
                      uint32_t framesize)
{
    decoder->start = data;
    decoder->end = data + length;
    decoder->framecount = framecount;
    decoder->framesize = framesize;
    restartdecoder(decoder);
}

int decodeframe(FrameDecoder* decoder, uint32_t frame, uint8_t* output)
{
    if (frame >= decoder->framecount)
        return 1;
    if (frame < decoder->nextframe)
        restartdecoder(decoder);
    while (decoder->nextframe <= frame) {
        for (uint32_t i = 0; i < decoder->framesize; i++)
            if (!nextbyte(decoder, output + i)) {
                // The stream is spent: asking again starts it over.
                decoder->nextframe = decoder->framecount;
                return 1;
            }
        decoder->nextframe++;
    }
    return 0;
}
