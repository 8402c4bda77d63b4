// Animation numbers of the moves around a dead ball that no table of the
// match code names: the throw-in, corner and free-kick styles, the penalty
// run-ups, the wall, the goalkeeper at a goal kick, the kick-off partner and
// the player being booked; and the referee's own walk and the scenes'
// celebrations, which no table names either. They are listed here
// once: the animation set's generator binds each name to a motion, the
// set-piece roles play them by these numbers. Every number lies outside
// the ones the match code's tables use, so no table entry is taken over.
#pragma once
#include <cstdint>
#include <string_view>

enum : int32_t {
    // Throw-in styles 0..3 (a standing throw, a throw with a step, two run-up
    // throws) and style 4, the quick throw.
    ANIM_THROWIN0 = 343,
    ANIM_THROWIN1 = 344,
    ANIM_THROWIN2 = 345,
    ANIM_THROWIN3 = 346,
    ANIM_THROWIN4 = 347,
    // Corner and free-kick preparation styles 0..3.
    ANIM_SETKICK0 = 348,
    ANIM_SETKICK1 = 349,
    ANIM_SETKICK2 = 350,
    ANIM_SETKICK3 = 351,
    // Penalty run-up styles 0..3; style 3 walks back to its own run-up point.
    ANIM_PENALTYRUNUP0 = 353,
    ANIM_PENALTYRUNUP1 = 354,
    ANIM_PENALTYRUNUP2 = 355,
    ANIM_PENALTYRUNUP3 = 356,
    // The wall: its stance, fidgets while waiting, jumps when the ball comes.
    ANIM_WALLSTANCE = 357,
    ANIM_WALLFIDGET0 = 358,
    ANIM_WALLFIDGET1 = 362,
    ANIM_WALLFIDGET2 = 363,
    ANIM_WALLJUMP0 = 364,
    ANIM_WALLJUMP1 = 365,
    ANIM_GOALKICKKEEPER = 366,   // the keeper places the ball for a goal kick
    ANIM_KICKOFFPARTNER = 367,   // the kick-off partner's pass
    ANIM_BOOKED = 371,           // the player being booked stands and listens
    ANIM_REFEREEWALK = 372,      // the referee's own walk
    // The scenes' moves: celebrating a goal (jumping, a knee slide) and the
    // other side's dejection.
    ANIM_CELEBRATE0 = 373,
    ANIM_CELEBRATE1 = 374,
    ANIM_DEJECTED = 376,
};

// The styles as the roles draw them.
inline constexpr int32_t THROWIN_STYLE_ANIMS[5] = {ANIM_THROWIN0, ANIM_THROWIN1, ANIM_THROWIN2, ANIM_THROWIN3,
                                                   ANIM_THROWIN4};
inline constexpr int32_t SETKICK_STYLE_ANIMS[4] = {ANIM_SETKICK0, ANIM_SETKICK1, ANIM_SETKICK2, ANIM_SETKICK3};
inline constexpr int32_t PENALTY_RUNUP_ANIMS[4] = {ANIM_PENALTYRUNUP0, ANIM_PENALTYRUNUP1, ANIM_PENALTYRUNUP2,
                                                   ANIM_PENALTYRUNUP3};
inline constexpr int32_t WALL_FIDGET_ANIMS[3] = {ANIM_WALLFIDGET0, ANIM_WALLFIDGET1, ANIM_WALLFIDGET2};
inline constexpr int32_t WALL_JUMP_ANIMS[2] = {ANIM_WALLJUMP0, ANIM_WALLJUMP1};

// Every name with its number, for the generator's data file, which may name
// these animations instead of numbering them.
struct SetPieceAnimName {
    const char* name;
    int32_t number;
};
inline constexpr SetPieceAnimName SETPIECE_ANIM_NAMES[] = {
    {"THROWIN0", ANIM_THROWIN0},
    {"THROWIN1", ANIM_THROWIN1},
    {"THROWIN2", ANIM_THROWIN2},
    {"THROWIN3", ANIM_THROWIN3},
    {"THROWIN4", ANIM_THROWIN4},
    {"SETKICK0", ANIM_SETKICK0},
    {"SETKICK1", ANIM_SETKICK1},
    {"SETKICK2", ANIM_SETKICK2},
    {"SETKICK3", ANIM_SETKICK3},
    {"PENALTYRUNUP0", ANIM_PENALTYRUNUP0},
    {"PENALTYRUNUP1", ANIM_PENALTYRUNUP1},
    {"PENALTYRUNUP2", ANIM_PENALTYRUNUP2},
    {"PENALTYRUNUP3", ANIM_PENALTYRUNUP3},
    {"WALLSTANCE", ANIM_WALLSTANCE},
    {"WALLFIDGET0", ANIM_WALLFIDGET0},
    {"WALLFIDGET1", ANIM_WALLFIDGET1},
    {"WALLFIDGET2", ANIM_WALLFIDGET2},
    {"WALLJUMP0", ANIM_WALLJUMP0},
    {"WALLJUMP1", ANIM_WALLJUMP1},
    {"GOALKICKKEEPER", ANIM_GOALKICKKEEPER},
    {"KICKOFFPARTNER", ANIM_KICKOFFPARTNER},
    {"BOOKED", ANIM_BOOKED},
    {"REFEREEWALK", ANIM_REFEREEWALK},
    {"CELEBRATE0", ANIM_CELEBRATE0},
    {"CELEBRATE1", ANIM_CELEBRATE1},
    {"DEJECTED", ANIM_DEJECTED},
};

// The number of a move named in SETPIECE_ANIM_NAMES; -1 for another name.
inline int32_t setpieceanimnumber(std::string_view name)
{
    for (const SetPieceAnimName& n : SETPIECE_ANIM_NAMES)
        if (name == n.name)
            return n.number;
    return -1;
}
