// A footballer's impulse: a short message from another player's state (a
// fall from a challenge or a smother, a keeper's signal, a chaser's code),
// kept in his keeperwork words: [0] heading or code, [1] blocking word (no
// impulse is written while it is not 0), [2] active flag, [3] kind in bits
// 0..28 with the priority in bits 29..31. One place writes and reads them, so
// the senders and receivers of every group agree on the rule.
#pragma once
#include <cstdint>

struct PlayerContext;

constexpr int32_t IMPULSE_FALL = 1;      // priority 7, heading = fall heading
constexpr int32_t IMPULSE_KEEPER = 2;    // priority 3, from the keeper's save states
constexpr int32_t IMPULSE_CHASE = 3;     // priority 1, the loose-ball chase's codes

// Writes the impulse when the receiver's blocking word is 0 and the priority
// already in his kind word is not above the new one; 1 when written.
int aisendimpulse(PlayerContext* to, int32_t heading, int32_t kind, int32_t priority);
// 1 while an impulse waits; its kind (bits 0..28) and heading when asked.
int aiimpulsewaiting(const PlayerContext* player, int32_t* kind, int32_t* heading);
// Spends the waiting impulse: clears the active flag and the priority bits.
void aispendimpulse(PlayerContext* player);
