// Test hooks of the screens' stand-ins (see shell/placeholders.h): what the
// engine told them, and what they answer. They go with the stand-ins.
#pragma once
#include <cstdint>

struct ScreenRecord;

// Side cursors: the resets since the last set, and how many stand on each side.
int getsidecursorresets();
void setsidecursorsfortests(int left, int right);

int getclassiccountfortests();
void setplayedclassicfortests(int n);

// The confirm pop-up's request as the asking screen left it.
struct ConfirmRequest {
    ScreenRecord* owner;
    int32_t yescode, nocode;
    int texts[3];
    int32_t value;
};
const ConfirmRequest& getconfirmrequest();
void clearconfirmrequest();

// The competition state's answers and the calls it saw.
struct CompetitionView {
    int format, tablepending, pagecode, stagedone;
    int controlled, own, other;
    int applied, advanced;
};
CompetitionView& competitionviewfortests();

// The later screens' flags: how often they were cleared or loaded.
struct ScreenFlags {
    int gamesavedcleared, tablefirstcleared, friendlyloaded;
};
ScreenFlags& screenflagsfortests();
