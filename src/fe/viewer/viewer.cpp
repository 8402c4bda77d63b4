// The viewer's scenes: the built-in table, loading a scene's model and
// textures, the commands the screens send, and drawing a scene.
#include "fe/viewer/viewer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "fe/viewer/mascot.h"
#include "fe/viewer/matrices.h"
#include "fe/viewer/viewerfiles.h"
#include "fe/viewer/zbuckets.h"
#include "lib/core/memory.h"
#include "lib/gfx/display.h"
#include "lib/gfx/pixconv.h"
#include "lib/gfx/shape.h"
#include "shell/loader.h"

namespace {

constexpr uint32_t VIEWER_MEMFLAGS = 16;
constexpr int MASCOT_BALLNODE = 66;
constexpr int MASCOT_SCALENODE = 67;
constexpr float SPIN_STEP = 0.003f;

#define STADIUM(name)                                                                                        \
    ViewerScene                                                                                              \
    {                                                                                                        \
        "fe\\pack\\" name ".pak", "fe\\" name ".mdl", "fe\\" name ".fsh", nullptr, nullptr, nullptr, nullptr, 0, \
            1, nullptr, {0, 0, -350}, 0, {0, 0, 0}, 0, 96, 0.95f, 128, 208, 0                                \
    }

const ViewerScene builtin[VIEWER_SCENES] = {
    STADIUM("irwif"), STADIUM("corvf"), STADIUM("brisf"), STADIUM("dunef"), STADIUM("estaf"),
    STADIUM("falkf"), STADIUM("galef"), STADIUM("junaf"), STADIUM("ardef"), STADIUM("haldf"),
    {"fe\\pack\\velmf.pak", "fe\\velmf.mdl", "fe\\velmf.fsh", nullptr, nullptr, nullptr, nullptr, 0, 1, nullptr,
     {0, -13, -55}, 0, {0, 0, 0}, 0, 96, 1.0f, 128, 128, 0},
    {"fe\\pack\\lpolybf.pak", "fe\\lpolybf.mdl", "fe\\lpolybf.fsh", mascothandler, nullptr, nullptr, nullptr, 0, 0,
     nullptr, {0, 4.8828125f, -36.861083984375f}, 0, {0, 0, 0.5f}, 0, 12, 0.75f, 568, 368, 0},
};

#undef STADIUM

ViewerScene scenes[VIEWER_SCENES] = {
    builtin[0], builtin[1], builtin[2], builtin[3], builtin[4],  builtin[5],
    builtin[6], builtin[7], builtin[8], builtin[9], builtin[10], builtin[11],
};
ViewerMaterial materials[VIEWER_SCENES][VIEWER_MATERIALS];
ViewerTextureName texturenames[VIEWER_SCENES][VIEWER_MATERIALS];
float spin = 0;
int enabled = 0;

bool validscene(int scene)
{
    return scene >= 0 && scene < VIEWER_SCENES;
}

void resetmaterials(int scene)
{
    for (ViewerMaterial& m : materials[scene])
        m = ViewerMaterial{-1, 0, 0, 0, 0, nullptr};
    for (ViewerTextureName& t : texturenames[scene])
        t = ViewerTextureName{0, nullptr};
}

// The converted texture of a name: from the cache (up to its first free
// entry), else from the bank, converted and cached. Null when neither has it.
ShapeHeader* findtexture(int scene, const void* bank, const uint8_t name[4])
{
    uint32_t id;
    std::memcpy(&id, name, 4);
    ViewerTextureName* cache = texturenames[scene];
    int free = 0;
    for (; free < VIEWER_MATERIALS && (cache[free].name & 0xFF); free++)
        if (cache[free].name == id)
            return cache[free].texture;
    if (!bank || free >= VIEWER_MATERIALS)
        return nullptr;
    const uint32_t count = getshapecount(bank);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t entry[2] = {0, 0};
        getshapename(bank, i, entry);
        if (std::memcmp(entry, name, 4) != 0)
            continue;
        const int bpp = displaysettings.bpp == 15 ? 15 : 16;
        ShapeHeader* converted = convertshapebpp(getshapeentry(bank, i), bpp);
        if (!converted)
            return nullptr;
        cache[free] = ViewerTextureName{id, converted};
        return converted;
    }
    return nullptr;
}

void* loadtextures(const ViewerScene& s)
{
    void* bank = loadpackedgamefile(s.packedtextures, VIEWER_MEMFLAGS);
    if (!bank)
        bank = loadgamefile(s.textures, VIEWER_MEMFLAGS);
    if (bank && !checkshapebank(bank, getmemsize(bank))) {
        std::fprintf(stderr, "loadviewerscene - TEXTURE BANK %s REFUSED\n", s.textures);
        freememadr(bank);
        return nullptr;
    }
    return bank;
}

void entermaterials(int scene, const ViewerModel* model, const void* bank)
{
    for (uint32_t i = 0; i < model->materialcount; i++) {
        const MdlMaterial& f = model->materials[i];
        ViewerMaterial& m = materials[scene][i];
        if (f.kind == MDLMAT_COLOUR) {
            m = ViewerMaterial{0, uint8_t(f.colour >> 16), uint8_t(f.colour >> 8), uint8_t(f.colour), 0, nullptr};
        } else if (f.kind == MDLMAT_TEXTURE) {
            m = ViewerMaterial{1, 255, 255, 255, 0, nullptr};
            m.texture = findtexture(scene, bank, f.name);
        }
    }
}

void scaletexturecoordinates(int scene, ViewerModel* model)
{
    for (uint32_t k = 0; k < model->nodecount; k++) {
        ViewerNode& n = model->nodes[k];
        if (n.kind != MDLNODE_MESH)
            continue;
        for (uint32_t i = 0; i < n.polycount; i++) {
            MdlPolygon& p = n.polygons[i];
            const ShapeHeader* t = materials[scene][p.material].texture;
            if (!t)
                continue;
            const float w = float(shapewidth(t)), h = float(shapeheight(t));
            for (int c = 0; c < 3; c++) {
                p.uv[2 * c] *= w;
                p.uv[2 * c + 1] *= h;
            }
        }
    }
}

void setvertexcolours(int scene, ViewerModel* model)
{
    const bool sixteen = displaysettings.bpp == 16;
    for (uint32_t k = 0; k < model->nodecount; k++) {
        ViewerNode& n = model->nodes[k];
        if (n.kind != MDLNODE_MESH)
            continue;
        const uint8_t flag = scene == VIEWER_MASCOT && k != MASCOT_BALLNODE ? 1 : 0;
        for (uint32_t v = 0; v < n.vertexcount; v++) {
            uint8_t* c = n.colours + 4 * v;
            if (sixteen) {
                c[0] >>= 4;
                c[1] >>= 3;
                c[2] >>= 4;
            }
            c[3] = flag;
        }
    }
}

int32_t addclamped(int32_t a, int32_t b)
{
    const int64_t s = int64_t(a) + b;
    return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : int32_t(s);
}

struct Walk {
    const ViewerModel* model;
    const float* pose;   // 8 floats a node, null without one
    uint32_t posenodes;
    bool mascot;
};

const float* nodetransform(const Walk& w, uint32_t node)
{
    return w.pose && node < w.posenodes ? w.pose + 8 * node : w.model->nodes[node].transform;
}

// Pushes the node's transform; the number of matrices pushed.
int pushnode(const Walk& w, uint32_t node)
{
    const float* t = nodetransform(w, node);
    int pushed = pushtranslate(t[4], t[5], t[6]);
    if (w.mascot && w.pose && node == MASCOT_BALLNODE && MASCOT_SCALENODE < w.posenodes) {
        const float* s = w.pose + 8 * MASCOT_SCALENODE;
        FMatrix4 scale;
        makescalematrix(&scale, s[0], s[1], s[2]);
        pushed += pushmatrix(&scale);
    }
    // Zero of either sign leaves the axis out.
    if (t[2] != 0.0f)
        pushed += pushrotatez(t[2]);
    if (t[1] != 0.0f)
        pushed += pushrotatey(t[1]);
    if (t[0] != 0.0f)
        pushed += pushrotatex(t[0]);
    return pushed;
}

void transformnode(const Walk& w, const ViewerNode& n)
{
    const FMatrix4* top = topmatrix();
    if (!top)
        return;
    if (n.kind == MDLNODE_MESH && n.skinned == 0) {
        for (uint32_t v = 0; v < n.vertexcount; v++) {
            float out[3];
            transformpoint(top, &n.vertices[v].x, out);
            n.projected[v].x = truncfloat(out[0] * 256.0f);
            n.projected[v].y = truncfloat(out[1] * 256.0f);
            n.projected[v].z = truncfloat(out[2] * 256.0f);
        }
    } else if (n.kind == MDLNODE_SKIN) {
        for (uint32_t i = 0; i < n.influencecount; i++) {
            const MdlInfluence& in = n.influences[i];
            float out[3];
            transformpoint(top, in.position, out);
            MdlProjected& p = w.model->nodes[in.mesh].projected[in.vertex];
            p.x = addclamped(p.x, truncfloat(in.weight * out[0] * 2.56f));
            p.y = addclamped(p.y, truncfloat(in.weight * out[1] * 2.56f));
            p.z = addclamped(p.z, truncfloat(in.weight * out[2] * 2.56f));
        }
    }
}

}  // namespace

// ---- scenes -------------------------------------------------------------------------------------

ViewerScene* getviewerscene(int scene)
{
    return validscene(scene) ? &scenes[scene] : nullptr;
}

const ViewerMaterial* getviewermaterials(int scene)
{
    return validscene(scene) ? materials[scene] : nullptr;
}

const ViewerTextureName* getviewertexturenames(int scene)
{
    return validscene(scene) ? texturenames[scene] : nullptr;
}

namespace {

// The scene takes the model in `file` (freed when refused); 1 when it did.
int bindscene(int scene, uint8_t* file, uint32_t size)
{
    ViewerScene& s = scenes[scene];
    resetmaterials(scene);
    ViewerModel* model = bindviewermodel(file, size);
    if (!model) {
        freememadr(file);
        return 0;
    }
    s.modeldata = model;
    s.materialcount = int32_t(model->materialcount);
    return 1;
}

void finishscene(int scene, void* bank)
{
    ViewerModel* model = scenes[scene].modeldata;
    entermaterials(scene, model, bank);
    // The converted shapes stay; the bank goes.
    if (bank)
        freememadr(bank);
    scaletexturecoordinates(scene, model);
    setvertexcolours(scene, model);
}

}  // namespace

void loadviewerscene(int scene)
{
    if (!validscene(scene) || scenes[scene].modeldata)
        return;
    ViewerScene& s = scenes[scene];
    uint8_t* file = static_cast<uint8_t*>(loadgamefile(s.model, VIEWER_MEMFLAGS));
    if (!file)
        return;
    if (!bindscene(scene, file, getmemsize(file))) {
        // The screen goes on without its model.
        std::fprintf(stderr, "loadviewerscene %d - MODEL %s REFUSED\n", scene, s.model);
        return;
    }
    void* bank = s.textures ? loadtextures(s) : nullptr;
    if (s.handler)
        s.handler(scene, s.handlerdata, 0);
    if (s.textures)
        finishscene(scene, bank);
}

int adoptviewermodel(int scene, uint8_t* file, uint32_t size, void* bank)
{
    if (bank && !checkshapebank(bank, getmemsize(bank))) {
        freememadr(bank);
        bank = nullptr;
    }
    if (!validscene(scene) || scenes[scene].modeldata || !file || !bindscene(scene, file, size)) {
        if (bank)
            freememadr(bank);
        return 0;
    }
    finishscene(scene, bank);
    return 1;
}

void freeviewerscene(int scene)
{
    if (!validscene(scene))
        return;
    ViewerScene& s = scenes[scene];
    for (ViewerTextureName& t : texturenames[scene]) {
        if (t.texture)
            freememadr(t.texture);
        t = ViewerTextureName{0, nullptr};
    }
    for (ViewerMaterial& m : materials[scene])
        m.texture = nullptr;
    if (s.handler)
        s.handler(scene, s.handlerdata, 1);
    s.handlerdata = nullptr;
    s.sequence = nullptr;
    s.pose = nullptr;
    freeviewermodel(s.modeldata);
    s.modeldata = nullptr;
}

void resetviewerscenes()
{
    for (int s = 0; s < VIEWER_SCENES; s++) {
        freeviewerscene(s);
        scenes[s] = builtin[s];
        resetmaterials(s);
    }
    spin = 0;
    enabled = 0;
    resetviewerboxes();
}

void setvieweractive(int scene, int flag)
{
    if (validscene(scene))
        scenes[scene].active = flag;
}

void placeviewerscene(int scene, int x, int y)
{
    if (!validscene(scene))
        return;
    scenes[scene].screenx = x;
    scenes[scene].screeny = y;
}

int isvieweranimloaded(int row)
{
    return mascothasrow(row);
}

void sendviewercommand(int scene, int command)
{
    if (!validscene(scene) || !scenes[scene].handler || command < 10)
        return;
    scenes[scene].handler(scene, scenes[scene].handlerdata, command);
}

void setviewerenabled(int flag)
{
    enabled = flag;
}

int isviewerenabled()
{
    return enabled;
}

void advancemascot()
{
    ViewerScene& s = scenes[VIEWER_MASCOT];
    if (enabled && s.handler)
        s.handler(VIEWER_MASCOT, s.handlerdata, 2);
}

float getviewerspin()
{
    return spin;
}

void setviewerspin(float turns)
{
    spin = turns;
}

// ---- drawing ----------------------------------------------------------------------------------

namespace {

Walk scenewalk(int scene)
{
    const ViewerScene& s = scenes[scene];
    const uint32_t posenodes = s.pose ? getmemsize(s.pose) / SQF_NODEBYTES : 0;
    return Walk{s.modeldata, reinterpret_cast<const float*>(s.pose), posenodes, scene == VIEWER_MASCOT};
}

void drawnodetree(const Walk& w, int32_t node)
{
    for (; node >= 0; node = w.model->nodes[node].sibling) {
        const ViewerNode& n = w.model->nodes[node];
        w.model->visited[node] = 1;
        const int pushed = pushnode(w, uint32_t(node));
        transformnode(w, n);
        if (n.child >= 0)
            drawnodetree(w, n.child);
        for (int i = 0; i < pushed; i++)
            popmatrix();
    }
}

}  // namespace

int pushviewernode(int scene, int node)
{
    if (!validscene(scene) || !scenes[scene].modeldata || node < 0 ||
        uint32_t(node) >= scenes[scene].modeldata->nodecount)
        return 0;
    return pushnode(scenewalk(scene), uint32_t(node));
}

void drawviewerscene(int scene)
{
    if (!validscene(scene))
        return;
    ViewerScene& s = scenes[scene];
    ViewerModel* model = s.modeldata;
    // An active scene whose model did not load has nothing to draw.
    if (!s.active || !model || (scene == VIEWER_MASCOT && !s.pose))
        return;
    resetmatrixstack();
    float rotation[3] = {0, 0, 0};
    if (s.cameramode == 0) {
        if (s.sequence) {
            const SqfInfo info = readsequenceinfo(s.sequence);
            const float angles[3] = {-info.anglex, info.angley + 0.5f, 0.5f};
            setviewercamera(info.eye, angles);
        } else {
            setviewercamera(s.eye, s.angles);
        }
    } else {
        setviewercamera(s.eye, s.angles);
        if (enabled)
            spin += SPIN_STEP;
        rotation[0] = 0.55f;
        rotation[1] = spin;
    }
    buildviewmatrix();
    pushviewmatrix();
    FMatrix4 modelmatrix;
    identitymatrix(&modelmatrix);
    rotatematrixxyz(&modelmatrix, rotation);
    scalematrixuniform(&modelmatrix, s.scale);
    pushmatrix(&modelmatrix);

    for (uint32_t k = 0; k < model->nodecount; k++) {
        const ViewerNode& n = model->nodes[k];
        if (n.kind == MDLNODE_MESH && n.skinned)
            std::memset(n.projected, 0, n.vertexcount * sizeof(MdlProjected));
    }
    const Walk w = scenewalk(scene);
    std::memset(model->visited, 0, model->nodecount);
    for (uint32_t k = 0; k < model->nodecount; k++)
        if (!model->visited[k])
            drawnodetree(w, int32_t(k));
    popmatrix();
    popmatrix();
    clearzbuckets();

    const bool noball = scene == VIEWER_MASCOT && getmascotstate().ballflag == 0;
    for (uint32_t k = 0; k < model->nodecount; k++) {
        const ViewerNode& n = model->nodes[k];
        if (n.kind != MDLNODE_MESH || (noball && k == MASCOT_BALLNODE))
            continue;
        projectviewervertices(n.projected, n.vertexcount);
        bucketmeshpolygons(model, int(k), s.depthdivisor);
    }
    drawzbuckets(model, scene, s.cameramode == 0 ? VIEWERBOX_MASCOT : VIEWERBOX_SCENES);
}
