// The headless match runner over the install tree's data: the watchdog, the
// refusal of missing files and bad arguments, the same per-step hashes
// through the match loop and stepped directly, and the stand-ins it relies
// on (the venue points, the default state handlers, the in-match screens).
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>
#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "runnerready.h"
#include "match/animation.h"
#include "match/ball.h"
#include "match/challenge.h"
#include "match/eventbus.h"
#include "match/fixmath.h"
#include "match/matchservices.h"
#include "runner/matchsim.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "match/restarts.h"
#include "match/scenes.h"
#include "match/shootout.h"
#include "match/squad.h"
#include "match/teamblock.h"
#include "match/teamsearch.h"
#include "match/strike.h"
#include "match/substitutions.h"
#include "match/venuepoints.h"
#include "os/tempdir.h"
#include "teamfixture.h"
#if defined(VAROVM_GAME_DIR) && defined(VAROVM_SOURCE_DIR)
#include <fstream>
#include <iterator>
#include "matchkit.h"
#include "match/actions.h"
#include "match/igstops.h"
#include "match/skills.h"
#include "streamrest.h"
#endif

namespace {


#if defined(VAROVM_GAME_DIR)

class MatchSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        RUNNER_READY();
        options.installdir = VAROVM_GAME_DIR;
        options.seed = 7;
        options.gametype = 11;
        options.halflength = 1;
    }
    // Plays seeds 1..last to their ends, each watched by a fresh Watch,
    // which `each` then looks at with the seed's result.
    template <class Watch, class Each>
    void playseeds(Each each, uint32_t last = 3)
    {
        for (uint32_t seed = 1; seed <= last; seed++) {
            SCOPED_TRACE(testing::Message() << "seed " << seed);
            options.seed = seed;
            Watch w;
            options.watchdata = &w;
            result = MatchSimResult{};
            ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
            each(w);
        }
    }
    // Plays the match and gives the most steps in a row after which `holds`
    // was true (`last` is the watch's memory of the step before).
    struct RunWatch {
        bool (*holds)(RunWatch& w) = nullptr;
        PitchVector last{};
        uint32_t run = 0, longest = 0;
    };
    uint32_t longestrun(bool (*holds)(RunWatch& w))
    {
        RunWatch w;
        w.holds = holds;
        options.watchstep = [](void* data) {
            RunWatch& w = *static_cast<RunWatch*>(data);
            w.run = w.holds(w) ? w.run + 1 : 0;
            w.longest = std::max(w.longest, w.run);
        };
        options.watchdata = &w;
        EXPECT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
        return w.longest;
    }
    MatchSimOptions options;
    MatchSimResult result;
};

TEST_F(MatchSim, WatchdogStopsAPartThatDoesNotEndAndStillReportsTheScore)
{
    options.partbudget = 40;
    EXPECT_EQ(runmatchsim(options, &result), MATCHSIM_WATCHDOG);
    ASSERT_EQ(result.parts.size(), 1u);
    EXPECT_EQ(result.parts[0].steps, 40u);
    EXPECT_EQ(result.steps, 40u);
    for (const char* word : {"part 0", "step 40", "restart kind", "end flags"})
        EXPECT_NE(result.message.find(word), std::string::npos) << result.message;
    EXPECT_EQ(matchsimlastline(result).substr(0, 20), "score 0-0 steps 40 h");
}

TEST_F(MatchSim, EveryMissingDataFileIsNamedAndNothingRuns)
{
    for (const char* name : {"fcdb.dbi", "fcdb_eng.dbi", "fcdbpeng.dbi", "gen4tbls.viv", "anim.mo", "aiseqs.tbi"}) {
        TempDir dir;
        std::filesystem::create_directory(dir.path / "common");
        for (const auto& entry : std::filesystem::directory_iterator(std::string(VAROVM_GAME_DIR) + "/common"))
            if (entry.path().filename() != name)
                std::filesystem::copy(entry.path(), dir.path / "common" / entry.path().filename());
        options.installdir = dir.path.string();
        EXPECT_EQ(runmatchsim(options, &result), MATCHSIM_BADINPUT) << name;
        EXPECT_NE(result.message.find(name), std::string::npos) << result.message;
        EXPECT_EQ(result.steps, 0u);
    }
}

TEST_F(MatchSim, DamagedAnimationTableIsRefused)
{
    TempDir dir;
    std::filesystem::copy(std::string(VAROVM_GAME_DIR) + "/common", dir.path / "common");
    std::filesystem::resize_file(dir.path / "common" / "aiseqs.tbi", 16);
    options.installdir = dir.path.string();
    EXPECT_EQ(runmatchsim(options, &result), MATCHSIM_BADINPUT);
    EXPECT_NE(result.message.find("aiseqs.tbi"), std::string::npos) << result.message;
}

// A formation archive cut short lacks its blocks: the match does not start
// and the message names the archive.
TEST_F(MatchSim, DamagedFormationArchiveIsRefused)
{
    TempDir dir;
    std::filesystem::copy(std::string(VAROVM_GAME_DIR) + "/common", dir.path / "common");
    std::filesystem::resize_file(dir.path / "common" / "gen4tbls.viv", 30000);
    options.installdir = dir.path.string();
    EXPECT_EQ(runmatchsim(options, &result), MATCHSIM_BADINPUT);
    EXPECT_NE(result.message.find("common\\gen4tbls.viv"), std::string::npos) << result.message;
    EXPECT_EQ(result.steps, 0u);
}

// A whole demo match at half length 1: two parts, to its end; through the
// match loop (manual clock, the in-match screens' stand-in ending each part)
// and stepped directly the hash after every step agrees; run again it is the
// same match, and another seed parts from it.
TEST_F(MatchSim, WholeMatchTheSameThroughTheLoopAndDirectly)
{
    options.keephashes = 1;
    MatchSimResult direct, looped, again, other;
    ASSERT_EQ(runmatchsim(options, &direct), MATCHSIM_DONE) << direct.message;
    EXPECT_EQ(direct.parts.size(), 2u);
    // The match ended with its period-end sequence run to the end.
    EXPECT_EQ(matchstate.endflags & (ENDFLAG_OVER | ENDFLAG_HELD), ENDFLAG_OVER | ENDFLAG_HELD);
    options.throughloop = 1;
    runmatchsim(options, &looped);
    EXPECT_EQ(looped.status, MATCHSIM_DONE) << looped.message;
    EXPECT_EQ(looped.hashes, direct.hashes);
    EXPECT_EQ(matchsimlastline(looped), matchsimlastline(direct));

    options.throughloop = 0;
    runmatchsim(options, &again);
    EXPECT_EQ(matchsimlastline(again), matchsimlastline(direct));
    options.seed = 8;
    runmatchsim(options, &other);
    EXPECT_NE(other.hash, direct.hash);
}

// A run that does not keep every step's hash leaves each step's words to be
// folded during the next step; its reported hash is still the last step's,
// directly and through the loop, with both teams whole (a demo) and with
// five players a side (a practice, whose steps end with words unfolded).
TEST_F(MatchSim, TheReportedHashIsTheLastStepsWhetherOrNotEachIsKept)
{
    for (int32_t type : {11, 10}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        options.gametype = type;
        options.keephashes = 1;
        options.throughloop = 0;
        MatchSimResult kept;
        ASSERT_EQ(runmatchsim(options, &kept), MATCHSIM_DONE) << kept.message;
        ASSERT_FALSE(kept.hashes.empty());
        EXPECT_EQ(kept.hash, kept.hashes.back());
        options.keephashes = 0;
        for (int loop : {0, 1}) {
            options.throughloop = loop;
            MatchSimResult r;
            ASSERT_EQ(runmatchsim(options, &r), MATCHSIM_DONE) << r.message;
            EXPECT_TRUE(r.hashes.empty());
            EXPECT_EQ(r.steps, kept.steps) << (loop ? "through the loop" : "directly");
            EXPECT_EQ(r.hash, kept.hash) << (loop ? "through the loop" : "directly");
        }
    }
}

// Demo matches of three seeds run to their end, and at every kick-off
// played each player stands in his own half.
TEST_F(MatchSim, EveryPlayerIsInHisOwnHalfAtAKickOff)
{
    struct Watch {
        int32_t previous = -1;
        int kickoffs = 0;
        std::vector<std::string> wrong;
    };
    for (uint32_t seed = 1; seed <= 3; seed++) {
        Watch w;
        options.seed = seed;
        options.watchdata = &w;
        options.watchstep = [](void* data) {
            Watch& w = *static_cast<Watch*>(data);
            const int32_t now = matchstate.restartkind;
            if (w.previous == RESTART_KICKOFF && now == RESTART_INPLAY) {
                w.kickoffs++;
                for (const MatchTeamBlock& b : matchstate.teams)
                    for (uint32_t i = 0; i < b.onpitch && i < 11; i++) {
                        // The kicker plays the ball on the halfway line: his
                        // kick may carry him up to his reach past it.
                        const int32_t z = b.players[i]->mover.z;
                        const int32_t margin = b.players[i] == aiball.owner ? 2 * STRIKE_REACH : 0;
                        if (b.side == 0 ? z > margin : z < -margin)
                            w.wrong.push_back("team " + std::to_string(b.teamindex) + " player " +
                                              std::to_string(i) + " at z " + std::to_string(z));
                    }
            }
            w.previous = now;
        };
        ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << seed << ": " << result.message;
        EXPECT_GE(w.kickoffs, 2) << seed;
        EXPECT_TRUE(w.wrong.empty()) << seed << ": " << w.wrong.front();
    }
}

// With the commentary engine recording, the match and every step's hash
// stay those of the run without it; run twice, the record is the same, and
// it holds the kick-off words and the whistles.
TEST_F(MatchSim, RecordedCommentaryKeepsTheMatchAndRepeats)
{
    options.seed = 7;   // a match with a shot's words
    options.keephashes = 1;
    MatchSimResult silent, first, second;
    ASSERT_EQ(runmatchsim(options, &silent), MATCHSIM_DONE) << silent.message;
    auto record = [&](MatchSimResult* r) {
        std::FILE* f = std::tmpfile();
        options.commentary = f;
        EXPECT_EQ(runmatchsim(options, r), MATCHSIM_DONE) << r->message;
        options.commentary = nullptr;
        std::string text;
        std::rewind(f);
        for (int c; (c = std::fgetc(f)) != EOF;)
            text += char(c);
        std::fclose(f);
        return text;
    };
    const std::string a = record(&first), b = record(&second);
    EXPECT_EQ(first.hashes, silent.hashes);
    EXPECT_EQ(matchsimlastline(first), matchsimlastline(silent));
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find(" say row 506 "), std::string::npos) << a;   // the second half's kick-off
    // A shot's words: the keeper's save (rows 0..8) or the shot itself (34..47).
    bool shotwords = false;
    for (size_t at = a.find(" say row "); at != std::string::npos; at = a.find(" say row ", at + 1)) {
        const int row = std::atoi(a.c_str() + at + 9);
        shotwords |= row <= 8 || (row >= 34 && row <= 47);
    }
    EXPECT_TRUE(shotwords) << a;
    EXPECT_NE(a.find(" effect 35 "), std::string::npos);          // the long whistle
    EXPECT_NE(a.find(" effect 34 "), std::string::npos);          // the short one
    EXPECT_EQ(aiservices, aidefaultservices);
}

// A friendly runs every part of its table to the match's end.
TEST_F(MatchSim, FriendlyRunsToItsEnd)
{
    options.gametype = 0;
    options.seed = 3;
    ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    ASSERT_GE(result.parts.size(), 2u);
    uint32_t steps = 0;
    for (size_t i = 0; i < result.parts.size(); i++) {
        EXPECT_EQ(result.parts[i].part, int32_t(i));
        EXPECT_GT(result.parts[i].steps, 0u);
        steps += result.parts[i].steps;
    }
    EXPECT_EQ(result.steps, steps);
}

// A computer player hurt in open play is replaced at the next stoppage and
// the match plays on to its end.
TEST_F(MatchSim, InjuredComputerPlayerIsReplacedAndPlayGoesOn)
{
    struct Watch {
        int32_t hurt = -1;
        int32_t steps = 0;
    };
    Watch w;
    options.gametype = 0;
    options.halflength = 3;
    options.watchdata = &w;
    options.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        MatchState& m = matchstate;
        w.steps++;
        if (w.hurt >= 0 || m.periodnumber != 0 || m.elapsed < 10 || m.restartkind != RESTART_INPLAY)
            return;
        // What the foul report does to a victim it injures.
        PlayerContext* p = m.teams[1].players[5];
        w.hurt = int32_t(p->matchrec->squadindex);
        aiinjureplayer(p);
        m.teams[1].injuries++;
        m.teams[1].injuredonpitch++;
        setplayerstate(p, 133, 0, 0);
    };
    ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    ASSERT_GE(w.hurt, 0);
    const MatchTeamBlock& b = matchstate.teams[1];
    for (uint32_t j = 0; j < b.onpitch; j++)
        EXPECT_NE(matchstate.subs[1].lineup[j], w.hurt) << "slot " << j;
    EXPECT_LE(matchstate.subs[1].subsleft, 2);
}

// A computer team put two goals down as the last tenth of the second half
// begins changes its shape: a defender below the team's average goes off for
// the best-rated bench player of the first attacking place its shape leaves
// free, the change is made at a stoppage and the match plays on to its end.
TEST_F(MatchSim, TeamTwoGoalsDownLateBringsOnAnAttackerForADefender)
{
    struct Watch {
        bool rested = false;
        bool down = false;            // team 1 was put two goals down
        uint32_t usedbefore = 0;      // substitutions team 1 had made by then
        int32_t free = -1;            // the first attacking place its shape leaves free
        bool decided = false;
        int32_t slot = -1;
        uint32_t leaving = 255, coming = 255, expected = 255;
        int32_t line = -1, position = -1, place = -1, value = 0, average = 0;
        bool cameon = false;
    };
    // Skills 0..5 and 7..17 and the current stamina: what the computer
    // manager weighs a player on the pitch by.
    static constexpr auto worth = [](const PlayerMatchRecord& r) {
        int32_t v = r.stamina;
        for (int k = 0; k < SKILLCOUNT; k++)
            v += k == 6 ? 0 : r.skills[k];
        return v;
    };
    // Above the stamina the computer manager counts as tired.
    static constexpr uint16_t RESTED = 5;
    // Long halves give the manager several looks in the last tenth (each
    // looks at team 1 with chance 1/4); seed 5's team 1 leaves an attacking
    // place free and its bench has a player for it.
    options.halflength = 30;
    options.seed = 5;
    Watch w;
    options.watchdata = &w;
    options.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        MatchState& m = matchstate;
        const MatchTeamBlock& b = m.teams[1];
        const SubstitutionRecord& r = m.subs[1];
        if (m.periodnumber != 1)
            return;
        if (!w.rested) {
            // Nobody of team 1 starts the half tired, so the score is the
            // only reason left to change a player (no fatigue in the runner).
            w.rested = true;
            for (uint32_t j = 0; j < b.onpitch; j++) {
                PlayerMatchRecord& rec = *b.players[j]->matchrec;
                rec.stamina = std::max<uint16_t>(rec.stamina, RESTED);
            }
        }
        if (10 * uint64_t(m.elapsed) <= 9 * uint64_t(m.periodlength))
            return;
        if (!w.down) {
            w.down = true;
            w.usedbefore = m.subsallowed - r.subsleft + r.pending;
            for (int32_t k = 12; k <= 16 && w.free < 0; k++)
                if (!b.squad.places[k].active)
                    w.free = k;
        }
        if (!w.decided) {
            // Two down until the manager acts on it, whoever scores meanwhile.
            m.score[0] = m.score[1] + 2;
            if (r.pending == 0)
                return;
            w.decided = true;
            int32_t sum = 0;
            for (uint32_t j = 0; j < b.onpitch; j++)
                sum += worth(*b.players[j]->matchrec);
            w.average = sum / int32_t(b.onpitch);
            for (uint32_t j = 0; j < b.onpitch && w.slot < 0; j++)
                if (r.committed[j] != r.lineup[j])
                    w.slot = int32_t(j);
            if (w.slot < 0)
                return;
            const PlayerContext* off = b.players[w.slot];
            w.leaving = r.lineup[w.slot];
            w.coming = r.committed[w.slot];
            w.line = off->line;
            w.position = off->position;
            w.place = off->place;
            w.value = worth(*off->matchrec);
            // The best-rated fit the bench has for the first attacking place
            // the shape leaves free.
            const MatchTeamSetup& setup = m.teamsetup[1];
            for (const PlaceChoice& row : placechoice) {
                if (row.key != w.free)
                    continue;
                for (uint32_t mask : row.replace) {
                    int32_t best = -1;
                    for (uint32_t s = 0; s < setup.squadplayers && s < MATCHSQUAD; s++) {
                        const PlayerInfo* info = setup.players[s];
                        const uint8_t* stats = reinterpret_cast<const uint8_t*>(setup.stats[s]);
                        bool onpitch = false;
                        for (uint32_t j = 0; j < b.onpitch; j++)
                            onpitch = onpitch || r.lineup[j] == s;
                        if (!info || onpitch || !aiisplayeravailable(1, s) || (stats && stats[11] != 0) ||
                            (m.teamrecords[1].players[s].recflags & REC_INJURED) ||
                            !(mask == 0xFFFFFFFFu || (mask >> (info->position % 32)) & 1))
                            continue;
                        if (int32_t(info->rating) > best) {
                            best = info->rating;
                            w.expected = s;
                        }
                    }
                    if (best >= 0)
                        break;
                }
            }
            return;
        }
        if (w.slot >= 0 && r.lineup[w.slot] == w.coming)
            w.cameon = true;
    };
    ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    ASSERT_TRUE(w.down);
    ASSERT_EQ(w.usedbefore, 0u) << "the seed lets team 1 change a player before the last tenth";
    ASSERT_GE(w.free, 12) << "the seed's team 1 plays with every attacking place filled";
    ASSERT_TRUE(w.decided) << "team 1 made no change in the last tenth";
    ASSERT_GE(w.slot, 0);
    EXPECT_EQ(matchstate.subs[1].scoresub, 1);
    EXPECT_TRUE(w.line == 2 || w.position == 1) << "line " << w.line << " position " << w.position;
    EXPECT_NE(w.place, 0);
    EXPECT_LT(w.value, w.average);
    EXPECT_NE(w.expected, 255u);
    EXPECT_EQ(w.coming, w.expected);
    EXPECT_TRUE(w.cameon);
}

// A human on team 0, fed through the input hook from a fixed script: the
// pass button tapped every 60 steps, the shoot button held 10 ticks every
// 150. The match ends, plays the same again, differs from the computer's
// own match, and team 0 kicks and shoots.
TEST_F(MatchSim, AScriptedHumanPlaysAWholeMatch)
{
    options.gametype = 0;
    options.halflength = 2;
    // A seed whose match has a booking: its stoppage ends with the booked
    // player's own role.
    options.seed = 1;
    std::vector<uint32_t> script(20000);
    for (size_t s = 0; s < script.size(); s++) {
        if (s % 60 == 0)
            script[s] |= 1u << 4;
        if (s % 150 >= 100 && s % 150 < 105)
            script[s] |= 1u << 6;
    }
    ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    const uint64_t computers = result.hash;
    options.script = script.data();
    options.scriptsteps = uint32_t(script.size());
    options.scriptslots = 1;
    options.controllers = {MatchSimController{0, 0, 0, 0}};
    result = MatchSimResult{};
    ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    EXPECT_NE(result.hash, computers);
    uint32_t passes = 0, shots = 0;
    for (const MatchSimPart& p : result.parts) {
        passes += p.passes[0];
        shots += p.shotson[0] + p.shotsoff[0];
    }
    EXPECT_GT(passes, 0u);
    // A shot is counted once it is saved, scored or goes wide: the next
    // seeds' matches are played too until one of the human's has been.
    for (uint32_t seed = 2; seed <= 4 && shots == 0; seed++) {
        MatchSimOptions other = options;
        other.seed = seed;
        MatchSimResult r;
        ASSERT_EQ(runmatchsim(other, &r), MATCHSIM_DONE) << r.message;
        for (const MatchSimPart& p : r.parts)
            shots += p.shotson[0] + p.shotsoff[0];
    }
    EXPECT_GT(shots, 0u);
    MatchSimResult again;
    ASSERT_EQ(runmatchsim(options, &again), MATCHSIM_DONE) << again.message;
    EXPECT_EQ(again.hash, result.hash);
    EXPECT_EQ(again.steps, result.steps);
}

// A human team whose controller never presses a button still plays its
// match to the end: its set pieces are taken for it once its time is up.
TEST_F(MatchSim, AHumanWhoNeverPressesStillFinishes)
{
    options.gametype = 0;
    options.seed = 7;
    options.controllers = {MatchSimController{0, 0, 0, 0}, MatchSimController{1, 1, 0, 0}};
    ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    for (const MatchSimPart& part : result.parts)
        EXPECT_LE(part.longeststop, 1800u) << "part " << part.part;
}

// Two humans on one side and one on the other, the keys pressed and let go
// as a player would: the match is the same whichever match was played before
// it, as on linked machines, which need not all have played the same
// matches before they linked. (The last match's foul, set-piece aim and
// event clock were still read.)
TEST_F(MatchSim, ThreeHumansPlayTheSameMatchWhicheverMatchCameBefore)
{
    constexpr int SLOTS = 3, STEPS = 20000;
    std::vector<uint32_t> script(size_t(STEPS) * SLOTS);
    uint32_t random = 1;
    auto next = [&random] { return random = random * 1103515245u + 12345u, random >> 16; };
    static const uint32_t keys[] = {1, 2, 4, 8, 1, 2, 4, 8, 1u << 4, 1u << 5, 1u << 6};
    for (int slot = 0; slot < SLOTS; slot++) {
        uint32_t word = 0;
        for (int step = 0, left = 0; step < STEPS; step++, left--) {
            if (left <= 0) {
                word = word ? 0 : keys[next() % 11];
                left = word ? int(2 + next() % 13) : int(next() % 7);
            }
            script[size_t(step) * SLOTS + size_t(slot)] = word;
        }
    }
    options.gametype = 0;
    options.script = script.data();
    options.scriptsteps = STEPS;
    options.scriptslots = SLOTS;
    options.controllers = {MatchSimController{0, 0, 0, 0}, MatchSimController{1, 1, 0, 0},
                           MatchSimController{2, 0, 0, 0}};
    options.keephashes = 1;
    // Another match first, then the same match twice: once after the other
    // one, once after itself.
    MatchSimOptions other = options;
    other.seed = options.seed + 1;
    other.controllers = {MatchSimController{0, 1, 0, 0}};
    MatchSimResult before;
    ASSERT_EQ(runmatchsim(other, &before), MATCHSIM_DONE) << before.message;
    MatchSimResult runs[2];
    for (MatchSimResult& r : runs)
        ASSERT_EQ(runmatchsim(options, &r), MATCHSIM_DONE) << r.message;
    const std::vector<uint64_t>&a = runs[0].hashes, &b = runs[1].hashes;
    const size_t both = std::min(a.size(), b.size());
    const size_t same = size_t(std::mismatch(a.begin(), a.begin() + ptrdiff_t(both), b.begin()).first - a.begin());
    EXPECT_EQ(same, both) << "the runs part after step " << same;
    EXPECT_EQ(a.size(), b.size());
}

// Every set piece of a demo match is announced as its taker is ready
// (event 32) and reported as taken (event 25), as often as each other.
TEST_F(MatchSim, EverySetPieceIsReadiedAndTaken)
{
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    options.seed = 1;
    options.halflength = 2;
    options.trace = f;
    ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    std::rewind(f);
    char line[128];
    int ready = 0, taken = 0;
    while (std::fgets(line, sizeof line, f)) {
        unsigned step = 0;
        int id = 0;
        if (std::sscanf(line, "event %u %d", &step, &id) == 2) {
            ready += id == 32;
            taken += id == 25;
        }
    }
    std::fclose(f);
    EXPECT_GT(ready, 0);
    EXPECT_EQ(taken, ready);
}

// A throw-in puts the ball back into play from the touch line: when play
// restarts after one the ball is in the pitch, so the throw is not out at
// once and handed to the other side, again and again, further out each time.
TEST_F(MatchSim, EveryThrowInRestartsPlayFromTheTouchLine)
{
    struct Watch {
        int32_t last = -1;
        int throwins = 0;
        int32_t widest = 0;
    } w;
    options.seed = 1;
    options.halflength = 2;
    options.watchdata = &w;
    options.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        const int32_t kind = matchstate.restartkind;
        if (w.last == RESTART_THROWIN && kind == RESTART_INPLAY) {
            w.throwins++;
            w.widest = std::max(w.widest, std::abs(aiball.position.x) - int32_t(matchstate.pitch.halfwidth));
        }
        w.last = kind;
    };
    ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    EXPECT_GT(w.throwins, 0);
    EXPECT_LE(w.widest, int32_t(aiball.radius));
}

// A seed whose ball came to rest just in front of a goal line with the
// rushing keeper between it and the line: he takes it, and no loose ball
// lasts beyond the soak's bound.
TEST_F(MatchSim, AStillBallByTheGoalLineIsTaken)
{
    options.seed = 171;
    options.halflength = 5;
    ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    for (const MatchSimPart& part : result.parts)
        EXPECT_LE(part.longestloose, 450u) << "part " << part.part;
}

// Whole matches: the referee ends every part by himself, every stoppage
// ends within 30 s (the takers walk to their places and wait their set
// times), the score is the goal log's, and the referee's ring never refuses
// a request.
TEST_F(MatchSim, TheRefereeEndsEveryPartAndEveryStoppage)
{
    for (int32_t type : {0, 11}) {
        for (uint32_t seed = 1; seed <= 5; seed++) {
            SCOPED_TRACE(testing::Message() << "type " << type << " seed " << seed);
            options.gametype = type;
            options.seed = seed;
            result = MatchSimResult{};
            ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
            for (const MatchSimPart& part : result.parts)
                EXPECT_LE(part.longeststop, 900u) << "part " << part.part;
            uint32_t logged[2] = {};
            for (uint32_t g = 0; g < matchstate.goalcount && g < GOALLOGSIZE; g++)
                if (!(matchstate.goallog[g].flags & GOALLOG_SHOOTOUT)) {
                    // The log names the scorer's team; an own goal counts for the other.
                    const uint8_t f = matchstate.goallog[g].flags;
                    logged[((f & GOALLOG_TEAM) ? 1 : 0) ^ ((f & GOALLOG_OWNGOAL) ? 1 : 0)]++;
                }
            EXPECT_EQ(result.score[0], logged[0]);
            EXPECT_EQ(result.score[1], logged[1]);
            EXPECT_EQ(aireferee.dropped, 0u);
        }
    }
}

// Every ball a kick launches leaves from within the kicker's reach of his
// foot, the tracked point of his animation: 38 across and in height, 16 for
// a first-time strike while the ball moves away from him. A strike with
// neither animation nor contact time is applied where the ball lies and is
// held to no reach. Run again, the match makes the same launches.
TEST_F(MatchSim, EveryKickLeavesFromWithinTheKickersReach)
{
    struct Launches {
        uint64_t hash = MATCHSIM_HASHBASIS;
        int held = 0, unheld = 0;
        std::vector<std::string> wrong;
    };
    struct Unwatch {
        ~Unwatch() { setstrikelaunchwatch(nullptr, nullptr); }
    } unwatch;
    const StrikeLaunchWatch watch = [](void* data, const StrikeRecord* s, const PitchVector* foot,
                                       const PitchVector* ball, int32_t reach) {
        Launches& l = *static_cast<Launches*>(data);
        for (int32_t w : {foot->x, foot->y, foot->z, ball->x, ball->y, ball->z, reach, int32_t(s->touchkind)})
            l.hash = matchsimfold(l.hash, uint32_t(w));
        if (reach == 0) {
            l.unheld++;
            return;
        }
        l.held++;
        // Measured again from the kicker's own channel, not the word passed.
        PitchVector at;
        gettrackedpoint(&s->player->motion, &at);
        const int32_t across = calcapproxlength(ball->x - at.x, ball->z - at.z);
        if (across > reach || std::abs(ball->y - at.y) > STRIKE_REACH)
            l.wrong.push_back("touch kind " + std::to_string(s->touchkind) + " anim " + std::to_string(s->anim) +
                              ": ball " + std::to_string(across) + " across, " + std::to_string(ball->y - at.y) +
                              " up from the foot, reach " + std::to_string(reach));
    };
    Launches first, second;
    MatchSimResult again;
    setstrikelaunchwatch(watch, &first);
    ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    setstrikelaunchwatch(watch, &second);
    ASSERT_EQ(runmatchsim(options, &again), MATCHSIM_DONE) << again.message;
    EXPECT_GT(first.held, 0);
    EXPECT_TRUE(first.wrong.empty()) << first.wrong.size() << " launches, the first: " << first.wrong.front();
    EXPECT_EQ(second.held, first.held);
    EXPECT_EQ(second.unheld, first.unheld);
    EXPECT_EQ(second.hash, first.hash);
    EXPECT_EQ(matchsimlastline(again), matchsimlastline(result));
}

// Computer sides at the top level press hard enough to challenge: over
// a dozen whole matches of five-minute halves they tackle, the referee gives
// free kicks (and cards) for what he sees, and every match ends. At the
// runner's own level (the lowest) a defender's urge to challenge seldom
// reaches its threshold.
TEST_F(MatchSim, TopLevelComputerSidesTackleAndTheRefereeGivesFreeKicks)
{
    options.halflength = 5;
    options.level = 2;
    struct Watch {};
    // A counted tackle is rare even at the top level: a dozen matches.
    uint32_t tackles = 0, freekicks = 0;
    playseeds<Watch>(
        [&](const Watch&) {
            for (const MatchSimPart& p : result.parts) {
                tackles += p.tackles[0] + p.tackles[1];
                freekicks += p.freekicks[0] + p.freekicks[1];
            }
        },
        12);
    EXPECT_GT(tackles, 0u);
    EXPECT_GT(freekicks, 0u);
}

// The computer's special challenge (state 260, started from the press) is
// carried to its contact: at the top level some of them take the ball.
TEST_F(MatchSim, TheSpecialChallengeTakesTheBall)
{
    options.halflength = 5;
    options.level = 2;
    options.seed = 1;
    options.gametype = 0;
    struct Watch {
        uint32_t starts = 0, taken = 0;
        const PlayerContext* lastholder = nullptr;
        int32_t laststate[2][TEAMPLAYERS] = {};
    };
    options.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        for (int t = 0; t < 2; t++)
            for (int i = 0; i < TEAMPLAYERS; i++) {
                const PlayerContext* p = matchstate.teams[t].players[i];
                const int32_t state = p ? p->state : -1;
                if (state == 260 && w.laststate[t][i] != 260)
                    w.starts++;
                if (state == 260 && aiball.holder == p && w.lastholder != p)
                    w.taken++;
                w.laststate[t][i] = state;
            }
        w.lastholder = aiball.holder;
    };
    Watch w;
    options.watchdata = &w;
    ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    EXPECT_GT(w.starts, 0u);
    EXPECT_GT(w.taken, 0u);
}

// A keeper who caught the ball in play is no longer kept in his area once
// it has left his hands: the match that froze for minutes when a ball he
// owned rolled out of the area and stopped there plays on. Nobody holds a
// still ball from more than 200 away for 2 s.
TEST_F(MatchSim, NoHolderStandsOffAStillBall)
{
    options.seed = 22;
    options.gametype = 6;
    options.halflength = 5;
    EXPECT_LT(longestrun([](RunWatch& w) {
                  const PlayerContext* h = aiball.holder;
                  const BallRecord& b = aiball;
                  const bool still = b.position.x == w.last.x && b.position.y == w.last.y && b.position.z == w.last.z;
                  w.last = b.position;
                  return h && matchstate.restartkind == RESTART_INPLAY && still &&
                         calcapproxlength(h->mover.x - b.position.x, h->mover.z - b.position.z) > 200;
              }),
              60u);
}

// The area a keeper is kept in while he has the ball is lifted once the
// ball has left him in play, whichever way it went: thrown or kicked from
// his hands (the launch takes it out of his hands before he lets it go) or
// put down at his feet. Kept in after a throw, he later owned a ball that
// stopped just outside his area and ran at it from the area's edge for the
// rest of the half, the opposing presser waiting beside it (seed 314, type
// 6, level 2, halves of ten minutes).
TEST_F(MatchSim, AKeeperIsNoLongerKeptInHisAreaOnceTheBallHasLeftHim)
{
    options.seed = 314;
    options.gametype = 6;
    options.halflength = 10;
    options.level = 2;
    options.checkinvariants = 1;
    EXPECT_LT(longestrun([](RunWatch&) {
                  bool kept = false;
                  for (MatchTeamBlock& b : matchstate.teams) {
                      const PlayerContext* k = aigetteamkeeper(&b);
                      kept = kept || (k && k->mover.constrain && aiball.holder != k &&
                                      matchstate.restartkind == RESTART_INPLAY);
                  }
                  return kept;
              }),
              30u);
    for (const MatchSimFailure& f : result.failures)
        ADD_FAILURE() << "step " << f.step << ": " << f.invariant;
}

// A keeper carries a ball he holds in his hands before his chest, not at
// his feet: at every step of his holding state (walking, waiting, about to
// distribute) the ball is between chest and head height and within an arm's
// reach of him.
TEST_F(MatchSim, AKeeperCarriesTheBallHeHoldsInHisHands)
{
    options.seed = 3;
    options.halflength = 5;
    struct Watch {
        uint32_t steps = 0, low = 0, far = 0;
        int32_t lowest = 1000;
    };
    options.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        const PlayerContext* k = aiball.holder;
        if (!k || !(aiball.flags & BALL_INHANDS) || k->state != 641 || k->statetime < 8)
            return;
        w.steps++;
        w.lowest = std::min(w.lowest, aiball.position.y);
        w.low += aiball.position.y < 40;
        w.far += calcapproxlength(k->mover.x - aiball.position.x, k->mover.z - aiball.position.z) > 40;
    };
    Watch w;
    options.watchdata = &w;
    ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    ASSERT_GT(w.steps, 30u) << "no keeper held the ball";
    EXPECT_EQ(w.low, 0u) << "lowest " << w.lowest;
    EXPECT_EQ(w.far, 0u);
}

// A practice match plays the drill of its seed (corners, free kicks, open
// play, penalties) until the runner has seen its attempts end. Every corner
// of the corner drill is taken on the side of the first, at positive x and
// z; every penalty gives a point to one side or the other.
TEST_F(MatchSim, EveryDrillEndsAfterItsAttempts)
{
    struct Watch {
        uint32_t corners = 0, othercorners = 0;
    };
    options.gametype = GAMETYPE_PRACTICE;
    options.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        if (matchstate.restartkind != RESTART_CORNER || matchstate.restartpending != RESTART_CORNER)
            return;
        const bool positive = aiball.restartspot.x > 0 && aiball.restartspot.z > 0;
        (positive ? w.corners : w.othercorners)++;
    };
    for (uint32_t seed = 0; seed < 4; seed++) {
        SCOPED_TRACE(testing::Message() << "drill " << seed);
        Watch w;
        options.seed = seed;
        options.watchdata = &w;
        ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
        ASSERT_EQ(result.parts.size(), 1u);
        if (seed == PRACTICE_CORNERS) {
            EXPECT_GT(w.corners, 0u);
            EXPECT_EQ(w.othercorners, 0u);
        }
        if (seed == PRACTICE_PENALTIES) {
            EXPECT_EQ(result.score[0] + result.score[1], MATCHSIM_DRILLATTEMPTS);
        }
    }
}

// The completed-challenges count (it lengthens a computer footballer's
// reach) belongs to one match: a match that follows others in the same
// process starts from none.
TEST_F(MatchSim, EachMatchStartsWithNoCompletedChallenges)
{
    options.halflength = 1;
    struct Watch {
        int32_t first = -1;
    };
    options.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        if (w.first < 0)
            w.first = aicompletedchallenges();
    };
    playseeds<Watch>([](const Watch& w) { EXPECT_EQ(w.first, 0); });
}

// Shoot-out matches (game type 12) end by themselves with a winner: the
// one point of the score is the shoot-out's, its winner has more kicks
// scored, and the scenes asked for open with the shoot-out's start and close
// with its end (144 after a scored last kick, 160 after a miss).
TEST_F(MatchSim, ShootOutMatchesEndWithAWinner)
{
    options.gametype = GAMETYPE_SHOOTOUT;
    options.checkinvariants = 1;
    struct Watch {
        std::vector<int32_t> scenes;
    };
    options.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        const int32_t code = aiscenecode();
        if (w.scenes.empty() || w.scenes.back() != code)
            w.scenes.push_back(code);
    };
    playseeds<Watch>(
        [&](const Watch& w) {
            EXPECT_TRUE(result.failures.empty()) << result.failures.front().invariant;
            EXPECT_EQ(result.score[0] + result.score[1], 1u);
            const int winner = result.score[0] > result.score[1] ? 0 : 1;
            EXPECT_GT(aishootoutgoals(winner), aishootoutgoals(1 - winner));
            EXPECT_EQ(matchstate.winner, winner);
            ASSERT_FALSE(w.scenes.empty());
            EXPECT_EQ(w.scenes.front(), 176);
            EXPECT_EQ(w.scenes.back(), (matchstate.flags & MATCHFLAG_KICKSCORED) ? 144 : 160);
        },
        5);
}

// A match that needs a winner and is level after extra time goes to a
// shoot-out after its four parts, which decides it: the shoot-out's winner
// wins the match by the one point it adds. Some of a dozen short matches get
// that far.
TEST_F(MatchSim, LevelAfterExtraTimeTheShootOutDecides)
{
    options.gametype = GAMETYPE_FRIENDLY;
    options.checkinvariants = 1;
    struct Watch {
        bool set = false;
        uint32_t period = 0;
    };
    options.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        w.period = matchstate.periodnumber;
        if (!w.set) {
            w.set = true;
            matchstate.drawrule = uint32_t(RULE_EXTRATIME);   // a winner is needed
        }
    };
    int shootouts = 0;
    playseeds<Watch>(
        [&](const Watch& w) {
            EXPECT_TRUE(result.failures.empty()) << result.failures.front().invariant;
            if (w.period != 4)
                return;
            shootouts++;
            EXPECT_EQ(result.parts.size(), 5u);
            ASSERT_NE(result.score[0], result.score[1]);
            const int winner = result.score[0] > result.score[1] ? 0 : 1;
            EXPECT_GT(aishootoutgoals(winner), aishootoutgoals(1 - winner));
            EXPECT_EQ(matchstate.winner, winner);
        },
        12);
    EXPECT_GT(shootouts, 0);
}

// The ball is never stranded in play: one lying wholly beyond a touch line
// or a goal line is out within a few steps, and one lying still is never
// held for long by a player far from it (with a holder nobody else goes for
// the ball, so play would stand still). A restart puts a free ball back
// into play, whoever had it before the stoppage.
TEST_F(MatchSim, NoBallIsStrandedInPlay)
{
    struct Watch {
        uint32_t steps = 0;
        PitchVector last{};
        uint32_t beyond = 0, away = 0;           // current runs, in steps
        uint32_t longestbeyond = 0, longestaway = 0;
        std::string beyondat, awayat;
    };
    options.halflength = 5;
    options.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        w.steps++;
        const MatchState& m = matchstate;
        const PitchVector p = aiball.position;
        const PlayerContext* h = aiball.holder;
        const bool inplay = m.restartkind == RESTART_INPLAY;
        const bool still = p.x == w.last.x && p.y == w.last.y && p.z == w.last.z;
        w.last = p;
        const int32_t r = aiball.radius;
        const bool beyond = std::abs(p.x) > int32_t(m.pitch.halfwidth) + r ||
                            std::abs(p.z) > int32_t(m.pitch.halflength) + r;
        const bool away = h && still && calcapproxlength(h->mover.x - p.x, h->mover.z - p.z) > 200;
        const auto where = [&] {
            return "step " + std::to_string(w.steps) + ": ball at (" + std::to_string(p.x) + ", " +
                   std::to_string(p.y) + ", " + std::to_string(p.z) + "), holder " +
                   (h ? "in state " + std::to_string(h->state) + " at (" + std::to_string(h->mover.x) + ", " +
                            std::to_string(h->mover.z) + ")"
                      : std::string("none"));
        };
        w.beyond = inplay && beyond ? w.beyond + 1 : 0;
        w.away = inplay && away ? w.away + 1 : 0;
        if (w.beyond > w.longestbeyond) {
            w.longestbeyond = w.beyond;
            w.beyondat = where();
        }
        if (w.away > w.longestaway) {
            w.longestaway = w.away;
            w.awayat = where();
        }
    };
    playseeds<Watch>([](const Watch& w) {
        EXPECT_LE(w.longestbeyond, 8u) << w.beyondat;
        EXPECT_LE(w.longestaway, 30u) << w.awayat;
    });
}

// Practice drills, where keepers save and kick the ball out of their hands
// again and again: a keeper's punt launches the ball a second after he
// starts it. (Dropped where he held it, the ball fell out of the foot's
// reach, the kick was called off and he picked it up again, over and over.)
TEST_F(MatchSim, KeepersPuntTheBallOutOfTheirHands)
{
    struct Watch {
        const PlayerContext* keeper = nullptr;
        PitchVector from{};
        int32_t steps = 0;
        int punts = 0, launched = 0;
    };
    options.gametype = GAMETYPE_PRACTICE;
    options.halflength = 5;
    options.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        if (w.keeper) {
            if (++w.steps == 30) {
                const PitchVector& b = aiball.position;
                w.launched += calcapproxlength(b.x - w.from.x, b.z - w.from.z) > 160;
                w.keeper = nullptr;
            }
            return;
        }
        for (const MatchTeamBlock& t : matchstate.teams) {
            const PlayerContext* k = t.goalkeeper;
            if (k && k->state == 896 && aiball.holder == k && (aiball.flags & BALL_INHANDS) &&
                (k->motion.animid == PUNTANIM || k->motion.animid == LONGPUNTANIM)) {
                w.keeper = k;
                w.from = aiball.position;
                w.steps = 0;
                w.punts++;
            }
        }
    };
    int punts = 0, launched = 0;
    playseeds<Watch>(
        [&](const Watch& w) {
            punts += w.punts;
            launched += w.launched;
        },
        12);
    ASSERT_GE(punts, 10);
    EXPECT_GE(10 * launched, 9 * punts) << launched << " of " << punts;
}

// A keeper throws the ball he holds whatever he did with it before: he keeps
// carrying it while he holds it, and every throw out of his hands launches
// it. Getting up from a dive with the ball and bouncing it while he waited
// used to end his carrying it (their motions had a strike mark), so it lay at
// his feet as the throwing hand swung past: the throw was called off, the
// ball dropped and he caught it again, over and over.
TEST_F(MatchSim, KeepersThrowTheBallOutOfTheirHands)
{
    struct Watch {
        const PlayerContext* thrower[2] = {};
        int throws = 0, launched = 0, uncarried = 0;
    };
    options.gametype = 6;
    options.halflength = 10;
    options.level = 2;
    options.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        for (int t = 0; t < 2; t++) {
            const PlayerContext* k = matchstate.teams[t].goalkeeper;
            if (!k)
                continue;
            const bool inhands = aiball.holder == k && (aiball.flags & BALL_INHANDS);
            const int32_t a = k->motion.animid;
            w.uncarried += inhands && k->state == 641 && aiball.carrier != k;
            if (!w.thrower[t] && inhands && k->state == 896 && (a == THROWANIM || a == ROLLANIM || a == LONGROLLANIM)) {
                w.thrower[t] = k;
                w.throws++;
            } else if (w.thrower[t] && (k->state != 896 || k->statearg >= 5)) {
                w.launched += (k->strike.flags & STRIKE_STRUCK) != 0;
                w.thrower[t] = nullptr;
            }
        }
    };
    int throws = 0, launched = 0, uncarried = 0;
    playseeds<Watch>([&](const Watch& w) {
        throws += w.throws;
        launched += w.launched;
        uncarried += w.uncarried;
    });
    ASSERT_GE(throws, 5);
    EXPECT_EQ(launched, throws);
    EXPECT_EQ(uncarried, 0);
}

// Computer corners of several demo matches: each kick is followed to where
// the ball first comes down, is played by someone else or leaves the pitch.
// Nearly all land in play, at the attacked end near the penalty area (long
// crosses used to curl out over the goal line).
TEST_F(MatchSim, ComputerCornersLandInPlayNearTheArea)
{
    struct Watch {
        bool armed = false, tracking = false;
        int32_t launches = 0, bounces = 0;
        PitchVector from{};
        int corners = 0, inplay = 0, nearbox = 0;
    };
    options.halflength = 5;
    options.watchstep = [](void* data) {
        Watch& w = *static_cast<Watch*>(data);
        const MatchState& m = matchstate;
        const PitchGeometry& g = m.pitch;
        if (m.restartkind == RESTART_CORNER) {
            w.armed = true;
            w.tracking = false;
            w.launches = aiball.launchcount;
            return;
        }
        if (w.armed && aiball.launchcount != w.launches) {
            w.armed = false;
            w.tracking = true;
            w.launches = aiball.launchcount;
            w.bounces = aiball.bouncecount;
            w.from = aiball.position;
            return;
        }
        if (!w.tracking)
            return;
        const bool out = m.restartkind != RESTART_INPLAY;
        if (!out && aiball.launchcount == w.launches && aiball.bouncecount == w.bounces)
            return;
        w.tracking = false;
        w.corners++;
        const PitchVector p = aiball.position;
        const bool in = !out && std::abs(p.x) <= g.halfwidth && std::abs(p.z) <= g.halflength;
        w.inplay += in;
        w.nearbox += in && std::abs(p.x) <= g.penaltyareahalfwidth + 240 &&
                     std::abs(p.z) >= g.penaltyareafront - 240 && (p.z > 0) == (w.from.z > 0);
    };
    int corners = 0, inplay = 0, nearbox = 0;
    playseeds<Watch>(
        [&](const Watch& w) {
            corners += w.corners;
            inplay += w.inplay;
            nearbox += w.nearbox;
        },
        6);
    ASSERT_GE(corners, 8);
    EXPECT_GE(10 * inplay, 9 * corners) << inplay << " of " << corners;
    EXPECT_GE(10 * nearbox, 8 * corners) << nearbox << " of " << corners;
}

#if defined(VAROVM_SOURCE_DIR)
bool sourcekit(const char* name, std::vector<uint8_t>& out)
{
    return makematchkitfile(std::string(VAROVM_SOURCE_DIR) + "/data/match", name, out);
}

// Without the kit in the install tree the runner makes it from the sources:
// the same bytes, so the same match, scene scripts included (a friendly
// played without them was another match).
TEST_F(MatchSim, MissingKitIsMadeFromItsSourcesAsTheToolsWriteIt)
{
    for (const char* name : {"gen4tbls.viv", "anim.mo", "aiseqs.tbi", "gengol00.sci", "geninc00.sci"}) {
        std::ifstream in(std::string(VAROVM_GAME_DIR) + "/common/" + name, std::ios::binary);
        const std::vector<uint8_t> installed = streamrest<std::vector<uint8_t>>(in);
        std::vector<uint8_t> made;
        ASSERT_TRUE(sourcekit(name, made)) << name;
        EXPECT_EQ(made, installed) << name;
    }
    options.gametype = 0;
    options.seed = 11;
    MatchSimResult installed, made;
    runmatchsim(options, &installed);
    TempDir dir;
    std::filesystem::copy(std::string(VAROVM_GAME_DIR) + "/common", dir.path / "common");
    for (const char* name : {"gen4tbls.viv", "anim.mo", "aiseqs.tbi"})
        std::filesystem::remove(dir.path / "common" / name);
    for (const auto& f : std::filesystem::directory_iterator(dir.path / "common"))
        if (f.path().extension() == ".sci")
            std::filesystem::remove(f.path());
    options.installdir = dir.path.string();
    options.makekit = sourcekit;
    runmatchsim(options, &made);
    EXPECT_EQ(made.status, installed.status) << made.message;
    EXPECT_EQ(made.hash, installed.hash);
}
#endif

#endif

TEST(MatchSimArgs, BadArgumentsAreNamed)
{
    struct Case {
        std::vector<const char*> args;
        const char* named;
    };
    const Case cases[] = {
        {{"--type", "11", "--half", "1"}, "--seed"},
        {{"--seed", "7", "--half", "1"}, "--type"},
        {{"--seed", "7", "--type", "11"}, "--half"},
        {{"--seed", "x", "--type", "11", "--half", "1"}, "--seed"},
        {{"--seed", "7", "--type", "13", "--half", "1"}, "--type"},
        {{"--seed", "7", "--type", "11", "--half", "0"}, "--half"},
        {{"--seed", "7", "--type", "11", "--half", "1", "--pitch", "6"}, "--pitch"},
        {{"--seed", "7", "--type", "11", "--half", "1", "--level", "3"}, "--level"},
        {{"--seed", "7", "--type", "11", "--half", "1", "--trace"}, "--trace"},
        {{"--seed", "7", "--type", "11", "--half", "1", "--fast"}, "--fast"},
        {{"--seed", "7", "--type", "11", "--half", "1", "--commentary"}, "--commentary"},
        {{"--seed", "7", "--type", "11", "--half", "1", "--weather", "6"}, "--weather"},
        {{"--seed", "7", "--type", "11", "--half", "1", "--teams", "5"}, "--teams"},
        {{"--seed", "7", "--type", "11", "--half", "1", "--teams", "5,6,"}, "--teams"},
        {{"--seed", "7", "--type", "11", "--half", "1", "--teams", "5,70000"}, "--teams"},
        {{"--seed", "7", "--type", "11", "--half", "1", "--teams", "5,-6"}, "--teams"},
        {{"--seed", "7", "--type", "11", "--half", "1", "--rules", "1,2,3"}, "--rules"},
        {{"--seed", "7", "--type", "11", "--half", "1", "--rules", "1,2,3,4,5,6,7,8,9,10,11,12,13"}, "--rules"},
        {{"--seed", "7", "--type", "11", "--half", "1", "--rules", ""}, "--rules"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"matchsim"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        MatchSimOptions o;
        std::string trace, error;
        EXPECT_EQ(parsematchsimargs(int(argv.size()), argv.data(), &o, &trace, &error), 0) << c.named;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
    const char* good[] = {"matchsim", "--seed", "8",     "--type",       "0",    "--half", "3",
                          "--pitch",  "4",      "--trace", "t.txt", "--commentary", "c.txt"};
    MatchSimOptions o;
    std::string trace, error;
    ASSERT_EQ(parsematchsimargs(13, good, &o, &trace, &error), 1) << error;
    EXPECT_EQ(o.commentarypath, "c.txt");
    EXPECT_EQ(o.seed, 8u);
    EXPECT_EQ(o.gametype, 0);
    EXPECT_EQ(o.halflength, 3u);
    EXPECT_EQ(o.pitchsize, 4);
    EXPECT_EQ(trace, "t.txt");
    EXPECT_FALSE(o.rulesgiven);

    // What a trace's first line gives, read back.
    const char* line[] = {"matchsim", "--seed", "8", "--type", "0", "--half", "2", "--weather", "3",
                          "--rules", "7,50,3,0,0,1,0,0,2,0,0,1", "--teams", "12,345"};
    MatchSimOptions t;
    ASSERT_EQ(parsematchsimargs(13, line, &t, &trace, &error), 1) << error;
    EXPECT_EQ(t.weather, 3);
    EXPECT_TRUE(t.rulesgiven);
    EXPECT_EQ(std::vector<uint32_t>(t.rules, t.rules + MATCHSIM_RULEWORDS),
              (std::vector<uint32_t>{7, 50, 3, 0, 0, 1, 0, 0, 2, 0, 0, 1}));
    EXPECT_EQ(t.teamids[0], 12);
    EXPECT_EQ(t.teamids[1], 345);
}

TEST(MatchSimHash, FoldsLittleEndianBytesOfEachWord)
{
    // FNV-1a 64 of the bytes 01 02 03 04 05 00 00 80, and of nothing.
    uint64_t h = MATCHSIM_HASHBASIS;
    for (uint8_t b : {1, 2, 3, 4, 5, 0, 0, 0x80}) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    EXPECT_EQ(matchsimfold(matchsimfold(MATCHSIM_HASHBASIS, 0x04030201), 0x80000005), h);
    EXPECT_EQ(MATCHSIM_HASHBASIS, 0xcbf29ce484222325ull);
}

// The many-word fold reads bytes straight from memory; every prefix of a
// table with zero, 0xFF and mixed bytes in each place (and no words at all)
// must hash as the one-word fold does, word after word.
TEST(MatchSimHash, ManyWordsFoldAsOneWordAtATime)
{
    const uint32_t words[] = {0,          0xFF,       0xFF00,     0xFF0000,   0xFF000000, 0xFFFFFFFF,
                              0x00FF00FF, 0xFF00FF00, 0x80000001, 0x01020304, 0x7FFFFFFE, 0x000001B3};
    uint64_t h = MATCHSIM_HASHBASIS;
    for (uint32_t n = 0; n <= std::size(words); n++) {
        EXPECT_EQ(matchsimfoldwords(MATCHSIM_HASHBASIS, words, n), h) << n << " words";
        if (n < std::size(words))
            h = matchsimfold(h, words[n]);
    }
    // From a hash that is not the basis, and from a word not the first.
    uint64_t g = 0xFFFFFFFFFFFFFF00ull;
    for (int i = 3; i < 7; i++)
        g = matchsimfold(g, words[i]);
    EXPECT_EQ(matchsimfoldwords(0xFFFFFFFFFFFFFF00ull, words + 3, 4), g);
}

// The null services touch nothing of the match but the commentary set-up's
// one draw.
TEST(NullServices, OnlyTheCommentarySetUpDraws)
{
    airandomseed(99);
    airandom();
    const uint32_t afterone = getmatchrandomword();
    airandomseed(99);
    const MatchServices& n = nullmatchservices;
    n.cmtinitsim();
    EXPECT_EQ(getmatchrandomword(), afterone);
    PitchVector point{};
    n.cmtresetplay();
    n.cmtupdate();
    n.cmtwatchshot();
    n.cmtsaypost();
    n.cmtsaybar();
    n.cmtplaysfxat(&point, 3);
    n.cmtbouncesound();
    n.cmtnoteaction(nullptr, 1);
    n.cmtnotetouch(nullptr);
    n.cmtsetplayflag();
    n.cmtsaykick(nullptr);
    n.cmtsayaddedtime();
    n.cmtcrowdgoal();
    n.cmtcrowdreact(2);
    n.cmtsaytaker(nullptr);
    n.cmtnotewall(nullptr);
    n.cmtclearhistory();
    n.cmtcrowdcheer();
    n.cmtcrowdkickoff();
    n.cmtkicksound(nullptr);
    n.cmtsaykickstrike(nullptr, 1);
    n.cmtnoteteamevent(nullptr);
    n.cmtperiodend();
    n.cmtplaysfx(34);
    n.cmtqueuesfx(35);
    n.cmtsayoffside(nullptr);
    n.cmtsaygoal(nullptr, nullptr);
    n.cmtschedulefollowup(nullptr);
    n.cmtsetbooked(1);
    n.cmtsaykickoff();
    EXPECT_EQ(getmatchrandomword(), afterone);
    aisetservices(&nullmatchservices);
    EXPECT_EQ(aiservices, &nullmatchservices);
    aisetservices(nullptr);
    EXPECT_EQ(aiservices, aidefaultservices);
}

TEST(VenuePoints, SceneClassGivesThePointAndTheBoardsTheHook)
{
    struct Case {
        int32_t venue;
        PitchVector point;
        bool boards;
    };
    const Case cases[] = {
        {4, {-2364, 0, 0}, true},  {2, {-2103, 0, -3169}, true}, {10, {-2364, 0, 0}, false},
        {13, {-2364, 0, 0}, false}, {12, {-2103, 0, -3169}, true}, {-1, {-2364, 0, 0}, true},
    };
    for (const Case& c : cases) {
        matchstate = MatchState{};
        matchstate.pitch.defaultvenuepoints = 1;
        aisetvenuescenepoint(c.venue);
        EXPECT_EQ(matchstate.pitch.defaultvenuepoints, 0) << c.venue;
        for (const PitchVector& p : matchstate.pitch.venuepoints) {
            EXPECT_EQ(p.x, c.point.x) << c.venue;
            EXPECT_EQ(p.z, c.point.z) << c.venue;
        }
        aisetvenueboards(c.venue);
        EXPECT_EQ(getgoalcollisionhook() == adboardhit, c.boards) << c.venue;
    }
    setgoalcollisionhook(nullptr);
}

using namespace teamfixture;

class DefaultHandlers : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { pendingtrace = nullptr; }
};

// The states whose handlers are not built yet hand the player back after
// his first tick in them (not on entry, so that a restart's set-up sees the
// states it set); a fall waits for its impulse and the chase ends outside
// play.
TEST_F(DefaultHandlers, StatesNotBuiltHandThePlayerBack)
{
    struct Case {
        int team, index;
        int32_t state;
        int32_t statetime;
        int32_t after;
    };
    const Case cases[] = {
        {0, 4, 906, 2, 0}, {0, 4, 4, 500, 4}, {1, 2, 128, 1, 128}, {1, 2, 1024, 1, 0},
    };
    for (const Case& c : cases) {
        reset();
        matchstate.restartkind = 5;
        PlayerContext* p = player(c.team, c.index);
        setplayerstate(p, c.state, 0, 0);
        p->statetime = c.statetime;
        p->handler(p);
        EXPECT_EQ(matchstate.restartkind, 5) << c.state;
        EXPECT_EQ(p->state, c.after) << c.state << " after " << c.statetime;
    }
}

TEST(InMatchScreens, MenusAreRefusedAndThePartEndLeavesTheLoop)
{
    aiclearevents();
    igsetmenustate(0);
    igwatchparts();
    igopenmenu(1);
    igopenmenuforced(4);
    EXPECT_EQ(iggetmenustate(), 0);
    EXPECT_EQ(igismenupending(), 0);
    EXPECT_EQ(igpracticechosen, 1);
    EXPECT_EQ(igleavepart, 0);
    aieventops.raise(MATCHEVENT_PARTEND);
    EXPECT_EQ(igleavepart, 1);
    igleavepart = 0;
}

}  // namespace
