// Every phrase row the commentary engine can ask for, with what the row
// says. The engine, its tests and the sound data kit read this one table:
// the kit writes the phrase texts and recordings keyed by these numbers, and
// a row missing here is a row nobody records.
#pragma once
#include <cstdint>

// Lists the known phrase rows as number ranges and answers whether a row is among them. A lookup
// walks the table from the top and stops at the first range that holds the row. The recorder's
// variants hook is built on it: cmtopenmatch asks that hook about the rows from 0 up to CMT_ROWS,
// and the answers decide how large the variant block becomes. The data is constant, so there is no
// state and no order of calls to keep.
struct CmtRowSpan {
    // Both ends are inclusive, so a single row has first equal to last: {7, 7} holds row 7 alone
    // and {11, 12} holds rows 11 and 12.
    int16_t first, last;
    // Descriptive text; the lookup below does not read it.
    const char* what;
};

// The ranges stand in ascending order and do not overlap, and the gaps between them are rows that
// do not exist: after {4, 4} comes {7, 7}, so 5 and 6 are unknown. Keep first no greater than
// last, since a reversed range would match nothing. Being inline, the table is one object however
// many sources include the header.
inline constexpr CmtRowSpan CMT_ROWTABLE[] = {
    // Goalkeeping.
    {0, 0, "keeper saves"},
    {1, 1, "keeper claims the cross"},
    {2, 2, "keeper saves well"},
    {3, 3, "keeper holds the shot"},
    {4, 4, "keeper blocks the shot"},
    {7, 7, "keeper gets down to it"},
    {8, 8, "keeper's first real save"},
    // Fouls and stoppages.
    {9, 9, "free kick given"},
    {10, 10, "a second offence"},
    {11, 12, "a foul, the referee steps in"},
    {13, 14, "a free kick to be taken"},
    {15, 15, "corner to be taken"},
    {17, 17, "advantage played"},
    {18, 18, "penalty taker steps up"},
    {19, 20, "foul, free kick in a dangerous place"},
    // Goals.
    {21, 23, "goal"},
    {28, 33, "goal: the manner of it"},
    // Shots.
    {34, 35, "shot wide"},
    {36, 37, "shot on target"},
    {38, 39, "off the post, off the bar"},
    {40, 41, "close, and over"},
    {43, 47, "shot: the quality of it"},
    // Passing and running.
    {49, 49, "a pass forward"},
    {51, 54, "a long ball, a cross"},
    {55, 59, "tackle and what followed"},
    {60, 63, "a run at goal"},
    {66, 66, "a long pass finds its man"},
    {69, 69, "a change for the team"},
    {73, 73, "level at full time (classic)"},
    {74, 76, "time is running out"},
    {77, 85, "clearances, interceptions, into touch"},
    {88, 92, "a goal out of nothing, a chance"},
    {94, 94, "tackled, but he keeps going"},
    {96, 97, "follow-ups of a foul"},
    {103, 111, "after the goal, the shot"},
    {112, 112, "follow-up of a free kick near the keeper"},
    {115, 115, "follow-up of a save"},
    {118, 119, "follow-up of a claim, a save"},
    {121, 121, "follow-up of a fine save"},
    {127, 127, "cleared into touch"},
    {129, 129, "a first-time shot"},
    {130, 131, "a hard tackle, the referee waves play on"},
    {132, 135, "a change, the keeper comes off"},
    {136, 136, "a fine tackle"},
    {137, 137, "a run into the box"},
    {138, 138, "added time"},
    {139, 139, "introduction: a friendly"},
    {150, 150, "second introduction: a friendly"},
    {171, 171, "a throw-in"},
    {222, 222, "level after ninety minutes"},
    {224, 230, "free kick, own goals, goals"},
    {279, 279, "the replay"},
    {305, 305, "a corner in a good place"},
    {311, 316, "goal: distance, power, angle"},
    {318, 318, "follow-up of a goal"},
    {320, 320, "follow-up of a goal from an angle"},
    {322, 323, "keeper's long kick"},
    {350, 350, "a free kick right on the keeper"},
    {354, 368, "general remarks of classic matches"},
    {377, 379, "follow-ups of goals"},
    {383, 383, "follow-up of a penalty"},
    {395, 397, "introduction: a competition match"},
    {466, 470, "cards, full time after extra time, shoot-out over"},
    {484, 485, "a penalty saved"},
    {491, 491, "penalty scored"},
    {496, 499, "penalty: which side, wide"},
    {504, 507, "kick-offs, shoot-out to come"},
    {509, 509, "level after extra time"},
    {512, 512, "no goals yet"},
    {514, 514, "the keeper gathers"},
    {549, 550, "introduction: the venue"},
    {561, 582, "half-time follow-ups"},
    {583, 604, "full-time scores"},
    {605, 626, "half-time scores"},
    {627, 647, "the score so far"},
    {650, 659, "the score so far: a fight back"},
    {660, 662, "follow-ups of saves"},
    {704, 707, "keeper clearances"},
    {715, 720, "classic: general remarks"},
    {721, 802, "classic: scores"},
    {803, 926, "classic: the match words"},
    {1029, 1029, "a team's fifth foul"},
    {1032, 1033, "the final word of a tournament"},
};

// 1 when the row is in the table.
constexpr bool cmtrowknown(int32_t row)
{
    // A plain scan that does not depend on the order of the ranges. Row 29 passes over the entries
    // up to {21, 23} and matches {28, 33}.
    for (const CmtRowSpan& s : CMT_ROWTABLE)
        if (row >= s.first && row <= s.last)
            return true;
    // Reached for a gap such as 24, for a negative row and for anything above 1033, so callers may
    // pass such numbers without a range check.
    return false;
}
