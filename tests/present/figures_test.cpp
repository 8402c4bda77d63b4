// The figures: body model files by era, the hair and hand variants of the
// shared models, head scale, levels of detail, the draw list, kit files and
// the figure records.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "os/window.h"

#include <cstring>
#include <string>
#include <vector>

#include "lib/core/fatal.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/io/files.h"
#include "lib/korven/korven.h"
#include "motion/motion.h"
#include "os/files.h"
#include "os/tempdir.h"
#include "present/classic.h"
#include "present/figurerecords.h"
#include "present/figures.h"
#include "present/fileslots.h"
#include "present/fonttexture.h"
#include "present/objects.h"
#include "present/objwrite.h"
#include "present/palettes.h"
#include "present/rendersetup.h"
#include "present/shellcalls.h"
#include "rig.h"
#include "shell/cmdline.h"
#include "shell/loader.h"
#include "shell/paths.h"
#include "scenetest.h"

namespace {

// A team id of the era, from the classic table (0 for era 0).
uint32_t teamofera(int era)
{
    for (int i = 0; i < CLASSIC_TEAMS; i++)
        if (getclassicteamrow(i)->era == era)
            return getclassicteamrow(i)->team;
    return 0;
}

std::string slotname(int slot)
{
    return getfileslot(slot)->name;
}

TEST(BodyModelFiles, TheEraNamesTheFiles)
{
    setshimodel(0);
    EXPECT_EQ(setmodelfiles(int32_t(teamofera(1)), 1), 1);
    EXPECT_EQ(slotname(7), "MED_70.PC");
    EXPECT_EQ(slotname(16), "HMED_70.FSH");
    EXPECT_EQ(slotname(6), "HIG_70.PC");
    setshimodel(1);
    EXPECT_EQ(setmodelfiles(1, 1), 0);
    EXPECT_EQ(slotname(6), "shi_90.PC");
    EXPECT_EQ(slotname(14), "COM_90.FSH");
    setshimodel(0);
    // The alien files only with the caller's special flag.
    const uint8_t before = scenetest::liveoptions()[OPTIONBYTE_CHEATS];
    scenetest::liveoptions()[OPTIONBYTE_CHEATS] = CHEAT_ALIENMODEL;
    setmodelfiles(1, 0);
    EXPECT_EQ(slotname(6), "HIG_90.PC");
    setmodelfiles(1, 1);
    EXPECT_EQ(slotname(6), "SHI_10.PC");
    EXPECT_EQ(slotname(15), "HHIG_10.FSH");
    scenetest::liveoptions()[OPTIONBYTE_CHEATS] = before;
    setpreviewmodelfiles();
    EXPECT_EQ(slotname(8), "HIG_90.PC");
    EXPECT_EQ(slotname(6), "HIG_30.PC");
}

TEST(BodyModelFiles, HairCodesStayInTheirTable)
{
    const struct {
        int32_t code, model;
    } cases[] = {{0, 3}, {5, 1}, {11, 3}, {13, 0}, {14, 0}, {-1, 0}, {255, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(hairmodelforcode(c.code), c.model) << c.code;
}

TEST(BodyModelFiles, BigHeadsTakeTheCommandLineAndStopAtSeven)
{
    CommandOption table[OPTION_COUNT] = {
        {":", nullptr, "", 0},   {"MVER", nullptr, "", 0}, {"NO3DX", nullptr, "", 0},
        {"GAMMA", nullptr, "", 0}, {"D3D", nullptr, "", 0}, {"SPH", nullptr, "", 0},
    };
    initcmdline(table, OPTION_COUNT, nullptr);
    setbigheads(1);
    setheadscale(1);
    EXPECT_FLOAT_EQ(getheadscale(), 1.03f + 3.5f);
    setheadscale(0);
    EXPECT_FLOAT_EQ(getheadscale(), 1.03f);
    parsecmdarg("-SPH9.5");
    setheadscale(1);
    EXPECT_FLOAT_EQ(getheadscale(), 1.03f + 7.0f);
    setbigheads(0);
    resetcmdline();
}

// A skinned body with the variant meshes of a level: one triangle each,
// the torso's on the root bone, the hair's on the head, the hands' on the
// lower arms.
ObjWriteFile variantbody(int level)
{
    ObjWriteFile f;
    f.skinned = 1;
    f.materials = {{0, 200, 40, 40, "ljer"}};
    std::vector<std::string> meshes = {"torso"};
    if (level == 1)
        meshes.insert(meshes.end(), {"hair", "long", "dread"});
    else
        meshes.insert(meshes.end(), {"shaved", "long", "hair", "dread"});
    const char* hands[] = {"closed_right_hand", "closed_left_hand", "open_right_hand", "open_left_hand",
                           "gk_closed_right_han", "gk_closed_left_hand",
                           level == 2 ? "gk_open_right_hand1" : "gk_open_right_hand", "gk_open_left_hand"};
    meshes.insert(meshes.end(), std::begin(hands), std::end(hands));
    const std::vector<std::string> bones = {"TorsoChn_2", "Head", "LLowArm", "RLowArm"};
    for (const std::string& b : bones) {
        ObjWriteNode n;
        n.kind = OBJNODE_PLACEHOLDER;
        n.name = b;
        n.parent = b == "TorsoChn_2" ? -1 : 0;
        // Each joint's place from its parent: the root's height, the others above it.
        n.pivot = {0, objfix(b == "TorsoChn_2" ? 80.0 : 30.0), 0};
        f.nodes.push_back(n);
    }
    for (size_t m = 0; m < meshes.size(); m++) {
        ObjWriteNode n;
        n.kind = OBJNODE_MESH;
        n.name = meshes[m];
        n.points = {{0, 0, 0}, {objfix(1), 0, 0}, {0, objfix(1), 0}};
        n.polygons = {{1, 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}};
        f.nodes.push_back(n);
        // The bone that carries the mesh: torso root, hair head, hands arms.
        const size_t bone = m == 0 ? 0 : meshes[m].find("hand") != std::string::npos ? 2 : 1;
        for (uint32_t p = 0; p < 3; p++)
            f.nodes[bone].weights.push_back(
                {objfix(p), objfix(m), 0, uint32_t(bones.size() + m), p, objfix(100.0)});
    }
    for (ObjWriteNode& n : f.nodes)
        if (!n.weights.empty())
            n.kind = OBJNODE_BONE;
    return f;
}

// The skeleton's bones are those of the model installed: none once it is
// taken out, so nothing scales the bones of a freed model.
TEST(BodyModelFiles, TheSkeletonGoesWithTheModel)
{
    rig::startlibrary();
    const std::vector<uint8_t> bytes = writeobjectfile(variantbody(1));
    ObjectInstance* model = loadobject(bytes.data(), bytes.size(), 1, 0);
    ASSERT_NE(model, nullptr);
    setplayermodel(1, model);
    EXPECT_EQ(getskeletonbone(1, 3), findbone(model, "Head"));
    EXPECT_NE(getskeletonbone(1, 3), nullptr);
    setplayermodel(1, nullptr);
    freeobject(model);
    for (int slot = 0; slot < SKELETON_SLOTS; slot++)
        EXPECT_EQ(getskeletonbone(1, slot), nullptr) << slot;
}

class Variants : public ::testing::Test {
protected:
    ObjectInstance* model = nullptr;
    void SetUp() override { rig::startlibrary(); }
    void TearDown() override
    {
        setplayermodel(1, nullptr);
        setplayermodel(2, nullptr);
        freeobject(model);
    }
    ObjectInstance* load(int level)
    {
        const std::vector<uint8_t> bytes = writeobjectfile(variantbody(level));
        model = loadobject(bytes.data(), bytes.size(), 1, 0);
        setplayermodel(level, model);
        mapskeleton(level);
        return model;
    }
    std::vector<std::string> drawn()
    {
        std::vector<std::string> names;
        for (MeshNode* m = model->meshes; m; m = m->next)
            names.push_back(m->name);
        return names;
    }
};

TEST_F(Variants, AtTheMediumLevelHairZeroAndTwoAreOneMesh)
{
    ASSERT_NE(load(1), nullptr) << objectloaderror();
    ASSERT_EQ(prepareplayermodel(1, 1), 1);
    sethandsandhair(1, 0, 0, 0);
    const std::vector<std::string> zero = drawn();
    sethandsandhair(1, 0, 2, 0);
    EXPECT_EQ(drawn(), zero);
    EXPECT_EQ(zero, (std::vector<std::string>{"torso", "hair", "closed_right_hand", "closed_left_hand"}));
    sethandsandhair(1, 3, 3, 0);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"torso", "dread", "gk_open_right_hand", "gk_open_left_hand"}));
    EXPECT_EQ(model->meshcount, 4);
}

// The texture set-up converts the coordinates of the polygons in the mesh
// list; a variant left out of it kept its file coordinates and drew from far
// outside its texture once worn.
TEST_F(Variants, EveryVariantCanBeListedOnceForTheTextureSetUp)
{
    ASSERT_NE(load(1), nullptr) << objectloaderror();
    ASSERT_EQ(prepareplayermodel(1, 1), 1);
    sethandsandhair(1, 2, 1, 0);
    linkallvariants(1);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"torso", "hair", "long", "dread", "closed_right_hand",
                                                 "closed_left_hand", "open_right_hand", "open_left_hand",
                                                 "gk_closed_right_han", "gk_closed_left_hand",
                                                 "gk_open_right_hand", "gk_open_left_hand"}));
    EXPECT_EQ(model->meshcount, 12);
    sethandsandhair(1, 3, 3, 0);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"torso", "dread", "gk_open_right_hand", "gk_open_left_hand"}));
    EXPECT_EQ(model->meshcount, 4);
}

// After the texture set-up every pair of hands hung behind the one before: a
// figure wearing any but the last pair drew the others too, with points its
// pose never reached, as stripes to where another figure had stood.
TEST_F(Variants, AfterTheTextureSetUpAFigureDrawsOnlyItsOwnHands)
{
    ASSERT_NE(load(1), nullptr) << objectloaderror();
    ASSERT_EQ(prepareplayermodel(1, 1), 1);
    linkallvariants(1);
    const char* pairs[4][2] = {{"closed_right_hand", "closed_left_hand"},
                               {"open_right_hand", "open_left_hand"},
                               {"gk_closed_right_han", "gk_closed_left_hand"},
                               {"gk_open_right_hand", "gk_open_left_hand"}};
    for (int hands : {0, 1, 2, 3, 0}) {
        SCOPED_TRACE(hands);
        sethandsandhair(1, hands, 1, 0);
        EXPECT_EQ(drawn(), (std::vector<std::string>{"torso", "long", pairs[hands][0], pairs[hands][1]}));
        EXPECT_EQ(model->meshcount, 4);
        // What is drawn is what the skin blocks pose.
        EXPECT_EQ(model->skincount, model->meshcount);
    }
}

TEST_F(Variants, AtTheHighLevelEachChoiceHasItsOwnMeshAndPoints)
{
    ASSERT_NE(load(2), nullptr) << objectloaderror();
    ASSERT_EQ(prepareplayermodel(2, 2), 1);
    sethandsandhair(2, 0, 0, 0);
    EXPECT_EQ(drawn()[1], "shaved");
    sethandsandhair(2, 3, 2, 0);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"torso", "hair", "gk_open_right_hand1", "gk_open_left_hand"}));
    // The skin blocks carry only the drawn meshes' points: one block per
    // mesh, three points each.
    ASSERT_EQ(model->skincount, 4);
    for (int32_t b = 0; b < model->skincount; b++) {
        int32_t points = 0;
        for (const SkinSegmentEntry* e = model->skin[b].entries; e; e = e->next)
            points += e->fullcount + e->partialcount;
        EXPECT_EQ(points, 3) << b;
    }
}

TEST_F(Variants, APoseTurnsTheMappedBonesAndScalesTheirPivots)
{
    ASSERT_NE(load(1), nullptr);
    ASSERT_NE(getskeletonbone(1, 3), nullptr);
    EXPECT_EQ(getskeletonbone(1, 6), nullptr);
    MotionPose pose{};
    pose.bone[3] = {65536, 2 * 65536, -65536, 0, 1, 2, 3, 4};
    applypose(&pose, 1);
    const BoneNode* head = getskeletonbone(1, 3);
    EXPECT_EQ(head->pose[0], 1);
    EXPECT_EQ(head->pose[3], 4);
    EXPECT_FLOAT_EQ(head->pivot.x, 4.0f);
    EXPECT_FLOAT_EQ(head->pivot.y, 8.0f);
    EXPECT_FLOAT_EQ(head->pivot.z, -4.0f);
    // A joint the motion gives no place keeps the model's own: our motions
    // move the root alone. The root takes the pose's place even at 0.
    const BoneNode* arm = getskeletonbone(1, SKELETONSLOT_LEFTLOWERARM);
    ASSERT_NE(arm, nullptr);
    EXPECT_FLOAT_EQ(arm->pivot.y, 30.0f);
    EXPECT_FLOAT_EQ(getskeletonbone(1, 0)->pivot.y, 0.0f);
    resetbones(model);
    EXPECT_EQ(head->pose[3], 65536);
}

TEST(LevelsOfDetail, TheZoomSetsTheDistances)
{
    const struct {
        int32_t zoom, nearz, farz;
    } cases[] = {{0, 4200, 13700}, {2000, 4200, 13700}, {3750, 3337, 11850}, {5500, 2474, 10000},
                 {10000, 2474, 10000}};
    for (const auto& c : cases) {
        setplayerlod(c.zoom);
        int32_t n = 0, f = 0;
        getplayerlod(&n, &f);
        EXPECT_EQ(n, c.nearz) << c.zoom;
        EXPECT_EQ(f, c.farz) << c.zoom;
    }
}

TEST(LevelsOfDetail, TheDepthChoosesTheLevelUnlessAliensAreOn)
{
    setplayerlod(5500);
    EXPECT_EQ(chooseplayerlod(10000), 1);
    EXPECT_EQ(chooseplayerlod(10001), 0);
    EXPECT_EQ(chooseplayerlod(2474), 2);
    EXPECT_EQ(chooseplayerlod(2475), 1);
    const uint8_t before = scenetest::liveoptions()[OPTIONBYTE_CHEATS];
    scenetest::liveoptions()[OPTIONBYTE_CHEATS] = CHEAT_ALIENMODEL;
    EXPECT_EQ(chooseplayerlod(30000), 2);
    scenetest::liveoptions()[OPTIONBYTE_CHEATS] = before;
}

TEST(DrawList, NearAndParkedFiguresStayOut)
{
    EXPECT_FALSE(figureculled({0.0f, 0.0f, 0.0f}, 44.0f));
    EXPECT_TRUE(figureculled({0.0f, 0.0f, 0.0f}, 43.99f));
    EXPECT_TRUE(figureculled({65536.0f, 65536.0f, 65536.0f}, 5000.0f));
    EXPECT_TRUE(figureculled({28672.0f, 0.0f, 0.0f}, 5000.0f));
    EXPECT_FALSE(figureculled({28671.0f, 0.0f, -28671.0f}, 5000.0f));
}

TEST(DrawList, TheDepthNeverReachesTheFigureNumber)
{
    EXPECT_EQ(figurelistentry(3, 1234.7f), (3u << 16) | 1234u);
    EXPECT_EQ(figurelistentry(3, 70000.0f), (3u << 16) | 65535u);
    EXPECT_EQ(figurelistentry(3, 1.0e9f), (3u << 16) | 65535u);
    EXPECT_EQ(figurelistentry(22, -5.0f), 22u << 16);
}

TEST(JerseyPalettes, ASixBitChannelBecomesEightBits)
{
    EXPECT_EQ(palettechannel(63, 0x22, 0x24), 252);
    EXPECT_EQ(palettechannel(63, 0x22, 0x2A), 252);
    EXPECT_EQ(palettechannel(252, 0x2A, 0x22), 63);
    EXPECT_EQ(palettechannel(17, 0x24, 0x2A), 17);
}

class KitFiles : public ::testing::Test {
protected:
    TempDir root;
    void SetUp() override
    {
        rig::startlibrary();
        os::setinstalldir(root.dir("Install"));
        ASSERT_EQ(initfiles(), 1);
        setfilechecktable(nullptr, 0);
        initpaths();
        root.put("Install/ingame/player/textures/PK007h.fsh", "kit");
    }
    void TearDown() override
    {
        shutfiletable();
        os::setinstalldir("");
    }
};

TEST_F(KitFiles, AMissingKitFallsBackToTheStandardOnes)
{
    char name[FILESLOT_NAMESIZE];
    kitfilename(name, 7, 0);
    EXPECT_STREQ(name, "PK007h.fsh");
    kitfilename(name, 7, 1);
    EXPECT_STREQ(name, "PK032h.FSH");
    kitfilename(name, 8, 0);
    EXPECT_STREQ(name, "PK041h.FSH");
}

// The render set-up of two teams; team 0 flags its keeper when keeper >= 0.
void installsetup(int keeper, uint16_t team0id)
{
    MatchRenderSetup s{};
    for (int t = 0; t < 2; t++) {
        s.teams[t].onpitch = 11;
        s.teams[t].startingplayers = 11;
        const uint16_t id = t ? 20 : team0id;
        s.teams[t].team[50] = uint8_t(id);
        s.teams[t].team[51] = uint8_t(id >> 8);
        for (int i = 0; i < 11; i++) {
            PlayerRenderEntry& e = s.teams[t].players[i];
            e.info[0] = uint8_t(100 * t + i + 1);
            e.info[10] = uint8_t(i % 4);
            e.info[11] = 1;
            e.info[12] = 11;
            e.info[33] = uint8_t(i + 1);
        }
    }
    if (keeper >= 0)
        s.teams[0].players[keeper].goalkeeper = 1;
    restorematchsetup(&s);
}

// Jersey palettes of 6-bit entries: in each variant's pair of shapes the
// entry i of row r holds (r, i, variant).
std::vector<uint8_t> jerseypalettes()
{
    std::vector<ShapeBankEntry> entries;
    for (int variant : {8, 16})
        for (int half = 0; half < 2; half++) {
            std::vector<uint8_t> rgb(768);
            for (int e = 0; e < 256; e++) {
                rgb[size_t(3 * e)] = uint8_t(16 * half + e / 16);
                rgb[size_t(3 * e + 1)] = uint8_t(e % 16);
                rgb[size_t(3 * e + 2)] = uint8_t(variant);
            }
            std::vector<uint8_t> shape = buildshapebytes(SHAPE_8BIT, 1, 1, {0});
            appendclut(shape, CLUT_VGA24, 256, rgb);
            char name[24];
            std::snprintf(name, sizeof name, "%.2d%.2d", variant, half);
            entries.push_back({name, shape});
        }
    std::vector<uint8_t> bank;
    EXPECT_TRUE(buildshapebank(entries, bank));
    return bank;
}

class JerseyRows : public KitFiles {
protected:
    std::vector<uint8_t> hulg;
    void SetUp() override
    {
        KitFiles::SetUp();
        const std::vector<uint8_t> bank = jerseypalettes();
        root.put("Install/ingame/player/textures/paljer.fsh", std::string(bank.begin(), bank.end()));
        loadslot(17, -1);
        ASSERT_TRUE(getfileslot(17)->loaded);
        loadjerseypalettes();
        hulg = buildshapebytes(SHAPE_8BIT, 1, 1, {0});
        appendclut(hulg, CLUT_RGB24, 256, std::vector<uint8_t>(768, 200));
    }
    void TearDown() override
    {
        freejerseypalettes();
        freeallslots();
        KitFiles::TearDown();
    }
    // Entry e of the kit palette: red, green, blue.
    std::array<int, 3> entry(int e)
    {
        int type = 0, count = 0;
        const uint8_t* p = getshapepalette(reinterpret_cast<ShapeHeader*>(hulg.data()), &type, &count, 1);
        return {p[3 * e], p[3 * e + 1], p[3 * e + 2]};
    }
};

TEST_F(JerseyRows, SkinAndHairColourCodesPickTheirRows)
{
    installsetup(-1, 20);   // figure 2: skin code 2, hair colour code 1
    updatefigures(1, 1);
    ASSERT_EQ(figurerecord(2).skin, 2);
    ASSERT_EQ(figurerecord(2).haircolour, 1);
    ShapeHeader* palette = reinterpret_cast<ShapeHeader*>(hulg.data());
    const struct {
        int32_t skin, hair, skinrow, hairrow;
    } cases[] = {
        {-1, -1, 25, 28},      // the figure's own codes
        {0, 3, 23, 30},        // overrides
        {9, 7, 23, 30},        // beyond the tables: the rows before stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skin * 100 + c.hair);
        setfigurecolours(palette, 2, c.skin, c.hair);
        for (int i = 0; i < 16; i++) {
            // Six bits become eight; the software variant's rows.
            EXPECT_EQ(entry(i), (std::array<int, 3>{4 * c.skinrow, 4 * i, 4 * 8})) << i;
            EXPECT_EQ(entry(16 + i), (std::array<int, 3>{4 * c.hairrow, 4 * i, 4 * 8})) << i;
        }
        EXPECT_EQ(entry(32), (std::array<int, 3>{200, 200, 200}));
    }
}

TEST(FigureRecords, WithoutAFlaggedKeeperTheIndexIsTheCount)
{
    installsetup(-1, 20);
    updatefigures(1, 1);
    EXPECT_EQ(getkeeperindex(0), 11);
    EXPECT_EQ(getfigurecount(0), 11);
    for (int f = 0; f < 11; f++)
        EXPECT_FALSE(isfigurekeeper(f)) << f;
}

TEST(FigureRecords, TheKeeperHasGlovedHandsAndEveryoneTheirLook)
{
    installsetup(4, 20);
    updatefigures(1, 1);
    EXPECT_EQ(getkeeperindex(0), 4);
    EXPECT_TRUE(isfigurekeeper(4));
    EXPECT_EQ(figurerecord(4).hands[0], 3);
    EXPECT_EQ(figurerecord(4).hands[1], 2);
    EXPECT_EQ(figurerecord(5).hands[0], 1);
    EXPECT_EQ(figurerecord(5).hands[1], 0);
    EXPECT_EQ(figurerecord(5).hairmodel, 3);
    EXPECT_EQ(figurerecord(5).shirt, 6);
    EXPECT_EQ(figurerecord(5).skin, 1);
    EXPECT_EQ(figurerecord(12).playerid, 102);
    // A team of the oldest era plays with goalkeeper hands throughout.
    installsetup(4, 861);
    updatefigures(1, 1);
    EXPECT_EQ(figurerecord(5).hands[0], 3);
    EXPECT_EQ(figurerecord(16).hands[0], 1);
}

TEST(FigureRecords, ANewKeeperTakesTheKeepersKitButKeepsHisFaceAndBack)
{
    rig::startlibrary();
    // A body of three materials: a kit part, a face and a shirt back.
    ObjWriteFile f = variantbody(1);
    f.materials = {{0, 200, 40, 40, "ljer"}, {0, 200, 40, 40, "mdfa"}, {0, 200, 40, 40, "mjbx"}};
    const std::vector<uint8_t> bytes = writeobjectfile(f);
    ObjectInstance* body = loadobject(bytes.data(), bytes.size(), 1, 0);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->materialcount, 3);
    for (int level = 0; level < BODY_LEVELS; level++)
        setplayermodel(level, body);
    installsetup(0, 20);
    updatefigures(1, 1);
    // Each figure's words name the figure they were bound for.
    auto tag = [](int figure, int level, int material) { return TextureHandle(1000 * figure + 10 * level + material); };
    for (int figure : {0, 3})
        for (int level = 0; level < BODY_LEVELS; level++)
            for (int m = 0; m < 3; m++)
                figurerecord(figure).materials[level][m].texture = tag(figure, level, m);
    // Figure 3 goes in goal.
    installsetup(3, 20);
    updatefigures(0, 0);
    EXPECT_EQ(getkeeperindex(0), 3);
    for (int level = 0; level < BODY_LEVELS; level++) {
        EXPECT_EQ(figurerecord(3).materials[level][0].texture, tag(0, level, 0));
        EXPECT_EQ(figurerecord(0).materials[level][0].texture, tag(3, level, 0));
        for (int m : {1, 2}) {
            EXPECT_EQ(figurerecord(3).materials[level][m].texture, tag(3, level, m));
            EXPECT_EQ(figurerecord(0).materials[level][m].texture, tag(0, level, m));
        }
    }
    // A forced update (the opening) trades nothing.
    installsetup(0, 20);
    updatefigures(1, 1);
    EXPECT_EQ(figurerecord(3).materials[0][0].texture, tag(0, 0, 0));
    for (int level = 0; level < BODY_LEVELS; level++)
        setplayermodel(level, nullptr);
    freeobject(body);
}

}  // namespace

namespace {

TEST(FigureFlush, QuadsOrFlatMaterialsTakeTheGeneralFlush)
{
    rig::startlibrary();
    // The variant body: textured triangles only, once its material draws.
    const std::vector<uint8_t> tris = writeobjectfile(variantbody(1));
    ObjectInstance* body = loadobject(tris.data(), tris.size(), 1, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(modelhasflatmaterials(body));
    body->materials[0].drawmode = 3;
    EXPECT_FALSE(modelhasflatmaterials(body));
    freeobject(body);
    // The cube has quads.
    const std::vector<uint8_t> cube = writeobjectfile(sampleobjectcube());
    ObjectInstance* quads = loadobject(cube.data(), cube.size(), 1, 0);
    ASSERT_NE(quads, nullptr);
    for (int32_t i = 0; i < quads->materialcount; i++)
        quads->materials[i].drawmode = 3;
    EXPECT_TRUE(modelhasflatmaterials(quads));
    freeobject(quads);
}

}  // namespace


namespace {

// A 4-bit glyph image whose pixel x of row y holds level (x + y) % 16, packed
// as fonts keep it: the left pixel of a byte in its low half.
std::vector<uint8_t> glyphimage(int w, int h)
{
    const int rowbytes = (w + 1) / 2;
    std::vector<uint8_t> rows(size_t(rowbytes * h), 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            rows[size_t(y * rowbytes + x / 2)] |= uint8_t(((x + y) % 16) << (x & 1 ? 4 : 0));
    return buildshapebytes(0x7a, w, h, rows);
}

TEST(FontTextures, LevelsBecomeTexelsOfEachFormatAndOnlyWhatFitsIsCopied)
{
    const std::vector<uint8_t> bytes = glyphimage(300, 100);
    const auto* image = reinterpret_cast<const ShapeHeader*>(bytes.data());
    ASSERT_EQ(shapewidth(image), 300);
    const int32_t size = fonttexturesize(300, 100);
    ASSERT_EQ(size, 256);
    const struct {
        int32_t format, bytes;
        uint32_t (*texel)(uint32_t level);
    } cases[] = {
        {8, 1, [](uint32_t v) { return v * 16 + 15; }},
        {2, 1, [](uint32_t v) { return v; }},
        {7, 2, [](uint32_t v) { return v << 12 | 0x0FFFu; }},
        {6, 4, [](uint32_t v) { return (17 * v) << 24 | 0xFFFFFFu; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const std::vector<uint8_t> t = convertglyphimage(image, c.format, size);
        ASSERT_EQ(t.size(), size_t(256 * 256 * c.bytes));
        auto at = [&](int x, int y) {
            uint32_t v = 0;
            std::memcpy(&v, t.data() + size_t((y * 256 + x) * c.bytes), size_t(c.bytes));
            return v;
        };
        for (int y : {0, 7, 99})
            for (int x : {0, 1, 130, 255})
                EXPECT_EQ(at(x, y), c.texel(uint32_t((x + y) % 16))) << x << "," << y;
        // Below the image the texture stays clear.
        EXPECT_EQ(at(10, 100), 0u);
    }
    // Four bits: the left pixel in the low half of its byte.
    const std::vector<uint8_t> t = convertglyphimage(image, 1, size);
    ASSERT_EQ(t.size(), size_t(128 * 256));
    EXPECT_EQ(t[size_t(128 * 3 + 2)], uint8_t((8 << 4) | 7));   // row 3, pixels 4 and 5: levels 7 and 8
}

TEST(FontTextures, TheSizeIsAPowerOfTwoFrom32To256)
{
    const struct {
        int32_t w, h, size;
    } cases[] = {{33, 20, 64}, {300, 100, 256}, {10, 4, 32}, {32, 32, 32}, {100, 129, 256}, {0, 0, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(fonttexturesize(c.w, c.h), c.size) << c.w << " x " << c.h;
}

// A driver's texture and palette formats, none taken until a test says so.
struct DriverFormats {
    uint32_t textures[9] = {}, cluts[5] = {};
    DriverAbout about{};
    DriverFormats()
    {
        about.numtexturetypes = 8;
        about.texturetypes = textures;
        about.numcluttypes = 4;
        about.cluttypes = cluts;
    }
};

TEST(FontTextures, TheFormatFollowsThePreferenceAndThePaletteFormat)
{
    DriverFormats formats;
    uint32_t* textures = formats.textures;
    uint32_t* cluts = formats.cluts;
    DriverAbout& about = formats.about;
    int32_t palette = -1;
    EXPECT_EQ(choosefonttextureformat(&about, &palette), 0);   // would end with "Unsupported texture type"
    EXPECT_EQ(palette, 0);
    textures[1] = textures[2] = TEXTUREFORMAT_SUPPORTED;
    EXPECT_EQ(choosefonttextureformat(&about, &palette), 0);   // 1 and 2 need palette format 4
    textures[6] = TEXTUREFORMAT_SUPPORTED;
    EXPECT_EQ(choosefonttextureformat(&about, &palette), 6);
    cluts[4] = TEXTUREFORMAT_SUPPORTED;
    EXPECT_EQ(choosefonttextureformat(&about, &palette), 1);
    EXPECT_EQ(palette, 4);
    textures[7] = TEXTUREFORMAT_SUPPORTED;
    EXPECT_EQ(choosefonttextureformat(&about, &palette), 7);
    textures[8] = TEXTUREFORMAT_SUPPORTED;
    EXPECT_EQ(choosefonttextureformat(&about, &palette), 8);
}

// A driver that takes none of the formats ends the program with its own
// report.
void requirewithoutformats()
{
    DriverFormats formats;
    formats.textures[1] = formats.textures[2] = TEXTUREFORMAT_SUPPORTED;   // both want palette format 4
    os::setmessageboxhook([](const char* text, const char* caption, uint32_t) {
        std::fprintf(stderr, "[%s]\n%s", caption, text);
        return 1;
    });
    int32_t palette = 0;
    requirefonttextureformat(&formats.about, &palette);
}

TEST(FontTexturesDeathTest, NoFormatThatFitsEndsWithTheReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(requirewithoutformats(), ::testing::ExitedWithCode(FATAL_EXITSTATUS),
                "\\[Abort message:\\]\nUnsupported texture type");
}

}  // namespace
