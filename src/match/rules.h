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
