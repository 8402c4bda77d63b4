// How a footballer meets the ball without a move of his own: each step the
// state machine asks whether the ball touches him, at the feet (he collects
// it) or anywhere on the body (it rebounds). Beside that, the searches
// through the ball's predicted path that the save and interception planners
// use (where it crosses a plane or a height), and small float helpers.
#pragma once
#include <cstdint>
#include "lib/core/maths.h"
#include "match/fixmath.h"
#include "motion/motion.h"
#include "match/ball.h"
#include "match/playerctx.h"

struct PlayerContext;

// Nobody takes the ball before now + ticks (a shorter lock leaves a longer one).
void aiholdballtouch(int32_t ticks);
// 1 while that lock holds.
int aiballtouchlocked();
// Lets the foot test end an update early, once, up to now + ticks.
void aiopencontactwindow(int32_t ticks);
// The state after a match start: no lock, the window shut.
void airesettouch();

// 1 when the footballer has just taken the ball: mode 0 at the feet, mode 1
// body contact. Every player asks it every step: while the ball is held, or
// for a foot too far or not closing in, the answer is no, inline.
constexpr int32_t TOUCH_CLOSING = 342;   // the foot collect's reach while closing in
constexpr int32_t TOUCH_NEAR = 228;      // farther than this the ball touches nobody
int aitakeballtouch(PlayerContext* player, int32_t mode);
inline int aitakeball(PlayerContext* player, int32_t mode)
{
    if (!player || aiball.holder)
        return 0;
    const MoverRecord& mv = player->mover;
    if (mode == 0 && !(mv.toball.distance < mv.prevballdist && mv.toball.distance <= TOUCH_CLOSING))
        return 0;
    return aitakeballtouch(player, mode);
}
int aifoottouch(PlayerContext* player, PitchVector* direction);
int aibodytouch(PlayerContext* player, PitchVector* normal);
// Where a footballer's skeleton comes from for the body test: his motion
// state posed by the motion library, unless a source is set (a scene or a
// test that poses figures itself); 0 when he has no skeleton to test.
using SkeletonSource = int (*)(const PlayerContext* player, BoneMatrix* bones);
void aisetskeletonsource(SkeletonSource source);
// One capsule of the posed skeleton (joints a and b, radius in 16.16)
// against the ball's last movement: the distance along it (16.16), the
// normal and the point of the hit.
int aicapsulehit(const BoneMatrix* bones, int32_t radius, int a, int b, int32_t* t, PitchVector* normal,
                 PitchVector* point);
void aikeepnearest(int32_t t, int32_t* bestt, const PitchVector* normal, const PitchVector* point,
                   PitchVector* bestnormal, PitchVector* bestpoint);
// Whether a point lies in the box between two corners, widened by 2.0.
int aiboxtest(const PitchVector* point, const PitchVector box[2]);
int aiplaneside(const PitchVector* point, const PitchVector* origin, const PitchVector* normal);

// Crossings of the ball's predicted path. The plane's origin and normal are
// 16.16; the points found are whole units, the times ticks ahead.
int aipathplanestart(const PitchVector* origin, const PitchVector* normal);
int aipathplanenext(PitchVector* point, int32_t* side, int32_t* time, uint32_t* extra);
int aipathheightstart(int32_t height);
int aipathheightnext(PitchVector* point, int32_t* time, uint32_t* extra);
// The height searches learn runs of the flight's entries on one side of a
// height; a new flight (a launch) makes them forget.
void aiforgetpathruns();

// What an animation start hands the motion library, filled in by the
// animation control: the motion entry, its mirror and loop bits, and the
// animation time to start at.
struct MotionStartRecord {
    const MotionEntry* entry;
    uint32_t flags;          // ANIMSTART_*
    int32_t startoffset;
};
enum : uint32_t { ANIMSTART_MIRROR = 1u << 0, ANIMSTART_LOOP = 1u << 1 };
// Sets the start offset so the new animation starts in step with the motion
// state running now (0 without one).
void aianimstartoffset(MotionStartRecord* record, MotionState* state);

// Float vector helpers (IEEE single).
void aivcross(const FVector3* a, const FVector3* b, FVector3* out);
void aivunitnormal(const FVector3* a, const FVector3* b, FVector3* out);
void aivnormalise(const FVector3* v, FVector3* out);
float aivdot(const FVector3* a, const FVector3* b);
void aivdotmany(int count, const FVector3* array, const FVector3* v, float* out);
void aivscaleunit(const FVector3* v, float scale, FVector3* out);
