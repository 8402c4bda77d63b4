// The reverb (see reverb.h). Each stage is an all-pass-like delay:
// u[n] = v[n] + g u[n - (L - 1)], out[n] = u[n - (L - 2)] - g u[n];
// a low-pass filter follows the second and the fourth.
#include "lib/sound/reverb.h"

#include <cstring>

#include "lib/core/fatal.h"

namespace {

constexpr int MEMORY = 5700;   // floats: the four lines at 22050 Hz take 5594
constexpr int MAXRATE = 22050;
const float GAIN[4] = {0.5f, 0.5f, 0.6f, 0.6f};
const float LOWPASS[4] = {0.0f, 0.75f, 0.0f, 0.75f};

struct Stage {
    int start, length;
    int write, read;   // positions within the line
    float feedback;
};

struct Reverb {
    float memory[MEMORY];
    Stage stage[4];
    float complement[4];
    float lowpass[2];   // last outputs of the two filters
    bool ready;
};
Reverb reverb;

int nextprime(int n)
{
    if (n < 2)
        return 2;
    for (;; ++n) {
        bool prime = true;
        for (int d = 2; d * d <= n; ++d)
            if (n % d == 0) {
                prime = false;
                break;
            }
        if (prime)
            return n;
    }
}

inline float runstage(Stage& s, float v, float g)
{
    // Each line cycles through its first L - 1 positions; the read position
    // stays one ahead of the write position.
    const int last = s.length - 1;
    if (++s.write >= last)
        s.write = 0;
    if (++s.read >= last)
        s.read = 0;
    float* line = reverb.memory + s.start;
    const float d = line[s.read];
    const float u = v + s.feedback;
    line[s.write] = u;
    s.feedback = g * d;
    return d - g * u;
}

}  // namespace

int iSNDfxinitreverb(int rate)
{
    if (rate > MAXRATE) {
        libfatal("win\\sreverb", __LINE__, "iSNDfxinitreverb - RATES HIGHER THAN 22050 NOT SUPPORTED YET.\n");
        return -1;
    }
    std::memset(reverb.memory, 0, sizeof reverb.memory);
    // The filters start from rest too: a last output that overflowed (an
    // infinite send) would otherwise never leave the bus.
    reverb.lowpass[0] = reverb.lowpass[1] = 0.0f;
    float t = 0.1f;
    int start = 0;
    for (int i = 0; i < 4; ++i) {
        Stage& s = reverb.stage[i];
        s.start = start;
        s.length = nextprime(static_cast<int>(static_cast<float>(rate) * t));
        s.write = s.length - 1;
        s.read = 0;
        s.feedback = 0.0f;
        start += s.length;
        t = t * 0.7f;
    }
    for (int i = 0; i < 4; ++i)
        reverb.complement[i] = 1.0f - LOWPASS[i];
    reverb.ready = true;
    return 0;
}

void iSNDfxreverb(int frames, float* work)
{
    if (!reverb.ready)
        return;
    for (int i = 0; i < frames; ++i) {
        float v = runstage(reverb.stage[0], work[i], GAIN[0]);
        v = runstage(reverb.stage[1], v, GAIN[1]);
        v = reverb.complement[1] * v + LOWPASS[1] * reverb.lowpass[0];
        reverb.lowpass[0] = v;
        v = runstage(reverb.stage[2], v, GAIN[2]);
        v = runstage(reverb.stage[3], v, GAIN[3]);
        v = reverb.complement[3] * v + LOWPASS[3] * reverb.lowpass[1];
        reverb.lowpass[1] = v;
        work[i] = v;
    }
}

void iSNDfxsendmono(int frames, float* send, float* work)
{
    for (int i = 0; i < frames; ++i)
        work[i] = send[2 * i] + send[2 * i + 1];
    std::memset(send, 0, static_cast<size_t>(frames) * 2 * sizeof(float));
}

int iSNDfxreverbready()
{
    return reverb.ready ? 1 : 0;
}

int iSNDfxreverblines(int lengths[4])
{
    int total = 0;
    for (int i = 0; i < 4; ++i) {
        lengths[i] = reverb.ready ? reverb.stage[i].length : 0;
        total += lengths[i];
    }
    return total;
}
