// Movie pictures: the picture chunks of a movie stream ("mTCD"), intra-coded
// frames of 16 x 16 macroblocks of 4:2:0 colour, decoded into a picture buffer
// of packed 7-bit Y, Cb, Cr samples and drawn on a 15- or 16-bit display at
// twice their size, centred on 640 x 480.
#pragma once
#include <cstdint>

#include "lib/io/cdstream.h"

constexpr uint32_t PICTURECHUNK_ID = 0x6D544344u;   // "mTCD"
constexpr uint32_t PICTURECHUNK_HEADER = 24;        // the coded picture starts here

// Reserves the picture buffer (width x height x 2 bytes) and the code buffer
// (width x height bytes), both "SHOWDCT", in the movie memory class, and sets
// the placement. 0 (nothing kept) when either cannot be had, else 1.
int allocmovieframes(int width, int height);
void freemovieframes();

// The next picture chunk of the stream; other chunks are taken and released.
// Null when none is ready; streamendmark() at the end of the stream, or when
// the stream is idle with nothing buffered.
StreamChunkHeader* getpicturechunk(CdStream* stream);

// Decodes the chunk into the picture buffer. 1 when decoded; 0 when the chunk
// is refused (damaged, or its size does not fit the buffers), leaving the
// buffer as it was.
int decodepicture(const StreamChunkHeader* chunk);

// Draws the picture buffer on the display window (15 or 16 bits only).
void showpicture();

// The drawing quality 1..3 (the movie player chooses it from the processor).
void setmoviequality(int quality);
int getmoviequality();

// The memory class of the movie buffers (negative values become 0).
void setmovieclass(int memclass);
int getmovieclass();

// ---- what the movie writer shares with the decoder ------------------------------------

// One entry of the variable-length code of the coefficients: the code's bits
// (the sign bit that follows is not counted) for a run of zeros and a level.
struct MovieVlc {
    uint16_t bits;
    uint8_t length;
    uint8_t run;
    uint8_t level;
};
constexpr int MOVIEVLC_COUNT = 111;
extern const MovieVlc movievlc[MOVIEVLC_COUNT];
constexpr uint32_t MOVIEVLC_EOB = 0x2;          // "10"
constexpr int MOVIEVLC_EOBLENGTH = 2;
constexpr uint32_t MOVIEVLC_ESCAPE = 0x1;       // "000001", then the code value whole
constexpr int MOVIEVLC_ESCAPELENGTH = 6;
constexpr uint16_t MOVIECODE_EOB = 0xFE00;      // the end of a block as a code value
constexpr int MOVIEDC_END = 511;                // a DC value of 511 ends the picture

// Where the k-th coefficient of a block (k = 1..63) is stored; entry 0 is 0.
extern const uint8_t moviezigzag[64];

// The dequantisation table of a quantiser scale: a level at storage index i
// becomes level x scale[i] (16.16 fixed point, samples of the 7-bit scale).
void moviedequanttable(int quantscale, int64_t scale[64]);
// The prescale folded into the table: B[i], 8192 at index 0.
int64_t movieprescale(int index);

// Code values the code buffer of a picture holds (width x height bytes). The
// decoder keeps per block its DC, its codes and the end of block.
inline int moviecodecapacity(int width, int height)
{
    return width * height / 2;
}

// The picture buffer (null when none) with its size in pixels; each 32-bit
// word is a pixel pair: Y left in bits 24-31, Y right 16-23, Cb 8-15, Cr 0-7.
const uint32_t* getmoviepicture(int* width, int* height);
// Where showpicture puts the picture on the 640 x 480 screen.
void getmovieplacement(int* x, int* y);

// The sample clamp: a sample's bits 16-23 as a byte, to 0..127.
uint8_t movieclampsample(uint8_t byte);
