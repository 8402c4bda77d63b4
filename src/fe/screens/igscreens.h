// The in-match menus: the stops' screens over a match (the pause menu, the
// message and question pop-ups, the statistics) and the glue that opens
// and closes them as the match asks (match/igstops.h). The front end enters
// its in-match mode when a match scene opens over the data set's in-match
// layouts and registers its calls with the match; without those layouts no
// stop opens.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fe/engine/feentry.h"

struct MatchTeamRecord;
struct ReplayIndexNode;
struct MatchPeriod;

// The in-match mode entered (1) or not (0): entered only when no other stay
// of the front end is active and the in-match layouts are there.
int igopeningame();
void igcloseingame();
int igingamemenus();
// Opens the screen of the current stop kind (or redraws on request).
void igshowstop();
void igclosemenu();
// "IGMENU" with null; a state-3 menu turns into a held one (2).
void igshowscreen(const char* name);
// Match events 38 (a part's end) and 10.
void igonstopevent(int id);

// The texts of the next message or question: text ids, or texts (a text
// wins over its id), and the answer called with the answering object's
// four-character id ("okay", "canc").
using IgAnswer = void (*)(uint32_t answer);
void igsetmessage(int32_t title, int32_t line, int32_t line2, IgAnswer answer);
void igsetmessagetexts(const char* title, const char* line, const char* line2, IgAnswer answer);

// The pause menu's table of the match's state: its letter ('A'..'J'), the
// items' text ids and codes.
struct IgMenuItem {
    int16_t textid, code;
};
constexpr int IGMENU_MAXITEMS = 12;
struct IgPauseTable {
    char letter;
    int count;
    IgMenuItem items[IGMENU_MAXITEMS];
};
IgPauseTable igpausetable(int32_t gametype, int over, int32_t periodmark, int level, int practicechosen,
                          int32_t practicekind);
// Bit i set for a disabled item i: the highlights with nothing recorded,
// the restart question where the menu owner is not the server.
uint32_t igpausedisabled(const IgPauseTable& table, int recorded, int ownerisserver);
// The pause menu's title text id (0 none).
int32_t igpausetitle(const IgPauseTable& table, int32_t gametype, int32_t periodmark, int event10);
// The territory shares of the first team's attacking third, the middle and
// the second team's attacking third, in percent.
void igterritory(const MatchTeamRecord* records, int32_t percents[3]);
// A logged time in seconds as the summaries show it.
int32_t igdisplayseconds(int32_t t, const MatchPeriod* periods, int count);
// The least numbers of attackers and defenders of a practice kind with L and
// R controllers on the left and right sides.
void igpracticesizes(int32_t kind, int32_t left, int32_t right, int32_t* attack, int32_t* defend);

// The match's prepared facts (the trivia items the front end loaded for the
// match): a field of an item, null when there is none.
enum : int32_t { TRIVIAFIELD_QUESTION = 0, TRIVIAFIELD_CHOICE1 = 1, TRIVIAFIELD_ANSWER = 4 };
const char* gettriviafield(int32_t item, int32_t field);
// A fact of `longer` characters or more is cut at its last blank before
// that many (or at that many without one); shorter ones stay whole.
void igsplitfact(const char* fact, size_t longer, char* first, char* second, size_t size);

// The practice screens' least numbers of attackers and defenders.
void igpracticelimits(int32_t* attackmin, int32_t* defendmin);

// Saves the recorded replay into the index entry's file and tells how it
// went ("IGMSG"): 1 saved, 0 failed.
int savereplayslot(ReplayIndexNode* entry);
// The save screen's request: a name for the used entry at a list line
// (after asking whether to overwrite it), else for the first free entry.
// Linked machines all take the menu owner's branch.
void igsavereplay(ScreenRecord* screen, const char* name, int32_t line);

const ScreenHandlers* igscreenhandlers();
// An in-match screen without handlers of its own: Escape goes back to the
// pause menu, so that no item of it strands the player.
void igunbuiltmessage(ScreenRecord* screen, int32_t code, void* param);
// For the tests: the period mark and the camera-restore note.
int32_t igperiodmark();

// The in-match message pop-up "MESG" asked by a screen of the pause menu:
// the screen its answer goes to, then the answer code, the value the answer
// carries and three text ids; the pop-up opens on the second call.
void igsetcurrentscreen(ScreenRecord* page);
void igsetmessagebox(int32_t answer, int32_t value, int32_t text1, int32_t text2, int32_t text3);
