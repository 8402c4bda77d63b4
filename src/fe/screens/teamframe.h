// The team hub ("feflow89" between matches, "igteam89" in the pause menu)
// and the frame every team page shares: the common buttons, the questions
// with their answer codes, and the way back to the hub.
//
// A team page hands every message it does not handle itself to
// teampagemessage with a TeamPage that names its own steps. The frame's
// table (teamframe.cpp, `TEAMFRAME`) then does, for the page:
//
//   message / object   condition                  effect
//   2001 (a command)   unsaved work               keep it, ask 1017 (text 1327)
//   2001               none                       the command (restartgametype)
//   1017               (yes to the above)         discard, reload, run the kept command
//   8001               (yes to "gobk")            discard, to the hub
//   8002               (yes to "tmf3")            discard, redisplay, backupsheets
//   8003               (yes to "tmf1")            resetteamedits, reload, redisplay, backupsheets
//   8004               (yes to "tmf0")            resetalledits, shadows, reload, clearteamedits,
//                                                 redisplay, backupsheets
//   8005               (yes to "tmf2")            commit when changed, saveteamedits, backupsheets,
//                                                 shadows, clearteamedits
//   "gobk"             unsaved work / none        ask 8001 (text 1327) / to the hub
//   "gofd"                                        commit when changed, shadows, clearteamedits, hub
//   "lb00" / "lb01"                               commit when changed, previous / next team, redisplay
//   "lb02" / "lb03"    (unless TEAMPAGE_NOSETS)   previous / next tactic set, redisplay
//   "tmf0" / "tmf1"    edits to reset             ask 8004 / 8003; in game to the hub
//                                                 (unless TEAMPAGE_ASKINGAME)
//   "tmf2"             in a tournament            commit, backupsheets, to the save screen
//   "tmf2"             otherwise                  a notice asking 8005 (text 118)
//   "tmf3"             unsaved work               ask 8002 (text 2236; in game 1327)
//
// "Discard" is restoresheets, between matches the database lists put back
// from their shadows and the shadows taken again, clearteamedits and
// selectmanagedteam (page, 0); "unsaved work" is the save-pending or the
// sheet-changed flag; "shadows" are the shadow copies of the database lists
// taken again. A question between matches is the confirm pop-up "feflow37"
// owned by the page; in the match the pop-up "MESG" set up with
// igsetcurrentscreen and igsetmessagebox. Its yes comes back to the page as
// the answer code.
#pragma once
#include <cstdint>

struct ScreenRecord;

// The answer codes of the team pages' questions.
enum : int32_t {
    ANSWER_TEAMCOMMAND = 1017,    // leave for a command, dropping the changes
    ANSWER_TEAMDISCARD = 8001,    // back to the hub, dropping the changes
    ANSWER_TEAMUNDO = 8002,       // the page as at the last save point
    ANSWER_TEAMRESET = 8003,      // this team's edits undone
    ANSWER_TEAMRESETALL = 8004,   // every edit undone
    ANSWER_TEAMSAVE = 8005,       // the edits written to the user's files
};

// What a team page adds to the frame.
enum : uint32_t {
    TEAMPAGE_NOSETS = 1,         // the page has no "lb02"/"lb03"
    TEAMPAGE_ASKINGAME = 2,      // "tmf0"/"tmf1" ask in the match too, as on the hub
    TEAMPAGE_CANCELSWAPS = 4,    // in the match 8001 and 8002 first drop the planned exchanges
};
struct TeamPage {
    // Draws the page again from the working area ("redisplay").
    void (*redisplay)(ScreenRecord* page);
    uint32_t flags;
};

// 1 when the message was one of the frame's (and was handled).
int teampagemessage(ScreenRecord* page, int32_t code, void* param, const TeamPage& frame);
// Asks a question of the page's: between matches the confirm pop-up, in the
// match "MESG".
void askteamquestion(ScreenRecord* page, int32_t answer, int text1, int text2);
// To the hub of the current mode.
void gototeamhub();
const char* teamhubname();
// In the match the page's "back" picture becomes the front end's background
// over the paused match; nothing between matches.
void showteambackground(ScreenRecord* page);
// The work that would be lost: the save-pending or the sheet-changed flag.
int hasunsavedteamwork();
// What the save screen runs when it saves for a team page in a tournament.
void teampagesavecallback(void* argument);

// The hub's return screen, set by the screen that opens the hub.
void setteamreturnscreen(const char* screen);
const char* getteamreturnscreen();
// Between matches, while a finished tournament is loaded: the object is
// hidden (when the layout has it) and the answer is 1; else 0.
int hideifcompetitionlocked(ScreenRecord* screen, const char* object);
// The hub's page buttons greyed out by the current set and the game type.
void setteamhubbuttons(ScreenRecord* hub);
// 1 once the hub chose the team index in this stay.
int getteamhubsetup();

void teamhubmessage(ScreenRecord* screen, int32_t code, void* param);
void teamhubenter(ScreenRecord* screen);
void teamhubtick(ScreenRecord* screen);
