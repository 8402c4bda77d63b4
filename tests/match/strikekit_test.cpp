// Strikes with the data kit's kick animations: a chip prepared, started and
// struck at its contact frame, and the contact probes of the queries.
#include <gtest/gtest.h>

#include "lib/core/memory.h"
#include "match/animation.h"
#include "match/ball.h"
#include "match/playerquery.h"
#include "match/strike.h"
#include "animkit.h"
#include "teamfixture.h"
#include "testarena.h"

using namespace teamfixture;

namespace {

#if defined(VAROVM_MOTIONGEN)

int32_t strucktime = -1;   // the animation time of the last strike event that kicked

class KitStrike : public ::testing::Test {
protected:
    PlayerContext* p = nullptr;

    void SetUp() override
    {
        closeanimations();   // whatever an earlier test left open
        const bool memory = testarenaup();
        ASSERT_TRUE(memory);
        ASSERT_FALSE(animkit::shared().block.empty());
        resetinplay();
        ASSERT_EQ(initanimations(animkit::shared().bank.data(), uint32_t(animkit::shared().bank.size()), animkit::shared().block.data(),
                                 uint32_t(animkit::shared().block.size()), "aiseqs.tbi",
                                 [](MotionChannel* channel) {
                                     if (onstrikeevent() && (matchstate.currentplayer->strike.flags & STRIKE_STRUCK))
                                         strucktime = getanimtime(channel);
                                 },
                                 nullptr),
                  1);
        strucktime = -1;
        p = player(0, 5);
        stand(p, 0, -600, 0);
    }
    void TearDown() override
    {
        closeanimations();
        pendingtrace = nullptr;
    }

    void stand(PlayerContext* q, int32_t x, int32_t z, int32_t facing)
    {
        place(q, x, z);
        q->mover.x16 = x * FX_ONE;
        q->mover.z16 = z * FX_ONE;
        q->mover.facing = facing;
        resetmotionchannel(&q->motion, 1);
    }

    // The ball at rest on the ground at a point.
    void putball(int32_t x, int32_t z)
    {
        const PitchVector at = {x, 0, z};
        aiplaceball(&at, 0, 0);
        setball(x, 0, z);
    }

    // One tick of the match for this player and the ball.
    void tick()
    {
        matchstate.currentplayer = p;
        advanceanimclock(FX_ONE);
        advancemotion(&p->motion, &p->mover);
        matchstate.simticks = 1;
        matchstate.matchticks += 1;
        aiballupdate();
    }
};

TEST_F(KitStrike, ChipLaunchesAtTheContactAndLandsOnItsTarget)
{
    // A standing kick along his facing: the kit's kick for band 0.
    const TargetVector aim = {1200, 0, 1200, 0};
    aipreparestrike(&p->strike, &aim, nullptr, 200, 0, 0, 1, 1, 0);
    const StrikeRecord first = p->strike;
    ASSERT_EQ(first.anim, KICKANIMS[1]);
    ASSERT_GT(first.contacttime, 0);
    ASSERT_GT(first.contactdist & STRIKE_DISTMASK, 0u);
    EXPECT_TRUE(first.flags & STRIKE_EARLYCONTACT);

    // The ball where the contact will be, the target 1200 on from it.
    PitchVector contact{};
    const PitchVector at = playerposition(p);
    calcpointahead(&at, &contact, static_cast<int32_t>(first.contactdist & STRIKE_DISTMASK), first.contactheading);
    putball(contact.x, contact.z);
    const PitchVector target = {contact.x, 0, contact.z + 1200};
    aipreparestrike(&p->strike, &aim, &target, 200, 0, 0, 1, 1, 0);
    ASSERT_EQ(p->strike.contacttime, first.contacttime);
    aistartstrike(&p->strike);

    int32_t ticks = 0;
    for (; ticks < 60 && strucktime < 0; ticks++) {
        tick();
        if (strucktime < 0) {
            EXPECT_EQ(aiball.owner, nullptr) << ticks;   // nothing moves the ball before the contact
        }
    }
    ASSERT_GE(strucktime, 0) << "the kick never reached the ball";
    EXPECT_EQ(strucktime, first.contacttime);
    EXPECT_EQ(aiball.owner, p);
    EXPECT_EQ(aiball.touchkind, 1);
    EXPECT_EQ(p->strike.flags & (STRIKE_STARTED | STRIKE_PREPARED | STRIKE_STRUCK), STRIKE_STRUCK);

    // It flies over its apex and first comes down within 48 of the target.
    int32_t top = 0;
    bool landed = false;
    for (int i = 0; i < 240 && !landed; i++) {
        tick();
        top = std::max(top, aiball.position.y);
        landed = (aiball.entryflags & PATH_BOUNCE) != 0;
    }
    ASSERT_TRUE(landed);
    EXPECT_GT(top, 100);
    EXPECT_LE(calcapproxlength(aiball.position.x - target.x, aiball.position.z - target.z), 48)
        << aiball.position.x << " " << aiball.position.z;
}

TEST_F(KitStrike, OutOfReachAtTheContactIsAMiss)
{
    const TargetVector aim = {1200, 0, 1200, 0};
    putball(200, 0);
    aipreparestrike(&p->strike, &aim, nullptr, 200, 0, 0, 1, 1, 0);
    aistartstrike(&p->strike);
    for (int i = 0; i < 60; i++)
        tick();
    EXPECT_EQ(strucktime, -1);
    EXPECT_EQ(aiball.owner, nullptr);
    EXPECT_EQ(p->strike.flags & (STRIKE_STARTED | STRIKE_PREPARED | STRIKE_STRUCK), 0);
}

TEST_F(KitStrike, UnknownStyleKeepsAnimationSixteen)
{
    const TargetVector aim = {1200, 0, 1200, 0};
    aipreparestrike(&p->strike, &aim, nullptr, 0, 0, 0, 1, 40, 0);
    EXPECT_EQ(p->strike.anim, 16);
    ASSERT_TRUE(isanimavailable(16));
    // The contact fields describe animation 16.
    int32_t d = 0, e = 0;
    EXPECT_EQ(p->strike.contacttime, probeanim(16, 0, ANIMTIME_EVENT, 0, 1, &d, &e));
    EXPECT_EQ(p->strike.contactdist & STRIKE_DISTMASK, static_cast<uint32_t>(d));
    EXPECT_FALSE(p->strike.flags & STRIKE_STARTED);
}

TEST_F(KitStrike, ContactPoints)
{
    const int32_t anim = KICKANIMS[1];
    int32_t r = 0, h = 0;
    ASSERT_GT(probeanim(anim, 0, ANIMTIME_STRIKE, 0, 1, &r, &h), 0);
    ASSERT_GT(r, 0);
    // Where to stand so that the contact meets a point, coming from a
    // given side: r short of the point towards that side.
    const PitchVector point = {300, 0, 400}, from = {300, 0, -600};
    PitchVector out{};
    contactstartpoint(p, anim, &point, 0, 0, &from, &out);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.x, 300);
    EXPECT_EQ(out.z, 400 - r);
    // The same with the keeper's turn option: the other side.
    matchstate.optionflags |= MATCHOPT_KEEPERTURN;
    contactstartpoint(p, anim, &point, 0, 0, &from, &out);
    EXPECT_EQ(out.z, 400 + r);
    matchstate.optionflags = 0;

    // The tracked point at the end, for a kick turned at a point.
    const PitchVector start = {0, 0, 0}, toward = {0, 0, 1000};
    PitchVector end{};
    ASSERT_EQ(contactendpoint(anim, &start, &toward, &end), 1);
    int32_t r2 = 0, h2 = 0;
    probeanim(anim, 0, ANIMTIME_LENGTH, 0, 1, &r2, &h2);
    TargetVector t;
    EXPECT_NEAR(calcdistanceexact(&start, &end, &t), r2, 2);
    EXPECT_EQ(end.y, 0);
    // An animation without a contact has no end point.
    EXPECT_EQ(contactendpoint(ANIM_STANDING, &start, &toward, &end), 0);
}

#endif

} // namespace
