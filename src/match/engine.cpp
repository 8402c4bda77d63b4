// The match engine's lifecycle, its update step and the timer queue.
#include "match/engine.h"
#include "match/challenge.h"
#include "match/controlmoves.h"
#include "match/matchservices.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "match/balltouch.h"
#include "db/competition.h"
#include "match/actions.h"
#include "match/animation.h"
#include "match/controllers.h"
#include "match/fixmath.h"
#include "match/formation.h"
#include "match/keepertables.h"
#include "match/onball.h"
#include "match/playerctx.h"
#include "match/practice.h"
#include "match/reception.h"
#include "match/scenes.h"
#include "match/setpieceaim.h"
#include "match/setpieceroles.h"
#include "match/shootout.h"
#include "match/skills.h"
#include "match/substitutions.h"
#include "match/playerquery.h"
#include "match/matchsnapshot.h"
#include "motion/motion.h"

namespace {

// Carries a match from setup to its updates. aiinitmatch clears state and loads data, aistartmatch
// seeds and sets up the teams, aistartperiod prepares each period, and aistep then drives runstep,
// runtimedqueue and aiupdate in that order. The queue holds points in time where an update must
// end, so it decides how much of a step aiupdate receives. Time is 16.16 ticks, and matchstate is
// shared by the whole chain.
MatchTimerQueue queue;
MATCH_SNAPSHOT_STATE(queue);

uint32_t clampu(uint32_t v, uint32_t limit) { return v > limit ? limit : v; }

// Adding as unsigned makes an overflow wrap, where a signed addition would be undefined.
int32_t wrapadd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// The clocks that run within a period.
void clearperiodclocks()
{
    MatchState& m = matchstate;
    // aistartperiod has to add elapsed to elapsedbefore before this runs, or the time played is
    // lost. matchticks and the event clock are left alone because they run across periods.
    m.elapsed = 0;
    m.displayclock[0] = m.displayclock[1] = 0;
    m.simticks = 0;
    m.tickfraction = 0;
    m.refereeclock[0] = m.refereeclock[1] = 0;
    m.stepaccum = 0;
    m.stepticks = 0;
    m.setpiececountdown = 0;
    aiballdecision.cooldown = 0;
    m.periodactions[0] = m.periodactions[1] = 0;
}

// Everything from the restart kind to the end of the play state.
void clearrestartstate()
{
    MatchState& m = matchstate;
    m.restartkind = m.restarttaken = m.restartpending = m.restartword = 0;
    m.updatetoggle = m.reviewtoggle = 0;
    m.restartside = m.restartteam = m.possessionteam = 0;
    m.setpiecewords[0] = m.setpiecewords[1] = 0;
    m.lasttouch[0] = m.lasttouch[1] = 0;
    m.scenecounter = m.whistle = m.endkind = 0;
    // Neither team has index 2, so this stands for no winner.
    m.winner = 2;
}

void focusoncamera()
{
    MatchState& m = matchstate;
    if (m.restartkind != RESTART_INPLAY)
        return;
    const PitchVector* ball = aiballposition();
    const PitchVector* owner = aiballownerposition();
    // Two height limits stop the camera from flickering between owner and ball. It moves to the
    // owner at 48 or lower but leaves him only above 160, so at a height of 100 it stays with
    // whichever of the two it already follows.
    if (owner && ball->y <= 48)
        m.camerafocus = owner;
    else if (owner && m.camerafocus == owner && ball->y <= 160)
        return;
    else
        m.camerafocus = ball;
}

} // namespace

const char* getaiversion()
{
    return "$VAROVER$AI-verV13-6-14";
}

void aiinitmatch(const void* formationdata, const void* animdata, const void* animindex, uint32_t animcount,
                 uint32_t animdatasize, uint32_t animindexsize, uint32_t formationsize)
{
    (void)animcount;
    MatchState& m = matchstate;
    m.formationdata = formationdata;
    m.animdata = animdata;
    m.animindex = animindex;
    // The flags word is the play's own state (a restart being placed, the
    // shoot-out's kicking team, a skip asked for): the last match's must not
    // steer this one.
    m.flags = 0;

    // The unsigned comparison also catches a negative game type, which becomes GAMETYPE_LAST.
    if (static_cast<uint32_t>(m.gametype) > GAMETYPE_LAST)
        m.gametype = GAMETYPE_LAST;
    m.pitchcondition = clampu(m.pitchcondition, 4);
    m.sidekind = clampu(m.sidekind, 1);
    m.setupflag = clampu(m.setupflag, 1);
    for (MatchTeamSetup& t : m.teamsetup) {
        t.level = clampu(t.level, 2);
        t.startingplayers = clampu(t.startingplayers, 11);
        // The starting number is limited first, so the squad can be raised to it without passing
        // 11: a setup of 15 starters and 9 in the squad ends as 11 and 11.
        if (t.squadplayers < t.startingplayers)
            t.squadplayers = t.startingplayers;
        t.squadplayers = clampu(t.squadplayers, 20);
    }

    // The geometry is emptied before aisetpitchsize fills it; in the other order the measures
    // would be wiped.
    m.pitch = PitchGeometry{};
    m.pitch.defaultvenuepoints = 1;
    aisetpitchsize(m.pitchsize);

    aiclearteamblocks();
    aiclearplayers();
    aiclearonball();
    aiinitactions();

    clearrestartstate();
    // The players of the play and the last foul point at the last match's
    // footballers: a match played after another (on one machine of a link
    // but not on the others) read them as its own.
    m.owngoalplayer = m.scorer = m.selectedplayer = m.lastcontrolled = nullptr;
    m.passreceiver = m.passasker = m.aimtaker = m.aimreceiver = nullptr;
    m.takerplayer = m.currentplayer = nullptr;
    aifoul = FoulRecord{};
    // The rules' verdicts on the result belong to the match they were given in.
    aiverdictflags(0) = aiverdictflags(1) = 0;
    aiclearrestart();
    aiclearsetpieces();
    aiclearreferee();
    aiclearball();
    clearperiodclocks();
    m.periodlength = 0;
    m.elapsedbefore = 0;
    aiclearpractice();
    aiclearshootout();

    aiinitscenes();
    aiinittimedqueue();

    ailoadformations(formationdata, formationsize);
    // The motion bank and the animation table come with their sizes: both are
    // file input and are checked against them.
    initanimations(animdata, animdatasize, animindex, animindexsize, "aiseqs.tbi",
                   [](MotionChannel*) { onstrikeevent(); }, aisceneanimcallback);
    aiinitcontrollers();
    measurekeepertables();
    // It probes the contacts of loaded animations, so it has to stay after initanimations.
    aiinitcontrolmoves();
    aiclearchallenges();
    aiclearevents();

    aicomputermanager(0) = 1;
    aicomputermanager(1) = 1;
}

void aiclosematch()
{
    MatchState& m = matchstate;
    // The match only drops these pointers here; it does not free what they point at.
    m.formationdata = m.animdata = m.animindex = m.reserveddata = nullptr;
    aicloseformations();
    closeanimations();
    // The channels pointed into the motion pool and table just closed: nothing
    // may follow those links until the next match starts its channels again.
    for (PlayerContext& p : m.players)
        resetmotionchannel(&p.motion, 1);
    resetmotionchannel(&aireferee.refmotion, 1);
}

void aistartmatch(uint32_t seed)
{
    MatchState& m = matchstate;
    // Seeding comes before the steps that draw random numbers, such as the choice of form, so that
    // the same seed repeats the same match.
    airandomseed(seed);

    if (m.gametype == GAMETYPE_SHOOTOUT) {
        m.camerafocus = &m.pitch.penaltyspots[1];
        aieventops.raise(MATCHEVENT_SHOOTOUTSTART);
    } else {
        m.camerafocus = aiballposition();
    }

    m.flags &= ~MATCHFLAG_MATCHSTART_CLEAR;
    m.elapsed = 0;
    m.periodlength = 0;
    m.displayclock[0] = m.displayclock[1] = 0;
    m.matchticks = 0;
    m.eventclock = 0;
    m.eventfraction = 0;
    m.reviewcounter = 0;
    m.reviewinterval = 0;
    m.elapsedbefore = 0;
    m.tick30 = 0;
    m.scenecounter = 0;
    // Of the end flags only those in ENDFLAG_KEEP survive into a new match.
    m.endflags &= ENDFLAG_KEEP;
    for (uint8_t& c : m.restartcounters)
        c = 0;
    m.goalcount = 0;
    m.cardcount = 0;
    m.score[0] = m.score[1] = 0;

    motresetstates();
    airesetstats();

    aisetupteam(0, m.teamsetup[0].startingplayers);
    aisetupteam(1, m.teamsetup[1].startingplayers);
    aiupdatecomputerflag(0);
    aiupdatecomputerflag(1);

    airefereeinit();
    aiballmatchstart();
    aiinitcontrolanims();
    measurekeepertables();

    airandomizeform(0);
    airandomizeform(1);
    // An adaptive boost of the last match must not carry into this one.
    for (int t = 0; t < 2; t++)
        m.teams[t].teamflags &= ~TEAMFLAG_BOOST;
    aisethandicaps(m.handicapoption);

    m.cmtwarmup = 142;
    aiservices->cmtinitsim();
}

void aistartperiod(uint32_t period)
{
    MatchState& m = matchstate;
    // The limit guards the index into the period table; a higher number leaves the match
    // untouched.
    if (period >= 6)
        return;
    const MatchPeriod& p = m.periods[period];

    aiformationperiod();
    airesetplay();

    m.practicemarker = 0;
    m.faststeps = 0;
    m.scenecounter = 0;
    m.flags &= ~MATCHFLAG_PERIODSTART_CLEAR;

    // Only what was played of the period just ended counts.
    m.elapsedbefore += m.elapsed < m.periodlength ? m.elapsed : m.periodlength;
    m.periodkind = p.kind;
    m.periodlength = p.length;
    m.periodnumber = period;
    clearperiodclocks();

    // The ticks of five displayed minutes of a 45-minute period.
    m.reviewinterval = ((m.periodlength * 60) / 45) * 5;
    m.reviewcounter = 0;

    // Stopped and kick-off are set, the over and kept flags stay as they were, and all other end
    // flags are dropped.
    m.endflags = static_cast<uint8_t>((m.endflags | ENDFLAG_STOPPED | ENDFLAG_KICKOFF) &
                                      (ENDFLAG_STOPPED | ENDFLAG_KICKOFF | ENDFLAG_OVER | ENDFLAG_KEEP));

    // The hot potato option replaces this value with a draw from 10 to 25.
    m.randomstoppage = 9999;
    if (m.optionflags & MATCHOPT_HOTPOTATO)
        m.randomstoppage = 10 + (airandom() & 15);

    uint32_t side0 = p.team0side, side1 = p.team0side == 0 ? 1 : 0;
    m.team0side = p.team0side;
    if (p.kind == PERIOD_SHOOTOUT) {
        // airesetplay above may have set a kick-off, so the shoot-out restart has to be written
        // after it. Both teams are then given the same side.
        m.restartkind = m.restarttaken = RESTART_SHOOTOUT;
        side1 = side0;
    }
    aisetupperiod(0, side0);
    aisetupperiod(1, side1);

    // There is no recovery before the first period.
    if (m.periodnumber > 0) {
        airecoverstamina(0);
        airecoverstamina(1);
    }

    aisetteamlevels(0);
    aisetteamlevels(1);
    aiballperiodstart();
    airefereeperiodstart(p.kind);
    airefereecall(REFCALL_PERIODSTART, static_cast<int32_t>(p.kickoffteam));
    aiservices->cmtresetplay();
    measurekeepertables();
}

void airesetplay()
{
    MatchState& m = matchstate;
    // Practice, except for kind 2, keeps the present restart and the ball where it lies; the rest
    // of the play state is reset all the same.
    const bool keepplace = m.gametype == GAMETYPE_PRACTICE && aipracticekind() != 2;
    if (!keepplace)
        m.restartkind = m.restarttaken = RESTART_KICKOFF;

    m.updatetoggle = m.reviewtoggle = 0;
    m.flags &= ~MATCHFLAG_RESETPLAY_CLEAR;
    m.selectedplayer = nullptr;
    m.faststeps = 0;
    m.passreceiver = nullptr;
    m.passasker = nullptr;
    m.aimmode = 0;
    m.passtarget = 0;
    m.setpiecekick = 0;
    m.takerplayer = nullptr;
    m.restartsubmode = 0;
    m.restartaimactive = 0;
    m.kickedthisupdate = 0;

    // The focus is a pointer and follows the ball as it moves, while the next line takes a copy of
    // the position as it is now.
    m.camerafocus = aiballposition();
    m.lastballposition = *aiballposition();
    m.playstarted = 1;

    if (!keepplace)
        aiplaceball(&m.pitch.centrespot, 0, 0);
    airesetplayers();
}

void aisetfastmode(uint32_t bits)
{
    MatchState& m = matchstate;
    // Fast mode is for stoppages: a request made in play is ignored, and runstep drops the mode as
    // soon as play resumes.
    if (m.restartkind == RESTART_INPLAY)
        return;
    if (bits & 1) {
        m.flags |= MATCHFLAG_FAST;
        m.faststeps = 0;
    }
    if (bits & 2) {
        // The waiting form is taken only when allowed; otherwise the request just restarts the
        // count of fast steps.
        if (m.flags & MATCHFLAG_WAITALLOWED)
            m.flags |= MATCHFLAG_FASTWAIT;
        m.faststeps = 0;
    }
}

void aiclearfastmode(uint32_t bits)
{
    if (bits & 1)
        matchstate.flags &= ~MATCHFLAG_FAST;
    if (bits & 2)
        matchstate.flags &= ~MATCHFLAG_FASTWAIT;
}

void aieventclock(int32_t dt)
{
    MatchState& m = matchstate;
    // The fraction carries over between calls: 0.5 left over plus a step of 1.5 gives two whole
    // ticks and leaves 0.
    const int32_t f = wrapadd(static_cast<int32_t>(m.eventfraction), dt);
    m.eventclock += static_cast<uint32_t>(f >> 16);
    m.eventfraction = static_cast<uint32_t>(f) & 0xFFFF;
}

namespace {
StepObserver stepobserver;
MATCH_SNAPSHOT_STATE(stepobserver);
StepSideWork stepsidework;
MATCH_SNAPSHOT_STATE(stepsidework);
void runstep(int32_t dt);
}

void aisetstepobserver(StepObserver observer)
{
    stepobserver = observer;
}

void aisetstepsidework(StepSideWork work)
{
    stepsidework = work;
}

StepSideWork aistepsidework()
{
    return stepsidework;
}

// Every step ends at the observer, also one that the engine held or froze,
// so that a watcher counts the steps the match loop counts.
void aistep(int32_t dt)
{
    runstep(dt);
    if (stepobserver)
        stepobserver();
}

namespace {
void runstep(int32_t dt)
{
    MatchState& m = matchstate;
    if (m.flags & MATCHFLAG_FROZEN)
        return;
    // The speed setting lengthens the step by 1/64, 1/16 or 1/4 for 1, 2 and 3, so at 3 a step of
    // 4.0 ticks becomes 5.0. Higher values count as 3.
    if (m.speed != 0)
        dt = wrapadd(dt, dt >> (2 * (4 - clampu(m.speed, 3))));

    if (!(m.flags & (MATCHFLAG_FAST | MATCHFLAG_FASTWAIT))) {
        // A held match, or a step with no time in it, leaves the queue and the clocks unchanged.
        if ((m.endflags & ENDFLAG_HELD) || dt <= 0)
            return;
        aiformationrecalc();
        aiopencontactwindow(dt >> 16);
        runtimedqueue(dt, dt, STEPCAP_NORMAL);
        return;
    }

    // This is remembered now because the loop below may clear the flag before the closing event is
    // raised.
    const bool waited = (m.flags & MATCHFLAG_FASTWAIT) != 0;
    // While the wait is being serviced, a step advances nothing but the event clock. Once the
    // service returns zero, the same step goes on into the fast loop.
    if (m.flags & MATCHFLAG_WAITING) {
        aieventclock(dt);
        if (aieventops.service(MATCHEVENT_FASTWAIT))
            return;
        m.flags &= ~MATCHFLAG_WAITING;
    } else if (m.flags & MATCHFLAG_FASTWAIT) {
        aieventops.raise(MATCHEVENT_FASTWAIT);
        if (aieventops.service(MATCHEVENT_FASTWAIT)) {
            m.flags |= MATCHFLAG_WAITING;
            return;
        }
    }

    aieventops.raise(MATCHEVENT_FASTSTART);
    // One call runs as many updates as the stoppage needs, each of a fixed size, so the caller's
    // dt has no influence here. The loop relies on play resuming, the match being held, or
    // something it calls clearing the flags.
    while (m.flags & (MATCHFLAG_FAST | MATCHFLAG_FASTWAIT)) {
        if (m.restartkind == RESTART_INPLAY) {
            m.flags &= ~(MATCHFLAG_FAST | MATCHFLAG_FASTWAIT);
            m.faststeps = 0;
        } else if (m.endflags & ENDFLAG_HELD) {
            // The fast flags stay set, so fast running resumes with a later step once the hold is
            // lifted.
            break;
        } else {
            aiformationrecalc();
            // The referee's clock runs at the normal rate in the plain fast mode.
            const int32_t stepdt = (m.flags & MATCHFLAG_FAST) ? (2 << 16) : STEPCAP_FAST;
            runtimedqueue(STEPCAP_FAST, stepdt, STEPCAP_FAST);
            m.faststeps++;
            aieventops.raise(MATCHEVENT_FASTUPDATE);
        }
    }
    aieventops.raise(MATCHEVENT_FASTEND);
    if (waited)
        aieventops.raise(MATCHEVENT_FASTWAITEND);
}
}  // namespace

void aiupdate(int32_t piece, int32_t stepdt)
{
    MatchState& m = matchstate;
    aieventclock(piece);

    m.tickfraction = wrapadd(m.tickfraction, piece);
    m.stepaccum = wrapadd(m.stepaccum, stepdt);
    // Pieces shorter than a tick only add up. With 0.75 stored, a piece of 0.5 makes 1.25: one
    // tick is simulated and 0.25 is kept for the next call.
    if (m.tickfraction < FX_ONE)
        return;

    m.simticks = static_cast<uint32_t>(m.tickfraction >> 16);
    m.stepticks = static_cast<uint32_t>(m.stepaccum >> 16);
    m.stepaccum &= 0xFFFF;
    m.tick30 += m.simticks;
    m.matchticks += m.simticks;
    m.tickfraction &= 0xFFFF;

    if (m.squadreview) {
        m.reviewcounter += m.simticks;
        if (m.reviewcounter > m.reviewinterval) {
            aireviewsquad(0);
            aireviewsquad(1);
            m.reviewcounter = 0;
        }
    }

    // Animations advance in slices of at most 4 ticks, without the decisions.
    int32_t rest = piece;
    if (!(aisceneflags() & 1) && piece > (4 << 16)) {
        // A piece of 10.0 ticks starting on a whole tick gives two slices of 4 and leaves 2.0,
        // which the call after this block advances before the decisions are made.
        const uint32_t slices = m.simticks / 4;
        for (uint32_t i = 0; i < slices; i++) {
            advanceanimclock(4 << 16);
            m.currentplayer = nullptr;
            airefereeanimate();
            aiadvanceteamanims(0);
            aiadvanceteamanims(1);
        }
        rest = piece - static_cast<int32_t>(slices) * (4 << 16);
    }
    advanceanimclock(rest);

    const int32_t ticks = static_cast<int32_t>(m.simticks);
    // The cooldown stops at 0, while the set-piece countdown below may run on into negative
    // values.
    aiballdecision.cooldown = aiballdecision.cooldown > ticks ? aiballdecision.cooldown - ticks : 0;
    m.setpiececountdown -= ticks;

    m.updatetoggle ^= 1;
    m.kickedthisupdate = 0;

    aiupdatehumaninput();
    aiupdateaimcursor();
    aiscenestep();
    aiballupdate();
    airefereeupdate();
    aiupdateopponents();
    aiupdatemates(0);
    aiupdatemates(1);
    aiupdatesupport(0);
    aiupdatesupport(1);
    aiadapthandicaps();
    // The count has to pass 30, and the toggle hands the review to the two teams in turn, so one
    // team's reviews are at least 62 ticks apart.
    if (m.tick30 > 30) {
        m.reviewtoggle ^= 1;
        m.tick30 = 0;
        aireviewtactics(m.reviewtoggle);
    }
    // The team handled first alternates from update to update, so neither side has a lasting
    // advantage from acting earlier. Both teams are updated before any of the players.
    const int first = m.updatetoggle == 1 ? 0 : 1;
    aiupdateteam(first);
    aiupdateteam(1 - first);
    aiupdateplayers(first);
    aiupdateplayers(1 - first);
    if (m.gametype != GAMETYPE_PRACTICE && m.gametype != GAMETYPE_SHOOTOUT)
        aicomputersubs();
    // A request to set the handicaps again waits for this point and is then cleared, so it is
    // served once.
    if (m.flags & MATCHFLAG_HANDICAPS) {
        aisethandicaps(m.handicapoption);
        m.flags &= ~MATCHFLAG_HANDICAPS;
    }
    // A negative owner means that nobody has the ball; the last team to have it keeps the
    // possession for the statistics below.
    if (aiballownerteam() >= 0)
        m.possessionteam = aiballownerteam();
    aipossessionstats(m.simticks);
    aiterritorystats(m.simticks);
    aiservices->cmtupdate();
    focusoncamera();
    aieventops.raise(MATCHEVENT_UPDATEEND);
}

// --- timer queue -------------------------------------------------------------

const MatchTimerQueue& aigettimedqueue()
{
    return queue;
}

void aiinittimedqueue()
{
    // All slots start on the free list, linked in index order. -1 ends a list in either direction.
    for (int32_t i = 0; i < TIMEDQUEUE_SLOTS; i++)
        queue.slots[i] = {0, i - 1, i + 1 < TIMEDQUEUE_SLOTS ? i + 1 : -1};
    queue.count = 0;
    queue.freehead = 0;
    queue.head = -1;
    queue.carry = 0;
}

void runtimedqueue(int32_t dt, int32_t stepdt, int32_t cap)
{
    // Time left over when the last update was cut short is added here, before the cap is applied.
    int32_t t = wrapadd(dt, queue.carry);
    queue.carry = 0;
    if (t > cap)
        t = cap;   // a long stall is not made up

    // The update must end exactly on the head's boundary, and the rest waits for the next call. A
    // step of 2.0 with the head at 1.5 updates 1.5 and carries 0.5. One entry at most is served in
    // a call.
    if (queue.head >= 0 && queue.slots[queue.head].remaining <= t) {
        const int32_t s = queue.head;
        const int32_t r = queue.slots[s].remaining;
        queue.head = queue.slots[s].next;
        if (queue.head >= 0)
            queue.slots[queue.head].prev = -1;
        queue.slots[s].prev = -1;
        queue.slots[s].next = queue.freehead;
        if (queue.freehead >= 0)
            queue.slots[queue.freehead].prev = s;
        queue.freehead = s;
        queue.count--;
        // The slot is freed and the carry stored before aiupdate runs, so code inside the update
        // finds a consistent queue if it adds a cut.
        queue.carry = t - r;
        aiupdate(r, stepdt);
        return;
    }
    // Later entries hold the time after the one before them, so shortening the head moves the
    // whole queue forward.
    if (queue.head >= 0)
        queue.slots[queue.head].remaining -= t;
    if (t != 0)
        aiupdate(t, stepdt);
}

int aiaddtimedcut(int32_t ticks)
{
    // Only the low 16 bits count, so 65537 is read as 1. The result is at most 32767, which still
    // fits when shifted to 16.16.
    const int32_t n = static_cast<int16_t>(ticks);
    // The place helper takes a free slot without checking, so a full queue has to be refused here.
    if (queue.count >= TIMEDQUEUE_SLOTS || n < 1 || queue.freehead < 0)
        return 0;
    const int32_t fraction = matchstate.tickfraction;
    int32_t e = n << 16;

    // Takes the first free slot and links it in before `before` (-1: at the end, after `last`).
    auto place = [](int32_t remaining, int32_t before, int32_t last) {
        // The slot leaves the free list before its links are overwritten, because its next field
        // is what names the new free head.
        const int32_t s = queue.freehead;
        queue.freehead = queue.slots[s].next;
        if (queue.freehead >= 0)
            queue.slots[queue.freehead].prev = -1;
        MatchTimerSlot& slot = queue.slots[s];
        slot.remaining = remaining;
        slot.next = before;
        // Going in before the head copies the head's -1, and that is how the new slot is
        // recognised as the new head.
        slot.prev = before >= 0 ? queue.slots[before].prev : last;
        if (slot.prev >= 0)
            queue.slots[slot.prev].next = s;
        else
            queue.head = s;
        if (before >= 0)
            queue.slots[before].prev = s;
        queue.count++;
    };

    if (queue.head < 0) {
        // The cut is counted from the start of the current tick, so the part already gone is taken
        // off: 2 ticks asked with 0.25 gone leaves 1.75.
        place(e - fraction, -1, -1);
        return 1;
    }

    // Times counted from the start of the current tick: the head's own time
    // rounded up to its whole tick, later entries' deltas are whole already.
    const int32_t headtime = queue.slots[queue.head].remaining;
    const int32_t f = headtime & 0xFFFF;
    // A head with 1.75 remaining lies 2.0 after the start of the tick, which makes it comparable
    // with the whole number in e.
    const int32_t headwhole = f ? (headtime - f) + FX_ONE : headtime;
    int32_t last = -1;
    for (int32_t cur = queue.head; cur >= 0; cur = queue.slots[cur].next) {
        const int32_t et = cur == queue.head ? headwhole : queue.slots[cur].remaining;
        if (e == et)
            return 1;   // a boundary already lies there
        if (e < et) {
            int32_t remaining = e;
            // Going in before the head turns the time back into time from now. With the head at
            // 2.75 and a cut at 2, the new entry gets 1.75.
            if (cur == queue.head && f != 0)
                remaining -= FX_ONE - f;
            // The entry behind gives up what the new one takes, so its own moment does not move:
            // the head at 2.75 is left with 1.0 after 1.75.
            queue.slots[cur].remaining -= remaining;
            place(remaining, cur, -1);
            return 1;
        }
        // From here e is measured from this entry. For entries of 3 and 4 ticks, a cut at 5 passes
        // the first with 2 left and splits the second into 2 and 2.
        e -= et;
        last = cur;
    }
    place(e, -1, last);
    return 1;
}
