// The front end's one way to give up: a framed message on the display, a
// key, and the end of the program.
#pragma once

enum : int {
    FEFATAL_TEXT = 0,       // the text as given
    FEFATAL_EMPTY = 1,      // no message
    FEFATAL_MEMORY = 2,     // "Not enough memory"
    FEFATAL_FILE = 3,       // "Can't access file: " and the text
};
constexpr int FEFATAL_MESSAGE = 1024;   // the message keeps 1,023 characters
constexpr int FEFATAL_KEYWAIT = 3000;   // ticks the box waits for a key

// Shows the message, writes it to stderr, waits for a key and ends the
// program through its exit list with status 1.
[[noreturn]] void fefatal(int kind, const char* text);
// Test hook: while set, fefatal hands the kind and the message to the hook
// first; the program still ends when the hook returns. A fuzz target leaves
// the input it refused through it.
using FeFatalHook = void (*)(int kind, const char* message);
void setfefatalhook(FeFatalHook hook);
// The box: 400 x 200 at (100, 100), framed, the text at (120, 130) in the
// platform's own font, on the display.
void drawfatalbox(const char* text);
