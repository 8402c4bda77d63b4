// The classic matches screen "feflow90": historic finals replayed with the
// historic sides, unlocked one by one. It steps through the unlocked ones
// and leads through the classic controller screen to the classic line-ups.
#pragma once
#include <cstdint>

struct ScreenRecord;

constexpr int CLASSIC_MATCHES = 8;

// One historic final: the two sides, the goals they scored and the year.
struct ClassicMatch {
    int16_t left, leftgoals, right, rightgoals, year;
};
// Match m of 0..7 (clamped).
const ClassicMatch& getclassicmatch(int m);

// The count of unlocked matches, n clamped to 1..8.
void setclassiccount(int n);
int getclassiccount();
// The match on show, 0..count - 1.
int getcurrentclassic();
void setcurrentclassic(int m);
// The classic match just played (1..8), 0 for none.
int getplayedclassic();
void setplayedclassic(int n);

// The index of a team id among the team list's entries, 0 when absent.
int findlistindex(int id);
// The screen shows match m: both sides' names, goals, bars and pictures,
// the year; the team list's indexes, the classic teams and the match's two
// fixed teams follow it.
void showclassicmatch(ScreenRecord* screen, int m);

void classicsmessage(ScreenRecord* screen, int32_t code, void* param);
void classicsenter(ScreenRecord* screen);
void classicstick(ScreenRecord* screen);
