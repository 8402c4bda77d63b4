// A squad for the skills, squad-place and substitution tests: sixteen
// players with position codes and ratings, a four-four-two whose places
// name the first eleven by database id, both teams set up from it on the
// pitch of the team fixture.
#pragma once
#include <cstring>
#include "match/matchstate.h"
#include "match/matchstats.h"
#include "match/squad.h"
#include "teamfixture.h"

namespace squadfixture {

constexpr int PLAYERS = 16;
// Position code and rating of each squad index: 11 is a bench keeper, 12 a
// defender, 13 a midfielder, 14 the best striker, 15 a weak midfielder.
constexpr uint8_t CODES[PLAYERS] = {0, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 0, 3, 7, 9, 8};
constexpr uint8_t RATINGS[PLAYERS] = {70, 50, 55, 52, 48, 60, 62, 58, 64, 75, 72, 40, 45, 66, 80, 30};
// The places of the four-four-two in the order the slots take them.
constexpr int32_t PLACES[11] = {0, 2, 3, 5, 6, 7, 8, 10, 11, 13, 15};

inline PlayerInfo infos[2][PLAYERS];
inline PlayerStats stats[2][PLAYERS];
inline SquadRecord squads[2];

inline uint16_t idof(int team, int s) { return uint16_t(100 * (team + 1) + s); }

// The stored squad: database ids in the places and takers, not converted.
inline SquadRecord storedsquad(int team)
{
    SquadRecord s{};
    s.formations[0] = {1, 0, 4, 4, 2, 0, 0};
    s.formations[1] = s.formations[2] = s.formations[0];
    s.tactics[0] = s.tactics[1] = s.tactics[2] = 2;
    s.count = 11;
    for (int i = 0; i < 11; i++) {
        s.places[PLACES[i]].active = 1;
        s.places[PLACES[i]].player = idof(team, i);
    }
    return s;
}

// Every skill of a squad player's match record set to one value, with
// skills 14 and 15 (the set-piece weights) rising with the squad index.
inline void giveskills(int team, uint8_t value)
{
    for (int s = 0; s < PLAYERS; s++) {
        PlayerMatchRecord& r = matchstate.teamrecords[team].players[s];
        r.squadindex = uint32_t(s);
        std::memset(r.skills, value, sizeof r.skills);
        r.skills[14] = uint8_t(2 + s % 17);
        r.skills[15] = uint8_t(2 + s % 17);
        r.stamina = r.staminamax = r.pacemax = value;
    }
}

inline void prepare(int team, const SquadRecord& squad)
{
    MatchTeamSetup& setup = matchstate.teamsetup[team];
    setup = MatchTeamSetup{};
    for (int s = 0; s < PLAYERS; s++) {
        infos[team][s] = PlayerInfo{};
        infos[team][s].id = idof(team, s);
        infos[team][s].position = CODES[s];
        infos[team][s].rating = RATINGS[s];
        stats[team][s] = PlayerStats{};
        setup.players[s] = &infos[team][s];
        setup.stats[s] = &stats[team][s];
    }
    setup.squadplayers = PLAYERS;
    setup.startingplayers = 11;
    squads[team] = squad;
    setup.squad = &squads[team];
    matchstate.teams[team].squad = squad;
    giveskills(team, 10);
}

// Both teams on the pitch of the team fixture, set up from the squad.
inline void setup(uint32_t subsallowed = 3)
{
    teamfixture::reset();
    airesetstats();
    matchstate.subsallowed = subsallowed;
    matchstate.gametype = 0;
    matchstate.restartkind = 9;
    for (int t = 0; t < 2; t++) {
        prepare(t, storedsquad(t));
        matchstate.teams[t].tactic = 2;
        aisetupsquad(t);
    }
}

} // namespace squadfixture
