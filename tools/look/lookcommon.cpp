// The look kit's shared pieces: pictures, the master palette, kit colours,
// shape banks, archives and the text sources.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "lib/gfx/shape.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"
#include "lib/io/pack.h"
#include "lib/io/packwrite.h"
#include "look/look.h"

namespace look {

// Draws pictures made of palette indices, builds the one palette they share, turns both into shape
// banks, archives and packed blocks, and parses the text inputs. A pixel gets its colour only in
// Bank::add, which either looks each index up or appends the palette to the shape. The master
// palette is built once on first use, and the master functions hand out indices into it. The
// readers share readlines and return false with a message naming the file; they fill their output
// as they go, so a failed read can leave it partly filled. The noise is a plain hash, so equal
// inputs repeat exactly.
uint8_t noise(int x, int y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return uint8_t((h ^ (h >> 16)) & 0xFF);
}

Rgb scale(Rgb c, double f)
{
    auto ch = [f](uint8_t v) { return uint8_t(std::clamp(int(std::lround(v * f)), 0, 255)); };
    return {ch(c.r), ch(c.g), ch(c.b)};
}

// At t = 0 the result is a, at t = 1 it is b; 100 towards 200 at 0.25 gives 125. A t outside that
// range extrapolates and is then clamped.
Rgb mix(Rgb a, Rgb b, double t)
{
    auto ch = [t](uint8_t x, uint8_t y) { return uint8_t(std::clamp(int(std::lround(x + (y - x) * t)), 0, 255)); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

// ---- pictures ----------------------------------------------------------------------------

void Pic::rect(int x, int y, int rw, int rh, uint8_t c)
{
    // The loop bounds are clipped to the picture first, because at() is then used directly; a
    // rectangle wholly outside draws nothing.
    for (int j = std::max(0, y); j < std::min(h, y + rh); j++)
        for (int i = std::max(0, x); i < std::min(w, x + rw); i++)
            at(i, j) = c;
}

void Pic::ellipse(int cx, int cy, int rx, int ry, uint8_t c)
{
    // The + 1 in each divisor keeps a zero radius from dividing by zero and lets the outermost row
    // and column count as inside: for rx = 3 the end pixel gives 9/10.
    for (int j = -ry; j <= ry; j++)
        for (int i = -rx; i <= rx; i++)
            if (double(i * i) / double(rx * rx + 1) + double(j * j) / double(ry * ry + 1) <= 1.0)
                set(cx + i, cy + j, c);
}

void Pic::line(int x0, int y0, int x1, int y1, uint8_t c)
{
    // One step per pixel of the longer axis, so the line has no gaps. When both ends coincide n is
    // 0, and the test on n below avoids 0/0 and draws a single dot.
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int k = 0; k <= n; k++) {
        const double t = n ? double(k) / n : 0.0;
        set(int(std::lround(x0 + (x1 - x0) * t)), int(std::lround(y0 + (y1 - y0) * t)), c);
    }
}

namespace {
// 5 x 7 glyphs, one byte a row, bit 4 the left column.
struct Glyph {
    char c;
    // The top row comes first. In 'A' the first row is 14, binary 01110, which lights the three
    // middle columns.
    uint8_t rows[7];
};
constexpr Glyph glyphs[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
    {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},   {'6', {6, 8, 16, 30, 17, 17, 14}},
    {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'.', {0, 0, 0, 0, 0, 12, 12}},      {'!', {4, 4, 4, 4, 4, 0, 4}},
    {'&', {12, 18, 20, 8, 21, 18, 13}},  {'?', {14, 17, 1, 2, 4, 0, 4}},      {'%', {24, 25, 2, 4, 8, 19, 3}},
    {':', {0, 12, 12, 0, 12, 12, 0}},    {'/', {1, 1, 2, 4, 8, 16, 16}},
};
// Lower case is folded to upper, since the table holds only capitals. A character without a glyph,
// the space among them, gives nullptr, which the caller must test.
const Glyph* glyphof(char c)
{
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    for (const Glyph& g : glyphs)
        if (g.c == c)
            return &g;
    return nullptr;
}
}  // namespace

// Each set bit becomes a square of scale by scale pixels drawn through rect, so text running over
// the edge is clipped there. Unlit pixels leave the background as it was.
void Pic::text(int x, int y, const std::string& s, uint8_t c, int scale)
{
    for (char ch : s) {
        if (const Glyph* g = glyphof(ch))
            for (int r = 0; r < 7; r++)
                for (int k = 0; k < 5; k++)
                    if (g->rows[r] & (16 >> k))
                        rect(x + k * scale, y + r * scale, scale, scale, c);
        // The pen moves on even when no glyph was found, which is how a space gets its width: five
        // columns and one of gap.
        x += 6 * scale;
    }
}

// Must agree with the advance in text(). The gap after the last letter is taken off, so two
// letters at scale 1 measure 12 - 1 = 11.
int Pic::textwidth(const std::string& s, int scale)
{
    return s.empty() ? 0 : int(s.size()) * 6 * scale - scale;
}

void Pic::blit(const Pic& src, int x, int y)
{
    // CLEAR pixels of the source are skipped, so whatever lies beneath shows through.
    for (int j = 0; j < src.h; j++)
        for (int i = 0; i < src.w; i++)
            if (src.get(i, j) != CLEAR)
                set(x + i, y + j, src.get(i, j));
}

// ---- the master palette ----------------------------------------------------------------

namespace {
// Two colours for each of the twelve sets, reached through mastervenue(set, which). Several sets
// repeat a colour, and add() gives those repeats one shared index.
constexpr Rgb venuesets[12][2] = {
    {{128, 184, 241}, {76, 114, 49}}, {{108, 159, 233}, {109, 120, 51}}, {{113, 137, 172}, {41, 81, 29}},
    {{161, 168, 183}, {41, 81, 29}},  {{161, 168, 183}, {41, 81, 29}},   {{0, 10, 50}, {68, 102, 44}},
    {{0, 10, 50}, {51, 108, 46}},     {{31, 40, 67}, {39, 77, 28}},      {{106, 114, 128}, {39, 77, 28}},
    {{106, 114, 128}, {39, 77, 28}},  {{0, 0, 0}, {0, 0, 0}},            {{0, 0, 0}, {100, 100, 100}},
};

// The int fields are the index where each ramp starts; venue holds a full index for each colour,
// since those need not be contiguous.
struct Master {
    std::vector<Rgb> colours;
    int grey = 0, turf = 0, skin = 0, hair = 0, stand = 0;
    std::array<std::array<int, 2>, 12> venue{};
    int add(Rgb c)
    {
        // Reuses an equal colour wherever it already stands, even inside a ramp: the black venue
        // entries resolve to index 0.
        for (size_t i = 0; i < colours.size(); i++)
            if (colours[i] == c)
                return int(i);
        colours.push_back(c);
        return int(colours.size() - 1);
    }
};

const Master& master()
{
    // Built once, on the first call. The ramps use push_back and not add(), because merging a
    // duplicate would shorten a ramp and shift the offsets that the accessors rely on.
    static const Master m = [] {
        Master r;
        r.colours.push_back({0, 0, 0});
        r.grey = 0;
        // Steps of 17 run from 17 up to exactly 255 at i = 15, completing sixteen greys with the
        // black at index 0.
        for (int i = 1; i < 16; i++)
            r.colours.push_back({uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)});
        r.turf = int(r.colours.size());
        for (int i = 0; i < 28; i++) {
            // Dividing by 27 and not 28 makes the last of the 28 shades land exactly on the
            // lighter end colour.
            const double t = i / 27.0;
            r.colours.push_back(mix({34, 72, 26}, {128, 176, 86}, t));
        }
        r.skin = int(r.colours.size());
        for (const Rgb c : shades({196, 148, 112}))
            r.colours.push_back(c);
        r.hair = int(r.colours.size());
        for (const Rgb c : shades({92, 60, 36}))
            r.colours.push_back(c);
        r.stand = int(r.colours.size());
        // Seats in eight hues, four shades each; then roofs and steel; then
        // the crowd's clothes and faces.
        const Rgb hues[8] = {{180, 30, 30}, {30, 60, 170}, {220, 190, 40}, {40, 130, 60},
                             {200, 200, 205}, {110, 40, 130}, {220, 120, 30}, {60, 60, 70}};
        // The factors are 0.45, 0.65, 0.85 and 1.05, so the last shade is slightly brighter than
        // the hue itself. Hue h, shade s sits at stand index 4 * h + s, and the twelve colours of
        // rest follow at 32 to 43.
        for (const Rgb h : hues)
            for (int s = 0; s < 4; s++)
                r.colours.push_back(scale(h, 0.45 + 0.2 * s));
        const Rgb rest[12] = {{150, 155, 160}, {120, 126, 132}, {90, 96, 104}, {200, 205, 210},
                              {170, 120, 90},  {210, 170, 130}, {140, 90, 60}, {90, 60, 45},
                              {60, 70, 120},   {160, 40, 40},   {230, 220, 200}, {50, 110, 160}};
        for (const Rgb c : rest)
            r.colours.push_back(c);
        // Goes last, because add() may append anything from no colour to one per call, and no
        // fixed offset could follow it.
        for (int v = 0; v < 12; v++)
            for (int k = 0; k < 2; k++)
                r.venue[size_t(v)][size_t(k)] = r.add(venuesets[v][k]);
        return r;
    }();
    return m;
}
}  // namespace

const std::vector<Rgb>& masterpalette()
{
    return master().colours;
}
// Like the other ramp accessors, it clamps, so a level outside the range gives the nearest end and
// not a colour from the neighbouring ramp. The limits here must match the ramp lengths in
// master().
int mastergrey(int level)
{
    return master().grey + std::clamp(level, 0, 15);
}
int masterturf(int shade)
{
    return master().turf + std::clamp(shade, 0, 27);
}
int masterskin(int shade)
{
    return master().skin + std::clamp(shade, 0, 15);
}
int masterhair(int shade)
{
    return master().hair + std::clamp(shade, 0, 15);
}
// Covers 44 entries: the 32 seat shades, then the 12 of roofs, steel, clothes and faces.
int masterstand(int index)
{
    return master().stand + std::clamp(index, 0, 43);
}
// Any nonzero which picks the second colour of the pair.
int mastervenue(int set, int which)
{
    return master().venue[size_t(std::clamp(set, 0, 11))][size_t(which ? 1 : 0)];
}

Palette masterpadded()
{
    Palette p{};
    const std::vector<Rgb>& m = masterpalette();
    // Slots beyond the master colours repeat entry 0, black. The two special entries are written
    // after the loop so that they hold whatever it put there.
    for (size_t i = 0; i < 254; i++)
        p[i] = i < m.size() ? m[i] : m[0];
    p[SHADOW] = {0, 0, 0};
    p[CLEAR] = {255, 0, 255};
    return p;
}

// ---- kit colours ---------------------------------------------------------------------

Rgb kitcolour(int index)
{
    // Colours the resolver counts as alike stay alike here; those whose
    // contrast pair is (22, 20) are the dark ones; 20 is black, 22 white.
    static constexpr Rgb table[32] = {
        {128, 16, 48},   {232, 92, 82},   {242, 156, 176}, {92, 52, 20},    {242, 132, 32},  {206, 26, 32},
        {100, 112, 30},  {170, 116, 12},  {250, 216, 40},  {18, 86, 40},    {40, 164, 64},   {146, 214, 112},
        {22, 30, 92},    {32, 82, 194},   {92, 164, 232},  {172, 212, 246}, {150, 92, 204},  {192, 152, 228},
        {226, 216, 246}, {70, 70, 76},    {16, 16, 16},    {150, 150, 156}, {246, 246, 246}, {240, 204, 172},
        {208, 158, 118}, {168, 114, 76},  {98, 64, 44},    {26, 20, 20},    {92, 56, 30},    {222, 182, 92},
        {162, 72, 30},   {34, 34, 36},
    };
    // An index out of range falls back to entry 0; it is not clamped to the nearest end as the
    // master indices are.
    return table[index >= 0 && index < 32 ? index : 0];
}

// The factors run from 0.3 at entry 0 to 0.3 + 0.7 = 1 at entry 10, then up to 40 per cent white
// at entry 15. A channel of 100 thus goes from 30 through 100 to 162.
std::array<Rgb, 16> shades(Rgb base)
{
    std::array<Rgb, 16> out{};
    for (int i = 0; i < 16; i++) {
        // Entry 10 is the colour itself; below it darkens, above it lightens.
        if (i <= 10)
            out[size_t(i)] = scale(base, 0.3 + 0.07 * i);
        else
            out[size_t(i)] = mix(base, {255, 255, 255}, 0.08 * (i - 10));
    }
    return out;
}

// ---- shapes and banks -------------------------------------------------------------------

namespace {
// Four bytes an entry in the order blue, green, red, alpha, with every alpha opaque; a caller
// wanting transparency patches the fourth byte.
std::vector<uint8_t> bgra(const Palette& pal)
{
    std::vector<uint8_t> e;
    e.reserve(1024);
    for (const Rgb c : pal) {
        e.push_back(c.b);
        e.push_back(c.g);
        e.push_back(c.r);
        e.push_back(255);
    }
    return e;
}
}  // namespace

// Eight-bit shapes keep the indices and carry pal with them; the 16-bit depths resolve each pixel
// through pal here and store no palette.
void Bank::add(const std::string& name, const Pic& pic, const Palette& pal, int posx, int posy, Depth depth,
               const std::string& comment)
{
    std::vector<uint8_t> shape;
    if (depth == Depth::Eight) {
        shape = buildshapebytes(SHAPE_8BIT, pic.w, pic.h, pic.px, 0, 0, posx, posy);
        // This local hides the bank's own entries inside the block; the push_back at the end of
        // the method goes to the member.
        std::vector<uint8_t> entries = bgra(pal);
        // Byte 3 of a four-byte entry is its alpha, so this makes CLEAR transparent while its
        // colour stays.
        if (clearalpha)
            entries[4 * CLEAR + 3] = 0;
        appendclut(shape, CLUT_ARGB, 256, entries);
    } else {
        std::vector<uint8_t> px;
        px.reserve(pic.px.size() * 2);
        for (uint8_t i : pic.px) {
            const Rgb c = pal[i];
            uint16_t v;
            // 565 has no alpha bits, so CLEAR and SHADOW are stored as their plain palette
            // colours. {128, 16, 48} becomes 0x8086.
            if (depth == Depth::Rgb565)
                v = uint16_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
            else if (i == CLEAR)
                v = 0;
            else if (i == SHADOW)
                v = 0x6000;
            else
                v = uint16_t(0xF000 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4));
            // Low byte first, whatever the byte order of the host.
            px.push_back(uint8_t(v & 0xFF));
            px.push_back(uint8_t(v >> 8));
        }
        shape = buildshapebytes(depth == Depth::Rgb565 ? SHAPE_16BIT : SHAPE_4444, pic.w, pic.h, px, 0, 0, posx,
                                posy);
    }
    if (!comment.empty())
        appendcomment(shape, comment);
    entries.push_back({name, shape});
}

// The palette is stored as a shape 256 wide and 1 high. CLUT_VGA24 takes three bytes an entry, cut
// to six bits, so 255 becomes 63; any other code gets the four-byte form, with clearalpha not
// applied.
void Bank::addpalette(const std::string& name, const Palette& pal, uint8_t code)
{
    std::vector<uint8_t> e;
    if (code == CLUT_VGA24) {
        for (const Rgb c : pal) {
            e.push_back(uint8_t(c.r >> 2));
            e.push_back(uint8_t(c.g >> 2));
            e.push_back(uint8_t(c.b >> 2));
        }
    } else {
        e = bgra(pal);
    }
    entries.push_back({name, buildshapebytes(code, 256, 1, e)});
}

std::vector<uint8_t> Bank::bytes() const
{
    std::vector<uint8_t> image;
    buildshapebank(entries, image);
    return image;
}

std::vector<uint8_t> bigarchive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    std::vector<BigWriteEntry> e;
    for (const auto& [name, data] : entries)
        e.push_back({name, data});
    std::vector<uint8_t> image;
    buildbigfile(BIGFILE_BIGF, e, image);
    return image;
}

// An empty result means that packing failed.
std::vector<uint8_t> packed(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    if (!packblock(PACK_HUFF, data.data(), uint32_t(data.size()), out))
        out.clear();
    return out;
}

// ---- text sources -----------------------------------------------------------------------

namespace {
bool readlines(const std::string& path, std::vector<std::string>& lines, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot read";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // The comment goes before the trailing blanks, so the spaces in front of a '#' are trimmed
        // too. This also drops the carriage return of a CRLF line. Blank lines stay in the list as
        // empty strings.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        // The cast matters: isspace is undefined for negative values, which a plain char can hold
        // for bytes above 127.
        while (!line.empty() && std::isspace(uint8_t(line.back())))
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}

bool parsergb(const std::string& s, Rgb& out)
{
    int r, g, b;
    // The range is checked on the ints, before narrowing could wrap 256 to 0. On failure out is
    // left alone.
    if (std::sscanf(s.c_str(), "%d,%d,%d", &r, &g, &b) != 3 || r < 0 || g < 0 || b < 0 || r > 255 || g > 255 ||
        b > 255)
        return false;
    out = {uint8_t(r), uint8_t(g), uint8_t(b)};
    return true;
}
}  // namespace

bool readskeleton(const std::string& path, Skeleton& out, std::string& error)
{
    std::vector<std::string> lines;
    if (!readlines(path, lines, error))
        return false;
    std::array<bool, 16> seen{};
    int n = 0;
    for (const std::string& l : lines) {
        std::istringstream s(l);
        std::string word;
        if ((s >> word) && word == "scale") {
            // The scale line is optional; without one out.scale keeps the value it came with.
            if (!(s >> out.scale) || out.scale <= 0.1 || out.scale > 4) {
                error = path + ": bad scale line: " + l;
                return false;
            }
            continue;
        }
        if (word != "bone")
            continue;
        int bone, parent;
        double x, y, z;
        // A parent must have a lower number than its bone, so going through the bones in order
        // meets each parent first. Bone 0 therefore needs a negative parent.
        if (!(s >> bone >> parent >> x >> y >> z) || bone < 0 || bone > 15 || parent >= bone) {
            error = path + ": bad bone line: " + l;
            return false;
        }
        out[size_t(bone)] = {parent, x, y, z};
        seen[size_t(bone)] = true;
        n++;
    }
    // Both tests are needed: 17 lines with one repeat can mark all 16 bones, and 16 lines with a
    // repeat leave one unmarked.
    if (n != 16 || std::count(seen.begin(), seen.end(), true) != 16) {
        error = path + ": needs bones 0 to 15 once each";
        return false;
    }
    return true;
}

bool readvenues(const std::string& path, std::vector<VenueTheme>& out, std::string& error)
{
    std::vector<std::string> lines;
    if (!readlines(path, lines, error))
        return false;
    for (const std::string& l : lines) {
        std::istringstream s(l);
        std::string word;
        if (!(s >> word) || word != "venue")
            continue;
        VenueTheme v;
        std::string seat1, seat2, roof;
        int roofed, city, board;
        // The colours are read as single words, so "180,30,30" must hold no spaces.
        if (!(s >> v.stem >> seat1 >> seat2 >> roof >> v.tiers >> roofed >> city >> board) || v.stem.size() != 4 ||
            !parsergb(seat1, v.seat1) || !parsergb(seat2, v.seat2) || !parsergb(roof, v.roof) || v.tiers < 1 ||
            v.tiers > 2) {
            error = path + ": bad venue line: " + l;
            return false;
        }
        v.roofed = roofed != 0;
        v.city = city != 0;
        v.scoreboard = board != 0;
        // The name is the rest of the line and may contain spaces. If nothing is left,
        // find_first_not_of gives npos and erase leaves an empty name.
        std::getline(s, v.name);
        v.name.erase(0, v.name.find_first_not_of(' '));
        out.push_back(v);
    }
    // Counts all that out holds, so the caller must pass it in empty.
    if (out.size() != 14) {
        error = path + ": needs the 14 venues";
        return false;
    }
    return true;
}

bool readadverts(const std::string& path, std::vector<std::string>& out, std::string& error)
{
    std::vector<std::string> lines;
    if (!readlines(path, lines, error))
        return false;
    for (const std::string& l : lines) {
        // Only leading spaces need skipping, as readlines has trimmed the end. Spaces within a
        // name stay and count towards the 12.
        const size_t first = l.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        std::string name = l.substr(first);
        if (name.size() > 12) {
            error = path + ": advert name longer than 12 letters: " + name;
            return false;
        }
        out.push_back(name);
    }
    if (out.size() < 8) {
        error = path + ": needs at least 8 adverts";
        return false;
    }
    return true;
}

bool readteamkits(const std::string& path, std::vector<TeamKits>& out, std::string& error)
{
    std::vector<std::string> lines;
    if (!readlines(path, lines, error))
        return false;
    // Finds key in the line and reads the ten comma-separated numbers right after it, failing if
    // the key is absent or fewer than ten parse. Values are clamped to a byte, so 300 becomes 255.
    auto group = [](const std::string& l, const char* key, std::array<uint8_t, 10>& g) {
        const size_t at = l.find(key);
        if (at == std::string::npos)
            return false;
        int v[10];
        if (std::sscanf(l.c_str() + at + std::strlen(key), "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2],
                        &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]) != 10)
            return false;
        for (int i = 0; i < 10; i++)
            g[size_t(i)] = uint8_t(std::clamp(v[i], 0, 255));
        return true;
    };
    for (const std::string& l : lines) {
        // rfind with position 0 tests for a prefix only. Other lines are skipped, and a file
        // without team lines still succeeds.
        if (l.rfind("team ", 0) != 0)
            continue;
        TeamKits t;
        t.id = std::atoi(l.c_str() + 5);
        if (t.id < 0 || t.id > 999 || !group(l, " home=", t.home) || !group(l, " away=", t.away)) {
            error = path + ": team line without kits: " + l.substr(0, 40);
            return false;
        }
        out.push_back(t);
    }
    return true;
}

}  // namespace look
