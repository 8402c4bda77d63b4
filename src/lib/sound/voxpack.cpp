// The VOXPACK speech decoder: a linear-predictive coder. Each frame of 432
// samples carries twelve reflection coefficients and four subframes of 108
// samples, each with a pitch lag and gain and a train of pulses; the pulses and
// the lagged excitation feed a 12th-order synthesis filter whose coefficients
// glide from the previous frame's over the first 36 samples.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "lib/sound/decoders.h"

namespace {

// Lags reach 108 + 255 samples back, so that much excitation is kept (zeros
// before the first frame).
constexpr int HISTORY = VOXPACK_SUBFRAME + 255;
constexpr int ORDER = 12;

// Reflection coefficients of the 6-bit codes; the 5-bit codes use entries
// 16..47. Entries above 32 mirror those below with the sign turned.
struct ReflectionTable {
    float k[64];
    ReflectionTable()
    {
        static const float LOWER[33] = {
            0.0f,       -0.996776f, -0.990327f, -0.983879f, -0.977431f, -0.970982f, -0.964534f,
            -0.958085f, -0.951637f, -0.930754f, -0.90496f,  -0.879167f, -0.853373f, -0.827579f,
            -0.801786f, -0.775992f, -0.750198f, -0.724405f, -0.698611f, -0.670635f, -0.619048f,
            -0.56746f,  -0.515873f, -0.464286f, -0.412698f, -0.361111f, -0.309524f, -0.257937f,
            -0.206349f, -0.154762f, -0.103175f, -0.051587f, 0.0f};
        for (int i = 0; i <= 32; ++i)
            k[i] = LOWER[i];
        for (int i = 1; i <= 31; ++i)
            k[32 + i] = -LOWER[32 - i];
    }
};
const ReflectionTable REFLECTION;

struct VoxCore {
    // Bit reader: least significant bit first.
    const uint8_t* next;
    const uint8_t* end;
    uint32_t buffer;
    int bits;
    int mode, threshold;
    float gain[64];
    float k[ORDER];      // reflection coefficients in effect
    float past[ORDER];   // synthesis outputs, newest first
    // Excitation history, then the frame being decoded, which synthesis
    // overwrites with the output.
    float excitation[HISTORY + VOXPACK_FRAME];
    int pending;         // samples of the decoded frame not yet delivered
};

uint32_t readbits(VoxCore* v, int n)
{
    if (v->bits < 8) {
        // Past the end of the data the stream reads zeros.
        v->buffer |= uint32_t(v->next < v->end ? *v->next++ : 0) << v->bits;
        v->bits += 8;
    }
    const uint32_t value = v->buffer & ((1u << n) - 1);
    v->buffer >>= n;
    v->bits -= n;
    return value;
}

void startreader(VoxCore* v, const uint8_t* data, int bytes)
{
    v->next = data;
    v->end = data + std::max(bytes, 0);
    v->buffer = 0;
    v->bits = 0;
}

// Sixteen bits: mode, threshold, scale and ratio codes, then one spare bit.
void readheader(VoxCore* v)
{
    v->mode = static_cast<int>(readbits(v, 1));
    const int t = static_cast<int>(readbits(v, 4));
    const int c = static_cast<int>(readbits(v, 4));
    const int r = static_cast<int>(readbits(v, 6));
    readbits(v, 1);
    v->threshold = 32 - t;
    const double scale = (c + 1) * 8.0;
    const double ratio = r * 0.001 + 1.04;
    for (int i = 0; i < 64; ++i)
        v->gain[i] = static_cast<float>(scale * std::pow(ratio, i));
    std::memset(v->k, 0, sizeof v->k);
    std::memset(v->past, 0, sizeof v->past);
    std::memset(v->excitation, 0, sizeof v->excitation);
    v->pending = 0;
}

// `count` pulses of one subframe. The simple code has 0 and +-2; the
// variable-length one has two states (after a large value short codes cost
// more), an escape for magnitudes from 7 and a run of zeros.
void readpulses(VoxCore* v, bool variable, int count, int* out)
{
    int state = 0;
    int i = 0;
    while (i < count) {
        if (!variable) {
            out[i++] = readbits(v, 1) ? (readbits(v, 1) ? 2 : -2) : 0;
            continue;
        }
        int value = 0;
        bool escape = false, run = false;
        if (!readbits(v, 1)) {
            if (state == 0)
                value = readbits(v, 1) ? -1 : 0;
            else
                value = readbits(v, 1) ? (readbits(v, 1) ? 1 : -1) : 0;
        } else if (state == 0 && !readbits(v, 1)) {
            value = 1;
        } else {
            int ones = 0;
            while (ones < 5 && readbits(v, 1))
                ++ones;
            if (ones == 5) {
                if (readbits(v, 1))
                    run = true;
                else
                    escape = true;
            } else {
                value = (readbits(v, 1) ? 1 : -1) * (2 + ones);
            }
        }
        if (run) {
            const int zeros = std::min(static_cast<int>(readbits(v, 6)) + 7, count - i);
            std::fill(out + i, out + i + zeros, 0);
            i += zeros;
            state = 0;
            continue;
        }
        if (escape) {
            // Bounded: past the data the reader gives zeros anyway.
            int magnitude = 7;
            while (magnitude < 0x10000 && readbits(v, 1))
                ++magnitude;
            value = readbits(v, 1) ? magnitude : -magnitude;
        }
        out[i++] = value;
        state = (value >= -1 && value <= 1 && !escape) ? 0 : 1;
    }
}

// Predictor coefficients a1..a12 from reflection coefficients (step-up).
void stepup(const float* k, float* a)
{
    float previous[ORDER] = {};
    for (int m = 1; m <= ORDER; ++m) {
        a[m - 1] = k[m - 1];
        for (int i = 1; i < m; ++i)
            a[i - 1] = previous[i - 1] + k[m - 1] * previous[m - i - 1];
        std::copy(a, a + m, previous);
    }
}

void decodeframe(VoxCore* v)
{
    float target[ORDER];
    int first = 0;
    for (int i = 0; i < 4; ++i) {
        const int index = static_cast<int>(readbits(v, 6));
        if (i == 0)
            first = index;
        target[i] = REFLECTION.k[index];
    }
    for (int i = 4; i < ORDER; ++i)
        target[i] = REFLECTION.k[16 + readbits(v, 5)];
    const bool variable = first < v->threshold;

    float* e = v->excitation + HISTORY;
    for (int s = 0; s < 4; ++s) {
        const int lag = VOXPACK_SUBFRAME + static_cast<int>(readbits(v, 8));
        const float pitchgain = static_cast<float>(readbits(v, 4)) / 15.0f;
        float gain = v->gain[readbits(v, 6)];
        int pulses[VOXPACK_SUBFRAME] = {};
        float train[VOXPACK_SUBFRAME];
        if (v->mode == 0) {
            readpulses(v, variable, VOXPACK_SUBFRAME, pulses);
            for (int j = 0; j < VOXPACK_SUBFRAME; ++j)
                train[j] = static_cast<float>(pulses[j]);
        } else {
            const int phase = static_cast<int>(readbits(v, 1));
            const bool fill = readbits(v, 1) != 0;
            int half[VOXPACK_SUBFRAME / 2];
            readpulses(v, variable, VOXPACK_SUBFRAME / 2, half);
            for (int j = 0; j < VOXPACK_SUBFRAME / 2; ++j)
                pulses[phase + 2 * j] = half[j];
            auto at = [&](int j) { return j >= 0 && j < VOXPACK_SUBFRAME ? static_cast<float>(pulses[j]) : 0.0f; };
            for (int j = 0; j < VOXPACK_SUBFRAME; ++j) {
                if ((j & 1) == phase)
                    train[j] = static_cast<float>(pulses[j]);
                else if (fill)
                    train[j] = 0.0f;
                else
                    train[j] = 0.59738597f * (at(j - 1) + at(j + 1)) - 0.11459156f * (at(j - 3) + at(j + 3)) +
                               0.01803268f * (at(j - 5) + at(j + 5));
            }
            if (!fill)
                gain *= 0.5f;
        }
        for (int j = 0; j < VOXPACK_SUBFRAME; ++j) {
            const int n = s * VOXPACK_SUBFRAME + j;
            e[n] = pitchgain * e[n - lag] + gain * train[j];
        }
    }
    // The excitation the next frame's lags reach.
    std::memmove(v->excitation, v->excitation + VOXPACK_FRAME, HISTORY * sizeof(float));

    float delta[ORDER];
    for (int i = 0; i < ORDER; ++i)
        delta[i] = (target[i] - v->k[i]) / 4.0f;
    for (int stage = 0; stage < 4; ++stage) {
        for (int i = 0; i < ORDER; ++i)
            v->k[i] += delta[i];
        float a[ORDER];
        stepup(v->k, a);
        const int from = stage * ORDER;
        const int to = stage < 3 ? from + ORDER : VOXPACK_FRAME;
        for (int n = from; n < to; ++n) {
            float sum = 0.0f;
            for (int i = 0; i < ORDER; ++i)
                sum += a[i] * v->past[i];
            const float y = e[n] - sum;
            std::memmove(v->past + 1, v->past, (ORDER - 1) * sizeof(float));
            v->past[0] = y;
            e[n] = y;
        }
    }
    v->pending = VOXPACK_FRAME;
}

// Copies up to `wanted` samples of the decoded frame, decoding the next frame
// when this one is used up; returns the samples copied.
int deliver(VoxCore* v, float* out, int wanted)
{
    if (v->pending == 0)
        decodeframe(v);
    const int n = std::min(wanted, v->pending);
    std::memcpy(out, v->excitation + HISTORY + (VOXPACK_FRAME - v->pending), static_cast<size_t>(n) * sizeof(float));
    v->pending -= n;
    return n;
}

struct VoxOneShot {
    VoxCore core;
    int count, position;
};

int oneshotdecode(void* state, int frames, float* out)
{
    VoxOneShot* s = static_cast<VoxOneShot*>(state);
    if (s->position >= s->count)
        return -1;
    while (frames > 0 && s->position < s->count) {
        const int n = deliver(&s->core, out, std::min(frames, s->count - s->position));
        out += n;
        frames -= n;
        s->position += n;
    }
    std::fill(out, out + frames, 0.0f);
    return 0;
}

int oneshotposition(const void* state)
{
    return static_cast<const VoxOneShot*>(state)->position;
}

struct VoxStreamed {
    VoxCore core;
    int frames, position;  // of the current chunk
    bool ended;
};

int streameddecode(void* state, int frames, float* out)
{
    VoxStreamed* s = static_cast<VoxStreamed*>(state);
    if (s->ended)
        return -1;
    while (frames > 0) {
        if (s->position >= s->frames) {
            const uint8_t* data = nullptr;
            int count = 0, bytes = 0;
            const int result = iSNDstreamnext(&data, &count, &bytes);
            s->frames = s->position = 0;
            s->core.pending = 0;
            if (!data) {
                s->ended = true;
                break;
            }
            if (result != 0 || bytes < 1)
                break;
            // A chunk starting with a nonzero byte restarts the coder with
            // the header that follows; 0 goes on from the coding state so far,
            // reading from the next byte.
            startreader(&s->core, data + 1, bytes - 1);
            if (data[0] != 0)
                readheader(&s->core);
            s->frames = std::max(count, 0);
            if (s->frames == 0)
                break;
        }
        const int n = deliver(&s->core, out, std::min(frames, s->frames - s->position));
        out += n;
        frames -= n;
        s->position += n;
    }
    std::fill(out, out + frames, 0.0f);
    return 0;
}

static_assert(sizeof(VoxOneShot) <= DECODER_STATE_SIZE && sizeof(VoxStreamed) <= DECODER_STATE_SIZE);

}  // namespace

int voxpackoneshot(void* state, const uint8_t* data, int bytes, int frames, int, int, DecodeFn* decode,
                   PositionFn* position)
{
    VoxOneShot* s = new (state) VoxOneShot{};
    startreader(&s->core, data, bytes);
    readheader(&s->core);
    s->count = std::max(frames, 0);
    *decode = oneshotdecode;
    *position = oneshotposition;
    return sizeof(VoxOneShot);
}

int voxpackstreamed(void* state, const uint8_t*, int, int, int, int, DecodeFn* decode, PositionFn* position)
{
    new (state) VoxStreamed{};
    *decode = streameddecode;
    *position = nullptr;
    return sizeof(VoxStreamed);
}
