// What the link layer asks of the folders above it: the loader's system
// section around a blocking wait (shell), the local controls of a link phase
// (the shell's controllers), whether the match takes a pause from a machine
// (match), a front-end sound (audio) and whether the front end shows a
// message (front end); and for the network status checks the front end's
// pop-up, screens, chat box, side cursors, options, saved-game headers and
// user files and its waiting picture, the match's in-match stops, the music
// fade, the front-end synchronisation, the AI version tag and the language
// strings; whether the front end's session room is on top; the side
// cursors. Each folder
// registers its own calls when it is linked into the program; until one has,
// its calls do what the game does without it: no section, a cleared record,
// every pause taken, no sound, no message, no pop-up or screen, nothing to
// reload, no stop opened, no picture, no session room, no side cursor.
#pragma once
#include <cstdint>

struct LinkControls;

// A side cursor as the links see it: its owner machine, slot and side (1
// left, 2 right).
struct SideCursorRef {
    int32_t machine;
    int32_t slot;
    int32_t side;
};

// A player name: 51 characters and the terminator.
constexpr int NETPLAYERNAME_BYTES = 52;

struct LinkCalls {
    void (*entersyssection)() = nullptr;
    void (*leavesyssection)() = nullptr;
    // Fills a cleared record for link phase 0, 1 or 2.
    void (*readcontrols)(int32_t phase, LinkControls* record) = nullptr;
    // Whether a pause (selection code 1) from the machine is taken during
    // match play.
    int (*pausetaken)(int machine) = nullptr;
    void (*playfesfx)(int patch) = nullptr;
    int (*ismessageshowing)() = nullptr;

    // The message pop-up: shows kind 2 (answered by the player) or 3 (closed
    // by the link), sets its two per-tick callbacks, closes it.
    void (*showmessage)(int kind, int text) = nullptr;
    void (*setmessagecallbacks)(void* popup, void (*first)(void*), void (*second)(void*)) = nullptr;
    void (*closemessage)() = nullptr;
    void (*gotoscreen)(const char* name) = nullptr;
    // 0 while a full screen is current (no pop-up on top).
    int (*getscreenmode)() = nullptr;
    // 1 the front end between matches, 2 the pause menus over a match.
    int (*getfemode)() = nullptr;
    void (*clearchatbox)() = nullptr;
    void (*resetsidecursors)() = nullptr;
    // What a client reloads when a link ends.
    void (*readslotheaders)(int slot) = nullptr;
    void (*loadoptions)() = nullptr;
    void (*restoreprogressbytes)() = nullptr;
    void (*loaduserdbfiles)(int kinds) = nullptr;
    // An in-match stop of the kind: nonzero when it opened.
    int (*openstop)(int kind) = nullptr;
    void (*closestop)() = nullptr;
    void (*fademusic)(int out, int ticks) = nullptr;
    void (*syncnetfrontend)() = nullptr;
    const char* (*getaiversion)() = nullptr;
    const char* (*getlangstring)(int number) = nullptr;
    // The waiting picture: loads it (nonzero when loaded), draws it with a
    // text centred on it and presents it; the display's bits per pixel.
    int (*loadwaitpicture)() = nullptr;
    void (*drawwaitpicture)(const char* text) = nullptr;
    int (*displaybits)() = nullptr;
    int (*insessionroom)() = nullptr;

    // The side cursors (the front end's): the cursor feeding controller
    // record `index` (1 when one is active), how many are active, how many
    // stand on the sides of the mask (8 left, 4 right), the side all of a
    // machine's cursors stand on (0 none or both), and a leaving machine's
    // cursors released.
    int (*findsidecursor)(int32_t index, SideCursorRef* out) = nullptr;
    int (*countactivecursors)() = nullptr;
    int (*countsidecursors)(int mask) = nullptr;
    int (*getownerside)(int machine) = nullptr;
    void (*releaseownercursors)(int machine) = nullptr;

    // The player's name on cable and modem links (the lobby screen's, as
    // saved in "user\network.dat") into a buffer of NETPLAYERNAME_BYTES.
    char* (*getnetplayername)(char* buffer) = nullptr;
};
// The calls in force.
const LinkCalls& linkcalls();
// Registers the non-null calls of the table; the others stay as they were.
void setlinkcalls(const LinkCalls& calls);
