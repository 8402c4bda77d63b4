// The 3D viewer's files: models loaded into scenes with their textures,
// damaged models refused, sequences checked, and the LZ77 frames decoded.
#include "viewertest.h"

namespace {

using viewertest::Viewer;

// Loading turns the file's forms into those the drawing needs: texture pixels into the surface's
// 16 bit colours, and texture coordinates into texels. The material list ends with kind -1 and the
// texture names with 0, so both can be walked without a count.
TEST_F(Viewer, ACubeLoadsWithItsTexturesConvertedAndItsCoordinatesScaled)
{
    putmodel("fe\\dunef.mdl", viewertest::cubemodel());
    put("fe\\dunef.fsh", viewertest::checkerbank());
    loadviewerscene(3);
    const ViewerScene* s = getviewerscene(3);
    ASSERT_NE(s->modeldata, nullptr);
    EXPECT_EQ(s->materialcount, 7);
    const ViewerMaterial* m = getviewermaterials(3);
    EXPECT_EQ(m[0].kind, 0);
    EXPECT_EQ(m[0].red, 0xC0);
    EXPECT_EQ(m[0].green, 0x20);
    EXPECT_EQ(m[6].kind, 1);
    ASSERT_NE(m[6].texture, nullptr);
    EXPECT_EQ(shapetypeof(m[6].texture), SHAPE_16BIT);
    EXPECT_EQ(loadpix16(shapepixels(m[6].texture)), viewercolour(viewertest::CHECK_A, 16));
    EXPECT_EQ(m[7].kind, -1);
    // The name table and the material point at the same texture, not at two copies.
    EXPECT_EQ(getviewertexturenames(3)[0].texture, m[6].texture);
    EXPECT_EQ(getviewertexturenames(3)[1].name, 0u);
    // The textured face's corners now count texels of the 2 x 2 texture.
    const MdlPolygon& p = s->modeldata->nodes[0].polygons[0];
    ASSERT_EQ(p.material, 6u);
    // A corner at 1 in the file becomes 1 * 2 = 2 for a texture two texels wide. Small whole
    // numbers are exact in floats, so they can be compared directly.
    for (float uv : p.uv)
        EXPECT_TRUE(uv == 0.0f || uv == 2.0f) << uv;
    EXPECT_EQ(s->modeldata->nodes[0].polygons[2].uv[1], 0.0f);   // a colour face keeps its own

    // Loading it again keeps the one copy.
    ViewerModel* first = s->modeldata;
    // An unchanged largest free block shows that the second load neither took memory nor let any
    // go.
    const uint32_t free = largestfreemem();
    loadviewerscene(3);
    EXPECT_EQ(s->modeldata, first);
    EXPECT_EQ(largestfreemem(), free);
    freeviewerscene(3);
    EXPECT_EQ(s->modeldata, nullptr);
    EXPECT_EQ(getviewertexturenames(3)[0].texture, nullptr);
}

TEST_F(Viewer, ThePackedBankComesBeforeThePlainOne)
{
    putmodel("fe\\dunef.mdl", viewertest::cubemodel());
    put("fe\\dunef.fsh", viewertest::checkerbank());
    std::vector<uint8_t> packed;
    // Both banks hold a texture for the same material but with different first texels, so the
    // colour read below tells which bank was used.
    ASSERT_TRUE(buildshapebank({{"chk", viewertest::checkershape(0x00F000, 0)}}, packed));
    put("fe\\pack\\dunef.pak", fetest::bytes(packed));
    loadviewerscene(3);
    const ViewerMaterial* m = getviewermaterials(3);
    ASSERT_NE(m[6].texture, nullptr);
    EXPECT_EQ(loadpix16(shapepixels(m[6].texture)), viewercolour(0x00F000, 16));
}

// A model of two nodes: mesh 0 (two triangles over four vertices) with the
// skin node 1 as its child, whose one influence moves vertex 0 of mesh 0.
std::vector<uint8_t> smallmodel()
{
    // The counts set the limits the damage cases step over by one: two materials, two nodes and
    // four vertices make 2, 2 and 4 the first indices out of range.
    MdlSpec m;
    m.materials.push_back({MDLMAT_COLOUR, 0xFF0000, ""});
    m.materials.push_back({MDLMAT_COLOUR, 0x00FF00, ""});
    MdlNodeSpec mesh = viewertest::meshnode();
    viewertest::addquad(mesh, 1, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, -1});
    mesh.child = 1;
    MdlNodeSpec skin;
    skin.kind = MDLNODE_SKIN;
    skin.influences.push_back(MdlInfluenceSpec{{1, 2, 3}, 0, 0, 100});
    m.nodes = {mesh, skin};
    return buildviewermodel(m);
}

// Byte offsets from the start of the file, so that a damage case can overwrite one chosen field.
struct Layout {
    uint32_t materials, nodes, mesh, polygons, skin, influences;
};
// Follows the offsets stored in the file: the header leads to the tables, and each node to its
// content at byte 48. It expects node 0 to be the mesh and node 1 the skin, and checks nothing, so
// it must be given the undamaged model.
Layout layoutof(const std::vector<uint8_t>& f)
{
    Layout l{};
    l.materials = readle32(&f[12]);
    l.nodes = readle32(&f[16]);
    l.mesh = readle32(&f[l.nodes + 48]);
    l.polygons = readle32(&f[l.mesh + 16]);
    l.skin = readle32(&f[l.nodes + MDL_NODE + 48]);
    l.influences = readle32(&f[l.skin + 4]);
    return l;
}

// bindviewermodel on a copy in a block of its own, as loaded; null or bound.
bool binds(const std::vector<uint8_t>& bytes)
{
    // An empty file still asks for one byte, so there is a block to hand over and to free.
    auto* block = static_cast<uint8_t*>(reservememadr("TESTMDL", int32_t(std::max<size_t>(bytes.size(), 1)), 0));
    std::memcpy(block, bytes.data(), bytes.size());
    ViewerModel* m = bindviewermodel(block, uint32_t(bytes.size()));
    // Ownership depends on the result. A refused block is still the caller's and is freed here; a
    // bound one is released through freeviewermodel(), so either way it goes exactly once.
    if (!m) {
        freememadr(block);
        return false;
    }
    freeviewermodel(m);
    return true;
}

// Nodes 0..count-1, each the only child of the one before.
std::vector<uint8_t> chain(int count)
{
    MdlSpec m;
    for (int i = 0; i < count; i++) {
        MdlNodeSpec n;
        // The last node gets -1, which means no child.
        n.child = i + 1 < count ? i + 1 : -1;
        m.nodes.push_back(n);
    }
    return buildviewermodel(m);
}

TEST_F(Viewer, DamagedModelsAreRefused)
{
    const std::vector<uint8_t> good = smallmodel();
    // The undamaged model has to bind first, or the refusals below would prove nothing about the
    // damage.
    ASSERT_TRUE(binds(good));
    const Layout l = layoutof(good);
    const uint32_t size = uint32_t(good.size());
    // Each case breaks one rule of the file. A cut to 19 bytes splits the node table's offset,
    // which fills bytes 16 to 19. The cycle makes node 0 the child of its own child, and the
    // shared node is both child and sibling of node 0; walking either would repeat or never end.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"cut inside the header", [](std::vector<uint8_t>& f) { f.resize(19); }},
        {"cut inside the last table", [](std::vector<uint8_t>& f) { f.resize(f.size() - 4); }},
        {"material table past the end", [&](std::vector<uint8_t>& f) { writele32(&f[12], size); }},
        {"node table past the end", [&](std::vector<uint8_t>& f) { writele32(&f[16], size - 8); }},
        {"node count beyond the file", [](std::vector<uint8_t>& f) { writele32(&f[8], 0x7FFFFFFF); }},
        {"101 materials",
         [](std::vector<uint8_t>& f) {
             writele32(&f[4], 101);
             // The table moves to the old end of the file, so its offset must be written before
             // the file grows. With room for all 101 entries the table lies inside the file, and
             // the count is what remains to refuse.
             writele32(&f[12], uint32_t(f.size()));
             f.resize(f.size() + 101 * MDL_MATERIAL, 0);
         }},
        {"an unaligned table", [&](std::vector<uint8_t>& f) { writele32(&f[12], l.materials + 2); }},
        {"mesh content past the end", [&](std::vector<uint8_t>& f) { writele32(&f[l.nodes + 48], size - 16); }},
        {"vertex count beyond the file", [&](std::vector<uint8_t>& f) { writele32(&f[l.mesh + 12], 0x10000000); }},
        {"polygon count beyond the file", [&](std::vector<uint8_t>& f) { writele32(&f[l.mesh + 8], 0xFFFFFFFF); }},
        {"a material index out of range", [&](std::vector<uint8_t>& f) { writele32(&f[l.polygons], 2); }},
        {"a vertex index out of range", [&](std::vector<uint8_t>& f) { writele32(&f[l.polygons + 8], 4); }},
        {"a child out of range", [&](std::vector<uint8_t>& f) { writele32(&f[l.nodes + 12], 2); }},
        {"a sibling below -1", [&](std::vector<uint8_t>& f) { writele32(&f[l.nodes + 8], uint32_t(-2)); }},
        {"a node cycle", [&](std::vector<uint8_t>& f) { writele32(&f[l.nodes + MDL_NODE + 12], 0); }},
        {"a node its own sibling", [&](std::vector<uint8_t>& f) { writele32(&f[l.nodes + MDL_NODE + 8], 1); }},
        {"a shared node", [&](std::vector<uint8_t>& f) { writele32(&f[l.nodes + 8], 1); }},
        {"influences past the end", [&](std::vector<uint8_t>& f) { writele32(&f[l.skin], 1000); }},
        {"an influence on a missing node", [&](std::vector<uint8_t>& f) { writele32(&f[l.influences + 16], 7); }},
        {"an influence on a skin", [&](std::vector<uint8_t>& f) { writele32(&f[l.influences + 16], 1); }},
        {"an influence on a missing vertex", [&](std::vector<uint8_t>& f) { writele32(&f[l.influences + 20], 4); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so damage does not add up.
        std::vector<uint8_t> f = good;
        c.damage(f);
        EXPECT_FALSE(binds(f)) << c.what;
    }
    // Nesting: as deep as the matrix stack allows, and one more.
    EXPECT_TRUE(binds(chain(MDL_MAXNESTING)));
    EXPECT_FALSE(binds(chain(MDL_MAXNESTING + 1)));

    // Through the scene: it stays unloaded and can be drawn (as nothing).
    std::vector<uint8_t> f = good;
    // The node cycle again, since a drawing that followed it would not end.
    writele32(&f[l.nodes + MDL_NODE + 12], 0);
    put("fe\\galef.mdl", fetest::bytes(f));
    loadviewerscene(6);
    EXPECT_EQ(getviewerscene(6)->modeldata, nullptr);
    setvieweractive(6, 1);
    beginsurface();
    drawviewerscene(6);
    // A box that is not valid shows that the draw put nothing on the surface.
    EXPECT_FALSE(getviewerbox(VIEWERBOX_SCENES, 0).valid);
    nullwindow();
}

// The check returns the sequence's node count, or 0 for a refusal. Its last argument is the count
// the caller needs, with 0 accepting any: a sequence of 5 passes for 0 and 5 but not for 6. It
// looks no further than the 48 byte header, so 48 bytes are enough and 47 are not.
TEST(ViewerSequences, OnlyWholeSequencesOfOneNodeCountAreAccepted)
{
    const std::string s = viewertest::sequence(5, 2);
    const auto* d = reinterpret_cast<const uint8_t*>(s.data());
    const uint32_t n = uint32_t(s.size());
    EXPECT_EQ(checkviewersequence(d, n, 0), 5u);
    EXPECT_EQ(checkviewersequence(d, n, 5), 5u);
    EXPECT_EQ(checkviewersequence(d, n, 6), 0u);
    EXPECT_EQ(checkviewersequence(d, 47, 0), 0u);
    EXPECT_EQ(checkviewersequence(d, 48, 0), 5u);
    struct Case {
        int at;
        // Entries at 8 and 12 clear a whole four byte field and ignore the value; the others
        // change one byte. Setting byte 9 to 0x10 raises the field at 8 by 4096.
        uint8_t value;
    } damage[] = {{0, 'F'}, {3, 'l'}, {7, 'G'}, {8, 0}, {12, 0}, {9, 0x10}};
    for (const Case& c : damage) {
        std::string bad = s;
        if (c.at == 8 || c.at == 12)
            std::memset(&bad[size_t(c.at)], 0, 4);
        else
            bad[size_t(c.at)] = char(c.value);
        EXPECT_EQ(checkviewersequence(reinterpret_cast<const uint8_t*>(bad.data()), n, 0), 0u) << "byte " << c.at;
    }
    const SqfInfo info = readsequenceinfo(d);
    EXPECT_EQ(info.frames, 2u);
    EXPECT_EQ(info.eye[2], 40.0f);
}

// Decodes the whole stream as a single frame of the given size. The caller must know that size, as
// the stream does not end itself.
std::vector<uint8_t> decodeall(const std::vector<uint8_t>& stream, size_t size)
{
    auto* d = new FrameDecoder;
    initframedecoder(d, stream.data(), uint32_t(stream.size()), 1, uint32_t(size));
    // The filler makes bytes the decoder failed to write stand out in the comparison.
    std::vector<uint8_t> out(size, 0xEE);
    EXPECT_EQ(decodeframe(d, 0, out.data()), 0);
    delete d;
    return out;
}

TEST(ViewerSequences, TheDecoderReadsTheEncoderBack)
{
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<uint8_t> noise(5000);
    uint32_t r = 7;
    // A fixed start value and wrapping 32 bit arithmetic give the same noise on every run; the top
    // byte is taken because the low bits of such a generator repeat soon.
    for (uint8_t& b : noise)
        b = uint8_t((r = r * 1103515245u + 12345u) >> 24);
    inputs.push_back(noise);
    inputs.push_back(std::vector<uint8_t>(1000, 0x5A));   // runs of 273 and their tails
    std::vector<uint8_t> periodic(10000);
    // The first half of each 4096 byte stretch is the same noise, so it recurs exactly 4096 bytes
    // later; the other half counts upward.
    for (size_t i = 0; i < periodic.size(); i++)
        periodic[i] = i % 4096 < 2048 ? noise[i % 2048] : uint8_t(i);
    inputs.push_back(periodic);   // references reaching 4096 back
    std::vector<uint8_t> mixed;
    for (int i = 0; i < 40; i++) {
        // Runs grow from 0 to 39 * 7 = 273 bytes, each followed by i bytes of noise, so literals
        // and references of many lengths alternate.
        mixed.insert(mixed.end(), size_t(i * 7 % 300), uint8_t(i));
        mixed.insert(mixed.end(), noise.begin() + i * 13, noise.begin() + i * 13 + i);
    }
    inputs.push_back(mixed);
    // Shorter than the smallest reference, which is 3 bytes, so this input can only be literals.
    inputs.push_back({1, 2});
    for (const auto& in : inputs) {
        const std::vector<uint8_t> packed = packviewerstream(in);
        EXPECT_EQ(decodeall(packed, in.size()), in) << in.size() << " bytes";
    }
    // The runs come out as references of the long form.
    const std::vector<uint8_t> runs = packviewerstream(std::vector<uint8_t>(1000, 0x5A));
    // One literal leaves 999 bytes, which four references of up to 273 cover in 12 bytes. The
    // short form reaches 17 bytes at most and would need well over 100.
    EXPECT_LT(runs.size(), 20u);
}

// The flag byte is read from its lowest bit, 1 for a literal and 0 for a reference. A length
// nibble below 15 means that many plus 3; 15 means 18 plus the next byte. Here 1 + 20 + 17 gives
// the 38 bytes.
TEST(ViewerSequences, ALengthNibbleOf15ReadsAThirdByte)
{
    // A literal 'A', then a reference one back of 18 + 2 bytes, then one of 14 + 3.
    const std::vector<uint8_t> stream{0x01, 'A', 0x00, 0x0F, 0x02, 0x00, 0x0E};
    EXPECT_EQ(decodeall(stream, 38), std::vector<uint8_t>(38, 'A'));
    // A reference to what was never written reads zeros.
    const std::vector<uint8_t> early{0x00, 0x05, 0x00};
    EXPECT_EQ(decodeall(early, 3), std::vector<uint8_t>(3, 0));
    // Even after another stream filled the window.
    auto* d = new FrameDecoder;
    const std::vector<uint8_t> full = packviewerstream(std::vector<uint8_t>(100, 0x33));
    std::vector<uint8_t> out(100);
    initframedecoder(d, full.data(), uint32_t(full.size()), 1, 100);
    EXPECT_EQ(decodeframe(d, 0, out.data()), 0);
    // Starting a new stream has to forget the old window. The output still holds 0x33 from the
    // decode before, so the 0 below must have been written by this one.
    initframedecoder(d, early.data(), uint32_t(early.size()), 1, 3);
    EXPECT_EQ(decodeframe(d, 0, out.data()), 0);
    EXPECT_EQ(out[0], 0);
    // A stream that stops inside a reference.
    const std::vector<uint8_t> cut{0x01, 'A', 0x00};
    initframedecoder(d, cut.data(), uint32_t(cut.size()), 1, 5);
    EXPECT_EQ(decodeframe(d, 0, out.data()), 1);
    delete d;
}

// Frames can only be decoded in order. A later frame is reached by going on from the current
// place, an earlier one by starting again at frame 0, and nextframe tells which frame the stream
// stands at.
TEST(ViewerSequences, FramesDecodeOnwardAndRestartWhenAskedForAnEarlierOne)
{
    SqfSpec layout;
    layout.nodes = 2;
    // Frame f is filled with f + 1, so the bytes that come out name the frame they belong to.
    for (int f = 0; f < 8; f++)
        layout.frames.push_back(std::vector<uint8_t>(64, uint8_t(f + 1)));
    std::vector<uint8_t> file = buildviewersequence(layout);
    auto* d = new FrameDecoder;
    // The decoder reads from the file's own bytes, so the vector must outlive its use.
    initframedecoder(d, file.data() + SQF_HEADER, uint32_t(file.size() - SQF_HEADER), 8, 64);
    std::vector<uint8_t> out(64);
    ASSERT_EQ(decodeframe(d, 2, out.data()), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 3));
    const uint8_t* after2 = d->at;
    ASSERT_EQ(decodeframe(d, 5, out.data()), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 6));
    EXPECT_EQ(d->nextframe, 6u);
    EXPECT_GT(d->at, after2);   // on from frame 2, not from the start
    ASSERT_EQ(decodeframe(d, 1, out.data()), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 2));
    EXPECT_EQ(d->nextframe, 2u);
    EXPECT_EQ(decodeframe(d, 8, out.data()), 1);
    // A header that claims more frames than the stream holds.
    initframedecoder(d, file.data() + SQF_HEADER, uint32_t(file.size() - SQF_HEADER), 10, 64);
    EXPECT_EQ(decodeframe(d, 7, out.data()), 0);
    EXPECT_EQ(decodeframe(d, 8, out.data()), 1);
    // Running out of data does not spoil the decoder: frame 0 is an earlier frame, so it starts
    // afresh.
    EXPECT_EQ(decodeframe(d, 0, out.data()), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 1));
    delete d;
}

}  // namespace
