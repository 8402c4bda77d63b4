// Two matches on the one engine by turns: the engine's whole state is saved
// after each step of one and the other's put back, and each must play step
// for step as it does alone. Any state a module keeps outside the snapshot
// shows as the step where an interleaved match parts from its lone run.
#include <gtest/gtest.h>
#include <cinttypes>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "runnerready.h"
#include "match/fixmath.h"
#include "runner/matchsim.h"
#include "match/matchsnapshot.h"

namespace {

#if defined(VAROVM_GAME_DIR)

// What a match reports after every step: the generator's word.
struct Words {
    std::vector<uint32_t> rnd;
};

void recordword(void* data)
{
    static_cast<Words*>(data)->rnd.push_back(getmatchrandomword());
}

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        RUNNER_READY();
        // A human on team 0 in both matches, fed one script: the pass
        // button every 45 steps, the shoot button held 5 steps in 200.
        script.resize(8000);
        for (size_t s = 0; s < script.size(); s++)
            script[s] = (s % 45 == 0 ? 1u << 4 : 0) | (s % 200 < 5 ? 1u << 6 : 0);
        for (MatchSimOptions* o : {&a, &b}) {
            o->installdir = VAROVM_GAME_DIR;
            o->halflength = 1;
            o->keephashes = 1;
            o->controllers = {MatchSimController{0, 0, 0, 0}};
            o->script = script.data();
            o->scriptsteps = uint32_t(script.size());
            o->scriptslots = 1;
            o->watchstep = recordword;
        }
        a.seed = 5;
        a.gametype = 0;
        // The other match differs in all the set-up can: seed, teams, type,
        // pitch size and venue.
        b.seed = 9;
        b.gametype = 11;
        b.pitchsize = 0;
        b.venue = 2;
    }

    // The match alone, in a run of its own.
    void alone(MatchSimOptions o, MatchSimResult* r, Words* w)
    {
        o.watchdata = w;
        ASSERT_EQ(runmatchsim(o, r), MATCHSIM_DONE) << r->message;
        ASSERT_EQ(w->rnd.size(), r->hashes.size());
    }

    // A run started and saved as it stands.
    static MatchSimRun* start(const MatchSimOptions& o, MatchSimResult* r, MatchSnapshot* snap)
    {
        MatchSimRun* run = beginmatchsim(o, r);
        if (run)
            savematchsnapshot(snap);
        return run;
    }
    // One turn: the run's match put back, stepped and saved; false when the
    // run has ended.
    static bool turn(MatchSimRun* run, MatchSnapshot* snap)
    {
        std::string refused;
        EXPECT_TRUE(restorematchsnapshot(*snap, &refused)) << "a snapshot is refused by " << refused;
        const bool going = stepmatchsim(run) != 0;
        savematchsnapshot(snap);
        return going;
    }

    // The two matches started by turns, each watched and saved as it stands.
    struct Turns {
        Words wordsa, wordsb;
        MatchSimResult resulta, resultb;
        MatchSnapshot snapa, snapb;
        MatchSimRun* runa = nullptr;
        MatchSimRun* runb = nullptr;
    };
    void startboth(Turns* t)
    {
        a.watchdata = &t->wordsa;
        b.watchdata = &t->wordsb;
        t->runa = start(a, &t->resulta, &t->snapa);
        t->runb = t->runa ? start(b, &t->resultb, &t->snapb) : nullptr;
        ASSERT_NE(t->runa, nullptr) << t->resulta.message;
        ASSERT_NE(t->runb, nullptr) << t->resultb.message;
    }

    std::vector<uint32_t> script;
    MatchSimOptions a, b;
};

// The first step at which `got` parts from `want`, with what differs.
// A match cut short with the other one is not said to have parted.
std::string parting(const char* name, const Words& want, const MatchSimResult& lone, const Words& got,
                    const MatchSimResult& shared, bool cut)
{
    const size_t n = std::min(want.rnd.size(), got.rnd.size());
    for (size_t i = 0; i < n; i++) {
        if (want.rnd[i] != got.rnd[i] || lone.hashes[i] != shared.hashes[i]) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "match %s parts from its lone run at step %zu: generator word %" PRIu32 " (alone %" PRIu32
                          "), hash %016" PRIx64 " (alone %016" PRIx64 ")",
                          name, i + 1, got.rnd[i], want.rnd[i], shared.hashes[i], lone.hashes[i]);
            return text;
        }
    }
    if (!cut && want.rnd.size() != got.rnd.size())
        return std::string("match ") + name + " played " + std::to_string(got.rnd.size()) + " steps, alone " +
               std::to_string(want.rnd.size());
    return "";
}

TEST_F(Snapshot, TwoMatchesByTurnsPlayAsEachDoesAlone)
{
    MatchSimResult lonea, loneb;
    Words wordsa, wordsb;
    alone(a, &lonea, &wordsa);
    alone(b, &loneb, &wordsb);
    ASSERT_NE(lonea.hash, loneb.hash);

    // Both started, each saved as it stands; then save one, put back the
    // other, step it, and so on.
    Turns t;
    ASSERT_NO_FATAL_FAILURE(startboth(&t));
    Words &sharedwordsa = t.wordsa, &sharedwordsb = t.wordsb;
    MatchSimResult &shareda = t.resulta, &sharedb = t.resultb;
    MatchSimRun *runa = t.runa, *runb = t.runb;
    MatchSnapshot &snapa = t.snapa, &snapb = t.snapb;
    bool goinga = true, goingb = true, cut = false;
    while (goinga || goingb) {
        if (goinga)
            goinga = turn(runa, &snapa);
        if (goingb)
            goingb = turn(runb, &snapb);
        ASSERT_FALSE(HasFailure());
        // Stop at the first parting: what follows it says nothing more.
        const size_t steps = std::min(sharedwordsa.rnd.size(), wordsa.rnd.size());
        cut = steps && (sharedwordsa.rnd[steps - 1] != wordsa.rnd[steps - 1] ||
                        shareda.hashes[steps - 1] != lonea.hashes[steps - 1]);
        const size_t stepsb = std::min(sharedwordsb.rnd.size(), wordsb.rnd.size());
        cut = cut || (stepsb && (sharedwordsb.rnd[stepsb - 1] != wordsb.rnd[stepsb - 1] ||
                                 sharedb.hashes[stepsb - 1] != loneb.hashes[stepsb - 1]));
        if (cut)
            break;
    }
    EXPECT_EQ(parting("A", wordsa, lonea, sharedwordsa, shareda, cut), "");
    EXPECT_EQ(parting("B", wordsb, loneb, sharedwordsb, sharedb, cut), "");
    EXPECT_EQ(endmatchsim(runb), MATCHSIM_DONE) << sharedb.message;
    EXPECT_EQ(endmatchsim(runa), MATCHSIM_DONE) << shareda.message;
    if (!cut) {
        EXPECT_EQ(matchsimlastline(shareda), matchsimlastline(lonea));
        EXPECT_EQ(matchsimlastline(sharedb), matchsimlastline(loneb));
    }
}

// Runs that keep no step's hash fold each step's words during the next step;
// played by turns, each still ends with the hash it ends with alone.
TEST_F(Snapshot, TwoMatchesByTurnsWithoutStepHashesEndWithTheirLoneHashes)
{
    MatchSimResult lonea, loneb;
    Words wordsa, wordsb;
    alone(a, &lonea, &wordsa);
    alone(b, &loneb, &wordsb);
    a.keephashes = b.keephashes = 0;
    Turns t;
    ASSERT_NO_FATAL_FAILURE(startboth(&t));
    for (bool goinga = true, goingb = true; (goinga || goingb) && !HasFailure();) {
        goinga = goinga && turn(t.runa, &t.snapa);
        goingb = goingb && turn(t.runb, &t.snapb);
    }
    EXPECT_EQ(endmatchsim(t.runb), MATCHSIM_DONE) << t.resultb.message;
    EXPECT_EQ(endmatchsim(t.runa), MATCHSIM_DONE) << t.resulta.message;
    EXPECT_EQ(t.wordsa.rnd, wordsa.rnd);
    EXPECT_EQ(t.wordsb.rnd, wordsb.rnd);
    EXPECT_EQ(t.resulta.hash, lonea.hash);
    EXPECT_EQ(t.resultb.hash, loneb.hash);
}

// A snapshot that does not fit the registry (cut short here) is refused
// with the entry it failed at, and nothing of it is written.
TEST_F(Snapshot, ASnapshotThatDoesNotFitIsRefusedWhole)
{
    Words words;
    a.watchdata = &words;
    MatchSimResult result;
    MatchSimRun* run = beginmatchsim(a, &result);
    ASSERT_NE(run, nullptr) << result.message;
    for (int i = 0; i < 10; i++)
        stepmatchsim(run);
    MatchSnapshot cut, before, after;
    savematchsnapshot(&cut);
    cut.bytes.pop_back();
    for (int i = 0; i < 10; i++)
        stepmatchsim(run);
    savematchsnapshot(&before);
    std::string refused;
    EXPECT_EQ(restorematchsnapshot(cut, &refused), 0);
    EXPECT_FALSE(refused.empty());
    savematchsnapshot(&after);
    EXPECT_TRUE(after.bytes == before.bytes);
    EXPECT_EQ(restorematchsnapshot(before, &refused), 1) << refused;
    endmatchsim(run);
}

#endif

}  // namespace
