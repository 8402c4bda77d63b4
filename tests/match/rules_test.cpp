// Rules decisions: the clock and added time, the end of a period and what
// holds it, balls out of play and goals, challenge outcomes, fouls and cards,
// the result and abandonment.
#include <gtest/gtest.h>
#include "match/referee.h"
#include "match/matchstats.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "match/shootout.h"
#include "teamfixture.h"

using teamfixture::player;

namespace {

// Held at namespace scope because rulesetup stores pointers to these entries in each player's
// matchrec, so they have to outlive the helper. A test presets or reads them directly by team and
// position.
PlayerMatchRecord rulerecords[2][11];

// The period's call handler: the calls are only recorded.
void recordcall(int32_t code, int32_t team)
{
    // Packs code and team into the one argument a trace entry holds: a corner (code 2) to team 1
    // is stored as 21. The sum stays unambiguous because the team is 0 or 1, and calls() has to
    // use the same formula.
    teamfixture::record("airefereecall", code * 10 + team);
}

// A booking is running, or none.
void booking(bool on)
{
    // The reset comes first in both directions, so booking(false) ends a booking started earlier,
    // and booking(true) queues its sequence into an empty referee state before stepping on to it.
    airefereereset();
    if (on) {
        aiqueuesequence(SEQ_BOOKING);
        ainextsequence(0);
    }
}

// Puts the globals these tests depend on back to a known state: ball in play, no foul, no verdict
// flags, no result, and every player in state 0 with a fresh record. A test calls it before its
// own changes, since it would overwrite them, and calls it again for each table row so that trace
// entries and scores do not carry over.
void rulesetup()
{
    teamfixture::reset();
    aiclearrestart();
    airesetclock();
    aiclock.clockmode = 0;
    aifoul = FoulRecord{};
    aiverdictflags(0) = aiverdictflags(1) = 0;
    aiclearreferee();
    // Installs the recorder where the referee's calls arrive. Without it calls() and anycalls()
    // would have nothing to count.
    airefereesequences[SEQ_CALLHANDLER].call = recordcall;
    aiclearshootout();
    // A decision leaves 0 or 1 for a winning team and 2 for a level score, so -1 shows that no
    // decision has been taken yet.
    matchstate.winner = -1;
    // Side 1 for team 1 fixes the directions the ball tests rely on: the goal line at positive z
    // is team 1's own, and the one at negative z is team 0's.
    matchstate.teams[1].side = 1;   // team 0 attacks the goal at positive z
    matchstate.restartkind = RESTART_INPLAY;
    matchstate.halflength = 45;
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < 11; i++) {
            rulerecords[t][i] = PlayerMatchRecord{};
            rulerecords[t][i].squadindex = static_cast<uint32_t>(i);
            rulerecords[t][i].stamina = 8;
            player(t, i)->matchrec = &rulerecords[t][i];
            player(t, i)->state = 0;
        }
    for (int t = 0; t < 2; t++)
        matchstate.teams[t].goalkeeper = player(t, 0);
}

// Counts the recorded calls that match both code and team. The codes asked for here are 1
// throw-in, 2 corner, 3 goal kick, 6 goal and 9 end of the period; the team is the one the call
// favours, with 9 recorded for team 0.
int calls(int32_t code, int32_t team)
{
    int n = 0;
    for (const teamfixture::Call& c : teamfixture::trace)
        n += c.name == "airefereecall" && c.arg == code * 10 + team;
    return n;
}

// Counts calls whatever their code or team. Next to calls() it shows that the expected call was
// also the only one.
int anycalls()
{
    return teamfixture::count("airefereecall");
}

// Drives the clock one tick per update, 60 ticks to the second, so runclock(125) is two seconds
// and five ticks. It leaves simticks at 1, and a test wanting a longer update has to set its own
// value afterwards.
void runclock(uint32_t ticks)
{
    matchstate.simticks = 1;
    for (uint32_t i = 0; i < ticks; i++)
        aimatchclock();
}

TEST(RulesClock, StoppagesBecomeAddedTime)
{
    struct Case {
        uint32_t length;
        std::vector<uint32_t> stoppages;   // seconds each
        uint32_t added;
    };
    // Ten seconds come off each stoppage separately: 20 gives 10, 15 and 15 give 5 + 5 = 10, and
    // three of 9 give nothing although they total 27. The last row would add 100 - 10 = 90, but a
    // quarter of its 40 second period is 10.
    const Case cases[] = {
        {2700, {9}, 0},
        {2700, {20}, 10},
        {2700, {9, 9, 9}, 0},        // each stoppage costs 10 s before it adds
        {2700, {15, 15}, 10},
        {40, {100}, 10},              // never above a quarter of the period
    };
    for (const Case& c : cases) {
        rulesetup();
        matchstate.periodlength = c.length;
        for (uint32_t s : c.stoppages) {
            matchstate.endflags |= ENDFLAG_STOPPED;
            runclock(s * 60);
            // The single tick with the flag off lets the clock see the stoppage end. Without it
            // the next one would run on from the last, and two of 15 seconds would look like one
            // of 30. The cast is needed because ~ works on an int.
            matchstate.endflags &= static_cast<uint8_t>(~ENDFLAG_STOPPED);
            runclock(1);
        }
        EXPECT_EQ(aiclock.addedseconds, c.added) << c.length << " " << c.stoppages.size();
    }
}

TEST(RulesClock, StopsWhenHeldAndCountsSeconds)
{
    rulesetup();
    matchstate.periodlength = 2700;
    runclock(125);
    EXPECT_EQ(matchstate.elapsed, 2u);
    EXPECT_EQ(aiclock.periodcount, 2u);
    EXPECT_EQ(aiclock.secondticks, 5u);
    // 120 ticks would be two more seconds, so an unchanged elapsed shows that this flag holds the
    // clock.
    matchstate.endflags |= ENDFLAG_KICKOFF;
    runclock(120);
    EXPECT_EQ(matchstate.elapsed, 2u);
    // With the stopping clock a stoppage neither runs the clock nor adds.
    // Nothing in a match sets the mode and a match's start keeps it, so it
    // goes back to the running clock however the test ends: a whole match
    // played later in this process would otherwise run on the stopping one.
    struct RunningClockAfter {
        ~RunningClockAfter() { aiclock.clockmode = 0; }
    } restore;
    matchstate.endflags = ENDFLAG_STOPPED;
    aiclock.clockmode = 1;
    // 1200 ticks are 20 seconds, a stoppage that would add 10 seconds on the running clock.
    runclock(1200);
    EXPECT_EQ(matchstate.elapsed, 2u);
    EXPECT_EQ(aiclock.addedseconds, 0u);
    // A long update carries its whole seconds.
    matchstate.endflags = 0;
    // Still in the stopping mode, but with no stoppage flagged the clock runs. 150 ticks hold two
    // whole seconds, with or without the 5 ticks left from the first run, so elapsed goes from 2
    // to 4.
    matchstate.simticks = 150;
    aimatchclock();
    EXPECT_EQ(matchstate.elapsed, 4u);
}

TEST(RulesClock, AddedTimeAnnouncedAndPeriodEnds)
{
    rulesetup();
    matchstate.periodlength = 100;
    matchstate.elapsed = 99;
    // The added time is held in seconds and in ticks, and the two have to agree: 3 * 60 = 180.
    aiclock.addedseconds = 3;
    aiclock.addedticks = 180;
    // One second takes elapsed from 99 to the period's 100. That announces the added time but does
    // not yet end the period; the three seconds run afterwards do.
    runclock(60);
    EXPECT_TRUE(matchstate.endflags & ENDFLAG_ADDED);
    EXPECT_EQ(teamfixture::count("cmtsayaddedtime"), 1);
    EXPECT_FALSE(matchstate.endflags & ENDFLAG_TIMEUP);
    runclock(3 * 60);
    EXPECT_TRUE(matchstate.endflags & ENDFLAG_TIMEUP);
    EXPECT_EQ(matchstate.endkind, RESTART_PERIODOVER);
    EXPECT_EQ(matchstate.winner, 2);
    EXPECT_EQ(calls(9, 0), 1);
    runclock(600);
    EXPECT_EQ(calls(9, 0), 1);   // once per period
}

TEST(RulesClock, SecondHalfEndDecidesTheResult)
{
    rulesetup();
    matchstate.periodkind = PERIOD_SECONDHALF;
    matchstate.periodlength = 100;
    // The period is already full and no added time is set, so a single tick is enough to end it.
    matchstate.elapsed = 100;
    matchstate.score[1] = 1;
    runclock(1);
    // The end kind is the same whichever team wins, here team 1 by 0-1. The winning side has to be
    // read from matchstate.winner.
    EXPECT_EQ(matchstate.endkind, RESTART_WON0);
    EXPECT_EQ(matchstate.winner, 1);
    EXPECT_TRUE(matchstate.endflags & ENDFLAG_OVER);
}

// A return of 1 means the final whistle has to wait. Each cause is set up alone and undone before
// the next, with a check for 0 after the first ones, so that a 1 can come only from the cause
// being tested.
TEST(RulesPeriodEnd, WaitsForPlayToSettle)
{
    rulesetup();
    matchstate.periodlength = 100;
    matchstate.elapsed = 100;
    EXPECT_EQ(aiperiodendheld(), 0);   // no holder, ball at the centre

    // A shot in the air: the landing step still ahead on the path.
    aiball.flight.step = 20;
    aiball.flight.count = 20;
    aiball.landingstep = 12;
    EXPECT_EQ(aiperiodendheld(), 1);
    aiball.landingstep = 0;
    EXPECT_EQ(aiperiodendheld(), 0);

    // A tackle under way.
    player(1, 4)->state = 130;
    EXPECT_EQ(aiperiodendheld(), 1);
    player(1, 4)->state = 0;

    // A restart pending, a kick under way.
    matchstate.restartkind = RESTART_CORNER;
    EXPECT_EQ(aiperiodendheld(), 1);
    matchstate.restartkind = RESTART_INPLAY;
    aiball.flags |= BALL_OWNSIDE;
    EXPECT_EQ(aiperiodendheld(), 1);
    aiball.flags = 0;

    // A loose ball deep in a half.
    teamfixture::setball(0, 0, matchstate.pitch.pitchlength / 4);
    // A quarter of the pitch length from the centre is half way to the goal line. At the centre
    // the same loose ball did not hold the whistle.
    EXPECT_EQ(aiperiodendheld(), 1);
}

TEST(RulesPeriodEnd, AttackRunsOnUpToThirtySeconds)
{
    rulesetup();
    // The attacking third begins a sixth of the length from the centre, since 1/2 - 1/3 = 1/6. The
    // extra 50 used below puts holder and ball just inside it.
    const int32_t sixth = matchstate.pitch.pitchlength / 6;
    matchstate.periodlength = 100;
    PlayerContext* h = player(0, 9);
    teamfixture::place(h, 0, sixth + 50);   // team 0 attacks positive z
    teamfixture::setball(0, 0, sixth + 50);
    aiball.holder = h;
    matchstate.possessionticks = 100;
    struct Case {
        uint32_t elapsed, possession, slow;
        int held;
    };
    // The period is 100 seconds long, so 129 is the last second of the allowance and 130 is past
    // it. The last two rows are within the time but fail on possession: 601 ticks is just over ten
    // seconds, and 301 slow ticks just over five.
    const Case cases[] = {
        {100, 100, 0, 1}, {129, 100, 0, 1}, {130, 100, 0, 0}, {110, 601, 0, 0}, {110, 100, 301, 0},
    };
    for (const Case& c : cases) {
        matchstate.elapsed = c.elapsed;
        matchstate.possessionticks = c.possession;
        matchstate.slowpossessionticks = c.slow;
        EXPECT_EQ(aiperiodendheld(), c.held) << c.elapsed << " " << c.possession << " " << c.slow;
    }
    // Outside the attacking third: only a fresh possession holds play.
    teamfixture::place(h, 0, 0);
    teamfixture::setball(0, 0, 0);
    // Five seconds over is well inside the thirty, so time is not what decides here. Possession
    // is: 59 ticks is still under a second and holds play, 60 does not.
    matchstate.elapsed = 105;
    matchstate.possessionticks = 59;
    EXPECT_EQ(aiperiodendheld(), 1);
    matchstate.possessionticks = 60;
    EXPECT_EQ(aiperiodendheld(), 0);
}

// Puts the ball over a line at the given point. With posts set the crossing is noted as a goal,
// otherwise it is a miss or an ordinary ball out. The flags are overwritten, not added to, while
// owner and holder are left for the caller to set.
void ballout(int32_t x, int32_t z, bool posts)
{
    aiball.outpoint = {x, 0, z};
    aiball.position = {x, 0, z};
    aiball.flags = static_cast<uint8_t>(BALL_OUTOFPLAY | (posts ? BALL_GOALNOTED : 0));
}

TEST(RulesBallOut, LinesGiveTheirCall)
{
    // subjectteam is the team whose player owned the ball last; code and team are the call
    // expected. x and z are pitch coordinates a little beyond a line.
    struct Case {
        int32_t x, z;           // as a fraction: 1 the line itself
        int subjectteam;
        int32_t code, team;
    };
    // The case table is built from the pitch measures, so a set-up has to come before they are
    // read, in addition to the one for each row.
    rulesetup();
    const int32_t hw = matchstate.pitch.halfwidth, hl = matchstate.pitch.halflength;
    const Case cases[] = {
        {hw + 10, 300, 0, 1, 1},        // touch line: throw-in to the others
        {-hw - 10, -300, 1, 1, 0},
        {1500, hl + 20, 1, 2, 0},       // off a defender over his own line: corner
        {1500, hl + 20, 0, 3, 1},       // off an attacker: goal kick
        {-1500, -hl - 20, 0, 2, 1},
        {-1500, -hl - 20, 1, 3, 0},
    };
    for (const Case& c : cases) {
        rulesetup();
        ballout(c.x, c.z, false);
        aiball.owner = player(c.subjectteam, 5);
        aicheckballout();
        EXPECT_EQ(anycalls(), 1);
        EXPECT_EQ(calls(c.code, c.team), 1) << c.x << "," << c.z;
    }
}

TEST(RulesBallOut, ShotsWideCountForTheAttackers)
{
    rulesetup();
    const int32_t hl = matchstate.pitch.halflength;
    // Over the line team 0 attacks, off one of its own players and not noted as a goal: this is
    // what counts as a shot off target.
    ballout(900, hl + 20, false);
    aiball.owner = player(0, 9);
    aicheckballout();
    EXPECT_EQ(matchstate.teamrecords[0].shotsofftarget, 1u);
    // Wide of the area, or off a defender: no shot.
    rulesetup();
    ballout(1200, hl + 20, false);
    aiball.owner = player(0, 9);
    aicheckballout();
    rulesetup();
    ballout(900, hl + 20, false);
    aiball.owner = player(1, 3);
    aicheckballout();
    EXPECT_EQ(matchstate.teamrecords[0].shotsofftarget, 0u);
}

TEST(RulesBallOut, GoalScorers)
{
    rulesetup();
    const int32_t hl = matchstate.pitch.halflength;
    // scorer and owngoal are the expected results. For an own goal both name the same conceding
    // player; for any other goal owngoal is null.
    struct Case {
        const char* what;
        PlayerContext* owner;
        PlayerContext* holder;
        int32_t touchkind;
        PlayerContext* lasttoucher0;
        PlayerContext* scorer;
        PlayerContext* owngoal;
    };
    // The ball crosses team 1's line in every row, so the goal is team 0's whoever is credited. A
    // holder counts before the owner. Touch kind 0 marks a deflection: off the keeper it credits
    // team 0's last toucher, but if there is none it becomes the keeper's own goal.
    const Case cases[] = {
        {"kicker", player(0, 9), nullptr, 1, nullptr, player(0, 9), nullptr},
        {"holder", player(1, 3), player(0, 8), 1, nullptr, player(0, 8), nullptr},
        {"keeper deflects", player(1, 0), nullptr, 0, player(0, 7), player(0, 7), nullptr},
        {"defender carries it in", player(0, 9), player(1, 4), 1, nullptr, player(1, 4), player(1, 4)},
        {"keeper carries it in", nullptr, player(1, 0), 1, nullptr, player(1, 0), player(1, 0)},
        {"keeper fumbles a deflection", nullptr, player(1, 0), 0, nullptr, player(1, 0), player(1, 0)},
        {"defender's own kick", player(1, 2), nullptr, 1, nullptr, player(1, 2), player(1, 2)},
    };
    for (const Case& c : cases) {
        rulesetup();
        ballout(0, hl + 20, true);
        aiball.owner = c.owner;
        aiball.holder = c.holder;
        aiball.touchkind = c.touchkind;
        aiball.lasttoucher[0] = c.lasttoucher0;
        aicheckballout();
        EXPECT_EQ(calls(6, 0), 1) << c.what;
        EXPECT_EQ(matchstate.scorer, c.scorer) << c.what;
        EXPECT_EQ(matchstate.owngoalplayer, c.owngoal) << c.what;
    }
    // Nobody to credit: the conceding player nearest the crossing point.
    rulesetup();
    // Player 6 is about 50 from the crossing point and his team mates are more than half a pitch
    // away, so distance alone picks him. Owner, holder and last toucher are left unset.
    teamfixture::place(player(1, 6), 10, hl - 30);
    for (int i = 0; i < 11; i++)
        if (i != 6)
            teamfixture::place(player(1, i), 0, -500);
    ballout(0, hl + 20, true);
    aicheckballout();
    EXPECT_EQ(matchstate.owngoalplayer, player(1, 6));
    EXPECT_EQ(matchstate.scorer, player(1, 6));
    EXPECT_EQ(teamfixture::count("cmtcrowdreact"), 1);
    EXPECT_EQ(calls(6, 0), 1);
}

TEST(RulesBallOut, ThrowInStraightIntoTheGoalIsNoGoal)
{
    rulesetup();
    const int32_t hl = matchstate.pitch.halflength;
    // Writing the kind directly and then going in play makes the throw-in the previous restart.
    // The thrower is named after that, so that the change of restart cannot affect him.
    matchstate.restartkind = RESTART_THROWIN;
    aisetrestart(RESTART_INPLAY, 0);
    aisetlastthrower(player(0, 7));
    ballout(0, hl + 20, true);
    aiball.owner = player(0, 7);
    aicheckballout();
    EXPECT_EQ(calls(6, 0), 0);
    EXPECT_EQ(calls(3, 1), 1);
    // Off a defender's touch it counts.
    aiball.holder = player(1, 3);
    aicheckballout();
    EXPECT_EQ(calls(6, 0), 1);
}

TEST(RulesBallOut, ShootOutGoalGoesToTheKickingTeam)
{
    rulesetup();
    matchstate.periodkind = PERIOD_SHOOTOUT;
    matchstate.shootout.shootoutflags = SHOOTOUT_KICKTEAM;   // team 1 kicks
    // In open play a ball over this line is a goal for team 0, as in the tests above. Here the
    // flag for the kicking team decides instead, and team 1's kicker scores without it being an
    // own goal.
    ballout(0, matchstate.pitch.halflength + 20, true);
    aiball.owner = player(1, 9);
    aicheckballout();
    EXPECT_EQ(calls(6, 1), 1);
    EXPECT_EQ(matchstate.scorer, player(1, 9));
}

// The outcome against the generator's own next draws.
TEST(RulesChallenge, OutcomeThresholds)
{
    struct Case {
        const char* what;
        int32_t severity, victimfacing, offendercourse;
        uint16_t stamina;
        uint8_t skill;
        bool injured;
        int32_t a, b;
    };
    // Set against the front row, the behind row lowers a by 256 and b by 128, while the stamina
    // and skill rows lower both by 60. An injured victim lowers both by 250 compared with the
    // heavy row.
    const Case cases[] = {
        {"heavy", 2, 0, 0, 8, 10, false, 700, 1900},
        {"front", 1, 0, 512, 8, 10, false, 1200, 1900},
        {"behind", 1, 0, 0, 8, 10, false, 944, 1772},
        {"stamina", 1, 0, 512, 10, 10, false, 1140, 1840},
        {"skill", 1, 0, 512, 8, 13, false, 1140, 1840},
        {"injured victim", 2, 0, 0, 8, 10, true, 450, 1650},
    };
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 300; seed++) {
            rulesetup();
            matchstate.optionflags = MATCHOPT_INJURIES;
            PlayerContext* v = player(0, 5);
            PlayerContext* o = player(1, 5);
            v->mover.facing = c.victimfacing;
            o->mover.course = c.offendercourse;
            rulerecords[0][5].stamina = c.stamina;
            rulerecords[1][5].skills[8] = c.skill;
            rulerecords[0][5].recflags = c.injured ? REC_INJURED : 0;
            airandomseed(seed);
            // The two declarators are evaluated from left to right, so r is the first draw and r2
            // the second. Seeding again afterwards gives the function the same numbers.
            const int32_t r = airandom() & 2047, r2 = airandom() & 2047;
            const int32_t want = r < c.a ? 1 : r < c.b ? 2 : r2 < 700 ? 3 : 2;
            airandomseed(seed);
            // ASSERT and not EXPECT: a wrong threshold would otherwise fail again and again over
            // the 1800 combinations of row and seed.
            ASSERT_EQ(aichallengeoutcome(v, o, c.severity), want) << c.what << " seed " << seed;
        }
    }
}

TEST(RulesChallenge, NoOutcomeWithoutTwoPlayers)
{
    rulesetup();
    EXPECT_EQ(aichallengeoutcome(nullptr, player(1, 1), 1), 0);
    EXPECT_EQ(aichallengeoutcome(player(0, 1), nullptr, 1), 0);
    // One player cannot foul himself, and severity 0 is no challenge, so both give 0 just as a
    // missing player does.
    EXPECT_EQ(aichallengeoutcome(player(0, 1), player(0, 1), 1), 0);
    EXPECT_EQ(aichallengeoutcome(player(0, 1), player(1, 1), 0), 0);
    // Injuries off, or the victim a keeper: never an injury.
    for (uint32_t seed = 1; seed <= 200; seed++) {
        airandomseed(seed);
        EXPECT_NE(aichallengeoutcome(player(0, 0), player(1, 1), 2), 3);
        matchstate.optionflags = MATCHOPT_INJURIES;
        airandomseed(seed);
        EXPECT_NE(aichallengeoutcome(player(0, 0), player(1, 1), 2), 3);
        matchstate.optionflags = 0;
        airandomseed(seed);
        EXPECT_NE(aichallengeoutcome(player(0, 4), player(1, 1), 2), 3);
    }
}

TEST(RulesFoul, CardTable)
{
    struct Case {
        int32_t kind;
        int32_t strictness;
        uint32_t seed;
        int given;
        int32_t card;    // -1: by the range roll, yellow/none or red/yellow
        bool counted;
    };
    // At strictness 100 the range roll cannot fail, so each kind shows its heaviest card. Kind 3
    // is given but leaves the statistics alone, and kind 0 is no foul at all.
    const Case cases[] = {
        {1, 100, 1, 1, FOULCARD_YELLOW, true}, {2, 100, 1, 1, FOULCARD_RED, true},
        {4, 100, 1, 1, FOULCARD_RED, true},    {5, 100, 1, 1, FOULCARD_YELLOW, true},
        {6, 100, 1, 1, FOULCARD_NONE, true},   {3, 100, 1, 1, FOULCARD_NONE, false},
        {0, 100, 1, 0, FOULCARD_NONE, false},  {7, 100, 1, 1, FOULCARD_NONE, true},
    };
    for (const Case& c : cases) {
        rulesetup();
        matchstate.optionflags = MATCHOPT_BOOKINGS;
        matchstate.refereestrictness = c.strictness;
        aifoul.kind = c.kind;
        aifoul.offender = player(1, 4);
        aifoul.victim = player(0, 4);
        aifoul.range = 100;
        airandomseed(c.seed);
        EXPECT_EQ(aifoulgiven(), c.given) << c.kind;
        EXPECT_EQ(aifoul.card, c.card) << c.kind;
        EXPECT_EQ(rulerecords[1][4].foulscommitted, c.counted ? 1 : 0) << c.kind;
        EXPECT_EQ(rulerecords[0][4].foulssuffered, c.counted ? 1 : 0) << c.kind;
        EXPECT_EQ(matchstate.teamrecords[1].fouls, c.counted ? 1u : 0u) << c.kind;
    }
    // The range roll against the generator's own draw.
    for (uint32_t seed = 1; seed <= 100; seed++)
        for (int32_t kind : {1, 2}) {
            rulesetup();
            matchstate.optionflags = MATCHOPT_BOOKINGS;
            matchstate.refereestrictness = 50;
            // The record is filled by position, so the list has to follow the order of
            // FoulRecord's fields, starting with kind, offender and victim.
            aifoul = {kind, player(1, 4), player(0, 4), nullptr, nullptr, {}, 0, 100, 0, 0, nullptr};
            airandomseed(seed);
            const bool called = airandom() % 100 < 50;
            airandomseed(seed);
            aifoulgiven();
            // A failed roll costs one step: kind 1 falls from yellow to no card, kind 2 from red
            // to yellow. A roll of 37 is below 50 and keeps the heavier card; 80 does not.
            EXPECT_EQ(aifoul.card, kind == 1 ? (called ? FOULCARD_YELLOW : FOULCARD_NONE)
                                             : (called ? FOULCARD_RED : FOULCARD_YELLOW));
        }
}

TEST(RulesFoul, NotGiven)
{
    struct Case {
        const char* what;
        void (*change)();
    };
    const Case cases[] = {
        {"restart", [] { matchstate.restartkind = RESTART_CORNER; }},
        {"practice", [] { matchstate.gametype = GAMETYPE_PRACTICE; }},
        {"strictness 0", [] { matchstate.refereestrictness = 0; }},
        {"no victim", [] { aifoul.victim = nullptr; }},
    };
    for (const Case& c : cases) {
        rulesetup();
        matchstate.refereestrictness = 100;
        aifoul = {1, player(1, 4), player(0, 4), nullptr, nullptr, {}, 0, 100, 0, 0, nullptr};
        // Applied last, since the set-up and the new foul record would overwrite the change.
        // Lambdas without captures convert to the plain function pointer in Case.
        c.change();
        EXPECT_EQ(aifoulgiven(), 0) << c.what;
    }
    // Bookings off: given, without a card or statistics.
    rulesetup();
    matchstate.refereestrictness = 100;
    aifoul = {2, player(1, 4), player(0, 4), nullptr, nullptr, {}, 0, 100, 0, 0, nullptr};
    EXPECT_EQ(aifoulgiven(), 1);
    // Kind 2 at strictness 100 is a red card in the card table, so only the missing bookings
    // option keeps the card away.
    EXPECT_EQ(aifoul.card, FOULCARD_NONE);
    EXPECT_EQ(rulerecords[1][4].foulscommitted, 0);
}

TEST(RulesFoul, ReportAndStrictness)
{
    for (uint32_t seed = 1; seed <= 100; seed++) {
        rulesetup();
        matchstate.refereestrictness = 0;
        airandomseed(seed);
        aireportfoul(1, player(1, 4), player(0, 4), nullptr, 1);
        // At strictness 0 the report itself leaves kind 0, so the decision that follows has no
        // foul to give.
        EXPECT_EQ(aifoul.kind, 0);
        EXPECT_EQ(aifoulgiven(), 0);

        rulesetup();
        matchstate.refereestrictness = 100;
        airandomseed(seed);
        aireportfoul(1, player(1, 4), player(0, 4), nullptr, 1);
        // The draw may turn the reported kind 1 into kind 6, which is still given but carries no
        // card.
        EXPECT_TRUE(aifoul.kind == 1 || aifoul.kind == 6) << seed;
        EXPECT_EQ(aifoulgiven(), 1);
    }
    // Fouling a keeper with the ball in his hands: always a red card.
    for (uint32_t seed = 1; seed <= 50; seed++) {
        rulesetup();
        matchstate.refereestrictness = 100;
        matchstate.optionflags = MATCHOPT_BOOKINGS;
        aiball.holder = player(0, 0);
        aiball.flags = BALL_INHANDS;
        airandomseed(seed);
        aireportfoul(1, player(1, 9), player(0, 0), nullptr, 1);
        // The report replaces kind 1 with 4, the kind that the card table punishes with a red
        // card.
        EXPECT_EQ(aifoul.kind, 4);
        EXPECT_EQ(aifoulgiven(), 1);
        EXPECT_EQ(aifoul.card, FOULCARD_RED);
    }
}

TEST(RulesFoul, ReportRecordsWhereAndIgnoresDuringBookings)
{
    rulesetup();
    const int32_t hl = matchstate.pitch.halflength;
    // In team 0's own area (it defends negative z): a penalty area foul.
    const PitchVector at = {100, 40, -(hl - 200)};
    aireportfoul(3, player(0, 3), player(1, 9), &at, 1);
    // The point was given at height 40; the recorded spot is on the ground.
    EXPECT_EQ(aifoul.position.y, 0);
    EXPECT_EQ(aifoul.position.z, at.z);
    EXPECT_EQ(aifoul.inarea, 1);
    EXPECT_EQ(aifoul.kind, 3);
    // The victim's place when no point is given, clamped to the pitch.
    teamfixture::place(player(1, 9), 0, hl + 400);
    aireportfoul(3, player(0, 3), player(1, 9), nullptr, 1);
    // The spot is at team 1's goal, but the offender is from team 0, whose own area is at the
    // other end. The area flag is about the offender's own area.
    EXPECT_EQ(aifoul.inarea, 0);
    EXPECT_LE(aifoul.position.z, hl);
    // During a booking nothing changes.
    aifoul.kind = 77;
    booking(true);
    aireportfoul(1, player(0, 3), player(1, 9), nullptr, 1);
    EXPECT_EQ(aifoul.kind, 77);
    // Ends the booking, so that the offside restart is the only thing left that can block the next
    // report.
    booking(false);
    matchstate.restartkind = RESTART_OFFSIDE;
    aireportfoul(1, player(0, 3), player(1, 9), nullptr, 1);
    EXPECT_EQ(aifoul.kind, 77);
}

// One row of inputs and the expected decision. The verdict flags are bits held per team, and the
// first leg's goals matter only under draw rule 4.
struct ResultCase {
    const char* what;
    uint32_t score0, score1;
    uint32_t drawrule;
    uint32_t periodkind;
    uint32_t firstleg0, firstleg1;
    uint8_t flags0, flags1;
    uint32_t shootout0, shootout1;
    int32_t whistle, endkind, winner;
};

TEST(RulesResult, Decisions)
{
    // The two-leg rows add the first leg: 1-0 after 1-1 is 2-1 for team 0. 1-2 after 1-0 is level
    // at 2-2, and team 1's two goals away beat team 0's one. 2-1 after 1-2 is 3-3 with one away
    // goal each, so extra time follows. In a shoot-out the kicks decide, except where the score is
    // an award.
    const ResultCase cases[] = {
        {"draw stands", 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 2, 15, 2},
        {"home win", 2, 1, 0, 1, 0, 0, 0, 0, 0, 0, 2, 16, 0},
        {"away win", 0, 3, 1, 1, 0, 0, 0, 0, 0, 0, 2, 16, 1},
        {"extra time", 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 14, 2},
        {"aggregate", 1, 0, 4, 1, 1, 1, 0, 0, 0, 0, 2, 16, 0},
        {"away goals", 1, 2, 4, 1, 1, 0, 0, 0, 0, 0, 2, 16, 1},
        {"level away goals", 2, 1, 4, 1, 1, 2, 0, 0, 0, 0, 1, 14, 2},
        {"shoot-out", 2, 2, 1, 3, 0, 0, 0, 0, 4, 3, 2, 16, 0},
        {"shoot-out lost", 2, 2, 1, 3, 0, 0, 0, 0, 2, 3, 2, 16, 1},
        {"shoot-out won with its goal", 3, 2, 1, 3, 0, 0, 0, 0, 4, 3, 2, 16, 0},
        {"award during a shoot-out", 2, 0, 1, 3, 0, 0, 0, 0, 1, 3, 2, 16, 0},
        {"award against team 0 in a shoot-out", 0, 2, 1, 3, 0, 0, 0, 0, 3, 1, 2, 16, 1},
        // The award leads, not the kicks: team 1's flag as the leader by its
        // kicks does not make it the winner.
        {"award in a shoot-out leads over the kicks", 2, 0, 1, 3, 0, 0, 0, 4, 1, 3, 2, 16, 0},
        {"level: team 1 wins draws", 1, 1, 0, 1, 0, 0, 0, 2, 0, 0, 2, 17, 1},
        {"leader's flag", 3, 1, 0, 1, 0, 0, 4, 0, 0, 0, 2, 17, 0},
        {"trailing team's flag", 3, 1, 0, 1, 0, 0, 0, 1, 0, 0, 2, 17, 1},
    };
    for (const ResultCase& c : cases) {
        rulesetup();
        matchstate.score[0] = c.score0;
        matchstate.score[1] = c.score1;
        matchstate.drawrule = c.drawrule;
        matchstate.periodkind = c.periodkind;
        matchstate.teamsetup[0].firstleggoals = c.firstleg0;
        matchstate.teamsetup[1].firstleggoals = c.firstleg1;
        aiverdictflags(0) = c.flags0;
        aiverdictflags(1) = c.flags1;
        matchstate.shootout.shootoutgoals[0] = int32_t(c.shootout0);
        matchstate.shootout.shootoutgoals[1] = int32_t(c.shootout1);
        aidecideresult();
        EXPECT_EQ(matchstate.whistle, c.whistle) << c.what;
        EXPECT_EQ(matchstate.endkind, c.endkind) << c.what;
        EXPECT_EQ(matchstate.winner, c.winner) << c.what;
        // Kind 14 is the one that sends the match into another period, so it is the one that must
        // not mark the match as over.
        EXPECT_EQ((matchstate.endflags & ENDFLAG_OVER) != 0, c.endkind != 14) << c.what;
    }
}

TEST(RulesResult, LevelTieWithTooFewPlayers)
{
    rulesetup();
    matchstate.drawrule = 4;
    matchstate.score[0] = 1;
    matchstate.score[1] = 1;
    matchstate.teamsetup[0].firstleggoals = 1;
    matchstate.teamsetup[1].firstleggoals = 1;
    // Both legs were 1-1, so the aggregate and the away goals are level and extra time would be
    // due. Six players are one too few to go on, so team 0 loses.
    matchstate.teams[0].onpitch = 6;
    aidecideresult();
    EXPECT_EQ(matchstate.endkind, RESTART_WON0);
    EXPECT_EQ(matchstate.winner, 1);   // team 1 on a level score
}

// A second leg awarded to one side is decided by the award, not on
// aggregate with the first leg's goals.
TEST(RulesResult, AwardInASecondLegIgnoresTheFirstLeg)
{
    rulesetup();
    matchstate.drawrule = 4;
    matchstate.teamsetup[0].firstleggoals = 3;
    matchstate.teams[0].onpitch = 6;
    // The argument is the team that loses the award. On aggregate team 0 would lead 3-2, from 3 +
    // 0 against 0 + 2, so a win for team 1 proves that the first leg was left out.
    aiawardmatch(0);   // 0-2
    aidecideresult();
    EXPECT_EQ(matchstate.endkind, RESTART_WON0);
    EXPECT_EQ(matchstate.winner, 1);
}

TEST(RulesAbandon, TooFewPlayersAtAPeriodStart)
{
    rulesetup();
    matchstate.score[0] = 3;
    matchstate.teams[0].onpitch = 6;
    EXPECT_EQ(aicheckabandon(), 1);
    // The award replaces the score, so team 0's three goals are gone and the result is 0-2.
    EXPECT_EQ(matchstate.score[0], 0u);
    EXPECT_EQ(matchstate.score[1], 2u);
    EXPECT_EQ(matchstate.endkind, RESTART_WON0);
    EXPECT_EQ(matchstate.winner, 1);
    EXPECT_EQ(calls(9, 0), 1);

    // A team down to six as a shoot-out starts loses it, whatever its kicks.
    rulesetup();
    matchstate.periodkind = PERIOD_SHOOTOUT;
    matchstate.score[0] = matchstate.score[1] = 1;
    // Team 1 leads the kicks 2-0, which would win it the shoot-out if the kicks were what counted.
    matchstate.shootout.shootoutgoals[1] = 2;
    matchstate.teams[1].onpitch = 6;
    EXPECT_EQ(aicheckabandon(), 1);
    EXPECT_EQ(matchstate.endkind, RESTART_WON0);
    EXPECT_EQ(matchstate.winner, 0);

    struct Case {
        uint32_t n0, n1, elapsed;
        uint8_t endflags;
    };
    // Nothing is awarded in these rows: seven players are enough, a team reduced to six after the
    // start of the period plays on, and a match already over is not decided again.
    for (Case c : {Case{7, 7, 0, 0}, Case{6, 11, 12, 0}, Case{5, 11, 0, ENDFLAG_OVER}}) {
        rulesetup();
        matchstate.teams[0].onpitch = c.n0;
        matchstate.teams[1].onpitch = c.n1;
        matchstate.elapsed = c.elapsed;
        matchstate.endflags = c.endflags;
        EXPECT_EQ(aicheckabandon(), 0);
        EXPECT_EQ(anycalls(), 0);
    }
}

TEST(RulesBusy, ChallengeStatesAndBookings)
{
    // Samples of the states that count as a challenge. A busy player makes only his own team busy,
    // which is why the other team is checked as well.
    for (int32_t s : {128, 133, 256, 260, 386, 518}) {
        rulesetup();
        player(1, 7)->state = s;
        EXPECT_EQ(aiteambusyinchallenge(1), 1) << s;
        EXPECT_EQ(aiteambusyinchallenge(0), 0) << s;
    }
    rulesetup();
    // One past the 133 in the list above, and no longer a challenge.
    player(1, 7)->state = 134;
    EXPECT_EQ(aiteambusyinchallenge(1), 0);
    booking(true);
    // None of team 0's players is in a challenge state, so the answer comes from the booking,
    // which keeps a team busy whatever its players do.
    EXPECT_EQ(aiteambusyinchallenge(0), 1);
}

} // namespace
