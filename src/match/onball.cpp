// On-ball decisions (see onball.h).
#include "match/onball.h"
#include <algorithm>
#include <cstdlib>
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/passrating.h"
#include "match/playerctx.h"
#include "match/playerquery.h"
#include "match/movement.h"
#include "match/restarts.h"
#include "match/strike.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"
#include "match/skillmove.h"

// Outlives the single decision. domove adds one to dribblestreak for a step that ends in a move,
// decide weighs that streak against the dribble limits, and dribblemove keeps the last plain move.
// Anything else a decision works out dies with its OnBallDecision.
BallDecision aiballdecision = {};
MATCH_SNAPSHOT_STATE(aiballdecision);

namespace {

// The challenger aibeatchallenger watches, and how far past him the
// player has got: 0 not yet level, 1 level, 2 reported.
struct BeatWatch {
    // Compared by address only. When aifindchallenger names somebody else, the phase starts again
    // from 0.
    PlayerContext* watched;
    int32_t phase;
};
BeatWatch beatwatch = {};
MATCH_SNAPSHOT_STATE(beatwatch);

constexpr int32_t STATE_KEEPERHOLDING = 641;
constexpr int32_t STATE_KICK = 896;
// Headings run 1024 to the turn, so 85 is about 30 degrees and 199 about 70. The other two are
// pitch distances.
constexpr int32_t BLOCKAHEAD = 85, BLOCKSIDE = 199, BLOCKNEAR = 288, BLOCKCLOSE = 144;
constexpr int32_t WINGRESERVE = 192, WINGCONE = 43;
constexpr int32_t BEATNEAR = 288, BEATMARGIN = 48;
constexpr int32_t THROWLIMIT = 1200;

// Reads the table kept by p's own team, with p's index first. The opponent must therefore come
// from the other team, and both indices must be valid slots.
int32_t oppdistof(const PlayerContext* p, const PlayerContext* o) { return p->team->oppdist[p->index][o->index]; }
int32_t oppheadingof(const PlayerContext* p, const PlayerContext* o)
{
    return p->team->oppheading[p->index][o->index];
}
// The player count is capped at the array size, so loops over players cannot run past the end
// whatever onpitch holds.
uint32_t onpitchof(const MatchTeamBlock* b) { return std::min<uint32_t>(b->onpitch, TEAMPLAYERS); }

} // namespace

// Indexed by the team's tactic, clamped to 0..4 before use. A higher tactic number asks for a
// better rated shot.
const int32_t shotthreshold[5] = {120, 130, 145, 155, 160};
// The three pass standards keep the order good, fair, poor. The branches rely on it when they fall
// back from a strict standard to a looser one.
const int32_t goodpass[5] = {85, 85, 85, 85, 85};
const int32_t fairpass[5] = {70, 70, 70, 70, 70};
const int32_t poorpass[5] = {60, 60, 60, 60, 60};
// Indexed by dribbleskill, which must stay within 0..19. The value is a number of dribble steps,
// compared with dribblestreak.
const int32_t dribblelimit[20] = {1, 1, 2, 3, 3, 4, 4, 5, 6, 7, 8, 9, 11, 13, 15, 18, 19, 20, 21, 22};
// Indexed by the eighth of a turn in which the challenger lies, seen from the player's course: 0
// is straight ahead, 4 is behind. A challenger ahead forces a decision from 240 away, one behind
// only from 48. The table is symmetrical, so left and right count alike.
const int32_t urgedistance[8] = {240, 192, 144, 96, 48, 96, 144, 192};

// Both records go together: a streak or a watched challenger left over would otherwise carry into
// the next decisions.
void aiclearonball()
{
    aiballdecision = BallDecision{};
    beatwatch = BeatWatch{};
}

namespace {

// Leaves in move the vector from the player to the middle of the attacked goal line. Only dx and
// dz are written, so a caller needing a length or heading must compute it. Returns the opponents
// ahead, while total also includes those near his side.
int32_t countblockers(OpponentView& view, TargetVector* move, int32_t* total)
{
    const PlayerContext* p = view.player;
    move->dx = -p->mover.x;
    move->dz = attackline(p->team->side) - p->mover.z;
    const int32_t h = calcheading(move->dx, move->dz);
    int32_t ahead = 0, side = 0;
    for (uint32_t i = 0; i < view.count(); i++) {
        const PlayerContext* q = view.opponent(i);
        if (iskeeper(q) || (q->motion.chanflags & CHAN_NOBLOCK))
            continue;
        // The angle is measured from the line to goal. An opponent within 85 of it counts at any
        // distance. Others count only when near: one 200 away at an angle of 150 is a side
        // blocker, but at an angle of 250 he would have to be closer than 144.
        const int32_t a = headingangle(view.heading(i), h);
        if (a < BLOCKAHEAD) {
            ahead++;
            continue;
        }
        const int32_t d = view.distance(i);
        if ((d < BLOCKNEAR && a < BLOCKSIDE) || d < BLOCKCLOSE)
            side++;
    }
    *total = ahead + side;
    return ahead;
}

} // namespace

// For callers without an OpponentView of their own. The decisions in OnBallDecision call
// countblockers directly, so that blockers, passes and shots share one view.
int32_t aicountblockers(PlayerContext* p, TargetVector* move, int32_t* total)
{
    OpponentView view(p);
    return countblockers(view, move, total);
}

// Answers 1 when the player is wide enough and no able outfield opponent stands in the narrow cone
// towards the wing's end. move is filled before the opponents are looked at, so it may change even
// when the answer is 0.
int aicanrunwing(PlayerContext* p, TargetVector* move)
{
    if (!p)
        return 0;
    const PitchGeometry& g = matchstate.pitch;
    // Style 1 has to be further out before it counts as wide. With a width of 2400 and a half
    // width of 1200 its limit is 1200 - 400 = 800, against 600 for the other styles.
    const int32_t wide = p->team->style == 1 ? g.halfwidth - (g.pitchwidth / 3) / 2 : g.pitchwidth / 4;
    const int32_t x = p->mover.x;
    if (std::abs(x) < wide)
        return 0;
    // The run ends 192 inside the touchline on his own side of the pitch, level with the attacked
    // goal line.
    const int32_t dx = (x >= 0 ? 1 : -1) * (g.halfwidth - WINGRESERVE) - x;
    const int32_t dz = attackline(p->team->side) - p->mover.z;
    if (move) {
        move->dx = dx;
        move->dz = dz;
    }
    const int32_t h = calcheading(dx, dz);
    const int32_t half = calcapproxlength(dx, dz) / 2;
    const MatchTeamBlock* o = p->team->other;
    for (uint32_t i = 0; i < onpitchof(o); i++) {
        const PlayerContext* q = o->players[i];
        if (iskeeper(q) || (q->flags & PFLAG_GROUNDED) || (q->matchrec && (q->matchrec->recflags & REC_INJURED)))
            continue;
        // Only opponents nearer than half the run can block it, and only within 43 of its heading,
        // about 15 degrees.
        if (oppdistof(p, q) < half && headingangle(oppheadingof(p, q), h) < WINGCONE)
            return 0;
    }
    return 1;
}

// He must hold the ball and be past the halfway line: side 1 attacks towards negative z, side 0
// towards positive. He is through when no outfield opponent is nearer the goal centre than he is,
// and equal distances count as through. Once the first tests pass, move holds the vector to goal
// even if the answer is 0.
int aiisthroughongoal(PlayerContext* p, TargetVector* move)
{
    const int32_t side = p->team->side & 1;
    const int32_t z = p->mover.z;
    if (aiballholder() != p || !(side ? z < 0 : z > 0))
        return 0;
    const int32_t line = attackline(side);
    move->dx = -p->mover.x;
    move->dz = line - z;
    const PitchVector goal = {0, 0, line};
    const PitchVector here = {p->mover.x, 0, z};
    TargetVector v{};
    const int32_t mine = calcdistanceexact(&here, &goal, &v);
    const MatchTeamBlock* o = p->team->other;
    // With no outfield opponent to measure, this stays at its maximum and the player counts as
    // through.
    int32_t nearest = INT32_MAX;
    for (uint32_t i = 0; i < onpitchof(o); i++) {
        const PlayerContext* q = o->players[i];
        if (!iskeeper(q))
            nearest = std::min(nearest, teamdistance(q->mover.x - goal.x, q->mover.z - goal.z));
    }
    return nearest >= mine ? 1 : 0;
}

// Reports 1 once for a watched challenger, and needs at least two calls because a call advances
// the phase by one at most. With the challenger at a |z| of 900, a call at 880 sets phase 1 and a
// later one at 949 reports, as 49 exceeds the margin of 48. Phase 2 then stays silent until the
// challenger changes.
int aibeatchallenger(PlayerContext* p)
{
    PlayerContext* g = aifindchallenger(p->team->other, 0);
    // A challenger too far from the ball stops the check but leaves the phase as it is, so it can
    // resume with the same man.
    if (!g || g->mover.toball.distance > BEATNEAR)
        return 0;
    if (g != beatwatch.watched) {
        beatwatch.watched = g;
        beatwatch.phase = 0;
    }
    const int32_t pz = std::abs(p->mover.z), gz = std::abs(g->mover.z);
    if (beatwatch.phase == 0) {
        if (pz < gz)
            beatwatch.phase = 1;
    } else if (beatwatch.phase == 1 && pz - gz > BEATMARGIN) {
        beatwatch.phase = 2;
        return 1;
    }
    return 0;
}

// The limits belong to the shorter class: exactly 960 gives 9 and exactly 480 gives 10.
int32_t aikeeperdistributionkind(int32_t distance) { return distance > 960 ? 8 : distance > 480 ? 9 : 10; }

// Plays the ball away in every case: to the rated receiver if the pass is good enough, otherwise
// by a fallback throw or a long kick. It always ends with a prepared strike and the kick state.
// The caller's kind is replaced when a keeper is holding the ball.
void aidistribute(PlayerContext* p, int32_t kind)
{
    MatchTeamBlock* t = p->team;
    const int32_t m = std::clamp<int32_t>(t->tactic, 0, 4);
    t->receiver = nullptr;
    const bool holding = p->state == STATE_KEEPERHOLDING;
    const bool throwin = matchstate.restartkind == RESTART_THROWIN;
    const int32_t side = t->side;
    // The condition groups as (attacking third or holding) first. That gives 70 there, 85 in the
    // own third and 60 in between, so a loose pass is least welcome near the own goal.
    const int32_t thr = inattackingthird(p->mover.z, side) || holding ? fairpass[m]
                        : inownthird(p->mover.z, side)                ? goodpass[m]
                                                                      : poorpass[m];
    if (t->humans == 0 && t->controlledrunner == p)
        t->controlledrunner = nullptr;
    PassOption options[TEAMPLAYERS];
    PassChoice bykind[3], overall;
    airatepasses(p, options, bykind, &overall);
    // The clean choice is preferred, and the overall best is looked at only when the clean one
    // misses the standard.
    const PassOption* pass = &options[overall.clean];
    if (pass->score < thr)
        pass = &options[overall.best];
    const PitchVector here = {p->mover.x, 0, p->mover.z};
    TargetVector kick{};
    calcrange(&here, &pass->target, &kick);
    int32_t lift;
    if (pass->score >= thr && kick.distance >= 48) {
        // options runs parallel to the team's players, so the pass's place in the array is the
        // receiver's index.
        t->receiver = t->players[pass - options];
        lift = throwin ? kick.distance / 32 + kick.distance / 64 : pass->lift;
    } else if (throwin) {
        // He carries the flag for this one search only. It has to come off straight afterwards, or
        // later searches would see it too.
        p->flags |= PFLAG_EXCLUDED;
        int32_t dist = 0;
        PlayerContext* mate = aifindnearest(&aiball.position, &dist, t, 0);
        p->flags &= ~PFLAG_EXCLUDED;
        if (mate) {
            const int32_t d = std::min(t->matedist[p->index][mate->index], THROWLIMIT);
            calcpolar(d, calcheading(mate->mover.x - p->mover.x, mate->mover.z - p->mover.z), &kick);
            t->receiver = mate;
        } else {
            // Down the line: the throw is built from its length and heading,
            // so it never goes farther than a throw can.
            const int32_t dx = p->mover.x > 0 ? 600 : -600, dz = (side & 1) ? -1200 : 1200;
            calcpolar(std::min(calcapproxlength(dx, dz), THROWLIMIT), calcheading(dx, dz), &kick);
        }
        lift = kick.distance / 32 + kick.distance / 64;
    } else {
        // Half the pitch length upfield, with a random spread of -63 to +64 round the attacking
        // heading, about 22 degrees to either side.
        calcpolar(matchstate.pitch.halflength, attackheading(side) + 64 - int32_t(airandom() & 127), &kick);
        lift = 342;
    }
    int32_t touch;
    if (throwin) {
        p->mover.lookheading = kick.heading;
        touch = 9;
    } else {
        // Chosen before the default lift is filled in below, so a pass rated with no lift keeps
        // touch 2 even though it is then struck with a little lift.
        touch = lift != 0 ? 1 : 2;
    }
    if (holding)
        kind = aikeeperdistributionkind(kick.distance);
    // An eighth of the distance: a kick of 400 gets 50.
    if (lift == 0)
        lift = kick.distance >> 3;
    // Added last, on top of the distance part. A throw of 640 has 20 + 10 = 30 and ends at 201.
    if (throwin)
        lift += 171;
    aipreparestrike(&p->strike, &kick, nullptr, lift, -1, 0, touch, kind, p->mover.y > 0);
    setplayerstate(p, STATE_KICK, 0, 0);
}

namespace {

constexpr int32_t STATE_SKILLMOVE = 910;
constexpr int32_t STATE_SLIDING = 256, STATE_CONTROLMOVE = 257;
// Stands in for the distance when there is no challenger or no goalkeeper, large enough that the
// closeness tests fail.
constexpr int32_t NOCHALLENGER = 2400;
constexpr int32_t KEEPERNEAR = 288, KEEPERNEARSMOTHER = 144;
// Step lengths: the usual dribble, the upper limit of a fast one, and the short steps used inside
// the box.
constexpr int32_t DRIBBLESTEP = 24, DRIBBLESTEPFAST = 48, BOXSTEP = 6;
// The cones and the turn are angles, 85 being about 30 degrees, 171 about 60 and 228 about 80.
// DRIBBLECLOSE is a distance.
constexpr int32_t DRIBBLECONE = 85, DRIBBLECONECLOSE = 228, DRIBBLECLOSE = 112, DRIBBLETURN = 171;
constexpr int32_t SKILLWINDOW = 114;
constexpr int32_t RUNNERWAIT = 30, RUNNERGIVEUP = 180, HOLDLONG = 180, HOLDLIMIT = 540;
constexpr int32_t HIGHBALL = 114;
constexpr int32_t LINEGUARD = 288;
constexpr int32_t CLEARCLOSE = 240, CLEARHIGH = 720, CLEARLIFT = 342;
constexpr int32_t MAXLIFT = 1600;
constexpr int32_t PENALTYHALFWIDTH = 1056, PENALTYDEPTH = 864;
constexpr int32_t CROSSLIFT = 228, CROSSSHORT = 720, CROSSREACH = 960, CROSSAHEAD = 192;
constexpr int32_t VOLLEYHEIGHT = 142, VOLLEYWAIT = 25;

// A heading difference folded into -512..511.
int32_t foldsigned(int32_t h) { return ((h + 512) & 1023) - 512; }

// What every kick decision looks at first: who he is, where, and how his
// passes and shots rate from there.
struct Situation {
    PlayerContext* p;
    // Members are initialised in the order of declaration, and m and side are read from T, so T
    // has to stay above them.
    MatchTeamBlock* T;
    MatchTeamBlock* O;
    int32_t m;      // the team's tactic, 0..4
    int32_t side;
    PitchVector here;
    bool ownthird, attthird, atthalf, inbox, ballinownbox, runnerhuman;
    // Indexed by the team's player index. receiverof depends on this, and so do the indices held
    // in bykind and overall.
    PassOption options[TEAMPLAYERS];
    PassChoice bykind[3], overall;
    ShotOption shots[SHOTOPTIONS];
    int32_t shot;
    // What the blockers, passes and shots read of the opponents: nobody
    // moves until the decision is made.
    OpponentView view;

    explicit Situation(PlayerContext* player)
        : p(player), T(player->team), O(player->team->other), m(std::clamp<int32_t>(T->tactic, 0, 4)),
          side(T->side), here(playerposition(player)), options(), bykind(), overall(), shots(), shot(0), view(player)
    {
        ownthird = inownthird(here.z, side);
        attthird = inattackingthird(here.z, side);
        atthalf = inattackinghalf(here.z, side);
        inbox = inopponentsbox(&here, side);
        // The area test is given no side, so the half test is what limits it to the own end.
        ballinownbox = !inattackinghalf(aiball.position.z, side) && isinpenaltyarea(&aiball.position);
        runnerhuman = T->controlledrunner && T->controlledrunner->control;
    }
    // Has to run before forward, square, bestshot or returnpass is used. Until then the options
    // are zeroed and each index is 0.
    void rate()
    {
        airatepasses(view, options, bykind, &overall);
        shot = airateshots(view, shots);
    }
    const PassOption& forward(bool clean) const { return options[clean ? bykind[0].clean : bykind[0].best]; }
    const PassOption& square(bool clean) const { return options[clean ? bykind[1].clean : bykind[1].best]; }
    const ShotOption& bestshot() const { return shots[shot]; }
    // Works by pointer difference, so the option must lie in this object's own array. A pointer to
    // a copy would give a meaningless index.
    PlayerContext* receiverof(const PassOption* o) const { return T->players[o - options]; }
    // The one-two: a computer team's runner who wants the ball back gets it
    // when his pass is safe enough.
    const PassOption* returnpass(const PassOption* pass) const
    {
        // The index is checked before it is used on options, since a runner may have no valid
        // slot. When the test holds, his pass replaces the chosen one whatever its score.
        PlayerContext* r = T->controlledrunner;
        if (T->humans == 0 && r && r->index >= 0 && r->index < TEAMPLAYERS && options[r->index].safety > 50)
            return &options[r->index];
        return pass;
    }
    // Whether the opponents crowd him so that he should not sprint (or must
    // hurry): each test draws only when it applies; the first success ends
    // them.
    bool pressed() const
    {
        if (ballinownbox)
            return false;
        // a counts his own side near the ball, d the opponents on the goal side. With a at 1 and d
        // at 3, the first draw says yes 15 times in 16. If it fails, the last test can still say
        // yes in the own half. Reordering the tests would change how many random numbers are
        // drawn.
        const int32_t a = T->nearballcount, d = O->goalsidecount;
        if (a <= 1 && d == 2 && (airandom() & 3))
            return true;
        if (a <= 1 && d == 3 && (airandom() & 15))
            return true;
        if (a <= 1 && d >= 4 && (airandom() & 127))
            return true;
        if (a == 2 && d >= 5 && (airandom() & 1))
            return true;
        return !atthalf && a < int32_t(onpitchof(T)) / 2 && (airandom() & 15);
    }
    // The touch kind the record gives a kick, and its style.
    const KickRecord* kickrecord(int32_t height, int32_t kickclass, const TargetVector& kick) const
    {
        // The record depends on where the kick goes relative to his facing, on the ball's height
        // and on the class: 64 for shots, 16 for lifted and 32 for ground kicks.
        return choosekickrecord(p->mover.facing, iskeeper(p), height, p->mover.y != 0, kickclass, kick.dx, kick.dz);
    }
    // A computer team's short pass from a forward: he wants it back.
    void wantreturn(int32_t touch, const TargetVector& kick) const
    {
        if (T->humans == 0 && atthalf && touch == 2 && kick.distance < 240 && (p->lineslot == 5 || p->lineslot == 6))
            T->controlledrunner = p;
    }
};

// A clearance's heading: at the attacked goal, turned round a challenger
// closer than 240 so that it is not struck into him.
int32_t clearanceheading(int32_t g, int32_t distance, int32_t chalhead)
{
    // A signed angle from the challenger to the goal heading. Its sign tells on which side of him
    // the ball should pass. Half the time the cone is the narrower one, capped at 171.
    const int32_t a = foldsigned(g - chalhead);
    const int32_t cone = (airandom() & 1) ? std::min<int32_t>(zoneangle(64, distance / 2), DRIBBLETURN)
                                          : zoneangle(96, distance / 2);
    // With the goal at 0, the challenger at 100 and a cone of 150, a is -100 and the heading
    // becomes 100 - 150 = -50, masked to 974. The ball passes him on the side where the goal
    // already lay.
    if (std::abs(a) <= cone)
        g = chalhead + (a < 0 ? -cone : cone);
    return g & 1023;
}

TargetVector kicktowards(const PitchVector& from, const PitchVector& to)
{
    TargetVector k{};
    calcrange(&from, &to, &k);
    return k;
}

// Masks the heading, so callers may pass sums that are negative or exceed a full turn.
TargetVector stepof(int32_t distance, int32_t heading)
{
    TargetVector v{};
    calcpolar(distance, heading & 1023, &v);
    return v;
}

// The decision of a dribbler: the situation, the values of this step and
// the branches of the tree, each ending in a kick or a move.
class OnBallDecision {
public:
    // s is declared first and so is built first, which lets p, T and O be copied from it.
    explicit OnBallDecision(PlayerContext* player) : s(player), p(player), T(s.T), O(s.O) {}
    int run();

private:
    Situation s;
    PlayerContext* p;
    MatchTeamBlock* T;
    MatchTeamBlock* O;
    int32_t thrshot = 0, thrshot2 = 0, nearrange = 0, keepdist = 0;
    PlayerContext* chal = nullptr;
    int32_t chaldist = NOCHALLENGER, chalhead = 0;
    TargetVector move{};
    int32_t ahead = 0, near = 0;
    // Set in run before any branch is taken, so dopass and domove can read it without a null test.
    const PassOption* pass = nullptr;
    bool nosprint = false;
    // Filled in by hold, which is the only way into decide. A new path to decide would have to set
    // them first.
    int32_t lim = 0, lima = 0, limb = 0, oct = 0, urge = 0;

    int32_t holdticks() const { return int32_t(matchstate.possessionticks); }
    int32_t chaltoball() const { return chal->mover.toball.distance; }
    bool computerrunner() const { return T->humans == 0 && T->controlledrunner; }
    int32_t moveheading() const { return calcheading(move.dx, move.dz); }
    // Gives null below the minimum, which lets callers try a clean option and then a best one in a
    // single condition.
    const PassOption* score(const PassOption& o, int32_t min) const { return o.score >= min ? &o : nullptr; }

    int hold();
    int decide();
    int dribble();
    int runatgoal();
    int dopass();
    int clear();
    int cross();
    int shoot();
    int passto(const PassOption* o);
    int kick(TargetVector kick, int32_t lift, int32_t style, bool isshot);
    int domove();
};

// Sets up thresholds, blockers and ratings, then takes the first branch that applies, so the order
// of the tests is the order of priority. Returns 1 when a kick or skill move has been started and
// 0 when he only moves on.
int OnBallDecision::run()
{
    // Cleared first because domove acts on it: a skill move chosen in an earlier step would
    // otherwise start again.
    p->kickkind = KICKKIND_NONE;
    T->receiver = nullptr;
    T->throughrunner = nullptr;
    thrshot = shotthreshold[s.m];
    // The standard for shooting without further thought. Tactic 2 at level 1 needs 145 + 44 + 8 =
    // 197, and a higher level waits for a better chance.
    thrshot2 = thrshot + 44 + 8 * T->levels[0];
    nearrange = KEEPERNEAR + ((O->teamflags & TEAMFLAG_KEEPERSMOTHER) ? KEEPERNEARSMOTHER : 0);
    keepdist = O->goalkeeper ? oppdistof(p, O->goalkeeper) : NOCHALLENGER;
    chal = O->chaser;
    if (chal) {
        chaldist = oppdistof(p, chal);
        chalhead = oppheadingof(p, chal);
    } else {
        chalhead = (s.side & 1) ? 0 : 512;
    }
    // Leaves the vector to goal in move, from which runatgoal and hold later take their heading.
    ahead = countblockers(s.view, &move, &near);
    s.rate();
    pass = &s.options[s.overall.clean];
    if (pass->score < goodpass[s.m])
        pass = &s.options[s.overall.best];
    if (T->humans == 0 && T->controlledrunner == p)
        T->controlledrunner = nullptr;

    // Tested before pressed, so a queued kicker shoots without using up a random draw.
    if (T->queuedkicker == p)
        return shoot();
    nosprint = s.pressed();
    if (s.runnerhuman)
        return hold();

    const PitchGeometry& g = matchstate.pitch;
    const int32_t ax = std::abs(s.here.x), az = std::abs(s.here.z);
    // A random depth 144 to 992 short of the goal line, in steps of 16, so wide players do not all
    // cross from the same spot.
    const int32_t n = g.halflength - 16 * int32_t(airandom() % 54) - 144;
    const PassOption& f = s.forward(false);
    const bool crosswanted = s.attthird && !s.inbox && f.score > 0 &&
                             ((az > n && ax > PENALTYHALFWIDTH) || az > g.halflength - 432);
    if (crosswanted) {
        // Needs an opponent ahead, and either a target in the penalty area or an even draw. When
        // this fails, the test for being through on goal is skipped as well.
        if (ahead != 0 && (isinpenaltyarea(&f.target) || (airandom() & 1)))
            return cross();
    } else if (aiisthroughongoal(p, &move)) {
        T->throughrunner = p;
        T->teamflags &= ~TEAMFLAG_WINGRUN;
        // With the keeper still out of range he runs on. The exception is inside the box, where
        // one time in eight a shot above the higher standard is taken early.
        if (keepdist > nearrange &&
            !(s.inbox && (airandom() & 7) == 0 && s.bestshot().score >= thrshot2))
            return runatgoal();
        // dx and dz are measured here because move's distance has not been filled in. Within 432
        // of goal he shoots 31 times in 32; otherwise the next draw makes it 15 in 16.
        if (calcapproxlength(move.dx, move.dz) < 432 && (airandom() & 31))
            return shoot();
        if (airandom() & 15)
            return shoot();
    }
    if (keepdist < nearrange)
        return shoot();
    if (computerrunner() && holdticks() < RUNNERWAIT)
        return hold();
    if (s.bestshot().score >= thrshot2)
        return shoot();
    if (const PassOption* o = score(s.forward(true), goodpass[s.m]); o || (o = score(s.forward(false), goodpass[s.m]))) {
        pass = o;
        return dopass();
    }
    if (aiball.position.y >= HIGHBALL)
        return dopass();
    return hold();
}

int OnBallDecision::hold()
{
    // The two looser limits add 0..7 and 0..15 to the base. For style 1 with a tactic above 0 they
    // shrink: a limit of 22 with draws of 5 and 10 gives 27 and 32, cut to 3 and 8, so the ball is
    // moved on much sooner.
    lim = dribblelimit[dribbleskill(p)];
    lima = lim + int32_t(airandom() & 7);
    limb = lim + int32_t(airandom() & 15);
    if (T->style == 1 && T->tactic != 0) {
        lima >>= 3;
        limb >>= 2;
    }
    // Adding 64, half an eighth, centres the sectors. A challenger 100 to one side gives 164 >> 7
    // = 1, and 100 to the other gives 988 >> 7 = 7.
    oct = ((foldsigned(chalhead - p->mover.course) + 64) & 1023) >> 7;
    urge = urgedistance[oct];
    if (s.ballinownbox)
        urge += urge >> 1;
    urge += holdskill(p);
    // When the ball is getting away from him, its extra speed over 64 ticks is added. A ball 1.5
    // faster adds 96. The product is formed in 64 bits because 16.16 speeds times 64 can overflow
    // 32.
    if (p->mover.prevballdist < p->mover.toball.distance)
        urge += static_cast<int32_t>((static_cast<int64_t>(aiball.speed - p->mover.velocity.distance) * 64) >> 16);

    if (computerrunner()) {
        PlayerContext* r = T->controlledrunner;
        if (holdticks() < RUNNERWAIT) {
            const int32_t h = calcheading(r->mover.x - p->mover.x, r->mover.z - p->mover.z);
            move = std::abs(foldsigned(h)) <= 128 ? TargetVector{0, 0, 0, h} : stepof(DRIBBLESTEP, h);
            return domove();
        }
        if (holdticks() > RUNNERGIVEUP)
            T->controlledrunner = nullptr;
    }
    // Everything below reads the challenger, decide included, so this return is what guarantees
    // there is one.
    if (!chal) {
        move = {DRIBBLESTEP, 0, (s.side & 1) ? -DRIBBLESTEP : DRIBBLESTEP, attackheading(s.side)};
        return domove();
    }
    // urge is the distance at which a challenger forces a choice. While he is further from the
    // ball than that, the player just keeps it.
    if (urge > chaltoball() && !s.runnerhuman)
        return decide();

    // Keep the ball: stay on it, and go round the challenger once he is close.
    settarget(&p->mover, &aiball.position);
    if (chaltoball() < 192 || (chaltoball() < 384 && oct == 0)) {
        aidribblepast(p, chal, chaldist, chalhead, nosprint, &move);
        // Cancels the step domove is about to add, so keeping the ball does not use up the dribble
        // limit.
        aiballdecision.dribblestreak -= 1;
        return domove();
    }
    int32_t l = DRIBBLESTEP;
    // Only with the challenger in the three sectors ahead. His distance to the ball over 64, held
    // to 24..48: at 2560 the step is 40, and below 1600 it stays 24.
    if (oct == 0 || oct == 1 || oct == 7)
        l = std::clamp<int32_t>(chaltoball() >> 6, DRIBBLESTEP, DRIBBLESTEPFAST);
    if (s.attthird)
        move = stepof(l, moveheading());
    else
        move = {l, 0, (s.side & 1) ? -l : l, attackheading(s.side)};
    aiballdecision.dribblestreak -= 1;
    return domove();
}

// Reached only with a challenger inside the urge distance. The tests run from forced situations to
// free choice, and the last line dribbles, so some action always results.
int OnBallDecision::decide()
{
    const PitchGeometry& g = matchstate.pitch;
    const int32_t ax = std::abs(s.here.x), az = std::abs(s.here.z);
    if (computerrunner() && chaltoball() <= 576)
        T->controlledrunner = nullptr;
    if (chal->state == STATE_SLIDING || chal->state == STATE_CONTROLMOVE) {
        // From wide positions the angle has to be open enough. At 428 from the middle he must be
        // at least 100 from the goal line, as 200 <= 2 * 100.
        if (s.inbox && (ax < 228 || ax - 228 <= 2 * (g.halflength - az)))
            return shoot();
        if (s.ballinownbox || computerrunner() || s.ownthird || T->lastdefender) {
            pass = &s.forward(true);
            return dopass();
        }
        if (T->levels[0] == 0 && (airandom() & 3))
            return dribble();
        if (chaltoball() >= 288)
            return dribble();
        pass = &s.forward(false);
        if (pass->score < poorpass[s.m])
            pass = &s.square(false);
        return dopass();
    }
    if (s.inbox && near >= 2)
        return shoot();
    if (s.attthird) {
        if (near >= 3 && az > g.halflength - PENALTYDEPTH - 144 && ax < PENALTYHALFWIDTH + 144) {
            // A chance of one in 2 * level + 3: one in 3 at level 0, one in 7 at level 2. Failing
            // that, a shot above the ordinary threshold is enough.
            const bool draw = airandom() % uint32_t(2 * T->levels[0] + 3) == 0;
            if (draw || s.bestshot().score > thrshot)
                return shoot();
        }
        for (const PassChoice& c : {s.bykind[0], s.bykind[1]}) {
            const PassOption& f = s.options[c.best];
            // A lifted pass to the player at index 0 is refused; along the ground he may still
            // receive it.
            if (f.score >= fairpass[s.m] && (f.lift == 0 || c.best != 0)) {
                pass = &f;
                return dopass();
            }
        }
        const int32_t cz = chal->mover.z, z = s.here.z;
        // The challenger is close and at least 64 nearer the attacked goal. The two comparisons
        // mirror each other because side 1 attacks towards negative z.
        if (chaldist < 192 && ((s.side & 1) ? z - 64 >= cz : z + 64 < cz))
            return shoot();
        if (ahead >= 2 && aicanrunwing(p, &move)) {
            T->throughrunner = nullptr;
            // Makes aidribblepast steer for the wing instead of the goal middle. The flag outlasts
            // this step, and run drops it once the player is through on goal.
            T->teamflags |= TEAMFLAG_WINGRUN;
            if (chaltoball() < 192) {
                if (const PassOption* o = score(s.forward(true), fairpass[s.m]); o || (o = score(s.forward(false), fairpass[s.m]))) {
                    pass = o;
                    return dopass();
                }
                return dribble();
            }
            // aicanrunwing left the whole run in move, so it is cut to one step with the same
            // heading.
            move = stepof(DRIBBLESTEP, moveheading());
            return domove();
        }
    }
    if (s.ballinownbox)
        return dopass();
    if ((s.ownthird || T->lastdefender == p) && chaltoball() < 576)
        return dopass();
    // Held too long: he passes if he faces within 85 of his own goal, or after 540 ticks whichever
    // way he faces.
    if (holdticks() > lim + HOLDLONG) {
        const int32_t owngoal = attackheading(s.side) ^ 512;
        if (headingangle(p->mover.facing, owngoal) < 85 || holdticks() > HOLDLIMIT)
            return dopass();
    }
    // Below half the urge distance he still dribbles 15 times in 16, provided the streak is under
    // the limit for that part of the pitch.
    if (chaltoball() > urge / 2 || (airandom() & 15)) {
        const int32_t streak = aiballdecision.dribblestreak;
        if (s.attthird && limb > streak)
            return dribble();
        if (s.atthalf && lima > streak)
            return dribble();
    }
    if (s.inbox)
        return shoot();
    if (const PassOption* o = score(s.square(true), fairpass[s.m]); o || (o = score(s.square(false), fairpass[s.m]))) {
        pass = o;
        return dopass();
    }
    if (lim >= aiballdecision.dribblestreak)
        return dribble();
    if (const PassOption* o = score(s.options[s.bykind[2].best], goodpass[s.m])) {
        pass = o;
        return dopass();
    }
    return dribble();
}

// aidribblepast has to come first: it fills move and may choose a skill move, and domove acts on
// both.
int OnBallDecision::dribble()
{
    aidribblepast(p, chal, chaldist, chalhead, nosprint, &move);
    return domove();
}

int OnBallDecision::runatgoal()
{
    move = stepof(s.inbox ? BOXSTEP : DRIBBLESTEP, moveheading());
    if (!s.attthird && T->levels[0] != 0)
        trysprint(p);
    return domove();
}

// The return pass comes before the score test, so a runner's pass is judged by the same standard.
// Without a challenger the pass is played however low it scores.
int OnBallDecision::dopass()
{
    pass = s.returnpass(pass);
    if (!chal || pass->score >= poorpass[s.m])
        return passto(pass);
    // A poor pass under pressure: keep the ball while he can, else clear.
    if (O->nearballcount < 2)
        return dribble();
    if (!s.ownthird && aiball.position.y <= HIGHBALL)
        return dribble();
    return clear();
}

int OnBallDecision::passto(const PassOption* o)
{
    T->receiver = s.receiverof(o);
    return kick(kicktowards(s.here, o->target), o->lift, 0, false);
}

// A ball at 114 or higher is hit 720 straight upfield. A lower one goes half the pitch width,
// turned away from a challenger closer than 240.
int OnBallDecision::clear()
{
    int32_t g = attackheading(s.side);
    TargetVector k{};
    if (aiball.position.y >= HIGHBALL) {
        k = stepof(CLEARHIGH, g);
    } else {
        if (chal && chaldist < CLEARCLOSE)
            g = clearanceheading(g, chaldist, chalhead);
        k = stepof(matchstate.pitch.halfwidth, g);
    }
    return kick(k, CLEARLIFT, 6, false);
}

int OnBallDecision::cross()
{
    const PassOption& f = s.forward(false);
    const int32_t limit = matchstate.pitch.halflength - 160;
    PitchVector target = f.target;
    const int32_t r = int32_t(airandom() & 127);
    // The target is moved 0..127 further towards the attacked goal line, but never nearer than 160
    // to it.
    target.z = std::clamp<int32_t>((s.side & 1) ? target.z - r : target.z + r, -limit, limit);
    int32_t lift = f.lift;
    // A raised cross gets at least 228. A lift of 0 is kept, so it stays a ground ball.
    if (lift >= 1 && lift < CROSSLIFT)
        lift = CROSSLIFT;
    return kick(kicktowards(s.here, target), lift, lift != 0 ? 7 : 0, false);
}

int OnBallDecision::shoot()
{
    const ShotOption& o = s.bestshot();
    return kick(kicktowards(s.here, o.target), o.lift, 2, true);
}

// Shared end of passes, clearances, crosses and shots. It picks the touch record, prepares the
// strike and starts the kick state. Shots skip the lift clamp, so a negative lift reaches the
// strike unchanged.
int OnBallDecision::kick(TargetVector k, int32_t lift, int32_t style, bool isshot)
{
    int32_t kickclass = 64;
    if (!isshot) {
        lift = std::clamp<int32_t>(lift, 0, MAXLIFT);
        kickclass = lift != 0 ? 16 : 32;
    }
    // The touch suits the ball's predicted height, not its present one, because the foot meets it
    // later.
    PitchVector ahead20 = aiball.position;
    aipredictposition(20, 0, &ahead20);
    const KickRecord* r = s.kickrecord(ahead20.y, kickclass, k);
    int32_t touch = r->touchkind;
    // Only a cross keeps the style it was called with. For the rest the record's style wins.
    if (style != 7)
        style = r->style;
    if (touch != 3) {
        aipreparestrike(&p->strike, &k, nullptr, lift, -1, 0, touch, style, p->mover.y > 0);
    } else {
        const ShotOption& o = s.bestshot();
        const int32_t height = o.target.y;
        // The lift must clear the aimed height by 16: a target at 100 with a lift of 90 is struck
        // at 116. A lift of 0 becomes a plain ground kick.
        if (lift > 0) {
            lift = std::max(lift, height + 16);
        } else if (lift == 0) {
            touch = 2;
            style = 0;
        }
        aipreparestrike(&p->strike, &k, &o.target, lift, height, 0, touch, style, 0);
    }
    setplayerstate(p, STATE_KICK, 0, 0);
    // Comes after touch has its final value, since only a touch of 2 makes him want the ball back.
    s.wantreturn(touch, k);
    return 1;
}

// Carries out move, but first keeps it off the pitch's edges, where it may turn into a shot or a
// pass instead. Only steps that get past those checks add to the streak.
int OnBallDecision::domove()
{
    const PitchGeometry& g = matchstate.pitch;
    carrystep(p, &move, move.distance, move.heading);
    const int32_t x = p->mover.x, z = p->mover.z;
    if (std::abs(z + move.dz) > g.halflength - LINEGUARD) {
        if (s.bestshot().score >= thrshot2)
            return shoot();
        if (!s.runnerhuman && (airandom() & 3) && s.atthalf && pass->score > poorpass[s.m])
            return passto(pass);
        // Only a step heading for the near goal line is turned. It keeps its length and goes
        // across the pitch towards the middle.
        if (s.atthalf && (z + move.dz >= 0) == (move.dz >= 0) && move.dz != 0) {
            move.dz = 0;
            move.dx = x > 0 ? -move.distance : move.distance;
            move.heading = calcheading(move.dx, move.dz);
        }
    } else if (std::abs(x + move.dx) > g.halfwidth - LINEGUARD && move.dx != 0 && (move.dx > 0) == (x + move.dx > 0)) {
        move.dx = 0;
        move.dz = (s.side & 1) ? -move.distance : move.distance;
        move.heading = calcheading(move.dx, move.dz);
    }
    aiballdecision.dribblestreak += 1;
    // A negative kind means no skill move was chosen. The 0 returned tells the caller that no kick
    // began.
    if (p->kickkind < 0) {
        T->receiver = nullptr;
        aiballdecision.dribblemove = move;
        return 0;
    }
    if (p->kickkind == KICKKIND_TURNAWAY) {
        TargetVector k = stepof(384, p->mover.course);
        aipreparestrike(&p->strike, &k, nullptr, 64, -1, 0, 12, 14, 0);
        if (aiballholder() == p)
            aiball.carrier = p;
        setplayerstate(p, STATE_KICK, 0, 1);
        return 1;
    }
    setplayerstate(p, STATE_SKILLMOVE, 0, 1);
    return 1;
}

} // namespace

// Flattened: the decision is many small steps (the situation, the blockers,
// the branches of the tree), taken nearly every update by the player on
// the ball.
[[gnu::flatten]] int aidecideonball(PlayerContext* player) { return OnBallDecision(player).run(); }

// Picks a heading past the challenger on the side where the goal, or the wing during a wing run,
// lies. It may also choose a skill move or call for a sprint. c may be null; only the skill move
// needs him. The step length is always 24.
void aidribblepast(PlayerContext* p, PlayerContext* c, int32_t cd, int32_t ch, int nosprint, TargetVector* move)
{
    const MatchTeamBlock* T = p->team;
    const PitchGeometry& g = matchstate.pitch;
    const int32_t x = p->mover.x, z = p->mover.z;
    const int32_t tx = (T->teamflags & TEAMFLAG_WINGRUN) ? (x >= 0 ? 1 : -1) * (g.halfwidth - WINGRESERVE) : 0;
    const int32_t gh = calcheading(tx - x, attackline(T->side) - z);
    // Closer than 112 he swings out by 228. Further off, the cone follows the distance but is at
    // least 85.
    int32_t cone = cd < DRIBBLECLOSE ? DRIBBLECONECLOSE : std::max(zoneangle(96, cd / 2), DRIBBLECONE);
    const int32_t diff = foldsigned(gh - ch);
    int32_t base = ch;
    // The challenger is not in the way, so he steers by the goal and keeps 85 further from him.
    // With the goal at 300 and the challenger at 100 the heading is 385.
    if (std::abs(diff) > DRIBBLETURN) {
        base = gh;
        cone = std::min(cone, DRIBBLECONE);
    }
    const int32_t heading = (diff > 0 ? base + cone : base - cone) & 1023;
    if (diff < SKILLWINDOW && c) {
        p->kickkind = static_cast<int16_t>(
            aichooseskillmove(p, c, cd, ch - p->mover.facing, c->mover.facing - p->mover.course));
        p->kickheading = static_cast<int16_t>(ch);
    }
    if (p->kickkind < 0 && !nosprint) {
        const int32_t a1 = headingangle(heading, attackheading(T->side));
        const int32_t a2 = headingangle(ch, heading);
        const int32_t a3 = headingangle(p->mover.course, heading);
        // He sprints only when clear of the challenger and already running nearly that way. Close
        // to the attacked goal line he must also be wide and not heading for goal.
        if (a2 > DRIBBLETURN && a3 < DRIBBLECONE && T->levels[0] != 0 &&
            (!inattackinghalf(z, T->side) || std::abs(z) <= g.halflength - PENALTYDEPTH ||
             (std::abs(x) >= PENALTYHALFWIDTH && a1 >= DRIBBLETURN)))
            trysprint(p);
    }
    calcpolar(DRIBBLESTEP, heading, move);
}

// Decides on a kick without controlling the ball first. Returns 0 when none is worth it, with the
// receiver already cleared. On 1 the strike is prepared but the player's state is untouched,
// unlike in OnBallDecision's kick.
int aidecidefirsttime(PlayerContext* player, int32_t height)
{
    PlayerContext* p = player;
    MatchTeamBlock* T = p->team;
    MatchTeamBlock* O = T->other;
    Situation s(p);
    const PitchGeometry& g = matchstate.pitch;
    T->receiver = nullptr;
    // Lower than the on-ball standard: tactic 0 at level 2 needs (120 + 60) / 2 = 90, and each
    // level below 2 takes off another 8.
    const int32_t thr = (shotthreshold[s.m] + 60) / 2 - 8 * (2 - T->levels[0]);
    if (T->humans == 0 && T->controlledrunner == p)
        T->controlledrunner = nullptr;
    s.rate();

    enum { PASS, CLEAR, CROSS, SHOOT } what = SHOOT;
    const PassOption* pass = nullptr;
    bool hurry = false;
    if (T->queuedkicker != p) {
        hurry = s.pressed();
        const int32_t az = std::abs(s.here.z);
        const int32_t n = g.halflength - 16 * int32_t(airandom() % 54) - 240;
        const PassOption& f = s.forward(false);
        bool crossing = false;
        if (s.attthird && !s.inbox && f.score > 0 && (az > n || az > g.halflength - 432))
            crossing = isinpenaltyarea(&f.target) || (airandom() & 1);
        if (crossing) {
            what = CROSS;
        } else {
            if (s.runnerhuman || (T->humans == 0 && T->controlledrunner))
                return 0;
            if (!s.inbox && s.bestshot().score < thr) {
                const int32_t good = goodpass[s.m], fair = fairpass[s.m];
                auto atleast = [](const PassOption& o, int32_t min) { return o.score >= min ? &o : nullptr; };
                pass = atleast(s.forward(true), good);
                if (!pass)
                    pass = atleast(s.forward(false), good);
                // Under pressure, with the challenger within 288, a forward pass rated 70 will do
                // where 85 was asked.
                if (!pass && hurry && O->chaser && oppdistof(p, O->chaser) < 288) {
                    pass = atleast(s.forward(true), fair);
                    if (!pass)
                        pass = atleast(s.forward(false), fair);
                }
                if (!pass)
                    pass = atleast(s.square(true), fair);
                if (!pass)
                    pass = atleast(s.square(false), fair);
                if (!pass)
                    return 0;
                pass = s.returnpass(pass);
                what = PASS;
                if (pass->score < poorpass[s.m]) {
                    if (O->nearballcount < 2)
                        return 0;
                    if (!s.ownthird && aiball.position.y <= HIGHBALL)
                        return 0;
                    what = CLEAR;
                }
            }
        }
    }

    TargetVector kick{};
    int32_t lift = 0, touch = 2, style = 0;
    const PitchVector* target = nullptr;
    int32_t targetheight = -1;
    switch (what) {
    case PASS:
        kick = kicktowards(s.here, pass->target);
        T->receiver = s.receiverof(pass);
        lift = pass->lift;
        touch = lift != 0 ? 1 : 2;
        break;
    case CLEAR: {
        int32_t h = attackheading(s.side);
        if (O->chaser && oppdistof(p, O->chaser) < CLEARCLOSE)
            h = clearanceheading(h, oppdistof(p, O->chaser), oppheadingof(p, O->chaser));
        kick = stepof(g.halfwidth, h);
        lift = CLEARLIFT;
        touch = 1;
        break;
    }
    case CROSS: {
        const PassOption& f = s.forward(false);
        PitchVector aim = f.target;
        // Aimed 192 nearer the goal line than the rated target, so the ball arrives in front of
        // the receiver.
        aim.z += (s.side & 1) ? -CROSSAHEAD : CROSSAHEAD;
        kick = kicktowards(s.here, aim);
        lift = f.lift;
        if (kick.distance < CROSSSHORT) {
            // Too short to cross where the rating aimed: to whoever is at
            // the penalty spot instead, or no kick when nobody is near it.
            // With nobody at all to find, the cross keeps its own target.
            int32_t md = 0;
            p->flags |= PFLAG_EXCLUDED;
            PlayerContext* mate = aifindnearest(&g.penaltyspots[(s.side & 1) ^ 1], &md, T, SEARCH_NOKEY);
            p->flags &= ~PFLAG_EXCLUDED;
            if (mate) {
                if (md > CROSSREACH)
                    return 0;
                T->receiver = mate;
                aim = playerposition(mate);
                aim.z += (s.side & 1) ? -CROSSAHEAD : CROSSAHEAD;
                kick = kicktowards(s.here, aim);
                // Replaces the rated lift, which belonged to another target. A distance of 1200
                // gives 264; one of 640 gives 194, which the minimum below raises to 228.
                lift = kick.distance / 8 + 114;
            }
        }
        lift = std::max(lift, CROSSLIFT);
        break;
    }
    case SHOOT: {
        const ShotOption& o = s.bestshot();
        touch = 3;
        style = 2;
        lift = o.lift;
        kick = kicktowards(s.here, o.target);
        // Even a shot rated with no lift gets a little: 640 gives 20 + 5 = 25.
        if (lift == 0)
            lift = kick.distance / 32 + kick.distance / 128;
        // Points into s.shots, so s has to outlive the call that prepares the strike.
        target = &o.target;
        targetheight = o.target.y;
        break;
    }
    }
    if (touch != 3) {
        if (lift < 0)
            lift = kick.distance / 32 + kick.distance / 128;
        else if (lift > MAXLIFT)
            lift = MAXLIFT;
    }
    // The touch set above serves only to choose the clamp and this class. The record then replaces
    // both touch and style.
    const int32_t kickclass = touch == 3 ? 64 : touch == 1 ? 16 : 32;
    const KickRecord* r = s.kickrecord(height, kickclass, kick);
    touch = r->touchkind;
    style = r->style;
    aipreparestrike(&p->strike, &kick, target, lift, targetheight, 0, touch, style, p->mover.y > 0);
    s.wantreturn(touch, kick);
    return 1;
}

// Always prepares a strike, for a ball met at its high cross point. The result says whether more
// than 25 flight steps remain before that point, and the strike gets the same value.
int aidecidevolley(PlayerContext* player)
{
    PlayerContext* p = player;
    MatchTeamBlock* T = p->team;
    Situation s(p);
    T->receiver = nullptr;
    TargetVector kick{};
    s.rate();
    const PassOption* pass = &s.options[s.overall.clean];
    if (pass->score < fairpass[s.m])
        pass = &s.options[s.overall.best];
    const int result = aiball.flightstep + VOLLEYWAIT < aiball.highcrossstep ? 1 : 0;
    if (T->queuedkicker == p || s.inbox) {
        const ShotOption& o = s.bestshot();
        const int32_t lift = std::clamp<int32_t>(o.lift, -1, MAXLIFT);
        const PitchVector& down = aiball.highcrosspoint;
        // Measured from where the ball will be met, not from where the player stands now.
        kick.dx = o.target.x - down.x;
        kick.dz = o.target.z - down.z;
        kick.distance = calcapproxlength(kick.dx, kick.dz);
        kick.heading = calcheading(kick.dx, kick.dz);
        aipreparestrike(&p->strike, &kick, &o.target, lift, o.target.y, 0, 4, 6, result);
        return result;
    }
    // A fair and clean forward pass is taken ahead of the overall choice, even if that one scores
    // higher.
    if (s.forward(true).score >= fairpass[s.m])
        pass = &s.forward(true);
    if (pass->score < poorpass[s.m]) {
        // No pass reaches 60, so the ball goes 720 towards the middle of the goal and no receiver
        // is named.
        kick = stepof(CLEARHIGH, calcheading(-s.here.x, attackline(s.side) - s.here.z));
    } else {
        kick = kicktowards(s.here, pass->target);
        T->receiver = s.receiverof(pass);
    }
    // The height at which the ball is met is built into the lift: a kick of 800 gets 100 + 142 =
    // 242.
    const int32_t lift = std::clamp<int32_t>(kick.distance / 8 + VOLLEYHEIGHT, 0, MAXLIFT);
    aipreparestrike(&p->strike, &kick, nullptr, lift, -1, 0, 4, 6, result);
    return result;
}
