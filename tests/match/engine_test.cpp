// The engine's lifecycle, update step, fast mode and timer queue, run headless
// against the recording stand-ins of the modules not built yet.
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "match/engine.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "db/competition.h"
#include "db/database.h"
#include "match/animation.h"
#include "match/animblock.h"
#include "match/calltrace.h"
#include "match/controllers.h"
#include "match/fixmath.h"
#include "match/formation.h"
#include "match/onball.h"
#include "match/scenes.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/rules.h"
#include "motion/motion.h"

namespace {

struct Call {
    std::string name;
    int32_t arg;
    bool operator==(const Call&) const = default;
};
std::vector<Call> trace;

// The stand-ins that the built player and team modules call in their turn:
// the engine's own order is checked without them.
const std::set<std::string> inner = {
    "placemover", "resetmotionchannel", "setconstraint",
    "setmoveparams", "moveplayer", "keepclearofball", "aitakeball", "airesolveballcontact", "aisetdribblepoint",
    "advancemotion", "updatekeeper", "aikeeperstate",
    "aifreestate", "aifallstate", "aiactionstate", "aisupporttarget",
    "aireleaseball", "playanimation", "aiclearcontrolstate"};

std::map<std::string, int> innercalls;

void record(const char* name, int32_t arg)
{
    if (inner.count(name))
        innercalls[name]++;
    else
        trace.push_back({name, arg});
}
void recordevent(int id) { trace.push_back({"event", id}); }

MatchTeamSetup setup(uint32_t level, uint32_t starting, uint32_t squad)
{
    MatchTeamSetup t{};
    t.level = level;
    t.startingplayers = starting;
    t.squadplayers = squad;
    return t;
}

constexpr int32_t TICKS(double t) { return static_cast<int32_t>(t * 65536); }

// The simulated time so far, from the event clock that every update advances.
int64_t eventtime() { return (static_cast<int64_t>(matchstate.eventclock) << 16) | matchstate.eventfraction; }

std::vector<std::string> names(const std::vector<Call>& calls)
{
    std::vector<std::string> out;
    for (const Call& c : calls)
        out.push_back(c.name);
    return out;
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        matchstate = MatchState{};
        matchstate.halflength = 45;
        matchstate.pitchsize = 2;
        for (MatchTeamSetup& t : matchstate.teamsetup)
            t = setup(1, 11, 16);
        aiclearball();
        aiinitscenes();
        trace.clear();
        innercalls.clear();
        pendingtrace = record;
    }
    void TearDown() override { pendingtrace = nullptr; }

    // A match up to its first kick-off, as the match runner does it.
    void startmatch(uint32_t seed = 7)
    {
        aiinitmatch(nullptr, nullptr, nullptr, 32);
        aiaddeventhandler(MATCHEVENT_UPDATEEND, recordevent);
        aistartmatch(seed);
        aisetperiods(0, 0);
        aistartperiod(0);
        // The referee's kick-off stands aside: these tests step the engine alone.
        airefereereset();
        trace.clear();
        innercalls.clear();
    }

    // Steps one step and returns the time the update simulated.
    int32_t steptime(int32_t dt)
    {
        const int64_t before = eventtime();
        aistep(dt);
        return static_cast<int32_t>(eventtime() - before);
    }
};

TEST_F(Engine, InitMatchClampsAndOrder)
{
    matchstate.gametype = 40;
    matchstate.pitchcondition = 9;
    matchstate.sidekind = 3;
    matchstate.setupflag = 2;
    matchstate.teamsetup[0] = setup(5, 14, 30);
    matchstate.teamsetup[1] = setup(2, 11, 3);
    aiinitmatch(nullptr, nullptr, nullptr, 32);
    EXPECT_EQ(matchstate.gametype, 15);
    EXPECT_EQ(matchstate.pitchcondition, 4u);
    EXPECT_EQ(matchstate.sidekind, 1u);
    EXPECT_EQ(matchstate.setupflag, 1u);
    EXPECT_EQ(matchstate.teamsetup[0].level, 2u);
    EXPECT_EQ(matchstate.teamsetup[0].startingplayers, 11u);
    EXPECT_EQ(matchstate.teamsetup[0].squadplayers, 20u);
    EXPECT_EQ(matchstate.teamsetup[1].squadplayers, 11u);
    EXPECT_EQ(aicomputermanager(0), 1u);
    EXPECT_EQ(aicomputermanager(1), 1u);
    EXPECT_EQ(matchstate.pitch.defaultvenuepoints, 1);
    EXPECT_EQ(matchstate.pitch.pitchwidth, 3648);
    // Every module the initialisation reaches is built: no stand-in is called.
    EXPECT_TRUE(names(trace).empty());
    // Without an archive the match has no formations, and says so.
    ASSERT_NE(aiformationerror(), nullptr);
    EXPECT_NE(std::string(aiformationerror()).find("common\\gen4tbls.viv"), std::string::npos);
    EXPECT_EQ(aigettimedqueue().head, -1);
    EXPECT_EQ(aigettimedqueue().freehead, 0);

    trace.clear();
    aiclosematch();
    EXPECT_TRUE(names(trace).empty());
    EXPECT_EQ(matchstate.animdata, nullptr);
    EXPECT_EQ(getanim(ANIM_STANDING), nullptr);   // no table without a block
}

// The last match's foul and the footballers of its play are not the new
// match's: a machine that played a match before linking read them as its
// own, and its linked match went another way.
TEST_F(Engine, ANewMatchKeepsNothingOfTheLastOnesFoulOrPlay)
{
    PlayerContext* a = &matchstate.players[3];
    PlayerContext* b = &matchstate.players[15];
    aifoul.kind = 2;
    aifoul.offender = a;
    aifoul.victim = b;
    aifoul.injured = b;
    aifoul.outcome = 3;
    MatchState& m = matchstate;
    for (PlayerContext** p : {&m.owngoalplayer, &m.scorer, &m.selectedplayer, &m.lastcontrolled, &m.passreceiver,
                              &m.passasker, &m.aimtaker, &m.aimreceiver, &m.takerplayer, &m.currentplayer})
        *p = a;
    aiinitmatch(nullptr, nullptr, nullptr, 32);
    EXPECT_EQ(aifoul.kind, 0);
    EXPECT_EQ(aifoul.offender, nullptr);
    EXPECT_EQ(aifoul.victim, nullptr);
    EXPECT_EQ(aifoul.injured, nullptr);
    EXPECT_EQ(aifoul.outcome, 0);
    for (PlayerContext* p : {m.owngoalplayer, m.scorer, m.selectedplayer, m.lastcontrolled, m.passreceiver,
                             m.passasker, m.aimtaker, m.aimreceiver, m.takerplayer, m.currentplayer})
        EXPECT_EQ(p, nullptr);
    aiclosematch();
}

TEST_F(Engine, StartMatchAndPeriod)
{
    matchstate.endflags = 0xFF;
    matchstate.flags = 0xFFFFFFFF;
    aiinitmatch(nullptr, nullptr, nullptr, 32);
    motsettime(5000);
    trace.clear();
    aistartmatch(7);
    EXPECT_EQ(motgettime(), 0);   // the motion states and clock start over
    EXPECT_EQ(matchstate.endflags, ENDFLAG_KEEP);
    EXPECT_EQ(matchstate.flags & MATCHFLAG_MATCHSTART_CLEAR, 0u);
    EXPECT_EQ(matchstate.cmtwarmup, 142);
    EXPECT_EQ(matchstate.camerafocus, aiballposition());
    const std::vector<Call> expect = {
        {"cmtinitsim", 23708}};   // the commentary draws after the 80 draws of the forms
    EXPECT_EQ(trace, expect);

    // The period table draws next (an even draw: team 1 kicks off); nothing else draws.
    aisetperiods(0, 0);
    EXPECT_EQ(matchstate.periods[0].kickoffteam, 1u);
    trace.clear();
    aistartperiod(0);
    const std::vector<Call> period = {{"cmtresetplay", 0}};
    EXPECT_EQ(trace, period);
    EXPECT_EQ(aiscenecode(), 16);
    EXPECT_EQ(airandom(), 51456u);
    EXPECT_EQ(matchstate.periodlength, 2700u);
    EXPECT_EQ(matchstate.reviewinterval, 18000u);
    EXPECT_EQ(matchstate.randomstoppage, 9999u);
    EXPECT_EQ(matchstate.endflags, ENDFLAG_STOPPED | ENDFLAG_KICKOFF | ENDFLAG_KEEP);
    // The referee's period-start call lines the teams up for the kick-off.
    EXPECT_EQ(matchstate.restartkind, RESTART_LINEUP);
    EXPECT_EQ(matchstate.restartpending, RESTART_KICKOFF);
    EXPECT_EQ(matchstate.flags & MATCHFLAG_PERIODSTART_CLEAR, 0u);
}

// A boost the adaptive handicaps left on a team block is gone before the
// handicaps of the new match are worked out: the skills are those of a
// match started without it.
TEST_F(Engine, StartMatchClearsTheAdaptiveBoostBeforeTheHandicaps)
{
    static PlayerInfo infos[16];
    for (int i = 0; i < 16; i++) {
        infos[i] = PlayerInfo{};
        infos[i].id = uint16_t(i + 1);
        infos[i].position = uint8_t(i == 0 ? 0 : 5);
        for (uint8_t& k : infos[i].skills)
            k = 9;
        matchstate.teamsetup[0].players[i] = matchstate.teamsetup[1].players[i] = &infos[i];
    }
    auto start = [](bool boosted) {
        aiinitmatch(nullptr, nullptr, nullptr, 32);
        for (MatchTeamBlock& b : matchstate.teams)
            b.teamflags = boosted ? uint32_t(TEAMFLAG_BOOST) : 0u;
        aistartmatch(7);
        std::vector<uint8_t> skills;
        for (const MatchTeamRecord& t : matchstate.teamrecords)
            for (const PlayerMatchRecord& r : t.players)
                skills.insert(skills.end(), r.skills, r.skills + SKILLCOUNT);
        aiclosematch();
        return skills;
    };
    const std::vector<uint8_t> plain = start(false);
    EXPECT_EQ(start(true), plain);
    EXPECT_EQ(matchstate.teams[0].teamflags & TEAMFLAG_BOOST, 0u);
}

TEST_F(Engine, LaterPeriodsAndShootOut)
{
    matchstate.optionflags = MATCHOPT_HOTPOTATO;
    startmatch();
    matchstate.elapsed = 2800;   // added time is not counted into earlier periods
    // The substitution check sees the period clock start again by itself.
    matchstate.lastsubcheck = 2780;
    PlayerMatchRecord& tired = matchstate.teamrecords[0].players[3];
    tired.staminamax = 16;
    tired.stamina = 12;
    tired.staminalost = 4;
    aistartperiod(1);
    EXPECT_EQ(matchstate.lastsubcheck, 2780u);
    EXPECT_EQ(matchstate.elapsedbefore, 2700u);
    EXPECT_GE(matchstate.randomstoppage, 10u);
    EXPECT_LE(matchstate.randomstoppage, 25u);
    EXPECT_EQ(matchstate.team0side, 1u);
    EXPECT_EQ(matchstate.teams[0].side, 1);
    EXPECT_EQ(matchstate.teams[1].side, 0);
    // The half-time break gives back half of the stamina lost.
    EXPECT_EQ(matchstate.teamrecords[0].players[3].stamina, 14);
    EXPECT_EQ(matchstate.teamrecords[0].players[3].staminalost, 2);

    trace.clear();
    aistartperiod(4);
    // The shoot-out's referee lines the teams up before the first kick.
    EXPECT_EQ(matchstate.restartkind, RESTART_LINEUP);
    EXPECT_EQ(matchstate.restartpending, RESTART_SHOOTOUT);
    EXPECT_EQ(matchstate.restarttaken, RESTART_SHOOTOUT);
    // In the shoot-out both teams face the same goal.
    EXPECT_EQ(matchstate.teams[0].side, 0);
    EXPECT_EQ(matchstate.teams[1].side, 0);

    trace.clear();
    aistartperiod(6);   // no such period
    EXPECT_TRUE(trace.empty());
}

TEST_F(Engine, ThirtyStepsHeadless)
{
    startmatch();
    // The team whose players are updated last in each update.
    std::vector<int> lastteam;
    for (int i = 0; i < 30; i++) {
        aistep(TICKS(2.0));
        lastteam.push_back(matchstate.currentplayer ? matchstate.currentplayer->team->teamindex : -1);
    }
    EXPECT_EQ(matchstate.matchticks, 60u);

    // Split the trace into updates at the end-of-update event.
    std::vector<std::vector<Call>> updates(1);
    for (const Call& c : trace) {
        updates.back().push_back(c);
        if (c.name == "event")
            updates.emplace_back();
    }
    updates.pop_back();
    ASSERT_EQ(updates.size(), 30u);
    for (size_t u = 0; u < updates.size(); u++) {
        const int a = u % 2 == 0 ? 0 : 1, b = 1 - a;   // the first team alternates
        const std::vector<Call> expect = {
            {"cmtupdate", 0},
            {"event", MATCHEVENT_UPDATEEND}};
        EXPECT_EQ(updates[u], expect) << "update " << u;
        EXPECT_EQ(lastteam[u], b) << "update " << u;
    }
}

TEST_F(Engine, SameMatchTwice)
{
    auto run = [this]() {
        SetUp();
        startmatch(99);
        for (int i = 0; i < 40; i++)
            aistep(TICKS(2.0));
        aiaddtimedcut(3);
        for (int i = 0; i < 5; i++)
            aistep(TICKS(2.0));
        std::vector<Call> t = trace;
        t.push_back({"random", static_cast<int32_t>(airandom())});
        t.push_back({"ticks", static_cast<int32_t>(matchstate.matchticks)});
        return t;
    };
    const std::vector<Call> first = run();
    EXPECT_EQ(run(), first);
}

TEST_F(Engine, ShortPiecesAndSpeed)
{
    startmatch();
    // Half a tick runs no pass; the next half completes one tick.
    EXPECT_EQ(steptime(TICKS(0.5)), TICKS(0.5));
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(matchstate.tickfraction, TICKS(0.5));
    aistep(TICKS(0.5));
    EXPECT_EQ(matchstate.simticks, 1u);
    EXPECT_EQ(matchstate.tickfraction, 0);

    struct Case { uint32_t speed; int32_t piece; };
    const Case speeds[] = {{0, TICKS(2.0)}, {1, TICKS(2.0 + 2.0 / 64)}, {2, TICKS(2.125)}, {3, TICKS(2.5)}};
    for (const Case& c : speeds) {
        matchstate.speed = c.speed;
        EXPECT_EQ(steptime(TICKS(2.0)), c.piece) << c.speed;
    }
}

TEST_F(Engine, HeldFrozenAndNegativeSteps)
{
    startmatch();
    matchstate.endflags |= ENDFLAG_HELD;
    EXPECT_EQ(steptime(TICKS(2.0)), 0);
    matchstate.endflags &= ~ENDFLAG_HELD;
    matchstate.flags |= MATCHFLAG_FROZEN;
    EXPECT_EQ(steptime(TICKS(2.0)), 0);
    matchstate.flags &= ~MATCHFLAG_FROZEN;
    EXPECT_EQ(steptime(0), 0);
    EXPECT_EQ(steptime(-TICKS(2.0)), 0);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(steptime(TICKS(2.0)), TICKS(2.0));
}

TEST_F(Engine, AnimationSlices)
{
    startmatch();
    // Every player's channel asks for a new choice when it is advanced.
    for (MatchTeamBlock& t : matchstate.teams)
        for (PlayerContext* p : t.players) {
            p->motion.showflags = SHOW_RECHOOSE;
            p->motion.chanflags = CHAN_STEERING;
        }
    const int32_t start = motgettime() / 256;
    // The clock moves in slices of 4 ticks and then the rest.
    runtimedqueue(TICKS(10.0), TICKS(2.0), STEPCAP_FAST);
    EXPECT_EQ(motgettime() / 256, start + 10);
    for (MatchTeamBlock& t : matchstate.teams)
        for (PlayerContext* p : t.players)
            EXPECT_TRUE(p->motion.chanflags & CHAN_RECHOOSE) << p->index;
    EXPECT_EQ(matchstate.simticks, 10u);

    // A scene holding the players: the clock takes the whole piece at once.
    aiscenerequest(16);
    trace.clear();
    runtimedqueue(TICKS(10.0), TICKS(2.0), STEPCAP_FAST);
    EXPECT_EQ(motgettime() / 256, start + 20);
}

TEST_F(Engine, SquadReviewAndHandicaps)
{
    matchstate.squadreview = 1;
    matchstate.handicapoption = 2;
    startmatch();
    matchstate.reviewinterval = 5;
    matchstate.flags |= MATCHFLAG_HANDICAPS;
    aistep(TICKS(2.0));
    aistep(TICKS(2.0));
    aistep(TICKS(2.0));   // 6 ticks > 5: both squads reviewed
    EXPECT_EQ(matchstate.reviewcounter, 0u);
    EXPECT_EQ(matchstate.flags & MATCHFLAG_HANDICAPS, 0u);
}

TEST_F(Engine, PossessionAndCameraFocus)
{
    startmatch();
    struct Case { int32_t restart; int32_t owner; int32_t bally; bool onowner; bool expectowner; };
    const Case cases[] = {
        {RESTART_INPLAY, 1, 0, false, true},     // owner with the ball at his feet
        {RESTART_INPLAY, 1, 100, true, true},    // ball up a little: stays on him
        {RESTART_INPLAY, 1, 100, false, false},  // ... but does not move to him
        {RESTART_INPLAY, 1, 200, true, false},   // ball high: on the ball
        {RESTART_INPLAY, -1, 0, false, false},   // no owner: on the ball
    };
    for (const Case& c : cases) {
        matchstate.restartkind = c.restart;
        // The ball lies at the height asked, where the holder (if any) stands.
        const PitchVector at = {0, c.bally, 0};
        aiplaceball(&at, 0, 0);
        aiball.holder = c.owner >= 0 ? matchstate.teams[c.owner].players[1] : nullptr;
        // In a free state he keeps the ball through the step.
        if (aiball.holder)
            setplayerstate(aiball.holder, 4, 0, 0);
        const PitchVector* ownerpoint = aiballownerposition();
        matchstate.camerafocus = c.onowner ? ownerpoint : aiballposition();
        aistep(TICKS(2.0));
        EXPECT_EQ(ownerpoint && matchstate.camerafocus == ownerpoint, c.expectowner) << c.bally;
        if (c.owner >= 0) {
            EXPECT_EQ(matchstate.possessionteam, c.owner);
        }
    }
    // Outside play the focus is left alone.
    matchstate.restartkind = RESTART_KICKOFF;
    matchstate.camerafocus = &matchstate.pitch.centrespot;
    aistep(TICKS(2.0));
    EXPECT_EQ(matchstate.camerafocus, &matchstate.pitch.centrespot);
}

TEST_F(Engine, NoSubstitutionsInPracticeOrShootOut)
{
    for (int32_t type : {GAMETYPE_PRACTICE, GAMETYPE_SHOOTOUT, GAMETYPE_FRIENDLY}) {
        SetUp();
        matchstate.gametype = type;
        startmatch();
        // The computer's look at its substitutions is due.
        matchstate.elapsed = 30;
        matchstate.lastsubcheck = 0;
        aistep(TICKS(2.0));
        EXPECT_EQ(matchstate.lastsubcheck != 0, type == GAMETYPE_FRIENDLY) << type;
    }
}

// --- fast mode ----------------------------------------------------------------

std::vector<int> fastevents;
int fastupdates, fastlimit;
int waitcalls, waitlimit;
void onfastevent(int id)
{
    fastevents.push_back(id);
    if (id == MATCHEVENT_FASTUPDATE && ++fastupdates >= fastlimit)
        matchstate.restartkind = RESTART_INPLAY;   // play restarts
}
int waittask(int, uint32_t) { return ++waitcalls < waitlimit; }

class FastMode : public Engine {
protected:
    void SetUp() override
    {
        Engine::SetUp();
        startmatch();
        for (int id : {MATCHEVENT_FASTSTART, MATCHEVENT_FASTEND, MATCHEVENT_FASTWAIT, MATCHEVENT_FASTWAITEND,
                       MATCHEVENT_FASTUPDATE})
            aiaddeventhandler(id, onfastevent);
        fastevents.clear();
        fastupdates = 0;
        fastlimit = 3;
        waitcalls = 0;
        waitlimit = 0;
    }
};

TEST_F(FastMode, RunsToTheRestartInOneStep)
{
    aisetfastmode(1);
    EXPECT_EQ(steptime(TICKS(2.0)), 3 * TICKS(30.0));
    EXPECT_EQ(fastevents, (std::vector<int>{33, 40, 40, 40, 34}));
    EXPECT_EQ(matchstate.flags & (MATCHFLAG_FAST | MATCHFLAG_FASTWAIT), 0u);
    EXPECT_EQ(matchstate.faststeps, 0u);
    // The referee's clock ran 2 ticks per fast update.
    EXPECT_EQ(matchstate.stepticks, 2u);
    // Back to normal steps.
    EXPECT_EQ(steptime(TICKS(2.0)), TICKS(2.0));
}

TEST_F(FastMode, IgnoredWhileBallInPlay)
{
    matchstate.restartkind = RESTART_INPLAY;
    aisetfastmode(3);
    EXPECT_EQ(matchstate.flags & (MATCHFLAG_FAST | MATCHFLAG_FASTWAIT), 0u);
    matchstate.restartkind = RESTART_KICKOFF;
    aisetfastmode(2);   // a wait needs its permission bit
    EXPECT_EQ(matchstate.flags & MATCHFLAG_FASTWAIT, 0u);
    aisetfastmode(1);
    aiclearfastmode(1);
    EXPECT_EQ(matchstate.flags & MATCHFLAG_FAST, 0u);
}

TEST_F(FastMode, WaitHoldsTheMatchStill)
{
    aiaddeventtask(MATCHEVENT_FASTWAIT, waittask);
    waitlimit = 3;
    matchstate.flags |= MATCHFLAG_WAITALLOWED;
    aisetfastmode(2);
    const uint32_t ticks = matchstate.matchticks;
    aistep(TICKS(2.0));   // the wait starts
    aistep(TICKS(2.0));   // still waiting
    EXPECT_EQ(matchstate.matchticks, ticks);
    EXPECT_EQ(fastevents, (std::vector<int>{36}));
    EXPECT_NE(matchstate.flags & MATCHFLAG_WAITING, 0u);
    aistep(TICKS(2.0));   // the task is done: the whole fast mode runs now
    EXPECT_EQ(waitcalls, 3);
    EXPECT_EQ(fastevents, (std::vector<int>{36, 33, 40, 40, 40, 34, 37}));
    EXPECT_EQ(matchstate.matchticks, ticks + 90);
    EXPECT_EQ(matchstate.stepticks, 30u);   // no referee slow-down with the wait only
    EXPECT_EQ(matchstate.flags & (MATCHFLAG_WAITING | MATCHFLAG_FASTWAIT), 0u);
}

TEST_F(FastMode, HeldEngineLeavesTheLoop)
{
    aisetfastmode(1);
    matchstate.endflags |= ENDFLAG_HELD;
    EXPECT_EQ(steptime(TICKS(2.0)), 0);
    EXPECT_EQ(fastevents, (std::vector<int>{33, 34}));
    EXPECT_NE(matchstate.flags & MATCHFLAG_FAST, 0u);
}

std::vector<int64_t> fastpieces;
int64_t fastmark;
void onfastpiece(int)
{
    fastpieces.push_back(eventtime() - fastmark);
    fastmark = eventtime();
}

TEST_F(FastMode, FastUpdateCutAtDueEntry)
{
    ASSERT_EQ(aiaddtimedcut(10), 1);
    fastlimit = 2;
    fastpieces.clear();
    fastmark = eventtime();
    aiaddeventhandler(MATCHEVENT_FASTUPDATE, onfastpiece);
    aisetfastmode(1);
    aistep(TICKS(2.0));
    // 10 ticks up to the entry; the carried rest runs in the next fast update,
    // which the cap holds to 30.
    EXPECT_EQ(fastpieces, (std::vector<int64_t>{TICKS(10.0), TICKS(30.0)}));
    EXPECT_EQ(aigettimedqueue().count, 0);
    EXPECT_EQ(aigettimedqueue().carry, 0);
}

// --- timer queue ----------------------------------------------------------------

TEST_F(Engine, TimerQueueTable)
{
    struct Step { int32_t cut; int32_t dt; int32_t piece; int32_t carry; };
    struct Case { const char* name; double startfraction; std::vector<Step> steps; };
    const Case cases[] = {
        {"empty queue", 0, {{0, TICKS(2.0), TICKS(2.0), 0}}},
        {"cut at 0.5", 0.5,
         {{1, TICKS(2.0), TICKS(0.5), TICKS(1.5)}, {0, TICKS(2.0), TICKS(3.5), 0}}},
        {"before the head", 0.5,
         {{3, 0, 0, 0}, {1, TICKS(2.0), TICKS(0.5), TICKS(1.5)}, {0, TICKS(2.0), TICKS(2.0), TICKS(1.5)},
          {0, TICKS(2.0), TICKS(3.5), 0}}},
        {"behind the head", 0,
         {{1, 0, 0, 0}, {4, TICKS(2.0), TICKS(1.0), TICKS(1.0)}, {0, TICKS(2.0), TICKS(3.0), 0},
          {0, TICKS(2.0), TICKS(2.0), 0}}},
        {"carry capped", 0, {{1, TICKS(6.0), TICKS(1.0), TICKS(5.0)}, {0, TICKS(2.0), TICKS(6.0), 0}}},
    };
    for (const Case& c : cases) {
        SetUp();
        startmatch();
        if (c.startfraction != 0)
            aistep(TICKS(c.startfraction));
        for (const Step& s : c.steps) {
            if (s.cut) {
                ASSERT_EQ(aiaddtimedcut(s.cut), 1) << c.name;
            }
            if (s.dt == 0)
                continue;
            EXPECT_EQ(steptime(s.dt), s.piece) << c.name;
            EXPECT_EQ(aigettimedqueue().carry, s.carry) << c.name;
            // A cut always falls on a whole tick.
            if (s.carry != 0) {
                EXPECT_EQ(matchstate.tickfraction, 0) << c.name;
            }
        }
        EXPECT_EQ(aigettimedqueue().count, 0) << c.name;
    }
}

TEST_F(Engine, TimerQueueEntries)
{
    startmatch();
    EXPECT_EQ(aiaddtimedcut(0), 0);
    EXPECT_EQ(aiaddtimedcut(-2), 0);
    EXPECT_EQ(aiaddtimedcut(0x18000), 0);   // a 16-bit count: negative
    EXPECT_EQ(aiaddtimedcut(0x10003), 1);   // a 16-bit count: 3
    EXPECT_EQ(aiaddtimedcut(3), 1);         // the same tick: merged
    EXPECT_EQ(aigettimedqueue().count, 1);
    for (int t = 1; t <= 19; t++)
        EXPECT_EQ(aiaddtimedcut(t * 2), 1) << t;
    EXPECT_EQ(aigettimedqueue().count, 20);
    EXPECT_EQ(aiaddtimedcut(41), 0);        // the twenty-first is refused
    EXPECT_EQ(aiaddtimedcut(43), 0);
    EXPECT_EQ(aigettimedqueue().freehead, -1);

    // The deltas add up to each due tick, and the entries fall due in order.
    const MatchTimerQueue& q = aigettimedqueue();
    std::vector<int32_t> due;
    int32_t sum = 0;
    for (int32_t s = q.head; s >= 0; s = q.slots[s].next) {
        sum += q.slots[s].remaining;
        due.push_back(sum >> 16);
    }
    std::vector<int32_t> expect = {2, 3};
    for (int t = 4; t <= 38; t += 2)
        expect.push_back(t);
    EXPECT_EQ(due, expect);

    const uint32_t start = matchstate.matchticks;
    std::vector<uint32_t> cuts;
    for (int i = 0; i < 40 && q.count > 0; i++) {
        aistep(TICKS(2.0));
        if (matchstate.tickfraction == 0)
            cuts.push_back(matchstate.matchticks - start);
    }
    EXPECT_EQ(q.count, 0);
    EXPECT_EQ(q.freehead >= 0, true);
    EXPECT_EQ(cuts.size() >= 20u, true);
    // Once empty the free list holds all twenty slots again.
    int freeslots = 0;
    for (int32_t s = q.freehead; s >= 0; s = q.slots[s].next)
        freeslots++;
    EXPECT_EQ(freeslots, 20);
    EXPECT_EQ(aiaddtimedcut(1), 1);
}

TEST_F(Engine, VersionTag)
{
    EXPECT_STREQ(getaiversion(), "$VAROVER$AI-verV13-6-14");
}

// The strike's shot countdown is the decision record's: a new match clears
// it and each update counts it down by the ticks it simulated.
TEST_F(Engine, ShotCountdownIsTheDecisionRecords)
{
    aiballdecision.cooldown = 77;
    aiballdecision.dribblestreak = 5;
    startmatch();
    EXPECT_EQ(aiballdecision.dribblestreak, 0);
    for (int i = 0; i < 5; i++)
        aistep(TICKS(2.0));
    aiballdecision.cooldown = 20;
    const uint32_t before = matchstate.matchticks;
    aistep(TICKS(2.0));
    EXPECT_EQ(aiballdecision.cooldown, 20 - int32_t(matchstate.matchticks - before));
    EXPECT_LT(aiballdecision.cooldown, 20);
    for (int i = 0; i < 12; i++)
        aistep(TICKS(2.0));
    EXPECT_EQ(aiballdecision.cooldown, 0);
}

} // namespace
