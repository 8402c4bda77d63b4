// Team moves: the line step-up with its cap and its end, the far-side and
// overlapping runners and their sides, and the choice of pressers.
#include "match/teammove.h"

#include <gtest/gtest.h>

#include "match/ball.h"
#include "teamfixture.h"

namespace {

using namespace teamfixture;

class TeamMove : public testing::Test {
protected:
    void SetUp() override
    {
        resetfordecisions();
        matchstate.simticks = 1;
    }
    MatchTeamBlock& a = matchstate.teams[0];   // attacks toward +z
    MatchTeamBlock& o = matchstate.teams[1];
};

TEST_F(TeamMove, StepUpSendsAtMostSixAndEnds)
{
    for (int i = 0; i < 11; i++)
        place(player(0, i), -900 + 100 * i, -1500);
    place(player(1, 10), 0, -1200);
    o.mostadvanced = player(1, 10);
    setball(0, 0, 0);
    aistartlinestep(0);
    ASSERT_EQ(a.teammove, TEAMMOVE_STEPUP);
    aiupdateteammove(0);
    EXPECT_EQ(a.moveline, -960);   // 240 beyond him, capped
    EXPECT_EQ(a.stepupcount, STEPUP_MAXPLAYERS);
    int sent = 0;
    for (int i = 0; i < 11; i++)
        sent += player(0, i)->state == STATE_STEPUP;
    EXPECT_EQ(sent, STEPUP_MAXPLAYERS);
    EXPECT_NE(player(0, 0)->state, STATE_STEPUP);   // never the keeper

    // The line never passes the half-way line.
    place(player(1, 10), 0, 100);
    setball(0, 0, 900);
    aiupdateteammove(0);
    EXPECT_EQ(a.moveline, 0);

    // 361 ticks after the start it is over.
    a.moveticks = 359;
    aiupdateteammove(0);
    EXPECT_EQ(a.teammove, TEAMMOVE_STEPUP);
    aiupdateteammove(0);
    EXPECT_EQ(a.teammove, TEAMMOVE_NONE);
    for (int i = 0; i < 11; i++)
        EXPECT_FALSE(player(0, i)->flags & PFLAG_TEAMMOVE);

    // At once when a team-mate gains the ball.
    aistartlinestep(0);
    aiball.holder = player(0, 5);
    aiupdateteammove(0);
    EXPECT_EQ(a.teammove, TEAMMOVE_NONE);
}

TEST_F(TeamMove, StepUpIdlesNearTheirForwardAndItsMembersLeave)
{
    place(player(0, 3), 0, -1500);
    place(player(1, 10), 0, -1200);
    o.mostadvanced = player(1, 10);
    setball(0, 0, -1100);   // within 240 of him
    aistartlinestep(0);
    a.stepupcount = 1;
    setplayerstate(player(0, 3), STATE_STEPUP, 0, 0);
    aiupdateteammove(0);
    EXPECT_TRUE(a.moveidle & 1);
    aimovestepup(player(0, 3));
    EXPECT_NE(player(0, 3)->state, STATE_STEPUP);
    EXPECT_EQ(a.stepupcount, 0);
    // Too few players: nothing starts.
    aiendteammove(0);
    o.onpitch = 1;
    aistartlinestep(0);
    EXPECT_EQ(a.teammove, TEAMMOVE_NONE);
}

TEST_F(TeamMove, RunnersAndTheirSidesWithTheBallInTheMiddle)
{
    const PitchGeometry& g = matchstate.pitch;
    setball(0, 0, 0);
    // Two at the same distance from the far corner (+x, +z): the earlier runs.
    place(player(0, 9), g.halfwidth - 300, g.halflength - 500);
    place(player(0, 10), g.halfwidth - 500, g.halflength - 300);
    aistartfarrun(0);
    EXPECT_EQ(a.teammove, TEAMMOVE_FARRUN);
    EXPECT_EQ(a.farrunner, player(0, 9));
    EXPECT_EQ(player(0, 9)->state, STATE_FARRUN);
    EXPECT_TRUE(player(0, 9)->flags & PFLAG_TEAMMOVE);

    // The overlap goes up the negative-x wing from the own corner.
    place(player(0, 2), -g.halfwidth + 200, -g.halflength + 400);
    aistartoverlap(0);
    EXPECT_EQ(a.teammove, TEAMMOVE_OVERLAP);
    EXPECT_EQ(a.wingside, 0);
    EXPECT_EQ(a.overlaprunner, player(0, 2));
    // The far runner notices the changed move and leaves, ending it.
    aimovefarrun(player(0, 9));
    EXPECT_NE(player(0, 9)->state, STATE_FARRUN);
    EXPECT_EQ(a.teammove, TEAMMOVE_NONE);
}

TEST_F(TeamMove, FarRunnerTurnsAcrossInTheSameStep)
{
    setball(0, 0, 600);   // the offside line: the ball, ahead of half-way
    PlayerContext* r = player(0, 9);
    place(r, 100, 400);
    a.teammove = TEAMMOVE_FARRUN;
    a.inpossession = player(0, 5);
    setplayerstate(r, STATE_FARRUN, 0, 0);
    aimovefarrun(r);
    EXPECT_EQ(r->statearg, 1);
    EXPECT_EQ(r->mover.target.x, 100 - 240);
    EXPECT_EQ(r->mover.target.z, 560);
    EXPECT_EQ(r->mover.runspeed, 5 << 16);
    // More than 160 beyond the offside line: the run is over.
    place(r, 100, 800);
    aimovefarrun(r);
    EXPECT_EQ(a.teammove, TEAMMOVE_NONE);
    EXPECT_NE(r->state, STATE_FARRUN);
}

// Pressers must come at the opponent from headings at least 114 apart; a
// human-controlled one counts without changing state.
TEST_F(TeamMove, PressersComeFromDifferentAngles)
{
    PlayerContext* t = player(1, 8);
    const int32_t k = t->index;
    const int32_t headings[3] = {0, 113, 114};
    for (int j = 0; j < 3; j++) {
        a.oppdist[7 + j][k] = 100 * (j + 1);
        a.oppheading[7 + j][k] = headings[j];
    }
    for (int i = 0; i < 11; i++)
        if (i < 7 || i > 9)
            a.oppdist[i][k] = 5000;
    for (int pass = 0; pass < 2; pass++) {
        ControllerRecord pad{};
        for (int i = 0; i < 11; i++)
            player(0, i)->state = 4;
        player(0, 7)->control = pass == 1 ? &pad : nullptr;
        aichoosepressers(0, t);
        EXPECT_EQ(a.presstarget, t);
        EXPECT_EQ(player(0, 7)->state, pass == 1 ? 4 : STATE_MOVEPRESS) << pass;
        EXPECT_EQ(player(0, 8)->state, 4) << pass;   // within 113 of the first
        EXPECT_EQ(player(0, 9)->state, STATE_MOVEPRESS) << pass;
        player(0, 7)->control = nullptr;
    }
    // A presser who wins the ball leaves and is sent back once he has lost it.
    matchstate.restartkind = 9;
    a.teammove = TEAMMOVE_PRESS;
    a.inpossession = player(0, 9);
    aimovepress(player(0, 9));
    EXPECT_EQ(a.pressreturn, player(0, 9));
    EXPECT_NE(player(0, 9)->state, STATE_MOVEPRESS);
    a.inpossession = player(0, 5);
    aiball.holder = t;
    aiupdateteammove(0);
    EXPECT_EQ(player(0, 9)->state, STATE_MOVEPRESS);
}

}  // namespace
