// Every way the ball leaves a player, and the solvers that turn a wish (a
// target and a time, a power, an apex) into a starting velocity (see ball.h).
// The solvers rest on tables built at the match start by flying test balls
// through the real simulation, so kicks land where the flight takes them.
#include "match/ball.h"

#include "lib/core/maths.h"
#include "match/flightmaths.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/teamblock.h"
#include "match/matchsnapshot.h"

// Each entry i holds 1/d in 16.16, where d is the whole-unit distance a ball launched at 1.0 per
// tick covers in i ticks. Drag and curl scale with the velocity, so one test ball serves for every
// speed: multiplying an entry by a distance gives the launch speed that covers it in i ticks.
uint16_t LOBRECIP[320];
// The heading change per unit of spin after i ticks, in 16.16. Multiplied by a spin it gives the
// angle the path has curled by, with 65536 as a full turn.
uint16_t SPINDEFLECT[320];
LobRow LOBROWS[12];
MATCH_SNAPSHOT_STATE(LOBRECIP);
MATCH_SNAPSHOT_STATE(LOBROWS);
MATCH_SNAPSHOT_STATE(SPINDEFLECT);
const int32_t POWER[20] = {20, 21, 22, 23, 23, 23, 24, 24, 24, 25, 26, 27, 28, 29, 29, 30, 30, 30, 30, 30};
// Repeated values weight the draw: 2000 comes up once in 16, 5000 three times. The length must
// stay 16 because aiballlob masks the random number with 15.
const int32_t LOBSPIN[16] = {2000, 3000, 3000, 4000, 4000, 4000, 5000, 5000,
                             5000, 6000, 6000, 6000, 7000, 7000, 8000, 8000};

namespace {

using namespace ballword;

constexpr int32_t LAUNCHONE = FX_ONE;
// Upward speeds from 1.5 to 4.5 per tick. They must stay in ascending order, since aiballstrike
// takes the first row that reaches far enough and so gets the lowest lift that will do.
constexpr int32_t LIFTS[12] = {98304,  131072, 140902, 144179, 147456, 163840,
                               180224, 196608, 212992, 229376, 262144, 294912};
constexpr int SKILL_POWER = 15;


// The whole-unit ground distance between two 16.16 points, in 16.16.
int32_t grounddistance(const PitchVector* from, const PitchVector* to)
{
    const int32_t dx = wsub(to->x, from->x) >> 16, dz = wsub(to->z, from->z) >> 16;
    return static_cast<int32_t>(static_cast<uint32_t>(calcdistance2d(dx, dz)) << 16);
}

// Steps 4 and 5 of a lob: aim off by the spin's curl and build the velocity.
void aimvelocity(const PitchVector* from, const PitchVector* to, int32_t spin, int32_t ticks, int32_t h, int32_t w,
                 PitchVector* out)
{
    // The heading runs from +z towards +x, hence sine for x and cosine for z. Turning the launch
    // back by the expected curl lets the ball bend onto the target: a bearing of 16384 with spin
    // 4000 and an entry of 16384 gives 16384 - 1000 = 15384. Callers must keep ticks within
    // 0..319, as the index is not checked here.
    int32_t a = fixatan2(wsub(to->x, from->x), wsub(to->z, from->z)) - fxmul(spin, SPINDEFLECT[ticks]);
    if (a > 65536)
        a -= 65536;
    if (a < 0)
        a += 65536;
    *out = {fxmul(h, fixsin(a)), w, fxmul(h, fixcos(a))};
}

// Re-places the ball where it is: clears the owner, the spin and the flight.
void replace()
{
    // The position is copied out first, because otherwise aiplaceball would be handed a pointer
    // into the very record it resets. Callers that need the old speed or velocity read it before
    // coming here, and set owner and spin afterwards.
    const PitchVector here = aiball.position16;
    aiplaceball(&here, 0, 1);
}

void launch(const PitchVector& v, int32_t spin, int32_t steps)
{
    aiflightlaunch(&aiball.flight, v.x, v.y, v.z, spin, steps);
}

// A test ball without gravity or ground, integrated as the flight does.
struct FreeBall {
    PitchVector p = {0, 0, 0}, v;
    int32_t spin;
    void tick()
    {
        // The order of the steps matters: the ball moves with the old velocity, then loses about
        // 0.3% to drag, then curls, then the spin decays to about 97.6%. The z curl uses the x
        // speed already changed on the line before.
        p = {wadd(p.x, v.x), wadd(p.y, v.y), wadd(p.z, v.z)};
        v.x = wsub(v.x, fxmul(v.x, 203));
        v.y = wsub(v.y, fxmul(v.y, 203));
        v.z = wsub(v.z, fxmul(v.z, 203));
        v.x = wadd(v.x, fxmul(fxmul(spin, v.z), 10000));
        v.z = wsub(v.z, fxmul(fxmul(spin, v.x), 10000));
        spin = fxmul(spin, 63963);
    }
};

} // namespace

// Needs the pitch and the ball radius to be set already, as the net shape is built from them. The
// lob rows are flown with aiball itself, so its place and flight are overwritten and the last
// trial is left in it.
void aicalibrateflight()
{
    FreeBall lob{{0, 0, 0}, {LAUNCHONE, 0, 0}, 1000};
    // Flown along +z, which is heading zero, so the angle of its position is the deflection itself
    // with no bearing to subtract.
    FreeBall curl{{0, 0, 0}, {0, 0, 4 * LAUNCHONE}, -1000};
    LOBRECIP[0] = SPINDEFLECT[0] = 0;
    for (int i = 1; i < 320; i++) {
        lob.tick();
        curl.tick();
        const int32_t d = calcdistance2d(lob.p.x >> 16, lob.p.z >> 16);
        // A distance of 40 gives 65536 / 40 = 1638, and a target 600 away then needs 1638 * 600 =
        // 982800, about 15.0 per tick. The first tick covers one unit and gives 65536, which does
        // not fit 16 bits, hence the cap at 65535.
        const int32_t r = d > 0 ? fxdiv(LAUNCHONE, static_cast<int32_t>(static_cast<uint32_t>(d) << 16)) : 65535;
        LOBRECIP[i] = static_cast<uint16_t>(r > 65535 ? 65535 : r);
        const int32_t angle = fixatan2(curl.p.x, curl.p.z);
        SPINDEFLECT[i] = static_cast<uint16_t>(fxdiv(angle, -1000));
    }

    // Has to come before the trial flights below, because the contact pass reads the net depths.
    aibuildnetshape();

    for (int row = 0; row < 12; row++) {
        LobRow& r = LOBROWS[row];
        r.lift = LIFTS[row];
        const PitchVector origin = {0, 0, 0};
        aiplaceball(&origin, 0, 0);
        aiflightlaunch(&aiball.flight, LAUNCHONE, r.lift, 0, 0, 180);
        r.landstep = aiball.flight.stamps[STAMP_ROLLING] + 7;
        PitchVector at{}, next{};
        int32_t ticks = 0;
        uint32_t flags = 0;
        aigetpathpoint16(r.landstep, &at, &ticks, &flags);
        aigetpathpoint16(r.landstep + 1, &next, &ticks, &flags);
        r.landx = at.x;
        const int32_t dx = wsub(next.x, at.x);
        // The whole-unit distance at which a ball with this lift still moves at 9 per tick when it
        // gets there. With landx 60.0 and a last step of 0.75 the ratio is 80, so reach is 720. A
        // ball that no longer moves gets 0, which no long pass will match.
        r.reach = dx != 0 ? fxmul(9, fxdiv(r.landx, dx)) : 0;
    }
}

PlayerContext* aibarredplayer()
{
    return aiball.barred;
}

// Must follow replace() in a launch, since that clears the owner. A null player changes nothing,
// so an unattributed launch keeps the last toucher and the barred player.
void aisetballowner(PlayerContext* player, int32_t touchkind)
{
    BallRecord& b = aiball;
    MatchState& m = matchstate;
    if (!player)
        return;
    if (player != m.selectedplayer)
        m.selectedplayer = nullptr;
    MatchTeamBlock* own = player->team;
    if (own)
        b.lasttoucher[own->teamindex & 1] = player;
    b.owner = player;
    // The taker of a restart may not play the ball again before somebody
    // else has: the team searches leave him out until then.
    if (m.restartkind != RESTART_INPLAY)
        b.barred = player;
    else if (player != b.barred)
        b.barred = nullptr;
    // A touch by one team ends the other team's plans for the ball. The toucher's own queued
    // kicker survives only if he is the toucher or the toucher is the team's receiver.
    if (own && own->other) {
        own->other->controlledrunner = nullptr;
        own->other->queuedkicker = nullptr;
    }
    if (own && own->queuedkicker != player && own->receiver != player)
        own->queuedkicker = nullptr;
    b.touchkind = touchkind;
}

// --- solvers ----------------------------------------------------------------------------

int aisolverollpass(const PitchVector* from, const PitchVector* to, int32_t ticks, int32_t limit, PitchVector* out)
{
    const int32_t L = grounddistance(from, to);
    int32_t v = fxrollspeed(L, static_cast<int32_t>(static_cast<uint32_t>(ticks) << 16));
    int result = 0;
    if (v > limit) {
        v = 35 * LAUNCHONE;
        result = 1;
    }
    const int32_t a = fixatan2(wsub(to->x, from->x), wsub(to->z, from->z));
    *out = {fxmul(v, fixsin(a)), 0, fxmul(v, fixcos(a))};
    return result;
}

// The time is fixed and both speeds follow from it. Each speed is capped on its own and any cap
// returns 1; the direction still holds, but the ball no longer meets the target at the given tick.
// A time outside the tables gives zero velocity and 1.
int aisolvelob(const PitchVector* from, const PitchVector* to, int32_t spin, int32_t ticks, PitchVector* out)
{
    if (ticks < 0 || ticks > 319) {
        *out = {0, 0, 0};
        return 1;
    }
    const int32_t L = grounddistance(from, to);
    int32_t h = fxmul(LOBRECIP[ticks], L);
    int32_t w = fxflightheight(from->y, to->y, ticks << 16);
    int result = 0;
    if (h > 35 * LAUNCHONE) {
        h = 35 * LAUNCHONE;
        result |= 1;
    }
    if (w > 25 * LAUNCHONE) {
        w = 25 * LAUNCHONE;
        result |= 1;
    }
    aimvelocity(from, to, spin, ticks, h, w, out);
    return result;
}

// Inverts LOBRECIP: power / distance is the entry wanted, so 15.0 over 600.0 looks for 1638.
// Powers beyond either end of the table give 1 or 319 ticks.
int32_t aiticksforpower(int32_t distance, int32_t power)
{
    // A kick to where the ball already is takes one tick at no speed.
    if (distance <= 0)
        return 1;
    const int32_t r = fxdiv(power, distance);
    if (r > LOBRECIP[1])
        return 1;
    if (r < LOBRECIP[319])
        return 319;
    // The table falls as ticks grow, so an entry that is too large moves the search to later
    // ticks. An exact match is rare, so the nearest entry probed is kept.
    int32_t lo = 1, hi = 319, best = 0x0FFFFFFF, answer = 319;
    while (hi - lo > 0) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t d = LOBRECIP[mid] - r;
        if (d > 0)
            lo = mid + 1;
        else if (d < 0)
            hi = mid - 1;
        if (absi(d) < best) {
            best = absi(d);
            answer = mid;
        }
        if (d == 0)
            break;
    }
    return answer;
}

int aisolvedrive(const PitchVector* from, const PitchVector* to, int32_t spin, int32_t power, int32_t vmax,
                 PitchVector* out)
{
    const int32_t L = grounddistance(from, to);
    const int32_t i = aiticksforpower(L, power);
    const int32_t h = fxmul(LOBRECIP[i], L);
    // The speed launched comes from the table, not from power. Bit 2 reports that they differ by
    // more than 0.5: a target 10 away at power 25.0 is held to one tick and leaves at about 10.0.
    // Bit 1 reports a capped rise, so 3 means both.
    int result = absi(wsub(power, h)) > 32768 ? 2 : 0;
    int32_t w = fxflightheight(from->y, to->y, i << 16);
    if (w > vmax) {
        w = vmax;
        result |= 1;
    }
    aimvelocity(from, to, spin, i, h, w, out);
    return result;
}

namespace {

// The flight of a chip over the apex: its rise speed and the ticks it takes
// to come to the target's height (outside 0..319: no flight).
int32_t chipticks(const PitchVector* from, const PitchVector* to, int32_t apex, int32_t* rise)
{
    const int32_t t0 = fxflightapextime(from->y, apex);
    *rise = fxflightrisespeed(t0);
    int32_t t1 = 0, t2 = 0;
    fxflightsolve(from->y, &t1, to->y, *rise, &t2);
    // A target no higher than the ball is met on the way down: the earlier
    // crossing of its height is the launch itself (or before it), and aiming
    // at it would send the ball off at the horizontal limit.
    const int32_t time = (t2 < 0 || to->y <= from->y) && t1 > 0 ? t1 : t2;
    // Rounds to the nearest tick, so 41.6 becomes 42. Callers must reject results outside 0..319
    // before indexing the tables.
    return (time + 32768) >> 16;
}

} // namespace

// Uses the same tick count as aisolvechip, so for equal arguments this is exactly the angle that
// solver aims off by. Without a flight it is 0.
int32_t aichipaimoff(const PitchVector* from, const PitchVector* to, int32_t spin, int32_t apex)
{
    int32_t w = 0;
    const int32_t i = chipticks(from, to, apex, &w);
    return i < 0 || i > 319 ? 0 : fxmul(spin, SPINDEFLECT[i]);
}

int aisolvechip(const PitchVector* from, const PitchVector* to, int32_t spin, int32_t apex, int32_t flag,
                int32_t hmax, int32_t vmax, PitchVector* out)
{
    (void)flag;
    int32_t w = 0;
    const int32_t i = chipticks(from, to, apex, &w);
    if (i < 0 || i > 319) {
        *out = {0, 0, 0};
        return 1;
    }
    int32_t h = fxmul(LOBRECIP[i], grounddistance(from, to));
    int result = 0;
    if (h > hmax) {
        h = hmax;
        result |= 1;
    }
    if (w > vmax) {
        w = vmax;
        result |= 1;
    }
    aimvelocity(from, to, spin, i, h, w, out);
    return result;
}

void aiaimlob(int32_t heading, int32_t hspeed, int32_t vspeed, int32_t ignored, TargetVector* landing,
              int32_t* apex)
{
    (void)ignored;
    const int32_t t = fxflighttime(vspeed);
    *apex = fxflightpos(0, t) >> 16;
    int32_t t1 = 0, t2 = 0;
    int32_t distance = 0;
    // No solution: the kick has no landing to show.
    if (fxflightsolve(0, &t1, 0, vspeed, &t2)) {
        int32_t i = (t1 + 32768) >> 16;
        i = i < 1 ? 1 : i > 319 ? 319 : i;
        // The reverse of the lob solver: 15.0 divided by an entry of 1638 gives a distance of 600.
        distance = LOBRECIP[i] ? fxdiv(hspeed, LOBRECIP[i]) >> 16 : 0;
    }
    calcpolar(distance, heading, landing);
}

// --- launches ---------------------------------------------------------------------------

void aiballpasstopoint(PlayerContext* player, const PitchVector* point, int32_t ticks, int32_t touchkind)
{
    BallRecord& b = aiball;
    // Copied before replace(), so a point that lies inside the ball record stays intact. It is in
    // whole units, unlike the 16.16 target of aiballlob.
    const PitchVector target = *point;
    replace();
    const PitchVector to = {static_cast<int32_t>(static_cast<uint32_t>(target.x) << 16), 0,
                            static_cast<int32_t>(static_cast<uint32_t>(target.z) << 16)};
    PitchVector v{};
    aisolverollpass(&b.position16, &to, ticks, 25 * LAUNCHONE, &v);
    if (player) {
        aisetballowner(player, touchkind);
        b.strikequality = 0;
    }
    b.flags &= static_cast<uint8_t>(~BALL_INHANDS);
    b.landingpoint = {target.x, 0, target.z};
    b.landingstep = ticks;
    launch(v, 0, -1);
}

void aiballlob(PlayerContext* player, PitchVector target, int32_t ticks, int32_t spinmode, int32_t touchkind)
{
    BallRecord& b = aiball;
    replace();
    int32_t spin = 0;
    // Mode 2 flies without spin and draws no random number; mode 1 curls the opposite way to the
    // other modes.
    if (spinmode != 2) {
        spin = LOBSPIN[airandom() & 15];
        if (spinmode == 1)
            spin = -spin;
    }
    b.spin = spin;
    PitchVector v{};
    aisolvelob(&b.position16, &target, spin, ticks, &v);
    if (player) {
        aisetballowner(player, touchkind);
        b.strikequality = 0;
    }
    b.flags &= static_cast<uint8_t>(~BALL_INHANDS);
    launch(v, spin, -1);
}

void aiballstrike(PlayerContext* player, const TargetVector* aim, int32_t apex, int32_t targetheight, int32_t spin,
                  int32_t kind)
{
    BallRecord& b = aiball;
    MatchState& m = matchstate;
    // The limits on ground speed and rise speed. The chip solver treats P as a cap, while the
    // drive solver treats it as the speed to fly at.
    int32_t P = 25 * LAUNCHONE, V = 20 * LAUNCHONE;
    if (player) {
        if (kind == 4) {
            // Read before replace(), as this kind builds on the speed the ball arrives with. At
            // 16.0 and without the 5.5 boost, P is 6 + 9 = 15.0 inside the opponents' area and 5 +
            // 8 = 13.0 elsewhere, and V is 6.0.
            const int32_t s = b.speed;
            const int32_t boost = apex < 0 ? 360448 : 0;
            const PitchVector at = playerposition(player);
            const int oppend = player->team && player->team->other ? player->team->other->side : 0;
            if (isinpenaltyareaofend(oppend, &at)) {
                P = s / 4 + s / 8 + 9 * LAUNCHONE + boost;
                if (P > 1474560)
                    P = 1474560;
            } else {
                P = s / 4 + s / 16 + 8 * LAUNCHONE + boost;
                if (P > 18 * LAUNCHONE)
                    P = 18 * LAUNCHONE;
            }
            V = s / 8 + 4 * LAUNCHONE;
        }
        if (player->matchrec) {
            const int32_t skill = player->matchrec->skills[SKILL_POWER];
            const int32_t top = POWER[skill < 0 ? 0 : skill > 19 ? 19 : skill] << 16;
            if (P > top)
                P = top;
        }
        // Applied after the skill cap, so P may exceed it by 1.3 times: 20.0 becomes 26.0. Spin
        // grows by half.
        if (m.restartkind == 5) {
            P = fxmul(P, 85197);
            spin = fxmul(spin, 98304);
        }
    }
    replace();
    const PitchVector T = {wadd(b.position16.x, static_cast<int32_t>(static_cast<uint32_t>(aim->dx) << 16)),
                           wadd(b.position16.y, static_cast<int32_t>(static_cast<uint32_t>(targetheight) << 16)),
                           wadd(b.position16.z, static_cast<int32_t>(static_cast<uint32_t>(aim->dz) << 16))};
    PitchVector v = {0, 0, 0};
    // An aim shorter than 16 units leaves the velocity at zero, yet the player still becomes the
    // owner below.
    if (aim->distance >= 16) {
        if (kind == 2) {
            if (aim->distance > 480) {
                // Starts at the highest lift, which is used when no row reaches far enough.
                int row = 11;
                for (int i = 0; i < 12; i++)
                    if (LOBROWS[i].reach >= aim->distance) {
                        row = i;
                        break;
                    }
                const LobRow& r = LOBROWS[row];
                v.y = r.lift;
                // The trial ball flew at 1.0 per tick, so the ground speed is simply the ratio of
                // distances: 600 with landx 60.0 gives 10.0.
                const int32_t h = r.landx ? fxdiv(static_cast<int32_t>(static_cast<uint32_t>(aim->distance) << 16),
                                                  r.landx)
                                          : 0;
                int32_t s, c;
                sincostable(calcheading(aim->dx, aim->dz), &s, &c);
                v.x = fxmul(s, h);
                v.z = fxmul(c, h);
                b.landingstep = r.landstep;
                // Keeps the contact pass from replacing this landing point and step with those of
                // the first bounce.
                b.flags |= BALL_NOLANDING;
            } else {
                const int32_t t = fxrolltime(static_cast<int32_t>(static_cast<uint32_t>(aim->distance) << 16), 9 * LAUNCHONE);
                aisolverollpass(&b.position16, &T, t >> 16, 50 * LAUNCHONE, &v);
                b.landingstep = (t + 32767) >> 16;
            }
            b.landingpoint = {T.x >> 16, 0, T.z >> 16};
        } else {
            const int32_t L = m.pitch.halflength;
            const int32_t z = absi(b.position.z);
            if (kind == 3 && z > L - 1728 && z < L - 864 && (b.position16.z > 0) == (T.z > 0) &&
                m.restartkind != 5) {
                // For a ball between 864 and 1728 units from the end line with its target in the
                // same half: P grows by 1.15 to 1.4 times, so 25.0 becomes 28.75 to 35.0. This too
                // comes after the skill cap.
                P = fxmul(P, 75366 + static_cast<int32_t>(airandom() & 16383));
                spin = fxmul(spin, 91750);
            }
            if (apex > 0)
                aisolvechip(&b.position16, &T, spin, static_cast<int32_t>(static_cast<uint32_t>(apex) << 16), 0, P,
                            V, &v);
            else
                aisolvedrive(&b.position16, &T, spin, P, V, &v);
        }
    }
    b.flags &= static_cast<uint8_t>(~BALL_INHANDS);
    // Stored from the final velocity, because a later strike of kind 4 derives its limits from it.
    b.speed = calcapproxlength(v.x, v.z);
    b.spin = spin;
    if (player) {
        aisetballowner(player, kind);
        b.strikequality = 0;
    }
    launch(v, spin, -1);
}

// With a null player the ball is left without an owner, since replace() has cleared him, and
// quality is not stored.
void aiballlaunch(PlayerContext* player, PitchVector velocity, int32_t spin, int32_t quality, int32_t touchkind)
{
    BallRecord& b = aiball;
    replace();
    b.spin = spin;
    if (player) {
        aisetballowner(player, touchkind);
        b.strikequality = quality;
    }
    b.flags &= static_cast<uint8_t>(~BALL_INHANDS);
    launch(velocity, spin, -1);
}

// Unlike the other launches this one does not call replace(), so the spin carries on and, with a
// null player, so does the owner.
void aiballdeflect(PlayerContext* player, const PitchVector* normal, int32_t restitution, int32_t quality)
{
    BallRecord& b = aiball;
    b.flags &= static_cast<uint8_t>(~BALL_SAVED);
    PitchVector out = b.velocity;
    aireflectvector(&out, normal, restitution);
    if (player) {
        aisetballowner(player, 0);
        b.strikequality = quality;
    }
    launch(out, b.spin, -1);
}

void aiballknock(PlayerContext* player, int32_t heading, int32_t speed)
{
    BallRecord& b = aiball;
    // Saved before replace(): the knock sets only the ground speed and lets the ball keep its rise
    // or fall.
    const int32_t vy = b.velocity.y;
    replace();
    int32_t s, c;
    sincostable(heading, &s, &c);
    const PitchVector v = {fxmul(speed, s), vy, fxmul(speed, c)};
    if (player) {
        aisetballowner(player, 2);
        b.strikequality = 0;
    }
    b.flags &= static_cast<uint8_t>(~BALL_INHANDS);
    launch(v, 0, 5);
}

void aiballstop()
{
    aiballlaunch(nullptr, {0, 0, 0}, 0, 1, 0);
}
