/*
 * Draws the match ground and its four corner flags. With a 3D card the ground is an object of
 * turf, dirt and wear quads; in software each screen row is cast onto the floor and filled from a
 * 64 x 64 turf image. One static state passes the turf index, pages, shapes and flags between the
 * calls. setturffile comes first, then initpitchwear, whose pages initpitchsurface and
 * initcornerflags bind. initpitchtextures remaps the software turf, so it belongs after the screen
 * palette is finished.
 */
#include "present/pitch.h"

#include <cstdlib>
#include <cstring>

#include "lib/core/maths.h"
#include "lib/gfx/project3d.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/wins.h"
#include "lib/korven/korven.h"
#include "match/matchstate.h"
#include "present/camera.h"
#include "present/classic.h"
#include "present/clip3d.h"
#include "present/display.h"
#include "present/fileslots.h"
#include "present/groundspan.h"
#include "present/maths3d.h"
#include "present/materials.h"
#include "present/objects.h"
#include "present/objwrite.h"
#include "present/palbuilder.h"
#include "present/palettes.h"
#include "present/shadows.h"
#include "present/pitchlines.h"
#include "present/playmatch.h"
#include "present/polyengine.h"
#include "present/rendersetup.h"
#include "present/shellcalls.h"
#include "present/texpages.h"
#include "present/view.h"

namespace {

constexpr int ITEM_FLAG = 14;
constexpr int ITEM_MISC = 17;
constexpr int ITEM_TURF = 18;
constexpr int32_t GROUND_WIDTH = 9200, GROUND_LENGTH = 11600;
constexpr int32_t HORIZON_D = 6000;

struct TurfRow {
    const char* file;
    int first, last;
};
const TurfRow turfs[TURF_ROWS] = {{"turfs0p2.fsh", 1, 28}, {"turfs0p0.fsh", 1, 28}, {"turfs0p1.fsh", 1, 28},
                                  {"turfs0p4.fsh", 1, 28}, {"turfs0p3.fsh", 1, 28}, {"flrlite.fsh", 1, 24},
                                  {"turfs999.fsh", 1, 28}};
// By side kind, then pitch condition, giving a row of turfs, so the order of that table must not
// change alone. Kind 0 gets row 5 under every condition.
const int32_t turfchoice[2][5] = {{5, 5, 5, 5, 5}, {0, 1, 2, 3, 4}};
const char* const wearnames[5] = {"dmg2", "dmg0", "dmg1", "dmg4", "dmg3"};

// Whether a bank's first picture has more than 8 bits a pixel.
bool bankis16bit(const void* bank)
{
    const uint32_t n = getshapecount(bank);
    for (uint32_t i = 0; i < n; i++) {
        const ShapeHeader* s = getshapeentry(bank, i);
        if (s && shapetypebits(s->code) > 0 && !isclutcode(s->code))
            return shapetypebits(s->code) > 8;
    }
    return false;
}

struct PitchState {
    int32_t turfindex = -1;
    ObjectInstance* field = nullptr;
    ShapeHeader* turf[2] = {};
    int32_t misc1 = -1, fieldpage = -1;
    ObjectInstance* flags[4] = {};
    FVector3 flagat[4] = {};
    PitchRowHook rowhook = nullptr;
    bool software = false;
};
PitchState pitch;

// The item's shape bank, null unless it is a sound one.
void* itembank(int item)
{
    ShapeHeader* none[1];
    return getitemshapes(item, none, 0);
}

int alienmodel()
{
    return (getoptionbytes()[OPTIONBYTE_CHEATS] & CHEAT_ALIENMODEL) != 0;
}

int32_t pitchcondition()
{
    return getclassicera() != 0 ? 1 : getmatchrendersetup()->venuethird;
}

void setstate(int32_t key, intptr_t value)
{
    korven.KORVEN_setstate(key, value);
}

// ---- 3D card: the "Field3D" object ----------------------------------------------------------------

// Turf and dirt repeat 15 x 20 times over their quads.
void fieldcoordinates(ObjectInstance* object)
{
    static const float u[4] = {0, 0, 15, 15}, v[4] = {0, 20, 20, 0};
    MeshNode* mesh = object->meshes;
    // Five covers the turf and the four dirt quads, which buildfield puts first; a wear quad comes
    // sixth and is left out of the repeat.
    for (int32_t q = 0; mesh && q < mesh->polygoncount && q < 5; q++)
        for (int i = 0; i < 4; i++) {
            mesh->polygons[q].card.u[i] = u[i];
            mesh->polygons[q].card.v[i] = v[i];
        }
}

// Writes an object file in memory and loads it back through loadobject. Points 0 to 3 are the
// ground's outer corners, 4 to 7 the turf's edge, 8 to 11 the same edge at the wear quad's height.
// It needs the pages from initpitchwear already made; a null result leaves drawfield with nothing
// to draw.
ObjectInstance* buildfield()
{
    const MatchRenderSetup* rs = getmatchrendersetup();
    const bool powervr = drivertype == DRIVERTYPE_POWERVR;
    const int32_t base = powervr ? -32 : 0;
    const int32_t overlay = powervr ? -32 : drivertype == DRIVERTYPE_D3D ? 0 : 6;
    const int32_t ex = GROUND_WIDTH * 2, ez = GROUND_LENGTH * 2, m = 370;
    const int32_t fx = 2 * rs->pitchwidth + m, fz = 2 * rs->pitchlength + m;
    ObjWriteFile file;
    file.materials = {{1, 255, 255, 255, "TTT1"}, {1, 255, 255, 255, "DIRT"}, {1, 255, 255, 255, "dmg3"}};
    ObjWriteNode node;
    node.kind = OBJNODE_MESH;
    node.name = "Field";
    const int32_t xs[4] = {1, -1, -1, 1}, zs[4] = {1, 1, -1, -1};
    // The loader negates x: the file holds it mirrored.
    for (int i = 0; i < 4; i++)
        node.points.push_back({objfix(-xs[i] * ex), objfix(base), objfix(zs[i] * ez)});
    for (int i = 0; i < 4; i++)
        node.points.push_back({objfix(-xs[i] * fx), objfix(base), objfix(zs[i] * fz)});
    for (int i = 0; i < 4; i++)
        node.points.push_back({objfix(-xs[i] * fx), objfix(overlay), objfix(zs[i] * fz)});
    struct Quad {
        uint32_t material, p[4];
    };
    std::vector<Quad> quads = {{0, {6, 5, 4, 7}}, {1, {4, 5, 1, 0}}, {1, {5, 6, 2, 1}},
                               {1, {2, 6, 7, 3}}, {1, {7, 4, 0, 3}}};
    // The wear quad spans the whole turf: without the match condition's wear
    // image (the card keeps only that one in "Misc1") it is not drawn, or it
    // would cover the pitch untextured.
    const TexturePiece* worn = pitch.misc1 >= 0 ? findpiece("dmg3", &pitch.misc1, 1) : nullptr;
    const bool wear = !(powervr && !isnotboardsubtype1()) && !isatiragepro() && !alienmodel() && worn &&
                      worn->key >= 0;
    // Both lists go round the corners in the same direction as the turf quad. PowerVR reuses the
    // turf's own points, since its two heights are equal.
    if (wear)
        quads.push_back(powervr ? Quad{2, {6, 5, 4, 7}} : Quad{2, {8, 11, 10, 9}});
    for (const Quad& q : quads) {
        ObjWritePolygon p;
        p.word = 1;
        p.material = q.material;
        for (uint32_t i : q.p)
            p.vertices.push_back({i, 0, 0});
        node.polygons.push_back(p);
    }
    file.nodes.push_back(node);
    const std::vector<uint8_t> bytes = writeobjectfile(file);
    ObjectInstance* field = loadobject(bytes.data(), bytes.size(), 0, 0);
    if (!field)
        return nullptr;
    const int32_t pages[2] = {pitch.fieldpage, pitch.misc1};
    bindobjectmaterials(field, pages, 2, fieldcoordinates, 1, nullptr, 0);
    return field;
}

void drawfield(const ObjectMatrix* view)
{
    if (!pitch.field)
        return;
    const bool powervr = drivertype == DRIVERTYPE_POWERVR;
    if (powervr)
        setvertexmode(0);
    setstate(KSTATE_DEPTHBIAS, 3000);
    setstate(KSTATE_AROUNDPITCH, 1);
    resetpolyframe();
    addobject(pitch.field, view);
    // Flushed before the states go back, so that the field's polygons are drawn with the bias
    // still set.
    polyflush();
    setstate(KSTATE_AROUNDPITCH, 0);
    setstate(KSTATE_DEPTHBIAS, 0);
    if (powervr)
        setvertexmode(5);
}

// ---- software: the floor caster ---------------------------------------------------------------

int32_t mul16(int32_t a, int32_t b)
{
    return int32_t((int64_t(a) * b) >> 16);
}

// No roll enters the sums, so a whole row shares one d, and one divide gives the ground step per
// pixel; the row then starts at the view's left edge and advances by du and dv. Rows above the
// horizon are left undrawn, and so is the whole floor when the window is not 8-bit or the turf is
// not a 64 x 64 8-bit image.
void drawfloor()
{
    const ShapeHeader* image = pitch.turf[0];
    WindowRecord* w = getcurrentwindowrec();
    const LineScreen* screen = getlinescreen();
    const LinePoint* camera = getlinecamera();
    if (!image || !w || !w->base || !screen || w->bpp != 8)
        return;
    if (shapewidth(image) != 64 || shapeheight(image) != 64 || shapetypeof(image) != SHAPE_8BIT)
        return;
    const ViewRect v = matchviewclip();
    int32_t ex = 0, ey = 0, ez = 0, heading = 0, camerapitch = 0, zoom = 0;
    camgetviewpoint(&ex, &ey, &ez, &heading, &camerapitch, &zoom, matchcamera);
    int32_t sp, cp, sh, ch;
    fixsincos(-camerapitch, &sp, &cp);
    fixsincos(-heading, &sh, &ch);
    const int32_t f = std::abs(getviewscalex() >> 16);
    const int32_t a = f * cp, b = f * sp;
    const int32_t h = ey << 12;

    // The horizon from the ground points.
    int32_t low = v.bottom << 16, high = v.top << 16;
    // low ends as the highest ground point on screen, which gives the first row to draw. A point
    // nearer than LINE_NEAR gives no y of its own: it only sets high to the bottom edge, as the
    // ground then reaches the viewer.
    for (int i = 0; i < 9; i++) {
        const int k = LINE_POINTS + i;
        if (camera[k].z < LINE_NEAR)
            high = v.bottom << 16;
        else if (screen[k].y < low)
            low = screen[k].y;
        else if (screen[k].y > high)
            high = screen[k].y;
    }
    if (low >= high)
        return;
    int32_t first = low >> 16;
    if (first < v.top)
        first = v.top;
    if (v.bottom - first <= 1)
        return;
    // Keeps the number of rows even by giving up the top one: from 101 to 480 there are 379, so
    // drawing starts at 102.
    if ((v.bottom - first) & 1)
        first++;

    setgroundtexture(shapepixels(image));
    const int routine = choosegroundspan(v.width, w->width);
    const int32_t left = v.left - w->width / 2;
    for (int32_t row = first; row < v.bottom; row++) {
        const int32_t r = row - w->height / 2;
        const int32_t d = b + r * cp;
        const int32_t n = a - r * sp;
        // d is 16.16 and zero at the horizon. The limit, about 0.09, skips the rows up to there
        // before the divide, which would otherwise meet zero or give a huge step.
        if (d <= HORIZON_D)
            continue;
        if (pitch.rowhook)
            pitch.rowhook(row, d);
        // Height over depth with 12 fraction bits; the factor 16 below makes it 16.16. An eye 100
        // up with d at 50.0 gives t 8192 and bigt 131072, two ground units a pixel.
        const int32_t t = int32_t((int64_t(h) << 16) / d);
        const int32_t bigt = t * 16;
        const int32_t du = mul16(bigt, ch), dv = mul16(bigt, sh);
        const int32_t u0 = (ex << 16) - mul16(dv, n) + du * left;
        const int32_t v0 = (ez << 16) + mul16(du, n) + dv * left;
        uint8_t* dst = w->base + w->rows[row] + w->columns[v.left];
        // The image lies turned on the ground: its first coordinate follows z and its second runs
        // against x, the first held six bits lower. The unsigned type lets both wrap.
        const uint32_t su = uint32_t(v0 >> 6), sv = uint32_t(-u0), sdu = uint32_t(dv >> 6), sdv = uint32_t(-du);
        if (routine == 1)
            drawgroundspan40(dst, su, sv, sdu, sdv, v.width);
        else if (routine == 2)
            drawgroundspandouble(dst, su, sv, sdu, sdv, v.width);
        else
            drawgroundspan(dst, su, sv, sdu, sdv, v.width);
    }
}

// ---- corner flags -------------------------------------------------------------------------------

void drawflagobject(const ObjectMatrix* view, int flag)
{
    if (!pitch.flags[0] || !pitch.flags[1] || flag < 0 || flag > 3)
        return;
    ObjectMatrix placed = *view;
    FVector3 at;
    transformpoints(view, 1, &pitch.flagat[flag], &at);
    setviewtranslation(&placed, &at);
    ObjectInstance* copy = pitch.flags[1];
    ObjectMatrix identity;
    identitymatrix(&identity);
    const MeshNode* src = pitch.flags[0]->meshes;
    for (MeshNode* dst = copy->meshes; dst && src; dst = dst->next, src = src->next)
        transformpoints(&identity, dst->pointcount, src->points, dst->points);
    resetpolyframe();
    addobject(copy, &placed);
    polyflush();
    resetpolyframe();
}

}  // namespace

const char* turffile(int row)
{
    return row >= 0 && row < TURF_ROWS ? turfs[row].file : nullptr;
}

// Later rules win: the table is overruled by a classic era, and both by the alien model. Kind 1 in
// condition 3 gives row 3, row 1 with an era set, row 6 with alien; values outside the table fall
// back to row 0.
int32_t chooseturf(int32_t sidekind, int32_t condition, int32_t era, int alien)
{
    int32_t row = 0;
    if (sidekind >= 0 && sidekind < 2 && condition >= 0 && condition < 5)
        row = turfchoice[sidekind][condition];
    if (row < 0)
        row = 0;
    if (era != 0)
        row = 1;
    if (alien)
        row = 6;
    return row;
}

int32_t getturfindex()
{
    return pitch.turfindex;
}

void setturffile()
{
    pitch.turfindex = chooseturf(int32_t(matchstate.sidekind), getmatchrendersetup()->venuethird,
                                 getclassicera(), alienmodel());
    setslotfile(2, turfs[pitch.turfindex].file, 2);
}

void initpitchwear()
{
    void* misc = itembank(ITEM_MISC);
    // A card's misc bank holds 16-bit pictures, the translucent ones (shadows,
    // lines, icons) with 4-bit alpha: made into an 8-bit page they would lose
    // their colours and their alpha, so such a bank makes a 16-bit page that
    // keeps both.
    const bool deep = use3dcard && misc && bankis16bit(misc);
    pitch.misc1 = misc ? makepage("Misc1", misc, 256, 256, deep ? 2 : 0, 0, deep ? 1 : 0, 0) : -1;
    if (use3dcard && pitch.misc1 >= 0) {
        const int32_t c = pitchcondition();
        for (int i = 0; i < 5; i++) {
            if (i == c)
                continue;
            if (TexturePiece* p = findpiece(wearnames[i], &pitch.misc1, 1))
                excludepiece(p);
        }
        if (TexturePiece* p = findpiece("dmg5", &pitch.misc1, 1))
            excludepiece(p);
        // These are the names to leave out, not to use: light mode 0 drops msh2 and lsh2, any
        // other mode mshd and lshd.
        static const char* const shadows[2][2] = {{"msh2", "lsh2"}, {"mshd", "lshd"}};
        for (const char* name : shadows[getshadowlightmode() != 0 ? 1 : 0])
            if (TexturePiece* p = findpiece(name, &pitch.misc1, 1))
                excludepiece(p);
    }
    void* turfbank = itembank(ITEM_TURF);
    pitch.fieldpage = -1;
    if (!turfbank)
        return;
    const ShapeHeader* turf = use3dcard ? findshape(turfbank, "TT01") : nullptr;
    if (!turf)
        turf = findshape(turfbank, "TTT1");
    if (!turf && getshapecount(turfbank) > 0)
        turf = getshapeentry(turfbank, 0);
    // A 16-bit turf makes a 16-bit page; an 8-bit one asks for 8 bits.
    const int32_t depth = turf && shapetypeof(turf) != SHAPE_8BIT ? 16 : 8;
    pitch.fieldpage = createpage("Field", 64, 64, 0, 0, depth, 0);
    if (pitch.fieldpage < 0)
        return;
    // Stored as TTT1 whichever shape was found, since that is the name buildfield's turf material
    // asks for.
    if (turf)
        addpiece(pitch.fieldpage, 0, "TTT1", turf);
    if (const ShapeHeader* dirt = findshape(turfbank, "DIRT"))
        addpiece(pitch.fieldpage, 0, "DIRT", dirt);
    // Finished: on a card the page gets its texture now, or the turf and the
    // dirt would be drawn with none (white).
    allocatepage(pitch.fieldpage, 0);
    composepage(pitch.fieldpage, 0);
}

// In software this must run while the palette list is open, between initpalettebuilder and
// finishpalette, for the turf's colours to be counted.
void initpitchsurface()
{
    pitch.software = !use3dcard;
    if (use3dcard) {
        pitch.field = buildfield();
        return;
    }
    pitch.turf[0] = pitch.turf[1] = nullptr;
    if (!getitemshapes(ITEM_TURF, pitch.turf, 2) || !pitch.turf[0])
        return;
    const int32_t row = pitch.turfindex >= 0 ? pitch.turfindex : 0;
    addshapepalette(pitch.turf[0], turfs[row].first, turfs[row].last - turfs[row].first + 1, 1);
}

void initpitchtextures()
{
    // The pixels are changed in place and the shape's palette is not, so a second call would remap
    // indices already remapped.
    if (!use3dcard) {
        for (ShapeHeader* s : pitch.turf)
            if (s && shapetypeof(s) == SHAPE_8BIT)
                remapshape(s, 0, 0, 0);
    }
    LinePoint* points = getlineworld();
    if (!points)
        return;
    const int32_t hx = GROUND_WIDTH / 2, hz = GROUND_LENGTH / 2;
    LinePoint* g = points + LINE_POINTS;
    g[0] = {hx, 0, hz};
    g[1] = {hx, 0, -hz};
    g[2] = {-hx, 0, -hz};
    g[3] = {-hx, 0, hz};
    const int ks[3] = {4, 3, 2};
    // Adds three pairs on the two end edges, at x 920, 1840 and 2760 (4600 - 9200 x 4 / 10 = 920),
    // as further ground points for drawfloor's horizon.
    for (int i = 0; i < 3; i++) {
        const int32_t x = hx + (-2 * hx) * ks[i] / 10;
        g[4 + 2 * i] = {x, 0, hz};
        g[5 + 2 * i] = {x, 0, -hz};
    }
}

void closepitchsurface()
{
    pitch.turfindex = -1;
    if (pitch.field)
        freeobject(pitch.field);
    pitch.field = nullptr;
    pitch.turf[0] = pitch.turf[1] = nullptr;
}

void drawpitch(const ObjectMatrix* view)
{
    if (use3dcard)
        drawfield(view);
    else
        drawfloor();
}

int choosegroundspan(int32_t viewwidth, int32_t windowwidth)
{
    // A view 512 wide gets the plain routine, as it is no multiple of 40; one of 640 gets routine
    // 1 in a 640 window and routine 2 in any other.
    if (viewwidth % 40 != 0)
        return 0;
    return windowwidth == 640 ? 1 : 2;
}

void setpitchrowhook(PitchRowHook hook)
{
    pitch.rowhook = hook;
}

int32_t getmisc1page()
{
    return pitch.misc1;
}

const ObjectInstance* getfieldobject()
{
    return pitch.field;
}

void initcornerflags()
{
    freecornerflags();
    uint32_t size = 0;
    const void* data = getitemdata(ITEM_FLAG, &size);
    if (!data)
        return;
    // All four or none: one failure frees the rest, so the other functions need only test the
    // first flag.
    for (ObjectInstance*& flag : pitch.flags) {
        flag = loadobject(data, size, 1, 0);
        if (!flag) {
            freecornerflags();
            return;
        }
        if (pitch.misc1 >= 0)
            bindobjectmaterials(flag, &pitch.misc1, 1, nullptr, 0, nullptr, 0);
    }
    float lowest = 9999.0f, highest = 0.0f;
    for (const MeshNode* m = pitch.flags[0]->meshes; m; m = m->next)
        for (int32_t i = 0; i < m->pointcount; i++) {
            lowest = m->points[i].y < lowest ? m->points[i].y : lowest;
            highest = m->points[i].y > highest ? m->points[i].y : highest;
        }
    // Scales the flag to 384 high; flagat then lifts it so its lowest point stands at 0. Points
    // from -10 to 86 give a scale of 4 and a lift of 40; a flat model keeps its size.
    const float scale = highest > lowest ? 384.0f / (highest - lowest) : 1.0f;
    for (ObjectInstance* flag : pitch.flags)
        scaleobject(flag, scale);
    const MatchRenderSetup* rs = getmatchrendersetup();
    const float x = float(2 * rs->pitchwidth), z = float(2 * rs->pitchlength);
    for (int i = 0; i < 4; i++)
        pitch.flagat[i] = {(i == 0 || i == 2) ? x : -x, -lowest * scale, i < 2 ? z : -z};
}

void remapcornerflags()
{
    if (use3dcard || !pitch.flags[0])
        return;
    ObjectInstance* flag = pitch.flags[0];
    for (int32_t i = 0; i < flag->materialcount; i++) {
        ObjectMaterial& m = flag->materials[i];
        // Kind 2 keeps index 255, the transparent one; kind 0 is passed over.
        if (m.kind != 0 && m.shape && shapetypeof(m.shape) == SHAPE_8BIT)
            remapshape(const_cast<ShapeHeader*>(m.shape), 0, m.kind == 2 ? 1 : 0, 0);
    }
}

void freecornerflags()
{
    for (ObjectInstance*& flag : pitch.flags) {
        if (flag)
            freeobject(flag);
        flag = nullptr;
    }
}

// Adds an entry for each flag in front of the camera: rounded depth in the low 16 bits, code in
// the high 16, so depths must stay under 65536. The list needs room for four more, and the new
// count is returned.
int32_t addcornerflags(const ObjectMatrix* matrix, uint32_t* sortlist, int32_t count)
{
    if (!pitch.flags[0])
        return count;
    for (int i = 0; i < 4; i++) {
        FVector3 at;
        transformpoints(matrix, 1, &pitch.flagat[i], &at);
        if (at.z <= 0.0f)
            continue;
        sortlist[count++] = uint32_t(int32_t(at.z + 0.5f)) | uint32_t(FLAG_FIRSTCODE + i) << 16;
    }
    return count;
}

void drawcornerflag(const ObjectMatrix* view, int32_t code)
{
    drawflagobject(view, code - FLAG_FIRSTCODE);
}
