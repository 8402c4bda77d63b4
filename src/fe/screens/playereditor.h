// The player editor "feflow80": a managed team's players between matches,
// their name, shirt number, playing position, looks (on a 3D figure), the
// thirteen shown skills, and the team's signings and releases. Edits go into
// the database's player-edit and membership lists and reach the user's files
// when the user saves. A few typed names unlock front-end extras.
#pragma once
#include <cstdint>

#include "db/database.h"

struct ScreenRecord;

// The editor's 3D figure on its "plyr" object is the presentation's player
// preview; its record holds looks 5, 3, 4, 2 and 1 of the player, in that
// order, the player and whether he wears the goalkeeper's kit.
#include "present/playerpreview.h"

constexpr int EDITOR_POOL = 200;          // pool ids kept; a larger pool is cut
constexpr int EDITOR_NAMELENGTH = 13;     // characters a typed name keeps
constexpr int EDITOR_NONUMBER = 34;       // the shirt search's answer when none is free
constexpr int EDITOR_SUBPAGES = 3;
constexpr int EDITOR_TEAMMIN = 11, EDITOR_TEAMMAX = 22;
constexpr int SOUND_UNLOCKED = 85;
// Texts of the refusals and of the full edit list.
enum : int {
    TEXT_KEEPELEVEN = 4992,
    TEXT_SQUADFULL = 4555,
    TEXT_EDITLISTFULL = 3657,
};

// The typed names' table entry (1..10) a name matches exactly, 0 none.
int unlockentry(const char* name);
// The name's unlock applied to the live options: 1 when something new was
// unlocked (the unlock sound has played), 0 otherwise.
int unlocktypedname(const char* name);

// A skill as the pages show it.
inline int skillshown(int skill)
{
    return 4 * skill + 39;
}

// The edited team: whose numbers the shirt search checks.
void seteditorteam(int teamid);
int geteditorteam();
// 0 when another player of the edited team wears the number.
int isshirtnumberfree(int number, int player);
// The next free number from `number` by `step`, wrapping 1..33; 34 when none.
int shirtnumberstep(int step, int number, int player);
// A playing position stepped with wrap-around in 0..10.
int steppedposition(int position, int step);

// The edited player's attribute-order row raised or lowered by one; a step
// leaving 0..15 is ignored. The value labels are rewritten.
void stepattribute(ScreenRecord* screen, int step, int row);

// The transfer step: the picks, the team's player count and what refuses.
struct TransferPicks {
    int release;   // a team player's id, -1 none
    int sign;      // a pool player's id, -1 none
};
// The text refusing the picks (with `count` players in the team), 0 when
// they may go ahead.
int transferrefusal(int count, int release, int sign);
// Moves the picked players in or out of the team (the signing first with the
// team at its least, else the release first). The team's count afterwards.
int transferplayers(int team, int count, TransferPicks picks);

// The pool of players the team may sign: ids, at most EDITOR_POOL.
int buildeditorpool(int team, uint16_t* pool);

// The editor's state, for its screen and tests.
struct EditorState {
    int subpage;
    int index;               // into the team list
    PlayerInfo buffer, copy;
    int playerid;
    int shirt, position;     // held apart while editing
    int releasepick, signpick;  // list rows, -1 none
    int count;               // sheet + reserves + unavailable
    uint16_t pool[EDITOR_POOL];
    int poolcount;
    int lefttop, righttop;
    int column;              // the attribute shown in the lists
    TeamInfo team;
    PlayerPreview preview;
    int editpending;         // a change the full edit list could not take
};
EditorState& editorstate();
// Test hook: the largest sub-page picture taken, in bytes.
void seteditorpicturelimitfortests(int32_t bytes);

void playereditorenter(ScreenRecord* screen);
void playereditorleave(ScreenRecord* screen);
void playereditormessage(ScreenRecord* screen, int32_t code, void* param);
void selecteditplayer(ScreenRecord* screen, int index);
void showpreview(ScreenRecord* screen, int flag);
// 1 when the edit was stored (or nothing was to store), 0 when the full edit
// list refused it: the user is told and the buffer keeps the change.
int storeeditedplayer(ScreenRecord* screen);
void namecommit(ScreenRecord* screen);
