// Developer facilities: the monochrome debug console, a line of text on the
// game screen, memory validation, the interactive memory display with its
// memory map files, and the event capture ring of the network layers.
//
// The monochrome console is an 80 x 25 text buffer in memory (there is no
// adapter to write to); it is silent below level 2, which is how the program
// runs. Its text may also be echoed to standard output.
#pragma once
#include <cstdint>

// ---- the monochrome console ---------------------------------------------------

constexpr int MONO_COLUMNS = 80;
constexpr int MONO_ROWS = 25;
constexpr int MONO_BYTES = MONO_COLUMNS * MONO_ROWS * 2;   // character and attribute per cell
constexpr int MONO_PAGES = 8;

void setmonolevel(int level);
int getmonolevel();
// Nonzero: the text written to the console also goes to standard output.
void setmonostdout(int on);
void monoprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void monoprintfat(int column, int row, const char* format, ...) __attribute__((format(printf, 3, 4)));
void monoclear();
void monosettop(int row);
void monosetattr(int attribute);
void monosettab(int width);
void monosetpage(int page);
// The text buffer of the page in use (MONO_BYTES) and the write position
// (a byte offset into it).
const uint8_t* getmonobuffer();
int getmonoposition();

// Draws the text in the current font at x, y over a box in the background
// colour; the text state is kept.
void screentextat(const char* text, int x, int y);

// ---- memory validation ----------------------------------------------------------

// 0 when a block's sentinel is corrupted (after the report), else nonzero.
int validatemem(int classno);
int validateallmem();

// ---- the memory display ------------------------------------------------------------

// Display roles whose colours the console may set.
enum { ROLE_TEXT = 0, ROLE_HEADING = 1, ROLE_SELECTED = 2, ROLE_STATUS = 3, ROLE_BAD = 4, ROLES = 5 };

struct ShapeHeader;

// What the memory display draws on, in slot order.
struct ConsoleOps {
    int (*open)();
    void (*close)();
    void (*size)(int* rows, int* columns, int* width, int* height, int* graphics);
    void (*printat)(int column, int row, int role, const char* text);
    void (*status)(const char* text);
    void (*showshape)(const ShapeHeader* shape, int x, int y);
    int (*readkey)();   // waits; letters come back as capitals
    void (*clear)();
    void (*clearspan)(int column, int row, int count);
    void (*setcolour)(int role, uint32_t colour);
};

// The game-screen console (the display window, the current font, 8 x 8 cells).
const ConsoleOps* getscreenconsole();
// The console the display uses; null restores the game-screen console.
void setmemdisplayconsole(const ConsoleOps* console);

using MemViewFunction = void (*)(const ConsoleOps* console, void* block);
constexpr int MEMVIEW_NAMECHARS = 8;
constexpr int MEMVIEW_SLOTS = 16;
int registermemview(const char* name, MemViewFunction view);

// The work area of the memory display: at least MEMDISPLAY_SPACE bytes, or null
// to use the stack.
constexpr int MEMDISPLAY_SPACE = 8192;
extern char* memsizedisplayspace;

void memsizedisplay();
// The display with its text on the monochrome console (its shapes still on
// the game screen); nothing while the console is silent.
void memsizedisplaymono();

// Writes "MEMMAP??.TXT" for the class into the current directory: the number
// used (0..99, 100 for "xx"), or -1 when the file could not be opened.
int writememmap(int classno, int hexadecimal);

// ---- the capture ring ---------------------------------------------------------------

int captureevent(const char* name, int size, const uint32_t* word, const void* data, int attention, int channel);
