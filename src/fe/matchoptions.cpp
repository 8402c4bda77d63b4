// The options' values written into the match state (apart from the options
// record's own file, whose shell header names the game types differently).
#include "fe/options.h"
#include "match/matchstate.h"

// Words 2..5 have no field of their own in the match yet: they stay in
// getmatchoptionvalues until the match names them.
void putmatchoptions()
{
    MatchState& s = matchstate;
    const MatchOptionValues& m = getmatchoptionvalues();
    s.handicapoption = m.difficulty;
    s.optionflags = (s.optionflags & ~MATCHOPTION_OWNEDBITS) | (m.optionbits & MATCHOPTION_OWNEDBITS);
    s.refereestrictness = m.strictness;
    s.subsallowed = m.sublimit;
    if (m.speed >= 0 && m.speed <= 3)
        s.speed = uint32_t(m.speed);
}

void clearlinkmatchbits()
{
    matchstate.optionflags &= ~0x3FE00u;
}

void putmatchday()
{
    const MatchDay& d = getmatchday();
    matchstate.halflength = uint32_t(d.halflength);
    matchstate.sidekind = uint32_t(d.fullteam);
}
