// Movement decisions: parameters from skills and fatigue, the running speed
// by state, sprinting, the controller's steering and keeping clear of the
// ball at restarts.
#include "match/movement.h"

#include <gtest/gtest.h>

#include "match/animation.h"
#include "match/matchstats.h"
#include "teamfixture.h"

using namespace teamfixture;

namespace {

class Movement : public ::testing::Test {
protected:
    PlayerMatchRecord rec{};
    PlayerContext* p = nullptr;

    void SetUp() override
    {
        reset();
        airesetstats();
        p = player(0, 5);
        rec = PlayerMatchRecord{};
        for (uint8_t& s : rec.skills)
            s = 10;
        rec.stamina = rec.staminamax = 15;
        p->matchrec = &rec;
    }
    void TearDown() override
    {
        pendingtrace = nullptr;
    }
};

TEST_F(Movement, ParametersFromSkills)
{
    rec.skills[SKILL_TURNING] = 19;
    rec.skills[SKILL_ACCELERATION] = 10;
    rec.skills[SKILL_PACE] = 19;
    rec.skills[SKILL_BALLCONTROL] = 18;
    rec.sprintleft = rec.sprintused = 9;
    setmoveparams(p);
    const MoverRecord& m = p->mover;
    EXPECT_EQ(m.turnskill, 4);
    EXPECT_EQ(m.basespeed, aispeedtable(SPEEDTABLE_PACE)[19]);
    EXPECT_EQ(m.runspeed, m.basespeed);
    EXPECT_EQ(m.accel, 0x4000);
    EXPECT_EQ(m.decelinv, 0x40000);   // 1 / 0.25
    const int32_t margin = aispeedtable(SPEEDTABLE_SPRINT)[10];
    EXPECT_EQ(m.sprintspeed, m.basespeed + margin);
    EXPECT_EQ(m.sprintaccel, margin >> 1);
    EXPECT_EQ(m.ballspeedcut, (8 << 16 >> 6) + 0x6666);
    EXPECT_EQ(rec.sprintleft | rec.sprintused, 0);

    // The refresh leaves the sprint words and cuts without the 0.4.
    rec.sprintused = 9;
    refreshmoveparams(p);
    EXPECT_EQ(p->mover.ballspeedcut, 8 << 16 >> 5);
    EXPECT_EQ(rec.sprintused, 9);

    // Injured: 3.0 whatever the pace.
    injureplayer(p);
    EXPECT_TRUE(rec.recflags & REC_INJURED);
    EXPECT_EQ(p->mover.basespeed, 0x30000);
}

TEST_F(Movement, FatigueRowsAndAcceleration)
{
    struct Case { uint16_t max, now; int level; } cases[] = {
        {19, 5, 2}, {15, 15, 0}, {15, 11, 1}, {10, 12, 0}, {19, 12, 1},
    };
    for (const Case& c : cases) {
        rec.staminamax = uint8_t(c.max);
        rec.stamina = c.now;
        setmoveparams(p);
        EXPECT_EQ(p->motion.fatiguerow, getfatiguerow(c.level)) << c.max << " " << c.now;
    }
    EXPECT_EQ(accelerationfor(0), 0x2CCC);
    EXPECT_EQ(accelerationfor(8), 0x3333);
    EXPECT_EQ(accelerationfor(19), 0x7999);
}

TEST_F(Movement, KeeperInHisArea)
{
    PlayerContext* k = player(0, 0);
    k->matchrec = &rec;
    rec.skills[SKILL_PACE] = 12;
    const int32_t goal = -matchstate.pitch.halflength + 50;   // team 0 defends negative z
    place(k, 0, goal);
    EXPECT_EQ(iskeeperinarea(k), 1);
    setmoveparams(k);
    EXPECT_EQ(k->mover.basespeed, aispeedtable(SPEEDTABLE_KEEPER)[12]);
    matchstate.teams[0].handlingbarred = 1;
    EXPECT_EQ(iskeeperinarea(k), 0);
    matchstate.teams[0].handlingbarred = 0;
    place(k, 0, 0);
    EXPECT_EQ(iskeeperinarea(k), 0);
    setmoveparams(k);
    EXPECT_EQ(k->mover.basespeed, aispeedtable(SPEEDTABLE_PACE)[12]);
    EXPECT_EQ(iskeeperinarea(player(0, 5)), 0);   // not the keeper
}

TEST_F(Movement, ChooseSpeed)
{
    setmoveparams(p);
    p->mover.basespeed = 0x50000;
    matchstate.restartkind = RESTART_KICKOFF;
    choosespeed(p);
    EXPECT_EQ(p->mover.runspeed, 0x70000);
    matchstate.restartkind = 3;
    choosespeed(p);
    EXPECT_EQ(p->mover.runspeed, 0x6C000);

    matchstate.restartkind = RESTART_INPLAY;
    struct Case { int32_t state; uint32_t flags; bool attacking; int32_t d; int32_t expect; } cases[] = {
        {4, 0, false, 2000, 0x70000},
        {4, PFLAG_DISTANT, false, 2000, 0x4D000},            // 7.0 - 560/256 = 4.8125
        {4, PFLAG_DISTANT, false, 9000, 0x19999},            // not below 1.6
        {4, PFLAG_DISTANT, true, 1232, 0x68000 - 512 * 256},
        {4, 0, true, 5000, 0x68000},
        {908, 0, false, 0, 0x6C000},                         // outside his attacking third
        {17, 0, false, 0, 0x48000},
    };
    for (const Case& c : cases) {
        p->state = c.state;
        p->flags = c.flags;
        matchstate.teams[0].teamflags = c.attacking ? uint32_t(TEAMFLAG_ATTACKING) : 0u;
        p->mover.toball.distance = c.d;
        choosespeed(p);
        EXPECT_EQ(p->mover.runspeed, c.expect) << c.state << " " << c.d;
    }
    // In his attacking third, state 908 runs at his base speed.
    p->state = 908;
    place(p, 0, matchstate.pitch.halflength - 100);
    choosespeed(p);
    EXPECT_EQ(p->mover.runspeed, 0x50000);

    // The keeper always runs at 7.0 in play; a sprinter at his sprint speed.
    PlayerContext* k = player(0, 0);
    k->matchrec = &rec;
    k->state = 17;
    choosespeed(k);
    EXPECT_EQ(k->mover.runspeed, 0x70000);
    rec.sprintleft = 3;
    p->mover.sprintspeed = 0x77777;
    choosespeed(p);
    EXPECT_EQ(p->mover.runspeed, 0x77777);
    rec.recflags = REC_EXHAUSTED;
    choosespeed(p);
    EXPECT_NE(p->mover.runspeed, 0x77777);
}

TEST_F(Movement, AnalogueControlSpeed)
{
    ControllerRecord pad{};
    p->control = &pad;
    p->mover.basespeed = 0x60000;
    pad.analogue = 1;
    struct Case { int32_t deflection, state, expect; } cases[] = {
        {0x8000, 17, 0x48000},            // 0.5: 4.5
        {19661, 17, 104857},              // 0.3: 1.6
        {52429, 17, fxmul(52429, 0x60000)},   // 0.8 of his base speed
        {0, 17, 0},
        {19661, 904, 0x6C000},            // at least 6.75 in state 904
    };
    for (const Case& c : cases) {
        pad.deflection = c.deflection;
        p->state = c.state;
        p->flags |= 1u << 21;
        controlspeed(p);
        EXPECT_EQ(p->mover.runspeed, c.expect) << c.deflection;
        EXPECT_EQ(p->flags & (1u << 21), 0u);
    }
    // Without a new deflection he runs at his base speed.
    controlspeed(p);
    EXPECT_EQ(p->mover.runspeed, 0x60000);
}

TEST_F(Movement, Sprinting)
{
    setmoveparams(p);
    // A computer player of a team with the ball sprints while his effort lasts.
    aiball.holder = player(0, 9);
    rec.stamina = 10;   // limit: 3/4 of 376 = 282
    rec.sprintused = 282;
    trysprint(p);
    EXPECT_EQ(rec.sprintleft, 15);
    EXPECT_EQ(p->mover.runspeed, p->mover.sprintspeed);
    rec.sprintleft = 0;
    p->mover.runspeed = 0;
    rec.sprintused = 283;
    trysprint(p);
    EXPECT_EQ(rec.sprintleft, 0);
    // A human sprints; an injured player never does.
    ControllerRecord pad{};
    p->control = &pad;
    trysprint(p);
    EXPECT_EQ(rec.sprintleft, 15);
    rec.sprintleft = 0;
    rec.recflags = REC_INJURED;
    trysprint(p);
    EXPECT_EQ(rec.sprintleft, 0);
}

TEST_F(Movement, ControlTarget)
{
    ControllerRecord pad{};
    p->control = &pad;
    place(p, 100, 200);
    pad.dirx = 1;
    pad.dirz = -1;
    PitchVector out;
    getcontroltarget(p, &out);
    EXPECT_EQ(out.x, 292);
    EXPECT_EQ(out.z, 8);
    // Let go: the offsets decay by 32 a tick without crossing zero.
    pad.dirx = pad.dirz = 0;
    matchstate.simticks = 2;
    getcontroltarget(p, &out);
    EXPECT_EQ(p->controlx, 128);
    EXPECT_EQ(p->controlz, -128);
    for (int i = 0; i < 5; ++i)
        getcontroltarget(p, &out);
    EXPECT_EQ(p->controlx, 0);
    EXPECT_EQ(p->controlz, 0);
    // Analogue straight along +x, and clamped to the pitch.
    pad.analogue = 1;
    pad.deflection = 0x10000;
    pad.angle = 256;
    place(p, matchstate.pitch.halfwidth - 10, 0);
    getcontroltarget(p, &out);
    EXPECT_NEAR(p->controlx, 192, 1);
    EXPECT_EQ(out.x, matchstate.pitch.halfwidth);
}

TEST_F(Movement, FastModeHurries)
{
    setmoveparams(p);
    matchstate.restartkind = RESTART_INPLAY;
    matchstate.flags = 1u << 6;
    matchstate.simticks = 2;
    moveplayer(p, 1, &p->mover, 0, 0);
    EXPECT_EQ(p->mover.runspeed, 0xF0000);
    matchstate.flags = 0;
    p->flags = 1u << 19;
    moveplayer(p, 1, &p->mover, 0, 0);
    EXPECT_EQ(p->mover.runspeed, 0x48000);
}

// A player in his way turns him aside for this step only: the step runs on
// the detour, and afterwards his own aim is back as it was, his target or his
// via point, with its flags.
TEST_F(Movement, ADetourLastsOneStep)
{
    for (const bool onvia : {false, true}) {
        SCOPED_TRACE(onvia ? "heading for a via point" : "heading for his target");
        SetUp();
        for (PlayerContext& q : matchstate.players)
            place(&q, 20000, 20000);
        setmoveparams(p);
        matchstate.restartkind = RESTART_INPLAY;
        matchstate.simticks = 1;
        matchstate.currentplayer = p;
        place(p, 0, 0);
        PlayerContext* inway = player(1, 5);
        place(inway, 0, 100);
        setball(0, 0, 0);   // coming down where he is: he looks out for others
        MoverRecord& m = p->mover;
        m.velocity = {2 << 16, 0, 2 << 16, 0};
        const PitchVector target = {0, 0, 2000};
        settarget(&m, &target);
        const PitchVector via = {10, 0, 1500};
        if (onvia)
            setvia(&m, &via);
        const PitchVector keptvia = m.via;
        const PitchVector* keptaim = m.aim;
        const uint8_t keptflags = m.aimflags;

        EXPECT_EQ(moveplayer(p, 0, &m, 0, 1), inway);
        EXPECT_EQ(m.aim, keptaim);
        EXPECT_EQ(m.aimflags, keptflags);
        EXPECT_EQ(m.via.x, keptvia.x);
        EXPECT_EQ(m.via.z, keptvia.z);
        EXPECT_EQ(m.target.x, target.x);
        EXPECT_EQ(m.target.z, target.z);
        // The step itself was aimed aside: his vector to the aimed point,
        // measured at its end, points off his own line.
        const int32_t ownx = (onvia ? via.x : target.x) - m.x;
        EXPECT_NE(m.totarget.dx, ownx);
    }
}

TEST_F(Movement, KeepClearOfTheBall)
{
    struct Case { int32_t kind; uint32_t flags; int32_t radius; } cases[] = {
        {RESTART_KICKOFF, 1u << 1, CENTRECIRCLE},
        {1, 1u << 1, 192},
        {7, 1u << 1, 480},
        {7, (1u << 1) | (1u << 5), 512},
    };
    for (const Case& c : cases) {
        reset();
        p = player(0, 5);
        matchstate.restartkind = c.kind;
        matchstate.flags = c.flags;
        matchstate.restartteam = 1;   // the other team takes it
        aiball.restartspot = {0, 0, 0};
        place(p, 40, -100);
        p->mover.toball.distance = 108;
        const PitchVector aim = {30, 0, -20};   // inside the zone
        settarget(&p->mover, &aim);
        keepclearofball(p);
        TargetVector t;
        EXPECT_NEAR(calcdistanceexact(&aiball.restartspot, &p->mover.target, &t), c.radius + 16, 2) << c.kind;
        EXPECT_EQ(isclearofball(&p->mover.target), 1) << c.kind;
        EXPECT_EQ(isclearofball(&aim), 0) << c.kind;
    }
    // A path well clear of the zone is left alone.
    reset();
    p = player(0, 5);
    matchstate.restartkind = 7;
    matchstate.flags = 1u << 1;
    matchstate.restartteam = 1;
    place(p, 600, 0);
    p->mover.toball.distance = 600;
    const PitchVector away = {700, 0, 0};
    settarget(&p->mover, &away);
    keepclearofball(p);
    EXPECT_EQ(p->mover.target.x, 700);
    // The taking team is left alone.
    matchstate.restartteam = 0;
    place(p, 40, -100);
    const PitchVector in = {30, 0, -20};
    settarget(&p->mover, &in);
    keepclearofball(p);
    EXPECT_EQ(p->mover.target.x, 30);
}

// At a goal kick an outfield player's target is kept out of the penalty area
// at that end; a target nowhere near it stays where it is.
TEST_F(Movement, GoalKickKeepsTargetsOutOfTheArea)
{
    const int32_t front = matchstate.pitch.penaltyareafront;
    matchstate.restartkind = 3;
    aiball.restartspot = {300, 0, -(front + 200)};
    aiball.position = aiball.restartspot;
    struct Case {
        int32_t x, z;      // where he stands
        int32_t tx, tz;    // his target
        int32_t ex, ez;    // the target afterwards
    } cases[] = {
        {0, -(front - 40), 0, -(front + 100), 0, -(front - 32)},    // heading into the area
        {0, 0, 400, 300, 400, 300},                                 // far from it
    };
    for (const Case& c : cases) {
        place(p, c.x, c.z);
        const PitchVector t = {c.tx, 0, c.tz};
        settarget(&p->mover, &t);
        keepclearofball(p);
        EXPECT_EQ(p->mover.target.x, c.ex) << c.z;
        EXPECT_EQ(p->mover.target.z, c.ez) << c.z;
    }
}

}  // namespace
