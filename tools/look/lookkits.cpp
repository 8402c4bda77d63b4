// Kits, the jersey palettes, the common body textures and the faces.
//
// A kit bank is 8-bit with one palette, "hulg": entries 0..15 skin and
// 16..31 hair (rewritten per figure from the jersey palettes), 32..47
// neutrals shared by every kit, 48..255 thirteen ramps of the kit's own
// colours. Shirts, shorts and socks lie in the first 128 x 128 cell (the
// body pages); boots and gloves in the next cell (the extra page); the two
// shirt backs, with a plain panel for the number, further down.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lib/gfx/fontwrite.h"
#include "look/look.h"
#include "present/kits.h"

namespace look {

namespace {

// What a kit shows, in kit colour indices.
struct KitLook {
    int style = 0;
    int c1 = 22, c2 = 22, c3 = 22;   // shirt colours
    int s1 = 22, s2 = 22;            // shorts and their trim
    int k1 = 22, k2 = 22;            // socks and their band
    int gloves = 22;
    bool keeper = false, referee = false, alien = false;
};

KitLook lookofgroup(const std::array<uint8_t, 10>& g)
{
    KitLook k;
    k.style = g[0];
    k.c1 = g[1], k.c2 = g[2], k.c3 = g[3];
    k.s1 = g[5], k.s2 = g[4] ? g[6] : g[5];
    k.k1 = g[8], k.k2 = g[7] ? g[9] : g[8];
    return k;
}

// The ramps of the kit palette, in this order from entry 48.
enum Ramp { R_C1, R_C2, R_C3, R_S1, R_S2, R_K1, R_K2, R_NUM1, R_NUM2, R_BOOT, R_BOOTTRIM, R_GLOVE, R_COLLAR, RAMPS };

uint8_t ramp(int r, int shade)
{
    return uint8_t(48 + 16 * r + std::clamp(shade, 0, 15));
}

// Skin and hair ramps stand in until a figure's own rows replace them.
void basepalette(Palette& p)
{
    const std::vector<Rgb>& m = masterpalette();
    for (int i = 0; i < 16; i++) {
        p[size_t(i)] = m[size_t(masterskin(i))];
        p[size_t(16 + i)] = m[size_t(masterhair(i))];
        p[size_t(32 + i)] = m[size_t(mastergrey(i))];
    }
}

// The contrast pair of a shirt colour, as the kit-clash resolver gives it.
int contrastof(int c)
{
    const bool dark = c == 0 || c == 3 || c == 6 || c == 7 || c == 9 || c == 12 || c == 19 || c == 20;
    return dark ? 22 : 20;
}

Palette palettefor(const KitLook& k)
{
    Palette p{};
    basepalette(p);
    const int colours[RAMPS] = {k.c1, k.c2, k.c3, k.s1, k.s2, k.k1, k.k2, contrastof(k.c1), contrastof(contrastof(k.c1)),
                                31,   22,   k.gloves, k.c2};
    for (int r = 0; r < RAMPS; r++) {
        Rgb base = kitcolour(colours[r]);
        if (k.alien && r != R_NUM1 && r != R_NUM2)
            base = mix(base, {70, 210, 90}, 0.5);
        const std::array<Rgb, 16> s = shades(base);
        for (int i = 0; i < 16; i++)
            p[size_t(48 + 16 * r + i)] = s[size_t(i)];
    }
    return p;
}

// Cloth: the ramp's own colour with soft folds and a fine weave.
uint8_t cloth(int r, int x, int y, uint32_t seed)
{
    const int fold = int(std::lround(0.9 * std::sin(x * 0.11 + y * 0.03 + seed)));
    const int weave = (noise(x, y, seed) & 7) == 0 ? -1 : 0;
    return ramp(r, 10 + fold + weave);
}

// The shirt picture for a size: the style's pattern over the whole body,
// a collar at the top; the back keeps a plain panel for the number.
Pic shirt(const KitLook& k, int size, bool back)
{
    Pic p(size, size);
    const int style = k.style;
    // The second colour shows only where the style has one, and in large
    // areas (stripes, hoops, halves) only where the clash test compares it
    // too: elsewhere it stays in trims and narrow marks, so two kits the
    // resolver lets meet never look alike.
    const bool two = k.c2 != k.c1 && kitstylecolours(style) >= 2;
    const bool large = kitstylecheck(style) == 2;
    const bool three = kitstylecolours(style) >= 3;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            int r = R_C1;
            const double fx = double(x) / size, fy = double(y) / size;
            if (k.keeper) {
                if (fy > 0.3 && fy < 0.55)
                    r = R_C2;   // a chest band
            } else if (k.referee) {
                r = R_C1;
            } else if (k.alien) {
                r = (noise(x / 4, y / 4, 99) & 7) == 0 ? R_C2 : R_C1;
            } else if (two && large) {
                switch (style % 3) {
                case 0: r = int(fx * 8) % 2 ? R_C2 : R_C1; break;                // stripes
                case 1: r = int(fy * 7) % 2 ? R_C2 : R_C1; break;                // hoops
                default: r = fx < 0.5 ? R_C1 : R_C2; break;                      // halves
                }
            } else if (two) {
                switch (style % 4) {
                case 0: break;                                                   // plain, trims in colour 2
                case 1: r = std::abs(fx - (1.0 - fy)) < 0.1 ? R_C2 : R_C1; break;    // sash
                case 2: r = fy > 0.3 && fy < 0.4 ? R_C2 : R_C1; break;           // band
                default: r = int(fx * 32) % 8 == 0 ? R_C2 : R_C1; break;         // pinstripes
                }
            }
            if (two && three && k.c3 != k.c1 && k.c3 != k.c2 && r == R_C2 && (int(fx * 32) % 8 == 0))
                r = R_C3;
            p.at(x, y) = cloth(r, x, y, uint32_t(style));
        }
    // Collar: a V at the front, a band at the back, in colour 2 (or the
    // contrast colour on a one-colour shirt).
    const int collar = two ? R_COLLAR : R_NUM2;
    const int c = size / 2, cw = size / 6;
    for (int y = 0; y < size / 5; y++)
        for (int x = c - cw; x <= c + cw; x++) {
            const int d = std::abs(x - c);
            if (!back && d >= cw - y - 1 && d <= cw - y + size / 32)
                p.set(x, y, ramp(collar, 10));
            if (back && y < size / 24 + 1)
                p.set(x, y, ramp(collar, 10));
        }
    if (back && !k.keeper) {
        // The number panel: plain first colour in the middle of the back.
        const int w = size * 5 / 8, h = size / 2;
        for (int y = size / 4; y < size / 4 + h; y++)
            for (int x = (size - w) / 2; x < (size + w) / 2; x++)
                p.at(x, y) = ramp(R_C1, 10);
    }
    if (!back && !k.referee && size >= 32) {
        // A small badge on the chest (the front is mirrored at load).
        const int bx = size * 3 / 4 - size / 16, by = size / 4, br = std::max(2, size / 14);
        p.ellipse(bx, by, br, br + 1, ramp(R_NUM1, 10));
        p.ellipse(bx, by, br - 1, br, ramp(R_C2, 8));
    }
    return p;
}

Pic sleeve(const KitLook& k, int size)
{
    Pic p(size, size);
    const bool halves = kitstylecheck(k.style) == 2 && k.style % 3 == 2 && kitstylecolours(k.style) >= 2;
    const int r = k.keeper || !halves ? R_C1 : R_C2;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            p.at(x, y) = cloth(r, x, y, 7);
    p.rect(0, size - size / 6, size, size / 6, ramp(k.c2 != k.c1 ? R_COLLAR : R_NUM2, 10));   // cuff
    return p;
}

Pic shorts(const KitLook&, int size)
{
    Pic p(size, size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            p.at(x, y) = cloth(R_S1, x, y, 11);
    // A stripe down each side and a hem in the trim colour.
    const int sw = std::max(1, size / 16);
    p.rect(0, 0, sw, size, ramp(R_S2 == R_S1 ? R_NUM2 : R_S2, 10));
    p.rect(size - sw, 0, sw, size, ramp(R_S2, 10));
    p.rect(0, 0, size, std::max(1, size / 12), ramp(R_S2, 9));
    return p;
}

Pic socks(const KitLook& k, int size)
{
    Pic p(size, size);
    (void)k;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            p.at(x, y) = cloth(R_K1, x, y, 13);
    p.rect(0, 0, size, size / 5, ramp(R_K2, 10));           // turned-down top
    p.rect(0, size / 5 + 1, size, std::max(1, size / 16), ramp(R_K2, 8));
    return p;
}

Pic boot(int size)
{
    Pic p(size, size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            p.at(x, y) = ramp(R_BOOT, 8 + (noise(x, y, 5) & 1));
    p.line(size / 4, size / 3, size * 3 / 4, size / 2, ramp(R_BOOTTRIM, 12));   // a stripe
    p.line(size / 4, size / 3 + 1, size * 3 / 4, size / 2 + 1, ramp(R_BOOTTRIM, 12));
    p.rect(0, size - size / 8, size, size / 8, ramp(R_BOOT, 3));                  // sole
    return p;
}

Pic gloves(int size)
{
    Pic p(size, size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            p.at(x, y) = ramp(R_GLOVE, 10 + ((x / 4 + y / 4) & 1));
    p.rect(0, size - size / 5, size, size / 5, ramp(R_NUM1, 8));   // the cuff strap
    return p;
}

}  // namespace

Palette kitpalette(const std::array<uint8_t, 10>& group)
{
    return palettefor(lookofgroup(group));
}

namespace {
std::vector<uint8_t> kitbankof(const KitLook& k)
{
    const Palette pal = palettefor(k);
    Bank b;
    b.add("hjfr", shirt(k, 64, false), pal, 0, 0);
    b.add("hslv", sleeve(k, 32), pal, 64, 0);
    b.add("hsht", shorts(k, 32), pal, 96, 0);
    b.add("hsck", socks(k, 32), pal, 64, 32);
    b.add("mjfr", shirt(k, 32, false), pal, 96, 32);
    b.add("mslv", sleeve(k, 16), pal, 0, 64);
    b.add("msht", shorts(k, 16), pal, 16, 64);
    b.add("msck", socks(k, 16), pal, 32, 64);
    // The low level wears the shirt front all round.
    b.add("ljer", shirt(k, 16, false), pal, 48, 64);
    b.add("lsht", shorts(k, 16), pal, 64, 64);
    b.add("lsck", socks(k, 16), pal, 80, 64);
    b.add("boot", boot(32), pal, 128, 0);
    b.add("glov", gloves(32), pal, 160, 0);
    b.add("hjbk", shirt(k, 128, true), pal, 0, 128);
    b.add("mjbk", shirt(k, 64, true), pal, 128, 128);
    b.addpalette("hulg", pal);
    return b.bytes();
}

KitLook lookofset(const int32_t* w, bool referee)
{
    // Words 3..9 of a keeper or referee set: shirt colours, then the two
    // colour pairs (shorts, socks).
    KitLook k;
    k.c1 = w[3], k.c2 = w[4], k.c3 = w[5];
    k.s1 = w[6], k.s2 = w[7];
    k.k1 = w[8], k.k2 = w[9];
    k.gloves = w[4];
    k.keeper = !referee;
    k.referee = referee;
    return k;
}

// The first six keeper sets of the resolver (keeper kit number modulo 6
// names the file), words 1..15 as it fills them.
constexpr int32_t keepersets[6][16] = {
    {0, 0, 0, 6, 22, 21, 22, 6, 19, 22, 6, 6, 19, 31, 0, 0},   {0, 0, 0, 7, 22, 1, 22, 7, 19, 22, 7, 7, 19, 31, 0, 0},
    {0, 0, 0, 22, 1, 19, 22, 1, 19, 22, 22, 22, 19, 31, 0, 0}, {0, 0, 0, 22, 7, 1, 22, 7, 19, 22, 22, 22, 19, 31, 0, 0},
    {0, 0, 0, 11, 15, 22, 22, 11, 19, 22, 11, 11, 19, 31, 0, 0}, {0, 0, 0, 17, 22, 21, 22, 17, 19, 22, 17, 17, 19, 31, 0, 0},
};
// Referee kits: the plain black of today, and the dark blazer of the 1930s.
constexpr int32_t refereekits[2][16] = {
    {0, 0, 0, 20, 22, 20, 20, 20, 20, 22, 0, 0, 0, 31, 0, 0},
    {0, 0, 0, 12, 22, 12, 20, 20, 20, 20, 0, 0, 0, 31, 0, 0},
};
}  // namespace

std::vector<uint8_t> kitbank(const std::array<uint8_t, 10>& group, int variant)
{
    KitLook k = lookofgroup(group);
    k.alien = variant == 3;
    return kitbankof(k);
}

// ---- the jersey palettes -----------------------------------------------------------------

namespace {
std::vector<uint8_t> paljer(bool alien)
{
    Palette a{}, b{};
    for (int row = 0; row < 32; row++) {
        Rgb base = kitcolour(row);
        if (alien && row >= 23 && row <= 26)
            base = mix({70, 200, 90}, base, 0.3);   // green skin
        const std::array<Rgb, 16> s = shades(base);
        Palette& p = row < 16 ? a : b;
        for (int i = 0; i < 16; i++)
            p[size_t((row % 16) * 16 + i)] = s[size_t(i)];
    }
    Bank bank;
    bank.addpalette("0800", a, 0x22);
    bank.addpalette("0801", b, 0x22);
    bank.addpalette("1600", a, 0x2a);
    bank.addpalette("1601", b, 0x2a);
    return bank.bytes();
}

// ---- common body textures and faces ---------------------------------------------------------

Palette bodypalette()
{
    Palette p{};
    basepalette(p);
    p[CLEAR] = {255, 0, 255};
    p[SHADOW] = {0, 0, 0};
    return p;
}

uint8_t skinpx(int shade)
{
    return uint8_t(std::clamp(shade, 0, 15));
}
uint8_t hairpx(int shade)
{
    return uint8_t(16 + std::clamp(shade, 0, 15));
}
uint8_t greypx(int level)
{
    return uint8_t(32 + std::clamp(level, 0, 15));
}

std::vector<uint8_t> commonbank(int era)
{
    const Palette pal = bodypalette();
    Bank b;
    Pic skin(32, 32), hair(32, 32), hand(16, 16), face(16, 16);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            skin.at(x, y) = skinpx(10 + (noise(x, y, 21) % 3 == 0 ? -1 : 0));
            // Strands run down; older eras keep it darker and oiled.
            hair.at(x, y) = hairpx((era ? 6 : 8) + int(noise(x, y / 6, 22) % 5) - 2);
        }
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            hand.at(x, y) = skinpx(9 + (x + y) % 2);
            face.at(x, y) = y < 5 ? hairpx(7) : skinpx(10);
        }
    face.set(5, 8, greypx(1));
    face.set(10, 8, greypx(1));
    face.rect(6, 12, 4, 1, skinpx(6));
    b.add("skin", skin, pal, 0, 0);
    b.add("hair", hair, pal, 32, 0);
    b.add("hand", hand, pal, 64, 0);
    b.add("lfac", face, pal, 80, 0);
    return b.bytes();
}

// A face part on a picture of the face's size: base faces fill it, hair
// and facial hair are drawn over it with the rest clear.
struct FaceDraw {
    int s;   // picture size: 64 high, 32 medium
    double k() const { return s / 64.0; }
    int X(double v) const { return int(std::lround(v * k())); }
};

Pic baseface(int size, int n)
{
    FaceDraw d{size};
    Pic p(size, size, skinpx(10));
    // The face spans ear to ear across the picture, chin at the bottom,
    // brow at the top. Nine faces: eye spacing, nose and mouth vary.
    const int eye = 9 + n % 3 * 2, eyey = 22 + (n / 3) % 3;
    const int nose = 10 + n % 4 * 2, mouth = 8 + (n * 5) % 3 * 3;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            // Shade towards the sides of the head.
            const double fx = std::abs(x - size / 2.0) / (size / 2.0);
            p.at(x, y) = skinpx(10 - int(fx * fx * 4) + ((noise(x, y, uint32_t(n)) & 7) == 0 ? -1 : 0));
        }
    for (int side = -1; side <= 1; side += 2) {
        const int ex = 32 + side * eye;
        p.ellipse(d.X(ex), d.X(eyey), std::max(1, d.X(4)), std::max(1, d.X(2)), greypx(15));
        p.ellipse(d.X(ex), d.X(eyey), std::max(0, d.X(2)), std::max(0, d.X(2)), greypx(2));
        p.rect(d.X(ex - 5), d.X(eyey - 6), std::max(1, d.X(10)), std::max(1, d.X(2)), hairpx(3));   // brow
        p.rect(d.X(32 + side * 30 - 2), d.X(20), std::max(1, d.X(4)), d.X(14), skinpx(7));         // ears
    }
    p.rect(d.X(31), d.X(eyey + 2), std::max(1, d.X(3)), d.X(nose), skinpx(7));                       // nose
    p.rect(d.X(29), d.X(eyey + 1 + nose), std::max(1, d.X(7)), std::max(1, d.X(2)), skinpx(6));
    p.rect(d.X(32 - mouth / 2), d.X(49), d.X(mouth), std::max(1, d.X(3)), skinpx(5 + n % 2));        // mouth
    return p;
}

Pic hairpart(int size, int n)
{
    FaceDraw d{size};
    Pic p(size, size, CLEAR);
    // Thirteen hairlines: length over the brow and at the sides.
    const int fringe = 4 + (n * 7) % 11, sides = 10 + (n * 5) % 24;
    const int shade = 3 + (n * 3) % 9;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const double fx = std::abs(x - size / 2.0) / (size / 2.0);
            const int reach = d.X(fringe + fx * fx * (sides - fringe));
            if (y < reach && (fx > 0.55 || y < d.X(fringe) + int(noise(x, 0, uint32_t(n)) % 3)))
                p.at(x, y) = hairpx(shade + int(noise(x, y / 3, 40 + uint32_t(n)) % 3) - 1);
        }
    if (n == 0 || n == 11) {
        // Long hair that falls over the ears and cheeks.
        for (int y = 0; y < size * 3 / 4; y++)
            for (int x = 0; x < size; x++)
                if (std::abs(x - size / 2) > size * 21 / 64)
                    p.at(x, y) = hairpx(shade);
    }
    return p;
}

Pic facialhair(int size, int n)
{
    FaceDraw d{size};
    Pic p(size, size, CLEAR);
    const uint8_t c = hairpx(4);
    switch (n) {
    case 0: p.rect(d.X(24), d.X(45), d.X(16), std::max(1, d.X(3)), c); break;   // moustache
    case 1:                                                                        // full beard
        p.rect(d.X(14), d.X(44), d.X(36), d.X(20), c);
        p.rect(d.X(26), d.X(49), d.X(12), std::max(1, d.X(3)), skinpx(5));
        break;
    case 2: p.rect(d.X(27), d.X(53), d.X(10), d.X(11), c); break;                  // goatee
    case 3:                                                                        // stubble
        for (int y = d.X(42); y < size; y++)
            for (int x = d.X(12); x < d.X(52); x++)
                if (noise(x, y, 77) % 3 == 0)
                    p.set(x, y, hairpx(6));
        break;
    case 4:                                                                        // sideburns
        p.rect(d.X(4), d.X(26), d.X(6), d.X(22), c);
        p.rect(d.X(54), d.X(26), d.X(6), d.X(22), c);
        break;
    default:                                                                       // moustache and chin
        p.rect(d.X(24), d.X(45), d.X(16), std::max(1, d.X(3)), c);
        p.rect(d.X(24), d.X(56), d.X(16), d.X(8), c);
        break;
    }
    return p;
}

std::vector<uint8_t> headbank(int size, int era)
{
    const Palette pal = bodypalette();
    Bank b;
    // The face frame: the picture the parts are composed into.
    Pic frame = baseface(size, era % 9);
    b.add(size == 64 ? "hifa" : "mdfa", frame, pal);
    char name[16];
    for (int i = 0; i <= 8; i++) {
        std::snprintf(name, sizeof name, "fa%02d", i);
        b.add(name, baseface(size, i), pal);
    }
    for (int i = 0; i <= 12; i++) {
        std::snprintf(name, sizeof name, "hr%02d", i);
        b.add(name, hairpart(size, i), pal);
    }
    for (int i = 0; i <= 5; i++) {
        std::snprintf(name, sizeof name, "fh%02d", i);
        b.add(name, facialhair(size, i), pal);
    }
    return b.bytes();
}

// ---- shirt numbers ------------------------------------------------------------------

std::vector<uint8_t> numberfont(int height, int era)
{
    // Digits drawn from the 5 x 7 figures, thickened, with an outline; the
    // 1930s numbers are narrower.
    FontSpec f;
    f.bits = 4;
    const int scale = std::max(1, height / 8);
    const int w = 5 * scale + 2 - (era == 2 ? scale : 0), h = 7 * scale + 2;
    f.ascent = h;
    for (int digit = 0; digit <= 9; digit++) {
        Pic p(5 * scale + 2, h, 0);
        p.text(1, 1, std::string(1, char('0' + digit)), 15, scale);
        Pic o = p;
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++)
                if (!p.get(x, y))
                    for (int dy = -1; dy <= 1; dy++)
                        for (int dx = -1; dx <= 1; dx++)
                            if (x + dx >= 0 && y + dy >= 0 && x + dx < p.w && y + dy < p.h && p.get(x + dx, y + dy) == 15)
                                o.at(x, y) = 6;
        FontGlyphSpec g{};
        g.code = uint16_t('0' + digit);
        g.width = w;
        g.height = h;
        g.advance = w + 1;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                g.levels.push_back(o.get(std::min(x, o.w - 1), y));
        f.glyphs.push_back(g);
    }
    return buildfontbytes(f);
}

}  // namespace

// ---- the files -----------------------------------------------------------------------------

void kitfiles(const LookInputs& in, FileSet& out)
{
    const std::string dir = "ingame/player/textures/";
    char name[32];
    for (const TeamKits& t : in.teams) {
        std::snprintf(name, sizeof name, "PK%03dh.FSH", t.id);
        out[dir + name] = kitbank(t.home, 0);
        std::snprintf(name, sizeof name, "PK%03da.FSH", t.id);
        out[dir + name] = kitbank(t.away, 0);
        // The in-match menus' team flags (fe/ingame/igflags) are fegen's: a
        // file with two writers would take its bytes from the build order.
    }
    // The fallbacks for a team without its own files (teams 41 and 32 may be
    // in the database and then wear them as theirs).
    if (!out.count(dir + "PK041h.FSH"))
        out[dir + "PK041h.FSH"] = kitbank({0, 13, 22, 22, 0, 22, 22, 0, 13, 13}, 0);
    if (!out.count(dir + "PK032h.FSH"))
        out[dir + "PK032h.FSH"] = kitbank({1, 5, 22, 22, 0, 20, 20, 0, 5, 5}, 0);

    const char eras[3] = {'9', '7', '3'};
    for (int e = 0; e < 3; e++) {
        for (int k = 0; k < 6; k++) {
            std::snprintf(name, sizeof name, "GK%02d_%c0.FSH", k, eras[e]);
            out[dir + name] = kitbankof(lookofset(keepersets[k], false));
        }
        std::snprintf(name, sizeof name, "RK00_%c0.FSH", eras[e]);
        out[dir + name] = kitbankof(lookofset(refereekits[0], true));
        std::snprintf(name, sizeof name, "COM_%c0.FSH", eras[e]);
        out[dir + name] = commonbank(e);
        std::snprintf(name, sizeof name, "HHIG_%c0.FSH", eras[e]);
        out[dir + name] = headbank(64, e);
        std::snprintf(name, sizeof name, "HMED_%c0.FSH", eras[e]);
        out[dir + name] = headbank(32, e);
    }
    out[dir + "RK01_30.FSH"] = kitbankof(lookofset(refereekits[1], true));
    out[dir + "COM_10.FSH"] = commonbank(3);
    out[dir + "HHIG_10.FSH"] = headbank(64, 3);
    out[dir + "HMED_10.FSH"] = headbank(32, 3);
    // The spacemen of the cheat: both teams, both keepers, the referee.
    const std::array<uint8_t, 10> alien[5] = {{0, 10, 20, 20, 0, 20, 20, 0, 10, 10}, {0, 16, 20, 20, 0, 20, 20, 0, 16, 16},
                                              {0, 8, 20, 20, 0, 20, 20, 0, 8, 8},    {0, 4, 20, 20, 0, 20, 20, 0, 4, 4},
                                              {0, 21, 20, 20, 0, 20, 20, 0, 21, 21}};
    for (int i = 0; i < 5; i++) {
        std::snprintf(name, sizeof name, "PK999%c.FSH", 'a' + i);
        out[dir + name] = kitbank(alien[i], 3);
    }
    out[dir + "paljer.FSH"] = paljer(false);
    out[dir + "paljer10.FSH"] = paljer(true);
    // The names the file slots start with, before the figures choose by era.
    out[dir + "common.fsh"] = out[dir + "COM_90.FSH"];
    out[dir + "hihead.fsh"] = out[dir + "HHIG_90.FSH"];
    out[dir + "medhead.fsh"] = out[dir + "HMED_90.FSH"];
    out[dir + "refkit.fsh"] = out[dir + "RK00_90.FSH"];

    // miscart: the skin colours and the shirt-number fonts.
    {
        Palette pal{};
        const std::vector<Rgb>& m = masterpalette();
        for (int i = 0; i < 16; i++) {
            pal[size_t(i)] = m[size_t(masterskin(i))];
            pal[size_t(16 + i)] = m[size_t(masterhair(i))];
            pal[size_t(32 + i)] = m[size_t(mastergrey(i))];
        }
        Pic swatch(16, 3);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 16; x++)
                swatch.at(x, y) = uint8_t(y * 16 + x);
        Bank skins;
        skins.add("skin", swatch, pal);
        std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
        entries.push_back({"skins.fsh", skins.bytes()});
        for (int e = 0; e < 3; e++) {
            std::snprintf(name, sizeof name, "jnumm%c0.ffn", eras[e]);
            entries.push_back({name, numberfont(16, e)});
            std::snprintf(name, sizeof name, "jnumh%c0.ffn", eras[e]);
            entries.push_back({name, numberfont(32, e)});
        }
        // The names the number items start with.
        entries.push_back({"jnummed.ffn", numberfont(16, 0)});
        entries.push_back({"jnumbig.ffn", numberfont(32, 0)});
        out["ingame/misc/miscart.PAK"] = packed(bigarchive(entries));
    }
}

}  // namespace look
