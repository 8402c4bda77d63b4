// The game's random generator: six words seeded from one value, stepped by
// randomstep.
#include "shell/gamerandom.h"

#include "lib/core/maths.h"

namespace {

uint32_t state[6];

}  // namespace

void seedgamerandom(int32_t seed)
{
    // Only the lowest 7 bits survive the shift, so linked machines that agree
    // on those agree on the sequence.
    const uint32_t base = uint32_t(seed) << 25;
    static const char key[] = "ArCaDe-CoInOp";
    for (int i = 0; i < 6; i++)
        state[i] = base + uint8_t(key[i]);
    // The maths library's generator starts from the same base.
    seedrandom(base);
}

int gamerandom()
{
    return int(randomstep(state));
}

const uint32_t* gamerandomstate()
{
    return state;
}
