// Closed-form answers about a ball under constant air drag and gravity (in
// the air) or geometric rolling friction (on the ground): how fast to roll a
// pass so that it covers a distance in a given time, when a lofted ball peaks,
// what upward speed lands it at a height, and when it passes a height on the
// way up and down. All 16.16 fixed point with table-driven exponential,
// logarithm and Lambert W, so that every machine computes the same flight.
// Times are in ticks (1/60 s), heights and distances in pitch units, speeds
// in pitch units per tick.
#pragma once
#include <cstdint>

// EXPTABLE[k][d] = floor(65536 e^(d 32^k / 65536)), d = 0..31 (group 3: d <= 20).
extern const uint32_t EXPTABLE[4][32];
// The two real branches of Lambert W at x_j = -(513 + j) / (1024 e), j = 0..511:
// WUPPER[j] = 65536 W0(x_j) + 65536; WLOWER[j] = 65536 W-1(x_j) + wloweroffset(j).
extern const uint16_t WUPPER[512];
extern const uint16_t WLOWER[512];
constexpr int32_t wloweroffset(int j) { return j <= 255 ? 177971 : 129761; }

// Air constants (16.16), c the drag per tick, g the gravity per tick per tick.
constexpr int32_t KEXP = -208360;         // -c x 1024
constexpr int32_t KRISE = -3006669;       // -g / c
constexpr int32_t KINV = 21140645;        // 1 / c
constexpr int32_t KTIME = -46808432;      // -c / g x 32768
constexpr int32_t KSOLVE1 = -91422;       // -c / g x 64
constexpr int32_t KAPEX1 = -1428;         // -c / g
constexpr int32_t KNEG = -21107860;       // -1 / c
constexpr int32_t KC = 832149;            // c x 4096
constexpr int32_t KG = -2386092;          // -g x 256
constexpr int32_t KWARG = -395007066;     // -1/e x 16384
constexpr int32_t KSOLVE2 = -8609919;     // -c / (g e) x 16384
// -64 / g as the table was tuned with: about 0.26% off the reading, and kept
// so, since solved flight times move by up to two ticks with any other value.
constexpr int32_t KSOLVE3 = -29415702;    // -64 / g
constexpr int32_t KAPEX2 = -145331;       // -c^2 / g x 32768
constexpr int32_t KW = 182420805;         // 1024 e

// Rolling friction by pitch condition, f the speed kept each tick.
struct RollConstants {
    int32_t rlog;    // ln(f) x 512, 16.16
    int32_t rgap;    // 4 (1 - f), 16.16
    int32_t rtime;   // 1 / ln(f), 16.16
    int32_t rinv;    // 1 / (1 - f), 16.16 (kept with the set; nothing reads it)
};
extern const RollConstants ROLLSETS[5];

int32_t fxexp(int32_t x);
int32_t fxlog(int32_t x);
int32_t fxlambertlow(int32_t x);
int fxlambert(int32_t x, int32_t* upper, int32_t* lower);

void aisetrollconstants(int set);
int32_t fxrolltime(int32_t distance, int32_t speed);
int32_t fxrollspeed(int32_t distance, int32_t ticks);

int32_t fxflighttime(int32_t upspeed);
int32_t fxflightrisespeed(int32_t ticks);
int32_t fxflightpos(int32_t height, int32_t ticks);
int32_t fxflightheight(int32_t from, int32_t to, int32_t ticks);
int fxflightsolve(int32_t from, int32_t* t1, int32_t to, int32_t upspeed, int32_t* t2);
int32_t fxflightapextime(int32_t from, int32_t to);
