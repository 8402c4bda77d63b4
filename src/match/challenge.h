// Ball-control moves and challenges: the one handler of states 256..260.
// The footballer plays his move's animation at the ball (or at the opponent
// who has it); in its contact window he takes the ball or challenges, and
// the challenge's outcome is drawn here: nothing, a stumble, a knock-down or
// a foul, reported to the referee.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;

// Challenge outcomes.
enum : int32_t { CHALLENGE_NONE = 0, CHALLENGE_STUMBLE = 1, CHALLENGE_DOWN = 2, CHALLENGE_FOULED = 3 };

constexpr int FALLKINDS = 28;
struct FallKind {
    int16_t anim;
    uint16_t mask;
};
extern const FallKind FALLKINDTABLE[FALLKINDS];
// Per move class 0..3, out of 128.
extern const int32_t FOULCHANCE[4];
extern const int32_t HARDFALLCHANCE[4];
extern const int32_t SEVEREFOULCHANCE[4];

// A new match: no challenges completed yet.
void aiclearchallenges();
int32_t aicompletedchallenges();

// The group-2 handler.
int aicontrolmove(PlayerContext* footballer);
void aicontestball(PlayerContext* footballer, PlayerContext* opponent);
int aiapplychallenge(PlayerContext* footballer, PlayerContext* victim, int32_t nofoul);
int aichallengeclose(PlayerContext* footballer, PlayerContext* victim);
int32_t aiballinreach(PlayerContext* footballer, const PitchVector* target);
void aiwinball(PlayerContext* footballer, PlayerContext* victim);
int32_t aistunduration(const PlayerContext* victim);
int aipastcontact(PlayerContext* footballer);
int32_t aifallkind(int32_t kind, int32_t outcome, int32_t moveclass);
int32_t aitacklefallheading(PlayerContext* footballer, PlayerContext* victim);
int aiopponentimmune(const PlayerContext* opponent, const PlayerContext* footballer);
// The push a dribble move gives the ball, by the move's letter ('m'..'{'):
// 1 with the ground velocity (16.16 per tick, y 0) and the ball's dribble
// value, 0 for a letter that pushes nothing. The dribble stores them.
int aidribblepush(char letter, int32_t heading, const PlayerContext* footballer, PitchVector* velocity,
                  int32_t* value);
// The class of the move a challenger makes, for the rules' judgement.
int32_t aichallengemoveclass(PlayerContext* player);
