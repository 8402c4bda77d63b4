#include "os/display.h"
#include "os/window.h"

#include <SDL.h>

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "os/clock.h"

namespace os {

struct DisplayPalette {
    DisplayDevice* device;
    uint8_t entries[256 * 4];
};

struct Surface {
    DisplayDevice* device;
    uint32_t caps;
    int32_t width, height, pitch;
    PixelFormat format;
    std::vector<uint8_t> memory;
    // A primary whose picture was kept by a present without a copy: its bytes
    // went to the kept picture, which holds them unchanged, and `memory` is
    // a buffer of the same size whose bytes mean nothing. Whatever reads the
    // primary or writes part of it gets them back first (ownbytes); a blit
    // that writes all of it need not.
    std::shared_ptr<const std::vector<uint8_t>> lent;
    // The last thing written into the primary was a blit over all of it: the
    // next one will most likely be another, so a present may take its bytes.
    bool blitwhole = false;
    bool locked = false;
    bool lost = false;
    uint32_t colourkey = 0;
    DisplayPalette* palette = nullptr;
    Surface* back = nullptr;     // next buffer of a flip chain
    Surface* owner = nullptr;    // the primary a back buffer belongs to
};

// The last picture presented from a primary: what it showed and a copy of
// its bytes, so that the next present can tell a frame redrawn as it was.
struct PresentedPicture {
    const Surface* surface = nullptr;
    int width = 0, height = 0, pitch = 0, bpp = 0, colourbits = 0;
    bool paletted = false;
    uint8_t palette[256 * 4] = {};
    // The bytes. The picture shown shares them with its device's last one,
    // so a present copies a new picture once; the bytes the device kept
    // before are its spare for the next, so no picture allocates.
    std::shared_ptr<std::vector<uint8_t>> memory;
    std::shared_ptr<std::vector<uint8_t>> spare;
    uint64_t serial = 0;   // which picture this is, of every device's
};

// The rows [first, end) of a picture that differ from the one before it;
// `compared` when the two had the same size, format and palette.
struct ChangedRows {
    int first = 0, end = 0;
    bool compared = false;
};

static std::atomic<uint64_t> pictureserial{0};

// What the surface holds: its own memory, or the bytes a present took.
static const std::vector<uint8_t>& contents(const Surface* s)
{
    return s->lent ? *s->lent : s->memory;
}

// Gives a surface whose bytes a present took its bytes back.
static void ownbytes(Surface* s)
{
    if (s->lent) {
        s->memory.assign(s->lent->begin(), s->lent->end());
        s->lent.reset();
    }
}

// The rows of p that differ from the last picture, which had the same size,
// format and palette: looked for from the top and from the bottom.
static ChangedRows changedrows(const PresentedPicture& last, const Surface* p)
{
    const size_t rowbytes = static_cast<size_t>(p->pitch);
    const std::vector<uint8_t>& bytes = contents(p);
    if (p->lent == last.memory)
        return ChangedRows{0, 0, true};
    const auto differs = [&](int y) {
        const size_t at = static_cast<size_t>(y) * rowbytes;
        return std::memcmp(last.memory->data() + at, bytes.data() + at, rowbytes) != 0;
    };
    ChangedRows rows{0, p->height, true};
    while (rows.first < rows.end && !differs(rows.first))
        rows.first++;
    while (rows.end > rows.first && !differs(rows.end - 1))
        rows.end--;
    return rows;
}

// The rows of p that differ from the last picture: none when it is shown as
// it was, all when its size, format or palette changed.
static ChangedRows samepicture(const PresentedPicture& last, const Surface* p)
{
    const ChangedRows all{0, p->height};
    if (last.surface != p || last.width != p->width || last.height != p->height || last.pitch != p->pitch ||
        last.bpp != p->format.bpp || last.colourbits != p->format.colourbits || last.paletted != (p->palette != nullptr))
        return all;
    if (p->palette && std::memcmp(last.palette, p->palette->entries, sizeof last.palette) != 0)
        return all;
    const size_t size = contents(p).size();
    if (!last.memory || last.memory->size() != size || size < static_cast<size_t>(p->pitch) * static_cast<size_t>(p->height))
        return all;
    return changedrows(last, p);
}

// A primary last written whole by a blit (a 3D card's frame shown) hands its
// bytes to the kept picture and takes the kept picture's old buffer in
// exchange, rather than have them copied: the next frame's blit overwrites
// the buffer anyway. Any other primary is copied, as it may be drawn on.
static void keeppicture(PresentedPicture& last, Surface* p)
{
    last.surface = p;
    last.width = p->width;
    last.height = p->height;
    last.pitch = p->pitch;
    last.bpp = p->format.bpp;
    last.colourbits = p->format.colourbits;
    last.paletted = p->palette != nullptr;
    if (p->palette)
        std::memcpy(last.palette, p->palette->entries, sizeof last.palette);
    // Bytes the picture shown holds are left to it. Only the device's own
    // present hands its bytes on, so bytes no one else holds stay so.
    if (!last.memory || last.memory.use_count() > 1) {
        auto next = last.spare && last.spare.use_count() == 1 ? std::move(last.spare)
                                                              : std::make_shared<std::vector<uint8_t>>();
        last.spare = std::move(last.memory);
        last.memory = std::move(next);
    }
    if (p->blitwhole && !p->locked && !p->lent) {
        last.memory->swap(p->memory);
        p->memory.resize(last.memory->size());
        p->lent = last.memory;
    } else {
        const std::vector<uint8_t>& bytes = contents(p);
        last.memory->assign(bytes.begin(), bytes.end());
    }
    last.serial = ++pictureserial;
}

struct DisplayDevice {
    bool emulation = false;
    WindowHandle window = 0;
    bool fullscreen = false;
    bool exclusive = false;
    bool modeset = false;
    DisplayMode mode{};
    std::vector<DisplayMode> modes;
    std::vector<std::unique_ptr<Surface>> surfaces;
    std::vector<std::unique_ptr<DisplayPalette>> palettes;
    Surface* primary = nullptr;
    void (*request)() = nullptr;
    std::atomic<bool> presentpending{false};
    // Taken only by presentprimary, which alone touches it: the picture is
    // converted from it with devicelock let go, so drawing goes on meanwhile.
    std::mutex presentlock;
    PresentedPicture presented;
};

namespace {

// One lock for every device's bookkeeping and pixels (except pixels a caller
// holds locked): blits, flips and presentation are short.
std::recursive_mutex& devicelock = *new std::recursive_mutex;

struct ModeAttempt {
    int width, height, bpp, count;
};
std::vector<DisplayMode> injectedmodes;   // under devicelock
bool modesinjected;
std::vector<ModeAttempt> failures, attempts;

std::mutex& capturelock = *new std::mutex;
// The newest picture presented, as its primary held it, and the device it
// came from; its 0x00RRGGBB form is made only when something asks for it (a
// test, the frame files, a window of another format), since the window is
// drawn straight from the primary's pixels.
PresentedPicture& shown = *new PresentedPicture;
const DisplayDevice* captureddevice;
std::vector<uint32_t> captured;
bool capturedcurrent;   // captured is shown's picture
std::atomic<uint32_t> presents{0};
std::atomic<uint32_t> newpictures{0};   // presents whose picture differed from the one before

// A run can keep what it showed: with VAROVM_CAPTURE naming a directory, every
// picture presented that this run has not shown before is written there as
// frameNNNN.ppm (binary PPM, numbered from 0000). Only the first pictures are
// kept, so a program left running does not fill the disk; VAROVM_CAPTURE_EVERY=N
// (1..10000) keeps only every Nth new picture, so a long run fits in them.
constexpr int CAPTURE_FILES_MAX = 1000;
struct FrameFiles {
    bool checked = false;
    std::string directory;
    std::unordered_set<uint64_t> seen;
    int written = 0;
    long every = 1;
    long fresh = 0;   // new pictures presented so far
};
FrameFiles& framefiles = *new FrameFiles;   // window thread only

uint64_t picturehash(const std::vector<uint32_t>& picture, int width, int height)
{
    // Two pixels a step: a capture hashes every new picture of a run.
    uint64_t h = 0xCBF29CE484222325ull ^ (static_cast<uint64_t>(width) << 32 | static_cast<uint32_t>(height));
    const uint32_t* p = picture.data();
    const size_t n = picture.size();
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        uint64_t two;
        std::memcpy(&two, p + i, sizeof two);
        h = (h ^ two) * 0x100000001B3ull;
    }
    if (i < n)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// 0x00RRGGBB as the bytes R, G, B (and a zero) in memory order.
uint32_t rgbbytes(uint32_t v)
{
    return (v >> 16 & 0xFFu) | (v & 0xFF00u) | (v & 0xFFu) << 16;
}

bool writeppm(const std::string& path, const std::vector<uint32_t>& picture, int width, int height)
{
    static_assert(std::endian::native == std::endian::little);
    std::vector<uint8_t> rgb(picture.size() * 3);
    const uint32_t* p = picture.data();
    uint8_t* out = rgb.data();
    const size_t n = picture.size();
    size_t i = 0;
    // Four pixels a step, as three words: every captured picture is written.
    for (; i + 4 <= n; i += 4, out += 12) {
        const uint32_t a = rgbbytes(p[i]), b = rgbbytes(p[i + 1]), c = rgbbytes(p[i + 2]), d = rgbbytes(p[i + 3]);
        const uint32_t words[3] = {a | b << 24, b >> 8 | c << 16, c >> 16 | d << 8};
        std::memcpy(out, words, sizeof words);
    }
    for (; i < n; i++, out += 3) {
        out[0] = static_cast<uint8_t>(p[i] >> 16);
        out[1] = static_cast<uint8_t>(p[i] >> 8);
        out[2] = static_cast<uint8_t>(p[i]);
    }
    // Written under another name first, so a reader never sees half a picture.
    const std::string partial = path + ".part";
    FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fprintf(f, "P6\n%d %d\n255\n", width, height) > 0 &&
                    std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    if (std::fclose(f) != 0 || !ok) {
        std::remove(partial.c_str());
        return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

// Whether pictures are still to be written as files.
bool capturingframes()
{
    FrameFiles& k = framefiles;
    if (!k.checked) {
        k.checked = true;
        if (const char* dir = std::getenv("VAROVM_CAPTURE"))
            k.directory = dir;
        if (const char* every = std::getenv("VAROVM_CAPTURE_EVERY"))
            k.every = std::clamp(std::strtol(every, nullptr, 10), 1L, 10000L);
    }
    return !k.directory.empty() && k.written < CAPTURE_FILES_MAX;
}

void keepframe(const std::vector<uint32_t>& picture, int width, int height)
{
    FrameFiles& k = framefiles;
    if (!capturingframes())
        return;
    if (!k.seen.insert(picturehash(picture, width, height)).second)
        return;
    if (k.fresh++ % k.every != 0)
        return;
    char name[32];
    std::snprintf(name, sizeof name, "/frame%04d.ppm", k.written);
    if (writeppm(k.directory + name, picture, width, height))
        k.written++;
}

std::vector<DisplayMode> builtinmodes()
{
    std::vector<DisplayMode> list;
    const int sizes[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    const int depths[3] = {8, 16, 32};
    for (const auto& s : sizes)
        for (int bpp : depths)
            for (int refresh : {60, 75})
                list.push_back(DisplayMode{s[0], s[1], refresh, bpp, bpp, 1, false, false, false});
    return list;
}

PixelFormat formatof(int bpp, int colourbits)
{
    switch (bpp) {
    case 8: return PixelFormat{8, 8, 0, 0, 0};
    case 16:
        return colourbits == 15 ? PixelFormat{16, 15, 0x7C00, 0x03E0, 0x001F} : PixelFormat{16, 16, 0xF800, 0x07E0, 0x001F};
    case 24: return PixelFormat{24, 24, 0xFF0000, 0x00FF00, 0x0000FF};
    default: return PixelFormat{32, 24, 0xFF0000, 0x00FF00, 0x0000FF};
    }
}

int bytesof(const PixelFormat& f)
{
    return (f.bpp + 7) / 8;
}

// A present asked for while devicelock is held is handed to the window
// thread once the lock is let go (declared before the lock's guard, this is
// destroyed after it): the thread it wakes takes the lock first thing, and
// woken while it is held it would only wait for it again, two more switches
// between the threads for every picture.
class PresentAfter {
public:
    PresentAfter() = default;
    PresentAfter(const PresentAfter&) = delete;
    PresentAfter& operator=(const PresentAfter&) = delete;
    ~PresentAfter()
    {
        if (request)
            request();
    }
    // Under devicelock.
    void ask(DisplayDevice* d)
    {
        if (d->request && !d->presentpending.exchange(true))
            request = d->request;
    }

private:
    void (*request)() = nullptr;
};

bool onprimary(const Surface* s)
{
    return s->device->primary && s == s->device->primary;
}

uint32_t readpixel(const uint8_t* p, int bytes)
{
    switch (bytes) {
    case 1: return p[0];
    case 2: return static_cast<uint32_t>(p[0] | p[1] << 8);
    case 3: return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
    default: return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    }
}

void writepixel(uint8_t* p, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool rectinside(const Rect& r, const Surface* s)
{
    return r.left >= 0 && r.top >= 0 && r.right <= s->width && r.bottom <= s->height && r.left <= r.right &&
           r.top <= r.bottom;
}

int makesurfacelocked(DisplayDevice* d, uint32_t caps, int width, int height, const PixelFormat& format, Surface** out)
{
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return DISPLAY_BADPARAMS;
    auto s = std::make_unique<Surface>();
    s->device = d;
    s->caps = caps;
    s->width = width;
    s->height = height;
    s->format = format;
    s->pitch = (width * bytesof(format) + 3) & ~3;
    s->memory.assign(static_cast<size_t>(s->pitch) * static_cast<size_t>(height), 0);
    *out = s.get();
    d->surfaces.push_back(std::move(s));
    return DISPLAY_OK;
}

// One pixel of a 15, 16 or 24-bit picture as 0x00RRGGBB. Built into the
// conversion's loops, where the format is a constant.
__attribute__((always_inline)) inline uint32_t truecolour(uint32_t v, int bpp, int colourbits)
{
    uint32_t r, g, b;
    if (bpp == 16 && colourbits == 15) {
        r = (v >> 10 & 31) << 3;
        g = (v >> 5 & 31) << 3;
        b = (v & 31) << 3;
        r |= r >> 5;
        g |= g >> 5;
        b |= b >> 5;
    } else if (bpp == 16) {
        r = (v >> 11 & 31) << 3;
        g = (v >> 5 & 63) << 2;
        b = (v & 31) << 3;
        r |= r >> 5;
        g |= g >> 6;
        b |= b >> 5;
    } else {
        r = v >> 16 & 255;
        g = v >> 8 & 255;
        b = v & 255;
    }
    return r << 16 | g << 8 | b;
}

// 5-6-5 pixels, one a 32-bit lane, widened to 0x00RRGGBB as truecolour()
// does: each channel's top bits repeated below it. Written once for four,
// eight and sixteen lanes, each built with the instructions of its caller
// (in place, as a function that returns eight lanes would need AVX itself).
using Lanes4 = uint32_t __attribute__((vector_size(16)));
using Lanes8 = uint32_t __attribute__((vector_size(32)));
using Lanes16 = uint32_t __attribute__((vector_size(64)));
template <class Lanes>
__attribute__((always_inline)) inline void widen565(Lanes& p)
{
    const Lanes r = p >> 11 & 31, g = p >> 5 & 63, b = p & 31;
    p = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// The 5-6-5 pixels of a row sixteen at a time on a processor with AVX2 (every
// frame of the card stand-ins goes through here); how many it did.
__attribute__((target("avx2"))) int convert565wide(const uint8_t* __restrict row, int width, uint32_t* __restrict dst)
{
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * x));
        Lanes8 low = (Lanes8)_mm256_cvtepu16_epi32(_mm256_castsi256_si128(v));
        Lanes8 high = (Lanes8)_mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1));
        widen565(low);
        widen565(high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), (__m256i)low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x + 8), (__m256i)high);
    }
    return x;
}

// The same thirty-two at a time on a processor with 512-bit vectors: half
// the instructions for the rows of every frame.
__attribute__((target("avx2,avx512f"))) int convert565widest(const uint8_t* __restrict row, int width,
                                                             uint32_t* __restrict dst)
{
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        // Widened with every lane selected: the plain form's undefined
        // passthrough draws a warning from the compiler.
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * x));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * x + 32));
        Lanes16 low = (Lanes16)_mm512_maskz_cvtepu16_epi32(0xFFFF, first);
        Lanes16 high = (Lanes16)_mm512_maskz_cvtepu16_epi32(0xFFFF, second);
        widen565(low);
        widen565(high);
        _mm512_storeu_si512(dst + x, (__m512i)low);
        _mm512_storeu_si512(dst + x + 16, (__m512i)high);
    }
    return x;
}

bool avx2cpu()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool avx512cpu()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f");
    return has;
}

// A row of a 15, 16, 24 or 32-bit picture, its format fixed: the loop holds
// no test of it, and a frame of the 3D card's stand-ins is converted every
// time it changes.
template <int BPP, int BITS>
void convertrow(const uint8_t* __restrict row, int width, uint32_t* __restrict dst)
{
    constexpr int bytes = (BPP + 7) / 8;
    int x = 0;
    if constexpr (BPP == 16 && BITS == 16) {
        if (avx512cpu())
            x = convert565widest(row, width, dst);
        if (avx2cpu())
            x += convert565wide(row + 2 * x, width - x, dst + x);
        // What is left (all of it without AVX2) eight at a time.
        const auto widen = [](__m128i p) {
            Lanes4 lanes = (Lanes4)p;
            widen565(lanes);
            return (__m128i)lanes;
        };
        const __m128i zero = _mm_setzero_si128();
        for (; x + 8 <= width; x += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), widen(_mm_unpacklo_epi16(v, zero)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 4), widen(_mm_unpackhi_epi16(v, zero)));
        }
    }
    for (; x < width; x++)
        dst[x] = truecolour(readpixel(row + x * bytes, bytes), BPP, BITS);
}

// Turns the rows of a presented picture into 0x00RRGGBB values, one at a
// time; an 8-bit picture goes through its palette, one look-up a pixel.
class PictureRows {
public:
    explicit PictureRows(const PresentedPicture& s) : s(s)
    {
        if (s.bpp == 8 && s.paletted)
            for (int i = 0; i < 256; i++)
                colours[i] =
                    uint32_t(s.palette[4 * i]) << 16 | uint32_t(s.palette[4 * i + 1]) << 8 | s.palette[4 * i + 2];
    }
    void operator()(int y, uint32_t* __restrict dst) const
    {
        const uint8_t* __restrict row = s.memory->data() + static_cast<size_t>(y) * static_cast<size_t>(s.pitch);
        if (s.bpp == 16 && s.colourbits == 15)
            return convertrow<16, 15>(row, s.width, dst);
        if (s.bpp == 16)
            return convertrow<16, 16>(row, s.width, dst);
        if (s.bpp == 24)
            return convertrow<24, 24>(row, s.width, dst);
        if (s.bpp == 32)
            return convertrow<32, 32>(row, s.width, dst);
        if (s.bpp == 8) {
            const uint32_t* __restrict colour = colours;
            for (int x = 0, width = s.width; x < width; x++)
                dst[x] = colour[row[x]];
            return;
        }
        const int bytes = (s.bpp + 7) / 8;
        for (int x = 0; x < s.width; x++)
            dst[x] = truecolour(readpixel(row + x * bytes, bytes), s.bpp, s.colourbits);
    }

private:
    const PresentedPicture& s;
    uint32_t colours[256] = {};
};

// The picture kept from a primary as 0x00RRGGBB values.
void convertpicture(const PresentedPicture& s, std::vector<uint32_t>& out)
{
    out.resize(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
    const PictureRows rows(s);
    for (int y = 0; y < s.height; y++)
        rows(y, out.data() + static_cast<size_t>(y) * static_cast<size_t>(s.width));
}

// The shown picture as 0x00RRGGBB values, made when first asked for. Under capturelock.
const std::vector<uint32_t>& capturedpicture()
{
    if (!capturedcurrent) {
        convertpicture(shown, captured);
        capturedcurrent = true;
    }
    return captured;
}

// A picture into the part (tox, toy, tow, toh) of a window, each window pixel
// the picture's pixel under its centre; rowof(y, out) gives a row of the
// picture as 0x00RRGGBB values. A row that repeats the one above is copied
// from it (the window is more often larger than the picture), a whole
// multiple of the width writes each pixel that many times, and a row the
// width of the part is made in the window itself. Every present of a window
// larger than the picture comes through here, so the columns are stepped to
// rather than divided or looked up, and written two at a time.
// An enlargement by a ratio that is not whole (640 pixels to a window 1024
// wide) on a processor with AVX2: every eight window pixels come from at most
// eight neighbouring picture pixels, so they are one load and one shuffle. The
// columns are those the stepping below picks, worked out once a size.
class WideColumns {
public:
    static bool usable() { return avx2cpu(); }
    // For a row `width` wide into `tow` columns, tow > width.
    void prepare(int width, int tow)
    {
        if (width == forwidth && tow == fortow)
            return;
        forwidth = width;
        fortow = tow;
        const int groups = tow / 8;
        bases.resize(static_cast<size_t>(groups));
        picks.resize(static_cast<size_t>(groups) * 8);
        const int64_t span = 2 * static_cast<int64_t>(tow);
        for (int g = 0; g < groups; g++) {
            for (int i = 0; i < 8; i++) {
                const int x = 8 * g + i;
                const int column = static_cast<int>((static_cast<int64_t>(2 * x + 1) * width) / span);
                if (i == 0)
                    bases[static_cast<size_t>(g)] = column;
                picks[static_cast<size_t>(8 * g + i)] = column - bases[static_cast<size_t>(g)];
            }
        }
    }
    // The first 8 * (tow / 8) pixels of a window row from src, which holds
    // the row and eight more values it may read past its end.
    __attribute__((target("avx2"))) void row(const uint32_t* __restrict src, uint32_t* __restrict out) const
    {
        const int groups = static_cast<int>(bases.size());
        const int* __restrict base = bases.data();
        const int32_t* __restrict pick = picks.data();
        for (int g = 0; g < groups; g++) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + base[g]));
            const __m256i columns = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pick + 8 * g));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * g), _mm256_permutevar8x32_epi32(v, columns));
        }
    }

private:
    int forwidth = 0, fortow = 0;
    std::vector<int> bases;
    std::vector<int32_t> picks;
};

template <class RowOf>
void scalerows(const RowOf& rowof, int width, int height, uint8_t* pixels, int pitch, int tox, int toy, int tow, int toh,
               int fromrow = 0, int torow = INT32_MAX)
{
    if (width <= 0 || height <= 0 || tow <= 0 || toh <= 0)
        return;
    // Kept from frame to frame: the window thread presents, the tests call too.
    static std::vector<uint32_t>& rowbuffer = *new std::vector<uint32_t>;
    static WideColumns& wide = *new WideColumns;
    static const bool widecpu = WideColumns::usable();
    static std::mutex& scalelock = *new std::mutex;
    std::lock_guard<std::mutex> hold(scalelock);
    const int times = tow % width == 0 ? tow / width : 0;
    const bool widened = !times && tow > width && widecpu;
    if (widened)
        wide.prepare(width, tow);
    if (tow != width)
        rowbuffer.resize(static_cast<size_t>(width) + 8);
    // Window column x shows picture column ((2x + 1) * width) / (2 * tow):
    // each step adds 2 * width to the numerator, whole columns and a rest.
    const int64_t span = 2 * static_cast<int64_t>(tow), stride = 2 * static_cast<int64_t>(width);
    const int wholestep = static_cast<int>(stride / span);
    const int64_t reststep = stride % span;
    int lastrow = -1;
    for (int y = 0; y < toh; y++) {
        const int row = static_cast<int>((static_cast<int64_t>(2 * y + 1) * height) / (2 * static_cast<int64_t>(toh)));
        // Only the window rows of the picture's rows [fromrow, torow).
        if (row < fromrow || row >= torow)
            continue;
        uint8_t* line = pixels + static_cast<ptrdiff_t>(toy + y) * pitch + static_cast<ptrdiff_t>(tox) * 4;
        if (row == lastrow) {
            // Made again from the row still in the buffer rather than read
            // back from the window.
            if (widened && tow % 8 == 0)
                wide.row(rowbuffer.data(), reinterpret_cast<uint32_t*>(line));
            else
                std::memcpy(line, line - pitch, static_cast<size_t>(tow) * 4);
            continue;
        }
        lastrow = row;
        auto* dst = reinterpret_cast<uint32_t*>(line);
        if (tow == width) {
            rowof(row, dst);
            continue;
        }
        uint32_t* __restrict src = rowbuffer.data();
        rowof(row, src);
        uint32_t* __restrict out = dst;
        if (times) {
            for (int x = 0; x < width; x++)
                for (int k = 0; k < times; k++)
                    *out++ = src[x];
            continue;
        }
        int column = static_cast<int>(width / span);
        int64_t rest = width % span;
        int x = 0;
        if (widened) {
            wide.row(src, out);
            // The stepping goes on from the first column left.
            x = tow / 8 * 8;
            const int64_t from = static_cast<int64_t>(2 * x + 1) * width;
            column = static_cast<int>(from / span);
            rest = from % span;
        }
        const auto next = [&] {
            const uint32_t v = src[column];
            column += wholestep;
            rest += reststep;
            if (rest >= span) {
                rest -= span;
                column++;
            }
            return v;
        };
        for (; x + 2 <= tow; x += 2) {
            const uint64_t first = next();
            const uint64_t two = first | static_cast<uint64_t>(next()) << 32;
            std::memcpy(out + x, &two, sizeof two);
        }
        if (x < tow)
            out[x] = next();
    }
}

// The newest SDL window: ours is the only kind this program makes, and the
// window thread that presents owns the newest one.
SDL_Window* newestsdlwindow()
{
    static uint32_t last = 0;
    SDL_Window* found = nullptr;
    uint32_t foundid = 0;
    const uint32_t from = last > 8 ? last - 8 : 1;
    for (uint32_t id = from; id < from + 64; id++)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) {
            found = w;
            foundid = id;
        }
    if (found)
        last = foundid;
    return found;
}

// What the window shows: the window and the erase count it was drawn at.
// What the window shows: the device whose picture it is, the window, and the
// erase count it was drawn at.
std::atomic<const DisplayDevice*> drawndevice{nullptr};
std::atomic<uint32_t> drawnwindow{0};
std::atomic<uint32_t> drawnerases{0};
// Which picture the window's surface holds whole, 0 when none: with the
// surface, its size and the window events counted when it was drawn. Under
// capturelock.
struct DrawnSurface {
    uint64_t serial = 0;
    const SDL_Surface* surface = nullptr;
    const void* pixels = nullptr;
    int width = 0, height = 0;
    uint32_t events = 0;
};
DrawnSurface drawnsurface;

// True when the window no longer shows the device's last picture: another
// device drew since, it is another window, or it has been cleared.
bool windowneedsdrawing(const DisplayDevice* device)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_Window* window = newestsdlwindow();
    return window && (drawndevice.load() != device || SDL_GetWindowID(window) != drawnwindow.load() ||
                      windowerasecount() != drawnerases.load());
}

// Under capturelock. When the window still holds the picture `before` (a
// serial) whole, only the rows `rows` of the picture are drawn again.
void drawintowindow(const DisplayDevice* device, const PresentedPicture& picture, uint64_t before = 0,
                    ChangedRows rows = {})
{
    const int width = picture.width, height = picture.height;
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_Window* window = newestsdlwindow();
    if (!window)
        return;
    const uint32_t windowid = SDL_GetWindowID(window), erases = windowerasecount(), events = windoweventcount();
    const bool sameplace = drawndevice.load() == device && drawnwindow.load() == windowid && drawnerases.load() == erases;
    drawndevice.store(device);
    drawnwindow.store(windowid);
    drawnerases.store(erases);
    const DrawnSurface was = drawnsurface;
    drawnsurface = DrawnSurface{};
    // The window's own framebuffer: a texture one would start a GL renderer
    // (with its worker threads) just to copy a picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target)
        return;
    const bool rowsonly = before != 0 && rows.compared && sameplace && was.serial == before && was.surface == target &&
                          was.pixels == target->pixels && was.width == target->w && was.height == target->h &&
                          was.events == events && target->format->format == SDL_PIXELFORMAT_RGB888;
    if (!rowsonly)
        rows = ChangedRows{0, height};
    // Scaled to fit, the rest of the window black.
    noteshownpicture(width, height);
    const FitRect fit = fitpicture(target->w, target->h, width, height);
    SDL_Rect to{fit.x, fit.y, fit.w, fit.h};
    // Only the borders are cleared: the picture covers the rest.
    const SDL_Rect borders[4] = {{0, 0, target->w, to.y},
                                 {0, to.y + to.h, target->w, target->h - to.y - to.h},
                                 {0, to.y, to.x, to.h},
                                 {to.x + to.w, to.y, target->w - to.x - to.w, to.h}};
    if (!rowsonly)
        for (const SDL_Rect& border : borders)
            if (border.w > 0 && border.h > 0)
                SDL_FillRect(target, &border, SDL_MapRGB(target->format, 0, 0, 0));
    if (target->format->format == SDL_PIXELFORMAT_RGB888 && to.w > 0 && to.h > 0 && SDL_LockSurface(target) == 0) {
        // Converted row by row straight into the window.
        scalerows(PictureRows(picture), width, height, static_cast<uint8_t*>(target->pixels), target->pitch, to.x, to.y,
                  to.w, to.h, rows.first, rows.end);
        SDL_UnlockSurface(target);
        drawnsurface = DrawnSurface{picture.serial, target, target->pixels, target->w, target->h, events};
    } else if (SDL_Surface* source =
                   SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(capturedpicture().data()), width, height,
                                                      32, width * 4, SDL_PIXELFORMAT_RGB888)) {
        if (to.w == width && to.h == height)
            SDL_BlitSurface(source, nullptr, target, &to);
        else
            SDL_BlitScaled(source, nullptr, target, &to);
        SDL_FreeSurface(source);
    }
    SDL_UpdateWindowSurface(window);
}

}

DisplayDevice* createdisplaydevice(const uint8_t* identifier, bool emulationonly)
{
    if (identifier) {
        for (int i = 0; i < 16; i++)
            if (identifier[i])
                return nullptr;
    }
    auto* d = new DisplayDevice;
    d->emulation = emulationonly;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    d->modes = modesinjected ? injectedmodes : builtinmodes();
    return d;
}

void releasedisplaydevice(DisplayDevice* device)
{
    if (!device)
        return;
    {
        std::lock_guard<std::recursive_mutex> hold(devicelock);
        device->surfaces.clear();
        device->palettes.clear();
        device->primary = nullptr;
    }
    delete device;
}

void getdisplaycaps(DisplayDevice* device, DisplayCaps& hardware, DisplayCaps& emulation)
{
    // Everything is done in system memory by the processor: the "hardware"
    // flips and blits in every way, and its memory is what the modes need.
    const uint32_t all = CAPS_FLIP | CAPS_BLT | CAPS_BLTFILL | CAPS_BLTSTRETCH | CAPS_COLOURKEYASSIST | CAPS_SOURCEKEY |
                         CAPS_SYSTEMBLT | CAPS_VBLANK;
    hardware = DisplayCaps{device && device->emulation ? 0u : all, 16u << 20};
    emulation = DisplayCaps{all, 0};
}

int setcooperativelevel(DisplayDevice* device, WindowHandle window, bool fullscreen, bool)
{
    if (!device || !window)
        return DISPLAY_BADPARAMS;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    device->window = window;
    device->fullscreen = fullscreen;
    device->exclusive = fullscreen;
    return DISPLAY_OK;
}

int countdisplaymodes(DisplayDevice* device)
{
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    return device ? static_cast<int>(device->modes.size()) : 0;
}

int enumdisplaymodes(DisplayDevice* device, bool (*callback)(const DisplayMode&, void*), void* context)
{
    if (!device || !callback)
        return DISPLAY_BADPARAMS;
    std::vector<DisplayMode> copy;
    {
        std::lock_guard<std::recursive_mutex> hold(devicelock);
        copy = device->modes;
    }
    for (const DisplayMode& m : copy)
        if (!callback(m, context))
            break;
    return DISPLAY_OK;
}

int setdisplaymode(DisplayDevice* device, int width, int height, int bpp, int refresh)
{
    if (!device)
        return DISPLAY_BADPARAMS;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    if (!device->exclusive)
        return DISPLAY_NOEXCLUSIVE;
    bool counted = false;
    for (ModeAttempt& a : attempts)
        if (a.width == width && a.height == height && a.bpp == bpp) {
            a.count++;
            counted = true;
        }
    if (!counted)
        attempts.push_back(ModeAttempt{width, height, bpp, 1});
    for (const ModeAttempt& f : failures)
        if (f.width == 0 || (f.width == width && f.height == height && f.bpp == bpp))
            return DISPLAY_BADMODE;
    for (const DisplayMode& m : device->modes)
        if (m.width == width && m.height == height && m.bpp == bpp && (refresh == 0 || m.refresh == refresh)) {
            device->mode = m;
            device->modeset = true;
            return DISPLAY_OK;
        }
    return DISPLAY_BADMODE;
}

int getdisplaymode(DisplayDevice* device, DisplayMode& mode)
{
    if (!device)
        return DISPLAY_BADPARAMS;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    if (device->modeset) {
        mode = device->mode;
        return DISPLAY_OK;
    }
    int w, h;
    screensize(w, h);
    mode = DisplayMode{w, h, 60, 32, 24, 0, false, false, false};
    return DISPLAY_OK;
}

void restoredisplaymode(DisplayDevice* device)
{
    if (!device)
        return;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    device->modeset = false;
}

int createsurface(DisplayDevice* device, const SurfaceDesc& desc, Surface** surface)
{
    *surface = nullptr;
    if (!device)
        return DISPLAY_BADPARAMS;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    if (desc.caps & SURF_PRIMARY) {
        if (device->primary)
            return DISPLAY_FAILED;
        DisplayMode mode;
        getdisplaymode(device, mode);
        const bool windowed = !device->fullscreen;
        if (!windowed && !device->modeset)
            return DISPLAY_FAILED;
        const int width = windowed && desc.width > 0 ? desc.width : mode.width;
        const int height = windowed && desc.height > 0 ? desc.height : mode.height;
        const PixelFormat format = formatof(mode.bpp, mode.colourbits);
        if ((desc.caps & SURF_FLIP) && (windowed || desc.backbuffers < 1 || desc.backbuffers > 3))
            return DISPLAY_BADPARAMS;
        Surface* primary;
        if (int r = makesurfacelocked(device, desc.caps & ~SURF_BACKBUFFER, width, height, format, &primary))
            return r;
        Surface* last = primary;
        for (int i = 0; (desc.caps & SURF_FLIP) && i < desc.backbuffers; i++) {
            Surface* back;
            makesurfacelocked(device, (desc.caps & ~SURF_PRIMARY) | SURF_BACKBUFFER, width, height, format, &back);
            back->owner = primary;
            last->back = back;
            last = back;
        }
        device->primary = primary;
        *surface = primary;
        return DISPLAY_OK;
    }
    PixelFormat format = desc.format;
    if (format.bpp == 0) {
        if (!device->primary)
            return DISPLAY_BADPARAMS;
        format = device->primary->format;
    } else if (format.bpp != 8 && format.bpp != 16 && format.bpp != 24 && format.bpp != 32) {
        return DISPLAY_BADPARAMS;
    }
    return makesurfacelocked(device, desc.caps, desc.width, desc.height, format, surface);
}

void releasesurface(Surface* surface)
{
    if (!surface)
        return;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    DisplayDevice* d = surface->device;
    std::vector<Surface*> gone{surface};
    if (surface == d->primary) {
        for (Surface* b = surface->back; b && b != surface; b = b->back)
            gone.push_back(b);
        d->primary = nullptr;
    }
    for (Surface* s : gone)
        std::erase_if(d->surfaces, [s](const std::unique_ptr<Surface>& p) { return p.get() == s; });
}

Surface* backbufferof(Surface* primary)
{
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    return primary ? primary->back : nullptr;
}

int describesurface(Surface* surface, SurfaceDesc& desc)
{
    if (!surface)
        return DISPLAY_BADPARAMS;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    desc = SurfaceDesc{surface->caps, surface->width, surface->height, surface->pitch, 0, surface->format};
    for (Surface* b = surface->back; b && b != surface; b = b->back)
        desc.backbuffers++;
    return DISPLAY_OK;
}

int locksurface(Surface* surface, bool wait, uint8_t** bits, int32_t* pitch)
{
    if (!surface)
        return DISPLAY_BADPARAMS;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    if (surface->lost)
        return DISPLAY_SURFACELOST;
    if (surface->locked)
        return wait ? DISPLAY_FAILED : DISPLAY_STILLDRAWING;
    ownbytes(surface);
    surface->blitwhole = false;
    surface->locked = true;
    *bits = surface->memory.data();
    *pitch = surface->pitch;
    return DISPLAY_OK;
}

int unlocksurface(Surface* surface)
{
    if (!surface)
        return DISPLAY_BADPARAMS;
    PresentAfter present;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    if (!surface->locked)
        return DISPLAY_NOTLOCKED;
    surface->locked = false;
    if (onprimary(surface))
        present.ask(surface->device);
    return DISPLAY_OK;
}

bool issurfacelost(Surface* surface)
{
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    return surface && surface->lost;
}

int restoresurface(Surface* surface)
{
    if (!surface)
        return DISPLAY_BADPARAMS;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    if (surface->lost) {
        surface->lost = false;
        surface->lent.reset();
        surface->blitwhole = false;
        std::fill(surface->memory.begin(), surface->memory.end(), 0);
    }
    return DISPLAY_OK;
}

int flipsurface(Surface* primary, bool wait)
{
    if (!primary)
        return DISPLAY_BADPARAMS;
    if (wait)
        waitflipslot();
    PresentAfter present;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    if (!primary->back)
        return DISPLAY_FAILED;
    if (primary->lost)
        return DISPLAY_SURFACELOST;
    // The buffers rotate: the back buffer's memory is shown, the shown one
    // goes to the end of the chain.
    std::vector<Surface*> chain{primary};
    for (Surface* b = primary->back; b && b != primary; b = b->back)
        chain.push_back(b);
    for (Surface* s : chain)
        if (s->locked)
            return DISPLAY_STILLDRAWING;
    for (Surface* s : chain) {
        ownbytes(s);
        s->blitwhole = false;
    }
    std::vector<uint8_t> shown = std::move(primary->memory);
    for (size_t i = 0; i + 1 < chain.size(); i++)
        chain[i]->memory = std::move(chain[i + 1]->memory);
    chain.back()->memory = std::move(shown);
    present.ask(primary->device);
    return DISPLAY_OK;
}

int bltsurface(Surface* dest, const Rect* destrect, Surface* source, const Rect* sourcerect, uint32_t mode)
{
    if (!dest || !source)
        return DISPLAY_BADPARAMS;
    PresentAfter present;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    if (dest->lost || source->lost)
        return DISPLAY_SURFACELOST;
    if (dest->locked || source->locked)
        return DISPLAY_STILLDRAWING;
    if (dest->format.bpp != source->format.bpp)
        return DISPLAY_BADPARAMS;
    const Rect dr = destrect ? *destrect : Rect{0, 0, dest->width, dest->height};
    const Rect sr = sourcerect ? *sourcerect : Rect{0, 0, source->width, source->height};
    if (!rectinside(dr, dest) || !rectinside(sr, source))
        return DISPLAY_BADRECT;
    const int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return DISPLAY_OK;
    const int bytes = bytesof(dest->format);
    const int rotate = static_cast<int>(mode & BLT_ROTATEMASK);
    const bool keyed = (mode & BLT_KEYSOURCE) != 0;
    // Every pixel of the destination is written unless it is keyed or only
    // part of it: then its bytes are not needed back.
    const bool whole = !keyed && dr.left == 0 && dr.top == 0 && dw == dest->width && dh == dest->height;
    ownbytes(source);
    if (whole)
        dest->lent.reset();
    else
        ownbytes(dest);
    dest->blitwhole = whole && dest->device && dest == dest->device->primary;
    // A copy within one surface reads from a snapshot, so overlap is harmless.
    std::vector<uint8_t> snapshot;
    const uint8_t* from = source->memory.data();
    if (source == dest) {
        snapshot = source->memory;
        from = snapshot.data();
    }
    if (rotate == 0 && !keyed && !(mode & (BLT_MIRRORX | BLT_MIRRORY)) && dw == sw && dh == sh) {
        for (int y = 0; y < dh; y++)
            std::memcpy(dest->memory.data() + static_cast<size_t>(dr.top + y) * dest->pitch + dr.left * bytes,
                        from + static_cast<size_t>(sr.top + y) * source->pitch + sr.left * bytes,
                        static_cast<size_t>(dw) * bytes);
    } else {
        const bool sideways = rotate == 1 || rotate == 3;
        for (int v = 0; v < dh; v++)
            for (int u = 0; u < dw; u++) {
                int mu = (mode & BLT_MIRRORX) ? dw - 1 - u : u;
                int mv = (mode & BLT_MIRRORY) ? dh - 1 - v : v;
                // Position in the unrotated picture, in the destination's size.
                const int pw = sideways ? dh : dw, ph = sideways ? dw : dh;
                int px, py;
                switch (rotate) {
                case 1: px = mv; py = ph - 1 - mu; break;
                case 2: px = pw - 1 - mu; py = ph - 1 - mv; break;
                case 3: px = pw - 1 - mv; py = mu; break;
                default: px = mu; py = mv; break;
                }
                const int sx = sr.left + static_cast<int>(static_cast<int64_t>(px) * sw / pw);
                const int sy = sr.top + static_cast<int>(static_cast<int64_t>(py) * sh / ph);
                const uint32_t pixel = readpixel(from + static_cast<size_t>(sy) * source->pitch + sx * bytes, bytes);
                if (keyed && pixel == source->colourkey)
                    continue;
                writepixel(dest->memory.data() + static_cast<size_t>(dr.top + v) * dest->pitch + (dr.left + u) * bytes,
                           bytes, pixel);
            }
    }
    if (onprimary(dest))
        present.ask(dest->device);
    return DISPLAY_OK;
}

int fillsurface(Surface* dest, const Rect* destrect, uint32_t colour)
{
    if (!dest)
        return DISPLAY_BADPARAMS;
    PresentAfter present;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    if (dest->lost)
        return DISPLAY_SURFACELOST;
    if (dest->locked)
        return DISPLAY_STILLDRAWING;
    const Rect r = destrect ? *destrect : Rect{0, 0, dest->width, dest->height};
    if (!rectinside(r, dest))
        return DISPLAY_BADRECT;
    ownbytes(dest);
    dest->blitwhole = false;
    const int bytes = bytesof(dest->format);
    for (int y = r.top; y < r.bottom; y++) {
        uint8_t* row = dest->memory.data() + static_cast<size_t>(y) * dest->pitch;
        for (int x = r.left; x < r.right; x++)
            writepixel(row + x * bytes, bytes, colour);
    }
    if (onprimary(dest))
        present.ask(dest->device);
    return DISPLAY_OK;
}

void setcolourkey(Surface* surface, uint32_t key)
{
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    if (surface)
        surface->colourkey = key;
}

int isblitting(Surface*)
{
    return 0;
}

DisplayPalette* createpalette(DisplayDevice* device, const uint8_t* entries)
{
    if (!device)
        return nullptr;
    auto p = std::make_unique<DisplayPalette>();
    p->device = device;
    if (entries)
        std::memcpy(p->entries, entries, sizeof p->entries);
    else
        std::memset(p->entries, 0, sizeof p->entries);
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    device->palettes.push_back(std::move(p));
    return device->palettes.back().get();
}

int setpaletteentries(DisplayPalette* palette, int first, int count, const uint8_t* entries)
{
    if (!palette || first < 0 || count < 0 || first + count > 256)
        return DISPLAY_BADPARAMS;
    PresentAfter present;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    std::memcpy(palette->entries + first * 4, entries, static_cast<size_t>(count) * 4);
    DisplayDevice* d = palette->device;
    if (d->primary && d->primary->palette == palette)
        present.ask(d);
    return DISPLAY_OK;
}

int getpaletteentries(DisplayPalette* palette, int first, int count, uint8_t* entries)
{
    if (!palette || first < 0 || count < 0 || first + count > 256)
        return DISPLAY_BADPARAMS;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    std::memcpy(entries, palette->entries + first * 4, static_cast<size_t>(count) * 4);
    return DISPLAY_OK;
}

int attachpalette(Surface* surface, DisplayPalette* palette)
{
    if (!surface)
        return DISPLAY_BADPARAMS;
    PresentAfter present;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    surface->palette = palette;
    if (onprimary(surface))
        present.ask(surface->device);
    return DISPLAY_OK;
}

void releasepalette(DisplayPalette* palette)
{
    if (!palette)
        return;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    DisplayDevice* d = palette->device;
    for (auto& s : d->surfaces)
        if (s->palette == palette)
            s->palette = nullptr;
    std::erase_if(d->palettes, [palette](const std::unique_ptr<DisplayPalette>& p) { return p.get() == palette; });
}

namespace {

// 60 frames a second; the last 5% of each frame's lines are the blank.
constexpr int64_t FRAME_US = 16667;

// The display's time runs at the clock's scale, so its refresh does too.
int64_t steadymicroseconds()
{
    return int64_t(steadynanoseconds() / 1000);
}

void sleepmicroseconds(int64_t us)
{
    std::this_thread::sleep_for(std::chrono::nanoseconds(us * 1000 / timescale()));
}

int64_t framemicroseconds()
{
    return steadymicroseconds() % FRAME_US;
}

int64_t linesperframe(int height)
{
    return height + height / 20;
}

std::atomic<bool> pacing{false};
std::atomic<int64_t> lastflipframe{-1};

}

void setflippacing(bool on)
{
    pacing = on;
}

bool flippacing()
{
    return pacing;
}

void waitflipslot()
{
    if (!pacing)
        return;
    const int64_t now = steadymicroseconds();
    const int64_t last = lastflipframe.load();
    if (now / FRAME_US <= last)
        sleepmicroseconds((last + 1) * FRAME_US - now);
    lastflipframe = steadymicroseconds() / FRAME_US;
}

int getscanline(DisplayDevice* device, int* line)
{
    if (!device)
        return DISPLAY_BADPARAMS;
    DisplayMode mode;
    getdisplaymode(device, mode);
    *line = static_cast<int>(framemicroseconds() * linesperframe(mode.height) / FRAME_US);
    return DISPLAY_OK;
}

void waitverticalblank(DisplayDevice* device, bool blank)
{
    DisplayMode mode;
    if (!device || getdisplaymode(device, mode))
        return;
    const int64_t lines = linesperframe(mode.height);
    if (lines <= 0)
        return;
    // The first microsecond of the frame whose line is the first of the blank.
    const int64_t blankstart = (int64_t{mode.height} * FRAME_US + lines - 1) / lines;
    while (inverticalblank(device) != blank) {
        const int64_t now = framemicroseconds();
        const int64_t until = blank ? blankstart - now : FRAME_US - now;
        sleepmicroseconds(until > 0 ? until : 1);
    }
}

bool inverticalblank(DisplayDevice* device)
{
    int line = 0;
    DisplayMode mode;
    if (!device || getscanline(device, &line) || getdisplaymode(device, mode))
        return false;
    return line >= mode.height;
}

void setpresentrequest(DisplayDevice* device, void (*request)())
{
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    if (device)
        device->request = request;
}

void presentprimary(DisplayDevice* device)
{
    if (!device)
        return;
    // One present of a device at a time: its kept picture is converted with
    // the device unlocked.
    std::lock_guard<std::mutex> presenting(device->presentlock);
    PresentedPicture& last = device->presented;
    bool unchanged;
    ChangedRows rows;
    uint64_t before = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(devicelock);
        device->presentpending.store(false);
        Surface* p = device->primary;
        // A primary being drawn into is shown when it is let go.
        if (!p || p->lost || p->locked)
            return;
        // A picture like the last one (a frame redrawn as it was) costs a
        // comparison, not a conversion and a copy into the window.
        rows = samepicture(last, p);
        unchanged = rows.first == rows.end;
        if (!unchanged) {
            before = last.serial;
            keeppicture(last, p);
        }
    }
    std::lock_guard<std::mutex> hold(capturelock);
    if (unchanged && captureddevice == device) {
        if (!windowneedsdrawing(device)) {
            presents.fetch_add(1);
            return;
        }
    } else {
        // The device's bytes, shared: its next picture is kept in others.
        shown.surface = last.surface;
        shown.width = last.width;
        shown.height = last.height;
        shown.pitch = last.pitch;
        shown.bpp = last.bpp;
        shown.colourbits = last.colourbits;
        shown.paletted = last.paletted;
        std::memcpy(shown.palette, last.palette, sizeof shown.palette);
        shown.memory = last.memory;
        shown.serial = last.serial;
        captureddevice = device;
        capturedcurrent = false;
        newpictures.fetch_add(1);
    }
    if (capturingframes())
        keepframe(capturedpicture(), shown.width, shown.height);
    presents.fetch_add(1);
    // A new picture of the device the window shows: its rows that changed.
    if (unchanged)
        drawintowindow(device, shown);
    else
        drawintowindow(device, shown, before, rows);
}

void setdisplaymodes(const DisplayMode* modes, int count)
{
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    modesinjected = modes != nullptr;
    injectedmodes.assign(modes, modes ? modes + count : modes);
}

void faildisplaymode(int width, int height, int bpp)
{
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    failures.push_back(ModeAttempt{width, height, bpp, 0});
}

void clearmodefailures()
{
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    failures.clear();
    attempts.clear();
}

int modeattempts(int width, int height, int bpp)
{
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    for (const ModeAttempt& a : attempts)
        if (a.width == width && a.height == height && a.bpp == bpp)
            return a.count;
    return 0;
}

void losesurfaces(DisplayDevice* device)
{
    if (!device)
        return;
    std::lock_guard<std::recursive_mutex> hold(devicelock);
    for (auto& s : device->surfaces)
        s->lost = true;
}

bool capturedframe(std::vector<uint32_t>& pixels, int& width, int& height)
{
    std::lock_guard<std::mutex> hold(capturelock);
    if (!captureddevice)
        return false;
    pixels = capturedpicture();
    width = shown.width;
    height = shown.height;
    return true;
}

void scalepicture(const uint32_t* picture, int width, int height, uint8_t* pixels, int pitch, int tox, int toy, int tow,
                  int toh)
{
    const auto rowof = [picture, width](int y, uint32_t* out) {
        std::memcpy(out, picture + static_cast<size_t>(y) * static_cast<size_t>(width), static_cast<size_t>(width) * 4);
    };
    scalerows(rowof, width, height, pixels, pitch, tox, toy, tow, toh);
}

uint32_t presentcount()
{
    return presents.load();
}

uint32_t newpicturecount()
{
    return newpictures.load();
}

}
