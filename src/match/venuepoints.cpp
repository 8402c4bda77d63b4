/*
 * Looks a venue up in a fixed table of two flags and hands the engine what follows from them: four
 * pitch points or the ball's boundary hook.
 */
#include "match/venuepoints.h"

#include "match/ball.h"
#include "match/matchstate.h"

namespace {

struct VenueRow {
    uint8_t boards;
    uint8_t sceneclass;
};

const VenueRow venues[VENUE_COUNT] = {
    {1, 1}, {1, 1}, {1, 0}, {1, 1}, {1, 1}, {1, 0}, {1, 1},
    {1, 1}, {1, 1}, {1, 1}, {0, 1}, {1, 0}, {1, 0}, {0, 1},
};

const VenueRow& row(int32_t venue)
{
    // Both bounds are checked before indexing: venue -1 or 14 reads row 4, so it gets class 1 and
    // boards.
    return venues[venue >= 0 && venue < VENUE_COUNT ? venue : VENUE_DEFAULT];
}

}  // namespace

int32_t aivenuesceneclass(int32_t venue)
{
    return row(venue).sceneclass;
}

int aivenuehasboards(int32_t venue)
{
    return row(venue).boards;
}

void aisetvenuescenepoint(int32_t venue)
{
    const PitchVector p = aivenuesceneclass(venue) == 1 ? PitchVector{-2364, 0, 0} : PitchVector{-2103, 0, -3169};
    aisetpitchpoints(&p, &p, &p, &p);
}

void aisetvenueboards(int32_t venue)
{
    setgoalcollisionhook(aivenuehasboards(venue) ? adboardhit : nullptr);
}
