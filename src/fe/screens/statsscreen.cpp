/*
 * Shows a competition's goals or cards as a scrolling list of players, teams or one team's squad.
 * The page and mode held in `stats` decide the list kind; when that differs from the kind last
 * built, the sorted list is built again, and then nine rows are drawn from firstrow on. Other
 * screens set the team and the return screen before this one opens. After a change of page, mode
 * or team the scroll bar is set last, because its range comes from the row count of the new list.
 */
#include "fe/screens/statsscreen.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/feentry.h"
#include "fe/objects/buttons.h"
#include "fe/objects/label.h"
#include "fe/objects/picture.h"
#include "fe/objects/scrollbar.h"
#include "fe/screens/compstate.h"
#include "fe/screens/mainmenu.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/tourscreens.h"
#include "link/netlink.h"

namespace {

// Rows drawn at once; the scroll range is derived from it too.
constexpr int STATS_ROWS = 9;
constexpr int STATS_HIDDENROWS = 20;  // "t000".."t019" are hidden before a fill
constexpr int STATS_FONT = 4;
constexpr int TEXT_PLAYERHEAD = 348;
constexpr int TEXT_TEAMHEAD = 4359;
constexpr int TEXT_GOALS = 466;
constexpr int TEXT_CARDS = 467;
constexpr const char* STATS_SHAPEDIR = "..\\feflow82\\";
constexpr const char* STATS_PICTURES[5] = {"0000.fsh", "0001.fsh", "0002.fsh", "0003.fsh", "0004.fsh"};

// List kinds: what the list holds now.
enum : int {
    // Equal to no kind wantedkind can give, so storing it forces the next fill to build the list
    // again.
    KIND_NONE = -1,
    KIND_SCORERS = 0,     // all players, goals
    KIND_BOOKED = 1,      // all players, cards
    KIND_TEAMGOALS = 2,
    KIND_TEAMCARDS = 3,
    KIND_SQUADGOALS = 4,  // one team's players
    KIND_SQUADCARDS = 5,
};

// page is 0 for goals and 1 for cards; mode is 0 for all players, 1 for teams and 2 for one team.
// rowcount belongs to the list named by listkind, so the two change together in buildlist.
struct StatsScreen {
    int page, mode, firstrow, rowcount, listkind;
    int32_t team;
    // Place of `team` in the friendly team list, where stepteam starts its search.
    int teamindex;
    char returnscreen[SCREENNAME_SIZE];
    const char* background;
} stats = {0, 0, 0, 0, KIND_NONE, 0, 0, "feflow20", STATS_PICTURES[0]};

uint32_t shape(const char* name)
{
    return makefourcc(name);
}

bool goalspage()
{
    return stats.page == 0;
}

int wantedkind()
{
    // Depends on the enum's order, goals even and cards odd: mode 1 on the cards page gives 1 * 2
    // + 1 = 3, KIND_TEAMCARDS.
    return stats.mode * 2 + (goalspage() ? 0 : 1);
}

bool isteamlist(int kind)
{
    return kind == KIND_TEAMGOALS || kind == KIND_TEAMCARDS;
}

// The leading entries of the sorted list that have anything to count; the
// count ends with the list when every entry has.
int countleading(int n, bool goals)
{
    // Works only because the list is sorted with the zero entries last: goals of 3, 1, 0, 0 give
    // 2. A failed read ends the count as well.
    int count = 0;
    for (PlayerStats st; count < n && getlistedplayerstats(count, &st); count++)
        if (goals ? st.goals == 0 : st.cautions + st.sendoffs == 0)
            break;
    return count;
}

// The lists of all players are cut down to those with something to count, while team and squad
// lists keep their zero entries. The sorted list itself is held by the competition code and read
// back by index in fillrow.
void buildlist(int kind)
{
    switch (kind) {
    case KIND_SCORERS:
        stats.rowcount = countleading(listcompetitionplayers(3, 0), true);
        break;
    case KIND_BOOKED:
        stats.rowcount = countleading(listcompetitionplayers(4, 0), false);
        break;
    case KIND_TEAMGOALS:
        stats.rowcount = listcompetitionteams(8);
        break;
    case KIND_TEAMCARDS:
        stats.rowcount = listcompetitionteams(9);
        break;
    case KIND_SQUADGOALS:
        stats.rowcount = listcompetitionplayers(3, stats.team);
        break;
    default:
        stats.rowcount = listcompetitionplayers(4, stats.team);
        break;
    }
    stats.listkind = kind;
}

void addtext(LayoutObject* row, int x, const char* text, int colour, int hilite, int align = 0)
{
    // Zeroed first, so the members not set here, such as textid, hold 0. A text longer than the
    // item's buffer is cut.
    PictureTextItem t{};
    t.x = x;
    t.align = align;
    t.font = STATS_FONT;
    t.colour = colour;
    t.hilitecolour = hilite;
    std::snprintf(t.text, sizeof t.text, "%s", text);
    addpicturetext(row, &t);
}

void addtextid(LayoutObject* row, int x, int textid, int align)
{
    PictureTextItem t{};
    t.x = x;
    t.align = align;
    t.font = STATS_FONT;
    t.colour = t.hilitecolour = 6;
    // The item holds 16 bits, so a text id must fit in int16_t.
    t.textid = int16_t(textid);
    addpicturetext(row, &t);
}

// Uses colours 0 and 1 like the names in fillrow, so a highlighted row changes as a whole.
void addnumber(LayoutObject* row, int x, int value)
{
    PictureNumberItem n{};
    n.x = x;
    n.value = value;
    n.font = STATS_FONT;
    n.colour = 0;
    n.hilitecolour = 1;
    addpicturenumber(row, &n);
}

void addshape(LayoutObject* row, int x, const char* name)
{
    PictureShapeItem s{};
    s.x = x;
    s.shape = shape(name);
    addpictureshape(row, &s);
}

// Lays out two shape and number pairs: from x 310 the yellow card is at 310 with its count at 313,
// the red one at 330 with its count at 333.
void addcards(LayoutObject* row, int x, int yellow, int red)
{
    addshape(row, x, "yell");
    addnumber(row, x + 3, yellow);
    addshape(row, x + 20, "red ");
    addnumber(row, x + 23, red);
}

// The field may lack a terminator, so the search stops at its size. The view borrows the record's
// storage.
std::string_view field(const char* text, size_t size)
{
    return std::string_view(text, strnlen(text, size));
}

void teamname(int id, char* out, size_t size)
{
    TeamInfo team;
    const bool known = dbgetteam(&team, id) != 0;
    const std::string_view name = known ? field(team.fullname, sizeof team.fullname) : std::string_view();
    std::snprintf(out, size, "%.*s", int(name.size()), name.data());
}

// One row's items; the entry's team, 0 when there is none at that place.
int fillrow(LayoutObject* row, int p)
{
    // Used for the player's name and then the team's; addtext copies the text into its own item,
    // so reuse is fine.
    char name[48];
    const int kind = stats.listkind;
    if (isteamlist(kind)) {
        TeamSummary t;
        // The goals list of teams is read from its end: with 32 rows, place 0 reads entry 31. The
        // cards list is read from the front.
        if (!getteamsummary(goalspage() ? stats.rowcount - 1 - p : p, &t))
            return 0;
        addtext(row, 0, t.name, 0, 1);
        if (kind == KIND_TEAMGOALS)
            addnumber(row, 310, t.goals);
        else
            addcards(row, 310, t.yellowcards, t.redcards);
        return t.team;
    }
    PlayerStats st;
    if (!getlistedplayerstats(p, &st))
        return 0;
    PlayerInfo player;
    const bool known = dbgetplayer(&player, st.id) != 0;
    const std::string_view pname = known ? field(player.name, sizeof player.name) : std::string_view();
    std::snprintf(name, sizeof name, "%.*s", int(pname.size()), pname.data());
    addtext(row, 0, name, 0, 1);
    // The lists of all players need a team column at 200, which moves the figures from 310 to 370.
    switch (kind) {
    case KIND_SCORERS:
        teamname(st.team, name, sizeof name);
        addtext(row, 200, name, 0, 1);
        addnumber(row, 370, st.goals);
        break;
    case KIND_BOOKED:
        teamname(st.team, name, sizeof name);
        addtext(row, 200, name, 0, 1);
        addcards(row, 370, st.cautions, st.sendoffs);
        break;
    case KIND_SQUADGOALS:
        addnumber(row, 310, st.goals);
        break;
    default:
        addcards(row, 310, st.cautions, st.sendoffs);
        break;
    }
    return st.team;
}

void fillheader(ScreenRecord* screen)
{
    LayoutObject* head = findobjectnamed(screen, "h000");
    if (!head || head->type != PICTURE_TYPE)
        return;
    clearpictureitems(head);
    const int kind = stats.listkind;
    const bool players = !isteamlist(kind);
    addtextid(head, 0, players ? TEXT_PLAYERHEAD : TEXT_TEAMHEAD, 0);
    const bool wide = kind == KIND_SCORERS || kind == KIND_BOOKED;
    // The heading stands 8 right of the figures for goals and 18 right for cards, whose two pairs
    // take more room: 370 gives 378 or 388, and 310 gives 318 or 328.
    addtextid(head, goalspage() ? (wide ? 378 : 318) : (wide ? 388 : 328), goalspage() ? TEXT_GOALS : TEXT_CARDS, 2);
}

// A team takes part when it is among the first 32 of the competition's list.
bool isincompetition(int team)
{
    const uint16_t* ids = nullptr;
    const int n = tourteamlist(&ids);
    for (int i = 0; i < n && i < 32; i++)
        if (ids[i] == team)
            return true;
    return false;
}

// Loads the tournament's team list again after statsenter loaded the friendly one. This screen has
// no leave handler in the table, so the ways out that need it call it themselves.
void statscleanup()
{
    loadtourteamlist();
    stopmascot();
}

// Steps the team of the third mode to the next team of the 40 that takes
// part; after a whole turn without one the team stays.
void stepteam(ScreenRecord* screen, int by)
{
    int index = stats.teamindex;
    for (int tries = 0; tries < FRIENDLY_TEAMS; tries++) {
        // Adding the team count keeps the remainder from going negative: index 0 stepped by -1
        // gives 39 of 40.
        index = (index + by + FRIENDLY_TEAMS) % FRIENDLY_TEAMS;
        if (isincompetition(getteamid(index))) {
            stats.teamindex = index;
            // The kind stays the same when only the team changes, so without this the fill would
            // keep the former team's squad list.
            stats.listkind = KIND_NONE;
            stats.team = getteamid(index);
            refreshstats(screen, stats.page);
            // Follows the refresh because it needs the new team's row count.
            setstatsscrollbar(screen);
            return;
        }
    }
}

}  // namespace

// Only stores the id. statsenter drops the old list and looks up the matching team index.
void setstatsteam(int32_t teamid)
{
    stats.team = teamid;
}

// Also chooses the background: by the competition format, and for format 2 by the stage page code.
// Returning to "feflow35" uses the first picture whatever the format.
void setstatsreturnscreen(const char* name)
{
    const char* picture = nullptr;
    const int format = getcompetitionformat();
    if (format == 1 || (name && std::strcmp(name, "feflow35") == 0)) {
        picture = STATS_PICTURES[0];
    } else if (format == 2) {
        switch (getgrouppagecode()) {
        case 43:
        case 44: picture = STATS_PICTURES[2]; break;
        case 45: picture = STATS_PICTURES[1]; break;
        case 46: picture = STATS_PICTURES[4]; break;
        case 47: picture = STATS_PICTURES[3]; break;
        default: break;
        }
    }
    // No match leaves the earlier background in place.
    if (picture) {
        stats.background = picture;
        if (ScreenRecord* screen = findscreen("feflow82"))
            for (const char* object : {"back", "tmhb"})
                showpictureinbox(findobjectnamed(screen, object), STATS_SHAPEDIR, picture);
    }
    // A null name is stored as an empty one, and a long name is cut to the buffer.
    std::snprintf(stats.returnscreen, sizeof stats.returnscreen, "%s", name ? name : "");
}

void fillstatspage(ScreenRecord* screen, int page)
{
    // Must come first, as wantedkind and the headings below read the page from here.
    stats.page = page;
    // All the rows are hidden first and only filled ones shown again, so a short list leaves no
    // old rows on screen.
    for (int i = 0; i < STATS_HIDDENROWS; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "t%03i", i);
        setobjectshown(findobjectnamed(screen, name), false);
    }
    // Scrolling keeps the kind, so it redraws from the list already built.
    if (stats.listkind != wantedkind())
        buildlist(wantedkind());
    for (int i = 0; i < STATS_ROWS; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "t%03i", i);
        LayoutObject* row = findobjectnamed(screen, name);
        if (!row || row->type != PICTURE_TYPE)
            continue;
        clearpictureitems(row);
        // firstrow 5 and screen row 3 show list entry 8.
        const int p = stats.firstrow + i;
        if (p >= stats.rowcount)
            continue;
        const int team = fillrow(row, p);
        invalidateobject(row);
        showobject(row);
        // Players' teams are highlighted in the lists that mix teams. In a squad list every row
        // has the same team, so a highlight would tell nothing.
        if (stats.listkind <= KIND_TEAMCARDS && ishumanteam(team))
            selectpicture(row);
        else
            deselectpicture(row);
    }
    fillheader(screen);
    if (LayoutObject* title = findobjectnamed(screen, "0000"))
        setlabeltextid(title, goalspage() ? TEXT_GOALS : TEXT_CARDS);
}

void showstatsmode(ScreenRecord* screen, int mode)
{
    static const char* const buttons[3] = {"mbt0", "mbt1", "mbt2"};
    static const char* const pushed[3] = {"sqdp", "teap", "indp"};
    static const char* const normal[3] = {"sqdn", "tean", "indn"};
    for (int m = 0; m < 3; m++) {
        LayoutObject* button = findobjectnamed(screen, buttons[m]);
        if (!button || button->type != SHAPEBUTTON_TYPE)
            continue;
        // The chosen mode gets its pushed shape in all three places, so it looks the same in every
        // button state.
        if (m == mode)
            setbuttonshapes(button, shape(pushed[m]), shape(pushed[m]), shape(pushed[m]));
        else
            setbuttonshapes(button, shape("null"), shape(pushed[m]), shape(normal[m]));
        invalidateobject(button);
    }
    // The team name and the two step buttons have a use only when one team's squad is listed.
    for (const char* name : {"0001", "b002", "b003", "tmhb"})
        setobjectshown(findobjectnamed(screen, name), mode == 2);
    TeamInfo team;
    // Starts empty, so an unknown team clears the old name from the label.
    char upper[sizeof team.fullname + 1] = "";
    if (dbgetteam(&team, stats.team))
        upperteamname(upper, team.fullname, sizeof team.fullname);
    setobjecttext(findobjectnamed(screen, "0001"), upper);
}

// Goes back to the top because the new list may be shorter than the old scroll position. Callers
// set the scroll bar afterwards.
void refreshstats(ScreenRecord* screen, int page)
{
    stats.firstrow = 0;
    showstatsmode(screen, stats.mode);
    fillstatspage(screen, page);
}

void setstatsscrollbar(ScreenRecord* screen)
{
    LayoutObject* bar = findobjectnamed(screen, "sbar");
    if (!bar || bar->type != SCROLLBAR_TYPE)
        return;
    // The last position still fills the window: 23 rows give a maximum of 14, and 9 or fewer give
    // 0.
    const int most = stats.rowcount - STATS_ROWS;
    setscrollbarmax(bar, most > 0 ? most : 0);
    setscrollbarpos(bar, 0);
}

void statsenter(ScreenRecord* screen)
{
    syncnetmachines();
    // Results or the team may have changed since the last visit, so the list is never reused
    // across visits.
    stats.listkind = KIND_NONE;
    // Needed before the getteamid search below and for stepteam, which both index this list.
    loadfriendlyteams();
    stats.page = 0;
    stats.mode = 0;
    showstatsmode(screen, 0);
    refreshstats(screen, stats.page);
    setstatsscrollbar(screen);
    startmascot(screen);
    // If the team isn't in the list, teamindex keeps its former value.
    for (int i = 0; i < FRIENDLY_TEAMS && i < getteamcount(); i++)
        if (getteamid(i) == stats.team) {
            stats.teamindex = i;
            break;
        }
}

void statstick(ScreenRecord* screen)
{
    animatemascot(screen);
}

void statsmessage(ScreenRecord* screen, int32_t code, void* param)
{
    // Here param points to an int32_t, so this case has to come before the cast to a layout
    // object.
    if (code == FEMSG_COMMAND && param) {
        restartgametype(statscleanup, *static_cast<const int32_t*>(param));
        return;
    }
    if (!param || code == FEMSG_MOUSEHELD || code == FEMSG_LINKFRAME || code == FEMSG_HIGHLIGHT)
        return;
    LayoutObject* o = static_cast<LayoutObject*>(param);
    switch (o->name) {
    case fourcc("b000"):
    case fourcc("b001"):
        stats.firstrow = 0;
        fillstatspage(screen, 1 - stats.page);  // two pages: either way is the other
        setstatsscrollbar(screen);
        break;
    case fourcc("mbt0"):
    case fourcc("mbt1"):
    case fourcc("mbt2"):
        // The last character of the name is the code's low byte: "mbt2" gives '2' - '0' = 2.
        stats.mode = int(o->name & 0xFF) - '0';
        refreshstats(screen, stats.page);
        setstatsscrollbar(screen);
        break;
    case fourcc("b002"):
        stepteam(screen, -1);
        break;
    case fourcc("b003"):
        stepteam(screen, 1);
        break;
    case fourcc("sbar"):
        if (o->type == SCROLLBAR_TYPE) {
            // The bar's position is the first row itself, since its maximum was set to the row
            // count less the nine visible rows.
            stats.firstrow = getscrollbarpos(o);
            setscrollbarpos(o, stats.firstrow);
            fillstatspage(screen, stats.page);
        }
        break;
    case fourcc("frwd"):
        // Cleans up before the jump, so the screen returned to finds the tournament's team list
        // loaded.
        statscleanup();
        gotoscreen(stats.returnscreen);
        break;
    case fourcc("fe11"):
        gotoscreen("feflow11");
        break;
    case fourcc("quit"):
        // Asked for the screen that opened the statistics: it owns the pop-up.
        askconfirm(ANSWER_QUIT, 0, TEXT_REALLYQUIT, TEXT_CONFIRMSECOND);
        gotoscreen("feflow37");
        break;
    default:
        break;
    }
}

StatsView getstatsview()
{
    return StatsView{stats.page,     stats.mode, stats.firstrow,     stats.rowcount,  stats.listkind,
                     stats.team,     stats.teamindex, stats.returnscreen, stats.background};
}
