// Stand-in: Restarts and the referee (see pending.h).
#include "match/pending.h"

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
