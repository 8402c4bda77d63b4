// Writers of the sample codings the decoders read, for our own sound data and
// for tests: PCM frames in any of the four sample formats, and ADPCM blocks
// chosen, block by block, for the least error.
#pragma once
#include <cstdint>
#include <vector>

#include "lib/sound/decoders.h"

// 16-bit samples (interleaved left, right for stereo) as PCM data of a sample
// format (1, 2, 4, 8): 8-bit formats keep the high byte, signed.
std::vector<uint8_t> pcmwrite(const int16_t* samples, int frames, int format);

// An ADPCM encoder that goes on from block to block with the decoder's own
// history, so that what it writes decodes to what it measured.
struct AdpcmEncoder {
    int channels = 1;
    AdpcmHistory history[2];
};
// One block of up to 28 frames (fewer are padded with silence): for each
// channel the filter and shift whose reconstruction has the least squared
// error. Writes 15 (mono) or 30 (stereo) bytes.
void adpcmencodeblock(AdpcmEncoder* encoder, const int16_t* frames, int count, uint8_t* out);
// A whole sample, from silence: adpcmbytes(frames, channels) bytes.
std::vector<uint8_t> adpcmencode(const int16_t* samples, int frames, int channels);
