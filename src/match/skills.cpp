// Skills, form, stamina and handicaps (see skills.h).
#include "match/skills.h"

#include <algorithm>
#include <cstdlib>

#include "match/fixmath.h"
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/movement.h"
#include "match/playerctx.h"
#include "match/teamblock.h"

namespace {

// Fatigue added per review by the stamina skill 0..19 (16.16).
constexpr int32_t FATIGUEBASE[20] = {5 * FX_ONE, 5 * FX_ONE, 4 * FX_ONE, 4 * FX_ONE, 4 * FX_ONE,
                                     3 * FX_ONE, 3 * FX_ONE, 3 * FX_ONE, 3 * FX_ONE, 2 * FX_ONE,
                                     2 * FX_ONE, 2 * FX_ONE, 2 * FX_ONE, FX_ONE,     FX_ONE,
                                     FX_ONE,     FX_ONE,     FX_ONE,     FX_ONE,     FX_ONE};
constexpr int32_t FATIGUE_LEVEL = 0x18000;    // 1.5 for a tiring team
constexpr int32_t FATIGUE_NORMAL = 0x13334;   // 1.2
constexpr int32_t STAMINA_POINT = 0x18000;    // stamina fatigue a point of stamina costs
constexpr int32_t FATIGUE_FLOOR = 4;          // fatigue never takes pace or stamina below this
constexpr int32_t INJURED_PACE = 0x30000;

uint8_t clampvalue(int32_t v)
{
    return static_cast<uint8_t>(std::clamp<int32_t>(v, SKILLMIN, SKILLMAX));
}

uint32_t squadsize(int team)
{
    const uint32_t n = matchstate.teamsetup[team & 1].squadplayers;
    return n < MATCHSQUAD ? n : MATCHSQUAD;
}

PlayerMatchRecord* records(int team)
{
    return matchstate.teamrecords[team & 1].players;
}

// Squad players whose position code is not the keeper's.
template <typename F> void eachoutfield(int team, F f)
{
    const MatchTeamSetup& setup = matchstate.teamsetup[team & 1];
    for (uint32_t i = 0; i < squadsize(team); i++)
        if (setup.players[i] && setup.players[i]->position != 0)
            f(&records(team)[i]);
}

void relevel(int team, int form, int extra)
{
    airecomputeskills(team, form, extra, matchstate.handicapoption);
    aisetteamlevels(team);
}

} // namespace

void aiclampskills(PlayerMatchRecord* r)
{
    for (uint8_t& s : r->skills)
        s = clampvalue(s);
    r->stamina = clampvalue(r->stamina);
    r->pacemax = clampvalue(r->pacemax);
    r->staminamax = clampvalue(r->staminamax);
}

void aiaddallskills(PlayerMatchRecord* r, int32_t n)
{
    for (uint8_t& s : r->skills)
        s = clampvalue(s + n);
    r->pacemax = clampvalue(r->pacemax + n);
    r->staminamax = clampvalue(r->staminamax + n);
    r->stamina = clampvalue(r->stamina + n);
}

void aiaddskills(PlayerMatchRecord* r, int32_t n)
{
    for (int k = 0; k <= 16; k++)
        r->skills[k] = clampvalue(r->skills[k] + n);
}

void aispreadskills(PlayerMatchRecord* r)
{
    // The arithmetic shift lowers values under 9 and raises those above.
    auto spread = [](int32_t v) { return clampvalue(v + ((v - 9) >> 1)); };
    for (uint8_t& s : r->skills)
        s = spread(s);
    r->stamina = spread(r->stamina);
    r->pacemax = spread(r->pacemax);
    r->staminamax = spread(r->staminamax);
}

void aiclampteamskills(int team)
{
    const MatchTeamBlock& b = matchstate.teams[team & 1];
    if (b.humans == 0)
        return;
    for (uint32_t i = 0; i < b.onpitch && i < TEAMPLAYERS; i++)
        if (b.players[i] && b.players[i]->matchrec)
            aiclampskills(b.players[i]->matchrec);
}

void aiboostoutfield(int team, int32_t n)
{
    eachoutfield(team, [n](PlayerMatchRecord* r) { aiaddallskills(r, n); });
}

void aiboostoutfieldskills(int team, int32_t n)
{
    eachoutfield(team, [n](PlayerMatchRecord* r) { aiaddskills(r, n); });
}

void airandomizeform(int team)
{
    for (int i = 0; i < MATCHSQUAD; i++) {
        PlayerMatchRecord& r = records(team)[i];
        r.form = static_cast<int8_t>(airandom() & 3);
        if (airandom() & 1)
            r.form = static_cast<int8_t>(-r.form);
    }
}

void aiapplyform(int team)
{
    for (int i = 0; i < MATCHSQUAD; i++)
        aiaddallskills(&records(team)[i], records(team)[i].form);
}

void aispreadteam(int team)
{
    for (uint32_t i = 0; i < squadsize(team); i++)
        aispreadskills(&records(team)[i]);
}

void aiapplylosses(int team)
{
    for (uint32_t i = 0; i < squadsize(team); i++) {
        PlayerMatchRecord& r = records(team)[i];
        if (r.staminalost < r.stamina)
            r.stamina = static_cast<uint16_t>(r.stamina - r.staminalost);
        if (r.pacelost < r.skills[SKILL_PACE])
            r.skills[SKILL_PACE] = static_cast<uint8_t>(r.skills[SKILL_PACE] - r.pacelost);
        aiclampskills(&r);
    }
}

void airecomputeskills(int team, int form, int extra, uint32_t spread)
{
    team &= 1;
    aiinitteamrecord(team, 0);
    if (form)
        aiapplyform(team);
    const int32_t handicap = matchstate.teamrecords[team].handicap;
    if (handicap != 0)
        aiboostoutfieldskills(team, handicap);
    if (spread)
        aispreadteam(team);
    const uint32_t flags = matchstate.teamsetup[team].flags;
    if (flags & SETUPBOOST_3)
        aiboostoutfield(team, 3);
    else if (flags & SETUPBOOST_2)
        aiboostoutfield(team, 2);
    else if (flags & SETUPBOOST_1)
        aiboostoutfield(team, 1);
    if (extra)
        aiboostoutfield(team, 2);
    aiclampteamskills(team);
    aiapplylosses(team);
}

int32_t aiteamskillaverage(int team)
{
    int32_t sum = 0;
    for (int i = 0; i < MATCHSQUAD; i++)
        for (int k = 0; k <= 16; k++)
            if (k != 6)
                sum += records(team)[i].skills[k];
    return sum / 320;
}

void aisethandicaps(uint32_t spread)
{
    MatchState& m = matchstate;
    int form = 1;
    int32_t& h0 = m.teamrecords[0].handicap;
    int32_t& h1 = m.teamrecords[1].handicap;
    if (m.handicapmode == 1) {
        const int32_t a0 = aiteamskillaverage(0), a1 = aiteamskillaverage(1);
        if (a0 < 10 && a1 < 10) {
            h0 = 10 - a0;
            h1 = 10 - a1;
        } else if (a0 < a1) {
            h0 = a1 - a0;
            h1 = 0;
        } else {
            h0 = 0;
            h1 = a0 - a1;
        }
        form = 0;
    } else {
        h0 = h1 = 0;
    }
    for (int t = 0; t < 2; t++)
        airecomputeskills(t, form, (m.teams[t].teamflags & TEAMFLAG_BOOST) ? 1 : 0, spread);
    aisetteamlevels(0);
    aisetteamlevels(1);
}

void aiadapthandicaps()
{
    MatchState& m = matchstate;
    if (!(m.optionflags & MATCHOPT_ADAPTIVEHANDICAP) || m.periodkind != PERIOD_SECONDHALF || m.elapsed % 16 != 0)
        return;
    const int form = m.handicapmode == 0 ? 1 : 0;
    const int64_t u = (13 * int64_t(m.periodlength)) >> 8;
    const int64_t left = int64_t(m.periodlength) - int64_t(m.elapsed);
    const int64_t d = std::llabs(int64_t(m.score[0]) - int64_t(m.score[1]));
    const bool lopsided = d >= 3 || (d >= 2 && 2 * u < left && left < 4 * u) || (d >= 1 && u < left && left < 2 * u);
    if (lopsided) {
        const int leader = m.score[0] > m.score[1] ? 0 : 1;
        MatchTeamBlock& b = m.teams[leader];
        if (!(b.teamflags & TEAMFLAG_BOOST)) {
            relevel(leader, form, 1);
            b.teamflags |= TEAMFLAG_BOOST;
        }
        return;
    }
    for (int t = 0; t < 2; t++) {
        MatchTeamBlock& b = m.teams[t];
        if (b.teamflags & TEAMFLAG_BOOST) {
            relevel(t, form, 0);
            b.teamflags &= ~TEAMFLAG_BOOST;
        }
    }
}

void aireviewsquad(int team)
{
    const MatchState& m = matchstate;
    if (m.restartkind != RESTART_INPLAY)
        return;
    const MatchTeamBlock& b = m.teams[team & 1];
    for (uint32_t i = 0; i < b.onpitch && i < TEAMPLAYERS; i++) {
        PlayerContext* p = b.players[i];
        if (!p || !p->matchrec || iskeeperinarea(p))
            continue;
        if (aidrainstamina(p->matchrec, b.levels[1]))
            refreshmoveparams(p);
    }
}

int aidrainstamina(PlayerMatchRecord* r, int32_t level)
{
    const MatchState& m = matchstate;
    if (m.squadreview == 0) {
        r->reviewcarry = 0;
        return 0;
    }
    const int32_t t = 60 * int32_t(m.periodlength >> 3);
    int32_t e = 0;
    if (r->reviewcarry > t) {
        r->reviewcarry -= t;
        e = FX_ONE;
    }
    const int32_t d = (FATIGUEBASE[std::clamp<int32_t>(r->skills[SKILL_STAMINA], 0, 19)] + e) * 5 / 45;
    int32_t k = level != 0 ? FATIGUE_LEVEL : FATIGUE_NORMAL;
    if (m.periodnumber > 0)
        k += k >> 2;
    if (m.squadreview == 1)
        k >>= 2;
    const int32_t x = static_cast<int32_t>(((int64_t(d) * k >> 15) + 1) >> 1);
    r->pacefatigue += x;
    r->staminafatigue += x;

    int lost = 0;
    if (r->pacefatigue > FX_ONE && r->skills[SKILL_PACE] > FATIGUE_FLOOR) {
        r->skills[SKILL_PACE]--;
        r->pacefatigue -= FX_ONE;
        r->pacelost++;
        lost = 1;
    }
    if (r->staminafatigue > STAMINA_POINT && r->stamina > FATIGUE_FLOOR) {
        r->stamina--;
        r->staminafatigue -= STAMINA_POINT;
        r->staminalost++;
        lost = 1;
    }
    return lost;
}

void airecoverstamina(int team)
{
    for (uint32_t i = 0; i < squadsize(team); i++) {
        PlayerMatchRecord& r = records(team)[i];
        r.skills[SKILL_PACE] = r.pacemax;
        r.pacelost = 0;
        r.stamina = static_cast<uint16_t>((r.staminamax + r.stamina) >> 1);
        r.reviewcarry = 0;
        r.staminalost = static_cast<uint8_t>(std::max(int32_t(r.staminamax) - int32_t(r.stamina), 0));
    }
}

void aiinjureplayer(PlayerContext* player)
{
    PlayerMatchRecord* r = player->matchrec;
    if (!r)
        return;
    r->skills[SKILL_PACE] = 2;
    r->pacemax = 4;
    r->recflags |= REC_INJURED;
}

int32_t aigetpace(const PlayerMatchRecord* r)
{
    if (r->recflags & REC_INJURED)
        return INJURED_PACE;
    return aispeedtable(SPEEDTABLE_PACE)[std::clamp<int32_t>(r->skills[SKILL_PACE], 0, 19)];
}

int32_t aigetstamina(const PlayerMatchRecord* r)
{
    // A maximum of 4 or less leaves no room to tire: fresh, not a division by zero.
    const int32_t room = int32_t(r->staminamax) - 4;
    if (room <= 0)
        return 0;
    return std::clamp<int32_t>((int32_t(r->staminamax) - int32_t(r->stamina)) * 100 / room, 0, 100);
}
