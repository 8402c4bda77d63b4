// Player animation control over the data kit's motions and animation table:
// the locomotion choice, turning animations, one-offs and their events, the
// probes, and damaged tables refused.
#include "match/animation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "animkit.h"
#include "fuzzmutate.h"
#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "match/mover.h"
#include "motion/motion.h"
#include "os/envnumber.h"
#include "testarena.h"

namespace {

#if defined(VAROVM_MOTIONGEN)

using Bytes = animkit::Bytes;

struct Kit {
    Bytes bank, block;
    Bytes turning;   // the same table with motions for 485, 505 and 506
    Bytes noturn;    // the same table with 485 falling back to jogging
};

const Kit& kit()
{
    static const Kit k = [] {
        Kit out;
        animkit::Kit built = animkit::build();
        if (built.block.empty())
            return out;
        out.bank = std::move(built.bank);
        out.block = std::move(built.block);
        std::vector<PlayerAnimRecord> records;
        std::vector<std::string> names;
        if (!readanimblock(out.block.data(), uint32_t(out.block.size()), records, names))
            return out;
        std::vector<PlayerAnimRecord> noturn = records;
        noturn[485].motion.clear();
        noturn[485].fallback = 234;
        buildanimblock(noturn, names, out.noturn);
        records[505].motion = "JOG";
        records[506].motion = "WALK";
        records[485].motion = "KICKR";
        records[485].flags = 0;
        buildanimblock(records, names, out.turning);
        return out;
    }();
    return k;
}

std::vector<int32_t> strikes;   // the animation time of each strike call
void onstrike(MotionChannel* channel)
{
    strikes.push_back(getanimtime(channel));
}

class Animation : public testing::Test {
protected:
    MoverRecord m{};
    MotionChannel c{};

    void SetUp() override
    {
        const bool memory = testarenaup();
        ASSERT_TRUE(memory);
        ASSERT_FALSE(kit().turning.empty());
        strikes.clear();
    }
    void TearDown() override { closeanimations(); }

    void load(const Bytes& block)
    {
        ASSERT_EQ(initanimations(kit().bank.data(), uint32_t(kit().bank.size()), block.data(), uint32_t(block.size()),
                                 "aiseqs.tbi", onstrike, nullptr),
                  1);
        m.channel = &c;
        c.mover = &m;
        resetmotionchannel(&c, 1);
    }

    void tick()
    {
        advanceanimclock(1 << 16);
        advancemotion(&c, &m);
    }
};

TEST_F(Animation, KitLocomotionHasReferenceSpeeds)
{
    load(kit().block);
    for (int set = 0; set < 5; ++set)
        for (int kind = 0; kind < 11; ++kind) {
            const PlayerAnim* a = getanim(locoanim(set, kind, 0));
            ASSERT_NE(a, nullptr);
            ASSERT_NE(a->motion, nullptr) << set << " " << kind;
            if (!std::strstr(a->motion->name, "IDLE")) {   // standing (IDLE, HOLDIDLE) goes nowhere
                EXPECT_GT(locorefspeed(set, kind), 0) << set << " " << kind;
            }
        }
    for (int level = 0; level < 3; ++level)
        EXPECT_GT(getfatiguerow(level)->refspeed, 0);
    // The running cycle covers 4.2 units a tick: 0x43333 >> 5.
    EXPECT_NEAR(locorefspeed(0, 3), 0x43333 >> 5, 0x43333 >> 10);
    // The kit's own turn; a turning animation that would only fall back to
    // running is dropped.
    EXPECT_EQ(turnanim(0, 1, 2), 485);
    closeanimations();
    load(kit().noturn);
    EXPECT_EQ(turnanim(0, 1, 2), ANIM_NONE);
}

// The height a figure stands at is the loaded rest pose's root while a table
// is loaded: a table closed, refused or loaded without its rest motion leaves
// the default, never the last table's.
TEST_F(Animation, StandHeightFollowsTheTable)
{
    constexpr int32_t DEFAULT = 80 * FX_ONE;
    closeanimations();
    EXPECT_EQ(animstandheight(), DEFAULT);
    load(kit().block);
    MotionPose rest{};
    ASSERT_EQ(motgetrestpose(&rest), 1);
    ASSERT_GT(rest.bone[0].y, 0);
    ASSERT_NE(rest.bone[0].y, DEFAULT);
    EXPECT_EQ(animstandheight(), rest.bone[0].y);
    closeanimations();
    EXPECT_EQ(animstandheight(), DEFAULT);

    load(kit().block);
    const Bytes damaged(kit().block.begin(), kit().block.begin() + 100);
    EXPECT_EQ(initanimations(kit().bank.data(), uint32_t(kit().bank.size()), damaged.data(),
                             uint32_t(damaged.size()), "aiseqs.tbi", onstrike, nullptr),
              0);
    EXPECT_EQ(animstandheight(), DEFAULT);

    load(kit().block);
    EXPECT_EQ(initanimations(nullptr, 0, kit().block.data(), uint32_t(kit().block.size()), "aiseqs.tbi", onstrike,
                             nullptr),
              1);   // the same table without its motions
    EXPECT_EQ(animstandheight(), DEFAULT);
}

TEST_F(Animation, LocomotionChoice)
{
    load(kit().turning);
    struct Case {
        int32_t speed, gait, kind, turnerror, showflags, fatigue;
        int32_t expectkind, expectanim;
    } cases[] = {
        {0x59999, 0, 3, 0, 0, 0, 3, 321},            // 5.6 rounds to 6: row 3 keeps kind 3
        {0x3333, 0, 3, 0, 0, 0, 0, 458},             // 0.2: standing
        {0x5000, 0, 0, 0, 0, 0, 1, 532},             // 0.31 counts as 1: walking
        {0x43333, 0, 3, -40, 0, 0, 3, 505},          // turning one way
        {0x43333, 0, 3, 40, 0, 0, 3, 506},           // the other way
        {0x43333, 0, 3, 0, 0, 2, 3, 323},            // straight: the fatigue row's running
        {0x43333, 0, 3, 0, SHOW_ATBALLRUN, 0, 3, 309},
        {0, 0, 0, 0, SHOW_ATBALL, 0, 0, 7},
        {0x30000, 2, 0, 0, 0, 0, 6, 235},            // backwards
        {0x30000, 1, 0, 0, 0, 0, 10, 427},           // sideways right, the quicker side-step
    };
    for (const Case& k : cases) {
        m.velocity.distance = k.speed;
        m.gait = k.gait;
        m.turnerror = k.turnerror;
        m.facing = 100;
        m.course = 0;
        c.kind = uint8_t(k.kind);
        c.showflags = k.showflags;
        c.fatiguerow = getfatiguerow(k.fatigue);
        c.holdtick = int16_t(motgettime() / 256 - 1);   // the hold has run out
        EXPECT_EQ(chooseloco(&c), k.expectanim) << k.speed << " " << k.turnerror;
        EXPECT_EQ(c.kind, k.expectkind) << k.speed;
    }

    // Running at the animation's own speed plays it at rate 1.0; faster
    // pulls the rate up.
    m.turnerror = 0;
    m.gait = 0;
    c.showflags = 0;
    c.fatiguerow = getfatiguerow(0);
    c.kind = 3;
    m.velocity.distance = getfatiguerow(0)->refspeed * 32;
    chooseloco(&c);
    EXPECT_EQ(c.rate, 0x10000);
    c.kind = 3;
    m.velocity.distance = 0x48000;   // still running, faster than its cycle
    ASSERT_EQ(chooseloco(&c), 321);
    EXPECT_EQ(c.rate, 0x10000 + ((0x48000 - getfatiguerow(0)->refspeed * 32) >> 2));

    // While the hold lasts, keeping the kind falls back to row 0.
    c.kind = 3;
    m.velocity.distance = 0x40000;   // row 3 says 3, row 0 says 2
    c.holdtick = int16_t(motgettime() / 256 + 30);
    chooseloco(&c);
    EXPECT_EQ(c.kind, 2);
}

// A locomotion cycle whose choice is not yet due chooses again on the frames
// whose tag marks a foot plant, and only there: at every time through each
// cycle (before its start and past its end too), the choice is made exactly
// when the frame the state stands on carries the mark.
TEST_F(Animation, LocomotionChoosesAgainOnMarkedFrames)
{
    load(kit().block);
    struct Case {
        int32_t id, speed, kind;   // a cycle and the running that keeps choosing it
    } cases[] = {{321, 0x60000, 3}, {532, 0x5000, 1}};
    for (const Case& k : cases) {
        int marked = 0;
        const int32_t length = animlength(k.id) * 256;
        ASSERT_GT(length, 0);
        for (int32_t t = -512; t < length + 1024; t += 128) {
            m.velocity.distance = k.speed;
            m.gait = 0;
            m.turnerror = 0;
            c.showflags = 0;
            c.kind = uint8_t(k.kind);
            c.fatiguerow = getfatiguerow(0);
            c.chanflags |= CHAN_RESTART;
            ASSERT_EQ(startanim(&c, 0, k.id, nullptr, 0), k.id);
            ASSERT_EQ(c.animid, k.id);   // the start's own choice keeps it
            MotionState* s = c.playback;
            ASSERT_NE(s, nullptr);
            s->time = t;
            s->computed = 0;
            const bool mark = (motgetframetag(s) & 6) != 0;
            s->computed = 0;
            marked += mark;
            c.choosetick = uint16_t(motgettime() / 256 + 100);   // not due by time
            c.chanflags &= uint8_t(~CHAN_RECHOOSE);
            m.velocity.distance = 0;   // a choice now stands him still
            onlocoframe(s);
            EXPECT_EQ(c.animid != k.id, mark) << k.id << " at " << t;
        }
        EXPECT_GT(marked, 0) << k.id;   // the cycle plants its feet
    }
}

// A locomotion's call as its motion starts: while the motion fades in it has
// nothing to do (made again, it leaves channel and state exactly as they
// are), and a start without a fade makes it, so a choice asked for is made
// there and not a frame later.
TEST_F(Animation, LocomotionStartCallsOnlyWithWork)
{
    load(kit().block);
    struct Case {
        bool fade, rechoose;
    } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const Case& k : cases) {
        // Walking, settled: the walk's own choices keep it.
        m.velocity.distance = 0x5000;
        m.gait = 0;
        m.turnerror = 0;
        c.showflags = 0;
        c.fatiguerow = getfatiguerow(0);
        c.chanflags |= CHAN_RESTART;
        ASSERT_EQ(startanim(&c, 0, 532, nullptr, 0), 532);
        for (int i = 0; i < 40; ++i)
            tick();
        ASSERT_EQ(c.animid, 532);
        // Running is asked for, or walking goes on, as the walk starts again.
        m.velocity.distance = k.rechoose ? 0x60000 : 0x5000;
        c.chanflags = uint8_t((c.chanflags & ~CHAN_RECHOOSE) | (k.rechoose ? CHAN_RECHOOSE : 0) |
                              (k.fade ? 0 : CHAN_RESTART));
        c.anim = getanim(ANIM_STANDING);   // so that the walk starts afresh
        ASSERT_EQ(startanim(&c, 0, 532, nullptr, 0), 532);
        MotionState* s = c.playback;
        ASSERT_NE(s, nullptr);
        const bool chose = c.animid != 532;
        EXPECT_EQ(chose, !k.fade && k.rechoose) << k.fade << " " << k.rechoose;
        if (!chose) {
            ASSERT_EQ((s->options & MOTOPT_RAMP) != 0, k.fade) << k.fade;   // the walk's own blend fades
        }
        if (k.fade) {
            EXPECT_EQ((c.chanflags & CHAN_RECHOOSE) != 0, k.rechoose);   // still asked for
            MotionChannel channel = c;
            std::vector<uint8_t> state(sizeof(MotionState));
            std::memcpy(state.data(), static_cast<const void*>(s), state.size());
            onlocoframe(s);
            EXPECT_EQ(std::memcmp(&channel, &c, sizeof c), 0) << k.rechoose;
            EXPECT_EQ(std::memcmp(state.data(), static_cast<const void*>(s), state.size()), 0) << k.rechoose;
        }
    }
}

TEST_F(Animation, TurningAnimations)
{
    load(kit().turning);
    EXPECT_EQ(turnanim(0, 1, 2), 485);
    c.kind = 2;
    c.showflags = 1;   // exactly 1: no turning animation
    EXPECT_EQ(playturn(&c, 1, 0), 0);
    EXPECT_EQ(c.animid, ANIM_STANDING);
    c.showflags = 0;
    EXPECT_EQ(playturn(&c, 5, 0), 0);   // none in that row
    EXPECT_EQ(playturn(&c, 1, 0), 1);
    EXPECT_EQ(c.animid, 485);
    EXPECT_EQ(c.kind, 11);
    EXPECT_EQ(c.chanflags & CHAN_LOCO, 0);
    EXPECT_EQ(playturn(&c, 1, 0), 0);   // not from a one-off
}

TEST_F(Animation, OneOffTravelsStrikesOnceAndBlendsIntoItsFollowOn)
{
    load(kit().block);
    for (int i = 0; i < 3; ++i)
        tick();
    const int32_t length = animlength(268), strike = animstrikeframe(268);
    ASSERT_GT(length, 0);
    ASSERT_GT(strike, 0);
    ASSERT_LT(strike, length);
    EXPECT_EQ(animfirstevent(268), strike);   // the kit puts both marks on the contact

    m.x16 = 100 << 16;
    m.z16 = -50 << 16;
    EXPECT_EQ(playanimation(&c, 0, 268, nullptr), 268);
    EXPECT_EQ(c.kind, 11);
    int32_t switched = -1, ticks = 0;
    int32_t x = 0, z = 0;
    for (; ticks < length + 10 && switched < 0; ++ticks) {
        x = m.x16;
        z = m.z16;
        tick();
        if (c.animid != 268)
            switched = ticks + 1;
    }
    ASSERT_GT(switched, 0);
    EXPECT_EQ(c.animid, ANIM_STANDING);
    EXPECT_LT(switched, length);   // the follow-on's blend overlaps the end
    EXPECT_EQ(strikes, std::vector<int32_t>{strike});

    // Up to the switch the mover went where the root went.
    int32_t distance, heading;
    ASSERT_EQ(probeanim(268, 0, switched - 1, 0, 0, &distance, &heading), switched - 1);
    const int32_t moved = calcapproxlength((x >> 16) - 100, (z >> 16) + 50);
    EXPECT_NEAR(moved, distance, 2);
    for (int i = 0; i < 40; ++i)
        tick();
    EXPECT_EQ(strikes.size(), 1u);
    EXPECT_NE(c.playback, nullptr);   // the channel never runs empty
}

TEST_F(Animation, Probes)
{
    load(kit().block);
    int32_t distance = 7, heading = 7;
    EXPECT_EQ(probeanim(268, 5, 3, 0, 0, &distance, &heading), -1);
    EXPECT_EQ(distance, 0);
    EXPECT_EQ(heading, 0);
    distance = heading = 7;
    EXPECT_EQ(probeanim(268, -5, 3, 0, 0, &distance, &heading), -1);
    EXPECT_EQ(distance | heading, 0);
    EXPECT_EQ(probeanim(268, 0, ANIMTIME_LENGTH, 0, 0, &distance, &heading), animlength(268));
    EXPECT_EQ(probeanim(268, 0, ANIMTIME_LAST, 0, 0, &distance, &heading), animlength(268) - 2);
    // The foot reaches out from the body at the contact.
    EXPECT_GT(probeanim(268, 0, ANIMTIME_STRIKE, 0, 1, &distance, &heading), 0);
    EXPECT_GT(distance, 0);
    EXPECT_EQ(probeheight(268, -1), -1);
    EXPECT_GE(probeheight(268, ANIMTIME_STRIKE), 0);
    // A number without a motion answers for its fallback, except the event queries.
    EXPECT_EQ(animlength(100), animlength(458));
    EXPECT_EQ(animfirstevent(100), -1);
    // Locomotion has no event, and the current animation may not be probed.
    EXPECT_EQ(animfirstevent(321), -1);
    EXPECT_EQ(probecurrent(&c, 5, 0, &distance, &heading), -1);
}

TEST_F(Animation, DamagedTablesAreRefused)
{
    const Bytes good = kit().block;
    const uint32_t table = readle32(good.data() + 4);
    struct Case {
        const char* what;
        Bytes block;
    };
    std::vector<Case> cases;
    cases.push_back({"short", Bytes(good.begin(), good.begin() + 100)});
    Bytes b = good;
    writele32(b.data() + 4, uint32_t(b.size() + 8));
    cases.push_back({"motion table past the end", b});
    b = good;
    b.back() = 'X';
    writele32(b.data() + ANIM_TABLEOFFSET + 8, uint32_t(b.size() - 1));   // record 0's name
    cases.push_back({"unterminated name", b});
    b = good;
    writele16(b.data() + ANIM_TABLEOFFSET + 2, 600);   // record 0's follow-on
    cases.push_back({"follow-on 600", b});
    b = good;
    writele16(b.data() + ANIM_TABLEOFFSET + 5 * ANIM_RECORDSIZE + 4, 535);   // record 5's fallback
    cases.push_back({"fallback 535", b});
    b = good;
    writele16(b.data() + ANIM_TABLEOFFSET + 5 * ANIM_RECORDSIZE, 6);   // record 5 numbered 6
    cases.push_back({"record number", b});
    (void)table;
    for (const Case& k : cases) {
        const char* error = nullptr;
        EXPECT_EQ(initanimations(kit().bank.data(), uint32_t(kit().bank.size()), k.block.data(),
                                 uint32_t(k.block.size()), "aiseqs.tbi", onstrike, nullptr, &error),
                  0)
            << k.what;
        ASSERT_NE(error, nullptr) << k.what;
        EXPECT_NE(std::string(error).find("aiseqs.tbi"), std::string::npos) << k.what;
        EXPECT_EQ(getanim(ANIM_STANDING), nullptr) << k.what;
        // Nothing plays on a refused table, and nothing breaks either.
        MotionChannel ch{};
        ch.mover = &m;
        resetmotionchannel(&ch, 1);
        EXPECT_EQ(ch.playback, nullptr);
    }
}

// Mutated tables are loaded whole or refused; what loads, plays.
TEST_F(Animation, MutatedTables)
{
    static const uint8_t interesting[] = {0x00, 0x01, 0x02, 0x15, 0x16, 0x7F, 0x80, 0xFF};
    std::mt19937 rng(36);
    const long runs = envnumber("VAROVM_FUZZ_RUNS", 300);
    for (long r = 0; r < runs; ++r) {
        Bytes input = kit().block;
        for (int s = 1 + int(rng() % 3); s > 0; --s)
            mutatebytes(input, rng, rng() % 6, input.empty() ? 0 : rng() % input.size(), interesting,
                        sizeof interesting);
        if (!initanimations(kit().bank.data(), uint32_t(kit().bank.size()), input.data(), uint32_t(input.size()),
                            "aiseqs.tbi", onstrike, nullptr))
            continue;
        MotionChannel ch{};
        MoverRecord mv{};
        ch.mover = &mv;
        mv.channel = &ch;
        resetmotionchannel(&ch, 1);
        mv.velocity.distance = int32_t(rng() % 0x80000);
        ch.chanflags |= CHAN_RECHOOSE;
        playanimation(&ch, 0, int32_t(rng() % ANIM_COUNT), nullptr);
        for (int t = 0; t < 40; ++t) {
            advanceanimclock(1 << 16);
            advancemotion(&ch, &mv);
        }
        int32_t d, h;
        probeanim(int32_t(rng() % ANIM_COUNT), 0, ANIMTIME_STRIKE, 0, 1, &d, &h);
    }
}

#endif

}  // namespace
