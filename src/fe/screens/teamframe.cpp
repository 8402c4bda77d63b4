/*
 * Runs the buttons, questions and answers that the team pages share, and the hub screen that leads
 * to them. A page passes its messages to teampagemessage, which looks them up in one table and
 * runs the matching step; the page's TeamPage supplies the redraw and the flags that vary the
 * behaviour. Where a step could lose work a question comes first, and its answer arrives as a
 * later message with its own row in the table. The hub handles its messages itself but shares the
 * questions, and one static state holds its return screen and the command waiting for an answer.
 */
#include "fe/screens/teamframe.h"

#include <cstdio>
#include <cstring>

#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/feres.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/gametype.h"
#include "fe/objects/box.h"
#include "fe/objects/buttons.h"
#include "fe/screens/compsetup.h"
#include "fe/screens/compstate.h"
#include "fe/screens/igscreens.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/sidecursors.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/teammodel.h"
#include "fe/screens/tourscreens.h"
#include "link/linkplay.h"
#include "link/netlink.h"
#include "match/igstops.h"
#include "match/substitutions.h"
#include "present/view.h"

namespace {

constexpr int TF_FEMODE_MATCH = 2;
constexpr int32_t TF_KEY_ESCAPE = 1;
constexpr int TEAMRETURN_SIZE = 16;

enum : int {
    TEXT_TEAMSAVED = 118,
    TEXT_TEAMLEAVE = 1327,
    TEXT_TEAMRESETALL = 1388,
    TEXT_TEAMUNDO = 2236,
    TEXT_TEAMRESET = 2510,
};

struct TeamHubState {
    char returnscreen[TEAMRETURN_SIZE];
    uint8_t setup;            // the hub chose the team index in this stay
    int32_t command;          // the global command held over a question
};
TeamHubState hub = {"feflow06", 0, 0};

bool tfinmatch()
{
    return getfemode() == TF_FEMODE_MATCH;
}

uint32_t tfobjectname(int32_t code, const void* param)
{
    // For codes other than a click the parameter may point to something else, such as a command
    // number, and is not read as an object. The 0 returned matches the table rows of the answers
    // and commands.
    if (code != FEMSG_BUTTONCLICK || !param)
        return 0;
    return static_cast<const LayoutObject*>(param)->name;
}

void tfcleanup()
{
    // Handed to restartgametype as the cleanup; with setup cleared, the next stay in the hub
    // chooses its team afresh.
    hub.setup = 0;
    stopmascot();
}

void tfcommitifchanged()
{
    if (issheetchanged())
        committeamsheet();
}

// The working copy dropped: the sheets and, between matches, the database
// lists as at the last save point.
void tfdiscard(ScreenRecord* page, const TeamPage& frame)
{
    // Swaps are cancelled for the managed team before its sheet is restored, and just for pages
    // that ask for it by their flag.
    if (tfinmatch() && (frame.flags & TEAMPAGE_CANCELSWAPS))
        aicancelswaps(getmanagedteam());
    restoresheets();
    if (!tfinmatch()) {
        // The shadows are taken again straight after the restore, so a later discard returns to
        // this same state.
        restoreteamlistshadows();
        saveteamlistshadows();
    }
    clearteamedits();
    selectmanagedteam(page, 0);
}

void tfredisplay(ScreenRecord* page, const TeamPage& frame)
{
    if (frame.redisplay)
        frame.redisplay(page);
}

// What "reset all" would undo.
bool tfresetallwanted()
{
    const int team = getmanagedteamid();
    if (dblist(DB_TEAMMNG) && dblist(DB_TEAMMNG)->length > 0)
        return true;
    // Player edits and transfers do not count for a competition's team; there the DB_TEAMMNG list
    // and a changed sheet alone decide.
    if (!iscompetitionteam() && ((dblist(DB_PLAYEREDITS) && dblist(DB_PLAYEREDITS)->length > 0) ||
                                 (dblist(DB_TRANSFERS) && dblist(DB_TRANSFERS)->length > 0) || teamhasplayeredits(team)))
        return true;
    return issheetchanged() != 0;
}

// What "reset this team" would undo.
bool tfresetwanted()
{
    const int team = getmanagedteamid();
    if (issheetchanged())
        return true;
    if (!iscompetitionteam() && (teamhasplayeredits(team) || dbcountteamtransfers(team) > 0))
        return true;
    return dbfindid(dblist(DB_TEAMMNG), team, nullptr) >= 0;
}

void tfasknotice(ScreenRecord* screen)
{
    // The notice has one button, and the save itself runs when its answer arrives as
    // ANSWER_TEAMSAVE.
    setpopupsinglebutton();
    askteamquestion(screen, ANSWER_TEAMSAVE, TEXT_TEAMSAVED, 0);
}

// ---- the frame's table ---

using FrameStep = void (*)(ScreenRecord* page, const TeamPage& frame, void* param);

void tfcommand(ScreenRecord* page, const TeamPage&, void* param)
{
    const int32_t command = param ? *static_cast<const int32_t*>(param) : 0;
    if (hasunsavedteamwork()) {
        // Kept in the hub's state because the answer comes as a separate message; tfleavecommand
        // takes the command from there.
        hub.command = command;
        askteamquestion(page, ANSWER_TEAMCOMMAND, TEXT_TEAMLEAVE, 0);
        return;
    }
    restartgametype(tfcleanup, command);
}

void tfleavecommand(ScreenRecord* page, const TeamPage& frame, void*)
{
    tfdiscard(page, frame);
    restartgametype(tfcleanup, hub.command);
}

void tfdiscardtohub(ScreenRecord* page, const TeamPage& frame, void*)
{
    tfdiscard(page, frame);
    gototeamhub();
}

void tfundo(ScreenRecord* page, const TeamPage& frame, void*)
{
    tfdiscard(page, frame);
    tfredisplay(page, frame);
    backupsheets();
}

void tfresetteam(ScreenRecord* page, const TeamPage& frame, void*)
{
    resetteamedits(getmanagedteamid());
    selectmanagedteam(page, 0);
    tfredisplay(page, frame);
    backupsheets();
}

void tfresetall(ScreenRecord* page, const TeamPage& frame, void*)
{
    resetalledits();
    // The shadows are taken after the reset, or a later undo would bring the cleared edits back.
    saveteamlistshadows();
    selectmanagedteam(page, 0);
    clearteamedits();
    tfredisplay(page, frame);
    backupsheets();
}

void tfsave(ScreenRecord*, const TeamPage&, void*)
{
    // The sheet is committed first, so that the save, the backup and the shadows that follow
    // include its changes.
    tfcommitifchanged();
    saveteamedits();
    backupsheets();
    saveteamlistshadows();
    clearteamedits();
}

void tfback(ScreenRecord* page, const TeamPage&, void*)
{
    if (hasunsavedteamwork())
        askteamquestion(page, ANSWER_TEAMDISCARD, TEXT_TEAMLEAVE, 0);
    else
        gototeamhub();
}

void tfforward(ScreenRecord*, const TeamPage&, void*)
{
    // Going forward keeps the work without a question, in contrast to tfback: the sheet is
    // committed and, between matches, the lists get a new save point.
    tfcommitifchanged();
    if (!tfinmatch())
        saveteamlistshadows();
    clearteamedits();
    gototeamhub();
}

void tfstepteam(ScreenRecord* page, const TeamPage& frame, int step)
{
    // Committed before the step, while the changed sheet is still that of the managed team;
    // afterwards another team is selected.
    tfcommitifchanged();
    selectmanagedteam(page, step);
    tfredisplay(page, frame);
}

void tfprevteam(ScreenRecord* page, const TeamPage& frame, void*)
{
    tfstepteam(page, frame, -1);
}

void tfnextteam(ScreenRecord* page, const TeamPage& frame, void*)
{
    tfstepteam(page, frame, 1);
}

void tfprevset(ScreenRecord* page, const TeamPage& frame, void*)
{
    steptacticset(-1);
    tfredisplay(page, frame);
}

void tfnextset(ScreenRecord* page, const TeamPage& frame, void*)
{
    steptacticset(1);
    tfredisplay(page, frame);
}

// A reset asked about when it would undo something; in the match a page
// without its own question goes to the hub instead.
void tfaskreset(ScreenRecord* page, const TeamPage& frame, bool wanted, int32_t answer, int text)
{
    if (!wanted)
        return;
    if (tfinmatch() && !(frame.flags & TEAMPAGE_ASKINGAME))
        gototeamhub();
    else
        askteamquestion(page, answer, text, TEXT_CONFIRMSECOND);
}

void tfaskresetall(ScreenRecord* page, const TeamPage& frame, void*)
{
    tfaskreset(page, frame, tfresetallwanted(), ANSWER_TEAMRESETALL, TEXT_TEAMRESETALL);
}

void tfaskresetteam(ScreenRecord* page, const TeamPage& frame, void*)
{
    tfaskreset(page, frame, tfresetwanted(), ANSWER_TEAMRESET, TEXT_TEAMRESET);
}

void tfasksave(ScreenRecord* page, const TeamPage&, void*)
{
    // A competition's team goes to the screen feflow42, and the callback set here moves the lists'
    // save point later. Other teams get the notice, whose answer runs tfsave.
    if (iscompetitionteam()) {
        tfcommitifchanged();
        backupsheets();
        setmessagecallback(nullptr, teampagesavecallback);
        gotoscreen("feflow42");
        return;
    }
    tfasknotice(page);
}

void tfaskundo(ScreenRecord* page, const TeamPage&, void*)
{
    if (hasunsavedteamwork())
        askteamquestion(page, ANSWER_TEAMUNDO, tfinmatch() ? TEXT_TEAMLEAVE : TEXT_TEAMUNDO, 0);
}

struct TeamFrameRow {
    int32_t code;       // the message code (FEMSG_BUTTONCLICK for the objects)
    uint32_t object;    // the object's name, 0 for an answer or command
    uint32_t skip;      // a TEAMPAGE_* flag under which the row does not apply
    FrameStep run;
};

// The set buttons carry TEAMPAGE_NOSETS, so on a page with that flag, such as the takers page,
// lb02 and lb03 find no row.
const TeamFrameRow TEAMFRAME[] = {
    {FEMSG_COMMAND, 0, 0, tfcommand},
    {ANSWER_TEAMCOMMAND, 0, 0, tfleavecommand},
    {ANSWER_TEAMDISCARD, 0, 0, tfdiscardtohub},
    {ANSWER_TEAMUNDO, 0, 0, tfundo},
    {ANSWER_TEAMRESET, 0, 0, tfresetteam},
    {ANSWER_TEAMRESETALL, 0, 0, tfresetall},
    {ANSWER_TEAMSAVE, 0, 0, tfsave},
    {FEMSG_BUTTONCLICK, fourcc("gobk"), 0, tfback},
    {FEMSG_BUTTONCLICK, fourcc("gofd"), 0, tfforward},
    {FEMSG_BUTTONCLICK, fourcc("lb00"), 0, tfprevteam},
    {FEMSG_BUTTONCLICK, fourcc("lb01"), 0, tfnextteam},
    {FEMSG_BUTTONCLICK, fourcc("lb02"), TEAMPAGE_NOSETS, tfprevset},
    {FEMSG_BUTTONCLICK, fourcc("lb03"), TEAMPAGE_NOSETS, tfnextset},
    {FEMSG_BUTTONCLICK, fourcc("tmf0"), 0, tfaskresetall},
    {FEMSG_BUTTONCLICK, fourcc("tmf1"), 0, tfaskresetteam},
    {FEMSG_BUTTONCLICK, fourcc("tmf2"), 0, tfasksave},
    {FEMSG_BUTTONCLICK, fourcc("tmf3"), 0, tfaskundo},
};

// ---- the hub ---

// The hub asks its own questions in the match too.
const TeamPage HUBFRAME = {nullptr, TEAMPAGE_ASKINGAME};

// Back from the hub: out of the match's menu, or to the screen that opened it.
void tfleavehub()
{
    hub.setup = 0;
    setlinkwaitoverlay(0);
    if (tfinmatch()) {
        endfebackground(1);
        // A forced menu is closed outright; otherwise control goes to the menu's return screen.
        if (iggetforced())
            igclosemenu();
        else
            gotoreturnscreen();
        return;
    }
    stopmascot();
    // The hub's entry loaded the friendly teams, so a tournament's own list is loaded again before
    // the screen changes.
    if (istournamentgame(gametype))
        loadtourteamlist();
    gotoscreen(hub.returnscreen);
}

void tfhubpage(int index)
{
    // Both tables follow the buttons b000 to b005, so index 2 is the tactics page in either. They
    // differ in kind at index 3: the player editor outside the match, the marking page within it.
    static const char* const frontend[6] = {"feflow72", "feflow73", "feflow75", "feflow80", "feflow79", "feflow74"};
    static const char* const match[6] = {"igteam72", "igteam73", "igteam75", "manmarks", "igteam79", "igteam74"};
    if (!tfinmatch())
        stopmascot();
    gotoscreen(tfinmatch() ? match[index] : frontend[index]);
}

// The managed team's place in the friendly list, wherever it stands; -1 when
// it is not there.
int tffindmanaged()
{
    const int32_t team = getmanagedteam();
    for (int i = 0; i < getteamcount(); i++)
        if (getteamid(i) == team)
            return i;
    return -1;
}

void tfhubenterfrontend(ScreenRecord* screen)
{
    loadfriendlyteams();
    bool keep = false;
    if (gametype == GAMETYPE_CLASSICMATCH) {
        // The first team is chosen once in a stay: coming back from a page finds setup at 1 and
        // keeps the team stepped to before.
        if (!hub.setup) {
            hub.setup = 1;
            setteamindex(0);
        }
    } else if (const int at = tffindmanaged(); at >= 0) {
        setteamindex(at);
    } else {
        // A team outside the list stays the managed one: the index alone
        // would put another team in its place.
        keep = true;
    }
    if (keep)
        loadmanagedteam(screen);
    else
        selectmanagedteam(screen, 0);
    setteamhubbuttons(screen);
    startmascot(screen);
    hideifcompetitionlocked(screen, "tmf2");
    clearteamedits();
}

void tfhubentermatch(ScreenRecord* screen)
{
    const int owner = getownerside(getmenuowner());
    pickmanagedside();
    setobjectshown(findobjectnamed(screen, "lb00"), owner == 0);
    setobjectshown(findobjectnamed(screen, "lb01"), owner == 0);
    hub.setup = 1;
    const int local = getownerside(getlocalmachine());
    // Sides count from 1 and the managed teams from 0, so a local side of 2 stands for team 1. The
    // overlay appears when another machine owns the menu and the local team is not the managed
    // one; a local side of 0 gets no overlay.
    if (getmenuowner() != getlocalmachine() && local != 0 && local - 1 != getmanagedteam())
        setlinkwaitoverlay(1);
    selectmanagedteam(screen, 0);
    setteamhubbuttons(screen);
    showteambackground(screen);
    hideifcompetitionlocked(screen, "tmf2");
    clearteamedits();
}

}  // namespace

// ---- the frame ----------------------------------------------------------------------------------

int teampagemessage(ScreenRecord* page, int32_t code, void* param, const TeamPage& frame)
{
    const uint32_t name = tfobjectname(code, param);
    // Returns 1 for a message the table handled and 0 for one it did not. A row whose skip flag
    // the page sets counts as no match.
    for (const TeamFrameRow& row : TEAMFRAME) {
        if (row.code != code || row.object != name || (row.skip & frame.flags))
            continue;
        row.run(page, frame, param);
        return 1;
    }
    return 0;
}

void askteamquestion(ScreenRecord* page, int32_t answer, int text1, int text2)
{
    // In the match the question is a message box on the current screen, elsewhere the popup screen
    // feflow37. Both are given the answer code that later comes back as a message, and the owner
    // is set before the popup opens.
    if (tfinmatch()) {
        igsetcurrentscreen(page);
        igsetmessagebox(answer, 0, text1, text2, 0);
        return;
    }
    setpopupowner(page);
    setpopuptexts(answer, 0, text1, text2, 0);
    gotoscreen("feflow37");
}

const char* teamhubname()
{
    return tfinmatch() ? "igteam89" : "feflow89";
}

void gototeamhub()
{
    gotoscreen(teamhubname());
}

void showteambackground(ScreenRecord* page)
{
    if (!tfinmatch())
        return;
    showboxovermatch(findobjectnamed(page, "back"));
}

int hasunsavedteamwork()
{
    return issavepending() || issheetchanged() ? 1 : 0;
}

void teampagesavecallback(void* argument)
{
    saveteamlistshadows();
    clearteamedits();
    // Removes itself as the callback, so that it runs once for the save that installed it.
    setmessagecallback(argument, nullptr);
}

// ---- the hub ------------------------------------------------------------------------------------

void setteamreturnscreen(const char* screen)
{
    // Cut to 15 characters and the terminator; a null screen gives an empty name.
    std::snprintf(hub.returnscreen, sizeof hub.returnscreen, "%s", screen ? screen : "");
}

const char* getteamreturnscreen()
{
    return hub.returnscreen;
}

int hideifcompetitionlocked(ScreenRecord* screen, const char* object)
{
    // Locked means a competition in format 1 that is over, seen outside the match. The answer is
    // then 1 even when the screen lacks the object.
    if (tfinmatch() || !getcompetition() || getcompetitionformat() != 1 || !iscompetitionover())
        return 0;
    if (LayoutObject* o = findobjectnamed(screen, object))
        hideobject(o);
    return 1;
}

void setteamhubbuttons(ScreenRecord* hubscreen)
{
    const int32_t notfirst = getcurrentset() != 0 ? 1 : 0;
    // These pages open just while the first set is current: set 2, for example, makes notfirst 1
    // and disables their buttons. The type is checked because the call is meant for text buttons.
    for (const char* name : {"b001", "b004", "b005"})
        if (LayoutObject* o = findobjectnamed(hubscreen, name); o && o->type == TEXTBUTTON_TYPE)
            settextbuttondisabled(o, notfirst);
    int32_t editor = notfirst;
    // Outside the match b003 opens the player editor, which is also barred during a running
    // tournament and in a classic match. In the match it opens the marking page, where the set
    // alone counts.
    if (!tfinmatch())
        editor = editor || (iscompetitionrunning() == 1 && istournamentgame(gametype)) ||
                 gametype == GAMETYPE_CLASSICMATCH;
    if (LayoutObject* o = findobjectnamed(hubscreen, "b003"); o && o->type == TEXTBUTTON_TYPE)
        settextbuttondisabled(o, editor);
}

int getteamhubsetup()
{
    return hub.setup;
}

void teamhubenter(ScreenRecord* screen)
{
    if (tfinmatch())
        tfhubentermatch(screen);
    else
        tfhubenterfrontend(screen);
}

void teamhubtick(ScreenRecord* screen)
{
    if (!tfinmatch())
        animatemascot(screen);
}

void teamhubmessage(ScreenRecord* screen, int32_t code, void* param)
{
    switch (code) {
    case FEMSG_SELECT:
        // Escape leaves the hub in the match and commits nothing on the way; elsewhere it merely
        // takes the overlay down.
        if (param && *static_cast<const uint8_t*>(param) == TF_KEY_ESCAPE) {
            setlinkwaitoverlay(0);
            if (tfinmatch()) {
                hub.setup = 0;
                endfebackground(1);
                if (iggetforced())
                    igclosemenu();
                else
                    gotoreturnscreen();
            }
        }
        return;
    case FEMSG_COMMAND:
        if (param && hasunsavedteamwork()) {
            hub.command = *static_cast<const int32_t*>(param);
            askteamquestion(screen, ANSWER_TEAMCOMMAND, TEXT_TEAMLEAVE, 0);
        } else if (param) {
            restartgametype(tfcleanup, *static_cast<const int32_t*>(param));
        }
        return;
    case ANSWER_TEAMCOMMAND:
        hub.setup = 0;
        selectmanagedteam(screen, 0);
        restartgametype(tfcleanup, hub.command);
        return;
    case ANSWER_TEAMRESET:
        resetteamedits(getmanagedteamid());
        selectmanagedteam(screen, 0);
        return;
    case ANSWER_TEAMRESETALL:
        resetalledits();
        selectmanagedteam(screen, 0);
        return;
    case ANSWER_TEAMSAVE:
        saveteamedits();
        backupsheets();
        return;
    default:
        break;
    }
    const uint32_t name = tfobjectname(code, param);
    static const uint32_t pagebuttons[6] = {fourcc("b000"), fourcc("b001"), fourcc("b002"),
                                            fourcc("b003"), fourcc("b004"), fourcc("b005")};
    // The position in the list is the page index for tfhubpage. A message that is no click has
    // name 0, which equals none of the names.
    for (int i = 0; i < 6; i++)
        if (name == pagebuttons[i]) {
            tfhubpage(i);
            return;
        }
    switch (name) {
    case fourcc("lb00"):
    case fourcc("lb01"):
        selectmanagedteam(screen, static_cast<const LayoutObject*>(param)->name == fourcc("lb00") ? -1 : 1);
        showteamtitle(screen);
        break;
    case fourcc("lb02"):
    case fourcc("lb03"):
        steptacticset(static_cast<const LayoutObject*>(param)->name == fourcc("lb02") ? -1 : 1);
        showteamtitle(screen);
        // The buttons depend on the current set, so they are updated after the step.
        setteamhubbuttons(screen);
        break;
    case fourcc("tmf0"):
        tfaskresetall(screen, HUBFRAME, nullptr);
        break;
    case fourcc("tmf1"):
        tfaskresetteam(screen, HUBFRAME, nullptr);
        break;
    case fourcc("tmf2"):
        if (iscompetitionteam()) {
            backupsheets();
            stopmascot();
            gotoscreen("feflow42");
        } else {
            tfasknotice(screen);
        }
        break;
    case fourcc("gobk"):
        tfleavehub();
        break;
    case fourcc("gofd"):
        // Forward keeps the work where gobk just leaves: the sheet is committed, then in the match
        // the swaps, and leaving comes last because it closes the menu or changes the screen.
        tfcommitifchanged();
        if (tfinmatch())
            aicommitswaps(getmanagedteam());
        tfleavehub();
        break;
    default:
        break;
    }
}
