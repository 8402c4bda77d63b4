// Skills, form, stamina and handicaps: how a player's match skills are
// shaped from the database values (form, handicaps, boosts, spread) and how
// fatigue wears pace and stamina down during play. Every value changed here
// stays within 2..19.
#pragma once
#include <algorithm>
#include <cstdint>
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/playerctx.h"
#include "match/teamblock.h"

// Option flag of the set-up: the leader of a lopsided second half is boosted.
constexpr uint32_t MATCHOPT_ADAPTIVEHANDICAP = 1u << 5;
// Boost flags of a team's set-up flags word: +1, +2, +3 for the outfield.
enum : uint32_t { SETUPBOOST_1 = 0x10, SETUPBOOST_2 = 0x20, SETUPBOOST_3 = 0x40 };

void aiclampskills(PlayerMatchRecord* record);
void aiaddallskills(PlayerMatchRecord* record, int32_t n);
void aiaddskills(PlayerMatchRecord* record, int32_t n);
void aispreadskills(PlayerMatchRecord* record);
void aiclampteamskills(int team);
void aiboostoutfield(int team, int32_t n);
void aiboostoutfieldskills(int team, int32_t n);
void airandomizeform(int team);
void aiapplyform(int team);
void aispreadteam(int team);
void aiapplylosses(int team);
void airecomputeskills(int team, int form, int extra, uint32_t spread);
int32_t aiteamskillaverage(int team);
void aisethandicaps(uint32_t spread);
void aiadapthandicaps();
void aireviewsquad(int team);
int aidrainstamina(PlayerMatchRecord* record, int32_t level);
// The sprint effort at the team's fatigue level: 1 while he may go on
// sprinting. Asked of every player every step, most of whom have neither
// sprint time left nor effort to recover from: that answer is inline, and
// the rest with it, as the mover's step asks it from another file.
inline int aisprintspend(PlayerContext* player)
{
    PlayerMatchRecord* r = player->matchrec;
    if (!r)
        return 0;
    const int32_t level = player->team ? player->team->levels[1] : 0;
    const int32_t t = static_cast<int32_t>(matchstate.simticks);
    if (r->sprintused == 0 && r->sprintleft == 0)
        return 0;
    if (r->sprintleft == 0) {
        // Recovering: the effort runs down twice as fast as it built up.
        r->sprintused -= 2 * t;
        if (r->sprintused <= 0) {
            r->sprintused = 0;
            r->recflags &= static_cast<uint8_t>(~REC_EXHAUSTED);
        }
        return 0;
    }
    r->reviewcarry += t;
    r->sprintleft = std::max(r->sprintleft - t, 0);
    const int32_t b = t + static_cast<int32_t>(static_cast<uint32_t>(level * t) / 2);
    const int32_t limit = std::max<int32_t>(int32_t(r->stamina) * 8 + 296, 360);
    if (!(r->recflags & REC_EXHAUSTED) && r->sprintused < limit) {
        r->sprintused += b;
        return 1;
    }
    r->sprintused = std::min(r->sprintused + b, limit);
    r->recflags |= REC_EXHAUSTED;
    return 0;
}
inline int aisprinteffort(PlayerContext* player)
{
    const PlayerMatchRecord* r = player->matchrec;
    if (!r || (r->sprintused == 0 && r->sprintleft == 0))
        return 0;
    return aisprintspend(player);
}
void airecoverstamina(int team);
void aiinjureplayer(PlayerContext* player);
int32_t aigetpace(const PlayerMatchRecord* record);   // 16.16
int32_t aigetstamina(const PlayerMatchRecord* record);   // tiredness 0..100
