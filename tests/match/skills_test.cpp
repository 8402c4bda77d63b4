// Skills, form, stamina and handicaps: the clamps and spreads, the fatigue
// of the squad review and the sprint effort, the half-time recovery, the
// injury, the handicaps and the adaptive boost of a runaway leader.
#include <gtest/gtest.h>
#include "match/movement.h"
#include "match/skills.h"
#include "squadfixture.h"

namespace {

using namespace squadfixture;

// Each test starts from a fresh setup(), and the trace pointer is dropped afterwards so that
// nothing of one test reaches the next. rec() indexes the team's record table directly, while
// tests that need a player on the pitch go through teams[].players[] and his matchrec.
class Skills : public ::testing::Test {
protected:
    void SetUp() override { setup(); }
    void TearDown() override { pendingtrace = nullptr; }
    PlayerMatchRecord& rec(int team, int s) { return matchstate.teamrecords[team].players[s]; }
};

TEST_F(Skills, ChangesStayWithinTwoAndNineteen)
{
    // formed is the value after aiaddallskills with the form, spread the value after
    // aispreadskills alone. The spread pushes skills away from the middle: 8 drops to 7, 12 rises
    // to 13 and 9 stays. Both results are held to 2..19, so 0 comes out as 2 and 30 as 19 even
    // with no form.
    struct Case { uint8_t value; int32_t form; uint8_t formed; uint8_t spread; };
    const Case cases[] = {
        {2, -3, 2, 2}, {19, 3, 19, 19}, {8, 1, 9, 7}, {12, -1, 11, 13}, {9, 0, 9, 9}, {0, 0, 2, 2}, {30, 0, 19, 19},
    };
    for (const Case& c : cases) {
        PlayerMatchRecord r{};
        std::memset(r.skills, c.value, sizeof r.skills);
        r.stamina = r.pacemax = r.staminamax = c.value;
        // The copy must be taken before the form is added, because the spread is checked against
        // the raw value: 8 spreads to 7, although form 1 makes the other record 9.
        PlayerMatchRecord s = r;
        aiaddallskills(&r, c.form);
        for (uint8_t v : r.skills)
            EXPECT_EQ(v, c.formed) << int(c.value) << " " << c.form;
        EXPECT_EQ(r.stamina, c.formed);
        EXPECT_EQ(r.staminamax, c.formed);
        aispreadskills(&s);
        for (uint8_t v : s.skills)
            EXPECT_EQ(v, c.spread) << int(c.value);
        EXPECT_EQ(s.pacemax, c.spread);
    }
    // The outfield boost leaves the keepers' position code alone.
    aiboostoutfieldskills(0, 3);
    // Records 0 and 11 are the keepers and stay at 10, while record 1 gets 10 + 3 = 13.
    EXPECT_EQ(rec(0, 0).skills[0], 10);
    EXPECT_EQ(rec(0, 11).skills[0], 10);
    EXPECT_EQ(rec(0, 1).skills[0], 13);
    EXPECT_EQ(rec(0, 1).skills[SKILL_PACE], 10);   // skills 0..16 only
}

TEST_F(Skills, FormIsDrawnTwicePerRecordAndAppliedToAll)
{
    airandomseed(5);
    airandomizeform(0);
    // Two draws for each of the twenty records make 40; a different number would shift every later
    // draw from the same seed.
    EXPECT_EQ(teamfixture::drawsmade(5), 40);
    for (int s = 0; s < MATCHSQUAD; s++) {
        ASSERT_GE(rec(0, s).form, -3);
        ASSERT_LE(rec(0, s).form, 3);
    }
    // The form is set by hand so that the result does not hang on the draws: 10 - 3 = 7, for the
    // skills and the stamina alike.
    rec(0, 4).form = -3;
    aiapplyform(0);
    EXPECT_EQ(rec(0, 4).skills[3], 7);
    EXPECT_EQ(rec(0, 4).stamina, 7);
}

TEST_F(Skills, SquadReviewOffNobodyTires)
{
    matchstate.squadreview = 0;
    matchstate.periodlength = 2700;
    PlayerMatchRecord& r = rec(0, 3);
    // A carry left from earlier must be cleared when the review is off, not merely stop growing,
    // so it starts well above zero.
    r.reviewcarry = 5000;
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(aidrainstamina(&r, 1), 0);
    EXPECT_EQ(r.reviewcarry, 0);
    EXPECT_EQ(r.stamina, 10);
    EXPECT_EQ(r.skills[SKILL_PACE], 10);
    EXPECT_EQ(r.pacefatigue, 0);
}

TEST_F(Skills, FatiguePerReview)
{
    // Stamina skill 10: base 2.0, d = 2.0 x 5 / 45 = 14563 (16.16).
    struct Case { uint32_t review; int32_t level; uint32_t period; int32_t carry; int32_t x; int32_t carryleft; };
    // Level 0 multiplies by 1.2 and level 1 by 1.5; the second period turns 1.2 into 1.2 + 0.3 =
    // 1.5, hence the same 21845. In the carry case the 1.0 goes onto the base before scaling: 3.0
    // x 5 / 45 = 21845, and x 1.2 gives 26214. That case also uses up one t of carry, 30000 -
    // 20220 = 9780, while a carry equal to t is left whole.
    const Case cases[] = {
        {2, 0, 0, 0, 17476, 0},          // 14563 x 1.2, rounded up
        {2, 1, 0, 0, 21845, 0},          // x 1.5
        {2, 0, 1, 0, 21845, 0},          // second period: k + k/4
        {1, 0, 0, 0, 4369, 0},           // review option 1: a quarter
        {2, 0, 0, 30000, 26214, 30000 - 60 * 337},   // a carry past t adds 1.0
        {2, 0, 0, 20220, 17476, 20220},  // not past t = 60 x (2700 >> 3)
    };
    for (const Case& c : cases) {
        matchstate.periodlength = 2700;
        matchstate.squadreview = c.review;
        matchstate.periodnumber = c.period;
        // Working on a copy keeps the fixture's record untouched, so fatigue does not add up from
        // case to case.
        PlayerMatchRecord r = rec(0, 3);
        r.reviewcarry = c.carry;
        aidrainstamina(&r, c.level);
        EXPECT_EQ(r.pacefatigue, c.x) << c.review << c.level << c.period << c.carry;
        EXPECT_EQ(r.staminafatigue, c.x);
        EXPECT_EQ(r.reviewcarry, c.carryleft);
    }
}

TEST_F(Skills, FatigueNeverTakesPaceOrStaminaBelowFour)
{
    matchstate.squadreview = 3;
    matchstate.periodlength = 2700;
    matchstate.periodnumber = 1;
    PlayerMatchRecord& r = rec(0, 3);
    r.skills[SKILL_STAMINA] = 0;   // the fastest to tire
    int lost = 0;
    for (int i = 0; i < 400; i++)
        lost += aidrainstamina(&r, 1);
    EXPECT_EQ(r.skills[SKILL_PACE], 4);
    EXPECT_EQ(r.stamina, 4);
    // Both started at 10 and stop at 4, so each has lost 6. The recorded losses must match the
    // real drop, since the half-time recovery gives points back from them.
    EXPECT_EQ(r.pacelost, 6);
    EXPECT_EQ(r.staminalost, 6);
    EXPECT_GE(lost, 6);
}

TEST_F(Skills, ReviewDrainsOnlyInPlayAndNotTheKeeperInHisArea)
{
    matchstate.squadreview = 2;
    matchstate.periodlength = 2700;
    PlayerContext* keeper = matchstate.teams[0].players[0];
    // This puts him close to the goal at negative z, inside the area where the review spares a
    // keeper.
    teamfixture::place(keeper, 0, -2400);
    // The stopped state has to come first: fatigue accumulates, so after a review in play player 5
    // could no longer be expected at zero.
    matchstate.restartkind = 3;
    aireviewsquad(0);
    EXPECT_EQ(keeper->matchrec->pacefatigue, 0);
    EXPECT_EQ(matchstate.teams[0].players[5]->matchrec->pacefatigue, 0);
    matchstate.restartkind = 9;
    aireviewsquad(0);
    EXPECT_EQ(keeper->matchrec->pacefatigue, 0);
    EXPECT_GT(matchstate.teams[0].players[5]->matchrec->pacefatigue, 0);
}

TEST_F(Skills, InjuryAndTheSpeedsItLeaves)
{
    PlayerContext* p = matchstate.teams[0].players[5];
    aiinjureplayer(p);
    EXPECT_EQ(p->matchrec->skills[SKILL_PACE], 2);
    EXPECT_EQ(p->matchrec->pacemax, 4);
    EXPECT_TRUE(p->matchrec->recflags & REC_INJURED);
    // The injured pace reads as 3.0 in 16.16, and setmoveparams carries it into the movement's
    // base speed. Player 6, unhurt with skill 10, still reads his speed from the pace table.
    EXPECT_EQ(aigetpace(p->matchrec), 3 * FX_ONE);
    setmoveparams(p);
    EXPECT_EQ(p->mover.basespeed, 3 * FX_ONE);
    EXPECT_EQ(aigetpace(matchstate.teams[0].players[6]->matchrec), aispeedtable(SPEEDTABLE_PACE)[10]);
}

TEST_F(Skills, StaminaPercentStaysWithinItsRange)
{
    // The percentage is stamina spent, not stamina left, measured from the maximum down to the
    // floor of 4: for 16 and 10 it is 6 of 12, so 50. A maximum of 4 or less leaves no range and
    // gives 0, 19 and 2 would be 17 of 15 and is held at 100, and stamina above the maximum gives
    // 0.
    struct Case { uint8_t max; uint16_t stamina; int32_t percent; };
    const Case cases[] = {{16, 16, 0}, {16, 4, 100}, {16, 10, 50}, {4, 2, 0}, {3, 3, 0},
                          {19, 2, 100}, {10, 14, 0}};
    for (const Case& c : cases) {
        PlayerMatchRecord r{};
        r.staminamax = c.max;
        r.stamina = c.stamina;
        EXPECT_EQ(aigetstamina(&r), c.percent) << int(c.max) << " " << c.stamina;
    }
}

TEST_F(Skills, HalfTimeRecovery)
{
    PlayerMatchRecord& r = rec(1, 2);
    r.staminamax = 16;
    r.stamina = 12;
    r.staminalost = 4;
    r.pacemax = 14;
    r.skills[SKILL_PACE] = 11;
    r.pacelost = 3;
    r.reviewcarry = 77;
    // Only half the lost stamina returns, 2 of 4, so 12 becomes 14 and 2 stay on the books. Lost
    // pace returns in full, 11 + 3 = 14.
    airecoverstamina(1);
    EXPECT_EQ(r.stamina, 14);
    EXPECT_EQ(r.staminalost, 2);
    EXPECT_EQ(r.skills[SKILL_PACE], 14);
    EXPECT_EQ(r.pacelost, 0);
    EXPECT_EQ(r.reviewcarry, 0);
}

TEST_F(Skills, SprintEffortBuildsExhaustsAndRecovers)
{
    PlayerContext* p = matchstate.teams[0].players[5];
    PlayerMatchRecord& r = *p->matchrec;
    matchstate.simticks = 2;
    matchstate.teams[0].levels[1] = 1;
    EXPECT_EQ(aisprinteffort(p), 0);   // not sprinting at all
    r.stamina = 4;                     // limit 4 x 8 + 296 = 328, at least 360
    r.sprintleft = 1000;
    int steps = 0;
    // The step bound only keeps a sprint that never exhausts from looping forever.
    while (aisprinteffort(p) && steps < 1000)
        steps++;
    EXPECT_EQ(steps, 120);   // 3 a step: 120 steps reach 360
    EXPECT_EQ(r.sprintused, 360);
    EXPECT_TRUE(r.recflags & REC_EXHAUSTED);
    // The loop makes 121 calls, 120 granted and one refused, and the refused one still adds its 2
    // ticks. The earlier call without a sprint added none.
    EXPECT_EQ(r.reviewcarry, 2 * 121);
    r.sprintleft = 0;
    // Recovery takes 90 calls, which fits 4 a step: after 89 there are 360 - 356 = 4 left.
    // Exhaustion is lifted only when the count is back at zero, not as soon as it falls under the
    // limit.
    for (int i = 0; i < 89; i++)
        aisprinteffort(p);
    EXPECT_TRUE(r.recflags & REC_EXHAUSTED);
    aisprinteffort(p);
    EXPECT_EQ(r.sprintused, 0);
    EXPECT_FALSE(r.recflags & REC_EXHAUSTED);
}

TEST_F(Skills, HandicapsUnderModeOne)
{
    struct Case { uint8_t a, b; int32_t h0, h1; };
    // Each team is lifted to the better average, but at least to 10: 7 and 9 get 3 and 1, 8
    // against 12 gets 4, and 13 against 11 gives the second team 2.
    const Case cases[] = {{12, 12, 0, 0}, {10, 10, 0, 0}, {7, 9, 3, 1}, {8, 12, 4, 0}, {13, 11, 0, 2}};
    for (const Case& c : cases) {
        setup();
        matchstate.handicapmode = 1;
        // The averages run over all twenty records.
        for (int s = 0; s < MATCHSQUAD; s++) {
            std::memset(rec(0, s).skills, c.a, SKILLCOUNT);
            std::memset(rec(1, s).skills, c.b, SKILLCOUNT);
        }
        EXPECT_EQ(aiteamskillaverage(0), c.a);
        aisethandicaps(0);
        EXPECT_EQ(matchstate.teamrecords[0].handicap, c.h0) << int(c.a) << "/" << int(c.b);
        EXPECT_EQ(matchstate.teamrecords[1].handicap, c.h1) << int(c.a) << "/" << int(c.b);
    }
}

TEST_F(Skills, RebuildAppliesFormHandicapSpreadAndBoosts)
{
    // The database skills come from the player records: all zero here, so
    // every skill starts at 2.
    rec(0, 1).form = 3;
    matchstate.teamrecords[0].handicap = 1;
    matchstate.teamsetup[0].flags = SETUPBOOST_2 | SETUPBOOST_1;
    // The floor of 2 applies before the additions; clamping only the final sum would give 0 + 3 +
    // 1 + 2 + 2 = 8 instead of 10.
    airecomputeskills(0, 1, 1, 0);
    // 2 + 3 form + 1 handicap + 2 set-up + 2 extra for an outfield player.
    EXPECT_EQ(rec(0, 1).skills[0], 10);
    EXPECT_EQ(rec(0, 1).skills[SKILL_PACE], 9);   // the handicap leaves pace alone
    EXPECT_EQ(rec(0, 0).skills[0], 2);            // the keeper: no boosts, no form drawn
}

TEST_F(Skills, LopsidedScoreBoostComesAndGoes)
{
    MatchState& m = matchstate;
    m.optionflags = MATCHOPT_ADAPTIVEHANDICAP;
    m.periodkind = PERIOD_SECONDHALF;
    m.periodlength = 2700;   // u = 137: one goal counts between 137 and 274 seconds left
    m.handicapmode = 1;      // no form
    m.score[0] = 0;
    m.score[1] = 1;
    struct Step { uint32_t elapsed; bool boost; };
    // Changes land on multiples of 16 seconds. At 2416 there are 284 seconds left, too many; 2431
    // is inside the window but between checks, so the boost waits for 2432. At 2570 only 130 are
    // left, yet it lasts until the check at 2576.
    const Step steps[] = {{2416, false}, {2431, false}, {2432, true}, {2560, true}, {2570, true}, {2576, false}};
    for (const Step& s : steps) {
        m.elapsed = s.elapsed;
        aiadapthandicaps();
        EXPECT_EQ((m.teams[1].teamflags & TEAMFLAG_BOOST) != 0, s.boost) << s.elapsed;
        EXPECT_EQ(m.teams[0].teamflags & TEAMFLAG_BOOST, 0u);
        if (s.elapsed == 2432) {
            EXPECT_EQ(rec(1, 1).skills[0], 4);   // database 2, +2
            EXPECT_EQ(rec(1, 0).skills[0], 2);   // not the keeper
        }
    }
    // Losing the boost brings the skill back to its database value.
    EXPECT_EQ(rec(1, 1).skills[0], 2);
    // Three goals count at any time of the second half, never in the first.
    m.score[1] = 3;
    m.elapsed = 32;
    aiadapthandicaps();
    EXPECT_NE(m.teams[1].teamflags & TEAMFLAG_BOOST, 0u);
    // The flag is cleared by hand so that finding it unset shows the first half grants no boost,
    // with score and clock unchanged.
    m.teams[1].teamflags = 0;
    m.periodkind = PERIOD_FIRSTHALF;
    aiadapthandicaps();
    EXPECT_EQ(m.teams[1].teamflags & TEAMFLAG_BOOST, 0u);
}

} // namespace
