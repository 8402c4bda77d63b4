#include "present/replaymotion.h"

#include <gtest/gtest.h>

#include <cstring>

#include "motion/motionfixture.h"

namespace {

class ReplayMotion : public MotionLib {
protected:
    void SetUp() override
    {
        states = 2 * REPLAY_FIGURES + 4;
        MotionLib::SetUp();
        registerandbind({"WALK", "TURN"}, {walkmotion(40), walkmotion(40, 8, 4, 16)});
    }
    MotionState* play(MotionState** channel, const char* name, uint32_t options = 0, int32_t start = 0)
    {
        MotionRequest r = request(name, options, start);
        return motplay(channel, &r);
    }
    MotionState* channel = nullptr;
};

int32_t field(uint32_t word, int shift, int bits)
{
    return static_cast<int32_t>((word >> shift) & ((1u << bits) - 1));
}

TEST_F(ReplayMotion, LoneMotionPacksKindOneWithFullWeight)
{
    MotionState* s = play(&channel, "TURN", MOTOPT_MIRROR, 5 * 512);
    s->heading = -3;
    s->steering = -200;
    s->time = 1000;
    MotionReplayRecord r;
    motpackstate(&r, s);
    EXPECT_EQ(r.w[0] & 1, 1u);
    EXPECT_EQ(field(r.w[0], 1, 7), 32);
    EXPECT_EQ(field(r.w[0], 8, 12), 1);
    EXPECT_EQ(field(r.w[0], 20, 12), 3);           // 1000 >> 8
    EXPECT_EQ(field(r.w[1], 14, 2), 1);
    EXPECT_EQ(field(r.w[1], 0, 14), 0x3FFD);      // -3 in 14 bits
    EXPECT_EQ(int16_t(r.w[1] >> 16), motgetframetag(s));
    EXPECT_EQ(r.w[2], 0u);
    EXPECT_EQ(r.w[3] & 0xFFFF, 0u);
    EXPECT_EQ(int16_t(r.w[3] >> 16), -200);
}

TEST_F(ReplayMotion, CrossFadePacksBothMotionsAndTheBlendWeight)
{
    MotionState* older = play(&channel, "WALK", 0, 0);
    MotionState* other = nullptr;
    MotionState* newer = play(&other, "TURN", MOTOPT_MIRROR, 0);
    newer->older = older;   // the packing reads the chain only
    newer->weight = 0x4000;   // 0.25
    older->weight = 0x10000;  // 1.0
    newer->steering = 100;
    older->steering = 300;
    older->heading = 20;
    MotionReplayRecord r;
    motpackstate(&r, newer);
    EXPECT_EQ(field(r.w[1], 14, 2), 2);
    EXPECT_EQ(field(r.w[0], 1, 7), 24);            // 0.75 x 32
    EXPECT_EQ(field(r.w[2], 1, 7), 24);
    EXPECT_EQ(field(r.w[0], 8, 12), 1);
    EXPECT_EQ(field(r.w[2], 8, 12), 0);
    EXPECT_EQ(r.w[0] & 1, 1u);
    EXPECT_EQ(r.w[2] & 1, 0u);
    EXPECT_EQ(field(r.w[3], 0, 14), 20);
    EXPECT_EQ(int16_t(r.w[3] >> 16), 250);         // 100 + 200 x 0.75
    newer->older = nullptr;
}

// Rebuilding must give the pose the library itself makes for the stored
// motion, time, mirroring and heading; time comes back without its low 8 bits.
TEST_F(ReplayMotion, UnpackRebuildsThePoseAtTheStoredTime)
{
    MotionState* s = play(&channel, "TURN", MOTOPT_MIRROR, 0);
    s->time = 1000 + 7 * 512;
    s->heading = -3;
    MotionReplayRecord r;
    motpackstate(&r, s);
    int32_t stored = field(r.w[0], 20, 12) * 256;
    EXPECT_EQ(stored, (1000 + 7 * 512) & ~0xFF);

    MotionPose got, want;
    std::memset(&got, 0, sizeof got);
    std::memset(&want, 0, sizeof want);
    int32_t tag = motunpackstate(&r, &got, 3);
    EXPECT_EQ(tag, int16_t(r.w[1] >> 16));
    MotionFrameCache cache;
    cache.motionindex = -1;
    cache.entry = nullptr;
    cache.data = nullptr;
    motcachereset(&cache, motgetentry(1));
    motposeat(motgetentry(1), &cache, stored, 1, -3, &want);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);

    // Kind 0 reads the same motion from the second pair of words.
    MotionReplayRecord moved{{0, (r.w[1] & ~0xC000u) & 0xFFFF3FFFu, r.w[0], r.w[1] & 0x3FFF}};
    std::memset(&got, 0, sizeof got);
    motunpackstate(&moved, &got, 40);   // figure clamped to 22
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
}

TEST_F(ReplayMotion, ScratchForgetsTheStatesComputedValues)
{
    MotionState* s = motgetstate(2 * 22 + 1);
    ASSERT_NE(s, nullptr);
    s->computed = MOTCOMP_ROOT | MOTCOMP_FRAMES;
    s->frameindex = 4;
    EXPECT_EQ(motgetscratch(99, 1), &s->cache);
    EXPECT_EQ(s->computed, 0u);
    EXPECT_EQ(s->frameindex, -1);
    EXPECT_EQ(motgetscratch(-5, 0), &motgetstate(0)->cache);
}

}  // namespace
