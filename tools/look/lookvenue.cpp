// The venues: per venue and light the archive with its texture banks and
// stands; the advertising boards; the crowd colours; the trophies; and the
// in-match overlay pictures (the fonts are fegen's).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "look/look.h"
#include "present/pagewrite.h"

namespace look {

namespace {

// The venue palette: entries 1..100 protected (master colours only), 101..
// 245 the theme's own shades, 246..253 the crowd's team colours (rewritten
// per match), 254 shadow, 255 the stadium key colour.
constexpr int THEME = 101;       // seat1, seat2, roof: 16 shades each
// The three theme ramps end at 101 + 3 * 16 - 1 = 148, so this ramp at 160..175 stays clear of
// them and of the crowd's entries from 246.
constexpr int LIGHTS = 160;      // floodlight glow ramp, 16
constexpr int CROWDPALETTE = 246;
constexpr Rgb KEY{12, 12, 0};

// Both stadium banks take their palette from here. Night changes just the theme ramps, so a pixel
// index keeps its meaning in the day and night pictures; whatever else must look darker at night
// has to ask for a darker colour itself.
Palette venuepalette(const VenueTheme& v, bool night)
{
    Palette p{};
    const std::vector<Rgb>& m = masterpalette();
    // 1..15 greys, 16..23 grass, 24..67 seats, roofs and crowd, 68..91 the
    // skies and grounds, the rest repeats.
    std::vector<int> protectedlist;
    for (int i = 1; i < 16; i++)
        protectedlist.push_back(mastergrey(i));
    for (int i = 0; i < 8; i++)
        protectedlist.push_back(masterturf(i * 3 + 4));
    for (int i = 0; i < 44; i++)
        protectedlist.push_back(masterstand(i));
    // Row 10 is left out, so eleven rows give 22 colours and the list holds 15 + 8 + 44 + 22 = 89
    // in all.
    for (int s = 0; s < 12; s++)
        for (int k = 0; k < 2; k++)
            if (s != 10)
                protectedlist.push_back(mastervenue(s, k));
    // Entries count from 1 and the list from 0. Past its end the list starts again: entry 90 reads
    // index 89 % 89 = 0, the first grey.
    for (int i = 1; i <= 100; i++)
        p[size_t(i)] = m[size_t(protectedlist[size_t(i - 1) % protectedlist.size()])];
    const double dim = night ? 0.6 : 1.0;
    const Rgb theme[3] = {v.seat1, v.seat2, v.roof};
    for (int t = 0; t < 3; t++) {
        // The colour is dimmed before its shades are made, so the night ramp still has 16 steps of
        // its own.
        const std::array<Rgb, 16> s = shades(scale(theme[t], dim));
        for (int i = 0; i < 16; i++)
            p[size_t(THEME + t * 16 + i)] = s[size_t(i)];
    }
    // The weight runs from 0 at entry 160 to 1 at entry 175; the floodlight glow takes 160 at its
    // middle and higher entries towards its rim.
    for (int i = 0; i < 16; i++)
        p[size_t(LIGHTS + i)] = mix({255, 250, 200}, {90, 90, 70}, i / 15.0);
    for (int i = 0; i < 8; i++)
        p[size_t(CROWDPALETTE + i)] = scale({200, 200, 200}, 0.5 + i * 0.07);
    p[SHADOW] = {0, 0, 0};
    p[CLEAR] = KEY;
    return p;
}

// Gives the palette index of a shade in ramp t (0 seat1, 1 seat2, 2 roof). The clamp keeps a shade
// inside its own ramp: themepx(0, 18) gives 116, where 119 would already be a seat2 colour. t
// itself is not checked.
uint8_t themepx(int t, int shade)
{
    return uint8_t(THEME + t * 16 + std::clamp(shade, 0, 15));
}

// Entry i (1..100) holding a master colour near the one asked for.
uint8_t nearest(const Palette& p, Rgb c)
{
    // The start value lies far above the largest squared distance of 0..255 channels, 3 * 255 *
    // 255 = 195075, so entry 1 is taken at once.
    int best = 1, bestd = 1 << 30;
    // The search stops at 100 so that a picture can't land on a theme shade, on a crowd colour
    // that changes per match, or on the key.
    for (int i = 1; i <= 100; i++) {
        const int dr = p[size_t(i)].r - c.r, dg = p[size_t(i)].g - c.g, db = p[size_t(i)].b - c.b;
        const int d = dr * dr + dg * dg + db * db;
        // On a tie the lower entry stays, so the repeats from 90 on are not chosen over their
        // first copies.
        if (d < bestd)
            bestd = d, best = i;
    }
    return uint8_t(best);
}

std::vector<uint8_t> stadiumbank(const VenueTheme& v, bool night, int venue)
{
    const Palette pal = venuepalette(v, night);
    // Day and night get different noise, and so a different crowd and skyline: venue 2 has seeds
    // 14 and 15.
    const uint32_t seed = uint32_t(venue * 7 + (night ? 1 : 0));
    Bank b;
    // The crowd: rows of heads over shirts in the home and away colours
    // (entries 246..253), with empty seats showing through.
    Pic crowd(128, 128);
    const uint8_t skins[4] = {nearest(pal, {230, 190, 160}), nearest(pal, {200, 150, 110}),
                              nearest(pal, {150, 100, 70}), nearest(pal, {100, 70, 50})};
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            // Each person fills a cell 6 wide and 8 high, and odd rows shift by half a cell. Pixel
            // (4, 9) is in row 1, column (4 + 3) / 6 = 1, at fx 1, fy 1: part of a head.
            const int row = y / 8, col = (x + (row & 1) * 3) / 6;
            const int fy = y % 8, fx = (x + (row & 1) * 3) % 6;
            // The noise is taken per cell, not per pixel, so one value settles the seat colour,
            // whether somebody sits there, the skin and the shirt.
            const uint8_t who = noise(col, row, seed);
            uint8_t c = themepx(who & 1, 8 + (fy == 7 ? -4 : 0));   // seat
            if (who > 40) {
                if (fy < 3 && fx >= 1 && fx <= 4)
                    c = skins[who & 3];
                else if (fy >= 3 && fy < 7 && fx < 6)
                    c = uint8_t(CROWDPALETTE + ((who >> 2) & 7));
            }
            crowd.at(x, y) = c;
        }
    // The last two numbers place a picture on the page. The rectangles in this bank don't overlap,
    // so a picture that grows needs its neighbours moved.
    b.add("crwd", crowd, pal, 0, 0);
    // Checks of 32 x 32 in the two seat ramps, or ramp 0 alone when both seat colours are equal;
    // each eighth row is darker to part the rows of seats.
    Pic seat(128, 128);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            seat.at(x, y) = themepx(((x / 32 + y / 32) & 1) && v.seat1 != v.seat2 ? 1 : 0, y % 8 == 7 ? 4 : 9);
    b.add("seat", seat, pal, 128, 0);
    Pic wall(64, 64), roof(64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            // The noise varies the brightness between 0.85 and 1.00. Night is multiplied in here
            // because nearest searches entries that are the same by day and night.
            wall.at(x, y) = nearest(pal, scale({150, 150, 150}, (night ? 0.6 : 1.0) * (0.85 + (noise(x, y, 3) % 16) / 100.0)));
            roof.at(x, y) = themepx(2, (x % 16 == 0) ? 5 : 9);
        }
    b.add("wall", wall, pal, 0, 128);
    b.add("roof", roof, pal, 64, 128);
    // Steel lattice with see-through gaps: the page keys out entry 255.
    Pic steel(32, 64, CLEAR);
    // Posts three pixels wide at both sides and two crossing diagonals; y % 32 repeats the cross,
    // so two stand above each other.
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 32; x++)
            if (x < 3 || x > 28 || std::abs((y % 32) - x) < 2 || std::abs((y % 32) - (31 - x)) < 2)
                steel.at(x, y) = nearest(pal, {120, 126, 132});
    b.add("stee", steel, pal, 128, 128, Depth::Eight, keywordline("TRANS"));
    // The scoreboard face: the match draws names and scores over it.
    Pic scor(128, 48, nearest(pal, {20, 20, 20}));
    for (int x = 0; x < 128; x++)
        scor.at(x, 0) = scor.at(x, 47) = nearest(pal, {200, 205, 210});
    b.add("scor", scor, pal, 0, 192);
    if (v.city) {
        Pic city(96, 24, nearest(pal, night ? Rgb{20, 30, 60} : Rgb{110, 160, 230}));
        for (int x = 0; x < 96; x += 8) {
            // Houses are 6 to 21 high, which leaves sky above them in the 24 rows, and 7 wide in
            // steps of 8, which leaves a gap.
            const int h = 6 + int(noise(x, 0, seed) % 16);
            city.rect(x, 24 - h, 7, h, nearest(pal, {90, 96, 104}));
            for (int y = 24 - h + 2; y < 23; y += 3)
                city.set(x + 2, y, night ? uint8_t(LIGHTS) : nearest(pal, {200, 205, 210}));
        }
        b.add("city", city, pal, 128, 192);
    }
    // The in-match panel edges.
    const char* edges[8] = {"adds", "addt", "addu", "addv", "addw", "addx", "addy", "addz"};
    // i % 2 puts the upright bar right or left, i / 4 the level bar at the bottom or top. That
    // makes four corners, each made twice: adds and addu are the same picture.
    for (int i = 0; i < 8; i++) {
        Pic e(16, 16, CLEAR);
        e.rect(i % 2 ? 0 : 12, 0, 4, 16, nearest(pal, {240, 240, 240}));
        e.rect(0, i / 4 ? 0 : 12, 16, 4, nearest(pal, {240, 240, 240}));
        b.add(edges[i], e, pal, 256 + i * 16, 0);
    }
    // A waving club flag: three frames that play back and forth.
    for (int f = 0; f < 3; f++) {
        Pic flag(32, 24);
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 32; x++) {
                // A step of 2.1 is about a third of a full turn, so the three frames spread evenly
                // over the wave. In the top row -1 / 8 truncates to 0, so a negative shift stays
                // in the first stripe.
                const double wave = std::sin(x * 0.3 + f * 2.1) * 2;
                flag.at(x, y) = (y + int(wave)) / 8 % 2 ? uint8_t(CROWDPALETTE) : uint8_t(CROWDPALETTE + 7);
            }
        char name[16];
        std::snprintf(name, sizeof name, "flg%d", f);
        // Animation 1, frame f, shown 24 ticks.
        b.add(name, flag, pal, 256 + f * 32, 16, Depth::Eight, keywordline("TANIM", {1, f, 2}));
    }
    if (night) {
        Pic glow(32, 32, CLEAR);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                // 15.5 is the middle of 32 pixels. The corners lie beyond radius 1 and keep the
                // key colour; inside it int(r * 15) reaches at most 14.
                const double r = std::hypot(x - 15.5, y - 15.5) / 16.0;
                if (r < 1.0)
                    glow.at(x, y) = uint8_t(LIGHTS + std::clamp(int(r * 15), 0, 15));
            }
        b.add("lite", glow, pal, 352, 16, Depth::Eight, keywordline("TRANS"));
    }
    return b.bytes();
}

// The sky's pixels are the same for every venue, as nearest looks at entries 1..100 alone; the
// theme matters just for the palette stored with them.
std::vector<uint8_t> stadium2bank(const VenueTheme& v, bool night)
{
    // The distant backdrop: sky band and the skyline beyond the stands.
    const Palette pal = venuepalette(v, night);
    Bank b;
    Pic sky(64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            sky.at(x, y) = night ? nearest(pal, mix({0, 10, 50}, {31, 40, 67}, y / 63.0))
                                 : nearest(pal, mix({108, 159, 233}, {200, 205, 210}, y / 63.0));
    b.add("skyb", sky, pal, 0, 0);
    return b.bytes();
}

// There must be at least one advert, since the list's size is a divisor. A short list repeats:
// with five names, board 7 shows name 2. Names after the sixteenth are not used.
std::vector<uint8_t> adboardbank(const std::vector<std::string>& adverts)
{
    // Sixteen boards, 128 x 16, two columns: white or coloured ground with
    // the name; entries 0..79 hold their colours.
    Palette pal{};
    const Rgb grounds[8] = {{250, 250, 250}, {200, 30, 30}, {20, 50, 160}, {250, 210, 30},
                            {20, 20, 20},    {30, 140, 60}, {240, 120, 20}, {120, 40, 140}};
    // Ground g owns entries g * 8 to g * 8 + 7, from dark to about full colour; red, g = 1, has
    // 8..15.
    for (int g = 0; g < 8; g++) {
        const std::array<Rgb, 8> s = [&] {
            std::array<Rgb, 8> r{};
            for (int i = 0; i < 8; i++)
                r[size_t(i)] = scale(grounds[g], 0.55 + i * 0.065);
            return r;
        }();
        for (int i = 0; i < 8; i++)
            pal[size_t(g * 8 + i)] = s[size_t(i)];
    }
    for (int i = 0; i < 16; i++)
        pal[size_t(64 + i)] = i < 8 ? Rgb{250, 250, 250} : Rgb{10, 10, 10};
    pal[CLEAR] = KEY;
    Bank b;
    for (int i = 0; i < 16; i++) {
        // The white and yellow grounds need dark lettering: ink 4 stands for the near-black
        // ground's ramp, entry 4 * 8 + 1 = 33. The others take the white at 64.
        const int ground = i % 8, ink = (ground == 0 || ground == 3) ? 4 : 0;
        Pic p(128, 16, uint8_t(ground * 8 + 7));
        for (int x = 0; x < 128; x++)
            p.at(x, 15) = uint8_t(ground * 8 + 2);
        const std::string& name = adverts[size_t(i) % adverts.size()];
        const int w = Pic::textwidth(name, 2);
        // Double size needs the name to fit in 120 pixels, four clear at each side; a longer one
        // is drawn at single size.
        const int sc = w <= 120 ? 2 : 1;
        const int tw = Pic::textwidth(name, sc);
        p.text((128 - tw) / 2, (16 - 7 * sc) / 2, name, uint8_t(ink == 4 ? 4 * 8 + 1 : 64), sc);
        char n[16];
        std::snprintf(n, sizeof n, "ad%02d", i);
        b.add(n, p, pal, (i % 2) * 128, (i / 2) * 16);
    }
    return b.bytes();
}

std::vector<uint8_t> palstad()
{
    // Row c: the crowd in team colour c, eight shades for entries 246..253.
    Palette a{}, b{};
    for (int c = 0; c < 32; c++) {
        const std::array<Rgb, 16> s = shades(kitcolour(c));
        // Two palettes of sixteen rows hold the 32 colours: colour 18 goes to b, row 2, entries
        // 32..47.
        Palette& p = c < 16 ? a : b;
        // A row starts at shade 3, so its first eight entries are shades 3..10; from i = 12 on the
        // last shade repeats.
        for (int i = 0; i < 16; i++)
            p[size_t((c % 16) * 16 + i)] = s[size_t(std::min(15, 3 + i))];
    }
    Bank bank;
    bank.addpalette("0800", a);
    bank.addpalette("0801", b);
    return bank.bytes();
}

// Kind 2 gets silver metal and the others gold, and the model is chosen by kind too. The names
// inside the archive are the same for each kind, so the archive's own name tells them apart.
std::vector<uint8_t> trophyarchive(int kind)
{
    Palette pal{};
    for (int i = 0; i < 16; i++) {
        pal[size_t(i)] = kind == 2 ? scale({200, 200, 210}, 0.4 + i * 0.045) : scale({240, 196, 70}, 0.35 + i * 0.045);
        pal[size_t(16 + i)] = scale({90, 60, 35}, 0.5 + i * 0.04);
    }
    Bank b;
    Pic gold(32, 32), base(32, 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            // The metal must stay in entries 0..15, as the base's brown ramp starts at 16. The
            // base below uses 22..26, with y / 4 drawing its noise out into upright streaks.
            gold.at(x, y) = uint8_t(std::clamp(8 + int(5 * std::sin(x * 0.4)) + (noise(x, y, 4) & 1), 0, 15));
            base.at(x, y) = uint8_t(16 + 6 + (noise(x, y / 4, 5) % 5));
        }
    b.add("trop", gold, pal, 0, 0);
    b.add("tbas", base, pal, 32, 0);
    return bigarchive({{"trophy.pc", writeobjectfile(trophymodel(kind))}, {"trophy.fsh", b.bytes()}});
}

}  // namespace

void venuefiles(const LookInputs& in, FileSet& out)
{
    const std::string dir = "ingame/stadium/";
    for (size_t v = 0; v < in.venues.size(); v++) {
        const VenueTheme& t = in.venues[v];
        // The stands and boards don't depend on the light, so they are built once per venue and
        // copied into both archives.
        std::vector<std::pair<std::string, std::vector<uint8_t>>> standfiles;
        const char* stands[4] = {"stad_n.pc", "stad_s.pc", "stad_w.pc", "stad_e.pc"};
        const char* boards[4] = {"board_n.pc", "board_s.pc", "board_w.pc", "board_e.pc"};
        for (int s = 0; s < 4; s++)
            standfiles.push_back({stands[s], writeobjectfile(standmodel(t, s))});
        for (int s = 0; s < 4; s++)
            standfiles.push_back({boards[s], writeobjectfile(boardside(s))});
        for (int night = 0; night < 2; night++) {
            std::vector<std::pair<std::string, std::vector<uint8_t>>> e;
            e.push_back({"stadium0.fsh", stadiumbank(t, night != 0, int(v))});
            e.push_back({"stadium2.fsh", stadium2bank(t, night != 0)});
            e.insert(e.end(), standfiles.begin(), standfiles.end());
            // The stem is the only part of the name that differs between venues, so stems must be
            // distinct or a later venue replaces an earlier one's archives.
            out[dir + t.stem + "___" + (night ? "n" : "d") + ".big"] = bigarchive(e);
        }
    }
    out[dir + "adboard.big"] = bigarchive({{"adboard0.fsh", adboardbank(in.adverts)}, {"adboard.pc", writeobjectfile(boardring())}});
    out[dir + "palstad.fsh"] = palstad();
    out[dir + "trophy.big"] = trophyarchive(0);
    out[dir + "world.big"] = trophyarchive(1);
    out[dir + "classic.big"] = trophyarchive(2);
}

// ---- overlays ---------------------------------------------------------------------------

void overlayfiles(const LookInputs& in, FileSet& out)
{
    (void)in;
    const Palette pal = masterpadded();
    // These master indices serve directly as pixel values, without a search by nearest, because
    // the pictures carry the padded master palette.
    const uint8_t white = uint8_t(mastergrey(15)), dark = uint8_t(mastergrey(3)), mid = uint8_t(mastergrey(9));
    // On a card the in-match menus pack these pictures into one 256 x 256
    // texture page, each at its place: the buttons in two columns of three,
    // the "VS" beside them, the frames and the pointer below; the teams'
    // flags go below those, from row 126.
    Bank b;
    b.clearalpha = true;
    Pic snik(64, 32, CLEAR);
    // The dark oval goes first; the smaller white one over it leaves a rim three pixels wide.
    snik.ellipse(32, 16, 30, 14, dark);
    snik.ellipse(32, 16, 27, 11, white);
    snik.text(20, 12, "VS", dark, 1);
    b.add("snik", snik, pal, 192, 0);
    const char* frames[] = {"box2", "box6", "box9"};
    for (int i = 0; i < 3; i++) {
        Pic box(32, 32, SHADOW);
        for (int k = 0; k < 32; k++)
            box.at(k, 0) = box.at(k, 31) = box.at(0, k) = box.at(31, k) = white;
        box.rect(1, 1, 30, 2 + i * 2, mid);
        b.add(frames[i], box, pal, 32 * i, 72);
    }
    Pic maus(16, 16, CLEAR);
    // Row y reaches to x = y / 2 + 1, dark at both ends: row 6 is dark at 0 and 4 and white
    // between.
    for (int y = 0; y < 12; y++)
        for (int x = 0; x <= y / 2 + 1 && x < 8; x++)
            maus.at(x, y) = x == 0 || x == y / 2 + 1 || y == 11 ? dark : white;
    b.add("maus", maus, pal, 96, 72);
    for (int i = 1; i <= 6; i++) {
        Pic btn(96, 24, mid);
        for (int k = 0; k < 96; k++)
            btn.at(k, 0) = white, btn.at(k, 23) = dark;
        // The sides are drawn after the top and bottom, so the lower left corner ends white and
        // the upper right one dark.
        for (int k = 0; k < 24; k++)
            btn.at(0, k) = white, btn.at(95, k) = dark;
        char n[16];
        std::snprintf(n, sizeof n, "btn%d", i);
        // btn4 lands at (96, 24). Three rows of 24 end at 72, where the frames begin, and two
        // columns of 96 end at 192, where the "VS" stands.
        b.add(n, btn, pal, 96 * ((i - 1) % 2), 24 * ((i - 1) / 2));
    }
    out["fe/ingame/ingame.fsh"] = b.bytes();
}

}  // namespace look
