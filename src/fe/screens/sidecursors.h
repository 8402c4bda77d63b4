// The side cursors: the human controllers standing on the left or the right
// side of the next match. Every linked machine runs the same cursor logic
// over the same merged input frames (link phase 2), so all agree on who
// plays for which side; the match start hands each cursor to the match's
// controller record of the same index.
#pragma once
#include <cstdint>

struct LinkControls;

constexpr int SIDECURSORS = 48;
constexpr int SIDECURSORS_ACTIVE = 20;
constexpr int SIDECURSORS_PERMACHINE = 4;
// The side masks of countsidecursors.
constexpr int SIDES_LEFT = 8, SIDES_RIGHT = 4;

struct SideCursor {
    SideCursor* link;        // queue link
    int32_t index;           // 0..47; the controller record it feeds
    int32_t owner;           // machine 0..7
    int32_t controller;      // the owner's device number from the input word
    int32_t slot;            // the owner's controller slot 0..3
    int32_t kind;            // input kind 0..31
    uint8_t side;            // 0 middle, 1 left, 2 right
    int32_t configuration;   // 0..7
    int32_t nextmove;        // cursor clock before which moves are ignored
};

// The input word of a controller in link phase 2.
enum : uint32_t {
    CURSORWORD_KIND = 0x1F,
    CURSORWORD_CONTROLLERSHIFT = 5,
    CURSORWORD_NEXT = 1u << 10,
    CURSORWORD_PREVIOUS = 1u << 11,
    CURSORWORD_RIGHT = 1u << 12,
    CURSORWORD_LEFT = 1u << 13,
    CURSORWORD_SELECT = 1u << 14,
};

// What the screen showing the cursors hears about the local machine's ones.
struct CursorCallbacks {
    void (*added)(void* context, int32_t slot, int32_t side);
    void (*removed)(void* context, int32_t slot);
    void (*updated)(void* context, int32_t slot, int32_t configuration, int32_t side);
    void (*kindchanged)(void* context, int32_t slot, int32_t side);
};

void initsidecursors();
void freesidecursors();
void resetcursorconfigs();
// One merged frame of link phase 2: every present machine's four words.
void handlecursorframe(const uint8_t* frame, void* context, const CursorCallbacks& callbacks);
void handlecursorword(int machine, uint32_t word, void* context, const CursorCallbacks& callbacks);
void resetcursorclock();
int32_t getcursorclock();
void forlocalcursors(void* context, void (*function)(void* context, int32_t slot, int32_t side));
void applysidecursors();
void handcursortomatch(const SideCursor* cursor);
SideCursor* findsidecursor(int32_t index);
int getlocalside();
int getownerside(int machine);
int countsidecursors(int mask);
int countactivecursors();
void dropsidecursor(int32_t index);
void releaseownercursors(int machine);
// Every controller back in the middle.
void resetsidecursors();
int getslotinputclass(int32_t slot);
// The picture class of an input kind.
int inputclass(int32_t kind);
// The players team 0 or 1 has on the pitch in the match under way.
int cursorplayersonpitch(int team);
// The six option bits a configuration of the options record gives.
uint32_t cursoroptionbits(int32_t configuration);

// Test hooks: the cursor resets since the last set, and how many cursors
// stand on each side (cursor 0 left, cursor 1 right, of machine 0); any
// cursor placed (side 0 frees it).
int getsidecursorresets();
void setsidecursorsfortests(int left, int right);
void placesidecursorfortests(int32_t index, int32_t owner, int32_t slot, int32_t side);
