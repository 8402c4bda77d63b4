// Stored motions: the writer against the reader, the forward frame decoder,
// poses, blending, normalising, the twist and the skeleton.
#include "motion/motion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "motionfixture.h"

namespace {

using MotionDataTest = MotionLib;

// Makes a motion of the given number of frames with random channels, for tests that compare what
// was written with what is read back. The generator is passed by reference, so each call continues
// its sequence and successive rounds get different motions.
MotionWriteSpec randomspec(std::mt19937& rng, int frames, bool whole)
{
    MotionWriteSpec recipe;
    // Any masks whose values fit a frame buffer.
    do {
        // Both masks are drawn again until the frame fits. A frame has 9 fixed values, 3 for each
        // position bit and 4 for each rotation bit: masks 0x3 and 0x1 give 9 + 6 + 4 = 19.
        recipe.posmask = rng() & 0xFFFF;
        recipe.rotmask = rng() & 0xFFFF;
    } while (9 + 3 * std::popcount(recipe.posmask) + 4 * std::popcount(recipe.rotmask) > MOTION_MAXVALUES);
    // The same count without the 9 fixed values, since those are fields of the key frame and not
    // entries in its channel list.
    const int channels = 3 * std::popcount(recipe.posmask) + 4 * std::popcount(recipe.rotmask);
    recipe.whole = whole;
    recipe.halfrate = rng() & 1;
    // Per channel a kind of change: none, small, large, or anything at all.
    std::vector<int> kind(static_cast<size_t>(channels));
    // Kind 0 matches no branch in the frame loop, so such a channel keeps its first value
    // throughout and its differences are all zero.
    for (int& k : kind)
        k = int(rng() % 4);
    // Holds each channel's current value from one frame to the next, so that kinds 1 and 2 change
    // it step by step.
    std::vector<int16_t> value(static_cast<size_t>(channels));
    for (int i = 0; i < frames; ++i) {
        MotionKeyFrame f;
        f.tag = int16_t(rng());
        // Angles here run 1024 to a full turn, so this covers every heading once.
        f.heading = int16_t(rng() % 1024);
        f.side = int16_t(rng());
        for (int16_t& v : f.root)
            v = int16_t(rng());
        for (int16_t& v : f.track)
            v = int16_t(rng());
        for (int j = 0; j < channels; ++j) {
            int16_t& v = value[size_t(j)];
            // The first frame starts each channel anywhere in the 16-bit range. After that kind 3
            // draws afresh, kind 1 moves by -3 to 3 and kind 2 by -2000 to 2000. The cast back to
            // 16 bits wraps, so 32767 + 3 becomes -32766, and the decoder has to follow such steps
            // too.
            if (i == 0 || kind[size_t(j)] == 3)
                v = int16_t(rng());
            else if (kind[size_t(j)] == 1)
                v = int16_t(v + int(rng() % 7) - 3);
            else if (kind[size_t(j)] == 2)
                v = int16_t(v + int(rng() % 4001) - 2000);
            f.channels.push_back(v);
        }
        recipe.frames.push_back(f);
    }
    return recipe;
}

// Reads a decoded frame through motframevalue into a plain list, so that one comparison covers the
// fixed values and all channels.
std::vector<int32_t> framevalues(const uint8_t* frame, int values)
{
    std::vector<int32_t> out;
    for (int n = 0; n < values; ++n)
        out.push_back(motframevalue(frame, n));
    return out;
}

// Lists the frame as it was specified, in the numbering motframevalue uses: tag, heading and side
// are 0 to 2, root 3 to 5, track 6 to 8, and the channels start at 9. A different order here would
// make every comparison with framevalues fail.
std::vector<int32_t> specvalues(const MotionKeyFrame& f)
{
    std::vector<int32_t> out = {f.tag,     f.heading,  f.side,     f.root[0], f.root[1],
                                f.root[2], f.track[0], f.track[1], f.track[2]};
    out.insert(out.end(), f.channels.begin(), f.channels.end());
    return out;
}

// Writes each random motion twice, packed and whole, and expects both to give back exactly the
// frames of the recipe. The fixed seed makes a failing round repeatable.
TEST_F(MotionDataTest, PackedFramesDecodeToTheWholeFrames)
{
    std::mt19937 rng(1234);
    table = maketable({"PACKED", "WHOLE"});
    motaddtable(table.data());
    for (int round = 0; round < 40; ++round) {
        // 2 to 13 frames, so there is always at least one difference to pack.
        MotionWriteSpec recipe = randomspec(rng, 2 + int(rng() % 12), false);
        const Bytes packed = written(recipe);
        // Only the storage flag changes between the two writes, so the same recipe frames are the
        // right answer for both.
        recipe.whole = true;
        const Bytes whole = written(recipe);
        ASSERT_EQ(motcheckdata(packed.data(), uint32_t(packed.size())), 1);
        ASSERT_EQ(motcheckdata(whole.data(), uint32_t(whole.size())), 1);
        ASSERT_EQ(motbindentry(&table[0], packed.data(), uint32_t(packed.size())), 1);
        ASSERT_EQ(motbindentry(&table[1], whole.data(), uint32_t(whole.size())), 1);

        // A zeroed cache would carry motion index 0, so the index is set to -1 before the reset.
        // The other tests prepare their caches the same way.
        MotionFrameCache a{}, b{};
        a.motionindex = b.motionindex = -1;
        motcachereset(&a, &table[0]);
        motcachereset(&b, &table[1]);
        // Read after binding, because the entry's data is set by then. Both forms have the same
        // masks, so one count serves the two caches.
        const int values = motvaluecount(table[0].data);
        const int frames = int(recipe.frames.size());
        // Forward, then a jump back, then forward again.
        std::vector<int> order;
        // With 6 frames the order is 0 to 5, then 2, then 5. The step back asks for a frame the
        // packed cache may have dropped, and the last step makes it decode forward again from
        // there.
        for (int n = 0; n < frames; ++n)
            order.push_back(n);
        order.push_back(frames / 3);
        order.push_back(frames - 1);
        for (int n : order) {
            const std::vector<int32_t> expect = specvalues(recipe.frames[size_t(n)]);
            EXPECT_EQ(framevalues(motcachefetch(&a, n), values), expect) << "round " << round << " frame " << n;
            EXPECT_EQ(framevalues(motcachefetch(&b, n), values), expect) << "round " << round << " frame " << n;
        }
        // Frame numbers are clamped to the motion.
        EXPECT_EQ(framevalues(motcachefetch(&a, frames + 5), values), specvalues(recipe.frames.back()));
        // A frame number below zero gives the first frame, just as one past the end gives the
        // last.
        EXPECT_EQ(framevalues(motcachefetch(&a, -3), values), specvalues(recipe.frames.front()));
    }
}

// Checks the number of bits the writer picks for each channel, at both ends of the range, and that
// the values survive it.
TEST_F(MotionDataTest, WidthsSixteenAndZero)
{
    MotionWriteSpec recipe;
    // One position bit gives three channels, which motframevalue numbers 9, 10 and 11.
    recipe.posmask = 1;
    const int16_t swing[] = {-32768, 32767, -32768, 0};
    for (int i = 0; i < 4; ++i) {
        MotionKeyFrame f;
        f.channels = {swing[i], 77, int16_t(i)};   // full swings, unchanged, steps of one
        recipe.frames.push_back(f);
    }
    const Bytes data = written(recipe);
    // There is one width byte per channel. The step from -32768 to 0 is 32768, which as a 16-bit
    // difference is -32768 and needs all 16 bits. The constant channel takes no bits. Steps of +1
    // take 2, because a single signed bit can hold only 0 and -1.
    EXPECT_EQ(data[MOTION_WIDTHS], 16);
    EXPECT_EQ(data[MOTION_WIDTHS + 1], 0);
    EXPECT_EQ(data[MOTION_WIDTHS + 2], 2);
    table = maketable({"SWING"});
    motaddtable(table.data());
    ASSERT_EQ(motbindentry(&table[0], data.data(), uint32_t(data.size())), 1);
    MotionFrameCache cache{};
    cache.motionindex = -1;
    motcachereset(&cache, &table[0]);
    for (int i = 0; i < 4; ++i) {
        const uint8_t* f = motcachefetch(&cache, i);
        EXPECT_EQ(motframevalue(f, 9), swing[i]);
        EXPECT_EQ(motframevalue(f, 10), 77);
        EXPECT_EQ(motframevalue(f, 11), i);
    }
    // Widths count the sign bit, hence 1 bit for -1 but 2 bits for +1.
    EXPECT_EQ(motdifferencewidth(0), 0);
    EXPECT_EQ(motdifferencewidth(-1), 1);
    EXPECT_EQ(motdifferencewidth(1), 2);
    EXPECT_EQ(motdifferencewidth(-32768), 16);
}

// Follows the decoder's ring of four frames. Packed frames are differences from the one before, so
// a frame that has left the ring can only be reached by decoding again from the start.
TEST_F(MotionDataTest, AskingForAnEarlierFrameRestartsDecoding)
{
    table = maketable({"LONG"});
    motaddtable(table.data());
    bind("LONG", walkmotion(16));
    MotionFrameCache cache{};
    cache.motionindex = -1;
    motcachereset(&cache, &table[0]);
    EXPECT_EQ(motframevalue(motcachefetch(&cache, 10), MOTIONVALUE_TAG), 10);
    // The count is of frames decoded so far: 12 means frames 0 to 11, of which the ring still
    // holds 8 to 11.
    EXPECT_EQ(cache.decoded, 12);   // up to the frame after the one asked for
    EXPECT_EQ(cache.oldest, 8);     // four held
    const uint8_t* nine = motcachefetch(&cache, 9);
    EXPECT_EQ(motframevalue(nine, MOTIONVALUE_TAG), 9);
    EXPECT_EQ(cache.decoded, 12);   // held frames come from the ring

    // Frame 3 lies before the oldest held frame, 8. Decoding restarts and runs through frame 4, so
    // the count is 5 and the ring holds 1 to 4.
    EXPECT_EQ(motframevalue(motcachefetch(&cache, 3), MOTIONVALUE_TAG), 3);
    EXPECT_EQ(cache.decoded, 5);    // started again from frame 0
    EXPECT_EQ(cache.oldest, 1);
    EXPECT_EQ(motframevalue(motcachefetch(&cache, 3), MOTIONVALUE_ROOT + 2), 3 * 16);

    // The same motion bound to other data empties the cache.
    bind("LONG", walkmotion(16, 32));
    // Frame 3 was still in the ring with the old value 48. Reading 96 proves that the held frames
    // were thrown away when the entry got new data.
    EXPECT_EQ(motframevalue(motcachefetch(&cache, 3), MOTIONVALUE_ROOT + 2), 3 * 32);
}

// One frame whose values differ enough to show where each one ends up after mirroring. Bone 0 is
// the root, and bone 4 has a counterpart on the other side, bone 7.
MotionWriteSpec mirrorspec()
{
    // Position channels on bones 0 and 4, rotations on bones 0 and 4.
    MotionWriteSpec recipe;
    recipe.posmask = (1u << 0) | (1u << 4);
    recipe.rotmask = (1u << 0) | (1u << 4);
    MotionKeyFrame f;
    // Positions come first, in bone order, then rotations. Positions are in sixteenths, so 16 is
    // one unit and becomes 16 << 12 in 16.16 fixed point. Rotations are in 256ths, so (0, 0, 0,
    // 256) is the identity and becomes MOTION_ONE after << 8.
    f.channels = {16, 32, 48,  5, 6, 7,  0, 0, 0, 256,  10, 20, 30, 200};
    recipe.frames.push_back(f);
    return recipe;
}

// Decodes the same frame plain, mirrored, and mirrored with a heading, and checks which bone
// receives each channel and which signs change.
TEST_F(MotionDataTest, MirroredPoseSwapsSidesAndNegates)
{
    table = maketable({"POSE"});
    motaddtable(table.data());
    bind("POSE", mirrorspec());
    const MotionData* data = table[0].data;
    MotionFrameCache cache{};
    cache.motionindex = -1;
    motcachereset(&cache, &table[0]);
    const uint8_t* frame = motcachefetch(&cache, 0);

    // The poses start at zero because decoding writes only bones that have a channel. The zeros
    // expected below, in bone 7 of the plain pose and bone 4 of the mirrored one, depend on it.
    MotionPose plain{}, mirrored{};
    motdecodepose(&plain, 0, data, frame, 0);
    motdecodepose(&mirrored, 1, data, frame, 0);
    EXPECT_EQ(plain.bone[4].x, 5 << 12);
    EXPECT_EQ(plain.bone[4].z, 7 << 12);
    EXPECT_EQ(plain.bone[7].x, 0);   // no channel: left as it was
    // Bone 4's channels land on bone 7. For a position like this one only z changes sign, while
    // the root negates x instead.
    EXPECT_EQ(mirrored.bone[7].x, 5 << 12);
    EXPECT_EQ(mirrored.bone[7].y, 6 << 12);
    EXPECT_EQ(mirrored.bone[7].z, -(7 << 12));
    EXPECT_EQ(mirrored.bone[4].x, 0);
    // Rotations of other bones: x and y negated.
    EXPECT_EQ(mirrored.bone[7].qx, -(10 << 8));
    EXPECT_EQ(mirrored.bone[7].qy, -(20 << 8));
    EXPECT_EQ(mirrored.bone[7].qz, 30 << 8);
    EXPECT_EQ(mirrored.bone[7].qw, 200 << 8);
    // The root: x negated, then the heading turns it.
    EXPECT_EQ(plain.bone[0].x, 16 << 12);
    EXPECT_EQ(mirrored.bone[0].x, -(16 << 12));
    EXPECT_EQ(mirrored.bone[0].z, 48 << 12);
    MotionPose turned{};
    motdecodepose(&turned, 1, data, frame, 256);   // a quarter turn
    // In sixteenths, the mirrored root is at x = -16, z = 48. With a sine of -1 the turn gives x =
    // 48 and z = 16 and leaves y alone. The small tolerance allows for the fixed-point sine and
    // cosine.
    EXPECT_NEAR(turned.bone[0].x, 48 << 12, 8);    // sin(-256) = -1: x = -Z s1
    EXPECT_NEAR(turned.bone[0].z, 16 << 12, 8);    // z = X s1 = 16
    EXPECT_EQ(turned.bone[0].y, 32 << 12);
    // The root's rotation is mirrored as (-z, w, -x, y), then turned by half
    // the heading about y: identity mirrored is (0, 1, 0, 0).
    EXPECT_EQ(mirrored.bone[0].qy, MOTION_ONE);
    // Half of 256 is 128, an eighth of a turn, whose sine and cosine are both 0.7071, or 46341 out
    // of 65536.
    EXPECT_NEAR(turned.bone[0].qy, 46341, 2);
    EXPECT_NEAR(turned.bone[0].qw, 46341, 2);
}

// Checks the two ways of mixing: between two frames of one motion, and from an existing pose
// towards a frame.
TEST_F(MotionDataTest, InterpolationAndBlending)
{
    MotionWriteSpec recipe;
    recipe.posmask = 2;   // bone 1
    recipe.rotmask = 2;
    MotionKeyFrame a, b;
    // Bone 1 goes from the origin to (10, -10, 1) units. Its rotation is the identity in both
    // frames, so only the position should change.
    a.channels = {0, 0, 0, 0, 0, 0, 256};
    b.channels = {160, -160, 16, 0, 0, 0, 256};
    recipe.frames = {a, b};
    table = maketable({"AB"});
    motaddtable(table.data());
    bind("AB", recipe);
    MotionFrameCache cache{};
    cache.motionindex = -1;
    motcachereset(&cache, &table[0]);
    const uint8_t* f0 = motcachefetch(&cache, 0);
    const uint8_t* f1 = motcachefetch(&cache, 1);
    const struct {
        int32_t fraction;
        int32_t x;
    } cases[] = {{0, 0}, {4095, 0}, {4096, 10 << 12}, {0x8000, 80 << 12}, {0xFFFF, 150 << 12}};
    // The expected values show that the fraction works in sixteenths. 4095 is still below the
    // first step and gives 0, 4096 gives 160 / 16 = 10, and 0xFFFF counts as 15/16, giving 150
    // rather than 160. The y channel is the negative of x, which checks that both signs round
    // alike.
    for (const auto& c : cases) {
        MotionPose p{};
        // The later frame is passed before the data and the earlier one after it. Fraction 0
        // stands for the earlier frame, f0, so swapping the two would reverse the motion.
        motinterpose(&p, f1, table[0].data, f0, 0, 0, c.fraction);
        EXPECT_EQ(p.bone[1].x, c.x) << c.fraction;
        EXPECT_EQ(p.bone[1].y, -c.x) << c.fraction;
    }

    // Blending moves each value the weight's share of the way.
    MotionPose p{};
    // The pose to blend from is the identity at the origin. A quarter of the way to the frame is
    // 160 / 4 = 40 in x and 16 / 4 = 4 in z, and the rotation stays as it is.
    p.bone[1].qw = MOTION_ONE;
    motblendpose(&p, 0, table[0].data, f1, 0, MOTION_ONE / 4);
    EXPECT_EQ(p.bone[1].x, 40 << 12);
    EXPECT_EQ(p.bone[1].z, 4 << 12);
    EXPECT_EQ(p.bone[1].qw, MOTION_ONE);
    // A quaternion on the other side is taken negated, so the blend does not
    // pass through zero.
    p.bone[1].qw = -MOTION_ONE;
    motblendpose(&p, 0, table[0].data, f1, 0, MOTION_ONE / 2);
    EXPECT_EQ(p.bone[1].qw, -MOTION_ONE);
}

// Covers the cases where fixed-point normalising could go wrong: zero length, very small and very
// large components, and lengths already close to one.
TEST(MotionPoseMaths, Normalise)
{
    // The expected values are the input divided by its length. (3, 0, 0, 4) has length 5, giving
    // 0.6 and 0.8 of 65536, and four equal components have length 2, giving halves. With so few
    // bits to work on, the small case needs a wider tolerance. A quaternion 0x200 over unit length
    // is left untouched, while one 0x800 over is scaled back.
    const struct {
        int32_t in[4];
        int32_t out[4];
        int32_t tolerance;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, MOTION_ONE}, 0},
        {{0, 0, 0, MOTION_ONE}, {0, 0, 0, MOTION_ONE}, 0},
        {{0, 0, 0, 2 * MOTION_ONE}, {0, 0, 0, MOTION_ONE}, 16},
        {{MOTION_ONE, MOTION_ONE, MOTION_ONE, MOTION_ONE}, {32768, 32768, 32768, 32768}, 16},
        {{3, 0, 0, 4}, {39321, 0, 0, 52428}, 300},                    // too small for the >> 4
        {{0, 0x700000, 0, 0x700000}, {0, 46341, 0, 46341}, 64},       // beyond 32 bits squared
        {{0, 0, 0, MOTION_ONE + 0x200}, {0, 0, 0, MOTION_ONE + 0x200}, 0},   // close enough: kept
        {{0, 0, 0, MOTION_ONE + 0x800}, {0, 0, 0, MOTION_ONE}, 16},
    };
    for (const auto& c : cases) {
        MotionPose p{};
        MotionPoseEntry& e = p.bone[5];
        e.qx = c.in[0];
        e.qy = c.in[1];
        e.qz = c.in[2];
        e.qw = c.in[3];
        // Works on the whole pose in place, so the result is read back from the same entry.
        motnormalisepose(&p);
        const int32_t got[4] = {e.qx, e.qy, e.qz, e.qw};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.out[i], c.tolerance) << c.in[0] << "," << c.in[1] << "," << c.in[2] << "," << c.in[3];
        // Every other entry, all zero, became the identity.
        EXPECT_EQ(p.bone[0].qw, MOTION_ONE);
    }
}

// Shows how one twist angle is shared out between two bones, and that a bone between them is left
// alone.
TEST(MotionPoseMaths, TwistTurnsSpineAndNeck)
{
    MotionPose p{};
    // Starting from identities makes each result the twist itself.
    for (MotionPoseEntry& e : p.bone)
        e.qw = MOTION_ONE;
    // The angles are the half angles a quaternion holds. For bone 1, -128 is -45 degrees, so qx is
    // -46341 and qw 46341. For bone 3, -256 is -90 degrees, so qx is exactly -65536 and qw 0.
    mottwistpose(&p, 512);   // bone 1 by -128 (an eighth turn), bone 3 by -256
    EXPECT_NEAR(p.bone[1].qx, -46341, 2);
    EXPECT_NEAR(p.bone[1].qw, 46341, 2);
    EXPECT_EQ(p.bone[3].qx, -MOTION_ONE);
    EXPECT_EQ(p.bone[3].qw, 0);
    EXPECT_EQ(p.bone[2].qw, MOTION_ONE);
    EXPECT_EQ(p.bone[2].qx, 0);
}

// The skeleton against the same sums in double precision.
TEST(MotionPoseMaths, BonesMatchADoublePrecisionSkeleton)
{
    // A fixed seed, so a bone that fails does so on every run.
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int round = 0; round < 20; ++round) {
        MotionPose p{};
        double q[MOTION_BONES][4], pos[MOTION_BONES][3];
        for (int b = 0; b < MOTION_BONES; ++b) {
            // Dividing a random four-vector by its length gives a unit quaternion, which is then
            // rounded to 256ths.
            double v[4], n = 0;
            for (double& c : v) {
                c = unit(rng);
                n += c * c;
            }
            n = std::sqrt(n);
            for (int i = 0; i < 4; ++i)
                q[b][i] = std::round(v[i] / n * 256) / 256;   // as a stored channel holds it
            // Offsets of up to 40 units either way, rounded to the sixteenths a stored position
            // can hold.
            for (int i = 0; i < 3; ++i)
                pos[b][i] = std::round(unit(rng) * 40 * 16) / 16;
            // The entry takes the position first and the quaternion last, with one field between
            // them, filled with 0 here. Multiplying by 65536 is exact, since the values are
            // already whole 256ths or sixteenths.
            p.bone[b] = {int32_t(pos[b][0] * 65536), int32_t(pos[b][1] * 65536), int32_t(pos[b][2] * 65536), 0,
                         int32_t(q[b][0] * 65536),   int32_t(q[b][1] * 65536),   int32_t(q[b][2] * 65536),
                         int32_t(q[b][3] * 65536)};
        }
        // Rounding leaves the quaternions slightly off unit length. The reference below reads them
        // back from the pose after this call, so both sides start from the same numbers and only
        // the skeleton sums are compared.
        motnormalisepose(&p);
        BoneMatrix bones[MOTION_BONES];
        const MotionVec root = {100 << 16, 0, -(250 << 16)};
        motbuildbones(bones, &p, &root);

        double m[MOTION_BONES][3][3], t[MOTION_BONES][3];
        // Each bone uses its parent's finished matrix from the same loop, so MOTION_PARENT has to
        // name a lower index than the bone itself. A negative parent marks a root, which takes the
        // identity and the root point instead.
        for (int b = 0; b < MOTION_BONES; ++b) {
            const double x = p.bone[b].qx / 65536.0, y = p.bone[b].qy / 65536.0, z = p.bone[b].qz / 65536.0,
                         w = p.bone[b].qw / 65536.0;
            // The usual rotation matrix of a unit quaternion. It holds only for unit length,
            // another reason to normalise first.
            const double r[3][3] = {{1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y},
                                    {2 * x * y + 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x},
                                    {2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * x * x - 2 * y * y}};
            const int parent = MOTION_PARENT[b];
            const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            const double(*pm)[3] = parent < 0 ? identity : m[parent];
            const double pt[3] = {parent < 0 ? 100.0 : t[parent][0], parent < 0 ? 0.0 : t[parent][1],
                                  parent < 0 ? -250.0 : t[parent][2]};
            // The bone's own matrix goes on the left of its parent's, and the offset is multiplied
            // as a row vector. Reversing either product would describe a different skeleton.
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    m[b][i][j] = r[i][0] * pm[0][j] + r[i][1] * pm[1][j] + r[i][2] * pm[2][j];
                t[b][i] = pos[b][0] * pm[0][i] + pos[b][1] * pm[1][i] + pos[b][2] * pm[2][i] + pt[i];
            }
            // Fixed-point errors add up along the chain of parents and are multiplied by the
            // offsets, so positions are allowed a whole unit while matrix entries have to agree
            // within 0.01.
            EXPECT_NEAR(bones[b].translation.x / 65536.0, t[b][0], 1.0) << "bone " << b;
            EXPECT_NEAR(bones[b].translation.y / 65536.0, t[b][1], 1.0) << "bone " << b;
            EXPECT_NEAR(bones[b].translation.z / 65536.0, t[b][2], 1.0) << "bone " << b;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(bones[b].rotation.m[i][j] / 65536.0, m[b][i][j], 0.01) << "bone " << b;
        }
    }
}

// Checks the queries that take a time instead of a frame number, at full and half rate, mirrored
// and not.
TEST_F(MotionDataTest, FrameQueriesByTime)
{
    table = maketable({"WALK", "HALF"});
    motaddtable(table.data());
    bind("WALK", walkmotion(5, 16, 8, 10));
    MotionWriteSpec half = walkmotion(5, 16, 8, 10);
    half.halfrate = true;
    bind("HALF", half);
    // A frame lasts 512 time units at full rate and 1024 at half rate, and a time inside a frame
    // gives that frame without interpolation. So 1100 is frame 2 in WALK, and 1023 is still frame
    // 0 in HALF. Times outside the motion stop at its first or last frame.
    const struct {
        const char* name;
        int32_t time;
        int mirror;
        int32_t frame;
    } cases[] = {
        {"WALK", 0, 0, 0},      {"WALK", 511, 0, 0}, {"WALK", 512, 0, 1},   {"WALK", 1100, 1, 2},
        {"WALK", 99999, 0, 4},  {"WALK", -700, 1, 0}, {"HALF", 1023, 0, 0}, {"HALF", 2048, 1, 2},
    };
    for (const auto& c : cases) {
        const MotionEntry* e = motfind(c.name);
        const int sign = c.mirror ? -1 : 1;
        // The heading grows by 10 a frame, so the answer also tells which frame was read.
        // Mirroring negates headings and sideways x but leaves z and y alone.
        EXPECT_EQ(motgetheadingat(e, c.time, c.mirror), sign * 10 * c.frame) << c.name << " " << c.time;
        MotionVec r, t;
        motgetrootat(e, &r, c.time, c.mirror);
        motgettrackpointat(e, &t, c.time, c.mirror);
        // The product is taken before the shift, so the signed value in sixteenths is what becomes
        // 16.16.
        EXPECT_EQ(r.x, sign * (8 * c.frame) << 12);
        EXPECT_EQ(r.z, (16 * c.frame) << 12);
        EXPECT_EQ(t.x, sign * (8 * c.frame + 8) << 12);
        EXPECT_EQ(t.y, 16 << 12);
    }
    // Five frames have four steps between them, each 1024 long at half rate.
    EXPECT_EQ(motgetlength(motfind("HALF")), 4 * 1024);
}

// Searches by the side values of neighbouring frames. The answer is a time, 512 per frame, so 1024
// means the pair that starts at frame 2.
TEST_F(MotionDataTest, FindFrame)
{
    // Side values 0, 10, 20, 5 (frame i carries side 3 i in walkmotion, so
    // write them here).
    MotionWriteSpec recipe = walkmotion(4);
    const int16_t sides[] = {0, 10, 20, 5};
    for (int i = 0; i < 4; ++i)
        recipe.frames[size_t(i)].side = sides[i];
    table = maketable({"SIDES", "ONE"});
    motaddtable(table.data());
    bind("SIDES", recipe);
    bind("ONE", walkmotion(1));
    const MotionEntry* e = &table[0];
    // The whole flag makes the search cover the entire motion, whatever the count says. Without it
    // the count limits the search, and a count of 0 gives time 0. Mirroring negates the stored
    // sides, so looking for (-10, -20) finds the pair stored as (10, 20), at frame 1.
    const struct {
        int mirror, whole;
        int32_t a, b, count, time;
    } cases[] = {
        {0, 1, 10, 20, 6, 512},     // pair (10, 20) fits exactly
        {0, 1, 20, 5, 6, 1024},     // pair (20, 5)
        {0, 0, 20, 5, 2, 0},        // only the first two frames examined
        {1, 1, -10, -20, 6, 512},   // mirrored sides
        {0, 0, 0, 5, 9, 1536},      // the last frame pairs with itself
        {0, 1, 10, 20, 0, 512},     // whole: the count does not matter
        {0, 0, 10, 20, 0, 0},       // no pair to examine
    };
    for (const auto& c : cases)
        EXPECT_EQ(motfindframe(e, c.mirror, c.whole, c.a, c.b, c.count), c.time)
            << c.mirror << c.whole << " " << c.a << " " << c.b << " " << c.count;
    // With a single frame, or with no motion at all, the answer is time 0.
    EXPECT_EQ(motfindframe(&table[1], 0, 1, 3, 4, 6), 0);
    EXPECT_EQ(motfindframe(nullptr, 0, 1, 3, 4, 6), 0);
}

// The rest pose comes from the motion named AAAAAA. The second half builds a skeleton straight
// from an entry and a time, with no playing channel.
TEST_F(MotionDataTest, RestPoseAndSkeletonAtATime)
{
    MotionPose p{};
    table = maketable({"AAAAAA", "WALK"});
    motaddtable(table.data());
    // With nothing bound the call returns 0 but still fills in identity rotations, so the pose can
    // be used either way.
    EXPECT_EQ(motgetrestpose(&p), 0);
    EXPECT_EQ(p.bone[3].qw, MOTION_ONE);
    bind("AAAAAA", mirrorspec());
    EXPECT_EQ(motgetrestpose(&p), 1);
    EXPECT_EQ(p.bone[4].x, 5 << 12);

    bind("WALK", walkmotion(5));
    BoneMatrix bones[MOTION_BONES];
    const MotionVec at = {10 << 16, 0, 20 << 16};
    // Time 1024 is frame 2. The travel is two frames of 16 sixteenths, which is 2 units of z, and
    // the root channel adds 2 more to the 20 of the given point.
    motbuildskeletonat(&table[1], 0, 1024, 0, bones, &p, &at);
    // Root bone: the point, the motion's travel since frame 0 and the root
    // channel's own offset.
    EXPECT_EQ(bones[0].translation.x, 10 << 16);
    EXPECT_EQ(bones[0].translation.z, (20 << 16) + (2 << 16) + (2 << 16));
    EXPECT_EQ(bones[0].translation.y, (1282 << 12));
}

}  // namespace
