// The front end's player preview: the high body model of each era loaded
// once, the kit and look of the record put onto the model in use, its
// pictures converted to the screen's depth (the front end draws at 16 bits
// while the kit files are 8-bit), and an idle motion played by the tick
// clock.
#include "present/playerpreview.h"

#include <cstdio>
#include <cstring>

#include "lib/core/memory.h"
#include "lib/core/timer.h"
#include "lib/gfx/palette.h"
#include "lib/gfx/pixconv.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/wins.h"
#include "lib/io/loadfile.h"
#include "motion/motion.h"
#include "present/faces.h"
#include "present/figurerecords.h"
#include "present/figures.h"
#include "present/fileslots.h"
#include "present/materials.h"
#include "present/maths3d.h"
#include "present/objects.h"
#include "present/palettes.h"
#include "present/polyengine.h"
#include "present/shellcalls.h"
#include "present/shirtnumbers.h"
#include "present/texpages.h"
#include "present/view.h"

namespace {

constexpr uint32_t PREVIEW_MEMFLAGS = 3;
constexpr int32_t PREVIEW_POINTS = 2000, PREVIEW_POLYGONS = 2000;
// Size of the table of converted pictures; once it is full, further materials keep their 8-bit
// pictures.
constexpr int PREVIEW_CONVERTED = 15;
// Slot numbers say which file is loaded or freed, while the PREVIEWITEM numbers ask getitemshapes
// for a bank. The two series are separate and not interchangeable.
constexpr int SLOT_MODEL0 = 6, SLOT_KIT = 10, SLOT_COMMON = 14, SLOT_HIGHHEADS = 15, SLOT_MEDIUMHEADS = 16,
              SLOT_JERSEYPALETTES = 17;
constexpr int PREVIEWITEM_COMMON = 29, PREVIEWITEM_KIT = 30, PREVIEWITEM_HIGHHEADS = 34,
              PREVIEWITEM_MEDIUMHEADS = 35;
constexpr int PREVIEWOPTION_CHEATS = 94;
// Base rows in the jersey palettes, to which the record's looks are added. Only four rows, 23 to
// 26, lie before the hair rows, so a skin value above 3 would pick a hair row.
constexpr int32_t PREVIEW_SKINROW = 23, PREVIEW_HAIRROW = 27;
constexpr const char* PREVIEW_ANIMFILE = "ingame\\misc\\anim.big";
constexpr const char* PREVIEW_MOTIONS[3] = {"AAAAAA", "FRONTE", "ULSJGA5"};
constexpr int32_t PREVIEW_CAMERAYAW = 0xA21C;
// The player stands straight before the camera, so that he is centred in
// whatever rectangle the front end gives the view.
constexpr FVector3 PREVIEW_CAMERA = {0.0f, -200.0f, 2030.0f};
constexpr int32_t PREVIEW_VIEWANGLE = 3264;
constexpr int32_t PREVIEW_SCREENWIDTH = 640, PREVIEW_SCREENHEIGHT = 480;

// One swapped picture. The original still belongs to its bank or page and is only remembered; the
// copy is owned here and freed by restorepreviewtextures.
struct Converted {
    ObjectMaterial* material;
    const ShapeHeader* original;
    ShapeHeader* copy;
};

// Everything the open preview holds. The material pointers in converted point into the models, and
// last with haslast lets setfeplayerkit skip loading a kit that is already in place.
struct PreviewState {
    int32_t open;
    int32_t viewkind;
    ObjectMatrix camera;
    MotionEntry motions[4];
    MotionState* channel;
    uint32_t lastticks;
    int32_t era, row;
    ObjectInstance* model;
    PlayerPreview last;
    int32_t haslast;
    void* anim;
    int32_t page, commonpage, kitpage;
    Converted converted[PREVIEW_CONVERTED];
    int32_t convertedcount;
    int32_t kitloads;
};
PreviewState preview;

void* previewbank(int item)
{
    ShapeHeader* first[1];
    return getitemshapes(item, first, 1);
}

bool keeperhands(const PlayerPreview& r)
{
    return r.keeper || r.team == 861 || r.team == 862;
}

// Replaces the kit bank, so pictures taken from the former one are dead afterwards and the model
// must be dressed again. A keeper's file depends on the player number modulo 3, folded to 0 to 2
// even for negative numbers: player -1 in era 0 gives "GK02_90.fsh". The era indexes a
// three-character string and must be 0 to 2.
void loadkitslot(const PlayerPreview& r)
{
    char name[FILESLOT_NAMESIZE];
    freeslot(SLOT_KIT);
    if (r.keeper)
        std::snprintf(name, sizeof name, "GK%.2d_%c0.fsh", int(((r.player % 3) + 3) % 3), "973"[preview.era]);
    else
        kitfilename(name, r.team, r.unused ? 1 : 0);
    setslotfile(SLOT_KIT, name, -1);
    loadslot(SLOT_KIT, PREVIEW_MEMFLAGS);
    preview.kitloads++;
    // The shirt front is mapped mirrored on the models.
    if (void* bank = previewbank(PREVIEWITEM_KIT))
        mirrorshape(findshape(bank, "hjfr"));
}

// The head textures and the face banks of the record's team; first also
// names the shirt backs' source.
void loadpreviewheads(const PlayerPreview& r, int first)
{
    // The file names are set before the slots are reloaded, and the face banks are handed over
    // only afterwards, because freeing the slots makes the former bank pointers useless.
    setmodelfiles(r.team, 0);
    for (int slot : {SLOT_COMMON, SLOT_HIGHHEADS, SLOT_MEDIUMHEADS}) {
        freeslot(slot);
        loadslot(slot, PREVIEW_MEMFLAGS);
    }
    setfacebanks(previewbank(PREVIEWITEM_HIGHHEADS), previewbank(PREVIEWITEM_MEDIUMHEADS));
    if (first)
        findpreviewjerseys();
}

void selectpreviewmodel(const PlayerPreview& r)
{
    preview.era = selectteamera(r.team);
    preview.row = preview.era;
    preview.model = getplayermodel(preview.row);
}

// Must run before the models or banks are freed, since it writes through material pointers and
// puts the former pictures back. Clearing the count makes a second call do nothing.
void restorepreviewtextures()
{
    for (int i = 0; i < preview.convertedcount; i++) {
        Converted& c = preview.converted[i];
        c.material->shape = c.original;
        if (c.copy)
            freememadr(c.copy);
    }
    preview.convertedcount = 0;
}

// Every textured material's picture copied into the current window's depth;
// pictures without their own colours (the face and back windows) take those
// of the model's first textured material.
void convertpreviewtextures(ObjectInstance* model)
{
    const WindowRecord* window = getcurrentwindowrec();
    // With no window the depth counts as 8, and at 8 bits the pictures can be drawn as they are.
    const int bpp = window ? window->bpp : 8;
    if (!model || bpp == 8)
        return;
    const ClutBlock* clut = nullptr;
    for (int32_t i = 0; i < model->materialcount && !clut; i++)
        if (model->materials[i].drawmode && model->materials[i].shape)
            clut = getshapeclut(model->materials[i].shape);
    uint32_t saved[256], colours[256];
    // The conversion reads the current palette for pictures without colours of their own, so the
    // model's colours are put in for the loop and the saved 256 entries go back after it. A return
    // between the two would leave the wrong palette in force.
    getpaletteargb(0, 256, saved);
    if (clut)
        setpaletteargb(0, 256, clutblockargb(clut, colours));
    for (int32_t i = 0; i < model->materialcount && preview.convertedcount < PREVIEW_CONVERTED; i++) {
        ObjectMaterial& m = model->materials[i];
        if (!m.drawmode || !m.shape || shapetypeof(m.shape) != SHAPE_8BIT)
            continue;
        ShapeHeader* copy = convertshapebpp(m.shape, bpp);
        if (!copy)
            continue;
        // The entry is recorded before the material is switched, while m.shape is still the
        // original. Two materials sharing one picture get a copy each, so each copy is freed just
        // once.
        preview.converted[preview.convertedcount++] = {&m, m.shape, copy};
        m.shape = copy;
    }
    setpaletteargb(0, 256, saved);
}

// Skin and hair rows of the jersey palettes into the colours of every
// textured picture.
void setpreviewcolours(ObjectInstance* model, const PlayerPreview& r)
{
    for (int32_t i = 0; model && i < model->materialcount; i++) {
        const ObjectMaterial& m = model->materials[i];
        if (!m.drawmode || !m.shape)
            continue;
        auto* shape = const_cast<ShapeHeader*>(m.shape);
        int type = 0, count = 0;
        uint8_t* entries = const_cast<uint8_t*>(getshapepalette(shape, &type, &count, 1));
        // Skin fills entries 0 to 15 and hair 16 to 31, so a palette under 32 entries is left
        // alone.
        if (!entries || count < 32)
            continue;
        uint8_t row[16 * 4];
        const int size = paletteentrysize(type);
        // Rows are fetched in the picture's own palette type, and the buffer allows up to 4 bytes
        // an entry. With looks[4] = 2 the skin comes from row 25. This writes into the 8-bit
        // original, so it must happen before convertpreviewtextures makes its copies.
        if (getcolourrow(PREVIEW_SKINROW + r.looks[4], type, 8, 1, row))
            std::memcpy(entries, row, size_t(size) * 16);
        if (getcolourrow(PREVIEW_HAIRROW + r.looks[3], type, 8, 1, row))
            std::memcpy(entries + size * 16, row, size_t(size) * 16);
    }
}

// The pictures of the kit, else of the common bank, by the material's
// name; the face and the back keep the preview page's windows.
void dresspreviewmodel(ObjectInstance* model)
{
    const void* kit = previewbank(PREVIEWITEM_KIT);
    const void* common = previewbank(PREVIEWITEM_COMMON);
    for (int32_t i = 0; model && i < model->materialcount; i++) {
        ObjectMaterial& m = model->materials[i];
        if (!m.drawmode)
            continue;
        char name[5] = {};
        // Only the first four characters of the material name count, and the zeroed fifth ends the
        // string. A name found in neither bank leaves the material's picture unchanged.
        std::memcpy(name, m.name, 4);
        const ShapeHeader* shape = kit ? findshape(kit, name) : nullptr;
        if (!shape && common)
            shape = findshape(common, name);
        if (shape)
            m.shape = shape;
    }
}

// Each level's materials bound once to the preview's pages (their texture
// coordinates follow the pictures' sizes); the pictures are true-colour
// copies by the time they are drawn, so no translation applies.
void bindpreviewmodels()
{
    const int32_t pages[3] = {preview.page, preview.kitpage, preview.commonpage};
    for (int level = 0; level < BODY_LEVELS; level++) {
        ObjectInstance* model = getplayermodel(level);
        if (!model)
            continue;
        linkallvariants(level);
        bindobjectmaterials(model, pages, 3, nullptr, 0, nullptr, 0);
        for (int32_t i = 0; i < model->materialcount; i++) {
            ObjectMaterial& m = model->materials[i];
            if (!m.drawmode)
                continue;
            const bool trans = m.kind == MATERIAL_TRANSPARENT || m.kind == MATERIAL_PALETTETRANSPARENT;
            // The kinds that use a palette are folded into the plain transparent or textured mode,
            // and the palette pointer is cleared to match.
            m.drawmode = trans ? MATERIAL_TRANSPARENT : MATERIAL_TEXTURED;
            m.palette = nullptr;
        }
        sethandsandhair(level, 0, 0, 0);
    }
}

void startpreviewmotion()
{
    // Four entries but only three names: the last stays all zero, and motaddtable is given no
    // count. The entries live in the state itself, so it must not be cleared while the motions are
    // in use.
    std::memset(preview.motions, 0, sizeof preview.motions);
    for (int i = 0; i < 3; i++) {
        std::snprintf(preview.motions[i].name, sizeof preview.motions[i].name, "%s", PREVIEW_MOTIONS[i]);
        preview.motions[i].flags = MOTIONENTRY_NOTLOADED;
    }
    preview.lastticks = timerticks;
    motinit(100);
    motsettime(0);
    motaddtable(preview.motions);
    preview.anim = loadfilequiet(PREVIEW_ANIMFILE, PREVIEW_MEMFLAGS);
    if (preview.anim)
        motbindbig(preview.anim, getmemsize(preview.anim));
    // The rest pose goes onto every body level, so the figure has a stance even when the motion
    // file is missing or no motion is played.
    MotionPose rest{};
    if (motgetrestpose(&rest))
        for (int level = 0; level < BODY_LEVELS; level++)
            applypose(&rest, level);
    // Only the editor view plays the third motion, looped. Otherwise the channel stays null and
    // drawfeplayerview keeps the pose set here.
    if (preview.viewkind == PREVIEW_VIEWEDITOR && motisloaded(&preview.motions[2])) {
        MotionRequest request{};
        request.motion = &preview.motions[2];
        request.options = MOTOPT_LOOP;
        motplay(&preview.channel, &request);
    }
}

}  // namespace

// Starts from a cleared state after closing any open preview. The order matters: kit, palettes and
// heads are loaded before the pages built from them, the models are bound to those pages, and
// setfeplayerkit dresses the chosen model last. If the polygon engine cannot start, the view is
// marked closed again.
void openfeplayerview(const PlayerPreview* record, int32_t viewkind)
{
    closefeplayerview();
    preview = PreviewState{};
    preview.page = preview.commonpage = preview.kitpage = -1;
    preview.open = 1;
    preview.viewkind = viewkind;
    PlayerPreview r = record ? *record : PlayerPreview{};
    if (!initpolyengine(PREVIEW_POINTS, PREVIEW_POLYGONS, 1, 1, PREVIEW_MEMFLAGS)) {
        preview.open = 0;
        return;
    }
    initpreviewview();
    setview(0, 0, PREVIEW_SCREENWIDTH, PREVIEW_SCREENHEIGHT, PREVIEW_VIEWANGLE);
    resettextureanimations();
    const uint8_t* options = getoptionbytes();
    const bool alien = options && (options[PREVIEWOPTION_CHEATS] & CHEAT_ALIENMODEL);
    setslotfile(SLOT_JERSEYPALETTES, alien ? "paljer10.FSH" : "paljer.FSH", -1);
    // The opening always uses PREVIEW_TEAM in place of the record's team, also in the final
    // setfeplayerkit call. The record's own team shows once a caller passes it to setfeplayerkit.
    r.team = PREVIEW_TEAM;
    preview.era = 0;
    loadkitslot(r);
    loadslot(SLOT_JERSEYPALETTES, PREVIEW_MEMFLAGS);
    loadpreviewheads(r, 1);
    setshimodel(0);
    setpreviewmodelfiles();
    for (int slot = SLOT_MODEL0; slot < SLOT_MODEL0 + BODY_LEVELS; slot++)
        loadslot(slot, PREVIEW_MEMFLAGS);
    resetpages();
    preview.page = createpage("FEPLAY", 256, 256, 0, 0, 8, 0);
    openpreviewfacewindows(preview.page);
    initpreviewjerseys(PREVIEW_MEMFLAGS, preview.page);
    preview.kitpage = makepage("FEPKIT", previewbank(PREVIEWITEM_KIT), 256, 256, 0, 0, 0, 0);
    preview.commonpage = makepage("FEPCMN", previewbank(PREVIEWITEM_COMMON), 256, 256, 0, 0, 0, 0);
    if (loadplayermodels(1, PREVIEW_MEMFLAGS))
        bindpreviewmodels();
    selectpreviewmodel(r);
    fixanglematrix(&preview.camera, 0, PREVIEW_CAMERAYAW, 0);
    if (viewkind == PREVIEW_VIEWEDITOR)
        setviewtranslation(&preview.camera, &PREVIEW_CAMERA);
    startpreviewmotion();
    setfeplayerkit(&r);
}

// Puts a record onto the open model. The steps depend on their order: the copies are undone before
// banks are replaced, the model is dressed before its palettes are coloured, and conversion comes
// last so that it copies the finished pictures.
void setfeplayerkit(const PlayerPreview* record)
{
    if (!preview.open || !record)
        return;
    const PlayerPreview& r = *record;
    restorepreviewtextures();
    const PlayerPreview& l = preview.last;
    // A keeper's kit is reloaded each time because its file depends on the player number, which is
    // not compared. The first call after opening also reloads, since haslast is still 0, so
    // kitloads stands at 2 once the view is open.
    if (!preview.haslast || r.team != l.team || r.unused != l.unused || r.keeper != l.keeper || r.keeper)
        loadkitslot(r);
    if (selectteamera(r.team) != preview.era) {
        loadpreviewheads(r, 0);
        selectpreviewmodel(r);
    }
    if (preview.model) {
        sethandsandhair(preview.row, keeperhands(r) ? 2 : 0, hairmodelforcode(r.looks[1]), 0);
        composepreviewface(r.looks[0], r.looks[1], r.looks[2]);
        // The kit bank may just have been replaced, so the sources of the shirt backs are looked
        // up again before drawing them.
        findpreviewjerseys();
        drawpreviewjerseys();
        dresspreviewmodel(preview.model);
        setpreviewcolours(preview.model, r);
    }
    preview.last = r;
    preview.haslast = 1;
    convertpreviewtextures(preview.model);
}

// Width and height only fix the centre and do not scale the figure. For x = 100, y = 50, width 200
// and height 300 the view starts at (-120, -40), and its middle falls on (200, 200), the middle of
// the rectangle.
void placefeplayerview(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!preview.open || width <= 0 || height <= 0)
        return;
    // The projection of a whole screen, centred on the rectangle: the
    // player keeps his size wherever the front end puts him.
    setview(x + width / 2 - PREVIEW_SCREENWIDTH / 2, y + height / 2 - PREVIEW_SCREENHEIGHT / 2,
            PREVIEW_SCREENWIDTH, PREVIEW_SCREENHEIGHT, PREVIEW_VIEWANGLE);
}

void drawfeplayerview()
{
    if (!preview.open || !preview.model)
        return;
    const uint32_t now = timerticks;
    // The unsigned difference stays right when the tick counter wraps round.
    const int32_t elapsed = int32_t(now - preview.lastticks);
    preview.lastticks = now;
    if (preview.channel) {
        // 100 ticks count as 60 units of motion time, held with 8 fraction bits: 50 ticks give 30,
        // passed on as 7680.
        motaddtime(((elapsed * 60) / 100) << 8);
        motadvance(&preview.channel);
        MotionPose pose{};
        // motadvance gets the address of the channel and may clear it, so it is tested again
        // before the pose is read.
        if (preview.channel) {
            motgetpose(preview.channel, &pose);
            applypose(&pose, preview.row);
        }
    }
    ObjectMatrix bones[OBJ_MAXBONES];
    poseobjectnodes(preview.model, &preview.camera, bones, 0);
    resetpolyframe();
    addskinnedobject(preview.model, bones, 1);
    polyflush();
    // Empties the polygon lists again, so that nothing of the figure remains for the next user of
    // the engine.
    resetpolyframe();
}

// Undoes the opening; it returns at once when nothing is open, so openfeplayerview can call it
// unconditionally. The original pictures go back first, while the models whose materials they
// belong to still exist.
void closefeplayerview()
{
    if (!preview.open)
        return;
    restorepreviewtextures();
    freeplayermodels();
    freeallslots();
    closepreviewfacewindows();
    freepreviewjerseys();
    resetpages();
    shutpolyengine();
    if (preview.anim)
        freemem(preview.anim);
    motclose();
    preview = PreviewState{};
    preview.page = -1;
}

int32_t getpreviewpage()
{
    return preview.open ? preview.page : -1;
}

PreviewView previewviewfortests()
{
    PreviewView v{};
    v.open = preview.open;
    v.era = preview.era;
    v.row = preview.row;
    v.motiontime = motgettime();
    v.kitloads = preview.kitloads;
    // Without a kit slot the name stays empty, since the struct was zeroed above.
    if (const FileSlot* s = getfileslot(SLOT_KIT))
        std::snprintf(v.kitfile, sizeof v.kitfile, "%s", s->name);
    return v;
}
