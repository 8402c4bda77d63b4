// The pitch's pictures: the misc banks (wear, shadows, lines, nets, flags,
// markers, radar), the turfs, the balls and the era palettes; and the 3D
// objects of the ground (goals, flag, arrow) in models2.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "lib/gfx/shape.h"
#include "look/look.h"
#include "present/pagewrite.h"

namespace look {

namespace {

constexpr double PITCHPI = 3.14159265358979323846;

// The software renderer blends whatever lies behind a net texel of index
// NETBLEND + k (k = 0..6) toward the grass by k + 1 eighths, and leaves the
// other texels of a net out; a card shows the same texels in these entries'
// colour.
constexpr int NETBLEND = 187;

// Misc pictures use the master palette: the "sa00" palette that the
// palette builder protects whole is this one, with the net's entries in
// its padding.
Palette miscpalette()
{
    Palette p = masterpadded();
    static_assert(NETBLEND + 6 < SHADOW);
    for (int k = 0; k < 7; k++)
        p[size_t(NETBLEND + k)] = {238, 238, 238};
    return p;
}

uint8_t grey(int level)
{
    return uint8_t(mastergrey(level));
}
uint8_t turf(int shade)
{
    return uint8_t(masterturf(shade));
}
uint8_t stand(int i)
{
    return uint8_t(masterstand(i));
}
// Seat hues of the master list: 0 red, 1 blue, 2 yellow, 3 green, 4 white,
// 5 purple, 6 orange, 7 slate; shades 0..3.
uint8_t hue(int h, int s)
{
    return stand(h * 4 + s);
}

struct MiscShape {
    std::string name;
    Pic pic;
    bool translucent;
};

Pic blob(int w, int h, bool soft)
{
    Pic p(w, h, CLEAR);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
            const double r = dx * dx + dy * dy;
            if (r <= 1.0 && (!soft || r < 0.7 || ((x + y) & 1)))
                p.at(x, y) = SHADOW;
        }
    return p;
}

Pic ballframe(int size, int frame, int kind)
{
    // A ball turning about its horizontal axis: panels slide down a twelfth
    // of a turn each frame. Kind 0 panels, 1 laced leather, 2 the glowing
    // ball of the cheat.
    Pic p(size, size, CLEAR);
    const double r = size / 2.0 - 0.5;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const double dx = (x + 0.5 - size / 2.0) / r, dy = (y + 0.5 - size / 2.0) / r;
            const double d = dx * dx + dy * dy;
            if (d > 1.0)
                continue;
            const double lat = std::asin(std::clamp(dy, -1.0, 1.0)) + frame * PITCHPI / 6;
            const double lon = std::asin(std::clamp(dx / std::sqrt(std::max(1e-6, 1 - dy * dy)), -1.0, 1.0));
            const int light = int(14 - 6 * d - 3 * (dx + dy));
            uint8_t c;
            if (kind == 0) {
                const bool panel = (int(std::floor(lat / (PITCHPI / 3))) + int(std::floor(lon / (PITCHPI / 4)))) % 2 == 0;
                c = panel ? grey(std::clamp(light, 8, 15)) : grey(std::clamp(light - 11, 1, 4));
            } else if (kind == 1) {
                const bool lace = std::abs(std::fmod(lat + 10 * PITCHPI, PITCHPI)) < 0.12 && std::abs(lon) < 0.3;
                c = lace ? hue(4, 3) : hue(6, std::clamp(light / 5, 0, 2));
            } else {
                c = hue(3, std::clamp(light / 4, 0, 3));
            }
            p.at(x, y) = c;
        }
    return p;
}

std::vector<MiscShape> miscshapes()
{
    std::vector<MiscShape> s;
    char name[16];
    // Goal-mouth wear for the five pitch conditions and the worn overlay.
    for (int i = 0; i <= 5; i++) {
        Pic p(64, 64, CLEAR);
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                const double dx = (x - 32) / 32.0, dy = (y - 32) / 32.0;
                const double r = dx * dx * 1.4 + dy * dy;
                if (r < 0.25 + 0.15 * i && noise(x, y, uint32_t(i)) < 120 + 25 * i)
                    p.at(x, y) = noise(x, y, 9) & 1 ? stand(36 + 3) : turf(4 + (noise(x, y, 3) % 6));
            }
        std::snprintf(name, sizeof name, "dmg%d", i);
        s.push_back({name, p, true});
    }
    s.push_back({"mshd", blob(32, 64, false), true});
    s.push_back({"lshd", blob(16, 64, false), true});
    s.push_back({"msh2", blob(32, 64, true), true});
    s.push_back({"lsh2", blob(16, 64, true), true});
    // "bshad" as the pieces compare it: four bytes.
    s.push_back({"bsha", blob(16, 16, false), true});
    {
        Pic p(16, 16, grey(15));
        s.push_back({"lin1", p, true});
    }
    for (int i = 0; i < 12; i++) {
        std::snprintf(name, sizeof name, "bl%02d", i);
        s.push_back({name, ballframe(16, i, 0), true});
    }
    {
        Pic p(32, 32, CLEAR);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                const double dx = (x - 16) / 12.0, dy = (y - 24) / 20.0;
                if (dx * dx + dy * dy * (1 + dy) < 1.0)
                    p.at(x, y) = dy > 0.2 ? hue(0, 3) : dy > -0.3 ? hue(6, 3) : hue(2, 3);
            }
        s.push_back({"fire", p, true});
    }
    // Nets: white mesh on clear, the deforming panels and the static net
    // ("ball" is the material name the goal models give their nets).
    // The strands blend most where they cross.
    for (const char* n : {"net2", "net3", "ball"}) {
        Pic p(32, 32, CLEAR);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                if (x % 8 == 0 || y % 8 == 0)
                    p.at(x, y) = uint8_t(NETBLEND + (x % 8 == 0 && y % 8 == 0 ? 6 : 5));
        s.push_back({n, p, true});
    }
    s.push_back({"post", Pic(16, 16, grey(15)), false});
    s.push_back({"pole", Pic(8, 32, grey(14)), false});
    {
        Pic p(32, 32, hue(2, 3));
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                if ((x / 8 + y / 8) % 2)
                    p.at(x, y) = hue(0, 3);
        s.push_back({"flag", p, false});
    }
    for (int i = 1; i <= 2; i++) {
        Pic p(16, 16, CLEAR);
        p.ellipse(8, 8, 6 + i, 6 + i, grey(15));
        std::snprintf(name, sizeof name, "dot%d", i);
        s.push_back({name, p, true});
    }
    // Player markers under the feet: rings and arrows in the side colours.
    for (int i = 0; i <= 4; i++) {
        Pic a(32, 32, CLEAR), b(32, 32, CLEAR);
        const uint8_t c = hue(i == 4 ? 4 : i, 3);
        a.ellipse(16, 16, 15, 15, c);
        a.ellipse(16, 16, 11, 11, CLEAR);
        b.ellipse(16, 16, 15, 15, c);
        b.ellipse(16, 16, 13, 13, CLEAR);
        std::snprintf(name, sizeof name, "sa%02d", i);
        s.push_back({name, a, true});
        std::snprintf(name, sizeof name, "sb%02d", i);
        s.push_back({name, b, true});
    }
    for (int i = 0; i <= 3; i++) {
        Pic a(16, 16, CLEAR), b(16, 16, CLEAR);
        for (int y = 0; y < 16; y++)
            for (int x = std::abs(8 - y / 2) ; x < 16 - std::abs(8 - y / 2); x++)
                a.set(x, y, hue(i, 3));
        for (int y = 0; y < 8; y++)
            for (int x = 8 - y; x <= 8 + y; x++)
                b.set(x, y + 4, hue(i, 2));
        std::snprintf(name, sizeof name, "al%02d", i);
        s.push_back({name, a, true});
        std::snprintf(name, sizeof name, "aul%d", i);
        s.push_back({name, b, true});
    }
    {
        Pic b(16, 16, CLEAR), t(16, 16, CLEAR);
        b.ellipse(8, 8, 7, 7, hue(2, 3));
        t.ellipse(8, 8, 7, 7, hue(0, 3));
        t.ellipse(8, 8, 3, 3, grey(15));
        s.push_back({"spb0", b, true});
        s.push_back({"spt3", t, true});
    }
    for (int i = 0; i <= 4; i++) {
        Pic p(32, 32, CLEAR);
        p.ellipse(16, 16, 15 - i, 15 - i, hue(2, 3));
        p.ellipse(16, 16, 12 - i, 12 - i, CLEAR);
        p.rect(15, 0, 2, 32, hue(2, 3));
        p.rect(0, 15, 32, 2, hue(2, 3));
        std::snprintf(name, sizeof name, "tgt%d", i);
        s.push_back({name, p, true});
    }
    {
        Pic a(16, 64, hue(2, 3)), sh(16, 64, SHADOW);
        for (int y = 0; y < 64; y++)
            a.at(0, y) = a.at(15, y) = hue(6, 2);
        s.push_back({"arro", a, true});
        s.push_back({"ashd", sh, true});
    }
    // The radar: the pitch map, the ball, the key of palette indices and the
    // team dots; the tactic icons. The map is drawn with its corner at the
    // radar's and a dot with its corner at the player's point less 4, so the
    // touch and goal lines lie on the picture's edges (180 x 120 apart) and
    // every dot is 9 x 9 with its middle at (4, 4).
    {
        Pic p(181, 121, SHADOW);
        for (int x = 0; x <= 180; x++)
            p.at(x, 0) = p.at(x, 120) = grey(13);
        for (int y = 0; y <= 120; y++)
            p.at(0, y) = p.at(180, y) = p.at(90, y) = grey(13);
        s.push_back({"rpit", p, true});
        s.push_back({"rpi2", p, true});
        Pic ball(9, 9, CLEAR);
        ball.rect(3, 3, 3, 3, grey(15));
        s.push_back({"rbal", ball, true});
        Pic key(16, 1);
        for (int i = 0; i < 16; i++)
            key.at(i, 0) = grey(i);
        s.push_back({"cidx", key, false});
        Pic dot(6, 6, CLEAR);
        dot.ellipse(3, 3, 2, 2, grey(12));
        s.push_back({"rdt0", dot, true});
        s.push_back({"rdt1", dot, true});
    }
    const char* icons[] = {"atak", "thrw", "wing", "offs"};
    for (int i = 0; i < 4; i++) {
        Pic p(64, 58, CLEAR);
        p.rect(2, 2, 60, 54, SHADOW);
        for (int k = 0; k < 3 + i; k++)
            p.ellipse(10 + k * 10, 20 + (k % 2) * 16, 3, 3, hue(4, 3));
        p.line(8, 48, 56, 48 - i * 8, hue(2, 3));
        s.push_back({icons[i], p, true});
    }
    {
        Pic p(16, 24, hue(2, 3));
        s.push_back({"card", p, false});
        Pic a(32, 32, CLEAR);
        a.rect(0, 0, 32, 32, SHADOW);
        a.rect(2, 2, 28, 28, CLEAR);
        s.push_back({"addx", a, true});
        Pic d(128, 32, SHADOW);
        d.text(10, 8, "DEMO", grey(15), 3);
        s.push_back({"Demo", d, true});
    }
    for (const RadarPicture& r : radarpictures())
        s.push_back({r.name, r.pic, true});
    return s;
}

// The misc pictures laid out on the "Misc1" page's 256 x 256 cells.
Bank miscbankof(bool card)
{
    const Palette pal = miscpalette();
    Bank b;
    for (const MiscShape& m : miscshapes()) {
        const Depth d = !card ? Depth::Eight : m.translucent ? Depth::Argb4444 : Depth::Rgb565;
        b.add(m.name, m.pic, pal, 0, 0, d);
    }
    layoutpagebank(b.entries, 256, 256);
    return b;
}

std::vector<uint8_t> miscbank(bool card)
{
    return miscbankof(card).bytes();
}

// Turf: 64 x 64 of mown stripes, light over dark, with grain; the row's
// palette entries 1..28 are the master's grass ramp.
std::vector<uint8_t> turfbank(int variant)
{
    Palette pal{};
    const std::vector<Rgb>& m = masterpalette();
    const int count = variant == 5 ? 24 : 28;
    for (int i = 1; i <= count; i++)
        pal[size_t(i)] = variant == 6 ? m[size_t(masterstand(20 + (i - 1) % 4))] : m[size_t(masterturf(i - 1))];
    // Conditions: 0 lush, 1 firm, 2 normal, 3 worn, 4 dry; 5 the floodlit
    // indoor floor; 6 the cheat's.
    const int base[7] = {14, 12, 13, 10, 17, 12, 0};
    const int stripe[7] = {5, 4, 4, 3, 3, 2, 2};
    Pic t(64, 64), dirt(64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int s = base[variant] + (y < 32 ? stripe[variant] : -stripe[variant]) / 2;
            s += int(noise(x, y, uint32_t(variant) + 50) % 5) - 2;
            if (variant == 3 && noise(x / 3, y / 3, 8) < 40)
                s -= 4;
            t.at(x, y) = uint8_t(1 + std::clamp(s, 0, count - 1));
            const bool bare = noise(x, y, 60) < 150;
            dirt.at(x, y) = bare ? uint8_t(100 + noise(x, y, 61) % 8) : t.get(x, y);
        }
    Palette dirtpal = pal;
    for (int i = 0; i < 8; i++)
        dirtpal[size_t(100 + i)] = scale({150, 112, 70}, 0.7 + 0.05 * i);
    Bank b;
    b.add("TTT1", t, pal, 0, 0);
    b.add("DIRT", dirt, dirtpal, 64, 0);
    b.add("TT01", t, pal, 0, 0, Depth::Rgb565);
    return b.bytes();
}

std::vector<uint8_t> ballbank(int kind)
{
    Palette pal = miscpalette();
    Bank b;
    // The spin frames sit where the misc bank's frames of the same names sit.
    const Bank misc = miscbankof(false);
    char name[16];
    for (int i = 0; i < 12; i++) {
        std::snprintf(name, sizeof name, "bl%02d", i);
        int x = 0, y = 0;
        for (const ShapeBankEntry& e : misc.entries)
            if (e.name == name) {
                const auto* h = reinterpret_cast<const ShapeHeader*>(e.shape.data());
                x = shapeposx(h), y = shapeposy(h);
            }
        b.add(name, ballframe(16, i, kind), pal, x, y);
    }
    return b.bytes();
}

std::vector<uint8_t> palera()
{
    // The source palette and the two old eras: faded warm colours for the
    // 1970s, brown sepia for the 1930s. Entry 255 stays the key.
    const Palette base = miscpalette();
    EraPalettes eras{};
    for (size_t i = 0; i < 256; i++) {
        const Rgb c = base[i];
        const int l = (c.r * 3 + c.g * 6 + c.b) / 10;
        Rgb seventies = mix(c, {uint8_t(std::min(255, l + 30)), uint8_t(l), uint8_t(std::max(0, l - 30))}, 0.3);
        Rgb thirties{uint8_t(std::min(255, l + 24)), uint8_t(std::min(255, l + 6)), uint8_t(std::max(0, l - 22))};
        if (i == CLEAR)
            seventies = thirties = c;
        const Rgb all[3] = {c, seventies, thirties};
        uint8_t(*tables[3])[4] = {eras.base, eras.era1, eras.era2};
        for (int t = 0; t < 3; t++) {
            tables[t][i][0] = all[t].b;
            tables[t][i][1] = all[t].g;
            tables[t][i][2] = all[t].r;
            tables[t][i][3] = 255;
        }
    }
    std::vector<uint8_t> image;
    buildpalerabank(eras, image);
    return image;
}

// The demo match's banner: "DEMO" in white block letters on a red strip,
// one bank a language (the word is the same in every one of ours), 8-bit
// for software and 16-bit for a card.
std::vector<uint8_t> demobank(bool card)
{
    static const char* glyphs[4][7] = {
        {"1110", "1001", "1001", "1001", "1001", "1001", "1110"},
        {"1111", "1000", "1000", "1110", "1000", "1000", "1111"},
        {"10001", "11011", "10101", "10101", "10001", "10001", "10001"},
        {"0110", "1001", "1001", "1001", "1001", "1001", "0110"},
    };
    Palette pal{};
    pal[1] = {150, 24, 24};
    pal[2] = {250, 250, 250};
    pal[3] = {70, 8, 8};
    pal[CLEAR] = {255, 0, 255};
    Pic banner(128, 32, 1);
    for (int x = 0; x < 128; x++)
        banner.at(x, 0) = banner.at(x, 31) = 3;
    constexpr int scale = 3;
    int x0 = 16;
    for (const auto& glyph : glyphs) {
        const int width = int(std::string(glyph[0]).size());
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < width; col++)
                if (glyph[row][col] == '1')
                    for (int dy = 0; dy < scale; dy++)
                        for (int dx = 0; dx < scale; dx++)
                            banner.at(x0 + col * scale + dx, 5 + row * scale + dy) = 2;
        x0 += (width + 1) * scale + 3;
    }
    Bank b;
    b.add("Demo", banner, pal, 0, 0, card ? Depth::Rgb565 : Depth::Eight);
    return b.bytes();
}

}  // namespace

void pitchfiles(const LookInputs& in, FileSet& out)
{
    (void)in;
    const std::string misc = "ingame/misc/";
    out[misc + "misc8.fsh"] = miscbank(false);
    out[misc + "misc16.fsh"] = miscbank(true);
    const char* turfs[7] = {"turfs0p0", "turfs0p1", "turfs0p2", "turfs0p3", "turfs0p4", "flrlite", "turfs999"};
    const int variant[7] = {0, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 7; i++)
        out[misc + turfs[i] + ".PAK"] = packed(turfbank(variant[i]));
    out[misc + "b08_90.fsh"] = ballbank(0);
    out[misc + "b08_30.fsh"] = ballbank(1);
    out[misc + "b08_10.fsh"] = ballbank(2);
    out[misc + "palera.fsh"] = palera();
    char name[32];
    for (int language = 0; language < 8; language++)
        for (int card = 0; card < 2; card++) {
            std::snprintf(name, sizeof name, "demo%d_%s.fsh", language, card ? "16" : "08");
            out[misc + name] = demobank(card != 0);
        }
}

void modelfiles(const LookInputs& in, FileSet& out)
{
    const std::string dir = "ingame/player/models/";
    const char eras[3] = {'9', '7', '3'};
    char name[32];
    for (int e = 0; e < 3; e++) {
        const char* stems[4] = {"HIG", "MED", "LOW", "SHI"};
        const int levels[4] = {2, 1, 0, 2};
        for (int k = 0; k < 4; k++) {
            std::snprintf(name, sizeof name, "%s_%c0.PC", stems[k], eras[e]);
            out[dir + name] = writeobjectfile(bodymodel(in.skeleton, levels[k], e, false));
        }
    }
    out[dir + "SHI_10.PC"] = writeobjectfile(bodymodel(in.skeleton, 2, 0, true));
    out[dir + "shadow.pc"] = writeobjectfile(shadowmodel(in.skeleton));
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    const char* goals[4] = {"net", "net_b", "net_l", "net_r"};
    for (int inner = 0; inner < 2; inner++)
        for (int k = 0; k < 4; k++)
            entries.push_back({std::string(inner ? "in" : "") + goals[k] + ".pc", writeobjectfile(goalmodel(k, inner))});
    entries.push_back({"cflag.pc", writeobjectfile(cornerflag())});
    entries.push_back({"3darrow.pc", writeobjectfile(aimarrow(false))});
    entries.push_back({"arroshad.pc", writeobjectfile(aimarrow(true))});
    out[dir + "models2.PAK"] = packed(bigarchive(entries));
}

}  // namespace look
