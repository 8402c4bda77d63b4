/*
 * Runs the load and the save screen over one list of save slots. Both share the same enter, leave
 * and message code, and a flag tells slotmessage whether a double click saves or loads. Saving
 * over a used slot takes two steps: the slot is remembered, a question opens, and the answer
 * arrives later as a message of its own. The list has one row for each slot in slot order, so a
 * row number serves directly as a slot number. The record ls carries clicks, the pending overwrite
 * and the return screen between calls.
 */
#include "fe/screens/loadsave.h"

#include <cstdio>
#include <cstring>

#include "audio/fespeech.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/festrings.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/gametype.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/textmenu.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/popups.h"
#include "fe/screens/saveslots.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/screenflags.h"
#include "fe/screens/tourscreens.h"
#include "link/linkplay.h"

namespace {

constexpr int TEXT_VERSUS = 2027;
constexpr int TEXT_SAVEFAILED = 61;
constexpr int TEXT_OVERWRITE = 817;
// Our own: a slot whose file was refused when it was loaded.
constexpr int TEXT_LOADREFUSED = 3502;
constexpr int TEXT_LEAGUE = 675;
constexpr int FORMAT_TABLE = 1, FORMAT_PAGES = 2;
struct StageText {
    uint32_t pagecode;
    int text;
};
// Pairs a page code with the text id of its stage; a code not listed gives no stage text.
constexpr StageText stagetexts[] = {{43, 1554}, {44, 1426}, {45, 1556}, {46, 1811}, {47, 1944}};
constexpr int NOSLOT = -1;
// An unused slot's line: a blank, so that the line can still be chosen.
constexpr const char* BLANKLINE = " ";

struct LoadSave {
    int lastslot = NOSLOT;
    uint32_t lastclick;
    // Set only while the overwrite question is open; NOSLOT makes a stray answer harmless to the
    // slots.
    int overwriteslot = NOSLOT;
    bool busy;
    // Stays set after the screen is left, until cleargamesaved is called.
    bool gamesaved;
    char returnscreen[SCREENNAME_SIZE];
} ls;

LayoutObject* slotlist(ScreenRecord* screen)
{
    return findobjectnamed(screen, "lstb");
}

void writeline(ScreenRecord* screen, int slot)
{
    char text[TEXTMENU_STORE];
    slotlinetext(slot, text, sizeof text);
    if (LayoutObject* menu = slotlist(screen))
        settextmenuline(menu, slot, text[0] ? text : BLANKLINE);
}

void clearselection(ScreenRecord* screen)
{
    LayoutObject* menu = slotlist(screen);
    if (!menu || menu->type != TEXTMENU_TYPE)
        return;
    auto* m = reinterpret_cast<TextMenuObject*>(menu);
    // No row is -1, since 0 is the first slot.
    m->selected = -1;
    m->previous = -1;
    menu->state |= OBJSTATE_REDRAW;
}

void showorhide(ScreenRecord* screen, const char* name, bool shown)
{
    LayoutObject* o = findobjectnamed(screen, name);
    if (!o)
        return;
    if (shown)
        showobject(o);
    else
        hideobject(o);
    o->state |= OBJSTATE_REDRAW;
}

// The one-text form for this file. The text is stored before the screen opens because infoenter
// reads it on entry.
void showinfo(int text)
{
    char line[256];
    std::snprintf(line, sizeof line, "%s", getfetextbyid(text));
    showinfotexts(line, nullptr, nullptr);
    gotoscreen("feflow86");
}

// The slot named by its two digits; the player data file beside it.
int saveslot(int slot)
{
    char name[8];
    // Slot 7 is named "07".
    std::snprintf(name, sizeof name, "%02d", slot);
    // Player data is written only after the game itself was saved, so a failed save does not
    // replace the slot's player file.
    const int saved = savegameslot(getcompetition(), slot, name);
    if (saved)
        saveplayerdata(slot);
    return saved;
}

void saved(ScreenRecord* screen, int slot)
{
    // Builds the row again from the slot table, so this must run after the save.
    writeline(screen, slot);
    ls.gamesaved = true;
    clearselection(screen);
    // The "tick" button takes the place of "cros" once something has been saved.
    showorhide(screen, "tick", true);
    showorhide(screen, "cros", false);
}

void activatesave(ScreenRecord* screen, int slot)
{
    // The question is asked only if the file exists and the table marks the slot as used;
    // otherwise the save goes ahead at once.
    if (slotexists(slot) && getslottable()[slot].used) {
        ls.overwriteslot = slot;
        setpopupowner(screen);
        askconfirm(SLOTANSWER_OVERWRITE, 0, TEXT_OVERWRITE, TEXT_CONFIRMSECOND);
        gotoscreen("feflow37");
        return;
    }
    if (saveslot(slot)) {
        saved(screen, slot);
    } else {
        clearselection(screen);
        showinfo(TEXT_SAVEFAILED);
    }
}

void activateload(ScreenRecord*, int slot)
{
    if (!getslottable()[slot].used)
        return;
    if (!loadgameslot(getcompetition(), slot)) {
        // Nothing changed: the player is told rather than left guessing.
        showinfo(TEXT_LOADREFUSED);
        return;
    }
    // From here on the load has succeeded. Game type, player data, speech and background change
    // only now, so a refused file leaves them alone.
    gametype = GAMETYPE_TOURNAMENT;
    loadplayerdata(slot);
    fespeechclose();
    fespeechclearmarks();
    sethubbackground();
    ls.busy = false;
    // With no return screen set, "feflow20" is opened.
    gotoscreen(ls.returnscreen[0] ? ls.returnscreen : "feflow20");
}

void lineclicked(ScreenRecord* screen, const LayoutObject* menu, bool saving)
{
    const int slot = reinterpret_cast<const TextMenuObject*>(menu)->selected;
    // This range check is what lets activatesave and activateload index the slot table directly.
    if (slot < 0 || slot >= SAVESLOT_COUNT)
        return;
    const uint32_t now = getlinkticks();
    // Unsigned subtraction survives a wrap of the clock: a first click at 0xFFFFFFF0 and a second
    // at 0x10 are 32 apart.
    const bool activated = slot == ls.lastslot && now - ls.lastclick < SLOT_DOUBLECLICK;
    // Recorded for every click on a valid row, the activating one included, so a third quick click
    // can activate the row again.
    ls.lastslot = slot;
    ls.lastclick = now;
    if (!activated)
        return;
    if (saving)
        activatesave(screen, slot);
    else
        activateload(screen, slot);
}

void leave()
{
    ls.busy = false;
    gotoscreen(nullptr);
}

void slotmessage(ScreenRecord* screen, int32_t code, void* param, bool saving)
{
    ls.busy = true;
    // The two answers are handled before param is looked at, because they rely on the remembered
    // slot and not on an object.
    if (code == SLOTANSWER_OVERWRITE) {
        if (saving && ls.overwriteslot != NOSLOT) {
            // A failed overwrite is told as a failed save is.
            if (saveslot(ls.overwriteslot)) {
                saved(screen, ls.overwriteslot);
            } else {
                clearselection(screen);
                showinfo(TEXT_SAVEFAILED);
            }
        }
        ls.overwriteslot = NOSLOT;
        setpopupowner(screen);
        return;
    }
    // The old save is kept: the pending slot is dropped and the row deselected, with nothing
    // written.
    if (code == SLOTANSWER_KEEP) {
        ls.overwriteslot = NOSLOT;
        setpopupowner(screen);
        clearselection(screen);
        return;
    }
    const auto* o = static_cast<const LayoutObject*>(param);
    if (!o)
        return;
    switch (o->name) {
    case fourcc("lstb"):
        // The type is checked before lineclicked reads the object as a text menu.
        if (code == fourcc("lstC") && o->type == TEXTMENU_TYPE)
            lineclicked(screen, o, saving);
        break;
    case fourcc("sbar"):
        synctextmenutoscrollbar(screen, fourcc("sbar"), fourcc("lstb"));
        break;
    case fourcc("tick"):
        if (code == FEMSG_BUTTONCLICK) {
            // Only "tick" runs the stored answer, and does so before the screen closes; "cros" and
            // "exit" just leave.
            runmessageanswer();
            leave();
        }
        break;
    case fourcc("cros"):
    case fourcc("exit"):
        if (code == FEMSG_BUTTONCLICK)
            leave();
        break;
    default:
        break;
    }
}

}  // namespace

void slotlinetext(int slot, char* out, int size)
{
    if (!out || size <= 0)
        return;
    // Any slot out of range or unused ends up as an empty string. Callers that fill the list
    // replace it with a blank.
    out[0] = 0;
    if (slot < 0 || slot >= SAVESLOT_COUNT || !getslottable()[slot].used)
        return;
    const SaveSlotEntry& e = getslottable()[slot];
    // A team the database does not know gives an empty name. The precision keeps the read inside
    // fullname even if no zero ends it.
    auto teamname = [](uint32_t id, char* name, size_t room) {
        TeamInfo team{};
        name[0] = 0;
        if (dbgetteam(&team, int(id)))
            std::snprintf(name, room, "%.*s", int(sizeof team.fullname), team.fullname);
    };
    char home[64], away[64];
    teamname(e.hometeam, home, sizeof home);
    teamname(e.awayteam, away, sizeof away);
    // Zero means no stage text. A table format gives the league text; a page format with code 46
    // gives 1811, and with an unlisted code stays 0.
    int stage = 0;
    if (e.format == FORMAT_TABLE)
        stage = TEXT_LEAGUE;
    else if (e.format == FORMAT_PAGES)
        for (const StageText& s : stagetexts)
            if (s.pagecode == e.pagecode)
                stage = s.text;
    // The order is slot name, home team, versus word, away team, a full stop and the stage. A line
    // too long for the buffer is cut.
    std::snprintf(out, size_t(size), "%.*s %s %s %s. %s", SAVESLOT_NAMESIZE, e.name, home, getfetextbyid(TEXT_VERSUS),
                  away, stage ? getfetextbyid(stage) : "");
}

void setloadreturnscreen(const char* screen)
{
    std::snprintf(ls.returnscreen, sizeof ls.returnscreen, "%s", screen ? screen : "");
}

const char* getloadreturnscreen()
{
    return ls.returnscreen;
}

int getgamesaved()
{
    return ls.gamesaved ? 1 : 0;
}

void cleargamesaved()
{
    ls.gamesaved = false;
}

int isloadsavebusy()
{
    return ls.busy ? 1 : 0;
}

void loadsaveenter(ScreenRecord* screen)
{
    ls.busy = true;
    // Click and overwrite state are reset so that nothing from the last visit pairs with a new
    // click or answer.
    ls.lastslot = NOSLOT;
    ls.overwriteslot = NOSLOT;
    LayoutObject* menu = slotlist(screen);
    if (menu)
        cleartextmenu(menu);
    showorhide(screen, "tick", false);
    showorhide(screen, "cros", true);
    if (LayoutObject* bar = findobjectnamed(screen, "sbar"))
        setscrollbarrange(bar, menu, SAVESLOT_COUNT);
    // Has to come before the loop, whose lines are built from the slot table. It also runs when
    // the layout has no list.
    readslotheaders(-1);
    if (!menu)
        return;
    for (int slot = 0; slot < SAVESLOT_COUNT; slot++) {
        char text[TEXTMENU_STORE];
        slotlinetext(slot, text, sizeof text);
        // Unused slots get a row too; leaving one out would shift the rows after it away from
        // their slot numbers.
        addtextmenuline(menu, 0, text[0] ? text : BLANKLINE);
    }
}

void loadmessage(ScreenRecord* screen, int32_t code, void* param)
{
    slotmessage(screen, code, param, false);
}

void savemessage(ScreenRecord* screen, int32_t code, void* param)
{
    slotmessage(screen, code, param, true);
}

void savetick(ScreenRecord*) {}

void loadsaveleave(ScreenRecord*)
{
    // Covers departures that do not pass through leave().
    ls.busy = false;
}

const ScreenHandlers* loadsavehandlers()
{
    // Static, so the returned pointer stays valid. The row of nulls marks the end, and the load
    // screen has no tick.
    static const ScreenHandlers handlers[] = {
        {"feflow41", loadmessage, loadsaveenter, nullptr, loadsaveleave},
        {"feflow42", savemessage, loadsaveenter, savetick, loadsaveleave},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return handlers;
}
