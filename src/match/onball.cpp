// On-ball decisions (see onball.h).
#include "match/onball.h"
#include <algorithm>
#include <cstdlib>
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/passrating.h"
#include "match/playerctx.h"
#include "match/restarts.h"
#include "match/strike.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"

BallDecision aiballdecision = {};

namespace {

// The challenger aibeatchallenger watches, and how far past him the
// player has got: 0 not yet level, 1 level, 2 reported.
struct BeatWatch {
    PlayerContext* watched;
    int32_t phase;
};
BeatWatch beatwatch = {};

constexpr int32_t STATE_KEEPERHOLDING = 641;
constexpr int32_t STATE_KICK = 896;
constexpr int32_t BLOCKAHEAD = 85, BLOCKSIDE = 199, BLOCKNEAR = 288, BLOCKCLOSE = 144;
constexpr int32_t WINGRESERVE = 192, WINGCONE = 43;
constexpr int32_t BEATNEAR = 288, BEATMARGIN = 48;
constexpr int32_t THROWLIMIT = 1200;

int32_t oppdistof(const PlayerContext* p, const PlayerContext* o) { return p->team->oppdist[p->index][o->index]; }
int32_t oppheadingof(const PlayerContext* p, const PlayerContext* o)
{
    return p->team->oppheading[p->index][o->index];
}
uint32_t onpitchof(const MatchTeamBlock* b) { return std::min<uint32_t>(b->onpitch, TEAMPLAYERS); }

} // namespace

const int32_t shotthreshold[5] = {120, 130, 145, 155, 160};
const int32_t goodpass[5] = {85, 85, 85, 85, 85};
const int32_t fairpass[5] = {70, 70, 70, 70, 70};
const int32_t poorpass[5] = {60, 60, 60, 60, 60};
const int32_t dribblelimit[20] = {1, 1, 2, 3, 3, 4, 4, 5, 6, 7, 8, 9, 11, 13, 15, 18, 19, 20, 21, 22};
const int32_t urgedistance[8] = {240, 192, 144, 96, 48, 96, 144, 192};

void aiclearonball()
{
    aiballdecision = BallDecision{};
    beatwatch = BeatWatch{};
}

int32_t aicountblockers(PlayerContext* p, TargetVector* move, int32_t* total)
{
    move->dx = -p->mover.x;
    move->dz = attackline(p->team->side) - p->mover.z;
    const int32_t h = calcheading(move->dx, move->dz);
    int32_t ahead = 0, side = 0;
    const MatchTeamBlock* o = p->team->other;
    for (uint32_t i = 0; i < onpitchof(o); i++) {
        const PlayerContext* q = o->players[i];
        if (iskeeper(q) || (q->motion.chanflags & CHAN_NOBLOCK))
            continue;
        const int32_t a = headingangle(oppheadingof(p, q), h);
        const int32_t d = oppdistof(p, q);
        if (a < BLOCKAHEAD)
            ahead++;
        else if ((d < BLOCKNEAR && a < BLOCKSIDE) || d < BLOCKCLOSE)
            side++;
    }
    *total = ahead + side;
    return ahead;
}

int aicanrunwing(PlayerContext* p, TargetVector* move)
{
    if (!p)
        return 0;
    const PitchGeometry& g = matchstate.pitch;
    const int32_t wide = p->team->style == 1 ? g.halfwidth - (g.pitchwidth / 3) / 2 : g.pitchwidth / 4;
    const int32_t x = p->mover.x;
    if (std::abs(x) < wide)
        return 0;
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
        if (oppdistof(p, q) < half && headingangle(oppheadingof(p, q), h) < WINGCONE)
            return 0;
    }
    return 1;
}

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
    int32_t nearest = INT32_MAX;
    for (uint32_t i = 0; i < onpitchof(o); i++) {
        const PlayerContext* q = o->players[i];
        if (!iskeeper(q))
            nearest = std::min(nearest, teamdistance(q->mover.x - goal.x, q->mover.z - goal.z));
    }
    return nearest >= mine ? 1 : 0;
}

int aibeatchallenger(PlayerContext* p)
{
    PlayerContext* g = aifindchallenger(p->team->other, 0);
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

int32_t aikeeperdistributionkind(int32_t distance) { return distance > 960 ? 8 : distance > 480 ? 9 : 10; }

void aidistribute(PlayerContext* p, int32_t kind)
{
    MatchTeamBlock* t = p->team;
    const int32_t m = std::clamp<int32_t>(t->tactic, 0, 4);
    t->receiver = nullptr;
    const bool holding = p->state == STATE_KEEPERHOLDING;
    const bool throwin = matchstate.restartkind == RESTART_THROWIN;
    const int32_t side = t->side;
    const int32_t thr = inattackingthird(p->mover.z, side) || holding ? fairpass[m]
                        : inownthird(p->mover.z, side)                ? goodpass[m]
                                                                      : poorpass[m];
    if (t->humans == 0 && t->controlledrunner == p)
        t->controlledrunner = nullptr;
    PassOption options[TEAMPLAYERS];
    PassChoice bykind[3], overall;
    airatepasses(p, options, bykind, &overall);
    const PassOption* pass = &options[overall.clean];
    if (pass->score < thr)
        pass = &options[overall.best];
    const PitchVector here = {p->mover.x, 0, p->mover.z};
    TargetVector kick{};
    calcrange(&here, &pass->target, &kick);
    int32_t lift;
    if (pass->score >= thr && kick.distance >= 48) {
        t->receiver = t->players[pass - options];
        lift = throwin ? kick.distance / 32 + kick.distance / 64 : pass->lift;
    } else if (throwin) {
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
        calcpolar(matchstate.pitch.halflength, attackheading(side) + 64 - int32_t(airandom() & 127), &kick);
        lift = 342;
    }
    int32_t touch;
    if (throwin) {
        p->mover.lookheading = kick.heading;
        touch = 9;
    } else {
        touch = lift != 0 ? 1 : 2;
    }
    if (holding)
        kind = aikeeperdistributionkind(kick.distance);
    if (lift == 0)
        lift = kick.distance >> 3;
    if (throwin)
        lift += 171;
    aipreparestrike(&p->strike, &kick, nullptr, lift, -1, 0, touch, kind, p->mover.y > 0);
    setplayerstate(p, STATE_KICK, 0, 0);
}
