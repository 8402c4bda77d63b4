// Ball-control and challenge moves: which move a footballer meets the ball
// (or the opponent who has it) with. Five states do it: a sliding challenge
// (256), controlling the ball (257), two hard challenges (258, 259) and a
// special move (260). A table of option records gives per list, mode and
// direction class the state and two moves (one for each side the reference
// lies on); conditions say which options a computer footballer may take, and
// a timing fit picks the move whose contact meets the ball best.
//
// The move records hold what each move's animation does: its reach and
// contact time at the two contact marks, measured at each match start from
// the animation set that match has loaded. The records and the option table
// the match works with are its own copies of pristine constants, so one
// match's measures and challenge phases never reach the next.
#pragma once
#include <cstdint>
#include "match/fixmath.h"

struct PlayerContext;

struct ControlMoveRecord {
    int32_t anim;          // after the match's remap
    int32_t nearreach, neartime, nearheading;
    int32_t farreach, fartime, farheading;
};
static_assert(sizeof(ControlMoveRecord) == 28);

// Word 1 of an option record: move A, move B, the flag byte and the class.
struct ControlOption {
    int32_t state;
    uint8_t movea, moveb;
    uint8_t flags;         // CONTROLOPT_*; bits 5..7 the option kind
    uint8_t moveclass;
};
static_assert(sizeof(ControlOption) == 8);

enum : uint8_t {
    CONTROLOPT_MOVE0 = 0x01,
    CONTROLOPT_KEEP = 0x02,       // control kept
    CONTROLOPT_HANDBACK = 0x04,   // a human's control is handed back after the move
    CONTROLOPT_PHASE = 0x18,      // the challenge phase: 1 once a challenge has been judged
};
constexpr int CONTROLOPT_PHASESHIFT = 3;
constexpr int CONTROLOPT_KINDSHIFT = 5;

constexpr int CONTROLMOVES = 23;
constexpr int CONTROLLISTS = 4, CONTROLMODES = 3, CONTROLCLASSES = 4;
constexpr int CONTROLOPTIONS = CONTROLLISTS * CONTROLMODES * CONTROLCLASSES;
static_assert(CONTROLOPTIONS * sizeof(ControlOption) == 384);
// The list a computer footballer chooses from: every list, by timing.
constexpr int32_t CONTROLLIST_ANY = 4;
// The mode that is chosen for him: by the opponent's distance or a draw.
constexpr int32_t CONTROLMODE_ANY = 3;
// A computer footballer farther than this from the ball chooses nothing.
constexpr int32_t CONTROLMOVE_RANGE = 288;

// The move records' animation numbers as the data names them, and the
// option table, both as shipped.
extern const int32_t CONTROLMOVEANIMS[CONTROLMOVES];
extern const ControlOption CONTROLOPTIONTABLE[CONTROLOPTIONS];

// At the match start: the match's copies of the records and the table, the
// animations resolved for the loaded set and their contacts measured.
void aiinitcontrolmoves();
const ControlMoveRecord* aicontrolmoverecord(int32_t move);
const ControlOption* aicontroloptions();   // the match's table

int aistartcontrolmove(PlayerContext* footballer, int32_t variant, int32_t mode);
const ControlOption* aichoosecontrolmove(PlayerContext* footballer, PlayerContext* opponent, int32_t list,
                                         int32_t mode);
const ControlOption* aipickbestmove(PlayerContext* footballer, int32_t count, const ControlOption* const* candidates,
                                    int32_t* near);
const ControlOption* aioptionrecord(PlayerContext* footballer, PlayerContext* opponent, int32_t list, int32_t mode,
                                    int32_t directionclass);
int32_t aidirectionclass(PlayerContext* footballer, PlayerContext* other, int32_t* behind);
int aimoveallowed(PlayerContext* footballer, PlayerContext* opponent, const ControlOption* option);
int aiotherbehind(PlayerContext* footballer, PlayerContext* other);
int aiballbehind(PlayerContext* footballer);
int aicancontrol(PlayerContext* footballer, PlayerContext* opponent);
int aicanslide(PlayerContext* footballer);
int aicanchallenge(PlayerContext* footballer);
int aicandesperate(PlayerContext* footballer);

// His current option record (none before his first move).
const ControlOption* aicurrentoption(const PlayerContext* footballer);
void aisetcurrentoption(PlayerContext* footballer, const ControlOption* option);
// Of the current option: kind 0..3, class, challenge phase, hand-back flag.
int32_t aimovekind(const PlayerContext* footballer);
int32_t aimoveclass(const PlayerContext* footballer);
int32_t aimovephase(const PlayerContext* footballer);
void aisetmovephase(PlayerContext* footballer, int32_t phase);
int aimovehandback(const PlayerContext* footballer);
// The pending move (a move record index) and its variant (the near flag),
// and what the move record says of them.
int32_t aipendingmove(const PlayerContext* footballer);
int32_t aipendingvariant(const PlayerContext* footballer);
int32_t aimoveanimation(const PlayerContext* footballer);
int32_t aimovetime(const PlayerContext* footballer);
int32_t aimoveheadingoffset(const PlayerContext* footballer);
int aiisincontrolmove(const PlayerContext* footballer);
// The approach of his current move, for the commentary: its option kind.
int32_t aigetmoveapproach(const PlayerContext* footballer);
// When his option kind is 2, the opponent whose aimed point is nearest him.
PlayerContext* aimoveopponent(PlayerContext* footballer);
// The point (pitch units) and the velocity (16.16 per tick) a move aims at:
// the opponent, or the ball; a player on the ball who will still be in his
// animation after `limit` ticks gives the ball's way instead.
void aicontacttarget(PlayerContext* footballer, PlayerContext* opponent, int32_t limit, PitchVector* point,
                     int32_t* vx, int32_t* vz);
