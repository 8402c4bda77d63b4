// The mixer's inner loops and the pan and pitch laws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lib/sound/kernels.h"

namespace {

// Holds one accumulator as its init function sets it up: the init fills in the state and both
// function pointers, setgains then puts the gains into the state, and accumulate reads them from
// there. The calls have to come in that order.
struct Accumulator {
    AccState state{};
    AccumulateFn accumulate = nullptr;
    SetGainsFn setgains = nullptr;
};

// Gains run from -127 to 127 with 127 as unity, and a negative gain inverts the phase. For gains
// 64 and 127 the mono source adds 1000 * 64 / 127 = 503.9 on the left, so the place that held 5
// ends at 508.9. The 5 shows that the loop adds and does not overwrite; with gains 0, 0 it must
// come out unchanged.
TEST(Accumulators, EveryGainPairAddsWhatItShould)
{
    // Three frames of a mono source 1000 and of a stereo source (1000, -500),
    // added onto a destination already holding 5 in every place.
    struct Case {
        int left, right;
        float monoleft, monoright, stereoleft, stereoright;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {127, 0, 1000, 0, 1000, 0},
        {0, 127, 0, 1000, 0, -500},
        {127, 127, 1000, 1000, 1000, -500},
        {-127, 0, -1000, 0, -1000, 0},
        {127, -127, 1000, -1000, 1000, 500},
        {64, 127, 1000.0f * 64 / 127, 1000, 1000.0f * 64 / 127, -500},
        {127, 32, 1000, 1000.0f * 32 / 127, 1000, -500.0f * 32 / 127},
        {-50, 90, -1000.0f * 50 / 127, 1000.0f * 90 / 127, -1000.0f * 50 / 127, -500.0f * 90 / 127},
    };
    const float mono[3] = {1000, 1000, 1000};
    const float stereo[6] = {1000, -500, 1000, -500, 1000, -500};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "gains " << k.left << ", " << k.right);
        for (bool isstereo : {false, true}) {
            // A new accumulator for each case, so that no gains are left over from the row before.
            Accumulator a;
            (isstereo ? iSNDaccinitstereo : iSNDaccinitmono)(&a.state, &a.accumulate, &a.setgains);
            a.setgains(&a.state, k.left, k.right);
            float dst[6] = {5, 5, 5, 5, 5, 5};
            a.accumulate(&a.state, 3, isstereo ? stereo : mono, dst);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(dst[2 * i], 5 + (isstereo ? k.stereoleft : k.monoleft), 1e-3);
                EXPECT_NEAR(dst[2 * i + 1], 5 + (isstereo ? k.stereoright : k.monoright), 1e-3);
            }
        }
    }
}

struct Resampler {
    ResampleState state{};
    SetStepFn setstep = nullptr;
    CountFn count = nullptr;
    ResampleFn run = nullptr;
};

// Drives a resampler over a source in runs of the given sizes, the way the
// mixer does: count, hand over that many new frames, run. Returns the output.
std::vector<float> drive(ResampleInitFn init, int channels, int step, const std::vector<float>& source,
                         const std::vector<int>& runs)
{
    // One resampler serves all the runs, so the fraction of a frame reached at the end of one run
    // is where the next begins.
    Resampler r;
    init(&r.state, &r.setstep, &r.count, &r.run);
    r.setstep(&r.state, step);
    std::vector<float> out;
    size_t next = 0;
    for (int n : runs) {
        // The count depends on the position held in the state, so it is asked for before each run
        // and exactly that many new frames are supplied. Asking for too few would let the run read
        // past them.
        const int need = r.count(&r.state, n);
        // Two frames of room in front, as the decode buffer has.
        std::vector<float> buffer(static_cast<size_t>(4 + need * channels), -99999.0f);
        // The new frames start at index 4, behind the room. Past the end of the source they are
        // zeros, while the room keeps -99999, which would stand out in the output if it were used
        // as sound.
        for (int i = 0; i < need * channels; ++i)
            buffer[4 + i] = next + i < source.size() ? source[next + i] : 0.0f;
        // Counted in floats, not frames, so a stereo run moves on by twice its need.
        next += static_cast<size_t>(need * channels);
        std::vector<float> frames(static_cast<size_t>(n * channels));
        // Passed by address because a run may point it at its input instead of filling the frames.
        // The output is therefore taken from o afterwards, while the buffer it may point into
        // still exists.
        float* o = frames.data();
        r.run(&r.state, n, buffer.data() + 4, &o);
        out.insert(out.end(), o, o + n * channels);
    }
    return out;
}

// Steps are 16.16 fixed point, so 0x10000 is one source frame per output frame. Nothing needs
// computing then: 64 frames out take 64 in, and the run replaces the output pointer with the
// source pointer. Callers must read through the returned pointer, since their own target is not
// where the sound is.
TEST(Resamplers, StepOfOnePassesTheSourcePointerOn)
{
    for (ResampleInitFn init : {iSNDresampleinitnearestmono, iSNDresampleinitlinearmono}) {
        Resampler r;
        init(&r.state, &r.setstep, &r.count, &r.run);
        r.setstep(&r.state, 0x10000);
        EXPECT_EQ(r.count(&r.state, 64), 64);
        float source[4 + 64] = {};
        float target[64];
        float* o = target;
        r.run(&r.state, 64, source + 4, &o);
        EXPECT_EQ(o, source + 4);
    }
}

// Output frame i takes source frame (i * 0x8000) >> 16, so frame 3 is at 1.5 and takes source
// frame 1. The first run of 3 in the last split ends between two copies of the same source frame,
// which comes out wrong if the half step is lost.
TEST(Resamplers, NearestAtHalfStepGivesEveryFrameTwiceInRunsOfAnySize)
{
    std::vector<float> ramp(64);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i);
    std::vector<float> expected;
    for (int i = 0; i < 16; ++i)
        expected.insert(expected.end(), {float(i), float(i)});
    for (const std::vector<int>& runs : {std::vector<int>{32}, std::vector<int>(32, 1), std::vector<int>{3, 1, 7, 21}})
        EXPECT_EQ(drive(iSNDresampleinitnearestmono, 1, 0x8000, ramp, runs), expected);
}

TEST(Resamplers, PositionCarriesAcrossRunsAtAnyStep)
{
    // On a ramp source (frame k = k; stereo (k, -k)) linear interpolation
    // gives the position itself, and nearest its integer part; the split of
    // the output into runs must not show.
    std::vector<float> mono(2200), stereo(4400);
    // The largest step is 8.0, so the last of 256 output frames lies at 255 * 8 = 2040, inside the
    // 2200 frames of ramp. The zeros that drive supplies past the end are not reached by the
    // checked output.
    for (int k = 0; k < 2200; ++k) {
        mono[size_t(k)] = float(k);
        stereo[size_t(2 * k)] = float(k);
        stereo[size_t(2 * k + 1)] = -float(k);
    }
    // Each split adds up to 256 frames, the number compared below.
    const std::vector<int> splits[] = {{256}, {1, 1, 1, 5, 16, 100, 132}, {7, 249}};
    for (int step : {0x2000, 0x8000, 0xC001, 0x10001, 0x18000, 0x12345, 0x80000}) {
        for (const auto& runs : splits) {
            SCOPED_TRACE(testing::Message() << "step " << std::hex << step << " first run " << std::dec << runs[0]);
            const auto lm = drive(iSNDresampleinitlinearmono, 1, step, mono, runs);
            const auto ls = drive(iSNDresampleinitlinearstereo, 2, step, stereo, runs);
            const auto nm = drive(iSNDresampleinitnearestmono, 1, step, mono, runs);
            const auto ns = drive(iSNDresampleinitneareststereo, 2, step, stereo, runs);
            for (int i = 0; i < 256; ++i) {
                // For step 0x18000 frame 3 is at 0x48000, or 4.5: linear gives 4.5 and nearest 4.
                // The linear tolerance grows with the position because the error of float
                // arithmetic does; nearest copies samples and must match exactly.
                const int64_t position = int64_t(i) * step;
                const float exact = float(position) / 65536.0f;
                ASSERT_NEAR(lm[size_t(i)], exact, 1e-3 * (1 + exact)) << "frame " << i;
                ASSERT_NEAR(ls[size_t(2 * i)], exact, 1e-3 * (1 + exact)) << "frame " << i;
                ASSERT_NEAR(ls[size_t(2 * i + 1)], -exact, 1e-3 * (1 + exact)) << "frame " << i;
                ASSERT_EQ(nm[size_t(i)], float(position >> 16)) << "frame " << i;
                ASSERT_EQ(ns[size_t(2 * i + 1)], -float(position >> 16)) << "frame " << i;
            }
        }
    }
}

// A tie goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The 8-bit output is the high
// byte of the clamped 16-bit value with 128 as silence: 40000 clamps to 32767, whose high byte 127
// gives 255, and -40000 gives 0.
TEST(OutputConverters, RoundHalfToEvenAndClamp)
{
    const float mix[] = {40000, -40000, 2.5f, 3.5f, -2.5f, 255.5f, 1e9f, -1e9f};
    uint8_t b8[8];
    iSNDoutput8stereo(4, mix, b8);
    EXPECT_EQ(b8[0], 255);
    EXPECT_EQ(b8[1], 0);
    EXPECT_EQ(b8[5], 129);   // 255.5 rounds to 256: high byte 1
    int16_t s16[8];
    iSNDoutput16stereo(4, mix, s16);
    const int16_t expect16[8] = {32767, -32768, 2, 4, -2, 256, 32767, -32768};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s16[i], expect16[i]) << i;

    // Mono: the mean for 16-bit, the sum over 512 for 8-bit.
    const float pairs[] = {3, 2, -3, -2, 256, 256, -70000, -70000};
    int16_t m16[4];
    iSNDoutput16mono(4, pairs, m16);
    EXPECT_EQ(m16[0], 2);
    EXPECT_EQ(m16[1], -2);
    EXPECT_EQ(m16[2], 256);
    EXPECT_EQ(m16[3], -32768);
    // The pair 256, 256 sums to 512, one step above silence, so 129. The pair 3, 2 is too small to
    // leave 128, and -140000 / 512 is far below the range and clamps to 0.
    uint8_t m8[4];
    iSNDoutput8mono(4, pairs, m8);
    EXPECT_EQ(m8[0], 128);
    EXPECT_EQ(m8[2], 129);
    EXPECT_EQ(m8[3], 0);
}

// The linear law has its centre at 64 and turns down only the far side: at 96 the left gets 31 *
// 127 / 64 = 61. The angle law takes a full turn as 0x10000, with 0 in front and 0x4000 to the
// right, and scales by 1 minus or plus the sine: 0x2000 at volume 64 gives 18 and 109. Hard right
// doubles the volume, so 40 gives 80 and 100 clamps at 127.
TEST(PanLaws, LinearAngleAndSurround)
{
    struct Case {
        void (*law)(int, int, int*, int*);
        int position, volume, left, right;
    } cases[] = {
        {iSNDpanlinear, 96, 127, 61, 127},  {iSNDpanlinear, 0, 100, 100, 0},   {iSNDpanlinear, 64, 90, 90, 90},
        {iSNDpanlinear, 127, 127, 0, 127},  {iSNDpanlinear, 32, 127, 127, 63}, {iSNDpanangle, 0x4000, 100, 0, 127},
        {iSNDpanangle, 0, 100, 100, 100},   {iSNDpanangle, 0xC000, 100, 127, 0}, {iSNDpanangle, 0x8000, 50, 50, 50},
        {iSNDpanangle, 0x2000, 64, 18, 109}, {iSNDpanangle, 0x4000, 40, 0, 80},
    };
    for (const Case& k : cases) {
        // No row expects -1, so a law that leaves a result unwritten fails.
        int l = -1, r = -1;
        k.law(k.position, k.volume, &l, &r);
        EXPECT_EQ(l, k.left) << k.position << " " << k.volume;
        EXPECT_EQ(r, k.right) << k.position << " " << k.volume;
    }

    // A sound going behind the listener gets one side in opposite phase,
    // keeps it while it stays behind, and loses it on coming to the front.
    int l, r;
    // The last two arguments are the gains the sound had before. Their signs are how the law knows
    // which side is already inverted, as it gets no other state.
    iSNDpanprologic(0, 100, &l, &r, 100, 100);
    EXPECT_EQ(l, 100);
    EXPECT_EQ(r, 100);
    iSNDpanprologic(0x8000, 50, &l, &r, 100, 100);
    EXPECT_EQ(l, 50);
    EXPECT_EQ(r, -50);
    iSNDpanprologic(0x9000, 50, &l, &r, 50, -50);
    EXPECT_GT(l, 0);
    EXPECT_LT(r, 0);
    iSNDpanprologic(0, 100, &l, &r, l, r);
    EXPECT_EQ(l, 100);
    EXPECT_EQ(r, 100);
}

// The step is the first rate over the second, times two to the power of cents / 1200, in 16.16:
// equal rates and 1200 cents give 2.0, or 0x20000. A second rate of zero gives a step of 0 in
// place of a division by zero.
TEST(PitchLaws, StepsAndRatiosAcrossTheWholeNoteRange)
{
    EXPECT_EQ(iSNDpitchstep(22050, 22050, 1200), 0x20000);
    EXPECT_EQ(iSNDpitchstep(11025, 22050, 0), 0x8000);
    EXPECT_EQ(iSNDpitchstep(22050, 0, 0), 0);
    EXPECT_EQ(iSNDcentsratio(0), 1.0f);
    // Notes ten octaves from their root need the bits above 12.
    for (int cents : {8192, 12700, -12700, 16383, -9000}) {
        // The ratio is compared relatively, as it spans several octaves either way. The step of
        // 11025 over 22050 is half the ratio, hence 32768, and its tolerance allows one unit for
        // rounding plus a share that grows with the ratio.
        const double exact = std::exp2(cents / 1200.0);
        EXPECT_NEAR(iSNDcentsratio(cents) / exact, 1.0, 1e-5) << cents;
        EXPECT_NEAR(iSNDpitchstep(11025, 22050, cents), exact * 32768.0, 1 + exact * 0.5) << cents;
    }
}

}  // namespace
