// Strikes on the 22-player pitch without an animation table: the range
// limit, lift, side and band, the style choices that depend on the play, the
// lifecycle of the record and the checks at the contact.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/gfx/display.h"
#include "match/ball.h"
#include "match/restarts.h"
#include "match/strike.h"
#include "teamfixture.h"
#include "match/onball.h"

using namespace teamfixture;

namespace {

// Puts player 5 of team 0 on the ball, fills his strike record with aipreparestrike, and checks
// either the record or what aistrikeball then does to the ball. A strike goes through three steps
// in order: prepared, started with aistartstrike, struck. Style 16 leaves the preparing step
// already started, so tests that only care about the kick use it and skip aistartstrike. The
// record belongs to the player, but ball, match state and ball decision are globals shared by the
// tests, so SetUp puts them in a known state, and loops that strike repeatedly clear the ball
// themselves.
class Strike : public ::testing::Test {
protected:
    // The striker that prepare() works on. StylesByPlay points it at another player for its keeper
    // row.
    PlayerContext* p = nullptr;

    void SetUp() override
    {
        resetinplay();
        p = player(0, 5);
        place(p, 0, 500);   // in the half team 0 attacks
        setball(0, 0, 500);
        // The decision outlives a test: ShotCooldownAndPeriodWord leaves a decider and a cooldown
        // in it.
        aiballdecision = BallDecision{};
    }
    void TearDown() override { pendingtrace = nullptr; }

    // A strike along heading 0 (+z) of `distance`, the player facing `facing`.
    StrikeRecord& prepare(int32_t distance, int32_t style, int32_t kind = 1, int32_t facing = 0, int32_t lift = 0)
    {
        // The facing must be set before preparing, because band, side and starting heading come
        // from it. With the aim at heading 0, a facing of -85 makes a turn of 85.
        p->mover.facing = facing;
        // Only the offsets are given; the distance entry stays 0 and is worked out while
        // preparing, as RangeLimit reads back.
        const TargetVector aim = {0, 0, distance, 0};
        aipreparestrike(&p->strike, &aim, nullptr, lift, 0, 0, kind, style, 0);
        // This is the player's live record, not a copy: a later prepare, start or strike of p
        // changes what the caller's reference shows.
        return p->strike;
    }
};

TEST_F(Strike, RangeLimit)
{
    struct Case {
        const char* what;
        int32_t restart, playerindex, kind;
        PitchVector at;
        int32_t expect;
    } cases[] = {
        {"open play", RESTART_INPLAY, 5, 1, {0, 0, 500}, 2880},
        {"corner", RESTART_CORNER, 5, 1, {0, 0, 500}, 2400},
        {"keeper in his area, touch kind 1", RESTART_INPLAY, 0, 1, {0, 0, -2300}, 2544},
        {"keeper in his area, touch kind 2", RESTART_INPLAY, 0, 2, {0, 0, -2300}, 2880},
        {"keeper outside his area", RESTART_INPLAY, 0, 1, {0, 0, -1000}, 2880},
    };
    // The offset of 2121 on both axes is about 2999 long, just over the largest limit, so each row
    // is cut. At the corner's 2400 about 1697 is left on each axis, and heading 128 is still an
    // eighth of the 1024-unit circle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        matchstate.restartkind = c.restart;
        PlayerContext* q = player(0, c.playerindex);
        place(q, c.at.x, c.at.z);
        setball(c.at.x, 0, c.at.z);
        // Along a diagonal: the cut keeps the heading.
        const TargetVector aim = {0, 2121, 2121, 0};
        const PitchVector target = {c.at.x + 2121, 0, c.at.z + 2121};
        aipreparestrike(&q->strike, &aim, &target, 0, 0, 0, c.kind, 16, 0);
        EXPECT_EQ(q->strike.aim.distance, c.expect);
        EXPECT_EQ(calcheading(q->strike.aim.dx, q->strike.aim.dz), 128);
        // The target is pulled in along with the aim, so the two still agree; the margin of 1
        // allows for rounding.
        EXPECT_NEAR(q->strike.target[0], c.at.x + q->strike.aim.dx, 1);
        EXPECT_NEAR(q->strike.target[2], c.at.z + q->strike.aim.dz, 1);
        EXPECT_TRUE(q->strike.hastarget & STRIKE_HASTARGET);
    }
    // Within range nothing moves.
    setball(0, 0, 500);
    // The last row left the restart in play, so the limit here is 2880 and a strike of 1000 passes
    // unchanged.
    const TargetVector aim = {0, 0, 1000, 0};
    const PitchVector target = {0, 0, 1500};
    // The 40 is a height given apart from the target: it ends up in target[1] although the
    // target's own y is 0.
    aipreparestrike(&p->strike, &aim, &target, 0, 40, 0, 1, 16, 0);
    EXPECT_EQ(p->strike.aim.distance, 1000);
    EXPECT_EQ(p->strike.target[2], 1500);
    EXPECT_EQ(p->strike.target[1], 40);
}

TEST_F(Strike, Lift)
{
    // Lift is capped from above only: 1333 and 5000 both come out as 1332, while negative values
    // pass through as they are.
    EXPECT_EQ(prepare(1000, 16, 1, 0, 1333).lift, 1332);
    EXPECT_EQ(prepare(1000, 16, 1, 0, 5000).lift, 1332);
    EXPECT_EQ(prepare(1000, 16, 1, 0, 1332).lift, 1332);
    EXPECT_EQ(prepare(1000, 16, 1, 0, -1).lift, -1);
    EXPECT_EQ(prepare(1000, 16, 1, 0, -900).lift, -900);
}

TEST_F(Strike, SideAndBand)
{
    // Style 1 in play, standing: the kick table's entry shows band and side.
    struct Case {
        int32_t r;   // heading of the aim less the facing
        int band, side;
    } cases[] = {
        {0, 0, 1}, {1, 0, 0}, {-1, 0, 1}, {84, 0, 0}, {85, 1, 0}, {198, 1, 0}, {199, 2, 0},
        {383, 2, 0}, {384, 3, 0}, {-384, 3, 1}, {512, 3, 0}, {-511, 3, 1},
    };
    // Bands go by the size of the turn: up to 84 is band 0, up to 198 band 1, up to 383 band 2,
    // the rest band 3. A turn of exactly 0 counts as the negative side, which is why straight
    // kicks elsewhere expect entry 1 and not 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        const StrikeRecord& s = prepare(1000, 1, 1, -c.r);
        EXPECT_EQ((s.flags & STRIKE_NEGSIDE) != 0, c.side == 1);
        // The table holds two entries per band, side 0 first: a turn of 85 gives 1 * 2 + 0 = 2,
        // and -384 gives 3 * 2 + 1 = 7.
        EXPECT_EQ(s.anim, KICKANIMS[c.band * 2 + c.side]);
        EXPECT_EQ(s.heading, -c.r);   // style 1 starts along the facing
    }
    // Running: the second half of the table.
    p->motion.kind = 3;
    // A turn of 200 is band 2, side 0, so the entry is 4 in the running half, which starts at 8:
    // entry 12.
    EXPECT_EQ(prepare(1000, 1, 1, -200).anim, KICKANIMS[8 + 2 * 2]);
}

TEST_F(Strike, ShotFromOwnHalfIsALongKick)
{
    place(p, 0, -500);   // team 0 defends the negative end
    setball(0, 0, -500);
    // Kind 3 marks the shot. From the own half it takes the long kick's table and sets no play
    // flag. This half has to be tested first, since the call count checked next adds up over the
    // test.
    EXPECT_EQ(prepare(1000, 2, 3).anim, KICKANIMS[1]);
    EXPECT_EQ(count("cmtsetplayflag"), 0);
    place(p, 0, 500);
    setball(0, 0, 500);
    EXPECT_EQ(prepare(1000, 2, 3).anim, SHOTANIMS[1]);
    EXPECT_EQ(count("cmtsetplayflag"), 1);
    // Only shots change: a pass of style 2 from the own half keeps it.
    place(p, 0, -500);
    setball(0, 0, -500);
    EXPECT_EQ(prepare(1000, 2, 2).anim, SHOTANIMS[1]);
}

TEST_F(Strike, StylesByPlay)
{
    struct Case {
        const char* what;
        int32_t restart, playerindex, style, distance, r, kind;
        int16_t anim;
        uint8_t touchkind;
    } cases[] = {
        {"pass in play", RESTART_INPLAY, 5, 0, 1000, 0, 1, PASSANIMS[1], 1},
        {"short pass behind", RESTART_INPLAY, 5, 0, 400, 400, 2, 238, 14},
        {"pass at kick-off stands", RESTART_KICKOFF, 5, 0, 1000, 0, 2, PASSANIMS[1], 2},
        {"pass at a throw-in runs", RESTART_THROWIN, 5, 0, 1000, 0, 2, PASSANIMS[9], 2},
        {"keeper's kick out of play", RESTART_GOALKICK, 0, 1, 1000, 0, 1, 249, 1},
        {"kick out of play runs", RESTART_FREEKICK, 5, 1, 1000, 0, 1, KICKANIMS[9], 1},
        {"short shot behind", RESTART_INPLAY, 5, 2, 400, 400, 3, SHOTANIMS[6], 14},
        {"style 3", RESTART_INPLAY, 5, 3, 1000, 0, 1, 272, 1},
        {"short volley", RESTART_INPLAY, 5, 4, 700, 100, 1, 247, 1},
        {"header near", RESTART_INPLAY, 5, 10, 287, 0, 1, 189, 1},
        {"header far", RESTART_INPLAY, 5, 10, 288, 0, 1, 190, 1},
        {"style 11 near", RESTART_INPLAY, 5, 11, 896, 0, 1, 289, 1},
        {"style 11 far", RESTART_INPLAY, 5, 11, 897, 0, 1, 466, 1},
        {"style 8 without 188", RESTART_INPLAY, 5, 8, 2600, 0, 1, 186, 1},
        {"style 12", RESTART_INPLAY, 5, 12, 1000, 0, 1, 36, 1},
        {"style 15", RESTART_INPLAY, 5, 15, 1000, 0, 1, 277, 1},
    };
    // Index 9 in the expected tables is the straight entry 1 plus 8 for running. The two short
    // strikes with a turn of 400 also change the touch kind to 14, whatever kind was asked for.
    // The near and far rows sit on either side of a distance limit, such as 287 and 288 for style
    // 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        matchstate.restartkind = c.restart;
        // The member itself is changed, not a local, because prepare() strikes with p.
        p = player(0, c.playerindex);
        place(p, 0, 500);
        setball(0, 0, 500);
        const StrikeRecord& s = prepare(c.distance, c.style, c.kind, -c.r);
        EXPECT_EQ(s.anim, c.anim);
        EXPECT_EQ(s.touchkind, c.touchkind);
        EXPECT_TRUE(s.flags & STRIKE_PREPARED);
        EXPECT_FALSE(s.flags & STRIKE_STARTED);
    }
}

TEST_F(Strike, StyleSixteenIsArmed)
{
    // Style 16 chooses no side, so a side flag set beforehand has to survive. RandomSpin relies on
    // this to pick the sign of the spin.
    p->strike.flags = STRIKE_NEGSIDE;
    const StrikeRecord& s = prepare(1000, 16);
    EXPECT_EQ(s.anim, 16);
    EXPECT_EQ(s.contacttime, -1);
    EXPECT_EQ(s.contactdist & STRIKE_DISTMASK, 0u);
    EXPECT_EQ(s.flags, STRIKE_NEGSIDE | STRIKE_STARTED | STRIKE_PREPARED);
    EXPECT_EQ(s.heading, 0);
}

TEST_F(Strike, UnknownStyleIsLoggedAndPlaysNoAnimation)
{
    setloglevel(LOG_WINDOW, 1);
    setlogoutput(2);
    testing::internal::CaptureStdout();
    const StrikeRecord& s = prepare(1000, 17);
    const std::string out = testing::internal::GetCapturedStdout();
    // Logging is turned down again before the checks, so that it covers the one prepare call only.
    setloglevel(LOG_WINDOW, 0);
    EXPECT_NE(out.find("Invalid enumeration: 17"), std::string::npos);
    // The animation is the same 16 that style 16 gets; what tells the two apart is the started
    // flag, which an unknown style does not receive.
    EXPECT_EQ(s.anim, 16);
    EXPECT_EQ(s.heading, 0);   // the aim's heading
    EXPECT_TRUE(s.flags & STRIKE_PREPARED);
    EXPECT_FALSE(s.flags & STRIKE_STARTED);
}

TEST_F(Strike, ContactDistanceKeepsTheUpperBits)
{
    // The low 19 bits hold the distance and the bits above must be kept: 0xFFF80005 with a new
    // distance of 40 becomes 0xFFF80028. A plain store of the argument would leave 0x80028.
    p->strike.contactdist = 0xFFF80000u | 5;
    EXPECT_EQ(aisetstrikeanim(&p->strike, 268, 9, 0x80000 | 40, 100), 1);
    EXPECT_EQ(p->strike.contactdist, 0xFFF80000u | 40);
    EXPECT_EQ(p->strike.anim, 268);
    EXPECT_EQ(p->strike.contacttime, 9);
    EXPECT_EQ(p->strike.heading, 100);
    prepare(1000, 16);
    EXPECT_EQ(p->strike.contactdist, 0xFFF80000u);
    aistartstrike(&p->strike);
    // Once started, the animation is fixed: the call returns 0 and the record keeps 16.
    EXPECT_EQ(aisetstrikeanim(&p->strike, 270, 1, 1, 1), 0);
    EXPECT_EQ(p->strike.anim, 16);
}

TEST_F(Strike, NeverStartedIsNotStruck)
{
    prepare(1000, 1);
    // A copy is needed, since the record itself is what aistrikeball might change. Refusing an
    // unstarted strike must leave it byte for byte the same.
    const StrikeRecord before = p->strike;
    const int32_t launches = aiball.launchcount;
    EXPECT_EQ(aistrikeball(&p->strike), 0);
    EXPECT_EQ(std::memcmp(&before, &p->strike, sizeof before), 0);
    EXPECT_EQ(aiball.launchcount, launches);
}

TEST_F(Strike, Lifecycle)
{
    prepare(1000, 1);
    EXPECT_EQ(p->strike.flags & (STRIKE_STARTED | STRIKE_PREPARED | STRIKE_STRUCK), STRIKE_PREPARED);
    // A struck flag left from an earlier strike is faked here, to show that starting clears it.
    p->strike.flags |= STRIKE_STRUCK;
    aistartstrike(&p->strike);
    EXPECT_EQ(p->strike.flags & (STRIKE_STARTED | STRIKE_STRUCK), STRIKE_STARTED);
    EXPECT_EQ(p->motion.animid, p->strike.anim);
    EXPECT_EQ(aistrikeball(&p->strike), 1);
    EXPECT_EQ(p->strike.flags & (STRIKE_STARTED | STRIKE_PREPARED | STRIKE_STRUCK), STRIKE_STRUCK);
    EXPECT_EQ(aiball.owner, p);
    EXPECT_EQ(aiball.prevholder, p);   // he entered the holder history
    EXPECT_EQ(aiball.holder, nullptr);
    EXPECT_EQ(count("cmtkicksound"), 1);
    EXPECT_EQ(count("cmtsaykickstrike"), 1);
    // The opponents react a little later.
    for (int i = 1; i < 11; i++)
        EXPECT_GT(player(1, i)->countdown, 0) << i;
    // Only the outfield opponents are delayed; their keeper in slot 0 can react at once.
    EXPECT_EQ(player(1, 0)->countdown, 0);
}

TEST_F(Strike, CancelledAtAnOffsideOrWithAnotherHolder)
{
    for (int which = 0; which < 2; which++) {
        SCOPED_TRACE(which);
        matchstate.restartkind = RESTART_INPLAY;
        // Both conditions are reset first, so that each pass has just one reason to cancel.
        aiball.holder = nullptr;
        if (which == 0)
            matchstate.restartkind = RESTART_OFFSIDE;
        else
            aiball.holder = player(1, 3);
        prepare(1000, 1);
        aistartstrike(&p->strike);
        aiball.carrier = p;
        EXPECT_EQ(aistrikeball(&p->strike), 0);
        // Unlike a strike that was never started, a cancelled one loses its flags and its carrier,
        // and the ball gets no owner.
        EXPECT_EQ(p->strike.flags & (STRIKE_STARTED | STRIKE_PREPARED | STRIKE_STRUCK), 0);
        EXPECT_EQ(aiball.carrier, nullptr);
        EXPECT_EQ(aiball.owner, nullptr);
    }
}

TEST_F(Strike, Reach)
{
    // Without a motion the tracked point is where he stands.
    struct Case {
        int32_t dx, y, kind, toball, prevballdist;
        int kicked;
    } cases[] = {
        {38, 0, 1, 0, 0, 1},   {39, 0, 1, 0, 0, 0},   {0, 38, 1, 0, 0, 1},   {0, 39, 1, 0, 0, 0},
        {-38, 0, 4, 40, 40, 1}, {16, 0, 4, 41, 40, 1}, {17, 0, 4, 41, 40, 0}, {17, 0, 1, 41, 40, 1},
    };
    // Reach is 38, sideways and in height. For kind 4 it shrinks to 16 when the ball is farther
    // off than before: at 41 after 40, an offset of 17 misses, while kind 1 still reaches it. An
    // equal distance, 40 after 40, keeps the full 38.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.y << " kind " << c.kind);
        // The ball is cleared for each row; otherwise the owner left by a kicked row would spoil
        // the owner check of a missed one.
        aiclearball();
        aiballmatchstart();
        setball(c.dx, c.y, 500);
        p->mover.toball.distance = c.toball;
        p->mover.prevballdist = c.prevballdist;
        prepare(1000, 1, c.kind);
        aistartstrike(&p->strike);
        EXPECT_EQ(aistrikeball(&p->strike), c.kicked);
        EXPECT_EQ(aiball.owner == p, c.kicked == 1);
    }
}

TEST_F(Strike, RandomSpin)
{
    for (uint32_t seed = 1; seed <= 40; seed++) {
        const int32_t kind = seed & 1 ? 1 : 3;
        const bool negative = seed % 3 == 0;
        SCOPED_TRACE(testing::Message() << "seed " << seed << " kind " << kind);
        airandomseed(seed);
        // The same three draws the strike makes, in its order: two of 0 to 3 and one of 0 or 1, so
        // the spin runs from 0 to 7000 in size.
        const int32_t a = airandom() & 3, b = airandom() & 3, c = airandom() & 1;
        const int32_t expect = (a + b + c) * 1000 * (negative ? -1 : 1);
        aiclearball();
        aiballmatchstart();
        setball(0, 0, 500);
        p->strike.flags = negative ? STRIKE_NEGSIDE : 0;
        prepare(1000, 16, kind);   // style 16 keeps the side
        // Seeding again right before the strike makes it draw the numbers predicted above,
        // whatever was drawn in between.
        airandomseed(seed);
        ASSERT_EQ(aistrikeball(&p->strike), 1);
        EXPECT_EQ(aiball.spin, expect);
    }
    // A given spin takes the side's sign; other touch kinds draw nothing.
    for (int negative = 0; negative < 2; negative++) {
        aiclearball();
        aiballmatchstart();
        setball(0, 0, 500);
        p->strike.flags = negative ? STRIKE_NEGSIDE : 0;
        const TargetVector aim = {0, 0, 1000, 0};
        // The spin is passed with the wrong sign on purpose: -3000 without the side flag comes out
        // as 3000, so only its size counts.
        aipreparestrike(&p->strike, &aim, nullptr, 0, 0, negative ? 3000 : -3000, 1, 16, 0);
        ASSERT_EQ(aistrikeball(&p->strike), 1);
        EXPECT_EQ(aiball.spin, negative ? -3000 : 3000);
    }
    aiclearball();
    aiballmatchstart();
    setball(0, 0, 500);
    p->strike.flags = 0;
    prepare(1000, 16, 2);
    ASSERT_EQ(aistrikeball(&p->strike), 1);
    EXPECT_EQ(aiball.spin, 0);
}

TEST_F(Strike, TargetIsAimedFromTheBallAtTheKick)
{
    const TargetVector aim = {0, 0, 1000, 0};
    // Aim and target disagree on purpose. Following the aim would land the ball at x 0; heading
    // for the target from the ball at (0, 500) takes it to x 300.
    const PitchVector target = {300, 0, 1500};
    aipreparestrike(&p->strike, &aim, &target, 0, 0, 0, 2, 16, 0);
    setball(0, 0, 500);
    ASSERT_EQ(aistrikeball(&p->strike), 1);
    // A rolled pass heads for its target: the ball's landing point is it.
    EXPECT_NEAR(aiball.landingpoint.x, 300, 2);
    EXPECT_NEAR(aiball.landingpoint.z, 1500, 2);
}

TEST_F(Strike, ControlPassesToTheReceiver)
{
    ControllerRecord c{};
    c.player = p;
    p->control = &c;
    MatchTeamBlock& b = matchstate.teams[0];
    b.humans = 1;
    b.receiver = player(0, 8);
    prepare(1000, 16);
    ASSERT_EQ(aistrikeball(&p->strike), 1);
    // The link runs both ways, from controller to player and back, so both ends must move and the
    // striker's must be emptied.
    EXPECT_EQ(c.player, player(0, 8));
    EXPECT_EQ(player(0, 8)->control, &c);
    EXPECT_EQ(p->control, nullptr);
}

TEST_F(Strike, ShotCooldownAndPeriodWord)
{
    MatchTeamBlock& b = matchstate.teams[0];
    b.periodword = 7;
    aiballdecision.decider = p;
    prepare(1000, 16, 3);
    ASSERT_EQ(aistrikeball(&p->strike), 1);
    EXPECT_EQ(aiballdecision.cooldown, 20);
    EXPECT_EQ(b.periodword, 0);
    // Someone else's strike leaves both.
    b.periodword = 7;
    aiballdecision.cooldown = 0;
    // A strike is cancelled while another player holds the ball, so it must be nobody's before q
    // strikes.
    aiball.holder = nullptr;
    PlayerContext* q = player(0, 6);
    place(q, 0, 500);
    q->mover.facing = 0;
    const TargetVector aim = {0, 0, 1000, 0};
    aipreparestrike(&q->strike, &aim, nullptr, 0, 0, 0, 1, 16, 0);
    ASSERT_EQ(aistrikeball(&q->strike), 1);
    EXPECT_EQ(aiballdecision.cooldown, 0);
    EXPECT_EQ(b.periodword, 7);
}

TEST_F(Strike, CancelDropsTheCarrier)
{
    prepare(1000, 1);
    aistartstrike(&p->strike);
    aiball.carrier = p;
    aicancelstrike(&p->strike);
    EXPECT_EQ(aiball.carrier, nullptr);
    EXPECT_EQ(p->strike.flags & (STRIKE_STARTED | STRIKE_PREPARED), 0);
    // Another player's carry is left alone.
    aiball.carrier = player(0, 2);
    aicancelstrike(&p->strike);
    EXPECT_EQ(aiball.carrier, player(0, 2));
}

TEST_F(Strike, HeadingBehind)
{
    struct Case {
        int32_t a, b, expect;
    } cases[] = {
        {0, 384, 0}, {0, 385, 1}, {0, -385, 1}, {0, 512, 1}, {500, -500, 0}, {500, -139, 1}, {-300, 100, 1},
    };
    // Behind means more than 384 apart, measured the short way round the 1024-unit circle. 500 and
    // -500 differ by 1000, which wraps to 24 and is not behind; 500 and -139 differ by 639, which
    // wraps to 385 and is.
    for (const Case& c : cases)
        EXPECT_EQ(aiheadingbehind(c.a, c.b), c.expect) << c.a << " " << c.b;
}

} // namespace
