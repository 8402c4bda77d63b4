// Player queries on the 22-player pitch: run distances, interception, the
// receiver cone, who a human controls, challenges, carrying, sides, the kick
// records, and the strike event.
#include <gtest/gtest.h>

#include "match/ball.h"
#include "match/matchstats.h"
#include "match/playerquery.h"
#include "match/restarts.h"
#include "match/strike.h"
#include "teamfixture.h"

using namespace teamfixture;

namespace {

constexpr int32_t F(double v) { return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

class Query : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetinplay();
    }
    void TearDown() override { pendingtrace = nullptr; }
};

MoverRecord runner(int32_t speed, int32_t course)
{
    MoverRecord m{};
    m.velocity.distance = speed;
    m.course = course;
    m.basespeed = m.sprintspeed = F(8.0);
    m.accel = m.sprintaccel = F(0.0625);
    m.accelinv = m.sprintaccelinv = F(16.0);
    m.decel = F(0.125);
    m.decelinv = F(8.0);
    return m;
}

TEST_F(Query, RunDistance)
{
    struct Case {
        const char* what;
        int32_t speed, course, ticks, wanted;
        int sprint, forward, gait;
        int32_t expect;
    } cases[] = {
        {"cruise below 1.0 counts nothing", F(0.5), 0, 100, F(0.5), 0, 0, 0, 0},
        {"cruise at 2.0", F(2.0), 0, 100, F(2.0), 0, 0, 0, 200},
        {"half-turn at 6.0 loses 96 ticks", F(6.0), 512, 96, F(6.0), 0, 0, 0, 0},
        {"half-turn at 6.0, 4 ticks left", F(6.0), 512, 100, F(6.0), 0, 0, 0, 24},
        // 12 ticks braking at 1.25 on average, then 18 at 0.5.
        {"braking to 0.5 counts its cruise", F(2.0), 0, 30, F(0.5), 0, 0, 0, 24},
        {"braking all the way", F(2.0), 0, 10, F(0.5), 0, 0, 0, 13},
        // 8 ticks speeding up at 0.25 on average, then 22 at 0.5.
        {"speeding up to 0.5 counts its cruise", 0, 0, 30, F(0.5), 0, 0, 0, 13},
        {"speeding up, both ends slow", 0, 0, 4, F(0.5), 0, 0, 0, 0},
        {"sideways gait caps at 5.0", F(5.0), 0, 10, F(7.0), 0, 0, 1, 50},
        {"forward cap instead", F(7.0), 0, 10, F(7.0), 0, 1, 1, 70},
        {"base speed caps", F(8.0), 0, 10, F(10.0), 0, 0, 0, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoverRecord m = runner(c.speed, c.course);
        m.gait = c.gait;
        EXPECT_EQ(rundistance(&m, c.ticks, c.wanted, 0, c.sprint, c.forward), c.expect);
    }
    // Sprinting uses the sprint top speed.
    MoverRecord m = runner(F(6.0), 0);
    m.basespeed = F(4.0);
    m.sprintspeed = F(6.0);
    EXPECT_EQ(rundistance(&m, 10, F(9.0), 0, 1, 0), 60);
    EXPECT_LT(rundistance(&m, 10, F(9.0), 0, 0, 0), 60);
}

TEST_F(Query, InterceptNeedsAWholeSpeed)
{
    const PitchVector P = {0, 0, 500}, B = {100, 40, 0};
    PitchVector out{};
    EXPECT_EQ(predictintercept(&P, F(0.9), &B, F(2.0), F(-1.0), &out), -1);
    EXPECT_EQ(out.x, 100 + 179 * 2);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, -179);
}

TEST_F(Query, InterceptOfABallRollingAtAStandingPoint)
{
    // The speed needed falls 995, 245, ... and stops falling at 3 from tick
    // 59 on: the first tick after that, 60, is the meeting.
    const PitchVector P = {0, 0, 500}, B = {0, 0, 0};
    PitchVector out{};
    EXPECT_EQ(predictintercept(&P, F(3.0), &B, 0, F(5.0), &out), 60);
    EXPECT_EQ(out.z, 300);
    EXPECT_EQ(out.y, 0);
    // A runner behind a faster ball never meets it within 179 ticks.
    const PitchVector behind = {0, 0, -500};
    EXPECT_EQ(predictintercept(&behind, F(1.0), &B, 0, F(9.0), &out), -1);
    EXPECT_EQ(out.z, 179 * 9);
}

// The speed a runner at P needs to meet a ball from B with velocity (u, w)
// at tick k (whole units), and the meeting a scan of every tick finds.
int32_t neededat(const PitchVector& P, const PitchVector& B, int32_t u, int32_t w, int32_t k)
{
    return calcapproxlength(u + fxmul(B.x - P.x, 65536 / k), w + fxmul(B.z - P.z, 65536 / k));
}

int32_t plain(const PitchVector& P, int32_t s, const PitchVector& B, int32_t u, int32_t w)
{
    int32_t prev = 10000;
    for (int32_t k = 1; k <= INTERCEPT_TICKS; k++) {
        const int32_t n = neededat(P, B, u, w, k);
        if (n <= s && n >= prev)
            return k;
        prev = n;
    }
    return -1;
}

// The meeting and the point are those of a scan of every tick from the
// first: an estimate of where to start (the time the runner needs to reach
// the ball's line) moves or loses the meeting in one or two cases in a
// hundred over a grid like this one, so only ticks that cannot meet may be
// passed over.
TEST_F(Query, InterceptIsThatOfAScanOfEveryTick)
{
    const PitchVector B = {0, 0, 0};
    int met = 0;
    for (int32_t x = -1500; x <= 1500; x += 150)
        for (int32_t z = -1500; z <= 1500; z += 170)
            for (int32_t s = 1; s <= 9; s += 4)
                for (int32_t u = -12; u <= 12; u += 4)
                    for (int32_t w = -12; w <= 12; w += 6) {
                        const PitchVector P = {x, 0, z};
                        PitchVector out{};
                        const int32_t k = predictintercept(&P, s * FX_ONE, &B, u * FX_ONE, w * FX_ONE, &out);
                        ASSERT_EQ(k, plain(P, s, B, u, w)) << x << " " << z << " " << s << " " << u << " " << w;
                        const int32_t ticks = k > 0 ? k : INTERCEPT_TICKS;
                        ASSERT_EQ(out.x, ticks * u);
                        ASSERT_EQ(out.z, ticks * w);
                        met += k > 0;
                    }
    EXPECT_GT(met, 0);
    // Offsets beyond 16 bits, on either side of the limit.
    for (const int32_t far : {32767, 32768, -32768, -32769, 70000})
        for (const int32_t s : {1, 200, 400})
            for (const int32_t u : {-300, 0, 300}) {
                const PitchVector P = {far, 0, -far / 2};
                PitchVector out{};
                ASSERT_EQ(predictintercept(&P, s * FX_ONE, &B, u * FX_ONE, FX_ONE, &out), plain(P, s, B, u, 1))
                    << far << " " << s << " " << u;
            }
}

// A runner just fast enough, or a unit too slow, to get within reach at
// the one stretch of ticks where he comes closest: the ticks passed over as
// out of reach must be only those, whichever way the runner stands from the
// ball's line, near or far, and with the ball still.
TEST_F(Query, InterceptAtTheEdgeOfReachIsThatOfTheScan)
{
    const PitchVector B = {40, 0, -30};
    int cases = 0, met = 0;
    for (int32_t x = -2600; x <= 2600; x += 370)
        for (int32_t z = -2600; z <= 2600; z += 410)
            for (const auto& [u, w] : {std::pair{0, 0}, {3, 0}, {-5, 2}, {7, -7}, {0, 11}, {-14, -4}, {20, 9}}) {
                const PitchVector P = {x, 0, z};
                int32_t least = INT32_MAX;
                for (int32_t k = 1; k <= INTERCEPT_TICKS; k++)
                    least = std::min(least, neededat(P, B, u, w, k));
                for (int32_t s = least - 1; s <= least + 1; s++) {
                    if (s < 1)
                        continue;
                    PitchVector out{};
                    const int32_t k = predictintercept(&P, s * FX_ONE, &B, u * FX_ONE, w * FX_ONE, &out);
                    ASSERT_EQ(k, plain(P, s, B, u, w)) << x << " " << z << " " << s << " " << u << " " << w;
                    cases++;
                    met += k > 0;
                }
            }
    // Both answers turn up often at the edge.
    EXPECT_GT(met, cases / 4);
    EXPECT_LT(met, cases * 3 / 4);
}

TEST_F(Query, ReceiverCone)
{
    MatchTeamBlock* team = &matchstate.teams[0];
    const PitchVector origin = {0, 0, 0};
    // The keeper straight ahead at kind 0's preferred distance.
    place(player(0, 0), 0, 512);
    EXPECT_EQ(findreceiverincone(&origin, 0, 99, team, 0, 0), player(0, 0));
    place(player(0, 0), 0, 1280);
    for (int kind = 1; kind <= 3; kind++)
        EXPECT_EQ(findreceiverincone(&origin, 0, 99, team, kind, 1280), nullptr) << kind;

    // Two with equal scores: the earlier in the list.
    place(player(0, 4), -100, 1280);
    place(player(0, 3), 100, 1280);
    EXPECT_EQ(findreceiverincone(&origin, 0, 99, team, 1, 0), player(0, 3));
    // The key and the excluded and grounded are skipped.
    EXPECT_EQ(findreceiverincone(&origin, 0, 3, team, 1, 0), player(0, 4));
    player(0, 3)->flags |= PFLAG_GROUNDED;
    player(0, 4)->flags |= PFLAG_EXCLUDED;
    EXPECT_EQ(findreceiverincone(&origin, 0, 99, team, 1, 0), nullptr);
    player(0, 3)->flags = player(0, 4)->flags = 0;

    // Kind 3 prefers the caller's distance with kind 1's limits.
    place(player(0, 6), 0, 700);
    EXPECT_EQ(findreceiverincone(&origin, 0, 99, team, 3, 700), player(0, 6));
    EXPECT_EQ(findreceiverincone(&origin, 0, 99, team, 1, 0), player(0, 3));
    // Outside the angle limit nobody.
    EXPECT_EQ(findreceiverincone(&origin, 300, 99, team, 1, 0), nullptr);
}

TEST_F(Query, TeamMoveRunnerWinsTheCone)
{
    MatchTeamBlock* team = &matchstate.teams[0];
    const PitchVector origin = {0, 0, 0};
    place(player(0, 3), 0, 1344);   // one short of a perfect score
    place(player(0, 7), 0, 1280 + 600);   // too far, but within the halved limit
    player(0, 7)->flags |= PFLAG_TEAMMOVE;
    for (int32_t stage = 0; stage <= 4; stage++) {
        team->teammove = stage;
        PlayerContext* expect = stage == 2 || stage == 3 ? player(0, 7) : player(0, 3);
        EXPECT_EQ(findreceiverincone(&origin, 0, 99, team, 1, 0), expect) << stage;
    }
}

TEST_F(Query, ControlStaysWithTheHolder)
{
    PlayerContext* p = player(0, 5);
    ControllerRecord pad{};
    pad.player = p;
    p->control = &pad;
    matchstate.teams[0].humans = 1;
    aiball.holder = p;
    place(player(0, 6), 0, 0);
    EXPECT_EQ(chooseplayertocontrol(p), 0);
    EXPECT_EQ(p->control, &pad);
    EXPECT_EQ(pad.player, p);
}

TEST_F(Query, ControlWithoutAnOwnChaser)
{
    // The opponents have a chaser and hold the ball, the team has none: as
    // when nobody chases, the nearest outfield player to the ball takes over.
    PlayerContext* p = player(0, 5);
    ControllerRecord pad{};
    pad.player = p;
    p->control = &pad;
    MatchTeamBlock& t = matchstate.teams[0];
    t.humans = 1;
    t.queuedkicker = player(0, 9);
    place(p, 0, -800);
    place(player(0, 8), 40, 60);
    place(player(0, 0), 0, 10);   // the keeper is nearer but not an outfield player
    place(player(1, 9), 0, 30);
    setball(0, 0, 0);
    aiball.holder = player(1, 9);
    matchstate.teams[1].chaser = player(1, 9);
    t.chaser = nullptr;
    EXPECT_EQ(chooseplayertocontrol(p), 1);
    EXPECT_EQ(pad.player, player(0, 8));
    EXPECT_EQ(player(0, 8)->control, &pad);
    EXPECT_EQ(p->control, nullptr);
    EXPECT_EQ(t.queuedkicker, nullptr);
    // Now the best placed already has it.
    EXPECT_EQ(chooseplayertocontrol(player(0, 8)), 2);
}

TEST_F(Query, ControlGoesRoundAtASetPiece)
{
    MatchTeamBlock& t = matchstate.teams[0];
    t.humans = 2;
    ControllerRecord a{}, b{};
    PlayerContext* p = player(0, 9);
    a.player = p;
    p->control = &a;
    b.player = player(0, 0);
    player(0, 0)->control = &b;
    matchstate.restartkind = RESTART_THROWIN;
    matchstate.aimtaker = player(0, 10);
    matchstate.aimreceiver = p;
    // From his own index on: 9 has a controller, 10 is the taker, 0 is the
    // keeper, so 1 is next.
    EXPECT_EQ(chooseplayertocontrol(p), 1);
    EXPECT_EQ(a.player, player(0, 1));
    EXPECT_EQ(matchstate.aimreceiver, player(0, 1));
}

TEST_F(Query, ChallengeWaitsForThePossession)
{
    PlayerContext* a = player(0, 5);
    PlayerContext* b = player(1, 5);
    place(a, 0, 0);
    place(b, 0, 20);
    setball(0, 0, 5);
    b->mover.facing = 512;   // facing the ball
    aiball.holder = a;
    a->mover.velocity.distance = 0;   // standing: any challenge in reach wins
    struct Case {
        uint32_t ticks;
        int inhands, countdown;
        int32_t ballheight;
        int expect;
    } cases[] = {
        {0, 0, 0, 0, 0}, {119, 0, 0, 0, 0}, {120, 0, 0, 0, 1}, {120, 1, 0, 0, 0}, {120, 0, 3, 0, 0}, {120, 0, 0, 33, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        matchstate.possessionticks = c.ticks;
        aiball.flags = c.inhands ? BALL_INHANDS : 0;
        b->countdown = c.countdown;
        aiball.position.y = c.ballheight;
        EXPECT_EQ(challengecheck(a, b), c.expect);
    }
    EXPECT_EQ(challengecheck(a, nullptr), 0);
}

TEST_F(Query, ChallengeBySkill)
{
    PlayerContext* a = player(0, 5);
    PlayerContext* b = player(1, 5);
    PlayerMatchRecord ra{}, rb{};
    a->matchrec = &ra;
    b->matchrec = &rb;
    a->mover.velocity.distance = F(3.0);
    matchstate.possessionticks = 500;
    // Both measures are taken from the challenger B: his distance to the ball
    // minus the holder's, his ball control minus the holder's.
    struct Case {
        const char* what;
        int32_t az, bx, bz, ballz, askill, bskill, c;
    } cases[] = {
        // The challenger nearer the ball: c = difference + 2, at least 3.
        {"challenger nearer, equal skills", 0, 0, 40, 30, 10, 10, 3},
        {"challenger nearer and better", 0, 0, 40, 30, 2, 19, 19},
        {"challenger nearer, better holder", 0, 0, 40, 30, 19, 2, 3},
        // ... plus the angle's share when the two come at the ball from
        // nearly the same way (110 apart: 6).
        {"challenger nearer, from beside him", -30, 8, 0, 10, 10, 12, 10},
        // The holder nearer: c = difference - 2.
        {"holder nearer, equal skills", 0, 0, 40, 10, 10, 10, 3},
        {"holder nearer, better challenger", 0, 0, 40, 10, 2, 12, 8},
        {"holder nearer by far, better challenger", 0, 0, 80, 10, 2, 19, 15},
        {"challenger nearer by more than 32 always wins", 0, 0, 80, 60, 19, 2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(a, 0, c.az);
        place(b, c.bx, c.bz);
        setball(0, 0, c.ballz);
        b->mover.facing = b->mover.toball.heading;
        ra.skills[SKILL_BALLCONTROL] = static_cast<uint8_t>(c.askill);
        rb.skills[SKILL_BALLCONTROL] = static_cast<uint8_t>(c.bskill);
        for (uint32_t seed = 1; seed <= 32; seed++) {
            airandomseed(seed);
            const int32_t r = static_cast<int32_t>(airandom() & 15);
            airandomseed(seed);
            EXPECT_EQ(challengecheck(a, b), r + 2 < c.c ? 1 : 0) << seed;
        }
    }
    // Out of his reach (85 at level 0), or not facing the ball beyond 16:
    // nothing happens.
    place(b, 0, 100);
    setball(0, 0, 10);
    b->mover.facing = b->mover.toball.heading;
    EXPECT_EQ(challengecheck(a, b), 0);
    place(b, 0, 30);
    setball(0, 0, 10);
    b->mover.facing = 0;
    EXPECT_EQ(challengecheck(a, b), 0);
}

TEST_F(Query, CarryStep)
{
    PlayerContext* p = player(0, 5);
    PlayerMatchRecord r{};
    p->matchrec = &r;
    TargetVector out{};
    carrystep(p, &out, 64, 256);
    EXPECT_EQ(out.distance, 32);
    EXPECT_EQ(out.dx, 32);
    r.sprintleft = 100;
    carrystep(p, &out, 64, 256);
    EXPECT_EQ(out.distance, 64);
    carrystep(p, &out, 20, 0);
    EXPECT_EQ(out.distance, 40);
    EXPECT_EQ(out.dz, 40);
    r.recflags = REC_EXHAUSTED;
    carrystep(p, &out, 64, 256);
    EXPECT_EQ(out.distance, 32);
}

TEST_F(Query, PointSide)
{
    PlayerContext* p = player(0, 5);
    place(p, 100, 100);
    p->mover.facing = 0;
    const PitchVector here = {100, 0, 100}, right = {200, 0, 100}, left = {0, 0, 100}, ahead = {100, 0, 300},
                      behind = {100, 0, 0};
    EXPECT_EQ(pointside(p, &here), 1);
    EXPECT_EQ(pointside(p, &right), 0);
    EXPECT_EQ(pointside(p, &left), 1);
    EXPECT_EQ(pointside(p, &ahead), 0);
    EXPECT_EQ(pointside(p, &behind), 1);   // -512
}

TEST_F(Query, KickRecords)
{
    struct Case {
        int32_t facing;
        int keeper;
        int32_t height;
        int offground;
        int32_t kickclass, dx, dz;
        int expect;   // 1..10
    } cases[] = {
        {0, 0, 0, 1, 16, 0, 100, 4},    {0, 0, 0, 1, 64, 0, -100, 3},   {0, 0, 0, 0, 48, 0, 100, 1},
        {0, 0, 0, 0, 48, 0, -100, 5},   {0, 0, 0, 0, 16, 0, 100, 5},    {0, 0, 56, 0, 32, 0, 100, 6},
        {0, 0, 0, 0, 64, 0, 100, 7},    {0, 0, 57, 0, 64, 0, -100, 2},  {0, 0, 113, 0, 16, 0, 100, 2},
        {0, 0, 114, 0, 32, 0, 100, 4},  {0, 0, 114, 0, 32, 0, -100, 3}, {0, 1, 200, 0, 16, 0, -100, 8},
        {0, 1, 0, 0, 32, 0, 100, 9},    {0, 1, 0, 0, 64, 0, 100, 10},   {0, 1, 0, 0, 64, 0, -100, 9},
        {0, 0, 114, 0, 32, 0, 0, 4},    // no direction: never behind
    };
    for (const Case& c : cases) {
        const KickRecord* k = choosekickrecord(c.facing, c.keeper, c.height, c.offground, c.kickclass, c.dx, c.dz);
        EXPECT_EQ(k, &KICKRECORDS[c.expect - 1])
            << c.keeper << " " << c.height << " " << c.offground << " " << c.kickclass << " " << c.dz;
    }
    EXPECT_EQ(KICKRECORDS[0].touchkind, 12);
    EXPECT_EQ(KICKRECORDS[0].style, 3);
    EXPECT_EQ(KICKRECORDS[9].touchkind, 3);
    EXPECT_EQ(KICKRECORDS[9].style, 1);
}

class StrikeEvent : public Query {
protected:
    PlayerContext* p = nullptr;
    void SetUp() override
    {
        Query::SetUp();
        p = player(0, 5);
        place(p, 0, 0);
        setball(0, 0, 0);
        matchstate.currentplayer = p;
    }
    void arm(int32_t touchkind)
    {
        const TargetVector aim = {0, 0, 1000, 0};
        aipreparestrike(&p->strike, &aim, nullptr, 0, 0, 0, touchkind, 16, 0);
    }
};

TEST_F(StrikeEvent, NoneWithoutAPlayerOrAStartedStrike)
{
    matchstate.currentplayer = nullptr;
    EXPECT_EQ(onstrikeevent(), 0);
    matchstate.currentplayer = p;
    aiball.carrier = p;
    EXPECT_EQ(onstrikeevent(), 0);
    EXPECT_EQ(aiball.carrier, nullptr);   // the carry ends at the strike frame anyway
}

TEST_F(StrikeEvent, TouchKindFifteenCancels)
{
    arm(15);
    const int32_t launches = aiball.launchcount;
    EXPECT_EQ(onstrikeevent(), 0);
    EXPECT_EQ(p->strike.flags & (STRIKE_STARTED | STRIKE_PREPARED | STRIKE_STRUCK), 0);
    EXPECT_EQ(aiball.launchcount, launches);
    EXPECT_EQ(aiball.owner, nullptr);
    EXPECT_EQ(count("cmtkicksound"), 0);
}

TEST_F(StrikeEvent, KickedPassSetsTheClaimant)
{
    MatchTeamBlock& t = matchstate.teams[0];
    t.receiver = player(0, 8);
    t.queuedkicker = p;
    p->prevstate = STATE_THROWER;
    arm(2);
    EXPECT_EQ(onstrikeevent(), 1);
    EXPECT_TRUE(p->strike.flags & STRIKE_STRUCK);
    EXPECT_EQ(matchstate.ballclaimant, player(0, 8));
    EXPECT_EQ(t.queuedkicker, nullptr);
}

TEST_F(StrikeEvent, MissClearsHisClaim)
{
    arm(1);
    p->strike.anim = 268;   // a kick animation: the reach is checked
    p->strike.contacttime = 5;
    setball(200, 0, 0);
    matchstate.ballclaimant = p;
    EXPECT_EQ(onstrikeevent(), 1);
    EXPECT_EQ(matchstate.ballclaimant, nullptr);
    EXPECT_FALSE(p->strike.flags & STRIKE_STRUCK);
}

} // namespace
