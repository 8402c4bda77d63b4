// Stand-ins for the presentation's modules that are not built yet: each has
// the real name and signature, does the least its callers need, and lives in
// pending_<module>.cpp, named for the module that will own it, so that it can
// be dropped (with its lines here) when that module arrives. Every stand-in
// reports its name to the match's trace hook (match/pending.h), so a test
// sees the presentation's calls in order with the engine's.
#pragma once
#include <cstdint>

#include "lib/korven/korven.h"
#include "present/figures.h"

struct WindowRecord;
struct ObjectMatrix;
struct FVector3;
struct PlayerContext;

// A stand-in that only reports its name.
#define PRESENT_STANDIN(name)            \
    void name()                          \
    {                                    \
        notepending(#name, 0);           \
    }

// ---- set-piece aim -------------------------------------------------------------------------------
// The set-piece aiming values the arrow is drawn from; the stand-in never aims.
struct SetPieceAimView {
    const void* aimer;       // the player whose direct aim ran last; null: no arrow
    int32_t aimheading, aimcurve, aimloft, aimpower;
    int32_t aimmode;         // 3: the free cursor is shown
    int32_t aimcursor[3];    // the cursor's point, pitch units
};
const SetPieceAimView* getsetpieceaim();

// ---- controller slots -------------------------------------------------------------------------
constexpr int CONTROLLER_SLOTS = 20;
// The player controller slot s drives (null: none), and its side cursor's
// machine and colour (the cursor's controller slot on its machine, 0..3).
PlayerContext* getslotplayer(int32_t slot, int32_t* machine, int32_t* colour);

// ---- view and polygon engine -----------------------------------------------------------------
void clearviewzones();
void addborderzones();
// The front end's player preview: one frame of the player editor's 3D
// figure inside the object's rectangle; the stand-in draws nothing.
struct LayoutObject;
void drawfeplayerview(LayoutObject* object);

// ---- stadium, venue, goals -----------------------------------------------------------------------
void setdemoshapefile();
void lookupgoalshapes();
// The demo match's shapes join the software palette (the in-match screens' own).
void adddemoshapecolours();
void initgoaltextures();
void remapdemoshapes();

// ---- in-match screens and overlays ----------------------------------------------------------------
extern int32_t igforcedscreen;
void loadingameshapes();
void freeingamefe();
void clearigtexturewords();
void prepareigmenufonts();
void prepareigmenutextures();
void igupdatemenu();
void igdrawmenu();
// The panel animation behind the in-match menus; while the panels animate
// only OPAQUE objects are drawn over them.
int igpanelsanimating();
void igpanelstransition(int32_t on);
void setoverlayshadow();
// The in-match shape bank ".\\fe\\ingame\\ingame.fsh" (loadingameshapes loads it,
// freeingamefe frees it), null when missing.
const void* iggetshapebank();
// Draws the bank's shape of that four-character name at (x, y): mode 0
// opaque, 1 transparent, 2 through the translation table, 3 the alternative
// blit (transparent here).
enum : int32_t { IGDRAW_OPAQUE = 0, IGDRAW_TRANSPARENT = 1, IGDRAW_TRANSLATED = 2, IGDRAW_ALT = 3 };
void igdrawshape(const char* name, int32_t x, int32_t y, int32_t mode);
// The overlays' scene steps (overlays.cpp): the panels at opening, the
// radar, icons and card once the palette is set, and their release.
void openpopuppanels();
void closepopuppanels();
void initigicons();
void freeigicons();

// ---- front end ----------------------------------------------------------------------------------
constexpr uint8_t CHEAT_ALIENMODEL = 0x80;
constexpr int PLAYERINFO_APPEARANCE = 10;
