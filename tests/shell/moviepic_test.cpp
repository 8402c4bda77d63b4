/*
 * Checks the movie picture decoder, the stream that feeds it and the drawing of its pictures.
 * Chunks are made by the writer, from chosen coefficients or from RGB pixels, decoded into the
 * frames that allocmovieframes made, and read back as words that each hold two pixels. The stream
 * test takes its chunks from a movie file in the shell tree. The drawing tests open a display
 * filled with a marker value and compare it with colours worked out here from the same words.
 * Frames must exist before a chunk is decoded, and a decoded picture stays until another replaces
 * it.
 */
#include "shell/moviepic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "os/display.h"
#include "os/waitfor.h"
#include "shell/moviewrite.h"
#include "shell/shelltree.h"
#include "lib/gfx/display.h"
#include "lib/window/window.h"
#include "lib/gfx/wins.h"

namespace {

// Only a view of the vector's bytes, so the vector must outlive the pointer. A temporary passed
// straight into decodepicture lives until that call is over.
const StreamChunkHeader* asChunk(const std::vector<uint8_t>& bytes)
{
    return reinterpret_cast<const StreamChunkHeader*>(bytes.data());
}

std::vector<uint8_t> picture(int width, int height, int q, const std::vector<MovieBlock>& blocks)
{
    std::vector<uint8_t> out;
    putpictureblocks(out, width, height, q, blocks);
    return out;
}

// A 16 x 16 picture: Cr, Cb and four luma blocks.
std::vector<MovieBlock> macroblock(int cr, int cb, int y0, int y1, int y2, int y3)
{
    // Each block has a DC value and no run and level pairs. The luma blocks go top left, top
    // right, bottom left, bottom right.
    return {{cr, {}}, {cb, {}}, {y0, {}}, {y1, {}}, {y2, {}}, {y3, {}}};
}

std::vector<uint32_t> pictureWords()
{
    int w, h;
    const uint32_t* p = getmoviepicture(&w, &h);
    // Two pixels share a word, hence half of w * h. Without frames the result is an empty vector.
    return p ? std::vector<uint32_t>(p, p + w * h / 2) : std::vector<uint32_t>();
}

// Sample of a pixel: 0 left luma, 1 right luma, 2 Cb, 3 Cr of its pair word.
int sampleAt(int x, int y, int which)
{
    int w, h;
    // Both pixels of a pair give the same index: in a picture 16 wide, pixels 4 and 5 of row 1 are
    // 20 / 2 and 21 / 2, both word 10.
    const uint32_t word = getmoviepicture(&w, &h)[(y * w + x) / 2];
    const int shifts[4] = {24, 16, 8, 0};
    return (word >> shifts[which]) & 0xFF;
}
int lumaAt(int x, int y)
{
    // The even x finds the pair and the lowest bit picks the left or right luma, so pixel 5 is the
    // right one of the pair at 4.
    return sampleAt(x & ~1, y, x & 1);
}

class MoviePictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        initthreads();
        // Another test of the same program may have set memory up already, and that arena is kept.
        if (!getmemclass(0)) {
            ASSERT_EQ(initmemory(STARTUP_ARENA_SIZE), 1);
        }
        setmovieclass(0);
    }
    void TearDown() override { freemovieframes(); }
};

TEST_F(MoviePictures, DcOnlyBlocksFillFlatAreasPackedInPixelPairs)
{
    ASSERT_EQ(allocmovieframes(16, 16), 1);
    // Samples are DC / 8 rounded down, offset by 64: -1 is just below 0.
    const auto chunk = picture(16, 16, 1, macroblock(80, -40, 160, -1, 504, 7));
    ASSERT_EQ(decodepicture(asChunk(chunk)), 1);
    // 160 / 8 is 20 and gives 84; -1 rounds down to -1 and gives 63; 504 / 8 is 63 and gives 127,
    // the top of the range; 7 rounds to 0 and gives 64. In the same way Cr 80 gives 74 and Cb -40
    // gives 59, the constants below.
    const int luma[4] = {84, 63, 127, 64};
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x += 2) {
            const int l = luma[(y / 8) * 2 + x / 8];
            EXPECT_EQ(getmoviepicture(nullptr, nullptr)[y * 8 + x / 2],
                      uint32_t(l << 24 | l << 16 | 59 << 8 | 74))
                << x << "," << y;
        }
}

// k = 1 goes to storage index 8 (the second row): with the transform of rows
// and columns, its samples change down the block and not across. Level 3 at
// quantiser scale 4: scale[8] = (16 x 4 x 4096 x 5906 + 32768) >> 16 = 23624
// (5906 = 8192 / (sqrt 2 cos(pi / 16)) rounded), coefficient 70872; sample row
// y is 70872 x 2 cos(pi/16) cos((2y + 1) pi / 16) / 65536 rounded down:
// 2.08, 1.76, 1.18, 0.41, -0.41, -1.18, -1.76, -2.08.
TEST_F(MoviePictures, FirstAcCoefficientVariesDownTheBlock)
{
    ASSERT_EQ(allocmovieframes(16, 16), 1);
    auto blocks = macroblock(0, 0, 0, 0, 0, 0);
    // Block 2 is the first luma block, after Cr and Cb. A pair is the run of zeros and then the
    // level.
    blocks[2].pairs = {{0, 3}};
    ASSERT_EQ(decodepicture(asChunk(picture(16, 16, 4, blocks))), 1);
    // 64 plus the values above, each rounded down: 2.08 gives 66, while -0.41 becomes -1 and gives
    // 63. Rounding to nearest would give 64 there and fail.
    const int rows[8] = {66, 65, 65, 64, 63, 62, 62, 61};
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(lumaAt(x, y), rows[y]) << x << "," << y;
    // The block to the right has no coefficients and must stay flat.
    EXPECT_EQ(lumaAt(8, 0), 64);
}

// k = 2 (a run of 1) goes to storage index 1: across the block. Level -5 at
// scale 2: scale[1] = 11812, coefficient -59060; columns -1.73, -1.47, -0.98,
// -0.35, 0.35, 0.98, 1.47, 1.73 rounded down.
TEST_F(MoviePictures, SecondAcCoefficientVariesAcrossTheBlock)
{
    ASSERT_EQ(allocmovieframes(16, 16), 1);
    auto blocks = macroblock(0, 0, 0, 0, 0, 0);
    blocks[2].pairs = {{1, -5}};
    ASSERT_EQ(decodepicture(asChunk(picture(16, 16, 2, blocks))), 1);
    // The quantiser scale is 2 here and not 4, so the factor is half of the 23624 above. -1.73
    // rounds down to -2 and gives 62, 0.98 rounds to 0 and gives 64.
    const int columns[8] = {62, 62, 63, 63, 64, 64, 65, 65};
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(lumaAt(x, y), columns[x]) << x << "," << y;
}

// Run 2, level 6 is not in the code table: "000001" and the code value
// (2 << 10 | 6) whole. It lands at k = 3, storage index 2; in the Cr block with
// DC 40 (5.0) at scale 3: scale[2] = 22337, coefficient 134022; columns
// 5 + 3.49, 1.45, -1.45, -3.49, -3.49, -1.45, 1.45, 3.49.
TEST_F(MoviePictures, EscapeCarriesTheCodeValueWhole)
{
    ASSERT_EQ(allocmovieframes(16, 16), 1);
    auto blocks = macroblock(40, 0, 0, 0, 0, 0);
    blocks[0].pairs = {{2, 6}};
    const auto chunk = picture(16, 16, 3, blocks);
    // DC 40 in 10 bits, the escape, then the value: words 0x0A01, 0x0806.
    ASSERT_GE(chunk.size(), PICTURECHUNK_HEADER + 4);
    // 40 in ten bits is 0000101000, and the escape 000001 fills the word exactly: 0x0A01. The code
    // value therefore starts on a word boundary, and 2 << 10 | 6 is 0x0806.
    EXPECT_EQ(readle16(&chunk[PICTURECHUNK_HEADER]), 0x0A01u);
    EXPECT_EQ(readle16(&chunk[PICTURECHUNK_HEADER + 2]), 0x0806u);
    ASSERT_EQ(decodepicture(asChunk(chunk)), 1);
    // 5 + 3.49 rounds down to 8 and gives 72; 5 - 3.49 is 1.51, rounds to 1 and gives 65. Colour
    // has half the resolution of luma, so these eight columns span 16 pixels, and each colour row
    // spans two pixel rows.
    const int columns[8] = {72, 70, 67, 65, 65, 67, 70, 72};
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x += 2)
            EXPECT_EQ(sampleAt(x, y, 3), columns[x / 2]) << x << "," << y;
}

// Codes of the table as the published one has them, sign last; the long ones
// go through the decoder's second table.
TEST_F(MoviePictures, TableCodesAreWrittenAndReadBack)
{
    struct Case {
        int run, level;
        const char* bits;
    } cases[] = {
        {0, 1, "110"},
        {0, -1, "111"},
        {1, 1, "0110"},
        {0, 3, "001010"},
        {4, -1, "001101"},
        {13, 1, "001000000"},
        {16, 1, "00000010000"},
        {21, 1, "0000000101100"},
        {0, 31, "000000000100000"},
        {0, 40, "0000000000100000"},
        {1, -18, "00000000000100001"},
        {31, 1, "00000000000110110"},
    };
    ASSERT_EQ(allocmovieframes(16, 16), 1);
    for (const Case& c : cases) {
        MovieBlock block{0, {{c.run, c.level}}};
        const auto chunk = picture(16, 16, 1, {block, {}, {}, {}, {}, {}});
        std::string bits;
        // The bit stream is stored in little-endian 16-bit words and read from the top bit down,
        // so the string is built word by word and not byte by byte.
        for (size_t i = PICTURECHUNK_HEADER; i + 1 < chunk.size(); i += 2)
            for (int b = 15; b >= 0; b--)
                bits += (readle16(&chunk[i]) >> b) & 1 ? '1' : '0';
        // The first ten bits are the DC of the Cr block, so its first code starts at bit 10.
        EXPECT_EQ(bits.substr(10, strlen(c.bits)), c.bits) << c.run << "/" << c.level;
        // Checking the "10" behind the code also fixes its length: a code one bit too long would
        // push the mark along.
        EXPECT_EQ(bits.substr(10 + strlen(c.bits), 2), "10") << "end of block follows";
        EXPECT_EQ(decodepicture(asChunk(chunk)), 1) << c.run << "/" << c.level;
    }
}

// The test card: gradients, flat colour fields on the macroblock grid, a ring.
std::vector<uint8_t> testcard(int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            const double d = std::hypot(x - width / 2.0, y - height / 2.0);
            if (y < height / 3) {
                p[0] = uint8_t(255 * x / width), p[1] = uint8_t(255 * y * 3 / height), p[2] = 128;
            } else if (y < 2 * height / 3 && x < width / 2) {
                static const uint8_t fields[4][3] = {{200, 40, 40}, {40, 180, 60}, {50, 60, 210}, {230, 220, 90}};
                const uint8_t* f = fields[(x / 16) % 4];
                p[0] = f[0], p[1] = f[1], p[2] = f[2];
            } else {
                // Runs from 28 to 228, so the conversion to a byte cannot wrap. Blue is inverted
                // so that the rings carry colour as well as brightness.
                const uint8_t v = uint8_t(128 + 100 * std::cos(d / 4.0));
                p[0] = v, p[1] = v, p[2] = uint8_t(255 - v);
            }
        }
    return rgb;
}

// The colour of a pixel-pair word's left or right luma, in 8 bits a component.
void colourOfWord(uint32_t word, bool righty, int out[3])
{
    // Samples have seven bits with 64 as zero, which leaves -64 to 63 after the subtraction.
    const int l = int((word >> (righty ? 16 : 24)) & 0x7F) - 64;
    const int cb = int((word >> 8) & 0x7F) - 64, cr = int(word & 0x7F) - 64;
    // Samples were rounded down, so the middle of a step lies 0.5 higher; the chroma terms add
    // that half before they are scaled.
    const int v[3] = {l + int(std::lround(1.402 * (cr + 0.5))),
                      l + int(std::lround(-0.3441 * (cb + 0.5))) + int(std::lround(-0.7141 * (cr + 0.5))),
                      l + int(std::lround(1.772 * (cb + 0.5)))};
    for (int k = 0; k < 3; k++)
        out[k] = std::clamp(2 * v[k] + 129, 0, 255);
}

void colourOf(int x, int y, int out[3])
{
    int w, h;
    colourOfWord(getmoviepicture(&w, &h)[(y * w + x) / 2], x & 1, out);
}

TEST_F(MoviePictures, EncodedTestCardDecodesAtThirtyDecibels)
{
    const int w = 160, h = 96;
    const auto rgb = testcard(w, h);
    std::vector<uint8_t> chunk;
    putmoviepicture(chunk, rgb.data(), w, h, 2);
    ASSERT_EQ(allocmovieframes(w, h), 1);
    ASSERT_EQ(decodepicture(asChunk(chunk)), 1);
    double squares = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int c[3];
            colourOf(x, y, c);
            for (int k = 0; k < 3; k++) {
                const double e = c[k] - rgb[(size_t(y) * w + x) * 3 + k];
                squares += e * e;
            }
        }
    // The mean is over all three components of each pixel. 30 dB means a mean square error of
    // about 65, or roughly 8 steps out of 255.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (w * h * 3)));
    EXPECT_GE(psnr, 30.0);
}

TEST_F(MoviePictures, BusyPicturesAreQuantisedHarderToFitTheCodeBuffer)
{
    const int w = 32, h = 32;
    std::vector<uint8_t> noise(w * h * 3);
    // A fixed seed gives the same noise on each run, so the quantiser the writer settles on does
    // not change between runs.
    uint32_t seed = 1;
    for (auto& b : noise)
        b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    std::vector<uint8_t> chunk;
    putmoviepicture(chunk, noise.data(), w, h, 1);
    // Bytes 20 and 21 hold the quantiser scale written into the chunk. The call asked for 1, so a
    // larger number shows that the writer went coarser by itself.
    EXPECT_GT(int16_t(readle16(&chunk[20])), 1);
    ASSERT_EQ(allocmovieframes(w, h), 1);
    EXPECT_EQ(decodepicture(asChunk(chunk)), 1);
}

TEST_F(MoviePictures, FirstDcOfTheEndLeavesThePicture)
{
    ASSERT_EQ(allocmovieframes(16, 16), 1);
    ASSERT_EQ(decodepicture(asChunk(picture(16, 16, 1, macroblock(8, 16, 24, 32, 40, 48)))), 1);
    const auto before = pictureWords();
    // Without blocks the end mark stands where the first DC would be. The chunk counts as decoded,
    // but no macroblock is written, so the words must not change.
    EXPECT_EQ(decodepicture(asChunk(picture(16, 16, 1, {}))), 1);
    EXPECT_EQ(pictureWords(), before);
}

TEST_F(MoviePictures, SampleClampWrapsTheByte)
{
    // The byte is taken as signed, moved up by 64 and held to 0 to 127. 193 is -63 and gives 1,
    // 255 is -1 and gives 63; 128 is -128 and so gives 0, not 127.
    const std::pair<int, int> cases[] = {{0, 64}, {1, 65}, {63, 127}, {64, 127}, {127, 127},
                                         {128, 0}, {192, 0}, {193, 1}, {255, 63}};
    for (auto [byte, want] : cases)
        EXPECT_EQ(movieclampsample(uint8_t(byte)), want) << byte;
}

TEST_F(MoviePictures, DamagedChunksAreRefusedAndLeaveThePicture)
{
    const auto good = picture(16, 16, 2, macroblock(8, 16, 24, 32, 40, 48));
    // Takes the chunk by value, so good stays whole for the other cases. The size field is the
    // little-endian word at byte 4.
    auto withsize = [](std::vector<uint8_t> c, uint32_t size) {
        writele32(&c[4], size);
        return c;
    };
    // Makes the size field agree with the shortened bytes, so the refusal has to come from the
    // content and not from a size that does not match.
    auto cut = [&](size_t bytes) {
        std::vector<uint8_t> c(good.begin(), good.begin() + bytes);
        return withsize(c, uint32_t(bytes));
    };
    auto coded = [](std::vector<std::pair<int, int>> pairs, int blocks = 6) {
        std::vector<MovieBlock> list(blocks);
        list[0].pairs = std::move(pairs);
        return picture(16, 16, 2, list);
    };
    std::vector<std::pair<int, int>> full(63, {0, 1});
    // A run r puts its level r + 1 places after the last one, and 63 is the last place. {60, 1}
    // lands on 61 and {5, 1} would then land on 67; {63, 1} would land on 64 at once. The list
    // full uses places 1 to 63 of each block, which is valid block by block but too much code for
    // a picture this small.
    struct Case {
        const char* what;
        std::vector<uint8_t> chunk;
    } cases[] = {
        {"bits run out before the end", cut(good.size() - 2)},
        {"no coded picture", cut(PICTURECHUNK_HEADER)},
        {"smaller than its header", withsize(good, PICTURECHUNK_HEADER - 1)},
        {"a coefficient past the block", coded({{60, 1}, {5, 1}})},
        {"a run beyond the block at once", coded({{63, 1}})},
        {"more blocks than the picture", coded({}, 7)},
        {"a macroblock cut short", coded({}, 3)},
        {"more codes than the code buffer", picture(16, 16, 2, std::vector<MovieBlock>(6, MovieBlock{0, full}))},
        {"another width", picture(32, 16, 2, std::vector<MovieBlock>(12))},
        {"another height", picture(16, 32, 2, std::vector<MovieBlock>(12))},
        {"a pattern that is no code", [&] {
             // In a little-endian word the ten DC bits are the whole second byte and the top two
             // bits of the first. The mask 0xC0 keeps those two and clears six bits; with the next
             // word cleared as well, 22 zeros follow the DC.
             auto c = good;
             // Zeros after the first DC: twelve zeros begin no code.
             c[PICTURECHUNK_HEADER] &= 0xC0;
             c[PICTURECHUNK_HEADER + 2] = c[PICTURECHUNK_HEADER + 3] = 0;
             return c;
         }()},
        {"another chunk", [&] {
             auto c = good;
             c[0] = 'x';
             return c;
         }()},
    };
    ASSERT_EQ(allocmovieframes(16, 16), 1);
    ASSERT_EQ(decodepicture(asChunk(good)), 1);
    const auto before = pictureWords();
    for (const Case& c : cases) {
        EXPECT_EQ(decodepicture(asChunk(c.chunk)), 0) << c.what;
        // Checked after each case, as a decoder that wrote blocks straight into the picture would
        // still return 0 here but leave half a picture behind.
        EXPECT_EQ(pictureWords(), before) << c.what;
    }
    EXPECT_EQ(decodepicture(nullptr), 0);
    freemovieframes();
    EXPECT_EQ(decodepicture(asChunk(good)), 0) << "no buffers";
}

TEST_F(MoviePictures, FramesArePlacedCentredAndRefuseBadSizes)
{
    ASSERT_EQ(allocmovieframes(320, 240), 1);
    int x, y, w, h;
    getmovieplacement(&x, &y);
    EXPECT_EQ(x, 0);
    // The picture is drawn at twice its size without its last two source rows: 2 * 240 - 4 is 476
    // rows, which leaves 2 above and 2 below on a screen of 480.
    EXPECT_EQ(y, 2);
    ASSERT_NE(getmoviepicture(&w, &h), nullptr);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    ASSERT_EQ(allocmovieframes(64, 32), 1);
    getmovieplacement(&x, &y);
    // (640 - 128) / 2 is 256, and for the 32 rows (480 - 60) / 2 is 210.
    EXPECT_EQ(x, 256);
    EXPECT_EQ(y, 210);
    // Zero, negative, not a multiple of 16 across, not one down, and too wide. The frames made
    // earlier do not survive a refused call, so the picture must be null afterwards.
    for (auto [bw, bh] : {std::pair{0, 16}, {16, -16}, {24, 16}, {16, 8}, {4096, 16}}) {
        EXPECT_EQ(allocmovieframes(bw, bh), 0) << bw << "x" << bh;
        EXPECT_EQ(getmoviepicture(nullptr, nullptr), nullptr);
    }
}

// Streams: the pictures of a movie file come out one by one, the sound chunks
// in between are passed over, and the end follows the last.
class MovieStreams : public ShellTree {
protected:
    void TearDown() override
    {
        freemovieframes();
        // Still null if the test stopped before it opened the stream. The stream goes before the
        // shell tree, because its file lies in there.
        if (stream)
            delstream(stream);
        ShellTree::TearDown();
    }
    CdStream* stream = nullptr;
};

TEST_F(MovieStreams, PicturesOfAMovieFileComeOutInOrderThenTheEnd)
{
    const int w = 32, h = 32, count = 5;
    std::vector<std::vector<uint8_t>> pictures;
    // Flat greys of 0, 40, 80, 120 and 160: each is brighter than the one before, so the luma
    // alone tells the order of the pictures.
    for (int i = 0; i < count; i++)
        pictures.push_back(std::vector<uint8_t>(w * h * 3, uint8_t(40 * i)));
    const auto movie = writemovie(pictures, w, h, 2, 8);
    root.put("Disc/Video/test.dct", std::string(movie.begin(), movie.end()));
    setmovieclass(0);
    ASSERT_EQ(allocmovieframes(w, h), 1);
    stream = newcdstream(524288, 8192, getmovieclass());
    ASSERT_NE(stream, nullptr);
    openstreamfile(stream, "E:\\VIDEO\\TEST.DCT");
    std::vector<int> lumas;
    bool ended = false;
    // The file is read while the test runs, so a null chunk only means that none is ready. The
    // function then returns false and is called again until the end comes or the wait gives up.
    ASSERT_TRUE(waitfor([&] {
        StreamChunkHeader* c = getpicturechunk(stream);
        if (isstreamend(c))
            return ended = true;
        if (c) {
            EXPECT_EQ(decodepicture(c), 1);
            lumas.push_back(lumaAt(0, 0));
            // Given back only after decoding, because decodepicture reads the chunk where it lies.
            releasestreamchunk(stream, c);
        }
        return false;
    }));
    ASSERT_EQ(lumas.size(), size_t(count));
    for (int i = 1; i < count; i++)
        EXPECT_GT(lumas[i], lumas[i - 1]);
}

// ---- drawing ----

class MovieDisplay : public MoviePictures {
protected:
    void SetUp() override
    {
        MoviePictures::SetUp();
        libreporterrors = 1;
        displaysettings.flags = 0x45;
        displaysettings.pages = 2;
    }
    void TearDown() override
    {
        // The display, the list of modes and the quality are shared by the whole program, so they
        // are put back for the tests that follow. The display is closed before its mode is taken
        // off the list.
        restoregraphics();
        os::setdisplaymodes(nullptr, 0);
        setmoviequality(3);
        MoviePictures::TearDown();
    }
    // Opens a 640 x 480 display of the given stored bits and colour bits.
    void open(int bpp, int colourbits)
    {
        // Stored bits and colour bits are separate because a 555 mode has 15 bits of colour in
        // 16-bit pixels.
        const os::DisplayMode mode{640, 480, 60, bpp, colourbits, 1, false, false, false};
        os::setdisplaymodes(&mode, 1);
        ASSERT_EQ(initgraphics(640, 480, bpp), 1);
        ASSERT_EQ(displaysettings.bpp, colourbits);
        fill(0x1234);
    }
    void fill(uint32_t marker)
    {
        ASSERT_TRUE(displaywindow());
        const WindowRecord* w = getcurrentwindowrec();
        // Rounds up to whole bytes, so 15 bits take two bytes and 24 take three. The marker is
        // written with its low byte first, and pixels() puts it together the same way.
        const int bytes = (w->bpp + 7) / 8;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                for (int b = 0; b < bytes; b++)
                    w->base[w->rows[y] + w->columns[x] + b] = uint8_t(marker >> (8 * b));
        nullwindow();
    }
    std::vector<uint32_t> pixels()
    {
        EXPECT_TRUE(displaywindow());
        const WindowRecord* w = getcurrentwindowrec();
        const int bytes = (w->bpp + 7) / 8;
        std::vector<uint32_t> out(640 * 480);
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                const uint8_t* p = w->base + w->rows[y] + w->columns[x];
                uint32_t v = 0;
                for (int b = 0; b < bytes; b++)
                    v |= uint32_t(p[b]) << (8 * b);
                out[y * 640 + x] = v;
            }
        nullwindow();
        return out;
    }
};

// The display pixel of a pixel-pair word's left or right luma, for the left
// or right one of the doubled pair.
uint16_t displayPixel(uint32_t word, bool righty, bool rightpixel, int bpp)
{
    int c[3], bits[3];
    colourOfWord(word, righty, c);
    for (int k = 0; k < 3; k++) {
        // Bits lost from eight: three leave five, and two leave the six bits of green in 565.
        const int drop = k == 1 && bpp == 16 ? 2 : 3;
        // The left one of the doubled pair is rounded to nearest and the right one cut off, which
        // mixes two shades: 100 with three bits dropped gives 13 on the left and 12 on the right.
        // The cap is needed at the top, where 255 would round up to 32 in a field that ends at 31.
        bits[k] = rightpixel ? c[k] >> drop : std::min((c[k] + (1 << (drop - 1))) >> drop, (256 >> drop) - 1);
    }
    return bpp == 16 ? uint16_t(bits[0] << 11 | bits[1] << 5 | bits[2]) : uint16_t(bits[0] << 10 | bits[1] << 5 | bits[2]);
}

// Two macroblocks across, two down: flat areas of different luma and colour.
std::vector<uint8_t> quadPicture()
{
    std::vector<MovieBlock> blocks;
    // As samples these are 24, 74, 114 and 51: -320 / 8 is -40, and -100 / 8 is -12.5, which
    // rounds down to -13.
    const int lumas[4] = {-320, 80, 400, -100};   // column-major: (0,0), (0,1), (1,0), (1,1)
    const int cr[4] = {100, -60, 0, 200}, cb[4] = {-120, 40, 160, 0};
    for (int m = 0; m < 4; m++) {
        auto mb = macroblock(cr[m], cb[m], lumas[m], lumas[m], lumas[m], lumas[m]);
        blocks.insert(blocks.end(), mb.begin(), mb.end());
    }
    return picture(32, 32, 1, blocks);
}

TEST_F(MovieDisplay, PicturesAreDrawnDoubledAndCentredIn565And555)
{
    for (int colourbits : {16, 15}) {
        SCOPED_TRACE(colourbits);
        open(16, colourbits);
        ASSERT_EQ(allocmovieframes(32, 32), 1);
        ASSERT_EQ(decodepicture(asChunk(quadPicture())), 1);
        setmoviequality(1);
        showpicture();
        const auto shown = pixels();
        const int x0 = (640 - 64) / 2, y0 = (480 - 60) / 2;   // the last two rows are not shown
        const uint32_t* words = getmoviepicture(nullptr, nullptr);
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                // Two display pixels for each source pixel. At x0 + 5, sx is 2: word 1 of the row,
                // its left luma, and the right pixel of the doubled pair.
                const int sx = (x - x0) / 2, sy = (y - y0) / 2;
                const bool inside = x >= x0 && x < x0 + 64 && y >= y0 && y < y0 + 60;
                uint32_t want = 0x1234;
                // Quality 1 draws every other display row, so the odd rows inside the picture must
                // still show the marker.
                if (inside && (y - y0) % 2 == 0)
                    want = displayPixel(words[sy * 16 + sx / 2], sx & 1, (x - x0) & 1, colourbits);
                ASSERT_EQ(shown[y * 640 + x], want) << x << "," << y;
            }
        restoregraphics();
    }
}

TEST_F(MovieDisplay, OtherDepthsAreLeftAlone)
{
    for (int bpp : {8, 24, 32}) {
        SCOPED_TRACE(bpp);
        open(bpp, bpp);
        // showpicture draws only into 16-bit pixels; at the other depths the display must be the
        // same before and after.
        const auto before = pixels();
        ASSERT_EQ(allocmovieframes(32, 32), 1);
        ASSERT_EQ(decodepicture(asChunk(quadPicture())), 1);
        showpicture();
        EXPECT_EQ(pixels(), before);
        restoregraphics();
    }
}

uint32_t mean(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    // Each seven-bit field is added by itself, so no carry runs into its neighbour. The half is
    // dropped: 84 and 63 give 73.
    for (int s = 0; s < 32; s += 8)
        out |= ((((a >> s) & 0x7F) + ((b >> s) & 0x7F)) / 2) << s;
    return out;
}

TEST_F(MovieDisplay, QualityFillsTheRowsBetweenAndInterpolates)
{
    open(16, 16);
    ASSERT_EQ(allocmovieframes(32, 32), 1);
    ASSERT_EQ(decodepicture(asChunk(quadPicture())), 1);
    const uint32_t* words = getmoviepicture(nullptr, nullptr);
    const int x0 = 288, y0 = 210;
    // Source rows 15 and 16 differ (the macroblock edge); so do pixels 15 and 16.
    const uint32_t top = words[15 * 16], bottom = words[16 * 16];
    // Word 7 holds source pixels 14 and 15 and word 8 holds 16 and 17, so the macroblock edge
    // falls between the two words.
    const uint32_t left = words[7], right = words[8];
    ASSERT_NE(top, bottom);
    ASSERT_NE(left, right);

    setmoviequality(2);
    showpicture();
    auto shown = pixels();
    // The row between source rows 15 and 16 is their mean; left columns as quality 1.
    EXPECT_EQ(shown[(y0 + 31) * 640 + x0], displayPixel(mean(top, bottom), false, false, 16));
    EXPECT_EQ(shown[(y0 + 31) * 640 + x0 + 1], displayPixel(mean(top, bottom), false, true, 16));
    // x0 + 31 is the second copy of source pixel 15. At quality 2 it still has that pixel's own
    // colour; only quality 3 blends it with pixel 16.
    EXPECT_EQ(shown[y0 * 640 + x0 + 31], displayPixel(left, true, true, 16));
    EXPECT_EQ(shown[y0 * 640 + x0 + 32], displayPixel(right, false, false, 16));

    fill(0x1234);
    setmoviequality(3);
    showpicture();
    shown = pixels();
    // Across: the pixel after source pixel 15 is the mean of 15 and 16.
    const uint32_t lr = (left & 0x00FF0000) << 8;   // pixel 15's luma as a left luma
    // The mean gives the colour of the blended pixel. Its right luma is masked out and replaced by
    // the mean of pixel 15's luma, the right one of its word, and pixel 16's, the left one of its
    // word; taking the same slot from both would average pixels 15 and 17.
    const uint32_t across = (mean(lr | (left & 0xFFFF), right) & 0xFF00FFFF) |
                            (((((left >> 16) & 0x7F) + ((right >> 24) & 0x7F)) / 2) << 16);
    EXPECT_EQ(shown[y0 * 640 + x0 + 30], displayPixel(left, true, false, 16));
    EXPECT_EQ(shown[y0 * 640 + x0 + 31], displayPixel(across, true, true, 16));
    EXPECT_EQ(shown[y0 * 640 + x0 + 32], displayPixel(right, false, false, 16));
    // Every row is drawn.
    for (int y = y0; y < y0 + 60; y++)
        EXPECT_NE(shown[y * 640 + x0 + 10], 0x1234u) << y;
}

TEST_F(MovieDisplay, LargeDrawingsRefreshTheLockAndGoOn)
{
    open(16, 16);
    const int w = 320, h = 240;
    ASSERT_EQ(allocmovieframes(w, h), 1);
    std::vector<uint8_t> chunk;
    putmoviepicture(chunk, testcard(w, h).data(), w, h, 2);
    ASSERT_EQ(decodepicture(asChunk(chunk)), 1);
    // Quality 1 is left out because it skips rows on purpose, which would count as untouched here.
    for (int q : {2, 3}) {
        fill(0x1234);
        setmoviequality(q);
        showpicture();
        const auto shown = pixels();
        int untouched = 0;
        // Rows 2 to 477 are the 476 rows of the picture. The checks after the loop look at rows 1
        // and 478, just outside, where the marker must remain.
        for (int y = 2; y < 478; y++)
            for (int x = 0; x < 640; x++)
                untouched += shown[y * 640 + x] == 0x1234;
        EXPECT_EQ(untouched, 0) << "quality " << q;
        EXPECT_EQ(shown[640], 0x1234u);
        EXPECT_EQ(shown[478 * 640], 0x1234u);
    }
    // Whatever locking a long drawing needs on the way, it must end with the surface unlocked.
    EXPECT_FALSE(issurfacelocked());
}

}   // namespace
