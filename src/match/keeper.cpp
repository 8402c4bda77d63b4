// The goalkeeper's states, group 5: guarding his goal and choosing a save,
// the save moves themselves (one animation each, a contact window, then the
// catch, parry or punch and the recovery), holding and distributing the
// ball, the step-in at a free kick and the penalty.
#include <algorithm>

#include "match/ball.h"
#include "match/eventbus.h"
#include "match/impulse.h"
#include "match/keeper.h"
#include "match/keepertables.h"
#include "match/keeperwork.h"
#include "match/kicks.h"
#include "match/matchservices.h"
#include "match/matchstate.h"
#include "match/movement.h"
#include "match/onball.h"
#include "match/playerquery.h"
#include "match/referee.h"
#include "match/strike.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"
#include "lib/core/maths.h"
#include "motion/motion.h"
#include "match/actions.h"

using namespace keeperwork;

int32_t aikeeperkickchoice = 0;
MATCH_SNAPSHOT_STATE(aikeeperkickchoice);

namespace {

constexpr int32_t HELDHEIGHT = 40;   // a held ball in front of the chest

// The move words of a save state in the keeper's action words.
constexpr int MOVE_ANIM = 0;     // the save animation started
constexpr int MOVE_LENGTH = 1;   // its length in frames
constexpr int MOVE_PHASE = 2;    // the tick the holding phase began

constexpr int32_t ANIM_STANDING = 458;
constexpr int32_t FALL_ANIM = 49;
// A rush on a ball at rest: how near the grab's start he must stand to make it,
// and how long he may run for it before leaving it to the others.
constexpr int32_t RUSH_STILLREACH = 24;
constexpr int32_t RUSH_STILLTICKS = 150;
constexpr int32_t FALL_STATE = 129;

// The holding record of each team's keeper (state 641).
struct Holding {
    PitchVector stored;
    int32_t carried;
    int32_t distributeat;   // seconds on the period clock
};
Holding H[2];
MATCH_SNAPSHOT_STATE(H);

// How deep the guard is running inside itself: a move that gives up at once
// hands him back to the guard, which must not choose it again and again in
// the same update.
int guarddepth = 0;
MATCH_SNAPSHOT_STATE(guarddepth);

}  // namespace

void clearkeeperholding()
{
    for (Holding& h : H)
        h = Holding{};
    aikeeperkickchoice = 0;
}

namespace {

int teamof(const PlayerContext* k)
{
    return k->team && k->team->teamindex ? 1 : 0;
}

int32_t wrapheading(int32_t h)
{
    return ((h + 512) & 1023) - 512;
}

bool inplay()
{
    return matchstate.restartkind == RESTART_INPLAY;
}

void target(PlayerContext* k, const PitchVector* p)
{
    settarget(&k->mover, p);
}

void holdstill(PlayerContext* k)
{
    const PitchVector at = here(k);
    target(k, &at);
}

// While a move of his is under way (not yet recovering), his team's active
// player is told, so that the chase leaves the ball to him.
void sendkeeperimpulse(PlayerContext* k)
{
    if (k->statearg >= 3)
        return;
    if (k->team && k->team->inpossession && k->team->inpossession != k)
        aisendimpulse(k->team->inpossession, 1, IMPULSE_KEEPER, 3);
}

// Whether the save animation he started is still playing.
bool saveplaying(const PlayerContext* k)
{
    const MotionChannel& c = k->motion;
    return c.animid == k->actwork[MOVE_ANIM] && c.playback && !(c.playback->options & MOTOPT_ENDED);
}

// Whether the save and whatever followed it are over: he is back to
// standing or running, or has been at it far longer than any move lasts.
bool allended(const PlayerContext* k)
{
    const MotionChannel& c = k->motion;
    if (k->statetime > 300 || !c.playback)
        return true;
    if (saveplaying(k))
        return false;
    return (c.chanflags & CHAN_LOCO) || c.animid == ANIM_STANDING || (c.playback->options & MOTOPT_ENDED);
}

// The ball is dealt with by this save: no body check on what follows.
void markdealt(PlayerContext* k)
{
    KeeperPlans& plan = keeperplans(teamof(k));
    plan.saveserial = aiball.launchcount;
    plan.saveflag = 1;
}

// Starts a move: faces so that the animation's reach from the start point
// lands on the contact point, plays it, and glides to the start point over
// the frames to the contact, with a cut of the match step at the contact.
void startmove(PlayerContext* k, int32_t anim, const PitchVector* start, const PitchVector* contact, int32_t frames,
               AnimBranch branch)
{
    int32_t reach = 0, h = 0;
    probeanim(anim, 0, ANIMTIME_STRIKE, 0, 1, &reach, &h);
    const PitchVector at = here(k);
    const int32_t face = wrapheading(heading(start, contact) - h);
    k->flags &= ~PFLAG_AUTOFACE;
    k->mover.facing = face;
    k->mover.lookheading = face;
    k->motion.chanflags |= CHAN_RESTART;
    playanimation(&k->motion, face, anim, branch);
    const int32_t ticks = std::max(1, frames);
    setpush(&k->mover, start->x - at.x, start->z - at.z, ticks);
    target(k, start);
    cutat(ticks);
    k->actwork[MOVE_ANIM] = anim;
    k->actwork[MOVE_LENGTH] = std::max(0, animlength(anim));
    // His hands deal with this flight now: the body check stands aside.
    markdealt(k);
}

// The nearest the ball came to a point over its last tick: ground distance
// and the height there.
void ballpass(const PitchVector* p, int32_t* ground, int32_t* height)
{
    const PitchVector& a = aiball.prevposition;
    const PitchVector& b = aiball.position;
    const int64_t dx = b.x - a.x, dz = b.z - a.z;
    const int64_t len = dx * dx + dz * dz;
    int64_t t = 0;   // 0..4096 along the segment
    if (len > 0)
        t = std::clamp<int64_t>(((p->x - a.x) * dx + (p->z - a.z) * dz) * 4096 / len, 0, 4096);
    const PitchVector q = {a.x + static_cast<int32_t>(dx * t / 4096), a.y + static_cast<int32_t>((b.y - a.y) * t / 4096),
                           a.z + static_cast<int32_t>(dz * t / 4096)};
    *ground = calcdistance2d(q.x - p->x, q.z - p->z);
    *height = q.y;
}

void countsave(PlayerContext* k)
{
    MatchState& m = matchstate;
    KeeperPlans& plan = keeperplans(teamof(k));
    if (m.periodkind == PERIOD_SHOOTOUT || (aiball.flags & BALL_SAVED) || !k->team || k->team->handlingbarred)
        return;
    const int team = teamof(k);
    m.teamrecords[1 - team].shotsontarget++;
    m.teamrecords[team].keepertakes++;
    aiball.flags |= BALL_SAVED;
    plan.saveserial = aiball.launchcount;
    plan.saveflag = 1;
    airaiseevent(18);
}

void takeinhands(PlayerContext* k)
{
    aisetballholder(k, 1);
    aiball.carrier = k;
    aisetballowner(k, 0);
}

// The save moves' shared sub-phases after the start: contact, then recovery.
// `onsave` does the save; returns 1 when the state was left.
template <typename OnSave>
int contactphase(PlayerContext* k, OnSave onsave)
{
    int past = 0, taken = 0, ended = 0;
    aikeepercontact(k, &past, &taken, &ended);
    if (ended && !taken) {
        setdefaultstate(k);
        return 1;
    }
    if (taken)
        onsave();
    if (past || taken)
        k->statearg = 3;
    return 0;
}

int recoveryphase(PlayerContext* k)
{
    int release = 0, caught = 0, playon = 0;
    aikeeperafter(k, &release, &caught, &playon);
    if (release) {
        setdefaultstate(k);
        return 1;
    }
    if (caught) {
        airefereecall(REFCALL_KEEPERBALL, teamof(k));
        setplayerstate(k, 641, 0, 0);
        return 1;
    }
    if (playon) {
        keeperrecover(k);
        setplayerstate(k, 905, 0, 1);
        return 1;
    }
    return 0;
}

// The launch of a punched ball: the incoming velocity reversed, each
// component held to a quarter unit a tick.
void punch(PlayerContext* k)
{
    const PitchVector in = aiball.velocity;
    constexpr int32_t LIMIT = 16384;
    const PitchVector out = {std::clamp(-in.x, -LIMIT, LIMIT), 0, std::clamp(-in.z, -LIMIT, LIMIT)};
    keeperrecover(k);
    aisetballholder(k, 0);
    aireleaseball(k);
    aiballlaunch(k, out, 0, 0, 0);
    aisetballowner(k, 0);
}

void parry(PlayerContext* k)
{
    aisetballholder(k, 1);
    aireleaseball(k);
    aikeeperdeflect(k);
}

int32_t fallheading(const PlayerContext* k, const PlayerContext* victim, int32_t height)
{
    if (k->mover.x == victim->mover.x && k->mover.z == victim->mover.z)
        return victim->mover.course;
    const PitchVector a = here(k), b = here(victim);
    int32_t h;
    if (k->team && victim->team && k->team->side == victim->team->side) {
        h = heading(&a, &b);
    } else {
        const MatchTeamBlock* t = k->team;
        h = t && victim->team ? t->oppheading[k->index][victim->index] : heading(&a, &b);
    }
    if (height < 57)
        h = wrapheading(h + 512);
    return h;
}

void bringdown(PlayerContext* k, PlayerContext* victim, int32_t height)
{
    if (!victim || victim == k)
        return;
    const int32_t h = fallheading(k, victim, height);
    playanimation(&victim->motion, victim->mover.facing, FALL_ANIM, nullptr);
    setplayerstate(victim, FALL_STATE, 0, 0);
    aisendimpulse(victim, h, IMPULSE_FALL, 7);
}

}  // namespace

// ---- the guarding point ------------------------------------------------------

namespace {

// The ball wide of the goal deep in the half of the keeper on `side`.
inline bool ballwide(int side)
{
    const PitchGeometry& g = matchstate.pitch;
    const PitchVector& b = aiball.position;
    const bool half = side ? b.z >= 0 : b.z < 0;
    return std::abs(b.x) >= 1440 && half && std::abs(b.z) >= g.halflength - 864;
}

}  // namespace

int aiballwideinarea(const PlayerContext* k)
{
    return ballwide(sideof(k)) ? 1 : 0;
}

void aikeeperposition(const PlayerContext* k, PitchVector* point)
{
    const PitchGeometry& g = matchstate.pitch;
    const int side = sideof(k);
    const int32_t s = skillof(k, 6);
    PitchVector ref = aiball.position;
    if (ref.y > 142 && aipathmarkahead(&aiball.flight, aiball.highcrossstep, 0))
        ref = aiball.highcrosspoint;
    if (ballwide(side)) {
        const int32_t z = g.halflength - 80 - 4 * s;
        *point = {aiball.position.x >> 5, 0, side ? z : -z};
        return;
    }
    const PitchVector G = goalcentre(side);
    const int32_t d = dist(&G, &ref);
    int32_t h = (ref.x == G.x && ref.z == G.z) ? (side ? 512 : 0) : heading(&G, &ref);
    // The angle off the pitch's axis into his own half, 0..512.
    const int32_t axis = side ? 512 : 0;
    const int32_t a = std::abs(wrapheading(h - axis));
    const int64_t grow = FX_ONE + static_cast<int64_t>(s) * 655;
    const int64_t out = ((static_cast<int64_t>(d) << 16) / 8 * grow) >> 16;
    const int64_t inner = static_cast<int64_t>(g.goalhalfwidth - 24 - (256 - a)) << 16;
    const int32_t radius = static_cast<int32_t>(std::max(out, inner) >> 16);
    PitchVector p;
    calcpointahead(&G, &p, radius, h);
    p.y = 0;
    clamptopitch(&p);
    *point = p;
}

int aikeeperreachpoint(const PlayerContext* k, const PitchVector* to, const PitchVector* ball, int32_t reach,
                       PitchVector* point, int32_t* hd)
{
    const PitchVector at = here(k);
    if (to->x == at.x && to->z == at.z) {
        *point = *to;
        *hd = heading(to, ball);
        return 1;
    }
    TargetVector v;
    const int32_t L = std::max(1, calcdistanceexact(&at, to, &v));
    const int32_t s = std::max<int32_t>(2, skillof(k, SKILL_TURNING));
    const int32_t limit = std::min(L, reach * (s * 512 / 1024));
    const int32_t scale = static_cast<int32_t>((static_cast<int64_t>(limit) << 16) / L);
    *point = {at.x + static_cast<int32_t>((static_cast<int64_t>(v.dx) * scale) >> 16), 0,
              at.z + static_cast<int32_t>((static_cast<int64_t>(v.dz) * scale) >> 16)};
    *hd = heading(point, ball);
    return scale < 64225 ? 0 : 1;
}

// ---- contact, end and deflection --------------------------------------------------

void aikeepercontact(PlayerContext* k, int* past, int* taken, int* ended)
{
    *past = *taken = *ended = 0;
    const int32_t anim = k->actwork[MOVE_ANIM];
    if (!saveplaying(k)) {
        *ended = 1;
        return;
    }
    const int32_t t1 = animfirstevent(anim), t2 = animstrikeframe(anim), n = k->actwork[MOVE_LENGTH];
    const int32_t f = getanimtime(&k->motion);
    if (t1 >= 0 && f < t1)
        return;
    // A step may end a tick past the contact frame: the window stays open
    // for one more step so the hands are tested at the frame they meet it.
    if (t2 >= 0 && t2 <= n && f > t2 + 2) {
        *past = 1;
        return;
    }
    PitchVector hands;
    gettrackedpoint(&k->motion, &hands);
    int32_t ground = 0, height = 0;
    ballpass(&hands, &ground, &height);
    const int32_t dy = barred(k) ? 48 : 24;
    const int32_t reach = k->state == KEEPER_SMOTHERSTATE ? 48 : 8;
    // Only the smother takes a ball from a player who has it.
    const bool free = !aiball.holder || k->state == KEEPER_SMOTHERSTATE;
    if (std::abs(height - hands.y) <= dy && ground <= reach && free) {
        *taken = 1;
        *past = 1;
    }
}

void aikeeperafter(PlayerContext* k, int* release, int* caught, int* playon)
{
    *release = *caught = *playon = 0;
    const PitchGeometry& g = matchstate.pitch;
    const bool hands = aiball.holder == k && (aiball.flags & BALL_INHANDS);
    if (hands && std::abs(k->mover.x) <= g.goalhalfwidth + 114) {
        // Out of the goal mouth first: he steps forward to the line in front
        // of it.
        const int32_t line = g.halflength - 32;
        if (std::abs(k->mover.z) > line) {
            const PitchVector p = {k->mover.x, 0, sideof(k) ? line : -line};
            target(k, &p);
        }
    }
    if (!allended(k))
        return;
    if (aiball.holder != k)
        *release = 1;
    else if (hands)
        *caught = 1;
    else
        *playon = 1;
}

void aikeeperdeflect(PlayerContext* k)
{
    int32_t bx = 0, bz = 0, lift = 0, vmin = 5, vmax = 10;
    if (const DiveRow* r = keeperdiverow(k->state)) {
        const bool second = k->actwork[MOVE_ANIM] == r->mirroranim && r->mirroranim != r->anim;
        bx = r->handvel[second ? 2 : 0];
        bz = r->handvel[second ? 3 : 1];
        lift = r->handvel[4];
        vmin = r->param1;
        vmax = r->param2;
    } else if (const CatchRow* c = keepercatchrow(k->state)) {
        vmin = static_cast<uint16_t>(c->pairhigh) >> 8;
        vmax = c->count & 0xFF;
    }
    const PitchVector in = aiball.velocity;
    const int32_t h = (calcheading(bx, bz) + k->motion.startheading) & 1023;
    const int32_t m = fxsqrt(static_cast<uint32_t>(bx * bx + bz * bz) << 16) >> 16;
    int32_t s, c;
    sincostable(h, &s, &c);
    PitchVector v = {static_cast<int32_t>((3LL * m * s) / 2) + in.x / 4, (3 * lift * FX_ONE) / 2 + in.y / 4,
                     static_cast<int32_t>((3LL * m * c) / 2) + in.z / 4};
    int32_t len = fxlength(&v);
    if (len == 0) {
        // Nothing to scale: the ball goes off the way he faces.
        sincostable(k->mover.facing & 1023, &s, &c);
        v = {s, 0, c};
        len = FX_ONE;
    }
    const int32_t lo = vmin * FX_ONE, hi = vmax * FX_ONE;
    const int32_t want = std::clamp(len, lo, hi);
    if (want != len)
        v = {static_cast<int32_t>(static_cast<int64_t>(v.x) * want / len),
             static_cast<int32_t>(static_cast<int64_t>(v.y) * want / len),
             static_cast<int32_t>(static_cast<int64_t>(v.z) * want / len)};
    aiballlaunch(k, v, 0, 0, 0);
}

int32_t aikeeperfollowup(int32_t ended, int32_t fallback)
{
    for (PlayerContext& k : matchstate.players) {
        if (!iskeeper(&k) || k.motion.animid != ended)
            continue;
        const bool smother = k.state == KEEPER_SMOTHERSTATE;
        const DiveRow* r = keeperdiverow(k.state);
        if (!smother && !r)
            continue;
        const int32_t* ups = smother ? keepersmotherrow()->followups : r->followups;
        const int32_t first = smother ? keepersmotherrow()->anim : r->anim;
        const int32_t second = smother ? keepersmotherrow()->mirroranim : r->mirroranim;
        const int variant = ended == first || first == second ? 0 : (ended == second ? 1 : 0);
        const bool held = aiball.holder == &k && (aiball.flags & BALL_INHANDS);
        const int32_t pick = ups[(held ? 0 : 2) + variant];
        return pick < 0 ? fallback : pick;
    }
    return fallback;
}

namespace {

int32_t followupbranch(int32_t current, int32_t next, AnimBranchSlot* slot)
{
    slot->fn = nullptr;
    return aikeeperfollowup(current, next);
}

// The save itself, by the outcome class of a dive row.
void divesave(PlayerContext* k, const DiveRow* r)
{
    const int32_t kind = r->savekind;
    // Only a ball that was going in makes a save: a cross or a back-pass
    // gathered in a dive is a take, not a stopped shot.
    const bool goingin = stampahead(STAMP_GOAL);
    aiservices->cmtcrowdreactkeeper(k);
    const int32_t sound = kind == 0 || kind == 2 ? 3 : kind == 1 || kind == 4 ? 27 : 19;
    aiservices->cmtplaysfxat(&aiball.position, sound);
    if (kind == 0 || kind == 2) {
        takeinhands(k);
    } else if (kind == 5 || kind == 6) {
        punch(k);
    } else if (kind == 1 || kind == 3 || kind == 4) {
        parry(k);
    }
    // A ball pushed on into the net is no save: it is counted once the ball
    // is held or sent somewhere else.
    if (goingin && (aiball.holder == k || !stampahead(STAMP_GOAL)))
        countsave(k);
    markdealt(k);
    if (aiball.holder == k || !stampahead(STAMP_GOAL)) {
        keeperplans(teamof(k)).lastcell = r->cells53[0];
        aiservices->cmtkeeperaction(k, kind);
    }
}

// The contact of the block and the catches.
void catchsave(PlayerContext* k, bool parried)
{
    const bool ahead = stampahead(STAMP_GOAL);
    // A caught ball is a save at once; a parried one once it no longer goes in.
    const bool counted = !parried && ahead;
    if (counted)
        countsave(k);
    if (ahead || (aiball.flags & BALL_OWNSIDE))
        aiservices->cmtcrowdreactkeeper(k);
    else
        aiservices->cmtcrowdreact(15);
    KeeperPlans& plan = keeperplans(teamof(k));
    if (parried) {
        aisetballholder(k, 1);
        aireleaseball(k);
        aikeeperdeflect(k);
        if (ahead && !stampahead(STAMP_GOAL))
            countsave(k);
        aiservices->cmtplaysfxat(&aiball.position, 27);
        markdealt(k);
        if (k->state != KEEPER_BLOCKSTATE || !stampahead(STAMP_GOAL)) {
            plan.lastcell = 3;
            aiservices->cmtkeeperaction(k, 4);
        }
        return;
    }
    aiservices->cmtplaysfxat(&aiball.position, 3);
    takeinhands(k);
    markdealt(k);
    plan.lastcell = 3;
    aiservices->cmtkeeperaction(k, 2);
}

// Sub-phase 0 of a move with a start point and a time until it must start:
// he runs to the start point until then, and starts it when it is due.
bool duetostart(PlayerContext* k, const PitchVector* start, int32_t time)
{
    if (time > 1) {
        target(k, start);
        trysprint(k);
        return false;
    }
    return true;
}

}  // namespace

// ---- the states ----------------------------------------------------------------

int aikeeperguard(PlayerContext* k)
{
    if (guarddepth > 1)
        return 0;
    struct Depth {
        Depth() { guarddepth++; }
        ~Depth() { guarddepth--; }
    } depth;
    MatchState& m = matchstate;
    MoverRecord& mv = k->mover;
    keeperlost(k);
    KeeperPlans& plan = keeperplans(teamof(k));
    if (k->prevstate != 643 && !(k->prevstate >= KEEPER_FIRSTDIVE && k->prevstate <= KEEPER_LASTDIVE))
        plan.cell = -1;
    if (mv.totarget.distance < 144)
        k->flags &= ~PFLAG_TURNLOCK;
    if (k->flags & PFLAG_GROUNDED) {
        holdstill(k);
        return 0;
    }
    if (stepintest(k))
        return setplayerstate(k, 642, 0, 1);
    const PitchGeometry& g = m.pitch;
    if (m.periodkind == PERIOD_SHOOTOUT) {
        const int32_t z = aiball.restartspot.z < 0 ? 720 - g.halflength : g.halflength - 720;
        const PitchVector wait = {g.penaltyareahalfwidth + 48, 0, z};
        target(k, &wait);
        if (std::abs(mv.z) >= std::abs(z) && mv.totarget.distance > 320) {
            const PitchVector via = {wait.x, 0, z + (z < 0 ? -320 : 320)};
            setvia(&mv, &via);
        }
        return 0;
    }
    const bool near = mv.toball.distance < 3360;
    if (inplay() && near) {
        static constexpr int32_t ORDER[4] = {648, 650, 649, 651};
        bool ok[4] = {};
        PitchVector contact{};
        bool any = false;
        // No row's planning changes what the common checks read.
        const bool open = catchplansopen(k) != 0;
        for (int32_t s : ORDER) {
            PitchVector st, pt;
            int32_t t;
            if (open && plancatchrow(k, s, &st, &pt, &t)) {
                ok[s - KEEPER_FIRSTCATCH] = true;
                contact = pt;
                any = true;
            }
        }
        if (any) {
            int32_t d = SEARCH_NONE;
            aifindnearest(&contact, &d, k->team ? k->team->other : nullptr, SEARCH_NOKEY);
            int32_t pick = -1;
            if (d < 561) {
                for (int32_t s : {650, 648, 649, 651})
                    if (pick < 0 && ok[s - KEEPER_FIRSTCATCH])
                        pick = s;
            } else if (ok[0]) {
                pick = 648;
            } else if (ok[1]) {
                pick = 649;
            }
            if (pick >= 0)
                return setplayerstate(k, pick, 0, 1);
        }
        PitchVector p;
        int32_t t;
        if (plancross(k, &p, &t))
            return setplayerstate(k, 645, 0, 1);
        int32_t dive;
        if (plansave(k, &dive))
            return setplayerstate(k, dive, 0, 1);
        if (isshotcontested(k))
            return setplayerstate(k, KEEPER_SMOTHERSTATE, 0, 1);
        if (planrush(k, &p, &t))
            return setplayerstate(k, 647, 0, 1);
        if (planparry(k, &p, &t))
            return setplayerstate(k, KEEPER_BLOCKSTATE, 0, 1);
    }
    if ((!inplay() || !near) && !ballmoving()) {
        releaseplayerslots(k);
        passcontroltonearest(k);
    }
    PitchVector point;
    const PlayerContext* poss = aiball.holder ? aiball.holder : aiball.prevholder;
    if (k->prevstate == KEEPER_SMOTHERSTATE && !(poss && poss->team == k->team) && k->statetime <= 29)
        point = here(k);
    else
        aikeeperposition(k, &point);
    const PitchVector at = here(k);
    if (inplay() && dist(&at, &point) > 320) {
        trysprint(k);
        if (!aiball.holder) {
            int32_t d0 = SEARCH_NONE, d1 = SEARCH_NONE;
            const PlayerContext* n0 = aifindnearesttoball(&m.teams[0], SEARCH_NOKEY);
            const PlayerContext* n1 = aifindnearesttoball(&m.teams[1], SEARCH_NOKEY);
            d0 = n0 ? n0->mover.toball.distance : SEARCH_NONE;
            d1 = n1 ? n1->mover.toball.distance : SEARCH_NONE;
            if (d0 > 160 && d1 > 160) {
                k->flags |= PFLAG_AUTOFACE;
                target(k, &point);
                return 0;
            }
        }
    }
    if (inarea(k, &at) && m.restartkind != RESTART_KICKOFF) {
        k->flags &= ~PFLAG_AUTOFACE;
        int32_t h = mv.toball.heading;
        if (m.optionflags & MATCHOPT_KEEPERTURN)
            h = wrapheading(h + 512);
        mv.facing = h;
        mv.lookheading = h;
    } else {
        k->flags |= PFLAG_AUTOFACE;
    }
    target(k, &point);
    return 0;
}

int aikeeperhold(PlayerContext* k)
{
    MatchState& m = matchstate;
    MoverRecord& mv = k->mover;
    Holding& hd = H[teamof(k)];
    KeeperPlans& plan = keeperplans(teamof(k));
    // Whoever gave him the ball (a catch, the referee at a restart), holding
    // it is what counts.
    if (aiball.holder != k) {
        setdefaultstate(k);
        return 0;
    }
    const PitchGeometry& g = m.pitch;
    const int side = sideof(k);
    const PitchVector at = here(k);
    // The ball he holds goes with him: while no animation carries it, it
    // would fly on along its last path and lie far from the hands that hold it.
    if ((aiball.flags & BALL_INHANDS) && !(k->motion.chanflags & CHAN_CARRY)) {
        PlayerContext* owner = aiball.owner;
        const PitchVector hands = {at.x, HELDHEIGHT, at.z};
        aiplaceball(&hands, 1, 0);
        aiball.owner = owner;
    }
    const PitchVector centre = {0, 0, 0};
    const bool practice = m.gametype == GAMETYPE_PRACTICE;
    auto phase = [&](int32_t p) {
        k->statearg = p;
        k->actwork[MOVE_PHASE] = now();
    };
    switch (k->statearg) {
    case 0:
        holdstill(k);
        hd.stored = at;
        hd.carried = 0;
        k->flags &= ~PFLAG_TURNLOCK;
        plan.holding = 1;
        m.aimtaker = k;
        m.aimreceiver = nullptr;
        takecontrol(k, nullptr);
        aikeeperkickchoice = 0;
        phase(1);
        break;
    case 1: {
        k->flags &= ~PFLAG_AUTOFACE;
        const int32_t xlim = g.penaltyareahalfwidth - 320;
        const int32_t zlim = g.halflength - 864 + 320;
        PitchVector p = {std::clamp(at.x, -xlim, xlim), 0, at.z};
        if (side ? p.z < zlim : p.z > -zlim)
            p.z = side ? zlim : -zlim;
        const PitchVector look = p.x == at.x && p.z == at.z ? PitchVector{at.x, 0, -at.z} : p;
        setlookpoint(&mv, &look);
        if (facingsettled(&mv))
            target(k, &p);
        if (dist(&at, &p) < 8)
            phase(2);
        break;
    }
    case 2:
        setlookpoint(&mv, &centre);
        if (facingsettled(&mv)) {
            const MatchTeamBlock* t = k->team;
            const bool leads = t && m.score[teamof(k)] > m.score[1 - teamof(k)];
            if (!leads || k->control || practice) {
                hd.distributeat = static_cast<int32_t>(m.elapsed) + 15;
                phase(4);
            } else {
                playanimation(&k->motion, mv.facing, 218 + static_cast<int32_t>(airandom() & 1), nullptr);
                k->actwork[MOVE_ANIM] = k->motion.animid;
                phase(3);
            }
        }
        break;
    case 3:
        if (!saveplaying(k)) {
            hd.distributeat = static_cast<int32_t>(m.elapsed) + 2;
            phase(4);
        } else {
            holdstill(k);
            if (aiball.position.y <= 16)
                aiservices->cmtplaysfxat(&aiball.position, 2);
        }
        break;
    case 4: {
        if (!practice && static_cast<int32_t>(m.elapsed) > hd.distributeat)
            aikeeperkickchoice = 16;
        if (!k->control && (m.flags & (1u << 3)))
            takecontrol(k, nullptr);
        if (!k->control) {
            if (now() - k->actwork[MOVE_PHASE] >= 120)
                phase(5);
            else
                holdstill(k);
            break;
        }
        const int32_t c = aikeeperkickchoice;
        if (c == 4 || (c >= 12 && c <= 16)) {
            phase(5);
            break;
        }
        if (c == 11) {
            aisetballinhands(0);
            aiball.owner = nullptr;
            keeperrecover(k);
            airefereecall(REFCALL_INPLAY, teamof(k));
            return setplayerstate(k, 905, 0, 1);
        }
        if (hd.carried < 144) {
            k->flags &= ~PFLAG_AUTOFACE;
            setlookpoint(&mv, &centre);
            ControlStick st{};
            aigetcontrolstick(k->control, &st);
            PitchVector p = {at.x + 16 * st.dx, 0, at.z + 16 * st.dz};
            p.z = std::clamp(p.z, -(g.halflength - 48), g.halflength - 48);
            target(k, &p);
        } else {
            plan.holding = 1;
            ControlStick st{};
            aigetcontrolstick(k->control, &st);
            if (st.dx || st.dz)
                setlookvector(&mv, st.dx, st.dz);
        }
        if (aiball.holder != k) {
            setdefaultstate(k);
            airefereecall(REFCALL_INPLAY, teamof(k));
            return 0;
        }
        PitchVector p = mv.target;
        clampholdpoint(k, &p);
        target(k, &p);
        break;
    }
    case 5: {
        holdstill(k);
        if (!k->control) {
            aidistribute(k, 8);
            break;
        }
        TargetVector aim{};
        int32_t lift = 240, touch = 1, style = 8;
        const int32_t L = std::max(1, g.pitchlength / 3);
        const int32_t c = aikeeperkickchoice;
        if (k->team && k->team->onpitch <= 1) {
            const int32_t d = L + static_cast<int32_t>(airandom() % static_cast<uint32_t>(L));
            calcpolar(d, mv.facing, &aim);
            lift = d / 2 + d / 8;
        } else if (c == 4 || c == 16) {
            PlayerContext* r = aipasstarget(k, c == 16 ? 1 : 0, &aim, 2, nullptr);
            if (r && k->team)
                k->team->receiver = r;
            aim.distance = std::min(aim.distance, 3360);
            lift = aim.distance / 8;
        } else if (c >= 12 && c <= 15) {
            aipasstarget(k, c >= 14 ? 1 : 0, &aim, 0, nullptr);
            if (aim.distance < g.pitchlength / 4) {
                lift = aiball.position.y + 32;
                touch = 10;
                style = 10;
            } else {
                aim.distance = std::min(aim.distance, 2400);
                calcpolar(aim.distance, aim.heading, &aim);
                lift = aiball.position.y + aim.distance / 32;
                touch = 10;
                style = 9;
            }
        } else {
            calcpolar(1200, mv.facing, &aim);
        }
        setlookvector(&mv, aim.dx, aim.dz);
        PitchVector to = {at.x + aim.dx, 0, at.z + aim.dz};
        aipreparestrike(&k->strike, &aim, &to, lift, -1, 0, touch, style, 0);
        return setplayerstate(k, 896, 0, 1);
    }
    default:
        phase(0);
        break;
    }
    const PitchVector now2 = here(k);
    hd.carried += dist(&hd.stored, &now2);
    hd.stored = now2;
    return 0;
}

int aikeeperstepin(PlayerContext* k)
{
    if (!stepintest(k)) {
        setdefaultstate(k);
        return 0;
    }
    const int side = sideof(k);
    const PitchVector G = goalcentre(side);
    const PitchVector p = {0, 0, G.z + (side ? -48 : 48)};
    target(k, &p);
    if (k->statearg == 0) {
        k->flags |= PFLAG_TURNLOCK;
        if (k->mover.totarget.distance < 16)
            k->statearg = 1;
        return 0;
    }
    if (!saveplaying(k))
        k->flags &= ~PFLAG_TURNLOCK;
    else if (inplay())
        setdefaultstate(k);
    return 0;
}

int aikeeperpenalty(PlayerContext* k)
{
    MatchState& m = matchstate;
    MoverRecord& mv = k->mover;
    const PitchGeometry& g = m.pitch;
    KeeperPlans& plan = keeperplans(teamof(k));
    const int32_t sign = aiball.restartspot.z < 0 ? -1 : 1;
    const int32_t line = sign * (g.halflength - 32);
    if (!k->control && k->team && k->team->humans)
        takecontrol(k, nullptr);
    switch (k->statearg) {
    case 0: {
        k->flags |= PFLAG_TURNLOCK;
        if (k->team)
            k->team->inpossession = k;
        plan.cell = 5;
        const PitchVector T = {0, 0, line};
        const PitchVector at = here(k);
        if (m.periodkind == PERIOD_SHOOTOUT && dist(&at, &T) > g.halflength / 4) {
            const PitchVector half = {0, 0, sign * g.halflength / 2};
            placemover(&mv, &half, &T);
        }
        target(k, &T);
        if (std::abs(mv.z) < std::abs(aiball.restartspot.z)) {
            const PitchVector via = {aiball.restartspot.x + 160, 0, aiball.restartspot.z};
            setvia(&mv, &via);
        }
        k->statearg = 1;
        break;
    }
    case 1:
        if (mv.totarget.distance < 8 && mv.velocity.distance == 0) {
            k->flags &= ~PFLAG_TURNLOCK;
            const PitchVector T = mv.target;
            placemoverat(&mv, &T);
            k->statearg = 2;
        }
        break;
    default: {
        k->flags &= ~PFLAG_AUTOFACE;
        const PitchVector up = {mv.x, 0, -mv.z};
        setlookpoint(&mv, &up);
        int32_t x = 0;
        if (k->control) {
            x = mv.x;
            if (!(k->control->buttons & 0x70)) {
                ControlStick st{};
                aigetcontrolstick(k->control, &st);
                int32_t step = st.analogue ? (st.dx < -40 ? -16 : st.dx > 40 ? 16 : 0) : 16 * st.dx;
                if (sign > 0)
                    step = -step;
                x += step;
            }
            x = std::clamp(x, -g.goalhalfwidth, g.goalhalfwidth);
        }
        const PitchVector T = {x, 0, line};
        target(k, &T);
        plan.cell = humansavechoice(k);
        if (inplay()) {
            int32_t dive;
            if (plansave(k, &dive))
                return setplayerstate(k, dive, 0, 1);
            setdefaultstate(k);
        }
        break;
    }
    }
    return 0;
}

int aikeeperblock(PlayerContext* k)
{
    sendkeeperimpulse(k);
    const BlockRow* R = keeperblockrow();
    switch (k->statearg) {
    case 0: {
        PitchVector p;
        int32_t t;
        if (!planparry(k, &p, &t) || R->saveframes < 0) {
            setdefaultstate(k);
            return 0;
        }
        PitchVector v, S, rp;
        velocityat(t, &v);
        contactstartpoint(k, R->anim, &p, v.x, v.z, nullptr, &S);
        int32_t hd;
        aikeeperreachpoint(k, &S, &aiball.position, R->reach, &rp, &hd);
        PitchVector lands;
        calcpointahead(&rp, &lands, R->reach, heading(&rp, &p));
        if (dist(&lands, &p) > 80) {
            keeperplans(teamof(k)).blockstale = 1;
            target(k, &S);
            return 0;
        }
        if (!duetostart(k, &S, t - R->saveframes))
            return 0;
        startmove(k, R->anim, &rp, &p, R->saveframes, nullptr);
        k->statearg = 1;
        return 0;
    }
    case 1:
        if (contactphase(k, [&] { catchsave(k, true); }))
            return 0;
        return 0;
    default:
        recoveryphase(k);
        return 0;
    }
}

int aikeeperclaim(PlayerContext* k)
{
    PitchVector p;
    int32_t t;
    if (!plancross(k, &p, &t)) {
        setdefaultstate(k);
        return 0;
    }
    sendkeeperimpulse(k);
    if (p.y > 114) {
        if (k->mover.totarget.distance < 16 && dist(&p, &k->mover.target) == 0)
            return setplayerstate(k, 900, 0, 0);
    } else if (k->mover.toball.distance < aicontrolreach(k) && aiball.position.y <= 114) {
        if (ispathgoalward(k)) {
            aisetballholder(k, 0);
            aidistribute(k, 1);
            return 0;
        }
        k->mover.facing = k->mover.toball.heading;
        k->flags &= ~PFLAG_AUTOFACE;
        return setplayerstate(k, 903, 0, 0);
    }
    trysprint(k);
    target(k, &p);
    if (k->mover.toball.distance < 16) {
        k->flags &= ~PFLAG_AUTOFACE;
        k->mover.lookheading = k->mover.toball.heading;
    }
    return 0;
}

int aikeepersmother(PlayerContext* k)
{
    const SmotherRow* R = keepersmotherrow();
    if (k->statearg == 0 && !isshotcontested(k)) {
        setdefaultstate(k);
        return 0;
    }
    sendkeeperimpulse(k);
    PlayerContext* victim = aiball.holder ? aiball.holder : aiball.prevholder;
    if (victim == k)
        victim = nullptr;
    switch (k->statearg) {
    case 0: {
        if (R->saveframes < 0) {
            setdefaultstate(k);
            return 0;
        }
        const PlayerContext* mover = aiball.holder ? aiball.holder : aiball.prevholder;
        PitchVector T = aiball.position;
        if (mover) {
            TargetVector tv;
            calcpolar((mover->mover.velocity.distance >> 16) * R->saveframes, mover->mover.course, &tv);
            T.x += tv.dx;
            T.z += tv.dz;
        }
        T.y = 0;
        const PitchVector gc = goalcentre(sideof(k));
        PitchVector S;
        calcpointbehind(&T, &S, R->reach, heading(&gc, &T));
        S.y = 0;
        const PitchVector at = here(k);
        const bool start = aiball.position.y < 16 &&
                           (dist(&at, &S) <= 24 || (dist(&at, &T) < dist(&S, &T) && dist(&at, &T) <= R->reach) ||
                            (aiball.holder && aiball.holder->state == 896));
        if (start) {
            const int32_t anim = pointside(k, &T) == 1 ? R->anim : R->mirroranim;
            startmove(k, anim, &at, &T, R->saveframes, followupbranch);
            k->statearg = 1;
            return 0;
        }
        PitchVector mp;
        int32_t mt;
        k->flags &= ~PFLAG_AUTOFACE;
        if (inarea(k, &T) || meetpoint(k, &mp, &mt)) {
            target(k, &S);
        } else {
            PitchVector g;
            aikeeperposition(k, &g);
            target(k, &g);
        }
        return 0;
    }
    case 1: {
        int past = 0, taken = 0, ended = 0;
        aikeepercontact(k, &past, &taken, &ended);
        if (taken) {
            bringdown(k, victim, std::min(aiball.position.y, 114));
            aiservices->cmtcrowdreact(15);
            takeinhands(k);
            markdealt(k);
            aiservices->cmtkeepersmother(k);
            k->statearg = 3;
            return 0;
        }
        if (!aiball.holder && aiball.prevholder == k && k->team) {
            int32_t d = SEARCH_NONE;
            const PitchVector at = here(k);
            PlayerContext* o = aifindnearest(&at, &d, k->team->other, SEARCH_NOKEY);
            if (o && d < 63)
                bringdown(k, o, std::min(aiball.position.y, 114));
        }
        if (ended) {
            setdefaultstate(k);
            return 0;
        }
        if (past)
            k->statearg = 3;
        return 0;
    }
    default:
        recoveryphase(k);
        return 0;
    }
}

int aikeeperrush(PlayerContext* k)
{
    KeeperRushPlan& rp = keeperplans(teamof(k)).rush;
    PitchVector p;
    int32_t t;
    const bool planned = planrush(k, &p, &t) != 0;
    if (!planned && k->statearg == 0 && aiball.holder != k) {
        setdefaultstate(k);
        return 0;
    }
    sendkeeperimpulse(k);
    switch (k->statearg) {
    case 0: {
        int32_t d, h;
        const int32_t contact = std::max(0, probeanim(rp.anim, 0, ANIMTIME_STRIKE, 0, 1, &d, &h));
        // He runs to where the grab must start to meet the ball, and makes
        // it when the ball is due within the grab's contact time.
        PitchVector v, S;
        velocityat(t, &v);
        const PitchVector at = here(k);
        // A ball that will not come to him has no velocity to stand against:
        // he grabs it from his own side, as when he meets it early. Standing
        // between it and his goal instead puts him beyond the goal line when
        // it lies close to it, where he cannot go.
        if (rp.meetearly || (v.x == 0 && v.z == 0))
            contactstartpoint(k, rp.anim, &p, 0, 0, &at, &S);
        else
            contactstartpoint(k, rp.anim, &p, -v.x, -v.z, nullptr, &S);
        // A ball at rest is grabbed once he stands where the grab starts; one
        // he cannot reach that way is left to the others after a while, so
        // that a still ball never waits on his claim for ever.
        const bool moving = ballmoving();
        const int32_t off = calcdistance2d(S.x - at.x, S.z - at.z);
        if (t <= contact + 1 && (moving || off <= RUSH_STILLREACH)) {
            startmove(k, rp.anim, &S, &p, contact, nullptr);
            k->statearg = 1;
            return 0;
        }
        if (!moving && k->statetime > RUSH_STILLTICKS) {
            setdefaultstate(k);
            return 0;
        }
        trysprint(k);
        target(k, &S);
        return 0;
    }
    case 1:
        contactphase(k, [&] {
            aiservices->cmtcrowdreact(7);
            takeinhands(k);
            markdealt(k);
            aiservices->cmtkeepercatch(k);
        });
        return 0;
    default:
        recoveryphase(k);
        return 0;
    }
}

int aikeepercatch(PlayerContext* k)
{
    const CatchRow* R = keepercatchrow(k->state);
    if (!R) {
        setdefaultstate(k);
        return 0;
    }
    sendkeeperimpulse(k);
    switch (k->statearg) {
    case 0: {
        PitchVector S, p;
        int32_t t;
        if (!plancatch(k, k->state, &S, &p, &t)) {
            setdefaultstate(k);
            return 0;
        }
        if (!duetostart(k, &S, t))
            return 0;
        startmove(k, R->anim, &S, &p, R->saveframes, nullptr);
        k->statearg = 1;
        return 0;
    }
    case 1:
        contactphase(k, [&] { catchsave(k, R->flags[1] != 0); });
        return 0;
    default:
        recoveryphase(k);
        return 0;
    }
}

int aikeeperdive(PlayerContext* k)
{
    const DiveRow* r = keeperdiverow(k->state);
    if (!r) {
        setdefaultstate(k);
        return 0;
    }
    if (!(k->team && k->team->receiver == k))
        sendkeeperimpulse(k);
    switch (k->statearg) {
    case 0:
    case 1: {
        PitchVector S, p;
        int32_t t, anim;
        if (!plandivestart(k, k->state, &S, &t, &p, &anim) || r->saveframes < 0) {
            setdefaultstate(k);
            return 0;
        }
        if (!duetostart(k, &S, t))
            return 0;
        startmove(k, anim, &S, &p, r->saveframes, followupbranch);
        k->statearg = 2;
        return 0;
    }
    case 2:
        contactphase(k, [&] { divesave(k, r); });
        return 0;
    default:
        recoveryphase(k);
        return 0;
    }
}
