/*
 * Keeps the two flags of a match and draws them, and also provides the layout object that shows a
 * team's flag in the menus. loadteamflags reads one file for each side and builds its colour
 * table; addteamflagitems then puts the flags on a texture page, where drawteamflag finds them by
 * name when the 3D card is in use. Without the card, or on request, the shape itself is drawn.
 * Both routes name a flag by the four-digit code from teamflagcode.
 */
#include "fe/objects/teamflags.h"

#include <cstdio>
#include <cstring>

#include "fe/engine/feentry.h"
#include "fe/engine/feres.h"
#include "fe/engine/layouts.h"
#include "lib/core/bytes.h"
#include "lib/core/memory.h"
#include "lib/gfx/shape.h"
#include "lib/gfx/shapemover.h"
#include "lib/gfx/wins.h"
#include "present/display.h"
#include "present/igtexmgr.h"
#include "present/palettes.h"
#include "present/replayctl.h"
#include "shell/loader.h"

namespace {

constexpr int FLAG_FEMODEINGAME = 2;
constexpr int FLAG_REPLAYPLAYBACK = 3;
constexpr int32_t FLAGREMAP_WINDOW = 16;
constexpr const char* FLAGDIRECTORY = ".\\fe\\ingame\\igflags\\";
// Where each side's flag lies in the menus' texture page, below the bank's
// pictures.
constexpr int32_t FLAGPLACE[2][2] = {{0, 126}, {51, 126}};

// Index 0 is home and 1 is away. Each flag points into its side's file, so the two are set and
// cleared together; a null flag means that the side has none.
struct TeamFlagState {
    void* file[2];              // home, away
    const ShapeHeader* flag[2];
    uint32_t code[2];           // the page items are named by the codes
    uint8_t remap[2][256];
} teamflagstate;

int flagside(int32_t home)
{
    return home ? 0 : 1;
}

// A flag file that is missing or no sound shape bank leaves the team without
// a flag: a match never stops for one.
void loadoneflag(int side, int32_t team)
{
    char code[5];
    if (!teamflagcode(team, 1, code)) {
        std::fprintf(stderr, "loadteamflags: team %d has no flag code\n", team);
        return;
    }
    char path[64];
    // Team 7 gives the name 0007.FSH in the flag directory.
    std::snprintf(path, sizeof path, "%s%s.FSH", FLAGDIRECTORY, code);
    void* file = loadgamefile(path, 0);
    if (!file) {
        std::fprintf(stderr, "loadteamflags: no flag file %s\n", path);
        return;
    }
    // The bank is checked before its shapes are counted, as the count is read from the same data.
    if (!checkshapebank(file, getmemsize(file)) || getshapecount(file) == 0) {
        std::fprintf(stderr, "loadteamflags: %s is no shape bank\n", path);
        freememadr(file);
        return;
    }
    // The state is written only after every check has passed, so a failure leaves the side as
    // freeteamflags cleared it.
    teamflagstate.file[side] = file;
    teamflagstate.flag[side] = getshapeentry(file, 0);
    teamflagcode(team, 0, &teamflagstate.code[side]);
}

// The card's page item of a flag, found by its code on either page.
bool drawflagitem(int side, int32_t x, int32_t y)
{
    if (!teamflagstate.flag[side])
        return false;
    char name[5];
    // Turns the code back into its four characters, the same name that addteamflagitems gave the
    // item.
    writebe32(reinterpret_cast<uint8_t*>(name), teamflagstate.code[side]);
    name[4] = 0;
    for (int32_t page = 0; page < IGTEX_PAGES; page++) {
        const int32_t item = igtexfinditem(page, name);
        if (item >= 0) {
            drawtexpageitem(page, item, x, y, -1, -1, IGTEX_UNSETDEPTH, 1);
            return true;
        }
    }
    return false;
}

TeamFlagObject* asteamflag(LayoutObject* o)
{
    return reinterpret_cast<TeamFlagObject*>(o);
}

bool flagkey(const LayStatement* st, const char* key)
{
    return std::strcmp(st->key, key) == 0;
}

// Acquires just the files the layout named; hideteamflag releases the same slots, so these must
// not change in between.
void showteamflag(LayoutObject* o)
{
    const TeamFlagObject* t = asteamflag(o);
    for (int16_t slot : {t->flagfile, t->secondfile})
        if (slot >= 0)
            acquirefeshape(slot);
}

void hideteamflag(LayoutObject* o)
{
    const TeamFlagObject* t = asteamflag(o);
    for (int16_t slot : {t->flagfile, t->secondfile})
        if (slot >= 0)
            releasefeshape(slot);
}

void drawteamflagpicture(LayoutObject* o)
{
    const TeamFlagObject* t = asteamflag(o);
    // In this mode the picture shows a flag of the current match, chosen by ISHOME, and its own
    // team number is not used.
    if (getfemode() == FLAG_FEMODEINGAME) {
        drawteamflag(o->x, o->y, (o->state & TEAMFLAG_ISHOME) ? 1 : 0, 0);
        return;
    }
    const ShapeHeader* shape = nullptr;
    if (t->usesecond) {
        if (t->secondfile >= 0)
            shape = getfeshapeentry(t->secondfile, 1);
    } else if (t->flagfile >= 0) {
        // The menu's flag file holds its shapes under the teams' codes, so a team outside the
        // range finds none and nothing is drawn.
        uint32_t code = 0;
        if (teamflagcode(t->team, 0, &code))
            shape = getfeshape(t->flagfile, code);
    }
    if (shape)
        drawtransshape(shape, o->x, o->y);
}

}  // namespace

// Frees the old flags first, so a second call does not leak them, and during replay playback
// leaves both sides empty. The colour tables come last because they are made from the loaded
// shapes.
void loadteamflags(int32_t hometeam, int32_t awayteam)
{
    freeteamflags();
    if (getreplaymode() == FLAG_REPLAYPLAYBACK)
        return;
    loadoneflag(0, hometeam);
    loadoneflag(1, awayteam);
    remapteamflags();
}

void freeteamflags()
{
    for (int side = 0; side < 2; side++) {
        if (teamflagstate.file[side])
            freememadr(teamflagstate.file[side]);
        teamflagstate.file[side] = nullptr;
        teamflagstate.flag[side] = nullptr;
        teamflagstate.code[side] = 0;
    }
}

// Builds a 256-entry colour table for each loaded flag. With the 3D card in use, a small window of
// depth 8 is made current for the work, and the previous window is put back afterwards.
void remapteamflags()
{
    if (!teamflagstate.flag[0] && !teamflagstate.flag[1])
        return;
    WindowRecord saved[2]{};
    WindowRecord* temporary = nullptr;
    bool nonebefore = false;
    if (use3dcard) {
        pushwindow(saved);
        // Remembers that no valid window was current before, so that nullwindow can restore that
        // state after the pop.
        nonebefore = saved[0].id != WINDOW_ID;
        temporary = createwindowquiet(FLAGREMAP_WINDOW, FLAGREMAP_WINDOW, 8, 0);
        if (temporary)
            setcurrentwindow(temporary);
    }
    for (int side = 0; side < 2; side++) {
        if (!teamflagstate.flag[side])
            continue;
        makeremaptable(teamflagstate.remap[side], 0, teamflagstate.flag[side]);
        // Colour 255 always maps to itself, whatever makeremaptable chose for it.
        teamflagstate.remap[side][255] = 255;
    }
    if (use3dcard) {
        // The old window returns before the temporary one is freed, so the freed one is no longer
        // current.
        popwindow(saved);
        if (nonebefore)
            nullwindow();
        if (temporary)
            freewindow(temporary);
    }
}

// Needs the flags loaded first; a side without one adds nothing, and drawflagitem then draws
// nothing for it.
void addteamflagitems(int32_t page)
{
    for (int side = 0; side < 2; side++) {
        if (!teamflagstate.flag[side])
            continue;
        // The page takes an item's place from its header; the blits do not
        // read it.
        setshapepos(const_cast<ShapeHeader*>(teamflagstate.flag[side]), FLAGPLACE[side][0], FLAGPLACE[side][1]);
        char name[5];
        writebe32(reinterpret_cast<uint8_t*>(name), teamflagstate.code[side]);
        name[4] = 0;
        igtexadditem(page, teamflagstate.flag[side], name);
    }
}

void drawteamflag(int32_t x, int32_t y, int32_t home, int32_t flag2d)
{
    const int side = flagside(home);
    // A nonzero flag2d draws the shape itself even with the card in use.
    if (use3dcard && !flag2d) {
        drawflagitem(side, x, y);
        return;
    }
    const ShapeHeader* shape = teamflagstate.flag[side];
    if (!shape || getreplaymode() == FLAG_REPLAYPLAYBACK)
        return;
    const WindowRecord* w = getcurrentwindowrec();
    // An 8-bit window needs the flag's colours translated through its own table. The table in
    // force is saved and put back, since later drawing would otherwise use the flag's colours.
    if (w && w->bpp == 8) {
        uint8_t saved[256];
        gettranslatetable(saved);
        settranslatetable(teamflagstate.remap[side]);
        drawtranslatedshape(shape, x, y);
        settranslatetable(saved);
    } else {
        drawtransshape(shape, x, y);
    }
}

// With textflag set, out needs 5 bytes and gets text; otherwise it gets a 4-byte code made of the
// same digits. Team 16 gives "0016" or 0x30303136. A team outside the range gives empty text or 0,
// and the result 0.
int teamflagcode(int32_t team, int32_t textflag, void* out)
{
    const bool fits = team >= 0 && team <= TEAMFLAG_MAXTEAM;
    if (textflag) {
        char* text = static_cast<char*>(out);
        if (fits)
            std::snprintf(text, 5, "%04d", team);
        else
            text[0] = 0;
    } else {
        uint32_t code = 0;
        if (fits) {
            char digits[5];
            std::snprintf(digits, sizeof digits, "%04d", team);
            code = readbe32(reinterpret_cast<const uint8_t*>(digits));
        }
        // Copied bytewise because out is an untyped pointer that need not be aligned for a 32-bit
        // value.
        std::memcpy(out, &code, sizeof code);
    }
    return fits ? 1 : 0;
}

// Null or an object of another type is ignored, so the cast below only sees team flags.
void setteamflagpicture(LayoutObject* picture, int32_t team, int32_t usesecond)
{
    if (!picture || picture->type != TEAMFLAG_TYPE)
        return;
    TeamFlagObject* t = asteamflag(picture);
    t->team = int16_t(team);
    t->usesecond = usesecond ? 1 : 0;
    picture->state |= OBJSTATE_REDRAW;
}

// Null when the side has no flag. The pointer lies inside the loaded file and ends with the next
// loadteamflags or freeteamflags.
const ShapeHeader* getteamflag(int32_t home)
{
    return teamflagstate.flag[flagside(home)];
}

// Never null, but freeteamflags does not clear the tables, so use one only while getteamflag
// returns a flag for that side.
const uint8_t* getteamflagremap(int32_t home)
{
    return teamflagstate.remap[flagside(home)];
}

LayoutObject* createteamflag()
{
    auto* t = static_cast<TeamFlagObject*>(feallocobject(sizeof(TeamFlagObject)));
    if (!t)
        return nullptr;
    t->header.type = TEAMFLAG_TYPE;
    t->header.show = showteamflag;
    t->header.hide = hideteamflag;
    t->header.draw = drawteamflagpicture;
    // -1 marks a file the layout has not named; slot 0 is a valid one here.
    t->flagfile = -1;
    t->secondfile = -1;
    return &t->header;
}

uint8_t parseteamflagkey(LayoutObject* object, const LayStatement* st)
{
    TeamFlagObject* t = asteamflag(object);
    if (flagkey(st, "VPATH") || flagkey(st, "VPATH2")) {
        // The strict comparison leaves room for the terminating zero.
        checklayout(std::strlen(st->value) < size_t(LAYPATH_SIZE));
        setfeshapepath(st->value);
    } else if (flagkey(st, "FNAME"))
        t->flagfile = int16_t(registerfeshape(st->value));
    else if (flagkey(st, "FNAME2"))
        t->secondfile = int16_t(registerfeshape(st->value));
    else if (flagkey(st, "ISHOME"))
        object->state |= TEAMFLAG_ISHOME;
    else
        return 0;
    return 1;
}
