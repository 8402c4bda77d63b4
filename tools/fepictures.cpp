// fegen's pictures: a background for each family of screens (a stadium at
// dusk under its floodlights, the pitch and its lines below), a translucent
// title band naming each screen, and the pop-ups' framed panel. All are
// 8-bit pictures with their own palettes (index 255 transparent).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "fekit.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapewrite.h"

namespace {

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Picture {
    int w, h;
    std::vector<uint8_t> px;
    std::vector<uint32_t> palette = std::vector<uint32_t>(256, 0);   // ARGB

    Picture(int width, int height, uint8_t fill) : w(width), h(height), px(size_t(width * height), fill) {}
    void set(int x, int y, uint8_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[size_t(y * w + x)] = c;
    }
    uint8_t get(int x, int y) const { return px[size_t(y * w + x)]; }
    void colour(int index, Rgb c, int alpha = 255)
    {
        auto byte = [](double v) { return uint32_t(std::clamp(int(std::lround(v)), 0, 255)); };
        palette[size_t(index)] = uint32_t(alpha) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
    }
    // A ramp of `count` colours from a to b at `first`.
    void ramp(int first, int count, Rgb a, Rgb b, int alpha = 255)
    {
        for (int i = 0; i < count; i++)
            colour(first + i, mix(a, b, count > 1 ? double(i) / (count - 1) : 0), alpha);
    }
    void fill(int x, int y, int rw, int rh, uint8_t c)
    {
        for (int yy = y; yy < y + rh; yy++)
            for (int xx = x; xx < x + rw; xx++)
                set(xx, yy, c);
    }
    std::vector<uint8_t> shape(uint32_t) const
    {
        std::vector<uint8_t> s = buildshapebytes(SHAPE_8BIT, w, h, px);
        std::vector<uint8_t> entries;
        for (uint32_t c : palette)
            for (int k = 0; k < 4; k++)
                entries.push_back(uint8_t(c >> (8 * k)));   // blue, green, red, alpha
        appendclut(s, CLUT_ARGB, 256, entries);
        return s;
    }
};

std::vector<uint8_t> bank(const std::string& name, const Picture& p)
{
    std::vector<uint8_t> image;
    buildshapebank({{name, p.shape(0)}}, image);
    return image;
}

// Each family's accent: the dusk's glow and the band's edge.
Rgb accentof(const std::string& family)
{
    static const std::map<std::string, Rgb> accents = {
        {"menu", {230, 120, 60}}, {"match", {240, 170, 50}}, {"tour", {200, 70, 90}},   {"team", {70, 170, 120}},
        {"options", {90, 140, 220}}, {"history", {180, 140, 90}}, {"link", {120, 110, 220}}, {"popup", {220, 190, 90}},
        {"ingame", {240, 200, 80}},
    };
    const auto a = accents.find(family);
    return a == accents.end() ? Rgb{200, 200, 200} : a->second;
}

// Palette places of the background.
constexpr int SKY = 0, SKYN = 64, STAND = 64, STANDN = 24, LIT = 88, LITN = 8, GRASS = 96, GRASSN = 32, GLOW = 128,
              GLOWN = 16, LINE = 160, STEEL = 161, LAMP = 162;
constexpr int HORIZON = 190, PITCHTOP = 292;
constexpr double HALO = 90;

// A stadium at dusk: the sky fading to the family's glow at the horizon,
// the stand's dark tiers with lit windows, two floodlight towers and their
// halos, and the pitch in perspective with its stripes and lines.
Picture background(const std::string& family, Rgb accent)
{
    Picture p(640, 480, 0);
    p.ramp(SKY, SKYN, {8, 12, 36}, mix({60, 40, 90}, accent, 0.8));
    p.ramp(STAND, STANDN, {10, 12, 22}, {58, 62, 80});
    p.ramp(LIT, LITN, {120, 110, 80}, {255, 236, 170});
    p.ramp(GRASS, GRASSN, {12, 52, 20}, {70, 150, 60});
    p.ramp(GLOW, GLOWN, mix({8, 12, 36}, accent, 0.35), {255, 255, 235});
    p.colour(LINE, {226, 236, 226});
    p.colour(STEEL, {30, 32, 40});
    p.colour(LAMP, {255, 255, 250});
    p.colour(255, {0, 0, 0}, 0);
    for (int y = 0; y < HORIZON + 40; y++)
        for (int x = 0; x < 640; x++) {
            const double t = std::pow(double(y) / (HORIZON + 40), 1.6);
            p.set(x, y, uint8_t(SKY + std::min(SKYN - 1, int(t * SKYN))));
        }
    // Halos of the lamps, brightest at their heart.
    const int towers[2] = {70, 570};
    for (int tx : towers)
        for (int y = 0; y < HORIZON; y++)
            for (int x = tx - 140; x < tx + 140; x++) {
                const double d = std::hypot((x - tx) / 1.3, y - 62.0);
                if (d < HALO) {
                    const int level = int((1 - d / HALO) * (1 - d / HALO) * GLOWN);
                    if (level > 0 && x >= 0 && x < 640)
                        p.set(x, y, uint8_t(GLOW + std::min(GLOWN - 1, level)));
                }
            }
    // The stand: tiers stepping up from the pitch, a roof line, windows.
    for (int y = HORIZON - 10; y < PITCHTOP; y++) {
        const int tier = (y - (HORIZON - 10)) / 14;
        for (int x = 0; x < 640; x++) {
            const int shade = std::clamp(STANDN - 4 - tier * 3 + ((x / 6 + tier) % 3 == 0 ? 2 : 0), 0, STANDN - 1);
            p.set(x, y, uint8_t(STAND + shade));
        }
    }
    for (int x = 0; x < 640; x++)
        p.set(x, HORIZON - 10, uint8_t(STAND + STANDN - 1));
    uint32_t seed = 2166136261u;
    for (char c : family)
        seed = (seed ^ uint8_t(c)) * 16777619u;
    for (int i = 0; i < 420; i++) {
        seed = seed * 1103515245u + 12345u;
        const int x = int(seed >> 8) % 640, y = HORIZON + 2 + int(seed >> 20) % (PITCHTOP - HORIZON - 8);
        p.set(x, y, uint8_t(LIT + int(seed >> 4) % LITN));
    }
    // The towers and their lamp banks.
    for (int tx : towers) {
        p.fill(tx - 2, 70, 4, PITCHTOP - 70, STEEL);
        p.fill(tx - 26, 48, 52, 22, STEEL);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 6; c++)
                p.fill(tx - 23 + c * 8, 51 + r * 6, 6, 4, LAMP);
    }
    // The pitch: stripes that widen toward the viewer, its lines.
    for (int y = PITCHTOP; y < 480; y++) {
        const double depth = double(y - PITCHTOP) / (480 - PITCHTOP);
        const int stripe = int(std::sqrt(depth) * 9);
        const int base = GRASSN / 3 + int(depth * GRASSN / 2);
        for (int x = 0; x < 640; x++)
            p.set(x, y, uint8_t(GRASS + std::min(GRASSN - 1, base + (stripe % 2 ? 5 : 0))));
    }
    auto line = [&](double x0, double y0, double x1, double y1) {
        const int steps = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; i++) {
            const double t = double(i) / steps;
            const int x = int(std::lround(x0 + (x1 - x0) * t)), y = int(std::lround(y0 + (y1 - y0) * t));
            p.set(x, y, LINE);
            p.set(x, y + 1, LINE);
        }
    };
    line(0, PITCHTOP + 14, 640, PITCHTOP + 14);   // far touchline
    line(320, PITCHTOP + 14, 320, 480);           // halfway line
    for (int i = 0; i < 160; i++) {               // centre circle, flattened by the view
        const double a0 = i * 2 * M_PI / 160, a1 = (i + 1) * 2 * M_PI / 160;
        line(320 + 150 * std::cos(a0), 400 + 52 * std::sin(a0), 320 + 150 * std::cos(a1), 400 + 52 * std::sin(a1));
    }
    line(-40, 480, 60, PITCHTOP + 14);   // the near corners' lines leaning in
    line(680, 480, 580, PITCHTOP + 14);
    return p;
}

constexpr int BANDHEIGHT = 44;
constexpr int BANDTEXT = 1, BANDTEXTN = 15, BANDEDGE = 20, BANDNAME = 21, BANDNAMEN = 15;

// The band: translucent dark with the family's accent along its foot, the
// title large at its left and the screen's list name small at its right.
Picture titleband(const std::string& fontdir, const ScreenTitle& t, int width)
{
    Picture p(width, BANDHEIGHT, 0);
    const Rgb accent = accentof(t.family), dark = mix({6, 10, 28}, accent, 0.15);
    p.colour(0, dark, 0xB8);
    for (int i = 0; i < BANDTEXTN; i++)
        p.colour(BANDTEXT + i, mix(dark, {255, 255, 255}, double(i + 1) / BANDTEXTN), 0xB8 + (0xFF - 0xB8) * (i + 1) / BANDTEXTN);
    p.colour(BANDEDGE, accent);
    for (int i = 0; i < BANDNAMEN; i++)
        p.colour(BANDNAME + i, mix(dark, mix(accent, {255, 255, 255}, 0.5), double(i + 1) / BANDNAMEN), 0xB8 + (0xFF - 0xB8) * (i + 1) / BANDNAMEN);
    p.colour(255, {0, 0, 0}, 0);
    p.fill(0, BANDHEIGHT - 3, width, 3, BANDEDGE);
    std::string upper = t.title;
    for (char& c : upper)
        c = char(std::toupper(uint8_t(c)));
    auto put = [&](const TextImage& image, int x, int y, int first) {
        for (int yy = 0; yy < image.h; yy++)
            for (int xx = 0; xx < image.w; xx++)
                if (const uint8_t v = image.levels[size_t(yy * image.w + xx)])
                    p.set(x + xx, y + yy, uint8_t(first + v - 1));
    };
    put(drawtextimage(fontdir, upper, 32, 26, true, true), 20, 4, BANDTEXT);
    const TextImage name = drawtextimage(fontdir, t.name, 14, 11, false, false);
    put(name, width - name.w - 12, 24, BANDNAME);
    return p;
}

// A pop-up's panel: dark, translucent, framed in the accent.
Picture popuppanel(const std::string& family, int width, int height)
{
    Picture p(width, height, 0);
    const Rgb accent = accentof(family);
    p.colour(0, {14, 18, 40}, 0xD8);
    p.colour(1, accent);
    p.colour(2, mix(accent, {0, 0, 0}, 0.5));
    p.colour(255, {0, 0, 0}, 0);
    for (int k = 0; k < 3; k++) {
        const uint8_t c = uint8_t(k == 1 ? 1 : 2);
        p.fill(k, k, width - 2 * k, 1, c);
        p.fill(k, height - 1 - k, width - 2 * k, 1, c);
        p.fill(k, k, 1, height - 2 * k, c);
        p.fill(width - 1 - k, k, 1, height - 2 * k, c);
    }
    return p;
}

// ---- flags --------------------------------------------------------------------------------

struct FlagDesign {
    std::string pattern;
    Rgb field, second, ring;
};

bool readflags(const std::string& path, std::vector<FlagDesign>& flags)
{
    std::ifstream in(path);
    std::map<std::string, Rgb> colours;
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#')
            continue;
        bool ok = false;
        if (first == "colour") {
            std::string name;
            Rgb c{};
            ok = static_cast<bool>(words >> name >> c.r >> c.g >> c.b);
            colours[name] = c;
        } else {
            std::string pattern, a, b, c;
            ok = static_cast<bool>(words >> pattern >> a >> b >> c) && colours.count(a) && colours.count(b) &&
                 colours.count(c) && std::stoi(first) == int(flags.size());
            if (ok)
                flags.push_back({pattern, colours[a], colours[b], colours[c]});
        }
        if (!ok) {
            std::fprintf(stderr, "fegen: %s:%d: cannot read \"%s\"\n", path.c_str(), number, line.c_str());
            return false;
        }
    }
    return true;
}

// A flag at any size: its pattern in the field and second colours, then a
// ring at its heart; index 255 stays free (transparent).
Picture drawflag(const FlagDesign& f, int w, int h)
{
    Picture p(w, h, 0);
    p.colour(0, f.field);
    p.colour(1, f.second);
    p.colour(2, f.ring);
    p.colour(3, mix(f.field, {0, 0, 0}, 0.45));
    p.colour(255, {0, 0, 0}, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double u = double(x) / w, v = double(y) / h;
            bool second = false;
            if (f.pattern == "quarters")
                second = (u < 0.5) != (v < 0.5);
            else if (f.pattern == "chevron")
                second = u < 0.45 - std::fabs(v - 0.5) * 0.8;
            else if (f.pattern == "border")
                second = u < 0.1 || u > 0.9 || v < 0.14 || v > 0.86;
            else if (f.pattern == "wave")
                second = v > 0.5 + 0.12 * std::sin(u * 2 * M_PI * 1.5);
            else if (f.pattern == "steps")
                second = v > 1.0 - std::floor(u * 4 + 1) / 4.0;
            else if (f.pattern == "wedge")
                second = v > u * 0.8 + 0.2;
            else if (f.pattern == "checks")
                second = (int(u * 6) + int(v * 4)) % 2 == 1;
            else
                second = u + v > 1.0;
            p.set(x, y, uint8_t(second ? 1 : 0));
        }
    const double cx = w / 2.0, cy = h / 2.0, r = h * 0.22;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d < r && d > r * 0.6)
                p.set(x, y, 2);
        }
    for (int x = 0; x < w; x++)
        p.set(x, h - 1, 3);
    for (int y = 0; y < h; y++)
        p.set(w - 1, y, 3);
    return p;
}

// A picture shrunk by whole steps (nearest sample), its palette kept.
Picture shrink(const Picture& big, int w, int h)
{
    Picture p(w, h, 0);
    p.palette = big.palette;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            p.set(x, y, big.get(x * big.w / w, y * big.h / h));
    return p;
}

constexpr int FLAGW = 200, FLAGH = 128, IGFLAGW = 32, IGFLAGH = 20;

// The game-mode icons: a disc of the mode's colour with its emblem, and the
// small "cbit" badge beside them.
Picture modeicon(int index, bool shadowed)
{
    static const Rgb tones[6] = {{200, 60, 80}, {240, 170, 50}, {70, 170, 120}, {90, 140, 220}, {150, 150, 160}, {180, 140, 90}};
    Picture p(48, 48, 255);
    p.colour(0, tones[index]);
    p.colour(1, {250, 250, 245});
    p.colour(2, {0, 0, 0}, 0x70);
    p.colour(255, {0, 0, 0}, 0);
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 48; x++) {
            const double d = std::hypot(x - 22.5, y - 22.5), s = std::hypot(x - 25.5, y - 25.5);
            if (d < 21)
                p.set(x, y, d > 18 ? 1 : 0);
            else if (shadowed && s < 21)
                p.set(x, y, 2);
        }
    // The emblem: a star of index+3 points.
    const int points = index + 3;
    for (int k = 0; k < points; k++) {
        const double a = k * 2 * M_PI / points - M_PI / 2;
        for (double t = 0; t < 12; t += 0.5)
            p.set(int(22.5 + std::cos(a) * t), int(22.5 + std::sin(a) * t), 1);
    }
    return p;
}

// A button in one of its four states (0 normal, 1 under the pointer, 2
// pressed, 3 not available): a rounded bar with a light top edge.
Picture button(int width, int height, int state)
{
    static const Rgb faces[4] = {{28, 44, 96}, {60, 92, 180}, {230, 150, 40}, {60, 60, 70}};
    Picture p(width, height, 255);
    const Rgb face = faces[state];
    p.ramp(0, 16, mix(face, {0, 0, 0}, 0.35), mix(face, {255, 255, 255}, 0.25), state == 3 ? 0xA0 : 0xE8);
    p.colour(16, mix(face, {255, 255, 255}, 0.7));
    p.colour(17, mix(face, {0, 0, 0}, 0.6));
    p.colour(255, {0, 0, 0}, 0);
    const int r = height / 3;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const int cx = std::clamp(x, r, width - 1 - r), cy = std::clamp(y, r, height - 1 - r);
            const double d = std::hypot(x - cx, y - cy);
            if (d > r)
                continue;
            const bool edge = d > r - 1.2 || x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const int shade = state == 2 ? y * 15 / height : 15 - y * 15 / height;
            p.set(x, y, uint8_t(edge ? (y < height / 2 ? 16 : 17) : shade));
        }
    return p;
}

// The match settings' choice buttons ("xxV0" normal, "xxV2" pressed, "xxV1"
// under the pointer): a button with the choice drawn on it, a picture for
// the weather and the time of day, the minutes of a half with a clock face.
enum ChoiceInk : uint8_t { INK_SUN = 20, INK_CLOUD, INK_DARK, INK_WATER, INK_WHITE, INK_BOLT, INK_MOON, INK_TEXT = 32 };

void choicedisc(Picture& p, double cx, double cy, double r, uint8_t ink)
{
    for (int y = int(cy - r); y <= int(cy + r); y++)
        for (int x = int(cx - r); x <= int(cx + r); x++)
            if (std::hypot(x - cx, y - cy) <= r)
                p.set(x, y, ink);
}

void choicecloud(Picture& p, double cx, double cy, uint8_t ink)
{
    choicedisc(p, cx - 8, cy + 2, 6, ink);
    choicedisc(p, cx, cy - 2, 8, ink);
    choicedisc(p, cx + 9, cy + 2, 6, ink);
    p.fill(int(cx - 8), int(cy + 2), 18, 6, ink);
}

void choicesun(Picture& p, double cx, double cy)
{
    for (int k = 0; k < 8; k++) {
        const double a = k * M_PI / 4;
        for (double t = 9; t < 14; t += 0.5)
            p.set(int(cx + std::cos(a) * t), int(cy + std::sin(a) * t), INK_SUN);
    }
    choicedisc(p, cx, cy, 7, INK_SUN);
}

// kind: 'w' weather 0..5, 't' time of day (0 day, 1 night), 'h' half
// length 0..6; state as `button`'s.
Picture choicebutton(const std::string& fontdir, char kind, int value, int state)
{
    Picture p = button(100, 40, state);
    p.colour(INK_SUN, {250, 210, 60});
    p.colour(INK_CLOUD, {220, 224, 232});
    p.colour(INK_DARK, {110, 116, 130});
    p.colour(INK_WATER, {90, 170, 250});
    p.colour(INK_WHITE, {255, 255, 255});
    p.colour(INK_BOLT, {255, 240, 80});
    p.colour(INK_MOON, {240, 236, 200});
    for (int i = 0; i < 15; i++)
        p.colour(uint8_t(INK_TEXT + i), mix({28, 44, 96}, {255, 255, 255}, double(i + 1) / 15));
    const double cx = 50, cy = 18;
    if (kind == 'w') {
        switch (value) {
        case 0:
            choicesun(p, cx, cy + 2);
            break;
        case 1:
            choicesun(p, cx + 8, cy - 2);
            choicecloud(p, cx - 2, cy + 4, INK_CLOUD);
            break;
        default:
            choicecloud(p, cx, cy - 2, value == 5 ? INK_DARK : INK_CLOUD);
            for (int k = 0; k < 5; k++) {
                const int x = int(cx) - 12 + k * 6, y = int(cy) + 10;
                if (value == 2 || (value == 3 && k % 2 == 0) || value == 5)
                    for (int t = 0; t < 6; t++)
                        p.set(x - t / 2, y + t, INK_WATER);
                if (value == 4 || (value == 3 && k % 2 == 1)) {
                    p.fill(x - 2, y + 3, 5, 1, INK_WHITE);
                    p.fill(x, y + 1, 1, 5, INK_WHITE);
                }
            }
            if (value == 5)
                for (int t = 0; t < 12; t++)
                    p.set(int(cx) + 2 - (t < 6 ? t / 2 : 6 - t / 2), int(cy) + 4 + t, INK_BOLT);
        }
    } else if (kind == 't') {
        if (value == 0) {
            choicesun(p, cx, cy + 2);
        } else {
            // A crescent: the moon's disc less a disc beside it.
            for (int y = 0; y < 40; y++)
                for (int x = 0; x < 100; x++)
                    if (std::hypot(x - cx, y - cy - 2) <= 10 && std::hypot(x - cx - 5, y - cy + 2) > 9)
                        p.set(x, y, INK_MOON);
            for (const auto& [x, y] : {std::pair{22, 10}, {74, 8}, {80, 26}, {28, 28}})
                p.set(x, y, INK_WHITE);
        }
    } else {
        static const int minutes[7] = {2, 4, 6, 8, 10, 20, 45};
        // A clock face with a hand at the minutes, and the number beside it.
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 50; x++) {
                const double d = std::hypot(x - 26, y - 20);
                if (d <= 11 && d > 9)
                    p.set(x, y, INK_WHITE);
            }
        const double a = minutes[value] / 60.0 * 2 * M_PI - M_PI / 2;
        for (double t = 0; t < 8; t += 0.5)
            p.set(int(26 + std::cos(a) * t), int(20 + std::sin(a) * t), INK_SUN);
        p.fill(26, 12, 1, 8, INK_WHITE);
        const TextImage n = drawtextimage(fontdir, std::to_string(minutes[value]), 26, 21, true, false);
        for (int y = 0; y < n.h; y++)
            for (int x = 0; x < n.w; x++)
                if (const uint8_t v = n.levels[size_t(y * n.w + x)])
                    p.set(44 + x, 8 + y, uint8_t(INK_TEXT + v - 1));
    }
    return p;
}

// The positions page's marks: a ring round the picked player, and the bias
// gauge beside him, five frames from all defence (0) to all attack (4).
Picture pickring(int width, int height)
{
    Picture p(width, height, 255);
    p.colour(1, {250, 230, 90});
    p.colour(255, {0, 0, 0}, 0);
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const double d = std::hypot((x - cx) / cx, (y - cy) / cy);
            if (d > 0.82 && d <= 1.0)
                p.set(x, y, 1);
        }
    return p;
}

Picture biasgauge(int width, int height, int level)
{
    Picture p(width, height, 0);
    p.colour(0, {20, 24, 40}, 0xC0);
    p.colour(1, mix({80, 140, 240}, {240, 90, 60}, level / 4.0));
    p.colour(255, {0, 0, 0}, 0);
    const int filled = (height - 2) * (level + 1) / 5;
    p.fill(1, height - 1 - filled, width - 2, filled, 1);
    return p;
}

// A tab behind the one on show: a button with its edge towards the shown
// tab lit, so the row of tabs points at it.
Picture tabpicture(bool shownright)
{
    Picture p = button(140, 26, 0);
    const int x = shownright ? 136 : 3;
    for (int y = 6; y < 20; y++)
        p.set(x, y, 16);
    return p;
}

// A translucent panel that menus stand on, framed by a thin light line.
Picture panel(int width, int height)
{
    Picture p(width, height, 0);
    p.colour(0, {8, 12, 30}, 0xA8);
    p.colour(1, {150, 170, 220}, 0xE0);
    p.colour(255, {0, 0, 0}, 0);
    for (int x = 0; x < width; x++)
        p.set(x, 0, 1), p.set(x, height - 1, 1);
    for (int y = 0; y < height; y++)
        p.set(0, y, 1), p.set(width - 1, y, 1);
    return p;
}

// A light sheet that lists and tables in dark text stand on: a gentle fall
// of light from its top edge to its foot, framed by a darker line, so that
// a large sheet does not read as one flat colour.
Picture lightsheet(int width, int height)
{
    Picture p(width, height, 0);
    constexpr int SHADES = 32;
    p.ramp(0, SHADES, {184, 194, 216}, {136, 150, 180});
    p.colour(SHADES, {70, 84, 112});
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            p.set(x, y, uint8_t(y * SHADES / height));
    for (int x = 0; x < width; x++)
        p.set(x, 0, SHADES), p.set(x, height - 1, SHADES);
    for (int y = 0; y < height; y++)
        p.set(0, y, SHADES), p.set(width - 1, y, SHADES);
    return p;
}

// The waiting picture: a translucent panel framed in the link accent, with a
// row of dots under the place of its text.
Picture waitpanel()
{
    constexpr int W = 420, H = 110;
    Picture p = popuppanel("link", W, H);
    p.colour(3, mix(accentof("link"), {255, 255, 255}, 0.4));
    for (int k = 0; k < 5; k++)
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 6; x++)
                if (std::hypot(x - 2.5, y - 2.5) < 3)
                    p.set(W / 2 - 40 + k * 18 + x, H - 26 + y, 3);
    return p;
}

}  // namespace

bool writenamedpictures(Output& out, const std::string& datadir, const std::vector<int>& teams)
{
    const std::string fontdir = datadir + "/fonts";
    std::vector<FlagDesign> flags;
    if (!readflags(datadir + "/flags.txt", flags))
        return false;
    if (flags.size() != 40) {
        std::fprintf(stderr, "fegen: flags.txt holds %zu flags, not 40\n", flags.size());
        return false;
    }
    char name[64];
    for (size_t i = 0; i < flags.size(); i++) {
        std::snprintf(name, sizeof name, "fe/global/f%03zu.fsh", i);
        if (!out.put(name, bank("flag", drawflag(flags[i], FLAGW, FLAGH))))
            return false;
    }
    // The small flags of the in-match menus, one per team: a team past the
    // fortieth takes a flag with its colours swapped, so no two are alike.
    for (size_t i = 0; i < teams.size(); i++) {
        FlagDesign f = flags[i % flags.size()];
        if (i >= flags.size())
            std::swap(f.field, f.second);
        std::snprintf(name, sizeof name, "fe/ingame/igflags/%04d.FSH", teams[i]);
        if (!out.put(name, bank("flag", drawflag(f, IGFLAGW, IGFLAGH))))
            return false;
    }
    // The tournament screens' small flags: one bank, entry n the flag of
    // picture n, which the screens show as frames of an animation.
    std::vector<ShapeBankEntry> smallflags;
    for (size_t i = 0; i < flags.size(); i++) {
        std::snprintf(name, sizeof name, "sf%02zu", i);
        smallflags.push_back({name, drawflag(flags[i], IGFLAGW, IGFLAGH).shape(0)});
    }
    std::vector<uint8_t> smallbank;
    if (!buildshapebank(smallflags, smallbank) || !out.put("fe/feflow11/smflags.fsh", smallbank))
        return false;
    // Classic matches: a stadium of its own era's light, at the flags' size.
    for (int i = 0; i < 8; i++) {
        const Rgb era = mix({200, 150, 80}, {90, 120, 200}, i / 7.0);
        std::snprintf(name, sizeof name, "fe/global/sc%02d.fsh", i);
        if (!out.put(name, bank("clas", shrink(background("classic", era), FLAGW, FLAGH))))
            return false;
    }
    // Backgrounds the screens choose by stadium, stage or page.
    struct Named {
        const char* path;
        int count;
        int first;
    };
    const Named named[] = {{"fe/feflow16/back%02d.fsh", 10, 0}, {"fe/feflow84/back%02d.fsh", 14, 10},
                           {"fe/feflow20/%04d.fsh", 5, 0},      {"fe/feflow82/%04d.fsh", 5, 0},
                           {"fe/feflow81/%04d.fsh", 5, 0}};
    int variant = 0;
    for (const Named& n : named)
        for (int i = 0; i < n.count; i++, variant++) {
            std::snprintf(name, sizeof name, n.path, n.first + i);
            const Rgb glow = mix({240, 120, 60}, {120, 90, 230}, (variant % 12) / 11.0);
            if (!out.put(name, bank("back", background(name, glow))))
                return false;
        }
    const char* single[] = {"fe/feflow52/feflow52.fsh", "fe/feflow83/feflow83.fsh", "fe/feflow80/0000.fsh",
                            "fe/feflow80/1000.fsh",     "fe/feflow80/2000.fsh"};
    for (const char* path : single)
        if (!out.put(path, bank("back", background(path, accentof(std::string(path).find("80") != std::string::npos ? "team" : "match")))))
            return false;
    // The controller screens' devices: frame 2 x class + side (0 facing
    // left, 1 right), a body in the class's colour with its keys or
    // buttons, and an arrow to the side it stands on.
    std::vector<ShapeBankEntry> devices;
    const Rgb bodies[4] = {{200, 200, 210}, {60, 60, 70}, {200, 60, 50}, {60, 140, 210}};
    for (int frame = 0; frame < 8; frame++) {
        const int kind = frame / 2;
        const bool right = frame % 2 != 0;
        Picture d(44, 40, 255);
        d.colour(255, {0, 0, 0}, 0);
        d.colour(1, {20, 20, 25});
        d.colour(2, bodies[kind]);
        d.colour(3, {250, 220, 60});
        d.fill(8, 10, 28, 20, 1);
        d.fill(9, 11, 26, 18, 2);
        for (int k = 0; k < 3 + kind; k++)   // keys or buttons, more for each class
            d.fill(11 + (k % 4) * 6, 13 + (k / 4) * 7, 4, 4, 1);
        for (int i = 0; i < 8; i++)   // the arrow, its point at the picture's edge
            for (int y = 20 - i; y <= 20 + i; y++)
                d.set(right ? 43 - i : i, y, 3);
        std::snprintf(name, sizeof name, "dev%d", frame);
        devices.push_back({name, d.shape(0)});
    }
    std::vector<uint8_t> deviceimage;
    if (!buildshapebank(devices, deviceimage) || !out.put("fe/feflow09/devices.fsh", deviceimage))
        return false;
    // The team pages' pitch picture: a disc for each player, frames 0 and 1
    // an outfield player plain and picked, 2 and 3 the keeper.
    std::vector<ShapeBankEntry> men;
    const Rgb shirts[4] = {{40, 90, 220}, {250, 210, 40}, {40, 170, 70}, {250, 150, 40}};
    for (int i = 0; i < 4; i++) {
        Picture man(16, 16, 255);
        man.colour(255, {0, 0, 0}, 0);
        man.colour(1, {10, 10, 20});
        man.colour(2, shirts[i]);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                const double d = std::hypot(x - 7.5, y - 7.5);
                if (d < 7.5)
                    man.set(x, y, d < 6.2 ? 2 : 1);
            }
        std::snprintf(name, sizeof name, "man%d", i);
        men.push_back({name, man.shape(0)});
    }
    // The squad page's card icons.
    std::vector<ShapeBankEntry> cards;
    const Rgb cardcolours[2] = {{245, 215, 30}, {220, 30, 30}};
    for (int i = 0; i < 2; i++) {
        Picture card(10, 14, 1);
        card.colour(1, cardcolours[i]);
        cards.push_back({i == 0 ? "yell" : "redc", card.shape(0)});
    }
    std::vector<uint8_t> cardimage;
    if (!buildshapebank(cards, cardimage) || !out.put("fe/global/cards.fsh", cardimage))
        return false;
    std::vector<uint8_t> menimage;
    if (!buildshapebank(men, menimage) || !out.put("fe/global/pitchmen.fsh", menimage))
        return false;
    std::vector<ShapeBankEntry> gauge;
    for (int level = 0; level < 5; level++)
        gauge.push_back({std::string("bia") + char('0' + level), biasgauge(16, 24, level).shape(0)});
    std::vector<uint8_t> gaugeimage, ringimage;
    if (!buildshapebank(gauge, gaugeimage) || !out.put("fe/feflow79/bias.fsh", gaugeimage) ||
        !buildshapebank({{"oval", pickring(28, 24).shape(0)}}, ringimage) || !out.put("fe/feflow79/oval.fsh", ringimage))
        return false;
    // The waiting picture of linked machines: a panel in the link screens'
    // accent that the text "waiting" is written across, centred on the screen.
    if (!out.put("fe/feflow86/feflow86.fsh", bank("back", waitpanel())))
        return false;
    // Buttons in their four states ("bt" + size + state n, h, p, d) and
    // panels for every screen to stand its menus on.
    std::vector<ShapeBankEntry> kit;
    const char states[4] = {'n', 'h', 'p', 'd'};
    const int widths[3] = {100, 160, 240};
    for (int size = 0; size < 3; size++)
        for (int state = 0; state < 4; state++)
            kit.push_back({std::string("bt") + char('0' + size) + states[state], button(widths[size], 30, state).shape(0)});
    kit.push_back({"pnls", panel(300, 200).shape(0)});
    kit.push_back({"pnlm", panel(420, 300).shape(0)});
    kit.push_back({"pnll", panel(600, 380).shape(0)});
    std::vector<uint8_t> kitimage;
    if (!buildshapebank(kit, kitimage) || !out.put("fe/global/widgets.fsh", kitimage))
        return false;
    // The light sheets of the tournament's screens, one for each size they
    // use: group cards, the stage pages' two columns, the hub's fixture, the
    // team list and the tables.
    struct Sheet {
        const char* id;
        int w, h;
    };
    const Sheet sheetsizes[] = {{"grpa", 146, 150}, {"grpb", 146, 160}, {"colt", 300, 376}, {"cols", 300, 340},
                                {"hubf", 330, 300}, {"hubs", 260, 200}, {"wide", 624, 380}, {"list", 320, 360},
                                {"team", 270, 320}, {"take", 270, 36},  {"tabl", 600, 376}, {"tabs", 600, 200}, {"grpn", 124, 150}, {"hubv", 260, 140}};
    std::vector<ShapeBankEntry> sheets;
    for (const Sheet& s : sheetsizes)
        sheets.push_back({s.id, lightsheet(s.w, s.h).shape(0)});
    std::vector<uint8_t> sheetimage;
    if (!buildshapebank(sheets, sheetimage) || !out.put("fe/global/sheets.fsh", sheetimage))
        return false;
    // The options grids' rows and sliders: a row in its three states, the
    // slider's bar with its two movement marks, its knob and its locked bar.
    std::vector<ShapeBankEntry> grid;
    const char* rowstates[3] = {"btnn", "btnh", "btnd"};
    for (int state = 0; state < 3; state++)
        grid.push_back({rowstates[state], button(520, 22, state == 2 ? 2 : state).shape(0)});
    grid.push_back({"unsl", button(200, 16, 0).shape(0)});
    grid.push_back({"sllf", button(20, 16, 1).shape(0)});
    grid.push_back({"slrt", button(20, 16, 1).shape(0)});
    grid.push_back({"but1", button(12, 16, 2).shape(0)});
    grid.push_back({"dsbl", button(200, 16, 3).shape(0)});
    std::vector<uint8_t> gridimage;
    if (!buildshapebank(grid, gridimage) || !out.put("fe/global/grid.fsh", gridimage))
        return false;
    // The options screen's tab buttons: "tNhM" is button M while tab N is on
    // show (the shown tab's own button has none), a tab leaning towards the
    // shown one.
    std::vector<ShapeBankEntry> tabs;
    for (int shown = 1; shown <= 4; shown++)
        for (int b = 1; b <= 4; b++)
            if (b != shown)
                tabs.push_back({std::string("t") + char('0' + shown) + 'h' + char('0' + b), tabpicture(b < shown).shape(0)});
    std::vector<uint8_t> tabimage;
    if (!buildshapebank(tabs, tabimage) || !out.put("fe/feflow15/tabs.fsh", tabimage))
        return false;
    // The statistics screen: the yellow and red cards its rows show, and its
    // three mode buttons, each pushed ("..p") and normal ("..n").
    auto card = [](Rgb face) {
        Picture p(8, 12, 0);
        p.colour(0, face);
        p.colour(1, mix(face, {0, 0, 0}, 0.5));
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 8; x++)
                if (x == 0 || y == 0 || x == 7 || y == 11)
                    p.set(x, y, 1);
        return p;
    };
    std::vector<uint8_t> cardsimage;
    if (!buildshapebank({{"yell", card({240, 210, 40}).shape(0)}, {"red ", card({220, 40, 40}).shape(0)}}, cardsimage) ||
        !out.put("fe/feflow82/cards.fsh", cardsimage))
        return false;
    std::vector<ShapeBankEntry> modes;
    for (const char* mode : {"sqd", "tea", "ind"}) {
        modes.push_back({std::string(mode) + "p", button(90, 30, 2).shape(0)});
        modes.push_back({std::string(mode) + "n", button(90, 30, 1).shape(0)});
    }
    std::vector<uint8_t> modesimage;
    if (!buildshapebank(modes, modesimage) || !out.put("fe/feflow82/modes.fsh", modesimage))
        return false;
    // The match settings' choices, shared by the friendly's and practice's
    // settings and the tournament hub.
    std::vector<ShapeBankEntry> choices;
    const char* weathers[6] = {"ho", "cl", "ra", "sl", "sn", "rn"};
    for (int state : {0, 2, 1}) {
        const std::string suffix(1, char('0' + state));
        for (int w = 0; w < 6; w++)
            choices.push_back({weathers[w] + std::string("0") + suffix, choicebutton(fontdir, 'w', w, state).shape(0)});
        choices.push_back({"da0" + suffix, choicebutton(fontdir, 't', 0, state).shape(0)});
        choices.push_back({"ni0" + suffix, choicebutton(fontdir, 't', 1, state).shape(0)});
        for (int h = 0; h < 7; h++)
            choices.push_back({"le" + std::to_string(h) + suffix, choicebutton(fontdir, 'h', h, state).shape(0)});
    }
    std::vector<uint8_t> choiceimage;
    if (!buildshapebank(choices, choiceimage) || !out.put("fe/global/choices.fsh", choiceimage))
        return false;
    // The game-mode icons with their "cbit" badge, plain and shadowed.
    const char* icons[6] = {"velm", "frnd", "trng", "pksh", "mach", "clas"};
    for (int i = 0; i < 6; i++)
        for (int shadowed = 0; shadowed < 2; shadowed++) {
            std::vector<uint8_t> image;
            const Picture badge = shrink(modeicon(i, shadowed), 24, 24);
            if (!buildshapebank({{icons[i], modeicon(i, shadowed).shape(0)}, {"cbit", badge.shape(0)}}, image))
                return false;
            std::snprintf(name, sizeof name, "fe/global/%s%d.fsh", icons[i], shadowed + 1);
            if (!out.put(name, image))
                return false;
        }
    return true;
}

bool readtitles(const std::string& path, std::vector<ScreenTitle>& titles)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "fegen: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        std::istringstream words(line);
        ScreenTitle t;
        if (!(words >> t.name) || t.name[0] == '#')
            continue;
        std::string word;
        words >> t.family;
        while (words >> word)
            t.title += (t.title.empty() ? "" : " ") + word;
        if (t.title.empty() || t.name.size() > 8) {
            std::fprintf(stderr, "fegen: %s:%d: cannot read \"%s\"\n", path.c_str(), number, line.c_str());
            return false;
        }
        titles.push_back(t);
    }
    return true;
}

bool writepictures(Output& out, const std::string& datadir, const std::vector<ScreenTitle>& titles)
{
    std::vector<std::string> families;
    for (const ScreenTitle& t : titles)
        if (t.family != "ingame" && t.family != "popup" &&
            std::find(families.begin(), families.end(), t.family) == families.end())
            families.push_back(t.family);
    for (const std::string& f : families)
        if (!out.put("fe/global/fam_" + f + ".fsh", bank("back", background(f, accentof(f)))))
            return false;
    if (!out.put("fe/global/popup.fsh", bank("back", popuppanel("popup", POPUP_WIDTH, POPUP_HEIGHT))))
        return false;
    for (const ScreenTitle& t : titles) {
        const int width = t.family == "popup" ? POPUP_WIDTH : 640;
        if (!out.put("fe/" + t.name + "/title.fsh", bank("titl", titleband(datadir + "/fonts", t, width))))
            return false;
    }
    return true;
}
