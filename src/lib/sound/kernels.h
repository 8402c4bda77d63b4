// The mixer's inner loops: accumulators that add a voice's frames into the mix
// or the reverb send with its gains, resamplers that bring a voice's source
// frames to the output rate at its pitch, the output converters and the buffer
// clear; and the pan and pitch laws that turn a pan position, a direction or a
// bend into gains and a pitch step.
//
// Mix frames are two floats (left, right) in 16-bit sample units. Source frames
// are one float (mono) or two (stereo). Each family hands out its operations
// through slots of the voice (the initialisers write them), so that the mixer
// calls the right loop without deciding again per block.
#pragma once
#include <cstdint>

// ---- accumulators ---------------------------------------------------------------

struct AccState;
using AccumulateFn = void (*)(AccState* state, int frames, const float* source, float* destination);
using SetGainsFn = void (*)(AccState* state, int left, int right);

struct AccState {
    float left, right;         // gain / 127
    AccumulateFn* accumulate;  // the voice's slot set-gains writes
    SetGainsFn* setgains;
};
using AccInitFn = void (*)(AccState* state, AccumulateFn* accumulate, SetGainsFn* setgains);

// Mono source (one float a frame) and stereo source (two). Set-gains takes
// -127..127 (negative = opposite phase) and picks one of seven loops: nothing
// for (0, 0), one side only, full gain without a multiply, or scaled.
void iSNDaccinitmono(AccState* state, AccumulateFn* accumulate, SetGainsFn* setgains);
void iSNDaccinitstereo(AccState* state, AccumulateFn* accumulate, SetGainsFn* setgains);

// ---- resamplers -----------------------------------------------------------------

struct ResampleState;
using SetStepFn = void (*)(ResampleState* state, int step);
// Source frames the next run of `frames` output frames consumes.
using CountFn = int (*)(ResampleState* state, int frames);
// Writes `frames` output frames to *out, or at a step of exactly 1.0 points
// *out at the source. The source must have room for two frames in front of
// it: the run puts the frames it remembers from the previous run there.
using ResampleFn = void (*)(ResampleState* state, int frames, float* source, float** out);

struct ResampleState {
    int64_t position;     // 16.16, relative to the first new source frame; -1 and -2 are remembered ones
    int32_t step;         // 16.16 source frames per output frame
    int32_t lastcount;    // what the last count asked for
    float remembered[4];  // the last two source frames of the previous run
    SetStepFn* setstep;
    CountFn* count;
    ResampleFn* run;
};
using ResampleInitFn = void (*)(ResampleState* state, SetStepFn* setstep, CountFn* count, ResampleFn* run);

// Nearest-sample (quality 25 and below) and linear interpolation (above).
void iSNDresampleinitnearestmono(ResampleState*, SetStepFn*, CountFn*, ResampleFn*);
void iSNDresampleinitneareststereo(ResampleState*, SetStepFn*, CountFn*, ResampleFn*);
void iSNDresampleinitlinearmono(ResampleState*, SetStepFn*, CountFn*, ResampleFn*);
void iSNDresampleinitlinearstereo(ResampleState*, SetStepFn*, CountFn*, ResampleFn*);

// ---- output and clear -------------------------------------------------------------

using OutputFn = void (*)(int frames, const float* mix, void* out);
// Output formats 1 (8-bit mono), 2 (8-bit stereo), 4 (16-bit mono), 8 (16-bit
// stereo): rounded to the nearest (ties to even) and clamped. 8-bit output is
// unsigned, 128 silent; 16-bit is signed little-endian.
void iSNDoutput8mono(int frames, const float* mix, void* out);
void iSNDoutput8stereo(int frames, const float* mix, void* out);
void iSNDoutput16mono(int frames, const float* mix, void* out);
void iSNDoutput16stereo(int frames, const float* mix, void* out);

using ClearFn = void (*)(void* buffer, int words);
void iSNDclearbuffer(void* buffer, int words);

// ---- pan and pitch laws -------------------------------------------------------------

// Pan 0 full left .. 64 centre .. 127 full right; volumes 0..127.
void iSNDpanlinear(int pan, int volume, int* left, int* right);
// Angle clockwise from straight ahead (0), right 0x4000, behind 0x8000, left
// 0xC000: the near side gets up to twice the volume (limited to 127).
void iSNDpanangle(int angle, int volume, int* left, int* right);
// The angle law for a matrix-surround encoder (mono sounds): a sound behind
// the listener gets one side in opposite phase. The previous gains are the
// ones last handed to the mixer; the new ones keep their signs unless the
// sound crosses between front and rear.
void iSNDpanprologic(int angle, int volume, int* left, int* right, int previousleft, int previousright);
// 2^(cents / 1200) from a table of power-of-two cents, single precision.
float iSNDcentsratio(int cents);
// The 16.16 source-per-output step for a sample rate played at the output
// rate, bent by `cents`.
int iSNDpitchstep(int rate, int outputrate, int cents);
