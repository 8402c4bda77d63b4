// The input script a run can be given (VAROVM_INPUT): its lines read into
// the steps the window threads play.
#pragma once
#include <string>
#include <vector>

namespace os {

// One event of a script, or a settle (its quiet time in ms in `scan`).
struct InputScriptStep {
    enum Kind { keydown, keyup, move, press, release, settle } kind;
    bool absolute;   // ms from the start, else from the step before
    long ms;
    int scan = 0, x = 0, y = 0;
};
// Times and quiet times keep below this many ms (about 24 days).
constexpr long INPUTSCRIPT_MS_MAX = 0x7FFFFFFF;
// The script's text into its steps; false with the first line it cannot take
// ("NAME line N: what") in `fault`. The program ends on such a line.
bool parseinputscripttext(const std::string& text, const std::string& name, std::vector<InputScriptStep>& steps,
                          std::string& fault);

}
