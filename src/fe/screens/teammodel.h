// The team management model: one working area that every team page edits,
// between matches over the database and in the pause menu over the running
// match. The pages change fields of the area (the working squad record, the
// three tactic sheets, the picks) and call the operations here to load it,
// commit it to the database or the match, undo it and draw the formation.
//
// Every operation asks getfemode(): 1 works on the database, 2 on the match.
// Between matches the managed team is a database team id; in the match it is
// a side, 0 or 1, and the sheets hold squad indexes instead of player ids.
//
// Runs on the main thread only.
#pragma once
#include <cstdint>

#include "db/database.h"

struct ScreenRecord;

constexpr int TEAMLIST_ENTRIES = 110;   // the team list's room
constexpr int TEAM_SQUADIDS = 22;       // a team's squad ids
constexpr int TEAM_UNAVAILABLE = 4;     // the record's unavailable ids
constexpr int TEAM_SETS = 3;            // tactic sets
constexpr int PITCH_SHAPES = 20;        // "p000".."p019"
constexpr int PITCH_SORTED = 17;        // the shapes sortpitchshapes orders
constexpr int32_t PICK_NONE = -1000;

// Formation slots of a sheet: 0 keeper, 1 sweeper, then five slots each for
// defence, midfield and attack.
enum : int {
    SLOT_KEEPER = 0,
    SLOT_SWEEPER = 1,
    SLOT_DEFENCE = 2,
    SLOT_MIDFIELD = 7,
    SLOT_ATTACK = 12,
};

// One place of a sheet: the record's place bytes as they are. Byte 1 (`x`)
// is the vertical fine offset, byte 2 (`y`) the horizontal one; `player` is a
// database player id between matches and a squad index in the match.
using SheetPlace = SquadPlace;
inline int32_t sheetvertical(const SheetPlace& p) { return p.x; }
inline int32_t sheethorizontal(const SheetPlace& p) { return p.y; }

// The seventeen places of one tactic set, laid out as the record's places so
// that a sheet and the record copy into each other whole.
struct TacticSheet {
    SheetPlace places[DB_SQUADPLACES];
};
static_assert(sizeof(TacticSheet) == sizeof(SquadRecord::places));

// One player of the managed team, as the pages list him.
enum : uint8_t {
    TEAMENTRY_SHEET = 1,        // in the sheet
    TEAMENTRY_RESERVE = 2,      // in the team, not in the sheet
    TEAMENTRY_UNAVAILABLE = 3,  // in the record's unavailable ids
};
struct TeamListEntry {
    int32_t player;     // database id, in the match a squad index
    int32_t insheet;    // 1 for sheet players
    int32_t place[TEAM_SETS];   // slot in each set, -1 none
    int32_t x, y;       // of the player's shape on the pitch picture
    uint8_t kind;       // TEAMENTRY_*
};

// ---- the managed team ---------------------------------------------------------------------------

// Between matches the team id; in the match a side (clamped to 0..1), which
// is then the team index too.
void setmanagedteam(int32_t team);
int32_t getmanagedteam();
// The database team id of the managed team: in the match the side's team.
int32_t getmanagedteamid();
// The index of the managed team in the list it steps through (in the match
// the side; for a classic match 0 or 1; else into the friendly team list).
int32_t getteamindex();
void setteamindex(int32_t index);
// In the match the side that is not managed.
int32_t getotherside();
// The two teams a classic match manages.
void setclassicteams(int32_t a, int32_t b);
int32_t getclassicteam(int index);
// In the match, from the side of the menu owner's cursors: side 2 manages
// side 1, side 1 or none manages side 0.
void pickmanagedside();
// Moves to the previous (-1), the same (0) or the next (+1) team and loads
// it (see the header's notes on the classic and in-match cases).
void selectmanagedteam(ScreenRecord* screen, int step);
// The managed team as it is loaded into the area (the tail of
// selectmanagedteam): sheets, list, undo copy, offsets, title.
void loadmanagedteam(ScreenRecord* screen);
// The copy of the managed team's record, written by loadteamsheet.
const TeamInfo* getmanagedteaminfo();

// ---- the working area --------------------------------------------------------------------------

SquadRecord* getteamrecord();
// Set 0..2; null for another.
TacticSheet* getteamsheet(int set);
// The tactic set being edited, 0..2.
int32_t getcurrentset();
void resettacticset();
// Adds the step and wraps within 0..2.
void steptacticset(int step);

void marksheetchanged();
int issheetchanged();
void marksavepending();
int issavepending();
void clearteamedits();

// The undo copy of the record and the three sheets.
void backupsheets();
void restoresheets();

// Fills the record and the three sheets of a team (in the match: a side)
// and clears the sheet-changed flag.
void loadteamsheet(int32_t team, SquadRecord* record);
// Each set's formation and sheet into the database or the match; sets the
// save-pending flag.
void committeamsheet();
// The user's team-management, transfer, player-edit and team-edit files
// written; both flags cleared.
void saveteamedits();
void resetalledits();
void resetteamedits(int32_t team);
void clearteampool(int32_t team);
int teamhasplayeredits(int32_t team);
// 1 while a tournament runs (its hub was entered and the game type is 2..8).
int iscompetitionteam();
// The database lists "undo" puts back: team management, player edits,
// transfers. save takes their shadow copies, restore puts them back.
void saveteamlistshadows();
void restoreteamlistshadows();

// ---- picks and the highlight ------------------------------------------------------------------------

void setfirstpick(int32_t player);
void setsecondpick(int32_t player);
int isfirstpick(int32_t player);
int issecondpick(int32_t player);
void clearpicks();
void sethighlight(int32_t player, int32_t shift);
int ishighlighted(int32_t player);
// The shift of the picture's lines: stores 5 x depth.
void setlinedepth(int32_t depth);
int32_t getlinedepth();

// ---- the team list --------------------------------------------------------------------------------

void buildteamlist();
int getteamlistcount();
// Entry 0..count-1; null past the count.
TeamListEntry* getteamlistentry(int index);
int getteamreservecount();
int getteamunavailablecount();

// ---- the pitch picture ---------------------------------------------------------------------------

// The pixel offsets of set 1's seventeen places (computeplaceoffsets).
void computeplaceoffsets();
void getplaceoffset(int place, int32_t* x, int32_t* y);
// Where a slot's shape stands for a line of `count` players with its shape
// byte, before the line depth and the fine offsets: x, y of the picture.
void pitchslotposition(int slot, int count, int shape, int32_t* x, int32_t* y);
// Whether a line of `count` players occupies its line slot 0..4.
int pitchslotoccupied(int count, int lineslot);
// The shift the line depth gives a slot.
int32_t pitchdepthshift(int slot, int32_t depth);

// The list rebuilt from the current set's sheet, then the sheet refilled
// from the formation and the shapes placed.
void drawformation(ScreenRecord* screen);
void placeformationshapes(ScreenRecord* screen);
// The pitch shapes linked in order of their y between "ptop" and "pbot".
void sortpitchshapes(ScreenRecord* screen);
// "vit0" the team's name, "vit1" the set.
void showteamtitle(ScreenRecord* screen);

// ---- page values -----------------------------------------------------------------------------------

// One row of a page's binding table; the table ends with a row whose name
// is 0. The value is read signed, `width` bytes (1, 2 or 4).
enum : uint32_t {
    BIND_NUMBER = 3,    // "%i" of the value into the label
    BIND_TEXT = 4,      // the text at the pointer into the label
    BIND_SHOWN = 5,     // 1 shows the object, anything else hides it
    BIND_DISABLED = 6,  // nonzero disables the text button
    BIND_FRAME = 7,     // the frame of the animation's sequence 0
    BIND_CAPTION = 8,   // the text at the pointer as the text button's caption
};
struct PageBinding {
    uint32_t name;
    uint32_t kind;
    const void* value;
    uint32_t width;
};
int32_t readboundvalue(const void* value, uint32_t width);
void bindpagevalues(ScreenRecord* screen, const PageBinding* table);

// The three words the link sync carries: the team index, the managed team
// and the current set.
void getteamsyncwords(int32_t words[3]);
void setteamsyncwords(const int32_t words[3]);

// The attribute order the team pages and the player editor share: entry
// 0..12 names one of the player's skills (each 0..15, shown as 4 x v + 39)
// and the pages' label text of it; -1 and 0 outside.
constexpr int TEAM_ATTRIBUTES = 13;
int attributeskill(int attribute);
int attributelabel(int attribute);
// The text of formation slot 0..16 and of a player's own position 0..10
// (0 outside).
int slotpositiontext(int slot);
int playerpositiontext(int position);

// The managed team read again into the area and the list rebuilt (the
// launch and pre-match screens call it after they change the team).
void reloadmanagedsheet();

// Forgets everything: a test starts from an empty area.
void resetteammodel();
