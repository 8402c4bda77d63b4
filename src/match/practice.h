// Practice: the match engine run as a drill. One long period in which a small
// attacking team (team 0) tries the same situation again and again against a
// small defending team (team 1): corners, free kicks, open play from a
// kick-off, or penalties. The practice referee turns every stoppage into the
// end of an attempt with a result; the end sequence credits the attempt to a
// side (the match score counts attempts won) and sets the next one up.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;

// The drills.
enum : uint32_t { PRACTICE_CORNERS = 0, PRACTICE_FREEKICKS = 1, PRACTICE_OPENPLAY = 2, PRACTICE_PENALTIES = 3 };

// How an attempt ended.
enum : uint32_t {
    ATTEMPT_NOPOINT = 0,    // team 0 put the ball out
    ATTEMPT_GOAL = 1,       // team 0 scored (or team 1 put it in its own goal)
    ATTEMPT_CONCEDED = 2,   // team 1 scored
    ATTEMPT_MISSED = 3,     // a penalty that did not go in
    ATTEMPT_TIMEUP = 4,
    ATTEMPT_DEFENDED = 5,   // team 1 put the ball out, or it went back into team 0's half
};

// The drill in progress, part of the match state (matchstate.practice).
struct PracticeState {
    uint32_t practicekind;    // PRACTICE_*
    uint32_t attemptcount;    // attempts finished: both scores added after the last one
    uint32_t attemptresult;   // ATTEMPT_*
    uint32_t attemptover;     // 1 while no attempt runs
    uint32_t firstattempt;    // 1 until the drill's first attempt has ended
    PitchVector practicespot; // the spot of the current attempt
    uint32_t goalscored;      // the attempt ended in a goal (until the end sequence has shown it)
};

// Outfield players a practice team can have: one line-up shape for each count.
constexpr int32_t PRACTICE_MAXOUTFIELD = 10;
// Ticks the end of an attempt is shown before the next one is set up.
constexpr int32_t PRACTICE_ENDWAIT = 240;
// Ticks a human choosing the spot of the set piece is held still.
constexpr int32_t PRACTICE_CHOOSEDELAY = 30;

// At match initialisation: no drill.
void aiclearpractice();
int32_t aipracticekind();
// The restart kind of a drill: corners 2, free kicks 5, open play 0 (kick-off), penalties 4.
int32_t aipracticerestartkind(uint32_t kind);

// Starts a drill: a kind (0..3, anything else is corners), team 0 with
// outfield0 outfield players and a keeper when keeper0 is 1, team 1 likewise.
void aistartpractice(int32_t kind, int32_t outfield0, int32_t keeper0, int32_t outfield1, int32_t keeper1);
// A practice team: n outfield players (0..10) and k keepers (0 or 1) in the drill's shape.
void aipracticelineup(int team, int32_t n, int32_t k);
// Places the ball for the next attempt and asks the referee to start it.
void airesetpractice();
void aistartpracticeattempt();
void aipracticefirstspot();
// Moves the restart spot to a legal practice spot; bit 0 of sides asks for
// the corner at negative x, bit 1 for the one at positive x.
void aipracticefixspot(int32_t sides);
void aiscorepracticeattempt();
void aiendpracticeattempt();
// Puts a team back for the drill's restart kind: at its formation places
// when atformation is set, else where each player stands.
void aipracticeresetteam(int team, int atformation);
// Team 0's designated penalty taker when he is on the pitch, else the last
// player of team 0's list; none when team 0 has nobody on the pitch.
PlayerContext* aipracticeplayer();

// The practice referee: the call handler of the practice period, its
// per-update step, and its two sequences (set-up and end of an attempt).
void airefereecallpractice(int32_t code, int32_t team);
void aipracticerefereeupdate();
void aiseqpracticesetup();
void aiseqpracticeend();
