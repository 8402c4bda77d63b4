// The options screen: "feflow15" in the front end and "igoptn2" among the
// in-game menus, one set of handlers. Four tabs of option grids edit a
// scratch copy of the options record; accept and save copy it into the live
// record, defaults and discard put things back. The language and the audio
// are heard and seen at once while editing and put back on a discard.
#pragma once
#include <cstdint>

struct ScreenRecord;
struct ScreenHandlers;
struct LayoutObject;

// Answer codes of the screen's questions.
enum : int32_t {
    OPTIONSANSWER_DEFAULTS = 1000,
    OPTIONSANSWER_QUIT = 2000,
    OPTIONSANSWER_DISCARD = 3000,
    OPTIONSANSWER_DISCARDFORCOMMAND = 1017,
};

void optionsenter(ScreenRecord* screen);
void optionsmessage(ScreenRecord* screen, int32_t code, void* param);
void optionstick(ScreenRecord* screen);
// "feflow15" with the front end's handlers; "igoptn2" for the in-game binder.
const ScreenHandlers* optionsscreenhandlers();
const ScreenHandlers* ingameoptionshandlers();

// After an accept or a save in a link game: the server sends its three
// first-entry flags, the others take them.
void exchangeselectionflags();
// The changed flag; in a link game every machine takes the menu owner's.
int optionschanged();
// The screen the options go back to (setoptionsreturnscreen names it).
const char* getoptionsreturnscreen();
// The tab on show (1..4) and the controller configuration chosen on tab 3.
int getoptionstab();
int getoptionsconfiguration();
// The scratch copy being edited, null while the screen is not open.
const uint8_t* getoptionsscratch();

// The record offset a grid's line edits: "lst1".."lst4" by tab; -1 for the
// configuration line of tab 3 and for lines the tab has not.
int optionslineoffset(int tab, int line, int configuration);
