// The speech decoder against a plain reference decoder written here from the
// format's description: double precision, bit by bit, codes by table lookup.
// The streams are built by hand with every kind of pulse code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "lib/sound/decoderkit.h"
#include "lib/sound/decoders.h"

namespace {

// ---- writing streams ------------------------------------------------------------------

struct BitWriter {
    std::vector<uint8_t> bytes;
    int count = 0;
    // Bits fill each byte from its lowest place up, the order in which Reference::bit reads them:
    // 1, 0, 1 gives the byte 5.
    void bit(int b)
    {
        if (count % 8 == 0)
            bytes.push_back(0);
        bytes.back() = static_cast<uint8_t>(bytes.back() | (b & 1) << (count % 8));
        ++count;
    }
    void put(uint32_t value, int n)   // least significant bit first
    {
        for (int i = 0; i < n; ++i)
            bit(int(value >> i) & 1);
    }
    // The leftmost character is written first, unlike the digits of a number given to put().
    void code(const std::string& bits)   // in reading order
    {
        for (char c : bits)
            bit(c == '1');
    }
};

// The codes used at the start of a subframe, after a run, and after a value of size 1 or less. No
// code is the start of another, so a reader can stop at the first match.
const std::map<int, std::string> STATE0 = {
    {0, "00"},        {1, "10"},        {-1, "01"},        {2, "1101"},      {-2, "1100"},
    {3, "11101"},     {-3, "11100"},    {4, "111101"},     {-4, "111100"},   {5, "1111101"},
    {-5, "1111100"},  {6, "11111101"},  {-6, "11111100"}};
// The codes used after a value of size 2 or more, escapes included. Large values cost a bit less
// here than in STATE0.
const std::map<int, std::string> STATE1 = {
    {0, "00"},       {1, "011"},      {-1, "010"},      {2, "101"},      {-2, "100"},
    {3, "1101"},     {-3, "1100"},    {4, "11101"},     {-4, "11100"},   {5, "111101"},
    {-5, "111100"},  {6, "1111101"},  {-6, "1111100"}};
// Indexed by the state, like RUN. Each pair differs only in its last bit, and together with the
// state's table they use up every possible bit string.
const std::string ESCAPE[2] = {"11111110", "1111110"};
const std::string RUN[2] = {"11111111", "1111111"};
constexpr int RUNTOKEN = 1000;   // a token RUNTOKEN + n is a run of n zeros

// Pulse tokens in the variable-length code: values, escapes (|v| >= 7) and runs.
void writevariable(BitWriter& w, const std::vector<int>& tokens)
{
    // Every subframe starts in state 0; Reference::frame resets it at the same place.
    int state = 0;
    for (int t : tokens) {
        // Tested first, because a run token would also pass the escape test below.
        if (t >= RUNTOKEN) {
            w.code(RUN[state]);
            // Six bits hold the length less 7, so a run can be 7 to 70 zeros long.
            w.put(uint32_t(t - RUNTOKEN - 7), 6);
            state = 0;
        } else if (std::abs(t) >= 7) {
            w.code(ESCAPE[state]);
            // The size above 7 is a row of ones closed by a zero, then comes the sign: 9 is
            // written 1, 1, 0, 1 and -12 is 1, 1, 1, 1, 1, 0, 0.
            for (int i = 7; i < std::abs(t); ++i)
                w.bit(1);
            w.bit(0);
            w.bit(t > 0);
            state = 1;
        } else {
            // The branches above leave only -6 to 6, all of which are in both tables. The state is
            // changed after the code is written, since it applies to the next token.
            w.code((state == 0 ? STATE0 : STATE1).at(t));
            state = std::abs(t) <= 1 ? 0 : 1;
        }
    }
}

void writesimple(BitWriter& w, const std::vector<int>& pulses)
{
    // Only the sign of a pulse is stored. The reader turns it back into 2 or -2, so the test
    // pulses have to be 0, 2 or -2 to survive.
    for (int p : pulses)
        w.code(p == 0 ? "0" : p > 0 ? "11" : "10");
}

struct Subframe {
    // Raw field values as they stand in the stream, not what they mean: a lag of 0 is 108 samples.
    // `phase` and `fill` are written in mode 1 only.
    int lag, pitch, gain, phase, fill;
    std::vector<int> tokens;
};

void writeheader(BitWriter& w, int mode, int t, int c, int r)
{
    // Sixteen bits in all. The last one is read and ignored by the reference.
    w.put(uint32_t(mode), 1);
    w.put(uint32_t(t), 4);
    w.put(uint32_t(c), 4);
    w.put(uint32_t(r), 6);
    w.put(0, 1);
}

void writeframe(BitWriter& w, int mode, bool variable, const int (&index)[12], const std::vector<Subframe>& subs)
{
    // Four indices of 6 bits and eight of 5. Nothing in the stream says which pulse code follows;
    // `variable` only picks the writer.
    for (int i = 0; i < 12; ++i)
        w.put(uint32_t(index[i]), i < 4 ? 6 : 5);
    for (const Subframe& s : subs) {
        w.put(uint32_t(s.lag), 8);
        w.put(uint32_t(s.pitch), 4);
        w.put(uint32_t(s.gain), 6);
        if (mode == 1) {
            w.put(uint32_t(s.phase), 1);
            w.put(uint32_t(s.fill), 1);
        }
        if (variable)
            writevariable(w, s.tokens);
        else
            writesimple(w, s.tokens);
    }
}

// ---- the reference decoder ------------------------------------------------------------------

struct Reference {
    std::vector<uint8_t> data;
    size_t bitpos = 0;
    int mode = 0, threshold = 0;
    double gain[64] = {};
    // `k` holds the filter coefficients reached so far and `past` the last 12 output samples,
    // newest first. Both carry over from frame to frame until a header clears them.
    double k[12] = {}, past[12] = {};
    // The excitation before the current frame, not the output. 363 samples is the longest lag, 108
    // + 255, so the pitch term never reaches before the start.
    std::vector<double> history = std::vector<double>(363, 0.0);

    int bit()
    {
        const size_t byte = bitpos / 8;
        // Past the end of the data every bit is 0, which also ends the row of ones in an escape.
        const int b = byte < data.size() ? (data[byte] >> (bitpos % 8)) & 1 : 0;
        ++bitpos;
        return b;
    }
    int bits(int n)
    {
        int v = 0;
        for (int i = 0; i < n; ++i)
            v |= bit() << i;
        return v;
    }
    static double reflection(int i)
    {
        static const double LOWER[33] = {
            0,         -0.996776, -0.990327, -0.983879, -0.977431, -0.970982, -0.964534, -0.958085, -0.951637,
            -0.930754, -0.90496,  -0.879167, -0.853373, -0.827579, -0.801786, -0.775992, -0.750198, -0.724405,
            -0.698611, -0.670635, -0.619048, -0.56746,  -0.515873, -0.464286, -0.412698, -0.361111, -0.309524,
            -0.257937, -0.206349, -0.154762, -0.103175, -0.051587, 0};
        // The upper half mirrors the lower with the sign turned: 44 gives -LOWER[20], that is
        // 0.619048, and 32 gives 0.
        return i <= 32 ? LOWER[i] : -LOWER[64 - i];
    }
    void header()
    {
        mode = bits(1);
        // A field of 0 gives 32 and a field of 15 gives 17.
        threshold = 32 - bits(4);
        const int c = bits(4), r = bits(6);
        bits(1);
        // A geometric table: fields 3 and 40 give 32 times 1.08 to the power i.
        for (int i = 0; i < 64; ++i)
            gain[i] = (c + 1) * 8.0 * std::pow(r * 0.001 + 1.04, i);
        // With the state cleared, what follows a header does not depend on anything decoded before
        // it.
        std::fill(k, k + 12, 0.0);
        std::fill(past, past + 12, 0.0);
        std::fill(history.begin(), history.end(), 0.0);
    }
    int token(bool variable, int* state, int* run)
    {
        *run = 0;
        if (!variable)
            return bit() ? (bit() ? 2 : -2) : 0;
        std::string code;
        // No code is longer than 8 bits. As the tables with escape and run match every bit string,
        // the failure below can be reached only if a table is changed.
        while (code.size() < 9) {
            code += bit() ? '1' : '0';
            for (const auto& [value, c] : (*state == 0 ? STATE0 : STATE1))
                if (c == code) {
                    *state = std::abs(value) <= 1 ? 0 : 1;
                    return value;
                }
            if (code == ESCAPE[*state]) {
                int magnitude = 7;
                while (bit())
                    ++magnitude;
                *state = 1;
                return bit() ? magnitude : -magnitude;
            }
            if (code == RUN[*state]) {
                *run = bits(6) + 7;
                *state = 0;
                return 0;
            }
        }
        ADD_FAILURE() << "no code matched " << code;
        return 0;
    }
    std::vector<double> frame()
    {
        double target[12];
        int first = 0;
        for (int i = 0; i < 12; ++i) {
            const int index = bits(i < 4 ? 6 : 5);
            if (i == 0)
                first = index;
            // The 5-bit indices are moved to the middle of the table, 16 to 47, where the
            // coefficients are smaller; 16 stands for 0.
            target[i] = reflection(i < 4 ? index : index + 16);
        }
        // The raw first index picks the pulse code for the whole frame: 20 against 32 takes the
        // variable code, 44 against 17 the simple one.
        const bool variable = first < threshold;
        std::vector<double> e = history;
        for (int s = 0; s < 4; ++s) {
            // At least 108, the length of a subframe, so the pitch term reads only samples from
            // before this subframe.
            const int lag = 108 + bits(8);
            const double p = bits(4) / 15.0;
            double g = gain[bits(6)];
            int phase = 0, fill = 0;
            if (mode == 1) {
                phase = bit();
                fill = bit();
            }
            std::vector<double> pulse(108, 0.0);
            const int count = mode == 0 ? 108 : 54;
            int state = 0;
            for (int i = 0; i < count;) {
                int run;
                const int v = token(variable, &state, &run);
                if (run) {
                    // A run may be longer than the space left and is cut there: with 10 places to
                    // go, a run of 70 fills 10.
                    i += std::min(run, count - i);
                    continue;
                }
                // Mode 1 codes 54 pulses on every other place: 0, 2 up to 106 with phase 0, and 1,
                // 3 up to 107 with phase 1.
                pulse[size_t(mode == 0 ? i : phase + 2 * i)] = v;
                ++i;
            }
            // A fill bit of 0 asks for the places between to be interpolated; with 1 they stay
            // zero and the gain is not halved.
            if (mode == 1 && !fill) {
                auto at = [&](int j) { return j >= 0 && j < 108 ? pulse[size_t(j)] : 0.0; };
                std::vector<double> filled = pulse;
                // Runs over the places that were not coded. The neighbours at distance 1, 3 and 5
                // are all coded ones, and those beyond either end count as 0.
                for (int j = 1 - phase; j < 108; j += 2)
                    filled[size_t(j)] = 0.59738597 * (at(j - 1) + at(j + 1)) - 0.11459156 * (at(j - 3) + at(j + 3)) +
                                        0.01803268 * (at(j - 5) + at(j + 5));
                pulse = filled;
                g /= 2;
            }
            for (int j = 0; j < 108; ++j) {
                const size_t n = e.size();
                e.push_back(p * e[n - size_t(lag)] + g * pulse[size_t(j)]);
            }
        }
        history.assign(e.end() - 363, e.end());
        std::vector<double> x(e.end() - 432, e.end()), y(432);
        double delta[12];
        // A quarter of the way per stage, so the coefficients arrive at the target in the fourth
        // and start the next frame from there.
        for (int i = 0; i < 12; ++i)
            delta[i] = (target[i] - k[i]) / 4;
        for (int stage = 0; stage < 4; ++stage) {
            for (int i = 0; i < 12; ++i)
                k[i] += delta[i];
            // Step-up: a[m][m] = k[m], a[m][i] = a[m-1][i] + k[m] a[m-1][m-i].
            std::vector<double> a(13, 0.0);
            for (int m = 1; m <= 12; ++m) {
                // Worked on a copy, because each step needs the previous order's coefficients from
                // both ends.
                std::vector<double> next = a;
                next[size_t(m)] = k[m - 1];
                for (int i = 1; i < m; ++i)
                    next[size_t(i)] = a[size_t(i)] + k[m - 1] * a[size_t(m - i)];
                a = next;
            }
            // The first three stages last 12 samples each; the fourth covers the remaining 396.
            const int from = stage * 12, to = stage < 3 ? from + 12 : 432;
            for (int n = from; n < to; ++n) {
                double sum = 0;
                for (int i = 1; i <= 12; ++i)
                    sum += a[size_t(i)] * past[i - 1];
                y[size_t(n)] = x[size_t(n)] - sum;
                // Copied from the back, since the two ranges overlap and a forward copy would
                // smear past[0] over the rest.
                std::copy_backward(past, past + 11, past + 12);
                past[0] = y[size_t(n)];
            }
        }
        return y;
    }
    // A chunk of a stream: a nonzero first byte restarts with a header.
    void chunk(const std::vector<uint8_t>& bytes)
    {
        data = bytes;
        // Skips the flag byte. Without a header the mode, gains, coefficients and history of the
        // chunk before stay in use.
        bitpos = 8;
        if (bytes[0] != 0)
            header();
    }
};

void expectclose(const std::vector<float>& got, const std::vector<double>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    double peak = 1;
    for (double v : want)
        peak = std::max(peak, std::abs(v));
    // The tolerance grows with the loudest expected sample, as the decoder returns floats and the
    // reference works in doubles: a peak of 8000 allows 0.8.
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(got[i], want[i], 1e-4 * peak) << what << " sample " << i;
}

// Moderate coefficients; the first index below 32 picks the variable code
// when the threshold is 32.
const int INDEXA[12] = {20, 40, 30, 35, 10, 20, 16, 18, 12, 22, 14, 17};
const int INDEXB[12] = {44, 24, 33, 28, 21, 11, 16, 19, 13, 18, 15, 16};
const int FLAT[12] = {32, 32, 32, 32, 16, 16, 16, 16, 16, 16, 16, 16};   // every coefficient 0

// 108 pulses of every kind of code: small values in both states, escapes,
// runs, and a run cut short by the end of the subframe.
std::vector<int> variabletokens(int seed)
{
    std::vector<int> t;
    int count = 0;
    auto add = [&](int token, int pulses) {
        t.push_back(token);
        count += pulses;
    };
    const int values[] = {0, 1, -1, 2, 0, -2, 3, 1, -3, 4, -4, 0, 5, -5, 6, -1, -6, 9, 0, -12, 7, 2, -7, 1};
    // The seed rotates the list, so each subframe meets the same values in a different order of
    // states.
    for (int i = 0; i < 24; ++i)
        add(values[(i + seed) % 24], 1);
    add(RUNTOKEN + 7, 7);
    // Leaves state 1 behind, so the next run is written with the shorter of the two run codes.
    add(-2, 1);
    add(RUNTOKEN + 20, 20);
    // 52 places are filled by now and 46 are added here. Steps of 7 through 24 entries visit every
    // value before any repeats.
    for (int i = 0; count < 98; ++i, ++count)
        t.push_back(values[(i * 7 + seed) % 24]);
    add(RUNTOKEN + 70, 10);   // only 10 places left
    return t;
}

std::vector<int> simplepulses(int count, int seed)
{
    std::vector<int> p;
    // One pulse in three is zero and the others take their sign from the parity of i + seed: seed
    // 0 starts -2, 2, 0, 2, -2, 0.
    for (int i = 0; i < count; ++i)
        p.push_back((i * 5 + seed) % 3 - 1 == 0 ? 0 : ((i + seed) % 2 ? 2 : -2));
    return p;
}

TEST(Voxpack, VariableCodesAndPitchMatchTheReference)
{
    BitWriter w;
    writeheader(w, 0, 0, 3, 40);
    // The lag fields 0 and 255 reach both ends of the range, 108 and 363 samples, and the pitch
    // fields 0 and 15 give factors of 0 and 1.
    writeframe(w, 0, true, INDEXA,
               {{0, 0, 5, 0, 0, variabletokens(0)},
                {20, 7, 10, 0, 0, variabletokens(3)},
                {255, 15, 0, 0, 0, variabletokens(8)},
                {100, 3, 20, 0, 0, variabletokens(13)}});
    writeframe(w, 0, true, INDEXB,
               {{5, 9, 12, 0, 0, variabletokens(1)},
                {200, 15, 3, 0, 0, variabletokens(2)},
                {255, 12, 7, 0, 0, variabletokens(5)},
                {0, 1, 1, 0, 0, variabletokens(21)}});
    Reference ref;
    ref.data = w.bytes;
    // A one-shot stream has no flag byte in front, so the header is read from bit 0 instead of
    // through chunk().
    ref.header();
    std::vector<double> want = ref.frame();
    const auto second = ref.frame();
    want.insert(want.end(), second.begin(), second.end());

    DecoderRun d(voxpackoneshot, w.bytes.data(), w.bytes.size(), 864);
    std::vector<float> got;
    // Uneven requests adding up to 864. The last one starts at sample 401 and crosses the frame
    // boundary at 432, so the decoder must carry on in the middle of a frame.
    for (int n : {100, 300, 1, 463})
        for (float v : d.take(n))
            got.push_back(v);
    expectclose(got, want, "two frames");
    EXPECT_EQ(d.position(d.state), 864);
    std::vector<float> out;
    EXPECT_EQ(d.get(1, &out), -1);
}

TEST(Voxpack, SimpleCodeWithHalfTheSamplesInterpolatedMatchesTheReference)
{
    BitWriter w;
    writeheader(w, 1, 15, 6, 63);   // threshold 17: an index of 44 takes the simple code
    // Both phases occur with interpolation, and the third subframe has the fill bit set, which
    // turns it off.
    writeframe(w, 1, false, INDEXB,
               {{7, 4, 30, 0, 0, simplepulses(54, 0)},
                {90, 11, 40, 1, 0, simplepulses(54, 1)},
                {3, 15, 63, 1, 1, simplepulses(54, 2)},
                {180, 2, 8, 0, 0, simplepulses(54, 3)}});
    Reference ref;
    ref.data = w.bytes;
    ref.header();
    DecoderRun d(voxpackoneshot, w.bytes.data(), w.bytes.size(), 432);
    auto got = d.take(500);
    auto want = ref.frame();
    want.resize(500, 0.0);   // the request past the sample's end gets zeros
    expectclose(got, want, "mode 1");
}

TEST(Voxpack, FillBitLeavesEveryOtherSampleOfThePulseTrainZero)
{
    // Flat coefficients and no pitch: the output is the pulse train x gain.
    BitWriter w;
    writeheader(w, 1, 0, 0, 40);   // scale 8, gain index 0 -> 8
    std::vector<Subframe> subs;
    for (int s = 0; s < 4; ++s)
        subs.push_back({0, 0, 0, s & 1, 1, simplepulses(54, s)});
    // The first index, 32, equals the threshold. Only an index below it takes the variable code,
    // so the simple one is right here.
    writeframe(w, 1, false, FLAT, subs);
    DecoderRun d(voxpackoneshot, w.bytes.data(), w.bytes.size(), 432);
    const auto out = d.take(432);
    for (int s = 0; s < 4; ++s) {
        const auto pulses = simplepulses(54, s);
        for (int j = 0; j < 108; ++j) {
            const float v = out[size_t(s * 108 + j)];
            // The phase was set to s & 1, so places of the other parity were never coded and must
            // be exactly zero. The coded ones are exactly 16, 0 or -16.
            if ((j & 1) != (s & 1))
                ASSERT_EQ(v, 0.0f) << "subframe " << s << " sample " << j;
            else
                ASSERT_EQ(v, 8.0f * pulses[size_t(j / 2)]) << "subframe " << s << " sample " << j;
        }
    }
}

TEST(Voxpack, StreamedChunksGoOnOrRestart)
{
    // Chunk 1 starts the coder; chunk 2 goes on from its state (from its
    // second byte); chunk 3 restarts with a new header.
    std::vector<std::vector<uint8_t>> chunks;
    {
        BitWriter w;
        w.put(1, 8);
        writeheader(w, 0, 0, 3, 40);
        writeframe(w, 0, true, INDEXA, {{0, 0, 5, 0, 0, variabletokens(0)}, {20, 7, 10, 0, 0, variabletokens(3)},
                                        {255, 15, 0, 0, 0, variabletokens(8)}, {100, 3, 20, 0, 0, variabletokens(13)}});
        chunks.push_back(w.bytes);
    }
    {
        BitWriter w;
        w.put(0, 8);
        // The first subframe's pitch field of 15 repeats the excitation from 158 samples back at
        // full strength, so a history lost between the chunks would show at once.
        writeframe(w, 0, true, INDEXB, {{50, 15, 5, 0, 0, variabletokens(4)}, {20, 15, 10, 0, 0, variabletokens(6)},
                                        {40, 15, 0, 0, 0, variabletokens(9)}, {10, 15, 20, 0, 0, variabletokens(11)}});
        chunks.push_back(w.bytes);
    }
    {
        BitWriter w;
        w.put(1, 8);
        writeheader(w, 1, 15, 6, 63);
        writeframe(w, 1, false, INDEXB, {{7, 4, 30, 0, 0, simplepulses(54, 0)}, {90, 11, 40, 1, 0, simplepulses(54, 1)},
                                         {3, 15, 63, 1, 1, simplepulses(54, 2)}, {180, 2, 8, 0, 0, simplepulses(54, 3)}});
        chunks.push_back(w.bytes);
    }
    Reference ref;
    std::vector<double> want;
    FakeFeed::start();
    for (const auto& c : chunks) {
        ref.chunk(c);
        const auto f = ref.frame();
        want.insert(want.end(), f.begin(), f.end());
        // The decoder gets the same bytes as the reference, flag byte included, with 432 samples
        // to a chunk.
        FakeFeed::chunks.push_back({c, 432, 0});
    }
    DecoderRun d(voxpackstreamed, nullptr, 0, 0);
    std::vector<float> got;
    // 1320 samples in all, 24 more than the three chunks hold. None of the requests ends on a
    // multiple of 432, so the chunk boundaries fall inside them.
    for (int n : {256, 256, 256, 256, 296})
        for (float v : d.take(n))
            got.push_back(v);
    expectclose(std::vector<float>(got.begin(), got.begin() + 1296), want, "three chunks");
    // Then the stream ends: zeros, and the next call says so.
    EXPECT_EQ(std::vector<float>(got.begin() + 1296, got.end()), std::vector<float>(24, 0.0f));
    std::vector<float> out;
    EXPECT_EQ(d.get(16, &out), -1);
    FakeFeed::stop();
}

}  // namespace
