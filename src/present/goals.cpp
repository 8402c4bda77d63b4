/*
 * Loads goal models scaled to the pitch and placed at its two ends, and lends grid meshes that
 * stand in for net panels near the ball. loadgoal records each panel's corners in world space;
 * buildnetmeshes makes the two grids. seednetcorners then picks the goal on the ball's side,
 * writes the panel's corners into a grid and returns its points, drawnet adds that grid for the
 * same goal, and releasenetcorners ends the loan. Apart from this, the blend tables mix palette
 * colours toward a grass colour for certain palette indices.
 */
#include "present/goals.h"
#include "match/calltrace.h"

#include <cstring>
#include <vector>

#include "lib/core/memory.h"
#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"
#include "match/matchstate.h"
#include "present/ball.h"
#include "present/display.h"
#include "present/fileslots.h"
#include "present/materials.h"
#include "present/maths3d.h"
#include "present/objects.h"
#include "present/objwrite.h"
#include "present/palettes.h"
#include "present/pitch.h"
#include "present/polyengine.h"
#include "present/rendersetup.h"
#include "present/venue.h"

namespace {

constexpr int ITEM_MISC = 17;
// Indexed by loadgoal's kind: in the starting item table these are net.pc, net_b.pc, net_l.pc and
// net_r.pc.
constexpr int GOAL_ITEMS[4] = {12, 42, 43, 44};
const uint8_t GRASS[3] = {144, 168, 101};

// Model units; four corners per panel: back, side A, side B.
const FVector3 panelcorners[NETPANELS][4] = {
    {{-2.36f, 1.6f, 0.76f}, {2.36f, 1.6f, 0.76f}, {2.36f, 0.0f, 1.52f}, {-2.36f, 0.0f, 1.52f}},
    {{2.36f, 1.6f, 0.76f}, {2.36f, 1.6f, 0.0f}, {2.36f, 0.0f, 0.0f}, {2.36f, 0.0f, 1.52f}},
    {{-2.36f, 1.6f, 0.0f}, {-2.36f, 1.6f, 0.76f}, {-2.36f, 0.0f, 1.52f}, {-2.36f, 0.0f, 0.0f}},
};

// The name serves as lookup key, node name, material name and the name of the shape in the misc
// bank, so changing it affects all four.
struct NetMesh {
    const char* name;
    int32_t columns, rows;
    ObjectInstance* object;
};

// ballside is -1 while no grid is lent. The rowcontext entries point into blend and are valid only
// as long as it is.
struct GoalState {
    FVector3 corners[2][NETPANELS][4] = {};
    NetMesh meshes[2] = {{"net2", 16, 8, nullptr}, {"net3", 3, 8, nullptr}};
    int32_t ballside = -1;
    uint8_t* blend = nullptr;
    const uint8_t* rowcontext[256] = {};
};
GoalState goals;

NetMesh* meshnamed(const char* name)
{
    for (NetMesh& m : goals.meshes)
        if (namesequal(m.name, name))
            return &m;
    return nullptr;
}

bool named(const ObjectMaterial* m, const char* name)
{
    // Only the first four characters are compared, so a longer material name with the same
    // beginning matches too.
    return m && std::strncmp(m->name, name, 4) == 0 && std::strlen(name) <= 4;
}

// The posts' polygons go first, so the goal's frame is drawn before its net.
void postsfirst(MeshNode* mesh)
{
    // Posts gather below front while i walks down from the end. With net, post, net, post, the
    // last post swaps with the first net, giving post, post, net, net. The order within each group
    // may change.
    int32_t front = 0;
    for (int32_t i = mesh->polygoncount - 1; i > front; i--) {
        if (!named(mesh->polygons[i].material, "post"))
            continue;
        while (front < i && named(mesh->polygons[front].material, "post"))
            front++;
        if (front >= i)
            break;
        std::swap(mesh->polygons[i], mesh->polygons[front]);
        front++;
    }
}

}  // namespace

int namesequal(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

ObjectInstance* loadgoal(int32_t goal, int32_t* scale, int32_t* range, int32_t kind)
{
    if (kind < 0 || kind > 3 || goal < 0 || goal > 1)
        return nullptr;
    uint32_t size = 0;
    const void* data = getitemdata(GOAL_ITEMS[kind], &size);
    ObjectInstance* object = data ? loadobject(data, size, 0, 0) : nullptr;
    if (!object || !object->meshes)
        return object ? freeobject(object) : nullptr;
    MeshNode* mesh = object->meshes;
    postsfirst(mesh);
    for (int32_t i = 0; i < mesh->polygoncount; i++)
        if (named(mesh->polygons[i].material, "ball"))
            mesh->polygons[i].word = 0;
    // Only the first mesh is measured, but the factor scales the whole object.
    float low = 9999.0f, high = 0.0f;
    for (int32_t i = 0; i < mesh->pointcount; i++) {
        low = mesh->points[i].y < low ? mesh->points[i].y : low;
        high = mesh->points[i].y > high ? mesh->points[i].y : high;
    }
    const int32_t height = matchstate.pitch.goalheight > 0 ? matchstate.pitch.goalheight * 4 : 1;
    // With a goalheight of 8 and a model 1.6 high, the factor is 32 / 1.6 = 20. A model without
    // height keeps its size.
    const float factor = high > low ? float(height) / (high - low) : 1.0f;
    scaleobject(object, factor);
    const MatchRenderSetup* rs = getmatchrendersetup();
    const int32_t d = rs->pitchlength * 4 / 2;
    ObjectMatrix place;
    anglematrix(&place, 0, goal == 1 ? 512 : 0, 0);
    // Goal 0 goes to positive z and goal 1 to negative z; a pitchlength of 100 puts them at 200
    // and -200. seednetcorners relies on these signs.
    const FVector3 at = {0.0f, 0.0f, float(goal == 0 ? d : -d)};
    setviewtranslation(&place, &at);
    // The points themselves are moved into world space, so the goal needs no placement of its own
    // when drawn.
    for (MeshNode* m = object->meshes; m; m = m->next)
        transformpoints(&place, m->pointcount, m->points, m->points);
    const int32_t page = getmisc1page();
    if (page >= 0)
        bindobjectmaterials(object, &page, 1, nullptr, 0, nullptr, 0);
    // The panel corners take the same factor and placement as the model, so a lent grid meets the
    // goal's frame.
    for (int p = 0; p < NETPANELS; p++) {
        FVector3 scaled[4];
        for (int k = 0; k < 4; k++)
            scaled[k] = {panelcorners[p][k].x * factor, panelcorners[p][k].y * factor,
                         panelcorners[p][k].z * factor};
        transformpoints(&place, 4, scaled, goals.corners[goal][p]);
    }
    if (scale)
        *scale = int32_t(factor);
    if (range) {
        // Three quarters of half the width: a pitchwidth of 60 gives 120, then 90, and the range
        // is 90 to -90.
        const int32_t w = (rs->pitchwidth * 4 / 2) * 75 / 100;
        range[0] = w;
        range[1] = -w;
    }
    return object;
}

const FVector3* getnetcorners(int32_t goal, int32_t panel)
{
    return goals.corners[goal & 1][panel >= 0 && panel < NETPANELS ? panel : 0];
}

void netquadpoints(int32_t q, int32_t columns, uint32_t* out)
{
    // Each row has one quad fewer than points, so a point is skipped per finished row. With 16
    // columns, quad 15 starts at point 16 and uses 16, 17, 33 and 32. There must be at least 2
    // columns, or this divides by zero.
    const uint32_t a = uint32_t(q + q / (columns - 1));
    out[0] = a;
    out[1] = a + 1;
    out[2] = a + 1 + uint32_t(columns);
    out[3] = a + uint32_t(columns);
}

void buildnetmeshes()
{
    // Releases the former grids, so the build can be repeated; it also ends any loan.
    freenetmeshes();
    ShapeHeader* none[1];
    void* misc = getitemshapes(ITEM_MISC, none, 0);
    for (NetMesh& m : goals.meshes) {
        ObjWriteFile file;
        file.materials = {{6, 0, 0, 5, m.name}};
        ObjWriteNode node;
        node.kind = OBJNODE_MESH;
        node.name = m.name;
        // All points start at the origin; the shape comes later, from seednetcorners and its
        // caller. net2 has 128 points and 105 quads, net3 has 24 and 14.
        node.points.assign(size_t(m.columns * m.rows), {0, 0, 0});
        const int32_t quads = (m.columns - 1) * (m.rows - 1);
        for (int32_t q = 0; q < quads; q++) {
            uint32_t p[4];
            netquadpoints(q, m.columns, p);
            ObjWritePolygon poly;
            poly.word = 1;
            poly.material = 0;
            for (uint32_t i : p)
                poly.vertices.push_back({i, 0, 0});
            node.polygons.push_back(poly);
        }
        file.nodes.push_back(node);
        const std::vector<uint8_t> bytes = writeobjectfile(file);
        m.object = loadobject(bytes.data(), bytes.size(), 0, 0);
        // A grid that fails to load stays null, which seednetcorners and drawnet both check for.
        if (!m.object)
            continue;
        ObjectMaterial& mat = m.object->materials[0];
        mat.drawmode = 6;
        mat.colour = 5;
        // Without the misc bank the grid is still built, only with no shape.
        mat.shape = misc ? findshape(misc, m.name) : nullptr;
    }
}

void freenetmeshes()
{
    for (NetMesh& m : goals.meshes) {
        if (m.object)
            freeobject(m.object);
        m.object = nullptr;
    }
    goals.ballside = -1;
}

ObjectInstance* getnetmesh(const char* name)
{
    NetMesh* m = meshnamed(name);
    return m ? m->object : nullptr;
}

FVector3* seednetcorners(int32_t kind, int32_t* columns, int32_t* rows)
{
    const char* name = kind == 4 ? "net2" : kind == 2 || kind == 3 ? "net3" : nullptr;
    if (!name)
        return nullptr;
    NetMesh* m = meshnamed(name);
    if (!m || !m->object || !m->object->meshes)
        return nullptr;
    FVector3 ball;
    getballposition(&ball);
    // Matches the placement in loadgoal: negative z means goal 1, and a ball exactly at 0 counts
    // for goal 0.
    goals.ballside = ball.z < 0.0f ? 1 : 0;
    const int32_t panel = kind == 4 ? NETPANEL_BACK : kind == 2 ? NETPANEL_SIDEB : NETPANEL_SIDEA;
    const FVector3* c = goals.corners[goals.ballside][panel];
    FVector3* points = m->object->meshes->points;
    // Only the four outer points are set, going round as the panel corners do: 0, 15, 127 and 112
    // in net2. The points between are left to the caller.
    points[0] = c[0];
    points[m->columns - 1] = c[1];
    points[m->columns * m->rows - 1] = c[2];
    points[m->columns * (m->rows - 1)] = c[3];
    *columns = m->columns;
    *rows = m->rows;
    static const int32_t modes[3][2] = {{2, 6}, {3, 7}, {1, 5}};   // kinds 2, 3, 4
    // Goal 1's values are goal 0's plus 4: the back panel, kind 4, gives 1 or 5. The 0 and 4 in
    // releasenetcorners are the values without a lent panel.
    setgoalpart(goals.ballside, modes[kind - 2][goals.ballside]);
    return points;
}

void releasenetcorners()
{
    setgoalpart(0, 0);
    setgoalpart(1, 4);
    goals.ballside = -1;
}

int32_t getnetballside()
{
    return goals.ballside;
}

// The lent grid holds world points, as the goal's own do: it is seen through
// the same view (taken as the camera's space, it hung as a pale panel in
// front of the camera, over the grass beside the goal).
void drawnet(int32_t goal, int32_t kind, const ObjectMatrix* view)
{
    // Draws only for the goal whose panel was lent; after releasenetcorners neither goal matches.
    if (goal != goals.ballside || !view)
        return;
    ObjectInstance* mesh = kind == 2 || kind == 3 ? getnetmesh("net3") : kind == 4 ? getnetmesh("net2") : nullptr;
    if (!mesh)
        return;
    addobject(mesh, view);
}

void makeblendtable(uint8_t* table, int32_t level, const uint8_t* palette, const uint8_t* colour)
{
    for (int i = 0; i < 256; i++) {
        uint8_t mixed[3];
        for (int c = 0; c < 3; c++) {
            // The level sets the colour's share in steps of 32/255. At level 4, a palette value of
            // 200 and a colour value of 144 give (200 * 127 + 144 * 128) / 255 = 171.
            const int32_t v = (palette[3 * i + c] * (255 - 32 * level) + colour[c] * 32 * level) / 255;
            mixed[c] = uint8_t(v > 255 ? 255 : v);
        }
        // The mix is turned back into a palette index, so the table maps index to index.
        table[i] = uint8_t(nearestentrycolour(mixed, PALTYPE_RGB));
    }
}

void makenetblendtables()
{
    freenetblendtables();
    goals.blend = static_cast<uint8_t*>(reservememadr("AANET", NETBLEND_BYTES, 0));
    if (!goals.blend)
        return;
    // Table 0 maps each index to itself, for palette indices that get no blending. With tables 1
    // to 7 after it, the block must hold 2048 bytes.
    for (int i = 0; i < 256; i++)
        goals.blend[i] = uint8_t(i);
    const uint8_t* palette = getpalette24();
    for (int k = 1; k < 8; k++)
        makeblendtable(goals.blend + 256 * k, k, palette, GRASS);
    // Indices 187 to 193 select tables 1 to 7, so 190 uses table 4; the others get the identity
    // table.
    for (int i = 0; i < 256; i++)
        goals.rowcontext[i] = goals.blend + (i >= 187 && i <= 193 ? 256 * (i - 186) : 0);
    setrowcontext(goals.rowcontext);
}

void freenetblendtables()
{
    if (goals.blend) {
        // The row context is taken away before the block is freed, as its entries point into that
        // block.
        setrowcontext(nullptr);
        freememadr(goals.blend);
    }
    goals.blend = nullptr;
}

const uint8_t* getnetblendtables()
{
    return goals.blend;
}

void lookupgoalshapes()
{
    notepending("lookupgoalshapes", 0);
}

void initgoaltextures()
{
    notepending("initgoaltextures", 0);
}
