// The ball on screen: a camera-facing sprite from twelve spin frames drawn in
// the figures' depth order, its square shadow on the ground, the fire trail
// of the "Flaming Ball" cheat, and the 3D arrow shown while a set piece is
// aimed.
#pragma once
#include <cstdint>

struct ObjectMatrix;
struct FVector3;

constexpr int BALL_FRAMES = 12;
constexpr int FIRE_PARTICLES = 256;
constexpr int32_t BALLFRAME_MIRRORED = 0x80;

struct FireParticle {
    float x, y, z;
    float cx, cy, cz;
    float driftx, age, driftz;
    int32_t tick;
};
static_assert(sizeof(FireParticle) == 40);

// The ball bank's name for a ball kind and the cheat ("b08_90.fsh", ...).
void ballfilename(int32_t kind, int alien, char* out);
void setballfiles();
void initballshapes();
void initballtextures();
void freeballshapes();
void resetballtrail();
// Engine units; frame bits 0..3 the spin frame, bit 7 mirrored.
void setballstate(int32_t x, int32_t y, int32_t z, int32_t frame);
void getballposition(FVector3* out);
// The ball's camera depth.
float transformball(const ObjectMatrix* view);
void drawball(const ObjectMatrix* view);
void addball(const ObjectMatrix* view);
void drawballshadow(const ObjectMatrix* view);

// The set-piece aiming values the arrow and the aim cursor are drawn from:
// the match's aiming record and cursor as they stand this frame.
struct SetPieceAimView {
    const void* aimer;       // the player whose direct aim ran last; null: no arrow
    int32_t aimheading, aimcurve, aimloft, aimpower;
    int32_t aimmode;         // 3: the free cursor is shown
    int32_t aimcursor[3];    // the cursor's point, pitch units
};
const SetPieceAimView* getsetpieceaim();

void initmarkerarrows();
void initmarkertextures();
void freemarkerarrows();
void drawarrowshadow(const ObjectMatrix* view);
void drawarrow(const ObjectMatrix* view, int32_t flush);

// A fire particle's brightness at tick `now` when made at `made`: 0 or less
// is not drawn.
int32_t firebrightness(uint32_t now, int32_t made);

// Read-only for the tests: the height offset, the spin frame drawn (0..11),
// the fire ring and its index.
int32_t getballheight();
int32_t getballdrawnframe();
const FireParticle* getfireparticles();
int32_t getfireindex();
// Whether the last frame drew the sprite, the shadow and the arrow.
struct BallDrawn {
    int32_t sprite, shadow, arrow, arrowshadow;
};
BallDrawn getballdrawn();
// Whether the ball's sprite was put in the view since startballframe (at
// the start of each frame's scene): 1 or 0.
void startballframe();
int32_t ballinframe();
