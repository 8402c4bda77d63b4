// Stand-in: Restarts and the referee (see pending.h).
#include "match/matchstate.h"
#include "match/pending.h"
#include "match/rules.h"

// Notes the referee's calls and keeps only how a period ended: aisetperiodend puts the whistle and
// end kind in matchstate and the winner in pendingwinner. Starting a period also resets the clock.
void aiclearreferee()
{
    notepending("aiclearreferee", 0);
}

void aisetupreferee()
{
    notepending("aisetupreferee", 0);
}

void airefereeperiodstart(uint32_t kind)
{
    airesetclock();
    notepending("airefereeperiodstart", static_cast<int32_t>(kind));
}

void airefereekickoff(int32_t arg, uint32_t side)
{
    (void)arg;
    notepending("airefereekickoff", static_cast<int32_t>(side));
}

void airefereeanimate()
{
    notepending("airefereeanimate", 0);
}

void airefereeupdate()
{
    notepending("airefereeupdate", 0);
}

// Stays -1 until aisetperiodend stores a winner.
int32_t pendingwinner = -1;
int pendingbooking = 0;

void airefereecall(int32_t code, int32_t team)
{
    notepending("airefereecall", code * 10 + team);
}

// The period-end record; any end but "period over" ends the match.
void aisetperiodend(int32_t whistlekind, int32_t endkind, int32_t winner)
{
    matchstate.whistle = whistlekind;
    matchstate.endkind = endkind;
    pendingwinner = winner;
    // End kind 14 is "period over". It leaves the flag as it was and does not clear one set
    // earlier.
    if (endkind != 14)
        matchstate.endflags |= ENDFLAG_OVER;
    notepending("aisetperiodend", endkind);
}

int isrefereebooking()
{
    return pendingbooking;
}
