// The goalkeeper's action tables: what each of his save, catch, block and
// smother animations can reach. The rows name the animations and the fixed
// facts about each move; the figures the planning needs (how long until the
// hands are at their furthest, how far and which way they travel, how high
// they are then, which cells of the goal mouth the save covers, how fast the
// hands move) are measured from the loaded animations at match
// initialisation, match start and every period start.
//
// The constant rows are never written: each measurement resolves them into
// the match's own copies, so a fallback chosen for one match's animation set
// cannot leak into the next.
#pragma once
#include <cstdint>

constexpr int32_t KEEPER_FIRSTDIVE = 652;
constexpr int32_t KEEPER_LASTDIVE = 687;
constexpr int DIVEROWCOUNT = 36;
constexpr int CATCHROWCOUNT = 4;
constexpr int32_t KEEPER_FIRSTCATCH = 648;
constexpr int32_t KEEPER_BLOCKSTATE = 644;
constexpr int32_t KEEPER_SMOTHERSTATE = 646;

struct DiveRow {
    int32_t state;
    int32_t anim;            // the save (resolved at measurement)
    int32_t mirroranim;      // the same save to the other side (resolved)
    int16_t saveframes;      // frames to the save frame of anim, -1 unmeasurable
    int16_t reach;           // reach distance of anim, -1 unmeasurable
    int16_t reachheading;
    int16_t mirrorheading;
    int16_t handheight;      // height of the hands at the save frame, -1 unmeasurable
    int16_t spare0;
    int32_t followups[4];    // held first variant, held second, loose first, loose second; -1 none
    uint8_t savekind;        // 0..6
    uint8_t cells53[2];      // goal-mouth cells of anim and mirroranim, 3 rows x 5 columns, from 1
    uint8_t cells33[2];      // the same in 3 x 3
    int8_t handvel[5];       // x, z of anim; x, z of mirroranim; y of mirroranim (units a frame)
    uint8_t param1, param2;  // the deflected ball's speed bounds, whole units
    uint8_t lowsave;         // a save for a keeper who may not handle the ball
    uint8_t spare1[3];
    uint8_t standsave;
    uint8_t spare2[3];
};
static_assert(sizeof(DiveRow) == 60);

struct CatchRow {
    int32_t state;
    int32_t anim;
    int16_t saveframes, reach, reachheading, handheight;
    int16_t windowlow, windowhigh;   // distance of the contact from the goal line
    int16_t pairlow, pairhigh;
    int32_t count;
    int32_t flags[3];   // re-plan on a new opponent / parried, not caught / start on the line from the goal
};
static_assert(sizeof(CatchRow) == 40);

struct BlockRow {
    int32_t state;
    int32_t anim;
    int16_t saveframes, reach, reachheading, handheight;
    int16_t pairlow, pairhigh;
    int32_t count;
};
static_assert(sizeof(BlockRow) == 24);

struct SmotherRow {
    int32_t state;
    int32_t anim, mirroranim;
    int16_t saveframes, reach, reachheading;
    int16_t mirrorframes, mirrorreach, mirrorheading;
    int32_t followups[4];
    uint8_t bytes[4];
};

// The constant rows, as written before any measurement.
extern const DiveRow DIVEROWS[DIVEROWCOUNT];
extern const CatchRow CATCHROWS[CATCHROWCOUNT];
extern const BlockRow BLOCKROW;
extern const SmotherRow SMOTHERROW;

// Clears both teams' planning records and measures the match's copies.
void measurekeepertables();

// The measured rows of this match; null for a state without one.
const DiveRow* keeperdiverow(int32_t state);
const DiveRow* keeperdiverows();   // all 36 in table order
const CatchRow* keepercatchrow(int32_t state);
const BlockRow* keeperblockrow();
const SmotherRow* keepersmotherrow();

// The goal-mouth cells of a save in a grid of rows x cols (row 0 on top,
// cells numbered from 1 row by row); cellA for anim, cellB for its mirror.
void savecells(int32_t anim, int32_t mirroranim, int32_t rows, int32_t cols, uint8_t* cellA, uint8_t* cellB);
// The velocity of the body point nearest the hands at the save frame, in
// units a frame; 0 when no earlier frame shows it elsewhere.
void handvelocity(int32_t anim, int32_t* x, int32_t* y, int32_t* z);
