// Line-up and ceremony states: the line step, the shoot-out's line-up, the
// park off the pitch; and scenes in a whole demo match.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/core/memory.h"
#include "lib/core/threads.h"
#include "match/ball.h"
#include "match/engine.h"
#include "match/lineup.h"
#include "runner/matchsim.h"
#include "match/matchstate.h"
#include "match/animblock.h"
#include "match/fixmath.h"
#include "match/mover.h"
#include "match/playerctx.h"
#include "match/referee.h"
#include "match/scenes.h"
#include "match/teamblock.h"
#include "scenefixture.h"
#include "testarena.h"

namespace {

class LineUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        scenefixture::startmatch();
        p = matchstate.teams[0].players[3];
    }

    void at(int32_t x, int32_t z)
    {
        const PitchVector v = {x, 0, z};
        placemover(&p->mover, &v, nullptr);
    }

    PlayerContext* p = nullptr;
};

TEST_F(LineUp, LineStepOnlyOnTheLines)
{
    const int32_t line = matchstate.pitch.halflength - 80;
    struct Case {
        int32_t x, z;
        int moved;
        int32_t targetz;
    };
    const Case cases[] = {
        {500, 0, 0, 0},
        {500, line - 1, 0, 0},
        {500, -(line - 1), 0, 0},
        {500, line, 1, line - 160},
        {500, -line - 20, 1, -line - 20 + 160},
    };
    for (const Case& c : cases) {
        at(c.x, c.z);
        const PitchVector before = p->mover.target;
        EXPECT_EQ(ailinestep(p, 160, 3, 0), c.moved) << c.z;
        if (c.moved) {
            EXPECT_EQ(p->mover.target.z, c.targetz) << c.z;
            EXPECT_EQ(p->mover.target.x, c.x) << c.z;   // wide of the goal: no sideways step
            EXPECT_EQ(p->mover.runspeed, 3 << 16);
        } else {
            EXPECT_EQ(p->mover.target.x, before.x);
            EXPECT_EQ(p->mover.target.z, before.z);
        }
    }
}

TEST_F(LineUp, ShootOutSkipsTheLineStep)
{
    matchstate.periodkind = PERIOD_SHOOTOUT;
    matchstate.flags |= MATCHFLAG_HOLDPLAY;
    at(0, matchstate.pitch.halflength - 10);
    setplayerstate(p, 384, 0, 0);
    p->handler(p);
    EXPECT_EQ(p->statearg, 1);
    EXPECT_EQ(p->mover.target.z, matchstate.pitch.halflength - 90);
    p->handler(p);
    EXPECT_EQ(p->statearg, 1);   // held while the line-up runs
    EXPECT_EQ(p->mover.target.z, matchstate.pitch.halflength - 90);
    matchstate.flags &= ~MATCHFLAG_HOLDPLAY;
    p->handler(p);
    // No scene: bound to none and released in the same step ...
    EXPECT_EQ(p->statearg, 4);
    // ... then placed at his shoot-out place and back to his own state.
    p->handler(p);
    EXPECT_NE(p->state, 384);
}

TEST_F(LineUp, CeremonyParksAtTheFarPoint)
{
    setplayerstate(p, 387, 0, 0);
    for (int i = 0; i < 4; i++)
        p->handler(p);
    EXPECT_EQ(p->statearg, 4);
    EXPECT_EQ(p->mover.x, LINEUP_FARPOINT);
    EXPECT_EQ(p->mover.z, LINEUP_FARPOINT);
    EXPECT_EQ(p->mover.runspeed, 0);
    EXPECT_EQ(p->motion.animid, ANIM_STANDING);
    p->handler(p);
    EXPECT_EQ(p->state, 387);   // he stays until the scenes move him on
}

#if defined(VAROVM_GAME_DIR)
// A demo match plays its scenes at kick-offs and goals, each ended, and
// still ends.
TEST(SceneMatch, DemoMatchPlaysScenesAndEnds)
{
    const bool up = testarenaup();
    ASSERT_TRUE(up);
    if (!std::filesystem::exists(std::string(VAROVM_GAME_DIR) + "/common/aiseqs.tbi"))
        GTEST_SKIP() << "no install tree: make data";
    MatchSimOptions options;
    options.installdir = VAROVM_GAME_DIR;
    options.seed = 4;   // a goal, so a goal scene
    options.gametype = GAMETYPE_DEMO;
    options.halflength = 1;
    std::FILE* trace = std::tmpfile();
    options.trace = trace;
    MatchSimResult result;
    ASSERT_EQ(runmatchsim(options, &result), MATCHSIM_DONE) << result.message;
    std::rewind(trace);
    std::vector<int> scene;
    char line[256];
    while (std::fgets(line, sizeof line, trace)) {
        unsigned step = 0;
        int id = 0;
        if (std::sscanf(line, "event %u %d", &step, &id) == 2 && (id == 45 || id == 46))
            scene.push_back(id);
    }
    std::fclose(trace);
    ASSERT_GE(scene.size(), 2u);
    // Every start is followed by its end before the next start.
    for (size_t i = 0; i < scene.size(); i++)
        EXPECT_EQ(scene[i], i % 2 == 0 ? 45 : 46) << i;
}
#endif

}  // namespace
