// Team tactics: attacking mode, support points, the line, the count around
// the ball, marking and offside.
#include "match/tactics.h"

#include "db/database.h"
#include "match/ball.h"
#include "match/formation.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/onball.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "match/rules.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/teamshape.h"
#include "match/actions.h"
#include "match/passrating.h"

namespace {

// The slot each formation position takes in the attacking shape, by tactic;
// 4: no support point.
const int32_t SHAPESLOT[5][17] = {
    {4, 6, 6, 4, 4, 4, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
    {4, 5, 5, 4, 4, 4, 5, 6, 5, 5, 5, 6, 6, 6, 6, 6, 6},
    {4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6},
    {4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 5, 6, 6, 6, 6, 6},
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 6, 6, 6, 5},
};
// The positions a line of n present players takes (midfield adds 5).
const int32_t REDUCEDLINE[6][5] = {{0}, {4}, {3, 5}, {3, 4, 5}, {2, 3, 5, 6}, {2, 3, 4, 5, 6}};
// How far from his formation target a busy player of each line may stand
// before he counts as absent from it.
const int32_t ABSENCE[5] = {9600, 9600, 288, 1056, 9600};

constexpr int32_t STATE_LOOSEBALL = 906;
constexpr int32_t STATE_PRESS = 768;
constexpr int32_t STATE_CONTROL0 = 256;
constexpr int32_t STATE_CONTROL1 = 257;
constexpr int32_t STATE_FALL1 = 129;
constexpr int32_t STATE_CORNERTAKING = 515;
constexpr int32_t STATE_THROWING = 514;
constexpr int32_t STATE_GOALKICKING = 521;
constexpr int32_t STATE_KEEPERHOLDING = 641;
// Where the wide support points move the holder's line toward the middle
// when he stands wide and deep in the attacking half.
constexpr int32_t SUPPORT_INWARD = 192;
constexpr int32_t FOULKIND_OFFSIDE = 3;
// How far the attacked penalty area is widened for the count ahead.
constexpr int32_t AHEAD_MARGIN = 288;

// The result is not clamped, so the lowest int32_t value has no positive counterpart here. Pitch
// coordinates and distances stay far below that.
int32_t absi(int32_t v) { return v < 0 ? -v : v; }
int32_t mini(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t maxi(int32_t a, int32_t b) { return a > b ? a : b; }

// The mask keeps the index at 0 or 1 whatever number comes in, so the callers below index the
// teams without a check of their own.
MatchTeamBlock& block(int team) { return matchstate.teams[team & 1]; }
// The count is capped at the size of the player list, so loops over it stay inside the array even
// if the stored count is larger.
uint32_t onpitch(const MatchTeamBlock& b) { return b.onpitch < TEAMPLAYERS ? b.onpitch : TEAMPLAYERS; }

// A z as the team sees it: how far toward the goal it attacks.
int32_t depth(const MatchTeamBlock& b, int32_t z) { return z * dirof(b); }

bool inplay() { return matchstate.restartkind == RESTART_INPLAY; }

// A player without a match record counts as fit.
bool injured(const PlayerContext* p) { return p->matchrec && (p->matchrec->recflags & REC_INJURED); }

// In the third the team attacks, its own third, its own half.
bool inattackthird(const MatchTeamBlock& b, int32_t z) { return depth(b, z) > matchstate.pitch.pitchlength / 6; }
// A player exactly on the halfway line has depth 0 and is not in his own half, the same limit
// offsidedepth uses.
bool inownhalf(const MatchTeamBlock& b, int32_t z) { return depth(b, z) < 0; }

// Position 1 counts as a defender whatever his line says. The counts compared with this test are
// therefore the shape's sweeper and defence added together.
bool isdefender(const PlayerContext* p) { return p->line == 2 || p->position == 1; }

template <typename F>
void eachof(MatchTeamBlock& b, F f)
{
    const uint32_t n = onpitch(b);   // what is done to a player never takes him off
    for (uint32_t i = 0; i < n; i++)
        if (b.players[i])
            f(b.players[i]);
}

int32_t formationdistance(PlayerContext* p)
{
    PitchVector t;
    aiformationtargetlazy(nullptr, p, &t, -1);
    const PitchVector at = playerposition(p);
    return teamdistance(&at, &t);
}

bool busy(const MatchTeamBlock& b, const PlayerContext* p, const PlayerContext* k)
{
    // Busy players are the candidates for absence in updateline. While the team attacks, a
    // lineslot below 4 also makes a player busy: buildsupport gave him one of the four support
    // points, which draws him out of his line.
    const int32_t s = p->state;
    return p->control || p == k || p == b.keyplayer || (p->flags & PFLAG_GROUNDED) || injured(p) ||
           s == STATE_LOOSEBALL || s == STATE_PRESS || s == STATE_CONTROL1 || s == STATE_CONTROL0 ||
           s == STATE_FALL1 || p->markwork ||
           ((b.teamflags & TEAMFLAG_ATTACKING) && p->lineslot < 4);
}

// The danger zone before the team's goal, and the wider one a marked
// opponent must leave before his marker lets him go; how far out they reach
// depends on the opponents' tactic (`offset`, asked once a marking pass).
// The first is inline: the marking asks it of every opponent every step.
[[gnu::always_inline]] inline bool needsmarking(const MatchTeamBlock& b, const PlayerContext* o, int32_t offset)
{
    // The offset is subtracted, so a larger one moves the line away from the goal and the zone
    // reaches further out. With a front at 2000 and an offset of 100, an opponent is picked up
    // once he is deeper than 1660.
    const PitchGeometry& g = matchstate.pitch;
    const int32_t line = g.penaltyareafront - offset - 240;
    return absi(o->mover.x) <= g.penaltyareahalfwidth + 144 && -depth(b, o->mover.z) > line;
}

bool leftzone(const MatchTeamBlock& b, const PlayerContext* o, int32_t offset)
{
    // Both limits lie 48 outside those of needsmarking. With a front at 2000 and an offset of 100
    // he is picked up beyond 1660 but let go only below 1612, so a man running along the edge does
    // not gain and lose his marker at every step.
    const PitchGeometry& g = matchstate.pitch;
    const int32_t line = g.penaltyareafront - offset - 288;
    return absi(o->mover.x) > g.penaltyareahalfwidth + 192 || -depth(b, o->mover.z) < line;
}

bool mayrelease(const MatchTeamBlock& b, const PlayerContext* o)
{
    // Against tactic 0 a marker is freed only when his man is more than 48 beyond the line of the
    // team's own third. Against the other tactics leaving the zone is enough.
    const int32_t ownthird = matchstate.pitch.thirdlines[b.side & 1];
    return b.other->tactic != 0 || depth(b, o->mover.z) > depth(b, ownthird) + 48;
}

// The set-piece countdown runs on below 0 once it has expired, so only a
// positive word holds offside off.
bool offsidesuspended()
{
    return matchstate.setpiececountdown > 0;
}

// The foul record names the offender; the referee is told only when it took
// the report (it refuses one while a booking or an offside is being dealt with).
void reportoffside(PlayerContext* offender)
{
    if (offsidesuspended() || !offender->team || !offender->team->other)
        return;
    const PitchVector at = playerposition(offender);
    aireportfoul(FOULKIND_OFFSIDE, offender, nullptr, &at, 0);
    if (aifoul.offender == offender && aifoul.kind == FOULKIND_OFFSIDE)
        airefereecall(REFCALL_OFFSIDE, offender->team->other->teamindex);
}

}  // namespace

// --- attacking mode -------------------------------------------------------------

int chooseattackmode(int team)
{
    // Returns 1 when the team is to attack and 0 when it is to defend. A long flight is judged
    // first, then a loose ball, then a held one. The breakaway pointers and the wing run flag
    // outlive the call, and each team's call also changes the other team's, so the result depends
    // on earlier calls as well.
    const MatchState& m = matchstate;
    const PitchGeometry& g = m.pitch;
    MatchTeamBlock& b = block(team);
    MatchTeamBlock& o = *b.other;
    // The flag is cleared on every call and set again only by the flight test below, so it
    // describes the latest call alone.
    b.teamflags &= ~TEAMFLAG_LONGBALL;
    PlayerContext* c1 = b.chaser;
    PlayerContext* c2 = o.chaser;
    if (!c1 || !c2)
        return 0;
    const PitchVector& ball = aiball.position;
    const PitchVector& land = aiball.landingpoint;
    // The flight must cover more than half of halflength: with a halflength of 2000, more than
    // 1000. This return comes before any breakaway or wing run state is touched, so that state is
    // kept while the ball is in the air.
    if (((land.z - ball.z >= 0) ? 1 : 0) == (b.side & 1) && 2 * teamdistance(&ball, &land) > g.halflength) {
        b.teamflags |= TEAMFLAG_LONGBALL;
        return 0;
    }

    PlayerContext* h = aiballholder();
    if (!h) {
        b.teamflags &= ~TEAMFLAG_WINGRUN;
        o.breakaway = nullptr;
        const PlayerContext* last = aiball.prevholder;
        // The team's own pass is under way, so it keeps attacking although nobody holds the ball.
        // The exception is a receiver in his own penalty area while the opponents' most advanced
        // man waits in the third they attack.
        if (last && last->team == &b && b.receiver) {
            const PlayerContext* r = b.receiver;
            const PlayerContext* mo = o.mostadvanced;
            const PitchVector rp = playerposition(r);
            if (mo && inownhalf(b, rp.z) && isinpenaltyarea(&rp) && inattackthird(o, mo->mover.z))
                return 0;
            return 1;
        }
        if (last && last->team == &o && o.receiver)
            return 0;
        // Positive when this team's chaser is nearer to the ball. With the opponent at 300 and
        // ours at 180 it is 120.
        const int32_t d = c2->mover.toball.distance - c1->mover.toball.distance;
        TargetVector move;
        if (inplay() && d < 96 && c2 == o.mostadvanced && aiisthroughongoal(c2, &move)) {
            o.breakaway = c2;
            return 0;
        }
        // The lead needed shrinks up the pitch: more than 96 when the ball lands in the own third,
        // a tie in the middle, and none in the attacking third. A lead of 50 means defending in
        // the first case and attacking in the second.
        if (inownthird(b, land.z))
            return d > 96 ? 1 : 0;
        if (!inattackthird(b, land.z))
            return d >= 0 ? 1 : 0;
        return 1;
    }

    if (inplay()) {
        if (h->team == &b) {
            // A holder of this team ends the opponents' breakaway and wing run. The test of
            // o.breakaway further down can therefore only succeed while the holder is not one of
            // this team.
            o.breakaway = nullptr;
            o.teamflags &= ~TEAMFLAG_WINGRUN;
            if (h->control) {
                if (inattackthird(b, h->mover.z) && absi(h->mover.x) > g.penaltyareahalfwidth) {
                    b.teamflags |= TEAMFLAG_WINGRUN;
                    return 1;
                }
                const PlayerContext* d = o.lastdefender;
                if (!d)
                    return 1;
                // A breakaway needs the holder past the halfway line and more than 96 nearer the
                // goal line than the last defender. It is remembered in the team block, where the
                // opponents' own call finds it and makes them defend.
                if (!inownhalf(b, h->mover.z) && absi(h->mover.z) > absi(d->mover.z) + 96) {
                    b.breakaway = h;
                    return 1;
                }
            }
        }
        if (o.breakaway)
            return 0;
        // The wing run lasts across calls, also after the holder has come inside. It ends when
        // this team's call finds the ball loose, or when the opponents' call finds the ball with
        // one of their own men.
        if (b.teamflags & TEAMFLAG_WINGRUN)
            return 1;
    }

    b.breakaway = nullptr;
    const MatchTeamBlock& ht = h->team ? *h->team : b;
    const PitchVector hp = playerposition(h);
    const int32_t c2dist = c2->mover.toball.distance;
    // The two pressure tests only change the result for a holder of this team, since with any
    // other holder the last line returns 0 anyway. In his own penalty area an opposing chaser
    // within 192 turns the team to defending; elsewhere in his own third it takes one within 96.
    if (inownhalf(ht, hp.z) && isinpenaltyarea(&hp) && c2dist < 192)
        return 0;
    if (inownthird(ht, hp.z) && c2dist < 96)
        return 0;
    return h->team == &b ? 1 : 0;
}

// --- marking ------------------------------------------------------------------

void assignmark(PlayerContext* p, PlayerContext* opponent)
{
    if (!p || !opponent)
        return;
    // The hold time keeps a new marker on his man for a while. assignmarking counts it down by the
    // ticks passed, and until it reaches 0 it does not release him as the defender nearest the
    // ball.
    p->markslot = MARKSLOT_HOLD;
    p->markwork = opponent;
    // The link is kept on both sides, the marker's markwork and the opponent's marker.
    // assignmarking reads each of them, so they must be set together.
    opponent->marker = p;
    if (p->team)
        p->team->markcount++;
}

void dropteammarking(int team)
{
    MatchTeamBlock& b = block(team);
    eachof(b, [](PlayerContext* p) { dropmarking(p); });
    // Set last, so the count ends at 0 whatever the single releases did to it.
    b.markcount = 0;
}

void assignmarking(int team)
{
    MatchState& m = matchstate;
    MatchTeamBlock& b = block(team);
    // Marking is dealt out only in open play, by a team that is not attacking, and on the updates
    // where the toggle is 0. buildsupport takes those where it is 1, so the two never run in the
    // same step.
    if (!inplay() || (b.teamflags & TEAMFLAG_ATTACKING) || m.updatetoggle != 0 || !b.other)
        return;
    MatchTeamBlock& o = *b.other;
    const int32_t ticks = static_cast<int32_t>(m.simticks);

    int32_t marking = 0;
    eachof(b, [&](PlayerContext* p) {
        if (p->markslot > 0)
            p->markslot = maxi(p->markslot - ticks, 0);
        // The flag is scratch state of this pass: cleared here, set for the players to be passed
        // over, and cleared again for the whole team at the end. Between passes it carries no
        // meaning for the marking.
        p->flags &= ~PFLAG_EXCLUDED;
        if (!p->markwork) {
            if (p->markslot > 0)
                p->flags |= PFLAG_EXCLUDED;
            return;
        }
        if (isdefender(p))
            marking++;
        // A marker stays unflagged only when his hold has run out, updateline has taken him out of
        // his line, his man is not the most advanced opponent and his state is 0 or 4.
        if (p->markslot > 0 || !(p->flags & PFLAG_TRAPFLAG) || p->markwork == o.mostadvanced ||
            (p->state != 4 && p->state != 0))
            p->flags |= PFLAG_EXCLUDED;
    });

    const TeamShape& shape = aicurrentshape(b);
    // As many defenders are marking as the shape has, so nobody is left for the ball. The player
    // nearest to it is taken off his man, unless his hold is still running.
    if (marking == shape.sweeper + shape.defence) {
        int32_t d = 0;
        PlayerContext* n = aifindnearest(&aiball.position, &d, &b, SEARCH_NOKEY);
        if (n && (!n->markwork || n->markslot <= 0)) {
            dropmarking(n);
            if (d > 240)
                n->flags |= PFLAG_EXCLUDED;
        }
    }
    // The key player is kept out of the general dealing because he belongs to the key opponent,
    // whom the test below passes over for the same reason. Their pairing is settled after the
    // loop.
    if (b.keyplayer)
        b.keyplayer->flags |= PFLAG_EXCLUDED;

    // The opponents nearest the ball first. An opponent passed over does
    // nothing, and seeing to one never changes whether another is passed
    // over (a release frees only the opponent his marker marks, when the two
    // agree): so the order matters only among two or more to see to, and
    // only then are they sorted.
    const PlayerContext* holder = aiballholder();
    const bool force = o.tactic == 0 && (b.side & 1) == 1;
    const int32_t offset = aitacticmarkoffset(o.tactic);
    // One question with two meanings: an opponent without a marker needs one when he is in the
    // danger zone, and an opponent with a marker needs releasing when he has left the wider one.
    // seeto makes the same distinction by looking at q->marker.
    auto needed = [&](const PlayerContext* q) {
        if (iskeeper(q) || (q->flags & PFLAG_GROUNDED) || injured(q) || q == o.inpossession || q == holder ||
            q->state == STATE_LOOSEBALL || q->state == STATE_CORNERTAKING || q == b.keyopponent)
            return false;
        if (!q->marker)
            return needsmarking(b, q, offset) || force;
        return leftzone(b, q, offset) && mayrelease(b, q);
    };
    auto seeto = [&](PlayerContext* q) {
        if (!q->marker) {
            const PitchVector at = playerposition(q);
            // A man between the opponent and the goal is preferred, and the nearest one is the
            // fallback. If he is marking as well, nothing is done and the opponent comes up again
            // in the next pass.
            PlayerContext* f = aifindgoalside(&at, &b, SEARCH_NOKEY);
            if (!f || f->markwork)
                f = aifindnearest(&at, nullptr, &b, SEARCH_NOKEY);
            if (f && !f->markwork) {
                f->flags |= PFLAG_EXCLUDED;
                assignmark(f, q);
            }
        } else {
            dropmarking(q->marker);
        }
    };
    int keys[TEAMPLAYERS], values[TEAMPLAYERS];
    int n = 0, toseeto = 0;
    // Holds the last opponent found, so it may stand for the whole list only when toseeto is 1.
    PlayerContext* only = nullptr;
    for (uint32_t i = 0; i < onpitch(o); i++)
        if (PlayerContext* q = o.players[i]) {
            keys[n] = -q->mover.toball.distance;
            values[n++] = static_cast<int>(i);
            if (needed(q)) {
                toseeto++;
                only = q;
            }
        }
    if (toseeto == 1 && (!only->marker || only->marker->markwork == only)) {
        seeto(only);
    } else if (toseeto > 0) {
        shellsortpairs(n, keys, values);
        for (int k = 0; k < n; k++) {
            PlayerContext* q = o.players[values[k]];
            if (needed(q))
                seeto(q);
        }
    }

    if (PlayerContext* kp = b.keyplayer) {
        if (kp->markwork && kp->markwork != b.keyopponent) {
            dropmarking(kp);
            dropmarking(kp);
        } else if (!kp->markwork && b.keyopponent) {
            assignmark(kp, b.keyopponent);
        }
    }
    eachof(b, [](PlayerContext* p) { p->flags &= ~PFLAG_EXCLUDED; });
}

// --- support shape, line and count ------------------------------------------------

void buildsupport(int team)
{
    const MatchState& m = matchstate;
    const PitchGeometry& g = m.pitch;
    MatchTeamBlock& b = block(team);
    if (m.updatetoggle != 1)
        return;
    PlayerContext* h = aiballholder();
    // While no team-mate holds the ball the shape is built around the expected receiver, so the
    // others are already moving when the ball reaches him.
    PlayerContext* r = h && h->team == &b ? h : b.receiver;
    if (!r)
        return;
    const int32_t dir = dirof(b);
    const int32_t tactic = b.tactic >= 0 && b.tactic <= 4 ? b.tactic : 2;

    b.aheadcount = 0;
    eachof(b, [&](PlayerContext* p) {
        const int32_t dz = depth(b, p->mover.z);
        if (dz > 0 && dz >= g.penaltyareafront - AHEAD_MARGIN &&
            absi(p->mover.x) <= g.penaltyareahalfwidth + AHEAD_MARGIN)
            b.aheadcount++;
        // Every player first gets the slot of his tactic and position, 4 to 6. The points 0 to 3
        // are written over it at the end of the method, so this loop has to run before that.
        p->lineslot = SHAPESLOT[tactic][p->position >= 0 && p->position < 17 ? p->position : 0];
    });

    // In the team's frame: attacking toward +z.
    const int32_t rx = r->mover.x * dir, rz = r->mover.z * dir;
    const int32_t hw = g.halfwidth - 240;
    const int32_t zlimit = g.halflength - g.pitchlength / 3;
    const int32_t s = g.pitchwidth / 6;
    const bool wide = absi(rx) > g.penaltyareahalfwidth && rz > g.penaltyareafront;
    const int32_t inward = wide ? SUPPORT_INWARD : 0;
    const bool attacker = r->line == 4;
    PitchVector pts[4];
    for (int k = 0; k < 2; k++) {
        const int32_t sgn = k == 0 ? -1 : 1;
        int32_t x = rx + sgn * s, z = rz;
        // A point past the side limit is put on it, and the overshoot is turned into depth at
        // 21/8, at most s. With hw 1000 and x 1080 the 80 too many become 80 * 21 / 8 = 210 along
        // the pitch: forward for a holder who is no attacker and not past zlimit, otherwise back.
        if (absi(x) > hw) {
            const int32_t move = mini(((absi(x) - hw) * 21) / 8, s);
            z += !attacker && z <= zlimit ? move : -move;
            x = sgn * hw;
        } else {
            // Forward on the flank the holder stands on, back on the other.
            const int32_t step = (sgn * rx >= 0) ? s / 2 : -(s / 2);
            // Where the step would pass zlimit the point moves half of s further out to its side
            // instead, still kept inside hw.
            if (absi(z + step) > zlimit)
                x = maxi(-hw, mini(hw, x + sgn * (s / 2)));
            else
                z += step;
        }
        x -= x > 0 ? inward : x < 0 ? -inward : 0;
        pts[k] = {x, 0, z};
    }
    // The heading runs from the holder to the middle of the goal he attacks. The last two points
    // lie a quarter of halflength from him, turned by 85 to either side of it.
    const int32_t heading = calcheading(-rx, g.halflength - rz);
    for (int k = 0; k < 2; k++) {
        const PitchVector from = {rx, 0, rz};
        PitchVector p;
        calcpointahead(&from, &p, g.halflength / 4, heading + (k == 0 ? -85 : 85));
        // The height is not needed for a point on the ground, so y serves as a mark: -1 means
        // unused. An attacker on the ball leaves both of these unused and has only the two points
        // beside him.
        p.y = attacker || p.z > zlimit ? -1 : 0;
        pts[2 + k] = p;
    }
    // The furthest forward first; unused points last.
    for (int i = 1; i < 4; i++)
        for (int j = i; j > 0; j--) {
            const PitchVector& a = pts[j - 1];
            const PitchVector& c = pts[j];
            const bool swap = (a.y < 0 && c.y >= 0) || ((a.y < 0) == (c.y < 0) && c.z > a.z);
            if (!swap)
                break;
            const PitchVector t = pts[j - 1];
            pts[j - 1] = pts[j];
            pts[j] = t;
        }
    const int32_t place = r->position >= 0 && r->position < SQUADPLACES ? r->position : 0;
    for (int k = 0; k < 4; k++) {
        const PitchVector& p = pts[k];
        // The points are turned back to pitch coordinates only after sorting, because "further
        // forward" compares z in the team's frame. The y mark is copied along, so readers of
        // supportpoints can tell the unused ones.
        b.supportpoints[k] = {p.x * dir, p.y, p.z * dir};
        if (p.y < 0)
            continue;
        // The table names a player by his index in the list for each place of the holder, with k
        // running from the furthest forward point. An entry beyond the players on the pitch is
        // skipped and its point stays without a runner.
        const uint8_t i = b.supporttable[place][k];
        if (i < onpitch(b) && b.players[i])
            b.players[i]->lineslot = k;
    }
}

void updateline(int team)
{
    const MatchState& m = matchstate;
    MatchTeamBlock& b = block(team);
    // The toggle chooses the team: this runs for the one whose number differs from it,
    // countaroundball for the one whose number equals it. The two are never done for the same team
    // in the same step.
    if (team == m.updatetoggle)
        return;
    PlayerContext* k = b.inpossession;
    if (!k)
        return;
    const bool attacking = (b.teamflags & TEAMFLAG_ATTACKING) != 0;
    const PitchGeometry& g = m.pitch;
    // The place is never changed here, so it is what the position is restored from. An exchange or
    // a reduced position from the last pass is undone before the new one is worked out.
    k->position = k->homeposition = k->place;
    k->line = k->homeline;
    // The line from which a team-mate may trade places with the man on the ball, -1 for none. It
    // is midfield, or defence when he is deep in his own part: with a pitchlength of 4800, deeper
    // than 800, and for a keeper deeper than 1200.
    int32_t pull = -1;
    if (attacking && k != b.setpieceholders[0] &&
        (k->line != 4 || !inattackthird(b, k->mover.z) || b.tactic < 2)) {
        pull = 3;
        const int32_t dz = depth(b, k->mover.z);
        if (dz < -(g.pitchlength / 6) && (!iskeeper(k) || dz < -(g.pitchlength / 4)))
            pull = 2;
    }
    // The holder's own distance is the bar: a team-mate takes over his place only if he stands
    // strictly nearer to his own target than the holder does to his. The one with the smallest
    // distance wins.
    const int32_t bar = pull >= 0 ? formationdistance(k) : 0;

    const TeamShape& shape = aicurrentshape(b);
    // Both counts start at the full strength of the shape and go down by one for each player found
    // absent. They are stored at the end as the strength of the lines.
    int32_t d = shape.sweeper + shape.defence, mcount = shape.midfield;
    PlayerContext* swap = nullptr;
    int32_t best = bar;
    // A formation lookup never stops play: whether to look is known here.
    const bool pulling = inplay() && pull >= 0;
    eachof(b, [&](PlayerContext* p) {
        p->position = p->homeposition = p->place;
        p->line = p->homeline;
        p->flags &= ~PFLAG_TRAPFLAG;
        if (!pulling || p == k || p->line != pull)
            return;
        const int32_t dist = formationdistance(p);
        if (dist < best) {
            best = dist;
            swap = p;
        }
    });
    if (swap) {
        const int32_t kplace = k->place, kline = k->homeline;
        swap->position = swap->homeposition = kplace;
        swap->line = kline;
        k->position = k->homeposition = swap->place;
        k->line = swap->homeline;
    }

    if (inplay()) {
        eachof(b, [&](PlayerContext* p) {
            if (p->line == 4 || iskeeper(p) || !busy(b, p, k))
                return;
            // A busy defender with no man to mark counts as absent wherever he stands, and this
            // can bring the defence down to 0. The players measured by distance below always leave
            // at least one in their line.
            if (isdefender(p) && !p->markwork) {
                if (d > 0) {
                    d--;
                    p->flags |= PFLAG_TRAPFLAG;
                }
                return;
            }
            const int32_t line = p->line >= 0 && p->line < 5 ? p->line : 4;
            if (formationdistance(p) <= ABSENCE[line])
                return;
            if (isdefender(p) && d > 1) {
                d--;
                p->flags |= PFLAG_TRAPFLAG;
            } else if (p->line == 3 && mcount > 1) {
                mcount--;
                p->flags |= PFLAG_TRAPFLAG;
            }
        });
    }

    // The present players of a short line take its reduced positions.
    // In the order of their positions (of equal ones, in the list's order).
    auto reline = [&](bool defence, int32_t n, int32_t offset) {
        // REDUCEDLINE has rows for one to five players, so other counts leave the positions as
        // they are.
        if (n <= 0 || n > 5)
            return;
        PlayerContext* members[TEAMPLAYERS];
        int32_t count = 0;
        eachof(b, [&](PlayerContext* p) {
            if (p->position < 0 || p->position >= SQUADPLACES || (p->flags & PFLAG_TRAPFLAG))
                return;
            if (defence ? !isdefender(p) : p->line != 3)
                return;
            int32_t at = count++;
            for (; at > 0 && members[at - 1]->position > p->position; at--)
                members[at] = members[at - 1];
            members[at] = p;
        });
        // Three defenders left take the positions 3, 4 and 5 in order, and two midfielders take 3
        // + 5 = 8 and 5 + 5 = 10. Only homeposition changes; position keeps the value the sorting
        // used.
        for (int32_t taken = 0; taken < n && taken < count; taken++)
            members[taken]->homeposition = REDUCEDLINE[n][taken] + offset;
    };
    if (d < shape.sweeper + shape.defence)
        reline(true, d, 0);
    if (mcount < shape.midfield)
        reline(false, mcount, 5);
    b.defencecount = d;
    b.midfieldcount = mcount;
}

void countaroundball(int team)
{
    const MatchState& m = matchstate;
    MatchTeamBlock& b = block(team);
    if (team != m.updatetoggle)
        return;
    const int32_t ball = depth(b, aiball.position.z);
    b.goalsidecount = b.nearballcount = 0;
    eachof(b, [&](PlayerContext* p) {
        if (iskeeper(p) || (p->flags & PFLAG_GROUNDED) || injured(p))
            return;
        const int32_t z = depth(b, p->mover.z);
        // The two ranges overlap on purpose of the margins: with the ball at depth 500, below 548
        // is goal side and above 404 is near or ahead of it. A player at 450 is in both, so the
        // counts do not add up to the team.
        if (z < ball + 48)
            b.goalsidecount++;
        if (z > ball - 96)
            b.nearballcount++;
    });
}

// --- offside ------------------------------------------------------------------

int32_t offsidedepth(const PlayerContext* p, const PlayerContext* lastdefender)
{
    if (!p || !p->team)
        return 0;
    const MatchTeamBlock& b = *p->team;
    const int32_t at = depth(b, p->mover.z);
    if (at <= 0)
        return 0;
    // The line is the ball or the last defender, whichever is further forward. With the ball at
    // 1200, the defender at 1350 and the player at 1500 the result is 150; a player level with the
    // line gets 0. Without a last defender the ball alone decides.
    int32_t line = depth(b, aiball.position.z);
    if (lastdefender)
        line = maxi(line, depth(b, lastdefender->mover.z));
    return at > line ? at - line : 0;
}

void checkoffsidepass(PlayerContext* passer, const TargetVector* kick)
{
    const MatchState& m = matchstate;
    if (!passer || !passer->team || !passer->team->other || !kick || !offsideon() || offsidesuspended())
        return;
    MatchTeamBlock& b = *passer->team;
    MatchTeamBlock& o = *b.other;
    if (kick->dz * dirof(b) < 0)
        return;
    PlayerContext* mo = b.mostadvanced;
    if (!mo || inownhalf(b, mo->mover.z) || mo == passer || mo == m.selectedplayer)
        return;
    const PitchGeometry& g = m.pitch;
    const int32_t adx = absi(kick->dx), adz = absi(kick->dz);
    const bool outward = (kick->dx > 0) == (passer->mover.x > 0) && kick->dx != 0;
    // A kick that is long, at least four times as wide as deep, and goes toward the touchline on
    // the passer's own side is not judged as a pass.
    if (adx > g.pitchlength / 4 && adx >= 4 * adz && outward)
        return;

    PlayerContext* r = b.receiver;
    if (!r) {
        // The team-mate nearest where the kick ends, when he is near it.
        const PitchVector end = {aiball.position.x + kick->dx, 0, aiball.position.z + kick->dz};
        int32_t d = 0;
        PlayerContext* n = aifindnearest(&end, &d, &b, SEARCH_NOKEY);
        const int32_t length = teamdistance(kick->dx, kick->dz);
        // He counts as the receiver only within three quarters of the kick's length from its end:
        // for a kick of 400, within 300. Beyond that the pass has no known receiver.
        if (n && n != passer && d <= (length * 3) / 4)
            r = n;
    }
    // Nobody can be judged yet, so each player's margin at the moment of the kick is noted.
    // checkoffsidetouch decides when one of them reaches the ball.
    if ((aiball.flags & BALL_OWNSIDE) || !r) {
        bool any = false;
        eachof(b, [&](PlayerContext* p) {
            p->offsidemargin = offsidedepth(p, o.lastdefender);
            any = any || p->offsidemargin != 0;
        });
        if (any)
            b.teamflags |= TEAMFLAG_OFFSIDENOTED;
        return;
    }
    if (r->motion.chanflags & CHAN_NOBLOCK)
        return;
    // A depth of up to OFFSIDE_CALLDEPTH is let go at the kick.
    if (offsidedepth(r, o.lastdefender) <= OFFSIDE_CALLDEPTH)
        return;
    const int32_t s = mo->state;
    if (s == STATE_THROWING || s == STATE_CORNERTAKING || s == STATE_GOALKICKING || s == STATE_KEEPERHOLDING)
        return;
    reportoffside(mo);
}

void checkoffsidetouch(PlayerContext* player)
{
    if (!player || !player->team || !player->team->other)
        return;
    MatchTeamBlock& b = *player->team;
    MatchTeamBlock& o = *b.other;
    // A touch by this team ends what was noted for the opponents' last kick, so their margins are
    // wiped before anything else is decided.
    if (o.teamflags & TEAMFLAG_OFFSIDENOTED)
        eachof(o, [](PlayerContext* p) { p->offsidemargin = 0; });
    // Two moments have to agree: he was beyond the line when the ball was kicked, and he still is
    // as he touches it.
    if (player->offsidemargin != 0 && o.lastdefender && offsidedepth(player, o.lastdefender) != 0 && offsideon())
        reportoffside(player);
    // The margins are cleared only after the test above, which reads the toucher's. They serve for
    // a single touch.
    eachof(b, [](PlayerContext* p) { p->offsidemargin = 0; });
}

bool onsidehold(const PlayerContext* player, PitchVector* point)
{
    // The player must have a team and that team an opponent; neither is checked here.
    const MatchTeamBlock& b = *player->team;
    MatchTeamBlock& o = *b.other;
    // He holds back from his man, or else from the nearest opponent; only
    // whether that one is the opponents' receiver of a loose ball matters, so
    // with no such receiver it is enough that he has an opponent at all.
    if (const PlayerContext* ref = player->markwork) {
        if (ref == o.receiver && !aiballholder())
            return false;
    } else {
        const PitchVector at = playerposition(player);
        if (o.receiver && !aiballholder()) {
            if (aifindnearestisor(&at, &o, SEARCH_NOKEY, o.receiver))
                return false;
        } else if (!aihasnear(&at, &o, SEARCH_NOKEY)) {
            return false;
        }
    }
    const PitchGeometry& g = matchstate.pitch;
    const int32_t dir = dirof(b);
    // Never deeper than the front of his own goal area.
    const int32_t floor = -g.halflength + g.goalareadepth;
    const int32_t line = maxi(depth(b, aiball.position.z) + 32, floor);
    // A point beyond the line is drawn back to it, while one behind it is not pushed forward.
    int32_t z = mini(depth(b, point->z), line);
    // The shift applies to every point, also one that was already behind the line. Level 0 takes
    // 112 off, level 3 takes 16 off, and level 4 adds 16.
    z += 32 * b.levels[0] - 112;
    point->z = z * dir;
    return true;
}

void keeponsidehold(PlayerContext* player)
{
    // Works on a copy, so the mover's target stays untouched when onsidehold finds nothing to hold
    // back from.
    PitchVector t = player->mover.target;
    if (onsidehold(player, &t))
        settarget(&player->mover, &t);
}

void onsidetarget(const PlayerContext* player, const PitchVector* point, PitchVector* out)
{
    *out = *point;
    if (!player || !player->team || !player->team->other || !offsideon())
        return;
    // A point in the team's own half or on the halfway line cannot be offside and goes out
    // unchanged, in line with offsidedepth.
    if (depth(*player->team, point->z) <= 0)
        return;
    *out = onsideguard(player).apply(*point);
}
