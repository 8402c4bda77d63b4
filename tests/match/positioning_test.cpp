// Off-the-ball positioning and the falls: the support angle, the run into
// the box, a supporter planning again beside a team-mate's point, the fouled
// player's fall by the foul's severity, the dive option, and every fall
// ending in the default state once its animation is over (with the kit).
#include <gtest/gtest.h>
#include <cstdlib>

#include <memory>
#include <vector>

#include "match/animation.h"
#include "match/ball.h"
#include "match/formation.h"
#include "match/formationfile.h"
#include "match/impulse.h"
#include "match/positioning.h"
#include "match/referee.h"
#include "match/rules.h"
#include "match/tactics.h"
#include "animkit.h"
#include "teamfixture.h"

using namespace teamfixture;

namespace {

class Positioning : public ::testing::Test {
protected:
    void SetUp() override { resetinplay(); }
    void TearDown() override { pendingtrace = nullptr; }
};

TEST_F(Positioning, SupportAngleMovesThePointOutOfTheWay)
{
    PlayerContext* f = player(0, 5);
    PlayerContext* p = player(0, 8);
    place(p, 0, 0);
    const PitchVector target = {0, 0, 600};   // P's heading to T is 0
    enum Rule { QUARTER, PLUS, MINUS, SAME, NONE };
    struct Case {
        int32_t x, z;      // F
        int32_t matedist;
        Rule rule;
    };
    const Case cases[] = {
        {200, 0, 200, QUARTER},   // d = 256: P's heading to T plus a quarter turn
        {200, -100, 200, QUARTER},
        {30, 200, 200, PLUS},     // 0 < d < 85: c + 85
        {-30, 200, 200, MINUS},   // -85 < d <= 0: c - 85
        {0, 200, 200, MINUS},
        {150, 200, 200, MINUS},   // 85 <= d < 256: c - 85
        {-200, 50, 200, SAME},    // d <= -85: c
        {0, -200, 288, SAME},     // at 288 still
        {200, 0, 289, NONE},      // beyond 288: nothing
    };
    for (const Case& c : cases) {
        place(f, c.x, c.z);
        matchstate.teams[0].matedist[5][8] = c.matedist;
        PitchVector point = {-7, -7, -7};
        EXPECT_EQ(aisupportangle(f, p, &target, &point), c.rule == NONE ? 0 : 1) << c.x << " " << c.z;
        if (c.rule == NONE) {
            EXPECT_EQ(point.x, -7);
            continue;
        }
        const int32_t h = calcheading(c.x, c.z);
        const int32_t heading = c.rule == QUARTER ? 256 : c.rule == PLUS ? h + 85 : c.rule == MINUS ? h - 85 : h;
        PitchVector expect{};
        const PitchVector from = {0, 0, 0};
        calcpointahead(&from, &expect, 384, heading & 1023);
        EXPECT_EQ(point.x, expect.x) << c.x << " " << c.z;
        EXPECT_EQ(point.z, expect.z) << c.x << " " << c.z;
        EXPECT_EQ(point.y, 0);
    }
}

// The run into the box: on the supporter's own side of the middle, 120..552
// from it in x, and 144..576 short of the goal line, for either end.
TEST_F(Positioning, RunIntoTheBoxLandsInItsBand)
{
    const int32_t hl = matchstate.pitch.halflength;
    for (int team = 0; team < 2; team++) {
        for (int32_t side : {-1, 1}) {
            for (uint32_t seed = 1; seed <= 40; seed++) {
                resetinplay();
                airandomseed(seed);
                MatchTeamBlock& t = matchstate.teams[team];
                PlayerContext* f = player(team, 5);
                PlayerContext* p = player(team, 8);
                place(f, side * 700, 0);
                place(p, 0, 0);
                t.inpossession = p;
                t.teamflags |= 1u << 9;
                t.supportpoints[0] = {side * 900, 0, 0};
                f->lineslot = 0;
                f->statearg = 0;
                aisupportrun(f);
                const int32_t x = f->mover.target.x * side;
                const int32_t short_ = hl - f->mover.target.z * (t.side ? -1 : 1);
                EXPECT_GE(x, 120) << seed;
                EXPECT_LE(x, 552) << seed;
                EXPECT_GE(short_, 144) << seed;
                EXPECT_LE(short_, 576) << seed;
                EXPECT_EQ(f->statearg, 2);
            }
        }
    }
}

// A support point within 96 of a team-mate's aimed point: he plans again
// next step, his phase and time untouched, for as long as that stays so.
TEST_F(Positioning, SupporterBesideAMatesPointPlansAgain)
{
    MatchTeamBlock& t = matchstate.teams[0];
    PlayerContext* f = player(0, 5);
    PlayerContext* p = player(0, 8);
    place(f, 300, -400);
    place(p, 0, -2000);
    t.inpossession = p;
    t.supportpoints[1] = {400, 0, -600};
    t.matedist[5][8] = 1600;            // too far from P to move out of his way
    place(player(0, 7), 460, -620);   // aims 70 from the point
    f->lineslot = 1;
    for (int step = 0; step < 5; step++) {
        f->statearg = 0;
        f->statetime = 17;
        aisupportrun(f);
        EXPECT_EQ(f->statearg, 0) << step;
        EXPECT_EQ(f->statetime, 17) << step;
    }
    // The mate moves off: he plans and runs.
    place(player(0, 7), 2000, 2000);
    aisupportrun(f);
    EXPECT_NE(f->statetime, 17);
}

// A run held to onside, for both ends: with him onside his point goes only
// as far as 48 short of the line (a point on his own side of halfway never
// moves); an offside runner comes back to that depth, by a via point when
// his point lies behind it. The line here is the last defender's, 1000 deep.
TEST_F(Positioning, ARunIsHeldOnsideOnlyBeyondTheLine)
{
    struct Case {
        int32_t herex, here, wantedx, wanted;   // depths in his attacking direction
        int32_t expectx, expect;
        bool via;
    };
    const Case cases[] = {
        {100, -300, 300, -600, 300, -600, false},   // both in his own half
        {100, -300, 300, 2000, 300, 952, false},    // onside, the point beyond the line
        {100, 300, 300, 600, 300, 600, false},      // both onside in the other half
        {100, 300, 300, 1047, 300, 1047, false},    // 47 beyond is still onside
        {100, 2000, 300, -300, 100, 952, true},     // offside, the point behind the line
        {100, 2000, 300, 2500, 100, 952, false},    // offside, the point beyond: his x
        {100, 2000, 600, 2500, 600, 952, false},    // ... or the point's, when wide
    };
    for (int team = 0; team < 2; team++) {
        const int32_t dir = team ? -1 : 1;
        for (const Case& c : cases) {
            resetinplay();
            matchstate.optionflags |= MATCHOPT_OFFSIDE;
            PlayerContext* d = player(1 - team, 3);
            place(d, 0, 1000 * dir);
            matchstate.teams[1 - team].lastdefender = d;
            PlayerContext* f = player(team, 9);
            place(f, c.herex, c.here * dir);
            f->mover.target = {c.wantedx, 0, c.wanted * dir};
            f->lineslot = 4;
            f->statearg = 1;
            f->statetime = 0;
            aisupportrun(f);
            const PitchVector& got = c.via ? f->mover.via : f->mover.target;
            EXPECT_EQ(f->mover.aim == &f->mover.via, c.via) << team << " " << c.here << " " << c.wanted;
            EXPECT_EQ(got.x, c.expectx) << team << " " << c.here << " " << c.wanted;
            EXPECT_EQ(got.z, c.expect * dir) << team << " " << c.here << " " << c.wanted;
        }
    }
}

// With "Take a Dive" every dive in play is reported, whoever is near.
TEST_F(Positioning, TakeADiveReportsEveryDive)
{
    for (uint32_t seed = 1; seed <= 30; seed++) {
        for (int option = 0; option < 2; option++) {
            resetinplay();
            airandomseed(seed);
            matchstate.optionflags = option ? uint32_t(MATCHOPT_TAKEADIVE) : 0u;
            PlayerContext* p = player(0, 9);
            PlayerContext* o = player(1, 4);
            place(p, 100, 300);
            place(o, 1900, 1300);   // far from him
            matchstate.teams[1].chaser = o;
            aifoul = FoulRecord{};
            setplayerstate(p, 130, 0, 1);
            EXPECT_EQ(aifoul.victim == p, option == 1) << seed;
            if (option) {
                EXPECT_EQ(aifoul.offender, o);
            }
        }
    }
}

// A defender covers the other side's through runner by running at the point
// where he can meet the ball carried at the runner's speed: in play only.
// During a stoppage the ball may fly on far beyond the end line, and the
// cover once led him there, out of the ground.
TEST_F(Positioning, AThroughRunnerIsCoveredInPlayOnly)
{
    struct Case {
        int32_t restart;
        int32_t ballz;
        bool covers;
    };
    const int32_t hl = matchstate.pitch.halflength;
    const Case cases[] = {
        {9, 1500, true},
        {2, hl + 700, false},    // a corner, the ball still flying behind the goal
        {1, 1500, false},        // a throw-in
        {3, hl + 900, false},    // a goal kick
    };
    for (const Case& c : cases) {
        resetinplay();
        matchstate.restartkind = c.restart;
        PlayerContext* runner = player(0, 9);
        PlayerContext* d = player(1, 3);
        place(runner, 200, 1900);
        runner->mover.velocity = {2 * FX_ONE, 0, 2 * FX_ONE, 0};
        matchstate.teams[0].throughrunner = runner;
        matchstate.teams[0].mostadvanced = runner;
        place(d, 300, 1800);
        d->mover.basespeed = 4 * FX_ONE;
        d->state = 4;
        setball(400, 0, c.ballz);
        aiplayerposition(d);
        const PitchVector aimed = d->mover.aim ? *d->mover.aim : d->mover.target;
        EXPECT_EQ(d->mover.aim == &d->mover.via, c.covers) << c.restart;
        EXPECT_LE(std::abs(aimed.z), hl) << c.restart;
        EXPECT_LE(std::abs(aimed.x), matchstate.pitch.halfwidth) << c.restart;
    }
}

// A free defender's target is set once, his hold of the line worked on his
// onside home place first: the same as setting that place and then holding
// (keeponsidehold). Both ends, the rule on and off, standing in his own
// third or short of it, home places from deep in his half to beyond the
// opponents' line, that line their last defender's or the ball's, and a
// loose ball's receiver nearest him or not, or no opponent near at all.
TEST_F(Positioning, AFreeDefendersHoldMatchesHoldingAfterTheTarget)
{
    // The defence's slots 2..6, each in every zone: home depths from deep in
    // his half to far beyond halfway (formation units of about 30).
    const int8_t homez[5] = {-70, -20, 10, 45, 80};
    auto data = std::make_unique<FormationData>();
    for (int s = 2; s <= 6; s++)
        for (auto& zone : data->play[s])
            zone[0] = zone[1] = {static_cast<int8_t>(12 * s - 40), homez[s - 2]};
    std::vector<uint8_t> image;
    ASSERT_TRUE(buildformationarchive(*data, image));
    struct Unload {
        ~Unload() { aicloseformations(); }
    } unload;

    enum Receiver { NONE, NEAREST, ANOTHER, ALONE };
    const int32_t heres[] = {-2200, -1000, -400};        // his depth: his own third, short of it
    const int32_t balls[] = {-1800, -300, 500, 1600};    // the ball's depth
    const int32_t lines[] = {0, 300, 1100};              // their last defender's depth (0: none)
    int held = 0, moved = 0;
    for (int team = 0; team < 2; team++) {
        const int32_t dir = team ? -1 : 1;
        for (bool rule : {false, true})
            for (int32_t here : heres)
                for (int32_t ball : balls)
                    for (int32_t line : lines)
                        for (Receiver receiver : {NONE, NEAREST, ANOTHER, ALONE})
                            for (int slot = 2; slot <= 6; slot++) {
                                resetinplay();
                                ASSERT_EQ(ailoadformations(image.data(), uint32_t(image.size())), 1);
                                matchstate.optionflags = rule ? uint32_t(MATCHOPT_OFFSIDE) : 0u;
                                MatchTeamBlock& o = matchstate.teams[1 - team];
                                if (receiver == ALONE)
                                    for (PlayerContext* q : o.players)
                                        if (q)
                                            place(q, 60000, 60000);
                                PlayerContext* p = player(team, slot);
                                place(p, 150, here * dir);
                                if (line) {
                                    place(player(1 - team, 3), -200, line * dir);
                                    o.lastdefender = player(1 - team, 3);
                                }
                                if (receiver == NEAREST || receiver == ANOTHER) {
                                    place(player(1 - team, 9), 180, (here - 40) * dir);
                                    place(player(1 - team, 10), 900, (here + 600) * dir);
                                    o.receiver = player(1 - team, receiver == NEAREST ? 9 : 10);
                                }
                                setball(300, 0, ball * dir);

                                PitchVector home, onside;
                                aiformationtargetlazy(p->formslot, p, &home, -1);
                                onsidetarget(p, &home, &onside);
                                settarget(&p->mover, &onside);
                                if (rule && inownthird(matchstate.teams[team], p->mover.z))
                                    keeponsidehold(p);
                                const PitchVector want = p->mover.target;
                                const TargetVector wantto = p->mover.totarget;
                                held += want.z != onside.z;
                                moved += onside.z != home.z;

                                place(p, 150, here * dir);
                                aiplayermark(p);
                                const auto at = ::testing::Message() << "team " << team << " rule " << rule
                                                                     << " here " << here << " ball " << ball
                                                                     << " line " << line << " receiver "
                                                                     << receiver << " slot " << slot;
                                ASSERT_EQ(p->mover.aim, &p->mover.target) << at;
                                ASSERT_EQ(p->mover.target.x, want.x) << at;
                                ASSERT_EQ(p->mover.target.y, 0) << at;
                                ASSERT_EQ(p->mover.target.z, want.z) << at;
                                ASSERT_EQ(p->mover.totarget.distance, wantto.distance) << at;
                                ASSERT_EQ(p->mover.totarget.dx, wantto.dx) << at;
                                ASSERT_EQ(p->mover.totarget.dz, wantto.dz) << at;
                            }
    }
    // Both the hold and the guard came into play.
    EXPECT_GT(held, 100);
    EXPECT_GT(moved, 100);
}

#if defined(VAROVM_MOTIONGEN)

class KitFalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(animkit::loadshared());
        resetinplay();
    }
    void TearDown() override
    {
        closeanimations();
        pendingtrace = nullptr;
    }
};

// Severity 1, 2, 3 and 4 of the foul give states 131, 132, 133 and 133, the
// last two with the fall heading turned half a turn.
TEST_F(KitFalls, FouledFallsBySeverity)
{
    struct Case {
        int32_t severity, state, anim, heading;
    };
    // Any other severity: he plays on (his default state) instead of lying
    // in the foul state for ever.
    const Case cases[] = {{1, 131, 10, 100}, {2, 132, 10, 100}, {3, 133, 11, 612}, {4, 133, 11, 612},
                          {0, 4, 458, 0}};
    for (const Case& c : cases) {
        resetinplay();
        PlayerContext* p = player(1, 3);
        resetmotionchannel(&p->motion, 1);
        setplayerstate(p, 128, 0, 0);
        p->kickaux[2] = 10;
        aifoul = FoulRecord{};
        aifoul.victim = p;
        aifoul.outcome = c.severity;
        p->handler(p);
        EXPECT_EQ(p->state, 128);   // no impulse yet
        ASSERT_EQ(aisendimpulse(p, 100, IMPULSE_FALL, 7), 1);
        p->handler(p);
        EXPECT_EQ(p->state, c.state) << c.severity;
        EXPECT_EQ((p->flags & PFLAG_GROUNDED) != 0, c.state != 4) << c.severity;
        EXPECT_EQ(p->motion.animid, c.anim) << c.severity;
        if (c.state != 4) {
            EXPECT_EQ(p->motion.startheading & 1023, c.heading) << c.severity;
        }
        EXPECT_EQ(aiimpulsewaiting(p, nullptr, nullptr), 0);   // spent
    }
}

// Every fall ends in the default state (0, handing on to 4 in play) once
// its animation has ended, and nobody stays on the ground.
TEST_F(KitFalls, EveryFallEndsInTheDefaultState)
{
    for (int32_t state : {128, 129, 130, 131, 132, 133, 134}) {
        resetinplay();
        aiclearreferee();
        aireferee.refmover.x = 1500;   // the referee stands off to his side
        aireferee.refmover.z = 900;
        matchstate.optionflags = MATCHOPT_REFEREEWALKS;
        PlayerContext* p = player(0, 6);
        place(p, 0, -300);
        resetmotionchannel(&p->motion, 1);
        p->kickaux[2] = 10;
        aifoul = FoulRecord{};
        aifoul.victim = p;
        aifoul.outcome = 1;
        // 131, 132 and 133 are entered from 128 with the fall playing.
        if (state >= 131 && state <= 133)
            playanimation(&p->motion, 0, 10, nullptr);
        setplayerstate(p, state, 0, 0);
        if (state == 128)
            aisendimpulse(p, 0, IMPULSE_FALL, 7);
        p->handler(p);
        int ticks = 0;
        bool ended = false;   // the animation had ended when he left the fall
        for (; ticks < 3000 && p->state >= 128; ticks++) {
            matchstate.currentplayer = p;
            advanceanimclock(FX_ONE);
            stepmover(&p->mover, 1);   // he turns to look at the referee
            advancemotion(&p->motion, &p->mover);
            p->statetime++;
            ended = (p->motion.chanflags & CHAN_LOCO) != 0;
            p->handler(p);
        }
        EXPECT_TRUE(ended) << state;
        EXPECT_GT(ticks, 10) << state;
        EXPECT_LT(ticks, 3000) << state << " never got up";
        EXPECT_TRUE(p->state == 0 || p->state == 4) << state;
        EXPECT_FALSE(p->flags & PFLAG_GROUNDED) << state;
    }
}

#endif

} // namespace
