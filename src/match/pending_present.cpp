// Stand-in: the presentation's ground distance (see pending.h).
#include "match/pending.h"

#include "lib/core/maths.h"

int32_t calcdistance2d(int32_t dx, int32_t dz)
{
    // Rotate the vector onto its own heading: its length is then the
    // projection on that heading, in whole units.
    int32_t s, c;
    sincostable(calcheading(dx, dz), &s, &c);
    const int64_t along = static_cast<int64_t>(dx) * s + static_cast<int64_t>(dz) * c;
    return static_cast<int32_t>(along >> 16);
}

int pendingatvenue = 0;

int matchatvenue()
{
    return pendingatvenue;
}
