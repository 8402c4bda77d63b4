/*
 * Hides or reveals the screen, by stepping the palette in software or, on a 3D card, by cutting a
 * picture into textured tiles and redrawing them at changing brightness. A card transition readies
 * textures, grabs a picture into the front-end surface, uploads it tile by tile, draws and flips
 * its frames, then repairs the texture memory it disturbed. The front-end surface is shared by the
 * grabs, so a picture must be cut before the next grab overwrites it. The fade grid can outlive
 * one transition and serve the next, while the held match frame has its own grid.
 */
#include "present/transitions.h"
#include "shell/fecalls.h"

#include <cstring>

#include "lib/core/timer.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/wins.h"
#include "lib/korven/dtexture.h"
#include "present/display.h"
#include "present/palbuilder.h"
#include "present/palettes.h"
#include "present/matchfonts.h"
#include "lib/korven/korven.h"
#include "present/figures.h"
#include "present/igmenudraw.h"
#include "present/shellcalls.h"
#include "present/texpages.h"
#include "present/view.h"

int32_t screenfadedout;

namespace {

// Tiles run down the columns: tile t stands in column t / 4 and row t % 4, so tile 7 is the bottom
// tile of the second column. Cutting and quad building must agree on this order.
struct TileSet {
    TextureHandle textures[TILE_COUNT];
    DriverVertex quads[TILE_COUNT][4];
};

TileSet fadetiles;           // the transition's own grid
TileSet heldtiles;           // the held match frame's grid
// While this is 1, the handles in fadetiles are taken as usable and preparetiles allocates
// nothing.
int32_t tilesready;
int32_t reusecounter;

// True when the fade may overwrite the figures' textures instead of allocating its own. It is
// asked both before and after the fade, so its answer must not change in between, or the wrong
// textures would be restored.
bool reusecase(int32_t kind)
{
    return (drivertype == DRIVERTYPE_POWERVR || drivertype == DRIVERTYPE_D3D) && figuressharepages() &&
           (kind == TRANSITION_CUT || kind == TRANSITION_INMATCH);
}

void setstate(int32_t key, intptr_t value)
{
    korven.KORVEN_setstate(key, value);
}

// The picture a transition is cut from, in the front-end surface.
enum { SOURCE_SCREEN = 0, SOURCE_BACK = 1, SOURCE_FESURFACE = 2 };

// Copies the top left part common to both windows. Different depths or missing row tables leave
// the target as it was.
void copywindow(const WindowRecord* from, WindowRecord* to)
{
    if (!from || !to || from->bpp != to->bpp || !from->rows || !to->rows)
        return;
    // Rounds up to whole bytes, so 15 bits a pixel gives 2.
    const int bytes = (from->bpp + 7) / 8;
    const int w = from->width < to->width ? from->width : to->width;
    const int h = from->height < to->height ? from->height : to->height;
    for (int y = 0; y < h; y++)
        std::memcpy(to->base + to->rows[y] + to->columns[0], from->base + from->rows[y] + from->columns[0],
                    size_t(w) * bytes);
}

// Returns the front-end surface, first filled from the displayed or the back window unless its own
// content is wanted. If that window can't be selected, the surface keeps its earlier picture.
WindowRecord* grabtransitionsource(int mode)
{
    WindowRecord* fe = frontendcalls().getfesurface();
    if (mode == SOURCE_FESURFACE)
        return fe;
    if (mode == SOURCE_SCREEN ? displaywindow() == 1 : selectbackwindow() == 1)
        copywindow(getcurrentwindowrec(), fe);
    nullwindow();
    return fe;
}

// Cuts the picture into the tiles' textures, new ones unless reuse is set.
void cutscreentiles(WindowRecord* surface, TileSet& tiles, int reuse)
{
    static uint16_t pixels[TILE_SIZE * TILE_SIZE];
    for (int t = 0; t < TILE_COUNT; t++) {
        const int x = (t / TILE_ROWS) * TILE_SIZE, y = (t % TILE_ROWS) * TILE_SIZE;
        // Clearing first leaves black wherever the surface has no rows: in a 480-line picture the
        // bottom tiles start at 384 and get only 96 of their 128 rows. A surface that is not
        // 16-bit gives wholly black tiles.
        std::memset(pixels, 0, sizeof pixels);
        if (surface && surface->bpp == 16 && surface->rows)
            for (int row = 0; row < TILE_SIZE && y + row < surface->height; row++)
                std::memcpy(&pixels[row * TILE_SIZE], surface->base + surface->rows[y + row] + surface->columns[x],
                            TILE_SIZE * 2);
        if (!reuse)
            tiles.textures[t] = allocdriverpage("tiled screen", TILE_SIZE, TILE_SIZE, DRIVERFORMAT_565, 0, 0);
        DTEX_tupdate(tiles.textures[t], pixels, nullptr);
    }
    korven.KORVEN_window(2);
}

void drawtiles(TileSet& tiles, uint32_t colour)
{
    setstate(KSTATE_SHADE, 1);
    for (int t = 0; t < TILE_COUNT; t++) {
        DTEX_settexture(tiles.textures[t]);
        DriverVertex q[4];
        // The quads are changed in a copy, so the texture offset does not build up from frame to
        // frame.
        std::memcpy(q, tiles.quads[t], sizeof q);
        // The corner the texture starts from is drawn a texel in, so that
        // no seam of the neighbour's edge shows.
        for (DriverVertex& v : q) {
            v.colour = colour;
            if (v.u == q[0].u)
                v.u += 0.00390625f;
            if (v.v == q[0].v)
                v.v += 0.00390625f;
        }
        korven.KORVEN_drawquad(&q[0], &q[1], &q[2], &q[3]);
    }
}

void preparetiles(int32_t kind)
{
    if (tilesready)
        return;
    const bool reuse = reusecase(kind);
    // The kinds excluded here add their tiles to the textures already loaded; the others empty
    // texture memory first, unless they borrow the figures' pages.
    if (kind != TRANSITION_IN && kind != TRANSITION_MENU && kind != 1) {
        if (reuse) {
            reusecounter = 0;
        } else {
            marktexturesforrebuild();
            DTEX_treset();
            dropmatchfonts();
            clearigtexturewords();
        }
    }
    if (drivertype == DRIVERTYPE_D3D && !reuse)
        DTEX_resetdriver();
    // The borrowed tiles are ten textures from each of two figures: tile 13 takes texture 3 of
    // figure 1.
    for (int t = 0; t < TILE_COUNT; t++)
        fadetiles.textures[t] = reuse ? getfiguretexture(t / 10, reusecounter++ % 10)
                                      : allocdriverpage("screen fade", TILE_SIZE, TILE_SIZE, DRIVERFORMAT_565, 0, 0);
    tilesready = 1;
}

// Undoes what preparetiles did to the textures. Kinds that match neither branch keep tilesready
// set, so the next transition draws with the same handles.
void finishtiles(int32_t kind)
{
    if (kind == TRANSITION_CUT || kind == TRANSITION_INMATCH) {
        if (reusecase(kind)) {
            // The fade wrote its picture over the figures' textures, so their own pages are
            // uploaded again.
            uploadfigurepages();
        } else {
            // The reset drops the fade's tiles too, which is why tilesready is cleared below and
            // everything else is reloaded.
            DTEX_treset();
            reloadmatchfonts();
            rebuildtextures();
            igprepmenutextures();
        }
        tilesready = 0;
    } else if (kind == 2) {
        tilesready = 0;
    }
}

void flipframe()
{
    nullwindow();
    korven.KORVEN_flushwindow();
    korven.KORVEN_pageflip();
}

void tiletransition(int32_t kind)
{
    const bool in = isfadeinkind(kind);
    if (in) {
        nullwindow();
        korven.KORVEN_flushwindow();
    }
    preparetiles(kind);
    maketilequads(fadetiles.quads, 0.0f);
    WindowRecord* source = grabtransitionsource(!in ? SOURCE_SCREEN : isfebackground() ? SOURCE_FESURFACE
                                                                                          : SOURCE_BACK);
    // Reuse is 1 because preparetiles has already supplied the handles; only their pixels are
    // replaced.
    cutscreentiles(source, fadetiles, 1);
    korven.KORVEN_window(2);
    setstate(KSTATE_SHADE, 1);
    setstate(KSTATE_BACKGROUNDCOLOUR, 0);
    setstate(KSTATE_FILTER, 0);
    setstate(KSTATE_COMBINE, 0);
    const bool fogged = drivertype == DRIVERTYPE_POWERVR || drivertype == DRIVERTYPE_D3D;
    if (fogged)
        setstate(KSTATE_FOGMODE, 0);
    for (int k = 0; k < TILE_FRAMES; k++) {
        // Ten frames span the full range: k = 0 gives 0, k = 3 gives 85 and k = 9 gives 255. A
        // fade out takes the complement, and the level is repeated in red, green and blue, so 85
        // becomes 0xFF555555.
        int s = (255 * k) / 9;
        if (!in)
            s = 255 - s;
        korven.KORVEN_window(2);
        korven.KORVEN_clearwindow();
        setstate(KSTATE_ALPHAFADE, 1);
        drawtiles(fadetiles, 0xFF000000u | uint32_t(s) * 0x010101u);
        setstate(KSTATE_ALPHAFADE, 0);
        flipframe();
    }
    // Three more flips put the final picture, full brightness or black, on successive pages, so an
    // older fade step does not reappear on a later flip.
    for (int b = 0; b < 3; b++) {
        korven.KORVEN_window(2);
        korven.KORVEN_clearwindow();
        if (in)
            drawtiles(fadetiles, 0xFFFFFFFFu);
        flipframe();
    }
    if (fogged)
        setstate(KSTATE_FOGMODE, 4);
    // These are fixed values, not the states found on entry.
    if (kind != TRANSITION_IN && kind != TRANSITION_IN8) {
        setstate(KSTATE_FILTER, 1);
        setstate(KSTATE_COMBINE, 2);
    }
    finishtiles(kind);
}

}  // namespace

void fadepalette(const uint8_t* from, const uint8_t* to)
{
    float current[768], step[768];
    const float fraction = 1.0f / 24.0f;
    // Fractions are kept between steps: going from 0 to 255 adds 10.625 a step, shown as 10, then
    // 21, then 31.
    for (int i = 0; i < 768; i++) {
        current[i] = from[i];
        step[i] = float(int(to[i]) - int(from[i])) * fraction;
    }
    uint8_t shown[768];
    for (int n = 0; n < FADE_STEPS; n++) {
        settickmark(1);
        for (int i = 0; i < 768; i++) {
            current[i] += step[i];
            const int v = int(current[i]);
            shown[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        setpalette(0, 256, shown);
        waittickmark();
    }
    // Truncated steps may stop short: the target is set exactly.
    setpalette(0, 256, to);
}

// The flag is raised before the fade and runtransitionin lowers it after its own, so it reads 1
// during both. On a card the kind alone decides the direction, so it must be a fade-out kind here.
void runtransition(int32_t kind)
{
    screenfadedout = 1;
    if (use3dcard) {
        tiletransition(kind);
        return;
    }
    uint8_t now[768];
    const uint8_t black[768] = {};
    getpalette(0, 256, now);
    fadepalette(now, black);
}

void runtransitionin(int32_t kind, const uint8_t* palette)
{
    if (use3dcard) {
        tiletransition(kind);
    } else {
        const uint8_t black[768] = {};
        fadepalette(black, palette ? palette : getpalette24());
    }
    screenfadedout = 0;
}

void runtiledtransition()
{
    static TileSet older, newer;
    setstate(KSTATE_FILTER, 0);
    setstate(KSTATE_COMBINE, 0);
    maketilequads(older.quads, 0.0f);
    maketilequads(newer.quads, 0.0f);
    // The new screen is cut first, because grabbing the old one overwrites the same surface.
    cutscreentiles(grabtransitionsource(SOURCE_FESURFACE), newer, 0);
    cutscreentiles(grabtransitionsource(SOURCE_SCREEN), older, 0);
    korven.KORVEN_window(2);
    setstate(KSTATE_SHADE, 1);
    setstate(KSTATE_FILTER, 0);
    if (drivertype == DRIVERTYPE_POWERVR || drivertype == DRIVERTYPE_D3D)
        setstate(KSTATE_FOGMODE, 0);
    for (int k = 0; k < TILE_FRAMES; k++) {
        // The old screen stays opaque while the new one's alpha climbs from 0 to 255, covering it
        // completely in the last frame.
        const uint32_t a = uint32_t((255 * k) / 9);
        korven.KORVEN_clearwindow();
        drawtiles(older, 0xFFFFFFFFu);
        setstate(KSTATE_ALPHAFADE, 1);
        drawtiles(newer, (a << 24) | 0xFFFFFFu);
        setstate(KSTATE_ALPHAFADE, 0);
        flipframe();
    }
    DTEX_treset();
    rebuildtextures();
    // The surface still holds the old screen, so the displayed one is copied back into it.
    grabtransitionsource(SOURCE_SCREEN);
    setstate(KSTATE_FILTER, 1);
    setstate(KSTATE_COMBINE, 2);
}

// Allocates a new set of textures at each call; it must run before drawheldtiles.
void makescreentiles(WindowRecord* surface)
{
    maketilequads(heldtiles.quads, HELDTILE_DEPTH);
    cutscreentiles(surface, heldtiles, 0);
}

void drawheldtiles()
{
    drawtiles(heldtiles, 0xFFFFFFFFu);
    korven.KORVEN_sync(0);
    audservice();
}

// Frees nothing: it only makes the next transition prepare its textures again.
void cleartiles()
{
    tilesready = 0;
}

int32_t gettilesready()
{
    return tilesready;
}

int isfadeinkind(int32_t kind)
{
    return kind == 6 || kind == 7 || kind == 8;
}

void maketilequads(DriverVertex (*quads)[4], float depth)
{
    const float rhw = 1.0f / (depth == 0.0f ? 1.0f : depth);
    for (int t = 0; t < TILE_COUNT; t++) {
        const float x0 = float((t / TILE_ROWS) * TILE_SIZE);
        const int top = (t % TILE_ROWS) * TILE_SIZE;
        // Tile 7 has top 384 and would end at 512; it is cut at 480, so v1 is 96 / 128 = 0.75.
        const int bottom = top + TILE_SIZE > 480 ? 480 : top + TILE_SIZE;
        const float v1 = float(bottom - top) / TILE_SIZE;
        // Clockwise from the top left; drawtiles relies on the first corner having u and v of 0.
        const float corners[4][4] = {{x0, float(top), 0, 0},
                                     {x0 + TILE_SIZE, float(top), 1, 0},
                                     {x0 + TILE_SIZE, float(bottom), 1, v1},
                                     {x0, float(bottom), 0, v1}};
        for (int c = 0; c < 4; c++) {
            DriverVertex& v = quads[t][c];
            v.x = corners[c][0];
            v.y = corners[c][1];
            v.z = depth;
            v.rhw = rhw;
            v.colour = 0xFFFFFFFFu;
            v.specular = 0;
            v.u = corners[c][2];
            v.v = corners[c][3];
        }
    }
}
