/*
 * Keeps one mark for each entry of the team list and cycles it when a row of an eight-row window
 * over that list is chosen. Entering loads the list, measures the names and draws everything; a
 * chosen row changes a mark and redraws, a hovered row only previews its team, and the scroll bar
 * moves the window. All of this works on one state record that outlives the screen, so the marks
 * are still there on a return. On the way to the entrants' screen the marks are copied to the
 * hand-over table before newtournament runs.
 */
#include "fe/screens/barcommands.h"
#include "fe/screens/tourchoice.h"

#include <cstdio>
#include <cstring>

#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/festrings.h"
#include "fe/engine/objectcore.h"
#include "fe/objects/animation.h"
#include "fe/objects/buttons.h"
#include "fe/objects/label.h"
#include "fe/objects/scrollbar.h"
#include "fe/screens/compstate.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/laterscreens.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teammodel.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/tourscreens.h"

namespace {

constexpr int CHOICE_ROWS = 8;
constexpr int CHOICE_NAMEWIDTH = 120;
constexpr int TEXT_TAKENCOUNT = 4589;
constexpr int TEXT_ALLTAKEN = 4323;
constexpr int TEXT_NOPLAYERTEAM = 4391;
constexpr int32_t CHOICE_DELAY = 0x64656C79;  // 'dely': a row hovered past its delay

struct TourChoiceState {
    // Filled by starttournament only, so later changes of the marks do not reach it until that
    // runs again.
    HandOverRecord handover[HANDOVER_RECORDS];
    uint8_t marks[TOURMARKS];
    // Set where the upper-case full name fits a row. It is worked out on entry, so scrolling needs
    // no measuring.
    uint8_t namefits[TOURMARKS];
    // The entry last chosen. Hovering shows another team in the panel without moving this, so
    // history and management open for the last choice.
    int current;
    // The list entry in row 0: with 5 here, row 2 shows entry 7.
    int firstvisible;
    int taken;     // marks 1 and 2
    int players;   // mark 1
};
TourChoiceState choice;

// Counts afresh from the marks instead of adjusting the totals, so it must run after every change
// of a mark. Marks of 1, 2 and 0 give taken 2 and players 1.
void recountchoice()
{
    choice.taken = choice.players = 0;
    for (int e = 0; e < TOURMARKS; e++) {
        choice.taken += choice.marks[e] != TOURMARK_NONE;
        choice.players += choice.marks[e] == TOURMARK_PLAYER;
    }
}

// The name a row shows: the full name when it fits the row, else the
// medium name, in upper case.
void choicerowname(int entry, const TeamInfo& team, char* out, size_t size)
{
    // The extra byte leaves room for the terminator when a name fills its whole database field.
    char full[sizeof team.fullname + 1], medium[sizeof team.medname + 1];
    upperteamname(full, team.fullname, sizeof team.fullname);
    upperteamname(medium, team.medname, sizeof team.medname);
    std::snprintf(out, size, "%s", choice.namefits[entry] ? full : medium);
}

void measurechoicenames(ScreenRecord* screen)
{
    // All names are measured in the font of the first row, or in font 1 when that row is not
    // found.
    const LayoutObject* row = findobjectnamed(screen, "tm00");
    const int font = row ? objectfont(row) : 1;
    for (int e = 0; e < TOURMARKS; e++) {
        TeamInfo team;
        choice.namefits[e] = 0;
        if (e >= getteamcount() || !dbgetteam(&team, getteamid(e)))
            continue;
        char full[sizeof team.fullname + 1];
        upperteamname(full, team.fullname, sizeof team.fullname);
        // The comparison is strict: a name exactly 120 wide counts as too wide and its row takes
        // the medium name.
        choice.namefits[e] = textwidthinfont(full, font) < CHOICE_NAMEWIDTH;
    }
}

void showchoicepanel(ScreenRecord* screen, int entry)
{
    const int id = getteamid(entry);
    TeamInfo team;
    if (LayoutObject* name = findobjectnamed(screen, "ttnm"); name && dbgetteam(&team, id)) {
        fitteamname(name, &team, TEAMNAME_FITWIDTH);
        settextcolourof(name, choice.marks[entry] != TOURMARK_NONE ? 1 : 0);
    }
    // The panel is addressed as side 2 of the shared team panel code.
    setupteampanel(screen, 2, id);
    loadflagpicture(findobjectnamed(screen, "tmfg"), getflagpicture(id));
}

void drawchoicerows(ScreenRecord* screen)
{
    char name[8];
    for (int i = 0; i < CHOICE_ROWS; i++) {
        const int e = choice.firstvisible + i;
        const bool listed = e < getteamcount();
        // A row past the end of the list counts as unmarked and gets an empty text, which clears
        // what an earlier draw left there.
        const int mark = listed ? int(choice.marks[e]) : int(TOURMARK_NONE);
        std::snprintf(name, sizeof name, "tm%02d", i);
        if (LayoutObject* row = findobjectnamed(screen, name)) {
            TeamInfo team;
            char text[48] = "";
            if (listed && dbgetteam(&team, getteamid(e)))
                choicerowname(e, team, text, sizeof text);
            settextbuttontext(row, text);
            // A taken team's row stands out.
            settextcolourof(row, mark != TOURMARK_NONE ? 1 : 0);
        }
        std::snprintf(name, sizeof name, "tc%02d", i);
        setobjectshown(findobjectnamed(screen, name), mark == TOURMARK_PLAYER);
        std::snprintf(name, sizeof name, "tt%02d", i);
        setobjectshown(findobjectnamed(screen, name), mark == TOURMARK_COMPUTER);
    }
}

void drawchoiceflags(ScreenRecord* screen)
{
    char name[8];
    for (int i = 0; i < CHOICE_ROWS; i++) {
        std::snprintf(name, sizeof name, "stf%d", i);
        LayoutObject* flag = findobjectnamed(screen, name);
        if (!flag || flag->type != ANIMATION_TYPE)
            continue;
        const int e = choice.firstvisible + i;
        if (e >= getteamcount()) {
            blankanimation(flag);
            continue;
        }
        showanimation(flag);
        setanimframe(flag, 0, getflagpicture(getteamid(e)));
    }
}

void drawchoicecount(ScreenRecord* screen)
{
    if (LayoutObject* label = findobjectnamed(screen, "nopl"))
        setobjecttextid(label, TEXT_TAKENCOUNT);
    LayoutObject* count = findobjectnamed(screen, "nopn");
    // The number is hidden at zero; the label beside it stays.
    if (choice.taken == 0) {
        setobjectshown(count, false);
    } else if (count) {
        char text[8];
        std::snprintf(text, sizeof text, "%i", choice.taken);
        setobjectshown(count, true);
        setobjecttext(count, text);
    }
    if (LayoutObject* box = findobjectnamed(screen, "nptx"))
        invalidateobject(box);
}

void showchoiceinfo(int text)
{
    showinfotexts(getfetextbyid(text), nullptr, nullptr);
    gotoscreen("feflow86");
}

// A row chosen: its entry's mark goes round 0, 1, 2, 0 while fewer than 32
// teams are taken; a taken team can always go round.
void choosechoicerow(ScreenRecord* screen, int row)
{
    const int e = choice.firstvisible + row;
    if (e < 0 || e >= getteamcount() || e >= TOURMARKS)
        return;
    uint8_t& mark = choice.marks[e];
    // The limit stops unmarked teams only. With 32 taken, a mark of 1 still becomes 2 and leaves
    // 32 taken, and a mark of 2 becomes 0, which frees a place.
    if (choice.taken >= TOURMAXTAKEN && mark == TOURMARK_NONE) {
        showchoiceinfo(TEXT_ALLTAKEN);
        return;
    }
    choice.current = e;
    mark = uint8_t(mark == TOURMARK_NONE ? TOURMARK_PLAYER : mark == TOURMARK_PLAYER ? TOURMARK_COMPUTER : TOURMARK_NONE);
    // The recount comes before the drawing because drawchoicecount shows its total.
    recountchoice();
    drawchoiceflags(screen);
    showchoicepanel(screen, e);
    drawchoicerows(screen);
    drawchoicecount(screen);
}

// Takes a packed name apart, first character in the top byte. "tm07" gives 7; "tm08" and names of
// another form give -1.
int choicerownumber(uint32_t name)
{
    const char c0 = char(name >> 24), c1 = char(name >> 16), c2 = char(name >> 8), c3 = char(name);
    if (c0 != 't' || c1 != 'm' || c2 < '0' || c2 > '9' || c3 < '0' || c3 > '9')
        return -1;
    const int n = (c2 - '0') * 10 + (c3 - '0');
    return n < CHOICE_ROWS ? n : -1;
}

// Takes over list entries 0 to 39. Entry 3 with mark 1 becomes a record of its team id, 0, 1 and
// 3.
void starttournament()
{
    for (int i = 0; i < HANDOVER_RECORDS; i++)
        choice.handover[i] = HandOverRecord{getteamid(i), 0, choice.marks[i], i};
    newtournament();
}

}  // namespace

HandOverRecord* gethandover()
{
    return choice.handover;
}

// Hands out the live array, not a copy. The totals follow a write through it only at the next
// recountchoice, which entering the screen runs.
uint8_t* gettourmarks()
{
    return choice.marks;
}

int gettourcurrententry()
{
    return choice.current;
}

void tourchoiceenter(ScreenRecord* screen)
{
    loadtourteamlist();
    // Marks are cleared on a first entry only; coming back from another screen keeps them.
    if (taketourfirstentry()) {
        std::memset(choice.marks, 0, sizeof choice.marks);
        std::memset(choice.handover, 0, sizeof choice.handover);
        choice.current = 0;
    }
    recountchoice();
    measurechoicenames(screen);
    clearcompetitionview();
    // Entering this screen also ends the running state of a tournament and gives the draw screens
    // their redraws back.
    resettourscreens();
    // The list just loaded may be shorter than the one the entry was chosen from.
    if (choice.current >= getteamcount())
        choice.current = 0;
    showchoicepanel(screen, choice.current);
    choice.firstvisible = 0;
    if (LayoutObject* bar = findobjectnamed(screen, "sbar"); bar && bar->type == SCROLLBAR_TYPE) {
        // The largest position still fills the window: 20 teams give 12, which shows entries 12 to
        // 19. Eight teams or fewer give 0.
        setscrollbarmax(bar, getteamcount() > CHOICE_ROWS ? getteamcount() - CHOICE_ROWS : 0);
        setscrollbarpos(bar, 0);
    }
    drawchoicerows(screen);
    drawchoiceflags(screen);
    drawchoicecount(screen);
    startmascot(screen);
    setpopupowner(screen);
}

void tourchoicetick(ScreenRecord* screen)
{
    animatemascot(screen);
}

void tourchoicemessage(ScreenRecord* screen, int32_t code, void* param)
{
    switch (code) {
    case ANSWER_QUIT:
        quitfromscreen();
        return;
    case FEMSG_COMMAND:
        restartgametype(stopmascot, *static_cast<const int32_t*>(param));
        return;
    default:
        break;
    }
    // A row takes nearly any message as a choice, so a highlight or a held mouse has to be dropped
    // here or it would change the mark.
    if (!param || code == FEMSG_MOUSEHELD || code == FEMSG_LINKFRAME || code == FEMSG_HIGHLIGHT)
        return;
    const auto* o = static_cast<const LayoutObject*>(param);
    // This must come before the row choice below, or resting on a row would cycle its mark.
    if (code == CHOICE_DELAY) {
        if (const int row = choicerownumber(o->name); row >= 0 && choice.firstvisible + row < getteamcount())
            showchoicepanel(screen, choice.firstvisible + row);
        return;
    }
    if (const int row = choicerownumber(o->name); row >= 0) {
        choosechoicerow(screen, row);
        return;
    }
    switch (o->name) {
    case fourcc("sbar"):
        choice.firstvisible = getscrollbarpos(o);
        drawchoicerows(screen);
        drawchoiceflags(screen);
        break;
    case fourcc("fe18"):
        // The tournament does not start without at least one team under a player's control.
        if (choice.players == 0) {
            showchoiceinfo(TEXT_NOPLAYERTEAM);
            break;
        }
        stopmascot();
        // The tournament is made before the change of screen, because "feflow18" lists its
        // entrants on entry.
        starttournament();
        gotoscreen("feflow18");
        break;
    case fourcc("fe28"):
        stopmascot();
        setbackscreen("feflow11");
        sethistoryteam(choice.current);
        gotoscreen("feflow28");
        break;
    case fourcc("fe42"):
        gotoscreen("feflow42");
        break;
    case fourcc("fe89"):
        stopmascot();
        setteamreturnscreen("feflow11");
        setmanagedteam(getteamid(choice.current));
        gotoscreen("feflow89");
        break;
    case fourcc("fe06"):
        stopmascot();
        gotoscreen("feflow06");
        break;
    default:
        barcommand(screen, o->name, "feflow11", stopmascot);
        break;
    }
}
