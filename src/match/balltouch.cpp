// Ball contact tests and path crossings (see balltouch.h).
#include "match/balltouch.h"

#include <algorithm>

#include "match/ball.h"
#include "match/engine.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/teamblock.h"
#include "match/matchsnapshot.h"

namespace {

using namespace ballword;

constexpr int32_t TOUCHONE = FX_ONE;
constexpr int32_t NEAR = TOUCH_NEAR;

SkeletonSource skeletonsource = nullptr;
// The first tick at which the ball may be taken again: the tests compare with a strict less-than,
// so a touch is refused while matchticks is below it and allowed when the two are equal.
uint32_t touchlock = 0;
// The last tick of the window, itself included. Its passing does not clear windowopen, so both
// must be tested together.
uint32_t contactwindow = 0;
bool windowopen = false;
MATCH_SNAPSHOT_STATE(windowopen);
MATCH_SNAPSHOT_STATE(contactwindow);
MATCH_SNAPSHOT_STATE(skeletonsource);
MATCH_SNAPSHOT_STATE(touchlock);

// The body's capsules: two joints of the skeleton and a radius.
struct Capsule {
    int a, b;
    // In whole units; aibodytouch adds the ball's radius and converts the sum to 16.16.
    int32_t radius;
};
const Capsule CAPSULES[13] = {
    {3, 2, 6}, {2, 1, 11}, {1, 0, 11}, {4, 5, 4},   {5, 6, 3},   {7, 8, 4},   {8, 9, 3},
    {0, 10, 6}, {10, 11, 5}, {11, 12, 5}, {0, 13, 6}, {13, 14, 5}, {14, 15, 5},
};

// One search through the predicted path at a time, for planes and heights each.
struct Search {
    bool active = false;
    PitchVector origin, normal;   // plane search, 16.16
    int32_t height;               // height search, 16.16
    PitchVector prevpoint;        // 16.16
    // Kept by the plane search alone; the height search works out its side from prevpoint.y.
    int prevside;
    int32_t previndex;            // -1: the ball's present position
    int32_t index;                // next slot to look at
    int32_t remaining;
};
// One record for each kind, so starting a search abandons the previous one of that kind. Callers
// must finish with one plane or height before they start on the next.
Search plane, heightsearch;
MATCH_SNAPSHOT_STATE(heightsearch);
MATCH_SNAPSHOT_STATE(plane);

// What the height searches have learnt of the flight: runs of its entries
// on one side of a height. The keepers search the same flight for the same
// few heights step after step, and the entries of a flight never change
// once simulated, so a walk from inside a known run goes at once to its end.
struct HeightRun {
    int32_t launch, launchtick;   // the flight: its launch count and tick
    int32_t height;               // 16.16
    // Steps are counted from the launch, not from the ring's start, so a run stays true when the
    // start slot moves on.
    int32_t from, until;          // flight steps: the entries from..until-1 lie
    int32_t below;                // below the height (1) or not (0)
};
constexpr int HEIGHTRUNS = 8;
HeightRun heightruns[HEIGHTRUNS];
int32_t nextheightrun;
MATCH_SNAPSHOT_STATE(heightruns);
MATCH_SNAPSHOT_STATE(nextheightrun);

// Both launch count and launch tick must agree. This keeps runs of an earlier flight from
// answering for the present one, even at equal heights and steps.
bool ofthisflight(const HeightRun& r)
{
    const BallFlight& f = aiball.flight;
    return r.launch == aiball.launchcount && r.launchtick == f.launchtick;
}

// The known run holding flight step `at` on the given side of the height, if any.
const HeightRun* findrun(int32_t height, int32_t below, int32_t at)
{
    // The end is exclusive: a run 35..47 answers for step 46 but not for 47. A cleared run has
    // from and until both 0 and so holds no step.
    for (const HeightRun& r : heightruns)
        if (r.height == height && r.below == below && r.from <= at && at < r.until && ofthisflight(r))
            return &r;
    return nullptr;
}

// Learns that the entries from..until-1 lie on one side of the height: a
// run that holds `from` grows, else the oldest run makes way.
void learnrun(int32_t height, int32_t below, int32_t from, int32_t until)
{
    for (HeightRun& r : heightruns) {
        // Here `from` may equal until, unlike in findrun, so a walk that begins where a run stops
        // extends it: 35..47 and then 47..52 become 35..52.
        if (r.height == height && r.below == below && r.from <= from && from <= r.until && ofthisflight(r)) {
            if (until > r.until)
                r.until = until;
            return;
        }
    }
    heightruns[nextheightrun] = {aiball.launchcount, aiball.flight.launchtick, height, from, until, below};
    nextheightrun = (nextheightrun + 1) % HEIGHTRUNS;
}

// The shift rounds down, not towards zero: -0.5 becomes -1.
PitchVector touchwhole(const PitchVector& v) { return {v.x >> 16, v.y >> 16, v.z >> 16}; }
PitchVector touchentrypoint(const PathEntry& e) { return {e.x, e.y, e.z}; }
int32_t mini(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t maxi(int32_t a, int32_t b) { return a > b ? a : b; }

int32_t ticksof(const Search& s)
{
    return s.previndex < 0 ? 0 : aigetpathsteps(&aiball.flight, s.previndex);
}
uint32_t flagsof(const Search& s)
{
    return s.previndex < 0 ? aiball.entryflags : aiball.flight.ring[s.previndex].flags;
}
// Moves on by one slot and wraps at the ring's end. The entry passed in must be the one at
// s.index, since its slot becomes previndex. The side is left to the caller.
void step(Search& s, const PathEntry& e)
{
    s.prevpoint = touchentrypoint(e);
    s.previndex = s.index;
    s.index = s.index + 1 >= PATHSLOTS ? 0 : s.index + 1;
    s.remaining--;
}

// The count is taken once, so entries added to the flight later are not visited by this search. An
// empty flight leaves the search inactive, and the next-calls then answer 0.
bool startsearch(Search& s)
{
    const BallFlight& f = aiball.flight;
    s.active = f.count > 0;
    if (!s.active)
        return false;
    // The walk starts from the ball itself, so a crossing between its present position and the
    // first predicted entry is found too.
    s.prevpoint = aiball.position16;
    s.previndex = -1;
    s.index = f.start;
    s.remaining = f.count;
    return true;
}

} // namespace

// The skeleton source is left as it was set; it has to be changed through aisetskeletonsource.
void airesettouch()
{
    touchlock = 0;
    contactwindow = 0;
    windowopen = false;
    plane.active = heightsearch.active = false;
    aiforgetpathruns();
}

void aiforgetpathruns()
{
    for (HeightRun& r : heightruns)
        r = {};
    nextheightrun = 0;
}

void aiholdballtouch(int32_t ticks)
{
    const uint32_t until = matchstate.matchticks + static_cast<uint32_t>(ticks);
    if (until > touchlock)
        touchlock = until;
}

void aiopencontactwindow(int32_t ticks)
{
    // Unlike the touch lock this overwrites, so a later call can also shorten the window.
    contactwindow = matchstate.matchticks + static_cast<uint32_t>(ticks);
    windowopen = true;
}

int aiballtouchlocked() { return matchstate.matchticks < touchlock ? 1 : 0; }

// Refusals that need no geometry come first, then the contact test, and match state changes only
// once contact is certain. A 0 therefore leaves receivers, claim and holder as they were, though
// the foot test may have scheduled a cut.
int aitakeballtouch(PlayerContext* player, int32_t mode)
{
    MatchState& m = matchstate;
    BallRecord& b = aiball;
    // Repeats the gates of the inline aitakeball, since this can be called directly, and adds the
    // lock.
    if (!player || m.matchticks < touchlock || b.holder)
        return 0;
    const MoverRecord& mv = player->mover;
    if (mode == 0 && !(mv.toball.distance < mv.prevballdist && mv.toball.distance <= TOUCH_CLOSING))
        return 0;
    // Holds for both modes. A ball at rest is refused here, before a pose is built for it.
    if (b.position.y > NEAR || (b.velocity.x == 0 && b.velocity.y == 0 && b.velocity.z == 0))
        return 0;
    // A claim by anyone on his own side, himself included, keeps him from an accidental touch.
    if (m.ballclaimant && m.ballclaimant->team == player->team)
        return 0;
    // The intended receiver and the ball's owner are left out, so this test does not take the ball
    // from them as a chance contact.
    if ((player->team && player->team->receiver == player) || b.owner == player)
        return 0;
    // States 647, 902 and 903 refuse outright, and 645 depends on where he stands. The other
    // states depend on the owner's state, not on his own.
    switch (player->state) {
    case 645: {
        const PitchVector at = playerposition(player);
        if (!player->team || !isinpenaltyareaofend(player->team->side, &at))
            return 0;
        break;
    }
    case 647:
    case 902:
    case 903: return 0;
    default:
        if (b.owner && (b.owner->state == 256 || b.owner->state == 257))
            return 0;
        break;
    }
    // Both tests fill this in, but it is used for the body rebound alone; the ricochet is given
    // just the player.
    PitchVector normal{};
    if (!(mode == 1 ? aibodytouch(player, &normal) : aifoottouch(player, &normal)))
        return 0;
    // The contact ends what was planned for the ball: both teams lose their receiver and the claim
    // is dropped.
    m.teams[0].receiver = m.teams[1].receiver = nullptr;
    m.ballclaimant = nullptr;
    aisetballholder(player, 0);
    aireleaseball(player);
    if (mode == 1)
        aiballdeflect(player, &normal, b.restitution, 1);
    else
        aiballricochet(player);
    return 1;
}

// Answers 1 for a contact now. Otherwise it may schedule an early end of an update for a contact
// about to happen and still answers 0; the touch itself is found by a later call.
int aifoottouch(PlayerContext* player, PitchVector* direction)
{
    const BallRecord& b = aiball;
    const MoverRecord& mv = player->mover;
    const int32_t reach = b.radius + 15;
    const int32_t h = ((player->flags & PFLAG_GROUNDED) || player->state == 256) ? 28 : 114;
    if (b.position.y > h || mv.toball.distance > NEAR)
        return 0;
    const int32_t fx0 = b.position.x - mv.x, fz0 = b.position.z - mv.z;
    if (mv.toball.distance <= reach) {
        // Points from the player to the ball along the ground. With the ball exactly on his spot
        // there is no such direction, so the reverse of its horizontal travel is used, and
        // straight up if it has none. This keeps a zero vector out of fxnormalise.
        PitchVector d = {fx(fx0), 0, fx(fz0)};
        if (fx0 == 0 && fz0 == 0)
            d = {-b.velocity.x, 0, -b.velocity.z};
        if (d.x == 0 && d.z == 0)
            *direction = {0, TOUCHONE, 0};
        else
            fxnormalise(&d, direction);
        return 1;
    }

    // Not touching yet: when the ball will pass him within the next six
    // ticks, end an update as it arrives so the touch is not stepped over.
    if (!windowopen || matchstate.matchticks > contactwindow)
        return 0;
    PitchVector future{};
    if (aigetpathposition(6, 0, &future) != 2)
        return 0;
    const int32_t dx = future.x - b.position.x, dz = future.z - b.position.z;
    if (dx == 0 && dz == 0)
        return 0;
    // Headings run 0..1023, so 256 is a quarter turn. This splits the circle around him into the
    // half the ball comes from (1) and the half it goes to (-1). For travel at heading 0, a ball
    // at 512 from him gives 256, hence 1; at heading 0 it gives 768, hence -1.
    const int32_t across = calcheading(dx, dz) + 256;
    auto sideof = [across](int32_t heading) { return (((heading - across) & 1023) < 512) ? 1 : -1; };
    const int32_t tofuture = calcheading(future.x - mv.x, future.z - mv.z);
    const int32_t tonow = calcheading(fx0, fz0);
    // On the same half now and in six ticks, the ball does not get past him in that time.
    if (sideof(tofuture) == sideof(tonow))
        return 0;
    // How far from him the ball's line passes.
    const int64_t cross = static_cast<int64_t>(dz) * fx0 - static_cast<int64_t>(dx) * fz0;
    // The cross product is this length times the sideways distance. With dx 0, dz 60 and the ball
    // at (12, -30) from him it is 720, and 720 / 60 gives 12. The ball must pass within reach for
    // a cut to be worthwhile.
    const int32_t moved = calcapproxlength(dx, dz);
    const int64_t offset = (cross < 0 ? -cross : cross) / (moved > 0 ? moved : 1);
    if (offset > reach)
        return 0;
    // Time is measured along the axis of greater movement, which avoids dividing by a small
    // component. With reach 26, 50 units to go and speed 20, (50 + 13) / 20 gives 3 ticks.
    const bool alongx = absi(dx) >= absi(dz);
    const int32_t along = alongx ? absi(fx0) : absi(fz0);
    const int32_t speed = (alongx ? absi(b.velocity.x) : absi(b.velocity.z)) >> 16;
    int32_t arrival = speed < 1 ? 6 : (along + reach / 2) / speed;
    // At least 1, so that the cut lies ahead, and at most 6, as far as the path was looked at.
    arrival = arrival > 6 ? 6 : arrival < 1 ? 1 : arrival;
    aiaddtimedcut(arrival);
    // One cut for each opened window; another needs aiopencontactwindow again.
    windowopen = false;
    return 0;
}

// Poses the skeleton, tests each capsule and hands back the normal of the hit earliest along the
// ball's movement. The distance check comes first to spare the pose for players far from the ball.
int aibodytouch(PlayerContext* player, PitchVector* normal)
{
    if (player->mover.toball.distance > NEAR)
        return 0;
    BoneMatrix bones[MOTION_BONES]{};
    if (skeletonsource) {
        // A source that answers 0 ends the test; there is no falling back to the motion state.
        if (!skeletonsource(player, bones))
            return 0;
    } else {
        MotionState* state = static_cast<MotionState*>(player->motion.playback);
        if (!state)
            return 0;
        MotionPose pose{};
        motbuildskeleton(state, bones, &pose);
    }
    int32_t best = INT32_MAX;
    PitchVector point{};
    int found = 0;
    for (const Capsule& c : CAPSULES) {
        int32_t t;
        PitchVector n, p;
        // Widening the capsule by the ball's radius lets the ball be treated as a point: radius 6
        // and a ball of radius 10 are tested as 16. The outputs are written on a hit alone, so
        // they must not be read otherwise.
        if (aicapsulehit(bones, fx(c.radius + aiball.radius), c.a, c.b, &t, &n, &p)) {
            aikeepnearest(t, &best, &n, &p, normal, &point);
            found = 1;
        }
    }
    return found;
}

void aisetskeletonsource(SkeletonSource source)
{
    skeletonsource = source;
}

int aicapsulehit(const BoneMatrix* bones, int32_t radius, int a, int b, int32_t* t, PitchVector* normal,
                 PitchVector* point)
{
    const MotionVec& ja = bones[a].translation;
    const MotionVec& jb = bones[b].translation;
    const PitchVector A = {ja.x, ja.y, ja.z};
    const PitchVector B = {jb.x, jb.y, jb.z};
    const BallRecord& ball = aiball;
    // The ball's position is raised by its radius at both ends, so the ray follows its centre.
    const int32_t lift = fx(ball.radius);
    const PitchVector O = {ball.prevposition16.x, wadd(ball.prevposition16.y, lift), ball.prevposition16.z};
    const PitchVector E = {ball.position16.x, wadd(ball.position16.y, lift), ball.position16.z};
    // Coincident joints have no axis and a still ball no ray: nothing to hit.
    if ((A.x == B.x && A.y == B.y && A.z == B.z) || (O.x == E.x && O.y == E.y && O.z == E.z))
        return 0;
    const PitchVector ray = {wsub(E.x, O.x), wsub(E.y, O.y), wsub(E.z, O.z)};
    const PitchVector bone = {wsub(B.x, A.x), wsub(B.y, A.y), wsub(B.z, A.z)};
    PitchVector dir, axis;
    fxnormalise(&ray, &dir);
    fxnormalise(&bone, &axis);
    int32_t tnear = 0, tfar = 0;
    PitchVector n{};
    // The cylinder is given by a point and a unit axis, and the ray by a start and a unit
    // direction, so neither length is known here. The hit may lie past a joint or past this step's
    // movement until the boxes below rule that out.
    if (!fxraycylinder(&O, &dir, &A, &axis, radius, &tnear, &tfar, &n))
        return 0;
    const PitchVector hit = {wadd(O.x, fxmul(tnear, dir.x)), wadd(O.y, fxmul(tnear, dir.y)),
                             wadd(O.z, fxmul(tnear, dir.z))};
    // With joints at heights 10 and 40 and radius 16 the box spans -6 to 56, and aiboxtest accepts
    // -8 to 58. The ends are thus bounded by a box, not by round caps.
    const PitchVector segbox[2] = {{mini(A.x, B.x) - radius, mini(A.y, B.y) - radius, mini(A.z, B.z) - radius},
                                   {maxi(A.x, B.x) + radius, maxi(A.y, B.y) + radius, maxi(A.z, B.z) + radius}};
    const PitchVector raybox[2] = {{mini(O.x, E.x), mini(O.y, E.y), mini(O.z, E.z)},
                                   {maxi(O.x, E.x), maxi(O.y, E.y), maxi(O.z, E.z)}};
    if (!aiboxtest(&hit, segbox) || !aiboxtest(&hit, raybox))
        return 0;
    *t = tnear;
    *normal = n;
    *point = hit;
    return 1;
}

void aikeepnearest(int32_t t, int32_t* bestt, const PitchVector* normal, const PitchVector* point,
                   PitchVector* bestnormal, PitchVector* bestpoint)
{
    // On a tie the earlier capsule in the table stays.
    if (t >= *bestt)
        return;
    *bestt = t;
    *bestnormal = *normal;
    *bestpoint = *point;
}

// box[0] must hold the smaller value on each axis. The edges count as inside.
int aiboxtest(const PitchVector* point, const PitchVector box[2])
{
    // The margin keeps hits on a face, and rays that run along an axis and so have a flat box,
    // from failing by rounding.
    const int32_t w = 2 * TOUCHONE;
    return point->x >= box[0].x - w && point->x <= box[1].x + w && point->y >= box[0].y - w &&
                   point->y <= box[1].y + w && point->z >= box[0].z - w && point->z <= box[1].z + w
               ? 1
               : 0;
}

// Gives the sign of the distance along the normal: 1 in front, -1 behind, 0 on the plane. The
// normal's length does not matter.
int aiplaneside(const PitchVector* point, const PitchVector* origin, const PitchVector* normal)
{
    const PitchVector d = {wsub(point->x, origin->x), wsub(point->y, origin->y), wsub(point->z, origin->z)};
    const int32_t s = fxdot(&d, normal);
    return s > 0 ? 1 : s < 0 ? -1 : 0;
}

// --- path crossings ---------------------------------------------------------------

int aipathplanestart(const PitchVector* origin, const PitchVector* normal)
{
    if (!startsearch(plane))
        return 0;
    PitchVector n = *normal;
    // Halved together until no component exceeds 1.0, which keeps the direction and limits the
    // products in the side test: 3.0 goes to 1.5, then 0.75.
    while (absi(n.x) > TOUCHONE || absi(n.y) > TOUCHONE || absi(n.z) > TOUCHONE)
        n = {n.x / 2, n.y / 2, n.z / 2};
    plane.origin = *origin;
    plane.normal = n;
    // Needs the starting point from startsearch and the plane just stored.
    plane.prevside = aiplaneside(&plane.prevpoint, &plane.origin, &plane.normal);
    return 1;
}

// Each call goes on from the last crossing and reports the point before the plane, with its time
// and flags; side is 1 when the path leaves the positive side. On 0 the outputs are untouched.
int aipathplanenext(PitchVector* point, int32_t* side, int32_t* time, uint32_t* extra)
{
    Search& s = plane;
    while (s.active && s.remaining > 0) {
        const PathEntry& e = aiball.flight.ring[s.index];
        const PitchVector at = touchentrypoint(e);
        const int here = aiplaneside(&at, &s.origin, &s.normal);
        // A crossing is a change between 1 and -1 from one entry to the next; a side of 0 at
        // either end is not one.
        const bool crossed = s.prevside != 0 && here == -s.prevside;
        if (crossed) {
            *point = touchwhole(s.prevpoint);
            *side = s.prevside > 0 ? 1 : 0;
            *time = ticksof(s);
            *extra = flagsof(s);
        }
        // The search moves past the crossing entry before returning, so the next call does not
        // report it again.
        s.prevside = here;
        step(s, e);
        if (crossed)
            return 1;
    }
    s.active = false;
    return 0;
}

int aipathheightstart(int32_t height)
{
    if (!startsearch(heightsearch))
        return 0;
    heightsearch.height = fx(height);
    return 1;
}

// Finds the next pair of points on different sides of the height and reports the nearer one.
// Skipped entries are taken from the flight's highest point or from known runs, and these
// shortcuts must leave the search as a full walk would.
int aipathheightnext(PitchVector* point, int32_t* time, uint32_t* extra)
{
    Search& s = heightsearch;
    if (!s.active)
        return 0;
    // The keepers ask this of every flight every step: the walk to the next
    // crossing keeps its place in locals and writes the search back once.
    const BallFlight& f = aiball.flight;
    const PathEntry* ring = f.ring;
    const int32_t h = s.height;
    int32_t index = s.index, remaining = s.remaining, last = -1;
    int32_t before = s.prevpoint.y;
    // From below, with nothing ahead reaching the height (a ball on the
    // ground, most of the time), the walk would meet no crossing: it ends
    // where it would have ended, on the last entry ahead. Only for a search
    // over the entries still ahead, up to the newest.
    int32_t highest = 0;
    if (before < h && remaining > 0) {
        // Distance of the slot from the ring's start, allowing for the wrap: with 64 slots, start
        // 60 and index 2 it is 6. Added to remaining it equals the count just when the search
        // reaches the newest entry.
        const int32_t offset = index >= f.start ? index - f.start : index - f.start + PATHSLOTS;
        if (offset + remaining == f.count && aipathextreme(EXTREME_HIGHESTY, &highest) && highest < h) {
            last = (index + remaining - 1) % PATHSLOTS;
            index = (index + remaining) % PATHSLOTS;
            remaining = 0;
        }
    }
    // A walk over the entries from here up to the newest (the flight steps
    // of its slots known) skips a run it has walked before.
    const int32_t offset = index >= f.start ? index - f.start : index - f.start + PATHSLOTS;
    const bool known = remaining > 0 && offset + remaining == f.count;
    // Turns the slot into a flight step: with step 50, count 20 and offset 5 it is 35.
    const int32_t from = f.step - f.count + offset;
    // The side of the last point passed. A known run on the other side would mean a crossing right
    // here, so it must not be skipped.
    const int32_t below = before < h ? 1 : 0;
    const int32_t walk = remaining;
    if (known) {
        if (const HeightRun* r = findrun(h, below, from)) {
            // From step 35, with a run until 47 and 15 entries left, 12 are skipped and 3 remain
            // to be walked. findrun ensures at least one, so `last` is a valid slot.
            const int32_t k = std::min(r->until - from, remaining);
            last = (index + k - 1) % PATHSLOTS;
            before = ring[last].y;
            index = (index + k) % PATHSLOTS;
            remaining -= k;
        }
    }
    for (; remaining > 0; remaining--) {
        const PathEntry& e = ring[index];
        // A point exactly at the height counts as not below, the same split that the runs use.
        if ((before < h) != (e.y < h))
            break;
        before = e.y;
        last = index;
        index = index + 1 >= PATHSLOTS ? 0 : index + 1;
    }
    // Learns just what was passed, without the crossing entry: 15 to walk and 3 left gives 35..47.
    // A crossing at the first entry teaches nothing.
    if (known && remaining < walk)
        learnrun(h, below, from, from + walk - remaining);
    // With no entry passed, the earlier point and its index must stay, as they may still be the
    // ball's present position.
    if (last >= 0) {
        s.prevpoint = touchentrypoint(ring[last]);
        s.previndex = last;
    }
    s.index = index;
    s.remaining = remaining;
    if (remaining <= 0) {
        s.active = false;
        return 0;
    }
    const PathEntry& e = ring[index];
    const int32_t steps = aigetpathsteps(&aiball.flight, index);
    // For height 100 between 104 and 97 the later point is reported, being 3 away against 4; a tie
    // also goes to the later. The earlier one lies a tick before, hence steps - 1.
    if (absi(wsub(e.y, h)) <= absi(wsub(s.prevpoint.y, h))) {
        *point = touchwhole(touchentrypoint(e));
        *time = steps;
        *extra = e.flags;
    } else {
        *point = touchwhole(s.prevpoint);
        *time = steps - 1;
        *extra = flagsof(s);
    }
    // Steps over the crossing entry, so the following call starts on the other side of the height.
    step(s, e);
    return 1;
}

// --- animation starts -------------------------------------------------------------

void aianimstartoffset(MotionStartRecord* record, MotionState* state)
{
    if (!state) {
        record->startoffset = 0;
        return;
    }
    int32_t current = 0, next = 0;
    motgetframeoffsets(state, &current, &next);
    // The entry is acquired around the frame search and released straight after it; the running
    // motion below needs its own pair.
    motacquire(record->entry);
    const int32_t frame = motfindframe(record->entry, (record->flags & ANIMSTART_MIRROR) ? 1 : 0,
                                       (record->flags & ANIMSTART_LOOP) ? 1 : 0, current, next, 6);
    motrelease(record->entry);
    // The running motion's way into its frame, in the new motion's units.
    const MotionData* data = state->motion ? motacquire(state->motion) : nullptr;
    // Units for one whole frame: 512, or 1024 for a half-rate motion. It is read before the
    // release, while the data is still held.
    const int64_t scale = data && motishalfrate(data) ? 1024 : 512;
    if (state->motion)
        motrelease(state->motion);
    // The fraction is 16.16, so halfway (32768) adds 256, or 512 at half rate, to the frame found.
    record->startoffset = frame + static_cast<int32_t>((int64_t{state->fraction} * scale) >> 16);
}

// --- float helpers ----------------------------------------------------------------

void aivcross(const FVector3* a, const FVector3* b, FVector3* out)
{
    // Built in a local first, so out may be the same vector as a or b.
    const FVector3 r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *out = r;
}

// Parallel or zero inputs have a zero cross product, and the result is then the zero vector.
void aivunitnormal(const FVector3* a, const FVector3* b, FVector3* out)
{
    FVector3 c;
    aivcross(a, b, &c);
    aivnormalise(&c, out);
}

void aivnormalise(const FVector3* v, FVector3* out)
{
    const float length = vectorlength(v);
    // A zero vector stays zero instead of dividing by 0, so callers cannot count on a length of 1.
    if (length == 0.0f) {
        *out = {0.0f, 0.0f, 0.0f};
        return;
    }
    *out = {v->x / length, v->y / length, v->z / length};
}

float aivdot(const FVector3* a, const FVector3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

// out must have room for count values; a count of 0 or less writes nothing.
void aivdotmany(int count, const FVector3* array, const FVector3* v, float* out)
{
    for (int i = 0; i < count; i++)
        out[i] = aivdot(&array[i], v);
}

void aivscaleunit(const FVector3* v, float scale, FVector3* out)
{
    // Normalising first makes scale the length of the result, not a factor: (0, 3, 4) with 10
    // gives (0, 6, 8).
    FVector3 unit;
    aivnormalise(v, &unit);
    scalevectors(1, &unit, scale, out);
}
