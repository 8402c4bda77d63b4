// The commentary engine over a scripted match: the remarks on the score, the
// time and the end of a period; the crowd's level, its reactions and the
// effects placed around the camera.
#include "cmtfixture.h"

using namespace cmtfixture;

namespace {

using teamfixture::player;

using Remarks = Engine;

// Two goals in quick succession keep one score remark, due 6 to 9 seconds
// after the later goal; it waits while the ball is near a goal.
TEST_F(Remarks, OneScoreRemarkAfterTheLaterGoalAndNotNearAGoal)
{
    for (bool neargoal : {false, true}) {
        SCOPED_TRACE(neargoal);
        SetUp();
        open();
        teamfixture::setball(0, 0, 0);
        matchstate.score[0] = 1;
        cmtschedulescoreremark();
        run(60);
        matchstate.score[0] = 2;
        const uint32_t second = matchstate.matchticks;
        cmtschedulescoreremark();
        if (neargoal)
            teamfixture::setball(100, 0, matchstate.pitch.halflength - 50);   // zone 0
        run(300);
        if (neargoal) {
            EXPECT_TRUE(said.empty());
            teamfixture::setball(0, 0, 0);
            run(1);
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].row, 628);   // 2-0
        if (!neargoal) {
            EXPECT_GE(said[0].time, second + 360);
            EXPECT_LE(said[0].time, second + 542);
        }
        EXPECT_EQ(cmtscoreremarkpending(), 0);
        TearDown();
    }
}

TEST_F(Remarks, ScoreRowsByTheScore)
{
    struct Case {
        uint32_t home, away;
        int32_t row;
    };
    // A fight back (the lower score moved) takes the second table.
    const Case cases[] = {{1, 0, 627}, {0, 1, 627}, {3, 1, 651}, {4, 4, 644}, {6, 0, 647}, {1, 6, 647}};
    for (const Case& c : cases) {
        SetUp();
        open();
        matchstate.score[0] = c.home;
        matchstate.score[1] = c.away;
        cmtschedulescoreremark();
        run(300);
        ASSERT_EQ(said.size(), 1u) << c.home << "-" << c.away;
        EXPECT_EQ(said[0].row, c.row) << c.home << "-" << c.away;
        TearDown();
    }
}

// The words at half-time by the score, said as the next period opens; a
// team short of players gets the full-time words instead.
TEST_F(Remarks, HalfTimeWordsByTheScore)
{
    struct Case {
        uint32_t home, away;
        int32_t row, followup;
    };
    const Case cases[] = {{1, 0, 606, 562}, {0, 0, 605, 561}, {3, 5, 622, 578}, {7, 2, 626, 582}};
    for (const Case& c : cases) {
        SetUp();
        open();
        matchstate.score[0] = c.home;
        matchstate.score[1] = c.away;
        cmtperiodend();
        EXPECT_TRUE(said.empty());   // held at the whistle
        matchstate.periodnumber = 1;
        matchstate.periodkind = PERIOD_SECONDHALF;
        cmtresetplay();
        EXPECT_EQ(rows(), (std::vector<int32_t>{c.row, c.followup})) << c.home << "-" << c.away;
        TearDown();
    }
}

// In the second half with level scores neither the late rows nor the
// added-time row is said; with the scores apart they can be.
TEST_F(Remarks, LateRemarksOnlyWithTheScoresApart)
{
    for (uint32_t away : {1u, 0u}) {
        SetUp();
        open();
        matchstate.periodnumber = 1;
        matchstate.periodkind = PERIOD_SECONDHALF;
        cmtresetplay();
        said.clear();
        matchstate.score[0] = 1;
        matchstate.score[1] = away;
        cmtsayaddedtime();
        // 2400..2430 and 2640..2660 of the displayed clock: at 300 s, 266.7
        // .. 270 s and 293.3 .. 295.6 s.
        for (uint32_t s = 265; s < 298; s++) {
            matchstate.elapsed = s;
            run(30);
        }
        std::vector<int32_t> r = rows();
        if (away == 1) {   // level
            EXPECT_TRUE(r.empty());
        } else {
            ASSERT_FALSE(r.empty());
            EXPECT_EQ(r[0], 138);
            for (size_t i = 1; i < r.size(); i++)
                EXPECT_TRUE(r[i] == 74 || r[i] == 76) << r[i];
        }
        TearDown();
    }
}

TEST_F(Remarks, KickOffRowsByPeriodAndOnlyInItsFirstSeconds)
{
    struct Case {
        int32_t gametype;
        uint32_t period, elapsed;
        int32_t row;   // -1 none
    };
    const Case cases[] = {{0, 0, 0, 505}, {9, 0, 2, 505}, {4, 0, 0, -1}, {4, 1, 1, 506},
                          {0, 3, 0, 507},  {0, 2, 0, -1},  {0, 1, 3, -1}};
    for (const Case& c : cases) {
        SetUp();
        matchstate.gametype = c.gametype;
        open();
        matchstate.periodnumber = c.period;
        matchstate.elapsed = c.elapsed;
        cmtsaykickoff();
        const int32_t got = said.empty() ? -1 : said[0].row;
        EXPECT_EQ(got, c.gametype == 9 && c.row >= 0 ? cmtclassicrow(c.row) : c.row)
            << c.gametype << " " << c.period << " " << c.elapsed;
        TearDown();
    }
}

// The introduction: the crowd's ambience and one sentence; a team short of
// players silences it at the match's first set-up only.
TEST_F(Remarks, IntroductionSentence)
{
    open();
    cmtsayintro();
    ASSERT_EQ(sentence.size(), 1u);
    EXPECT_EQ(sentence[0].row, 139);
    EXPECT_EQ(count(sounds, "ambience", 65), 1);
    EXPECT_EQ(count(sounds, "sentence", 0), 1);
    TearDown();

    SetUp();
    matchstate.gametype = 5;
    matchstate.teams[1].onpitch = 6;
    open();
    cmtsayintro();
    EXPECT_TRUE(sentence.empty());
    EXPECT_TRUE(sounds.empty());
    cmtresetmatch();
    cmtsayintro();   // a later part's set-up
    ASSERT_EQ(sentence.size(), 2u);
    EXPECT_EQ(sentence[0].row, 397);
    EXPECT_TRUE(sentence[1].row == 549 || sentence[1].row == 550);
}

TEST_F(Remarks, BestPlayerFromTheBetterRatedTeamOrItsKeeper)
{
    open();
    EXPECT_EQ(cmtpickbestplayer(), player(0, 0));   // nobody rated: team 0's keeper
    cmtrate(4, player(1, 6));
    cmtrate(3, player(1, 3));
    EXPECT_EQ(cmtpickbestplayer(), player(1, 6));
    matchstate.score[0] = 1;   // the leader's team, whose best is its keeper
    cmtrate(0, player(0, 5));
    EXPECT_EQ(cmtpickbestplayer(), player(0, 0));
}

// ---- the crowd -------------------------------------------------------------------------

using CrowdState = Engine;

int levelsent()
{
    for (auto it = sounds.rbegin(); it != sounds.rend(); ++it)
        if (it->what == "level")
            return it->a;
    return -1;
}

// A shot in open play with the crowd above 20 takes its level to 100
// within a quarter of a second when the shooter's touch was a shot at goal,
// else drops it to 40 %.
TEST_F(CrowdState, ASpikeGoesToOneHundredOrDropsToForty)
{
    for (int32_t action : {7, 3}) {
        SetUp();
        open();
        teamfixture::setball(0, 0, matchstate.pitch.halflength / 2);
        run(120);
        const int before = cmtcrowdlevel();
        ASSERT_GT(before, 20);
        PlayerContext* p = player(0, 9);
        aiball.holder = p;
        cmtnoteaction(p, action);
        aiball.flags |= 1u << 2;
        run(8);
        EXPECT_EQ(levelsent(), action == 7 ? 100 : before * 40 / 100) << action;
        TearDown();
    }
}

TEST_F(CrowdState, FifteenReactionsInASecondSoundOnce)
{
    open();
    for (int i = 0; i < 15; i++) {
        cmtcrowdreact(3);
        matchstate.matchticks += 4;
    }
    EXPECT_EQ(count(sounds, "react", 3), 1);
    matchstate.matchticks += 1;   // 61 units after the first
    cmtcrowdreact(3);
    EXPECT_EQ(count(sounds, "react", 3), 2);
    cmtcrowdreact(16);
    cmtcrowdreact(-1);
    EXPECT_EQ(sounds.size(), 2u);
}

// Without a camera the listener stands on the centre spot looking up the
// pitch (toward positive z): beyond a bearing of 8192 either way the pan is
// full, ahead and behind it is centred, and near is louder than far.
TEST_F(CrowdState, PlacedEffectsPanByBearingAndFadeWithDistance)
{
    open();
    struct Case {
        int32_t x, z;
        int32_t pan;   // 99: strictly between -60 and 0
    };
    const Case cases[] = {{0, 1000, 0},      {1000, 1000, -60}, {2000, 1000, -60}, {-2000, 1000, 60},
                          {200, 1000, 99},   {0, -1000, 0},     {1000, -1000, -60}, {3000, 0, -60}};
    for (const Case& c : cases) {
        sounds.clear();
        matchstate.matchticks += 100;
        const PitchVector at{c.x, 0, c.z};
        cmtplaysfxat(&at, 26);
        ASSERT_EQ(sounds.size(), 1u);
        if (c.pan == 99) {
            EXPECT_GT(sounds[0].b, -60) << c.x << "," << c.z;
            EXPECT_LT(sounds[0].b, 0) << c.x << "," << c.z;
        } else {
            EXPECT_EQ(sounds[0].b, c.pan) << c.x << "," << c.z;
        }
    }
    sounds.clear();
    const PitchVector nearby{0, 0, 10}, far{0, 0, 5000};
    matchstate.matchticks += 100;
    cmtplaysfxat(&nearby, 26);
    matchstate.matchticks += 100;
    cmtplaysfxat(&far, 26);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].c, 100 * 80 / 100 * 85 / 100);
    EXPECT_EQ(sounds[1].c, 25 * 80 / 100 * 85 / 100);
    matchstate.matchticks += 14;   // inside the effect's interval
    cmtplaysfxat(&far, 26);
    EXPECT_EQ(sounds.size(), 2u);
}

TEST_F(CrowdState, EffectsAtTheirTableVolumesAndTheDelayedOneLater)
{
    open();
    run(30);
    sounds.clear();
    cmtplaysfx(34);
    cmtplaysfxboost(46);
    cmtqueuesfx(35);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].b, 80 * 85 / 100);
    EXPECT_EQ(sounds[1].b, 80 * 85 / 100 + 15);
    run(15);
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[2].what, "effect");
    EXPECT_EQ(sounds[2].a, 35);
}

TEST_F(CrowdState, ChantsFadeOnceAfterFourSecondsInAPenaltyArea)
{
    open();
    run(10);
    teamfixture::setball(0, 0, matchstate.pitch.halflength - 100);
    run(200);
    EXPECT_EQ(count(sounds, "fadechants", 420), 1);
    teamfixture::setball(0, 0, 0);
    run(1);
    teamfixture::setball(0, 0, matchstate.pitch.halflength - 100);
    run(100);
    EXPECT_EQ(count(sounds, "fadechants", 420), 1);
    run(30);
    EXPECT_EQ(count(sounds, "fadechants", 420), 2);
}

TEST_F(CrowdState, StatesFollowThePlay)
{
    open();
    EXPECT_EQ(cmtcrowdstate(), 0);
    matchstate.restartkind = RESTART_KICKOFF;
    run(1);
    EXPECT_EQ(cmtcrowdstate(), 0);
    matchstate.restartkind = RESTART_INPLAY;
    run(1);
    EXPECT_EQ(cmtcrowdstate(), 1);
    matchstate.restartkind = 16;
    run(1);
    EXPECT_EQ(cmtcrowdstate(), 3);
    run(10);
    EXPECT_EQ(levelsent(), 100);
    matchstate.periodnumber = 4;
    matchstate.periodkind = PERIOD_SHOOTOUT;
    cmtresetplay();
    EXPECT_EQ(cmtcrowdstate(), 2);
}

}  // namespace
