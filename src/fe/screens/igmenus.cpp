// The in-match menus reached from the pause menu: the scorers and fouls
// summaries, the camera choice, the practice settings, the controller
// selection, the chat line and the yes/no pop-up.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "db/database.h"
#include "fe/engine/screens.h"
#include "fe/objects/box.h"
#include "fe/objects/chatbox.h"
#include "fe/objects/panels.h"
#include "fe/objects/practice.h"
#include "fe/objects/textmenu.h"
#include "fe/screens/igscreens.h"
#include "fe/screens/igscreensint.h"
#include "fe/screens/popups.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/sidecursors.h"
#include "lib/core/timer.h"
#include "lib/window/input.h"
#include "match/igstops.h"
#include "match/matchloop.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/practice.h"
#include "present/camera.h"
#include "present/matchframe.h"
#include "present/replay.h"
#include "shell/langstrings.h"

namespace {

// The enter handlers fill this state and the message handlers read it later, so it lasts between
// screens. It holds one set of values for whichever menu is open.
struct IgMenusState {
    int32_t camerauser;      // the main camera was in a user view when the pause menu opened
    int32_t cameraentry;     // the view found when the camera screen opened
    // Least outfield counts for the two practice sides, set by igderivepracticesizes and used as
    // the lower bound by igstepcount. Switching the computer's keeper on can lift attackmin above
    // the derived value until the next derivation.
    int32_t attackmin, defendmin;
};
IgMenusState igm;

// The result can be null, and each caller tests it, so camera work is skipped when there is no
// main camera.
CameraRecord* igmenucamera()
{
    return matchpresentcalls().getmaincamera();
}

// ---- the summaries ---

constexpr int IGSUMMARY_CARDS = 9;

// One row split over three lists. The time and name are held here, while team points at text owned
// by the language strings or the team record and is not to be freed.
struct IgLogLine {
    char time[24];
    char name[TEXTMENU_STORE];
    const char* team;
};

const char* igsummaryteam(int side)
{
    if (matchstate.gametype == GAMETYPE_PRACTICE)
        return getlangstring(side == 0 ? 573 : 249);
    return igteamname(side);
}

void igplayername(char* out, size_t size, int side, uint32_t squadindex)
{
    // An index of MATCHSQUAD or more gives an empty name instead of reading past the squad. The
    // zeroed buffer is one byte longer than the record's field, so a name that fills the field
    // still ends in a zero.
    const PlayerInfo* p = squadindex < uint32_t(MATCHSQUAD) ? matchstate.teamsetup[side].players[squadindex] : nullptr;
    char name[DB_PLAYERNAME + 1] = {};
    if (p)
        std::memcpy(name, p->name, DB_PLAYERNAME);
    std::snprintf(out, size, "%s", name);
}

void igsummarytime(char* out, size_t size, int32_t logged)
{
    // The log holds time in the match's own period lengths, which igdisplayseconds scales to a
    // football clock. With a first period of 300, a goal at 100 becomes 100 * 2700 / 300 = 900
    // seconds and reads 15:00.
    const int32_t shown = igdisplayseconds(logged, matchstate.periods, 6);
    std::snprintf(out, size, "%02d:%02d", int(shown / 60), int(shown % 60));
}

// One line of a log entry; false when the entry is not shown.
bool igsummaryline(bool goals, uint32_t i, IgLogLine* line)
{
    *line = {};
    uint8_t flags;
    uint32_t squadindex;
    int32_t time;
    if (goals) {
        const GoalLogEntry& g = matchstate.goallog[i];
        flags = g.flags;
        squadindex = g.squadindex;
        time = g.time;
    } else {
        const CardLogEntry& c = matchstate.cardlog[i];
        flags = c.flags;
        squadindex = c.squadindex;
        time = c.time;
    }
    // Bit 0 of the flags is the player's side in both logs, and it selects the squad his name is
    // read from.
    const int side = flags & 1;
    if (goals && (flags & GOALLOG_SHOOTOUT)) {
        // A shoot-out kick that went into its own goal is no goal to list.
        if (flags & GOALLOG_OWNGOAL)
            return false;
        std::snprintf(line->time, sizeof line->time, " ");
    } else {
        igsummarytime(line->time, sizeof line->time, time);
    }
    char name[DB_PLAYERNAME + 1];
    igplayername(name, sizeof name, side, squadindex);
    int teamside = side;
    const char* note = nullptr;
    if (goals && (flags & GOALLOG_OWNGOAL)) {
        note = getlangstring(2015);
        // The scorer's name still comes from his own squad, but the team column names the side
        // that gained: an own goal by side 0 is listed under side 1.
        teamside = 1 - side;
    } else if (goals && (flags & GOALLOG_FLAG)) {
        note = getlangstring(73);
    }
    if (note)
        std::snprintf(line->name, sizeof line->name, "%s %s", name, note);
    else
        std::snprintf(line->name, sizeof line->name, "%s", name);
    line->team = igsummaryteam(teamside);
    return true;
}

bool igsummarygoals(ScreenRecord* screen)
{
    // The scorers and fouls screens share their enter, scroll and message code, and the record's
    // name alone decides which log is shown.
    return std::strcmp(screen->name, "IGSCSUM") == 0;
}

// The fouls summary's cards follow the rows shown: red for a dismissal,
// yellow for a caution, none below the log's end.
void igcolourcards(ScreenRecord* screen)
{
    LayoutObject* list = findobjectnamed(screen, "lst1");
    const int32_t top = list && list->type == TEXTMENU_TYPE ? gettextmenutop(list) : 0;
    const uint32_t count = std::min<uint32_t>(matchstate.cardcount, CARDLOGSIZE);
    for (int row = 0; row < IGSUMMARY_CARDS; row++) {
        // The buffer holds "crd1" to "crd9" and the ending zero. A tenth card would need a longer
        // one.
        char name[5];
        std::snprintf(name, sizeof name, "crd%d", row + 1);
        LayoutObject* card = findobjectnamed(screen, name);
        if (!card)
            continue;
        // With the list scrolled to row 2 and five cards logged, boxes 1 to 3 take entries 2 to 4
        // and the other six are hidden.
        const uint32_t entry = uint32_t(top + row);
        const bool shown = entry < count;
        card->state = uint8_t(shown ? card->state & ~OBJSTATE_HIDDEN : card->state | OBJSTATE_HIDDEN);
        if (shown && card->type == BOX_TYPE)
            reinterpret_cast<BoxObject*>(card)->fill =
                (matchstate.cardlog[entry].flags & CARDLOG_SENDINGOFF) ? 0xFFFF0000u : 0xFFFFFF00u;
        card->state |= OBJSTATE_REDRAW;
    }
}

void igsummaryenter(ScreenRecord* screen)
{
    igsetupmenuscreen(screen);
    const bool goals = igsummarygoals(screen);
    LayoutObject* lists[3] = {findobjectnamed(screen, "lst1"), findobjectnamed(screen, "lst2"),
                              findobjectnamed(screen, "lst3")};
    for (LayoutObject* l : lists)
        if (l && l->type == TEXTMENU_TYPE) {
            // Emptying the lists first keeps a second visit from adding its rows below those of
            // the first.
            cleartextmenu(l);
            l->state |= OBJSTATE_REDRAW;
        }
    // The lists stop at the log's size, whatever the count says.
    const uint32_t count = goals ? std::min<uint32_t>(matchstate.goalcount, GOALLOGSIZE)
                                 : std::min<uint32_t>(matchstate.cardcount, CARDLOGSIZE);
    for (uint32_t i = 0; i < count; i++) {
        IgLogLine line;
        // Only a shoot-out own goal is skipped, and it is left out of all three lists so they stay
        // level. Cards are not skipped, so row n of the fouls list is entry n of the card log,
        // which igcolourcards relies on.
        if (!igsummaryline(goals, i, &line))
            continue;
        const char* texts[3] = {line.time, line.name, line.team};
        for (int k = 0; k < 3; k++)
            if (lists[k] && lists[k]->type == TEXTMENU_TYPE)
                addtextmenuline(lists[k], 0, texts[k]);
    }
    // The cards come after the filling because their colours depend on the list's top row.
    if (!goals)
        igcolourcards(screen);
}

void igsummaryscroll(ScreenRecord* screen, bool up)
{
    // All three lists take the same step, or a time would stand beside another player's name. The
    // card boxes do not move, so they are coloured again for the entries now beside them.
    for (const char* name : {"lst1", "lst2", "lst3"}) {
        LayoutObject* l = findobjectnamed(screen, name);
        if (!l || l->type != TEXTMENU_TYPE)
            continue;
        if (up)
            scrolltextmenuup(l);
        else
            scrolltextmenudown(l);
        l->state |= OBJSTATE_REDRAW;
    }
    if (!igsummarygoals(screen))
        igcolourcards(screen);
}

}  // namespace

// The summaries' buttons: statistics, fouls, scorers, and the way back.
void igsummarymessage(ScreenRecord* screen, int32_t code, void* param)
{
    // Escape and btn4 both go through igstatsleave, which tells a period's end from a visit out of
    // the pause menu.
    if (igescape(code, param)) {
        igstatsleave();
        return;
    }
    if (!igclicked(code))
        return;
    switch (igobjectname(param)) {
    case fourcc("btn1"):
        gotoscreen("IGSTATS");
        break;
    case fourcc("btn2"):
        gotoscreen("IGFLSUM");
        break;
    case fourcc("btn3"):
        gotoscreen("IGSCSUM");
        break;
    case fourcc("btn4"):
        igstatsleave();
        break;
    // Object names are compared as four-character codes, so a shorter name is filled up with
    // blanks.
    case fourcc("up  "):
        igsummaryscroll(screen, true);
        break;
    case fourcc("down"):
        igsummaryscroll(screen, false);
        break;
    default:
        break;
    }
}

void igscsumenter(ScreenRecord* screen)
{
    igsummaryenter(screen);
}

void igflsumenter(ScreenRecord* screen)
{
    igsummaryenter(screen);
}

// ---- IGCAMERA ---

void ignotecameramode()
{
    const CameraRecord* camera = igmenucamera();
    const int32_t mode = camera ? camgetmode(camera) : -1;
    // The pause menu records this as it opens, before IGCAMERA can change the view, and
    // igswitchview later picks its method by it. Without a camera the mode is -1 and the flag
    // stays off.
    igm.camerauser = mode >= 0 && mode <= 7;
}

namespace {

constexpr int IGCAMERA_VIEWS = 8;

void igmarkview(ScreenRecord* screen, int32_t view)
{
    LayoutObject* o = findobjectnamed(screen, "menu");
    if (!o || o->type != ITEMLIST_TYPE)
        return;
    auto* list = reinterpret_cast<ItemListObject*>(o);
    // The mask has one bit for each row, so view 3 gives 1u << 3 = 8 and only the current view
    // cannot be chosen. A view outside 0 to 7, such as -1 for no camera, disables nothing and
    // keeps the shift in range.
    list->disabled = view >= 0 && view < IGCAMERA_VIEWS ? 1u << view : 0;
    o->state |= OBJSTATE_REDRAW;
}

// Only the menu owner's machine moves the camera; the others follow its
// match.
void igswitchview(int32_t view)
{
    if (!igownsmenu())
        return;
    if (igm.camerauser) {
        setcameraview(view);
    } else if (CameraRecord* camera = igmenucamera()) {
        camsetview(view, camera);
    }
    // The request makes the next igshowstop prepare the menu textures again and mark the whole
    // screen dirty, so the menu is drawn anew over the changed picture.
    igrequestredraw();
    refreshheldframe();
}

}  // namespace

void igcameraenter(ScreenRecord* screen)
{
    igtextfor(screen, "titl", 4423, nullptr);
    const CameraRecord* camera = igmenucamera();
    // Kept so that the back button can undo the views tried here. It is -1 without a camera, and
    // back then leaves the view alone.
    igm.cameraentry = camera ? camgetview(camera) : -1;
    LayoutObject* o = findobjectnamed(screen, "menu");
    if (!o || o->type != ITEMLIST_TYPE)
        return;
    auto* list = reinterpret_cast<ItemListObject*>(o);
    // The layout's own count limits the writes, so a list with fewer than eight rows is not
    // overrun, and a missing array gives no rows.
    const int n = list->items && list->itemcount > 0 ? std::min(list->itemcount, IGCAMERA_VIEWS) : 0;
    // The row number is also the view number that igcameramessage applies, so these texts must
    // stay in the order of the views.
    for (int i = 0; i < n; i++)
        list->items[i] = int16_t(1592 + i);
    list->itemcount = n;
    list->highlighted = -1;
    o->height = int16_t(ITEMLIST_ROW * n);
    if (const LayoutObject* box = findobjectnamed(screen, "box2"))
        o->y = int16_t(box->y + (box->height - o->height) / 2);
    igmarkview(screen, igm.cameraentry);
}

// Choosing a row applies the view at once and keeps the screen open. Forward and Escape leave with
// the view as it is, while back first returns to the view found on entry.
void igcameramessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (igescape(code, param)) {
        igshowscreen(nullptr);
        return;
    }
    if (uint32_t(code) == IGCODE_GMNC && param) {
        const int32_t line = static_cast<const ItemListObject*>(param)->highlighted;
        if (line < 0 || line >= IGCAMERA_VIEWS)
            return;
        setreturnscreen("IGCAMERA");
        igswitchview(line);
        igmarkview(screen, line);
        return;
    }
    if (!igclicked(code))
        return;
    const uint32_t name = igobjectname(param);
    if (name == fourcc("back")) {
        if (igm.cameraentry >= 0)
            igswitchview(igm.cameraentry);
        igshowscreen(nullptr);
    } else if (name == fourcc("forw")) {
        igshowscreen(nullptr);
    }
}

// ---- IGPRACT1, IGPRACT2 ---

void igderivepracticesizes()
{
    // The sizes depend on the drill and on the controllers at each side, so this must run again
    // after either changes. It also overwrites a minimum that the keeper switch had lifted.
    igpracticesizes(getpracticesetup()->drill, countsidecursors(SIDES_LEFT), countsidecursors(SIDES_RIGHT),
                    &igm.attackmin, &igm.defendmin);
}

void igpracticeraise()
{
    igderivepracticesizes();
    PracticeSetup* p = getpracticesetup();
    // Counts already chosen are kept unless they fall below the new least: with a least of 3, a
    // count of 2 becomes 3 and 5 stays.
    p->firstplayers = uint8_t(std::max<int32_t>(p->firstplayers, igm.attackmin));
    p->secondplayers = uint8_t(std::max<int32_t>(p->secondplayers, igm.defendmin));
}

void igpracticechoose(uint32_t drill)
{
    PracticeSetup* p = getpracticesetup();
    // The drill must be stored before the sizes are derived, because igderivepracticesizes reads
    // it from the set-up. Unlike igpracticeraise, this drops both counts to their least and turns
    // both keepers on.
    p->drill = uint8_t(drill);
    igderivepracticesizes();
    p->firstplayers = uint8_t(igm.attackmin);
    p->secondplayers = uint8_t(igm.defendmin);
    p->keeperhuman = 1;
    p->keepercomputer = 1;
}

void igpracticelimits(int32_t* attackmin, int32_t* defendmin)
{
    *attackmin = igm.attackmin;
    *defendmin = igm.defendmin;
}

namespace {

// Every shown value is read back from the set-up, so a handler changes the set-up first and then
// calls this.
void igshowpractice(ScreenRecord* screen)
{
    const PracticeSetup* p = getpracticesetup();
    char text[8];
    std::snprintf(text, sizeof text, "%u", unsigned(p->firstplayers));
    igtextfor(screen, "typ6", 0, text);
    std::snprintf(text, sizeof text, "%u", unsigned(p->secondplayers));
    igtextfor(screen, "typ7", 0, text);
    igtextfor(screen, "ty10", p->keeperhuman ? 105 : 106, nullptr);
    igtextfor(screen, "ty11", p->keepercomputer ? 105 : 106, nullptr);
}

// One step of a count, wrapping between its least and the most.
uint8_t igstepcount(uint8_t count, int step, int32_t least)
{
    const int32_t most = PRACTICE_MAXOUTFIELD;
    // std::clamp needs a low bound no higher than the high one, so the least is limited before it
    // is used as a bound itself.
    least = std::clamp<int32_t>(least, 0, most);
    // With a least of 2, a step down from 2 gives 1 and wraps to the most, and a step up from the
    // most wraps to 2. The sum is signed, so a step below zero is still seen as too small.
    int32_t n = std::clamp<int32_t>(count, least, most) + step;
    if (n > most)
        n = least;
    if (n < least)
        n = most;
    return uint8_t(n);
}

}  // namespace

void igpract1enter(ScreenRecord* screen)
{
    igsetupmenuscreen(screen);
    // Controllers may have changed sides since the last visit, so the minimums are derived again
    // before a button can use them.
    igderivepracticesizes();
    igshowpractice(screen);
}

void igpract1message(ScreenRecord* screen, int32_t code, void* param)
{
    if (igescape(code, param)) {
        igshowscreen(nullptr);
        return;
    }
    if (!igclicked(code))
        return;
    PracticeSetup* p = getpracticesetup();
    switch (igobjectname(param)) {
    case fourcc("btn1"):
        p->firstplayers = igstepcount(p->firstplayers, -1, igm.attackmin);
        break;
    case fourcc("btn2"):
        p->firstplayers = igstepcount(p->firstplayers, 1, igm.attackmin);
        break;
    case fourcc("btn3"):
        p->secondplayers = igstepcount(p->secondplayers, -1, igm.defendmin);
        break;
    case fourcc("btn4"):
        p->secondplayers = igstepcount(p->secondplayers, 1, igm.defendmin);
        break;
    case fourcc("btn5"):
        p->keeperhuman ^= 1;
        break;
    case fourcc("btn6"):
        // A computer keeper needs an attack of two to beat him.
        p->keepercomputer ^= 1;
        // Switching him on lifts the attack's minimum and the count together, so a count of 1
        // becomes 2 and 4 stays. Switching him off only lowers the minimum again, and the count is
        // not reduced.
        if (p->keepercomputer) {
            igm.attackmin = std::max<int32_t>(igm.attackmin, 2);
            p->firstplayers = uint8_t(std::max<int32_t>(p->firstplayers, igm.attackmin));
        } else {
            igderivepracticesizes();
        }
        break;
    case fourcc("forw"):
        gotoscreen("IGPRACT2");
        return;
    case fourcc("back"):
        igshowscreen(nullptr);
        return;
    default:
        return;
    }
    // Only the buttons that changed a setting reach this line, since the others have already
    // returned.
    igshowpractice(screen);
}

void igpract2enter(ScreenRecord* screen)
{
    igsetupmenuscreen(screen);
    // The drill number picks the row, so the rows must follow the drill constants. The columns are
    // the text ids for typ3, typ8 and typ9, and a number above 3 is read as 3.
    static const int32_t labels[4][3] = {{689, 4081, 4082}, {688, 4081, 4082}, {690, 724, 0}, {687, 718, 719}};
    const uint32_t drill = std::min<uint32_t>(getpracticesetup()->drill, 3);
    igtextfor(screen, "typ3", labels[drill][0], nullptr);
    igtextfor(screen, "typ8", labels[drill][1], nullptr);
    igtextfor(screen, "typ9", labels[drill][2], nullptr);
}

void igpract2message(ScreenRecord*, int32_t code, void* param)
{
    // The code is tested before param is read as an object, because for a key message param points
    // at a key record.
    const uint32_t name = igclicked(code) ? igobjectname(param) : 0;
    if (igescape(code, param) || name == fourcc("back")) {
        // The pause menu opens this screen directly for penalties, so going back skips the player
        // counts that the other drills pass through.
        if (getpracticesetup()->drill == PRACTICE_PENALTIES)
            igshowscreen(nullptr);
        else
            gotoscreen("IGPRACT1");
        return;
    }
    if (name != fourcc("forw"))
        return;
    // Free kicks are not watched from the view behind the goal.
    CameraRecord* camera = igmenucamera();
    if (getpracticesetup()->drill == PRACTICE_FREEKICKS && camera && camgetview(camera) == 7)
        camsetview(0, camera);
    // The practice is restarted before igclosemenu lets the match run on. Setting igpracticechosen
    // makes the next pause show the practice menu instead of the choice of drills.
    rplreset();
    restartpractice();
    igpracticechosen = 1;
    igclosemenu();
}

// ---- IGCONSEL, IGCHAT, MESG ---

void igconselmessage(ScreenRecord*, int32_t code, void* param)
{
    if (igescape(code, param) || uint32_t(code) == IGCODE_IGBC)
        igshowscreen(nullptr);
}

void igchatenter(ScreenRecord* screen)
{
    constexpr uint32_t IGCHAT_DRAINTICKS = 100;
    igsetupmenuscreen(screen);
    clearchatbox();
    // The key that opened the chat, and any typed ahead, are not chat.
    const uint32_t start = timerticks.load();
    // The loop ends when no key is left or after 100 ticks, so a repeating key cannot hold it for
    // ever. The unsigned difference stays right when the tick counter wraps, and the audio is
    // served because the loop holds up the normal pass.
    while (getkey() != 0 && timerticks.load() - start < IGCHAT_DRAINTICKS)
        audservice();
}

void igchatmessage(ScreenRecord*, int32_t code, void* param)
{
    // Escape closes the menus altogether here and does not go back to the pause menu.
    if (igescape(code, param))
        igclosemenu();
}

void igmesgenter(ScreenRecord* screen)
{
    confirmpopupenter(screen);
}

void igmesgmessage(ScreenRecord* screen, int32_t code, void* param)
{
    confirmpopupmessage(screen, code, param);
}

// The pause menu's screens ask in "MESG", over themselves: the answer code,
// the value it carries and up to three texts, then the pop-up opens.
void igsetmessagebox(int32_t answer, int32_t value, int32_t text1, int32_t text2, int32_t text3)
{
    setpopuptexts(answer, 0, text1, text2, text3);
    setpopupvalue(value);
    gotoscreen("MESG");
}

void igsetcurrentscreen(ScreenRecord* screen)
{
    setpopupowner(screen);
}
