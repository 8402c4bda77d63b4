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

// A replay shown in a pause decodes its frames in the caches of pool states
// that live figures may hold: such a figure reads the same root, heading,
// track point and pose afterwards (its key frames are the motion's own
// bytes, not the cache's, and the cache knows which motion it holds).
TEST_F(ReplayMotion, AReplayBorrowingALiveStateLeavesWhatItReads)
{
    MotionState* live = play(&channel, "WALK", MOTOPT_MIRROR, 0);
    ASSERT_NE(live, nullptr);
    live->time = 5 * 512 + 100;
    motsetheading(live, 40);
    struct Reading {
        MotionVec position, track;
        int32_t heading;
        MotionPose pose;
    };
    auto read = [&] {
        Reading r;
        std::memset(&r, 0, sizeof r);
        motgetposition(live, &r.position);
        motgettrackpoint(live, &r.track);
        r.heading = motgetheading(live);
        motgetpose(live, &r.pose);
        return r;
    };
    const Reading before = read();
    // A cross-fade of other motions at other times, unpacked through the
    // caches of the live state's figure (both of its states).
    MotionState *first = nullptr, *second = nullptr;
    MotionState* older = play(&first, "WALK", 0, 0);
    MotionState* newer = play(&second, "TURN", 0, 0);
    older->time = 30 * 512;
    newer->time = 9 * 512;
    newer->older = older;
    newer->weight = 0x8000;
    older->weight = 0x10000;
    MotionReplayRecord r;
    motpackstate(&r, newer);
    newer->older = nullptr;
    MotionPose shown;
    motunpackstate(&r, &shown, int32_t(live - motgetstate(0)) / 2);
    const Reading after = read();
    EXPECT_EQ(std::memcmp(&before.position, &after.position, sizeof before.position), 0);
    EXPECT_EQ(std::memcmp(&before.track, &after.track, sizeof before.track), 0);
    EXPECT_EQ(before.heading, after.heading);
    EXPECT_EQ(std::memcmp(&before.pose, &after.pose, sizeof before.pose), 0);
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
