// Kick execution by kick kind (see kicks.h).
#include "match/kicks.h"
#include "match/matchservices.h"

#include <algorithm>
#include <cstdlib>

#include "lib/core/maths.h"
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/fixmath.h"
#include "match/passrating.h"
#include "match/playerctx.h"
#include "match/playerquery.h"
#include "match/restarts.h"
#include "match/strike.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"

// One row more than there are kinds: the last one serves a kind out of range.
const KickKind KICKKINDTABLE[KICKKINDS + 1] = {
    {1, 1, 480, 1600, 96, 44},  {1, 1, 480, 1600, 0, 0},   {2, 0, 192, 1440, 0, 0},   {1, 1, 0, 0, 178, 3},
    {1, 1, 480, 2880, 133, 14}, {2, 0, 192, 1440, 0, 32},  {3, 2, 480, 2160, 0, 0},   {1, 1, 480, 2880, 133, 14},
    {2, 0, 192, 1440, 0, 32},   {6, 4, 320, 1920, 0, 0},   {6, 4, 320, 1920, 0, 0},   {6, 4, 320, 1920, 0, 0},
    {4, 6, 240, 3200, 0, 0},    {4, 6, 240, 3200, 0, 0},   {4, 6, 240, 3200, 0, 0},   {5, 5, 320, 1920, 142, 0},
    {5, 5, 320, 1920, 142, 0},  {5, 5, 320, 1920, 0, 0},   {3, 2, 480, 2160, 0, 0},   {1, 1, 480, 2880, 133, 14},
    {1, 1, 480, 2880, 133, 14}, {3, 2, 480, 2160, 19, 0},  {2, 0, 192, 1440, 0, 32},  {1, 1, 480, 2880, 133, 14},
    {1, 1, 480, 2880, 133, 14},
};

// Target points in the goal mouth, from the top row down: point n is in column n % 3 and row n /
// 3.
PitchVector GOALGRID[9];
PitchVector KICKZONES[4][9];
MATCH_SNAPSHOT_STATE(GOALGRID);
MATCH_SNAPSHOT_STATE(KICKZONES);
const uint8_t DIRSLOTS0[9] = {4, 5, 8, 7, 6, 3, 0, 1, 2};
// The same columns as DIRSLOTS0 with the top and bottom rows exchanged: direction 3 picks slot 7
// there and slot 1 here.
const uint8_t DIRSLOTS1[9] = {4, 5, 2, 1, 0, 3, 6, 7, 8};
const uint8_t SIDESLOTS[6] = {0, 3, 6, 2, 5, 8};
const uint8_t CENTRESLOTS[3] = {1, 4, 7};
// Aim error by accuracy skill, 54 for the worst and 0 for the best; aiexecutekick() scales it and
// raises it to at least 1.
const int32_t ACCURACY[20] = {54, 51, 48, 46, 43, 40, 37, 34, 31, 28, 26, 23, 20, 17, 14, 11, 9, 6, 3, 0};
// 16.16 factors by kind that scale the aim error in aiexecutekick(), where a higher figure makes a
// wilder kick, not a harder one: 98304 is one and a half times the error, 32768 half.
const int32_t KICKPOWER[KICKKINDS] = {
    65536, 65536, 98304,  65536,  65536,  65536,  65536,  65536, 65536, 98304, 98304, 131072,
    98304, 98304, 131072, 131072, 131072, 163840, 131072, 65536, 65536, 65536, 32768, 32768,
};
const int32_t KEEPKICK[20] = {20, 21, 22, 23, 23, 23, 24, 24, 24, 25, 26, 27, 28, 29, 29, 30, 30, 30, 30, 30};
// 16.16 shares of a pass lead. The first index is 1 for a pass into the run, the second tells how
// far the receiver's course turns from the attacking direction, in steps of 128. A receiver
// running straight back gets a quarter.
const int32_t LEADFACTORS[2][4] = {{81920, 65536, 39321, 16384}, {65536, 52428, 32768, 16384}};

namespace {

constexpr int SKILL_ACCURACY = 14;
constexpr int SKILL_POWER = 15;
constexpr int32_t HEIGHT_LOFTED = 114;   // the target height of a ball played in the air
constexpr int32_t HEIGHT_THROW = 85;
// Beyond this from the ball a kicker aims from where he stands.
constexpr int32_t FARFROMBALL = 320;
constexpr int32_t KICKERAIM = 160;       // a kick shorter than this has no target point
// The zone grid in front of a goal: the order of its points per quarter of
// the pitch, so that entry n lies from the centre in pitch direction n.
constexpr uint8_t ZONEORDER[4][9] = {
    {4, 7, 6, 3, 0, 1, 2, 5, 8},
    {4, 7, 8, 5, 2, 1, 0, 3, 6},
    {4, 1, 0, 3, 6, 7, 8, 5, 2},
    {4, 1, 2, 5, 8, 7, 6, 3, 0},
};

// Clamped because the result indexes 20-entry tables; a player without a record counts as the
// weakest.
int32_t kickskillof(const PlayerContext* p, int skill)
{
    return p->matchrec ? std::clamp<int32_t>(p->matchrec->skills[skill], 0, 19) : 0;
}

// A call moves the generator on, so the number and order of draws in this file are part of its
// behaviour; adding or dropping one changes the draws after it.
int32_t rnd()
{
    return static_cast<int32_t>(airandom());
}

int32_t kicksideof(const PlayerContext* p)
{
    return p->team ? p->team->side : 0;
}

// 1 when the player stands in the half his team defends.
bool inownhalf(const PlayerContext* p)
{
    return (p->mover.z >= 0 ? 1 : 0) == kicksideof(p);
}

// 1 when the player stands behind his team's third line.
bool inownthird(const PlayerContext* p)
{
    const int32_t side = kicksideof(p);
    const int32_t line = matchstate.pitch.thirdlines[side];
    return side == 0 ? p->mover.z < line : p->mover.z > line;
}

// The kicker's own spot when he is far from the ball, else the ball's.
PitchVector kickorigin(const PlayerContext* p)
{
    const PitchVector here = playerposition(p);
    TargetVector t;
    return calcdistanceexact(&here, &aiball.position, &t) > FARFROMBALL ? here : aiball.position;
}

} // namespace

void aibuildkicktables()
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t W = g.goalframewidth / 2 - 36, H = g.goalheight;
    const int32_t xs[3] = {-W, 0, W}, ys[3] = {H - 32, H / 2, 0};
    for (int s = 0; s < 9; s++)
        GOALGRID[s] = {xs[s % 3], ys[s / 3], 0};

    const int32_t a = g.goalareahalfwidth, L = g.halflength;
    const int32_t cols[3] = {-(a + 64), 0, a - 64}, rows[3] = {L - 560, L - 400, L - 240};
    for (int q = 0; q < 4; q++)
        for (int n = 0; n < 9; n++) {
            // The order entry packs a column as i / 3 and a row as i % 3: quarter 0, direction 1
            // gives 7, which is column 2 and row 1, hence x = a - 64 and z = L - 400.
            const int i = ZONEORDER[q][n];
            const int32_t x = cols[i / 3], z = rows[i % 3];
            // Bit 1 of the quarter flips x and bit 0 flips z, the numbering aizonetarget() uses to
            // look up a zone.
            KICKZONES[q][n] = {q >= 2 ? -x : x, 0, (q & 1) ? -z : z};
        }
}

// Works in three steps: the kind picks an aim, a receiver and a height; the kind's table row
// limits the distance and may add lift; the result goes to aipreparestrike(). The caller's aim is
// copied and stays unchanged.
int aikickbykind(PlayerContext* kicker, const TargetVector* aim, int32_t kind, int32_t value)
{
    PlayerContext* P = kicker;
    int32_t k = kind;
    int32_t lift = 0, height = 0, offground = 0;
    bool special = false;
    PlayerContext* receiver = nullptr;
    if (k == 2 && inownhalf(P))
        k = 18;   // from his own half it is a clearance
    TargetVector T = aim ? *aim : TargetVector{0, 0, 0, 0};
    PlayerContext* runner = P->control || !P->team ? nullptr : P->team->controlledrunner;

    auto goal = [&](int32_t mode) { aiexecutekick(P, &T, &lift, &height, mode, KICKPOWER[k]); };
    auto pass = [&](int lead, int32_t mode, int32_t h) {
        receiver = aipasstarget(P, lead, &T, mode, runner);
        height = h;
    };
    switch (k) {
    case 1: goal(3); break;
    case 2: goal(4); break;
    case 3:
        height = HEIGHT_LOFTED;
        receiver = P;
        calcpolar(48, P->mover.facing, &T);
        break;
    case 4:
    case 7:
        if (aim && aim->distance != 0)
            pass(k == 7, 3, 0);
        else
            pass(k == 7, 1, HEIGHT_LOFTED);
        break;
    case 5: case 9: case 13: case 16: pass(0, 0, 0); break;
    case 8: pass(1, 0, 0); break;
    case 10: case 12: case 15: pass(0, 1, HEIGHT_LOFTED); break;
    case 6: case 11: case 21: goal(P->control ? 0 : 1); break;
    case 14: case 17: goal(P->control ? 5 : 1); break;
    case 18: goal(2); break;
    case 19:
    case 20: {
        receiver = aizonetarget(P, &T);
        height = HEIGHT_LOFTED;
        // Facing the goal line of his own end of the pitch: the ball is
        // crossed with a running kick.
        const int32_t f = std::abs(foldheading(P->mover.facing));
        special = (P->mover.z > 0 && f < 100) || (P->mover.z <= 0 && f > 400);
        break;
    }
    case 22: goal(4); break;
    case 23: goal(3); break;
    default: break;   // the given aim
    }

    if (P->state == STATE_THROWER)
        height = HEIGHT_THROW;
    const KickKind& row = KICKKINDTABLE[k >= 0 && k < KICKKINDS ? k : KICKKINDS];
    // Kind 3 is left out because its row has limits of 0 and 0, which would shrink the 48 units
    // set above to nothing.
    if (k != 3) {
        T.distance = std::clamp(T.distance, row.mindistance, row.maxdistance);
        calcpolar(T.distance, calcheading(T.dx, T.dz), &T);
    }

    // For these kinds the lift from aiexecutekick() stands as it is, including -1; nothing from
    // the table is added.
    const bool returned = k == 1 || k == 2 || k == 6 || k == 11 || k == 14 || k == 17 || k == 18;
    if (!returned) {
        lift += row.liftbase;
        const int32_t d = T.distance;
        if (d != 0 && row.touchkind != 3) {
            // Kinds 10 and 12 replace the lift: value 0 and a distance of 800 give 228. The random
            // divisor in the last branch runs from 3 to 130, so it cannot be 0.
            if (row.touchkind >= 4 && row.touchkind <= 6) {
                if (k == 10 || k == 12)
                    lift = value + 128 + d / 8;
                else if (k == 9 || k == 13)
                    lift = value;
                else
                    lift += d / ((rnd() & 127) + 3);
            } else {
                int32_t divisor = row.liftdivisor;
                if (k == 19 || k == 20)
                    divisor = fxmul(divisor, P->actwork[0]);   // the kick power factor
                if (divisor != 0)
                    lift += d / divisor;
            }
        }
    }
    if (k >= 12 && k <= 14)
        offground = 1;

    // Written even when null, so the receiver of an earlier kick does not linger.
    if (P->team)
        P->team->receiver = receiver;
    PitchVector target{};
    const PitchVector* tp = nullptr;
    if (T.distance > KICKERAIM) {
        const PitchVector o = kickorigin(P);
        target = {o.x + T.dx, height, o.z + T.dz};
        tp = &target;
    }
    aipreparestrike(&P->strike, &T, tp, lift, height, 0, row.touchkind, special ? 7 : row.style,
                    special ? 0 : offground);
    return 1;
}

// Picks a point Q in the goal mouth, or a clearance target in mode 2, spreads it by the kicker's
// skill, and returns the aim towards it with the height of Q. Modes 0 and 1 behave alike. The lift
// comes back as -1 except in modes 2 and 3.
void aiexecutekick(PlayerContext* kicker, TargetVector* aim, int32_t* lift, int32_t* height, int32_t mode,
                   int32_t factor)
{
    PlayerContext* P = kicker;
    const MatchState& m = matchstate;
    const PitchGeometry& g = m.pitch;
    const PitchVector from = kickorigin(P);
    const bool penalty = P->state == STATE_PENALTYTAKER || P->state == STATE_SHOOTOUTKICKER;
    if (mode != 2)
        aiservices->cmtsetplayflag();
    const MatchTeamBlock* other = P->team ? P->team->other : nullptr;
    const PlayerContext* keeper = other ? other->setpieceholders[0] : nullptr;
    if (mode == 7 && !keeper)
        mode = 0;   // nobody to aim away from: an ordinary shot

    const int32_t W = g.goalframewidth / 2 - 36, H = g.goalheight;
    int32_t s = 0;
    PitchVector Q{};
    auto slot = [&](int32_t n) {
        s = n;
        Q = GOALGRID[n];
    };
    if (mode == 2) {
        Q = {P->mover.x, 160, 0};
    } else if (mode == 6) {
        slot(SIDESLOTS[rnd() % 6]);
    } else if (P->control && ((P->control->options & 1) || penalty)) {
        const int32_t dir = std::clamp(P->control->direction, 0, 8);
        slot(kicksideof(P) == 1 || m.restartkind == RESTART_SHOOTOUT ? DIRSLOTS1[dir] : DIRSLOTS0[dir]);
    } else if (mode == 7) {
        const int32_t r = rnd() & 127;
        // Mode 7 ends here: 8 of 128 draws become mode 4, the rest mode 0. Below, one draw in
        // eight goes to the middle column.
        mode = r < 8 ? 4 : 0;
        if ((r & 7) == 0) {
            slot(CENTRESLOTS[rnd() % 3]);
        } else {
            const int32_t kx = keeper->mover.x;
            // The further the keeper stands off centre, the less likely a random side becomes: at
            // 66 the remainder is 32 or less in 33 of 66 cases, at 330 in one of ten.
            if (std::abs(kx) < 32 || rnd() % std::abs(kx) <= 32) {
                slot(SIDESLOTS[rnd() % 6]);
            } else {
                Q.x = kx > 0 ? -W : W;   // away from the keeper
                if (rnd() & 1)
                    Q.y = H / 2;
                else
                    Q.y = (rnd() & 3) != 0 ? 0 : H - 32;
            }
        }
    } else if ((rnd() & 127) <= 100) {
        slot(SIDESLOTS[rnd() % 6]);
    } else {
        slot(CENTRESLOTS[rnd() % 3]);
    }

    const int32_t pz = P->mover.z;
    if (std::abs(pz) > g.halflength - 160 && std::abs(P->mover.x) < g.goalhalfwidth + 80 && !inownhalf(P))
        Q.z = pz + (pz > 0 ? 160 : -160);   // on the goal line: aim past it
    else
        Q.z = g.goallines[other ? other->side : 1 - kicksideof(P)];
    // Bottom-row targets sink 80 to 319 below the ground before the error is added.
    if (mode == 5 && s >= 6)
        Q.y -= rnd() % 240 + 80;

    // Skill 10 and factor 98304 give 26, then 39, then 48 after the added quarter; a penalty aimed
    // across to the other side of x = 0 adds an eighth more, making 54.
    int32_t e = fxmul(ACCURACY[kickskillof(P, SKILL_ACCURACY)], factor);
    e += e >> 2;
    if (penalty && (P->mover.x > 0) != (Q.x > 0))
        e += e >> 3;
    // The best skill yields 0, and the remainders below would divide by it.
    e = std::max(e, 1);
    if (mode != 6 && (rnd() & 31) == 0)
        e *= 2;

    // The difference of two draws centres on 0 and reaches e - 1 either way. Drawing them in
    // separate statements fixes their order, which one expression would leave open.
    const int32_t a1 = rnd() % e;
    const int32_t a = a1 - rnd() % e;
    calcdistanceexact(&from, &Q, aim);
    aim->distance += aim->distance * a / 1440;

    int32_t s2 = rnd() % e;
    s2 += rnd() % e;
    s2 += rnd() % e;
    s2 += rnd() & 15;
    if (rnd() % 3 != 0)
        s2 = -s2;
    // The height error grows with distance: s2 = 40 moves the target 20 units at 800 and 40 at
    // 1600. Apart from penalties the height may end below the ground.
    Q.y += aim->distance * s2 / 1600;
    if (penalty)
        Q.y = std::max(Q.y, 0);
    *height = Q.y;

    if (mode == 2) {
        *lift = (rnd() & 7) * 16 + 240;
    } else if (mode == 3) {
        *lift = std::clamp(std::max(Q.y, 48) + (aim->distance >> 3), 160, 480);
    } else {
        if (mode == 4)
            rnd();   // drawn and not used: the generator stays in step
        *lift = -1;
    }

    const int32_t h = foldheading(calcheading(aim->dx, aim->dz) + a);
    int32_t d = aim->distance;
    if (mode == 2)
        d = (rnd() & 15) * 48 + 1440;
    else if (mode == 4)
        d = d * 7 >> 2;
    calcpolar(d, h, aim);
}

// Finds a receiver unless one is given, and aims at a point ahead of him; without one the kick
// goes along the heading aichoosereceiver() reports. Apart from the early exit, aim comes back
// measured from the ball.
PlayerContext* aipasstarget(PlayerContext* kicker, int lead, TargetVector* aim, int32_t mode, PlayerContext* receiver)
{
    PlayerContext* P = kicker;
    const PitchGeometry& g = matchstate.pitch;
    PlayerContext* r = receiver;
    if (!P->control && P->team && P->team->controlledrunner && r != P->team->controlledrunner)
        return nullptr;   // the human's runner must not be bypassed
    int32_t h = 0;
    if (!r)
        r = aichoosereceiver(P, mode, &h, aim);
    PitchVector point{};
    if (r) {
        int32_t d = 0, lh = 0;
        aipasslead(P, r, mode, lead, &d, &lh);
        const PitchVector at = playerposition(r);
        calcpointahead(&at, &point, d, lh);
        point.x = std::clamp(point.x, -(g.halfwidth - 80), g.halfwidth - 80);
        if (point.z > g.halflength - (d / 4 + 160))
            point.z = g.halflength - (d / 4 + 160);
        else if (point.z < d / 8 + 160 - g.halflength)
            point.z = d / 8 + 160 - g.halflength;
    } else {
        const int32_t d = mode == 3 ? aim->distance : aikickrange(P, h, mode);
        const PitchVector at = playerposition(P);
        calcpointahead(&at, &point, d, h);
    }
    point.y = 0;
    calcdistanceexact(&aiball.position, &point, aim);
    return r;
}

// The heading is written in every case, since aipasstarget() needs it when nobody is found. For a
// human it is the direction he holds, or his facing when he holds none.
PlayerContext* aichoosereceiver(PlayerContext* kicker, int32_t mode, int32_t* heading, TargetVector* aim)
{
    PlayerContext* P = kicker;
    const MatchState& m = matchstate;
    if (P->control) {
        // dx and dz are replaced while distance stays, which the mode 3 search still reads.
        aim->dx = P->control->dirx;
        aim->dz = P->control->dirz;
        *heading = aim->dx != 0 || aim->dz != 0 ? calcheading(aim->dx, aim->dz) : P->mover.facing;
    } else {
        *heading = P->mover.facing;
    }
    if (mode == 1 || mode == 2)
        return findreceiverincone(&aiball.position, *heading, P->position, P->team, mode, 0);
    if (mode == 3)
        return findreceiverincone(&aiball.position, *heading, P->position, P->team, 3, aim->distance);
    // In the remaining modes a receiver already set for the match comes before any search,
    // provided he is a team-mate other than the kicker.
    PlayerContext* pre = m.passreceiver;
    if (pre && pre->team == P->team && pre != P)
        return pre;
    const PitchVector* origin =
        P->team && P->team->queuedkicker == P ? &aiball.landingpoint : &aiball.position;
    return findreceiverincone(origin, *heading, P->position, P->team, mode, 0);
}

void aipasslead(PlayerContext* kicker, PlayerContext* receiver, int32_t mode, int lead, int32_t* distance,
                int32_t* heading)
{
    PlayerContext* P = kicker;
    PlayerContext* r = receiver;
    if ((r->flags & PFLAG_TEAMMOVE) && r->team && (r->team->teammove == 2 || r->team->teammove == 3))
        lead = 1;
    const PitchVector from = playerposition(P), to = playerposition(r);
    TargetVector V;
    calcdistanceexact(&from, &to, &V);
    const int32_t c = calcheading(V.dx, V.dz);
    const int32_t kind = matchstate.restartkind;
    if (kind == RESTART_THROWIN || kind == RESTART_CORNER || kind == RESTART_FREEKICK) {
        *distance = *heading = 0;   // to his feet
        return;
    }
    const int32_t side = kicksideof(P);
    const bool near = inownthird(P) || mode == 1 || mode == 3;
    if ((V.dz >= 0 ? 1 : 0) == side && (r->mover.z >= 0 ? 1 : 0) == side) {
        // Back towards his own goal: just ahead of where the receiver runs.
        *distance = std::clamp(fxmul(V.distance, near ? 8192 : 24576), 48, 128);
        *heading = r->mover.course;
        return;
    }
    const int32_t g = side == 0 ? 0 : 512;
    // A difference of 300 gives step 2; a half turn of 512 would give 4 and is held at 3.
    const int32_t i = std::min(std::abs(foldheading(g - r->mover.course)) >> 7, 3);
    int32_t d;
    if (!lead) {
        d = std::clamp(fxmul(fxmul(V.distance, near ? 16384 : 26214), LEADFACTORS[0][i]), 80, 480);
    } else {
        const int32_t b = std::abs(foldheading(g - c));
        if (b < 341) {
            // The lead grows faster than the distance: at 600 with b under 128 it is 300 + 351 =
            // 651; with b = 200 the shift is 11 and it is 300 + 175 = 475.
            const int64_t sq = static_cast<int64_t>(V.distance) * V.distance;
            d = static_cast<int32_t>(std::clamp<int64_t>(fxmul(V.distance, 32768) + (sq >> ((b >> 7) + 10)), 240, 960));
            if (mode == 1 || mode == 3)
                d = std::min(d, 800);
        } else {
            d = std::clamp(fxmul(V.distance, 24576), 240, 800);
        }
        d = std::max(fxmul(d, LEADFACTORS[1][i]), 160);
    }
    *distance = d;
    *heading = g;
}

int32_t aikickrange(PlayerContext* kicker, int32_t heading, int32_t mode)
{
    const PlayerContext* P = kicker;
    if (iskeeper(P))
        return KEEPKICK[kickskillof(P, SKILL_POWER)] * 16 + (mode == 2 ? 1440 : 560);
    if (mode == 2)
        return 1600;
    const PitchGeometry& g = matchstate.pitch;
    const int32_t h = foldheading(heading);
    const int32_t cx = std::abs((h >= 0 ? g.halfwidth : -g.halfwidth) - P->mover.x);
    const int32_t cz = std::abs((h >= -256 && h < 256 ? g.halflength : -g.halflength) - P->mover.z);
    int32_t s, c;
    sincostable(h, &s, &c);
    s = std::abs(s);
    c = std::abs(c);
    // Straight across on a goal line both products are 0: the touch line
    // is the boundary then.
    const bool acrossfirst = c == 0 || static_cast<int64_t>(s) * cz > static_cast<int64_t>(c) * cx;
    // The line reached first sets the distance; the cross-multiplied test above never picks a
    // divisor of 0.
    const int32_t D = acrossfirst ? fxdiv(cx, s) : fxdiv(cz, c);
    if (D > 1760)
        return 1280;
    // Stops 448 short of the boundary: 1000 gives 552.
    if (D > 480)
        return D - 448;
    if (D > 320)
        return 32;
    return 1280;
}

// Aims at a zone in front of the goal rather than at a player; the returned receiver is whoever
// aifindnearest() finds for that zone.
PlayerContext* aizonetarget(PlayerContext* kicker, TargetVector* aim)
{
    PlayerContext* P = kicker;
    const int32_t n = P->control ? std::clamp(P->control->direction, 0, 8) : rnd() % 9;
    const int q = 2 * (P->mover.x < 0 ? 1 : 0) + (P->mover.z < 0 ? 1 : 0);
    PitchVector Z = KICKZONES[q][n];
    // More than 720 from the goal line, the zones shift back by the excess: with a half length of
    // 1800 and the kicker at 600, e is 480 and the middle row moves from 1400 to 920.
    const int32_t e = matchstate.pitch.halflength - 720 - std::abs(P->mover.z);
    if (e > 0)
        Z.z += P->mover.z >= 0 ? -e : e;   // the zones come with him towards the centre line
    const PitchVector at = playerposition(P);
    calcdistanceexact(&at, &Z, aim);
    int32_t d;
    return aifindnearest(&Z, &d, P->team, P->position);
}
