// The screens the front end binds code to, by mode: what the delivered
// screen lists hold, and what the data set's generator writes a layout for.
#pragma once

struct FlowScreen {
    const char* name;
    int mode;   // 0 full screen, 1 or 2 pop-up
};

// Mode 1 (between matches) and mode 2 (the in-match menus); each ends with
// a null name.
extern const FlowScreen frontendscreens[];
extern const FlowScreen ingamescreens[];
