// Practice (game type 10): the settings of the drill that the in-game
// practice menus edit, set back at every match start, and the drill set up
// again when the menu asks for a restart.
#pragma once
#include <cstdint>

// The front end's side of practice, one record for the whole program. (The
// match keeps the drill in progress in its own PracticeState.)
struct PracticeSetup {
    uint8_t drill;              // 0..3, as the match numbers them
    uint8_t firstplayers;       // outfield players of the first team
    uint8_t secondplayers;      // outfield players of the second team
    uint8_t keeperhuman;        // a side with controller cursors gets a keeper
    uint8_t keepercomputer;     // a side without cursors gets a keeper
    uint8_t leftcursors;        // active side cursors at the last restart
    uint8_t rightcursors;
    uint8_t menuvalue;          // the match-day value less one
    uint8_t menuflaga;
    uint8_t menuflagb;
};
static_assert(sizeof(PracticeSetup) == 10);

PracticeSetup* getpracticesetup();
void initpractice();
void donepractice();
void resetpracticeoptions();
void restartpractice();
void practiceeventhook(int id);

// What a restart calls; tests put recorders in their place (null fields keep
// the match's own).
struct PracticeRestartCalls {
    void (*startpractice)(int32_t drill, int32_t firstplayers, int32_t firstkeeper, int32_t secondplayers,
                          int32_t secondkeeper);
    void (*applysidecursors)();
    void (*resetpractice)();
    void (*rebuildmatchsetup)(int32_t full);
    void (*pauserecording)(int pause);
    void (*resetreplay)();
};
void setpracticerestartcalls(const PracticeRestartCalls& calls);
void resetpracticerestartcalls();
