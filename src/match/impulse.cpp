/*
 * Packs a prioritised message into a footballer's work words, lets the receiver peek at it
 * repeatedly, and frees the slot once spent.
 */
#include "match/impulse.h"
#include "match/playerctx.h"

namespace {
constexpr uint32_t PRIORITY_SHIFT = 29;
constexpr uint32_t KIND_MASK = (1u << PRIORITY_SHIFT) - 1;
}

int aisendimpulse(PlayerContext* to, int32_t heading, int32_t kind, int32_t priority)
{
    if (to == nullptr || to->keeperwork[1] != 0)
        return 0;
    // Unsigned, so the top bit isn't smeared: priority 7, kind 1 is stored as 0xE0000001 and reads
    // back as 7.
    const uint32_t held = uint32_t(to->keeperwork[3]) >> PRIORITY_SHIFT;
    // On a tie the later sender overwrites.
    if (held > uint32_t(priority))
        return 0;
    to->keeperwork[0] = heading;
    to->keeperwork[2] = 1;
    to->keeperwork[3] = int32_t((uint32_t(priority & 7) << PRIORITY_SHIFT) | (uint32_t(kind) & KIND_MASK));
    return 1;
}

int aiimpulsewaiting(const PlayerContext* player, int32_t* kind, int32_t* heading)
{
    if (player == nullptr || player->keeperwork[2] == 0)
        return 0;
    if (kind != nullptr)
        *kind = int32_t(uint32_t(player->keeperwork[3]) & KIND_MASK);
    if (heading != nullptr)
        *heading = player->keeperwork[0];
    return 1;
}

void aispendimpulse(PlayerContext* player)
{
    if (player == nullptr)
        return;
    player->keeperwork[2] = 0;
    // Left in place, a spent fall's 7 would keep refusing weaker impulses.
    player->keeperwork[3] = int32_t(uint32_t(player->keeperwork[3]) & KIND_MASK);
}
