// Movie pictures: the picture chunks of a movie stream decoded into a picture
// buffer of packed 7-bit samples, and that buffer drawn on the display at twice
// its size.
//
// A chunk is decoded in two passes. The first reads the whole bit stream into
// the code buffer and checks it: a code that cannot be read, bits that run out
// before the end code, a coefficient past the end of its block, more blocks than
// the picture holds or more codes than the buffer holds refuse the chunk. Only
// a chunk that passed is transformed into the picture buffer, so a damaged one
// leaves the picture as it was.
#include "shell/moviepic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/gfx/display.h"
#include "lib/window/window.h"
#include "lib/gfx/wins.h"

const MovieVlc movievlc[MOVIEVLC_COUNT] = {
    {0x0003, 2, 0, 1},
    {0x0003, 3, 1, 1},
    {0x0004, 4, 0, 2},
    {0x0005, 4, 2, 1},
    {0x0005, 5, 0, 3},
    {0x0007, 5, 3, 1},
    {0x0006, 5, 4, 1},
    {0x0006, 6, 1, 2},
    {0x0007, 6, 5, 1},
    {0x0005, 6, 6, 1},
    {0x0004, 6, 7, 1},
    {0x0006, 7, 0, 4},
    {0x0004, 7, 2, 2},
    {0x0007, 7, 8, 1},
    {0x0005, 7, 9, 1},
    {0x0026, 8, 0, 5},
    {0x0021, 8, 0, 6},
    {0x0025, 8, 1, 3},
    {0x0024, 8, 3, 2},
    {0x0027, 8, 10, 1},
    {0x0023, 8, 11, 1},
    {0x0022, 8, 12, 1},
    {0x0020, 8, 13, 1},
    {0x000A, 10, 0, 7},
    {0x000C, 10, 1, 4},
    {0x000B, 10, 2, 3},
    {0x000F, 10, 4, 2},
    {0x0009, 10, 5, 2},
    {0x000E, 10, 14, 1},
    {0x000D, 10, 15, 1},
    {0x0008, 10, 16, 1},
    {0x001D, 12, 0, 8},
    {0x0018, 12, 0, 9},
    {0x0013, 12, 0, 10},
    {0x0010, 12, 0, 11},
    {0x001B, 12, 1, 5},
    {0x0014, 12, 2, 4},
    {0x001C, 12, 3, 3},
    {0x0012, 12, 4, 3},
    {0x001E, 12, 6, 2},
    {0x0015, 12, 7, 2},
    {0x0011, 12, 8, 2},
    {0x001F, 12, 17, 1},
    {0x001A, 12, 18, 1},
    {0x0019, 12, 19, 1},
    {0x0017, 12, 20, 1},
    {0x0016, 12, 21, 1},
    {0x001A, 13, 0, 12},
    {0x0019, 13, 0, 13},
    {0x0018, 13, 0, 14},
    {0x0017, 13, 0, 15},
    {0x0016, 13, 1, 6},
    {0x0015, 13, 1, 7},
    {0x0014, 13, 2, 5},
    {0x0013, 13, 3, 4},
    {0x0012, 13, 5, 3},
    {0x0011, 13, 9, 2},
    {0x0010, 13, 10, 2},
    {0x001F, 13, 22, 1},
    {0x001E, 13, 23, 1},
    {0x001D, 13, 24, 1},
    {0x001C, 13, 25, 1},
    {0x001B, 13, 26, 1},
    {0x001F, 14, 0, 16},
    {0x001E, 14, 0, 17},
    {0x001D, 14, 0, 18},
    {0x001C, 14, 0, 19},
    {0x001B, 14, 0, 20},
    {0x001A, 14, 0, 21},
    {0x0019, 14, 0, 22},
    {0x0018, 14, 0, 23},
    {0x0017, 14, 0, 24},
    {0x0016, 14, 0, 25},
    {0x0015, 14, 0, 26},
    {0x0014, 14, 0, 27},
    {0x0013, 14, 0, 28},
    {0x0012, 14, 0, 29},
    {0x0011, 14, 0, 30},
    {0x0010, 14, 0, 31},
    {0x0018, 15, 0, 32},
    {0x0017, 15, 0, 33},
    {0x0016, 15, 0, 34},
    {0x0015, 15, 0, 35},
    {0x0014, 15, 0, 36},
    {0x0013, 15, 0, 37},
    {0x0012, 15, 0, 38},
    {0x0011, 15, 0, 39},
    {0x0010, 15, 0, 40},
    {0x001F, 15, 1, 8},
    {0x001E, 15, 1, 9},
    {0x001D, 15, 1, 10},
    {0x001C, 15, 1, 11},
    {0x001B, 15, 1, 12},
    {0x001A, 15, 1, 13},
    {0x0019, 15, 1, 14},
    {0x0013, 16, 1, 15},
    {0x0012, 16, 1, 16},
    {0x0011, 16, 1, 17},
    {0x0010, 16, 1, 18},
    {0x0014, 16, 6, 3},
    {0x001A, 16, 11, 2},
    {0x0019, 16, 12, 2},
    {0x0018, 16, 13, 2},
    {0x0017, 16, 14, 2},
    {0x0016, 16, 15, 2},
    {0x0015, 16, 16, 2},
    {0x001F, 16, 27, 1},
    {0x001E, 16, 28, 1},
    {0x001D, 16, 29, 1},
    {0x001C, 16, 30, 1},
    {0x001B, 16, 31, 1},
};

const uint8_t moviezigzag[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
};

namespace {

// The default intra quantiser matrix, in row order.
constexpr uint8_t intramatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};

constexpr int MAXPICTURESIDE = 2048;
constexpr int BLOCKSPERMACRO = 6;
constexpr int DRAWLOCKLIMIT = 153600;   // a larger drawing refreshes the display lock halfway

struct Frames {
    uint32_t* picture = nullptr;   // "SHOWDCT": width x height x 2 bytes
    uint16_t* codes = nullptr;     // "SHOWDCT": width x height bytes
    int width = 0, height = 0;
    int placex = 0, placey = 0;
};
Frames frames;
int quality = 3;
int memclass = 0;

// ---- the variable-length code ----

// A decoding table entry: the code value and the bits the code takes (sign
// included); 0 bits for a pattern that is no code.
struct VlcEntry {
    uint16_t value;
    uint8_t length;
    uint8_t escape;
};
VlcEntry shorttable[1 << 13];   // codes that do not begin with eight zeros, by their first 13 bits
VlcEntry longtable[1 << 9];     // the 9 bits after eight zeros
bool tablesbuilt = false;

uint16_t codevalue(int run, int level)
{
    return static_cast<uint16_t>((run << 10) | (level & 0x3FF));
}

void fillentries(VlcEntry* table, int tablebits, uint32_t code, int length, VlcEntry entry)
{
    const int spare = tablebits - length;
    for (uint32_t t = 0; t < (1u << spare); t++)
        table[(code << spare) | t] = entry;
}

void buildvlctables()
{
    if (tablesbuilt)
        return;
    fillentries(shorttable, 13, MOVIEVLC_EOB, MOVIEVLC_EOBLENGTH, {MOVIECODE_EOB, MOVIEVLC_EOBLENGTH, 0});
    fillentries(shorttable, 13, MOVIEVLC_ESCAPE, MOVIEVLC_ESCAPELENGTH, {0, MOVIEVLC_ESCAPELENGTH, 1});
    for (const MovieVlc& v : movievlc) {
        for (int sign = 0; sign < 2; sign++) {
            const uint32_t code = (uint32_t(v.bits) << 1) | uint32_t(sign);
            const int length = v.length + 1;
            const VlcEntry entry{codevalue(v.run, sign ? -v.level : v.level), static_cast<uint8_t>(length), 0};
            if (v.length <= 8 || (v.bits >> (v.length - 8)) != 0)
                fillentries(shorttable, 13, code, length, entry);
            else
                fillentries(longtable, 9, code & ((1u << (length - 8)) - 1), length - 8,
                            {entry.value, static_cast<uint8_t>(length), 0});
        }
    }
    tablesbuilt = true;
}

// The bit stream: 16-bit little-endian words, bits from the most significant down.
struct BitReader {
    const uint8_t* data;
    size_t words;
    size_t pos = 0;   // in bits

    uint32_t word(size_t i) const
    {
        return i < words ? readle16(data + 2 * i) : 0;
    }
    // The next n (1..17) bits, zeros past the end.
    uint32_t peek(int n) const
    {
        const size_t w = pos >> 4;
        const uint64_t v = (uint64_t(word(w)) << 32) | (uint64_t(word(w + 1)) << 16) | word(w + 2);
        const int shift = 48 - int(pos & 15) - n;
        return static_cast<uint32_t>(v >> shift) & ((1u << n) - 1);
    }
    bool skip(int n)
    {
        if (pos + size_t(n) > words * 16)
            return false;
        pos += size_t(n);
        return true;
    }
    bool read(int n, uint32_t* value)
    {
        *value = peek(n);
        return skip(n);
    }
};

// Reads one code value; false when the bits are no code or run out.
bool readcode(BitReader& bits, uint16_t* value)
{
    const uint32_t head = bits.peek(13);
    const VlcEntry& e = (head >> 5) ? shorttable[head] : longtable[bits.peek(17) & 0x1FF];
    if (!e.length || !bits.skip(e.length))
        return false;
    if (!e.escape) {
        *value = e.value;
        return true;
    }
    uint32_t whole;
    if (!bits.read(16, &whole))
        return false;
    *value = static_cast<uint16_t>(whole);
    return true;
}

int signextend10(uint32_t v)
{
    return static_cast<int>((v & 0x3FF) ^ 0x200) - 0x200;
}

// Pass 1: the whole picture into the code buffer. The number of blocks, or -1
// when the stream is damaged.
int readpicturecodes(BitReader& bits, uint16_t* codes, int capacity, int maxblocks)
{
    int used = 0, blocks = 0;
    for (;;) {
        uint32_t dc;
        if (!bits.read(10, &dc))
            return -1;
        if (dc == MOVIEDC_END)
            return blocks;
        if (blocks == maxblocks || used + 2 > capacity)
            return -1;
        codes[used++] = static_cast<uint16_t>(dc);
        int next = 1;   // the position the next coefficient goes to
        for (;;) {
            uint16_t value;
            if (!readcode(bits, &value))
                return -1;
            if (value == MOVIECODE_EOB)
                break;
            next += value >> 10;
            if (next > 63 || used + 2 > capacity)
                return -1;
            next++;
            codes[used++] = value;
        }
        codes[used++] = MOVIECODE_EOB;
        blocks++;
    }
}

// ---- the transform ----

// One dimension of the inverse transform: the transpose of the scaled forward
// factorisation, so the inputs carry the prescale of the dequantisation table
// and a lone DC comes out unchanged in all eight outputs.
void inverse8(const double* in, int instep, double* out, int outstep)
{
    constexpr double c707 = 0.707106781186547524;   // cos(4 pi / 16)
    constexpr double c383 = 0.382683432365089772;   // cos(6 pi / 16)
    constexpr double c541 = 0.541196100146196984;   // cos(6 pi / 16) sqrt 2
    constexpr double c1307 = 1.306562964876376527;  // cos(2 pi / 16) sqrt 2
    const double a0 = in[0], a1 = in[instep], a2 = in[2 * instep], a3 = in[3 * instep];
    const double a4 = in[4 * instep], a5 = in[5 * instep], a6 = in[6 * instep], a7 = in[7 * instep];
    // Odd part.
    const double z13 = a5 + a3, z2 = a5 - a3, z11 = a1 + a7, z4 = a1 - a7;
    double t7 = z11 + z13;
    const double z3 = z11 - z13;
    const double t11 = z3 * c707;
    const double z5 = (z2 + z4) * c383;
    const double t10 = c541 * z2 + z5;
    const double t12 = c1307 * z4 - z5;
    const double p4 = t10, p5 = t10 + t11, p6 = t11 + t12;
    t7 += t12;
    // Even part.
    const double z1 = a2 - a6;
    const double e12 = z1 * c707;
    const double e13 = a2 + a6 + e12;
    const double e10 = a0 + a4, e11 = a0 - a4;
    const double p0 = e10 + e13, p3 = e10 - e13, p1 = e11 + e12, p2 = e11 - e12;
    out[0] = p0 + t7;
    out[7 * outstep] = p0 - t7;
    out[1 * outstep] = p1 + p6;
    out[6 * outstep] = p1 - p6;
    out[2 * outstep] = p2 + p5;
    out[5 * outstep] = p2 - p5;
    out[3 * outstep] = p3 + p4;
    out[4 * outstep] = p3 - p4;
}

// The sample's bits 16-23 of its 32-bit fixed-point value.
uint8_t samplebyte(double value)
{
    const double limit = 4.0e18;
    const double v = std::clamp(std::floor(value + 0.5), -limit, limit);
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int64_t>(v)) >> 16);
}

uint8_t clamptable[256];
bool clampbuilt = false;

void buildclamp()
{
    if (clampbuilt)
        return;
    for (int b = 0; b < 256; b++)
        clamptable[b] = static_cast<uint8_t>(std::clamp(static_cast<int>(static_cast<int8_t>(b)), -64, 63) + 64);
    clampbuilt = true;
}

// Decodes one block from its codes into 64 clamped samples; the codes after it.
const uint16_t* decodeblock(const uint16_t* codes, const int64_t scale[64], uint8_t out[64])
{
    double coef[64] = {};
    coef[0] = static_cast<double>(signextend10(*codes++) * scale[0]);
    bool aconly = false;
    int next = 1;
    for (; *codes != MOVIECODE_EOB; codes++) {
        next += *codes >> 10;
        const int index = moviezigzag[next++];
        coef[index] = static_cast<double>(int64_t(signextend10(*codes)) * scale[index]);
        aconly = true;
    }
    codes++;
    if (!aconly) {
        std::memset(out, clamptable[samplebyte(coef[0])], 64);
        return codes;
    }
    // Rows into a transposed work area, then its rows (the block's columns).
    double work[64];
    for (int v = 0; v < 8; v++) {
        const double* row = coef + 8 * v;
        bool flat = true;
        for (int u = 1; u < 8 && flat; u++)
            flat = row[u] == 0.0;
        if (flat) {
            for (int x = 0; x < 8; x++)
                work[8 * x + v] = row[0];
        } else {
            inverse8(row, 1, work + v, 8);
        }
    }
    double samples[64];
    for (int x = 0; x < 8; x++)
        inverse8(work + 8 * x, 1, samples + x, 8);
    for (int i = 0; i < 64; i++)
        out[i] = clamptable[samplebyte(samples[i])];
    return codes;
}

// Pass 2: the macroblocks, column by column, into the picture buffer.
void transformpicture(const uint16_t* codes, int blocks, const int64_t scale[64])
{
    const int macros = blocks / BLOCKSPERMACRO;
    const int wordsperrow = frames.width / 2;
    int done = 0;
    for (int mx = 0; mx < frames.width && done < macros; mx += 16) {
        for (int my = 0; my < frames.height && done < macros; my += 16, done++) {
            uint8_t cr[64], cb[64], luma[4][64];
            codes = decodeblock(codes, scale, cr);
            codes = decodeblock(codes, scale, cb);
            for (auto& l : luma)
                codes = decodeblock(codes, scale, l);
            for (int r = 0; r < 16; r++) {
                uint32_t* row = frames.picture + size_t(my + r) * wordsperrow + mx / 2;
                const uint8_t* lumarow = luma[(r / 8) * 2] + (r % 8) * 8;
                const uint8_t* lumarow2 = luma[(r / 8) * 2 + 1] + (r % 8) * 8;
                const int chroma = (r / 2) * 8;
                for (int j = 0; j < 8; j++) {
                    const uint8_t* l = j < 4 ? lumarow + 2 * j : lumarow2 + 2 * (j - 4);
                    row[j] = (uint32_t(l[0]) << 24) | (uint32_t(l[1]) << 16) | (uint32_t(cb[chroma + j]) << 8) |
                             cr[chroma + j];
                }
            }
        }
    }
}

// ---- drawing ----

struct ColourTables {
    int bpp = 0;
    int16_t red[128], greenb[128], greenr[128], blue[128];   // chroma contributions
    uint16_t left[3][256], right[3][256];                     // 8-bit component to its bits in place
};
ColourTables colours;

int nearest(double x)
{
    return static_cast<int>(std::lround(x));
}

void buildcolours(int bpp)
{
    if (colours.bpp == bpp)
        return;
    for (int s = 0; s < 128; s++) {
        const double c = s - 64 + 0.5;
        colours.red[s] = static_cast<int16_t>(nearest(1.402 * c));
        colours.greenb[s] = static_cast<int16_t>(nearest(-0.3441 * c));
        colours.greenr[s] = static_cast<int16_t>(nearest(-0.7141 * c));
        colours.blue[s] = static_cast<int16_t>(nearest(1.772 * c));
    }
    const int greenbits = bpp == 16 ? 6 : 5;
    const int shifts[3] = {bpp == 16 ? 11 : 10, 5, 0};
    for (int c = 0; c < 256; c++) {
        for (int k = 0; k < 3; k++) {
            const int bits = k == 1 ? greenbits : 5;
            const int drop = 8 - bits;
            const int top = (1 << bits) - 1;
            colours.left[k][c] = static_cast<uint16_t>(std::min((c + (1 << (drop - 1))) >> drop, top) << shifts[k]);
            colours.right[k][c] = static_cast<uint16_t>((c >> drop) << shifts[k]);
        }
    }
    colours.bpp = bpp;
}

uint8_t component(int v)
{
    return static_cast<uint8_t>(std::clamp(2 * v + 129, 0, 255));
}

// One display pixel from a sample word's Y (the left or right one) and chroma.
uint16_t topixel(uint32_t word, bool righty, bool rightpixel)
{
    const int y = int((word >> (righty ? 16 : 24)) & 0x7F) - 64;
    const int cb = (word >> 8) & 0x7F, cr = word & 0x7F;
    const uint16_t(*t)[256] = rightpixel ? colours.right : colours.left;
    return static_cast<uint16_t>(t[0][component(y + colours.red[cr])] |
                                 t[1][component(y + colours.greenb[cb] + colours.greenr[cr])] |
                                 t[2][component(y + colours.blue[cb])]);
}

uint32_t average(uint32_t a, uint32_t b)
{
    // Samples are 7 bits: the sums of two never carry into the next byte.
    return ((a + b) >> 1) & 0x7F7F7F7F;
}

// A sample word whose right Y is the mean of pixels 2j + 1 and 2j + 2 (the
// right one of a pair and the left one of the next), chroma the mean of the
// two pairs.
uint32_t betweenword(uint32_t word, uint32_t nextword)
{
    const uint32_t yr = (word >> 16) & 0x7F, ynext = (nextword >> 24) & 0x7F;
    const uint32_t chroma = average(word, nextword) & 0xFFFF;
    return (yr << 24) | (((yr + ynext) >> 1) << 16) | chroma;
}

// A display row of 2 x width pixels from a row of sample words.
void makeline(const uint32_t* words, int count, bool interpolate, uint16_t* line)
{
    for (int j = 0; j < count; j++) {
        const uint32_t w = words[j];
        if (!interpolate) {
            line[4 * j] = topixel(w, false, false);
            line[4 * j + 1] = topixel(w, false, true);
            line[4 * j + 2] = topixel(w, true, false);
            line[4 * j + 3] = topixel(w, true, true);
        } else {
            // Left pixel: the sample; right pixel: the mean with its right neighbour.
            const uint32_t mid = (w & 0xFF000000u) | ((((w >> 24) + ((w >> 16) & 0x7F)) >> 1) << 16) | (w & 0xFFFF);
            const uint32_t after = betweenword(w, j + 1 < count ? words[j + 1] : w);
            line[4 * j] = topixel(mid, false, false);
            line[4 * j + 1] = topixel(mid, true, true);
            line[4 * j + 2] = topixel(w, true, false);
            line[4 * j + 3] = topixel(after, true, true);
        }
    }
}

struct DrawArea {
    int x0, y0, x1, y1;   // the clipped rectangle on the window, maximum exclusive
};

void putline(const WindowRecord* w, int y, const uint16_t* line, const DrawArea& a)
{
    uint8_t* row = w->base + w->rows[y];
    for (int x = a.x0; x < a.x1; x++)
        writele16(row + w->columns[x], line[x - frames.placex]);
}

// Draws display rows of one parity (0 the source rows, 1 the rows between).
void drawrows(const WindowRecord* w, const DrawArea& a, int parity, bool interpolate, std::vector<uint16_t>& line,
              std::vector<uint32_t>& mixed)
{
    const int words = frames.width / 2;
    for (int y = a.y0; y < a.y1; y++) {
        const int row = y - frames.placey;
        if ((row & 1) != parity)
            continue;
        const uint32_t* source = frames.picture + size_t(row / 2) * words;
        if (parity) {
            const uint32_t* below = source + words;
            for (int j = 0; j < words; j++)
                mixed[j] = average(source[j], below[j]);
            source = mixed.data();
        }
        makeline(source, words, interpolate, line.data());
        putline(w, y, line.data(), a);
    }
}

// Releases the display window (the same as nullwindow).
void releasewindow()
{
    setcurrentwindow(nullptr);
}

bool samewindow(const WindowRecord& a, const WindowRecord& b)
{
    return a.width == b.width && a.height == b.height && a.bpp == b.bpp && a.base && b.base;
}

}   // namespace

// ---- shared with the writer ----

int64_t movieprescale(int index)
{
    auto f = [](int k) { return k ? 1.0 / (std::sqrt(2.0) * std::cos(k * M_PI / 16.0)) : 1.0; };
    return std::llround(8192.0 * f(index / 8) * f(index % 8));
}

void moviedequanttable(int quantscale, int64_t scale[64])
{
    scale[0] = 8192;
    for (int i = 1; i < 64; i++)
        scale[i] = ((int64_t(intramatrix[i]) * quantscale * 4096) * movieprescale(i) + 32768) >> 16;
}

uint8_t movieclampsample(uint8_t byte)
{
    buildclamp();
    return clamptable[byte];
}

const uint32_t* getmoviepicture(int* width, int* height)
{
    if (width)
        *width = frames.width;
    if (height)
        *height = frames.height;
    return frames.picture;
}

void getmovieplacement(int* x, int* y)
{
    *x = frames.placex;
    *y = frames.placey;
}

// ---- the buffers ----

int allocmovieframes(int width, int height)
{
    freemovieframes();
    if (width <= 0 || height <= 0 || width % 16 || height % 16 || width > MAXPICTURESIDE || height > MAXPICTURESIDE)
        return 0;
    const uint32_t flags = static_cast<uint32_t>(memclass);
    auto* picture = static_cast<uint32_t*>(reservememadr("SHOWDCT", width * height * 2, flags));
    auto* codes = static_cast<uint16_t*>(reservememadr("SHOWDCT", width * height, flags));
    if (!picture || !codes) {
        if (picture)
            freememadr(picture);
        if (codes)
            freememadr(codes);
        return 0;
    }
    // Black until the first picture arrives: Y 0, neutral chroma.
    std::fill(picture, picture + width * height / 2, 0x00004040u);
    frames.picture = picture;
    frames.codes = codes;
    frames.width = width;
    frames.height = height;
    frames.placex = (640 - 2 * width) / 2;
    frames.placey = (480 - (2 * height - 4)) / 2;
    return 1;
}

void freemovieframes()
{
    if (frames.picture)
        freememadr(frames.picture);
    if (frames.codes)
        freememadr(frames.codes);
    frames = Frames{};
}

// ---- chunks ----

StreamChunkHeader* getpicturechunk(CdStream* stream)
{
    for (;;) {
        StreamChunkHeader* chunk = getstreamchunk(stream);
        if (!chunk) {
            // An idle stream adds nothing more: what is not there now never comes.
            if (!isstreamidle())
                return nullptr;
            chunk = getstreamchunk(stream);
            if (!chunk)
                return streamendmark();
        }
        if (isstreamend(chunk) || streamchunkid(chunk) == PICTURECHUNK_ID)
            return chunk;
        releasestreamchunk(stream, chunk);
    }
}

int decodepicture(const StreamChunkHeader* chunk)
{
    if (!chunk || isstreamend(chunk) || !frames.picture)
        return 0;
    const uint32_t size = streamchunksize(chunk);
    if (streamchunkid(chunk) != PICTURECHUNK_ID || size < PICTURECHUNK_HEADER)
        return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(chunk);
    const int width = static_cast<int16_t>(readle16(bytes + 12));
    const int height = static_cast<int16_t>(readle16(bytes + 14));
    const int quantscale = static_cast<int16_t>(readle16(bytes + 20));
    if (width != frames.width || height != frames.height)
        return 0;
    buildvlctables();
    buildclamp();
    BitReader bits{bytes + PICTURECHUNK_HEADER, (size - PICTURECHUNK_HEADER) / 2};
    const int maxblocks = (width / 16) * (height / 16) * BLOCKSPERMACRO;
    const int blocks = readpicturecodes(bits, frames.codes, moviecodecapacity(width, height), maxblocks);
    // A macroblock cut short is as damaged as a block cut short.
    if (blocks < 0 || blocks % BLOCKSPERMACRO)
        return 0;
    int64_t scale[64];
    moviedequanttable(quantscale, scale);
    transformpicture(frames.codes, blocks, scale);
    return 1;
}

// ---- drawing ----

void showpicture()
{
    if (!frames.picture)
        return;
    if (!displaywindow()) {
        releasewindow();
        return;
    }
    const WindowRecord* w = getcurrentwindowrec();
    const int bpp = w->bpp;
    if ((bpp != 15 && bpp != 16) || !w->base || !w->rows || !w->columns) {
        releasewindow();
        return;
    }
    buildcolours(bpp);
    DrawArea a{std::max(frames.placex, w->minx), std::max(frames.placey, w->miny),
               std::min(frames.placex + 2 * frames.width, w->maxx),
               std::min(frames.placey + 2 * (frames.height - 2), w->maxy)};
    if (a.x0 >= a.x1 || a.y0 >= a.y1) {
        releasewindow();
        return;
    }
    std::vector<uint16_t> line(size_t(frames.width) * 2);
    std::vector<uint32_t> mixed(size_t(frames.width) / 2);
    const bool interpolate = quality >= 3;
    drawrows(w, a, 0, interpolate, line, mixed);
    if (quality >= 2) {
        if (int64_t(a.x1 - a.x0) * (a.y1 - a.y0) > DRAWLOCKLIMIT) {
            const WindowRecord before = *w;
            // Drawing stops when the lock is lost or the window it gives back is another.
            if (!refreshwindowlock() || !samewindow(before, *getcurrentwindowrec())) {
                releasewindow();
                return;
            }
            w = getcurrentwindowrec();
        }
        drawrows(w, a, 1, interpolate, line, mixed);
    }
    releasewindow();
}

void setmoviequality(int q)
{
    quality = std::clamp(q, 1, 3);
}

int getmoviequality()
{
    return quality;
}

void setmovieclass(int c)
{
    memclass = c < 0 ? 0 : c;
}

int getmovieclass()
{
    return memclass;
}
