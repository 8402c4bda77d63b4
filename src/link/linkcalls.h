// What the link layer asks of the folders above it: the loader's system
// section around a blocking wait (shell), the local controls of a link phase
// (the shell's controllers), whether the match takes a pause from a machine
// (match), a front-end sound (audio), whether the front end shows a message
// and whether its session room is on top (front end). Each folder registers
// its own calls when it is linked into the program; until one has, its calls
// do what the game does without it: no section, a cleared record, every pause
// taken, no sound, no message, no session room.
#pragma once
#include <cstdint>

struct LinkControls;

struct LinkCalls {
    void (*entersyssection)() = nullptr;
    void (*leavesyssection)() = nullptr;
    // Fills a cleared record for link phase 0, 1 or 2.
    void (*readcontrols)(int32_t phase, LinkControls* record) = nullptr;
    // Whether a pause (selection code 1) from the machine is taken during
    // match play.
    int (*pausetaken)(int machine) = nullptr;
    void (*playfesfx)(int patch) = nullptr;
    int (*ismessageshowing)() = nullptr;
    int (*insessionroom)() = nullptr;
};
// The calls in force.
const LinkCalls& linkcalls();
// Registers the non-null calls of the table; the others stay as they were.
void setlinkcalls(const LinkCalls& calls);
