// The player context and the player state machine. Each of the 22 players on
// the pitch is one PlayerContext; what he does is one state of a flat machine
// numbered group x 128 + index, nine groups, each state with a handler called
// once per update and a flag byte (bit 0: interruptible). Every change of
// state goes through setplayerstate.
#pragma once
#include <cstdint>
#include "match/fixmath.h"
#include "db/database.h"
#include "match/animation.h"
#include "match/controllers.h"
#include "match/formation.h"
#include "match/mover.h"
#include "match/strike.h"

struct MatchTeamBlock;
struct PlayerInfo;
struct PlayerMatchRecord;
struct FormationSlot;
struct ControllerRecord;
struct PlayerContext;

using PlayerStateHandler = int (*)(PlayerContext* player);

constexpr int STATEGROUPS = 9;
constexpr int32_t STATE_KEEPERDEFAULT = 640;
constexpr int32_t STATE_HOLDALLOWED = 519;
// Kick kinds: none requested.
constexpr int16_t KICKKIND_NONE = -1;
// The "none" mark of the set-piece roles' working word.
constexpr int32_t SETPIECEWORD_NONE = static_cast<int32_t>(0x80000000u);

// PlayerContext flags.
enum : uint32_t {
    PFLAG_GROUNDED = 1u << 0,
    PFLAG_EXCLUDED = 1u << 1,
    PFLAG_SETPIECEMARK = 1u << 2,
    PFLAG_AUTOFACE = 1u << 4,
    PFLAG_AUTOSPEED = 1u << 5,
    PFLAG_HOLDSTATE = 1u << 6,
    PFLAG_RUNSTATE = 1u << 9,
    PFLAG_TURNLOCK = 1u << 10,
    PFLAG_RESTARTFLAG = 1u << 11,
    PFLAG_INTERRUPTIBLE = 1u << 12,
    PFLAG_BIT13 = 1u << 13,
    PFLAG_TRAPFLAG = 1u << 14,
    PFLAG_BIT16 = 1u << 16,
    PFLAG_DISTANT = 1u << 20,
    PFLAG_TEAMMOVE = 1u << 22,
    // What a reset clears: bits 0, 1, 2, 3, 7, 9, 10, 19, 20 and 22.
    PFLAG_RESETCLEAR = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 7) | (1u << 9) | (1u << 10) |
                       (1u << 19) | (1u << 20) | (1u << 22),
};

// Where he runs to support the player on the ball, as the support update
// left it (aisupportpoint reads it): the point itself (kind 0), or, when no
// decision waited on it, what it is worked out from. Most points are never
// asked for before the next update replaces them.
struct SupportPlan {
    int32_t x, z;       // the point; or where he stood
    uint16_t facing;    // his facing then
    int16_t run;        // how far he would run
    int16_t heading;    // a run straight ahead: its heading
    uint8_t kind;
    uint8_t side;       // the end his team defended
};

struct PlayerContext {
    int32_t index;          // in the team's list, 0..10
    int32_t startplace;     // squad place when the team was set up
    int32_t place;          // squad place 0..16; 0 is the goalkeeper
    int32_t position;       // formation position 0..16
    int32_t homeposition;
    int32_t lineslot;
    int32_t homeline;
    int32_t line;
    MatchTeamBlock* team;
    const PlayerInfo* info;
    PlayerMatchRecord* matchrec;
    PlayerStateHandler handler;
    const FormationSlot* formslot;
    ControllerRecord* control;   // none: the computer controls him
    int32_t controlx, controly, controlz;
    int32_t state;
    int32_t prevstate;
    int32_t statearg;
    int32_t statetime;      // whole ticks in the current state
    int32_t countdown;      // ticks before the team may choose his default state
    MotionChannel motion;
    MoverRecord mover;
    StrikeRecord strike;
    int16_t kickkind;
    int16_t kickheading;
    int16_t kickaux[3];
    // Working fields of the action groups. The set-piece roles use the four
    // bytes and the last two words; actwork[5] carries a 16-bit tick counter
    // in its low half that the team update advances.
    int32_t actwork[8];
    uint8_t actbytes[4];
    int32_t keeperwork[4];  // [1] and [2] are cleared at each state change
    uint32_t flags;         // PFLAG_*
    int32_t words[4];
    int32_t offsidemargin;
    PlayerContext* obstacle;
    PlayerContext* markwork;    // the opponent he marks
    PlayerContext* marker;      // the player who marks him
    int32_t challengework;
    int32_t markslot;
    SupportPlan support;        // where he runs to support the player on the ball
};

constexpr int ACTWORK_TICKS = 5;
constexpr int ACTWORK_SETPIECE = 7;

// Per group: the number of states, the handler and flag tables.
extern const int32_t stategroupcounts[STATEGROUPS];
extern const PlayerStateHandler* const grouphandlers[STATEGROUPS];
extern const uint8_t* const groupflags[STATEGROUPS];

// The on-ball decision record's choice field lives with the decisions; this
// clears the record and draws its choice.
void clearballdecision();

int setplayerstate(PlayerContext* player, int32_t state, int32_t argument, int callnow);
void setdefaultstate(PlayerContext* player);
void resetplayer(PlayerContext* player, const PitchVector* position, int32_t formationcode);
// The players' part of a new play. The period's team set-up and the
// restart's set-piece set-up have already reset every player at his spot, so
// nothing is left to do.
void airesetplayers();
void updateplayer(PlayerContext* player);
void choosedefaultstate(PlayerContext* player);
void releaseplayerslots(PlayerContext* player);

// The keeper is the player in squad place 0.
inline bool iskeeper(const PlayerContext* p) { return p->place == 0; }
