// Strikes: a kick is decided in one place and carried out in another. The
// deciding code fills the player's StrikeRecord (where the ball goes, how
// high, with what spin and touch kind, which kick animation he plays and when
// and where its foot meets the ball); the kick state starts the animation and,
// at the contact frame, the strike is applied if the ball is still within
// reach. Contact times count frames of the animation, one frame a tick.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;

// flags
enum : uint8_t {
    STRIKE_EARLYCONTACT = 0x01,   // the contact comes before the animation's last frame
    STRIKE_NEGSIDE = 0x02,        // the aim lies on the non-positive side of the facing: negative spin
    STRIKE_STARTED = 0x04,        // the animation runs, or the strike is armed without one
    STRIKE_PREPARED = 0x08,
    STRIKE_STRUCK = 0x10,
};

constexpr uint16_t STRIKE_HASTARGET = 0x8000;    // the top bit of hastarget
constexpr uint32_t STRIKE_DISTMASK = 0x7FFFF;    // contactdist keeps the word's upper 13 bits
constexpr int16_t STRIKE_NOANIM = 16;            // no kick animation
constexpr int32_t STRIKE_MAXLIFT = 1332;
// A keeper's kicks out of his hands: the punt and the long punt.
constexpr int32_t PUNTANIM = 186, LONGPUNTANIM = 188;
// His throws: overarm, and rolled short or long.
constexpr int32_t THROWANIM = 187, ROLLANIM = 189, LONGROLLANIM = 190;
constexpr int32_t STRIKE_REACH = 38;             // height and ground distance of the ball from the foot
constexpr int32_t STRIKE_REACHAWAY = 16;         // a first-time strike while moving away from the ball

struct StrikeRecord {
    PlayerContext* player;
    TargetVector aim;           // from the ball to the target, after the range limit
    int16_t lift;               // the apex handed to the launch: above 0 a chip, else a drive
    uint16_t hastarget;         // STRIKE_HASTARGET
    int32_t target[3];          // x, height, z; the height always holds the target height
    int16_t spin;               // 0: a random one for touch kinds 1 and 3
    int16_t anim;
    int16_t contacttime;        // frames to the contact, -1 none
    uint32_t contactdist;       // low 19 bits: from the root at the start to the contact
    uint8_t flags;              // STRIKE_*
    uint8_t touchkind;
    int16_t heading;            // the heading the animation starts with
    int16_t contactheading;     // of the contact seen from the root at the start
};

// A heading into -511..512.
inline int32_t foldheading(int32_t h)
{
    h &= 1023;
    return h > 512 ? h - 1024 : h;
}

// Kick animations by moving x 8 + band x 2 + side.
extern const int16_t SHOTANIMS[16];
extern const int16_t KICKANIMS[16];
extern const int16_t PASSANIMS[16];
// By the pitch condition 0..4: how often a running kick on a band 2 or 3
// slips (a draw masked with it comes out 0).
extern const uint8_t SLIPMASK[5];

void aiclearstrike(StrikeRecord* strike, PlayerContext* player);
void aicancelstrike(StrikeRecord* strike);
int aipreparestrike(StrikeRecord* strike, const TargetVector* aim, const PitchVector* target, int32_t lift,
                    int32_t targetheight, int32_t spin, int32_t touchkind, int32_t style, int32_t offground);
int aisetstrikeanim(StrikeRecord* strike, int32_t anim, int32_t contacttime, uint32_t contactdist, int32_t heading);
void aistartstrike(StrikeRecord* strike);
int aistrikeball(StrikeRecord* strike);

// Sees every launch aistrikeball makes, just before the ball leaves: the
// strike, the kicker's tracked point (his foot), the ball, and the reach the
// strike was held to (0 for a strike without animation or contact time,
// which is applied where the ball lies). It only looks: nothing it does may
// change the match. None (the default): nothing is called.
using StrikeLaunchWatch = void (*)(void* data, const StrikeRecord* strike, const PitchVector* foot,
                                   const PitchVector* ball, int32_t reach);
void setstrikelaunchwatch(StrikeLaunchWatch watch, void* data);
int aiheadingbehind(int32_t a, int32_t b);
