// What a run without a player sees of the screens: the screen on top and its
// objects, kept for the input script's waiting steps (which run on the
// window thread) and written to the screen log as the top changes.
#pragma once
#include <string>

struct LayoutObject;

// The name the view gives a match in play with no stop's screen up.
constexpr const char* HEADLESS_MATCH = "match";

// The stack or the top screen's objects may have changed: the view is made
// again (and "tick T screen NAME" logged when another screen is on top).
// Cheap when nothing watches.
void noteheadlessscreens();
// The front end has read the pointer (its input step), this machine's left
// button `pressed` (1) or not: counted for the script's clicks.
void noteheadlesspointer(int pressed);
// Whether a view is kept: set from the environment (VAROVM_INPUT or
// VAROVM_SCREENLOG); tests set it.
void setheadlessview(int on);
// What the object shows: a label's, fading text's or text button's text, a
// text menu's lines (joined by line feeds), an options grid's row values (one
// a line), a ticker's flash text then its scrolling text (a line each). False
// for an object of another type.
bool getfeobjecttext(const LayoutObject* object, std::string& text);
// The input script's hooks over the kept view, for tests: the screen on
// top, the point that chooses an object (or a line of its text menu), and
// an object's text logged (empty when it shows none). A line is one of a text menu's or of an
// in-match menu's item list.
std::string headlesstopscreen();
bool headlesslocate(const std::string& object, int line, int* x, int* y);
bool headlessread(const std::string& object);
unsigned headlesspointerreads(int pressed);
// Whether the screen on top takes input: no wipe pending and, between
// matches, its first frames of input read since it came on top.
bool headlesstakesinput();
