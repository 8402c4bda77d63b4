// 3D projection, clip codes and the screen-space polygon clippers.
#include "lib/gfx/project3d.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "lib/core/memory.h"
#include "lib/gfx/wins.h"

// Each projection overwrites both codes, so read them before projecting anything else. An empty
// projection leaves 0 in both, which reads as nothing to reject and nothing to clip.
uint8_t clipandcode = 0;
uint8_t cliporcode = 0;

namespace {

// A 640 x 480 screen until a setter runs.
View3D view = {
    1,
    0.7071068f, 0.7071068f, 0.6f, 0.8f,
    1.0f, 0.75f,
    1.0001f, 25000.0f,
    0.9999f, 0.00004f, 0.00004f,
    319.5f, 319.5f,
    319.5f, 239.5f,
    0.0f, 0.0f,
    639.4999f, 479.4999f,
    640.0f, 480.0f,
    1.0f,
};

// The aspect factor 65536 is 1.0 in 16.16. Both scales stay 0 until a size setter runs, so until
// then projectpoint puts any point with z above 0 on the centre, (160, 100).
IntView iview = {160, 100, 0, 0, 160, 100, 0, 0, 0, 0, 0, 65536};

// The area has one of three owners: the caller (setclipbuffer), the memory manager
// (allocclipbuffer) or spareclip (needcodes). clipbufferours is 1 just for the second, the one
// that has to go back through freememadr.
uint8_t* clipbuffer = nullptr;
int32_t clipbuffersize = 0;
int clipbufferours = 0;
// Growing this vector can move its storage, so needcodes takes data() afresh after each assign. A
// pointer got earlier from getclipbuffer may then be stale.
std::vector<uint8_t> spareclip;

// Leaves the module with no area, whoever owned the old one, but releases only memory it reserved
// itself. Callers install the new area afterwards.
void freeownclipbuffer()
{
    if (clipbufferours && clipbuffer)
        freememadr(clipbuffer);
    clipbufferours = 0;
    clipbuffer = nullptr;
    clipbuffersize = 0;
}

// Signed comparison of the bit patterns: orders floats correctly whenever the
// bound is not negative, which the view's bounds never are.
inline int32_t floatbits(float f)
{
    // A negative float has its top bit set and becomes a negative integer: -1.0f is 0xBF800000,
    // which sorts below the bits of any bound from 0 up.
    int32_t i;
    std::memcpy(&i, &f, 4);
    return i;
}

// In turns. setview3d divides by both the sine and the cosine of these angles, so the limits keep
// it clear of 0 and of a quarter turn.
constexpr float MINANGLE = 1.0f / 360.0f;
constexpr float MAXANGLE = 89.0f / 360.0f;

float clampangle(float a)
{
    return a < MINANGLE ? MINANGLE : a > MAXANGLE ? MAXANGLE : a;
}

// The crossing of a - b with the plane s(P) = k . P - c = 0.
void crossplane(const FVector3* a, const FVector3* b, float kx, float ky, float kz, float c, FVector3* out)
{
    const FVector3 d = {b->x - a->x, b->y - a->y, b->z - a->z};
    // s changes linearly along the segment, so it reaches 0 at t = -sa / sd. For the plane z = 1
    // with a.z = 0 and b.z = 4, sa is -1, sd is 4 and t is 0.25. A segment parallel to the plane
    // gives t = 0, that is a itself. t is not limited to 0..1, so the ends should lie on opposite
    // sides. out may be a or b, since each component is read before it is written.
    const float sa = kx * a->x + ky * a->y + kz * a->z - c;
    const float sd = kx * d.x + ky * d.y + kz * d.z;
    const float t = sd != 0.0f ? -sa / sd : 0.0f;
    out->x = a->x + t * d.x;
    out->y = a->y + t * d.y;
    out->z = a->z + t * d.z;
}

// The angles' cotangents come as a cosine and a sine, so whatever scale the two share cancels out.
// The scale is half the size times the cotangent, which puts a point at the half-angle on the
// window's edge. A zero sine gives scale 0 instead of a division by zero.
void finishintview(int32_t h, int32_t v, int width, int height, int32_t coth_num, int32_t coth_den,
                   int32_t cotv_num, int32_t cotv_den)
{
    iview.halfwidth = width / 2;
    iview.halfheight = height / 2;
    iview.centrex = iview.originx + iview.halfwidth;
    iview.centrey = iview.originy + iview.halfheight;
    iview.hangle = h;
    iview.xscale = coth_den ? static_cast<int32_t>(int64_t(iview.halfwidth) * coth_num / coth_den) : 0;
    if (v == 0) {
        // 16.16 product rounded to nearest by adding the first dropped bit: an xscale of 161 with
        // aspect 0.75 is 120.75 and gives 121.
        const int64_t p = int64_t(iview.xscale) * iview.aspect;
        const int32_t ys = static_cast<int32_t>((p >> 16) + ((p >> 15) & 1));
        // Negative because view y runs up and screen y runs down; projectpoint then simply adds
        // the centre.
        iview.yscale = -ys;
        // The angle whose slope gives that scale over the half height.
        iview.vangle = fixatan2(iview.halfheight, ys);
    } else {
        iview.vangle = v;
        iview.yscale = cotv_den ? -static_cast<int32_t>(int64_t(iview.halfheight) * cotv_num / cotv_den) : 0;
    }
}

// ---- the clippers --------------------------------------------------------------

enum Side { LEFT, RIGHT, TOP, BOTTOM };

struct ClipArrays {
    PolyPoint points[CLIPPOLY_MAXPOINTS];
    PolyPoint tex[CLIPPOLY_MAXPOINTS];
};
// One set per side, so the result of one clipper can be fed to the clipper of another side without
// being overwritten while it is read. A result lasts until the next call for the same side, and a
// side must not be given its own output.
ClipArrays cliparrays[4];

// along is the coordinate measured against the bound, across the one that runs parallel to that
// side; make puts a pair back in x, y order. With these three one loop serves all four sides.
inline int32_t along(const PolyPoint& p, Side s) { return s == LEFT || s == RIGHT ? p.x : p.y; }
inline int32_t across(const PolyPoint& p, Side s) { return s == LEFT || s == RIGHT ? p.y : p.x; }
inline PolyPoint make(int32_t a, int32_t c, Side s)
{
    return s == LEFT || s == RIGHT ? PolyPoint{a, c} : PolyPoint{c, a};
}

// The left and top bounds belong to the window, the right and bottom ones do not: with maxx 320, x
// = 319 is inside and 320 is outside. Crossings are still placed on 320, which suits fills that
// stop before their right edge.
inline bool inside(const PolyPoint& p, Side s, int32_t bound)
{
    return s == LEFT || s == TOP ? along(p, s) >= bound : along(p, s) < bound;
}

// A 16.16 blend of a coordinate; equal ends are copied as they are.
inline int32_t blendcoord(int32_t a, int32_t b, int32_t t)
{
    return a == b ? a : fixlerp(a, b, t);
}

// Walks the polygon edge by edge, giving out each inside point and a crossing wherever an edge
// changes sides. Even when it refuses the input it points the caller at its own arrays and returns
// 0, so a chain of clippers simply carries 0 along.
int clippoly(Side side, int n, PolyPoint** points, PolyPoint** tex)
{
    const WindowRecord* w = getcurrentwindowrec();
    ClipArrays& out = cliparrays[side];
    if (!w || n <= 0 || n > CLIPPOLY_MAXPOINTS || !points || !*points) {
        *points = out.points;
        if (tex)
            *tex = out.tex;
        return 0;
    }
    const int32_t bound = side == LEFT ? w->minx : side == RIGHT ? w->maxx : side == TOP ? w->miny : w->maxy;
    const PolyPoint* in = *points;
    const PolyPoint* intex = tex ? *tex : nullptr;
    int m = 0;
    bool full = false;
    auto emit = [&](const PolyPoint& p, const PolyPoint* t) {
        // Running out of room ends the walk and makes the result 0; a polygon cut short here would
        // have the wrong outline.
        if (m >= CLIPPOLY_MAXPOINTS) {
            full = true;
            return;
        }
        out.points[m] = p;
        if (intex)
            out.tex[m] = *t;
        m++;
    };
    for (int i = 0; i < n && !full; i++) {
        const PolyPoint& a = in[i];
        const PolyPoint& b = in[(i + 1) % n];
        const bool ain = inside(a, side, bound);
        const bool bin = inside(b, side, bound);
        if (ain)
            emit(a, intex ? &intex[i] : nullptr);
        // Past this test the two ends lie on different sides, so their along values differ and den
        // below cannot be 0.
        if (ain == bin)
            continue;
        // The fraction of the way from a to b, 16.16, in 64 bits so that far-off
        // points cannot wrap.
        const int64_t num = int64_t(bound) - along(a, side);
        const int64_t den = int64_t(along(b, side)) - along(a, side);
        // Whole part and remainder are scaled apart. From x = -10 to 30 with bound 0, num is 10,
        // den is 40 and t is 16384, a quarter. q is 1 when b lies exactly on the bound, giving t =
        // 65536.
        const int64_t q = num / den;
        const int64_t r = num % den;
        const int32_t t = static_cast<int32_t>((q << 16) + (r << 16) / den);
        const PolyPoint c = make(bound, blendcoord(across(a, side), across(b, side), t), side);
        // Going out, a crossing on top of a would repeat it; coming in, a was
        // not given out, so the crossing stands for it.
        if (ain && c.x == a.x && c.y == a.y)
            continue;
        PolyPoint ct{};
        if (intex) {
            // The same t serves the texture coordinates, so the picture stays fixed to the polygon
            // where it is cut.
            const PolyPoint& ta = intex[i];
            const PolyPoint& tb = intex[(i + 1) % n];
            ct = {blendcoord(ta.x, tb.x, t), blendcoord(ta.y, tb.y, t)};
        }
        emit(c, &ct);
    }
    *points = out.points;
    if (tex)
        *tex = out.tex;
    return full ? 0 : m;
}

}  // namespace

// ---- the float view ---------------------------------------------------------------

void setview3d(int x, int y, int width, int height, float nearz, float farz, float h, float v)
{
    if (width == 0)
        width = 1;
    if (height == 0)
        height = 1;
    h = clampangle(h);
    v = clampangle(v);
    view.minx = float(x);
    view.miny = float(y);
    view.limitx = float(x + width);
    view.limity = float(y + height);
    // The max bounds lie about half a pixel inside the limits: for x 0 and width 640 the limit is
    // 640 and the max 639.4999. projectverticesto tests against the limits, projectfloat against
    // the max bounds.
    view.maxx = view.limitx - 0.5001f;
    view.maxy = view.limity - 0.5001f;
    view.centrex = float(x + width / 2) - 0.5f;
    view.centrey = float(y + height / 2) - 0.5f;
    floatsincosturns(h, &view.sinh, &view.cosh);
    floatsincosturns(v, &view.sinv, &view.cosv);
    view.tanh = view.sinh / view.cosh;
    view.tanv = view.sinv / view.cosv;
    // (width - 1) / 2 times the cotangent: with width 640 a point at the half-angle lands 319.5
    // from the centre at 319.5, on column 639.
    view.xscale = float(width - 1) * view.cosh / (2.0f * view.sinh);
    view.yscale = float(height - 1) * view.cosv / (2.0f * view.sinv);
    view.nearz = nearz;
    view.farz = farz;
    // nearz must not be 0 and farz must differ from nearz; neither is checked before these
    // divisions.
    view.recipnear = 1.0f / nearz;
    view.recipfar = 1.0f / farz;
    view.recipdepth = 1.0f / (farz - nearz);
    view.one = 1.0f;
}

void setviewangles(int x, int y, int width, int height, float nearz, float farz, float h, float v)
{
    // setview3d itself leaves this flag as it was, so it is cleared here to make the projections
    // use yscale.
    view.squarepixels = 0;
    setview3d(x, y, width, height, nearz, farz, h, v);
}

void setviewfov(int x, int y, int width, int height, float nearz, float farz, float h)
{
    // Clamped here just as setview3d will clamp it; otherwise the vertical angle would be worked
    // out from a different horizontal one.
    const float hh = clampangle(h);
    const float w = float(width ? width : 1);
    const float tv = float(height ? height : 1) / w * floattan(hh);
    const float v = atan2turns(tv, 1.0f);
    // Makes y use xscale. At 640 x 480 and 45 degrees, xscale is 319.5 but yscale, built from
    // height - 1, is about 319.33.
    view.squarepixels = 1;
    setview3d(x, y, width, height, nearz, farz, h, v);
}

void getview3d(View3D* out)
{
    *out = view;
}

void putview3d(const View3D* in)
{
    // Nothing is recomputed, so scales, tangents and reciprocals in the given view must already
    // agree with its angles and depths.
    view = *in;
}

// ---- the clip work area ------------------------------------------------------------

void setclipbuffer(int32_t size, uint8_t* buffer)
{
    freeownclipbuffer();
    if (!buffer)
        return;
    clipbuffer = buffer;
    clipbuffersize = size < 0 ? 0 : size;
}

uint8_t* allocclipbuffer(int32_t size)
{
    // The old area goes first, so a failed reservation leaves no area at all rather than the
    // previous one.
    freeownclipbuffer();
    if (size <= 0)
        return nullptr;
    auto* b = static_cast<uint8_t*>(reservememadr("RMCLIP", size, 0));
    if (!b)
        return nullptr;
    clearmem(b, uint32_t(size));
    clipbuffer = b;
    clipbuffersize = size;
    clipbufferours = 1;
    return b;
}

uint8_t* getclipbuffer()
{
    return clipbuffer;
}

int32_t getclipbuffersize()
{
    return clipbuffersize;
}

namespace {
void needcodes(int count);
}

void projectverticesto(int count, FVector3* source, void* dest, int stride, uint8_t* codes)
{
    uint8_t andcode = 0xFF, orcode = 0;
    const int32_t minx = floatbits(view.minx), miny = floatbits(view.miny);
    const int32_t limitx = floatbits(view.limitx), limity = floatbits(view.limity);
    auto* d = static_cast<uint8_t*>(dest);
    for (int i = 0; i < count; i++, d += stride) {
        FVector3& p = source[i];
        // Written back to the caller's array, so later clipping sees the same z that was projected
        // here.
        if (p.z == 0.0f)
            p.z = 0.001f;
        const float w = 1.0f / p.z;
        const float out[4] = {
            p.x * w * view.xscale + view.centrex,
            view.centrey - p.y * w * (view.squarepixels ? view.xscale : view.yscale),
            (p.z - view.nearz) * view.recipdepth,
            w,
        };
        std::memcpy(d, out, sizeof out);
        uint8_t code;
        // At or in front of the near plane the screen position is still stored but means nothing,
        // so its sides are not tested.
        if (p.z <= view.nearz) {
            code = CLIP_NEAR;
        } else {
            const int32_t sx = floatbits(out[0]), sy = floatbits(out[1]);
            code = sy < miny ? CLIP_ABOVE : sy > limity ? CLIP_BELOW : 0;
            code |= sx < minx ? CLIP_LEFT : sx > limitx ? CLIP_RIGHT : 0;
        }
        andcode &= code;
        orcode |= code;
        codes[i] = code;
    }
    // Without vertices the AND would still be 0xFF and look like an object wholly outside.
    clipandcode = count > 0 ? andcode : 0;
    cliporcode = orcode;
}

void projectvertices(int count, FVector3* source, void* dest, int stride)
{
    if (count <= 0) {
        clipandcode = cliporcode = 0;
        return;
    }
    // The codes need one byte per vertex somewhere: an area too small (or
    // none) gives way to the module's own.
    needcodes(count);
    projectverticesto(count, source, dest, stride, clipbuffer);
}

namespace {

// Makes sure the work area takes count codes.
void needcodes(int count)
{
    if (clipbuffersize < count) {
        // A caller's buffer that is too small is dropped, not freed. The codes then go to
        // spareclip, so ask getclipbuffer again after projecting.
        freeownclipbuffer();
        spareclip.assign(size_t(count), 0);
        clipbuffer = spareclip.data();
        clipbuffersize = count;
    }
}

// sourcestride counts floats, 3 or 4. fields is how many of x, y, depth and 1/z are kept; their
// order lets a shorter record be a plain prefix. Unlike projectverticesto, this leaves the source
// unchanged.
void projectfloat(int count, const float* source, int sourcestride, float* dest, int fields)
{
    if (count <= 0) {
        clipandcode = cliporcode = 0;
        return;
    }
    needcodes(count);
    uint8_t andcode = 0xFF, orcode = 0;
    const float ys = view.squarepixels ? view.xscale : view.yscale;
    for (int i = 0; i < count; i++, source += sourcestride, dest += fields) {
        const float x = source[0], y = source[1], z = source[2];
        const float w = z == 0.0f ? 10000.0f : 1.0f / z;
        const float sx = x * w * view.xscale + view.centrex;
        const float sy = view.centrey - y * w * ys;
        const float out[4] = {sx, sy, (z - view.nearz) * view.recipdepth, w};
        std::memcpy(dest, out, size_t(fields) * sizeof(float));
        uint8_t code;
        if (z <= view.nearz) {
            code = CLIP_NEAR;
        } else {
            code = z > view.farz ? CLIP_FAR : 0;
            code |= sy < view.miny ? CLIP_ABOVE : sy > view.maxy ? CLIP_BELOW : 0;
            code |= sx < view.minx ? CLIP_LEFT : sx > view.maxx ? CLIP_RIGHT : 0;
        }
        andcode &= code;
        orcode |= code;
        clipbuffer[i] = code;
    }
    clipandcode = andcode;
    cliporcode = orcode;
}

}  // namespace

void projectxy(int count, const FVector3* source, float* dest)
{
    projectfloat(count, &source->x, 3, dest, 2);
}

void projectxyz(int count, const FVector3* source, float* dest)
{
    projectfloat(count, &source->x, 3, dest, 3);
}

void projectxy4(int count, const float* source, float* dest)
{
    projectfloat(count, source, 4, dest, 2);
}

void projectxyz4(int count, const float* source, float* dest)
{
    projectfloat(count, source, 4, dest, 3);
}

void projectxyzw4(int count, const float* source, float* dest)
{
    projectfloat(count, source, 4, dest, 4);
}

void clipnear(const FVector3* a, const FVector3* b, FVector3* out)
{
    crossplane(a, b, 0, 0, 1, view.nearz, out);
    // Set outright, since the interpolated z may miss the plane by a rounding error.
    out->z = view.nearz;
}

void clipfar(const FVector3* a, const FVector3* b, FVector3* out)
{
    crossplane(a, b, 0, 0, 1, view.farz, out);
    out->z = view.farz;
}

void clipupper(const FVector3* a, const FVector3* b, FVector3* out)
{
    // The side planes pass through the eye, so c is 0; this one is y = z tan v. With tan v = 0.75,
    // going from (0, 0, 4) to (0, 6, 4) gives sa = -3, sd = 6, t = 0.5 and y = 3.
    crossplane(a, b, 0, 1, -view.tanv, 0, out);
}

void cliplower(const FVector3* a, const FVector3* b, FVector3* out)
{
    crossplane(a, b, 0, 1, view.tanv, 0, out);
}

void clipleft(const FVector3* a, const FVector3* b, FVector3* out)
{
    crossplane(a, b, 1, 0, view.tanh, 0, out);
}

void clipright(const FVector3* a, const FVector3* b, FVector3* out)
{
    crossplane(a, b, 1, 0, -view.tanh, 0, out);
}

void getprojectionmatrix(FMatrix4* out)
{
    FMatrix4 p = {};
    p.m[0][0] = p.m[1][1] = 1.0f;
    // After division by the fourth component, depth is 0 at the near plane and 1 at the far one,
    // but not linear between: with near 1 and far 5, z = 2 gives 0.625, where the vertex
    // projections give 0.25.
    p.m[2][2] = view.farz / ((view.farz - view.nearz) * view.nearz);
    p.m[2][3] = view.recipnear;
    p.m[3][2] = -view.farz / (view.farz - view.nearz);
    FMatrix4 v = {};
    v.m[0][0] = view.xscale;
    v.m[1][1] = -view.yscale;
    v.m[2][2] = v.m[3][3] = 1.0f;
    v.m[3][0] = view.centrex;
    v.m[3][1] = view.centrey;
    multiplymatrix4(&p, &v, out);
}

void scalematrix4(FMatrix4* m, const float* factors)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m->m[i][j] *= factors[i];
}

void translatematrix4(FMatrix4* m, float x, float y, float z)
{
    // Rows 0 to 2 are read but not changed, so the order of j does not matter. The effect is to
    // move points before the rest of m applies.
    for (int j = 0; j < 4; j++)
        m->m[3][j] += x * m->m[0][j] + y * m->m[1][j] + z * m->m[2][j];
}

void transposematrix4(const FMatrix4* m, FMatrix4* out)
{
    FMatrix4 r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = m->m[j][i];
    *out = r;
}

void multiplymatrix4(const FMatrix4* a, const FMatrix4* b, FMatrix4* out)
{
    FMatrix4 r = {};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++)
                r.m[i][j] += a->m[i][k] * b->m[k][j];
    *out = r;
}

namespace {
void transformone(const FVector3& p, const FMatrix4* m, float* out)
{
    for (int j = 0; j < 4; j++)
        out[j] = p.x * m->m[0][j] + p.y * m->m[1][j] + p.z * m->m[2][j] + m->m[3][j];
}
}  // namespace

void transformpoints4(int count, const FVector3* source, const FMatrix4* m, FVector3* out)
{
    for (int i = 0; i < count; i++) {
        float r[4];
        // The result is complete in r before out[i] is written, so out may be the source array.
        transformone(source[i], m, r);
        out[i] = {r[0], r[1], r[2]};
    }
}

void projectpoints4(int count, const FVector3* source, const FMatrix4* m, FVector3* out)
{
    for (int i = 0; i < count; i++) {
        float r[4];
        transformone(source[i], m, r);
        const float w = r[3] != 0.0f ? 1.0f / r[3] : 1.0f;
        out[i] = {r[0] * w, r[1] * w, r[2] * w};
    }
}

// ---- the integer view --------------------------------------------------------------

void setvieworigin(int x, int y)
{
    iview.originx = x;
    iview.originy = y;
    iview.centrex = x + iview.halfwidth;
    iview.centrey = y + iview.halfheight;
}

void setviewsize(int32_t h, int32_t v, int width, int height)
{
    finishintview(h, v, width, height, fixcos(h), fixsin(h), v ? fixcos(v) : 0, v ? fixsin(v) : 0);
}

void setviewsizeheading(int32_t h, int32_t v, int width, int height)
{
    int32_t sh, ch, sv = 0, cv = 0;
    sincostable(h, &sh, &ch);
    if (v)
        sincostable(v, &sv, &cv);
    finishintview(h, v, width, height, ch, sh, cv, sv);
}

void setviewsizedegrees(int32_t h, int32_t v, int width, int height)
{
    // Integer division drops the fraction: 45 degrees is 128 units, 60 degrees is 170. 0 stays 0
    // and so still means a vertical scale from the aspect.
    setviewsizeheading(h * 1024 / 360, v * 1024 / 360, width, height);
}

void setviewaspect(int32_t aspect)
{
    // Takes effect at the next size setter called with a vertical angle of 0; the present scales
    // stay.
    iview.aspect = aspect;
}

void projectpoint(const int32_t* point, int32_t* out)
{
    if (point[2] > 0) {
        // Multiplied before dividing, in 64 bits, to keep the fraction: x = 50 at z = 100 with
        // scale 160 and centre 160 gives 80 + 160 = 240.
        out[0] = static_cast<int32_t>(int64_t(point[0]) * iview.xscale / point[2] + iview.centrex);
        out[1] = static_cast<int32_t>(int64_t(point[1]) * iview.yscale / point[2] + iview.centrey);
    } else {
        out[0] = out[1] = INT32_MIN;
        // Sticky: points in front projected later leave the flag set.
        iview.behind |= 1;
    }
}

void getintview(IntView* out)
{
    *out = iview;
}

// ---- polygon clippers ---------------------------------------------------------------

int cliptexpolyleft(int n, PolyPoint** points, PolyPoint** tex)
{
    return clippoly(LEFT, n, points, tex);
}

int cliptexpolyright(int n, PolyPoint** points, PolyPoint** tex)
{
    return clippoly(RIGHT, n, points, tex);
}

int cliptexpolytop(int n, PolyPoint** points, PolyPoint** tex)
{
    return clippoly(TOP, n, points, tex);
}

int cliptexpolybottom(int n, PolyPoint** points, PolyPoint** tex)
{
    return clippoly(BOTTOM, n, points, tex);
}
