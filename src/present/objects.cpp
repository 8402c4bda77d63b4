/*
 * Turns the bytes of a model file into one linked instance, and searches, scales and frees such
 * instances. Loading takes two passes: scanfile checks the bytes and counts the records, then
 * loadobject reserves a single block of exactly that size and fills it, relying on those checks
 * instead of repeating them. In a skinned file, skinlookup then replaces the point numbers in the
 * polygons by indices into one object-wide numbering. Because nodes, polygons and points all lie
 * in the instance's block, they live and die with it. A failed load leaves its reason in a shared
 * buffer.
 */
#include "present/objects.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "present/materials.h"
#include "present/rendersetup.h"
#include "lib/gfx/console.h"

namespace {

// The reason for the last refusal; loadobject empties it on entry, so it is an empty string after
// a successful load.
char loaderror[128];

// Everything the counting pass learns of a file.
struct FileCounts {
    int skinned;
    uint32_t materials;
    uint32_t nodes;
    int32_t kinds[5];          // nodes of kinds 0 to 4
    int32_t rows;              // nodes of kinds 0 to 4
    int32_t weighted;
    int32_t meshpoints;        // read only in a rigid file
    int32_t polygons;
};

// A cursor over the file that never reads past its end.
struct Cursor {
    const uint8_t* data;
    size_t size;
    size_t pos;

    // Subtracting keeps the test free of overflow, as pos never exceeds size; pos + n could wrap.
    // The read functions test nothing, so a has or a division check must come before them.
    bool has(size_t n) const { return n <= size - pos; }
    uint32_t u32()
    {
        const uint32_t v = readle32(data + pos);
        pos += 4;
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
};

bool refuse(const char* reason)
{
    std::snprintf(loaderror, sizeof loaderror, "%s", reason);
    return false;
}

float fix(int32_t v)
{
    return float(v) * (1.0f / 65536.0f);
}

// A weight in 16.16 percent as a fraction, so that 100.0 gives exactly 1.0.
float weightof(int32_t v)
{
    // 100 percent is stored as 6553600, which becomes 100.0 and then 1.0. arrangebone compares
    // with 1.0 exactly, so a change in this arithmetic would move points between its two groups.
    return float(v) / 65536.0f * 0.01f;
}

struct NodeHeader {
    uint32_t kind;
    // Kept so that loadobject can come back for the name at 0 and the pivot at 60, 64 and 68.
    size_t header;      // offset of the 72-byte header
    int32_t parent;
};

// Reads a node's kind and header; false when they do not fit.
bool nodehead(Cursor& c, NodeHeader* node)
{
    if (!c.has(4 + OBJFILE_NODEHEADERBYTES))
        return refuse("node header past the end");
    node->kind = c.u32();
    node->header = c.pos;
    node->parent = static_cast<int32_t>(readle32(c.data + c.pos + 20));
    c.pos += OBJFILE_NODEHEADERBYTES;
    return true;
}

// Walks one mesh payload, checking it; counts its points and polygons.
bool scanmesh(Cursor& c, const FileCounts& n, int32_t* points, int32_t* polygons)
{
    if (!c.has(4))
        return refuse("mesh point count past the end");
    const uint32_t p = c.u32();
    // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
    // overflowing the test. A point takes 12 bytes.
    if (p > (c.size - c.pos) / 12)
        return refuse("mesh points past the end");
    c.pos += size_t(p) * 12;
    if (!c.has(4))
        return refuse("polygon count past the end");
    const uint32_t q = c.u32();
    if (q > (c.size - c.pos) / 64)   // 64 bytes: a triangle with its header
        return refuse("polygons past the end");
    for (uint32_t i = 0; i < q; i++) {
        if (!c.has(16))
            return refuse("polygon past the end");
        c.pos += 8;
        const uint32_t material = c.u32();
        const uint32_t count = c.u32();
        if (count != 3 && count != 4)
            return refuse("polygon without 3 or 4 vertices");
        if (material >= n.materials)
            return refuse("polygon material out of range");
        if (!c.has(16 * size_t(count)))
            return refuse("polygon vertices past the end");
        for (uint32_t v = 0; v < count; v++) {
            const uint32_t point = readle32(c.data + c.pos + 16 * v);
            // A skinned file's points are found by the skin lookup instead.
            if (!n.skinned && point >= p)
                return refuse("polygon point out of range");
        }
        c.pos += 16 * size_t(count);
    }
    if (!n.skinned)
        *points += int32_t(p);
    *polygons += int32_t(q);
    return true;
}

// The counting pass, with every check the build relies on.
bool scanfile(const uint8_t* data, size_t size, FileCounts* n)
{
    *n = {};
    if (objectfileverdict(data, size) != 0)
        return refuse("not an object file (bad header)");
    if (size < OBJFILE_HEADERBYTES)
        return refuse("header past the end");
    Cursor c{data, size, 28};
    n->skinned = c.u32() != 0;
    c.pos = 36;
    n->materials = c.u32();
    if (n->materials > (size - c.pos) / OBJFILE_MATERIALBYTES)
        return refuse("materials past the end");
    c.pos += size_t(n->materials) * OBJFILE_MATERIALBYTES;
    if (!c.has(8))
        return refuse("node count past the end");
    c.pos += 4;
    n->nodes = c.u32();
    for (uint32_t i = 0; i < n->nodes; i++) {
        NodeHeader node;
        if (!nodehead(c, &node))
            return false;
        // Only kinds 0 to 4 become rows. A node of a higher kind is a bare header that both passes
        // step over, and it takes no row number.
        if (node.kind <= OBJNODE_EMPTYBONE) {
            if (n->rows == OBJ_MAXNODES)
                return refuse("more than 100 nodes");
            // Parents count rows, not file nodes, and must come earlier. That rules out cycles and
            // lets the linking step index its row table directly. -1 means no parent.
            if (node.parent < -1 || node.parent >= n->rows)
                return refuse("parent is not an earlier node");
            n->kinds[node.kind]++;
            n->rows++;
        }
        if (node.kind == OBJNODE_MESH) {
            if (!scanmesh(c, *n, &n->meshpoints, &n->polygons))
                return false;
        } else if (node.kind == OBJNODE_BONE) {
            if (!c.has(4))
                return refuse("weighted point count past the end");
            const uint32_t w = c.u32();
            if (w > (c.size - c.pos) / OBJFILE_WEIGHTBYTES)
                return refuse("weighted points past the end");
            c.pos += size_t(w) * OBJFILE_WEIGHTBYTES;
            n->weighted += int32_t(w);
        }
        // Every total stays far below the int range: each record takes bytes.
    }
    // A placeholder counts as a mesh in a rigid file and as a bone in a skinned one. loadobject
    // makes the same choice when it fills the records, and the two must agree or the arrays
    // overrun.
    const int32_t meshes = n->kinds[1] + n->kinds[3] + (n->skinned ? 0 : n->kinds[0]);
    const int32_t bones = n->kinds[2] + n->kinds[4] + (n->skinned ? n->kinds[0] : 0);
    if (meshes == 0)
        return refuse("no mesh node");
    if (n->skinned && bones == 0)
        return refuse("skinned object without bones");
    // Each bone takes one entry in the object's single SkinSegment.
    if (n->skinned && bones > OBJ_MAXBONES)
        return refuse("more than 16 bones");
    return true;
}

constexpr int64_t groupbytes(int64_t count, size_t record)
{
    return count * static_cast<int64_t>(record);
}

// Records with pointers first, then the float arrays, so that one bump keeps
// every record aligned.
int64_t instancebytes(int skinned, int32_t materials, int32_t bones, int32_t meshes, int32_t weighted,
                      int32_t meshpoints, int32_t polygons)
{
    static_assert(sizeof(ObjectInstance) % 8 == 0 && sizeof(ObjectMaterial) % 8 == 0);
    static_assert(sizeof(MeshNode) % 8 == 0 && sizeof(BoneNode) % 8 == 0);
    static_assert(sizeof(PolygonRecord) % 8 == 0 && sizeof(SkinSegment) % 8 == 0);
    // Each term here answers to a take in loadobject, so a new array needs both. The sum is 64-bit
    // so that callers can compare it with INT32_MAX before narrowing it.
    return groupbytes(1, sizeof(ObjectInstance)) + groupbytes(materials, sizeof(ObjectMaterial)) +
           groupbytes(meshes, sizeof(MeshNode)) + groupbytes(bones, sizeof(BoneNode)) +
           groupbytes(polygons, sizeof(PolygonRecord)) + (skinned ? groupbytes(1, sizeof(SkinSegment)) : 0) +
           groupbytes(weighted, sizeof(WeightedPoint) + sizeof(FVector3)) +
           (skinned ? 0 : groupbytes(meshpoints, sizeof(FVector3)));
}

template <typename T>
T* take(BumpArena* arena, int32_t count)
{
    return static_cast<T*>(arenaalloc(arena, static_cast<int32_t>(groupbytes(count, sizeof(T)))));
}

void copyname(char* dst, const uint8_t* src)
{
    std::memcpy(dst, src, 20);
}

// ---- the skin lookup ----------------------------------------------------------------------

struct LookupEntry {
    // mesh and point are the file's numbering, a node index and a point within that node; final is
    // the index in the object-wide numbering.
    uint32_t mesh, point, final;
};

void swapentries(BoneNode* bone, int32_t i, int32_t j)
{
    // positions and weights are parallel arrays: entry i of both describes the same point, so they
    // must move together.
    const FVector3 p = bone->positions[i];
    bone->positions[i] = bone->positions[j];
    bone->positions[j] = p;
    const WeightedPoint w = bone->weights[i];
    bone->weights[i] = bone->weights[j];
    bone->weights[j] = w;
}

// Full-weight entries to the front; each group then ascending by mesh.
void arrangebone(BoneNode* bone)
{
    const int32_t n = bone->weightedcount;
    // Two cursors close in from the ends and swap misplaced pairs. Weights 1, 0.5, 1, 0.3 swap
    // entries 1 and 2, then the cursors cross with i at 2: two full, two partial. A bone without
    // points starts with j at -1 and gets 0 for both counts.
    int32_t i = 0, j = n - 1;
    for (;;) {
        while (i <= j && bone->weights[i].weight == 1.0f)
            i++;
        while (i <= j && bone->weights[j].weight != 1.0f)
            j--;
        if (i >= j)
            break;
        swapentries(bone, i, j);
        i++;
        j--;
    }
    bone->fullcount = i;
    bone->partialcount = n - i;
    auto sortrange = [bone](int32_t first, int32_t end) {
        for (int32_t a = first; a < end; a++)
            for (int32_t b = a + 1; b < end; b++)
                if (bone->weights[b].mesh < bone->weights[a].mesh)
                    swapentries(bone, a, b);
    };
    sortrange(0, bone->fullcount);
    sortrange(bone->fullcount, n);
}

bool skinlookup(ObjectInstance* object)
{
    // The object-wide numbering gives every bone a run of its own, then adds the blended points
    // after the last run. Bones with 3 and 2 points start at 0 and 3, total is 5, and the first
    // blended point is number 5.
    int32_t total = 0, full = 0;
    for (BoneNode* b = object->bones; b; b = b->next) {
        arrangebone(b);
        b->firstpoint = total;
        total += b->weightedcount;
        full += b->fullcount;
    }
    object->pointtotal = total;
    object->fullweighttotal = full;

    // Shared by all calls, so two skinned loads must not run at the same time. Entries left from
    // an earlier load are harmless, since only the first entries count.
    static LookupEntry lookup[OBJ_MAXLOOKUPS];
    int32_t entries = 0;
    for (BoneNode* b = object->bones; b; b = b->next) {
        for (int32_t k = b->fullcount; k < b->weightedcount; k++) {
            WeightedPoint& w = b->weights[k];
            int32_t e = 0;
            while (e < entries && !(lookup[e].mesh == w.mesh && lookup[e].point == w.point))
                e++;
            // A point held in part by several bones gets one entry and one final index, so their
            // contributions meet in the same place. The weight's own point number is overwritten
            // with that index.
            if (e == entries) {
                if (entries == OBJ_MAXLOOKUPS)
                    return refuse("more than 1000 skin lookups");
                lookup[entries++] = {w.mesh, w.point, uint32_t(total + e)};
            }
            w.point = lookup[e].final;
        }
    }
    // Taken before the full-weight points join the table, while it holds blended points alone.
    object->blendedcount = entries;
    for (BoneNode* b = object->bones; b; b = b->next) {
        for (int32_t k = 0; k < b->fullcount; k++) {
            if (entries == OBJ_MAXLOOKUPS)
                return refuse("more than 1000 skin lookups");
            // Full-weight points come after the blended ones, and the search below stops at the
            // first match, so a point present in both forms resolves to the blended one.
            lookup[entries++] = {b->weights[k].mesh, b->weights[k].point, uint32_t(b->firstpoint + k)};
        }
    }
    for (MeshNode* m = object->meshes; m; m = m->next) {
        for (int32_t p = 0; p < m->polygoncount; p++) {
            PolygonRecord& poly = m->polygons[p];
            for (uint32_t v = 0; v < poly.count; v++) {
                int32_t e = 0;
                // The weights name a mesh by its node position in the file, hence fileindex. This
                // search also stands in for the point range check that scanmesh leaves out for
                // skinned files.
                while (e < entries && !(lookup[e].mesh == uint32_t(m->fileindex) && lookup[e].point == poly.point[v]))
                    e++;
                if (e == entries)
                    return refuse("polygon point held by no bone");
                poly.point[v] = lookup[e].final;
            }
        }
    }
    return true;
}

// ---- names ------------------------------------------------------------------------------------

size_t baselength(const char* name, size_t limit)
{
    // Trailing digits and underscores do not count, so "arm_02" has the base "arm" and matches
    // "arm_1". A name made only of them has length 0 and matches any other such name.
    size_t n = strnlen(name, limit);
    while (n > 0 && ((name[n - 1] >= '0' && name[n - 1] <= '9') || name[n - 1] == '_'))
        n--;
    return n;
}

bool samebase(const char* node, const char* name)
{
    const size_t a = baselength(node, 20), b = baselength(name, 256);
    return a == b && std::memcmp(node, name, a) == 0;
}

}  // namespace

int objectfileverdict(const uint8_t* data, size_t size)
{
    // The tests run on after a failure and the last one to fail decides: an empty file gives 3,
    // and 1 comes back only when bytes 4 to 6 are right. Each size test guards the reads beside
    // it.
    int verdict = 0;
    if (size < 4 || std::memcmp(data, "PCMD", 4) != 0)
        verdict = 1;
    if (size < 5 || data[4] != 0)
        verdict = 2;
    if (size < 7 || data[5] != 1 || data[6] != 0)
        verdict = 3;
    return verdict;
}

const char* objectloaderror()
{
    // The text stays valid until the next loadobject call, which overwrites the same buffer.
    return loaderror;
}

int32_t objectsize(int32_t materials, int32_t bones, int32_t meshes, int32_t placeholders, int32_t weighted,
                   int32_t meshpoints, int32_t polygons)
{
    // With no file to ask, one bone or more means skinned, and that decides which family the
    // placeholders join. A size beyond the int32 range gives -1.
    const int skinned = bones > 0;
    const int64_t bytes = instancebytes(skinned, materials, bones + (skinned ? placeholders : 0),
                         meshes + (skinned ? 0 : placeholders), weighted, meshpoints, polygons);
    return bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : -1;
}

// Builds in the order scan, reserve, fill, link, then skin lookup. The caller owns the result and
// releases it with freeobject; on failure nothing stays reserved and the result is null.
ObjectInstance* loadobject(const void* data, size_t size, int32_t renderflag, uint32_t memflags)
{
    loaderror[0] = 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    FileCounts n;
    if (!data || !scanfile(bytes, size, &n)) {
        if (!data)
            refuse("no data");
        monoprintf("loadobject - %s\n", loaderror);
        return nullptr;
    }
    const int32_t meshes = n.kinds[1] + n.kinds[3] + (n.skinned ? 0 : n.kinds[0]);
    const int32_t bones = n.kinds[2] + n.kinds[4] + (n.skinned ? n.kinds[0] : 0);
    const int64_t capacity =
        instancebytes(n.skinned, int32_t(n.materials), bones, meshes, n.weighted, n.meshpoints, n.polygons);
    // Starting from an empty arena leaves base null when the size is too large to request, so that
    // case and a failed reservation share one exit.
    BumpArena arena{};
    if (capacity <= INT32_MAX)
        arenainit(static_cast<int32_t>(capacity), &arena, "PCOB", memflags);
    if (!arena.base) {
        refuse("out of memory");
        monoprintf("loadobject - %s\n", loaderror);
        return nullptr;
    }

    // The instance must be taken first: freeobject releases the whole block through the instance's
    // address. The records with pointers follow before the float arrays, to keep them aligned.
    auto* object = take<ObjectInstance>(&arena, 1);
    *object = {};
    object->renderflag = renderflag;
    object->materialcount = int32_t(n.materials);
    object->materials = take<ObjectMaterial>(&arena, object->materialcount);
    MeshNode* meshrecords = take<MeshNode>(&arena, meshes);
    BoneNode* bonerecords = take<BoneNode>(&arena, bones);
    PolygonRecord* polygons = take<PolygonRecord>(&arena, n.polygons);
    SkinSegment* skin = n.skinned ? take<SkinSegment>(&arena, 1) : nullptr;
    WeightedPoint* weights = take<WeightedPoint>(&arena, n.weighted);
    FVector3* positions = take<FVector3>(&arena, n.weighted);
    FVector3* points = n.skinned ? nullptr : take<FVector3>(&arena, n.meshpoints);

    Cursor c{bytes, size, OBJFILE_HEADERBYTES};
    for (uint32_t i = 0; i < n.materials; i++, c.pos += OBJFILE_MATERIALBYTES) {
        ObjectMaterial& m = object->materials[i];
        m = {};
        const uint8_t* e = bytes + c.pos;
        m.kind = readle32(e);
        m.colour = 0xFF000000u | uint32_t(e[4]) << 16 | uint32_t(e[5]) << 8 | e[6];
        // A material without a name gets one from its position: number 12 becomes Z12. The
        // remainder keeps it to three digits, so number 1003 becomes Z3.
        if (e[8] == 0)
            std::snprintf(m.name, sizeof m.name, "Z%d", int(i % 1000));
        else
            std::memcpy(m.name, e + 8, 4);
    }
    c.pos += 4;
    c.u32();   // the node count, known

    // One row for each node kept, in the order parent numbers refer to; exactly one of mesh and
    // bone is set.
    struct Row {
        MeshNode* mesh;
        BoneNode* bone;
        int32_t parent;
    } rows[OBJ_MAXNODES];
    int32_t nrows = 0;
    for (uint32_t i = 0; i < n.nodes; i++) {
        // The scan has checked every node header: this read cannot fail.
        NodeHeader node{};
        nodehead(c, &node);
        uint32_t kind = node.kind;
        if (kind == OBJNODE_PLACEHOLDER)
            kind = n.skinned ? OBJNODE_EMPTYBONE : OBJNODE_EMPTYMESH;
        if (kind > OBJNODE_EMPTYBONE)
            continue;
        Row& row = rows[nrows++];
        row = {nullptr, nullptr, node.parent};
        if (kind == OBJNODE_MESH || kind == OBJNODE_EMPTYMESH) {
            MeshNode* m = meshrecords++;
            *m = {};
            copyname(m->name, bytes + node.header);
            // The position among all file nodes, skipped kinds included, so it can differ from the
            // row number. The skin weights refer to meshes by it.
            m->fileindex = int32_t(i);
            row.mesh = m;
            if (kind == OBJNODE_MESH) {
                const uint32_t p = c.u32();
                if (!n.skinned) {
                    m->pointcount = int32_t(p);
                    m->points = points;
                    for (uint32_t k = 0; k < p; k++) {
                        // Separate declarations fix the reading order of the three words. Only
                        // mesh points have x negated; pivots and weighted positions keep the
                        // file's sign.
                        const float x = fix(c.i32()), y = fix(c.i32()), z = fix(c.i32());
                        *points++ = {-x, y, z};
                    }
                } else {
                    // A skinned object takes its positions from the bones' weighted points, so the
                    // mesh's own are passed over.
                    c.pos += size_t(p) * 12;
                }
                m->polygoncount = int32_t(c.u32());
                m->polygons = polygons;
                for (int32_t q = 0; q < m->polygoncount; q++) {
                    PolygonRecord& poly = *polygons++;
                    poly = {};
                    poly.word = c.u32();
                    c.pos += 4;
                    poly.material = object->materials + c.u32();
                    poly.count = c.u32();
                    for (uint32_t v = 0; v < poly.count; v++) {
                        poly.point[v] = c.u32();
                        poly.texel[v][0] = c.i32();
                        poly.texel[v][1] = c.i32();
                        c.pos += 4;
                    }
                    // The first corner's texel is repeated at index 4 for triangles too, where
                    // index 3 stays 0.
                    poly.texel[4][0] = poly.texel[0][0];
                    poly.texel[4][1] = poly.texel[0][1];
                }
            }
        } else {
            BoneNode* b = bonerecords++;
            *b = {};
            copyname(b->name, bytes + node.header);
            b->pivot = {fix(int32_t(readle32(bytes + node.header + 60))), fix(int32_t(readle32(bytes + node.header + 64))),
                        fix(int32_t(readle32(bytes + node.header + 68)))};
            b->restpivot = b->pivot;
            row.bone = b;
            if (kind == OBJNODE_BONE) {
                const uint32_t w = c.u32();
                b->weightedcount = int32_t(w);
                b->positions = positions;
                b->weights = weights;
                for (uint32_t k = 0; k < w; k++) {
                    const float x = fix(c.i32()), y = fix(c.i32()), z = fix(c.i32());
                    *positions++ = {x, y, z};
                    WeightedPoint& wp = *weights++;
                    wp.mesh = c.u32();
                    wp.point = c.u32();
                    wp.weight = weightof(c.i32());
                }
            }
        }
    }

    // Links in table order; a parent of the other family links nothing.
    MeshNode** meshtail = &object->meshes;
    BoneNode** bonetail = &object->bones;
    bool rootseen = false;
    for (int32_t r = 0; r < nrows; r++) {
        Row& row = rows[r];
        if (row.mesh) {
            *meshtail = row.mesh;
            meshtail = &row.mesh->next;
            object->meshcount++;
            if (row.parent >= 0)
                row.mesh->parent = rows[row.parent].mesh;
        } else {
            // The first bone is made the root whatever parent the file gives it.
            if (!rootseen) {
                row.parent = -1;
                rootseen = true;
            }
            row.bone->number = object->bonecount++;
            *bonetail = row.bone;
            bonetail = &row.bone->next;
            if (row.parent >= 0)
                row.bone->parent = rows[row.parent].bone;
        }
    }
    object->polygontotal = n.polygons;
    if (!n.skinned) {
        object->pointtotal = n.meshpoints;
    } else {
        if (!skinlookup(object)) {
            // One call releases everything, since all the records filled so far lie in this block.
            freememadr(arena.base);
            monoprintf("loadobject - %s\n", loaderror);
            return nullptr;
        }
        *skin = {};
        object->skin = skin;
        object->skincount = 1;
        SkinSegmentEntry* previous = nullptr;
        int32_t e = 0;
        for (BoneNode* b = object->bones; b; b = b->next, e++) {
            SkinSegmentEntry& entry = skin->entries[e];
            // The two ranges rely on arrangebone's grouping: a bone of 7 points with 5 at full
            // weight gives 0, 5 for the full ones and 5, 2 for the rest.
            entry = {b, b->number, 0, b->fullcount, b->fullcount, b->partialcount, nullptr};
            if (previous)
                previous->next = &entry;
            previous = &entry;
        }
    }
    arenashrink(&arena);
    return object;
}

ObjectInstance* freeobject(ObjectInstance* object)
{
    // Null is accepted. Only extra is a block of its own, and it must go first because its pointer
    // lies inside the instance. The null result lets a caller clear its pointer in the same
    // statement.
    if (object) {
        // A texture rebuild renews the materials of the objects bound; a
        // freed one is no longer among them.
        forgetboundmaterials(object);
        if (object->extra)
            freememadr(object->extra);
        freememadr(object);
    }
    return nullptr;
}

ObjectMaterial* findmaterialfrom(ObjectInstance* object, const char* name, int32_t* index)
{
    // index is both the start and the place to resume. For names A, B, A, a search for A from 0
    // finds material 0 and leaves 1, then finds 2 and leaves 3, then returns null and stays at 3.
    for (int32_t i = *index < 0 ? 0 : *index; i < object->materialcount; i++) {
        if (std::strcmp(object->materials[i].name, name) == 0) {
            *index = i + 1;
            return &object->materials[i];
        }
    }
    *index = object->materialcount;
    return nullptr;
}

ObjectMaterial* findmaterial(ObjectInstance* object, const char* name)
{
    int32_t index = 0;
    return findmaterialfrom(object, name, &index);
}

MeshNode* findmeshnode(ObjectInstance* object, const char* name)
{
    // The first match in file order wins when several nodes share a base name.
    for (MeshNode* m = object->meshes; m; m = m->next)
        if (samebase(m->name, name))
            return m;
    return nullptr;
}

BoneNode* findbone(ObjectInstance* object, const char* name)
{
    for (BoneNode* b = object->bones; b; b = b->next)
        if (samebase(b->name, name))
            return b;
    return nullptr;
}

MeshNode* unlinkmeshnode(ObjectInstance* object, const char* name)
{
    // Walking the links rather than the nodes lets the first node be removed like any other. The
    // node's memory still belongs to the object's block: it must not be freed alone and is gone
    // after freeobject. Parent pointers to it and the object's polygon and point totals stay as
    // they were.
    for (MeshNode** link = &object->meshes; *link; link = &(*link)->next) {
        MeshNode* m = *link;
        if (samebase(m->name, name)) {
            *link = m->next;
            m->next = nullptr;
            object->meshcount--;
            return m;
        }
    }
    return nullptr;
}

void scaleobject(ObjectInstance* object, float factor)
{
    // Scales in place, so calls multiply: 2 and then 3 gives 6. restpivot has to follow pivot, or
    // the rest pose would keep the old size.
    for (BoneNode* b = object->bones; b; b = b->next) {
        scalevectors(1, &b->pivot, factor, &b->pivot);
        scalevectors(1, &b->restpivot, factor, &b->restpivot);
        scalevectors(b->weightedcount, b->positions, factor, b->positions);
    }
    for (MeshNode* m = object->meshes; m; m = m->next)
        scalevectors(m->pointcount, m->points, factor, m->points);
}

void* copytoblock(const char* name, const void* source, int32_t size, uint32_t memflags)
{
    void* block = reservememadr(name, size, memflags);
    // A size of 0 or less copies nothing and leaves source unread. A failed reservation returns
    // null, and a block returned belongs to the caller.
    if (block && size > 0)
        movemem(source, block, uint32_t(size));
    return block;
}
