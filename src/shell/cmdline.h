// The command line: a fixed table of switches, each "-NAME[value]" or
// "/NAME[value]", matched by case-insensitive prefix. An argument that is not a
// switch, or a value that is too long, shows the usage text and ends the
// program before anything else has started.
#pragma once
#include <cstdint>

constexpr int CMDOPTION_NAMESIZE = 8;     // characters of a name, no terminator needed
constexpr int CMDOPTION_VALUESIZE = 100;  // value text with its terminator
constexpr int CMDTITLE_SIZE = 150;        // heading of the usage text, terminator included
constexpr int CMDUSAGE_SIZE = 2048;

// In memory only, so the help text is a native pointer.
struct CommandOption {
    char name[CMDOPTION_NAMESIZE];   // upper-cased by initcmdline
    const char* help;                // line of the usage text; none: not listed
    char value[CMDOPTION_VALUESIZE]; // what followed the name; empty when nothing did
    int32_t present;                 // 1 once given
};

// The game's switches, by index into its table.
enum : int {
    OPTION_IGNORED = 0,  // ":" accepted and ignored
    OPTION_MVER = 1,     // module version listing
    OPTION_NO3DX = 2,    // no rendering driver
    OPTION_GAMMA = 3,    // gamma of a 3Dfx card
    OPTION_D3D = 4,      // the Direct3D driver may be used
    OPTION_SPH = 5,      // enlarges three models
    OPTION_COUNT = 6,
};

// Registers the table (kept, not copied): clears every present flag,
// upper-cases every name and keeps a copy of the title (none leaves it empty).
void initcmdline(CommandOption* table, int count, const char* title);
// Matches one argument and records it; every error shows the usage text and
// ends the program.
void parsecmdarg(const char* argument);
int isoptionset(int index);
// When the option was given, reads its value with "%f"; otherwise, or when the
// value is not a number, leaves `number` unchanged.
void getoptionfloat(int index, float* number);
// Shows the usage text (with the message first, when one is given) and ends
// the program through exitwithmessage: with status 1 when a message (an
// error) is given, 0 when the usage text alone was asked for.
void showcmdusage(const char* message);
// Builds the usage text showcmdusage shows into `buffer` (CMDUSAGE_SIZE bytes).
void buildcmdusage(char* buffer, const char* message);
void resetcmdline();
