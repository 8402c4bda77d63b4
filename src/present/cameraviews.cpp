// The views a player chooses: the table views that interpolate a grid of
// camera nodes over the pitch, the end view that swings round when play
// changes ends, and the free orbit steered by the pointer.
#include "present/camera.h"

#include <initializer_list>

#include "lib/core/maths.h"

namespace {

// One grid point of a table view: eye position, heading and pitch. Angles count 65536 to a full
// turn, so 16384 is a quarter turn, and a negative pitch looks down.
struct Node {
    int16_t x, y, z, heading, pitch;
};
using Table = Node[5][9];   // column (across), row (along)

// The casts are needed because braces refuse a narrowing conversion. Values must fit in 16 signed
// bits, so a heading past half a turn has to be written as a negative number.
constexpr Node N(int x, int y, int z, int h, int p)
{
    return Node{int16_t(x), int16_t(y), int16_t(z), int16_t(h), int16_t(p)};
}

// Full tables: per column, the nine rows share eye x and y.
struct FullColumn {
    int16_t x, y;
    int16_t z[9];
    int16_t heading[9];
    int16_t pitch[9];
};

constexpr FullColumn view0[5] = {
    {300, 875, {-2200, -1600, -1027, -511, 8, 511, 1027, 1600, 2200},
     {17100, 17400, 17400, 17200, 16384, 15594, 15368, 15368, 15668},
     {-5136, -4936, -4936, -4936, -4936, -4936, -4936, -4936, -5136}},
    {1150, 875, {-2200, -1600, -1027, -511, 8, 511, 1027, 1600, 2200},
     {17100, 17400, 17400, 17200, 16384, 15594, 15368, 15368, 15668},
     {-4536, -4436, -4436, -4336, -4336, -4336, -4436, -4436, -4536}},
    {2050, 784, {-2200, -1600, -1027, -511, 8, 511, 1027, 1600, 2200},
     {17100, 17400, 17400, 17200, 16384, 15594, 15368, 15368, 15668},
     {-3492, -3561, -3612, -3647, -3656, -3647, -3618, -3565, -3498}},
    {2750, 784, {-2200, -1600, -1027, -511, 8, 511, 1027, 1600, 2200},
     {17100, 17400, 17400, 17200, 16384, 15594, 15368, 15368, 15668},
     {-3492, -3561, -3612, -3647, -3656, -3647, -3618, -3565, -3498}},
    {3500, 784, {-2200, -1600, -1027, -511, 8, 511, 1027, 1600, 2200},
     {17100, 17400, 17400, 17200, 16384, 15594, 15368, 15368, 15668},
     {-3492, -3561, -3612, -3647, -3656, -3647, -3618, -3565, -3498}},
};

// View 1 varies eye x and y by row too.
struct RowColumn {
    int16_t x[9], y[9];
    int16_t pitch[9];
};
// In view 1 the eye z and heading depend on the row alone, so one list serves all five columns.
constexpr int16_t view1z[9] = {-2300, -1725, -1150, -575, 8, 575, 1150, 1725, 2300};
constexpr int16_t view1heading[9] = {16068, 16868, 17368, 16968, 16384, 15800, 15400, 15900, 16700};
constexpr RowColumn view1[5] = {
    {{188, -288, -538, -788, -788, -788, -538, -288, 188}, {600, 600, 500, 400, 400, 400, 500, 600, 600},
     {-4036, -3911, -3786, -3786, -3786, -3786, -3786, -3911, -4036}},
    {{888, 588, 388, 288, 288, 288, 388, 588, 888}, {700, 600, 500, 400, 400, 400, 500, 600, 700},
     {-3786, -3711, -3586, -3586, -3586, -3586, -3586, -3711, -3786}},
    {{1888, 1588, 1288, 1188, 1188, 1188, 1288, 1588, 1888}, {700, 700, 500, 400, 400, 400, 500, 700, 700},
     {-3492, -3411, -3286, -3286, -3286, -3286, -3286, -3411, -3492}},
    {{2488, 2488, 2288, 2188, 2188, 2188, 2288, 2488, 2488}, {700, 700, 500, 400, 400, 400, 500, 700, 700},
     {-3492, -3411, -3286, -3286, -3286, -3286, -3286, -3411, -3492}},
    {{3400, 3400, 3200, 3100, 3100, 3100, 3200, 3400, 3400}, {700, 700, 500, 400, 400, 400, 500, 700, 700},
     {-3492, -3411, -3286, -3286, -3286, -3286, -3286, -3411, -3492}},
};

constexpr int16_t view10x[5] = {200, 1150, 2050, 2850, 3650};
constexpr int16_t view10y[5] = {950, 875, 784, 784, 784};
constexpr int16_t view10z[5][9] = {
    {-2300, -1700, -1027, -511, 8, 511, 1027, 1700, 2300},
    {-2300, -1700, -1027, -511, 8, 511, 1027, 1700, 2300},
    {-2350, -1750, -1027, -511, 8, 511, 1027, 1750, 2350},
    {-2450, -1800, -1200, -511, 8, 511, 1200, 1800, 2450},
    {-2600, -1950, -1300, -511, 8, 511, 1300, 1950, 2600},
};
constexpr int16_t view10heading[9] = {17100, 17600, 18085, 17252, 16423, 15594, 14758, 15246, 15746};
constexpr int16_t view10pitch[5][9] = {
    {-5136, -4936, -4936, -4736, -4736, -4736, -4936, -4936, -5136},
    {-4536, -4436, -4436, -4336, -4336, -4336, -4436, -4436, -4536},
    {-3492, -3561, -3612, -3647, -3656, -4336, -3618, -3565, -3498},
    {-3492, -3561, -3612, -3647, -3656, -3647, -3618, -3565, -3498},
    {-3492, -3561, -3612, -3647, -3656, -3647, -3618, -3565, -3498},
};

// Shared by the table views. The nodes do not depend on the pitch size; camsetviewscale adds the
// scale and the cell sizes. Until it has run the cell sizes are zero, so it must come before
// camtableview, which divides by them.
struct Views {
    Table tables[11];   // by view; 6 and 8 unused
    int built;
    int32_t sx, sz;             // 16.16 scale of the eye with the pitch size
    // Five nodes over the full width 2W leave four cells of W / 2, and nine over the full length
    // 2L leave eight cells of L / 4.
    int32_t cellw, cellz;       // W / 2 and L / 4
};
Views views = {};

// Expands the compact lists into one full grid per view, so that camtableview can read them all
// through the same layout. Callers test built first, so the work is done once.
void buildtables()
{
    for (int h = 0; h < 5; h++) {
        for (int g = 0; g < 9; g++) {
            const FullColumn& c0 = view0[h];
            views.tables[0][h][g] = N(c0.x, c0.y, c0.z[g], c0.heading[g], c0.pitch[g]);
            const RowColumn& c1 = view1[h];
            views.tables[1][h][g] = N(c1.x[g], c1.y[g], view1z[g], view1heading[g], c1.pitch[g]);
            views.tables[10][h][g] = N(view10x[h], view10y[h], view10z[h][g], view10heading[g], view10pitch[h][g]);

            // 2: from behind the -z end.
            constexpr int16_t x2[5] = {-2460, -1110, 0, 1110, 2460};
            constexpr int16_t z2[9] = {-4400, -3800, -3200, -2600, -2000, -1400, -800, -200, 400};
            constexpr int16_t h2[2][9] = {{-5236, -4936, -4636, -4272, -4272, -4272, -4736, -5186, -5186},
                                          {-2636, -2436, -2286, -2136, -2136, -2136, -2368, -2593, -2593}};
            constexpr int16_t p2[5] = {-2658, -2865, -2856, -2865, -2658};
            const int16_t z = (g == 0 && (h == 0 || h == 4)) ? int16_t(-4300) : z2[g];
            // Columns 3 and 4 mirror columns 1 and 0 with the heading negated: in row 0, column 0
            // has -5236 and column 4 has 5236. The middle column looks straight along the pitch.
            const int heading = h == 2 ? 0 : h < 2 ? h2[h][g] : -h2[4 - h][g];
            views.tables[2][h][g] = N(x2[h], 640, z, heading, p2[h]);

            // 3: low end view.
            constexpr int16_t x3[5] = {-1687, -900, 0, 900, 1687};
            constexpr int16_t y3[9] = {700, 600, 400, 400, 400, 400, 400, 600, 700};
            constexpr int16_t z3[9] = {-4254, -3554, -2754, -2154, -1554, -954, -354, 300, 700};
            constexpr int16_t p3[9] = {-3736, -3336, -2336, -2336, -2336, -2336, -2336, -3336, -3736};
            views.tables[3][h][g] = N(x3[h], y3[g], z3[g], 0, p3[g]);

            // 4: high diagonal.
            constexpr int16_t x4[5] = {-900, -70, 760, 1590, 2450};
            constexpr int16_t z4[9] = {-3950, -3343, -2737, -2181, -1625, -1069, -513, 43, 600};
            views.tables[4][h][g] = N(x4[h], 800, z4[g], 4851, -3967);

            // 5 and 9: low diagonal.
            constexpr int16_t x5[5] = {-1000, -25, 950, 1775, 2600};
            constexpr int16_t z5[9] = {-4400, -3790, -3185, -2580, -1975, -1370, -765, -160, 450};
            int heading5 = h == 0 ? 3800 : 4600;
            if (h == 0 && g == 8)
                heading5 = 3000;
            if (h == 4 && g == 8)
                heading5 = 4700;
            const bool corner = h == 4 && g == 0;
            views.tables[5][h][g] = views.tables[9][h][g] =
                N(x5[h], corner ? 600 : 450, z5[g], heading5, corner ? -2136 : -1936);

            // 7: high stand view.
            constexpr int16_t x7[5] = {1200, 1800, 2400, 3000, 3400};
            constexpr int16_t z7[9] = {-2300, -1625, -1100, -550, 0, 550, 1100, 1625, 2300};
            views.tables[7][h][g] = N(x7[h], 1300, z7[g], 16384, -5736);
        }
    }
    views.built = 1;
}

// Multiplies by a 16.16 factor and rounds to the nearest by adding the highest bit shifted out.
// Halves go upward: 3 * 0x8000 is 1.5 and gives 2, while -3 * 0x8000 gives -1.
int32_t viewsmul16(int32_t a, int32_t b)
{
    const int64_t p = int64_t(a) * b;
    return int32_t((p >> 16) + ((p >> 15) & 1));
}

// Heading from an eye to a point: the camera sits at the point plus
// d (sin h, -cos h).
int32_t headingto(int32_t ex, int32_t ez, int32_t tx, int32_t tz)
{
    // The angle runs from the point to the eye, a quarter turn behind the heading. An eye straight
    // out along +x has angle 0 and so heading 0x4000, as in the middle row of view 0.
    return (fixatan2(ez - tz, ex - tx) + 0x4000) & 0xFFFF;
}

int32_t viewsclampto(int32_t v, int32_t limit)
{
    return v > limit ? limit : v < -limit ? -limit : v;
}

// Cell of a coordinate: rounded to the nearest, limited, then stepped back
// when the coordinate lies before the start of the cell found.
int32_t cellof(int32_t offset, int32_t size, int32_t last)
{
    // With size 900 and offset 1400 this gives 3700 / 1800 = 2. As 1400 lies before 1800, where
    // cell 2 starts, the step back below makes it cell 1.
    int32_t i = int32_t((2 * int64_t(offset) + size) / (2 * int64_t(size)));
    // The limit keeps the node after the cell inside the table: last is 3 for five columns and 7
    // for nine rows. An offset beyond the grid gets the edge cell.
    i = i < 0 ? 0 : i > last ? last : i;
    if (i > 0 && offset < i * size)
        i--;
    return i;
}

} // namespace

void camsetviewscale(int32_t halfwidth, int32_t halflength)
{
    if (!views.built)
        buildtables();
    // Share of the focus to take off the eye, zero when halfwidth is 1824. A halfwidth of 1368 is
    // three quarters of that and gives 0x4000, so a focus at x = 400 moves the eye by -100.
    views.sx = 0x10000 - int32_t((int64_t(halfwidth) << 16) / 1824);
    views.sz = 0x10000 - int32_t((int64_t(halflength) << 16) / 2544);
    // At least 1, because camtableview divides by the cell sizes.
    views.cellw = halfwidth / 2 > 0 ? halfwidth / 2 : 1;
    views.cellz = halflength / 4 > 0 ? halflength / 4 : 1;
}

// Finds the cell under the smoothed focus, blends its four corner nodes into one eye and
// direction, shifts the eye for the pitch size, then turns the heading if the raw focus would be
// too far aside. The result goes to camera->desired only. The view indexes the tables unchecked,
// so it must be 0 to 10.
void camtableview(int32_t view, CameraRecord* camera)
{
    if (!views.built)
        buildtables();
    const CamMatchSnapshot* s = camgetsnapshot();
    const int32_t W = s->halfwidth, L = s->halflength;
    const int32_t cw = views.cellw, cz = views.cellz;
    int32_t f[3] = {s->smoothed[0], s->smoothed[1], s->smoothed[2]};
    camclampfocus(f);
    const int32_t h = cellof(f[0] + W, cw, 3);
    const int32_t g = cellof(f[2] + L, cz, 7);
    // Distances into the cell serve as weights: dx out of cw across, dz out of cz along, with ez
    // the remainder that goes to the nearer row. At dz = 0 only row g counts.
    const int32_t dx = f[0] - (h * cw - W);
    const int32_t dz = f[2] - (g * cz - L);
    const int32_t ez = cz - dz;
    const Table& t = views.tables[view];
    // View 2 has headings on both sides of zero, which would blend the long way round as unsigned
    // values. A quarter turn added first makes -5236 and 5236 into 11148 and 21620, and it is
    // taken off again after the blend.
    const int32_t lift = view == 2 ? 0x4000 : 0;
    auto value = [&](int column, int row, int which) -> int32_t {
        const Node& n = t[column][row];
        switch (which) {
        case 0: return n.x;
        case 1: return n.y;
        case 2: return n.z;
        case 3: return (uint16_t(n.heading) + lift) & 0xFFFF;
        default: return n.pitch;
        }
    };
    auto across = [&](int row, int which) -> int64_t {
        const int32_t a = value(h, row, which), b = value(h + 1, row, which);
        return a + int64_t(dx) * (b - a) / cw;
    };
    int32_t out[5];
    // The fields share one blend: across each of the two rows, then between the rows. The products
    // are 64-bit, and the division by cz comes last so that less is lost to rounding.
    for (int which = 0; which < 5; which++)
        out[which] = int32_t((across(g, which) * ez + across(g + 1, which) * dz) / cz);
    out[3] = (out[3] - lift) & 0xFFFF;
    out[0] -= viewsmul16(f[0], views.sx);
    out[2] -= viewsmul16(f[2], views.sz);

    int32_t heading = out[3];
    // While play runs, the heading is held within half the zoom of the direction to the raw focus.
    // The raw focus is limited first, so a point far off the pitch cannot drag the view after it.
    if (!camisplaystopped()) {
        const int32_t rx = viewsclampto(s->rawfocus[0], W + 32), rz = viewsclampto(s->rawfocus[2], L + 240);
        int32_t d = headingto(out[0], out[2], rx, rz);
        const int32_t half = (camera->desired.zoom + 1) / 2;
        // Brings both angles to the same side of the wrap before they are compared. With heading
        // 65000 and d 500, d becomes 66036 and the gap is 1036 instead of 64500.
        if (d < 0x4001 && heading >= 0xC000)
            d += 0x10000;
        else if (heading < 0x4001 && d >= 0xC000)
            heading += 0x10000;
        // Turns just far enough. With zoom 3000, half is 1500, so heading 16384 and d 18500 give
        // 17000.
        if (d > heading + half)
            heading = d - half;
        else if (d < heading - half)
            heading = d + half;
        heading &= 0xFFFF;
    }
    CameraKey& k = camera->desired;
    k.x = out[0];
    k.y = out[1];
    k.z = out[2];
    k.heading = heading;
    k.pitch = out[4];
    k.xrate = k.yrate = k.zrate = k.headingrate = k.pitchrate = 0;
}

// One frame of a table view. camtableview must come before the two set calls, since it fills the
// desired key that they are given.
void camtableupdate(CameraRecord* camera, int32_t view)
{
    int32_t overrun;
    camstepzoom(camera->timestep, &overrun, camera);
    camtableview(view, camera);
    camsetposnow(&camera->desired, camera);
    camsetanglesnow(&camera->desired, camera);
    camera->param = 1;
}

// Places the eye around the raw focus from the free heading, distance and elevation, pulls it in
// if it would leave the surround, and aims it back at the focus. Every frame starts afresh from
// the stored free values, so the shortening never alters them.
void camorbitview(CameraRecord* camera)
{
    const CamMatchSnapshot* s = camgetsnapshot();
    const int32_t W = s->halfwidth, L = s->halflength;
    const int32_t fx = viewsclampto(s->rawfocus[0], W - 128 > 0 ? W - 128 : 0);
    const int32_t fy = s->rawfocus[1];
    const int32_t fz = viewsclampto(s->rawfocus[2], L - 128 > 0 ? L - 128 : 0);
    const int32_t d = camera->freedistance;
    // The sideways offset uses the whole distance and the height is added to it, so raising the
    // elevation lifts the eye without drawing it closer over the ground.
    int64_t ox = viewsmul16(d, fixsin(camera->freeheading));
    int64_t oz = -viewsmul16(d, fixcos(camera->freeheading));
    int64_t oy = viewsmul16(d, fixsin(camera->freeelevation));
    // Keep the eye within the surround: shorten the offset along itself.
    auto shorten = [&](int64_t along, int32_t focus, int32_t limit) {
        const int64_t end = focus + along;
        if (along == 0 || (end <= limit && end >= -limit))
            return;
        // What is left between focus and limit. With focus 1500, limit 2144 and an offset of 880,
        // 644 is allowed and all three parts shrink by 644 / 880, which keeps the direction. The
        // focus lies inside the limit, so the offset never changes sign.
        const int64_t allowed = (end > limit ? limit : -limit) - focus;
        // along is a copy, so overwriting ox or oz here does not disturb the divisions that
        // follow.
        ox = ox * allowed / along;
        oz = oz * allowed / along;
        oy = oy * allowed / along;
    };
    shorten(ox, fx, W + 320);
    // Runs on the oz already shortened by the x limit. A further cut only brings x closer to the
    // focus, so the first limit still holds.
    shorten(oz, fz, L + 320);
    CameraKey& k = camera->desired;
    k.x = int32_t(fx + ox);
    k.y = int32_t(fy + oy);
    k.z = int32_t(fz + oz);
    k.heading = camera->freeheading & 0xFFFF;
    const int32_t horizontal = int32_t(intsqrt(uint32_t(ox * ox + oz * oz)));
    // Negative when the eye is above the focus.
    k.pitch = fixatan2(fy - k.y, horizontal);
    k.xrate = k.yrate = k.zrate = k.headingrate = k.pitchrate = 0;
    camsetposnow(&k, camera);
    camsetanglesnow(&k, camera);
    // A zoom move in progress keeps control of the zoom; the free zoom applies once it has ended.
    if (!(camera->active[CAMMOVE_ZOOM] & 1)) {
        k.zoom = camera->freezoom;
        k.zoomrate = 0;
        camsetzoomnow(&k, camera);
    }
}

// Adds pointer steps to the free orbit values and limits them; camorbitview turns them into a
// camera. The heading has no limit, since it is wrapped where it is used. Returns 1 while a zoom
// move runs, when the zoom step is dropped.
int camorbitadjust(int32_t headingstep, int32_t distancestep, int32_t elevationstep, int32_t zoomstep,
                   CameraRecord* camera)
{
    camera->freeheading += headingstep;
    camera->freedistance += distancestep;
    camera->freeelevation += elevationstep;
    const int moving = camera->active[CAMMOVE_ZOOM] & 1;
    if (!moving)
        camera->freezoom += zoomstep;
    auto limit = [](int32_t& v, int32_t lo, int32_t hi) { v = v < lo ? lo : v > hi ? hi : v; };
    limit(camera->freedistance, 400, 880);
    // The elevation stays positive, about 9 to 53 degrees, so the eye remains above the focus.
    limit(camera->freeelevation, 1600, 9600);
    limit(camera->freezoom, 2200, 6400);
    return moving;
}

// ---- the end view --------------------------------------------------------------------------
namespace {

constexpr int32_t ENDVIEW_BACK = 960;       // eye distance behind the focus
constexpr int32_t ENDVIEW_HEIGHT = 240;
// Comes to -1536, about 8 degrees down.
constexpr int32_t ENDVIEW_PITCH = 64000 - 0x10000;
constexpr int32_t ENDVIEW_SETTLE = 0x28000;  // 2.5 s at one end before a change counts
constexpr int32_t ENDVIEW_CHANGE = 0x40000;  // 4 s: the change begins, and the swing takes as long
constexpr int32_t ENDVIEW_AIRBORNE = 128;

// One sideways lead: it grows 16 a frame toward the raw focus while that
// lies 128 or more aside, up to (limit + 15), and shrinks 16 a frame back.
void steplead(int32_t& lead, int32_t raw, int32_t smoothed, int32_t limit)
{
    const int32_t gap = raw - smoothed;
    if (gap < 128 && gap > -128) {
        if (lead > 0)
            lead = lead > 16 ? lead - 16 : 0;
        else if (lead < 0)
            lead = lead < -16 ? lead + 16 : 0;
    } else if (gap > 0) {
        // Starting from zero in steps of 16, a limit of 160 is met exactly. The step is per call
        // and does not depend on the timestep.
        if (lead < limit)
            lead += 16;
    } else if (lead >= -(limit - 1)) {
        lead -= 16;
    }
}

// The eye behind the focus on the line from the goal of the end, and its
// heading to that goal.
void endviewkey(const int32_t* focus, int32_t end, CameraRecord* camera)
{
    const int32_t L = camgetsnapshot()->halflength;
    const int32_t gz = end == 0 ? L : -L;
    // Direction from the goal centre to the focus. Going 960 further along it puts focus and goal
    // in one line ahead of the eye. For end 0 with the focus at the centre spot, the eye is at z =
    // -960 with heading 0.
    const int32_t a = fixatan2(focus[2] - gz, focus[0]);
    CameraKey& k = camera->desired;
    k.x = focus[0] + viewsmul16(ENDVIEW_BACK, fixcos(a));
    k.y = ENDVIEW_HEIGHT;
    k.z = focus[2] + viewsmul16(ENDVIEW_BACK, fixsin(a));
    k.heading = headingto(k.x, k.z, 0, gz);
    k.pitch = ENDVIEW_PITCH;
    k.xrate = k.yrate = k.zrate = k.headingrate = k.pitchrate = 0;
}

int32_t sideof(int32_t side)
{
    return side & 0xFFFF;
}

}  // namespace

// An end of -1 makes the next camendview choose one from the restart team. Clearing the rest also
// drops the leads, the timer and any change under way.
void camendviewreset(CameraRecord* camera)
{
    camera->endview = CameraEndView{};
    camera->endview.end = -1;
    camera->endview.direction = 1;
    camera->endview.reference = -1;
}

// Shifts the given focus in place toward the raw one. Each call moves the leads a step, so it
// belongs once in a frame.
void camendviewlead(int32_t* focus, CameraRecord* camera)
{
    int32_t raw[3] = {camgetsnapshot()->rawfocus[0], camgetsnapshot()->rawfocus[1], camgetsnapshot()->rawfocus[2]};
    // Limited in the same way as the smoothed focus, so that a ball beyond the limits does not
    // build up a lead by itself.
    camclampfocus(raw);
    CameraEndView& e = camera->endview;
    steplead(e.leadx, raw[0], focus[0], 160);
    steplead(e.leadz, raw[2], focus[2], 192);
    focus[0] += e.leadx;
    focus[2] += e.leadz;
}

// Follows play from behind toward one goal, and swings round after the other side has had the ball
// for long enough. The timer timeatend decides when a change may start, and changing marks the
// frames of the swing. When the ball is out of play the end is taken over at once.
void camendview(CameraRecord* camera)
{
    const CamMatchSnapshot* s = camgetsnapshot();
    CameraEndView& e = camera->endview;
    if (e.end < 0)
        e.end = int16_t(sideof(s->sides[s->restartteam & 1]) & 1);
    else if (!s->ballinplay && s->ballowned)
        e.end = int16_t(sideof(s->ownerteam) & 1);
    else if (!s->ballinplay && s->playerapresent)
        e.end = int16_t(sideof(s->playerateam) & 1);

    int32_t focus[3] = {s->smoothed[0], s->smoothed[1], s->smoothed[2]};
    camclampfocus(focus);
    camendviewlead(focus, camera);
    int32_t overrun;
    camstepzoom(camera->timestep, &overrun, camera);

    if (!e.changing) {
        endviewkey(focus, e.end, camera);
        camsetposnow(&camera->desired, camera);
        camsetanglesnow(&camera->desired, camera);
        // Kept up to date while following, so that a swing starts from the heading last shown.
        e.reference = camera->desired.heading;
        // Time with the focus high in the air does not count toward a change.
        if (s->smoothed[1] < ENDVIEW_AIRBORNE)
            e.timeatend += camera->timestep;
        if (e.timeatend < ENDVIEW_SETTLE)
            return;
        const int32_t wanted = s->playerapresent ? sideof(s->playerateam) & 1
                               : s->ballowned    ? sideof(s->ownerteam) & 1
                                                 : e.end;
        // Play is still at this end, so the count starts again. Past 2.5 s the timer therefore
        // grows only while each frame wants the other end, and a brief loss of the ball does not
        // turn the camera.
        if (wanted == e.end) {
            e.timeatend = 0;
            return;
        }
        if (e.timeatend <= ENDVIEW_CHANGE)
            return;
        e.end = int16_t(wanted);
        // Picks the way round that takes the eye past the side the focus is on. With the focus at
        // x below 1 and end 0 wanted, the heading rises from about 0x8000 through 0xC000, where
        // the eye is out along -x.
        e.direction = (focus[0] < 1 ? wanted == 0 : wanted == 1) ? 1 : -1;
        // The amount is a full turn in 4 s, so a half turn to the other goal takes about 2 s.
        camstartswing(nullptr, &camera->desired, ENDVIEW_CHANGE, 0x10000, 0, camera);
        e.changing = 1;
        return;
    }

    // Swinging round the focus to the new end, a turn in 4 s, stopping once
    // it faces the new end's goal.
    endviewkey(focus, e.end, camera);
    // Worked out anew each frame, because the heading to the goal changes as the focus moves
    // during the swing.
    const int32_t target = camera->desired.heading;
    if (!(camera->active[CAMMOVE_POSITION] & 1)) {
        e.changing = 0;
        e.timeatend = 0;
        return;
    }
    int32_t turned = 0, second = 0;
    camstepswing(camera->timestep, &turned, &second, &overrun, camera);
    // Angle from the starting heading to the target in the chosen direction, wrapped to one turn.
    // It is below 0x10000, so a swing that runs its full time always satisfies the test below.
    const int32_t left = (e.direction > 0 ? target - e.reference : e.reference - target) & 0xFFFF;
    if (turned >= left) {
        // Facing the new goal: the next frame follows from this end.
        camera->active[CAMMOVE_POSITION] = 0;
        e.changing = 0;
        e.timeatend = 0;
        return;
    }
    // Undoes the quarter turn in headingto, giving the direction from the focus to the eye.
    const int32_t angle = (e.reference - 0x4000 + turned * e.direction) & 0xFFFF;
    CameraKey& k = camera->desired;
    k.x = s->smoothed[0] + viewsmul16(ENDVIEW_BACK, fixcos(angle));
    k.y = ENDVIEW_HEIGHT;
    k.z = s->smoothed[2] + viewsmul16(ENDVIEW_BACK, fixsin(angle));
    k.heading = (angle + 0x4000) & 0xFFFF;
    k.pitch = ENDVIEW_PITCH;
    // Set outright, current and goal alike, while the swing keeps its slot.
    for (CameraKey* to : {&camera->current, &camera->goal}) {
        to->x = k.x;
        to->y = k.y;
        to->z = k.z;
        to->heading = k.heading;
        to->pitch = k.pitch;
    }
}

// Starts a timed turn in the position slot, replacing a move already there. It stores rates only;
// the caller works out positions from the angle that camstepswing returns. Zoom is not copied, so
// a zoom move is left alone. A null start keeps the current key.
void camstartswing(const CameraKey* start, const CameraKey* goal, int32_t duration, int32_t amount,
                   int32_t secondamount, CameraRecord* camera)
{
    auto setkey = [](CameraKey& to, const CameraKey& from) {
        to.x = from.x;
        to.y = from.y;
        to.z = from.z;
        to.heading = from.heading;
        to.pitch = from.pitch;
        to.xrate = from.xrate;
        to.yrate = from.yrate;
        to.zrate = from.zrate;
        to.headingrate = from.headingrate;
        to.pitchrate = from.pitchrate;
    };
    setkey(camera->goal, *goal);
    if (start)
        setkey(camera->current, *start);
    if (duration < 1)
        duration = 1;
    // The sign is dropped, so the caller has to remember the direction, as camendview does in its
    // direction field. The second amount keeps its sign.
    const int32_t magnitude = amount < 0 ? -amount : amount;
    camera->elapsed[CAMMOVE_POSITION] = 0;
    camera->durations[CAMMOVE_POSITION] = duration;
    // Holds the amount per unit of time in 16.16. A full turn over 0x40000 gives 0x4000, so at
    // 0x20000 elapsed the value is 0x8000.
    camera->inverse[CAMMOVE_POSITION] = int32_t((int64_t(magnitude) << 16) / duration);
    camera->swingrate = int32_t((int64_t(secondamount) << 16) / duration);
    camera->active[CAMMOVE_POSITION] = 1;
}

// Advances the swing and returns 0 while it runs, 1 on the call that ends it and -1 when none is
// active. On -1 the two values are not written, so callers should set them beforehand. The overrun
// is negative until the end is reached, and the values are not cut off at the full amount.
int camstepswing(int32_t timestep, int32_t* value, int32_t* secondvalue, int32_t* overrun, CameraRecord* camera)
{
    if (!(camera->active[CAMMOVE_POSITION] & 1)) {
        *overrun = 0;
        return -1;
    }
    int32_t& elapsed = camera->elapsed[CAMMOVE_POSITION];
    elapsed += timestep;
    *value = viewsmul16(elapsed, camera->inverse[CAMMOVE_POSITION]);
    *secondvalue = viewsmul16(elapsed, camera->swingrate);
    *overrun = elapsed - camera->durations[CAMMOVE_POSITION];
    if (elapsed >= camera->durations[CAMMOVE_POSITION]) {
        camfinishmove(CAMMOVE_POSITION, camera);
        return 1;
    }
    return 0;
}
