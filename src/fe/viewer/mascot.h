// The mascot: scene 11's handler. It loads a random choice of the 48
// animation sequences within a memory budget, takes the screens' requests
// and steps through intro, loop and outro rows, with the idle row between.
#pragma once
#include <cstdint>

constexpr int MASCOT_ROWS = 48;
constexpr int MASCOT_NOROW = 48;
constexpr int MASCOT_IDLE = 47;
constexpr int MASCOT_NOREQUEST = 46;
constexpr uint32_t MASCOT_BUDGET = 819200;

struct MascotRow {
    const char* file;
    int32_t first, last;   // last - first: the steps the row plays
    int32_t next;
    int32_t kind;          // 0 ends with the ball put away, 1 plays with the ball, 2 neither
    int32_t loadclass;     // 1 always, 0 a random candidate, 2 through its chain
};
const MascotRow* getmascotrow(int row);

// The scene handler: 0 load, 1 release, 2 one step, 13..42 and 44..46 requests.
void mascothandler(int scene, void* data, int command);

// 1 when the row's sequence is loaded.
int mascothasrow(int row);
// The state the step machine runs on, for the tests and the screens.
struct MascotState {
    int32_t row, frame, request;
    int32_t loopcounter, ballflag;
};
MascotState getmascotstate();
void setmascotballflag(int flag);
void setmascotloopcounter(int count);
// The bytes of the accepted sequences and of the "BDNLFT" block.
uint32_t getmascotsequencebytes();
uint32_t getmascotleftbytes();
// The mascot's own random generator (the shared one is never reseeded, so
// linked machines keep their streams in step).
void seedmascotrandom(uint32_t seed);
int mascotrandom();
// Fixes the seed each later load draws its random rows with (for the
// tests); 0 gives it back to the processor's counter, or to the scene's
// number on a processor without one.
void setmascotloadseed(uint32_t seed);
