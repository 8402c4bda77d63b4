// The referee: calls, the sequence ring and its sequences, and the figure
// himself on the pitch.
#include "match/referee.h"
#include "match/teamshape.h"
#include "match/matchservices.h"
#include <algorithm>
#include "match/ball.h"
#include "match/engine.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/movement.h"
#include "match/animation.h"
#include "match/controllers.h"
#include "match/fixmath.h"
#include "match/keeper.h"
#include "match/mover.h"
#include "match/positioning.h"
#include "match/scenes.h"
#include "match/shootout.h"
#include "match/squad.h"
#include "match/substitutions.h"
#include "match/playerctx.h"
#include "match/practice.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/matchsnapshot.h"

// Runs the match referee as a queue of timed sequences. airefereecall hands a call to the handler
// for the current period; the normal one clears the ring, queues the sequences that answer the
// call and starts the first through ainextsequence. airefereeupdate then moves the figure, adds
// the step to the stage clock and runs the current sequence function, which does the work of one
// stage and either stays there or moves on. State lives in aireferee and matchstate, so calls must
// set restartpending, the restart team and the end kind before their sequences run.
RefereeState aireferee = {};
RefereeSequence airefereesequences[SEQSLOTS] = {};
MATCH_SNAPSHOT_STATE(aireferee);
MATCH_SNAPSHOT_STATE(airefereesequences);

namespace {

// A reference to the one global, so assigning a whole RefereeState to R overwrites aireferee
// itself.
RefereeState& R = aireferee;

// seqflags
constexpr uint8_t SEQFLAG_RESTARTAGAIN = 0x01;   // set the restart again after a substitution
constexpr uint8_t SEQFLAG_WAITSET = 0x02;        // the player wait of this stage has begun

// The pair is in 16.16 fixed point and must change together: one goes into the acceleration
// fields, the other into their inverses. 98304 * 43690 / 65536 gives 65535, one unit short of 1.0.
constexpr int32_t SPEEDPAIR_UP = 0x18000;     // 1.5
constexpr int32_t SPEEDPAIR_DOWN = 0xAAAA;    // 1 / 1.5
constexpr int32_t ANIM_REFSTAND = 458;
constexpr int32_t ANIM_SHOWCARD = 318;
constexpr int32_t CARDWAIT_MIN = 60;   // ticks the card waits for its animation's event at least
constexpr int32_t STATE_BYSTANDER = 526;
constexpr int32_t STATE_BOOKED = 518;
constexpr int32_t STATE_WALKOFF = 519;
constexpr int32_t SCENEWAIT_LIMIT = 24000;
constexpr int32_t WALKBACK_LIMIT = 120;
constexpr int32_t READY_LIMIT = 2400;
constexpr int32_t BALLSTOP_LIMIT = 359;
// A diagonal point closer than this (6 yards) to the point it follows moves further off.
constexpr int32_t DIAGONAL_MIN = 288;

// Gives 0 or 1, or -1 for a null player or one without a team. Callers test for >= 0 before they
// index a team or follow the player pointer, so that test also serves as their null check.
int teamof(const PlayerContext* p)
{
    return p && p->team ? (p->team->teamindex & 1) : -1;
}

bool inpractice()
{
    return matchstate.gametype == GAMETYPE_PRACTICE;
}

bool shootoutperiod()
{
    return matchstate.periodkind == PERIOD_SHOOTOUT;
}

// Needs a holder who is a keeper and the ball in his hands; a keeper with the ball at his feet
// does not count.
bool keeperholds()
{
    const PlayerContext* h = aiball.holder;
    return h && (aiball.flags & BALL_INHANDS) && iskeeper(h);
}

PitchVector refposition()
{
    return {R.refmover.x, 0, R.refmover.z};
}

// Keeps the referee's own record of his speed equal to the mover's base and run speeds. The sprint
// speed is separate and is set in airefereereset.
void setspeed(int32_t speed)
{
    R.refspeed = speed;
    R.refmover.basespeed = speed;
    R.refmover.runspeed = speed;
}

void walkto(int32_t x, int32_t z)
{
    const PitchVector p = {x, 0, z};
    settarget(&R.refmover, &p);
}

void placeat(int32_t x, int32_t z)
{
    const PitchVector p = {x, 0, z};
    placemover(&R.refmover, &p, nullptr);
}

// Every stage ends by naming the next one and starting its clock afresh.
void nextstage()
{
    R.seqstage++;
    R.seqticks = 0;
    R.seqflags &= static_cast<uint8_t>(~SEQFLAG_WAITSET);
}

void bothteamconstraint(int32_t mode)
{
    aisetteamconstraint(0, mode);
    aisetteamconstraint(1, mode);
}

// The seconds a goal or a card is logged at: the period's, held at its
// length while added time runs.
int32_t incidenttime()
{
    const MatchState& m = matchstate;
    // With a period length of 2700, an incident at 2760 is logged at 2700.
    return static_cast<int32_t>(std::min(m.elapsed, m.periodlength));
}

// --- the scene wait shared by the kick-off, goal and period-end sequences ---

// At the top of each update: a human's skip request turns the wait into the
// fast mode with its wait.
void scenewaittop()
{
    MatchState& m = matchstate;
    // The allowance is taken away once used, so a skip flag that stays set does not ask for the
    // fast mode again during the same wait.
    if ((m.flags & MATCHFLAG_SKIP) && (m.flags & MATCHFLAG_WAITALLOWED) && !(m.flags & MATCHFLAG_FASTWAIT)) {
        aisetfastmode(2);
        m.flags &= ~MATCHFLAG_WAITALLOWED;
    }
}

// The wait for the players: sets the wait allowance when the stage begins,
// then holds until fast mode runs, no scene holds the match or the limit
// has passed; asks for fast mode on the way out.
bool playerswaited()
{
    MatchState& m = matchstate;
    // Armed once per stage. Setting the allowance at each update would give back what scenewaittop
    // has just taken away after a skip.
    if (!(R.seqflags & SEQFLAG_WAITSET)) {
        m.flags |= MATCHFLAG_WAITALLOWED;
        R.seqflags |= SEQFLAG_WAITSET;
    }
    const bool fast = (m.flags & MATCHFLAG_FASTWAIT) != 0;
    // The clock starts afresh with the stage, so the limit counts from the start of this wait.
    // Practice has no limit and waits for the scene or the fast mode alone.
    const bool timeout = !inpractice() && R.seqticks > SCENEWAIT_LIMIT;
    if (!fast && (aisceneflags() & 1) && !timeout)
        return false;
    if (!(m.flags & MATCHFLAG_FASTWAIT))
        aisetfastmode(2);
    return true;
}

bool scenerunning()
{
    return (aisceneflags() & 1) != 0;
}

// The scene of a goal or a period end starts, and play is let go to it.
void startscene(int32_t kind)
{
    aiscenefor(kind);
    matchstate.flags &= ~MATCHFLAG_HOLDPLAY;
    nextstage();
}

void scenewait()
{
    if (!scenerunning())
        nextstage();
}

// --- sequences ------------------------------------------------------------

void seqwhistle(int blasts)
{
    MatchState& m = matchstate;
    switch (R.seqstage) {
    case 0:
        aisetrestart(RESTART_DEADBALL, m.winner);
        aiservices->cmtplaysfx(SFX_LONGWHISTLE);
        nextstage();
        break;
    case 1:
        if (blasts == 2) {
            if (R.seqticks > 59) {
                aiservices->cmtplaysfx(SFX_SHORTWHISTLE);
                ainextsequence(1);
            }
        } else if (R.seqticks > 44) {
            aiservices->cmtplaysfx(SFX_LONGWHISTLE);
            nextstage();
        }
        break;
    default:
        if (R.seqticks > 44) {
            aiservices->cmtplaysfx(SFX_SHORTWHISTLE);
            ainextsequence(1);
        }
        break;
    }
}

void seqtwoblast() { seqwhistle(2); }
void seqthreeblast() { seqwhistle(3); }

// Waits out the line-up scene, then the players, then sends the referee to his kick-off place. The
// skip request is looked at before the stage runs, so a skip takes effect in the same update.
void seqkickoff()
{
    MatchState& m = matchstate;
    scenewaittop();
    switch (R.seqstage) {
    case 0:
        scenewait();
        break;
    case 1:
        m.flags |= MATCHFLAG_WAITALLOWED;
        nextstage();
        break;
    case 2:
        if (playerswaited())
            nextstage();
        break;
    case 3:
        if (!inpractice())
            walkto(384, 0);
        nextstage();
        break;
    default:
        aiclearfastmode(3);
        m.flags &= ~MATCHFLAG_WAITALLOWED;
        // When the match is abandoned the ring is left as it stands, and no further sequence is
        // started from here.
        if (!aicheckabandon())
            ainextsequence(0);
        break;
    }
}

// Takes any restart from the dead ball to the moment play may go on: place the ball, let players
// walk back and substitutes change, post the referee, wait until both teams are ready, then
// release play. The kind is read again from restartpending at each update, so that field must not
// change while the sequence runs.
void seqrestart()
{
    MatchState& m = matchstate;
    const int32_t kind = m.restartpending;
    switch (R.seqstage) {
    case 0:
        aikeepersdropball();
        if (kind == RESTART_KICKOFF) {
            // ENDFLAG_KICKOFF is set by the period start call and cleared by airesumeplay, so it
            // tells a kick-off that opens a period from one that follows a goal. It is read before
            // airesetplay runs.
            const bool periodstart = (m.endflags & ENDFLAG_KICKOFF) != 0;
            airesetplay();
            if (periodstart && m.periodnumber == 0)
                aiservices->cmtcrowdkickoff();
            else if (periodstart && m.elapsed == 0)
                aiservices->cmtcrowdcheer();
        }
        m.flags |= MATCHFLAG_PLACING | MATCHFLAG_DISTANCERULE | MATCHFLAG_HOLDPLAY;
        aisetteamturnlock(0, 1);
        aisetteamturnlock(1, 1);
        aiplacerestartball(kind);
        if (kind == RESTART_PENALTY) {
            aiplaceball(&aiball.restartspot, 0, 0);
            m.camerafocus = aiballposition();
        }
        aisetrestart(kind, m.restartteam);
        R.seqflags &= static_cast<uint8_t>(~SEQFLAG_RESTARTAGAIN);
        nextstage();
        break;
    case 1:
        // The walk back holds the stage for fewer than 120 ticks at most; then the restart goes on
        // even if someone is still walking.
        if ((aiplayerswalkingback(0) || aiplayerswalkingback(1)) && R.seqticks < WALKBACK_LIMIT)
            break;
        // The stage is held while a substitution is under way, and asks again at the next update,
        // so several pending ones are taken one after another. None start before the clock has run
        // or in a shoot-out.
        if (m.elapsed >= 1 && !shootoutperiod() && aistartsubstitution()) {
            R.seqflags |= SEQFLAG_RESTARTAGAIN;
            break;
        }
        nextstage();
        break;
    case 2:
        if (aiserviceevent(16))
            break;
        // The restart was set in stage 0 with the players of that moment. After a substitution it
        // is set once more, with the changed team on the pitch.
        if (R.seqflags & SEQFLAG_RESTARTAGAIN) {
            R.seqflags &= static_cast<uint8_t>(~SEQFLAG_RESTARTAGAIN);
            aisetrestart(kind, m.restartteam);
        }
        airefereetarget(kind);
        airaiseevent(20);
        nextstage();
        break;
    case 3:
        // The target is given again at each update while event 20 is being served, so the referee
        // follows a restart spot that is still changing.
        airefereetarget(kind);
        if (aiserviceevent(20))
            break;
        // A shoot-out kick also waits until 180 ticks of this stage have passed, then has the ball
        // put back on its spot.
        if (kind == RESTART_SHOOTOUT) {
            if (R.seqticks < 180)
                break;
            aiplaceball(&aiball.restartspot, 0, 0);
        }
        nextstage();
        break;
    case 4: {
        const bool hold = (m.flags & MATCHFLAG_HOLD) != 0;
        // Restart flags matter only when there is no hold; a hold blocks the stage by itself in
        // the test below.
        const bool ready = !aiteamanyturnlock(0) && !aiteamanyturnlock(1) &&
                           (hold || (!aiteamanyrestartflag(0) && !aiteamanyrestartflag(1)));
        // Before 2400 ticks the stage passes only with no hold, no turn lock and no restart flag
        // left in either team. From 2400 on it passes whatever they say, so one player who never
        // gets ready cannot stall the match.
        if (R.seqticks < READY_LIMIT && (hold || !ready))
            break;
        aiplacerestartball(kind);
        if (kind != RESTART_THROWIN && kind != RESTART_CORNER && kind != RESTART_GOALKICK && kind != RESTART_FREEKICK)
            aiplaceball(&aiball.restartspot, 0, 0);
        if (kind != RESTART_CORNER && kind != RESTART_FREEKICK && kind != RESTART_SHOOTOUT)
            m.camerafocus = aiballposition();
        m.flags &= ~MATCHFLAG_PLACING;
        nextstage();
        break;
    }
    default:
        // Kick-offs, penalties and shoot-out kicks wait 60 ticks and get a whistle here. Other
        // kinds release play at once.
        if (m.restartkind == RESTART_KICKOFF || m.restartkind == RESTART_PENALTY || m.restartkind == RESTART_SHOOTOUT) {
            if (R.seqticks < 60)
                break;
            aiservices->cmtplaysfx(SFX_SHORTWHISTLE);
        }
        m.flags &= ~(MATCHFLAG_HOLDPLAY | MATCHFLAG_RESTARTNOTE | MATCHFLAG_WAITALLOWED);
        aiclearfastmode(3);
        ainextsequence(1);
        break;
    }
}

void bystanders()
{
    aisetteamstatefree(&matchstate.teams[0], STATE_BYSTANDER, POSITION_NONE);
    aisetteamstatefree(&matchstate.teams[1], STATE_BYSTANDER, POSITION_NONE);
}

// He looks along +x, whatever the foul: the card faces the main camera.
void cardlook()
{
    R.refmover.lookheading = calcheading(16000, 0);
}

// Runs for each foul the normal handler gives, with or without a card. Without one the referee
// walks to the spot and the players stand by; with one he is put there, shows the card, and a
// player who is no longer available is sent off at the end. The foul record must stay unchanged
// meanwhile, since offender, team and card are read from it afresh at each update.
void seqbooking()
{
    MatchState& m = matchstate;
    FoulRecord& f = aifoul;
    PlayerContext* offender = f.offender;
    const int team = teamof(offender);
    const uint32_t squad = offender && offender->matchrec ? offender->matchrec->squadindex
                                                          : aigetsquadindex(team, offender ? offender->index : -1);
    const bool card = f.card != FOULCARD_NONE;
    R.refmover.moveflags |= MOVEFLAG_LOOK;
    if (R.seqstage >= 2 && (m.flags & MATCHFLAG_SKIP))
        aisetfastmode(2);
    switch (R.seqstage) {
    case 0:
        aisetrestart(RESTART_BOOKING, m.restartteam);
        nextstage();
        break;
    case 1:
        if (R.seqticks < 15)
            break;
        aiservices->cmtqueuesfx(SFX_SHORTWHISTLE);
        aiservices->cmtcrowdreact(f.card == FOULCARD_RED ? 12 : 4);
        nextstage();
        break;
    case 2:
        if (R.seqticks < 30)
            break;
        if (!card) {
            R.bookingfocus = refposition();
            setspeed(R.refnormalspeed);
            settarget(&R.refmover, &f.position);
            bystanders();
        } else {
            // A team of 0 or 1 also proves that there is an offender, so offender->index may be
            // read below.
            if (team >= 0) {
                // An index outside the squad falls back to record 0 only to keep the read inside
                // the array; the test on the next line rejects such an index again, so record 0's
                // caution is not used.
                const PlayerMatchRecord& rec = m.teamrecords[team].players[squad < MATCHSQUAD ? squad : 0];
                const bool second = f.card == FOULCARD_YELLOW && squad < MATCHSQUAD && (rec.recflags & REC_CAUTIONED);
                if (second) {
                    // Changed in the foul record itself, so the log entry below and the later
                    // stages see a red card too.
                    f.card = FOULCARD_RED;
                    aibookplayer(team, squad, BOOK_CAUTION);   // a caution of a cautioned player sends him off
                    aiservices->cmtsetbooked(1);
                } else {
                    aibookplayer(team, squad, f.card == FOULCARD_RED ? BOOK_SENDINGOFF : BOOK_CAUTION);
                }
                aidisciplinelog(team, offender->index, f.card == FOULCARD_RED ? 1 : 0, incidenttime());
            }
            // The card is shown where the foul was, a step beside a fouled
            // player standing on the spot, on the side of the centre line.
            PitchVector at = f.position;
            if (f.victim) {
                const PitchVector v = playerposition(f.victim);
                // With the fouled player at x 1000 and the foul at x 1050 on the same z, the gap
                // of 50 is under 128, so the referee stands at x 872. At x -1000 he would stand at
                // -872.
                if (calcapproxlength(v.x - at.x, v.z - at.z) < 128)
                    at = {v.x + (v.x > 0 ? -128 : 128), 0, v.z};
            }
            const PitchVector look = {at.x + 16000, 0, at.z};
            placemover(&R.refmover, &at, &look);
            cardlook();
            // Taken after the referee has been placed, so it holds the spot where the card is
            // shown.
            R.bookingfocus = refposition();
            m.flags |= MATCHFLAG_CARDSHOWN;
            bystanders();
            if (offender)
                setplayerstate(offender, STATE_BOOKED, 0, 0);
        }
        R.incident = f.victim;
        nextstage();
        break;
    case 3:
        // The camera keeps an address, so the point must live in the referee's state; a local
        // would be gone once this function returns.
        if (card)
            m.camerafocus = &R.bookingfocus;
        airaiseevent(4);
        m.flags |= MATCHFLAG_WAITALLOWED;
        if (card) {
            R.seqnewflag = 0;
            cardlook();
        }
        nextstage();
        break;
    case 4:
        // The card waits until he has turned to the look heading, or his facing has settled short
        // of it, and until event 4 has been served.
        if (R.refmover.facing != R.refmover.lookheading && !facingsettled(&R.refmover))
            break;
        if (aiserviceevent(4))
            break;
        m.flags &= ~MATCHFLAG_BOOKED;
        if (!card) {
            R.seqeventid = 5;
        } else {
            // Set together with the animation. The last stage does not go on until this flag has
            // been cleared elsewhere.
            m.flags |= MATCHFLAG_BOOKED;
            playanimation(&R.refmotion, R.refmover.facing, ANIM_SHOWCARD, nullptr);
            R.seqeventid = 6;
        }
        aiservices->cmtschedulefollowup(offender);
        nextstage();
        break;
    case 5:
        m.flags &= ~MATCHFLAG_CARDSHOWN;
        nextstage();
        break;
    case 6:
        // The card comes out at the animation's event; when the event is
        // not seen (a motion that does not run, another animation started)
        // it comes out once the animation's time is up: the booking must not
        // wait for a moment that never comes.
        if (R.refmotion.animid == ANIM_SHOWCARD && getanimtime(&R.refmotion) < getfirstevent(&R.refmotion) &&
            R.seqticks <= std::max(animlength(ANIM_SHOWCARD), CARDWAIT_MIN))
            break;
        airaiseevent(R.seqeventid);
        nextstage();
        break;
    default:
        if (card)
            aisetfastmode(2);
        // Both must be over before the sending-off: the booked flag and the event raised in stage
        // 6, which is 6 with a card and 5 without.
        if ((m.flags & MATCHFLAG_BOOKED) || aiserviceevent(R.seqeventid))
            break;
        if (team >= 0 && !aiisplayeravailable(team, squad)) {
            aisendoff(team, offender->index);
            aiservices->cmtclearhistory();
            if (!inpractice() && aihastoofewplayers(team)) {
                m.flags &= ~MATCHFLAG_WAITALLOWED;
                aiclearfastmode(3);
                aiawardmatch(team);
                airaiseevent(10);
                aidecideresult();
                // The normal handler clears the ring and starts the period-end sequences itself.
                // Returning here matters: ainextsequence below would step past the one just
                // started.
                airefereecall(REFCALL_PERIODEND, 0);
                return;
            }
            if (aicomputermanager(team)) {
                aiupdateshape(team);
                aireplaceteam(team, 1);
            }
            airaiseevent(7);
        }
        ainextsequence(1);
        break;
    }
}

void seqoffside()
{
    MatchState& m = matchstate;
    switch (R.seqstage) {
    case 0: {
        aisetrestart(RESTART_OFFSIDE, m.restartteam);
        aiservices->cmtsayoffside(aifoul.offender);
        R.incident = aifoul.offender;
        const PitchVector& at = aifoul.position;
        // The way point lies 96 units from the offside spot on both axes, on the side the referee
        // comes from, so he stops beside the spot. From a larger x and a smaller z it is x + 96, z
        // - 96.
        const PitchVector via = {at.x + (R.refmover.x >= at.x ? 96 : -96), 0, at.z + (R.refmover.z >= at.z ? 96 : -96)};
        setvia(&R.refmover, &via);
        airaiseevent(8);
        nextstage();
        break;
    }
    default:
        if (aiserviceevent(8) || R.seqticks < 120)
            break;
        ainextsequence(0);
        break;
    }
}

// The goal sequence, and as its variant the missed shoot-out kick: the
// celebration (or the miss) is held for its scene, then the referee takes
// his place for what follows.
void seqafterkick(bool missed)
{
    MatchState& m = matchstate;
    scenewaittop();
    switch (R.seqstage) {
    case 0:
        m.flags |= MATCHFLAG_HOLDPLAY;
        // Sends him towards the place for the coming restart before the restart kind becomes the
        // goal or the miss.
        airefereetarget(m.restartpending);
        aisetrestart(missed ? RESTART_MISSEDKICK : RESTART_GOAL, m.restartteam);
        if (!missed)
            airaiseevent(2);
        nextstage();
        break;
    case 1:
        // A miss is held for just over 30 ticks. A goal needs event 2 served as well as more than
        // 90 ticks.
        if (missed ? R.seqticks <= 30 : (aiserviceevent(2) || R.seqticks <= 90))
            break;
        startscene(missed || R.penaltygoal ? static_cast<int32_t>(RESTART_SHOOTOUT)
                                           : static_cast<int32_t>(RESTART_GOAL));
        break;
    case 2:
        scenewait();
        break;
    case 3:
        if (!playerswaited())
            break;
        airaiseevent(42);
        nextstage();
        [[fallthrough]];
    case 4:
    case 5:
        // Nothing to wait for: straight on.
        R.seqstage = 6;
        R.seqticks = 0;
        [[fallthrough]];
    case 6: {
        const PitchVector& s = aiball.restartspot;
        const int32_t away = s.z < 0 ? 1 : -1;   // towards the halfway line
        if (missed) {
            // For a spot at x 0, z -4000 he is put at x 384, z -3520, beside the ball and further
            // from the goal. After a scored shoot-out kick he stands level with the ball, and
            // after an ordinary goal at the kick-off place.
            placeat(s.x + 384 * away, s.z + 480 * away);
            aiplaceball(&aiball.restartspot, 0, 0);
        } else if (!shootoutperiod()) {
            placeat(384, 0);
        } else {
            placeat(s.x + 384 * away, s.z);
            aiplaceball(&aiball.restartspot, 0, 0);
        }
        // The stage was set to 6 above, so this makes it 7 and reaches the default. Left at 4, it
        // would become 5 and run the placing a second time.
        nextstage();
        break;
    }
    default:
        m.flags &= ~MATCHFLAG_WAITALLOWED;
        ainextsequence(0);
        break;
    }
}

void seqgoal() { seqafterkick(false); }
void seqmissedkick() { seqafterkick(true); }

// Closes a period: drops the ball from a keeper's hands, holds for the scene and the players,
// takes the referee off to the far point and raises the event that ends the part. It reads endkind
// and winner, so aisetperiodend must have run first.
void seqperiodend()
{
    MatchState& m = matchstate;
    R.refmover.moveflags |= MOVEFLAG_FOLLOWCOURSE;
    R.seqnewflag = 0;
    scenewaittop();
    switch (R.seqstage) {
    case 0:
        m.flags |= MATCHFLAG_HOLDPLAY;
        aiservices->cmtperiodend();
        aikeepersdropball();
        airefereetarget(m.endkind);
        aisetrestart(m.endkind, m.winner);
        airaiseevent(9);
        nextstage();
        break;
    case 1:
        if (R.seqticks <= 30)
            break;
        startscene(m.endkind);
        break;
    case 2:
        scenewait();
        break;
    case 3:
        m.flags |= MATCHFLAG_WAITALLOWED;
        nextstage();
        break;
    case 4:
        if (!playerswaited())
            break;
        nextstage();
        [[fallthrough]];
    case 5:
        // Nothing to wait for: straight on.
        R.seqstage = 6;
        R.seqticks = 0;
        [[fallthrough]];
    case 6:
        placeat(REFEREE_FARPOINT, REFEREE_FARPOINT);
        nextstage();
        break;
    default:
        m.flags &= ~MATCHFLAG_WAITALLOWED;
        aiclearfastmode(3);
        airaiseevent(MATCHEVENT_PARTEND);
        m.endflags |= ENDFLAG_HELD;
        ainextsequence(1);
        break;
    }
}

void seqballstop()
{
    // Waits for the ball to stop outside a keeper's hands, or for 360 ticks at most. The throw-in
    // call clears the ring and replaces this sequence, so nothing is advanced here.
    if ((aiball.speed == 0 && !keeperholds()) || R.seqticks > BALLSTOP_LIMIT)
        airefereecall(REFCALL_THROWIN, 0);
}

// --- the normal call handler ----------------------------------------------

void goalcall(int32_t team)
{
    MatchState& m = matchstate;
    team &= 1;
    m.endflags |= ENDFLAG_STOPPED;
    PlayerContext* scorer = m.scorer;
    PlayerContext* owngoal = m.owngoalplayer;
    // The side that conceded restarts: the own-goal player's team, else the opponents of the
    // scorer, else the opponents of the team named in the call.
    if (owngoal && teamof(owngoal) >= 0)
        m.restartteam = teamof(owngoal);
    else if (teamof(scorer) >= 0)
        m.restartteam = 1 - teamof(scorer);
    else
        m.restartteam = 1 - team;
    // A penalty goal needs the taker himself to score with the penalty as the previous restart; a
    // team-mate putting in the rebound does not count.
    const bool penalty = aipreviousrestartkind() == RESTART_PENALTY && scorer && scorer == m.takerplayer;
    R.penaltygoal = penalty || shootoutperiod();
    if (teamof(scorer) >= 0)
        airecordgoal(teamof(scorer), scorer->index, owngoal ? 1 : 0, penalty ? 1 : 0, incidenttime());
    else
        airecordgoal(team, -1, 0, 0, incidenttime());
    if (!owngoal) {
        aiadjustaftergoal(team);
        m.teamrecords[team].shotsontarget++;
    }
    aiservices->cmtsaygoal(aigetteamkeeper(&m.teams[1 - team]), owngoal ? owngoal : scorer);
    m.flags &= ~MATCHFLAG_GOALNOTE;
    if (m.periodkind == PERIOD_EXTRATIME) {
        // A golden goal: the match is over and the leader has won it.
        aiendmatch(m.score[0] > m.score[1] ? 0 : 1);
        return;
    }
    m.restartpending = RESTART_KICKOFF;
    aiplacerestartball(RESTART_KICKOFF);
    aiqueuesequence(SEQ_GOAL);
    aiqueuesequence(SEQ_RESTART);
}

// Answers a call by setting the restart and its team, queuing the sequences and starting the
// first. Calls to be ignored must return before the ring is cleared, or they would cut off a
// running sequence.
void normalcall(int32_t code, int32_t team)
{
    MatchState& m = matchstate;
    // A call that changes nothing leaves the running sequence and its queue alone.
    if (code == REFCALL_OFFSIDE) {
        // An offside flagged after the keeper has gathered the ball is let go. Otherwise it counts
        // in open play or from a free kick, and only with the offside option on.
        if (m.restartkind == RESTART_INPLAY && keeperholds())
            return;
        if (m.restartkind != RESTART_INPLAY && m.restartkind != RESTART_FREEKICK)
            return;
        if (!(m.optionflags & MATCHOPT_OFFSIDE))
            return;
    }
    if (code == REFCALL_FOUL && !aifoulgiven()) {
        aiservices->cmtschedulefollowup(aifoul.offender);
        return;
    }

    // Only the queue is emptied here; the running sequence is replaced by ainextsequence at the
    // end. A call that queues nothing, such as REFCALL_INPLAY, thereby ends whatever was running.
    aiclearsequences();
    m.restartteam = team;
    // With 1 the first stage runs inside this call; with 0 it waits for the next time
    // airefereeupdate reaches its handler.
    int runnow = 0;
    switch (code) {
    case REFCALL_PERIODSTART:
        m.endflags |= ENDFLAG_KICKOFF;
        m.restartpending = RESTART_KICKOFF;
        aiscenerequest(m.periodnumber == 0 ? 16 : 96);
        aisetrestart(RESTART_LINEUP, team);
        airaiseevent(1);
        aiqueuesequence(SEQ_KICKOFF);
        aiqueuesequence(SEQ_RESTART);
        runnow = 1;
        break;
    case REFCALL_THROWIN:
    case REFCALL_CORNER:
    case REFCALL_GOALKICK:
        m.endflags |= ENDFLAG_STOPPED;
        if (code == REFCALL_CORNER && team >= 0 && team < 2)
            m.teamrecords[team].corners++;
        m.restartpending = code;
        aiservices->cmtqueuesfx(SFX_SHORTWHISTLE);
        if (code == REFCALL_GOALKICK)
            bothteamconstraint(1);
        aiqueuesequence(SEQ_RESTART);
        break;
    case REFCALL_KEEPERBALL:
        aikeeperballsetup(team);
        break;
    case REFCALL_GOAL:
        goalcall(team);
        break;
    case REFCALL_FOUL: {
        m.endflags |= ENDFLAG_STOPPED;
        const int offenders = teamof(aifoul.offender);
        // The call's team is overruled: the opponents of the offender restart. It stands only when
        // the offender has no team.
        if (offenders >= 0)
            m.restartteam = 1 - offenders;
        m.restartpending = aifoul.inarea ? RESTART_PENALTY : RESTART_FREEKICK;
        aiqueuesequence(SEQ_BOOKING);
        aiqueuesequence(SEQ_RESTART);
        runnow = 1;
        break;
    }
    case REFCALL_OFFSIDE: {
        m.endflags |= ENDFLAG_STOPPED;
        const int offenders = teamof(aifoul.offender);
        if (offenders >= 0)
            m.restartteam = 1 - offenders;
        m.restartpending = RESTART_FREEKICK;
        aiservices->cmtqueuesfx(SFX_SHORTWHISTLE);
        aiqueuesequence(SEQ_OFFSIDE);
        aiqueuesequence(SEQ_RESTART);
        runnow = 1;
        break;
    }
    case REFCALL_PERIODEND:
        m.endflags |= ENDFLAG_STOPPED;
        m.flags |= MATCHFLAG_HOLDPLAY;
        m.restartpending = RESTART_DEADBALL;
        bothteamconstraint(0);
        // The whistle kinds 1 and 2 are also the sequence numbers of the two-blast and three-blast
        // whistles, so the value is queued as it is. Any other value goes straight to the period
        // end.
        if (m.whistle == 1 || m.whistle == 2)
            aiqueuesequence(m.whistle);
        aiqueuesequence(SEQ_PERIODEND);
        runnow = 1;
        break;
    case REFCALL_INPLAY:
        airesumeplay(team);
        break;
    default:
        break;
    }
    aireviewformation(0);
    aireviewformation(1);
    ainextsequence(runnow);
}

void hotpotato()
{
    MatchState& m = matchstate;
    if (!(m.optionflags & MATCHOPT_HOTPOTATO) || m.randomstoppage != 0)
        return;
    // Draws the next count, from 10 to 25, before looking for a team, so the count is renewed even
    // when there is nobody to take the ball from.
    m.randomstoppage = 10 + (airandom() & 15);
    PlayerContext* holder = aiball.holder;
    MatchTeamBlock* b = nullptr;
    if (holder && holder->team)
        b = holder->team;
    else if (m.possessionteam == 0 || m.possessionteam == 1)
        b = &m.teams[m.possessionteam];
    if (!b)
        return;
    if (holder)
        aireleaseball(holder);
    aiteamanimation(b, 16, 15);
    aisetteamstate(b, 0, KEEP_NONE, POSITION_NONE);
    aisetreactiondelays(b, 60, 0);
}

void linkreferee()
{
    R.refmotion.mover = &R.refmover;
    R.refmover.channel = &R.refmotion;
}

// The position in this table is the sequence number put in the ring, so its order must match the
// SEQ_ constants. The call handler's slot has no step function; airefereeupdate does not run it.
const RefereeStep sequencesteps[SEQSLOTS] = {
    nullptr, seqtwoblast, seqthreeblast, seqkickoff, seqrestart, seqbooking, seqoffside, seqgoal,
    seqmissedkick, seqperiodend, aiseqpracticesetup, aiseqpracticeend, seqballstop, nullptr, nullptr, nullptr,
};

} // namespace

void aiclearreferee()
{
    R = RefereeState{};
    // The assignment above wipes the pointers between mover and motion channel, so they must be
    // joined again before either is used.
    linkreferee();
    for (int i = 0; i < SEQSLOTS; i++)
        airefereesequences[i] = {sequencesteps[i], nullptr};
    airefereesequences[SEQ_CALLHANDLER].call = airefereecall;
    // Neither team 0 nor team 1: no winner yet.
    matchstate.winner = 2;
}

void airefereeinit()
{
    aiclearreferee();
    // Armed so that the first substitution raises its event; see aistartsubstitution.
    R.subevent = 1;
    resetmotionchannel(&R.refmotion, 1);
    airefereereset();
}

void airefereereset()
{
    aiclearsequences();
    R.seqhandler = nullptr;
    R.seqnumber = SEQ_NONE;
    R.seqstage = 0;
    R.seqticks = 0;
    R.seqnewflag = R.seqmoveflag = 1;
    R.seqflags = 0;
    R.refnormalspeed = REFSPEED_NORMAL;
    setspeed(REFSPEED_NORMAL);
    MoverRecord& mv = R.refmover;
    mv.accel = mv.decel = mv.sprintaccel = SPEEDPAIR_UP;
    mv.accelinv = mv.decelinv = mv.sprintaccelinv = SPEEDPAIR_DOWN;
    mv.sprintspeed = REFSPEED_FAST;
    linkreferee();
    resetmotionchannel(&R.refmotion, 0);
}

void airefereeperiodstart(uint32_t periodkind)
{
    const MatchState& m = matchstate;
    // The rules' clock starts each period afresh with the referee.
    airesetclock();
    airefereereset();
    if (!inpractice()) {
        if (periodkind == PERIOD_SHOOTOUT) {
            // The call handler is chosen anew at each period start, so a shoot-out or practice
            // handler does not stay on into a normal period.
            airefereesequences[SEQ_CALLHANDLER].call = airefereecallshootout;
            airefereetarget(RESTART_SHOOTOUT);
        } else {
            airefereesequences[SEQ_CALLHANDLER].call = airefereecall;
            airefereetarget(RESTART_KICKOFF);
        }
        // Comes after airefereetarget and replaces its kick-off point: in the first period he
        // starts from the venue point. The call below puts him at his target at once instead of
        // letting him walk.
        if (m.periodnumber == 0)
            settarget(&R.refmover, &m.pitch.venuepoints[0]);
    } else {
        airefereesequences[SEQ_CALLHANDLER].call = airefereecallpractice;
        walkto(10000, 10000);
    }
    placemover(&R.refmover, R.refmover.aim ? R.refmover.aim : &R.refmover.target, nullptr);
}

void airefereeanimate()
{
    advancerefmotion(&R.refmotion, &R.refmover);
}

void airefereeupdate()
{
    MatchState& m = matchstate;
    // The ball out of play is judged while it is in play and no booking runs.
    const auto ballout = [] {
        // Once a call has changed the restart kind this is false, so the same ball is not judged
        // out again at the next update.
        return !isrefereebooking() && matchstate.restartkind == RESTART_INPLAY && (aiball.flags & BALL_OUTOFPLAY);
    };
    if (inpractice()) {
        aipracticerefereeupdate();
    } else if (shootoutperiod()) {
        if (ballout())
            aicheckballout();
    } else {
        aimatchclock();
        if (ballout())
            aicheckballout();
        if (m.restartkind == RESTART_INPLAY) {
            airefereetarget(RESTART_INPLAY);
            hotpotato();
        }
    }

    // Without the option he does not walk at all: each update puts him straight on his target.
    if (m.optionflags & MATCHOPT_REFEREEWALKS)
        moveplayer(nullptr, R.seqmoveflag, &R.refmover, R.seqnewflag, 0);
    else
        placemover(&R.refmover, R.refmover.aim ? R.refmover.aim : &R.refmover.target, nullptr);

    // Rebuilt after the move and before the sequence runs, so flags a sequence adds, as seqbooking
    // does with MOVEFLAG_LOOK, stay set through the next update's move. A sequence that needs one
    // has to set it at each update.
    R.refmover.moveflags = MOVEFLAG_NOTURNANIM2;
    if (m.restartkind != RESTART_INPLAY && m.restartkind != RESTART_BOOKING)
        R.refmover.moveflags |= MOVEFLAG_LOOK;

    // The sequences keep the referee's time: in the plain fast mode it runs
    // at the normal rate.
    R.seqticks += static_cast<int32_t>(m.stepticks);
    // A call made earlier in this update, such as a ball out of play, may have set a new handler;
    // its first stage then runs here in the same update.
    if (R.seqhandler)
        R.seqhandler();

    if (R.refmotion.chanflags & CHAN_CARRY) {
        // The referee carries the ball: the carry step of the ball's next
        // update takes it to the tracked point.
        PitchVector p;
        gettrackedpoint(&R.refmotion, &p);
        p.y = std::max(0, p.y - 8);
        // Saved before the ball is moved, so the previous position is the one it really had. The
        // height is 8 below the tracked point but not under the ground.
        aiball.prevposition = aiball.position;
        aiball.position = aiball.dribblepoint = p;
        aiball.flags |= BALL_DRIBBLESTEP;
    }
}

int isrefereebooking()
{
    return R.seqnumber == SEQ_BOOKING && R.seqhandler ? 1 : 0;
}

void aiqueuesequence(int32_t n)
{
    // When the ring is full the new sequence is dropped and counted, not written over an older
    // one. After a clear, the head entry stands for the sequence being left, so SEQRING - 2 more
    // fit.
    const int32_t next = (R.seqtail + 1) % SEQRING;
    if (next == R.seqhead) {
        R.dropped++;
        return;
    }
    R.seqring[R.seqtail] = n;
    R.seqtail = next;
}

void aiclearsequences()
{
    R.seqhead = 0;
    // The tail starts one past the head, so the first sequence queued goes to entry 1 and
    // ainextsequence steps onto it from the empty entry 0.
    R.seqtail = 1;
    for (int32_t& e : R.seqring)
        e = SEQ_NONE;
}

void ainextsequence(int runnow)
{
    // A sequence queued onto an idle ring lands on the head entry itself:
    // it starts there rather than being wiped.
    const bool idlehead = !R.seqhandler && R.seqnumber == SEQ_NONE && R.seqring[R.seqhead] != SEQ_NONE;
    if (!idlehead) {
        R.seqring[R.seqhead] = SEQ_NONE;
        if (R.seqhead != R.seqtail)
            R.seqhead = (R.seqhead + 1) % SEQRING;
    }
    const int32_t n = R.seqring[R.seqhead];
    R.seqnumber = n >= 0 && n < SEQSLOTS ? n : SEQ_NONE;
    // The stage, clock and flags are reset below before the handler may run, since it reads them
    // at once. A handler ending with ainextsequence(1) therefore starts the next one inside its
    // own call and must do nothing more afterwards.
    R.seqhandler = R.seqnumber == SEQ_CALLHANDLER ? nullptr : airefereesequences[R.seqnumber].step;
    R.seqnewflag = R.seqmoveflag = 1;
    R.seqticks = 0;
    R.seqstage = 0;
    R.seqflags &= static_cast<uint8_t>(~SEQFLAG_WAITSET);
    if (R.seqhandler && runnow)
        R.seqhandler();
}

void airefereecall(int32_t code, int32_t team)
{
    const RefereeCallHandler h = airefereesequences[SEQ_CALLHANDLER].call;
    // The slot usually holds this very function, so the comparison is what stops it from calling
    // itself without end.
    if (h && h != airefereecall) {
        h(code, team);
        return;
    }
    normalcall(code, team);
}

void airesumeplay(int32_t team)
{
    MatchState& m = matchstate;
    m.endflags &= static_cast<uint8_t>(~(ENDFLAG_STOPPED | ENDFLAG_KICKOFF));
    // Cleared before the restart kind becomes in play; otherwise the next update would judge the
    // same ball out once more.
    aiball.flags &= static_cast<uint8_t>(~BALL_OUTOFPLAY);
    m.camerafocus = aiballposition();
    m.flags &= ~MATCHFLAG_DISTANCERULE;
    aisetrestart(RESTART_INPLAY, team);
    bothteamconstraint(3);
    airaiseevent(0);
}

void aikeeperballsetup(int32_t team)
{
    for (int t = 0; t < 2; t++)
        if (matchstate.teams[t].onpitch > 0)
            aisetuppiece(t);
    // The keeper stays in his area with the ball.
    aisetteamconstraint(team & 1, 2);
    aisetteamconstraint(1 - (team & 1), 0);
}

// Must come before the period-end call, which queues the whistle stored here, and before
// seqperiodend, which reads the other two. A kind other than RESTART_PERIODOVER also marks the
// match as over.
void aisetperiodend(int32_t whistlekind, int32_t endkind, int32_t winner)
{
    MatchState& m = matchstate;
    m.whistle = whistlekind;
    m.endkind = endkind;
    m.winner = winner;
    if (endkind != RESTART_PERIODOVER)
        m.endflags |= ENDFLAG_OVER;
}

void aiendmatch(int32_t winner)
{
    MatchState& m = matchstate;
    m.restartpending = RESTART_DEADBALL;
    // A verdict of 0 or 1 names the winning team and overrides the caller's; with any other
    // verdict the caller's winner stands.
    const int verdict = airesultverdict();
    if (verdict == 0 || verdict == 1)
        aisetperiodend(2, RESTART_WON1, verdict);
    else
        aisetperiodend(2, RESTART_WON0, winner);
    aiqueuesequence(SEQ_PERIODEND);
}

void aikeepersdropball()
{
    for (MatchTeamBlock& b : matchstate.teams) {
        PlayerContext* k = aiball.holder;
        // The holder is read again for each team, so a ball already released is not released
        // twice. A keeper with the ball at his feet keeps it.
        if (!k || k->team != &b || !iskeeper(k) || !(aiball.flags & BALL_INHANDS))
            continue;
        aireleaseball(k);
        playanimation(&k->motion, k->mover.facing, ANIM_REFSTAND, nullptr);
        if (k->position == 0)
            keeperresetposition(k);
    }
}

// Returns 1 while a change is under way and 0 when none is pending. It starts one walk-off at a
// time, and seqrestart keeps calling until it gets 0.
int aistartsubstitution()
{
    MatchState& m = matchstate;
    if (m.flags & MATCHFLAG_SUBWALKING)
        return 1;
    int team = 0;
    int32_t slot = 255;
    // A team or slot out of range, or an empty slot, is treated like no pending change, so the
    // restart goes on. That also arms event 12 again, which is raised once for a run of changes
    // and not for each player.
    if (!aifindpendingsub(&team, &slot) || team < 0 || team > 1 || slot < 0 ||
        static_cast<uint32_t>(slot) >= m.teams[team].onpitch || !m.teams[team].players[slot]) {
        R.subevent = 1;
        return 0;
    }
    PlayerContext* p = m.teams[team].players[slot];
    if (R.subevent) {
        airaiseevent(12);
        R.subevent = 0;
    }
    m.flags |= MATCHFLAG_SUBWALKING;
    R.leaving = p;
    aiservices->cmtnoteteamevent(p);
    setplayerstate(p, STATE_WALKOFF, 0, 0);
    return 1;
}

// Puts the referee on a diagonal: three quarters of the point's z, and minus half of that as x.
// For x 0, z 1600 that is x -600, z 1200.
void airefereediagonal(const PitchVector* p, PitchVector* out)
{
    int32_t z = p->z - (p->z >> 2);
    int32_t x = -(z >> 1);
    if (calcapproxlength(x - p->x, z - p->z) < DIAGONAL_MIN) {
        // For x -300, z 800 the diagonal gives -300, 600, only 200 away, so both axes move 288
        // further off, to -12, 312. A zero difference counts as positive, so the centre gives 288,
        // 288 and not the point itself.
        x += x - p->x >= 0 ? DIAGONAL_MIN : -DIAGONAL_MIN;
        z += z - p->z >= 0 ? DIAGONAL_MIN : -DIAGONAL_MIN;
    }
    *out = {x, 0, z};
}

// Sets both speed and target for a restart kind. Kinds that do not choose a point keep the default
// beside the centre spot, and unknown kinds change nothing. In practice it does nothing.
void airefereetarget(int32_t kind)
{
    const MatchState& m = matchstate;
    if (inpractice())
        return;
    const PitchVector& spot = aiball.restartspot;
    const PitchVector& venue = m.pitch.venuepoints[0];
    PitchVector t = {384, 0, 0};
    int32_t speed = R.refnormalspeed;
    switch (kind) {
    case RESTART_KICKOFF:
        break;
    case RESTART_THROWIN:
    case RESTART_CORNER:
    case 7:
        speed = REFSPEED_FAST;
        airefereediagonal(&spot, &t);
        break;
    case RESTART_GOALKICK:
        speed = REFSPEED_FAST;
        t = {m.pitch.centrespot.x + 160, 0, m.pitch.centrespot.z};
        break;
    case RESTART_PENALTY:
    case RESTART_SHOOTOUT:
        // He stands 480 nearer the halfway line and 384 to the side, the side changing with the
        // end: a spot at 0, 4000 gives -384, 3520, and one at 0, -4000 gives 384, -3520.
        t = spot.z >= 0 ? PitchVector{spot.x - 384, 0, spot.z - 480} : PitchVector{spot.x + 384, 0, spot.z + 480};
        break;
    case RESTART_FREEKICK: {
        speed = REFSPEED_FAST;
        // True when the spot is further from the middle line than from the goal line. With a
        // halflength of 3000 and the spot at 1000, 2500, 1000 is more than 500, so he stands at
        // 712, 1924: mostly up the pitch, less to the side. A coordinate of 0 stays 0.
        const bool wide = std::abs(spot.x) > m.pitch.halflength - std::abs(spot.z);
        const int32_t dx = wide ? 288 : 576, dz = wide ? 576 : 288;
        t = {spot.x > 0 ? spot.x - dx : spot.x < 0 ? spot.x + dx : 0, 0,
             spot.z > 0 ? spot.z - dz : spot.z < 0 ? spot.z + dz : 0};
        break;
    }
    case RESTART_DEADBALL:
        // His own position as the target keeps him where he is.
        t = refposition();
        break;
    case RESTART_INPLAY:
        airefereediagonal(&aiball.position, &t);
        break;
    case RESTART_GOAL:
    case RESTART_MISSEDKICK:
        speed = REFSPEED_BRISK;
        break;
    case RESTART_PERIODOVER:
        if (m.periodkind == PERIOD_FIRSTHALF) {
            speed = REFSPEED_SLOW;
            t = venue;
        } else if (m.periodnumber >= 3) {
            t = {0, 0, m.pitch.halfwidth};
        }
        break;
    case RESTART_DRAWN:
    case RESTART_WON0:
    case RESTART_WON1:
        speed = REFSPEED_SLOW;
        t = venue;
        break;
    default:
        return;   // he keeps his speed and his point
    }
    setspeed(speed);
    t.y = 0;
    settarget(&R.refmover, &t);
}
