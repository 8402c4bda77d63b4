// The ball record, its predicted path and the walk along it (see ball.h).
//
// Sums of positions and velocities wrap as 32-bit words, as the rest of the
// engine's arithmetic does, so that nothing here is undefined.
#include "match/ball.h"
#include <algorithm>
#include <cstdlib>
#include "match/matchservices.h"

#include "lib/core/maths.h"
#include "match/balltouch.h"
#include "match/eventbus.h"
#include "match/flightmaths.h"
#include "match/matchstate.h"
#include "match/mover.h"
#include "match/restarts.h"
#include "match/playerctx.h"
#include "match/teamblock.h"
#include "match/matchsnapshot.h"
#include "match/keeper.h"
#include "match/tactics.h"

BallRecord aiball;
MATCH_SNAPSHOT_STATE(aiball);

namespace {

using namespace ballword;

// Air drag per tick, gravity per tick per tick, spin swerve (normal and
// "Crazy Ball") and spin decay per tick, all 16.16.
constexpr int32_t DRAG = 203;
constexpr int32_t GRAVITY = 9320;
constexpr int32_t SWERVE = 10000;
constexpr int32_t CRAZYSWERVE = 320000;
constexpr int32_t SPINDECAY = 63963;
// A rolling ball stops once both axes are below 0.1.
constexpr int32_t ROLLSTOP = 6553;
constexpr int32_t ROLLSTOPSQUARE = 42941809;

// Bounce, retention and rolling friction: without a venue, then at a venue
// by pitch condition 0..4.
struct Conditions {
    int32_t restitution, retention, friction;
};
const Conditions CONDITIONS[6] = {
    {40632, 47841, 64225},
    {39321, 47185, 64225}, {42598, 52428, 64225}, {32768, 45875, 62914}, {16384, 58982, 62259}, {36044, 49152, 63569},
};

// Spin frames of the drawn ball by roll frame and octant.
const int32_t SPIN[4][8] = {
    {7, 11, 0, 8, 4, 8, 3, 11},
    {6, 10, 1, 9, 5, 9, 2, 10},
    {5, 9, 2, 10, 6, 10, 1, 9},
    {4, 8, 3, 11, 7, 11, 0, 8},
};

// The holder's position, kept for the camera, which holds a pointer to it.
PitchVector ownerpoint;
MATCH_SNAPSHOT_STATE(ownerpoint);


PitchVector whole(const PitchVector& v) { return {v.x >> 16, v.y >> 16, v.z >> 16}; }
PitchVector fixed(const PitchVector& v)
{
    return {static_cast<int32_t>(static_cast<uint32_t>(v.x) << 16), static_cast<int32_t>(static_cast<uint32_t>(v.y) << 16),
            static_cast<int32_t>(static_cast<uint32_t>(v.z) << 16)};
}
PitchVector entrypoint(const PathEntry& e) { return {e.x, e.y, e.z}; }
PitchVector diff(const PitchVector& a, const PitchVector& b) { return {wsub(a.x, b.x), wsub(a.y, b.y), wsub(a.z, b.z)}; }

bool crazyball() { return (matchstate.optionflags & MATCHOPT_CRAZYBALL) != 0; }

// Whether the stadium's boundary test must see a tick out of play that
// leaves the ball where it was: a hook other than the boards' may have
// effects of its own. The boards' test has none, and a tick that does not
// move crosses no wall.
bool hookseesstill()
{
    const GoalCollisionHook hook = getgoalcollisionhook();
    return hook && hook != adboardhit;
}

// The entry n ticks ahead (1 is the next one the ball walks to; the ring
// holds n only for 1..count, so the slot's sum is never negative).
const PathEntry& ahead(int32_t n)
{
    const BallFlight& f = aiball.flight;
    return f.ring[static_cast<uint32_t>(f.start + n - 1) % PATHSLOTS];
}

// Makes sure n entries lie ahead, simulating more when allowed; false when
// the request cannot be answered.
bool reach(int32_t n, int extend)
{
    const BallFlight& f = aiball.flight;
    if (n <= f.count)
        return true;
    if (n > PATHSLOTS || !extend)
        return false;
    aiflightsimulate(n - f.count);
    return n <= f.count;
}

// The tick a path that comes to rest ends on, as an unsigned bound (all ones
// when the path does not end). Inline: every prediction asks it.
[[gnu::always_inline]] inline uint32_t restbound()
{
    const BallRecord& b = aiball;
    const BallFlight& f = b.flight;
    const int32_t rest = f.stamps[STAMP_REST];
    const bool still = b.velocity.x == 0 && b.velocity.y == 0 && b.velocity.z == 0 && b.position.y == 0;
    if ((rest == -1 && still) || aipathmarkahead(&f, rest))
        return static_cast<uint32_t>(f.step - static_cast<int32_t>(matchstate.matchticks - static_cast<uint32_t>(f.launchtick)) - 1);
    return UINT32_MAX;
}

int32_t cappedby(uint32_t bound, int32_t n)
{
    return bound < static_cast<uint32_t>(n) ? static_cast<int32_t>(bound) : n;
}

// n capped at the end of a path that comes to rest.
int32_t capped(int32_t n)
{
    return cappedby(restbound(), n);
}

// Drops the first entry of a step list.
void shiftdown(int16_t* list, int16_t& count)
{
    if (count <= 0)
        return;
    count--;
    for (int i = 0; i < count; i++)
        list[i] = list[i + 1];
}

// The next entry of the simulation: the position moved by the velocity.
// Inline: every simulated tick of every flight starts here.
[[gnu::always_inline]] inline PathEntry& advance(BallFlight& f)
{
    f.head = f.head + 1 >= PATHSLOTS ? 0 : f.head + 1;
    PathEntry& e = f.ring[f.head];
    e.flags = 0;
    f.simprevious = f.simposition;
    f.simposition = {wadd(f.simposition.x, f.simvelocity.x), wadd(f.simposition.y, f.simvelocity.y),
                     wadd(f.simposition.z, f.simvelocity.z)};
    return e;
}

// The extremes a value beats (or equals: the latest entry is kept).
bool beats(int which, int32_t v, int32_t extreme)
{
    return which == EXTREME_SMALLESTZ ? v <= extreme : v >= extreme;
}

int32_t extremeof(int which, const PathEntry& e)
{
    return which == EXTREME_HIGHESTY ? e.y : e.z;
}

void finishentry(BallFlight& f, PathEntry& e)
{
    e.x = f.simposition.x;
    e.y = f.simposition.y;
    e.z = f.simposition.z;
    f.step++;
    PathExtremes& x = f.extremes;
    const int16_t slot = static_cast<int16_t>(f.head);
    if (e.y >= x.value[EXTREME_HIGHESTY])
        x.value[EXTREME_HIGHESTY] = e.y, x.slot[EXTREME_HIGHESTY] = slot;
    if (e.z >= x.value[EXTREME_LARGESTZ])
        x.value[EXTREME_LARGESTZ] = e.z, x.slot[EXTREME_LARGESTZ] = slot;
    if (e.z <= x.value[EXTREME_SMALLESTZ])
        x.value[EXTREME_SMALLESTZ] = e.z, x.slot[EXTREME_SMALLESTZ] = slot;
}

// No entries ahead: every extreme known, and beaten by the first entry.
void clearextremes(BallFlight& f)
{
    PathExtremes& x = f.extremes;
    x.value[EXTREME_HIGHESTY] = x.value[EXTREME_LARGESTZ] = INT32_MIN;
    x.value[EXTREME_SMALLESTZ] = INT32_MAX;
    x.slot[0] = x.slot[1] = x.slot[2] = -1;
    x.known = (1u << EXTREMES) - 1;
}

// One tick of rolling friction on a velocity; a slow enough ball stops.
[[gnu::always_inline]] inline void rollslower(int32_t& vx, int32_t& vz, int32_t friction)
{
    vx = fxmul(vx, friction);
    vz = fxmul(vz, friction);
    if (absi(vx) < ROLLSTOP && absi(vz) < ROLLSTOP && vx * vx + vz * vz < ROLLSTOPSQUARE)
        vx = vz = 0;
}

// Air, rolling or rest for one simulated tick.
void moveflight(BallFlight& f, PathEntry& e)
{
    PitchVector& v = f.simvelocity;
    if (f.simposition.y != 0 || v.y != 0) {
        v.x = wsub(v.x, fxmul(v.x, DRAG));
        v.y = wsub(v.y, fxmul(v.y, DRAG));
        v.z = wsub(v.z, fxmul(v.z, DRAG));
        if (f.simspin != 0) {
            const int32_t k = crazyball() ? CRAZYSWERVE : SWERVE;
            v.x = wadd(v.x, fxmul(fxmul(f.simspin, v.z), k));
            v.z = wsub(v.z, fxmul(fxmul(f.simspin, v.x), k));
            if (crazyball() && (airandom() & 15) == 0)
                f.simspin = -f.simspin;
            f.simspin = fxmul(f.simspin, SPINDECAY);
        }
        v.y = wsub(v.y, GRAVITY);
    } else if (v.x != 0 || v.z != 0) {
        e.flags |= PATH_ROLLING;
        if (f.stamps[STAMP_ROLLING] == -1)
            f.stamps[STAMP_ROLLING] = static_cast<int16_t>(f.step);
        rollslower(v.x, v.z, aiball.friction);
    } else {
        f.stamps[STAMP_REST] = static_cast<int16_t>(f.step);
        if (f.contactstate == 0)
            f.pathflags |= 1;
    }
}

// Whether a velocity component changed from one sign to the other or to 0.
bool turned(int32_t before, int32_t after) { return (before > 0 && after <= 0) || (before < 0 && after >= 0); }

// The turn stamps of a tick that took the velocity from (ux, uz) to (vx, vz).
[[gnu::always_inline]] inline void stampturns(int16_t* stamps, int32_t step, int32_t ux, int32_t uz, int32_t vx,
                                              int32_t vz)
{
    if (turned(ux, vx))
        stamps[STAMP_XTURN] = static_cast<int16_t>(step);
    if (turned(uz, vz))
        stamps[STAMP_ZTURN] = static_cast<int16_t>(step);
}

// How many of the next n ticks keep |x| <= xlimit and |z| <= zlimit for
// a roll from (x, z) whose components move by at most |vx| and |vz| a tick.
int32_t saferoll(int32_t x, int32_t vx, int32_t xlimit, int32_t z, int32_t vz, int32_t zlimit, int32_t n)
{
    int64_t k = n;
    // A division only where the whole run does not fit.
    auto within = [&k](int32_t p, int32_t v, int32_t limit) {
        const int64_t room = int64_t{limit} - std::abs(int64_t{p}), speed = std::abs(int64_t{v});
        if (room < 0)
            k = 0;
        else if (room < k * speed)
            k = room / speed;
    };
    within(x, vx, xlimit);
    within(z, vz, zlimit);
    return static_cast<int32_t>(k);
}

// A roll over ground where nothing is marked but the roll itself.
struct FreeRoll {
    int32_t px, pz, vx, vz;
    int32_t ux, uz;   // the velocity before the stopping tick's friction
};

// Up to `count` ticks of such a roll from ring slot `slot` on, for a
// friction that keeps signs (so the velocity is 0 only where the stop test
// stops it); the number made, the last of them the one that stopped the
// ball if it did. Kept apart from its caller, the loop has the registers
// to itself.
[[gnu::noinline]] int32_t rollfree(FreeRoll& r, PathEntry* ring, int32_t slot, int32_t count, int32_t friction)
{
    int32_t px = r.px, pz = r.pz, vx = r.vx, vz = r.vz;
    int32_t made = 0;
    while (made < count) {
        px = wadd(px, vx), pz = wadd(pz, vz);
        ring[slot] = {px, 0, pz, PATH_ROLLING | PATH_DESCENDING};
        slot = slot + 1 == PATHSLOTS ? 0 : slot + 1;
        made++;
        const int32_t ux = vx, uz = vz;
        vx = fxmul(vx, friction);
        vz = fxmul(vz, friction);
        if (absi(vx) < ROLLSTOP && absi(vz) < ROLLSTOP && vx * vx + vz * vz < ROLLSTOPSQUARE) [[unlikely]] {
            r.ux = ux, r.uz = uz;
            vx = vz = 0;
            break;
        }
    }
    r.px = px, r.pz = pz, r.vx = vx, r.vz = vz;
    return made;
}

// Up to n ticks of a ball rolling over quiet ground, each entry as the full
// pass of aiflightsimulate makes it (the quiet contacts, the rolling, the
// turns, the descending mark: a rolling ball neither rises nor meets a net),
// in a loop that keeps the roll in locals. It stops before a tick that would
// leave the quiet ground and once the ball lies still; the number made, and
// the flags of the last in `last`.
int32_t rollon(BallFlight& f, const QuietGround& quiet, int32_t n, uint32_t& last)
{
    if (f.contactstate != 0 || f.simposition.y != 0 || f.simvelocity.y != 0 || !(absi(f.simposition.z) < quiet.reach))
        return 0;
    if (f.simvelocity.x == 0 && f.simvelocity.z == 0)
        return 0;
    const int32_t friction = aiball.friction, reach = quiet.reach, side = quiet.side;
    // A friction above one half keeps each velocity component's sign and
    // never rounds one to 0 (a product of at least half a unit rounds away
    // from it): the velocity turns only when the ball stops, and z moves the
    // same way, or not at all, on every tick of the run.
    const bool keepsign = friction > FX_ONE / 2;
    const AreaBounds areas = quiet.areas;
    const int32_t startx = f.simposition.x, startz = f.simposition.z;
    int32_t px = startx, pz = startz;
    int32_t vx = f.simvelocity.x, vz = f.simvelocity.z;
    const int32_t firstvz = vz, firststep = f.step;
    int32_t head = f.head;
    PathExtremes& x = f.extremes;
    int32_t largest = x.value[EXTREME_LARGESTZ], smallest = x.value[EXTREME_SMALLESTZ];
    int16_t largeslot = x.slot[EXTREME_LARGESTZ], smallslot = x.slot[EXTREME_SMALLESTZ];
    int16_t* stamps = f.stamps;
    PathEntry* ring = f.ring;
    int32_t made = 0;
    // Each tick starts where the last ended, inside the quiet ground: only
    // its end is tested. A tick that stops the ball ends the run, so the
    // velocity is never 0 at the top of the loop. The step of a tick is
    // firststep + made; its start is the entry before it, so neither is kept
    // in the loop, which has the roll alone to carry.
    if (keepsign) {
        // Nothing turns until the ball stops, and the extremes are the run's
        // ends: the loop has nothing else to look at. No component rounds to
        // 0 either, so the velocity is 0 only where the stop test stops it.
        PathEntry* e = ring + (head + 1 >= PATHSLOTS ? 0 : head + 1);
        PathEntry* const end = ring + PATHSLOTS;
        const int32_t penaltyz = areas.penaltyz;
        // The friction of the tick just made; true when it stopped the ball.
        auto slowdown = [&] {
            const int32_t ux = vx, uz = vz;
            vx = fxmul(vx, friction);
            vz = fxmul(vz, friction);
            if (absi(vx) < ROLLSTOP && absi(vz) < ROLLSTOP && vx * vx + vz * vz < ROLLSTOPSQUARE) [[unlikely]] {
                vx = vz = 0;
                stampturns(stamps, firststep + made - 1, ux, uz, vx, vz);
                return true;
            }
            return false;
        };
        // Friction never makes a component larger, so no tick moves one by
        // more than it moves now: the first ticks that cannot carry |z| past
        // the penalty areas' line (short of the goals' reach) nor |x| past
        // the side need neither test, and mark nothing but the roll.
        bool stopped = false;
        if (const int32_t safe = saferoll(px, vx, side, pz, vz, std::min(penaltyz, reach - 1), n)) {
            FreeRoll r = {px, pz, vx, vz, 0, 0};
            const int32_t slot = static_cast<int32_t>(e - ring);
            const int32_t got = rollfree(r, ring, slot, safe, friction);
            px = r.px, pz = r.pz, vx = r.vx, vz = r.vz;
            made = got;
            e = ring + (slot + got) % PATHSLOTS;
            stopped = vx == 0 && vz == 0;
            if (stopped)
                stampturns(stamps, firststep + made - 1, r.ux, r.uz, vx, vz);
        }
        while (made < n && !stopped) {
            const int32_t nx = wadd(px, vx), nz = wadd(pz, vz);
            const int32_t ax = absi(nx), az = absi(nz);
            if (!(az < reach && ax <= side))
                break;
            px = nx, pz = nz;
            uint32_t flags = PATH_ROLLING | PATH_DESCENDING;
            if (az > penaltyz) [[unlikely]]
                flags |= aimarkareas(stamps, firststep + made, ax, az, areas);
            *e = {px, 0, pz, flags};
            e = e + 1 == end ? ring : e + 1;
            made++;
            stopped = slowdown();
        }
        head = static_cast<int32_t>((e == ring ? end : e) - ring) - 1;
    } else {
        while (made < n) {
            const int32_t nx = wadd(px, vx), nz = wadd(pz, vz);
            const int32_t ax = absi(nx), az = absi(nz);
            if (!(az < reach && ax <= side))
                break;
            head = head + 1 >= PATHSLOTS ? 0 : head + 1;
            px = nx, pz = nz;
            const int32_t step = firststep + made;
            uint32_t flags = PATH_ROLLING | PATH_DESCENDING;
            if (az > areas.penaltyz)
                flags |= aimarkareas(stamps, step, ax, az, areas);
            ring[head] = {px, 0, pz, flags};
            const int32_t ux = vx, uz = vz;
            rollslower(vx, vz, friction);
            made++;
            stampturns(stamps, step, ux, uz, vx, vz);
            const int16_t slot = static_cast<int16_t>(head);
            if (pz >= largest)
                largest = pz, largeslot = slot;
            if (pz <= smallest)
                smallest = pz, smallslot = slot;
            if (vx == 0 && vz == 0)
                break;
        }
    }
    if (made == 0)
        return 0;
    const int32_t step = firststep + made;
    const uint32_t flags = ring[head].flags;
    const PathEntry& before = ring[head == 0 ? PATHSLOTS - 1 : head - 1];
    const int32_t qx = made >= 2 ? before.x : startx, qz = made >= 2 ? before.z : startz;
    // The run's first tick is the first that rolls, if any is.
    if (stamps[STAMP_ROLLING] == -1)
        stamps[STAMP_ROLLING] = static_cast<int16_t>(firststep);
    if (keepsign) {
        // z rises on every tick, falls on every tick or stays: the run's
        // largest and smallest lie at its ends (the later end when all are
        // equal, as the latest of equals is kept).
        const int32_t firsthead = (f.head + 1) % PATHSLOTS;
        const int32_t firstz = f.ring[firsthead].z;
        const bool rising = firstvz >= 0;
        const int32_t top = rising ? pz : firstz, bottom = rising && firstvz != 0 ? firstz : pz;
        if (top >= largest)
            largest = top, largeslot = static_cast<int16_t>(rising ? head : firsthead);
        if (bottom <= smallest)
            smallest = bottom, smallslot = static_cast<int16_t>(rising && firstvz != 0 ? firsthead : head);
    }
    f.simprevious = {qx, 0, qz};
    f.simposition = {px, 0, pz};
    f.simvelocity = {vx, 0, vz};
    f.head = head;
    f.step = step;
    // Every entry lies at height 0: each takes the highest over from one at
    // or below it, so the last does when the first does.
    if (0 >= x.value[EXTREME_HIGHESTY])
        x.value[EXTREME_HIGHESTY] = 0, x.slot[EXTREME_HIGHESTY] = static_cast<int16_t>(head);
    x.value[EXTREME_LARGESTZ] = largest, x.slot[EXTREME_LARGESTZ] = largeslot;
    x.value[EXTREME_SMALLESTZ] = smallest, x.slot[EXTREME_SMALLESTZ] = smallslot;
    last = flags;
    aiquietcontactsmade(flags);
    return made;
}

} // namespace

void aiclearball()
{
    aiball = BallRecord{};
    ownerpoint = {0, 0, 0};
}

// --- flight -------------------------------------------------------------------------

void aiflightlaunch(BallFlight* flight, int32_t vx, int32_t vy, int32_t vz, int32_t spin, int32_t steps)
{
    BallFlight& f = *flight;
    aiball.launchcount++;
    aiforgetpathruns();
    f.launchposition = f.simposition = aiball.position16;
    f.launchvelocity = f.simvelocity = {vx, vy, vz};
    f.launchspin = f.simspin = spin;
    f.launchtick = static_cast<int32_t>(matchstate.matchticks);
    f.netcountdown = f.contactstate = f.netpart = f.step = 0;
    f.apexcount = f.bouncecount = f.highcrosscount = f.lowcrosscount = 0;
    f.start = 0;
    f.free = PATHSLOTS;
    f.count = 0;
    f.head = -1;
    clearextremes(f);
    for (int16_t& s : f.stamps)
        s = -1;
    f.pathflags &= static_cast<uint8_t>(~(2u | FLIGHT_COPYSTILL));
    if (vx == 0 && vy == 0 && vz == 0) {
        f.pathflags |= 1;
        return;
    }
    f.pathflags &= static_cast<uint8_t>(~1u);
    aiflightsimulate(steps < 0 ? 120 : steps > PATHSLOTS ? PATHSLOTS : steps);
}

void aiflightsimulate(int32_t n)
{
    BallFlight& f = aiball.flight;
    if (n > f.free)
        n = f.free;
    if (n <= 0)
        return;
    // A ball lying still on the ground, clear of the nets, makes the same
    // entry tick after tick: the contacts of a point that does not move give
    // the flags they gave the last time (the stamps they set are set), and
    // only the rest stamp moves on. The first such tick of a run is worked
    // out in full, the later ones copy its flags, in this call and the next
    // ones until the flight is launched again.
    auto lying = [&] {
        return f.simvelocity.x == 0 && f.simvelocity.y == 0 && f.simvelocity.z == 0 && f.simposition.y == 0 &&
               f.contactstate == 0;
    };
    bool waslying = lying();
    uint32_t stillflags = f.stillflags;
    bool copystill = (f.pathflags & FLIGHT_COPYSTILL) && waslying && !((stillflags & PATH_OUT) && hookseesstill());
    // Most simulated ticks roll along open ground, where the contact pass
    // has nothing to do but mark the areas.
    const QuietGround quiet = aiquietground();
    for (int32_t i = 0; i < n; i++) {
        if (copystill) {
            // The last tick began and ended lying still: so does this one.
            PathEntry& e = advance(f);
            e.flags = stillflags;
            f.stamps[STAMP_REST] = static_cast<int16_t>(f.step);
            f.pathflags |= 1;
            finishentry(f, e);
            continue;
        }
        if (const int32_t made = rollon(f, quiet, n - i, stillflags)) {
            // Each began moving, so none is copied on; the last may have
            // stopped the ball.
            i += made - 1;
            waslying = lying();
            continue;
        }
        PathEntry& e = advance(f);
        if (quiet.holds(f))
            aiquietcontacts(quiet, &f, &e);
        else
            aiballcontacts(&aiball, &f, &e);
        const PitchVector u = f.simvelocity;
        if (f.contactstate == 2) {
            aiballnetmove(&f);
        } else if (f.contactstate == 1) {
            if (--f.netcountdown <= 0)
                f.contactstate = f.netpart = 0;
        }
        moveflight(f, e);
        const PitchVector& v = f.simvelocity;
        stampturns(f.stamps, f.step, u.x, u.z, v.x, v.z);
        if (v.y <= 0) {
            e.flags |= PATH_DESCENDING;
            if (u.y > 0) {
                e.flags |= PATH_APEX;
                if (f.apexcount < 12) {
                    if (f.apexcount == 0)
                        aiball.apexheight = f.simposition.y >> 16;
                    f.apexsteps[f.apexcount++] = static_cast<int16_t>(f.step);
                }
            }
        }
        // Copied on only when the tick left the ball where and as it was, and
        // no board test that must see it took part.
        const bool lies = lying();
        copystill = lies && waslying && f.simposition.x == f.simprevious.x && f.simposition.z == f.simprevious.z &&
                    !((e.flags & PATH_OUT) && hookseesstill());
        waslying = lies;
        stillflags = e.flags;
        finishentry(f, e);
    }
    f.free -= n;
    f.count += n;
    f.stillflags = stillflags;
    f.pathflags = static_cast<uint8_t>(copystill ? f.pathflags | FLIGHT_COPYSTILL : f.pathflags & ~FLIGHT_COPYSTILL);
}

void aiflightcarry(int32_t ticks)
{
    BallRecord& b = aiball;
    BallFlight& f = b.flight;
    f.pathflags &= static_cast<uint8_t>(~(1u | FLIGHT_COPYSTILL));
    const int32_t n = ticks < f.free ? ticks : f.free;
    if (n <= 0)
        return;
    const int32_t r = static_cast<int32_t>((int64_t{1} << 32) / (int64_t{n} << 16));
    PitchVector& v = f.simvelocity;
    v.x = fxmul(wsub(static_cast<int32_t>(static_cast<uint32_t>(b.dribblepoint.x) << 16), f.simposition.x), r);
    v.y = fxmul(wsub(static_cast<int32_t>(static_cast<uint32_t>(b.dribblepoint.y) << 16), f.simposition.y), r);
    v.z = fxmul(wsub(static_cast<int32_t>(static_cast<uint32_t>(b.dribblepoint.z) << 16), f.simposition.z), r);
    auto clamp = [](int32_t& c, int32_t limit) { c = c > limit ? limit : c < -limit ? -limit : c; };
    clamp(v.x, 15 << 16);
    clamp(v.z, 15 << 16);
    clamp(v.y, 10 << 16);
    const int32_t length =
        fxsqrt(static_cast<uint32_t>(wadd(wadd(fxmul(v.x, v.x), fxmul(v.y, v.y)), fxmul(v.z, v.z))));
    if (length > (30 << 16)) {
        const int32_t k = fxdiv(30 << 16, length);
        v = {fxmul(v.x, k), fxmul(v.y, k), fxmul(v.z, k)};
    }
    for (int32_t i = 0; i < n; i++) {
        PathEntry& e = advance(f);
        aiballcontacts(&b, &f, &e);
        finishentry(f, e);
    }
    f.free -= n;
    f.count += n;
}

void aiballfollowpath(int32_t ticks)
{
    BallRecord& b = aiball;
    BallFlight& f = b.flight;
    MatchState& m = matchstate;
    for (int32_t k = 0; k < ticks; k++) {
        b.prevposition16 = b.position16;
        b.prevposition = whole(b.prevposition16);
        const PathEntry& e = f.ring[f.start];
        b.position16 = entrypoint(e);
        b.position = whole(b.position16);
        b.velocity = diff(b.position16, b.prevposition16);
        b.speed = calcapproxlength(b.velocity.x, b.velocity.z);

        if (!(e.flags & (PATH_POST | PATH_BAR | PATH_NETPARTS))) {
            for (MatchTeamBlock& t : m.teams)
                if (t.setpieceholders[0])
                    keeperbodycheck(t.setpieceholders[0]);
        }
        b.entryflags = e.flags;

        if (e.flags & PATH_OUT) {
            if (m.restartkind == RESTART_INPLAY || m.periodkind == PERIOD_SHOOTOUT) {
                m.teams[0].receiver = m.teams[1].receiver = nullptr;
                b.flags = static_cast<uint8_t>((b.flags | BALL_OUTOFPLAY) & ~BALL_INHANDS);
                b.outpoint = b.position;
                b.outpoint.z += b.position.z > 0 ? 1 : -1;
                if (f.stamps[STAMP_GOAL] != -1)
                    b.flags |= BALL_GOALNOTED;
                else if (!(b.flags & BALL_GOALNOTED))
                    aiservices->cmtwatchshot();
            }
        } else {
            b.flags &= static_cast<uint8_t>(~BALL_OUTOFPLAY);
        }

        if (e.flags & PATH_NETPARTS) {
            b.framepart = 1 + __builtin_ctz((e.flags & PATH_NETPARTS) >> 16);
            b.carrier = nullptr;
            aireleaseball(b.holder);
            b.framecontact = (e.flags & PATH_INGOAL) ? 2 : 1;
        } else {
            b.framepart = b.framecontact = 0;
        }

        if (e.flags & (PATH_POST | PATH_BAR)) {
            const bool scored = aipathmarkahead(&f, f.stamps[STAMP_GOAL]);
            if (!scored && m.periodkind != PERIOD_SHOOTOUT) {
                // The team defending the goal at this end.
                int defending;
                if (b.position.z > 0)
                    defending = m.teams[0].side == 1 ? 0 : 1;
                else
                    defending = m.teams[0].side != 0 ? 1 : 0;
                if (!b.holder && b.owner && b.owner->team && b.owner->team->teamindex != defending)
                    m.teamrecords[1 - defending].shotsofftarget++;
            }
            if (e.flags & PATH_POST)
                aiservices->cmtsaypost();
            else
                aiservices->cmtsaybar();
            aiservices->cmtplaysfxat(&b.position, 26);
            if (b.owner && b.touchkind == 3)
                aieventops.raise(17);
        }

        if (e.flags & PATH_BOUNCE) {
            if (f.apexcount > 0) {
                shiftdown(f.apexsteps, f.apexcount);
                const int32_t s = f.apexcount > 0 ? aigetballpathslot(&f, f.apexsteps[0]) : -1;
                if (s >= 0)
                    b.apexheight = f.ring[s].y >> 16;
            }
            if (f.bouncecount > 0) {
                shiftdown(f.bouncesteps, f.bouncecount);
                const int32_t s = f.bouncecount > 0 ? aigetballpathslot(&f, f.bouncesteps[0]) : -1;
                if (s >= 0 && !(b.flags & BALL_NOLANDING))
                    b.landingpoint = {f.ring[s].x >> 16, 0, f.ring[s].z >> 16};
            }
            b.bouncecount++;
            aiservices->cmtbouncesound();
        }

        if (e.flags & PATH_ROLLING)
            b.apexheight = 0;

        if (f.count > 0) {
            for (int x = 0; x < EXTREMES; x++)
                if (f.extremes.slot[x] == f.start)
                    f.extremes.known &= static_cast<uint8_t>(~(1u << x));
        }
        f.start = f.start + 1 >= PATHSLOTS ? 0 : f.start + 1;
        if (f.count > 0) {
            f.free++;
            f.count--;
        } else {
            f.head = -1;
            f.start = 0;
            f.free = PATHSLOTS;
            f.count = 0;
            clearextremes(f);
        }
    }

    // The grid cell of the first landing point, else of the ball.
    const int32_t bounce = f.stamps[STAMP_BOUNCE];
    const int32_t s = bounce != -1 ? aigetballpathslot(&f, bounce) : -1;
    const PitchVector at = s >= 0 ? entrypoint(f.ring[s]) : b.position16;
    aigetzone(&at, &b.zone, 1);
    if (b.zone.zone == b.prevzone) {
        b.zoneticks += ticks;
    } else {
        b.zoneticks = 0;
        b.prevzone = b.zone.zone;
    }

    b.flightstep += ticks;
    if (b.flightstep > b.landingstep)
        b.landingpoint = b.position;

    if (!(b.flags & BALL_INHANDS)) {
        const int32_t sp = b.speed;
        const int32_t rate = sp >= 32768 ? fxmul(sp, 1134) + 12516 : fxmul(sp, 25032);
        b.rollphase = static_cast<int32_t>((static_cast<uint32_t>(b.rollphase) +
                                            static_cast<uint32_t>(rate) * static_cast<uint32_t>(ticks)) &
                                           0x3FFFF);
        b.rollframe = b.rollphase >> 16;
        if (b.velocity.x != 0 || b.velocity.z != 0)
            b.rollheading = calcheading(b.velocity.x, b.velocity.z);
    }
}

void aiballupdate()
{
    BallRecord& b = aiball;
    const int32_t t = matchstate.simticks > 0 ? static_cast<int32_t>(matchstate.simticks) : 1;
    if ((b.flags & BALL_DRIBBLESTEP) && b.framecontact == 0) {
        b.position = b.prevposition;
        aiflightlaunch(&b.flight, 0, 0, 0, 0, 0);
        aiflightcarry(t);
        aiballfollowpath(t);
        b.flags &= static_cast<uint8_t>(~BALL_DRIBBLESTEP);
    } else {
        aiflightsimulate(10 * t);
        aiballfollowpath(t);
    }
    if (b.snapshotdelay > 0)
        b.snapshotdelay = b.snapshotdelay > t ? b.snapshotdelay - t : 0;
    else
        b.velocitysnapshot = b.velocity;
    b.possnapshot = b.position;
}

// --- placing, match and period starts --------------------------------------------

void aiplaceball(const PitchVector* point, int keepcarrier, int is16)
{
    BallRecord& b = aiball;
    const PitchVector p = *point;   // the point may be the ball's own
    b.spin = 0;
    b.landingrange = {0, 0, 0};
    b.velocity = {0, 0, 0};
    b.speed = 0;
    b.owner = nullptr;
    b.apexheight = b.landingstep = b.flightstep = 0;
    b.highcrossstep = b.lowcrossstep = 0;
    b.bouncecount = 0;
    b.snapshotdelay = 0;
    b.framecontact = b.framepart = 0;
    b.flags = static_cast<uint8_t>((b.flags & (BALL_OUTOFPLAY | BALL_INHANDS | BALL_DRIBBLESTEP)) | BALL_PLACED);

    const PitchVector w = is16 ? whole(p) : p;
    b.lowcrosspoint = b.highcrosspoint = b.landingpoint = b.placepoint = b.position = w;
    b.position16 = is16 ? p : fixed(p);

    aigetzone(&b.position16, &b.zone, 0);
    b.prevzone = b.zone.zone;

    if (!keepcarrier) {
        b.flags &= static_cast<uint8_t>(~BALL_DRIBBLESTEP);
        b.carrier = nullptr;
    }
    aiflightlaunch(&b.flight, 0, 0, 0, 0, 0);
}

void aiballmatchstart()
{
    BallRecord& b = aiball;
    b.launchcount = 0;
    b.holder = b.prevholder = b.prevholder2 = nullptr;
    b.flags &= static_cast<uint8_t>(~BALL_INHANDS);
    b.radius = 5;
    airesettouch();
    aisetballconditions(&b, static_cast<int32_t>(matchstate.pitchcondition));
}

void aiballperiodstart()
{
    BallRecord& b = aiball;
    MatchState& m = matchstate;
    b.holder = b.prevholder = b.prevholder2 = nullptr;
    if (m.periodkind == PERIOD_SHOOTOUT) {
        if (m.gametype == GAMETYPE_PRACTICE || m.gametype == GAMETYPE_SHOOTOUT) {
            aiplacerestartball(RESTART_SHOOTOUT);
            aiplaceball(&b.restartspot, 0, 0);
        } else {
            aiplaceball(&m.pitch.centrespot, 0, 0);
        }
    } else {
        aiplaceball(&b.position, 0, 0);
    }
    m.camerafocus = &b.position;
    b.prevposition = b.outpoint = b.position;
    b.lasttoucher[0] = b.lasttoucher[1] = nullptr;
    b.rollphase = 0;
    b.spin = 0;
    b.flags &= static_cast<uint8_t>(~BALL_OWNSIDE);
}

void aisetballconditions(BallRecord* ball, int32_t condition)
{
    BallRecord& b = ball ? *ball : aiball;
    const int32_t c = condition < 0 ? 0 : condition > 4 ? 4 : condition;
    // The set-up's venue flag: the turf's condition counts only at a venue.
    const bool venue = matchstate.setupflag != 0;
    const Conditions& row = CONDITIONS[venue ? 1 + c : 0];
    b.restitution = row.restitution;
    b.retention = row.retention;
    b.friction = row.friction;
    aisetrollconstants(venue ? c : 1);
    aicalibrateflight();
}

// --- who has the ball -----------------------------------------------------------

void aisetballholder(PlayerContext* player, int32_t inhands)
{
    if (!player)
        return;
    BallRecord& b = aiball;
    MatchState& m = matchstate;
    b.flags = static_cast<uint8_t>((b.flags & ~(BALL_INHANDS | BALL_SAVED)) | ((inhands & 1) ? BALL_INHANDS : 0));
    if (player == b.holder) {
        aiservices->cmtnoteaction(b.holder, 0);
        return;
    }
    b.holdertick = static_cast<int32_t>(m.matchticks);
    // A new holder starts his own possession time: the counters updateplayer
    // adds up measure this possession, not every possession of the match.
    m.possessionticks = 0;
    m.slowpossessionticks = 0;
    checkoffsidetouch(player);
    m.playstarted = 0;

    if (!b.holder) {
        if (player == b.prevholder)
            b.prevholder = b.prevholder2;
    } else {
        PlayerContext* old = b.holder;
        b.prevholder2 = b.prevholder;
        b.prevholder = old;
        if (iskeeper(old) && old->team && old->team->controlledrunner != old)
            keeperlost(old);
        if (b.carrier == old)
            b.carrier = nullptr;
    }
    b.holder = player;

    m.ballclaimant = nullptr;
    m.passreceiver = nullptr;
    m.takerplayer = nullptr;
    m.lasttouch[1] = 0;
    if (!(b.prevholder && b.prevholder->team == player->team))
        m.lasttouch[0] = 0;

    MatchTeamBlock* own = player->team;
    if (own) {
        own->inpossession = player;
        if (!own->queuedkicker || own->receiver == player || iskeeper(player))
            own->receiver = nullptr;
        if (own->other) {
            own->other->receiver = nullptr;
            own->other->controlledrunner = nullptr;
        }
        if (own->controlledrunner == player)
            own->controlledrunner = nullptr;
    }
    aisethandlingbar(player, 1);
    aiservices->cmtnotetouch(player);
}

void aireleaseball(PlayerContext* player)
{
    if (!player)
        return;
    BallRecord& b = aiball;
    matchstate.playstarted = 0;
    if (player != b.holder)
        return;
    b.prevholder2 = b.prevholder;
    b.prevholder = player;
    b.holder = nullptr;
    // A catch in play kept the keeper in his area; once the ball has left
    // him nothing else lifts that, and a ball that later rolls just outside
    // the area would stay out of his reach for the rest of the half. The
    // launch of a throw or a kick from his hands has already taken the ball
    // out of them by now, so the hands flag cannot tell.
    if (matchstate.restartkind == RESTART_INPLAY)
        setconstraint(player, 3);
    b.flags &= static_cast<uint8_t>(~BALL_INHANDS);
    MatchTeamBlock* own = player->team;
    if (iskeeper(player) && own && own->controlledrunner != player)
        keeperlost(player);
    if (b.carrier == player)
        b.carrier = nullptr;
    if (own && own->controlledrunner != player)
        own->controlledrunner = nullptr;
    aisethandlingbar(player, 0);
}

void aisetballinhands(int32_t on)
{
    if (on & 1) {
        aiball.flags |= BALL_INHANDS;
        return;
    }
    // A keeper who puts the ball down in play may take it out of his area.
    if ((aiball.flags & BALL_INHANDS) && aiball.holder && matchstate.restartkind == RESTART_INPLAY)
        setconstraint(aiball.holder, 3);
    aiball.flags &= static_cast<uint8_t>(~BALL_INHANDS);
}

void aisetdribblepoint(const PitchVector* point)
{
    BallRecord& b = aiball;
    if (!b.holder || b.holder != matchstate.currentplayer || b.holder != b.carrier)
        return;
    b.prevposition = b.position;
    b.position = b.dribblepoint = *point;
    b.flags |= BALL_DRIBBLESTEP;
}

PlayerContext* airesolveballcontact(PlayerContext* player)
{
    // A foot take records the taker and lets the ball go at once: nobody is
    // left holding it who could lose it.
    (void)player;
    return nullptr;
}

int32_t aiballownerteam()
{
    const PlayerContext* h = aiball.holder;
    return h && h->team ? h->team->teamindex : -1;
}

const PitchVector* aiballownerposition()
{
    const PlayerContext* h = aiball.holder;
    if (!h)
        return nullptr;
    ownerpoint = {h->mover.x, h->mover.y, h->mover.z};
    return &ownerpoint;
}

// --- queries ------------------------------------------------------------------------

int aigetpathposition(int32_t n, int extend, PitchVector* out)
{
    if (n <= 0 || !reach(n, extend)) {
        *out = whole(aiball.position16);
        return n == 0 ? 2 : 0;
    }
    *out = whole(entrypoint(ahead(n)));
    return 2;
}

int aigetpathvelocity(int32_t n, int extend, PitchVector* out)
{
    if (n == 0) {
        *out = aiball.velocity;
        return 2;
    }
    if (n < 0 || !reach(n, extend))
        return 0;
    const PitchVector before = n == 1 ? aiball.position16 : entrypoint(ahead(n - 1));
    *out = diff(entrypoint(ahead(n)), before);
    return 2;
}

int aigetpathheight(int32_t n, int extend, int32_t* out)
{
    if (n == 0)
        return 2;
    if (n < 0 || !reach(n, extend))
        return 0;
    const int32_t y = ahead(n).y;
    const int32_t before = n == 1 ? aiball.position16.y : ahead(n - 1).y;
    *out = fxflightpos(y, fxflighttime(wsub(y, before))) >> 16;
    return 2;
}

namespace {

// The unextended prediction t ticks ahead, 16.16, with the rest bound read
// once by the caller; false past the simulated path.
bool predicted16(uint32_t bound, int32_t t, PitchVector* p)
{
    const BallFlight& f = aiball.flight;
    const int32_t n = cappedby(bound, t);
    if (n == 0)
        *p = aiball.position16;
    else if (n < 0 || n > f.count)
        return false;
    else
        *p = entrypoint(f.ring[static_cast<uint32_t>(f.start + n - 1) % PATHSLOTS]);
    return true;
}

}  // namespace

int32_t aipredictpoints(int32_t from, int32_t count, PitchVector* out)
{
    const uint32_t bound = restbound();
    int32_t got = 0;
    for (PitchVector p; got < count && predicted16(bound, from + got, &p); got++)
        out[got] = whole(p);
    return got;
}

int aipredictzcross(int32_t from, int32_t line, int up, PitchVector* out)
{
    // As aipredictpoints would give them, without the copies: the keepers ask
    // this of the whole flight every step. Whole-unit z >= line is 16.16
    // z >= line << 16; z <= line is z < (line + 1) << 16.
    const uint32_t bound = restbound();
    const int64_t edge = (static_cast<int64_t>(line) + (up ? 0 : 1)) * FX_ONE;
    PitchVector p;
    if (from < 1 || bound < static_cast<uint32_t>(from)) {
        for (int32_t t = from; t < PATHSLOTS && predicted16(bound, t, &p); t++) {
            if (up ? p.z >= edge : p.z < edge) {
                *out = whole(p);
                return 1;
            }
        }
        return 0;
    }
    // Ahead t ticks is entry t up to the rest bound and the rest entry after
    // it, already asked about: the entries from `from` to the bound, in ring
    // order, and no further than the path is simulated. None of them
    // crosses when nothing ahead does.
    int32_t extreme = 0;
    if (!aipathextreme(up ? EXTREME_LARGESTZ : EXTREME_SMALLESTZ, &extreme) ||
        (up ? extreme < edge : extreme >= edge))
        return 0;
    const BallFlight& f = aiball.flight;
    int32_t last = PATHSLOTS - 1;
    if (bound < static_cast<uint32_t>(last))
        last = static_cast<int32_t>(bound);
    if (last > f.count)
        last = f.count;
    int32_t slot = (f.start + from - 1) % PATHSLOTS;
    for (int32_t n = from; n <= last; n++) {
        const PathEntry& e = f.ring[slot];
        if (up ? e.z >= edge : e.z < edge) {
            *out = whole(entrypoint(e));
            return 1;
        }
        slot = slot + 1 >= PATHSLOTS ? 0 : slot + 1;
    }
    return 0;
}

int aipredictposition(int32_t n, int extend, PitchVector* out)
{
    return aigetpathposition(capped(n), extend, out);
}

int aipredictvelocity(int32_t n, int extend, PitchVector* out)
{
    return aigetpathvelocity(capped(n), extend, out);
}

int aipredictheight(int32_t n, int extend, int32_t* out)
{
    return aigetpathheight(capped(n), extend, out);
}

int aipredictmotion(int32_t n, PitchVector* position, PitchVector* velocity, int* vresult)
{
    const BallFlight& f = aiball.flight;
    const int32_t m = capped(n);
    // Inside the simulated path both answers are read straight from it (the
    // rest bound stays as it was: nothing is simulated).
    if (m >= 1 && m <= f.count) {
        const PathEntry& e = ahead(m);
        *position = whole(entrypoint(e));
        *velocity = diff(entrypoint(e), m == 1 ? aiball.position16 : entrypoint(ahead(m - 1)));
        *vresult = 2;
        return 2;
    }
    const int r = aigetpathposition(m, 1, position);
    if (r == 2)
        *vresult = aipredictvelocity(n, 1, velocity);
    return r;
}

int32_t aigetballpathslot(const BallFlight* flight, int32_t s)
{
    if (s > flight->step)
        return -1;
    int32_t slot = s + flight->head - flight->step;
    if (slot < 0)
        slot += PATHSLOTS;
    return slot < 0 ? -1 : slot;
}

int32_t aigetpathsteps(const BallFlight* flight, int32_t slot)
{
    int32_t d = slot - flight->start;
    if (slot < flight->start)
        d += PATHSLOTS;
    return d > flight->count ? -1 : d + 1;
}

bool aipathextreme(int which, int32_t* value)
{
    BallFlight& f = aiball.flight;
    if (f.count <= 0 || which < 0 || which >= EXTREMES)
        return false;
    PathExtremes& x = f.extremes;
    if (!(x.known & (1u << which))) {
        int32_t slot = f.start;
        x.value[which] = extremeof(which, f.ring[slot]);
        x.slot[which] = static_cast<int16_t>(slot);
        for (int32_t n = 1; n < f.count; n++) {
            slot = slot + 1 >= PATHSLOTS ? 0 : slot + 1;
            const int32_t v = extremeof(which, f.ring[slot]);
            if (beats(which, v, x.value[which])) {
                x.value[which] = v;
                x.slot[which] = static_cast<int16_t>(slot);
            }
        }
        x.known |= static_cast<uint8_t>(1u << which);
    }
    *value = x.value[which];
    return true;
}

namespace {

int pathpoint(int32_t s, PitchVector* point, int32_t* ticks, uint32_t* flags, bool is16)
{
    if (s == -1)
        return 0;
    *ticks = s - aiball.flightstep;
    const int32_t slot = aigetballpathslot(&aiball.flight, s);
    if (slot < 0)
        return 0;
    const PathEntry& e = aiball.flight.ring[slot];
    *point = is16 ? entrypoint(e) : whole(entrypoint(e));
    *flags = e.flags;
    return 1;
}

} // namespace

int aigetpathpoint(int32_t s, PitchVector* point, int32_t* ticks, uint32_t* flags)
{
    return pathpoint(s, point, ticks, flags, false);
}

int aigetpathpoint16(int32_t s, PitchVector* point, int32_t* ticks, uint32_t* flags)
{
    return pathpoint(s, point, ticks, flags, true);
}

int aigetheadingzone(int32_t kind, int32_t heading, int32_t offset, int32_t* frame)
{
    const int32_t o = ((heading + (offset >> 6) + 64) & 1023) >> 7;
    *frame = SPIN[kind & 3][o];
    return o == 1 || o == 5 ? 1 : 0;
}
