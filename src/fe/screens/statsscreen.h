// The tournament's statistics "feflow82": nine rows of a scrolling list of
// goals or cards, of all players of the tournament, of its teams or of one
// team's players, rows of the players' own teams highlighted. Every
// competition screen can open it; it returns to the screen that did.
#pragma once
#include <cstdint>

struct ScreenRecord;

void statsmessage(ScreenRecord* screen, int32_t code, void* param);
void statsenter(ScreenRecord* screen);
void statstick(ScreenRecord* screen);

// The team the third mode lists, set before the screen opens.
void setstatsteam(int32_t teamid);
// The screen "frwd" returns to; it also picks the screen's background.
void setstatsreturnscreen(const char* screen);

void fillstatspage(ScreenRecord* screen, int page);
void showstatsmode(ScreenRecord* screen, int mode);
void refreshstats(ScreenRecord* screen, int page);
void setstatsscrollbar(ScreenRecord* screen);

// What the screen holds now, for the screens' tests.
struct StatsView {
    int page, mode, firstrow, rowcount, listkind;
    int32_t team;
    int teamindex;
    const char* returnscreen;
    const char* background;
};
StatsView getstatsview();
