// The match's invariants and the soak: each invariant breaks on a scripted
// pitch and holds where the match may bend it; whole matches through the
// checker (the CI's share of the soak); a restart nobody takes is reported
// with its seed, type and step; a match played after another is the match
// it is in a fresh process.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "runnerready.h"
#include "runner/matchsimcheck.h"
#include "runner/matchsimsoak.h"
#include "match/shootout.h"
#include "teamfixture.h"

namespace {

using namespace teamfixture;

std::string brokenby(const std::vector<MatchSimFailure>& failures)
{
    std::string text;
    for (const MatchSimFailure& f : failures)
        text += "step " + std::to_string(f.step) + ": " + f.invariant + "\n";
    return text;
}

// One step's worth of pitch, broken (or bent) one way.
TEST(MatchChecks, EachInvariantBreaksWhereItShould)
{
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* broken;   // in the failure's text; "" when nothing may break
    };
    const int32_t beyondx = 1824 + CHECK_SURROUND;   // the surround's edge on pitch size 2
    const Case cases[] = {
        {"nothing", [] {}, ""},
        {"a player on the surround's edge", [&] { place(player(0, 3), beyondx, 0); }, ""},
        {"a player beyond it", [&] { place(player(0, 3), beyondx + 1, 0); }, "player 0.3 in state 0 at (2785, 0)"},
        {"a player beyond the goal line's surround", [] { place(player(1, 7), 0, -(2544 + CHECK_SURROUND + 1)); },
         "player 1.7"},
        {"a player parked by a ceremony", [] {
             setplayerstate(player(1, 2), 387, 4, 0);
             place(player(1, 2), 160000000, 160000000);
         }, ""},
        {"a player sent off, off the pitch", [] {
             place(player(1, 10), 160000000, 0);
             matchstate.teams[1].onpitch = 10;
         }, ""},
        {"the ball on the ground's edge", [] { setball(CHECK_GROUNDHALFWIDTH, 0, -CHECK_GROUNDHALFLENGTH); }, ""},
        {"the ball beyond it", [] { setball(0, 0, CHECK_GROUNDHALFLENGTH + 1); }, "ball at (0, 0, 5801)"},
        {"a state past its group's end", [] { player(0, 4)->state = 261; }, "player 0.4 in state 261, which does not"},
        {"a state past the last group", [] { player(0, 4)->state = 9 * 128; }, "which does not exist"},
        {"a negative state", [] { player(0, 4)->state = -1; }, "which does not exist"},
        {"a score without a goal", [] { matchstate.score[0] = 1; }, "score 1-0 but the goal log gives 0-0"},
        {"a goal and its score", [] {
             matchstate.score[1] = 1;
             matchstate.goallog[0].flags = GOALLOG_TEAM;
             matchstate.goalcount = 1;
         }, ""},
        {"an own goal counts for the other side", [] {
             matchstate.score[0] = 1;
             matchstate.goallog[0].flags = GOALLOG_TEAM | GOALLOG_OWNGOAL;
             matchstate.goalcount = 1;
         }, ""},
        {"a goal logged for the wrong side", [] {
             matchstate.score[0] = 1;
             matchstate.goallog[0].flags = GOALLOG_TEAM;
             matchstate.goalcount = 1;
         }, "score 1-0 but the goal log gives 0-1"},
        {"shoot-out kicks are no goals", [] {
             matchstate.goallog[0].flags = GOALLOG_SHOOTOUT;
             matchstate.goalcount = 1;
         }, ""},
        {"a shoot-out's winner has its point", [] {
             matchstate.score[0] = 1;
             matchstate.goallog[0].flags = GOALLOG_SHOOTOUT;
             matchstate.goalcount = 1;
             matchstate.shootout.shootoutgoals[0] = 4;
             matchstate.shootout.shootoutgoals[1] = 3;
         }, ""},
        {"but not its loser", [] {
             matchstate.score[1] = 1;
             matchstate.goallog[0].flags = GOALLOG_SHOOTOUT;
             matchstate.goalcount = 1;
             matchstate.shootout.shootoutgoals[0] = 4;
             matchstate.shootout.shootoutgoals[1] = 3;
         }, "score 0-1"},
        {"an awarded match", [] { matchstate.score[1] = 2; }, ""},
        {"practice counts attempts", [] {
             matchstate.gametype = GAMETYPE_PRACTICE;
             matchstate.score[0] = 3;
         }, ""},
        {"a full log has dropped goals", [] {
             matchstate.score[0] = 90;
             matchstate.goalcount = GOALLOGSIZE;
         }, ""},
    };
    for (const Case& c : cases) {
        reset();
        aiclearshootout();
        c.set();
        matchcheckstart();
        matchcheckstep(7, MatchCheckRuns{});
        const std::vector<MatchSimFailure>& f = matchcheckfailures();
        if (!*c.broken) {
            EXPECT_TRUE(f.empty()) << c.what << ": " << brokenby(f);
            continue;
        }
        ASSERT_EQ(f.size(), 1u) << c.what << ": " << brokenby(f);
        EXPECT_EQ(f[0].step, 7u) << c.what;
        EXPECT_NE(f[0].invariant.find(c.broken), std::string::npos) << c.what << ": " << f[0].invariant;
    }
    aiclearshootout();
}

// A player kept in one state: reported once, at the first step past the
// bound, unless the state may last or he entered it again meanwhile.
TEST(MatchChecks, AStateHeldTooLongIsReportedOnce)
{
    struct Case {
        int32_t state;
        uint32_t reentry;     // the step at which he enters it again (0: never)
        uint32_t reported;    // the step reported (0: none)
    };
    const Case cases[] = {
        {896, 0, CHECK_STATESTEPS + 1}, {4, 0, 0},   {640, 0, 0}, {898, 0, 0},
        {389, 0, 0},                    {896, 900, 0}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        reset();
        PlayerContext* p = player(0, 5);
        p->state = c.state;
        matchcheckstart();
        for (uint32_t step = 1; step <= CHECK_STATESTEPS + 700; step++) {
            p->statetime = step == c.reentry ? 0 : p->statetime + 2;
            matchcheckstep(step, MatchCheckRuns{});
        }
        const std::vector<MatchSimFailure>& f = matchcheckfailures();
        if (!c.reported) {
            EXPECT_TRUE(f.empty()) << c.state << ": " << brokenby(f);
            continue;
        }
        ASSERT_EQ(f.size(), 1u) << c.state << ": " << brokenby(f);
        EXPECT_EQ(f[0].step, c.reported);
        EXPECT_NE(f[0].invariant.find("player 0.5 in state 896 for more than 1800 steps"), std::string::npos)
            << f[0].invariant;
    }
}

TEST(MatchChecks, StoppagesAndLooseBallsHaveTheirBounds)
{
    struct Case {
        MatchCheckRuns runs;
        uint8_t endflags;
        const char* broken;
    };
    const Case cases[] = {
        {{CHECK_STOPSTEPS, 0, false}, 0, ""},
        {{CHECK_STOPSTEPS + 1, 0, false}, 0, "a stoppage of more than 900 steps"},
        {{CHECK_STOPSTEPS + 1, 0, true}, 0, ""},                 // the part's opening
        {{CHECK_STOPSTEPS + 1, 0, false}, ENDFLAG_TIMEUP, ""},   // the part's end
        {{0, CHECK_LOOSESTEPS, false}, 0, ""},
        {{0, CHECK_LOOSESTEPS + 1, false}, 0, "a loose ball in play for more than 450 steps"},
    };
    for (const Case& c : cases) {
        reset();
        matchstate.endflags = c.endflags;
        matchcheckstart();
        matchcheckstep(3, c.runs);
        const std::vector<MatchSimFailure>& f = matchcheckfailures();
        if (!*c.broken) {
            EXPECT_TRUE(f.empty()) << brokenby(f);
            continue;
        }
        ASSERT_EQ(f.size(), 1u) << brokenby(f);
        EXPECT_NE(f[0].invariant.find(c.broken), std::string::npos) << f[0].invariant;
    }
    // The part's own counters, as the runner measured them.
    reset();
    matchcheckstart();
    matchcheckpart(50, CHECK_STOPSTEPS, CHECK_LOOSESTEPS);
    EXPECT_TRUE(matchcheckfailures().empty());
    matchcheckpart(60, CHECK_STOPSTEPS + 5, CHECK_LOOSESTEPS + 5);
    ASSERT_EQ(matchcheckfailures().size(), 2u);
    EXPECT_EQ(matchcheckfailures()[0].invariant, "longeststop 905 over 900");
    EXPECT_EQ(matchcheckfailures()[1].invariant, "longestloose 455 over 450");
}

TEST(MatchSoakArgs, BadArgumentsAreNamed)
{
    struct Case {
        std::vector<const char*> args;
        const char* named;
    };
    const Case cases[] = {
        {{"--types", "0", "--half", "1"}, "--seeds"},
        {{"--seeds", "1-2", "--half", "1"}, "--types"},
        {{"--seeds", "1-2", "--types", "0"}, "--half"},
        {{"--seeds", "5", "--types", "0", "--half", "1"}, "--seeds"},
        {{"--seeds", "5-4", "--types", "0", "--half", "1"}, "--seeds"},
        {{"--seeds", "1-x", "--types", "0", "--half", "1"}, "--seeds"},
        {{"--seeds", "1-2", "--types", "0,13", "--half", "1"}, "--types"},
        {{"--seeds", "1-2", "--types", "0,,11", "--half", "1"}, "--types"},
        {{"--seeds", "1-2", "--types", "0,", "--half", "1"}, "--types"},
        {{"--seeds", "1-2", "--types", "0", "--half", "91"}, "--half"},
        {{"--seeds", "1-2", "--types", "0", "--half", "1", "--pitch", "6"}, "--pitch"},
        {{"--seeds", "1-2", "--types", "0", "--half", "1", "--pitch"}, "--pitch"},
        {{"--seeds", "1-2", "--types", "0", "--half", "1", "--fast", "1"}, "--fast"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"matchsoak"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        MatchSoakOptions o;
        std::string error;
        EXPECT_EQ(parsematchsoakargs(int(argv.size()), argv.data(), &o, &error), 0) << c.named;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
    const char* good[] = {"matchsoak", "--seeds", "3-200", "--types", "0,11,12", "--half", "5", "--pitch", "4"};
    MatchSoakOptions o;
    std::string error;
    ASSERT_EQ(parsematchsoakargs(9, good, &o, &error), 1) << error;
    EXPECT_EQ(o.firstseed, 3u);
    EXPECT_EQ(o.lastseed, 200u);
    EXPECT_EQ(o.types, (std::vector<int32_t>{0, 11, 12}));
    EXPECT_EQ(o.halflength, 5u);
    EXPECT_EQ(o.pitchsize, 4);
}

#if defined(VAROVM_GAME_DIR)

class MatchSoak : public ::testing::Test {
protected:
    void SetUp() override
    {
        RUNNER_READY();
        options.base.installdir = VAROVM_GAME_DIR;
        options.halflength = 1;
    }
    // Plays the soak into a string.
    std::string soak()
    {
        std::FILE* f = std::tmpfile();
        std::string error;
        EXPECT_TRUE(runmatchsoak(options, f, &totals, &error)) << error;
        std::string text;
        std::rewind(f);
        for (int c; (c = std::fgetc(f)) != EOF;)
            text += char(c);
        std::fclose(f);
        return text;
    }
    MatchSoakOptions options;
    MatchSoakTotals totals;
};

// The CI's share of the soak: short whole matches of the game types that
// play to their end, every step checked.
TEST_F(MatchSoak, ShortMatchesKeepEveryInvariant)
{
    options.firstseed = 12;
    options.lastseed = 13;
    options.types = {0, 10, 11, 12};
    const std::string text = soak();
    EXPECT_EQ(totals.runs, 8u);
    EXPECT_EQ(totals.failures, 0u) << text;
    EXPECT_EQ(text.find("FAIL"), std::string::npos) << text;
    EXPECT_NE(text.find("seed 12 type 11 score "), std::string::npos) << text;
    EXPECT_NE(text.find("seed 12 type 12 score "), std::string::npos) << text;
    // The computer managers use their bench over the soak's matches.
    EXPECT_GT(totals.subs, 0u);
}

// A stand-in that keeps every restart after the opening kick-off from being
// taken: the set-piece roles do nothing. The stoppage that follows is
// reported with its seed, type and step.
TEST_F(MatchSoak, ARestartNobodyTakesIsReportedWithItsSeedTypeAndStep)
{
    struct Watch {
        bool played = false;
    } watch;
    options.base.watchdata = &watch;
    options.base.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        w.played = w.played || matchstate.restartkind == RESTART_INPLAY;
        if (!w.played)
            return;
        for (PlayerContext& p : matchstate.players)
            if ((p.state >> 7) == 4)
                p.handler = [](PlayerContext*) { return 0; };
    };
    options.firstseed = options.lastseed = 5;
    options.types = {11};
    const std::string text = soak();
    EXPECT_GE(totals.failures, 1u);
    // The stoppage's own line (a restart left lying may break other
    // invariants first).
    const size_t stop = text.find(": a stoppage of more than 900 steps");
    ASSERT_NE(stop, std::string::npos) << text;
    const size_t at = text.rfind("FAIL seed 5 type 11 step ", stop);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find('\n', at), text.find('\n', stop)) << text;
    const uint32_t step = uint32_t(std::strtoul(text.c_str() + at + 25, nullptr, 10));
    EXPECT_GT(step, CHECK_STOPSTEPS) << text;
}

// Match A, then another match B in the same process, then A again: A is the
// same match every step of the way, so nothing of B's outlives the start of
// the next match.
TEST_F(MatchSoak, AMatchPlaysTheSameAfterAnother)
{
    MatchSimOptions a = options.base;
    a.seed = 5;
    a.gametype = 11;
    a.halflength = 1;
    a.keephashes = 1;
    MatchSimOptions b = a;
    // A seed whose match has no booking: the booked player's own role is
    // not built yet, and a booking's stoppage does not end without it.
    b.seed = 2;
    b.gametype = 0;
    b.halflength = 2;
    b.pitchsize = 0;
    b.venue = 2;
    b.keephashes = 0;
    b.controllers = {MatchSimController{0, 0, 0, 0}};
    std::vector<uint32_t> script(6000);
    for (size_t s = 0; s < script.size(); s++)
        script[s] = (s % 45 == 0 ? 1u << 4 : 0) | (s % 200 < 5 ? 1u << 6 : 0);
    b.script = script.data();
    b.scriptsteps = uint32_t(script.size());
    b.scriptslots = 1;
    MatchSimResult first, other, again;
    ASSERT_EQ(runmatchsim(a, &first), MATCHSIM_DONE) << first.message;
    ASSERT_EQ(runmatchsim(b, &other), MATCHSIM_DONE) << other.message;
    ASSERT_EQ(runmatchsim(a, &again), MATCHSIM_DONE) << again.message;
    ASSERT_EQ(again.hashes.size(), first.hashes.size());
    for (size_t i = 0; i < first.hashes.size(); i++)
        ASSERT_EQ(again.hashes[i], first.hashes[i]) << "the matches part at step " << i + 1;
    EXPECT_EQ(matchsimlastline(again), matchsimlastline(first));
}

// The data kit read from memory class 0 plays the same match as the kit in
// the host's memory, and the arena gets its blocks back afterwards.
TEST_F(MatchSoak, TheKitInTheArenaPlaysTheSameMatch)
{
    MatchSimOptions o = options.base;
    o.seed = 3;
    o.gametype = 11;
    o.partbudget = 300;
    MatchSimResult host, arena;
    runmatchsim(o, &host);
    const uint32_t largest = largestfreemem();
    o.arenakit = 1;
    runmatchsim(o, &arena);
    EXPECT_EQ(arena.status, host.status) << arena.message;
    EXPECT_EQ(arena.hash, host.hash);
    EXPECT_EQ(arena.steps, 300u);
    EXPECT_EQ(largestfreemem(), largest);
}

#endif

} // namespace
