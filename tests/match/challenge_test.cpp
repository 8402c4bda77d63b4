// Challenges of the group-2 moves on the 22-player fixture: outcome draws by
// state and class, the keeper with the ball, fall animations, stun times,
// the referee's call and the tackles counter.
#include <gtest/gtest.h>

#include <set>

#include "lib/core/memory.h"
#include "match/animation.h"
#include "match/ball.h"
#include "match/challenge.h"
#include "match/controlmoves.h"
#include "match/engine.h"
#include "match/impulse.h"
#include "match/rules.h"
#include "animkit.h"
#include "teamfixture.h"
#include "testarena.h"

namespace {

using teamfixture::place;
using teamfixture::player;

// Plays challenges between two opponents: f, the challenger at the origin, and v, 20 units ahead
// of him with the ball on the same spot. A test picks f's move with move(), applies the challenge
// or steps the control move, and reads the result from the players' states, the foul record and
// the match counters. Outcome draws are checked by replaying a seeded generator, so the draw
// behind each result is known. KitChallenge builds on the same setup but runs whole moves with
// loaded animations, tick by tick.
struct Challenge : ::testing::Test {
    PlayerContext* f = nullptr;
    PlayerContext* v = nullptr;

    void SetUp() override
    {
        teamfixture::resetfordecisions();
        aiinittimedqueue();
        aiinitcontrolmoves();
        aiclearchallenges();
        f = player(0, 6);
        v = player(1, 8);
        place(f, 0, 0);
        place(v, 0, 20);
        teamfixture::setball(0, 0, 20);
        teamfixture::refreshtables();
    }
    // f in a move of the option at (list, mode, class) of the match's table.
    void move(int32_t state, int list, int mode, int cls)
    {
        // The option table is flat, with three modes to a list and four classes to a mode: (1, 0,
        // 2) gives (1 * 3 + 0) * 4 + 2 = 14. A mode above 2 or a class above 3 would silently pick
        // an entry of the next row.
        aisetcurrentoption(f, &aicontroloptions()[(list * 3 + mode) * 4 + cls]);
        f->state = state;
    }
    // The outcome of one challenge made after the first n draws of a seeded
    // sequence, and the first draw it made.
    int32_t outcome(uint32_t n, int32_t* first)
    {
        // Rewinds the generator to just after its first n draws. It runs twice, because peeking at
        // the draw consumes it and the challenge has to meet the same one.
        auto start = [n] {
            airandomseed(5);
            for (uint32_t i = 0; i < n; i++)
                airandom();
        };
        start();
        *first = static_cast<int32_t>(airandom() & 127);
        start();
        // The outcome is read back from v's state, so the state left by the previous challenge has
        // to go first; otherwise a challenge that does nothing would repeat the last result.
        v->state = 0;
        aiapplychallenge(f, v, 1);
        switch (v->state) {
        case 134:
            return CHALLENGE_STUMBLE;
        case 129:
            return CHALLENGE_DOWN;
        case 128:
            return CHALLENGE_FOULED;
        default:
            return CHALLENGE_NONE;
        }
    }
};

// The draw has 128 values, so skill 19 stumbles on 4 * 19 + 40 = 116 of them and skill 2 on 48.
// The sets hold distinct draws, not counts of challenges.
TEST_F(Challenge, SlidingChallengeStumblesBelowFourTimesTheReactionSkillPlus40)
{
    move(256, 1, 0, 0);
    for (uint8_t skill : {19, 2}) {
        // Skill records lie in one array, eleven to a team, so team 1's player 8 is record 19.
        teamfixture::records[v->team->teamindex * 11 + v->index].skills[SKILL_REACTION] = skill;
        std::set<int32_t> stumbles, others;
        for (uint32_t n = 0; n < 2000; n++) {
            int32_t first = 0;
            (outcome(n, &first) == CHALLENGE_STUMBLE ? stumbles : others).insert(first);
        }
        EXPECT_EQ(stumbles.size(), skill == 19 ? 116u : 48u) << int(skill);
        EXPECT_EQ(others.size(), 128u - stumbles.size()) << int(skill);
        // With as many distinct stumbling draws as the threshold, and the largest still below it,
        // they are exactly the values from 0 up to the threshold.
        EXPECT_LT(*stumbles.rbegin(), 4 * skill + 40);
    }
}

TEST_F(Challenge, ClassTwoMovesKnockDownOrDoNothing)
{
    for (int32_t state : {257, 258, 259, 260}) {
        move(state, 0, 0, 2);
        int down = 0;
        for (uint32_t n = 0; n < 1500; n++) {
            int32_t first = 0;
            const int32_t l = outcome(n, &first);
            ASSERT_TRUE(l == CHALLENGE_DOWN || l == CHALLENGE_NONE) << state;
            EXPECT_EQ(l == CHALLENGE_DOWN, first < 38) << state;
            down += l == CHALLENGE_DOWN;
        }
        // Integer division makes this 445 knock-downs, give or take 80. The check on each draw
        // alone would also pass if low draws hardly ever came up.
        EXPECT_NEAR(down, 1500 * 38 / 128, 80) << state;
    }
}

TEST_F(Challenge, TheKeeperHoldingTheBallIsAFoulOfKind4)
{
    PlayerContext* k = player(1, 0);
    place(k, 0, 20);
    teamfixture::refreshtables();
    k->team->goalkeeper = k;
    aisetballholder(k, 1);
    v = k;
    for (int32_t state : {256, 257}) {
        move(state, 0, 0, 0);
        // Set again for each move, because the challenge before it replaced this state with a
        // fall.
        k->state = 641;
        aiapplychallenge(f, k, 1);
        EXPECT_EQ(aifoul.kind, 4) << state;
        EXPECT_EQ(aifoul.victim, k);
        // The same foul brings a different fall: 257 leaves the keeper in the knocked-down state
        // 129, 256 in the fouled state 128.
        EXPECT_EQ(k->state, state == 257 ? 129 : 128);
    }
}

TEST_F(Challenge, AFoulIsCalledAndCountedAsATackle)
{
    matchstate.refereestrictness = 100;
    move(256, 2, 0, 0);   // kind 2: always a foul of kind 2, the victim brought down
    // The counter is compared with its earlier value, and the expected rise is one for any foul
    // kind except 6.
    const uint32_t before = matchstate.teamrecords[0].tackles;
    EXPECT_EQ(aiapplychallenge(f, v, 1), 1);
    EXPECT_EQ(v->state, 128);
    EXPECT_EQ(aifoul.offender, f);
    EXPECT_NE(aifoul.kind, 0);
    // The referee stopped play for the fouled team.
    EXPECT_NE(matchstate.endflags & ENDFLAG_STOPPED, 0);
    EXPECT_EQ(matchstate.restartteam, 1);
    EXPECT_EQ(matchstate.teamrecords[0].tackles, before + (aifoul.kind != 6 ? 1u : 0u));
    // The fall comes with a fall impulse and an animation of the fall table.
    int32_t kind = 0;
    EXPECT_EQ(aiimpulsewaiting(v, &kind, nullptr), 1);
    EXPECT_EQ(kind, 1);
    bool listed = false;
    // kickaux[2] carries the animation chosen for the fall, so it must match some entry of the
    // table.
    for (const FallKind& fk : FALLKINDTABLE)
        listed |= fk.anim == v->kickaux[2];
    EXPECT_TRUE(listed) << v->kickaux[2];
}

TEST_F(Challenge, NoChallengeOnATeamMateOrFromAfar)
{
    move(256, 1, 0, 0);
    EXPECT_EQ(aichallengeclose(f, player(0, 7)), 0);
    // 41 and 40 straddle the reach of the sliding move, which includes its limit.
    place(v, 0, 41);
    EXPECT_EQ(aichallengeclose(f, v), 0);
    place(v, 0, 40);
    EXPECT_EQ(aichallengeclose(f, v), 1);
    // v still stands at 40, inside the sliding reach but beyond the standing one, so only the
    // change of move turns the answer.
    move(257, 0, 0, 0);
    EXPECT_EQ(aichallengeclose(f, v), 0);   // a standing move reaches 22
}

TEST_F(Challenge, AControlMoveTakesTheLooseBallAndDribblesOn)
{
    move(257, 0, 0, 0);
    f->kickaux[0] = 7;
    // statearg is the step of the move. From 0, the three calls below take it to 1, 3 and 4, and
    // the ball is held by the last of them.
    f->statearg = 0;
    // The ball lies on f's own spot, so the second call can already take it without any motion
    // being played.
    teamfixture::setball(0, 0, 0);
    matchstate.possessionticks = 60;
    aicontrolmove(f);
    EXPECT_EQ(f->statearg, 1);
    EXPECT_EQ(teamfixture::count("cmtchallengestart"), 1);
    aicontrolmove(f);   // the ball at his foot: he takes it
    EXPECT_EQ(f->statearg, 3);
    aicontrolmove(f);
    EXPECT_EQ(f->statearg, 4);
    EXPECT_EQ(aiballholder(), f);
    EXPECT_EQ(matchstate.lastcontrolled, f);
    EXPECT_EQ(teamfixture::count("cmtsaytackle"), 1);
    f->statetime = 10;   // the move is over
    aicontrolmove(f);
    EXPECT_EQ(f->state, 905);
    EXPECT_EQ(matchstate.lastcontrolled, nullptr);
}

TEST(FallKind, EveryCombinationHasAFallAndOneIsForced)
{
    // 49 different seeds must all give 57, so this combination cannot depend on the draw.
    for (uint32_t seed = 1; seed < 50; seed++) {
        airandomseed(seed);
        EXPECT_EQ(aifallkind(0, CHALLENGE_FOULED, 0), 57);
    }
    // Four kinds, four classes and two outcomes make 32 combinations, each of which must yield a
    // listed animation.
    for (int32_t kind = 0; kind < 4; kind++)
        for (int32_t cls = 0; cls < 4; cls++)
            for (int32_t outcome : {CHALLENGE_DOWN, CHALLENGE_FOULED}) {
                const int32_t a = aifallkind(kind, outcome, cls);
                bool listed = false;
                for (const FallKind& fk : FALLKINDTABLE)
                    listed |= fk.anim == a;
                EXPECT_TRUE(listed) << kind << " " << cls << " " << outcome;
            }
}

TEST_F(Challenge, StunDuration)
{
    // Record 19 again, which belongs to v.
    auto& rec = teamfixture::records[11 + 8];
    struct Case {
        int32_t state;
        bool control, keeper;
        uint8_t skill;
        // Without control, keeper or fall, the stun shortens only at the top of the skill range:
        // 20 at 17 and below, 16 at 18, 8 at 19.
        int32_t stun;
    } cases[] = {{0, false, false, 19, 8},   {0, false, false, 18, 16}, {0, false, false, 17, 20},
                 {0, false, false, 2, 20},   {128, false, false, 2, 0}, {129, false, false, 2, 0},
                 {0, true, false, 2, 0},     {0, false, true, 2, 0}};
    ControllerRecord pad{};
    for (const Case& c : cases) {
        v->state = c.state;
        v->control = c.control ? &pad : nullptr;
        // Place 0 is what marks the keeper here; v remains the same player with the same skill
        // record.
        v->place = c.keeper ? 0 : 8;
        rec.skills[SKILL_REACTION] = c.skill;
        EXPECT_EQ(aistunduration(v), c.stun) << c.state << " " << int(c.skill);
    }
}

TEST_F(Challenge, DribblePushByMoveLetter)
{
    auto& rec = teamfixture::records[6];
    // Zero skills leave the base speeds and the base value of 45, so the table needs no skill
    // terms.
    rec.skills[SKILL_TURNING] = 0;
    rec.skills[SKILL_BALLCONTROL] = 0;
    struct Case {
        char letter;
        // Headings run 1024 to the circle. From 512, 'm' turns by -485 to 27, while 'n' turns by
        // 483 to 995, written as 995 - 1024 = -29.
        int32_t heading, speed;
    } cases[] = {{'m', 512 - 485, 10}, {'u', 512 - 485, 10}, {'n', 512 + 483 - 1024, 10}, {'o', 512 - 485, 8},
                 {'p', 512 + 483 - 1024, 8}, {'x', 512 - 385, 8}, {'{', 512 + 383 - 1024, 8}};
    for (const Case& c : cases) {
        PitchVector v{};
        int32_t value = 0;
        ASSERT_EQ(aidribblepush(c.letter, 512, f, &v, &value), 1) << c.letter;
        TargetVector want{};
        calcpolar(c.speed * FX_ONE, c.heading, &want);
        EXPECT_EQ(v.x, want.dx) << c.letter;
        EXPECT_EQ(v.z, want.dz) << c.letter;
        EXPECT_EQ(v.y, 0);
        EXPECT_EQ(value, 45);
    }
    PitchVector v{};
    int32_t value = 0;
    // 'l' and '|' are the characters just outside the range 'm' to '{', so both ends are tested
    // for refusal.
    EXPECT_EQ(aidribblepush('l', 0, f, &v, &value), 0);
    EXPECT_EQ(aidribblepush('|', 0, f, &v, &value), 0);
    // Skills: the turning skill speeds the push, ball control raises the value.
    rec.skills[SKILL_TURNING] = 19;
    rec.skills[SKILL_BALLCONTROL] = 19;
    ASSERT_EQ(aidribblepush('m', 0, f, &v, &value), 1);
    // 19 x 850 / 65536 is about 0.25, giving a speed near 12.46, and the shift drops the fraction.
    // The value below comes to about 50.2 and is cut to 50.
    EXPECT_EQ(calcdistance2d(v.x, v.z) >> 16, 12);   // 10 x (1 + 19 x 850 / 65536)
    EXPECT_EQ(value, 50);                              // (45 x 65536 + 18000 x 19) / 65536
}

#if defined(VAROVM_MOTIONGEN)

// The moves played with the kit's animations, tick by tick.
class KitChallenge : public Challenge {
protected:
    void SetUp() override
    {
        closeanimations();
        const bool memory = testarenaup();
        ASSERT_TRUE(memory);
        ASSERT_FALSE(animkit::shared().block.empty());
        Challenge::SetUp();
        ASSERT_EQ(initanimations(animkit::shared().bank.data(), uint32_t(animkit::shared().bank.size()), animkit::shared().block.data(),
                                 uint32_t(animkit::shared().block.size()), "aiseqs.tbi", nullptr, nullptr),
                  1);
        // The base SetUp made this call before the animations were opened; it is repeated now that
        // they are loaded.
        aiinitcontrolmoves();
        for (PlayerContext* q : {f, v}) {
            // The 16.16 position is filled from the whole-unit one, so both agree before the
            // motion starts to move the player.
            q->mover.x16 = q->mover.x * FX_ONE;
            q->mover.z16 = q->mover.z * FX_ONE;
            resetmotionchannel(&q->motion, 1);
        }
    }
    void TearDown() override { closeanimations(); }
    // Plays f's move until he leaves group 2; the ticks it took.
    int play(int limit)
    {
        f->statearg = 0;
        f->statetime = 0;
        int ticks = 0;
        // Ends when the state leaves 256 to 260 or at the limit. A result equal to the limit means
        // the move never finished, which is why callers expect less.
        for (; ticks < limit && f->state >= 256 && f->state <= 260; ticks++) {
            matchstate.currentplayer = f;
            // The clock and the motion advance before the move is stepped, so it sees this tick's
            // pose; statetime rises afterwards, so the first step sees 0.
            advanceanimclock(FX_ONE);
            advancemotion(&f->motion, &f->mover);
            matchstate.matchticks += 1;
            aicontrolmove(f);
            f->statetime++;
        }
        return ticks;
    }
};

TEST_F(KitChallenge, AControlMoveMeetsTheBallAtItsReachAndEnds)
{
    move(257, 0, 0, 2);
    f->kickaux[0] = 5;
    f->kickaux[1] = 1;
    const ControlMoveRecord* r = aicontrolmoverecord(5);
    ASSERT_GT(r->nearreach, 0);
    // Sends the opponent far out of reach, leaving only the ball to meet.
    place(v, 2000, 2000);
    // The ball waits at the near reach of record 5, the record named in kickaux[0]; the two
    // numbers must change together.
    teamfixture::setball(0, 0, r->nearreach);
    teamfixture::refreshtables();
    matchstate.possessionticks = 60;
    const int ticks = play(200);
    EXPECT_LT(ticks, 200) << "the move never ended";
    EXPECT_EQ(f->state, 905);
    EXPECT_EQ(aiballholder(), f);
    EXPECT_EQ(aicompletedchallenges(), 0);   // a control, not a challenge seen through
}

TEST_F(KitChallenge, ASlidingChallengeAtTheHolderEndsAndIsCounted)
{
    move(256, 1, 0, 2);
    f->kickaux[0] = 9;
    f->kickaux[1] = 1;
    const ControlMoveRecord* r = aicontrolmoverecord(9);
    // Holder and ball both stand at the near reach of record 9, so the slide meets them together.
    place(v, 0, r->nearreach);
    teamfixture::setball(0, 0, r->nearreach);
    teamfixture::refreshtables();
    aisetballholder(v, 0);
    matchstate.possessionticks = 200;
    const int ticks = play(300);
    EXPECT_LT(ticks, 300) << "the move never ended";
    EXPECT_FALSE(aiisincontrolmove(f));
    EXPECT_EQ(aicompletedchallenges(), 1);
}

#endif

} // namespace
