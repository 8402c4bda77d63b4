// Ball-control and challenge move choice on the 22-player fixture, and the
// move records measured from the data kit.
#include <gtest/gtest.h>

#include "lib/core/memory.h"
#include "match/animation.h"
#include "match/ball.h"
#include "match/controlmoves.h"
#include "animkit.h"
#include "teamfixture.h"
#include "testarena.h"

namespace {

using teamfixture::place;
using teamfixture::player;

struct ControlMoves : ::testing::Test {
    void SetUp() override
    {
        teamfixture::resetfordecisions();
        aiinitcontrolmoves();
    }
    static void refresh()
    {
        teamfixture::setball(aiball.position.x, aiball.position.y, aiball.position.z);
        teamfixture::refreshtables();
    }
    // A footballer who may start a move: free, upright, computer-steered.
    static PlayerContext* ready(int team, int i, int32_t x, int32_t z)
    {
        PlayerContext* f = player(team, i);
        place(f, x, z);
        f->flags |= PFLAG_INTERRUPTIBLE;
        return f;
    }
    ControllerRecord pad{};
};

TEST_F(ControlMoves, HumanControlWithTheBallBesideHimTakesTheMoveOnTheBallsSide)
{
    // The holder stands beside him facing upfield: class 3, list 0 (257).
    for (int32_t bx : {60, -60}) {
        teamfixture::resetfordecisions();
        aiinitcontrolmoves();
        PlayerContext* f = ready(0, 6, 0, 0);
        f->control = &pad;
        PlayerContext* h = player(1, 7);
        place(h, bx * 2, 0);
        h->mover.course = 300;
        teamfixture::setball(bx, 0, 0);
        aiball.holder = h;
        refresh();
        int32_t behind = 0;
        ASSERT_EQ(aidirectionclass(f, h, &behind), 3);
        ASSERT_EQ(aistartcontrolmove(f, 0, 1), 1) << bx;
        EXPECT_EQ(f->state, 257);
        // On his right (heading below a half turn from his course): move B.
        EXPECT_EQ(aipendingmove(f), bx > 0 ? 2 : 1) << bx;
        EXPECT_EQ(aimovekind(f), 0);
        EXPECT_EQ(aimoveclass(f), 3);
        EXPECT_TRUE(aiisincontrolmove(f));
        // Already in a move: nothing new starts.
        EXPECT_EQ(aistartcontrolmove(f, 0, 1), 0);
    }
}

TEST_F(ControlMoves, DirectionClassByBearingAndFacing)
{
    PlayerContext* f = player(0, 6);
    PlayerContext* o = player(1, 6);
    struct Case {
        int32_t ox, oz, ofacing, ocourse, fcourse, cls, behind;
    } cases[] = {
        {0, 200, 512, 0, 200, 1, 1},    // in front, facing him: head on
        {0, 200, 0, 0, 200, 2, 1},      // in front, his back to him
        {0, 200, 256, 0, 200, 3, 1},    // in front, side on
        {0, 60, 256, 0, 10, 0, 1},      // close, side on, running the same way
        {0, 60, 256, 0, 100, 3, 1},     // the same, courses apart
        {0, -200, 512, 0, 0, 2, 0},     // behind him, facing the same way
    };
    for (const Case& c : cases) {
        place(f, 0, 0);
        place(o, c.ox, c.oz);
        f->mover.animfacing = 0;
        f->mover.course = c.fcourse;
        o->mover.animfacing = c.ofacing;
        o->mover.course = c.ocourse;
        refresh();
        int32_t behind = -1;
        EXPECT_EQ(aidirectionclass(f, o, &behind), c.cls) << c.ox << "," << c.oz << " facing " << c.ofacing;
        EXPECT_EQ(behind, c.behind) << c.oz;
    }
    int32_t behind = -1;
    EXPECT_EQ(aidirectionclass(f, nullptr, &behind), 4);
    EXPECT_EQ(behind, 0);
}

TEST_F(ControlMoves, AComputerFootballerReachesTheBallFrom288)
{
    PlayerContext* h = player(1, 7);
    place(h, 0, 300);
    teamfixture::setball(0, 0, 300);
    aiball.holder = h;
    for (int32_t d : {289, 288}) {
        PlayerContext* f = ready(0, 6, 0, 300 - d);
        refresh();
        ASSERT_EQ(f->mover.toball.distance, d);
        const ControlOption* c = aichoosecontrolmove(f, nullptr, CONTROLLIST_ANY, CONTROLMODE_ANY);
        if (d == 289) {
            EXPECT_EQ(c, nullptr);
        } else {
            // Nothing meets the ball within 48 from so far: the special move.
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->state, 260);
        }
    }
}

TEST_F(ControlMoves, EqualTimingEachLaterCandidateReplacesTheBestOnHalfTheDraws)
{
    PlayerContext* f = ready(0, 6, 0, 0);
    teamfixture::setball(0, 0, 20);
    refresh();
    // Three options with the same moves (and so the same fit).
    const ControlOption* all = aicontroloptions();
    const ControlOption* c[3] = {&all[3], &all[7], &all[11]};
    int wins[3] = {};
    airandomseed(7);
    for (int k = 0; k < 2000; k++) {
        int32_t near = -1;
        const ControlOption* w = aipickbestmove(f, 3, c, &near);
        for (int i = 0; i < 3; i++)
            wins[i] += w == c[i];
    }
    EXPECT_NEAR(wins[0], 500, 90);
    EXPECT_NEAR(wins[1], 500, 90);
    EXPECT_NEAR(wins[2], 1000, 100);
    // A ball beyond every reach by more than 48: no candidate.
    teamfixture::setball(0, 0, 200);
    refresh();
    int32_t near = -1;
    EXPECT_EQ(aipickbestmove(f, 3, c, &near), nullptr);
}

TEST_F(ControlMoves, OptionTableAndTheMatchesOwnCopy)
{
    // Spot checks of the shipped table: list, mode, class -> state, moves, kind.
    struct Row {
        int list, mode, cls;
        int32_t state;
        int a, b, kind;
    } rows[] = {{0, 0, 0, 257, 7, 8, 0}, {0, 2, 3, 257, 1, 2, 0}, {1, 1, 1, 256, 22, 22, 1},
                {2, 0, 0, 258, 18, 17, 2}, {2, 1, 2, 259, 16, 16, 2}, {2, 2, 3, 256, 21, 21, 2},
                {3, 0, 0, 260, 0, 0, 3}};
    for (const Row& r : rows) {
        const ControlOption& o = CONTROLOPTIONTABLE[(r.list * 3 + r.mode) * 4 + r.cls];
        EXPECT_EQ(o.state, r.state) << r.list << r.mode << r.cls;
        EXPECT_EQ(o.movea, r.a);
        EXPECT_EQ(o.moveb, r.b);
        EXPECT_EQ(o.flags >> CONTROLOPT_KINDSHIFT, r.kind);
        EXPECT_EQ(o.moveclass, r.cls);
    }
    EXPECT_EQ(CONTROLOPTIONTABLE[36].flags & CONTROLOPT_MOVE0, 1);   // list 3, class 0
    EXPECT_EQ(CONTROLOPTIONTABLE[37].flags & CONTROLOPT_MOVE0, 0);
    // A challenge phase written in one match is gone in the next, and the
    // shipped table never changes.
    PlayerContext* f = player(0, 6);
    aisetcurrentoption(f, &aicontroloptions()[12]);
    aisetmovephase(f, 1);
    EXPECT_EQ(aimovephase(f), 1);
    EXPECT_EQ(CONTROLOPTIONTABLE[12].flags & CONTROLOPT_PHASE, 0);
    aiinitcontrolmoves();
    EXPECT_EQ(aimovephase(f), 0);
    // The commentary's approach is the option kind.
    EXPECT_EQ(aigetmoveapproach(f), 1);
    f->challengework = 0;
    EXPECT_EQ(aigetmoveapproach(f), 0);
}

#if defined(VAROVM_MOTIONGEN)

const animkit::Kit& moveskit()
{
    static const animkit::Kit k = animkit::build();
    return k;
}

TEST(ControlMoveKit, MeasuredFromTheKitTheSameInEveryMatch)
{
    closeanimations();
    const bool memory = testarenaup();
    ASSERT_TRUE(memory);
    ASSERT_FALSE(moveskit().block.empty());
    auto load = [] {
        return initanimations(moveskit().bank.data(), uint32_t(moveskit().bank.size()), moveskit().block.data(),
                              uint32_t(moveskit().block.size()), "aiseqs.tbi", nullptr, nullptr);
    };
    ASSERT_EQ(load(), 1);
    aiinitcontrolmoves();
    ControlMoveRecord first[CONTROLMOVES];
    for (int i = 0; i < CONTROLMOVES; i++)
        first[i] = *aicontrolmoverecord(i);
    for (int i = 1; i < CONTROLMOVES; i++) {
        const ControlMoveRecord& r = first[i];
        EXPECT_EQ(r.anim, CONTROLMOVEANIMS[i]) << i;   // every one is in the kit
        EXPECT_TRUE(isanimavailable(r.anim)) << r.anim;
        EXPECT_GT(r.nearreach, 0) << r.anim;
        EXPECT_GT(r.neartime, 0) << r.anim;
        EXPECT_LE(r.nearreach, r.farreach) << r.anim;
    }
    // A match without the animations measures nothing; the next match with
    // them measures the same again.
    closeanimations();
    aiinitcontrolmoves();
    EXPECT_EQ(aicontrolmoverecord(9)->nearreach, 0);
    ASSERT_EQ(load(), 1);
    aiinitcontrolmoves();
    for (int i = 0; i < CONTROLMOVES; i++) {
        const ControlMoveRecord& r = *aicontrolmoverecord(i);
        EXPECT_EQ(r.anim, first[i].anim);
        EXPECT_EQ(r.nearreach, first[i].nearreach);
        EXPECT_EQ(r.fartime, first[i].fartime);
    }
    closeanimations();
}

#endif

} // namespace
