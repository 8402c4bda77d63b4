// The words on single actions over scripted touches: the checks after a
// kick, shots once a kick, the woodwork and the goal after it, own goals,
// goalkeepers, stoppages and the applause after a foul.
#include "cmtfixture.h"

#include "match/controlmoves.h"
#include "match/keeper.h"
#include "match/rules.h"

using namespace cmtfixture;

namespace {

using teamfixture::player;

class Play : public Engine {
protected:
    // The player's current move takes the given approach: the kind of the
    // match's first option record, made his current option.
    static void giveapproach(PlayerContext* p, int32_t approach)
    {
        auto* options = const_cast<ControlOption*>(aicontroloptions());
        ASSERT_NE(options, nullptr);
        options[0].flags = uint8_t((options[0].flags & ~(7u << CONTROLOPT_KINDSHIFT)) |
                                   (uint32_t(approach) << CONTROLOPT_KINDSHIFT));
        aisetcurrentoption(p, &options[0]);
    }

    void SetUp() override
    {
        Engine::SetUp();
        keeperplans(0).lastcell = keeperplans(1).lastcell = 0;
        aifoul = FoulRecord{};
        open();
        run(30);   // past the period's opening
        said.clear();
        sounds.clear();
    }
    // A kick of the player from where he stands, the ball at his feet.
    void kick(PlayerContext* p, int32_t kind, int32_t dx = 0, int32_t dz = 0)
    {
        teamfixture::setball(p->mover.x, 0, p->mover.z);
        p->strike.aim = {calcdistance2d(dx, dz), dx, dz, 0};
        aiball.owner = p;
        markpath(false);
        cmtsaykickstrike(p, kind);
    }
    // The ball's path still goes on into the goal.
    static void markpath(bool on)
    {
        BallFlight& f = aiball.flight;
        f.count = 20;
        f.step = 20;
        f.stamps[STAMP_GOAL] = on ? 8 : -1;
    }
};

// A defender's kick from his own third toward the side line: once the ball
// is in touch the side-line words come, even with a player in the corridor;
// while it rolls inside the pitch past such a player, nothing.
TEST_F(Play, SideLineWordsAfterAKickIntoTouch)
{
    PlayerContext* k = player(0, 3);
    const int32_t hw = matchstate.pitch.halfwidth, hl = matchstate.pitch.halflength;
    const int32_t z = -hl / 3 - 200;   // in his own third, inside the box line
    teamfixture::place(k, hw - 300, z);
    teamfixture::place(player(1, 8), hw - 100, z + 50);   // in the corridor
    kick(k, 4, 600, 100);
    run(10);
    EXPECT_TRUE(said.empty());
    teamfixture::setball(hw - 20, 0, z + 40);   // travelled, a player in the way
    run(10);
    EXPECT_TRUE(said.empty());
    teamfixture::setball(hw + 30, 0, z + 60);
    run(3);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].row, 127);
    EXPECT_EQ(said[0].nameid, 103);
    EXPECT_EQ(count(sounds, "react", 7), 1);
    EXPECT_EQ(cmttouchwas(1, k, 2), 1);
    run(30);
    EXPECT_EQ(said.size(), 1u);   // the check ended
}

// A shot that goes out is remarked once however often the ball reports it;
// the next kick may be remarked again.
TEST_F(Play, ShotWordsOnceAKick)
{
    PlayerContext* k = player(0, 9);
    teamfixture::place(k, 0, matchstate.pitch.halflength - 500);
    cmtnoteaction(k, 7);
    kick(k, 1, 0, 480);
    teamfixture::setball(40, 50, matchstate.pitch.halflength + 10);
    aiball.outpoint = {40, 50, matchstate.pitch.halflength};
    aiball.speed = 20 << 16;
    cmtwatchshot();
    cmtwatchshot();
    EXPECT_EQ(rows(), (std::vector<int32_t>{498, 383}));
    EXPECT_EQ(count(sounds, "react", 6), 1);
    matchstate.matchticks += 1000;
    kick(k, 1, 0, 480);
    teamfixture::setball(400, 50, matchstate.pitch.halflength + 10);
    aiball.outpoint = {400, 50, matchstate.pitch.halflength};
    cmtwatchshot();
    ASSERT_EQ(said.size(), 4u);
    EXPECT_EQ(said[2].row, 499);   // wide of the goal
}

// The post struck while the ball still goes on into the goal says nothing
// then; the goal after it, with no other touch, is in off the post.
TEST_F(Play, WoodworkThenGoal)
{
    PlayerContext* k = player(0, 9);
    PlayerContext* keeper = player(1, 0);
    teamfixture::place(k, 0, matchstate.pitch.halflength - 300);
    teamfixture::place(keeper, 0, matchstate.pitch.halflength - 20);
    cmtnoteaction(k, 2);
    kick(k, 1, 0, 300);
    markpath(true);
    aiball.speed = 10 << 16;
    cmtsaypost();
    EXPECT_TRUE(said.empty());
    aiball.outpoint = {10, 20, matchstate.pitch.halflength};
    matchstate.score[0] = 1;
    cmtsaygoal(keeper, k);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said[0].row, 228);
    EXPECT_EQ(said[0].nameid, 109);
    EXPECT_EQ(count(sounds, "cheer", 45), 1);
    EXPECT_EQ(cmtscoreremarkpending(), 1);
}

// Without the marked path the post itself is remarked, once.
TEST_F(Play, APostOffTheMarkedPathIsRemarked)
{
    PlayerContext* k = player(0, 9);
    teamfixture::place(k, 0, matchstate.pitch.halflength - 300);
    kick(k, 1, 0, 300);
    markpath(false);
    cmtsaybar();
    ASSERT_FALSE(said.empty());
    const int32_t first = said[0].row;
    EXPECT_TRUE(first == 39 || first == 40 || first == 109) << first;
    EXPECT_EQ(count(sounds, "react", 6), 1);
}

// A defender's contact in his own third after a shot sets play flag three:
// the own goal that follows is 315 then 104.
TEST_F(Play, OwnGoalAfterADefendersTouchInHisOwnThird)
{
    PlayerContext* k = player(0, 9);
    PlayerContext* defender = player(1, 4);
    PlayerContext* keeper = player(1, 0);
    const int32_t hl = matchstate.pitch.halflength;
    teamfixture::place(k, 0, hl - 600);
    teamfixture::place(defender, 50, hl - 200);
    teamfixture::place(keeper, 0, hl - 20);
    kick(k, 1, 0, 500);
    cmtsetplayflag();
    markpath(false);
    cmtsaykick(defender);
    EXPECT_EQ(rows(), std::vector<int32_t>{78});
    said.clear();
    cmtsaygoal(keeper, defender);
    EXPECT_EQ(rows(), (std::vector<int32_t>{315, 104}));
}

// A keeper action of kind 1 behaves as kind 4; after the keeper words of a
// kick another keeper action says nothing.
TEST_F(Play, KeeperKindOneActsAsFour)
{
    std::map<int32_t, std::vector<int32_t>> heard;
    for (int32_t kind : {0, 1, 2, 4}) {
        SetUp();
        PlayerContext* k = player(0, 9);
        PlayerContext* keeper = player(1, 0);
        teamfixture::place(k, 0, matchstate.pitch.halflength - 400);
        teamfixture::place(keeper, 0, matchstate.pitch.halflength - 30);
        kick(k, 1, 0, 400);
        markpath(false);
        cmtkeeperaction(keeper, kind);
        heard[kind] = rows();
        said.clear();
        cmtkeeperaction(keeper, kind);
        EXPECT_TRUE(said.empty()) << kind;
        TearDown();
    }
    EXPECT_EQ(heard[1], heard[4]);
    EXPECT_EQ(heard[4], std::vector<int32_t>{707});
    EXPECT_EQ(heard[2], std::vector<int32_t>{514});
    ASSERT_FALSE(heard[0].empty());
    EXPECT_NE(heard[0], heard[4]);
}

// A save move past the save-style table has style 0: its follow-ups are
// never those of the diving styles.
TEST_F(Play, ASaveMovePastTheTableHasStyleZero)
{
    for (int32_t move : {1, 17, 18, -1}) {   // past the table, masked, these would dive
        int diving = 0;
        for (int i = 0; i < 40; i++) {
            SetUp();
            seedgamerandom(i);
            keeperplans(1).lastcell = move;
            PlayerContext* k = player(0, 9);
            PlayerContext* keeper = player(1, 0);
            teamfixture::place(k, 0, matchstate.pitch.halflength - 400);
            teamfixture::place(keeper, 0, matchstate.pitch.halflength - 30);
            cmtnoteaction(k, 3);   // a shot: the full save words
            kick(k, 1, 0, 400);
            cmtkeeperaction(keeper, 0);
            for (const Said& w : said)
                diving += w.row == 121;
            TearDown();
        }
        if (move == 1) {
            EXPECT_GT(diving, 0) << move;
        } else {
            EXPECT_EQ(diving, 0) << move;
        }
    }
}

// A tackler's approach past the tackle table gives tackle kind 1, which the
// booking words take as a light challenge (226); approach 1 after a bad
// foul is kind 3, neither light nor the worst.
TEST_F(Play, AnApproachPastTheTableIsALightTackle)
{
    for (int32_t approach : {7, 1}) {
        int light = 0;
        for (int i = 0; i < 40; i++) {
            SetUp();
            seedgamerandom(i);
            giveapproach(player(1, 5), approach);
            matchstate.optionflags |= MATCHOPT_BOOKINGS;
            PlayerContext* tackler = player(1, 5);
            PlayerContext* victim = player(0, 9);
            teamfixture::place(victim, 0, 300);
            teamfixture::place(tackler, 20, 320);
            cmtchallengestart(victim);
            cmtsetplaycode(3);
            cmtsaytackle(tackler, victim, 1, 0);
            said.clear();
            aifoul.kind = 2;
            aifoul.outcome = 1;
            aifoul.offender = tackler;
            aifoul.victim = victim;
            cmtschedulefollowup(tackler);
            run(100);
            for (const Said& w : said)
                light += w.row == 226;
            EXPECT_FALSE(said.empty());
            TearDown();
        }
        if (approach == 7) {
            EXPECT_GT(light, 0);
        } else {
            EXPECT_EQ(light, 0);
        }
    }
}

// A team's fifth foul is remarked as such (a booking foul counts); the others
// get the foul's own words.
TEST_F(Play, TheFifthFoulIsRemarked)
{
    matchstate.optionflags |= MATCHOPT_BOOKINGS;
    std::vector<bool> fifth;
    for (int i = 0; i < 6; i++) {
        kick(player(0, 9), 1);   // a new kick: the stoppage may be remarked again
        said.clear();
        aifoul.kind = 2;
        aifoul.outcome = 1;
        aifoul.offender = player(1, 5);
        aifoul.victim = player(0, 9);
        cmtschedulefollowup(aifoul.offender);
        run(100);
        ASSERT_FALSE(said.empty()) << i;
        fifth.push_back(said[0].row == 1029);
        matchstate.matchticks += 5000;
    }
    EXPECT_EQ(fifth, (std::vector<bool>{false, false, false, false, true, false}));
}

// A free kick that meets a player of the wall is remarked; one that meets
// another player is not.
TEST_F(Play, AFreeKickIntoTheWall)
{
    for (int wallman : {1, 0}) {
        SetUp();
        PlayerContext* k = player(0, 8);
        teamfixture::place(k, 0, 900);
        cmtnotewall(player(1, 3));
        cmtnotewall(player(1, 4));
        cmtnoteaction(k, 6);
        kick(k, 1, 0, 300);
        cmtsaykick(player(1, wallman ? 4 : 7));
        EXPECT_EQ(rows(), wallman ? std::vector<int32_t>{81} : std::vector<int32_t>{}) << wallman;
        TearDown();
    }
}

// A foul waits for its words; none in practice, none with nothing to say.
TEST_F(Play, StoppageWordsButNotInPractice)
{
    struct Case {
        int32_t gametype, outcome;
        bool words;
    };
    const Case cases[] = {{GAMETYPE_FRIENDLY, 1, true}, {GAMETYPE_PRACTICE, 1, false}, {GAMETYPE_FRIENDLY, 3, false}};
    for (const Case& c : cases) {
        SetUp();
        matchstate.gametype = c.gametype;
        matchstate.optionflags |= MATCHOPT_BOOKINGS;
        aifoul.kind = 0;
        aifoul.outcome = c.outcome;
        aifoul.offender = player(1, 5);
        aifoul.victim = player(0, 9);
        cmtschedulefollowup(aifoul.offender);
        run(29);
        EXPECT_TRUE(said.empty());
        run(2);
        EXPECT_EQ(!said.empty(), c.words) << c.gametype << " " << c.outcome;
        if (!said.empty()) {
            EXPECT_EQ(said[0].nameid, 116);
        }
        TearDown();
    }
}

// The applause after a foul by the play code; none without a code (255).
TEST_F(Play, ApplauseByPlayCodeAndNoneWithoutOne)
{
    struct Case {
        int32_t code;
        int low, high;   // of 200 tries
    };
    const Case cases[] = {{255, 0, 0}, {0, 25, 80}, {2, 200, 200}, {4, 0, 0}};
    for (const Case& c : cases) {
        SetUp();
        if (c.code != 255)
            cmtsetplaycode(c.code);
        for (int i = 0; i < 200; i++) {
            matchstate.matchticks += 100;
            cmtcrowdfoulreact();
        }
        const int n = count(sounds, "react", 9);
        EXPECT_GE(n, c.low) << c.code;
        EXPECT_LE(n, c.high) << c.code;
        TearDown();
    }
}

}  // namespace
