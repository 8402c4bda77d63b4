// Where the game's data lies and which language it speaks.
//
// Data files are looked for in the install directory first and on the CD
// second; user files always live in the install directory, under "USER".
// With the installer's registry values the CD is the drive they name and the
// language the one they name; without them both places are the current
// directory and the language follows the installed commentary.
//
// Everything here is set once by initpaths at start-up and only read after.
#pragma once
#include <cstdint>

// Room for every path this module builds or hands out, terminator included.
constexpr int GAMEPATH_SIZE = 256;

// The registry key the installer wrote, and its two values we read.
constexpr const char* GAME_REGISTRY_KEY = "SOFTWARE\\Quenzar\\Velmar";
constexpr const char* GAME_REGISTRY_LANGUAGE = "Language";
constexpr const char* GAME_REGISTRY_CDDRIVE = "CD Drive";

enum : int {
    LANGUAGE_DUTCH,
    LANGUAGE_ENGLISH,
    LANGUAGE_FRENCH,
    LANGUAGE_GERMAN,
    LANGUAGE_ITALIAN,
    LANGUAGE_DANISH,
    LANGUAGE_SPANISH,
    LANGUAGE_SWEDISH,
    LANGUAGE_COUNT
};

// The speech language code of the installed commentary: the first integer of
// "PHRS.INF", 0 when that file is missing. The audio reads it too.
extern int32_t speechlanguage;

void initpaths();

// The current directory with one trailing separator taken off, unless that
// would leave it empty; at most GAMEPATH_SIZE characters with the terminator.
void getcurrentdir(char* buffer);
// 1 when the key and both values were read, else 0.
int readgameregistry();
int32_t readspeechlanguage();
void readinstallsku(const char* directory);
int32_t getinstallsku();
int getlanguage();
// The registry text of a language index ("English"), null for other numbers.
const char* getlanguagename(int language);
// The language index that a speech language code stands for.
int speechlanguageindex(int32_t code);

// The path builders write at most `size` bytes. A path that would not fit is
// handed back empty, never cut, so that it cannot name some other file.
//
// "%s\%s" of the install directory and the name when that file exists, else
// of the CD path (whether it exists there or not).
char* makegamefilepath(char* buffer, const char* name, int size = GAMEPATH_SIZE);
char* makeinstallpath(char* buffer, const char* name, int size = GAMEPATH_SIZE);
// "%s\%s\%s" of the CD path, a directory and a name (the movies).
char* makecdpath(char* buffer, const char* directory, const char* name, int size = GAMEPATH_SIZE);
// 1 when the file exists in the install directory or else on the CD path.
int gamefileexists(const char* name);
// Fills list entries of GAMEPATH_SIZE characters with the full names of the
// files in "directory" (relative, e.g. "AUDIO\MUSC\") that match the pattern,
// from the install directory, or from the CD path only when the install
// directory has none; at most `maximum`. Returns how many.
int findgamefiles(const char* directory, const char* pattern, char (*list)[GAMEPATH_SIZE], int maximum);

// The two places as initpaths set them (empty before it runs: names are then
// used as given, relative to the current directory).
const char* getinstalldir();
const char* getcdpath();

// Services of the audio that this module uses before the audio exists: the
// path of a speech file. Without one installed, speech files lie in
// "AUDIO\PHRS\".
using SpeechPathFunc = char* (*)(char* buffer, const char* name);
void setspeechpathfunc(SpeechPathFunc func);
// The system tasks run before every path look-up; none installed runs nothing.
void setpathsystemtasks(void (*runtasks)());
void runpathsystemtasks();
