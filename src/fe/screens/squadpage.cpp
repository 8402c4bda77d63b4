// The sqpage and substitutions page: the managed team's players in nine rows
// (the eleven of the sheet, the reserves, the unavailable), two picks and
// their sqexchange, and two panels with the details of the picked or
// pointed-at players. Between matches an sqexchange changes the sheets of all
// three sets and the unavailable list; in the match it is a substitution or
// a change of places that the match checks and plans, carried out when the
// pause menu is left.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/festrings.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/objects/animation.h"
#include "fe/objects/picture.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/widgetkit.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/teammodel.h"
#include "fe/screens/teampages.h"
#include "fe/screens/tourscreens.h"
#include "link/netlink.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/skills.h"
#include "match/substitutions.h"

namespace {

constexpr int SQ_FEMODE_MATCH = 2;
constexpr int SQUAD_ROWS = 9;
constexpr int32_t SQ_CODE_MDEL = 0x6D64656C;   // 'mdel'
// Bounds the player index before the set-up's pointers are read.
constexpr int SQ_MATCHSQUAD = 20;   // the players a match side's set-up points to
enum : int {
    TEXT_INSHEET = 4600,
    TEXT_RESERVE = 982,
    TEXT_UNAVAILABLE = 5094,
    TEXT_SUSPENDED = 983,
    TEXT_INJURED = 984,
    TEXT_CANNOTCOMEON = 4858,
    TEXT_NOTALLOWED = 1400,
};
enum : uint8_t { SQFLAG_INJURED = 0x01, SQFLAG_CAUTION1 = 0x02, SQFLAG_CAUTION2 = 0x04, SQFLAG_SENTOFF = 0x08 };

// One player as the page shows him.
struct SquadPlayer {
    PlayerInfo info;
    PlayerStats stats;
    uint8_t flags;      // the match record's, in the match
    bool known;
};

// The picks are indexes into the team list, not rows, so they survive scrolling. They do not
// survive a rebuild of the list, after which the same index can mean another player; the callers
// of rebuildsquad therefore clear them first.
struct SquadPageState {
    // The list entry shown in row 0; row r shows entry top + r.
    int top;
    int picka, pickb;   // team list entries, -1 none
    int preview;        // the panel showing the pointed-at row, -1 none
    // Between matches the panels show five attributes from here on, in the match just this one.
    int window;         // the first attribute the panels show
    int rows;
};
SquadPageState sqpage = {0, -1, -1, -1, 0, 0};

bool sqinmatch()
{
    return getfemode() == SQ_FEMODE_MATCH;
}

// Keeps the side a valid index into the match's two teams, whatever the managed team number is.
int sqside()
{
    return std::clamp<int32_t>(getmanagedteam(), 0, 1);
}

// In the match the entry's player is an index into the side's set-up, otherwise a database player
// number. An index out of range or an empty place gives a zeroed player, and between matches the
// flags stay 0.
SquadPlayer sqplayer(const TeamListEntry& e)
{
    SquadPlayer p{};
    if (sqinmatch()) {
        const MatchTeamSetup& setup = matchstate.teamsetup[sqside()];
        if (e.player >= 0 && e.player < SQ_MATCHSQUAD && setup.players[e.player]) {
            p.info = *setup.players[e.player];
            if (setup.stats[e.player])
                p.stats = *setup.stats[e.player];
            p.flags = matchstate.teamrecords[sqside()].players[e.player].recflags;
            p.known = true;
        }
        return p;
    }
    p.known = dbsetplayernumber(&p.info, e.player, getmanagedteamid()) != 0;
    dbgetplayerstats(&p.stats, e.player);
    return p;
}

bool unavailablecounters(const SquadPlayer& p)
{
    return p.stats.suspension != 0 || p.stats.absence != 0;
}

// Gives -1 when the list has no sheet player.
int firstsheetplayer()
{
    for (int i = 0; i < getteamlistcount(); i++)
        if (getteamlistentry(i)->kind == TEAMENTRY_SHEET)
            return getteamlistentry(i)->player;
    return -1;
}

// In the match: whether a reserve can come on (aicheckswap against the
// first sheet player does not answer "pending" or "gone").
bool cannotcomeon(const TeamListEntry& e)
{
    // Unavailable players are checked as well as reserves, since sheet players alone are excluded.
    if (!sqinmatch() || e.kind == TEAMENTRY_SHEET)
        return false;
    int32_t kind = 0;
    const int32_t result = aicheckswap(sqside(), e.player, firstsheetplayer(), &kind);
    // Any other refusal concerns the pair that was tried and does not mark the player as barred
    // here.
    return result == SWAPREFUSE_PENDING || result == SWAPREFUSE_GONE;
}

// The reasons are tested in order of weight: a suspension or absence wins over everything, then a
// sending-off or injury in the match, then a player who cannot come on. Only without these does
// the colour follow the kind of entry.
int sqrowcolour(const TeamListEntry& e, const SquadPlayer& p)
{
    int colour = e.kind == TEAMENTRY_SHEET ? 0 : e.kind == TEAMENTRY_RESERVE ? 14 : 5;
    if (unavailablecounters(p))
        return 6;
    if (sqinmatch()) {
        if (p.flags & (SQFLAG_SENTOFF | SQFLAG_INJURED))
            return 6;
        if (cannotcomeon(e))
            return 5;
    }
    return colour;
}

// A player on the sheet is labelled with the position of his place there, which can differ from
// his own; all others show their own.
int sqpositiontext(const TeamListEntry& e, const SquadPlayer& p)
{
    if (e.kind == TEAMENTRY_SHEET && e.place[0] >= 0 && e.place[0] < DB_SQUADPLACES)
        return slotpositiontext(e.place[0]);
    return playerpositiontext(p.info.position);
}

LayoutObject* sqrowobject(ScreenRecord* screen, int row)
{
    char name[8];
    // Gives "pn00" to "pn08"; object names have to be four characters long to be turned into a
    // code.
    std::snprintf(name, sizeof name, "pn%02d", row % 100);
    return findobjectnamed(screen, name);
}

// Takes either a text id with a null text or the id 0 with a literal text.
void sqaddtext(LayoutObject* picture, int x, int textid, const char* text, int colour)
{
    PictureTextItem t{};
    t.x = x;
    t.font = 1;
    t.colour = colour;
    t.hilitecolour = 1;
    t.textid = int16_t(textid);
    if (text)
        std::snprintf(t.text, sizeof t.text, "%s", text);
    addpicturetext(picture, &t);
}

void sqaddnumber(LayoutObject* picture, int x, int value, int colour)
{
    PictureNumberItem n{};
    n.x = x;
    n.value = value;
    n.font = 1;
    n.colour = colour;
    n.hilitecolour = 1;
    addpicturenumber(picture, &n);
}

// Redraws all nine rows from the list and the picks, so it must follow any change of top, of the
// picks or of the list.
void sqdrawrows(ScreenRecord* screen)
{
    for (int row = 0; row < SQUAD_ROWS; row++) {
        LayoutObject* o = sqrowobject(screen, row);
        if (!o || o->type != PICTURE_TYPE)
            continue;
        const int entry = sqpage.top + row;
        const TeamListEntry* e = getteamlistentry(entry);
        // The old items go first, because the calls below add to the picture instead of replacing
        // what it holds.
        clearpictureitems(o);
        if (row >= sqpage.rows || !e) {
            hideobject(o);
            continue;
        }
        const SquadPlayer p = sqplayer(*e);
        const int colour = sqrowcolour(*e, p);
        char name[DB_PLAYERNAME + 1];
        // The precision stops the copy after DB_PLAYERNAME characters, whether or not a zero ends
        // the stored name.
        std::snprintf(name, sizeof name, "%.*s", DB_PLAYERNAME, p.info.name);
        sqaddnumber(o, 2, p.info.shirt, colour);
        sqaddtext(o, 28, 0, name, colour);
        sqaddtext(o, 179, sqpositiontext(*e, p), nullptr, colour);
        if (entry == sqpage.picka || entry == sqpage.pickb)
            selectpicture(o);
        else
            deselectpicture(o);
        showobject(o);
        redrawwidget(o);
    }
}

void sqsettext(ScreenRecord* screen, const char* name, const char* text)
{
    setobjecttext(findobjectnamed(screen, name), text);
}

void sqsetnumber(ScreenRecord* screen, const char* name, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    sqsettext(screen, name, text);
}

// The panel's objects by panel: status, number and name, the attribute
// labels and values, and in the match the single attribute, the figure,
// the tiredness and the cards.
struct PanelNames {
    const char *status, *lines, *labels, *values;
    const char *attribute, *attributevalue, *figure, *tiredness;
    const char *matchcautions, *seasoncautions, *matchsendoff, *seasonsendoffs;
};
// Panel 0 belongs to the first pick and panel 1 to the second. The blank that ends the card names
// is part of the four-character name.
constexpr PanelNames PANELS[2] = {
    {"sts0", "pln0", "pls0", "pln2", "att1", "att2", "bio1", "fat1", "yc1 ", "yc2 ", "rc1 ", "rc2 "},
    {"sts1", "pln1", "pls1", "pln3", "att3", "att4", "bio2", "fat2", "yc3 ", "yc4 ", "rc3 ", "rc4 "},
};

// Empties the objects of both layouts, the one between matches and the one in the match, without
// asking which is in use; objects the screen lacks are passed over for the pictures and the
// figure.
void sqclearpanel(ScreenRecord* screen, int panel)
{
    const PanelNames& n = PANELS[panel];
    for (const char* name : {n.status, n.attribute, n.attributevalue, n.tiredness, n.matchcautions,
                             n.seasoncautions, n.matchsendoff, n.seasonsendoffs})
        sqsettext(screen, name, "");
    for (const char* name : {n.lines, n.labels, n.values})
        if (LayoutObject* o = findobjectnamed(screen, name); o && o->type == PICTURE_TYPE) {
            clearpictureitems(o);
            redrawwidget(o);
        }
    if (LayoutObject* figure = findobjectnamed(screen, n.figure))
        hideobject(figure);
}

// Later tests overwrite earlier ones, so the last match wins: a reserve with both a suspension and
// an absence reads as injured, and an injury in the match beats everything else. Reordering the
// tests changes the priority.
int sqstatustext(const TeamListEntry& e, const SquadPlayer& p)
{
    int text = e.kind == TEAMENTRY_SHEET ? TEXT_INSHEET : e.kind == TEAMENTRY_RESERVE ? TEXT_RESERVE : TEXT_UNAVAILABLE;
    if (sqinmatch() && (p.flags & SQFLAG_SENTOFF))
        text = TEXT_SUSPENDED;
    if (cannotcomeon(e))
        text = TEXT_CANNOTCOMEON;
    if (p.stats.suspension != 0)
        text = TEXT_SUSPENDED;
    if (p.stats.absence != 0)
        text = TEXT_INJURED;
    if (sqinmatch() && (p.flags & SQFLAG_INJURED))
        text = TEXT_INJURED;
    return text;
}

int shownskill(const SquadPlayer& p, int attribute)
{
    // Maps the low four bits of the skill, 0 to 15, to 39 to 99 in steps of 4: a skill of 10 shows
    // as 79.
    return 4 * (p.info.skills[attributeskill(attribute)] & 15) + 39;
}

// Starts from an empty panel, so an entry that does not exist leaves it blank. After the status
// and the name line it splits: five attribute columns with cards between matches, single values in
// the match.
void sqshowpanel(ScreenRecord* screen, int panel, int entry)
{
    sqclearpanel(screen, panel);
    const TeamListEntry* e = getteamlistentry(entry);
    if (!e)
        return;
    const PanelNames& n = PANELS[panel];
    const SquadPlayer p = sqplayer(*e);
    sqsettext(screen, n.status, getfetextbyid(sqstatustext(*e, p)));
    if (LayoutObject* lines = findobjectnamed(screen, n.lines); lines && lines->type == PICTURE_TYPE) {
        char name[DB_PLAYERNAME + 1];
        std::snprintf(name, sizeof name, "%.*s", DB_PLAYERNAME, p.info.name);
        sqaddnumber(lines, 2, p.info.shirt, 1);
        sqaddtext(lines, 28, 0, name, 1);
        redrawwidget(lines);
    }
    if (!sqinmatch()) {
        LayoutObject* labels = findobjectnamed(screen, n.labels);
        LayoutObject* values = findobjectnamed(screen, n.values);
        // The columns run from x 20 to 212 in steps of 48, which leaves the cards at 270 and 294
        // clear. The loop stops early if the window reaches past the last attribute.
        for (int i = 0; i < 5; i++) {
            const int attribute = sqpage.window + i;
            if (attribute >= TEAM_ATTRIBUTES)
                break;
            if (labels && labels->type == PICTURE_TYPE)
                sqaddtext(labels, 20 + 48 * i, attributelabel(attribute), nullptr, 14);
            if (values && values->type == PICTURE_TYPE)
                sqaddnumber(values, 20 + 48 * i, shownskill(p, attribute), 1);
        }
        if (values && values->type == PICTURE_TYPE) {
            PictureShapeItem card{270, 0, makefourcc("yell")};
            addpictureshape(values, &card);
            card = PictureShapeItem{294, 0, makefourcc("redc")};
            addpictureshape(values, &card);
            // The season's counts share the x of their card shapes.
            sqaddnumber(values, 270, p.stats.cautions, 1);
            sqaddnumber(values, 294, p.stats.sendoffs, 1);
        }
        for (LayoutObject* o : {labels, values})
            if (o)
                redrawwidget(o);
        return;
    }
    const MatchTeamRecord& record = matchstate.teamrecords[sqside()];
    // The record is read by this index below, so it is kept within the squad even if the entry's
    // player is not.
    const int index = std::clamp<int32_t>(e->player, 0, MATCHSQUAD - 1);
    sqsettext(screen, n.attribute, getfetextbyid(attributelabel(std::min(sqpage.window, TEAM_ATTRIBUTES - 1))));
    sqsetnumber(screen, n.attributevalue, shownskill(p, std::min(sqpage.window, TEAM_ATTRIBUTES - 1)));
    if (LayoutObject* figure = findobjectnamed(screen, n.figure); figure && figure->type == ANIMATION_TYPE) {
        setanimframe(figure, 0, p.info.shirt % 2);
        showobject(figure);
    }
    sqsetnumber(screen, n.tiredness, aigetstamina(&record.players[index]));
    // The two caution flags are counted separately, giving 0 to 2 for this match; the season's
    // figure comes from the statistics.
    sqsetnumber(screen, n.matchcautions, ((p.flags & SQFLAG_CAUTION1) ? 1 : 0) + ((p.flags & SQFLAG_CAUTION2) ? 1 : 0));
    sqsetnumber(screen, n.seasoncautions, p.stats.cautions);
    sqsetnumber(screen, n.matchsendoff, (p.flags & SQFLAG_SENTOFF) ? 1 : 0);
    sqsetnumber(screen, n.seasonsendoffs, p.stats.sendoffs);
}

// The panels as the picks have them.
void sqshowpicks(ScreenRecord* screen)
{
    if (sqpage.picka >= 0)
        sqshowpanel(screen, 0, sqpage.picka);
    else
        sqclearpanel(screen, 0);
    if (sqpage.pickb >= 0)
        sqshowpanel(screen, 1, sqpage.pickb);
    else
        sqclearpanel(screen, 1);
}

// The pitch marks players, not list entries, so the picks are translated here. An entry of -1 is
// expected to give a null pointer and so PICK_NONE.
void markpitchpicks(ScreenRecord* screen)
{
    const TeamListEntry* a = getteamlistentry(sqpage.picka);
    const TeamListEntry* b = getteamlistentry(sqpage.pickb);
    setfirstpick(a ? a->player : PICK_NONE);
    setsecondpick(b ? b->player : PICK_NONE);
    placeformationshapes(screen);
}

// Clears the page's picks and the pitch's together so that the two cannot disagree. The rows keep
// their old highlight until the next sqdrawrows.
void clearsquadpicks(ScreenRecord* screen)
{
    sqpage.picka = sqpage.pickb = sqpage.preview = -1;
    clearpicks();
    sqclearpanel(screen, 0);
    sqclearpanel(screen, 1);
}

// The list and the pitch from the working area: the pitch first (it
// refills the current set), then the list of all three sets.
void rebuildsquad(ScreenRecord* screen)
{
    drawformation(screen);
    buildteamlist();
    sqpage.rows = std::min(getteamlistcount(), SQUAD_ROWS);
    // Keeps the last row filled when the list is long enough: with 23 entries the top goes no
    // further than 14. A list of nine or fewer always starts at 0, and the scroll bar gets the
    // same limit.
    sqpage.top = std::clamp(sqpage.top, 0, std::max(getteamlistcount() - SQUAD_ROWS, 0));
    if (LayoutObject* bar = findobjectnamed(screen, "sbar"); bar && bar->type == SCROLLBAR_TYPE) {
        setscrollbarmax(bar, std::max(getteamlistcount() - SQUAD_ROWS, 0));
        setscrollbarpos(bar, sqpage.top);
    }
    sqdrawrows(screen);
    showteamtitle(screen);
}

void redisplaysquad(ScreenRecord* screen)
{
    // The list may now belong to another team, so the old scroll position means nothing.
    sqpage.top = 0;
    clearsquadpicks(screen);
    rebuildsquad(screen);
    feinvalidate(0, 0, 639, 479);
}

// Turns a click on a row into a pick, or takes the pick back if the row already has one. Refused
// players leave everything as it was.
void sqpickrow(ScreenRecord* screen, int row)
{
    const int entry = sqpage.top + row;
    const TeamListEntry* e = getteamlistentry(entry);
    if (row >= sqpage.rows || !e)
        return;
    const SquadPlayer p = sqplayer(*e);
    if (sqinmatch()) {
        if (p.flags & SQFLAG_SENTOFF)
            return;
        // An injured player on the sheet can still be picked, so that he can be taken off; one who
        // is not on the sheet cannot come on.
        if ((p.flags & SQFLAG_INJURED) && e->kind != TEAMENTRY_SHEET)
            return;
        if (e->kind == TEAMENTRY_RESERVE && cannotcomeon(*e))
            return;
    } else if (unavailablecounters(p)) {
        return;
    }
    // The first empty panel takes the new pick. With picks 3 and 5, a click on 3 empties the first
    // panel, and a click on 7 then fills it while 5 stays in the second. With both taken, a third
    // row changes nothing.
    if (sqpage.picka < 0 && entry != sqpage.pickb) {
        sqpage.picka = entry;
        sqshowpanel(screen, 0, entry);
    } else if (sqpage.pickb < 0 && entry != sqpage.picka) {
        sqpage.pickb = entry;
        sqshowpanel(screen, 1, entry);
    } else if (entry == sqpage.picka) {
        sqpage.picka = -1;
        sqclearpanel(screen, 0);
    } else if (entry == sqpage.pickb) {
        sqpage.pickb = -1;
        sqclearpanel(screen, 1);
    } else {
        return;
    }
    markpitchpicks(screen);
    sqdrawrows(screen);
}

// Shows the pointed-at player in the panel the next pick would fill. With both picks made he
// covers the second one until sqendpreview brings it back; pointing at the first pick does
// nothing.
void sqpreviewrow(ScreenRecord* screen, int row)
{
    const int entry = sqpage.top + row;
    if (row >= sqpage.rows || !getteamlistentry(entry))
        return;
    if (sqpage.picka < 0 && entry != sqpage.pickb)
        sqpage.preview = 0;
    else if (entry != sqpage.picka)
        sqpage.preview = 1;
    else
        return;
    sqshowpanel(screen, sqpage.preview, entry);
}

// The pointer left a row: the preview goes, and the panel shows its pick
// again when it has one.
void sqendpreview(ScreenRecord* screen)
{
    if (sqpage.preview < 0)
        return;
    const int panel = sqpage.preview;
    sqpage.preview = -1;
    // Read when the pointer leaves, so a row that was clicked meanwhile stays in the panel as its
    // pick.
    const int pick = panel == 0 ? sqpage.picka : sqpage.pickb;
    if (pick >= 0)
        sqshowpanel(screen, panel, pick);
    else
        sqclearpanel(screen, panel);
}

// The null test matters: a row object the screen lacks is also null and would otherwise match a
// message without a sender.
int sqrowof(ScreenRecord* screen, const void* param)
{
    for (int row = 0; row < SQUAD_ROWS; row++)
        if (param && sqrowobject(screen, row) == param)
            return row;
    return -1;
}

// Writes every set, so the same player is replaced in all of them; inactive places keep their old
// number.
void replaceinsets(int32_t from, int32_t to)
{
    for (int set = 0; set < TEAM_SETS; set++)
        for (SheetPlace& p : getteamsheet(set)->places)
            if (p.active && p.player == from)
                p.player = uint16_t(to);
}

// Both directions have to be done in one pass. Calling replaceinsets twice for players 7 and 9
// would first turn each 7 into 9 and then each 9 into 7, leaving two 7s and no 9.
void swapinsets(int32_t a, int32_t b)
{
    for (int set = 0; set < TEAM_SETS; set++)
        for (SheetPlace& p : getteamsheet(set)->places) {
            if (!p.active)
                continue;
            if (p.player == a)
                p.player = uint16_t(b);
            else if (p.player == b)
                p.player = uint16_t(a);
        }
}

// Changes the first place that holds the player and stops. A 0 marks an empty place and is never
// matched.
void replaceunavailable(int32_t from, int32_t to)
{
    for (uint16_t& id : getteamrecord()->leftout)
        if (id != 0 && id == from) {
            id = uint16_t(to);
            return;
        }
}

// Needs both picks. A refused exchange returns before anything is cleared, so the picks stay for
// another try.
void sqexchange(ScreenRecord* screen)
{
    if (sqpage.picka < 0 || sqpage.pickb < 0)
        return;
    const bool match = sqinmatch();
    const int made = match ? ingameswap(sqpage.picka, sqpage.pickb, sqside()) : swapsheetplayers(sqpage.picka, sqpage.pickb);
    if (!made)
        return;
    // Must come after the exchange, which reads the picks, and before the rebuild, which makes
    // their indexes stale.
    clearsquadpicks(screen);
    // Between matches swapsheetplayers has already edited the sheets; in the match the team record
    // is loaded again for the side before the list is rebuilt from it.
    if (match)
        loadteamsheet(sqside(), getteamrecord());
    rebuildsquad(screen);
    marksheetchanged();
    feinvalidate(0, 0, 639, 479);
}

void squadteam(ScreenRecord* screen, int step)
{
    // Changes belong to the team still selected, so they are committed before the selection moves.
    // The backup comes last and so holds the new team's sheets.
    if (issheetchanged())
        committeamsheet();
    selectmanagedteam(screen, step);
    redisplaysquad(screen);
    backupsheets();
}

// The redisplay function and the flags that teampagemessage gets along with the messages this page
// does not handle itself.
const TeamPage SQUADPAGE = {redisplaysquad, TEAMPAGE_NOSETS | TEAMPAGE_ASKINGAME | TEAMPAGE_CANCELSWAPS};

}  // namespace

// Exchanges two list entries in the sheets and the unavailable list, returning 1 when done and 0
// when refused. The list itself is not touched, so the caller must rebuild it.
int swapsheetplayers(int a, int b)
{
    const TeamListEntry* ea = getteamlistentry(a);
    const TeamListEntry* eb = getteamlistentry(b);
    if (!ea || !eb || a == b)
        return 0;
    if (unavailablecounters(sqplayer(*ea)) || unavailablecounters(sqplayer(*eb)))
        return 0;
    // Two reserves or two unavailable players have no places to trade; two sheet players do.
    if (ea->kind == eb->kind && ea->kind != TEAMENTRY_SHEET)
        return 0;
    // Puts a reserve second, so the cases below need no branch with the reserve first.
    if (ea->kind == TEAMENTRY_RESERVE)
        std::swap(ea, eb);
    const int32_t pa = ea->player, pb = eb->player;
    if (ea->kind == TEAMENTRY_SHEET && eb->kind == TEAMENTRY_SHEET) {
        swapinsets(pa, pb);
    } else if (ea->kind == TEAMENTRY_UNAVAILABLE && eb->kind == TEAMENTRY_SHEET) {
        // Each player takes the other's place: with 31 unavailable and 8 on the sheet, the sets
        // get 31 for 8 and the unavailable list gets 8 for 31.
        replaceinsets(pb, pa);
        replaceunavailable(pa, pb);
    } else if (ea->kind == TEAMENTRY_SHEET && eb->kind == TEAMENTRY_UNAVAILABLE) {
        replaceunavailable(pb, pa);
        replaceinsets(pa, pb);
    } else if (ea->kind == TEAMENTRY_SHEET && eb->kind == TEAMENTRY_RESERVE) {
        // One side is enough with a reserve: he takes the other's place, and this function writes
        // the player who leaves it nowhere else.
        replaceinsets(pa, pb);
    } else if (ea->kind == TEAMENTRY_UNAVAILABLE && eb->kind == TEAMENTRY_RESERVE) {
        replaceunavailable(pa, pb);
    }
    return 1;
}

// Returns 1 once the request has been passed to the match, which does not say that the match
// accepted it; a refusal found by the check shows its message and returns 0.
int ingameswap(int a, int b, int side)
{
    const TeamListEntry* ea = getteamlistentry(a);
    const TeamListEntry* eb = getteamlistentry(b);
    if (!ea || !eb)
        return 0;
    int32_t kind = 0;
    const int32_t result = aicheckswap(side, ea->player, eb->player, &kind);
    // The comparison relies on the refusal codes being numbered in one run from SWAPREFUSE_SAME to
    // SWAPREFUSE_NOSUBS.
    if (result >= SWAPREFUSE_SAME && result <= SWAPREFUSE_NOSUBS) {
        showinfo(TEXT_NOTALLOWED, 0, 0);
        gotoscreen("igflow86");
        return 0;
    }
    // A booking in progress is refused by the sqexchange itself, quietly.
    aiapplyswap(side, ea->player, eb->player);
    return 1;
}

void squadenter(ScreenRecord* screen)
{
    syncnetmachines();
    const bool match = sqinmatch();
    if (!match)
        saveteamlistshadows();
    clearteamedits();
    backupsheets();
    // Has to precede rebuildsquad, which draws from the scroll position and the picks left by the
    // previous visit otherwise.
    sqpage = SquadPageState{0, -1, -1, -1, 0, 0};
    clearpicks();
    rebuildsquad(screen);
    sqclearpanel(screen, 0);
    sqclearpanel(screen, 1);
    showteambackground(screen);
    if (!match)
        hideifcompetitionlocked(screen, "tmf2");
}

// Tries the rows, then the scroll bar, then this page's own buttons, and leaves the rest to the
// handler the team pages share. A message from a row ends here even if its code means nothing to
// the page.
void squadmessage(ScreenRecord* screen, int32_t code, void* param)
{
    if (const int row = sqrowof(screen, param); row >= 0) {
        if (code == FEMSG_BUTTONCLICK || code == FEMSG_BARBUTTON)
            sqpickrow(screen, row);
        else if (code == SQ_CODE_MDEL)
            sqpreviewrow(screen, row);
        else if (code == FEMSG_HIGHLIGHT && !reinterpret_cast<const PictureObject*>(param)->pointerover)
            sqendpreview(screen);
        return;
    }
    if (LayoutObject* bar = findobjectnamed(screen, "sbar"); bar && param == bar && code != FEMSG_HIGHLIGHT) {
        // The picks stay on their entries while the list scrolls: entry 4 is highlighted in row 4
        // at top 0 and in row 2 at top 2.
        sqpage.top = std::clamp<int>(getscrollbarpos(bar), 0,
                                    std::max(getteamlistcount() - SQUAD_ROWS, 0));
        sqdrawrows(screen);
        showteamtitle(screen);
        return;
    }
    if (code == FEMSG_BUTTONCLICK && param) {
        switch (static_cast<const LayoutObject*>(param)->name) {
        case fourcc("ab00"):
        case fourcc("ab01"): {
            // Outside the match the window stops where five attributes still fit; in the match it
            // can go on to the last one.
            const int most = sqinmatch() ? TEAM_ATTRIBUTES - 1 : TEAM_ATTRIBUTES - 5;
            const int step = static_cast<const LayoutObject*>(param)->name == fourcc("ab00") ? -1 : 1;
            sqpage.window = std::clamp(sqpage.window + step, 0, most);
            sqshowpicks(screen);
            return;
        }
        case fourcc("cb03"):
            sqexchange(screen);
            return;
        case fourcc("lb00"):
            squadteam(screen, -1);
            return;
        case fourcc("lb01"):
            squadteam(screen, 1);
            return;
        default:
            break;
        }
    }
    teampagemessage(screen, code, param, SQUADPAGE);
}

int getsquadtoprow()
{
    return sqpage.top;
}

// A pick that has not been made is given as -1.
void getsquadpicks(int* a, int* b)
{
    *a = sqpage.picka;
    *b = sqpage.pickb;
}

int getsquadrows()
{
    return sqpage.rows;
}
