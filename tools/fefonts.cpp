// fegen's fonts: letters drawn as pen strokes (data/fe/fonts/outlines.txt),
// scaled to each font's line, slanted and thickened by its style, and drawn
// 4-bit anti-aliased (16 x 16 samples a pixel).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "fe/engine/fefonts.h"
#include "fekit.h"
#include "lib/gfx/fontwrite.h"
#include "lib/io/bigfile.h"
#include "lib/io/bigwrite.h"

namespace {

// In outlines y runs up from the baseline in design units. drawglyph turns the same type into
// pixels with y running down.
struct Point {
    double x, y;
};
using Stroke = std::vector<Point>;   // a polyline, curves already flattened

// The advance is in design units. An outline without strokes is valid and gives a blank that only
// moves the pen on.
struct Outline {
    double advance = 0;
    std::vector<Stroke> strokes;
};

// Compositions are noted while the file is read and turned into ordinary glyphs at its end, so
// users of the finished set need only look at glyphs.
struct Outlines {
    std::map<int, Outline> glyphs;                 // by code
    std::map<std::string, std::vector<Stroke>> marks;
    struct Compose {
        int code, base;
        std::string mark;
    };
    std::vector<Compose> composed;
};

// Heights in design units above the baseline; MARKLIFT is added to CAP or XHEIGHT to place a mark.
constexpr double CAP = 10, XHEIGHT = 7, MARKLIFT = 1.2;
// buildfont divides the ascent by this to find the scale, so raising it makes the letters smaller.
constexpr double DESIGNTOP = 13.2;      // an accented capital's top, which meets the ascent
constexpr double DESIGNBOTTOM = -3.0;   // the descenders' foot
constexpr double TRACKING = 0.6;     // design units between letters beyond their sidebearings
constexpr double SLANT = 0.2;        // italic shear: x per y
// Number of straight pieces that stand in for one curve.
constexpr int CURVESTEPS = 8;

// The whole word has to be used up: "3,7.5" is a point, while "3,7.5x" and "3," are refused.
bool parsepoint(const std::string& text, Point& p)
{
    char comma = 0;
    std::istringstream in(text);
    return static_cast<bool>(in >> p.x >> comma >> p.y) && comma == ',' && in.peek() == EOF;
}

// One stroke's text: points, "~" curve controls, or an oval.
bool parsestroke(const std::string& text, std::vector<Stroke>& strokes)
{
    std::istringstream words(text);
    std::string word;
    Stroke stroke;
    std::optional<Point> control;
    while (words >> word) {
        // An oval is written "o cx,cy,rx,ry" and becomes a stroke of its own, apart from the
        // points being gathered around it.
        if (word == "o") {
            std::string rest;
            if (!(words >> rest))
                return false;
            std::replace(rest.begin(), rest.end(), ',', ' ');
            std::istringstream v(rest);
            double cx, cy, rx, ry;
            if (!(v >> cx >> cy >> rx >> ry))
                return false;
            Stroke oval;
            // 49 points make 48 segments; the last repeats the first, which closes the ring.
            for (int i = 0; i <= 48; i++) {
                const double a = i * 2 * M_PI / 48;
                oval.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
            }
            strokes.push_back(oval);
            continue;
        }
        // A control needs a point before it to start the curve from, and two controls in a row are
        // refused because the curves are quadratic.
        const bool iscontrol = word[0] == '~';
        Point p;
        if (!parsepoint(iscontrol ? word.substr(1) : word, p) || (iscontrol && (control || stroke.empty())))
            return false;
        if (iscontrol) {
            control = p;
        } else if (control) {
            // A quadratic curve from the last point through the control's pull to the new point.
            // From 0,0 with control 5,10 to 10,0 the middle step, t = 0.5, lands on 5,5. Counting
            // starts at 1 because the start point is already in the stroke.
            const Point a = stroke.back(), c = *control;
            for (int i = 1; i <= CURVESTEPS; i++) {
                const double t = double(i) / CURVESTEPS, u = 1 - t;
                stroke.push_back({u * u * a.x + 2 * u * t * c.x + t * t * p.x, u * u * a.y + 2 * u * t * c.y + t * t * p.y});
            }
            control.reset();
        } else {
            stroke.push_back(p);
        }
    }
    // A control at the end has no point to lead to.
    if (control)
        return false;
    if (!stroke.empty())
        strokes.push_back(stroke);
    return true;
}

// Semicolons separate strokes, which are appended to those already there. An empty part adds
// nothing.
bool parsestrokes(const std::string& text, std::vector<Stroke>& strokes)
{
    std::istringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ';'))
        if (!parsestroke(part, strokes))
            return false;
    return true;
}

// A single character stands for its own byte value and "0x41" gives 65; other words give -1. The
// cast keeps bytes above 127 positive.
int parsecode(const std::string& word)
{
    if (word.size() == 1)
        return uint8_t(word[0]);
    if (word.size() > 2 && word[0] == '0' && word[1] == 'x')
        return int(std::strtol(word.c_str() + 2, nullptr, 16));
    return -1;
}

// Reads glyph, mark and compose lines, and gives up on the whole file at the first one it cannot
// read.
std::optional<Outlines> readoutlines(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "fegen: cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    Outlines o;
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        std::istringstream words(line);
        std::string kind, name;
        if (!(words >> kind) || kind[0] == '#')
            continue;
        bool ok = false;
        // The first blank followed by a colon starts the strokes, so the colon's own glyph has to
        // be named by its code, 0x3a.
        const size_t colon = line.find(" :");
        const std::string strokes = colon == std::string::npos ? "" : line.substr(colon + 2);
        if (kind == "glyph" && colon != std::string::npos) {
            double advance = 0;
            ok = static_cast<bool>(words >> name >> advance);
            Outline g;
            g.advance = advance;
            const int code = parsecode(name);
            // A code may be defined only once. The strokes are parsed last, after the cheaper
            // tests have passed.
            ok = ok && code >= 0 && !o.glyphs.count(code) && parsestrokes(strokes, g.strokes);
            if (ok)
                o.glyphs[code] = g;
        } else if (kind == "mark" && colon != std::string::npos) {
            // Strokes go straight into the named mark, so a second line with the same name adds to
            // it.
            ok = static_cast<bool>(words >> name) && parsestrokes(strokes, o.marks[name]);
        } else if (kind == "compose") {
            std::string base, mark;
            ok = static_cast<bool>(words >> name >> base >> mark);
            const int code = parsecode(name), basecode = parsecode(base);
            // Base and mark have to stand earlier in the file, and the base must be a glyph line:
            // another composed letter is not in glyphs yet.
            ok = ok && code >= 0 && code < 256 && o.glyphs.count(basecode) && o.marks.count(mark) &&
                 !o.glyphs.count(code);
            if (ok)
                o.composed.push_back({code, basecode, mark});
        }
        if (!ok) {
            std::fprintf(stderr, "fegen: %s:%d: cannot read \"%s\"\n", path.c_str(), number, line.c_str());
            return std::nullopt;
        }
    }
    // Accented letters: the mark over the middle of the base, lifted over
    // its top (capitals and tall letters reach CAP), or hung under its foot.
    for (const auto& c : o.composed) {
        // A copy, so the base letter itself keeps its own strokes.
        Outline g = o.glyphs[c.base];
        double top = 0;
        for (const Stroke& s : g.strokes)
            for (const Point& p : s)
                top = std::max(top, p.y);
        const bool below = c.mark == "cedilla";
        // Marks are drawn around x = 0, hence the shift by half the advance. A base 7 high gets
        // its mark raised by 7 + 1.2 = 8.2, one 10 high by 11.2. The cedilla keeps its own height.
        const double dx = g.advance / 2, dy = below ? 0 : (top > XHEIGHT + 1 ? CAP : XHEIGHT) + MARKLIFT;
        // Taken by value, since the same mark is shifted differently for each letter that uses it.
        for (Stroke s : o.marks[c.mark]) {
            for (Point& p : s)
                p = {p.x + dx, p.y + dy};
            g.strokes.push_back(s);
        }
        o.glyphs[c.code] = g;
    }
    return o;
}

// Squared distance from p to the nearest point of the segment; callers compare it with a squared
// radius and need no root. Clamping t gives the pen round ends, and a segment of no length is
// treated as the point a.
double segmentdistance2(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// One glyph at `scale` pixels a design unit, strokes `pen` pixels wide.
FontGlyphSpec drawglyph(int code, const Outline& outline, double scale, double pen, bool italic, int ascent,
                        int descent)
{
    // Into pixels, y down from the baseline, slanted.
    std::vector<Stroke> strokes;
    // The limits start reversed, so the first point sets all four. Each point widens them by half
    // the pen, because the ink reaches that far beyond the line.
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    const double half = pen / 2;
    for (const Stroke& s : outline.strokes) {
        Stroke t;
        for (const Point& p : s) {
            // Half the tracking goes to the left of the letter. The slant uses the upward y, so a
            // point 10 units high moves 2 units right and descenders move left.
            const double x = (p.x + TRACKING / 2 + (italic ? p.y * SLANT : 0)) * scale, y = -p.y * scale;
            t.push_back({x, y});
            left = std::min(left, x - half), right = std::max(right, x + half);
            top = std::min(top, y - half), bottom = std::max(bottom, y + half);
        }
        strokes.push_back(t);
    }
    FontGlyphSpec g{};
    g.code = uint16_t(code);
    // The advance grows or shrinks by half of the pen's difference from one design unit. With
    // advance 6 and scale 2, a bold pen of 2.7 gives 13.55, rounded to 14, and a regular one of
    // 1.8 gives 13.1, rounded to 13.
    g.advance = int(std::lround((outline.advance + TRACKING) * scale + (pen - scale) * 0.5));
    // A blank such as the space keeps its advance with zero width and height, and the reversed
    // limits are never used.
    if (strokes.empty())
        return g;
    // Rows of a stray sample outside the line are cut: nothing draws there.
    const int x0 = int(std::floor(left)), y0 = std::max(int(std::floor(top)), -ascent);
    g.width = int(std::ceil(right)) - x0;
    g.height = std::min(int(std::ceil(bottom)), descent) - y0;
    // Offsets are from the pen position and the baseline, so yoff is negative for ink above the
    // baseline.
    g.xoff = x0;
    g.yoff = y0;
    g.levels.assign(size_t(g.width * g.height), 0);
    // Samples along each side of a pixel, 16 in all, taken at the centres of their cells: 0.125,
    // 0.375, 0.625 and 0.875.
    constexpr int SAMPLES = 4;
    for (int y = 0; y < g.height; y++)
        for (int x = 0; x < g.width; x++) {
            int inside = 0;
            for (int sy = 0; sy < SAMPLES; sy++)
                for (int sx = 0; sx < SAMPLES; sx++) {
                    const Point p{x0 + x + (sx + 0.5) / SAMPLES, y0 + y + (sy + 0.5) / SAMPLES};
                    bool hit = false;
                    for (const Stroke& s : strokes) {
                        // The last point is paired with itself, which lets a stroke of a single
                        // point draw a round dot. The search stops at the first hit, so crossing
                        // strokes are not counted twice.
                        for (size_t i = 0; i < s.size() && !hit; i++)
                            hit = segmentdistance2(p, s[i], s[i + 1 < s.size() ? i + 1 : i]) <= half * half;
                        if (hit)
                            break;
                    }
                    inside += hit;
                }
            // Scales 0 to 16 samples to the levels 0 to 15, rounded: 8 inside gives (120 + 8) / 16
            // = 8, and 16 gives 248 / 16 = 15.
            g.levels[size_t(y * g.width + x)] = uint8_t((inside * 15 + SAMPLES * SAMPLES / 2) / (SAMPLES * SAMPLES));
        }
    return g;
}

std::vector<uint8_t> buildfont(const Outlines& o, int height, int ascent, bool bold, bool italic)
{
    // The largest scale at which the pen's edge stays inside the line, above
    // the accented capitals' tops and below the descenders.
    auto penat = [&](double scale) { return bold ? std::max(1.6, scale * 1.35) : std::max(1.0, scale * 0.9); };
    // The pen's width depends on the scale and the scale on the pen, so the rounds below settle
    // them together. For a regular font with ascent 14 and height 18, 1.061 becomes (14 - 0.5) /
    // 13.2 = 1.023 and stays there, the pen being 1.
    double scale = ascent / DESIGNTOP;
    for (int i = 0; i < 8; i++)
        scale = std::min((ascent - penat(scale) / 2) / DESIGNTOP, (height - ascent - penat(scale) / 2) / -DESIGNBOTTOM);
    const double pen = penat(scale);
    FontSpec f;
    f.bits = 4;
    f.originy = ascent;
    f.ascent = ascent;
    f.descent = height - ascent;
    // Glyphs with codes above 255 may stand in the outlines but are left out of the font.
    for (const auto& [code, outline] : o.glyphs)
        if (code < 256)
            f.glyphs.push_back(drawglyph(code, outline, scale, pen, italic, ascent, height - ascent));
    return buildfontbytes(f);
}

struct FontLine {
    std::string name, archive;
    int slot;
    bool bold, italic;
};

}  // namespace

// Empty when the outlines cannot be read, and possibly when the font cannot be built, so callers
// have to check for it.
std::vector<uint8_t> drawfont(const std::string& fontdir, int height, int ascent, bool bold, bool italic)
{
    const auto o = readoutlines(fontdir + "/outlines.txt");
    return o ? buildfont(*o, height, ascent, bold, italic) : std::vector<uint8_t>{};
}

TextImage drawtextimage(const std::string& fontdir, const std::string& text, int height, int ascent, bool bold,
                        bool italic)
{
    // The outlines of the last directory are kept between calls. After a failed read cached is
    // empty, so the next call tries again.
    static std::string cachedir;
    static std::optional<Outlines> cached;
    if (!cached || cachedir != fontdir) {
        cached = readoutlines(fontdir + "/outlines.txt");
        cachedir = fontdir;
    }
    TextImage image;
    if (!cached)
        return image;
    auto penat = [&](double scale) { return bold ? std::max(1.6, scale * 1.35) : std::max(1.0, scale * 0.9); };
    // The scale comes straight from the ascent without buildfont's allowance for the pen, so
    // letters come out slightly larger than drawfont's at the same measures.
    const double scale = ascent / DESIGNTOP, pen = penat(scale);
    std::vector<std::pair<int, FontGlyphSpec>> placed;
    int x = 0;
    // Characters without a glyph are skipped and take no room.
    for (char c : text) {
        const auto g = cached->glyphs.find(uint8_t(c));
        if (g == cached->glyphs.end())
            continue;
        const FontGlyphSpec glyph = drawglyph(uint8_t(c), g->second, scale, pen, italic, ascent, height - ascent);
        placed.emplace_back(x, glyph);
        x += glyph.advance;
    }
    // Two spare columns for ink that reaches past the last advance.
    image.w = x + 2;
    image.h = height;
    image.levels.assign(size_t(image.w * image.h), 0);
    for (const auto& [at, g] : placed)
        for (int y = 0; y < g.height; y++)
            for (int gx = 0; gx < g.width; gx++) {
                const int px = at + g.xoff + gx, py = ascent + g.yoff + y;
                if (px >= 0 && px < image.w && py >= 0 && py < image.h) {
                    uint8_t& v = image.levels[size_t(py * image.w + px)];
                    // Neighbouring glyph boxes can overlap, as slanted letters do; keeping the
                    // stronger level stops one box's empty pixels from erasing the other's ink.
                    v = std::max(v, g.levels[size_t(y * g.width + gx)]);
                }
            }
    return image;
}

// Builds each font named in fonts.txt from one reading of the outlines and packs them into two
// archives, which go out only after the whole table has passed.
bool writefonts(Output& out, const std::string& fontdir)
{
    const auto o = readoutlines(fontdir + "/outlines.txt");
    if (!o)
        return false;
    const std::string tablepath = fontdir + "/fonts.txt";
    std::ifstream in(tablepath);
    std::vector<BigWriteEntry> archives[2];
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        std::istringstream words(line);
        FontLine f;
        std::string weight, slant;
        if (!(words >> f.name) || f.name[0] == '#')
            continue;
        // The slot is checked here because it is handed to getfontheight and getfontascent below.
        const bool ok = static_cast<bool>(words >> f.archive >> f.slot >> weight >> slant) &&
                        (f.archive == "fe" || f.archive == "ig") && f.slot >= 0 && f.slot < FEFONT_COUNT &&
                        (weight == "regular" || weight == "bold") && (slant == "upright" || slant == "italic");
        if (!ok) {
            std::fprintf(stderr, "fegen: %s:%d: cannot read \"%s\"\n", tablepath.c_str(), number, line.c_str());
            return false;
        }
        const std::vector<uint8_t> bytes = buildfont(*o, getfontheight(f.slot), getfontascent(f.slot),
                                                     weight == "bold", slant == "italic");
        if (bytes.empty()) {
            std::fprintf(stderr, "fegen: %s does not fit the font format\n", f.name.c_str());
            return false;
        }
        // The comparison serves as the index: "fe" goes to 0 and "ig" to 1, the order in which
        // names lists the archives.
        archives[f.archive == "ig"].push_back({f.name, bytes});
    }
    // An unreadable table ends up here too, since it leaves both archives empty.
    if (archives[0].empty() || archives[1].empty()) {
        std::fprintf(stderr, "fegen: %s names no font of a mode\n", tablepath.c_str());
        return false;
    }
    const char* names[2] = {"fe/pack/fefonts.big", "fe/pack/igfonts.big"};
    for (int i = 0; i < 2; i++) {
        std::vector<uint8_t> image;
        if (!buildbigfile(BIGFILE_BIGF, archives[i], image) || !out.put(names[i], image))
            return false;
    }
    return true;
}
