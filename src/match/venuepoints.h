// The venues as the simulation sees them: the scene class of each of the
// fourteen venues, which gives the point the engine's four venue points take
// (the gathering points beside the pitch and the line-up points), and
// whether the venue has the advertising-board ring the ball can hit.
#pragma once
#include <cstdint>

constexpr int32_t VENUE_COUNT = 14;
constexpr int32_t VENUE_DEFAULT = 4;   // the venue a match without one plays at

// 0 or 1; a venue outside the table counts as the default venue.
int32_t aivenuesceneclass(int32_t venue);
// 1 when the venue has the board ring (every venue but the practice ground
// and the classic ground).
int aivenuehasboards(int32_t venue);
// Hands the engine the scene point of the venue's class four times
// (aisetpitchpoints): (-2364, 0, 0) for class 1, else (-2103, 0, -3169).
void aisetvenuescenepoint(int32_t venue);
// Installs the board test (adboardhit) as the ball's boundary hook when the
// venue has boards, else clears the hook.
void aisetvenueboards(int32_t venue);
