// picturegen: writes the pictures of the title screens as binary PPMs, for
// shapetool to turn into banks.
//
//   picturegen legal PICTURE               the legal notice shown at start-up
//   picturegen title LANGUAGE PICTURE      the title picture of a language 0..7
//
// Every picture is 640 x 480 of invented content, lettered with the built-in
// font. Red and blue are multiples of 8 and green of 4, so that a 16-bit
// shape holds every colour exactly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lib/core/bytes.h"
#include "lib/gfx/lines.h"
#include "lib/core/memory.h"
#include "lib/gfx/text.h"
#include "lib/core/fatal.h"
#include "lib/core/threads.h"
#include "lib/gfx/wins.h"

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;

struct Colour {
    uint8_t r, g, b;
};

struct Picture {
    std::vector<Colour> pixels = std::vector<Colour>(size_t(WIDTH) * HEIGHT);

    void put(int x, int y, Colour c)
    {
        if (x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT)
            pixels[size_t(y) * WIDTH + size_t(x)] = c;
    }
    void box(int x, int y, int w, int h, Colour c)
    {
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++)
                put(i, j, c);
    }
    bool save(const char* path) const
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << WIDTH << " " << HEIGHT << "\n255\n";
        for (const Colour& c : pixels)
            out.put(char(c.r)).put(char(c.g)).put(char(c.b));
        return bool(out);
    }
};

// The pixels a text covers in the built-in font, cropped to them.
struct TextMask {
    int width = 0, height = 0;
    std::vector<uint8_t> set;
};

TextMask lettering(const char* text)
{
    constexpr int MARGIN = 8;
    const int w = textpixels(text) + 2 * MARGIN, h = 3 * MARGIN;
    TextMask mask;
    WindowRecord* window = createwindow(w, h, 16, 0);
    if (!window)
        return mask;
    setcurrentwindow(window);
    fillrect(0, 0, w, h, 0);
    textcolour(0xFFFF, 0);
    fortextxy(text, MARGIN, MARGIN);
    int minx = w, miny = h, maxx = -1, maxy = -1;
    auto lit = [window](int x, int y) { return readle16(window->base + window->rows[y] + window->columns[x]) != 0; };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (lit(x, y)) {
                minx = x < minx ? x : minx;
                miny = y < miny ? y : miny;
                maxx = x > maxx ? x : maxx;
                maxy = y > maxy ? y : maxy;
            }
    if (maxx >= 0) {
        mask.width = maxx - minx + 1;
        mask.height = maxy - miny + 1;
        for (int y = miny; y <= maxy; y++)
            for (int x = minx; x <= maxx; x++)
                mask.set.push_back(lit(x, y) ? 1 : 0);
    }
    nullwindow();
    freewindow(window);
    return mask;
}

// A text at `scale` times the font's size, centred on x = 320, its top at y;
// with a shadow offset the shadow colour goes under it first.
void letter(Picture& p, const char* text, int y, int scale, Colour c, int shadow = 0, Colour shade = {})
{
    const TextMask m = lettering(text);
    const int left = (WIDTH - m.width * scale) / 2;
    for (int pass = shadow ? 0 : 1; pass < 2; pass++) {
        const int off = pass == 0 ? shadow : 0;
        for (int j = 0; j < m.height; j++)
            for (int i = 0; i < m.width; i++)
                if (m.set[size_t(j) * m.width + i])
                    p.box(left + i * scale + off, y + j * scale + off, scale, scale, pass == 0 ? shade : c);
    }
}

Picture legalpicture()
{
    Picture p;
    const Colour white{248, 248, 248}, grey{160, 160, 160}, gold{248, 200, 64};
    p.box(120, 96, 400, 4, gold);
    letter(p, "VARO: VELMAR", 120, 3, white);
    letter(p, "Copyright (C) 1998 Harrowgate Pixel Works", 176, 2, white);
    letter(p, "All rights reserved.", 204, 2, white);
    letter(p, "Every team, player, stadium and place in this game", 256, 1, grey);
    letter(p, "is invented. Any likeness to real ones is chance.", 272, 1, grey);
    letter(p, "Made by Harrowgate Pixel Works for Velmar Play.", 304, 1, grey);
    p.box(120, 352, 400, 4, gold);
    return p;
}

const char* const LANGUAGES[8] = {"NEDERLANDS", "ENGLISH", "FRANCAIS", "DEUTSCH",
                                  "ITALIANO", "DANSK", "ESPANOL", "SVENSKA"};

Picture titlepicture(int language)
{
    Picture p;
    // A night sky over a striped pitch; the strip at the foot stays dark for
    // the prompt.
    for (int y = 0; y < 300; y++)
        p.box(0, y, WIDTH, 1, Colour{0, uint8_t(y / 20 * 4), uint8_t(64 + y / 20 * 8)});
    for (int y = 300; y < 420; y++)
        p.box(0, y, WIDTH, 1, (y / 20) % 2 ? Colour{32, 136, 48} : Colour{40, 156, 56});
    p.box(0, 360, WIDTH, 2, Colour{232, 232, 232});
    // The logo: a ball, the name and its banner.
    for (int y = -40; y <= 40; y++)
        for (int x = -40; x <= 40; x++)
            if (x * x + y * y <= 1600)
                p.put(320 + x, 340 + y, (x / 14 + y / 14) % 2 ? Colour{24, 24, 24} : Colour{248, 248, 248});
    letter(p, "VARO", 60, 16, Colour{248, 200, 64}, 6, Colour{128, 40, 16});
    p.box(140, 190, 360, 44, Colour{176, 24, 32});
    letter(p, "VELMAR", 197, 4, Colour{248, 248, 248});
    letter(p, LANGUAGES[language], 250, 2, Colour{200, 220, 248});
    return p;
}

int usage()
{
    std::fputs("usage: picturegen legal PICTURE\n"
               "       picturegen title LANGUAGE PICTURE\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Picture picture;
    const char* out = nullptr;
    const bool legal = argc == 3 && std::strcmp(argv[1], "legal") == 0;
    const bool title = argc == 4 && std::strcmp(argv[1], "title") == 0;
    if (!legal && !title)
        return usage();
    const int language = title ? std::atoi(argv[2]) : 0;
    if (language < 0 || language > 7)
        return usage();

    initthreads();
    if (initmemory(STARTUP_ARENA_SIZE) != 1)
        return 1;
    initrow();
    inittextstate();
    setfont(getdefaultfont());
    if (legal) {
        picture = legalpicture();
        out = argv[2];
    } else {
        picture = titlepicture(language);
        out = argv[3];
    }
    if (!picture.save(out)) {
        std::fprintf(stderr, "picturegen: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
