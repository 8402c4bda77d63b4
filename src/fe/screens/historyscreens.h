// The team history pages: "feflow28" the team page (the team is chosen with
// its arrows), "feflow29" and "feflow30" the head-to-head results against
// every other team in all internationals and in the tournament, "feflow31"
// the general history, "feflow34" a list of items shown one at a time and
// "feflow88" the long history in two columns. They all show one history
// team and link to one another by their tab buttons.
#pragma once
#include <cstdint>

struct ScreenRecord;
struct ScreenHandlers;

constexpr int HISTORY_ROWS = 9;
constexpr int HISTORY_NAMEWIDTH = 100;   // a wider name shows its medium name
constexpr int HISTORY_SCROLLMAX = 31;

// The history team := the team at that index of the front end's team list.
void sethistoryteam(int index);
int gethistoryteam();
// The team's name, or its medium name when the name is HISTORY_NAMEWIDTH
// pixels wide or more in the current font; one static buffer.
const char* historyteamname(int teamid);
// The front-end speech closed and the mascot stopped.
void closespeechandmascot();

// The results page as it stands: the history team's index among the file's
// keys (-1 absent), the last listable index, the first listed index.
struct HistoryResultsView {
    int teamindex;
    int lastindex;
    int firstindex;
    int count;
};
const HistoryResultsView& gethistoryresults();
// The item the list page shows.
int gethistoryitem();

// The handlers of the six pages, the schedule, the credits and the cheats.
const ScreenHandlers* historyscreenhandlers();
