// The goalkeeper's planning and states on scripted flights: shots launched
// at his goal from fixture positions, with the data kit's animations, the
// ball walking its path and the keeper's own update each tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lib/core/memory.h"
#include "match/animation.h"
#include "match/ball.h"
#include "match/engine.h"
#include "match/impulse.h"
#include "match/restarts.h"
#include "match/eventbus.h"
#include "match/keeper.h"
#include "match/keepertables.h"
#include "match/matchstate.h"
#include "match/movement.h"
#include "animkit.h"
#include "teamfixture.h"
#include "testarena.h"

using namespace teamfixture;

namespace {

#if defined(VAROVM_MOTIONGEN)

int events18 = 0;

class KeeperKit : public ::testing::Test {
protected:
    PlayerContext* k = nullptr;        // team 0's keeper, defending the goal at negative z
    PlayerContext* shooter = nullptr;  // an opponent
    int32_t L = 0;                     // half length

    void SetUp() override
    {
        const bool memory = testarenaup();
        ASSERT_TRUE(memory);
        closeanimations();
        resetfordecisions();
        ASSERT_FALSE(animkit::shared().block.empty());
        ASSERT_EQ(initanimations(animkit::shared().bank.data(), uint32_t(animkit::shared().bank.size()), animkit::shared().block.data(),
                                 uint32_t(animkit::shared().block.size()), "aiseqs.tbi", nullptr, nullptr),
                  1);
        measurekeepertables();
        aiinittimedqueue();
        aiclearevents();
        events18 = 0;
        aiaddeventhandler(18, [](int) { events18++; });
        L = matchstate.pitch.halflength;
        airesetstats();   // the speed tables
        for (PlayerContext& q : matchstate.players)
            setmoveparams(&q);
        k = player(0, 0);
        shooter = player(1, 9);
        stand(k, 0, -L + 60, 0);
        setplayerstate(k, STATE_KEEPERDEFAULT, 0, 0);
        states.assign(1, k->state);
    }
    void TearDown() override
    {
        closeanimations();
        aiclearevents();
        aisetskeletonsource(nullptr);
        pendingtrace = nullptr;
    }

    void stand(PlayerContext* p, int32_t x, int32_t z, int32_t facing)
    {
        place(p, x, z);
        p->mover.x16 = x * FX_ONE;
        p->mover.z16 = z * FX_ONE;
        p->mover.facing = facing;
        resetmotionchannel(&p->motion, 1);
    }

    // The shooter strikes the ball from a point with a velocity (whole units a tick).
    void shoot(PitchVector from, int32_t vx, int32_t vy, int32_t vz)
    {
        aiplaceball(&from, 0, 0);
        aiball.holder = nullptr;
        aiball.prevholder = shooter;
        aiballlaunch(shooter, {vx * FX_ONE, vy * FX_ONE, vz * FX_ONE}, 0, 0, 0);
        setball(aiball.position.x, aiball.position.y, aiball.position.z);
    }

    // One tick of the match for the ball and the keeper; the states he went
    // through are collected.
    void tick()
    {
        matchstate.simticks = 1;
        matchstate.matchticks += 1;
        advanceanimclock(FX_ONE);
        advancemotion(&k->motion, &k->mover);
        aiballupdate();
        setball(aiball.position.x, aiball.position.y, aiball.position.z);
        seen = aiball.velocity;
        updatekeeper(k);
        if (states.empty() || states.back() != k->state)
            states.push_back(k->state);
    }
    void run(int ticks)
    {
        for (int i = 0; i < ticks; i++)
            tick();
    }
    bool went(int32_t state) const
    {
        for (int32_t s : states)
            if (s == state)
                return true;
        return false;
    }
    std::string path() const
    {
        std::string out;
        for (int32_t s : states)
            out += " " + std::to_string(s);
        return out;
    }
    std::vector<int32_t> states;
    PitchVector seen{};   // the ball's velocity as the keeper's update found it
};

// Shots at the goal he can reach: he dives (or stands) to the ball, catches
// it, counts the save and goes on holding it.
TEST_F(KeeperKit, CatchesShotsAtHisGoal)
{
    struct Shot {
        int32_t vx, vy, vz;
    };
    for (const Shot& s : {Shot{3, 4, -28}, Shot{0, 5, -28}, Shot{3, 5, -20}, Shot{-5, 4, -24}}) {
        SetUp();
        shoot({0, 0, -L + 1000}, s.vx, s.vy, s.vz);
        run(120);
        const std::string where = path() + " for " + std::to_string(s.vx) + "," + std::to_string(s.vy);
        ASSERT_GE(states.size(), 3u) << where;
        EXPECT_GE(states[1], KEEPER_FIRSTDIVE) << where;   // straight into a save
        EXPECT_TRUE(went(641)) << where;
        EXPECT_EQ(aiball.holder, k) << where;
        EXPECT_NE(aiball.flags & BALL_INHANDS, 0) << where;
        EXPECT_EQ(matchstate.teamrecords[0].keepertakes, 1u) << where;
        EXPECT_EQ(matchstate.teamrecords[1].shotsontarget, 1u) << where;
        EXPECT_EQ(events18, 1) << where;
    }
}

// A parry sends the ball off along the hands' movement, a quarter of its
// own speed kept, within the row's speed bounds; a ball with no speed at
// all goes off the way he faces.
TEST_F(KeeperKit, AParryDeflectsWithinItsSpeedBounds)
{
    const PitchVector at = {0, 40, -L + 100};
    aiplaceball(&at, 0, 0);
    const DiveRow* r = keeperdiverow(652);
    ASSERT_NE(r->handvel[0], 0);
    setplayerstate(k, 652, 2, 0);
    k->actwork[0] = r->anim;
    k->motion.startheading = 0;
    aiball.velocity = {0, 0, -10 * FX_ONE};
    aikeeperdeflect(k);
    const PitchVector& v = aiball.flight.launchvelocity;
    EXPECT_NEAR(fxlength(&v), r->param2 * FX_ONE, FX_ONE / 8);   // the hands are quick: the upper bound
    EXPECT_EQ(v.x < 0, r->handvel[0] < 0);

    // Slower hands and a ball that had stopped: within the bounds, as the
    // hands and the lift give it.
    aiplaceball(&at, 0, 0);
    const DiveRow* slow = keeperdiverow(656);
    setplayerstate(k, 656, 2, 0);
    k->actwork[0] = slow->anim;
    aiball.velocity = {0, 0, 0};
    aikeeperdeflect(k);
    // The hands' speed as the match's square root gives it.
    const int32_t m = fxsqrt(uint32_t(slow->handvel[0] * slow->handvel[0]) << 16) >> 16;
    ASSERT_EQ(slow->handvel[1], 0);
    // Half as fast again as the hands across and the lift up, brought
    // within the row's bounds when it falls outside them.
    PitchVector given = {-3 * m * FX_ONE / 2 * (slow->handvel[0] < 0 ? 1 : -1), 3 * slow->handvel[4] * FX_ONE / 2, 0};
    const int32_t length = fxlength(&given);
    const double bounded = double(std::clamp(length, slow->param1 * FX_ONE, slow->param2 * FX_ONE)) / length;
    const std::string hands = "hands " + std::to_string(slow->handvel[0]) + " lift " + std::to_string(slow->handvel[4]) +
                              ", bounds " + std::to_string(slow->param1) + ".." + std::to_string(slow->param2);
    EXPECT_NEAR(v.x, given.x * bounded, FX_ONE / 8) << hands;
    EXPECT_NEAR(v.y, given.y * bounded, FX_ONE / 8) << hands;
    EXPECT_NEAR(v.z, 0, FX_ONE / 8);

    aiplaceball(&at, 0, 0);
    setplayerstate(k, 648, 1, 0);
    k->mover.facing = 256;
    aiball.velocity = {0, 0, 0};
    aikeeperdeflect(k);
    const PitchVector& w = aiball.flight.launchvelocity;
    EXPECT_NEAR(w.x, 5 * FX_ONE, FX_ONE / 8);   // the catch row's lower bound, along his facing
    EXPECT_NEAR(w.z, 0, FX_ONE / 8);
}

// While he makes a save his team's active player is told to leave the ball.
TEST_F(KeeperKit, ASaveTellsHisActivePlayer)
{
    PlayerContext* mate = player(0, 5);
    k->team->inpossession = mate;
    shoot({0, 0, -L + 1000}, 3, 4, -28);
    for (int i = 0; i < 60 && k->state < KEEPER_FIRSTDIVE; i++) {
        tick();
        k->team->inpossession = mate;   // the team update would keep him
    }
    ASSERT_GE(k->state, KEEPER_FIRSTDIVE) << path();
    int32_t kind = 0, code = 0;
    EXPECT_EQ(aiimpulsewaiting(mate, &kind, &code), 1);
    EXPECT_EQ(kind, IMPULSE_KEEPER);
    EXPECT_EQ(code, 1);
}

// With the handling bar set he may only use the low saves, which punch: the
// ball goes back the way it came, each component held to a quarter unit.
TEST_F(KeeperKit, APunchReversesTheBallSlowly)
{
    k->team->handlingbarred = 1;
    shoot({0, 0, -L + 1000}, 0, 5, -28);
    // Straight into the save he plans as the ball is struck (left to his
    // guard, he would first go to meet it at his feet).
    int32_t dive = -1;
    ASSERT_EQ(plansave(k, &dive), 1);
    setplayerstate(k, dive, 0, 0);
    for (int i = 0; i < 120 && !(k->state >= KEEPER_FIRSTDIVE && k->statearg == 3); i++)
        tick();
    const PitchVector incoming = seen;
    ASSERT_EQ(k->statearg, 3) << path();
    const DiveRow* r = nullptr;
    for (int32_t st : states)
        if (keeperdiverow(st))
            r = keeperdiverow(st);
    ASSERT_NE(r, nullptr) << path();
    ASSERT_GE(r->savekind, 5) << path();
    const PitchVector& out = aiball.flight.launchvelocity;
    EXPECT_EQ(out.x, std::clamp(-incoming.x, -16384, 16384));
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, std::clamp(-incoming.z, -16384, 16384));
    EXPECT_EQ(std::abs(out.z), 16384);   // the shot came in fast
    EXPECT_EQ(aiball.owner, k);
}

// A save he starts and that the ball never reaches (it is taken away) plays
// out and leaves him guarding again, the ball untouched.
TEST_F(KeeperKit, ASaveThatMissesReturnsToGuarding)
{
    shoot({0, 0, -L + 1000}, 3, 4, -28);
    for (int i = 0; i < 60 && k->state < KEEPER_FIRSTDIVE; i++)
        tick();
    ASSERT_GE(k->state, KEEPER_FIRSTDIVE) << path();
    // The dive has started; the ball is put down far away, at rest.
    for (int i = 0; i < 80 && k->statearg < 2; i++)
        tick();
    ASSERT_EQ(k->statearg, 2) << path();
    const PitchVector away = {1500, 0, 0};
    aiplaceball(&away, 0, 0);
    const int32_t launches = aiball.launchcount;
    run(120);
    EXPECT_EQ(states.back(), STATE_KEEPERDEFAULT) << path();
    EXPECT_EQ(aiball.holder, nullptr);
    EXPECT_EQ(aiball.launchcount, launches);
    EXPECT_EQ(aiball.position.x, 1500);
    EXPECT_EQ(matchstate.teamrecords[0].keepertakes, 0u);
}

// Asked again in the same tick, the shot question answers for the ball as it
// stands: struck again, wide of the post or back on target, the answer
// follows the new flight.
TEST_F(KeeperKit, TheShotAnswerFollowsTheBallWithinAnUpdate)
{
    shoot({0, 0, -L + 1000}, 0, 4, -28);
    EXPECT_EQ(isshotongoal(k), 1);
    shoot({0, 0, -L + 1000}, 20, 4, -28);   // far wide of the post
    EXPECT_EQ(isshotongoal(k), 0);
    shoot({0, 0, -L + 1000}, 0, 4, 28);     // away from his goal
    EXPECT_EQ(isshotongoal(k), 0);
    shoot({0, 0, -L + 1000}, 0, 4, -28);
    EXPECT_EQ(isshotongoal(k), 1);
}

// A plan belongs to one flight: struck again, the ball gets a new one.
TEST_F(KeeperKit, APlanLastsOneFlight)
{
    shoot({0, 0, -L + 1000}, 3, 4, -28);
    int32_t dive = -1;
    ASSERT_EQ(plansave(k, &dive), 1);
    const KeeperPointPlan first = keeperplans(0).intercept;
    EXPECT_EQ(first.serial, aiball.launchcount);
    EXPECT_EQ(first.valid, 1);
    // The same flight a tick later: the stored point is kept.
    tick();
    keeperplans(0).intercept.point.x += 1;   // a mark to see it reused
    EXPECT_EQ(plansave(k, &dive), 1);
    EXPECT_EQ(keeperplans(0).intercept.point.x, first.point.x + 1);
    // Struck again toward the other post: planned anew.
    stand(k, 0, -L + 60, 0);
    shoot({0, 0, -L + 1000}, -5, 4, -24);
    EXPECT_EQ(plansave(k, &dive), 1);
    EXPECT_EQ(keeperplans(0).intercept.serial, aiball.launchcount);
    EXPECT_LT(keeperplans(0).intercept.point.x, 0);
}

// A catch refused for a ball at rest stays refused for the flight; a ball
// still on its way with no rest ahead is looked at again each step.
TEST_F(KeeperKit, ARefusedCatchStaysRefusedUntilTheBallIsStruck)
{
    const PitchVector spot = {0, 0, -L + 400};
    aiplaceball(&spot, 0, 0);
    setball(spot.x, spot.y, spot.z);
    PitchVector s, p;
    int32_t t;
    EXPECT_EQ(plancatch(k, 648, &s, &p, &t), 0);
    KeeperCatchPlan& plan = keeperplans(0).catches[0];
    EXPECT_EQ(plan.serial, aiball.launchcount);
    EXPECT_EQ(plan.valid, 0);
    EXPECT_EQ(plan.used, 0);
    plan.start = {7, 0, 7};   // a mark: a reused refusal leaves it
    EXPECT_EQ(plancatch(k, 648, &s, &p, &t), 0);
    EXPECT_EQ(plan.start.x, 7);
    // Struck again: a new flight, examined anew (a lob he can take).
    shoot({0, 0, -L + 500}, 0, 9, -3);
    EXPECT_EQ(plancatch(k, 648, &s, &p, &t), 1);
    EXPECT_EQ(plan.serial, aiball.launchcount);
    EXPECT_EQ(plan.valid, 1);
    EXPECT_NE(plan.start.x, 7);

    // A long high ball while he may not handle it: refused, but not stored,
    // since it is still on its way with no rest in sight.
    SetUp();
    k->team->handlingbarred = 1;
    shoot({0, 0, 0}, 0, 9, -14);
    ASSERT_FALSE(aipathmarkahead(&aiball.flight, aiball.flight.stamps[STAMP_REST]));
    EXPECT_EQ(plancatch(k, 648, &s, &p, &t), 0);
    EXPECT_NE(keeperplans(0).catches[0].serial, aiball.launchcount);
}

// A catch's start is worked out again when anything it stands on changes,
// not only the flight: the same lob struck twice, with the keeper-turn option
// set in between, puts him on the other side of the ball's crossing.
TEST_F(KeeperKit, TheCatchStartFollowsTheKeeperTurnOption)
{
    PitchVector s1, s2, p1, p2;
    int32_t t;
    shoot({0, 0, -L + 500}, 0, 9, -3);
    ASSERT_EQ(plancatch(k, 648, &s1, &p1, &t), 1);
    matchstate.optionflags |= MATCHOPT_KEEPERTURN;
    shoot({0, 0, -L + 500}, 0, 9, -3);
    const int planned = plancatch(k, 648, &s2, &p2, &t);
    matchstate.optionflags &= ~MATCHOPT_KEEPERTURN;
    ASSERT_EQ(planned, 1);
    EXPECT_EQ(p2.x, p1.x);
    EXPECT_EQ(p2.z, p1.z);
    EXPECT_TRUE(s2.x != s1.x || s2.z != s1.z);
    EXPECT_NEAR(s1.x + s2.x, 2 * p1.x, 2);
    EXPECT_NEAR(s1.z + s2.z, 2 * p1.z, 2);
}

// A catch row keeps the crossing of its hands' height that it found on the
// flight, or that there was none. Tick after tick, over flights that cross
// the height rising first, again after a bounce, and low ones that never get
// up to the hands (on a path that runs on beyond its first few ticks, and
// on one that runs into the net), the kept answer must plan as a fresh walk
// of the path does, also once the rising crossing is behind the ball.
TEST_F(KeeperKit, AKeptCrossingPlansAsAFreshWalk)
{
    struct Flight {
        PitchVector from;
        int32_t vx, vy, vz;
    };
    int planned = 0, none = 0;
    for (const Flight& c : {Flight{{0, 0, -L + 500}, 0, 9, -3}, Flight{{60, 0, -L + 900}, 1, 12, -8},
                            Flight{{0, 0, -L + 700}, 0, 6, -9}, Flight{{-40, 0, -L + 300}, 0, 14, -2},
                            Flight{{30, 0, -L + 1200}, 0, 2, -12}, Flight{{-90, 0, -L + 400}, 1, 1, -9},
                            Flight{{0, 0, -L + 2600}, 0, 17, -12}, Flight{{40, 0, -L + 3000}, 0, 19, -14}}) {
        SetUp();
        shoot(c.from, c.vx, c.vy, c.vz);
        const int32_t flight = aiball.launchcount;
        int kept = 0;
        for (int i = 0; i < 300 && aiball.launchcount == flight; i++) {
            for (int32_t state : {648, 649, 650, 651}) {
                KeeperCatchPlan& cp = keeperplans(0).catches[state - KEEPER_FIRSTCATCH];
                PitchVector s1{}, p1{}, s2{}, p2{};
                int32_t t1 = 0, t2 = 0;
                kept += cp.crossing.launch == flight;
                none += cp.crossing.launch == flight && cp.crossing.none;
                cp.used = 1;
                const KeeperCatchPlan before = cp;
                const int a = plancatchrow(k, state, &s1, &p1, &t1);
                // The same row again from the same plan with nothing kept,
                // the kept answer put back afterwards so that it ages with
                // the flight. A refusal kept for the flight is the same too.
                const KeeperCatchPlan after = cp;
                cp = before;
                cp.crossing.launch = -1;
                const int b = plancatchrow(k, state, &s2, &p2, &t2);
                ASSERT_EQ(a, b) << "tick " << i << " row " << state;
                EXPECT_TRUE(cp.serial == after.serial && cp.used == after.used && cp.valid == after.valid)
                    << "tick " << i << " row " << state;
                cp = after;
                if (a) {
                    planned++;
                    EXPECT_EQ(t1, t2) << "tick " << i << " row " << state;
                    EXPECT_TRUE(p1.x == p2.x && p1.y == p2.y && p1.z == p2.z) << "tick " << i << " row " << state;
                    EXPECT_TRUE(s1.x == s2.x && s1.z == s2.z) << "tick " << i << " row " << state;
                }
            }
            matchstate.simticks = 1;
            matchstate.matchticks += 1;
            aiballupdate();
            setball(aiball.position.x, aiball.position.y, aiball.position.z);
        }
        EXPECT_GT(kept, 20) << c.from.z;
    }
    EXPECT_GT(planned, 0);
    EXPECT_GT(none, 20);
}

// When the catch rows are not asked for a ball he could still take, each of
// them would have refused and kept nothing: tick after tick of a long roll
// toward his goal (its rest coming into sight on the way, when the rows
// keep their refusals and are asked) and of a high ball he may not handle.
TEST_F(KeeperKit, SkippedCatchRowsWouldHaveRefusedAndKeptNothing)
{
    struct Flight {
        PitchVector from;
        int32_t vz, vy;
        bool barred;
    };
    for (const Flight& c : {Flight{{0, 0, -L + 1100}, -5, 0, false}, Flight{{0, 0, 0}, -14, 9, true}}) {
        SetUp();
        k->team->handlingbarred = c.barred ? 1 : 0;
        shoot(c.from, 0, c.vy, c.vz);
        const int32_t flight = aiball.launchcount;
        int skipped = 0, asked = 0;
        for (int i = 0; i < 150 && aiball.launchcount == flight; i++) {
            const bool open = catchplansopen(k) != 0;
            if (!aiball.holder && !isgoingout(k)) {
                (open ? asked : skipped)++;
                for (int32_t state : {648, 649, 650, 651}) {
                    const KeeperCatchPlan& cp = keeperplans(0).catches[state - KEEPER_FIRSTCATCH];
                    const int32_t serial = cp.serial;
                    PitchVector s{}, p{};
                    int32_t t = 0;
                    const int planned = plancatchrow(k, state, &s, &p, &t);
                    if (!open) {
                        EXPECT_EQ(planned, 0) << "tick " << i << " row " << state;
                        EXPECT_EQ(cp.serial, serial) << "tick " << i << " row " << state;
                    }
                }
            }
            matchstate.simticks = 1;
            matchstate.matchticks += 1;
            aiballupdate();
            setball(aiball.position.x, aiball.position.y, aiball.position.z);
        }
        EXPECT_GT(skipped, 0) << c.from.z;
        EXPECT_TRUE(c.barred || asked > 0) << c.from.z;
    }
}

// No rush out from the other half, nor while he may not handle the ball; a
// slow ball into his area with nobody near makes one.
TEST_F(KeeperKit, RushesOnlyFromHisOwnHalfWithHands)
{
    shoot({0, 0, -L + 700}, 0, 0, -4);
    PitchVector p;
    int32_t t;
    EXPECT_EQ(planrush(k, &p, &t), 1);
    EXPECT_EQ(keeperplans(0).norush, 0);
    EXPECT_TRUE(isinpenaltyareaofend(0, &p));

    SetUp();
    k->team->handlingbarred = 1;
    shoot({0, 0, -L + 700}, 0, 0, -4);
    EXPECT_EQ(planrush(k, &p, &t), 0);
    EXPECT_EQ(keeperplans(0).norush, 1);

    SetUp();
    stand(k, 0, 200, 0);   // caught upfield
    shoot({0, 0, 400}, 0, 0, -4);
    EXPECT_EQ(planrush(k, &p, &t), 0);
    EXPECT_EQ(keeperplans(0).norush, 1);
}

// A shot that hits him on its way in is a save; one in a shoot-out, or one
// that was going wide, is not.
TEST_F(KeeperKit, TheBodyCheckCountsOnlyShotsItKeepsOut)
{
    struct Case {
        int32_t x;          // where the shot is aimed across the goal line
        uint32_t period;
        uint32_t saves;
    };
    for (const Case& c : {Case{0, PERIOD_FIRSTHALF, 1}, Case{0, PERIOD_SHOOTOUT, 0}, Case{600, PERIOD_FIRSTHALF, 0}}) {
        SetUp();
        posekit();
        matchstate.periodkind = c.period;
        stand(k, c.x / 3 - 10, -L + 200, 0);   // a leg in the ball's way
        k->team->setpieceholders[0] = k;   // he has just been relieved of the ball
        shoot({0, 0, -L + 800}, c.x / 60, 0, -30);
        const bool goalbound = aipathmarkahead(&aiball.flight, aiball.flight.stamps[STAMP_GOAL]);
        EXPECT_EQ(goalbound, c.x == 0);
        const int32_t launched = aiball.launchcount;
        for (int i = 0; i < 40; i++) {
            matchstate.simticks = 1;
            matchstate.matchticks += 1;
            aiballupdate();
            setball(aiball.position.x, aiball.position.y, aiball.position.z);
        }
        EXPECT_EQ(matchstate.teamrecords[0].keepertakes, c.saves) << c.x << " " << c.period;
        EXPECT_EQ(uint32_t(events18), c.saves);
        EXPECT_NE(aiball.launchcount, launched) << "the ball hit him " << c.x;
        EXPECT_FALSE(aipathmarkahead(&aiball.flight, aiball.flight.stamps[STAMP_GOAL]));
    }
}

// A keeper with the best reactions and the ball on his line reacts at once;
// the draw is made all the same.
TEST_F(KeeperKit, ReactionDelayOfAQuickKeeperIsNone)
{
    records[0].skills[SKILL_REACTION] = 19;
    stand(k, 0, -L + 8, 0);
    setball(0, 0, -L + 2);
    airandomseed(11);
    EXPECT_EQ(reactiondelay(k), 0);
    EXPECT_EQ(drawsmade(11), 1);
    // A slow keeper far from the ball waits a while, at most what the draw allows.
    records[0].skills[SKILL_REACTION] = 2;
    setball(0, 0, 0);
    matchstate.teams[0].levels[2] = 0;
    int32_t most = 0;
    for (int i = 0; i < 20; i++)
        most = std::max(most, reactiondelay(k));
    EXPECT_GT(most, 0);
}

TEST_F(KeeperKit, HumanSaveChoice)
{
    static constexpr int32_t D[9] = {5, 2, 3, 6, 9, 8, 7, 4, 1};
    airandomseed(5);
    const uint32_t draw = airandom();
    airandomseed(5);
    EXPECT_EQ(humansavechoice(k), D[draw % 9]);

    ControllerRecord pad{};
    k->control = &pad;
    keeperplans(0).cell = 7;
    struct Case {
        uint16_t buttons, newbuttons;
        int32_t direction;
        int32_t choice;
    };
    const Case cases[] = {
        {0, 0, 3, 7},          // no action held: the planned cell
        {0x10, 0, 3, 6},       // held with a direction
        {0x20, 0, 0, 7},       // the centre needs a fresh press
        {0x20, 0x20, 0, 5},
    };
    for (const Case& c : cases) {
        pad.buttons = c.buttons;
        pad.newbuttons = c.newbuttons;
        pad.direction = c.direction;
        EXPECT_EQ(humansavechoice(k), c.choice) << c.buttons << " " << c.direction;
    }
    k->control = nullptr;
}

TEST_F(KeeperKit, StepInForTheirFreeKickInHisThird)
{
    struct Case {
        int32_t team;       // the restart team
        int32_t z;          // the restart point
        int32_t kind;
        int expect;
    };
    const int32_t third = matchstate.pitch.thirdlines[0];
    const Case cases[] = {
        {1, third - 100, 5, 1}, {1, third + 100, 5, 0}, {0, third - 100, 5, 0}, {1, third - 100, 3, 0},
    };
    for (const Case& c : cases) {
        matchstate.restartkind = c.kind;
        matchstate.restartteam = c.team;
        aiball.restartspot = {300, 0, c.z};
        EXPECT_EQ(stepintest(k), c.expect) << c.team << " " << c.z;
        // The keeper at the other end sees it mirrored.
        matchstate.restartteam = 1 - c.team;
        aiball.restartspot = {300, 0, -c.z};
        EXPECT_EQ(stepintest(player(1, 0)), c.expect) << c.team << " " << c.z;
    }
    matchstate.restartkind = RESTART_INPLAY;
}

// Going out: a ball off over the touch line after an opponent's touch needs
// no keeper; not while its path still hits the woodwork, nor after a
// team-mate touched it last.
TEST_F(KeeperKit, GoingOutNeedsAnOpponentsTouchAndNoWoodwork)
{
    shoot({1500, 0, -L + 800}, 20, 0, -4);
    ASSERT_TRUE(aipathmarkahead(&aiball.flight, aiball.flight.stamps[STAMP_OUT]));
    EXPECT_EQ(isgoingout(k), 1);
    aiball.prevholder = player(0, 4);
    EXPECT_EQ(isgoingout(k), 0);
    aiball.prevholder = shooter;
    aiball.flight.stamps[STAMP_WOODWORK] = aiball.flight.stamps[STAMP_OUT] - 1;
    EXPECT_EQ(isgoingout(k), 0);
}

// Guarding, he goes to his point between the ball and the goal and faces
// the ball once there.
TEST_F(KeeperKit, GuardingHeTakesHisPoint)
{
    const PitchVector ball = {600, 0, -L + 1400};
    stand(shooter, ball.x, ball.z, 512);
    aiplaceball(&ball, 0, 0);
    aisetballholder(shooter, 0);
    setball(ball.x, 0, ball.z);
    stand(k, -300, -L + 20, 512);
    PitchVector point;
    aikeeperposition(k, &point);
    run(240);
    EXPECT_EQ(k->state, STATE_KEEPERDEFAULT) << path();
    const PitchVector at = {k->mover.x, 0, k->mover.z};
    TargetVector tv;
    EXPECT_LE(calcdistance(&at, &point, &tv), 8);
    EXPECT_EQ(k->mover.facing, k->mover.toball.heading);
}

// A lob dropping into his area: he goes to meet it and takes it in his hands.
TEST_F(KeeperKit, TakesALobDroppingInHisArea)
{
    shoot({0, 0, -L + 500}, 0, 9, -3);
    run(160);
    EXPECT_TRUE(went(648) || went(649) || went(650) || went(645)) << path();
    EXPECT_TRUE(went(641)) << path();
    EXPECT_EQ(aiball.holder, k) << path();
}

// The guarding point lies out from the centre of his goal line toward the
// ball by an eighth of the distance, further for a better keeper: 19 % at
// skill 19, 2 % at skill 2.
TEST_F(KeeperKit, GuardingPointGrowsWithHisSkill)
{
    const PitchVector centre = {0, 0, 0};
    aiplaceball(&centre, 0, 0);
    setball(0, 0, 0);
    struct Case {
        uint8_t skill;
        int32_t out;   // from the goal line; L / 8 = 318 without the skill
    };
    for (const Case& c : {Case{19, 378}, Case{2, 324}}) {
        records[0].skills[6] = c.skill;
        PitchVector p;
        aikeeperposition(k, &p);
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.z, -L + c.out) << int(c.skill);
    }
    // The other keeper mirrors it.
    records[11].skills[6] = 19;
    PitchVector q;
    aikeeperposition(player(1, 0), &q);
    EXPECT_EQ(q.z, L - 378);
}

// The ball out wide deep in his half: he stands at the near post's line.
TEST_F(KeeperKit, WideBallTakesHimToTheNearPost)
{
    records[0].skills[6] = 10;
    struct Case {
        int32_t x, z;
        int32_t px;
    };
    for (const Case& c : {Case{1500, -L + 500, 46}, Case{-1500, -L + 300, -47}, Case{1440, -L + 864, 45}}) {
        const PitchVector at = {c.x, 0, c.z};
        aiplaceball(&at, 0, 0);
        setball(c.x, 0, c.z);
        ASSERT_EQ(aiballwideinarea(k), 1) << c.x;
        PitchVector p;
        aikeeperposition(k, &p);
        EXPECT_EQ(p.x, c.px) << c.x;
        EXPECT_EQ(p.z, -(L - 80 - 40)) << c.x;
    }
    // Not wide enough, or up the pitch: the usual point.
    const PitchVector in = {1400, 0, -L + 500};
    aiplaceball(&in, 0, 0);
    setball(in.x, 0, in.z);
    EXPECT_EQ(aiballwideinarea(k), 0);
    const PitchVector up = {1500, 0, -L + 900};
    aiplaceball(&up, 0, 0);
    setball(up.x, 0, up.z);
    EXPECT_EQ(aiballwideinarea(k), 0);
}

// With the ball in his hands he walks to his place (never faster than 1.5,
// never with a turning animation), waits and sends the ball on.
TEST_F(KeeperKit, HoldingTheBallHeWalksThenDistributes)
{
    stand(k, 900, -L + 200, 0);   // wider than he may stand with it
    aisetballholder(k, 1);
    aiball.carrier = k;
    aisetballowner(k, 0);
    setplayerstate(k, 641, 0, 0);
    states.assign(1, k->state);
    int32_t fastest = 0;
    for (int i = 0; i < 400 && k->state == 641; i++) {
        tick();
        if (k->state != 641)
            break;
        fastest = std::max(fastest, k->mover.velocity.distance);
        EXPECT_NE(k->mover.moveflags & MOVEFLAG_CAP15, 0u);
        EXPECT_NE(k->mover.moveflags & MOVEFLAG_NOTURNANIM2, 0u);
        EXPECT_NE(aiball.flags & BALL_INHANDS, 0);
    }
    EXPECT_GT(fastest, 0) << "he walked";
    EXPECT_LE(fastest, 3 * FX_ONE / 2);
    EXPECT_LE(k->mover.x, matchstate.pitch.penaltyareahalfwidth - 320 + 8);
    EXPECT_EQ(k->state, 896) << path();   // the kick that sends it on
}

// Smothering at an attacker's feet: the attacker goes down and the keeper
// has the ball.
TEST_F(KeeperKit, TheSmotherFellsTheAttacker)
{
    PlayerContext* a = player(1, 9);
    stand(a, 0, -L + 300, 512);
    const PitchVector feet = {0, 0, -L + 300};
    aiplaceball(&feet, 0, 0);
    aisetballholder(a, 0);
    setball(feet.x, 0, feet.z);
    setplayerstate(a, 901, 0, 0);
    for (int i = 0; i < 200 && aiball.holder != k; i++) {
        tick();
    }
    EXPECT_TRUE(went(KEEPER_SMOTHERSTATE)) << path();
    EXPECT_EQ(aiball.holder, k) << path();
    EXPECT_EQ(a->state, 129);
    int32_t kind = 0, heading = 0;
    EXPECT_EQ(aiimpulsewaiting(a, &kind, &heading), 1);
    EXPECT_EQ(kind, IMPULSE_FALL);
}

// Facing a penalty he goes to the middle of his line and stays there.
TEST_F(KeeperKit, PenaltyKeeperTakesHisLine)
{
    matchstate.restartkind = RESTART_PENALTY;
    aiball.restartspot = matchstate.pitch.penaltyspots[0];
    const PitchVector spot = aiball.restartspot;
    aiplaceball(&spot, 0, 0);
    setball(spot.x, 0, spot.z);
    stand(k, 300, -L + 500, 0);
    setplayerstate(k, 643, 0, 0);
    for (int i = 0; i < 600 && k->statearg < 2; i++)
        tick();
    ASSERT_EQ(k->statearg, 2) << path();
    run(30);
    EXPECT_EQ(k->state, 643);
    EXPECT_EQ(k->mover.x, 0);
    EXPECT_EQ(k->mover.z, -(L - 32));
    EXPECT_GE(keeperplans(0).cell, 1);
    EXPECT_LE(keeperplans(0).cell, 9);
}

#endif

}  // namespace
