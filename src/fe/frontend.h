// The front end's state that the program's top reads.
#pragma once
#include <cstdint>

// Written by the front-end screens and by the run loop.
enum : uint8_t {
    RUNSTATE_STAY = 0,   // stay in the front end
    RUNSTATE_QUIT = 1,
    RUNSTATE_MATCH = 2,  // start a match
};
extern uint8_t runstate;
