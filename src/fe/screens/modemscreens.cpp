// The cable and modem screens: the link type screen "feflow04", the modem
// settings "feflow05" and the phone list "feflow14" (see netscreens.h).
#include <cstdio>
#include <cstring>
#include <vector>

#include "fe/engine/feentry.h"
#include "fe/engine/festrings.h"
#include "fe/engine/screens.h"
#include "fe/frontend.h"
#include "fe/objects/buttons.h"
#include "fe/objects/chatbox.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/textentry.h"
#include "fe/objects/textmenu.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/netscreens.h"
#include "fe/screens/netscreensint.h"
#include "fe/screens/screencodes.h"
#include "lib/core/memory.h"
#include "lib/io/loadfile.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "link/netstatus.h"
#include "link/serial/modemconfig.h"
#include "shell/langstrings.h"
#include "shell/loader.h"

namespace {

// Drives three linked screens through enter, tick and message functions: the enter function loads
// the data and fills the objects, the tick keeps buttons in step with the state, and the message
// function acts on clicks and pop-up answers. Edits live in the screen objects and the modem
// configuration until a save, while the `changed` flags in `modemscreen` and `phone` decide
// whether Save is live and whether leaving asks first. Link operations go through
// netscreencalls(), so they use whatever call table is installed. The functions at the end turn
// the phone list into its fixed-size file image and back, and judge whether a number can be
// dialled.
constexpr int TEXT_DIALLING = 192, TEXT_HOSTING = 194, TEXT_CABLEJOIN = 198;
constexpr int TEXT_SAVED = 211, TEXT_NOTSAVED = 212, TEXT_UNSAVED = 1327;
constexpr int TEXT_BLANKLINE = 16, TEXT_SAVECHANGES = 222, TEXT_LISTSAVED = 224, TEXT_LISTNOTSAVED = 225;
constexpr int TEXT_CLEARLINE = 3927;
constexpr int STRING_EMPTYNAME = 1020, STRING_NOMODEM = 596;
constexpr int32_t ANSWER_BACKTOLINKTYPE = 3000, ANSWER_COMMAND = 1017;
// The limit is inclusive: a second click 60 link ticks after the first still counts as a pair, one
// after 61 does not.
constexpr uint32_t DOUBLECLICK_LINKTICKS = 60;
constexpr int MODEMTEXT_BYTES = 64;
constexpr int32_t CODE_LINECHOSEN = 0x6C737443;   // 'lstC'
// Used both as the typing filter of the number list and as the test in isdialnumber, so what can
// be typed and what can be dialled stay the same set.
constexpr const char* DIAL_CHARACTERS = "0123456789 -#*,";

// Looks the call up when it runs, not when the operation is queued, so the table installed at that
// moment is the one used.
void runhostlink()
{
    netscreencalls().hostnetlink();
}

void runjoinlink()
{
    netscreencalls().joinnetlink();
}

// A link operation run a few frames after its pop-up shows.
void startlinkoperation(NetOperation operation, int text)
{
    // A disconnection flag or chat lines left from an earlier link would otherwise carry over into
    // the new attempt.
    clearnetdisconnected();
    clearchatbox();
    // Installed before the operation is handed over, so that its pop-up already has
    // updatenetstatus behind it.
    setmessagecallbacks(nullptr, nullptr, updatenetstatus);
    runnetoperation(operation, text);
}

// Has to run again whenever the modem choice may have changed: on entering the link type screen
// and on leaving the settings.
void setlinktypebymodem()
{
    setlinktype(ismodemselected() ? LINKTYPE_MODEM : LINKTYPE_CABLE);
}

// A layout without the named object is left alone, so callers need not check for it.
void disable(ScreenRecord* screen, const char* name, bool off)
{
    if (LayoutObject* o = findobjectnamed(screen, name))
        settextbuttondisabled(o, off ? 1 : 0);
}

// ---- feflow04 ----------------------------------------------------------------------------

}  // namespace

void linktypeenter(ScreenRecord* screen)
{
    startmascot(screen);
    // Must come before the modem is asked about below, since the selection is part of this
    // configuration.
    loadmodemconfig();
    char name[NETNAME_LONGEST + 1];
    // The text itself is not used here. The call matters because it loads the saved network name
    // when none is held yet.
    getnetplayername(name);
    setlinktypebymodem();
    const bool modem = ismodemselected() != 0;
    // With a modem, hosting goes through a number chosen in the phone list, so the direct host
    // button is off and the phone list button on; with a cable it is the other way round.
    disable(screen, "6   ", modem);
    disable(screen, "4   ", !modem);
}

void linktypetick(ScreenRecord* screen)
{
    animatemascot(screen);
}

void linktypemessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (code == FEMSG_COMMAND) {
        // For this code `param` points to an integer command, not to a layout object, so it has to
        // be handled before the cast further down.
        restartgametype(stopmascot, *static_cast<const int32_t*>(param));
        return;
    }
    if (code == ANSWER_QUIT) {
        quitfromscreen();
        return;
    }
    const auto* o = static_cast<const LayoutObject*>(param);
    if (!o)
        return;
    switch (o->name) {
    case fourcc("4   "):
        clearnetdisconnected();
        stopmascot();
        gotoscreen("feflow14");
        break;
    case fourcc("5   "):
        // Cable and modem join through the same operation; only the text of the pop-up differs.
        startlinkoperation(runjoinlink, ismodemselected() ? TEXT_DIALLING : TEXT_CABLEJOIN);
        break;
    case fourcc("6   "):
        startlinkoperation(runhostlink, TEXT_HOSTING);
        break;
    case fourcc("7   "):
        stopmascot();
        gotoscreen("feflow05");
        break;
    case fourcc("fe06"):
        stopmascot();
        gotoscreen("feflow06");
        break;
    case fourcc("quit"):
        stopmascot();
        askscreenquestion(screen, ANSWER_QUIT, TEXT_REALLYQUIT);
        break;
    default:
        break;
    }
}

// ---- feflow05 ----------------------------------------------------------------------------

namespace {

struct ModemScreen {
    // Set by stepping a setting, by entering a text field and by a reset; cleared on entry and
    // after a save.
    bool changed;
    // Only meaningful between the unsaved changes question and its ANSWER_COMMAND, because the
    // answer does not bring the command back.
    int32_t command;   // the global command waiting for the answer
} modemscreen;

// The objects showing settings 0..4.
const char* const settingobjects[5] = {"7   ", "8   ", "9   ", "5   ", "30  "};

// Shows one setting in whichever kind of object the layout gives it, a text entry or a text
// button; other types are left alone. With `clear` set the configuration is not asked and the
// object is emptied.
void showsetting(ScreenRecord* screen, int which, bool clear = false)
{
    LayoutObject* o = findobjectnamed(screen, settingobjects[which]);
    if (!o)
        return;
    // Zeroed so that the `clear` case hands over an empty string.
    char text[MODEMTEXT_BYTES] = {};
    if (!clear)
        getmodemsetting(which, text);
    if (o->type == TEXTENTRY_TYPE)
        settextentrytext(o, text);
    else if (o->type == TEXTBUTTON_TYPE)
        settextbuttontext(o, text);
}

void showallsettings(ScreenRecord* screen)
{
    for (int which = 0; which < 5; which++)
        showsetting(screen, which);
}

// Ends editing in all three text fields. The active edit field is dropped only if it is one of
// them, so a field owned by something else keeps the focus.
void stopentries(ScreenRecord* screen)
{
    for (const char* name : {"5   ", "30  ", "mneb"})
        if (LayoutObject* o = findobjectnamed(screen, name)) {
            settextentryediting(o, 0);
            if (getactiveeditfield() == o)
                setactiveeditfield(nullptr);
        }
}

void backtolinktype(ScreenRecord* screen)
{
    // The modem may have been stepped to or from "none" on this screen, so the link type is worked
    // out afresh before the link type screen returns.
    setlinktypebymodem();
    stopentries(screen);
    stopmascot();
    gotoscreen("feflow04");
}

// The save answers nothing of its own: the file holds the list as it now
// stands exactly when it was written.
bool modemfilewritten()
{
    const int count = countmodemconfig();
    const int32_t size = getfilesizequiet(MODEMCONFIG_FILE);
    // The size must be exactly the record count times the record size: with three records, a file
    // of two or four is refused. An empty list also counts as not written.
    if (count <= 0 || size != int32_t(count * sizeof(ModemConfig)))
        return false;
    std::vector<uint8_t> bytes(size_t(size), 0);
    if (!loadfileadrquiet(MODEMCONFIG_FILE, bytes.data(), size))
        return false;
    // Size alone would not tell an old file from a new one, so the records are compared byte for
    // byte with those in memory.
    for (int i = 0; i < count; i++)
        if (std::memcmp(bytes.data() + size_t(i) * sizeof(ModemConfig), getmodemconfig(i), sizeof(ModemConfig)) != 0)
            return false;
    return true;
}

// The modem, port and speed: the setting's own button and its right arrow
// step on, its left arrow back. A new modem shows its port and name again,
// and its set-up and prefix, or nothing without a modem.
struct SettingArrows {
    int which;
    // Object names: `back` is the left arrow, `on` holds the setting's own button and then its
    // right arrow.
    uint32_t back, on[2];
};
constexpr SettingArrows settingarrows[] = {
    {0, fourcc("31  "), {fourcc("7   "), fourcc("36  ")}},
    {1, fourcc("32  "), {fourcc("8   "), fourcc("37  ")}},
    {2, fourcc("33  "), {fourcc("9   "), fourcc("38  ")}},
};

// Returns true when the name belonged to one of the three stepped settings, which tells
// modemmessage that the click is dealt with. For example "37  " matches the second `on` name of
// setting 1, so the port steps forward and only setting 1 is shown again.
bool stepsetting(ScreenRecord* screen, uint32_t name)
{
    for (const SettingArrows& a : settingarrows) {
        if (name == a.back)
            prevmodemsetting(a.which);
        else if (name == a.on[0] || name == a.on[1])
            nextmodemsetting(a.which);
        else
            continue;
        if (a.which == 0) {
            showsetting(screen, 1);
            showsetting(screen, 0);
            // The modem is asked about after the step, so stepping to "no modem" empties the two
            // text settings at once and stepping back fills them again.
            showsetting(screen, 3, !ismodemselected());
            showsetting(screen, 4, !ismodemselected());
        } else {
            showsetting(screen, a.which);
        }
        modemscreen.changed = true;
        return true;
    }
    return false;
}

// Collects the text fields first, then writes the configuration, then reads the file back to
// choose the message. The stepped settings need no collecting because the arrows change the
// configuration directly.
void savemodemscreen(ScreenRecord* screen)
{
    char text[TEXTENTRY_TEXT] = {};
    if (LayoutObject* name = findobjectnamed(screen, "mneb")) {
        gettextentrytext(name, text);
        // An empty field leaves the present network name and its file as they were.
        if (text[0]) {
            setnetworkname(text);
            savenetworknamefile();
        }
    }
    for (int which : {3, 4}) {
        if (LayoutObject* o = findobjectnamed(screen, settingobjects[which])) {
            gettextentrytext(o, text);
            // These two settings take text, so the pointer travels through the integer parameter.
            // The buffer is reused for the second field.
            setmodemsetting(which, reinterpret_cast<intptr_t>(text));
        }
    }
    savemodemconfig();
    shownetstatus(2, modemfilewritten() ? TEXT_SAVED : TEXT_NOTSAVED, nullptr);
    modemscreen.changed = false;
}

void endmodemediting(ScreenRecord* screen)
{
    stopentries(screen);
    if (LayoutObject* name = findobjectnamed(screen, "mneb")) {
        char text[TEXTENTRY_TEXT] = {};
        gettextentrytext(name, text);
        if (!text[0])
            settextentrytext(name, getlangstring(STRING_EMPTYNAME));
    }
}

}  // namespace

void modementer(ScreenRecord* screen)
{
    startmascot(screen);
    loadmodemconfig();
    showallsettings(screen);
    // Entries may still be marked as being edited from an earlier visit, so the screen starts with
    // none active.
    stopentries(screen);
    if (LayoutObject* name = findobjectnamed(screen, "mneb")) {
        char text[NETNAME_LONGEST + 1];
        // The length limit goes in before the text it applies to.
        settextentrylength(name, NETNAME_ENTRY);
        settextentrytext(name, getnetplayername(text));
    }
    modemscreen.changed = false;
}

void modemtick(ScreenRecord* screen)
{
    animatemascot(screen);
    // Asked every tick, so the save button follows the flag without the places that set it having
    // to touch the button.
    disable(screen, "12  ", !modemscreen.changed);
    const bool modem = ismodemselected() != 0;
    // Without a modem the set-up and prefix cannot be edited, so editing that was under way when
    // the modem was stepped away ends on the next tick.
    if (!modem)
        for (const char* name : {"5   ", "30  "})
            if (LayoutObject* o = findobjectnamed(screen, name)) {
                settextentryediting(o, 0);
                if (getactiveeditfield() == o)
                    setactiveeditfield(nullptr);
            }
    // The speed and its two arrows only make sense with a modem. They are shown again only if
    // hidden, so a visible button is not restarted every tick.
    for (const char* name : {"9   ", "33  ", "38  "})
        if (LayoutObject* o = findobjectnamed(screen, name)) {
            if (!modem)
                hidebutton(o);
            else if (o->state & OBJSTATE_HIDDEN)
                showbutton(o);
        }
}

// Codes that are not clicks on an object are settled first, because their `param` need not be a
// layout object. What remains is tried as a setting arrow and then matched by object name.
void modemmessage(ScreenRecord* screen, int32_t code, void* param)
{
    switch (code) {
    case FEMSG_EDITENTER:
        endmodemediting(screen);
        return;
    case ANSWER_BACKTOLINKTYPE:
        backtolinktype(screen);
        return;
    case FEMSG_COMMAND:
        if (modemscreen.changed) {
            // The value is copied now, since the answer arrives in a later message with a
            // parameter of its own.
            modemscreen.command = *static_cast<const int32_t*>(param);
            askscreenquestion(screen, ANSWER_COMMAND, TEXT_UNSAVED);
        } else {
            restartgametype(stopmascot, *static_cast<const int32_t*>(param));
        }
        return;
    case ANSWER_COMMAND:
        // Reached only after the unsaved changes question. The changes are not saved, but the link
        // type still follows the modem now selected.
        setlinktypebymodem();
        stopentries(screen);
        restartgametype(stopmascot, modemscreen.command);
        return;
    case ANSWER_QUIT:
        quitfromscreen();
        return;
    default:
        break;
    }
    auto* o = static_cast<LayoutObject*>(param);
    if (!o)
        return;
    if (stepsetting(screen, o->name))
        return;
    const bool modem = ismodemselected() != 0;
    switch (o->name) {
    case fourcc("5   "):
    case fourcc("30  "):
        // Without a modem a click on the set-up or prefix only makes sure editing is off; with one
        // it falls through and is edited just like the name.
        if (!modem) {
            settextentryediting(o, 0);
            break;
        }
        [[fallthrough]];
    case fourcc("mneb"):
        setactiveeditfield(o);
        settextentryediting(o, 1);
        // Entering a field already counts as a change, whether or not anything is typed.
        modemscreen.changed = true;
        break;
    case fourcc("rset"):
        // The rebuilt configuration is shown at once, but the screen still counts as changed until
        // Save is pressed.
        rebuildmodemconfig();
        showallsettings(screen);
        modemscreen.changed = true;
        break;
    case fourcc("12  "):
        savemodemscreen(screen);
        break;
    case fourcc("fe04"):
        if (modemscreen.changed)
            askscreenquestion(screen, ANSWER_BACKTOLINKTYPE, TEXT_UNSAVED);
        else
            backtolinktype(screen);
        break;
    default:
        break;
    }
}

// ---- feflow14 ----------------------------------------------------------------------------

namespace {

struct PhoneList {
    // The line from 0 to DIAL_ENTRIES - 1, or -1 for none. Both lists share it, since a name and
    // its number stand on the same line.
    int selected;
    bool changed;
    // Link tick of the last click. It counts only together with `lastline`, which is why resetting
    // `lastline` on entry is enough.
    uint32_t lastclick;
    int lastline;
    int32_t command;
    // Kept for the pop-up callbacks, which are not given a screen. Entry, tick and messages all
    // refresh it.
    ScreenRecord* screen;
} phone;

LayoutObject* namesmenu(ScreenRecord* screen)
{
    return findobjectnamed(screen, "lsnm");
}

LayoutObject* numbersmenu(ScreenRecord* screen)
{
    return findobjectnamed(screen, "lsno");
}

// Moves selection and highlight in both lists together, so name and number cannot drift apart; -1
// clears them.
void selectline(ScreenRecord* screen, int line)
{
    for (LayoutObject* m : {namesmenu(screen), numbersmenu(screen)}) {
        if (!m)
            continue;
        reinterpret_cast<TextMenuObject*>(m)->selected = int16_t(line);
        settextmenuhilite(m, line);
        m->state |= OBJSTATE_REDRAW;
    }
    phone.selected = line;
}

// An empty line shows the blank text, so both forms have to be taken as "nothing entered".
bool showsblank(const char* line)
{
    return !line[0] || std::strcmp(line, getfetextbyid(TEXT_BLANKLINE)) == 0;
}

void fillphonelist(ScreenRecord* screen)
{
    DialEntry entries[DIAL_ENTRIES];
    void* block = loaduserfile(DIAL_FILE, 0);
    // Also called when there is no file: the reader then zeroes the entries, and every line below
    // gets the blank text.
    readdialentries(static_cast<const uint8_t*>(block), block ? getmemsize(block) : 0, entries);
    if (block)
        freememadr(block);
    LayoutObject* names = namesmenu(screen);
    LayoutObject* numbers = numbersmenu(screen);
    for (int i = 0; i < DIAL_ENTRIES; i++) {
        if (names)
            settextmenuline(names, i, entries[i].name[0] ? entries[i].name : getfetextbyid(TEXT_BLANKLINE));
        if (numbers)
            settextmenuline(numbers, i, entries[i].number[0] ? entries[i].number : getfetextbyid(TEXT_BLANKLINE));
    }
}

// Builds the file from the lines the two lists hold, since edits are kept nowhere else. The lists
// come from `phone.screen` because this also runs from a pop-up callback.
void savephonelist()
{
    DialEntry entries[DIAL_ENTRIES] = {};
    LayoutObject* names = namesmenu(phone.screen);
    LayoutObject* numbers = numbersmenu(phone.screen);
    for (int i = 0; i < DIAL_ENTRIES; i++) {
        // Cuts a longer line to the field and terminates it; a missing list gives empty fields.
        std::snprintf(entries[i].name, sizeof entries[i].name, "%s", names ? gettextmenuline(names, i) : "");
        std::snprintf(entries[i].number, sizeof entries[i].number, "%s", numbers ? gettextmenuline(numbers, i) : "");
    }
    uint8_t image[DIAL_FILEBYTES];
    writedialentries(entries, image);
    phone.changed = false;
    // Only a complete write counts as saved; a short one gets the failure message.
    if (saveuserfile(DIAL_FILE, image, DIAL_FILEBYTES) == DIAL_FILEBYTES) {
        setmessagecallbacks(nullptr, nullptr, netstatuscallback);
        shownetstatus(3, TEXT_LISTSAVED, nullptr);
    } else {
        shownetstatus(2, TEXT_LISTNOTSAVED, nullptr);
    }
}

// The text returned belongs to the list, so a caller that needs it longer has to copy it. With no
// line chosen it is empty, which keeps the dial button disabled.
const char* selectednumber(ScreenRecord* screen)
{
    LayoutObject* numbers = numbersmenu(screen);
    if (!numbers || phone.selected < 0)
        return "";
    return gettextmenuline(numbers, phone.selected);
}

void answerclear(void*)
{
    // An answer of 0 means no.
    if (getmessageanswer() == 0 || phone.selected < 0)
        return;
    for (LayoutObject* m : {namesmenu(phone.screen), numbersmenu(phone.screen)})
        if (m)
            settextmenuline(m, phone.selected, getfetextbyid(TEXT_BLANKLINE));
    // Dropping the selection also stops the next click on this line from counting as the second of
    // a pair.
    selectline(phone.screen, -1);
    phone.changed = true;
}

// Either answer leaves for the link type screen; only a yes saves first.
void answersave(void*)
{
    if (getmessageanswer() != 0)
        savephonelist();
    stopmascot();
    gotoscreen("feflow04");
}

void endlineediting(ScreenRecord* screen)
{
    // Remembered before it is cleared, because only the list that was being edited may need its
    // blank text back.
    LayoutObject* field = getactiveeditfield();
    setactiveeditfield(nullptr);
    for (LayoutObject* m : {namesmenu(screen), numbersmenu(screen)}) {
        if (!m)
            continue;
        m->state &= uint8_t(~TEXTMENU_EDITING);
        m->state |= OBJSTATE_REDRAW;
        // chooseline empties a blank line before editing, so a line left empty gets the blank text
        // again.
        if (m == field && phone.selected >= 0 && !gettextmenuline(m, phone.selected)[0])
            settextmenuline(m, phone.selected, getfetextbyid(TEXT_BLANKLINE));
    }
}

// A second choice of the chosen line soon after the first edits it.
void chooseline(ScreenRecord* screen, LayoutObject* menu)
{
    const int line = reinterpret_cast<const TextMenuObject*>(menu)->selected;
    // A click below the last entry or on no line changes nothing, not even the time of the last
    // click.
    if (line < 0 || line >= DIAL_ENTRIES)
        return;
    const uint32_t now = getlinkticks();
    const bool again = line == phone.lastline && line == phone.selected && now - phone.lastclick <= DOUBLECLICK_LINKTICKS;
    phone.lastclick = now;
    phone.lastline = line;
    selectline(screen, line);
    if (!again)
        return;
    // Editing begins from an empty line where the blank text shows.
    if (showsblank(gettextmenuline(menu, line)))
        settextmenuline(menu, line, "");
    menu->state |= TEXTMENU_EDITING;
    setactiveeditfield(menu);
    phone.changed = true;
}

// Highlights the line under the link pointer in both lists, whichever one it is over. The
// selection itself is not touched.
void followpointer(ScreenRecord* screen)
{
    int32_t x = 0, y = 0, buttons = 0;
    LayoutObject* names = namesmenu(screen);
    if (!names || !getlinkpointerleft(&x, &y, &buttons))
        return;
    const auto* m = reinterpret_cast<const TextMenuObject*>(names);
    // Guards the division below.
    if (m->lineheight <= 0)
        return;
    const int row = (y - (names->y + m->texty)) / m->lineheight;
    const int line = row >= 0 && row < m->page ? m->firstline + row : -1;
    for (LayoutObject* menu : {names, numbersmenu(screen)})
        if (menu)
            settextmenuhilite(menu, line);
}

}  // namespace

void phoneenter(ScreenRecord* screen)
{
    phone.screen = screen;
    phone.selected = -1;
    phone.changed = false;
    // No line has been clicked yet, so the first click cannot be taken as a second one.
    phone.lastline = -1;
    startmascot(screen);
    setlinktype(LINKTYPE_MODEM);
    LayoutObject* numbers = numbersmenu(screen);
    for (LayoutObject* m : {namesmenu(screen), numbers}) {
        if (!m)
            continue;
        cleartextmenu(m);
        settextmenucount(m, DIAL_ENTRIES);
        // The longest text and its terminator.
        settextmenutextlength(m, (m == numbers ? DIAL_NUMBERLONGEST : DIAL_NAMELONGEST) + 1);
        blanktextmenu(m);
    }
    if (LayoutObject* bar = findobjectnamed(screen, "sbar"))
        setscrollbarrange(bar, namesmenu(screen), DIAL_ENTRIES);
    fillphonelist(screen);
    // Limits what can be typed in the number list only; names take other characters too.
    if (numbers)
        settextmenucharset(numbers, DIAL_CHARACTERS);
}

void phonetick(ScreenRecord* screen)
{
    phone.screen = screen;
    animatemascot(screen);
    disable(screen, "save", !phone.changed);
    disable(screen, "dele", phone.selected < 0);
    // An empty or undiallable number turns the button off, and so does having no selection.
    disable(screen, "dial", !isdialnumber(selectednumber(screen)));
}

void phonemessage(ScreenRecord* screen, int32_t code, void* param)
{
    phone.screen = screen;
    switch (code) {
    case FEMSG_EDITENTER:
        endlineediting(screen);
        return;
    case FEMSG_HIGHLIGHT:
        followpointer(screen);
        return;
    case FEMSG_COMMAND:
        if (phone.changed) {
            phone.command = *static_cast<const int32_t*>(param);
            askscreenquestion(screen, ANSWER_COMMAND, TEXT_UNSAVED);
        } else {
            restartgametype(stopmascot, *static_cast<const int32_t*>(param));
        }
        return;
    case ANSWER_COMMAND:
        // The player chose to go on without saving, so the edits to the list are dropped.
        restartgametype(stopmascot, phone.command);
        return;
    default:
        break;
    }
    auto* o = static_cast<LayoutObject*>(param);
    if (!o)
        return;
    switch (o->name) {
    case fourcc("lsnm"):
    case fourcc("lsno"):
        // The lists send other codes as well; only a chosen line counts as a click.
        if (code == CODE_LINECHOSEN)
            chooseline(screen, o);
        break;
    case fourcc("dele"):
        if (phone.selected >= 0) {
            setmessagecallback(nullptr, answerclear);
            showmessageid(1, TEXT_CLEARLINE);
        }
        break;
    case fourcc("save"):
        savephonelist();
        break;
    case fourcc("dial"): {
        char number[DIAL_NUMBERLONGEST + 1];
        // Copied out of the list, so that the number handed to the modem setting does not depend
        // on the list's own storage.
        std::snprintf(number, sizeof number, "%s", selectednumber(screen));
        // Checked again here, since the button's state dates from the last tick.
        if (!isdialnumber(number))
            break;
        setmodemsetting(5, reinterpret_cast<intptr_t>(number));
        startlinkoperation(runhostlink, TEXT_HOSTING);
        break;
    }
    case fourcc("sbar"):
        // One scroll bar moves both lists, which keeps names beside their numbers.
        synctextmenutoscrollbar(screen, fourcc("sbar"), fourcc("lsnm"));
        synctextmenutoscrollbar(screen, fourcc("sbar"), fourcc("lsno"));
        break;
    case fourcc("fe04"):
        if (phone.changed) {
            setmessagecallback(nullptr, answersave);
            shownetstatus(1, TEXT_SAVECHANGES, nullptr);
        } else {
            stopmascot();
            gotoscreen("feflow04");
        }
        break;
    default:
        break;
    }
}

// Gives getnetscreensview the state of these screens, which is otherwise private to this source
// file.
void fillmodemview(NetScreensView& view)
{
    view.dialselected = phone.selected;
    view.dialchanged = phone.changed;
    view.modemchanged = modemscreen.changed;
}

// ---- the phone list's file ---------------------------------------------------------------

int readdialentries(const uint8_t* data, size_t size, DialEntry entries[DIAL_ENTRIES])
{
    // Cleared before the checks, so a refused file leaves empty entries rather than old contents.
    std::memset(entries, 0, sizeof(DialEntry) * DIAL_ENTRIES);
    // The file has no header or version; its exact size is the only test.
    if (!data || size != DIAL_FILEBYTES)
        return 0;
    for (int i = 0; i < DIAL_ENTRIES; i++) {
        const uint8_t* r = data + i * DIAL_RECORDBYTES;
        std::memcpy(entries[i].name, r, DIAL_NAMELONGEST);
        std::memcpy(entries[i].number, r + DIAL_NAMEBYTES, DIAL_NUMBERLONGEST);
        // Fields that fill their whole width carry no terminator of their own. strnlen stops at
        // the limit, so the zero lands at most one past the longest text.
        entries[i].name[strnlen(entries[i].name, DIAL_NAMELONGEST)] = 0;
        entries[i].number[strnlen(entries[i].number, DIAL_NUMBERLONGEST)] = 0;
    }
    return 1;
}

void writedialentries(const DialEntry entries[DIAL_ENTRIES], uint8_t image[DIAL_FILEBYTES])
{
    // The bytes after each text stay zero, so the same list gives the same image.
    std::memset(image, 0, DIAL_FILEBYTES);
    for (int i = 0; i < DIAL_ENTRIES; i++) {
        uint8_t* r = image + i * DIAL_RECORDBYTES;
        std::memcpy(r, entries[i].name, strnlen(entries[i].name, DIAL_NAMELONGEST));
        std::memcpy(r + DIAL_NAMEBYTES, entries[i].number, strnlen(entries[i].number, DIAL_NUMBERLONGEST));
    }
}

// True for a non-empty string made up only of DIAL_CHARACTERS: "555-0100" passes, "555x" does not.
// Null and empty are refused.
int isdialnumber(const char* number)
{
    if (!number || !number[0])
        return 0;
    for (const char* c = number; *c; c++)
        if (!std::strchr(DIAL_CHARACTERS, *c))
            return 0;
    return 1;
}

namespace {
const char* nomodemstring()
{
    return getlangstring(STRING_NOMODEM);
}
// Runs during static initialisation. It hands over the function rather than the text, so no
// language string is looked up this early.
[[maybe_unused]] const int wirednomodem = (setnomodemtext(nomodemstring), 0);
}  // namespace
