// The referee: calls, the sequence ring, the sequences from the whistle to
// play resuming, goals, cards, the end of a period, and where he stands.
// Players are the 22-player fixture; their set-piece roles are fixture
// handlers: every role is in place at once, and the taker, once play is
// released, passes to the nearest team-mate and sends call 11. Scenes report
// none; whistles and crowd cues are read from the stand-ins' trace.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "match/engine.h"
#include "match/eventbus.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "match/teamsearch.h"
#include "teamfixture.h"
#include "match/scenes.h"

using teamfixture::player;

namespace {

std::vector<int> events;
void recordevent(int id) { events.push_back(id); }

std::vector<int32_t> sequences;   // every sequence that started, in order

int cues(const char* name, int32_t arg)
{
    int n = 0;
    for (const teamfixture::Call& c : teamfixture::trace)
        n += c.name == name && c.arg == arg;
    return n;
}

bool raised(int id)
{
    for (int e : events)
        if (e == id)
            return true;
    return false;
}

// Keepers at their goals, the rest spread over their own halves; team 0
// defends the goal at negative z.
void setup()
{
    teamfixture::reset();
    MatchState& m = matchstate;
    aiclearrestart();
    aiclearreferee();
    airefereeinit();
    airesetclock();
    aifoul = FoulRecord{};
    aiverdictflags(0) = aiverdictflags(1) = 0;
    aiinitscenes();
    m.gametype = GAMETYPE_FRIENDLY;
    m.periodkind = PERIOD_FIRSTHALF;
    m.periodlength = 2700;
    m.elapsed = 600;
    m.halflength = 45;
    m.refereestrictness = 50;
    m.optionflags = MATCHOPT_BOOKINGS | MATCHOPT_OFFSIDE;
    m.restartkind = RESTART_INPLAY;
    m.winner = 2;
    m.pitch.defaultvenuepoints = 1;
    aisetpitchsize(2);
    for (int t = 0; t < 2; t++) {
        MatchTeamBlock& b = m.teams[t];
        b.goalkeeper = player(t, 0);
        for (int i = 0; i < 11; i++) {
            PlayerContext* p = player(t, i);
            PlayerMatchRecord& r = m.teamrecords[t].players[i];
            r = PlayerMatchRecord{};
            r.squadindex = static_cast<uint32_t>(i);
            r.skills[SKILL_REACTION] = 10;
            p->matchrec = &r;
            p->state = 0;
            const int32_t z = i == 0 ? 2400 : 200 + 150 * i;
            teamfixture::place(p, -1500 + 300 * i, t == 0 ? -z : z);
        }
    }
    teamfixture::setball(0, 0, 0);
    aiclearevents();
    for (int id = 0; id < MATCHEVENT_COUNT; id++)
        aiaddeventhandler(id, recordevent);
    events.clear();
    sequences.clear();
    teamfixture::trace.clear();
}

// The fixture's set-piece roles for one update.
void roles()
{
    MatchState& m = matchstate;
    for (PlayerContext& p : m.players)
        p.flags &= ~PFLAG_TURNLOCK;
    // The booked player has shown himself to the referee.
    m.flags &= ~MATCHFLAG_BOOKED;
    const int32_t k = m.restartkind;
    if (aireferee.seqnumber != SEQ_NONE || (m.flags & MATCHFLAG_HOLDPLAY) || k != m.restartpending || k < 0 ||
        k > RESTART_SHOOTOUT)
        return;
    MatchTeamBlock* own = &m.teams[m.restartteam & 1];
    PlayerContext* taker = aifindnearest(&aiball.restartspot, nullptr, own, 0);
    int32_t distance = 0;
    PlayerContext* mate = nullptr;
    if (taker) {
        taker->flags |= PFLAG_EXCLUDED;
        const PitchVector from = playerposition(taker);
        mate = aifindnearest(&from, &distance, own, 0);
        taker->flags &= ~PFLAG_EXCLUDED;
    }
    if (mate) {
        const PitchVector to = playerposition(mate);
        teamfixture::setball(to.x, 0, to.z);
    }
    airefereecall(REFCALL_INPLAY, m.restartteam);
}

// One engine update of 2 ticks as the referee sees it.
void update()
{
    matchstate.simticks = 2;
    matchstate.stepticks = 2;
    const int32_t before = aireferee.seqnumber;
    const RefereeStep handler = aireferee.seqhandler;
    // The engine steps the scenes before the referee: a request with no
    // script ends at once.
    aiscenestep();
    airefereeupdate();
    roles();
    if (aireferee.seqnumber != SEQ_NONE && (aireferee.seqnumber != before || aireferee.seqhandler != handler))
        sequences.push_back(aireferee.seqnumber);
}

// Updates until play is back in (restart kind 9 with the referee idle), the
// period is held, or the bound runs out; the number of updates used.
int rununtilplay(int bound = 5000)
{
    for (int i = 0; i < bound; i++) {
        const MatchState& m = matchstate;
        if ((m.restartkind == RESTART_INPLAY && aireferee.seqnumber == SEQ_NONE) || (m.endflags & ENDFLAG_HELD))
            return i;
        update();
    }
    return bound;
}

// Starts the calls' sequences the way a call does, and notes them.
void call(int32_t code, int32_t team)
{
    airefereecall(code, team);
    if (aireferee.seqnumber != SEQ_NONE)
        sequences.push_back(aireferee.seqnumber);
}

TEST(Referee, ThrowInGivesOneWhistleAndPlayResumes)
{
    setup();
    aiball.outpoint = {1824, 0, 300};
    call(REFCALL_THROWIN, 1);
    EXPECT_EQ(matchstate.restartpending, RESTART_THROWIN);
    EXPECT_EQ(matchstate.restartteam, 1);
    EXPECT_TRUE(matchstate.endflags & ENDFLAG_STOPPED);
    EXPECT_EQ(aireferee.seqnumber, SEQ_RESTART);
    EXPECT_EQ(aireferee.seqstage, 0);   // not at once: the next update runs it

    std::vector<int32_t> stages;
    for (int i = 0; i < 200 && aireferee.seqnumber == SEQ_RESTART; i++) {
        if (stages.empty() || stages.back() != aireferee.seqstage)
            stages.push_back(aireferee.seqstage);
        update();
        if (matchstate.restartkind == RESTART_THROWIN) {
            EXPECT_EQ(matchstate.restartteam, 1);
        }
    }
    EXPECT_EQ(stages, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(matchstate.restartkind, RESTART_INPLAY);
    // The spot lies outside the touch line: the thrower took it from there.
    EXPECT_EQ(aiball.restartspot.x, 1824 + THROWIN_OUTSIDE);
    EXPECT_EQ(cues("cmtqueuesfx", SFX_SHORTWHISTLE), 1);
    EXPECT_EQ(cues("cmtplaysfx", SFX_SHORTWHISTLE), 0);
    EXPECT_EQ(cues("cmtplaysfx", SFX_LONGWHISTLE), 0);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(raised(20));
    EXPECT_EQ(events.back(), 0);   // play back in
    EXPECT_FALSE(matchstate.endflags & (ENDFLAG_STOPPED | ENDFLAG_KICKOFF));
    EXPECT_FALSE(matchstate.flags & (MATCHFLAG_HOLDPLAY | MATCHFLAG_PLACING));
}

TEST(Referee, BallOutIsJudgedEachUpdateInPlay)
{
    setup();
    aiball.prevholder = player(0, 5);
    aiball.outpoint = {1840, 0, 100};
    aiball.flags |= BALL_OUTOFPLAY;
    update();
    EXPECT_EQ(matchstate.restartpending, RESTART_THROWIN);
    EXPECT_EQ(matchstate.restartteam, 1);
    EXPECT_EQ(aireferee.seqnumber, SEQ_RESTART);

    // Not while a booking runs.
    setup();
    aiball.prevholder = player(0, 5);
    aiball.outpoint = {1840, 0, 100};
    aiball.flags |= BALL_OUTOFPLAY;
    aiqueuesequence(SEQ_BOOKING);
    ainextsequence(0);
    update();
    EXPECT_EQ(cues("cmtqueuesfx", SFX_SHORTWHISTLE), 0);
    EXPECT_EQ(aireferee.seqnumber, SEQ_BOOKING);
}

TEST(Referee, PeriodStartRunsLineUpKickOffPreparationAndKickOff)
{
    setup();
    matchstate.periodnumber = 0;
    matchstate.endflags = ENDFLAG_STOPPED | ENDFLAG_KICKOFF;
    airefereeperiodstart(PERIOD_FIRSTHALF);
    // He starts beside the pitch and walks to the centre.
    EXPECT_EQ(aireferee.refmover.x, matchstate.pitch.venuepoints[0].x);
    EXPECT_EQ(aireferee.refmover.z, matchstate.pitch.venuepoints[0].z);
    call(REFCALL_PERIODSTART, 1);
    EXPECT_EQ(matchstate.restartkind, RESTART_LINEUP);
    EXPECT_EQ(aiscenecode(), 16);
    EXPECT_TRUE(raised(1));
    rununtilplay();
    EXPECT_EQ(sequences, (std::vector<int32_t>{SEQ_KICKOFF, SEQ_RESTART}));
    EXPECT_EQ(aireferee.refmover.target.x, 384);
    EXPECT_EQ(aireferee.refmover.target.z, 0);
    EXPECT_EQ(matchstate.restartkind, RESTART_INPLAY);
    EXPECT_EQ(matchstate.restartteam, 1);
    // A kick-off is whistled when play is released.
    EXPECT_EQ(cues("cmtplaysfx", SFX_SHORTWHISTLE), 1);
    EXPECT_EQ(cues("cmtcrowdkickoff", 0), 1);
    EXPECT_FALSE(matchstate.endflags & ENDFLAG_KICKOFF);
}

TEST(Referee, GoalRunsCelebrationRestartAndKickOff)
{
    setup();
    matchstate.scorer = player(0, 9);
    matchstate.owngoalplayer = nullptr;
    call(REFCALL_GOAL, 0);
    EXPECT_EQ(matchstate.score[0], 1u);
    EXPECT_EQ(matchstate.goalcount, 1u);
    EXPECT_EQ(matchstate.teamrecords[0].shotsontarget, 1u);
    EXPECT_EQ(matchstate.restartteam, 1);   // the conceding team kicks off
    EXPECT_EQ(matchstate.restartpending, RESTART_KICKOFF);
    EXPECT_EQ(cues("cmtsaygoal", 0), 1);   // team 1's keeper
    std::vector<int32_t> kinds;
    for (int i = 0; i < 5000 && !(matchstate.restartkind == RESTART_INPLAY && aireferee.seqnumber == SEQ_NONE);
         i++) {
        if (kinds.empty() || kinds.back() != matchstate.restartkind)
            kinds.push_back(matchstate.restartkind);
        update();
    }
    EXPECT_EQ(sequences, (std::vector<int32_t>{SEQ_GOAL, SEQ_RESTART}));
    EXPECT_EQ(kinds, (std::vector<int32_t>{RESTART_INPLAY, RESTART_GOAL, RESTART_KICKOFF}));
    EXPECT_EQ(matchstate.restartkind, RESTART_INPLAY);
    EXPECT_TRUE(raised(2));
    EXPECT_TRUE(raised(42));
    EXPECT_EQ(aiscenecode(), 32);
}

TEST(Referee, OwnGoalRestartsWithTheOwnGoalTeam)
{
    setup();
    matchstate.scorer = matchstate.owngoalplayer = player(1, 4);
    call(REFCALL_GOAL, 0);
    EXPECT_EQ(matchstate.score[0], 1u);
    EXPECT_EQ(matchstate.restartteam, 1);
    EXPECT_EQ(matchstate.teamrecords[0].shotsontarget, 0u);
    EXPECT_EQ(matchstate.teamrecords[1].players[4].owngoals, 1);
}

TEST(Referee, ExtraTimeGoalEndsTheMatchForTheLeader)
{
    for (int scoring : {0, 1}) {
        setup();
        matchstate.periodkind = PERIOD_EXTRATIME;
        matchstate.score[0] = matchstate.score[1] = 1;
        matchstate.scorer = player(scoring, 8);
        call(REFCALL_GOAL, scoring);
        EXPECT_EQ(matchstate.endkind, RESTART_WON0) << scoring;
        EXPECT_EQ(matchstate.winner, scoring);
        EXPECT_TRUE(matchstate.endflags & ENDFLAG_OVER);
        rununtilplay();
        EXPECT_EQ(sequences, (std::vector<int32_t>{SEQ_PERIODEND}));
        EXPECT_TRUE(matchstate.endflags & ENDFLAG_HELD);
        EXPECT_EQ(matchstate.restartkind, RESTART_WON0);
    }
}

TEST(Referee, PeriodEndChainHoldsTheEngine)
{
    setup();
    aisetperiodend(1, RESTART_PERIODOVER, 2);
    EXPECT_FALSE(matchstate.endflags & ENDFLAG_OVER);
    call(REFCALL_PERIODEND, 0);
    EXPECT_EQ(aireferee.seqnumber, SEQ_TWOBLAST);   // at once
    EXPECT_EQ(matchstate.restartkind, RESTART_DEADBALL);
    rununtilplay();
    EXPECT_EQ(sequences, (std::vector<int32_t>{SEQ_TWOBLAST, SEQ_PERIODEND}));
    EXPECT_TRUE(matchstate.endflags & ENDFLAG_HELD);
    EXPECT_EQ(matchstate.restartkind, RESTART_PERIODOVER);
    EXPECT_EQ(cues("cmtplaysfx", SFX_LONGWHISTLE), 1);
    EXPECT_EQ(cues("cmtplaysfx", SFX_SHORTWHISTLE), 1);
    EXPECT_EQ(events.back(), MATCHEVENT_PARTEND);
    EXPECT_EQ(aiscenecode(), 80);
    // Far off the pitch, and still a sound 16.16 position.
    EXPECT_EQ(aireferee.refmover.x, REFEREE_FARPOINT);
    EXPECT_EQ(aireferee.refmover.z16, REFEREE_FARPOINT * 65536);
    EXPECT_GT(aireferee.refmover.z16, 0);

    // The match's end has three blasts.
    setup();
    aisetperiodend(2, RESTART_DRAWN, 2);
    call(REFCALL_PERIODEND, 0);
    rununtilplay();
    EXPECT_EQ(sequences, (std::vector<int32_t>{SEQ_THREEBLAST, SEQ_PERIODEND}));
    EXPECT_EQ(cues("cmtplaysfx", SFX_LONGWHISTLE), 2);
    EXPECT_TRUE(matchstate.endflags & (ENDFLAG_HELD | ENDFLAG_OVER));
}

// A foul by team 0's player 5 on team 1's player 3 that always earns a yellow card.
void yellowfoul()
{
    aifoul.kind = 5;
    aifoul.offender = player(0, 5);
    aifoul.victim = player(1, 3);
    aifoul.range = 100;
    aifoul.position = playerposition(player(1, 3));
    aifoul.inarea = 0;
}

TEST(Referee, CautionAndSecondCaution)
{
    setup();
    yellowfoul();
    call(REFCALL_FOUL, 1);
    EXPECT_EQ(aireferee.seqnumber, SEQ_BOOKING);
    EXPECT_EQ(isrefereebooking(), 1);
    EXPECT_EQ(matchstate.restartpending, RESTART_FREEKICK);
    rununtilplay();
    EXPECT_EQ(isrefereebooking(), 0);
    EXPECT_EQ(sequences, (std::vector<int32_t>{SEQ_BOOKING, SEQ_RESTART}));
    EXPECT_TRUE(matchstate.teamrecords[0].players[5].recflags & REC_CAUTIONED);
    EXPECT_EQ(matchstate.cardcount, 1u);
    EXPECT_EQ(matchstate.teams[0].onpitch, 11u);
    EXPECT_EQ(aireferee.incident, player(1, 3));
    EXPECT_TRUE(raised(4));
    EXPECT_TRUE(raised(6));

    // The same player again: a second caution sends him off.
    setup();
    matchstate.teamrecords[0].players[5].recflags = REC_CAUTIONED;
    PlayerContext* offender = player(0, 5);
    yellowfoul();
    call(REFCALL_FOUL, 1);
    rununtilplay();
    EXPECT_EQ(aifoul.card, FOULCARD_RED);
    EXPECT_TRUE(matchstate.teamrecords[0].players[5].recflags & REC_SENTOFF);
    EXPECT_EQ(cues("cmtsetbooked", 1), 1);
    EXPECT_TRUE(matchstate.cardlog[0].flags & CARDLOG_SENDINGOFF);
    EXPECT_EQ(matchstate.teams[0].onpitch, 10u);
    EXPECT_NE(matchstate.teams[0].players[5], offender);
    EXPECT_TRUE(raised(7));
    EXPECT_EQ(matchstate.restartteam, 1);
    EXPECT_EQ(matchstate.restartkind, RESTART_INPLAY);
    EXPECT_FALSE(matchstate.endflags & ENDFLAG_OVER);
}

TEST(Referee, SendingOffDownToSixAwardsTheMatch)
{
    setup();
    matchstate.teams[0].onpitch = 7;
    matchstate.score[0] = 3;
    matchstate.teamrecords[0].players[5].recflags = REC_CAUTIONED;
    yellowfoul();
    call(REFCALL_FOUL, 1);
    rununtilplay();
    EXPECT_EQ(matchstate.teams[0].onpitch, 6u);
    EXPECT_EQ(matchstate.score[0], 0u);
    EXPECT_EQ(matchstate.score[1], 2u);
    EXPECT_TRUE(raised(10));
    EXPECT_TRUE(matchstate.endflags & ENDFLAG_OVER);
    EXPECT_EQ(matchstate.winner, 1);
    EXPECT_TRUE(matchstate.endflags & ENDFLAG_HELD);
    // No free kick is taken: the booking hands over to the end of the match.
    EXPECT_EQ(sequences, (std::vector<int32_t>{SEQ_BOOKING, SEQ_THREEBLAST, SEQ_PERIODEND}));
}

TEST(Referee, PlayOnFoulLeavesTheRunningSequence)
{
    setup();
    call(REFCALL_THROWIN, 0);
    update();
    update();
    const int32_t stage = aireferee.seqstage;
    aifoul = FoulRecord{};   // no offender: not given
    airefereecall(REFCALL_FOUL, 1);
    EXPECT_EQ(aireferee.seqnumber, SEQ_RESTART);
    EXPECT_EQ(aireferee.seqstage, stage);
    EXPECT_EQ(cues("cmtschedulefollowup", -1), 1);
}

TEST(Referee, CallMidSequenceCancelsTheQueue)
{
    setup();
    matchstate.scorer = player(0, 9);
    call(REFCALL_GOAL, 0);
    for (int i = 0; i < 5; i++)
        update();
    ASSERT_EQ(aireferee.seqnumber, SEQ_GOAL);
    aisetperiodend(1, RESTART_PERIODOVER, 2);
    call(REFCALL_PERIODEND, 0);
    rununtilplay();
    // The kick-off restart queued behind the goal never runs.
    EXPECT_EQ(sequences, (std::vector<int32_t>{SEQ_GOAL, SEQ_TWOBLAST, SEQ_PERIODEND}));
    EXPECT_TRUE(matchstate.endflags & ENDFLAG_HELD);
}

struct OffsideCase {
    const char* what;
    int32_t restartkind;
    bool inhands;
    uint32_t options;
    bool handled;
};

TEST(Referee, OffsideIsHandledOnlyInPlayOrAtAFreeKick)
{
    const OffsideCase cases[] = {
        {"in play", RESTART_INPLAY, false, MATCHOPT_OFFSIDE, true},
        {"free kick", RESTART_FREEKICK, false, MATCHOPT_OFFSIDE, true},
        {"goal kick", RESTART_GOALKICK, false, MATCHOPT_OFFSIDE, false},
        {"corner", RESTART_CORNER, false, MATCHOPT_OFFSIDE, false},
        {"throw-in", RESTART_THROWIN, false, MATCHOPT_OFFSIDE, false},
        {"keeper holds", RESTART_INPLAY, true, MATCHOPT_OFFSIDE, false},
        {"option off", RESTART_INPLAY, false, 0, false},
    };
    for (const OffsideCase& c : cases) {
        setup();
        matchstate.optionflags = c.options;
        if (c.restartkind != RESTART_INPLAY) {
            // A restart already being set up.
            matchstate.restartpending = c.restartkind;
            call(c.restartkind == RESTART_FREEKICK ? REFCALL_THROWIN : c.restartkind, 0);
            matchstate.restartpending = matchstate.restartkind = c.restartkind;
            teamfixture::trace.clear();
        }
        if (c.inhands) {
            aiball.holder = player(1, 0);
            aiball.flags |= BALL_INHANDS;
        }
        aifoul.offender = player(0, 10);
        aifoul.position = {300, 0, 900};
        const int32_t before = aireferee.seqnumber;
        airefereecall(REFCALL_OFFSIDE, 1);
        if (c.handled) {
            EXPECT_EQ(aireferee.seqnumber, SEQ_OFFSIDE) << c.what;
            EXPECT_EQ(matchstate.restartkind, RESTART_OFFSIDE) << c.what;   // at once
            EXPECT_EQ(matchstate.restartpending, RESTART_FREEKICK) << c.what;
            EXPECT_EQ(matchstate.restartteam, 1) << c.what;
            EXPECT_EQ(cues("cmtqueuesfx", SFX_SHORTWHISTLE), 1) << c.what;
            EXPECT_EQ(cues("cmtsayoffside", 10), 1) << c.what;
            EXPECT_EQ(aireferee.refmover.aimflags & MOVERAIM_VIA, MOVERAIM_VIA) << c.what;
        } else {
            EXPECT_EQ(aireferee.seqnumber, before) << c.what;
            EXPECT_EQ(matchstate.restartkind, c.restartkind) << c.what;
            EXPECT_EQ(cues("cmtqueuesfx", SFX_SHORTWHISTLE), 0) << c.what;
        }
    }
    // Handled in play: the free kick follows.
    setup();
    aifoul.offender = player(0, 10);
    call(REFCALL_OFFSIDE, 1);
    rununtilplay();
    EXPECT_EQ(sequences, (std::vector<int32_t>{SEQ_OFFSIDE, SEQ_RESTART}));
    EXPECT_EQ(matchstate.restartkind, RESTART_INPLAY);
}

struct TargetCase {
    const char* what;
    int32_t kind;
    PitchVector spot;
    uint32_t periodkind, periodnumber;
    PitchVector target;
    int32_t speed;
};

TEST(Referee, TargetTable)
{
    // Size 2: half width 1824, half length 2544.
    const PitchVector venue = {1824 + 720, 0, -80};
    const TargetCase cases[] = {
        {"kick-off", 0, {0, 0, 0}, 0, 0, {384, 0, 0}, REFSPEED_NORMAL},
        {"throw-in", 1, {1856, 0, 1000}, 0, 0, {-375, 0, 750}, REFSPEED_FAST},
        {"corner", 2, {1808, 0, -2516}, 0, 0, {944, 0, -1887}, REFSPEED_FAST},
        {"goal kick", 3, {464, 0, 2256}, 0, 0, {160, 0, 0}, REFSPEED_FAST},
        {"penalty up", 4, {0, 0, 1968}, 0, 0, {-384, 0, 1488}, REFSPEED_NORMAL},
        {"penalty down", 4, {0, 0, -1968}, 0, 0, {384, 0, -1488}, REFSPEED_NORMAL},
        {"shoot-out", 6, {0, 0, 1968}, 0, 0, {-384, 0, 1488}, REFSPEED_NORMAL},
        {"free kick wide", 5, {1500, 0, 2000}, 0, 0, {1212, 0, 1424}, REFSPEED_FAST},
        {"free kick central", 5, {-200, 0, -1000}, 0, 0, {376, 0, -712}, REFSPEED_FAST},
        {"goal", 13, {0, 0, 0}, 0, 0, {384, 0, 0}, REFSPEED_BRISK},
        {"missed kick", 19, {0, 0, 0}, 0, 0, {384, 0, 0}, REFSPEED_BRISK},
        {"half time", 14, {0, 0, 0}, 0, 0, venue, REFSPEED_SLOW},
        {"second half over", 14, {0, 0, 0}, 1, 1, {384, 0, 0}, REFSPEED_NORMAL},
        {"extra time over", 14, {0, 0, 0}, 2, 3, {0, 0, 1824}, REFSPEED_NORMAL},
        {"drawn", 15, {0, 0, 0}, 1, 1, venue, REFSPEED_SLOW},
        {"won", 16, {0, 0, 0}, 1, 1, venue, REFSPEED_SLOW},
        {"decided", 17, {0, 0, 0}, 1, 1, venue, REFSPEED_SLOW},
    };
    for (const TargetCase& c : cases) {
        setup();
        matchstate.periodkind = c.periodkind;
        matchstate.periodnumber = c.periodnumber;
        aiball.restartspot = c.spot;
        airefereetarget(c.kind);
        EXPECT_EQ(aireferee.refmover.target.x, c.target.x) << c.what;
        EXPECT_EQ(aireferee.refmover.target.z, c.target.z) << c.what;
        EXPECT_EQ(aireferee.refspeed, c.speed) << c.what;
    }

    // In play he follows the ball's diagonal; a dead ball stops him where he
    // is; kinds without a place leave target and speed alone.
    setup();
    placemover(&aireferee.refmover, &venue, nullptr);
    teamfixture::setball(0, 0, -1000);
    airefereetarget(RESTART_INPLAY);
    EXPECT_EQ(aireferee.refmover.target.x, 375);
    EXPECT_EQ(aireferee.refmover.target.z, -750);
    airefereetarget(RESTART_DEADBALL);
    EXPECT_EQ(aireferee.refmover.target.x, venue.x);
    EXPECT_EQ(aireferee.refmover.target.z, venue.z);
    airefereetarget(RESTART_FREEKICK);
    const PitchVector kept = aireferee.refmover.target;
    for (int32_t k : {10, 11, 12, 18, 40}) {
        airefereetarget(k);
        EXPECT_EQ(aireferee.refmover.target.x, kept.x) << k;
        EXPECT_EQ(aireferee.refmover.target.z, kept.z) << k;
        EXPECT_EQ(aireferee.refspeed, REFSPEED_FAST) << k;
    }
    // Practice has no referee's places.
    matchstate.gametype = GAMETYPE_PRACTICE;
    airefereetarget(RESTART_KICKOFF);
    EXPECT_EQ(aireferee.refmover.target.x, kept.x);
}

TEST(Referee, DiagonalPoint)
{
    struct Case {
        PitchVector p, want;
    };
    const Case cases[] = {
        {{0, 0, 1000}, {-375, 0, 750}},
        {{0, 0, -1000}, {375, 0, -750}},
        {{0, 0, 0}, {288, 0, 288}},             // on the point itself: 6 yards off on both axes
        {{-300, 0, 100}, {251, 0, -213}},       // too near: moved further away
        {{900, 77, -7}, {3, 0, -5}},             // height dropped
    };
    for (const Case& c : cases) {
        PitchVector out;
        airefereediagonal(&c.p, &out);
        EXPECT_EQ(out.x, c.want.x) << c.p.x << "," << c.p.z;
        EXPECT_EQ(out.y, 0);
        EXPECT_EQ(out.z, c.want.z) << c.p.x << "," << c.p.z;
    }
}

TEST(Referee, SequenceRing)
{
    setup();
    // Behind the idle head entry three requests wait; a fourth is dropped.
    for (int32_t n : {1, 2, 3})
        aiqueuesequence(n);
    EXPECT_EQ(aireferee.dropped, 0u);
    aiqueuesequence(6);
    EXPECT_EQ(aireferee.dropped, 1u);
    ainextsequence(0);
    EXPECT_EQ(aireferee.seqnumber, 1);
    EXPECT_EQ(aireferee.seqstage, 0);
    aiclearsequences();
    ainextsequence(0);
    EXPECT_EQ(aireferee.seqnumber, SEQ_NONE);
    EXPECT_EQ(aireferee.seqhandler, nullptr);
}

TEST(Referee, QueueOntoAnIdleRingRuns)
{
    setup();
    // A throw-in taken: the ring is idle with its head on the free entry.
    call(REFCALL_THROWIN, 0);
    rununtilplay();
    ASSERT_EQ(aireferee.seqnumber, SEQ_NONE);
    ASSERT_EQ(aireferee.seqhead, aireferee.seqtail);
    // Waiting for the ball to stop, queued without a call.
    aiball.speed = 0x20000;
    aiqueuesequence(SEQ_BALLSTOP);
    ainextsequence(0);
    EXPECT_EQ(aireferee.seqnumber, SEQ_BALLSTOP);
    teamfixture::trace.clear();
    sequences.clear();
    update();
    EXPECT_EQ(aireferee.seqnumber, SEQ_BALLSTOP);   // the ball still rolls
    aiball.speed = 0;
    update();
    EXPECT_EQ(matchstate.restartpending, RESTART_THROWIN);
    EXPECT_EQ(matchstate.restartteam, 0);
    EXPECT_EQ(aireferee.seqnumber, SEQ_RESTART);
    EXPECT_EQ(cues("cmtqueuesfx", SFX_SHORTWHISTLE), 1);

    // Its time limit calls it anyway.
    setup();
    aiball.speed = 0x20000;
    aiqueuesequence(SEQ_BALLSTOP);
    ainextsequence(0);
    int n = 0;
    while (aireferee.seqnumber == SEQ_BALLSTOP && n < 1000) {
        update();
        n++;
    }
    EXPECT_EQ(n, 180);   // more than 359 ticks, 2 a update
}

TEST(Referee, PenaltyAndCornerSpots)
{
    setup();
    matchstate.teams[1].side = 1;
    aifoul.kind = 5;
    aifoul.offender = player(1, 4);
    aifoul.victim = player(0, 9);
    aifoul.range = 100;
    aifoul.position = {100, 0, 2300};
    aifoul.inarea = 1;
    call(REFCALL_FOUL, 0);
    EXPECT_EQ(matchstate.restartpending, RESTART_PENALTY);
    EXPECT_EQ(matchstate.restartteam, 0);
    rununtilplay();
    EXPECT_EQ(aiball.restartspot.z, 2544 - 576);
    // A penalty is whistled when play is released.
    EXPECT_EQ(cues("cmtplaysfx", SFX_SHORTWHISTLE), 1);

    setup();
    aiball.outpoint = {1000, 0, 2600};
    call(REFCALL_CORNER, 0);
    EXPECT_EQ(matchstate.teamrecords[0].corners, 1u);
    rununtilplay();
    EXPECT_EQ(aiball.restartspot.x, 1824 - 16);
    EXPECT_EQ(aiball.restartspot.z, 2544 - 28);
}

TEST(Referee, KeeperBallKeepsHimInHisArea)
{
    setup();
    aiball.holder = player(1, 0);
    aiball.flags |= BALL_INHANDS;
    airefereecall(REFCALL_KEEPERBALL, 1);
    EXPECT_EQ(player(1, 0)->state, STATE_KEEPERHOLDS);
    EXPECT_NE(player(1, 0)->mover.constrain, nullptr);
    EXPECT_EQ(player(0, 0)->mover.constrain, nullptr);
    EXPECT_EQ(aireferee.seqnumber, SEQ_NONE);
    // Play back in frees him.
    airefereecall(REFCALL_INPLAY, 1);
    EXPECT_EQ(player(1, 0)->mover.constrain, nullptr);
}

TEST(Referee, HotPotatoPausesTheTeamOnTheBall)
{
    setup();
    matchstate.optionflags |= MATCHOPT_HOTPOTATO;
    matchstate.randomstoppage = 1;
    aiball.holder = player(1, 6);
    matchstate.possessionteam = 1;
    for (int i = 0; i < 30; i++)
        update();   // one second: the countdown reaches 0
    EXPECT_GE(matchstate.randomstoppage, 10u);
    EXPECT_LE(matchstate.randomstoppage, 25u);
    EXPECT_EQ(aiball.holder, nullptr);
    EXPECT_EQ(player(1, 6)->countdown, 60 + 5);
    EXPECT_EQ(player(0, 6)->countdown, 0);
}

TEST(Referee, MissedShootOutKickStandsTheRefereeBesideTheSpot)
{
    setup();
    aiball.restartspot = {0, 0, 1968};
    teamfixture::setball(200, 0, 2600);
    aiqueuesequence(SEQ_MISSEDKICK);
    ainextsequence(1);
    EXPECT_EQ(matchstate.restartkind, RESTART_MISSEDKICK);
    EXPECT_FALSE(raised(2));
    for (int i = 0; i < 100 && aireferee.seqnumber == SEQ_MISSEDKICK; i++)
        update();
    EXPECT_EQ(aireferee.seqnumber, SEQ_NONE);
    EXPECT_EQ(aiscenecode(), 128);
    // Towards the halfway line from the spot, the ball back on it.
    EXPECT_EQ(aireferee.refmover.x, -384);
    EXPECT_EQ(aireferee.refmover.z, 1968 - 480);
    EXPECT_EQ(aiball.position.z, 1968);
    EXPECT_EQ(aiball.position.x, 0);
}

// A whole match of two one-minute halves in the engine without animation
// data: the takers walk to their places, wait their set times and kick, and
// the test lets play go on when nothing is left to wait for.
TEST(RefereeMatch, EachHalfEndsByItself)
{
    matchstate = MatchState{};
    matchstate.halflength = 1;
    matchstate.pitchsize = 2;
    for (MatchTeamSetup& t : matchstate.teamsetup) {
        t = MatchTeamSetup{};
        t.level = 1;
        t.startingplayers = 11;
        t.squadplayers = 16;
    }
    aiclearball();
    aiinitscenes();
    matchstate.practice.practicekind = 0;
    pendingtrace = nullptr;
    aiinitmatch(nullptr, nullptr, nullptr, 32);
    aistartmatch(7);
    aisetperiods(0, 0);
    for (uint32_t period = 0; period < 2; period++) {
        aistartperiod(period);
        int steps = 0, idle = 0, longest = 0, stopped = 0;
        while (!(matchstate.endflags & ENDFLAG_HELD) && steps < 20000) {
            aistep(2 << 16);
            steps++;
            for (PlayerContext& p : matchstate.players)
                p.flags &= ~PFLAG_TURNLOCK;
            const MatchState& m = matchstate;
            const bool waiting = m.restartkind != RESTART_INPLAY && aireferee.seqnumber == SEQ_NONE &&
                                 !(m.flags & MATCHFLAG_HOLDPLAY);
            idle = waiting ? idle + 1 : 0;
            if (idle >= 15) {
                airefereecall(REFCALL_INPLAY, m.restartteam);
                idle = 0;
            }
            stopped = m.restartkind == RESTART_INPLAY ? 0 : stopped + 1;
            longest = std::max(longest, stopped);
        }
        EXPECT_TRUE(matchstate.endflags & ENDFLAG_HELD) << period;
        EXPECT_GE(matchstate.elapsed, 60u) << period;
        EXPECT_LT(steps, 3600) << period;
        EXPECT_LE(longest, 600) << period;
        EXPECT_EQ(aireferee.dropped, 0u);
    }
    // The result follows the score the play made: a decided match names its
    // winner beside the end kind.
    const uint32_t* score = matchstate.score;
    if (score[0] == score[1]) {
        EXPECT_EQ(matchstate.endkind, RESTART_DRAWN);
    } else {
        EXPECT_EQ(matchstate.endkind, RESTART_WON0);
        EXPECT_EQ(matchstate.winner, score[0] > score[1] ? 0 : 1) << score[0] << ":" << score[1];
    }
    EXPECT_TRUE(matchstate.endflags & ENDFLAG_OVER);
    aiclosematch();
}

} // namespace
