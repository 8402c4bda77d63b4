// The global bar's service buttons, worded alike on every front-end screen
// that has them.
#pragma once
#include <cstdint>

#include "fe/engine/screens.h"

// "fe15" opens the options, which come back to `self`; "fe41" opens the load
// screen, which goes on to the hub once a game is loaded; "quit" asks the
// quit question, its yes coming back to the screen as ANSWER_QUIT.
// `cleanup` (may be null) is the screen's own release work, run before the
// options open (the load and the question open over what stays). Returns 1
// when `name` was one of these buttons, 0 otherwise.
int barcommand(ScreenRecord* screen, uint32_t name, const char* self, void (*cleanup)());
