// Reaction events: the numbered requests, codes 1..97, that a human
// controller sends to the footballer it drives: kick with a given kind, send
// the best-placed team-mate to the ball, hand control to a runner, aim and
// take a restart, start a team move. The codes come from the gesture maps
// and from the situation choice.
#pragma once
#include <cstdint>

struct ControllerRecord;
struct GestureInfo;
struct PlayerContext;

constexpr int REACTION_CODES = 98;   // 1..97; 0 is no event

using ReactionHandler = void (*)(PlayerContext* footballer, const GestureInfo* info, int32_t code);

// 1 when the code is refused while the footballer's action lock is set.
int aireactionlocked(int32_t code);

// Runs the handler of the code for the controller's footballer, unless he
// has none or the code is locked out by his animation. `info` is the
// gesture's, none for the codes the situation choice delivers.
void aiplayerevent(ControllerRecord* controller, int32_t code, const GestureInfo* info);
void aistartkick(PlayerContext* footballer, int32_t kind);
void aisendtoball(PlayerContext* footballer, int32_t kind, int32_t code);
void aisendtoballkick(PlayerContext* footballer, int32_t kind, int32_t code);
void aiqueuekick(PlayerContext* footballer, int32_t kind, int32_t code);
void aichangeplayer(PlayerContext* footballer);
int aiincrossingposition(PlayerContext* footballer);
void aikickrestart(PlayerContext* footballer, int32_t code);
// The kick power factor of codes 1 and 8 in crossing position (16.16):
// 0.9 plus the gesture's duration over 70 ticks, at most 0.6 more.
int32_t aicrosspower(int32_t duration);
// The set-piece offset of a kick choice 0..16: its high half is how far a
// penalty taker steps beside the spot.
uint32_t aisetpieceoffset(int32_t setpiecekick);
