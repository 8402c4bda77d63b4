// The match clock and score box in the top-left corner.
#include <cstdio>

#include "lib/gfx/dirty.h"
#include "shell/fecalls.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "match/matchstate.h"
#include "present/display.h"
#include "present/fonttexture.h"
#include "present/matchfonts.h"
#include "present/overlays.h"
#include "present/shellcalls.h"
#include "present/sprites.h"
#include "present/venue.h"
#include "present/view.h"
#include "shell/langstrings.h"

namespace {

// Both parts start shown. hudtext compares each switch with exactly 1, so any other value, nonzero
// ones too, hides that part.
struct HudState {
    int32_t clock = 1;
    int32_t score = 1;
};
HudState hud;

constexpr uint8_t CHEAT_COUNTDOWN = 0x02;

}  // namespace

void setclockdisplay(int32_t on)
{
    hud.clock = on;
}

void setscoredisplay(int32_t on)
{
    hud.score = on;
}

// Scales t within a period of the given length to match seconds: 900 for extra time, 2700 for
// other kinds, with the second half starting at 2700. The product is taken in 64 bits because t *
// 2700 overflows 32 bits once t passes about 1.59 million. With t 1000, length 2000, the second
// half and number 1, it gives 1350 + 2700 = 4050, shown as 67:30.
uint32_t hudseconds(uint32_t t, uint32_t length, uint32_t kind, uint32_t number)
{
    if (length == 0)
        return 0;
    uint32_t s;
    if (kind == PERIOD_EXTRATIME)
        s = uint32_t(uint64_t(t) * 900 / length);
    else
        s = uint32_t(uint64_t(t) * 2700 / length) + (kind == PERIOD_SECONDHALF ? 2700 : 0);
    // The cap follows the period's number, not its kind, and holds the clock at 45:00, 90:00 or
    // 15:00 when t runs past the length.
    const uint32_t cap = number == 0 ? 2700 : number == 1 ? 5400 : 900;
    return s < cap ? s : cap;
}

int overlayinset()
{
    if (use3dcard)
        return 0;
    const ViewRect v = matchviewclip();
    return v.width < 640 || v.height < 480;
}

void overlaykeeprect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    addoverlayrect(x, y, width, height);
    zonerect(x, y, width, height);
}

// Replaces only the first %d with value and turns %% into %; everything else is copied as it
// stands, so text is never used as a printf format. "%d%% of %d" with 50 gives "50% of %d". Null
// text gives an empty string.
void langformat(char* out, int32_t size, const char* text, int32_t value)
{
    if (!out || size <= 0)
        return;
    int32_t n = 0;
    bool used = false;
    // Drops what does not fit but keeps n at size - 1 or less, so the terminator below always has
    // room.
    auto put = [&](char c) {
        if (n < size - 1)
            out[n++] = c;
    };
    for (const char* p = text ? text : ""; *p; p++) {
        if (p[0] == '%' && p[1] == '%') {
            put('%');
            p++;
        } else if (p[0] == '%' && p[1] == 'd' && !used) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%d", value);
            for (const char* d = digits; *d; d++)
                put(*d);
            used = true;
            p++;
        } else {
            put(*p);
        }
    }
    out[n] = 0;
}

int overlaydrawable()
{
    if (use3dcard)
        return 1;
    const WindowRecord* w = getcurrentwindowrec();
    return w && w->base && w->rows && w->columns && w->bpp == 8;
}

// Returns 0 only when the card's font cannot be selected; drawhud then still draws its boxes but
// no text.
int overlayfont()
{
    if (use3dcard) {
        // Software text cannot go to a card's window: the glyphs go as quads.
        if (!selectcardfont(1))
            return 0;
        setmatchtextcolours(frontendcalls().getfecolour(0));
        return 1;
    }
    setmatchfont(0);
    setmatchfontcolour(1);
    return 1;
}

void overlaydarkbox(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (use3dcard) {
        const SpriteCorner c[4] = {{float(x + width), float(y + height)},
                                   {float(x), float(y + height)},
                                   {float(x), float(y)},
                                   {float(x + width), float(y)}};
        drawquad2d(0x88000000, c);
        return;
    }
    shadepolyv(4, x, y, x + width, y, x + width, y + height, x, y + height);
}

// Returns the number of lines wanted, which can exceed max; only the first max are written. The
// count is 0, 1 (clock), 4 (two names, each followed by its score) or 5 (clock first), and drawhud
// tells the layout from it alone.
int32_t hudtext(HudText* out, int32_t max)
{
    const MatchState& m = matchstate;
    if ((hud.clock != 1 && hud.score != 1) || m.gametype == GAMETYPE_DEMO)
        return 0;
    const bool practice = m.gametype == GAMETYPE_PRACTICE;
    const bool noclock = practice || m.gametype == GAMETYPE_SHOOTOUT;
    const bool clock = hud.clock == 1 && !noclock;
    const bool score = hud.score == 1;
    if (!score && noclock)
        return 0;
    int32_t n = 0;
    auto add = [&](const char* text) {
        if (n < max)
            std::snprintf(out[n].text, sizeof out[n].text, "%s", text);
        n++;
    };
    if (clock) {
        const uint32_t s = hudseconds(m.elapsed, m.periodlength, m.periodkind, m.periodnumber);
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u", s / 60, s % 60);
        add(text);
    }
    if (score)
        frontendcalls().setfefont(0);   // the names are fitted in the front end's font 0
    if (score)
        for (int t = 0; t < 2; t++) {
            add(practice ? getlangstring(t ? 573 : 248) : getfittingteamname(t, 300));
            char text[16];
            // Outside a shootout only the last two digits are kept: 103 shows as 3.
            std::snprintf(text, sizeof text, "%u", m.gametype == GAMETYPE_SHOOTOUT ? aishootoutgoals(t) : m.score[t] % 100);
            add(text);
        }
    return n;
}

void drawhud()
{
    const MatchState& m = matchstate;
    HudText lines[5];
    const int32_t count = hudtext(lines, 5);
    if (count == 0 || !overlaydrawable())
        return;
    const bool clock = count == 1 || count == 5;
    const bool score = count >= 4;
    // The score's base of 20 is a margin of 10 at each side, and the clock adds its fixed 45. The
    // 30 added below is the three gaps of 10 between the four texts.
    int32_t width = clock ? (score ? 65 : 55) : 20;
    if (score) {
        frontendcalls().setfefont(0);
        for (int32_t i = clock ? 1 : 0; i < count; i++)
            width += textpixels(lines[i].text);
        width += 30;
    }

    const bool inset = overlayinset();
    if (inset)
        overlaykeeprect(10, 10, width, 24);
    if (shadowtable() || use3dcard)
        overlaydarkbox(10, 10, width, 24);

    const bool text = overlayfont();
    int32_t x = 20;
    for (int32_t i = 0; i < count && text; i++) {
        fortextxy(lines[i].text, x, 12);
        // The clock's fixed step keeps the names from shifting as its digits change width.
        x += clock && i == 0 ? 45 : textpixels(lines[i].text) + 10;
    }

    const uint8_t* options = getoptionbytes();
    const int32_t countdown = aigetcountdown();
    const bool noclock = m.gametype == GAMETYPE_PRACTICE || m.gametype == GAMETYPE_SHOOTOUT;
    if (!noclock && (options[OPTIONBYTE_CHEATSUNLOCKED] & CHEAT_COUNTDOWN) &&
        (options[OPTIONBYTE_CHEATS] & CHEAT_COUNTDOWN) && countdown != COUNTDOWN_NONE) {
        // The first box ends at 10 + width, so this leaves a gap of 10.
        const int32_t bx = width + 20;
        if (inset)
            overlaykeeprect(bx, 10, 30, 24);
        if (shadowtable() || use3dcard)
            overlaydarkbox(bx, 10, 30, 24);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02d", countdown);
        if (text)
            fortextxy(digits, bx + (30 - textpixels(digits)) / 2, 12);
    }
    // overlaykeeprect last called zonerect with a single box; this passes the whole view's clip
    // again.
    if (inset) {
        const ViewRect v = matchviewclip();
        zonerect(v.x, v.y, v.width, v.height);
    }
}
