// The teams the attract mode's demo match and the headless runner choose
// from: database team numbers.
#pragma once

constexpr int DEMOTEAM_COUNT = 40;
extern const int demoteams[DEMOTEAM_COUNT];
