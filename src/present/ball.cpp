#include "present/ball.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lib/core/maths.h"
#include "lib/core/memory.h"
#include "lib/core/timer.h"
#include "present/picturetime.h"
#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"
#include "lib/korven/dtexture.h"
#include "lib/korven/korven.h"
#include "match/matchstate.h"
#include "match/setpieceaim.h"
#include "present/camera.h"
#include "present/classic.h"
#include "present/clip3d.h"
#include "present/display.h"
#include "present/fileslots.h"
#include "present/materials.h"
#include "present/maths3d.h"
#include "present/objects.h"
#include "present/objwrite.h"
#include "present/palettes.h"
#include "present/pitch.h"
#include "present/playmatch.h"
#include "present/polyengine.h"
#include "present/replay.h"
#include "present/shellcalls.h"
#include "present/shirtnumbers.h"
#include "present/softpoly.h"
#include "present/texpages.h"
#include "present/view.h"

namespace {

constexpr int ITEM_ARROW = 15;
constexpr int ITEM_ARROWSHADOW = 16;
constexpr int ITEM_MISC = 17;
constexpr int ITEM_BALL = 24;
constexpr int SLOT_BALL = 25;
constexpr uint8_t CHEAT_FLAMINGBALL = 0x40;
constexpr int ARROW_CHAIN = 5;

// A texture for the card: its handle and corners.
struct CardTexture {
    TexturePiece piece{};   // its texture is looked up when drawn: a reset renews it
    float u[4] = {}, v[4] = {};
    bool found = false;
};

// root is the object's first bone and chain the bones that follow it in its list; both point into
// object, so they are valid only while it is loaded. bones is the scratch array the posed matrices
// are written to before drawing.
struct Arrow {
    ObjectInstance* object = nullptr;
    BoneNode* root = nullptr;
    BoneNode* chain[ARROW_CHAIN] = {};
    std::vector<ObjectMatrix> bones;
};

// Ownership differs between the pointers: mirrorbank and proxy are freed by freeballshapes, while
// frames, shadow and fireshape are merely forgotten there. The mirrored entries point into
// mirrorbank and end with it.
struct BallState {
    FVector3 position{};
    int32_t frame = 0;
    FVector3 camera{};
    int32_t height = 36;
    int32_t trailreset = 1;
    FireParticle fire[FIRE_PARTICLES] = {};
    // The next slot to write in the fire ring. Indexes are wrapped with FIRE_PARTICLES - 1 as a
    // mask, which works only while that count is a power of two.
    int32_t fireindex = 0;
    // Software: the twelve frames, the mirrored copy of the bank and the
    // shadow and fire images; card: the pieces.
    ShapeHeader* frames[BALL_FRAMES] = {};
    ShapeHeader* mirrored[BALL_FRAMES] = {};
    void* mirrorbank = nullptr;
    ShapeHeader* shadow = nullptr;
    ShapeHeader* fireshape = nullptr;
    CardTexture cardframes[BALL_FRAMES];
    CardTexture cardshadow, cardfire;
    ObjectInstance* proxy = nullptr;    // the four-point object that places the ball in the depth order
    // Kept by addball without copying. The draw hook only tests it for null and drawball ignores
    // its argument, so it serves as a sign that addball has run since the shapes were last freed.
    const ObjectMatrix* view = nullptr;
    // The last frame number put on the screen, after wrapping; -1 until a sprite has been drawn.
    // It is not cleared between frames or matches.
    int32_t drawnframe = -1;
    BallDrawn drawn{};
    // The sprite was put in the view since the frame's scene began: the goal
    // drawing may draw the ball in its net before or after the figures.
    int32_t inframe = 0;
    Arrow arrow, arrowshadow;
};
BallState ball;

int cheats()
{
    return getoptionbytes()[OPTIONBYTE_CHEATS];
}

// When there is no page or no piece of that name the result keeps found false, and cardquad then
// draws nothing, so callers need no check of their own.
CardTexture cardtexture(const char* name)
{
    CardTexture t;
    const int32_t page = getmisc1page();
    TexturePiece piece{};
    if (page >= 0 && copypiecefor(name, &page, 1, &piece)) {
        t.piece = piece;
        std::memcpy(t.u, piece.u, sizeof t.u);
        std::memcpy(t.v, piece.v, sizeof t.v);
        t.found = true;
    }
    return t;
}

ShapeHeader* miscshape(const char* name)
{
    // Only the bank pointer is wanted here: a count of 0 asks for no shapes, and the one-element
    // array just gives the call something to point at.
    ShapeHeader* none[1];
    void* bank = getitemshapes(ITEM_MISC, none, 0);
    return bank ? findshape(bank, name) : nullptr;
}

// A screen quad with a card texture: corners (x0, y0) .. (x1, y1), the
// first corner's x exchanged with the second's when mirrored.
void cardquad(const CardTexture& t, float x0, float y0, float x1, float y1, float depth, uint32_t colour,
              bool mirrored)
{
    // The depth test also protects the 1 / depth below.
    if (!t.found || depth <= 0.0f)
        return;
    DTEX_settexture(piecetexture(&t.piece));
    // Exchanging the x values moves the corners but leaves u and v in their order, so the
    // texture's right edge lands on the left of the screen.
    if (mirrored)
        std::swap(x0, x1);
    // Corners: right-bottom, left-bottom, left-top, right-top.
    const float xs[4] = {x1, x0, x0, x1}, ys[4] = {y1, y1, y0, y0};
    DriverVertex v[4];
    for (int i = 0; i < 4; i++) {
        v[i] = DriverVertex{};
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = depth;
        v[i].rhw = 1.0f / depth;
        v[i].colour = colour;
        v[i].u = t.u[i];
        v[i].v = t.v[i];
    }
    drawquadclipped(&v[0], &v[1], &v[2], &v[3]);
}

// The screen square of half size s around a camera point.
bool screensquare(const FVector3& c, float s, float* x0, float* y0, float* x1, float* y1)
{
    // Two opposite corners are enough because the square faces the camera at a single depth.
    // Sorting with min and max afterwards means callers get x0 <= x1 and y0 <= y1 whichever way
    // the projection turns the axes.
    const FVector3 corners[2] = {{c.x - s, c.y + s, c.z}, {c.x + s, c.y - s, c.z}};
    ScreenPoint p[2];
    projectpoints(2, corners, p);
    // On failure the four outputs are left unset, so callers must not read them.
    if (p[0].x == PROJECT_BEHIND || p[1].x == PROJECT_BEHIND)
        return false;
    *x0 = std::min(p[0].x, p[1].x);
    *x1 = std::max(p[0].x, p[1].x);
    *y0 = std::min(p[0].y, p[1].y);
    *y1 = std::max(p[0].y, p[1].y);
    return true;
}

// The frame's record counts the sprite only where some of it lies in the
// view: a ball beside the picture is clipped away, not seen.
void noteinview(float x0, float y0, float x1, float y1)
{
    const ViewRect clip = matchviewclip();
    if (x1 >= float(clip.left) && x0 <= float(clip.right) && y1 >= float(clip.top) && y0 <= float(clip.bottom))
        ball.inframe = 1;
}

// Draws the current frame as a square of half size s around camera point c. Nothing is recorded as
// drawn when the square is behind the camera, the picture is missing or, in software, the size
// rounds to nothing.
void drawsprite(const FVector3& c, float s)
{
    float x0, y0, x1, y1;
    if (!screensquare(c, s, &x0, &y0, &x1, &y1))
        return;
    // Replays may carry frames 12..15: they wrap onto the twelve.
    const int32_t frame = (ball.frame & 15) % BALL_FRAMES;
    const bool mirrored = (ball.frame & BALLFRAME_MIRRORED) != 0;
    // The ball counts as drawn only once its picture has been found and put
    // on the screen.
    auto drawn = [&] {
        ball.drawnframe = frame;
        ball.drawn.sprite = 1;
        noteinview(x0, y0, x1, y1);
    };
    if (use3dcard) {
        cardquad(ball.cardframes[frame], x0, y0, x1, y1, c.z, 0xFFFFFFFF, mirrored);
        if (ball.cardframes[frame].found)
            drawn();
        return;
    }
    // Without a mirrored copy, as when its memory could not be reserved, the plain frame is shown
    // instead.
    const ShapeHeader* shape = mirrored && ball.mirrored[frame] ? ball.mirrored[frame] : ball.frames[frame];
    // Sizes are rounded to the nearest pixel, so a width of 10.6 gives 11, and a ball less than
    // half a pixel wide is skipped.
    const int w = int(x1 - x0 + 0.5f), h = int(y1 - y0 + 0.5f);
    if (shape && w > 0 && h > 0) {
        scaletransshape(shape, int(x0), int(y0), w, h);
        drawn();
    }
}

// Sorts the ball and its particles by depth together, so that the ball is drawn at its own place
// among the flames rather than wholly over or under them.
void drawfire()
{
    uint32_t list[FIRE_PARTICLES + 1], scratch[FIRE_PARTICLES + 1];
    // Depth is rounded and cut to 16 bits, leaving the high half of each entry for its index: 0 is
    // the ball and i + 1 is particle i. Particle 2 at depth 1234.6 becomes 3 << 16 | 1235, and
    // entry >> 16 gives 3 back, hence the index - 1 below.
    auto depthkey = [](float z) { return uint32_t(int32_t(z + 0.5f)) & 0xFFFF; };
    list[0] = depthkey(ball.camera.z);
    for (int i = 0; i < FIRE_PARTICLES; i++)
        list[i + 1] = depthkey(ball.fire[i].cz) | uint32_t(i + 1) << 16;
    radixsort(FIRE_PARTICLES + 1, list, scratch);
    const float s = float(ball.height - 4);
    const uint32_t now = timerticks.load(std::memory_order_relaxed);
    for (uint32_t entry : list) {
        const uint32_t index = entry >> 16;
        if (index == 0) {
            drawsprite(ball.camera, s);
            continue;
        }
        const FireParticle& p = ball.fire[index - 1];
        // Burnt-out particles stay in the ring until overwritten, so they are passed over here, as
        // are those behind or almost at the camera. The test also keeps a negative brightness out
        // of the colour bytes packed below.
        const int32_t bright = firebrightness(now, p.tick);
        if (bright <= 0 || p.cz < 1.0f)
            continue;
        const FVector3 c = {p.cx, p.cy, p.cz};
        float x0, y0, x1, y1;
        if (!screensquare(c, s, &x0, &y0, &x1, &y1))
            continue;
        if (use3dcard) {
            const uint32_t b = uint32_t(bright);
            // The same value in red, green and blue darkens the texture evenly as the particle
            // ages. The software branch draws the shape at full strength until the brightness runs
            // out.
            cardquad(ball.cardfire, x0, y0, x1, y1, c.z, 0xFF000000 | b << 16 | b << 8 | b, false);
        } else if (ball.fireshape) {
            const int w = int(x1 - x0 + 0.5f), h = int(y1 - y0 + 0.5f);
            if (w > 0 && h > 0)
                scaletransshape(ball.fireshape, int(x0), int(y0), w, h);
        }
    }
}

void balldrawhook()
{
    if (ball.view)
        drawball(ball.view);
}

// The ball's stand-in in the software depth order: one quad whose material
// (draw mode 7) has the flush call the ball's drawer.
ObjectInstance* buildproxy()
{
    ObjWriteFile file;
    file.materials = {{0, 255, 255, 255, "ball"}};
    ObjWriteNode node;
    node.kind = OBJNODE_MESH;
    node.name = "Ball";
    // Corners at one unit from the centre make a square of half size 1, so addball can give it the
    // ball's size by scaling alone.
    const int32_t one = objfix(1.0);
    node.points = {{-one, one, 0}, {one, one, 0}, {one, -one, 0}, {-one, -one, 0}};
    ObjWritePolygon quad;
    quad.word = 0;
    quad.material = 0;
    for (uint32_t i = 0; i < 4; i++)
        quad.vertices.push_back({i, 0, 0});
    node.polygons.push_back(quad);
    file.nodes.push_back(node);
    const std::vector<uint8_t> bytes = writeobjectfile(file);
    ObjectInstance* proxy = loadobject(bytes.data(), bytes.size(), 0, 0);
    if (proxy)
        proxy->materials[0].drawmode = 7;
    return proxy;
}

// ---- the aiming arrow --------------------------------------------------------------------

void loadarrow(Arrow& a, int item)
{
    uint32_t size = 0;
    const void* data = getitemdata(item, &size);
    // Drops whatever the arrow held without freeing it, which is why initmarkerarrows calls
    // freemarkerarrows first.
    a = Arrow{};
    if (!data)
        return;
    a.object = loadobject(data, size, 1, 0);
    if (!a.object)
        return;
    const int32_t page = getmisc1page();
    if (page >= 0)
        bindobjectmaterials(a.object, &page, 1, nullptr, 0, nullptr, 0);
    a.root = a.object->bonecount > 0 ? a.object->bones : nullptr;
    BoneNode* b = a.root;
    // Walks the list from the bone after the root. An object with fewer bones leaves the remaining
    // chain entries null, and setarrowbones skips those.
    for (int i = 0; i < ARROW_CHAIN && b; i++) {
        b = b->next;
        a.chain[i] = b;
    }
    scaleobject(a.object, 100.0f);
    if (a.root) {
        a.root->pose[0] = -16384;
        // Lifts the arrow above the ground. setarrowbones later rewrites only the pivot's x and z,
        // so this height lasts.
        a.root->pivot.y = 10.0f;
    }
    // At least one matrix is allotted, so data() has storage behind it even when the object has no
    // bones.
    a.bones.assign(size_t(std::max<int32_t>(a.object->bonecount, 1)), ObjectMatrix{});
}

void freearrow(Arrow& a)
{
    if (a.object)
        freeobject(a.object);
    a = Arrow{};
}

}  // namespace

// Filled afresh at each call: the arrow, its shadow and the aim cursor of one
// frame read the aim as the match left it after its last step.
const SetPieceAimView* getsetpieceaim()
{
    // One shared record: the pointer stays good, but the next call overwrites what it shows. Copy
    // the fields if two readings must be compared.
    static SetPieceAimView view;
    const SetPieceAim& aim = aisetpieceaim;
    view.aimer = aim.aimer;
    view.aimheading = aim.aimheading;
    view.aimcurve = aim.aimcurve;
    view.aimloft = aim.aimloft;
    view.aimpower = aim.aimpower;
    view.aimmode = matchstate.aimmode;
    view.aimcursor[0] = matchstate.aimcursor.x;
    view.aimcursor[1] = matchstate.aimcursor.y;
    view.aimcursor[2] = matchstate.aimcursor.z;
    return &view;
}

namespace {

// True while a set piece has an aimer and no replay is running; both the arrow and its shadow
// depend on it.
bool aiming()
{
    const SetPieceAimView* aim = getsetpieceaim();
    return aim && aim->aimer && !rplisplaying();
}

void setarrowbones(Arrow& a, const SetPieceAimView& aim, bool lofted)
{
    if (!a.root)
        return;
    // The curve is shared equally among the five bones. A curve of 10 gives 640 / 5 = 128 for
    // each, 640 in all.
    const int32_t bend = (aim.aimcurve << 6) / 5;
    // Integer division in two steps: a power of 1100 gives 100 and then 20 per segment, and
    // anything under 55 gives segments of no length.
    const int32_t seg = aim.aimpower / 11 / 5;
    // Only the arrow itself is tilted by the loft; its shadow is posed with lofted false and keeps
    // flat.
    if (lofted && a.chain[0])
        a.chain[0]->pose[1] = -(aim.aimloft << 6);
    a.root->pivot.x = ball.position.x;
    a.root->pivot.z = ball.position.z;
    for (int i = 0; i < ARROW_CHAIN; i++) {
        if (!a.chain[i])
            continue;
        a.chain[i]->pose[2] = bend;
        // The first chain bone keeps the pivot it was loaded with, so power stretches only the
        // four after it.
        if (i >= 1)
            a.chain[i]->pivot.x = float(seg);
    }
    // The root is turned back by half the curve, so the bend is spread about the aimed heading.
    // With a curve of 10 it starts 5 * 64 = 320 back, and the bones then add 640.
    a.root->pose[2] = ((aim.aimheading - (aim.aimcurve >> 1)) * 64) - 16384;
}

void addarrow(Arrow& a, const ObjectMatrix* view)
{
    if (!a.object)
        return;
    poseobjectnodes(a.object, view, a.bones.data(), 1);
    addskinnedobject(a.object, a.bones.data(), 0);
}

}  // namespace

// Needs room for 11 characters including the terminator. Position 4, the 'y', is replaced: the
// alien ball gives "b08_10.fsh" whatever the kind, kind 1 gives "b08_30.fsh" and other kinds
// "b08_90.fsh".
void ballfilename(int32_t kind, int alien, char* out)
{
    std::strcpy(out, "b08_y0.fsh");
    out[4] = alien ? '1' : kind == 1 ? '3' : '9';
}

void setballfiles()
{
    char name[16];
    ballfilename(getclassicballstyle(), (cheats() & CHEAT_ALIENMODEL) != 0, name);
    setslotfile(SLOT_BALL, name, -1);
}

void initballshapes()
{
    // Releases the previous match's copies first, so calling this again does not leak them.
    freeballshapes();
    ball.trailreset = 1;
    ball.fireindex = 0;
    // A match played before in this run left its ball where it ended; the
    // stadium reads the ball before the figures set it in a frame, so a new
    // match starts from the kick-off's centre spot.
    ball.position = {};
    ball.frame = 0;
    ball.camera = {};
    if (use3dcard) {
        for (int i = 0; i < BALL_FRAMES; i++) {
            char name[8];
            std::snprintf(name, sizeof name, "bl%.2d", i & 63);
            ball.cardframes[i] = cardtexture(name);
        }
        ball.cardshadow = cardtexture("bshad");
        ball.cardfire = cardtexture("fire");
        return;
    }
    ball.shadow = miscshape("bshad");
    ball.fireshape = miscshape("fire");
    uint32_t size = 0;
    // Returning here leaves the proxy null and the draw hook unset, so addball queues no ball in
    // software.
    if (!getitemshapes(ITEM_BALL, ball.frames, BALL_FRAMES))
        return;
    const void* bank = getitemdata(ITEM_BALL, &size);
    ball.mirrorbank = bank ? reservememadr("BFSH", int32_t(size), 0) : nullptr;
    if (ball.mirrorbank) {
        // mirrorshape works in place, so the whole bank is copied first and the unmirrored frames
        // keep their own pixels.
        std::memcpy(ball.mirrorbank, bank, size);
        const uint32_t count = getshapecount(ball.mirrorbank);
        for (uint32_t i = 0; i < count; i++)
            mirrorshape(getshapeentry(ball.mirrorbank, i));
        for (uint32_t i = 0; i < BALL_FRAMES && i < count; i++)
            ball.mirrored[i] = getshapeentry(ball.mirrorbank, i);
    }
    ball.proxy = buildproxy();
    setballdrawhook(balldrawhook);
}

void initballtextures()
{
    if (use3dcard || !ball.frames[0])
        return;
    // The frames share the first frame's palette; remap the copies first,
    // while the first frame's own pixels are still as loaded.
    const ShapeHeader* first = ball.frames[0];
    for (ShapeHeader* s : ball.mirrored)
        if (s && shapetypeof(s) == SHAPE_8BIT)
            remapshapefrom(s, first, 1);
    // Counts down so that frame 0, whose palette the others are remapped from, is changed last.
    for (int i = BALL_FRAMES - 1; i >= 0; i--)
        if (ball.frames[i] && shapetypeof(ball.frames[i]) == SHAPE_8BIT)
            remapshapefrom(ball.frames[i], first, 1);
    if (ball.fireshape && shapetypeof(ball.fireshape) == SHAPE_8BIT)
        remapshape(ball.fireshape, 0, 1, 0);
}

void freeballshapes()
{
    if (ball.mirrorbank)
        freememadr(ball.mirrorbank);
    ball.mirrorbank = nullptr;
    if (ball.proxy)
        freeobject(ball.proxy);
    ball.proxy = nullptr;
    // Unhooked together with the shapes, so a later flush cannot call back into a ball that has
    // none.
    setballdrawhook(nullptr);
    std::fill(std::begin(ball.frames), std::end(ball.frames), nullptr);
    std::fill(std::begin(ball.mirrored), std::end(ball.mirrored), nullptr);
    ball.shadow = ball.fireshape = nullptr;
    for (CardTexture& t : ball.cardframes)
        t = CardTexture{};
    ball.cardshadow = ball.cardfire = CardTexture{};
    ball.view = nullptr;
}

// For when the ball jumps: without it the next batch of particles would be strung out between the
// old place and the new. The request waits until transformball next runs with the flaming ball on.
void resetballtrail()
{
    ball.trailreset = 1;
}

void setballstate(int32_t x, int32_t y, int32_t z, int32_t frame)
{
    // Match units become world units, four to one: 100 is stored as 400.0. The product is taken in
    // 32-bit integers, so coordinates must stay below 2^29 in size.
    ball.position = {float(x * 4), float(y * 4), float(z * 4)};
    ball.frame = frame;
}

void getballposition(FVector3* out)
{
    *out = ball.position;
}

// Call once per frame after setballstate and before the ball or its shadow is drawn. It clears the
// drawn record, sets the size and camera point, moves the flaming trail on, and returns the ball's
// camera depth.
float transformball(const ObjectMatrix* view)
{
    ball.drawn = BallDrawn{};
    int32_t ex = 0, ey = 0, ez = 0, heading = 0, pitch = 0, zoom = 0;
    camgetviewpoint(&ex, &ey, &ez, &heading, &pitch, &zoom, matchcamera);
    const FVector3 eye = {float(ex * 4), float(ey * 4), float(ez * 4)};
    const float d = vectordistance(&eye, &ball.position);
    // The ball grows with distance so that it stays visible. The value is both the centre's lift
    // above the position and, less 4, the sprite's half size: 32, 36 or 40.
    ball.height = d > 10000.0f ? 44 : d > 7000.0f ? 40 : 36;
    const FVector3 centre = {ball.position.x, ball.position.y + float(ball.height), ball.position.z};
    transformpoints(view, 1, &centre, &ball.camera);
    if (cheats() & CHEAT_FLAMINGBALL) {
        // The trail moves on with every frame drawn, and fades by the timer.
        picturemoveseveryframe();
        if (ball.trailreset) {
            for (FireParticle& p : ball.fire) {
                p.x = ball.position.x;
                p.y = ball.position.y;
                p.z = ball.position.z;
            }
            ball.trailreset = 0;
        }
        const FVector3 p0 = {ball.position.x, ball.position.y + float(ball.height) + 5.0f, ball.position.z};
        // Each call moves fireindex on by 33, 32 in the loop and one after it, so 33 back is the
        // slot where the previous call put its first particle. The 32 new ones run from the ball
        // towards it, closing the gap that a fast ball would leave.
        const FireParticle& q = ball.fire[(ball.fireindex - 33) & (FIRE_PARTICLES - 1)];
        const FVector3 step = {(q.x - p0.x) / 32.0f, (q.y - p0.y) / 32.0f, (q.z - p0.z) / 32.0f};
        const int32_t tick = int32_t(timerticks.load(std::memory_order_relaxed));
        for (int k = 0; k < 32; k++) {
            FireParticle& p = ball.fire[ball.fireindex];
            p.x = p0.x + float(k) * step.x;
            p.y = p0.y + float(k) * step.y;
            p.z = p0.z + float(k) * step.z;
            const FVector3 at = {p.x, p.y, p.z};
            FVector3 c;
            transformpoints(view, 1, &at, &c);
            p.cx = c.x;
            p.cy = c.y;
            p.cz = c.z;
            p.driftx = randomfloat() * 14.0f - 7.0f;
            p.driftz = randomfloat() * 14.0f - 7.0f;
            p.age = 0.0f;
            p.tick = tick;
            ball.fireindex = (ball.fireindex + 1) & (FIRE_PARTICLES - 1);
        }
        ball.fireindex = (ball.fireindex + 1) & (FIRE_PARTICLES - 1);
        for (int k = 0; k < FIRE_PARTICLES - 32; k++) {
            FireParticle& p = ball.fire[(ball.fireindex + k) & (FIRE_PARTICLES - 1)];
            // Age is the upward speed here, not a lifetime: 2.5, 5, 7.5, 10, then held at 12.
            // Fading goes by tick alone.
            p.age = std::min(p.age + 2.5f, 12.0f);
            p.x += p.driftx;
            p.y += p.age;
            p.z += p.driftz;
            const FVector3 at = {p.x, p.y, p.z};
            FVector3 c;
            transformpoints(view, 1, &at, &c);
            p.cx = c.x;
            p.cy = c.y;
            p.cz = c.z;
        }
    }
    return ball.camera.z;
}

// Uses the camera point left by transformball; the matrix is not read. The hook reaches this
// during the software flush, addball directly on the card.
void drawball(const ObjectMatrix*)
{
    ball.drawn.sprite = 0;
    if (ball.camera.z < 1.0f)
        return;
    if (cheats() & CHEAT_FLAMINGBALL)
        drawfire();
    else
        drawsprite(ball.camera, float(ball.height - 4));
}

void addball(const ObjectMatrix* view)
{
    ball.view = view;
    if (use3dcard) {
        drawball(view);
    } else if (ball.proxy && ball.camera.z >= 1.0f) {
        // The proxy square sits at the ball, facing the camera, so that the
        // depth sort puts the ball among the figures.
        ObjectMatrix placed;
        identitymatrix(&placed);
        const float s = float(ball.height - 4);
        // The diagonal scales the unit square to half size s, and the translation is already in
        // camera space, so no view matrix is applied. At height 36 the corners lie 32 units from
        // the centre along each axis.
        placed.m[0] = placed.m[4] = placed.m[8] = s;
        placed.t[0] = ball.camera.x;
        placed.t[1] = ball.camera.y;
        placed.t[2] = ball.camera.z;
        addobject(ball.proxy, &placed);
    }
    drawarrow(view, 0);
}

void drawballshadow(const ObjectMatrix* view)
{
    ball.drawn.shadow = 0;
    if (ball.camera.z < 1.0f)
        return;
    const float s = float(ball.height - 4);
    const FVector3& b = ball.position;
    // A square flat on the ground at height 0 whatever the ball's own height. The corner order has
    // to match that of the texture's u and v.
    const FVector3 ground[4] = {{b.x + s, 0, b.z + s}, {b.x - s, 0, b.z + s}, {b.x - s, 0, b.z - s}, {b.x + s, 0, b.z - s}};
    ScreenPoint screen[4];
    FVector3 camera[4];
    transformproject(view, 4, ground, screen, camera);
    // The shadow is given up whole if one corner is too near or behind, which also keeps 1 / z
    // below within bounds.
    for (const FVector3& c : camera)
        if (c.z < 1.0f)
            return;
    ball.drawn.shadow = 1;
    if (use3dcard) {
        const CardTexture& t = ball.cardshadow;
        if (!t.found)
            return;
        DTEX_settexture(piecetexture(&t.piece));
        DriverVertex v[4];
        for (int i = 0; i < 4; i++) {
            v[i] = DriverVertex{};
            v[i].x = screen[i].x;
            v[i].y = screen[i].y;
            v[i].z = camera[i].z;
            v[i].rhw = 1.0f / camera[i].z;
            v[i].colour = 0xFFFFFFFF;
            v[i].u = t.u[i];
            v[i].v = t.v[i];
        }
        drawquadclipped(&v[0], &v[1], &v[2], &v[3]);
        return;
    }
    if (!ball.shadow)
        return;
    int32_t points[8];
    for (int i = 0; i < 4; i++) {
        points[2 * i] = int32_t(std::lround(screen[i].x));
        points[2 * i + 1] = int32_t(std::lround(screen[i].y));
    }
    mapquadshadow(ball.shadow, points);
}

void initmarkerarrows()
{
    freemarkerarrows();
    loadarrow(ball.arrow, ITEM_ARROW);
    loadarrow(ball.arrowshadow, ITEM_ARROWSHADOW);
    if (ball.arrowshadow.object && ball.arrowshadow.object->materialcount > 0)
        ball.arrowshadow.object->materials[0].colour = 0x55000000;
}

void initmarkertextures()
{
    if (use3dcard)
        return;
    for (Arrow* a : {&ball.arrow, &ball.arrowshadow}) {
        if (!a->object)
            continue;
        for (int32_t i = 0; i < a->object->materialcount; i++) {
            ObjectMaterial& m = a->object->materials[i];
            if (m.kind != 0 && m.shape && shapetypeof(m.shape) == SHAPE_8BIT)
                remapshape(const_cast<ShapeHeader*>(m.shape), 0, 1, 0);
        }
    }
}

void freemarkerarrows()
{
    freearrow(ball.arrow);
    freearrow(ball.arrowshadow);
}

void drawarrowshadow(const ObjectMatrix* view)
{
    ball.drawn.arrowshadow = 0;
    if (!aiming())
        return;
    const SetPieceAimView& aim = *getsetpieceaim();
    // Both arrows are posed here, before the shadow's own check, because drawarrow does no posing:
    // it must come after this call in the frame to show the current aim.
    setarrowbones(ball.arrow, aim, true);
    setarrowbones(ball.arrowshadow, aim, false);
    if (!ball.arrowshadow.object)
        return;
    if (use3dcard)
        korven.KORVEN_setstate(KSTATE_ALPHAFADE, 1);
    addarrow(ball.arrowshadow, view);
    // The flush has to fall between the two state changes, so that the shadow's polygons go out
    // while the fade is on.
    polyflush();
    if (use3dcard)
        korven.KORVEN_setstate(KSTATE_ALPHAFADE, 0);
    ball.drawn.arrowshadow = 1;
}

void drawarrow(const ObjectMatrix* view, int32_t flush)
{
    ball.drawn.arrow = 0;
    if (!aiming() || !ball.arrow.object)
        return;
    // With flush set the arrow is drawn on its own, with the polygon frame reset before and after.
    // With 0, as from addball, it joins the polygons already gathered and is sorted with them.
    if (flush)
        resetpolyframe();
    addarrow(ball.arrow, view);
    if (flush) {
        polyflush();
        resetpolyframe();
    }
    ball.drawn.arrow = 1;
}

// Loses 3 per timer tick: 255 when made, 0 after 85 ticks and negative from then on, so callers
// must test it. Subtracting as unsigned keeps the elapsed time right when the timer wraps.
int32_t firebrightness(uint32_t now, int32_t made)
{
    return 255 - 3 * int32_t(now - uint32_t(made));
}

int32_t getballheight()
{
    return ball.height;
}

int32_t getballdrawnframe()
{
    return ball.drawnframe;
}

// The live ring, not a copy. Slots are in writing order around getfireindex, not in order of
// depth.
const FireParticle* getfireparticles()
{
    return ball.fire;
}

int32_t getfireindex()
{
    return ball.fireindex;
}

BallDrawn getballdrawn()
{
    return ball.drawn;
}

// Clears the in-view mark at the start of a frame's scene. drawball never clears it, so the mark
// survives if the ball is drawn more than once.
void startballframe()
{
    ball.inframe = 0;
}

int32_t ballinframe()
{
    return ball.inframe;
}
