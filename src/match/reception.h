// Ball reception and the loose-ball chase: the states that take an outfield
// player to a ball nobody holds and bring it under control (897 chest
// control, 899 volley, 900 bringing a high ball down, 903 receiving a pass,
// 906 the loose-ball chase, 907 meeting the ball first time, 911 waiting
// for a pass with a control animation), the control animations measured
// from the kit, and the chase's tests for a chest control and a sprint.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;

// One control kind of state 911: its animation, the foot's travel from the
// start to the contact, the contact seen from the root at the start, the
// frames to the contact and the flags (bit 0: he takes the ball at contact).
struct ControlAnim {
    int32_t anim;
    int32_t footdist, footheading;
    int32_t contactdist, contactheading;
    int32_t frames;
    uint32_t flags;
};
constexpr int CONTROLKINDS = 10;
const ControlAnim& aicontrolanim(int kind);
void aiinitcontrolanims();

int aiplayerchest(PlayerContext* player);        // 897
int aiplayervolley(PlayerContext* player);       // 899
int aiplayerbringdown(PlayerContext* player);    // 900
int aiplayerreceive(PlayerContext* player);      // 903
int aiplayerloose(PlayerContext* player);        // 906
int aiplayerfirsttime(PlayerContext* player);    // 907
int aiplayercontrol(PlayerContext* player);      // 911

int aichestcontrolok(PlayerContext* player, const PitchVector* point, int32_t ticks);
int aimaysprint(PlayerContext* player);
// The control kind 911 would choose now, keeping a random pair's choice.
int32_t aichoosecontrolkind(PlayerContext* player, int32_t current);
