// Object files come from the install tree and are drawn: any byte string is
// refused by the object loader, or gives an instance whose materials bind to
// a page's pictures and whose polygons draw, in software into a window and
// on a 3D card (with prebuilt meshes), without a byte read or written outside
// the file, the instance, the pictures or the window, and without undefined
// arithmetic on the file's values. The file lies in a block of the game's
// arena, as the file slots hold it. See tests/fuzzing.h for the two ways to
// run it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzzing.h"
#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"
#include "lib/gfx/wins.h"
#include "lib/korven/dtexture.h"
#include "lib/korven/korven.h"
#include "present/display.h"
#include "present/materials.h"
#include "present/objects.h"
#include "present/objwrite.h"
#include "present/polyengine.h"
#include "present/softpoly.h"
#include "present/texpages.h"
#include "testarena.h"

namespace {

constexpr int WINDOW = 96;

// A card that takes every texture and draws nothing.
struct NullCard {
    DriverEntryTable saved = korven;
    int32_t savedcard = use3dcard, savedtype = drivertype;
    const DriverAbout* savedabout = driverabout;
    DriverAbout about{};
    uint32_t types[12];
    NullCard()
    {
        korven = DriverEntryTable{};
        korven.KORVEN_talloc = [](int32_t, int32_t, int32_t, int32_t, int32_t) -> TextureHandle {
            static TextureHandle next;
            return ++next;
        };
        korven.KORVEN_tupdate = [](TextureHandle t, const void*, const void*) -> TextureHandle { return t; };
        korven.KORVEN_treset = []() -> int32_t { return 1; };
        korven.KORVEN_settexture = [](TextureHandle) -> int32_t { return 1; };
        korven.KORVEN_setstate = [](int32_t, intptr_t) -> int32_t { return 1; };
        korven.KORVEN_drawtri = [](const DriverVertex*, const DriverVertex*, const DriverVertex*) {};
        korven.KORVEN_drawquad = [](const DriverVertex*, const DriverVertex*, const DriverVertex*,
                                    const DriverVertex*) {};
        korven.KORVEN_drawtrimesh = [](int32_t, const DriverVertex*, const int32_t*) {};
        for (uint32_t& t : types)
            t = 1;
        about.numtexturetypes = 12;
        about.texturetypes = types;
        use3dcard = 1;
        drivertype = DRIVERTYPE_3DFX;
        driverabout = &about;
        DTEX_disable();
    }
    ~NullCard()
    {
        korven = saved;
        use3dcard = savedcard;
        drivertype = savedtype;
        driverabout = savedabout;
    }
};

// A bank image kept in a named memory block; null when it cannot be made.
void* fuzzbank(const std::vector<ShapeBankEntry>& entries)
{
    std::vector<uint8_t> image;
    if (!buildshapebank(entries, image))
        return nullptr;
    void* block = reservememadr("OBJBANK", int32_t(image.size()), 0);
    if (block)
        std::memcpy(block, image.data(), image.size());
    return block;
}

// Points spread over the window (and a little past it), from their index: the
// polygons of any instance take some of every shape and size.
std::vector<ProjectedPoint> projection(const ObjectInstance* o)
{
    int64_t count = o->pointtotal + o->blendedcount;
    for (const MeshNode* m = o->meshes; m; m = m->next)
        count = std::max<int64_t>(count, m->pointcount);
    std::vector<ProjectedPoint> points(size_t(std::min<int64_t>(count, 4096) + 1));
    for (size_t i = 0; i < points.size(); i++) {
        const uint32_t h = uint32_t(i) * 2654435761u;
        points[i] = {float(int(h % 130) - 17), float(int((h >> 8) % 130) - 17), 0.2f + float((h >> 16) % 50) / 100,
                     1.0f};
    }
    return points;
}

void drawinstance(ObjectInstance* o)
{
    std::vector<ProjectedPoint> points = projection(o);
    std::vector<uint8_t> codes(points.size(), 0);
    for (MeshNode* m = o->meshes; m; m = m->next) {
        // Only meshes whose every point index has a projection are drawn:
        // the engine's own callers project every point of an instance.
        bool inside = true;
        for (int32_t q = 0; q < m->polygoncount && inside; q++)
            for (uint32_t v = 0; v < m->polygons[q].count; v++)
                inside = inside && m->polygons[q].point[v] < points.size();
        if (inside)
            drawpolygons3d(m, points.data(), codes.data(), 0);
    }
}

const char* drawinsoftware(const void* file, size_t size, void* bank8)
{
    use3dcard = 0;
    resetpages();
    const int32_t page = makepage("soft", bank8, 64, 64, 0, 0, 0, 0);
    ObjectInstance* o = loadobject(file, size, 0, 0);
    if (!o) {
        freecanvases();
        return nullptr;
    }
    bindobjectmaterials(o, &page, 1, nullptr, 0, nullptr, 0);
    WindowRecord* w = createwindow(WINDOW, WINDOW, 8, 0);
    if (!w) {
        freeobject(o);
        freecanvases();
        return "no window";
    }
    setcurrentwindow(w);
    if (initpolyengine(4200, 4200, 1, 1, 0) == 1) {
        drawinstance(o);
        flushpolygons();
        shutpolyengine();
    }
    nullwindow();
    freewindow(w);
    freeobject(o);
    freecanvases();
    return nullptr;
}

const char* drawonacard(const void* file, size_t size, void* bank16)
{
    NullCard card;
    resetpages();
    const int32_t page = makepage("card", bank16, 64, 64, 0, 0, 1, 0);
    ObjectInstance* o = loadobject(file, size, 1, 0);
    if (!o) {
        releasetextures();
        return nullptr;
    }
    bindobjectmaterials(o, &page, 1, nullptr, 1, nullptr, 0);
    if (initpolyengine(4200, 4200, 1, 0, 0) == 1) {
        drawinstance(o);
        shutpolyengine();
    }
    freeobject(o);
    releasetextures();
    resetpages();
    return nullptr;
}

const char* checkobject(const uint8_t* data, size_t size)
{
    static const bool up = [] {
        if (!testarenaup())
            return false;
        setrowspacewords(ROWSPACE_WORDS);
        initrow();
        return true;
    }();
    if (!up)
        return "no arena";
    if (size > 64 * 1024)
        return nullptr;
    static void* bank8 = nullptr;
    static void* bank16 = nullptr;
    if (!bank8) {
        std::vector<uint8_t> index(size_t(12 * 7));
        for (size_t i = 0; i < index.size(); i++)
            index[i] = uint8_t(i);
        std::vector<uint8_t> colour(size_t(12 * 7 * 2), 0x5A);
        bank8 = fuzzbank({{"tile", buildshapebytes(SHAPE_8BIT, 12, 7, index, 0, 0, 0, 0)},
                        {"_@x1", buildshapebytes(SHAPE_8BIT, 5, 9, std::vector<uint8_t>(45, 3), 0, 0, 0, 0)}});
        bank16 = fuzzbank({{"tile", buildshapebytes(SHAPE_16BIT, 12, 7, colour, 0, 0, 0, 0)}});
        if (!bank8 || !bank16)
            return "no picture banks";
    }
    void* file = reservememadr("PCMDFILE", static_cast<int32_t>(size), 0);
    if (!file)
        return "no memory for the file";
    std::memcpy(file, data, size);
    const char* broken = drawinsoftware(file, size, bank8);
    if (!broken)
        broken = drawonacard(file, size, bank16);
    freememadr(file);
    use3dcard = 0;
    return broken;
}

std::vector<FuzzBytes> seeds()
{
    ObjWriteFile rigid;
    rigid.materials = {{1, 0, 0, 0, "tile"}, {0, 200, 10, 10, "flat"}, {1, 0, 0, 0, "_ax1"}};
    ObjWriteNode mesh;
    mesh.kind = OBJNODE_MESH;
    mesh.name = "body";
    mesh.points = {{0, 0, 0}, {65536, 0, 0}, {65536, 65536, 0}, {0, 65536, 0}, {32768, 32768, 65536}};
    mesh.polygons = {{1, 0, {{0, 0, 0}, {1, 65536, 0}, {2, 65536, 65536}, {3, 0, 65536}}},
                     {0, 0, {{0, 0, 0}, {1, 65536, 0}, {4, 32768, 65536}}},
                     {1, 2, {{1, 16384, 0}, {2, 49152, 65536}, {4, 0, 32768}}},
                     {0, 1, {{2, 0, 0}, {3, 0, 0}, {4, 0, 0}}}};
    rigid.nodes = {mesh};
    ObjWriteFile skinned = rigid;
    skinned.skinned = 1;
    ObjWriteNode bone;
    bone.kind = OBJNODE_BONE;
    bone.name = "root";
    bone.pivot = {0, 65536, 0};
    for (uint32_t p = 0; p < 5; p++)
        bone.weights.push_back({int32_t(p) * 16384, 0, 0, 0, p, p < 3 ? 100 * 65536 : 50 * 65536});
    ObjWriteNode second = bone;
    second.name = "arm";
    second.parent = 1;
    second.weights = {{0, 0, 0, 0, 3, 50 * 65536}, {0, 0, 0, 0, 4, 50 * 65536}};
    skinned.nodes = {mesh, bone, second};
    return {writeobjectfile(rigid), writeobjectfile(skinned)};
}

}  // namespace

VAROVM_FUZZ_TARGET(ObjectDrawFuzz, checkobject, seeds)
