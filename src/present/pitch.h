// The pitch surface and the corner flags: the turf chosen by the kind of
// match and the pitch condition, the texture pages of the turf, dirt, wear and
// figure shadows, the "Field3D" object a 3D card draws, the software floor
// caster (one textured span per screen row below the horizon), and the four
// corner flags the figures' depth sort draws.
#pragma once
#include <cstdint>

struct ObjectMatrix;
struct ObjectInstance;

constexpr int TURF_ROWS = 7;
constexpr int32_t FLAG_FIRSTCODE = 251;

const char* turffile(int row);
// The turf row for a side kind, pitch condition, era value and cheat bit.
int32_t chooseturf(int32_t sidekind, int32_t condition, int32_t era, int alien);
int32_t getturfindex();

void setturffile();
void initpitchwear();
void initpitchsurface();
void initpitchtextures();
void closepitchsurface();
void drawpitch(const ObjectMatrix* view);

void initcornerflags();
void remapcornerflags();
void freecornerflags();
int32_t addcornerflags(const ObjectMatrix* matrix, uint32_t* sortlist, int32_t count);
void drawcornerflag(const ObjectMatrix* view, int32_t code);

// The span routine for a view width and a match window width: 0 the general
// one, 1 the 40-pixel blocks, 2 the 40-pixel blocks at half resolution.
int choosegroundspan(int32_t viewwidth, int32_t windowwidth);
// The floor caster's rows for the camera and view in use: called for each row
// it draws (for the tests), null to stop.
using PitchRowHook = void (*)(int32_t row, int32_t d);
void setpitchrowhook(PitchRowHook hook);
// The "Misc1" page the ball, the lines and the flags take their textures
// from; -1 before initpitchwear.
int32_t getmisc1page();
// Read-only for the tests.
const ObjectInstance* getfieldobject();
