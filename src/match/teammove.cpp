// Team moves: their starts, their update and the states of group 8.
#include "match/teammove.h"

#include "db/database.h"
#include "match/ball.h"
#include "match/matchstate.h"
#include "match/movement.h"
#include "match/controlmoves.h"
#include "match/fixmath.h"
#include "match/mover.h"
#include "match/positioning.h"
#include "match/playerctx.h"
#include "match/pressing.h"
#include "match/strike.h"
#include "match/teamblock.h"

namespace {

constexpr int32_t RUNNER_MAXDISTANCE = 48000;
constexpr int32_t RUN_SPEED = 5 << 16;
constexpr int32_t PRESS_URGE = 95;

int32_t moveabsi(int32_t v) { return v < 0 ? -v : v; }
int32_t movemini(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t movemaxi(int32_t a, int32_t b) { return a > b ? a : b; }

// Masking with 1 keeps the index within the two blocks whatever number comes in: 2 gives block 0
// and -1 gives block 1.
MatchTeamBlock& moveblock(int team) { return matchstate.teams[team & 1]; }
uint32_t moveonpitch(const MatchTeamBlock& b) { return b.onpitch < TEAMPLAYERS ? b.onpitch : TEAMPLAYERS; }
bool moveinplay() { return matchstate.restartkind == RESTART_INPLAY; }

// The z `by` units toward the goal the team attacks.
int32_t forward(const MatchTeamBlock& b, int32_t z, int32_t by) { return (b.side & 1) ? z - by : z + by; }

// The computer-controlled outfield player off the ball nearest the corner
// (x, z); the earlier in the list on a tie; none beyond 48000.
PlayerContext* nearestrunner(MatchTeamBlock& b, int32_t x, int32_t z)
{
    PlayerContext* best = nullptr;
    int32_t bestd = RUNNER_MAXDISTANCE;
    for (uint32_t i = 0; i < moveonpitch(b); i++) {
        PlayerContext* p = b.players[i];
        if (!p || p->control || aiball.holder == p || iskeeper(p))
            continue;
        // The measure is |dx| + |dz|, not the straight line: 3000 across and 4000 along counts as
        // 7000.
        const int32_t d = moveabsi(p->mover.x - x) + moveabsi(p->mover.z - z);
        if (d < bestd) {
            bestd = d;
            best = p;
        }
    }
    return best;
}

// Move 2 or 3: the runner nearest the corner at (x, the goal line `z`).
void startrun(int team, int32_t kind, int32_t x, int32_t z)
{
    MatchTeamBlock& b = moveblock(team);
    // The kind is stored before the runner enters his state, because runstep makes him leave when
    // teammove does not match his run.
    b.teammove = kind;
    b.moveticks = 0;
    b.moveidle = 0;
    PlayerContext* runner = nearestrunner(b, x, z);
    if (!runner) {
        // With nobody to send, the kind set above is taken back, so the team is not left in a move
        // that has no runner.
        aiendteammove(team);
        return;
    }
    (kind == TEAMMOVE_FARRUN ? b.farrunner : b.overlaprunner) = runner;
    runner->flags |= PFLAG_TEAMMOVE;
    setplayerstate(runner, kind == TEAMMOVE_FARRUN ? STATE_FARRUN : STATE_OVERLAP, 0, 0);
}

// Move 2 runs into the far corner of the attacked end, away from the ball;
// move 3 up the ball's wing from the own corner. The same kind ordered
// again sends the old runner back first.
void startcornerrun(int team, int32_t kind)
{
    MatchTeamBlock& b = moveblock(team);
    if (!b.other || b.other->onpitch < 2)
        return;
    // Read before startrun overwrites the field. He is put back to his default state before the
    // new search and may be chosen again.
    PlayerContext* old = kind == TEAMMOVE_FARRUN ? b.farrunner : b.overlaprunner;
    if (b.teammove == kind) {
        aiendteammove(team);
        if (old)
            setdefaultstate(old);
    }
    const PitchGeometry& g = matchstate.pitch;
    // Bit 0 of side set means the team attacks toward negative z. A ball exactly at x 0 counts as
    // left. For side 1 with the ball at x 500, the far run goes to (-halfwidth, -halflength) and
    // the overlap starts from (halfwidth, halflength).
    const bool side1 = (b.side & 1) != 0, right = aiball.position.x > 0;
    if (kind == TEAMMOVE_FARRUN) {
        startrun(team, kind, right ? -g.halfwidth : g.halfwidth, side1 ? -g.halflength : g.halflength);
    } else {
        // The wing is fixed at the start, so runstep holds the runner to it even if the ball later
        // crosses the pitch.
        b.wingside = right ? 1 : 0;
        startrun(team, kind, right ? g.halfwidth : -g.halfwidth, side1 ? g.halflength : -g.halflength);
    }
}

void leavemove(PlayerContext* p)
{
    // One runner leaving ends the move for the whole team, not just his own part.
    if (p->team)
        aiendteammove(p->team->teamindex);
    setdefaultstate(p);
}

// The shared shape of the far-side and the overlapping run.
int runstep(PlayerContext* p, bool overlap)
{
    const MatchState& m = matchstate;
    MatchTeamBlock& b = *p->team;
    const PlayerContext* holder = aiball.holder;
    // The run ends when he claims or has the ball, when an opponent holds it, or when the team's
    // move has changed. A loose ball or one held by a team-mate lets it go on. A human taking him
    // over ends the far run but not the overlap.
    if (p == m.ballclaimant || p == b.inpossession || (holder && (holder->team != &b || holder == p)) ||
        b.teammove != (overlap ? TEAMMOVE_OVERLAP : TEAMMOVE_FARRUN) || (!overlap && p->control)) {
        leavemove(p);
        return 0;
    }
    const bool side1 = (b.side & 1) != 0;
    // The offside line: the farthest forward of the half-way line, the ball
    // and the opponents' last defender.
    int32_t line = aiball.position.z;
    // Forward is the smaller z for side 1. With the ball at 500 the line is first 0, the half-way
    // line; a last defender at -2000 then moves it to -2000.
    line = side1 ? movemini(line, 0) : movemaxi(line, 0);
    if (b.other && b.other->lastdefender) {
        const int32_t d = b.other->lastdefender->mover.z;
        line = side1 ? movemini(line, d) : movemaxi(line, d);
    }
    const PitchVector at = playerposition(p);
    const PitchGeometry& g = m.pitch;
    // The overlap keeps 128 inside the touchline; the far run first makes for the middle, x 0.
    const int32_t w = overlap ? (b.wingside ? g.halfwidth - 128 : -(g.halfwidth - 128)) : 0;
    if (p->statearg == 0) {
        const int32_t d = overlap ? moveabsi(at.x - w) : moveabsi(at.x);
        // The forward step grows as the sideways distance d shrinks, so he goes mostly across
        // first and then turns upfield: d 900 gives 160, d 700 gives 260, d 0 gives 960.
        const int32_t r = movemaxi(960 - d, 160);
        // In this first leg the target stays 160 short of the line. For side 1 at z -1000 with a
        // step of 260 and the line at -1200, the target is -1040 and not -1260.
        const int32_t z = side1 ? movemaxi(at.z - r, line + 160) : movemini(at.z + r, line - 160);
        const PitchVector t = {w, 0, z};
        settarget(&p->mover, &t);
        trysprint(p);
        if (d > (overlap ? 80 : 160))
            return 0;
        // Once near enough sideways he goes over to the second leg, which already steers him in
        // this same call.
        p->statearg = 1;
        p->statetime = 0;
    }
    if (p->statearg != 1)
        return 0;
    // The overlap stays on its wing. The far runner bends 240 toward the ball's x: from 100 with
    // the ball at -1000 he aims at -140.
    const int32_t x = overlap ? w : at.x >= aiball.position.x ? at.x - 240 : at.x + 240;
    const PitchVector t = {x, 0, forward(b, at.z, 160)};
    settarget(&p->mover, &t);
    p->mover.runspeed = RUN_SPEED;
    if (moveabsi(at.z - line) < 240)
        trysprint(p);
    // The second leg does not hold him behind the line, so this ends the run once he is more than
    // 160 past it. For side 1 and a line at -2000 that is from -2161 on.
    if (side1 ? at.z - line < -160 : at.z - line > 160)
        leavemove(p);
    return 0;
}

}  // namespace

void aiclearmovemembers(int team)
{
    MatchTeamBlock& b = moveblock(team);
    for (uint32_t i = 0; i < moveonpitch(b); i++)
        if (b.players[i])
            b.players[i]->flags &= ~PFLAG_TEAMMOVE;
}

// Players' states are not touched here. The members find on their own next step that teammove no
// longer matches, and go back to their default state then.
void aiendteammove(int team)
{
    aiclearmovemembers(team);
    moveblock(team).teammove = TEAMMOVE_NONE;
}

void aistartlinestep(int team)
{
    MatchTeamBlock& b = moveblock(team);
    // With too few players on either side the order is ignored, and a move already under way stays
    // as it is.
    if (b.onpitch < 5 || !b.other || b.other->onpitch < 2)
        return;
    b.teammove = TEAMMOVE_STEPUP;
    b.stepupcount = 0;
    b.moveticks = 0;
    b.moveidle = 0;
}

void aistartfarrun(int team)
{
    startcornerrun(team, TEAMMOVE_FARRUN);
}

void aistartoverlap(int team)
{
    startcornerrun(team, TEAMMOVE_OVERLAP);
}

void aistartpress(int team)
{
    MatchTeamBlock& b = moveblock(team);
    if (b.onpitch < 3 || !b.other || b.other->onpitch < 2)
        return;
    b.teammove = TEAMMOVE_PRESS;
    b.moveticks = 0;
    b.moveidle = 0;
    // The opponent may be null here. Nobody is chosen then, and aiupdateteammove picks pressers
    // once there is somebody to press.
    aichoosepressers(team, b.other->inpossession);
}

void aichoosepressers(int team, PlayerContext* target)
{
    MatchTeamBlock& b = moveblock(team);
    // Former pressers lose their flag here, and aimovepress sends home those who are not chosen
    // again.
    aiclearmovemembers(team);
    b.pressreturn = nullptr;
    b.presstarget = target;
    // The index is the column read from oppdist and oppheading, so a target outside the table gets
    // no pressers.
    if (!target || target->index < 0 || target->index >= TEAMPLAYERS)
        return;
    const int32_t k = target->index;
    int keys[TEAMPLAYERS], values[TEAMPLAYERS];
    int n = 0;
    for (uint32_t i = 0; i < moveonpitch(b); i++) {
        // The distance is negated to reverse the sort order, and the list place travels with it as
        // the value. Empty slots are sorted too and passed over below.
        keys[n] = -b.oppdist[i][k];
        values[n++] = static_cast<int>(i);
    }
    shellsortpairs(n, keys, values);
    int32_t taken[2];
    int count = 0;
    for (int j = 0; j < n && count < 2; j++) {
        const int32_t i = values[j];
        PlayerContext* p = b.players[i];
        if (!p || iskeeper(p) || (p->line != 3 && p->line != 4))
            continue;
        bool apart = true;
        // The two must come at the target from headings at least 114 apart. With the first at 100,
        // a player at 180 is passed over and one at 220 is taken. The first candidate has nobody
        // to be compared with.
        for (int t = 0; t < count; t++)
            apart = apart && moveabsi(foldheading(b.oppheading[taken[t]][k] - b.oppheading[i][k])) >= PRESS_SEPARATION;
        if (!apart)
            continue;
        taken[count++] = i;
        // A human-controlled presser counts, but his controller steers him.
        if (!p->control) {
            p->flags |= PFLAG_TEAMMOVE;
            // The flag has to be set as well as the state: aimovepress drops a player without it.
            setplayerstate(p, STATE_MOVEPRESS, 0, 0);
        }
    }
}

// The start functions set teammove; this update then ends the move or refreshes what the members'
// steps read: moveline, presstarget and bit 0 of moveidle, which tells steppers and pressers to
// drop out while the move itself stays on.
void aiupdateteammove(int team)
{
    const MatchState& m = matchstate;
    MatchTeamBlock& b = moveblock(team);
    b.moveticks += static_cast<int32_t>(m.simticks);
    const PlayerContext* holder = aiball.holder;
    switch (b.teammove) {
    case TEAMMOVE_STEPUP: {
        if (!moveinplay() || (holder && holder->team == &b) || b.moveticks > STEPUP_MAXTICKS) {
            aiendteammove(team);
            return;
        }
        const PlayerContext* most = b.other ? b.other->mostadvanced : nullptr;
        const bool side1 = (b.side & 1) != 0;
        const int32_t bz = aiball.position.z, lz = aiball.landingpoint.z;
        // Of the ball and its landing point, the one nearer the team's own goal counts.
        const int32_t r = side1 ? movemaxi(bz, lz) : movemini(bz, lz);
        const int32_t mz = most ? most->mover.z : r;
        const int32_t gap = moveabsi(r - mz);
        // With the ball this close to the most advanced opponent, or no such opponent, stepping up
        // pauses. The ticks run on, so a long pause can still use up the move.
        if (!most || gap < 240) {
            b.moveidle |= 1;
            return;
        }
        const int32_t s = movemini(gap - 240, 240);
        // Side 1, ball at 500, opponent at 1500: the gap is 1000, the step is capped at 240 and
        // the line is 1260. A gap of 300 steps just 60. The limit of 0 keeps the line from passing
        // half-way.
        b.moveline = side1 ? movemaxi(mz - s, 0) : movemini(mz + s, 0);
        for (uint32_t i = 0; i < moveonpitch(b) && b.stepupcount < STEPUP_MAXPLAYERS; i++) {
            PlayerContext* p = b.players[i];
            // A flagged player is already a member; aimovestepup sets the flag on his first step.
            if (!p || (p->flags & PFLAG_TEAMMOVE) || p->control || iskeeper(p))
                continue;
            if (side1 ? p->mover.z >= b.moveline : p->mover.z <= b.moveline) {
                setplayerstate(p, STATE_STEPUP, 0, 0);
                b.stepupcount++;
            }
        }
        b.moveidle &= ~1u;
        return;
    }
    case TEAMMOVE_FARRUN:
    case TEAMMOVE_OVERLAP:
        // The other endings of a run are found by the runner himself in runstep.
        if (!moveinplay())
            aiendteammove(team);
        return;
    case TEAMMOVE_PRESS: {
        bool nobody = false;
        if (holder && holder->team == &b) {
            aiendteammove(team);
            return;
        }
        if (holder) {
            if (holder != b.presstarget)
                aichoosepressers(team, const_cast<PlayerContext*>(holder));
        } else {
            PlayerContext* o = b.other ? b.other->inpossession : nullptr;
            if (!o) {
                // Forgetting the target means that the same opponent, on getting the ball back,
                // counts as new and has pressers chosen afresh.
                b.presstarget = nullptr;
                nobody = true;
            } else if (o != b.presstarget) {
                aichoosepressers(team, o);
            }
        }
        if (!moveinplay()) {
            aiendteammove(team);
            return;
        }
        // A presser who won the ball rejoins once he no longer has it. A new choice of pressers
        // clears pressreturn and so cancels this.
        if (b.pressreturn && b.pressreturn != b.inpossession) {
            PlayerContext* back = b.pressreturn;
            b.pressreturn = nullptr;
            setplayerstate(back, STATE_MOVEPRESS, 0, 0);
        }
        b.moveidle = nobody ? (b.moveidle | 1u) : (b.moveidle & ~1u);
        return;
    }
    default:
        return;
    }
}

int aimovestepup(PlayerContext* p)
{
    MatchTeamBlock& b = *p->team;
    if (b.teammove != TEAMMOVE_STEPUP || (b.moveidle & 1) || p->control) {
        // Giving his place back lets the update recruit another player under the limit of six.
        if (b.stepupcount > 0)
            b.stepupcount--;
        p->flags &= ~PFLAG_TEAMMOVE;
        setdefaultstate(p);
        return 0;
    }
    p->flags |= PFLAG_TEAMMOVE;
    aiplayerposition(p);
    const PitchVector a = p->mover.aim ? *p->mover.aim : p->mover.target;
    // His own x is kept, and z changes just when the aim lies on or behind the line. For side 1
    // and a line at 1260, an aim at 1500 is pulled up to 1260, while one at 1000 stands.
    if ((b.side & 1) ? a.z >= b.moveline : a.z <= b.moveline) {
        trysprint(p);
        const PitchVector t = {a.x, 0, b.moveline};
        settarget(&p->mover, &t);
    }
    return 0;
}

int aimovefarrun(PlayerContext* p)
{
    return runstep(p, false);
}

int aimoveoverlap(PlayerContext* p)
{
    return runstep(p, true);
}

int aimovepress(PlayerContext* p)
{
    MatchTeamBlock& b = *p->team;
    PlayerContext* t = b.presstarget;
    if (b.teammove != TEAMMOVE_PRESS || (b.moveidle & 1) || !t || !(p->flags & PFLAG_TEAMMOVE)) {
        p->flags &= ~PFLAG_TEAMMOVE;
        setdefaultstate(p);
        return 0;
    }
    if (p == b.inpossession) {
        // Back to the press once he no longer is (the team-move update).
        b.pressreturn = p;
        // His team-move flag is not cleared here, unlike in the exit above, since he needs it when
        // the update sends him back to the press.
        setdefaultstate(p);
        return 0;
    }
    // He runs to where the opponent is heading rather than where he stands, and 64 to the own-goal
    // side of that point.
    PitchVector aim = t->mover.aim ? *t->mover.aim : t->mover.target;
    aim.y = 0;
    aim.z += (b.side & 1) ? 64 : -64;
    settarget(&p->mover, &aim);
    if (p->mover.totarget.distance > 192)
        trysprint(p);
    // The challenge needs the target to hold the ball himself; while it is loose the presser just
    // closes in.
    if (aiball.holder == t && aichallengeurge(p, t) >= PRESS_URGE && p->mover.totarget.distance < 288)
        aistartcontrolmove(p, 4, 3);
    return 0;
}
