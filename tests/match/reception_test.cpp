// Ball reception and the loose-ball chase: the control kinds of the kit,
// the control kind's choice without flicker, when the chase ends at once,
// the impulses the chase reads, the chest control turned down behind him,
// and the gathering of a loose ball at his feet.
#include <gtest/gtest.h>

#include <vector>

#include "match/animation.h"
#include "match/ball.h"
#include "match/engine.h"
#include "match/impulse.h"
#include "match/reception.h"
#include "match/strike.h"
#include "animkit.h"
#include "teamfixture.h"

using namespace teamfixture;

namespace {

class Reception : public ::testing::Test {
protected:
    void SetUp() override { resetinplay(); }
    void TearDown() override { pendingtrace = nullptr; }
};

// Kinds 3/7 and 2/6 are drawn at random; once one of a pair is held it stays.
TEST_F(Reception, ControlKindDoesNotFlicker)
{
    PlayerContext* p = player(0, 6);
    place(p, 0, 0);
    aiball.velocity = {0, 0, 4 * FX_ONE};   // travelling along +z (heading 0)
    struct Case {
        int32_t carry;           // where the ball lands, seen from him
        int32_t lx, lz;
        int32_t a, b;            // the pair
    };
    // Side 0 carries toward +z: o = 0, the landing point behind the travel
    // (a beyond 128): kinds 3 or 7. Side 1 carries toward -z: o = 4: 2 or 6.
    for (int team = 0; team < 2; team++) {
        PlayerContext* q = player(team, 6);
        place(q, 0, 0);
        aiball.landingpoint = {0, 0, -400};
        matchstate.teams[1 - team].chaser = nullptr;
        const int32_t a = team == 0 ? 7 : 2, b = team == 0 ? 3 : 6;
        for (uint32_t seed = 1; seed < 20; seed++) {
            airandomseed(seed);
            const int32_t first = aichoosecontrolkind(q, -1);
            EXPECT_TRUE(first == a || first == b) << team << " " << first;
            for (int i = 0; i < 10; i++)
                EXPECT_EQ(aichoosecontrolkind(q, first), first) << team;
        }
    }
}

// The chase ends at once while his countdown runs, in a shoot-out, in
// practice kind 3, when someone holds the ball and outside play.
TEST_F(Reception, ChaseEndsAtOnce)
{
    struct Case {
        const char* what;
        int32_t countdown;
        uint32_t period;
        int32_t gametype, practice;
        bool holder;
        int32_t restart;
        bool ends;
    };
    const Case cases[] = {
        {"chasing", 0, PERIOD_FIRSTHALF, 0, 0, false, 9, false},
        {"countdown", 5, PERIOD_FIRSTHALF, 0, 0, false, 9, true},
        {"shoot-out", 0, PERIOD_SHOOTOUT, 0, 0, false, 9, true},
        {"practice 3", 0, PERIOD_FIRSTHALF, GAMETYPE_PRACTICE, 3, false, 9, true},
        {"practice 2", 0, PERIOD_FIRSTHALF, GAMETYPE_PRACTICE, 2, false, 9, false},
        {"held", 0, PERIOD_FIRSTHALF, 0, 0, true, 9, true},
        {"out of play", 0, PERIOD_FIRSTHALF, 0, 0, false, 5, true},
    };
    for (const Case& c : cases) {
        resetinplay();
        PlayerContext* p = player(0, 6);
        place(p, 0, -900);
        setball(0, 0, 0);
        setplayerstate(p, 906, 0, 0);
        p->countdown = c.countdown;
        matchstate.periodkind = c.period;
        matchstate.gametype = c.gametype;
        matchstate.practice.practicekind = static_cast<uint32_t>(c.practice);
        aiball.holder = c.holder ? player(1, 3) : nullptr;
        matchstate.restartkind = c.restart;
        p->handler(p);
        EXPECT_EQ(p->state != 906, c.ends) << c.what;
    }
    matchstate.practice.practicekind = 0;
}

// A keeper's kind-2 impulse with a code other than 0 ends the chase at its
// next step; a kind-3 impulse with code 1 puts the chaser into phase 4 (the
// high ball) whatever his phase; other codes only move him on from phase 3.
TEST_F(Reception, ChaseReadsImpulses)
{
    struct Case {
        int32_t kind, code, fromphase;
        int32_t state, phase;
    };
    const Case cases[] = {
        {IMPULSE_KEEPER, 1, 3, 0, -1}, {IMPULSE_KEEPER, 0, 7, 906, 7}, {IMPULSE_CHASE, 1, 7, 906, 4},
        {IMPULSE_CHASE, 1, 3, 906, 4},  {IMPULSE_CHASE, 4, 3, 906, 6},   {IMPULSE_CHASE, 4, 7, 906, 7},
    };
    for (const Case& c : cases) {
        resetinplay();
        PlayerContext* p = player(0, 6);
        place(p, 0, -900);
        setball(0, 0, 0);
        // A high ball: its 142 crossing far ahead and far from him.
        aiball.apexheight = 300;
        aiball.flightstep = 0;
        aiball.highcrossstep = 90;
        aiball.highcrosspoint = {0, 142, 900};
        aiball.lowcrossstep = 100;
        aiball.lowcrosspoint = {0, 85, 1000};
        setplayerstate(p, 906, c.fromphase, 0);
        p->mover.totarget.distance = 1800;   // far from where he was running
        p->mover.prevballdist = 2000;        // the ball comes nearer
        aisendimpulse(p, c.code, c.kind, c.kind == IMPULSE_KEEPER ? 3 : 1);
        p->handler(p);
        if (c.state == 0) {
            EXPECT_NE(p->state, 906) << c.kind << " " << c.code;
        } else {
            EXPECT_EQ(p->state, c.state) << c.kind << " " << c.code;
            EXPECT_EQ(p->statearg, c.phase) << c.kind << " " << c.code << " from " << c.fromphase;
        }
        EXPECT_EQ(aiimpulsewaiting(p, nullptr, nullptr), 0);   // read and spent
    }
}

// In 897 a computer player whose heading to the ball at the contact is more
// than 242 off the direction his team attacks gives the chest control up.
TEST_F(Reception, ChestControlBehindHimIsGivenUp)
{
    for (int32_t bz : {-60, 60}) {
        resetinplay();
        PlayerContext* p = player(0, 6);   // attacks toward +z
        place(p, 0, 0);
        const PitchVector at = {0, 80, bz};
        aiplaceball(&at, 0, 0);
        setball(0, 80, bz);
        aiball.apexheight = 80;
        setplayerstate(p, 897, 1, 0);
        aisetstrikeanim(&p->strike, 242, 0, 40, 0);
        p->handler(p);
        EXPECT_EQ(p->state == 897, bz > 0) << bz;
    }
}

// A loose ball at his feet, not moving away: he gathers it and receives it
// (903); a ball too high or out of his reach is not gathered.
TEST_F(Reception, GathersTheLooseBall)
{
    struct Case {
        int32_t y, dist;
        bool gathered;
    };
    const Case cases[] = {{0, 30, true}, {0, 120, false}, {120, 30, false}};
    for (const Case& c : cases) {
        resetinplay();
        PlayerContext* p = player(0, 6);
        place(p, 0, -1500);
        const PitchVector at = {0, c.y, -1500 + c.dist};
        aiplaceball(&at, 0, 0);
        setball(at.x, at.y, at.z);
        aiball.apexheight = c.y;
        p->mover.prevballdist = c.dist;
        setplayerstate(p, 906, 3, 0);
        p->handler(p);
        EXPECT_EQ(p->state == 903 || aiballholder() == p, c.gathered) << c.y << " " << c.dist;
    }
}

// The queued kicker waiting for a pass kicks it when it arrives; a ball
// that has not come near him by then is let go, and the slot is freed.
TEST_F(Reception, QueuedKickerMeetsThePass)
{
    for (int32_t dist : {20, 400}) {
        resetfordecisions();
        aiinittimedqueue();
        MatchTeamBlock& t = matchstate.teams[0];
        PlayerContext* p = player(0, 7);
        place(p, 0, 0);
        setball(0, 0, dist);
        aiball.flightstep = 0;
        aiball.landingstep = 0;   // arriving now
        t.queuedkicker = p;
        t.queuedkickkind = 2;
        matchstate.ballclaimant = p;
        setplayerstate(p, 911, 0, 1);
        EXPECT_EQ(p->statearg, 6);
        p->handler(p);
        EXPECT_EQ(t.queuedkicker, nullptr) << dist;
        EXPECT_EQ(p->state == 896, dist < 48) << dist;
    }
}

#if defined(VAROVM_MOTIONGEN)

// Measured from the kit's animations every control kind has frames to its
// contact and a reach.
TEST(KitControl, ControlAnimsAreMeasured)
{
    ASSERT_TRUE(animkit::loadshared());
    aiinitcontrolanims();
    const int32_t ids[CONTROLKINDS] = {517, 515, 519, 529, 518, 516, 520, 528, 521, 522};
    const uint32_t flags[CONTROLKINDS] = {7, 7, 5, 7, 7, 7, 5, 7, 3, 3};
    for (int k = 0; k < CONTROLKINDS; k++) {
        const ControlAnim& c = aicontrolanim(k);
        EXPECT_EQ(c.anim, ids[k]) << k;
        EXPECT_EQ(c.flags, flags[k]) << k;
        EXPECT_GT(c.frames, 0) << k;
        EXPECT_GT(c.contactdist, 0) << k;
    }
    closeanimations();
}

// Every animation the off-the-ball and reception states play is in the kit,
// and each but standing has its event mark.
TEST(KitControl, AnimationsTheStatesPlayAreInTheKit)
{
    ASSERT_TRUE(animkit::loadshared());
    std::vector<int32_t> ids = {10,  11,  37,  38,  39,  49,  62,  63,  113, 242, 243, 5,   6,   523, 517, 515,
                                519, 529, 518, 516, 520, 528, 521, 522, 526, 527, 36};
    for (int32_t id = 106; id <= 117; id++)
        ids.push_back(id);
    for (int32_t id = 120; id <= 128; id++)
        ids.push_back(id);
    for (int32_t id : ids) {
        EXPECT_TRUE(isanimavailable(id)) << id;
        EXPECT_EQ(resolveanim(id), id) << id;
        EXPECT_GE(animfirstevent(id), 0) << id;
    }
    EXPECT_TRUE(isanimavailable(458));
    closeanimations();
}

#endif

} // namespace
