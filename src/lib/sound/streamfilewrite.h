// Writers of the streamer's files (".ASF"), for our own music and for tests:
// the "SCHl" header with the streamed patch of the sample format, the "SCCl"
// count, the "SCDl" data chunks of PCM or ADPCM, and the closing "SCEl", or
// "SCLl" to go on reading at a byte offset.
#pragma once
#include <cstdint>
#include <vector>

struct StreamFileSpec {
    int rate = 22050;
    int channels = 1;          // 1 or 2
    int bits = 16;             // 8 or 16 (PCM only)
    int compression = 0;       // 0 PCM, 7 ADPCM
    int chunkspersecond = 15;
    int32_t loopoffset = -1;   // 0 or more: end with "SCLl" to this byte offset
};

// The header chunk alone.
void putstreamfileheader(std::vector<uint8_t>& out, const StreamFileSpec& layout);
// One data chunk of `frames` frames (interleaved 16-bit samples): ADPCM goes
// on from `encoder`'s history, which the chunk carries in front of its blocks
// (PCM needs no encoder: null).
struct AdpcmEncoder;
void putstreamfiledata(std::vector<uint8_t>& out, const StreamFileSpec& layout, const int16_t* samples, int frames,
                       AdpcmEncoder* encoder);
// A whole file: chunks of rate / chunks-per-second frames (the last shorter).
std::vector<uint8_t> writestreamfile(const int16_t* samples, int frames, const StreamFileSpec& layout);
