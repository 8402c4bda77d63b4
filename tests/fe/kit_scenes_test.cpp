// The data set's 3D viewer scenes where the screens show them: each scene
// loads, and the area its drawing takes (projected, not drawn) over a full
// turn, the mascot's over every frame of every sequence, lies inside the
// object that hosts it on every screen that shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fe/engine/feres.h"
#include "fe/engine/flowscreens.h"
#include "fe/viewer/mascot.h"
#include "fe/viewer/viewer.h"
#include "fe/viewer/viewerfiles.h"
#include "fe/viewer/zbuckets.h"
#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/io/files.h"
#include "os/files.h"
#include "shell/loader.h"
#include "kittree.h"
#include "streamrest.h"

#if defined(VAROVM_GAME_DIR)
namespace {

struct SceneRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The named objects of a loose layout with their rectangles.
std::map<std::string, SceneRect> sceneobjects(const std::string& screen)
{
    std::ifstream in(std::string(VAROVM_GAME_DIR) + "/fe/layouts/" + screen + ".LAY", std::ios::binary);
    std::map<std::string, SceneRect> found;
    SceneRect r;
    std::string name;
    auto keep = [&] {
        if (!name.empty())
            found[name] = r;
        r = SceneRect{};
        name.clear();
    };
    std::string line;
    while (std::getline(in, line, '\r')) {
        std::string key, value;
        kittree::statement(line, key, value);
        if (!key.empty() && key[0] == '[')
            keep();
        else if (key == "OBJECTNAME")
            name = value;
        else if (key == "XPOSITION")
            r.x = std::stoi(value);
        else if (key == "YPOSITION")
            r.y = std::stoi(value);
        else if (key == "WIDTH" || key == "BOXWIDTH")
            r.width = std::stoi(value);
        else if (key == "HEIGHT" || key == "BOXHEIGHT")
            r.height = std::stoi(value);
    }
    keep();
    return found;
}

struct Bounds {
    int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
    void add(const ViewerBox& b)
    {
        left = std::min(left, int(b.left));
        top = std::min(top, int(b.top));
        right = std::max(right, int(b.right));
        bottom = std::max(bottom, int(b.bottom));
    }
    bool inside(const SceneRect& r) const
    {
        return left >= r.x && top >= r.y && right < r.x + r.width && bottom < r.y + r.height;
    }
};

std::ostream& operator<<(std::ostream& out, const Bounds& b)
{
    return out << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
}

// The bytes of a sequence file of the kit, by its game path ("fe\\bdn1_1.sqf").
std::vector<uint8_t> kitsequence(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    std::ifstream in(std::string(VAROVM_GAME_DIR) + "/" + name, std::ios::binary);
    return streamrest<std::vector<uint8_t>>(in);
}

class FeKitScenes : public ::testing::Test {
protected:
    void SetUp() override
    {
        kittree::open();
        ASSERT_FALSE(HasFatalFailure());
        resetviewerscenes();
        setviewerenabled(1);
    }
    void TearDown() override
    {
        resetviewerscenes();
        setmascotloadseed(0);
        kittree::close();
    }
    // The area of a spinning scene placed at (x, y) over a full turn.
    static Bounds turnbounds(int scene, int x, int y)
    {
        placeviewerscene(scene, x, y);
        Bounds b;
        for (int step = 0; step < 64; step++) {
            setviewerspin(float(step) / 64);
            drawviewerscene(scene);
            const ViewerBox box = getviewerbox(VIEWERBOX_SCENES, 0);
            EXPECT_TRUE(box.valid) << "scene " << scene;
            b.add(box);
        }
        return b;
    }
};

// The ten stadiums on the match settings screens and the tournament hub
// ("stad" places them, "sare" hosts them), the trophy on the final's page
// and the closing page ("vmps" places it, "velm" hosts it).
TEST_F(FeKitScenes, EachSceneTurnsInsideItsHost)
{
    struct Host {
        const char* screen;
        const char* place;
        const char* area;
        int firstscene, lastscene;
    };
    const Host hosts[] = {
        {"feflow08", "stad", "sare", 0, 9}, {"feflow51", "stad", "sare", 0, 9}, {"feflow20", "stad", "sare", 0, 9},
        {"feflow26", "vmps", "velm", 10, 10}, {"feflow27", "vmps", "velm", 10, 10},
    };
    for (const Host& h : hosts) {
        const auto objects = sceneobjects(h.screen);
        ASSERT_TRUE(objects.count(h.place) && objects.count(h.area)) << h.screen;
        const SceneRect place = objects.at(h.place), area = objects.at(h.area);
        for (int scene = h.firstscene; scene <= h.lastscene; scene++) {
            loadviewerscene(scene);
            ASSERT_NE(getviewerscene(scene)->modeldata, nullptr) << "scene " << scene;
            setvieweractive(scene, 1);
            const Bounds b = turnbounds(scene, place.x + place.width / 2, place.y + place.height / 2);
            EXPECT_TRUE(b.inside(area)) << h.screen << " scene " << scene << " takes " << b << ", its host "
                                        << area.x << "," << area.y << " " << area.width << "x" << area.height;
            freeviewerscene(scene);
        }
    }
}

// Every scene's textures come packed, as the viewer looks for them first,
// and unpack to the loose bank beside them.
TEST_F(FeKitScenes, EverySceneHasItsPackedTextures)
{
    for (int scene = 0; scene < VIEWER_SCENES; scene++) {
        const ViewerScene* s = getviewerscene(scene);
        const std::unique_ptr<void, int (*)(void*)> packed(loadpackedgamefile(s->packedtextures, 0), freemem);
        const std::unique_ptr<void, int (*)(void*)> loose(loadgamefile(s->textures, 0), freemem);
        ASSERT_NE(packed, nullptr) << s->packedtextures;
        ASSERT_NE(loose, nullptr) << s->textures;
        ASSERT_EQ(getmemsize(packed.get()), getmemsize(loose.get())) << s->packedtextures;
        EXPECT_EQ(std::memcmp(packed.get(), loose.get(), getmemsize(loose.get())), 0) << s->packedtextures;
    }
}

// The mascot over every frame of every sequence file, posed as the step
// machine poses it, lies inside "masc" on every screen that has one.
TEST_F(FeKitScenes, TheMascotStaysInsideItsHostOnEveryScreen)
{
    loadviewerscene(VIEWER_MASCOT);
    ViewerScene* s = getviewerscene(VIEWER_MASCOT);
    ASSERT_NE(s->modeldata, nullptr);
    setvieweractive(VIEWER_MASCOT, 1);
    uint8_t* const ownpose = s->pose;
    const uint8_t* const ownsequence = s->sequence;
    Bounds b;
    std::vector<std::string> files;
    for (int r = 0; r < MASCOT_ROWS; r++)
        if (std::find(files.begin(), files.end(), getmascotrow(r)->file) == files.end())
            files.push_back(getmascotrow(r)->file);
    int frames = 0;
    for (const std::string& name : files) {
        const std::vector<uint8_t> file = kitsequence(name);
        const uint32_t nodes = checkviewersequence(file.data(), uint32_t(file.size()), 0);
        ASSERT_GT(nodes, 0u) << name;
        const SqfInfo info = readsequenceinfo(file.data());
        // The viewer sizes a pose by its block, as the game reserves it.
        const std::unique_ptr<uint8_t, int (*)(void*)> pose(
            static_cast<uint8_t*>(reservememadr("TESTPOSE", int32_t(nodes * SQF_NODEBYTES), 0)), freemem);
        ASSERT_NE(pose, nullptr) << name;
        auto decoder = std::make_unique<FrameDecoder>();
        initframedecoder(decoder.get(), file.data() + SQF_HEADER, uint32_t(file.size() - SQF_HEADER), info.frames,
                         nodes * SQF_NODEBYTES);
        s->sequence = file.data();
        s->pose = pose.get();
        for (uint32_t f = 0; f < info.frames; f++) {
            ASSERT_EQ(decodeframe(decoder.get(), f, pose.get()), 0) << name << " frame " << f;
            drawviewerscene(VIEWER_MASCOT);
            const ViewerBox box = getviewerbox(VIEWERBOX_MASCOT, 0);
            ASSERT_TRUE(box.valid) << name << " frame " << f;
            b.add(box);
            frames++;
        }
    }
    s->pose = ownpose;
    s->sequence = ownsequence;
    EXPECT_GT(frames, 48);
    int hosts = 0;
    for (const FlowScreen* screen = frontendscreens; screen->name; screen++) {
        const auto objects = sceneobjects(screen->name);
        if (!objects.count("masc"))
            continue;
        hosts++;
        const SceneRect m = objects.at("masc");
        EXPECT_TRUE(b.inside(m)) << screen->name << ": the mascot takes " << b << ", its host " << m.x << ","
                                 << m.y << " " << m.width << "x" << m.height;
    }
    EXPECT_GT(hosts, 10);
}

// The mascot is one skinned mesh and the ball: at rest (each bone at its
// node's own place) every vertex of the skin lies where the mesh has it, its
// shares adding up to the whole, so no pose tears the skin or pulls a vertex
// towards the eye. The ball is a mesh of its own, drawn or not by the flag.
TEST_F(FeKitScenes, TheMascotIsOneSkinBoundToItsBonesAtRest)
{
    loadviewerscene(VIEWER_MASCOT);
    const ViewerModel* m = getviewerscene(VIEWER_MASCOT)->modeldata;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->nodecount, 68u);
    EXPECT_EQ(m->nodes[66].kind, MDLNODE_MESH);
    EXPECT_EQ(m->nodes[66].skinned, 0u);
    EXPECT_EQ(m->nodes[67].kind, MDLNODE_EMPTY);
    int skins = 0, bones = 0;
    for (uint32_t k = 0; k < m->nodecount; k++) {
        skins += m->nodes[k].kind == MDLNODE_MESH && m->nodes[k].skinned;
        bones += m->nodes[k].kind == MDLNODE_SKIN;
    }
    ASSERT_EQ(skins, 1);
    EXPECT_GE(bones, 6);
    const uint32_t skin = m->nodes[0].kind == MDLNODE_MESH ? 0 : 1;
    const ViewerNode& mesh = m->nodes[skin];
    ASSERT_NE(mesh.skinned, 0u);
    std::vector<float> whole(mesh.vertexcount, 0.0f);
    for (uint32_t k = 0; k < m->nodecount; k++) {
        const ViewerNode& bone = m->nodes[k];
        if (bone.kind != MDLNODE_SKIN)
            continue;
        // The bones turn nothing at rest.
        EXPECT_EQ(bone.transform[0], 0.0f);
        EXPECT_EQ(bone.transform[1], 0.0f);
        EXPECT_EQ(bone.transform[2], 0.0f);
        for (uint32_t i = 0; i < bone.influencecount; i++) {
            const MdlInfluence& in = bone.influences[i];
            ASSERT_EQ(in.mesh, skin) << "bone " << k;
            const MdlVertex& v = mesh.vertices[in.vertex];
            const float rest[3] = {v.x, v.y, v.z};
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(bone.transform[4 + c] + in.position[c], rest[c], 1e-4f)
                    << "bone " << k << " vertex " << in.vertex;
            whole[in.vertex] += in.weight;
        }
    }
    for (uint32_t v = 0; v < mesh.vertexcount; v++)
        EXPECT_NEAR(whole[v], 100.0f, 1e-3f) << "vertex " << v;
}

// The sequence files hold more than the mascot's budget, so which rows a
// load takes is a matter of chance: every load ends within the budget with
// the rows it always takes, and two seeds of the choice take different rows.
// The kick-aways end with the ball gone (nothing of it is drawn even where
// the ball is shown), the others keep it.
TEST_F(FeKitScenes, TheKickAwaysEndWithoutTheBallAndTheRowsOutgrowTheBudget)
{
    uint64_t total = 0;
    for (int r = 0; r < MASCOT_ROWS; r++)
        total += kitsequence(getmascotrow(r)->file).size();
    EXPECT_GT(total, MASCOT_BUDGET);
    std::vector<int> chosen[2];
    for (int k = 0; k < 2; k++) {
        if (k)
            freeviewerscene(VIEWER_MASCOT);
        setmascotloadseed(uint32_t(k + 1));
        loadviewerscene(VIEWER_MASCOT);
        ASSERT_NE(getviewerscene(VIEWER_MASCOT)->modeldata, nullptr);
        // The sequences and the rest block hold the budget between them.
        EXPECT_LT(getmascotsequencebytes(), MASCOT_BUDGET);
        EXPECT_EQ(getmascotsequencebytes() + getmascotleftbytes(), MASCOT_BUDGET);
        for (int row = 0; row < MASCOT_ROWS; row++) {
            if (getmascotrow(row)->loadclass == 1) {
                EXPECT_EQ(isvieweranimloaded(row), 1) << row;
            }
            if (isvieweranimloaded(row))
                chosen[k].push_back(row);
        }
    }
    EXPECT_NE(chosen[0], chosen[1]);
    ViewerScene* s = getviewerscene(VIEWER_MASCOT);
    setvieweractive(VIEWER_MASCOT, 1);
    uint8_t* const ownpose = s->pose;
    const uint8_t* const ownsequence = s->sequence;
    const MascotState before = getmascotstate();
    // The polygons drawn of the row's frame, with the ball shown and not.
    auto polygons = [&](int row, uint32_t frame, int ball) {
        const std::string name = getmascotrow(row)->file;
        const std::vector<uint8_t> file = kitsequence(name);
        const uint32_t nodes = checkviewersequence(file.data(), uint32_t(file.size()), 0);
        EXPECT_GT(nodes, 0u) << name;
        const SqfInfo info = readsequenceinfo(file.data());
        EXPECT_EQ(info.frames, uint32_t(getmascotrow(row)->last - getmascotrow(row)->first + 1)) << name;
        const std::unique_ptr<uint8_t, int (*)(void*)> pose(
            static_cast<uint8_t*>(reservememadr("TESTPOSE", int32_t(std::max(nodes, 1u) * SQF_NODEBYTES), 0)),
            freemem);
        auto decoder = std::make_unique<FrameDecoder>();
        initframedecoder(decoder.get(), file.data() + SQF_HEADER, uint32_t(file.size() - SQF_HEADER), info.frames,
                         nodes * SQF_NODEBYTES);
        EXPECT_EQ(decodeframe(decoder.get(), frame, pose.get()), 0) << name;
        s->sequence = file.data();
        s->pose = pose.get();
        setmascotballflag(ball);
        drawviewerscene(VIEWER_MASCOT);
        s->sequence = ownsequence;
        s->pose = ownpose;
        return getzbucketcount();
    };
    for (int row : {3, 18, 27, 10, 47}) {
        SCOPED_TRACE("row " + std::to_string(row));
        const uint32_t last = uint32_t(getmascotrow(row)->last - getmascotrow(row)->first);
        EXPECT_GT(polygons(row, 1, 1), polygons(row, 1, 0)) << "the ball at the start";
        if (getmascotrow(row)->kind == 0) {
            EXPECT_EQ(polygons(row, last, 1), polygons(row, last, 0)) << "the ball at the end";
        } else {
            EXPECT_GT(polygons(row, last, 1), polygons(row, last, 0)) << "the ball at the end";
        }
    }
    setmascotballflag(before.ballflag);
}

}  // namespace
#endif
