// Writes movie streams: picture chunks that the movie decoder reads back (the
// forward transform, the same quantisation table, the same code table) and a
// sound track interleaved a few chunks ahead of the pictures.
#include "shell/moviewrite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "lib/core/bytes.h"
#include "shell/moviepic.h"
#include "lib/io/streamwrite.h"
#include "lib/sound/streamfilewrite.h"

namespace {

constexpr int MAXLEVEL = 511;   // the escape's 10 bits; -512 with run 63 would read as the end of block

// Bits into 16-bit little-endian words, most significant first.
struct BitWriter {
    std::vector<uint8_t>& out;
    uint32_t pending = 0;
    int count = 0;

    void put(uint32_t bits, int length)
    {
        for (int i = length - 1; i >= 0; i--) {
            pending = (pending << 1) | ((bits >> i) & 1);
            if (++count == 16) {
                uint8_t word[2];
                writele16(word, pending);
                out.insert(out.end(), word, word + 2);
                pending = 0;
                count = 0;
            }
        }
    }
    void flush()
    {
        if (count)
            put(0, 16 - count);
    }
};

// The table's code for a pair, by run and level; length 0 when it has none.
struct Code {
    uint16_t bits = 0;
    uint8_t length = 0;
};
Code codefor(int run, int level)
{
    static const auto table = [] {
        std::vector<Code> t(32 * 41);
        for (const MovieVlc& v : movievlc)
            t[v.run * 41 + v.level] = Code{v.bits, v.length};
        return t;
    }();
    if (run < 0 || run > 31 || level < 1 || level > 40)
        return Code{};
    return table[run * 41 + level];
}

void putpair(BitWriter& bits, int run, int level)
{
    const Code code = codefor(run, std::abs(level));
    if (code.length) {
        bits.put(code.bits, code.length);
        bits.put(level < 0 ? 1 : 0, 1);
    } else {
        bits.put(MOVIEVLC_ESCAPE, MOVIEVLC_ESCAPELENGTH);
        bits.put(static_cast<uint32_t>(((run & 0x3F) << 10) | (level & 0x3FF)), 16);
    }
}

// The orthonormal 8-point transform's basis: basis[u][x].
const double (*dctbasis())[8]
{
    static double basis[8][8];
    static bool made = false;
    if (!made) {
        for (int u = 0; u < 8; u++)
            for (int x = 0; x < 8; x++)
                basis[u][x] = (u ? 0.5 : 0.5 / std::sqrt(2.0)) * std::cos((2 * x + 1) * u * M_PI / 16.0);
        made = true;
    }
    return basis;
}

// One dimension of the forward transform, eight values apart by the steps.
void forward8(const double* in, int instep, double* out, int outstep)
{
    const double(*b)[8] = dctbasis();
    for (int u = 0; u < 8; u++) {
        double s = 0;
        for (int x = 0; x < 8; x++)
            s += in[x * instep] * b[u][x];
        out[u * outstep] = s;
    }
}

// Forward transform of samples[y * 8 + x] into coef[v * 8 + u].
void forward8x8(const double* samples, double* coef)
{
    double rows[64];
    for (int y = 0; y < 8; y++)
        forward8(samples + 8 * y, 1, rows + 8 * y, 1);
    for (int u = 0; u < 8; u++)
        forward8(rows + u, 8, coef + u, 8);
}

// Samples are coded half a step up: the decoder keeps the whole part of each.
MovieBlock encodeblock(const double* samples, const int64_t scale[64])
{
    double coef[64];
    forward8x8(samples, coef);
    MovieBlock block;
    // The DC of a flat block is eight times its sample; 511 would end the picture.
    block.dc = std::clamp(static_cast<int>(std::lround(coef[0])), -512, MOVIEDC_END - 1);
    int run = 0;
    for (int k = 1; k < 64; k++) {
        const int i = moviezigzag[k];
        long level = scale[i] > 0 ? std::lround(coef[i] * static_cast<double>(movieprescale(i)) / scale[i]) : 0;
        level = std::clamp(level, long(-MAXLEVEL), long(MAXLEVEL));
        if (!level) {
            run++;
            continue;
        }
        block.pairs.emplace_back(run, static_cast<int>(level));
        run = 0;
    }
    return block;
}

}   // namespace

void putpictureblocks(std::vector<uint8_t>& out, int width, int height, int quantscale,
                      const std::vector<MovieBlock>& blocks)
{
    std::vector<uint8_t> data(PICTURECHUNK_HEADER - 8, 0);
    writele16(&data[12 - 8], static_cast<uint32_t>(width));
    writele16(&data[14 - 8], static_cast<uint32_t>(height));
    writele16(&data[20 - 8], static_cast<uint32_t>(quantscale));
    writele16(&data[22 - 8], static_cast<uint32_t>(std::min<size_t>(blocks.size(), 0x7FFF)));
    BitWriter bits{data};
    for (const MovieBlock& b : blocks) {
        bits.put(static_cast<uint32_t>(b.dc) & 0x3FF, 10);
        for (const auto& [run, level] : b.pairs)
            putpair(bits, run, level);
        bits.put(MOVIEVLC_EOB, MOVIEVLC_EOBLENGTH);
    }
    bits.put(MOVIEDC_END, 10);
    bits.flush();
    // Chunks keep to 4-byte steps in the file.
    data.resize((data.size() + 3) & ~size_t(3), 0);
    putstreamchunk(out, "mTCD", data.data(), static_cast<uint32_t>(data.size()));
}

std::vector<MovieBlock> encodepictureblocks(const uint8_t* rgb, int width, int height, int quantscale, int* codes)
{
    // Samples on the decoder's 7-bit scale, signed: luma (Y - 128) / 2, chroma
    // the colour differences halved, all half a step up (see encodeblock).
    std::vector<double> luma(size_t(width) * height), cb(size_t(width) * height), cr(size_t(width) * height);
    for (size_t p = 0; p < luma.size(); p++) {
        const double r = rgb[3 * p], g = rgb[3 * p + 1], b = rgb[3 * p + 2];
        const double y = 0.299 * r + 0.587 * g + 0.114 * b;
        luma[p] = (y - 128.0) / 2.0;
        cb[p] = (b - y) / 1.772 / 2.0;
        cr[p] = (r - y) / 1.402 / 2.0;
    }
    int64_t scale[64];
    moviedequanttable(quantscale, scale);
    std::vector<MovieBlock> blocks;
    int count = 1;
    double samples[64];
    for (int mx = 0; mx < width; mx += 16) {
        for (int my = 0; my < height; my += 16) {
            // Chroma of each 2 x 2 square, Cr first.
            for (const auto* plane : {&cr, &cb}) {
                for (int y = 0; y < 8; y++)
                    for (int x = 0; x < 8; x++) {
                        const size_t p = size_t(my + 2 * y) * width + mx + 2 * x;
                        samples[y * 8 + x] = ((*plane)[p] + (*plane)[p + 1] + (*plane)[p + width] +
                                              (*plane)[p + width + 1]) / 4.0;
                    }
                blocks.push_back(encodeblock(samples, scale));
            }
            for (int quarter = 0; quarter < 4; quarter++) {
                const int bx = mx + (quarter % 2) * 8, by = my + (quarter / 2) * 8;
                for (int y = 0; y < 8; y++)
                    for (int x = 0; x < 8; x++)
                        samples[y * 8 + x] = luma[size_t(by + y) * width + bx + x];
                blocks.push_back(encodeblock(samples, scale));
            }
        }
    }
    for (const MovieBlock& b : blocks)
        count += 2 + static_cast<int>(b.pairs.size());
    if (codes)
        *codes = count;
    return blocks;
}

void putmoviepicture(std::vector<uint8_t>& out, const uint8_t* rgb, int width, int height, int quantscale)
{
    // A picture too busy for the decoder's code buffer is quantised harder.
    for (int q = std::max(quantscale, 1);; q++) {
        int codes = 0;
        const std::vector<MovieBlock> blocks = encodepictureblocks(rgb, width, height, q, &codes);
        if (codes <= moviecodecapacity(width, height) || q >= 0x7FFF) {
            putpictureblocks(out, width, height, q, blocks);
            return;
        }
    }
}

namespace {

// The sound track's stream format.
StreamFileSpec moviesound()
{
    StreamFileSpec layout;
    layout.rate = MOVIESOUND_RATE;
    layout.chunkspersecond = MOVIESOUND_CHUNKS;
    return layout;
}

}   // namespace

void putmoviesoundheader(std::vector<uint8_t>& out)
{
    putstreamfileheader(out, moviesound());
}

void putmoviesoundcount(std::vector<uint8_t>& out, int count)
{
    putstreamword(out, "SCCl", static_cast<uint32_t>(count));
}

namespace {

// A soft tone that swells and falls once every two seconds: chunk `index`.
std::vector<int16_t> tonechunk(int index)
{
    std::vector<int16_t> samples(MOVIESOUND_FRAMES);
    for (int i = 0; i < MOVIESOUND_FRAMES; i++) {
        const double t = double(index * MOVIESOUND_FRAMES + i) / MOVIESOUND_RATE;
        const double swell = 0.5 - 0.5 * std::cos(M_PI * t);
        samples[size_t(i)] = static_cast<int16_t>(std::lround(2500.0 * swell * std::sin(2.0 * M_PI * 330.0 * t)));
    }
    return samples;
}

}   // namespace

void putmoviesounddata(std::vector<uint8_t>& out, const int16_t* samples)
{
    putstreamfiledata(out, moviesound(), samples, MOVIESOUND_FRAMES, nullptr);
}

void putmoviesounddata(std::vector<uint8_t>& out, int index)
{
    putmoviesounddata(out, tonechunk(index).data());
}

std::vector<uint8_t> writemovie(const std::vector<std::vector<uint8_t>>& pictures, int width, int height,
                                int quantscale, int soundchunks)
{
    std::vector<int16_t> track;
    for (int c = 0; c < soundchunks; c++) {
        const std::vector<int16_t> chunk = tonechunk(c);
        track.insert(track.end(), chunk.begin(), chunk.end());
    }
    return writemovie(pictures, width, height, quantscale, track);
}

std::vector<uint8_t> writemovie(const std::vector<std::vector<uint8_t>>& pictures, int width, int height,
                                int quantscale, const std::vector<int16_t>& soundtrack)
{
    std::vector<int16_t> track = soundtrack;
    const int soundchunks = int((track.size() + MOVIESOUND_FRAMES - 1) / MOVIESOUND_FRAMES);
    track.resize(size_t(soundchunks) * MOVIESOUND_FRAMES, 0);
    std::vector<uint8_t> out;
    int sound = 0;
    auto putchunk = [&] {
        putmoviesounddata(out, &track[size_t(sound) * MOVIESOUND_FRAMES]);
        sound++;
    };
    if (soundchunks > 0) {
        putmoviesoundheader(out);
        putmoviesoundcount(out, soundchunks);
        // The sound leads, so that it is buffered before its pictures are due.
        while (sound < std::min(MOVIESOUND_LEAD, soundchunks))
            putchunk();
    }
    for (const auto& picture : pictures) {
        putmoviepicture(out, picture.data(), width, height, quantscale);
        if (sound < soundchunks)
            putchunk();
    }
    while (sound < soundchunks)
        putchunk();
    putstreamend(out);
    return out;
}
