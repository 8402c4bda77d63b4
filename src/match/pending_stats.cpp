// Stand-in: Statistics (see pending.h).
#include "match/pending.h"

// The statistics hooks keep no figures: each reports its call to notepending, with the tick count,
// or 0 for the reset.
void airesetstats()
{
    notepending("airesetstats", 0);
}

void aipossessionstats(uint32_t ticks)
{
    notepending("aipossessionstats", static_cast<int32_t>(ticks));
}

void aiterritorystats(uint32_t ticks)
{
    notepending("aiterritorystats", static_cast<int32_t>(ticks));
}
