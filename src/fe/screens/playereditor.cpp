/*
 * Runs the screen where a team's players are renamed, given new looks, numbers and skills, and
 * transferred. One shared editor record carries the work: selecteditplayer loads a player into its
 * buffer, the arrows change the buffer, the preview, the shirt and the position, and
 * storeeditedplayer gathers these and writes them to the database. Stepping to another player,
 * team or sub-page stores a changed player first and stays put if that fails. Transfers bypass the
 * buffer and go straight to the database. playereditorenter has to run before messages are
 * handled, since it loads the team, its lists and the figure.
 */
#include "fe/screens/playereditor.h"

#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "fe/engine/objectcore.h"
#include "fe/engine/screens.h"
#include "fe/gametype.h"
#include "fe/objects/label.h"
#include "fe/objects/picture.h"
#include "fe/objects/scrollbar.h"
#include "fe/objects/textentry.h"
#include "fe/options.h"
#include "fe/screens/compstate.h"
#include "fe/screens/infoscreens.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/teamframe.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/teammodel.h"
#include "lib/io/files.h"
#include "present/figures.h"
#include "shell/paths.h"
#include "shell/fecalls.h"

namespace {

EditorState editor;
// Kept apart from editor.team for the shirt search, so seteditorteam has to follow each reload of
// editor.team that may change the team.
int editorteamid;

// Fifty tries exceed the 33 numbers, so a search by single steps passes every number at least
// once.
constexpr int SHIRT_FIRST = 1, SHIRT_LAST = 33, SHIRT_TRIES = 50;
constexpr int POSITION_LAST = 10;
constexpr int SKILL_MAX = 15;

// The typed names and what each unlocks: a bit of the unlocked cheats, or
// the number of classic matches offered.
struct UnlockName {
    // Seven letters and the closing zero: "Bolvine" fills it exactly.
    char name[8];
    uint8_t cheatbit;
    uint8_t classics;
};
// Each row has either a cheat bit or a classics count, with the other 0; unlocktypedname chooses
// the field to change by that.
constexpr UnlockName unlocknames[10] = {
    {"Bolvine", 0x01, 0}, {"Tamri", 0x02, 0}, {"Wusk", 0x04, 0},  {"Dorf", 0x08, 0},  {"Pl Vek", 0x10, 0},
    {"Minvar", 0x20, 0},  {"Quoba", 0x80, 0}, {"Fenu", 0, 1},     {"Brakk", 0, 4},   {"Ulmok", 0x40, 0},
};

}  // namespace

EditorState& editorstate()
{
    return editor;
}

// The match is exact, capitals included. The result is the row plus one, so that 0 can mean no
// match: "Dorf" in row 3 gives 4.
int unlockentry(const char* name)
{
    if (!name)
        return 0;
    for (int i = 0; i < 10; i++)
        if (std::strcmp(name, unlocknames[i].name) == 0)
            return i + 1;
    return 0;
}

// Returns 1, with the sound, only when the options really change; typing the same name again gives
// 0.
int unlocktypedname(const char* name)
{
    const int entry = unlockentry(name);
    OptionsRecord* options = getliveoptions();
    if (!entry || !options)
        return 0;
    const UnlockName& u = unlocknames[entry - 1];
    uint8_t& field = options->bytes[u.cheatbit ? OPT_CHEATSUNLOCKED : OPT_CLASSICS];
    const uint8_t before = field;
    // Cheat bits add up, while the classics count only rises: "Brakk" sets 4, and "Fenu" after it
    // leaves 4.
    if (u.cheatbit)
        field = uint8_t(field | u.cheatbit);
    else if (field < u.classics)
        field = u.classics;
    if (field == before)
        return 0;
    audplayfesfx(SOUND_UNLOCKED);
    return 1;
}

void seteditorteam(int teamid)
{
    editorteamid = teamid;
}

int geteditorteam()
{
    return editorteamid;
}

// The player's own number does not count against him, so a search may come back to it. A squad
// member whose record cannot be fetched blocks no number.
int isshirtnumberfree(int number, int player)
{
    const int count = dbqueryplayers(editorteamid);
    // Copied first: the decoding below may use the work list.
    uint16_t ids[EDITOR_TEAMMAX * 2];
    const DbList* work = dblist(DB_PLAYERWORK);
    int n = 0;
    for (int i = 0; i < count && n < int(sizeof ids / sizeof ids[0]); i++) {
        uint16_t id;
        // The player id is the first two bytes of each work list element; elemsize gives the
        // distance to the next.
        std::memcpy(&id, work->elements + size_t(i) * size_t(work->elemsize), sizeof id);
        ids[n++] = id;
    }
    for (int i = 0; i < n; i++) {
        if (ids[i] == player)
            continue;
        PlayerInfo p{};
        if (dbsetplayernumber(&p, ids[i], editorteamid) && p.shirt == number)
            return 0;
    }
    return 1;
}

// Walks in the direction of step and wraps at both ends: from 32 by +1, with 33 and 1 taken, it
// tries 33, 1 and 2 and returns 2. EDITOR_NONUMBER comes back when all tries fail.
int shirtnumberstep(int step, int number, int player)
{
    for (int tries = 0; tries < SHIRT_TRIES; tries++) {
        number += step;
        if (number < SHIRT_FIRST)
            number = SHIRT_LAST;
        else if (number > SHIRT_LAST)
            number = SHIRT_FIRST;
        if (isshirtnumberfree(number, player))
            return number;
    }
    return EDITOR_NONUMBER;
}

// Wraps over 0 to 10: 0 by -1 gives 10, and 10 by +1 gives 0.
int steppedposition(int position, int step)
{
    position += step;
    if (position < 0)
        return POSITION_LAST;
    return position > POSITION_LAST ? 0 : position;
}

// Changes one skill and then rewrites all the attribute labels. A row outside the table, such as
// the -1 refresheditor passes, only rewrites them.
void stepattribute(ScreenRecord* screen, int step, int row)
{
    if (row >= 0 && row < TEAM_ATTRIBUTES) {
        uint8_t& skill = editor.buffer.skills[attributeskill(row)];
        // Worked out as an int, so 0 - 1 is -1 and is refused; in the byte itself it would wrap to
        // 255. Unlike the looks, skills stop at their ends.
        const int value = skill + step;
        if (value >= 0 && value <= SKILL_MAX)
            skill = uint8_t(value);
    }
    char name[8], text[8];
    for (int i = 0; i < TEAM_ATTRIBUTES; i++) {
        std::snprintf(name, sizeof name, "at%02i", i);
        std::snprintf(text, sizeof text, "%i", skillshown(editor.buffer.skills[attributeskill(i)]));
        if (LayoutObject* label = findobjectnamed(screen, name))
            setlabeltext(label, text);
    }
}

// release and sign are player ids, negative for none. Only one-sided moves are refused: a release
// alone at the minimum, a signing alone at the maximum. An exchange leaves the size alone and
// passes.
int transferrefusal(int count, int release, int sign)
{
    if (count == EDITOR_TEAMMIN && release >= 0 && sign < 0)
        return TEXT_KEEPELEVEN;
    if (count >= EDITOR_TEAMMAX && sign >= 0 && release < 0)
        return TEXT_SQUADFULL;
    return 0;
}

// Returns the new squad size, counting only the moves the database accepted.
int transferplayers(int team, int count, TransferPicks picks)
{
    auto signing = [&] {
        if (picks.sign >= 0 && dbtransferplayer(picks.sign, 0, team))
            count++;
    };
    auto release = [&] {
        if (picks.release >= 0 && dbtransferplayer(picks.release, team, 0))
            count--;
    };
    // At the minimum the signing goes first, so an exchange does not take the squad below it.
    // Otherwise the release goes first, which makes room in a full squad.
    if (count == EDITOR_TEAMMIN) {
        signing();
        release();
    } else {
        release();
        signing();
    }
    return count;
}

// Copies the ids out because the work list is shared: isshirtnumberfree, for one, queries into it
// again. Players beyond EDITOR_POOL are left out, and the return value is the number kept.
int buildeditorpool(int team, uint16_t* pool)
{
    const int count = dbgetteampool(team);
    const DbList* work = dblist(DB_PLAYERWORK);
    const int kept = count < EDITOR_POOL ? count : EDITOR_POOL;
    for (int i = 0; i < kept; i++)
        std::memcpy(&pool[i], work->elements + size_t(i) * size_t(work->elemsize), sizeof pool[i]);
    return kept;
}

// ---- the screen ----------------------------------------------------------------------------------

namespace {

constexpr int EDITOR_ROWS = 12;
constexpr int EDITOR_GROUPS = 3;
// 21 rows reach number 20, which the name field "tt20" needs to be shown and hidden with its
// group.
constexpr int EDITOR_GROUPROWS = 21;
constexpr int SUBPAGE_TRANSFERS = 2;
constexpr int COMPETITION_LATESTAGE = 16;
constexpr int16_t subpagecaptions[EDITOR_SUBPAGES] = {4329, 4957, 1295};
constexpr const char* subpagepictures[EDITOR_SUBPAGES] = {"0000.fsh", "1000.fsh", "2000.fsh"};
constexpr const char* EDITOR_PICTUREDIR = "..\\feflow80\\";
// One line of name patterns per sub-page, in the order looks, attributes, transfers. Names the
// layout lacks are skipped when the groups are shown.
constexpr const char* grouppatterns[EDITOR_GROUPS][4] = {
    {"t%03i", "bl%02i", "tt%02i", "br%02i"}, {"al%02i", "ar%02i", "at%02i", "ad%02i"}, {"sb%02i", "cb%02i", "pn%02i", "pr%02i"}};
// The editor's attribute labels.
constexpr int16_t editorlabels[TEAM_ATTRIBUTES] = {430, 1085, 1084, 1075, 3882, 3884, 1079,
                                                    3876, 3877, 3879, 1078, 3885, 1421};

// A sub-page picture is at most a full screen of 8-bit pixels with its
// palette; a larger file is refused and the picture on show stays.
int32_t picturelimit = 640 * 480 + 4096;

// The looks as the arrows step them: the preview record's slot and the
// highest value, rows 0..4.
struct LookRow {
    int slot;
    int top;
};
// Both ends count, so row 0 steps slot 1 through 14 values, 0 to 13. The slots are those
// showpreview fills and storeeditedplayer reads back.
constexpr LookRow lookrows[5] = {{1, 13}, {3, 3}, {4, 3}, {0, 8}, {2, 6}};

constexpr int32_t CODE_EDITORSCROLL = int32_t(fourcc("scrl"));
constexpr int TEXT_LOSECHANGES = 1327;

// An object name made from a pattern and a row ("al%02i", 3 gives "al03").
const char* editorobjectname(const char* pattern, int i)
{
    // One static buffer serves all calls: use the name before asking for the next, and do not keep
    // the pointer.
    static char name[8];
    std::snprintf(name, sizeof name, pattern, i);
    return name;
}

LayoutObject* editorobject(ScreenRecord* screen, const char* pattern, int i)
{
    return findobjectnamed(screen, editorobjectname(pattern, i));
}

// Opens the file just to learn its size and closes it again. A missing or empty file is refused
// like one that is too large.
bool editorpicturefits(const char* name)
{
    char relative[64], path[GAMEPATH_SIZE];
    std::snprintf(relative, sizeof relative, "fe\\feflow80\\%s", name);
    makegamefilepath(path, relative);
    FileHandle handle{};
    int32_t start = 0, size = 0;
    if (!openhandlereport(path, &handle, &start, &size, 0))
        return false;
    closehandle(handle);
    return size > 0 && size <= picturelimit;
}

void showsubpagepicture(ScreenRecord* screen)
{
    const char* name = subpagepictures[editor.subpage];
    if (editorpicturefits(name))
        showpictureinbox(findobjectnamed(screen, "back"), EDITOR_PICTUREDIR, name);
}

void showsubpagegroups(ScreenRecord* screen)
{
    for (int g = 0; g < EDITOR_GROUPS; g++)
        for (const char* pattern : grouppatterns[g])
            for (int i = 0; i < EDITOR_GROUPROWS; i++)
                if (LayoutObject* o = editorobject(screen, pattern, i)) {
                    // Each object is either shown or hidden, so the result does not depend on
                    // which sub-page was up before.
                    if (g == editor.subpage)
                        showobject(o);
                    else
                        hideobject(o);
                }
}

int editorteam()
{
    return editor.team.id;
}

void copyplayername(char* out, size_t size, const char* name)
{
    // Reads at most DB_PLAYERNAME characters, so a name filling its whole field needs no closing
    // zero. For the full name, out needs one byte more than that.
    std::snprintf(out, size, "%.*s", DB_PLAYERNAME, name);
}

// A transfer list's row: name, position and the chosen attribute.
void drawtransferrow(LayoutObject* row, int player, bool picked)
{
    // Cleared and marked for redraw before the player is looked at, so a row without one comes out
    // blank instead of keeping its old text.
    clearpictureitems(row);
    auto* picture = reinterpret_cast<PictureObject*>(row);
    picture->selected = picked ? 1 : 0;
    row->state |= OBJSTATE_REDRAW;
    PlayerInfo info{};
    if (player <= 0 || !dbgetplayer(&info, player))
        return;
    PictureTextItem t{};
    t.y = 2;
    t.font = 1;
    t.colour = 1;
    t.hilitecolour = 2;
    copyplayername(t.text, sizeof t.text, info.name);
    addpicturetext(row, &t);
    t.x = 150;
    // The item is used again for the position: its text is emptied and a text id given instead.
    t.text[0] = 0;
    t.textid = int16_t(playerpositiontext(info.position));
    addpicturetext(row, &t);
    PictureNumberItem n{};
    n.x = 200;
    n.y = 2;
    n.font = 1;
    n.colour = 1;
    n.hilitecolour = 2;
    n.value = skillshown(info.skills[attributeskill(editor.column)]);
    addpicturenumber(row, &n);
}

int teamplayerat(int entry)
{
    const TeamListEntry* e = getteamlistentry(entry);
    return e ? e->player : 0;
}

void drawtransferlists(ScreenRecord* screen)
{
    for (int r = 0; r < EDITOR_ROWS; r++) {
        if (LayoutObject* row = editorobject(screen, "pn%02i", r)) {
            // Picks are places in the whole list, not on the screen, so the highlight moves with
            // its player when the list scrolls.
            const int entry = editor.lefttop + r;
            drawtransferrow(row, entry < editor.count ? teamplayerat(entry) : 0, entry == editor.releasepick);
        }
        if (LayoutObject* row = editorobject(screen, "pr%02i", r)) {
            const int i = editor.righttop + r;
            drawtransferrow(row, i < editor.poolcount ? editor.pool[i] : 0, i == editor.signpick);
        }
    }
}

void setuptransferbars(ScreenRecord* screen)
{
    const int totals[2] = {editor.count, editor.poolcount};
    int* tops[2] = {&editor.lefttop, &editor.righttop};
    for (int side = 0; side < 2; side++) {
        // The furthest top still fills the 12 rows: 20 players give 8, and 12 or fewer give 0. A
        // top beyond that is pulled back before the bar is set.
        const int maximum = totals[side] > EDITOR_ROWS ? totals[side] - EDITOR_ROWS : 0;
        if (*tops[side] > maximum)
            *tops[side] = maximum;
        if (LayoutObject* bar = editorobject(screen, "sb%02i", side)) {
            setscrollbarmax(bar, maximum);
            setscrollbarpos(bar, *tops[side]);
        }
    }
}

// Needs editor.team to be current, as the pool is built for its id. The bars come last because
// their ranges depend on both counts.
void setuptransfers(ScreenRecord* screen)
{
    editor.lefttop = editor.righttop = 0;
    buildteamlist();
    editor.count = getteamlistcount();
    editor.poolcount = buildeditorpool(editorteam(), editor.pool);
    setuptransferbars(screen);
}

void showeditorcolumn(ScreenRecord* screen)
{
    setlabeltextidbyname(screen, fourcc("attb"), editorlabels[editor.column]);
}

void refresheditor(ScreenRecord* screen)
{
    char name[DB_PLAYERNAME + 1];
    copyplayername(name, sizeof name, editor.buffer.name);
    setlabeltextbyname(screen, fourcc("plnm"), name);
    setlabeltextidbyname(screen, fourcc("cmtx"), subpagecaptions[editor.subpage]);
    if (editor.subpage == 0) {
        char number[8];
        std::snprintf(number, sizeof number, "%i", editor.shirt);
        setlabeltextbyname(screen, fourcc("t005"), number);
        setlabeltextidbyname(screen, fourcc("t006"), playerpositiontext(editor.position));
        if (LayoutObject* entry = findobjectnamed(screen, "tt20"))
            if (!(entry->state & TEXTENTRY_EDITING))
                settextentrytext(entry, name);
    } else if (editor.subpage == 1) {
        stepattribute(screen, 0, -1);
    } else {
        drawtransferlists(screen);
    }
}

void namedone(LayoutObject* entry)
{
    namecommit(entry->screen);
}

// Picks are list places, so they have to go whenever the lists are rebuilt for another team or
// after a transfer.
void clearedittransferpicks()
{
    editor.releasepick = editor.signpick = -1;
}

// A transfer marks the sheet changed too, but it is already in the database, so on that sub-page
// there is no player edit to store.
bool editorchanged()
{
    return issheetchanged() && editor.subpage != SUBPAGE_TRANSFERS;
}

void changesubpage(ScreenRecord* screen, int step)
{
    if (editorchanged() && !storeeditedplayer(screen))
        return;
    clearedittransferpicks();
    // From this stage of a tournament the transfers are out of reach: either arrow swaps looks and
    // attributes, and step is ignored.
    const bool late = istournamentgame(gametype) && getstagegroupcounter() >= COMPETITION_LATESTAGE;
    if (late)
        editor.subpage = editor.subpage == 0 ? 1 : 0;
    else
        editor.subpage = (editor.subpage + step + EDITOR_SUBPAGES) % EDITOR_SUBPAGES;
    showsubpagepicture(screen);
    setlabeltextidbyname(screen, fourcc("cmtx"), subpagecaptions[editor.subpage]);
    showsubpagegroups(screen);
    selecteditplayer(screen, editor.index);
    refresheditor(screen);
}

void stepplayer(ScreenRecord* screen, int step)
{
    // When the edit list is full the step is given up, since loading another player would
    // overwrite the buffer that still holds the change.
    if (editorchanged() && !storeeditedplayer(screen))
        return;
    selecteditplayer(screen, editor.index + step);
    refresheditor(screen);
}

void stepeditorteam(ScreenRecord* screen, int step)
{
    if (editorchanged() && !storeeditedplayer(screen))
        return;
    clearedittransferpicks();
    // The order matters: the managed team moves first, then its record is read, then the shirt
    // search is told of it, and only then are the lists and the first player loaded.
    selectmanagedteam(screen, step);
    dbgetteam(&editor.team, getmanagedteamid());
    seteditorteam(editorteam());
    setuptransfers(screen);
    selecteditplayer(screen, 0);
    refresheditor(screen);
    showteamtitle(screen);
    backupsheets();
}

// Rows 0 to 4 are looks, row 5 the position and row 6 the shirt number. Looks wrap at their ends:
// row 0 at 13 goes to 0 by +1, and at 0 goes to 13 by -1.
void steplooks(ScreenRecord* screen, int row, int step)
{
    if (row < 5) {
        int32_t& value = editor.preview.looks[lookrows[row].slot];
        const int top = lookrows[row].top;
        value += step;
        if (value < 0)
            value = top;
        else if (value > top)
            value = 0;
        // The preview record holds the looks while they are edited.
        showpreview(screen, 1);
    } else if (row == 5) {
        editor.position = steppedposition(editor.position, step);
        // The figure is told of the position too, because position 0 sets its keeper flag.
        showpreview(screen, 1);
    } else {
        editor.shirt = shirtnumberstep(step, editor.shirt, editor.playerid);
    }
    marksheetchanged();
    refresheditor(screen);
}

// A second click on the same player takes the pick back. Clicks on blank rows below the list's end
// are ignored.
void pickfortransfer(ScreenRecord* screen, int* pick, int index, int total)
{
    if (index >= total)
        return;
    *pick = *pick == index ? -1 : index;
    drawtransferlists(screen);
}

void runtransfer(ScreenRecord* screen)
{
    // From here on the picks are player ids, with -1 for none, the form transferrefusal and
    // transferplayers expect.
    const int release = editor.releasepick >= 0 ? teamplayerat(editor.releasepick) : -1;
    const int sign = editor.signpick >= 0 && editor.signpick < editor.poolcount ? editor.pool[editor.signpick] : -1;
    if (release < 0 && sign < 0)
        return;
    if (const int refused = transferrefusal(editor.count, release, sign)) {
        // Only the pick that broke the rule is dropped, so the user can choose again after the
        // message.
        if (refused == TEXT_KEEPELEVEN)
            editor.releasepick = -1;
        else
            editor.signpick = -1;
        drawtransferlists(screen);
        showinfo(refused, 0, 0);
        gotoscreen("feflow86");
        return;
    }
    transferplayers(editorteam(), editor.count, {release, sign});
    clearedittransferpicks();
    // A step of 0 selects the same team again. The returned squad size is not needed, as
    // setuptransfers counts anew.
    selectmanagedteam(screen, 0);
    dbgetteam(&editor.team, editorteam());
    setuptransfers(screen);
    drawtransferlists(screen);
    marksheetchanged();
}

// Called by the team page frame through editorframe. The player's place is kept, and
// selecteditplayer falls back to 0 if the list is now too short for it.
void editorredisplay(ScreenRecord* screen)
{
    dbgetteam(&editor.team, getmanagedteamid());
    seteditorteam(editorteam());
    setuptransfers(screen);
    selecteditplayer(screen, editor.index);
    refresheditor(screen);
}

const TeamPage editorframe = {editorredisplay, 0};

// Returns true when the name was one of the numbered row controls and has been dealt with; false
// lets the message handler try its single buttons.
bool editorrow(ScreenRecord* screen, uint32_t name)
{
    for (int r = 0; r < TEAM_ATTRIBUTES; r++) {
        if (name == makefourcc(editorobjectname("al%02i", r))) {
            stepattribute(screen, -1, r);
            marksheetchanged();
            return true;
        }
        if (name == makefourcc(editorobjectname("ar%02i", r))) {
            stepattribute(screen, 1, r);
            marksheetchanged();
            return true;
        }
    }
    // Seven rows: the five looks, the position and the shirt number. steplooks marks the change
    // itself, unlike stepattribute above.
    for (int r = 0; r < 7; r++) {
        if (name == makefourcc(editorobjectname("bl%02i", r))) {
            steplooks(screen, r, -1);
            return true;
        }
        if (name == makefourcc(editorobjectname("br%02i", r))) {
            steplooks(screen, r, 1);
            return true;
        }
    }
    for (int r = 0; r < EDITOR_ROWS; r++) {
        if (name == makefourcc(editorobjectname("pn%02i", r))) {
            pickfortransfer(screen, &editor.releasepick, editor.lefttop + r, editor.count);
            return true;
        }
        if (name == makefourcc(editorobjectname("pr%02i", r))) {
            pickfortransfer(screen, &editor.signpick, editor.righttop + r, editor.poolcount);
            return true;
        }
    }
    return false;
}

}  // namespace

void seteditorpicturelimitfortests(int32_t bytes)
{
    picturelimit = bytes;
}

// Replaces the buffer with the database's record, so callers that must keep an edit store it
// first. The index wraps both ways: -1 gives the last player and one past the end gives 0. An
// empty team leaves player 0 and a blank buffer.
void selecteditplayer(ScreenRecord* screen, int index)
{
    const int count = getteamlistcount();
    if (index >= count)
        index = 0;
    else if (index < 0)
        index = count > 0 ? count - 1 : 0;
    editor.index = index;
    editor.playerid = teamplayerat(index);
    editor.buffer = PlayerInfo{};
    // The first call looks the player up with his team; when it fails, the plain record is taken
    // instead.
    if (editor.playerid > 0 && !dbsetplayernumber(&editor.buffer, editor.playerid, editorteam()))
        dbgetplayer(&editor.buffer, editor.playerid);
    editor.copy = editor.buffer;
    editor.shirt = editor.buffer.shirt;
    editor.position = editor.buffer.position;
    editor.editpending = 0;
    // Comes last, since the preview is filled from the buffer, player id and position set above.
    showpreview(screen, 0);
}

// Flag 0 loads the preview from the buffer; any other value keeps the looks being edited and
// refreshes only the keeper flag. Both hand the result to the figure.
void showpreview(ScreenRecord*, int flag)
{
    PlayerPreview& p = editor.preview;
    if (!flag) {
        const PlayerInfo& b = editor.buffer;
        p.team = editorteam();
        p.unused = 0;
        // This order gives each look its slot, and storeeditedplayer undoes it; the two have to
        // change together.
        const uint8_t looks[5] = {b.attr5, b.attr3, b.attr4, b.attr2, b.attr1};
        for (int i = 0; i < 5; i++)
            p.looks[i] = looks[i];
        p.player = editor.playerid;
    }
    p.keeper = editor.position == 0 ? 1 : 0;
    setfeplayerkit(&p);
}

// Returns 1 when the caller may go on and 0 when the edit found no room, in which case the
// information screen is already on its way.
int storeeditedplayer(ScreenRecord* screen)
{
    // A name still being typed is taken into the buffer first, otherwise it would be missing from
    // the stored record.
    namecommit(screen);
    PlayerInfo& b = editor.buffer;
    const PlayerPreview& p = editor.preview;
    b.attr5 = uint8_t(p.looks[0]);
    b.attr3 = uint8_t(p.looks[1]);
    b.attr4 = uint8_t(p.looks[2]);
    b.attr2 = uint8_t(p.looks[3]);
    b.attr1 = uint8_t(p.looks[4]);
    b.shirt = uint8_t(editor.shirt);
    b.position = uint8_t(editor.position);
    // With no player selected there is nothing to store, and the caller is not held back.
    if (editor.playerid <= 0)
        return 1;
    // The database is handed a copy, so the buffer stays as edited whatever the call does to its
    // argument.
    PlayerInfo stored = b;
    if (dbstoreplayer(&stored, editor.playerid)) {
        editor.editpending = 0;
        return 1;
    }
    // The list has no room: the user hears of it and the change stays in
    // the buffer, to be tried again.
    editor.editpending = 1;
    showinfo(TEXT_EDITLISTFULL, 0, 0);
    gotoscreen("feflow86");
    return 0;
}

void namecommit(ScreenRecord* screen)
{
    LayoutObject* entry = findobjectnamed(screen, "tt20");
    // Does nothing unless the field is visible and being edited, so callers need not check before
    // calling.
    if (!entry || (entry->state & OBJSTATE_HIDDEN) || !(entry->state & TEXTENTRY_EDITING))
        return;
    if (getactiveeditfield() == entry)
        setactiveeditfield(nullptr);
    // Ended before refresheditor runs below, which skips a field still in editing.
    settextentryediting(entry, 0);
    char typed[TEXTENTRY_TEXT];
    gettextentrytext(entry, typed);
    typed[EDITOR_NAMELENGTH] = 0;
    // An empty entry keeps the old name. Otherwise the field is zeroed first, so a shorter name
    // leaves no letters of the longer one behind it.
    if (typed[0]) {
        std::memset(editor.buffer.name, 0, sizeof editor.buffer.name);
        std::memcpy(editor.buffer.name, typed, std::strlen(typed));
    }
    char name[DB_PLAYERNAME + 1];
    copyplayername(name, sizeof name, editor.buffer.name);
    unlocktypedname(name);
    refresheditor(screen);
}

void playereditorenter(ScreenRecord* screen)
{
    saveteamlistshadows();
    clearteamedits();
    editor.subpage = 0;
    showsubpagepicture(screen);
    dbgetteam(&editor.team, getmanagedteamid());
    seteditorteam(editorteam());
    setlabeltextidbyname(screen, fourcc("cmtx"), subpagecaptions[0]);
    showsubpagegroups(screen);
    setbigheads(0);
    // The figure is opened on an empty preview; selecteditplayer below fills it and sends the
    // first player's looks.
    editor.preview = PlayerPreview{};
    openfeplayerview(&editor.preview, 1);
    editor.column = 0;
    clearedittransferpicks();
    setuptransfers(screen);
    selecteditplayer(screen, 0);
    showteamtitle(screen);
    if (LayoutObject* entry = findobjectnamed(screen, "tt20")) {
        settextentrydone(entry, namedone);
        settextentrylength(entry, EDITOR_NAMELENGTH);
    }
    showeditorcolumn(screen);
    backupsheets();
    refresheditor(screen);
}

void playereditorleave(ScreenRecord*)
{
    closefeplayerview();
}

void playereditormessage(ScreenRecord* screen, int32_t code, void* param)
{
    // A command's param is not taken for an object; the name is then 0 and matches no control.
    LayoutObject* object = code == FEMSG_COMMAND ? nullptr : static_cast<LayoutObject*>(param);
    const uint32_t name = object ? object->name : 0;
    if (code == FEMSG_EDITENTER) {
        namecommit(screen);
        return;
    }
    if (code == CODE_EDITORSCROLL) {
        if (name == fourcc("sb00"))
            editor.lefttop = getscrollbarpos(object);
        else if (name == fourcc("sb01"))
            editor.righttop = getscrollbarpos(object);
        drawtransferlists(screen);
        return;
    }
    // The player is stored before the answer goes on to the frame at the end. If that fails, the
    // answer stops here.
    if (code == ANSWER_TEAMSAVE) {
        if (editorchanged() && !storeeditedplayer(screen))
            return;
    }
    if (code == FEMSG_BUTTONCLICK || code == 0) {
        if (editorrow(screen, name))
            return;
        switch (name) {
        case fourcc("tt20"):
            setactiveeditfield(object);
            marksheetchanged();
            return;
        case fourcc("ncml"):
            changesubpage(screen, -1);
            return;
        case fourcc("ncmr"):
            changesubpage(screen, 1);
            return;
        case fourcc("bpll"):
            stepplayer(screen, -1);
            return;
        case fourcc("bplr"):
            stepplayer(screen, 1);
            return;
        case fourcc("btll"):
            stepeditorteam(screen, -1);
            return;
        case fourcc("btlr"):
            stepeditorteam(screen, 1);
            return;
        case fourcc("cb00"):
        case fourcc("cb01"):
            // Adding TEAM_ATTRIBUTES keeps the step back from going negative: column 0 goes round
            // to the last one. The lists are redrawn because their number column shows this
            // attribute.
            editor.column = (editor.column + (name == fourcc("cb00") ? 1 : -1) + TEAM_ATTRIBUTES) % TEAM_ATTRIBUTES;
            showeditorcolumn(screen);
            drawtransferlists(screen);
            return;
        case fourcc("cb03"):
            runtransfer(screen);
            return;
        case fourcc("sb00"):
        case fourcc("sb01"):
            (name == fourcc("sb00") ? editor.lefttop : editor.righttop) = getscrollbarpos(object);
            drawtransferlists(screen);
            return;
        case fourcc("tmf3"):
            // The button only asks; the answer arrives as a later message and is passed to the
            // frame below.
            if (hasunsavedteamwork())
                askteamquestion(screen, ANSWER_TEAMUNDO, TEXT_LOSECHANGES, 0);
            return;
        case fourcc("gofd"):
            // The way out to the hub is closed while the player cannot be stored, so the change is
            // not lost by leaving.
            if (editorchanged() && !storeeditedplayer(screen))
                return;
            saveteamlistshadows();
            clearteamedits();
            gototeamhub();
            return;
        default:
            break;
        }
    }
    // Whatever was not handled above goes to the frame shared by the team pages, with editorframe
    // so it can have this one redrawn.
    teampagemessage(screen, code, param, editorframe);
}
