// The look kit: the figures, kits, faces, pitch, goals, venues and textures
// of our own data set, drawn by program. Everything here is a pure function
// of its inputs (no clock, no unseeded randomness), so two runs write the
// same bytes.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lib/gfx/shapewrite.h"
#include "present/objects.h"
#include "present/objwrite.h"

namespace look {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
using Palette = std::array<Rgb, 256>;

// Transparent and shadow entries of every 8-bit picture.
constexpr uint8_t CLEAR = 255;
constexpr uint8_t SHADOW = 254;

// A deterministic hash of a position and a seed, 0..255.
uint8_t noise(int x, int y, uint32_t seed);
Rgb scale(Rgb c, double f);
Rgb mix(Rgb a, Rgb b, double t);

// An 8-bit picture in palette indices.
struct Pic {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Pic() = default;
    Pic(int width, int height, uint8_t fill = 0) : w(width), h(height), px(size_t(width) * size_t(height), fill) {}
    uint8_t& at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    uint8_t get(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    void set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            at(x, y) = c;
    }
    void rect(int x, int y, int rw, int rh, uint8_t c);
    void ellipse(int cx, int cy, int rx, int ry, uint8_t c);
    void line(int x0, int y0, int x1, int y1, uint8_t c);
    // Capital letters, digits and a few signs from a 5 x 7 font, scaled.
    void text(int x, int y, const std::string& s, uint8_t c, int scale = 1);
    static int textwidth(const std::string& s, int scale = 1);
    // Copies a picture in, index CLEAR left out.
    void blit(const Pic& src, int x, int y);
};

// ---- the master palette ----------------------------------------------------------
//
// Every colour that the software palette builder protects in a match comes
// from this one list of at most 200 colours, so that a match never asks for
// more than 255 kept colours; kits and boards may use any colour.
const std::vector<Rgb>& masterpalette();
// Ranges of the master list.
int mastergrey(int level);         // 0..15, black to white
int masterturf(int shade);         // 0..27, dark to light grass
int masterskin(int shade);         // 0..15, the neutral skin ramp
int masterhair(int shade);         // 0..15
int masterstand(int index);        // 0..43, seats, roofs, steel and crowd
int mastervenue(int set, int which);   // venue colour set 0..11 (not 10), sky 0 / ground 1

// The master list as a 256-entry palette (the rest black), 254 the shadow
// and 255 the clear key: the palette of misc and overlay pictures.
Palette masterpadded();
// The kit colours 0..31 as the kit-clash resolver numbers them.
Rgb kitcolour(int index);
// 16 shades of a colour, dark to light.
std::array<Rgb, 16> shades(Rgb base);

// ---- shapes and banks ----------------------------------------------------------------

enum class Depth { Eight, Rgb565, Argb4444 };

struct Bank {
    std::vector<ShapeBankEntry> entries;
    // The clear key's palette entry with alpha 0, so that a card converting
    // the picture to a texture leaves it out as a transparent blit does.
    bool clearalpha = false;
    // An 8-bit picture with its palette attached (BGRA entries), or on a 16-bit
    // bank the same picture converted; translucent shapes go to 4-4-4-4.
    void add(const std::string& name, const Pic& pic, const Palette& pal, int posx = 0, int posy = 0,
             Depth depth = Depth::Eight, const std::string& comment = "");
    // A palette shape: a colour table block of 256 entries on its own.
    void addpalette(const std::string& name, const Palette& pal, uint8_t code = 0x2a);
    std::vector<uint8_t> bytes() const;
};

// The radar's team dots "rpl0", "rpl1" and controller rings "rsp0".."rsp4",
// laid out with the misc pictures.
struct RadarPicture {
    std::string name;
    Pic pic;
};
std::vector<RadarPicture> radarpictures();

// ---- models -----------------------------------------------------------------------

// Bone offsets from data/match/skeleton.txt (bone, parent, x, y, z), and the
// scale the figure is drawn at (the motions are stored at it too).
struct SkeletonBone {
    int parent = -1;
    double x = 0, y = 0, z = 0;
};
struct Skeleton : std::array<SkeletonBone, 16> {
    double scale = 1;
};
bool readskeleton(const std::string& path, Skeleton& out, std::string& error);

// A body level: 2 high, 1 medium, 0 low. era 0..2 ('9', '7', '3'), alien = the
// spaceman of the cheat.
ObjWriteFile bodymodel(const Skeleton& sk, int level, int era, bool alien);
ObjWriteFile shadowmodel(const Skeleton& sk);
// Goal models: kind 0 full, 1 back, 2 left, 3 right; inner = the "innet" ones.
ObjWriteFile goalmodel(int kind, bool inner);
ObjWriteFile cornerflag();
ObjWriteFile aimarrow(bool shadow);
ObjWriteFile trophymodel(int kind);
// The stands of a venue: side 0 n, 1 s, 2 w, 3 e.
struct VenueTheme;
ObjWriteFile standmodel(const VenueTheme& v, int side);
ObjWriteFile boardside(int side);
ObjWriteFile boardring();

// ---- venues and adverts ------------------------------------------------------------------

struct VenueTheme {
    std::string stem;      // four letters
    std::string name;
    Rgb seat1, seat2, roof;
    int tiers = 1;         // 1 or 2
    bool roofed = true;
    bool city = false;     // a city picture on the scoreboard
    bool scoreboard = true;
};
bool readvenues(const std::string& path, std::vector<VenueTheme>& out, std::string& error);
bool readadverts(const std::string& path, std::vector<std::string>& out, std::string& error);

// ---- teams -------------------------------------------------------------------------

struct TeamKits {
    int id = 0;
    std::array<uint8_t, 10> home{}, away{};
};
bool readteamkits(const std::string& path, std::vector<TeamKits>& out, std::string& error);

// ---- the files -------------------------------------------------------------------------

struct LookInputs {
    Skeleton skeleton;
    std::vector<VenueTheme> venues;
    std::vector<std::string> adverts;
    std::vector<TeamKits> teams;
};

// Every file of the kit, by its path under the install tree ("/" separated).
using FileSet = std::map<std::string, std::vector<uint8_t>>;
void modelfiles(const LookInputs& in, FileSet& out);
void kitfiles(const LookInputs& in, FileSet& out);
void pitchfiles(const LookInputs& in, FileSet& out);
void venuefiles(const LookInputs& in, FileSet& out);
void overlayfiles(const LookInputs& in, FileSet& out);

// A kit bank from the ten bytes of a kit group (see the kit-clash resolver).
std::vector<uint8_t> kitbank(const std::array<uint8_t, 10>& group, int variant);
// The colours of a kit's palette: hulg entries 48.. from the kit words.
Palette kitpalette(const std::array<uint8_t, 10>& group);

// Archive and packing helpers.
std::vector<uint8_t> bigarchive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries);
std::vector<uint8_t> packed(const std::vector<uint8_t>& data);

// ---- contact sheets ------------------------------------------------------------------

struct Canvas {
    int w, h;
    std::vector<Rgb> px;
    Canvas(int width, int height, Rgb fill) : w(width), h(height), px(size_t(width) * size_t(height), fill) {}
    void set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    std::vector<uint8_t> ppm() const;
};
// Draws the models (rest pose, flat shaded, in software) and the banks of
// the file set into sheets named after what they show.
void contactsheets(const LookInputs& in, const FileSet& files, std::map<std::string, Canvas>& sheets);
// The bodies: per era (rows) the high, medium and low level, each from the
// front and from the side, in cells of BODYCELL pixels; then the alien and
// the goal, flag and trophy.
constexpr int BODYCELL = 160;
Canvas bodysheet(const LookInputs& in);
// Reads the text sources under the source tree's data folder.
bool readinputs(const std::string& sourcedir, LookInputs& in, std::string& error);
// Every file of the kit.
FileSet lookfiles(const LookInputs& in);

}  // namespace look
