// The software mixer: up to 16 playing samples mixed into the frames the sound
// driver plays. The driver calls iSNDmixbuf whenever part of its buffer needs
// filling; the sound library drives the voices (one per channel, same index)
// through start, volume, pitch, send, stop and position.
//
// A voice is a pipeline of components taken from the MixerTable: a decoder
// (PCM, ADPCM or VOXPACK; one-shot, looped or streamed), a resampler (nearest
// or linear by the voice's quality) and two accumulators, one into the mix and
// one into the reverb send. After the voices the reverb runs on the send and
// an output converter writes the mix in the output format.
//
// Only the floating-point component set is built: the processor's MMX flag
// leaves the table as it is. The mixer has no lock of its own: every call
// is made with the sound lock held (the driver mixes from inside its serve).
#pragma once
#include <cstdint>

#include "lib/sound/decoders.h"
#include "lib/sound/kernels.h"

constexpr int MIX_VOICES = 16;
constexpr int MIX_BLOCK = 256;                    // frames mixed in one go
constexpr int MIX_MAXSTEP = 0x80000;              // 8.0 source frames per output frame
constexpr int MIX_DECODEFRAMES = MIX_BLOCK * 8 + 16;   // source frames of a block at 8.0, and slack

// Compression kinds.
constexpr int SND_PCM = 0;
constexpr int SND_COMPRESS2 = 2;   // recognised, without a decoder
constexpr int SND_ADPCM = 7;
constexpr int SND_VOXPACK = 8;
constexpr int SND_VOXPACK9 = 9;
// Play types.
constexpr int SND_INMEMORY = 1;   // one-shot, or looped with a loop end above 0
constexpr int SND_STREAMED = 2;

struct MixerTable {
    // 0-11 PCM by sample format (8-bit mono, 8-bit stereo, 16-bit mono,
    // 16-bit stereo), each [one-shot, looped, streamed]; 12-17 ADPCM 16-bit
    // mono and stereo; 18-23 compression 2 (empty); 24 and 27 VOXPACK
    // one-shot (24 never chosen), 29 VOXPACK streamed; the rest empty.
    DecoderInitFn decoder[30];
    AccInitFn accinit[4];              // by sample format 1, 2, 4, 8
    ResampleInitFn resamplelow[4];     // quality 25 and below
    ResampleInitFn resamplehigh[4];    // above 25
    OutputFn output[4];                // output format 1, 2, 4, 8
    ClearFn clear;
    void (*leavemmx)();                // nothing to leave in the floating-point set
    float* mixbuffer;
    float* decodebuffer;               // decoders write 16 bytes past its start
    float* resamplebuffer;
    int frameshift;                    // 1: a mix frame is two 32-bit words (floats)
    int mmxactive;
};

struct MixVoice {
    uint8_t active;
    int8_t currentleft, currentright;
    uint8_t sendlevel;
    int8_t targetleft, targetright;
    int8_t leftstep, rightstep;
    int8_t effectivesend;   // send x mean target gain / 128: the send accumulator's gain
    alignas(16) uint8_t decoderstate[DECODER_STATE_SIZE];
    void* decoderstatepointer;
    ResampleState resampler;
    AccState dry;
    DecodeFn decode;
    PositionFn position;
    SetStepFn setstep;
    CountFn count;
    ResampleFn resample;
    SetGainsFn drysetgains;
    AccumulateFn dryaccumulate;
    AccState send;
    SetGainsFn sendsetgains;
    AccumulateFn sendaccumulate;
};

using FreeChannelFn = void (*)(int channel);

// Output format word: a format bit in bits 0-7 (8, 2, 4, 1 tried in this
// order), a rate bit in bits 8-15 (0x20 44100, 0x10 32000, 8 22050, 4 16000,
// 2 11025, 1 8000 Hz). 0, or -8 without a format or a rate.
int iSNDmixinit(int format, FreeChannelFn freechannel);
// Changes format and rate later; a word without a format bit changes nothing,
// one without a rate keeps the rate; both -8.
int iSNDmixsetformat(int format);
// Whether a voice could start on such a sample: a known format, coding and
// play type with a decoder for them.
bool iSNDmixcanplay(int format, int compression, int playtype, int loopend);
// Starts a voice: 0, -7 (coding the format cannot have), -14 (no such play
// type or decoder), -15 (no such sample format or compression); errors are
// reported. `bytes` is the size of the sample data (in-memory play only).
// The step is 16.16 source frames per output frame; gains -127..127; quality
// 0..100; send 0..127.
int iSNDmixstart(int channel, int format, int compression, int playtype, const void* data, int bytes, int frames,
                 int loopstart, int loopend, int left, int right, int step, int quality, int send);
// New target gains; the voice ramps there one step a frame. -1 when idle.
int iSNDmixvol(int channel, int left, int right);
// New step, at most 8.0. -1 when idle.
int iSNDmixpitch(int channel, int step);
// New reverb send level 0..127. -1 when idle.
int iSNDmixsend(int channel, int level);
// Fades the voice out over the start of the next block, frees it and reports
// it through the free-channel function. -1 when idle.
int iSNDmixstop(int channel);
// Frames the voice's decoder has consumed; -1 for looped and streamed voices
// and idle ones.
int iSNDmixposition(int channel);
// The mix callback: `frames` (a multiple of 16) frames in the output format.
void iSNDmixbuf(void* out, int frames);

int iSNDmixrate();               // output rate in Hz
int iSNDmixactive(int channel);  // 1 while the voice plays
// The component table, for tests that watch what the mixer asks of them.
MixerTable& iSNDmixtable();
// Blocks the reverb has processed since start-up.
uint32_t iSNDmixreverbblocks();
