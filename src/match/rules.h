// Rules decisions: the match clock and the end of a period, the ball out of
// play and goals, reported challenges, fouls and cards, and the result.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;
struct ControllerRecord;

// The last reported challenge, kept until the next report; the booking
// sequence and the commentary read it.
struct FoulRecord {
    int32_t kind;
    PlayerContext* offender;
    PlayerContext* victim;
    ControllerRecord* offendercontrol;
    ControllerRecord* victimcontrol;
    PitchVector position;
    int32_t inarea;
    int32_t range;       // 100, or 50 after an injury
    int32_t card;        // 0 none, 1 yellow, 2 red
    int32_t outcome;     // 0..3
    PlayerContext* injured;
};
extern FoulRecord aifoul;

enum : int32_t { FOULCARD_NONE = 0, FOULCARD_YELLOW = 1, FOULCARD_RED = 2 };

// The period clock beside the match state's: ticks of the current second,
// a second copy of the seconds, the stoppage being counted and the added time.
struct MatchClock {
    uint32_t secondticks;    // 0..59
    uint32_t periodcount;
    uint32_t stoppageticks;  // of the current stoppage, up to 600
    uint32_t addedticks;     // beyond the first 600 of each stoppage
    uint32_t addedseconds;   // addedticks / 60, at most a quarter of the period
    int32_t clockmode;       // 1: the clock stops in stoppages, the period ends on time
};
extern MatchClock aiclock;

// The result flags of each team's set-up: bit 0 wins even when behind, bit 1
// wins on a level score, bit 2 wins when it leads. Set before the match.
uint8_t& aiverdictflags(int team);

void airesetclock();
void aimatchclock();
int aiperiodendheld();
void aicheckballout();
void aireportfoul(int32_t kind, PlayerContext* offender, PlayerContext* victim, const PitchVector* position,
                  int32_t severity);
int32_t aichallengeoutcome(PlayerContext* victim, PlayerContext* offender, int32_t severity);
int aifoulgiven();
int aiteambusyinchallenge(int team);
int airesultverdict();
void aidecideresult();
int aicheckabandon();
