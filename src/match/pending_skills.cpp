// Stand-in: Skills, handicaps and substitutions (see pending.h).
#include "match/pending.h"

void airandomizeform(int team)
{
    notepending("airandomizeform", static_cast<int32_t>(team));
}

void aisethandicaps(uint32_t option)
{
    notepending("aisethandicaps", static_cast<int32_t>(option));
}

void aiadapthandicaps()
{
    notepending("aiadapthandicaps", 0);
}

void aireviewsquad(int team)
{
    notepending("aireviewsquad", static_cast<int32_t>(team));
}

void airecoverstamina(int team)
{
    notepending("airecoverstamina", static_cast<int32_t>(team));
}

void aicomputersubs()
{
    notepending("aicomputersubs", 0);
}
