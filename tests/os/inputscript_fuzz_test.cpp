// VAROVM_INPUT scripts come from whoever runs the program: any bytes must
// give steps the window can play (keys it knows, points inside the picture,
// times that stay on the clock) or be refused naming the line, never more.
// See tests/fuzzing.h for the two ways to run it.
#include <string>
#include <vector>

#include "fuzzing.h"
#include "os/inputscript.h"
#include "os/window.h"

namespace {

// Gives null for a step that can be played, or a fixed text that says what is wrong with it. The
// kind decides which fields are looked at, and scan changes its meaning with it: a key, a quiet
// time or a number of pictures.
const char* checkstep(const os::InputScriptStep& s)
{
    using Step = os::InputScriptStep;
    if (s.ms < 0 || s.ms > os::INPUTSCRIPT_MS_MAX)
        return "a time off the clock";
    switch (s.kind) {
    case Step::keydown:
    case Step::keyup:
        // The range alone would let 0x80 and 0x100 through, which have no key in their low seven
        // bits; the mask refuses them.
        return s.scan > 0 && s.scan < 0x200 && (s.scan & 0x7F) ? nullptr : "a key that is no scan code";
    case Step::move:
        return s.x >= 0 && s.x < 640 && s.y >= 0 && s.y < 480 ? nullptr : "a point outside the picture";
    case Step::press:
    case Step::release:
        return nullptr;
    case Step::settle:
        return s.scan > 0 ? nullptr : "a settle without its quiet time";
    case Step::pictures:
        return s.scan > 0 && s.scan <= os::INPUTSCRIPT_PICTURES_MAX ? nullptr : "a count of no pictures";
    case Step::wait:
        if (s.name.empty() || s.name.size() > 31)
            return "a wait for no screen";
        // Zero means that the wait taps no key.
        return s.scan == 0 || (s.scan > 0 && s.scan < 0x200 && (s.scan & 0x7F)) ? nullptr : "a tap that is no scan code";
    case Step::choose:
    case Step::read:
        if (s.name.empty() || s.name.size() > 4)
            return "an object's name that no layout has";
        return s.line >= -1 && s.line <= os::INPUTSCRIPT_LINE_MAX ? nullptr : "a line off the menu";
    case Step::await:
        // The length 3 is passed so that the null byte belongs to the set and does not end it.
        return !s.name.empty() && s.name.find_first_of(std::string("\n\r\0", 3)) == std::string::npos
                   ? nullptr
                   : "an await for no file";
    case Step::rule:
        if (s.name.empty() || s.name.size() > 31 || s.played.empty())
            return "a rule without its screen or action";
        // A nested rule is refused before the recursion, so checkstep goes only one level deep.
        for (const os::InputScriptStep& r : s.played)
            if (const char* broken = r.kind == Step::rule ? "a rule inside a rule" : checkstep(r))
                return broken;
        return nullptr;
    }
    return "a step of no kind";
}

// Accepts two outcomes: a parsed script whose steps all pass checkstep, or a refusal that names
// its line and leaves no steps behind.
const char* checkscript(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<os::InputScriptStep> steps;
    std::string fault;
    if (!os::parseinputscripttext(text, "script", steps, fault)) {
        // Searching backwards from position 0 tests for a prefix; "script" is the name handed to
        // the parser above.
        if (fault.rfind("script line ", 0) != 0)
            return "a refusal that names no line";
        return steps.empty() ? nullptr : "steps kept from a refused script";
    }
    for (const os::InputScriptStep& s : steps)
        if (const char* broken = checkstep(s))
            return broken;
    return nullptr;
}

// Well-formed scripts for the fuzzer to start from, covering both line endings, comments, blank
// lines and screen steps. 0x12A and 298 are the same key in two notations.
std::vector<FuzzBytes> scriptseeds()
{
    const std::string scripts[] = {
        "# a comment, then a quiet screen\n0 settle 30\n+5 click 320 240\n\n+10 key 0x1E\n+0 type Ab\n",
        "100 move 0 0\r\n+0 press\r\n+40 release\r\n+0 down 0x12A\r\n+0 up 298\r\n2000 settle 500\r\n",
        "0 type the-quick brown fox; jumps. over/ 'a' =1,2\n+250 key 0x58\n",
        "0 wait feflow06 tap 0x39\n+100 choose butC\n+0 choose lstb:3\n0 read nmb1\n0 on IGMENU choose lst1:0\n",
    };
    std::vector<FuzzBytes> seeds;
    for (const std::string& s : scripts)
        seeds.push_back(FuzzBytes(s.begin(), s.end()));
    return seeds;
}

}  // namespace

VAROVM_FUZZ_TARGET(InputScriptFuzz, checkscript, scriptseeds)
