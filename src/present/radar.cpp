// The radar, the tactic icons with their setting boxes, and the referee's
// card.
#include <cstdio>
#include <cstring>
#include <vector>

#include "lib/gfx/shape.h"
#include "lib/gfx/text.h"
#include "lib/gfx/dirty.h"
#include "match/ball.h"
#include "match/eventbus.h"
#include "match/teamblock.h"
#include "match/matchstate.h"
#include "present/ball.h"
#include "present/display.h"
#include "present/figurerecords.h"
#include "present/figures.h"
#include "present/kits.h"
#include "present/matchfonts.h"
#include "present/objects.h"
#include "present/objwrite.h"
#include "present/overlays.h"
#include "present/palettes.h"
#include "lib/core/maths.h"
#include "present/maths3d.h"
#include "shell/fecalls.h"
#include "present/pitch.h"
#include "present/polyengine.h"
#include "present/rendersetup.h"
#include "present/replayctl.h"
#include "present/shellcalls.h"
#include "present/sprites.h"
#include "present/texpages.h"
#include "present/view.h"
#include "shell/langstrings.h"

namespace {

// Bounds the marker pictures and the values radarmarker may return: 0 to 4.
constexpr int RADAR_MARKERS = 5;
// The map rectangle is 180 by 120 pixels (627 - 447 and 131 - 11). openradar repeats those two
// sizes as literals in its scales, so a change here has to be made there too.
constexpr int32_t RADAR_LEFT = 447, RADAR_TOP = 11, RADAR_RIGHT = 627, RADAR_BOTTOM = 131;
constexpr float RADAR_CENTREX = 533.0f, RADAR_CENTREY = 67.0f;

// Filled by openradar, which clears all of it first. A picture that isn't found keeps a null
// shape.
struct RadarState {
    int32_t on;
    int32_t corners[4][2];
    float scalea, scaleb;
    TexturePiece markers[RADAR_MARKERS];
    TexturePiece dots[2];
    TexturePiece ball, pitch;
    int32_t colours[2];
    // Counts drawradar calls still to be skipped, not time.
    int32_t delay;
    // Set by event 45 and cleared by event 46, independently of the user's on/off choice in `on`.
    int32_t hidden;
};
RadarState radar;

struct IconState {
    // Entry 0 stays empty, so the tactic value can index the array directly.
    TexturePiece icons[5];   // by tactic value: none, then the four pictures
    char labels[3][24];
    int32_t boxwidth;
};
IconState icons;

// One mesh serves both cards; drawcard switches its material colour. The colours are display
// pixels on a 3D card and palette numbers in software.
struct CardState {
    ObjectInstance* object;
    uint32_t colours[2];     // yellow, red
};
CardState card;

int32_t playerindexbase;

// The output is emptied before the lookup, so when there is no page the caller still sees a null
// shape instead of old contents.
bool findmisc(const char* name, TexturePiece* out)
{
    const int32_t page = getmisc1page();
    *out = {};
    return page >= 0 && copypiecefor(name, &page, 1, out);
}

// A shirt colour of a team's kit: word 3 the first, word 4 the second.
int32_t shirtcolour(int team, int which)
{
    const KitColours* k = getteamsetup(team, 0);
    return k ? k->words[3 + which] : 0;
}

// On a card the dot's 4-4-4-4 pixels are looked up in the key picture "cidx"
// (one pixel value per palette index) and take the team colour's entry.
void recolourcarddot(const TexturePiece& dot, const uint8_t* palette)
{
    // Without the key picture the dot keeps its stored pixels.
    TexturePiece key;
    if (!dot.shape || !findmisc("cidx", &key) || !key.shape)
        return;
    const int kw = shapewidth(key.shape) * shapeheight(key.shape);
    const uint16_t* keys = reinterpret_cast<const uint16_t*>(shapepixels(key.shape));
    uint16_t* px = reinterpret_cast<uint16_t*>(shapepixels(const_cast<ShapeHeader*>(dot.shape)));
    const int n = shapewidth(dot.shape) * shapeheight(dot.shape);
    for (int i = 0; i < n; i++) {
        // The top four bits are the alpha, so this skips pixels with alpha 0 and leaves the dot's
        // surround transparent.
        if ((px[i] >> 8) <= 15)
            continue;
        // The palette holds 16 entries, so a wider key picture is read only that far.
        for (int k = 0; k < kw && k < 16; k++)
            if (keys[k] == px[i]) {
                const uint8_t* e = palette + 4 * k;   // blue, green, red, alpha
                // Each component keeps its upper four bits and the alpha is full: blue 0x20, green
                // 0x80, red 0xFF gives 0xFF82.
                px[i] = uint16_t(0xF000 | (e[2] >> 4) << 8 | (e[1] >> 4) << 4 | e[0] >> 4);
                // Stopping here matters: the new pixel could equal a later key value and be
                // recoloured a second time.
                break;
            }
    }
}

// In software the dot's own palette is rewritten, not its pixels. A palette of fewer than 16
// entries is left alone, since the loop writes exactly 16.
void recoloursoftdot(const TexturePiece& dot, const uint8_t* palette)
{
    ShapeHeader* shape = const_cast<ShapeHeader*>(dot.shape);
    int type = 0, count = 0;
    uint8_t* entries = shape ? const_cast<uint8_t*>(getshapepalette(shape, &type, &count, 1)) : nullptr;
    if (!entries || count < 16)
        return;
    const int size = paletteentrysize(type);
    for (int i = 0; i < 16; i++) {
        uint8_t* e = entries + size * i;
        const uint8_t* c = palette + 4 * i;
        // VGA palettes hold six bits per component, so 255 is stored as 63. The offsets come from
        // the palette type because the order of the components differs between types.
        e[redoffset(type)] = type == PALTYPE_VGA ? uint8_t(c[2] >> 2) : c[2];
        e[greenoffset(type)] = type == PALTYPE_VGA ? uint8_t(c[1] >> 2) : c[1];
        e[blueoffset(type)] = type == PALTYPE_VGA ? uint8_t(c[0] >> 2) : c[0];
    }
    // Has to follow the palette writes, so that the remap works from the team's colours.
    remapshape(shape, 0, 1, 1);
}

// The controller marker a figure wears (0..4), -1 for none.
int32_t radarmarker(int32_t flags)
{
    // Bit 16 wins over everything else. After it, bit 32 selects marker 4 whatever the low bits
    // hold: 0x22 gives 4, 0x03 gives 3, 0x07 gives -1 and 0x30 gives -1.
    if (flags & 16)
        return -1;
    const int32_t c = (flags & 32) ? 4 : flags & 15;
    return c < RADAR_MARKERS ? c : -1;
}

void onradarevent(int id)
{
    radarevent(id);
}

}  // namespace

// Combines the user's choice, event hiding and the match situation. The delay after event 46 is
// not considered here; drawradar and radarsuppressed look at it themselves.
int radaractive()
{
    const MatchState& m = matchstate;
    const uint8_t display = aidisplaystate();
    return radar.on && !radar.hidden && !(m.restartkind == 10 && airestartextraflag()) && !(display & 0x18) &&
           m.gametype != GAMETYPE_DEMO && m.gametype != GAMETYPE_SHOOTOUT && aimatchphase() != 3 &&
           getreplaymode() != 1;
}

namespace {

// Takes world coordinates. The map lies on its side: world z runs across the screen and world x
// down it.
void drawdot(const TexturePiece& piece, int32_t x, int32_t z)
{
    int32_t rx = 0, ry = 0;
    radarposition(x, z, &rx, &ry);
    drawpiece2d(&piece, rx, ry, 0);
}

}  // namespace

// ---- radar --------------------------------------------------------------------------

void radarposition(int32_t x, int32_t z, int32_t* rx, int32_t* ry)
{
    *rx = int32_t(float(z) * radar.scalea + RADAR_CENTREX);
    *ry = int32_t(float(x) * radar.scaleb + RADAR_CENTREY);
}

// Tries the pairs in the order a1/b1, a1/b2, a2/b1, a2/b2 and stops at the first that differs.
// With a1 = 5, a2 = 7, b1 = 5, b2 = 5 the result is 7 and 5. If all four are equal, the last pair
// is returned as it is.
void radarpickcolours(int32_t a1, int32_t a2, int32_t b1, int32_t b2, int32_t* first, int32_t* second)
{
    // Two teams in one first shirt colour are told apart by their second.
    int32_t a = a1, b = b1;
    if (a == b)
        b = b2;
    // The comma keeps both assignments under the one condition; b has to go back to its first
    // colour here.
    if (a == b)
        a = a2, b = b1;
    if (a == b)
        a = a2, b = b2;
    *first = a;
    *second = b;
}

void radardotcolours(int32_t* first, int32_t* second)
{
    *first = radar.colours[0];
    *second = radar.colours[1];
}

// The match render set-up must be built beforehand, because the pitch size is read from it.
void openradar()
{
    const MatchRenderSetup* setup = getmatchrendersetup();
    radar = {};
    const int32_t corners[4][2] = {{RADAR_LEFT, RADAR_TOP}, {RADAR_RIGHT, RADAR_TOP},
                                   {RADAR_RIGHT, RADAR_BOTTOM}, {RADAR_LEFT, RADAR_BOTTOM}};
    std::memcpy(radar.corners, corners, sizeof corners);
    // A missing or zero size becomes 1, which keeps the divisions below defined.
    const int32_t length = setup && setup->pitchlength > 0 ? setup->pitchlength : 1;
    const int32_t width = setup && setup->pitchwidth > 0 ? setup->pitchwidth : 1;
    // World coordinates run to twice the pitch size on either side of the centre. With a length of
    // 105 the scale is 180 / 420, so z = 210 lands 90 pixels right of the centre, half the map's
    // width.
    radar.scalea = 180.0f / float(4 * length);
    radar.scaleb = 120.0f / float(4 * width);
    char name[16];
    for (int i = 0; i < RADAR_MARKERS; i++) {
        std::snprintf(name, sizeof name, "rsp%d", i);
        if (findmisc(name, &radar.markers[i]) && !use3dcard && radar.markers[i].shape &&
            shapetypeof(radar.markers[i].shape) == SHAPE_8BIT)
            remapshape(const_cast<ShapeHeader*>(radar.markers[i].shape), 0, 1, 1);
    }

    // Must precede the dot loop, which builds each palette from the colour chosen here.
    radarpickcolours(shirtcolour(0, 0), shirtcolour(0, 1), shirtcolour(1, 0), shirtcolour(1, 1), &radar.colours[0],
                     &radar.colours[1]);
    for (int t = 0; t < 2; t++) {
        std::snprintf(name, sizeof name, "rpl%d", t);
        if (!findmisc(name, &radar.dots[t]) || !radar.dots[t].shape)
            continue;
        // Sixteen entries of four bytes, the layout both recolouring functions index.
        uint8_t palette[64];
        if (!getcolourrow(radar.colours[t], PALTYPE_BGRA, 16, 0, palette))
            continue;
        if (use3dcard) {
            if (shapetypeof(radar.dots[t].shape) == SHAPE_4444)
                recolourcarddot(radar.dots[t], palette);
        } else if (shapetypeof(radar.dots[t].shape) == SHAPE_8BIT) {
            recoloursoftdot(radar.dots[t], palette);
        }
    }
    findmisc("rbal", &radar.ball);
    findmisc("rpit", &radar.pitch);
    TexturePiece second;
    if (findmisc("rpi2", &second) && !use3dcard && second.shape && shapetypeof(second.shape) == SHAPE_8BIT)
        remapshape(const_cast<ShapeHeader*>(second.shape), 0, 1, 1);
    // The option byte is inverted: a nonzero byte means the radar is off.
    radar.on = getoptionbytes()[OPTIONBYTE_RADAR] ? 0 : 1;
    // Comes after the dots were recoloured, so that the page is composed from the changed pixels.
    if (use3dcard && getmisc1page() >= 0)
        composepage(getmisc1page(), 0);
    aiaddeventhandler(45, onradarevent);
    aiaddeventhandler(46, onradarevent);
    radar.delay = 0;
}

// Removes both handlers that openradar added; the two calls belong in pairs.
void closeradar()
{
    aideleventhandler(45, onradarevent);
    aideleventhandler(46, onradarevent);
}

void radarevent(int id)
{
    if (id == 45) {
        radar.hidden = 1;
    } else if (id == 46) {
        // The next two drawradar calls only count this down, so the map returns on the third.
        radar.delay = 2;
        radar.hidden = 0;
    }
}

// Unlike radaractive, this also reports the frames of the delay after event 46.
int radarsuppressed()
{
    return radar.hidden || radar.delay != 0;
}

void setradarmode(int32_t on)
{
    radar.on = on ? 1 : 0;
}

void toggleradarmode()
{
    radar.on = (radar.on + 1) % 2;
    // openradar derives `on` from this byte, so it is flipped along with the state. setradarmode
    // leaves the byte untouched.
    flipoptionbyte(OPTIONBYTE_RADAR, 1);
}

void drawradar()
{
    // Tested before anything else, so the delay runs down even while the radar is switched off.
    if (radar.delay > 0) {
        radar.delay--;
        return;
    }
    if (!radaractive() || !overlaydrawable())
        return;
    const bool inset = overlayinset();
    if (inset) {
        // Five pixels of margin around the map on every side. The zone is put back to the match
        // view at the end, so a return added in between would leave it narrowed.
        zonerect(442, 6, 190, 130);
        addoverlayrect(407, 0, 233, 170);
    }
    // Drawing order decides what stays visible: pitch, then each marker under its dot, and the
    // ball on top.
    drawpiece2d(&radar.pitch, RADAR_LEFT, RADAR_TOP, 1);
    // Where the shown frame (live or replayed) has everyone, in world
    // units, as the map's scales take them.
    int32_t counts[2] = {};
    const FVector3* teams[2] = {};
    getfigurearrays(counts, &teams[0], &teams[1]);
    for (int t = 0; t < 2; t++)
        for (int32_t k = 0; k < counts[t] && k < 11; k++) {
            const FVector3& at = teams[t][k];
            // Figure records are numbered through both teams, 11 to a team: player 3 of team 1 is
            // record 14. That is why k stops at 11.
            const int32_t marker = radarmarker(figurerecord(t * 11 + k).markerflags);
            if (marker >= 0)
                drawdot(radar.markers[marker], int32_t(at.x), int32_t(at.z));
            drawdot(radar.dots[t], int32_t(at.x), int32_t(at.z));
        }
    FVector3 ball{};
    getballposition(&ball);
    drawdot(radar.ball, int32_t(ball.x), int32_t(ball.z));
    if (inset) {
        const ViewRect v = matchviewclip();
        zonerect(v.x, v.y, v.width, v.height);
    }
}

// ---- tactic icons ---------------------------------------------------------------------

void tacticboxspan(int team, int32_t* left, int32_t* right)
{
    // Halving drops an odd pixel: the minimum width 65 gives 9 to 73 for team 0 and 566 to 630 for
    // team 1.
    const int32_t centre = team ? 598 : 41;
    *left = centre - icons.boxwidth / 2;
    *right = centre + icons.boxwidth / 2;
}

void opentacticicons()
{
    icons = {};
    static const char* const names[5] = {nullptr, "offs", "thrw", "wing", "atak"};
    for (int i = 1; i < 5; i++)
        if (findmisc(names[i], &icons.icons[i]) && !use3dcard && icons.icons[i].shape &&
            shapetypeof(icons.icons[i].shape) == SHAPE_8BIT)
            remapshape(const_cast<ShapeHeader*>(icons.icons[i].shape), 0, 1, 1);
    // The font has to be selected before textpixels measures the labels.
    setmatchfont(0);
    setmatchfontcolour(1);
    int32_t widest = 0;
    for (int i = 0; i < 3; i++) {
        langformat(icons.labels[i], 20 + 1, getlangstring(896), i + 1);
        const int32_t w = textpixels(icons.labels[i]);
        widest = w > widest ? w : widest;
    }
    // Ten pixels of room around the widest label, but at least 65: a widest label of 50 gives 65,
    // one of 60 gives 70.
    icons.boxwidth = widest + 10 < 65 ? 65 : widest + 10;
}

void drawtacticicons()
{
    if (!overlaydrawable())
        return;
    const int side = frontendcalls().getlocalside();
    const bool inset = overlayinset();
    for (int t = 0; t < 2; t++) {
        // Side 1 shows team 0 only and side 2 team 1 only; other values show both.
        if ((side == 1 && t == 1) || (side == 2 && t == 0))
            continue;
        const int32_t tactic = matchstate.teams[t].tactic;
        if (tactic > 0 && tactic < 5 && icons.icons[tactic].shape) {
            const int32_t x = t ? 566 : 9;
            if (inset)
                overlaykeeprect(x - 1, 389, 66, 60);
            drawpiece2d(&icons.icons[tactic], x, 390, 1);
        }
        int shown = 0;
        int32_t setting = aiteamsetting(t, &shown);
        // 3 fails the range test below, so only the box is skipped; the icon is already drawn.
        if (!shown)
            setting = 3;
        if (setting < 0 || setting > 2)
            continue;
        if (inset)
            overlaykeeprect(t ? 565 : 8, 449, 67, 28);
        int32_t left = 0, right = 0;
        tacticboxspan(t, &left, &right);
        overlaydarkbox(left, 451, right - left, 25);
        if (overlayfont()) {
            const char* label = icons.labels[setting];
            fortextxy(label, (t ? 596 : 39) - textpixels(label) / 2, 454);
        }
    }
}

// ---- the referee's card ------------------------------------------------------------------

void makecard()
{
    // Releases an earlier card, so makecard can be called repeatedly.
    freecard();
    ObjWriteFile f;
    f.materials = {{0, 255, 255, 0, "card"}};
    ObjWriteNode node{1, "refCard", -1, {}, {}, {}, {}};
    // The card's corners, moved into the referee's hand.
    const int32_t corners[4][2] = {{0, 10}, {0, 50}, {30, 50}, {30, 10}};
    for (const auto& c : corners)
        node.points.push_back({objfix(c[0] + 88), objfix(c[1]), objfix(-6)});
    node.polygons.push_back({0, 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}});
    f.nodes.push_back(node);
    // The quad is written as an object file in memory and read back, so it goes through the normal
    // object loader.
    const std::vector<uint8_t> bytes = writeobjectfile(f);
    card.object = loadobject(bytes.data(), bytes.size(), use3dcard, 0);
    const uint8_t colours[2][3] = {{255, 255, 0}, {255, 0, 0}};
    for (int i = 0; i < 2; i++) {
        const uint8_t* c = colours[i];
        // On a card yellow becomes 0xFFFFFF00. In software the low bits hold the nearest palette
        // entry, chosen once here.
        card.colours[i] = use3dcard ? 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]
                                    : 0xFF000000u | uint32_t(nearestentrycolour(c, PALTYPE_RGB));
    }
}

void freecard()
{
    if (card.object)
        card.object = freeobject(card.object);
}

void drawcard(int32_t red, const ObjectMatrix* view)
{
    if (!card.object || !view || card.object->materialcount < 1)
        return;
    // Set before addobject, since with a 3D card the polygons are drawn during that call.
    card.object->materials[0].colour = card.colours[red ? 1 : 0];
    addobject(card.object, view);
}

void setplayerindexbase()
{
    const MatchRenderSetup* setup = getmatchrendersetup();
    // Reads the render set-up, so that must be built or restored first.
    playerindexbase = setup && setup->teams[0].startingplayers ? 0 : 11;
}

int32_t getplayerindexbase()
{
    return playerindexbase;
}
