// The match data readers fed damaged files: scene scripts, the animation
// table and formation archives come from the install tree as they are, so
// any byte string must be read whole or refused, never read past its end.
// Deterministic runs of mutations over files written by the writers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "fuzzmutate.h"
#include "match/animblock.h"
#include "match/formation.h"
#include "match/formationfile.h"
#include "match/matchstate.h"
#include "match/playerctx.h"
#include "match/teamblock.h"
#include "match/scenefile.h"
#include "os/envnumber.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Applies one to three random edits in place, so one input can combine several kinds of damage.
// All choices come from the caller's generator, which keeps a run repeatable.
void mutate(Bytes& b, std::mt19937& rng)
{
    static const uint8_t interesting[] = {0x00, 0x01, 0x02, 0x0B, 0x15, 0x35, 0x7F, 0x80, 0xFF};
    const int steps = 1 + int(rng() % 3);
    for (int s = 0; s < steps; ++s) {
        // The position is drawn again for each step because the step before may have changed the
        // size. An empty buffer takes position 0, since a remainder by size zero is undefined.
        const size_t at = b.empty() ? 0 : rng() % b.size();
        mutatebytes(b, rng, rng() % 6, at, interesting, sizeof interesting);
    }
}

// Runs `check` over mutations of the seed, each in an exact-size copy.
template <typename Check>
void mutations(const Bytes& seed, uint32_t rngseed, Check check)
{
    // A fixed seed gives the same inputs in the same order on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(rngseed);
    const long runs = envnumber("VAROVM_FUZZ_RUNS", 3000);
    for (long r = 0; r < runs; ++r) {
        // Each run starts again from the undamaged seed, so damage never builds up beyond one call
        // of mutate.
        Bytes input = seed;
        mutate(input, rng);
        std::unique_ptr<uint8_t[]> copy(new uint8_t[input.size() + 1]);
        std::copy(input.begin(), input.end(), copy.get());
        // The buffer dies at the end of this run; a check must not keep the pointer.
        check(copy.get(), uint32_t(input.size()));
    }
}

TEST(MatchDataFuzz, SceneScripts)
{
    SceneScript s;
    s.sceneid = 0x70;
    s.length = 90;
    s.header = {SceneCommand{0, 0, 0, 0, 0, SCENECMD_ORIGINCENTRE}, SceneCommand{0, 0, 0, 89, 0, SCENECMD_END}};
    s.cameras.resize(2);
    for (SceneTrack& t : s.cameras)
        t.commands = {SceneCommand{1, 2, 3, 0, 0, SCENECMD_TARGET}, SceneCommand{0, 4, 0, 10, 0, SCENECMD_AIM}};
    s.players.resize(4);
    for (SceneTrack& t : s.players)
        t.commands = {SceneCommand{0, 458, 1152, 0, 0, SCENECMD_ANIM}, SceneCommand{0, 0, 0, 80, 0, SCENECMD_END}};
    s.rolesets = {{1, 2}, {2, 2}};
    s.referee.commands = {SceneCommand{0, 0, 0, 88, 0, SCENECMD_END}};
    Bytes seed;
    ASSERT_TRUE(buildscenescript(s, seed));
    int read = 0;
    mutations(seed, 31, [&](const uint8_t* data, uint32_t size) {
        SceneScript back;
        if (readscenescript(data, size, &back)) {
            ++read;
            // Every command read back must have had its bytes in the input. The undamaged seed
            // holds 2 in the header, 1 for the referee, 2 x 2 for cameras and 4 x 2 for players,
            // 15 in all. Role sets are not counted, hence a bound and not an equality.
            size_t commands = back.header.size() + back.referee.commands.size();
            for (const auto* list : {&back.cameras, &back.players})
                for (const SceneTrack& t : *list)
                    commands += t.commands.size();
            EXPECT_EQ(commands * SCENE_COMMANDSIZE + SCENE_HEADERSIZE <= size, true);
        }
    });
    // If every input were refused, the check inside would never run and the test would pass
    // without testing anything.
    EXPECT_GT(read, 0);
}

TEST(MatchDataFuzz, AnimationTable)
{
    std::vector<PlayerAnimRecord> records(ANIM_COUNT);
    for (int i = 0; i < ANIM_COUNT; ++i) {
        records[size_t(i)].id = uint16_t(i);
        // Only indices divisible by three name a motion: 0 gives STANDY, 3 RUNX, 6 STANDY again.
        records[size_t(i)].motion = i % 3 ? "" : (i % 2 ? "RUNX" : "STANDY");
    }
    Bytes seed;
    ASSERT_TRUE(buildanimblock(records, {"STANDY", "RUNX"}, seed));
    int read = 0;
    mutations(seed, 32, [&](const uint8_t* data, uint32_t size) {
        std::vector<PlayerAnimRecord> back;
        std::vector<std::string> motions;
        if (readanimblock(data, size, back, motions)) {
            ++read;
            // Damage may change what the records hold, but an accepted table still has one record
            // for each animation.
            EXPECT_EQ(back.size(), size_t(ANIM_COUNT));
        }
    });
    EXPECT_GT(read, 0);
}

TEST(MatchDataFuzz, FormationArchive)
{
    auto data = std::make_unique<FormationData>();
    for (int s = 0; s < FORMATION_SLOTS; ++s)
        data->kickoff[s][0] = {int8_t(s), int8_t(-s)};
    Bytes seed;
    ASSERT_TRUE(buildformationarchive(*data, seed));
    int read = 0;
    // The reset wipes the whole state, so it has to come before the pitch, team and player set-up
    // below.
    matchstate = MatchState{};
    aisetpitchsize(2);
    aiclearteamblocks();
    aiclearplayers();
    PlayerContext& p = matchstate.players[12];
    p.team = &matchstate.teams[1];
    p.position = 16;
    matchstate.teams[1].side = 1;
    mutations(seed, 33, [&](const uint8_t* bytes, uint32_t size) {
        auto back = std::make_unique<FormationData>();
        const bool whole = readformationdata(bytes, size, back.get());
        read += whole ? 1 : 0;
        // The match takes the archive exactly when all four blocks read.
        EXPECT_EQ(ailoadformations(bytes, size), whole ? 1 : 0);
        EXPECT_EQ(aiformationerror() == nullptr, whole);
        // Targets are asked for after a refused load too, so both outcomes must keep z within the
        // half length.
        for (int32_t kind : {0, 1, 3, 4, 9}) {
            PitchVector t;
            aiformationtarget(kind, &p, &t, 298, 128, 1);
            EXPECT_LE(std::abs(t.z), matchstate.pitch.halflength);
        }
        // Closed on every run, whether the load succeeded or not, before the next archive is
        // loaded.
        aicloseformations();
    });
    EXPECT_GT(read, 0);
}

}  // namespace
