// The goalkeeper's action tables and their measurement from the loaded
// animations.
#include "match/keepertables.h"

#include <algorithm>
#include <climits>

#include "match/animation.h"
#include "match/keeper.h"
#include "match/matchstate.h"
#include "match/matchsnapshot.h"
#include "motion/motion.h"

namespace {

// The follow-up sets: getting up with the ball held or not, each side.
constexpr int32_t HELDUP[4] = {142, 142, 26, 26};
constexpr int32_t SIDEUP[4] = {140, 141, 138, 139};
// -1 marks a follow-up that does not exist; resolved() lets negative ids through, so the mark
// survives the measurement.
constexpr int32_t NOUP[4] = {-1, -1, -1, -1};

// Builds one constant row. The figures measurekeepertables() fills in stay zero here. lowsave and
// standsave follow from the state number, so renumbering the dives means changing the ranges below
// too.
constexpr DiveRow dive(int32_t state, int32_t a, int32_t b, const int32_t (&up)[4], uint8_t kind)
{
    DiveRow r{};
    r.state = state;
    r.anim = a;
    r.mirroranim = b;
    for (int i = 0; i < 4; i++)
        r.followups[i] = up[i];
    r.savekind = kind;
    r.param1 = 5;
    r.param2 = 10;
    r.lowsave = state >= 683 ? 1 : 0;
    r.standsave = state >= 664 && state <= 667 ? 1 : 0;
    return r;
}

// The ball's radius as every match start sets it: the measurement must not
// depend on how far the ball record has been set up.
constexpr int32_t BALLRADIUS = 5;

// The match's working copies. The lookup functions at the end hand out pointers into this object
// and measurekeepertables() rewrites it in place, so a pointer kept across a measurement sees the
// new figures.
struct Tables {
    DiveRow dives[DIVEROWCOUNT];
    CatchRow catches[CATCHROWCOUNT];
    BlockRow block;
    SmotherRow smother;
};
Tables T{};
MATCH_SNAPSHOT_STATE(T);

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would turn it negative.
int16_t narrow(int32_t v)
{
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

int32_t resolved(int32_t id)
{
    return id < 0 ? id : resolveanim(id);
}

// Save frame, reach and its heading of an animation; all -1 when it cannot be
// measured (no motion, or no event frame).
void measurereach(int32_t anim, int16_t* frames, int16_t* reach, int16_t* heading)
{
    int32_t d = 0, h = 0;
    const int32_t f = probeanim(anim, 0, ANIMTIME_STRIKE, 0, 1, &d, &h);
    *frames = narrow(f);
    *reach = narrow(f < 0 ? -1 : d);
    *heading = narrow(f < 0 ? -1 : h);
}

// Reach for the cell arithmetic: an animation that cannot be measured counts as 0 here, not as the
// -1 that measurereach() stores, so savecells() places it as a save without reach to the side.
int32_t reachof(int32_t anim)
{
    int32_t d = 0, h = 0;
    return probeanim(anim, 0, ANIMTIME_STRIKE, 0, 1, &d, &h) < 0 ? 0 : d;
}

int8_t tobyte(int32_t v)
{
    return static_cast<int8_t>(std::clamp<int32_t>(v, INT8_MIN, INT8_MAX));
}

// The 16 body points (16.16) of an animation's pose at a frame, the root
// starting at the origin.
void bodypoints(const MotionEntry* entry, int mirror, int32_t frame, BoneMatrix* bones)
{
    MotionPose pose{};
    const MotionVec origin = {0, 0, 0};
    motbuildskeletonat(entry, mirror, frame * 256, 0, bones, &pose, &origin);
}

}  // namespace

// Row i must hold state 652 + i, because keeperdiverow() finds a row by subtracting
// KEEPER_FIRSTDIVE. Rows that name the same animation twice, such as 664, are central saves, which
// savecells() puts in the middle column.
const DiveRow DIVEROWS[DIVEROWCOUNT] = {
    dive(652, 181, 182, HELDUP, 2), dive(653, 212, 213, NOUP, 4),   dive(654, 207, 208, NOUP, 4),
    dive(655, 209, 210, HELDUP, 4), dive(656, 200, 201, SIDEUP, 2), dive(657, 198, 199, HELDUP, 2),
    dive(658, 224, 225, NOUP, 4),   dive(659, 193, 194, SIDEUP, 0), dive(660, 191, 192, NOUP, 3),
    dive(661, 145, 146, SIDEUP, 2), dive(662, 211, 211, NOUP, 4),   dive(663, 185, 185, NOUP, 2),
    dive(664, 197, 197, NOUP, 2),   dive(665, 180, 180, NOUP, 2),   dive(666, 195, 195, NOUP, 2),
    dive(667, 143, 143, NOUP, 2),   dive(668, 163, 164, NOUP, 4),   dive(669, 173, 174, NOUP, 4),
    dive(670, 155, 156, NOUP, 4),   dive(671, 159, 160, NOUP, 4),   dive(672, 153, 154, SIDEUP, 2),
    dive(673, 165, 166, HELDUP, 4), dive(674, 226, 227, HELDUP, 4), dive(675, 171, 172, SIDEUP, 4),
    dive(676, 147, 148, SIDEUP, 2), dive(677, 161, 162, NOUP, 4),   dive(678, 167, 168, NOUP, 4),
    dive(679, 169, 170, HELDUP, 4), dive(680, 157, 158, NOUP, 4),   dive(681, 149, 150, SIDEUP, 2),
    dive(682, 151, 152, HELDUP, 2), dive(683, 5, 5, NOUP, 5),       dive(684, 6, 6, NOUP, 5),
    dive(685, 524, 525, NOUP, 6),   dive(686, 519, 520, NOUP, 6),   dive(687, 523, 523, NOUP, 5),
};

// In state order without gaps, as keepercatchrow() indexes by state. The four zeros after the
// animation are the measured figures.
const CatchRow CATCHROWS[CATCHROWCOUNT] = {
    {648, 185, 0, 0, 0, 0, 16, 1600, 0, 1280, 10, {0, 0, 0}},
    {649, 179, 0, 0, 0, 0, 16, 1600, 0, 1280, 10, {1, 0, 0}},
    {650, 176, 0, 0, 0, 0, 16, 1600, 0, 2560, 20, {0, 1, 1}},
    {651, 211, 0, 0, 0, 0, -160, 48, 0, 1280, 10, {0, 1, 0}},
};

const BlockRow BLOCKROW = {644, 207, 0, 0, 0, 0, 0, 1280, 10};

const SmotherRow SMOTHERROW = {646, 177, 178, 0, 0, 0, 0, 0, 0, {140, 141, 138, 139}, {17, 12, 8, 0}};

// The two cells mirror each other within one row. In a 3 x 5 grid on a goal 240 high with a half
// width of 400, cells are 160 wide and 80 high; a height of 100, ball radius included, and a reach
// of 300 give row 1 and c = 0, so cellB is 6 and cellA is 10.
void savecells(int32_t anim, int32_t mirroranim, int32_t rows, int32_t cols, uint8_t* cellA, uint8_t* cellB)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t goalheight = std::max(1, g.goalheight);
    const int32_t halfwidth = std::max(1, g.goalhalfwidth);
    int32_t h = std::min(probeheight(anim, ANIMTIME_STRIKE) + BALLRADIUS, goalheight - 1);
    int32_t d = reachof(anim);
    const int32_t colwidth = std::max(1, 2 * halfwidth / cols);
    const int32_t rowheight = std::max(1, goalheight / rows);
    // Dividing the goal height rounds down, so the rows may not quite fill it: 200 over 3 rows
    // gives 66 each, and a height of 199 would fall into a fourth row and make the row index -1.
    h = std::clamp(h, 0, rows * rowheight - 1);
    d = std::min(d, cols * colwidth - 1);
    const int32_t row = rows - h / rowheight - 1;
    // A reach beyond the post would put the cell outside the grid: it covers
    // the outermost column.
    const int32_t c = anim == mirroranim ? cols / 2 : std::clamp((halfwidth - d) / colwidth, 0, cols / 2);
    *cellB = static_cast<uint8_t>(row * cols + c + 1);
    *cellA = static_cast<uint8_t>(row * cols + (cols - c));
}

// Finds the skeleton point closest to the hands at the save frame, then poses the skeleton at
// earlier frames until that point lies elsewhere, and divides the way it went by the frames
// between. The outputs are zeroed first, so an early exit leaves 0.
void handvelocity(int32_t anim, int32_t* x, int32_t* y, int32_t* z)
{
    *x = *y = *z = 0;
    const PlayerAnim* a = getanim(resolveanim(anim));
    int32_t reach = 0, heading = 0;
    const int32_t f = probeanim(anim, 0, ANIMTIME_STRIKE, 0, 1, &reach, &heading);
    if (!a || !a->motion || f <= 0)
        return;
    const int mirror = (a->flags & ANIMFLAG_MIRROR) ? 1 : 0;
    // The hands at the save frame, in the same frame of reference as the
    // skeleton posed from the origin.
    MotionVec hands, start;
    motgettrackpointat(a->motion, &hands, f * 256, mirror);
    motgetrootat(a->motion, &start, 0, mirror);
    hands.x -= start.x;
    hands.z -= start.z;
    BoneMatrix bones[MOTION_BONES];
    bodypoints(a->motion, mirror, f, bones);
    int nearest = 0;
    int64_t best = INT64_MAX;
    for (int b = 0; b < MOTION_BONES; b++) {
        // Dropping 8 bits before squaring keeps the sum of the squares well inside 64 bits; the
        // distance serves just for comparison, so its scale does not matter.
        const int64_t dx = (bones[b].translation.x - hands.x) >> 8, dy = (bones[b].translation.y - hands.y) >> 8,
                      dz = (bones[b].translation.z - hands.z) >> 8;
        const int64_t d = dx * dx + dy * dy + dz * dz;
        if (d < best) {
            best = d;
            nearest = b;
        }
    }
    // Copied, because the loop below poses earlier frames into the same bones array.
    const MotionVec at = bones[nearest].translation;
    // Goes back from the frame before the save in steps of four: for f = 10 it tries 9, 5 and 1.
    for (int32_t n = f - 1; n >= 0; n -= 4) {
        bodypoints(a->motion, mirror, n, bones);
        const MotionVec was = bones[nearest].translation;
        if ((was.x >> 16) == (at.x >> 16) && (was.y >> 16) == (at.y >> 16) && (was.z >> 16) == (at.z >> 16))
            continue;
        // Integer division: 12 units over 5 frames give 2, and fewer units than frames give 0.
        const int32_t frames = f - n;
        *x = tobyte(((at.x - was.x) >> 16) / frames);
        *y = tobyte(((at.y - was.y) >> 16) / frames);
        *z = tobyte(((at.z - was.z) >> 16) / frames);
        return;
    }
}

void measurekeepertables()
{
    clearkeeperplans();
    for (int i = 0; i < DIVEROWCOUNT; i++) {
        DiveRow& r = T.dives[i];
        r = DIVEROWS[i];
        // Ids are resolved before any probing, so the figures belong to the animation the row ends
        // up naming.
        r.anim = resolved(r.anim);
        r.mirroranim = resolved(r.mirroranim);
        for (int32_t& u : r.followups)
            u = resolved(u);
        // A dive keeps one frame count and one reach for both sides, taken from anim; of the
        // mirrored measurement just the heading is stored.
        int16_t frames, reach;
        measurereach(r.anim, &r.saveframes, &r.reach, &r.reachheading);
        measurereach(r.mirroranim, &frames, &reach, &r.mirrorheading);
        r.handheight = narrow(probeheight(r.anim, ANIMTIME_STRIKE));
        savecells(r.anim, r.mirroranim, 3, 5, &r.cells53[0], &r.cells53[1]);
        savecells(r.anim, r.mirroranim, 3, 3, &r.cells33[0], &r.cells33[1]);
        int32_t vx, vy, vz;
        handvelocity(r.anim, &vx, &vy, &vz);
        r.handvel[0] = tobyte(vx);
        r.handvel[1] = tobyte(vz);
        handvelocity(r.mirroranim, &vx, &vy, &vz);
        r.handvel[2] = tobyte(vx);
        r.handvel[3] = tobyte(vz);
        // The height part comes from the mirrored animation, as vy now holds the second call's
        // result.
        r.handvel[4] = tobyte(vy);
    }
    for (int i = 0; i < CATCHROWCOUNT; i++) {
        CatchRow& r = T.catches[i];
        r = CATCHROWS[i];
        r.anim = resolved(r.anim);
        measurereach(r.anim, &r.saveframes, &r.reach, &r.reachheading);
        r.handheight = narrow(probeheight(r.anim, ANIMTIME_STRIKE));
    }
    BlockRow& b = T.block;
    b = BLOCKROW;
    b.anim = resolved(b.anim);
    measurereach(b.anim, &b.saveframes, &b.reach, &b.reachheading);
    b.handheight = narrow(probeheight(b.anim, ANIMTIME_STRIKE));
    SmotherRow& s = T.smother;
    s = SMOTHERROW;
    s.anim = resolved(s.anim);
    s.mirroranim = resolved(s.mirroranim);
    for (int32_t& u : s.followups)
        u = resolved(u);
    // Unlike a dive, the smother stores frames, reach and heading for both sides.
    measurereach(s.anim, &s.saveframes, &s.reach, &s.reachheading);
    measurereach(s.mirroranim, &s.mirrorframes, &s.mirrorreach, &s.mirrorheading);
}

const DiveRow* keeperdiverow(int32_t state)
{
    return state >= KEEPER_FIRSTDIVE && state <= KEEPER_LASTDIVE ? &T.dives[state - KEEPER_FIRSTDIVE] : nullptr;
}

const DiveRow* keeperdiverows()
{
    return T.dives;
}

const CatchRow* keepercatchrow(int32_t state)
{
    return state >= KEEPER_FIRSTCATCH && state < KEEPER_FIRSTCATCH + CATCHROWCOUNT
               ? &T.catches[state - KEEPER_FIRSTCATCH]
               : nullptr;
}

const BlockRow* keeperblockrow()
{
    return &T.block;
}

const SmotherRow* keepersmotherrow()
{
    return &T.smother;
}
