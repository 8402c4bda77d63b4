// The figures drawn each frame: positions from the frame shown, visibility
// and level of detail by depth, the pose, one depth-sorted list of figures,
// and each figure dressed and flushed on its own.
#include <algorithm>
#include <cstring>

#include "lib/core/maths.h"
#include "lib/gfx/project3d.h"
#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"
#include "lib/korven/dtexture.h"
#include "present/display.h"
#include "present/figures.h"
#include "present/figurerecords.h"
#include "present/objects.h"
#include "present/pending.h"
#include "present/polyengine.h"
#include "present/replay.h"
#include "present/shellcalls.h"
#include "present/view.h"

namespace {

constexpr float FIGURE_NEAREST = 44.0f;
constexpr float FIGURE_PARKED = 28672.0f;
constexpr int32_t DRAWLIST_MAX = 64;

struct FigureFrame {
    int32_t nearz = 4200, farz = 13700;
    FVector3 world[FIGURE_COUNT];
    FVector3 camera[FIGURE_COUNT];
    ScreenPoint screen[FIGURE_COUNT];
    uint32_t list[DRAWLIST_MAX];
    uint32_t scratch[DRAWLIST_MAX];
    int32_t listcount;
    ObjectMatrix root[FIGURE_COUNT];
};
FigureFrame frame;

void cullstate(int32_t on)
{
    if (korven.KORVEN_setstate)
        korven.KORVEN_setstate(KSTATE_CULL, on);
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

void drawplayers(ObjectMatrix* view)
{
    ObjectMatrix camera;
    invertmatrix(view, &camera);
    int32_t pos[2][3 * 11] = {}, head[2][11] = {}, refpos[3] = {}, refhead = 0, ball[3] = {}, balldraw = 0;
    int32_t net[2] = {};
    rplgetframedata(pos[0], head[0], pos[1], head[1], refpos, &refhead, ball, &balldraw, &net[0], &net[1]);
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < 11; i++)
            frame.world[t * 11 + i] = {float(pos[t][3 * i] * 4), float(pos[t][3 * i + 1] * 4),
                                       float(pos[t][3 * i + 2] * 4)};
    frame.world[FIGURE_REFEREEINDEX] = {float(refpos[0] * 4), float(refpos[1] * 4), float(refpos[2] * 4)};
    for (int f = 0; f < FIGURE_REFEREEINDEX; f++)
        figurerecord(f).markerflags = 16;
    frame.listcount = 0;
    // Team 0, team 1, the referee.
    const int32_t first[3] = {0, 11, FIGURE_REFEREEINDEX};
    const int32_t count[3] = {getfigurecount(0), getfigurecount(1), 1};
    for (int g = 0; g < 3; g++) {
        for (int32_t k = 0; k < count[g]; k++) {
            const int32_t f = first[g] + k;
            transformproject(&camera, 1, &frame.world[f], &frame.screen[f], &frame.camera[f]);
            listfigure(f, &camera);
        }
        // Figures past the fielded count are not drawn this frame.
        for (int32_t k = count[g]; g < 2 && k < 11; k++)
            figurerecord(first[g] + k).drawn = 0;
    }
    radixsort(frame.listcount, frame.list, frame.scratch);
    resetpolyframe();
    for (int32_t i = 0; i < frame.listcount; i++) {
        const int32_t item = int32_t(frame.list[i] >> 16);
        if (item < FIGURE_COUNT)
            drawplayer(view, item);
    }
}

void drawplayer(ObjectMatrix*, int32_t figure)
{
    PlayerDrawRecord& r = figurerecord(figure);
    ObjectInstance* model = getplayermodel(r.level);
    if (!model || !r.drawn)
        return;
    setplayertextures(r, r.level);
    int32_t hands;
    if (figure == FIGURE_REFEREEINDEX)
        hands = (r.poseflags & 16) ? 1 : 0;
    else if (isfigurekeeper(figure))
        hands = 3;
    else
        hands = (r.poseflags & (1 | 8)) ? r.hands[0] : r.hands[1];
    // Figures share the models: this figure's hands and hair go in now and
    // it is flushed before the next one changes them.
    sethandsandhair(r.level, hands, r.hairmodel, 0);
    addskinnedobject(model, r.bones, 1);
    if (r.palette)
        settranslatetable(r.palette);
    const bool card = ispolyengine3d() != 0;
    if (card && r.level >= 1)
        cullstate(1);
    if (modelhasflatmaterials(model))
        polyflush();
    else
        polyflushplayers();
    if (card && r.level >= 1)
        cullstate(0);
    resetpolyframe();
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

void setfigureworld(int32_t figure, const FVector3& position)
{
    frame.world[std::clamp(figure, 0, FIGURE_COUNT - 1)] = position;
}
