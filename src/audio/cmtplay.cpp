// The commentary on the ball's play and around its owner: kicks and the
// checks that follow them, passes taken, shots, the woodwork, contacts, a
// player keeping the ball near goal, goalkeeper actions, tackles, stoppages,
// set pieces and goals. All of them share one play record.
//
// What the simulation keeps and these words read: the ball's last holder is
// the holder, else the player who had it before; its last toucher is the
// player who last struck it; the crossing point is where it last left the
// pitch; its marked path holds while the path it walks still has a goal
// ahead of it (the ball goes on toward its marked point); the stoppage record
// is the last reported challenge.
#include "audio/cmtinternal.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/referee.h"
#include "match/rules.h"
#include "match/teamsearch.h"
#include "match/controlmoves.h"
#include "match/keeper.h"

namespace {

// One record for the whole play. cmtsaykickstrike opens it for a kick, and the functions that
// answer the kick (receipt, shot, woodwork, keeper) read it. Clearing lastplay marks the kick as
// dealt with, and the said flags keep one event from being remarked twice before the next kick.
struct PlayRecord {
    PlayerContext* lastplay;
    int32_t strikekind;
    PitchVector strikestart;
    PitchVector target;
    int32_t checkdistance;
    int32_t corridorx[2], corridorz[2];
    bool shotsaid, keepersaid, stoppagesaid, shootoutkicksaid;
    int (*check)();
    uint32_t checkstart;
    uint32_t checkperiod;
    // Flag 0 comes from cmtsetplayflag. cmtsaykick and cmtkeeperaction raise flag 1 for a
    // goalkeeper's contact, and cmtsaykick raises flag 2 for an outfield player's contact in his
    // own third. owngoalwords chooses its words by them.
    uint32_t playflags[3];
    int32_t endofplay;
    uint32_t holdtime;
    int32_t holdinterval;
    int32_t holdzone;
    PlayerContext* lastgoalmouth;
    PlayerContext* runmarker;
    // 1 for the post and 2 for the bar, kept while the ball still goes in so that goalwords can
    // mention it; a new touch clears it.
    int32_t woodwork;
    bool markflag;
    // Tackles and stoppages.
    int32_t playcode;
    // 1 to 3 from TACKLEKINDS, 4 for a marked challenge with a code of 1 or more, 0 once
    // stoppagewords has used it, 255 at match start.
    int32_t tacklekind;
    int32_t tacklerstate;
    int32_t tacklecount;
    bool tackleinprogress;
    bool norepeat;
    PlayerContext* fu_tackler;
    PlayerContext* fu_victim;
    uint32_t fu_start;
    int32_t fu_delay;
    int32_t booked;
    bool advantage;   // the stoppage record's: our referee keeps none
    // Shoot-out kick remark.
    uint32_t so_high;
    uint32_t so_kicks;
};

PlayRecord pr;

int32_t playabsval(int32_t v)
{
    return v < 0 ? -v : v;
}

PitchVector playplaceof(const PlayerContext* p)
{
    return PitchVector{p->mover.x, p->mover.y, p->mover.z};
}

bool sameteam(const PlayerContext* a, const PlayerContext* b)
{
    return a && b && cmtteamof(a) == cmtteamof(b);
}

PlayerContext* lastholder()
{
    return aiball.holder ? aiball.holder : aiball.prevholder;
}

bool markedpath()
{
    const BallFlight& f = aiball.flight;
    // The goal's place is counted from step - count. With a goal stamp of 40, step 50 and count 20
    // it is 40 - 30 = 10 slots ahead; at step 70 it is -10, and the path no longer counts as
    // marked.
    const int32_t ahead = f.stamps[STAMP_GOAL] - (f.step - f.count);
    return f.stamps[STAMP_GOAL] >= 0 && ahead >= 0 && aigetballpathslot(&f, ahead) >= 0;
}

int32_t playballheight()
{
    return aiball.position.y > aiball.apexheight ? aiball.position.y : aiball.apexheight;
}

int32_t distance2d(const PitchVector& a, const PitchVector& b)
{
    return calcdistance2d(a.x - b.x, a.z - b.z);
}

// The middle of the goal a player's z lies toward.
PitchVector goalahead(int32_t z)
{
    return PitchVector{0, 0, z >= 0 ? matchstate.pitch.halflength : -matchstate.pitch.halflength};
}

int32_t boxline()
{
    // Compared with the absolute z, so one number serves both ends: half length 1000 and depth 300
    // give 700.
    return matchstate.pitch.halflength - matchstate.pitch.penaltyareadepth;
}

// Our simulation's out-of-pitch test lies on the touchline itself.
int32_t linemargin()
{
    return 0;
}

bool beyondsideline(int32_t x)
{
    return playabsval(x) > matchstate.pitch.halfwidth + linemargin();
}

bool travelled()
{
    return distance2d(aiball.position, pr.strikestart) >= pr.checkdistance;
}

bool insidecorridor(const PlayerContext* p)
{
    const int32_t x = p->mover.x, z = p->mover.z;
    return x > pr.corridorx[0] && x < pr.corridorx[1] && z > pr.corridorz[0] && z < pr.corridorz[1];
}

bool anyoneincorridor(const PlayerContext* kicker)
{
    for (int t = 0; t < 2; t++)
        for (uint32_t i = 0; i < matchstate.teams[t].onpitch && i < 11; i++) {
            const PlayerContext* p = matchstate.teams[t].players[i];
            if (p && p != kicker && insidecorridor(p))
                return true;
        }
    return false;
}

bool opponentneartarget(const PlayerContext* kicker)
{
    const MatchTeamBlock& other = matchstate.teams[cmtteamof(kicker) ^ 1];
    for (uint32_t i = 0; i < other.onpitch && i < 11; i++) {
        const PlayerContext* p = other.players[i];
        if (p && playabsval(p->mover.x - pr.target.x) < 72 && playabsval(p->mover.z - pr.target.z) < 72)
            return true;
    }
    return false;
}

bool trails(int team)
{
    return matchstate.score[team & 1] < matchstate.score[(team & 1) ^ 1];
}

// The checks after a kick, run by the module timer.
bool checkends(bool needplay)
{
    // Someone holding the ball or a cleared lastplay ends a check without words. The side-line
    // check passes false, so it can still speak when play has stopped.
    return aiball.holder || !pr.lastplay || (needplay && !cmtplayrunning());
}

// The words of a kick's side-line or upfield check: 127 after a first-time
// kick, else the check's own row, 79 after a run and, upfield, 77 unless the
// kicker's team trails; the kick goes into the touch history.
void checkwords(bool upfield)
{
    PlayerContext* k = pr.lastplay;
    cmtcrowdreact(7);
    cmtclearcandidates();
    if (pr.strikekind == 4) {
        cmtaddcandidate(127, CMT_NOFOLLOWUP, k);
        cmtnoteaction(k, upfield ? 1 : 2);
    } else {
        cmtaddcandidate(upfield ? 83 : 85, CMT_NOFOLLOWUP, k);
        // The touch history has to be read before cmtnoteaction below replaces the kicker's
        // action.
        if (cmttouchwas(1, k, 16))
            cmtaddcandidate(79, CMT_NOFOLLOWUP, k);
        if (upfield && !trails(cmtteamof(k)))
            cmtaddcandidate(77, CMT_NOFOLLOWUP, k);
        // Codes 11 and 12, like 2 above, tell cmtnotereceive, cmtwatchshot and cmtsaytaker that
        // this kick has had its words, so they stay silent.
        cmtnoteaction(k, upfield ? 11 : 12);
    }
    cmtsaybestcandidate();
}

// Speaks at once when the ball is over the line. Otherwise it waits for checkdistance and then
// speaks if the ball is above 178 or nobody stands in the corridor; with a low ball and someone in
// the way it keeps asking.
int sidelinecheck()
{
    if (checkends(false))
        return 1;
    if (beyondsideline(aiball.position.x)) {
        checkwords(false);
        return 1;
    }
    if (!travelled())
        return 0;
    if (playballheight() > 178 || !anyoneincorridor(pr.lastplay)) {
        checkwords(false);
        return 1;
    }
    return 0;
}

int upfieldcheck()
{
    if (checkends(true))
        return 1;
    if (!travelled())
        return 0;
    if (opponentneartarget(pr.lastplay))
        return 1;
    checkwords(true);
    return 1;
}

int longpasscheck()
{
    if (checkends(true))
        return 1;
    if (!travelled())
        return 0;
    if (!opponentneartarget(pr.lastplay)) {
        cmtsayrow(66, pr.lastplay);
        cmtnoteaction(pr.lastplay, 0);
    }
    return 1;
}

// There is room for one check, so arming a new one replaces the old. The first look comes after
// two of cmtunits, not at once.
void startcheck(int (*check)())
{
    pr.check = check;
    pr.checkstart = cmtnow();
    pr.checkperiod = 2 * cmtunits();
}

// Sets the kick target and arms the side-line or upfield check for a kick
// from the kicker's own third.
void armownthird(PlayerContext* k)
{
    const StrikeRecord& s = k->strike;
    pr.target = PitchVector{k->mover.x + s.aim.dx, 0, k->mover.z + s.aim.dz};
    // Half the aimed distance, shortened by 48 on an odd draw: an aim of 600 gives 300 or 252.
    pr.checkdistance = s.aim.distance / 2 - ((cmtgamerandom() & 1) ? 48 : 0);
    if (beyondsideline(pr.target.x) && playabsval(pr.target.z) <= boxline()) {
        const PitchVector& b = aiball.position;
        const int32_t px = pr.target.x > 0 ? matchstate.pitch.halfwidth + linemargin()
                                           : -(matchstate.pitch.halfwidth + linemargin());
        const int32_t dx = pr.target.x - b.x;
        // Finds where the straight line to the target crosses the touchline. With the ball at x
        // 100, z 0, the target at x 900, z 400 and half width 500, pz = 400 * 400 / 800 = 200, so
        // the corridor runs from x 100 to 500 and z -96 to 296. The 64-bit product avoids
        // overflow, and the dx test a division by zero.
        const int32_t pz = dx ? b.z + static_cast<int32_t>(int64_t(pr.target.z - b.z) * (px - b.x) / dx) : b.z;
        pr.corridorx[0] = b.x < px ? b.x : px;
        pr.corridorx[1] = b.x < px ? px : b.x;
        pr.corridorz[0] = (b.z < pz ? b.z : pz) - 96;
        pr.corridorz[1] = (b.z < pz ? pz : b.z) + 96;
        startcheck(sidelinecheck);
    } else if (playabsval(pr.target.z) <= 32 || (pr.target.z >= 0) != (k->mover.z >= 0)) {
        // Armed for a target within 32 of the halfway line or beyond it; a kick that stays further
        // back in the kicker's half gets no check.
        startcheck(upfieldcheck);
    }
}

// Timer callback set by cmtsaykickstrike. It reads lastplay when it fires, so a kick that was
// received in the meantime, or followed by an outfield player's kick, gets no words. Each path
// returns 1, which ends the timer.
int keeperlongkick()
{
    PlayerContext* k = pr.lastplay;
    if (!k || !cmtiskeeper(k))
        return 1;
    const StrikeRecord& s = k->strike;
    if (s.aim.distance <= 960 || !((k->mover.z > 0 && s.aim.dz < 0) || (k->mover.z < 0 && s.aim.dz > 0)))
        return 1;
    cmtclearcandidates();
    if (playabsval(s.aim.dz) > matchstate.pitch.halflength + 40)
        cmtaddcandidate(322, CMT_NOFOLLOWUP, k);
    cmtaddcandidate(323, CMT_NOFOLLOWUP, k);
    cmtsaybestcandidate();
    return 1;
}

bool crosstest(const PlayerContext* k, const PlayerContext* r)
{
    const PitchGeometry& g = matchstate.pitch;
    if (!(cmttouchwas(1, k, 0) || cmttouchwas(1, k, 10) || cmttouchwas(1, k, 4)) || !cmtinattackingthird(k))
        return false;
    if (playabsval(pr.strikestart.x) <= g.penaltyareahalfwidth)
        return false;
    if (!cmtinattackinghalf(r) || !cmtinpenaltyarea(r) || playabsval(r->mover.z) <= boxline())
        return false;
    // Turns the receiver's x so that the kicker's side is positive. A kick from x = -600 to a
    // receiver at x = -50 gives sx = 50. The range runs from the far edge of the goal area to the
    // near post.
    const int32_t sx = (pr.strikestart.x > 0 ? 1 : -1) * r->mover.x;
    return -g.goalareahalfwidth < sx && sx < g.goalhalfwidth;
}

bool ingoalarea(const PlayerContext* p)
{
    const PitchVector at = playplaceof(p);
    return isingoalareaofend(0, &at) || isingoalareaofend(1, &at);
}

void goodpasswords(PlayerContext* k, PlayerContext* r, int32_t band)
{
    if (cmtinattackingthird(r))
        cmtcrowdreact(0);
    // Past this point the kicker must still be the last holder, with the ball loose for 45 at most
    // and flag 0 down. The crowd reaction above does not depend on that.
    if (lastholder() != k || cmtloosetime() > 45 || pr.playflags[0])
        return;
    if (cmttouchwas(1, k, 6)) {
        cmtcrowdreact(0);
        return;
    }
    if (cmtiskeeper(k))
        return;
    if (pr.strikekind == 14) {
        cmtcrowdreact(0);
        cmtaddcandidate(61, CMT_NOFOLLOWUP, k);
    }
    if (cmttouchwas(1, k, 5)) {
        cmtcrowdreact(0);
        return;
    }
    if (crosstest(k, r)) {
        cmtcrowdreact(0);
        if (!ingoalarea(r))
            cmtaddcandidate(54, CMT_NOFOLLOWUP, k);
        // Recorded as the receiver's action so that goalwords can use row 29 if he scores.
        // cmtnotereceive calls cmtnotetouch afterwards, which leaves the entry alone because the
        // receiver is already at the head.
        cmtnoteaction(r, 15);
    }
    if (cmtinpenaltyarea(r))
        return;
    const int32_t dx = playabsval(r->mover.x - pr.strikestart.x), dz = playabsval(r->mover.z - pr.strikestart.z);
    if (!cmtinownthird(r) && dz > dx) {
        if (cmtinattackingthird(r)) {
            cmtaddcandidate(53, CMT_NOFOLLOWUP, k);
            if (band >= 3)
                cmtaddcandidate(52, CMT_NOFOLLOWUP, k);
            cmtcrowdreact(3);
        } else {
            cmtcrowdreact(0);
            cmtaddcandidate(49, CMT_NOFOLLOWUP, k);
        }
    }
    if (band == 3 && cmtinattackingthird(r)) {
        cmtcrowdreact(3);
        cmtaddcandidate(51, CMT_NOFOLLOWUP, k);
    }
    if (cmtinattackingthird(r)) {
        cmtcrowdreact(0);
        cmtaddcandidate(49, CMT_NOFOLLOWUP, k);
    }
}

int32_t foldturn(int32_t h)
{
    // A full turn is 1024, and the mask also wraps negative headings. 900 folds to -124, and -100
    // becomes 924 and then -100 again, so the size of the result is the smaller angle.
    h &= 1023;
    return h > 512 ? h - 1024 : h;
}

// A team-mate of the kicker was running on into the space the pass went to.
bool forwardrun(const PlayerContext* k, const PlayerContext* interceptor)
{
    // Looks for the team-mate whose direction from the kick lies closest to the interceptor's.
    // Candidates are outfield players in the attacking third, at least 96 further from halfway
    // than the interceptor and between 97 and 2399 from the kick. Below 114 of 1024, about 40
    // degrees, counts as a match; with no candidate best stays 1024 and the answer is false.
    const int32_t h = calcheading(interceptor->mover.x - pr.strikestart.x, interceptor->mover.z - pr.strikestart.z);
    const MatchTeamBlock& own = *k->team;
    int32_t best = 1024;
    for (uint32_t i = 0; i < own.onpitch && i < 11; i++) {
        const PlayerContext* m = own.players[i];
        if (!m || m == k || cmtiskeeper(m) || !cmtinattackingthird(m))
            continue;
        if (playabsval(m->mover.z) - playabsval(interceptor->mover.z) < 96)
            continue;
        const int32_t d = distance2d(playplaceof(m), pr.strikestart);
        if (d < 97 || d > 2399)
            continue;
        const int32_t diff = playabsval(foldturn(h - calcheading(m->mover.x - pr.strikestart.x, m->mover.z - pr.strikestart.z)));
        best = diff < best ? diff : best;
    }
    return best < 114;
}

void interceptionwords(PlayerContext* k, PlayerContext* i)
{
    if (cmtinownthird(i))
        cmtcrowdreact(0);
    PlayerContext* h = lastholder();
    if (cmtloosetime() > 60 || (h && (cmtiskeeper(h) || sameteam(h, i))))
        return;
    if (cmttouchwas(1, k, 5)) {
        cmtaddcandidate(88, CMT_NOFOLLOWUP, k);
        return;
    }
    if (!cmtinownthird(i) || pr.markflag)
        return;
    // The interceptor gets 84 when he cut off a run, otherwise 80 if outside the penalty area. Row
    // 89 goes to the kicker, for a pairing over 1920 in his team's oppdist table.
    if (forwardrun(k, i))
        cmtaddcandidate(84, CMT_NOFOLLOWUP, i);
    else if (!cmtinpenaltyarea(i))
        cmtaddcandidate(80, CMT_NOFOLLOWUP, i);
    const int32_t pair = k->team->oppdist[k->index % TEAMPLAYERS][i->index % TEAMPLAYERS];
    if (pair > 1920 && !cmtinpenaltyarea(i))
        cmtaddcandidate(89, CMT_NOFOLLOWUP, k);
}

// Crossing class of the crossing point: 4, 3, 1 for within the goal area's
// half width, within the penalty area's, wider.
int32_t crossingclass()
{
    const int32_t x = playabsval(aiball.outpoint.x);
    if (x <= matchstate.pitch.goalareahalfwidth)
        return 4;
    if (x <= matchstate.pitch.penaltyareahalfwidth)
        return 3;
    return 1;
}

void targetwords(PlayerContext* s)
{
    const PitchGeometry& g = matchstate.pitch;
    const PitchVector at = playplaceof(s);
    const PitchVector goal = goalahead(at.z);
    const int32_t band = cmtband(1, 3, distance2d(at, goal));
    const int32_t cls = crossingclass();
    const int32_t crossbar = g.goalheight + 32;
    const bool attacking = cmtinattackingthird(s);
    const bool ontarget = playabsval(aiball.outpoint.x) <= g.goalhalfwidth;
    if (attacking && ontarget) {
        cmtaddcandidate(cmttouchwas(1, s, 4) || cmttouchwas(1, s, 3) || cmttouchwas(1, s, 1) ? 129 : 36,
                        CMT_NOFOLLOWUP, s);
        if (aiball.outpoint.y <= crossbar)
            cmtaddcandidate(43, CMT_NOFOLLOWUP, s);
        cmtrate(2, s);
    } else if (attacking) {
        if (cmttouchwas(1, s, 4) || cmttouchwas(1, s, 3) || cmttouchwas(1, s, 1))
            return;
        constexpr int16_t SPEEDROWS[5] = {34, 34, 35, 35, 41};
        if (band <= 3)
            cmtaddcandidate(SPEEDROWS[cmtspeedband() & 3], CMT_NOFOLLOWUP, s);
    }
    PlayerContext* k = aigetteamkeeper(&matchstate.teams[cmtteamof(s) ^ 1]);
    if (k && attacking && cmtinpenaltyarea(s)) {
        const PitchVector kat = playplaceof(k);
        if (distance2d(at, goal) <= distance2d(kat, goal)) {
            if (cls > 1 || playballheight() > crossbar)
                cmtaddcandidate(41, CMT_NOFOLLOWUP, s);
            else
                cmtaddcandidate(37, CMT_NOFOLLOWUP, s);
            cmtaddcandidate(110, CMT_NOFOLLOWUP, s);
        }
    }
    if (cls <= 1 && aiball.outpoint.y <= crossbar) {
        const int t = cmtteamof(s);
        const int32_t diff = static_cast<int32_t>(matchstate.score[t ^ 1]) - static_cast<int32_t>(matchstate.score[t]);
        // diff is the shooter's deficit: level gives 0 and 1-2 down gives 1, the two cases that
        // let row 44 in.
        if (attacking && diff >= 0 && diff <= 1)
            cmtaddcandidate(44, CMT_NOFOLLOWUP, s);
        if (band >= 3 && !cmttouchwas(1, nullptr, 5))
            cmtaddcandidate(45, CMT_NOFOLLOWUP, s);
        cmtrate(2, s);
    }
    if (attacking && pr.strikekind == 5)
        cmtaddcandidate(46, CMT_NOFOLLOWUP, s);
}

void shotwords(PlayerContext* s)
{
    // Cleared before any of the returns below, so a shot is judged once even when nothing is said.
    // The parameter s is a copy of the pointer and keeps the shooter.
    pr.lastplay = nullptr;
    pr.playflags[0] = 0;
    if (!cmtplayrunning() || pr.playflags[1] || pr.playflags[2] || cmtiskeeper(s))
        return;
    if (!cmttouchwas(1, s, 7) && cmtinownthird(s))
        return;
    if (playabsval(aiball.outpoint.x) > matchstate.pitch.halfwidth / 2)
        return;
    cmtclearcandidates();
    if (playabsval(aiball.outpoint.x) <= matchstate.pitch.penaltyareahalfwidth)
        cmtcrowdreact(6);
    PlayerContext* h = lastholder();
    if (h && cmtiskeeper(h))
        return;
    if (cmttouchwas(1, s, 7))
        cmtaddcandidate(playabsval(aiball.outpoint.x) <= matchstate.pitch.goalhalfwidth ? 498 : 499, 383, s);
    else
        targetwords(s);
    cmtsaybestcandidate();
}

void shootoutshotwords()
{
    pr.shotsaid = true;
    PlayerContext* h = lastholder();
    if (!cmtplayrunning() || (h && cmtiskeeper(h)) || markedpath())
        return;
    cmtcrowdreact(6);
    cmtclearcandidates();
    cmtaddcandidate(playabsval(aiball.outpoint.x) <= matchstate.pitch.goalhalfwidth ? 498 : 499, 383, nullptr);
    cmtsaybestcandidate();
}

// The shooter of a ball that left the pitch or met the woodwork.
PlayerContext* shooter()
{
    if (markedpath())
        return nullptr;
    PlayerContext* t = aiball.owner;
    if (!t || aiball.speed <= (8 << 16))
        return nullptr;
    // The team whose own half the ball is in: the one defending that end.
    const int endside = aiball.position.z >= 0 ? 1 : 0;
    // Side 0 defends negative z. With the ball at z = 300 endside is 1, so a side 0 owner is the
    // shooter and a side 1 owner gives null.
    return cmtsideof(t) == endside ? nullptr : t;
}

void woodwork(int32_t rowa, int32_t rowb, int32_t mark)
{
    if (pr.shotsaid || pr.keepersaid || cmtscoreremarkpending())
        return;
    if (cmtisshootout()) {
        if (markedpath())
            return;
        cmtcrowdreact(6);
        pr.shotsaid = true;
        cmtclearcandidates();
        cmtaddcandidate(rowa, CMT_NOFOLLOWUP, cmtlastpossessor());
        cmtaddcandidate(rowb, CMT_NOFOLLOWUP, cmtlastpossessor());
        cmtsaybestcandidate();
        return;
    }
    PlayerContext* s = shooter();
    // The fallback works for a ball that is not going in, as shooter gives null on a marked path;
    // a ball going in needs a kick still on record.
    if (!pr.lastplay)
        pr.lastplay = s;
    if (!pr.lastplay)
        return;
    // The ball goes in off the frame: say nothing and leave the mark for goalwords, whose rows 227
    // and 228 cover it.
    if (markedpath()) {
        pr.woodwork = mark;
        pr.lastplay = nullptr;
        return;
    }
    PlayerContext* k = pr.lastplay;
    cmtcrowdreact(6);
    cmtclearcandidates();
    cmtaddcandidate(rowa, CMT_NOFOLLOWUP, k);
    if (!cmttouchwas(1, k, 7)) {
        cmtaddcandidate(40, CMT_NOFOLLOWUP, k);
        cmtaddcandidate(rowb, CMT_NOFOLLOWUP, k);
    }
    cmtsaybestcandidate();
    pr.lastplay = nullptr;
}

// ---- goalkeepers ----------------------------------------------------------------------

// Save styles of the keeper's save moves 0..15; a move past the table has
// style 0.
constexpr uint8_t SAVESTYLES[16] = {0, 2, 2, 1, 2, 2, 2, 1, 0, 1, 2, 2, 1, 0, 1, 2};
// Tackle kinds by play code 0..3 and the tackler's approach 0..3; a code or
// approach past the table gives kind 1.
constexpr uint8_t TACKLEKINDS[4][4] = {{1, 1, 1, 1}, {1, 1, 2, 1}, {1, 2, 2, 1}, {2, 3, 3, 2}};

int32_t savestyle(const PlayerContext* keeper)
{
    const int32_t move = aigetsavemove(cmtteamof(keeper));
    return move >= 0 && move < 16 ? SAVESTYLES[move] : 0;
}

// Looks two entries back, so the kicker's action is still found when one later touch has entered
// the history.
bool touchedwith(const PlayerContext* p, int32_t a)
{
    return cmttouchwas(1, p, a) || cmttouchwas(2, p, a);
}

bool crossclaim(const PlayerContext* keeper, const PlayerContext* shooter)
{
    const PlayerContext* r = shooter ? shooter->team->receiver : nullptr;
    if (!shooter || !r || sameteam(keeper, shooter) || !sameteam(r, shooter) || markedpath() ||
        !crosstest(shooter, r))
        return false;
    const int32_t dk = distance2d(playplaceof(keeper), playplaceof(shooter));
    const int32_t dr = distance2d(playplaceof(r), playplaceof(shooter));
    // The goalkeeper may be up to 15 further from the kicker than the receiver: 510 against 500 is
    // a claim, 520 is not.
    return dk < dr || dk - dr < 16;
}

void shootoutsavewords(PlayerContext* keeper)
{
    cmtclearcandidates();
    pr.keepersaid = true;
    cmtsetkeeperholdstage(0);
    const int32_t style = savestyle(keeper);
    if (style == 1 || style == 2) {
        cmtcrowdreact(6);
        cmtaddcandidate(485, CMT_NOFOLLOWUP, keeper);
    } else {
        cmtaddcandidate(484, CMT_NOFOLLOWUP, keeper);
    }
    cmtsaybestcandidate();
}

void sayone(int32_t row, int32_t followup, PlayerContext* p)
{
    cmtaddcandidate(row, followup, p);
    cmtsaybestcandidate();
}

void keeperclearance(PlayerContext* keeper, bool smother)
{
    if (!keeper || (aiball.flags & (1u << 1)) || sameteam(cmtlastpossessor(), keeper))
        return;
    cmtcountsave(keeper);
    pr.playflags[0] = 0;
    cmtclearcandidates();
    if (smother)
        cmtcrowdreact(6);
    sayone(smother ? 706 : 514, CMT_NOFOLLOWUP, keeper);
}

// ---- tackles and stoppages ---------------------------------------------------------

// At a team's fifth foul exactly (outside English classic matches) the hold
// of a period's end gives way and the fouls are remarked (not in the
// tournament's last match); true when that was the word.
bool fifthfoul(const PlayerContext* o)
{
    // cmtschedulefollowup raises the count before the timer runs, so the fifth foul reads 5 here
    // and a sixth goes the usual way.
    if ((matchstate.gametype == GAMETYPE_CLASSIC && cmtspeechlanguage() == 0) || cmtfouls(cmtteamof(o)) != 5)
        return false;
    // The hold must end first, or the remark would go into a held slot.
    cmtsethold(0);
    if (matchstate.gametype != 8)
        cmtsayrow(1029, nullptr);
    return true;
}

// Timer callback that runs after the delay chosen by cmtschedulefollowup and reads the foul record
// as it stands then. Each path returns 1, so it runs once.
int stoppagewords()
{
    const FoulRecord& f = aifoul;
    PlayerContext* o = f.offender;
    if (!o)
        return 1;
    cmtclearcandidates();
    const int32_t state = f.outcome;
    // Outcome 0 gets words in one case: a code above 1, the victim as last holder, and the ball
    // loose outside the penalty area.
    if (state == 0 && pr.playcode > 1 && !aiball.holder && lastholder() == f.victim &&
        !isinpenaltyarea(&aiball.position)) {
        cmtaddcandidate(9, CMT_NOFOLLOWUP, nullptr);
        cmtaddcandidate(96, CMT_NOFOLLOWUP, nullptr);
        cmtsaybestcandidate();
        cmtcrowdreact(pr.playcode == 3 ? 4 : 12);
        return 1;
    }
    if (!(matchstate.optionflags & MATCHOPT_BOOKINGS) || state == 0 || pr.stoppagesaid)
        return 1;
    pr.stoppagesaid = true;
    switch (f.kind) {
    case 0:
        // Rows 58 and 59 are tackle remarks of cmtsaytackle; after one of them this kind adds
        // nothing.
        if (cmtlastsaidrow() != 58 && cmtlastsaidrow() != 59) {
            if (f.victim && cmtinattackingthird(f.victim) &&
                playabsval(f.position.z) > matchstate.pitch.pitchlength / 6 + 128)
                cmtaddcandidate(20, CMT_NOFOLLOWUP, o);
            if (pr.playcode > 1 && pr.tacklekind == 4)
                cmtaddcandidate(131, CMT_NOFOLLOWUP, o);
            cmtaddcandidate(19, CMT_NOFOLLOWUP, o);
        }
        break;
    case 1:
        if (o->matchrec && (o->matchrec->recflags & (1u << 3))) {
            if (!fifthfoul(o))
                cmtsayrow(466, nullptr);
        } else {
            cmtaddcandidate(10, CMT_NOFOLLOWUP, o);
        }
        break;
    default: {
        // The fifth-foul remark replaces the others; the list is still empty then, so the final
        // call says nothing more.
        if (fifthfoul(o))
            break;
        if (pr.booked) {
            cmtsayrow(466, nullptr);
            break;
        }
        const int32_t diff = static_cast<int32_t>(matchstate.score[0]) - static_cast<int32_t>(matchstate.score[1]);
        const uint32_t period = matchstate.periodnumber;
        if (((diff == 0 || diff == 1) && period >= 2) || (period == 1 && cmtperiodphase() >= 2))
            cmtaddcandidate(11, 97, o);
        if (matchstate.teams[cmtteamof(o)].onpitch == 11)
            cmtaddcandidate(12, CMT_NOFOLLOWUP, o);
        if (f.victim && !cmtiskeeper(f.victim)) {
            if (pr.tacklekind == 4)
                cmtaddcandidate(225, CMT_NOFOLLOWUP, o);
            if (pr.tacklekind <= 2)
                cmtaddcandidate(226, CMT_NOFOLLOWUP, o);
        } else if (f.victim) {
            cmtaddcandidate(225, CMT_NOFOLLOWUP, o);
        }
        // Row 11 can be listed twice, with follow-up 97 and without. Both copies tie on times
        // said, so the draw may take either.
        cmtaddcandidate(11, CMT_NOFOLLOWUP, o);
        break;
    }
    }
    pr.tacklekind = 0;
    cmtsaybestcandidate();
    return 1;
}

// ---- goals -------------------------------------------------------------------------

void owngoalwords(PlayerContext* keeper, PlayerContext* scorer)
{
    PlayerContext* lastposs = cmtlastpossessor();
    if (scorer == keeper && keeper == pr.lastplay) {
        cmtaddcandidate(229, 378, keeper);
        pr.playflags[1] = 0;
        cmtsaybestcandidate();
        cmtrate(0, scorer);
        pr.playflags[0] = 0;
        return;
    }
    if ((pr.playflags[1] && keeper != pr.lastplay) ||
        (pr.playflags[0] && (keeper == lastposs || keeper == lastholder()))) {
        cmtsayrow(230, scorer);
        pr.playflags[1] = pr.playflags[0] = 0;
        return;
    }
    // A deflection: flag 2 from cmtsaykick, or neither the last kicker nor the last possessor
    // belongs to the defending team. sameteam is false for a null player, so an empty lastplay
    // counts as not theirs.
    if (pr.playflags[2] || (!sameteam(pr.lastplay, keeper) && !sameteam(lastposs, keeper))) {
        cmtaddcandidate(315, 104, scorer);
        cmtsaybestcandidate();
        pr.playflags[2] = pr.playflags[0] = 0;
        return;
    }
    const int32_t fromline = matchstate.pitch.halflength - playabsval(scorer->mover.z);
    // An outfield player more than 32 from the goal line, an action 10 or a fast ball gives row
    // 229 and a rating of 0; otherwise the scorer gets row 314 and a 1. With half length 1000, z =
    // 960 is 40 from the line.
    if ((!cmtiskeeper(scorer) && fromline > 32) || cmttouchwas(1, scorer, 10) || cmtspeedband() >= 3) {
        cmtaddcandidate(229, 378, scorer);
        cmtsaybestcandidate();
        cmtrate(0, scorer);
    } else {
        cmtaddcandidate(314, 104, scorer);
        cmtsaybestcandidate();
        cmtrate(1, scorer);
    }
    cmtrate(1, keeper);
    pr.playflags[0] = 0;
}

// Special cases come first. Those that return settle the words at once, while rows 91, 92 and 32
// just join the list and compete with whatever is added further down.
void goalwords(PlayerContext* keeper, PlayerContext* scorer)
{
    const PitchGeometry& g = matchstate.pitch;
    const PitchVector kat = playplaceof(keeper);
    if (cmttouchwas(1, scorer, 7)) {
        cmtaddcandidate(491, 379, scorer);
        const int32_t ox = aiball.outpoint.x;
        // The ball must cross more than 32 from the middle and at least 32 from the goalkeeper.
        // Left and right depend on the end: crossing at x = -100 against a goalkeeper at x = 0
        // gives 497 at positive z and 496 at negative z.
        if (playabsval(ox) > 32 && playabsval(ox - kat.x) >= 32)
            cmtaddcandidate((ox < kat.x && kat.z > 0) || (ox > kat.x && kat.z < 0) ? 497 : 496, 379, scorer);
        cmtrate(4, scorer);
        cmtrate(2, keeper);
        cmtsaybestcandidate();
        pr.playflags[0] = 0;
        return;
    }
    if (cmttouchwas(1, scorer, 6)) {
        cmtaddcandidate(23, 377, scorer);
        cmtsaybestcandidate();
        return;
    }
    if (cmttouchwas(1, scorer, 4) || cmttouchwas(1, scorer, 3) || cmttouchwas(1, scorer, 1)) {
        cmtaddcandidate(90, 107, scorer);
        cmtsaybestcandidate();
        return;
    }
    PlayerContext* holder = aiball.holder;
    // One holder for 180 ticks or more counts as a long run, as does action 10 from cmtgoalmouth
    // when flag 0 is down.
    const bool longrun = holder && matchstate.matchticks - static_cast<uint32_t>(aiball.holdertick) >= 180;
    if (longrun || (cmttouchwas(1, scorer, 10) && !pr.playflags[0])) {
        cmtaddcandidate(31, 318, scorer);
        cmtsaybestcandidate();
        return;
    }
    // Action 15 was put on the receiver of a cross by goodpasswords; the second entry covers a
    // touch by somebody else in between.
    if (cmttouchwas(1, scorer, 15) || cmttouchwas(2, scorer, 15)) {
        cmtaddcandidate(29, 106, scorer);
        cmtsaybestcandidate();
        return;
    }
    if (cmttouchwas(1, scorer, 5))
        cmtaddcandidate(91, 377, scorer);
    // High and wide in the goal: with a goal height of 90 and a half width of 120, the ball must
    // cross at 60 or higher and 60 or more from the middle.
    if (aiball.outpoint.y >= g.goalheight * 2 / 3 && playabsval(aiball.outpoint.x) >= g.goalhalfwidth / 2 &&
        aiball.speed > (12 << 16))
        cmtaddcandidate(92, 377, scorer);
    if (pr.woodwork == 2 || pr.woodwork == 1) {
        cmtaddcandidate(pr.woodwork == 2 ? 227 : 228, CMT_NOFOLLOWUP, scorer);
        pr.woodwork = 0;
        cmtsaybestcandidate();
        return;
    }
    const int t = cmtteamof(scorer);
    const int32_t lead = static_cast<int32_t>(matchstate.score[t]) - static_cast<int32_t>(matchstate.score[t ^ 1]);
    if (lead == 1 && matchstate.teams[t].onpitch == 10 && matchstate.teams[t ^ 1].onpitch == 11)
        cmtaddcandidate(32, CMT_NOFOLLOWUP, scorer);
    if (lead >= 0 && lead <= 1 && matchstate.periodnumber == 1 && cmtperiodphase() >= 2) {
        cmtaddcandidate(33, CMT_NOFOLLOWUP, scorer);
        cmtsaybestcandidate();
        return;
    }
    if (aiball.speed < (8 << 16)) {
        cmtaddcandidate(22, 103, scorer);
        cmtsaybestcandidate();
        return;
    }
    const PitchVector defended{0, 0, cmtsideof(keeper) == 0 ? -g.halflength : g.halflength};
    const int32_t s = cmtband(0, 3, distance2d(playplaceof(scorer), defended));
    if (aiball.speed >= (25 << 16))
        cmtaddcandidate(312, 377, scorer);
    if (s >= 4) {
        cmtaddcandidate(311, 316, scorer);
        cmtsaybestcandidate();
        return;
    }
    // Twice the goal's half width is its full width, so row 313 needs the goalkeeper a whole goal
    // away from where the ball crossed.
    const int32_t e = distance2d(aiball.outpoint, kat);
    if (e >= 2 * g.goalhalfwidth)
        cmtaddcandidate(313, 320, scorer);
    if (s >= 3 || cmtspeedband() >= 3)
        cmtaddcandidate(30, 377, scorer);
    cmtaddcandidate(21, 377, scorer);
    cmtsaybestcandidate();
    pr.playflags[0] = 0;
    cmtrate(4, scorer);
    cmtrate(1, keeper);
}

}  // namespace

void cmtplaymatchreset()
{
    // The code 255 set below lies past the four-entry chance table, so cmtcrowdfoulreact stays
    // quiet until a challenge has set a code.
    pr = PlayRecord{};
    pr.playcode = 255;
    pr.tacklekind = 255;
    pr.tacklerstate = 255;
}

void cmtplayperiodreset()
{
    pr.check = nullptr;
    pr.fu_tackler = pr.fu_victim = nullptr;
}

void cmtplayupdate()
{
    // The check's clock restarts only when it answers 0, so it is asked once per checkperiod until
    // it ends.
    if (pr.check && cmtnow() - pr.checkstart >= pr.checkperiod) {
        if (pr.check())
            pr.check = nullptr;
        else
            pr.checkstart = cmtnow();
    }
}

// Flag 2 falls at each call, flags 0 and 1 only when asked; the touch history spares them when a
// goalkeeper becomes the new toucher.
void cmtclearplayflags(int onetwo)
{
    if (onetwo)
        pr.playflags[0] = pr.playflags[1] = 0;
    pr.playflags[2] = 0;
}

void cmtclearwoodwork()
{
    pr.woodwork = 0;
}

uint32_t cmtplayflagone()
{
    return pr.playflags[0];
}

int32_t cmtendofplaycode()
{
    return pr.endofplay;
}

void cmtclearrunmarker()
{
    pr.runmarker = nullptr;
    pr.holdtime = 0;
}

void cmtsetplayflag()
{
    pr.playflags[0] = 1;
}

void cmtsetbooked(int32_t flag)
{
    pr.booked = flag;
}

void cmtsayoffside(PlayerContext*) {}

// Opens the play record for a kick. The earlier kick's said flags and its check are dropped first,
// then the aim and the last recorded action decide which check, if any, watches the ball.
void cmtsaykickstrike(PlayerContext* player, int32_t strikekind)
{
    if (!player)
        return;
    pr.lastplay = player;
    pr.strikekind = strikekind;
    pr.strikestart = aiball.position;
    pr.shotsaid = pr.keepersaid = pr.stoppagesaid = pr.shootoutkicksaid = false;
    pr.check = nullptr;
    const StrikeRecord& s = player->strike;
    if (strikekind == 4) {
        if (cmtinownthird(player)) {
            armownthird(player);
        } else {
            pr.target = PitchVector{player->mover.x + s.aim.dx, 0, player->mover.z + s.aim.dz};
            pr.checkdistance = s.aim.distance / 2 - ((cmtgamerandom() & 1) ? 48 : 0);
            const bool forward = cmtsideof(player) == 0 ? s.aim.dz > 0 : s.aim.dz < 0;
            // A long pass has to go forward, more along the pitch than across, by more than 240,
            // and reach band 2. Side 0 plays toward positive z.
            if (playabsval(s.aim.dz) > playabsval(s.aim.dx) && playabsval(s.aim.dz) > 240 && forward &&
                cmtband(1, 3, s.aim.distance) >= 2 && !cmtinpenaltyarea(player))
                startcheck(longpasscheck);
        }
        cmtnoteaction(player, 4);
        return;
    }
    if (cmttouchwas(1, player, 13)) {
        cmtaddtimer(keeperlongkick, 60);
        return;
    }
    if (cmttouchwas(1, player, 6))
        return;
    if (!cmtiskeeper(player) && cmtinownthird(player))
        armownthird(player);
}

void cmtnotereceive(PlayerContext* receiver)
{
    PlayerContext* k = pr.lastplay;
    // Taken off the record before any return, so one kick is judged by one receipt.
    pr.lastplay = nullptr;
    if (!k || !receiver || !cmtplayrunning())
        return;
    // These actions mean checkwords has already spoken of the kick. The receiver is then not
    // entered in the history either, so the action stays in place for cmtwatchshot.
    for (int32_t a : {11, 12, 2})
        if (cmttouchwas(1, k, a) || cmttouchwas(2, k, a))
            return;
    if (receiver == k) {
        cmtnoteaction(receiver, 0);
        return;
    }
    const bool mates = sameteam(k, receiver);
    if (cmtiskeeper(k) && mates && cmtinattackinghalf(receiver))
        cmtcrowdreact(0);
    const int32_t band = cmtband(1, 3, distance2d(pr.strikestart, playplaceof(receiver)));
    if (!cmtiskeeper(k) && !cmtiskeeper(receiver) && !cmttouchwas(1, k, 9) && band > 1) {
        cmtclearcandidates();
        PlayerContext* h = lastholder();
        if (mates)
            goodpasswords(k, receiver, band);
        else if (h && !sameteam(h, receiver))
            interceptionwords(k, receiver);
        cmtsaybestcandidate();
    }
    // Comes last because the words above look for the kicker at the head of the history.
    cmtnotetouch(receiver);
}

void cmtwatchshot()
{
    if (pr.shotsaid)
        return;
    if (cmtisshootout()) {
        shootoutshotwords();
        return;
    }
    PlayerContext* h = aiball.holder;
    const bool wideofbox = playabsval(aiball.outpoint.x) > matchstate.pitch.penaltyareahalfwidth;
    // A held ball gets a crowd reaction at most; shotsaid stays down, so the shot can still be
    // judged once the ball is loose.
    if (h) {
        if (!wideofbox && cmtinattackinghalf(h))
            cmtcrowdreact(6);
        return;
    }
    PlayerContext* s = shooter();
    if (!s && !pr.playflags[0]) {
        if (!wideofbox && pr.lastplay && cmtinattackinghalf(pr.lastplay))
            cmtcrowdreact(6);
        return;
    }
    if (!pr.lastplay)
        pr.lastplay = s;
    if (!pr.lastplay)
        return;
    for (int32_t a : {11, 5, 12, 2})
        if (cmttouchwas(1, nullptr, a))
            return;
    // Raised first: whatever shotwords decides, the shot is not judged again before the next
    // strike.
    pr.shotsaid = true;
    shotwords(pr.lastplay);
}

void cmtsaypost()
{
    woodwork(38, 108, 1);
}

void cmtsaybar()
{
    woodwork(39, 109, 2);
}

// Sorts out a contact after a kick. A team-mate's touch or an unflagged ball just closes the kick;
// an opponent's contact with a flagged ball can be kept in flag 1 or 2 for owngoalwords.
void cmtsaykick(PlayerContext* player)
{
    if (!player || !pr.lastplay)
        return;
    if (sameteam(player, pr.lastplay)) {
        pr.markflag = false;
        pr.lastplay = nullptr;
        return;
    }
    // The kick stays open here, as lastplay is not cleared: a ball off the wall can still become a
    // shot.
    if (cmttouchwas(1, pr.lastplay, 6)) {
        // A free kick into the wall.
        if (!markedpath() && pr.markflag && cmtismarked(player))
            cmtsayrow(81, player);
        pr.markflag = false;
        return;
    }
    if (!pr.playflags[0]) {
        pr.markflag = false;
        pr.lastplay = nullptr;
        return;
    }
    if (cmtiskeeper(player)) {
        pr.playflags[1] = 1;
    } else if (!markedpath() && cmtinownthird(player)) {
        cmtsayrow(78, player);
        cmtcrowdreact(6);
        pr.playflags[2] = 1;
    }
    pr.markflag = false;
    pr.lastplay = nullptr;
}

// Each call adds cmtunits to holdtime while the player runs at goal from outside the penalty area.
// At the drawn interval he may be named, and action 10 is noted for goalwords and crosstest.
void cmtgoalmouth(PlayerContext* player)
{
    if (!player || pr.playflags[0] || cmtinpenaltyarea(player) || cmtiskeeper(player) ||
        !cmtinattackinghalf(player))
        return;
    const int32_t vx = player->mover.velocity.dx, vz = player->mover.velocity.dz;
    const bool toward = player->mover.z > 0 ? vz >= 0 : player->mover.z < 0 ? vz <= 0 : true;
    if (playabsval(vz) <= playabsval(vx) || !toward)
        return;
    pr.holdtime += cmtunits();
    cmtclearcandidates();
    // An interval of 0 means it has been used up and must be drawn again. Each zone has a pair of
    // bounds, 8 further on than the last zone's: zone 3 reads at 404 + 24 = 428 and at 432.
    if (cmtpitchzone() != pr.holdzone || pr.holdinterval == 0) {
        pr.holdzone = cmtpitchzone();
        const uint32_t o = 404 + static_cast<uint32_t>(pr.holdzone & 7) * 8;
        pr.holdinterval = cmtdrawwindow(cmtphrase32(o), cmtphrase32(o + 4));
    }
    if (static_cast<int32_t>(pr.holdtime) >= pr.holdinterval) {
        pr.holdinterval = 0;
        cmtsaynameforced(player);
        cmtnoteaction(player, 10);
        if (player != pr.lastgoalmouth) {
            pr.lastgoalmouth = player;
            cmtaddcandidate(63, CMT_NOFOLLOWUP, player);
            cmtaddcandidate(60, CMT_NOFOLLOWUP, player);
            if (cmtinattackingthird(player))
                cmtcrowdreact(8);
        }
    }
    cmtsaybestcandidate();
}

void cmtcrowdreactkeeper(PlayerContext* keeper)
{
    if (!keeper)
        return;
    const int team = cmtteamof(keeper);
    if (cmtisshootout() || matchstate.gametype == GAMETYPE_SHOOTOUT) {
        cmtcrowdreact(team == 0 ? 5 : 14);
        return;
    }
    if (cmtspeedband() <= 2 || (pr.lastplay && !cmtinattackingthird(pr.lastplay)))
        cmtcrowdreact(15);
    else
        cmtcrowdreact(team == 0 ? 5 : 14);
}

void cmtschedulefollowup(PlayerContext* offender)
{
    cmtsetfollowupkind(0);
    const FoulRecord& f = aifoul;
    if (!offender || f.outcome == 3 || !f.victim || matchstate.gametype == GAMETYPE_PRACTICE)
        return;
    int32_t delay = 11;
    // The foul is counted now, not in the timer, because fifthfoul reads the count when
    // stoppagewords runs. Outcome 0 waits 11 ticks; otherwise kind 0 waits 60 and the other kinds
    // 180.
    if (f.outcome != 0) {
        if (f.kind == 2)
            cmtcountfoul(cmtteamof(offender));
        delay = f.kind == 0 ? 60 : 180;
    }
    cmtaddtimer(stoppagewords, delay);
}

// Speaks of a tackle some ticks after it, if the ball is where the tackle should have left it:
// kind 1 needs the tackler holding it, kind 2 the victim.
void cmtfollowupupdate()
{
    const int32_t kind = cmtfollowupkind();
    if (kind == 0 || static_cast<int32_t>(cmtnow() - pr.fu_start) < pr.fu_delay)
        return;
    // Cleared before the tests, because saynamecore says no names while a kind is set.
    cmtsetfollowupkind(0);
    if (!pr.fu_tackler || !pr.fu_victim || pr.stoppagesaid || isinpenaltyarea(&aiball.position))
        return;
    if (kind == 1 && aiball.holder == pr.fu_tackler)
        cmtsayrow(pr.playcode >= 1 ? 56 : pr.tacklerstate == 256 ? 136 : 55, pr.fu_tackler);
    else if (kind == 2 && aiball.holder == pr.fu_victim && cmtinattackingthird(pr.fu_victim))
        cmtsayrow(cmtgamerandom() & 1 ? 57 : 94, pr.fu_tackler);
}

void cmtsaygoal(PlayerContext* keeper, PlayerContext* scorer)
{
    if (!keeper || !scorer || isrefereebooking())
        return;
    if (cmtisshootout()) {
        cmtholdchants(cmtteamof(keeper));
        cmtclearcandidates();
        cmtaddcandidate(491, 379, nullptr);
        cmtsaybestcandidate();
        return;
    }
    cmtschedulescoreremark();
    cmtholdchants(cmtteamof(keeper));
    cmthooks().cheer(cmtsound16(112));
    if ((matchstate.periodnumber == 2 || matchstate.periodnumber == 3) && !matchstate.scorer)
        return;
    cmtclearcandidates();
    if (sameteam(scorer, keeper))
        owngoalwords(keeper, scorer);
    else
        goalwords(keeper, scorer);
}

void cmtsaytaker(PlayerContext* player)
{
    if (!player)
        return;
    switch (matchstate.restartkind) {
    case 1: {
        // Looks one entry behind the newest. These actions mean the kick before the restart has
        // already had its words.
        for (int32_t a : {11, 12, 2})
            if (cmttouchwas(2, nullptr, a))
                return;
        cmtclearcandidates();
        // Side 0 attacks positive z, so this holds when the ball went out in the half the taker
        // attacks: z = 500 with a side 0 taker is true.
        const bool ourhalf = (aiball.outpoint.z >= 0) == (cmtsideof(player) == 0);
        if (ourhalf && playabsval(aiball.outpoint.z) >= boxline() - 80)
            cmtaddcandidate(305, CMT_NOFOLLOWUP, player);
        cmtaddcandidate(15, CMT_NOFOLLOWUP, player);
        cmtsaybestcandidate();
        break;
    }
    case 2:
        cmtsayrow(171, player);
        break;
    default:
        break;
    }
}

// A player of a free kick's wall: the first of a new wall clears the
// marks of everybody.
void cmtnotewall(PlayerContext* player)
{
    if (!player)
        return;
    if (!pr.markflag) {
        cmtclearmarks();
        // Stays up until cmtsaykick has dealt with a contact, so further players of the same wall
        // keep the marks already set.
        pr.markflag = true;
    }
    cmtsetmark(player, 1);
}

// Works from the special to the plain: shoot-out, ball still going in, cross, unflagged ball,
// penalty, and last the save itself by kind and style. keepersaid allows one answer per kick.
void cmtkeeperaction(PlayerContext* keeper, int32_t kind)
{
    if (!keeper || (aiball.flags & (1u << 1)) || pr.keepersaid)
        return;
    if (cmtisshootout()) {
        shootoutsavewords(keeper);
        return;
    }
    PlayerContext* shooter = pr.lastplay;
    if (!shooter || sameteam(shooter, keeper))
        return;
    pr.keepersaid = true;
    cmtcountsave(keeper);
    cmtsetkeeperholdstage(0);
    if (kind == 1)
        kind = 4;
    // He got to the ball but it is still going in; flag 1 lets owngoalwords see the contact.
    if ((kind == 3 || kind == 4) && markedpath()) {
        pr.playflags[1] = 1;
        return;
    }
    cmtclearcandidates();
    if (crossclaim(keeper, shooter) || touchedwith(shooter, 5)) {
        if (kind == 0 || kind == 2) {
            cmtaddcandidate(1, 118, keeper);
            cmtrate(2, shooter);
            cmtrate(3, keeper);
            cmtsaybestcandidate();
            return;
        }
    }
    // A ball that came without action 3 or 4 and without flag 0 gets the plain rows 707 and 514;
    // kinds 0 and 3 go on.
    if (!(touchedwith(shooter, 4) || touchedwith(shooter, 3) || pr.playflags[0]) && !markedpath()) {
        if (kind == 4) {
            sayone(707, CMT_NOFOLLOWUP, keeper);
            return;
        }
        if (kind == 2) {
            sayone(514, CMT_NOFOLLOWUP, keeper);
            return;
        }
    }
    pr.playflags[0] = 0;
    const bool late = cmttouchwas(2, shooter, 7);
    if (late && (kind == 3 || kind == 4)) {
        cmtsayrow(485, keeper);
        return;
    }
    const PitchGeometry& g = matchstate.pitch;
    const int32_t goalz = cmtsideof(keeper) == 0 ? -g.halflength : g.halflength;
    const int32_t ax = playabsval(shooter->mover.x), az = playabsval(shooter->mover.z - goalz);
    const int32_t s = cmtband(0, 3, ax > az ? ax : az);
    const int32_t style = savestyle(keeper);
    if (late) {
        if (style == 0)
            cmtaddcandidate(484, CMT_NOFOLLOWUP, keeper);
        else if (style <= 2)
            cmtaddcandidate(485, CMT_NOFOLLOWUP, keeper);
        cmtsaybestcandidate();
        return;
    }
    bool loud = false;
    if (kind == 0) {
        cmtaddcandidate(4, 661, keeper);
        loud = true;
    } else if (kind == 4) {
        if (touchedwith(shooter, 5)) {
            sayone(707, CMT_NOFOLLOWUP, keeper);
            return;
        }
        cmtaddcandidate(3, 660, keeper);
        loud = true;
    } else if ((kind == 2 || kind == 3) && (s >= 3 || !cmtinattackingthird(shooter))) {
        const bool classic = matchstate.gametype == GAMETYPE_CLASSIC && cmtspeechlanguage() == 0;
        sayone(classic ? 514 : 7, 119, keeper);
        return;
    }
    const int t = cmtteamof(keeper);
    // The first counted save for a team that has let nothing in, during period 0. The clock limits
    // include both 480 and 1800.
    if (cmtsaves(t) == 1 && matchstate.score[t ^ 1] == 0 && aigetsavetally(t) == 1 && cmtdisplayclock() >= 480 &&
        cmtdisplayclock() <= 1800 && matchstate.periodnumber == 0) {
        sayone(8, 662, keeper);
        return;
    }
    const bool held = kind == 0 || kind == 3 || kind == 4;
    switch (style) {
    case 0: cmtaddcandidate(held ? 2 : 0, 115, keeper); break;
    case 2: cmtaddcandidate(2, 121, keeper); break;   // our personal table is empty
    default: cmtaddcandidate(kind == 3 || kind == 4 ? 2 : 0, kind == 3 || kind == 4 ? 121 : 115, keeper); break;
    }
    const bool fast = aiball.speed >= (25 << 16);
    if (fast)
        cmtaddcandidate(47, CMT_NOFOLLOWUP, shooter);
    cmtsaybestcandidate();
    // loud comes from kinds 0 and 4, so a save of kind 2 or 3 needs a style other than 0 or a fast
    // ball to move the crowd.
    if (loud || style != 0 || fast)
        cmtcrowdreact(6);
    cmtrate(2, shooter);
    cmtrate(3, keeper);
}

void cmtkeepercatch(PlayerContext* keeper)
{
    keeperclearance(keeper, false);
}

void cmtkeepersmother(PlayerContext* keeper)
{
    keeperclearance(keeper, true);
}

// Has to come first in a challenge: it clears the code and the mark that cmtsetplaycode and
// cmtchallengemark then set and cmtsaytackle reads.
void cmtchallengestart(PlayerContext*)
{
    pr.playcode = 0;
    pr.tackleinprogress = false;
    pr.norepeat = false;
}

void cmtchallengemark()
{
    pr.tackleinprogress = true;
}

void cmtsetplaycode(int32_t code)
{
    pr.playcode = code;
}

void cmtsaytackle(PlayerContext* tackler, PlayerContext* victim, int32_t contact, int32_t won)
{
    if (!tackler)
        return;
    const bool danger = cmtinattackinghalf(tackler) && cmtinpenaltyarea(tackler);
    pr.tacklerstate = tackler->state;
    const int32_t approach = aigetmoveapproach(tackler);
    // A marked challenge with a code of 1 or more is kind 4 whatever the approach; without the
    // mark, code 3 with approach 1 gives kind 3 from the table.
    if (pr.tackleinprogress && pr.playcode >= 1)
        pr.tacklekind = 4;
    else if (pr.playcode >= 0 && pr.playcode < 4 && approach >= 0 && approach < 4)
        pr.tacklekind = TACKLEKINDS[pr.playcode][approach];
    else
        pr.tacklekind = 1;
    const FoulRecord& f = aifoul;
    if (danger) {
        if (pr.tacklekind == 4 && (matchstate.optionflags & MATCHOPT_BOOKINGS) && f.outcome != 0 &&
            pr.advantage)
            cmtsayrow(130, tackler);
        return;
    }
    // A tackle with code 0 and no contact is not remarked at once. It is left to cmtfollowupupdate
    // 24 to 48 ticks later, which looks at who has the ball by then.
    if (pr.playcode == 0 && contact == 0 && victim) {
        const int32_t d = distance2d(playplaceof(tackler), playplaceof(victim));
        int32_t kind = 0;
        if (won) {
            if (victim == lastholder() && d < 144)
                kind = 1;
        } else if (pr.tacklerstate == 256 && victim == aiball.holder &&
                   playabsval(victim->mover.z) > playabsval(tackler->mover.z)) {
            kind = 2;
        }
        if (kind) {
            pr.fu_tackler = tackler;
            pr.fu_victim = victim;
            pr.fu_start = cmtnow();
            pr.fu_delay = 24 + static_cast<int32_t>(cmtgamerandom() % 25);
            cmtsetfollowupkind(kind);
        }
        return;
    }
    if (f.victim && (f.victim == lastholder() || f.victim == aiball.holder)) {
        pr.tacklecount++;
        if (pr.playcode == 3) {
            cmtclearcandidates();
            if (!pr.norepeat) {
                cmtaddcandidate(58, CMT_NOFOLLOWUP, tackler);
                cmtaddcandidate(59, CMT_NOFOLLOWUP, tackler);
            }
            cmtsaybestcandidate();
        } else if (pr.playcode == 2) {
            cmtaddcandidate(59, CMT_NOFOLLOWUP, tackler);
        }
    }
}

// After a player went down in a challenge the crowd may applaud the
// challenge: by the play code, 25, 50, 100 or 100 in a hundred; a code past
// the table (none, 255) none.
void cmtcrowdfoulreact()
{
    constexpr uint32_t CHANCES[4] = {25, 50, 100, 100};
    const uint32_t chance = pr.playcode >= 0 && pr.playcode < 4 ? CHANCES[pr.playcode] : 0;
    if (cmtgamerandom() % 100 < chance)
        cmtcrowdreact(9);
}

void cmtcrowdkick(PlayerContext*)
{
    if (cmttouchwas(1, nullptr, 12))
        cmtcrowdreact(7);
}

void cmtsaypenaltytaker(PlayerContext* taker)
{
    if (!taker)
        return;
    if (cmtisshootout()) {
        // Said once per kick; the next strike lowers the flag again.
        if (!pr.shootoutkicksaid) {
            pr.shootoutkicksaid = true;
            cmtclearcandidates();
            cmtaddcandidate(18, CMT_NOFOLLOWUP, taker);
            cmtsaybestcandidate();
        }
    } else if (aifoul.kind != 0) {
        cmtsayrow(18, taker);
    }
    // Noted in a shoot-out and outside it, since shotwords, goalwords and cmtkeeperaction know a
    // penalty by action 7.
    cmtnoteaction(taker, 7);
}

void cmtsaysetpiece(PlayerContext* taker)
{
    // The action 8 noted at the end keeps a second call for the same taker from speaking again.
    if (!taker || cmttouchwas(1, taker, 8))
        return;
    cmtclearcandidates();
    PlayerContext* k = aigetteamkeeper(&matchstate.teams[cmtteamof(taker) ^ 1]);
    if (k) {
        if (playabsval(k->mover.z - taker->mover.z) < 64)
            cmtaddcandidate(350, 112, taker);
        else
            cmtaddcandidate(13, 111, taker);
    }
    if (aiball.flags & (1u << 1))
        cmtaddcandidate(14, CMT_NOFOLLOWUP, taker);
    // Row 13 is offered without its follow-up as well, which leaves a candidate when the opposing
    // goalkeeper is not found.
    cmtaddcandidate(13, CMT_NOFOLLOWUP, taker);
    cmtsaybestcandidate();
    cmtnoteaction(taker, 8);
}
