// Stand-in of the object core's invalidation (see pending_engine.h).
#include "fe/viewer/pending_engine.h"

#include "fe/engine/dirtyrects.h"

void feinvalidate(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    adddirtyrect(left, top, right, bottom);
}
