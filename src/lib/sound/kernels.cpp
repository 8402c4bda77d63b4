// The mixer's inner loops and the pan and pitch laws (see kernels.h).
#include "lib/sound/kernels.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lib/core/maths.h"

// Adds voice frames into a float stereo mix, steps through source frames at a fractional rate, and
// turns the finished mix into output samples. An initialiser fills a state and writes function
// pointers into slots the caller owns; the state keeps the slots' addresses, so both must stay in
// place while in use. Setting gains replaces the accumulate loop in its slot, so callers go
// through the slot on each call. For resampling, a count must come before each run with the same
// frame number, because the run uses the stored count to move its position and keep its last
// frames.
static_assert(std::endian::native == std::endian::little, "16-bit output is written as native words");

namespace {

// ---- accumulators ---------------------------------------------------------------

enum AccKind { ACC_NONE, ACC_RIGHT, ACC_LEFT, ACC_BOTHFULL, ACC_LEFTFULL, ACC_RIGHTFULL, ACC_BOTH };

// C source floats a frame; the kind says which sides are added and which
// without a multiply. Full gain adds the source as it is.
template <int C, AccKind K>
void accumulate(AccState* state, int frames, const float* source, float* destination)
{
    const float gl = state->left, gr = state->right;
    for (int i = 0; i < frames; ++i) {
        const float l = source[i * C];
        // With C at 1 this reads the same float as l, so a mono source feeds both sides; with C at
        // 2 it is the right float.
        const float r = source[i * C + C - 1];
        float* d = destination + 2 * i;
        if constexpr (K == ACC_RIGHT) {
            d[1] += gr * r;
        } else if constexpr (K == ACC_LEFT) {
            d[0] += gl * l;
        } else if constexpr (K == ACC_BOTHFULL) {
            d[0] += l;
            d[1] += r;
        } else if constexpr (K == ACC_LEFTFULL) {
            d[0] += l;
            d[1] += gr * r;
        } else if constexpr (K == ACC_RIGHTFULL) {
            d[0] += gl * l;
            d[1] += r;
        } else if constexpr (K == ACC_BOTH) {
            d[0] += gl * l;
            d[1] += gr * r;
        }
    }
}

// The order of the tests matters: zero sides are sorted out first, so (127, 0) takes the left-only
// loop at gain 1.0, and the full-gain loops can rely on the other side being non-zero. A gain of
// -127 is no full-gain case, since it needs the multiply by -1.0.
template <int C>
void setgains(AccState* state, int left, int right)
{
    state->left = static_cast<float>(left) / 127.0f;
    state->right = static_cast<float>(right) / 127.0f;
    AccumulateFn op;
    if (left == 0 && right == 0)
        op = accumulate<C, ACC_NONE>;
    else if (left == 0)
        op = accumulate<C, ACC_RIGHT>;
    else if (right == 0)
        op = accumulate<C, ACC_LEFT>;
    else if (left == 127 && right == 127)
        op = accumulate<C, ACC_BOTHFULL>;
    else if (left == 127)
        op = accumulate<C, ACC_LEFTFULL>;
    else if (right == 127)
        op = accumulate<C, ACC_RIGHTFULL>;
    else
        op = accumulate<C, ACC_BOTH>;
    *state->accumulate = op;
}

// A fresh accumulator adds nothing until set-gains is called through its slot.
template <int C>
void accinit(AccState* state, AccumulateFn* accumulateslot, SetGainsFn* setgainsslot)
{
    state->left = state->right = 0.0f;
    state->accumulate = accumulateslot;
    state->setgains = setgainsslot;
    *setgainsslot = setgains<C>;
    *accumulateslot = accumulate<C, ACC_NONE>;
}

// ---- resamplers -----------------------------------------------------------------

constexpr int32_t UNITY = 0x10000;

// Below, at or above 1.0: crossing between these forgets the position.
int stepclass(int32_t step)
{
    return step < UNITY ? 0 : step == UNITY ? 1 : 2;
}

// A step change within one class keeps the position, so a bend from 0x8000 to 0xC000 goes on
// without a jump. Crossing into another class starts afresh: runs at 1.0 update neither position
// nor remembered frames, so both would be stale afterwards.
void setstep(ResampleState* state, int step)
{
    // A step of 0 holds the current frame.
    if (step < 0)
        step = 0;
    if (stepclass(step) != stepclass(state->step)) {
        state->position = 0;
        std::memset(state->remembered, 0, sizeof state->remembered);
    }
    state->step = step;
}

// Nearest sample: the frame under the position. Below 1.0 the count reaches
// the frame of the last output (which may stay current into the next run);
// above, everything the position passes is consumed now.
int countnearest(ResampleState* state, int frames)
{
    // With step 0x8000 from position 0, three frames ask for (0x10000 >> 16) + 1 = 2 source frames
    // and leave the position at 0x18000 - 0x20000 = -0x8000, so the next run starts on remembered
    // frame -1. With step 0x18000, three frames consume 0x48000 >> 16 = 4 and leave 0x8000.
    int64_t n;
    if (state->step == UNITY)
        n = frames;
    else if (state->step < UNITY)
        n = ((state->position + int64_t(frames - 1) * state->step) >> 16) + 1;
    else
        n = (state->position + int64_t(frames) * state->step) >> 16;
    if (n < 0)
        n = 0;
    state->lastcount = static_cast<int32_t>(n);
    return state->lastcount;
}

// Linear interpolation needs the frame after the position too.
int countlinear(ResampleState* state, int frames)
{
    // With step 0x8000 from position 0, four outputs end at 1.5 and read frames 1 and 2, so the
    // count is 1 + 2 = 3. The position then becomes 2 - 3 = -1. It can't fall below -2, which is
    // why two remembered frames are enough.
    int64_t n = frames;
    if (state->step != UNITY)
        n = ((state->position + int64_t(frames - 1) * state->step) >> 16) + 2;
    if (n < 0)
        n = 0;
    state->lastcount = static_cast<int32_t>(n);
    return state->lastcount;
}

// The count made just before must be for the same number of frames. At a step of 1.0 only the
// pointer changes and nothing is copied, so the caller has to read its frames through *out
// afterwards and not from the buffer it passed in.
template <int C, bool LINEAR>
void run(ResampleState* state, int frames, float* source, float** out)
{
    if (state->step == UNITY) {
        *out = source;
        return;
    }
    // The remembered frames sit just before the new ones, at -2 and -1.
    for (int c = 0; c < C; ++c) {
        // Placing the old frames in front lets the loop index across the join between two runs
        // without a special case.
        source[-2 * C + c] = state->remembered[c];
        source[-C + c] = state->remembered[C + c];
    }
    float* o = *out;
    int64_t position = state->position;
    const int64_t step = state->step;
    for (int i = 0; i < frames; ++i) {
        // The shift rounds down for negative positions as well: -0x8000 gives frame -1, and its
        // low 16 bits give the fraction 0.5, halfway between frames -1 and 0.
        const float* s = source + (position >> 16) * C;
        if constexpr (LINEAR) {
            const float f = static_cast<float>(position & 0xFFFF) * (1.0f / 65536.0f);
            for (int c = 0; c < C; ++c)
                o[c] = s[c] + f * (s[C + c] - s[c]);
        } else {
            for (int c = 0; c < C; ++c)
                o[c] = s[c];
        }
        o += C;
        position += step;
    }
    const int n = state->lastcount;
    for (int c = 0; c < C; ++c) {
        // With n at 1 the older entry comes from frame -1, written above, so the history slides by
        // one frame. With n at 0 both entries are copied back unchanged.
        state->remembered[c] = source[(n - 2) * C + c];
        state->remembered[C + c] = source[(n - 1) * C + c];
    }
    // Rebases the position on the first frame the next run will receive. The fraction is kept, so
    // no drift builds up between runs.
    state->position = position - (int64_t(n) << 16);
}

template <int C, bool LINEAR>
void resampleinit(ResampleState* state, SetStepFn* setstepslot, CountFn* countslot, ResampleFn* runslot)
{
    state->position = 0;
    state->step = UNITY;
    state->lastcount = 0;
    std::memset(state->remembered, 0, sizeof state->remembered);
    state->setstep = setstepslot;
    state->count = countslot;
    state->run = runslot;
    *setstepslot = setstep;
    *countslot = LINEAR ? countlinear : countnearest;
    *runslot = run<C, LINEAR>;
}

// ---- output -----------------------------------------------------------------------

// Clamped first, so that the rounding constant (1.5 x 2^23) always applies:
// adding it leaves the nearest integer, ties to even, in the float. A NaN
// (never from sane data) comes out as the low limit.
inline int32_t roundclamped(float x, float low, float high)
{
    if (!(x >= low))
        x = low;
    if (x > high)
        x = high;
    // Near the constant, floats are exactly 1 apart, so the sum drops the fraction: 2.5 gives 2
    // and 3.5 gives 4. Float optimisations that cancel the two constants would remove the
    // rounding.
    const float rounded = (x + 12582912.0f) - 12582912.0f;
    return static_cast<int32_t>(rounded);
}

// ---- pitch table ----------------------------------------------------------------------

// 2^(2^i / 1200) to six decimals: the ratios of 1, 2, 4 .. 16384 cents (so
// that 1200 cents come to 2.000001 in single precision). Bits 13 and 14 let a
// note ten octaves from its root still get its pitch.
const float CENTSRATIO[15] = {1.000578f, 1.001156f, 1.002313f, 1.004632f, 1.009285f,
                              1.018656f, 1.037660f, 1.076738f, 1.159364f, 1.344124f,
                              1.806670f, 3.264058f, 10.654074f, 113.509298f, 12884.360690f};

}  // namespace

void iSNDaccinitmono(AccState* state, AccumulateFn* accumulate, SetGainsFn* setgains)
{
    accinit<1>(state, accumulate, setgains);
}

void iSNDaccinitstereo(AccState* state, AccumulateFn* accumulate, SetGainsFn* setgains)
{
    accinit<2>(state, accumulate, setgains);
}

void iSNDresampleinitnearestmono(ResampleState* s, SetStepFn* a, CountFn* b, ResampleFn* c)
{
    resampleinit<1, false>(s, a, b, c);
}

void iSNDresampleinitneareststereo(ResampleState* s, SetStepFn* a, CountFn* b, ResampleFn* c)
{
    resampleinit<2, false>(s, a, b, c);
}

void iSNDresampleinitlinearmono(ResampleState* s, SetStepFn* a, CountFn* b, ResampleFn* c)
{
    resampleinit<1, true>(s, a, b, c);
}

void iSNDresampleinitlinearstereo(ResampleState* s, SetStepFn* a, CountFn* b, ResampleFn* c)
{
    resampleinit<2, true>(s, a, b, c);
}

// The factor 1/512 is the mean of the two sides (1/2) times the step from 16 to 8 bits (1/256).
// Sides of 1000 and 1000 give 3.9, rounded to 4, stored as 132.
void iSNDoutput8mono(int frames, const float* mix, void* out)
{
    uint8_t* o = static_cast<uint8_t*>(out);
    for (int i = 0; i < frames; ++i)
        o[i] = static_cast<uint8_t>(roundclamped((mix[2 * i] + mix[2 * i + 1]) * (1.0f / 512.0f), -128.0f, 127.0f) + 128);
}

// Clamping in 16-bit units keeps the shifted value within -128..127, so the offset fits a byte:
// 32767 ends as 255 and -32768 as 0.
void iSNDoutput8stereo(int frames, const float* mix, void* out)
{
    uint8_t* o = static_cast<uint8_t*>(out);
    for (int i = 0; i < 2 * frames; ++i)
        o[i] = static_cast<uint8_t>((roundclamped(mix[i], -32768.0f, 32767.0f) >> 8) + 128);
}

// The sides are averaged before the clamp, so 40000 and 20000 give 30000 without clipping.
void iSNDoutput16mono(int frames, const float* mix, void* out)
{
    int16_t* o = static_cast<int16_t*>(out);
    for (int i = 0; i < frames; ++i)
        o[i] = static_cast<int16_t>(roundclamped((mix[2 * i] + mix[2 * i + 1]) * 0.5f, -32768.0f, 32767.0f));
}

void iSNDoutput16stereo(int frames, const float* mix, void* out)
{
    int16_t* o = static_cast<int16_t*>(out);
    for (int i = 0; i < 2 * frames; ++i)
        o[i] = static_cast<int16_t>(roundclamped(mix[i], -32768.0f, 32767.0f));
}

// A word is four bytes, one float of the mix. A count of zero or less does nothing; converted to
// size_t, a negative one would become huge.
void iSNDclearbuffer(void* buffer, int words)
{
    if (words > 0)
        std::memset(buffer, 0, static_cast<size_t>(words) * 4);
}

// The near side keeps the full volume and only the far side falls. Pan 96 at volume 100 gives left
// (100 * 31) >> 6 = 48 and right 100; pan 32 gives left 100 and right 50.
void iSNDpanlinear(int pan, int volume, int* left, int* right)
{
    *left = *right = volume;
    if (pan > 64)
        *left = (volume * (127 - pan)) >> 6;
    else if (pan < 64)
        *right = (pan * volume) >> 6;
}

void iSNDpanangle(int angle, int volume, int* left, int* right)
{
    int32_t s, c;
    // The mask drops whole turns and negative angles wrap round; the shift leaves 1024 table steps
    // a turn.
    sincostable((angle & 0xFFFF) >> 6, &s, &c);
    const int l = static_cast<int>((int64_t(65536 - s) * volume) >> 16);
    const int r = static_cast<int>((int64_t(65536 + s) * volume) >> 16);
    *left = l > 127 ? 127 : l;
    *right = r > 127 ? 127 : r;
}

// The signs of the previous gains carry the front or rear state between calls: kinds 1 and 2 are
// equal signs, 3 and 4 opposite ones. Suppose they were 50 and 90 and the angle law now gives 40
// and 90 behind: kind is 2 and left is smaller, so left flips to -40. Passing -40 and 90 back for
// a front angle gives kind 3, and left flips back.
void iSNDpanprologic(int angle, int volume, int* left, int* right, int previousleft, int previousright)
{
    int l, r;
    iSNDpanangle(angle, volume, &l, &r);
    int kind;
    if (previousleft >= 0 && previousright >= 0)
        kind = previousright > previousleft ? 2 : 1;
    else if (previousleft < 0 && previousright < 0)
        kind = previousright <= previousleft ? 2 : 1;
    else
        kind = std::abs(previousleft) > std::abs(previousright) ? 4 : 3;
    if (previousleft < 0)
        l = -l;
    if (previousright < 0)
        r = -r;
    const int a = angle & 0xFFFF;
    // Exactly 0x4000 counts as rear and exactly 0xC000 as front.
    const bool front = a < 0x4000 || a >= 0xC000;
    if (front ? (kind == 3 || kind == 4) : (kind == 1 || kind == 2)) {
        const int flipleftkind = front ? 3 : 2;
        if (l < r && kind == flipleftkind)
            l = -l;
        else
            r = -r;
    }
    *left = l;
    *right = r;
}

float iSNDcentsratio(int cents)
{
    float ratio = 1.0f;
    // Widened before taking the magnitude, since the lowest int has no positive counterpart. Only
    // the low 15 bits are used; 1200 is 1024 + 128 + 32 + 16, so four factors are multiplied.
    const int64_t magnitude = std::llabs(static_cast<long long>(cents));
    for (int i = 0; i < 15; ++i) {
        if (!(magnitude & (int64_t(1) << i)))
            continue;
        if (cents < 0)
            ratio /= CENTSRATIO[i];
        else
            ratio *= CENTSRATIO[i];
    }
    return ratio;
}

// 22050 Hz at an output rate of 44100 with no bend gives 0x8000. Truncation absorbs the small
// excess in the table: bent up 1200 cents, the same sound gives exactly 0x10000 and the resampler
// passes it through. The limits come before the cast because converting an out-of-range double to
// int is undefined.
int iSNDpitchstep(int rate, int outputrate, int cents)
{
    if (outputrate <= 0)
        return 0;
    const double step = std::trunc(static_cast<double>(iSNDcentsratio(cents)) * rate / outputrate * 65536.0);
    if (step >= 2147483647.0)
        return 2147483647;
    if (step <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(step);
}
