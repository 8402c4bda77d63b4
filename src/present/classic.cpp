/*
 * Holds the settings of the chosen classic team and recolours loaded graphics to suit its era.
 * setclassicteam selects the row that the getters and the recolouring read, so it has to run
 * first. A colour is changed by finding the nearest entry in a base palette and taking the entry
 * with the same index from the era palette. applyeracolours writes into the loaded banks
 * themselves, so it should run once per load: a second pass would map colours already mapped.
 */
#include "present/classic.h"

#include <cstring>

#include "lib/gfx/shape.h"
#include "present/display.h"
#include "present/fileslots.h"
#include "present/palettes.h"
#include "present/shellcalls.h"

namespace {

const ClassicTeam TABLE[CLASSIC_TEAMS] = {
    {861, 2, 2, 3, 1}, {862, 2, 2, 3, 1}, {863, 2, 2, 3, 1}, {864, 2, 2, 3, 1},
    {865, 2, 1, 3, 1}, {866, 2, 1, 3, 1}, {867, 2, 1, 3, 1}, {868, 2, 1, 3, 1},
    {869, 1, 1, 3, 1}, {870, 1, 1, 3, 1}, {871, 1, 0, 3, 0}, {872, 1, 0, 3, 0},
    {873, 1, 0, 2, 0}, {874, 1, 0, 2, 0}, {875, 1, 0, 2, 0}, {876, 1, 0, 2, 0},
};
const ClassicTeam MODERN = {0, 0, 0, 2, 0};

// Goes back to MODERN for a team number that is not in TABLE.
ClassicTeam current = MODERN;

// Render resource rows (file slot items) recoloured, in order.
enum : int {
    ITEM_STADIUM0 = 0,
    ITEM_ADBOARD0 = 2,
    ITEM_MISC = 17,
    ITEM_TURF = 18,
    ITEM_KITPALETTES = 21,
    ITEM_SKINS = 22,
    ITEM_PALSTAD = 23,
    ITEM_BALL = 24,
    ITEM_COMMON = 29,      // 29..33: file slots 14, 10, 11, 12, 13
    ITEM_REFKIT = 36,
    ITEM_PALERA = 48,
};

// Both pointers lead into the loaded palette bank and are not owned, so a map must not outlive
// that bank. Entries pair up by index.
struct EraMap {
    const uint8_t* base;   // 256 entries of blue, green, red, alpha
    const uint8_t* era;
};

// A render resource that is a well-formed shape bank, else null.
void* bankitem(int item)
{
    uint32_t size = 0;
    void* data = getitemdata(item, &size);
    return data && checkshapebank(data, size) ? data : nullptr;
}

bool eraoff()
{
    // Missing option bytes leave the recolouring on.
    const uint8_t* options = getoptionbytes();
    return current.era == 0 || (options && options[OPTIONBYTE_ERACOLOURS] == 1);
}

const uint8_t* palerapalette(const char* name)
{
    void* bank = bankitem(ITEM_PALERA);
    const ShapeHeader* s = bank ? findshape(bank, name) : nullptr;
    int type = 0, count = 0;
    const uint8_t* p = s ? getshapepalette(s, &type, &count, 0) : nullptr;
    // mapcolour reads 256 entries of four bytes unchecked, so anything shorter or of another type
    // is refused here.
    return p && type == PALTYPE_BGRA && count >= 256 ? p : nullptr;
}

bool loadmap(EraMap* map)
{
    map->base = palerapalette("base");
    // Era 0 has been ruled out by eraoff in the callers, so the second name covers the remaining
    // eras.
    map->era = palerapalette(current.era == 1 ? "1970" : "1930");
    return map->base && map->era;
}

void mapcolour(const EraMap& map, uint8_t* r, uint8_t* g, uint8_t* b)
{
    // On a tie the lowest index wins. A colour at a squared distance of 99999 or more from every
    // base entry takes entry 0.
    int32_t best = 99999, index = 0;
    for (int i = 0; i < 256; i++) {
        const int32_t dr = int32_t(*r) - map.base[4 * i + 2], dg = int32_t(*g) - map.base[4 * i + 1],
                      db = int32_t(*b) - map.base[4 * i];
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            index = i;
        }
    }
    *r = map.era[4 * index + 2];
    *g = map.era[4 * index + 1];
    *b = map.era[4 * index];
}

// Maps `count` entries of a palette in place, in its own entry form.
void mappalette(const EraMap& map, uint8_t* entries, int type, int count)
{
    const int size = paletteentrysize(type);
    if (type != PALTYPE_VGA && type != PALTYPE_RGB && type != PALTYPE_BGRA)
        return;
    // VGA entries are scaled by 4 to match the palettes and back afterwards: 10 is looked up as
    // 40, and a result of 200 is stored as 50. Alpha is left as it is.
    const int scale = type == PALTYPE_VGA ? 4 : 1;
    for (int i = 0; i < count; i++) {
        uint8_t* e = entries + i * size;
        uint8_t r = uint8_t(e[redoffset(type)] * scale), g = uint8_t(e[greenoffset(type)] * scale),
                b = uint8_t(e[blueoffset(type)] * scale);
        mapcolour(map, &r, &g, &b);
        e[redoffset(type)] = uint8_t(r / scale);
        e[greenoffset(type)] = uint8_t(g / scale);
        e[blueoffset(type)] = uint8_t(b / scale);
    }
}

// Only an 8-bit picture's colour table or a colour table itself is a palette.
uint8_t* palettein(const ShapeHeader* s, int* type, int* count)
{
    if (!s || ((s->code & 0x7F) != SHAPE_8BIT && !isclutcode(s->code)))
        return nullptr;
    return const_cast<uint8_t*>(getshapepalette(s, type, count, 0));
}

// One palette per bank: the first shape's palette is mapped (all entries
// but the last) and copied over every shape's palette of the bank.
void mapbankpalette(const EraMap& map, void* bank)
{
    const uint32_t n = bank ? getshapecount(bank) : 0;
    if (!n)
        return;
    int type = 0, count = 0;
    uint8_t* first = palettein(getshapeentry(bank, 0), &type, &count);
    if (!first || count < 1)
        return;
    // Only the first palette is mapped and the others receive copies, so no colour is mapped
    // twice. The last entry keeps its own colour.
    mappalette(map, first, type, count - 1);
    const int size = paletteentrysize(type);
    for (uint32_t i = 1; i < n; i++) {
        int t = 0, c = 0;
        uint8_t* p = palettein(getshapeentry(bank, i), &t, &c);
        // Copies no more than both palettes hold: 16 entries if this one has 16 and the first has
        // 256. A palette of another type is left alone, as its entries differ in layout.
        if (p && t == type)
            std::memcpy(p, first, size_t(size) * size_t(c < count ? c : count));
    }
}

// For banks whose shapes have palettes of their own: each is mapped separately, last entry
// included.
void mapeachshape(const EraMap& map, void* bank)
{
    const uint32_t n = bank ? getshapecount(bank) : 0;
    for (uint32_t i = 0; i < n; i++) {
        int type = 0, count = 0;
        if (uint8_t* p = palettein(getshapeentry(bank, i), &type, &count))
            mappalette(map, p, type, count);
    }
}

void mapshape(const EraMap& map, ShapeHeader* s)
{
    if (!s)
        return;
    // These pixels hold their colours directly, so each one is mapped. The top four bits are kept:
    // 0xF8C4 is looked up as 0x80, 0xC0, 0x40, and a result of 0x93, 0x7A, 0x21 is stored as
    // 0xF972.
    if (s->code == SHAPE_4444) {
        uint8_t* px = shapepixels(s);
        const int32_t n = shapewidth(s) * shapeheight(s);
        for (int32_t i = 0; i < n; i++) {
            const uint16_t p = uint16_t(px[2 * i] | px[2 * i + 1] << 8);
            uint8_t r = uint8_t((p >> 8 & 15) << 4), g = uint8_t((p >> 4 & 15) << 4), b = uint8_t((p & 15) << 4);
            mapcolour(map, &r, &g, &b);
            const uint16_t q = uint16_t((p & 0xF000) | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
            px[2 * i] = uint8_t(q);
            px[2 * i + 1] = uint8_t(q >> 8);
        }
        return;
    }
    int type = 0, count = 0;
    if (uint8_t* p = palettein(s, &type, &count))
        mappalette(map, p, type, count);
}

}  // namespace

void setclassicteam(uint32_t team)
{
    current = MODERN;
    for (const ClassicTeam& row : TABLE)
        if (row.team == team)
            current = row;
}

int32_t getclassicflag()
{
    return current.classic;
}

int32_t getclassicera()
{
    return current.era;
}

int32_t getclassictrophybank()
{
    return current.trophybank;
}

int32_t getclassicballstyle()
{
    return current.ballstyle;
}

// A classic team fixes the weather at 1 whatever was asked for.
int32_t classicweather(int32_t weather)
{
    return current.classic ? 1 : weather;
}

const ClassicTeam* getclassicteamrow(int index)
{
    return index >= 0 && index < CLASSIC_TEAMS ? &TABLE[index] : nullptr;
}

// Maps a single colour by the same rule as the banks, and leaves it unchanged when recolouring is
// off or a palette is missing.
void eracolour(uint8_t* red, uint8_t* green, uint8_t* blue)
{
    EraMap map;
    if (eraoff() || !loadmap(&map))
        return;
    mapcolour(map, red, green, blue);
}

// Recolours the loaded banks in place. A bank or shape that is absent is passed over, so a partial
// load still gets the rest mapped.
void applyeracolours()
{
    EraMap map;
    if (eraoff() || !loadmap(&map))
        return;
    mapbankpalette(map, bankitem(ITEM_STADIUM0));
    mapbankpalette(map, bankitem(ITEM_ADBOARD0));
    mapeachshape(map, bankitem(ITEM_KITPALETTES));
    mapeachshape(map, bankitem(ITEM_SKINS));
    mapbankpalette(map, bankitem(ITEM_PALSTAD));
    for (int item = ITEM_COMMON; item < ITEM_COMMON + 5; item++)
        mapbankpalette(map, bankitem(item));
    mapbankpalette(map, bankitem(ITEM_REFKIT));
    mapeachshape(map, bankitem(ITEM_TURF));
    if (void* misc = bankitem(ITEM_MISC)) {
        static const char* const ALWAYS[] = {"flag", "post", "pole", "dot1", "dot2"};
        static const char* const CARD[] = {"net2", "net3", "ball", "dmg0"};
        for (const char* name : ALWAYS)
            mapshape(map, findshape(misc, name));
        // These shapes are mapped only when the 3D card is in use.
        if (use3dcard)
            for (const char* name : CARD)
                mapshape(map, findshape(misc, name));
    }
    mapbankpalette(map, bankitem(ITEM_BALL));
}
