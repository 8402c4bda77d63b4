// Writes movie streams: picture chunks ("mTCD", the exact inverse of the
// decoder's bit stream) and the sound chunks of the sound track, interleaved
// so that the first picture comes early.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

// Appends one picture chunk for an RGB picture (3 bytes a pixel, rows top
// down); width and height are multiples of 16.
void putmoviepicture(std::vector<uint8_t>& out, const uint8_t* rgb, int width, int height, int quantscale);

// A whole movie file: the pictures (each width x height x 3 RGB bytes) with a
// sound track of `soundchunks` chunks (15 to a second; 0 for none) of a
// gentle tone, interleaved, ending with "SCEl".
std::vector<uint8_t> writemovie(const std::vector<std::vector<uint8_t>>& pictures, int width, int height,
                                int quantscale, int soundchunks);
// The same with a sound track of our own (16-bit mono at MOVIESOUND_RATE),
// in as many chunks as it fills, the last one padded with silence; an empty
// track writes none.
std::vector<uint8_t> writemovie(const std::vector<std::vector<uint8_t>>& pictures, int width, int height,
                                int quantscale, const std::vector<int16_t>& soundtrack);

// One block of a picture as the bit stream carries it: the DC value and the
// (run, level) pairs of its coefficients in order, ending with the end of block.
struct MovieBlock {
    int dc = 0;
    std::vector<std::pair<int, int>> pairs;
};

// A picture chunk of the given blocks in decoding order (macroblocks column
// by column, each Cr, Cb and four luma blocks), closed by the end DC. Pairs
// the code table has are written as codes, the others through the escape.
// Nothing is checked, so tests can write damaged pictures too.
void putpictureblocks(std::vector<uint8_t>& out, int width, int height, int quantscale,
                      const std::vector<MovieBlock>& blocks);

// The blocks of an RGB picture at a quantiser scale; `codes` receives the code
// values the decoder will keep of them (to fit its code buffer).
std::vector<MovieBlock> encodepictureblocks(const uint8_t* rgb, int width, int height, int quantscale, int* codes);

// The sound track of a movie: 16-bit PCM, mono, 22050 Hz, 15 chunks a second.
constexpr int MOVIESOUND_RATE = 22050;
constexpr int MOVIESOUND_CHUNKS = 15;
constexpr int MOVIESOUND_FRAMES = MOVIESOUND_RATE / MOVIESOUND_CHUNKS;   // 1470
// Sound chunks written before the first picture.
constexpr int MOVIESOUND_LEAD = 4;

// "SCHl": the streamed patch of the sound track.
void putmoviesoundheader(std::vector<uint8_t>& out);
// "SCCl": the number of data chunks that follow.
void putmoviesoundcount(std::vector<uint8_t>& out, int count);
// "SCDl": data chunk `index` of a gentle generated tone.
void putmoviesounddata(std::vector<uint8_t>& out, int index);
// "SCDl": one chunk of MOVIESOUND_FRAMES samples.
void putmoviesounddata(std::vector<uint8_t>& out, const int16_t* samples);
