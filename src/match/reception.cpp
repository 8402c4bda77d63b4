// Ball reception and the loose-ball chase.
#include "match/reception.h"

#include <algorithm>
#include <cstdlib>

#include "match/actions.h"
#include "match/animation.h"
#include "match/ball.h"
#include "match/engine.h"
#include "match/impulse.h"
#include "match/kicks.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "match/movement.h"
#include "match/onball.h"
#include "match/fixmath.h"
#include "match/keeper.h"
#include "match/mover.h"
#include "match/practice.h"
#include "match/playerctx.h"
#include "match/playerquery.h"
#include "match/runtarget.h"
#include "match/strike.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"

using namespace offball;

namespace {

// Drives a footballer through winning a ball that is free or on its way to him. The chase (906)
// picks a point to run to from the ball's predicted high crossing, low crossing and landing, and
// hands over to chest control (897), volley (899), bringing down (900), first-time kick (907),
// waiting control (911) or receiving (903). The state functions are resumable: statearg holds the
// phase, statetime its age, and p->strike carries the measured contact from one phase to the next.
// Strikes end in state 896, a ball brought under control in 905, and failures in the default
// state. The control animations must be measured by aiinitcontrolanims before 911 uses them.
struct ControlRow {
    int32_t anim;
    uint32_t flags;
};
// Indexed by control kind, the number aichoosecontrolkind returns, so the order of the rows must
// match its return values. Bit 1 of the flags lets aiplayercontrol put the ball at the tracked
// point after contact; it is set in all ten rows.
constexpr ControlRow CONTROLROWS[CONTROLKINDS] = {{517, 7}, {515, 7}, {519, 5}, {529, 7}, {518, 7},
                                                   {516, 7}, {520, 5}, {528, 7}, {521, 3}, {522, 3}};

// The control animations as measured at match start.
ControlAnim controlanims[CONTROLKINDS];
MATCH_SNAPSHOT_STATE(controlanims);

// Ball levels that split the cases: below LOW the chest control is refused and the ball is chased
// on the ground, while above CHEST a chaser goes for a predicted point instead of working out a
// meeting point.
constexpr int32_t LOW = 57;
constexpr int32_t CHEST = 114;
// Unlike the CONTROLROWS numbers, this one is passed to the probe and to playanimation without
// resolveanim.
constexpr int32_t CONTROLCHEST = 523;
constexpr int32_t ANIM_CHEST0 = 5;
constexpr int32_t ANIM_CHEST1 = 6;
// How hard a touch sends the ball on, by ball control 0..19 (16.16 >> 5).
constexpr int32_t TOUCHSPEED[20] = {160, 156, 152, 148, 144, 140, 136, 132, 128, 124,
                                    120, 116, 112, 108, 104, 100, 96, 92, 88, 84};

// Phases compare statetime with contact times counted from their own start, so the phase and the
// clock must change together. Writing statearg alone would let a later wait end too early.
void setphase(PlayerContext* p, int32_t phase)
{
    p->statearg = phase;
    p->statetime = 0;
}

// Approximate distance over the ground; height is left out, so a ball high above him still counts
// as near.
int32_t distanceto(const PlayerContext* p, const PitchVector* point)
{
    return calcapproxlength(point->x - p->mover.x, point->z - p->mover.z);
}

// The explicit aim wins over the running target when one is set. It is returned by value, so
// callers can pass it to goto_ without aliasing the mover.
PitchVector aimedpoint(const PlayerContext* p)
{
    return p->mover.aim ? *p->mover.aim : p->mover.target;
}

// Compares with the previous ball distance. An unchanged distance does not count as moving away.
bool movingaway(const PlayerContext* p)
{
    return p->mover.toball.distance > p->mover.prevballdist;
}

// Decides who may pick a special action on his own: anybody in a team without humans, but in a
// team with humans only a controlled footballer whose options have the bit of value 4.
bool maydecide(const PlayerContext* p)
{
    return !teamhashumans(p) || (p->control && (p->control->options & 4));
}

// Tells the active opponent which kind of chase is under way. His own chase or first-time state
// reads the code and may change phase; without an active opponent nothing is sent.
void sendcode(PlayerContext* p, int32_t code)
{
    PlayerContext* o = activeopponent(p);
    if (o)
        aisendimpulse(o, code, IMPULSE_CHASE, 1);
}

// The chest-control check at the drop point: when it holds he goes into
// the chest control at once (true).
bool chestatdrop(PlayerContext* p)
{
    // Tests the low crossing with the ticks left until the ball gets there. Callers must return at
    // once on true, because the state has already changed.
    if (!aichestcontrolok(p, &aiball.lowcrosspoint, ticksto(aiball.lowcrossstep)))
        return false;
    setplayerstate(p, 897, 0, 1);
    return true;
}

// Phase 0 of the volley and of bringing the ball down: off to where the
// ball comes down through 142.
void runforcrossing(PlayerContext* p)
{
    // Works on a copy, since clamping the shared prediction in place would change it for everybody
    // else who reads it.
    PitchVector t = aiball.highcrosspoint;
    clamptopitch(&t);
    goto_(p, &t);
    setphase(p, 1);
}

void takeball(PlayerContext* p)
{
    // A keeper is recovered first, before he becomes the holder.
    if (iskeeper(p))
        keeperrecover(p);
    aisetballholder(p, 0);
}

// The ball launched on along a heading at his touch speed.
void touchon(PlayerContext* p, int32_t heading, int32_t speed, bool withvelocity)
{
    // With the velocity added, the ball gets his own run on top of the touch, so he does not
    // overrun it. The vertical part is zero, so the touch itself gives no lift.
    PitchVector v{};
    calcheadingvector(speed, heading, &v);
    if (withvelocity) {
        v.x += p->mover.velocity.dx;
        v.z += p->mover.velocity.dz;
    }
    v.y = 0;
    aiballlaunch(p, v, 0, 0, 2);
}

int32_t touchspeed(const PlayerContext* p)
{
    return TOUCHSPEED[skillof(p, SKILL_BALLCONTROL)] << 5;
}

} // namespace

const ControlAnim& aicontrolanim(int kind)
{
    // An out-of-range kind falls back to the nearest row: -1 gives row 0 and 12 gives row 9.
    return controlanims[std::clamp(kind, 0, CONTROLKINDS - 1)];
}

void aiinitcontrolanims()
{
    // Each animation is probed twice at its event time. The first probe gives the frame count and
    // the foot's offset, the second the contact offset. A negative frame count becomes 0, so later
    // waits and subtractions never work with a negative time.
    for (int k = 0; k < CONTROLKINDS; ++k) {
        ControlAnim& c = controlanims[k];
        c = ControlAnim{};
        c.anim = resolveanim(CONTROLROWS[k].anim);
        c.flags = CONTROLROWS[k].flags;
        c.frames = std::max<int32_t>(probeanim(c.anim, 0, ANIMTIME_EVENT, 1, 1, &c.footdist, &c.footheading), 0);
        probeanim(c.anim, 0, ANIMTIME_EVENT, 0, 1, &c.contactdist, &c.contactheading);
    }
}

// --- the tests -----------------------------------------------------------------------

int aichestcontrolok(PlayerContext* p, const PitchVector* point, int32_t ticks)
{
    // Answers whether he can chest the ball at the given point in the given ticks. The tests run
    // from cheap to costly, and the first that fails refuses.
    const MatchState& ms = matchstate;
    if (!inplay() || aiball.owner == p || balllevel() < LOW)
        return 0;
    // Multiplying z by the attack direction makes the attacked goal line +hl for both teams. The
    // point must lie within 864 of that line and not beyond it, and within a quarter of the pitch
    // width either side of the middle.
    const int32_t dir = attackdir(p);
    const int32_t hl = static_cast<int32_t>(ms.pitch.halflength);
    const int32_t az = point->z * dir;
    if (az < hl - 864 || az > hl || std::abs(point->x) > ms.pitch.pitchwidth / 4)
        return 0;
    // A point behind him, seen in the attacking direction, is refused.
    const int32_t dx = point->x - p->mover.x, dz = point->z - p->mover.z;
    if (dz * dir < 0)
        return 0;
    // A run less than three times as deep as it is wide must start from further out than the drop
    // point and end at least 228 from the middle. With dx 100 and dz 200 the test applies, as 200
    // < 300: a point at x 300 is refused because he would run outwards, one at x -300 passes.
    if (std::abs(dz) < 3 * std::abs(dx)) {
        if (std::abs(point->x) < 228 || (dx != 0 && (dx > 0) == (point->x > 0)))
            return 0;
    }
    // For mostly forward runs the allowed width narrows towards the goal line: 400 short of it the
    // limit is 400 / 4 + 228 = 328, on the line it is 228.
    if (std::abs(dz) > std::abs(dx) && std::abs(point->x) > (hl - std::abs(point->z)) / 4 + 228)
        return 0;
    const int32_t d1 = calcapproxlength(dx, dz);
    // Refuses when the high crossing is nearer than the point, less than 32 away and more than 60
    // ticks off: he already stands under the ball with time to spare.
    const PitchVector& c = aiball.highcrosspoint;
    const int32_t d2 = calcapproxlength(c.x - p->mover.x, c.z - p->mover.z);
    if (d2 < d1 && d2 < 32 && ticksto(aiball.highcrossstep) > 60)
        return 0;
    // Reachable at no more than 7 units a tick: in 20 ticks the point may be 140 away.
    return d1 <= 7 * ticks ? 1 : 0;
}

int aimaysprint(PlayerContext* p)
{
    // Sprinting is judged only against the active opponent; with none there is nobody to race and
    // the answer is 0.
    PlayerContext* q = activeopponent(p);
    if (!q)
        return 0;
    const PitchVector here = playerposition(p);
    // Inside a penalty area he may always sprint, whatever the distances say.
    if (isinpenaltyarea(&here))
        return 1;
    const int32_t hl = static_cast<int32_t>(matchstate.pitch.halflength);
    const int32_t dir = attackdir(p);
    const bool attthird = here.z * dir > hl / 3;
    // Below level 2 he does not race an opponent who is already waiting for a pass in state 911,
    // except in the attacking third.
    if (p->team && p->team->levels[0] < 2 && q->state == 911 && !attthird)
        return 0;
    const PitchVector aimed = aimedpoint(p);
    const int32_t mine = distanceto(p, &aimed);
    const int32_t theirs = distanceto(q, &aimed);
    const int32_t oq = calcapproxlength(q->mover.x - here.x, q->mover.z - here.z);
    // A close opponent at least as fast as he is calls for a sprint even when he is nearer to the
    // point himself.
    if (oq <= 239 && q->mover.velocity.distance >= p->mover.velocity.distance)
        return 1;
    // From here on the opponent is strictly nearer to the aimed point, so g below is positive.
    if (theirs >= mine)
        return 0;
    // The opponent is nearer to the point but further back in the attacking direction.
    if ((q->mover.z - here.z) * dir < 0)
        return 1;
    // The gap worth racing for depends on the zone: up to 479 in his own half, up to 255 in the
    // attacking third, and none between the halfway line and that third. A gap of 300 therefore
    // gives a sprint in his own half but not in the attacking third.
    const int32_t g = std::abs(theirs - mine);
    const bool atthalf = here.z * dir > 0;
    if ((atthalf || g > 479) && (!attthird || g > 255))
        return 0;
    return 1;
}

// --- 897: chest control ------------------------------------------------------------

namespace {

void knockon(PlayerContext* p)
{
    // Prepares the strike that follows a chest touch; it launches nothing itself. The caller makes
    // him the holder first and moves him to 896 afterwards.
    const MatchState& ms = matchstate;
    const PitchVector* ball = aiballposition();
    PitchVector a{};
    // With a direction held, the aim goes 48 to 160 to that side, and a purely lengthwise
    // direction leaves x at 0. Otherwise x is random between -127 and 128.
    if (p->control && (p->control->dirx || p->control->dirz))
        a.x = p->control->dirx * (48 + 16 * static_cast<int32_t>(airandom() & 7));
    else
        a.x = 128 - static_cast<int32_t>(airandom() & 255);
    // Aims 0, 48, 96 or 144 short of the attacked goal line.
    a.z = attackdir(p) * (static_cast<int32_t>(ms.pitch.halflength) - 48 * static_cast<int32_t>(airandom() & 3));
    // Headings run 0 to 1023 for a full circle. The turn is limited to 142, about 50 degrees,
    // either side of his facing, so a goal behind him still gives a forward knock.
    const int32_t h = std::clamp(fold(calcheading(a.x - ball->x, a.z - ball->z) - p->mover.facing), -142, 142) +
                      p->mover.facing;
    // The pace term is twice his rounded speed plus the ball's whole speed, at most 30. The height
    // term is largest with the ball at 48. At speed 4, ball speed 6 and ball height 58, e is 14
    // and g is 86; with skill 10 the distance is 14 * 86 + 640 = 1844, under the cap of 1920.
    const int32_t e = std::min(30, 2 * ((p->mover.velocity.distance + 0x8000) >> 16) + (aiball.speed >> 16));
    const int32_t g = std::max(10, 96 - std::abs(48 - ball->y));
    const int32_t distance = std::min(1920, e * g + 64 * skillof(p, 12));
    aiservices->cmtnoteaction(p, 3);
    aiservices->cmtcrowdreact(0);
    TargetVector aim{};
    calcpolar(distance, h & 1023, &aim);
    aipreparestrike(&p->strike, &aim, nullptr, ball->y + static_cast<int32_t>(airandom() & 63), -1, 0, 13, 16, 0);
}

} // namespace

int aiplayerchest(PlayerContext* p)
{
    // Any holder at all ends the attempt, so he becomes the holder only in the same call that
    // leaves this state for the strike.
    if (!inplay() || aiballholder()) {
        setdefaultstate(p);
        return 0;
    }
    p->mover.moveflags |= MOVEFLAG_LOOK;
    // Sprints only while far from his target. Once within 128 the remaining sprint is cleared, so
    // he arrives at a pace from which the animation can start.
    if (p->mover.totarget.distance > 128)
        trysprint(p);
    else if (p->matchrec)
        p->matchrec->sprintleft = 0;
    StrikeRecord& s = p->strike;
    switch (p->statearg) {
    case 0: {
        // The ball has dropped under chest height, so he returns to the chase and runs straight at
        // it.
        if (balllevel() < LOW) {
            runat(p, aiballposition());
            setplayerstate(p, 906, 0, 0);
            return 0;
        }
        if (iskeeperinarea(p)) {
            setdefaultstate(p);
            return 0;
        }
        // One of two animations is drawn, and its contact time, distance and heading go into the
        // strike record. The later phases must use that record, because a second draw could give
        // the other animation.
        const int32_t anim = resolveanim((airandom() & 1) ? 243 : 242);
        int32_t d = 0, h = 0;
        const int32_t t = probeanim(anim, 0, ANIMTIME_EVENT, 0, 1, &d, &h);
        aisetstrikeanim(&s, anim, t, static_cast<uint32_t>(d), h);
        goto_(p, &aiball.lowcrosspoint);
        setphase(p, 1);
        return 0;
    }
    case 1: {
        if (balllevel() < LOW) {
            runat(p, aiballposition());
            setplayerstate(p, 906, 0, 0);
            return 0;
        }
        const PitchVector& drop = aiball.lowcrosspoint;
        // While the ball is still above chest height he waits beside the drop point, at the
        // animation's contact distance and on the side he comes from.
        if (balllevel() >= CHEST) {
            PitchVector t;
            const int32_t h = calcheading(p->mover.x - drop.x, p->mover.z - drop.z) - s.heading;
            calcpointahead(&drop, &t, static_cast<int32_t>(s.contactdist & STRIKE_DISTMASK), h & 1023);
            goto_(p, &t);
        } else {
            // Between the two levels he runs to intercept, at the mean of his present and base
            // speed. If no meeting is found, the earlier target stands.
            PitchVector meet;
            const PitchVector here = playerposition(p);
            if (predictintercept(&here, (p->mover.velocity.distance + p->mover.basespeed) / 2, aiballposition(),
                                 aiball.velocity.x, aiball.velocity.z, &meet) >= 0)
                goto_(p, &meet);
        }
        // Looks ahead to where the ball will be at contact if the animation started now. When the
        // prediction does not return 2, the present position is used.
        PitchVector b;
        if (aipredictposition(std::max<int32_t>(s.contacttime, 0), 0, &b) != 2)
            b = *aiballposition();
        if (b.y > CHEST)
            return 0;
        const int32_t tob = calcheading(b.x - p->mover.x, b.z - p->mover.z);
        const int32_t attack = attackdir(p) > 0 ? 0 : 512;
        // Gives up when the ball would be too low or past a goal line. An uncontrolled footballer
        // also gives up when the ball lies more than 242, about 85 degrees, off the attacking
        // direction.
        if (b.y < LOW || std::abs(b.z) > static_cast<int32_t>(matchstate.pitch.halflength) ||
            (!p->control && std::abs(fold(tob - attack)) > 242)) {
            setdefaultstate(p);
            return 0;
        }
        const int32_t db = distanceto(p, &b);
        const int32_t cd = static_cast<int32_t>(s.contactdist & STRIKE_DISTMASK);
        // He waits until the ball comes into the window the push can make up: at contact distance
        // 60 it must be 12 to 220 away.
        if (db < cd - 48 || db > cd + 160)
            return 0;
        playanimation(&p->motion, (tob - s.heading) & 1023, s.anim, nullptr);
        // The push spreads the remaining error over the ticks before contact, so he ends exactly
        // the contact distance behind the ball.
        if (s.contacttime > 0) {
            aiaddtimedcut(s.contacttime);
            PitchVector at;
            calcpointbehind(&b, &at, cd, tob);
            setpush(&p->mover, at.x - p->mover.x, at.z - p->mover.z, s.contacttime);
        }
        setphase(p, 2);
        return 0;
    }
    case 2: {
        if (aiball.owner == p) {
            setphase(p, 3);
            return 0;
        }
        if (p->statetime < s.contacttime)
            return 0;
        // Contact counts only if the ball is really at the tracked body point: within 48 over the
        // ground and 58 to 113 high. On a miss he plays the animation out without touching the
        // ball.
        PitchVector t;
        gettrackedpoint(&p->motion, &t);
        const PitchVector* ball = aiballposition();
        if (calcapproxlength(ball->x - t.x, ball->z - t.z) <= 48 && ball->y >= 58 && ball->y <= 113) {
            aisetballholder(p, 0);
            knockon(p);
            setplayerstate(p, 896, 0, 1);
            return 0;
        }
        setphase(p, 3);
        return 0;
    }
    default:
        // Waits until the motion channel reports locomotion again; leaving earlier would cut the
        // animation short.
        if (p->motion.chanflags & CHAN_LOCO)
            setdefaultstate(p);
        return 0;
    }
}

// --- 899: volley -----------------------------------------------------------------

int aiplayervolley(PlayerContext* p)
{
    if (!inplay() || aiballholder() || (p->matchrec && (p->matchrec->recflags & REC_INJURED)) ||
        iskeeperinarea(p)) {
        setdefaultstate(p);
        return 0;
    }
    const bool human = ishuman(p);
    // Chest control is tried instead of the volley on about one call in 128 for a team without
    // humans. A human tries it on every call when his kick kind is 14 or his options lack the bit
    // of value 4.
    const bool check = (!teamhashumans(p) && (airandom() & 127) == 0) ||
                       (human && (p->kickkind == 14 || !(p->control->options & 4)));
    if (check && chestatdrop(p))
        return 0;
    sendcode(p, 1);
    StrikeRecord& s = p->strike;
    // Ticks left until the ball comes down through the high crossing; the whole timing of the
    // volley hangs on it.
    const int32_t t0 = ticksto(aiball.highcrossstep);
    switch (p->statearg) {
    case 0:
        runforcrossing(p);
        return 0;
    case 1: {
        // Too far out or fewer than 10 ticks left means he cannot make it. Between 112 and 336 he
        // keeps running, and the kick is chosen only inside 112.
        const int32_t d = p->mover.totarget.distance;
        if (d > 336 || t0 < 10) {
            setdefaultstate(p);
            return 0;
        }
        if (d > 112)
            return 0;
        // Only non-humans must also face the ball and be closing on it. Everybody must have his
        // feet on the ground.
        if ((!human && (movingaway(p) || !isfacingball(&p->mover))) || p->mover.y != 0) {
            setdefaultstate(p);
            return 0;
        }
        // The kick must be chosen before the next step, because the spot to stand on is worked out
        // from the contact distance and heading it leaves in the strike record.
        if (!human || ((p->control->options & 4) && p->kickkind != 14))
            aidecidevolley(p);
        else
            aikickbykind(p, nullptr, p->kickkind, 178);
        PitchVector t;
        calcpointbehind(&aiball.highcrosspoint, &t, static_cast<int32_t>(s.contactdist & STRIKE_DISTMASK),
                        s.contactheading);
        clamptopitch(&t);
        goto_(p, &t);
        lookatball(p);
        // Only time beyond the swing is handed on. With 40 ticks to go and contact after 12, that
        // is 28.
        if (t0 - s.contacttime > 0)
            aiaddtimedcut(t0 - s.contacttime);
        setphase(p, 2);
        return 0;
    }
    default:
        // The swing starts when the ticks left equal the animation's contact time, so foot and
        // ball arrive together.
        if (t0 <= s.contacttime) {
            setplayerstate(p, 896, 0, 1);
            return 0;
        }
        lookatball(p);
        return 0;
    }
}

// --- 900: bring a high ball down -----------------------------------------------------

int aiplayerbringdown(PlayerContext* p)
{
    if (!inplay() || (p->matchrec && (p->matchrec->recflags & REC_INJURED))) {
        setdefaultstate(p);
        return 0;
    }
    sendcode(p, 1);
    StrikeRecord& s = p->strike;
    // Two paths lead to the contact in phase 3: with time in hand he waits at the spot in phase 2,
    // otherwise he starts the animation at once and glides to the ball's predicted place.
    const int32_t t0 = ticksto(aiball.highcrossstep);
    switch (p->statearg) {
    case 0:
        runforcrossing(p);
        return 0;
    case 1: {
        if (p->mover.totarget.distance > 480 || t0 < 0 || aiballholder()) {
            setdefaultstate(p);
            return 0;
        }
        if (p->mover.totarget.distance > 112)
            return 0;
        goto_(p, &aiball.highcrosspoint);
        if (movingaway(p) || p->mover.y != 0) {
            setdefaultstate(p);
            return 0;
        }
        int32_t reach = 0, h = 0;
        const int32_t t = std::max<int32_t>(probeanim(CONTROLCHEST, 0, ANIMTIME_EVENT, 0, 1, &reach, &h), 0);
        aisetstrikeanim(&s, CONTROLCHEST, t, static_cast<uint32_t>(reach), h);
        PitchVector at;
        // There is time to stand and wait: he goes to the animation's reach behind the crossing
        // point, so that his chest and not his feet ends up under the ball.
        if (t <= t0) {
            calcpointbehind(&aiball.highcrosspoint, &at, reach, p->mover.toball.heading);
            clamptopitch(&at);
            goto_(p, &at);
            if (t0 - t > 0)
                aiaddtimedcut(t0 - t);
            lookatball(p);
            setphase(p, 2);
            return 0;
        }
        // Too late to wait. The ball will be below the crossing at contact, so its place t ticks
        // ahead is used; he gives up if the prediction fails or the ball would be under chest
        // height by then.
        playanimation(&p->motion, p->mover.toball.heading, CONTROLCHEST, nullptr);
        PitchVector b;
        if (aipredictposition(t, 0, &b) != 2 || b.y < CHEST) {
            setdefaultstate(p);
            return 0;
        }
        // The target is a spot on the ground, so the ball's height must not get into it.
        b.y = 0;
        calcpointbehind(&b, &at, reach, p->mover.toball.heading);
        goto_(p, &at);
        aiglidetotarget(p, t);
        if (t > 0)
            aiaddtimedcut(t);
        setphase(p, 3);
        return 0;
    }
    case 2:
        // Holds still until the ticks left shrink to the contact time, then starts the animation.
        if (s.contacttime < t0) {
            lookatball(p);
            return 0;
        }
        playanimation(&p->motion, p->mover.toball.heading, CONTROLCHEST, nullptr);
        aiglidetotarget(p, s.contacttime);
        if (s.contacttime > 0)
            aiaddtimedcut(s.contacttime);
        setphase(p, 3);
        return 0;
    case 3: {
        if (aiballholder() || !inplay()) {
            setphase(p, 4);
            return 0;
        }
        if (p->statetime < s.contacttime)
            return 0;
        const PitchVector* ball = aiballposition();
        // Half a turn is added to the ball's travel, giving the direction it comes from, which can
        // be compared with his heading to the ball.
        const int32_t incoming = calcheading(aiball.velocity.x, aiball.velocity.z) + 512;
        const int32_t a = std::abs(fold(p->mover.toball.heading - incoming));
        const int32_t tb = p->mover.toball.distance;
        // The ball must be within 47 and 57 to 130 above his feet, and coming from within 199,
        // about 70 degrees, of where he sees it. Within 16 the angle is ignored, as the heading to
        // a ball almost on top of him means little.
        if (tb <= 47 && ball->y >= p->mover.y + 57 && ball->y <= p->mover.y + 130 && (tb <= 16 || a <= 199)) {
            // He becomes the holder first; then the ball is set one radius in front of him at its
            // own height, and only then launched, so that the touch starts from his front.
            takeball(p);
            PitchVector at;
            const PitchVector here = playerposition(p);
            calcpointahead(&here, &at, aiball.radius, p->mover.facing);
            at.y = ball->y;
            aiplaceball(&at, 0, 0);
            aiservices->cmtplaysfxat(&at, 4);
            if (teamhashumans(p) && !p->team->controlledrunner)
                takecontrol(p, nullptr);
            // Good ball control gives a softer touch, and a random bit may halve the table part.
            // At skill 10 the speed is (120 + 32) << 11 = 311296, or (60 + 32) << 11 = 188416 when
            // halved.
            const int32_t speed = ((TOUCHSPEED[skillof(p, SKILL_BALLCONTROL)] >> (airandom() & 1)) + 32) << 11;
            touchon(p, p->mover.facing, speed, false);
            goto_(p, aiballposition());
        }
        setphase(p, 4);
        return 0;
    }
    default:
        if (!(p->motion.chanflags & CHAN_LOCO))
            return 0;
        // After the animation: a lost ball ends the state, a ball below 32 goes on to 905, and a
        // higher one is followed until it has dropped.
        if (aiballholder() != p) {
            setdefaultstate(p);
        } else if (aiballposition()->y < 32) {
            setplayerstate(p, 905, 0, 1);
        } else {
            runat(p, aiballposition());
        }
        return 0;
    }
}

// --- 903: receive -------------------------------------------------------------------

int aiplayerreceive(PlayerContext* p)
{
    // Being the holder himself is allowed, since most paths here take the ball in phase 0 and need
    // further phases for the touch.
    PlayerContext* holder = aiballholder();
    if (!inplay() || (holder && holder != p)) {
        setdefaultstate(p);
        return 0;
    }
    if (lostchallenge(p))
        return 0;
    const PitchVector* ball = aiballposition();
    switch (p->statearg) {
    case 0: {
        if (iskeeper(p))
            keeperrecover(p);
        // The height picks the treatment: 86 to 113 is chested, 33 to 85 is taken on the body, 32
        // and below on the ground. Anything else is released and he returns to the default state.
        const int32_t y = ball->y;
        const int32_t off = std::abs(fold(p->mover.toball.heading - p->mover.facing));
        if (y >= 86 && y <= 113) {
            aireleaseball(p);
            const int32_t vh = calcheading(aiball.velocity.x, aiball.velocity.z);
            // Chesting needs the ball within 85, about 30 degrees, of his facing and travelling
            // against him by more than 384, about 135 degrees.
            if (off <= 85 && std::abs(fold(vh - p->mover.facing)) > 384) {
                const int32_t t = ticksto(aiball.lowcrossstep) - 2;
                if (t > 0)
                    aiaddtimedcut(t);
                setphase(p, 1);
                return 0;
            }
        } else if (y >= 33 && y <= 85) {
            takeball(p);
            // Up to about 120 degrees off his facing he touches the ball on in this same call;
            // further behind him he only waits in phase 5.
            if (off < 341) {
                setphase(p, 4);
                // Calling itself runs the new phase without losing a tick. He is the holder by
                // now, so the holder check at the top lets him through.
                return aiplayerreceive(p);
            }
            setphase(p, 5);
            return 0;
        } else if (y <= 32) {
            takeball(p);
            setphase(p, 6);
            return aiplayerreceive(p);
        }
        aireleaseball(p);
        setdefaultstate(p);
        return 0;
    }
    case 1: {
        const int32_t vh = calcheading(aiball.velocity.x, aiball.velocity.z) + 512;
        // The ball must still come at him, within 128 or 45 degrees, or the chest animation would
        // face the wrong way.
        if (std::abs(fold(vh - p->mover.toball.heading)) > 128) {
            setdefaultstate(p);
            return 0;
        }
        // The first animation is drawn three times in four.
        const int32_t anim = (airandom() & 3) ? ANIM_CHEST0 : ANIM_CHEST1;
        int32_t d = 0, h = 0;
        const int32_t t = std::max<int32_t>(probeanim(anim, 0, ANIMTIME_EVENT, 0, 1, &d, &h), 0);
        const int32_t start = p->mover.toball.heading;
        playanimation(&p->motion, start, anim, nullptr);
        // Where the chest meets the ball; a ball that would pass further
        // than 64 from it is put there.
        PitchVector contact{}, at{};
        const PitchVector here = playerposition(p);
        // The contact point lies at the probed distance from where he stands now, along the
        // starting heading plus the animation's own offset.
        calcpointahead(&here, &contact, d, (start + h) & 1023);
        if (aipredictposition(t, 0, &at) != 2)
            at = *ball;
        if (calcapproxlength(at.x - contact.x, at.z - contact.z) > 64) {
            contact.y = at.y;
            aiplaceball(&contact, 0, 0);
        }
        aisetstrikeanim(&p->strike, anim, t, static_cast<uint32_t>(d), start);
        if (t > 0)
            aiaddtimedcut(t);
        setphase(p, 2);
        return 0;
    }
    case 2: {
        if (p->statetime < p->strike.contacttime)
            return 0;
        const int32_t vh = calcheading(aiball.velocity.x, aiball.velocity.z) + 512;
        // If the ball has turned more than 114, about 40 degrees, from his front, he leaves it
        // alone and it goes on without him.
        if (std::abs(fold(vh - p->mover.facing)) <= 114) {
            takeball(p);
            aiservices->cmtplaysfxat(ball, 4);
            touchon(p, p->mover.facing, touchspeed(p) >> (airandom() & 1), false);
        }
        setphase(p, 3);
        return 0;
    }
    case 3: {
        if (!(p->motion.chanflags & CHAN_LOCO))
            return 0;
        const PitchVector here = playerposition(p);
        const int32_t hl = static_cast<int32_t>(matchstate.pitch.halflength);
        if (here.z * attackdir(p) < -hl / 3 || aiservices->cmttouchwas(1, aiball.prevholder, 9))
            aiservices->cmtsaykick(p);
        else
            aiservices->cmtsayrow(67, p);
        if (aiballholder() == p)
            setplayerstate(p, 905, 0, 1);
        else
            setdefaultstate(p);
        return 0;
    }
    case 4:
        // This touch follows his course, the way he runs, while phase 6 uses his facing. Both add
        // his velocity, so the ball stays ahead of him.
        touchon(p, p->mover.course, touchspeed(p), true);
        setphase(p, 5);
        return 0;
    case 6:
        // A waiting kick takes the place of the touch.
        if (kickqueued(p, 192))
            return 0;
        touchon(p, p->mover.facing, touchspeed(p), true);
        setphase(p, 7);
        return 0;
    default:
        // A pause before play goes on: 14 ticks after a body touch (phase 5), 9 after a ground
        // touch (phase 7).
        if (p->statetime >= (p->statearg == 5 ? 14 : 9)) {
            if (aiballholder() == p)
                setplayerstate(p, 905, 0, 1);
            else
                setdefaultstate(p);
        }
        return 0;
    }
}

// --- 906: the loose-ball chase -------------------------------------------------------

namespace {

// Indexed by chase phase: 3 sends 3, 4 sends 1, 5 sends 2, 6 sends 4 and 7 sends 5. The zeros
// belong to phases 0 to 2, for which no code is sent.
constexpr int32_t CHASECODES[8] = {0, 0, 0, 3, 1, 2, 4, 5};

// What one chase step hands back. When via is set the point goes to the mover through setvia
// instead of settarget; when done is set the point must not be used.
struct ChasePoint {
    PitchVector point;
    bool via;
    bool done;   // the state changed: the step ends
};

// Works down a list of cases, and the first that fits fills the point. It may also change the
// phase, which takes effect on the next call, or the state, which sets done.
void chasephase3(PlayerContext* p, ChasePoint& c)
{
    MatchTeamBlock* team = p->team;
    const PitchVector* ball = aiballposition();
    PlayerContext* o = activeopponent(p);
    if (balllevel() > CHEST) {
        if (maydecide(p) && chestatdrop(p)) {
            c.done = true;
            return;
        }
        // He is already at his spot with more than 60 ticks to wait, so he changes to the waiting
        // phase.
        if (p->mover.totarget.distance <= 16 && ticksto(aiball.lowcrossstep) > 60) {
            setphase(p, 6);
        }
        c.point = aiball.landingpoint;
        return;
    }
    // 1. The queued kicker takes it.
    if (team && team->queuedkicker == p && !(p->motion.chanflags & CHAN_NOBLOCK) &&
        p->mover.toball.distance <= 128) {
        // He must hold the ball before the queued kick is tried. If no kick results, the step goes
        // on with the point the caller set.
        aisetballholder(p, 0);
        c.done = kickqueued(p, 128);
        return;
    }
    // 2. Near a touchline.
    int32_t direct = 1;
    // When direct comes back as 0, the point is a waypoint and not the final target.
    if (aichasepoint(p, o, &c.point, &direct)) {
        c.via = direct == 0;
        return;
    }
    const bool moving = aiball.speed != 0;
    const int32_t travel = calcheading(aiball.velocity.x, aiball.velocity.z);
    // 3.
    if (moving && (p->mover.totarget.distance <= 16 ||
                   (std::abs(fold(travel + 512 - p->mover.toball.heading)) <= 57 && p->mover.toball.distance > 160))) {
        c.point = *ball;
        c.via = true;
        setphase(p, 7);
        return;
    }
    // 4. The meeting point.
    MoverRecord& m = p->mover;
    // The mean of present and top speed allows for the time he needs to speed up.
    const bool sprinting = (m.movestatus & MOVESTATUS_SPRINTING) != 0;
    const int32_t top = sprinting ? m.sprintspeed : m.basespeed;
    int32_t v = (m.velocity.distance + top) / 2;
    const PitchVector aimed = aimedpoint(p);
    // A sharp turn costs speed: over 90 degrees takes off 1, or 2 when sprinting, and over 140
    // degrees 2, or 3. Running at 3 with base speed 5 gives 4, and after a turn of 300 it is 3.
    // The floor of 1 keeps the intercept solvable.
    const int32_t off = std::abs(fold(calcheading(aimed.x - m.x, aimed.z - m.z) - m.course));
    if (off > 398)
        v -= sprinting ? 3 * FX_ONE : 2 * FX_ONE;
    else if (off > 256)
        v -= sprinting ? 2 * FX_ONE : FX_ONE;
    v = std::max(v, FX_ONE);
    // g is how much further the opponent is from the ball, and mm is the margin it is measured
    // against: 64 plus 32 for each whole unit of base speed the opponent has over him. Both stay 0
    // without an opponent moving faster than 1.
    int32_t g = 0, mm = 0;
    if (o && o->mover.velocity.distance > FX_ONE) {
        g = o->mover.toball.distance - m.toball.distance;
        mm = ((o->mover.basespeed - m.basespeed) >> 11) + 64;
    }
    PitchVector meet;
    const PitchVector here = playerposition(p);
    const int32_t found = predictintercept(&here, v, ball, aiball.velocity.x, aiball.velocity.z, &meet);
    if (found >= 0) {
        c.point = meet;
        // Only in a team without humans may the meeting point itself turn into a chest control,
        // judged at the ball's place when he gets there.
        if (!teamhashumans(p)) {
            PitchVector b;
            const int32_t t = std::max<int32_t>(found, 0);
            if (aipredictposition(t, 0, &b) == 2 && aichestcontrolok(p, &b, t)) {
                setplayerstate(p, 897, 0, 1);
                c.done = true;
                return;
            }
        }
        // The ball runs roughly the same way as he does, so he passes through the point instead of
        // stopping there.
        if (moving && std::abs(fold(travel - m.course)) <= 85)
            c.via = true;
    } else {
        // No meeting on the way, so he compares how far he can run before the landing with the
        // distance to it.
        const int32_t land = std::max<int32_t>(ticksto(aiball.landingstep), 0);
        const int32_t r = rundistance(&m, land, top, m.toball.heading, sprinting ? 1 : 0, 1);
        const int32_t d = distanceto(p, &aiball.landingpoint);
        if (r > d) {
            // With 64 more on the margin he claims the ball unless the opponent is at least mm
            // further off. With equal base speeds the limit is 128, so a g of 100 claims and 200
            // does not.
            mm += 64;
            if (g < mm) {
                // The claim must come before state 911, which drops out at once for somebody who
                // is neither claimant nor holder.
                matchstate.ballclaimant = p;
                setplayerstate(p, 911, 0, 1);
                c.done = true;
                return;
            }
        }
        if (m.totarget.distance <= 16)
            setphase(p, 7);
        c.point = aiball.landingpoint;
    }
    // 7.
    if (team && !(team->teamflags & TEAMFLAG_ATTACKING) && !iskeeper(p))
        c.point.z -= 16 * attackdir(p);
    // An uncontrolled footballer with no clear lead over an opponent already within 192 of the
    // ball covers him instead of racing.
    if (o && o->mover.toball.distance <= 192 && !ishuman(p) && team && team->levels[0] != 2 &&
        !(o->motion.chanflags & CHAN_NOBLOCK) && o != team->mostadvanced && o->line != 4 && g < mm) {
        // The spot lies between the opponent and his own goal: 96 behind him at level 0 and 64 at
        // level 1.
        const int32_t back = (3 - std::clamp(team->levels[0], 0, 2)) * 32;
        c.point = playerposition(o);
        c.point.z -= back * attackdir(p);
    }
}

} // namespace

// Flattened: the chase's phases and their small tests are one body.
[[gnu::flatten]] int aiplayerloose(PlayerContext* p)
{
    // One call reads any impulse, settles the phase and its point, sends the opponent a code,
    // steers the mover and finally checks whether the ball can be gathered. A change of state on
    // the way returns before the steering.
    const MatchState& ms = matchstate;
    int32_t kind = 0, code = 0;
    // The impulse is spent as soon as it is read, so it acts only once.
    if (aiimpulsewaiting(p, &kind, &code)) {
        aispendimpulse(p);
        if (kind == IMPULSE_KEEPER && code != 0) {
            setdefaultstate(p);
            return 0;
        }
        if (kind == IMPULSE_CHASE) {
            // Code 1 moves him to the high-ball phase from any phase, while 2, 4 and 5 count only
            // in phase 3. They lead to the very phase the sender was in, the reverse of
            // CHASECODES; code 3 changes nothing.
            if (code == 1)
                setphase(p, 4);
            else if (p->statearg == 3 && (code == 2 || code == 4 || code == 5))
                setphase(p, code == 2 ? 5 : code == 4 ? 6 : 7);
        }
    }
    if (p->countdown != 0 || ms.periodkind == PERIOD_SHOOTOUT ||
        (ms.gametype == GAMETYPE_PRACTICE && aipracticekind() == 3) || aiballholder() || !inplay()) {
        setdefaultstate(p);
        return 0;
    }
    choosespeed(p);
    MoverRecord& m = p->mover;
    // The landing point stands in wherever a phase sets no point of its own.
    ChasePoint c{aiball.landingpoint, false, false};
    const PitchVector* ball = aiballposition();
    // A second pass is needed only when phase 0 has just picked a phase or phase 6 falls back to
    // 3; all other paths break out. The guard bounds the loop.
    for (int guard = 0; guard < 4; ++guard) {
        const int32_t phase = p->statearg;
        if (phase == 0) {
            const int32_t level = balllevel();
            // The height picks the starting phase: 300 gives the high crossing, 150 the low
            // crossing, 100 the ordinary chase.
            setphase(p, level > 228 ? 1 : level > CHEST ? 2 : 3);
            continue;
        }
        if (phase == 1) {
            // The points are tried from high to low: if his run by the crossing time does not beat
            // the distance by 96 he tries the low crossing, and if that fails by its margin of 48
            // he chases the landing.
            const int32_t t = std::max<int32_t>(ticksto(aiball.highcrossstep), 0);
            const int32_t d = distanceto(p, &aiball.highcrosspoint);
            if (rundistance(&m, t, m.basespeed, m.toball.heading, 0, 1) > d + 96) {
                c.point = aiball.highcrosspoint;
                setphase(p, 4);
            } else {
                c.point = aiball.lowcrosspoint;
                setphase(p, 2);
            }
        } else if (phase == 2) {
            const int32_t t = std::max<int32_t>(ticksto(aiball.lowcrossstep), 0);
            const int32_t d = distanceto(p, &aiball.lowcrosspoint);
            if (rundistance(&m, t, m.basespeed, m.toball.heading, 0, 1) > d + 48) {
                c.point = aiball.lowcrosspoint;
                if (t > 4)
                    aiaddtimedcut(t - 4);
                setphase(p, 5);
            } else {
                c.point = aiball.landingpoint;
                setphase(p, 3);
            }
        } else if (phase == 3) {
            chasephase3(p, c);
            if (c.done)
                return 0;
        } else if (phase == 4) {
            if (ticksto(aiball.highcrossstep) > 0) {
                // A team without humans tries the chest here on about one call in 64, a deciding
                // human on every call.
                if ((!teamhashumans(p) && (airandom() & 63) == 0) || (teamhashumans(p) && maydecide(p))) {
                    if (chestatdrop(p))
                        return 0;
                }
                c.point = aiball.highcrosspoint;
                if (m.totarget.distance <= 160) {
                    // In a team with human controllers only a human with option
                    // bit 2 decides; everybody else there brings the ball down.
                    int32_t next = 900;
                    if (maydecide(p)) {
                        // With an opponent nearer than 384, or in the attacking third, he volleys;
                        // otherwise there is time to bring the ball down.
                        const PlayerContext* o = activeopponent(p);
                        const int32_t od = o && p->team ? p->team->oppdist[p->index][o->index] : SEARCH_NONE;
                        const int32_t hl = static_cast<int32_t>(ms.pitch.halflength);
                        if (od < 384 || m.z * attackdir(p) > hl / 3)
                            next = 899;
                    }
                    setplayerstate(p, next, 0, 1);
                    return 0;
                }
            } else {
                c.point = aiball.landingpoint;
                setphase(p, 3);
            }
        } else if (phase == 5) {
            const int32_t t = ticksto(aiball.lowcrossstep);
            if (t > 0) {
                if (maydecide(p) && chestatdrop(p))
                    return 0;
                c.point = aiball.lowcrosspoint;
                // A first-time kick is considered only within 128 of the drop point and with more
                // than 60 ticks left, which leaves room for positioning and the swing.
                if (maydecide(p) && distanceto(p, &aiball.lowcrosspoint) <= 128 && t > 60 &&
                    aidecidefirsttime(p, 85)) {
                    setplayerstate(p, 907, 0, 1);
                    return 0;
                }
            } else {
                c.point = aiball.landingpoint;
                setphase(p, 3);
            }
        } else if (phase == 6) {
            // Waiting has failed once the ball is getting further away, so the ordinary chase
            // takes over in this same call.
            if (movingaway(p)) {
                setphase(p, 3);
                continue;
            }
            if (maydecide(p) && chestatdrop(p))
                return 0;
            c.point = facingsettled(&m) ? aiball.lowcrosspoint : aiball.landingpoint;
        } else {
            // Runs at the ball itself and through it, except when he is at his target and not
            // facing the ball: then he stops there so he can turn.
            c.point = *ball;
            c.via = !(m.totarget.distance <= 16 && !isfacingball(&m));
        }
        break;
    }
    // Read after the loop, so the opponent hears of the phase just entered.
    if (p->statearg >= 3 && p->statearg <= 7)
        sendcode(p, CHASECODES[p->statearg]);

    MatchTeamBlock* team = p->team;
    // For a controlled footballer the human's own direction may override the chase: only with the
    // ball low or last held by him, more than 192 away, no kicker queued, and him neither claimant
    // nor receiver.
    if (p->control && (balllevel() < LOW || aiball.prevholder == p) && team && !team->queuedkicker &&
        m.toball.distance > 192 && ms.ballclaimant != p && team->receiver != p) {
        p->flags |= PFLAG_CONTROLTARGET;
        PitchVector ct;
        getcontroltarget(p, &ct);
        const int32_t hc = calcheading(ct.x - m.x, ct.z - m.z);
        const int32_t hp = calcheading(c.point.x - m.x, c.point.z - m.z);
        // Small differences are ignored, so steering within about 30 degrees of the chase point
        // still takes him to the ball.
        if (std::abs(fold(hc - hp)) > 85)
            c.point = ct;
    }
    // Every path ends here, so whatever point was chosen is brought to the ground and inside the
    // pitch before the mover gets it.
    c.point.y = 0;
    clamptopitch(&c.point);
    if (c.via)
        setvia(&m, &c.point);
    else
        settarget(&m, &c.point);
    if (!p->control && aimaysprint(p))
        trysprint(p);
    // In a team with humans but no controlled runner, the man about to reach the ball is given
    // control; keepers and the queued kicker are left out.
    if (teamhashumans(p) && m.toball.distance <= 96 && team && !team->controlledrunner && !iskeeper(p) &&
        team->queuedkicker != p)
        takecontrol(p, nullptr);
    // Gathering.
    const int32_t tb = m.toball.distance;
    // He gathers only a ball he is closing on, or one within 16, where the distance may no longer
    // shrink. It must also be within his reach and not above chest height.
    if ((tb <= m.prevballdist || tb <= 16) && tb <= 96 && tb <= aicontrolreach(p) && ball->y <= CHEST) {
        aiservices->cmtnotereceive(p);
        // An uncontrolled footballer pressed near his own goal plays the ball away at once instead
        // of receiving it: in his own third with the opponent within 96 of the ball, in his own
        // area within 192.
        if (!p->control && ball->y < LOW) {
            const PitchVector here = playerposition(p);
            const int32_t hl = static_cast<int32_t>(ms.pitch.halflength);
            const bool ownthird = here.z * attackdir(p) < -hl / 3;
            PlayerContext* o = activeopponent(p);
            const int32_t od = o ? o->mover.toball.distance : SEARCH_NONE;
            // The area test alone does not tell which end he is at, so the sign of z in the
            // attacking direction is checked too.
            const bool ownarea = isinpenaltyarea(&here) && here.z * attackdir(p) < 0;
            if ((ownthird && od <= 96) || (ownarea && od <= 192)) {
                aisetballholder(p, 0);
                aidistribute(p, 1);
                return 0;
            }
        }
        aiservices->cmtplaysfxat(ball, 33);
        setplayerstate(p, 903, 0, 1);
    }
    return 0;
}

// --- 907: first time -------------------------------------------------------------

int aiplayerfirsttime(PlayerContext* p)
{
    // Phases 1 and 3 meet the ball at the low crossing, 2 and 4 at its landing. The strike gets
    // ready on the change from the first of each pair to the second.
    if (!inplay() || aiballholder()) {
        setdefaultstate(p);
        return 0;
    }
    int32_t kind = 0, code = 0;
    if (aiimpulsewaiting(p, &kind, &code)) {
        aispendimpulse(p);
        // Word that the opponent goes for the high crossing makes an uncontrolled footballer
        // volley, if more than 60 ticks remain.
        if (!p->control && kind == IMPULSE_CHASE && code == 1 && ticksto(aiball.highcrossstep) > 60) {
            setplayerstate(p, 899, 0, 1);
            return 0;
        }
    }
    StrikeRecord& s = p->strike;
    MoverRecord& m = p->mover;
    const int32_t tdrop = ticksto(aiball.lowcrossstep), tland = ticksto(aiball.landingstep);
    auto runfor = [&](const PitchVector& point) {
        if (distanceto(p, &point) <= 31)
            goto_(p, &point);
        else
            runat(p, &point);
    };
    // Gives the spot from which the prepared strike meets the ball at the given point. The strike
    // must be prepared first, as its contact distance and heading are used.
    auto runpoint = [&](const PitchVector& from) {
        PitchVector t;
        calcpointbehind(&from, &t, static_cast<int32_t>(s.contactdist & STRIKE_DISTMASK), s.contactheading);
        return t;
    };
    switch (p->statearg) {
    case 0: {
        // Takes the nearer of the two points, the low crossing only if it is still to come. A
        // controlled footballer may be up to 480 away, others 240, and a landing less than 30
        // ticks off is too late.
        const int32_t d1 = distanceto(p, &aiball.lowcrosspoint), d2 = distanceto(p, &aiball.landingpoint);
        const int32_t l = p->control ? 480 : 240;
        if (d1 < d2 && tdrop > 0) {
            if (d1 > l) {
                setdefaultstate(p);
                return 0;
            }
            runfor(aiball.lowcrosspoint);
            setphase(p, 1);
            break;
        }
        if (d2 > l || tland < 30) {
            setdefaultstate(p);
            return 0;
        }
        runfor(aiball.landingpoint);
        setphase(p, 2);
        break;
    }
    case 1:
        if (m.totarget.distance > 192) {
            runfor(aiball.lowcrosspoint);
            break;
        }
        if (tdrop <= 0) {
            setdefaultstate(p);
            return 0;
        }
        // A human without the option bit gets the kick he chose; otherwise the strike already in
        // the record is kept.
        if (p->control && !(p->control->options & 4))
            aikickbykind(p, nullptr, p->kickkind, 85);
        runfor(runpoint(aiball.lowcrosspoint));
        if (tdrop - s.contacttime > 0)
            aiaddtimedcut(tdrop - s.contacttime);
        setphase(p, 3);
        break;
    case 2:
        if (m.totarget.distance > 288) {
            runfor(aiball.landingpoint);
            break;
        }
        if (movingaway(p)) {
            setdefaultstate(p);
            return 0;
        }
        if (p->control && !(p->control->options & 4)) {
            // Kinds 9, 10 and 11 become 5, 4 and 6 for a ball met at its landing, and the change
            // stays in kickkind.
            if (p->kickkind >= 9 && p->kickkind <= 11)
                p->kickkind = static_cast<int16_t>(p->kickkind == 9 ? 5 : p->kickkind == 10 ? 4 : 6);
            aikickbykind(p, nullptr, p->kickkind, 0);
        } else {
            // The aim and target are copied out first, because the record they sit in is the one
            // being prepared again. The sign of the lift picks the form, and only a negative lift
            // passes an explicit target.
            const TargetVector aim = s.aim;
            if (s.lift > 0) {
                aipreparestrike(&s, &aim, nullptr, s.lift, -1, 0, 1, 1, 0);
            } else if (s.lift == 0) {
                aipreparestrike(&s, &aim, nullptr, 0, -1, 0, 2, 0, 0);
            } else {
                const PitchVector target = {s.target[0], s.target[1], s.target[2]};
                aipreparestrike(&s, &aim, &target, s.lift, s.target[1], 0, 3, 2, 0);
            }
        }
        runfor(runpoint(aiball.landingpoint));
        if (tland - s.contacttime > 0)
            aiaddtimedcut(tland - s.contacttime);
        setphase(p, 4);
        break;
    default: {
        // Ticks until the swing must start. At zero he strikes, unless the ball is already getting
        // further from him.
        const int32_t due = (p->statearg == 3 ? tdrop : tland) - s.contacttime;
        const PitchVector aimed = aimedpoint(p);
        if (m.totarget.distance <= 32)
            goto_(p, &aimed);
        if (due <= 0) {
            if (movingaway(p))
                setdefaultstate(p);
            else
                setplayerstate(p, 896, 0, 1);
            return 0;
        }
        break;
    }
    }
    // Odd phases go for the low crossing and send 2, even ones for the landing and send 3.
    if (p->statearg >= 1 && p->statearg <= 4)
        sendcode(p, (p->statearg & 1) ? 2 : 3);
    return 0;
}

// --- 911: wait for the pass and control it ---------------------------------------------

int32_t aichoosecontrolkind(PlayerContext* p, int32_t current)
{
    // Sorts the wanted direction, relative to the ball's travel, into eight sectors of 128. Adding
    // 64 centres them: 50 off gives sector 0, 100 off gives (100 + 64) >> 7 = 1, and -100 gives 7.
    // The value 8 means a controller with no direction held.
    const int32_t b = calcheading(aiball.velocity.x, aiball.velocity.z);
    int32_t o = 8;
    if (p->control) {
        if (p->control->dirx || p->control->dirz)
            o = ((calcheading(p->control->dirx, p->control->dirz) - b + 64) & 1023) >> 7;
    } else {
        o = ((aicarryheading(p) - b + 64) & 1023) >> 7;
    }
    const PitchVector& land = aiball.landingpoint;
    // The heading to the landing point against the ball's travel. Near 0 the ball arrives from
    // behind him, which kinds 9 and 8 cover, one for each side.
    const int32_t a = fold(calcheading(land.x - p->mover.x, land.z - p->mover.z) - b);
    // Keeps the present kind if it is one of the two, since a fresh draw on each call would make
    // him switch back and forth. A current of -1 forces a draw.
    auto pair = [&](int32_t x, int32_t y) {
        if (current == x || current == y)
            return current;
        return (airandom() & 1) ? x : y;
    };
    switch (o) {
    case 0:
        if (a >= 0 && a < 128)
            return 9;
        if (a < 0 && a > -128)
            return 8;
        return pair(7, 3);
    case 1:
        if (a >= 0 && a < 171)
            return 9;
        if (a < 0 && a > -171)
            return 8;
        return 1;
    case 2:
        return 0;
    case 6:
        return 4;
    case 7:
        if (a >= 0 && a < 171)
            return 9;
        if (a < 0 && a > -171)
            return 8;
        return 5;
    default:
        return pair(2, 6);
    }
}

// Phases 0 to 4 run to the landing, time the animation, take the ball and pass on to 905. A queued
// kicker branches off in phase 0 to phases 5 and 6 and strikes without controlling.
int aiplayercontrol(PlayerContext* p)
{
    MatchState& ms = matchstate;
    MatchTeamBlock* team = p->team;
    PlayerContext* holder = aiballholder();
    const bool mine = ms.ballclaimant == p || holder == p || (p->statearg >= 7 && !holder);
    // Leaving must clear the team's queue and the claim if they name him, or others would go on
    // treating him as the man for the ball.
    if (!team || !inplay() || !mine || (holder && holder != p)) {
        if (team && team->queuedkicker == p)
            team->queuedkicker = nullptr;
        if (ms.ballclaimant == p)
            ms.ballclaimant = nullptr;
        setdefaultstate(p);
        return 0;
    }
    // 1. An ordered kick waiting.
    if (!p->control && team->queuedkicker != p && team->controlledrunner && team->controlledrunner->control &&
        aiorderedkick(p, 0)) {
        // The runner's order is copied into the queue with a time of 120, and phase 0 further down
        // may act on it in this same call.
        team->queuedkicker = p;
        team->queuedkickkind = team->runorder;
        team->queuedkicktime = 120;
    }
    // 2. The control kind, kept in actwork[0].
    if (p->statearg < 2 && team->queuedkicker != p)
        p->actwork[0] = aichoosecontrolkind(p, p->statearg == 0 && p->statetime == 0 ? -1 : p->actwork[0]);
    // The kind is chosen again only before phase 2, so from the start of the animation this row
    // stays the same.
    const ControlAnim& r = aicontrolanim(p->actwork[0]);
    const int32_t tland = ticksto(aiball.landingstep);
    if (p->statearg == 0 && team->queuedkicker == p) {
        // The queued kicker meets the ball with the ordered kick instead.
        aikickbykind(p, nullptr, team->queuedkickkind, 0);
        // Set after the kick is prepared, because phase 5 runs in this call and reads the contact
        // distance from the strike.
        setphase(p, 5);
    }
    switch (p->statearg) {
    case 5: {
        const StrikeRecord& s = p->strike;
        PitchVector at;
        calcpointbehind(&aiball.landingpoint, &at, static_cast<int32_t>(s.contactdist & STRIKE_DISTMASK),
                        s.contactheading);
        goto_(p, &at);
        if (tland - s.contacttime > 0)
            aiaddtimedcut(tland - s.contacttime);
        setphase(p, 6);
        return 0;
    }
    case 6:
    case 7: {
        const StrikeRecord& s = p->strike;
        if (tland > std::max<int32_t>(s.contacttime, 0))
            return 0;
        // The queue and the claim are released before the outcome is known, so both the strike and
        // the cancel leave them clear.
        team->queuedkicker = nullptr;
        if (ms.ballclaimant == p)
            ms.ballclaimant = nullptr;
        // The ball must be close enough to arrive in time, at 6 units for each contact tick and
        // never less than 48: 12 ticks allow 72, 5 ticks allow 48.
        if (p->mover.toball.distance > std::max<int32_t>(6 * std::max<int32_t>(s.contacttime, 0), 48)) {
            aicancelstrike(&p->strike);
            setdefaultstate(p);
            return 0;
        }
        setplayerstate(p, 896, 0, 1);
        return 0;
    }
    case 0: {
        const int32_t travel = calcheading(aiball.velocity.x, aiball.velocity.z);
        // Turns the animation so that its foot direction lines up with the ball's travel. The half
        // turn below then steps back from the landing point to where his body must be for the
        // contact to fall on it.
        const int32_t s = fold(travel - r.footheading);
        PitchVector at;
        calcpointahead(&aiball.landingpoint, &at, r.contactdist, (r.contactheading + s + 512) & 1023);
        goto_(p, &at);
        // The spot is kept for phases 1 and 2, which run and push towards it.
        p->actwork[1] = at.x;
        p->actwork[2] = at.z;
        aisetstrikeanim(&p->strike, r.anim, r.frames, static_cast<uint32_t>(r.contactdist), travel);
        if (tland < r.frames) {
            ms.ballclaimant = nullptr;
            setdefaultstate(p);
            return 0;
        }
        if (tland - r.frames > 0)
            aiaddtimedcut(tland - r.frames);
        setphase(p, 1);
        return 0;
    }
    case 1: {
        const PitchVector at = {p->actwork[1], 0, p->actwork[2]};
        // Sets the running speed so that he arrives just as the animation must start: 120 units in
        // 40 ticks gives 3.0. The 64-bit step keeps the shift from overflowing, and the result is
        // capped at sprint speed.
        const int32_t w = tland - r.frames;
        const int32_t d = distanceto(p, &at);
        if (w > 0) {
            p->mover.runspeed = std::clamp<int32_t>(static_cast<int32_t>((static_cast<int64_t>(d) << 16) / w),
                                                    0, p->mover.sprintspeed);
            return 0;
        }
        // The remaining gap must be small enough for the push to close: at most 12 for each tick
        // left, up to 64. With 3 ticks left that is 36.
        if (d > std::min(64, 12 * std::max(tland, 0))) {
            ms.ballclaimant = nullptr;
            setdefaultstate(p);
            return 0;
        }
        setphase(p, 2);
        [[fallthrough]];
    }
    case 2: {
        const PitchVector at = {p->actwork[1], 0, p->actwork[2]};
        playanimation(&p->motion, p->strike.heading, r.anim, nullptr);
        // The push closes the last gap during the animation. At least one tick is passed even when
        // the animation has no frames before contact.
        setpush(&p->mover, at.x - p->mover.x, at.z - p->mover.z, std::max(r.frames, 1));
        if (r.frames > 0)
            aiaddtimedcut(r.frames);
        setphase(p, 3);
        return 0;
    }
    case 3: {
        if (p->statetime <= r.frames)
            return 0;
        // The ball is set at the tracked point, never below the ground, before he takes it. From
        // 128 or further off it is left alone, and the next phase finds that he does not hold it.
        if ((r.flags & 1) && p->mover.toball.distance < 128) {
            PitchVector t;
            gettrackedpoint(&p->motion, &t);
            t.y = std::max(t.y, 0);
            aiplaceball(&t, 0, 0);
            takeball(p);
            aiball.carrier = p;
        }
        setphase(p, 4);
        return 0;
    }
    default:
        if (!(p->motion.chanflags & CHAN_LOCO))
            return 0;
        if (aiballholder() != p) {
            if (ms.ballclaimant == p)
                ms.ballclaimant = nullptr;
            setdefaultstate(p);
            return 0;
        }
        // A kick ordered while he was controlling the ball is played now, prepared for the ball's
        // present height, in place of going on to 905.
        if (team->queuedkicker == p) {
            aikickbykind(p, nullptr, team->queuedkickkind, aiballposition()->y);
            team->queuedkicker = nullptr;
            setplayerstate(p, 896, 0, 1);
            return 0;
        }
        setplayerstate(p, 905, 0, 1);
        return 0;
    }
}
