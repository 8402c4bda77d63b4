/*
 * Copies the finished match's score and player records out of `matchstate` into the types the
 * competition code takes, and lets tests write those same fields.
 */
#include "fe/screens/compmatch.h"

#include <cstring>

#include "db/competition.h"
#include "match/matchstate.h"

void getplayedscore(int* home, int* away)
{
    *home = int(matchstate.score[0]);
    *away = int(matchstate.score[1]);
}

void getplayedresults(TourPlayerResult results[2][20])
{
    constexpr uint8_t kept = RESULT_INJURED | RESULT_CAUTION1 | RESULT_CAUTION2 | RESULT_SENTOFF;
    // The match's record flags carry the same bits.
    static_assert(int(REC_INJURED) == RESULT_INJURED && int(REC_CAUTIONED) == RESULT_CAUTION1 &&
                  int(REC_CAUTIONCLEARED) == RESULT_CAUTION2 && int(REC_SENTOFF) == RESULT_SENTOFF);
    for (int side = 0; side < 2; side++)
        for (int k = 0; k < 20; k++) {
            const PlayerMatchRecord& r = matchstate.teamrecords[side].players[k];
            // The mask drops record flags outside the four kept ones, so the narrowing to eight
            // bits loses nothing that was kept.
            results[side][k] = TourPlayerResult{r.goals, uint8_t(r.recflags & kept), 0};
        }
}

// The records are cleared first, so a scorer side or index out of range leaves the score with no
// goals credited to a player.
void setplayedmatchfortests(int home, int away, int scorerside, int scorer, int goals)
{
    std::memset(matchstate.teamrecords, 0, sizeof matchstate.teamrecords);
    matchstate.score[0] = uint32_t(home);
    matchstate.score[1] = uint32_t(away);
    if (scorerside >= 0 && scorerside < 2 && scorer >= 0 && scorer < MATCHSQUAD)
        matchstate.teamrecords[scorerside].players[scorer].goals = uint16_t(goals);
}
