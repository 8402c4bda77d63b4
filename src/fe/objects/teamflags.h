// The two teams' flags of the running match, loaded when the in-game menus
// start and freed at their end, drawn by the menus and the overlays; and the
// team flag picture (37), which shows a flag on a screen.
#pragma once
#include <cstdint>

#include "fe/engine/layoutobject.h"

struct ShapeHeader;

constexpr uint8_t TEAMFLAG_TYPE = 37;
constexpr uint8_t TEAMFLAG_ISHOME = 0x40;
// The highest team id a four-digit flag code names.
constexpr int32_t TEAMFLAG_MAXTEAM = 9999;

struct TeamFlagObject {
    LayoutObject header;
    int16_t flagfile;     // shape slot, -1 none
    int16_t secondfile;   // shape slot, -1 none
    int16_t team;
    uint8_t usesecond;
};

// Each team's ".\fe\ingame\igflags\NNNN.FSH"; nothing during replay
// playback. A team without a readable flag file has no flag.
void loadteamflags(int32_t hometeam, int32_t awayteam);
void freeteamflags();
// The 8-bit remap tables for the current palette.
void remapteamflags();
// flag2d set draws the shape into the current window even on a 3D card.
void drawteamflag(int32_t x, int32_t y, int32_t home, int32_t flag2d);
// Adds the loaded flags to a card's texture page of the in-match menus, each
// named by its code: the home flag at (0, 126) of the page, the away flag at
// (51, 126).
void addteamflagitems(int32_t page);
// The team's four zero-padded digits as text (5 bytes) or as a code (the
// first digit in the high byte). 0, with an empty text or code 0, for a team
// id outside 0..9999.
int teamflagcode(int32_t team, int32_t textflag, void* out);
void setteamflagpicture(LayoutObject* picture, int32_t team, int32_t usesecond);
// The loaded flag of a side (null none), and its remap table.
const ShapeHeader* getteamflag(int32_t home);
const uint8_t* getteamflagremap(int32_t home);

LayoutObject* createteamflag();
uint8_t parseteamflagkey(LayoutObject* object, const LayStatement* statement);
