// The input script a run can be given (VAROVM_INPUT): its lines read into
// the steps the window threads play.
#pragma once
#include <string>
#include <vector>

namespace os {

// One event of a script, or a settle (its quiet time in ms in `scan`), or
// `pictures` (until that many new pictures, in `scan`, have been shown), or a
// step that waits on the program's screens: `wait` (the screen in `name`, a
// key to tap meanwhile in `scan`, 0 none), `choose` (the object in `name`,
// a line of its text menu in `line`, -1 the object itself), `read` (the
// object in `name`), and `rule` (the screen in `name`, the steps to play
// each time it comes on top in `played`), or `await` (until the file named in
// `name` exists: another process, a test, says the run may go on).
struct InputScriptStep {
    enum Kind { keydown, keyup, move, press, release, settle, pictures, wait, choose, read, rule, await } kind;
    bool absolute;   // ms from the start, else from the step before
    long ms;
    int scan = 0, x = 0, y = 0;
    std::string name = {};
    int line = -1;
    std::vector<InputScriptStep> played = {};
};
// Times and quiet times keep below this many ms (about 24 days).
constexpr long INPUTSCRIPT_MS_MAX = 0x7FFFFFFF;
// The most new pictures a `pictures` step may wait for.
constexpr long INPUTSCRIPT_PICTURES_MAX = 1000000;
// A text menu line `choose` may name.
constexpr int INPUTSCRIPT_LINE_MAX = 9999;
// The script's text into its steps; false with the first line it cannot take
// ("NAME line N: what") in `fault`. The program ends on such a line.
bool parseinputscripttext(const std::string& text, const std::string& name, std::vector<InputScriptStep>& steps,
                          std::string& fault);

// What the steps that wait on screens ask of the program, which registers
// these at start-up (the platform knows no screens). They are called on the
// window thread.
struct InputScriptHooks {
    // The name of the screen on top, "" when none.
    std::string (*topscreen)();
    // Where a click chooses the object (or that line of its text menu) on the
    // screen on top, on the 640 x 480 picture; false while it is not there,
    // hidden or disabled.
    bool (*locate)(const std::string& object, int line, int* x, int* y);
    // The object's text written to the run's log; false while the screen on
    // top has no such object.
    bool (*read)(const std::string& object);
    // A count of the program's reads of the pointer that found the left
    // button pressed (`pressed` 1) or let go (0): a choose holds each state
    // of the button until the program has read it in that state twice, so
    // that neither a program busy for a moment (a wipe, a load) nor input
    // that reaches the program late (a loaded machine) loses a click. Null:
    // the states are held for a fixed moment.
    unsigned (*pointerreads)(int pressed);
    // Whether the screen on top takes input yet: shown, and its first
    // frames of input read. A wait ends only then, so that a key a script
    // presses next is not lost to a screen still opening on a slow
    // machine. Null: as soon as the screen is on top.
    bool (*takesinput)();
};
// Null: none (the waiting steps wait for ever).
void setinputscripthooks(const InputScriptHooks* hooks);

}
