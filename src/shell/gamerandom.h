// The game's own random generator. Linked machines seed it alike from the
// front-end seeds, so every machine draws the same sequence.
#pragma once
#include <cstdint>

// Only the seed's lowest 7 bits count.
void seedgamerandom(int32_t seed);
// The next value, 0..65535.
int gamerandom();
// The six state words, for tests and for saving alongside a replay.
const uint32_t* gamerandomstate();

// One step of the generator over six words: s[0..4] and the counter s[5].
// Each word is added with the carry of the word after it, all in 32 bits with
// wrap-around; then the counter counts and carries upwards. The competitions
// run the same step over their own state.
inline uint32_t randomstep(uint32_t s[6])
{
    uint32_t t = s[5] + s[4];
    s[4] = t & 0xFFFF;
    uint32_t c = t >> 16;
    for (int i = 3; i >= 0; i--) {
        t = s[i + 1] + c + s[i];
        s[i] = t & 0xFFFF;
        c = t >> 16;
    }
    // The counter carries into s4, s3, ... s0 only as far as each one wraps.
    for (int i = 5; i >= 0; i--) {
        s[i] = (s[i] + 1) & 0xFFFF;
        if (s[i] != 0)
            break;
    }
    return s[0];
}
