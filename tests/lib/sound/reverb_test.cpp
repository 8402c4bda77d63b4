// The reverb against its closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "lib/reportcases.h"
#include "lib/sound/reverb.h"

namespace {

// The four delay lines scale with the rate, each a prime: the longest runs about a tenth of a
// second, 2207 samples at 22050 Hz and 809 at 8000. The call that fills in the lengths also
// returns their sum, 2207 + 1543 + 1087 + 757 = 5594.
TEST(Reverb, LinesArePrimesSizedForTheRate)
{
    int lines[4];
    ASSERT_EQ(iSNDfxinitreverb(22050), 0);
    EXPECT_EQ(iSNDfxreverblines(lines), 5594);
    EXPECT_EQ(std::vector<int>(lines, lines + 4), (std::vector<int>{2207, 1543, 1087, 757}));
    ASSERT_EQ(iSNDfxinitreverb(11025), 0);
    iSNDfxreverblines(lines);
    EXPECT_EQ(std::vector<int>(lines, lines + 4), (std::vector<int>{1103, 773, 541, 379}));
    ASSERT_EQ(iSNDfxinitreverb(8000), 0);
    iSNDfxreverblines(lines);
    EXPECT_EQ(std::vector<int>(lines, lines + 4), (std::vector<int>{809, 563, 397, 277}));
}

TEST(Reverb, RatesAbove22050AreRefused)
{
    const ReportCase cases[] = {
        {[] { iSNDfxinitreverb(32000); }, "iSNDfxinitreverb - RATES HIGHER THAN 22050 NOT SUPPORTED YET"},
    };
    expectreports(cases);
}

// Stage: u[n] = v[n] + g u[n - (L - 1)], out[n] = u[n - (L - 2)] - g u[n];
// a one-pole low-pass (0.75 of the last output) after stages 1 and 3.
std::vector<double> closedform(const std::vector<double>& x, const int (&lengths)[4])
{
    const double gain[4] = {0.5, 0.5, 0.6, 0.6};
    std::vector<double> v = x;
    for (int i = 0; i < 4; ++i) {
        std::vector<double> u(v.size()), out(v.size());
        const size_t feedback = size_t(lengths[i] - 1), delay = size_t(lengths[i] - 2);
        for (size_t n = 0; n < v.size(); ++n) {
            // The guards matter because the indices are unsigned: n - feedback would wrap round
            // before the line has filled. Until then the line counts as silence.
            u[n] = v[n] + (n >= feedback ? gain[i] * u[n - feedback] : 0.0);
            out[n] = (n >= delay ? u[n - delay] : 0.0) - gain[i] * u[n];
        }
        // The index counts from 0, so the low-pass follows the second and the fourth stage. Its
        // memory is the last filtered output.
        if (i == 1 || i == 3) {
            double last = 0;
            for (double& y : out)
                y = last = 0.25 * y + 0.75 * last;
        }
        v = out;
    }
    return v;
}

TEST(Reverb, ImpulseAndNoiseFollowTheClosedForm)
{
    const int lengths[4] = {2207, 1543, 1087, 757};
    std::mt19937 rng(7);
    // 6000 samples are enough for the impulse to pass through all four lines: the delays of L - 2
    // add up to 5594 - 8 = 5586.
    std::vector<double> impulse(6000, 0.0), noise(6000);
    impulse[0] = 1.0;
    for (double& v : noise)
        v = double(int(rng() % 20001) - 10000);
    bool first = true;
    for (const auto* input : {&impulse, &noise}) {
        // A set-up starts from rest, whatever ran through before (here an
        // overflowed send, which would leave the filters infinite).
        ASSERT_EQ(iSNDfxinitreverb(22050), 0);
        std::vector<float> overflow(256, std::numeric_limits<float>::infinity());
        iSNDfxreverb(256, overflow.data());
        ASSERT_EQ(iSNDfxinitreverb(22050), 0);
        const auto want = closedform(*input, lengths);
        std::vector<float> got(input->begin(), input->end());
        // The reverb works in place, in blocks shorter than any line, so the result only matches
        // if the lines and filters carry over between calls.
        for (size_t at = 0; at < got.size(); at += 200)
            iSNDfxreverb(int(std::min<size_t>(200, got.size() - at)), got.data() + at);
        if (first) {
            // At sample 0 only the direct path counts: the four gains give 0.5 * 0.5 * 0.6 * 0.6 =
            // 0.09, their minus signs cancel, and the two low-passes give 0.25 * 0.25, so
            // 0.005625.
            EXPECT_FLOAT_EQ(got[0], 0.005625f);
        }
        first = false;
        double peak = 1e-9;
        for (double w : want)
            peak = std::max(peak, std::abs(w));
        for (size_t n = 0; n < want.size(); ++n)
            ASSERT_NEAR(got[n], want[n], 1e-4 * peak) << "sample " << n;
    }
}

TEST(Reverb, SendFoldsToMonoAndClears)
{
    // Three interleaved pairs, summed without halving: 1 + 2 = 3, -3 + 4 = 1, 100 - 100 = 0. The
    // count passed is in pairs, not floats.
    float send[6] = {1, 2, -3, 4, 100, -100};
    float work[3];
    iSNDfxsendmono(3, send, work);
    EXPECT_EQ(std::vector<float>(work, work + 3), (std::vector<float>{3, 1, 0}));
    EXPECT_EQ(std::vector<float>(send, send + 6), std::vector<float>(6, 0.0f));
}

}  // namespace
