// The figures drawn each frame: positions from the frame shown, visibility
// and level of detail by depth, the pose, one depth-sorted list of figures,
// and each figure dressed and flushed on its own.
#include <algorithm>
#include "shell/fecalls.h"
#include <cstring>

#include "lib/core/maths.h"
#include "lib/gfx/project3d.h"
#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/text.h"
#include "lib/korven/dtexture.h"
#include "present/display.h"
#include "present/figures.h"
#include "present/overlays.h"
#include "present/figurerecords.h"
#include "present/fonttexture.h"
#include "present/matchfonts.h"
#include "present/objects.h"
#include "lib/korven/korven.h"
#include "present/maths3d.h"
#include "present/polyengine.h"
#include "present/replay.h"
#include "present/shellcalls.h"
#include "present/venue.h"
#include "present/view.h"
#include "present/trophy.h"
#include "link/linkcalls.h"
#include "match/controllers.h"
#include "match/rules.h"
#include "present/palettes.h"
#include "present/ball.h"
#include "present/pitch.h"
#include "present/shadows.h"
#include "present/sprites.h"
#include "present/texpages.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "match/igstops.h"
#include "lib/core/timer.h"
#include "present/picturetime.h"
#include "lib/gfx/polyfill.h"
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr float FIGURE_NEAREST = 44.0f;
constexpr float FIGURE_PARKED = 28672.0f;
constexpr int32_t DRAWLIST_MAX = 64;
constexpr uint8_t CHEAT_FLAMINGBALL = 0x40;
constexpr int OPTIONBYTE_RECEIVERMARK = 40;

struct FigureFrame {
    int32_t nearz = 4200, farz = 13700;
    FVector3 world[FIGURE_COUNT];
    FVector3 camera[FIGURE_COUNT];
    ScreenPoint screen[FIGURE_COUNT];
    uint32_t list[DRAWLIST_MAX];
    uint32_t scratch[DRAWLIST_MAX];
    int32_t listcount;
    ObjectMatrix root[FIGURE_COUNT];
    uint8_t shadowremap[256];
};
FigureFrame frame;
float markerheight;
FrameDrawn drawnrecord;

// A figure put through the drawing this frame, once.
void notedrawn(int32_t figure, const PlayerDrawRecord& r)
{
    for (int32_t i = 0; i < drawnrecord.count; i++)
        if (drawnrecord.figures[i].figure == figure)
            return;
    if (drawnrecord.count >= FIGURE_COUNT)
        return;
    const bool official = figure == FIGURE_REFEREEINDEX;
    drawnrecord.figures[drawnrecord.count++] = {figure, official ? FIGURESIDE_OFFICIAL : figure / 11,
                                                official ? -1 : r.playerid, official ? 0 : r.shirt,
                                                getfigurekit(figure)};
}

void cardstate(int32_t key, int32_t value)
{
    if (korven.KORVEN_setstate)
        korven.KORVEN_setstate(key, value);
}

void cullstate(int32_t on)
{
    cardstate(KSTATE_CULL, on);
}

struct MarkerPieces {
    TexturePiece sa[MARKER_COLOURS], sb[MARKER_COLOURS], tgt[MARKER_COLOURS];
    TexturePiece al[ARROW_COLOURS], aul[ARROW_COLOURS];
    TexturePiece spb0, spt3;
    int32_t sharedblink[2];
    int32_t remapped;
    EdgeArrow arrows[FIGURE_COUNT];
    int32_t arrowcount;
};
MarkerPieces markers;

// A blink word pair (tick of the last toggle, on/off) toggles every 20 ticks.
bool blinks(uint32_t now, int32_t* words)
{
    if (now - uint32_t(words[0]) > 20) {
        words[0] = int32_t(now);
        words[1] ^= 1;
    }
    pictureholdsuntil(uint32_t(words[0]) + 21);
    return true;
}

// A ground square of half size s around a figure, drawn only when all of it
// lies in front of the eye.
void drawmarkersquad(const ObjectMatrix* camera, const FVector3& at, float s, const TexturePiece& piece)
{
    if (!piece.shape)
        return;
    const float h = markerheight;
    const FVector3 corners[4] = {{at.x + s, h, at.z + s}, {at.x - s, h, at.z + s}, {at.x - s, h, at.z - s},
                                 {at.x + s, h, at.z - s}};
    ScreenPoint sp[4];
    FVector3 cam[4];
    transformproject(camera, 4, corners, sp, cam);
    SpriteCorner screen[4];
    float depths[4];
    for (int i = 0; i < 4; i++) {
        if (cam[i].z < 1.0f)
            return;
        screen[i] = {sp[i].x, sp[i].y};
        depths[i] = cam[i].z;
    }
    drawpiecequadas(&piece, screen, depths, SPRITE_TRANSPARENT);
}

int32_t cheats()
{
    const uint8_t* options = getoptionbytes();
    return options ? options[OPTIONBYTE_CHEATS] : 0;
}

}  // namespace

void setplayerlod(int32_t zoom)
{
    if (zoom <= 2000) {
        frame.nearz = 4200;
        frame.farz = 13700;
    } else if (zoom >= 5500) {
        frame.nearz = 2474;
        frame.farz = 10000;
    } else {
        const int32_t t = int32_t((int64_t(zoom - 2000) << 16) / 3500);
        frame.nearz = fixlerp(4200, 2474, t);
        frame.farz = fixlerp(13700, 10000, t);
    }
}

void getplayerlod(int32_t* nearz, int32_t* farz)
{
    *nearz = frame.nearz;
    *farz = frame.farz;
}

int32_t chooseplayerlod(int32_t depth)
{
    if (cheats() & CHEAT_ALIENMODEL)
        return 2;
    if (depth > frame.farz)
        return 0;
    return depth <= frame.nearz ? 2 : 1;
}

uint32_t figurelistentry(int32_t figure, float depth)
{
    // The depth is clamped first, so that a far figure never carries into the
    // figure number above it.
    const int32_t d = std::clamp(int32_t(std::min(depth, 65535.0f)), 0, 65535);
    return (uint32_t(figure) << 16) | uint32_t(d);
}

int figureculled(const FVector3& world, float depth)
{
    return depth < FIGURE_NEAREST || world.x >= FIGURE_PARKED || world.z >= FIGURE_PARKED;
}

int figureoffscreen(const ScreenPoint& p, float depth, const ViewRect& clip)
{
    IntView view;
    getintview(&view);
    const int32_t z = std::max(1, int32_t(depth));
    const int64_t w = int64_t(view.xscale) * 500 / z;
    const int64_t h = int64_t(view.yscale) * 400 / z;
    const int64_t x = int64_t(p.x), y = int64_t(p.y);
    return x + w < clip.left || x - w > clip.right || y - h < clip.top || y + h > clip.bottom;
}

int32_t listfigure(int32_t figure, const ObjectMatrix* camera)
{
    PlayerDrawRecord& r = figurerecord(figure);
    r.drawn = 0;
    const FVector3& w = frame.world[figure];
    const float depth = frame.camera[figure].z;
    if (figureculled(w, depth))
        return 0;
    if (figureoffscreen(frame.screen[figure], depth, matchviewclip()))
        return 0;
    if (frame.listcount < DRAWLIST_MAX)
        frame.list[frame.listcount++] = figurelistentry(figure, depth);
    ObjectMatrix& root = frame.root[figure];
    root = *camera;
    setviewtranslation(&root, &frame.camera[figure]);
    r.level = chooseplayerlod(int32_t(depth));
    ObjectInstance* model = getplayermodel(r.level);
    if (!model)
        return 0;
    r.poseflags = poseplayer(figure, r.level);
    poseobjectnodes(model, &root, r.bones, 0);
    r.drawn = 1;
    return 1;
}

// The ground markers of a figure: the pass receiver's and team move's
// rings, and its controller's square.
void drawplayermarkers(const ObjectMatrix* camera, int32_t figure)
{
    if (figure == FIGURE_REFEREEINDEX || igismenupending() || rplisplaying() || radarsuppressed())
        return;
    PlayerDrawRecord& r = figurerecord(figure);
    int32_t flags = r.markerflags;
    const PlayerContext* p = r.context;
    if (p && (p->flags & PFLAG_TEAMMOVE))
        flags |= 512;
    const PlayerContext* runner = matchstate.teams[0].controlledrunner;
    if (!runner)
        runner = matchstate.teams[1].controlledrunner;
    if (p && runner == p && p->control)
        flags |= 256;
    const uint8_t* options = getoptionbytes();
    if (p && matchstate.passreceiver == p && !(options && options[OPTIONBYTE_RECEIVERMARK] == 1))
        flags |= 128;
    const uint32_t now = gettimerticks();
    const FVector3& at = frame.world[figure];
    if (flags & 128)
        drawmarkersquad(camera, at, 160.0f, markers.spt3);
    if (flags & 512 && blinks(now, r.blink) && (r.blink[1] & 1))
        drawmarkersquad(camera, at, 120.0f, markers.spb0);
    if (flags & 16)
        return;
    if (flags & 256 && blinks(now, markers.sharedblink) && !(markers.sharedblink[1] & 1))
        return;
    const int32_t c = (flags & 32) ? 4 : flags & 15;
    if (c < MARKER_COLOURS)
        drawmarkersquad(camera, at, 120.0f, (flags & 64) ? markers.sa[c] : markers.sb[c]);
}

void drawtargetmarker(const ObjectMatrix* camera, int32_t colour)
{
    if (rplisplaying() || colour < 0 || colour >= MARKER_COLOURS)
        return;
    const SetPieceAimView* aim = getsetpieceaim();
    const FVector3 at{float(aim->aimcursor[0]) * 4.0f, 0.0f, float(aim->aimcursor[2]) * 4.0f};
    drawmarkersquad(camera, at, 192.0f, markers.tgt[colour]);
}

// Step 3: who has a controller, seen from this machine.
void setmarkerflags(const ObjectMatrix* camera)
{
    for (int f = 0; f < FIGURE_REFEREEINDEX; f++)
        figurerecord(f).markerflags = 16;
    const SetPieceAimView* aim = getsetpieceaim();
    const bool cursor = aim->aimmode == 3;
    int32_t cursorcolour = 0;
    const int32_t local = getlocalmachine();
    for (int32_t slot = 0; slot < CONTROLLER_SLOTS; slot++) {
        int32_t machine = 0, colour = 0;
        const PlayerContext* player = getslotplayer(slot, &machine, &colour);
        if (!player)
            continue;
        int32_t figure = -1;
        for (int t = 0; t < 2 && figure < 0; t++)
            for (int32_t k = 0; k < getfigurecount(t); k++)
                if (figurerecord(t * 11 + k).context == player) {
                    figure = t * 11 + k;
                    break;
                }
        if (figure < 0)
            continue;
        int32_t flags = machine == local ? (colour & 15) : ((machine & 15) | 32);
        if (player == matchstate.selectedplayer)
            flags |= 64;
        figurerecord(figure).markerflags = flags;
        if (cursor)
            cursorcolour = (flags & 32) ? 4 : flags & 15;
    }
    if (cursor)
        drawtargetmarker(camera, cursorcolour);
}

namespace {

// The shown frame's (live play or replay) figure positions in world units;
// the ball's position and spin frame as the frame holds them.
void readframeworld(int32_t* ball, int32_t* spin)
{
    int32_t pos[2][3 * 11] = {}, head[2][11] = {}, refpos[3] = {}, refhead = 0;
    int32_t net[2] = {};
    rplgetframedata(pos[0], head[0], pos[1], head[1], refpos, &refhead, ball, spin, &net[0], &net[1]);
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < 11; i++)
            frame.world[t * 11 + i] = {float(pos[t][3 * i] * 4), float(pos[t][3 * i + 1] * 4),
                                       float(pos[t][3 * i + 2] * 4)};
    frame.world[FIGURE_REFEREEINDEX] = {float(refpos[0] * 4), float(refpos[1] * 4), float(refpos[2] * 4)};
}

}  // namespace

void drawplayers(ObjectMatrix* view)
{
    // The scene's view already takes the world to the camera (its
    // translation the world offset): the figures use it as it is.
    ObjectMatrix camera = *view;
    setshadowtable(frame.shadowremap);
    int32_t ball[3] = {}, spin = 0;
    readframeworld(ball, &spin);
    setballstate(ball[0], ball[1], ball[2], spin);
    // A card's textures move when its pages are built again: the pieces are
    // looked up afresh.
    if (use3dcard) {
        lookupmarkers();
        lookupshadowpieces();
    }
    setmarkerflags(&camera);
    frame.listcount = addcornerflags(&camera, frame.list, 0);
    const bool card = use3dcard != 0;
    const bool flaming = (cheats() & CHEAT_FLAMINGBALL) != 0;
    FVector3 ballworld{};
    getballposition(&ballworld);
    bool carried = false;
    int32_t shadows = 0;
    // Team 0, team 1, the referee.
    const int32_t first[3] = {0, 11, FIGURE_REFEREEINDEX};
    const int32_t count[3] = {getfigurecount(0), getfigurecount(1), 1};
    for (int g = 0; g < 3; g++) {
        for (int32_t k = 0; k < count[g]; k++) {
            const int32_t f = first[g] + k;
            transformproject(&camera, 1, &frame.world[f], &frame.screen[f], &frame.camera[f]);
            if (!listfigure(f, &camera))
                continue;
            const PlayerDrawRecord& r = figurerecord(f);
            const FVector3& w = frame.world[f];
            if (flaming) {
                const float dx = w.x - ballworld.x, dz = w.z - ballworld.z;
                const float d = std::sqrt(dx * dx + dz * dz);
                aimshadows(int32_t(atan2turns(dz, dx) * 1024.0f), int32_t(atan2turns(ballworld.y, d) * 1024.0f));
            }
            if (!card) {
                drawplayermarkers(&camera, f);
                drawplayershadow(&camera, r.bones, w, r.level);
                if (r.poseflags & 1)
                    carried = true;
                continue;
            }
            // Each figure's shadow a little nearer than the last, so that
            // overlapping shadows do not fight.
            if (drivertype == DRIVERTYPE_POWERVR)
                setshadowheight(-3.0f - float(shadows));
            else
                cardstate(KSTATE_DEPTHBIAS, 1000 - 15 * shadows);
            drawplayershadow(&camera, r.bones, w, r.level);
            if (drivertype != DRIVERTYPE_POWERVR)
                cardstate(KSTATE_DEPTHBIAS, 100);
            drawplayermarkers(&camera, f);
            shadows++;
        }
        // Figures past the fielded count are not drawn this frame.
        for (int32_t k = count[g]; g < 2 && k < 11; k++)
            figurerecord(first[g] + k).drawn = 0;
    }
    const float balldepth = transformball(&camera);
    if (balldepth >= 0.0f) {
        if (card && drivertype != DRIVERTYPE_POWERVR)
            cardstate(KSTATE_DEPTHBIAS, 1000 - 15 * shadows);
        drawballshadow(&camera);
        // A ball the goal drawing put in its net already is not drawn again.
        if (!carried && !ballinnetdrawn() && frame.listcount < DRAWLIST_MAX)
            frame.list[frame.listcount++] = figurelistentry(FIGURE_BALLITEM, balldepth);
        drawarrowshadow(&camera);
        if (card)
            cardstate(KSTATE_DEPTHBIAS, 0);
    }
    radixsort(frame.listcount, frame.list, frame.scratch);
    resetpolyframe();
    for (int32_t i = 0; i < frame.listcount; i++) {
        const int32_t item = int32_t(frame.list[i] >> 16);
        if (item < FIGURE_COUNT) {
            drawplayer(&camera, item);
        } else if (item == FIGURE_BALLITEM) {
            drawball(&camera);
            drawarrow(&camera, 1);
        } else if (item >= FIGURE_FIRSTFLAG && item < FIGURE_BALLITEM) {
            drawcornerflag(&camera, item);
        }
    }
}

void drawedgearrows()
{
    markers.arrowcount = 0;
    if (rplisplaying() || radarsuppressed())
        return;
    const ViewRect clip = matchviewclip();
    for (int t = 0; t < 2; t++)
        for (int32_t k = 0; k < getfigurecount(t); k++) {
            const int32_t f = t * 11 + k;
            const PlayerDrawRecord& r = figurerecord(f);
            if ((r.markerflags & (16 | 32)) || r.drawn)
                continue;
            EdgeArrow a{};
            if (!edgearrowplace(frame.screen[f], clip, r.markerflags & 15, &a))
                continue;
            const TexturePiece& piece = a.corner ? markers.aul[a.colour] : markers.al[a.colour];
            if (piece.shape)
                drawpiecerotated(&piece, nullptr, float(a.x), float(a.y), a.rotation);
            if (markers.arrowcount < FIGURE_COUNT)
                markers.arrows[markers.arrowcount++] = a;
        }
}

const EdgeArrow* getedgearrows(int32_t* count)
{
    *count = markers.arrowcount;
    return markers.arrows;
}

namespace {

// One axis of an arrow's place: 0 inside, 1 before the low edge (placed on
// it), 2 past the high edge (placed a sprite's width inside it). Compared as
// floats first: a point far off screen is no integer.
int32_t edgeclass(float v, int32_t low, int32_t high, int32_t* out)
{
    if (v < float(low)) {
        *out = low;
        return 1;
    }
    if (v > float(high)) {
        *out = high - 32;
        return 2;
    }
    *out = int32_t(v);
    return 0;
}

}  // namespace

int edgearrowplace(const ScreenPoint& p, const ViewRect& clip, int32_t colour, EdgeArrow* out)
{
    // Rows by the x class (inside, left, right), columns by the y class
    // (inside, above, below): whether the corner sprite is used, and its turn.
    static const struct {
        int8_t corner, rotation;
    } table[3][3] = {{{-1, 0}, {0, 1}, {0, 3}}, {{0, 0}, {1, 0}, {1, 3}}, {{0, 2}, {1, 1}, {1, 2}}};
    if (colour < 0 || colour >= ARROW_COLOURS)
        return 0;
    int32_t x, y, xc = 0, yc = 0;
    if (p.x == PROJECT_BEHIND) {
        x = (clip.right - 32) / 2;
        y = clip.bottom - 32;
        yc = 2;
    } else {
        yc = edgeclass(p.y, clip.top, clip.bottom, &y);
        xc = edgeclass(p.x, clip.left, clip.right, &x);
    }
    if (table[xc][yc].corner < 0)
        return 0;
    *out = {x, y, colour, table[xc][yc].corner, table[xc][yc].rotation};
    return 1;
}

void initfiguremarkers()
{
    markers = {};
    lookupmarkers();
}

void lookupmarkers()
{
    const int32_t page = getmisc1page();
    if (page < 0)
        return;
    char name[24];
    auto find = [&](TexturePiece& out) {
        if (!copypiecefor(name, &page, 1, &out))
            out = {};
    };
    for (int i = 0; i < MARKER_COLOURS; i++) {
        std::snprintf(name, sizeof name, "sa%.2d", i);
        find(markers.sa[i]);
        std::snprintf(name, sizeof name, "sb%.2d", i);
        find(markers.sb[i]);
        std::snprintf(name, sizeof name, "tgt%d", i);
        find(markers.tgt[i]);
    }
    for (int i = 0; i < ARROW_COLOURS; i++) {
        std::snprintf(name, sizeof name, "al%.2d", i);
        find(markers.al[i]);
        std::snprintf(name, sizeof name, "aul%d", i);
        find(markers.aul[i]);
    }
    std::snprintf(name, sizeof name, "spb0");
    find(markers.spb0);
    std::snprintf(name, sizeof name, "spt3");
    find(markers.spt3);
}

void remapmarkershapes()
{
    // Once a match: the shapes keep their own palette, the pixels do not.
    if (use3dcard || markers.remapped)
        return;
    markers.remapped = 1;
    std::vector<const ShapeHeader*> done;
    auto remap = [&](const TexturePiece& piece) {
        if (!piece.shape || shapetypeof(piece.shape) != SHAPE_8BIT)
            return;
        if (std::find(done.begin(), done.end(), piece.shape) != done.end())
            return;
        done.push_back(piece.shape);
        remapshape(const_cast<ShapeHeader*>(piece.shape), 0, 1, 0);
    };
    for (const TexturePiece& p : markers.sa)
        remap(p);
    for (const TexturePiece& p : markers.sb)
        remap(p);
    for (const TexturePiece& p : markers.tgt)
        remap(p);
    for (const TexturePiece& p : markers.al)
        remap(p);
    for (const TexturePiece& p : markers.aul)
        remap(p);
    remap(markers.spb0);
    remap(markers.spt3);
}

void setshadowremap(const uint8_t* table)
{
    if (table)
        std::memcpy(frame.shadowremap, table, sizeof frame.shadowremap);
}

namespace {

// How far below a figure's feet his tag's top stands, world units.
constexpr float NAMETAG_DROP = 65.0f;
// The card's text depths: the tag's shadow behind its text, both in front of
// the scene, then the depth the other text keeps.
constexpr float NAMETAG_SHADOWDEPTH = 8.0f, NAMETAG_TEXTDEPTH = 7.0f;

// A figure's tag: the player's name and shirt number over a figure driven
// from another machine, the shirt number over this machine's own player;
// 0 when the figure has none.
int nametagtext(const PlayerDrawRecord& r, char* out, size_t size)
{
    if (r.markerflags & 32) {
        LinkPlayerName name{};
        getlinkplayername(r.markerflags & 15, &name);
        name.name[sizeof name.name - 1] = 0;
        std::snprintf(out, size, "%s (%d)", name.name, int(r.shirt));
        return 1;
    }
    if (r.context && r.context == matchstate.selectedplayer) {
        std::snprintf(out, size, "%d", int(r.shirt));
        return 1;
    }
    return 0;
}

// Text colour n of the tag. A card draws the glyphs as quads in the colour
// given to them; software text takes the front end's colour.
void nametagcolour(int32_t colour)
{
    if (use3dcard)
        setmatchtextcolours(frontendcalls().getfecolour(colour));
    else
        setmatchfont(colour);
}

// The tag over a figure, while the option asks for tags and no replay plays.
void drawnametag(const ObjectMatrix* camera, int32_t figure)
{
    const uint8_t* options = getoptionbytes();
    if ((options && options[OPTIONBYTE_NAMETAGS] != 0) || rplisplaying())
        return;
    char text[96];
    if (!nametagtext(figurerecord(figure), text, sizeof text))
        return;
    // Software text cannot reach a card's window: there the tag needs the
    // font's texture.
    if (use3dcard) {
        if (!selectcardfont(0))
            return;
    } else {
        setmatchfontcolour(0);
    }
    if (matchstate.endflags & ENDFLAG_TIMEUP)
        return;
    // The tag hangs just below the figure's feet, beside his marker ring,
    // centred on him: his ground point lowered, projected.
    const FVector3 feet = frame.world[figure], below = {feet.x, feet.y - NAMETAG_DROP, feet.z};
    ScreenPoint sp;
    FVector3 cam;
    transformproject(camera, 1, &below, &sp, &cam);
    // Behind or right at the eye there is no place for it on the screen.
    if (cam.z < 1.0f || std::fabs(sp.x) > 65536.0f || std::fabs(sp.y) > 65536.0f)
        return;
    const int32_t x = int32_t(sp.x - float(textpixels(text)) * 0.5f), y = int32_t(sp.y);
    nametagcolour(0);
    settextdepth(NAMETAG_SHADOWDEPTH);
    fortextxy(text, x + 1, y + 1);
    nametagcolour(1);
    settextdepth(NAMETAG_TEXTDEPTH);
    fortextxy(text, x, y);
    settextdepth(TEXT_DEFAULTDEPTH);
}

}  // namespace

void drawplayer(ObjectMatrix* view, int32_t figure)
{
    PlayerDrawRecord& r = figurerecord(figure);
    ObjectInstance* model = getplayermodel(r.level);
    if (!model || !r.drawn)
        return;
    setplayertextures(r, r.level);
    const bool card = ispolyengine3d() != 0;
    // What the figure holds: the referee's card, the trophy, or the ball,
    // which in software joins the figure's own group so that the two sort
    // together.
    const BoneNode* arm = getskeletonbone(r.level, SKELETONSLOT_LEFTLOWERARM);
    const ObjectMatrix* hand = arm && arm->number >= 0 && arm->number < OBJ_MAXBONES ? &r.bones[arm->number] : nullptr;
    bool extra = false;
    int32_t hands;
    if (figure == FIGURE_REFEREEINDEX) {
        hands = 0;
        if (r.poseflags & 16) {
            if (hand && (aifoul.card == 1 || aifoul.card == 2))
                drawcard(aifoul.card == 2 ? 1 : 0, hand);
            hands = 1;
            extra = true;
        }
    } else {
        const bool keeper = isfigurekeeper(figure);
        hands = keeper ? 3 : r.hands[1];
        if (r.poseflags & 1 && !(keeper && r.poseflags & 8)) {
            if (!card && !ballinnetdrawn())
                addball(view);
            hands = keeper ? 3 : r.hands[0];
            extra = true;
        } else if (r.poseflags & 8) {
            if (hand && trophypresent())
                drawtrophy(hand);
            hands = keeper ? 3 : r.hands[0];
            extra = true;
        }
    }
    // Figures share the models: this figure's hands and hair go in now and
    // it is flushed before the next one changes them.
    sethandsandhair(r.level, hands, r.hairmodel, 0);
    // The nearer levels go through the player flush with the card culling
    // their back faces. A card draws each polygon as it is added, so the
    // culling must be on before the body is added, not only around the
    // flush.
    const bool general = extra || modelhasflatmaterials(model);
    const bool culled = card && !general && r.level >= 1;
    if (culled)
        cullstate(1);
    addskinnedobject(model, r.bones, 1);
    notedrawn(figure, r);
    if (r.palette)
        settranslatetable(r.palette);
    if (general)
        polyflush();
    else
        polyflushplayers();
    if (culled)
        cullstate(0);
    resetpolyframe();
    drawnametag(view, figure);
}

void startframedrawn()
{
    drawnrecord = FrameDrawn{};
    startballframe();
}

FrameDrawn getframedrawn()
{
    FrameDrawn out = drawnrecord;
    out.ball = ballinframe();
    return out;
}

const uint32_t* getfigurelist(int32_t* count)
{
    *count = frame.listcount;
    return frame.list;
}

const FVector3* getfigureworld(int32_t figure)
{
    return &frame.world[std::clamp(figure, 0, FIGURE_COUNT - 1)];
}

void getfigurearrays(int32_t* counts, const FVector3** team0, const FVector3** team1)
{
    int32_t ball[3] = {}, spin = 0;
    readframeworld(ball, &spin);
    counts[0] = getfigurecount(0);
    counts[1] = getfigurecount(1);
    *team0 = &frame.world[0];
    *team1 = &frame.world[11];
}

void setfigureworld(int32_t figure, const FVector3& position)
{
    frame.world[std::clamp(figure, 0, FIGURE_COUNT - 1)] = position;
}

void setmarkerheight()
{
    markerheight = drivertype == DRIVERTYPE_POWERVR ? 9.0f : 0.0f;
}

// The player a controller record drives, with the machine its side cursor
// belongs to; the marker's colour is the cursor's slot on that machine.
PlayerContext* getslotplayer(int32_t slot, int32_t* machine, int32_t* colour)
{
    *machine = 0;
    *colour = 0;
    SideCursorRef cursor{};
    if (!linkcalls().findsidecursor(slot, &cursor))
        return nullptr;
    const ControllerRecord* record = aicontroller(slot);
    if (!record)
        return nullptr;
    *machine = cursor.machine;
    *colour = cursor.slot;
    return record->player;
}
