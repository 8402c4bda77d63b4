/*
 * Runs three front-end screens: a list of saved replays, an information pop-up of three lines and
 * a small menu. Each has an enter function that fills the layout, a tick and a message function
 * that turns clicks into screen changes. The replay list keeps the last clicked row and its time,
 * and both a quick second click and the "load" button start the replay of that row. The
 * information texts live in one shared record, so showinfo or showinfotexts has to run before the
 * screen is entered.
 */
#include "fe/screens/infoscreens.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/audio.h"
#include "fe/engine/feentry.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/frontend.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/textmenu.h"
#include "fe/screens/launchscreens.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "link/linkplay.h"
#include "present/kits.h"
#include "present/rendersetup.h"
#include "present/replayctl.h"

namespace {

constexpr int FEMODE_INGAME = 2;
constexpr int REPLAYLIST_LINES = 100;
constexpr int INFO_TEXT = 256;
constexpr int HELP_OK = 60;
constexpr int32_t CODE_LSTC = 0x6C737443;   // 'lstC'
constexpr int32_t CODE_SCRL = 0x7363726C;   // 'scrl'

struct ReplayList {
    int row = -1;
    uint32_t clicked;
} replays;

struct Info {
    char texts[3][INFO_TEXT];
    // Holds for one OK only: infomessage clears it as it closes the screen.
    int closeonly;
    int mascot;
} info;

bool isclassicfirstteam(int id)
{
    // The step of two takes only the odd ids: 861 and 863 match, 862 does not.
    for (int team = 861; team <= 875; team += 2)
        if (id == team)
            return true;
    return false;
}

// The chosen replay, loaded, is shown: the classic line-ups for a classic
// match, else the friendly's launch screen. A file that does not load
// changes nothing.
void startreplay(ScreenRecord*)
{
    if (!loadreplayslot(replays.row))
        return;
    setreplaymode(REPLAYMODE_SAVED);
    runstate = RUNSTATE_MATCH;
    audfadeoutmusicwait();
    setviewerpopup(0);
    const uint8_t* team = getteamrender(0);
    // The id is stored low byte first: bytes 0x5D and 0x03 give 861, the first classic id. Without
    // a team record it is 0, which leads to the ordinary launch screen.
    const int id = team ? int(team[TEAMBLOCK_ID]) | int(team[TEAMBLOCK_ID + 1]) << 8 : 0;
    if (isclassicfirstteam(id)) {
        gotoscreen("feflow93");
    } else {
        // The picture can depend on the replay mode and on the loaded replay's venue, so this
        // comes after the load and setreplaymode.
        setlaunchbackground();
        gotoscreen("feflow16");
    }
    freereplayindex();
}

// Copies the text, so the caller's buffer need not outlive the call. Null becomes empty and
// anything past 255 characters is cut.
void keepinfotext(char* into, const char* text)
{
    std::snprintf(into, INFO_TEXT, "%s", text ? text : "");
}

}  // namespace

// ---- the replay list -----------------------------------------------------------------------

void replaylistenter(ScreenRecord* screen)
{
    setviewerpopup(1);
    readreplayindex();
    // Forgets the last visit's click, so that the first click on a row now cannot count as the
    // second of a pair.
    replays.row = -1;
    replays.clicked = 0;
    LayoutObject* list = findobjectnamed(screen, "lstb");
    if (!list)
        return;
    cleartextmenu(list);
    // The loop below passes on all 100 entries, so listreplays has to fill the whole array.
    const char* lines[REPLAYLIST_LINES];
    listreplays(lines, REPLAYLIST_LINES);
    for (int i = 0; i < REPLAYLIST_LINES; i++)
        settextmenuline(list, i, lines[i]);
    settextmenucount(list, REPLAYLIST_LINES);
    if (LayoutObject* bar = findobjectnamed(screen, "sbar"))
        setscrollbarrange(bar, list, REPLAYLIST_LINES);
}

void replaylisttick(ScreenRecord*) {}

void replaylistmessage(ScreenRecord* screen, int32_t code, void* param)
{
    const auto* o = static_cast<const LayoutObject*>(param);
    if (!o)
        return;
    if (code == CODE_SCRL && o->name == fourcc("sbar")) {
        synctextmenutoscrollbar(screen, fourcc("sbar"), fourcc("lstb"));
        return;
    }
    if (code == CODE_LSTC && o->name == fourcc("lstb")) {
        const int row = reinterpret_cast<const TextMenuObject*>(o)->selected;
        const uint32_t now = getlinkticks();
        // The unsigned difference stays right when the clock wraps. With a first click at 1000, a
        // second on the same row at 1059 starts the replay; at 1060 it only becomes the new first
        // click.
        if (row == replays.row && now - replays.clicked < REPLAYLIST_DOUBLECLICK) {
            startreplay(screen);
            return;
        }
        replays.row = row;
        replays.clicked = now;
        return;
    }
    if (code != FEMSG_BUTTONCLICK)
        return;
    if (o->name == fourcc("fe06")) {
        // The index read on entry is released here as well as in startreplay.
        freereplayindex();
        setviewerpopup(0);
        gotoscreen(nullptr);
    } else if (o->name == fourcc("load")) {
        startreplay(screen);
    }
}

int getreplaylistrow()
{
    return replays.row;
}

// ---- the information screen ----------------------------------------------------------------

void showinfo(int text1, int text2, int text3)
{
    showinfotexts(popuptext(text1), popuptext(text2), popuptext(text3));
}

void showinfotexts(const char* first, const char* second, const char* third)
{
    keepinfotext(info.texts[0], first);
    keepinfotext(info.texts[1], second);
    keepinfotext(info.texts[2], third);
}

const char* getinfotext(int line)
{
    return line >= 0 && line < 3 ? info.texts[line] : "";
}

void setinfocloseonly()
{
    info.closeonly = 1;
}

void infoenter(ScreenRecord* screen)
{
    setviewerpopup(1);
    static const char* const lines[3] = {"txt0", "txt1", "txt2"};
    for (int i = 0; i < 3; i++)
        if (LayoutObject* o = findobjectnamed(screen, lines[i]))
            setobjecttext(o, info.texts[i]);
    const ScreenRecord* base = getbasescreen();
    // The comparison ignores case; with no base screen at all the flag is 1.
    info.mascot = !(base && strcasecmp(base->name, "feflow27") == 0);
    if (getfemode() != FEMODE_INGAME)
        setbuttonhelptext(findobjectnamed(screen, "fe09"), info.mascot ? HELP_OK : 0);
    feinvalidate(0, 0, 640, 480);
}

void infotick(ScreenRecord* screen)
{
    if (info.mascot)
        animatemascot(screen);
}

void infomessage(ScreenRecord*, int32_t code, void* param)
{
    const auto* o = static_cast<const LayoutObject*>(param);
    if ((code != FEMSG_BUTTONCLICK && code != 0x69676243) || !o || o->name != fourcc("fe09"))
        return;
    // In this case the viewer's pop-up setting stays on and the base screen gets no message,
    // unlike the ordinary OK below.
    if (info.closeonly) {
        info.closeonly = 0;
        gotoscreen(nullptr);
        return;
    }
    setviewerpopup(0);
    gotoscreen(nullptr);
    sendfemessage(getbasescreen(), FEMSG_CREDITSBACK, nullptr);
}

int getinfomascot()
{
    return info.mascot;
}

// ---- the small menu ------------------------------------------------------------------------

namespace {
// Passed to restartgametype, which takes a function, where this menu has nothing to tidy up.
void nocleanup() {}
}  // namespace

void smallmenuenter(ScreenRecord*) {}

void smallmenutick(ScreenRecord* screen)
{
    if (LayoutObject* back = findobjectnamed(screen, "back"))
        back->state |= OBJSTATE_REDRAW;
}

void smallmenumessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (code == ANSWER_QUIT) {
        quitfromscreen();
        return;
    }
    // Here param points at a number, not at a layout object, so this code is dealt with before the
    // cast below.
    if (code == FEMSG_COMMAND) {
        restartgametype(nocleanup, *static_cast<const int32_t*>(param));
        return;
    }
    const auto* o = static_cast<const LayoutObject*>(param);
    if (code != FEMSG_BUTTONCLICK || !o)
        return;
    switch (o->name) {
    case fourcc("fe06"):
        gotoscreen("feflow06");
        break;
    case fourcc("fe16"):
        setlaunchbackground();
        gotoscreen("feflow16");
        break;
    case fourcc("quit"):
        // The menu names itself as owner before the question opens; a yes is handled at the top of
        // this function as ANSWER_QUIT.
        setpopupowner(screen);
        askconfirm(ANSWER_QUIT, 0, TEXT_LEAVETOURNAMENT, TEXT_CONFIRMSECOND);
        gotoscreen("feflow37");
        break;
    default:
        break;
    }
}
