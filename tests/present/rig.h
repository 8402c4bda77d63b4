// The presentation's test rig: a memory display (the software display opened
// headless at 640 x 480 x 8 or 16, with what it presents read back), frames with
// their hash, colour shares and PPM form, goldens kept as 80 x 60 thumbnails
// of block means, the test clock, and the recording driver installed under
// the names the display choice probes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/core/systask.h"
#include "lib/core/threads.h"
#include "lib/core/timer.h"
#include "lib/gfx/display.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/wins.h"
#include "os/clock.h"
#include "os/display.h"
#include "os/waitfor.h"
#include "testarena.h"
#include "scratchfile.h"

namespace rig {

// ---- frames ------------------------------------------------------------------------------

struct Frame {
    std::vector<uint32_t> pixels;   // 0x00RRGGBB
    int width = 0, height = 0;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    uint32_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
};

inline uint64_t framehash(const Frame& f)
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : f.pixels)
        for (int i = 0; i < 3; i++) {
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

// The share (0..1) of the pixels of [x0, x1) x [y0, y1) within `tolerance`
// per channel of the colour.
inline double colourshare(const Frame& f, int x0, int y0, int x1, int y1, uint32_t colour, int tolerance = 0)
{
    int hits = 0, all = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++, all++) {
            const uint32_t p = f.at(x, y);
            bool near = true;
            for (int c = 0; c < 3; c++) {
                const int d = int((p >> (8 * c)) & 0xFF) - int((colour >> (8 * c)) & 0xFF);
                near = near && d <= tolerance && -d <= tolerance;
            }
            hits += near;
        }
    return all ? double(hits) / all : 0.0;
}

inline bool writeppm(const Frame& f, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << f.width << " " << f.height << "\n255\n";
    for (uint32_t p : f.pixels) {
        const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
        out.write(rgb, 3);
    }
    return bool(out);
}

// ---- goldens -------------------------------------------------------------------------------

constexpr int THUMBW = 80, THUMBH = 60;
// Two thumbnails match when no block differs by more than maxdiff in a
// channel and at most smallshare percent of the blocks by more than smalldiff.
struct Tolerance {
    int maxdiff, smalldiff, smallsharepercent;
};
// A frame matches its golden within 6, with at most 1 % of the blocks over 2.
constexpr Tolerance GOLDEN_TOLERANCE{6, 2, 1};

// Means of 8 x 8 blocks of a 640 x 480 frame: 80 x 60 x (r, g, b). The
// loops go through plain pointers: the test programs compile without
// optimisation, and a run compares hundreds of pictures.
inline std::vector<uint8_t> thumbnail(const Frame& f)
{
    std::vector<uint8_t> t(THUMBW * THUMBH * 3);
    const int bw = f.width / THUMBW, bh = f.height / THUMBH;
    const int count = bw * bh;
    const uint32_t* pixels = f.pixels.data();
    uint8_t* out = t.data();
    for (int by = 0; by < THUMBH; by++)
        for (int bx = 0; bx < THUMBW; bx++) {
            int r = 0, g = 0, b = 0;
            for (int y = 0; y < bh; y++) {
                const uint32_t* row = pixels + size_t(by * bh + y) * size_t(f.width) + size_t(bx * bw);
                for (int x = 0; x < bw; x++) {
                    const uint32_t p = row[x];
                    r += (p >> 16) & 0xFF;
                    g += (p >> 8) & 0xFF;
                    b += p & 0xFF;
                }
            }
            *out++ = uint8_t((r + count / 2) / count);
            *out++ = uint8_t((g + count / 2) / count);
            *out++ = uint8_t((b + count / 2) / count);
        }
    return t;
}

inline std::string formatthumbnail(const std::vector<uint8_t>& t)
{
    std::string s = "thumbnail 80 60\n";
    char hex[8];
    for (int y = 0; y < THUMBH; y++) {
        for (int x = 0; x < THUMBW; x++) {
            const uint8_t* p = &t[(y * THUMBW + x) * 3];
            std::snprintf(hex, sizeof hex, "%s%02x%02x%02x", x ? " " : "", p[0], p[1], p[2]);
            s += hex;
        }
        s += '\n';
    }
    return s;
}

inline bool parsethumbnail(const std::string& text, std::vector<uint8_t>& t)
{
    std::istringstream in(text);
    std::string word;
    int w = 0, h = 0;
    if (!(in >> word >> w >> h) || word != "thumbnail" || w != THUMBW || h != THUMBH)
        return false;
    t.assign(THUMBW * THUMBH * 3, 0);
    for (int i = 0; i < THUMBW * THUMBH; i++) {
        if (!(in >> word) || word.size() != 6)
            return false;
        const unsigned long v = std::strtoul(word.c_str(), nullptr, 16);
        t[i * 3] = uint8_t(v >> 16);
        t[i * 3 + 1] = uint8_t(v >> 8);
        t[i * 3 + 2] = uint8_t(v);
    }
    return true;
}

struct GoldenResult {
    bool match = false;
    int over = 0;        // blocks beyond the largest difference allowed
    int small = 0;       // blocks beyond the small difference
    std::string message;
    std::string ppm;     // the frame written here when it did not match
};

inline GoldenResult comparethumbnails(const std::vector<uint8_t>& want, const std::vector<uint8_t>& got,
                                      const Tolerance& tolerance = GOLDEN_TOLERANCE)
{
    GoldenResult r;
    if (want.size() != size_t(THUMBW * THUMBH * 3) || got.size() != want.size()) {
        r.message = "a thumbnail of the wrong size";
        return r;
    }
    const uint8_t* a = want.data();
    const uint8_t* b = got.data();
    for (int i = 0; i < THUMBW * THUMBH * 3; i += 3) {
        int worst = 0;
        for (int c = i; c < i + 3; c++) {
            const int d = a[c] > b[c] ? a[c] - b[c] : b[c] - a[c];
            worst = d > worst ? d : worst;
        }
        r.over += worst > tolerance.maxdiff;
        r.small += worst > tolerance.smalldiff;
    }
    r.match = r.over == 0 && r.small * 100 <= tolerance.smallsharepercent * THUMBW * THUMBH;
    r.message = std::to_string(r.over) + " blocks differ by more than " + std::to_string(tolerance.maxdiff) + ", " +
                std::to_string(r.small) + " by more than " + std::to_string(tolerance.smalldiff);
    return r;
}

inline std::string goldenpath(const std::string& name)
{
    return std::string(VAROVM_PRESENT_GOLDEN_DIR) + "/" + name + ".txt";
}

// Compares a frame with the golden of that name. VAROVM_UPDATE_GOLDEN=1
// writes the frame's thumbnail as the golden instead. A frame that does not
// match is written as a PPM into the test's temporary directory.
inline GoldenResult matchgolden(const Frame& f, const std::string& name)
{
    const std::vector<uint8_t> got = thumbnail(f);
    const char* update = std::getenv("VAROVM_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(goldenpath(name)) << formatthumbnail(got);
        GoldenResult r;
        r.match = true;
        r.message = "golden rewritten";
        return r;
    }
    std::ifstream in(goldenpath(name));
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> want;
    GoldenResult r;
    if (!parsethumbnail(text.str(), want))
        r.message = "no golden " + goldenpath(name) + " (run with VAROVM_UPDATE_GOLDEN=1 to make it)";
    else
        r = comparethumbnails(want, got);
    if (!r.match) {
        r.ppm = scratchfile(name + ".ppm");
        writeppm(f, r.ppm);
        r.message += "; the frame is in " + r.ppm;
    }
    return r;
}

// ---- the memory display ----------------------------------------------------------------------

inline void startlibrary()
{
    ASSERT_TRUE(testarenaup());
}

// The software display, headless, at 640 x 480 x 8 (or 16) with two pages.
class MemoryDisplay {
public:
    // flags: the display's (DISPLAYFLAG_*); the default keeps the back
    // window on a surface of its own, DISPLAYFLAG_BACKLIBRARY in memory.
    bool open(int bpp = 8, uint32_t flags = 0x45)
    {
        libreporterrors = 1;
        displaysettings.flags = flags;
        displaysettings.pages = 2;
        os::setdisplaymodes(nullptr, 0);
        return initgraphics(640, 480, bpp) == 1 && displaysettings.bpp == bpp;
    }
    // A 16-bit (5-6-5) window's pixels as they look: the page on show, or
    // the back window the next picture is drawn into.
    static Frame pixels16(bool back = false)
    {
        Frame f;
        if ((back ? selectbackwindow() : displaywindow()) != 1)
            return f;
        const WindowRecord* w = getcurrentwindowrec();
        if (w->bpp == 16) {
            f.width = w->width;
            f.height = w->height;
            f.pixels.resize(size_t(w->width) * w->height);
            for (int y = 0; y < w->height; y++)
                for (int x = 0; x < w->width; x++) {
                    const uint8_t* p = w->base + w->rows[y] + w->columns[x];
                    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
                    f.at(x, y) = ((v >> 11 & 31) * 255 / 31) << 16 | ((v >> 5 & 63) * 255 / 63) << 8 | (v & 31) * 255 / 31;
                }
        }
        nullwindow();
        return f;
    }
    void close() { restoregraphics(); }

    // The 8-bit indices of the page on show.
    std::vector<uint8_t> indices() const
    {
        std::vector<uint8_t> out;
        if (displaywindow() != 1)
            return out;
        const WindowRecord* w = getcurrentwindowrec();
        out.resize(size_t(w->width) * w->height);
        for (int y = 0; y < w->height; y++)
            for (int x = 0; x < w->width; x++)
                out[size_t(y) * w->width + x] = w->base[w->rows[y] + w->columns[x]];
        nullwindow();
        return out;
    }
    static std::vector<uint32_t> palette()
    {
        std::vector<uint32_t> p(256);
        getpaletteargb(0, 256, p.data());
        return p;
    }
    // What the page on show looks like through the current palette.
    Frame expected() const
    {
        Frame f;
        const std::vector<uint8_t> idx = indices();
        const std::vector<uint32_t> pal = palette();
        f.width = 640;
        f.height = 480;
        f.pixels.resize(idx.size());
        for (size_t i = 0; i < idx.size(); i++)
            f.pixels[i] = pal[idx[i]] & 0xFFFFFF;
        return f;
    }
    // The presented frame, once the window shows what the page and palette
    // say (empty when it never does).
    Frame presented() const
    {
        const Frame want = expected();
        Frame got;
        const bool shown = waitfor(
            [&] { return os::capturedframe(got.pixels, got.width, got.height) && got.pixels == want.pixels; },
            [] { runsystemtasks(0); });
        if (!shown)
            return Frame{};
        return got;
    }
};

// The 8-bit test palette: a grey ramp (index i is i, i, i) with eight bars
// of pure colours at 200..207 (white, yellow, cyan, green, magenta, red,
// blue, black).
inline void setbarspalette()
{
    uint8_t palette[256 * 3];
    for (int i = 0; i < 256; i++)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = uint8_t(i);
    const uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    for (int i = 0; i < 8; i++)
        for (int c = 0; c < 3; c++)
            palette[(200 + i) * 3 + c] = bars[i][c];
    setpalette(0, 256, palette);
    // A table made for an earlier palette would map colours to its indices.
    freeinversepalette();
}

// ---- the test clock -------------------------------------------------------------------------

// The manual clock of the platform, moved on by every tick wait: with the
// timer stopped a wait of n ticks moves it exactly n x 10 ms, at no cost.
class TestClock {
public:
    void start()
    {
        shuttimer();
        os::setmanualclock(true, 1000);
        settickwaithook([](uint32_t missing) { os::advanceclock(missing * 10); });
    }
    void stop()
    {
        settickwaithook(nullptr);
        os::setmanualclock(false, 0);
    }
    static uint32_t ticks() { return os::milliseconds() / 10; }
};

}  // namespace rig
