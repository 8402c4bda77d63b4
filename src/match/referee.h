// The referee: every stoppage reaches him as a call (ball out, goal, foul,
// offside, the keeper's catch, play back in, a period starting or ending),
// and he answers by choosing the next restart and running referee sequences:
// small staged routines that whistle, wait for the players to reach their
// places, show a card, hold play for a scene. Sequences queue in a ring of
// five and run one after the other, one stage step per engine update. He is
// also a figure on the pitch with a mover and an animation channel of his
// own, following the ball along a diagonal.
#pragma once
#include <cstdint>
#include "match/animation.h"
#include "match/fixmath.h"
#include "match/mover.h"

struct PlayerContext;

// Referee calls, passed with a team number.
enum : int32_t {
    REFCALL_PERIODSTART = 0,   // team: the kick-off team
    REFCALL_THROWIN = 1,
    REFCALL_CORNER = 2,
    REFCALL_GOALKICK = 3,
    REFCALL_KEEPERBALL = 4,    // a keeper has the ball in his hands (his team)
    REFCALL_GOAL = 6,          // the scoring team
    REFCALL_FOUL = 7,          // the fouled team
    REFCALL_OFFSIDE = 8,       // the defending team
    REFCALL_PERIODEND = 9,
    REFCALL_INPLAY = 11,       // the team that restarted
    REFCALL_PRACTICEEND = 14,
};

// Sequence numbers, the slots of the sequence table.
enum : int32_t {
    SEQ_NONE = 0,
    SEQ_TWOBLAST = 1,
    SEQ_THREEBLAST = 2,
    SEQ_KICKOFF = 3,
    SEQ_RESTART = 4,
    SEQ_BOOKING = 5,
    SEQ_OFFSIDE = 6,
    SEQ_GOAL = 7,
    SEQ_MISSEDKICK = 8,
    SEQ_PERIODEND = 9,
    SEQ_PRACTICESETUP = 10,
    SEQ_PRACTICEEND = 11,
    SEQ_BALLSTOP = 12,
    SEQ_CALLHANDLER = 15,
};

constexpr int SEQRING = 5;
constexpr int SEQSLOTS = 16;

// Sounds of the referee (the commentary's effect table).
constexpr int32_t SFX_SHORTWHISTLE = 34;
constexpr int32_t SFX_LONGWHISTLE = 35;

// Match flag bits the referee's sequences drive (the flags word of the match state).
enum : uint32_t {
    MATCHFLAG_PLACING = 1u << 0,       // a restart sequence is placing the players
    MATCHFLAG_DISTANCERULE = 1u << 1,  // players keep their distance from the restart spot
    MATCHFLAG_SUBWALKING = 1u << 2,    // a substitution is walking
    MATCHFLAG_BOOKED = 1u << 4,        // the booked player has not finished
    MATCHFLAG_HOLDPLAY = 1u << 5,      // play is held (a restart is being set up, a period ends)
    MATCHFLAG_GOALNOTE = 1u << 9,
    MATCHFLAG_HOLD = 1u << 10,         // hold the restart the full readiness wait
    MATCHFLAG_RESTARTNOTE = 1u << 12,
    MATCHFLAG_SKIP = 1u << 13,         // a human asks to skip the wait
    MATCHFLAG_CARDSHOWN = 1u << 15,    // the referee is showing the card
};

using RefereeCallHandler = void (*)(int32_t code, int32_t team);
using RefereeStep = void (*)();

// One slot of the sequence table: a sequence's handler, or for slot 15 the
// call handler of the period.
struct RefereeSequence {
    RefereeStep step;
    RefereeCallHandler call;
};

struct RefereeState {
    int32_t seqhead;              // the running entry of the ring
    int32_t seqtail;              // the next free entry
    int32_t seqring[SEQRING];     // sequence numbers; the head entry runs, 0 idle
    RefereeStep seqhandler;       // none for sequence 0
    int32_t seqnumber;
    int32_t seqstage;
    int32_t seqticks;             // ticks spent in the current stage
    int32_t seqnewflag, seqmoveflag;
    int32_t seqeventid;           // what the booking raises after the card (5 or 6)
    uint8_t seqflags;             // bit 0: set the restart again after a substitution
    MotionChannel refmotion;
    MoverRecord refmover;
    int32_t refspeed;             // his top speed, 16.16
    int32_t refnormalspeed;
    // The sequences' own notes.
    PitchVector bookingfocus;     // where the camera looks during a booking
    PlayerContext* incident;      // the player of the last incident (fouled, offside)
    PlayerContext* leaving;       // the player a substitution walks off
    int32_t subevent;             // 1: the substitution event may be raised again
    int32_t penaltygoal;          // the last goal came from a penalty or shoot-out kick
    uint32_t dropped;             // sequence requests the full ring refused
};
extern RefereeState aireferee;
extern RefereeSequence airefereesequences[SEQSLOTS];

constexpr int32_t REFSPEED_NORMAL = 0x40000;   // 4.0
constexpr int32_t REFSPEED_FAST = 0xA0000;     // 10.0
constexpr int32_t REFSPEED_BRISK = 0x60000;    // 6.0
constexpr int32_t REFSPEED_SLOW = 0x30000;     // 3.0
// Where the referee goes when a match is over: far off the pitch, yet well
// inside what a 16.16 position can hold.
constexpr int32_t REFEREE_FARPOINT = 30000;

void aiclearreferee();
void airefereeinit();
void airefereereset();
void airefereeperiodstart(uint32_t periodkind);
void airefereeupdate();
void airefereeanimate();
int isrefereebooking();

void aiqueuesequence(int32_t n);
void aiclearsequences();
void ainextsequence(int runnow);

// The call of the period: through slot 15 when it holds another period's
// handler, else the normal call handler itself.
void airefereecall(int32_t code, int32_t team);
// What calls 11 (play back in) and 4 (a keeper has the ball) do in a match;
// the practice referee answers them the same way.
void airesumeplay(int32_t team);
void aikeeperballsetup(int32_t team);
void aisetperiodend(int32_t whistlekind, int32_t endkind, int32_t winner);
void aiendmatch(int32_t winner);
void aikeepersdropball();
int aistartsubstitution();
void airefereetarget(int32_t kind);
void airefereediagonal(const PitchVector* p, PitchVector* out);
