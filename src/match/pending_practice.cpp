// Stand-in: practice and the shoot-out (see pending.h).
#include "match/pending.h"
#include "match/matchsnapshot.h"

// Answers questions about practice and the shoot-out from values that are set elsewhere and
// registered for the match snapshot; starting practice or calling the referee changes none of
// them.
int32_t pendingpracticekind = 0;
MATCH_SNAPSHOT_STATE(pendingpracticekind);

void aiclearpractice()
{
    notepending("aiclearpractice", 0);
}

int32_t aipracticekind()
{
    return pendingpracticekind;
}

void aistartpractice(int32_t, int32_t b, int32_t, int32_t d, int32_t)
{
    // Packs two of the five arguments into one number: b 2 and d 3 are noted as 35.
    notepending("aistartpractice", b * 16 + d);
}

PlayerContext* aishootoutkicker(int team)
{
    notepending("aishootoutkicker", static_cast<int32_t>(team));
    return nullptr;
}

int pendingshootoutteam = 0;
uint32_t pendingshootoutgoals[2] = {0, 0};
MATCH_SNAPSHOT_STATE(pendingshootoutgoals);
MATCH_SNAPSHOT_STATE(pendingshootoutteam);

int aishootoutteam()
{
    return pendingshootoutteam;
}

uint32_t aishootoutgoals(int team)
{
    // The mask keeps the index inside the two entries: team 3 reads entry 1.
    return pendingshootoutgoals[team & 1];
}

// The shoot-out and practice referees: calls are only noted.
void airefereecallshootout(int32_t code, int32_t team)
{
    // Code 7 for team 1 is noted as 71.
    notepending("airefereecallshootout", code * 10 + team);
}

void airefereecallpractice(int32_t code, int32_t team)
{
    notepending("airefereecallpractice", code * 10 + team);
}

void aipracticerefereeupdate()
{
    notepending("aipracticerefereeupdate", 0);
}
