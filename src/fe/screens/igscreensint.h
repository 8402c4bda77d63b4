// What the in-match screens' files share: the stops' state they read, the
// common set-up and the small helpers every handler uses. Only the
// in-match screens include it.
#pragma once
#include <cstdint>

#include "fe/engine/screens.h"

struct LayoutObject;

constexpr uint32_t IGCODE_GMNC = 0x676D6E63, IGCODE_IGBC = 0x69676243, IGCODE_IGHD = 0x69676844,
                   IGCODE_IGHC = 0x69676843, IGCODE_LSTX = 0x6C737458;
constexpr uint32_t IGANSWER_OKAY = 0x6F6B6179, IGANSWER_CANCEL = 0x63616E63;   // "okay", "canc"
constexpr int IGKEY_ESCAPE = 1;

// Match event 10 seen this match (the period-end titles are left out).
int32_t igevent10seen();
// Ask the next menu step to redraw the whole screen.
void igrequestredraw();

// The link as the in-match screens see it: the real link layer, or a
// test's stand-in for the machines of a linked match (null restores the
// link layer's own).
struct LinkPlayerName;
struct IgLinkCalls {
    int (*linktype)();
    int (*menuowner)();
    int (*localmachine)();
    int (*servermachine)();
    void (*ownertoserver)();
    int (*leave)();
    void (*playername)(int32_t machine, LinkPlayerName* out);
    void (*sync)();
    void (*sendvalue)(uint32_t value);
    int (*waitvalue)(uint32_t* out);
};
const IgLinkCalls& iglink();
void setiglinkcalls(const IgLinkCalls* calls);

bool iglinked();
// This machine owns the menus (always without a link).
bool igownsmenu();
void igtextfor(ScreenRecord* screen, const char* name, int32_t textid, const char* text);
void igshow(ScreenRecord* screen, const char* name, bool shown);
// The common set-up: the two teams' names and scores.
void igsetupmenuscreen(ScreenRecord* screen);
// Leaving a screen reached from the pause menu: a forced stop closes, else
// back to the pause menu.
void igleavescreen();
bool igescape(int32_t code, const void* param);
bool igclicked(int32_t code);
uint32_t igobjectname(const void* param);
const char* igteamname(int side);

// The practice screens' least player counts, worked out again from the
// side cursors by the pause menu's practice items.
void igderivepracticesizes();
// The camera screen notes, when the pause menu opens, whether the main
// camera was in a user view then.
void ignotecameramode();

// Leaving the statistics or a summary: at a period's end on to the pause
// menu, else back the way it came.
void igstatsleave();
// The pause menu's highlights item: the viewer opens at the next step.
void igrequestviewer();
// The practice items: the counts raised to the least sizes; a drill chosen
// with its least sizes and both keepers.
void igpracticeraise();
void igpracticechoose(uint32_t drill);

// The handlers of the screens beside the pause menu.
void igsummarymessage(ScreenRecord* screen, int32_t code, void* param);
void igscsumenter(ScreenRecord* screen);
void igflsumenter(ScreenRecord* screen);
void igcameraenter(ScreenRecord* screen);
void igcameramessage(ScreenRecord* screen, int32_t code, void* param);
void igpract1enter(ScreenRecord* screen);
void igpract1message(ScreenRecord* screen, int32_t code, void* param);
void igpract2enter(ScreenRecord* screen);
void igpract2message(ScreenRecord* screen, int32_t code, void* param);
void igconselmessage(ScreenRecord* screen, int32_t code, void* param);
void igchatenter(ScreenRecord* screen);
void igchatmessage(ScreenRecord* screen, int32_t code, void* param);
void igmesgenter(ScreenRecord* screen);
void igmesgmessage(ScreenRecord* screen, int32_t code, void* param);
void ighiliteenter(ScreenRecord* screen);
void ighilitetick(ScreenRecord* screen);
void ighilitemessage(ScreenRecord* screen, int32_t code, void* param);
void ighilit1enter(ScreenRecord* screen);
void ighilsaventer(ScreenRecord* screen);
void ighilsavmessage(ScreenRecord* screen, int32_t code, void* param);
