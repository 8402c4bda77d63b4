// What the folders below the front end ask of it: its mode, whether the
// program is switched away, its off-screen surface, drawing it, its fonts
// and text colours, its pointer's palette translation, the live options
// record and the user's database files. The front end
// stands above them all: it registers its own functions when it is linked
// into the program (fe/frontend.cpp, fe/options.cpp). Until then the calls
// answer as the front end's stand-ins do before anything has been entered:
// mode 0, not switched away, no surface, nothing drawn, the built-in face for
// every font and no font data, white for every colour, no palette ramps nor
// pointer to remap, a fresh options record, no user files read, no panel
// frames nor flags drawn, no practice settings, no side cursor, no mute key
// and nothing to restore of the match sound, empty competition titles,
// every match seeded 12345, and no head-to-head record.
#pragma once
#include <cstdint>

struct WindowRecord;

// The 96-byte options record of the front end's options module (fe/options.h):
// the folders below the front end read and write its live copy through
// getliveoptions below.
struct OptionsRecord {
    uint8_t bytes[96];
};
static_assert(sizeof(OptionsRecord) == 96);
// The bytes of the live record the shell reads and writes.
enum : int {
    OPTIONS_MUSICMUTE = 24,
    OPTIONS_MUSICVOLUME = 25,  // percent, signed
    OPTIONS_LANGUAGE = 35,
    OPTIONS_NAMETAGS = 42,     // 0: a tag over the players' own figures
    OPTIONS_CHEATS = 94,       // mask of enabled cheats
};

// The head-to-head record of the match's two teams that the launch screens
// prepare: wins of the first team, wins of the second, draws, and where it
// came from.
enum : uint8_t { HEADTOHEAD_INTERNATIONALS = 0, HEADTOHEAD_TOURNAMENT = 1, HEADTOHEAD_NONE = 255 };
struct HeadToHeadRecord {
    uint8_t firstwins, secondwins, draws, source;
};

struct FrontEndCalls {
    int (*getfemode)();
    int (*isswitchedaway)();
    WindowRecord* (*getfesurface)();
    void (*drawfrontend)();
    void (*setfefont)(int font);
    OptionsRecord* (*getliveoptions)();
    void (*loaduserdbfiles)(int kinds);
    // Text colour n (0..22) selected, and its ARGB value.
    void (*setfecolour)(int colour);
    uint32_t (*getfecolour)(int colour);
    // Font n's file data (0..5), null when there is none.
    const void* (*getfefontdata)(int font);
    // The 8-bit colour ramps rebuilt for the current palette, and freed.
    void (*makefontpalettes)();
    void (*freefontpalettes)();
    // The pointer's translation table rebuilt for the current palette.
    void (*remappointer)();
    // The panel frames of the in-game menus and overlays: a framed box with
    // a header band of that height (0 none), a box's edge bands.
    void (*drawheadedbox)(int32_t x, int32_t y, int32_t width, int32_t height, int32_t header, int32_t flag2d);
    void (*drawboxedges)(int32_t x, int32_t y, int32_t width, int32_t height);
    // The two teams' flags of the match: loaded and freed with the in-match
    // shapes, remapped with the palette, drawn by the overlays.
    void (*loadteamflags)(int32_t hometeam, int32_t awayteam);
    void (*freeteamflags)();
    void (*remapteamflags)();
    void (*drawteamflag)(int32_t x, int32_t y, int32_t home, int32_t flag2d);
    // The practice settings at every match start and end.
    void (*initpractice)();
    void (*donepractice)();
    // The side cursors: handed to the match's controllers at its start, one
    // dropped by an in-match screen, and the side the local machine's stand
    // on (0 none or both).
    void (*applysidecursors)();
    void (*dropsidecursor)(int32_t index);
    int (*getlocalside)();
    // The in-match audio of the options: the mute key, and the match sound
    // as the options have it when a match starts.
    void (*togglematchsound)();
    void (*restorematchsound)();
    // The in-match menus: entered at the match scene's opening and left at
    // its closing, the screen of a requested stop opened, and drawn.
    void (*openingamemenus)();
    void (*closeingamemenus)();
    void (*igshowstop)();
    void (*igdrawmenu)();
    // The competition's title and subtitle that the match's caption shows.
    const char* (*getcompetitiontitle)();
    const char* (*getcompetitionsubtitle)();
    // The seed of the next match's own generator (the front-end seeds moved
    // on by one step).
    uint32_t (*getmatchseed)();
    // The head-to-head record prepared for the match (source 255: none).
    const HeadToHeadRecord* (*getmatchheadtohead)();
    // A control of a front-end screen, found by its four-character id,
    // shown (1) or hidden (0).
    void (*showcontrol)(void* screen, const char* id, int shown);
};
// The calls in force.
const FrontEndCalls& frontendcalls();
// Registers the non-null calls of the table; the others stay as they were.
void setfrontendcalls(const FrontEndCalls& calls);
// A fresh options record: all zero but the name tags, which start switched
// off.
OptionsRecord freshoptions();
