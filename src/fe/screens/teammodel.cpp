/*
 * Holds one static working area for the team being managed and moves it between the database or
 * the running match and the pages. Loading fills the record and three sheets, from which the
 * player list, undo copy and pixel offsets are derived; edits stay in the area until
 * committeamsheet writes them back. Drawing a formation goes the other way: the list deals players
 * into the slots the formation occupies, which rewrites the current sheet and moves the screen's
 * shapes. Getters hand out pointers into the area, so list entries change meaning at each rebuild.
 */
#include "fe/screens/teammodel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db/competition.h"
#include "db/database.h"
#include "fe/engine/feentry.h"
#include "fe/engine/fefonts.h"
#include "fe/engine/festrings.h"
#include "fe/engine/objectcore.h"
#include "fe/gametype.h"
#include "fe/objects/animation.h"
#include "fe/objects/buttons.h"
#include "fe/objects/widgetkit.h"
#include "fe/screens/saveslots.h"
#include "fe/screens/screencodes.h"
#include "fe/screens/sidecursors.h"
#include "fe/screens/teamlists.h"
#include "fe/screens/tourscreens.h"
#include "link/linkplay.h"
#include "match/matchstate.h"
#include "match/squad.h"

namespace {

constexpr int TM_FEMODE_MATCH = 2;
constexpr int TM_TEXT_TACTICSET = 4597;
// placeplayershape and pitchslotposition both add this to y, so a caller that passes one's result
// to the other has to take it off again.
constexpr int TM_PITCH_YBASE = 60;

// The base position of each formation slot, before 60 is added to y.
constexpr int16_t TM_SLOTBASE[DB_SQUADPLACES][2] = {
    {120, 265}, {170, 265},
    {210, 300}, {210, 280}, {210, 265}, {210, 250}, {210, 240},
    {275, 300}, {275, 280}, {275, 265}, {275, 250}, {275, 240},
    {330, 300}, {330, 280}, {330, 265}, {330, 250}, {330, 240},
};
// The line slots a line of 0..5 players occupies (bit i: slot i).
constexpr uint8_t TM_OCCUPIED[6] = {0x00, 0x04, 0x0A, 0x0E, 0x1B, 0x1F};
// The shifts of a line's slots when its shape byte is set, by player count.
constexpr int8_t TM_SHAPESHIFT[6][5][2] = {
    {},
    {},
    {{0, 0}, {25, -10}, {0, 0}, {-5, 20}, {0, 0}},
    {{0, 0}, {0, 0}, {25, 0}, {0, 0}, {0, 0}},
    {{0, 0}, {20, -10}, {0, 0}, {-5, 20}, {0, 0}},
    {{0, 0}, {10, 0}, {25, 0}, {10, 0}, {0, 0}},
};
// The shapes the picture keeps in y order, in table order for equal y.
constexpr const char* TM_PITCHSHAPEIDS[PITCH_SORTED] = {
    "p000", "p001", "p002", "p003", "p004", "p005", "p006", "p007", "p008",
    "p009", "p010", "p011", "p012", "p013", "p014", "p015", "p016",
};

// The attribute order the team pages share: each entry's skill and label.
struct AttributeRow {
    int skill, label;
};
// The index is the attribute number the pages use: attribute 0 is skill 12 with label text 2541.
// Both columns of a row move together when the order changes.
constexpr AttributeRow TM_ATTRIBUTES[TEAM_ATTRIBUTES] = {
    {12, 2541}, {10, 2544}, {11, 2545}, {0, 2548}, {13, 2552}, {7, 2554}, {4, 2543},
    {1, 2546},  {9, 2547},  {6, 2549},  {3, 2553}, {8, 2555},  {5, 2556},
};
// The texts of the formation slots and of the players' own positions.
constexpr int TM_SLOTTEXTS[DB_SQUADPLACES] = {1777, 1778, 1783, 2458, 1781, 1780, 1779, 1788, 2466,
                                              2464, 2463, 2461, 2478, 2476, 2475, 2473, 1789};
constexpr int TM_POSITIONTEXTS[11] = {1777, 1778, 1779, 1781, 1783, 2461, 2464, 1788, 1789, 2475, 2478};

// The sheets are the working copy of the places. The places inside the record only carry one set
// at a time during a load or a commit, so an edit made there alone is overwritten by the next
// commit.
struct TeamWorkArea {
    int32_t managedteam;
    int32_t teamindex;
    int32_t otherside;
    int32_t classicteams[2];
    int32_t currentset;
    int32_t sheetchanged;
    int32_t savepending;
    // Already multiplied by five, see setlinedepth.
    int32_t linedepth;
    int32_t firstpick, secondpick;
    int32_t highlighted, highlightshift;
    TeamInfo info;
    SquadRecord record;
    TacticSheet sheets[TEAM_SETS];
    SquadRecord undorecord;
    TacticSheet undosheets[TEAM_SETS];
    TeamListEntry list[TEAMLIST_ENTRIES];
    // The count takes in all three kinds; the sheet players are what is left after subtracting
    // reserves and unavailable.
    int count, reserves, unavailable;
    // Pixels, x then y, for each slot. They follow the first set's sheet, whichever set is being
    // edited.
    int32_t offsets[DB_SQUADPLACES][2];
};

TeamWorkArea teamwork;

void tmclear()
{
    std::memset(&teamwork, 0, sizeof teamwork);
    // Zero would not do for "nobody": in the match 0 is a real squad index, and that player would
    // start out picked and highlighted.
    teamwork.firstpick = teamwork.secondpick = PICK_NONE;
    teamwork.highlighted = PICK_NONE;
}

bool tminmatch()
{
    return getfemode() == TM_FEMODE_MATCH;
}

int32_t tmside(int32_t side)
{
    return std::clamp<int32_t>(side, 0, 1);
}

// The match's squad of a side, whose selection byte chooses the set the
// match's copy calls read and write.
void tmsetmatchset(int side, int set)
{
    // The selection byte is held in two places, and both are set so that they agree. The one
    // behind the pointer is skipped when the side has no squad there.
    MatchTeamSetup& setup = matchstate.teamsetup[side];
    if (setup.squad)
        setup.squad->mode = uint8_t(set);
    matchstate.teams[side].squad.mode = uint8_t(set);
}

int tmstarters(const SquadFormation& f)
{
    // With keeper 1, sweeper 0 and lines of 4, 4 and 2 this gives 11, which the commit stores as
    // the record's player count.
    return f.keeper + f.sweeper + f.defence + f.midfield + f.attack;
}

// The players of the managed team beyond the sheet: in the match the side's
// squad indexes, else the team's squad ids. Counts read from records are
// clamped to the room they have.
int tmsquadplayers(int32_t* out)
{
    int n = 0;
    if (tminmatch()) {
        // The limit is applied while the number is still unsigned, so a huge count becomes 22
        // instead of turning negative in the int.
        const uint32_t size = matchstate.teamsetup[tmside(teamwork.managedteam)].squadplayers;
        n = int(std::min<uint32_t>(size, TEAM_SQUADIDS));
        for (int i = 0; i < n; i++)
            out[i] = i;
        return n;
    }
    n = std::min<int>(teamwork.info.squadcount, TEAM_SQUADIDS);
    for (int i = 0; i < n; i++)
        out[i] = teamwork.info.squad[i];
    return n;
}

// Gives the first entry with that player, or null. The pointer is good until the list is cleared
// or rebuilt.
TeamListEntry* tmfindentry(int32_t player)
{
    for (int i = 0; i < teamwork.count; i++)
        if (teamwork.list[i].player == player)
            return &teamwork.list[i];
    return nullptr;
}

bool tmisunavailable(int32_t player)
{
    // A zero id is an empty place in the record and matches nobody.
    for (uint16_t id : teamwork.record.leftout)
        if (id != 0 && id == player)
            return true;
    return false;
}

TeamListEntry* tmappend(int32_t player, int32_t insheet, uint8_t kind)
{
    // A full list drops the player and returns null, so callers test the result before they use
    // it. Duplicates are not looked for here; callers that need uniqueness ask tmfindentry first.
    if (teamwork.count >= TEAMLIST_ENTRIES)
        return nullptr;
    TeamListEntry& e = teamwork.list[teamwork.count++];
    e = TeamListEntry{};
    e.player = player;
    e.insheet = insheet;
    e.place[0] = e.place[1] = e.place[2] = -1;
    e.kind = kind;
    if (kind == TEAMENTRY_RESERVE)
        teamwork.reserves++;
    else if (kind == TEAMENTRY_UNAVAILABLE)
        teamwork.unavailable++;
    return &e;
}

void tmclearlist()
{
    std::memset(teamwork.list, 0, sizeof teamwork.list);
    teamwork.count = teamwork.reserves = teamwork.unavailable = 0;
}

// The squad's players not listed yet; between matches the unavailable ids
// after them.
void tmappendothers()
{
    int32_t squad[TEAM_SQUADIDS];
    const int n = tmsquadplayers(squad);
    const bool match = tminmatch();
    for (int i = 0; i < n; i++) {
        const int32_t p = squad[i];
        // A zero is skipped only between matches, where it means an empty squad place; in the
        // match it is the first squad index and has to be listed. The search keeps a sheet player
        // from being listed a second time as a reserve.
        if (tmfindentry(p) || (!match && (p == 0 || tmisunavailable(p))))
            continue;
        tmappend(p, 0, TEAMENTRY_RESERVE);
    }
    if (match)
        return;
    for (uint16_t id : teamwork.record.leftout)
        if (id != 0)
            tmappend(id, 0, TEAMENTRY_UNAVAILABLE);
}

void tmshapename(int index, char* out, size_t size)
{
    // The remainder keeps the number to two digits, so the name is four characters long and fits
    // the callers' buffers: 7 gives "p007", 19 gives "p019".
    std::snprintf(out, size, "p0%02d", unsigned(index) % 100u);
}

LayoutObject* tmshape(ScreenRecord* screen, int index)
{
    char name[8];
    tmshapename(index, name, sizeof name);
    return findobjectnamed(screen, name);
}

// Entry `entry` at slot `slot` of the current set, shifted by (dx, dy).
void placeplayershape(ScreenRecord* screen, int entry, int slot, int32_t dx, int32_t dy)
{
    TeamListEntry& e = teamwork.list[entry];
    // The first place element receives the slot of the current set here, even when that set is not
    // the first. After a drawing it therefore differs in meaning from what buildteamlist stores.
    e.place[0] = slot;
    // With a line depth of 10 and no further shift, slot 9 lands at x = 275 + 15 = 290 and y = 265
    // + 60 = 325.
    e.x = TM_SLOTBASE[slot][0] + pitchdepthshift(slot, teamwork.linedepth) + dx;
    e.y = TM_SLOTBASE[slot][1] + TM_PITCH_YBASE + dy;
    if (e.player == teamwork.highlighted)
        e.x += teamwork.highlightshift;
    // The sheet is written before any test of the shapes, so an entry past the twenty shapes, or a
    // screen without them, still gets its place in the formation.
    SheetPlace& place = teamwork.sheets[teamwork.currentset].places[slot];
    place.active = 1;
    place.player = uint16_t(e.player);
    if (entry >= PITCH_SHAPES)
        return;
    LayoutObject* shape = tmshape(screen, entry);
    if (!shape)
        return;
    // The fine offsets move only the shape; the entry's x and y keep the position without them.
    moveobject(shape, e.x + teamwork.offsets[slot][0], e.y + teamwork.offsets[slot][1]);
    const bool picked = e.player == teamwork.firstpick || e.player == teamwork.secondpick;
    // Frames 0 and 1 are an outfield player unpicked and picked, 2 and 3 the same for the keeper.
    if (shape->type == ANIMATION_TYPE)
        setanimframe(shape, 0, (slot == SLOT_KEEPER ? 2 : 0) + (picked ? 1 : 0));
    showobject(shape);
    redrawwidget(shape);
}

void tmremoveid(int list, int id)
{
    dbdeleteid(dblist(list), id);
}

bool tmhasid(int list, int id)
{
    return dbfindid(dblist(list), id, nullptr) >= 0;
}

}  // namespace

// ---- the managed team ---------------------------------------------------------------------------

void setmanagedteam(int32_t team)
{
    if (tminmatch()) {
        teamwork.managedteam = teamwork.teamindex = tmside(team);
        teamwork.otherside = 1 - teamwork.managedteam;
    } else {
        // The team index is left alone here. A caller that also steps through the list sets it
        // with setteamindex, or the next step starts from the old position.
        teamwork.managedteam = team;
    }
}

int32_t getmanagedteam()
{
    return teamwork.managedteam;
}

int32_t getmanagedteamid()
{
    if (!tminmatch())
        return teamwork.managedteam;
    // The set-up names the side's team; when it has none, the id of the team last loaded into the
    // area stands in.
    const TeamInfo* team = matchstate.teamsetup[tmside(teamwork.managedteam)].team;
    return team ? team->id : teamwork.info.id;
}

int32_t getteamindex()
{
    return teamwork.teamindex;
}

void setteamindex(int32_t index)
{
    teamwork.teamindex = index;
}

int32_t getotherside()
{
    return teamwork.otherside;
}

void setclassicteams(int32_t a, int32_t b)
{
    teamwork.classicteams[0] = a;
    teamwork.classicteams[1] = b;
}

int32_t getclassicteam(int index)
{
    return teamwork.classicteams[index & 1];
}

void pickmanagedside()
{
    const int side = getownerside(getmenuowner());
    teamwork.managedteam = teamwork.teamindex = side == 2 ? 1 : 0;
    teamwork.otherside = 1 - teamwork.managedteam;
}

void selectmanagedteam(ScreenRecord* screen, int step)
{
    // loadmanagedteam clears the sheet-changed flag at the end, so the fact that something was
    // edited is carried into the save-pending flag first.
    if (step != 0 && teamwork.sheetchanged)
        teamwork.savepending = 1;
    const bool match = tminmatch();
    if (match || gametype == GAMETYPE_CLASSICMATCH) {
        // With two teams to choose from, a step in either direction means the other one.
        if (step != 0)
            teamwork.teamindex = teamwork.teamindex == 0 ? 1 : 0;
        if (match && step != 0) {
            teamwork.managedteam = teamwork.teamindex;
            teamwork.otherside = 1 - teamwork.teamindex;
        }
        if (!match)
            teamwork.managedteam = teamwork.classicteams[teamwork.teamindex & 1];
    } else {
        // A step past either end goes to the opposite end and drops the remainder: with 40 teams,
        // 39 + 1 gives 0, 38 + 5 also gives 0, and 0 - 1 gives 39. A step of 0 only pulls an index
        // beyond the list back to the last team.
        const int n = getteamcount();
        if (step > 0)
            teamwork.teamindex = teamwork.teamindex + step >= n ? 0 : teamwork.teamindex + step;
        else if (step < 0)
            teamwork.teamindex = teamwork.teamindex + step < 0 ? n - 1 : teamwork.teamindex + step;
        else if (teamwork.teamindex >= n)
            teamwork.teamindex = n - 1;
        // With an empty list the branches above can leave -1.
        if (teamwork.teamindex < 0)
            teamwork.teamindex = 0;
        // An empty list names no team: the managed one stays.
        if (n > 0)
            teamwork.managedteam = getteamid(teamwork.teamindex);
    }
    loadmanagedteam(screen);
}

void loadmanagedteam(ScreenRecord* screen)
{
    // The order matters. The list and the offsets are computed from the sheets just loaded, and
    // the undo copy has to be taken after the load, or restoresheets would bring back the previous
    // team.
    loadteamsheet(teamwork.managedteam, &teamwork.record);
    buildteamlist();
    backupsheets();
    computeplaceoffsets();
    teamwork.sheetchanged = 0;
    showteamtitle(screen);
}

const TeamInfo* getmanagedteaminfo()
{
    return &teamwork.info;
}

// ---- the working area --------------------------------------------------------------------------

SquadRecord* getteamrecord()
{
    return &teamwork.record;
}

TacticSheet* getteamsheet(int set)
{
    // The pointer leads into the area itself. Writing through it raises no flag, so the caller
    // reports an edit with marksheetchanged.
    return set >= 0 && set < TEAM_SETS ? &teamwork.sheets[set] : nullptr;
}

int32_t getcurrentset()
{
    return teamwork.currentset;
}

void resettacticset()
{
    teamwork.currentset = 0;
}

void steptacticset(int step)
{
    // All three sheets are in the area already, so changing the set loads nothing: 2 + 1 gives 0
    // and 0 - 1 gives 2.
    int32_t set = teamwork.currentset + step;
    if (set > 2)
        set = 0;
    else if (set < 0)
        set = 2;
    teamwork.currentset = set;
}

void marksheetchanged()
{
    teamwork.sheetchanged = 1;
}

int issheetchanged()
{
    return teamwork.sheetchanged;
}

void marksavepending()
{
    teamwork.savepending = 1;
}

int issavepending()
{
    return teamwork.savepending;
}

void clearteamedits()
{
    teamwork.sheetchanged = teamwork.savepending = 0;
}

void backupsheets()
{
    // There is one level of undo; a new backup replaces the earlier one.
    teamwork.undorecord = teamwork.record;
    std::memcpy(teamwork.undosheets, teamwork.sheets, sizeof teamwork.sheets);
}

void restoresheets()
{
    // Only the record and the sheets return. The list, offsets, picks and flags stay as they are,
    // so the list has to be rebuilt to agree with the restored sheets.
    teamwork.record = teamwork.undorecord;
    std::memcpy(teamwork.sheets, teamwork.undosheets, sizeof teamwork.sheets);
}

void loadteamsheet(int32_t team, SquadRecord* record)
{
    if (tminmatch()) {
        const int side = tmside(team);
        const MatchTeamSetup& setup = matchstate.teamsetup[side];
        tmsetmatchset(side, 0);
        aigetsquadcopy(record, side);
        // Without a team in the set-up the info keeps its earlier contents.
        if (setup.team)
            teamwork.info = *setup.team;
        // Counting down leaves set 0 selected in the match and its places in the record, which is
        // how the other code expects to find them after a load.
        for (int set = 2; set >= 0; set--) {
            tmsetmatchset(side, set);
            aigetsquadcopy(record, side);
            std::memcpy(teamwork.sheets[set].places, record->places, sizeof record->places);
        }
    } else {
        bool known = true;
        // The call stands before the "and", so each set is built even after one has failed.
        // Swapping the two would skip the remaining builds.
        for (int set : {0, 1, 2, 0})
            known = dbbuildmatchsquad(record, team, 0, set) && known;
        if (!known || !dbgetteam(&teamwork.info, team)) {
            // An unknown team leaves nothing of the one before it.
            std::memset(record, 0, sizeof *record);
            // The id survives the clearing, so the empty record still tells which team was asked
            // for.
            record->team = uint16_t(team);
            teamwork.info = TeamInfo{};
            std::memset(teamwork.sheets, 0, sizeof teamwork.sheets);
        } else {
            // As in the match, the last pass is set 0, so the record ends with that set's places.
            for (int set = 2; set >= 0; set--) {
                dbbuildmatchsquad(record, team, 0, set);
                std::memcpy(teamwork.sheets[set].places, record->places, sizeof record->places);
            }
        }
    }
    teamwork.sheetchanged = 0;
}

void committeamsheet()
{
    SquadRecord& r = teamwork.record;
    const bool match = tminmatch();
    const int32_t team = match ? tmside(teamwork.managedteam) : teamwork.managedteam;
    // The record has a formation for each set but room for only one set of places. Each pass
    // therefore loads its count and places from the formation and sheet of that set before handing
    // the record on.
    for (int set = 0; set < TEAM_SETS; set++) {
        r.count = uint8_t(tmstarters(r.formations[set]));
        std::memcpy(r.places, teamwork.sheets[set].places, sizeof r.places);
        if (match) {
            tmsetmatchset(team, set);
            aisetsquadcopy(&r, team);
        } else {
            dbstoresquad(&r, team, set);
            dbbuildmatchsquad(&r, team, 0, 0);
        }
    }
    if (match) {
        tmsetmatchset(team, 0);
        aisetsquadcopy(&r, team);
    } else {
        dbstoresquad(&r, team, r.mode);
        // Between matches the working record is left as built for the set being edited.
        dbbuildmatchsquad(&r, team, 0, teamwork.currentset);
    }
    teamwork.savepending = 1;
}

void saveteamedits()
{
    for (int kind : {DB_USER_TEAMMNG, DB_USER_TRANSFERS, DB_USER_PLAYEREDITS, DB_USER_TEAMEDITS})
        saveuserdbfiles(kind);
    clearteamedits();
}

void resetalledits()
{
    clearteamedits();
    // This has to be asked before the list is emptied below; afterwards the team would never be
    // found and the flag would stay clear.
    if (tmhasid(DB_TEAMMNG, getmanagedteamid()))
        teamwork.savepending = 1;
    dbclearlist(dblist(DB_TEAMMNG));
    // While a tournament runs, player edits and transfers are kept and only the team management
    // entries go.
    if (!iscompetitionteam()) {
        dbclearlist(dblist(DB_PLAYEREDITS));
        dbclearlist(dblist(DB_TRANSFERS));
    }
}

void resetteamedits(int32_t team)
{
    teamwork.sheetchanged = 0;
    // In a running tournament the team loses only its team management entry; its transfers and
    // player edits stay. Something is left to save either way.
    if (!iscompetitionteam()) {
        dbremoveteamtransfers(team);
        teamwork.savepending = 1;
        clearteampool(team);
    } else {
        teamwork.savepending = 1;
    }
    tmremoveid(DB_TEAMMNG, team);
}

void clearteampool(int32_t team)
{
    TeamInfo info{};
    if (!dbgetteam(&info, team))
        return;
    const int n = std::min<int>(info.squadcount, TEAM_SQUADIDS);
    for (int i = 0; i < n; i++)
        tmremoveid(DB_PLAYEREDITS, info.squad[i]);
    // The call returns how many ids the pool has, and the ids are read from the work list
    // afterwards. The loop is also bounded by that list's length and ends at once when there is no
    // list.
    const int pool = dbgetteampool(team);
    const DbList* work = dblist(DB_PLAYERWORK);
    for (int i = 0; i < pool && work && i < work->length; i++) {
        uint16_t id = 0;
        // The list stores plain bytes, so each two-byte id is copied out instead of being read
        // through a cast pointer.
        std::memcpy(&id, work->elements + size_t(i) * sizeof id, sizeof id);
        tmremoveid(DB_PLAYEREDITS, id);
    }
}

int teamhasplayeredits(int32_t team)
{
    TeamInfo info{};
    if (!dbgetteam(&info, team))
        return 0;
    // Only the squad ids are looked at, not the pool that clearteampool also goes through. The
    // first edited player settles the answer.
    const int n = std::min<int>(info.squadcount, TEAM_SQUADIDS);
    for (int i = 0; i < n; i++)
        if (tmhasid(DB_PLAYEREDITS, info.squad[i]))
            return 1;
    return 0;
}

int iscompetitionteam()
{
    return iscompetitionrunning() == 1 && istournamentgame(gametype) ? 1 : 0;
}

void saveteamlistshadows()
{
    // restoreteamlistshadows has to name the same lists as this one, or an undo would put back
    // only part of the edits. A list that does not exist is skipped in both.
    for (int list : {DB_TEAMMNG, DB_PLAYEREDITS, DB_TRANSFERS})
        if (DbList* l = dblist(list))
            dbsavelist(l);
}

void restoreteamlistshadows()
{
    for (int list : {DB_TEAMMNG, DB_PLAYEREDITS, DB_TRANSFERS})
        if (DbList* l = dblist(list))
            dbrestorelist(l);
}

// ---- picks and the highlight ------------------------------------------------------------------------

void setfirstpick(int32_t player)
{
    teamwork.firstpick = player;
}

void setsecondpick(int32_t player)
{
    teamwork.secondpick = player;
}

int isfirstpick(int32_t player)
{
    return teamwork.firstpick == player ? 1 : 0;
}

int issecondpick(int32_t player)
{
    return teamwork.secondpick == player ? 1 : 0;
}

void clearpicks()
{
    teamwork.firstpick = teamwork.secondpick = PICK_NONE;
}

void sethighlight(int32_t player, int32_t shift)
{
    // Nothing is redrawn here; the shift shows when placeplayershape next places that player.
    teamwork.highlighted = player;
    teamwork.highlightshift = shift;
}

int ishighlighted(int32_t player)
{
    return teamwork.highlighted == player ? 1 : 0;
}

void setlinedepth(int32_t depth)
{
    // A depth of 3 is stored as 15, and getlinedepth returns the 15. Passing that result back in
    // here would multiply it again.
    teamwork.linedepth = 5 * depth;
}

int32_t getlinedepth()
{
    return teamwork.linedepth;
}

// ---- the team list --------------------------------------------------------------------------------

void buildteamlist()
{
    // The list comes out as the first set's players in slot order, then the reserves, then the
    // unavailable. The sheets have to be loaded before this runs.
    tmclearlist();
    const TacticSheet* sheets = teamwork.sheets;
    for (int slot = 0; slot < DB_SQUADPLACES; slot++) {
        const SheetPlace& p = sheets[0].places[slot];
        if (!p.active)
            continue;
        if (TeamListEntry* e = tmappend(p.player, 1, TEAMENTRY_SHEET))
            e->place[0] = slot;
    }
    for (int set = 1; set < TEAM_SETS; set++)
        for (int slot = 0; slot < DB_SQUADPLACES; slot++) {
            const SheetPlace& p = sheets[set].places[slot];
            if (!p.active)
                continue;
            // The other sets only add places to players already listed. Someone who plays in the
            // second set but not in the first gets no place for it and is appended below as a
            // reserve.
            if (TeamListEntry* e = tmfindentry(p.player))
                e->place[set] = slot;
        }
    tmappendothers();
}

int getteamlistcount()
{
    return teamwork.count;
}

TeamListEntry* getteamlistentry(int index)
{
    return index >= 0 && index < teamwork.count ? &teamwork.list[index] : nullptr;
}

int getteamreservecount()
{
    return teamwork.reserves;
}

int getteamunavailablecount()
{
    return teamwork.unavailable;
}

// ---- the pitch picture ---------------------------------------------------------------------------

void computeplaceoffsets()
{
    for (int i = 0; i < DB_SQUADPLACES; i++) {
        const SheetPlace& p = teamwork.sheets[0].places[i];
        // The factors are 25/32 across and 5/16 down, with the fraction cut off: an offset of 10
        // gives 7 pixels across and 3 down. Only loading a team runs this here, so a page that
        // changes the fine offsets of the first set calls it again.
        teamwork.offsets[i][0] = int32_t(double(sheethorizontal(p)) * 0.78125);
        teamwork.offsets[i][1] = int32_t(double(sheetvertical(p)) * 0.3125);
    }
}

void getplaceoffset(int place, int32_t* x, int32_t* y)
{
    const bool valid = place >= 0 && place < DB_SQUADPLACES;
    *x = valid ? teamwork.offsets[place][0] : 0;
    *y = valid ? teamwork.offsets[place][1] : 0;
}

int pitchslotoccupied(int count, int lineslot)
{
    if (count < 0 || count > 5 || lineslot < 0 || lineslot > 4)
        return 0;
    // Bit i stands for line slot i. Two players have 0x0A, slots 1 and 3; four have 0x1B, slots 0,
    // 1, 3 and 4, with the middle left free.
    return (TM_OCCUPIED[count] >> lineslot) & 1;
}

void pitchslotposition(int slot, int count, int shape, int32_t* x, int32_t* y)
{
    slot = std::clamp(slot, 0, DB_SQUADPLACES - 1);
    *x = TM_SLOTBASE[slot][0];
    *y = TM_SLOTBASE[slot][1] + TM_PITCH_YBASE;
    // The keeper, the sweeper and lines without a shape byte stand on the plain base position. The
    // count is checked because it indexes the shift table.
    if (slot < SLOT_DEFENCE || !shape || count < 0 || count > 5)
        return;
    // Lines start at slots 2, 7 and 12, so the remainder is the position within the line. Slot 8
    // in a shaped line of four is line slot 1, shifted by (20, -10) from (275, 340) to (295, 330).
    const int lineslot = (slot - SLOT_DEFENCE) % 5;
    *x += TM_SHAPESHIFT[count][lineslot][0];
    *y += TM_SHAPESHIFT[count][lineslot][1];
}

// Lines further forward move further. A depth of 10 gives sweeper 5, defence 10, midfield 15 and
// attack 20; halves are cut off, so 5 gives the sweeper 2 and midfield 7.
int32_t pitchdepthshift(int slot, int32_t depth)
{
    if (slot == SLOT_KEEPER)
        return 0;
    if (slot == SLOT_SWEEPER)
        return depth / 2;
    if (slot < SLOT_MIDFIELD)
        return depth;
    if (slot < SLOT_ATTACK)
        return depth + depth / 2;
    return 2 * depth;
}

void drawformation(ScreenRecord* screen)
{
    tmclearlist();
    TacticSheet& sheet = teamwork.sheets[teamwork.currentset];
    // Each player goes into the list before his place is emptied. The list is then the only record
    // of who was in the sheet, in slot order, and the refill deals from it.
    for (SheetPlace& p : sheet.places) {
        if (p.active)
            tmappend(p.player, 1, TEAMENTRY_SHEET);
        p.active = 0;
        p.player = 0;
    }
    tmappendothers();
    placeformationshapes(screen);
}

void placeformationshapes(ScreenRecord* screen)
{
    // All the shapes are hidden first, and placeplayershape shows again the ones it uses, so a
    // smaller line leaves no stray player on the picture.
    for (int i = 0; i < PITCH_SHAPES; i++) {
        if (i < teamwork.count)
            teamwork.list[i].place[0] = -1;
        if (LayoutObject* shape = tmshape(screen, i))
            hideobject(shape);
    }
    // The sheet is written anew from the formation, so that no slot of an
    // earlier formation stays used beside the new ones.
    for (SheetPlace& p : teamwork.sheets[teamwork.currentset].places) {
        p.active = 0;
        p.player = 0;
    }
    const SquadFormation& f = teamwork.record.formations[teamwork.currentset];
    int next = 0;
    // The next listed player who may play: an unavailable one never fills a slot.
    auto take = [&]() {
        while (next < teamwork.count && teamwork.list[next].kind == TEAMENTRY_UNAVAILABLE)
            next++;
        // Each entry is dealt once. When the list runs out the result is -1 and the remaining
        // slots stay empty.
        return next < teamwork.count ? next++ : -1;
    };
    auto place = [&](int slot, int count, int shape) {
        const int entry = take();
        if (entry < 0)
            return;
        int32_t x = 0, y = 0;
        pitchslotposition(slot, count, shape, &x, &y);
        // placeplayershape adds the base position and the 60 itself, so only the shape's shift is
        // passed on.
        placeplayershape(screen, entry, slot, x - TM_SLOTBASE[slot][0], y - TM_SLOTBASE[slot][1] - TM_PITCH_YBASE);
    };
    // Whoever is listed first becomes the keeper: list order decides who gets which slot, and
    // slots are filled from the back forward.
    place(SLOT_KEEPER, 1, 0);
    if (f.sweeper == 1)
        place(SLOT_SWEEPER, 1, 0);
    // The defence has no shape byte, so its line keeps the base positions.
    const struct {
        int first, count, shape;
    } lines[3] = {{SLOT_DEFENCE, f.defence, 0}, {SLOT_MIDFIELD, f.midfield, f.flaga}, {SLOT_ATTACK, f.attack, f.flagb}};
    // With 4-4-2, no sweeper and the first eleven available, entries 1 to 4 take slots 2, 3, 5 and
    // 6, entries 5 to 8 take 7, 8, 10 and 11, and the last two take 13 and 15.
    for (const auto& line : lines)
        for (int i = 0; i < 5; i++)
            if (pitchslotoccupied(line.count, i))
                place(line.first + i, line.count, line.shape);
    sortpitchshapes(screen);
}

void sortpitchshapes(ScreenRecord* screen)
{
    LayoutObject* top = findobjectnamed(screen, "ptop");
    LayoutObject* bottom = findobjectnamed(screen, "pbot");
    // Both markers have to be on the screen; otherwise the object list keeps its order.
    if (!top || !bottom)
        return;
    LayoutObject* shapes[PITCH_SORTED];
    int n = 0;
    for (const char* name : TM_PITCHSHAPEIDS)
        if (LayoutObject* o = findobjectnamed(screen, name))
            shapes[n++] = o;
    // Out of the list first, wherever they stand.
    for (int i = 0; i < n; i++) {
        // Walking the links instead of the objects lets the first object of the screen be removed
        // in the same way as one further on.
        for (LayoutObject** link = &screen->first; *link; link = &(*link)->next)
            if (*link == shapes[i]) {
                *link = shapes[i]->next;
                break;
            }
    }
    // Stable: equal y keep their table order.
    std::stable_sort(shapes, shapes + n, [](const LayoutObject* a, const LayoutObject* b) { return a->y < b->y; });
    // The shapes are strung in one after another behind "ptop", and what followed it ends up
    // behind the last shape. This relies on their having been unlinked above, since linking an
    // object that is still in the list could close the list into a loop.
    LayoutObject* after = top;
    for (int i = 0; i < n; i++) {
        shapes[i]->next = after->next;
        after->next = shapes[i];
        after = shapes[i];
    }
}

void showteamtitle(ScreenRecord* screen)
{
    if (LayoutObject* name = findobjectnamed(screen, "vit0")) {
        // The name field may fill its whole width without a terminator, so the copy has one byte
        // more for it.
        char full[sizeof teamwork.info.fullname + 1];
        char upper[2 * sizeof full];
        std::memcpy(full, teamwork.info.fullname, sizeof teamwork.info.fullname);
        full[sizeof teamwork.info.fullname] = 0;
        uppercasetext(full, upper);
        setobjecttext(name, upper);
    }
    if (LayoutObject* set = findobjectnamed(screen, "vit1")) {
        char text[128];
        // Sets count from 0 inside and from 1 on the screen.
        std::snprintf(text, sizeof text, "%s%d", getfetextbyid(TM_TEXT_TACTICSET), int(teamwork.currentset + 1));
        setobjecttext(set, text);
    }
}

// ---- page values -----------------------------------------------------------------------------------

int32_t readboundvalue(const void* value, uint32_t width)
{
    // A missing value reads as 0, so a row that shows or hides an object hides it.
    if (!value)
        return 0;
    // The bytes are copied because the pointer carries no type or promise of alignment. The signed
    // types extend the sign: a byte of 0xFF reads as -1. A width other than 1 or 2 reads four
    // bytes, so the value has to have that many.
    switch (width) {
    case 1: {
        int8_t v;
        std::memcpy(&v, value, 1);
        return v;
    }
    case 2: {
        int16_t v;
        std::memcpy(&v, value, 2);
        return v;
    }
    default: {
        int32_t v;
        std::memcpy(&v, value, 4);
        return v;
    }
    }
}

void bindpagevalues(ScreenRecord* screen, const PageBinding* table)
{
    // A null table binds nothing, and an object the screen lacks is skipped without ending the
    // walk.
    for (const PageBinding* row = table; row && row->name; row++) {
        LayoutObject* o = findfeobject(screen, row->name);
        if (!o)
            continue;
        switch (row->kind) {
        case BIND_NUMBER: {
            char text[16];
            std::snprintf(text, sizeof text, "%i", int(readboundvalue(row->value, row->width)));
            setobjecttext(o, text);
            break;
        }
        case BIND_TEXT:
            if (row->value)
                setobjecttext(o, static_cast<const char*>(row->value));
            break;
        case BIND_SHOWN:
            // The comparison is with exactly 1, so a count or flag of 2 hides the object.
            if (readboundvalue(row->value, row->width) == 1)
                showobject(o);
            else
                hideobject(o);
            break;
        case BIND_DISABLED:
            // The type is tested first because the call is meant for text buttons; a row naming
            // another kind of object changes nothing but still redraws it.
            if (row->value && o->type == TEXTBUTTON_TYPE)
                settextbuttondisabled(o, readboundvalue(row->value, row->width) != 0);
            break;
        case BIND_FRAME:
            if (o->type == ANIMATION_TYPE)
                setanimframe(o, 0, readboundvalue(row->value, row->width));
            break;
        case BIND_CAPTION:
            if (row->value && o->type == TEXTBUTTON_TYPE)
                settextbuttontext(o, static_cast<const char*>(row->value));
            break;
        default:
            break;
        }
        redrawwidget(o);
    }
}

// The order of the words is shared with setteamsyncwords and has to change in both together.
void getteamsyncwords(int32_t words[3])
{
    words[0] = teamwork.teamindex;
    words[1] = teamwork.managedteam;
    words[2] = teamwork.currentset;
}

void setteamsyncwords(const int32_t words[3])
{
    teamwork.teamindex = words[0];
    teamwork.managedteam = words[1];
    // The set indexes the sheets directly, so one outside the range becomes 0. Only the three
    // numbers change here; the sheets still belong to the earlier team until a load follows.
    teamwork.currentset = words[2] >= 0 && words[2] < TEAM_SETS ? words[2] : 0;
}

int attributeskill(int attribute)
{
    // The value for "none" is -1 because 0 is a real skill, the one of attribute 3.
    return attribute >= 0 && attribute < TEAM_ATTRIBUTES ? TM_ATTRIBUTES[attribute].skill : -1;
}

int attributelabel(int attribute)
{
    return attribute >= 0 && attribute < TEAM_ATTRIBUTES ? TM_ATTRIBUTES[attribute].label : 0;
}

int slotpositiontext(int slot)
{
    return slot >= 0 && slot < DB_SQUADPLACES ? TM_SLOTTEXTS[slot] : 0;
}

int playerpositiontext(int position)
{
    // This table is numbered apart from the formation slots, though they share texts: position 3
    // and slot 4 both give 1781.
    return position >= 0 && position < 11 ? TM_POSITIONTEXTS[position] : 0;
}

void reloadmanagedsheet()
{
    if (!tminmatch())
        dbgetteam(&teamwork.info, teamwork.managedteam);
    // Unlike loadmanagedteam, this leaves the undo copy, the offsets and the title as they were; a
    // caller that needs them fresh runs those steps itself.
    loadteamsheet(teamwork.managedteam, &teamwork.record);
    buildteamlist();
}

void resetteammodel()
{
    tmclear();
}

namespace {
// The area starts with no picks and no highlight.
const bool tmready = (tmclear(), true);
}  // namespace
