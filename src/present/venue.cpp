#include "present/venue.h"
#include "shell/fecalls.h"

#include <cmath>
#include <cstring>

#include <algorithm>
#include <cstdio>

#include "lib/core/maths.h"
#include "lib/gfx/scaleshape.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "match/eventbus.h"
#include "present/figurerecords.h"
#include "present/kits.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/polyfill.h"
#include "lib/gfx/text.h"
#include "lib/gfx/wins.h"
#include "lib/korven/korven.h"
#include "match/ball.h"
#include "match/matchstate.h"
#include "present/camera.h"
#include "present/classic.h"
#include "present/clip3d.h"
#include "present/display.h"
#include "present/fileslots.h"
#include "present/goals.h"
#include "present/ball.h"
#include "present/netripple.h"
#include "present/materials.h"
#include "present/maths3d.h"
#include "present/objects.h"
#include "present/palbuilder.h"
#include "present/palettes.h"
#include "present/playmatch.h"
#include "present/polyengine.h"
#include "present/rendersetup.h"
#include "present/replay.h"
#include "present/shellcalls.h"
#include "present/texpages.h"
#include "present/view.h"

namespace {

constexpr uint8_t CHEAT_FLAMINGBALL = 0x40;
constexpr int SLOT_VENUE = 0;
constexpr int ITEM_STADIUMBANK = 0, ITEM_ADBOARDBANK = 2, ITEM_ADBOARD = 3;
constexpr int ITEM_STANDS[4] = {4, 7, 5, 6};   // north, east, south, west
constexpr int ITEM_PALSTAD = 23;
constexpr uint32_t KEY_COLOUR = 0xFF0C0C00;
// The crowd's shirts in every venue palette: eight entries a team.
constexpr int CROWD_FIRST = 246, CROWD_COUNT = 8;
constexpr int MATCHEVENT_SCORE = 2;

// The advertising boards and the scene class of each venue are the
// simulation's (venuepoints.h): the runner and the screen read one table.
const VenueRecord venues[VENUE_COUNT] = {
    {"irwi___x.big", 1, 0, 9200, 11600, 0}, {"corv___x.big", 1, 0, 9200, 11600, 0},
    {"bris___x.big", 1, 0, 9200, 11600, 0}, {"dune___x.big", 1, 0, 9200, 11600, 0},
    {"esta___x.big", 1, 0, 9200, 11600, 0}, {"falk___x.big", 1, 0, 9200, 11600, 0},
    {"gale___x.big", 1, 0, 9200, 11600, 0}, {"juna___x.big", 1, 0, 9200, 11600, 0},
    {"arde___x.big", 1, 0, 9200, 11600, 0}, {"hald___x.big", 1, 0, 9200, 11600, 0},
    {"prac___x.big", 1, 0, 9200, 11600, 0}, {"semi___x.big", 1, 0, 9200, 11600, 0},
    {"fina___x.big", 1, 0, 9200, 11600, 0}, {"clas___x.big", 1, 0, 9200, 11600, 0},
};

// Sky, horizon, ground per colour set; set 10 is never chosen.
const uint8_t coloursets[12][9] = {
    {128, 184, 241, 255, 255, 255, 76, 114, 49},  {108, 159, 233, 255, 255, 255, 109, 120, 51},
    {113, 137, 172, 255, 255, 255, 41, 81, 29},   {161, 168, 183, 255, 255, 255, 41, 81, 29},
    {161, 168, 183, 255, 255, 255, 41, 81, 29},   {0, 10, 50, 255, 255, 255, 68, 102, 44},
    {0, 10, 50, 255, 255, 255, 51, 108, 46},      {31, 40, 67, 255, 255, 255, 39, 77, 28},
    {106, 114, 128, 255, 255, 255, 39, 77, 28},   {106, 114, 128, 255, 255, 255, 39, 77, 28},
    {106, 114, 128, 255, 255, 255, 39, 77, 28},   {0, 0, 0, 181, 38, 0, 100, 100, 100},
};

const FogRow fogrows[5][2] = {
    {{189, 238, 241, 5, 46}, {195, 195, 195, 7, 53}},   {{189, 238, 241, 5, 46}, {195, 195, 195, 7, 53}},
    {{123, 143, 150, 11, 47}, {133, 155, 174, 13, 46}}, {{171, 181, 181, 11, 43}, {133, 155, 174, 12, 44}},
    {{255, 255, 255, 17, 48}, {160, 160, 160, 12, 45}},
};

struct VenueState {
    int32_t venue = -1;
    int32_t lighting = 0, weather = 0, night = 0;
    char archive[16] = {};
    // The colours of the open scene (era-converted): sky, horizon, ground.
    uint8_t colours[9] = {};
    uint32_t skytop = 0, skybottom = 0, ground = 0;   // ARGB on a card, pixels in software
    int32_t skyrow = 0;
    ObjectInstance* stands[4] = {};   // north, east, south, west
    ObjectInstance* adboard = nullptr;
    ObjectInstance* goalparts[8] = {};
    int32_t drawngoal[2] = {0, 4};
    int32_t goalline[2] = {0, 0};       // scene z of each goal's line
    int32_t goalrange[2] = {0, 0};      // +w, -w
    int32_t goalsdrawn[2] = {0, 0};     // drawn before the players this frame
    int32_t ballgoal = 0;               // 1 or 2: the ball is in that goal's mouth
    int32_t stadiumpage = -1, adboardpage = -1;
    int32_t crowd[2] = {0, 0};          // each team's first shirt colour
    // The venue's first palette with the away crowd (0x2A entries); the
    // software tables from the home and away palettes to the match palette.
    uint8_t awaypalette[1024] = {};
    uint8_t homeremap[256] = {}, awayremap[256] = {};
    // The scoreboard: a window the "scor" material shows, the picture it
    // starts from each time, and the text state it is printed with.
    WindowRecord* scoreboard = nullptr;
    const ShapeHeader* scorepicture = nullptr;
    TextState scoretext{};
    int32_t scoretextready = 0;
};
VenueState state;

int cheats()
{
    return getoptionbytes()[OPTIONBYTE_CHEATS];
}

int alienmodel()
{
    return (cheats() & CHEAT_ALIENMODEL) != 0;
}

void setstate(int32_t key, intptr_t value)
{
    korven.KORVEN_setstate(key, value);
}

void* itembank(int item)
{
    ShapeHeader* none[1];
    return getitemshapes(item, none, 0);
}

ObjectInstance* loadturned(int item, const int32_t* pages, int32_t count)
{
    uint32_t size = 0;
    const void* data = getitemdata(item, &size);
    if (!data)
        return nullptr;
    ObjectInstance* object = loadobject(data, size, 0, 0);
    if (!object)
        return nullptr;
    // The models face the other way round: half a turn about the height axis.
    ObjectMatrix turn;
    anglematrix(&turn, 0, 512, 0);
    for (MeshNode* m = object->meshes; m; m = m->next)
        transformpoints(&turn, m->pointcount, m->points, m->points);
    if (count > 0) {
        static const int32_t allowed[2] = {0, 1};
        bindobjectmaterials(object, pages, count, nullptr, 1, allowed, 2);
    }
    return object;
}

// Straight into the 8-bit match window's rows, clipped to the window.
void fillrows(int32_t top, int32_t rows, uint32_t pixel)
{
    const WindowRecord* w = getcurrentwindowrec();
    if (!w || !w->base || w->bpp != 8)
        return;
    const ViewRect v = matchviewclip();
    const int32_t left = v.left > w->minx ? v.left : w->minx;
    const int32_t right = v.right < w->maxx ? v.right : w->maxx;
    for (int32_t y = top > w->miny ? top : w->miny; y < top + rows && y < w->maxy; y++)
        if (right > left)
            std::memset(w->base + w->rows[y] + w->columns[left], int(pixel & 255), size_t(right - left));
}

void cardscreenquad(float top, float bottom, uint32_t upper, uint32_t lower, float z)
{
    const ViewRect v = matchviewclip();
    const float xs[4] = {float(v.right), float(v.left), float(v.left), float(v.right)};
    const float ys[4] = {bottom, bottom, top, top};
    const uint32_t cs[4] = {lower, lower, upper, upper};
    DriverVertex q[4];
    for (int i = 0; i < 4; i++) {
        q[i] = DriverVertex{};
        q[i].x = xs[i];
        q[i].y = ys[i];
        q[i].z = z;
        q[i].rhw = 1.0f / (z * 65536.0f > 1.0f ? z * 65536.0f : 1.0f);
        q[i].colour = cs[i];
    }
    korven.KORVEN_settexture(0);
    drawquadclipped(&q[0], &q[1], &q[2], &q[3]);
}

// The net grid lent to the ripple: the back panel while the ball presses the
// net (which panel it presses is the net animation's to say).
FVector3* lendnet(int32_t, int32_t netvalue, int32_t* columns, int32_t* rows)
{
    return seednetcorners(netvalue == NETSTATE_CONTACT ? 4 : netvalue, columns, rows);
}

void returnnet(int32_t, int32_t, int32_t, int32_t, FVector3*)
{
    releasenetcorners();
}

// The shown frame's ball-in-net value at the goal of a side (1: goal 0's end).
int32_t shownnetvalue(int32_t side)
{
    int32_t first[33], firsthead[11], second[33], secondhead[11], referee[3], refereehead, ballpos[3], balldraw;
    int32_t net[2] = {0, 0};
    rplgetframedata(first, firsthead, second, secondhead, referee, &refereehead, ballpos, &balldraw, &net[0],
                    &net[1]);
    return side ? net[0] : net[1];
}

// The grid kind a goal part shows in place of its static net.
int32_t netkindofpart(int32_t part)
{
    static const int32_t kinds[4] = {0, 4, 2, 3};
    return kinds[part & 3];
}

void addgoal(int32_t goal, const ObjectMatrix* view, int32_t withball)
{
    ObjectInstance* part = state.goalparts[state.drawngoal[goal] & 7];
    if (!part)
        return;
    addobject(part, view);
    drawnet(goal, netkindofpart(state.drawngoal[goal]), view);
    if (withball)
        addball(view);
}

// An entry of a palette block written from RGB; a 0x2A entry keeps its alpha.
void writeentry(uint8_t* e, int type, const uint8_t* rgb)
{
    if (type == PALTYPE_VGA) {
        e[0] = uint8_t(rgb[0] >> 2), e[1] = uint8_t(rgb[1] >> 2), e[2] = uint8_t(rgb[2] >> 2);
    } else if (type == PALTYPE_RGB) {
        e[0] = rgb[0], e[1] = rgb[1], e[2] = rgb[2];
    } else if (type == PALTYPE_BGRA) {
        e[0] = rgb[2], e[1] = rgb[1], e[2] = rgb[0];
    }
}

bool knowntype(int type)
{
    return type == PALTYPE_VGA || type == PALTYPE_RGB || type == PALTYPE_BGRA;
}

struct PaletteBlock {
    uint8_t* entries;
    int type, count;
};

// The palettes of a bank's pictures, each once: pictures may share one.
int32_t bankpalettes(void* bank, PaletteBlock* out, int32_t most)
{
    int32_t n = 0;
    const uint32_t count = bank ? getshapecount(bank) : 0;
    for (uint32_t i = 0; i < count && n < most; i++) {
        PaletteBlock b{};
        b.entries = const_cast<uint8_t*>(getshapepalette(getshapeentry(bank, i), &b.type, &b.count, 0));
        if (!b.entries || !knowntype(b.type) || b.count < 256)
            continue;
        bool seen = false;
        for (int32_t k = 0; k < n; k++)
            seen = seen || out[k].entries == b.entries;
        if (!seen)
            out[n++] = b;
    }
    return n;
}

// The crowd's eight shirt shades in team colour c (0..31), from the crowd
// palettes: rows 0..15 in "0800", 16..31 in "0801".
bool crowdshades(int32_t colour, uint8_t* rgb)
{
    void* bank = itembank(ITEM_PALSTAD);
    if (!bank || colour < 0 || colour >= 32)
        return false;
    int type = 0, count = 0;
    const uint8_t* e = getshapepalette(findshape(bank, colour < 16 ? "0800" : "0801"), &type, &count, 0);
    const int first = (colour % 16) * 16;
    if (!e || !knowntype(type) || count < first + CROWD_COUNT)
        return false;
    storepaletteentries(0, CROWD_COUNT, e + first * paletteentrysize(type), type, rgb);
    return true;
}

// Home crowd into every venue palette, the away palette made beside them
// (and on a card the key colour into entry 255 of both).
void dresscrowds(const PaletteBlock* palettes, int32_t count)
{
    uint8_t home[CROWD_COUNT * 3], away[CROWD_COUNT * 3];
    const bool dressed = state.venue != VENUE_PRACTICE && crowdshades(state.crowd[0], home) &&
                         crowdshades(state.crowd[1], away);
    const uint8_t key[3] = {uint8_t(KEY_COLOUR >> 16), uint8_t(KEY_COLOUR >> 8), uint8_t(KEY_COLOUR)};
    for (int32_t p = 0; p < count; p++) {
        const int size = paletteentrysize(palettes[p].type);
        for (int i = 0; dressed && i < CROWD_COUNT; i++)
            writeentry(palettes[p].entries + (CROWD_FIRST + i) * size, palettes[p].type, &home[3 * i]);
        if (use3dcard)
            writeentry(palettes[p].entries + 255 * size, palettes[p].type, key);
    }
    std::memset(state.awaypalette, 0, sizeof state.awaypalette);
    if (count > 0) {
        uint8_t rgb[256 * 3];
        storepaletteentries(0, 256, palettes[0].entries, palettes[0].type, rgb);
        for (int i = 0; i < 256; i++) {
            writeentry(&state.awaypalette[4 * i], PALTYPE_BGRA, &rgb[3 * i]);
            state.awaypalette[4 * i + 3] = 255;
        }
    }
    for (int i = 0; dressed && i < CROWD_COUNT; i++)
        writeentry(&state.awaypalette[4 * (CROWD_FIRST + i)], PALTYPE_BGRA, &away[3 * i]);
}

const TexturePiece* pieceof(const ObjectMaterial& m)
{
    return static_cast<const TexturePiece*>(m.piece);
}

bool onstadiumpage(const ObjectMaterial& m)
{
    return m.drawmode != 0 && pieceof(m) && pieceof(m)->page == state.stadiumpage && state.stadiumpage >= 0;
}

// Software: the stands' venue pictures keep the venue palette and are drawn
// through the home or away table; flat drawing shows them in greys.
void remapstands(const PaletteBlock* palettes, int32_t count)
{
    if (count > 0)
        buildremap(state.homeremap, palettes[0].entries, palettes[0].type, 256);
    buildremap(state.awayremap, state.awaypalette, PALTYPE_BGRA, 256);
    for (uint8_t* table : {state.homeremap, state.awayremap}) {
        table[254] = 254;
        table[255] = 255;
    }
    int32_t grey = 0;
    for (ObjectInstance* stand : state.stands)
        for (int32_t i = 0; stand && i < stand->materialcount; i++) {
            ObjectMaterial& m = stand->materials[i];
            if (!onstadiumpage(m))
                continue;
            const bool transparent = m.kind == MATERIAL_TRANSPARENT || m.kind == MATERIAL_PALETTETRANSPARENT;
            m.drawmode = transparent ? 4 : 3;
            m.palette = m.paletteslot == 1 ? state.awayremap : state.homeremap;
            const uint8_t level = uint8_t(100 + 10 * (grey++ % 10));
            const uint8_t rgb[3] = {level, level, level};
            m.colour = 0xFF000000u | uint32_t(nearestentrycolour(rgb, PALTYPE_RGB));
        }
}

// The scoreboard's text: the front end's first font in the venue palette's
// white (every level the one entry: the board has no blending).
void preparescoretext(const PaletteBlock* palettes, int32_t count)
{
    state.scoretextready = 0;
    const void* font = frontendcalls().getfefontdata(0);
    if (!font || count == 0)
        return;
    TextState saved;
    getfontstate(&saved);
    setfont(font);
    TextState t;
    getfontstate(&t);
    int best = 1, bestd = 1 << 30;
    uint8_t rgb[256 * 3];
    storepaletteentries(0, 256, palettes[0].entries, palettes[0].type, rgb);
    for (int i = 1; i < CROWD_FIRST; i++) {
        const int d = (255 - rgb[3 * i]) + (255 - rgb[3 * i + 1]) + (255 - rgb[3 * i + 2]);
        if (d < bestd)
            bestd = d, best = i;
    }
    for (uint32_t& level : t.ramp)
        level = uint32_t(best);
    t.foreground = uint32_t(best);
    t.background = 0;
    t.customramp = 1;
    t.rampvalid = 1;
    state.scoretext = t;
    state.scoretextready = 1;
    setfontstate(&saved);
}

// The first stand material showing "scor" shows a window instead, which
// drawscoreboard fills with the names and the score.
void makescoreboard()
{
    ObjectMaterial* board = nullptr;
    for (ObjectInstance* stand : state.stands)
        for (int32_t i = 0; stand && !board && i < stand->materialcount; i++) {
            ObjectMaterial& m = stand->materials[i];
            if (m.drawmode != 0 && pieceof(m) && std::strncmp(pieceof(m)->name, "scor", 4) == 0)
                board = &m;
        }
    if (!board || !board->shape)
        return;
    const ShapeHeader* picture = board->shape;
    WindowRecord* w = createwindow(shapewidth(picture), shapeheight(picture), 8, 32);
    if (!w)
        return;
    auto* shape = reinterpret_cast<ShapeHeader*>(w->base);
    state.scoreboard = w;
    state.scorepicture = picture;
    if (use3dcard && state.stadiumpage >= 0) {
        TexturePiece* old = const_cast<TexturePiece*>(pieceof(*board));
        setshapepos(shape, shapeposx(picture), shapeposy(picture));
        excludepiece(old);
        addpiece(state.stadiumpage, 0, "sbd2", shape);
        int type = 0, count = 0;
        const uint8_t* p = getshapepalette(picture, &type, &count, 0);
        if (p && type == PALTYPE_BGRA && count >= 256)
            setpagecomposepalette(state.stadiumpage, p);
    }
    board->shape = shape;
}

void onscore(int)
{
    drawscoreboard();
}

}  // namespace

void drawscoreboard()
{
    WindowRecord* w = state.scoreboard;
    if (!w || !state.scorepicture)
        return;
    TextState savedtext;
    getfontstate(&savedtext);
    WindowRecord savedwindows[2];
    pushwindow(savedwindows);
    if (state.scoretextready)
        setfontstate(&state.scoretext);
    settextaa(0);
    char scores[2][12];
    for (int t = 0; t < 2; t++)
        std::snprintf(scores[t], sizeof scores[t], "%d", int(matchstate.score[t] % 100));
    const int32_t v = state.venue;
    int32_t d = v == 13 || v == 0 || v == 9 || v == 3 ? 5 : 0;
    // Without the front end's font there is only the picture to show.
    const int32_t wide = state.scoretextready ? std::max(textpixels(scores[0]), textpixels(scores[1])) : 0;
    const int32_t width = w->width;
    setcurrentwindow(w);
    drawshape(state.scorepicture, 0, 0);
    const ShapeHeader* city = findshape(itembank(ITEM_STADIUMBANK), "city");
    if (city)
        scaleshape(city, 16, 8 - d, 96, 12);
    else
        d = 9;
    if (state.scoretextready) {
        fortextxy(getfittingteamname(0, width - wide - 30), 8, 19 - d);
        fortextxy(getfittingteamname(1, width - wide - 30), 8, 36 - d);
        fortextxy(scores[0], width - wide - 12, 19 - d);
        fortextxy(scores[1], width - wide - 12, 36 - d);
    }
    if (use3dcard && state.stadiumpage >= 0)
        composepage(state.stadiumpage, 0);
    // The text state goes back with the window it was set for (or with
    // none): on the board's 8-bit picture a deeper display's colours are no
    // palette entries.
    const bool none = savedwindows[0].id != WINDOW_ID;
    popwindow(savedwindows);
    if (none)
        nullwindow();
    setfontstate(&savedtext);
    frontendcalls().setfecolour(4);
}

void rebuildcitytexture()
{
    drawscoreboard();
}

void setgoalpart(int32_t goal, int32_t part)
{
    if (goal >= 0 && goal < 2 && part >= 0 && part < 8)
        state.drawngoal[goal] = part;
}

int32_t getgoalpart(int32_t goal)
{
    return state.drawngoal[goal & 1];
}

const VenueRecord& getvenuerecord(int32_t venue)
{
    return venues[venue >= 0 && venue < VENUE_COUNT ? venue : 4];
}

int32_t setvenue(int32_t venue, int32_t lighting, int32_t weather)
{
    if (venue < 0 || venue >= VENUE_COUNT)
        venue = 4;
    lighting = lighting < 0 ? 0 : lighting > 3 ? 3 : lighting;
    weather = weather < 0 ? 0 : weather > 4 ? 4 : weather;
    switch (matchstate.gametype) {
    case 6:
    case 8:
        venue = venue == 5 || venue == 11 ? 11 : 12;
        break;
    case GAMETYPE_CLASSIC:
        venue = 13;
        break;
    case GAMETYPE_PRACTICE:
        venue = VENUE_PRACTICE;
        break;
    default:
        break;
    }
    if (cheats() & CHEAT_FLAMINGBALL) {
        lighting = 3;
        weather = 1;
    }
    if (venue == VENUE_PRACTICE && lighting >= 2)
        lighting = 1;
    weather = classicweather(weather);
    state.venue = venue;
    state.lighting = lighting;
    state.weather = weather;
    state.night = lighting >= 2;
    std::strcpy(state.archive, venues[venue].archive);
    state.archive[7] = "ddnn"[lighting];
    setslotfile(SLOT_VENUE, state.archive, -1);
    return venues[venue].extra;
}

void applyvenue()
{
    if (state.venue < 0)
        setvenue(4, 0, 0);
    else
        setvenue(state.venue, state.lighting, state.weather);
}

void getvenue(int32_t* venue, int32_t* lighting, int32_t* weather)
{
    if (venue)
        *venue = state.venue;
    if (lighting)
        *lighting = state.lighting;
    if (weather)
        *weather = state.weather;
}

int32_t getvenueextra()
{
    return getvenuerecord(state.venue).extra;
}

int32_t getvenuesceneclass()
{
    return aivenuesceneclass(state.venue < 0 ? VENUE_DEFAULT : state.venue);
}

void setvenuescenepoint()
{
    aisetvenuescenepoint(state.venue < 0 ? VENUE_DEFAULT : state.venue);
}

void getvenuegroundsize(int32_t* width, int32_t* length)
{
    const VenueRecord& r = getvenuerecord(state.venue);
    *width = r.groundwidth;
    *length = r.groundlength;
}

int32_t isvenuenight()
{
    return state.night;
}

const char* getvenuearchive()
{
    return state.archive;
}

int32_t venuecolourindex(int32_t weather, int32_t night, int alien)
{
    return alien ? 11 : weather + (night ? 5 : 0);
}

const uint8_t* venuecolours(int32_t index)
{
    return coloursets[index >= 0 && index < 12 ? index : 0];
}

FogRow venuefog(int32_t weather, int32_t night, int alien)
{
    if (alien && drivertype != DRIVERTYPE_POWERVR)
        return FogRow{0, 0, 0, 50, 53};
    return fogrows[weather >= 0 && weather < 5 ? weather : 0][night ? 1 : 0];
}

uint32_t standsforheading(int32_t heading)
{
    const int32_t h = heading & 0xFFFF;
    if (h >= 7524 && h <= 24426)
        return STAND_NORTH | STAND_SOUTH | STAND_WEST;
    if (h > 24426 && h < 40292)
        return STAND_EAST | STAND_SOUTH | STAND_WEST;
    if (h >= 40292 && h <= 56164)
        return STAND_NORTH | STAND_EAST | STAND_SOUTH;
    return STAND_NORTH | STAND_EAST | STAND_WEST;
}

void openstadium()
{
    closestadium();
    const VenueRecord& r = getvenuerecord(state.venue);
    void* stadiumbank = itembank(ITEM_STADIUMBANK);
    void* adboardbank = itembank(ITEM_ADBOARDBANK);
    for (int t = 0; t < 2; t++) {
        const KitColours* kit = getteamsetup(t, 0);
        state.crowd[t] = kit ? kit->words[3] : 0;
    }
    if (getpalettebuilder()) {
        if (stadiumbank)
            addbankpalette(stadiumbank, 1, 100, 1);
        if (adboardbank)
            addbankpalette(adboardbank, 0, 80, 0);
    }
    state.adboardpage = adboardbank ? makepage("Adboard", adboardbank, 256, 256, 0, 0, 0, 0) : -1;
    if (stadiumbank) {
        const int32_t alpha = polyenginetexturetest() == 1 ? 0 : bankhastransparency(stadiumbank) ? 2 : 1;
        const int32_t half = use3dcard && countbankcells(stadiumbank, 0) > 5 ? 1 : 0;
        state.stadiumpage = makepage("Stadium1", stadiumbank, 256, 256, alpha, 0, 0, half);
        if (state.stadiumpage >= 0 && alpha == 2) {
            const uint32_t k = KEY_COLOUR;
            setpagekey(state.stadiumpage,
                       uint16_t(((k >> 19) & 31) << 11 | ((k >> 10) & 63) << 5 | ((k >> 3) & 31)));
        }
    }
    int32_t pages[2];
    int32_t count = 0;
    for (int32_t p : {state.adboardpage, state.stadiumpage})
        if (p >= 0)
            pages[count++] = p;
    const void* banks[2] = {adboardbank, stadiumbank};
    for (int i = 0; i < 4; i++) {
        state.stands[i] = loadturned(ITEM_STANDS[i], pages, count);
        if (state.stands[i] && adboardbank && stadiumbank)
            addtextureanimations(state.stands[i], pages, banks, 2, count);
    }
    if (r.goals) {
        for (int32_t part = 0; part < 8; part++) {
            int32_t scale = 0, range[2] = {0, 0};
            state.goalparts[part] = loadgoal(part / 4, &scale, range, part & 3);
            state.goalrange[0] = range[0];
            state.goalrange[1] = range[1];
        }
        const int32_t d = getmatchrendersetup()->pitchlength * 4 / 2;
        state.goalline[0] = d;
        state.goalline[1] = -d;
        state.drawngoal[0] = 0;
        state.drawngoal[1] = 4;
        buildnetmeshes();
    }
    clearnetripple();
    setnetcallbacks(lendnet, returnnet);
    // The board ring and its test are the simulation's; the venue installs
    // the test where it builds the ring.
    if (aivenuehasboards(state.venue) && !alienmodel()) {
        state.adboard = loadturned(ITEM_ADBOARD, &state.adboardpage, state.adboardpage >= 0 ? 1 : 0);
        aisetvenueboards(state.venue);
    } else {
        setgoalcollisionhook(nullptr);
    }
    std::memcpy(state.colours, venuecolours(venuecolourindex(state.weather, state.night, alienmodel())), 9);
    for (int i = 0; i < 3; i++)
        eracolour(&state.colours[3 * i], &state.colours[3 * i + 1], &state.colours[3 * i + 2]);
    if (getpalettebuilder()) {
        addpalettecolour(&state.colours[0], PALTYPE_RGB, 1);
        addpalettecolour(&state.colours[6], PALTYPE_RGB, 1);
    }
}

void finishstadium()
{
    PaletteBlock palettes[64] = {};
    const int32_t count = bankpalettes(itembank(ITEM_STADIUMBANK), palettes, 64);
    dresscrowds(palettes, count);
    if (use3dcard) {
        if (state.stadiumpage >= 0) {
            setpagepalette(state.stadiumpage, state.awaypalette, 1);
            composepage(state.stadiumpage, 0);
        }
    } else {
        remapstands(palettes, count);
        // The nets blend toward the grass in the match palette, which is
        // only made once the stadium has opened.
        if (state.goalparts[0])
            makenetblendtables();
        // The boards take the match palette itself.
        if (void* bank = itembank(ITEM_ADBOARDBANK))
            remapbank(bank, 1, 1);
    }
    // The goals' textured "ball" materials (the static nets) map their whole
    // picture onto the polygon. In software the stadium flush fills every
    // material it does not map (the nets among them) with its colour as a
    // palette entry: each colour becomes the nearest entry. The parts share
    // their pictures: those of the first part are remapped, once.
    for (ObjectInstance* g : state.goalparts)
        for (int32_t i = 0; g && i < g->materialcount; i++) {
            ObjectMaterial& m = g->materials[i];
            const bool net = m.kind != 0 && std::strncmp(m.name, "ball", 4) == 0;
            if (net)
                m.drawmode = 6;
            if (use3dcard)
                continue;
            const uint8_t rgb[3] = {uint8_t(m.colour >> 16), uint8_t(m.colour >> 8), uint8_t(m.colour)};
            m.colour = 0xFF000000u | uint32_t(nearestentrycolour(rgb, PALTYPE_RGB));
            if (g == state.goalparts[0] && !net && m.drawmode != 0 && m.shape && shapetypeof(m.shape) == SHAPE_8BIT)
                remapshape(const_cast<ShapeHeader*>(m.shape), 0, 1, 0);
        }
    auto argb = [](const uint8_t* c) {
        return 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    };
    if (use3dcard) {
        state.skytop = argb(&state.colours[0]);
        state.skybottom = argb(&state.colours[3]);
        state.ground = drivertype == DRIVERTYPE_POWERVR ? 0xFF000000u : argb(&state.colours[6]);
    } else {
        state.skytop = state.skybottom = uint32_t(nearestentrycolour(&state.colours[0], PALTYPE_RGB));
        state.ground = uint32_t(nearestentrycolour(&state.colours[6], PALTYPE_RGB));
    }
    preparescoretext(palettes, count);
    makescoreboard();
    if (state.scoreboard) {
        drawscoreboard();
        if (!aihaseventhandler(MATCHEVENT_SCORE, onscore))
            aiaddeventhandler(MATCHEVENT_SCORE, onscore);
    }
}

void setstadiumfog()
{
    if (!use3dcard)
        return;
    const FogRow f = venuefog(state.weather, state.night, alienmodel());
    setfog(f.start, f.slope, 0xFF000000u | uint32_t(f.red) << 16 | uint32_t(f.green) << 8 | f.blue);
}

void closestadium()
{
    for (ObjectInstance*& s : state.stands) {
        if (s)
            freeobject(s);
        s = nullptr;
    }
    if (state.adboard)
        freeobject(state.adboard);
    state.adboard = nullptr;
    for (ObjectInstance*& g : state.goalparts) {
        if (g)
            freeobject(g);
        g = nullptr;
    }
    freenetmeshes();
    freenetblendtables();
    clearnetripple();
    setgoalcollisionhook(nullptr);
    if (state.scoreboard) {
        // The page must not compose the window's picture once it is gone.
        if (use3dcard && state.stadiumpage >= 0)
            if (TexturePiece* piece = findpiece("sbd2", &state.stadiumpage, 1))
                excludepiece(piece);
        freewindow(state.scoreboard);
    }
    state.scoreboard = nullptr;
    state.scorepicture = nullptr;
    state.scoretextready = 0;
    aideleventhandler(MATCHEVENT_SCORE, onscore);
    state.stadiumpage = state.adboardpage = -1;
    // No goal is drawn any more, and so no ball in its net.
    state.ballgoal = 0;
    state.goalsdrawn[0] = state.goalsdrawn[1] = 0;
}

void drawsky(const ObjectMatrix* view)
{
    const ViewRect v = matchviewclip();
    int32_t ex = 0, ey = 0, ez = 0, heading = 0, pitch = 0, zoom = 0;
    camgetviewpoint(&ex, &ey, &ez, &heading, &pitch, &zoom, matchcamera);
    int32_t s, c;
    fixsincos(heading, &s, &c);
    // A ground point far ahead along the heading marks the horizon.
    const FVector3 ahead = {float(ex * 4) - 21000.0f * float(s) / 65536.0f, 0.0f,
                            float(ez * 4) + 21000.0f * float(c) / 65536.0f};
    ScreenPoint p;
    FVector3 camera;
    transformproject(view, 1, &ahead, &p, &camera);
    int32_t r = p.y == PROJECT_BEHIND ? v.bottom : int32_t(std::floor(p.y));
    if (alienmodel())
        r += 50;
    int32_t sky = r - v.top;
    if (sky > v.height)
        sky = v.height;
    if (sky < 0)
        sky = 0;
    state.skyrow = v.top + sky;
    const bool floor = getoptionbytes()[OPTIONBYTE_PITCHDETAIL] != 1;
    if (use3dcard) {
        if (sky > 0) {
            setstate(KSTATE_ALPHAFADE, 1);
            cardscreenquad(float(v.top), float(v.top + sky), state.skytop, state.skybottom, 65535.0f / 65536.0f);
            setstate(KSTATE_ALPHAFADE, 0);
        }
        if (drivertype == DRIVERTYPE_POWERVR && sky < v.height)
            cardscreenquad(float(v.top + sky), float(v.bottom), state.ground, state.ground, 60000.0f / 65536.0f);
        return;
    }
    fillrows(v.top, sky, state.skytop);
    if (!floor)
        fillrows(v.top + sky, v.height - sky, state.ground);
}

void drawstadium(const ObjectMatrix* view)
{
    resetpolyframe();
    if (use3dcard) {
        setstate(KSTATE_TRANSPARENCY, 1);
        setstate(12, intptr_t(KEY_COLOUR));
    }
    if (!alienmodel()) {
        int32_t ex = 0, ey = 0, ez = 0, heading = 0, pitch = 0, zoom = 0;
        camgetviewpoint(&ex, &ey, &ez, &heading, &pitch, &zoom, matchcamera);
        const uint32_t drawn = standsforheading(heading);
        for (int i = 0; i < 4; i++)
            if ((drawn >> i & 1) && state.stands[i])
                addobject(state.stands[i], view);
    }
    polyflushstadium(1);
    resetpolyframe();
    if (state.adboard)
        addobject(state.adboard, view);
    FVector3 ball;
    getballposition(&ball);
    // Side 1 is the +z end, goal 0's.
    const int32_t side = ball.z >= 0.0f ? 1 : 0;
    updatenetripple(&ball, side, shownnetvalue(side));
    state.goalsdrawn[0] = state.goalsdrawn[1] = 0;
    state.ballgoal = 0;
    if (state.goalparts[0] && state.goalparts[4]) {
        const bool between = ball.x < float(state.goalrange[0]) && ball.x > float(state.goalrange[1]);
        state.ballgoal = between && ball.z > float(state.goalline[0] - 64)   ? 1
                         : between && ball.z < float(state.goalline[1] + 64) ? 2
                                                                              : 0;
        if (!use3dcard) {
            // Without a depth buffer a goal seen from the pitch side goes
            // under the players.
            int32_t ex = 0, ey = 0, ez = 0, heading = 0, pitch = 0, zoom = 0;
            camgetviewpoint(&ex, &ey, &ez, &heading, &pitch, &zoom, matchcamera);
            const float cz = float(ez * 4);
            if (cz < float(state.goalline[0])) {
                addgoal(0, view, state.ballgoal == 1);
                state.goalsdrawn[0] = 1;
            }
            if (cz > float(state.goalline[1])) {
                addgoal(1, view, state.ballgoal == 2);
                state.goalsdrawn[1] = 1;
            }
        }
    }
    // The boards and the goals go through the general flush: only it maps
    // the nets' pictures through the row context, so the pitch and the stand
    // show between their strands.
    polyflush();
    if (use3dcard)
        setstate(KSTATE_TRANSPARENCY, 0);
}

void drawstadiumafterplayers(const ObjectMatrix* view)
{
    if (!state.goalparts[0] || !state.goalparts[4])
        return;
    resetpolyframe();
    bool added = false;
    for (int32_t goal = 0; goal < 2; goal++)
        if (use3dcard || !state.goalsdrawn[goal]) {
            addgoal(goal, view, state.ballgoal == goal + 1);
            added = true;
        }
    if (added)
        polyflush();
}

int32_t ballinnetdrawn()
{
    return state.ballgoal && state.goalsdrawn[state.ballgoal - 1] ? 1 : 0;
}

int32_t getskyrow()
{
    return state.skyrow;
}

const char* getfittingteamname(int team, int32_t width)
{
    const char* team0 = reinterpret_cast<const char*>(getteamrender(team));
    const char* full = team0;
    if (width < 0 || textpixels(full) <= width)
        return full;
    const char* medium = team0 + 38;
    if (textpixels(medium) <= width)
        return medium;
    return team0 + 32;
}

