// Sample decoders: the first stage of a mixer voice. Each turns a sample's data
// into plain source frames (floats in 16-bit units, one a frame for mono, two
// for stereo), a block at a time, on request of the mix callback.
//
// Codings: PCM (8- or 16-bit, mono or stereo), ADPCM (4-bit, blocks of 28
// frames, 16-bit mono or stereo) and VOXPACK (the speech codec, frames of 432
// samples, 16-bit mono). Play kinds: one-shot, looped (not VOXPACK) and
// streamed, whose data comes chunk by chunk from the audio streamer's feed.
//
// Every decoder is told how many bytes its data holds and never reads past
// them: a frame count larger than the data is cut to what the data holds, and
// a bit stream that runs out reads zeros.
#pragma once
#include <cstddef>
#include <cstdint>

// 0, or -1 once the sound has ended. A decoder that runs out in the middle of
// a request fills the rest with zeros and returns 0; the next call returns -1.
using DecodeFn = int (*)(void* state, int frames, float* out);
// Frames consumed so far (one-shot decoders only).
using PositionFn = int (*)(const void* state);
// Fills the decode and position operations (position null but for one-shot
// decoders) and returns the bytes of state used. Loop points are frame
// numbers; the loop end is the last frame of the loop. Streamed decoders
// ignore data and counts.
using DecoderInitFn = int (*)(void* state, const uint8_t* data, int bytes, int frames, int loopstart, int loopend,
                              DecodeFn* decode, PositionFn* position);

// Room for any decoder's state in a voice.
constexpr int DECODER_STATE_SIZE = 4096;

// Sample format bits, for sample data and for output.
constexpr int SND_FORMAT_8MONO = 1;
constexpr int SND_FORMAT_8STEREO = 2;
constexpr int SND_FORMAT_16MONO = 4;
constexpr int SND_FORMAT_16STEREO = 8;

// ---- the streamer's feed ---------------------------------------------------------

// Hands out the next data chunk: its data, the frames it holds and its size
// in bytes. Returns 0 for a chunk to play, nonzero when the chunk is silence
// (the stream fell behind); a null chunk is the end of the stream.
using StreamFeedFn = int (*)(const uint8_t** data, int* frames, int* bytes);
// The streamer installs its feed; null (the default) ends every stream.
void iSNDsetstreamfeed(StreamFeedFn feed);
// What the streamed decoders call: the feed's answer, or a null chunk.
int iSNDstreamnext(const uint8_t** data, int* frames, int* bytes);

// ---- decoder initialisers ------------------------------------------------------------

// PCM by sample format bit (1, 2, 4, 8).
DecoderInitFn pcmoneshot(int format);
DecoderInitFn pcmlooped(int format);
DecoderInitFn pcmstreamed(int format);

int adpcmoneshotmono(void*, const uint8_t*, int, int, int, int, DecodeFn*, PositionFn*);
int adpcmoneshotstereo(void*, const uint8_t*, int, int, int, int, DecodeFn*, PositionFn*);
int adpcmloopedmono(void*, const uint8_t*, int, int, int, int, DecodeFn*, PositionFn*);
int adpcmloopedstereo(void*, const uint8_t*, int, int, int, int, DecodeFn*, PositionFn*);
int adpcmstreamedmono(void*, const uint8_t*, int, int, int, int, DecodeFn*, PositionFn*);
int adpcmstreamedstereo(void*, const uint8_t*, int, int, int, int, DecodeFn*, PositionFn*);

int voxpackoneshot(void*, const uint8_t*, int, int, int, int, DecodeFn*, PositionFn*);
int voxpackstreamed(void*, const uint8_t*, int, int, int, int, DecodeFn*, PositionFn*);

// ---- ADPCM blocks ------------------------------------------------------------------------

constexpr int ADPCM_BLOCK_FRAMES = 28;
constexpr int ADPCM_MONO_BLOCK = 15;
constexpr int ADPCM_STEREO_BLOCK = 30;
// Bytes of a chunk's history in front of its blocks.
constexpr int ADPCM_CHUNK_HISTORY = 8;

// Bytes of `frames` frames: whole blocks.
inline size_t adpcmbytes(int frames, int channels)
{
    const size_t blocks = frames > 0 ? (static_cast<size_t>(frames) + ADPCM_BLOCK_FRAMES - 1) / ADPCM_BLOCK_FRAMES : 0;
    return blocks * (channels == 2 ? ADPCM_STEREO_BLOCK : ADPCM_MONO_BLOCK);
}

// One channel's reconstruction: the step of a nibble plus the filter over the
// two previous samples (newest first). The encoder predicts with the same.
struct AdpcmHistory {
    float previous = 0.0f;
    float older = 0.0f;
};
// The sample for `nibble` (0..15, two's complement) under `filter` (0..3) and
// `shift` (0..12), moving the history on. Out-of-range filters count as 0 and
// shifts as 12, so a corrupt block decodes to noise and stays in the tables.
float adpcmsample(int nibble, int filter, int shift, AdpcmHistory* history);
// 28 frames of one block into out (interleaved for stereo).
void adpcmdecodeblock(const uint8_t* block, int channels, AdpcmHistory* history, float* out);

// ---- VOXPACK -----------------------------------------------------------------------------

constexpr int VOXPACK_FRAME = 432;
constexpr int VOXPACK_SUBFRAME = 108;
