// Viewer models come from the install tree: any bytes taken as a model, with
// a small texture bank, must be refused or drawn whole into a 16-bit window,
// as a spinning scene and as the mascot with a pose of any values, with
// nothing read or written outside the file, its tables and the window.
//
// An input is the model's bytes; its last bytes serve as the pose too. See
// tests/fuzzing.h for the two ways to run it.
#include <algorithm>
#include <cstring>

#include "fe/viewer/mascot.h"
#include "fe/viewer/viewer.h"
#include "fuzzing.h"
#include "lib/core/memory.h"
#include "lib/gfx/wins.h"
#include "testarena.h"
#include "viewermodels.h"

namespace {

void* copyblock(const char* name, const void* data, size_t size)
{
    void* block = reservememadr(name, int32_t(size ? size : 1), 0);
    if (block && size)
        std::memcpy(block, data, size);
    return block;
}

void* texturebank()
{
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> px(3 * 5 * 2);
        for (size_t i = 0; i < px.size(); i++)
            px[i] = uint8_t(i * 37);
        std::vector<uint8_t> bank;
        buildshapebank({{"chk", viewertest::checkershape(0xFF00FF, 0x00FF00)},
                        {"t1", buildshapebytes(SHAPE_16BIT, 3, 5, px)}},
                       bank);
        return bank;
    }();
    return copyblock("FUZZBANK", image.data(), image.size());
}

// The scene draws twice (spinning on), then goes.
void drawtwice(int scene)
{
    setvieweractive(scene, 1);
    drawviewerscene(scene);
    drawviewerscene(scene);
    invalidatesceneboxes(nullptr);
    invalidatemascotbox(nullptr);
}

const char* checkmodel(const uint8_t* data, size_t size)
{
    static WindowRecord* window = nullptr;
    static const bool up = [] {
        if (!testarenaup())
            return false;
        setrowspacewords(ROWSPACE_WORDS);
        initrow();
        // Small: every triangle is clipped to it, and large ones draw fast.
        window = createwindow(160, 120, 16, 0);
        return window != nullptr;
    }();
    if (!up)
        return "no arena or window";
    if (size > 256 * 1024)
        return nullptr;
    setcurrentwindow(window);
    setviewerenabled(1);
    for (int scene : {4, VIEWER_MASCOT}) {
        auto* file = static_cast<uint8_t*>(copyblock("FUZZMDL", data, size));
        if (!file)
            return "no memory for the model";
        if (!adoptviewermodel(scene, file, uint32_t(size), texturebank()))
            break;
        if (scene == VIEWER_MASCOT) {
            // A pose of whatever the file's tail holds, for up to 80 nodes.
            const size_t bytes = std::min<size_t>(size, 80 * SQF_NODEBYTES) & ~size_t(SQF_NODEBYTES - 1);
            ViewerScene* s = getviewerscene(scene);
            s->pose = bytes ? static_cast<uint8_t*>(copyblock("FUZZPOSE", data + size - bytes, bytes)) : nullptr;
            setmascotballflag(int(size & 1));
            placeviewerscene(scene, 80, 60);
            drawtwice(scene);
            if (s->pose)
                freememadr(s->pose);
            s->pose = nullptr;
        } else {
            placeviewerscene(scene, 80, 60);
            drawtwice(scene);
        }
    }
    nullwindow();
    resetviewerscenes();
    return nullptr;
}

std::vector<FuzzBytes> modelseeds()
{
    std::vector<FuzzBytes> seeds{buildviewermodel(viewertest::cubemodel()),
                                 buildviewermodel(viewertest::mascotmodel())};
    // A skinned mesh under a skin node, nested.
    MdlSpec m;
    m.materials.push_back({MDLMAT_TEXTURE, 0, "t1"});
    m.materials.push_back({MDLMAT_COLOUR, 0x123456, ""});
    MdlNodeSpec mesh = viewertest::meshnode();
    mesh.skinned = 1;
    viewertest::addquad(mesh, 0, {-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {0, 0, -1});
    mesh.child = 1;
    MdlNodeSpec skin;
    skin.kind = MDLNODE_SKIN;
    skin.rotation[1] = 0.1f;
    for (uint32_t v = 0; v < 4; v++)
        skin.influences.push_back(MdlInfluenceSpec{{float(v), 2, 3}, 0, v, 60});
    skin.child = 2;
    MdlNodeSpec plain = viewertest::meshnode();
    viewertest::addquad(plain, 1, {0, 0, 0}, {0, 9, 0}, {9, 9, 0}, {9, 0, 0}, {0, 0, 1});
    m.nodes = {mesh, skin, plain};
    seeds.push_back(buildviewermodel(m));
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(ViewerModelFuzz, checkmodel, modelseeds)
