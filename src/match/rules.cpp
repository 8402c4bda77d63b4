// Rules decisions: the clock and the end of a period, the ball out of play,
// goals and their scorers, reported challenges, fouls and cards, the result.
#include "match/rules.h"
#include "match/challenge.h"
#include "match/matchservices.h"
#include "match/ball.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/fixmath.h"
#include "match/shootout.h"
#include "match/skills.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"

// Runs a match's clock and turns events on the pitch into decisions. aimatchclock advances time
// and, once a period may end, either closes it or has aidecideresult pick a winner;
// aiperiodendheld can delay that while play is still live. aicheckballout sorts a ball over the
// lines into goal, corner, goal kick or throw-in and passes it on through airefereecall.
// Challenges take two steps that share aifoul: aireportfoul must fill the record before
// aifoulgiven reads it to settle whether a foul stands and which card it brings.
FoulRecord aifoul = {};
MATCH_SNAPSHOT_STATE(aifoul);
MatchClock aiclock = {};
MATCH_SNAPSHOT_STATE(aiclock);

namespace {
// Seconds past its end that a period may be held for play to finish.
constexpr uint32_t PERIODEND_HOLDMAX = 30;

uint8_t verdictflags[2];
MATCH_SNAPSHOT_STATE(verdictflags);

constexpr int32_t STOPPAGE_FREE = 600;   // ticks of each stoppage that add nothing

// Bounds loops over the players array, so a count above TEAMPLAYERS cannot run past its end.
uint32_t rulesonpitch(const MatchTeamBlock* b)
{
    return b->onpitch < TEAMPLAYERS ? b->onpitch : TEAMPLAYERS;
}

// Gives -1 for a null player or one without a team. That equals neither team index, so the
// comparisons with a scoring or conceding side simply fail and callers need no null check of their
// own.
int rulesteamof(const PlayerContext* p)
{
    return p && p->team ? (p->team->teamindex & 1) : -1;
}

bool rulesholdsinhands(const PlayerContext* p)
{
    return p && aiball.holder == p && (aiball.flags & BALL_INHANDS);
}

// The crossing of a goal line the ball did not score from.
void goallinenotgoal(const PlayerContext* subject, int32_t z)
{
    MatchState& m = matchstate;
    // Side 1 defends the end with positive z and side 0 the negative one. With z = 3000 and team 0
    // on side 1, end is 1, so team 0 defends and team 1 attacks.
    const int end = z >= 0 ? 1 : 0;
    const int defending = m.teams[0].side == end ? 0 : 1;
    const int attacking = 1 - defending;
    // A shot off target counts only when none of these three flight steps is still ahead, outside
    // a shoot-out, and with the ball leaving within 1056 of the goal's centre line.
    const bool markahead = aipathmarkahead(&aiball.flight, aiball.landingstep, 0) ||
                           aipathmarkahead(&aiball.flight, aiball.highcrossstep, 0) ||
                           aipathmarkahead(&aiball.flight, aiball.lowcrossstep, 0);
    if (!markahead && m.periodkind != PERIOD_SHOOTOUT && ballword::absi(aiball.outpoint.x) <= 1056) {
        // The owner takes precedence: if he belongs to the defenders nothing is counted, even when
        // an attacker held the ball before him. The previous holder is consulted only when the
        // ball has neither owner nor holder.
        const PlayerContext* last = nullptr;
        if (aiball.owner)
            last = rulesteamof(aiball.owner) == attacking ? aiball.owner : nullptr;
        else if (!aiball.holder && rulesteamof(aiball.prevholder) == attacking)
            last = aiball.prevholder;
        if (last) {
            m.teamrecords[attacking].shotsofftarget++;
            airaiseevent(19);
        }
    }
    // Off a defender: a corner to the attackers; off an attacker (or nobody):
    // a goal kick to the defenders.
    if (subject && subject->team && subject->team->side == end)
        airefereecall(2, attacking);
    else
        airefereecall(3, defending);
}

void goal(int32_t z)
{
    MatchState& m = matchstate;
    int scoring;
    // Ends say nothing in a shoot-out, so the scoring side comes from whose kick it is and not
    // from z.
    if (m.periodkind == PERIOD_SHOOTOUT) {
        scoring = aishootoutteam() & 1;
    } else {
        const int end = z >= 0 ? 1 : 0;
        scoring = m.teams[0].side == end ? 1 : 0;
    }
    const int conceding = 1 - scoring;
    PlayerContext* owner = aiball.owner;
    PlayerContext* holder = aiball.holder;
    PlayerContext* scorer = nullptr;
    PlayerContext* owngoal = nullptr;
    const bool deflection = aiball.touchkind == 0;
    if (rulesteamof(owner) == scoring)
        scorer = owner;
    // Runs after the owner test on purpose: a holder from the scoring side replaces the owner as
    // scorer.
    if (rulesteamof(holder) == scoring)
        scorer = holder;
    // A shot that goes in off the conceding keeper (touch kind 0) is credited to the last player
    // of the scoring side to touch it. That entry may be null, in which case the own goal search
    // below takes over.
    if (owner && rulesteamof(owner) == conceding && iskeeper(owner) && deflection)
        scorer = aiball.lasttoucher[scoring];
    // Overrides the credits above: a conceding holder gets an own goal, except a keeper who merely
    // deflected the ball.
    if (rulesteamof(holder) == conceding && (!iskeeper(holder) || !deflection))
        scorer = owngoal = holder;

    if (scorer) {
        aiservices->cmtcrowdgoal();
    } else {
        owngoal = rulesteamof(holder) == conceding ? holder : nullptr;
        if (!owngoal && rulesteamof(owner) == conceding)
            owngoal = owner;
        // Nobody on record can be blamed, so a conceding player is chosen: the one nearest to
        // where the ball went out, then the keeper, then the first in the list. The scorer stays
        // null only if all three give nobody.
        if (!owngoal) {
            MatchTeamBlock* b = &m.teams[conceding];
            owngoal = aifindnearest(&aiball.outpoint, nullptr, b, SEARCH_NOKEY);
            if (!owngoal)
                owngoal = aigetteamkeeper(b);
            if (!owngoal && b->onpitch > 0)
                owngoal = b->players[0];
        }
        aiservices->cmtcrowdreact(rulesteamof(owngoal) == 0 ? 4 : 2);
        scorer = owngoal;
    }
    m.scorer = scorer;
    m.owngoalplayer = owngoal;
    airefereecall(6, scoring);
}

int32_t lengthsetting()
{
    return static_cast<int32_t>(matchstate.halflength);
}

} // namespace

// Returns a reference, so callers set the flags through it as well as read them. The index is
// masked to 0 or 1.
uint8_t& aiverdictflags(int team)
{
    return verdictflags[team & 1];
}

// Leaves clockmode alone, as it selects how the clock runs and is not a count. The match state's
// elapsed seconds are not reset here either.
void airesetclock()
{
    aiclock.secondticks = 0;
    aiclock.periodcount = 0;
    aiclock.stoppageticks = 0;
    aiclock.addedticks = 0;
    aiclock.addedseconds = 0;
}

void aimatchclock()
{
    MatchState& m = matchstate;
    if (m.endflags & (ENDFLAG_TIMEUP | ENDFLAG_KICKOFF))
        return;
    const bool stopped = m.endflags & ENDFLAG_STOPPED;
    if (stopped && aiclock.clockmode == 1)
        return;
    // A long update (fast mode) may hold several seconds.
    aiclock.secondticks += m.simticks;
    // The remainder stays in secondticks, so no time is lost between updates: 50 ticks plus an
    // update of 80 make 130, which gives two seconds and leaves 10.
    while (aiclock.secondticks > 59) {
        aiclock.secondticks -= 60;
        m.elapsed++;
        aiclock.periodcount++;
        if ((m.optionflags & MATCHOPT_HOTPOTATO) && m.restartkind == RESTART_INPLAY)
            m.randomstoppage--;
    }
    if (stopped) {
        // With one tick per update, a stoppage of 900 ticks fills the 600 free ones and adds 300,
        // or 5 seconds. Play resuming clears stoppageticks, so the next stoppage gets its own free
        // allowance, while addedticks carries on growing.
        if (aiclock.stoppageticks < STOPPAGE_FREE)
            aiclock.stoppageticks += m.simticks;
        else
            aiclock.addedticks += m.simticks;
        const uint32_t cap = m.periodlength / 4;
        aiclock.addedseconds = aiclock.addedticks / 60 < cap ? aiclock.addedticks / 60 : cap;
    } else {
        aiclock.stoppageticks = 0;
    }
    if (m.elapsed == m.periodlength && aiclock.addedseconds != 0 && !(m.endflags & ENDFLAG_ADDED)) {
        m.endflags |= ENDFLAG_ADDED;
        aiservices->cmtsayaddedtime();
        airaiseevent(11);
    }
    // A period ends only with the ball in play, so a pending restart is taken first. Clock mode 1
    // skips the hold test and ends on time. ENDFLAG_TIMEUP makes this happen once, since the early
    // return at the top then stops the clock.
    if (m.elapsed >= m.periodlength + aiclock.addedseconds && m.restartkind == RESTART_INPLAY &&
        (aiclock.clockmode == 1 || !aiperiodendheld()) && !(m.endflags & ENDFLAG_TIMEUP)) {
        m.endflags |= ENDFLAG_TIMEUP;
        if (m.periodkind == PERIOD_FIRSTHALF || m.periodkind == PERIOD_EXTRATIME)
            aisetperiodend(1, RESTART_PERIODOVER, 2);
        else
            aidecideresult();
        airefereecall(9, 0);
    }
}

// A booking in progress makes both teams count as busy, whichever one is asked about.
int aiteambusyinchallenge(int team)
{
    if (isrefereebooking())
        return 1;
    const MatchTeamBlock* b = &matchstate.teams[team & 1];
    for (uint32_t i = 0; i < rulesonpitch(b); i++) {
        const PlayerContext* p = b->players[i];
        if (!p)
            continue;
        const int32_t s = p->state;
        if ((s >= 128 && s <= 133) || (s >= 256 && s <= 260) || s == 386 || s == 518)
            return 1;
    }
    return 0;
}

int aiperiodendheld()
{
    const MatchState& m = matchstate;
    // However play stands, the end is held no longer than the longest wait
    // below (an attack in the last third): a ball that nobody plays on never
    // keeps a period from ending.
    if (m.elapsed >= m.periodlength + aiclock.addedseconds + PERIODEND_HOLDMAX)
        return 0;
    if (m.restartkind != RESTART_INPLAY || (aiball.flags & BALL_OWNSIDE))
        return 1;
    // A ball in flight with one of these steps still to come holds the whistle until that step has
    // passed.
    if (aipathmarkahead(&aiball.flight, aiball.landingstep, 0) ||
        aipathmarkahead(&aiball.flight, aiball.highcrossstep, 0) ||
        aipathmarkahead(&aiball.flight, aiball.lowcrossstep, 0))
        return 1;
    if (aiteambusyinchallenge(0) || aiteambusyinchallenge(1))
        return 1;
    // A sixth of the length either side of the centre marks the middle third. On a pitch 6000
    // long, a side 0 holder is in his attacking third beyond z = 1000, a side 1 holder below
    // -1000.
    const int32_t sixth = m.pitch.pitchlength / 6;
    const uint32_t end = m.periodlength + aiclock.addedseconds;
    const PlayerContext* h = aiball.holder;
    if (h) {
        const int32_t z = h->mover.z;
        const bool attackingthird = h->team && (h->team->side == 0 ? z > sixth : z < -sixth);
        // An attack keeps the period open only while it moves on: fewer than 301 ticks of slow
        // possession and fewer than 601 of possession in all.
        if (attackingthird)
            return m.slowpossessionticks < 301 && m.possessionticks < 601 && m.elapsed < end + PERIODEND_HOLDMAX ? 1 : 0;
        const PitchVector ball = aiball.position;
        // Outside the attacking third, a ball held in a penalty area earns up to 10 seconds past
        // the end, giving a side time to clear it.
        if (isinpenaltyarea(&ball) && m.elapsed < end + 10)
            return 1;
        // Elsewhere a new holder gets his first 60 ticks, so the whistle does not go at the moment
        // the ball is won.
        return m.possessionticks <= 59 ? 1 : 0;
    }
    // A loose ball lets the period end only if both its position and its landing point lie in the
    // middle third; a long ball out of midfield therefore still holds it.
    const bool central = ballword::absi(aiball.position.z) <= sixth && ballword::absi(aiball.landingpoint.z) <= sixth;
    return central ? 0 : 1;
}

void aicheckballout()
{
    MatchState& m = matchstate;
    // The player answerable for the ball: its holder, else the previous holder, else the owner. He
    // may be null, which the corner, goal kick and throw-in choices all allow for.
    PlayerContext* subject = aiball.holder ? aiball.holder : aiball.prevholder ? aiball.prevholder : aiball.owner;
    const PitchVector out = aiball.outpoint;
    const bool posts = aiball.flags & BALL_GOALNOTED;
    // The whole ball must be over, hence the radius. A noted goal takes this branch even if the
    // out point is short of the line.
    if (ballword::absi(out.z) > m.pitch.halflength + aiball.radius || posts) {
        // A throw-in cannot score directly.
        const bool thrown = aipreviousrestartkind() == RESTART_THROWIN && subject && subject == ailastthrower();
        const int32_t z = aiball.position.z != 0 ? aiball.position.z : out.z;
        // A goal counts whatever restart is pending, while the other outcomes need the ball in
        // play. A throw-in straight into the goal falls through to a goal kick, or to a corner if
        // the thrower put it into his own.
        if (posts && !thrown)
            goal(z);
        else if (m.restartkind == RESTART_INPLAY)
            goallinenotgoal(subject, out.z);
        return;
    }
    if (m.restartkind == RESTART_INPLAY) {
        // The throw goes to the side that did not play the ball last; with no known player it goes
        // to team 0.
        const int t = rulesteamof(subject);
        airefereecall(1, t < 0 ? 0 : 1 - t);
    }
}

// Two thresholds split one roll of 0 to 2047: below a gives 1, below b gives 2, and the rest may
// become 3, an injury. Lowering a and b therefore makes the result worse for the victim. Returns 0
// without a roll for a missing player, a player against himself, or severity 0.
int32_t aichallengeoutcome(PlayerContext* victim, PlayerContext* offender, int32_t severity)
{
    if (!victim || !offender || victim == offender || severity == 0)
        return 0;
    const MatchState& m = matchstate;
    int32_t a, b;
    if (severity == 2) {
        a = 700;
        b = 1900;
    } else {
        // Measures how far the offender's course is from meeting the victim head on, folded to
        // 0..512 where 1024 is a full turn. Head on gives 0 and a = 1200, b = 1900; from behind
        // gives 512 and a = 944, b = 1772, so a challenge from behind is harsher.
        int32_t d = (offender->mover.course - victim->mover.facing + 512) & 1023;
        if (d > 512)
            d = 1024 - d;
        a = 1200 - (d >> 1);
        b = 1900 - (d >> 2);
        if (victim->matchrec && victim->matchrec->stamina > 8) {
            a -= 30 * (victim->matchrec->stamina - 8);
            b -= 30 * (victim->matchrec->stamina - 8);
        }
        if (offender->matchrec && offender->matchrec->skills[8] > 10) {
            a -= 20 * (offender->matchrec->skills[8] - 10);
            b -= 20 * (offender->matchrec->skills[8] - 10);
        }
        if (aichallengemoveclass(offender) == 2) {
            a -= 125;
            b -= 250;
        }
    }
    if (victim->matchrec && (victim->matchrec->recflags & REC_INJURED)) {
        a -= 250;
        b -= 250;
    }
    const int32_t r = airandom() & 2047;
    if (r < a)
        return 1;
    if (r < b)
        return 2;
    const int32_t setting = lengthsetting();
    // Shorter halves bring fewer injuries: a setting of 45 or more gives 700 chances in 2048, a
    // setting of 20 gives 700 - 13 * 25 = 375. A failed injury roll, or a keeper as victim, falls
    // back to outcome 2.
    const int32_t t = setting >= 45 ? 700 : 700 - 13 * (45 - setting);
    if (m.gametype != GAMETYPE_PRACTICE && (m.optionflags & MATCHOPT_INJURIES) && !iskeeper(victim) &&
        static_cast<int32_t>(airandom() & 2047) < t)
        return 3;
    return 2;
}

void aireportfoul(int32_t kind, PlayerContext* offender, PlayerContext* victim, const PitchVector* position,
                  int32_t severity)
{
    MatchState& m = matchstate;
    // Keeps the record of the foul being dealt with from being overwritten by a later challenge.
    if (m.restartkind == RESTART_BOOKING || m.restartkind == RESTART_OFFSIDE || isrefereebooking())
        return;
    FoulRecord& f = aifoul;
    f.kind = kind;
    f.offender = offender;
    f.victim = victim;
    f.offendercontrol = offender ? offender->control : nullptr;
    f.victimcontrol = victim ? victim->control : nullptr;
    f.injured = nullptr;
    f.outcome = aichallengeoutcome(victim, offender, severity);
    if (f.outcome == 3) {
        f.injured = victim;
        // An already injured player can be hurt again, but the team's injury counts rise only the
        // first time. Outcome 3 implies a victim, since a null one gives 0.
        if (victim->matchrec && !(victim->matchrec->recflags & REC_INJURED)) {
            aiinjureplayer(victim);
            if (victim->team) {
                victim->team->injuries++;
                victim->team->injuredonpitch++;
            }
        }
    }
    PitchVector at = {0, 0, 0};
    if (position)
        at = *position;
    else if (victim)
        at = playerposition(victim);
    else if (offender)
        at = playerposition(offender);
    at.y = 0;
    clamptopitch(&at);
    f.position = at;
    const int half = at.z >= 0 ? 1 : 0;
    // True only at the end the offender's own team defends, so a foul by an attacker in the
    // opposing area does not count.
    f.inarea = kind != 0 && offender && offender->team && isinpenaltyarea(&at) && half == offender->team->side ? 1 : 0;
    if (kind == 0 || kind == 3)
        return;
    // A foul on the appointed goalkeeper skips the strictness roll. With the ball in his hands it
    // becomes kind 4, otherwise kind 4 one time in four and kind 5 the rest.
    if (victim && iskeeper(victim) && victim->team && victim->team->goalkeeper == victim) {
        if (rulesholdsinhands(victim))
            f.kind = 4;
        else
            f.kind = (airandom() & 3) == 0 ? 4 : 5;
        f.range = 100;
        return;
    }
    // Halving the range doubles the chance that the foul stands. With a strictness of 30, 30 rolls
    // in 100 pass normally and 30 in 50 after an injury; a failed roll sets kind 0, which
    // aifoulgiven turns down.
    f.range = f.injured ? 50 : 100;
    const int32_t r = static_cast<int32_t>(airandom() % static_cast<uint32_t>(f.range));
    if (r >= m.refereestrictness) {
        f.kind = 0;
        return;
    }
    const int32_t setting = lengthsetting();
    const int32_t t = setting >= 45 ? 1600 : 1600 - 31 * (45 - setting);
    // Kind 6 is a foul given without a card. At a setting of 45 that is 1600 in 2048, at 35 it is
    // 1600 - 310 = 1290, so shorter halves leave more fouls open to a booking.
    if (static_cast<int32_t>(airandom() & 2047) < t)
        f.kind = 6;
}

int aifoulgiven()
{
    const MatchState& m = matchstate;
    FoulRecord& f = aifoul;
    f.card = FOULCARD_NONE;
    if (m.restartkind != RESTART_INPLAY || !f.offender || !f.victim || m.gametype == GAMETYPE_PRACTICE ||
        m.refereestrictness == 0 || f.kind == 0)
        return 0;
    // Kind 3 and matches without bookings return before the card choice and before aifoulstats,
    // with the card already cleared.
    if (f.kind == 3 || !(m.optionflags & MATCHOPT_BOOKINGS))
        return 1;
    if (f.kind != 6) {
        // A second strictness roll, separate from the one in aireportfoul. It decides between a
        // yellow and nothing for kind 1, and between red and yellow for kind 2; kinds 4 and 5 have
        // fixed cards.
        const bool called =
            f.range == 0 || static_cast<int32_t>(airandom() % static_cast<uint32_t>(f.range)) < m.refereestrictness;
        switch (f.kind) {
        case 1:
            f.card = called ? FOULCARD_YELLOW : FOULCARD_NONE;
            break;
        case 2:
            f.card = called ? FOULCARD_RED : FOULCARD_YELLOW;
            break;
        case 4:
            f.card = FOULCARD_RED;
            break;
        case 5:
            f.card = FOULCARD_YELLOW;
            break;
        default:
            break;
        }
    }
    aifoulstats();
    return 1;
}

// Returns the team that its set-up flags make the winner, or 2 when they settle nothing. On a
// level score team 0 is asked first, so it wins if both carry the flag.
int airesultverdict()
{
    const MatchState& m = matchstate;
    const bool shootout = m.periodkind == PERIOD_SHOOTOUT;
    if (!shootout && m.score[0] == m.score[1]) {
        if (verdictflags[0] & 2)
            return 0;
        if (verdictflags[1] & 2)
            return 1;
        return 2;
    }
    // Scores that differ in a shoot-out are an award (a side down to too few
    // players): the award leads, not the kicks taken so far.
    const bool bykicks = shootout && m.score[0] == m.score[1];
    const uint32_t a = bykicks ? aishootoutgoals(0) : m.score[0];
    const uint32_t b = bykicks ? aishootoutgoals(1) : m.score[1];
    const int leader = a > b ? 0 : 1;
    if (verdictflags[leader] & 4)
        return leader;
    // The side behind can still win: at 1-2 the leader is team 1, and if its own flag does not
    // settle it, bit 0 of team 0 gives team 0 the match.
    if (verdictflags[1 - leader] & 1)
        return 1 - leader;
    return 2;
}

void aidecideresult()
{
    const MatchState& m = matchstate;
    // The set-up flags come before every other rule, including awards and two-leg totals.
    const int verdict = airesultverdict();
    if (verdict == 0 || verdict == 1) {
        aisetperiodend(2, RESTART_WON1, verdict);
        return;
    }
    // A match awarded to one side (the other down to too few players) is
    // decided by the award, whatever the first leg brought.
    if (m.drawrule == 4 && (aihastoofewplayers(0) || aihastoofewplayers(1)) && m.score[0] != m.score[1]) {
        aisetperiodend(2, RESTART_WON0, m.score[0] > m.score[1] ? 0 : 1);
        return;
    }
    if (m.drawrule == 4) {
        // Goals of both legs are added: 1-0 today after 0-2 in the first leg makes 1 against 2,
        // and team 1 goes through.
        uint32_t a = m.score[0] + m.teamsetup[0].firstleggoals;
        uint32_t b = m.score[1] + m.teamsetup[1].firstleggoals;
        if (a == b) {
            // Away goals: team 0 played the first leg at home.
            a = m.teamsetup[0].firstleggoals;
            b = m.score[1];
        }
        if (a != b) {
            aisetperiodend(2, RESTART_WON0, a > b ? 0 : 1);
        } else if (aihastoofewplayers(0) || aihastoofewplayers(1)) {
            aisetperiodend(2, RESTART_WON0, m.score[0] > m.score[1] ? 0 : 1);
        } else {
            aisetperiodend(1, RESTART_PERIODOVER, 2);
        }
        return;
    }
    // The scores are level through a shoot-out until its winner is given his
    // goal; scores that differ before that are an award (a team down to too
    // few players), which decides the match as it does any other.
    if (m.periodkind == PERIOD_SHOOTOUT && m.score[0] == m.score[1]) {
        aisetperiodend(2, RESTART_WON0, aishootoutgoals(0) > aishootoutgoals(1) ? 0 : 1);
        return;
    }
    if (m.score[0] != m.score[1])
        aisetperiodend(2, RESTART_WON0, m.score[0] > m.score[1] ? 0 : 1);
    else if (m.drawrule == 0)
        aisetperiodend(2, RESTART_DRAWN, 2);
    else
        aisetperiodend(1, RESTART_PERIODOVER, 2);
}

// Acts only before the period's first tick, and only when a side has fewer than seven players. The
// smaller side loses; equal numbers are settled by a coin toss. Returns 1 when the match was ended
// here.
int aicheckabandon()
{
    MatchState& m = matchstate;
    if ((m.endflags & ENDFLAG_OVER) || m.elapsed != 0 || aiclock.secondticks != 0)
        return 0;
    const uint32_t n0 = m.teams[0].onpitch, n1 = m.teams[1].onpitch;
    if (n0 > 6 && n1 > 6)
        return 0;
    int loser;
    if (n0 != n1)
        loser = n0 < n1 ? 0 : 1;
    else
        loser = (airandom() & 1) ? 0 : 1;
    // The award comes before aidecideresult, which picks the winner from the scores as they stand
    // when it is called.
    aiawardmatch(loser);
    airaiseevent(10);
    aidecideresult();
    airefereecall(9, 0);
    return 1;
}
