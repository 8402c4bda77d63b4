// Three small screens: the replay list "feflow57", a pop-up listing the
// saved replays that starts the one chosen; the information screen
// "feflow86" ("igflow86" in the in-match menus), three lines and an OK
// button; and the small menu "feflow45" of the main menu, the launch screen
// and quitting.
#pragma once
#include <cstdint>

struct ScreenRecord;

// Two clicks on one row of the replay list closer than this (link clock)
// start the replay.
constexpr uint32_t REPLAYLIST_DOUBLECLICK = 60;

void replaylistmessage(ScreenRecord* screen, int32_t code, void* param);
void replaylistenter(ScreenRecord* screen);
void replaylisttick(ScreenRecord* screen);
// The row last clicked (-1 none).
int getreplaylistrow();

// The information screen's lines: text numbers (positive a front-end text
// id, negative a built-in string, 0 empty), or ready strings (null empty).
void showinfo(int text1, int text2, int text3);
void showinfotexts(const char* first, const char* second, const char* third);
// Line 0..2 as it will show ("" outside).
const char* getinfotext(int line);
// The next OK only closes the screen.
void setinfocloseonly();
void infomessage(ScreenRecord* screen, int32_t code, void* param);
void infoenter(ScreenRecord* screen);
void infotick(ScreenRecord* screen);
// The information screen's mascot flag: the screen beneath is not the
// knock-out tree.
int getinfomascot();

void smallmenumessage(ScreenRecord* screen, int32_t code, void* param);
void smallmenuenter(ScreenRecord* screen);
void smallmenutick(ScreenRecord* screen);
