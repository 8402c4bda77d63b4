// The attract mode and the title screens: the legal picture at start-up, and
// before the first stay in the front end (and after a demo match that ran
// out) the intro movies, the title picture with its blinking prompt and, when
// nobody touches a control, a demo match between two random teams.
#pragma once
#include <cstdint>

struct ShapeHeader;

// Title pictures by language 0..7, and the legal picture. Each is a shape
// bank whose first entry is the picture.
constexpr int TITLEPIC_LANGUAGES = 8;
extern const char* const titlepicnames[TITLEPIC_LANGUAGES];
extern const char* const legalpicname;

// The demo match's teams (demoteams) are the database's list: the headless
// runner picks from it too.
#include "db/demoteams.h"

constexpr uint32_t LEGALSCREEN_TICKS = 200;
constexpr uint32_t TITLESCREEN_TICKS = 3600;
constexpr int TITLEPROMPT_TEXTID = 4661;
constexpr int TITLEPROMPT_Y = 440;
constexpr int TITLEPROMPT_ZONEBOTTOM = 470;
constexpr int TITLEPROMPT_BLINKFRAMES = 10;   // frames the prompt stays on or off
constexpr int DEMOMATCH_HALFLENGTH = 2;       // minutes
constexpr int DEMOMATCH_STADIUMS = 5;
constexpr const char* DEMOMATCH_LAUNCHSCREEN = "feflow16";

// The program starts with the title still to show; tests start again here.
void initattractmode();

// The legal picture for 200 ticks; nothing (and no time) when it cannot be loaded.
void showlegalscreen();
// Loads a title picture and draws it on black: 1 when shown, 0 when it could
// not be loaded.
int showtitlepic(const char* name);
// 0 when a demo match has been set up, 1 when the front end should start normally.
int runattractmode();
// The two intro movies; 1 when the viewer skipped.
int playintromovies();
// 1 when a control was pressed, 0 when it timed out (or had no picture).
int showtitlescreen();
// The title picture and, when `prompt` is set, the prompt.
void drawtitlepic(const ShapeHeader* picture, int prompt);
// Sets up the demo match and opens its launch screen.
void startdemomatch();
