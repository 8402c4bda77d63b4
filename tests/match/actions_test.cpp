// Outfield actions: the empty state, the push and knock past giving up, the
// avoidance query, the glide onto a target, and (with the kit) the kick
// state striking the ball at the animation's contact; a contact that is now
// places the ball at its own height.
#include <gtest/gtest.h>

#include "match/actions.h"
#include "match/animation.h"
#include "match/ball.h"
#include "match/engine.h"
#include "match/playerquery.h"
#include "match/strike.h"
#include "animkit.h"
#include "teamfixture.h"
#include "match/passrating.h"

using namespace teamfixture;

namespace {

class Actions : public ::testing::Test {
protected:
    void SetUp() override { resetinplay(); }
    void TearDown() override { pendingtrace = nullptr; }

    // Player 5 of team 0 at the centre spot on his way to (0, 500) at speed,
    // the ball coming down at (0, 300): the player being moved.
    static PlayerContext* runnertofar()
    {
        PlayerContext* p = player(0, 5);
        place(p, 0, 0);
        p->mover.target = {0, 0, 500};
        p->mover.velocity.distance = 2 * FX_ONE;
        setball(0, 0, 300);
        matchstate.currentplayer = p;
        return p;
    }
};

TEST_F(Actions, EmptyStateKeepsThePlayer)
{
    PlayerContext* p = player(0, 4);
    setplayerstate(p, 898, 0, 1);
    for (int i = 0; i < 500; i++) {
        p->statetime = i;
        p->handler(p);
    }
    EXPECT_EQ(p->state, 898);
}

// 901 and 909 give up after 61 ticks without reaching the ball.
TEST_F(Actions, PushAndKnockPastGiveUp)
{
    for (int32_t state : {901, 909}) {
        for (int32_t ticks : {60, 61}) {
            resetinplay();
            PlayerContext* p = player(0, 4);
            place(p, 0, 0);
            setball(0, 0, 400);
            aiball.holder = p;
            setplayerstate(p, state, 0, 0);
            p->statetime = ticks;
            p->handler(p);
            EXPECT_EQ(p->state == state, ticks < 61) << state << " " << ticks;
        }
    }
}

// The avoidance query for the player being moved.
TEST_F(Actions, FindPathOccupiedPointWayAndSpeed)
{
    struct Case {
        const char* what;
        int32_t speed;           // 16.16
        int via;                 // heading for a via point
        int32_t otherx, otherz;  // the team-mate
        int32_t targetz;
        int result;
        bool who;
        int32_t pointx, pointz;  // expected point, when he has one to take
    };
    const Case cases[] = {
        // A team-mate 30 from his point takes it.
        {"occupied", 2 * FX_ONE, 0, 0, 120, 150, 1, true, 0, 82},   // 38 in front of the mate, toward him
        {"slow", FX_ONE - 1, 0, 0, 120, 150, 0, false, 0, 150},
        {"nobody near", 2 * FX_ONE, 0, 600, 600, 150, 0, false, 0, 150},
    };
    for (const Case& c : cases) {
        resetinplay();
        PlayerContext* p = player(0, 5);
        PlayerContext* q = player(0, 6);
        place(p, 0, 0);
        place(q, c.otherx, c.otherz);
        p->mover.target = {0, 0, c.targetz};
        p->mover.velocity.distance = c.speed;
        matchstate.currentplayer = p;
        PitchVector point{};
        PlayerContext* who = nullptr;
        EXPECT_EQ(findpath(&point, &who), c.result) << c.what;
        EXPECT_EQ(who != nullptr, c.who) << c.what;
        if (c.result == 1 || c.who) {
            EXPECT_EQ(point.x, c.pointx) << c.what;
            EXPECT_EQ(point.z, c.pointz) << c.what;
        }
    }

    // A player in the way of a farther point: a detour 70 beyond him, at
    // the edge of the cone he fills, result 0.
    resetinplay();
    PlayerContext* p = runnertofar();
    PlayerContext* o = player(1, 3);
    place(o, 0, 100);
    PitchVector point{};
    PlayerContext* who = nullptr;
    EXPECT_EQ(findpath(&point, &who), 0);
    EXPECT_EQ(who, o);
    const int32_t cone = zoneangle(54, 100);
    PitchVector expect{};
    calcpointahead(&o->mover.target, &expect, 70, cone);
    EXPECT_EQ(point.x, expect.x);
    EXPECT_EQ(point.z, expect.z);

    // The kick-off half rule: his point beyond the half-way line comes back
    // to 32 inside his own half, result 1.
    resetinplay();
    matchstate.restartkind = RESTART_KICKOFF;
    p = player(1, 5);   // side 1 defends positive z
    place(p, 0, 200);
    p->mover.target = {0, 0, -50};
    p->mover.velocity.distance = 2 * FX_ONE;
    setball(0, 0, 0);
    matchstate.currentplayer = p;
    EXPECT_EQ(findpath(&point, &who), 1);
    EXPECT_EQ(point.z, 32);
    EXPECT_EQ(who, nullptr);

    // Nobody being moved: nothing.
    matchstate.currentplayer = nullptr;
    point = {7, 7, 7};
    EXPECT_EQ(findpath(&point, &who), 0);
    EXPECT_EQ(point.x, 7);
}

// The reach of the avoidance search: a player 134 away on either axis, or
// nearer on both, is gone round when he stands in the way; one a unit
// beyond, or beyond the approximate length of 134, is not.
TEST_F(Actions, FindPathReachEdges)
{
    struct Case {
        int32_t dx, dz;
        bool seen;
    };
    const Case cases[] = {
        {134, 0, true},  {-134, 0, true},  {0, 134, true},  {0, -134, true},
        {122, 16, true}, {-16, -122, true},  // both sides short, but their bits apart
        {135, 0, false}, {0, -135, false}, {100, 100, false},
    };
    for (const Case& c : cases) {
        for (int team : {0, 1}) {
            resetinplay();
            PlayerContext* p = player(0, 5);
            PlayerContext* q = player(team, 6);
            place(p, 40, -60);
            place(q, 40 + c.dx, -60 + c.dz);
            p->mover.target = {40 + 4 * c.dx, 0, -60 + 4 * c.dz};
            p->mover.velocity.distance = 2 * FX_ONE;
            setball(40, 0, -60);
            matchstate.currentplayer = p;
            PitchVector point{};
            PlayerContext* who = nullptr;
            EXPECT_EQ(findpath(&point, &who), 0) << c.dx << " " << c.dz;
            EXPECT_EQ(who == q, c.seen) << c.dx << " " << c.dz << " team " << team;
        }
    }
}

// Two players filling the same cone either side of his way: the first in the
// walk's order is gone round, his own team before the other, and within a
// team the earlier in the list.
TEST_F(Actions, FindPathTakesTheFirstOfEqualCones)
{
    struct Case {
        int teama, ia, teamb, ib;   // a stands left, b right, of his way
    };
    const Case cases[] = {{0, 6, 1, 3}, {1, 3, 0, 6}, {1, 2, 1, 7}, {1, 7, 1, 2}, {0, 9, 0, 1}};
    for (const Case& c : cases) {
        resetinplay();
        runnertofar();
        PlayerContext* a = player(c.teama, c.ia);
        PlayerContext* b = player(c.teamb, c.ib);
        place(a, -12, 100);
        place(b, 12, 100);
        PitchVector point{};
        PlayerContext* who = nullptr;
        EXPECT_EQ(findpath(&point, &who), 0);
        const bool afirst = c.teama != c.teamb ? c.teama == 0 : c.ia < c.ib;
        EXPECT_EQ(who, afirst ? a : b) << c.teama << ":" << c.ia << " " << c.teamb << ":" << c.ib;
    }
}

// Of two players whose aimed points lie within 32, only the nearer to his
// point glides; at equal distances neither; with no active opponent nobody.
TEST_F(Actions, GlideLeavesTheSpotToTheNearer)
{
    struct Case {
        int32_t mine, theirs;   // totarget distances
        int32_t apart;          // between the aimed points
        int expect;
    };
    const Case cases[] = {
        {20, 25, 10, 1}, {25, 20, 10, 0}, {20, 20, 10, 0}, {20, 10, 32, 0}, {20, 10, 33, 1}, {40, 10, 100, 0},
    };
    for (const Case& c : cases) {
        resetinplay();
        PlayerContext* p = player(0, 5);
        PlayerContext* o = player(1, 5);
        place(p, 0, 0);
        place(o, 500, 0);
        p->mover.target = {0, 0, c.mine};
        p->mover.totarget = {c.mine, 0, c.mine, 0};
        o->mover.target = {c.apart, 0, c.mine};
        o->mover.totarget = {c.theirs, 0, 0, 0};
        matchstate.teams[1].inpossession = o;
        EXPECT_EQ(aiglidetotarget(p, 2), c.expect) << c.mine << " " << c.theirs << " " << c.apart;
        EXPECT_EQ(p->mover.pushticks != 0, c.expect == 1);
    }
    resetinplay();
    PlayerContext* p = player(0, 5);
    p->mover.totarget = {10, 0, 10, 0};
    matchstate.teams[1].inpossession = nullptr;
    EXPECT_EQ(aiglidetotarget(p, 2), 0);
}

// Fills the stack below the caller with a pattern, so that a value the
// code under test leaves unset reads as the pattern rather than as whatever
// an earlier call left there (a pointer, with address randomisation a
// different one in every process).
[[gnu::noinline]] void paintactionsstack(uint8_t pattern)
{
    volatile uint8_t area[16384];
    for (uint8_t& b : const_cast<uint8_t(&)[16384]>(area))
        b = pattern;
}

// A kick whose contact is now brings the ball to the contact point at once:
// across the pitch only, at the height the ball already had, whatever the
// stack held. Linked machines placed it at different heights and fell out
// of step.
TEST_F(Actions, AKickWithItsContactNowPlacesTheBallAtItsOwnHeight)
{
    for (const int32_t height : {0, 20}) {
        for (const uint8_t pattern : {0x00, 0x5A, 0xA5}) {
            resetinplay();
            PlayerContext* p = player(0, 5);
            place(p, 0, -600);
            setball(10, height, -590);
            aiclearstrike(&p->strike, p);
            p->strike.anim = 1;   // any kick animation
            p->strike.contacttime = 0;
            p->strike.contactdist = 24;
            p->strike.contactheading = 0;
            const PitchVector here = playerposition(p);
            PitchVector want{0, height, 0};
            calcpointahead(&here, &want, 24, 0);
            paintactionsstack(pattern);
            setplayerstate(p, 896, 0, 1);
            EXPECT_EQ(aiball.placepoint.x, want.x) << height << " " << int(pattern);
            EXPECT_EQ(aiball.placepoint.z, want.z) << height << " " << int(pattern);
            EXPECT_EQ(aiball.placepoint.y, height) << "pattern " << int(pattern);
        }
    }
}

#if defined(VAROVM_MOTIONGEN)

// The kick state starts the prepared kick, cuts the update at its contact
// and the ball is struck at the animation's contact frame; the player then
// returns to his default state.
TEST(KitKick, StrikeAppliedAtTheContact)
{
    ASSERT_TRUE(animkit::loadshared([](MotionChannel*) { onstrikeevent(); }));
    resetinplay();
    aiinittimedqueue();
    PlayerContext* p = player(0, 5);
    place(p, 0, -600);
    p->mover.x16 = 0;
    p->mover.z16 = -600 * FX_ONE;
    resetmotionchannel(&p->motion, 1);
    const TargetVector aim = {1200, 0, 1200, 0};
    aipreparestrike(&p->strike, &aim, nullptr, 0, -1, 0, 2, 0, 0);
    const int32_t contact = p->strike.contacttime;
    ASSERT_GT(contact, 0);
    PitchVector at{};
    const PitchVector here = playerposition(p);
    calcpointahead(&here, &at, static_cast<int32_t>(p->strike.contactdist & STRIKE_DISTMASK),
                   p->strike.contactheading);
    aiplaceball(&at, 0, 0);
    setball(at.x, 0, at.z);
    aisetballholder(p, 0);

    setplayerstate(p, 896, 0, 1);
    EXPECT_EQ(p->statearg, 4);
    EXPECT_TRUE(p->strike.flags & STRIKE_STARTED);
    const MatchTimerQueue& q = aigettimedqueue();
    ASSERT_EQ(q.count, 1);
    EXPECT_EQ(q.slots[q.head].remaining, contact * FX_ONE);   // the update is cut at the contact

    int32_t ticks = 0;
    for (; ticks < 240 && p->state == 896; ticks++) {
        matchstate.currentplayer = p;
        advanceanimclock(FX_ONE);
        advancemotion(&p->motion, &p->mover);
        matchstate.simticks = 1;
        matchstate.matchticks += 1;
        aiballupdate();
        p->statetime++;
        if (aiball.owner == p && !(p->strike.flags & STRIKE_STARTED)) {
            EXPECT_GE(ticks + 1, contact);
        }
        p->handler(p);
    }
    EXPECT_EQ(aiball.owner, p);             // struck
    EXPECT_EQ(aiballholder(), nullptr);     // and let go
    EXPECT_NE(p->state, 896);               // back to his default state
    closeanimations();
    pendingtrace = nullptr;
}

#endif

} // namespace
