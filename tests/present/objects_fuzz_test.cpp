// Mutated object files: every input is either refused or gives an instance
// whose every record lies inside its block and whose every index stays within
// its array. The inputs are exact-size copies, so a sanitised run sees any
// read past the end of the file. VAROVM_FUZZ_ROUNDS sets the number of
// mutations (default 20000), VAROVM_FUZZ_SEED the generator.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "os/envnumber.h"
#include "present/objects.h"
#include "present/objwrite.h"
#include "present/presenttest.h"

namespace {

// Null when the instance holds together, else what broke.
const char* checkinstance(const ObjectInstance* o)
{
    // The instance pointer is also the start of its memory block, so lo and hi bound everything
    // its pointers may reach.
    const uint8_t* lo = reinterpret_cast<const uint8_t*>(o);
    const uint8_t* hi = lo + getmemsize(o);
    // A count of zero passes whatever the pointer holds, so an empty array needs no valid address.
    // A negative count fails before the conversion to size_t, which would turn it into a huge
    // length.
    auto inside = [&](const void* p, int64_t count, size_t record) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        return count == 0 || (count > 0 && b >= lo && b + size_t(count) * record <= hi);
    };
    if (!inside(o->materials, o->materialcount, sizeof(ObjectMaterial)))
        return "materials outside the block";
    // In a skinned object the polygons index one shared range: the weighted points first, then the
    // blended slots. With 16 weighted points and 4 blended ones, indices 0 to 19 are good. The sum
    // is taken in 64 bits so that it cannot overflow. A rigid object uses each mesh's own
    // pointcount instead.
    const int64_t points = o->skin ? int64_t(o->pointtotal) + o->blendedcount : 0;
    int32_t meshes = 0, polygons = 0;
    for (const MeshNode* m = o->meshes; m; m = m->next, meshes++) {
        // The node itself is tested first, and the short circuit keeps its fields unread if it
        // lies outside.
        if (!inside(m, 1, sizeof *m) || !inside(m->points, m->pointcount, sizeof(FVector3)) ||
            !inside(m->polygons, m->polygoncount, sizeof(PolygonRecord)))
            return "mesh outside the block";
        polygons += m->polygoncount;
        for (int32_t q = 0; q < m->polygoncount; q++) {
            const PolygonRecord& p = m->polygons[q];
            if (p.count != 3 && p.count != 4)
                return "vertex count";
            // With no materials the range is empty, so a polygon then fails here whatever its
            // pointer is.
            if (p.material < o->materials || p.material >= o->materials + o->materialcount)
                return "material outside the array";
            for (uint32_t v = 0; v < p.count; v++)
                if (p.point[v] >= uint32_t(o->skin ? points : m->pointcount))
                    return "point index outside the points";
        }
    }
    // The totals kept in the instance must agree with what walking the lists found.
    if (meshes != o->meshcount || polygons != o->polygontotal)
        return "counts";
    int32_t bones = 0;
    for (const BoneNode* b = o->bones; b; b = b->next, bones++) {
        if (!inside(b, 1, sizeof *b) || !inside(b->positions, b->weightedcount, sizeof(FVector3)) ||
            !inside(b->weights, b->weightedcount, sizeof(WeightedPoint)))
            return "bone outside the block";
        // A bone's number is its place in the list and its parent has a lower number, so one
        // forward walk meets parents before children and the parent links cannot form a loop.
        if (b->number != bones || (b->parent && b->parent->number >= b->number))
            return "bone order";
        // Entries from fullcount onward are the partial weights. They must name blended slots,
        // which start at pointtotal, and never a directly weighted point.
        if (o->skin)
            for (int32_t k = b->fullcount; k < b->weightedcount; k++)
                if (b->weights[k].point < uint32_t(o->pointtotal) || b->weights[k].point >= uint32_t(points))
                    return "blended slot outside the points";
    }
    if (bones != o->bonecount)
        return "bone count";
    if (o->skin) {
        if (!inside(o->skin, 1, sizeof(SkinSegment)) || bones > OBJ_MAXBONES)
            return "skin segment";
        int32_t entries = 0;
        // The entries are counted along their links, so a chain cut short or too long shows up as
        // a mismatch with the bones.
        for (const SkinSegmentEntry* e = o->skin->entries; e; e = e->next)
            entries++;
        if (entries != bones)
            return "skin entries";
    }
    return nullptr;
}

void mutate(std::vector<uint8_t>& b, std::mt19937& random)
{
    // One to four edits are made. The loop ends early once the buffer is empty, because the modulo
    // by its size would then divide by zero.
    const int edits = 1 + int(random() % 4);
    for (int i = 0; i < edits && !b.empty(); i++) {
        const size_t at = random() % b.size();
        switch (random() % 6) {
        case 0: b[at] ^= uint8_t(1u << (random() % 8)); break;
        case 1: b[at] = uint8_t(random()); break;
        case 2: b.resize(at); break;
        case 3: {
            // A word that means something to a parser: small counts, -1, huge.
            static const uint32_t words[] = {0, 1, 2, 3, 4, 5, 7, 16, 17, 99, 100, 101, 1000, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000};
            // The offset is rounded down to a multiple of four, so 7 becomes 4. The word is
            // written low byte first, and skipped if fewer than four bytes remain there.
            const size_t aligned = at & ~size_t(3);
            if (aligned + 4 <= b.size()) {
                const uint32_t w = words[random() % (sizeof words / sizeof *words)];
                for (int k = 0; k < 4; k++)
                    b[aligned + k] = uint8_t(w >> (8 * k));
            }
            break;
        }
        // Inserting or erasing one byte shifts everything behind it, so later fields are read from
        // the wrong offsets.
        case 4: b.insert(b.begin() + long(at), uint8_t(random())); break;
        default: b.erase(b.begin() + long(at)); break;
        }
    }
}

using ObjectFuzz = MemoryTest;

TEST_F(ObjectFuzz, MutatedFilesAreRefusedOrSound)
{
    ObjWriteFile mixed = sampleobjectcube();
    // The added nodes carry no data, so mutations also start from a file with an ignored kind and
    // with empty nodes.
    mixed.nodes.push_back({7, "Note", -1, {}, {}, {}, {}});
    mixed.nodes.push_back({3, "Empty", 0, {}, {}, {}, {}});
    mixed.nodes.push_back({4, "Bare", -1, {}, {}, {}, {}});
    const std::vector<std::vector<uint8_t>> seeds = {
        writeobjectfile(sampleobjectcube()), writeobjectfile(sampleobjectrod()), writeobjectfile(mixed)};
    // The generator runs on through all rounds, so repeating a failing round needs the same seed
    // and every round before it.
    std::mt19937 random(static_cast<uint32_t>(envnumber("VAROVM_FUZZ_SEED", 1)));
    const long rounds = envnumber("VAROVM_FUZZ_ROUNDS", 20000);
    long accepted = 0;
    for (long r = 0; r < rounds; r++) {
        std::vector<uint8_t> b = seeds[size_t(r) % seeds.size()];
        mutate(b, random);
        // An empty file still gets one byte of storage, while the size handed to the loader stays
        // 0.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() ? b.size() : 1]);
        std::copy(b.begin(), b.end(), exact.get());
        ObjectInstance* o = loadobject(exact.get(), b.size(), 0, 0);
        if (!o)
            continue;
        accepted++;
        const char* broken = checkinstance(o);
        // The instance is freed before the assertion, which leaves the function on failure and
        // would leak it. The message is a string literal and outlives the block.
        freeobject(o);
        ASSERT_EQ(broken, nullptr) << "round " << r;
    }
    // The mutations must leave some files loadable, or the checks test nothing.
    EXPECT_GT(accepted, rounds / 20) << accepted << " of " << rounds;
}

}  // namespace
