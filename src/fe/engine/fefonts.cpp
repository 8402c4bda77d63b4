/*
 * Keeps the front end's text fonts and colours as ready text states and switches between them. A
 * stay loads its set through loadfefonts, which asks getfemode which set to read, so the mode must
 * be set before the call; outside a stay activeset loads the in-match set at the first request.
 * Font and colour are chosen apart: setfefont keeps the current colours, setfecolour the current
 * font. The shared struct remembers the last colour and depth to skip repeated selections, and
 * drawfetext reads that same colour to decide on a shadow.
 */
#include "fe/engine/fefonts.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/core/fatal.h"
#include "lib/core/memory.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "lib/io/bigfile.h"
#include "present/fonttexture.h"
#include "present/matchfonts.h"
#include "shell/loader.h"
#include "fe/engine/feentry.h"

namespace {

constexpr float SHADOW_DEPTH = 2.5f, TEXT_DEPTH = 2.0f;
constexpr uint32_t OPAQUE_BLACK = 0xFF000000;
constexpr const char* ELLIPSIS = ". . .";

const char* const archives[2] = {"fe\\pack\\fefonts.big", "fe\\pack\\igfonts.big"};
// A null name marks a font the set does not have: the in-match set lacks fonts 3 and 5, so asking
// for them there keeps the current font.
const char* const fontnames[2][FEFONT_COUNT] = {
    {"eras10.ffn", "eras12.ffn", "eras20.ffn", "eras36.ffn", "eras11i.ffn", "eras8i.ffn"},
    {"eras11bi.ffn", "eras14bi.ffn", "eras9bi.ffn", nullptr, "eras20bi.ffn", nullptr},
};

// Line height, ascent and slant offset, whatever the mode.
const int8_t metrics[FEFONT_COUNT][3] = {{16, 13, 0}, {16, 12, 0}, {32, 26, 0}, {58, 46, 0}, {19, 15, 3}, {14, 11, 2}};

const uint32_t colours[FECOLOUR_COUNT] = {
    0x00001070, 0xffffffff, 0xffffff00, 0xffc896ff, 0xffde7582, 0xff646478, 0xffaf3837, 0xff000090,
    0xff3f54c6, 0xffffd13d, 0xffffff9c, 0xff98d4f8, 0xff00d600, 0xff00d600, 0xff000000, 0xffbbbbbb,
    0xff87bfd9, 0xffbc2d2e, 0xffbf3f3c, 0xff6089c8, 0xffc73b37, 0xffc73b37, 0xffaaaaaa,
};

struct FontSet {
    bool loaded;
    void* archive;
    void* loose[FEFONT_COUNT];
    // Points into the archive or at a loose block and owns nothing; freeset releases only those
    // two, after which pointers from getfefontdata are dead.
    const void* data[FEFONT_COUNT];
    TextState state[FEFONT_COUNT];
    uint8_t has[FEFONT_COUNT];
};

struct FeFonts {
    FontSet stay;    // the stay's mode's set
    FontSet match;   // the in-match menus' set for matches outside a stay
    int colour = -1;
    int depth = 0;
    int pair[2] = {-1, -1};
    uint32_t* ramps[FECOLOUR_COUNT];
    bool rampsmade;
} fonts;

int windowdepth()
{
    return getcurrentwindowrec()->bpp;
}

// A font's data in the archive, or null when absent or not a whole font.
const void* archivefont(void* archive, const char* name)
{
    uint32_t offset = 0, size = 0;
    const uint32_t bigsize = getmemsize(archive);
    if (!quietly([&] { return findbigentry(archive, bigsize, name, 0, &offset, &size); }) || !offset)
        return nullptr;
    const uint8_t* data = static_cast<const uint8_t*>(archive) + offset;
    return checkfont(data, size) ? data : nullptr;
}

void loadset(FontSet& set, int mode)
{
    // Files are read with no drawing window locked: a match asks for its
    // fonts while it draws.
    WindowRecord drawing[2];
    pushwindow(drawing);
    nullwindow();
    // Overwrites the set without freeing it, so callers must pass one that is empty or has just
    // been through freeset.
    set = FontSet{};
    const int m = mode == 2 ? 1 : 0;
    set.archive = quietly([&] { return loadpackedgamefile(archives[m], 0); });
    // An archive that fails the check is dropped, which sends the loop below to the loose files.
    // With a usable archive the loose files are not tried, and a font missing from it stays
    // absent.
    if (set.archive && !bigimagefits(set.archive, getmemsize(set.archive))) {
        freememadr(set.archive);
        set.archive = nullptr;
    }
    for (int n = 0; n < FEFONT_COUNT; n++) {
        const char* name = fontnames[m][n];
        if (!name)
            continue;
        if (set.archive) {
            set.data[n] = archivefont(set.archive, name);
        } else {
            const std::string path = std::string(".\\FE\\") + name;
            void* block = quietly([&] { return loadgamefile(path.c_str(), 0); });
            if (block && !checkfont(block, getmemsize(block))) {
                freememadr(block);
                block = nullptr;
            }
            set.loose[n] = block;
            set.data[n] = block;
        }
        if (!set.data[n])
            continue;
        // Selecting the font once and reading the state back gives setfefont a state it can
        // install directly. The last font loaded stays selected, which is why activeset saves and
        // restores the text state around this call.
        setfont(set.data[n]);
        getfontstate(&set.state[n]);
        set.has[n] = 1;
    }
    // Set even when no font was found, so activeset looks through the has flags itself before
    // keeping the set.
    set.loaded = true;
    popwindow(drawing);
}

void freeset(FontSet& set)
{
    for (void* block : set.loose)
        if (block)
            freememadr(block);
    if (set.archive)
        freememadr(set.archive);
    set = FontSet{};
}

// The set text is drawn with now: the stay's; outside a stay the in-match
// menus' set, loaded once it can be.
FontSet* activeset()
{
    if (getfemode() != 0)
        return fonts.stay.loaded ? &fonts.stay : nullptr;
    if (!fonts.match.loaded) {
        // The text state goes back as it was with no window selected: its
        // colours may be another depth's than the picture drawn into now
        // (a 16-bit white while the scoreboard's 8-bit picture is made).
        WindowRecord drawing[2];
        pushwindow(drawing);
        nullwindow();
        TextState keep;
        getfontstate(&keep);
        loadset(fonts.match, 2);
        setfontstate(&keep);
        popwindow(drawing);
        bool any = false;
        for (uint8_t h : fonts.match.has)
            any = any || h;
        // Nothing to keep: try again at the next ask.
        if (!any)
            freeset(fonts.match);
    }
    return fonts.match.loaded ? &fonts.match : nullptr;
}

bool validfont(int n)
{
    return n >= 0 && n < FEFONT_COUNT;
}

// The mapping of one character to its capital form; sharp s gives two.
int uppercasechar(uint8_t c, char* out)
{
    // Capitals lie 0x20 below their small letters in both ranges: 0x61 becomes 0x41 and 0xE4
    // becomes 0xC4. 0xF7, between the two upper ranges, passes unchanged.
    if (c >= 'a' && c <= 'z')
        c = uint8_t(c - 0x20);
    else if ((c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFC))
        c = uint8_t(c - 0x20);
    else if (c == 0x94)
        c = 0x99;
    else if (c == 0x98)
        c = 0x8A;
    else if (c == 0xDF) {
        out[0] = out[1] = 'S';
        return 2;
    }
    out[0] = char(c);
    return 1;
}

void drawfitted(const char* text, int x, int y, bool right)
{
    // Right-aligned text ends at x: 80 pixels of text at x 300 start at 220.
    drawfetext(text, right ? x - textpixels(text) : x, y);
}

}  // namespace

void loadfefonts()
{
    freeset(fonts.stay);
    textcolour(0, 0);
    loadset(fonts.stay, getfemode());
    fonts.colour = -1;
    fonts.depth = 0;
    // The ramps must exist before setfecolour on an 8-bit window, because it copies the colour's
    // ramp from them; without them it would fall back to textcolour.
    makefontpalettes();
    setfecolour(1);
}

void freefefonts()
{
    freefontpalettes();
    freeset(fonts.stay);
    fonts.colour = -1;
    fonts.pair[0] = fonts.pair[1] = -1;
}

void freeingamefontset()
{
    freeset(fonts.match);
}

void setfefont(int font)
{
    FontSet* set = activeset();
    TextState now;
    getfontstate(&now);
    if (!set || !validfont(font) || !set->has[font]) {
        // Text must still be measured and drawn: with no font at all the
        // platform's own stands in.
        if (!now.font)
            setfont(getdefaultfont());
        return;
    }
    // Takes the font's part from the stored state and the colour fields from the current one. The
    // stored colours are those in force at load time and would otherwise come back with every font
    // change.
    TextState next = set->state[font];
    next.foreground = now.foreground;
    next.background = now.background;
    std::memcpy(next.ramp, now.ramp, sizeof next.ramp);
    next.customramp = now.customramp;
    next.rampvalid = now.rampvalid;
    setfontstate(&next);
}

const void* getfefontdata(int font)
{
    FontSet* set = activeset();
    return set && validfont(font) ? set->data[font] : nullptr;
}

int hasfefont(int font)
{
    FontSet* set = activeset();
    return set && validfont(font) ? set->has[font] : 0;
}

int getfontheight(int font)
{
    return validfont(font) ? uint8_t(metrics[font][0]) : 0;
}

int getfontascent(int font)
{
    return validfont(font) ? uint8_t(metrics[font][1]) : 0;
}

int getfontoffset(int font)
{
    return validfont(font) ? metrics[font][2] : 0;
}

void setfecolour(int32_t colour)
{
    if (colour < 0 || colour >= FECOLOUR_COUNT)
        return;
    const int depth = windowdepth();
    // The depth counts as well as the number, since a pixel value belongs to one depth: colour 1
    // chosen on a 16-bit window must be selected again on an 8-bit one.
    if (colour == fonts.colour && depth == fonts.depth)
        return;
    if (depth == 8 && fonts.rampsmade) {
        TextState s;
        getfontstate(&s);
        // The prepared ramp is copied in and marked custom and valid together with its foreground,
        // so the whole colour changes in one setfontstate.
        std::memcpy(s.ramp, fonts.ramps[colour], sizeof s.ramp);
        s.foreground = getrgbcolour(colours[colour]);
        s.background = 0;
        s.customramp = 1;
        s.rampvalid = 1;
        setfontstate(&s);
    } else if (depth == 8) {
        textcolour(getrgbcolour(colours[colour]), 0);
    } else {
        textcolour(getrgbcolour(colours[colour]), getrgbcolour(OPAQUE_BLACK));
    }
    fonts.colour = colour;
    fonts.depth = depth;
}

void setfecolourpair(int foreground, int background)
{
    if (foreground == fonts.pair[0] && background == fonts.pair[1])
        return;
    fonts.pair[0] = foreground;
    fonts.pair[1] = background;
    textcolour(getrgbcolour(getfecolour(foreground)), getrgbcolour(getfecolour(background)));
}

void setfecolourrgb(uint32_t pixel)
{
    textcolour(pixel, getrgbcolour(OPAQUE_BLACK));
    // 0xFFFF is white at 16 bits, so it is recorded as colour 1 and drawfetext gives it the
    // shadow. Other pixels match no table entry and are drawn without one.
    fonts.colour = pixel == 0xFFFF ? 1 : -1;
    fonts.depth = windowdepth();
}

uint32_t getfecolour(int32_t colour)
{
    return colour >= 0 && colour < FECOLOUR_COUNT ? colours[colour] : 0;
}

uint32_t getfecolourpixel(int colour)
{
    return getrgbcolour(getfecolour(colour));
}

int getcurrentfecolour()
{
    return fonts.colour;
}

void forgetfecolour()
{
    fonts.colour = -1;
    fonts.pair[0] = fonts.pair[1] = -1;
}

void makefontpalettes()
{
    freefontpalettes();
    if (windowdepth() != 8)
        return;
    TextState keep;
    getfontstate(&keep);
    for (int n = 0; n < FECOLOUR_COUNT; n++) {
        // Selects each colour in turn and reads the resulting ramp out of the text state; the
        // caller's state is put back after the loop.
        textcolour(getrgbcolour(colours[n]), 0);
        TextState s;
        getfontstate(&s);
        fonts.ramps[n] = static_cast<uint32_t*>(reservememadr("FONT", int32_t(sizeof s.ramp), 0));
        if (!fonts.ramps[n]) {
            // All or nothing: the ramps made so far go too and rampsmade becomes false, so
            // setfecolour cannot copy from a null entry.
            freefontpalettes();
            break;
        }
        std::memcpy(fonts.ramps[n], s.ramp, sizeof s.ramp);
        fonts.rampsmade = true;
    }
    setfontstate(&keep);
    fonts.colour = -1;
}

void freefontpalettes()
{
    // Taken by reference so that each pointer is nulled in the table; makefontpalettes calls this
    // first every time, often with nothing to free.
    for (uint32_t*& ramp : fonts.ramps) {
        if (ramp)
            freememadr(ramp);
        ramp = nullptr;
    }
    fonts.rampsmade = false;
}

void drawfetext(const char* text, int x, int y)
{
    const int colour = fonts.colour;
    if (colour == 1 || colour == 11 || colour == 21) {
        // The shadow goes first and at the larger depth, then the depth returns to 2.0 for the
        // text itself. The colour must be handed to setmatchfont again afterwards, or the text
        // would keep the shadow's.
        settextdepth(SHADOW_DEPTH);
        setmatchfont(FECOLOUR_SHADOW);
        fortextxy(text, x + 1, y + 1);
        settextdepth(TEXT_DEPTH);
    }
    if (colour >= 0)
        setmatchfont(colour);
    fortextxy(text, x, y);
}

void drawfetextfit(const char* text, int x, int y, int width)
{
    // The sign carries the alignment: a width of -200 means at most 200 pixels, ending at x.
    // Widths are measured in the current font, so select it first.
    const bool right = width < 0;
    if (right)
        width = -width;
    if (textpixels(text) <= width) {
        drawfitted(text, x, y, right);
        return;
    }
    std::string cut(text);
    // With a width of 200 and dots 30 pixels wide, 170 remain for the text. If the dots alone are
    // too wide, the loop stops at an empty string and they are drawn anyway.
    const int room = width - textpixels(ELLIPSIS);
    while (!cut.empty() && textpixels(cut.c_str()) > room)
        cut.pop_back();
    cut += ELLIPSIS;
    // The shortened text is measured again, so right alignment counts the dots.
    drawfitted(cut.c_str(), x, y, right);
}

void uppercasetext(const char* source, char* destination)
{
    // The destination advances by one or two bytes per character, so the buffers must not overlap.
    // Four characters ending in sharp s give five, six bytes with the terminator.
    for (; *source; source++)
        destination += uppercasechar(uint8_t(*source), destination);
    *destination = 0;
}

void capitalisetext(const char* source, char* destination)
{
    // Only the first character changes, and an empty source skips this step and yields an empty
    // string.
    if (*source)
        destination += uppercasechar(uint8_t(*source++), destination);
    std::strcpy(destination, source);
}
