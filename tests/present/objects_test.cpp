/*
 * Builds small object files in memory, loads them and checks the instance that comes back, or that
 * the loader refuses the file with a message. Most tests start from a sample or from a
 * one-triangle file, change a few fields, and pass it through the fixture's load, which writes the
 * bytes, calls loadobject and remembers the result for release at teardown. The checks cover the
 * list order, parent links, weight layout and name lookups, and that the records lie within the
 * instance's single memory block. Refused files go straight to loadobject, as there is nothing to
 * free.
 */
#include "present/objects.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "present/objwrite.h"
#include "present/presenttest.h"

namespace {

class Objects : public MemoryTest {
protected:
    // Instances owned by the fixture. They are freed at teardown, also when an assertion ends the
    // test early, so a test must not free them itself.
    std::vector<ObjectInstance*> loaded;
    void TearDown() override
    {
        for (ObjectInstance* o : loaded)
            freeobject(o);
    }
    // Returns null when the file is refused, and only a successful load is recorded for freeing.
    // The bytes member holds the latest file only, so a second load in one test replaces it.
    ObjectInstance* load(const ObjWriteFile& file, int32_t renderflag = 0)
    {
        bytes = writeobjectfile(file);
        ObjectInstance* o = loadobject(bytes.data(), bytes.size(), renderflag, 0);
        if (o)
            loaded.push_back(o);
        return o;
    }
    std::vector<uint8_t> bytes;
};

// Every record of the instance lies inside its block.
void expectinside(const ObjectInstance* o)
{
    const uint8_t* lo = reinterpret_cast<const uint8_t*>(o);
    const uint8_t* hi = lo + getmemsize(o);
    // The checks are EXPECTs, so one bad record does not hide the next. Empty arrays are skipped
    // by the callers below, and their pointers are not looked at.
    auto inside = [&](const void* p, size_t bytes) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        EXPECT_TRUE(b >= lo && b + bytes <= hi) << "record outside the block";
    };
    inside(o->materials, sizeof(ObjectMaterial) * size_t(o->materialcount));
    for (const MeshNode* m = o->meshes; m; m = m->next) {
        inside(m, sizeof *m);
        if (m->pointcount)
            inside(m->points, sizeof(FVector3) * size_t(m->pointcount));
        if (m->polygoncount)
            inside(m->polygons, sizeof(PolygonRecord) * size_t(m->polygoncount));
    }
    for (const BoneNode* b = o->bones; b; b = b->next) {
        inside(b, sizeof *b);
        if (b->weightedcount) {
            inside(b->positions, sizeof(FVector3) * size_t(b->weightedcount));
            inside(b->weights, sizeof(WeightedPoint) * size_t(b->weightedcount));
        }
    }
    if (o->skin)
        inside(o->skin, sizeof(SkinSegment));
}

// A node of kind 1 with three points and one triangle over them. The triangle uses material 0, so
// a file holding it needs at least one material.
ObjWriteNode mesh(const char* name, int32_t parent = -1)
{
    ObjWriteNode n{1, name, parent, {}, {}, {}, {}};
    n.points = {{0, 0, 0}, {objfix(1), 0, 0}, {0, objfix(1), 0}};
    n.polygons = {{0, 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}};
    return n;
}

// A file the loader accepts as it stands: one material and one triangle. Tests change it from
// here, so a refusal can be traced to the change.
ObjWriteFile onemesh()
{
    ObjWriteFile f;
    f.materials = {{0, 1, 2, 3, "FLAT"}};
    f.nodes = {mesh("Body")};
    return f;
}

TEST_F(Objects, CubeSample)
{
    ObjectInstance* o = load(sampleobjectcube(), 1);
    ASSERT_NE(o, nullptr) << objectloaderror();
    EXPECT_EQ(o->renderflag, 1);
    EXPECT_EQ(o->skin, nullptr);
    EXPECT_EQ(o->materialcount, 3);
    EXPECT_STREQ(o->materials[0].name, "Z0");
    EXPECT_STREQ(o->materials[1].name, "Z1");
    EXPECT_STREQ(o->materials[2].name, "TOPS");
    EXPECT_EQ(o->materials[1].colour, 0xFF28A03Cu);
    EXPECT_EQ(o->materials[1].kind, 0u);
    EXPECT_EQ(o->meshcount, 1);
    EXPECT_EQ(o->pointtotal, 8);
    EXPECT_EQ(o->polygontotal, 6);
    const PolygonRecord& p = o->meshes->polygons[4];
    // A polygon holds a pointer into the instance's own material array, not an index as in the
    // file.
    EXPECT_EQ(p.material, &o->materials[2]);
    EXPECT_EQ(p.count, 4u);
    EXPECT_EQ(p.texel[1][0], objfix(63));
    // The texel array has a fifth row that repeats the first, so the outline of a quad closes
    // without wrapping the index.
    EXPECT_EQ(p.texel[4][0], p.texel[0][0]);
    EXPECT_EQ(p.texel[4][1], p.texel[0][1]);
    EXPECT_EQ(p.mesh, nullptr);
    // One block, exactly sized.
    const int32_t size = objectsize(3, 0, 1, 0, 0, 8, 6);
    // The block may be a little larger than objectsize asks for, by up to 63 bytes here. The
    // arguments match the counts checked above: 3 materials, 1 mesh, 8 points and 6 polygons.
    EXPECT_GE(getmemsize(o), uint32_t(size));
    EXPECT_LT(getmemsize(o), uint32_t(size) + 64);
    EXPECT_STREQ(getmemname(o), "PCOB");
    expectinside(o);
}

TEST_F(Objects, RigidPointsAreMirroredInXBonePointsAreNot)
{
    ObjWriteFile f = onemesh();
    // The mesh point and the bone use the same coordinates, 1, 2 and 3, so a difference in sign
    // can only come from the loader.
    f.nodes[0].points[1] = {objfix(1), objfix(2), objfix(3)};
    f.nodes.push_back({2, "Bone", -1, {objfix(1), objfix(2), objfix(3)}, {}, {}, {{objfix(1), objfix(2), objfix(3), 0, 1, objfix(100)}}});
    ObjectInstance* o = load(f);
    ASSERT_NE(o, nullptr) << objectloaderror();
    const FVector3& p = o->meshes->points[1];
    // Only x changes sign on a mesh point. The bone's pivot and its weighted positions keep
    // theirs.
    EXPECT_EQ(p.x, -1.0f);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(p.z, 3.0f);
    ASSERT_NE(o->bones, nullptr);
    EXPECT_EQ(o->bones->pivot.x, 1.0f);
    EXPECT_EQ(o->bones->positions[0].x, 1.0f);
}

TEST_F(Objects, RodSampleSharesItsBlendedVertices)
{
    ObjectInstance* o = load(sampleobjectrod());
    ASSERT_NE(o, nullptr) << objectloaderror();
    ASSERT_EQ(o->bonecount, 2);
    EXPECT_EQ(o->skincount, 1);
    // Each of the two bones has 8 weights, 4 full and 4 partial, which makes 16 weighted points.
    // The 4 blended slots come after them, at 16 to 19.
    EXPECT_EQ(o->pointtotal, 16);
    EXPECT_EQ(o->fullweighttotal, 8);
    EXPECT_EQ(o->blendedcount, 4);   // the middle ring, shared by both bones
    const BoneNode* root = o->bones;
    const BoneNode* tip = root->next;
    EXPECT_EQ(tip->parent, root);
    EXPECT_EQ(root->parent, nullptr);
    // Root's weights take points 0 to 7, so Tip's begin at 8.
    EXPECT_EQ(tip->firstpoint, 8);
    EXPECT_EQ(root->fullcount, 4);
    EXPECT_EQ(root->partialcount, 4);
    // The middle ring reaches the same four blended slots from both bones.
    std::vector<uint32_t> fromroot, fromtip;
    for (int k = 0; k < 4; k++) {
        fromroot.push_back(root->weights[4 + k].point);
        fromtip.push_back(tip->weights[4 + k].point);
        EXPECT_EQ(root->weights[4 + k].weight, 0.5f);
        EXPECT_EQ(tip->weights[k].weight, 1.0f);   // full weight first
    }
    // The order in which slots are handed out is not part of the check, so both lists are sorted
    // before they are compared.
    std::sort(fromroot.begin(), fromroot.end());
    std::sort(fromtip.begin(), fromtip.end());
    EXPECT_EQ(fromroot, (std::vector<uint32_t>{16, 17, 18, 19}));
    EXPECT_EQ(fromtip, fromroot);
    // Every polygon vertex lands on a slot: the bottom ring on Root's direct
    // points, the middle on a blended one, the top on Tip's direct points.
    const MeshNode* m = o->meshes;
    ASSERT_EQ(m->polygoncount, 8);
    for (int q = 0; q < 8; q++)
        for (int v = 0; v < 4; v++) {
            const uint32_t point = m->polygons[q].point[v];
            // Polygons 0 to 3 span the lower band and 4 to 7 the upper one. Corners 0 and 1 lie on
            // the lower ring of the band, 2 and 3 on the upper. For q = 5 and v = 2 the ring is 5
            // / 4 + 1 = 2, whose points start at 8, so the index must be 8 to 11.
            const uint32_t ring = (v == 0 || v == 1) ? uint32_t(q / 4) : uint32_t(q / 4 + 1);
            const uint32_t first[] = {0, 16, 8};
            EXPECT_GE(point, first[ring]) << q << "," << v;
            EXPECT_LT(point, first[ring] + 4) << q << "," << v;
        }
    // The entries lie side by side as an array and are also linked, one for each bone in list
    // order.
    const SkinSegmentEntry& second = o->skin->entries[1];
    EXPECT_EQ(o->skin->entries[0].next, &second);
    EXPECT_EQ(second.bone, tip);
    EXPECT_EQ(second.number, 1);
    EXPECT_EQ(second.firstfull, 0);
    // The offsets match Tip's own weight array: full weights from 0, partial ones from 4.
    EXPECT_EQ(second.firstpartial, 4);
    EXPECT_EQ(second.partialcount, 4);
    EXPECT_EQ(second.next, nullptr);
    expectinside(o);
}

TEST_F(Objects, FullWeightIsExactlyOneHundredPercent)
{
    ObjWriteFile f;
    f.skinned = 1;
    f.materials = {{0, 0, 0, 0, "A"}};
    ObjWriteNode body = mesh("Body");
    // The skinned mesh brings no points of its own. Its triangle corners are resolved through the
    // bone weights, which name the mesh by its place in the node list, here 1, and then the
    // vertex.
    body.points.clear();
    f.nodes = {{2, "Bone", -1, {}, {}, {}, {}}, body};
    // The entry just below full weight comes first in the file, so the loader has to move it
    // behind the two full ones.
    f.nodes[0].weights = {
        {0, 0, 0, 1, 0, objfix(99.99)},
        {0, 0, 0, 1, 1, objfix(100)},
        {0, 0, 0, 1, 2, objfix(100)},
    };
    ObjectInstance* o = load(f);
    ASSERT_NE(o, nullptr) << objectloaderror();
    const BoneNode* b = o->bones;
    EXPECT_EQ(b->fullcount, 2);
    EXPECT_EQ(b->partialcount, 1);
    EXPECT_EQ(b->weights[0].weight, 1.0f);
    EXPECT_EQ(b->weights[2].point, 3u);   // the blended slot after the three weighted points
    // 99.99 percent becomes 0.9999. The tolerance leaves room for the fixed-point rounding of the
    // file value.
    EXPECT_NEAR(b->weights[2].weight, 0.9999f, 1e-6f);
    EXPECT_EQ(o->blendedcount, 1);
}

TEST_F(Objects, LookupsByBaseName)
{
    ObjWriteFile f = onemesh();
    // The three bones share the base name RFoot, so a lookup must give the first in list order.
    // The name 42 is all digits, which leaves an empty base name.
    f.nodes = {mesh("Body"), mesh("LFoot_2"), mesh("42"),
               {4, "RFoot01", -1, {}, {}, {}, {}}, {4, "RFoot_", -1, {}, {}, {}, {}}, {4, "RFoot", -1, {}, {}, {}, {}}};
    ObjectInstance* o = load(f);
    ASSERT_NE(o, nullptr) << objectloaderror();
    // Trailing digits and underscores are ignored on both sides of the comparison. What remains
    // must match in full and in case, so Bod and body find nothing.
    const struct {
        const char* name;
        const char* bone;   // null: none
        const char* mesh;
    } cases[] = {
        {"RFoot", "RFoot01", nullptr},
        {"RFoot3", "RFoot01", nullptr},
        {"RFoot_", "RFoot01", nullptr},
        {"LFoot", nullptr, "LFoot_2"},
        {"LFoot9", nullptr, "LFoot_2"},
        {"", nullptr, "42"},
        {"Bod", nullptr, nullptr},
        {"body", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each name is tried on both lists, which shows that a bone lookup never returns a mesh
        // and the other way round.
        const BoneNode* b = findbone(o, c.name);
        const MeshNode* m = findmeshnode(o, c.name);
        if (c.bone) {
            ASSERT_NE(b, nullptr);
            EXPECT_STREQ(b->name, c.bone);
        } else {
            EXPECT_EQ(b, nullptr);
        }
        if (c.mesh) {
            ASSERT_NE(m, nullptr);
            EXPECT_STREQ(m->name, c.mesh);
        } else {
            EXPECT_EQ(m, nullptr);
        }
    }
    // The second bone is found once the first is out of the way.
    EXPECT_STREQ(o->bones->next->name, "RFoot_");
}

TEST_F(Objects, IgnoredKindsTakeNoRowAndLiteralEmptyKindsFitTheBlock)
{
    ObjWriteFile f = onemesh();
    // Parents are given as rows, and the kind-7 node has none. A is row 0, B row 1 and C row 2,
    // although B and C are the third and fourth nodes. C's parent 1 is therefore B, and Empty's
    // parent 2 is C.
    f.nodes = {mesh("A"), {7, "Other", -1, {}, {}, {}, {}}, mesh("B", 0), mesh("C", 1), {3, "Empty", 2, {}, {}, {}, {}},
               {4, "Bare", -1, {}, {}, {}, {}}, {0, "Held", 1, {}, {}, {}, {}}};
    ObjectInstance* o = load(f);
    ASSERT_NE(o, nullptr) << objectloaderror();
    ASSERT_EQ(o->meshcount, 5);   // A, B, C, Empty and the placeholder
    const MeshNode* a = o->meshes;
    const MeshNode* b = a->next;
    const MeshNode* c = b->next;
    EXPECT_EQ(b->fileindex, 2);   // every node counts for the file index
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(c->parent, b);      // row 1 is B: the kind-7 node took none
    EXPECT_EQ(c->next->parent, c);
    EXPECT_EQ(o->bonecount, 1);
    expectinside(o);

    ObjWriteFile s;
    s.skinned = 1;
    s.materials = {{0, 0, 0, 0, "A"}};
    ObjWriteNode body = mesh("Body");
    body.points.clear();
    // Kind 0 counts as a bone in this skinned file, but as a mesh in the rigid one above. The
    // bones are thus Hips, Spine and Arm, and the meshes Hat and Body. Arm's weights name node 4,
    // which is Body.
    s.nodes = {{0, "Hips", -1, {}, {}, {}, {}}, {4, "Spine", 0, {}, {}, {}, {}}, {3, "Hat", -1, {}, {}, {}, {}},
               {2, "Arm", 1, {}, {}, {}, {{0, 0, 0, 4, 0, objfix(100)}, {0, 0, 0, 4, 1, objfix(100)}, {0, 0, 0, 4, 2, objfix(100)}}},
               body};
    ObjectInstance* skinned = load(s);
    ASSERT_NE(skinned, nullptr) << objectloaderror();
    EXPECT_EQ(skinned->bonecount, 3);
    EXPECT_EQ(skinned->meshcount, 2);
    // Arm is the third bone, and its parent row 1 is Spine, the second.
    EXPECT_EQ(skinned->bones->next->next->parent, skinned->bones->next);
    expectinside(skinned);
}

TEST_F(Objects, FirstBoneIsTheRoot)
{
    ObjWriteFile f = onemesh();
    // Hips names row 0, a mesh, as its parent, and Leg names row 1, which is Hips.
    f.nodes = {mesh("Body"), {4, "Hips", 0, {}, {}, {}, {}}, {4, "Leg", 1, {}, {}, {}, {}}};
    ObjectInstance* o = load(f);
    ASSERT_NE(o, nullptr) << objectloaderror();
    EXPECT_EQ(o->bones->parent, nullptr);   // its mesh parent is no bone anyway
    EXPECT_EQ(o->bones->next->parent, o->bones);
    EXPECT_EQ(o->bones->next->number, 1);
}

TEST_F(Objects, MaterialsByNameAndUnlinkAndScale)
{
    ObjWriteFile f = onemesh();
    f.materials = {{0, 0, 0, 0, "SKIN"}, {0, 0, 0, 0, "KIT"}, {0, 0, 0, 0, "SKIN"}};
    f.nodes = {mesh("Head"), mesh("Body"), mesh("Hand")};
    ObjectInstance* o = load(f);
    ASSERT_NE(o, nullptr) << objectloaderror();
    EXPECT_EQ(findmaterial(o, "KIT"), &o->materials[1]);
    EXPECT_EQ(findmaterial(o, "kit"), nullptr);
    // The index is both input and output: the search starts there and leaves it one past the hit.
    // With SKIN at 0 and 2 it goes from 0 to 1, then to 3, where nothing is left to find.
    int32_t index = 0;
    EXPECT_EQ(findmaterialfrom(o, "SKIN", &index), &o->materials[0]);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(findmaterialfrom(o, "SKIN", &index), &o->materials[2]);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(findmaterialfrom(o, "SKIN", &index), nullptr);

    // Unlinking takes the node out of the list but not out of the memory block, so the pointer
    // stays usable until the whole object is freed.
    MeshNode* body = unlinkmeshnode(o, "Body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->next, nullptr);
    EXPECT_EQ(o->meshcount, 2);
    EXPECT_STREQ(o->meshes->next->name, "Hand");
    EXPECT_EQ(unlinkmeshnode(o, "Body"), nullptr);

    scaleobject(o, 2.5f);
    // The point's x was mirrored to -1 at load, so scaling by 2.5 gives -2.5.
    EXPECT_EQ(o->meshes->points[1].x, -2.5f);
    EXPECT_EQ(body->points[1].x, -1.0f);   // out of the list, out of reach
}

TEST_F(Objects, CopyToBlock)
{
    const char text[] = "replay data";
    // The size includes the terminating zero, so the copy can be compared as a string.
    void* block = copytoblock("RPLDATA", text, sizeof text, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(static_cast<char*>(block), text);
    EXPECT_STREQ(getmemname(block), "RPLDATA");
    // This block is no object and is not in the fixture's list, so the test frees it here.
    freememadr(block);
}

TEST_F(Objects, FilesBreakingTheFormatOrItsLimitsAreRefused)
{
    // The change is a plain function pointer, so the lambdas passed in cannot capture anything.
    auto edit = [](void (*change)(ObjWriteFile&)) {
        ObjWriteFile f = onemesh();
        change(f);
        return writeobjectfile(f);
    };
    // Overwrites one byte of the finished file, for faults in the header and counts that the
    // writer is not asked to produce.
    auto patched = [](size_t offset, uint8_t value) {
        std::vector<uint8_t> b = writeobjectfile(onemesh());
        b[offset] = value;
        return b;
    };
    std::vector<uint8_t> truncated = writeobjectfile(onemesh());
    truncated.pop_back();
    const struct {
        const char* why;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"signature", patched(0, 'X')},
        {"format byte 4", patched(4, 1)},
        {"format byte 5", patched(5, 2)},
        {"truncated", truncated},
        {"short", {'P', 'C', 'M', 'D', 0, 1, 0}},
        {"material count", patched(36, 200)},
        {"101 nodes", edit([](ObjWriteFile& f) { f.nodes.assign(101, mesh("M")); })},
        {"17 bones", edit([](ObjWriteFile& f) {
             f.skinned = 1;
             // The mesh is emptied so that no polygon corner lacks a bone, which could otherwise
             // be the cause of the refusal.
             f.nodes[0].points.clear();
             f.nodes[0].polygons.clear();
             for (int i = 0; i < 17; i++)
                 f.nodes.push_back({4, "B", -1, {}, {}, {}, {}});
         })},
        {"five vertices", edit([](ObjWriteFile& f) { f.nodes[0].polygons[0].vertices.resize(5, {0, 0, 0}); })},
        {"two vertices", edit([](ObjWriteFile& f) { f.nodes[0].polygons[0].vertices.pop_back(); })},
        {"material index", edit([](ObjWriteFile& f) { f.nodes[0].polygons[0].material = 1; })},
        {"point index", edit([](ObjWriteFile& f) { f.nodes[0].polygons[0].vertices[2].point = 3; })},
        {"no mesh", edit([](ObjWriteFile& f) { f.nodes = {{4, "B", -1, {}, {}, {}, {}}}; })},
        {"forward parent", edit([](ObjWriteFile& f) { f.nodes.push_back(mesh("Two", 1)); })},
        {"parent below -1", edit([](ObjWriteFile& f) { f.nodes[0].parent = -2; })},
        {"skinned without bones", edit([](ObjWriteFile& f) { f.skinned = 1; })},
        {"vertex of no bone", edit([](ObjWriteFile& f) {
             f.skinned = 1;
             // The bone covers vertices 0 and 1, while the triangle also uses vertex 2.
             f.nodes.push_back({2, "B", -1, {}, {}, {}, {{0, 0, 0, 0, 0, objfix(100)}, {0, 0, 0, 0, 1, objfix(100)}}});
         })},
        {"1001 lookups", edit([](ObjWriteFile& f) {
             f.skinned = 1;
             ObjWriteNode bone{2, "B", -1, {}, {}, {}, {}};
             // The vertex numbers run from 0 to 1000, which makes 1001 different entries.
             for (uint32_t i = 0; i < 1001; i++)
                 bone.weights.push_back({0, 0, 0, 0, i, objfix(100)});
             f.nodes.push_back(bone);
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(loadobject(c.bytes.data(), c.bytes.size(), 0, 0), nullptr);
        // A refusal must also leave a message for the caller to show.
        EXPECT_STRNE(objectloaderror(), "");
    }
    // The same limits kept are accepted.
    ObjWriteFile f = onemesh();
    f.nodes.assign(100, mesh("M"));
    EXPECT_NE(load(f), nullptr) << objectloaderror();
    // A successful load clears the message left by the refusals above.
    EXPECT_STREQ(objectloaderror(), "");
}

TEST_F(Objects, HeaderVerdict)
{
    // Verdict 1 stands for the signature, 2 for byte 4 and 3 for bytes 5 and 6. The last row is
    // wrong in all three, and 3 is what remains.
    const struct {
        const char* bytes;
        int verdict;
    } cases[] = {
        {"PCMD\x00\x01\x00", 0}, {"PCMX\x00\x01\x00", 1}, {"PCMD\x01\x01\x00", 2},
        {"PCMD\x00\x01\x01", 3}, {"XCMD\x01\x02\x00", 3},   // the later test wins
    };
    // The length is passed as 7 because the headers contain zero bytes. For the same reason a
    // failure message prints only the first four or so characters.
    for (const auto& c : cases)
        EXPECT_EQ(objectfileverdict(reinterpret_cast<const uint8_t*>(c.bytes), 7), c.verdict) << c.bytes;
}

TEST_F(Objects, SamplesAreTheSameEveryRun)
{
    // The sample is built and written twice from scratch, so data that differs between builds
    // would show up here.
    EXPECT_EQ(writeobjectfile(sampleobjectcube()), writeobjectfile(sampleobjectcube()));
    const std::vector<uint8_t> rod = writeobjectfile(sampleobjectrod());
    // The fixed size catches a change to the sample or to the written layout, which would
    // otherwise pass unnoticed when both sides change together.
    EXPECT_EQ(rod.size(), 1476u);
    EXPECT_EQ(std::memcmp(rod.data(), "PCMD\x00\x01\x00", 7), 0);
}

}  // namespace
