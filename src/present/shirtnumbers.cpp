/*
 * Paints each starter's number onto a private copy of his kit's back, one 8-bit window per level,
 * team and player. initshirtnumbers makes the windows, names the font items and picks the palette
 * indices; drawshirtnumbers then fills the windows, which getjerseywindow hands out. The preview
 * half keeps its own state: findpreviewjerseys supplies the backs and initpreviewjerseys the
 * windows, in either order, and drawpreviewjerseys copies where both exist. Each half's set-up
 * frees its own earlier windows first, so it can be repeated without leaking them.
 */
#include "present/shirtnumbers.h"
#include "shell/fecalls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lib/core/memory.h"
#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "present/figurerecords.h"
#include "present/figures.h"
#include "present/fileslots.h"
#include "present/kits.h"
#include "present/palettes.h"
#include "present/polyengine.h"
#include "present/rendersetup.h"
#include "present/shellcalls.h"
#include "present/texpages.h"

namespace {

constexpr int ITEM_SMALLNUMBERS = 19, ITEM_BIGNUMBERS = 20;
constexpr int ITEM_KIT0 = 30, ITEM_KEEPER0 = 32;
constexpr int ENTRY_SHIRT = 33;
constexpr int TEAM_PLAYERS = 11;
constexpr uint32_t JERSEY_MEMFLAGS = 32;
// Skin and hair rows (0..31) change per figure; 254 and 255 are the shadow
// and clear indices: a number never takes those.
constexpr int NUMBER_FIRSTINDEX = 32, NUMBER_LASTINDEX = 253;

// The measurements that differ between the two jersey sizes; the drawing code itself is shared.
struct Level {
    int32_t size;
    int32_t position;       // the window's place on the figure's page
    // offset is how many pixels the outline copies are shifted each way; baseline is the y given
    // to the text routine for the fill.
    int32_t offset, baseline;
    int item;
    const char* back;
};
// The small back sits at (128, 128) and the big one covers 0 to 127 both ways, so the two places
// do not overlap.
constexpr Level LEVELS[JERSEY_LEVELS] = {{64, 128, 2, 16, ITEM_SMALLNUMBERS, "mjbk"},
                                         {128, 0, 3, 32, ITEM_BIGNUMBERS, "hjbk"}};

struct NumberState {
    // Null where a window could not be made or the team has fewer starters, so every user must
    // test the slot.
    WindowRecord* windows[JERSEY_LEVELS][2][TEAM_PLAYERS] = {};
    // Slots in use per team, fixed by initshirtnumbers; the draw loop trusts this rather than
    // asking for the starters again.
    int32_t counts[2] = {};
    // "JFONT": per team, kit (outfield, keeper) and colour (fill, outline).
    uint8_t* colours = nullptr;
    int32_t lastnumber[2 * TEAM_PLAYERS] = {};
};
NumberState numbers;

// The preview's two backs and the kit's plain backs drawn into them.
struct PreviewJerseys {
    WindowRecord* windows[JERSEY_LEVELS] = {};
    const ShapeHeader* backs[JERSEY_LEVELS] = {};
};
PreviewJerseys previewjerseys;
constexpr const char* PREVIEWJERSEYNAMES[JERSEY_LEVELS] = {"mjbx", "hjbx"};

// The call wants an output array, but callers here need just its return value, the bank in which
// they look shapes up by name.
void* bankof(int item)
{
    ShapeHeader* first[1];
    return getitemshapes(item, first, 1);
}

// The cap keeps the count within the window table: 15 starters give 11, while 0 starters or no
// match setup give 1.
int32_t startingcount(int32_t team)
{
    const MatchRenderSetup* s = getmatchrendersetup();
    const int32_t n = s ? int32_t(std::min<uint32_t>(s->teams[team].startingplayers, TEAM_PLAYERS)) : 0;
    // A team with no starters still gets one jersey.
    return n > 0 ? n : 1;
}

// The palette index of the kit's palette nearest to a colour.
uint8_t nearestkitindex(const void* bank, uint32_t argb)
{
    const ShapeHeader* hulg = bank ? findshape(bank, "hulg") : nullptr;
    int type = 0, count = 0;
    const uint8_t* entries = hulg ? getshapepalette(hulg, &type, &count, 1) : nullptr;
    // Without a palette the light colour takes index 253 and any other colour takes 32, the two
    // ends of the permitted range.
    if (!entries)
        return uint8_t(argb == NUMBER_LIGHT ? 255 - 2 : NUMBER_FIRSTINDEX);
    const int size = paletteentrysize(type);
    // Components of type 0x22 are multiplied by four before the comparison, so a stored 63 counts
    // as 252 against the 8-bit target.
    const int shift = type == 0x22 ? 2 : 0;
    const int r = int(argb >> 16 & 255), g = int(argb >> 8 & 255), b = int(argb & 255);
    int best = NUMBER_FIRSTINDEX, bestdist = 1 << 30;
    // A palette of 32 entries or fewer is never searched, and the answer stays at index 32.
    for (int i = NUMBER_FIRSTINDEX; i <= NUMBER_LASTINDEX && i < count; i++) {
        const uint8_t* e = entries + size * i;
        const int dr = (e[redoffset(type)] << shift) - r, dg = (e[greenoffset(type)] << shift) - g,
                  db = (e[blueoffset(type)] << shift) - b;
        const int d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index when two entries are equally near.
        if (d < bestdist) {
            bestdist = d;
            best = i;
        }
    }
    return uint8_t(best);
}

// Text in one palette index, its coverage levels all alike.
void numbercolour(uint32_t index)
{
    // The state is read, changed and written back whole, so that fields other than the colour ones
    // stay as they were.
    TextState t;
    getfontstate(&t);
    for (uint32_t& level : t.ramp)
        level = index;
    t.foreground = index;
    t.customramp = 1;
    t.rampvalid = 1;
    setfontstate(&t);
    // Without blending: every level writes the ramp's index.
    settextaa(0);
}

// A text state with no colour to convert, whatever window is current.
void neutraltext(const TextState& from)
{
    // Works on a copy, so the caller's saved state remains intact and can serve again after the
    // drawing.
    TextState t = from;
    t.foreground = t.background = 0;
    t.customramp = 0;
    t.rampvalid = 0;
    setfontstate(&t);
}

}  // namespace

// Reverses just the visible width of each row, leaving any padding up to the stride in place. A
// second call undoes the first, so it must run once per fresh painting. Null and shapes that are
// not 8-bit are left alone.
void mirrorshape(ShapeHeader* shape)
{
    if (!shape || shapetypeof(shape) != SHAPE_8BIT)
        return;
    const int w = shapewidth(shape), h = shapeheight(shape), stride = shaperowbytes(shape);
    uint8_t* p = shapepixels(shape);
    for (int y = 0; y < h; y++)
        std::reverse(p + y * stride, p + y * stride + w);
}

void initshirtnumbers()
{
    freeshirtnumbers();
    for (int level = 0; level < JERSEY_LEVELS; level++) {
        const Level& l = LEVELS[level];
        for (int t = 0; t < 2; t++) {
            numbers.counts[t] = startingcount(t);
            for (int32_t k = 0; k < numbers.counts[t]; k++) {
                WindowRecord* w = createwindowquiet(l.size, l.size, 8, JERSEY_MEMFLAGS);
                // A failed window leaves its slot null and the loop goes on, so one player may
                // lack a jersey while the others have theirs.
                if (!w)
                    continue;
                // The window's base is itself a shape header, which is why the page position can
                // be stored in it and the window later mirrored as a shape.
                setshapepos(reinterpret_cast<ShapeHeader*>(w->base), l.position, l.position);
                numbers.windows[level][t][k] = w;
            }
        }
    }
    for (int32_t& n : numbers.lastnumber)
        n = -1;
    char name[FILESLOT_NAMESIZE];
    // The era character selects the font files; drawshirtnumbers later fetches their data through
    // the same two items.
    std::snprintf(name, sizeof name, "jnumm%c0.ffn", geterachar());
    setitemname(ITEM_SMALLNUMBERS, name);
    std::snprintf(name, sizeof name, "jnumh%c0.ffn", geterachar());
    setitemname(ITEM_BIGNUMBERS, name);
    // Eight bytes hold two teams by two kits by two colours, at 4 * team + 2 * keeper + outline.
    // The outline of team 1's goalkeeper is thus byte 7.
    numbers.colours = static_cast<uint8_t*>(reservememadr("JFONT", 8, JERSEY_MEMFLAGS));
    for (int t = 0; numbers.colours && t < 2; t++)
        for (int keeper = 0; keeper < 2; keeper++) {
            // Dark numbers on the kits whose style asks for them.
            const KitColours* kit = getteamsetup(t, keeper);
            // A kit that cannot be found counts as one with light numbers.
            const bool dark = kit && kit->words[14] == KITSTYLE_DARKNUMBERS;
            const void* bank = bankof((keeper ? ITEM_KEEPER0 : ITEM_KIT0) + t);
            uint8_t* c = numbers.colours + 4 * t + 2 * keeper;
            // Fill and outline take opposite colours, so that the number stands out from its own
            // edge on either kind of shirt.
            c[0] = nearestkitindex(bank, dark ? NUMBER_DARK : NUMBER_LIGHT);
            c[1] = nearestkitindex(bank, dark ? NUMBER_LIGHT : NUMBER_DARK);
        }
}

// Null is possible for arguments in range too, since slots past the starters stay empty.
WindowRecord* getjerseywindow(int32_t level, int32_t team, int32_t k)
{
    if (level < 0 || level >= JERSEY_LEVELS || team < 0 || team > 1 || k < 0 || k >= TEAM_PLAYERS)
        return nullptr;
    // The card draws both models with the small back.
    if (level == 1 && ispolyengine3d())
        level = 0;
    return numbers.windows[level][team][k];
}

// Nonzero keeper and outline values count as 1. Index 0 is returned for a bad team or when the
// colour table was not allocated.
int32_t getnumbercolour(int32_t team, int32_t keeper, int32_t outline)
{
    if (!numbers.colours || team < 0 || team > 1)
        return 0;
    return numbers.colours[4 * team + 2 * (keeper ? 1 : 0) + (outline ? 1 : 0)];
}

// Needs initshirtnumbers first. Each window gets the plain back, then the outline, then the fill,
// and is mirrored last so that picture and number turn together.
void drawshirtnumbers()
{
    const MatchRenderSetup* s = getmatchrendersetup();
    const uint8_t* options = getoptionbytes();
    const bool alien = options && (options[OPTIONBYTE_CHEATS] & CHEAT_ALIENMODEL);
    TextState saved;
    getfontstate(&saved);
    // The front end's colours may be of a deeper display than the 8-bit
    // jerseys: none of them is carried into the jerseys' text.
    neutraltext(saved);
    // Without a match setup nothing is painted, but the text state is still put back below.
    for (int level = 0; s && level < JERSEY_LEVELS; level++) {
        const Level& l = LEVELS[level];
        uint32_t size = 0;
        const void* font = getitemdata(l.item, &size);
        // A font that is absent or fails the check leaves the shirts with their plain backs and no
        // number.
        const bool havefont = font && checkfont(font, size);
        if (havefont)
            setfont(font);
        for (int t = 0; t < 2; t++)
            for (int32_t k = 0; k < numbers.counts[t]; k++) {
                WindowRecord* w = numbers.windows[level][t][k];
                if (!w)
                    continue;
                const PlayerRenderEntry& e = s->teams[t].players[k];
                const int keeper = e.goalkeeper ? 1 : 0;
                const void* bank = bankof((keeper ? ITEM_KEEPER0 : ITEM_KIT0) + t);
                // On the 3D card the small window is painted from the large back, which the size
                // test below then scales down to fit.
                const char* backname = level == 0 && ispolyengine3d() ? "hjbk" : l.back;
                const ShapeHeader* back = bank ? findshape(bank, backname) : nullptr;
                setcurrentwindow(w);
                if (back && shapetypeof(back) == SHAPE_8BIT) {
                    if (shapewidth(back) == l.size && shapeheight(back) == l.size)
                        drawshape(back, 0, 0);
                    else
                        scaleshape(back, 0, 0, l.size, l.size);
                }
                if (havefont) {
                    char text[16];
                    std::snprintf(text, sizeof text, "%d", int(e.info[ENTRY_SHIRT]));
                    // A number 20 pixels wide on the small back starts at x = (64 - 20) / 2 = 22.
                    // Its outline copies start at 20 and 24, at heights 14 and 18, around the fill
                    // at (22, 16).
                    const int x = (l.size - textpixels(text)) / 2, o = l.offset, b = l.baseline;
                    // The four diagonal copies go down first and the fill covers their middle,
                    // leaving just the rim visible.
                    numbercolour(uint32_t(getnumbercolour(t, keeper, 1)));
                    fortextxy(text, x + o, b + o);
                    fortextxy(text, x + o, b - o);
                    fortextxy(text, x - o, b + o);
                    fortextxy(text, x - o, b - o);
                    numbercolour(uint32_t(getnumbercolour(t, keeper, 0)));
                    fortextxy(text, x, b);
                }
                nullwindow();
                numbers.lastnumber[t * TEAM_PLAYERS + k] = e.info[ENTRY_SHIRT];
                // The shirt's texture is mapped mirrored on the model.
                if (!alien)
                    mirrorshape(reinterpret_cast<ShapeHeader*>(w->base));
            }
    }
    // The front end's font comes back; its colour is set again just after.
    neutraltext(saved);
    frontendcalls().setfecolour(4);
}

// Pointers are nulled and counts zeroed, so a second call does nothing and drawshirtnumbers finds
// no slots to paint.
void freeshirtnumbers()
{
    for (auto& level : numbers.windows)
        for (auto& team : level)
            for (WindowRecord*& w : team) {
                if (w)
                    freewindow(w);
                w = nullptr;
            }
    if (numbers.colours)
        freememadr(numbers.colours);
    numbers.colours = nullptr;
    numbers.counts[0] = numbers.counts[1] = 0;
}

// Keeps pointers found in the bank, so call it again whenever that kit item is loaded anew. A
// missing bank sets both backs to null.
void findpreviewjerseys()
{
    const void* bank = bankof(ITEM_KIT0);
    for (int level = 0; level < JERSEY_LEVELS; level++)
        previewjerseys.backs[level] = bank ? findshape(bank, LEVELS[level].back) : nullptr;
}

// Returns 1 when at least one of the two windows was made, 0 when neither was.
int initpreviewjerseys(uint32_t memflags, int32_t page)
{
    freepreviewjerseys();
    int made = 0;
    for (int level = 0; level < JERSEY_LEVELS; level++) {
        const Level& l = LEVELS[level];
        WindowRecord* w = createwindowquiet(l.size, l.size, 8, memflags);
        if (!w)
            continue;
        auto* shape = reinterpret_cast<ShapeHeader*>(w->base);
        setshapepos(shape, l.position, l.position);
        previewjerseys.windows[level] = w;
        addpiece(page, 0, PREVIEWJERSEYNAMES[level], shape);
        made = 1;
    }
    return made;
}

void drawpreviewjerseys()
{
    for (int level = 0; level < JERSEY_LEVELS; level++) {
        WindowRecord* w = previewjerseys.windows[level];
        const ShapeHeader* back = previewjerseys.backs[level];
        if (!w || !back || shapetypeof(back) != SHAPE_8BIT)
            continue;
        setcurrentwindow(w);
        // The back is drawn unscaled at the corner, so the clear keeps old pixels from showing
        // wherever it does not reach.
        fillwindow(0);
        drawshape(back, 0, 0);
        nullwindow();
    }
}

// The backs are left as they are, which lets initpreviewjerseys run after findpreviewjerseys
// without losing them.
void freepreviewjerseys()
{
    for (WindowRecord*& w : previewjerseys.windows) {
        if (w)
            freewindow(w);
        w = nullptr;
    }
}

WindowRecord* getpreviewjerseywindow(int32_t level)
{
    return level >= 0 && level < JERSEY_LEVELS ? previewjerseys.windows[level] : nullptr;
}
