/*
 * Sets up the marking points in three parallel arrays, carries them from the ground to the screen
 * and draws the segments between neighbours as strips. initlinecolour goes first, because
 * initpitchlines derives the card colours or the software blend table from the colour and
 * condition it stores. In each frame transformpitchlines must precede drawpitchlines, which reads
 * the camera and screen arrays. Segments pass through clipsegment, and the survivors go to
 * cardsegment or softsegment. All of this shares one LineState, where a null world array means
 * closed.
 */
#include "present/pitchlines.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lib/core/maths.h"
#include "lib/core/memory.h"
#include "lib/gfx/project3d.h"
#include "lib/korven/dtexture.h"
#include "lib/korven/korven.h"
#include "match/matchstate.h"
#include "present/aalines.h"
#include "present/camera.h"
#include "present/classic.h"
#include "present/clip3d.h"
#include "present/display.h"
#include "present/fileslots.h"
#include "present/maths3d.h"
#include "present/palbuilder.h"
#include "present/palettes.h"
#include "present/playmatch.h"
#include "present/rendersetup.h"
#include "present/shellcalls.h"
#include "present/texpages.h"
#include "present/view.h"
#include "present/pitch.h"

namespace {

constexpr int32_t LINE_MEMFLAGS = 32;
constexpr int32_t SCREEN_LIMIT = 3000;   // pixels either side beyond which a segment is dropped

// Index i is the same point in the world, camera and screen arrays. The blocks are owned here and
// released by freepitchlines, which leaves colour and condition alone, so initpitchlines may free
// and rebuild after initlinecolour.
struct LineState {
    LinePoint* world = nullptr;
    LinePoint* camera = nullptr;
    LineScreen* screen = nullptr;
    uint8_t colour[3] = {};
    int32_t condition = 0;
    uint8_t* ramp = nullptr;             // software blend table
    DriverVertex vertex[4] = {};         // card template with the texture's corners
    TexturePiece piece{};   // its texture is looked up when drawn: a reset renews it
    bool textured = false;
    uint32_t thin = 0, normal = 0;       // card colours
    // The frame's projection, taken once per transform.
    int32_t scalex = 0, scaley = 0, centrex = 0, centrey = 0;
    int32_t eyeheight = 0;
};
LineState lines;

// First index of each curved polyline, then the end of the last one and a -1 stop. The values must
// match buildlinepoints: circle 0 to 32, arcs from 33 and 44, corner arcs from 55.
const int32_t curvestarts[] = {0, 33, 44, 55, 59, 63, 67, 71, -1};
// The same scheme counted from point 71: the boundary at 71 to 77, boxes from 78, 82, 86 and 90,
// the halfway line at 94 to 96.
const int32_t straightstarts[] = {0, 7, 11, 15, 19, 23, 26, -1};

int32_t roundmul(int32_t a, int32_t b16)
{
    return int32_t((int64_t(a) * b16 + 0x8000) >> 16);
}

// A 16.16 fraction of b - a added to a.
int32_t along(int32_t a, int32_t b, int32_t t)
{
    return a + int32_t((int64_t(b - a) * t) >> 16);
}

bool offlimits(const LineScreen& s)
{
    return s.x == LINE_OFFSCREEN || s.y == LINE_OFFSCREEN;
}

int32_t iabs(int32_t v)
{
    return v < 0 ? -v : v;
}

// ---- software ------------------------------------------------------------------------------

void softsegment(const LineSegmentOut& s, int curve)
{
    if (!lines.ramp)
        return;
    if (iabs(s.a.x >> 16) > SCREEN_LIMIT || iabs(s.b.x >> 16) > SCREEN_LIMIT)
        return;
    const int32_t f = iabs(lines.scalex >> 16);
    const int32_t dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const int32_t w0 = softlinewidth(linewidth(5, s.ca.z, f, lines.eyeheight, dx, dy));
    const int32_t w1 = softlinewidth(linewidth(5, s.cb.z, f, lines.eyeheight, dx, dy));
    if (curve)
        drawaaedge(s.a.x, s.a.y, s.b.x, s.b.y, lines.ramp, w0, w1, 0);
    else
        drawaaband(s.a.x, s.a.y, s.b.x, s.b.y, lines.ramp, w0, w1);
}

// ---- 3D card -------------------------------------------------------------------------------

float cardhalfwidth(int32_t width)
{
    return float(width) / 65536.0f * 0.5f;
}

// Builds a quad by pushing both ends out by their half widths, along x for steep segments and
// along y for flat ones. The offset is never along the segment's main axis, which would collapse
// the quad.
void cardsegment(const LineSegmentOut& s, int)
{
    if (iabs(s.a.x >> 16) > SCREEN_LIMIT || iabs(s.b.x >> 16) > SCREEN_LIMIT)
        return;
    const float ax = float(s.a.x) / 65536.0f, ay = float(s.a.y) / 65536.0f;
    const float bx = float(s.b.x) / 65536.0f, by = float(s.b.y) / 65536.0f;
    const float dx = bx - ax, dy = by - ay;
    if (std::fabs(dx) < 1.0f && std::fabs(dy) < 1.0f)
        return;
    const int32_t f = iabs(lines.scalex >> 16);
    float w[2] = {cardhalfwidth(linewidth(2, s.ca.z, f, lines.eyeheight * 4, s.b.x - s.a.x, s.b.y - s.a.y)),
                  cardhalfwidth(linewidth(2, s.cb.z, f, lines.eyeheight * 4, s.b.x - s.a.x, s.b.y - s.a.y))};
    // cardlinewidths also raises the half widths in w, so it has to run before the corners are
    // placed.
    const uint32_t colour = cardlinewidths(&w[0], &w[1]) ? lines.thin : lines.normal;
    DriverVertex v[4];
    std::memcpy(v, lines.vertex, sizeof v);
    const bool steep = std::fabs(dy) > std::fabs(dx);
    const float ends[2][2] = {{ax, ay}, {bx, by}};
    const int32_t depth[2] = {s.ca.z, s.cb.z};
    // Corners 0, 1 at the start, 2, 3 at the end, going round the quad.
    const int endof[4] = {0, 0, 1, 1};
    // Corners 1 and 2 share a side; alternating signs would make the quad cross itself.
    const float sideof[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    for (int i = 0; i < 4; i++) {
        const int e = endof[i];
        v[i].x = ends[e][0] + (steep ? sideof[i] * w[e] : 0.0f);
        v[i].y = ends[e][1] + (steep ? 0.0f : sideof[i] * w[e]);
        v[i].z = float(depth[e]) * 4.0f;
        v[i].rhw = 1.0f / v[i].z;
        // 0.0000625 is 1/16000, reached at a camera depth of 4000 because z is scaled by 4. Adding
        // 1/64000 brings such far corners nearer in the depth order.
        if (drivertype == DRIVERTYPE_POWERVR && v[i].rhw < 0.0000625f)
            v[i].rhw += 0.000015625f;
        v[i].colour = colour;
    }
    drawquadclipped(&v[0], &v[1], &v[2], &v[3]);
}

void linessetstate(int32_t key, intptr_t value)
{
    korven.KORVEN_setstate(key, value);
}

// Relies on initlinecolour for the colour and condition, and replaces the colour when the
// condition is 4. If the page or piece is not found, the corners span the whole texture range and
// drawpitchlines binds texture 0.
void initlinetexture()
{
    TexturePiece piece{};
    const int32_t page = getmisc1page();
    static const float fallbacku[4] = {1, 0, 0, 1}, fallbackv[4] = {1, 1, 0, 0};
    const bool found = page >= 0 && copypiecefor("lin1", &page, 1, &piece);
    lines.piece = piece;
    lines.textured = found;
    for (int i = 0; i < 4; i++) {
        lines.vertex[i] = DriverVertex{};
        lines.vertex[i].u = found ? piece.u[i] : fallbacku[i];
        lines.vertex[i].v = found ? piece.v[i] : fallbackv[i];
    }
    if (lines.condition == 4) {
        lines.colour[0] = 208;
        lines.colour[1] = 227;
        lines.colour[2] = 208;
    }
    // These become the top byte of the card colours. Thin is the fainter one because a strip
    // raised to the minimum width covers more than its true share.
    uint32_t thin = 0x35, normal = 0x65;
    if (drivertype == DRIVERTYPE_POWERVR) {
        thin = 0x50;
        normal = 0x90;
        if (lines.condition >= 3)
            thin = 0x90;
    }
    const uint32_t rgb = uint32_t(lines.colour[0]) << 16 | uint32_t(lines.colour[1]) << 8 | lines.colour[2];
    lines.thin = thin << 24 | rgb;
    lines.normal = normal << 24 | rgb;
}

void freeblock(void*& block)
{
    if (block)
        freememadr(block);
    block = nullptr;
}

}  // namespace

// Fills entries 0 to 96 in the order that curvestarts and straightstarts rely on, so the layout
// and those lists must change together. The origin is the middle of the pitch, x runs across the
// width w, z along the length l, and y stays 0. Angles count 65536 to the turn, with 0 along +z.
void buildlinepoints(LinePoint* p, int32_t w, int32_t l, int32_t pw, int32_t pd, int32_t gw, int32_t gd, int32_t r)
{
    for (int k = 0; k < 32; k++) {
        int32_t s, c;
        fixsincos(2048 * k, &s, &c);
        p[k] = {roundmul(r, s), 0, roundmul(r, c)};
    }
    // The repeated first point lets the last of the 32 segments close the circle.
    p[32] = p[0];
    for (int k = 0; k <= 10; k++) {
        int32_t s, c;
        // The eleven points centre on the half turn: k = 5 gives 32770, almost exactly -z. The arc
        // therefore bulges towards midfield from a centre 572 units inside the end line, and the
        // second arc is the same one turned half round.
        fixsincos(25520 + 1450 * k, &s, &c);
        p[33 + k] = {roundmul(r, s), 0, roundmul(r, c) + l / 2 - 572};
        p[44 + k] = {-p[33 + k].x, 0, -p[33 + k].z};
    }
    struct Corner {
        int32_t x, z, angle;
    };
    const Corner corners[4] = {{-w / 2, -l / 2, 0}, {-w / 2, l / 2, 16384}, {w / 2, l / 2, 32768},
                               {w / 2, -l / 2, -16384}};
    for (int c = 0; c < 4; c++)
        for (int k = 0; k < 4; k++) {
            int32_t s, co;
            // Three steps of 5461 make 16383, a quarter turn. Each corner's start angle keeps its
            // quarter inside the pitch: at (-w/2, -l/2) it sweeps from +z to +x.
            fixsincos(corners[c].angle + 5461 * k, &s, &co);
            p[55 + 4 * c + k] = {roundmul(48, s) + corners[c].x, 0, roundmul(48, co) + corners[c].z};
        }
    const LinePoint boundary[7] = {{w / 2, 0, l / 2},   {w / 2, 0, 0},       {w / 2, 0, -l / 2}, {-w / 2, 0, -l / 2},
                                   {-w / 2, 0, 0},      {-w / 2, 0, l / 2},  {w / 2, 0, l / 2}};
    for (int k = 0; k < 7; k++)
        p[71 + k] = boundary[k];
    // Only three sides are stored, since the fourth lies on the end line the boundary already
    // draws. With l = 1000 and bd = 150, z runs from 500 in to 350, or from -500 to -350 at the
    // other end.
    auto box = [&](int at, int32_t bw, int32_t bd, int32_t end) {
        // end = +1 at the +z end, -1 at the -z end.
        p[at] = {bw / 2, 0, end * (l / 2)};
        p[at + 1] = {bw / 2, 0, end > 0 ? l / 2 - bd : bd - l / 2};
        p[at + 2] = {-bw / 2, 0, end > 0 ? l / 2 - bd : bd - l / 2};
        p[at + 3] = {-bw / 2, 0, end * (l / 2)};
    };
    box(78, pw, pd, 1);
    box(82, gw, gd, 1);
    box(86, pw, pd, -1);
    box(90, gw, gd, -1);
    p[94] = {w / 2, 0, 0};
    p[95] = {0, 0, 0};
    p[96] = {-w / 2, 0, 0};
}

void initlinecolour()
{
    const MatchRenderSetup* rs = getmatchrendersetup();
    lines.condition = rs->venuethird;
    static const uint8_t dry[3] = {165, 198, 134}, worn[3] = {146, 179, 115}, alien[3] = {29, 16, 19};
    const uint8_t* c = lines.condition == 0 ? dry : worn;
    if (getoptionbytes()[OPTIONBYTE_CHEATS] & CHEAT_ALIENMODEL)
        c = alien;
    std::memcpy(lines.colour, c, 3);
    if (getpalettebuilder() == nullptr)
        return;
    // Sixteen steps from the turf's first palette colour to the line colour,
    // so that the anti-aliased edges find colours between the two.
    ShapeHeader* turf[1] = {};
    if (!getitemshapes(18, turf, 1) || !turf[0])
        return;
    int type = 0, count = 0;
    const uint8_t* pal = getshapepalette(turf[0], &type, &count, 0);
    if (!pal || count < 2)
        return;
    uint8_t base[3];
    // The base is entry 1, not entry 0, which is why the palette needs at least two entries.
    storepaletteentries(0, 1, pal + paletteentrysize(type), type, base);
    for (int k = 1; k <= 16; k++) {
        uint8_t entry[3];
        // k << 12 runs from 1/16 to 1 in 16.16. From a base of 69 to a line value of 165, k = 4
        // gives 93 and k = 16 gives 165 itself.
        for (int i = 0; i < 3; i++)
            entry[i] = uint8_t(fixlerp(base[i], lines.colour[i], k << 12));
        addpalettecolour(entry, PALTYPE_RGB, 0);
    }
}

void getlinecolour(uint8_t* rgb)
{
    std::memcpy(rgb, lines.colour, 3);
}

// Any earlier set is freed first, so a repeated call does not leak. If one block cannot be had,
// all are released and the null world pointer makes transforming and drawing do nothing.
void initpitchlines()
{
    freepitchlines();
    lines.world = static_cast<LinePoint*>(reservememadr("LCOORD", LINE_ALLPOINTS * 12, LINE_MEMFLAGS));
    lines.camera = static_cast<LinePoint*>(reservememadr("LWCOORD", LINE_ALLPOINTS * 12, LINE_MEMFLAGS));
    lines.screen = static_cast<LineScreen*>(reservememadr("LSCOORD", LINE_ALLPOINTS * 8, LINE_MEMFLAGS));
    if (!lines.world || !lines.camera || !lines.screen) {
        freepitchlines();
        return;
    }
    std::memset(lines.world, 0, LINE_ALLPOINTS * 12);
    std::memset(lines.camera, 0, LINE_ALLPOINTS * 12);
    // Zero would be a legal pixel, so the screen points start as off screen. World entries from 97
    // on stay zero until they are written through getlineworld.
    for (int i = 0; i < LINE_ALLPOINTS; i++)
        lines.screen[i] = {LINE_OFFSCREEN, LINE_OFFSCREEN};
    const MatchRenderSetup* rs = getmatchrendersetup();
    buildlinepoints(lines.world, rs->pitchwidth, rs->pitchlength, rs->penaltywidth, rs->penaltydepth,
                    rs->goalareawidth, rs->goalareadepth, rs->goalmouthwidth);
    if (use3dcard) {
        initlinetexture();
    } else {
        lines.ramp = makeaatable(lines.colour[0], lines.colour[1], lines.colour[2], getpalette24());
    }
}

void freepitchlines()
{
    freeblock(reinterpret_cast<void*&>(lines.world));
    freeblock(reinterpret_cast<void*&>(lines.camera));
    freeblock(reinterpret_cast<void*&>(lines.screen));
    freeblock(reinterpret_cast<void*&>(lines.ramp));
}

LinePoint* getlineworld()
{
    return lines.world;
}

const LinePoint* getlinecamera()
{
    return lines.camera;
}

const LineScreen* getlinescreen()
{
    return lines.screen;
}

// Uses the scale and centre that transformpitchlines stored, so that must have run. The output is
// marked off screen first and replaced only on success. With c.x = 50, c.z = 200, a scale of 400
// and a centre of 320, x is 50 * 400 / 200 + 320 = 420 pixels.
int projectlinepoint(const LinePoint& c, LineScreen* out)
{
    *out = {LINE_OFFSCREEN, LINE_OFFSCREEN};
    if (c.z <= 0)
        return 0;
    // Whole pixels first, in 64 bits, so that a point far to the side is
    // refused rather than wrapped back onto the screen.
    const int64_t x = int64_t(c.x) * lines.scalex / c.z + (int64_t(lines.centrex) << 16);
    const int64_t y = int64_t(c.y) * lines.scaley / c.z + (int64_t(lines.centrey) << 16);
    // 32768 pixels is as far as a signed 16.16 word reaches, so the narrowing casts lose nothing.
    const int64_t limit = int64_t(0x8000) << 16;
    if (x <= -limit || x >= limit || y <= -limit || y >= limit)
        return 0;
    *out = {int32_t(x), int32_t(y)};
    return 1;
}

void transformpitchlines(const ObjectMatrix* view)
{
    IntView iv;
    getintview(&iv);
    // The unsigned cast keeps the shift well defined for a negative scale; the width code takes
    // the absolute value later.
    lines.scalex = int32_t(uint32_t(iv.xscale) << 16);
    lines.scaley = int32_t(uint32_t(iv.yscale) << 16);
    lines.centrex = iv.centrex;
    lines.centrey = iv.centrey;
    if (!lines.world || !view)
        return;
    int32_t m[9], t[3];
    for (int i = 0; i < 9; i++)
        m[i] = int32_t(std::floor(double(view->m[i]) * 65536.0 + 0.5));
    for (int i = 0; i < 3; i++)
        t[i] = int32_t(std::floor(double(view->t[i]) + 0.5));
    for (int i = 0; i < LINE_ALLPOINTS; i++) {
        const LinePoint& p = lines.world[i];
        LinePoint& c = lines.camera[i];
        // Row vectors: p x rotation + translation.
        c.x = int32_t((int64_t(p.x) * m[0] + int64_t(p.y) * m[3] + int64_t(p.z) * m[6]) >> 16) + t[0];
        c.y = int32_t((int64_t(p.x) * m[1] + int64_t(p.y) * m[4] + int64_t(p.z) * m[7]) >> 16) + t[1];
        c.z = int32_t((int64_t(p.x) * m[2] + int64_t(p.y) * m[5] + int64_t(p.z) * m[8]) >> 16) + t[2];
        projectlinepoint(c, &lines.screen[i]);
    }
}

// The full projected width is w * f / z. A segment running up the screen (s near 1) keeps it, one
// running across (s near 0) is foreshortened by e / z, and others lie between. With w = 5, z =
// 1000, f = 500 and e = 200 the base is 163500, about 2.5 pixels, and a level segment gets about
// 0.5.
int32_t linewidth(int32_t w, int32_t z, int32_t f, int32_t e, int32_t dx, int32_t dy)
{
    if (z <= 0)
        return 0;
    const int32_t k = int32_t((int64_t(e) << 16) / z);
    const int32_t s = iabs(fixsin(fixatan2(dy, dx)));
    const int64_t factor = k + ((int64_t(65536 - k) * s) >> 16);
    const int64_t base = (int64_t(w) << 16) / z * f;
    const int64_t width = (base * factor) >> 16;
    return width > 0x7FFFFFFF ? 0x7FFFFFFF : width < 0 ? 0 : int32_t(width);
}

int32_t softlinewidth(int32_t width)
{
    return width < 0x2000 ? 0x2000 : width;
}

// The floor is a half width of 0.6 pixels. Ends of 0.4 and 0.5 both become 0.6 and ask for the
// thin colour; 0.4 and 0.9 become 0.6 and 0.9 and keep the normal one.
int cardlinewidths(float* w0, float* w1)
{
    if (*w0 < 0.6f && *w1 < 0.6f) {
        *w0 = *w1 = 0.6f;
        return 1;
    }
    if (*w0 < 0.6f)
        *w0 = 0.6f;
    if (*w1 < 0.6f)
        *w1 = 0.6f;
    return 0;
}

// Works on copies, so the frame's arrays stay intact for the neighbouring segment. Curve pieces
// get only the near cut and are dropped whole if an end did not project.
int clipsegment(const LinePoint& ca0, const LineScreen& sa0, const LinePoint& cb0, const LineScreen& sb0,
                int straight, LineSegmentOut* out)
{
    LinePoint ca = ca0, cb = cb0;
    LineScreen sa = sa0, sb = sb0;
    if (ca.z <= LINE_NEAR && cb.z <= LINE_NEAR)
        return 0;
    if (ca.z <= LINE_NEAR || cb.z <= LINE_NEAR) {
        // The end in front must itself have projected: a refused one would
        // put the cut segment's other end anywhere.
        const bool afront = ca.z > LINE_NEAR;
        if (afront ? offlimits(sa) : offlimits(sb))
            return 0;
        LinePoint& back = afront ? cb : ca;
        const LinePoint& front = afront ? ca : cb;
        // The cut lies one unit beyond LINE_NEAR so that the new end counts as in front. With
        // back.z = -99 and front.z = 301, t is 200/400, a half, and the end lands at z = 101.
        const int32_t t = int32_t((int64_t(LINE_NEAR + 1 - back.z) << 16) / (front.z - back.z));
        back = {along(back.x, front.x, t), along(back.y, front.y, t), LINE_NEAR + 1};
        if (!projectlinepoint(back, afront ? &sb : &sa))
            return 0;
    }
    if (straight) {
        auto side = [](const LinePoint& p) { return p.x >= p.z ? 1 : p.x <= -p.z ? -1 : 0; };
        const int a = side(ca), b = side(cb);
        if (a != 0 && a == b)
            return 0;
        // Both cuts use the ends as they stand here; otherwise moving ca would alter, by rounding,
        // the line that cb is cut along.
        const LinePoint oa = ca, ob = cb;
        auto moveonto = [&](LinePoint& p, LineScreen& s, int sd, const LinePoint& from, const LinePoint& to) {
            // f = x - sd z is 0 on the plane; walk from `from` to `to`.
            const int64_t ff = int64_t(from.x) - sd * int64_t(from.z), ft = int64_t(to.x) - sd * int64_t(to.z);
            if (ff == ft)
                return false;
            // On side 1, going from x = 400, z = 200 to x = 0, z = 200 gives ff = 200 and ft =
            // -200, so t is a half and the end moves to x = 200, on the plane.
            const int32_t t = int32_t((ff << 16) / (ff - ft));
            p = {along(from.x, to.x, t), along(from.y, to.y, t), along(from.z, to.z, t)};
            return projectlinepoint(p, &s) != 0;
        };
        if (a != 0 && !moveonto(ca, sa, a, oa, ob))
            return 0;
        if (b != 0 && !moveonto(cb, sb, b, ob, oa))
            return 0;
    }
    // Tested last, because the side cut may have given a refused end a usable position.
    if (offlimits(sa) || offlimits(sb))
        return 0;
    *out = {sa, sb, ca, cb};
    return 1;
}

void drawpitchlines()
{
    if (!lines.world)
        return;
    if (use3dcard) {
        DTEX_settexture(lines.textured ? piecetexture(&lines.piece) : 0);
        linessetstate(KSTATE_FILTER, 0);
        linessetstate(KSTATE_LINES, 1);
        linessetstate(KSTATE_DEPTHBIAS, 2000);
        linessetstate(KSTATE_ALPHAFADE, 1);
        linessetstate(KSTATE_AROUNDPITCH, 1);
    }
    const ViewRect v = matchviewclip();
    setaaclip(v.left << 16, v.top << 16, v.right << 16, v.bottom << 16);
    int32_t ex = 0, ey = 0, ez = 0, heading = 0, pitch = 0, zoom = 0;
    camgetviewpoint(&ex, &ey, &ez, &heading, &pitch, &zoom, matchcamera);
    lines.eyeheight = ey;
    auto draw = [](int i, int curve) {
        LineSegmentOut s;
        if (!clipsegment(lines.camera[i], lines.screen[i], lines.camera[i + 1], lines.screen[i + 1], !curve, &s))
            return;
        if (use3dcard)
            cardsegment(s, curve);
        else
            softsegment(s, curve);
    };
    // Each list's last start ends its last polyline.
    for (int c = 0; curvestarts[c + 1] >= 0; c++)
        for (int i = curvestarts[c]; i < curvestarts[c + 1] - 1; i++)
            draw(i, 1);
    // These starts count from point 71, and segments with both ends at or behind the near limit
    // are skipped before clipping.
    for (int c = 0; straightstarts[c + 1] >= 0; c++) {
        for (int i = 71 + straightstarts[c]; i < 71 + straightstarts[c + 1] - 1; i++)
            if (lines.camera[i].z > LINE_NEAR || lines.camera[i + 1].z > LINE_NEAR)
                draw(i, 0);
    }
    // The states set above would otherwise carry over to whatever is drawn next.
    if (use3dcard) {
        linessetstate(KSTATE_FILTER, 1);
        linessetstate(KSTATE_LINES, 0);
        linessetstate(KSTATE_DEPTHBIAS, 0);
        linessetstate(KSTATE_ALPHAFADE, 0);
        linessetstate(KSTATE_AROUNDPITCH, 0);
    }
}
