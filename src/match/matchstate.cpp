// Match state, the period table and the pitch geometry with its tests.
#include "match/matchstate.h"
#include "match/kicks.h"
#include "match/formation.h"
#include "match/matchsnapshot.h"
#include "db/competition.h"

// At the start of a page. Where it fell within one moved a whole match's
// time by several percent (the statics before it grow and shrink with
// unrelated changes); at a page's start the match ran among its quickest, and
// it stays there whatever else changes.
alignas(4096) MatchState matchstate;
MATCH_SNAPSHOT_STATE(matchstate);

namespace {
// The competition's copies of the two sides, which the set-ups point into:
// the match reads and writes their squads and statistics all match long.
[[maybe_unused]] const int sidesentry = [] {
    // The constant is only there for its initialiser: the lambda runs during static
    // initialisation, asks for the block's address and size, and registers both under the name
    // "sides".
    size_t size = 0;
    void* at = tourmatchsides(&size);
    return registermatchstate("sides", at, size);
}();
}

namespace {

int32_t absi(int32_t v) { return v < 0 ? -v : v; }
// A zero in like counts as positive, so a point exactly on an axis is sent to the positive side.
int32_t withsign(int32_t magnitude, int32_t like) { return like < 0 ? -magnitude : magnitude; }

// The index is not checked here: periods has six entries, and aisetperiods keeps within 0..5.
void setperiod(uint32_t index, uint32_t kind, uint32_t length, uint32_t team0side, uint32_t kickoffteam)
{
    matchstate.periods[index] = {kind, length, team0side, kickoffteam};
}

// Stores the points in pairs, the even index for the end at negative z and the odd one for the
// other. It reads goallines, penaltyareafront and the half-widths, so those must be set first.
void setgoalpoints(PitchGeometry& g)
{
    const int32_t front = g.penaltyareafront;
    for (int end = 0; end < 2; end++) {
        const int32_t line = g.goallines[end];
        const int32_t areafront = end == 0 ? -front : front;
        g.goalpoints[0 + end] = {0, 0, line};
        g.goalpoints[2 + end] = {-g.goalhalfwidth, 0, line};
        g.goalpoints[4 + end] = {g.goalhalfwidth, 0, line};
        g.goalpoints[6 + end] = {-g.penaltyareahalfwidth, 0, areafront};
        g.goalpoints[8 + end] = {g.penaltyareahalfwidth, 0, areafront};
        // A third of the area's width toward the middle.
        g.goalpoints[10 + end] = {-g.penaltyareahalfwidth + 704, 0, areafront};
        g.goalpoints[12 + end] = {g.penaltyareahalfwidth - 704, 0, areafront};
    }
    // The first four headings run from a post to the area corner on the same side; the last four
    // run from the same posts to the points 704 units in, at x -352 and 352.
    static const int FROM[8] = {2, 3, 4, 5, 2, 3, 4, 5};
    static const int TO[8] = {6, 7, 8, 9, 10, 11, 12, 13};
    for (int i = 0; i < 8; i++) {
        TargetVector t{};
        g.goalheadings[i] = calcbearing(&g.goalpoints[FROM[i]], &g.goalpoints[TO[i]], &t);
    }
}

} // namespace

// Formats 2 and 4 write one entry and format 3 writes two, and they do nothing when the index
// would not fit. Any other format ignores index and fills entries 0..4.
void aisetperiods(uint32_t index, uint32_t format)
{
    // halflength must be set beforehand. A value of 45 gives 2700 seconds a half, and h / 3 gives
    // 900 for each of the short periods.
    const uint32_t h = 60 * matchstate.halflength;
    switch (format) {
    case 2:
        if (index < 6)
            setperiod(index, PERIOD_SHOOTOUT, 0, 0, 1);
        break;
    case 3:
        // The limit is 5, not 6, because the entry after index is written too.
        if (index < 5) {
            const MatchPeriod first = matchstate.periods[0];
            setperiod(index, PERIOD_EXTRATIME, h / 3, first.team0side, first.kickoffteam);
            setperiod(index + 1, PERIOD_EXTRATIME, h / 3, first.team0side == 0 ? 1 : 0,
                      first.kickoffteam == 0 ? 1 : 0);
        }
        break;
    case 4:
        if (index < 6)
            setperiod(index, PERIOD_FIRSTHALF, 3000, 0, 0);
        break;
    default: {
        // One random bit picks who kicks off; periods 1 and 3 give the kick-off to the other team,
        // and team 0 defends the other end in them.
        const uint32_t s = (airandom() & 1) ? 0 : 1;
        // Format 1 gives the two short periods the second-half kind, so a test for
        // PERIOD_EXTRATIME does not match them.
        const uint32_t extrakind = format == 1 ? PERIOD_SECONDHALF : PERIOD_EXTRATIME;
        setperiod(0, PERIOD_FIRSTHALF, h, 0, s);
        setperiod(1, PERIOD_SECONDHALF, h, 1, !s);
        setperiod(2, extrakind, h / 3, 0, s);
        setperiod(3, extrakind, h / 3, 1, !s);
        setperiod(4, PERIOD_SHOOTOUT, 0, 0, 1);
        break;
    }
    }
}

// Picks width and length, derives the other measures, and only then runs the goal points, the
// formation scale and the kick tables. Sizes 2 and 4, and any unknown one, take the default 3648
// by 5088, which is 76 by 106 yards.
void aisetpitchsize(uint32_t size)
{
    PitchGeometry& g = matchstate.pitch;
    int32_t width, length;
    switch (size) {
    case 0: width = 4080; length = 5664; break;
    case 1: width = 3840; length = 5376; break;
    case 3: width = 3600; length = 4800; break;
    case 5:
        // Size 5 keeps the dimensions already in the geometry. If either is zero it becomes size
        // 2, and sizeindex then records 2.
        if (g.pitchwidth != 0 && g.pitchlength != 0) {
            width = g.pitchwidth;
            length = g.pitchlength;
            break;
        }
        size = 2;
        [[fallthrough]];
    default: width = 3648; length = 5088; break;
    }
    g.pitchwidth = width;
    g.pitchlength = length;
    // The markings do not scale with the pitch. Their halves and depths are repeated as plain
    // numbers below, and the 704 in setgoalpoints is a third of this width, so a change here must
    // be carried there by hand.
    g.penaltyareawidth = 2112;
    g.penaltyareadepth = 864;
    g.penaltyspotdistance = 576;
    g.goalareawidth = 960;
    g.goalareadepth = 288;
    g.goalheight = 152;
    g.goalframewidth = 456;
    g.goalframevalue = 76;
    g.goaldepth = 152;
    g.postthickness = 6;
    g.barthickness = 6;
    g.goalmouthwidth = 384;
    g.reserved = 64;
    g.surroundlength = length + 2592;
    g.surroundwidth = width + 2112;
    g.halfwidth = width / 2;
    g.halflength = length / 2;
    g.penaltyareahalfwidth = 1056;
    g.penaltyareafront = g.halflength - 864;
    g.goalareahalfwidth = 480;
    g.goalhalfwidth = 228;
    g.halfsurroundwidth = (width + 2112) / 2;
    g.halfsurroundlength = (length + 2592) / 2;
    g.goalareafront = g.halflength - 288;
    g.centrespot = {0, 0, 0};
    g.penaltyspots[0] = {0, 0, -(g.halflength - 576)};
    g.penaltyspots[1] = {0, 0, g.halflength - 576};
    // aisetpitchpoints clears this flag, so points supplied through it survive a later change of
    // size.
    if (g.defaultvenuepoints) {
        g.venuepoints[0] = {g.halfwidth + 720, 0, -80};
        g.venuepoints[1] = {g.halfwidth + 720, 0, 80};
        g.venuepoints[2] = {g.halfwidth - 480, 0, -112};
        g.venuepoints[3] = {g.halfwidth - 480, 0, 112};
    }
    g.goallines[0] = -g.halflength;
    g.goallines[1] = g.halflength;
    // A sixth of the length either side of the centre cuts the pitch into three equal bands: 848
    // for a length of 5088.
    g.thirdlines[0] = -(length / 6);
    g.thirdlines[1] = length / 6;
    // The fraction is dropped: a half-length of 2544 gives 25.
    g.invhalflength = 65536 / g.halflength;
    g.widthfifth = width / 5;
    g.lengthfifth = length / 5;
    g.widthquarter = width / 4;
    g.lengthquarter = length / 4;
    g.widththird = width / 3;
    g.lengththird = length / 3;
    g.halfpenaltydepth = 432;
    g.sizeindex = static_cast<int32_t>(size);
    setgoalpoints(g);
    aisetformationscale();
    aibuildkicktables();
}

void aisetpitchpoints(const PitchVector* p0, const PitchVector* p1, const PitchVector* p2, const PitchVector* p3)
{
    PitchGeometry& g = matchstate.pitch;
    g.venuepoints[0] = *p0;
    g.venuepoints[1] = *p1;
    g.venuepoints[2] = *p2;
    g.venuepoints[3] = *p3;
    g.defaultvenuepoints = 0;
}

int isinsidegoal(int end, const PitchVector* pos)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t line = g.goallines[end & 1];
    // y has no lower limit, and touching the post line or the bar height still counts as inside.
    if (absi(pos->x) > g.goalhalfwidth || pos->y > g.goalheight)
        return 0;
    // Only the goal of this end: z beyond its own line, on its side.
    if ((line < 0) != (pos->z < 0))
        return 0;
    const int32_t z = absi(pos->z), l = absi(line);
    return z >= l && z <= l + g.goaldepth;
}

int isonpitch(const PitchVector* pos)
{
    const PitchGeometry& g = matchstate.pitch;
    return absi(pos->x) <= g.halfwidth && absi(pos->z) <= g.halflength;
}

void clampinsidepitch(PitchVector* pos)
{
    const PitchGeometry& g = matchstate.pitch;
    // Points this near the axis keep both coordinates, so one may stay beyond the goal line. 212
    // is 16 less than the goal's half-width of 228.
    if (absi(pos->x) <= 212)   // in front of a goal
        return;
    pos->x = clampwithin(pos->x, g.halfwidth - 16);
    pos->z = clampwithin(pos->z, g.halflength - 16);
}

void aigoalkickspot(const PitchVector* pos, PitchVector* out)
{
    // Only the signs of pos are used, to choose a corner of a goal area. On the default pitch, x
    // -100 and z 2600 give (-464, 0, 2256).
    const PitchGeometry& g = matchstate.pitch;
    *out = {withsign(g.goalareahalfwidth - 16, pos->x), 0, withsign(g.halflength - 288, pos->z)};
}

void aicornerspot(const PitchVector* pos, PitchVector* out)
{
    const PitchGeometry& g = matchstate.pitch;
    *out = {withsign(g.halfwidth - 16, pos->x), 0, withsign(g.halflength - 28, pos->z)};
}

void keepoutofpenaltyarea(int end, const PitchVector* pos, PitchVector* target)
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t front = g.penaltyareafront;
    // More than three yards (144 units) short of the area's front there is nothing to prevent yet.
    if (absi(pos->z) < front - 144)
        return;
    // With the ball in the other half the target is left alone; a ball exactly on the halfway line
    // does not stop the check.
    const int32_t ballz = aiballposition()->z;
    if (ballz != 0 && (ballz < 0) != (pos->z < 0))
        return;
    TargetVector t{};
    const int32_t heading = calcbearing(pos, target, &t);
    PitchVector ahead = *pos;
    // Looks 32 units along the way to the target. The target changes only if that step lands in
    // the area widened by 32 units.
    calcpointahead(pos, &ahead, 32, heading);
    if (!(absi(ahead.z) > front - 32 && absi(ahead.x) < g.penaltyareahalfwidth + 32))
        return;
    // A player level with or wide of the area's side has only x changed; one in front of it has
    // only z pulled back, to 1648 on the default pitch.
    if (absi(pos->x) >= g.penaltyareahalfwidth) {
        target->x = withsign(g.penaltyareahalfwidth + 32, target->x);
    } else if (end == 1) {
        if (target->z > 0)
            target->z = front - 32;
    } else if (target->z < 0) {
        target->z = -(front - 32);
    }
}

int32_t aigetcountdown()
{
    return COUNTDOWN_NONE;
}

uint8_t aidisplaystate()
{
    return 0;
}

int32_t aimatchphase()
{
    return 0;
}

int airestartextraflag()
{
    return 0;
}

int32_t aiteamsetting(int, int* shown)
{
    // shown may be null when the caller wants only the value.
    if (shown)
        *shown = 0;
    return TEAMSETTING_NONE;
}
