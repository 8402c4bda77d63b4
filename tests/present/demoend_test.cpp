// The demo match on our own data set, played in-process through playmatch in
// software with the game's commentary services, from its line-up to the end
// of its one part, beside the same match played by the headless runner: the
// screen and the commentary do not change the match, step for step.
#ifdef VAROVM_GAME_DIR
#include <gtest/gtest.h>

#include "fe/screens/fesync.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lib/gfx/dirty.h"
#include "audio/commentary.h"
#include "match/engine.h"
#include "match/matchservices.h"
#include "runner/matchsim.h"
#include "match/matchstate.h"
#include "present/playmatch.h"
#include "present/venue.h"
#include "match/venuepoints.h"
#include "demoharness.h"
#include "demomatch.h"
#include "rig.h"

namespace {

// The first two teams of the demo's list, as the attract mode may pair them.
constexpr int TEAMS[2] = {26, 29};

// What the match on screen did, frame by frame and step by step.
struct Played {
    std::vector<uint64_t> hashes;   // after every step, folded as the runner folds
    uint64_t hash = MATCHSIM_HASHBASIS;
    int32_t venue = -1;
};
Played* played;

void foldstep()
{
    played->hash = matchsimstepfold(played->hash);
    played->hashes.push_back(played->hash);
}

void eachframe(void*)
{
    Played& p = *played;
    int32_t lighting = 0, weather = 0;
    getvenue(&p.venue, &lighting, &weather);
}

class DemoEnd : public DemoHarness {
protected:
    Played seen;

    void SetUp() override
    {
        // The front end's seeds alike: the game's generator then starts from
        // the match's seed, as the runner starts it.
        setfeseedsfortests(12245, 12245);
        openharness();
        if (IsSkipped() || HasFatalFailure())
            return;
        played = &seen;
        run.whole = true;
        run.framebound = 20000;
        run.eachframe = eachframe;
    }
    void TearDown() override
    {
        aisetstepobserver(nullptr);
        played = nullptr;
        closeharness();
    }
    // The demo of one-minute halves to the end of its part, with the game's
    // services: what the program's commentary hears of the match.
    void playdemo()
    {
        aisetservices(&gamematchservices);
        aisetstepobserver(foldstep);
        EXPECT_EQ(demomatch::play(run, TEAMS[0], TEAMS[1]), 0);
        aisetstepobserver(nullptr);
        ASSERT_FALSE(run.boundreached) << "the part never ended";
    }
};

TEST_F(DemoEnd, ThePartOnScreenIsTheRunnersFirstPartStepForStep)
{
    playdemo();
    ASSERT_GE(seen.venue, 0);
    const uint32_t seed = getplaymatchseed();
    // The runner opens the database itself.
    tree.close();
    MatchSimOptions o;
    o.installdir = VAROVM_GAME_DIR;
    o.seed = seed;
    o.gametype = GAMETYPE_DEMO;
    o.halflength = 1;
    o.pitchsize = 0;   // the launch's pitch
    o.venue = seen.venue;
    o.teamids[0] = TEAMS[0];
    o.teamids[1] = TEAMS[1];
    o.keephashes = 1;
    MatchSimResult r;
    ASSERT_EQ(runmatchsim(o, &r), MATCHSIM_DONE) << r.message;
    ASSERT_FALSE(r.parts.empty());
    // The first half, through its kick-off and a minute of play, step for
    // step as the runner played its first part.
    const size_t n = seen.hashes.size();
    const size_t common = std::min(n, r.hashes.size());
    size_t first = common;
    for (size_t i = 0; i < common && first == common; i++)
        if (seen.hashes[i] != r.hashes[i])
            first = i;
    EXPECT_EQ(first, common) << "the match on screen leaves the runner's at step " << first + 1;
    EXPECT_GT(n, 1800u);
    EXPECT_EQ(n, size_t(r.parts[0].steps));
}

}  // namespace
#endif
