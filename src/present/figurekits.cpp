// Figure kits: the kit files, the shared kit pages, each figure's own page
// and palette, and which texture each material of each level shows on each
// figure.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/wins.h"
#include "match/eventbus.h"
#include "match/matchstate.h"
#include "present/display.h"
#include "present/figurerecords.h"
#include "present/figures.h"
#include "present/faces.h"
#include "present/fileslots.h"
#include "present/kits.h"
#include "present/materials.h"
#include "present/palbuilder.h"
#include "present/palettes.h"
#include "lib/korven/korven.h"
#include "present/rendersetup.h"
#include "present/shadows.h"
#include "present/shirtnumbers.h"
#include "present/shellcalls.h"
#include "present/texpages.h"
#include "shell/gamerandom.h"
#include "shell/paths.h"

namespace {

constexpr int ITEM_JERSEYPALETTES = 21;
constexpr int ITEM_SKINS = 22;
constexpr int ITEM_COMMON = 29;
constexpr int ITEM_KIT0 = 30, ITEM_KIT1 = 31, ITEM_KEEPER0 = 32, ITEM_KEEPER1 = 33, ITEM_REFEREE = 36;
constexpr int KITS_ITEM_HIGHHEADS = 34, KITS_ITEM_MEDIUMHEADS = 35;
constexpr int ENTRY_SKIN = 10, ENTRY_HAIRCOLOUR = 11, KITS_ENTRY_HAIR = 12, ENTRY_SHIRT = 33;
constexpr int32_t ROW_SKIN = 23, ROW_HAIR = 27;
constexpr int SKIN_CODES = 4;

struct KitPages {
    int32_t body[SKIN_CODES];
    int32_t extra;
};

struct KitState {
    PlayerDrawRecord records[FIGURE_COUNT];
    int32_t counts[2];
    int32_t keeper[2];
    KitColours kits[5];             // team 0, team 1, keeper 0, keeper 1, referee
    int32_t refteam, refentry;      // whose look the referee takes
    // Shared sources: the common pages and, per kit, its body pages (one a
    // skin code: the first and its recoloured clones) and its extra page.
    int32_t common[SKIN_CODES];
    KitPages kit[2], keeperkit[2], refkit;
    int32_t figurepage[FIGURE_COUNT];
    uint8_t* pclut;
    void* paljer;
    int32_t open;
};
KitState kit;

// A kit, head or palette bank, when the item holds a sound one.
void* bankof(int item)
{
    ShapeHeader* first[1];
    return getitemshapes(item, first, 1);
}

int32_t kitcheats()
{
    const uint8_t* options = getoptionbytes();
    return options ? options[OPTIONBYTE_CHEATS] : 0;
}

int32_t teamid(int32_t team)
{
    const uint8_t* t = getteamrender(team);
    return t ? int32_t(t[TEAMBLOCK_ID] | (t[TEAMBLOCK_ID + 1] << 8)) : 0;
}

const PlayerRenderEntry* playerentry(int32_t team, int32_t index)
{
    const MatchRenderSetup* s = getmatchrendersetup();
    if (!s || team < 0 || team > 1 || index < 0 || index >= TEAMRENDER_PLAYERS)
        return nullptr;
    return &s->teams[team].players[index];
}

// The kit bank a figure wears.
int32_t kititem(int32_t figure)
{
    if (figure == FIGURE_REFEREEINDEX)
        return ITEM_REFEREE;
    const int32_t team = figure / 11;
    if (isfigurekeeper(figure))
        return team ? ITEM_KEEPER1 : ITEM_KEEPER0;
    return team ? ITEM_KIT1 : ITEM_KIT0;
}

int32_t skincode(int32_t figure)
{
    const int32_t s = kit.records[figure].skin;
    return s >= 0 && s < SKIN_CODES ? s : 0;
}

const KitPages& kitpagesof(int32_t figure)
{
    if (figure == FIGURE_REFEREEINDEX)
        return kit.refkit;
    return isfigurekeeper(figure) ? kit.keeperkit[figure / 11] : kit.kit[figure / 11];
}

// A figure's four texture sources: the common page of its skin code, its
// kit's extra page, its kit's body page of its skin code, its own page.
void sourcesof(int32_t figure, int32_t* pages)
{
    const KitPages& k = kitpagesof(figure);
    const int32_t skin = skincode(figure);
    pages[0] = kit.common[skin];
    pages[1] = k.extra;
    pages[2] = k.body[skin];
    pages[3] = kit.figurepage[figure];
}

// Writes palette entries first..first+15 of a palette block shape.
void writerow(ShapeHeader* palette, int32_t first, const uint8_t* row)
{
    int type = 0, count = 0;
    uint8_t* entries = const_cast<uint8_t*>(getshapepalette(palette, &type, &count, 1));
    if (!entries || count < first + 16)
        return;
    const int size = paletteentrysize(type);
    std::memcpy(entries + size * first, row, size_t(size) * 16);
}

}  // namespace

void setfigurecolours(ShapeHeader* palette, int32_t figure, int32_t skin, int32_t hair)
{
    if (figure < 0 || figure >= FIGURE_COUNT)
        return;
    const PlayerDrawRecord& r = kit.records[figure];
    const int32_t s = skin >= 0 ? skin : r.skin;
    const int32_t h = hair >= 0 ? hair : r.haircolour;
    int type = 0, count = 0;
    if (!getshapepalette(palette, &type, &count, 1))
        return;
    const int32_t variant = use3dcard ? 16 : 8;
    uint8_t row[16 * 4];
    // Codes outside the tables leave the kit's own entries.
    if (getcolourrow(ROW_SKIN + s, type, variant, 0, row) && s >= 0 && s < 4)
        writerow(palette, 0, row);
    if (getcolourrow(ROW_HAIR + h, type, variant, 0, row) && h >= 0 && h < 5)
        writerow(palette, 16, row);
}

namespace {

void buildfigurepalette(int32_t figure)
{
    void* bank = bankof(kititem(figure));
    ShapeHeader* hulg = bank ? findshape(bank, "hulg") : nullptr;
    if (!hulg || !kit.pclut)
        return;
    setfigurecolours(hulg, figure, -1, -1);
    uint8_t* area = kit.records[figure].palette ? const_cast<uint8_t*>(kit.records[figure].palette) : nullptr;
    if (!area)
        return;
    if (use3dcard) {
        int type = 0, count = 0;
        const uint8_t* entries = getshapepalette(hulg, &type, &count, 1);
        for (int i = 0; i < 256 && i < count; i++) {
            area[4 * i] = entries[paletteentrysize(type) * i + blueoffset(type)];
            area[4 * i + 1] = entries[paletteentrysize(type) * i + greenoffset(type)];
            area[4 * i + 2] = entries[paletteentrysize(type) * i + redoffset(type)];
            area[4 * i + 3] = 255;
        }
        // The page's own copy follows the figure's colours.
        setpagepalette(kit.figurepage[figure], area, -1);
    } else {
        makeremaptable(area, 0, hulg);
    }
}

// One palette area a figure, team 0's fielded figures, then team 1's, then
// the referee: a remap table in software, a palette of 256 four-byte
// entries on a card. A team 0 that fields nobody still counts one.
void allocfigurepalettes(const int32_t* counts)
{
    const int32_t areas = counts[0] + counts[1] + 1;
    const int32_t areasize = use3dcard ? 1024 : 256;
    if (kit.pclut)
        freememadr(kit.pclut);
    kit.pclut = static_cast<uint8_t*>(reservememadr("PCLUT", areas * areasize, 32));
    if (kit.pclut)
        std::memset(kit.pclut, 0, size_t(areas) * size_t(areasize));
    int32_t area = 0;
    for (int32_t f = 0; f < FIGURE_COUNT; f++) {
        const bool fielded = f == FIGURE_REFEREEINDEX || f % 11 < counts[f / 11];
        kit.records[f].palette = kit.pclut && fielded ? kit.pclut + areasize * area++ : nullptr;
    }
}

// A figure's page shows his face and shirt back in his own colours: a card
// with palette textures draws the page through his palette area; on any
// other card the 16-bit page is composed through it.
void setfigurepagepalettes()
{
    if (!use3dcard)
        return;
    for (int32_t f = 0; f < FIGURE_COUNT; f++) {
        const uint8_t* area = kit.records[f].palette;
        if (!area || kit.figurepage[f] < 0)
            continue;
        if (hastextureformat2())
            setpagepalette(kit.figurepage[f], area, -1);
        else
            setpagecomposepalette(kit.figurepage[f], area);
    }
}

// The figure whose colours a shared page shows: common pages and team 0's
// kit the first outfield figure of team 0, a keeper kit its team's keeper,
// team 1's kit its first outfield figure, the referee's kit the referee.
// -1 when the page is no shared page; the skin code in *skin.
int32_t recolourfigure(int32_t page, int32_t* skin, int* item)
{
    auto outfield = [](int32_t team) { return team * 11 + (isfigurekeeper(team * 11) ? 1 : 0); };
    auto keeper = [](int32_t team) {
        const int32_t k = getkeeperindex(team);
        return team * 11 + (k >= 0 && k < 11 ? k : 0);
    };
    for (int32_t s = 0; s < SKIN_CODES; s++) {
        *skin = s;
        if (page == kit.common[s])
            return *item = ITEM_COMMON, outfield(0);
        for (int t = 0; t < 2; t++) {
            if (page == kit.kit[t].body[s])
                return *item = t ? ITEM_KIT1 : ITEM_KIT0, outfield(t);
            if (page == kit.keeperkit[t].body[s])
                return *item = t ? ITEM_KEEPER1 : ITEM_KEEPER0, keeper(t);
        }
        if (page == kit.refkit.body[s])
            return *item = ITEM_REFEREE, FIGURE_REFEREEINDEX;
    }
    return -1;
}

// Before a shared page is composed its bank takes the skin of its place.
void recolourcallback(int32_t page, int32_t)
{
    recolourpage(page);
}

// A kit's or the common file's shared pages: the body pages hold what lies
// in the bank's first cell, once a skin code (the first page and three
// recoloured clones); the extra page what lies in the next cell. A card
// that takes palette textures keeps them at 8 bits and draws each figure
// through his own palette; any other card gets them at 16 bits, the kit's
// colours and each clone's skin baked in.
void makesharedpages(const char* name, int item, int32_t* body, int32_t* extra)
{
    for (int32_t s = 0; s < SKIN_CODES; s++)
        body[s] = -1;
    if (extra)
        *extra = -1;
    void* bank = bankof(item);
    if (!bank)
        return;
    const int32_t size = 128, depth = 8, half = 0;   // made 16 where the card wants it
    body[0] = createpage(name, size, size, 0, 0, depth, half);
    if (body[0] < 0)
        return;
    addbankcellpieces(body[0], 0, bank, 0, 0);
    allocatepage(body[0], 0);
    setpagecallback(body[0], recolourcallback);
    composepage(body[0], 0);
    for (int32_t s = 1; s < SKIN_CODES; s++)
        body[s] = clonepage(body[0]);
    if (!extra)
        return;
    *extra = createpage(name, size, size, 0, 0, depth, half);
    if (*extra < 0)
        return;
    addbankcellpieces(*extra, 0, bank, 1, 0);
    allocatepage(*extra, 0);
    composepage(*extra, 0);
}

// A figure's own page: its faces and shirt backs (the kit's backs until the
// personal ones are painted). The referee shows the face of the player whose
// look he takes.
int32_t makefigurepage(int32_t figure)
{
    char name[TEXPAGE_NAMESIZE];
    if (figure == FIGURE_REFEREEINDEX)
        std::snprintf(name, sizeof name, "RefCus");
    else
        std::snprintf(name, sizeof name, "T%d P%d", (figure / 11) & 7, (figure % 11) & 15);
    const int32_t page = createpage(name, 128, 128, 0, 0, 8, 0);
    if (page < 0)
        return page;
    const struct {
        int item;
        const char* shape;
        const char* piece;
    } parts[] = {{KITS_ITEM_HIGHHEADS, "hifa", "hifa"},
                 {KITS_ITEM_MEDIUMHEADS, "mdfa", "mdfa"},
                 {kititem(figure), "hjbk", "hjbx"},
                 {kititem(figure), "mjbk", "mjbx"}};
    const int32_t faceof = figure == FIGURE_REFEREEINDEX ? kit.refteam * 11 + kit.refentry : figure;
    const bool player = figure != FIGURE_REFEREEINDEX;
    for (int i = 0; i < 4; i++) {
        const auto& p = parts[i];
        const WindowRecord* face = i < 2                ? getfacewindow(faceof, i)
                                   : !player            ? nullptr
                                   : i == 2             ? getjerseywindow(1, figure / 11, figure % 11)
                                                        : getjerseywindow(0, figure / 11, figure % 11);
        void* bank = bankof(p.item);
        const ShapeHeader* shape =
            face ? reinterpret_cast<const ShapeHeader*>(face->base) : bank ? findshape(bank, p.shape) : nullptr;
        if (shape)
            addpiece(page, 0, p.piece, shape);
    }
    allocatepage(page, 0);
    return page;
}

// Every textured material of the level's model as this figure shows it.
void readfigurematerials(int32_t figure)
{
    int32_t pages[4];
    sourcesof(figure, pages);
    PlayerDrawRecord& r = kit.records[figure];
    for (int level = 0; level < BODY_LEVELS; level++) {
        ObjectInstance* model = getplayermodel(level);
        for (int32_t i = 0; model && i < model->materialcount && i < FIGURE_MATERIALS; i++) {
            const ObjectMaterial& m = model->materials[i];
            FigureMaterial& out = r.materials[level][i];
            out = {m.shape, m.texture, m.drawmode, nullptr, -1};
            if (m.drawmode == 0)
                continue;
            // The first source with a piece of that name; a clone shows
            // its source's pieces in its own textures.
            for (int k = 0; k < 4; k++) {
                const TexturePage* listed = getpage(pages[k]);
                if (!listed)
                    continue;
                const int32_t from = listed->clonemode == CLONE_OF ? listed->source : pages[k];
                const TexturePiece* piece = findpiece(m.name, &from, 1);
                if (!piece)
                    continue;
                out.shape = piece->shape;
                out.piece = piece;
                out.page = pages[k];
                out.texture = figurepiecetexture(out);
                break;
            }
        }
    }
}

// Faces and shirt backs belong to the player, not to the kit.
bool personalmaterial(const char* name)
{
    for (const char* own : {"mdfa", "mjbx", "hifa", "hjbx"})
        if (std::strncmp(name, own, 4) == 0)
            return true;
    return false;
}

// Textured kinds become their palette kinds: every figure draws through its
// own palette.
void makefigurematerials(ObjectInstance* model)
{
    for (int32_t i = 0; model && i < model->materialcount; i++) {
        ObjectMaterial& m = model->materials[i];
        if (m.kind == MATERIAL_TEXTURED)
            m.kind = MATERIAL_PALETTE;
        else if (m.kind == MATERIAL_TRANSPARENT)
            m.kind = MATERIAL_PALETTETRANSPARENT;
        if (m.drawmode)
            m.drawmode = int32_t(m.kind);
    }
}

void addkitpalettes()
{
    for (int item : {ITEM_REFEREE, ITEM_KEEPER0, ITEM_KIT0, ITEM_KEEPER1, ITEM_KIT1}) {
        void* bank = bankof(item);
        const ShapeHeader* hulg = bank ? findshape(bank, "hulg") : nullptr;
        if (hulg)
            addshapepalette(hulg, 32, 224, 0);
    }
    ShapeHeader* skins[1] = {};
    if (getitemshapes(ITEM_SKINS, skins, 1) && skins[0])
        addshapepalette(skins[0], 0, 48, 1);
}

// Substitutions (16), sendings-off (7) and keeper changes (10) change who
// stands in which figure.
constexpr int SETUPEVENTS[3] = {16, 7, 10};

void onsetupchange(int)
{
    rebuildmatchsetup(0);
}

void registersetupevents()
{
    for (int id : SETUPEVENTS)
        if (!aihaseventhandler(id, onsetupchange))
            aiaddeventhandler(id, onsetupchange);
}

void unregistersetupevents()
{
    for (int id : SETUPEVENTS)
        aideleventhandler(id, onsetupchange);
}

}  // namespace

TextureHandle figurepiecetexture(const FigureMaterial& f)
{
    if (!f.piece)
        return f.texture;
    if (f.page < 0 || f.page == f.piece->page)
        return piecetexture(f.piece);
    const TexturePage* clone = getpage(f.page);
    if (!clone || clone->state != PAGESTATE_ALLOCATED)
        return 0;
    int32_t x, y, w, h;
    return pagecelltexture(f.page, piececell(f.piece, &x, &y, &w, &h));
}

void recolourpage(int32_t page)
{
    int32_t skin = 0;
    int item = 0;
    const int32_t figure = recolourfigure(page, &skin, &item);
    void* bank = figure >= 0 ? bankof(item) : nullptr;
    for (uint32_t i = 0; bank && i < getshapecount(bank); i++)
        if (ShapeHeader* shape = getshapeentry(bank, i))
            if (getshapepalette(shape, nullptr, nullptr, 0))
                setfigurecolours(shape, figure, skin, -1);
}

void getfiguretexturesources(int32_t team, int32_t index, int32_t* pages)
{
    const int32_t figure = team < 0 || team > 1 ? FIGURE_REFEREEINDEX : team * 11 + (index < 0 ? 0 : index % 11);
    sourcesof(figure, pages);
}

int figuressharepages()
{
    // A transition borrows the first ten figure pages of each team as its
    // 128 x 128 16-bit tiles: only pages of that size and format will do.
    if (!use3dcard || !kit.open)
        return 0;
    for (int32_t f = 0; f < FIGURE_REFEREEINDEX; f++) {
        if (f % 11 == 10)
            continue;
        const TexturePage* p = getpage(kit.figurepage[f]);
        if (!p || p->state != PAGESTATE_ALLOCATED || p->cellwidth != 128 || p->cellheight != 128 ||
            p->textureformat != TEXFORMAT_565 || !firstpagetexture(kit.figurepage[f]))
            return 0;
    }
    return 1;
}

void rebuildmatchsetup(int32_t)
{
    buildmatchsetup();
    updatefigures(0, 0);
}

PlayerDrawRecord& figurerecord(int32_t figure)
{
    return kit.records[figure < 0 ? 0 : figure >= FIGURE_COUNT ? FIGURE_COUNT - 1 : figure];
}

int32_t getfigurecount(int32_t team)
{
    return team == 0 || team == 1 ? kit.counts[team] : 0;
}

void setfigurecount(int32_t team, int32_t count)
{
    if (team == 0 || team == 1)
        kit.counts[team] = count < 0 ? 0 : count > 11 ? 11 : count;
}

int32_t getkeeperindex(int32_t team)
{
    return team == 0 || team == 1 ? kit.keeper[team] : 0;
}

int isfigurekeeper(int32_t figure)
{
    if (figure < 0 || figure >= FIGURE_REFEREEINDEX)
        return 0;
    return figure % 11 == kit.keeper[figure / 11];
}

int32_t getfigurekit(int32_t figure)
{
    return kititem(std::clamp(figure, 0, FIGURE_REFEREEINDEX));
}

int modelhasflatmaterials(const ObjectInstance* model)
{
    for (int32_t i = 0; model && i < model->materialcount; i++)
        if (model->materials[i].drawmode == 0)
            return 1;
    // The player flush draws every polygon as the triangle of its first
    // three points: a model with quads needs the general one.
    for (const MeshNode* m = model ? model->meshes : nullptr; m; m = m->next)
        for (int32_t p = 0; p < m->polygoncount; p++)
            if (m->polygons[p].count == 4)
                return 1;
    return 0;
}

void setplayertextures(const PlayerDrawRecord& record, int32_t level)
{
    ObjectInstance* model = getplayermodel(level);
    if (!model || level < 0 || level >= BODY_LEVELS)
        return;
    for (int32_t i = 0; i < model->materialcount && i < FIGURE_MATERIALS; i++) {
        ObjectMaterial& m = model->materials[i];
        const FigureMaterial& f = record.materials[level][i];
        if (!m.drawmode || !f.shape)
            continue;
        m.shape = f.shape;
        m.texture = figurepiecetexture(f);
        // A card takes the figure's palette only with palette textures,
        // and only for the materials drawn through one.
        const bool paletted = m.kind == MATERIAL_PALETTE || m.kind == MATERIAL_PALETTETRANSPARENT;
        m.palette = !use3dcard ? record.palette : paletted && hastextureformat2() ? record.palette : nullptr;
    }
}

uint8_t palettechannel(uint8_t value, int32_t from, int32_t to)
{
    const bool from6 = from == 0x22, to6 = to == 0x22;
    if (from6 && !to6)
        return uint8_t(value << 2);
    if (!from6 && to6)
        return uint8_t(value >> 2);
    return value;
}

int getcolourrow(int32_t row, int32_t type, int32_t variant, int32_t source, uint8_t* out)
{
    if (row < 0 || row > 31)
        return 0;
    const void* bank = source ? bankof(ITEM_JERSEYPALETTES) : kit.paljer;
    if (!bank)
        return 0;
    char name[5];
    std::snprintf(name, sizeof name, "%.2d%.2d", variant == 16 ? 16 : 8, row < 16 ? 0 : 1);
    const ShapeHeader* shape = findshape(bank, name);
    int from = 0, count = 0;
    const uint8_t* entries = shape ? getshapepalette(shape, &from, &count, 1) : nullptr;
    const int32_t r = row & 15;
    if (!entries || count < (r + 1) * 16)
        return 0;
    const int fs = paletteentrysize(from), ts = paletteentrysize(type);
    for (int i = 0; i < 16; i++) {
        const uint8_t* e = entries + fs * (r * 16 + i);
        uint8_t* o = out + ts * i;
        std::memset(o, 0, size_t(ts));
        o[redoffset(type)] = palettechannel(e[redoffset(from)], from, type);
        o[greenoffset(type)] = palettechannel(e[greenoffset(from)], from, type);
        o[blueoffset(type)] = palettechannel(e[blueoffset(from)], from, type);
        if (ts == 4)
            o[3] = fs == 4 ? e[3] : 255;
    }
    return 1;
}

void kitfilename(char* out, int32_t team, int32_t away)
{
    char path[64];
    std::snprintf(out, FILESLOT_NAMESIZE, "PK%.3d%c.fsh", int(team % 1000), away ? 'a' : 'h');
    std::snprintf(path, sizeof path, "ingame\\player\\textures\\%s", out);
    if (!gamefileexists(path))
        std::snprintf(out, FILESLOT_NAMESIZE, "%s", away ? "PK032h.FSH" : "PK041h.FSH");
}

void setkitfiles()
{
    char name[FILESLOT_NAMESIZE];
    if (kitcheats() & CHEAT_ALIENMODEL) {
        const int slots[5] = {10, 11, 12, 13, 19};
        for (int i = 0; i < 5; i++) {
            std::snprintf(name, sizeof name, "PK999%c.FSH", 'a' + i);
            setslotfile(slots[i], name, -1);
        }
        setslotfile(17, "paljer10.FSH", -1);
        return;
    }
    const char era = geterachar();
    for (int t = 0; t < 2; t++) {
        kitfilename(name, teamid(t), kit.kits[t].words[0]);
        setslotfile(10 + t, name, -1);
        std::snprintf(name, sizeof name, "GK%.2d_%c0.fsh", int(kit.kits[2 + t].words[17] % 100), era);
        setslotfile(12 + t, name, -1);
    }
    int32_t refnumber = kit.kits[4].words[17];
    if (era == '3')
        refnumber = (teamid(0) == 861 || teamid(1) == 861) ? 1 : 0;
    std::snprintf(name, sizeof name, "RK%.2d_%c0.fsh", int(refnumber % 100), era);
    setslotfile(19, name, -1);
    setslotfile(17, "paljer.FSH", -1);
}

void choosematchkits()
{
    const MatchRenderSetup* s = getmatchrendersetup();
    if (!s)
        return;
    choosekits(&s->teams[0], &s->teams[1], &kit.kits[0], &kit.kits[1], &kit.kits[2], &kit.kits[3], &kit.kits[4]);
    kit.kits[0].words[17]++;
    kit.kits[1].words[17]++;
    setkitfiles();
}

void loadjerseypalettes()
{
    freejerseypalettes();
    uint32_t size = 0;
    const void* data = getitemdata(ITEM_JERSEYPALETTES, &size);
    if (data && bankof(ITEM_JERSEYPALETTES))
        kit.paljer = copytoblock("PALJER", data, int32_t(size), 32);
}

void freejerseypalettes()
{
    if (kit.paljer)
        freememadr(kit.paljer);
    kit.paljer = nullptr;
}

void updatefigures(int32_t all, int32_t force)
{
    const MatchRenderSetup* s = getmatchrendersetup();
    for (PlayerDrawRecord& r : kit.records)
        r.rebuild = all;
    const int32_t oldkeeper[2] = {kit.keeper[0], kit.keeper[1]};
    for (int t = 0; s && t < 2; t++) {
        const int32_t fielded = int32_t(s->teams[t].onpitch > 11 ? 11 : s->teams[t].onpitch);
        kit.counts[t] = fielded;
        kit.keeper[t] = fielded;   // none until an entry is flagged
        const int32_t id = teamid(t);
        const bool classic = id == 861 || id == 862;
        for (int32_t i = 0; i < fielded; i++) {
            const PlayerRenderEntry& e = s->teams[t].players[i];
            if (e.goalkeeper)
                kit.keeper[t] = i;
            PlayerDrawRecord& r = kit.records[t * 11 + i];
            const int32_t player = int32_t(e.info[0] | (e.info[1] << 8));
            if (!force && player == r.playerid)
                continue;
            r.rebuild = 1;
            r.playerid = player;
            r.shirt = e.info[ENTRY_SHIRT];
            r.skin = e.info[ENTRY_SKIN];
            r.haircolour = e.info[ENTRY_HAIRCOLOUR];
            r.hairmodel = hairmodelforcode(e.info[KITS_ENTRY_HAIR]);
            const bool keeper = e.goalkeeper || classic;
            r.hands[0] = keeper ? 3 : 1;
            r.hands[1] = keeper ? 2 : 0;
        }
    }
    PlayerDrawRecord& ref = kit.records[FIGURE_REFEREEINDEX];
    const PlayerRenderEntry* look = playerentry(kit.refteam, kit.refentry);
    if (look) {
        ref.skin = look->info[ENTRY_SKIN];
        ref.haircolour = look->info[ENTRY_HAIRCOLOUR];
        ref.hairmodel = hairmodelforcode(look->info[KITS_ENTRY_HAIR]);
    }
    if (kitcheats() & CHEAT_ALIENMODEL)
        ref.skin = 1;
    for (int t = 0; t < 2; t++)
        for (int32_t i = 0; i < 11; i++)
            kit.records[t * 11 + i].context = i < kit.counts[t] ? matchstate.teams[t].players[i] : nullptr;
    ref.context = nullptr;
    if (!force)
        swapkeepertextures(oldkeeper);
}

void swapkeepertextures(const int32_t* oldkeeper)
{
    for (int t = 0; t < 2; t++) {
        const int32_t a = oldkeeper[t], b = kit.keeper[t];
        if (a == b)
            continue;
        // A keeper index of 11 or the fielded count is nobody.
        const bool avalid = a >= 0 && a < 11, bvalid = b >= 0 && b < 11;
        if (avalid)
            kit.records[t * 11 + a].rebuild = 1;
        if (bvalid)
            kit.records[t * 11 + b].rebuild = 1;
        if (!avalid || !bvalid) {
            // No figure to trade with: whoever is left takes his own kit.
            if (kit.open) {
                if (avalid)
                    readfigurematerials(t * 11 + a);
                if (bvalid)
                    readfigurematerials(t * 11 + b);
            }
            continue;
        }
        // The kits change hands; faces and shirt backs stay personal.
        PlayerDrawRecord &ra = kit.records[t * 11 + a], &rb = kit.records[t * 11 + b];
        for (int level = 0; level < BODY_LEVELS; level++) {
            const ObjectInstance* model = getplayermodel(level);
            for (int32_t i = 0; model && i < model->materialcount && i < FIGURE_MATERIALS; i++)
                if (!personalmaterial(model->materials[i].name))
                    std::swap(ra.materials[level][i], rb.materials[level][i]);
        }
    }
    // Whoever came on (a substitute, or a keeper's kit changing hands)
    // takes his own colours, number and face, with or without a keeper
    // change; a card without palette textures shows his skin code's pages.
    for (int32_t f = 0; f < FIGURE_COUNT; f++) {
        if (!kit.records[f].rebuild)
            continue;
        buildfigurepalette(f);
        if (kit.open && use3dcard && !hastextureformat2())
            readfigurematerials(f);
    }
    buildfigurepalette(FIGURE_REFEREEINDEX);
    drawshirtnumbers();
    updatefaces();
    uploadfigurepages();
}

void openplayerrender()
{
    startframedrawn();
    const MatchRenderSetup* s = getmatchrendersetup();
    kit.counts[0] = s ? int32_t(std::min<uint32_t>(s->teams[0].onpitch, 11)) : 0;
    kit.counts[1] = s ? int32_t(std::min<uint32_t>(s->teams[1].onpitch, 11)) : 0;
    kit.refteam = kit.counts[0] ? 0 : 1;
    // Until the opening is done a team 0 that fields nobody counts one.
    const int32_t opencounts[2] = {std::max<int32_t>(kit.counts[0], 1), kit.counts[1]};
    kit.refentry = 0;
    for (int32_t f = 0; f < FIGURE_COUNT; f++) {
        kit.records[f] = {};
        kit.records[f].playerid = -1;
    }
    loadshadowmodel();
    // The jersey fronts are mapped mirrored on the models.
    for (int item : {ITEM_KIT0, ITEM_KIT1, ITEM_KEEPER0, ITEM_KEEPER1, ITEM_REFEREE})
        if (void* bank = bankof(item))
            for (const char* name : {"hjfr", "mjfr"})
                mirrorshape(findshape(bank, name));
    // Who stands where first: the shared pages are coloured for the
    // figures they stand for.
    updatefigures(1, 1);
    makesharedpages("PLYRCMN", ITEM_COMMON, kit.common, nullptr);
    makesharedpages("PKIT0", ITEM_KIT0, kit.kit[0].body, &kit.kit[0].extra);
    makesharedpages("PKIT1", ITEM_KIT1, kit.kit[1].body, &kit.kit[1].extra);
    makesharedpages("GKIT0", ITEM_KEEPER0, kit.keeperkit[0].body, &kit.keeperkit[0].extra);
    makesharedpages("GKIT1", ITEM_KEEPER1, kit.keeperkit[1].body, &kit.keeperkit[1].extra);
    makesharedpages("REFKIT", ITEM_REFEREE, kit.refkit.body, &kit.refkit.extra);
    openfacewindows();
    initshirtnumbers();
    for (int32_t f = 0; f < FIGURE_COUNT; f++)
        kit.figurepage[f] = makefigurepage(f);
    allocfigurepalettes(opencounts);
    setfigurepagepalettes();
    for (int32_t f = 0; f < FIGURE_COUNT; f++)
        buildfigurepalette(f);
    drawshirtnumbers();
    updatefaces();
    uploadfigurepages();
    kit.open = loadplayermodels(0, SLOTCLASS_MODELS);
    int32_t pages[4];
    sourcesof(0, pages);
    for (int level = 0; kit.open && level < BODY_LEVELS; level++) {
        ObjectInstance* model = getplayermodel(level);
        linkallvariants(level);
        bindobjectmaterials(model, pages, 4, nullptr, 1, nullptr, 0);
        sethandsandhair(level, 0, 0, 0);
        makefigurematerials(model);
    }
    for (int32_t f = 0; f < FIGURE_COUNT; f++) {
        kit.records[f].team = f < 11 ? 0 : 1;
        kit.records[f].page = kit.figurepage[f];
        if (kit.open)
            readfigurematerials(f);
        setfigureworld(f, {65536.0f, 65536.0f, 65536.0f});
    }
    if (!use3dcard)
        addkitpalettes();
    initfiguremarkers();
    // The opening's draw of the game's generator; what follows in the match
    // draws from where it leaves the sequence.
    (void)gamerandom();
    buildshadowquads();
    setplayerlod(3000);
    // The referee walks to his places in every match the scene shows.
    matchstate.optionflags |= MATCHOPT_REFEREEWALKS;
    registersetupevents();
    setmarkerheight();
    kit.counts[0] = s ? int32_t(std::min<uint32_t>(s->teams[0].onpitch, 11)) : 0;
}

void rebuildfiguretextures()
{
    for (int32_t f = 0; f < FIGURE_COUNT; f++)
        buildfigurepalette(f);
    // The grass under a shadow at half its brightness: the palette's own
    // shade table at full brightness would leave the shadows unseen.
    uint8_t shade[256];
    for (int i = 0; i < 256; i++)
        shade[i] = uint8_t(i);
    if (!use3dcard)
        makehalfshadetable(shade);
    setshadowremap(shade);
    remapmarkershapes();
    drawshirtnumbers();
    updatefaces();
    uploadfigurepages();
}

void uploadfigurepages()
{
    for (int32_t f = 0; f < FIGURE_COUNT; f++)
        if (kit.figurepage[f] >= 0)
            composepage(kit.figurepage[f], 0);
}

void closeplayerrender()
{
    if (kit.open)
        for (int level = 0; level < BODY_LEVELS; level++)
            forgetboundmaterials(getplayermodel(level));
    freeplayermodels();
    closefacewindows();
    freeshirtnumbers();
    unregistersetupevents();
    setplayermodel(BODY_SHADOWLEVEL, nullptr);
    freeshadowmodel();
    if (kit.pclut)
        freememadr(kit.pclut);
    kit.pclut = nullptr;
    for (PlayerDrawRecord& r : kit.records)
        r.palette = nullptr;
    kit.counts[0] = kit.counts[1] = 0;
    for (int32_t& page : kit.figurepage)
        page = -1;
    kit.open = 0;
}

uintptr_t getfiguretexture(int team, int index)
{
    const int32_t figure = team == 3 ? FIGURE_REFEREEINDEX : team * 11 + index;
    if (figure < 0 || figure >= FIGURE_COUNT || kit.figurepage[figure] < 0)
        return 0;
    return uintptr_t(firstpagetexture(kit.figurepage[figure]));
}

const KitColours* getteamsetup(int32_t team, int32_t which)
{
    if (team < 0 || team > 1)
        return nullptr;
    return &kit.kits[which ? 2 + team : team];
}
